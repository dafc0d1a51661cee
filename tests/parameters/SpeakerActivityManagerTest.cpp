#include "parameters/SpeakerActivityManager.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velnor
{

namespace
{
    using L = SpeakerLayoutID;
    using S = SpeakerID;

    std::vector<bool> flagsOf (const SpeakerActivityManager& manager, SpeakerLayoutID layout)
    {
        std::vector<bool> flags;
        for (const auto& entry : manager.getSpeakers (layout))
            flags.push_back (entry.active.load());
        return flags;
    }

    struct NotificationRecorder : ISpeakerActivityProvider::Listener
    {
        void speakerActivityChanged (SpeakerLayoutID id) override { layouts.push_back (id); }
        std::vector<SpeakerLayoutID> layouts;
    };
} // namespace

class SpeakerActivityManagerTest : public ::testing::Test
{
protected:
    SpeakerActivityManager manager;
};

TEST_F (SpeakerActivityManagerTest, StartsWithEverySpeakerOnAtGainZero)
{
    for (int index = 0; index < numSelectableLayouts; ++index)
    {
        const auto speakers = manager.getSpeakers (toLayoutId (index));
        EXPECT_EQ (speakers.size(), findLayout (toLayoutId (index)).speakers.size());

        for (const auto& entry : speakers)
        {
            EXPECT_TRUE (entry.active);
            EXPECT_EQ (entry.gain.load(), 0.0f);
        }
    }

    EXPECT_TRUE (manager.getSpeakers (L::invalid).empty());
    EXPECT_TRUE (manager.getSpeakers (toLayoutId (45)).empty());
}

TEST_F (SpeakerActivityManagerTest, SoloToggleAndActivateFollowTheirRules)
{
    struct Step { const char* what; std::function<void()> action; std::vector<bool> expected; };
    const auto layout = L::surround51; // L30 R30 C LFE Ls110 Rs110

    const Step steps[] = {
        { "solo C", [&] { manager.solo (layout, S::C); }, { false, false, true, false, false, false } },
        { "toggle the only active", [&] { manager.toggleSolo (layout, S::C); }, { true, true, true, true, true, true } },
        { "toggle with others on", [&] { manager.toggleSolo (layout, S::C); }, { false, false, true, false, false, false } },
        { "toggle an inactive one", [&] { manager.toggleSolo (layout, S::LFE); }, { false, false, false, true, false, false } },
        { "activate adds", [&] { manager.activate (layout, S::L30); }, { true, false, false, true, false, false } },
        { "activate an active one", [&] { manager.activate (layout, S::L30); }, { true, false, false, true, false, false } },
        { "solo an unknown speaker", [&] { manager.solo (layout, S::TpC); }, { false, false, false, false, false, false } },
        { "toggle when none is on", [&] { manager.toggleSolo (layout, S::Rs110); }, { true, true, true, true, true, true } },
    };

    for (const auto& step : steps)
    {
        step.action();
        EXPECT_EQ (flagsOf (manager, layout), step.expected) << step.what;
    }

    // Other layouts keep their own state.
    EXPECT_EQ (flagsOf (manager, L::stereo), (std::vector<bool> { true, true }));
}

TEST_F (SpeakerActivityManagerTest, EveryChangeNotifiesEvenWithoutEffect)
{
    NotificationRecorder recorder;
    manager.addListener (&recorder);
    manager.addListener (&recorder);
    manager.addListener (nullptr);

    manager.activate (L::stereo, S::L30);
    manager.solo (L::lcr, S::C);
    manager.toggleSolo (L::lcr, S::C);
    manager.removeListener (&recorder);
    manager.solo (L::stereo, S::L30);

    EXPECT_EQ (recorder.layouts, (std::vector<SpeakerLayoutID> { L::stereo, L::lcr, L::lcr }));
}

TEST_F (SpeakerActivityManagerTest, IsActiveThrowsForASpeakerOutsideTheLayout)
{
    EXPECT_TRUE (manager.isActive (L::stereo, S::L30));

    try
    {
        manager.isActive (L::stereo, S::C);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "Unexpected layoutId and speakerId pair is specified");
    }
}

