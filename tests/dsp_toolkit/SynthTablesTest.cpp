// The synthesis units' shared tables, their lifetime under concurrent construction, and the shared
// helpers: E16, E32, the pink filter, the anti-denormal pairs and the SetPhase handshake.

#include "dsp_toolkit/synth/AudioSynth.h"
#include "dsp_toolkit/synth/SynthShared.h"
#include "support/ReferenceData.h"
#include "tests/support/QVXOverlap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>
#include <vector>

using namespace icstdsp;

//==================================================================================================
// Allocation failures on demand: the test binary's array new and delete go through malloc and free,
// and a thread-local countdown makes the chosen allocation of a chosen size fail. clang's
// ThreadSanitizer runtime defines array new and delete itself, so that build cannot replace them and
// skips the tests that need a failing allocation.
#if defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define QVX_REPLACES_ARRAY_NEW 0
 #endif
#endif
#ifndef QVX_REPLACES_ARRAY_NEW
 #define QVX_REPLACES_ARRAY_NEW 1
#endif

#define QVX_SKIP_WITHOUT_FAILING_ALLOCATIONS()                                                     \
    if (! QVX_REPLACES_ARRAY_NEW)                                                                  \
        GTEST_SKIP() << "this build's sanitizer runtime owns array new and delete"

namespace
{
thread_local std::size_t failSize = 0;
thread_local int failCountdown = 0;

[[maybe_unused]] void* allocateArray (std::size_t size)
{
    if (size == failSize && failCountdown > 0 && --failCountdown == 0)
        return nullptr;
    return std::malloc (size == 0 ? 1 : size);
}
} // namespace

