// Runs the built tarnwell-render as a user runs it, on small files written here, and checks what it
// writes against references computed here: the embedded responses, decoded independently of the
// plug-in, and lengths worked out by hand. At 192 kHz nothing is resampled, so a rendered impulse
// is the response itself.
//
// Files with a channel mask are written here byte by byte as the mask's documentation lays them
// out, and loudness is checked against figures worked out from ITU-R BS.1770 itself.
//
// Rendering through a DAW is checked against the tool by tarnwell_ardour_check (ArdourCheck.cpp).
//
// Compile definitions (string literals): TARNWELL_RENDER_PROGRAM, TARNWELL_VST3_BUNDLE, TARNWELL_DATA_DIR,
// TARNWELL_FALLBACK_SOFA.

#include "layouts/ImpulseResponseSet.h"
#include "support/ProcessorHarness.h"
#include "support/TestUtilities.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <FLAC/stream_encoder.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <optional>
#include <tuple>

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

    /** A WAV file of 32-bit float samples, laid out as Microsoft documents it: WAVE_FORMAT_EXTENSIBLE
        carrying `mask`, or without one the plain float format, which has no mask. With
        `placeholderSizes` its sizes read 0xFFFFFFFF, as a writer that streams into a pipe leaves
        them. */
    void writeWavByHand (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate,
                         std::optional<juce::uint32> mask, bool placeholderSizes = false, bool ambisonicBFormat = false)
    {
        const auto numChannels = audio.getNumChannels();
        const auto dataBytes = (juce::uint32) (audio.getNumSamples() * numChannels * 4);
        const auto formatBytes = mask.has_value() ? 40u : 18u;
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        out.writeInt ((int) (placeholderSizes ? 0xffffffffu : 4 + 8 + formatBytes + 8 + dataBytes));
        out.write ("WAVEfmt ", 8);
        out.writeInt ((int) formatBytes);
        out.writeShort ((short) (mask.has_value() ? 0xfffe : 3));  // WAVE_FORMAT_EXTENSIBLE, WAVE_FORMAT_IEEE_FLOAT
        out.writeShort ((short) numChannels);
        out.writeInt ((int) rate);
        out.writeInt ((int) rate * numChannels * 4);
        out.writeShort ((short) (numChannels * 4));
        out.writeShort (32);

        if (mask.has_value())
        {
            out.writeShort (22);  // the extension's size
            out.writeShort (32);  // valid bits
            out.writeInt ((int) *mask);
            const unsigned char ieeeFloat[16] = { 3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
            // KSDATAFORMAT_SUBTYPE_AMBISONIC_B_FORMAT_IEEE_FLOAT, {00000003-0721-11d3-8644-c8c1ca000000}
            const unsigned char bFormatFloat[16] = { 3, 0, 0, 0, 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0, 0, 0 };
            out.write (ambisonicBFormat ? bFormatFloat : ieeeFloat, 16);
        }
        else
        {
            out.writeShort (0);
        }

        out.write ("data", 4);
        out.writeInt ((int) (placeholderSizes ? 0xffffffffu : dataBytes));

        for (int i = 0; i < audio.getNumSamples(); ++i)
            for (int channel = 0; channel < numChannels; ++channel)
                out.writeFloat (audio.getSample (channel, i));

        ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
    }

    /** Any file libsndfile writes: CAF inputs here, with a channel layout when given one. */
    void writeWithLibsndfile (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int format,
                              std::vector<int> channelMap = {})
    {
        SF_INFO info {};
        info.samplerate = (int) rate;
        info.channels = audio.getNumChannels();
        info.format = format;
        auto* sound = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
        ASSERT_NE (sound, nullptr) << sf_strerror (nullptr);

        if (! channelMap.empty())
        {
            EXPECT_EQ (sf_command (sound, SFC_SET_CHANNEL_MAP_INFO, channelMap.data(), (int) (channelMap.size() * sizeof (int))), SF_TRUE);
        }

        std::vector<float> interleaved;
        for (int i = 0; i < audio.getNumSamples(); ++i)
            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                interleaved.push_back (audio.getSample (channel, i));

        EXPECT_EQ (sf_writef_float (sound, interleaved.data(), audio.getNumSamples()), audio.getNumSamples());
        sf_close (sound);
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

    /** Any file libsndfile reads (the FLAC and CAF outputs), with its format code. */
    Rendered readWithLibsndfile (const juce::File& file, int* format = nullptr)
    {
        Rendered result;
        SF_INFO info {};
        auto* sound = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);

        if (sound == nullptr)
            return result;

        std::vector<float> interleaved ((size_t) (info.frames * info.channels));
        sf_readf_float (sound, interleaved.data(), info.frames);
        sf_close (sound);

        result.audio.setSize (info.channels, (int) info.frames);
        for (int i = 0; i < (int) info.frames; ++i)
            for (int channel = 0; channel < info.channels; ++channel)
                result.audio.setSample (channel, i, interleaved[(size_t) (i * info.channels + channel)]);

        result.rate = info.samplerate;
        const auto subtype = info.format & SF_FORMAT_SUBMASK;
        result.isFloat = subtype == SF_FORMAT_FLOAT;
        result.bits = subtype == SF_FORMAT_PCM_24 ? 24 : subtype == SF_FORMAT_FLOAT ? 32 : subtype == SF_FORMAT_PCM_16 ? 16 : 0;

        if (format != nullptr)
            *format = info.format & SF_FORMAT_TYPEMASK;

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

    /** Renders in.wav to out.wav as float with these options, and reads it back. */
    std::optional<Rendered> renderInToOut (const juce::StringArray& options)
    {
        auto arguments = options;
        arguments.addArray ({ "--float", "--force", path ("in.wav"), path ("out.wav") });
        const auto run = runTool (arguments);

        if (run.exitCode != 0)
        {
            ADD_FAILURE() << run.output;
            return std::nullopt;
        }

        return readWav (dir.getChildFile ("out.wav"));
    }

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

    juce::File dir = test::makeScratchFolder ("tarnwell-render-test");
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
        // 9.1.6ch is the framework's 9.1.6 set, whose VST 3 L and R are its wide pair; speaker 8 is Lw55.
        { "in16.wav", Format::wavFloat, 16, SpeakerLayoutID::surround916, 8, 4096, { "--float", "--no-tail" }, 4096, 32, 0.0f },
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
        const auto out = renderInToOut (c.options);
        ASSERT_TRUE (out.has_value());
        expectSameAudio (out->audio, expectedEars (SpeakerLayoutID::surround51, c.sounding, 1024 + responseFrames), 1.0e-6f);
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
    // Run from the temporary folder: the demo writes out/tarnwell-demo.wav relative to it, with a
    // home folder of its own, in which the renderer leaves nothing.
    const auto home = dir.getChildFile ("home");
    ASSERT_TRUE (home.createDirectory());
    const auto demo = [&] (const juce::String& options)
    {
        return runCommand ({ "/bin/sh", "-c",
                             "cd \"$0\" && unset XDG_CACHE_HOME XDG_CONFIG_HOME XDG_DATA_HOME && HOME=\"$0/home\" exec \"$1\" --demo Stereo "
                                 + options,
                             dir.getFullPathName(), TARNWELL_RENDER_PROGRAM });
    };

    const auto run = demo ({});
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

    // The unrendered signal goes to a default of its own and leaves the rendered demo alone.
    juce::MemoryBlock rendered;
    ASSERT_TRUE (dir.getChildFile ("out/tarnwell-demo.wav").loadFileAsData (rendered));
    const auto unrendered = demo ("--unrendered");
    ASSERT_EQ (unrendered.exitCode, 0) << unrendered.output;
    EXPECT_EQ (readWav (dir.getChildFile ("out/tarnwell-demo-unrendered.wav")).audio.getNumSamples(), (int) (3.2 * rate));

    juce::MemoryBlock after;
    ASSERT_TRUE (dir.getChildFile ("out/tarnwell-demo.wav").loadFileAsData (after));
    EXPECT_TRUE (after == rendered);
    EXPECT_EQ (home.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no).size(), 0);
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
TEST_F (RenderToolTest, WithoutAMaskTheLayoutIsTheDefaultForTheChannelCount)
{
    // 12 channels are 7.1.4 far more often than anything else; the other counts take the first
    // layout with as many speakers.
    const std::pair<int, const char*> cases[] {
        { 2, "Stereo" },
        { 5, "Quadraphonic+SW" },
        { 6, "5.1ch" },
        { 8, "7.1ch" },
        { 12, "7.1.4ch (Tp 45\xC2\xB0)" },
        { 16, "9.1.6ch (Tp 45\xC2\xB0)" },
        { 22, "22.0ch" },
        { 24, "22.2ch" },
    };

    for (const auto& [numChannels, name] : cases)
    {
        const auto input = dir.getChildFile ("in" + juce::String (numChannels) + ".wav");
        writeWavByHand (input, impulses (numChannels, 16, {}, 0.0f), 48000.0, std::nullopt);

        const auto run = runTool ({ "--dry-run", input.getFullPathName(), path ("out.wav") });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("Layout:   " + juce::String::fromUTF8 (name) + " (the default for "
                                          + juce::String (numChannels) + (numChannels == 1 ? " channel;" : " channels;")))
            << numChannels << " channels: " << run.output;
        EXPECT_FALSE (dir.getChildFile ("out.wav").exists());
    }
}

