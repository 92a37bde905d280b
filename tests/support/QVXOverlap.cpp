/*
 * Counts each side's steps and decides in next() whether a side may step again. A side's first
 * call marks it as come and blocks in _waitAtGate(); each later call books the step just finished.
 * Both then poll the stop flag, the other sides' shortfall and the deadline until the step is due
 * or the run is over.
 */
#include "tests/support/QVXOverlap.h"

#include <thread>

QVXOverlap::QVXOverlap (std::vector<int> least, int timeoutMs)
    : leastSteps (std::move (least)),
      deadline (Clock::now() + std::chrono::milliseconds (timeoutMs)),
      done (leastSteps.size()),
      seenShortSteps (leastSteps.size(), -1),
      lastStep (leastSteps.size())
{
    // Atomics cannot be copied, so the vector is built by size and filled here.
    for (auto& count : done)
        count.store (-1, std::memory_order_relaxed);
}

bool QVXOverlap::next (int side)
{
    // Relaxed throughout: the counting must not order one side's steps after another's, or
    // ThreadSanitizer would take a race between the steps for an ordered pair of accesses.
    const auto index = (size_t) side;
    auto& count = done[index];
    if (count.load (std::memory_order_relaxed) < 0)
    {
        count.store (0, std::memory_order_relaxed);
        if (! _waitAtGate())
            return false;
    }
    else
    {
        count.fetch_add (1, std::memory_order_relaxed);
    }

    for (;;)
    {
        if (stopped.load (std::memory_order_relaxed))
            return false;

        const auto shortSteps = _stepsOfSidesShortOfTheirShare();
        if (shortSteps < 0)
            return false;

        const auto now = Clock::now();
        if (now >= deadline)
        {
            timedOut.store (true);
            stop();
            return false;
        }

        // With shares { 400, 50 }, side 0 at 400 and side 1 at 20, shortSteps is 20: side 0 steps
        // once on it, then sleeps until side 1 books its 21st or a millisecond passes.
        if (count.load (std::memory_order_relaxed) < leastSteps[index] || shortSteps != seenShortSteps[index]
            || now - lastStep[index] >= std::chrono::milliseconds (1))
        {
            seenShortSteps[index] = shortSteps;
            lastStep[index] = now;
            return true;
        }

        std::this_thread::sleep_for (std::chrono::microseconds (50));
    }
}

long long QVXOverlap::_stepsOfSidesShortOfTheirShare() const
{
    // -1 means no side is short; a short side with no steps yet gives 0 instead.
    long long sum = -1;
    for (size_t s = 0; s < leastSteps.size(); ++s)
    {
        const auto count = std::max (0, done[s].load (std::memory_order_relaxed));
        if (count < leastSteps[s])
            sum = std::max (sum, 0LL) + count;
    }
    return sum;
}

void QVXOverlap::stop()
{
    {
        // The lock keeps the store from falling between a waiter's check and its sleep, where the
        // notification would be lost.
        const std::lock_guard<std::mutex> lock (gateLock);
        stopped.store (true);
    }
    gateOpened.notify_all();
}

bool QVXOverlap::_waitAtGate()
{
    std::unique_lock<std::mutex> lock (gateLock);
    if (++arrived == leastSteps.size())
        gateOpened.notify_all();

    if (! gateOpened.wait_until (lock, deadline, [this] { return arrived == leastSteps.size() || stopped.load(); }))
        timedOut.store (true);
    return arrived == leastSteps.size();
}

testing::AssertionResult QVXOverlap::overlapped() const
{
    auto result = testing::AssertionSuccess();
    // The verdict comes first: assigning a new result later would drop the text streamed below.
    for (size_t s = 0; s < leastSteps.size(); ++s)
        if (steps ((int) s) < leastSteps[s])
            result = testing::AssertionFailure();

    for (size_t s = 0; s < leastSteps.size(); ++s)
        result << "side " << s << ": " << steps ((int) s) << " of at least " << leastSteps[s] << " steps; ";
    return result << (timedOut.load() ? "the bound ran out" : "within the bound");
}
