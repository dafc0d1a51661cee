/*
 * Loads a typeface from a file and turns text into paths, whose bounds then serve to measure and
 * centre it.
 */
#include "Typography.h"

namespace velnor::artwork
{
Typography::Typography (const juce::File& fontFile)
{
    juce::MemoryBlock bytes;

    // A missing or empty file leaves the typeface null, so callers must test isValid() before
    // font(), which asserts it in debug builds only.
    if (fontFile.loadFileAsData (bytes) && bytes.getSize() > 0)
        typeface = juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize());
}

juce::Font Typography::font (float height, float extraKerning) const
{
    jassert (isValid());
    return juce::Font (typeface).withHeight (height).withExtraKerningFactor (extraKerning);
}

juce::Path Typography::outline (const juce::String& text, const juce::Font& font) const
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);

    juce::Path path;
    glyphs.createPath (path);
    return path;
}

float Typography::capHeight (const juce::Font& font) const { return outline ("H", font).getBounds().getHeight(); }

juce::Path Typography::centredOutline (const juce::String& text, const juce::Font& font,
                                       juce::Point<float> centre) const
{
    auto path = outline (text, font);
    const auto ink = path.getBounds();

    // y grows downwards, so the baseline goes half a capital's height below the centre: 20-pixel
    // capitals centred on y = 50 put it at 60.
    path.applyTransform (
        juce::AffineTransform::translation (centre.x - ink.getCentreX(), centre.y + capHeight (font) * 0.5f));
    return path;
}
} // namespace velnor::artwork
