#pragma once

#include "sets/PinkNoiseCalibrator.h"
#include "LibraryTables.h"
#include "RoomResponses.h"
#include "sets/StereoResponse.h"

#include <map>
#include <string>

namespace velnor
{

/** Turns the room responses of every speaker the layouts use into the library's responses:
    common pre-delay trimmed, low-frequency speakers low-passed, resampled to 192 kHz, cut to
    32768 frames with a faded end and no DC, and calibrated with one gain for all.
*/
class LibraryBuilder
{
public:
    static constexpr double outputSampleRate = 192000.0;
    static constexpr size_t outputLength = 32768;
    static constexpr double fadeOutSeconds = 0.020;
    static constexpr double preOnsetSeconds = 0.001;
    static constexpr double fadeInSeconds = 0.0005;
    static constexpr double lowFrequencyCutoffHz = 120.0;
    static constexpr double lowFrequencyGainDb = 10.0;

    explicit LibraryBuilder (RoomResponses& source);

    void build();

    /** The finished response of a speaker label, calibrated (valid after build). */
    const StereoResponse& getResponse (const std::string& label) const;

    const PinkNoiseCalibrator::Result& getCalibration() const noexcept    { return calibration; }
    size_t getTrimSamples() const noexcept                              { return trimSamples; }
    double getTrimSeconds() const noexcept                              { return (double) trimSamples / sourceRate; }
    double getStopBandAttenuationDb() const noexcept                    { return stopBandAttenuationDb; }

private:
    void trim (StereoResponse& response) const;
    void applyLowFrequencyTreatment (StereoResponse& response) const;
    StereoResponse finish (const StereoResponse& response) const;

    RoomResponses& source;
    std::map<std::string, StereoResponse> responses;
    PinkNoiseCalibrator::Result calibration;
    size_t trimSamples = 0;
    double sourceRate = 0.0;
    double stopBandAttenuationDb = 0.0;
};

} // namespace velnor
