#include "SpeakerCatalogue.h"

#include <ActiveSpeakerIcons.h>
#include <InactiveSpeakerIcons.h>

#include <algorithm>
#include <cmath>

namespace velnor
{

namespace
{
    constexpr double unitRadius = 115.0;

    struct SpeakerRow
    {
        SpeakerID id;
        const char* label;
        const char* iconResource; // identifier of the PNG in both icon groups
        double azimuthDegrees;    // 0 = front, positive to the listener's left
        double ringFactor;        // multiple of the unit radius
    };

    // Ring factors: 1.5 ear-level ring, 1.0 bottom layer, 0.5 upper layer, 0.7 the single HC0,
    // 0 for the overhead centre. The three LFE entries get fixed positions afterwards.
    constexpr SpeakerRow speakerRows[] = {
        { SpeakerID::C,       "C",       "C_png",      0.0,   1.5 },
        { SpeakerID::L30,     "L30",     "L_png",      30.0,  1.5 },
        { SpeakerID::R30,     "R30",     "R_png",     -30.0,  1.5 },
        { SpeakerID::L45,     "L45",     "L_png",      45.0,  1.5 },
        { SpeakerID::R45,     "R45",     "R_png",     -45.0,  1.5 },
        { SpeakerID::HL30,    "HL30",    "HL_png",     30.0,  0.5 },
        { SpeakerID::HR30,    "HR30",    "HR_png",    -30.0,  0.5 },
        { SpeakerID::Ls110,   "Ls110",   "Ls_png",     110.0, 1.5 },
        { SpeakerID::Rs110,   "Rs110",   "Rs_png",    -110.0, 1.5 },
        { SpeakerID::Lss110,  "Lss110",  "Lss_png",    110.0, 1.5 },
        { SpeakerID::Rss110,  "Rss110",  "Rss_png",   -110.0, 1.5 },
        { SpeakerID::Lrs150,  "Lrs150",  "Lrs_png",    150.0, 1.5 },
        { SpeakerID::Rrs150,  "Rrs150",  "Rrs_png",   -150.0, 1.5 },
        { SpeakerID::HLs110,  "HLs110",  "HLs_png",    110.0, 0.5 },
        { SpeakerID::HRs110,  "HRs110",  "HRs_png",   -110.0, 0.5 },
        { SpeakerID::Ltr135,  "Ltr135",  "Ltr_png",    135.0, 0.5 },
        { SpeakerID::Rtr135,  "Rtr135",  "Rtr_png",   -135.0, 0.5 },
        { SpeakerID::Ltf45,   "Ltf45",   "Ltf_png",    45.0,  0.5 },
        { SpeakerID::Rtf45,   "Rtf45",   "Rtf_png",   -45.0,  0.5 },
        { SpeakerID::Ltm90,   "Ltm90",   "Ltm_png",    90.0,  0.5 },
        { SpeakerID::Rtm90,   "Rtm90",   "Rtm_png",   -90.0,  0.5 },
        { SpeakerID::T0,      "T0",      "T_png",      0.0,   0.0 },
        { SpeakerID::HC0,     "HC0",     "HC_png",     0.0,   0.7 },
        { SpeakerID::Lw55,    "Lw55",    "Lw_png",     55.0,  1.5 },
        { SpeakerID::Rw55,    "Rw55",    "Rw_png",    -55.0,  1.5 },
        { SpeakerID::SL90,    "SL90",    "SL_png",     90.0,  1.5 },
        { SpeakerID::SR90,    "SR90",    "SR_png",    -90.0,  1.5 },
        { SpeakerID::BL135,   "BL135",   "BL_png",     135.0, 1.5 },
        { SpeakerID::BR135,   "BR135",   "BR_png",    -135.0, 1.5 },
        { SpeakerID::BL150,   "BL150",   "BL_png",     150.0, 1.5 },
        { SpeakerID::BR150,   "BR150",   "BR_png",    -150.0, 1.5 },
        { SpeakerID::BC180,   "BC180",   "BC_png",     180.0, 1.5 },
        { SpeakerID::BtFL,    "BtFL",    "BtFL_png",   45.0,  1.0 },
        { SpeakerID::BtFR,    "BtFR",    "BtFR_png",  -45.0,  1.0 },
        { SpeakerID::BtBL,    "BtBL",    "BtBL_png",   135.0, 1.0 },
        { SpeakerID::BtBR,    "BtBR",    "BtBR_png",  -135.0, 1.0 },
        { SpeakerID::TpFL,    "TpFL",    "TpFL_png",   45.0,  0.5 },
        { SpeakerID::TpFR,    "TpFR",    "TpFR_png",  -45.0,  0.5 },
        { SpeakerID::TpBL,    "TpBL",    "TpBL_png",   135.0, 0.5 },
        { SpeakerID::TpBR,    "TpBR",    "TpBR_png",  -135.0, 0.5 },
        { SpeakerID::FL45,    "FL45",    "FL_png",     45.0,  1.5 },
        { SpeakerID::FR45,    "FR45",    "FR_png",    -45.0,  1.5 },
        { SpeakerID::FC,      "FC",      "FC_png",     0.0,   1.5 },
        { SpeakerID::FLc22p5, "FLc22p5", "FLc_png",    22.5,  1.5 },
        { SpeakerID::FRc22p5, "FRc22p5", "FRc_png",   -22.5,  1.5 },
        { SpeakerID::SiL90,   "SiL90",   "SiL_png",    90.0,  1.5 },
        { SpeakerID::SiR90,   "SiR90",   "SiR_png",   -90.0,  1.5 },
        { SpeakerID::TpFL45,  "TpFL45",  "TpFL_png",   45.0,  0.5 },
        { SpeakerID::TpFR45,  "TpFR45",  "TpFR_png",  -45.0,  0.5 },
        { SpeakerID::TpFC,    "TpFC",    "TpFC_png",   0.0,   0.5 },
        { SpeakerID::TpC,     "TpC",     "TpC_png",    0.0,   0.0 },
        { SpeakerID::TpBL135, "TpBL135", "TpBL_png",   135.0, 0.5 },
        { SpeakerID::TpBR135, "TpBR135", "TpBR_png",  -135.0, 0.5 },
        { SpeakerID::TpSiL90, "TpSiL90", "TpSiL_png",  90.0,  0.5 },
        { SpeakerID::TpSiR90, "TpSiR90", "TpSiR_png", -90.0,  0.5 },
        { SpeakerID::TpBC180, "TpBC180", "TpBC_png",   180.0, 0.5 },
        { SpeakerID::BtFC0,   "BtFC0",   "BtFC_png",   0.0,   1.0 },
        { SpeakerID::BtFL45,  "BtFL45",  "BtFL_png",   45.0,  1.0 },
        { SpeakerID::BtFR45,  "BtFR45",  "BtFR_png",  -45.0,  1.0 },
        { SpeakerID::LFE,     "LFE",     "LFE_png",    0.0,   0.0 },
        { SpeakerID::LFEL40,  "LFEL40",  "LFE1_png",   0.0,   0.0 },
        { SpeakerID::LFER40,  "LFER40",  "LFE2_png",   0.0,   0.0 },
    };

