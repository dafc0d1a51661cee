// A listener's own head-related set: read by the set reader from SOFA files written here (a
// spherical head with a known interaural delay, pure delays, and files damaged in every way the
// reader must refuse), rendered in place of the built-in set, kept prepared in the data folder
// and with the session, and found again without the reader.

#include "session/ConfigProperties.h"
#include "dsp/BinauralRenderer.h"
#include "support/SofaWriter.h"
#include "support/TestUtilities.h"
#include "session/PersonalSetSession.h"
#include "session/SharedApplicationState.h"
#include "sets/PersonalSetLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace velnor
{

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr double speedOfSound = 343.0;

    juce::File builtInSofa()
    {
        return juce::File (TARNWELL_DATA_DIR).getChildFile ("thk-ku100-hrir/HRIR_L2702.sofa");
    }

    class TestHead final : public HeadTrackingInput
    {
    public:
        bool isEnabled() const noexcept override { return true; }
        Rotation getOrientation() const noexcept override { return Rotation::fromYawPitchRoll (yaw, 0.0, 0.0); }

        double yaw = 0.0;
    };

    /** A rigid spherical head of radius `radius`: the far ear is reached later by the
        path around the sphere (a / c) (θ + sin θ), θ the source's angle off the median plane,
        and a little quieter. */
    struct SphericalHead
    {
        double radius = 0.13, rate = 44100.0;

        /** Right ear's arrival minus the left ear's, in seconds (positive: left ear first). */
        double interauralDelay (double azimuth, double elevation) const
        {
            const auto lateral = std::asin (std::cos (juce::degreesToRadians (elevation)) * std::sin (juce::degreesToRadians (azimuth)));
            return radius / speedOfSound * (lateral + std::sin (lateral));
        }

        void respond (const test::SofaContents::Direction& direction, int ear, float* taps, int numTaps) const
        {
            const auto itd = interauralDelay (direction.azimuth, direction.elevation) * rate;
            const auto arrival = 64.0 + (ear == 0 ? -0.5 : 0.5) * itd;
            const auto lateral = itd / (radius / speedOfSound * rate * 2.0);
            const auto gain = std::pow (10.0, (ear == 0 ? 3.0 : -3.0) * lateral / 20.0);

            // A band-limited impulse at the arrival: a Hann-windowed sinc 32 taps each side.
            for (int n = 0; n < numTaps; ++n)
            {
                const auto x = n - arrival;
                if (std::abs (x) < 32.0)
                {
                    const auto sinc = std::abs (x) < 1.0e-9 ? 1.0 : std::sin (juce::MathConstants<double>::pi * x) / (juce::MathConstants<double>::pi * x);
                    taps[n] = (float) (gain * 0.5 * sinc * (0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * x / 32.0)));
                }
            }
        }

        test::SofaContents contents (double step = 10.0) const
        {
            test::SofaContents result;
            result.sampleRate = rate;
            result.directions = test::SofaContents::sphere (step);
            result.response = [head = *this] (const auto& direction, int ear, float* taps, int numTaps) { head.respond (direction, ear, taps, numTaps); };
            return result;
        }
    };

    juce::AudioBuffer<float> render (BinauralRenderer& renderer, const juce::AudioBuffer<float>& input, int blockSize)
    {
        return test::renderBlocks (input, blockSize, input.getNumChannels(), [&] (auto& block)
        {
            renderer.process (block, block.getNumSamples());
        });
    }


    float peakOf (const juce::AudioBuffer<float>& buffer)
    {
        return std::max (buffer.getMagnitude (0, 0, buffer.getNumSamples()), buffer.getMagnitude (1, 0, buffer.getNumSamples()));
    }

    struct TemporaryFolder
    {
        TemporaryFolder() { folder.createDirectory(); }
        ~TemporaryFolder() { folder.deleteRecursively(); }

        juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

        const juce::File folder = juce::File::createTempFile ("tarnwell-sets");
    };

    /** A set read as a user's choice is: by the set reader beside the tests, kept in a data
        folder of the test's own. */
    std::shared_ptr<const PersonalHeadSet> load (const juce::File& file)
    {
        const TemporaryFolder data;
        return PersonalSetLibrary (data.file ("data")).choose (file);
    }
} // namespace

