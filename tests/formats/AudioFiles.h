#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace velnor::test
{

/** Writes 32-bit float WAV. */
bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);

/** Reads a WAV file; empty when it cannot be read or has another rate. */
juce::AudioBuffer<float> readWav (const juce::File& file, double sampleRate);

/** Seeded noise on the first `usedChannels` of `numChannels`, a different impulse on each and
    silence after `numFrames` for `tailFrames` more. */
juce::AudioBuffer<float> speakerSignal (int numChannels, int usedChannels, int numFrames, int tailFrames);

/** The largest difference between two signals of the same shape, as a share of b's peak. */
float relativeDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

} // namespace velnor::test
