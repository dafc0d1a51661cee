#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velnor
{

class ApvtsManager;
class SpeakerActivityManager;

/** The stored form of an instance: one "PluginState" element carrying the program version and
    three independent XML documents (editor configuration, parameters, speaker activity). */
namespace PluginState
{
    inline constexpr const char* version = "3.4.0";

    /** The stored form of the editor configuration, as create() takes it. */
    juce::String configurationText (const juce::ValueTree& configState);

    /** The element for a configuration given as configurationText() made it. */
    std::unique_ptr<juce::XmlElement> create (const juce::String& configuration,
                                              ApvtsManager& apvtsManager,
                                              const SpeakerActivityManager& speakerActivity);

    std::unique_ptr<juce::XmlElement> create (const juce::ValueTree& configState,
                                              ApvtsManager& apvtsManager,
                                              const SpeakerActivityManager& speakerActivity);

    /** Reads the element from a stored block (the framework's binary XML wrapper): nothing for a
        block that is too short, has the wrong magic number or a length of 0 or 2^31 and more,
        or whose text is not a sensibly shaped XML document. */
    std::unique_ptr<juce::XmlElement> read (const void* data, size_t size);

    /** The parameter values the element stores, as the parameter tree would take them (finite
        numbers only): one child per parameter with its "id" and "value". */
    juce::ValueTree storedParameters (const juce::XmlElement& state);

    /** The stored parameter values, completed with the defaults of the head-tracking and
        headphone parameters a state from before them lacks: such a state restores with tracking
        off. Invalid when the element stores no parameters. */
    juce::ValueTree parametersToRestore (const juce::XmlElement& state, const ApvtsManager& apvtsManager);

    /** The speakers' states the element stores, if that part is present and well-formed. */
    std::unique_ptr<juce::XmlElement> storedSpeakerActivity (const juce::XmlElement& state);

    /** The stored editor configuration, as a tree of its own; invalid when there is none. */
    juce::ValueTree storedConfiguration (const juce::XmlElement& state, const juce::Identifier& configType);

    /** Sets the value the element stores for one parameter, as the parameter tree keeps it
        (plain, not normalised), adding the parameter when the element stores none. */
    void setStoredParameter (juce::XmlElement& state, const juce::String& id, double value);

    /** Applies the editor configuration the element stores, when it is present and well-formed,
        and reports a state of another version. */
    void restoreConfiguration (const juce::XmlElement& state, juce::ValueTree& configState);

    /** Gives `state` the editor configuration `source` stores, when that is well-formed. */
    void takeConfiguration (juce::XmlElement& state, const juce::XmlElement& source, const juce::Identifier& configType);

    /** Applies each part that is present and well-formed; the others stay as they are. */
    void restore (const juce::XmlElement& state,
                  juce::ValueTree& configState,
                  ApvtsManager& apvtsManager,
                  SpeakerActivityManager& speakerActivity);
}

} // namespace velnor