TEST (PersonalHeadSet, TheBuiltInSetReadAsAPersonalSetRendersAsTheBuiltInSet)
{
    const auto set = load (builtInSofa());
    ASSERT_NE (set, nullptr);
    EXPECT_EQ (set->getNumDirections(), 2702);
    EXPECT_FALSE (set->isSparse());

    const auto input = test::makeNoise (6, 24000, 5);

    for (const auto yaw : { 0.0, 30.0 })
    {
        TestHead head;
        head.yaw = yaw;
        BinauralRenderer builtIn (SpeakerLayoutID::surround51, sampleRate, 256, &head);
        BinauralRenderer personal (SpeakerLayoutID::surround51, sampleRate, 256, &head, set->directSoundsAt (sampleRate));

        const auto expected = render (builtIn, input, 256);
        const auto output = render (personal, input, 256);
        const auto peak = peakOf (expected);

        for (int ear = 0; ear < 2; ++ear)
            EXPECT_LE (test::maxAbsDifference (output.getReadPointer (ear), expected.getReadPointer (ear), input.getNumSamples()),
                       1.0e-5f * peak) << "yaw " << yaw << ", ear " << ear;
    }
}

TEST (PersonalHeadSet, ASphericalHeadGivesTheDirectSoundItsInterauralDelayAndLeavesTheRoom)
{
    // A head much larger than the dummy head, at 44.1 kHz on a 10-degree grid. The front left
    // speaker of 5.1 (30 degrees left) with the head still, and the centre speaker with the
    // head turned 30 degrees to the left (the speaker then lies 30 degrees to the right): the
    // direct sound's interaural delay is the model's, and after the direct sound the response
    // is the room's as it was.
    TemporaryFolder folder;
    const SphericalHead model;
    const auto file = folder.file ("sphere.sofa");
    ASSERT_TRUE (test::writeSofa (file.getFullPathName().toStdString(), model.contents()));
    const auto set = load (file);
    EXPECT_EQ (set->getFileSampleRate(), 44100.0);

    struct Case { int speaker; double yaw, seenAzimuth; };

    for (const auto& c : { Case { 0, 0.0, 30.0 }, Case { 2, 30.0, -30.0 } })
    {
        TestHead head;
        head.yaw = c.yaw;
        BinauralRenderer builtIn (SpeakerLayoutID::surround51, sampleRate, 64, &head);
        BinauralRenderer personal (SpeakerLayoutID::surround51, sampleRate, 64, &head, set->directSoundsAt (sampleRate));

        const auto impulse = test::makeImpulse (6, 8192, c.speaker, 1024);
        const auto expected = render (builtIn, impulse, 64);
        const auto output = render (personal, impulse, 64);

        // Onsets within the direct sound: from where the response starts to 2.5 ms after.
        const auto first = (int) std::min (test::onsetOf (expected.getReadPointer (0), 8192), test::onsetOf (expected.getReadPointer (1), 8192));
        const auto start = first - 36, length = 36 + 120;
        const auto itdOf = [&] (const juce::AudioBuffer<float>& ears)
        {
            return 1.0e6 * (test::onsetOf (ears.getReadPointer (1) + start, length) - test::onsetOf (ears.getReadPointer (0) + start, length)) / sampleRate;
        };

        const auto modelItd = 1.0e6 * model.interauralDelay (c.seenAzimuth, 0.0);
        std::printf ("yaw %+.0f: personal ITD %+.0f us, model %+.0f us, built-in %+.0f us\n",
                     c.yaw, itdOf (output), modelItd, itdOf (expected));
        EXPECT_NEAR (itdOf (output), modelItd, 42.0) << "yaw " << c.yaw;
        EXPECT_GT (std::abs (itdOf (output) - itdOf (expected)), 80.0) << "the set made no difference";

        // The room: everything from 3 ms after the direct sound's start is untouched.
        const auto roomStart = first + (int) (0.003 * sampleRate);
        const auto peak = peakOf (expected);

        for (int ear = 0; ear < 2; ++ear)
            EXPECT_LE (test::maxAbsDifference (output.getReadPointer (ear) + roomStart, expected.getReadPointer (ear) + roomStart,
                                               8192 - roomStart), 1.0e-6f * peak) << "yaw " << c.yaw << ", ear " << ear;
    }
}

