#pragma once

#include "GracefulUpdatableProcessor.h"
#include "MainProcessor.h"

#include <mutex>

namespace velnor
{

/** Owns the current main chain and replaces it whenever "Channel Config" selects another layout:
    behind a fade when the selection changes while audio runs (polled every 100 ms on the
    message thread), at once when the plug-in is prepared or a stored state is restored.

    A prepare, on whatever thread the host calls it, returns with a chain for the selected
    layout ready to render the next block. */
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

    /** Makes what "Channel Config", the other parameters and the speaker states now say sound
        from the next block, without a fade: a restored state must be heard as stored at once.
        A chain for another layout is built on the calling (message) thread and handed to the
        audio thread, which never waits for it. Before the first prepare there is nothing to
        build; the prepare builds it. */
    void adoptSelectedLayout();

    juce::AudioProcessor* getMainProcessor() override { return chain.processor.get(); }
    const juce::AudioProcessor* getMainProcessor() const override { return chain.processor.get(); }

    /** The tail of the chains: their responses' length. */
    double getTailLengthSeconds() const override { return BinauralProcessor::responseSeconds; }

    static constexpr int pollIntervalMs = 100;

private:
    struct Chain
    {
        std::unique_ptr<IMainProcessor> processor;
        SpeakerLayoutID layout = SpeakerLayoutID::invalid;
    };

    void prepareInner (double sampleRate, int blockSize) override;
    void processInner (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void releaseInner() override;
    void performUpdate() override;
    void takeOverInner() noexcept override;
    void handOverComplete() override;
    void timerCallback() override;

    SpeakerLayoutID selectedLayout() const;
    bool renders (const Chain& candidate, SpeakerLayoutID layout) const;

    /** A prepared chain for the layout at the wrapper's rate, block size and buses. */
    Chain buildChain (SpeakerLayoutID layout);

    juce::AudioProcessor& owner;
    SpeakerActivityManager& speakerActivity;
    std::unique_ptr<IMainProcessorFactory> factory;
    Chain chain;
    Chain replacement;      // handed over to the audio thread; afterwards the chain it replaced
    std::atomic<bool> isMainProcessorReady { false };
    SpeakerLayoutID currentLayoutId = SpeakerLayoutID::invalid;
    juce::AudioParameterChoice* channelConfigParameter = nullptr;
    bool isPrepared = false;

    // Hosts prepare and release on their own threads, while the message thread may be building
    // a chain; everything above but the atomic belongs to whoever holds this. The audio thread
    // never takes it.
    std::mutex chainLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GracefulUpdatableMainProcessor)
};

} // namespace velnor
