#include "ImpulseResponseResampler.h"

namespace velnor
{

namespace
{
    int resampledLength (int length, double sourceRate, double targetRate)
    {
        return juce::roundToInt (juce::jmax (1.0, length * targetRate / sourceRate));
    }
} // namespace

ImpulseResponseResampler::ImpulseResponseResampler (double source, double target)
    : sourceRate (juce::jmax (1.0, std::round (source))),
      targetRate (juce::jmax (1.0, std::round (target)))
{
    if (sourceRate != targetRate)
        resampler.emplace (sourceRate, targetRate);
}

juce::AudioBuffer<float> ImpulseResponseResampler::resample (const juce::AudioBuffer<float>& response) const
{
    if (! resampler.has_value())
        return response;

    const auto numChannels = response.getNumChannels();
    const auto outputLength = resampledLength (response.getNumSamples(), sourceRate, targetRate);
    juce::AudioBuffer<float> result (numChannels, outputLength);

    for (int channel = 0; channel < numChannels; channel += 2)
    {
        const auto pair = juce::jmin (2, numChannels - channel);
        resampler->process (response.getArrayOfReadPointers() + channel, (size_t) response.getNumSamples(),
                            result.getArrayOfWritePointers() + channel, (size_t) outputLength, pair);
    }

    // A response at a lower rate has fewer samples to sum: scaling by the ratio keeps its gain.
    result.applyGain ((float) (sourceRate / targetRate));
    return result;
}

} // namespace velnor
