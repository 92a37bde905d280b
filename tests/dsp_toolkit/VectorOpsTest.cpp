/*
 * Checks a set of float array routines: arithmetic, elementary functions, clamping, conversions,
 * interleaving, remapping and crossfades. Expected results come from three places: stored vectors
 * looked up by name, small cases worked by hand, and plain loops written in the tests. Results
 * that must be exact are compared by bit pattern or equality, and the others by ULP distance or a
 * small tolerance. The routines mostly overwrite their first argument, so tests load or copy the
 * data before each call. Several cases pin behaviour at the edges: overlap, signed zeros, NaN,
 * saturation, and counts of zero or below.
 */
#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include "support/VectorCoreSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{

using icstdsp::BlkDsp;
using tovren_test::vectorCoreReference;
using tovren_test::floatBits;

// Compares bit patterns, so 0.0 and -0.0 differ and a NaN matches only an identical NaN. The size
// check is fatal because the loop indexes both arrays; it leaves only this helper, and the calling
// test continues.
void expectSameBits (const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ (floatBits (actual[i]), floatBits (expected[i])) << "element " << i << ": " << actual[i] << " vs " << expected[i];
}

TEST (BlkDspElementWise, ArithmeticMatchesNumpyFloat32BitForBit)
{
    struct Case { const char* expected; std::function<void (float*, float*, int)> run; };
    // The multiply-accumulate case is sensitive to how the operation is rounded: a fused
    // multiply-add rounds once, where a separate product and sum round twice, and the last bit may
    // differ. The clamp takes its upper limit before its lower one and ignores the source array.
    const Case cases[] = {
        { "ew_add", [] (float* d, float* s, int n) { BlkDsp::add (d, s, n); } },
        { "ew_sub", [] (float* d, float* s, int n) { BlkDsp::sub (d, s, n); } },
        { "ew_mul", [] (float* d, float* s, int n) { BlkDsp::mul (d, s, n); } },
        { "ew_mac", [] (float* d, float* s, int n) { BlkDsp::mac (d, s, 0.37f, n); } },
        { "ew_max", [] (float* d, float* s, int n) { BlkDsp::max (d, s, n); } },
        { "ew_min", [] (float* d, float* s, int n) { BlkDsp::min (d, s, n); } },
        { "ew_limit", [] (float* d, float*, int n) { BlkDsp::limit (d, n, 1.5f, -0.25f); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        // Loaded again for each case, because the previous routine has overwritten its
        // destination.
        auto d = vectorCoreReference().getFloat ("ew_d");
        auto s = vectorCoreReference().getFloat ("ew_s");
        c.run (d.data(), s.data(), static_cast<int> (d.size()));
        expectSameBits (d, vectorCoreReference().getFloat (c.expected));
    }

    auto inverse = vectorCoreReference().getFloat ("ew_d");
    // The stored reciprocals cover only the nonzero inputs, so the lengths match after this
    // removal. Reciprocals of zero are checked in the sign-bit test below.
    inverse.erase (inverse.begin(), inverse.begin() + 2);  // the two zeros
    BlkDsp::finv (inverse.data(), static_cast<int> (inverse.size()));
    expectSameBits (inverse, vectorCoreReference().getFloat ("ew_finv"));

    // Square root, like the basic operations, is correctly rounded under IEEE 754, which is why an
    // exact bit match can be demanded here and not for the functions in the next test.
    auto roots = vectorCoreReference().getFloat ("ew_positive");
    BlkDsp::fsqrt (roots.data(), static_cast<int> (roots.size()));
    expectSameBits (roots, vectorCoreReference().getFloat ("ew_sqrt"));
}

TEST (BlkDspElementWise, ElementaryFunctionsAreWithinTwoUlpOfDouble)
{
    auto exps = vectorCoreReference().getFloat ("ew_exp_in");
    BlkDsp::fexp (exps.data(), static_cast<int> (exps.size()));
    // The reference is kept in double and rounded to float only at the comparison, so the distance
    // counts float steps from the best available float result.
    const auto expected = vectorCoreReference().get ("ew_exp");
    for (std::size_t i = 0; i < exps.size(); ++i)
        EXPECT_LE (tovren_test::ulpDistance (exps[i], static_cast<float> (expected[i])), 2.0) << i;

    auto sines = vectorCoreReference().getFloat ("ew_d");
    BlkDsp::fsin (sines.data(), static_cast<int> (sines.size()));
    const auto expectedSines = vectorCoreReference().get ("ew_sin");
    for (std::size_t i = 0; i < sines.size(); ++i)
        EXPECT_LE (tovren_test::ulpDistance (sines[i], static_cast<float> (expectedSines[i])), 2.0) << i;

    float angles[] = { 0.0f, 1.0f, -2.0f };
    BlkDsp::fcos (angles, 3);
    // The cosine of zero must be exactly 1; the other two angles get a tolerance of about one
    // float step near 1.
    EXPECT_EQ (angles[0], 1.0f);
    EXPECT_NEAR (angles[1], std::cos (1.0), 1.0e-7);
    EXPECT_NEAR (angles[2], std::cos (-2.0), 1.0e-7);
}

// Overlapping arrays must give what a forward loop i = 0 ... n - 1 gives (copy: what memmove gives).
TEST (BlkDspElementWise, OverlappingArraysActLikeAForwardLoop)
{
    // In op, x is the destination element and y the source element, so sub is x - y. The operation
    // runs one element at a time in the reference loop.
    struct Case { const char* name; std::function<void (float*, float*, int)> run; std::function<float (float, float)> op; };
    const Case cases[] = {
        { "add", [] (float* d, float* s, int n) { BlkDsp::add (d, s, n); }, [] (float x, float y) { return y + x; } },
        { "sub", [] (float* d, float* s, int n) { BlkDsp::sub (d, s, n); }, [] (float x, float y) { return x - y; } },
        { "mul", [] (float* d, float* s, int n) { BlkDsp::mul (d, s, n); }, [] (float x, float y) { return y * x; } },
        { "mac", [] (float* d, float* s, int n) { BlkDsp::mac (d, s, 0.5f, n); }, [] (float x, float y) { return y * 0.5f + x; } },
        { "max", [] (float* d, float* s, int n) { BlkDsp::max (d, s, n); }, [] (float x, float y) { return x > y ? x : y; } },
        { "min", [] (float* d, float* s, int n) { BlkDsp::min (d, s, n); }, [] (float x, float y) { return x < y ? x : y; } },
    };
    // 67 is not a multiple of 4, 8 or 16, so code that works in blocks of those sizes must also
    // handle a remainder.
    constexpr int n = 67;
    for (const auto& c : cases)
        for (const int shift : { -5, -1, 0, 1, 3 })
        {
            SCOPED_TRACE (testing::Message() << c.name << " with the source " << shift << " elements from the destination");
            // Eight spare elements on each side keep the shifted source inside the array: a shift
            // of -5 starts at index 3, and a shift of 3 ends at index 77 of 83.
            std::vector<float> actual (n + 16), expected;
            // No value falls below 0.5. With a shift of -1 the multiplication becomes a running
            // product, and even if that overflows to infinity it never meets a zero, so no NaN
            // arises to spoil the comparison.
            for (std::size_t i = 0; i < actual.size(); ++i)
                actual[i] = 1.0f + static_cast<float> ((i * 37) % 11) - 0.25f * static_cast<float> (i % 3);
            expected = actual;
            float* d = actual.data() + 8;
            c.run (d, d + shift, n);
            float* e = expected.data() + 8;
            // With a negative shift, later steps read elements this loop has already written: a
            // shift of -1 turns add into a running sum. A routine that loads several elements at
            // once would see old values there and give a different result.
            for (int i = 0; i < n; ++i)
                e[i] = c.op (e[i], e[i + shift]);
            // The whole arrays are compared, margins included, so a write outside the n elements
            // fails as well.
            EXPECT_EQ (actual, expected);
        }

    for (const int shift : { 1, -1, 5 })
    {
        SCOPED_TRACE (testing::Message() << "copy shifted by " << shift);
        std::vector<float> data (40), expected (40);
        for (int i = 0; i < 40; ++i)
            data[static_cast<std::size_t> (i)] = static_cast<float> (i);
        expected = data;
        for (int i = 0; i < 20; ++i)  // a block move, read completely before written
            expected[static_cast<std::size_t> (10 + shift + i)] = static_cast<float> (10 + i);
        // Unlike the arithmetic routines, copy must not behave as a forward loop: with a shift of
        // 1, such a loop would spread element 10 over the whole destination.
        BlkDsp::copy (data.data() + 10 + shift, data.data() + 10, 20);
        EXPECT_EQ (data, expected);
    }
}

TEST (BlkDspElementWise, ClampsAndPrunesAsDocumented)
{
    // The arguments are the upper limit, then the lower one. The reversed limits further down fix
    // the order of the two steps: taking the minimum with hi and then the maximum with lo yields
    // lo, while the other order would yield hi.
    auto d = tovren_test::floats ({ -3.0f, -1.0f, 0.5f, 2.0f });
    BlkDsp::limit (d.data(), 4, 1.0f, -1.0f);
    EXPECT_EQ (d, tovren_test::floats ({ -1.0f, -1.0f, 0.5f, 1.0f }));
    BlkDsp::limit (d.data(), 4, -1.0f, 1.0f);  // lo above hi: lo wins everywhere
    EXPECT_EQ (d, tovren_test::floats ({ 1.0f, 1.0f, 1.0f, 1.0f }));

    // Values whose magnitude is below the threshold are replaced by the third argument with the
    // sign of the original. With a replacement of zero, the equality check accepts either sign of
    // zero. The value -0.002 survives because its magnitude is above 0.001.
    auto small = tovren_test::floats ({ 0.0005f, -0.0005f, -0.0f, 0.5f, -0.002f });
    auto zeroed = small;
    BlkDsp::prune (zeroed.data(), 0.001f, 0.0f, 5);
    EXPECT_EQ (zeroed, tovren_test::floats ({ 0.0f, 0.0f, 0.0f, 0.5f, -0.002f }));
    BlkDsp::prune (small.data(), 0.001f, 1.0e-6f, 5);
    EXPECT_EQ (small, tovren_test::floats ({ 1.0e-6f, -1.0e-6f, 1.0e-6f, 0.5f, -0.002f }));  // -0 counts as >= 0
}

TEST (BlkDspElementWise, SignAndMagnitudeWorkOnTheSignBit)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The value -1.0e-40 is subnormal; it must give -1 even where arithmetic would flush it to
    // zero, since only the sign bit counts.
    float signs[] = { 0.0f, -0.0f, 3.5f, -1.0e-40f, nan, -nan };
    BlkDsp::sgn (signs, 6);
    EXPECT_EQ (signs[0], 1.0f);
    EXPECT_EQ (signs[1], -1.0f);
    EXPECT_EQ (signs[2], 1.0f);
    EXPECT_EQ (signs[3], -1.0f);
    // Which sign a NaN carries is not fixed across platforms, so only the magnitude of the result
    // is checked.
    EXPECT_EQ (std::fabs (signs[4]), 1.0f);
    EXPECT_EQ (std::fabs (signs[5]), 1.0f);

    float magnitudes[] = { -0.0f, -2.0f, 2.0f };
    BlkDsp::abs (magnitudes, 3);
    // Compared as bits because -0.0f == 0.0f is true, and a sign bit left set would go unnoticed.
    EXPECT_EQ (floatBits (magnitudes[0]), 0u);
    EXPECT_EQ (magnitudes[1], 2.0f);
    EXPECT_EQ (magnitudes[2], 2.0f);

    float inverses[] = { 0.0f, -0.0f, 4.0f };
    BlkDsp::finv (inverses, 3);
    EXPECT_EQ (inverses[0], std::numeric_limits<float>::infinity());
    EXPECT_EQ (inverses[1], -std::numeric_limits<float>::infinity());
    EXPECT_EQ (inverses[2], 0.25f);
}

TEST (BlkDspConversions, FloatToIntRoundsHalvesAwayAndSaturates)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { float in; int out; };
    // Halves go away from zero, out-of-range values stop at the int limits, and NaN gives 0. The
    // input 0.49999997 gives 1: adding 0.5 in float lands midway between two floats and rounds to
    // 1.0. 2147483520 is the largest float below 2^31; the next one, 2^31 itself, no longer fits
    // an int and must saturate, since converting it directly is undefined in C++.
    const Case cases[] = {
        { 2.5f, 3 }, { -2.5f, -3 }, { -0.5f, -1 }, { 0.49999997f, 1 }, { 0.4f, 0 }, { -0.4f, 0 },
        { 1.5f, 2 }, { -1.49f, -1 }, { 3.0e9f, INT_MAX }, { -3.0e9f, INT_MIN },
        { 2147483520.0f, 2147483520 }, { -2147483648.0f, INT_MIN }, { 2147483648.0f, INT_MAX },
        { inf, INT_MAX }, { -inf, INT_MIN }, { std::numeric_limits<float>::quiet_NaN(), 0 },
        { -std::numeric_limits<float>::quiet_NaN(), 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in);
        float in = c.in;
        // A starting value that no case expects, so a call that writes nothing cannot pass.
        int out = 12345;
        BlkDsp::ftoi (&out, &in, 1);
        EXPECT_EQ (out, c.out);
    }
}

