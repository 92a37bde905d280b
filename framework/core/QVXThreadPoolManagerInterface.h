#pragma once

#include "framework/core/QVXThreadPoolJobBase.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <utility>
#include <vector>

/** The thread pools of one instance and the jobs they run.

    Holds the running-job list (each job with the bus id to post when it has finished) and the
    recursive lock that guards it and the pools. Do not reorder the operations. */
class QVXThreadPoolManagerInterface
{
public:
    virtual ~QVXThreadPoolManagerInterface() = default;

    /** Any thread. Runs the job on the pool of its type and keeps it alive until it has finished.
        idNow is posted at once, idWhenFinished on the message thread once the job is found finished;
        either may be empty (no message). A job whose pool type is outside 0..5 is refused: it is
        neither listed nor run. */
    virtual void processJob (std::shared_ptr<QVXThreadPoolJobBase> job, juce::String idNow,
                             juce::String idWhenFinished) = 0;

    /** Message thread. Drops queued jobs, asks running ones to stop and waits for them (at most
        5,500 ms per pool), then empties the running-job list without posting finish ids. */
    virtual void stopAllJobs() = 0;

    /** Any thread. True while the job is queued or running in one of the pools. */
    virtual bool containsJob (std::shared_ptr<QVXThreadPoolJobBase> job) = 0;

    /** Any thread but a pool thread of that type. Removes the given jobs from the pool of that type,
        asking running ones to stop and waiting for them up to timeoutMs. */
    virtual void removeJobs (QVXThreadPoolType type,
                             const std::vector<std::shared_ptr<QVXThreadPoolJobBase>>& jobs,
                             int timeoutMs) = 0;

    /** Any thread. True when a listed job of dynamic type T (or derived from it) is being run by a
        pool thread right now; a job still waiting in a queue does not count. */
    template <typename T>
    bool anyActiveJobsMatchingType()
    {
        const juce::ScopedLock sl (lock);

        for (const auto& entry : runningJobs)
            if (dynamic_cast<T*> (entry.first.get()) != nullptr && entry.first->isRunning())
                return true;

        return false;
    }

protected:
    using JobEntry = std::pair<std::shared_ptr<QVXThreadPoolJobBase>, juce::String>;

    juce::Array<JobEntry> runningJobs;
    juce::CriticalSection lock;
};
