#pragma once

#include <juce_core/juce_core.h>

/** Bus ids the issue queue posts (with four void values). */
namespace QVXIssueMessageIDs
{
/** After every change of the queue's content or of its active notice. */
inline const juce::String ACTIONABLE_ISSUE_QUEUE_CHANGED { "ACTIONABLE_ISSUE_QUEUE_CHANGED" };
/** When a notice is added (or re-added) with the request to show it at once. */
inline const juce::String SHOW_ACTIONABLE_ISSUE_POPUP { "SHOW_ACTIONABLE_ISSUE_POPUP" };
} // namespace QVXIssueMessageIDs
