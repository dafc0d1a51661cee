// A listener's own room: measured binaural responses written here as a MultiSpeakerBRIR SOFA
// file and as a folder of WAV files, read and prepared by the set reader, rendered in place of
// the library's responses, kept prepared in the data folder and with the session, and found
// again without the reader; rooms damaged in every way the reader must refuse.

#include "dsp/BinauralRenderer.h"
#include "session/ConfigProperties.h"
#include "session/OwnRoomSession.h"
#include "session/SharedApplicationState.h"
#include "sets/OwnRoomLibrary.h"
#include "sets/RoomAcoustics.h"
#include "support/SofaWriter.h"
#include "support/TestUtilities.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace velnor
{

namespace
{
    constexpr double rate = 48000.0;
    constexpr int roomTaps = 4800;

    /** A loudspeaker of the test's room: where it stands and what each ear hears of it. */
    struct TestSpeaker
    {
        const char* label;
        double azimuth, elevation;
        std::array<std::vector<float>, 2> ears;
    };

    void addImpulse (std::vector<float>& taps, int position, float gain) { taps[(size_t) position] += gain; }

    void addTail (std::vector<float>& taps, int start, float level, double decaySeconds, unsigned seed)
    {
        std::mt19937 random (seed);
        std::normal_distribution<float> noise (0.0f, level);

        for (int n = start; n < (int) taps.size(); ++n)
            taps[(size_t) n] += noise (random) * (float) std::exp (-6.9 * (n - start) / (decaySeconds * rate));
    }

    /** The stereo pair's ears sum to one impulse each (their reflections cancel), so the
        calibration's pink-noise rule gives exactly 1 / 1.2: the test knows the gain without
        computing it the way the preparation does. The centre and the left surround have rooms
        of decaying noise. */
    std::vector<TestSpeaker> testRoom()
    {
        std::vector<TestSpeaker> room {
            { "L30", 30.0, 0.0, {} }, { "R30", -30.0, 0.0, {} }, { "C", 0.0, 0.0, {} }, { "Ls110", 110.0, 0.0, {} },
        };

        for (auto& speaker : room)
            for (auto& ear : speaker.ears)
                ear.assign ((size_t) roomTaps, 0.0f);

        addImpulse (room[0].ears[0], 300, 0.8f);  addImpulse (room[0].ears[0], 560, 0.2f);
        addImpulse (room[0].ears[1], 312, 0.5f);  addImpulse (room[0].ears[1], 600, 0.1f);
        addImpulse (room[1].ears[0], 300, 0.4f);  addImpulse (room[1].ears[0], 560, -0.2f);
        addImpulse (room[1].ears[1], 312, 0.7f);  addImpulse (room[1].ears[1], 600, -0.1f);
        addImpulse (room[2].ears[0], 305, 0.7f);  addTail (room[2].ears[0], 420, 0.02f, 0.06, 1);
        addImpulse (room[2].ears[1], 305, 0.7f);  addTail (room[2].ears[1], 420, 0.02f, 0.06, 2);
        addImpulse (room[3].ears[0], 320, 0.6f);  addTail (room[3].ears[0], 450, 0.02f, 0.06, 3);
        addImpulse (room[3].ears[1], 335, 0.3f);  addTail (room[3].ears[1], 450, 0.02f, 0.06, 4);
        return room;
    }

    // What the preparation must do to the test's room, worked out here: every impulse crosses
    // the onset threshold (-20 dB) a tenth of a sample after the sample before it, so the
    // earliest onset is 299.1 samples, and the trim that leaves 1 ms before it is 251 samples;
    // the pair's ears sum to 1.2 times an impulse.
    constexpr int expectedTrim = 251;
    constexpr float expectedGain = 1.0f / 1.2f;

    std::vector<float> preparedByTheTest (const std::vector<float>& measured)
    {
        std::vector<float> prepared (measured.begin() + expectedTrim, measured.end());

        for (auto& tap : prepared)
            tap *= expectedGain;

        return prepared;
    }

    test::RoomSofaContents sofaOf (const std::vector<TestSpeaker>& room)
    {
        test::RoomSofaContents contents;
        contents.taps = roomTaps;

        for (const auto& speaker : room)
            contents.emitters.push_back ({ speaker.azimuth, speaker.elevation });

        contents.response = [room] (size_t emitter, size_t, int ear, float* out, int numTaps)
        {
            std::copy (room[emitter].ears[(size_t) ear].begin(), room[emitter].ears[(size_t) ear].begin() + numTaps, out);
        };

        return contents;
    }

    bool writeWav (const juce::File& file, const std::vector<std::vector<float>>& channels, double sampleRate, int bits = 32)
    {
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), sampleRate,
                                                                              (unsigned) channels.size(), bits, {}, 0));

        if (writer == nullptr)
            return false;

        std::vector<const float*> pointers;
        for (const auto& channel : channels)
            pointers.push_back (channel.data());

        return writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), (int) channels.front().size());
    }

    /** The same room as a folder: the pair named by label, the others by direction. */
    void writeFolder (const juce::File& folder, const std::vector<TestSpeaker>& room)
    {
        folder.createDirectory();

        for (const auto& speaker : room)
        {
            const juce::String label (speaker.label);
            const auto name = label.startsWith ("L30") || label.startsWith ("R30")
                                  ? label + ".wav"
                                  : "az" + juce::String (speaker.azimuth >= 0 ? "+" : "-") + juce::String ((int) std::abs (speaker.azimuth)).paddedLeft ('0', 3)
                                        + "_el+00.wav";
            ASSERT_TRUE (writeWav (folder.getChildFile (name), { speaker.ears[0], speaker.ears[1] }, rate));
        }

        folder.getChildFile ("README.txt").replaceWithText ("measured with a dummy head");
    }

    std::shared_ptr<const OwnRoom> load (const juce::File& source, const juce::File& data)
    {
        return OwnRoomLibrary (data).choose (source);
    }

    juce::AudioBuffer<float> render (BinauralRenderer& renderer, const juce::AudioBuffer<float>& input, int blockSize = 256)
    {
        return test::renderBlocks (input, blockSize, input.getNumChannels(), [&] (auto& block) { renderer.process (block, block.getNumSamples()); });
    }

    float peakOf (const juce::AudioBuffer<float>& buffer)
    {
        return std::max (buffer.getMagnitude (0, 0, buffer.getNumSamples()), buffer.getMagnitude (1, 0, buffer.getNumSamples()));
    }

    int channelOf (const SpeakerLayoutDefinition& layout, const juce::String& label)
    {
        for (size_t i = 0; i < layout.speakers.size(); ++i)
            if (layout.speakers[i].label == label)
                return (int) i;

        return -1;
    }
} // namespace