TEST (BlkDspConversions, WidenNarrowAndIntToFloatRoundToNearest)
{
    const auto wide = vectorCoreReference().get ("ew_wide");
    std::vector<double> source (wide.begin(), wide.end());
    std::vector<float> narrowed (source.size());
    BlkDsp::dtof (narrowed.data(), source.data(), static_cast<int> (source.size()));
    expectSameBits (narrowed, vectorCoreReference().getFloat ("ew_dtof"));

    std::vector<double> widened (narrowed.size());
    BlkDsp::ftod (widened.data(), narrowed.data(), static_cast<int> (narrowed.size()));
    // Every float is exactly representable as a double, so widening has to be exact.
    for (std::size_t i = 0; i < widened.size(); ++i)
        EXPECT_EQ (widened[i], static_cast<double> (narrowed[i]));

    // Above 2^24 floats are two apart, so odd integers fall midway and go to the even neighbour:
    // 16777217 becomes 16777216, and -16777219 becomes -16777220. INT_MAX rounds up to 2^31, while
    // INT_MIN is a power of two and stays exact.
    int ints[] = { 16777217, -16777219, INT_MAX, INT_MIN, 7 };
    float out[5];
    BlkDsp::itof (out, ints, 5);
    EXPECT_EQ (out[0], 16777216.0f);
    EXPECT_EQ (out[1], -16777220.0f);
    EXPECT_EQ (out[2], 2147483648.0f);
    EXPECT_EQ (out[3], -2147483648.0f);
    EXPECT_EQ (out[4], 7.0f);
}

