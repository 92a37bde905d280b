#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <optional>

namespace QVXPlatform
{
/** Message thread (or a host's thread that drives JUCE's loop). The size of a native window (an X
    window's id), in the X server's pixels, as the server has it now: a window JUCE has not been told
    of yet (another program's, a host's) included. Nothing without JUCE's connection to an X server, or
    for a window the server does not know. Events Xlib takes in during the question are handed to
    JUCE's handler before it returns. */
std::optional<juce::Rectangle<int>> getNativeWindowSize (std::uintptr_t window);
} // namespace QVXPlatform