    struct FixedPosition
    {
        SpeakerID id;
        float x, y;
    };

    // The low-frequency speakers sit below and left of the rings, outside the polar layout.
    constexpr FixedPosition lfePositions[] = {
        { SpeakerID::LFE,    -107.0f, 239.0f },
        { SpeakerID::LFEL40, -139.0f, 239.0f },
        { SpeakerID::LFER40,  -74.0f, 239.0f },
    };

    template <typename IconGroup>
    std::function<juce::Image()> makeIconLoader (IconGroup getNamedResource, const char* resourceName)
    {
        return [getNamedResource, resourceName]
        {
            int size = 0;

            if (const auto* data = getNamedResource (resourceName, size); data != nullptr && size > 0)
                return juce::ImageCache::getFromMemory (data, size);

            return juce::Image();
        };
    }

    // The measured rings the library's responses come from: the ear-level ring, the upper
    // layer at 40 degrees (HC0 among it, drawn a little further out), the overhead speaker, and
    // the bottom layer below the front, lower at its centre.
    double elevationOfRing (double ringFactor, double azimuthDegrees) noexcept
    {
        if (ringFactor == 1.5)
            return 0.0;

        if (ringFactor == 1.0)
            return azimuthDegrees == 0.0 ? -26.0 : -22.0;

        return ringFactor == 0.0 ? 90.0 : 40.0;
    }

    constexpr int numAmbisonicChannels = 16;

    juce::Point<float> positionOnRing (double azimuthDegrees, double ringFactor)
    {
        const auto theta = juce::degreesToRadians (90.0 - azimuthDegrees);
        const auto radius = unitRadius * ringFactor;
        return { (float) (-radius * std::cos (theta)), (float) (-radius * std::sin (theta)) };
    }

    SpeakerCatalogue buildSpeakerCatalogue()
    {
        SpeakerCatalogue catalogue;
        catalogue.reserve (std::size (speakerRows) + numAmbisonicChannels + 1);
        catalogue.push_back (SpeakerDefinition {});

        for (const auto& row : speakerRows)
        {
            SpeakerDefinition speaker;
            speaker.id = row.id;
            speaker.activeIcon = makeIconLoader (&ActiveSpeakerIcons::getNamedResource, row.iconResource);
            speaker.inactiveIcon = makeIconLoader (&InactiveSpeakerIcons::getNamedResource, row.iconResource);
            speaker.position = positionOnRing (row.azimuthDegrees, row.ringFactor);
            speaker.label = row.label;
            speaker.azimuth = row.azimuthDegrees;
            speaker.elevation = elevationOfRing (row.ringFactor, row.azimuthDegrees);
            catalogue.push_back (std::move (speaker));
        }

        for (int channel = 0; channel < numAmbisonicChannels; ++channel)
        {
            SpeakerDefinition entry;
            entry.id = static_cast<SpeakerID> ((int) SpeakerID::ACN0 + channel);
            entry.label = "ACN" + juce::String (channel);
            catalogue.push_back (std::move (entry));
        }

        for (const auto& fixed : lfePositions)
        {
            auto& speaker = catalogue[(size_t) ((int) fixed.id + 1)];
            speaker.isLfe = 1;
            speaker.position = { fixed.x, fixed.y };
            speaker.azimuth = speaker.elevation = 0.0;
        }

        std::stable_sort (catalogue.begin(), catalogue.end(),
                          [] (const auto& a, const auto& b) { return a.id < b.id; });
        return catalogue;
    }
} // namespace

const SpeakerCatalogue& getSpeakerCatalogue()
{
    static const SpeakerCatalogue catalogue = buildSpeakerCatalogue();
    return catalogue;
}

const SpeakerDefinition& findSpeaker (SpeakerID id)
{
    const auto& catalogue = getSpeakerCatalogue();

    for (const auto& speaker : catalogue)
        if (speaker.id == id)
            return speaker;

    return catalogue.front();
}

} // namespace velnor
