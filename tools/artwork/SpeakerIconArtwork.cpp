#include "SpeakerIconArtwork.h"

#include "Painting.h"
#include "Palette.h"

namespace velnor::artwork
{
namespace
{
    // The badge is smaller than the icon: the densest layouts put neighbouring speakers
    // 40.7 diagram units (81 icon pixels) apart across and 17 units down, and a badge
    // this size keeps their rounded corners from covering each other's names.
    constexpr float badgeWidth = 88.0f;
    constexpr float badgeHeight = 52.0f;
    constexpr float badgeCorner = 13.0f;
    constexpr float outlineWidth = 3.0f;
    constexpr float labelHeight = 29.0f;
    constexpr float labelMaxWidth = badgeWidth - 16.0f;

    // Below half opacity, so the shadow never counts as part of the button.
    constexpr float shadowAlpha = 0.45f;
} // namespace

SpeakerIconArtwork::SpeakerIconArtwork (const Typography& t) : typography (t) {}

const juce::StringArray& SpeakerIconArtwork::names()
{
    static const juce::StringArray all{
        "BC",  "BL",  "BR",  "BtBL", "BtBR", "BtFC", "BtFL", "BtFR", "C",    "FC",   "FL",   "FLc",   "FR",
        "FRc", "HC",  "HL",  "HLs",  "HR",   "HRs",  "L",    "LFE",  "LFE1", "LFE2", "Lrs",  "Ls",    "Lss",
        "Ltf", "Ltm", "Ltr", "Lw",   "R",    "Rrs",  "Rs",   "Rss",  "Rtf",  "Rtm",  "Rtr",  "Rw",    "SL",
        "SR",  "SiL", "SiR", "T",    "TpBC", "TpBL", "TpBR", "TpC",  "TpFC", "TpFL", "TpFR", "TpSiL", "TpSiR"};

    return all;
}

juce::Image SpeakerIconArtwork::draw (const juce::String& name, SpeakerState state) const
{
    const auto inks = inksFor (state);

    auto image = painting::canvas (width, height);
    juce::Graphics g (image);

    drawBody (g, inks);
    drawLabel (g, name, inks);
    return image;
}

SpeakerIconArtwork::Inks SpeakerIconArtwork::inksFor (SpeakerState state)
{
    if (state == SpeakerState::active)
        return {palette::activeTint.brighter (0.15f), palette::activeTint.darker (0.35f), palette::meterTop,
                palette::meterTop, true};

    return {palette::badgeTop, palette::badgeBottom, palette::inactiveInk.darker (0.25f), palette::inactiveInk, false};
}

juce::Rectangle<float> SpeakerIconArtwork::badgeArea()
{
    return juce::Rectangle<float> (badgeWidth, badgeHeight).withCentre ({width * 0.5f, height * 0.5f});
}

void SpeakerIconArtwork::drawBody (juce::Graphics& g, const Inks& inks) const
{
    const auto area = badgeArea();
    const auto body = painting::roundedBox (area, badgeCorner);

    painting::castShadow (g, body, palette::shadow.withAlpha (shadowAlpha), 5, {0, 3});

    // Every colour below is opaque and lies on the opaque body, so only the body decides
    // the alpha of the icon.
    painting::fillVertical (g, body, inks.bodyTop, inks.bodyBottom);

    const auto inset = outlineWidth * 0.5f;
    const auto rim = painting::roundedBox (area.reduced (inset), badgeCorner - inset);
    g.setColour (inks.outline);
    g.strokePath (rim, juce::PathStrokeType (outlineWidth));

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (body);
    const auto sheen = area.reduced (outlineWidth + 2.0f).withHeight (1.5f);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.fillRect (sheen.withTrimmedLeft (6.0f).withTrimmedRight (6.0f));
}

juce::Path SpeakerIconArtwork::label (const juce::String& name) const
{
    auto font = typography.font (labelHeight);
    const auto natural = typography.outline (name, font).getBounds().getWidth();

    if (natural > labelMaxWidth)
        font = typography.font (labelHeight * labelMaxWidth / natural);

    return typography.centredOutline (name, font, badgeArea().getCentre());
}

void SpeakerIconArtwork::drawLabel (juce::Graphics& g, const juce::String& name, const Inks& inks) const
{
    const auto text = label (name);

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (painting::roundedBox (badgeArea().reduced (outlineWidth), badgeCorner - outlineWidth));

    if (inks.glows)
        painting::castShadow (g, text, inks.text.withAlpha (0.45f), 6, {});

    g.setColour (inks.text);
    g.fillPath (text);
}
} // namespace velnor::artwork