TEST (BlkDspConversions, InterleaveAndDeinterleaveAreInverse)
{
    for (const int stride : { 2, 3 })
        for (const int offset : { 0, 1 })
        {
            SCOPED_TRACE (testing::Message() << "stride " << stride << ", offset " << offset);
            auto channel = tovren_test::floats ({ 1.0f, 2.0f, 3.0f, 4.0f });
            // Filled with -1 so that the loop can tell that slots of other channels are left
            // alone. With stride 3 and offset 1 the frames begin -1, 1, -1, -1, 2, -1.
            std::vector<float> frames (static_cast<std::size_t> (4 * stride), -1.0f);
            BlkDsp::interleave (frames.data(), channel.data(), 4, stride, offset);
            for (int i = 0; i < 4 * stride; ++i)
                EXPECT_EQ (frames[static_cast<std::size_t> (i)], i % stride == offset ? static_cast<float> (i / stride + 1) : -1.0f) << i;
            std::vector<float> back (4);
            BlkDsp::deinterleave (back.data(), frames.data(), 4, stride, offset);
            EXPECT_EQ (back, channel);
        }
}

TEST (BlkDspElementWise, ReverseAndSwapMoveWholeArrays)
{
    // Covers the empty array, where data() may be null, and both parities: an odd length has a
    // middle element that stays in place.
    for (const int n : { 0, 1, 2, 5, 6 })
    {
        std::vector<float> d (static_cast<std::size_t> (n)), expected (d.size());
        for (int i = 0; i < n; ++i)
        {
            d[static_cast<std::size_t> (i)] = static_cast<float> (i);
            expected[static_cast<std::size_t> (i)] = static_cast<float> (n - 1 - i);
        }
        BlkDsp::reverse (d.data(), n);
        EXPECT_EQ (d, expected) << n;
    }
    auto a = tovren_test::floats ({ 1.0f, 2.0f, 3.0f });
    auto b = tovren_test::floats ({ 4.0f, 5.0f, 6.0f });
    BlkDsp::swap (a.data(), b.data(), 3);
    EXPECT_EQ (a, tovren_test::floats ({ 4.0f, 5.0f, 6.0f }));
    EXPECT_EQ (b, tovren_test::floats ({ 1.0f, 2.0f, 3.0f }));
}

