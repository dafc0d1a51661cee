#include "headphones/HeadphoneCorrection.h"
#include "support/TestUtilities.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace velnor
{
namespace
{
    constexpr double pi = 3.14159265358979323846;

    std::shared_ptr<const HeadphoneCorrection> correctionOf (const juce::String& text, double sampleRate = 48000.0,
                                                             const juce::String& name = "test.txt")
    {
        juce::MemoryBlock contents (text.toRawUTF8(), text.getNumBytesAsUTF8());
        return HeadphoneCorrection::fromContents (contents, name, sampleRate);
    }

    /** A correction's filter at a rate, run on an impulse in the left ear and one in the right. */
    std::array<std::vector<float>, 2> impulseResponses (const HeadphoneCorrection& correction, double sampleRate, int length)
    {
        HeadphoneFilter filter (correction.designAt (sampleRate), 512);
        std::array<std::vector<float>, 2> ears { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
        ears[0][0] = ears[1][0] = 1.0f;

        for (int offset = 0; offset < length; offset += 512)
            filter.process (ears[0].data() + offset, ears[1].data() + offset, std::min (512, length - offset));

        return ears;
    }

    /** The magnitude in dB of a response at one frequency, by a direct Fourier sum. */
    double measuredDb (const std::vector<float>& response, double frequency, double sampleRate)
    {
        std::complex<double> sum;

        for (size_t n = 0; n < response.size(); ++n)
            sum += (double) response[n] * std::polar (1.0, -2.0 * pi * frequency * (double) n / sampleRate);

        return 20.0 * std::log10 (std::abs (sum));
    }

    std::vector<double> logFrequencies (double low, double high, int count)
    {
        std::vector<double> frequencies;

        for (int i = 0; i < count; ++i)
            frequencies.push_back (low * std::pow (high / low, (double) i / (count - 1)));

        return frequencies;
    }

    //==============================================================================
    // The cookbook's formulas, written out here: |H| of each filter type at a frequency.
    struct Cookbook
    {
        juce::String type;
        double fc, gainDb, q;

        double magnitudeDb (double frequency, double rate) const
        {
            const auto w0 = 2.0 * pi * fc / rate, c = std::cos (w0), alpha = std::sin (w0) / (2.0 * q);
            const auto A = std::pow (10.0, gainDb / 40.0), sa = 2.0 * std::sqrt (A) * alpha;
            double b[3] {}, a[3] {};

            if (type == "PK" || type == "PEQ")
            {
                b[0] = 1 + alpha * A; b[1] = -2 * c; b[2] = 1 - alpha * A;
                a[0] = 1 + alpha / A; a[1] = -2 * c; a[2] = 1 - alpha / A;
            }
            else if (type.startsWith ("LS"))
            {
                b[0] = A * ((A + 1) - (A - 1) * c + sa); b[1] = 2 * A * ((A - 1) - (A + 1) * c); b[2] = A * ((A + 1) - (A - 1) * c - sa);
                a[0] = (A + 1) + (A - 1) * c + sa; a[1] = -2 * ((A - 1) + (A + 1) * c); a[2] = (A + 1) + (A - 1) * c - sa;
            }
            else if (type.startsWith ("HS"))
            {
                b[0] = A * ((A + 1) + (A - 1) * c + sa); b[1] = -2 * A * ((A - 1) + (A + 1) * c); b[2] = A * ((A + 1) + (A - 1) * c - sa);
                a[0] = (A + 1) - (A - 1) * c + sa; a[1] = 2 * ((A - 1) - (A + 1) * c); a[2] = (A + 1) - (A - 1) * c - sa;
            }
            else if (type == "LP")
            {
                b[0] = (1 - c) / 2; b[1] = 1 - c; b[2] = (1 - c) / 2;
                a[0] = 1 + alpha; a[1] = -2 * c; a[2] = 1 - alpha;
            }
            else if (type == "HP")
            {
                b[0] = (1 + c) / 2; b[1] = -(1 + c); b[2] = (1 + c) / 2;
                a[0] = 1 + alpha; a[1] = -2 * c; a[2] = 1 - alpha;
            }
            else if (type == "NO")
            {
                b[0] = 1; b[1] = -2 * c; b[2] = 1;
                a[0] = 1 + alpha; a[1] = -2 * c; a[2] = 1 - alpha;
            }
            else if (type == "AP")
            {
                b[0] = 1 - alpha; b[1] = -2 * c; b[2] = 1 + alpha;
                a[0] = 1 + alpha; a[1] = -2 * c; a[2] = 1 - alpha;
            }

            const auto z1 = std::polar (1.0, -2.0 * pi * frequency / rate), z2 = z1 * z1;
            return 20.0 * std::log10 (std::abs ((b[0] + b[1] * z1 + b[2] * z2) / (a[0] + a[1] * z1 + a[2] * z2)));
        }
    };

    struct FilterCase
    {
        const char* line;
        Cookbook expected;
    };

    const FilterCase filterCases[] = {
        { "Filter 1: ON PK Fc 105 Hz Gain -2.3 dB Q 0.70", { "PK", 105.0, -2.3, 0.70 } },
        { "Filter: ON PEQ Fc 3000 Hz Gain 6 dB Q 4", { "PEQ", 3000.0, 6.0, 4.0 } },
        { "Filter 2: ON LSC Fc 105 Hz Gain 5.5 dB Q 0.71", { "LSC", 105.0, 5.5, 0.71 } },
        { "Filter 3: ON HSC Fc 8000 Hz Gain -4 dB Q 0.5", { "HSC", 8000.0, -4.0, 0.5 } },
        { "Filter 4: ON LS Fc 200 Hz Gain 3 dB", { "LS", 200.0, 3.0, 1.0 / std::sqrt (2.0) } },
        { "Filter 5: ON HS Fc 6000 Hz Gain -6 dB", { "HS", 6000.0, -6.0, 1.0 / std::sqrt (2.0) } },
        { "Filter 6: ON LP Fc 12000 Hz", { "LP", 12000.0, 0.0, 1.0 / std::sqrt (2.0) } },
        { "Filter 7: ON LP Fc 5000 Hz Q 2", { "LP", 5000.0, 0.0, 2.0 } },
        { "Filter 8: ON HP Fc 30 Hz", { "HP", 30.0, 0.0, 1.0 / std::sqrt (2.0) } },
        { "Filter 9: ON HP Fc 80 Hz Q 0.5", { "HP", 80.0, 0.0, 0.5 } },
        { "Filter 10: ON NO Fc 4000 Hz Q 3", { "NO", 4000.0, 0.0, 3.0 } },
        { "Filter 11: ON AP Fc 1000 Hz Q 0.7", { "AP", 1000.0, 0.0, 0.7 } },
        { "Filter 12: ON PK Fc 1000 Hz Gain 4 dB BW Oct 1", { "PK", 1000.0, 4.0, std::sqrt (2.0) } },
    };
} // namespace

TEST (HeadphoneCorrectionTest, EveryFilterTypeFollowsTheCookbookAtEveryRate)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& filterCase : filterCases)
        {
            SCOPED_TRACE (juce::String (filterCase.line) + " at " + juce::String (rate) + " Hz");
            const auto correction = correctionOf (filterCase.line, rate);
            const auto responses = impulseResponses (*correction, rate, (int) rate);

            for (const auto frequency : logFrequencies (20.0, 0.45 * rate, 80))
            {
                const auto expected = filterCase.expected.magnitudeDb (frequency, rate);

                // The notch's own depth is below what single-precision samples carry.
                if (expected < -80.0)
                    continue;

                for (const auto& response : responses)
                    ASSERT_NEAR (measuredDb (response, frequency, rate), expected, 0.1) << frequency << " Hz";
            }
        }
    }
}

