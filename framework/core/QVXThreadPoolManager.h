#pragma once

#include "framework/core/QVXProcessorAccess.h"
#include "framework/core/QVXThreadPoolManagerInterface.h"

#include <juce_events/juce_events.h>

#include <array>
#include <memory>
#include <vector>

/** Runs jobs on up to six thread pools, one per pool type.

    A pool is created when the first job of its type arrives and deleted at the first 100 ms timer
    tick that finds it without jobs. Every job handed over stays alive (the manager keeps a shared
    pointer) until a tick after it has finished; that tick posts the job's finish id on the bus. */
class QVXThreadPoolManager : public QVXThreadPoolManagerInterface,
                             public QVXProcessorAccess,
                             public juce::Timer
{
public:
    /** Message thread. Creates no pool and no thread until the first job arrives. */
    explicit QVXThreadPoolManager (QVXProcessorInterface* processorInterface);
    /** Message thread. Tells every running job to stop, then deletes the pools, each once its jobs and
        threads have ended. A stopped request ends at once, whatever its server does; a job still
        running STOP_TIMEOUT_MS after the stop (held up outside the network) is logged at ERROR and
        waited for, since it works on this instance's services. */
    ~QVXThreadPoolManager() override;

    void processJob (std::shared_ptr<QVXThreadPoolJobBase> job, juce::String idNow,
                     juce::String idWhenFinished) override;
    void stopAllJobs() override;
    bool containsJob (std::shared_ptr<QVXThreadPoolJobBase> job) override;
    void removeJobs (QVXThreadPoolType type, const std::vector<std::shared_ptr<QVXThreadPoolJobBase>>& jobs,
                     int timeoutMs) override;

    /** Message thread. Drops finished jobs (posting their finish ids), deletes idle pools and stops
        the timer once nothing is left. */
    void timerCallback() override;

    /** Threads of a pool of this type on a machine with this many logical processors: at most 8, at
        least 4 for type 0 and at least 1 for the others. */
    static int getNumThreadsForPool (QVXThreadPoolType type, int numLogicalProcessors) noexcept;

    /** Any thread. Whether the pool of this type exists at the moment (for diagnostics and tests). */
    bool hasPool (QVXThreadPoolType type);
    /** Any thread. Threads of the pool of this type; 0 when it does not exist. */
    int getNumPoolThreads (QVXThreadPoolType type);

    /** How long stopAllJobs() waits for the running jobs of one pool, and the destructor for all. */
    static constexpr int STOP_TIMEOUT_MS = 5500;
    /** Period of the tick that collects finished jobs and idle pools. */
    static constexpr int TIMER_INTERVAL_MS = 100;

private:
    using PoolSlots = std::array<std::shared_ptr<juce::ThreadPool>, QVXThreadPoolJobBase::NUM_POOL_TYPES>;

    void _post (const juce::String& id);
    /** The destructor, past its deadline: logs the jobs still running. */
    void _logOverrunningJobs (const juce::Array<JobEntry>& jobs);

    // Shared so that a thread waiting in removeJobs() keeps its pool alive while a tick drops it.
    PoolSlots pools;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXThreadPoolManager)
};
