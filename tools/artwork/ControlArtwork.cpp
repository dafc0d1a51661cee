#include "ControlArtwork.h"

#include "Painting.h"
#include "Palette.h"

namespace velnor::artwork
{
namespace
{
    // The control view shows the switch image at 0.92 of its size with its top 3.4 skin
    // pixels above the control box; this height puts the pill level with the "Mode"
    // caption and the round buttons beside it.
    constexpr float switchCentreY = 78.0f;
    constexpr float switchPillLeft = 46.0f;
    constexpr float switchPillRight = 250.0f;
    constexpr float switchPillHeight = 84.0f;
    constexpr float discRadius = 33.0f;

    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    constexpr float pi = juce::MathConstants<float>::pi;

    juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
    {
        return {centre.x + radius * std::cos (angle), centre.y + radius * std::sin (angle)};
    }

    float angleTo (juce::Point<float> from, juce::Point<float> to) { return std::atan2 (to.y - from.y, to.x - from.x); }

    juce::Path roundedStroke (const juce::Path& centreLine, float thickness)
    {
        juce::Path outline;
        juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (outline, centreLine);
        return outline;
    }
} // namespace

ControlArtwork::ControlArtwork (const Typography& t) : typography (t) {}

//==============================================================================
juce::Path ControlArtwork::moon (juce::Point<float> centre, float radius)
{
    // A crescent: the disc minus a second disc shifted towards the upper right.
    const auto biteCentre = centre + juce::Point<float> (0.46f * radius, -0.34f * radius);
    const auto biteRadius = 0.78f * radius;
    const auto distance = centre.getDistanceFrom (biteCentre);

    const auto towardsBite = angleTo (centre, biteCentre);
    const auto outerHalf =
        std::acos ((radius * radius + distance * distance - biteRadius * biteRadius) / (2.0f * radius * distance));
    const auto innerHalf =
        std::acos ((biteRadius * biteRadius + distance * distance - radius * radius) / (2.0f * biteRadius * distance));

    constexpr int steps = 96;
    juce::Path crescent;

    // The outer rim runs the long way round, away from the bite...
    for (int i = 0; i <= steps; ++i)
    {
        const auto angle = towardsBite + outerHalf + (twoPi - 2.0f * outerHalf) * (float) i / (float) steps;
        const auto p = onCircle (centre, radius, angle);

        if (i == 0)
            crescent.startNewSubPath (p);
        else
            crescent.lineTo (p);
    }

    // ...and the inner rim back along the bite's edge, facing the disc's centre.
    const auto facing = towardsBite + pi;

    for (int i = 0; i <= steps; ++i)
    {
        const auto angle = facing + innerHalf - 2.0f * innerHalf * (float) i / (float) steps;
        crescent.lineTo (onCircle (biteCentre, biteRadius, angle));
    }

    crescent.closeSubPath();
    return crescent;
}

juce::Path ControlArtwork::sun (juce::Point<float> centre, float radius)
{
    juce::Path shape;
    shape.addEllipse (juce::Rectangle<float> (radius * 0.88f, radius * 0.88f).withCentre (centre));

    juce::Path rays;

    for (int i = 0; i < 8; ++i)
    {
        const auto angle = twoPi * (float) i / 8.0f;
        rays.startNewSubPath (onCircle (centre, radius * 0.68f, angle));
        rays.lineTo (onCircle (centre, radius * 0.96f, angle));
    }

    shape.addPath (roundedStroke (rays, radius * 0.15f));
    shape.setUsingNonZeroWinding (true);
    return shape;
}

void ControlArtwork::drawSwitchKnob (juce::Graphics& g, juce::Point<float> centre, float radius) const
{
    juce::Path knob;
    knob.addEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre));

    painting::castShadow (g, knob, juce::Colours::black.withAlpha (0.6f), 8, {0, 3});
    painting::fillVertical (g, knob, palette::knobTop, palette::knobBottom);
    painting::strokeRim (g, knob, juce::Colours::white.withAlpha (0.16f), juce::Colours::black.withAlpha (0.3f), 1.5f);
}

juce::Image ControlArtwork::drawSkinSwitch (SkinChoice chosen) const
{
    auto image = painting::canvas (switchWidth, switchHeight);
    juce::Graphics g (image);

    const auto track = juce::Rectangle<float> (switchPillLeft, switchCentreY - switchPillHeight * 0.5f,
                                               switchPillRight - switchPillLeft, switchPillHeight);
    painting::recess (g, track, track.getHeight() * 0.5f, palette::switchTrack, juce::Colours::white.withAlpha (0.07f));
    painting::strokeRim (g, painting::pill (track.reduced (0.5f)), juce::Colours::black.withAlpha (0.5f),
                         juce::Colours::white.withAlpha (0.05f), 1.0f);

    const auto inset = switchPillHeight * 0.5f;
    const juce::Point<float> moonCentre{track.getX() + inset, switchCentreY};
    const juce::Point<float> sunCentre{track.getRight() - inset, switchCentreY};
    const auto symbolRadius = discRadius * 0.62f;

    const auto moonLit = chosen == SkinChoice::dark;
    drawSwitchKnob (g, moonLit ? moonCentre : sunCentre, discRadius);

    const auto drawSymbol = [&g] (const juce::Path& symbol, bool lit, juce::Colour litColour)
    {
        if (lit)
            painting::castShadow (g, symbol, litColour.withAlpha (0.55f), 7, {});

        g.setColour (lit ? litColour : palette::symbolUnlit);
        g.fillPath (symbol);
    };

    drawSymbol (moon (moonCentre.translated (-1.5f, 1.5f), symbolRadius), moonLit, palette::moonLit);
    drawSymbol (sun (sunCentre, symbolRadius), !moonLit, palette::sunLit);
    return image;
}

