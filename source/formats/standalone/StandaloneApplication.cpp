#include "StandaloneApplication.h"

#include <atomic>
#include <csignal>

namespace velnor
{

namespace
{
    // A signal handler can only leave word for the message thread; this is that word, the one
    // thing the process shares with its handlers.
    std::atomic<bool> quitSignalled{false};
    static_assert (std::atomic<bool>::is_always_lock_free);

    extern "C" void noteQuitSignal (int) { quitSignalled.store (true); }

    void quitOnSignals()
    {
        struct sigaction action
        {
        };
        action.sa_handler = noteQuitSignal;
        sigemptyset (&action.sa_mask);

        for (auto signalNumber : {SIGTERM, SIGINT, SIGHUP})
            sigaction (signalNumber, &action, nullptr);
    }

    constexpr const char* audioSetupKey = "audioSetup"; // the framework's keys
    constexpr const char* muteInputKey = "shouldMuteInput";
} // namespace

StandaloneApplication::StandaloneApplication()
{
    juce::PropertiesFile::Options options;
    const auto file = settingsFile (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}));
    options.applicationName = file.getFileNameWithoutExtension();
    options.filenameSuffix = file.getFileExtension();
    options.folderName = file.getParentDirectory().getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    properties.setStorageParameters (options);
}

juce::File StandaloneApplication::settingsFile (const juce::String& configHome)
{
    // The XDG base directory rules: a relative path is to be ignored.
    const auto home = juce::File::isAbsolutePath (configHome) ? juce::File (configHome) : juce::File ("~/.config");
    return home.getChildFile (JucePlugin_Name).getChildFile (juce::String (JucePlugin_Name) + ".settings");
}

void StandaloneApplication::initialise (const juce::String&)
{
    auto* settings = properties.getUserSettings();
    const auto hadAudioSettings = settings->containsKey (audioSetupKey);

    if (! settings->containsKey (muteInputKey))
        settings->setValue (muteInputKey, false);

    window = std::make_unique<juce::StandaloneFilterWindow> (
        getApplicationName(),
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId), settings,
        false);

    chooseJackOnFirstStart (hadAudioSettings);
    window->setVisible (true);

    quitOnSignals();
    startTimer (100);
}

void StandaloneApplication::chooseJackOnFirstStart (bool hadAudioSettings)
{
    if (hadAudioSettings)
        return;

    auto& devices = window->getDeviceManager();

    for (auto* type : devices.getAvailableDeviceTypes())
    {
        if (type->getTypeName() != "JACK")
            continue;

        type->scanForDevices();

        // The framework lists a running server's graph as JACK's one device.
        if (! type->getDeviceNames().isEmpty() && devices.getCurrentAudioDeviceType() != type->getTypeName())
            devices.setCurrentAudioDeviceType (type->getTypeName(), true);
    }
}

void StandaloneApplication::timerCallback()
{
    if (quitSignalled.exchange (false))
        systemRequestedQuit();
}

void StandaloneApplication::systemRequestedQuit()
{
    if (window != nullptr && ! quitting)
        window->pluginHolder->savePluginState();

    // An open dialog goes first; the request comes back once it has.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100,
                                     []
                                     {
                                         if (auto* app = juce::JUCEApplicationBase::getInstance())
                                             app->systemRequestedQuit();
                                     });
        return;
    }

    quitting = true;
    quit();
}

void StandaloneApplication::shutdown()
{
    stopTimer();
    window = nullptr;
    properties.saveIfNeeded();
}

} // namespace velnor

juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication() { return new velnor::StandaloneApplication(); }
