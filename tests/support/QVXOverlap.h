#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

/** Makes the loops of two or more threads (the sides) run beside each other however the machine
    schedules them. Each side calls next() before every step: the first call waits at a start gate
    until every side has come, and from there each side keeps stepping until every side has done its
    least number of steps. So no side ends before the others have done their share beside it, and a
    side the machine starts late is waited for instead of missed.

    Past its share a side takes a further step only once a side still short of its share has taken
    one (or a millisecond has passed, for sides whose steps wait on each other): it neither buries a
    slow side in work (posted messages, writes) nor takes the processor it needs.

    The bound on the whole run is only a safety net: once it passes every side stops and overlapped()
    fails the test. Past the gate the counting orders nothing between the sides, so ThreadSanitizer
    still sees a race between their steps.
    @code
    QVXOverlap overlap ({ 400, 50 });   // side 0 plays at least 400 blocks, side 1 makes at least 50 edits
    std::thread audio ([&] { while (overlap.next (0)) play(); });
    qvxOnMessageThread ([&] { while (overlap.next (1)) edit (overlap.steps (1)); });
    overlap.stop();                     // in case the message thread's side ended early
    audio.join();
    EXPECT_TRUE (overlap.overlapped());
    @endcode */
class QVXOverlap
{
public:
    /** Test thread, before the sides start. One least number of steps per side; past timeoutMs from
        here every side stops. */
    explicit QVXOverlap (std::vector<int> leastSteps, int timeoutMs = 120000);

    /** The side's own thread, before each of its steps; the first call waits at the start gate. True
        when the side is to take another step; false once every side has done its least steps, the
        bound has passed, or stop() was called. */
    bool next (int side);

    /** Any thread: the steps the side has finished; on its own thread while it steps, the index of
        the step it is on. */
    int steps (int side) const { return std::max (0, done[(size_t) side].load (std::memory_order_relaxed)); }

    /** Any thread. Every side stops at its next call to next(): for a side that left its loop early
        (a failed ASSERT_), so that the others do not step on until the bound. */
    void stop();

    /** Once the sides have ended: whether every side did its least steps beside the others. The
        failure message gives each side's steps, and whether the bound ran out. */
    testing::AssertionResult overlapped() const;

private:
    using Clock = std::chrono::steady_clock;

    bool _waitAtGate();
    long long _stepsOfSidesShortOfTheirShare() const;

    const std::vector<int> leastSteps;
    const Clock::time_point deadline;
    std::vector<std::atomic<int>> done;          // -1 until the side first comes
    std::vector<long long> seenShortSteps;       // each element used by its own side only
    std::vector<Clock::time_point> lastStep;     // each element used by its own side only
    std::atomic<bool> stopped { false }, timedOut { false };

    std::mutex gateLock;
    std::condition_variable gateOpened;
    size_t arrived = 0;                          // under gateLock
};
