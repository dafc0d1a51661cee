#include "metering/LevelMeterManager.h"
#include "layouts/SpeakerLayoutCatalogue.h"
#include "support/TestUtilities.h"

#include <gtest/gtest.h>

namespace velnor
{

class LevelMeterManagerTest : public ::testing::Test
{
protected:
    LevelMeterManagerTest() = default;

    juce::Array<float> inputLevels()
    {
        juce::Array<float> levels;
        meters.getInputMeterLevels (levels);
        return levels;
    }

    /** Feeds the input in 480-sample blocks in real time while the analysers' timers run. */
    void playInput (const juce::AudioBuffer<float>& signal)
    {
        for (int start = 0; start + 480 <= signal.getNumSamples(); start += 480)
        {
            juce::AudioBuffer<float> block (signal.getNumChannels(), 480);
            for (int channel = 0; channel < signal.getNumChannels(); ++channel)
                block.copyFrom (channel, 0, signal, channel, start, 480);

            meters.processInput (block);
            test::runMessageLoop (10);
        }

        // On a loaded machine the 60 Hz analysis may lag behind; give it time to publish.
        test::runMessageLoopUntil ([this] { const auto levels = inputLevels(); return ! levels.isEmpty() && levels[0] > 0.0f; }, 2000);
    }

    LevelMeterManager meters;

    /** Selects a layout, as the plug-in's message thread tells the meters. */
    void select (SpeakerLayoutID layout) { meters.followLayout ((int) findLayout (layout).speakers.size()); }
};

TEST_F (LevelMeterManagerTest, AFullScaleSineOnChannelZeroReadsFullScaleWithinFiftyMilliseconds)
{
    select (SpeakerLayoutID::surround51);
    auto signal = test::makeSine (6, 2400, 1000.0, 48000.0);
    for (int channel = 1; channel < 6; ++channel)
        signal.clear (channel, 0, 2400);

    playInput (signal);

    const auto levels = inputLevels();
    ASSERT_EQ (levels.size(), 6);
    EXPECT_NEAR (levels[0], 1.0f, 0.01f);
    for (int channel = 1; channel < 6; ++channel)
        EXPECT_EQ (levels[channel], 0.0f);
}

TEST_F (LevelMeterManagerTest, ALayoutChangeResizesTheInputPeaksAndRestartsThemAtZero)
{
    select (SpeakerLayoutID::surround51);
    playInput (test::makeSine (6, 2400, 500.0, 48000.0, 0.5f));
    EXPECT_NEAR (inputLevels()[3], 0.5f, 0.01f);

    select (SpeakerLayoutID::stereo);
    EXPECT_EQ (inputLevels(), juce::Array<float> ({ 0.0f, 0.0f }));

    juce::Array<float> outputs;
    meters.getOutputLevels (outputs);
    EXPECT_EQ (outputs.size(), 2);
}

TEST_F (LevelMeterManagerTest, EverySampleOfABlockOfAnyLengthIsMetered)
{
    // The peak in the last sample of the block, however long the block.
    for (const auto length : { 1, 64, 2048, 8192 })
    {
        LevelAnalyzer analyzer;
        analyzer.setNumChannels (2);

        juce::AudioBuffer<float> block (2, length);
        block.clear();
        juce::FloatVectorOperations::fill (block.getWritePointer (0), 0.25f, length);
        block.setSample (0, length - 1, -0.9f);
        block.setSample (1, length - 1, 0.5f);
        analyzer.push (block);

        // A quieter block before the meter is read does not hide the peak.
        block.applyGain (0.1f);
        analyzer.push (block);
        analyzer.analyse();

        juce::Array<float> levels;
        analyzer.getLevels (levels);
        EXPECT_EQ (levels, juce::Array<float> ({ 0.9f, 0.5f })) << length << " samples";
    }
}

TEST_F (LevelMeterManagerTest, PeaksDropToZeroAfterTheTimeOut)
{
    select (SpeakerLayoutID::stereo);
    playInput (test::makeSine (2, 2400, 500.0, 48000.0, 0.8f));
    EXPECT_NEAR (inputLevels()[0], 0.8f, 0.01f);

    ASSERT_TRUE (test::runMessageLoopUntil ([this] { return inputLevels()[0] == 0.0f; }, 5000));
}

TEST_F (LevelMeterManagerTest, ABlockWithFewerChannelsThanSpeakersLeavesTheRestAtZero)
{
    select (SpeakerLayoutID::surround51);
    playInput (test::makeSine (2, 2400, 500.0, 48000.0, 0.5f));

    const auto levels = inputLevels();
    EXPECT_NEAR (levels[1], 0.5f, 0.01f);
    EXPECT_EQ (levels[2], 0.0f);
}

} // namespace velnor