TEST_F (RenderToolTest, LayoutsAreFoundByNameIdOrAShortFormThatOnlyOneHas)
{
    for (auto numChannels : { 2, 4, 6, 9, 12, 16, 24 })
        writeWavByHand (dir.getChildFile ("in" + juce::String (numChannels) + ".wav"), impulses (numChannels, 16, {}, 0.0f),
                        48000.0, std::nullopt);

    const auto tp45 = juce::String::fromUTF8 ("7.1.4ch (Tp 45\xC2\xB0)");
    const auto tp30 = juce::String::fromUTF8 ("7.1.4ch (Tp 30\xC2\xB0)");

    struct Case
    {
        const char* layout;
        const char* file;
        juce::String chosen;      // empty: refused
        juce::StringArray named;  // what the refusal names
    };

    const Case cases[] {
        { "7.1.4ch (Tp 45\xC2\xB0)", "in12.wav", tp45, {} },
        { "29", "in12.wav", tp45, {} },
        { "27", "in12.wav", tp30, {} },
        { "7.1.4ch (Tp 45deg)", "in12.wav", tp45, {} },
        { "7.1.4ch (Tp 45)", "in12.wav", tp45, {} },
        { "7.1.4 tp 45 degrees", "in12.wav", tp45, {} },
        { "7.1.4CH (TP 30)", "in12.wav", tp30, {} },
        { "5.1", "in6.wav", "5.1ch", {} },
        { "5.1ch", "in6.wav", "5.1ch", {} },
        { "22.2", "in24.wav", "22.2ch", {} },
        { "stereo", "in2.wav", "Stereo", {} },
        { "lfe2", "in2.wav", "LFE2ch", {} },
        { "5.1.5.1ch (Tp 30 90)", "in12.wav", juce::String::fromUTF8 ("5.1.5.1ch (Tp 30? 90\xC2\xB0)"), {} },
        // Short forms that two layouts share: both are named, with their ids.
        { "7.1.4", "in12.wav", {}, { "could be any of", "\"" + tp30 + "\"", "\"" + tp45 + "\"", "(27, 29)" } },
        { "7.1.4ch", "in12.wav", {}, { "could be any of", tp30, tp45 } },
        // The suggestions come from the same matching, so the 7.1.4 layouts are among them.
        { "7.1.5", "in12.wav", {}, { "unknown layout \"7.1.5\"", tp30, tp45 } },
        { "ambix3", "in16.wav", "Ambisonics 3rd order (AmbiX)", {} },
        { "AmbiX2", "in9.wav", "Ambisonics 2nd order (AmbiX)", {} },
        { "foa", "in4.wav", "Ambisonics 1st order (AmbiX)", {} },
        { "Ambisonics 1st order (AmbiX)", "in4.wav", "Ambisonics 1st order (AmbiX)", {} },
        { "44", "in16.wav", "Ambisonics 3rd order (AmbiX)", {} },
        { "45", "in12.wav", {}, { "no layout has the id 45; the ids run from 0 to 44" } },
    };

    for (const auto& c : cases)
    {
        const auto layout = juce::String::fromUTF8 (c.layout);
        SCOPED_TRACE (layout);
        const auto run = runTool ({ "--dry-run", "--layout", layout, path (c.file), path ("out.wav") });

        if (c.chosen.isNotEmpty())
        {
            EXPECT_EQ (run.exitCode, 0) << run.output;
            EXPECT_TRUE (run.output.contains ("Layout:   " + c.chosen + " (as --layout asks)")) << run.output;
            continue;
        }

        EXPECT_EQ (run.exitCode, 1) << run.output;
        for (const auto& text : c.named)
            EXPECT_TRUE (run.output.contains (text)) << text << "\n" << run.output;
    }
}

TEST_F (RenderToolTest, AnAmbisonicBFormatFileIsAFirstOrderFumaScene)
{
    // The same plane wave (from the left and a little up) as a B-format file (W X Y Z, W at
    // 1/√2) and as an AmbiX file (W Y Z X): both render the same ears. A plain 4-channel file
    // stays "Quadraphonic", the default for 4 channels, unless --layout says otherwise.
    const double x = 0.3, y = 0.9, z = 0.3162;
    juce::AudioBuffer<float> fuma (4, 2048), ambix (4, 2048);
    fuma.clear();
    ambix.clear();
    const float fumaGains[] { (float) (1.0 / std::sqrt (2.0)), (float) x, (float) y, (float) z };
    const float ambixGains[] { 1.0f, (float) y, (float) z, (float) x };

    for (int channel = 0; channel < 4; ++channel)
    {
        fuma.setSample (channel, 0, 0.5f * fumaGains[channel]);
        ambix.setSample (channel, 0, 0.5f * ambixGains[channel]);
    }

    writeWavByHand (dir.getChildFile ("bformat.wav"), fuma, responseRate, 0u, false, true);
    writeWavByHand (dir.getChildFile ("ambix.wav"), ambix, responseRate, std::nullopt);

    const auto fromBFormat = runTool ({ "--float", "--force", path ("bformat.wav"), path ("fuma-out.wav") });
    ASSERT_EQ (fromBFormat.exitCode, 0) << fromBFormat.output;
    EXPECT_TRUE (fromBFormat.output.contains ("Layout:   Ambisonics 1st order (AmbiX) (from the file's Ambisonic B-format subtype)"))
        << fromBFormat.output;
    EXPECT_TRUE (fromBFormat.output.contains ("FuMa, decoded onto")) << fromBFormat.output;

    const auto fromAmbix = runTool ({ "--float", "--force", "--layout", "foa", path ("ambix.wav"), path ("ambix-out.wav") });
    ASSERT_EQ (fromAmbix.exitCode, 0) << fromAmbix.output;
    EXPECT_TRUE (fromAmbix.output.contains ("SN3D, decoded onto")) << fromAmbix.output;

    const auto a = readWav (dir.getChildFile ("fuma-out.wav")), b = readWav (dir.getChildFile ("ambix-out.wav"));
    ASSERT_EQ (a.audio.getNumSamples(), b.audio.getNumSamples());
    const auto peak = b.audio.getMagnitude (0, b.audio.getNumSamples());
    ASSERT_GT (peak, 1.0e-3f);

    for (int ear = 0; ear < 2; ++ear)
        EXPECT_LT (test::maxAbsDifference (a.audio.getReadPointer (ear), b.audio.getReadPointer (ear), a.audio.getNumSamples()), 1.0e-5f * peak);

    // The wave is on the left.
    EXPECT_GT (b.audio.getRMSLevel (0, 0, 4096), 1.5f * b.audio.getRMSLevel (1, 0, 4096));

    const auto plain = runTool ({ "--dry-run", path ("ambix.wav"), path ("plain-out.wav") });
    EXPECT_TRUE (plain.output.contains ("Layout:   Quadraphonic")) << plain.output;
}

