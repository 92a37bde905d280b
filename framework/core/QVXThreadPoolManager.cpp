#include "framework/core/QVXThreadPoolManager.h"

#include "framework/core/QVXLogger.h"
#include "framework/core/QVXLoggerStream.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/core/QVXProcessorInterface.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace
{
bool isValidPoolType (QVXThreadPoolType type) noexcept
{
    return type >= 0 && type < QVXThreadPoolJobBase::NUM_POOL_TYPES;
}

// Selects the pool's jobs that are one of the given jobs (by identity).
class GivenJobsSelector : public juce::ThreadPool::JobSelector
{
public:
    explicit GivenJobsSelector (const std::vector<std::shared_ptr<QVXThreadPoolJobBase>>& jobsToSelect)
        : jobs (jobsToSelect)
    {
    }

    bool isJobSuitable (juce::ThreadPoolJob* job) override
    {
        auto* ourJob = dynamic_cast<QVXThreadPoolJobBase*> (job);
        return ourJob != nullptr
            && std::any_of (jobs.begin(), jobs.end(), [ourJob] (const auto& j) { return j.get() == ourJob; });
    }

private:
    const std::vector<std::shared_ptr<QVXThreadPoolJobBase>>& jobs;
};

// Tells the pool thread that runs it to stop, once every thread of the pool runs one: the first ones
// wait for the last, so no thread takes two.
class ThreadStopJob : public juce::ThreadPoolJob
{
public:
    ThreadStopJob (int numThreadsToStop, std::atomic<int>& numStarted, juce::WaitableEvent& everyThreadHasOne)
        : juce::ThreadPoolJob ("Thread Stop"), numThreads (numThreadsToStop), started (numStarted),
          allStarted (everyThreadHasOne)
    {
    }

    JobStatus runJob() override
    {
        thread = juce::Thread::getCurrentThread();

        if (++started == numThreads)
            allStarted.signal();

        allStarted.wait (-1);
        thread->signalThreadShouldExit();
        return jobHasFinished;
    }

    juce::Thread* thread = nullptr;   // written in runJob(), read once the pool no longer holds the job

private:
    const int numThreads;
    std::atomic<int>& started;
    juce::WaitableEvent& allStarted;
};

// The deleter of every pool. juce::ThreadPool's destructor gives each of its threads 500 ms to end
// and then kills it, which takes the process with it; on a loaded machine a thread can take longer
// than that just to be scheduled, and a job that ignored the stop request runs on anyway. So the pool
// first stops its jobs and waits for them, then each of its threads is made to end and waited for,
// all without a time limit; the destructor then finds no thread left to kill.
void deleteOnceItsThreadsHaveEnded (juce::ThreadPool* pool)
{
    pool->removeAllJobs (true, -1);

    const auto numThreads = pool->getNumThreads();
    std::atomic<int> started { 0 };
    juce::WaitableEvent everyThreadHasOne (true);
    std::vector<std::unique_ptr<ThreadStopJob>> stopJobs;

    for (int i = 0; i < numThreads; ++i)
    {
        stopJobs.push_back (std::make_unique<ThreadStopJob> (numThreads, started, everyThreadHasOne));
        pool->addJob (stopJobs.back().get(), false);
    }

    for (auto& job : stopJobs)
    {
        pool->waitForJobToFinish (job.get(), -1);
        job->thread->waitForThreadToExit (-1);
    }

    delete pool;
}
} // namespace

QVXThreadPoolManager::QVXThreadPoolManager (QVXProcessorInterface* processorInterface)
    : QVXProcessorAccess (processorInterface)
{
}

QVXThreadPoolManager::~QVXThreadPoolManager()
{
    // Stopped first so that no tick runs while the pools go away.
    stopTimer();

    PoolSlots leaving;
    juce::Array<JobEntry> jobs;
    {
        const juce::ScopedLock sl (lock);
        std::swap (leaving, pools);
        jobs.swapWith (runningJobs);
    }

    // Every running job is told to stop before any is waited for, so they wind down together; then
    // the pools are waited for, from the last slot to the first, against one deadline.
    for (auto& pool : leaving)
        if (pool != nullptr)
            pool->removeAllJobs (true, 0);

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + STOP_TIMEOUT_MS;
    bool overran = false;

    for (int type = QVXThreadPoolJobBase::NUM_POOL_TYPES; --type >= 0;)
    {
        auto& pool = leaving[(size_t) type];
        if (pool == nullptr)
            continue;

        const auto remainingMs = juce::jmax (0, juce::roundToInt (deadline - juce::Time::getMillisecondCounterHiRes()));

        if (! overran && ! pool->removeAllJobs (true, remainingMs))
        {
            overran = true;
            _logOverrunningJobs (jobs);
        }

        // A stopped request ends at once, whatever its server does, so only a job held up outside the
        // network (a disk that does not answer) is still running here. It is waited for: it works on
        // this instance's services, and freeing them under it would take the host down with it.
        pool.reset();
    }
}

void QVXThreadPoolManager::_logOverrunningJobs (const juce::Array<JobEntry>& jobs)
{
    juce::StringArray names;
    for (const auto& entry : jobs)
        if (entry.first->isRunning())
            names.addIfNotAlreadyThere (entry.first->getJobName().quoted());

    if (mProcessorInterface != nullptr)
        mProcessorInterface->getLogStream() << QVXLogLevel::ERROR << "Jobs still running " << STOP_TIMEOUT_MS
                                            << " ms after they were told to stop, waited for: "
                                            << names.joinIntoString (", ");
}

