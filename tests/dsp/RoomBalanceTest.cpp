#include "dsp/BinauralConvolutionEngine.h"
#include "dsp/BinauralRenderer.h"
#include "dsp/RealFft.h"
#include "layouts/ImpulseResponseSet.h"
#include "support/TestUtilities.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace velnor
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    /** Renders the input through the renderer in blocks, setting "Room" (0 to 1) before each
        block from the block's first sample. */
    juce::AudioBuffer<float> renderWithRoom (BinauralRenderer& renderer, const juce::AudioBuffer<float>& input, int blockSize,
                                             const std::function<float (int)>& roomAt)
    {
        juce::AudioBuffer<float> output (2, input.getNumSamples());
        juce::AudioBuffer<float> block (std::max (2, input.getNumChannels()), blockSize);

        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            const auto count = std::min (blockSize, input.getNumSamples() - start);
            block.clear();

            for (int channel = 0; channel < input.getNumChannels(); ++channel)
                block.copyFrom (channel, 0, input, channel, start, count);

            renderer.setRoomProportion (roomAt (start));
            renderer.process (block, count);

            for (int ear = 0; ear < 2; ++ear)
                output.copyFrom (ear, start, block, ear, 0, count);
        }

        return output;
    }

    /** Where a response starts: the first sample of either ear within 20 dB of its peak. */
    int firstSampleWithin20dB (const std::array<std::vector<float>, 2>& response)
    {
        auto first = (int) response[0].size();

        for (const auto& ear : response)
        {
            double peak = 0.0;
            for (auto x : ear)
                peak = std::max (peak, (double) std::abs (x));

            for (size_t n = 0; n < ear.size(); ++n)
                if (std::abs (ear[n]) >= 0.1 * peak)
                {
                    first = std::min (first, (int) n);
                    break;
                }
        }

        return first;
    }

    double decibels (double powerRatio) { return 10.0 * std::log10 (powerRatio); }
} // namespace

TEST (RoomBalance, TheWholeRoomRendersAsTheEngineAloneToTheBit)
{
    // The renderer at the whole room, from the start or back there after a while with less,
    // gives exactly what the engine gives on its own from the library's responses.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 128, length = 48000;
    const auto input = test::makeNoise (6, length, 31);
    const auto responses = loadResponsesForLayout (SpeakerLayoutID::surround51, sampleRate);
    BinauralConvolutionEngine engine (responses.pairs, headSizeForBlocksOf (blockSize));

    std::vector<float> left ((size_t) length), right ((size_t) length);
    std::vector<const float*> speakers;
    for (int channel = 0; channel < 6; ++channel)
        speakers.push_back (input.getReadPointer (channel));
    engine.process (speakers.data(), 6, left.data(), right.data(), length);

    BinauralRenderer whole (SpeakerLayoutID::surround51, sampleRate, blockSize);
    BinauralRenderer excursion (SpeakerLayoutID::surround51, sampleRate, blockSize);
    const auto wholeOutput = renderWithRoom (whole, input, blockSize, [] (int) { return 1.0f; });
    const auto excursionOutput = renderWithRoom (excursion, input, blockSize, [] (int i) { return i >= 4800 && i < 14400 ? 0.3f : 1.0f; });

    // Back at the whole room once the glide from 30 % has ended.
    const auto atRestAgain = 14400 + (int) (RoomBalance::glideSeconds * sampleRate) + blockSize;

    for (int i = 0; i < length; ++i)
    {
        ASSERT_EQ (wholeOutput.getSample (0, i), left[(size_t) i]) << i;
        ASSERT_EQ (wholeOutput.getSample (1, i), right[(size_t) i]) << i;

        if (i < 4800 || i >= atRestAgain)
        {
            ASSERT_EQ (excursionOutput.getSample (0, i), left[(size_t) i]) << i;
            ASSERT_EQ (excursionOutput.getSample (1, i), right[(size_t) i]) << i;
        }
    }

    // Meanwhile it was something else.
    EXPECT_NE (excursionOutput.getSample (0, 10000), left[10000]);
}

