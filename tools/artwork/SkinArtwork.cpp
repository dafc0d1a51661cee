/*
 * Paints the editor's whole background into one image, back to front: surround and header, the two
 * side panels, the wells and scales on them, and the stage with its grid last. The theme is passed
 * down through the drawing methods and colours the parts around the stage, while the stage and the
 * wells take fixed palette colours, so they look alike in both skins. Positions come mostly from
 * the shared skin geometry, which keeps the painted scales in step with its level-to-pixel
 * mapping. The methods keep no state between calls and communicate only through the graphics
 * context, so their order decides what covers what.
 */
#include "SkinArtwork.h"

#include "Painting.h"
#include "Palette.h"
#include "SkinGeometry.h"

namespace velnor::artwork
{
namespace
{
    constexpr float panelCorner = 18.0f;
    constexpr float scaleFont = 19.0f;
    constexpr float captionFont = 30.0f;

    const juce::Colour faintLine = juce::Colours::white.withAlpha (0.07f);

    // Returns a filled outline, not a centre line, so callers use fillPath. The rounded caps add
    // half the thickness at each end: a 9-pixel tick of thickness 2 covers 11 pixels.
    juce::Path line (juce::Point<float> from, juce::Point<float> to, float thickness)
    {
        juce::Path centreLine;
        centreLine.startNewSubPath (from);
        centreLine.lineTo (to);

        juce::Path outline;
        juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded)
            .createStrokedPath (outline, centreLine);
        return outline;
    }

    /** A scale's number, signed with a true minus sign, which is as wide as the plus. */
    juce::String decibels (float db)
    {
        // The magnitude is rounded without its sign, which is put back as text below: -12 becomes
        // 12 and then gets the minus, 0 stays bare.
        const auto magnitude = juce::String (juce::roundToInt (std::abs (db)));

        if (db > 0.0f)
            return "+" + magnitude;

        if (db < 0.0f)
            return juce::String::fromUTF8 ("\xe2\x88\x92") + magnitude;

        return magnitude;
    }

    juce::Point<float> polar (juce::Point<float> centre, float radius, float degreesClockwiseFromFront)
    {
        // Zero degrees points straight up and angles grow clockwise, so 90 is to the listener's
        // right.
        return centre.getPointOnCircumference (radius, juce::degreesToRadians (degreesClockwiseFromFront));
    }
} // namespace

//==============================================================================
SkinTheme SkinTheme::light()
{
    // Both factories set the same thirteen fields, so a field added to the theme needs a value in
    // each of them.
    SkinTheme theme;
    theme.surroundTop = juce::Colour (0xffd6dbe2);
    theme.surroundBottom = juce::Colour (0xffc4cbd3);
    theme.panelTop = juce::Colour (0xffeef1f5);
    theme.panelBottom = juce::Colour (0xffdde2e8);
    theme.panelRimTop = juce::Colours::white.withAlpha (0.95f);
    theme.panelRimBottom = juce::Colours::black.withAlpha (0.10f);
    theme.panelShadowAlpha = 0.20f;
    theme.caption = juce::Colour (0xff3b414a);
    theme.scaleText = juce::Colour (0xff7b848e);
    theme.scaleTick = juce::Colour (0xff9ea7b1);
    theme.recessEdge = juce::Colours::white.withAlpha (0.85f);
    theme.title = juce::Colour (0xff2a2f37);
    theme.subtitle = juce::Colour (0xff78818b);
    return theme;
}