TEST_F (RenderToolTest, AmbisonicOptionsThatCannotApplyAreRefused)
{
    writeWavByHand (dir.getChildFile ("in4.wav"), impulses (4, 16, {}, 0.0f), 48000.0, std::nullopt);
    writeWavByHand (dir.getChildFile ("in6.wav"), impulses (6, 16, {}, 0.0f), 48000.0, std::nullopt);
    writeWavByHand (dir.getChildFile ("in16.wav"), impulses (16, 16, {}, 0.0f), 48000.0, std::nullopt);
    writeWavByHand (dir.getChildFile ("bformat9.wav"), impulses (9, 16, {}, 0.0f), 48000.0, 0u, false, true);

    struct Case { juce::StringArray arguments; const char* refusal; };

    const Case cases[] = {
        { { "--layout", "ambix1", "--mute", "ACN1", path ("in4.wav") }, "whose channels are no speakers" },
        { { "--layout", "ambix1", "--solo", "ACN0", path ("in4.wav") }, "whose channels are no speakers" },
        { { "--layout", "ambix3", "--ambisonic-normalization", "fuma", path ("in16.wav") }, "FuMa is read for first-order scenes only" },
        { { "--layout", "ambix1", "--ambisonic-normalization", "sn2d", path ("in4.wav") }, "takes sn3d, n3d or fuma" },
        { { "--layout", "5.1", "--ambisonic-normalization", "n3d", path ("in6.wav") }, "is a loudspeaker layout" },
        { { path ("bformat9.wav") }, "B-format files are read as first order" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        auto arguments = c.arguments;
        arguments.insert (0, "--dry-run");
        arguments.add (path ("out.wav"));
        const auto run = runTool (arguments);
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains (c.refusal)) << run.output;
    }

    const auto accepted = runTool ({ "--dry-run", "--layout", "ambix3", "--ambisonic-normalization", "N3D", path ("in16.wav"), path ("out.wav") });
    EXPECT_EQ (accepted.exitCode, 0) << accepted.output;
    EXPECT_TRUE (accepted.output.contains ("N3D, decoded onto")) << accepted.output;
}

TEST_F (RenderToolTest, AChannelMaskChoosesTheLayout)
{
    const auto tp45 = [] (const char* head) { return juce::String (head) + juce::String::fromUTF8 (" (Tp 45\xC2\xB0)"); };

    struct Case
    {
        juce::uint32 mask;
        int numChannels;
        juce::String layoutOption;  // empty: none given
        juce::String expected;      // "Layout:   ..." when rendered, else the refusal's text
        bool refused = false;
    };

    const Case cases[] {
        { 0x3, 2, {}, "Stereo (from the file's channel mask FL FR (0x3))" },
        { 0x7, 3, {}, "LCR (from the file's channel mask FL FR FC (0x7); channels reordered" },
        { 0x33, 4, {}, "Quadraphonic (from the file's channel mask FL FR BL BR (0x33))" },
        { 0x3f, 6, {}, "5.1ch (from the file's channel mask FL FR FC LFE BL BR (0x3F))" },
        { 0x60f, 6, {}, "5.1ch (from the file's channel mask FL FR FC LFE SL SR (0x60F))" },
        { 0x63f, 8, {}, "7.1ch (from the file's channel mask FL FR FC LFE BL BR SL SR (0x63F); channels reordered" },
        { 0x2d60f, 10, {}, tp45 ("5.1.4ch") + " (from the file's channel mask FL FR FC LFE SL SR TFL TFR TBL TBR (0x2D60F))" },
        { 0x563f, 10, {}, tp45 ("7.1.2ch") + " (from the file's channel mask FL FR FC LFE BL BR SL SR TFL TFR (0x563F)" },
        { 0x2d63f, 12, {}, tp45 ("7.1.4ch") + " (from the file's channel mask FL FR FC LFE BL BR SL SR TFL TFR TBL TBR (0x2D63F); channels reordered" },
        // The 30° top layer shares the mask, and is taken when asked for.
        { 0x2d63f, 12, "7.1.4ch (Tp 30)", juce::String::fromUTF8 ("7.1.4ch (Tp 30\xC2\xB0) (as --layout asks; the file's channel mask FL FR FC LFE BL BR SL SR TFL TFR TBL TBR (0x2D63F) fits it") },
        // A mask naming only some channels is passed over; --ignore-mask passes over any.
        { 0x3f, 12, {}, tp45 ("7.1.4ch") + " (the default for 12 channels; its channel mask names only 6 of its 12 channels and is passed over" },
        { 0x33, 6, "5.1", "5.1ch (as --layout asks; the file's channel mask is ignored)" },
        // A mask that contradicts --layout, or fits no layout, is refused naming both.
        { 0x63f, 8, "Octagonal", "has the channel mask FL FR FC LFE BL BR SL SR (0x63F), which is \"7.1ch\", not --layout \"Octagonal\"", true },
        { 0x4, 1, {}, "is a mono file (its channel mask FC (0x4))", true },
        { 0x41f, 6, {}, "has the channel mask FL FR FC LFE BL SR (0x41F), which fits no layout", true },
        { 0x33, 4, "Quadraphonic+SW", "\"Quadraphonic+SW\" has 5 speakers, but", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((int) c.mask) + " " + c.layoutOption);
        writeWavByHand (dir.getChildFile ("in.wav"), impulses (c.numChannels, 16, {}, 0.0f), 48000.0, c.mask);

        juce::StringArray arguments { "--dry-run", path ("in.wav"), path ("out.wav") };
        if (c.layoutOption.isNotEmpty())
            arguments.addArray ({ "--layout", c.layoutOption });
        if (c.expected.contains ("is ignored"))
            arguments.add ("--ignore-mask");

        const auto run = runTool (arguments);
        EXPECT_EQ (run.exitCode, c.refused ? 1 : 0) << run.output;
        EXPECT_TRUE (run.output.contains (c.refused ? c.expected : "Layout:   " + c.expected)) << run.output;
    }
}

TEST_F (RenderToolTest, AMaskedFileFeedsEachSpeakerTheChannelItsMaskNames)
{
    // In the mask's order the back pair comes before the side pair; the layouts' own order has the
    // side pair first. Each case sounds one file channel and names the speaker it must reach.
    struct Case
    {
        juce::uint32 mask;
        int numChannels;
        int fileChannel;
        SpeakerLayoutID layout;
        int speaker;
    };

    const Case cases[] {
        { 0x63f, 8, 4, SpeakerLayoutID::surround71, 6 },        // BL -> Lrs150
        { 0x63f, 8, 7, SpeakerLayoutID::surround71, 5 },        // SR -> Rss110
        { 0x2d63f, 12, 6, SpeakerLayoutID::surround714Tp45, 4 }, // SL -> Lss110
        { 0x2d63f, 12, 11, SpeakerLayoutID::surround714Tp45, 11 }, // TBR -> Rtr135
        { 0x7, 3, 2, SpeakerLayoutID::lcr, 1 },                  // FC -> C, the middle of "LCR"
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((int) c.mask) + " channel " + juce::String (c.fileChannel));
        writeWavByHand (dir.getChildFile ("in.wav"), impulses (c.numChannels, 2048, { c.fileChannel }, 0.5f), responseRate, c.mask);

        const auto run = runTool ({ "--float", "--force", path ("in.wav"), path ("out.wav") });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto out = readWav (dir.getChildFile ("out.wav"));
        expectSameAudio (out.audio, expectedEars (c.layout, { { c.speaker, 0.5f } }, 2048 + responseFrames), 1.0e-6f);
    }
}

