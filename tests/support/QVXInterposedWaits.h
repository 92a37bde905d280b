#pragma once

// Replacements for the C library's mutex lock, condition waits, sleeps and write, for programs that
// count what a stretch of code calls (the real-time tests and the headless host's --automate). A
// program includes this header in exactly one source file and defines the three hooks there; each
// replacement calls its hook, then the next definition of the function (a sanitizer's or the C
// library's). The program's link exports the replacements, so plug-ins it loads reach them too.
// JUCE posts a message on Linux by writing to a socket: a post shows as a write. A program that sets
// onLockFoundHeld has every lock try its mutex first and hears of each lock that finds it held, on the
// locking thread, before that lock waits for it.

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

namespace qvxInterposed
{
/** Defined by the including program; called on the calling thread before the real function. */
void onLock (pthread_mutex_t* mutex) noexcept;
void onWait() noexcept;
void onWrite() noexcept;

/** Optional: set once by the including program, before the threads it counts start. */
inline std::atomic<void (*) (pthread_mutex_t*) noexcept> onLockFoundHeld { nullptr };

/** The definition of a C library function that follows this program's own (looked up once). */
template <typename Function>
Function next (std::atomic<Function>& cache, const char* name) noexcept
{
    auto function = cache.load (std::memory_order_acquire);
    if (function == nullptr)
    {
        function = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
        cache.store (function, std::memory_order_release);
    }
    return function;
}

inline std::atomic<int (*) (pthread_mutex_t*)> realMutexLock { nullptr };
inline std::atomic<int (*) (pthread_mutex_t*)> realMutexTryLock { nullptr };
inline std::atomic<int (*) (pthread_cond_t*, pthread_mutex_t*)> realCondWait { nullptr };
inline std::atomic<int (*) (pthread_cond_t*, pthread_mutex_t*, const timespec*)> realCondTimedWait { nullptr };
inline std::atomic<int (*) (pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*)> realCondClockWait { nullptr };
inline std::atomic<int (*) (const timespec*, timespec*)> realNanosleep { nullptr };
inline std::atomic<int (*) (clockid_t, int, const timespec*, timespec*)> realClockNanosleep { nullptr };
inline std::atomic<ssize_t (*) (int, const void*, size_t)> realWrite { nullptr };
} // namespace qvxInterposed

extern "C"
{
int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    qvxInterposed::onLock (mutex);

    if (auto* foundHeld = qvxInterposed::onLockFoundHeld.load (std::memory_order_acquire))
    {
        // Anything but "held by another" is what the lock itself would have answered: taken (0, or
        // a robust mutex's owner died), or an error.
        const auto tried = qvxInterposed::next (qvxInterposed::realMutexTryLock, "pthread_mutex_trylock") (mutex);
        if (tried != EBUSY)
            return tried;

        foundHeld (mutex);
    }

    return qvxInterposed::next (qvxInterposed::realMutexLock, "pthread_mutex_lock") (mutex);
}

int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
{
    qvxInterposed::onWait();
    return qvxInterposed::next (qvxInterposed::realCondWait, "pthread_cond_wait") (condition, mutex);
}

int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* until)
{
    qvxInterposed::onWait();
    return qvxInterposed::next (qvxInterposed::realCondTimedWait, "pthread_cond_timedwait") (condition, mutex, until);
}

int pthread_cond_clockwait (pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock, const timespec* until)
{
    qvxInterposed::onWait();
    return qvxInterposed::next (qvxInterposed::realCondClockWait, "pthread_cond_clockwait") (condition, mutex, clock, until);
}

int nanosleep (const timespec* duration, timespec* remaining)
{
    qvxInterposed::onWait();
    return qvxInterposed::next (qvxInterposed::realNanosleep, "nanosleep") (duration, remaining);
}

int clock_nanosleep (clockid_t clock, int flags, const timespec* duration, timespec* remaining)
{
    qvxInterposed::onWait();
    return qvxInterposed::next (qvxInterposed::realClockNanosleep, "clock_nanosleep") (clock, flags, duration, remaining);
}

ssize_t write (int descriptor, const void* data, size_t size)
{
    qvxInterposed::onWrite();
    return qvxInterposed::next (qvxInterposed::realWrite, "write") (descriptor, data, size);
}
}
