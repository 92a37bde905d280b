#pragma once

#include <juce_graphics/juce_graphics.h>

// Interface design constants shared by the maker's products. Read-only after load; any thread.

namespace QVXInterfaceDefines
{
    /** Layout constants of a sibling product; part of the shared vocabulary, unused by this one. */
    namespace Vantor
    {
        inline const juce::Rectangle<int> MOD_CONTROL_BAR_BOUNDS { 80, 496, 1020, 73 };
    } // namespace Vantor
} // namespace QVXInterfaceDefines
