/*
 * Checks the plate reverb through its create, process, get and delete functions, and reads its
 * record directly for line lengths, slot counts and coefficients that the output alone would not
 * show. A reverb is built for one sample rate, takes one input sample per process call, and has
 * its left and right outputs read after that call. The delay lines are also driven on their own,
 * with the caller supplying the running time. The last test swaps the allocation functions for
 * counting ones, so that it can fail a chosen allocation and see that the blocks already obtained
 * are given back.
 */
#include "dsp_toolkit/reverb/DattorroVerb.h"

#include "dsp_toolkit/reverb/DattorroVerbInternal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{

using namespace icstdsp::dattorro;

// The reverb comes from a create function, so plain delete would be the wrong way to release it.
// unique_ptr skips its deleter for a null pointer, so a refused creation needs no special handling
// here.
struct VerbDeleter
{
    void operator() (DattorroVerb* verb) const { DattorroVerb_delete (verb); }
};
using Verb = std::unique_ptr<DattorroVerb, VerbDeleter>;

// The twelve lines in their order of position.
std::vector<const DelayBuffer*> linesOf (const DattorroVerb& verb)
{
    // This order must match the length tables in the tests, which are compared index by index. The
    // pointers refer into the reverb and are valid only while it lives.
    return { &verb.inputDiffuser[0], &verb.inputDiffuser[1], &verb.inputDiffuser[2], &verb.inputDiffuser[3],
             &verb.decayDiffuser1[0], &verb.decayDiffuser1[1], &verb.preDampingDelay[0], &verb.preDampingDelay[1],
             &verb.decayDiffuser2[0], &verb.decayDiffuser2[1], &verb.postDampingDelay[0], &verb.postDampingDelay[1] };
}

// The first read offset holds the slot count minus the length, because adding it to the time and
// masking is the same as going back by the length. With 256 slots and a length of 230 the offset
// is 26, and 255 + 1 - 26 gives 230 again.
std::uint32_t lengthOf (const DelayBuffer& line) { return line.mask + 1u - line.readOffset[0]; }

TEST (PlateReverb, LineLengthsAndSlotCounts)
{
    struct Case
    {
        double rate;
        std::vector<std::uint32_t> lengths, slots;
    };
    // The second case leaves its slot list empty, which skips the slot comparison for that rate.
    const Case cases[] = {
        { 48000.0, { 230, 173, 612, 447, 1084, 1465, 7183, 6802, 2904, 4284, 6000, 5102 },
          { 256, 256, 1024, 512, 2048, 2048, 8192, 8192, 4096, 8192, 8192, 8192 } },
        { 44100.0, { 211, 159, 562, 411, 996, 1346, 6599, 6249, 2668, 3936, 5513, 4687 }, {} },
    };
    for (const auto& c : cases)
    {
        Verb verb (DattorroVerb_create (c.rate));
        ASSERT_NE (verb, nullptr);
        const auto lines = linesOf (*verb);
        for (std::size_t i = 0; i < lines.size(); ++i)
        {
            EXPECT_EQ (lengthOf (*lines[i]), c.lengths[i]) << c.rate << " Hz, position " << i + 1;
            if (! c.slots.empty())
                EXPECT_EQ (lines[i]->mask + 1u, c.slots[i]) << c.rate << " Hz, position " << i + 1;
        }
    }
    // The slot count is the smallest power of two strictly above the length. A length of 1024 in
    // 1024 slots would mask to a distance of 0, so it takes 2048, while 1023 still fits in 1024.
    EXPECT_EQ (slotsFor (0), 1u);
    EXPECT_EQ (slotsFor (1024), 2048u);
    EXPECT_EQ (slotsFor (1023), 1024u);
}

TEST (PlateReverb, ImpulseReachesTheTapsWithTheDirectGains)
{
    Verb verb (DattorroVerb_create (48000.0));
    ASSERT_NE (verb, nullptr);
    const double expected = -0.75 * 0.75 * 0.625 * 0.625 * 0.7;   // -0.15380859375
    // -1 means that nothing has arrived yet. Once an index is stored the condition stays false, so
    // later echoes cannot replace the first arrival.
    int firstLeft = -1, firstRight = -1;
    double left = 0.0, right = 0.0;
    for (int i = 0; i < 1000; ++i)
    {
        DattorroVerb_process (verb.get(), i == 0 ? 1.0 : 0.0);
        // The comma operator keeps both assignments under the one if; a semicolon in its place
        // would update the level on every pass.
        if (firstLeft < 0 && DattorroVerb_getLeft (verb.get()) != 0.0)
            firstLeft = i, left = DattorroVerb_getLeft (verb.get());
        if (firstRight < 0 && DattorroVerb_getRight (verb.get()) != 0.0)
            firstRight = i, right = DattorroVerb_getRight (verb.get());
    }
    EXPECT_EQ (firstLeft, 429);
    EXPECT_EQ (firstRight, 569);
    EXPECT_DOUBLE_EQ (left, expected);
    EXPECT_DOUBLE_EQ (right, expected);
}

