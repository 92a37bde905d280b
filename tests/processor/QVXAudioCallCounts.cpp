/*
 * Counts the calls that marked audio threads should not make. Scope sets a thread-local flag, and
 * the memory, lock, wait and write hooks all end in count(), which does nothing unless that flag
 * is set; otherwise it raises an atomic counter and keeps the stack of the first call. Since
 * count() runs inside allocation and locking themselves, it must not depend on either. The
 * initialiser near the end prepares backtrace and installs the hooks that have to be set at run
 * time.
 */
#include "tests/processor/QVXAudioCallCounts.h"

#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <iterator>
#include <new>
#include <pthread.h>
#include <unistd.h>

#if QVX_THREAD_SANITIZER || QVX_ADDRESS_SANITIZER
 #define QVX_SANITIZER_HOOKS 1
#else
 #define QVX_SANITIZER_HOOKS 0
#endif

// Constant-initialised: the replacements below may run before any constructor of this program.
QVXAudioCallCounts QVXAudioCallCounts::mInstance;

namespace
{
// One flag per thread, so what other threads do during a marked call is not counted.
thread_local bool insideAudioCall = false;

void count (QVXAudioCallCounts::Counter& counter) noexcept
{
    if (! insideAudioCall)
        return;

    counter.count.fetch_add (1, std::memory_order_relaxed);

    // The exchange lets exactly one caller record its stack, even if two threads get here
    // together; later calls only count until reset() clears the flag.
    if (! counter.traced.exchange (true))
    {
        insideAudioCall = false;   // backtrace itself must not count
        counter.depth = backtrace (counter.trace, 32);
        insideAudioCall = true;
    }
}
} // namespace

//==============================================================================
void QVXAudioCallCounts::Counter::print (const char* name) const
{
    if (depth == 0)
        return;
    std::fprintf (stderr, "first %s on the audio thread:\n", name);
    backtrace_symbols_fd (trace, depth, STDERR_FILENO);
}

void QVXAudioCallCounts::Counter::reset() noexcept
{
    // The old addresses stay in the trace array; a depth of 0 is what makes print() skip them.
    count = 0;
    traced = false;
    depth = 0;
}

QVXAudioCallCounts::Scope::Scope() noexcept { insideAudioCall = true; }
// Clears the flag instead of restoring its former value, so the end of an inner Scope would stop
// the counting for the outer one.
QVXAudioCallCounts::Scope::~Scope() { insideAudioCall = false; }

void QVXAudioCallCounts::reset() noexcept
{
    for (auto* counter : { &allocations, &frees, &locks, &waits, &writes, &waitedLocks })
        counter->reset();
}

int QVXAudioCallCounts::total() const noexcept
{
    // A lock that finds its mutex held is in both locks and waitedLocks, so it adds 2 to the sum.
    return allocations.get() + frees.get() + locks.get() + waits.get() + writes.get() + waitedLocks.get();
}

void QVXAudioCallCounts::printFirstOffences() const
{
    allocations.print ("allocation");
    frees.print ("free");
    locks.print ("lock");
    waits.print ("wait");
    writes.print ("write");
    waitedLocks.print ("waited lock");
}

void QVXAudioCallCounts::ignoreLocksInside (const void* object, std::size_t size) noexcept
{
    const auto index = numIgnoredRanges.load (std::memory_order_relaxed);
    // With all 32 entries taken, a further object is dropped silently and its locks are counted.
    if (index >= (int) std::size (ignoredRanges))
        return;

    const auto* begin = static_cast<const char*> (object);
    ignoredRanges[index] = { begin, begin + size };
    // The release store comes after the entry is written, so a thread that reads the new count
    // with acquire also sees the filled range. The end is exclusive: an object of 64 bytes covers
    // offsets 0 to 63.
    numIgnoredRanges.store (index + 1, std::memory_order_release);
}

void QVXAudioCallCounts::clearIgnoredLocks() noexcept
{
    numIgnoredRanges.store (0, std::memory_order_release);
}

bool QVXAudioCallCounts::isIgnoredLock (const void* mutex) const noexcept
{
    const auto* address = static_cast<const char*> (mutex);
    for (int i = 0; i < numIgnoredRanges.load (std::memory_order_acquire); ++i)
        if (address >= ignoredRanges[i].first && address < ignoredRanges[i].second)
            return true;
    return false;
}

//==============================================================================
#if ! QVX_THREAD_SANITIZER
 // The lock, wait and write replacements; ThreadSanitizer brings its own, so they stay out there.
 #include "tests/support/QVXInterposedWaits.h"

void qvxInterposed::onLock (pthread_mutex_t* mutex) noexcept
{
    if (! QVXAudioCallCounts::get().isIgnoredLock (mutex))
        count (QVXAudioCallCounts::get().locks);
}

void qvxInterposed::onWait() noexcept { count (QVXAudioCallCounts::get().waits); }
void qvxInterposed::onWrite() noexcept { count (QVXAudioCallCounts::get().writes); }

namespace
{
void countWaitedLock (pthread_mutex_t* mutex) noexcept
{
    if (! QVXAudioCallCounts::get().isIgnoredLock (mutex))
        count (QVXAudioCallCounts::get().waitedLocks);
}
} // namespace
#endif

#if QVX_SANITIZER_HOOKS
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                          void (*) (const volatile void*));
#else
void* operator new (std::size_t size)
{
    count (QVXAudioCallCounts::get().allocations);
    // A request for 0 bytes must still give a non-null pointer, and malloc (0) may return null,
    // which would end in bad_alloc here.
    if (auto* memory = std::malloc (size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
// Forwards to the single-object form, which does the counting, so an array counts once.
void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    count (QVXAudioCallCounts::get().allocations);
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void operator delete (void* memory) noexcept
{
    // Deleting null releases nothing and is not counted.
    if (memory != nullptr)
        count (QVXAudioCallCounts::get().frees);
    std::free (memory);
}
void operator delete[] (void* memory) noexcept { operator delete (memory); }
#if __cpp_sized_deallocation   // the sized forms exist only where the compiler calls them
void operator delete (void* memory, std::size_t) noexcept { operator delete (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { operator delete (memory); }
#endif
#endif

namespace
{
const bool hooksInstalled = []
{
    void* warm[1];
    backtrace (warm, 1);   // loads what backtrace needs now, not inside a counted call

   #if ! QVX_THREAD_SANITIZER
    qvxInterposed::onLockFoundHeld.store (&countWaitedLock, std::memory_order_release);
   #endif

   #if QVX_SANITIZER_HOOKS
    return __sanitizer_install_malloc_and_free_hooks ([] (const volatile void*, size_t) { count (QVXAudioCallCounts::get().allocations); },
                                                      [] (const volatile void*) { count (QVXAudioCallCounts::get().frees); })
        != 0;
   #else
    return true;
   #endif
}();
} // namespace

bool QVXAudioCallCounts::areHooksInstalled() noexcept
{
    // Reads false until the initialiser above has run, because static storage starts zeroed.
    return hooksInstalled;
}
