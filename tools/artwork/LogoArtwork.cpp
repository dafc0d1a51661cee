/*
 * Builds a round mark from stroked lines and sets it beside or above lettering, giving two
 * finished images and pieces that other artwork can reuse. The emblem is a single outline scaled
 * to whatever square it is given; filling it is a separate step that applies the gradient. Both
 * images start from a transparent canvas, and the word mark uses the public name-drawing method
 * under a squeezed transform.
 */
#include "LogoArtwork.h"

#include "Painting.h"
#include "Palette.h"

namespace velnor::artwork
{
namespace
{
    constexpr auto productName = "Tarnwell";
    constexpr auto familyName = "Tarn";

    // The about panel shows the word mark stretched into 309 × 35, which is wider than
    // the image's own proportions; drawing it narrower by the same ratio keeps the
    // letters true there.
    constexpr float wordMarkSqueeze = (668.0f / 87.0f) / (309.0f / 35.0f);

    juce::Path stroked (const juce::Path& centreLine, float thickness)
    {
        juce::Path outline;
        juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (outline, centreLine);
        return outline;
    }
} // namespace

// Only a reference is kept, so the typography object has to outlive this one.
LogoArtwork::LogoArtwork (const Typography& t) : typography (t) {}

juce::Path LogoArtwork::emblem (juce::Rectangle<float> square)
{
    const auto r = square.getWidth() * 0.5f;
    const auto c = square.getCentre();
    // Maps centre-relative coordinates, in units of half the side, into the square: with a
    // 100-wide square at the origin, (-0.56, 0.12) lands on (22, 56).
    const auto at = [c, r] (float x, float y) { return juce::Point<float> (c.x + x * r, c.y + y * r); };
    const auto line = r * 0.11f;

    juce::Path ring;
    // The radius is cut by half the line so that the stroke's outer edge touches the square
    // instead of crossing it.
    ring.addCentredArc (c.x, c.y, r - line * 0.5f, r - line * 0.5f, 0.0f, 0.0f, juce::MathConstants<float>::twoPi,
                        true);
    ring.closeSubPath();

    juce::Path peak;
    peak.startNewSubPath (at (-0.56f, 0.12f));
    peak.lineTo (at (-0.16f, -0.42f));
    peak.lineTo (at (0.06f, -0.14f));
    peak.lineTo (at (0.22f, -0.32f));
    peak.lineTo (at (0.56f, 0.12f));

    juce::Path water;
    water.startNewSubPath (at (-0.44f, 0.34f));
    water.lineTo (at (0.44f, 0.34f));
    water.startNewSubPath (at (-0.24f, 0.54f));
    water.lineTo (at (0.24f, 0.54f));

    juce::Path result;
    result.addPath (stroked (ring, line));
    result.addPath (stroked (peak, line));
    result.addPath (stroked (water, line));
    // Under even-odd filling a spot covered by two strokes would become a hole; non-zero winding
    // keeps it solid.
    result.setUsingNonZeroWinding (true);
    return result;
}

void LogoArtwork::fillEmblem (juce::Graphics& g, const juce::Path& emblemOutline)
{
    painting::fillVertical (g, emblemOutline, palette::meterTop, palette::meterBottom);
}

void LogoArtwork::drawProductName (juce::Graphics& g, juce::Point<float> leftBaseline, float capHeight,
                                   juce::Colour textColour) const
{
    const auto reference = typography.font (100.0f, 0.02f);
    // Cap height grows in proportion to font size, so one measurement at size 100 is enough: if
    // those capitals measured 70, a cap height of 58 would ask for size 82.9.
    const auto font = typography.font (100.0f * capHeight / typography.capHeight (reference), 0.02f);

    const auto emblemSize = capHeight * 1.45f;
    const auto emblemArea = juce::Rectangle<float> (
        leftBaseline.x, leftBaseline.y - capHeight * 0.5f - emblemSize * 0.5f, emblemSize, emblemSize);
    fillEmblem (g, emblem (emblemArea));

    auto text = typography.outline (productName, font);
    text.applyTransform (juce::AffineTransform::translation (emblemArea.getRight() + capHeight * 0.5f, leftBaseline.y));
    g.setColour (textColour);
    g.fillPath (text);
}

juce::Image LogoArtwork::drawWordMark() const
{
    auto image = painting::canvas (wordMarkWidth, wordMarkHeight);
    juce::Graphics g (image);

    // Drawn at the panel's proportions, then narrowed back to the image's own.
    g.addTransform (juce::AffineTransform::scale (wordMarkSqueeze, 1.0f));

    const auto capHeight = 58.0f;
    // Centres the capitals on the canvas: 43.5 + 29 puts the baseline at 72.5. The emblem, 84.1
    // high, then spans 1.45 to 85.55 and just fits the 87 rows.
    const auto baseline = (float) wordMarkHeight * 0.5f + capHeight * 0.5f;
    drawProductName (g, {4.0f, baseline}, capHeight, palette::ink);
    return image;
}

juce::Image LogoArtwork::drawFamilyLogo() const
{
    auto image = painting::canvas (familyLogoWidth, familyLogoHeight);
    juce::Graphics g (image);

    const auto emblemArea = juce::Rectangle<float> (86.0f, 86.0f).withCentre ({familyLogoWidth * 0.5f, 50.0f});
    fillEmblem (g, emblem (emblemArea));

    const auto font = typography.font (40.0f, 0.18f);
    auto name =
        typography.centredOutline (juce::String (familyName).toUpperCase(), font, {familyLogoWidth * 0.5f, 125.0f});
    g.setColour (palette::ink);
    g.fillPath (name);
    return image;
}
} // namespace velnor::artwork