TEST (PersonalHeadSet, EarsThatDifferOnlyInDelayKeepTheirSide)
{
    // A set as a script writes it: 44.1 kHz, the same pulse at both ears, the far ear delayed by
    // 0.9 ms · sin(azimuth) · cos(elevation), no level difference. Where its receiver positions
    // say which ear is left, and where they say nothing and its ears are stored in either order,
    // the front left speaker of 5.1 leads at the left ear and the front right one mirrors it.
    using Receivers = test::SofaContents::Receivers;
    constexpr double maximumDelay = 0.0009, rate = 44100.0;
    TemporaryFolder folder;

    test::SofaContents contents;
    contents.sampleRate = rate;
    contents.directions = test::SofaContents::sphere (10.0);
    contents.response = [] (const test::SofaContents::Direction& direction, int ear, float* taps, int numTaps)
    {
        const auto delay = maximumDelay * std::sin (juce::degreesToRadians (direction.azimuth))
                         * std::cos (juce::degreesToRadians (direction.elevation)) * rate;
        const auto arrival = 64.0 + (ear == 0 ? std::max (0.0, -delay) : std::max (0.0, delay));

        for (int n = 0; n < numTaps; ++n)
        {
            const auto x = n - arrival;
            if (std::abs (x) < 32.0)
            {
                const auto sinc = std::abs (x) < 1.0e-9 ? 1.0 : std::sin (juce::MathConstants<double>::pi * x) / (juce::MathConstants<double>::pi * x);
                taps[n] = (float) (0.5 * sinc * (0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * x / 32.0)));
            }
        }
    };

    for (const auto order : { Receivers::leftFirst, Receivers::onTheAxisLeftFirst, Receivers::onTheAxisRightFirst })
    {
        contents.receiverOrder = order;
        const auto file = folder.file ("delay-" + juce::String ((int) order) + ".sofa");
        ASSERT_TRUE (test::writeSofa (file.getFullPathName().toStdString(), contents));
        const auto set = load (file);
        ASSERT_NE (set, nullptr);

        BinauralRenderer renderer (SpeakerLayoutID::surround51, sampleRate, 64, nullptr, set->directSoundsAt (sampleRate));

        for (const auto& [speaker, azimuth] : { std::pair { 0, 30.0 }, std::pair { 1, -30.0 } })
        {
            const auto output = render (renderer, test::makeImpulse (6, 4096, speaker, 1024), 64);
            renderer.reset();

            const auto first = (int) std::min (test::onsetOf (output.getReadPointer (0), 4096), test::onsetOf (output.getReadPointer (1), 4096));
            const auto start = first - 36, length = 36 + 120;
            const auto leadOfLeft = (test::onsetOf (output.getReadPointer (1) + start, length)
                                     - test::onsetOf (output.getReadPointer (0) + start, length)) / sampleRate;

            EXPECT_NEAR (leadOfLeft, maximumDelay * std::sin (juce::degreesToRadians (azimuth)), 0.00005)
                << "receivers " << (int) order << ", speaker at " << azimuth << " degrees";
        }
    }
}

namespace
{
    /** A damaged or wrong file, written by `write`, and a word of the message it must get. */
    struct BadFile
    {
        const char* name;
        std::function<void (const juce::File&)> write;
        const char* expected;
    };

