#pragma once

#include "sets/SofaHrirSet.h"
#include "sets/StereoResponse.h"

#include <complex>
#include <cstdint>
#include <vector>

namespace velnor
{

/** The stand-in for the measured room when its data is not available: a small treated room
    built from any anechoic head-related set.

    Each response is the direct sound of a loudspeaker 2 m from the listener, the image sources up
    to second order of a 6.5 x 5.5 x 3.6 m room with broadband reflection coefficients of 0.5,
    and from 20 ms on a decaying diffuse binaural tail (RT60 0.25 s), all diffuse-field equalised
    so the set's own measuring chain does not colour the result.
*/
class SimulatedRoom
{
public:
    /** @param headResponses  the head-related set, at the rate the responses are wanted */
    explicit SimulatedRoom (const SofaHrirSet& headResponses);

    /** The room response of a loudspeaker in the given direction (degrees). The seed chooses the
        tail's noise; equal seeds give equal responses. */
    StereoResponse responseFor (double azimuth, double elevation, uint64_t seed) const;

    static constexpr double lengthSeconds = 16384.0 / 48000.0;

private:
    void addImageSources (StereoResponse& response, double azimuth, double elevation, double& directEnergy) const;
    void addDiffuseTail (StereoResponse& response, double directEnergy, uint64_t seed) const;

    const SofaHrirSet& hrirs;
    size_t tailFftSize = 0;
    std::vector<std::vector<std::complex<double>>> diffuseSpectraLeft, diffuseSpectraRight;
    std::vector<double> diffuseFieldEqualiser;
};

} // namespace velnor