TEST_F (SpeakerActivityManagerTest, FadesTakeOneHundredMillisecondsWhateverTheBlockSize)
{
    struct Case { double sampleRate; int blockSize; };
    const Case cases[] = { { 48000.0, 480 }, { 48000.0, 64 }, { 44100.0, 512 }, { 96000.0, 1 }, { 192000.0, 4096 } };

    for (const auto& c : cases)
    {
        SpeakerActivityManager fresh;
        auto& entry = fresh.getSpeakers (L::stereo)[0];
        const auto fadeSamples = 0.1 * c.sampleRate;
        double samples = 0.0;
        float previous = 0.0f;

        while (entry.gain.load() < 1.0f)
        {
            const auto [start, end] = fresh.advanceGain (entry, c.sampleRate, c.blockSize);
            EXPECT_EQ (start, previous);
            samples += c.blockSize;
            // A linear step of blockSize / fadeSamples, up to rounding in float.
            EXPECT_NEAR (end, std::min (1.0, samples / fadeSamples), 1e-4) << c.sampleRate << " " << c.blockSize;
            previous = end;
        }

        EXPECT_NEAR (samples, std::ceil (fadeSamples / c.blockSize) * c.blockSize, c.blockSize);

        // Settled: nothing changes, and the step turns round when the flag changes.
        EXPECT_EQ (fresh.advanceGain (entry, c.sampleRate, c.blockSize), std::make_pair (1.0f, 1.0f));
        entry.active = false;
        const auto [start, end] = fresh.advanceGain (entry, c.sampleRate, c.blockSize);
        EXPECT_EQ (start, 1.0f);
        EXPECT_NEAR (end, std::max (0.0, 1.0 - c.blockSize / fadeSamples), 1e-5);
    }
}

TEST_F (SpeakerActivityManagerTest, AdvanceGainExamples)
{
    auto& entry = manager.getSpeakers (L::stereo)[1];
    EXPECT_EQ (manager.advanceGain (entry, 48000.0, 4800), std::make_pair (0.0f, 1.0f));

    auto& other = manager.getSpeakers (L::lcr)[0];
    EXPECT_EQ (manager.advanceGain (other, 48000.0, 0), std::make_pair (0.0f, 0.0f));
    EXPECT_EQ (other.gain.load(), 0.0f);
}

TEST_F (SpeakerActivityManagerTest, StoredFormListsEveryLayoutAndSpeaker)
{
    manager.solo (L::stereo, S::R30);
    const auto xml = manager.toXml();

    ASSERT_TRUE (xml->hasTagName ("SPEAKER-ACTIVITY"));
    EXPECT_EQ (xml->getNumChildElements(), 45);

    const auto* stereo = xml->getChildElement (0);
    EXPECT_EQ (stereo->getTagName(), "SPEAKER-LAYOUT");
    EXPECT_EQ (stereo->getStringAttribute ("LABEL"), "Stereo");
    ASSERT_EQ (stereo->getNumChildElements(), 2);
    EXPECT_EQ (stereo->getChildElement (0)->getStringAttribute ("LABEL"), "L30");
    EXPECT_EQ (stereo->getChildElement (0)->getStringAttribute ("ACTIVE"), "0");
    EXPECT_EQ (stereo->getChildElement (1)->getStringAttribute ("ACTIVE"), "1");
    EXPECT_EQ (stereo->getChildElement (0)->getAttributeName (0), "LABEL");
    EXPECT_EQ (stereo->getChildElement (0)->getAttributeName (1), "ACTIVE");

    EXPECT_EQ (xml->getChildElement (22)->getStringAttribute ("LABEL"), juce::String::fromUTF8 ("5.0.5.1ch (Tp 30? 90\xc2\xb0)"));
    EXPECT_EQ (xml->getChildElement (23)->getStringAttribute ("LABEL"), juce::String::fromUTF8 ("5.1.5.1ch (Tp 30? 90\xc2\xb0)"));
}

