#pragma once

#include "Typography.h"

#include <functional>
#include <vector>

namespace velnor::artwork
{
/** One image of the plug-in: where it goes below the resources folder and how to draw it. */
struct ArtworkItem
{
    juce::String relativePath;
    std::function<juce::Image()> draw;
};

/** Every image of the plug-in, in a fixed order. The drawing functions refer to the
    typography, which must outlive the list. */
std::vector<ArtworkItem> allArtwork (const Typography& typography);
} // namespace velnor::artwork
