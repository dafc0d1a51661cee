#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velnor::artwork
{
/** Small drawing operations that every piece of artwork shares. */
namespace painting
{
    /** A transparent ARGB canvas of the given size. */
    juce::Image canvas (int width, int height);

    juce::Path roundedBox (juce::Rectangle<float> area, float cornerSize);

    juce::Path pill (juce::Rectangle<float> area);

    /** Soft shadow of a shape, cast onto what is already drawn. */
    void castShadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, int radius,
                     juce::Point<int> offset);

    /** Shadow that falls inside a shape from its rim, the look of a recess. */
    void innerShadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, int radius,
                      juce::Point<int> offset);

    void fillVertical (juce::Graphics& g, const juce::Path& shape, juce::Colour top, juce::Colour bottom);

    /** A one-pixel rim that is brighter at the top than at the bottom, as light from above. */
    void strokeRim (juce::Graphics& g, const juce::Path& shape, juce::Colour top, juce::Colour bottom, float thickness);

    /** A recessed well: fill, inner shadow and a faint lower edge catching the light. */
    void recess (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, juce::Colour fill,
                 juce::Colour lowerEdge);
} // namespace painting
} // namespace velnor::artwork