SkinTheme SkinTheme::dark()
{
    SkinTheme theme;
    theme.surroundTop = juce::Colour (0xff1b1e25);
    theme.surroundBottom = juce::Colour (0xff13151a);
    theme.panelTop = juce::Colour (0xff282c35);
    theme.panelBottom = juce::Colour (0xff20232b);
    // On dark panels a bright rim would glare, so the highlight drops from 0.95 to 0.09, while the
    // shadows get stronger to stay visible against the dark surround.
    theme.panelRimTop = juce::Colours::white.withAlpha (0.09f);
    theme.panelRimBottom = juce::Colours::black.withAlpha (0.35f);
    theme.panelShadowAlpha = 0.55f;
    theme.caption = juce::Colour (0xffb7c0c9);
    theme.scaleText = juce::Colour (0xff6f7882);
    theme.scaleTick = juce::Colour (0xff4d555f);
    theme.recessEdge = juce::Colours::white.withAlpha (0.06f);
    theme.title = juce::Colour (0xffdfe4ea);
    theme.subtitle = juce::Colour (0xff6f7882);
    return theme;
}

//==============================================================================
SkinArtwork::SkinArtwork (const Typography& t) : typography (t), logos (t) {}

juce::Image SkinArtwork::draw (const SkinTheme& theme) const
{
    auto image = painting::canvas (skin::width, skin::height);
    juce::Graphics g (image);

    drawSurround (g, theme);
    drawHeader (g, theme);
    // The panels must be down before the sections, whose captions, scales and wells lie on top of
    // them and would otherwise be painted over.
    drawSidePanel (g, theme, skin::inPanel);
    drawSidePanel (g, theme, skin::outPanel);
    drawInputSection (g, theme);
    drawOutputSection (g, theme);
    drawStage (g, theme);
    return image;
}

void SkinArtwork::drawSurround (juce::Graphics& g, const SkinTheme& theme) const
{
    g.setGradientFill (
        juce::ColourGradient::vertical (theme.surroundTop, 0.0f, theme.surroundBottom, (float) skin::height));
    // Fills with the gradient just set. Its colours are opaque, so the finished background has no
    // transparent pixels left.
    g.fillAll();
}

void SkinArtwork::drawHeader (juce::Graphics& g, const SkinTheme& theme) const
{
    const auto baseline = 54.0f;
    logos.drawProductName (g, {skin::inPanel.getX() + 2.0f, baseline}, 22.0f, theme.title);

    const auto font = typography.font (19.0f, 0.22f);
    auto subtitle = typography.outline ("BINAURAL RENDERER", font);
    // The ink bounds are measured before moving the text, so that the last letter's visible edge,
    // not its trailing letter spacing, ends 2 pixels inside the right panel's edge.
    const auto ink = subtitle.getBounds();
    subtitle.applyTransform (
        juce::AffineTransform::translation (skin::outPanel.getRight() - ink.getRight() - 2.0f, baseline));
    g.setColour (theme.subtitle);
    g.fillPath (subtitle);
}

void SkinArtwork::drawSidePanel (juce::Graphics& g, const SkinTheme& theme, juce::Rectangle<float> area) const
{
    const auto panel = painting::roundedBox (area, panelCorner);
    // The shadow goes first because it also darkens the area under the panel, which the opaque
    // fill then covers.
    painting::castShadow (g, panel, juce::Colours::black.withAlpha (theme.panelShadowAlpha), 16, {0, 6});
    painting::fillVertical (g, panel, theme.panelTop, theme.panelBottom);
    // Insetting by half a pixel keeps the one-pixel stroke wholly inside the panel, and the corner
    // shrinks by the same amount so that both curves share a centre.
    painting::strokeRim (g, painting::roundedBox (area.reduced (0.5f), panelCorner - 0.5f), theme.panelRimTop,
                         theme.panelRimBottom, 1.0f);
}

void SkinArtwork::drawCaption (juce::Graphics& g, const SkinTheme& theme, const juce::String& text, float centreX) const
{
    const auto font = typography.font (captionFont, 0.16f);
    g.setColour (theme.caption);
    g.fillPath (typography.centredOutline (text, font, {centreX, 168.0f}));

    // A short accent under the caption in the meters' colour ties the panels to the stage.
    const auto accent = juce::Rectangle<float> (28.0f, 3.0f).withCentre ({centreX, 198.0f});
    // The gradient runs only across the 28-pixel bar, so both end colours show in full. The corner
    // of 1.5 is half the bar's height and gives round ends.
    g.setGradientFill (
        juce::ColourGradient::horizontal (palette::meterBottom, accent.getX(), palette::meterTop, accent.getRight()));
    g.fillRoundedRectangle (accent, 1.5f);
}

