#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velnor::artwork
{
/** Writes an image as an 8-bit RGBA, non-interlaced PNG, replacing any older file.

    JUCE's PNG writer stores no time or other varying chunk, so the same image always
    gives the same bytes.
*/
bool writePng (const juce::Image& image, const juce::File& file);
} // namespace velnor::artwork
