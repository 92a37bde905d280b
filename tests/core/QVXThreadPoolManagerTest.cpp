/*
 * Drives QVXThreadPoolManager with jobs the tests can hold and release, and checks where they run,
 * what is posted on the message bus and when the manager lets go of them. A test hands a job over,
 * waits for its started event, looks at the manager while the job is held, then releases it and
 * waits until the manager's timer has stopped. The fixture builds the bus, a counting listener and
 * the manager on the message thread; the counter's totals show which ids arrived. Further tests
 * cover stopping, deletion during a run, removal from the queue and hand-over from several
 * threads.
 */
#include "framework/core/QVXThreadPoolManager.h"

#include "framework/core/QVXMessageListener.h"
#include "framework/core/QVXMessageManager.h"
#include "tests/support/QVXOverlap.h"
#include "tests/support/QVXTestMessageThread.h"
#include "tests/support/QVXTestProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
// A job that signals when it starts and runs until released (or, when it obeys, until asked to stop).
class GatedJob : public QVXThreadPoolJobBase
{
public:
    // The defaults give a job for pool type 0 that ends when asked to stop. Passing false makes it
    // run on until release is signalled, whatever the manager asks.
    explicit GatedJob (QVXThreadPoolType type = 0, bool obeysStop = true)
        : QVXThreadPoolJobBase ("GatedJob", type), obeysStopRequest (obeysStop)
    {
    }

    // Reports its start, then waits in steps of 5 ms, looking for a stop request after each one.
    // It returns jobHasFinished in either case, so a stopped job is not run again by the pool.
    JobStatus runJob() override
    {
        // getCurrentThread() is null on a thread that JUCE did not start; the name then stays
        // empty instead of the job failing.
        threadName = juce::Thread::getCurrentThread() != nullptr ? juce::Thread::getCurrentThread()->getThreadName()
                                                                 : juce::String();
        started.signal();

        while (! release.wait (5))
            if (obeysStopRequest && shouldExit())
            {
                sawStopRequest = true;
                break;
            }

        // Counted on the way out, so the value covers completed runs, and a job still held shows
        // 0.
        ++runs;
        return jobHasFinished;
    }

    // Both events reset themselves once a wait has succeeded, so one signal lets one run through.
    juce::WaitableEvent started, release;
    std::atomic<int> runs { 0 };
    // Stays false in a job that ignores stop requests, even when it was asked.
    std::atomic<bool> sawStopRequest { false };
    const bool obeysStopRequest;
    juce::String threadName;  // written before `started` is signalled, read after
};

// Adds nothing but a type of its own, for the search by job type. Being derived, a DownloadJob
// also matches a search for GatedJob.
class DownloadJob : public GatedJob
{
public:
    using GatedJob::GatedJob;
};

// Counts, on the message thread, the bus messages of the job ids.
class IdCounter : public QVXMessageListener
{
public:
    explicit IdCounter (QVXProcessorInterface* processorInterface) : QVXMessageListener (processorInterface)
    {
        for (const auto* id : { "STARTED", "FINISHED" })
            listenToMessage (id);
    }

    // Runs for the two ids registered in the constructor, so whatever is not STARTED can be
    // counted as FINISHED.
    void messageReceived (const QVXMessage* message) override
    {
        // Once false it stays false: a single message on another thread is enough to fail the
        // final check.
        allOnMessageThread = allOnMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        ++(message->mId == "STARTED" ? started : finished);
    }

    // Atomic because the message thread writes them while the test thread polls.
    std::atomic<int> started { 0 }, finished { 0 };
    std::atomic<bool> allOnMessageThread { true };
};

class QVXThreadPoolManagerTest : public testing::Test
{
protected:
    // Everything is made on the message thread. The bus comes first and is entered in the
    // processor before the listener and the manager are built, as both are given that processor.
    void SetUp() override
    {
        ASSERT_TRUE (qvxOnMessageThread ([this]
        {
            bus = std::make_unique<QVXMessageManager> (&processor);
            processor.messageManager = bus.get();
            counter = std::make_unique<IdCounter> (&processor);
            manager = std::make_unique<QVXThreadPoolManager> (&processor);
            processor.threadPoolManager = manager.get();
        }));
    }

