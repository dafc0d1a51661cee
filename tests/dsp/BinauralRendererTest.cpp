#include "dsp/BinauralRenderer.h"
#include "layouts/ImpulseResponseSet.h"
#include "support/TestUtilities.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

namespace velnor
{

namespace
{
    // Owns one renderer and runs whole buffers through it block by block. State carries over from
    // one render() to the next, which the reset test relies on.
    struct Renderer
    {
        Renderer (SpeakerLayoutID layout, double sampleRate, int declaredMaximum)
            : renderer (layout, sampleRate, declaredMaximum)
        {
        }

        juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, int blockSize)
        {
            return test::renderBlocks (input, blockSize, input.getNumChannels(), [this] (auto& block)
            {
                renderer.process (block, block.getNumSamples());
            });
        }

        BinauralRenderer renderer;
    };

    double rms (const std::vector<double>& signal)
    {
        double sum = 0.0;
        for (auto x : signal)
            sum += x * x;
        return std::sqrt (sum / (double) signal.size());
    }
} // namespace

TEST (BinauralRenderer, MatchesADirectConvolutionAt192kHz)
{
    // At the responses' own rate nothing is resampled: every ear is the plain sum of each
    // speaker channel convolved with its response. The very first block after the prepare
    // must already be the convolution, whatever the host declared and however it calls.
    constexpr int numSpeakers = 6, burst = 384, length = 6144;
    const auto responses = test::decodeLibraryResponses (SpeakerLayoutID::surround51);
    ASSERT_EQ (responses.size(), (size_t) numSpeakers);

    juce::AudioBuffer<float> input (numSpeakers, length);
    input.clear();
    const auto noise = test::makeNoise (numSpeakers, burst, 99);
    for (int channel = 0; channel < numSpeakers; ++channel)
        input.copyFrom (channel, 0, noise, channel, 0, burst);

    std::array<std::vector<double>, 2> expected;
    for (int ear = 0; ear < 2; ++ear)
    {
        expected[(size_t) ear].assign ((size_t) length, 0.0);

        for (int speaker = 0; speaker < numSpeakers; ++speaker)
        {
            const auto& h = responses[(size_t) speaker][(size_t) ear];
            const auto part = test::convolve (input.getReadPointer (speaker), burst, h.data(), (int) h.size(), length);
            for (int i = 0; i < length; ++i)
                expected[(size_t) ear][(size_t) i] += part[(size_t) i];
        }

        ASSERT_GT (rms (expected[(size_t) ear]), 1e-4);
    }

    struct Case { int declaredMaximum, callLength; };
    for (const auto& [declaredMaximum, callLength] : { Case { 512, 512 }, Case { 8192, 64 }, Case { 512, 100 } })
    {
        Renderer renderer (SpeakerLayoutID::surround51, 192000.0, declaredMaximum);
        const auto output = renderer.render (input, callLength);

        for (int ear = 0; ear < 2; ++ear)
        {
            double maxError = 0.0;
            for (int i = 0; i < length; ++i)
                maxError = std::max (maxError, std::abs (output.getSample (ear, i) - expected[(size_t) ear][(size_t) i]));

            EXPECT_LT (maxError / rms (expected[(size_t) ear]), 1e-4) << "ear " << ear << ", declared " << declaredMaximum
                                                                      << ", calls of " << callLength;
        }
    }
}

