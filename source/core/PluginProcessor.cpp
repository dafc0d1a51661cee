#include "PluginProcessor.h"

#include "ConfigProperties.h"
#include "PluginState.h"
#include "Vst3ChannelOrder.h"
#include "dsp/MainChain.h"
#include "parameters/ParameterIDs.h"
#include "ui/PluginEditor.h"

#include <cmath>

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

    apvtsManager = std::make_unique<ApvtsManager> (*this);
    speakerActivity = std::make_unique<SpeakerActivityManager>();
    levelMeterManager = std::make_unique<LevelMeterManager> (*apvtsManager);
    layoutConstrainer = std::make_unique<SpeakerLayoutConstrainer> (*this, *apvtsManager);
    channelConfigParameter = dynamic_cast<juce::AudioParameterChoice*> (
        apvtsManager->getValueTreeState().getParameter (ParameterIDs::channelConfig));

    const auto& parameters = apvtsManager->getValueTreeState();
    headTracking = std::make_unique<HeadTrackingControls> (HeadTrackingControls::Parameters {
        parameters.getRawParameterValue (ParameterIDs::headTracking), parameters.getRawParameterValue (ParameterIDs::headYaw),
        parameters.getRawParameterValue (ParameterIDs::headPitch), parameters.getRawParameterValue (ParameterIDs::headRoll) });

    personalSets = std::make_unique<PersonalSetSession> (configState, PersonalSetSession::defaultDataFolder());

    mainChain = std::make_unique<MainChainManager> ([this] { return selectedLayout(); },
                                                    [this] (SpeakerLayoutID layout, const MainChainManager::Setup& setup)
                                                    { return createChain (layout, setup); });
    mainChain->onLayoutSelected = [this] (SpeakerLayoutID) { layoutSelected(); };
    personalSets->onSetChanged = [this] { mainChain->rebuild(); };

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

    sharedState = SharedApplicationState::getInstance();
    headTrackingSession = std::make_unique<HeadTrackingSession> (*apvtsManager, configState, *headTracking, *sharedState);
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
    levelMeterManager->followSelectedLayout();
}

std::unique_ptr<AudioChain> AudioPluginAudioProcessor::createChain (SpeakerLayoutID layout, const MainChainManager::Setup& setup)
{
    const auto& parameters = apvtsManager->getValueTreeState();
    const ChainControls controls { parameters.getRawParameterValue (ParameterIDs::masterGain),
                                   parameters.getRawParameterValue (ParameterIDs::tarnOn),
                                   speakerActivity.get(), headTracking.get(), personalSets->getSet() };

    return std::make_unique<MainChain> (layout, controls, setup.sampleRate, setup.maximumBlockSize, setup.numChannels);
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
    const auto usedOuts = juce::jmin (getMainBusNumOutputChannels(), 2);
    const auto workChannels = juce::jmax (numIns, 2);

    mainChain->prepare ({ sampleRate, preparedBlockSize, workChannels });
    headphoneEqualiser->prepare (sampleRate, preparedBlockSize);

    if (workBuffer.getNumChannels() != workChannels || workBuffer.getNumSamples() != preparedBlockSize)
        workBuffer.setSize (workChannels, preparedBlockSize);

    levelMeterManager->prepare (sampleRate, numIns, usedOuts);

    // Only the VST 3 client reorders the host's channels; the LV2 client and the standalone
    // application hand them over in the host's order, which is the layout's.
    const auto* inputBus = getBus (true, 0);
    const auto inOrder = wrapperType == wrapperType_LV2 || wrapperType == wrapperType_Standalone;
    channelOrder = inOrder ? std::vector<int>()
                           : vst3PositionsOfChannels (inputBus != nullptr ? inputBus->getCurrentLayout() : juce::AudioChannelSet());
    reorderedChannels.assign ((size_t) juce::jmax (numIns, getMainBusNumOutputChannels(), 2), nullptr);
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

void AudioPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Before the first prepare there is nowhere to work; the host gets silence.
    if (reorderedChannels.empty() || workBuffer.getNumChannels() == 0)
    {
        buffer.clear();
        return;
    }

    // Undo the client's reordering without moving samples: only channel pointers change places.
    const auto numBufferChannels = juce::jmin (buffer.getNumChannels(), (int) reorderedChannels.size());

    for (int channel = 0; channel < numBufferChannels; ++channel)
    {
        const auto target = channel < (int) channelOrder.size() ? channelOrder[(size_t) channel] : channel;
        reorderedChannels[(size_t) target] = buffer.getWritePointer (channel);
    }

    juce::AudioBuffer<float> host (reorderedChannels.data(), numBufferChannels, buffer.getNumSamples());
    juce::ScopedNoDenormals noDenormals;

    const auto pieceSize = workBuffer.getNumSamples();

    for (int offset = 0; offset < host.getNumSamples(); offset += pieceSize)
        renderPiece (host, offset, juce::jmin (pieceSize, host.getNumSamples() - offset));

    // Outputs beyond the ears are silent.
    for (int channel = juce::jmin (getTotalNumOutputChannels(), 2); channel < host.getNumChannels(); ++channel)
        host.clear (channel, 0, host.getNumSamples());
}

void AudioPluginAudioProcessor::renderPiece (juce::AudioBuffer<float>& host, int offset, int numSamples) noexcept
{
    const auto numIns = juce::jmin (getTotalNumInputChannels(), host.getNumChannels());
    const auto usedOuts = juce::jmin (getTotalNumOutputChannels(), 2, host.getNumChannels());

    juce::AudioBuffer<float> work (workBuffer.getArrayOfWritePointers(), workBuffer.getNumChannels(), numSamples);
    work.clear();

    for (int channel = 0; channel < juce::jmin (numIns, work.getNumChannels()); ++channel)
    {
        work.copyFrom (channel, 0, host, channel, offset, numSamples);
        replaceNonFiniteSamples (work.getWritePointer (channel), numSamples);
    }

    levelMeterManager->processInput (work);
    mainChain->process (work);
    headphoneEqualiser->process (work.getWritePointer (0), work.getWritePointer (1), numSamples);

    for (int channel = 0; channel < usedOuts; ++channel)
        juce::FloatVectorOperations::clip (work.getWritePointer (channel), work.getReadPointer (channel), -2.0f, 2.0f, numSamples);

    juce::AudioBuffer<float> ears (work.getArrayOfWritePointers(), usedOuts, numSamples);
    levelMeterManager->processOutput (ears);

    for (int channel = 0; channel < usedOuts; ++channel)
        host.copyFrom (channel, offset, work, channel, 0, numSamples);
}

juce::AudioProcessorEditor* AudioPluginAudioProcessor::createEditor()
{
    return new AudioPluginAudioProcessorEditor (*this, *apvtsManager);
}

void AudioPluginAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    const auto state = PluginState::create (configState, *apvtsManager, *speakerActivity);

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
    const auto storedConfiguration = PluginState::storedConfiguration (state, configState.getType());

    if (personalSets->preset (storedConfiguration))
        mainChain->invalidate();

    if (headphoneEq->preset (storedConfiguration))
        useHeadphoneCorrection (true);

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
    return new velnor::AudioPluginAudioProcessor();
}