    // Undoes SetUp in reverse. Each pointer in the processor is cleared before its object is
    // deleted, so the processor does not point at a deleted one. A test that has already deleted
    // the manager may still pass through here, since resetting an empty unique_ptr does nothing.
    void TearDown() override
    {
        ASSERT_TRUE (qvxOnMessageThread ([this]
        {
            processor.threadPoolManager = nullptr;
            manager.reset();
            counter.reset();
            processor.messageManager = nullptr;
            bus.reset();
        }));
    }

    bool timerRunning()
    {
        // Starts as true, so if the call never reached the message thread the timer counts as
        // running, and a wait for its end fails instead of passing early.
        bool running = true;
        qvxOnMessageThread ([&] { running = manager->isTimerRunning(); });
        return running;
    }

    QVXTestProcessor processor;
    std::unique_ptr<QVXMessageManager> bus;
    std::unique_ptr<IdCounter> counter;
    std::unique_ptr<QVXThreadPoolManager> manager;
};
} // namespace

TEST (QVXThreadPoolSizeTest, ThreadsFollowTheProcessorCountWithinTheLimits)
{
    struct Case { QVXThreadPoolType type; int processors; int threads; };
    // Type 0 has at least 4 threads, so 1 and 2 processors both give 4, and 6 give 6. Types 1 and
    // 5 go down to what the processors allow, one thread for one. The rows with 12 and 16
    // processors show the upper limit of 8.
    for (const auto& c : { Case { 0, 1, 4 }, Case { 0, 2, 4 }, Case { 0, 6, 6 }, Case { 0, 12, 8 },
                           Case { 1, 1, 1 }, Case { 1, 2, 2 }, Case { 5, 16, 8 } })
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << ", " << c.processors << " processors");
        EXPECT_EQ (QVXThreadPoolManager::getNumThreadsForPool (c.type, c.processors), c.threads);
    }
}

TEST_F (QVXThreadPoolManagerTest, RunsAJobOnThePoolOfItsTypeAndPostsBothIdsOnTheMessageThread)
{
    // The job stays held until release is signalled further down, so the checks in between see it
    // while it runs.
    auto job = std::make_shared<GatedJob> (2);
    manager->processJob (job, "STARTED", "FINISHED");

    ASSERT_TRUE (job->started.wait (10000));
    EXPECT_EQ (job->threadName, "Pool");
    EXPECT_TRUE (manager->hasPool (2));
    // A pool is made for the type that was asked for and for no other.
    EXPECT_FALSE (manager->hasPool (0));
    EXPECT_EQ (manager->getNumPoolThreads (2), QVXThreadPoolManager::getNumThreadsForPool (2, juce::SystemStats::getNumCpus()));
    EXPECT_TRUE (manager->containsJob (job));
    // The id is delivered on another thread, so its arrival has to be waited for and cannot be
    // checked straight away.
    ASSERT_TRUE (qvxWaitUntil ([&] { return counter->started.load() == 1; }));
    EXPECT_EQ (counter->finished.load(), 0);

    job->release.signal();

    // The tick after the job has finished posts its id once, drops the idle pool and stops.
    ASSERT_TRUE (qvxWaitUntil ([&] { return counter->finished.load() == 1; }));
    ASSERT_TRUE (qvxWaitUntil ([&] { return ! timerRunning(); }));
    EXPECT_FALSE (manager->hasPool (2));
    EXPECT_FALSE (manager->containsJob (job));
    EXPECT_EQ (job.use_count(), 1);  // the manager let go of it
    EXPECT_EQ (job->runs.load(), 1);
    // Lets the message thread work off what is still queued, so a second posting of either id
    // would be counted by now.
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    EXPECT_EQ (counter->finished.load(), 1);
    EXPECT_EQ (counter->started.load(), 1);
    EXPECT_TRUE (counter->allOnMessageThread.load());
}