TEST (OwnRoom, EachMeasuredSpeakerRendersAsTheRoomsOwnResponseTrimmedAndCalibrated)
{
    const test::ScratchFolder folder ("tarnwell-room");
    const auto sofa = folder.folder.getChildFile ("studio.sofa");
    const auto room = testRoom();
    ASSERT_TRUE (test::writeRoomSofa (sofa.getFullPathName().toStdString(), sofaOf (room)));

    const auto ownRoom = load (sofa, folder.folder.getChildFile ("data"));
    ASSERT_NE (ownRoom, nullptr);
    EXPECT_EQ (ownRoom->getPrepared().numMeasured, 4u);
    EXPECT_NEAR (ownRoom->getPrepared().trimmedSeconds * rate, expectedTrim, 1.0e-6);
    EXPECT_NEAR (ownRoom->getPrepared().gainDb, 20.0 * std::log10 (expectedGain), 1.0e-6);

    const auto& layout = findLayout (SpeakerLayoutID::surround51);
    BinauralRenderer renderer (layout.id, rate, 256, nullptr, nullptr, ownRoom);
    constexpr int length = 4096;

    for (const auto& speaker : room)
    {
        const auto channel = channelOf (layout, speaker.label);
        const auto noise = test::makeNoise (1, length, channel + 10);
        juce::AudioBuffer<float> input (6, length);
        input.clear();
        input.copyFrom (channel, 0, noise, 0, 0, length);

        renderer.reset();
        const auto output = render (renderer, input);
        const auto peak = peakOf (output);

        for (int ear = 0; ear < 2; ++ear)
        {
            const auto response = preparedByTheTest (speaker.ears[(size_t) ear]);
            const auto expected = test::convolve (noise.getReadPointer (0), length, response.data(), (int) response.size(), length);
            double worst = 0.0;

            for (int n = 0; n < length; ++n)
                worst = std::max (worst, std::abs ((double) output.getSample (ear, n) - expected[(size_t) n]));

            EXPECT_LT (20.0 * std::log10 (worst / peak + 1.0e-30), -100.0) << speaker.label << ", ear " << ear;
        }
    }
}