    std::vector<BadFile> badFiles()
    {
        const SphericalHead model;
        const auto writeWith = [model] (std::function<void (test::SofaContents&)> spoil)
        {
            return [model, spoil] (const juce::File& file)
            {
                auto contents = model.contents (30.0);
                spoil (contents);
                ASSERT_TRUE (test::writeSofa (file.getFullPathName().toStdString(), contents));
            };
        };
        const auto damaged = [writeWith] (std::function<void (juce::MemoryBlock&)> damage)
        {
            return [writeWith, damage] (const juce::File& file)
            {
                writeWith ([] (auto&) {}) (file);
                juce::MemoryBlock bytes;
                file.loadFileAsData (bytes);
                damage (bytes);
                file.replaceWithData (bytes.getData(), bytes.getSize());
            };
        };

        return {
            { "gone.sofa", [] (const juce::File&) {}, "does not exist" },
            { "text.sofa", [] (const juce::File& file) { file.replaceWithText ("azimuth,elevation\n0,0\n"); }, "is not a SOFA file" },
            { "empty.sofa", [] (const juce::File& file) { file.create(); }, "is not a SOFA file" },
            { "truncated.sofa", damaged ([] (auto& bytes) { bytes.setSize (bytes.getSize() / 2); }), "cut short" },
            { "corrupted.sofa", damaged ([] (auto& bytes) { juce::zeromem (static_cast<char*> (bytes.getData()) + 8, 512); }), "damaged" },
            { "convention.sofa", writeWith ([] (auto& c) { c.convention = "GeneralFIR"; }), "SimpleFreeFieldHRIR" },
            { "receivers.sofa", writeWith ([] (auto& c) { c.receivers = 3; }), "3 receivers" },
            { "positions.sofa", writeWith ([] (auto& c) { c.onePositionForAll = true; }), "do not agree" },
            { "nan.sofa", writeWith ([] (auto& c) { c.response = [] (auto&, int, float* taps, int) { taps[3] = std::nanf (""); }; }), "not numbers" },
            { "silent.sofa", writeWith ([] (auto& c) { c.response = nullptr; }), "only silence" },
            { "no-taps.sofa", writeWith ([] (auto& c) { c.taps = 0; }), "taps" },
            { "minutes.sofa", writeWith ([] (auto& c) { c.sampleRate = 8000.0; c.taps = 8000 * 60; c.directions.resize (2); }), "longer than" },
            { "rate-zero.sofa", writeWith ([] (auto& c) { c.sampleRate = 0.0; }), "sample rate of 0" },
        };
    }
} // namespace

TEST (PersonalHeadSet, EachKindOfBadFileGetsItsReasonAndThePreviousSetStays)
{
    TemporaryFolder folder;
    const auto good = folder.file ("good.sofa");
    ASSERT_TRUE (test::writeSofa (good.getFullPathName().toStdString(), SphericalHead().contents (30.0)));

    juce::ValueTree config (ConfigProperties::type);
    PersonalSetSession session (config, std::make_shared<PersonalSetLibrary> (folder.file ("data")));
    session.choose (good);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! session.isLoading(); }, 20000));
    const auto previous = session.getSet();
    ASSERT_NE (previous, nullptr) << session.getProblem();

    for (const auto& bad : badFiles())
    {
        const auto file = folder.file (bad.name);
        bad.write (file);

        try
        {
            load (file);
            ADD_FAILURE() << bad.name << " was read";
        }
        catch (const std::runtime_error& error)
        {
            const juce::String message (error.what());
            EXPECT_TRUE (message.contains (bad.name) && message.contains (bad.expected)) << bad.name << ": " << message;
        }

        session.choose (file);
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! session.isLoading(); }, 20000));
        EXPECT_TRUE (session.getProblem().contains (bad.expected)) << bad.name << ": " << session.getProblem();
        EXPECT_EQ (session.getSet(), previous) << bad.name;
    }
}