TEST (BinauralRenderer, MatchesAReferenceResampledInTheTestAt48kHz)
{
    // The reference decimates each 192 kHz response by 4 with a linear-phase windowed-sinc
    // low-pass (1023 taps, Blackman) cut off where the renderer's band ends (97 % of 24 kHz),
    // and scales it by 4 so that the level per unit of time is kept. The two low-passes differ
    // only in their window, so the test allows a relative RMS error of 1 % (-40 dB; measured
    // 0.09-0.12 %) and a level difference of 0.05 dB. The framework's own resampling was off by
    // 6-7 %; a wrong response, ear, scale or delay gives errors of 25 % to 150 %.
    constexpr double rate = 48000.0;
    constexpr int numSpeakers = 6, burst = 480, length = 9600, blockSize = 480, taps = 1023;
    const auto responses = test::decodeLibraryResponses (SpeakerLayoutID::surround51);

    std::vector<double> lowPass (taps);
    for (int k = 0; k < taps; ++k)
    {
        const auto m = k - (taps - 1) / 2;
        const auto x = 2.0 * 23280.0 / 192000.0;
        const auto sinc = m == 0 ? x : std::sin (juce::MathConstants<double>::pi * x * m) / (juce::MathConstants<double>::pi * m);
        const auto window = 0.42 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * k / (taps - 1))
                            + 0.08 * std::cos (2.0 * juce::MathConstants<double>::twoPi * k / (taps - 1));
        lowPass[(size_t) k] = sinc * window;
    }

    const auto decimate = [&lowPass] (const std::vector<float>& response)
    {
        std::vector<float> result (response.size() / 4);
        for (size_t n = 0; n < result.size(); ++n)
        {
            double sum = 0.0;
            for (int k = 0; k < taps; ++k)
            {
                const auto index = (long) (4 * n) + (taps - 1) / 2 - k;
                if (index >= 0 && index < (long) response.size())
                    sum += lowPass[(size_t) k] * response[(size_t) index];
            }
            result[n] = (float) (4.0 * sum);
        }
        return result;
    };

    const auto input = test::makeNoise (numSpeakers, burst, 5);
    juce::AudioBuffer<float> padded (numSpeakers, length);
    padded.clear();
    for (int channel = 0; channel < numSpeakers; ++channel)
        padded.copyFrom (channel, 0, input, channel, 0, burst);

    Renderer renderer (SpeakerLayoutID::surround51, rate, blockSize);
    const auto output = renderer.render (padded, blockSize);

    for (int ear = 0; ear < 2; ++ear)
    {
        std::vector<double> expected ((size_t) length, 0.0);
        for (int speaker = 0; speaker < numSpeakers; ++speaker)
        {
            const auto h = decimate (responses[(size_t) speaker][(size_t) ear]);
            const auto part = test::convolve (input.getReadPointer (speaker), burst, h.data(), (int) h.size(), length);
            for (int i = 0; i < length; ++i)
                expected[(size_t) i] += part[(size_t) i];
        }

        double error = 0.0, reference = 0.0, rendered = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const auto y = (double) output.getSample (ear, i);
            error += (y - expected[(size_t) i]) * (y - expected[(size_t) i]);
            reference += expected[(size_t) i] * expected[(size_t) i];
            rendered += y * y;
        }

        EXPECT_LT (std::sqrt (error / reference), 0.01) << "ear " << ear;
        EXPECT_NEAR (10.0 * std::log10 (rendered / reference), 0.0, 0.05) << "ear " << ear;
    }
}

