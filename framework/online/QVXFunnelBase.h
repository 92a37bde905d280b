#pragma once

#include "framework/core/QVXAnalyticsManagerInterface.h"
#include "framework/core/QVXProcessorAccess.h"

#include <juce_core/juce_core.h>

/** A usage funnel: one stretch of use of a plug-in instance, reported when it opens and when it
    ends. Created, used and destroyed on the message thread. */
class QVXFunnelBase : public QVXProcessorAccess
{
public:
    /** The funnel opened because the product was opened. */
    static constexpr int ENTRY_POINT_PRODUCT_OPENED = 0;
    /** Not opened yet. */
    static constexpr int ENTRY_POINT_UNINITIALIZED = 3;

    /** Draws a new funnel id (32 lower-case hexadecimal digits). */
    explicit QVXFunnelBase (QVXProcessorInterface* processorInterface);
    virtual ~QVXFunnelBase();

    /** Message thread. Called right after the funnel opened. */
    virtual void _funnelStarted() = 0;
    /** Message thread. Called once the completion is set; the funnel reports its end. */
    virtual void _funnelCompleted() = 0;

    /** "ProductOpened" for 0, "Uninitialized" for 3, "Unknown" for anything else. */
    static juce::String getEntryPointName (int entryPoint);
    /** "EngagementTimeout", "ProductExit", "Uninitialized"; "Unknown" for any other value. */
    static juce::String getCompletionName (QVXFunnelCompletion completion);

    /** When the funnel opened, in milliseconds since the epoch (wall clock): a time stamp only. */
    juce::int64 startTime = 0;
    /** When the funnel opened on the analytics steady clock, in milliseconds: its durations are
        measured from here, so setting the wall clock changes none of them. */
    juce::int64 startSteadyTime = 0;
    const juce::String funnelId;
    int entryPoint = ENTRY_POINT_UNINITIALIZED;
    QVXFunnelCompletion completion = QVXFunnelCompletion::Uninitialized;

private:
    JUCE_DECLARE_NON_COPYABLE (QVXFunnelBase)
};
