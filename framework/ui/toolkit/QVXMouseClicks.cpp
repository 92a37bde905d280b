/*
 * Sorts a click into popup-menu, command or plain from its buttons and modifiers alone; the popup
 * cases are tested before Ctrl decides.
 */
#include "framework/ui/toolkit/QVXMouseClicks.h"

namespace QVXMouseClicks
{
Kind classify (const juce::ModifierKeys& mods, bool commandHasAction) noexcept
{
    const auto ctrl = mods.isCtrlDown() || mods.isCommandDown();

    if (mods.isRightButtonDown() && ! ctrl)
        return Kind::popupMenu;

    if (mods.isLeftButtonDown() && ctrl && ! commandHasAction)
        return Kind::popupMenu;

    return ctrl ? Kind::command : Kind::plain;
}
} // namespace QVXMouseClicks
