#pragma once

#include "framework/online/QVXRequestResponse.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <unordered_map>

class QVXRequestBase;

/** The instance's entry point for requests that are not run inside another job, and its view of the
    network connection and of its update check.

    Holds the shared bookkeeping: the queue of requests handed in and not yet seen finished, the
    parked requests held back for processDelayedRequests(), and the recursive lock that guards both.
    The order of the operations is part of the contract: do not reorder them. */
class QVXRequestManagerInterface
{
public:
    using RequestPtr = std::shared_ptr<QVXRequestBase>;
    using RequestMap = std::unordered_map<juce::String, RequestPtr>;

    /** How far the instance's update check got. Kept per instance, not in the per-machine settings:
        another instance's check, or one of an earlier run, says nothing about this one's answer. */
    enum class UpdateCheckState
    {
        notStarted,    // no check has begun
        checking,      // a check waits for its answer
        failed,        // the last check got no usable answer
        upToDate,      // the last check found nothing newer than the running version
        updateOffered  // the last check found a newer version
    };

    virtual ~QVXRequestManagerInterface() = default;

    /** Any thread. Queues the request under its unique identifier and hands it to the pools; a request
        already queued under that identifier is not started again. Returns the queued request. */
    virtual RequestPtr processRequest (RequestPtr request) = 0;
    /** Any thread. Hands every parked request to the pools and empties the parked list. */
    virtual void processDelayedRequests() = 0;
    /** Any thread. The last derived connection state (false before the first report). */
    virtual bool hasNetworkConnection() const = 0;
    /** Any thread. True once any request has set the connection state. */
    virtual bool connectionStatusInitialized() const = 0;
    /** The finishing request's thread. Called by every request at completion with its outcome. */
    virtual void notifyOfConnectionStatus (QVXRequestBase* request, const QVXRequestResponse& response) = 0;
    /** Any thread (the update check's). Records how far the check got; a change is announced on the
        bus ("UPDATE_CHECK_STATE_CHANGED"). */
    virtual void setUpdateCheckState (UpdateCheckState state) = 0;
    /** Any thread. notStarted until the instance's check begins. */
    virtual UpdateCheckState getUpdateCheckState() const = 0;

protected:
    RequestMap queue;
    RequestMap parkedRequests;
    juce::CriticalSection queueLock;
};
