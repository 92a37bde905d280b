// Window suites run side by side on one shared display. JUCE's window code asks the X server about
// windows it did not make: its focus check reads the focused window (XGetInputFocus) and then walks
// up from it (XQueryTree), and that window may belong to another test process that has just closed
// it. The server then answers BadWindow. A JUCE standalone application installs an error handler that
// ignores such errors; a plug-in, and so a test process, keeps Xlib's default handler, which ends the
// process. Tests get what a standalone application has: an error about a window or drawable that no
// longer exists is ignored, every other error still goes to the handler that was in place, so a real
// fault keeps ending the test. The plug-in itself never changes its host's handler.
//
// Like QVXBareDisplayAtoms, this works while the process starts, so it is linked as an object of every
// suite whose tests open windows.

#include <X11/Xlib.h>

namespace
{
XErrorHandler previousHandler = nullptr;

int ignoreErrorsAboutGoneWindows (Display* display, XErrorEvent* event)
{
    if (event->error_code == BadWindow || event->error_code == BadDrawable)
        return 0;

    return previousHandler != nullptr ? previousHandler (display, event) : 0;
}

bool install()
{
    previousHandler = XSetErrorHandler (ignoreErrorsAboutGoneWindows);
    return true;
}

[[maybe_unused]] const bool installed = install();
} // namespace
