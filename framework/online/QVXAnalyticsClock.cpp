/*
 * Supplies the time to analytics through a replaceable clock. A process-wide atomic pointer
 * selects the clock that getInstanceClock returns, with null standing for the system clock. The
 * pointer is not owned, so whoever sets a clock keeps it alive.
 */
#include "framework/online/QVXAnalyticsClock.h"

#include <atomic>
#include <chrono>

namespace
{
class SystemClock final : public QVXAnalyticsClock
{
public:
    juce::int64 nowMilliseconds() const noexcept override
    {
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds> (
                                std::chrono::system_clock::now().time_since_epoch()).count();
        // Whole seconds and the remainder are converted separately: 1,234,567 microseconds give 1
        // x 1000 + 234, so 1234 ms.
        return static_cast<juce::int64> ((micros / 1000000) * 1000 + (micros % 1000000) / 1000);
    }

    // CLOCK_MONOTONIC on Linux, read through the vDSO: no lock, no allocation, no system call.
    juce::int64 steadyMilliseconds() const noexcept override
    {
        return static_cast<juce::int64> (std::chrono::duration_cast<std::chrono::milliseconds> (
                                             std::chrono::steady_clock::now().time_since_epoch()).count());
    }
};

std::atomic<const QVXAnalyticsClock*> instanceClock { nullptr };
} // namespace

const QVXAnalyticsClock& QVXAnalyticsClock::getSystemClock() noexcept
{
    static const SystemClock clock;
    return clock;
}

const QVXAnalyticsClock& QVXAnalyticsClock::getInstanceClock() noexcept
{
    const auto* clock = instanceClock.load (std::memory_order_acquire);
    return clock != nullptr ? *clock : getSystemClock();
}

void QVXAnalyticsClock::setInstanceClock (const QVXAnalyticsClock* clock) noexcept
{
    // Release pairs with the acquire load in getInstanceClock, so a thread that sees the new
    // pointer also sees a fully constructed clock.
    instanceClock.store (clock, std::memory_order_release);
}
