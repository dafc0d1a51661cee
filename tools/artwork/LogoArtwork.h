#pragma once

#include "Typography.h"

namespace velnor::artwork
{
/** The product's word mark, the family logo and the emblem they share. */
class LogoArtwork
{
public:
    static constexpr int wordMarkWidth = 668;
    static constexpr int wordMarkHeight = 87;
    static constexpr int familyLogoWidth = 190;
    static constexpr int familyLogoHeight = 152;

    explicit LogoArtwork (const Typography& typography);

    /** The emblem, a ring around a peak mirrored in water, as a fillable outline fitted
        into a square. */
    static juce::Path emblem (juce::Rectangle<float> square);

    /** Fills an emblem with the meter's cyan, lighter at the top. */
    static void fillEmblem (juce::Graphics& g, const juce::Path& emblemOutline);

    /** Emblem and product name side by side, the name's baseline at the given height. */
    void drawProductName (juce::Graphics& g, juce::Point<float> leftBaseline, float capHeight,
                          juce::Colour textColour) const;

    juce::Image drawWordMark() const;
    juce::Image drawFamilyLogo() const;

private:
    const Typography& typography;
};
} // namespace velnor::artwork
