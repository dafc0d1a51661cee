#include "PngFile.h"

namespace velnor::artwork
{
bool writePng (const juce::Image& image, const juce::File& file)
{
    // An RGB image would be written without its alpha channel.
    jassert (image.getFormat() == juce::Image::ARGB);

    if (!file.getParentDirectory().createDirectory())
        return false;

    // FileOutputStream appends to an existing file.
    if (file.exists() && !file.deleteFile())
        return false;

    juce::FileOutputStream out (file);

    if (!out.openedOk())
        return false;

    return juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace velnor::artwork
