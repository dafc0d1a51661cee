#include "dsp/ChannelGains.h"
#include "parameters/SpeakerActivityManager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velnor
{

TEST (GainLaw, MutesAtTheBottomAndLimitsToTwo)
{
    struct Case { float decibels; double factor; };
    const Case cases[] = {
        { -48.0f, 0.0 },
        { -47.99f, 0.0 },
        { -47.9f, std::pow (10.0, -2.395) },
        { -6.0f, std::pow (10.0, -0.3) },
        { 0.0f, 1.0 },
        { 6.0206f, 2.0 },
        { 12.0f, 2.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (masterGainFactor (c.decibels), c.factor, 1e-6 * std::max (1.0, c.factor)) << c.decibels;

    EXPECT_EQ (masterGainFactor (std::nanf ("")), 0.0f);
}

class ChannelGainsTest : public ::testing::Test
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int glide = 2400; // 50 ms

    /** Ones on both channels of "Stereo", through the gains in blocks of blockSize. */
    std::vector<float> renderOnes (ChannelGains& gains, int numSamples, int blockSize)
    {
        std::vector<float> out;

        for (int done = 0; done < numSamples; done += blockSize)
        {
            const auto n = std::min (blockSize, numSamples - done);
            juce::AudioBuffer<float> block (2, n);
            for (int channel = 0; channel < 2; ++channel)
                juce::FloatVectorOperations::fill (block.getWritePointer (channel), 1.0f, n);

            gains.process (block, n, activity, SpeakerLayoutID::stereo);
            EXPECT_TRUE (channelsMatch (block));
            out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + n);
        }

        return out;
    }

    static bool channelsMatch (const juce::AudioBuffer<float>& block)
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
            if (block.getSample (0, i) != block.getSample (1, i))
                return false;
        return true;
    }

    SpeakerActivityManager activity;

    void SetUp() override { activity.settleGains (SpeakerLayoutID::stereo); }
};

TEST_F (ChannelGainsTest, AChangeGlidesOverFiftyMillisecondsWhateverTheBlockSize)
{
    // From 1 to 0.5: sample k after the change is at 1 - 0.5 (k + 1) / 2400, then stays (the
    // ramp accumulates in single precision: within 1e-4).
    for (const auto blockSize : { 1, 32, 480, 4096 })
    {
        ChannelGains gains (sampleRate, 4096, 1.0f);
        gains.setMasterFactor (0.5f);
        const auto out = renderOnes (gains, 3 * glide, blockSize);

        for (int k : { 0, 1, 1199, 2398, 2399, 2400, 5000 })
        {
            const auto expected = 1.0 - 0.5 * std::min (1.0, (k + 1) / (double) glide);
            EXPECT_NEAR (out[(size_t) k], expected, 1e-4) << "blocks of " << blockSize << ", sample " << k;
        }
    }
}

TEST_F (ChannelGainsTest, UnityPassesBitExactAndZeroSilences)
{
    ChannelGains gains (sampleRate, 64, 1.0f);

    juce::AudioBuffer<float> block (2, 64);
    juce::Random random (7);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 64; ++i)
            block.setSample (channel, i, random.nextFloat() - 0.5f);
    const juce::AudioBuffer<float> original (block);

    gains.process (block, 64, activity, SpeakerLayoutID::stereo);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (block.getSample (1, i), original.getSample (1, i));

    gains.setMasterFactor (0.0f);
    gains.settle (activity, SpeakerLayoutID::stereo);
    gains.process (block, 64, activity, SpeakerLayoutID::stereo);
    EXPECT_EQ (block.getMagnitude (0, 64), 0.0f);
}

TEST_F (ChannelGainsTest, ASpeakerFadeAndAMasterGlideMultiply)
{
    // Both move at once: the left speaker fades out over 100 ms (linear within each block from
    // where the block starts) while the master glides from 1 to 2 over 50 ms.
    ChannelGains gains (sampleRate, 480, 1.0f);
    activity.solo (SpeakerLayoutID::stereo, SpeakerID::R30);
    gains.setMasterFactor (2.0f);

    juce::AudioBuffer<float> block (2, 480);
    for (int blockIndex = 0; blockIndex < 10; ++blockIndex)
    {
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (block.getWritePointer (channel), 1.0f, 480);

        gains.process (block, 480, activity, SpeakerLayoutID::stereo);

        for (int i : { 0, 239, 479 })
        {
            const auto k = blockIndex * 480 + i;
            const auto master = 1.0 + std::min (1.0, (k + 1) / (double) glide);
            const auto fade = std::max (0.0, 1.0 - k / 4800.0);
            EXPECT_NEAR (block.getSample (0, i), master * fade, 1e-4) << k;
            EXPECT_NEAR (block.getSample (1, i), master, 1e-4) << k;
        }
    }
}

} // namespace velnor
