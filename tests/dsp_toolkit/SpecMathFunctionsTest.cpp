/*
 * Checks the special functions of SpecMath against reference tables and against a list of
 * hand-picked arguments. Functions of one variable run as sweeps: a test pairs a column of
 * arguments with a column of expected values, a callable and an error allowance, and
 * expectWithinBounds reduces the sweep to its largest ratio of error to allowance. Functions of
 * two or three parameters are compared point by point instead. The float inverse hyperbolics take
 * the double versions as their reference, so they are only as trustworthy as the double sweeps.
 * The one state the tests share is the reference table, loaded on first use.
 */
#include "dsp_toolkit/specmath/SpecMath.h"

#include "support/ReferenceData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{

using icstdsp::SpecMath;

// Also serves the float cases: a float infinity widens to exactly this double, so plain equality
// holds.
constexpr double inf = std::numeric_limits<double>::infinity();
// The value probit is expected to give, with either sign, for arguments at or beyond the ends of
// (0, 1). It is finite, so comparing with inf there would fail.
constexpr float largestFloat = 3.40282347e38f;

const tovren_test::ReferenceFile& functions()
{
    // A function-local static is constructed on the first call and lives until the program ends,
    // so the tests can hold references to the file without owning it.
    static const tovren_test::ReferenceFile file ("specmath_functions.txt");
    return file;
}

// Gap between |value|, rounded to float, and the next float above it. For 1.0 that is 2^-23, about
// 1.19e-7; for 0 it is the smallest denormal, about 1.4e-45, so the gap stays positive there. The
// value must lie within float range, since at infinity the subtraction has no meaningful result.
double floatUlp (double value)
{
    const auto f = static_cast<float> (std::abs (value));
    return static_cast<double> (std::nextafter (f, std::numeric_limits<float>::infinity()) - f);
}

// Largest error of `actual` over a sweep, measured against the allowed error at each point; the worst
// point is reported so a failure names its argument.
struct Sweep
{
    std::string name;
    // Parallel columns: expected[i] belongs to x[i], so both need the same length.
    std::vector<double> x, expected;
    std::function<double (double)> actual;
    // Acts as a divisor in expectWithinBounds, so it has to be above zero at every point of the
    // sweep.
    std::function<double (double x, double expected)> allowed;
};

// An ASSERT here returns from this helper alone, so a sweep with a bad table is reported and the
// caller's loop still goes on to the next one.
void expectWithinBounds (const Sweep& sweep)
{
    SCOPED_TRACE (sweep.name);
    ASSERT_EQ (sweep.x.size(), sweep.expected.size());
    // An empty table would leave worstRatio at 0 and pass without testing anything; the minimum
    // length rules that out.
    ASSERT_GT (sweep.x.size(), 50u);
    double worstRatio = 0.0, worstX = 0.0, worstError = 0.0;
    for (std::size_t i = 0; i < sweep.x.size(); ++i)
    {
        const double error = std::abs (sweep.actual (sweep.x[i]) - sweep.expected[i]);
        // Dividing by the allowance puts points with different bounds on one scale. An error of
        // 2e-16 against an allowance of 5e-16 gives 0.4, and 1.0 means the bound is just used up.
        const double ratio = error / sweep.allowed (sweep.x[i], sweep.expected[i]);
        if (! (ratio <= worstRatio)) // also catches NaN
        {
            worstRatio = ratio;
            worstX = sweep.x[i];
            worstError = error;
        }
    }
    // One expectation for the whole sweep keeps a failure to a single message instead of one for
    // each point.
    EXPECT_LE (worstRatio, 1.0) << "worst at x = " << worstX << ", error " << worstError;
}

// The bound is captured by value because the returned function outlives this call.
std::function<double (double, double)> absolute (double bound)
{
    return [bound] (double, double) { return bound; };
}

// The floor takes over where the expected value nears zero, since a purely relative allowance
// would shrink to nothing there. With bound 4e-16 and floor 2.3e-16, an expected 2 allows 8e-16,
// while an expected 0.1 would allow 4e-17 and gets 2.3e-16 instead.
std::function<double (double, double)> relative (double bound, double floor = 0.0)
{
    return [bound, floor] (double, double expected) { return std::max (bound * std::abs (expected), floor); };
}

// A float result: the stated bound plus the float rounding of the result itself.
std::function<double (double, double)> floatResult (double bound, double ulps = 1.0)
{
    // Half a step is the most that rounding to the nearest float can add. For an expected 0.9 the
    // step is about 6e-8, so ulps = 0.5 allows about 3e-8 and the double-sized bound hardly
    // counts.
    return [bound, ulps] (double, double expected) { return bound + ulps * floatUlp (expected); };
}

