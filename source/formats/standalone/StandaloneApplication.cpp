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

    // The framework's keys in the settings file.
    constexpr const char* audioSetupKey = "audioSetup";
    constexpr const char* muteInputKey = "shouldMuteInput";

    /** The framework's window, whose own controls (the Options button, its menu's audio settings
        dialog) are drawn in the framework's look: the editor's look and feel, every other
        component's default, draws them dark on dark and cuts their labels short. */
    class StandaloneWindow final : public juce::StandaloneFilterWindow
    {
    public:
        StandaloneWindow (juce::PropertySet* settings, juce::LookAndFeel& ownLook)
            : StandaloneFilterWindow (
                  JucePlugin_Name,
                  juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                  settings, false),
              look (ownLook)
        {
            for (auto* child : getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child))
                    button->setLookAndFeel (&look);
        }

    private:
        // The base class's menu, with the settings dialog given the window's look.
        void buttonClicked (juce::Button*) override
        {
            juce::PopupMenu menu;
            menu.setLookAndFeel (&look);
            menu.addItem (1, TRANS ("Audio/MIDI Settings..."));
            menu.addSeparator();
            menu.addItem (2, TRANS ("Save current state..."));
            menu.addItem (3, TRANS ("Load a saved state..."));
            menu.addSeparator();
            menu.addItem (4, TRANS ("Reset to default state"));

            menu.showMenuAsync ({},
                                [window = SafePointer<StandaloneWindow> (this)] (int result)
                                {
                                    if (window == nullptr)
                                        return;

                                    if (result != 1)
                                    {
                                        window->handleMenuResult (result);
                                        return;
                                    }

                                    window->pluginHolder->showAudioSettingsDialog();

                                    // It is the newest window on the desktop.
                                    auto& desktop = juce::Desktop::getInstance();
                                    for (int i = desktop.getNumComponents(); --i >= 0;)
                                    {
                                        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
                                        {
                                            dialog->setLookAndFeel (&window->look);
                                            break;
                                        }
                                    }
                                });
        }

        juce::LookAndFeel& look;
    };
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
    // Before the audio starts: a quit asked for while the window opens is seen once it has.
    quitOnSignals();
    startTimer (100);

    auto* settings = properties.getUserSettings();

    if (! settings->containsKey (muteInputKey))
        settings->setValue (muteInputKey, false);

    if (settings->getXmlValue (audioSetupKey) == nullptr)
        preferJack (*settings);

    window = std::make_unique<StandaloneWindow> (settings, windowLookAndFeel);
    window->setVisible (true);
}

void StandaloneApplication::preferJack (juce::PropertiesFile& settings)
{
    // The framework would open the first ALSA device. Its JACK devices are the clients of a
    // running server's graph ("system" for the hardware); without a server there are none.
    const std::unique_ptr<juce::AudioIODeviceType> jack (juce::AudioIODeviceType::createAudioIODeviceType_JACK());

    if (jack == nullptr)
        return;

    jack->scanForDevices();
    const auto outputs = jack->getDeviceNames (false);
    const auto inputs = jack->getDeviceNames (true);

    if (outputs.isEmpty())
        return;

    // A device chosen in the framework's own form; the channels are left to its defaults.
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", jack->getTypeName());
    setup.setAttribute ("audioOutputDeviceName", outputs[juce::jmax (0, jack->getDefaultDeviceIndex (false))]);
    setup.setAttribute ("audioInputDeviceName", inputs[juce::jmax (0, jack->getDefaultDeviceIndex (true))]);
    settings.setValue (audioSetupKey, &setup);
}

void StandaloneApplication::timerCallback()
{
    if (quitSignalled.exchange (false))
        systemRequestedQuit();
}

void StandaloneApplication::systemRequestedQuit()
{
    if (window != nullptr)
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
