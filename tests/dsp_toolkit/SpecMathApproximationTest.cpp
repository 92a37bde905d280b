/*
 * Checks the approximation routines of SpecMath: Chebyshev series fitted to samples, the extremum
 * of a parabola, cubic fits and a Runge-Kutta step. Expected values come from closed forms, or
 * from evaluating the returned coefficients in a different way from the one under test. Cubic
 * coefficients are stored in ascending powers, and the cubic and slope lambdas read them in that
 * order. Inputs with coinciding points or too few samples are included, since they have results of
 * their own.
 */
#include "dsp_toolkit/specmath/SpecMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using icstdsp::SpecMath;

// Clenshaw-free check of a series: sum c_k T_k(x) with T_k(x) = cos(k acos x).
double chebval (const std::vector<double>& c, double x)
{
    // x must lie in [-1, 1], or acos gives not-a-number. The sample grids used here reach both
    // ends exactly.
    double sum = 0.0;
    for (std::size_t k = 0; k < c.size(); ++k)
        sum += c[k] * std::cos (static_cast<double> (k) * std::acos (x));
    return sum;
}

TEST (SpecMathApproximation, ChebyshevSeriesOfSamplesAndItsErrorFigure)
{
    constexpr int m = 101;
    std::vector<float> cube (m), wave (m), constant (m, 0.75f);
    for (int i = 0; i < m; ++i)
    {
        const double x = -1.0 + 2.0 * i / (m - 1);
        cube[static_cast<std::size_t> (i)] = static_cast<float> (x * x * x);
        wave[static_cast<std::size_t> (i)] = static_cast<float> (std::exp (x) * std::sin (3.0 * x));
    }
    std::vector<double> c (4);
    const float cubeError = SpecMath::chebyapprox (c.data(), 3, cube.data(), m);
    // x^3 = 0.75 T1(x) + 0.25 T3(x), so the even coefficients vanish.
    EXPECT_NEAR (c[0], 0.0, 1.0e-3);
    EXPECT_NEAR (c[1], 0.75, 1.0e-3);
    EXPECT_NEAR (c[2], 0.0, 1.0e-3);
    EXPECT_NEAR (c[3], 0.25, 1.0e-3);
    EXPECT_LT (cubeError, 2.0e-3f);

    std::vector<double> c0 (1);
    EXPECT_EQ (SpecMath::chebyapprox (c0.data(), 0, constant.data(), m), 0.0f);
    EXPECT_NEAR (c0[0], 0.75, 1.0e-12);

    // The reported figure is the largest deviation of the series at the samples over the largest
    // sample: recompute it from the coefficients with an independent evaluation.
    for (const int n : { 2, 5, 9 })
    {
        SCOPED_TRACE (n);
        // A series of degree n has n + 1 coefficients.
        std::vector<double> series (static_cast<std::size_t> (n + 1));
        const float reported = SpecMath::chebyapprox (series.data(), n, wave.data(), m);
        double deviation = 0.0, peak = 0.0;
        for (int i = 0; i < m; ++i)
        {
            const double x = -1.0 + 2.0 * i / (m - 1);
            deviation = std::max (deviation, std::abs (chebval (series, x) - wave[static_cast<std::size_t> (i)]));
            peak = std::max (peak, static_cast<double> (std::abs (wave[static_cast<std::size_t> (i)])));
        }
        EXPECT_NEAR (reported, deviation / peak, 1.0e-6 * deviation / peak + 1.0e-9);
    }

    std::vector<double> untouched { 5.0, 5.0 };
    // One sample, or a negative degree, is refused with not-a-number and the coefficients stay as
    // they were.
    EXPECT_TRUE (std::isnan (SpecMath::chebyapprox (untouched.data(), 1, wave.data(), 1)));
    EXPECT_TRUE (std::isnan (SpecMath::chebyapprox (untouched.data(), -1, wave.data(), m)));
    EXPECT_EQ (untouched, (std::vector<double> { 5.0, 5.0 }));
}

TEST (SpecMathApproximation, ParabolaExtremum)
{
    struct Case { float yl, y0, yr, position, value; };
    for (const auto& c : { Case { 1, 2, 1, 0, 2 }, Case { 0, 1, 1, 0.5f, 1.125f }, Case { 1, 2, 3, 0, 2 },
                           Case { 3, 0, 1, 0.25f, -0.125f }, Case { 0, 0, 5, -0.5f, -0.625f } })
    {
        SCOPED_TRACE (testing::Message() << c.yl << " " << c.y0 << " " << c.yr);
        const auto extremum = SpecMath::paraext (c.yl, c.y0, c.yr);
        EXPECT_FLOAT_EQ (extremum.re, c.position);
        EXPECT_FLOAT_EQ (extremum.im, c.value);
    }
}

