#pragma once

#include <cstdint>
#include <optional>

/** The events Xlib holds in its own queue, handled whenever they are there.

    Xlib reads the X connection whenever a call waits for the server's reply (a round trip: the
    pointer's position, a window's property) and keeps the events it finds meanwhile in a queue of
    its own. JUCE 7's Linux message loop handles that queue only when the connection has something to
    read, so an event taken in during a round trip (an Expose, the window's new size) waits there
    until some later event arrives: a window mapped while the program made a round trip can stay
    unpainted for good. While the queue is watched, every event that enters it wakes the message loop,
    which then runs JUCE's own handler of the connection, however the event got there.

    Watching also tells when a window's WM_STATE (whether the window manager shows it or keeps it
    minimised) changed, from the events alone, so that the question need not go to the server until
    it does.

    Only a program that runs JUCE's message loop itself (the Standalone application) watches: a
    plug-in leaves its host's loop alone. */
namespace QVXPlatform
{
/** Message thread, once JUCE's windowing is up (a window exists). Watches the queue of JUCE's
    connection to the X server until unwatchXlibEventQueue. True when watching (already, or now);
    false when there is no X display or Xlib cannot be reached, and then nothing changes. */
bool watchXlibEventQueue();

/** Message thread, before JUCE closes its connection. Stops watching: Xlib gets its own handling of
    the events back, except where other code has replaced the watch's since. Nothing when not
    watching. */
void unwatchXlibEventQueue();

/** Any thread. While the queue is watched, how many changes of a window's WM_STATE the events have
    reported since watching began (any window's: one count for all); none when not watching. */
std::optional<std::uint64_t> getWindowStateChangeCount() noexcept;
} // namespace QVXPlatform