TEST (HeadphoneCorrectionTest, ThePreampIsExactAndFiltersThatAreOffChangeNothing)
{
    const auto preampOnly = correctionOf ("Preamp: -6.2 dB\nFilter 1: OFF PK Fc 105 Hz Gain -2.3 dB Q 0.70\n"
                                          "Filter 2: OFF XYZ nonsense\n");
    EXPECT_EQ (preampOnly->describe(), juce::String (juce::CharPointer_UTF8 ("0 filters (2 off), preamp \xe2\x88\x92" "6.2 dB")));

    const auto design = preampOnly->designAt (48000.0);
    EXPECT_TRUE (design.sections.empty());
    EXPECT_FALSE (design.hasResponses());

    auto noise = test::makeNoise (2, 4096, 7);
    auto expected = noise;
    HeadphoneFilter filter (design, 4096);
    filter.process (noise.getWritePointer (0), noise.getWritePointer (1), 4096);

    const auto gain = std::pow (10.0, -6.2 / 20.0);

    for (int ear = 0; ear < 2; ++ear)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (noise.getSample (ear, i), (float) (gain * (double) expected.getSample (ear, i)));

    // Preamp lines add up; no preamp and only filters that are off is no correction at all.
    EXPECT_TRUE (correctionOf ("Preamp: 0 dB\nFilter: OFF PK Fc 100 Hz Gain 3 dB Q 1")->designAt (44100.0).isIdentity());
    EXPECT_NEAR (correctionOf ("Preamp: -3 dB\npreamp: -3 DB")->designAt (48000.0).gain, std::pow (10.0, -0.3), 1.0e-12);
    EXPECT_TRUE (correctionOf ("# nothing to do\nPreamp: 0 dB\n")->designAt (48000.0).isIdentity());
}

