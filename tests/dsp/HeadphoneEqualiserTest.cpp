#include "dsp/HeadphoneEqualiser.h"
#include "dsp/HeadphoneResponseInverse.h"
#include "support/TestUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <thread>

namespace velnor
{
namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 64;

    HeadphoneEqualiser::Designer gainOf (double gain, std::vector<float> response = {})
    {
        return [gain, response] (double)
        {
            HeadphoneFilterDesign design;
            design.gain = gain;
            design.responses = { response, response };
            return design;
        };
    }

    struct HeadphoneEqualiserTest : ::testing::Test
    {
        std::atomic<float> enabled { 1.0f };
        HeadphoneEqualiser equaliser { &enabled };

        juce::AudioBuffer<float> play (const juce::AudioBuffer<float>& input)
        {
            return test::renderBlocks (input, blockSize, 2, [this] (juce::AudioBuffer<float>& block)
                                       { equaliser.process (block.getWritePointer (0), block.getWritePointer (1), block.getNumSamples()); });
        }

        static bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
        {
            for (int channel = 0; channel < 2; ++channel)
                if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), (size_t) a.getNumSamples() * sizeof (float)) != 0)
                    return false;

            return true;
        }

        /** The largest jump between neighbouring samples: a sine this slow moves far less. */
        static float largestStep (const juce::AudioBuffer<float>& buffer)
        {
            float largest = 0.0f;

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 1; i < buffer.getNumSamples(); ++i)
                    largest = std::max (largest, std::abs (buffer.getSample (channel, i) - buffer.getSample (channel, i - 1)));

            return largest;
        }
    };
} // namespace

TEST_F (HeadphoneEqualiserTest, OffNoCorrectionOrACorrectionThatChangesNothingLeaveTheEarsToTheBit)
{
    const auto input = test::makeNoise (2, 4800, 3);

    equaliser.prepare (rate, blockSize);
    EXPECT_TRUE (identical (play (input), input)) << "no correction";

    ASSERT_TRUE (equaliser.use (gainOf (1.0), true));
    EXPECT_TRUE (identical (play (input), input)) << "a correction of nothing";

    enabled = 0.0f;
    ASSERT_TRUE (equaliser.use (gainOf (0.5, { 0.25f, 0.5f }), true));
    equaliser.settle();
    EXPECT_TRUE (identical (play (input), input)) << "switched off";

    enabled = 1.0f;
    equaliser.settle();
    const auto corrected = play (input);
    EXPECT_NEAR (corrected.getSample (0, 100), 0.5f * (0.25f * input.getSample (0, 100) + 0.5f * input.getSample (0, 99)), 1.0e-6f);
}

TEST_F (HeadphoneEqualiserTest, ACorrectionAddsNoLatency)
{
    equaliser.use (gainOf (1.0, { 0.75f, -0.25f }), true);
    equaliser.prepare (rate, blockSize);

    const auto output = play (test::makeImpulse (2, 256, 0, 0));
    EXPECT_FLOAT_EQ (output.getSample (0, 0), 0.75f);
    EXPECT_FLOAT_EQ (output.getSample (0, 1), -0.25f);
    EXPECT_FLOAT_EQ (output.getSample (1, 0), 0.0f);
}

TEST_F (HeadphoneEqualiserTest, SwitchingAndChangingCorrectionsFadeWithoutAClick)
{
    equaliser.use (gainOf (0.25), true);
    equaliser.prepare (rate, blockSize);

    // A 100 Hz sine at 0.8 moves at most 0.0105 from one sample to the next; a jump between the
    // plain and the corrected ears (a factor of 4) would move 0.6.
    const auto limit = 0.02f;

    auto longSine = test::makeSine (2, (int) rate, 100.0, rate, 0.8f);
    auto output = juce::AudioBuffer<float> (2, longSine.getNumSamples());
    int position = 0;

    const auto playFor = [&] (int numBlocks, const std::function<void()>& before)
    {
        if (before != nullptr)
            before();

        for (int block = 0; block < numBlocks; ++block, position += blockSize)
        {
            for (int channel = 0; channel < 2; ++channel)
                output.copyFrom (channel, position, longSine, channel, position, blockSize);

            equaliser.process (output.getWritePointer (0, position), output.getWritePointer (1, position), blockSize);
        }
    };

    playFor (20, nullptr);
    playFor (60, [&] { enabled = 0.0f; });
    EXPECT_EQ (output.getSample (0, position - 1), longSine.getSample (0, position - 1)) << "off once the fade is over";
    playFor (60, [&] { enabled = 1.0f; });
    playFor (60, [&] { equaliser.use (gainOf (1.0, { 0.0f, 0.0f, 0.0f, 1.0f }), false); });
    playFor (60, [&] { equaliser.use (gainOf (0.125), false); });
    playFor (60, [&] { equaliser.use (HeadphoneEqualiser::Designer(), false); });

    juce::AudioBuffer<float> played (output.getArrayOfWritePointers(), 2, position);
    EXPECT_LT (largestStep (played), limit);
    EXPECT_EQ (output.getSample (0, position - 1), longSine.getSample (0, position - 1)) << "no correction once the fade is over";
    equaliser.freeRetired();
}

TEST_F (HeadphoneEqualiserTest, ACorrectionHandedOverAtOnceSoundsFromTheNextBlock)
{
    equaliser.prepare (rate, blockSize);
    const auto input = test::makeNoise (2, blockSize, 9);

    equaliser.use (gainOf (0.5), true);
    auto block = input;
    equaliser.process (block.getWritePointer (0), block.getWritePointer (1), blockSize);

    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (block.getSample (1, i), (float) (0.5 * input.getSample (1, i)));
}