TEST (PlateReverb, SilenceGivesExactZerosAndTheTailDecays)
{
    Verb verb (DattorroVerb_create (48000.0));
    ASSERT_NE (verb, nullptr);
    // 20,000 samples go more than twice round the longest line's 8192 slots, so a slot that did
    // not start at zero would have been read by then.
    for (int i = 0; i < 20000; ++i)
    {
        DattorroVerb_process (verb.get(), 0.0);
        ASSERT_EQ (DattorroVerb_getLeft (verb.get()), 0.0);
        ASSERT_EQ (DattorroVerb_getRight (verb.get()), 0.0);
    }

    // Energy per second after an impulse, from the second to the third second.
    DattorroVerb_process (verb.get(), 1.0);
    std::vector<double> perSecond (3, 0.0);
    for (int i = 0; i < 3 * 48000; ++i)
    {
        DattorroVerb_process (verb.get(), 0.0);
        const double l = DattorroVerb_getLeft (verb.get()), r = DattorroVerb_getRight (verb.get());
        // Integer division picks the bucket: samples 0 to 47999 go to second 0, 48000 to 95999 to
        // second 1, and the rest to second 2.
        perSecond[i / 48000] += l * l + r * r;
    }
    for (int s = 1; s < 3; ++s)
    {
        // These are energies, hence the factor 10. The bounds of 12 and 15.5 dB mean that the
        // energy falls by a factor of roughly 16 to 35 from one second to the next.
        const double decibels = 10.0 * std::log10 (perSecond[s - 1] / perSecond[s]);
        EXPECT_GT (decibels, 12.0) << "second " << s;
        EXPECT_LT (decibels, 15.5) << "second " << s;
    }
}

TEST (PlateReverb, SetDecayClampsTheSecondDiffusion)
{
    Verb verb (DattorroVerb_create (44100.0));
    ASSERT_NE (verb, nullptr);
    EXPECT_EQ (verb->decayDiffusion2, 0.5);
    // The second column follows decay + 0.15 held between 0.25 and 0.5: 0.2 gives 0.35, 0.0 would
    // give 0.15 and is raised to 0.25, and 2.0 is cut to 0.5. The decay itself is stored as
    // passed, even at 2.0.
    const double cases[][2] = { { 0.75, 0.5 }, { 0.2, 0.35 }, { 0.0, 0.25 }, { 2.0, 0.5 } };
    for (const auto& c : cases)
    {
        DattorroVerb_setDecay (verb.get(), c[0]);
        EXPECT_EQ (verb->decay, c[0]);
        EXPECT_DOUBLE_EQ (verb->decayDiffusion2, c[1]) << "decay " << c[0];
    }
    DattorroVerb_setDamping (verb.get(), 3.0);   // stored unchanged
    EXPECT_EQ (verb->dampingCoefficient, 3.0);
}

TEST (PlateReverb, RatesAreClampedAndNonPositiveRatesRefused)
{
    EXPECT_EQ (DattorroVerb_create (0.0), nullptr);
    EXPECT_EQ (DattorroVerb_create (-44100.0), nullptr);
    // NaN compares false with everything, so a plain "rate <= 0" test would let it through;
    // creation has to refuse it as well.
    EXPECT_EQ (DattorroVerb_create (std::nan ("")), nullptr);

    Verb clamped (DattorroVerb_create (1.0e6));
    Verb limit (DattorroVerb_create (768000.0));
    ASSERT_NE (clamped, nullptr);
    ASSERT_NE (limit, nullptr);
    EXPECT_EQ (clamped->sampleRate, 768000.0);
    for (int i = 0; i < 3000; ++i)
    {
        const double x = i < 50 ? std::sin (0.3 * i) : 0.0;
        DattorroVerb_process (clamped.get(), x);
        DattorroVerb_process (limit.get(), x);
        ASSERT_EQ (DattorroVerb_getLeft (clamped.get()), DattorroVerb_getLeft (limit.get()));
        ASSERT_EQ (DattorroVerb_getRight (clamped.get()), DattorroVerb_getRight (limit.get()));
    }
}

