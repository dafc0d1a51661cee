#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>

namespace velnor
{

/** Peak levels of a group of channels. The audio thread takes the peak of each channel over
    every block it pushes, whatever its length, into one atomic per channel; a 60 Hz timer on
    the message thread takes and clears them and publishes what it took. A level that no block
    renewed for the time-out falls to zero. */
class LevelAnalyzer final : private juce::Timer
{
public:
    LevelAnalyzer();
    ~LevelAnalyzer() override;

    /** Any thread: meters the first numChannels channels, from zero. */
    void setNumChannels (int numChannels) noexcept;

    /** Message thread: how long a level stays without a block. */
    void setTimeout (int milliseconds) { timeoutMs = milliseconds; }

    /** Audio thread: every sample of the block counts; never allocates or waits. */
    void push (const juce::AudioBuffer<float>& buffer) noexcept;

    /** Message thread: the levels last published, one per channel metered. */
    void getLevels (juce::Array<float>& levels) const;

    int getNumChannels() const noexcept { return meteredChannels.load(); }

    /** Runs one analysis tick now; the timer calls it 60 times a second. */
    void analyse() { timerCallback(); }

    static constexpr int maxChannels = 24;

private:
    void timerCallback() override;

    // The highest peak pushed since the last tick, or below zero when no block came.
    static constexpr float noBlock = -1.0f;
    std::array<std::atomic<float>, maxChannels> heldPeaks;
    std::atomic<int> meteredChannels { 0 }, configuration { 0 };

    // The message thread's own: what it published, and for which configuration.
    std::array<float, maxChannels> publishedPeaks {};
    int publishedConfiguration = 0;
    juce::int64 lastBlockSeen = 0;
    int timeoutMs = 60;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelAnalyzer)
};

} // namespace velnor
