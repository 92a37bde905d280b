/*
 * Builds one plug-in instance around an analytics manager, points its web API at a loopback
 * server, and takes both down in a fixed order. SetUp starts the server first, then creates the
 * audio processor, the services and finally the manager that works with them. destroyInstance()
 * removes the manager before the services and may run twice, once from a test and once from
 * TearDown. The remaining helpers carry calls to the message thread or read back what the server
 * received.
 */
#include "tests/analytics/QVXAnalyticsFixture.h"

#include "framework/online/QVXEventOutbox.h"
#include "tests/support/QVXLoopbackWebApi.h"
#include "tests/support/QVXTestMessageThread.h"

QVXAnalyticsTestAudioProcessor::QVXAnalyticsTestAudioProcessor()
{
    // The order matters to the tests, which reach these as getParameters()[0] and [1].
    addParameter (new juce::AudioParameterFloat (juce::ParameterID { "first", 1 }, "First", 0.0f, 1.0f, 0.5f));
    addParameter (new juce::AudioParameterFloat (juce::ParameterID { "second", 1 }, "Second", 0.0f, 1.0f, 0.5f));
}

void QVXAnalyticsFixture::SetUp()
{
    server = std::make_unique<QVXLoopbackHttpServer>();
    ASSERT_GT (server->getPort(), 0);
    server->setReply (EVENTS_PATH, QVXLoopbackHttpServer::Reply::text (200, "ok"));
    server->setReply (STAGING_EVENTS_PATH, QVXLoopbackHttpServer::Reply::text (200, "ok"));

    ASSERT_TRUE (qvxPointWebApiAt (server->getBaseUrl()));

    onMessageThread ([this]
    {
        // The AudioProcessor constructor picks this type up, so it is set just before and put back
        // right after; otherwise later processors made on this thread would count as LV2 too.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
        audioProcessor = std::make_unique<QVXAnalyticsTestAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor.processor = audioProcessor.get();

        bus = &services.addBus();
        globalInfo = &services.addGlobalInfo();
        issueManager = &services.addIssueManager();
        logger = &services.addLogger();
        pools = &services.addThreadPools();
        requestManager = &services.addRequestManager();
        sessionInfo = &services.addSessionInfo();
        processorSettings = &services.addProcessorSettings();

        analytics = std::make_unique<QVXAnalyticsManager> (&processor, clock);
        processor.analyticsManager = analytics.get();
    });
}

void QVXAnalyticsFixture::TearDown()
{
    destroyInstance();

    // A silent server holds the closing instance's event until it goes; the outbox is drained before
    // the support folder (and the log in it) disappears.
    server.reset();
    // EXPECT rather than ASSERT, so that a time-out still lets the steps below release the
    // processor and restore the web API.
    EXPECT_TRUE (QVXEventOutbox::getInstance().waitUntilIdle (10000));

    onMessageThread ([this]
    {
        processor.processor = nullptr;
        audioProcessor.reset();
    });

    qvxRestoreLoopbackWebApi();
}

void QVXAnalyticsFixture::destroyInstance()
{
    onMessageThread ([this]
    {
        // Null when a test has already deleted the manager, and on a second call from TearDown.
        if (analytics != nullptr)
            analytics->completeSessionFunnel (QVXFunnelCompletion::ProductExit);

        if (pools != nullptr)
            pools->stopAllJobs();

        processor.analyticsManager = nullptr;
        analytics.reset();
        services.destroy();
        processorSettings = nullptr;
        sessionInfo = nullptr;
        requestManager = nullptr;
        pools = nullptr;
        logger = nullptr;
        issueManager = nullptr;
        globalInfo = nullptr;
        bus = nullptr;
    });
}

void QVXAnalyticsFixture::onMessageThread (std::function<void()> fn)
{
    qvxOnMessageThread (std::move (fn));
}

std::vector<nlohmann::json> QVXAnalyticsFixture::receivedEvents (const std::string& path)
{
    std::vector<nlohmann::json> events;

    // Parsing without exceptions turns a body that is no valid JSON into a discarded value. It
    // still takes its place, so positions match the order of arrival.
    for (const auto& request : server->getRequests())
        if (request.path == path)
            events.push_back (nlohmann::json::parse (request.body, nullptr, false));

    return events;
}

nlohmann::json QVXAnalyticsFixture::waitForEvent (int n, const std::string& path)
{
    if (! server->waitForRequests (path, n))
        return nlohmann::json::object();

    // n counts from 1, so n = 1 reads index 0; callers must not pass less.
    return receivedEvents (path)[(size_t) n - 1];
}

nlohmann::json QVXAnalyticsFixture::waitForEventNamed (const std::string& name, int occurrence, const std::string& path)
{
    nlohmann::json found = nlohmann::json::object();

    qvxWaitUntil ([&]
    {
        // Counts afresh on each poll, as the list is read again from its start. is_object() is
        // tested first because value() throws on a discarded body.
        int seen = 0;
        for (const auto& event : receivedEvents (path))
            if (event.is_object() && event.value ("event_name", std::string()) == name && ++seen == occurrence)
            {
                found = event;
                return true;
            }
        return false;
    });

    return found;
}

std::shared_ptr<QVXNewSessionFunnel> QVXAnalyticsFixture::funnel()
{
    std::shared_ptr<QVXNewSessionFunnel> open;
    onMessageThread ([&] { open = analytics->getSessionFunnel(); });
    return open;
}

void QVXAnalyticsFixture::openFunnel()
{
    onMessageThread ([this] { analytics->pushSessionEvent (QVXEventTypes::Click); });
    ASSERT_NE (funnel(), nullptr);
    ASSERT_TRUE (server->waitForRequests (EVENTS_PATH, 1));
    // The start request must be finished, not merely received, before a test changes the server's
    // reply.
    ASSERT_TRUE (qvxWaitUntil ([this] { return requestManager->getNumQueuedRequests() == 0; }));
}

void QVXAnalyticsFixture::collect()
{
    onMessageThread ([this] { analytics->_collectPendingActivity(); });
}

void QVXAnalyticsFixture::tick()
{
    onMessageThread ([this]
    {
        if (auto open = analytics->getSessionFunnel())
            open->timerCallback();
    });
    // Outside the lambda, so that a call posted by timerCallback() gets its turn before tick()
    // returns.
    QVXTestMessageThread::get().flush();
}

juce::String QVXAnalyticsFixture::logText()
{
    return QVXLogger::getLogFile().loadFileAsString();
}