TEST (SpecMathApproximation, CubicFitsAgreeWithClosedForms)
{
    auto cubic = [] (const double* c, double x) { return ((c[3] * x + c[2]) * x + c[1]) * x + c[0]; };
    auto slope = [] (const double* c, double x) { return (3.0 * c[3] * x + 2.0 * c[2]) * x + c[1]; };

    double c[4];
    // Arguments are abscissa, value and slope for each end. Flat ends at (0, 0) and (1, 1) give
    // 3x^2 - 2x^3.
    SpecMath::fitcubic (c, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    EXPECT_EQ (std::vector<double> (c, c + 4), (std::vector<double> { 0, 0, 3, -2 }));
    // Both ends share x = 2, so no cubic is defined. The result is the constant mean (1 + 3) / 2 =
    // 2 and the slopes are ignored.
    SpecMath::fitcubic (c, 2.0f, 1.0f, 5.0f, 2.0f, 3.0f, -1.0f);
    EXPECT_EQ (std::vector<double> (c, c + 4), (std::vector<double> { 2, 0, 0, 0 }));

    // Hermite interpolation reproduces any cubic from its values and slopes at two points.
    const double p[] = { 0.5, -1.25, 0.75, 0.125 };
    // Includes a pair in descending order and a close pair far from zero, where rounding in the
    // inputs spreads most into the low coefficients. The tolerance therefore grows with a higher
    // power of x for smaller k.
    for (const auto& [x0, x1] : { std::pair { -1.5f, 2.0f }, std::pair { 3.0f, 0.5f }, std::pair { 10.0f, 10.5f } })
    {
        SCOPED_TRACE (testing::Message() << x0 << " " << x1);
        SpecMath::fitcubic (c, x0, static_cast<float> (cubic (p, x0)), static_cast<float> (slope (p, x0)),
                            x1, static_cast<float> (cubic (p, x1)), static_cast<float> (slope (p, x1)));
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR (c[k], p[k], 2.0e-4 * std::pow (std::max (std::abs (x0), std::abs (x1)), 3.0 - k));
    }

    // Four points: slopes are the means of the neighbouring secants; a repeated outer point falls
    // back to the middle secant, a repeated middle point to the mean value.
    const float x[] = { 0, 1, 3, 4 }, y[] = { 0, 2, 0, 1 };
    // The cubic spans the two middle points, x = 1 and 3. The secants are 2, -1 and 1, so the
    // slopes there are 0.5 and 0.
    SpecMath::fitcubic (c, x, y);
    EXPECT_NEAR (cubic (c, 1.0), 2.0, 1.0e-5);
    EXPECT_NEAR (cubic (c, 3.0), 0.0, 1.0e-5);
    EXPECT_NEAR (slope (c, 1.0), (2.0 + -1.0) / 2.0, 1.0e-5);
    EXPECT_NEAR (slope (c, 3.0), (-1.0 + 1.0) / 2.0, 1.0e-5);
    const float xOuter[] = { 1, 1, 3, 3 };
    // The middle secant is (0 - 2) / (3 - 1) = -1.
    SpecMath::fitcubic (c, xOuter, y);
    EXPECT_NEAR (slope (c, 1.0), -1.0, 1.0e-5);
    EXPECT_NEAR (slope (c, 3.0), -1.0, 1.0e-5);
    const float xMiddle[] = { 0, 2, 2, 4 };
    SpecMath::fitcubic (c, xMiddle, y);
    EXPECT_EQ (std::vector<double> (c, c + 4), (std::vector<double> { 1, 0, 0, 0 }));

    // Catmull-Rom on a uniform grid.
    float u[4];
    const float samples[] = { 0, 0, 1, 1 };
    // The curve runs from the second sample at 0 to the third at 1, with slope (1 - 0) / 2 = 0.5
    // at both ends.
    SpecMath::fitcubic (u, samples);
    EXPECT_EQ (std::vector<float> (u, u + 4), (std::vector<float> { 0, 0.5f, 1.5f, -1 }));
}

float identity (float y, float*, int) { return y; }
// Any other parameter count gives slope 0, so y would stay at 1 and the test would fail if rk4 did
// not pass npar on.
float decay (float y, float* par, int npar) { return npar == 1 ? -par[0] * y : 0.0f; }

TEST (SpecMathApproximation, RungeKuttaStepFollowsTheExponential)
{
    // rk4 returns the increment, not the new value: 0.1 + 0.1^2 / 2 + 0.1^3 / 6 + 0.1^4 / 24 =
    // 0.10517083.
    EXPECT_FLOAT_EQ (SpecMath::rk4 (identity, nullptr, 0, 1.0f, 0.1f), 0.10517083f);
    // Integrating y' = -k y in 50 steps lands on exp(-k t) to fourth order.
    float k[] = { 2.0f };
    float y = 1.0f;
    // 50 steps of 0.02 reach t = 1, where the exact value is exp (-2) = 0.1353.
    for (int step = 0; step < 50; ++step)
        y += SpecMath::rk4 (decay, k, 1, y, 0.02f);
    EXPECT_NEAR (y, std::exp (-2.0), 1.0e-6);
}

} // namespace
