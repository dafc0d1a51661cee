/*  tarnwell-artwork: draws every image of the plug-in and writes it below a resources folder.

    Usage: tarnwell-artwork <resources folder> [font file]

    The images are drawn, not edited by hand, so that they stay consistent with each other
    and with the editor's geometry, and can be redrawn at will. Drawing is deterministic:
    running the program again writes the same bytes.
*/

#include "ArtworkSet.h"
#include "PngFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

#ifndef TARNWELL_ARTWORK_FONT
#define TARNWELL_ARTWORK_FONT "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf"
#endif

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "tarnwell-artwork: " << message << std::endl;
    return 1;
}

juce::File argumentAsFile (const juce::String& argument)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (argument);
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 2 || argc > 3)
        return fail ("usage: tarnwell-artwork <resources folder> [font file]");

    // Fonts and the image classes need JUCE's GUI layer to be initialised, not a display.
    juce::ScopedJuceInitialiser_GUI juce;

    const auto outputRoot = argumentAsFile (argv[1]);
    const auto fontFile = argc == 3 ? argumentAsFile (argv[2]) : juce::File (TARNWELL_ARTWORK_FONT);

    const velnor::artwork::Typography typography (fontFile);

    if (!typography.isValid())
        return fail ("cannot load the typeface from " + fontFile.getFullPathName());

    int written = 0;

    for (const auto& item : velnor::artwork::allArtwork (typography))
    {
        const auto file = outputRoot.getChildFile (item.relativePath);

        if (!velnor::artwork::writePng (item.draw(), file))
            return fail ("cannot write " + file.getFullPathName());

        ++written;
    }

    std::cout << "tarnwell-artwork: wrote " << written << " images below " << outputRoot.getFullPathName() << std::endl;
    return 0;
}