TEST (BinauralRenderer, BypassCrossfadesOverFiftyMillisecondsBothWays)
{
    constexpr double sampleRate = 48000.0;
    // 50 ms at 48 kHz are 2400 samples, or ten blocks of 240, so both switches fall on block
    // boundaries. The four quarters are wet, fading to dry, dry, and fading back.
    constexpr int blockSize = 240, fade = 2400, length = 4 * fade;
    const auto input = test::makeNoise (2, length, 17);

    // The wet reference is a second renderer that stays on; the dry signal is the input.
    Renderer reference (SpeakerLayoutID::stereo, sampleRate, blockSize);
    Renderer switching (SpeakerLayoutID::stereo, sampleRate, blockSize);
    const auto wet = reference.render (input, blockSize);

    juce::AudioBuffer<float> output (2, length);
    for (int start = 0; start < length; start += blockSize)
    {
        // The state is set again before each block, so repeating a value must not restart a fade
        // that is under way.
        switching.renderer.setBypassed (start >= fade && start < 3 * fade ? true : false);
        juce::AudioBuffer<float> block (2, blockSize);
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, input, channel, start, blockSize);
        switching.renderer.process (block, blockSize);
        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, start, block, channel, 0, blockSize);
    }

    // Linear ramps of 2400 samples, off at sample 2400 and back on at 7200.
    const auto dryGain = [] (int i)
    {
        // The ramp moves on its first sample already: i = 2400 gives 1/2400, i = 3599 gives 0.5
        // and i = 4799 gives 1. On the way back, i = 7200 gives 1 - 1/2400 and i = 9599 gives 0.
        if (i < fade) return 0.0;
        if (i < 2 * fade) return std::min (1.0, (i - fade + 1) / (double) fade);
        if (i < 3 * fade) return 1.0;
        return std::max (0.0, 1.0 - (i - 3 * fade + 1) / (double) fade);
    };

    // 7 and 240 have no common factor, so checking every seventh sample still reaches each
    // position within a block.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; i += 7)
        {
            const auto g = dryGain (i);
            // The dry signal is expected without delay. The wet one comes from a renderer that was
            // never bypassed, so the return after sample 7200 matches only if input received
            // during the bypass is still heard in the convolution.
            const auto expected = g * input.getSample (channel, i) + (1.0 - g) * wet.getSample (channel, i);
            ASSERT_NEAR (output.getSample (channel, i), expected, 2e-3) << channel << " " << i;
        }
}

TEST (BinauralRenderer, ResetForgetsThePastAndKeepsEverything)
{
    // Hosts reset when they stop processing; the next block must render as a fresh stream,
    // without the renderer rebuilding or freeing anything.
    Renderer used (SpeakerLayoutID::stereo, 48000.0, 128);
    used.render (test::makeNoise (2, 4096, 8), 128);
    const auto bytes = used.renderer.getMemoryFootprint();
    used.renderer.reset();
    EXPECT_EQ (used.renderer.getMemoryFootprint(), bytes);

    Renderer fresh (SpeakerLayoutID::stereo, 48000.0, 128);
    const auto impulse = test::makeImpulse (2, 2048, 0, 5);
    // The used renderer and a new one get the same impulse in the same block size, so their
    // outputs must agree exactly; any trace of the earlier noise would show as a difference.
    const auto afterReset = used.render (impulse, 128);
    const auto expected = fresh.render (impulse, 128);

    for (int ear = 0; ear < 2; ++ear)
        EXPECT_EQ (test::maxAbsDifference (afterReset.getReadPointer (ear), expected.getReadPointer (ear), 2048), 0.0f);

    // A call of no samples changes nothing.
    juce::AudioBuffer<float> empty (2, 0);
    used.renderer.process (empty, 0);
}

TEST (BinauralRenderer, RejectsLayoutsOutsideTheCatalogueAndRatesBelowOneHertz)
{
    struct Case { SpeakerLayoutID layout; double sampleRate; const char* message; };
    const Case cases[] = {
        { SpeakerLayoutID::invalid, 48000.0, "Invalid SpeakerLayoutID is specified." },
        { SpeakerLayoutID::stereo, 0.5, "The renderer cannot run at a sample rate of 0.500000 Hz." },
    };

    for (const auto& c : cases)
    {
        try
        {
            // The constructor itself must throw. Reaching the next line is a failure, and an
            // exception of another type passes the handler and fails the test too.
            BinauralRenderer renderer (c.layout, c.sampleRate, 256);
            ADD_FAILURE() << "no exception for " << c.message;
        }
        catch (const std::runtime_error& e)
        {
            // The text is compared character by character, down to the six decimals of 0.500000,
            // so rewording a message means changing this test.
            EXPECT_STREQ (e.what(), c.message);
        }
    }
}

} // namespace velnor