TEST_F (RenderToolTest, AMonoFileRendersAsTheLfeOnlyWhenItSaysSoAndElseFeedsTheSpeakerNamed)
{
    // The one layout of one channel is the LFE alone. A mono file that does not say it is the
    // LFE is refused with what would serve it; --mono-to feeds it to one speaker of a layout.
    const auto silence = impulses (1, 16, {}, 0.0f);
    writeWavByHand (dir.getChildFile ("plain.wav"), silence, 48000.0, std::nullopt);
    writeWavByHand (dir.getChildFile ("lfe.wav"), silence, 48000.0, 0x8u);
    writeWithLibsndfile (dir.getChildFile ("mono.caf"), silence, 48000.0, SF_FORMAT_CAF | SF_FORMAT_FLOAT, { SF_CHANNEL_MAP_MONO });

    struct Case
    {
        juce::StringArray arguments;
        int exitCode;
        const char* message;
    };

    const auto lfeNote = "\"LFE\", the one layout of one channel, is a low-frequency speaker alone)";
    const Case cases[] {
        { { path ("plain.wav") }, 1, "plain.wav is a mono file (it has no channel mask). The one layout of one channel, \"LFE\"" },
        { { path ("plain.wav") }, 1, "--layout LFE does that. To hear it from a speaker, feed it to that speaker of a layout: --layout LCR --mono-to C" },
        { { path ("mono.caf") }, 1, "mono.caf is a mono file (its channel layout FC)" },
        { { "--ignore-mask", path ("lfe.wav") }, 1, "(its channel mask LFE (0x8) is ignored)" },
        { { "--layout", "5.1", path ("plain.wav") }, 1, "has 1 channel; --mono-to LABEL feeds a mono file to one speaker of it" },
        { { "--layout", "LCR", "--mono-to", "Ls110", path ("plain.wav") }, 1, "\"LCR\" has no speaker \"Ls110\"" },
        { { "--layout", "5.1", "--mono-to", "C", path ("good.wav") }, 1, "--mono-to takes a mono file; " },
        { { "--dry-run", path ("lfe.wav") }, 0, "Layout:   LFE (from the file's channel mask LFE (0x8); " },
        { { "--dry-run", path ("lfe.wav") }, 0, lfeNote },
        { { "--dry-run", "--layout", "LFE", path ("plain.wav") }, 0, lfeNote },
        { { "--dry-run", "--layout", "5.1", "--mono-to", "C", path ("plain.wav") }, 0, "1 ch, 48000 Hz" },
    };

    writeAudio (dir.getChildFile ("good.wav"), impulses (2, 16, {}, 0.0f), 48000.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        auto arguments = c.arguments;
        arguments.add (path ("out.wav"));
        const auto run = runTool (arguments);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE (run.output.contains (juce::String::fromUTF8 (c.message))) << run.output;
        EXPECT_FALSE (dir.getChildFile ("out.wav").exists());
    }

    // Fed to the centre of "LCR", an impulse comes out as that speaker's responses alone.
    writeWavByHand (dir.getChildFile ("voice.wav"), impulses (1, 2048, { 0 }, 0.5f), responseRate, std::nullopt);
    const auto run = runTool ({ "--float", "--layout", "LCR", "--mono-to", "C", path ("voice.wav"), path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("the mono file feeds C alone")) << run.output;
    expectSameAudio (readWav (dir.getChildFile ("out.wav")).audio,
                     expectedEars (SpeakerLayoutID::lcr, { { 1, 0.5f } }, 2048 + responseFrames), 1.0e-6f);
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

    dir.getChildFile ("backwards.csv").replaceWithText ("seconds,yaw,pitch,roll\n0,0,0,0\n2,10,0,0\n1,20,0,0\n");
    dir.getChildFile ("three.csv").replaceWithText ("0,0,0\n");
    dir.getChildFile ("steep.csv").replaceWithText ("0,0,0,0\n1,20,95,0\n");
    dir.getChildFile ("words.csv").replaceWithText ("seconds,yaw,pitch,roll\n0,ahead,0,0\n");
    dir.getChildFile ("blank.csv").replaceWithText ("# nothing yet\n\n");
    dir.getChildFile ("semicolons.csv").replaceWithText ("seconds;yaw;pitch;roll\n0;0;0;0\n");
    dir.getChildFile ("round.csv").replaceWithText ("0,0,0,0\n1,200,0,0\n");
    writeAudio (dir.getChildFile ("empty.wav"), impulses (2, 0, {}, 0.0f), 48000.0);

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
        { { path ("text.wav"), out }, 1, "is not an audio file that can be read (WAV, RF64, W64, AIFF, CAF, FLAC, Ogg or MP3)" },
        // An empty file, or settings under which nothing sounds, would make a file of silence.
        { { path ("empty.wav"), out }, 1, "empty.wav holds no audio (0 frames)" },
        { { "--mute", "L30,R30", good, out }, 1, "every speaker of \"Stereo\" is switched off" },
        { { "--solo", "L30", "--mute", "L30", good, out }, 1, "every speaker of \"Stereo\" is switched off" },
        { { "--gain", "-48", good, out }, 1, "which mutes it" },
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
        { { "--mono-to", "C", good, out }, 2, "--mono-to goes with --layout" },
        { { "--frobnicate", good, out }, 2, "unknown option --frobnicate" },
        // An output the renderer cannot write is refused before anything is rendered.
        { { good, path ("out.mp3") }, 2, "cannot write .mp3 files" },
        { { good, path ("out.aiff") }, 2, "cannot write .aiff files" },
        { { good, path ("out") }, 2, "has no extension" },
        { { "--format", "ogg", good, out }, 2, "--format ogg is not a format the renderer writes (wav, flac or caf)" },
        { { "--float", good, path ("out.flac") }, 2, "FLAC holds integer samples only" },
        { { "--allow-clip", good, out }, 2, "--allow-clip goes with --normalize" },
        { { "--normalize", "3", good, out }, 2, "--normalize 3 is outside -70 to 0 LUFS" },
        { { "--normalize", "loud", good, out }, 2, "--normalize needs a loudness in LUFS" },
        { { good }, 2, "missing OUTPUT file" },
        // The head: a motion file is read whole before anything is written.
        { { "--head-motion", path ("backwards.csv"), good, out }, 1, "backwards.csv, line 4: the time 1 s does not come after" },
        { { "--head-motion", path ("three.csv"), good, out }, 1, "three.csv, line 1: expected seconds,yaw,pitch,roll as four numbers" },
        { { "--head-motion", path ("steep.csv"), good, out }, 1, "steep.csv, line 2: the pitch 95 is outside -90 to 90 degrees" },
        { { "--head-motion", path ("words.csv"), good, out }, 1, "words.csv, line 2: expected seconds,yaw,pitch,roll" },
        { { "--head-motion", path ("blank.csv"), good, out }, 1, "blank.csv holds no orientations" },
        { { "--head-motion", path ("semicolons.csv"), good, out }, 1, "semicolons.csv, line 1: the fields are separated by semicolons" },
        { { "--head-motion", path ("round.csv"), good, out }, 1, "round.csv, line 2: the yaw 200 is outside -180 to 180 degrees" },
        { { "--head-motion", path ("missing.csv"), good, out }, 1, "missing.csv does not exist" },
        { { "--yaw", "200", good, out }, 2, "--yaw 200 is outside -180 to 180 degrees" },
        { { "--pitch", "up", good, out }, 2, "--pitch needs an angle in degrees" },
        { { "--yaw", "10", "--head-motion", path ("steep.csv"), good, out }, 2, "leave out --yaw, --pitch and --roll" },
        { { "--bypass", "--roll", "5", good, out }, 2, "turning the head has no effect with --bypass" },
        { { "--room-level", "120", good, out }, 2, "--room-level 120 is outside 0 to 100 %" },
        { { "--room-level", "dry", good, out }, 2, "--room-level needs a percentage" },
        { { "--bypass", "--room-level", "0", good, out }, 2, "--room-level has no effect with --bypass" },
        // A listener's own set and room are read and checked before anything is written.
        { { "--room", path ("text.wav"), good, out }, 1, "text.wav is not a SOFA file" },
        { { "--room", path ("missing-room"), good, out }, 1, "missing-room does not exist" },
        { { "--room", dir.getFullPathName(), good, out }, 1, "holds no WAV file named by a speaker label" },
        { { "--bypass", "--room", path ("text.wav"), good, out }, 2, "--room has no effect with --bypass" },
        { { "--hrtf", path ("text.wav"), good, out }, 1, "text.wav is not a SOFA file" },
        { { "--hrtf", path ("missing.sofa"), good, out }, 1, "missing.sofa does not exist" },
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

TEST_F (RenderToolTest, TheListenersHeadTurnsAsTheOptionsOrAMotionFileSay)
{
    // Impulses on the centre speaker of 5.1ch; the ear that hears its direct sound first says
    // which way the head faces: a head turned left hears a speaker ahead on its right.
    constexpr double rate = 48000.0;
    const double impulseTimes[] { 0.5, 1.0, 1.75 };
    juce::AudioBuffer<float> input (6, (int) (2.0 * rate));
    input.clear();
    for (auto time : impulseTimes)
        input.setSample (2, (int) (time * rate), 1.0f);
    writeAudio (dir.getChildFile ("in.wav"), input, rate);

    // Yaw from 150 degrees over the back to -90: the shorter way is 120 degrees of turning to
    // the left, so at half a second the head faces straight back and at one second 150 degrees
    // to the right (the long way, through the front, it would face 90 and 30 degrees left).
    dir.getChildFile ("turn.csv").replaceWithText ("# a head turning over its shoulder\nseconds, yaw, pitch, roll\n0,150,0,0\n2,-90,0,0\n");

    /** Left ear's onset minus the right's, in samples, for the impulse at this time: positive
        when the right ear hears it first. */
    const auto interauralDelay = [&] (const juce::AudioBuffer<float>& ears, double time)
    {
        const auto start = (int) (time * rate);
        const auto onset = [&] (int ear)
        {
            for (int i = start; i < start + 480; ++i)
                if (std::abs (ears.getSample (ear, i)) > 0.05f)
                    return i - start;
            return 480;
        };
        return onset (0) - onset (1);
    };

    struct Case
    {
        juce::StringArray options;
        int expectedSign[3];  // of the delay, per impulse; 0: within two samples
    };

    const Case cases[] {
        { {}, { 0, 0, 0 } },
        { { "--yaw", "90" }, { 1, 1, 1 } },
        { { "--yaw=-60deg", "--pitch", "10" }, { -1, -1, -1 } },
        { { "--head-motion", path ("turn.csv") }, { 0, -1, -1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options.joinIntoString (" "));
        const auto out = renderInToOut (c.options);
        ASSERT_TRUE (out.has_value());

        for (int k = 0; k < 3; ++k)
        {
            const auto delay = interauralDelay (out->audio, impulseTimes[k]);
            SCOPED_TRACE ("impulse at " + juce::String (impulseTimes[k]) + " s: delay " + juce::String (delay));

            if (c.expectedSign[k] == 0)
                EXPECT_LE (std::abs (delay), 2);
            else
                EXPECT_GE (delay * c.expectedSign[k], 10);
        }
    }
}

TEST_F (RenderToolTest, AListenersOwnSetReplacesTheDirectSoundsAndLeavesTheRoom)
{
    // Impulses on the front left speaker of 5.1ch. The plug-in hears the set the renderer names:
    // the built-in set read from its own file changes nothing; another head's set changes the
    // direct sound and nothing after it.
    constexpr double rate = 48000.0;
    writeAudio (dir.getChildFile ("in.wav"), impulses (6, 4800, { 0 }, 0.5f), rate);

    const auto plain = renderInToOut ({});
    const auto builtIn = renderInToOut ({ "--hrtf", juce::File (TARNWELL_DATA_DIR).getChildFile ("thk-ku100-hrir/HRIR_L2702.sofa").getFullPathName() });
    const auto other = renderInToOut ({ "--hrtf", TARNWELL_FALLBACK_SOFA });
    ASSERT_TRUE (plain && builtIn && other);

    // The direct sound ends 2.5 ms after the response's first arrival; allow 4.
    const auto frames = plain->audio.getNumSamples();
    int firstArrival = 0;
    while (firstArrival < frames && std::abs (plain->audio.getSample (0, firstArrival)) < 0.1f * plain->audio.getMagnitude (0, 0, frames))
        ++firstArrival;
    const auto directEnd = firstArrival + (int) (0.004 * rate);

    for (int ear = 0; ear < 2; ++ear)
    {
        EXPECT_EQ (test::maxAbsDifference (builtIn->audio.getReadPointer (ear), plain->audio.getReadPointer (ear), frames), 0.0f);
        EXPECT_GT (test::maxAbsDifference (other->audio.getReadPointer (ear), plain->audio.getReadPointer (ear), directEnd),
                   0.05f * plain->audio.getMagnitude (ear, 0, frames));
        EXPECT_LE (test::maxAbsDifference (other->audio.getReadPointer (ear) + directEnd, plain->audio.getReadPointer (ear) + directEnd,
                                     frames - directEnd), 1.0e-6f * plain->audio.getMagnitude (ear, 0, frames));
    }

    const auto run = runTool ({ "--hrtf", TARNWELL_FALLBACK_SOFA, "--dry-run", path ("in.wav"), path ("dry.wav") });
    EXPECT_TRUE (run.output.contains ("MIT_KEMAR_normal_pinna.sofa: 710 directions, 512 taps at 44100 Hz; sparse")) << run.output;
}

TEST_F (RenderToolTest, AHeadphoneCorrectionSoundsAsThePluginPlaysIt)
{
    // The same stereo noise through the renderer with --headphone-eq and through the plug-in
    // in this process with the same file chosen in its session: the same ears.
    constexpr double rate = 48000.0;
    const auto input = test::makeNoise (2, 9600, 21, 0.25f);
    writeAudio (dir.getChildFile ("in.wav"), input, rate);

    const auto parametric = dir.getChildFile ("HD 600 ParametricEQ.txt");
    parametric.replaceWithText ("Preamp: -6 dB\nFilter 1: ON PK Fc 105 Hz Gain -2.3 dB Q 0.70\n"
                                "Filter 2: ON HSC Fc 8000 Hz Gain 4 dB Q 0.7\nFilter 3: OFF LP Fc 100 Hz\n");
    juce::AudioBuffer<float> fir (2, 480);
    fir.clear();
    fir.setSample (0, 0, 0.7f);
    fir.setSample (0, 37, -0.2f);
    fir.setSample (1, 3, 0.5f);
    fir.setSample (1, 400, 0.1f);
    writeAudio (dir.getChildFile ("ears.wav"), fir, 44100.0);

    const auto plain = renderInToOut ({ "--layout", "Stereo" });
    ASSERT_TRUE (plain);

    for (const auto* name : { "HD 600 ParametricEQ.txt", "ears.wav" })
    {
        SCOPED_TRACE (name);
        const auto file = dir.getChildFile (name);
        const auto rendered = renderInToOut ({ "--layout", "Stereo", "--headphone-eq", file.getFullPathName() });
        ASSERT_TRUE (rendered);

        test::ProcessorHarness harness;
        harness.prepare (rate, 512);
        harness.setLayout (SpeakerLayoutID::stereo);
        ASSERT_TRUE (harness.processor.getHeadphoneEq().choose (file)) << harness.processor.getHeadphoneEq().getProblem();
        ASSERT_TRUE (harness.settle());
        harness.processor.reset();

        const auto frames = rendered->audio.getNumSamples();
        juce::AudioBuffer<float> padded (2, frames);
        padded.clear();
        for (int channel = 0; channel < 2; ++channel)
            padded.copyFrom (channel, 0, input, channel, 0, input.getNumSamples());

        const auto played = test::renderBlocks (padded, 512, 2, [&] (juce::AudioBuffer<float>& block) { harness.process (block); });
        const auto peak = played.getMagnitude (0, frames);

        for (int ear = 0; ear < 2; ++ear)
        {
            EXPECT_LE (test::maxAbsDifference (rendered->audio.getReadPointer (ear), played.getReadPointer (ear), frames), 1.0e-6f * peak);
            EXPECT_GT (test::maxAbsDifference (rendered->audio.getReadPointer (ear), plain->audio.getReadPointer (ear), frames), 0.05f * peak);
        }
    }

    const auto run = runTool ({ "--headphone-eq", parametric.getFullPathName(), "--dry-run", path ("in.wav"), path ("dry.wav") });
    EXPECT_TRUE (run.output.contains (juce::String::fromUTF8 ("Headphones: HD 600 ParametricEQ.txt (2 filters (1 off), preamp \xe2\x88\x92" "6.0 dB)")))
        << run.output;
    EXPECT_TRUE (runTool ({ "--dry-run", path ("in.wav"), path ("dry.wav") }).output.contains ("Headphones: as they are")) << run.output;
}

namespace
{
    /** The input through the plug-in in this process, in blocks of 512, followed by silence to
        `frames` in all. */
    juce::AudioBuffer<float> playThrough (test::ProcessorHarness& harness, const juce::AudioBuffer<float>& input, int frames)
    {
        juce::AudioBuffer<float> padded (harness.numBufferChannels(), frames);
        padded.clear();

        for (int channel = 0; channel < input.getNumChannels(); ++channel)
            padded.copyFrom (channel, 0, input, channel, 0, input.getNumSamples());

        return test::renderBlocks (padded, 512, padded.getNumChannels(), [&] (juce::AudioBuffer<float>& block) { harness.process (block); });
    }
} // namespace

TEST_F (RenderToolTest, TheRoomLevelSoundsAsThePluginPlaysIt)
{
    // The same 5.1 noise through the renderer with --room-level and through the plug-in in this
    // process with "Room" at that amount: the same ears. The whole room is the render of before.
    constexpr double rate = 48000.0;
    const auto input = test::makeNoise (6, 9600, 23, 0.25f);
    writeAudio (dir.getChildFile ("in.wav"), input, rate);

    const auto plain = renderInToOut ({ "--layout", "5.1" });
    const auto whole = renderInToOut ({ "--layout", "5.1", "--room-level", "100" });
    ASSERT_TRUE (plain && whole);
    for (int ear = 0; ear < 2; ++ear)
        EXPECT_EQ (test::maxAbsDifference (plain->audio.getReadPointer (ear), whole->audio.getReadPointer (ear), plain->audio.getNumSamples()), 0.0f);

    for (const auto amount : { 0.0f, 35.0f })
    {
        SCOPED_TRACE (amount);
        const auto rendered = renderInToOut ({ "--layout", "5.1", "--room-level", juce::String (amount) });
        ASSERT_TRUE (rendered);

        test::ProcessorHarness harness (juce::AudioChannelSet::create5point1());
        harness.prepare (rate, 512);
        harness.setLayout (SpeakerLayoutID::surround51);
        harness.setParameter (ParameterIDs::room, amount);
        ASSERT_TRUE (harness.settle());
        harness.processor.reset();

        const auto frames = rendered->audio.getNumSamples();
        const auto played = playThrough (harness, input, frames);
        const auto peak = played.getMagnitude (0, frames);

        for (int ear = 0; ear < 2; ++ear)
        {
            EXPECT_LE (test::maxAbsDifference (rendered->audio.getReadPointer (ear), played.getReadPointer (ear), frames), 1.0e-6f * peak);
            EXPECT_GT (test::maxAbsDifference (rendered->audio.getReadPointer (ear), plain->audio.getReadPointer (ear), frames), 0.05f * peak);
        }
    }

    const auto dry = runTool ({ "--room-level", "0", "--dry-run", path ("in.wav"), path ("dry.wav") });
    EXPECT_TRUE (dry.output.contains ("Room:     none: the direct sounds alone")) << dry.output;
    EXPECT_TRUE (runTool ({ "--dry-run", path ("in.wav"), path ("dry.wav") }).output.contains ("Room:     the measured room, all of it"));
}

TEST_F (RenderToolTest, TheListenersOwnRoomSoundsAsThePluginPlaysIt)
{
    // A room as a user exports it, five of the library's measurements named by direction, through
    // the renderer with --room (and --room-level) and through the plug-in in this process with
    // the same room chosen: the same ears, and a tail as long as the room's responses.
    constexpr double rate = 48000.0;
    const auto room = dir.getChildFile ("studio");
    room.createDirectory();

    for (const auto& [measured, name] : { std::pair { "M+030", "az+030_el+00" }, std::pair { "M-030", "az-030_el+00" },
                                          std::pair { "M+000", "az+000_el+00" }, std::pair { "M+110", "az+110_el+00" },
                                          std::pair { "M-110", "az-110_el+00" } })
        ASSERT_TRUE (juce::File (TARNWELL_DATA_DIR).getChildFile (juce::String ("bbcrd-brirs/BBCRD_LR_") + measured + ".wav")
                         .copyFileTo (room.getChildFile (juce::String (name) + ".wav")));

    const auto input = test::makeNoise (6, 9600, 29, 0.25f);
    writeAudio (dir.getChildFile ("in.wav"), input, rate);
    const auto builtIn = renderInToOut ({ "--layout", "5.1" });
    ASSERT_TRUE (builtIn);

    for (const auto amount : { 100.0f, 40.0f })
    {
        SCOPED_TRACE (amount);
        const auto rendered = renderInToOut ({ "--layout", "5.1", "--room", room.getFullPathName(), "--room-level", juce::String (amount) });
        ASSERT_TRUE (rendered);

        test::ProcessorHarness harness (juce::AudioChannelSet::create5point1());
        harness.prepare (rate, 512);
        harness.setLayout (SpeakerLayoutID::surround51);
        harness.setParameter (ParameterIDs::room, amount);
        auto& session = harness.processor.getOwnRoom();
        session.choose (room);
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! session.isLoading(); }, 20000));
        ASSERT_NE (session.getRoom(), nullptr) << session.getProblem();
        ASSERT_TRUE (harness.settle());
        harness.processor.reset();

        const auto frames = rendered->audio.getNumSamples();
        EXPECT_EQ (frames, input.getNumSamples() + (int) std::ceil (session.getRoom()->getLongestResponseSeconds() * rate));

        const auto played = playThrough (harness, input, frames);
        const auto peak = played.getMagnitude (0, frames);

        for (int ear = 0; ear < 2; ++ear)
        {
            EXPECT_LE (test::maxAbsDifference (rendered->audio.getReadPointer (ear), played.getReadPointer (ear), frames), 1.0e-6f * peak);
            // The same measurements as the library's, but for the low-frequency speaker, which
            // takes the centre's room here: close, and not the same.
            EXPECT_GT (test::maxAbsDifference (rendered->audio.getReadPointer (ear), builtIn->audio.getReadPointer (ear),
                                               builtIn->audio.getNumSamples()), 0.01f * peak);
        }
    }

    const auto dry = runTool ({ "--layout", "5.1", "--room", room.getFullPathName(), "--dry-run", path ("in.wav"), path ("dry.wav") });
    EXPECT_TRUE (dry.output.contains ("Room:     \"studio\", all of it")) << dry.output;
    EXPECT_TRUE (dry.output.contains ("Measured: L30 R30 C Ls110 Rs110; completed: LFE (from az+000_el+00.wav, 26")) << dry.output;
}