//==============================================================================
void SkinArtwork::drawInputSection (juce::Graphics& g, const SkinTheme& theme) const
{
    drawCaption (g, theme, "IN", skin::inputMeter.getCentreX());
    drawMeterWell (g, theme, skin::inputMeter, true);
    drawLayoutListPocket (g, theme);
}

void SkinArtwork::drawOutputSection (juce::Graphics& g, const SkinTheme& theme) const
{
    drawCaption (g, theme, "OUT", skin::gainReadout.getCentreX());
    drawFaderTrack (g, theme);
    drawMeterWell (g, theme, skin::outputMeter, false);
    drawReadoutPill (g, theme);
}

void SkinArtwork::drawMeterWell (juce::Graphics& g, const SkinTheme& theme, juce::Rectangle<float> meter,
                                 bool scaleOnLeft) const
{
    // The well is larger than the meter by 8 pixels at the sides and 10 above and below, leaving a
    // margin for its rim and inner shadow. The tick positions still follow the meter's own scale,
    // not the well.
    const auto well = meter.expanded (8.0f, 10.0f);
    painting::recess (g, well, 8.0f, palette::wellFill, theme.recessEdge);

    const float marks[] = {0.0f,   -6.0f,  -12.0f, -18.0f, -24.0f, -30.0f, -36.0f,
                           -42.0f, -48.0f, -54.0f, -60.0f, -66.0f, -72.0f};

    for (auto db : marks)
    {
        const auto y = skin::meterY (db);
        // Multiples of 12 get a long tick and a number. For negative marks fmod gives negative
        // zero, which still compares equal to zero; -18 leaves -6 and stays minor.
        const auto major = std::fmod (db, 12.0f) == 0.0f;
        const auto length = major ? 9.0f : 5.0f;
        // Ticks grow away from the well. On the left, a major one runs from 5 to 14 pixels outside
        // the edge and its label ends at 20; on the right the same distances are mirrored.
        const auto nearX = scaleOnLeft ? well.getX() - 5.0f : well.getRight() + 5.0f;
        const auto farX = scaleOnLeft ? nearX - length : nearX + length;

        g.setColour (theme.scaleTick);
        g.fillPath (line ({nearX, y}, {farX, y}, 2.0f));

        if (major)
        {
            const auto labelX = scaleOnLeft ? farX - 6.0f : farX + 6.0f;
            drawScaleLabel (g, decibels (db), {labelX, y}, scaleOnLeft, theme.scaleText);
        }
    }
}

void SkinArtwork::drawScaleLabel (juce::Graphics& g, const juce::String& text, juce::Point<float> anchor,
                                  bool alignRight, juce::Colour colour) const
{
    const auto font = typography.font (scaleFont);
    auto path = typography.outline (text, font);
    const auto ink = path.getBounds();
    // Aligns by visible ink, so the edge facing the tick keeps the same gap whatever the digits'
    // side bearings. The anchor is the label's right edge when right-aligned and its left edge
    // otherwise.
    const auto x = alignRight ? anchor.x - ink.getRight() : anchor.x - ink.getX();

    // Half a cap height below the anchor is the baseline that centres the digits on the tick.
    path.applyTransform (juce::AffineTransform::translation (x, anchor.y + typography.capHeight (font) * 0.5f));
    g.setColour (colour);
    g.fillPath (path);
}

