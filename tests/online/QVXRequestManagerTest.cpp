/*
 * Drives the request manager against a local HTTP server and checks the messages, connection flags
 * and notices that come out of it. Requests go in through processRequest or parkRequest, run on a
 * pool and leave the queue by way of the manager's timer, so the tests wait for a message or an
 * empty queue before they count anything. The connection tests skip the network and feed finished
 * responses straight to notifyOfConnectionStatus. The last test closes the pools while a ping is
 * still waiting for its answer.
 */
#include "framework/online/QVXRequestManager.h"

#include "framework/constants/QVXGlobalInfoDefines.h"
#include "framework/constants/QVXIssueMessageIDs.h"
#include "framework/constants/QVXOnlineMessageIDs.h"
#include "framework/online/QVXPingTestRequest.h"
#include "framework/online/QVXRequestBase.h"
#include "tests/online/QVXOnlineFixture.h"
#include "tests/support/QVXTestMessageThread.h"

#include <gtest/gtest.h>

namespace
{
using Reply = QVXLoopbackHttpServer::Reply;
using Status = QVXRequestCompletionStatus;
namespace Ids = QVXOnlineMessageIDs;

// Fetches one given address and can be made silent. Two of these with the same address are still
// two requests, because the manager tells them apart by request ID.
class PathRequest : public QVXRequestBase
{
public:
    PathRequest (QVXProcessorInterface* processorInterface, const juce::String& address, bool silent = false)
        : QVXRequestBase ("Path Request", processorInterface), silentRequest (silent)
    {
        // The base constructor takes a name and a processor but no address, so the address has to
        // be set here, before the request is queued.
        url = address;
    }

    bool isSilent() const override { return silentRequest; }

    // Const, so the answer of isSilent cannot change while the request is queued or running.
    const bool silentRequest;
};

/** A request that only lends its flags to notifyOfConnectionStatus. */
struct Reporter : public QVXRequestBase
{
    Reporter (QVXProcessorInterface* processorInterface, bool reports, bool suppresses)
        : QVXRequestBase ("Reporter", processorInterface)
    {
        // Both flags are members of the base class, which an initializer list here cannot name, so
        // they are assigned in the body.
        reportsConnectionStatus = reports;
        suppressesConnectionNotices = suppresses;
    }
};
} // namespace

class QVXRequestManagerTest : public QVXOnlineFixture
{
protected:
    /** Waits until the manager's timer has emptied its queue. */
    bool waitUntilIdle()
    {
        // The queue is also empty before anything is queued, so call this after processRequest or
        // processDelayedRequests; earlier it would return true at once and prove nothing. A parked
        // request counts as queued and keeps this waiting.
        return qvxWaitUntil ([this] { return requestManager->getNumQueuedRequests() == 0; });
    }
};

TEST_F (QVXRequestManagerTest, RunsAQueuedRequestAndAnnouncesItsLife)
{
    server.setReply ("/a", Reply::text (200, "ok"));
    auto request = std::make_shared<PathRequest> (&processor, address ("/a"));

    EXPECT_EQ (requestManager->processRequest (request), request);
    // This is the last of the timer's messages, so once it is here the full list can be compared.
    ASSERT_TRUE (waitForMessage (Ids::ALL_NETWORKING_REQUESTS_COMPLETED));

    // The connection news comes from the pool thread, so it may arrive before or after the timer's.
    auto ids = messages();
    // The connection message is counted and then taken out, so that the other three can be
    // compared in exact order wherever it landed.
    EXPECT_EQ (std::count (ids.begin(), ids.end(), Ids::NETWORK_CONNECTION_GAINED), 1);
    // std::remove only moves the kept elements to the front; erase then cuts off the leftover
    // tail.
    ids.erase (std::remove (ids.begin(), ids.end(), Ids::NETWORK_CONNECTION_GAINED), ids.end());
    EXPECT_EQ (ids, (std::vector<juce::String> { Ids::NETWORKING_REQUESTS_STARTED, Ids::REQUEST_FINISHED,
                                                 Ids::ALL_NETWORKING_REQUESTS_COMPLETED }));
    EXPECT_EQ (firstValuesOf (Ids::REQUEST_FINISHED).front().toString(), request->requestId);
    EXPECT_EQ (requestManager->getNumQueuedRequests(), 0);
    // The ping that is stopped early in the last test ends with the same value, so state tells
    // that a request is over, not how it went. The outcome is in its response.
    EXPECT_EQ (request->state.load(), 2);
}

