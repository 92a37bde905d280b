#pragma once

// Counts what a processor's audio call does that a real-time thread must not: allocate or free
// memory, take a lock, wait for a lock another thread holds, wait or sleep, or write to a file
// descriptor (JUCE posts a message on Linux by writing to a pipe). Only a thread inside a Scope is
// counted, so a test marks exactly the calls a wrapper makes on the host's audio thread.
//
// Memory is counted through the sanitizers' allocation hooks (every allocation, operator new and
// malloc alike) or, in a build without them, through a counting operator new and delete. The lock,
// wait and write functions are replaced in this executable (tests/support/QVXInterposedWaits.h, which
// one source file per program may include: this pair's) and pass on to the next definition (the
// address sanitizer's or the C library's). A lock first tries its mutex, so a lock that finds the
// mutex held counts as a waited lock as well. ThreadSanitizer needs its own replacements of those
// functions, so under it only memory is counted.

#include "tests/support/QVXSanitizers.h"

#include <atomic>
#include <cstddef>
#include <utility>

/** The executable's counts of what marked audio calls did. The counters are plain atomics any thread
    may read; reset them only while no marked call runs. */
class QVXAudioCallCounts
{
public:
    /** One kind of offence: how often, and the call stack of the first (printed on request). */
    struct Counter
    {
        std::atomic<int> count { 0 };
        std::atomic<bool> traced { false };
        void* trace[32] {};
        int depth = 0;

        int get() const noexcept { return count.load (std::memory_order_relaxed); }
        /** Prints "first <name> on the audio thread:" and the stack, when there was one. */
        void print (const char* name) const;
        void reset() noexcept;
    };

    /** Marks the calling thread's audio call for the counters while it lives. Not nested. */
    class Scope
    {
    public:
        Scope() noexcept;
        ~Scope();
        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;
    };

    /** Locks, waits, waited locks and writes are counted (not under ThreadSanitizer). */
    static constexpr bool countsLocksAndWaits = ! QVX_THREAD_SANITIZER;

    static QVXAudioCallCounts& get() noexcept { return mInstance; }

    /** True once the allocation hooks are in place; a test that counts checks it first. */
    static bool areHooksInstalled() noexcept;

    /** Sets every counter to zero and forgets the first offences. */
    void reset() noexcept;
    /** The sum of every counter. */
    int total() const noexcept;
    void printFirstOffences() const;

    /** Leaves mutexes that lie inside the object out of the lock and waited-lock counts (JUCE's own
        listener locks inside parameter objects). Before the counted thread starts; up to 32 objects. */
    void ignoreLocksInside (const void* object, std::size_t size) noexcept;
    void clearIgnoredLocks() noexcept;
    bool isIgnoredLock (const void* mutex) const noexcept;

    Counter allocations, frees, locks, waits, writes;
    /** Locks whose mutex another thread held: the caller waited for it. */
    Counter waitedLocks;

private:
    static QVXAudioCallCounts mInstance;

    std::pair<const char*, const char*> ignoredRanges[32] {};
    std::atomic<int> numIgnoredRanges { 0 };
};