TEST (HeadphoneCorrectionTest, AGraphicCurveIsFollowedBetweenItsPoints)
{
    // A curve as measured corrections have them: a bass shelf, a presence dip, a treble peak,
    // and points a fraction of an octave apart at the bottom and wider at the top.
    const double points[][2] = { { 20, 4.0 }, { 25, 4.2 }, { 32, 3.6 }, { 50, 2.0 }, { 80, 0.5 },
                                 { 150, -0.5 }, { 400, 0.0 }, { 1000, 0.3 }, { 2000, -3.0 },
                                 { 3000, -5.5 }, { 4500, -2.0 }, { 6000, 1.5 }, { 8000, 4.0 },
                                 { 10000, 2.5 }, { 14000, -2.0 }, { 20000, -6.0 } };
    juce::String line ("GraphicEQ: ");

    for (const auto& point : points)
        line << point[0] << " " << point[1] << "; ";

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto correction = correctionOf ("Preamp: -4 dB\n" + line, rate);
        EXPECT_EQ (correction->getKind(), HeadphoneCorrection::Kind::graphic);
        const auto responses = impulseResponses (*correction, rate, (int) rate / 2);

        for (const auto frequency : logFrequencies (20.0, std::min (20000.0, 0.45 * rate), 120))
        {
            // The curve interpolated over log frequency, written out here.
            size_t upper = 1;
            while (upper + 1 < std::size (points) && points[upper][0] < frequency)
                ++upper;

            const auto* a = points[upper - 1];
            const auto* b = points[upper];
            const auto position = std::clamp (std::log (frequency / a[0]) / std::log (b[0] / a[0]), 0.0, 1.0);
            const auto expected = a[1] + position * (b[1] - a[1]) - 4.0;

            for (const auto& response : responses)
                ASSERT_NEAR (measuredDb (response, frequency, rate), expected, 0.5) << frequency << " Hz";
        }
    }
}

TEST (HeadphoneCorrectionTest, AFirFileGivesADirectConvolution)
{
    // Two ears, each its own response, at the session's rate: played as it is.
    const auto rate = 48000.0;
    const auto taps = test::makeNoise (2, 3000, 11, 0.3f);
    juce::MemoryBlock wav;

    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (wav, false), rate, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (taps, 0, taps.getNumSamples());
    }

    const auto correction = HeadphoneCorrection::fromContents (wav, "ears.wav", rate);
    EXPECT_EQ (correction->getKind(), HeadphoneCorrection::Kind::impulseResponse);
    EXPECT_EQ (correction->describe(), "FIR, 3000 taps at 48000 Hz, left and right");

    const auto input = test::makeNoise (2, 9000, 5);
    HeadphoneFilter filter (correction->designAt (rate), 256);
    const auto output = test::renderBlocks (input, 173, 2, [&] (juce::AudioBuffer<float>& block)
                                            { filter.process (block.getWritePointer (0), block.getWritePointer (1), block.getNumSamples()); });

    for (int ear = 0; ear < 2; ++ear)
    {
        const auto expected = test::convolve (input.getReadPointer (ear), input.getNumSamples(), taps.getReadPointer (ear),
                                              taps.getNumSamples(), output.getNumSamples());

        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (ear, i), expected[(size_t) i], 2.0e-5) << "ear " << ear << ", sample " << i;
    }
}