TEST_F (QVXRequestManagerTest, StartsTheSameRequestObjectOnlyOnce)
{
    Reply slow = Reply::text (200, "ok");
    // The delay keeps the first run unfinished while the second call is made. With an instant
    // answer the first run could be over by then, and the second call would no longer meet a
    // running request.
    slow.delayMs = 300;
    server.setReply ("/slow", slow);

    auto request = std::make_shared<PathRequest> (&processor, address ("/slow"));
    auto other = std::make_shared<PathRequest> (&processor, address ("/slow"));
    // This second object is never queued. It shows that an equal address does not make two
    // requests equal.
    EXPECT_NE (request->getUniqueIdentifier(), other->getUniqueIdentifier());
    EXPECT_EQ (request->getUniqueIdentifier(), "RequestID=" + request->requestId + "_ThreadPoolType=0");

    requestManager->processRequest (request);
    // A repeated call still hands back the request, so the return value does not tell the caller
    // that nothing new was started.
    EXPECT_EQ (requestManager->processRequest (request), request);
    ASSERT_TRUE (waitUntilIdle());

    // One hit on the server is the real proof that the second call was dropped, since the log line
    // checked below is not recorded at this level.
    EXPECT_EQ (server.countRequests ("/slow"), 1);
    EXPECT_EQ (countMessages (Ids::NETWORKING_REQUESTS_STARTED), 1);
    EXPECT_EQ (countLogLines ("request ignored due to matching data string"), 0);   // DEBUG, below INFO
}

TEST_F (QVXRequestManagerTest, ASilentRequestNeverAnnouncesTheStart)
{
    Reply slow = Reply::text (200, "ok");
    // Slow answers let the two requests overlap, so both belong to the same batch.
    slow.delayMs = 300;
    server.setReply ("/quiet", slow);

    // The silent request goes first. The second one is not silent, yet the batch it joins stays
    // unannounced.
    requestManager->processRequest (std::make_shared<PathRequest> (&processor, address ("/quiet"), true));
    requestManager->processRequest (std::make_shared<PathRequest> (&processor, address ("/quiet"), false));
    ASSERT_TRUE (waitForMessage (Ids::ALL_NETWORKING_REQUESTS_COMPLETED));
    ASSERT_TRUE (waitUntilIdle());

    // Counted after the batch has ended, so a late start message would show up here. Silence
    // covers the start alone: both requests still report that they finished.
    EXPECT_EQ (countMessages (Ids::NETWORKING_REQUESTS_STARTED), 0);
    EXPECT_EQ (countMessages (Ids::REQUEST_FINISHED), 2);
}

TEST_F (QVXRequestManagerTest, HoldsParkedRequestsUntilAskedToRunThem)
{
    server.setReply ("/later", Reply::text (200, "ok"));
    auto request = std::make_shared<PathRequest> (&processor, address ("/later"));

    requestManager->parkRequest (request);
    // The timer callback is run by hand on the message thread, so the request has surely been
    // passed over once before the checks below. Without this, the zero on the server could just
    // mean that the timer had not fired yet.
    onMessageThread ([this] { requestManager->timerCallback(); });
    EXPECT_EQ (requestManager->getNumQueuedRequests(), 1);
    EXPECT_EQ (server.countRequests ("/later"), 0);

    // Releases the parked request; from here it runs and leaves the queue like any other.
    requestManager->processDelayedRequests();
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_EQ (server.countRequests ("/later"), 1);
    EXPECT_EQ (countMessages (Ids::REQUEST_FINISHED), 1);
}