TEST (OwnRoom, ASpeakerNotMeasuredTakesTheNearestRoomWithTheAnechoicSetsDirectSound)
{
    // The right surround (-110 degrees) was not measured: the right front speaker (80 degrees
    // away) lends it its room, and its direct sound is the built-in anechoic set's at -110
    // degrees, whose right ear leads by the set's own interaural delay there, where the front
    // speaker's ears were reached together.
    const test::ScratchFolder folder ("tarnwell-room");
    const auto sofa = folder.folder.getChildFile ("studio.sofa");
    const auto room = testRoom();
    ASSERT_TRUE (test::writeRoomSofa (sofa.getFullPathName().toStdString(), sofaOf (room)));
    const auto ownRoom = load (sofa, folder.folder.getChildFile ("data"));

    const auto& layout = findLayout (SpeakerLayoutID::surround51);
    const auto summary = ownRoom->describeSpeakers (layout);
    EXPECT_TRUE (summary.startsWith ("Measured: L30 R30 C Ls110;")) << summary;
    EXPECT_TRUE (summary.contains ("Rs110 (from emitter 2, 80")) << summary;
    EXPECT_TRUE (summary.contains ("LFE (from emitter 3, 26")) << summary;

    BinauralRenderer renderer (layout.id, rate, 64, nullptr, nullptr, ownRoom);
    constexpr int length = 4096;
    const auto output = render (renderer, test::makeImpulse (6, length, channelOf (layout, "Rs110")), 64);

    const auto anechoic = HeadTrackingSet::embedded (rate);
    double onsets[2] = {};
    for (const auto& [point, weight] : anechoic.weightsFor (-110.0, 0.0))
        for (int ear = 0; ear < 2; ++ear)
            onsets[ear] += weight * anechoic.onsetOf (point, ear);

    const auto first = (int) std::min (test::onsetOf (output.getReadPointer (0), 400), test::onsetOf (output.getReadPointer (1), 400));
    const auto start = first - 36, window = 36 + 120;
    const auto leftLead = test::onsetOf (output.getReadPointer (1) + start, window) - test::onsetOf (output.getReadPointer (0) + start, window);
    std::printf ("Rs110 completed: right ear leads by %.1f samples; the anechoic set's by %.1f\n", -leftLead, onsets[0] - onsets[1]);
    EXPECT_NEAR (leftLead, onsets[1] - onsets[0], 1.0);
    EXPECT_LT (leftLead, -20.0);

    // After the direct sound the room is the right front speaker's as measured.
    const auto roomStart = first + (int) (0.003 * rate);
    const auto peak = peakOf (output);

    for (int ear = 0; ear < 2; ++ear)
    {
        const auto expected = preparedByTheTest (room[1].ears[(size_t) ear]);
        float worst = 0.0f;

        for (int n = roomStart; n < length; ++n)
            worst = std::max (worst, std::abs (output.getSample (ear, n) - expected[(size_t) n]));

        EXPECT_LT (worst, 1.0e-6f * peak) << "ear " << ear;
    }
}

namespace
{
    class TestHead final : public HeadTrackingInput
    {
    public:
        bool isEnabled() const noexcept override { return true; }
        Rotation getOrientation() const noexcept override { return Rotation::fromYawPitchRoll (yaw, 0.0, 0.0); }

        double yaw = 0.0;
    };
} // namespace

TEST (OwnRoom, TheDirectSoundsFollowTheHeadInTheRoomAsInTheLibrary)
{
    // The own room's speakers carry their matches to the anechoic set: a head facing forward
    // hears the room as it is, and one turned 30 degrees to the left hears the centre speaker's
    // direct sound from 30 degrees to the right, the right ear leading as the set's does there.
    const test::ScratchFolder folder ("tarnwell-room");
    const auto sofa = folder.folder.getChildFile ("studio.sofa");
    ASSERT_TRUE (test::writeRoomSofa (sofa.getFullPathName().toStdString(), sofaOf (testRoom())));
    const auto ownRoom = load (sofa, folder.folder.getChildFile ("data"));
    const auto& layout = findLayout (SpeakerLayoutID::surround51);
    const auto input = test::makeNoise (6, 4096, 91);

    TestHead head;
    BinauralRenderer still (layout.id, rate, 64, nullptr, nullptr, ownRoom), tracked (layout.id, rate, 64, &head, nullptr, ownRoom);
    const auto expected = render (still, input, 64), output = render (tracked, input, 64);

    for (int ear = 0; ear < 2; ++ear)
        EXPECT_EQ (test::maxAbsDifference (expected.getReadPointer (ear), output.getReadPointer (ear), input.getNumSamples()), 0.0f);

    head.yaw = 30.0;
    BinauralRenderer turned (layout.id, rate, 64, &head, nullptr, ownRoom);
    const auto centre = render (turned, test::makeImpulse (6, 2048, channelOf (layout, "C")), 64);

    const auto anechoic = HeadTrackingSet::embedded (rate);
    double onsets[2] = {};
    for (const auto& [point, weight] : anechoic.weightsFor (-30.0, 0.0))
        for (int ear = 0; ear < 2; ++ear)
            onsets[ear] += weight * anechoic.onsetOf (point, ear);

    const auto first = (int) std::min (test::onsetOf (centre.getReadPointer (0), 400), test::onsetOf (centre.getReadPointer (1), 400));
    const auto start = first - 36, window = 36 + 120;
    const auto leftLead = test::onsetOf (centre.getReadPointer (1) + start, window) - test::onsetOf (centre.getReadPointer (0) + start, window);
    EXPECT_NEAR (leftLead, onsets[1] - onsets[0], 1.0);
    EXPECT_LT (leftLead, -5.0);
}

