#include "parameters/ApvtsManager.h"
#include "parameters/ParameterIDs.h"
#include "support/TestOwner.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace velnor
{

namespace IDs = ParameterIDs;

class ApvtsManagerTest : public ::testing::Test
{
protected:
    test::TestOwner owner;
    ApvtsManager& parameters = owner.apvtsManager;
};

TEST_F (ApvtsManagerTest, ParametersInOrderWithTheirDefaults)
{
    // The first three keep their places; head tracking's follow them, then the headphones', then
    // the room's, so that stored sessions and hosts' parameter indices keep working.
    const auto& list = owner.getParameters();
    ASSERT_EQ (list.size(), 9);

    auto* tarnOn = dynamic_cast<juce::AudioParameterBool*> (list[0]);
    auto* gain = dynamic_cast<juce::AudioParameterFloat*> (list[1]);
    auto* layout = dynamic_cast<juce::AudioParameterChoice*> (list[2]);
    ASSERT_NE (tarnOn, nullptr);
    ASSERT_NE (gain, nullptr);
    ASSERT_NE (layout, nullptr);

    EXPECT_EQ (tarnOn->getParameterID(), "Tarn On");
    EXPECT_EQ (gain->getParameterID(), "Master Gain");
    EXPECT_EQ (layout->getParameterID(), "Channel Config");
    EXPECT_EQ (tarnOn->getVersionHint(), 1);

    EXPECT_TRUE (parameters.getBoolValue (IDs::tarnOn));
    EXPECT_FLOAT_EQ (parameters.getValue (IDs::masterGain), 0.0f);
    EXPECT_EQ (parameters.getValueText (IDs::channelConfig), "Stereo");
    EXPECT_EQ (parameters.getIntValue (IDs::channelConfig), 0);

    EXPECT_FLOAT_EQ (gain->range.start, -48.0f);
    EXPECT_FLOAT_EQ (gain->range.end, 12.0f);
    EXPECT_FLOAT_EQ (gain->range.interval, 0.0f);
    EXPECT_FLOAT_EQ (gain->range.skew, 1.0f);
    EXPECT_EQ (layout->choices.size(), 45);

    auto* tracking = dynamic_cast<juce::AudioParameterBool*> (list[3]);
    ASSERT_NE (tracking, nullptr);
    EXPECT_EQ (tracking->getParameterID(), "Head Tracking");
    EXPECT_FALSE (tracking->get());
    EXPECT_TRUE (tracking->isAutomatable());

    struct Angle { int index; const char* id; float range; };
    for (const auto& angle : { Angle { 4, "Head Yaw", 180.0f }, Angle { 5, "Head Pitch", 90.0f }, Angle { 6, "Head Roll", 180.0f } })
    {
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (list[angle.index]);
        ASSERT_NE (parameter, nullptr) << angle.id;
        EXPECT_EQ (parameter->getParameterID(), angle.id);
        EXPECT_FLOAT_EQ (parameter->range.start, -angle.range);
        EXPECT_FLOAT_EQ (parameter->range.end, angle.range);
        EXPECT_FLOAT_EQ (parameter->get(), 0.0f);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_EQ (parameter->getCurrentValueAsText(), juce::String (juce::CharPointer_UTF8 ("0.0\xc2\xb0")));
    }

    // On, and changing nothing until a correction is chosen.
    auto* headphones = dynamic_cast<juce::AudioParameterBool*> (list[IDs::headphoneEqIndex]);
    ASSERT_NE (headphones, nullptr);
    EXPECT_EQ (headphones->getParameterID(), "Headphone EQ");
    EXPECT_TRUE (headphones->get());
    EXPECT_TRUE (headphones->isAutomatable());

    // The whole room, as the plug-in always played it.
    auto* room = dynamic_cast<juce::AudioParameterFloat*> (list[IDs::roomIndex]);
    ASSERT_NE (room, nullptr);
    EXPECT_EQ (room->getParameterID(), "Room");
    EXPECT_FLOAT_EQ (room->range.start, 0.0f);
    EXPECT_FLOAT_EQ (room->range.end, 100.0f);
    EXPECT_FLOAT_EQ (room->get(), 100.0f);
    EXPECT_TRUE (room->isAutomatable());
    EXPECT_EQ (room->getCurrentValueAsText(), "100 %");
}

TEST_F (ApvtsManagerTest, GainTextHasOneDecimalAndDecibels)
{
    struct Case { float value; const char* text; };
    const Case cases[] = { { 0.0f, "0.0 dB" }, { -48.0f, "-48.0 dB" }, { 12.0f, "12.0 dB" }, { -6.0f, "-6.0 dB" }, { 3.25f, "3.2 dB" } };

    for (const auto& c : cases)
    {
        parameters.setValue (IDs::masterGain, c.value);
        EXPECT_EQ (parameters.getValueText (IDs::masterGain), c.text);
    }
}

TEST_F (ApvtsManagerTest, ChoiceIndexIsTheLayoutId)
{
    const auto choices = dynamic_cast<juce::AudioParameterChoice*> (owner.getParameters()[2])->choices;

    for (int index = 0; index < choices.size(); ++index)
        EXPECT_EQ (choices[index], findLayout (toLayoutId (index)).name);

    const auto name714 = juce::String::fromUTF8 ("7.1.4ch (Tp 45\xc2\xb0)");
    parameters.setChoiceByText (IDs::channelConfig, name714);
    EXPECT_EQ (parameters.getIntValue (IDs::channelConfig), 29);
    EXPECT_EQ (parameters.getValueText (IDs::channelConfig), name714);

    parameters.setChoiceByText (IDs::channelConfig, name714.toUpperCase());
    EXPECT_EQ (parameters.getIntValue (IDs::channelConfig), 29);

    parameters.setChoiceIndex (IDs::channelConfig, 5);
    EXPECT_EQ (parameters.getValueText (IDs::channelConfig), "5.1ch");
}

TEST_F (ApvtsManagerTest, OnlyTheLayoutIsNotAutomatable)
{
    const auto& list = owner.getParameters();
    EXPECT_TRUE (list[0]->isAutomatable());
    EXPECT_TRUE (list[1]->isAutomatable());
    EXPECT_FALSE (list[2]->isAutomatable());
}

TEST_F (ApvtsManagerTest, SettersNotifyListenersAndIgnoreUnknownIds)
{
    struct Recorder : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String& id, float value) override { changes.add (id + "=" + juce::String (value)); }
        juce::StringArray changes;
    } recorder;

    parameters.addParameterListener (IDs::masterGain, &recorder);
    parameters.setValue (IDs::masterGain, -6.0f);
    parameters.setValue ("No Such Parameter", 1.0f);
    parameters.setBoolValue ("No Such Parameter", true);
    parameters.removeParameterListener (IDs::masterGain, &recorder);
    parameters.setValue (IDs::masterGain, -3.0f);

    EXPECT_EQ (recorder.changes, juce::StringArray ({ "Master Gain=-6" }));

    parameters.setBoolValue (IDs::tarnOn, false);
    EXPECT_FALSE (parameters.getBoolValue (IDs::tarnOn));
    parameters.setNormalisedValue (IDs::masterGain, 1.0f);
    EXPECT_FLOAT_EQ (parameters.getValue (IDs::masterGain), 12.0f);
    EXPECT_FLOAT_EQ (parameters.getDefaultNormalisedValue (IDs::masterGain), 0.8f);
}

TEST_F (ApvtsManagerTest, TypedSettersRejectParametersOfAnotherType)
{
    EXPECT_THROW (parameters.setIntValue (IDs::channelConfig, 3), std::bad_cast);
    EXPECT_THROW (parameters.setChoiceIndex (IDs::masterGain, 3), std::bad_cast);
    EXPECT_THROW (parameters.setChoiceByText (IDs::tarnOn, "Stereo"), std::bad_cast);
}

} // namespace velnor