//==================================================================================================
TEST_F (QVXRequestManagerTest, DerivesTheConnectionStateAndItsNotices)
{
    // One report to the manager and what must hold right after it. The rows build on each other,
    // because the connection state and the open notices carry over from row to row; moving a row
    // changes what the later ones should expect.
    struct Step
    {
        const char* what;
        QVXRequestResponse response;
        bool reports, suppresses;
        bool connected, initialized;
        // Messages of this step alone, in order. The popup request comes before the news of the
        // lost connection.
        std::vector<juce::String> posted;
        // Notices open after the step, not notices added by it: a count of 1 may come from an
        // earlier row.
        int connectionNotices, maintenanceNotices;
    };

    const auto shown = QVXIssueMessageIDs::SHOW_ACTIONABLE_ISSUE_POPUP;
    // Messages follow a change of state. The 503 row starts connected, so it turns the state to
    // false, opens a maintenance notice and posts two messages. The NetworkFailure after it finds
    // the state already false, so it posts nothing and the maintenance notice stays at 1. Success
    // then turns the state to true and clears the notice.
    const Step steps[] = {
        { "ping finds no network", { Status::NetworkFailure }, true, true, false, true, { Ids::NETWORK_CONNECTION_LOST }, 0, 0 },
        { "file problem says nothing", { Status::FileFailure }, true, false, false, true, {}, 0, 0 },
        { "a 404 is a live server", { Status::BadStatus, 404 }, true, false, true, true, { Ids::NETWORK_CONNECTION_GAINED }, 0, 0 },
        { "events do not report", { Status::NetworkFailure }, false, false, true, true, {}, 0, 0 },
        { "download meets 503", { Status::BadStatus, 503 }, true, false, false, true, { shown, Ids::NETWORK_CONNECTION_LOST }, 0, 1 },
        { "no second notice without a change", { Status::NetworkFailure }, true, false, false, true, {}, 0, 1 },
        { "success clears the notices", { Status::Success, 200 }, true, false, true, true, { Ids::NETWORK_CONNECTION_GAINED }, 0, 0 },
        { "parse failure is a live server", { Status::JSONParseFailure }, true, false, true, true, {}, 0, 0 },
        { "network lost without suppression", { Status::NetworkFailure }, true, false, false, true, { shown, Ids::NETWORK_CONNECTION_LOST }, 1, 0 },
        { "early stop says nothing", { Status::EarlyTermination }, true, false, false, true, {}, 1, 0 },
        { "back again", { Status::BadStatus }, true, false, true, true, { Ids::NETWORK_CONNECTION_GAINED }, 0, 0 },
    };

    EXPECT_FALSE (requestManager->hasNetworkConnection());
    // Before the first report, false means unknown rather than offline. That is why the first row
    // posts a lost connection although the flag was false already.
    EXPECT_FALSE (requestManager->connectionStatusInitialized());

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        // Only the messages are cleared; the manager and its notices keep their state for the next
        // row.
        clearMessages();
        Reporter reporter (&processor, step.reports, step.suppresses);

        requestManager->notifyOfConnectionStatus (&reporter, step.response);

        EXPECT_EQ (requestManager->hasNetworkConnection(), step.connected);
        EXPECT_EQ (requestManager->connectionStatusInitialized(), step.initialized);
        EXPECT_EQ (messages(), step.posted);
        EXPECT_EQ (static_cast<int> (noticesOf<QVXIssues::ConnectionFailed>().size()), step.connectionNotices);
        EXPECT_EQ (static_cast<int> (noticesOf<QVXIssues::MaintenanceMode>().size()), step.maintenanceNotices);
    }
}