// Each row names its columns in the table, the function and its allowance; a new function needs
// only a new row. The gammaln floor matters around x = 1 and x = 2, where the logarithm passes
// through zero.
TEST (SpecMathFunctions, DoublePrecisionFunctionsMeetTheirBoundsAgainstScipy)
{
    const auto& ref = functions();
    // Grows with the argument: 3e-16 times sqrt(400) is 6e-15 at x = 400. The expected value is
    // ignored, because near a zero of the function the error stays while the value vanishes.
    const auto alongPhase = [] (double x, double) { return 3.0e-16 * std::sqrt (std::abs (x)); };
    const std::vector<Sweep> sweeps {
        { "erf, 3e-16 absolute", ref.get ("erf_x"), ref.get ("erf"), [] (double x) { return SpecMath::erf (x); }, absolute (3.0e-16) },
        { "erfc, 1e-13 relative", ref.get ("erfc_x"), ref.get ("erfc"), [] (double x) { return SpecMath::erfc (x); }, relative (1.0e-13) },
        { "gammaln, full double precision", ref.get ("gammaln_x"), ref.get ("gammaln"),
          [] (double x) { return SpecMath::gammaln (x); }, relative (1.0e-15, 5.0e-16) },
        // The bound is checked against 40-digit values: scipy's own j0 and j1 err by up to 3e-16.
        { "dbesj0, 5e-16 absolute on [0, 40]", ref.get ("besj_x"), ref.get ("besj0_exact"), [] (double x) { return SpecMath::dbesj0 (x); }, absolute (5.0e-16) },
        { "dbesj1, 5e-16 absolute on [0, 40]", ref.get ("besj_x"), ref.get ("besj1_exact"), [] (double x) { return SpecMath::dbesj1 (x); }, absolute (5.0e-16) },
        { "dbesj0 against scipy", ref.get ("besj_x"), ref.get ("besj0"), [] (double x) { return SpecMath::dbesj0 (x); }, absolute (8.0e-16) },
        { "dbesj1 against scipy", ref.get ("besj_x"), ref.get ("besj1"), [] (double x) { return SpecMath::dbesj1 (x); }, absolute (8.0e-16) },
        // Far out the phase w + B(s) v - pi/4 is rounded to the ulp of w: the error grows like sqrt(w).
        { "dbesj0 beyond 40", ref.get ("besj_far_x"), ref.get ("besj0_far"), [] (double x) { return SpecMath::dbesj0 (x); }, alongPhase },
        { "dbesj1 beyond 40", ref.get ("besj_far_x"), ref.get ("besj1_far"), [] (double x) { return SpecMath::dbesj1 (x); }, alongPhase },
        { "asinh", ref.get ("asinh_x"), ref.get ("asinh"), [] (double x) { return SpecMath::asinh (x); }, relative (4.0e-16, 2.3e-16) },
        { "acosh", ref.get ("acosh_x"), ref.get ("acosh"), [] (double x) { return SpecMath::acosh (x); }, relative (4.0e-16, 2.3e-16) },
        { "atanh", ref.get ("atanh_x"), ref.get ("atanh"), [] (double x) { return SpecMath::atanh (x); }, relative (4.0e-16, 2.3e-16) },
    };
    for (const auto& sweep : sweeps)
        expectWithinBounds (sweep);
}

TEST (SpecMathFunctions, SinglePrecisionFunctionsMeetTheirBoundsAgainstScipy)
{
    const auto& ref = functions();
    // Adapts a float function to the double signature of Sweep. The argument is rounded to float
    // before the call but the expected value is not adjusted, so a tabulated x that no float can
    // hold adds its own rounding to the measured error.
    auto asFloat = [] (float (*f) (float)) { return [f] (double x) { return static_cast<double> (f (static_cast<float> (x))); }; };
    // The 6e-8 in the relative bounds is about 2^-24, the largest relative error of rounding to a
    // normal float. The 1e-45 floor is for erfcf far out, where results become denormal and lie
    // 1.4e-45 apart, so that a relative bound no longer fits.
    const std::vector<Sweep> sweeps {
        { "erff", ref.get ("erff_x"), ref.get ("erff"), asFloat (SpecMath::erff), floatResult (3.0e-16, 0.5) },
        { "erfcf", ref.get ("erfcf_x"), ref.get ("erfcf"), asFloat (SpecMath::erfcf), relative (1.0e-13 + 6.0e-8, 1.0e-45) },
        // Below 6: 6e-8 absolute plus the rounding of the float result itself. From 6 on, the float
        // Stirling formula's own roundings (w ln w and w nearly cancel) reach four float steps.
        { "gammalnf", ref.get ("gammalnf_x"), ref.get ("gammalnf"), asFloat (SpecMath::gammalnf),
          [] (double x, double expected) { return std::abs (x) < 6.0 ? 6.0e-8 + 0.5 * floatUlp (expected) : 4.5 * floatUlp (expected); } },
        { "probit", ref.get ("probit_p"), ref.get ("probit"), asFloat (SpecMath::probit), relative (1.2e-9 + 6.0e-8, 1.0e-30) },
    };
    for (const auto& sweep : sweeps)
        expectWithinBounds (sweep);
}

