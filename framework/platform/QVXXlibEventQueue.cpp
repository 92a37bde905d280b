#include "framework/platform/QVXXlibEventQueue.h"

// JUCE's own X declarations (its XWindowSystem holds the connection); this file never takes the
// precompiled JUCE headers, which leave them out.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <X11/Xproto.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>

namespace
{
using WireToEvent = Bool (*) (Display*, XEvent*, xEvent*);
using SetWireToEvent = WireToEvent (*) (Display*, int, WireToEvent);

// Event types 2 to 127: the core's and every extension's (0 and 1 are errors and replies).
constexpr int firstEventType = 2;
constexpr int numEventTypes = 128;

// Set by watch with the display locked, before Xlib can call the hook, and read by the hook, which
// Xlib calls with the display locked on whichever thread reads the connection.
std::array<WireToEvent, numEventTypes> xlibConverters {};
Atom windowStateAtom = 0;

std::atomic<int> wakeWriteEnd { -1 };
std::atomic<bool> wakePending { false };
std::atomic<std::uint64_t> windowStateChanges { 0 };
std::atomic<bool> watching { false };

// Message thread only.
struct Watch
{
    Display* display = nullptr;
    void* xlib = nullptr;   // libX11, held while its converters are replaced
    SetWireToEvent setWireToEvent = nullptr;
    int connection = -1;
    int wakeReadEnd = -1;
};
Watch watch;

/** Xlib's conversion of an event read from the connection, followed by a wake of the message loop
    when the event goes into the queue. Async-signal-safe apart from Xlib's own converter: one byte
    into a non-blocking pipe, once until the loop has read it. */
Bool convertAndWake (Display* display, XEvent* event, xEvent* wire)
{
    const auto queued = xlibConverters[static_cast<size_t> (wire->u.u.type & 0x7f)] (display, event, wire);

    if (queued)
    {
        if (event->type == PropertyNotify && event->xproperty.atom == windowStateAtom)
            windowStateChanges.fetch_add (1, std::memory_order_relaxed);

        if (! wakePending.exchange (true))
        {
            const char wake = 1;
            [[maybe_unused]] const auto written = ::write (wakeWriteEnd.load(), &wake, 1);
        }
    }

    return queued;
}

void handleQueuedEvents (int wakeReadEnd)
{
    char drained[64];
    while (::read (wakeReadEnd, drained, sizeof (drained)) > 0) {}

    // Cleared first: an event queued while JUCE handles these wakes the loop again.
    wakePending.store (false);

    // JUCE's own handler of the connection: it takes every event Xlib holds, then returns.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (watch.connection);
}
} // namespace

namespace QVXPlatform
{
bool watchXlibEventQueue()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (watching.load())
        return true;

    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return false;

    // JUCE loads Xlib itself, without linking it: its converters are reached the same way.
    auto* xlib = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);

    if (xlib == nullptr)
        return false;

    const auto setWireToEvent = reinterpret_cast<SetWireToEvent> (::dlsym (xlib, "XESetWireToEvent"));
    int ends[2];

    if (setWireToEvent == nullptr || ::pipe2 (ends, O_NONBLOCK | O_CLOEXEC) != 0)
    {
        ::dlclose (xlib);
        return false;
    }

    watch = { display, xlib, setWireToEvent, ConnectionNumber (display), ends[0] };
    wakeWriteEnd.store (ends[1]);
    wakePending.store (false);
    windowStateChanges.store (0);
    juce::LinuxEventLoop::registerFdCallback (ends[0], handleQueuedEvents);

    {
        // No thread reads the connection while the converters change hands.
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        windowStateAtom = juce::X11Symbols::getInstance()->xInternAtom (display, "WM_STATE", False);

        for (int type = firstEventType; type < numEventTypes; ++type)
            xlibConverters[static_cast<size_t> (type)] = setWireToEvent (display, type, convertAndWake);
    }

    watching.store (true);

    // Events that arrived before the watch may be queued already.
    handleQueuedEvents (ends[0]);
    return true;
}

void unwatchXlibEventQueue()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! watching.load())
        return;

    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;

        for (int type = firstEventType; type < numEventTypes; ++type)
        {
            const auto current = watch.setWireToEvent (watch.display, type, xlibConverters[static_cast<size_t> (type)]);

            // An extension that set its converter since keeps it.
            if (current != convertAndWake)
                watch.setWireToEvent (watch.display, type, current);
        }
    }

    watching.store (false);
    juce::LinuxEventLoop::unregisterFdCallback (watch.wakeReadEnd);
    ::close (watch.wakeReadEnd);
    ::close (wakeWriteEnd.exchange (-1));
    ::dlclose (watch.xlib);
    watch = {};
}

std::optional<std::uint64_t> getWindowStateChangeCount() noexcept
{
    if (! watching.load())
        return std::nullopt;

    return windowStateChanges.load (std::memory_order_relaxed);
}
} // namespace QVXPlatform
