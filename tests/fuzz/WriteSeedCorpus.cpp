// Writes a few valid stored states as the fuzzer's seed corpus.

#include "core/PluginProcessor.h"
#include "parameters/ParameterIDs.h"

// Builds two processors and saves each through the same getStateInformation call a host uses, one
// at its defaults and one edited, into the folder named by the first argument, or "corpus" without
// one.
int main (int argc, char** argv)
{
    // Declared first so that it is destroyed last, after both processors that need JUCE's message
    // manager.
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (argc > 1 ? juce::String (argv[1]) : juce::String ("corpus"));
    folder.createDirectory();

    const auto write = [&folder] (velnor::AudioPluginAudioProcessor& processor, const char* name)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        // Replaces a file of the same name, so a second run adds no duplicates.
        folder.getChildFile (name).replaceWithData (block.getData(), block.getSize());
    };

    velnor::AudioPluginAudioProcessor fresh;
    write (fresh, "fresh.state");

    velnor::AudioPluginAudioProcessor edited;
    edited.getApvtsManager().setValue (velnor::ParameterIDs::masterGain, -7.5f);
    edited.getApvtsManager().setChoiceIndex (velnor::ParameterIDs::channelConfig, 29);
    edited.getConfigState().setProperty ("isDark", true, nullptr);
    edited.getSpeakerActivity().solo (velnor::SpeakerLayoutID::surround714Tp45, velnor::SpeakerID::C);
    write (edited, "edited.state");
    return 0;
}