#if QVX_REPLACES_ARRAY_NEW
void* operator new[] (std::size_t size)
{
    if (void* p = allocateArray (size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocateArray (size); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
#endif

namespace
{

/** Makes the n-th array allocation of exactly size bytes on this thread fail. */
void failArrayAllocation (std::size_t size, int n)
{
    failSize = size;
    failCountdown = n;
}

const tovren_test::ReferenceFile& tables()
{
    static const tovren_test::ReferenceFile file ("synth_tables.txt");
    return file;
}

template <typename Unit>
struct TableOf;
template <> struct TableOf<SampleOsc> { static auto get() { return SampleOsc::c; } static int count() { return SampleOsc::instances; } static int size() { return 20480; } };
template <> struct TableOf<ChambFilter> { static auto get() { return ChambFilter::tab; } static int count() { return ChambFilter::instances; } static int size() { return 4096; } };
template <> struct TableOf<MoogFilter> { static auto get() { return MoogFilter::tab; } static int count() { return MoogFilter::instances; } static int size() { return 4096; } };
template <> struct TableOf<FMOsc> { static auto get() { return FMOsc::tab; } static int count() { return FMOsc::instances; } static int size() { return 16385; } };
template <> struct TableOf<VAOsc> { static auto get() { return VAOsc::tab; } static int count() { return VAOsc::instances; } static int size() { return 4096; } };

template <typename Unit>
std::unique_ptr<Unit> makeUnit()
{
    if constexpr (std::is_same_v<Unit, SampleOsc>)
        return std::make_unique<SampleOsc>();
    else if constexpr (std::is_same_v<Unit, ChambFilter> || std::is_same_v<Unit, MoogFilter>)
        return std::make_unique<Unit> (44100.0f, 20.0f);
    else
        return std::make_unique<Unit> (20.0f, 20000.0f, 48000.0f);
}

template <typename Unit>
std::vector<double> snapshot()
{
    const auto* table = TableOf<Unit>::get();
    return std::vector<double> (table, table + TableOf<Unit>::size());
}

// The first instance builds the table, the last frees it; a rebuilt table is identical where the
// build is deterministic and fresh noise where it draws noise.
template <typename Unit>
void checkLifetime (bool deterministic)
{
    ASSERT_EQ (TableOf<Unit>::get(), nullptr);
    ASSERT_EQ (TableOf<Unit>::count(), 0);
    auto first = makeUnit<Unit>();
    const auto* built = TableOf<Unit>::get();
    ASSERT_NE (built, nullptr);
    const auto before = snapshot<Unit>();
    auto second = makeUnit<Unit>();
    EXPECT_EQ (TableOf<Unit>::get(), built);
    EXPECT_EQ (TableOf<Unit>::count(), 2);
    first.reset();
    EXPECT_EQ (TableOf<Unit>::get(), built);
    EXPECT_EQ (TableOf<Unit>::count(), 1);
    second.reset();
    EXPECT_EQ (TableOf<Unit>::get(), nullptr);
    EXPECT_EQ (TableOf<Unit>::count(), 0);

    auto third = makeUnit<Unit>();
    ASSERT_NE (TableOf<Unit>::get(), nullptr);
    if (deterministic)
        EXPECT_EQ (snapshot<Unit>(), before);
    else
        EXPECT_NE (snapshot<Unit>(), before);
}

} // namespace

TEST (SynthTables, FirstInstanceBuildsAndLastFreesEachTable)
{
    { SCOPED_TRACE ("SampleOsc"); checkLifetime<SampleOsc> (true); }
    { SCOPED_TRACE ("FMOsc"); checkLifetime<FMOsc> (true); }
    { SCOPED_TRACE ("VAOsc"); checkLifetime<VAOsc> (true); }
    { SCOPED_TRACE ("ChambFilter"); checkLifetime<ChambFilter> (false); }
    { SCOPED_TRACE ("MoogFilter"); checkLifetime<MoogFilter> (false); }
}

TEST (SynthTables, FailedAllocationThrowsAndLeavesNothingLockedOrCounted)
{
    QVX_SKIP_WITHOUT_FAILING_ALLOCATIONS();
    // The table itself, then the build's scratch array of the same size.
    for (const int which : { 1, 2 })
    {
        SCOPED_TRACE (which);
        failArrayAllocation (20480 * sizeof (float), which);
        EXPECT_THROW (SampleOsc(), std::bad_alloc);
        EXPECT_EQ (SampleOsc::c, nullptr);
        EXPECT_EQ (SampleOsc::instances, 0);
        SampleOsc working;   // the lock was released
        EXPECT_NE (SampleOsc::c, nullptr);
        EXPECT_EQ (SampleOsc::instances, 1);
    }
    failArrayAllocation (4096 * sizeof (float), 1);
    EXPECT_THROW (VAOsc (20.0f, 20000.0f, 48000.0f), std::bad_alloc);
    EXPECT_EQ (VAOsc::instances, 0);
    failArrayAllocation (0, 0);
}

TEST (SynthTables, WaveOscWithoutMemoryIsSilent)
{
    QVX_SKIP_WITHOUT_FAILING_ALLOCATIONS();
    failArrayAllocation ((2049 * 2 * 19) * sizeof (float), 1);
    WaveOsc osc (2048, 1, 20.0f, 20000.0f, 44100.0f);
    EXPECT_EQ (osc.GetNumWaves(), 2);
    EXPECT_EQ (osc.GetNumLevels(), 1);
    std::vector<float> spectrum (2, 1.0f), out (64, 1.0f);
    std::vector<int> pm (64, 0);
    osc.LoadTable (spectrum.data(), 0);
    osc.Update (out.data(), 64, 1.0f, 0.5f, 0.0f, 0.5f, pm.data());
    for (const float v : out)
        EXPECT_EQ (v, 0.0f);
}

TEST (SynthTables, ManyThreadsMakeAndDestroyUnitsOfAllFiveClasses)
{
    constexpr int threads = 6;
    constexpr int rounds = 60;
    QVXOverlap overlap (std::vector<int> (threads, rounds));   // rounds per thread
    std::vector<std::thread> workers;
    for (int w = 0; w < threads; ++w)
        workers.emplace_back ([w, &overlap]
        {
            while (overlap.next (w))
            {
                const auto r = overlap.steps (w) % rounds;
                // Each thread holds a different mix, so first and last instances keep changing hands.
                std::vector<std::unique_ptr<SampleOsc>> samples;
                auto fm = makeUnit<FMOsc>();
                auto va = makeUnit<VAOsc>();
                auto chamb = makeUnit<ChambFilter>();
                for (int k = 0; k <= (r + w) % 3; ++k)
                    samples.push_back (makeUnit<SampleOsc>());
                auto moog = makeUnit<MoogFilter>();
                // Tables stay readable while this thread's instances live.
                EXPECT_NEAR (SampleOsc::c[4], 0.7602, 1.0e-3);
                EXPECT_EQ (FMOsc::tab[0], 16383);
                EXPECT_GT (VAOsc::tab[0], 2.0e9f);
                EXPECT_LT (std::abs (ChambFilter::tab[w]), 1.0e-12f);
                EXPECT_LT (std::abs (MoogFilter::tab[r]), 1.0e-12f);
            }
        });
    for (auto& worker : workers)
        worker.join();
    EXPECT_TRUE (overlap.overlapped());

    EXPECT_EQ (SampleOsc::c, nullptr);
    EXPECT_EQ (ChambFilter::tab, nullptr);
    EXPECT_EQ (MoogFilter::tab, nullptr);
    EXPECT_EQ (FMOsc::tab, nullptr);
    EXPECT_EQ (VAOsc::tab, nullptr);
    EXPECT_EQ (SampleOsc::instances + ChambFilter::instances + MoogFilter::instances + FMOsc::instances
                   + VAOsc::instances, 0);
}

//==================================================================================================
TEST (SynthTables, InterpolationKernelMatchesKaiserSincReference)
{
    SampleOsc osc;
    for (const int phase : { 0, 1, 511, 1024, 1500, 2047 })
    {
        SCOPED_TRACE (phase);
        const auto expected = tables().get ("kernel_phase" + std::to_string (phase));
        for (int k = 0; k < 10; ++k)
            EXPECT_NEAR (SampleOsc::c[10 * phase + k], expected[static_cast<std::size_t> (k)], 2.0e-6);
    }
    EXPECT_NEAR (SampleOsc::c[10 * 1024 + 4], 0.5722, 1.0e-4);
    EXPECT_NEAR (SampleOsc::c[10 * 1024 + 5], SampleOsc::c[10 * 1024 + 4], 5.0e-4);   // half a point off centre
    for (int phase = 0; phase < 2048; ++phase)
    {
        double sum = 0.0;
        for (int k = 0; k < 10; ++k)
            sum += SampleOsc::c[10 * phase + k];
        ASSERT_NEAR (sum, 0.997, 1.5e-3) << "phase " << phase;
    }
}

TEST (SynthTables, HalfCosineAndCorrectionMatchReferences)
{
    FMOsc fm (20.0f, 20000.0f, 48000.0f);
    VAOsc va (20.0f, 20000.0f, 48000.0f);
    const auto& index = tables().get ("cosine_index");
    const auto& value = tables().get ("cosine_value");
    for (std::size_t i = 0; i < index.size(); ++i)
        // Adding 0.5 and truncating toward zero rounds the negative half up to 1.5 units high.
        EXPECT_NEAR (FMOsc::tab[static_cast<int> (index[i])], value[i], value[i] < 0.0 ? 1.5 : 0.5) << "element " << index[i];
    EXPECT_EQ (FMOsc::tab[0], 16383);
    EXPECT_EQ (FMOsc::tab[8192], 0);
    EXPECT_EQ (FMOsc::tab[16384], -16382);

    const auto& cells = tables().get ("correction_index");
    const auto& curve = tables().get ("correction_value");
    for (std::size_t i = 0; i < cells.size(); ++i)
        EXPECT_NEAR (VAOsc::tab[static_cast<int> (cells[i])], curve[i], 2.0e-6 * 2147483648.0) << "cell " << cells[i];
    EXPECT_NEAR (VAOsc::tab[0], 2.1464e9, 1.0e5);
}

TEST (SynthTables, NoiseTablesAreTinyAndEachFilterReadsFromItsOwnOffset)
{
    {
        ChambFilter a (44100.0f, 20.0f), b (44100.0f, 20.0f), c (44100.0f, 20.0f);
        MoogFilter d (44100.0f, 20.0f), e (44100.0f, 20.0f);
        EXPECT_EQ (a.GetNoiseOffset(), 0);
        EXPECT_EQ (b.GetNoiseOffset(), 2531);
        EXPECT_EQ (c.GetNoiseOffset(), 966);
        EXPECT_EQ (d.GetNoiseOffset(), 0);
        EXPECT_EQ (e.GetNoiseOffset(), 2531);
        for (const float* tab : { ChambFilter::tab, MoogFilter::tab })
        {
            double energy = 0.0, largest = 0.0;
            for (int i = 0; i < 4096; ++i)
            {
                energy += double (tab[i]) * tab[i];
                largest = std::fmax (largest, std::abs (tab[i]));
            }
            EXPECT_GT (std::sqrt (energy / 4096.0), 1.0e-16);
            EXPECT_LT (largest, 1.0e-13);
        }
    }
    ChambFilter fresh (44100.0f, 20.0f);
    EXPECT_EQ (fresh.GetNoiseOffset(), 0);   // the count starts again
}

//==================================================================================================
TEST (SynthHelpers, PinkFilterMatchesLfilter)
{
    const auto input = tables().getFloat ("pink_input");
    const auto& expected = tables().get ("pink_output");
    synth::PinkFilter pink;
    // A float recursion whose poles lie near 1: its states reach hundreds while the output stays
    // near 1, so the output carries a few float steps of the states.
    for (std::size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (pink.Process (input[i]), expected[i], 2.0e-4) << "sample " << i;
}

TEST (SynthHelpers, FastExponentialsStayWithinTheirErrorOverTheirRanges)
{
    // E32's cubic is tight where the filters' cut-off mapping uses it ([0, ln 100]) and loosens
    // toward -6.6, where its error reaches 2.5 %.
    struct Case { float (*function) (float); float lo, hi; double bound; };
    for (const auto& c : { Case { synth::E16, 0.0f, 10.0f, 5.0e-6 }, Case { synth::E32, 0.0f, 4.61f, 2.0e-4 },
                           Case { synth::E32, -6.6f, 6.6f, 2.6e-2 } })
    {
        SCOPED_TRACE (testing::Message() << c.lo << " ... " << c.hi);
        double worst = 0.0;
        for (int i = 0; i <= 20000; ++i)
        {
            const float y = c.lo + (c.hi - c.lo) * static_cast<float> (i) / 20000.0f;
            worst = std::fmax (worst, std::abs (c.function (y) / std::exp (double (y)) - 1.0));
        }
        EXPECT_LT (worst, c.bound);
    }
}

TEST (SynthHelpers, AntiDenormalPairsKeepTheirRangesAndRotate)
{
    synth::AntiDenormalPairs offsets;
    for (int i = 0; i < 16; i += 2)
    {
        EXPECT_GE (offsets.values[i], 1.0e-15f);
        EXPECT_LE (offsets.values[i], 1.5e-15f);
        EXPECT_GE (offsets.values[i + 1], -4.0e-16f);
        EXPECT_LE (offsets.values[i + 1], 1.0e-16f);
    }
    float even = 0.0f, odd = 0.0f;
    for (int call = 0; call < 5; ++call)
        offsets.NextPair (even, odd);
    EXPECT_EQ (offsets.pairIndex, 10);
    EXPECT_EQ (even, offsets.values[8]);
    EXPECT_EQ (odd, offsets.values[9]);
    for (int call = 5; call < 8; ++call)
        offsets.NextPair (even, odd);
    EXPECT_EQ (offsets.pairIndex, 0);
}

TEST (SynthHelpers, SetPhaseConvertsCyclesToThirtyTwoBits)
{
    struct Case { float cycles; std::uint32_t phase; };
    for (const auto& c : { Case { 0.25f, 1u << 30 }, Case { 0.5f, 1u << 31 }, Case { 1.0f, 0u },
                           Case { 0.0f, 0u }, Case { -3.0f, 0u }, Case { 7.0f, 0u }, Case { NAN, 0u },
                           Case { 0.1f, 429496736u } })   // 0.1f * 2^30 = 107374183.9 rounds up, times 4
    {
        SCOPED_TRACE (c.cycles);
        EXPECT_EQ (synth::PhaseHandshake::ToPhase (c.cycles), c.phase);
    }
}

TEST (SynthHelpers, SetPhaseFromAnotherThreadIsTakenByTheNextUpdate)
{
    // With the glide frozen (a = 0) the increment stays 0, so every sample shows the phase itself:
    // 0.25 -> 0.5, 0.5 -> -1, 0.75 -> -0.5 on the raw sawtooth.
    RawSawOsc osc (100.0f, 1000.0f, 48000.0f);
    constexpr int blockSize = 32;
    std::vector<float> out (blockSize);
    std::vector<int> pm (blockSize, 0);
    std::atomic<bool> done { false };
    QVXOverlap overlap ({ 3000, 100 });   // phases set, blocks

    std::thread setter ([&osc, &done, &overlap]
    {
        const float phases[3] = { 0.25f, 0.5f, 0.75f };
        while (overlap.next (0))
            osc.SetPhase (phases[overlap.steps (0) % 3]);
        osc.SetPhase (0.75f);
        done.store (true, std::memory_order_release);
    });

    bool sawOnlySetPhases = true;
    int blocks = 0;
    const auto update = [&]
    {
        osc.Update (out.data(), blockSize, 0.0f, 0.5f, pm.data());
        for (const float v : out)
            sawOnlySetPhases &= (v == out[0]) && (v == 0.0f || v == 0.5f || v == -1.0f || v == -0.5f);
        ++blocks;
    };
    while (overlap.next (1))
        update();
    // Then on until a block starts after the last phase was set.
    for (bool last = false; ! last;)
    {
        last = done.load (std::memory_order_acquire);
        update();
    }
    setter.join();
    EXPECT_TRUE (overlap.overlapped());
    EXPECT_TRUE (sawOnlySetPhases);
    EXPECT_EQ (out[0], -0.5f);   // the last phase set before the final block

    osc.SetPhase (0.25f);
    osc.SetPhase (0.5f);         // only the last of several counts
    osc.Update (out.data(), blockSize, 0.0f, 0.5f, pm.data());
    EXPECT_EQ (out[0], -1.0f);
    EXPECT_GT (blocks, 0);
}
