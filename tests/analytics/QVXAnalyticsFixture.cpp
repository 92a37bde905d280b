#include "tests/analytics/QVXAnalyticsFixture.h"

#include "framework/online/QVXEventOutbox.h"
#include "framework/online/QVXWebApi.h"
#include "tests/support/QVXTestMessageThread.h"

QVXAnalyticsTestAudioProcessor::QVXAnalyticsTestAudioProcessor()
{
    addParameter (new juce::AudioParameterFloat (juce::ParameterID { "first", 1 }, "First", 0.0f, 1.0f, 0.5f));
    addParameter (new juce::AudioParameterFloat (juce::ParameterID { "second", 1 }, "Second", 0.0f, 1.0f, 0.5f));
}

void QVXAnalyticsFixture::SetUp()
{
    server = std::make_unique<QVXLoopbackHttpServer>();
    ASSERT_GT (server->getPort(), 0);
    server->setReply (EVENTS_PATH, QVXLoopbackHttpServer::Reply::text (200, "ok"));
    server->setReply (STAGING_EVENTS_PATH, QVXLoopbackHttpServer::Reply::text (200, "ok"));

    const auto base = juce::String (server->getBaseUrl());
    ASSERT_TRUE (QVXWebApi::overrideBaseAddresses (QVXWebApi::BaseAddresses { base, base + "/staging", base + "/events",
                                                                              base + "/staging/events" }));

    onMessageThread ([this]
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
        audioProcessor = std::make_unique<QVXAnalyticsTestAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor.processor = audioProcessor.get();

        bus = std::make_unique<QVXMessageManager> (&processor);
        processor.messageManager = bus.get();
        globalInfo = std::make_unique<QVXGlobalInfo> (&processor);
        processor.globalInfo = globalInfo.get();
        issueManager = std::make_unique<QVXActionableIssueManager> (&processor);
        processor.actionableIssueManager = issueManager.get();
        logger = std::make_unique<QVXLogger> (&processor);
        processor.logger = logger.get();
        pools = std::make_unique<QVXThreadPoolManager> (&processor);
        processor.threadPoolManager = pools.get();
        requestManager = std::make_unique<QVXRequestManager> (&processor);
        processor.requestManager = requestManager.get();
        sessionInfo = std::make_unique<QVXSessionInfo> (&processor);
        processor.sessionInfo = sessionInfo.get();
        processorSettings = std::make_unique<QVXProcessorSettings> (&processor);
        processor.processorSettings = processorSettings.get();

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
    EXPECT_TRUE (QVXEventOutbox::getInstance().waitUntilIdle (10000));

    onMessageThread ([this]
    {
        processor.processor = nullptr;
        audioProcessor.reset();
    });

    QVXWebApi::overrideBaseAddresses (std::nullopt);
}

void QVXAnalyticsFixture::destroyInstance()
{
    onMessageThread ([this]
    {
        if (analytics != nullptr)
            analytics->completeSessionFunnel (QVXFunnelCompletion::ProductExit);

        if (pools != nullptr)
            pools->stopAllJobs();

        processor.analyticsManager = nullptr;
        analytics.reset();
        processor.processorSettings = nullptr;
        processorSettings.reset();
        processor.sessionInfo = nullptr;
        sessionInfo.reset();
        processor.requestManager = nullptr;
        requestManager.reset();
        processor.threadPoolManager = nullptr;
        pools.reset();
        processor.logger = nullptr;
        logger.reset();
        processor.actionableIssueManager = nullptr;
        issueManager.reset();
        processor.globalInfo = nullptr;
        globalInfo.reset();
        processor.messageManager = nullptr;
        bus.reset();
    });
}

void QVXAnalyticsFixture::onMessageThread (std::function<void()> fn)
{
    ASSERT_TRUE (QVXTestMessageThread::get().run (std::move (fn)));
}

std::vector<nlohmann::json> QVXAnalyticsFixture::receivedEvents (const std::string& path)
{
    std::vector<nlohmann::json> events;

    for (const auto& request : server->getRequests())
        if (request.path == path)
            events.push_back (nlohmann::json::parse (request.body, nullptr, false));

    return events;
}

nlohmann::json QVXAnalyticsFixture::waitForEvent (int n, const std::string& path)
{
    if (! server->waitForRequests (path, n))
        return nlohmann::json::object();

    return receivedEvents (path)[(size_t) n - 1];
}

nlohmann::json QVXAnalyticsFixture::waitForEventNamed (const std::string& name, int occurrence, const std::string& path)
{
    nlohmann::json found = nlohmann::json::object();

    qvxWaitUntil ([&]
    {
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
    QVXTestMessageThread::get().flush();
}

juce::String QVXAnalyticsFixture::logText()
{
    return QVXLogger::getLogFile().loadFileAsString();
}