TEST (SetReader, AFileThatStallsTheSofaLibraryIsRefusedInTimeAndTheNextReadsAsEver)
{
    // A mutation of a small synthetic set that sends libmysofa 1.3.1 round an endless loop of
    // seeks. Read by the reader, a program of its own, it costs that program, stopped at its
    // time limit.
    const auto file = juce::File (TARNWELL_TEST_FIXTURES_DIR).getChildFile ("stalls-the-parser.sofa");
    juce::MemoryBlock stalling, good;
    ASSERT_TRUE (file.loadFileAsData (stalling));
    ASSERT_TRUE (builtInSofa().loadFileAsData (good));

    const SetReader reader (SetReader().getProgram(), 1.0);
    const auto started = juce::Time::getMillisecondCounterHiRes();

    try
    {
        reader.prepare (stalling, "stalls-the-parser.sofa");
        ADD_FAILURE() << "the file was read";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_EQ (juce::String (error.what()), "stalls-the-parser.sofa could not be read in time: it is damaged, or not a SOFA file");
    }

    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 10000.0);
    EXPECT_EQ (SetReader().prepare (good, "HRIR_L2702.sofa").numDirections, 2702u);
    EXPECT_EQ (reader.getLaunches(), 1);
}

TEST (SetReader, AGoodFileIsReadWhileAnotherThreadForksAndExecs)
{
    // Hosts start programs of their own at any time: a child that inherited the reader's pipes
    // would keep them open, and the reader's result would wait for it.
    juce::MemoryBlock good;
    ASSERT_TRUE (builtInSofa().loadFileAsData (good));
    std::atomic<bool> running { true };

    std::thread host ([&]
    {
        while (running)
        {
            pid_t child = -1;
            char sleepName[] = "sleep", seconds[] = "3";
            char* arguments[] = { sleepName, seconds, nullptr };

            if (posix_spawnp (&child, "sleep", nullptr, nullptr, arguments, environ) == 0)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
                ::kill (child, SIGKILL);
                ::waitpid (child, nullptr, 0);
            }
        }
    });

    // fork() and exec as a host does, from a thread of its own, while a set is read.
    std::thread forker ([&]
    {
        while (running)
        {
            if (const auto child = ::fork(); child == 0)
            {
                ::execlp ("sleep", "sleep", "3", (char*) nullptr);
                ::_exit (127);
            }
            else if (child > 0)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (3));
                ::kill (child, SIGKILL);
                ::waitpid (child, nullptr, 0);
            }
        }
    });

    const auto started = juce::Time::getMillisecondCounterHiRes();

    for (int read = 0; read < 3; ++read)
        EXPECT_EQ (SetReader().prepare (good, "HRIR_L2702.sofa").numDirections, 2702u);

    running = false;
    host.join();
    forker.join();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 15000.0);
}

