#pragma once

#include "framework/core/QVXAnalyticsManagerInterface.h"
#include "framework/core/QVXLifetimeToken.h"
#include "framework/core/QVXMessageListener.h"
#include "framework/core/QVXProcessorAccess.h"
#include "framework/online/QVXAnalyticsClock.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QVXNewSessionFunnel;

/** Usage analytics of one plug-in instance: posts usage events with their common properties to the
    events service, follows a new session in a session funnel, and caches the last opened view and
    panel for it.

    Threads: the audio thread only calls pushActiveAudioGenerated, which adds to atomic totals and
    stamps an atomic activity time (no lock, no allocation, no tree, no JSON). Everything else about
    the funnel (opening it, counting, building and sending events) happens on the message thread:
    push operations called elsewhere are carried there, and a 250 ms poll there moves reported audio
    into the funnel, opening it first when the session is new. The editor reports whether it is open
    through setEditorOpen; the processor is never asked for its editor. */
class QVXAnalyticsManager : public QVXAnalyticsManagerInterface,
                            public QVXProcessorAccess,
                            public QVXMessageListener,
                            public juce::AudioProcessorParameter::Listener,
                            private juce::Timer
{
public:
    /** Message thread, after the parameters exist. Listens to "PERFORM_PRESET_LOAD_STATE_VALIDATIONS"
        and to every host-visible parameter. clock must outlive the manager. */
    explicit QVXAnalyticsManager (QVXProcessorInterface* processorInterface,
                                  const QVXAnalyticsClock& clock = QVXAnalyticsClock::getSystemClock());
    /** Message thread. Stops listening and drops an open funnel without ending it. */
    ~QVXAnalyticsManager() override;

    /** Message thread, as the instance starts going: stops the activity poll, whose callback reaches
        into the instance. */
    void stopActivityPoll() { stopTimer(); }

    void sendEvent (juce::StringRef eventName, QVXJsonWrap payload) override;
    nlohmann::json getCache() override;
    void completeSessionFunnel (QVXFunnelCompletion completion) override;
    void pushSessionEvent (QVXEventType type) override;
    void pushClickEvent (juce::StringRef eventName, QVXJsonWrap data) override;
    void pushActiveAudioGenerated (float seconds) override;
    void pushEditEvent (QVXCreationEditType type) override;
    void setEditorOpen (bool isOpen) override;
    void setCacheValue (const std::string& key, nlohmann::json value) override;

    /** Message thread. A host state saved by an older version clears the new-session flag. */
    void messageReceived (const QVXMessage* message) override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    /** Any thread. A starting gesture counts one parameter edit (off the message thread, at the next
        poll); an ending one nothing. */
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    /** Message thread. Where the version of the state last applied comes from (the preset manager's
        current-preset information). Without a source a restored state never clears the flag. */
    void setAppliedStateVersionSource (std::function<juce::String()> source);

    /** Message thread. The open funnel; null when none is open. */
    std::shared_ptr<QVXNewSessionFunnel> getSessionFunnel() const { return sessionFunnel; }

    /** Message thread. Moves audio reported since the last call into the funnel (opening it when the
        session is new) and stamps its activity; discards it when no funnel can open. */
    void _collectPendingActivity();

    /** Any thread, real-time safe. The manager's wall clock, in milliseconds since the epoch: stamps
        times, never measures a duration (it may be set back or forward meanwhile). */
    juce::int64 wallClockNow() const noexcept { return clock.nowMilliseconds(); }
    /** Any thread, real-time safe. The manager's steady clock, in milliseconds from an origin of its
        own: every duration and idle time is a difference of two of its readings. */
    juce::int64 steadyNow() const noexcept { return clock.steadyMilliseconds(); }
    /** Any thread. As last reported by the editor. */
    bool isEditorOpen() const noexcept { return editorOpen.load (std::memory_order_relaxed); }

    /** Any thread. The machine identifier of the platform layer (QVXPlatform::getMachineID): the
        first 12 lower-case hexadecimal digits of the SHA-256 digest of the machine's identifier
        text with its hyphens removed (of empty text when it cannot be read). */
    static juce::String getMachineID();

    /** "Undefined", "VST", "VST3", "AU", "AUv3", "AAX", "Standalone", "Unity", "LV2" for JUCE's
        wrapper types 0 to 8; empty for anything else. */
    static juce::String getWrapperTypeName (int wrapperType);

    /** The "cpu_model" text: the model name when it fits 63 bytes (a 64-byte field with terminator),
        else empty. */
    static juce::String getCpuModelText (const juce::String& modelName);

    /** Period of the poll that moves reported audio into the funnel. */
    static constexpr int ACTIVITY_POLL_INTERVAL_MS = 250;

private:
    void timerCallback() override;

    /** The funnel rule: the open funnel, or a new one when the session is new, or null. */
    std::shared_ptr<QVXNewSessionFunnel> _getSessionFunnel();
    /** Runs fn on the message thread: at once when called there, else later, and not at all when
        the manager is gone by then. */
    void _onMessageThread (std::function<void (QVXAnalyticsManager&)> fn);
    void _pushSessionEventNow (QVXEventType type);
    void _pushEditEventNow (QVXCreationEditType type);
    QVXProcessorInterface* _services() const noexcept { return QVXProcessorAccess::mProcessorInterface; }

    const QVXAnalyticsClock& clock;

    std::shared_ptr<QVXNewSessionFunnel> sessionFunnel;

    mutable std::mutex cacheMutex;
    nlohmann::json cache;

    // Written by the audio thread (or any thread reporting audio), claimed on the message thread.
    std::atomic<double> pendingAudioUiOpen { 0.0 };
    std::atomic<double> pendingAudioUiClosed { 0.0 };
    std::atomic<double> pendingAudioPreviewing { 0.0 };
    // On the steady clock.
    std::atomic<juce::int64> lastAudioActivity { 0 };
    std::atomic<bool> audioPending { false };
    // Gestures begun off the message thread, counted at the next poll.
    std::atomic<int> pendingParameterEdits { 0 };

    std::atomic<bool> editorOpen { false };
    std::atomic<bool> audioPreviewing { false };

    // Once the instance is closing, events no longer go through its own request manager and pools.
    bool instanceClosing = false;

    std::function<juce::String()> appliedStateVersionSource;
    juce::Array<juce::AudioProcessorParameter*> observedParameters;

    // Calls posted to the message loop hold a watcher; the destructor revokes it (both on the
    // message thread), so a late call finds no manager.
    QVXLifetimeToken<QVXAnalyticsManager> lifetime { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXAnalyticsManager)
};
