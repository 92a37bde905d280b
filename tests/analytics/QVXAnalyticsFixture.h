#pragma once

#include "tests/support/QVXLoopbackHttpServer.h"
#include "tests/support/QVXManualAnalyticsClock.h"
#include "tests/support/QVXPlainTestProcessor.h"
#include "tests/support/QVXTemporarySupportFolder.h"
#include "tests/support/QVXTestProcessor.h"
#include "tests/support/QVXTestServices.h"

#include "framework/core/QVXActionableIssueManager.h"
#include "framework/core/QVXGlobalInfo.h"
#include "framework/core/QVXLogger.h"
#include "framework/core/QVXMessageManager.h"
#include "framework/core/QVXProcessorSettings.h"
#include "framework/core/QVXThreadPoolManager.h"
#include "framework/online/QVXAnalyticsClock.h"
#include "framework/online/QVXAnalyticsManager.h"
#include "framework/online/QVXNewSessionFunnel.h"
#include "framework/online/QVXRequestManager.h"
#include "framework/parameters/QVXSessionInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/** A plug-in processor with two host-visible parameters and nothing else, made as an LV2 plug-in. */
class QVXAnalyticsTestAudioProcessor : public QVXPlainTestProcessor
{
public:
    QVXAnalyticsTestAudioProcessor();

    const juce::String getName() const override { return "Analytics Test"; }
};

/** One instance's analytics against a loopback events service: the real bus, settings, logger,
    pools, request manager, session info and processor settings around an analytics manager that
    reads a hand-moved clock. The events bases point at the server's "/events" (production) and
    "/staging/events" (staging). Everything is built and destroyed on the test message thread. */
class QVXAnalyticsFixture : public testing::Test
{
protected:
    static constexpr const char* EVENTS_PATH = "/events/api/v2/events";
    static constexpr const char* STAGING_EVENTS_PATH = "/staging/events/api/v2/events";

    void SetUp() override;
    void TearDown() override;

    /** Runs fn on the message thread and waits for it. */
    void onMessageThread (std::function<void()> fn);

    /** The parsed bodies of the events received on path so far, in order of arrival. */
    std::vector<nlohmann::json> receivedEvents (const std::string& path = EVENTS_PATH);
    /** Waits until n events arrived on path and returns the n-th to arrive (empty object after a
        time-out). Events run on several pool threads, so two sent together may arrive either way. */
    nlohmann::json waitForEvent (int n, const std::string& path = EVENTS_PATH);
    /** Waits for the occurrence-th event of that name on path and returns it (empty object after a
        time-out). */
    nlohmann::json waitForEventNamed (const std::string& name, int occurrence = 1, const std::string& path = EVENTS_PATH);

    /** Message thread: the open funnel (null when none). */
    std::shared_ptr<QVXNewSessionFunnel> funnel();
    /** Opens the funnel with one click and waits for the start event to be answered. */
    void openFunnel();
    /** Moves reported audio into the funnel, as the manager's poll does. */
    void collect();
    /** The funnel's tick, as its timer runs it; then lets posted calls run. */
    void tick();

    /** Tears the instance down as the plug-in does: ends the funnel with "ProductExit", stops the
        pools' jobs, then deletes the managers. */
    void destroyInstance();

    /** The text the instance's log file holds so far. */
    juce::String logText();

    QVXTemporarySupportFolder supportFolder;
    std::unique_ptr<QVXLoopbackHttpServer> server;
    QVXManualAnalyticsClock clock;
    QVXTestProcessor processor;
    QVXTestServices services { processor };

    std::unique_ptr<QVXAnalyticsTestAudioProcessor> audioProcessor;
    // Owned by services; null once the instance is torn down.
    QVXMessageManager* bus = nullptr;
    QVXGlobalInfo* globalInfo = nullptr;
    QVXActionableIssueManager* issueManager = nullptr;
    QVXLogger* logger = nullptr;
    QVXThreadPoolManager* pools = nullptr;
    QVXRequestManager* requestManager = nullptr;
    QVXSessionInfo* sessionInfo = nullptr;
    QVXProcessorSettings* processorSettings = nullptr;
    // The fixture's own: a test may delete it while the rest of the instance lives on.
    std::unique_ptr<QVXAnalyticsManager> analytics;
};
