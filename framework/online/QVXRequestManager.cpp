/*
 * Tracks requests from hand-in to retirement and, separately, turns their outcomes into one
 * connection state. A request enters the queue under its identifier, goes to the thread pools at
 * once or after a time in the parked list, and leaves when a timer tick no longer finds it in the
 * pools, so completion is found by polling. Outcomes arrive by another path, on the thread that
 * ran the request, and change the connection state and its notices but not the queue. The two
 * paths use separate locks, and the queue's methods nest, which relies on queueLock being
 * recursive.
 */
#include "framework/online/QVXRequestManager.h"

#include "framework/constants/QVXOnlineMessageIDs.h"
#include "framework/core/QVXActionableIssueManagerInterface.h"
#include "framework/core/QVXIssues.h"
#include "framework/core/QVXLoggerStream.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/core/QVXThreadPoolManagerInterface.h"
#include "framework/online/QVXRequestBase.h"
#include "framework/online/QVXRequestLoggingHelpers.h"

#include <vector>

QVXRequestManager::QVXRequestManager (QVXProcessorInterface* processorInterface)
    : QVXProcessorAccess (processorInterface)
{
}

QVXRequestManager::~QVXRequestManager()
{
    // Ends the ticks before the maps they walk are emptied.
    stopTimer();

    const juce::ScopedLock sl (queueLock);
    queue.clear();
    parkedRequests.clear();
}

//==================================================================================================
QVXRequestManagerInterface::RequestPtr QVXRequestManager::processRequest (RequestPtr request)
{
    if (request == nullptr)
        return nullptr;

    const juce::ScopedLock sl (queueLock);
    const auto identifier = request->getUniqueIdentifier();

    // On a duplicate the caller gets the earlier request back; its own is neither stored nor
    // started here, so callbacks set on it do not run through this call.
    if (const auto found = queue.find (identifier); found != queue.end())
    {
        if (mProcessorInterface != nullptr)
            mProcessorInterface->getLogStream() << QVXLogLevel::DEBUG_LEVEL
                                                << "request ignored due to matching data string: " << identifier;
        return found->second;
    }

    // Must precede _processRequest(), which reads the queue size to tell whether this request is
    // the only one.
    queue[identifier] = request;
    _logTrace (QVXRequestLoggingHelpers::getLogLinePreamble (request->requestId, request->name)
               + "added to request manager queue");
    _processRequest (request);
    _logTrace ("requests not yet processed: " + juce::String (parkedRequests.size() + queue.size()));
    return request;
}

QVXRequestManagerInterface::RequestPtr QVXRequestManager::parkRequest (RequestPtr request)
{
    if (request == nullptr)
        return nullptr;

    const juce::ScopedLock sl (queueLock);
    const auto identifier = request->getUniqueIdentifier();

    if (const auto found = queue.find (identifier); found != queue.end())
        return found->second;

    // A parked request sits in both maps: the queue entry catches duplicates, the parked entry
    // keeps the timer from retiring a request the pools have not seen yet.
    queue[identifier] = request;
    parkedRequests[identifier] = request;
    return request;
}

void QVXRequestManager::processDelayedRequests()
{
    const juce::ScopedLock sl (queueLock);

    // Empty the list first: the timer counts a parked request as unfinished.
    auto parked = std::move (parkedRequests);
    parkedRequests.clear();

    for (auto& entry : parked)
        _processRequest (entry.second);
}

void QVXRequestManager::_processRequest (RequestPtr request)
{
    const juce::ScopedLock sl (queueLock);

    // Size 1 means nothing else was pending, so activity begins here; a request joining a queue
    // that already holds one posts nothing.
    if (! request->isSilent() && queue.size() == 1)
        _post (QVXOnlineMessageIDs::NETWORKING_REQUESTS_STARTED);

    if (mProcessorInterface != nullptr)
        if (auto* pools = mProcessorInterface->getThreadPoolManagerInterface())
            pools->processJob (request, {}, {});

    // Started while queueLock is held, so a tick that is just emptying the queue cannot stop the
    // timer after this call and leave the new request uncollected.
    startTimer (TIMER_INTERVAL_MS);
}

int QVXRequestManager::getNumQueuedRequests() const
{
    const juce::ScopedLock sl (queueLock);
    return static_cast<int> (queue.size());
}

void QVXRequestManager::timerCallback()
{
    const juce::ScopedLock sl (queueLock);
    auto* pools = mProcessorInterface != nullptr ? mProcessorInterface->getThreadPoolManagerInterface() : nullptr;

    for (auto it = queue.begin(); it != queue.end();)
    {
        const auto& request = it->second;
        // Without a pool manager nothing counts as running, so unparked requests are retired on
        // the next tick.
        const bool stillInPool = pools != nullptr && pools->containsJob (request);

        if (stillInPool || parkedRequests.count (it->first) > 0)
        {
            ++it;
            continue;
        }

        // The request is a reference into the map entry, so the prefix and the id are used before
        // the erase destroys that entry.
        const auto preamble = QVXRequestLoggingHelpers::getLogLinePreamble (request->requestId, request->name);
        _post (QVXOnlineMessageIDs::REQUEST_FINISHED, request->requestId);
        // erase() returns the following entry, which keeps the loop valid while it removes.
        it = queue.erase (it);
        _logTrace (preamble + "removed from request manager queue\n");
        _logTrace ("requests not yet processed: " + juce::String (parkedRequests.size() + queue.size()));
    }

    if (queue.empty())
    {
        stopTimer();
        _post (QVXOnlineMessageIDs::ALL_NETWORKING_REQUESTS_COMPLETED);
    }
}

