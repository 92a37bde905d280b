#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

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

/** Plays one block as a host's audio thread does (under the callback lock; silence while suspended,
    the bypass while bypassed) and returns the page faults the call took on the calling thread. */
inline long qvxPlayCountingPageFaults (juce::AudioProcessor& processor, juce::AudioBuffer<float>& block,
                                       juce::MidiBuffer& midi, bool bypassed)
{
    const auto before = qvxPageFaultsOfThisThread();
    {
        const juce::ScopedLock lock (processor.getCallbackLock());
        if (processor.isSuspended())
            block.clear();
        else if (bypassed)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
    }
    return qvxPageFaultsOfThisThread() - before;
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

// Where the build counts the coverage of every branch for the fuzzers (-fsanitize-coverage's 8-bit
// counters), a section of counters every instrumented branch writes; absent (null) elsewhere.
extern "C" char __start___sancov_cntrs[] __attribute__ ((weak));
extern "C" char __stop___sancov_cntrs[] __attribute__ ((weak));

/** Writes every page of the coverage counters a fuzzing build keeps, as they hold (they are the
    instrumentation's, and a branch first taken after a fork faults on its counters' page), so that
    the page faults counted are the program's own. Nothing where the build has none. */
inline void qvxWriteTheCoverageCounters() noexcept
{
    const auto start = reinterpret_cast<std::uintptr_t> (__start___sancov_cntrs);
    const auto stop = reinterpret_cast<std::uintptr_t> (__stop___sancov_cntrs);
    if (start == 0 || stop <= start)
        return;

    // Written back as read: an increment another thread makes meanwhile may be lost, which costs a
    // coverage counter a count.
    const auto touch = [] (char* counter) { *reinterpret_cast<volatile char*> (counter) = *reinterpret_cast<volatile char*> (counter); };
    for (auto counter = start; counter < stop; counter += 4096)
        touch (reinterpret_cast<char*> (counter));
    touch (reinterpret_cast<char*> (stop - 1));
}
