#include "dsp/GainProcessor.h"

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
        EXPECT_NEAR (GainProcessor::decibelsToFactor (c.decibels), c.factor, 1e-6 * std::max (1.0, c.factor)) << c.decibels;
}

class GainProcessorTest : public ::testing::Test
{
protected:
    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        gain.processBlock (buffer, midi);
    }

    static juce::AudioBuffer<float> ones (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        buffer.clear();
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 1.0f, numSamples);
        return buffer;
    }

    GainProcessor gain;
};

TEST_F (GainProcessorTest, FirstBlockRampsFromSilence)
{
    gain.gain = 1.0f;
    auto block = ones (512);
    process (block);

    for (int i : { 0, 1, 256, 511 })
        EXPECT_NEAR (block.getSample (1, i), (float) i / 512.0f, 1e-6f) << i;
}

TEST_F (GainProcessorTest, ChangeRampsAcrossExactlyOneBlock)
{
    gain.gain = 1.0f;
    gain.prepareToPlay (48000.0, 512); // adopts the current gain: no ramp pending

    auto first = ones (512);
    process (first);
    EXPECT_EQ (first.getSample (0, 0), 1.0f);
    EXPECT_EQ (first.getSample (0, 511), 1.0f);

    const auto target = (float) std::pow (10.0, -0.3);
    gain.gain = target;
    auto second = ones (512);
    process (second);
    EXPECT_NEAR (second.getSample (0, 0), 1.0f, 1e-6f);
    EXPECT_NEAR (second.getSample (0, 511), 1.0f + 511.0f / 512.0f * (target - 1.0f), 1e-5f); // the ramp accumulates in float

    auto third = ones (512);
    process (third);
    EXPECT_NEAR (third.getSample (1, 0), target, 1e-6f);
    EXPECT_NEAR (third.getSample (1, 511), target, 1e-6f);
}

TEST_F (GainProcessorTest, UnityPassesBitExactAndZeroSilences)
{
    gain.gain = 1.0f;
    gain.prepareToPlay (48000.0, 64);

    juce::Random random (7);
    juce::AudioBuffer<float> block (1, 64);
    for (int i = 0; i < 64; ++i)
        block.setSample (0, i, random.nextFloat() - 0.5f);
    const juce::AudioBuffer<float> original (block);

    process (block);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (block.getSample (0, i), original.getSample (0, i));

    gain.gain = 0.0f;
    process (block); // ramp down
    process (block);
    EXPECT_EQ (block.getMagnitude (0, 0, 64), 0.0f);
}

TEST_F (GainProcessorTest, EmptyBlockStillTakesTheNewGain)
{
    gain.gain = 0.5f;
    juce::AudioBuffer<float> empty (2, 0);
    process (empty);

    auto block = ones (8);
    process (block);
    EXPECT_FLOAT_EQ (block.getSample (0, 0), 0.5f);
    EXPECT_FLOAT_EQ (block.getSample (0, 7), 0.5f);
}

} // namespace velnor
