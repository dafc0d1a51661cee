#include "ImpulseResponseResampler.h"

#include "BandLimitedResampler.h"

namespace velnor
{

int resampledLength (int length, double sourceRate, double targetRate)
{
    return juce::roundToInt (juce::jmax (1.0, length * targetRate / sourceRate));
}

juce::AudioBuffer<float> resampleImpulseResponse (const juce::AudioBuffer<float>& response,
                                                  double sourceRate, double targetRate)
{
    const auto source = juce::jmax (1.0, std::round (sourceRate));
    const auto target = juce::jmax (1.0, std::round (targetRate));

    if (source == target)
        return response;

    const auto numChannels = response.getNumChannels();
    const auto outputLength = resampledLength (response.getNumSamples(), sourceRate, targetRate);
    juce::AudioBuffer<float> result (numChannels, outputLength);

    const BandLimitedResampler resampler (source, target);

    for (int channel = 0; channel < numChannels; channel += 2)
    {
        const auto pair = juce::jmin (2, numChannels - channel);
        resampler.process (response.getArrayOfReadPointers() + channel, (size_t) response.getNumSamples(),
                           result.getArrayOfWritePointers() + channel, (size_t) outputLength, pair);
    }

    // A response at a lower rate has fewer samples to sum: scaling by the ratio keeps its gain.
    result.applyGain ((float) (source / target));
    return result;
}

} // namespace velnor
