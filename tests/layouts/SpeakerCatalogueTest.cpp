#include "layouts/SpeakerCatalogue.h"
#include "dsp/HeadTrackingSet.h"

#include <gtest/gtest.h>

#include <set>

namespace velnor
{

TEST (SpeakerCatalogue, HoldsTheInvalidEntrySixtyTwoSpeakersAndSixteenAmbisonicChannelsInIdOrder)
{
    const auto& catalogue = getSpeakerCatalogue();
    ASSERT_EQ (catalogue.size(), 79u);

    for (size_t i = 0; i < catalogue.size(); ++i)
        EXPECT_EQ ((int) catalogue[i].id, (int) i - 1);
}

TEST (SpeakerCatalogue, UnknownIdsGiveTheInvalidEntry)
{
    for (int id : { -1, 78, 1000, -7 })
    {
        const auto& speaker = findSpeaker (static_cast<SpeakerID> (id));
        EXPECT_EQ (speaker.id, SpeakerID::invalid);
        EXPECT_TRUE (speaker.label.isEmpty());
        EXPECT_TRUE (speaker.activeIcon().isNull());
        EXPECT_TRUE (speaker.inactiveIcon().isNull());
    }
}

TEST (SpeakerCatalogue, PositionsFollowTheRingRule)
{
    struct Case { SpeakerID id; const char* label; float x, y; };

    // Expected values computed by hand: x = -115 r sin a, y = -115 r cos a.
    const Case cases[] = {
        { SpeakerID::C,       "C",       0.0f,     -172.5f },
        { SpeakerID::L30,     "L30",     -86.25f,  -149.39f },
        { SpeakerID::R30,     "R30",     86.25f,   -149.39f },
        { SpeakerID::HL30,    "HL30",    -28.75f,  -49.80f },
        { SpeakerID::Ls110,   "Ls110",   -162.10f, 59.00f },
        { SpeakerID::HC0,     "HC0",     0.0f,     -80.5f },
        { SpeakerID::Lw55,    "Lw55",    -141.30f, -98.94f },
        { SpeakerID::BC180,   "BC180",   0.0f,     172.5f },
        { SpeakerID::BtFL,    "BtFL",    -81.32f,  -81.32f },
        { SpeakerID::FLc22p5, "FLc22p5", -66.01f,  -159.37f },
        { SpeakerID::TpBC180, "TpBC180", 0.0f,     57.5f },
        { SpeakerID::T0,      "T0",      0.0f,     0.0f },
        { SpeakerID::TpC,     "TpC",     0.0f,     0.0f },
        { SpeakerID::LFE,     "LFE",     -107.0f,  239.0f },
        { SpeakerID::LFEL40,  "LFEL40",  -139.0f,  239.0f },
        { SpeakerID::LFER40,  "LFER40",  -74.0f,   239.0f },
    };

    for (const auto& c : cases)
    {
        const auto& speaker = findSpeaker (c.id);
        EXPECT_EQ (speaker.label, c.label);
        EXPECT_NEAR (speaker.position.x, c.x, 0.006f) << c.label;
        EXPECT_NEAR (speaker.position.y, c.y, 0.006f) << c.label;
    }
}

TEST (SpeakerCatalogue, LabelsAreUniqueAndOnlyTheThreeLowFrequencySpeakersAreLfe)
{
    std::set<juce::String> labels;
    std::set<juce::String> lfeLabels;

    for (const auto& speaker : getSpeakerCatalogue())
    {
        if (speaker.id == SpeakerID::invalid)
            continue;

        EXPECT_TRUE (labels.insert (speaker.label).second) << speaker.label;

        if (speaker.isLfe != 0)
            lfeLabels.insert (speaker.label);
    }

    EXPECT_EQ (lfeLabels, (std::set<juce::String> { "LFE", "LFEL40", "LFER40" }));
}

TEST (SpeakerCatalogue, DirectionsAreThoseTheResponsesWereMeasuredFrom)
{
    // The generator writes each speaker's measured direction into the head-tracking data it
    // embeds; the catalogue's directions must agree with it, speaker for speaker.
    const auto set = HeadTrackingSet::embedded (48000.0);
    int compared = 0;

    for (const auto& speaker : getSpeakerCatalogue())
    {
        if (const auto* data = set.findSpeaker (speaker.label))
        {
            EXPECT_NEAR (speaker.azimuth, data->azimuth, 1.0e-6) << speaker.label;
            EXPECT_NEAR (speaker.elevation, data->elevation, 1.0e-6) << speaker.label;
            ++compared;
        }
    }

    EXPECT_GE (compared, 59);
}

TEST (SpeakerCatalogue, CopiesAreIndependentOfTheCatalogue)
{
    auto copy = findSpeaker (SpeakerID::L30);
    copy.label = "changed";
    EXPECT_EQ (findSpeaker (SpeakerID::L30).label, "L30");
}

} // namespace velnor