TEST_F (QVXThreadPoolManagerTest, JobsOfOneBurstShareOnePoolWhichGoesWhenBothHaveFinished)
{
    auto first = std::make_shared<GatedJob>();
    auto second = std::make_shared<GatedJob>();
    manager->processJob (first, {}, "FINISHED");
    manager->processJob (second, {}, {});
    ASSERT_TRUE (first->started.wait (10000));
    // Both jobs are held at once: a pool of type 0 has at least 4 threads, so the second need not
    // wait for the first to end.
    ASSERT_TRUE (second->started.wait (10000));
    EXPECT_TRUE (manager->hasPool (0));

    first->release.signal();
    ASSERT_TRUE (qvxWaitUntil ([&] { return counter->finished.load() == 1; }));
    EXPECT_TRUE (manager->hasPool (0));  // the second job still runs there
    EXPECT_TRUE (timerRunning());

    second->release.signal();
    ASSERT_TRUE (qvxWaitUntil ([&] { return ! timerRunning(); }));
    EXPECT_FALSE (manager->hasPool (0));
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    EXPECT_EQ (counter->finished.load(), 1);  // the empty finish id posted nothing
    EXPECT_EQ (counter->started.load(), 0);
}

TEST_F (QVXThreadPoolManagerTest, AJobHandedOverAgainWhileRunningRunsOnce)
{
    auto job = std::make_shared<GatedJob>();
    manager->processJob (job, {}, "FINISHED");
    ASSERT_TRUE (job->started.wait (10000));
    // Queues no second run, since the job is still in the pool, but adds a second entry with its
    // own finish id. The checks below expect one run and two FINISHED messages.
    manager->processJob (job, {}, "FINISHED");

    job->release.signal();
    ASSERT_TRUE (qvxWaitUntil ([&] { return ! timerRunning(); }));
    EXPECT_EQ (job->runs.load(), 1);
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    EXPECT_EQ (counter->finished.load(), 2);  // listed twice, so collected twice
}

TEST_F (QVXThreadPoolManagerTest, RefusesAJobWhosePoolTypeHasNoSlot)
{
    // The other tests use types from 0 to 5; these lie just below, just above and far beyond them.
    for (const QVXThreadPoolType type : { -1, 6, 100 })
    {
        SCOPED_TRACE (type);
        auto job = std::make_shared<GatedJob> (type);
        // Released in advance, so that a job accepted by mistake would run to its end and not hold
        // up the test.
        job->release.signal();
        manager->processJob (job, "STARTED", "FINISHED");
        EXPECT_FALSE (manager->containsJob (job));
        // The test's own pointer is the last one left: the refused job was not kept in any list.
        EXPECT_EQ (job.use_count(), 1);
    }

    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    EXPECT_EQ (counter->started.load(), 0);
    EXPECT_FALSE (timerRunning());
}

TEST_F (QVXThreadPoolManagerTest, ActiveJobsOfATypeCountOnlyWhileAThreadRunsThem)
{
    // Fill every thread of the pool so that the download job has to wait in the queue.
    std::vector<std::shared_ptr<GatedJob>> blockers;
    // The first job brings the pool into being, so that the loop below can ask for its real number
    // of threads. With a single thread the loop adds nothing and this job alone fills the pool.
    blockers.push_back (std::make_shared<GatedJob> (1));
    manager->processJob (blockers.front(), {}, {});
    ASSERT_TRUE (blockers.front()->started.wait (10000));

    for (int i = 1; i < manager->getNumPoolThreads (1); ++i)
    {
        blockers.push_back (std::make_shared<GatedJob> (1));
        manager->processJob (blockers.back(), {}, {});
        // Waiting for the start shows that the job holds a thread and is not just queued.
        ASSERT_TRUE (blockers.back()->started.wait (10000));
    }

    auto download = std::make_shared<DownloadJob> (1);
    manager->processJob (download, {}, {});

    EXPECT_TRUE (manager->containsJob (download));
    // The queued job is known to the manager, as the line above shows, but does not count as
    // active because no thread has taken it yet.
    EXPECT_FALSE (manager->anyActiveJobsMatchingType<DownloadJob>());
    EXPECT_TRUE (manager->anyActiveJobsMatchingType<GatedJob>());

    // Frees one thread, which is what the download job was waiting for.
    blockers.front()->release.signal();
    ASSERT_TRUE (download->started.wait (10000));
    EXPECT_TRUE (manager->anyActiveJobsMatchingType<DownloadJob>());

    download->release.signal();
    for (auto& blocker : blockers)
        blocker->release.signal();
    ASSERT_TRUE (qvxWaitUntil ([&] { return ! timerRunning(); }));
    EXPECT_FALSE (manager->anyActiveJobsMatchingType<GatedJob>());
}