TEST_F (SpeakerActivityManagerTest, AnAmbisonicScenesChannelsStayOn)
{
    const auto layout = L::ambisonic1;
    manager.solo (layout, S::ACN0);
    manager.toggleSolo (layout, S::ACN1);

    juce::XmlElement stored ("SPEAKER-ACTIVITY");
    auto* element = stored.createNewChildElement ("SPEAKER-LAYOUT");
    element->setAttribute ("LABEL", findLayout (layout).name);
    auto* channel = element->createNewChildElement ("SPEAKER");
    channel->setAttribute ("LABEL", "ACN2");
    channel->setAttribute ("ACTIVE", "0");
    manager.restoreFromXml (stored);

    for (const auto& entry : manager.getSpeakers (layout))
        EXPECT_TRUE (entry.active) << entry.speaker.label;
}

TEST_F (SpeakerActivityManagerTest, RoundTripRestoresEveryFlag)
{
    juce::Random random (3);

    for (int index = 0; index < numSelectableLayouts; ++index)
        if (! findLayout (toLayoutId (index)).isAmbisonic())
            for (auto& entry : manager.getSpeakers (toLayoutId (index)))
                entry.active = random.nextBool();

    // Through text, as the stored state carries it.
    const auto parsed = juce::parseXML (manager.toXml()->toString());
    SpeakerActivityManager restored;
    NotificationRecorder recorder;
    restored.addListener (&recorder);
    restored.restoreFromXml (*parsed);

    for (int index = 0; index < numSelectableLayouts; ++index)
        EXPECT_EQ (flagsOf (restored, toLayoutId (index)), flagsOf (manager, toLayoutId (index))) << index;

    EXPECT_TRUE (recorder.layouts.empty());
    restored.removeListener (&recorder);
}

TEST_F (SpeakerActivityManagerTest, RestoreIsLenient)
{
    const auto restore = [this] (const char* text) { manager.restoreFromXml (*juce::parseXML (juce::String::fromUTF8 (text))); };

    manager.getSpeakers (L::stereo)[0].gain = 0.5f;
    restore (R"(<SPEAKER-ACTIVITY>
                  <SPEAKER-LAYOUT LABEL="Stereo"><SPEAKER LABEL="L30"/><SPEAKER LABEL="R30" ACTIVE="yes"/></SPEAKER-LAYOUT>
                  <SPEAKER-LAYOUT LABEL="LCR"><SPEAKER LABEL="C" ACTIVE="0"/><SPEAKER LABEL="C" ACTIVE="true"/></SPEAKER-LAYOUT>
                  <SPEAKER-LAYOUT LABEL="No Such Layout"><SPEAKER LABEL="L30" ACTIVE="0"/></SPEAKER-LAYOUT>
                  <SPEAKER-LAYOUT LABEL="5.1ch"><SPEAKER LABEL="TpC" ACTIVE="0"/><OTHER LABEL="L30" ACTIVE="0"/></SPEAKER-LAYOUT>
                  <SPEAKER-LAYOUT><SPEAKER LABEL="L30" ACTIVE="0"/></SPEAKER-LAYOUT>
                </SPEAKER-ACTIVITY>)");

    EXPECT_EQ (flagsOf (manager, L::stereo), (std::vector<bool> { false, true }));
    EXPECT_EQ (flagsOf (manager, L::lcr), (std::vector<bool> { true, true, true })); // the last word wins
    EXPECT_EQ (flagsOf (manager, L::surround51), std::vector<bool> (6, true));
    EXPECT_EQ (manager.getSpeakers (L::stereo)[0].gain.load(), 0.5f);

    restore (R"(<OTHER-ROOT><SPEAKER-LAYOUT LABEL="Stereo"><SPEAKER LABEL="R30" ACTIVE="0"/></SPEAKER-LAYOUT></OTHER-ROOT>)");
    EXPECT_EQ (flagsOf (manager, L::stereo), (std::vector<bool> { false, true }));

    restore ("<SPEAKER-ACTIVITY><SPEAKER-LAYOUT LABEL=\"5.1.5.1ch (Tp 30? 90\xc2\xb0)\"><SPEAKER LABEL=\"HC0\" ACTIVE=\"0\"/></SPEAKER-LAYOUT></SPEAKER-ACTIVITY>");
    EXPECT_FALSE (manager.isActive (L::surround5151, S::HC0));
}

} // namespace velnor
