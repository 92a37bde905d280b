#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** How a control reads a click. On Linux JUCE reports the Ctrl key as the Command modifier, so one
    key serves both the popup menu (where a control gives Command no action) and Command actions. */
namespace QVXMouseClicks
{
enum class Kind
{
    plain,
    popupMenu,
    command
};

/** A popup-menu click is a right click without Ctrl, or a Ctrl+left click on a control that gives
    Command no action (commandHasAction false); a Command click is any other click with Ctrl held;
    everything else is plain. Every control asks this one function. */
Kind classify (const juce::ModifierKeys& mods, bool commandHasAction) noexcept;
} // namespace QVXMouseClicks