TEST_F (QVXThreadPoolManagerTest, StopAllJobsStopsARunningJobAndPostsNoFinishId)
{
    auto running = std::make_shared<GatedJob>();
    manager->processJob (running, {}, "FINISHED");
    ASSERT_TRUE (running->started.wait (10000));

    ASSERT_TRUE (qvxOnMessageThread ([&] { manager->stopAllJobs(); }));

    // The job looks for the request every 5 ms, so it ends well within the manager's wait and can
    // be dropped at once.
    EXPECT_TRUE (running->sawStopRequest.load());
    EXPECT_FALSE (manager->containsJob (running));
    EXPECT_EQ (running.use_count(), 1);
    ASSERT_TRUE (qvxWaitUntil ([&] { return ! timerRunning(); }));
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    // Checked after the flush, so a finish id still on its way would have been counted.
    EXPECT_EQ (counter->finished.load(), 0);
}

TEST_F (QVXThreadPoolManagerTest, JobIgnoringTheStopRequestIsKeptAliveUntilItEnds)
{
    auto stubborn = std::make_shared<GatedJob> (0, false);
    manager->processJob (stubborn, {}, "FINISHED");
    ASSERT_TRUE (stubborn->started.wait (10000));

    // The helper's own limit of 20 s has to be longer than the manager's wait, or the call would
    // be reported as failed while stopAllJobs was still running.
    ASSERT_TRUE (qvxOnMessageThread ([&] { manager->stopAllJobs(); }, 20000));  // gives up after 5.5 s

    EXPECT_TRUE (manager->containsJob (stubborn));
    EXPECT_GT (stubborn.use_count(), 1);  // still held: dropping it now would delete a running job

    stubborn->release.signal();
    // The timer runs on after stopAllJobs has returned, until the job has ended and its last
    // reference is gone.
    ASSERT_TRUE (qvxWaitUntil ([&] { return ! timerRunning(); }));
    EXPECT_EQ (stubborn.use_count(), 1);
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    EXPECT_EQ (counter->finished.load(), 0);  // stopped jobs post no finish id
}

TEST_F (QVXThreadPoolManagerTest, DeletionWaitsForAJobThatIgnoresTheStopRequestHoweverLongItRuns)
{
    // A juce::ThreadPool deleted by itself gives a running job 5 s, then kills the thread 500 ms
    // later, which ends the process. The job here runs on until well past the stop request's wait and
    // both of those: the deletion must wait for it instead.
    auto stubborn = std::make_shared<GatedJob> (0, false);
    manager->processJob (stubborn, {}, "FINISHED");
    ASSERT_TRUE (stubborn->started.wait (10000));

    // The manager's own wait, the 5000 ms and 500 ms of juce::ThreadPool, and 2000 ms on top to be
    // clearly past all of them.
    constexpr int runsOnMs = QVXThreadPoolManager::STOP_TIMEOUT_MS + 5000 + 500 + 2000;
    // The release needs a thread of its own, because the test thread is blocked in the call below
    // until the deletion has finished.
    std::thread host ([&stubborn] { juce::Thread::sleep (runsOnMs); stubborn->release.signal(); });
    ASSERT_TRUE (qvxOnMessageThread ([this]
    {
        processor.threadPoolManager = nullptr;
        // Expected to return only after the other thread has released the job. The limit passed to
        // the helper is a minute longer than the job runs, so a slow machine does not fail the
        // test.
        manager.reset();
    }, runsOnMs + 60000));
    host.join();

    // The count rises at the end of runJob, so 1 shows that the job came to its own end and was
    // not cut off.
    EXPECT_EQ (stubborn->runs.load(), 1);
    EXPECT_EQ (stubborn.use_count(), 1);
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    EXPECT_EQ (counter->finished.load(), 0);   // stopped jobs post no finish id
}

