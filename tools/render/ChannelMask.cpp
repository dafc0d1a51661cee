#include "ChannelMask.h"

#include <algorithm>

namespace velnor::render
{

namespace
{
    using P = MaskPosition;
    using S = SpeakerID;

    const char* const positionNames[] = { "FL", "FR", "FC", "LFE", "BL", "BR", "FLC", "FRC", "BC",
                                          "SL", "SR", "TC", "TFL", "TFC", "TFR", "TBL", "TBC", "TBR" };

    /** Where a speaker may stand in a mask. The mask has no wide, top-side, bottom or second LFE
        positions, so layouts with such speakers (9.x, 7.x.6, 22.x, Cube, LFE2ch) fit no mask.
        The surround pair of 5.x layouts (110°) is written as the back pair by older tools and as
        the side pair by newer ones; both are taken. A 7.1.2 file has only the mask's top front
        pair for its top middle speakers. */
    std::vector<MaskPosition> positionsOf (SpeakerID speaker)
    {
        switch (speaker)  // every speaker listed: a new one must be placed here, or deliberately not
        {
            case S::L30: case S::L45: case S::FL45:                         return { P::frontLeft };
            case S::R30: case S::R45: case S::FR45:                         return { P::frontRight };
            case S::C: case S::FC:                                          return { P::frontCentre };
            case S::LFE:                                                    return { P::lowFrequency };
            case S::Ls110:                                                  return { P::sideLeft, P::backLeft };
            case S::Rs110:                                                  return { P::sideRight, P::backRight };
            case S::Lss110: case S::SL90: case S::SiL90:                    return { P::sideLeft };
            case S::Rss110: case S::SR90: case S::SiR90:                    return { P::sideRight };
            case S::Lrs150: case S::BL135: case S::BL150:                   return { P::backLeft };
            case S::Rrs150: case S::BR135: case S::BR150:                   return { P::backRight };
            case S::BC180:                                                  return { P::backCentre };
            case S::FLc22p5:                                                return { P::frontLeftOfCentre };
            case S::FRc22p5:                                                return { P::frontRightOfCentre };
            case S::HL30: case S::Ltf45: case S::TpFL45: case S::TpFL: case S::Ltm90: return { P::topFrontLeft };
            case S::HR30: case S::Rtf45: case S::TpFR45: case S::TpFR: case S::Rtm90: return { P::topFrontRight };
            case S::HC0: case S::TpFC:                                      return { P::topFrontCentre };
            case S::T0: case S::TpC:                                        return { P::topCentre };
            case S::HLs110: case S::Ltr135: case S::TpBL135: case S::TpBL:  return { P::topBackLeft };
            case S::HRs110: case S::Rtr135: case S::TpBR135: case S::TpBR:  return { P::topBackRight };
            case S::TpBC180:                                                return { P::topBackCentre };

            case S::Lw55: case S::Rw55: case S::TpSiL90: case S::TpSiR90: case S::BtFL: case S::BtFR: case S::BtBL:
            case S::BtBR: case S::BtFC0: case S::BtFL45: case S::BtFR45: case S::LFEL40: case S::LFER40: case S::invalid:
                return {};

            // An Ambisonic scene's channels are signals, which a speaker mask does not name.
            case S::ACN0: case S::ACN1: case S::ACN2: case S::ACN3: case S::ACN4: case S::ACN5: case S::ACN6: case S::ACN7:
            case S::ACN8: case S::ACN9: case S::ACN10: case S::ACN11: case S::ACN12: case S::ACN13: case S::ACN14: case S::ACN15:
                return {};
        }

        return {};
    }

    /** Pairs speakers from `speaker` on with unused channels, trying every position a speaker may
        take; layouts are small enough (24 speakers at most) for a plain search. */
    bool assign (const std::vector<std::vector<MaskPosition>>& allowed, const ChannelPositions& positions, size_t speaker,
                 std::vector<int>& channelOfSpeaker, std::vector<bool>& used)
    {
        if (speaker == allowed.size())
            return true;

        for (auto position : allowed[speaker])
        {
            for (size_t channel = 0; channel < positions.size(); ++channel)
            {
                if (used[channel] || positions[channel] != position)
                    continue;

                used[channel] = true;
                channelOfSpeaker[speaker] = (int) channel;

                if (assign (allowed, positions, speaker + 1, channelOfSpeaker, used))
                    return true;

                used[channel] = false;
            }
        }

        return false;
    }

    /** The 5.x surround pair stands either at the mask's back pair or at its side pair, never
        one speaker at each. */
    bool surroundPairStandsTogether (const SpeakerLayoutDefinition& layout, const ChannelPositions& positions,
                                     const std::vector<int>& channelOfSpeaker)
    {
        std::optional<MaskPosition> left, right;

        for (size_t speaker = 0; speaker < layout.speakers.size(); ++speaker)
        {
            if (layout.speakers[speaker].id == S::Ls110)
                left = positions[(size_t) channelOfSpeaker[speaker]];
            else if (layout.speakers[speaker].id == S::Rs110)
                right = positions[(size_t) channelOfSpeaker[speaker]];
        }

        if (! left.has_value() || ! right.has_value())
            return true;

        return (*left == P::sideLeft && *right == P::sideRight) || (*left == P::backLeft && *right == P::backRight);
    }

    bool hasThirtyDegreeTopLayer (const SpeakerLayoutDefinition& layout)
    {
        return std::any_of (layout.speakers.begin(), layout.speakers.end(),
                            [] (const auto& speaker) { return speaker.id == S::HL30; });
    }
} // namespace

juce::String describe (const ChannelPositions& positions)
{
    juce::StringArray names;

    for (auto position : positions)
        names.add (positionNames[(size_t) position]);

    return names.joinIntoString (" ");
}

juce::uint32 maskOf (const ChannelPositions& positions)
{
    juce::uint32 mask = 0;

    for (auto position : positions)
        mask |= 1u << (int) position;

    return mask;
}

std::optional<std::vector<int>> channelsOfSpeakers (const SpeakerLayoutDefinition& layout, const ChannelPositions& positions)
{
    if (layout.speakers.size() != positions.size())
        return std::nullopt;

    std::vector<std::vector<MaskPosition>> allowed;

    for (const auto& speaker : layout.speakers)
        allowed.push_back (positionsOf (speaker.id));

    std::vector<int> channelOfSpeaker (positions.size(), -1);
    std::vector<bool> used (positions.size(), false);

    if (! assign (allowed, positions, 0, channelOfSpeaker, used)
        || ! surroundPairStandsTogether (layout, positions, channelOfSpeaker))
        return std::nullopt;

    return channelOfSpeaker;
}

const SpeakerLayoutDefinition& layoutForPositions (const ChannelPositions& positions)
{
    const auto& catalogue = getSpeakerLayoutCatalogue();
    const SpeakerLayoutDefinition* best = nullptr;

    for (const auto& layout : catalogue)
    {
        if (layout.id == SpeakerLayoutID::invalid || ! channelsOfSpeakers (layout, positions).has_value())
            continue;

        if (best == nullptr || (hasThirtyDegreeTopLayer (*best) && ! hasThirtyDegreeTopLayer (layout)))
            best = &layout;
    }

    return best != nullptr ? *best : catalogue.front();
}

} // namespace velnor::render
