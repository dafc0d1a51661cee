#include "SpeakerLayoutCatalogue.h"

#include <algorithm>
#include <initializer_list>

namespace velnor
{

namespace
{
    using S = SpeakerID;

    struct LayoutRow
    {
        SpeakerLayoutID id;
        const char* utf8Name;
        std::initializer_list<SpeakerID> speakers;
    };

    // "\xc2\xb0" is the degree sign. Layouts 22 and 23 carry a question mark after "30" where
    // their siblings have a degree sign; stored projects know them by exactly these names.
    const LayoutRow layoutRows[] = {
        { SpeakerLayoutID::stereo, "Stereo", { S::L30, S::R30 } },
        { SpeakerLayoutID::lcr, "LCR", { S::L30, S::C, S::R30 } },
        { SpeakerLayoutID::quadraphonic, "Quadraphonic", { S::L45, S::R45, S::BL135, S::BR135 } },
        { SpeakerLayoutID::quadraphonicSW, "Quadraphonic+SW", { S::L45, S::R45, S::BL135, S::BR135, S::LFE } },
        { SpeakerLayoutID::surround50, "5.0ch", { S::L30, S::R30, S::C, S::Ls110, S::Rs110 } },
        { SpeakerLayoutID::surround51, "5.1ch", { S::L30, S::R30, S::C, S::LFE, S::Ls110, S::Rs110 } },
        { SpeakerLayoutID::hexagonal, "Hexagonal", { S::L30, S::R30, S::SL90, S::SR90, S::BL150, S::BR150 } },
        { SpeakerLayoutID::hexagonalSW, "Hexagonal+SW", { S::L30, S::R30, S::SL90, S::SR90, S::BL150, S::BR150, S::LFE } },
        { SpeakerLayoutID::surround70, "7.0ch", { S::L30, S::R30, S::C, S::Lss110, S::Rss110, S::Lrs150, S::Rrs150 } },
        { SpeakerLayoutID::surround71, "7.1ch", { S::L30, S::R30, S::C, S::LFE, S::Lss110, S::Rss110, S::Lrs150, S::Rrs150 } },
        { SpeakerLayoutID::octagonal, "Octagonal", { S::L45, S::R45, S::C, S::BL135, S::BR135, S::BC180, S::SL90, S::SR90 } },
        { SpeakerLayoutID::octagonalSW, "Octagonal+SW", { S::L45, S::R45, S::C, S::BL135, S::BR135, S::BC180, S::SL90, S::SR90, S::LFE } },
        { SpeakerLayoutID::cube, "Cube", { S::BtFL, S::BtFR, S::BtBL, S::BtBR, S::TpFL, S::TpFR, S::TpBL, S::TpBR } },
        { SpeakerLayoutID::cubeSW, "Cube+SW", { S::BtFL, S::BtFR, S::BtBL, S::BtBR, S::TpFL, S::TpFR, S::TpBL, S::TpBR, S::LFE } },
        { SpeakerLayoutID::surround90, "9.0ch", { S::L30, S::R30, S::C, S::Lss110, S::Rss110, S::Lrs150, S::Rrs150, S::Lw55, S::Rw55 } },
        { SpeakerLayoutID::surround91, "9.1ch", { S::L30, S::R30, S::C, S::LFE, S::Lss110, S::Rss110, S::Lrs150, S::Rrs150, S::Lw55, S::Rw55 } },
        { SpeakerLayoutID::surround504Tp30, "5.0.4ch (Tp 30\xc2\xb0)",
          { S::L30, S::R30, S::C, S::Ls110, S::Rs110, S::HL30, S::HR30, S::HLs110, S::HRs110 } },
        { SpeakerLayoutID::surround514Tp30, "5.1.4ch (Tp 30\xc2\xb0)",
          { S::L30, S::R30, S::C, S::LFE, S::Ls110, S::Rs110, S::HL30, S::HR30, S::HLs110, S::HRs110 } },
        { SpeakerLayoutID::surround504Tp45, "5.0.4ch (Tp 45\xc2\xb0)",
          { S::L30, S::R30, S::C, S::Ls110, S::Rs110, S::Ltf45, S::Rtf45, S::Ltr135, S::Rtr135 } },
        { SpeakerLayoutID::surround514Tp45, "5.1.4ch (Tp 45\xc2\xb0)",
          { S::L30, S::R30, S::C, S::LFE, S::Ls110, S::Rs110, S::Ltf45, S::Rtf45, S::Ltr135, S::Rtr135 } },
        { SpeakerLayoutID::surround5041, "5.0.4.1ch (Tp 30\xc2\xb0 90\xc2\xb0)",
          { S::L30, S::R30, S::C, S::Ls110, S::Rs110, S::HL30, S::HR30, S::HLs110, S::HRs110, S::T0 } },
        { SpeakerLayoutID::surround5141, "5.1.4.1ch (Tp 30\xc2\xb0 90\xc2\xb0)",
          { S::L30, S::R30, S::C, S::LFE, S::Ls110, S::Rs110, S::HL30, S::HR30, S::HLs110, S::HRs110, S::T0 } },
        { SpeakerLayoutID::surround5051, "5.0.5.1ch (Tp 30? 90\xc2\xb0)",
          { S::L30, S::R30, S::C, S::Ls110, S::Rs110, S::HL30, S::HR30, S::HLs110, S::HRs110, S::T0, S::HC0 } },
        { SpeakerLayoutID::surround5151, "5.1.5.1ch (Tp 30? 90\xc2\xb0)",
          { S::L30, S::R30, S::C, S::LFE, S::Ls110, S::Rs110, S::HL30, S::HR30, S::HLs110, S::HRs110, S::T0, S::HC0 } },
        { SpeakerLayoutID::surround702, "7.0.2ch (Tp 45\xc2\xb0)",
          { S::L30, S::R30, S::C, S::Lss110, S::Rss110, S::Lrs150, S::Rrs150, S::Ltm90, S::Rtm90 } },
        { SpeakerLayoutID::surround712, "7.1.2ch (Tp 45\xc2\xb0)",
          { S::L30, S::R30, S::C, S::LFE, S::Lss110, S::Rss110, S::Lrs150, S::Rrs150, S::Ltm90, S::Rtm90 } },
        { SpeakerLayoutID::surround704Tp30, "7.0.4ch (Tp 30\xc2\xb0)",
          { S::L30, S::R30, S::C, S::Ls110, S::Rs110, S::Lrs150, S::Rrs150, S::HL30, S::HR30, S::HLs110, S::HRs110 } },
        { SpeakerLayoutID::surround714Tp30, "7.1.4ch (Tp 30\xc2\xb0)",
          { S::L30, S::R30, S::C, S::LFE, S::Ls110, S::Rs110, S::Lrs150, S::Rrs150, S::HL30, S::HR30, S::HLs110, S::HRs110 } },
        { SpeakerLayoutID::surround704Tp45, "7.0.4ch (Tp 45\xc2\xb0)",
          { S::L30, S::R30, S::C, S::Lss110, S::Rss110, S::Lrs150, S::Rrs150, S::Ltf45, S::Rtf45, S::Ltr135, S::Rtr135 } },
        { SpeakerLayoutID::surround714Tp45, "7.1.4ch (Tp 45\xc2\xb0)",
          { S::L30, S::R30, S::C, S::LFE, S::Lss110, S::Rss110, S::Lrs150, S::Rrs150, S::Ltf45, S::Rtf45, S::Ltr135, S::Rtr135 } },
        { SpeakerLayoutID::surround7051, "7.0.5.1ch (Tp 30\xc2\xb0 90\xc2\xb0)",
          { S::L30, S::R30, S::C, S::Ls110, S::Rs110, S::Lrs150, S::Rrs150, S::HL30, S::HR30, S::HLs110, S::HRs110, S::T0, S::HC0 } },
        { SpeakerLayoutID::surround7151, "7.1.5.1ch (Tp 30\xc2\xb0 90\xc2\xb0)",
          { S::L30, S::R30, S::C, S::LFE, S::Ls110, S::Rs110, S::Lrs150, S::Rrs150, S::HL30, S::HR30, S::HLs110, S::HRs110, S::T0, S::HC0 } },
        { SpeakerLayoutID::surround706, "7.0.6ch (Tp 45\xc2\xb0)",
          { S::L30, S::R30, S::C, S::Lss110, S::Rss110, S::Lrs150, S::Rrs150, S::Ltf45, S::Rtf45, S::Ltm90, S::Rtm90, S::Ltr135, S::Rtr135 } },
        { SpeakerLayoutID::surround716, "7.1.6ch (Tp 45\xc2\xb0)",
          { S::L30, S::R30, S::C, S::LFE, S::Lss110, S::Rss110, S::Lrs150, S::Rrs150, S::Ltf45, S::Rtf45, S::Ltm90, S::Rtm90, S::Ltr135, S::Rtr135 } },
        { SpeakerLayoutID::surround904, "9.0.4ch (Tp 45\xc2\xb0)",
          { S::L30, S::R30, S::C, S::Lss110, S::Rss110, S::Lrs150, S::Rrs150, S::Lw55, S::Rw55, S::Ltf45, S::Rtf45, S::Ltr135, S::Rtr135 } },
        { SpeakerLayoutID::surround914, "9.1.4ch (Tp 45\xc2\xb0)",
          { S::L30, S::R30, S::C, S::LFE, S::Lss110, S::Rss110, S::Lrs150, S::Rrs150, S::Lw55, S::Rw55, S::Ltf45, S::Rtf45, S::Ltr135, S::Rtr135 } },
        { SpeakerLayoutID::surround906, "9.0.6ch (Tp 45\xc2\xb0)",
          { S::L30, S::R30, S::C, S::Lss110, S::Rss110, S::Lrs150, S::Rrs150, S::Lw55, S::Rw55, S::Ltf45, S::Rtf45, S::Ltm90, S::Rtm90, S::Ltr135, S::Rtr135 } },
        { SpeakerLayoutID::surround916, "9.1.6ch (Tp 45\xc2\xb0)",
          { S::L30, S::R30, S::C, S::LFE, S::Lss110, S::Rss110, S::Lrs150, S::Rrs150, S::Lw55, S::Rw55, S::Ltf45, S::Rtf45, S::Ltm90, S::Rtm90, S::Ltr135, S::Rtr135 } },
        { SpeakerLayoutID::surround220, "22.0ch",
          { S::FL45, S::FR45, S::FC, S::BL135, S::BR135, S::FLc22p5, S::FRc22p5, S::BC180, S::SiL90, S::SiR90,
            S::TpFL45, S::TpFR45, S::TpFC, S::TpC, S::TpBL135, S::TpBR135, S::TpSiL90, S::TpSiR90, S::TpBC180,
            S::BtFC0, S::BtFL45, S::BtFR45 } },
        { SpeakerLayoutID::surround222, "22.2ch",
          { S::FL45, S::FR45, S::FC, S::LFEL40, S::BL135, S::BR135, S::FLc22p5, S::FRc22p5, S::BC180, S::LFER40,
            S::SiL90, S::SiR90, S::TpFL45, S::TpFR45, S::TpFC, S::TpC, S::TpBL135, S::TpBR135, S::TpSiL90, S::TpSiR90,
            S::TpBC180, S::BtFC0, S::BtFL45, S::BtFR45 } },
        { SpeakerLayoutID::lfe, "LFE", { S::LFE } },
        { SpeakerLayoutID::lfe2ch, "LFE2ch", { S::LFEL40, S::LFER40 } },
    };

