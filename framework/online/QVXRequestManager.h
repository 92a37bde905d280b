#pragma once

#include "framework/core/QVXProcessorAccess.h"
#include "framework/online/QVXRequestManagerInterface.h"

#include <juce_events/juce_events.h>

#include <atomic>

/** Queues requests once each, runs them on the thread pools, reports finished ones on the bus from a
    100 ms timer, and derives the instance's connection state from the outcomes requests report.

    A change of the connection state is announced ("NETWORK_CONNECTION_GAINED" / "_LOST") and turns
    into notices: a lost connection queues "Connection failed" (or "Maintenance Mode" after HTTP 503)
    unless the reporting request suppresses notices; a regained one removes both kinds again.
    It also keeps how far the instance's update check got, which the check reports itself. */
class QVXRequestManager : public QVXRequestManagerInterface,
                          public QVXProcessorAccess,
                          private juce::Timer
{
public:
    /** Message thread. Starts disconnected and not initialised, with an empty queue. */
    explicit QVXRequestManager (QVXProcessorInterface* processorInterface);
    /** Message thread. Stops the timer and drops the queued requests' shares. */
    ~QVXRequestManager() override;

    /** Message thread, as the instance starts going: stops the timer that retires finished requests,
        whose callback reaches into the instance (the next request starts it again). */
    void stopQueueTimer() { stopTimer(); }

    RequestPtr processRequest (RequestPtr request) override;
    void processDelayedRequests() override;
    bool hasNetworkConnection() const override;
    bool connectionStatusInitialized() const override;
    void notifyOfConnectionStatus (QVXRequestBase* request, const QVXRequestResponse& response) override;
    void setUpdateCheckState (UpdateCheckState state) override;
    UpdateCheckState getUpdateCheckState() const override;

    /** Any thread. Queues the request without starting it; processDelayedRequests() starts it. A
        request already queued under its identifier is returned instead. */
    RequestPtr parkRequest (RequestPtr request);

    /** Any thread. Number of requests queued (parked ones included). */
    int getNumQueuedRequests() const;

    /** Period of the tick that collects finished requests. */
    static constexpr int TIMER_INTERVAL_MS = 100;

    /** What a response says about the connection. */
    enum class ConnectionEvidence
    {
        Connected,
        Disconnected,
        None
    };

    /** Success, BadStatus (unless 503) and JSONParseFailure mean connected; NetworkFailure and any 503
        mean disconnected; the rest say nothing. */
    static ConnectionEvidence classify (const QVXRequestResponse& response) noexcept;

    /** Message thread. The timer's work, callable directly. */
    void timerCallback() override;

private:
    void _processRequest (RequestPtr request);
    void _post (const juce::String& id, const juce::var& value = {});
    void _removeConnectionNotices();
    void _logTrace (const juce::String& text);

    // The status lock guards these two and the notice handling; never held with queueLock.
    mutable juce::CriticalSection statusLock;
    bool connected = false;
    bool statusInitialized = false;

    std::atomic<UpdateCheckState> updateCheckState { UpdateCheckState::notStarted };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXRequestManager)
};