TEST_F (RenderToolTest, ABadHeadphoneCorrectionIsRefusedBeforeAnythingIsWritten)
{
    writeAudio (dir.getChildFile ("in.wav"), test::makeNoise (2, 480, 3), 44100.0);
    dir.getChildFile ("type.txt").replaceWithText ("Preamp: -3 dB\nFilter 1: ON XX Fc 100 Hz Gain 1 dB Q 1\n");
    dir.getChildFile ("nyquist.txt").replaceWithText ("Filter 1: ON PK Fc 23000 Hz Gain 1 dB Q 1\n");
    dir.getChildFile ("set.sofa").replaceWithData ("\x89HDF\r\n\x1a\n", 8);
    const auto before = snapshot();

    const std::pair<const char*, const char*> cases[] = {
        { "type.txt", "type.txt: line 2: unknown filter type \"XX\"" },
        { "nyquist.txt", "nyquist.txt: line 1: Fc 23000 Hz is at or above half the sample rate (22050 Hz)" },
        { "set.sofa", "set.sofa is not a SOFA file, or is damaged or cut short" },
        { "missing.txt", "missing.txt does not exist" },
    };

    for (const auto& [name, message] : cases)
    {
        SCOPED_TRACE (name);
        const auto run = runTool ({ "--headphone-eq", path (name), path ("in.wav"), path ("out.wav") });
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains (message)) << run.output;
        EXPECT_EQ (snapshot(), before);
    }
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