TEST (BlkDspRemap, MaplinSendsTheInputEndsToTheOutputEnds)
{
    // The argument order is output high and low, then input high and low. The midpoint of -32768
    // and 32767 is -0.5, so that is the input that maps to 0.
    auto d = tovren_test::floats ({ 32767.0f, -32768.0f, -0.5f });
    BlkDsp::maplin (d.data(), 3, 1.0f, -1.0f, 32767.0f, -32768.0f);
    EXPECT_FLOAT_EQ (d[0], 1.0f);
    EXPECT_FLOAT_EQ (d[1], -1.0f);
    EXPECT_NEAR (d[2], 0.0f, 1.0e-6f);

    // When the input ends coincide there is no slope to compute, and every element becomes the
    // midpoint of the output range, (4 + 2) / 2 = 3, however large the input.
    auto coincident = tovren_test::floats ({ 5.0f, -1.0e30f, 1.0e30f });
    BlkDsp::maplin (coincident.data(), 3, 4.0f, 2.0f, 5.0f, 5.0f);  // no division by zero
    EXPECT_EQ (coincident, tovren_test::floats ({ 3.0f, 3.0f, 3.0f }));
}

TEST (BlkDspRemap, CrossfadesRunFromTheFirstArrayToTheSecond)
{
    auto a = tovren_test::floats ({ 2.0f, 2.0f });
    auto b = tovren_test::floats ({ 6.0f, 6.0f });
    // The weight of the second array runs from 0 to 1, both ends included, so two elements give
    // the pure first and the pure second value. A single element has no ramp and gets the average,
    // (2 + 6) / 2 = 4.
    BlkDsp::xfade (a.data(), b.data(), 2);
    EXPECT_EQ (a, tovren_test::floats ({ 2.0f, 6.0f }));
    BlkDsp::xfade (a.data(), b.data(), 1);
    EXPECT_EQ (a[0], 4.0f);

    // With 101 elements the weight is i / 100, so fading from zeros to ones exposes the ramp
    // itself.
    std::vector<float> ramp (101, 0.0f), ones (101, 1.0f);
    BlkDsp::xfade (ramp.data(), ones.data(), 101);
    for (int i = 0; i < 101; ++i)
        EXPECT_NEAR (ramp[static_cast<std::size_t> (i)], i / 100.0, 1.0e-6) << i;

    // Here the caller supplies the weights of the second array: 1 + 0.5·(3 - 1) = 2 and 1 +
    // 0.25·(5 - 1) = 2.
    auto weighted = tovren_test::floats ({ 1.0f, 1.0f });
    auto target = tovren_test::floats ({ 3.0f, 5.0f });
    auto weights = tovren_test::floats ({ 0.5f, 0.25f });
    BlkDsp::xfade (weighted.data(), target.data(), weights.data(), 2);
    EXPECT_EQ (weighted, tovren_test::floats ({ 2.0f, 2.0f }));

    // Fading ones against zeros isolates one gain at a time: first the falling one, then, with the
    // arrays exchanged, the rising one. Halfway, both equal the square root of one half.
    auto gainsA = tovren_test::floats ({ 1.0f, 1.0f, 1.0f });
    auto zeros = tovren_test::floats ({ 0.0f, 0.0f, 0.0f });
    BlkDsp::pxfade (gainsA.data(), zeros.data(), 3);
    EXPECT_EQ (gainsA[0], 1.0f);
    EXPECT_EQ (gainsA[1], 0.70710677f);
    EXPECT_NEAR (gainsA[2], 0.0f, 1.0e-7f);
    auto gainsB = tovren_test::floats ({ 0.0f, 0.0f, 0.0f });
    auto ones3 = tovren_test::floats ({ 1.0f, 1.0f, 1.0f });
    BlkDsp::pxfade (gainsB.data(), ones3.data(), 3);
    EXPECT_EQ (gainsB[0], 0.0f);
    EXPECT_EQ (gainsB[1], 0.70710677f);
    EXPECT_EQ (gainsB[2], 1.0f);

    // Over a long fade the gains stay on the unit circle: uncorrelated signals keep their power.
    constexpr int n = 4097;
    std::vector<float> cosines (n, 1.0f), sines (n, 0.0f), unit (n, 1.0f), none (n, 0.0f);
    BlkDsp::pxfade (cosines.data(), none.data(), n);
    BlkDsp::pxfade (sines.data(), unit.data(), n);
    for (int i = 0; i < n; ++i)
    {
        const double c = cosines[static_cast<std::size_t> (i)], s = sines[static_cast<std::size_t> (i)];
        // The fatal form stops at the first bad element, which avoids thousands of failure
        // messages from one broken gain curve.
        ASSERT_NEAR (c * c + s * s, 1.0, 1.0e-6) << i;
    }
    EXPECT_NEAR (sines.back(), 1.0f, 1.0e-7f);

    // A single element takes the halfway gain on both sides, so two ones add up to about 1.414
    // instead of 1.
    auto single = tovren_test::floats ({ 1.0f });
    auto other = tovren_test::floats ({ 1.0f });
    BlkDsp::pxfade (single.data(), other.data(), 1);
    EXPECT_EQ (single[0], 2.0f * 0.70710677f);
}

