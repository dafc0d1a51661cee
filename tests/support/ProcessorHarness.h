#pragma once

#include "core/PluginProcessor.h"
#include "parameters/ParameterIDs.h"
#include "support/TestUtilities.h"

namespace velnor::test
{

/** A plug-in processor driven the way a host drives it, for tests of the whole instance. */
class ProcessorHarness
{
public:
    explicit ProcessorHarness (const juce::AudioChannelSet& input = juce::AudioChannelSet::stereo(),
                               const juce::AudioChannelSet& output = juce::AudioChannelSet::stereo())
    {
        setBuses (input, output);
    }

    bool setBuses (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (output);
        return processor.setBusesLayout (layout);
    }

    void prepare (double rate = 48000.0, int block = 480)
    {
        sampleRate = rate;
        blockSize = block;
        processor.prepareToPlay (rate, block);
    }

    int numBufferChannels() const
    {
        return juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    }

    /** Processes one block in place. */
    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    /** Processes one block in place, with the MIDI the host passes. */
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) { processor.processBlock (buffer, midi); }

    /** Plays silent blocks while the message loop runs until the selected layout's chain is in
        place and every fade has settled. */
    bool settle (int timeoutMs = 20000)
    {
        const auto installed = runMessageLoopUntil ([&]
        {
            playSilence (1);
            return isSettledOnSelectedLayout();
        }, timeoutMs);

        playSilence ((int) (0.3 * sampleRate / blockSize) + 1);
        return installed;
    }

    /** The selected layout's chain sounds, with no switch under way. Message thread. */
    bool isSettledOnSelectedLayout()
    {
        const auto wanted = findLayoutByName (processor.getApvtsManager().getValueText (ParameterIDs::channelConfig)).id;
        return processor.getMainChain().getChainLayout() == wanted && processor.getMainChain().isSettled();
    }

    void playSilence (int numBlocks)
    {
        juce::AudioBuffer<float> buffer (numBufferChannels(), blockSize);

        for (int i = 0; i < numBlocks; ++i)
        {
            buffer.clear();
            process (buffer);
        }
    }

    void setParameter (const char* id, float realValue) { processor.getApvtsManager().setValue (id, realValue); }
    void setLayout (SpeakerLayoutID id) { processor.getApvtsManager().setChoiceIndex (ParameterIDs::channelConfig, toIndex (id)); }

    AudioPluginAudioProcessor processor;
    double sampleRate = 48000.0;
    int blockSize = 480;
};

} // namespace velnor::test
