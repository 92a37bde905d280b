#include "framework/parameters/QVXParameterRamp.h"

#include "framework/parameters/QVXFloatComparison.h"

void QVXParameterRamp::jumpTo (float normalised) noexcept
{
    jumpValue.store (normalised, std::memory_order_relaxed);
    jumpPending.store (true, std::memory_order_release);   // publishes the value and any new length
}

float QVXParameterRamp::advance (int numSamples) noexcept
{
    _takePublished();

    const auto remaining = samplesRemaining.load (std::memory_order_relaxed);
    if (numSamples < remaining)
    {
        samplesRemaining.store (remaining - numSamples, std::memory_order_relaxed);
        current.store (current.load (std::memory_order_relaxed) + static_cast<float> (numSamples) * step.load (std::memory_order_relaxed),
                       std::memory_order_relaxed);
    }
    else
    {
        samplesRemaining.store (0, std::memory_order_relaxed);
        current.store (target.load (std::memory_order_relaxed), std::memory_order_relaxed);
    }

    return current.load (std::memory_order_relaxed);
}

void QVXParameterRamp::settle() noexcept
{
    _takePublished();
    current.store (target.load (std::memory_order_relaxed), std::memory_order_relaxed);
    samplesRemaining.store (0, std::memory_order_relaxed);
}

void QVXParameterRamp::_takePublished() noexcept
{
    // A plain load first: almost every block finds no jump, and the exchange (a locked
    // instruction) is then not needed.
    if (jumpPending.load (std::memory_order_relaxed) && jumpPending.exchange (false, std::memory_order_acquire))
    {
        const auto landing = jumpValue.load (std::memory_order_relaxed);
        current.store (landing, std::memory_order_relaxed);
        target.store (landing, std::memory_order_relaxed);
        samplesRemaining.store (0, std::memory_order_relaxed);
    }

    // Several writes between two blocks leave the last one: the ramp starts from where the last
    // block left it either way.
    const auto newTarget = publishedTarget.load (std::memory_order_relaxed);
    if (QVXFloatComparison::approximatelyEqual (newTarget, target.load (std::memory_order_relaxed)))
        return;

    const auto samples = length.load (std::memory_order_relaxed);
    target.store (newTarget, std::memory_order_relaxed);

    if (samples < 1)
    {
        current.store (newTarget, std::memory_order_relaxed);
        samplesRemaining.store (0, std::memory_order_relaxed);
    }
    else
    {
        samplesRemaining.store (samples, std::memory_order_relaxed);
        step.store ((newTarget - current.load (std::memory_order_relaxed)) / static_cast<float> (samples), std::memory_order_relaxed);
    }
}
