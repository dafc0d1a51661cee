#include "PluginProcessor.h"

#include "ConfigProperties.h"
#include "PluginState.h"
#include "Vst3ChannelOrder.h"
#include "ui/PluginEditor.h"

#include <cmath>

namespace velnor
{

namespace
{
    juce::AudioChannelSet canonical (int numChannels)
    {
        return juce::AudioChannelSet::canonicalChannelSet (numChannels);
    }

    juce::AudioProcessor::BusesLayout chainLayout (int numIns, int numOuts)
    {
        return { { canonical (numIns) }, { canonical (numOuts) } };
    }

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
    mainChain = std::make_unique<GracefulUpdatableMainProcessor> (*this, *speakerActivity,
                                                                  std::make_unique<MainProcessorFactory>());

    mainChain->setBusesLayout (chainLayout (juce::jmax (getMainBusNumInputChannels(), 2),
                                            getMainBusNumOutputChannels()));

    appliedBuses = getBusesLayout();

    // Hosts that never connect the controller say who they are only through their program file.
    const auto program = juce::File::getSpecialLocation (juce::File::hostApplicationPath);
    wholeInputBusHost = juce::PluginHostType().isArdour()
                        || isWholeInputBusHost (program.getFileName())
                        || isWholeInputBusHost (program.getParentDirectory().getFileName());

    sharedState = SharedApplicationState::getInstance();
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

void AudioPluginAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    const auto numIns = getMainBusNumInputChannels();
    const auto numOuts = getMainBusNumOutputChannels();
    const auto usedOuts = juce::jmin (numOuts, 2);
    const auto workChannels = juce::jmax (numIns, usedOuts);

    // A state the host set off the message thread is in force before the first block.
    applyPendingState (false);

    mainChain->setChainLayout (chainLayout (juce::jmax (numIns, 2), usedOuts));
    mainChain->prepareToPlay (sampleRate, maximumBlockSize);

    if (workBuffer.getNumChannels() != workChannels || workBuffer.getNumSamples() != maximumBlockSize)
        workBuffer.setSize (workChannels, maximumBlockSize);

    levelMeterManager->prepare (sampleRate, numIns, usedOuts);

    // Only the VST 3 client reorders the host's channels; the LV2 client and the standalone
    // application hand them over in the host's order, which is the layout's.
    const auto* inputBus = getBus (true, 0);
    const auto inOrder = wrapperType == wrapperType_LV2 || wrapperType == wrapperType_Standalone;
    channelOrder = inOrder ? std::vector<int>()
                           : vst3PositionsOfChannels (inputBus != nullptr ? inputBus->getCurrentLayout() : juce::AudioChannelSet());
    reorderedChannels.assign ((size_t) juce::jmax (numIns, numOuts), nullptr);
}

void AudioPluginAudioProcessor::releaseResources()
{
    mainChain->releaseResources();
}

void AudioPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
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

    juce::AudioBuffer<float> view (reorderedChannels.data(), numBufferChannels, buffer.getNumSamples());

    juce::ScopedNoDenormals noDenormals;

    const auto numIns = getTotalNumInputChannels();
    const auto usedOuts = juce::jmin (getTotalNumOutputChannels(), 2);
    const auto workChannels = juce::jmin (juce::jmax (numIns, usedOuts), workBuffer.getNumChannels());
    const auto n = juce::jmin (buffer.getNumSamples(), workBuffer.getNumSamples());

    juce::AudioBuffer<float> work (workBuffer.getArrayOfWritePointers(), workChannels, n);
    work.clear();

    for (int channel = 0; channel < juce::jmin (numIns, view.getNumChannels(), workChannels); ++channel)
    {
        work.copyFrom (channel, 0, view, channel, 0, n);
        replaceNonFiniteSamples (work.getWritePointer (channel), n);
    }

    for (int channel = numIns; channel < juce::jmin (usedOuts, view.getNumChannels()); ++channel)
        view.clear (channel, 0, view.getNumSamples());

    levelMeterManager->processInput (work);
    mainChain->processBlock (work, midi);

