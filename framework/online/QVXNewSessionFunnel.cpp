/*
 * Measures one session on a timer and turns its totals into scores that go out with the start and
 * end events. The manager fills the counters while the session runs; each tick adds the elapsed
 * time to the open or closed total and then compares the idle time with a limit. Past the limit
 * the tick stops and the end is posted to the message loop, where the manager completes the
 * funnel. Both events take their fields from _buildPayload(), which scores a copy of the current
 * figures.
 */
#include "framework/online/QVXNewSessionFunnel.h"

#include "framework/core/QVXProcessorInterface.h"
#include "framework/online/QVXAnalyticsManager.h"
#include "framework/parameters/QVXSessionInfo.h"

#include <algorithm>
#include <cmath>

namespace
{
// JSON numbers of the payload are the single-precision figures widened to double.
nlohmann::json number (float value)
{
    return static_cast<double> (value);
}
} // namespace

QVXNewSessionFunnel::QVXNewSessionFunnel (QVXProcessorInterface* processorInterface, QVXAnalyticsManager& managerToUse,
                                          QVXLifetimeToken<QVXAnalyticsManager>::Watcher watcher)
    : QVXFunnelBase (processorInterface),
      manager (managerToUse),
      managerWatcher (std::move (watcher))
{
}

QVXNewSessionFunnel::~QVXNewSessionFunnel()
{
    // Ends the tick while the members that timerCallback() reads still exist.
    stopTimer();
}

//==================================================================================================
void QVXNewSessionFunnel::_funnelStarted()
{
    // Idle time counts from here, so a session in which the user does nothing still times out.
    lastActivity = manager.steadyNow();
    manager.sendEvent (SESSION_START_EVENT, _buildPayload());

    // Read again after the event went out, so the first tick does not count the time spent sending
    // it.
    lastTick = manager.steadyNow();
    startTimer (std::max (1, tickIntervalMs));

    if (mProcessorInterface != nullptr)
        if (auto* sessionInfo = mProcessorInterface->getSessionInfo())
            sessionInfo->clearNewSessionFlag();
}

void QVXNewSessionFunnel::_funnelCompleted()
{
    stopTimer();
    manager.sendEvent (SESSION_END_EVENT, _buildPayload());
}

void QVXNewSessionFunnel::timerCallback()
{
    // Audio reported since the last poll counts before the idle check: it may be what keeps the
    // session alive.
    manager._collectPendingActivity();

    // The steady clock never runs backwards; the guard keeps a clock that does from subtracting time.
    const auto t = manager.steadyNow();
    // The measured time is added, not the nominal interval: a tick that comes 1500 ms after the
    // last adds 1.5 s.
    const auto elapsed = std::max<juce::int64> (0, t - lastTick);
    lastTick = t;

    const auto seconds = static_cast<double> (elapsed) / 1000.0;

    // The whole interval goes to the state the editor is in now, so a change between two ticks is
    // off by at most that interval.
    if (manager.isEditorOpen())
        uiOpenTime += seconds;
    else
        uiClosedTime += seconds;

    const auto idle = manager.steadyNow() - lastActivity;
    // The limit follows the editor's present state: with the defaults, 150 s of idleness is
    // allowed while it is open, but closing it then ends the session at the next tick, as 150000 >
    // 120000.
    const auto limit = manager.isEditorOpen() ? idleLimitUiOpenMs : idleLimitUiClosedMs;

    if (idle > limit)
    {
        // Stopped before posting, so that no later tick posts a second end call.
        stopTimer();

        // Ended from the message loop rather than here: ending drops this funnel, and a timer must
        // not delete itself from inside its own callback.
        juce::MessageManager::callAsync ([watcher = managerWatcher]
        {
            // The manager may be gone by the time the message runs, so the lambda holds its own
            // watcher and touches nothing of this funnel.
            if (auto* alive = watcher.get())
                alive->completeSessionFunnel (QVXFunnelCompletion::EngagementTimeout);
        });
    }
}

//==================================================================================================
QVXNewSessionFunnel::Figures QVXNewSessionFunnel::_getFigures() const
{
    Figures figures;
    figures.uiOpenSeconds = static_cast<float> (uiOpenTime);
    figures.audioUiOpen = static_cast<float> (audioUiOpen);
    figures.audioUiClosed = static_cast<float> (audioUiClosed);
    figures.audioPreviewing = static_cast<float> (audioPreviewing);
    figures.searches = searches;
    figures.presetsSaved = presetsSaved;
    figures.presetsLoaded = presetsLoaded;
    figures.parameterEdits = parameterEdits;
    figures.macroEdits = macroEdits;
    figures.modulationsCreated = modulationsCreated;
    figures.depthModulationsCreated = depthModulationsCreated;
    figures.completion = completion;
    return figures;
}

