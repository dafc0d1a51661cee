#include "PinkNoiseCalibrator.h"

#include "DoubleRealFft.h"
#include "SpectralTools.h"

#include <algorithm>
#include <cmath>

namespace velnor
{

double PinkNoiseCalibrator::Result::gainDb() const
{
    return 20.0 * std::log10 (gain);
}

double PinkNoiseCalibrator::pinkNoisePowerGain (const std::vector<double>& impulse, double sampleRate)
{
    // Pink noise has a power density proportional to 1 / f, so the output power is the 1 / f
    // weighted mean of |H (f)|^2 across the band. A long FFT puts many bins below 100 Hz.
    const auto fftSize = DoubleRealFft::nextPowerOfTwo (std::max<size_t> (impulse.size(), 1u << 18));
    const auto power = SpectralTools::powerSpectrum (impulse, fftSize);
    const auto binHz = sampleRate / (double) fftSize;

    double weightedPower = 0.0, weights = 0.0;

    for (size_t k = 1; k < power.size(); ++k)
    {
        const auto frequency = (double) k * binHz;

        if (frequency < pinkLowHz || frequency > pinkHighHz)
            continue;

        weightedPower += power[k] / frequency;
        weights += 1.0 / frequency;
    }

    return weightedPower / weights;
}

PinkNoiseCalibrator::Result PinkNoiseCalibrator::calibrate (const StereoResponse& leftSpeaker, const StereoResponse& rightSpeaker)
{
    // The same signal on both inputs: each ear hears the sum of the two speakers' responses.
    double earPowerGain[2];

    for (int ear = 0; ear < 2; ++ear)
    {
        auto sum = leftSpeaker.ear (ear);

        for (size_t n = 0; n < sum.size() && n < rightSpeaker.length(); ++n)
            sum[n] += rightSpeaker.ear (ear)[n];

        earPowerGain[ear] = pinkNoisePowerGain (sum, leftSpeaker.sampleRate);
    }

    // The gain centres the two ears' levels in decibels around the input level, which leaves
    // both ears equally close to it however much the measured head differs between its ears.
    Result result;
    result.gain = 1.0 / std::pow (earPowerGain[0] * earPowerGain[1], 0.25);
    result.leftEarErrorDb = 10.0 * std::log10 (result.gain * result.gain * earPowerGain[0]);
    result.rightEarErrorDb = 10.0 * std::log10 (result.gain * result.gain * earPowerGain[1]);
    return result;
}

} // namespace velnor
