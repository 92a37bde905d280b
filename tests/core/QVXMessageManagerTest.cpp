/*
 * Exercises the message bus with listeners that register for string ids and record what reaches
 * them in a shared log. A post made on the message thread calls its listeners before it returns; a
 * post from another thread is queued and delivered on the message thread later. Tests that depend
 * on this difference hold the message thread inside a callback, then flush its queue before they
 * read the log. The rest pin down what happens when listeners or the bus itself change or vanish
 * between a post and its delivery, or during one.
 */
#include "framework/core/QVXMessageManager.h"

#include "framework/core/QVXMessageListener.h"
#include "tests/support/QVXOverlap.h"
#include "tests/support/QVXTestMessageThread.h"
#include "tests/support/QVXTestProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// Every delivery, in order, as "name:id"; shared by the listeners of one test. Delivery happens on
// the message thread while the test thread reads, hence the lock.
struct DeliveryLog
{
    void add (const juce::String& entry)
    {
        const std::lock_guard<std::mutex> guard (mutex);
        entries.add (entry);
    }

    // Returns a copy made under the lock, so the caller can compare it while further deliveries
    // are added.
    juce::StringArray get() const
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return entries;
    }

    mutable std::mutex mutex;
    juce::StringArray entries;
};

// Holds the log by reference, so the log has to outlive the listener.
class RecordingListener : public QVXMessageListener
{
public:
    RecordingListener (QVXProcessorInterface* processorInterface, juce::String listenerName, DeliveryLog& deliveryLog)
        : QVXMessageListener (processorInterface), name (std::move (listenerName)), log (deliveryLog)
    {
    }

    void messageReceived (const QVXMessage* message) override
    {
        // Once a delivery arrives on another thread the flag stays false, whatever follows.
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        // Copied so that a test can check the values after the post has returned.
        lastMessage = *message;
        // Recorded before the reaction runs, so a nested post appears after the entry that caused
        // it.
        log.add (name + ":" + message->mId);
        if (reaction)
            reaction (message);
    }

    juce::String name;
    DeliveryLog& log;
    QVXMessage lastMessage;
    std::atomic<bool> onMessageThread { true };
    // Empty unless a test sets it. It runs inside the delivery and may post, register, or destroy
    // other listeners.
    std::function<void (const QVXMessage*)> reaction;
};

class QVXMessageManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Started first: a post from a thread that finds no JUCE message manager makes that thread
        // the message thread.
        QVXTestMessageThread::get();
        bus = std::make_unique<QVXMessageManager> (&processor);
        processor.messageManager = bus.get();
    }

    void TearDown() override
    {
        ASSERT_TRUE (qvxOnMessageThread ([this]
        {
            // Listeners go while the bus is still there to unregister from. The processor's
            // pointer is then cleared before the bus is deleted. Tests that already removed some
            // of these pass through here without effect.
            listeners.clear();
            processor.messageManager = nullptr;
            bus.reset();
        }));
    }

    RecordingListener& makeListener (const juce::String& name, std::initializer_list<const char*> ids)
    {
        // Each listener lives on the heap, so the returned reference stays valid while the vector
        // grows and ends only when that listener is erased.
        listeners.push_back (std::make_unique<RecordingListener> (&processor, name, log));
        for (const auto* id : ids)
            listeners.back()->listenToMessage (id);
        return *listeners.back();
    }

    // Posts from a worker thread while the message thread waits for it, then runs afterwards on the
    // message thread before the queued delivery can run.
    void postFromWorkerThenOnMessageThread (const juce::String& id, std::function<void()> afterwards)
    {
        ASSERT_TRUE (qvxOnMessageThread ([&]
        {
            // The join can finish only because a worker's post queues its message; a post that
            // waited for the message thread would deadlock here. The message thread is busy until
            // this lambda returns, which leaves a sure gap for the afterwards step.
            std::thread worker ([&] { bus->postMessage (id); });
            worker.join();
            afterwards();
        }));
        // Waits for the queued delivery, so the caller can check the log straight away.
        ASSERT_TRUE (QVXTestMessageThread::get().flush());
    }

    QVXTestProcessor processor;
    std::unique_ptr<QVXMessageManager> bus;
    // Declared before the listeners, which refer to it and are therefore destroyed first.
    DeliveryLog log;
    std::vector<std::unique_ptr<RecordingListener>> listeners;
};
} // namespace

