#include "framework/parameters/QVXParameterRamp.h"

#include "framework/parameters/QVXFloatComparison.h"

#include <cstring>

namespace
{
constexpr std::uint64_t lowBits = 0xffffffffu;
constexpr int jumpCountShift = 40;
constexpr std::uint32_t jumpCountMask = 0xffffffu;

std::uint64_t bitsOf (float value) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

float valueOf (std::uint64_t word) noexcept
{
    const auto bits = static_cast<std::uint32_t> (word & lowBits);
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

int targetMappingOf (std::uint64_t word) noexcept { return static_cast<int> (word >> 32); }
int jumpMappingOf (std::uint64_t word) noexcept { return static_cast<int> ((word >> 32) & 0xffu); }
std::uint32_t jumpCountOf (std::uint64_t word) noexcept { return static_cast<std::uint32_t> (word >> jumpCountShift) & jumpCountMask; }

std::uint64_t makeTarget (float value, int mapping) noexcept
{
    return bitsOf (value) | (static_cast<std::uint64_t> (static_cast<std::uint32_t> (mapping)) << 32);
}

std::uint64_t makeJump (float value, int mapping, std::uint32_t count) noexcept
{
    return bitsOf (value) | (static_cast<std::uint64_t> (mapping & 0xff) << 32)
         | (static_cast<std::uint64_t> (count & jumpCountMask) << jumpCountShift);
}
} // namespace

void QVXParameterRamp::setTarget (float normalised) noexcept
{
    // Keeps the mapping the word carries: a jump that switches the mapping meanwhile makes the
    // exchange fail, and the value is published again in the new mapping. Sequentially consistent,
    // as the jump's store of the word: a writer that reads its value again after publishing it must
    // find every value store whose target came earlier (see QVXParameter::_publishValue).
    auto word = publishedTarget.load (std::memory_order_relaxed);
    while (! publishedTarget.compare_exchange_weak (word, makeTarget (normalised, targetMappingOf (word)),
                                                    std::memory_order_seq_cst, std::memory_order_relaxed))
    {
    }
}

void QVXParameterRamp::jumpTo (float normalised) noexcept
{
    const std::lock_guard<std::mutex> serial (jumpWriters);   // never taken by a real-time block
    _publishJump (normalised, jumpMappingOf (publishedJump.load (std::memory_order_relaxed)));
}

void QVXParameterRamp::jumpTo (float normalised, int mapping) noexcept
{
    const std::lock_guard<std::mutex> serial (jumpWriters);
    _publishJump (normalised, mapping & 0xff);
}

void QVXParameterRamp::_publishJump (float normalised, int mapping) noexcept
{
    // The target first: a block that sees the new target but not yet the jump finds the target in
    // another mapping than its position and leaves it for the next block, which takes both.
    publishedTarget.store (makeTarget (normalised, mapping), std::memory_order_seq_cst);
    const auto count = jumpCountOf (publishedJump.load (std::memory_order_relaxed)) + 1;
    publishedJump.store (makeJump (normalised, mapping, count), std::memory_order_release);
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
    const auto jump = publishedJump.load (std::memory_order_acquire);

    if (jumpCountOf (jump) != jumpsTaken)
    {
        jumpsTaken = jumpCountOf (jump);
        const auto landing = valueOf (jump);
        mappingIndex.store (jumpMappingOf (jump), std::memory_order_relaxed);
        current.store (landing, std::memory_order_relaxed);
        target.store (landing, std::memory_order_relaxed);
        samplesRemaining.store (0, std::memory_order_relaxed);
    }

    // Several writes between two blocks leave the last one: the ramp starts from where the last
    // block left it either way. A target meant in another mapping belongs to a jump not yet taken.
    const auto published = publishedTarget.load (std::memory_order_acquire);
    if (targetMappingOf (published) != mappingIndex.load (std::memory_order_relaxed))
        return;

    const auto newTarget = valueOf (published);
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
