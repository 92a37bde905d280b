#include "framework/platform/QVXNativeWindowSize.h"

// JUCE's own X declarations (its XWindowSystem holds the connection); this file never takes the
// precompiled JUCE headers, which leave them out.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace QVXPlatform
{
std::optional<juce::Rectangle<int>> getNativeWindowSize (std::uintptr_t window)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr || window == 0)
        return std::nullopt;

    auto* xlib = juce::X11Symbols::getInstance();
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    Status known = 0;
    int queued = 0;

    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        known = xlib->xGetGeometry (display, static_cast<::Drawable> (window), &root, &x, &y, &width, &height, &border, &depth);
        queued = xlib->xEventsQueued (display, QueuedAlready);
    }

    // The question waits for the server's reply, and Xlib keeps whatever events the server sent
    // meanwhile in a queue of its own, where JUCE's loop (it reads the connection only when the
    // connection has something to read) would leave them until some later event came.
    if (queued > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (ConnectionNumber (display));

    if (known == 0)
        return std::nullopt;

    return juce::Rectangle<int> (0, 0, static_cast<int> (width), static_cast<int> (height));
}
} // namespace QVXPlatform
