// Runs the built tarnwell-render as a user runs it, on small files written here, and checks what it
// writes against references computed here: the embedded responses, decoded independently of the
// plug-in, and lengths worked out by hand. At 192 kHz nothing is resampled, so a rendered impulse
// is the response itself.
//
// Rendering through a DAW is checked against the tool by tarnwell_ardour_check (ArdourCheck.cpp).
//
// Compile definitions (string literals): TARNWELL_RENDER_PROGRAM, TARNWELL_VST3_BUNDLE.

#include "layouts/ImpulseResponseSet.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <FLAC/stream_encoder.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace velnor
{

namespace
{
    constexpr double responseRate = 192000.0;
    constexpr int responseFrames = 32768;

    struct ProcessResult
    {
        int exitCode = -1;
        juce::String output;  // stdout and stderr together
    };

    ProcessResult runCommand (const juce::StringArray& command)
    {
        juce::ChildProcess process;

        if (! process.start (command))
            return { -1, "could not start " + command[0] };

        ProcessResult run;
        run.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        run.exitCode = (int) process.getExitCode();
        return run;
    }

    ProcessResult runTool (const juce::StringArray& arguments)
    {
        juce::StringArray command { TARNWELL_RENDER_PROGRAM };
        command.addArray (arguments);
        return runCommand (command);
    }

    //==============================================================================
    enum class Format
    {
        wavFloat,
        aiff24,
        flac16
    };

    void writeFlac (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
    {
        auto* encoder = FLAC__stream_encoder_new();
        FLAC__stream_encoder_set_channels (encoder, (unsigned) audio.getNumChannels());
        FLAC__stream_encoder_set_bits_per_sample (encoder, 16);
        FLAC__stream_encoder_set_sample_rate (encoder, (unsigned) rate);
        FLAC__stream_encoder_set_total_samples_estimate (encoder, (FLAC__uint64) audio.getNumSamples());
        ASSERT_EQ (FLAC__stream_encoder_init_file (encoder, file.getFullPathName().toRawUTF8(), nullptr, nullptr),
                   FLAC__STREAM_ENCODER_INIT_STATUS_OK);

        std::vector<FLAC__int32> interleaved;
        for (int i = 0; i < audio.getNumSamples(); ++i)
            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                interleaved.push_back ((FLAC__int32) std::lround (audio.getSample (channel, i) * 32768.0f));

        EXPECT_TRUE (FLAC__stream_encoder_process_interleaved (encoder, interleaved.data(), (unsigned) audio.getNumSamples()));
        EXPECT_TRUE (FLAC__stream_encoder_finish (encoder));
        FLAC__stream_encoder_delete (encoder);
    }

    void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, Format format = Format::wavFloat)
    {
        if (format == Format::flac16)
            return writeFlac (file, audio, rate);

        std::unique_ptr<juce::AudioFormat> type;
        if (format == Format::aiff24)
            type = std::make_unique<juce::AiffAudioFormat>();
        else
            type = std::make_unique<juce::WavAudioFormat>();

        std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
        ASSERT_NE (stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (type->createWriterFor (
            stream.get(), rate, (unsigned) audio.getNumChannels(), format == Format::aiff24 ? 24 : 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    juce::AudioBuffer<float> impulses (int numChannels, int numFrames, std::initializer_list<int> channels, float height)
    {
        juce::AudioBuffer<float> audio (numChannels, numFrames);
        audio.clear();
        for (auto channel : channels)
            audio.setSample (channel, 0, height);
        return audio;
    }

    struct Rendered
    {
        juce::AudioBuffer<float> audio;
        double rate = 0.0;
        int bits = 0;
        bool isFloat = false;
    };

    Rendered readWav (const juce::File& file)
    {
        Rendered result;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

        if (reader == nullptr)
            return result;

        result.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&result.audio, 0, (int) reader->lengthInSamples, 0, true, true);
        result.rate = reader->sampleRate;
        result.bits = (int) reader->bitsPerSample;
        result.isFloat = reader->usesFloatingPointData;
        return result;
    }

    /** The embedded response of one speaker, both ears. */
    juce::AudioBuffer<float> response (SpeakerLayoutID layout, int speaker)
    {
        const auto& resource = getImpulseResponseSet (layout)[(size_t) speaker];
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (
            new juce::MemoryInputStream (resource.data, (size_t) resource.size, false), true));
        juce::AudioBuffer<float> ears (2, (int) reader->lengthInSamples);
        reader->read (&ears, 0, ears.getNumSamples(), 0, true, true);
        return ears;
    }

    /** Sum of speakers' responses, each scaled, zero beyond the responses' end. */
    juce::AudioBuffer<float> expectedEars (SpeakerLayoutID layout, const std::vector<std::pair<int, float>>& speakers, int numFrames)
    {
        juce::AudioBuffer<float> ears (2, numFrames);
        ears.clear();

        for (const auto& [speaker, gain] : speakers)
        {
            const auto ir = response (layout, speaker);
            for (int ear = 0; ear < 2; ++ear)
                ears.addFrom (ear, 0, ir, ear, 0, juce::jmin (numFrames, ir.getNumSamples()), gain);
        }

        return ears;
    }

    /** Sample for sample, within `relative` of the reference's peak plus `absolute`. */
    void expectSameAudio (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected,
                          float relative, float absolute = 0.0f)
    {
        ASSERT_EQ (actual.getNumChannels(), 2);
        ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());

        for (int ear = 0; ear < 2; ++ear)
        {
            const auto peak = expected.getMagnitude (ear, 0, expected.getNumSamples());
            ASSERT_GT (peak, 0.0f) << "ear " << ear;

            auto worst = 0.0f;
            auto where = 0;
            for (int i = 0; i < actual.getNumSamples(); ++i)
            {
                const auto difference = std::abs (actual.getSample (ear, i) - expected.getSample (ear, i));
                if (difference > worst)
                    std::tie (worst, where) = std::make_pair (difference, i);
            }

            EXPECT_LE (worst, relative * peak + absolute) << "ear " << ear << ", worst at frame " << where
                                                           << " (peak " << peak << ")";
        }
    }

    float rmsOver (const juce::AudioBuffer<float>& audio, int channel, double from, double to, double rate)
    {
        const auto start = (int) (from * rate);
        return audio.getRMSLevel (channel, start, (int) (to * rate) - start);
    }
} // namespace

class RenderToolTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (dir.createDirectory()); }
    void TearDown() override { dir.deleteRecursively(); }

    juce::String path (const juce::String& name) const { return dir.getChildFile (name).getFullPathName(); }

    /** Every file and folder in the scratch folder, hidden ones too, with size and time. */
    juce::StringArray snapshot() const
    {
        juce::StringArray entries;
        for (const auto& entry : juce::RangedDirectoryIterator (dir, true, "*", juce::File::findFilesAndDirectories))
            entries.add (entry.getFile().getRelativePathFrom (dir) + " " + juce::String (entry.getFileSize()) + " "
                         + juce::String (entry.getModificationTime().toMilliseconds()));
        entries.sort (false);
        return entries;
    }

    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("tarnwell-render-test", {}, false);
};

