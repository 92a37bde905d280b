#pragma once

#include <atomic>

#include <pthread.h>
#include <sys/resource.h>

/** The calling thread's page faults so far, minor and major (getrusage): counted around a call, they
    are the call's own, whatever other threads do and however busy the machine is. */
inline long qvxPageFaultsOfThisThread() noexcept
{
    rusage usage {};
    ::getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

/** The forks this process made through the C library's fork() since the first call (JUCE's child
    processes among them): each write-protects every page, which then faults again where it is next
    written. Any thread. */
inline int qvxForksSoFar() noexcept
{
    static std::atomic<int> forks { 0 };
    [[maybe_unused]] static const bool registered = ::pthread_atfork ([] { forks.fetch_add (1); }, nullptr, nullptr) == 0;
    return forks.load();
}

/** Writes a stretch of the calling thread's stack below the caller's frame, so that a call that goes
    deeper than earlier ones meets pages written already. */
__attribute__ ((noinline)) inline void qvxWriteTheStack() noexcept
{
    volatile char stretch[128 * 1024];
    for (size_t i = 0; i < sizeof (stretch); i += 1024)
        stretch[i] = 0;
}
