/*
 * Checks a listener list that calls its listeners on the message thread, in the order they were
 * added. A notification made on that thread runs at once unless deferral is forced; one from
 * another thread is queued with its captured values. Recorders write their calls to one string
 * array, which the tests read on the message thread after flushing the queue. Other tests remove,
 * add or destroy things between a notification and its walk or in the middle of a walk, and count
 * the log lines left by calls whose list was gone.
 */
#include "framework/core/QVXSafeListenerList.h"

#include "framework/core/QVXLogger.h"
#include "tests/support/QVXTemporarySupportFolder.h"
#include "tests/support/QVXTestMessageThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
struct Listener
{
    virtual ~Listener() = default;
    virtual void changed (int index) = 0;
};

// Records "name:index" of every call; the reaction, when set, runs inside the call.
struct Recorder : public Listener
{
    Recorder (juce::String listenerName, juce::StringArray& callLog) : name (std::move (listenerName)), log (callLog) {}

    void changed (int index) override
    {
        // Overwritten by each call, so it tells only about the latest one.
        calledOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        // Recorded before the reaction, so the call is on record even when the reaction destroys
        // the owner.
        log.add (name + ":" + juce::String (index));
        if (reaction)
            reaction();
    }

    juce::String name;
    juce::StringArray& log;
    bool calledOnMessageThread = false;
    std::function<void()> reaction;
};

// An owner that announces its changes, as a parameter does.
struct Owner
{
    void notify (int index, bool alwaysDefer = false)
    {
        // The index is captured by value because a deferred call runs after notify has returned.
        listeners.callExcludingOnMessageThread (nullptr, [index] (Listener& l) { l.changed (index); }, alwaysDefer);
    }

    QVXSafeListenerList<Listener> listeners;
};

// Compared with the log file's text, so it must match the logged message character for character.
const juce::String lostCallLine = "QVXSafeListenerList reports an attempted list call after deletion.";

int countLostCallLines()
{
    const auto text = QVXLogger::getLogFile().loadFileAsString();
    int count = 0;
    // Resumes one character after each hit and ends when indexOf returns -1. A log file that does
    // not exist reads as empty text and counts as 0.
    for (int from = text.indexOf (lostCallLine); from >= 0; from = text.indexOf (from + 1, lostCallLine))
        ++count;
    return count;
}

// All list work happens on the message thread, as in the product; the test thread only waits.
class QVXSafeListenerListTest : public testing::Test
{
protected:
    // The static writer only appends to a log folder that exists.
    void SetUp() override { ASSERT_TRUE (QVXLogger::getLogFile().getParentDirectory().createDirectory()); }
    // Frees the owner on the message thread, and before the recorders whose addresses its list
    // holds. It does nothing if the test has already destroyed the owner.
    void TearDown() override { ASSERT_TRUE (qvxOnMessageThread ([this] { owner.reset(); })); }

    QVXTemporarySupportFolder supportFolder;
    std::unique_ptr<Owner> owner = std::make_unique<Owner>();
    juce::StringArray log;  // touched on the message thread only
    // Declared after the string array they refer to, so they are destroyed before it.
    Recorder a { "A", log }, b { "B", log }, c { "C", log };
};
} // namespace

TEST_F (QVXSafeListenerListTest, CallsInRegistrationOrderBeforeReturningOnTheMessageThread)
{
    ASSERT_TRUE (qvxOnMessageThread ([&]
    {
        owner->listeners.add (&a);
        owner->listeners.add (&b);
        owner->listeners.add (&c);
        owner->listeners.add (&a);       // already there
        owner->listeners.add (nullptr);  // ignored
        owner->notify (4);
        EXPECT_EQ (log, juce::StringArray ({ "A:4", "B:4", "C:4" }));
        // Neither the repeated add nor the null one has taken a place.
        EXPECT_EQ (owner->listeners.size(), 3);
    }));
}

TEST_F (QVXSafeListenerListTest, SkipsTheExcludedListenerAndRemovedOnes)
{
    ASSERT_TRUE (qvxOnMessageThread ([&]
    {
        for (auto* l : { &a, &b, &c })
            owner->listeners.add (l);
        owner->listeners.callExcludingOnMessageThread (&b, [] (Listener& l) { l.changed (1); });
        owner->listeners.remove (&a);
        owner->notify (2);
        EXPECT_EQ (log, juce::StringArray ({ "A:1", "C:1", "B:2", "C:2" }));
    }));
}

TEST_F (QVXSafeListenerListTest, NothingHappensWhenNoListenerWasEverAdded)
{
    ASSERT_TRUE (qvxOnMessageThread ([&] { owner->notify (1); }));
    std::thread ([&] { owner->notify (2); }).join();
    // Gives a call wrongly queued by the other thread the chance to run before the log is checked.
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    ASSERT_TRUE (qvxOnMessageThread ([&] { EXPECT_TRUE (log.isEmpty()); }));
    EXPECT_EQ (countLostCallLines(), 0);
}

TEST_F (QVXSafeListenerListTest, TriggerFromAnotherThreadHopsToTheMessageThreadWithTheCapturedValues)
{
    ASSERT_TRUE (qvxOnMessageThread ([&] { owner->listeners.add (&a); owner->listeners.add (&b); }));

    std::thread worker ([&]
    {
        owner->notify (1);
        owner->notify (2);
    });
    worker.join();
    ASSERT_TRUE (QVXTestMessageThread::get().flush());

    ASSERT_TRUE (qvxOnMessageThread ([&]
    {
        // Both notifications were queued before the check, yet each kept its own index and reached
        // A and B before the next began.
        EXPECT_EQ (log, juce::StringArray ({ "A:1", "B:1", "A:2", "B:2" }));
        EXPECT_TRUE (a.calledOnMessageThread);
        EXPECT_TRUE (b.calledOnMessageThread);
    }));
}

