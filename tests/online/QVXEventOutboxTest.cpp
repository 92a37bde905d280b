// The outbox that carries the event of a closing instance: its queue is bounded, and a program whose
// last event waits on a slow events service ends promptly. The exit is measured in a program of its
// own: this test executable started again (QVXChildTestProcess) running the DISABLED_ child below,
// which makes an instance against the parent's server, closes it and returns from main.

#include "product/TovrenAudioProcessor.h"

#include "framework/core/QVXAnalyticsManagerInterface.h"
#include "framework/core/QVXLogger.h"
#include "framework/online/QVXEventOutbox.h"
#include "framework/online/QVXEventRequest.h"
#include "tests/support/QVXChildTestProcess.h"
#include "tests/support/QVXLoopbackHttpServer.h"
#include "tests/support/QVXLoopbackWebApi.h"
#include "tests/support/QVXTemporarySupportFolder.h"
#include "tests/support/QVXTestMessageThread.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <memory>

namespace
{
using Reply = QVXLoopbackHttpServer::Reply;

const std::string eventsPath = "/events/api/v2/events";

const char* const baseVariable = "TOVREN_TEST_OUTBOX_SERVER";
const char* const marksVariable = "TOVREN_TEST_OUTBOX_MARKS";

juce::File markFile (const juce::String& name)
{
    const char* folder = std::getenv (marksVariable);
    return juce::File (juce::String (folder != nullptr ? folder : "")).getChildFile (name);
}

bool waitForFile (const juce::File& file, int timeoutMs)
{
    return qvxWaitUntil ([&file] { return file.existsAsFile(); }, timeoutMs);
}

// Above the stall limit of 100 bytes a second: only the end of the body, minutes away, would end it.
Reply dripping() { return Reply::dripping (30000, 150); }

struct ExitCase
{
    const char* name;
    Reply (*reply)();
};

int countSessionEnds (const QVXLoopbackHttpServer& server)
{
    int count = 0;
    for (const auto& request : server.getRequests())
        if (request.path == eventsPath && request.body.find ("\"v3_session_end\"") != std::string::npos)
            ++count;
    return count;
}
} // namespace

//==================================================================================================
class QVXEventOutboxExitTest : public testing::TestWithParam<ExitCase>
{
};

TEST_P (QVXEventOutboxExitTest, AProgramEndsPromptlyWhileItsLastEventWaitsOnTheService)
{
    QVXTemporarySupportFolder supportFolder;   // the child inherits it
    QVXLoopbackHttpServer server;
    server.setReply (eventsPath, GetParam().reply());
    const auto marks = supportFolder.getRoot().getChildFile ("marks");
    ASSERT_TRUE (marks.createDirectory());

    QVXChildTestProcess child ("QVXEventOutboxExitChild.DISABLED_MakesAnInstanceClosesItAndReturns",
                               { { baseVariable, server.getBaseUrl() }, { marksVariable, marks.getFullPathName().toStdString() } });
    ASSERT_TRUE (child.isRunning());

    // The instance's last event has reached the service, which is now slow to answer it; only then
    // does the child return from its test.
    ASSERT_TRUE (waitForFile (marks.getChildFile ("closed"), 120000));
    ASSERT_TRUE (qvxWaitUntil ([&server] { return countSessionEnds (server) == 1; }, 30000));
    ASSERT_TRUE (marks.getChildFile ("go").create().wasOk());

    int exitCode = -1;
    const bool ended = child.waitForExit (300000, exitCode);
    const auto endedAt = juce::Time::currentTimeMillis();
    ASSERT_TRUE (ended);
    EXPECT_EQ (exitCode, 0);

    const auto returnedAt = marks.getChildFile ("returned").loadFileAsString().getLargeIntValue();
    ASSERT_GT (returnedAt, 0);
    const auto exitMs = endedAt - returnedAt;

    std::cout << "[ figure   ] the program ended " << exitMs << " ms after its test returned (" << GetParam().name << ")\n";
    RecordProperty ("exitMs", static_cast<int> (exitMs));

    // What is left after the test is gtest's end, JUCE's shutdown and the exit itself: a few hundred
    // milliseconds, more in a sanitizer build. Waiting for the service would take 10 s (a server
    // that never answers) to minutes (the drip).
    EXPECT_LT (exitMs, 4000);

    // Stopped at the exit, the event under way ended as failed and its request said so in the log
    // before the program ended; a request left running would have been cut off by the exit unheard
    // (after the outbox's wait for it, well inside the bound above).
    EXPECT_TRUE (QVXLogger::getLogFile().loadFileAsString().contains ("event post failure: name=v3_session_end"));
}