TEST (OwnRoom, AnAmbisonicSceneIsDecodedOntoTheRoomsSpeakers)
{
    // A first-order scene's omnidirectional channel: in the own room, whose responses end a
    // tenth of a second after they start, nothing is heard later than that (the crossovers'
    // reach of 2 ms aside), where the library's room still rings.
    const test::ScratchFolder folder ("tarnwell-room");
    const auto sofa = folder.folder.getChildFile ("studio.sofa");
    ASSERT_TRUE (test::writeRoomSofa (sofa.getFullPathName().toStdString(), sofaOf (testRoom())));
    const auto ownRoom = load (sofa, folder.folder.getChildFile ("data"));
    const auto input = test::makeImpulse (4, 12000, 0);

    BinauralRenderer inTheRoom (SpeakerLayoutID::ambisonic1, rate, 256, nullptr, nullptr, ownRoom);
    BinauralRenderer inTheLibrary (SpeakerLayoutID::ambisonic1, rate, 256);
    const auto own = render (inTheRoom, input), library = render (inTheLibrary, input);
    const auto end = roomTaps - expectedTrim + (int) (0.003 * rate);

    const auto energyAfter = [end] (const juce::AudioBuffer<float>& output)
    {
        double late = 0.0, all = 0.0;
        for (int ear = 0; ear < 2; ++ear)
            for (int n = 0; n < output.getNumSamples(); ++n)
            {
                const auto power = std::pow ((double) output.getSample (ear, n), 2.0);
                all += power;
                late += n >= end ? power : 0.0;
            }
        return 10.0 * std::log10 (late / all + 1.0e-30);
    };

    EXPECT_LT (energyAfter (own), -120.0);
    EXPECT_GT (energyAfter (library), -60.0);
}

TEST (OwnRoom, AListenersOwnSetGivesTheDirectSoundsAndLeavesTheRoomAsMeasured)
{
    // A set standing in for the listener's own (the built-in grid, given as a listener's set is):
    // every speaker's direct sound, measured or completed, is the set's through the room's
    // match, and from 3 ms after it the response is the measured room's.
    const test::ScratchFolder folder ("tarnwell-room");
    const auto sofa = folder.folder.getChildFile ("studio.sofa");
    ASSERT_TRUE (test::writeRoomSofa (sofa.getFullPathName().toStdString(), sofaOf (testRoom())));
    const auto ownRoom = load (sofa, folder.folder.getChildFile ("data"));
    const auto& layout = findLayout (SpeakerLayoutID::surround51);
    const auto listenersSet = std::make_shared<const HeadTrackingSet> (HeadTrackingSet::embedded (rate));

    for (const auto* label : { "L30", "Rs110" })
    {
        BinauralRenderer room (layout.id, rate, 64, nullptr, nullptr, ownRoom), personal (layout.id, rate, 64, nullptr, listenersSet, ownRoom);
        const auto impulse = test::makeImpulse (6, 2048, channelOf (layout, label));
        const auto expected = render (room, impulse, 64), output = render (personal, impulse, 64);
        const auto first = (int) std::min (test::onsetOf (expected.getReadPointer (0), 400), test::onsetOf (expected.getReadPointer (1), 400));
        const auto roomStart = first + (int) (0.003 * rate);
        const auto peak = peakOf (expected);

        for (int ear = 0; ear < 2; ++ear)
        {
            EXPECT_GT (test::maxAbsDifference (expected.getReadPointer (ear), output.getReadPointer (ear), roomStart), 1.0e-3f * peak)
                << label << ": the set made no difference";
            EXPECT_LE (test::maxAbsDifference (expected.getReadPointer (ear) + roomStart, output.getReadPointer (ear) + roomStart,
                                               2048 - roomStart), 1.0e-6f * peak) << label << ", ear " << ear;
        }
    }
}