TEST (HeadphoneCorrectionTest, BadFilesAreRefusedWithTheirLineOrReason)
{
    struct BadFile
    {
        const char* name;
        std::string contents;
        const char* message;
    };

    const auto tooLong = []
    {
        juce::MemoryBlock wav;
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (wav, false), 8000.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> samples (1, 8001);
        samples.clear();
        writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
        writer.reset();
        return std::string (static_cast<const char*> (wav.getData()), wav.getSize());
    }();

    const BadFile badFiles[] = {
        { "type.txt", "Preamp: -3 dB\nFilter 1: ON BP Fc 100 Hz Q 1", "type.txt: line 2: unknown filter type \"BP\"" },
        { "noq.txt", "Filter 1: ON PK Fc 100 Hz Gain 3 dB", "noq.txt: line 1: PK filters need a Q" },
        { "negq.txt", "# a comment\n\nFilter 1: ON PK Fc 100 Hz Gain 3 dB Q -0.7", "negq.txt: line 3: Q must be above 0" },
        { "zeroq.txt", "Filter: ON NO Fc 100 Hz Q 0", "zeroq.txt: line 1: Q must be above 0" },
        { "nyquist.txt", "Filter 1: ON PK Fc 24000 Hz Gain 3 dB Q 1", "nyquist.txt: line 1: Fc 24000 Hz is at or above half the sample rate" },
        { "nofc.txt", "Filter 1: ON HP Q 0.7", "nofc.txt: line 1: HP filters need a frequency" },
        { "gain.txt", "Filter 1: ON LP Fc 100 Hz Gain 3 dB", "gain.txt: line 1: LP filters take no gain" },
        { "number.txt", "Preamp: loud", "number.txt: line 1: the preamp must be a number of decibels" },
        { "state.txt", "Filter 1: MAYBE PK Fc 100 Hz Gain 3 dB Q 1", "state.txt: line 1: expected ON or OFF" },
        { "other.txt", "Preamp: -1 dB\nChannel: L\n", "other.txt: line 2: expected \"Preamp:\", \"Filter:\" or \"GraphicEQ:\", found \"Channel:\"" },
        { "garbage.txt", "hello world", "garbage.txt: line 1: expected \"Preamp:\", \"Filter:\" or \"GraphicEQ:\"" },
        { "graphic.txt", "GraphicEQ: 20 -3; 10 -2", "graphic.txt: line 1: the frequencies must rise" },
        { "pairs.txt", "GraphicEQ: 20 -3 4; 30 -2", "pairs.txt: line 1: expected a frequency and a gain" },
        { "empty.txt", "", "empty.txt: the file is empty" },
        { "comments.txt", "# only\n\n  # comments\n", "comments.txt: it holds no Preamp, Filter or GraphicEQ line" },
        { "binary.txt", std::string ("\x01\x02\x00\x7f", 4), "binary.txt: not an equaliser's text, a WAV file or a SOFA file" },
        { "long.wav", tooLong, "long.wav: is 1.00 s long; a correction may be at most 1 s" },
        { "cut.wav", std::string ("RIFF\x10\x00\x00\x00WAVEfmt ", 16), "cut.wav: a WAV file whose format cannot be read" },
        { "headphones.sofa", std::string ("\x89HDF\r\n\x1a\n", 8) + std::string (64, '\0'),
          "headphones.sofa is damaged, or stored in a form of HDF5 that cannot be read" },
    };

    for (const auto& bad : badFiles)
    {
        SCOPED_TRACE (bad.name);
        juce::MemoryBlock contents (bad.contents.data(), bad.contents.size());

        try
        {
            HeadphoneCorrection::fromContents (contents, bad.name, 48000.0);
            ADD_FAILURE() << "accepted";
        }
        catch (const HeadphoneFileError& e)
        {
            EXPECT_TRUE (juce::String (e.what()).startsWith (bad.message)) << e.what();
        }
    }
}

TEST (HeadphoneCorrectionTest, AResampledFirKeepsItsGainAndAFileIsFoundByItsDigestOnly)
{
    juce::MemoryBlock wav;

    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (wav, false), 44100.0, 1, 32, {}, 0));
        juce::AudioBuffer<float> taps (1, 64);
        taps.clear();
        taps.setSample (0, 10, 0.5f);
        writer->writeFromAudioSampleBuffer (taps, 0, taps.getNumSamples());
    }

    const auto correction = HeadphoneCorrection::fromContents (wav, "mono.wav", 96000.0);
    EXPECT_EQ (correction->describe(), "FIR, 64 taps at 44100 Hz, both ears");
    const auto responses = impulseResponses (*correction, 96000.0, 4096);

    for (const auto frequency : { 100.0, 1000.0, 10000.0 })
        for (const auto& response : responses)
            EXPECT_NEAR (measuredDb (response, frequency, 96000.0), 20.0 * std::log10 (0.5), 0.05);

    const auto file = juce::File::createTempFile (".wav");
    ASSERT_TRUE (file.replaceWithData (wav.getData(), wav.getSize()));
    EXPECT_EQ (HeadphoneCorrection::load (file, 48000.0)->getDigest(), correction->getDigest());
    EXPECT_THROW (HeadphoneCorrection::load (file, 48000.0, "mono.wav", juce::String::repeatedString ("0", 64)), HeadphoneFileError);
    file.deleteFile();
}

} // namespace velnor
