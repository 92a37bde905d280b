#pragma once

#include "framework/online/QVXRequestResponse.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <unordered_map>

class QVXRequestBase;

/** The instance's entry point for requests that are not run inside another job, and its view of the
    network connection.

    Holds the shared bookkeeping: the queue of requests handed in and not yet seen finished, the
    parked requests held back for processDelayedRequests(), and the recursive lock that guards both.
    The order of the operations is part of the contract: do not reorder them. */
class QVXRequestManagerInterface
{
public:
    using RequestPtr = std::shared_ptr<QVXRequestBase>;
    using RequestMap = std::unordered_map<juce::String, RequestPtr>;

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

protected:
    RequestMap queue;
    RequestMap parkedRequests;
    juce::CriticalSection queueLock;
};