//==============================================================================
TEST (HeadphoneResponseInverseTest, AResponseTimesItsInverseIsFlatOverTheBand)
{
    // Headphones as measured on a head: a bass roll-off, a resonance, a dip and a treble peak,
    // louder in one ear, each repositioning a little different above 5 kHz.
    std::mt19937 random (4);
    std::normal_distribution<double> spread (0.0, 1.0);
    std::vector<HeadphoneResponseInverse::Measurement> measurements;
    const size_t length = 4096;

    const auto makeResponse = [&] (double level, double shift)
    {
        // A sum of decaying resonances: poles placed to shape the response.
        std::vector<double> response (length, 0.0);
        const double resonances[][3] = { { 90.0, 0.35, 0.6 }, { 1800.0, 1.2, 0.5 }, { 3400.0 * shift, 2.5, -0.35 },
                                         { 7000.0 * shift, 3.0, 0.45 }, { 11500.0, 4.0, 0.25 } };
        response[0] = 1.0;

        for (const auto& r : resonances)
        {
            const auto omega = 2.0 * 3.14159265358979323846 * r[0] / rate;
            const auto decay = std::exp (-omega / (2.0 * r[1]));

            for (size_t n = 0; n < length; ++n)
                response[n] += r[2] * omega * std::pow (decay, (double) n) * std::sin (omega * (double) n + 0.3);
        }

        std::vector<float> taps (length);
        for (size_t n = 0; n < length; ++n)
            taps[n] = (float) (level * response[n]);

        return taps;
    };

    for (int repositioning = 0; repositioning < 5; ++repositioning)
        measurements.push_back ({ makeResponse (1.0, 1.0 + 0.03 * spread (random)), makeResponse (0.8, 1.0 + 0.03 * spread (random)) });

    const auto inverse = HeadphoneResponseInverse::design (measurements, rate, 8192);

    std::array<double, 2> middles {};

    for (size_t ear = 0; ear < 2; ++ear)
    {
        std::vector<double> productDb;

        for (int i = 0; i <= 200; ++i)
        {
            const auto frequency = 40.0 * std::pow (16000.0 / 40.0, i / 200.0);
            const auto at = [&] (const std::vector<float>& taps)
            {
                std::complex<double> sum;
                for (size_t n = 0; n < taps.size(); ++n)
                    sum += (double) taps[n] * std::polar (1.0, -2.0 * 3.14159265358979323846 * frequency * (double) n / rate);
                return std::norm (sum);
            };

            // The averaged power response, as the inverse should undo it.
            double power = 0.0;
            for (const auto& measurement : measurements)
                power += at (measurement[ear]);

            productDb.push_back (10.0 * std::log10 (power / (double) measurements.size() * at (inverse[ear])));
        }

        const auto [low, high] = std::minmax_element (productDb.begin(), productDb.end());
        const auto middle = (*low + *high) / 2.0;
        EXPECT_LE (*high - middle, 1.0) << "ear " << ear;
        middles[ear] = middle;
    }

    // Both ears are brought to one level: the louder ear of the pair is corrected too.
    EXPECT_NEAR (middles[0], middles[1], 0.2);

    EXPECT_THROW (HeadphoneResponseInverse::design ({}, rate, 1024), std::invalid_argument);
}

TEST (HeadphoneResponseInverseTest, BoostsNoMoreThanTwelveDecibels)
{
    // A deep notch (an ear canal's) and a steep bass roll-off: neither is filled in beyond the limit.
    std::vector<float> response (2048, 0.0f);
    response[0] = 1.0f;
    response[6] = -0.9f;  // comb notches at 4 kHz, 12 kHz and 20 kHz

    const auto inverse = HeadphoneResponseInverse::design ({ { response, response } }, rate, 4096);
    double largest = -1000.0;

    for (double frequency = 20.0; frequency < 23000.0; frequency *= 1.01)
    {
        std::complex<double> sum;
        for (size_t n = 0; n < inverse[0].size(); ++n)
            sum += (double) inverse[0][n] * std::polar (1.0, -2.0 * 3.14159265358979323846 * frequency * (double) n / rate);

        largest = std::max (largest, 20.0 * std::log10 (std::abs (sum)));
    }

    EXPECT_LE (largest, 12.3);
    EXPECT_GE (largest, 11.0);
}

} // namespace velnor

namespace velnor
{

TEST (HeadphoneEqualiserHandOver, CorrectionsHandedOverFromAnotherThreadWhileAudioRunsArriveWhole)
{
    // The builder publishes corrections as fast as it can while the audio thread plays: every
    // block comes out finite and at one of the corrections' levels, and everything is freed.
    std::atomic<float> enabled { 1.0f };
    HeadphoneEqualiser equaliser (&enabled);
    equaliser.prepare (48000.0, 64);

    std::atomic<bool> done { false };
    std::thread builder ([&]
    {
        for (int i = 0; i < 300; ++i)
        {
            const auto gain = i % 2 == 0 ? 0.5 : 0.25;
            equaliser.use (gainOf (gain, i % 3 == 0 ? std::vector<float> { 1.0f, 0.0f, 0.0f } : std::vector<float>()), i % 5 == 0);
            enabled = i % 7 == 0 ? 0.0f : 1.0f;
        }

        done = true;
    });

    juce::AudioBuffer<float> block (2, 64);
    auto finite = true;

    while (! done)
    {
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (block.getWritePointer (channel), 1.0f, 64);

        equaliser.process (block.getWritePointer (0), block.getWritePointer (1), 64);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 64; ++i)
                finite = finite && std::isfinite (block.getSample (channel, i)) && block.getSample (channel, i) <= 1.0f
                         && block.getSample (channel, i) >= 0.0f;
    }

    builder.join();
    EXPECT_TRUE (finite);
    equaliser.freeRetired();
}

} // namespace velnor
