/*
 * Lets the processing chain be tested without the real plug-in processor. Tests set parameters
 * through the parameter manager, and the chain reads them through the pointers that controls()
 * hands out, so a change is seen without fetching the controls again. Those pointers lead into
 * this object, which therefore has to outlive whatever uses them.
 */
#pragma once

#include "dsp/MainChain.h"
#include "parameters/ApvtsManager.h"
#include "parameters/ParameterIDs.h"
#include "parameters/SpeakerActivityManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace velnor::test
{

/** A stand-in for the plug-in processor: the three parameters and the speaker activity, which
    is all the processing chain reads of its owner. */
class TestOwner : public juce::AudioProcessor
{
public:
    // The AudioProcessor base is complete before the members are built, so the manager can be
    // given *this here.
    TestOwner() : apvtsManager (*this) {}

    void setParameterValue (const char* id, float realValue) { apvtsManager.setValue (id, realValue); }
    void setLayout (SpeakerLayoutID id) { apvtsManager.setChoiceIndex (ParameterIDs::channelConfig, toIndex (id)); }

    // setLayout goes in by index and this comes back by displayed name, so both the order and the
    // names of the parameter's choices have to agree with the layout catalogue.
    SpeakerLayoutID selectedLayout() const
    {
        return findLayoutByName (apvtsManager.getValueText (ParameterIDs::channelConfig)).id;
    }

    ChainControls controls()
    {
        const auto& parameters = apvtsManager.getValueTreeState();
        // The raw values are pointers to JUCE's atomics, not copies, and can be read from another
        // thread while a test changes the parameter.
        return { parameters.getRawParameterValue (ParameterIDs::masterGain),
                 parameters.getRawParameterValue (ParameterIDs::tarnOn), &speakerActivity };
    }

    ApvtsManager apvtsManager;
    SpeakerActivityManager speakerActivity;

    // Nothing else of a processor is used.
    const juce::String getName() const override { return {}; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using AudioProcessor::processBlock;
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    // JUCE expects at least one program, even from a processor that does not use them.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

} // namespace velnor::test