TEST_F (QVXThreadPoolManagerTest, RemoveJobsDropsAQueuedJobAndTheTickCollectsIt)
{
    // Fill type 5's threads so that `queued` waits.
    std::vector<std::shared_ptr<GatedJob>> blockers;
    // A do loop, because the number of threads is known only once the first job has created the
    // pool. With 8 threads it ends after 8 jobs, each seen to have started.
    do
    {
        blockers.push_back (std::make_shared<GatedJob> (5));
        manager->processJob (blockers.back(), {}, {});
        ASSERT_TRUE (blockers.back()->started.wait (10000));
    } while ((int) blockers.size() < manager->getNumPoolThreads (5));

    auto queued = std::make_shared<GatedJob> (5);
    manager->processJob (queued, {}, "FINISHED");
    ASSERT_TRUE (manager->containsJob (queued));

    manager->removeJobs (5, { queued }, 1000);

    EXPECT_FALSE (manager->containsJob (queued));
    // Unlike a job stopped by stopAllJobs, a removed one still posts its finish id, though it
    // never ran.
    ASSERT_TRUE (qvxWaitUntil ([&] { return counter->finished.load() == 1; }));
    EXPECT_EQ (queued->runs.load(), 0);
    // Removal touches the listed job alone; the running jobs of the same pool stay.
    for (auto& blocker : blockers)
        EXPECT_TRUE (manager->containsJob (blocker));

    for (auto& blocker : blockers)
        blocker->release.signal();
    ASSERT_TRUE (qvxWaitUntil ([&] { return ! timerRunning(); }));
}

TEST_F (QVXThreadPoolManagerTest, HandsOverFromManyThreadsAtOnce)
{
    constexpr int numThreads = 4;
    QVXOverlap overlap (std::vector<int> (numThreads, 3));   // jobs each thread hands over
    // One list for each thread, made before the threads start, so they can append without a lock
    // and the outer vector does not move under them.
    std::vector<std::vector<std::shared_ptr<GatedJob>>> jobs (numThreads);

    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&, t]
        {
            auto& own = jobs[(size_t) t];
            while (overlap.next (t))
            {
                // The step count modulo 3 spreads the jobs over types 0, 1 and 2, so the threads
                // compete both for one pool and for the making of several.
                own.push_back (std::make_shared<GatedJob> (overlap.steps (t) % 3));
                // Released before the hand-over, so the job runs straight through and may finish
                // while other threads are still adding theirs.
                own.back()->release.signal();
                manager->processJob (own.back(), {}, "FINISHED");
            }
        });
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE (overlap.overlapped());

    // Added up from the lists, so the expected number of finish ids is what was really handed
    // over. A job lost in the race would leave the count short and the wait would fail.
    int handedOver = 0;
    for (const auto& own : jobs)
        handedOver += (int) own.size();
    ASSERT_TRUE (qvxWaitUntil ([&] { return counter->finished.load() == handedOver; }));
    ASSERT_TRUE (qvxWaitUntil ([&] { return ! timerRunning(); }));
    // The finish ids show that each entry was collected; this shows that each job also ran, and
    // ran once.
    for (const auto& own : jobs)
        for (const auto& job : own)
            EXPECT_EQ (job->runs.load(), 1);
}
