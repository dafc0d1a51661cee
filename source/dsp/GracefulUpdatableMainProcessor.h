#pragma once

#include "GracefulUpdatableProcessor.h"
#include "MainProcessor.h"

#include <mutex>

namespace velnor
{

/** Owns the current main chain and replaces it, behind a fade, whenever "Channel Config" selects
    another layout. Polls the parameter every 100 ms on the message thread. */
class GracefulUpdatableMainProcessor final : public IGracefulUpdatableMainProcessor,
                                             private juce::Timer
{
public:
    GracefulUpdatableMainProcessor (juce::AudioProcessor& owner, SpeakerActivityManager& speakerActivity,
                                    std::unique_ptr<IMainProcessorFactory> factory);
    ~GracefulUpdatableMainProcessor() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;

    /** Sets the bus layout the next chains are built for (the processor's host layout). */
    void setChainLayout (const BusesLayout& layout);

    juce::AudioProcessor* getMainProcessor() override { return mainProcessor.get(); }
    const juce::AudioProcessor* getMainProcessor() const override { return mainProcessor.get(); }

    static constexpr int pollIntervalMs = 100;

private:
    void prepareInner (double sampleRate, int blockSize) override;
    void processInner (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void releaseInner() override;
    void performUpdate() override;
    void timerCallback() override;

    juce::AudioProcessor& owner;
    SpeakerActivityManager& speakerActivity;
    std::unique_ptr<juce::AudioProcessor> mainProcessor;
    std::unique_ptr<IMainProcessorFactory> factory;
    std::atomic<bool> isMainProcessorReady { false };
    SpeakerLayoutID currentLayoutId = SpeakerLayoutID::invalid;
    juce::AudioParameterChoice* channelConfigParameter = nullptr;

    // Hosts may prepare or release the plug-in on their own thread while the message thread is
    // building a chain; the set-up they change is read by the build, so they take turns. The
    // audio thread never takes this lock.
    std::mutex chainLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GracefulUpdatableMainProcessor)
};

} // namespace velnor