TEST_F (QVXRequestManagerTest, ALostConnectionNoticePopsUpAtOnce)
{
    Reporter download (&processor, true, false);
    requestManager->notifyOfConnectionStatus (&download, QVXRequestResponse (Status::NetworkFailure));

    EXPECT_EQ (countMessages (QVXIssueMessageIDs::SHOW_ACTIONABLE_ISSUE_POPUP), 1);
    // An assertion rather than an expectation, because front() on an empty list is undefined.
    ASSERT_EQ (noticesOf<QVXIssues::ConnectionFailed>().size(), 1u);
    EXPECT_EQ (issueManager->getActiveIssue(), noticesOf<QVXIssues::ConnectionFailed>().front());
}

//==================================================================================================
TEST_F (QVXRequestManagerTest, PingsTheHealthCallOfTheSelectedService)
{
    // Any answer from a live server will do for the ping: a 404 with a meaningless body still
    // counts as connected, while the 503 of the staging service does not.
    server.setReply ("/api/v1/health", Reply::text (404, "whatever"));
    server.setReply ("/staging/api/v1/health", Reply::text (503, "down"));

    requestManager->processRequest (std::make_shared<QVXPingTestRequest> (&processor));
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_EQ (server.countRequests ("/api/v1/health"), 1);
    EXPECT_TRUE (requestManager->hasNetworkConnection());

    // Switched before the second ping is created, so the new path applies whether the address is
    // built at construction or when the ping runs.
    setSetting (QVXGlobalInfoDefines::POINT_TO_STAGING, true);
    requestManager->processRequest (std::make_shared<QVXPingTestRequest> (&processor));
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_EQ (server.countRequests ("/staging/api/v1/health"), 1);
    EXPECT_FALSE (requestManager->hasNetworkConnection());

    // The ping never raises a notice, not even for maintenance.
    EXPECT_TRUE (notices().empty());
    EXPECT_EQ (countMessages (Ids::NETWORK_CONNECTION_LOST), 1);

    // The oldest recorded request is the ping to the normal service, copied here so that it can be
    // read after the list is gone.
    const auto health = server.getRequests().front();
    EXPECT_EQ (health.method, "GET");
    EXPECT_EQ (health.header ("user-agent"), "Quorvel Client/Tovren/1.3.0");
}

TEST_F (QVXRequestManagerTest, StoppingThePoolsEndsAPingThatWaitsOnASilentServer)
{
    Reply silent;
    silent.neverAnswer = true;
    server.setReply ("/api/v1/health", silent);

    auto ping = std::make_shared<QVXPingTestRequest> (&processor);
    onMessageThread ([&] { requestManager->processRequest (ping); });
    // Stopping makes sense only once the server has the request; otherwise the ping might be
    // stopped before it ever waited for an answer.
    ASSERT_TRUE (server.waitForRequests ("/api/v1/health", 1));

    // What an instance does when the host closes it.
    const auto stopStarted = juce::Time::getMillisecondCounterHiRes();
    // Run on the message thread, as closing would do, so the time measured around it is how long
    // that thread is held up.
    onMessageThread ([this] { pools->stopAllJobs(); });
    const auto stopMs = juce::Time::getMillisecondCounterHiRes() - stopStarted;

    // Ended by termination: the 5000 ms time-out would have ended it as NetworkFailure.
    ASSERT_TRUE (ping->getResponse().has_value());
    EXPECT_EQ (ping->getResponse()->status, Status::EarlyTermination);
    EXPECT_EQ (ping->state.load(), 2);

    // A stopped ping says nothing about the connection.
    EXPECT_FALSE (requestManager->connectionStatusInitialized());
    EXPECT_EQ (countMessages (Ids::NETWORK_CONNECTION_LOST), 0);
    EXPECT_EQ (countMessages (Ids::NETWORK_CONNECTION_GAINED), 0);

    // A loose bound far below the time-out, for a slow sanitizer build: the host must not freeze.
    EXPECT_LT (stopMs, 2500.0);
}