TEST (BlkDspPowerOfTwo, NextHigherPowerIsClampedToTwoToThe30)
{
    struct Case { int in; int out; };
    // Powers of two map to themselves and other values go up, so 5 gives 8. Zero and negative
    // inputs give 1. Above 2^30 the result stays there, because 2^31 does not fit an int.
    const Case cases[] = {
        { INT_MIN, 1 }, { -5, 1 }, { 0, 1 }, { 1, 1 }, { 2, 2 }, { 5, 8 }, { 1024, 1024 }, { 1025, 2048 },
        { (1 << 30) - 1, 1 << 30 }, { 1 << 30, 1 << 30 }, { (1 << 30) + 1, 1 << 30 }, { INT_MAX, 1 << 30 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (BlkDsp::nexthipow2 (c.in), c.out) << c.in;
}

TEST (BlkDspElementWise, ConstantsAndZeroCountsTouchOnlyTheirElements)
{
    // The last element lies beyond every count used and must keep its 99. The first follows (1 +
    // 1)·2 - 0.5 = 3.5.
    auto d = tovren_test::floats ({ 1.0f, 2.0f, 3.0f, 99.0f });
    BlkDsp::add (d.data(), 1.0f, 3);
    BlkDsp::mul (d.data(), 2.0f, 3);
    BlkDsp::sub (d.data(), 0.5f, 3);
    EXPECT_EQ (d, tovren_test::floats ({ 3.5f, 5.5f, 7.5f, 99.0f }));
    BlkDsp::set (d.data(), -1.0f, 2);
    EXPECT_EQ (d, tovren_test::floats ({ -1.0f, -1.0f, 7.5f, 99.0f }));
    // Counts of zero and below must do nothing. A negative count turned into an unsigned size
    // would become huge and run far past the array.
    BlkDsp::set (d.data(), 0.0f, 0);
    BlkDsp::copy (d.data(), d.data() + 1, 0);
    BlkDsp::add (d.data(), d.data() + 1, -3);
    EXPECT_EQ (d, tovren_test::floats ({ -1.0f, -1.0f, 7.5f, 99.0f }));
}

} // namespace