TEST (RoomBalance, AnAmountKeepsTheDirectSoundAndScalesTheRoomAfterIt)
{
    // At 192 kHz the responses play as they are stored. The reference is built here: the
    // response under its direct-sound window (from 0.75 ms before the onset to 2.5 ms after it,
    // raised-cosine edges of 0.5 ms inside), and the rest scaled by the amount; one gain for
    // the level, fitted.
    constexpr double sampleRate = 192000.0;
    const auto stored = test::decodeLibraryResponses (SpeakerLayoutID::surround51);
    const auto& layout = findLayout (SpeakerLayoutID::surround51);

    const auto rise = [] (double inside, double fade)
    {
        return inside <= 0.0 ? 0.0 : inside >= fade ? 1.0 : 0.5 - 0.5 * std::cos (pi * inside / fade);
    };

    for (const auto amount : { 0.0f, 0.4f })
    for (const auto speaker : { 0, 2, 4 })
    {
        const auto& response = stored[(size_t) speaker];
        const auto length = (int) response[0].size();

        // The onset to a fraction of a sample, where the leading ear crosses 20 dB under its peak.
        double onset = 1.0e9;
        for (const auto& ear : response)
        {
            double peak = 0.0;
            for (auto x : ear)
                peak = std::max (peak, (double) std::abs (x));

            for (size_t n = 1; n < ear.size(); ++n)
            {
                const auto here = (double) std::abs (ear[n]), before = (double) std::abs (ear[n - 1]);

                if (here >= 0.1 * peak)
                {
                    onset = std::min (onset, (double) n - 1.0 + (0.1 * peak - before) / (here - before));
                    break;
                }
            }
        }

        const auto start = onset - 0.00075 * sampleRate, end = onset + 0.0025 * sampleRate, fade = 0.0005 * sampleRate;

        auto input = juce::AudioBuffer<float> ((int) layout.speakers.size(), length + 1024);
        input.clear();
        input.setSample (speaker, 0, 1.0f);

        BinauralRenderer renderer (SpeakerLayoutID::surround51, sampleRate, 512);
        renderer.setRoomProportion (amount);
        renderer.settle();
        const auto output = renderWithRoom (renderer, input, 512, [amount] (int) { return amount; });

        for (int ear = 0; ear < 2; ++ear)
        {
            std::vector<double> reference ((size_t) length);
            double dot = 0.0, power = 0.0;

            for (int n = 0; n < length; ++n)
            {
                const auto window = std::min (rise (n - start, fade), rise (end - n, fade));
                reference[(size_t) n] = response[(size_t) ear][(size_t) n] * (window + amount * (1.0 - window));
                dot += reference[(size_t) n] * output.getSample (ear, n);
                power += reference[(size_t) n] * reference[(size_t) n];
            }

            const auto gain = dot / power;
            double residual = 0.0;

            for (int n = 0; n < length; ++n)
                residual += std::pow (output.getSample (ear, n) - gain * reference[(size_t) n], 2.0);

            EXPECT_LT (decibels (residual / (gain * gain * power)), -90.0) << "speaker " << speaker << ", ear " << ear << ", " << amount;
            EXPECT_NEAR (gain, (double) renderer.getRoomBalance().gainFor (amount), 1.0e-4 * gain);
        }
    }
}

TEST (RoomBalance, WithoutTheRoomNothingFollowsTheDirectSounds)
{
    // Every speaker of 22.2, the low-frequency ones too: 1 ms after the direct-sound window
    // (2.5 ms after the onset; 12 ms for a low-frequency speaker, whose low-pass rings that long)
    // the energy is at least 60 dB under the direct sound's.
    constexpr double sampleRate = 48000.0;
    const auto& layout = findLayout (SpeakerLayoutID::surround222);
    const auto stored = test::decodeLibraryResponses (layout.id);
    BinauralRenderer renderer (layout.id, sampleRate, 256);
    renderer.setRoomProportion (0.0f);
    renderer.settle();

    for (size_t speaker = 0; speaker < layout.speakers.size(); ++speaker)
    {
        const auto onset = firstSampleWithin20dB (stored[speaker]) * sampleRate / 192000.0;
        const auto windowEnd = onset + (layout.speakers[speaker].isLfe != 0 ? 0.012 : 0.0025) * sampleRate;
        const auto later = (int) std::ceil (windowEnd + 0.001 * sampleRate);

        juce::AudioBuffer<float> input ((int) layout.speakers.size(), 9000);
        input.clear();
        input.setSample ((int) speaker, 0, 1.0f);
        renderer.reset();
        const auto output = renderWithRoom (renderer, input, 256, [] (int) { return 0.0f; });

        double direct = 0.0, after = 0.0;
        for (int ear = 0; ear < 2; ++ear)
            for (int n = 0; n < output.getNumSamples(); ++n)
                (n < later ? direct : after) += std::pow ((double) output.getSample (ear, n), 2.0);

        EXPECT_LT (decibels (after / direct), -60.0) << layout.speakers[speaker].label;
    }
}

