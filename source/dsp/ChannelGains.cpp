#include "ChannelGains.h"

#include "parameters/ParameterRanges.h"

#include <cmath>

namespace velnor
{

float masterGainFactor (float decibels) noexcept
{
    if (! (decibels > -47.99f))
        return 0.0f;

    return juce::jlimit (0.0f, ParameterRanges::maximumGainFactor, std::pow (10.0f, decibels * 0.05f));
}

ChannelGains::ChannelGains (double rate, int maximumBlockSize, float initialMasterFactor)
    : sampleRate (rate),
      masterRamp ((size_t) juce::jmax (1, maximumBlockSize)),
      capacity (juce::jmax (1, maximumBlockSize))
{
    master.reset (rate, masterRampSeconds);
    master.setCurrentAndTargetValue (initialMasterFactor);
}

void ChannelGains::settle (ISpeakerActivityController& speakerActivity, SpeakerLayoutID layoutId) noexcept
{
    master.setCurrentAndTargetValue (master.getTargetValue());
    speakerActivity.settleGains (layoutId);
}

void ChannelGains::process (juce::AudioBuffer<float>& buffer, int numSamples,
                            ISpeakerActivityController& speakerActivity, SpeakerLayoutID layoutId) noexcept
{
    jassert (numSamples <= capacity);

    const auto isGliding = master.isSmoothing();
    const auto steadyMaster = master.getCurrentValue();

    if (isGliding)
        for (int i = 0; i < numSamples; ++i)
            masterRamp[i] = master.getNextValue();

    const auto speakers = speakerActivity.getSpeakers (layoutId);
    const auto numScaled = juce::jmin ((size_t) buffer.getNumChannels(), speakers.size());

    for (size_t channel = 0; channel < numScaled; ++channel)
    {
        const auto [startGain, endGain] = speakerActivity.advanceGain (speakers[channel], sampleRate, numSamples);

        if (! isGliding)
        {
            buffer.applyGainRamp ((int) channel, 0, numSamples, steadyMaster * startGain, steadyMaster * endGain);
            continue;
        }

        auto* samples = buffer.getWritePointer ((int) channel);
        const auto step = (endGain - startGain) / (float) juce::jmax (1, numSamples);
        auto speakerGain = startGain;

        for (int i = 0; i < numSamples; ++i)
        {
            samples[i] *= masterRamp[i] * speakerGain;
            speakerGain += step;
        }
    }
}

} // namespace velnor