TEST (OwnRoom, EveryFormOfTheSofaFileReadsAsTheSameRoom)
{
    // The room as MultiSpeakerBRIR with the head facing forward, with three orientations of the
    // head of which the second faces forward (the others hear something else), and as
    // SingleRoomMIMOSRIR, whose responses lie emitters last: the same prepared responses.
    const test::ScratchFolder folder ("tarnwell-room");
    const auto room = testRoom();

    struct Form { const char* name; std::function<void (test::RoomSofaContents&)> shape; };
    const Form forms[] = {
        { "forward.sofa", [] (auto&) {} },
        { "orientations.sofa", [room] (auto& c)
          {
              c.viewAzimuths = { 45.0, 0.0, -90.0 };
              c.response = [room] (size_t emitter, size_t measurement, int ear, float* out, int numTaps)
              {
                  for (int n = 0; n < numTaps; ++n)
                      out[n] = room[emitter].ears[(size_t) ear][(size_t) n] * (measurement == 1 ? 1.0f : -0.3f);
              };
          } },
        { "mimo.sofa", [] (auto& c) { c.convention = "SingleRoomMIMOSRIR"; } },
    };

    std::shared_ptr<const OwnRoom> first;

    for (const auto& form : forms)
    {
        auto contents = sofaOf (room);
        form.shape (contents);
        const auto file = folder.folder.getChildFile (form.name);
        ASSERT_TRUE (test::writeRoomSofa (file.getFullPathName().toStdString(), contents));
        const auto ownRoom = load (file, folder.folder.getChildFile ("data"));
        ASSERT_NE (ownRoom, nullptr) << form.name;
        EXPECT_EQ (ownRoom->describeSpeakers (findLayout (SpeakerLayoutID::surround51)).upToFirstOccurrenceOf (";", false, false),
                   "Measured: L30 R30 C Ls110") << form.name;

        if (first == nullptr)
        {
            first = ownRoom;
            continue;
        }

        const auto& a = first->getPrepared().responses, & b = ownRoom->getPrepared().responses;
        ASSERT_EQ (a.size(), b.size()) << form.name;

        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_TRUE (a[i].left == b[i].left && a[i].right == b[i].right && a[i].azimuth == b[i].azimuth) << form.name << ", response " << i;
    }
}

TEST (OwnRoom, AFolderOfWavFilesIsTheSameRoomAsTheSofaFile)
{
    const test::ScratchFolder folder ("tarnwell-room");
    const auto room = testRoom();
    const auto sofa = folder.folder.getChildFile ("studio.sofa");
    const auto wavs = folder.folder.getChildFile ("studio");
    ASSERT_TRUE (test::writeRoomSofa (sofa.getFullPathName().toStdString(), sofaOf (room)));
    writeFolder (wavs, room);

    const auto fromSofa = load (sofa, folder.folder.getChildFile ("data"));
    const auto fromFolder = load (wavs, folder.folder.getChildFile ("data"));
    ASSERT_NE (fromFolder, nullptr);
    EXPECT_EQ (fromFolder->getName(), "studio");
    EXPECT_EQ (fromFolder->getPrepared().sourceKind, "WAV files");
    EXPECT_TRUE (fromFolder->getNotes().joinIntoString ("\n").isEmpty()) << "a text file is not a WAV file";

    const auto input = test::makeNoise (12, 8192, 77);

    for (const auto layoutId : { SpeakerLayoutID::surround51, SpeakerLayoutID::surround714Tp45 })
    {
        BinauralRenderer a (layoutId, rate, 128, nullptr, nullptr, fromSofa), b (layoutId, rate, 128, nullptr, nullptr, fromFolder);
        const auto channels = (int) findLayout (layoutId).speakers.size();
        juce::AudioBuffer<float> speakers (channels, input.getNumSamples());
        for (int c = 0; c < channels; ++c)
            speakers.copyFrom (c, 0, input, c, 0, input.getNumSamples());

        const auto one = render (a, speakers, 128), other = render (b, speakers, 128);

        for (int ear = 0; ear < 2; ++ear)
            EXPECT_EQ (test::maxAbsDifference (one.getReadPointer (ear), other.getReadPointer (ear), input.getNumSamples()), 0.0f)
                << findLayout (layoutId).name << ", ear " << ear;
    }
}

