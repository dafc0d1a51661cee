#pragma once

#include "AnechoicResponses.h"
#include "StereoResponse.h"

#include <vector>

namespace velnor
{

/** Moves a measured room response to a nearby direction that was not measured: the direct
    sound is replaced by the anechoic head-related response at the new direction, matched to
    the measurement, while the reflections and the tail of the measurement stay as they are.
    The library's generator splices its speakers between measured directions with it, and a
    listener's own room is completed with it where a speaker was not measured.

    The match: a correction filter, the 1/3-octave-smoothed ratio between the measured direct
    sound and the head-related response at the measured direction, applied to the head-related
    response at the new direction; the same onset as the measurement at the ear that leads;
    raised-cosine cross-fades at the edges of the direct-sound window.
*/
class DirectSoundSplicer
{
public:
    /** @param headResponses  at the sample rate of the measurements to splice */
    explicit DirectSoundSplicer (const AnechoicResponses& headResponses);

    struct Report
    {
        double onsetSamples = 0.0;
        double correctionMinDb = 0.0;      // range of the correction between 100 Hz and 16 kHz
        double correctionMaxDb = 0.0;
    };

    StereoResponse splice (const StereoResponse& measurement, double measuredAzimuth,
                           double targetAzimuth, Report* report = nullptr) const
    {
        return splice (measurement, measuredAzimuth, 0.0, targetAzimuth, 0.0, report);
    }

    /** The same between any two directions (azimuth, elevation in degrees). */
    StereoResponse splice (const StereoResponse& measurement, double measuredAzimuth, double measuredElevation,
                           double targetAzimuth, double targetElevation, Report* report = nullptr) const;

    /** The match alone, for a room response whose direct sound comes from (azimuth, elevation):
        the correction filter, minimum phase and `taps` long, that turns the head-related
        response at that direction into the room response's direct sound. */
    std::vector<double> matchDirectSound (const StereoResponse& room, double azimuth, double elevation, size_t taps) const;

    // The direct-sound window, relative to the onset, with its cross-fades inside its edges. It
    // opens early because the impulse starts rising a little before it crosses the onset
    // threshold, and it is closed by 2.5 ms: the first reflections of the measured room arrive
    // 2.5 to 3.1 ms after the onset (2.5 ms at +/-45 and +/-135 degrees).
    static constexpr double windowStartMs = -0.75;
    static constexpr double windowEndMs = 2.5;
    static constexpr double crossFadeMs = 0.5;

private:
    std::vector<double> makeWindow (double onset, size_t length) const;
    std::vector<double> designCorrection (const StereoResponse& measuredDirect,
                                          const StereoResponse& headDirect, Report* report, size_t taps) const;

    /** The direct sound of a room response, and a head-related response moved to the same
        leading onset, both cut out with the direct-sound window. */
    void windowDirectSounds (const StereoResponse& room, const StereoResponse& head,
                             StereoResponse& roomDirect, StereoResponse& headDirect) const;

    const AnechoicResponses& hrirs;
};

} // namespace velnor