TEST (RoomBalance, StereoPinkNoiseReachesEachEarAtTheInputLevelAtEveryAmount)
{
    // Identical pink noise on both speakers of the stereo layout: each ear's level is that of
    // one input channel, within 0.5 dB, with the whole room, none of it, and between.
    constexpr double sampleRate = 48000.0;
    constexpr int period = 1 << 16;
    const auto noise = test::makePeriodicPinkNoise (period, sampleRate, 3);

    juce::AudioBuffer<float> input (2, 2 * period);
    for (int channel = 0; channel < 2; ++channel)
        for (int n = 0; n < 2 * period; ++n)
            input.setSample (channel, n, noise[(size_t) (n % period)]);

    double inputPower = 0.0;
    for (auto x : noise)
        inputPower += (double) x * x;

    for (const auto amount : { 0.0f, 0.25f, 0.5f, 1.0f })
    {
        BinauralRenderer renderer (SpeakerLayoutID::stereo, sampleRate, 512);
        renderer.setRoomProportion (amount);
        renderer.settle();
        const auto output = renderWithRoom (renderer, input, 512, [amount] (int) { return amount; });

        for (int ear = 0; ear < 2; ++ear)
        {
            double power = 0.0;
            for (int n = period; n < 2 * period; ++n)
                power += std::pow ((double) output.getSample (ear, n), 2.0);

            const auto level = decibels (power / inputPower);
            std::printf ("room %3.0f %% (gain %+.2f dB), ear %d: %+.3f dB\n", 100.0 * amount,
                         20.0 * std::log10 (renderer.getRoomBalance().gainFor (amount)), ear, level);
            EXPECT_NEAR (level, 0.0, 0.5) << "room " << amount << ", ear " << ear;
        }
    }
}

TEST (RoomBalance, TheLowFrequencySpeakerKeepsItsLevelAtEveryAmount)
{
    // Its response is nearly all direct sound: the gain that keeps the others fair must not
    // raise it. Pink noise below 120 Hz in the LFE channel of 5.1.
    constexpr double sampleRate = 48000.0;
    constexpr int period = 1 << 16;
    const auto noise = test::makePeriodicPinkNoise (period, sampleRate, 9);
    juce::AudioBuffer<float> input (6, 2 * period);
    input.clear();
    for (int n = 0; n < 2 * period; ++n)
        input.setSample (3, n, noise[(size_t) (n % period)]);

    const auto levelAt = [&] (float amount)
    {
        BinauralRenderer renderer (SpeakerLayoutID::surround51, sampleRate, 512);
        renderer.setRoomProportion (amount);
        renderer.settle();
        const auto output = renderWithRoom (renderer, input, 512, [amount] (int) { return amount; });

        double power = 0.0;
        for (int ear = 0; ear < 2; ++ear)
            for (int n = period; n < 2 * period; ++n)
                power += std::pow ((double) output.getSample (ear, n), 2.0);
        return decibels (power);
    };

    const auto whole = levelAt (1.0f);

    for (const auto amount : { 0.0f, 0.25f, 0.5f, 0.75f })
    {
        const auto level = levelAt (amount);
        std::printf ("LFE at %3.0f %%: %+.2f dB\n", 100.0 * amount, level - whole);
        EXPECT_NEAR (level, whole, 1.0) << amount;
    }
}

