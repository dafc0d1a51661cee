// Kept apart from the tests: JUCE's X headers define macros (None, Bool) that clash with other headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace velnor::test
{

void prepareDisplayForWindows()
{
    // JUCE tags every new window with window-manager protocol atoms, which only a window manager
    // creates. On a bare X server (Xvfb in CI) the tagging fails, and since JUCE catches X errors
    // only inside a JUCE application, Xlib's default handler would end the test program. The
    // failed tagging does not matter to a test, so errors are let pass.
    if (juce::XWindowSystem::getInstance()->getDisplay() == nullptr)
        return;

    juce::X11Symbols::getInstance()->xSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
}

} // namespace velnor::test