int QVXThreadPoolManager::getNumThreadsForPool (QVXThreadPoolType type, int numLogicalProcessors) noexcept
{
    const auto threads = std::min (numLogicalProcessors, 8);
    return std::max (threads, type == 0 ? 4 : 1);
}

void QVXThreadPoolManager::processJob (std::shared_ptr<QVXThreadPoolJobBase> job, juce::String idNow,
                                       juce::String idWhenFinished)
{
    if (job == nullptr)
        return;

    const auto type = job->getPoolType();

    if (! isValidPoolType (type))
    {
        // Only six pool slots exist; a job of any other type would index past them.
        QVXLogger::writeToLogStatic ("QVXThreadPoolManager refused the job \"" + job->getJobName()
                                         + "\" with the pool type " + juce::String (type) + ".",
                                     QVXLogLevel::ERROR);
        jassertfalse;
        return;
    }

    const juce::ScopedLock sl (lock);

    runningJobs.add ({ job, idWhenFinished });

    if (idNow.isNotEmpty())
        _post (idNow);

    auto& pool = pools[(size_t) type];

    if (pool == nullptr)
        pool = std::shared_ptr<juce::ThreadPool> (new juce::ThreadPool (getNumThreadsForPool (type, juce::SystemStats::getNumCpus()),
                                                                        0, juce::Thread::Priority::normal),
                                                  deleteOnceItsThreadsHaveEnded);

    // A job still queued or running in a pool is only listed once more, not added again.
    if (! containsJob (job))
        pool->addJob (job.get(), false);

    startTimer (TIMER_INTERVAL_MS);
}

void QVXThreadPoolManager::stopAllJobs()
{
    for (int type = 0; type < QVXThreadPoolJobBase::NUM_POOL_TYPES; ++type)
    {
        std::shared_ptr<juce::ThreadPool> pool;
        {
            const juce::ScopedLock sl (lock);
            pool = pools[(size_t) type];
        }

        // Waits without the manager's lock: a running job may call back into the manager.
        if (pool != nullptr)
            pool->removeAllJobs (true, STOP_TIMEOUT_MS);
    }

    const juce::ScopedLock sl (lock);

    // A job that ignored the stop request is still running: dropping the last reference to it now
    // would delete it under its thread. Keep it, silenced, until a tick finds it finished.
    for (int i = runningJobs.size(); --i >= 0;)
    {
        auto& entry = runningJobs.getReference (i);

        if (containsJob (entry.first))
            entry.second = {};
        else
            runningJobs.remove (i);
    }
}

bool QVXThreadPoolManager::containsJob (std::shared_ptr<QVXThreadPoolJobBase> job)
{
    const juce::ScopedLock sl (lock);

    for (const auto& pool : pools)
        if (pool != nullptr && pool->contains (job.get()))
            return true;

    return false;
}

void QVXThreadPoolManager::removeJobs (QVXThreadPoolType type,
                                       const std::vector<std::shared_ptr<QVXThreadPoolJobBase>>& jobs,
                                       int timeoutMs)
{
    if (! isValidPoolType (type))
        return;

    std::shared_ptr<juce::ThreadPool> pool;
    {
        const juce::ScopedLock sl (lock);
        pool = pools[(size_t) type];
    }

    if (pool != nullptr)
    {
        GivenJobsSelector selector (jobs);
        pool->removeAllJobs (true, timeoutMs, &selector);
    }
}

void QVXThreadPoolManager::timerCallback()
{
    // Deleted once the lock is let go: deleting a pool waits for its threads to end.
    std::vector<std::shared_ptr<juce::ThreadPool>> idlePools;

    {
        const juce::ScopedLock sl (lock);

        for (int i = runningJobs.size(); --i >= 0;)
        {
            if (containsJob (runningJobs.getReference (i).first))
                continue;

            const auto finishId = runningJobs.getReference (i).second;
            runningJobs.remove (i);

            if (finishId.isNotEmpty())
                _post (finishId);
        }

        bool anyPoolBusy = false;

        for (auto& pool : pools)
        {
            if (pool == nullptr)
                continue;

            if (pool->getNumJobs() > 0)
                anyPoolBusy = true;
            else
                idlePools.push_back (std::move (pool));
        }

        if (runningJobs.isEmpty() && ! anyPoolBusy)
            stopTimer();
    }
}

bool QVXThreadPoolManager::hasPool (QVXThreadPoolType type)
{
    const juce::ScopedLock sl (lock);
    return isValidPoolType (type) && pools[(size_t) type] != nullptr;
}

int QVXThreadPoolManager::getNumPoolThreads (QVXThreadPoolType type)
{
    const juce::ScopedLock sl (lock);
    return hasPool (type) ? pools[(size_t) type]->getNumThreads() : 0;
}

void QVXThreadPoolManager::_post (const juce::String& id)
{
    if (mProcessorInterface != nullptr)
        if (auto* bus = mProcessorInterface->getMessageManagerInterface())
            bus->postMessage (id);
}