    struct AmbisonicRow
    {
        SpeakerLayoutID id;
        const char* name;
        int order;
    };

    // Appended after the loudspeaker layouts, so that stored sessions keep their choices.
    const AmbisonicRow ambisonicRows[] = {
        { SpeakerLayoutID::ambisonic1, "Ambisonics 1st order (AmbiX)", 1 },
        { SpeakerLayoutID::ambisonic2, "Ambisonics 2nd order (AmbiX)", 2 },
        { SpeakerLayoutID::ambisonic3, "Ambisonics 3rd order (AmbiX)", 3 },
    };

    SpeakerLayoutCatalogue buildLayoutCatalogue()
    {
        SpeakerLayoutCatalogue catalogue;
        catalogue.reserve (std::size (layoutRows) + std::size (ambisonicRows) + 1);
        catalogue.push_back ({ SpeakerLayoutID::invalid, {}, "Invalid" });

        for (const auto& row : layoutRows)
        {
            SpeakerLayoutDefinition layout;
            layout.id = row.id;
            layout.name = juce::String::fromUTF8 (row.utf8Name);

            for (auto speakerId : row.speakers)
                layout.speakers.push_back (findSpeaker (speakerId));

            catalogue.push_back (std::move (layout));
        }

        for (const auto& row : ambisonicRows)
        {
            SpeakerLayoutDefinition layout;
            layout.id = row.id;
            layout.name = row.name;
            layout.ambisonicOrder = row.order;

            for (int channel = 0; channel < (row.order + 1) * (row.order + 1); ++channel)
                layout.speakers.push_back (findSpeaker (static_cast<SpeakerID> ((int) S::ACN0 + channel)));

            catalogue.push_back (std::move (layout));
        }

        std::stable_sort (catalogue.begin(), catalogue.end(),
                          [] (const auto& a, const auto& b) { return a.id < b.id; });
        return catalogue;
    }