TEST (RoomBalance, AnAmbisonicSceneWithoutTheRoomKeepsOnlyItsDirectSounds)
{
    // A plane wave from the front in a third-order scene (real harmonics, ACN/SN3D, at azimuth
    // and elevation 0), whose responses fold every virtual speaker's in: without the room,
    // nothing is left 7 ms after the earliest onset (the direct sounds' 2.5 ms, the 2 ms reach
    // of the crossover that splits their band, and the speakers' spread of arrival), and the
    // pink-noise level of the whole room is kept within a decibel.
    constexpr double sampleRate = 48000.0;
    constexpr int period = 1 << 15;
    const float front[16] = { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, -0.5f, 0.0f, (float) std::sqrt (3.0) / 2.0f,
                              0.0f, 0.0f, 0.0f, 0.0f, (float) -std::sqrt (3.0 / 8.0), 0.0f, (float) std::sqrt (5.0 / 8.0) };

    const auto encoded = [&front] (const std::vector<float>& signal, int length)
    {
        juce::AudioBuffer<float> scene (16, length);
        for (int channel = 0; channel < 16; ++channel)
            for (int n = 0; n < length; ++n)
                scene.setSample (channel, n, front[channel] * signal[(size_t) (n % (int) signal.size())]);
        return scene;
    };

    const auto render = [&] (float amount, const juce::AudioBuffer<float>& input)
    {
        BinauralRenderer renderer (SpeakerLayoutID::ambisonic3, sampleRate, 256);
        renderer.setRoomProportion (amount);
        renderer.settle();
        return renderWithRoom (renderer, input, 256, [amount] (int) { return amount; });
    };

    std::vector<float> impulse (12000, 0.0f);
    impulse[0] = 1.0f;
    const auto dry = render (0.0f, encoded (impulse, 12000));
    const auto earliest = firstSampleWithin20dB (test::decodeLibraryResponses (SpeakerLayoutID::surround222)[2]) * sampleRate / 192000.0;
    const auto later = (int) std::ceil (earliest + 0.007 * sampleRate);

    double direct = 0.0, after = 0.0;
    for (int ear = 0; ear < 2; ++ear)
        for (int n = 0; n < dry.getNumSamples(); ++n)
            (n < later ? direct : after) += std::pow ((double) dry.getSample (ear, n), 2.0);

    EXPECT_LT (decibels (after / direct), -60.0);

    const auto pink = encoded (test::makePeriodicPinkNoise (period, sampleRate, 5), 2 * period);
    const auto level = [period] (const juce::AudioBuffer<float>& output)
    {
        double power = 0.0;
        for (int ear = 0; ear < 2; ++ear)
            for (int n = period; n < 2 * period; ++n)
                power += std::pow ((double) output.getSample (ear, n), 2.0);
        return decibels (power);
    };

    const auto dryLevel = level (render (0.0f, pink)), wholeLevel = level (render (1.0f, pink));
    std::printf ("third-order plane wave from the front without the room: %+.2f dB\n", dryLevel - wholeLevel);
    EXPECT_NEAR (dryLevel, wholeLevel, 1.0);
}

TEST (RoomBalance, SweepingTheRoomLeavesALowSineALowSine)
{
    // A 200 Hz sine in the centre and the left speaker while "Room" is swept from all to none
    // and back, the way a host automates it, block by block: nothing rises above 2 kHz.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 64, length = 3 * 48000, analysed = 1 << 17;
    auto input = test::makeSine (6, length, 200.0, sampleRate, 0.5f);
    for (const auto silent : { 1, 3, 4, 5 })
        input.clear (silent, 0, length);

    BinauralRenderer renderer (SpeakerLayoutID::surround51, sampleRate, blockSize);
    const auto output = renderWithRoom (renderer, input, blockSize, [] (int i)
    {
        // Once down and up over a second, then twice as fast.
        const auto t = i / sampleRate - 0.4;
        const auto phase = t < 1.0 ? t : 2.0 * (t - 1.0);
        return t < 0.0 ? 1.0f : (float) std::abs (std::cos (pi * std::fmod (phase, 1.0)));
    });

    // The second after the first response's length, Hann-windowed.
    const auto first = length - analysed;
    AlignedFloats time ((size_t) analysed), spectrum ((size_t) analysed + 2);

    for (int ear = 0; ear < 2; ++ear)
    {
        for (int n = 0; n < analysed; ++n)
            time.data()[n] = output.getSample (ear, first + n) * (float) (0.5 - 0.5 * std::cos (2.0 * pi * n / analysed));

        RealFft (analysed).forward (time.data(), spectrum.data());

        double total = 0.0, high = 0.0;
        for (int bin = 0; bin <= analysed / 2; ++bin)
        {
            const auto power = std::pow ((double) spectrum.data()[2 * bin], 2.0) + std::pow ((double) spectrum.data()[2 * bin + 1], 2.0);
            total += power;
            if (bin * sampleRate / analysed > 2000.0)
                high += power;
        }

        EXPECT_LT (decibels (high / total), -60.0) << "ear " << ear;
    }
}

} // namespace velnor
