#include "PluginProcessor.h"

#include "EarCeiling.h"
#include "session/ConfigProperties.h"
#include "PluginState.h"
#include "Vst3ChannelOrder.h"
#include "dsp/MainChain.h"
#include "parameters/ParameterIDs.h"

#include <cmath>
#include <utility>

namespace velnor
{

namespace
{
    // A NaN or infinity from the host would stay in the convolutions' state for good; the
    // plug-in treats such samples as silence instead.
    void replaceNonFiniteSamples (float* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }

    juce::AudioChannelSet firstBusSet (const juce::Array<juce::AudioChannelSet>& buses)
    {
        return buses.isEmpty() ? juce::AudioChannelSet() : buses.getReference (0);
    }

    // Set and taken on the thread that creates an instance, within one call of a format's
    // entry point.
    thread_local AudioPluginAudioProcessor* instanceCreatedOnThisThread = nullptr;
} // namespace

AudioPluginAudioProcessor::AudioPluginAudioProcessor()
    : AudioProcessor (BusesProperties()
                          // 24 named channels: the plug-in client maps them correctly for hosts
                          // that activate the plug-in without negotiating a layout first.
                          .withInput ("Input", create22point2ChannelSet(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      configState (ConfigProperties::type)
{
    configState.setProperty (ConfigProperties::isDark, false, nullptr);
    storedConfiguration = std::make_unique<ConfigurationSnapshot> (configState);

    apvtsManager = std::make_unique<ApvtsManager> (*this);
    speakerActivity = std::make_unique<SpeakerActivityManager>();
    levelMeterManager = std::make_unique<LevelMeterManager>();
    layoutConstrainer = std::make_unique<SpeakerLayoutConstrainer> (*this, *apvtsManager);
    channelConfigParameter = dynamic_cast<juce::AudioParameterChoice*> (
        apvtsManager->getValueTreeState().getParameter (ParameterIDs::channelConfig));

    const auto& parameters = apvtsManager->getValueTreeState();
    headTracking = std::make_unique<HeadTrackingControls> (HeadTrackingControls::Parameters {
        parameters.getRawParameterValue (ParameterIDs::headTracking), parameters.getRawParameterValue (ParameterIDs::headYaw),
        parameters.getRawParameterValue (ParameterIDs::headPitch), parameters.getRawParameterValue (ParameterIDs::headRoll) });
    hostMidiTracker = std::make_unique<HostMidiHeadTracker> (*headTracking);

    ambisonicInput = std::make_unique<AmbisonicInputSession> (configState);
    sharedState = SharedApplicationState::getInstance();
    personalSets = std::make_unique<PersonalSetSession> (configState,
                                                         std::make_shared<PersonalSetLibrary> (PersonalSetLibrary::defaultFolder()),
                                                         sharedState.get());

    mainChain = std::make_unique<MainChainManager> ([this] { return selectedLayout(); },
                                                    [this] (SpeakerLayoutID layout, const MainChainManager::Setup& setup)
                                                    { return createChain (layout, setup); });
    mainChain->onLayoutSelected = [this] (SpeakerLayoutID) { layoutSelected(); };
    personalSets->onChanged = [this] { mainChain->rebuild(); };

    ownRoom = std::make_unique<OwnRoomSession> (configState, std::make_shared<OwnRoomLibrary> (OwnRoomLibrary::defaultFolder()),
                                                sharedState.get());
    ownRoom->onChanged = [this] { noteRoomTail(); mainChain->rebuild(); };

    headphoneEqualiser = std::make_unique<HeadphoneEqualiser> (parameters.getRawParameterValue (ParameterIDs::headphoneEq));
    headphoneEq = std::make_unique<HeadphoneEqSession> (configState, HeadphoneEqSession::defaultDataFolder(),
                                                        [this] { return getSampleRate(); });
    headphoneEq->onCorrectionChanged = [this] (bool atOnce) { useHeadphoneCorrection (atOnce); };
    useHeadphoneCorrection (true);

    appliedBuses = getBusesLayout();

    // Hosts that never connect the controller say who they are only through their program file.
    const auto program = juce::File::getSpecialLocation (juce::File::hostApplicationPath);
    wholeInputBusHost = juce::PluginHostType().isArdour()
                        || isWholeInputBusHost (program.getFileName())
                        || isWholeInputBusHost (program.getParentDirectory().getFileName());

    headTrackingSession = std::make_unique<HeadTrackingSession> (*apvtsManager, configState, *headTracking, *hostMidiTracker,
                                                                *sharedState);
}

AudioPluginAudioProcessor::~AudioPluginAudioProcessor()
{
    masterReference.clear();
}

bool AudioPluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto numIns = firstBusSet (layouts.inputBuses).size();
    const auto numOuts = firstBusSet (layouts.outputBuses).size();

    if (numIns < 1 || numIns > maxChannels || numOuts < 2 || numOuts > maxChannels)
        return false;

    if (juce::PluginHostType().isAbletonLive() && (numIns == 1 || numOuts == 1))
        return false;

    // Ardour 7.3 keeps announcing the input bus at the size it read when it loaded the plug-in,
    // whatever narrower arrangement it negotiated since, and the plug-in client then hands the
    // processor silence. On the bus it was loaded with, Ardour feeds the track's channels first
    // and silence after, which is what the layouts expect. Its own proposals (the first N
    // speaker bits) name no layout; from 20 channels on they hold a channel the framework keeps
    // on the heap, which the message thread would then copy while Ardour's threads replace it.
    if (wholeInputBusHost.load() && firstBusSet (layouts.inputBuses) != create22point2ChannelSet())
        return false;

    return true;
}

bool AudioPluginAudioProcessor::isWholeInputBusHost (const juce::String& hostName)
{
    return hostName.containsIgnoreCase ("ardour");
}

void AudioPluginAudioProcessor::setIHostApplication (Steinberg::FUnknown* host)
{
    if (isWholeInputBusHost (vst3HostName (host)))
        wholeInputBusHost = true;
}

bool AudioPluginAudioProcessor::applyBusLayouts (const BusesLayout& layouts)
{
    if (! AudioProcessor::applyBusLayouts (layouts))
        return false;

    {
        const std::lock_guard<std::mutex> lock (busesLock);
        appliedBuses = getBusesLayout();
    }

    sendChangeMessage();
    return true;
}

juce::AudioProcessor::BusesLayout AudioPluginAudioProcessor::getCurrentBusesLayout() const
{
    const std::lock_guard<std::mutex> lock (busesLock);
    return appliedBuses;
}

SpeakerLayoutID AudioPluginAudioProcessor::selectedLayout() const
{
    if (channelConfigParameter == nullptr)
        return SpeakerLayoutID::invalid;

    const auto index = channelConfigParameter->getIndex();
    const auto& choices = channelConfigParameter->choices;
    return juce::isPositiveAndBelow (index, choices.size()) ? findLayoutByName (choices[index]).id : SpeakerLayoutID::invalid;
}

void AudioPluginAudioProcessor::layoutSelected()
{
    // Before anything follows the selection: a layout too large for the bus falls back first.
    layoutConstrainer->enforceChannelLimit();
    levelMeterManager->followLayout ((int) findLayout (selectedLayout()).speakers.size());
}

std::unique_ptr<AudioChain> AudioPluginAudioProcessor::createChain (SpeakerLayoutID layout, const MainChainManager::Setup& setup)
{
    const auto& parameters = apvtsManager->getValueTreeState();
    const auto personalSet = personalSets->getSet();
    const ChainControls controls { parameters.getRawParameterValue (ParameterIDs::masterGain),
                                   parameters.getRawParameterValue (ParameterIDs::tarnOn),
                                   speakerActivity.get(), headTracking.get(),
                                   personalSet != nullptr ? personalSet->directSoundsAt (setup.sampleRate) : nullptr,
                                   parameters.getRawParameterValue (ParameterIDs::room),
                                   &ambisonicInput->getNormalisationValue(), ownRoom->getRoom() };

    return std::make_unique<MainChain> (layout, controls, setup.sampleRate, setup.maximumBlockSize, setup.numChannels);
}

double AudioPluginAudioProcessor::getTailLengthSeconds() const
{
    // Hosts ask on any thread, the audio thread among them: a number, not the session's lock.
    return roomTailSeconds.load();
}

void AudioPluginAudioProcessor::noteRoomTail()
{
    const auto room = ownRoom->getRoom();
    roomTailSeconds = room != nullptr ? juce::jmax (BinauralRenderer::responseSeconds, room->getLongestResponseSeconds())
                                      : BinauralRenderer::responseSeconds;
}

void AudioPluginAudioProcessor::useHeadphoneCorrection (bool atOnce)
{
    auto correction = headphoneEq->getCorrection();
    HeadphoneEqualiser::Designer designer;

    if (correction != nullptr)
        designer = [correction] (double rate) { return correction->designAt (rate); };

    headphoneEqualiser->use (std::move (designer), atOnce);
}

void AudioPluginAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    const auto preparedBlockSize = juce::jmax (1, maximumBlockSize);
    const auto numIns = getMainBusNumInputChannels();
    const auto workChannels = juce::jmax (numIns, 2);

    mainChain->prepare ({ sampleRate, preparedBlockSize, workChannels });
    headphoneEqualiser->prepare (sampleRate, preparedBlockSize);

    if (workBuffer.getNumChannels() != workChannels || workBuffer.getNumSamples() != preparedBlockSize)
        workBuffer.setSize (workChannels, preparedBlockSize);

    levelMeterManager->followLayout ((int) findLayout (selectedLayout()).speakers.size());

    // Only the VST 3 client reorders the host's channels; the LV2 client and the standalone
    // application hand them over in the host's order, which is the layout's.
    const auto* inputBus = getBus (true, 0);
    const auto inOrder = wrapperType == wrapperType_LV2 || wrapperType == wrapperType_Standalone;
    channelOrder = inOrder ? std::vector<int>()
                           : vst3PositionsOfChannels (inputBus != nullptr ? inputBus->getCurrentLayout() : juce::AudioChannelSet());
    reorderedChannels.assign ((size_t) juce::jmax (numIns, getMainBusNumOutputChannels(), 2), nullptr);
}

void AudioPluginAudioProcessor::adoptSettingsNow()
{
    if (workBuffer.getNumChannels() > 0)
        mainChain->prepare ({ getSampleRate(), workBuffer.getNumSamples(), workBuffer.getNumChannels() });
}

AudioPluginAudioProcessor* AudioPluginAudioProcessor::takeInstanceCreatedOnThisThread() noexcept
{
    return std::exchange (instanceCreatedOnThisThread, nullptr);
}

void AudioPluginAudioProcessor::releaseResources()
{
    mainChain->release();
}

void AudioPluginAudioProcessor::reset()
{
    mainChain->reset();
    headphoneEqualiser->reset();
}

void AudioPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // MIDI is a head tracker's, and nothing of it goes on.
    if (headTracking->isEnabled())
        hostMidiTracker->take (midi);

    midi.clear();

    // Before the first prepare there is nowhere to work; the host gets silence.
    if (reorderedChannels.empty() || workBuffer.getNumChannels() == 0)
    {
        buffer.clear();
        return;
    }

    // Undo the client's reordering of the input without moving samples: only channel pointers
    // change places. The output bus is stereo, which the client does not reorder, so the ears
    // go to the buffer's own first two channels. The input's first two speakers are not always
    // there: in a 9.x.6 set the VST 3 L and R are the framework's wide pair, late in the buffer.
    const auto numBufferChannels = juce::jmin (buffer.getNumChannels(), (int) reorderedChannels.size());

    for (int channel = 0; channel < numBufferChannels; ++channel)
    {
        const auto target = channel < (int) channelOrder.size() ? channelOrder[(size_t) channel] : channel;
        reorderedChannels[(size_t) target] = buffer.getWritePointer (channel);
    }

    const juce::AudioBuffer<float> speakers (reorderedChannels.data(), numBufferChannels, buffer.getNumSamples());
    juce::ScopedNoDenormals noDenormals;

    const auto pieceSize = workBuffer.getNumSamples();

    // Each piece reads all its input before it writes its ears over the same samples.
    for (int offset = 0; offset < buffer.getNumSamples(); offset += pieceSize)
        renderPiece (speakers, buffer, offset, juce::jmin (pieceSize, buffer.getNumSamples() - offset));

    // Outputs beyond the ears are silent.
    for (int channel = juce::jmin (getTotalNumOutputChannels(), 2); channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

void AudioPluginAudioProcessor::renderPiece (const juce::AudioBuffer<float>& speakers, juce::AudioBuffer<float>& ears,
                                             int offset, int numSamples) noexcept
{
    const auto numIns = juce::jmin (getTotalNumInputChannels(), speakers.getNumChannels());
    const auto usedOuts = juce::jmin (getTotalNumOutputChannels(), 2, ears.getNumChannels());

    juce::AudioBuffer<float> work (workBuffer.getArrayOfWritePointers(), workBuffer.getNumChannels(), numSamples);
    work.clear();

    for (int channel = 0; channel < juce::jmin (numIns, work.getNumChannels()); ++channel)
    {
        work.copyFrom (channel, 0, speakers, channel, offset, numSamples);
        replaceNonFiniteSamples (work.getWritePointer (channel), numSamples);
    }

    levelMeterManager->processInput (work);
    headTracking->beginBlock (numSamples, getSampleRate());
    mainChain->process (work);
    headphoneEqualiser->process (work.getWritePointer (0), work.getWritePointer (1), numSamples);

    for (int channel = 0; channel < usedOuts; ++channel)
        juce::FloatVectorOperations::clip (work.getWritePointer (channel), work.getReadPointer (channel), -earCeiling, earCeiling,
                                           numSamples);

    juce::AudioBuffer<float> rendered (work.getArrayOfWritePointers(), usedOuts, numSamples);
    levelMeterManager->processOutput (rendered);

    for (int channel = 0; channel < usedOuts; ++channel)
        ears.copyFrom (channel, offset, work, channel, 0, numSamples);
}

void AudioPluginAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    // The configuration as the message thread last left it: hosts save from other threads too.
    const auto state = PluginState::create (storedConfiguration->getText(), *apvtsManager, *speakerActivity);

    // A host that saves right after restoring gets back what it set, applied or not: the
    // parameters and speakers already hold it, the editor's configuration may still wait.
    {
        const std::lock_guard<std::mutex> lock (pendingStateLock);

        if (pendingState.has_value())
            if (auto pending = PluginState::read (pendingState->getData(), pendingState->getSize()))
                PluginState::takeConfiguration (*state, *pending, configState.getType());
    }

    copyXmlToBinary (*state, destination);
}

void AudioPluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    auto xml = PluginState::read (data, (size_t) sizeInBytes);

    // Applied at once on the message thread, so that the next block already renders what it
    // stores: a session exported right after it loads starts with its own layout and settings.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        {
            const std::lock_guard<std::mutex> lock (pendingStateLock);
            pendingState.reset(); // an older state still waiting is superseded
        }

