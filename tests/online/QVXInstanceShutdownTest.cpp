#include "product/TovrenAudioProcessor.h"

#include "framework/core/QVXThreadPoolManagerInterface.h"
#include "framework/online/QVXDownloadUpdateJob.h"
#include "tests/support/QVXLoopbackHttpServer.h"
#include "tests/support/QVXLoopbackWebApi.h"
#include "tests/support/QVXTemporarySupportFolder.h"
#include "tests/support/QVXTestMessageThread.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <iostream>
#include <memory>

namespace
{
using Reply = QVXLoopbackHttpServer::Reply;

const std::string healthPath = "/api/v1/health";
const std::string latestPath = "/api/v2/products/tovren/versions/latest";
const std::string packagePath = "/files/tovren-1.4.0.pkg";

// 150 bytes a second passes the stall limit (100 bytes a second): only the end of the body, a minute
// away, would end the exchange.
Reply dripping() { return Reply::dripping (9000, 150); }
Reply stalledAfterHeaders() { return Reply::stalled (9000, 0); }
Reply stalledInTheBody() { return Reply::stalled (9000, 100); }

struct ShutdownCase
{
    const char* name;
    Reply (*reply)();
    bool downloading;   // the installer download runs (its request inside the download job), else the start-up requests
};
} // namespace

// A host closing the plug-in while the maker's service is slow: the instance's start-up requests (the
// connectivity ping on a pool thread, the update check inside its job) or the installer download
// (inside the download job) are waiting on a server that drips its answer, stalls after the headers
// or a few bytes into the body, or never answers. Each request in flight must stop when the instance
// goes.
class QVXInstanceShutdownTest : public testing::TestWithParam<ShutdownCase>
{
};

TEST_P (QVXInstanceShutdownTest, ClosingAnInstanceDoesNotWaitForASlowService)
{
    const auto& c = GetParam();
    QVXTemporarySupportFolder supportFolder;
    QVXLoopbackHttpServer server;

    server.setReply (healthPath, c.reply());

    if (c.downloading)
    {
        const nlohmann::json offer { { "version", "1.4.0" }, { "changelog", "notes" },
                                     { "download_url_mac", server.getBaseUrl() + packagePath } };
        server.setReply (latestPath, Reply::json (offer.dump()));
        server.setReply (packagePath, c.reply());
    }
    else
    {
        server.setReply (latestPath, c.reply());
    }

    ASSERT_TRUE (qvxPointWebApiAt (server.getBaseUrl()));

    std::unique_ptr<TovrenAudioProcessor> instance;
    ASSERT_TRUE (QVXTestMessageThread::get().run ([&instance]
    {
        instance = std::make_unique<TovrenAudioProcessor>();
        instance->prepareToPlay (48000.0, 256);   // the first prepare starts the network activity
    }));

    EXPECT_TRUE (server.waitForRequests (healthPath, 1));

    if (c.downloading)
    {
        ASSERT_TRUE (QVXTestMessageThread::get().run ([&instance]
        {
            instance->getThreadPoolManagerInterface()->processJob (std::make_shared<QVXDownloadUpdateJob> (instance.get()), {}, {});
        }));
        EXPECT_TRUE (server.waitForRequests (packagePath, 1));
    }
    else
    {
        EXPECT_TRUE (server.waitForRequests (latestPath, 1));
    }

    // Past the first bytes of a dripping answer, into the body.
    juce::Thread::sleep (300);

    const auto closeStarted = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (QVXTestMessageThread::get().run ([&instance] { instance.reset(); }, 180000));
    const auto closeMs = juce::Time::getMillisecondCounterHiRes() - closeStarted;

    std::cout << "[ figure   ] closing the instance (" << c.name << ") took " << juce::roundToInt (closeMs) << " ms\n";
    RecordProperty ("closeMs", juce::roundToInt (closeMs));

    // Generous, for a loaded machine or a sanitizer build: a stopped request ends at once, where
    // waiting for the server would take from seconds (a time-out) to a minute (the drip).
    EXPECT_LT (closeMs, 2000.0);

    qvxRestoreLoopbackWebApi();
}

INSTANTIATE_TEST_SUITE_P (Table, QVXInstanceShutdownTest, testing::Values (
    ShutdownCase { "dripping answer", dripping, false },
    ShutdownCase { "stall after the headers", stalledAfterHeaders, false },
    ShutdownCase { "stall in the body", stalledInTheBody, false },
    ShutdownCase { "server that never answers", Reply::silent, false },
    ShutdownCase { "dripping installer", dripping, true },
    ShutdownCase { "installer stalled after the headers", stalledAfterHeaders, true },
    ShutdownCase { "installer stalled in the body", stalledInTheBody, true },
    ShutdownCase { "installer server that never answers", Reply::silent, true }),
    [] (const testing::TestParamInfo<ShutdownCase>& row)
    {
        auto name = juce::String (row.param.name).replace (" ", "_").toStdString();
        return name;
    });