// Above 437,993 Hz the longest lines need more than 65,536 slots: each still delays by its length,
// across the wrap of a 16-bit counter, and every tap sits where its length says.
TEST (PlateReverb, HighRatesDelayEachLineByItsLength)
{
    for (const double rate : { 500000.0, 768000.0 })
    {
        Verb verb (DattorroVerb_create (rate));
        ASSERT_NE (verb, nullptr);
        // Unscaled lengths in the order of linesOf; lengthAt converts them to the rate under test.
        const int lengths[] = { 142, 107, 379, 277, 672, 908, 4453, 4217, 1800, 2656, 3720, 3163 };
        const auto lines = linesOf (*verb);
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ (lengthOf (*lines[i]), lengthAt (lengths[i], rate));
        EXPECT_GT (verb->preDampingDelay[0].mask, 65535u);
        EXPECT_EQ (slotsFor (lengthAt (4453, 437993.0)), 65536u);   // the last rate a 16-bit form serves
        EXPECT_EQ (slotsFor (lengthAt (4453, 437994.0)), 131072u);

        // The longest line: an impulse written at 70,000 (past the 16-bit wrap) comes out length later.
        DelayBuffer& line = verb->preDampingDelay[0];
        const std::uint32_t length = lengthOf (line);
        const std::uint32_t start = 70000;
        // Running on for a second length shows that the impulse comes out once and does not return
        // when the counter goes round the slots again.
        for (std::uint32_t t = start; t < start + 2 * length + 2; ++t)
        {
            const double out = DelayBuffer_process (&line, t, t == start ? 1.0 : 0.0);
            ASSERT_EQ (out, t == start + length ? 1.0 : 0.0) << "rate " << rate << ", time " << t;
        }
        const std::uint32_t tap = lengthAt (353, rate);
        // The loop ran longer than the 131,072 slots, so the slot of time start was overwritten
        // with 0 one lap later. The tap therefore reads 0 first, and 5 only after the write below.
        EXPECT_EQ (DelayBuffer_read (&line, 1, start + tap), 0.0);
        DelayBuffer_write (&line, start, 5.0);
        EXPECT_EQ (DelayBuffer_read (&line, 1, start + tap), 5.0);
    }
}

// Counts allocations and frees and fails the n-th allocation.
struct AllocationSeam
{
    // Static because the replacement functions are plain function pointers without an object. Only
    // one seam can be active at a time, since a second would reset these counts.
    static inline int calls = 0, failAt = -1, live = 0;

    static void* allocateOrFail (std::size_t count, std::size_t size)
    {
        // The post-increment compares the zero-based number of this call and still counts the call
        // that fails. A failAt of -1 matches no call.
        if (calls++ == failAt)
            return nullptr;
        ++live;
        return std::calloc (count, size);
    }

    static void releaseCounted (void* block)
    {
        // Releasing null is allowed and was not counted as live, so it must not lower the count.
        if (block != nullptr)
            --live;
        std::free (block);
    }

    AllocationSeam (int failingCall)
    {
        calls = 0;
        failAt = failingCall;
        live = 0;
        allocate = allocateOrFail;
        release = releaseCounted;
    }
    // Puts the standard functions back when the scope ends, so that later tests do not allocate
    // through the counters.
    ~AllocationSeam()
    {
        allocate = std::calloc;
        release = std::free;
    }
};

TEST (PlateReverb, CreateReturnsNullAndLeaksNothingWhenAnAllocationFails)
{
    // Call 0 is the record, calls 1 ... 12 the lines; everything allocated must be released.
    for (int failing = 0; failing <= 12; ++failing)
    {
        const AllocationSeam seam (failing);
        EXPECT_EQ (DattorroVerb_create (48000.0), nullptr) << "failing allocation " << failing;
        // A failed record stops creation at once. A failed line does not: the remaining lines are
        // still requested, which makes 13 calls wherever the failure falls.
        EXPECT_EQ (AllocationSeam::calls, failing == 0 ? 1 : 13) << "failing allocation " << failing;
        EXPECT_EQ (AllocationSeam::live, 0) << "failing allocation " << failing;
    }
    const AllocationSeam none (-1);
    DattorroVerb* verb = DattorroVerb_create (48000.0);
    EXPECT_NE (verb, nullptr);
    EXPECT_EQ (AllocationSeam::calls, 13);
    EXPECT_EQ (AllocationSeam::live, 13);
    // Deleted by hand while the seam is still active, so that the 13 releases go through the
    // counter before it is read.
    DattorroVerb_delete (verb);
    EXPECT_EQ (AllocationSeam::live, 0);
}

} // namespace
