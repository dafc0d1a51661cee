#pragma once

#include "IAudioStateProvider.h"
#include "SharedApplicationState.h"
#include "dsp/GracefulUpdatableMainProcessor.h"
#include "layouts/SpeakerLayoutConstrainer.h"
#include "metering/LevelMeterManager.h"
#include "parameters/ApvtsManager.h"
#include "parameters/SpeakerActivityManager.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace velnor
{

/** The plug-in instance the host creates: buses and their negotiation, the per-block path from
    the host's buffers through the chain and back, and the stored state. */
class AudioPluginAudioProcessor final : public juce::AudioProcessor,
                                        public IAudioStateProvider,
                                        public juce::VST3ClientExtensions
{
public:
    AudioPluginAudioProcessor();
    ~AudioPluginAudioProcessor() override;

    const juce::String getName() const override { return "Tarnwell"; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using AudioProcessor::processBlock;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The responses ring on for their full length after the input stops; hosts that stop
        processing after silence, or cut a bounce at the tail, would otherwise cut the room off. */
    double getTailLengthSeconds() const override { return mainChain->getTailLengthSeconds(); }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    // IAudioStateProvider
    double getCurrentSampleRate() const override { return getSampleRate(); }
    int getCurrentBlockSize() const override { return getBlockSize(); }

    /** The last layout applied, safe to read on any thread while a host rearranges the buses
        on another. */
    BusesLayout getCurrentBusesLayout() const override;

    /** Whether a host of this name (as it gives it through VST 3, or its program file's name)
        feeds the input bus at the size it had when the plug-in was loaded, whatever arrangement
        it negotiated since. */
    static bool isWholeInputBusHost (const juce::String& hostName);

    IOLevelProviderInterface& getLevelProvider() noexcept { return *levelMeterManager; }
    SpeakerActivityManager& getSpeakerActivity() noexcept { return *speakerActivity; }
    juce::ValueTree& getConfigState() noexcept { return configState; }
    ApvtsManager& getApvtsManager() noexcept { return *apvtsManager; }

    /** The switching wrapper that owns the current main chain. */
    IGracefulUpdatableMainProcessor& getMainChain() noexcept { return *mainChain; }

    static constexpr int maxChannels = 24;

protected:
    bool applyBusLayouts (const BusesLayout& layouts) override;

private:
    // The plug-in client hands over the host's application interface once it connects the
    // controller (VST3ClientExtensions).
    void setIHostApplication (Steinberg::FUnknown* host) override;

    /** Applies a stored state that arrived off the message thread, if one is still waiting. On
        the message thread its layout sounds from the next block; from a prepare, that prepare
        builds it. */
    void applyPendingState (bool adoptLayoutNow);
    void restoreState (const juce::MemoryBlock& state, bool adoptLayoutNow);

    /** Sets the parameters' values without telling anyone; the tree follows when the state is
        applied. Any thread. */
    void presetParameterValues (const juce::ValueTree& parameters);

    std::unique_ptr<ApvtsManager> apvtsManager;
    std::unique_ptr<LevelMeterManager> levelMeterManager;
    juce::AudioBuffer<float> workBuffer;
    std::unique_ptr<GracefulUpdatableMainProcessor> mainChain;
    std::unique_ptr<SpeakerActivityManager> speakerActivity;
    std::unique_ptr<SpeakerLayoutConstrainer> layoutConstrainer;
    std::vector<int> channelOrder;
    std::vector<float*> reorderedChannels;
    juce::ValueTree configState;
    std::shared_ptr<SharedApplicationState> sharedState;

    std::mutex pendingStateLock;
    std::optional<juce::MemoryBlock> pendingState;

    // Held for the whole of a restore; taken before the chain's own lock, never after it.
    std::mutex restoreLock;

    mutable std::mutex busesLock;
    BusesLayout appliedBuses;

    std::atomic<bool> wholeInputBusHost { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (AudioPluginAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessor)
};

} // namespace velnor
