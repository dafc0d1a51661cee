// Kept apart: JUCE's X headers define macros (None, Bool) that clash with other headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace velnor::screenshots
{

void tolerateXErrors()
{
    // JUCE catches X errors only inside a JUCE application; a plain host program gets Xlib's
    // default handler, which ends the process on the first error, and a bare X server without a
    // window manager produces a few harmless ones (missing window-manager atoms).
    if (juce::XWindowSystem::getInstance()->getDisplay() != nullptr)
        juce::X11Symbols::getInstance()->xSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
}

} // namespace velnor::screenshots
