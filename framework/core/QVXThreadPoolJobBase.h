#pragma once

#include <juce_core/juce_core.h>

/** Index of a thread-pool type, 0 to 5 (names in QVXThreadPoolTypeStrings). */
using QVXThreadPoolType = int;

/** Base of every job run by the thread-pool manager: a juce::ThreadPoolJob with a pool type.

    Subclasses name the job, set their pool type in their constructor, implement runJob() and poll
    shouldExit() while they run. Jobs are handed over as std::shared_ptr; the manager keeps them alive
    until they have finished. */
class QVXThreadPoolJobBase : public juce::ThreadPoolJob
{
public:
    /** Number of pool types; valid types are 0 .. NUM_POOL_TYPES - 1. */
    static constexpr int NUM_POOL_TYPES = 6;

    explicit QVXThreadPoolJobBase (const juce::String& name, QVXThreadPoolType type = 0)
        : juce::ThreadPoolJob (name), poolType (type)
    {
    }

    ~QVXThreadPoolJobBase() override = default;

    /** Any thread. The type of the pool this job runs on. */
    QVXThreadPoolType getPoolType() const noexcept { return poolType; }

protected:
    // Set before the job is handed over; read-only afterwards.
    QVXThreadPoolType poolType = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXThreadPoolJobBase)
};