//==============================================================================
TEST_F (RenderToolTest, AnImpulseAtTheFirstSampleComesOutAtTheFirstSampleThroughTheWholeResponse)
{
    struct Case
    {
        const char* name;
        Format format;
        int numChannels;
        SpeakerLayoutID layout;
        int speaker;
        int numFrames;
        juce::StringArray options;
        int expectedFrames;
        int expectedBits;
        float absoluteTolerance;  // the 24-bit file's quantisation
    };

    const auto quantum24 = 1.0f / 8388608.0f;
    const Case cases[] {
        // The default layout for 6 channels is 5.1ch; speaker 4 is Ls110.
        { "in.wav", Format::wavFloat, 6, SpeakerLayoutID::surround51, 4, 4096, { "--float" }, 4096 + responseFrames, 32, 0.0f },
        // 7.1ch is reordered between the host's and the VST 3 channel order; speaker 6 is Lrs150.
        { "in.aiff", Format::aiff24, 8, SpeakerLayoutID::surround71, 6, 4096, { "--layout", "7.1ch", "--block", "300" },
          4096 + responseFrames, 24, 2.0f * quantum24 },
        { "in.flac", Format::flac16, 2, SpeakerLayoutID::stereo, 1, 40000, { "--float", "--no-tail" }, 40000, 32, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeAudio (dir.getChildFile (c.name), impulses (c.numChannels, c.numFrames, { c.speaker }, 0.5f), responseRate, c.format);

        auto arguments = c.options;
        arguments.addArray ({ path (c.name), path ("out.wav"), "--force" });
        const auto run = runTool (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto out = readWav (dir.getChildFile ("out.wav"));
        EXPECT_EQ (out.rate, responseRate);
        EXPECT_EQ (out.bits, c.expectedBits);
        EXPECT_EQ (out.isFloat, c.expectedBits == 32);
        ASSERT_EQ (out.audio.getNumSamples(), c.expectedFrames);
        expectSameAudio (out.audio, expectedEars (c.layout, { { c.speaker, 0.5f } }, c.expectedFrames), 1.0e-6f,
                         c.absoluteTolerance);
    }
}

TEST_F (RenderToolTest, MuteSoloAndGainReachThePlugin)
{
    // Impulses on L30 (channel 0) and C (channel 2) of 5.1ch.
    writeAudio (dir.getChildFile ("in.wav"), impulses (6, 1024, { 0, 2 }, 0.5f), responseRate);
    const auto minus6dB = std::pow (10.0f, -6.0f / 20.0f);

    struct Case
    {
        juce::StringArray options;
        std::vector<std::pair<int, float>> sounding;
    };

    const Case cases[] {
        { { "--mute", "C,LFE", "--gain", "-6" }, { { 0, 0.5f * minus6dB } } },
        { { "--solo", "C" }, { { 2, 0.5f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options.joinIntoString (" "));
        auto arguments = c.options;
        arguments.addArray ({ "--float", "--force", path ("in.wav"), path ("out.wav") });
        const auto run = runTool (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto out = readWav (dir.getChildFile ("out.wav"));
        expectSameAudio (out.audio, expectedEars (SpeakerLayoutID::surround51, c.sounding, 1024 + responseFrames), 1.0e-6f);
    }
}

TEST_F (RenderToolTest, BypassPassesTheFirstTwoChannelsAndTheTailIsTheResponseLengthAtTheFileRate)
{
    constexpr double rate = 44100.0;
    constexpr int numFrames = 10000;
    constexpr int tailFrames = 7527;  // 32768 * 44100 / 192000 = 7526.4, rounded up

    juce::AudioBuffer<float> input (2, numFrames);
    juce::Random random (7);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numFrames; ++i)
            input.setSample (channel, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));

    writeAudio (dir.getChildFile ("in.wav"), input, rate);
    const auto run = runTool ({ "--bypass", "--float", path ("in.wav"), path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto out = readWav (dir.getChildFile ("out.wav"));
    EXPECT_EQ (out.rate, rate);
    ASSERT_EQ (out.audio.getNumSamples(), numFrames + tailFrames);

    juce::AudioBuffer<float> expected (2, numFrames + tailFrames);
    expected.clear();
    for (int channel = 0; channel < 2; ++channel)
        expected.copyFrom (channel, 0, input, channel, 0, numFrames);

    expectSameAudio (out.audio, expected, 1.0e-6f);
}

TEST_F (RenderToolTest, TwoRendersOfOneFileAreTheSameToTheLastBit)
{
    // However long the plug-in took to take its settings on either run.
    juce::AudioBuffer<float> noise (24, 48000);
    juce::Random random (6);
    for (int channel = 0; channel < 24; ++channel)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (channel, i, 0.2f * (random.nextFloat() - 0.5f));

    writeAudio (dir.getChildFile ("in.wav"), noise, 48000.0);

    for (const auto* output : { "first.wav", "second.wav" })
    {
        const auto run = runTool ({ "--float", "--mute", "LFEL40", "--gain", "-3", path ("in.wav"), path (output) });
        ASSERT_EQ (run.exitCode, 0) << run.output;
    }

    juce::MemoryBlock first, second;
    ASSERT_TRUE (dir.getChildFile ("first.wav").loadFileAsData (first));
    ASSERT_TRUE (dir.getChildFile ("second.wav").loadFileAsData (second));
    EXPECT_GT (first.getSize(), 48000u * 8u);
    EXPECT_TRUE (first == second);
}

TEST_F (RenderToolTest, TheDemoPlaysEachSpeakerInTurnThenAll)
{
    // Run from the temporary folder: the demo writes out/tarnwell-demo.wav relative to it.
    const auto run = runCommand ({ "/bin/sh", "-c", "cd \"$0\" && exec \"$1\" --demo Stereo", dir.getFullPathName(),
                                   TARNWELL_RENDER_PROGRAM });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto out = readWav (dir.getChildFile ("out/tarnwell-demo.wav"));
    constexpr double rate = 48000.0;
    EXPECT_EQ (out.rate, rate);
    EXPECT_EQ (out.bits, 24);
    // Two 0.6 s bursts, each followed by 0.2 s, then 1.6 s together, then the 8192-frame tail.
    ASSERT_EQ (out.audio.getNumSamples(), (int) (3.2 * rate) + 8192);

    // While L30 plays, the left ear is clearly louder; while R30 plays, the right.
    const auto left = [&] (double from, double to) { return rmsOver (out.audio, 0, from, to, rate); };
    const auto right = [&] (double from, double to) { return rmsOver (out.audio, 1, from, to, rate); };
    EXPECT_GT (left (0.05, 0.55), 1.4f * right (0.05, 0.55));
    EXPECT_GT (right (0.85, 1.35), 1.4f * left (0.85, 1.35));
    EXPECT_GT (left (1.7, 3.1), 0.0f);
    EXPECT_GT (right (1.7, 3.1), 0.0f);
}

TEST_F (RenderToolTest, TheUnrenderedDemoSoundsOneSpeakerAtATimeInChannelOrder)
{
    const auto run = runTool ({ "--demo", "5.1ch", path ("signal.wav"), "--unrendered", "--float" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto signal = readWav (dir.getChildFile ("signal.wav"));
    constexpr double rate = 48000.0, slot = 0.8;
    ASSERT_EQ (signal.audio.getNumChannels(), 6);
    ASSERT_EQ (signal.audio.getNumSamples(), (int) ((6 * slot + 1.6) * rate));

    for (int speaker = 0; speaker < 6; ++speaker)
    {
        for (int channel = 0; channel < 6; ++channel)
        {
            const auto level = rmsOver (signal.audio, channel, speaker * slot, (speaker + 1) * slot, rate);
            if (channel == speaker)
                EXPECT_GT (level, 0.05f) << "speaker " << speaker;
            else
                EXPECT_EQ (level, 0.0f) << "speaker " << speaker << ", channel " << channel;
        }
    }

    for (int channel = 0; channel < 6; ++channel)
        EXPECT_GT (rmsOver (signal.audio, channel, 6 * slot + 0.1, 6 * slot + 1.5, rate), 0.01f) << channel;
}

//==============================================================================
TEST_F (RenderToolTest, TheDefaultLayoutIsTheFirstWithAsManySpeakersAsTheFileHasChannels)
{
    const std::pair<int, const char*> cases[] {
        { 1, "LFE" },
        { 2, "Stereo" },
        { 5, "Quadraphonic+SW" },
        { 6, "5.1ch" },
        { 8, "7.1ch" },
        { 12, "5.1.5.1ch (Tp 30? 90\xC2\xB0)" },
        { 16, "9.1.6ch (Tp 45\xC2\xB0)" },
        { 22, "22.0ch" },
        { 24, "22.2ch" },
    };

    for (const auto& [numChannels, name] : cases)
    {
        const auto input = dir.getChildFile ("in" + juce::String (numChannels) + ".wav");
        writeAudio (input, impulses (numChannels, 16, {}, 0.0f), 48000.0);

        const auto run = runTool ({ "--dry-run", input.getFullPathName(), path ("out.wav") });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("Layout:   " + juce::String::fromUTF8 (name) + " (the first layout with this many"))
            << numChannels << " channels: " << run.output;
        EXPECT_FALSE (dir.getChildFile ("out.wav").exists());
    }
}

TEST_F (RenderToolTest, BadRequestsAreRefusedWithAReasonAndTouchNothing)
{
    writeAudio (dir.getChildFile ("good.wav"), impulses (2, 16, {}, 0.0f), 48000.0);
    writeAudio (dir.getChildFile ("many.wav"), impulses (25, 16, {}, 0.0f), 48000.0);
    writeAudio (dir.getChildFile ("seventeen.wav"), impulses (17, 16, {}, 0.0f), 48000.0);
    dir.getChildFile ("text.wav").replaceWithText ("just some words\n");
    {
        // A format chunk cut short after two bytes.
        juce::MemoryOutputStream corrupt;
        corrupt.write ("RIFF", 4);
        corrupt.writeInt (14);
        corrupt.write ("WAVEfmt ", 8);
        corrupt.writeInt (2);
        corrupt.writeShort (1);
        dir.getChildFile ("corrupt.wav").replaceWithData (corrupt.getData(), corrupt.getDataSize());
    }
    dir.getChildFile ("folder").createDirectory();
    dir.getChildFile ("empty.vst3").createDirectory();

    // A WAV header that is whole but for its channel count of zero.
    {
        juce::MemoryOutputStream header;
        header.write ("RIFF", 4);
        header.writeInt (36);
        header.write ("WAVEfmt ", 8);
        header.writeInt (16);
        header.writeShort (1);      // PCM
        header.writeShort (0);      // channels
        header.writeInt (48000);
        header.writeInt (0);
        header.writeShort (0);
        header.writeShort (16);
        header.write ("data", 4);
        header.writeInt (0);
        dir.getChildFile ("zero.wav").replaceWithData (header.getData(), header.getDataSize());
    }

    const auto existing = dir.getChildFile ("existing.wav");
    existing.replaceWithText ("an earlier render");
    const auto earlier = juce::Time (2020, 0, 1, 12, 0);
    existing.setLastModificationTime (earlier);

    const auto before = snapshot();

    const auto good = path ("good.wav"), out = path ("out.wav");

    struct Case
    {
        juce::StringArray arguments;
        int exitCode;
        const char* message;
    };

    const Case cases[] {
        { { path ("missing.wav"), out }, 1, "cannot find the input file" },
        { { path ("folder"), out }, 1, "is a folder" },
        { { path ("text.wav"), out }, 1, "is not a WAV, AIFF or FLAC file" },
        { { path ("corrupt.wav"), out }, 1, "is damaged" },
        { { path ("zero.wav"), out }, 1, "has no audio channels" },
        { { path ("many.wav"), out }, 1, "has 25 channels; the renderer takes at most 24" },
        { { path ("seventeen.wav"), out }, 1, "no layout has 17 speakers" },
        { { "--layout", "7.1.4ch (Tp 45)", good, out }, 1, "\"7.1.4ch (Tp 45\xC2\xB0)\"" },
        { { "--layout", "5.1ch", good, out }, 1, "\"5.1ch\" has 6 speakers, but" },
        { { "--mute", "L30,C", good, out }, 1, "\"Stereo\" has no speaker \"C\"" },
        { { "--solo", "R3O", good, out }, 1, "did you mean \"R30\"" },
        { { good, path ("existing.wav") }, 1, "already exists (--force replaces it)" },
        { { good, path ("nowhere/out.wav") }, 1, "does not exist" },
        { { good, path ("folder"), "--force" }, 1, "is a folder" },
        { { good, good, "--force" }, 1, "is the input file" },
        { { "--plugin", path ("empty.vst3"), good, out }, 1, "No VST 3 plug-in class found" },
        { { "--gain", "20", good, path ("existing.wav"), "--force" }, 2, "outside the plug-in's range" },
        { { "--frobnicate", good, out }, 2, "unknown option --frobnicate" },
        { { good }, 2, "missing OUTPUT file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto run = runTool (c.arguments);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE (run.output.contains (juce::String::fromUTF8 (c.message))) << run.output;
        EXPECT_EQ (snapshot(), before);
    }

    EXPECT_EQ (existing.loadFileAsString(), "an earlier render");
    EXPECT_EQ (existing.getLastModificationTime(), earlier);
}

TEST_F (RenderToolTest, InputThatEndsBeforeItsHeaderSaysIsRefusedAndNothingIsWritten)
{
    // Three seconds of noise at 48 kHz, so that every FLAC frame carries real data.
    constexpr int announced = 144000;
    juce::AudioBuffer<float> noise (2, announced);
    juce::Random random (11);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < announced; ++i)
            noise.setSample (channel, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

    /** Where the sample data of the first chunk with this tag starts: past its 8-byte header and
        `skip` bytes more. */
    const auto dataStart = [] (const juce::MemoryBlock& bytes, const char* tag, int skip)
    {
        const auto* begin = static_cast<const char*> (bytes.getData());
        const auto* end = begin + bytes.getSize();
        const auto* found = std::search (begin, end, tag, tag + 4);
        return found == end ? -1 : (int) (found - begin) + 8 + skip;
    };

    struct Case
    {
        const char* name;
        Format format;
        std::function<void (juce::MemoryBlock&)> damage;
        std::function<juce::String (const juce::MemoryBlock& whole)> found;  // what the message says was found
    };

    const auto keepFirst = [] (std::function<size_t (const juce::MemoryBlock&)> bytesKept)
    {
        return [bytesKept] (juce::MemoryBlock& bytes) { bytes.setSize (bytesKept (bytes)); };
    };
    const auto holds = [] (int frames) { return "the file holds only " + juce::String (frames) + ";"; };

    // FLAC frames are of the encoder's choosing, so how many whole ones survive is not worked out here.
    const Case cases[] {
        // 2 channels of 32-bit float: 8 bytes a frame.
        { "first-1000-bytes.wav", Format::wavFloat, keepFirst ([] (const juce::MemoryBlock&) { return (size_t) 1000; }),
          [&] (const juce::MemoryBlock& whole) { return holds ((1000 - dataStart (whole, "data", 0)) / 8); } },
        { "header-only.wav", Format::wavFloat,
          keepFirst ([&] (const juce::MemoryBlock& bytes) { return (size_t) dataStart (bytes, "data", 0); }),
          [&] (const juce::MemoryBlock&) { return holds (0); } },
        { "last-frame-cut.wav", Format::wavFloat, keepFirst ([] (const juce::MemoryBlock& bytes) { return bytes.getSize() - 3; }),
          [&] (const juce::MemoryBlock&) { return holds (announced - 1); } },
        // 2 channels of 24 bits: 6 bytes a frame, after the SSND chunk's offset and block size.
        { "half.aiff", Format::aiff24, keepFirst ([] (const juce::MemoryBlock& bytes) { return bytes.getSize() / 2; }),
          [&] (const juce::MemoryBlock& whole) { return holds (((int) whole.getSize() / 2 - dataStart (whole, "SSND", 8)) / 6); } },
        { "half.flac", Format::flac16, keepFirst ([] (const juce::MemoryBlock& bytes) { return bytes.getSize() / 2; }),
          [] (const juce::MemoryBlock&) { return juce::String ("the stream holds only "); } },
        { "scrambled-middle.flac", Format::flac16,
          [] (juce::MemoryBlock& bytes)
          {
              for (size_t i = bytes.getSize() / 2; i < bytes.getSize() / 2 + 32; ++i)
                  bytes[i] = (char) (bytes[i] ^ 0x5a);
          },
          [] (const juce::MemoryBlock&) { return juce::String ("the stream is damaged after frame "); } },
    };

    std::vector<juce::String> expectedMessages;

    for (const auto& c : cases)
    {
        const auto file = dir.getChildFile (c.name);
        writeAudio (file, noise, 48000.0, c.format);

        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        const auto whole = bytes;
        c.damage (bytes);
        ASSERT_NE (bytes, whole) << c.name;
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        expectedMessages.push_back (path (c.name) + ": the header announces " + juce::String (announced) + " frames but "
                                    + c.found (whole));
    }

    const auto existing = dir.getChildFile ("existing.wav");
    existing.replaceWithText ("an earlier render");

    const auto before = snapshot();

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].name);

        // Even --force must not let a damaged input replace a file.
        const auto run = runTool ({ "--force", path (cases[i].name), existing.getFullPathName() });
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains (expectedMessages[i])) << run.output;
        EXPECT_TRUE (run.output.contains ("; the file is damaged or incomplete")) << run.output;
        EXPECT_EQ (snapshot(), before);
    }

    EXPECT_EQ (existing.loadFileAsString(), "an earlier render");
}

} // namespace velnor
