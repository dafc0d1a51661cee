#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <vector>

namespace velnor
{

/** Peak levels of a group of channels. The audio thread pushes samples into lock-free FIFOs;
    a 60 Hz timer on the message thread takes 30 ms windows from them and publishes the peaks. */
class LevelAnalyzer final : private juce::Timer
{
public:
    LevelAnalyzer();
    ~LevelAnalyzer() override;

    /** Discards all FIFOs and peaks and makes n empty channels of the current capacity. */
    void setNumChannels (int numChannels);

    /** Sizes every FIFO to one window of audio and sets the time-out. */
    void prepare (double sampleRate, int windowMs, int timeoutMs);

    /** Audio thread: copies what fits of each channel into its FIFO; never allocates or waits. */
    void push (const juce::AudioBuffer<float>& buffer) noexcept;

    void getLevels (juce::Array<float>& levels) const;

    int getCapacity() const noexcept { return capacity; }
    int getNumChannels() const noexcept { return channelFifos.size(); }

    /** Runs one analysis tick now; the timer calls it 60 times a second. */
    void analyse() { timerCallback(); }

    /** Held by whoever re-configures the analyser, so that the timer never reads a FIFO
        that is being replaced. */
    juce::CriticalSection& getLock() noexcept { return lock; }

private:
    struct ChannelFifo
    {
        explicit ChannelFifo (int size) : samples ((size_t) size, 0.0f), fifo (size) {}

        // Plain storage: an AudioBuffer keeps a "cleared" flag that writer and reader would share.
        std::vector<float> samples;
        juce::AbstractFifo fifo;
    };

    void timerCallback() override;
    void analyseSamples (int numSamples);

    juce::Array<float> peakLevels;
    juce::OwnedArray<ChannelFifo> channelFifos;
    int capacity = 4096;
    int timeoutMs = 60;
    juce::int64 msSinceLastAnalysis = 0;
    juce::int64 lastAnalysisTime = 0;
    juce::CriticalSection lock;
    juce::AudioBuffer<float> scratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelAnalyzer)
};

} // namespace velnor
