/*
 * Checks in-place evaluation of polynomials and Chebyshev series, and phase unwrapping, on float
 * buffers. Each routine overwrites its input with the result, so the tests load or copy a buffer
 * before a call and compare that same buffer afterwards. Larger inputs are compared with stored
 * numpy results, while small cases are worked out by hand. Coefficients run from the constant term
 * upwards, and the order passed is one less than their number.
 */
#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include "support/VectorCoreSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using icstdsp::BlkDsp;
using tovren_test::vectorCoreReference;
using tovren_test::floats;

TEST (BlkDspPolynomials, ValuesMatchNumpyInBothPrecisions)
{
    const auto& ref = vectorCoreReference();
    const auto c64 = ref.get ("poly_c");
    std::vector<double> cDouble (c64.begin(), c64.end());
    std::vector<float> cFloat (c64.begin(), c64.end());
    const int order = static_cast<int> (c64.size()) - 1;

    // Only the coefficients change precision; the sample buffers are float in both variants.
    struct Variant { const char* name; bool doublePrecision; double tolerance; };
    for (const Variant v : { Variant { "float", false, 2.0e-5 }, Variant { "double", true, 1.0e-6 } })
    {
        SCOPED_TRACE (v.name);
        auto x = ref.getFloat ("poly_x");
        // A second copy of the same points, because polyval overwrites x.
        auto t = ref.getFloat ("poly_x");
        auto z = ref.getFloat ("poly_z");
        const int n = static_cast<int> (x.size());
        // Complex points are stored as real and imaginary parts in turn, so two floats make one
        // point.
        const int points = static_cast<int> (z.size() / 2);
        if (v.doublePrecision)
        {
            BlkDsp::polyval (x.data(), n, cDouble.data(), order);
            BlkDsp::chebyval (t.data(), n, cDouble.data(), order);
            BlkDsp::cpxpolyval (z.data(), points, cDouble.data(), order);
        }
        else
        {
            BlkDsp::polyval (x.data(), n, cFloat.data(), order);
            BlkDsp::chebyval (t.data(), n, cFloat.data(), order);
            BlkDsp::cpxpolyval (z.data(), points, cFloat.data(), order);
        }
        const auto values = ref.get ("poly_val");
        const auto series = ref.get ("cheb_val");
        for (int i = 0; i < n; ++i)
        {
            const auto k = static_cast<std::size_t> (i);
            // The tolerance is relative for values above 1 in size and absolute below that, so
            // results near zero do not demand an impossible precision.
            EXPECT_NEAR (x[k], values[k], v.tolerance * std::max (1.0, std::fabs (values[k]))) << i;
            EXPECT_NEAR (t[k], series[k], v.tolerance * std::max (1.0, std::fabs (series[k]))) << i;
        }
        const auto complexValues = ref.get ("poly_cpxval");
        for (std::size_t i = 0; i < z.size(); ++i)
            EXPECT_NEAR (z[i], complexValues[i], v.tolerance * std::max (1.0, std::fabs (complexValues[i]))) << i;
    }
}

