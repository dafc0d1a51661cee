#include "Painting.h"

namespace velnor::artwork::painting
{
juce::Image canvas (int width, int height)
{
    // A software image: its pixels must not depend on whichever graphics back end the
    // machine happens to offer.
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

juce::Path roundedBox (juce::Rectangle<float> area, float cornerSize)
{
    juce::Path path;
    path.addRoundedRectangle (area, cornerSize);
    return path;
}

juce::Path pill (juce::Rectangle<float> area)
{
    return roundedBox (area, juce::jmin (area.getWidth(), area.getHeight()) * 0.5f);
}

void castShadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, int radius, juce::Point<int> offset)
{
    juce::DropShadow (colour, radius, offset).drawForPath (g, shape);
}

void innerShadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, int radius, juce::Point<int> offset)
{
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (shape);

    // The shadow of everything around the shape, seen through the shape.
    juce::Path surround;
    surround.addRectangle (shape.getBounds().expanded ((float) radius * 4.0f + 8.0f));
    surround.addPath (shape);
    surround.setUsingNonZeroWinding (false);

    juce::DropShadow (colour, radius, offset).drawForPath (g, surround);
}

void fillVertical (juce::Graphics& g, const juce::Path& shape, juce::Colour top, juce::Colour bottom)
{
    const auto bounds = shape.getBounds();
    g.setGradientFill (juce::ColourGradient::vertical (top, bounds.getY(), bottom, bounds.getBottom()));
    g.fillPath (shape);
}

void strokeRim (juce::Graphics& g, const juce::Path& shape, juce::Colour top, juce::Colour bottom, float thickness)
{
    const auto bounds = shape.getBounds();
    g.setGradientFill (juce::ColourGradient::vertical (top, bounds.getY(), bottom, bounds.getBottom()));
    g.strokePath (shape, juce::PathStrokeType (thickness));
}

void recess (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, juce::Colour fill,
             juce::Colour lowerEdge)
{
    // The lower edge is drawn first, one pixel below, so only its lower rim shows.
    g.setColour (lowerEdge);
    g.fillPath (roundedBox (area.translated (0.0f, 1.0f), cornerSize));

    const auto shape = roundedBox (area, cornerSize);
    g.setColour (fill);
    g.fillPath (shape);
    innerShadow (g, shape, juce::Colours::black.withAlpha (0.55f), 6, {0, 2});
}
} // namespace velnor::artwork::painting