// Reuses the argument columns of the double sweeps but not their expected values. Both versions
// get the same rounded argument, so the rounding of x does not count as an error.
TEST (SpecMathFunctions, SinglePrecisionInverseHyperbolicsFollowTheDoubleOnes)
{
    const auto& ref = functions();
    for (const char* name : { "asinh_x", "acosh_x", "atanh_x" })
        for (const double x : ref.get (name))
        {
            const auto xf = static_cast<float> (x);
            SCOPED_TRACE (testing::Message() << name << " " << xf);
            // Widening a float is exact, so the double function sees precisely the argument given
            // to the float one.
            const double dx = xf;
            // The second letter of the column name picks the function. Rounding can push a point
            // onto or over the edge of the domain, as with 1 - 1e-12, which becomes 1.0f; the
            // acosh and atanh branches skip such points where the guard fails. Their allowances
            // grow with the slope: atanh at 0.5 gets 1.2e-7 / 0.5 = 2.4e-7 on top of three float
            // steps. For acosh the clamp to 1e-14 prevents a division by zero at exactly 1.
            if (name[1] == 's')
                EXPECT_NEAR (SpecMath::asinhf (xf), SpecMath::asinh (dx), 3.0 * floatUlp (SpecMath::asinh (dx)) + 1.2e-7);
            else if (name[1] == 'c' && xf >= 1.0f)
                EXPECT_NEAR (SpecMath::acoshf (xf), SpecMath::acosh (dx), 3.0 * floatUlp (SpecMath::acosh (dx)) + 6.0e-8 / std::sqrt (std::max (dx - 1.0, 1.0e-14)));
            else if (name[1] == 't' && std::abs (xf) < 1.0f)
                EXPECT_NEAR (SpecMath::atanhf (xf), SpecMath::atanh (dx), 3.0 * floatUlp (SpecMath::atanh (dx)) + 1.2e-7 / (1.0 - std::abs (dx)));
        }
}

TEST (SpecMathFunctions, IncompleteGammaAndBetaAgreeWithScipyAcrossTheirParameters)
{
    const auto& ref = functions();
    const auto& ga = ref.get ("rgamma_a");
    const auto& gx = ref.get ("rgamma_x");
    const auto& g = ref.get ("rgamma");
    // The absolute part of the tolerance carries small results and the relative part the larger
    // ones: an expected 0.5 allows 7e-7. The error marker -1 is far outside that for a result
    // between 0 and 1, so a point that fails to converge is caught.
    for (std::size_t i = 0; i < g.size(); ++i)
        EXPECT_NEAR (SpecMath::rgamma (static_cast<float> (ga[i]), static_cast<float> (gx[i])), g[i], 2.0e-7 + 1.0e-6 * g[i])
            << "a = " << ga[i] << ", x = " << gx[i];
    // The argument comes first in rbeta, while rgamma takes its parameter first; keep the columns
    // in step with that order.
    const auto& bx = ref.get ("rbeta_x");
    const auto& ba = ref.get ("rbeta_a");
    const auto& bb = ref.get ("rbeta_b");
    const auto& b = ref.get ("rbeta");
    for (std::size_t i = 0; i < b.size(); ++i)
        EXPECT_NEAR (SpecMath::rbeta (static_cast<float> (bx[i]), static_cast<float> (ba[i]), static_cast<float> (bb[i])), b[i], 2.0e-7 + 1.0e-6 * b[i])
            << "x = " << bx[i] << ", a = " << ba[i] << ", b = " << bb[i];
}

// Orders are stored as doubles in the table and cast back to int for the call.
TEST (SpecMathFunctions, IntegerOrderBesselAgreesWithScipyForBothSignsOfOrderAndArgument)
{
    const auto& ref = functions();
    const auto& x = ref.get ("bessj_x");
    const auto& n = ref.get ("bessj_n");
    const auto& expected = ref.get ("bessj");
    // For results much smaller than 3e-8 the absolute part decides alone, so high orders at small
    // arguments are hardly tested here. The edge cases below cover them with tighter limits, such
    // as 1e-18 for order 30 at 10.
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (SpecMath::bessj (static_cast<float> (x[i]), static_cast<int> (n[i])), expected[i], 2.0e-7 * std::abs (expected[i]) + 3.0e-8)
            << "x = " << x[i] << ", n = " << n[i];
}

