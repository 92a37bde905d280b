#pragma once

#include <cstdint>

/** Adds up events a log reports, so that a flood of them takes one line per interval rather than one
    per look: the first events after a quiet interval are due at once, those that follow within the
    interval are held back and due, summed, once it has passed. One thread adds and takes; times are
    steady-clock milliseconds. */
class QVXThrottledCount
{
public:
    explicit QVXThrottledCount (std::int64_t intervalMs) noexcept : interval (intervalMs) {}

    /** Counts events seen by nowMs (count may be 0) and returns the sum due for a line now: 0 while
        nothing is due. */
    std::int64_t add (std::int64_t count, std::int64_t nowMs) noexcept;
    /** The sum held back, due now whatever the time (the last line, as the reporter goes); 0 for none. */
    std::int64_t takeHeldBack() noexcept;

private:
    const std::int64_t interval;
    std::int64_t heldBack = 0;
    std::int64_t lastDueAtMs = 0;
    bool anyDue = false;
};
