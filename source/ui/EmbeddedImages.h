#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velnor
{

/** An image embedded in the module, decoded once and then kept by the framework's image cache. */
inline juce::Image loadEmbeddedImage (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

} // namespace velnor
