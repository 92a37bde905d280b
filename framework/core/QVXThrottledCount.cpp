/*
 * Sums reported events and lets add() release the total at most once per interval.
 */
#include "framework/core/QVXThrottledCount.h"

#include <utility>

std::int64_t QVXThrottledCount::add (std::int64_t count, std::int64_t nowMs) noexcept
{
    heldBack += count;

    // A zero sum starts no interval.
    if (heldBack == 0 || (anyDue && nowMs - lastDueAtMs < interval))
        return 0;

    anyDue = true;
    lastDueAtMs = nowMs;
    return std::exchange (heldBack, 0);
}

std::int64_t QVXThrottledCount::takeHeldBack() noexcept
{
    return std::exchange (heldBack, 0);
}
