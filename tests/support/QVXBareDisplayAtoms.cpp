// A virtual display without a window manager lacks the window-manager atoms JUCE's window code looks
// up once, when its window system starts ("only if they exist"). JUCE then sets properties with atom 0
// and the X server's BadAtom error ends the process. Interning them first, before any test runs,
// lets a test put a real window on such a display. The connection stays open for the process's life:
// an X server forgets its atoms when its last client disconnects.

#include <X11/Xlib.h>

#include <cstdlib>
#include <initializer_list>

namespace
{
Display* internWindowManagerAtoms()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return nullptr;

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return nullptr;

    for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE" })
        XInternAtom (display, name, False);

    XSync (display, False);
    return display;
}

[[maybe_unused]] Display* const keptConnection = internWindowManagerAtoms();
} // namespace