TEST (OwnRoom, AMeasuredRoomKeepsTheLevelOfOneInputChannelAtEveryAmountOfRoom)
{
    // The library's own measurements, as a user would export them: one WAV file per loudspeaker,
    // named by direction. Identical pink noise on the stereo pair reaches each ear at the level
    // of one input channel within 0.5 dB, with the whole room and with less of it.
    const test::ScratchFolder folder ("tarnwell-room");
    const auto wavs = folder.folder.getChildFile ("salford");
    wavs.createDirectory();

    for (const auto& [file, name] : { std::pair { "M+030", "az+030_el+00" }, std::pair { "M-030", "az-030_el+00" },
                                      std::pair { "M+000", "az+000_el+00" }, std::pair { "M+110", "az+110_el+00" },
                                      std::pair { "M-110", "az-110_el+00" }, std::pair { "U+030", "az+030_el+40" } })
        ASSERT_TRUE (juce::File (TARNWELL_DATA_DIR).getChildFile ("bbcrd-brirs/BBCRD_LR_" + juce::String (file) + ".wav")
                         .copyFileTo (wavs.getChildFile (juce::String (name) + ".wav")));

    const auto ownRoom = load (wavs, folder.folder.getChildFile ("data"));
    std::printf ("%s\n%s\n", ownRoom->describe().toRawUTF8(), ownRoom->describeReverberation().toRawUTF8());

    // At the rate the room was stored at, and brought to others when the chain is built.
    constexpr int period = 1 << 16;
    struct Case { double sampleRate; float amount; };

    for (const auto& c : { Case { rate, 1.0f }, Case { rate, 0.5f }, Case { rate, 0.0f }, Case { 44100.0, 1.0f }, Case { 96000.0, 0.0f } })
    {
        const auto noise = test::makePeriodicPinkNoise (period, c.sampleRate, 5);
        juce::AudioBuffer<float> input (2, 2 * period);
        for (int channel = 0; channel < 2; ++channel)
            for (int n = 0; n < 2 * period; ++n)
                input.setSample (channel, n, noise[(size_t) (n % period)]);

        BinauralRenderer renderer (SpeakerLayoutID::stereo, c.sampleRate, 512, nullptr, nullptr, ownRoom);
        renderer.setRoomProportion (c.amount);
        renderer.settle();
        const auto output = render (renderer, input, 512);

        for (int ear = 0; ear < 2; ++ear)
        {
            double power = 0.0;
            for (int n = period; n < 2 * period; ++n)
                power += std::pow ((double) output.getSample (ear, n), 2.0);

            const auto level = 10.0 * std::log10 (power / period / 0.01);
            std::printf ("own room at %3.0f %%, %.0f Hz, ear %d: %+.3f dB\n", 100.0 * c.amount, c.sampleRate, ear, level);
            EXPECT_NEAR (level, 0.0, 0.5) << "room " << c.amount << " at " << c.sampleRate << " Hz, ear " << ear;
        }
    }
}

TEST (OwnRoom, ReverberationTimesFollowTheDecayAndLongResponsesAreCut)
{
    // Decaying noise that falls 60 dB in 0.4 s, 1.5 s of it: T30 is 0.4 s in every band the
    // response holds enough of, and the responses are cut to a second, with a note that says so.
    constexpr double t60 = 0.4;
    const test::ScratchFolder folder ("tarnwell-room");
    auto room = testRoom();

    for (auto& speaker : room)
        for (auto& ear : speaker.ears)
        {
            ear.assign ((size_t) (1.5 * rate), 0.0f);
            addImpulse (ear, 300, 0.5f);
            addTail (ear, 301, 0.05f, t60, (unsigned) (speaker.azimuth + 500.0) + (unsigned) ear.size() % 7);
        }

    auto contents = sofaOf (room);
    contents.taps = (int) room[0].ears[0].size();
    const auto sofa = folder.folder.getChildFile ("long.sofa");
    ASSERT_TRUE (test::writeRoomSofa (sofa.getFullPathName().toStdString(), contents));
    const auto ownRoom = load (sofa, folder.folder.getChildFile ("data"));

    const auto& prepared = ownRoom->getPrepared();
    EXPECT_EQ (prepared.numCut, 4u);
    EXPECT_NEAR (ownRoom->getLongestResponseSeconds(), 1.0, 1.0e-9);
    EXPECT_TRUE (ownRoom->getNotes().joinIntoString (" ").contains ("cut")) << ownRoom->getNotes().joinIntoString (" ");

    for (size_t band = 2; band < PreparedRoom::bandCentres.size(); ++band)
        EXPECT_NEAR (prepared.reverberationSeconds[band], t60, 0.04 * t60) << PreparedRoom::bandCentres[band] << " Hz";

    ASSERT_GT (prepared.decayDb.size(), 500u);
    EXPECT_NEAR (prepared.decayDb[300], -60.0 * 0.3 / t60, 3.0) << "the decay 300 ms in";
}

