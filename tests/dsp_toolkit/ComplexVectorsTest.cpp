/*
 * Checks the complex vector routines of BlkDsp, which work on interleaved floats, real part first,
 * with lengths counted in points. Results are compared with stored reference vectors in units in
 * the last place, with a plain block summation bit by bit, and with small cases worked out by
 * hand. The last tests cover arrays that overlap, where the order of reading and writing decides
 * the result. Many routines overwrite their first argument, so the inputs are fetched or built
 * anew where needed.
 */
#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include "support/VectorCoreSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{

using icstdsp::BlkDsp;
using tovren_test::vectorCoreReference;
using icstdsp::cpx;
using tovren_test::floatBits;
using tovren_test::floats;

// The double reference is rounded to float first, so the distance is counted in float steps from
// the best single precision result. A size mismatch leaves only this helper; the calling test goes
// on.
void expectWithinUlps (const std::vector<float>& actual, const std::vector<double>& expected, double ulps)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_LE (tovren_test::ulpDistance (actual[i], static_cast<float> (expected[i])), ulps)
            << "element " << i << ": " << actual[i] << " vs " << expected[i];
}

TEST (BlkDspComplex, ArithmeticMatchesNumpyComplex64)
{
    struct Case { const char* expected; std::function<void (float*, float*, int)> run; };
    // All cases share one signature; the multiplication by a constant ignores the second array.
    // The constant is the same for cpxmul and cpxmac, which adds w times the constant to z.
    const Case cases[] = {
        { "cx_mul", [] (float* z, float* w, int n) { BlkDsp::cpxmul (z, w, n); } },
        { "cx_mulc", [] (float* z, float*, int n) { BlkDsp::cpxmul (z, cpx { 0.75f, -1.25f }, n); } },
        { "cx_mac", [] (float* z, float* w, int n) { BlkDsp::cpxmac (z, w, cpx { 0.75f, -1.25f }, n); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        auto z = vectorCoreReference().getFloat ("cx_z");
        auto w = vectorCoreReference().getFloat ("cx_w");
        c.run (z.data(), w.data(), static_cast<int> (z.size() / 2));
        // Same formulas in the same precision; a rounding step apart at most where numpy orders
        // the two products of a component differently.
        expectWithinUlps (z, vectorCoreReference().get (c.expected), 1.0);
    }

    // A fresh copy, as the cases above changed theirs in place.
    auto z = vectorCoreReference().getFloat ("cx_z");
    const int n = static_cast<int> (z.size() / 2);
    std::vector<float> magnitudes (static_cast<std::size_t> (n)), phases (static_cast<std::size_t> (n));
    BlkDsp::cpxmag (magnitudes.data(), z.data(), n);
    BlkDsp::cpxarg (phases.data(), z.data(), n);
    expectWithinUlps (magnitudes, vectorCoreReference().get ("cx_mag"), 2.0);
    expectWithinUlps (phases, vectorCoreReference().get ("cx_arg"), 2.0);

    auto w = vectorCoreReference().getFloat ("cx_w");
    const cpx total = BlkDsp::cpxsum (z.data(), n);
    const cpx dot = BlkDsp::cpxdotp (z.data(), w.data(), n);
    // Absolute bounds are used for the sums, because terms can cancel and the order of addition
    // affects the last digits.
    EXPECT_NEAR (total.re, vectorCoreReference().get ("cx_sum")[0], 1.0e-5);
    EXPECT_NEAR (total.im, vectorCoreReference().get ("cx_sum")[1], 1.0e-5);
    EXPECT_NEAR (dot.re, vectorCoreReference().get ("cx_dotp")[0], 1.0e-5);
    EXPECT_NEAR (dot.im, vectorCoreReference().get ("cx_dotp")[1], 1.0e-5);
}

TEST (BlkDspComplex, ReductionsFollowTheRunsOfPoints)
{
    // Bit-identical to the plain block order: 8 points a run for the sum, 4 for the dot product,
    // each component on its own.
    for (const int n : { 0, 1, 3, 4, 5, 8, 9, 63, 64, 65, 300 })
    {
        SCOPED_TRACE (testing::Message() << "n = " << n);
        std::vector<float> z (static_cast<std::size_t> (2 * n)), w (z.size());
        for (std::size_t i = 0; i < z.size(); ++i)
        {
            // The factor ranges from 1 to 256, and with magnitudes this uneven a different order
            // of addition tends to change the rounded result.
            z[i] = std::sin (0.7f * static_cast<float> (i)) * std::exp2 (static_cast<float> (i % 9));
            w[i] = std::cos (1.3f * static_cast<float> (i)) * 0.1f;
        }
        auto plain = [n] (int run, auto term) { return tovren_test::plainBlockSum (n, run, term); };
        const float* a = z.data();
        const float* b = w.data();
        const cpx total = BlkDsp::cpxsum (z.data(), n);
        EXPECT_EQ (floatBits (total.re), floatBits (plain (8, [a] (int k) { return a[2 * k]; })));
        EXPECT_EQ (floatBits (total.im), floatBits (plain (8, [a] (int k) { return a[2 * k + 1]; })));
        const cpx dot = BlkDsp::cpxdotp (z.data(), w.data(), n);
        // The second factor is conjugated: for a + bi and c + di the terms are ac + bd and bc -
        // ad.
        EXPECT_EQ (floatBits (dot.re), floatBits (plain (4, [a, b] (int k) { return a[2 * k] * b[2 * k] + a[2 * k + 1] * b[2 * k + 1]; })));
        EXPECT_EQ (floatBits (dot.im), floatBits (plain (4, [a, b] (int k) { return a[2 * k + 1] * b[2 * k] - a[2 * k] * b[2 * k + 1]; })));

        // The energy family is the real one over 2n floats, divided by the number of points.
        EXPECT_EQ (floatBits (BlkDsp::cpxenergy (z.data(), n)), floatBits (BlkDsp::energy (z.data(), 2 * n)));
        // For no points the mean would be 0 / 0, and NaN is no basis for a comparison of bits. The
        // empty case is checked separately below: NaN for the root mean square, 0 for the norm.
        if (n > 0)
            EXPECT_EQ (floatBits (BlkDsp::cpxpower (z.data(), n)), floatBits (BlkDsp::energy (z.data(), 2 * n) / static_cast<float> (n)));
    }
    EXPECT_TRUE (std::isnan (BlkDsp::cpxrms (nullptr, 0)));
    EXPECT_EQ (BlkDsp::cpxnorm (nullptr, 0), 0.0f);

    // The points 3 and 4i have energy 25, so the power is 25 / 2 = 12.5, and normalizing divides
    // by the norm 5.
    auto v = floats ({ 3.0f, 0.0f, 0.0f, 4.0f });
    EXPECT_EQ (BlkDsp::cpxpower (v.data(), 2), 12.5f);
    BlkDsp::cpxnormalize (v.data(), 2);
    EXPECT_EQ (v, floats ({ 0.6f, 0.0f, 0.0f, 0.8f }));
}

TEST (BlkDspComplex, DocumentedSmallCases)
{
    // (1 + 2i)(3 + 4i) = 3 - 8 + (4 + 6)i = -5 + 10i. The dot product below conjugates 3 + 4i
    // instead and gives 11 + 2i.
    auto z = floats ({ 1.0f, 2.0f });
    auto w = floats ({ 3.0f, 4.0f });
    BlkDsp::cpxmul (z.data(), w.data(), 1);
    EXPECT_EQ (z, floats ({ -5.0f, 10.0f }));
    auto acc = floats ({ 0.0f, 0.0f });
    auto unit = floats ({ 1.0f, 2.0f });
    BlkDsp::cpxmac (acc.data(), unit.data(), cpx { 3.0f, 4.0f }, 1);
    EXPECT_EQ (acc, floats ({ -5.0f, 10.0f }));
    const cpx dot = BlkDsp::cpxdotp (unit.data(), w.data(), 1);
    EXPECT_EQ (dot.re, 11.0f);
    EXPECT_EQ (dot.im, 2.0f);

    auto conj = floats ({ 1.0f, 0.0f });
    BlkDsp::cpxconj (conj.data(), 1);
    // Comparing bits is needed here, since 0.0f == -0.0f holds and would hide a sign that was not
    // flipped.
    EXPECT_EQ (floatBits (conj[1]), floatBits (-0.0f));

    // The phase is kept and the magnitude replaced: 3 + 4i has magnitude 5, so asking for 10
    // doubles it. A zero point has no phase and stays zero instead of becoming NaN.
    auto combined = floats ({ 3.0f, 4.0f, 0.0f, 0.0f });
    auto magnitudes = floats ({ 10.0f, 5.0f });
    BlkDsp::cpxcombine (combined.data(), magnitudes.data(), 2);
    EXPECT_EQ (combined, floats ({ 6.0f, 8.0f, 0.0f, 0.0f }));

    // The first point has a magnitude of about 0.71, below the limit 1, and is replaced by the
    // given real value with imaginary part 0; its phase is not kept. The second, about 1.41,
    // stays.
    auto pruned = floats ({ 0.5f, 0.5f, 1.0f, 1.0f });
    auto replaced = pruned;
    BlkDsp::cpxprune (pruned.data(), 1.0f, 0.0f, 2);
    EXPECT_EQ (pruned, floats ({ 0.0f, 0.0f, 1.0f, 1.0f }));
    BlkDsp::cpxprune (replaced.data(), 1.0f, 2.0f, 2);
    EXPECT_EQ (replaced, floats ({ 2.0f, 0.0f, 1.0f, 1.0f }));

    auto angles = floats ({ -1.0f, 0.0f, 0.0f, -1.0f });
    std::vector<float> phases (2);
    BlkDsp::cpxarg (phases.data(), angles.data(), 2);
    EXPECT_EQ (phases[0], 3.14159265f);
    EXPECT_EQ (phases[1], -1.57079633f);

    // Both points become 1.5 - 0.5i, then the first alone loses 1. Next the first takes in the
    // second, giving 2 - i, and the second subtracts that new value: 1.5 - 2 = -0.5 and -0.5 + 1 =
    // 0.5.
    auto filled = floats ({ 9.0f, 9.0f, 9.0f, 9.0f });
    BlkDsp::cpxset (filled.data(), cpx { 1.0f, -1.0f }, 2);
    BlkDsp::cpxadd (filled.data(), cpx { 0.5f, 0.5f }, 2);
    BlkDsp::cpxsub (filled.data(), cpx { 1.0f, 0.0f }, 1);
    EXPECT_EQ (filled, floats ({ 0.5f, -0.5f, 1.5f, -0.5f }));
    BlkDsp::cpxadd (filled.data(), filled.data() + 2, 1);
    BlkDsp::cpxsub (filled.data() + 2, filled.data(), 1);
    EXPECT_EQ (filled, floats ({ 2.0f, -1.0f, -0.5f, 0.5f }));
}

TEST (BlkDspComplex, InverseOfZeroAndTinyPoints)
{
    // The inverse of 2i is -0.5i. The square of 1e-20 is about 1e-40, below the normal float
    // range, yet the result must be exactly 1e20. Zero has no inverse and yields NaN in both
    // parts.
    auto points = floats ({ 0.0f, 2.0f, 1.0e-20f, 0.0f, 0.0f, 0.0f });
    BlkDsp::cpxinv (points.data(), 3, false);
    EXPECT_EQ (points[0], 0.0f);
    EXPECT_EQ (points[1], -0.5f);
    EXPECT_EQ (points[2], 1.0e20f);
    EXPECT_EQ (floatBits (points[3]), floatBits (-0.0f));
    EXPECT_TRUE (std::isnan (points[4]));
    EXPECT_TRUE (std::isnan (points[5]));

    // Points whose squared magnitude underflows single precision invert through double range.
    auto tiny = vectorCoreReference().getFloat ("cx_tiny");
    const auto expected = vectorCoreReference().get ("cx_tiny_inv");
    BlkDsp::cpxinv (tiny.data(), static_cast<int> (tiny.size() / 2), true);
    for (std::size_t i = 0; i < tiny.size(); ++i)
    {
        const auto want = static_cast<float> (expected[i]);
        // An infinite reference value has to be matched exactly, including its sign; finite ones
        // may be two float steps away.
        if (std::isinf (want))
            EXPECT_EQ (tiny[i], want) << i;
        else
            EXPECT_LE (tovren_test::ulpDistance (tiny[i], want), 2.0) << i << ": " << tiny[i] << " vs " << want;
    }
}

TEST (BlkDspComplex, ConversionsAllowTheDocumentedInPlaceUse)
{
    std::vector<float> z = { 1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f };
    // Expanding in place has to start at the last point: writing point 0 first would put its zero
    // imaginary part over the 2 that has not been read yet. A null array stands for zeros in that
    // component.
    BlkDsp::realtocpx (z.data(), z.data(), nullptr, 3);  // expands the first three floats in place
    EXPECT_EQ (z, floats ({ 1.0f, 0.0f, 2.0f, 0.0f, 3.0f, 0.0f }));
    auto im = floats ({ 7.0f, 8.0f });
    std::vector<float> onlyIm (4, -1.0f);
    BlkDsp::realtocpx (onlyIm.data(), nullptr, im.data(), 2);
    EXPECT_EQ (onlyIm, floats ({ 0.0f, 7.0f, 0.0f, 8.0f }));

    // Compaction onto the array itself, running forward.
    for (int which = 0; which < 4; ++which)
    {
        // Point k is read from floats 2k and 2k + 1 and its result goes to float k, so a forward
        // pass does not overwrite input it still needs.
        auto data = floats ({ 3.0f, 4.0f, -1.0f, 0.0f, 0.0f, 2.0f });
        const std::vector<float> expected[] = {
            floats ({ 3.0f, -1.0f, 0.0f }), floats ({ 4.0f, 0.0f, 2.0f }),
            floats ({ 5.0f, 1.0f, 2.0f }), floats ({ 25.0f, 1.0f, 4.0f }),
        };
        switch (which)
        {
            case 0: BlkDsp::cpxre (data.data(), data.data(), 3); break;
            case 1: BlkDsp::cpxim (data.data(), data.data(), 3); break;
            case 2: BlkDsp::cpxmag (data.data(), data.data(), 3); break;
            default: BlkDsp::cpxpow (data.data(), data.data(), 3); break;
        }
        // Only the first three floats are results; what lies behind them is not part of the check.
        data.resize (3);
        EXPECT_EQ (data, expected[which]) << which;
    }

    auto mags = floats ({ 2.0f, 1.0f });
    auto phs = floats ({ 0.0f, 1.5707964f });
    std::vector<float> polar (4);
    BlkDsp::cpxptc (polar.data(), mags.data(), phs.data(), 2);
    EXPECT_EQ (polar[0], 2.0f);
    EXPECT_EQ (polar[1], 0.0f);
    // The float nearest to pi / 2 is slightly too large, so its cosine is about -4.4e-8 rather
    // than 0.
    EXPECT_NEAR (polar[2], 0.0f, 1.0e-7f);
    EXPECT_EQ (polar[3], 1.0f);

    // Copy as a block move, also across an overlap; swap exchanges whole points.
    auto moved = floats ({ 1.0f, 2.0f, 3.0f, 4.0f, 0.0f, 0.0f });
    // Source and target share one point. A naive forward copy would read it after overwriting it
    // and end with 1, 2 three times.
    BlkDsp::cpxcopy (moved.data() + 2, moved.data(), 2);
    EXPECT_EQ (moved, floats ({ 1.0f, 2.0f, 1.0f, 2.0f, 3.0f, 4.0f }));
    BlkDsp::cpxswap (moved.data(), moved.data() + 4, 1);
    EXPECT_EQ (moved, floats ({ 3.0f, 4.0f, 1.0f, 2.0f, 1.0f, 2.0f }));
}

// Whatever the arrays' distance (overlapping by a point either way, the same array, or disjoint
// and so vectorised), every point gets exactly the documented formula, as in a forward loop.
TEST (BlkDspComplex, PairOperationsActLikeAForwardLoopAtAnyDistance)
{
    const cpx c { 0.3f, -1.7f };
    struct Case { const char* name; std::function<void (float*, float*, int)> run; std::function<cpx (float, float, float, float)> formula; };
    const Case cases[] = {
        { "cpxadd", [] (float* z, float* w, int n) { BlkDsp::cpxadd (z, w, n); },
          [] (float zr, float zi, float wr, float wi) { return cpx { zr + wr, zi + wi }; } },
        { "cpxsub", [] (float* z, float* w, int n) { BlkDsp::cpxsub (z, w, n); },
          [] (float zr, float zi, float wr, float wi) { return cpx { zr - wr, zi - wi }; } },
        { "cpxmul", [] (float* z, float* w, int n) { BlkDsp::cpxmul (z, w, n); },
          [] (float zr, float zi, float wr, float wi) { return cpx { zr * wr - zi * wi, zi * wr + zr * wi }; } },
        { "cpxmac", [c] (float* z, float* w, int n) { BlkDsp::cpxmac (z, w, c, n); },
          [c] (float zr, float zi, float wr, float wi) { return cpx { zr + (wr * c.re - wi * c.im), zi + (wi * c.re + wr * c.im) }; } },
    };
    constexpr int n = 9;
    for (const auto& op : cases)
        for (const int shift : { -1, 0, 1, 12 })
        {
            SCOPED_TRACE (testing::Message() << op.name << ", second array " << shift << " points away");
            // Room for 25 points. z starts at point 2, so a shift of -1 stays inside the array,
            // and a shift of 12 ends at point 22 without touching z's nine points.
            std::vector<float> data (2 * (n + 16)), expected;
            for (std::size_t i = 0; i < data.size(); ++i)
                data[i] = std::sin (1.37f * static_cast<float> (i)) * 3.0f;
            expected = data;
            float* z = data.data() + 4;
            op.run (z, z + 2 * shift, n);
            float* e = expected.data() + 4;
            for (int k = 0; k < n; ++k)
            {
                // Both parts are computed before either is stored, which matters at shift 0, where
                // the product needs the old real part twice. At shift -1 each point reads the one
                // just written, so cpxadd becomes a running sum; at shift 1 it reads points not
                // yet changed.
                const cpx r = op.formula (e[2 * k], e[2 * k + 1], e[2 * (k + shift)], e[2 * (k + shift) + 1]);
                e[2 * k] = r.re;
                e[2 * k + 1] = r.im;
            }
            // The whole array is compared, so a write outside the nine points of z fails as well.
            for (std::size_t i = 0; i < data.size(); ++i)
                ASSERT_EQ (floatBits (data[i]), floatBits (expected[i])) << "float " << i;
        }
}

} // namespace