TEST_F (QVXMessageManagerTest, DeliversInRegistrationOrderBeforePostReturnsOnTheMessageThread)
{
    auto& a = makeListener ("A", { "PRESET_LOAD_FINISHED" });
    makeListener ("B", { "PRESET_LOAD_FINISHED" });
    makeListener ("C", { "PRESET_LOAD_FINISHED", "OTHER" });

    ASSERT_TRUE (qvxOnMessageThread ([&]
    {
        bus->postMessage ("PRESET_LOAD_FINISHED", true, 2.5, "text", 7);
        // Checked inside the callback, right after the post, to show that delivery was complete
        // when the post returned.
        EXPECT_EQ (log.get(), juce::StringArray ({ "A:PRESET_LOAD_FINISHED", "B:PRESET_LOAD_FINISHED",
                                                   "C:PRESET_LOAD_FINISHED" }));
    }));

    EXPECT_TRUE (static_cast<bool> (a.lastMessage.mValue1));
    EXPECT_EQ (static_cast<double> (a.lastMessage.mValue2), 2.5);
    EXPECT_EQ (a.lastMessage.mValue3.toString(), "text");
    EXPECT_EQ (static_cast<int> (a.lastMessage.mValue4), 7);
}

TEST_F (QVXMessageManagerTest, PostIgnoringListenerSkipsOnlyThatListener)
{
    makeListener ("A", { "ID" });
    auto& b = makeListener ("B", { "ID" });
    makeListener ("C", { "ID" });

    ASSERT_TRUE (qvxOnMessageThread ([&] { bus->postMessageIgnoringListener (&b, "ID"); }));

    EXPECT_EQ (log.get(), juce::StringArray ({ "A:ID", "C:ID" }));
}

TEST_F (QVXMessageManagerTest, ValuesNotGivenAreVoidAndUnregisteredIdsAreDropped)
{
    auto& a = makeListener ("A", { "ID" });

    ASSERT_TRUE (qvxOnMessageThread ([&]
    {
        bus->postMessage ("NOBODY_LISTENS");
        // Passes only the first value; the others must arrive as void and not as zero or an empty
        // string.
        bus->postMessage ("ID", 1);
    }));

    EXPECT_EQ (log.get(), juce::StringArray ({ "A:ID" }));
    EXPECT_TRUE (a.lastMessage.mValue2.isVoid());
    EXPECT_TRUE (a.lastMessage.mValue4.isVoid());
}

TEST_F (QVXMessageManagerTest, RegisteringTwiceDeliversOncePerPostedId)
{
    auto& a = makeListener ("A", { "ONE", "ONE", "TWO" });
    // A third registration of "ONE", this time directly with the bus. It must merge with those
    // made through listenToMessage, while "TWO" stays an entry of its own.
    bus->addMessageListener ("ONE", &a);

    ASSERT_TRUE (qvxOnMessageThread ([&]
    {
        bus->postMessage ("ONE");
        bus->postMessage ("TWO");
    }));

    EXPECT_EQ (log.get(), juce::StringArray ({ "A:ONE", "A:TWO" }));
}

TEST_F (QVXMessageManagerTest, CallbackReceivesWhenMessageReceivedIsNotOverridden)
{
    QVXMessageListener listener (&processor);
    std::atomic<int> calls { 0 };
    // Uses the listener class itself, whose own messageReceived has to pass the message on to this
    // callback.
    listener.mCallback = [&calls] (const QVXMessage* message) { if (message->mId == "ID") ++calls; };
    listener.listenToMessage ("ID");

    ASSERT_TRUE (qvxOnMessageThread ([&] { bus->postMessage ("ID"); }));

    EXPECT_EQ (calls.load(), 1);
}

