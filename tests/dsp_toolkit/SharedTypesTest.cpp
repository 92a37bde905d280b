/*
 * Checks the layout of the complex value type and that the lock keeps concurrent increments of a
 * shared counter from being lost.
 */
#include "dsp_toolkit/DspToolkit.h"
#include "tests/support/QVXOverlap.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <type_traits>

namespace
{

TEST (DspToolkitSharedTypes, ComplexValueIsTwoPackedFloats)
{
    static_assert (std::is_trivially_copyable_v<icstdsp::cpx>);
    static_assert (sizeof (icstdsp::cpx) == 2 * sizeof (float));
    const icstdsp::cpx value { 1.5f, -2.0f };
    EXPECT_EQ (value.re, 1.5f);
    EXPECT_EQ (value.im, -2.0f);
}

TEST (DspToolkitSharedTypes, CriticalSectionSerialisesWriters)
{
    static_assert (! std::is_copy_constructible_v<icstdsp::CriticalSection>);
    icstdsp::CriticalSection lock;
    long counter = 0;
    QVXOverlap overlap ({ 20000, 20000 });   // increments per thread
    auto work = [&] (int side)
    {
        while (overlap.next (side))
        {
            std::lock_guard<icstdsp::CriticalSection> guard (lock);
            // A plain long: without the lock, simultaneous increments would be a data race.
            ++counter;
        }
    };
    std::thread a (work, 0), b (work, 1);
    a.join();
    b.join();
    // Threads that merely ran in turn would reach the right total even without a lock.
    EXPECT_TRUE (overlap.overlapped());
    EXPECT_EQ (counter, overlap.steps (0) + overlap.steps (1));
}

} // namespace
