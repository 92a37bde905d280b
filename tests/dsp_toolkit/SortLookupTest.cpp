/*
 * Checks the BlkDsp routines that find peaks and dips, split a block by a control signal, sort
 * with an index array, and look values up in tables. Small inputs have their answers written out,
 * while longer ones use stored reference data or properties that a correct result must have.
 * Output arrays are often filled with marker values first, so that stray writes show up. The sort
 * works in place and carries the indices along, which lets the tests trace sorted values back to
 * the input.
 */
#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include "support/VectorCoreSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{

using icstdsp::BlkDsp;
using tovren_test::vectorCoreReference;
using tovren_test::floats;

// Runs one of the two finders and returns the positions it reported. d is a copy because the
// finders take a non-const pointer.
std::vector<int> hits (int (*find) (float*, int*, int), std::vector<float> d)
{
    std::vector<int> idx (d.size() + 1, -1);
    const int count = find (d.data(), idx.data(), static_cast<int> (d.size()));
    // Clamped at 0 because a negative count would turn into a huge size.
    idx.resize (static_cast<std::size_t> (std::max (count, 0)));
    return idx;
}

TEST (BlkDspPeaks, PlateausAreReportedAtOneEnd)
{
    // A flat peak is reported at its last sample but a flat dip at its first: 2 and 1 for plateaus
    // that both cover positions 1 and 2.
    EXPECT_EQ (hits (BlkDsp::findpeaks, floats ({ 0.0f, 2.0f, 2.0f, 0.0f })), std::vector<int> ({ 2 }));
    EXPECT_EQ (hits (BlkDsp::finddips, floats ({ 2.0f, 0.0f, 0.0f, 2.0f })), std::vector<int> ({ 1 }));
    EXPECT_EQ (hits (BlkDsp::findpeaks, floats ({ 0.0f, 1.0f, 0.0f, 1.0f, 0.0f })), std::vector<int> ({ 1, 3 }));
    EXPECT_EQ (hits (BlkDsp::finddips, floats ({ 1.0f, 0.0f, 1.0f, 0.0f, 1.0f })), std::vector<int> ({ 1, 3 }));
    EXPECT_EQ (hits (BlkDsp::findpeaks, floats ({ 1.0f, 1.0f, 1.0f, 1.0f })), std::vector<int>());
    EXPECT_EQ (hits (BlkDsp::findpeaks, floats ({ 0.0f, 3.0f })), std::vector<int>());
    EXPECT_EQ (hits (BlkDsp::finddips, floats ({ 3.0f, 0.0f })), std::vector<int>());
    EXPECT_EQ (hits (BlkDsp::findpeaks, floats ({ 5.0f, 1.0f, 5.0f })), std::vector<int>());  // ends are not peaks
}

