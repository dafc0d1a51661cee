#pragma once

#include "ProcessorBase.h"

#include <atomic>

namespace velnor
{

/** Replaces its inner processing without a click: a request fades the output out over 50 ms,
    the audio thread then outputs silence while the message thread builds the replacement, and
    the new processing fades in over 50 ms. Old and new never sound together. */
class IGracefulUpdatableProcessor : public ProcessorBase,
                                    private juce::AsyncUpdater
{
public:
    enum UpdateState : int
    {
        fadingOut = 0,
        waitingForUpdate = 1,
        running = 2
    };

    IGracefulUpdatableProcessor();
    ~IGracefulUpdatableProcessor() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using ProcessorBase::processBlock;

    /** Asks for the inner processing to be replaced; any thread. */
    void requestUpdate();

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

    /** Ends an update: the audio thread fades the new processing in. */
    void finishUpdate();

    /** Silences the output at once and has the message thread rebuild the inner processing. */
    void rebuildFromScratch();

private:
    /** Watches from the message thread for a fade-out to end. The audio thread only changes the
        state: posting a message from there can allocate (the framework's Linux message queue
        allocates for every message). */
    class FadeOutWatch final : public juce::Timer
    {
    public:
        explicit FadeOutWatch (IGracefulUpdatableProcessor& processorToWatch) : processor (processorToWatch) {}
        void timerCallback() override { processor.updateIfWaiting(); }

    private:
        IGracefulUpdatableProcessor& processor;
    };

    void handleAsyncUpdate() override;
    void updateIfWaiting();
    void processWithFade (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, float targetDb);

    static constexpr int fadeOutWatchIntervalMs = 5;

    std::atomic<int> updateState { running };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> fadeGainDb { 0.0f };
    FadeOutWatch fadeOutWatch { *this };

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