//==============================================================================
TEST_F (RenderToolTest, TheOutputFormatFollowsTheExtensionOrFormatOption)
{
    writeAudio (dir.getChildFile ("in.wav"), impulses (2, 4096, { 1 }, 0.5f), responseRate);
    const auto quantum24 = 1.0f / 8388608.0f;

    struct Case
    {
        const char* output;
        juce::StringArray options;
        int format;
        int bits;
    };

    const Case cases[] {
        { "out.flac", {}, SF_FORMAT_FLAC, 24 },
        { "out.FLAC", {}, SF_FORMAT_FLAC, 24 },
        { "out.caf", {}, SF_FORMAT_CAF, 24 },
        { "out.caf", { "--float" }, SF_FORMAT_CAF, 32 },
        { "out.wav", {}, SF_FORMAT_WAV, 24 },
        { "out.bin", { "--format", "flac" }, SF_FORMAT_FLAC, 24 },
        { "out.wav", { "--format", "caf" }, SF_FORMAT_CAF, 24 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.output) + " " + c.options.joinIntoString (" "));
        auto arguments = c.options;
        arguments.addArray ({ "--force", path ("in.wav"), path (c.output) });
        const auto run = runTool (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        int format = 0;
        const auto out = readWithLibsndfile (dir.getChildFile (c.output), &format);
        EXPECT_EQ (format, c.format);
        EXPECT_EQ (out.bits, c.bits);
        EXPECT_EQ (out.rate, responseRate);
        ASSERT_EQ (out.audio.getNumSamples(), 4096 + responseFrames);
        expectSameAudio (out.audio, expectedEars (SpeakerLayoutID::stereo, { { 1, 0.5f } }, 4096 + responseFrames), 1.0e-6f,
                         c.bits == 24 ? 2.0f * quantum24 : 0.0f);
    }
}