TEST_F (QVXSafeListenerListTest, ForcedDeferralRunsLaterEvenOnTheMessageThread)
{
    ASSERT_TRUE (qvxOnMessageThread ([&]
    {
        owner->listeners.add (&a);
        owner->notify (1, true);
        // The message thread is still inside this lambda, so the deferred call cannot have run
        // yet.
        EXPECT_TRUE (log.isEmpty());
    }));
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    ASSERT_TRUE (qvxOnMessageThread ([&] { EXPECT_EQ (log, juce::StringArray ({ "A:1" })); }));
}

TEST_F (QVXSafeListenerListTest, OwnerDestroyedBeforeDeliveryCallsNobodyAndLogsEachLostCall)
{
    // Taken as a baseline, so only the lines added by this test are counted.
    const auto linesBefore = countLostCallLines();

    ASSERT_TRUE (qvxOnMessageThread ([&]
    {
        owner->listeners.add (&a);
        std::thread worker ([&]
        {
            owner->notify (1);
            owner->notify (2);
        });
        // The worker only queues its calls, so waiting for it on the message thread cannot
        // deadlock. Both calls are then pending when the owner is destroyed, and each must leave
        // one line.
        worker.join();
        owner.reset();  // before the queued calls run
    }));
    ASSERT_TRUE (QVXTestMessageThread::get().flush());

    ASSERT_TRUE (qvxOnMessageThread ([&] { EXPECT_TRUE (log.isEmpty()); }));
    EXPECT_EQ (countLostCallLines() - linesBefore, 2);
}

TEST_F (QVXSafeListenerListTest, ListenerRemovedDuringAWalkBeforeItsTurnIsNotCalled)
{
    // A is called first, so C is removed before its turn. Here removal counts at once, even though
    // C itself is still alive.
    a.reaction = [&] { owner->listeners.remove (&c); };

    ASSERT_TRUE (qvxOnMessageThread ([&]
    {
        for (auto* l : { &a, &b, &c })
            owner->listeners.add (l);
        owner->notify (1);
        EXPECT_EQ (log, juce::StringArray ({ "A:1", "B:1" }));
    }));
}

TEST_F (QVXSafeListenerListTest, ListenerRemovingItselfDuringAWalkDoesNotSkipTheNextOne)
{
    // Removing A moves B into the first place. A walk that simply went on to the second place
    // would call C and miss B.
    a.reaction = [&] { owner->listeners.remove (&a); };

    ASSERT_TRUE (qvxOnMessageThread ([&]
    {
        for (auto* l : { &a, &b, &c })
            owner->listeners.add (l);
        owner->notify (1);
        owner->notify (2);
        EXPECT_EQ (log, juce::StringArray ({ "A:1", "B:1", "C:1", "B:2", "C:2" }));
    }));
}

TEST_F (QVXSafeListenerListTest, ListenerAddedDuringAWalkWaitsForTheNextNotification)
{
    // C is added in the middle of the first walk, so "C:1" must not appear, while the second walk
    // calls C last.
    a.reaction = [&] { owner->listeners.add (&c); };

    ASSERT_TRUE (qvxOnMessageThread ([&]
    {
        owner->listeners.add (&a);
        owner->listeners.add (&b);
        owner->notify (1);
        a.reaction = nullptr;
        owner->notify (2);
        EXPECT_EQ (log, juce::StringArray ({ "A:1", "B:1", "A:2", "B:2", "C:2" }));
    }));
}

TEST_F (QVXSafeListenerListTest, ListenerDestroyingTheOwnerStopsTheWalkSilently)
{
    const auto linesBefore = countLostCallLines();
    // Destroys the list from within its own walk, on the same thread. The walk has to notice this
    // after A returns and must not go on to B or C.
    a.reaction = [&] { owner.reset(); };

    ASSERT_TRUE (qvxOnMessageThread ([&]
    {
        for (auto* l : { &a, &b, &c })
            owner->listeners.add (l);
        owner->notify (1);  // ASan reports any touch of the destroyed list
        EXPECT_EQ (log, juce::StringArray ({ "A:1" }));
    }));
    // The call had already reached a listener, so it does not count as lost, unlike one whose
    // owner was gone before it began.
    EXPECT_EQ (countLostCallLines(), linesBefore);
}

TEST_F (QVXSafeListenerListTest, OwnerDestroyedOnAnotherThreadWaitsForTheWalkInProgress)
{
    juce::WaitableEvent walkStarted, ownerGone;
    std::atomic<bool> walkFinishedBeforeDestruction { false };
    a.reaction = [&]
    {
        walkStarted.signal();
        // Give the other thread every chance to free the list under this walk.
        ownerGone.wait (200);
        walkFinishedBeforeDestruction = ! ownerGone.wait (0);
    };

    ASSERT_TRUE (qvxOnMessageThread ([&] { owner->listeners.add (&a); owner->listeners.add (&b); }));
    owner->notify (7);  // from the test thread: queued for the message thread

    // Makes sure that A's callback is running before the owner is destroyed; otherwise the queued
    // call might find no list at all.
    ASSERT_TRUE (walkStarted.wait (5000));
    owner.reset();      // blocks until the walk has called every listener
    ownerGone.signal();

    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    EXPECT_TRUE (walkFinishedBeforeDestruction);
    // "B:7" shows that the walk went on past A although destruction was requested during A's
    // callback.
    ASSERT_TRUE (qvxOnMessageThread ([&] { EXPECT_EQ (log, juce::StringArray ({ "A:7", "B:7" })); }));
}
