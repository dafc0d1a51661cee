// The standalone application as a user starts it: on the test run's X display (Xvfb in CI), with
// a JACK server of the test's own on the dummy driver, and a settings file holding a 5.1 state.
// On its first start it must take JACK, register the server's six capture channels as inputs, and
// render noise on the front-left speaker louder in the left ear, on the front-right louder in the
// right; quit cleanly on SIGTERM; and start again from the settings it saved. A screenshot of its
// window goes to TARNWELL_SCREENSHOT_DIR/standalone.png.
//
// Compile definitions: TARNWELL_STANDALONE_PROGRAM, TARNWELL_SCREENSHOT_DIR.

#include "ChildProgram.h"
#include "support/TestUtilities.h"
#include "core/PluginState.h"
#include "layouts/SpeakerLayoutCatalogue.h"
#include "parameters/ParameterIDs.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace velnor
{

namespace
{
    constexpr int captureChannels = 6;
    constexpr double sampleRate = 48000.0;

    /** A JACK client of the test's own: two outputs that play noise into the application's
        speaker inputs, one at a time, and two inputs that record its ears. */
    class TestClient
    {
    public:
        explicit TestClient (const juce::String& serverName)
        {
            jack_status_t status{};
            client = jack_client_open ("smoke", (jack_options_t) (JackNoStartServer | JackServerName), &status,
                                       serverName.toRawUTF8());

            if (client == nullptr)
                return;

            for (auto* name : {"speaker_1", "speaker_2"})
                outputs.push_back (jack_port_register (client, name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));

            for (auto* name : {"left", "right"})
                inputs.push_back (jack_port_register (client, name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));

            recording.setSize (2, (int) (4 * sampleRate));
            jack_set_process_callback (
                client, [] (jack_nframes_t n, void* self) { return static_cast<TestClient*> (self)->process (n); },
                this);
            jack_activate (client);
        }

        ~TestClient()
        {
            if (client != nullptr)
            {
                jack_deactivate (client);
                jack_client_close (client);
            }
        }

        bool isOpen() const noexcept { return client != nullptr; }

        juce::StringArray ports (const char* pattern) const
        {
            juce::StringArray names;

            if (const char** found = jack_get_ports (client, pattern, nullptr, 0))
            {
                for (auto** name = found; *name != nullptr; ++name)
                    names.add (*name);

                jack_free (found);
            }

            return names;
        }

        bool connect (const juce::String& source, const juce::String& destination)
        {
            return jack_connect (client, source.toRawUTF8(), destination.toRawUTF8()) == 0;
        }

        /** Plays noise on one speaker output for `seconds`, recording both ears throughout. */
        juce::AudioBuffer<float> play (int speaker, double seconds)
        {
            const auto frames = juce::jmin ((int) (seconds * sampleRate), recording.getNumSamples());
            recorded.store (0);
            framesWanted.store (frames);
            activeSpeaker.store (speaker);

            for (int waited = 0; recorded.load() < frames && waited < 10000; waited += 10)
                juce::Thread::sleep (10);

            activeSpeaker.store (-1);
            juce::Thread::sleep (100);

            juce::AudioBuffer<float> ears (2, recorded.load());
            for (int ear = 0; ear < 2; ++ear)
                ears.copyFrom (ear, 0, recording, ear, 0, ears.getNumSamples());

            return ears;
        }

    private:
        int process (jack_nframes_t numFrames)
        {
            const auto speaker = activeSpeaker.load();

            for (int output = 0; output < (int) outputs.size(); ++output)
            {
                auto* samples = static_cast<float*> (jack_port_get_buffer (outputs[(size_t) output], numFrames));

                for (jack_nframes_t i = 0; i < numFrames; ++i)
                    samples[i] = output == speaker ? 0.2f * (random.nextFloat() - 0.5f) : 0.0f;
            }

            const auto start = recorded.load();
            const auto count = speaker >= 0 ? juce::jmin ((int) numFrames, framesWanted.load() - start) : 0;

            if (count > 0)
            {
                for (int ear = 0; ear < 2; ++ear)
                    recording.copyFrom (
                        ear, start, static_cast<const float*> (jack_port_get_buffer (inputs[(size_t) ear], numFrames)),
                        count);

                recorded.store (start + count);
            }

            return 0;
        }

        jack_client_t* client = nullptr;
        std::vector<jack_port_t*> outputs, inputs;
        juce::Random random{20};
        juce::AudioBuffer<float> recording;
        std::atomic<int> activeSpeaker{-1}, recorded{0}, framesWanted{0};
    };

    float rms (const juce::AudioBuffer<float>& ears, int ear)
    {
        // The last second, after the responses of the silence before have rung out.
        const auto start = juce::jmax (0, ears.getNumSamples() - (int) sampleRate);
        return ears.getRMSLevel (ear, start, ears.getNumSamples() - start);
    }

    /** 5.1 at -6 dB, as the application keeps the plug-in's state in its settings. */
    juce::MemoryBlock surroundState()
    {
        juce::XmlElement parameters ("Parameters");
        for (const auto& [id, value] : {std::pair<const char*, double>{ParameterIDs::tarnOn, 1.0},
                                        {ParameterIDs::masterGain, -6.0},
                                        {ParameterIDs::channelConfig, (double) toIndex (SpeakerLayoutID::surround51)}})
        {
            auto* parameter = parameters.createNewChildElement ("PARAM");
            parameter->setAttribute ("id", id);
            parameter->setAttribute ("value", value);
        }

        juce::XmlElement state ("PluginState");
        state.setAttribute ("Velnor_Tarnwell_Version", "3.4.0");
        state.setAttribute ("ProcessorState", parameters.toString());

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);
        return block;
    }

    juce::PropertiesFile::Options settingsOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Tarnwell";
        options.filenameSuffix = ".settings";
        return options;
    }

    class StandaloneApplication : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
                GTEST_SKIP() << "no X display (scripts/test.sh runs the suite on one)";

            ASSERT_TRUE (dir.getChildFile ("home").createDirectory());
            ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory());

            jackd = std::make_unique<test::ChildProgram> (
                juce::StringArray{"jackd", "--no-realtime", "-n", serverName, "-d", "dummy", "-r", "48000", "-p", "512",
                                  "-C", juce::String (captureChannels), "-P", "2"},
                juce::StringPairArray(), dir.getChildFile ("jackd.log"), dir.getChildFile ("jackd.err"));
            ASSERT_TRUE (jackd->hasStarted())
                << "jackd is missing (Debian package jackd2; scripts/setup.sh installs it)";

            for (int attempt = 0; attempt < 100 && (client == nullptr || ! client->isOpen()); ++attempt)
            {
                juce::Thread::sleep (100);
                client = std::make_unique<TestClient> (serverName);
            }

            ASSERT_TRUE (client->isOpen()) << dir.getChildFile ("jackd.err").loadFileAsString();
        }

        void TearDown() override
        {
            application.reset();
            client.reset();

            if (jackd != nullptr)
            {
                jackd->sendSignal (SIGTERM);
                jackd->waitForExit (10000);
                jackd.reset();
            }

            dir.deleteRecursively();
        }

        void start()
        {
            juce::StringPairArray environment;
            environment.set ("HOME", dir.getChildFile ("home").getFullPathName());
            environment.set ("XDG_CONFIG_HOME", dir.getChildFile ("config").getFullPathName());
            environment.set ("JACK_DEFAULT_SERVER", serverName);

            application = std::make_unique<test::ChildProgram> (juce::StringArray{TARNWELL_STANDALONE_PROGRAM},
                                                                environment, dir.getChildFile ("application.log"),
                                                                dir.getChildFile ("application.err"));
            ASSERT_TRUE (application->hasStarted());
        }

        /** The application's JACK inputs, once its outputs are there. */
        int waitForPorts()
        {
            for (int waited = 0; waited < 30000 && application->isRunning(); waited += 100)
            {
                if (client->ports ("^Tarnwell:out_").size() == 2)
                    return client->ports ("^Tarnwell:in_").size();

                juce::Thread::sleep (100);
            }

            return -1;
        }

        int quit()
        {
            application->sendSignal (SIGTERM);
            return application->waitForExit (20000).value_or (-1);
        }

        juce::String log() const
        {
            return dir.getChildFile ("application.log").loadFileAsString() +
                   dir.getChildFile ("application.err").loadFileAsString();
        }

        void expectSavedSettings()
        {
            juce::PropertiesFile settings (settingsFile, settingsOptions());
            const auto audio = settings.getXmlValue ("audioSetup");
            ASSERT_NE (audio, nullptr) << settingsFile.loadFileAsString();
            EXPECT_EQ (audio->getStringAttribute ("deviceType"), "JACK");

            juce::MemoryBlock block;
            ASSERT_TRUE (block.fromBase64Encoding (settings.getValue ("filterState")));
            const auto state = PluginState::read (block.getData(), block.getSize());
            ASSERT_NE (state, nullptr);

            const auto parameters = PluginState::storedParameters (*state);
            EXPECT_EQ ((int) parameters.getChildWithProperty ("id", ParameterIDs::channelConfig).getProperty ("value"),
                       toIndex (SpeakerLayoutID::surround51));
            EXPECT_EQ ((double) parameters.getChildWithProperty ("id", ParameterIDs::masterGain).getProperty ("value"),
                       -6.0);
        }

        void saveScreenshot()
        {
            // Other tests open and close windows on the same display meanwhile; a search that
            // meets one as it goes fails with BadWindow, and is made again.
            test::ProgramResult found;
            juce::String window;

            for (int attempt = 0; attempt < 10 && window.isEmpty(); ++attempt)
            {
                if (attempt > 0)
                    juce::Thread::sleep (200);

                found = test::runProgram ({"xdotool", "search", "--name", "^Tarnwell$"});
                window = found.output.trim().upToFirstOccurrenceOf ("\n", false, false);
            }

            ASSERT_TRUE (window.isNotEmpty()) << found.errors;

            const auto file = juce::File (TARNWELL_SCREENSHOT_DIR).getChildFile ("standalone.png");
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            const auto shot = test::runProgram ({"import", "-window", window, file.getFullPathName()});
            EXPECT_EQ (shot.exitCode, 0) << shot.errors;
            EXPECT_GT (file.getSize(), 10000) << file.getFullPathName();
            std::cout << "screenshot: " << file.getFullPathName() << std::endl;
        }

        juce::File dir = test::makeScratchFolder ("tarnwell-standalone");
        juce::File settingsFile{dir.getChildFile ("config/Tarnwell/Tarnwell.settings")};
        const juce::String serverName = "tarnwell-smoke-" + juce::String ((int) getpid());
        std::unique_ptr<test::ChildProgram> jackd, application;
        std::unique_ptr<TestClient> client;
    };
} // namespace

