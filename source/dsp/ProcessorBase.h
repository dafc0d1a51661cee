#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velnor
{

/** Base of every processing stage: a plain AudioProcessor with stereo buses and empty defaults. */
class ProcessorBase : public juce::AudioProcessor
{
public:
    ProcessorBase()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    const juce::String getName() const override { return {}; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using AudioProcessor::processBlock;
    void reset() override {}

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorBase)
};

/** The type by which a main chain is handed around. */
class IMainProcessor : public ProcessorBase
{
public:
    /** Has the next block start with every fade and ramp at its destination: the parameters and
        speaker states just restored are heard as stored from that block on. Any thread. */
    virtual void settleOnNextBlock() noexcept {}
};

} // namespace velnor
