#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velnor::artwork
{
/** The one typeface of the artwork, loaded from a font file, and the text outlines made from it.

    Text is turned into paths rather than drawn with Graphics::drawText so that it can be
    centred on its ink, shadowed and filled with gradients like any other shape.
*/
class Typography
{
public:
    explicit Typography (const juce::File& fontFile);

    bool isValid() const noexcept { return typeface != nullptr; }

    juce::Font font (float height, float extraKerning = 0.0f) const;

    /** Outline of a line of text whose baseline starts at the origin. */
    juce::Path outline (const juce::String& text, const juce::Font& font) const;

    /** Outline of a line of text centred on a point: horizontally on its ink, vertically on
        the height of its capitals, so that labels with and without descenders sit alike. */
    juce::Path centredOutline (const juce::String& text, const juce::Font& font, juce::Point<float> centre) const;

    /** Height of a capital letter of the font, in pixels. */
    float capHeight (const juce::Font& font) const;

private:
    juce::Typeface::Ptr typeface;
};
} // namespace velnor::artwork
