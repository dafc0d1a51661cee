#include "layouts/SpeakerLayoutCatalogue.h"

#include <gtest/gtest.h>

#include <set>

namespace velnor
{

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    juce::StringArray namesOf (const SpeakerLayoutList& layouts)
    {
        juce::StringArray names;
        for (const auto& layout : layouts)
            names.add (layout.name);
        return names;
    }

    juce::StringArray labelsOf (const SpeakerLayoutDefinition& layout)
    {
        juce::StringArray labels;
        for (const auto& speaker : layout.speakers)
            labels.add (speaker.label);
        return labels;
    }
} // namespace

TEST (SpeakerLayoutCatalogue, HoldsFortyFiveLayoutsWithUniqueNamesInIdOrder)
{
    const auto& catalogue = getSpeakerLayoutCatalogue();
    ASSERT_EQ (catalogue.size(), 46u);
    EXPECT_EQ (catalogue.front().name, "Invalid");
    EXPECT_TRUE (catalogue.front().speakers.empty());

    std::set<juce::String> names;
    size_t totalSpeakers = 0;

    for (size_t i = 0; i < catalogue.size(); ++i)
    {
        EXPECT_EQ (toIndex (catalogue[i].id), (int) i - 1);
        EXPECT_TRUE (names.insert (catalogue[i].name).second);
        totalSpeakers += catalogue[i].speakers.size();

        std::set<SpeakerID> speakers;
        for (const auto& speaker : catalogue[i].speakers)
            EXPECT_TRUE (speakers.insert (speaker.id).second) << catalogue[i].name << " lists a speaker twice";
    }

    EXPECT_EQ (totalSpeakers, 414u + 4u + 9u + 16u);
}

TEST (SpeakerLayoutCatalogue, NamesAreExact)
{
    struct Case { int id; const char* utf8Name; int numSpeakers; };

    const Case cases[] = {
        { 0, "Stereo", 2 },
        { 3, "Quadraphonic+SW", 5 },
        { 5, "5.1ch", 6 },
        { 16, "5.0.4ch (Tp 30\xc2\xb0)", 9 },
        { 21, "5.1.4.1ch (Tp 30\xc2\xb0 90\xc2\xb0)", 11 },
        { 22, "5.0.5.1ch (Tp 30? 90\xc2\xb0)", 11 },
        { 23, "5.1.5.1ch (Tp 30? 90\xc2\xb0)", 12 },
        { 29, "7.1.4ch (Tp 45\xc2\xb0)", 12 },
        { 37, "9.1.6ch (Tp 45\xc2\xb0)", 16 },
        { 38, "22.0ch", 22 },
        { 39, "22.2ch", 24 },
        { 40, "LFE", 1 },
        { 41, "LFE2ch", 2 },
        { 42, "Ambisonics 1st order (AmbiX)", 4 },
        { 43, "Ambisonics 2nd order (AmbiX)", 9 },
        { 44, "Ambisonics 3rd order (AmbiX)", 16 },
    };

    for (const auto& c : cases)
    {
        const auto& layout = findLayout (toLayoutId (c.id));
        EXPECT_EQ (layout.name, utf8 (c.utf8Name));
        EXPECT_EQ ((int) layout.speakers.size(), c.numSpeakers) << layout.name;
        EXPECT_EQ (toIndex (findLayoutByName (utf8 (c.utf8Name)).id), c.id);
    }
}

TEST (SpeakerLayoutCatalogue, ChannelOrderFollowsTheTable)
{
    EXPECT_EQ (labelsOf (findLayout (SpeakerLayoutID::lcr)), juce::StringArray ({ "L30", "C", "R30" }));
    EXPECT_EQ (labelsOf (findLayout (SpeakerLayoutID::surround51)),
               juce::StringArray ({ "L30", "R30", "C", "LFE", "Ls110", "Rs110" }));
    EXPECT_EQ (labelsOf (findLayout (SpeakerLayoutID::octagonal)),
               juce::StringArray ({ "L45", "R45", "C", "BL135", "BR135", "BC180", "SL90", "SR90" }));

    const auto& layout222 = findLayout (SpeakerLayoutID::surround222);
    EXPECT_EQ (layout222.speakers[3].label, "LFEL40");
    EXPECT_EQ (layout222.speakers[9].label, "LFER40");
    EXPECT_EQ (layout222.speakers[23].label, "BtFR45");
}

TEST (SpeakerLayoutCatalogue, AmbisonicLayoutsCarryTheirOrderAndTheScenesChannelsInAcnOrder)
{
    for (int order = 1; order <= 3; ++order)
    {
        const auto& layout = findAmbisonicLayout (order);
        ASSERT_TRUE (layout.isAmbisonic());
        EXPECT_EQ (layout.ambisonicOrder, order);
        ASSERT_EQ ((int) layout.speakers.size(), (order + 1) * (order + 1));

        for (int channel = 0; channel < (int) layout.speakers.size(); ++channel)
        {
            EXPECT_EQ (layout.speakers[(size_t) channel].label, "ACN" + juce::String (channel));
            EXPECT_EQ (layout.speakers[(size_t) channel].isLfe, 0);
        }
    }

    EXPECT_EQ (findAmbisonicLayout (4).id, SpeakerLayoutID::invalid);

    for (const auto& layout : selectableLayouts())
        EXPECT_EQ (layout.isAmbisonic(), layout.id >= SpeakerLayoutID::ambisonic1) << layout.name;

    EXPECT_FALSE (findLayout (ambisonicDecodingLayout).isAmbisonic());
}

TEST (SpeakerLayoutCatalogue, LookupsThatMatchNothingGiveTheInvalidLayout)
{
    for (const auto& name : { utf8 ("stereo"), utf8 (""), utf8 ("5.0.5.1ch (Tp 30\xc2\xb0 90\xc2\xb0)") })
        EXPECT_EQ (findLayoutByName (name).id, SpeakerLayoutID::invalid) << name;

    EXPECT_EQ (findLayout (toLayoutId (45)).id, SpeakerLayoutID::invalid);
    EXPECT_EQ (findLayout (toLayoutId (-2)).name, "Invalid");
}

TEST (SpeakerLayoutCatalogue, LayoutsFittingChannels)
{
    EXPECT_TRUE (layoutsFittingChannels (0).empty());
    EXPECT_EQ (namesOf (layoutsFittingChannels (1)), juce::StringArray ({ "LFE" }));
    EXPECT_EQ (namesOf (layoutsFittingChannels (2)), juce::StringArray ({ "Stereo", "LFE", "LFE2ch" }));
    EXPECT_EQ (layoutsFittingChannels (24).size(), 45u);
    EXPECT_EQ (layoutsFittingChannels (100).size(), 45u);

    const auto six = layoutsFittingChannels (6);
    for (size_t i = 1; i < six.size(); ++i)
        EXPECT_LT (six[i - 1].id, six[i].id);
    for (const auto& layout : six)
        EXPECT_LE (layout.speakers.size(), 6u);
}

TEST (SpeakerLayoutCatalogue, SelectableLayoutsAreIndexedById)
{
    const auto layouts = selectableLayouts();
    ASSERT_EQ (layouts.size(), 45u);

    for (size_t i = 0; i < layouts.size(); ++i)
        EXPECT_EQ (toIndex (layouts[i].id), (int) i);
}

} // namespace velnor