namespace
{
    /** A room damaged or wrong in one way, written by `write` into the folder, and a part of the
        message it must get. */
    struct BadRoom
    {
        const char* name;
        std::function<void (const juce::File&)> write;
        const char* expected;
    };

    std::vector<BadRoom> badRooms()
    {
        const auto sofaWith = [] (std::function<void (test::RoomSofaContents&)> spoil)
        {
            return [spoil] (const juce::File& file)
            {
                auto contents = sofaOf (testRoom());
                spoil (contents);
                ASSERT_TRUE (test::writeRoomSofa (file.getFullPathName().toStdString(), contents));
            };
        };
        const auto folderWith = [] (std::function<void (const juce::File&)> fill)
        {
            return [fill] (const juce::File& folder)
            {
                folder.createDirectory();
                fill (folder);
            };
        };
        const auto stereo = [] (double seconds, double sampleRate)
        {
            std::vector<float> taps ((size_t) (seconds * sampleRate), 0.0f);
            taps[100] = 0.5f;
            return std::vector<std::vector<float>> { taps, taps };
        };

        return {
            { "no-emitters.sofa", sofaWith ([] (auto& c) { c.emitters.clear(); }), "emitters" },
            { "no-positions.sofa", sofaWith ([] (auto& c) { c.withPositions = false; }), "without positions" },
            { "rates.sofa", sofaWith ([] (auto& c) { c.viewAzimuths = { 0.0, 90.0 }; c.measurementRates = { 48000.0, 44100.0 }; }), "different sample rates" },
            { "three-ears.sofa", sofaWith ([] (auto& c) { c.receivers = 3; }), "3 receivers" },
            { "anechoic.sofa", sofaWith ([] (auto& c) { c.convention = "SimpleFreeFieldHRIR"; }), "MultiSpeakerBRIR" },
            { "silent.sofa", sofaWith ([] (auto& c) { c.response = nullptr; }), "only silence" },
            { "garbage.sofa", [] (const juce::File& file) { file.replaceWithText (juce::String::repeatedString ("\x01garbage", 999)); }, "is not a SOFA file" },
            { "nothing-usable", folderWith ([stereo] (const juce::File& f) { f.getChildFile ("notes.txt").replaceWithText ("x");
                                                                       writeWav (f.getChildFile ("take 3.wav"), stereo (0.1, rate), rate); }),
              "holds no WAV file named by a speaker label" },
            { "mono", folderWith ([stereo] (const juce::File& f) { writeWav (f.getChildFile ("L30.wav"), { stereo (0.1, rate)[0] }, rate); }),
              "has 1 channel" },
            { "ten-minutes", folderWith ([stereo] (const juce::File& f) { writeWav (f.getChildFile ("C.wav"), stereo (600.0, 8000.0), 8000.0, 16); }),
              "600 s long" },
            { "broken-wav", folderWith ([] (const juce::File& f) { f.getChildFile ("R30.wav").replaceWithText ("RIFF....WAVEfmt "); }),
              "no usable audio" },
        };
    }
} // namespace

TEST (OwnRoom, EachKindOfBadRoomGetsItsReasonAndThePreviousRoomStays)
{
    const test::ScratchFolder folder ("tarnwell-room");
    const auto good = folder.folder.getChildFile ("good.sofa");
    ASSERT_TRUE (test::writeRoomSofa (good.getFullPathName().toStdString(), sofaOf (testRoom())));

    juce::ValueTree config (ConfigProperties::type);
    OwnRoomSession session (config, std::make_shared<OwnRoomLibrary> (folder.folder.getChildFile ("data")));
    session.choose (good);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! session.isLoading(); }, 20000));
    const auto previous = session.getRoom();
    ASSERT_NE (previous, nullptr) << session.getProblem();

    for (const auto& bad : badRooms())
    {
        const auto source = folder.folder.getChildFile (bad.name);
        bad.write (source);

        session.choose (source);
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! session.isLoading(); }, 30000));
        EXPECT_TRUE (session.getProblem().contains (bad.expected)) << bad.name << ": " << session.getProblem();
        EXPECT_EQ (session.getRoom(), previous) << bad.name;
        EXPECT_EQ (config[ConfigProperties::ownRoomDigest].toString(), previous->getDigest()) << bad.name;
    }
}

