#pragma once

#include "parameters/ISpeakerActivityProvider.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace velnor
{

/** Maps "Master Gain" in dB to the factor it applies: muted at the bottom of the range, and at
    most 2 (about +6 dB), although the parameter reaches +12 dB. */
float masterGainFactor (float decibels) noexcept;

/** One gain per speaker channel: "Master Gain", gliding to each new value over a fixed time,
    times the speaker's own on/off fade (which the speaker activity keeps, so that a replaced
    chain continues it). Applied sample by sample, so a change sounds the same whatever the
    host's block size. */
class ChannelGains
{
public:
    /** Sizes the ramp for blocks of up to maximumBlockSize samples and starts at the factor. */
    ChannelGains (double sampleRate, int maximumBlockSize, float initialMasterFactor);

    /** The master factor to glide to; audio thread, before process(). */
    void setMasterFactor (float factor) noexcept { master.setTargetValue (factor); }

    /** The next block starts with the master factor and every speaker at its destination. */
    void settle (ISpeakerActivityController& speakerActivity, SpeakerLayoutID layoutId) noexcept;

    /** Scales channel c by its gain for numSamples; channels beyond the layout's speakers are
        left alone. Advances the speakers' fades. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples,
                  ISpeakerActivityController& speakerActivity, SpeakerLayoutID layoutId) noexcept;

    float getMasterFactor() const noexcept { return master.getCurrentValue(); }

    static constexpr double masterRampSeconds = 0.05;

private:
    double sampleRate;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> master;
    juce::HeapBlock<float> masterRamp;
    int capacity;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelGains)
};

} // namespace velnor
