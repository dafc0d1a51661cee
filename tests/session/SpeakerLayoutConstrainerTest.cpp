#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace velnor
{

using Set = juce::AudioChannelSet;

class SpeakerLayoutConstrainerTest : public ::testing::Test
{
protected:
    juce::String layoutName() { return harness.processor.getApvtsManager().getValueText (ParameterIDs::channelConfig); }

    /** Applies a bus layout the way a host does and lets the change message arrive. */
    void hostSetsInput (const Set& input)
    {
        ASSERT_TRUE (harness.setBuses (input, Set::stereo()));
        test::runMessageLoop (30);
    }

    test::ProcessorHarness harness { Set::create5point1() };
};

TEST_F (SpeakerLayoutConstrainerTest, ShrinkingTheBusFallsBackToStereo)
{
    harness.setLayout (SpeakerLayoutID::surround51);
    EXPECT_EQ (layoutName(), "5.1ch");

    hostSetsInput (Set::stereo());
    EXPECT_EQ (layoutName(), "Stereo");
}

TEST_F (SpeakerLayoutConstrainerTest, ALayoutThatFitsStays)
{
    hostSetsInput (Set::create7point1());
    harness.setLayout (SpeakerLayoutID::surround71);
    EXPECT_EQ (layoutName(), "7.1ch");

    hostSetsInput (Set::create7point1());
    hostSetsInput (Set::create7point1point2());
    EXPECT_EQ (layoutName(), "7.1ch");
}

TEST_F (SpeakerLayoutConstrainerTest, ARestoredLayoutTooLargeForTheBusFallsBackAtOnce)
{
    test::ProcessorHarness stored (Set::discreteChannels (24));
    stored.setLayout (SpeakerLayoutID::surround222);
    juce::MemoryBlock state;
    stored.processor.getStateInformation (state);

    hostSetsInput (Set::create7point1());
    harness.processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (layoutName(), "Stereo");
}

TEST_F (SpeakerLayoutConstrainerTest, ALayoutTooLargeForTheBusFallsBackSoonAfterItIsChosen)
{
    hostSetsInput (Set::create7point1());
    harness.setLayout (SpeakerLayoutID::surround222);
    EXPECT_TRUE (test::runMessageLoopUntil ([this] { return layoutName() == "Stereo"; }, 1000));
}

TEST_F (SpeakerLayoutConstrainerTest, AnAmbisonicBusGetsTheAmbisonicLayoutOfItsOrderAndAPlainOneKeepsTheChoice)
{
    struct Step { Set input; SpeakerLayoutID chosenBefore; const char* expected; };

    const Step steps[] = {
        { Set::ambisonic (1), SpeakerLayoutID::quadraphonic, "Ambisonics 1st order (AmbiX)" },
        { Set::ambisonic (3), SpeakerLayoutID::surround51, "Ambisonics 3rd order (AmbiX)" },
        { Set::ambisonic (2), SpeakerLayoutID::stereo, "Ambisonics 2nd order (AmbiX)" },
        { Set::discreteChannels (16), SpeakerLayoutID::surround916, "9.1.6ch (Tp 45\xc2\xb0)" },
        { Set::quadraphonic(), SpeakerLayoutID::quadraphonic, "Quadraphonic" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.input.getDescription());
        harness.setLayout (step.chosenBefore);
        hostSetsInput (step.input);
        EXPECT_EQ (layoutName(), juce::String::fromUTF8 (step.expected));
    }

    // Once on the bus, the user may choose another layout that fits, and it stays.
    hostSetsInput (Set::ambisonic (1));
    harness.setLayout (SpeakerLayoutID::quadraphonic);
    hostSetsInput (Set::ambisonic (1));
    EXPECT_EQ (layoutName(), "Quadraphonic");
}

TEST_F (SpeakerLayoutConstrainerTest, OneChannelKeepsStereoAndNeverPicksASmallerLayout)
{
    harness.setLayout (SpeakerLayoutID::surround51);
    hostSetsInput (Set::mono());
    EXPECT_EQ (layoutName(), "Stereo");

    harness.setLayout (SpeakerLayoutID::lfe2ch);
    test::runMessageLoop (250);
    EXPECT_EQ (layoutName(), "Stereo");
}

} // namespace velnor
