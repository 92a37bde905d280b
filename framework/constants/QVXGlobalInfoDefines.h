#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** Keys and tables of the per-machine settings ("global.settings"). Each key's text is its own name:
    it is the attribute name in the file, so it never changes. */
namespace QVXGlobalInfoDefines
{
/** bool: tooltips shown. */
extern const juce::Identifier TOOLTIP_STATE;
/** int 0 to 2: index into FRAME_RATES. */
extern const juce::Identifier FRAME_RATE_INDEX;
/** bool: install the crash report. */
extern const juce::Identifier CRASH_LOG;
/** bool: render the editor with OpenGL. */
extern const juce::Identifier ENABLE_OPEN_GL;
/** int: a QVXLogLevel. */
extern const juce::Identifier LOG_LEVEL;
/** double: the editor's window scale. */
extern const juce::Identifier EDITOR_SCALE_FACTOR;
/** bool: the onboarding flow was completed (absent means not). */
extern const juce::Identifier ONBOARDING_FLOW_COMPLETED;
/** bool: use the staging web service instead of production (absent means false). */
extern const juce::Identifier POINT_TO_STAGING;
/** bool: developer features enabled; read at load only, written by nothing in the program. */
extern const juce::Identifier DEV_FEATURES_MODE;
/** The type of the child tree that holds the developer features, one bool property each. */
extern const juce::Identifier DEV_FEATURES_VALUE_TREE;

/** Interface frame rates in Hz, indexed by FRAME_RATE_INDEX. */
inline constexpr std::array<double, 3> FRAME_RATES { 15.0, 30.0, 60.0 };
/** Menu texts of the same three rates. */
inline constexpr std::array<const char*, 3> FRAME_RATE_STRINGS { "Low", "Medium", "High" };
/** The smallest and largest window scales the editor can be resized to: a stored EDITOR_SCALE_FACTOR
    outside them is damaged. */
inline constexpr double MIN_EDITOR_SCALE_FACTOR = 0.5;
inline constexpr double MAX_EDITOR_SCALE_FACTOR = 4.0;
/** The window scale while none is stored: the design size. Read, never written, where none is chosen. */
inline constexpr double DEFAULT_EDITOR_SCALE_FACTOR = 1.0;
/** The window scales offered and snapped to, smallest first. */
inline constexpr std::array<double, 11> EDITOR_SCALE_FACTORS { 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0 };
} // namespace QVXGlobalInfoDefines