TEST_F (QVXMessageManagerTest, PostFromAWorkerThreadReturnsAtOnceAndDeliversOnTheMessageThreadInOrder)
{
    auto& a = makeListener ("A", { "FIRST", "SECOND" });

    std::thread worker ([&]
    {
        bus->postMessage ("FIRST");
        bus->postMessage ("SECOND");
    });
    worker.join();

    // The join proves only that both posts returned. The deliveries may still be waiting in the
    // queue, so the log is polled.
    ASSERT_TRUE (qvxWaitUntil ([&] { return log.get().size() == 2; }));
    EXPECT_EQ (log.get(), juce::StringArray ({ "A:FIRST", "A:SECOND" }));
    EXPECT_TRUE (a.onMessageThread.load());
}

TEST_F (QVXMessageManagerTest, WorkerPostIsDeliveredAfterWhatTheMessageThreadPostsMeanwhile)
{
    makeListener ("A", { "FROM_WORKER", "FROM_MESSAGE_THREAD" });

    ASSERT_TRUE (qvxOnMessageThread ([&]
    {
        std::thread worker ([&] { bus->postMessage ("FROM_WORKER"); });
        worker.join();
        // Delivered within this call, whereas the earlier worker post must wait until the lambda
        // returns. The log therefore shows the later post first.
        bus->postMessage ("FROM_MESSAGE_THREAD");
    }));
    ASSERT_TRUE (QVXTestMessageThread::get().flush());

    EXPECT_EQ (log.get(), juce::StringArray ({ "A:FROM_MESSAGE_THREAD", "A:FROM_WORKER" }));
}

TEST_F (QVXMessageManagerTest, ListenerDestroyedBeforeADeferredDeliveryIsSkipped)
{
    makeListener ("A", { "ID" });
    makeListener ("B", { "ID" });

    // Erases A after the post and before its delivery, so the queued message must look up who is
    // still alive when it runs.
    postFromWorkerThenOnMessageThread ("ID", [&] { listeners.erase (listeners.begin()); });

    EXPECT_EQ (log.get(), juce::StringArray ({ "B:ID" }));
}

TEST_F (QVXMessageManagerTest, ListenerAddedDirectlyAndDestroyedLeavesADeadEntryThatIsSkipped)
{
    // A log apart from the shared one, so a call to the dead listener could not be mistaken for
    // one to A.
    DeliveryLog otherLog;
    auto direct = std::make_unique<RecordingListener> (&processor, "D", otherLog);
    bus->addMessageListener ("ID", direct.get());
    makeListener ("A", { "ID" });

    ASSERT_TRUE (qvxOnMessageThread ([&]
    {
        // Registered with the bus directly, so its destruction does not remove its entry. The
        // first post below has to step over that entry.
        direct.reset();
        bus->postMessage ("ID");
        bus->removeMessageListener ("ID", nullptr);  // sweeps the dead entry
        // Shows that the sweep took the dead entry and left A registered, which gives the second
        // "A:ID".
        bus->postMessage ("ID");
    }));

    EXPECT_TRUE (otherLog.get().isEmpty());
    EXPECT_EQ (log.get(), juce::StringArray ({ "A:ID", "A:ID" }));
}

TEST_F (QVXMessageManagerTest, BusDestroyedBeforeADeferredDeliveryDropsTheMessage)
{
    makeListener ("A", { "ID" });

    postFromWorkerThenOnMessageThread ("ID", [&]
    {
        processor.messageManager = nullptr;  // as the processor does before deleting its bus
        bus.reset();
    });

    EXPECT_TRUE (log.get().isEmpty());
}

TEST_F (QVXMessageManagerTest, ListenerDestroyedAfterTheBusNeitherFailsNorTouchesTheBus)
{
    makeListener ("A", { "ID" });

    ASSERT_TRUE (qvxOnMessageThread ([&]
    {
        // The opposite of TearDown's order: the bus goes first, and the listeners' destructors run
        // while the processor has no bus.
        processor.messageManager = nullptr;
        bus.reset();
        listeners.clear();  // ASan reports any touch of the deleted bus
    }));
}

TEST_F (QVXMessageManagerTest, NestedPostIsDeliveredCompletelyBeforeTheNextListener)
{
    auto& a = makeListener ("A", { "OUTER" });
    makeListener ("B", { "OUTER", "INNER" });
    makeListener ("C", { "INNER" });
    // This post is made on the message thread, so it runs to its end inside A's callback. B and C
    // receive "INNER" before B gets its turn for "OUTER".
    a.reaction = [this] (const QVXMessage*) { bus->postMessage ("INNER"); };

    ASSERT_TRUE (qvxOnMessageThread ([&] { bus->postMessage ("OUTER"); }));

    EXPECT_EQ (log.get(), juce::StringArray ({ "A:OUTER", "B:INNER", "C:INNER", "B:OUTER" }));
}