INSTANTIATE_TEST_SUITE_P (Table, QVXEventOutboxExitTest, testing::Values (
    ExitCase { "dripping answer", dripping },
    ExitCase { "server that never answers", Reply::silent }),
    [] (const testing::TestParamInfo<ExitCase>& row) { return juce::String (row.param.name).replace (" ", "_").toStdString(); });

TEST (QVXEventOutboxExitChild, DISABLED_MakesAnInstanceClosesItAndReturns)
{
    const char* base = std::getenv (baseVariable);
    ASSERT_TRUE (base != nullptr && *base != 0) << "started by hand: only the tests start this";
    ASSERT_TRUE (qvxPointWebApiAt (base));

    std::unique_ptr<TovrenAudioProcessor> instance;
    ASSERT_TRUE (QVXTestMessageThread::get().run ([&instance]
    {
        instance = std::make_unique<TovrenAudioProcessor>();
        instance->prepareToPlay (48000.0, 256);
        instance->getAnalyticsManagerInterface()->pushSessionEvent (0);   // opens the session
    }));

    // Closing it sends the session's end through the outbox.
    ASSERT_TRUE (QVXTestMessageThread::get().run ([&instance] { instance.reset(); }));
    ASSERT_TRUE (markFile ("closed").create().wasOk());
    ASSERT_TRUE (waitForFile (markFile ("go"), 120000));

    qvxRestoreLoopbackWebApi();
    ASSERT_TRUE (markFile ("returned").replaceWithText (juce::String (juce::Time::currentTimeMillis())));
}

//==================================================================================================
// Instances closed one after another while the events service is slow: the events that cannot wait
// are dropped, not queued for one attempt each.
TEST (QVXEventOutboxTest, AtMostAFewEventsWaitForASlowService)
{
    QVXLoopbackHttpServer server;
    Reply slow = Reply::text (200, "ok");
    slow.delayMs = 1500;
    server.setReplies (eventsPath, { slow, Reply::text (200, "ok") });

    auto& outbox = QVXEventOutbox::getInstance();
    ASSERT_TRUE (outbox.waitUntilIdle (30000));

    const auto sendOne = [&server, &outbox]
    {
        auto request = std::make_shared<QVXEventRequest> (nullptr);
        request->url = juce::String (server.getBaseUrl() + eventsPath);
        request->usePost = true;
        request->contentType = "application/json";
        request->postBody = "{\"event_name\":\"v3_session_end\",\"event_json\":{}}";
        outbox.send (std::move (request));
    };

    // The first is under way (its answer 1.5 s off) when the others come.
    constexpr int numClosed = 50;
    sendOne();
    ASSERT_TRUE (server.waitForRequests (eventsPath, 1));
    for (int i = 1; i < numClosed; ++i)
        sendOne();

    ASSERT_TRUE (outbox.waitUntilIdle (120000));
    const auto sent = server.countRequests (eventsPath);
    std::cout << "[ figure   ] " << sent << " of " << numClosed << " events sent against a slow service\n";

    // The one under way when the others came, and those that found room.
    EXPECT_EQ (sent, 1 + static_cast<int> (QVXEventOutbox::MAXIMUM_PENDING));
}