void SkinArtwork::drawFaderTrack (juce::Graphics& g, const SkinTheme& theme) const
{
    const auto centreX = skin::gainSlider.getCentreX();
    // The slot runs 22 pixels past both ends of the travel, hence the 44 added to the height.
    const auto slot = juce::Rectangle<float> (centreX - 5.0f, skin::faderTop - 22.0f, 10.0f,
                                              skin::faderBottom - skin::faderTop + 44.0f);
    painting::recess (g, slot, 5.0f, palette::wellFill, theme.recessEdge);

    for (int step = 0; step <= 10; ++step)
    {
        // Eleven marks walk down 60 dB from the maximum in steps of 6, and each even step, so
        // every 12 dB, is major.
        const auto db = skin::gainMaximumDb - 6.0f * (float) step;
        const auto y = skin::faderY (db);
        const auto major = step % 2 == 0;
        const auto inner = 14.0f;
        const auto outer = major ? 34.0f : 26.0f;

        // The zero mark is found by exact comparison, so it is highlighted only if the maximum is
        // a multiple of 6 from 0 to 60.
        g.setColour (db == 0.0f ? palette::meterTop.withAlpha (0.9f) : theme.scaleTick);
        g.fillPath (line ({centreX - inner, y}, {centreX - outer, y}, 2.0f));
        g.fillPath (line ({centreX + inner, y}, {centreX + outer, y}, 2.0f));

        if (major)
            drawScaleLabel (g, decibels (db), {centreX - 44.0f, y}, true, theme.scaleText);
    }
}

void SkinArtwork::drawReadoutPill (juce::Graphics& g, const SkinTheme& theme) const
{
    const auto area = skin::gainReadout;
    // A corner of half the height turns the short sides into semicircles.
    painting::recess (g, area, area.getHeight() * 0.5f, palette::wellFill, theme.recessEdge);
}

void SkinArtwork::drawLayoutListPocket (juce::Graphics& g, const SkinTheme& theme) const
{
    painting::recess (g, skin::layoutList.expanded (5.0f), 8.0f, palette::wellFill, theme.recessEdge);
}

//==============================================================================
void SkinArtwork::drawStage (juce::Graphics& g, const SkinTheme& theme) const
{
    const auto area = skin::stage;
    const auto stage = painting::roundedBox (area, panelCorner);

    // The stage casts a slightly heavier shadow than the panels, up to a limit: the light theme
    // gives 0.20 + 0.15 = 0.35, while the dark one would reach 0.70 and is held at 0.6.
    painting::castShadow (g, stage, juce::Colours::black.withAlpha (juce::jmin (0.6f, theme.panelShadowAlpha + 0.15f)),
                          18, {0, 6});
    painting::fillVertical (g, stage, palette::stageTop, palette::stageBottom);

    {
        // A pool of light around the listener.
        juce::Graphics::ScopedSaveState state (g);
        // The glow is filled as a plain rectangle, so without this clip it would tint the areas
        // outside the rounded corners. The saved state lifts the clip again before the rim is
        // drawn.
        g.reduceClipRegion (stage);
        // The last argument makes the gradient radial; the second point only sets its reach, 470
        // pixels in every direction.
        juce::ColourGradient glow (juce::Colours::white.withAlpha (0.05f), skin::listener,
                                   juce::Colours::white.withAlpha (0.0f), skin::listener.translated (0.0f, 470.0f),
                                   true);
        g.setGradientFill (glow);
        g.fillRect (area);
    }

    painting::strokeRim (g, painting::roundedBox (area.reduced (0.5f), panelCorner - 0.5f),
                         juce::Colours::white.withAlpha (0.10f), juce::Colours::black.withAlpha (0.4f), 1.0f);

    drawPolarGrid (g);
    drawListener (g);
    drawControlBox (g);
}

