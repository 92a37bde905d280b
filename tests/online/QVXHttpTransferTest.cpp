#include "framework/online/QVXHttpTransfer.h"

#include "tests/support/QVXLoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <thread>
#include <vector>

namespace
{
using Reply = QVXLoopbackHttpServer::Reply;
} // namespace

TEST (QVXHttpTransferTest, LibcurlInitialisesThreadSafely)
{
    // Instances start requests on threads of their own; the one-time initialisation relies on it.
    ASSERT_TRUE (QVXHttpTransfer::initialiseLibrary());
    EXPECT_TRUE (QVXHttpTransfer::isLibraryThreadSafe());
}

TEST (QVXHttpTransferTest, ResolvesARedirectAgainstTheAddressAskedFor)
{
    const juce::String base ("https://api.quorvel.example/api/v2/products/tovren/versions/latest?product_version=1.3.0");

    struct Case { const char* location; std::optional<juce::String> resolved; };
    const Case cases[] = {
        { "https://cdn.quorvel.example/x.pkg", juce::String ("https://cdn.quorvel.example/x.pkg") },
        { "/files/x.pkg", juce::String ("https://api.quorvel.example/files/x.pkg") },
        { "x.pkg?a=1", juce::String ("https://api.quorvel.example/api/v2/products/tovren/versions/x.pkg?a=1") },
        { "../../other", juce::String ("https://api.quorvel.example/api/v2/products/other") },
        { "//127.0.0.2:8080/x", juce::String ("https://127.0.0.2:8080/x") },
        { "ftp://files.example/x", juce::String ("ftp://files.example/x") },
        { "/a b", juce::String ("https://api.quorvel.example/a%20b") },
        { "http://25\x80" "4.0.0.2/x", std::nullopt },   // a host name's bytes stay as sent: not UTF-8
        { "", std::nullopt },
        { "http://", std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.location);
        EXPECT_EQ (QVXHttpTransfer::resolveRedirect (base, c.location), c.resolved);
    }

    EXPECT_FALSE (QVXHttpTransfer::resolveRedirect (base, "/" + std::string (QVXHttpTransfer::MAXIMUM_LOCATION_BYTES, 'x')));
    EXPECT_FALSE (QVXHttpTransfer::resolveRedirect (base, std::string ("/a\0b", 4)));
}

TEST (QVXHttpTransferTest, ARedirectedPostIsAskedForAgainAsTheStatusSays)
{
    QVXLoopbackHttpServer server;
    server.setReply ("/landing", Reply::text (200, "landed"));

    // 303, 301 and 302 ask again with GET and without the body; 307 and 308 repeat the POST.
    struct Case { int status; const char* method; bool bodyAgain; };
    const Case cases[] = { { 301, "GET", false }, { 302, "GET", false }, { 303, "GET", false },
                           { 307, "POST", true }, { 308, "POST", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.status);
        Reply moved = Reply::redirect ("/landing");
        moved.status = c.status;
        server.setReply ("/moved", moved);

        QVXHttpTransfer::Request request;
        request.address = juce::String (server.getBaseUrl() + "/moved");
        request.usePost = true;
        request.postData = juce::MemoryBlock ("{\"a\":1}", 7);
        request.headerLines.add ("Content-Type: application/json");
        request.acceptsRedirectTarget = [] (const juce::String&) { return true; };

        juce::MemoryOutputStream body;
        QVXHttpTransfer transfer;
        const auto result = transfer.perform (request, [&body] (const void* data, size_t size) { return body.write (data, size); });

        EXPECT_EQ (result.ending, QVXHttpTransfer::Ending::finished);
        EXPECT_EQ (result.statusCode, 200);
        EXPECT_TRUE (result.endKnown);
        EXPECT_EQ (body.toString(), "landed");

        const auto landing = server.getRequests().back();
        EXPECT_EQ (landing.path, "/landing");
        EXPECT_EQ (landing.method, c.method);
        EXPECT_EQ (landing.body, c.bodyAgain ? "{\"a\":1}" : "");
    }
}

TEST (QVXHttpTransferTest, TransfersOnManyThreadsLeaveTheHostsSigpipeAsItWas)
{
    // libcurl ignores SIGPIPE while it takes a multi handle down and then puts back what it found:
    // two such ends at once could put back each other's "ignored" for good. The host's disposition,
    // a handler of its own here, must be what it was however the transfers of many threads end.
    struct sigaction hosts {}, before {}, after {};
    hosts.sa_handler = [] (int) {};
    sigemptyset (&hosts.sa_mask);
    ASSERT_EQ (::sigaction (SIGPIPE, &hosts, &before), 0);

    QVXLoopbackHttpServer server;
    server.setReply ("/ping", Reply::text (200, "pong"));

    constexpr int numThreads = 8, transfersEach = 200;
    std::atomic<int> waiting { numThreads };
    std::atomic<int> ended { 0 };   // as each was meant to end
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&]
        {
            // All start together: the transfers' ends overlap however the threads are scheduled.
            waiting.fetch_sub (1);
            while (waiting.load() > 0)
                std::this_thread::yield();

            // Every other one stopped before it starts, as an instance that closes stops its requests.
            for (int i = 0; i < transfersEach; ++i)
            {
                QVXHttpTransfer::Request request;
                request.address = juce::String (server.getBaseUrl() + "/ping");
                QVXHttpTransfer transfer;
                const auto stopped = i % 2 == 1;
                if (stopped)
                    transfer.stop();
                if (transfer.perform (request, [] (const void*, size_t) { return true; }).ending
                    == (stopped ? QVXHttpTransfer::Ending::stopped : QVXHttpTransfer::Ending::finished))
                    ended.fetch_add (1);
            }
        });

    for (auto& thread : threads)
        thread.join();

    ASSERT_EQ (::sigaction (SIGPIPE, &before, &after), 0);
    EXPECT_EQ (ended.load(), numThreads * transfersEach);
    EXPECT_EQ (after.sa_handler, hosts.sa_handler) << "SIGPIPE is no longer the host's: "
                                                   << (after.sa_handler == SIG_IGN ? "ignored" : "another handler");
}