//==============================================================================
juce::Image ControlArtwork::roundIcon (const juce::Path& glyph) const
{
    auto image = painting::canvas (iconSize, iconSize);
    juce::Graphics g (image);

    const auto circle = juce::Rectangle<float> ((float) iconSize, (float) iconSize).reduced (2.5f);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.fillEllipse (circle);
    g.setColour (palette::controlText);
    g.drawEllipse (circle, 2.5f);
    g.fillPath (glyph);
    return image;
}

juce::Image ControlArtwork::drawInfoIcon() const
{
    const auto centreX = iconSize * 0.5f;

    juce::Path glyph;
    glyph.addEllipse (juce::Rectangle<float> (4.8f, 4.8f).withCentre ({centreX, 12.6f}));
    glyph.addRoundedRectangle (juce::Rectangle<float> (centreX - 1.7f, 17.0f, 3.4f, 12.0f), 1.7f);
    return roundIcon (glyph);
}

juce::Image ControlArtwork::drawHelpIcon() const
{
    const auto glyph = typography.centredOutline ("?", typography.font (25.0f), {iconSize * 0.5f, iconSize * 0.5f});
    return roundIcon (glyph);
}

juce::Image ControlArtwork::drawCloseIcon() const
{
    auto image = painting::canvas (closeSize, closeSize);
    juce::Graphics g (image);

    const auto c = closeSize * 0.5f;
    g.setColour (palette::ink.withAlpha (0.07f));
    g.fillEllipse (juce::Rectangle<float> (56.0f, 56.0f).withCentre ({c, c}));

    juce::Path cross;
    const auto arm = 11.0f;
    cross.startNewSubPath (c - arm, c - arm);
    cross.lineTo (c + arm, c + arm);
    cross.startNewSubPath (c + arm, c - arm);
    cross.lineTo (c - arm, c + arm);

    g.setColour (palette::ink);
    g.fillPath (roundedStroke (cross, 4.0f));
    return image;
}

//==============================================================================
juce::Image ControlArtwork::drawSliderThumb() const
{
    auto image = painting::canvas (thumbWidth, thumbHeight);
    juce::Graphics g (image);

    const auto centre = juce::Point<float> (thumbWidth * 0.5f, thumbHeight * 0.5f);
    const auto area = juce::Rectangle<float> (84.0f, 112.0f).withCentre (centre);
    const auto body = painting::roundedBox (area, 10.0f);

    painting::castShadow (g, body, juce::Colours::black.withAlpha (0.55f), 10, {0, 5});
    painting::fillVertical (g, body, palette::knobTop.brighter (0.1f), palette::knobBottom.darker (0.2f));

    // A dished face: darker towards the middle, where the grip lines sit.
    const auto face = area.reduced (6.0f, 8.0f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black.withAlpha (0.0f), face.getY(),
                                                       juce::Colours::black.withAlpha (0.22f), centre.y));
    g.fillRoundedRectangle (face.withBottom (centre.y), 6.0f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black.withAlpha (0.22f), centre.y,
                                                       juce::Colours::black.withAlpha (0.0f), face.getBottom()));
    g.fillRoundedRectangle (face.withTop (centre.y), 6.0f);

    for (int i = 1; i <= 4; ++i)
    {
        for (auto side : {-1.0f, 1.0f})
        {
            const auto y = centre.y + side * (6.0f + 9.0f * (float) i);
            const auto groove = juce::Rectangle<float> (area.getX() + 14.0f, y - 1.0f, area.getWidth() - 28.0f, 2.0f);
            g.setColour (juce::Colours::black.withAlpha (0.45f));
            g.fillRoundedRectangle (groove, 1.0f);
            g.setColour (juce::Colours::white.withAlpha (0.08f));
            g.fillRect (groove.translated (0.0f, 2.0f).withHeight (1.0f));
        }
    }

    // The index line, where the value is read.
    const auto index = juce::Rectangle<float> (area.getX() + 6.0f, centre.y - 1.5f, area.getWidth() - 12.0f, 3.0f);
    juce::Path indexPath;
    indexPath.addRoundedRectangle (index, 1.5f);
    painting::castShadow (g, indexPath, palette::meterTop.withAlpha (0.5f), 4, {});
    g.setColour (palette::meterTop);
    g.fillPath (indexPath);

    painting::strokeRim (g, painting::roundedBox (area.reduced (0.75f), 9.25f), juce::Colours::white.withAlpha (0.22f),
                         juce::Colours::black.withAlpha (0.45f), 1.5f);
    return image;
}
} // namespace velnor::artwork
