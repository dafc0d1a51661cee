#pragma once

#include "ProcessorBase.h"

namespace velnor
{

/** Scales every channel by `gain`, ramping linearly across one block whenever it changes. */
class GainProcessor final : public ProcessorBase
{
public:
    GainProcessor() = default;
    ~GainProcessor() override = default;

    const juce::String getName() const override { return "Gain"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using ProcessorBase::processBlock;

    /** The linear factor wanted for the next block; set by the main chain on the audio thread. */
    float gain = 0.0f;

    /** The next block starts at `gain` instead of ramping to it. */
    void settle() noexcept { previousGain = gain; }

    /** Maps "Master Gain" in dB to the factor: muted at the bottom of the range, at most 2. */
    static float decibelsToFactor (float decibels) noexcept;

private:
    float previousGain = 0.0f;
};

} // namespace velnor
