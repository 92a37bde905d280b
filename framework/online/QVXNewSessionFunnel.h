#pragma once

#include "framework/core/QVXJsonWrap.h"
#include "framework/core/QVXLifetimeToken.h"
#include "framework/online/QVXFunnelBase.h"

#include <juce_events/juce_events.h>

#include <memory>

class QVXAnalyticsManager;

/** The funnel of one new usage session: sends "v3_session_start" when it opens, counts what the user
    does, sums how long the editor was open or closed and how much audio was produced, and sends
    "v3_session_end" with scores that classify the session when it ends (after a period without
    activity, or when the instance is destroyed).

    Owned by the analytics manager, which writes the counters; everything here runs on the message
    thread (the audio thread reaches the totals only through the manager's atomics). */
class QVXNewSessionFunnel : public QVXFunnelBase,
                            private juce::Timer
{
public:
    /** manager owns this funnel and outlives it; managerWatcher lets the deferred end call find out
        whether the manager still exists. */
    QVXNewSessionFunnel (QVXProcessorInterface* processorInterface, QVXAnalyticsManager& manager,
                         QVXLifetimeToken<QVXAnalyticsManager>::Watcher managerWatcher);
    ~QVXNewSessionFunnel() override;

    /** Message thread. Stamps the activity, sends the start event, starts the tick and clears the
        session's new-session flag. */
    void _funnelStarted() override;
    /** Message thread. Stops the tick and sends the end event. */
    void _funnelCompleted() override;

    /** Message thread. One tick (every tickInterval ms): adds the elapsed time to the editor-open or
        editor-closed total and, after too long without activity, stops and asks the manager (later,
        from the message loop) to end the funnel with "EngagementTimeout". */
    void timerCallback() override;

    /** Message thread. The event payload for the present figures. */
    QVXJsonWrap _buildPayload() const;

    /** What the scores are computed from. */
    struct Figures
    {
        float uiOpenSeconds = 0.0f;
        float audioUiOpen = 0.0f;
        float audioUiClosed = 0.0f;
        float audioPreviewing = 0.0f;
        int searches = 0;
        int presetsSaved = 0;
        int presetsLoaded = 0;
        int parameterEdits = 0;
        int macroEdits = 0;
        int modulationsCreated = 0;
        int depthModulationsCreated = 0;
        QVXFunnelCompletion completion = QVXFunnelCompletion::Uninitialized;
    };

    struct Scores
    {
        float macroScore = 0.0f;
        float editsIntensityScore = 0.0f;
        float browsingScore = 0.0f;
        /** -10 .. 30. */
        float creationSuccessScore = 0.0f;
        bool successful = false;
        juce::String sessionType;
    };

    /** The session's scores and type, in single precision. */
    static Scores computeScores (const Figures& figures);

    static constexpr const char* SESSION_START_EVENT = "v3_session_start";
    static constexpr const char* SESSION_END_EVENT = "v3_session_end";

    // Counters and totals: message thread only (the manager's push operations write them).
    int searches = 0;
    int presetsSaved = 0;
    int presetsLoaded = 0;
    int parameterEdits = 0;
    int macroEdits = 0;
    int modulationsCreated = 0;
    int depthModulationsCreated = 0;

    int tickIntervalMs = 1000;
    int idleLimitUiOpenMs = 300000;
    int idleLimitUiClosedMs = 120000;

    /** Milliseconds on the manager's steady clock. */
    juce::int64 lastActivity = 0;
    /** Seconds of non-silent output with the editor open, closed, and while previewing. Double: fed a
        quarter of a second per poll, a float total stops growing after 2^22 s (48.5 days). The
        payload sends them as single-precision figures, as ever. */
    double audioUiOpen = 0.0;
    double audioUiClosed = 0.0;
    double audioPreviewing = 0.0;
    /** Seconds, summed by the tick; double for the same reason. */
    double uiOpenTime = 0.0;
    double uiClosedTime = 0.0;
    /** Milliseconds on the manager's steady clock. */
    juce::int64 lastTick = 0;

private:
    Figures _getFigures() const;

    QVXAnalyticsManager& manager;
    const QVXLifetimeToken<QVXAnalyticsManager>::Watcher managerWatcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXNewSessionFunnel)
};