TEST_F (RenderToolTest, StandardInputAndOutputCarryWholeFiles)
{
    // An impulse on the right speaker of a stereo file, at the responses' own rate, so that what
    // comes out is the response itself. The streams are what the usual tools send into a pipe:
    // a WAV file whose sizes are placeholders, a FLAC file, a CAF file.
    constexpr int numFrames = 3000;
    const auto input = impulses (2, numFrames, { 1 }, 0.5f);
    writeWavByHand (dir.getChildFile ("streamed.wav"), input, responseRate, 0x3, true);
    writeFlac (dir.getChildFile ("in.flac"), input, responseRate);
    writeWithLibsndfile (dir.getChildFile ("in.caf"), input, responseRate, SF_FORMAT_CAF | SF_FORMAT_FLOAT);
    writeAudio (dir.getChildFile ("in.wav"), input, responseRate);

    const auto expected = expectedEars (SpeakerLayoutID::stereo, { { 1, 0.5f } }, numFrames + responseFrames);
    const auto quantum24 = 1.0f / 8388608.0f;

    struct Case
    {
        const char* name;
        const char* script;  // run by sh with the tool as $1, in the scratch folder
        const char* output;
        float absoluteTolerance;  // the 24-bit output's quantisation, and the 16-bit FLAC input's
    };

    const Case cases[] {
        { "WAV with placeholder sizes in", "cat streamed.wav | \"$1\" --float - out.wav", "out.wav", 0.0f },
        { "FLAC in", "cat in.flac | \"$1\" --float - out.wav", "out.wav", 0.0f },
        { "CAF in", "cat in.caf | \"$1\" --float - out.wav", "out.wav", 0.0f },
        { "WAV out", "\"$1\" in.wav - | cat > piped.wav", "piped.wav", 2.0f * quantum24 },
        { "FLAC out", "\"$1\" --format flac in.wav - | cat > piped.flac", "piped.flac", 2.0f * quantum24 },
        { "both", "cat in.wav | \"$1\" --float - - | cat > piped.wav", "piped.wav", 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        dir.getChildFile (c.output).deleteFile();
        const auto run = runCommand ({ "/bin/sh", "-c", juce::String ("cd \"$2\" && ") + c.script, "sh", TARNWELL_RENDER_PROGRAM,
                                       dir.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("Loudness: ")) << "the summary goes to standard error: " << run.output;

        const auto out = readWithLibsndfile (dir.getChildFile (c.output));
        EXPECT_EQ (out.rate, responseRate);
        ASSERT_EQ (out.audio.getNumSamples(), numFrames + responseFrames);
        expectSameAudio (out.audio, expected, 1.0e-6f, c.absoluteTolerance);
    }

    // Standard output holds the file and nothing else: its size is the file's own.
    const auto piped = dir.getChildFile ("piped.wav");
    juce::FileInputStream header (piped);
    header.setPosition (4);
    EXPECT_EQ ((juce::int64) header.readInt() + 8, piped.getSize());

    // A stream that is no audio is refused, and nothing reaches standard output.
    dir.getChildFile ("text.txt").replaceWithText ("just some words\n");
    const auto refused = runCommand ({ "/bin/sh", "-c", "cd \"$2\" && cat text.txt | \"$1\" - - > from-text.wav", "sh",
                                       TARNWELL_RENDER_PROGRAM, dir.getFullPathName() });
    EXPECT_EQ (refused.exitCode, 1) << refused.output;
    EXPECT_TRUE (refused.output.contains ("standard input is not an audio file that can be read")) << refused.output;
    EXPECT_EQ (dir.getChildFile ("from-text.wav").getSize(), 0);
}

//==============================================================================
namespace
{
    /** The two biquads ITU-R BS.1770 specifies for its K-weighting at 48 kHz: the shelving
        pre-filter and the RLB high-pass (b0, b1, b2, a1, a2). */
    constexpr double kWeightingStages[2][5] {
        { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 },
        { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 },
    };

    /** The gain of the K-weighting at `frequency`. */
    double kWeightingPowerGain (double frequency)
    {
        using Complex = std::complex<double>;
        const auto z = std::exp (Complex (0.0, -2.0 * juce::MathConstants<double>::pi * frequency / 48000.0));  // z^-1
        Complex gain = 1.0;

        for (const auto& c : kWeightingStages)
            gain *= (c[0] + c[1] * z + c[2] * z * z) / (1.0 + c[3] * z + c[4] * z * z);

        return std::norm (gain);
    }

    /** The mean square of one channel at 48 kHz after the K-weighting, run sample by sample. */
    double kWeightedMeanSquare (const float* samples, int numSamples)
    {
        std::vector<double> signal (samples, samples + numSamples);

        for (const auto& c : kWeightingStages)
        {
            double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

            for (auto& value : signal)
            {
                const auto y = c[0] * value + c[1] * x1 + c[2] * x2 - c[3] * y1 - c[4] * y2;
                std::tie (x2, x1, y2, y1) = std::make_tuple (x1, value, y1, y);
                value = y;
            }
        }

        double sum = 0.0;
        for (auto value : signal)
            sum += value * value;

        return sum / numSamples;
    }

    /** BS.1770's loudness of a steady sine of this amplitude and frequency on both channels of a
        stereo pair (channel weights 1): each channel's K-weighted mean square is
        G * amplitude^2 / 2, so L = -0.691 + 10 log10 (2 * G * amplitude^2 / 2). The gates pass a
        steady signal whole. */
    double sineLoudness (double amplitude, double frequency)
    {
        return -0.691 + 10.0 * std::log10 (kWeightingPowerGain (frequency) * amplitude * amplitude);
    }

    juce::AudioBuffer<float> stereoSine (double amplitude, double frequency, double rate, int numFrames)
    {
        juce::AudioBuffer<float> sine (2, numFrames);
        for (int i = 0; i < numFrames; ++i)
            for (int channel = 0; channel < 2; ++channel)
                sine.setSample (channel, i, (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate)));
        return sine;
    }

    /** The number before `unit` on the summary line that starts with `label`. */
    double summaryFigure (const juce::String& output, const juce::String& label, const juce::String& unit)
    {
        const auto line = output.fromFirstOccurrenceOf ("\n" + label, false, false).upToFirstOccurrenceOf ("\n", false, false);
        return line.upToFirstOccurrenceOf (" " + unit, false, false).fromLastOccurrenceOf (" ", false, false).getDoubleValue();
    }
} // namespace

TEST_F (RenderToolTest, TheSummaryGivesLoudnessAndTruePeakAsBs1770Defines)
{
    // A 1 kHz sine at half scale on both ears, passed through unprocessed. 48 kHz is 48 samples a
    // cycle, so the sine's crest is a sample: its true peak is its amplitude.
    constexpr double rate = 48000.0, amplitude = 0.5;
    writeAudio (dir.getChildFile ("sine.wav"), stereoSine (amplitude, 1000.0, rate, (int) (5 * rate)), rate);

    const auto expectedLufs = sineLoudness (amplitude, 1000.0);
    ASSERT_NEAR (expectedLufs, 20.0 * std::log10 (amplitude), 0.01) << "BS.1770 scales its K-weighting to unity at 1 kHz";

    const auto run = runTool ({ "--bypass", "--no-tail", "--float", path ("sine.wav"), path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_NEAR (summaryFigure (run.output, "Loudness: ", "LUFS"), expectedLufs, 0.05) << run.output;
    EXPECT_NEAR (summaryFigure (run.output, "Loudness: ", "dBTP"), 20.0 * std::log10 (amplitude), 0.05) << run.output;
}

TEST_F (RenderToolTest, NormalizeScalesTheRenderedResultToTheTargetLoudness)
{
    // A quiet sine, passed through unprocessed, so that the scale is known from BS.1770 alone.
    constexpr double rate = 48000.0, amplitude = 0.05;
    writeAudio (dir.getChildFile ("sine.wav"), stereoSine (amplitude, 1000.0, rate, (int) (5 * rate)), rate);
    const auto measured = sineLoudness (amplitude, 1000.0);  // about -26 LUFS

    struct Case
    {
        double target;
        juce::StringArray options;
        int exitCode;
    };

    const Case cases[] {
        { -23.0, { "--float" }, 0 },
        // +14 dB: beyond what the plug-in's own gain could give (+6 dB), so it is applied after it.
        { -12.0, { "--gain", "-6" }, 0 },
        // A true peak of 0 dBTP is above the -1 dBTP ceiling: refused, unless clipping is allowed.
        { 0.0, { "--float" }, 1 },
        { 0.0, { "--float", "--allow-clip" }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.target) + " " + c.options.joinIntoString (" "));
        const auto existing = dir.getChildFile ("out.wav");
        existing.replaceWithText ("an earlier render");
        const auto before = snapshot();

        auto arguments = c.options;
        arguments.addArray ({ "--bypass", "--no-tail", "--force", "--normalize", juce::String (c.target), path ("sine.wav"),
                              path ("out.wav") });
        const auto run = runTool (arguments);
        ASSERT_EQ (run.exitCode, c.exitCode) << run.output;

        if (c.exitCode != 0)
        {
            EXPECT_TRUE (run.output.contains ("above -1.0 dBTP; choose a lower target, or --allow-clip")) << run.output;
            EXPECT_EQ (snapshot(), before);
            continue;
        }

        const auto expectedAmplitude = amplitude * std::pow (10.0, (c.target - measured) / 20.0);
        const auto out = readWav (existing);
        ASSERT_EQ (out.audio.getNumSamples(), (int) (5 * rate));
        EXPECT_NEAR (out.audio.getMagnitude (0, 0, out.audio.getNumSamples()), expectedAmplitude, 0.01 * expectedAmplitude);
        EXPECT_NEAR (summaryFigure (run.output, "Loudness: ", "LUFS"), c.target, 0.05) << run.output;
        EXPECT_FALSE (run.output.contains ("exceeded full scale")) << run.output;
    }
}

TEST_F (RenderToolTest, TheSummaryAndWarningsAreOfTheSamplesWrittenAndNormalizingScalesPastThePluginsCeiling)
{
    // A 1 kHz sine at 1.5 on both ears, passed through unprocessed (--bypass still applies the
    // gain and the plug-in's ceiling of 2.0). 48 kHz is 48 samples a cycle.
    constexpr double rate = 48000.0, amplitude = 1.5;
    constexpr int numFrames = (int) (2 * rate);
    const auto sine = stereoSine (amplitude, 1000.0, rate, numFrames);
    writeAudio (dir.getChildFile ("loud.wav"), sine, rate);

    const auto render = [&] (const juce::StringArray& options)
    {
        auto arguments = options;
        arguments.addArray ({ "--bypass", "--no-tail", "--force", path ("loud.wav"), path ("out.wav") });
        return runTool (arguments);
    };

    const auto countAtLeast = [] (const juce::AudioBuffer<float>& audio, float level)
    {
        int count = 0;
        for (int ear = 0; ear < 2; ++ear)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                count += std::abs (audio.getSample (ear, i)) >= level ? 1 : 0;
        return count;
    };

    const auto warnedCount = [] (const juce::String& output, const juce::String& before)
    {
        return output.fromFirstOccurrenceOf (before, false, false).getIntValue();
    };

    // More than the plug-in applies is refused, not quietly held at +6 dB.
    const auto tooMuch = render ({ "--float", "--gain", "12" });
    EXPECT_EQ (tooMuch.exitCode, 2) << tooMuch.output;
    EXPECT_TRUE (tooMuch.output.contains ("--gain 12 is outside the plug-in's range of -48 to +6 dB")) << tooMuch.output;
    EXPECT_FALSE (dir.getChildFile ("out.wav").exists());

    // At +6 dB the plug-in's ceiling flattens the tops, which --float writes as they are; the
    // warning counts them.
    {
        const auto run = render ({ "--float", "--gain", "6" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto out = readWav (dir.getChildFile ("out.wav"));
        const auto flat = countAtLeast (out.audio, 2.0f);
        EXPECT_GT (flat, numFrames / 2);
        EXPECT_EQ (warnedCount (run.output, "warning: the plug-in clipped "), flat) << run.output;
        EXPECT_NEAR (out.audio.getMagnitude (0, numFrames), 2.0f, 1.0e-6f);
    }

    // Normalized, the scaling happens after the plug-in and its ceiling never touches the
    // signal: the result is the sine, whole, at the target's level (0 LUFS, a peak of 1.0).
    {
        const auto run = render ({ "--float", "--gain", "6", "--normalize", "0", "--allow-clip" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_FALSE (run.output.contains ("clipped")) << run.output;
        const auto expected = stereoSine (amplitude * std::pow (10.0, -sineLoudness (amplitude, 1000.0) / 20.0), 1000.0, rate, numFrames);
        expectSameAudio (readWav (dir.getChildFile ("out.wav")).audio, expected, 1.0e-2f);
    }

    // A 24-bit file clips at full scale: the summary's figures are those of the clipped samples,
    // whose loudness BS.1770 gives from their K-weighted mean squares (a steady signal passes
    // the gates whole).
    {
        const auto run = render ({});
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto out = readWav (dir.getChildFile ("out.wav"));
        EXPECT_EQ (warnedCount (run.output, "warning: "), countAtLeast (out.audio, 1.0f - 1.0f / 8388608.0f)) << run.output;
        EXPECT_TRUE (run.output.contains ("samples exceeded full scale and were clipped in the file")) << run.output;

        const auto loudness = -0.691 + 10.0 * std::log10 (kWeightedMeanSquare (out.audio.getReadPointer (0), numFrames)
                                                          + kWeightedMeanSquare (out.audio.getReadPointer (1), numFrames));
        EXPECT_NEAR (summaryFigure (run.output, "Peak:     left ", "dBFS"), 0.0, 0.05) << run.output;
        EXPECT_NEAR (summaryFigure (run.output, "Loudness: ", "LUFS"), loudness, 0.1) << run.output;
        EXPECT_LT (summaryFigure (run.output, "Loudness: ", "dBTP"), 1.0) << run.output;
    }
}

} // namespace velnor
