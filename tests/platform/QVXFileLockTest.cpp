#include "framework/platform/QVXFileLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (QVXFileLockTest, ExcludesAnotherHolderInThisProgramAndWaitsOnlyAsLongAsAsked)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("qvx-file-lock", {}, false);
    ASSERT_TRUE (folder.createDirectory().wasOk());

    auto held = std::make_unique<QVXFileLock> (folder, 0);
    ASSERT_TRUE (held->isLocked()) << held->getError();
    EXPECT_TRUE (held->getError().isEmpty());

    // Another thread's lock on the same folder waits for its time, then reports that it did not get it.
    std::atomic<bool> gotIt { true };
    juce::String error;
    std::thread other ([&]
    {
        const QVXFileLock second (folder, 50);
        gotIt = second.isLocked();
        error = second.getError();
    });
    other.join();
    EXPECT_FALSE (gotIt.load());
    EXPECT_TRUE (error.contains ("locked for 50 ms")) << error;

    // Released by the first holder's end: a waiter gets it as soon as it is free.
    std::thread waiter ([&]
    {
        const QVXFileLock second (folder, 10000);
        gotIt = second.isLocked();
    });
    juce::Thread::sleep (20);
    held.reset();
    waiter.join();
    EXPECT_TRUE (gotIt.load());

    const QVXFileLock missing (folder.getChildFile ("absent"), 0);
    EXPECT_FALSE (missing.isLocked());
    EXPECT_TRUE (missing.getError().startsWith ("could not open ")) << missing.getError();
    (void) folder.deleteRecursively();
}
