#pragma once

#include "ConfigurationSnapshot.h"
#include "session/AmbisonicInputSession.h"
#include "session/IAudioStateProvider.h"
#include "session/SharedApplicationState.h"
#include "dsp/BinauralRenderer.h"
#include "dsp/HeadphoneEqualiser.h"
#include "dsp/MainChainManager.h"
#include "session/HeadphoneEqSession.h"
#include "session/SpeakerLayoutConstrainer.h"
#include "metering/LevelMeterManager.h"
#include "parameters/ApvtsManager.h"
#include "parameters/SpeakerActivityManager.h"
#include "session/HeadTrackingControls.h"
#include "session/HeadTrackingSession.h"
#include "session/OwnRoomSession.h"
#include "session/PersonalSetSession.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace velnor
{

/** The plug-in instance the host creates: buses and their negotiation, the per-block path from
    the host's buffers through the chain and back, and the stored state.

    A block goes: the host's channels put back in the layouts' order (pointers only), copied into
    the working buffer with non-finite samples silenced, metered, rendered by the current chain,
    corrected for the listener's headphones, limited to ±2, metered, and the two ears copied
    out. A host block longer than the prepared
    size is rendered whole, in pieces of the prepared size. */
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

    /** The chain forgets its past input; the framework calls it when processing stops. */
    void reset() override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Defined with the editor (ui/PluginEditor.cpp): the processor knows nothing of its views. */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The responses ring on for their full length after the input stops; hosts that stop
        processing after silence, or cut a bounce at the tail, would otherwise cut the room off.
        A listener's own room rings as long as its longest response. */
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return true; }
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
    HeadTrackingControls& getHeadTracking() noexcept { return *headTracking; }
    HeadTrackingSession& getHeadTrackingSession() noexcept { return *headTrackingSession; }
    PersonalSetSession& getPersonalSets() noexcept { return *personalSets; }
    OwnRoomSession& getOwnRoom() noexcept { return *ownRoom; }
    HeadphoneEqSession& getHeadphoneEq() noexcept { return *headphoneEq; }
    AmbisonicInputSession& getAmbisonicInput() noexcept { return *ambisonicInput; }
    juce::ValueTree& getConfigState() noexcept { return configState; }
    ApvtsManager& getApvtsManager() noexcept { return *apvtsManager; }

    /** What keeps the chain on the selected layout. */
    MainChainManager& getMainChain() noexcept { return *mainChain; }

    /** Not on the audio thread, while no block is processed (a host's activation): what the
        parameters and a restored state say sounds from the next block, without a fade, as a
        prepare makes it. Nothing before the first prepare. */
    void adoptSettingsNow();

    /** The instance that createPluginFilter last made on the calling thread, handed over once:
        how a format's entry points that create the instance through the framework's client
        learn which it is. */
    static AudioPluginAudioProcessor* takeInstanceCreatedOnThisThread() noexcept;

    /** Why the renderer for the selected layout could not be built; empty when it could.
        Message thread. */
    juce::String getRendererError() const { return mainChain->getBuildError(); }

    static constexpr int maxChannels = 24;

protected:
    bool applyBusLayouts (const BusesLayout& layouts) override;

private:
    // The plug-in client hands over the host's application interface once it connects the
    // controller (VST3ClientExtensions).
    void setIHostApplication (Steinberg::FUnknown* host) override;

    /** Message thread: applies a stored state that arrived on another thread, if it is still
        the newest. */
    void applyPendingState();

    /** Message thread: applies a stored state wholly; its layout sounds from the next block. */
    void restoreState (const juce::XmlElement& state);

    /** Any thread: what the processing reads of a stored state (the parameters' values and the
        speakers' states), without touching a value tree, so that a prepare or the next block
        renders it. The parameters' listeners only take note. */
    void presetProcessing (const juce::XmlElement& state);

    SpeakerLayoutID selectedLayout() const;
    void layoutSelected();
    std::unique_ptr<AudioChain> createChain (SpeakerLayoutID layout, const MainChainManager::Setup& setup);
    void renderPiece (const juce::AudioBuffer<float>& speakers, juce::AudioBuffer<float>& ears, int offset, int numSamples) noexcept;

    /** Takes note of how long the session's room rings, for hosts that ask on any thread. */
    void noteRoomTail();

    /** Hands the session's headphone correction to the equaliser; atOnce for a restored one. */
    void useHeadphoneCorrection (bool atOnce);

    std::unique_ptr<ApvtsManager> apvtsManager;
    std::unique_ptr<SpeakerActivityManager> speakerActivity;
    std::unique_ptr<HeadTrackingControls> headTracking;
    std::unique_ptr<HostMidiHeadTracker> hostMidiTracker;  // a head tracker's MIDI from the host
    std::unique_ptr<LevelMeterManager> levelMeterManager;
    std::unique_ptr<SpeakerLayoutConstrainer> layoutConstrainer;
    std::unique_ptr<MainChainManager> mainChain;
    juce::AudioParameterChoice* channelConfigParameter = nullptr;
    juce::AudioBuffer<float> workBuffer;
    std::vector<int> channelOrder;
    std::vector<float*> reorderedChannels;
    juce::ValueTree configState;
    std::unique_ptr<ConfigurationSnapshot> storedConfiguration;
    std::shared_ptr<SharedApplicationState> sharedState;
    std::unique_ptr<HeadTrackingSession> headTrackingSession;
    std::unique_ptr<PersonalSetSession> personalSets;
    std::unique_ptr<OwnRoomSession> ownRoom;
    std::unique_ptr<HeadphoneEqSession> headphoneEq;
    std::unique_ptr<HeadphoneEqualiser> headphoneEqualiser;
    std::unique_ptr<AmbisonicInputSession> ambisonicInput;

    // A state set on another thread, as set, until the message thread has applied all of it.
    std::mutex pendingStateLock;
    std::optional<juce::MemoryBlock> pendingState;

    mutable std::mutex busesLock;
    BusesLayout appliedBuses;

    std::atomic<bool> wholeInputBusHost { false };
    std::atomic<double> roomTailSeconds { BinauralRenderer::responseSeconds };

    JUCE_DECLARE_WEAK_REFERENCEABLE (AudioPluginAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessor)
};

} // namespace velnor