TEST (BlkDspPolynomials, DocumentedSmallCasesAndLowOrders)
{
    auto c = floats ({ 1.0f, 2.0f, 3.0f });
    auto x = floats ({ 2.0f, 0.0f });
    // 1 + 2 * 2 + 3 * 4 = 17, and at 0 only the constant 1 is left.
    BlkDsp::polyval (x.data(), 2, c.data(), 2);
    EXPECT_EQ (x, floats ({ 17.0f, 1.0f }));
    // Order 0 ignores the 17 and 1 now in the buffer and fills it with c[0].
    BlkDsp::polyval (x.data(), 2, c.data(), 0);
    EXPECT_EQ (x, floats ({ 1.0f, 1.0f }));

    auto squarePlusOne = floats ({ 1.0f, 0.0f, 1.0f });
    auto z = floats ({ 0.0f, 1.0f, 1.0f, 1.0f });
    // The points are i and 1 + i: i squared plus 1 is 0, and (1 + i) squared plus 1 is 1 + 2i.
    BlkDsp::cpxpolyval (z.data(), 2, squarePlusOne.data(), 2);
    EXPECT_EQ (z, floats ({ 0.0f, 0.0f, 1.0f, 2.0f }));
    auto identity = floats ({ 0.0f, 1.0f });
    auto unchanged = floats ({ 0.25f, -3.0f });
    BlkDsp::cpxpolyval (unchanged.data(), 1, identity.data(), 1);
    EXPECT_EQ (unchanged, floats ({ 0.25f, -3.0f }));
    std::vector<double> constant = { 4.5 };
    BlkDsp::cpxpolyval (unchanged.data(), 1, constant.data(), 0);
    EXPECT_EQ (unchanged, floats ({ 4.5f, 0.0f }));

    auto t2 = floats ({ 0.0f, 0.0f, 1.0f });
    auto half = floats ({ 0.5f });
    // T2(x) = 2x² - 1, so 0.5 gives -0.5.
    BlkDsp::chebyval (half.data(), 1, t2.data(), 2);
    EXPECT_EQ (half[0], -0.5f);
    std::vector<double> onePlusT1 = { 1.0, 1.0 };
    auto point = floats ({ 0.3f });
    BlkDsp::chebyval (point.data(), 1, onePlusT1.data(), 1);
    EXPECT_FLOAT_EQ (point[0], 1.3f);
    auto huge = floats ({ INFINITY });
    // Multiplying infinity by a zero term would give NaN, so order 0 must not involve x.
    BlkDsp::chebyval (huge.data(), 1, onePlusT1.data(), 0);  // order 0 is c[0], even at infinity
    EXPECT_EQ (huge[0], 1.0f);
}

TEST (BlkDspUnwrap, RemovesJumpsBeyondPiOnly)
{
    struct Case { std::vector<float> in; std::vector<float> out; };
    // From 3 to -3 the step is -6, beyond pi, so one turn is added and 3.2831855 results. A step
    // of 100 is nearest to 16 turns, which leaves about -0.53. In the third case the correction
    // carries on to the next sample: -99 is only 1 away from -100 and gets the same 16 turns.
    const Case cases[] = {
        { floats ({ 3.0f, -3.0f }), floats ({ 3.0f, 3.2831855f }) },
        { floats ({ 0.0f, 100.0f }), floats ({ 0.0f, 100.0f - 16.0f * 6.2831855f }) },
        { floats ({ 0.0f, -100.0f, -99.0f }), floats ({ 0.0f, -100.0f + 16.0f * 6.2831855f, -99.0f + 16.0f * 6.2831855f }) },
        { floats ({ 0.0f, 3.1415927f, 0.0f }), floats ({ 0.0f, 3.1415927f, 0.0f }) },    // exactly pi stays
        { floats ({ 0.0f, -3.1415927f, 0.0f }), floats ({ 0.0f, -3.1415927f, 0.0f }) },  // exactly -pi too
        { floats ({ 1.0f }), floats ({ 1.0f }) },
    };
    for (const auto& c : cases)
    {
        auto d = c.in;
        BlkDsp::unwrap (d.data(), static_cast<int> (d.size()));
        ASSERT_EQ (d.size(), c.out.size());
        for (std::size_t i = 0; i < d.size(); ++i)
            EXPECT_NEAR (d[i], c.out[i], 2.0e-6f) << i;
    }

    // A wrapped ramp with far jumps (whole turns added, stepwise and in one go) against numpy.
    auto phases = vectorCoreReference().getFloat ("unwrap_in");
    BlkDsp::unwrap (phases.data(), static_cast<int> (phases.size()));
    const auto expected = vectorCoreReference().get ("unwrap_out");
    for (std::size_t i = 0; i < phases.size(); ++i)
        EXPECT_NEAR (phases[i], expected[i], 1.0e-4) << i;

    // A huge jump either way costs one step and still lands within pi. At 35361508 the multiple of
    // 2 pi rounds one turn too far, below -pi: taking the whole multiple back would keep the jump.
    for (const float jump : { 1.0e7f, -1.0e7f, 3.3e5f, -7.77e6f, 35361508.0f })
    {
        auto far = floats ({ 0.0f, jump });
        BlkDsp::unwrap (far.data(), 2);
        // The first sample is 0, so the size of the second is also the size of the remaining step.
        EXPECT_LE (std::fabs (far[1]), 3.1415927f) << jump;
    }
}

} // namespace