TEST_F (StandaloneApplication, RendersThroughJackQuitsCleanlyAndKeepsItsSettings)
{
    {
        juce::PropertiesFile settings (settingsFile, settingsOptions());
        settings.setValue ("filterState", surroundState().toBase64Encoding());
        ASSERT_TRUE (settings.save());
    }

    start();
    ASSERT_EQ (waitForPorts(), captureChannels) << log();

    // 5.1: the first input is the front-left speaker, the second the front-right.
    ASSERT_TRUE (client->connect ("smoke:speaker_1", "Tarnwell:in_1"));
    ASSERT_TRUE (client->connect ("smoke:speaker_2", "Tarnwell:in_2"));
    ASSERT_TRUE (client->connect ("Tarnwell:out_1", "smoke:left"));
    ASSERT_TRUE (client->connect ("Tarnwell:out_2", "smoke:right"));

    const auto frontLeft = client->play (0, 2.0);
    const auto frontRight = client->play (1, 2.0);
    std::cout << "front left: left ear " << rms (frontLeft, 0) << ", right ear " << rms (frontLeft, 1)
              << " RMS; front right: " << rms (frontRight, 0) << ", " << rms (frontRight, 1) << std::endl;

    EXPECT_GT (rms (frontLeft, 1), 1.0e-4f);
    EXPECT_GT (rms (frontLeft, 0), 1.2f * rms (frontLeft, 1));
    EXPECT_GT (rms (frontRight, 0), 1.0e-4f);
    EXPECT_GT (rms (frontRight, 1), 1.2f * rms (frontRight, 0));

    saveScreenshot();

    EXPECT_EQ (quit(), 0) << log();
    expectSavedSettings();

    // The second start takes what the first saved.
    start();
    EXPECT_EQ (waitForPorts(), captureChannels) << log();
    EXPECT_EQ (quit(), 0) << log();
    expectSavedSettings();
}

} // namespace velnor