TEST (BlkDspSelect, EveryPointerCaseWritesOnlyItsOutputs)
{
    const float nan = NAN;
    auto src = floats ({ 10.0f, 20.0f, 30.0f, 40.0f, 50.0f });
    auto ctrl = floats ({ 1.0f, 0.0f, -1.0f, 2.0f, nan });  // zero, negative and not-a-number are "no"
    // Differs from all source values, so an element still holding it was not written.
    constexpr float untouched = -7.0f;

    // The flags tell which output pointers are passed; the others are null. The want arrays span
    // all five elements, so they also pin down what must stay untouched beyond the values written.
    struct Case
    {
        const char* name;
        bool yesVal, noVal, yesIdx, noIdx;
        std::vector<float> wantYesVal, wantNoVal;
        std::vector<int> wantYesIdx, wantNoIdx;
    };
    const std::vector<float> noValues (5, untouched);
    const std::vector<int> noIndices (5, -1);
    const Case cases[] = {
        { "yes values and indices", true, false, true, false,
          { 10.0f, 40.0f, untouched, untouched, untouched }, noValues, { 0, 3, -1, -1, -1 }, noIndices },
        { "yes values only", true, false, false, false,
          { 10.0f, 40.0f, untouched, untouched, untouched }, noValues, noIndices, noIndices },
        { "yes indices only", false, false, true, false, noValues, noValues, { 0, 3, -1, -1, -1 }, noIndices },
        { "both sets, values and indices", true, true, true, true,
          { 10.0f, 40.0f, untouched, untouched, untouched }, { 20.0f, 30.0f, 50.0f, untouched, untouched },
          { 0, 3, -1, -1, -1 }, { 1, 2, 4, -1, -1 } },
        { "both sets, values only", true, true, false, false,
          { 10.0f, 40.0f, untouched, untouched, untouched }, { 20.0f, 30.0f, 50.0f, untouched, untouched },
          noIndices, noIndices },
        { "both sets, indices only (noVal only selects the case)", false, true, true, true, noValues, noValues,
          { 0, 3, -1, -1, -1 }, { 1, 2, 4, -1, -1 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<float> yesVal (5, untouched), noVal (5, untouched);
        std::vector<int> yesIdx (5, -1), noIdx (5, -1);
        const int count = BlkDsp::select (src.data(), ctrl.data(), c.yesVal ? yesVal.data() : nullptr,
                                          c.noVal ? noVal.data() : nullptr, c.yesIdx ? yesIdx.data() : nullptr,
                                          c.noIdx ? noIdx.data() : nullptr, 5);
        // The count is that of the "yes" elements, controls 1 and 2 at positions 0 and 3,
        // whichever outputs were requested.
        EXPECT_EQ (count, 2);
        EXPECT_EQ (yesVal, c.wantYesVal);
        EXPECT_EQ (noVal, c.wantNoVal);
        EXPECT_EQ (yesIdx, c.wantYesIdx);
        EXPECT_EQ (noIdx, c.wantNoIdx);
    }
}

TEST (BlkDspSort, SortsDescendingWithThePermutation)
{
    auto d = floats ({ 1.0f, 3.0f, 2.0f });
    std::vector<int> idx (3);
    BlkDsp::isort (d.data(), idx.data(), 3);
    EXPECT_EQ (d, floats ({ 3.0f, 2.0f, 1.0f }));
    // Entry i is the original position of the value now at i: the 3 came from position 1, the 2
    // from 2 and the 1 from 0.
    EXPECT_EQ (idx, std::vector<int> ({ 1, 2, 0 }));

    auto values = vectorCoreReference().getFloat ("sort_in");
    const int n = static_cast<int> (values.size());
    std::vector<int> order (values.size());
    BlkDsp::isort (values.data(), order.data(), n);
    EXPECT_EQ (values, vectorCoreReference().getFloat ("sort_values"));
    const auto expected = vectorCoreReference().get ("sort_index");
    for (int i = 0; i < n; ++i)
        EXPECT_EQ (order[static_cast<std::size_t> (i)], static_cast<int> (expected[static_cast<std::size_t> (i)])) << i;

    // A sub-range only; the rest stays where it was.
    auto part = floats ({ 9.0f, 1.0f, 5.0f, 3.0f, -1.0f });
    // Unlike isort, qs permutes the indices it is given, so they have to be filled beforehand.
    std::vector<int> positions = { 0, 1, 2, 3, 4 };
    // The upper bound comes before the lower one and both are inclusive: positions 1 to 3 hold 1,
    // 5, 3 and become 5, 3, 1.
    BlkDsp::qs (part.data(), positions.data(), 3, 1);
    EXPECT_EQ (part, floats ({ 9.0f, 5.0f, 3.0f, 1.0f, -1.0f }));
    EXPECT_EQ (positions, std::vector<int> ({ 0, 2, 3, 1, 4 }));
    BlkDsp::qs (part.data(), positions.data(), 1, 3);  // lo >= hi: left alone
    // Length 0 must return without touching the null pointers.
    BlkDsp::isort (nullptr, nullptr, 0);
    EXPECT_EQ (part, floats ({ 9.0f, 5.0f, 3.0f, 1.0f, -1.0f }));
}

// Ordered, reverse-ordered, constant and few-valued inputs of every small length and a long one:
// the result is descending and the index array is a permutation that maps back to the input.
TEST (BlkDspSort, ResultIsADescendingPermutationForEveryInputShape)
{
    std::mt19937 generator (5);
    auto check = [] (const std::vector<float>& input)
    {
        auto d = input;
        std::vector<int> idx (d.size());
        BlkDsp::isort (d.data(), idx.data(), static_cast<int> (d.size()));
        // Marks the input positions already used. Entries that are all in range and all different
        // form a permutation.
        std::vector<bool> seen (d.size(), false);
        for (std::size_t i = 0; i < d.size(); ++i)
        {
            // The first element has no predecessor, and i - 1 would wrap around for i = 0.
            if (i > 0)
                ASSERT_GE (d[i - 1], d[i]) << i;
            const auto from = static_cast<std::size_t> (idx[i]);
            // Must come before seen[from] is read. A negative index also fails here, since the
            // cast makes it very large.
            ASSERT_LT (from, d.size());
            ASSERT_FALSE (seen[from]);
            seen[from] = true;
            ASSERT_EQ (d[i], input[from]);
        }
    };
    for (int n = 0; n <= 40; ++n)
    {
        SCOPED_TRACE (n);
        std::vector<float> ascending (static_cast<std::size_t> (n)), few (ascending.size()), random (ascending.size());
        for (int i = 0; i < n; ++i)
        {
            ascending[static_cast<std::size_t> (i)] = static_cast<float> (i);
            // Just the values 0, 1 and 2, so longer inputs contain many equal elements.
            few[static_cast<std::size_t> (i)] = static_cast<float> (generator() % 3);
            random[static_cast<std::size_t> (i)] = static_cast<float> (generator() % 1000) * 0.01f;
        }
        check (ascending);
        check (std::vector<float> (ascending.rbegin(), ascending.rend()));
        check (few);
        check (random);
        check (std::vector<float> (static_cast<std::size_t> (n), 4.0f));
    }
    // Rises to 2500, holds it for two elements (i = 2500 and 2501) and falls to 1 at the end.
    std::vector<float> organPipe (5001);
    for (std::size_t i = 0; i < organPipe.size(); ++i)
        organPipe[i] = static_cast<float> (std::min (i, organPipe.size() - i));
    check (organPipe);
}

// Ordered input was the quicksort's worst case: linear stack depth. Now the depth stays below
// log2 n, so a few million elements sort on the default stack (and in n log n time).
TEST (BlkDspSort, LongOrderedInputsSortWithinTheDefaultStack)
{
    // Below 2^24, so each integer up to n is exact as a float. All values are then distinct, and
    // the expected first and last indices are unambiguous.
    constexpr int n = 2000000;
    std::vector<float> d (n);
    std::vector<int> idx (n);
    for (const bool ascending : { true, false })
    {
        SCOPED_TRACE (ascending ? "ascending" : "descending");
        // Refilled on each pass because the previous sort reordered d.
        for (int i = 0; i < n; ++i)
            d[static_cast<std::size_t> (i)] = static_cast<float> (ascending ? i : n - i);
        BlkDsp::isort (d.data(), idx.data(), n);
        EXPECT_TRUE (std::is_sorted (d.begin(), d.end(), [] (float a, float b) { return a > b; }));
        EXPECT_EQ (idx.front(), ascending ? n - 1 : 0);
        EXPECT_EQ (idx.back(), ascending ? 0 : n - 1);
    }
}

TEST (BlkDspTables, InverseSearchFindsTheLastEntryNotAboveX)
{
    // Values below the table give index 0 and values above it the last index; an exact match gives
    // its own index, as 1.0 does.
    auto table = floats ({ 0.0f, 1.0f, 2.0f, 3.0f });
    struct Case { float x; int index; };
    for (const Case c : { Case { 2.5f, 2 }, Case { -1.0f, 0 }, Case { 9.0f, 3 }, Case { 1.0f, 1 }, Case { 0.5f, 0 } })
        EXPECT_EQ (BlkDsp::mtabinv (table.data(), c.x, 4), c.index) << c.x;
    // A table of one entry leaves 0 as the sole answer, even for x above it.
    EXPECT_EQ (BlkDsp::mtabinv (table.data(), 5.0f, 1), 0);

    auto sorted = vectorCoreReference().getFloat ("tab");
    const auto probes = vectorCoreReference().getFloat ("tab_probes");
    const auto expected = vectorCoreReference().get ("tab_positions");
    for (std::size_t i = 0; i < probes.size(); ++i)
        EXPECT_EQ (BlkDsp::mtabinv (sorted.data(), probes[i], static_cast<int> (sorted.size())), static_cast<int> (expected[i])) << probes[i];
}

TEST (BlkDspTables, LinearLookupWrapsAroundTheTable)
{
    // Four entries of one period plus a copy of the first, so that interpolation after the last
    // entry has a right-hand neighbour. The size is passed as a power of two: 2 means 2^2 = 4.
    auto table = floats ({ 0.0f, 1.0f, 2.0f, 3.0f, 0.0f });
    std::vector<float> out (10);
    const float next = BlkDsp::linlookup (out.data(), 10, table.data(), 2, 0.0f, 0.5f);
    // The eighth reading is at position 3.5, halfway between 3 and the repeated 0, hence 1.5.
    EXPECT_EQ (out, floats ({ 0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 1.5f, 0.0f, 0.5f }));
    // The returned phase lets a following block continue: 10 steps of 0.5 make 5, which wraps to
    // 1.
    EXPECT_EQ (next, 1.0f);
    BlkDsp::linlookup (out.data(), 1, table.data(), 2, 3.5f, 0.5f);
    EXPECT_EQ (out[0], 1.5f);

    // Negative start and step wrap as well; readings agree with numpy's interpolation.
    auto periodic = vectorCoreReference().getFloat ("lookup_table");
    const auto expected = vectorCoreReference().get ("lookup_out");
    std::vector<float> readings (expected.size());
    const float resume = BlkDsp::linlookup (readings.data(), static_cast<int> (readings.size()), periodic.data(), 5, 30.25f, -0.75f);
    for (std::size_t i = 0; i < readings.size(); ++i)
        EXPECT_NEAR (readings[i], expected[i], 1.0e-6) << i;
    // fmod keeps the sign of its argument, so two periods of 32 are added first: 30.25 - 45 + 64 =
    // 49.25, which wraps to 17.25.
    EXPECT_FLOAT_EQ (resume, static_cast<float> (std::fmod (30.25 - 0.75 * 60 + 64.0, 32.0)));

    // Out-of-range positions give phase 0 instead of an undefined conversion.
    BlkDsp::linlookup (out.data(), 2, table.data(), 2, INFINITY, NAN);
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (out[1], 0.0f);
}

} // namespace
