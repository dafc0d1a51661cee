#include "LibraryBuilder.h"

#include "Filters.h"
#include "dsp/BandLimitedResampler.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace velnor
{

namespace
{
    constexpr double pi = 3.14159265358979323846;
}

LibraryBuilder::LibraryBuilder (RoomResponses& sourceToUse)
    : source (sourceToUse)
{
}

const StereoResponse& LibraryBuilder::getResponse (const std::string& label) const
{
    return responses.at (label);
}

void LibraryBuilder::build()
{
    // Every label once, in the order the layouts first use them.
    std::vector<std::string> labels;

    for (const auto& layout : getLayouts())
        for (const auto& channel : layout.channels)
            if (std::find (labels.begin(), labels.end(), channel.label) == labels.end())
                labels.emplace_back (channel.label);

    std::map<std::string, StereoResponse> roomResponses;

    for (const auto& label : labels)
    {
        auto response = source.responseFor (findRecipe (label));

        if (sourceRate == 0.0)
            sourceRate = response.sampleRate;
        else if (response.sampleRate != sourceRate)
            throw std::runtime_error ("room responses differ in sample rate");

        roomResponses.emplace (label, std::move (response));
    }

    // One trim for all keeps the relative arrival times of the speakers.
    auto earliestOnset = 1.0e30;

    for (const auto& entry : roomResponses)
        earliestOnset = std::min (earliestOnset, OnsetDetector::findLeadingOnset (entry.second));

    trimSamples = (size_t) std::max (0.0, std::floor (earliestOnset - preOnsetSeconds * sourceRate));

    const BandLimitedResampler resampler (sourceRate, outputSampleRate);
    stopBandAttenuationDb = resampler.measureStopBandAttenuationDb();

    for (auto& entry : roomResponses)
    {
        auto& response = entry.second;

        trim (response);

        if (findRecipe (entry.first).lowFrequency)
            applyLowFrequencyTreatment (response);

        StereoResponse resampled (outputLength, outputSampleRate);

        for (int ear = 0; ear < 2; ++ear)
            resampled.ear (ear) = resampler.process (response.ear (ear), outputLength);

        responses.emplace (entry.first, finish (resampled));
    }

    calibration = PinkNoiseCalibrator::calibrate (responses.at ("L30"), responses.at ("R30"));

    for (auto& entry : responses)
        for (int ear = 0; ear < 2; ++ear)
            for (auto& sample : entry.second.ear (ear))
                sample *= calibration.gain;
}

void LibraryBuilder::trim (StereoResponse& response) const
{
    // The cut lands in the measurement's noise floor; a short fade-in keeps it from being a step,
    // whose spectrum would reach past 24 kHz.
    const auto fadeLength = (size_t) std::llround (fadeInSeconds * response.sampleRate);

    for (int ear = 0; ear < 2; ++ear)
    {
        auto& signal = response.ear (ear);
        signal.erase (signal.begin(), signal.begin() + (long) std::min (trimSamples, signal.size()));

        for (size_t n = 0; n < fadeLength && n < signal.size(); ++n)
            signal[n] *= 0.5 - 0.5 * std::cos (pi * (double) n / (double) fadeLength);
    }
}

void LibraryBuilder::applyLowFrequencyTreatment (StereoResponse& response) const
{
    const LinkwitzRileyLowPass lowPass (lowFrequencyCutoffHz, response.sampleRate);
    const auto gain = std::pow (10.0, lowFrequencyGainDb / 20.0);

    for (int ear = 0; ear < 2; ++ear)
    {
        lowPass.process (response.ear (ear));

        for (auto& sample : response.ear (ear))
            sample *= gain;
    }
}

StereoResponse LibraryBuilder::finish (const StereoResponse& response) const
{
    // The window is flat up to the last 20 ms and falls along a half Hann to exactly zero on the
    // last sample.
    const auto length = response.length();
    const auto fadeLength = (size_t) std::llround (fadeOutSeconds * response.sampleRate);
    const auto fadeStart = length - fadeLength;
    std::vector<double> window (length, 1.0);

    for (size_t n = fadeStart; n < length; ++n)
        window[n] = 0.5 + 0.5 * std::cos (pi * (double) (n - fadeStart) / (double) (length - 1 - fadeStart));

    double windowSum = 0.0;

    for (auto value : window)
        windowSum += value;

    StereoResponse result = response;

    for (int ear = 0; ear < 2; ++ear)
    {
        auto& signal = result.ear (ear);
        double sum = 0.0;

        for (size_t n = 0; n < length; ++n)
        {
            signal[n] *= window[n];
            sum += signal[n];
        }

        // The DC is taken out in the shape of the window rather than as a constant, so the
        // response still ends on zero.
        const auto offset = sum / windowSum;

        for (size_t n = 0; n < length; ++n)
            signal[n] -= offset * window[n];
    }

    return result;
}

} // namespace velnor
