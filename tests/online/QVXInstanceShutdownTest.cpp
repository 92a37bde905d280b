#include "product/TovrenAudioProcessor.h"

#include "tests/support/QVXLoopbackHttpServer.h"
#include "tests/support/QVXLoopbackWebApi.h"
#include "tests/support/QVXTemporarySupportFolder.h"
#include "tests/support/QVXTestMessageThread.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Reply = QVXLoopbackHttpServer::Reply;

const std::string healthPath = "/api/v1/health";
const std::string latestPath = "/api/v2/products/tovren/versions/latest";
} // namespace

// A host closing the plug-in while the maker's service has accepted the instance's start-up requests
// (the connectivity ping and the update check) but never answers them.
TEST (QVXInstanceShutdownTest, ClosingAnInstanceDoesNotWaitForASilentService)
{
    QVXTemporarySupportFolder supportFolder;
    QVXLoopbackHttpServer server;

    Reply silent;
    silent.neverAnswer = true;
    server.setReply (healthPath, silent);
    server.setReply (latestPath, silent);

    ASSERT_TRUE (qvxPointWebApiAt (server.getBaseUrl()));

    std::unique_ptr<TovrenAudioProcessor> instance;
    ASSERT_TRUE (QVXTestMessageThread::get().run ([&instance]
    {
        instance = std::make_unique<TovrenAudioProcessor>();
        instance->prepareToPlay (48000.0, 256);   // the first prepare starts the network activity
    }));

    EXPECT_TRUE (server.waitForRequests (healthPath, 1));
    EXPECT_TRUE (server.waitForRequests (latestPath, 1));

    const auto closeStarted = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (QVXTestMessageThread::get().run ([&instance] { instance.reset(); }, 30000));
    const auto closeMs = juce::Time::getMillisecondCounterHiRes() - closeStarted;

    // Each waiting request would otherwise hold the host for its whole 5000 ms time-out. The bound is
    // loose, for a slow sanitizer build: a cancelled request ends within about a second.
    EXPECT_LT (closeMs, 2500.0);

    qvxRestoreLoopbackWebApi();
}