    for (int channel = 0; channel < juce::jmin (usedOuts, workChannels); ++channel)
        juce::FloatVectorOperations::clip (work.getWritePointer (channel), work.getReadPointer (channel), -2.0f, 2.0f, n);

    levelMeterManager->processOutput (work);

    // A host block longer than prepared is rendered over its first n samples; the rest of the
    // ear channels is silenced rather than left holding unrendered input.
    for (int channel = 0; channel < juce::jmin (usedOuts, view.getNumChannels()); ++channel)
    {
        if (n > 0)
            view.copyFrom (channel, 0, work, channel, 0, n);

        if (view.getNumSamples() > n)
            view.clear (channel, n, view.getNumSamples() - n);
    }

    for (int channel = usedOuts; channel < view.getNumChannels(); ++channel)
        view.clear (channel, 0, view.getNumSamples());
}

juce::AudioProcessorEditor* AudioPluginAudioProcessor::createEditor()
{
    return new AudioPluginAudioProcessorEditor (*this, *apvtsManager);
}

void AudioPluginAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    // A host that saves right after restoring gets back what it set, applied or not.
    {
        const std::lock_guard<std::mutex> lock (pendingStateLock);

        if (pendingState.has_value())
        {
            destination = *pendingState;
            return;
        }
    }

    const auto state = PluginState::create (configState, *apvtsManager, *speakerActivity);
    copyXmlToBinary (*state, destination);
}

void AudioPluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    juce::MemoryBlock state (data, (size_t) sizeInBytes);

    // Applied at once on the message thread, so that the next block already renders what it
    // stores: a session exported right after it loads starts with its own layout and settings.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        const std::lock_guard<std::mutex> restoring (restoreLock);

        {
            const std::lock_guard<std::mutex> lock (pendingStateLock);
            pendingState.reset(); // an older state still waiting is superseded
        }

        restoreState (state, true);
        return;
    }

    // Elsewhere the parameter tree and views are not ours to change: the message thread applies
    // it as soon as it can, or the next prepare, whichever comes first. The parameters' own
    // values take the stored ones at once, so that a controller synchronised right after this
    // returns (Ardour does) reads them, and does not hand the stale ones back to the next block.
    if (auto xml = PluginState::read (state.getData(), state.getSize()))
        presetParameterValues (PluginState::storedParameters (*xml));

    {
        const std::lock_guard<std::mutex> lock (pendingStateLock);
        pendingState = std::move (state);
    }

    juce::MessageManager::callAsync ([weakThis = juce::WeakReference<AudioPluginAudioProcessor> (this)]
    {
        if (auto* processor = weakThis.get())
            processor->applyPendingState (true);
    });
}

void AudioPluginAudioProcessor::presetParameterValues (const juce::ValueTree& parameters)
{
    for (const auto& child : parameters)
    {
        auto* parameter = apvtsManager->getValueTreeState().getParameter (child.getProperty ("id").toString());

        if (parameter != nullptr && child.hasProperty ("value"))
            parameter->setValue (parameter->convertTo0to1 ((float) (double) child.getProperty ("value")));
    }
}

void AudioPluginAudioProcessor::applyPendingState (bool adoptLayoutNow)
{
    // A prepare that finds the message thread halfway through a restore waits for the rest of
    // it: the chain it builds must see every speaker as stored.
    const std::lock_guard<std::mutex> restoring (restoreLock);
    std::optional<juce::MemoryBlock> state;

    {
        const std::lock_guard<std::mutex> lock (pendingStateLock);
        state.swap (pendingState);
    }

    if (state.has_value())
        restoreState (*state, adoptLayoutNow);
}

void AudioPluginAudioProcessor::restoreState (const juce::MemoryBlock& state, bool adoptLayoutNow)
{
    if (auto xml = PluginState::read (state.getData(), state.getSize()))
        PluginState::restore (*xml, configState, *apvtsManager, *speakerActivity);

    if (adoptLayoutNow)
        mainChain->adoptSelectedLayout();
}

} // namespace velnor

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new velnor::AudioPluginAudioProcessor();
}
