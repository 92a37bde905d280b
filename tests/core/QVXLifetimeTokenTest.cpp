#include "framework/core/QVXLifetimeToken.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
struct Target
{
    int calls = 0;
    QVXLifetimeToken<Target> lifetime { *this };
};

using Watcher = QVXLifetimeToken<Target>::Watcher;

// Work posted for later and run in order, as the message loop runs callAsync tasks.
std::function<void()> deferredCall (Watcher watcher, int& delivered)
{
    return [watcher, &delivered]
    {
        if (auto* target = watcher.get())
        {
            ++target->calls;
            ++delivered;
        }
    };
}
} // namespace

TEST (QVXLifetimeTokenTest, WorkRunAfterTheTargetIsGoneDoesNothing)
{
    int delivered = 0;
    auto target = std::make_unique<Target>();
    const auto first = deferredCall (target->lifetime.watch(), delivered);
    const auto late = deferredCall (target->lifetime.watch(), delivered);

    first();
    EXPECT_EQ (target->calls, 1);

    target.reset();
    late();
    EXPECT_EQ (delivered, 1);
    EXPECT_EQ (Watcher().get(), nullptr);   // a watcher of nothing never answers
}

TEST (QVXLifetimeTokenTest, RevokeSilencesWatchersWhileTheTargetStillExists)
{
    int delivered = 0;
    Target target;
    const auto call = deferredCall (target.lifetime.watch(), delivered);

    target.lifetime.revoke();   // as the first line of a destructor
    call();
    EXPECT_EQ (delivered, 0);
    EXPECT_EQ (target.lifetime.watch().get(), nullptr);
}

// Watchers are copied and dropped on a worker thread while this thread destroys the target; every
// copy kept answers null afterwards (run under ThreadSanitizer, this also shows the copies race nothing).
TEST (QVXLifetimeTokenTest, WatchersCopiedOnAnotherThreadWhileTheTargetDiesAnswerNullAfterwards)
{
    auto target = std::make_unique<Target>();
    const auto original = target->lifetime.watch();
    std::vector<Watcher> kept;
    juce::WaitableEvent copying;

    std::thread worker ([&]
    {
        for (int i = 0; i < 20000; ++i)
        {
            auto copy = original;
            if (i % 1000 == 0)
                kept.push_back (copy);
            if (i == 100)
                copying.signal();
        }
    });

    ASSERT_TRUE (copying.wait (10000));
    target.reset();
    worker.join();

    ASSERT_FALSE (kept.empty());
    for (const auto& watcher : kept)
        EXPECT_EQ (watcher.get(), nullptr);
}
