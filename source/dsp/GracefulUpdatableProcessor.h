#pragma once

#include "ProcessorBase.h"

#include <atomic>

namespace velnor
{

/** Replaces its inner processing without a click: a request fades the output out over 50 ms,
    the audio thread then outputs silence while the message thread builds the replacement, and
    the new processing fades in over 50 ms. Old and new never sound together.

    A replacement that must sound from the very next block (a restored state) is handed over
    instead: the audio thread swaps it in at the start of its next block, without a fade. */
class IGracefulUpdatableProcessor : public ProcessorBase
{
public:
    enum UpdateState : int
    {
        fadingOut = 0,
        waitingForUpdate = 1,
        running = 2,
        handingOver = 3,    // a replacement waits for the audio thread's next block
        takingOver = 4      // the audio thread is swapping it in
    };

    IGracefulUpdatableProcessor();
    ~IGracefulUpdatableProcessor() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using ProcessorBase::processBlock;

    /** Asks for the inner processing to be replaced; any thread. Returns false when a
        hand-over is in progress and the request should be made again later. */
    bool requestUpdate();

    virtual bool isWaitingForUpdate() const;
    virtual int getFadeLengthInSamples() const;

    UpdateState getUpdateState() const noexcept { return (UpdateState) updateState.load(); }

    static constexpr double fadeSeconds = 0.05;
    static constexpr float silentDb = -48.0f;
    static constexpr float fadeOutCompleteDb = -47.9f;

    /** The fade law: linear in dB, exactly 0 at the bottom. */
    static float fadeGain (float decibels) noexcept;

protected:
    virtual void fadeOutStarted() {}
    virtual void fadeInStarted() {}
    virtual void prepareInner (double sampleRate, int blockSize) = 0;
    virtual void processInner (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;
    virtual void releaseInner() {}

    /** Builds and installs the replacement; always on the message thread. */
    virtual void performUpdate() = 0;

    /** Swaps a handed-over replacement in; on the audio thread, so it only moves pointers. */
    virtual void takeOverInner() noexcept {}

    /** Runs on the message thread once a hand-over is complete, to free what it replaced. */
    virtual void handOverComplete() {}

    /** Ends an update: the audio thread fades the new processing in. */
    void finishUpdate();

    /** Ends whatever update was under way with the inner processing as it now is, at full
        level; only where no block is being processed meanwhile: in a prepare, or on the audio
        thread itself. */
    void finishUpdateAtOnce() noexcept;

    /** Has the audio thread call takeOverInner() at the start of its next block (message
        thread). Returns false, changing nothing, while the audio thread is waiting for an
        update: the caller may then install the replacement itself and call finishUpdateAtOnce. */
    bool requestHandOver();

    /** Takes back a hand-over the audio thread has not started on; returns once no hand-over
        is pending or under way. Message thread. */
    void withdrawHandOver();

private:
    /** Watches from the message thread for a fade-out or a hand-over to end. The audio thread
        only changes the state: posting a message from there can allocate (the framework's
        Linux message queue allocates for every message). */
    class UpdateWatch final : public juce::Timer
    {
    public:
        explicit UpdateWatch (IGracefulUpdatableProcessor& processorToWatch) : processor (processorToWatch) {}
        void timerCallback() override { processor.checkUpdate(); }

    private:
        IGracefulUpdatableProcessor& processor;
    };

    void checkUpdate();
    void processWithFade (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, float targetDb);

    static constexpr int updateWatchIntervalMs = 5;

    std::atomic<int> updateState { running };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> fadeGainDb { 0.0f };
    UpdateWatch updateWatch { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IGracefulUpdatableProcessor)
};

/** The switching mechanism around a main chain. */
class IGracefulUpdatableMainProcessor : public IGracefulUpdatableProcessor
{
public:
    virtual juce::AudioProcessor* getMainProcessor() = 0;
    virtual const juce::AudioProcessor* getMainProcessor() const = 0;
};

} // namespace velnor