TEST (OwnRoomSession, ARestoredSessionPlaysItsRoomWithoutTheReaderAndSaysWhichIsMissing)
{
    const test::ScratchFolder folder ("tarnwell-room");
    const auto original = folder.folder.getChildFile ("studio");
    writeFolder (original, testRoom());
    const auto library = std::make_shared<OwnRoomLibrary> (folder.folder.getChildFile ("data"));

    juce::ValueTree saved (ConfigProperties::type);
    {
        OwnRoomSession session (saved, library);
        int changes = 0;
        session.onChanged = [&] { ++changes; };
        session.choose (original);
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! session.isLoading(); }, 20000));
        ASSERT_NE (session.getRoom(), nullptr) << session.getProblem();
        EXPECT_EQ (changes, 1);
        EXPECT_EQ (saved[ConfigProperties::ownRoomName].toString(), "studio");
        EXPECT_EQ (saved[ConfigProperties::ownRoomPath].toString(), original.getFullPathName());
        EXPECT_TRUE (library->fileOf (session.getRoom()->getDigest(), ".room").existsAsFile());
        EXPECT_TRUE (library->fileOf (session.getRoom()->getDigest(), ".prepared").existsAsFile());
    }

    const auto digest = saved[ConfigProperties::ownRoomDigest].toString();
    const auto launches = library->getReader().getLaunches();

    // Restored, twice at once: the prepared room at once, one copy, no reader.
    {
        const auto shared = SharedApplicationState::getInstance();
        juce::ValueTree first (ConfigProperties::type), second (ConfigProperties::type);
        OwnRoomSession one (first, library, shared.get()), other (second, library, shared.get());
        first.copyPropertiesFrom (saved, nullptr);
        second.copyPropertiesFrom (saved, nullptr);

        ASSERT_NE (one.getRoom(), nullptr) << one.getProblem();
        EXPECT_EQ (one.getRoom(), other.getRoom());
        EXPECT_FALSE (one.isLoading());
        EXPECT_EQ (library->getReader().getLaunches(), launches);
    }

    // The folder moved and the prepared copy is gone: prepared again from the copy of its files.
    ASSERT_TRUE (original.deleteRecursively());
    ASSERT_TRUE (library->fileOf (digest, ".prepared").deleteFile());
    {
        juce::ValueTree restored (ConfigProperties::type);
        OwnRoomSession session (restored, library);
        restored.copyPropertiesFrom (saved, nullptr);
        EXPECT_EQ (session.getRoom(), nullptr);
        EXPECT_TRUE (session.getActivity().contains ("\"studio\"")) << session.getActivity();
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! session.isLoading(); }, 20000));
        ASSERT_NE (session.getRoom(), nullptr) << session.getProblem();
        EXPECT_EQ (library->getReader().getLaunches(), launches + 1);

        session.useBuiltIn();
        EXPECT_EQ (session.getRoom(), nullptr);
        EXPECT_FALSE (restored.hasProperty (ConfigProperties::ownRoomDigest));
    }

    // Elsewhere, with neither the folder nor a copy: the built-in room, and which is missing.
    {
        juce::ValueTree elsewhere (ConfigProperties::type);
        OwnRoomSession session (elsewhere, std::make_shared<OwnRoomLibrary> (folder.folder.getChildFile ("other-data")));
        elsewhere.copyPropertiesFrom (saved, nullptr);
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! session.isLoading(); }, 20000));
        EXPECT_EQ (session.getRoom(), nullptr);
        EXPECT_TRUE (session.getProblem().contains ("The room \"studio\"") && session.getProblem().contains ("cannot be found")
                     && session.getProblem().contains ("the built-in room plays")) << session.getProblem();

        // A state from before own rooms: the built-in room, and nothing to say.
        elsewhere.copyPropertiesFrom (juce::ValueTree (ConfigProperties::type).setProperty (ConfigProperties::isDark, true, nullptr), nullptr);
        EXPECT_EQ (session.getRoom(), nullptr);
        EXPECT_TRUE (session.getProblem().isEmpty());
    }
}

TEST (RoomAcoustics, TheDecayOfAnExponentialFallsAtItsRate)
{
    // An impulse response whose energy falls 60 dB in 0.5 s, sampled without noise: Schroeder's
    // integral of an exponential is the same exponential.
    std::vector<double> response ((size_t) rate, 0.0);
    for (size_t n = 0; n < response.size(); ++n)
        response[n] = std::cos (0.3 * (double) n) * std::exp (-6.9078 * (double) n / (0.5 * rate));

    const auto decay = RoomAcoustics::energyDecayDb (response, 48);
    EXPECT_NEAR (decay[250], -30.0, 0.5);
}

} // namespace velnor