TEST_F (QVXMessageManagerTest, ChangesDuringADeliveryAffectOnlyLaterMessagesExceptDestruction)
{
    auto& a = makeListener ("A", { "ID" });
    auto& b = makeListener ("B", { "ID" });
    makeListener ("C", { "ID" });
    // Declared before the late listener, which keeps a reference to it.
    DeliveryLog lateLog;
    RecordingListener late (&processor, "LATE", lateLog);

    a.reaction = [&] (const QVXMessage*)
    {
        // Limits the changes to the first message. Then the log holds only "A:ID"; at the second
        // message it already has three entries. A second run would erase a position that no longer
        // exists.
        if (log.get().size() > 1)
            return;
        bus->removeMessageListener ("ID", &b);  // still alive: still called for this message
        bus->addMessageListener ("ID", &late);  // added: not called for this message
        listeners.erase (listeners.begin() + 2); // C destroyed: not called
    };

    ASSERT_TRUE (qvxOnMessageThread ([&]
    {
        bus->postMessage ("ID");
        EXPECT_EQ (log.get(), juce::StringArray ({ "A:ID", "B:ID" }));
        EXPECT_TRUE (lateLog.get().isEmpty());

        bus->postMessage ("ID");
        // A is called again, B is now unregistered and C is gone, so the shared log gains one
        // entry while the late listener gets its first.
        EXPECT_EQ (log.get(), juce::StringArray ({ "A:ID", "B:ID", "A:ID" }));
        EXPECT_EQ (lateLog.get(), juce::StringArray ({ "LATE:ID" }));
        // Unregistered on the message thread before it goes out of scope on the test thread.
        bus->removeMessageListener ("ID", &late);
    }));
}

TEST_F (QVXMessageManagerTest, ManyThreadsPostingWhileListenersComeAndGoLoseNothing)
{
    constexpr int numThreads = 4;
    constexpr int postsPerThread = 200;
    auto& a = makeListener ("A", { "ID" });
    auto received = std::make_shared<std::atomic<int>> (0);  // outlives the test if deliveries lag
    a.reaction = [received] (const QVXMessage*) { ++*received; };

    // Four sides with at least 200 steps, one for each poster. The 50 added next becomes side 4,
    // which the churn thread addresses as numThreads.
    std::vector<int> leastSteps (numThreads, postsPerThread);
    leastSteps.push_back (50);   // listeners that come and go
    QVXOverlap overlap (leastSteps);

    std::vector<std::thread> posters;
    for (int t = 0; t < numThreads; ++t)
        posters.emplace_back ([&, t]
        {
            while (overlap.next (t))
                bus->postMessage ("ID", overlap.steps (t));
        });

    // Listeners registering and leaving from another thread while deliveries run.
    std::thread churn ([&]
    {
        DeliveryLog churnLog;
        while (overlap.next (numThreads))
        {
            // Created, registered and destroyed anew in each step, so the bus's list keeps
            // changing while messages are delivered.
            RecordingListener passing (&processor, "P", churnLog);
            passing.listenToMessage ("ID");
            // A listener leaving on another thread unregisters before its own part is destroyed:
            // this waits for a delivery in progress, so none can reach a half-destroyed object.
            bus->removeMessageListener ("ID", &passing);
        }
    });

    for (auto& poster : posters)
        poster.join();
    churn.join();
    EXPECT_TRUE (overlap.overlapped());

    int posted = 0;
    // Adds up the posters only; side 4 counts listeners, not messages.
    for (int t = 0; t < numThreads; ++t)
        posted += overlap.steps (t);
    // A stays registered throughout, so it must receive exactly as many messages as were posted.
    // Queued deliveries can still be running after the joins, hence the wait.
    ASSERT_TRUE (qvxWaitUntil ([&] { return received->load() == posted; }, 30000)) << received->load() << " of " << posted;
}