    template <typename Predicate>
    SpeakerLayoutList copyLayoutsWhere (Predicate&& predicate)
    {
        SpeakerLayoutList result;

        for (const auto& layout : getSpeakerLayoutCatalogue())
            if (layout.id != SpeakerLayoutID::invalid && predicate (layout))
                result.push_back (layout);

        return result;
    }
} // namespace

const SpeakerLayoutCatalogue& getSpeakerLayoutCatalogue()
{
    static const SpeakerLayoutCatalogue catalogue = buildLayoutCatalogue();
    return catalogue;
}

const SpeakerLayoutDefinition& findLayout (SpeakerLayoutID id)
{
    const auto& catalogue = getSpeakerLayoutCatalogue();

    for (const auto& layout : catalogue)
        if (layout.id == id)
            return layout;

    return catalogue.front();
}

const SpeakerLayoutDefinition& findLayoutByName (const juce::String& name)
{
    const auto& catalogue = getSpeakerLayoutCatalogue();

    for (const auto& layout : catalogue)
        if (layout.name == name)
            return layout;

    return catalogue.front();
}

const SpeakerLayoutDefinition& findAmbisonicLayout (int order)
{
    for (const auto& layout : getSpeakerLayoutCatalogue())
        if (layout.isAmbisonic() && layout.ambisonicOrder == order)
            return layout;

    return getSpeakerLayoutCatalogue().front();
}

SpeakerLayoutList selectableLayouts()
{
    return copyLayoutsWhere ([] (const auto&) { return true; });
}

SpeakerLayoutList layoutsFittingChannels (int numChannels)
{
    return copyLayoutsWhere ([numChannels] (const auto& layout) { return (int) layout.speakers.size() <= numChannels; });
}

} // namespace velnor