// Zero, poles, out-of-domain arguments, error markers, NaN and the orders of bessj.
TEST (SpecMathFunctions, EdgeCasesGiveTheirDocumentedValues)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* what;
        // The last two fields also select the kind of check: a NaN in expected asks for any NaN, a
        // tolerance of 0 for exact equality, and anything else for a distance.
        double actual, expected, tolerance;
    };
    // All calls run while this array is built, before the first check. The oddness cases add the
    // results for x and -x, which gives exactly 0 only if both have the same magnitude to the last
    // bit.
    const Case cases[] {
        { "erf(0)", SpecMath::erf (0.0), 0.0, 0.0 },
        { "erf is odd", SpecMath::erf (-0.7) + SpecMath::erf (0.7), 0.0, 0.0 },
        { "erf is odd in the outer segments", SpecMath::erf (-3.3) + SpecMath::erf (3.3), 0.0, 0.0 },
        { "erf(6.9) is exactly 1", SpecMath::erf (6.9), 1.0, 0.0 },
        { "erf(-40)", SpecMath::erf (-40.0), -1.0, 0.0 },
        { "erff(-inf)", SpecMath::erff (-std::numeric_limits<float>::infinity()), -1.0, 0.0 },
        { "erf(NaN)", SpecMath::erf (nan), nan, 0.0 },
        { "erfc(0)", SpecMath::erfc (0.0), 1.0, 1.0e-15 },
        { "erfc(-3) = 2 - erfc(3)", SpecMath::erfc (-3.0), 2.0 - SpecMath::erfc (3.0), 0.0 },
        { "erfc(-inf)", SpecMath::erfc (-inf), 2.0, 0.0 },
        { "erfc(inf)", SpecMath::erfc (inf), 0.0, 0.0 },
        { "gammaln(1)", SpecMath::gammaln (1.0), 0.0, 2.0e-17 },
        { "gammaln(2)", SpecMath::gammaln (2.0), 0.0, 2.0e-17 },
        { "gammaln(-2.5) = gammaln(2.5)", SpecMath::gammaln (-2.5), SpecMath::gammaln (2.5), 0.0 },
        { "gammaln(0) pole", SpecMath::gammaln (0.0), inf, 0.0 },
        { "gammaln(inf)", SpecMath::gammaln (inf), inf, 0.0 },
        { "gammaln(NaN)", SpecMath::gammaln (nan), nan, 0.0 },
        { "gammalnf(0) pole", SpecMath::gammalnf (0.0f), inf, 0.0 },
        { "gammalnf(-3.5) = gammalnf(3.5)", SpecMath::gammalnf (-3.5f), SpecMath::gammalnf (3.5f), 0.0 },
        { "gammalnf(1e20) stays finite", SpecMath::gammalnf (1.0e20f), 1.0e20 * (std::log (1.0e20) - 1.0), 1.0e14 },
        { "probit(0.5)", SpecMath::probit (0.5f), 0.0, 0.0 },
        { "probit(0.975)", SpecMath::probit (0.975f), 1.959964, 5.0e-7 }, // 0.975f is 0.97500002
        { "probit(0)", SpecMath::probit (0.0f), -largestFloat, 0.0 },
        { "probit(1)", SpecMath::probit (1.0f), largestFloat, 0.0 },
        { "probit(-0.5)", SpecMath::probit (-0.5f), -largestFloat, 0.0 },
        { "probit(7)", SpecMath::probit (7.0f), largestFloat, 0.0 },
        { "rgamma(1, 0.5) = 1 - e^-0.5", SpecMath::rgamma (1.0f, 0.5f), 1.0 - std::exp (-0.5), 1.0e-7 },
        { "rgamma(1, 3) = 1 - e^-3", SpecMath::rgamma (1.0f, 3.0f), 1.0 - std::exp (-3.0), 1.0e-7 },
        { "rgamma(2.5, 0)", SpecMath::rgamma (2.5f, 0.0f), 0.0, 0.0 },
        { "rgamma(2.5, -1)", SpecMath::rgamma (2.5f, -1.0f), 0.0, 0.0 },
        { "rgamma(0, 1) marker", SpecMath::rgamma (0.0f, 1.0f), -1.0, 0.0 },
        { "rgamma(-1, 1) marker", SpecMath::rgamma (-1.0f, 1.0f), -1.0, 0.0 },
        { "rgamma series not converging in 20000 terms", SpecMath::rgamma (1.0e8f, 1.0e8f), -1.0, 0.0 },
        { "rgamma(NaN, 1) marker", SpecMath::rgamma (std::nanf (""), 1.0f), -1.0, 0.0 },
        { "rbeta(0.5, 2, 2)", SpecMath::rbeta (0.5f, 2.0f, 2.0f), 0.5, 1.0e-7 },
        { "rbeta(0.3, 1, 1) = x", SpecMath::rbeta (0.3f, 1.0f, 1.0f), 0.3f, 1.0e-7 },
        { "rbeta(0, 2, 3)", SpecMath::rbeta (0.0f, 2.0f, 3.0f), 0.0, 0.0 },
        { "rbeta(1, 2, 3)", SpecMath::rbeta (1.0f, 2.0f, 3.0f), 1.0, 0.0 },
        { "rbeta(0.3, 0, 1) marker", SpecMath::rbeta (0.3f, 0.0f, 1.0f), -1.0, 0.0 },
        { "rbeta(0.3, 1, -2) marker", SpecMath::rbeta (0.3f, 1.0f, -2.0f), -1.0, 0.0 },
        { "rbeta fraction not converging in 500 steps", SpecMath::rbeta (0.5f, 1.0e9f, 1.0e9f), -1.0, 0.0 },
        { "dbesj0(0)", SpecMath::dbesj0 (0.0), 1.0, 0.0 },
        { "dbesj1(0)", SpecMath::dbesj1 (0.0), 0.0, 0.0 },
        { "dbesj1 is odd", SpecMath::dbesj1 (-20.0) + SpecMath::dbesj1 (20.0), 0.0, 0.0 },
        { "dbesj0(inf)", SpecMath::dbesj0 (inf), 0.0, 0.0 },
        { "dbesj1(NaN)", SpecMath::dbesj1 (nan), nan, 0.0 },
        { "bessj(7, -3) = -bessj(7, 3)", SpecMath::bessj (7.0f, -3), -SpecMath::bessj (7.0f, 3), 0.0 },
        { "bessj(1.5, -4) = bessj(1.5, 4)", SpecMath::bessj (1.5f, -4), SpecMath::bessj (1.5f, 4), 0.0 },
        { "bessj(5, 2), upward", SpecMath::bessj (5.0f, 2), 0.0465651, 1.0e-7 },
        { "bessj(-5, 2)", SpecMath::bessj (-5.0f, 2), 0.0465651, 1.0e-7 },
        { "bessj(-20, 2): an argument below -n recurs upward too", SpecMath::bessj (-20.0f, 2), -0.16034135192299823, 1.0e-7 },
        { "bessj(1e-39, 5)", SpecMath::bessj (1.0e-39f, 5), 0.0, 0.0 },
        { "bessj(10, 30), downward from 52", SpecMath::bessj (10.0f, 30), 1.551096e-12, 1.0e-18 },
        { "bessj(10, 20)", SpecMath::bessj (10.0f, 20), 1.151337e-05, 1.0e-11 },
        { "bessj(0, 3)", SpecMath::bessj (0.0f, 3), 0.0, 0.0 },
        { "asinhf(-1e4) = -asinhf(1e4)", SpecMath::asinhf (-1.0e4f), -SpecMath::asinhf (1.0e4f), 0.0 },
        { "asinhf(3e30) finite", SpecMath::asinhf (3.0e30f), std::asinh (3.0e30), 1.0e-5 },
        { "acosh(1e300) finite", SpecMath::acosh (1.0e300), std::acosh (1.0e300), 1.0e-12 },
        { "atanh(1) pole", SpecMath::atanh (1.0), inf, 0.0 },
        { "atanhf(-1) pole", SpecMath::atanhf (-1.0f), -inf, 0.0 },
        { "acosh(0.5) out of domain", SpecMath::acosh (0.5), nan, 0.0 },
        { "atanh(2) out of domain", SpecMath::atanh (2.0), nan, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // NaN has to be tested first, because it compares unequal even to itself and EXPECT_EQ
        // could not succeed. Equality treats -0.0 and 0.0 as the same, so the sign of a zero
        // result is left open.
        if (std::isnan (c.expected))
            EXPECT_TRUE (std::isnan (c.actual)) << c.actual;
        else if (c.tolerance == 0.0)
            EXPECT_EQ (c.actual, c.expected);
        else
            EXPECT_NEAR (c.actual, c.expected, c.tolerance);
    }
}

} // namespace