TEST (PersonalSetSession, TheSessionFindsItsSetByDigestAfterTheFileMovedAndSaysWhichIsMissing)
{
    TemporaryFolder folder;
    const auto original = folder.file ("listener.sofa");
    ASSERT_TRUE (test::writeSofa (original.getFullPathName().toStdString(), SphericalHead().contents (30.0)));
    const auto library = std::make_shared<PersonalSetLibrary> (folder.file ("data"));

    juce::ValueTree saved (ConfigProperties::type);
    {
        PersonalSetSession session (saved, library);
        int changes = 0;
        session.onChanged = [&] { ++changes; };
        session.choose (original);
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! session.isLoading(); }, 20000));

        ASSERT_NE (session.getSet(), nullptr) << session.getProblem();
        EXPECT_EQ (changes, 1);
        EXPECT_EQ (saved[ConfigProperties::personalSetName].toString(), "listener.sofa");
        EXPECT_EQ (saved[ConfigProperties::personalSetDigest].toString(), session.getSet()->getDigest());
        EXPECT_TRUE (library->fileOf (session.getSet()->getDigest(), ".sofa").existsAsFile());
        EXPECT_TRUE (library->fileOf (session.getSet()->getDigest(), ".prepared").existsAsFile());
    }

    const auto digest = saved[ConfigProperties::personalSetDigest].toString();
    const auto launchesBefore = library->getReader().getLaunches();

    // A restored session reads the prepared set at once, without the reader, and so do two at
    // a time, which share one copy.
    {
        const auto shared = SharedApplicationState::getInstance();
        juce::ValueTree first (ConfigProperties::type), second (ConfigProperties::type);
        PersonalSetSession one (first, library, shared.get()), other (second, library, shared.get());
        first.copyPropertiesFrom (saved, nullptr);
        second.copyPropertiesFrom (saved, nullptr);

        ASSERT_NE (one.getSet(), nullptr) << one.getProblem();
        EXPECT_EQ (one.getSet(), other.getSet());
        EXPECT_EQ (one.getSet()->getDigest(), digest);
        EXPECT_FALSE (one.isLoading());
        EXPECT_EQ (library->getReader().getLaunches(), launchesBefore);
    }

    // The original is gone and the prepared copy too: the reader prepares the folder's copy of
    // the file again, off the message thread, while the built-in set plays.
    ASSERT_TRUE (original.deleteFile());
    ASSERT_TRUE (library->fileOf (digest, ".prepared").deleteFile());
    {
        juce::ValueTree restored (ConfigProperties::type);
        PersonalSetSession session (restored, library);
        restored.copyPropertiesFrom (saved, nullptr);

        EXPECT_EQ (session.getSet(), nullptr);
        EXPECT_TRUE (session.isLoading());
        EXPECT_TRUE (session.getActivity().contains ("\"listener.sofa\"")) << session.getActivity();
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! session.isLoading(); }, 20000));
        ASSERT_NE (session.getSet(), nullptr) << session.getProblem();
        EXPECT_EQ (session.getSet()->getDigest(), digest);
        EXPECT_TRUE (session.getProblem().isEmpty());
        EXPECT_EQ (library->getReader().getLaunches(), launchesBefore + 1);

        // Back to the built-in set.
        session.useBuiltIn();
        EXPECT_EQ (session.getSet(), nullptr);
        EXPECT_FALSE (restored.hasProperty (ConfigProperties::personalSetDigest));
    }

    // Elsewhere, with neither the file nor a copy: the built-in set, and a message naming the set.
    {
        const auto elsewhereLibrary = std::make_shared<PersonalSetLibrary> (folder.file ("other-data"));
        juce::ValueTree elsewhere (ConfigProperties::type);
        PersonalSetSession session (elsewhere, elsewhereLibrary);
        elsewhere.copyPropertiesFrom (saved, nullptr);

        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! session.isLoading(); }, 20000));
        EXPECT_EQ (session.getSet(), nullptr);
        EXPECT_TRUE (session.getProblem().contains ("\"listener.sofa\"") && session.getProblem().contains ("cannot be found"))
            << session.getProblem();

        // A digest that is not one names no file, wherever it points.
        elsewhere.setProperty (ConfigProperties::personalSetDigest, "../../listener", nullptr);
        EXPECT_EQ (elsewhereLibrary->fileOf ("../../listener", ".sofa"), juce::File());
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! session.isLoading(); }, 20000));
        EXPECT_EQ (session.getSet(), nullptr);

        // Another file where the set was: refused before the reader parses it, and the reason
        // is that, not that the set is missing.
        const auto launches = elsewhereLibrary->getReader().getLaunches();
        ASSERT_TRUE (test::writeSofa (original.getFullPathName().toStdString(), SphericalHead().contents (45.0)));
        elsewhere.copyPropertiesFrom (saved, nullptr);
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! session.isLoading(); }, 20000));
        EXPECT_EQ (session.getSet(), nullptr);
        EXPECT_TRUE (session.getProblem().contains ("has changed since it was chosen")) << session.getProblem();
        EXPECT_EQ (elsewhereLibrary->getReader().getLaunches(), launches);

        // A state from before personal sets: the built-in set, and nothing to say.
        elsewhere.copyPropertiesFrom (juce::ValueTree (ConfigProperties::type).setProperty (ConfigProperties::isDark, true, nullptr), nullptr);
        EXPECT_EQ (session.getSet(), nullptr);
        EXPECT_TRUE (session.getProblem().isEmpty());
    }
}

} // namespace velnor