void SkinArtwork::drawPolarGrid (juce::Graphics& g) const
{
    const auto centre = skin::listener;
    const auto outer = skin::ringRadii[2];

    // Spokes every 30 degrees, from the listener's head out past the ear-level ring.
    for (int degrees = 0; degrees < 360; degrees += 30)
    {
        // The spokes at front, right, back and left are a little brighter than the others. They
        // begin 58 pixels out, clear of the head disc, whose radius is 42.
        g.setColour (juce::Colours::white.withAlpha (degrees % 90 == 0 ? 0.07f : 0.045f));
        g.fillPath (
            line (polar (centre, 58.0f, (float) degrees), polar (centre, outer + 18.0f, (float) degrees), 1.5f));
    }

    for (int i = 0; i < 3; ++i)
    {
        const auto radius = skin::ringRadii[i];
        juce::Path ring;
        ring.addEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre));

        if (i == 2)
        {
            g.setColour (palette::meterTop.withAlpha (0.32f));
            g.strokePath (ring, juce::PathStrokeType (2.0f));
        }
        else
        {
            const float dashes[] = {6.0f, 6.0f};
            juce::Path dashed;
            // The result is already the outline of the dashes, 6 pixels on and 6 off, so it is
            // filled rather than stroked.
            juce::PathStrokeType (1.5f).createDashedStroke (dashed, ring, dashes, 2);
            g.setColour (juce::Colours::white.withAlpha (i == 0 ? 0.12f : 0.14f));
            g.fillPath (dashed);
        }
    }

    // Ticks every 10 degrees outside the ear-level ring.
    for (int degrees = 0; degrees < 360; degrees += 10)
    {
        const auto major = degrees % 30 == 0;
        g.setColour (juce::Colours::white.withAlpha (major ? 0.22f : 0.10f));
        // Every third tick lies on a spoke and brightens it. The spokes reach 18 pixels past the
        // ring and so stick out beyond these ticks, which end at 14.
        g.fillPath (line (polar (centre, outer + 5.0f, (float) degrees),
                          polar (centre, outer + (major ? 14.0f : 10.0f), (float) degrees), 1.5f));
    }
}

void SkinArtwork::drawListener (juce::Graphics& g) const
{
    const auto c = skin::listener;

    juce::Path head;
    head.addEllipse (juce::Rectangle<float> (84.0f, 84.0f).withCentre (c));
    g.setColour (juce::Colours::white.withAlpha (0.035f));
    g.fillPath (head);
    g.setColour (juce::Colours::white.withAlpha (0.10f));
    g.strokePath (head, juce::PathStrokeType (1.5f));

    // Headphones: a band over the top and two ear cups.
    juce::Path band;
    // The arc spans 1.75 radians, about 100 degrees, to either side of the top. Its ends come down
    // to roughly 8 pixels below the listener's centre, inside the cups, which cover 1 to 23 below
    // it.
    band.addCentredArc (c.x, c.y + 4.0f, 22.0f, 22.0f, 0.0f, -1.75f, 1.75f, true);

    juce::Path symbol;
    juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (symbol, band);
    symbol.addRoundedRectangle (juce::Rectangle<float> (11.0f, 22.0f).withCentre ({c.x - 22.0f, c.y + 12.0f}), 4.0f);
    symbol.addRoundedRectangle (juce::Rectangle<float> (11.0f, 22.0f).withCentre ({c.x + 22.0f, c.y + 12.0f}), 4.0f);
    // Band and cups overlap, and non-zero winding keeps the overlap filled. Joining them in one
    // path also matters because the colour is translucent: filled separately, the overlaps would
    // show up brighter.
    symbol.setUsingNonZeroWinding (true);

    g.setColour (palette::controlText.withAlpha (0.75f));
    g.fillPath (symbol);
}

void SkinArtwork::drawControlBox (juce::Graphics& g) const
{
    const auto area = skin::controlBox;
    painting::recess (g, area, 14.0f, palette::controlBox, juce::Colours::white.withAlpha (0.07f));

    // The low-frequency speakers sit on the left of the box, the controls on the right.
    const auto dividerX = 722.0f;
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRect (juce::Rectangle<float> (dividerX - 1.0f, area.getY() + 22.0f, 1.0f, area.getHeight() - 44.0f));
    // A light column directly right of the dark one makes the divider read as an engraved groove.
    // Both stop 22 pixels short of the box's top and bottom.
    g.setColour (faintLine);
    g.fillRect (juce::Rectangle<float> (dividerX, area.getY() + 22.0f, 1.0f, area.getHeight() - 44.0f));
}
} // namespace velnor::artwork
