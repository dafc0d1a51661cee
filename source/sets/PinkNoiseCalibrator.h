#pragma once

#include "StereoResponse.h"

namespace velnor
{

/** Finds the one gain for a whole set of room responses (the library, or a listener's own
    room) that makes switching the renderer on and off equally loud: with identical pink noise
    (20 Hz to 20 kHz) on both inputs of the "Stereo" layout, each ear gets the RMS level of one
    input channel.
*/
class PinkNoiseCalibrator
{
public:
    struct Result
    {
        double gain = 1.0;
        double leftEarErrorDb = 0.0;     // ear level minus input level after the gain
        double rightEarErrorDb = 0.0;

        double gainDb() const;
    };

    static constexpr double pinkLowHz = 20.0;
    static constexpr double pinkHighHz = 20000.0;

    /** @param leftSpeaker, rightSpeaker  the layout's two responses, at their own rate */
    static Result calibrate (const StereoResponse& leftSpeaker, const StereoResponse& rightSpeaker);

private:
    /** Output power over input power for pink noise through one impulse response. */
    static double pinkNoisePowerGain (const std::vector<double>& impulse, double sampleRate);
};

} // namespace velnor
