/*
 * Creates the setting keys once as juce::Identifier objects, whose pooled text makes comparing two
 * keys a pointer comparison; the extern declarations in the included header give these const
 * objects the external linkage other source files need.
 */
#include "framework/constants/QVXGlobalInfoDefines.h"

namespace QVXGlobalInfoDefines
{
const juce::Identifier TOOLTIP_STATE { "TOOLTIP_STATE" };
const juce::Identifier FRAME_RATE_INDEX { "FRAME_RATE_INDEX" };
const juce::Identifier CRASH_LOG { "CRASH_LOG" };
const juce::Identifier ENABLE_OPEN_GL { "ENABLE_OPEN_GL" };
const juce::Identifier LOG_LEVEL { "LOG_LEVEL" };
const juce::Identifier EDITOR_SCALE_FACTOR { "EDITOR_SCALE_FACTOR" };
const juce::Identifier ONBOARDING_FLOW_COMPLETED { "ONBOARDING_FLOW_COMPLETED" };
const juce::Identifier POINT_TO_STAGING { "POINT_TO_STAGING" };
const juce::Identifier DEV_FEATURES_MODE { "DEV_FEATURES_MODE" };
const juce::Identifier DEV_FEATURES_VALUE_TREE { "DEV_FEATURES_VALUE_TREE" };
} // namespace QVXGlobalInfoDefines
