#pragma once

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace velnor
{

/** The standalone application: the plug-in and its editor in a window of their own, rendering
    the input channels of an audio device (a JACK or PipeWire graph, or an ALSA device) to the
    first two outputs. The window's Options menu chooses the device and its input channels, and
    saves and loads settings; the device, the plug-in's state and the window's place are kept in
    $XDG_CONFIG_HOME/Tarnwell/Tarnwell.settings (~/.config when unset) from one start to the next.

    Differences from the framework's own application: input is not muted on the first start (the
    output is headphones, which no microphone hears, and the input is usually another program's
    stream); on the first start JACK is chosen when a JACK server is running (PipeWire's too); the
    window's own controls keep the framework's look; and SIGTERM, SIGINT and SIGHUP quit the way
    closing the window does, saving everything. */
class StandaloneApplication final : public juce::JUCEApplication, private juce::Timer
{
public:
    StandaloneApplication();

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    /** The settings file for a configuration folder ($XDG_CONFIG_HOME, or ~/.config when that
        is empty). */
    static juce::File settingsFile (const juce::String& configHome);

private:
    void timerCallback() override;
    static void preferJack (juce::PropertiesFile& settings);

    juce::ApplicationProperties properties;
    juce::LookAndFeel_V4 windowLookAndFeel; // the window's own controls'; outlives the window
    std::unique_ptr<juce::StandaloneFilterWindow> window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneApplication)
};

} // namespace velnor
