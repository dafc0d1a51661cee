#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velnor::host
{

/** A plug-in loaded from a VST 3 bundle through the VST 3 interface, as a DAW loads it. */
struct LoadedPlugin
{
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

/** Loads the first plug-in class of the bundle (or of the module inside it); throws
    std::runtime_error with the reason. */
LoadedPlugin loadVst3 (const juce::File& bundleOrModule, double sampleRate, int blockSize);

/** The file a host passes to the VST 3 loader: the bundle, or on Windows the DLL inside it. */
juce::File moduleOf (const juce::File& bundle);

/** The bundle this build made (the path is fixed when the tools are built). */
juce::File defaultBundle();

/** A channel set of n channels that maps to a named VST 3 speaker arrangement, as hosts
    propose them: the usual surround sets where one exists, else part of the 22.2 set. */
juce::AudioChannelSet namedChannelSet (int numChannels);

/** Proposes a main input and output bus to the plug-in, as a host negotiating a layout does. */
bool applyLayout (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& input, const juce::AudioChannelSet& output);

/** Runs the message loop for a while, so that the plug-in's timers and posted work can run. */
void pumpMessages (int milliseconds);

/** The plug-in's own state as a VST 3 host keeps it: inside the host's wrapper, in base64.
    Throws std::runtime_error when the state is not of that shape. */
class HostedState
{
public:
    explicit HostedState (juce::AudioPluginInstance& plugin);

    /** The plug-in's own stored element, to read or change. */
    juce::XmlElement& get() noexcept { return *state; }

    /** Hands the (changed) state back to the plug-in, as a host restoring a session does. */
    void restoreInto (juce::AudioPluginInstance& plugin) const;

private:
    std::unique_ptr<juce::XmlElement> wrapper, state;
    juce::XmlElement* component = nullptr;
};

/** Restores the plug-in's state with its editor configuration naming a listener's own
    head-related set (its file name, digest and place), as a session that has one does. */
void restoreWithPersonalSet (juce::AudioPluginInstance& plugin, const juce::File& file, const juce::String& digest);

} // namespace velnor::host