//==================================================================================================
bool QVXRequestManager::hasNetworkConnection() const
{
    const juce::ScopedLock sl (statusLock);
    return connected;
}

bool QVXRequestManager::connectionStatusInitialized() const
{
    const juce::ScopedLock sl (statusLock);
    return statusInitialized;
}

QVXRequestManager::ConnectionEvidence QVXRequestManager::classify (const QVXRequestResponse& response) noexcept
{
    // Tested before the status because a 503 normally comes as BadStatus, which would count as
    // connected: BadStatus with 404 gives Connected, with 503 Disconnected.
    if (response.hasCode (503))
        return ConnectionEvidence::Disconnected;

    switch (response.status)
    {
        case QVXRequestCompletionStatus::Success:
        case QVXRequestCompletionStatus::BadStatus:
        case QVXRequestCompletionStatus::JSONParseFailure:
            return ConnectionEvidence::Connected;

        case QVXRequestCompletionStatus::NetworkFailure:
            return ConnectionEvidence::Disconnected;

        // These outcomes arise on this side or before any exchange, so they leave the last known
        // state standing.
        case QVXRequestCompletionStatus::PermissionsFailure:
        case QVXRequestCompletionStatus::FileFailure:
        case QVXRequestCompletionStatus::EarlyTermination:
        case QVXRequestCompletionStatus::Unknown:
            break;
    }

    return ConnectionEvidence::None;
}

void QVXRequestManager::notifyOfConnectionStatus (QVXRequestBase* request, const QVXRequestResponse& response)
{
    if (request == nullptr || ! request->reportsConnectionStatus)
        return;

    const auto evidence = classify (response);
    if (evidence == ConnectionEvidence::None)
        return;

    const bool nowConnected = evidence == ConnectionEvidence::Connected;

    // Held to the end, so the state change, notices and message of one report are finished before
    // another report is compared with the state.
    const juce::ScopedLock sl (statusLock);

    // The first report always passes, even a disconnected one that matches the initial false;
    // later ones pass only on a change, so ten failures in a row give one notice.
    if (statusInitialized && nowConnected == connected)
        return;

    statusInitialized = true;
    connected = nowConnected;

    if (nowConnected)
    {
        _removeConnectionNotices();
        _post (QVXOnlineMessageIDs::NETWORK_CONNECTION_GAINED);
        return;
    }

    // Suppression affects the notice only; the state has already changed and the loss is still
    // posted below.
    if (! request->suppressesConnectionNotices && mProcessorInterface != nullptr)
    {
        if (auto* issues = mProcessorInterface->getActionableIssueManager())
        {
            std::shared_ptr<QVXIssues::IssueBase> notice;
            if (response.hasCode (503))
                notice = std::make_shared<QVXIssues::MaintenanceMode> (mProcessorInterface);
            else
                notice = std::make_shared<QVXIssues::ConnectionFailed> (mProcessorInterface);

            issues->addActionableIssue (notice, true, true);
        }
    }

    _post (QVXOnlineMessageIDs::NETWORK_CONNECTION_LOST);
}

void QVXRequestManager::setUpdateCheckState (UpdateCheckState state)
{
    // The exchange yields the old value in one atomic step, so two threads setting the same new
    // state cause one message.
    if (updateCheckState.exchange (state) != state)
        _post (QVXOnlineMessageIDs::UPDATE_CHECK_STATE_CHANGED);
}

QVXRequestManagerInterface::UpdateCheckState QVXRequestManager::getUpdateCheckState() const
{
    return updateCheckState.load();
}

void QVXRequestManager::_removeConnectionNotices()
{
    auto* issues = mProcessorInterface != nullptr ? mProcessorInterface->getActionableIssueManager() : nullptr;
    if (issues == nullptr)
        return;

    // A local copy of the list, so popping issues does not disturb the loops over it.
    const auto queued = issues->getAllIssues();

    for (const auto& notice : queued)
        if (dynamic_cast<QVXIssues::ConnectionFailed*> (notice.get()) != nullptr)
            issues->popActionableIssue (notice);

    for (const auto& notice : queued)
        if (dynamic_cast<QVXIssues::MaintenanceMode*> (notice.get()) != nullptr)
            issues->popActionableIssue (notice);
}

// Without a processor or a message manager the event is dropped silently.
void QVXRequestManager::_post (const juce::String& id, const juce::var& value)
{
    if (mProcessorInterface != nullptr)
        if (auto* bus = mProcessorInterface->getMessageManagerInterface())
            bus->postMessage (id, value);
}

void QVXRequestManager::_logTrace (const juce::String& text)
{
    if (mProcessorInterface != nullptr)
        mProcessorInterface->getLogStream() << QVXLogLevel::TRACE << text;
}
