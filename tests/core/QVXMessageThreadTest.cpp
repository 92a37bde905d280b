#include "framework/core/QVXMessageThread.h"
#include "tests/support/QVXTestMessageThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (QVXMessageThreadTest, TheRoleMovesToAHostThreadAndBackWhileAnAudioThreadAsks)
{
    // As JUCE's Linux VST3 wrapper moves it when a host's run loop attaches and when it goes; run
    // under ThreadSanitizer: the audio thread asks all along, without locking, and is never told yes.
    ASSERT_TRUE (QVXTestMessageThread::get().run ([] { EXPECT_TRUE (QVXMessageThread::isCurrentThread()); }));

    std::atomic<bool> stop { false };
    std::atomic<int> audioYes { 0 }, audioAsked { 0 };
    std::thread audio ([&]
    {
        while (! stop.load())
        {
            if (QVXMessageThread::isCurrentThread())
                ++audioYes;
            ++audioAsked;
        }
    });

    // Each move is followed by a good many of the audio thread's questions, however late the machine
    // lets that thread run.
    const auto audioAsksMeanwhile = [&audioAsked]
    {
        const auto seen = audioAsked.load();
        return qvxWaitUntil ([&] { return audioAsked.load() > seen + 1000; }, 60000);
    };

    std::thread hostUi ([&]
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        EXPECT_TRUE (audioAsksMeanwhile());
        // Until it is learnt the new thread is told no (its work is then deferred, which is safe)...
        EXPECT_FALSE (QVXMessageThread::isCurrentThread());
        // ...and from where the message loop delivers on, yes.
        EXPECT_TRUE (QVXMessageThread::follow());
        EXPECT_TRUE (QVXMessageThread::isCurrentThread());
        EXPECT_TRUE (audioAsksMeanwhile());
    });
    hostUi.join();

    // The former message thread has lost the role, and is told so.
    ASSERT_TRUE (QVXTestMessageThread::get().run ([&]
    {
        EXPECT_FALSE (QVXMessageThread::isCurrentThread());
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        EXPECT_TRUE (QVXMessageThread::follow());
        EXPECT_TRUE (QVXMessageThread::isCurrentThread());
        EXPECT_TRUE (audioAsksMeanwhile());
    }));

    stop = true;
    audio.join();
    EXPECT_EQ (audioYes.load(), 0);
}
