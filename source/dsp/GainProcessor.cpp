/*
 * Multiplies each block by the current factor; previousGain holds the factor the last block ended
 * on, which is where a ramp to a changed factor starts.
 */
#include "GainProcessor.h"

#include <cmath>

namespace velnor
{

float GainProcessor::decibelsToFactor (float decibels) noexcept
{
    if (decibels <= -47.99f)
        return 0.0f;

    // 0 dB gives 1; +12 dB would give about 3.98 and is held at 2.
    return juce::jlimit (0.0f, 2.0f, std::pow (10.0f, decibels * 0.05f));
}

void GainProcessor::prepareToPlay (double, int)
{
    previousGain = gain;
}

void GainProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (gain != previousGain)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.applyGainRamp (channel, 0, buffer.getNumSamples(), previousGain, gain);

        previousGain = gain;
        return;
    }

    buffer.applyGain (gain);
}

} // namespace velnor