QVXNewSessionFunnel::Scores QVXNewSessionFunnel::computeScores (const Figures& f)
{
    const auto uiOpen = f.uiOpenSeconds;
    const auto A = f.audioUiOpen;
    const auto B = f.audioUiClosed;
    const auto C = f.audioPreviewing;

    // Long sessions with the editor open weigh each action less: a quarter after 15 minutes.
    const auto F = 1.0f - 0.75f * std::clamp (uiOpen / 60.0f / 15.0f, 0.0f, 1.0f);

    Scores scores;
    // With 4 macro edits and 2 presets loaded the sum is 10: at 450 s open F is 0.625, giving
    // 6.25; past 900 s F stays at 0.25 and the extra 0.9 gives 2.25.
    scores.macroScore = F * static_cast<float> (2 * f.macroEdits + f.presetsLoaded) * (uiOpen > 900.0f ? 0.9f : 1.0f);
    scores.editsIntensityScore = F
                                 * static_cast<float> (6 * f.presetsSaved + f.parameterEdits + 3 * f.modulationsCreated
                                                       + 4 * f.depthModulationsCreated)
                                 * (uiOpen >= 600.0f ? 1.1f : 1.0f);
    // The preview part is 0 for no audio, reaches 6 at 20 s and stays there; searches add 2 each
    // without a cap. 20 s and 3 searches give 12 before the factors.
    scores.browsingScore = F
                           * (std::min (6.0f * std::log (1.0f + C) / std::log (1.0f + 20.0f), 6.0f)
                              + 2.0f * static_cast<float> (f.searches))
                           * (uiOpen > 1200.0f ? 0.8f : 1.0f);

    const auto S0 = scores.macroScore;
    const auto S1 = scores.editsIntensityScore;
    const auto S2 = scores.browsingScore;
    const auto T = (S1 + S0) + S2;
    const auto M = std::max ({ S0, S1, S2 });
    const auto m = std::min ({ S0, S1, S2 });

    // All three must hold: with B at 19 s the session is not successful, however high the other
    // two are.
    scores.successful = T >= 4.0f && A >= 10.0f && B >= 20.0f;

    const auto P = (f.completion == QVXFunnelCompletion::ProductExit && A + B < 30.0f) ? -10.0f : 0.0f;
    const auto bonus = B >= 60.0f ? 5.0f : (B >= 20.0f ? 2.0f : 0.0f);
    const auto L = std::min (10.0f * std::log (1.0f + A + B) / std::log (1.0f + 600.0f), 10.0f);
    // Browsing counts half here, and activity beyond 10 points adds nothing.
    const auto E = std::min (0.5f * S2 + (S1 + S0), 10.0f);
    const auto raw = P + (bonus + (L + E));
    scores.creationSuccessScore = raw < -10.0f ? -10.0f : std::min (raw, 30.0f);

    // The first match wins, so the order matters: scores of 10, 7.6 and 7.6 pass this test (2.5 >
    // 2.4) and would also pass a 1.3 test (10 > 9.88), yet come out as "balanced". All-zero
    // figures fall through to "abandoned".
    if (M >= 1.0f && T > 2.0f && 0.25f * M > M - m)
        scores.sessionType = "balanced";
    else if (M >= 1.0f && S1 > 1.3f * S0 && S1 > 1.3f * S2)
        scores.sessionType = "sound_design";
    else if (M >= 1.0f && S0 > 1.3f * S1 && S0 > 1.3f * S2)
        scores.sessionType = "preset_focused";
    else if (M >= 1.0f && S0 < 1.0f && S1 < 1.0f && S2 > 6.0f)
        scores.sessionType = "browsing_only";
    else if (T < 1.0f && ! scores.successful)
        scores.sessionType = "abandoned";
    else
        scores.sessionType = "unknown";

    return scores;
}

QVXJsonWrap QVXNewSessionFunnel::_buildPayload() const
{
    const auto scores = computeScores (_getFigures());

    // On the steady clock: setting the wall clock meanwhile neither shortens nor lengthens it.
    const auto elapsed = static_cast<float> (static_cast<double> (std::max<juce::int64> (0, manager.steadyNow() - startSteadyTime)) * 0.001);
    const auto uiOpen = static_cast<float> (uiOpenTime);
    // The start event can be built before a millisecond has passed; the ratio is then 0 instead of
    // a division by zero.
    const auto ratio = elapsed > 0.0f ? uiOpen / elapsed : 0.0f;

    const auto cache = manager.getCache();
    const auto cached = [&cache] (const char* key)
    {
        // A key the cache does not hold yields a JSON null.
        const auto found = cache.find (key);
        return found != cache.end() ? *found : nlohmann::json();
    };

    return make_payload ({
        { "funnel_id", funnelId.toStdString() },
        { "entry_point", getEntryPointName (entryPoint).toStdString() },
        { "exit_point", getCompletionName (completion).toStdString() },
        { "last_view_opened", cached ("last_view_opened") },
        { "last_panel_opened", cached ("last_panel_opened") },
        { "plugin_destroyed", completion == QVXFunnelCompletion::ProductExit },
        { "parameter_edit_count", parameterEdits },
        { "macro_edit_count", macroEdits },
        { "modulation_created_count", modulationsCreated },
        { "depth_modulation_created_count", depthModulationsCreated },
        { "searches_triggered", searches },
        { "presets_saved", presetsSaved },
        { "presets_loaded", presetsLoaded },
        { "edits_intensity_score", number (scores.editsIntensityScore) },
        { "macro_score", number (scores.macroScore) },
        { "browsing_score", number (scores.browsingScore) },
        { "creation_success_score", number (scores.creationSuccessScore) },
        { "successful_session", scores.successful },
        { "session_type", scores.sessionType.toStdString() },
        { "ui_open_ratio", number (ratio) },
        { "elapsed_time_seconds", number (elapsed) },
        { "ui_open_duration_sec", number (uiOpen) },
        { "ui_closed_duration_sec", number (static_cast<float> (uiClosedTime)) },
        { "audio_generated_previewing", number (static_cast<float> (audioPreviewing)) },
        { "audio_generated_ui_open", number (static_cast<float> (audioUiOpen)) },
        { "audio_generated_ui_closed", number (static_cast<float> (audioUiClosed)) },
    });
}