        if (xml != nullptr)
            restoreState (*xml);

        return;
    }

    // Elsewhere the value trees and views are not ours to change. The parameters and speakers
    // are set here, so that a prepare or the next block renders the stored settings, and a
    // controller synchronised right after this returns (Ardour does) reads them; the message
    // thread applies the editor's configuration as soon as it can, and leaves the parameters
    // alone, so that a host's change in between stands.
    if (xml == nullptr)
        return;

    presetProcessing (*xml);

    {
        const std::lock_guard<std::mutex> lock (pendingStateLock);
        pendingState = juce::MemoryBlock (data, (size_t) sizeInBytes);
    }

    juce::MessageManager::callAsync ([weakThis = juce::WeakReference<AudioPluginAudioProcessor> (this)]
    {
        if (auto* processor = weakThis.get())
            processor->applyPendingState();
    });
}

void AudioPluginAudioProcessor::presetProcessing (const juce::XmlElement& state)
{
    for (const auto& child : PluginState::parametersToRestore (state, *apvtsManager))
    {
        auto* parameter = apvtsManager->getValueTreeState().getParameter (child.getProperty ("id").toString());

        if (parameter != nullptr && child.hasProperty ("value"))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) (double) child.getProperty ("value")));
    }

    if (auto activity = PluginState::storedSpeakerActivity (state))
        speakerActivity->restoreFromXml (*activity);

    // The session's head-related set is read here too, so that what renders before the message
    // thread gets to the rest already hears it.
    const auto sessionConfiguration = PluginState::storedConfiguration (state, configState.getType());

    if (personalSets->preset (sessionConfiguration))
        mainChain->invalidate();

    if (ownRoom->preset (sessionConfiguration))
    {
        noteRoomTail();
        mainChain->invalidate();
    }

    if (headphoneEq->preset (sessionConfiguration))
        useHeadphoneCorrection (true);

    ambisonicInput->preset (sessionConfiguration);

    headphoneEqualiser->settle();
}

void AudioPluginAudioProcessor::applyPendingState()
{
    std::optional<juce::MemoryBlock> state;

    {
        const std::lock_guard<std::mutex> lock (pendingStateLock);
        state.swap (pendingState);
    }

    if (! state.has_value())
        return;

    if (auto xml = PluginState::read (state->getData(), state->getSize()))
        PluginState::restoreConfiguration (*xml, configState);

    mainChain->adoptSelectedLayout();
}

void AudioPluginAudioProcessor::restoreState (const juce::XmlElement& state)
{
    PluginState::restore (state, configState, *apvtsManager, *speakerActivity);
    mainChain->adoptSelectedLayout();
    headphoneEqualiser->settle();
}

} // namespace velnor

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new velnor::AudioPluginAudioProcessor();
    velnor::instanceCreatedOnThisThread = processor;
    return processor;
}
