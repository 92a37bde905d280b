/*
 * Checks BlkDsp::linreg and BlkDsp::polyfit against stored reference numbers, fits worked out by
 * hand and inputs that leave no ordinary solution. Both routines turn the response array into the
 * residuals of the fit, so the tests copy the responses first wherever they need them again.
 * Reference arrays are looked up by a name built from the sizes of the case, such as x_10_2,
 * through one shared object. Other tests cover reuse of the normal matrix, the F test on a very
 * long input and sizes that are refused.
 */
#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include "support/ReferenceData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

using icstdsp::BlkDsp;

// Floor for the unexplained share 1 - R^2 of a perfect fit. Its negative natural logarithm is
// 87.3365, the number the degenerate cases below expect.
constexpr float smallestNormal = 1.17549435e-38f;
// Stands in for F when no F test can be made.
constexpr float largestFloat = 3.40282347e38f;

const tovren_test::ReferenceFile& regression()
{
    // Constructed on the first call and shared by later ones, so the tests here use a single
    // reference object.
    static const tovren_test::ReferenceFile file ("statistics_regression.txt");
    return file;
}

// The allowed error is the absolute part plus a share of the expected value: for 2.0 with 1e-4 and
// 1e-5 it is 2.1e-4. With an absolute part of 0, an expected 0 would demand an exact match.
void expectRelative (double actual, double expected, double relative, double absolute, const char* what)
{
    EXPECT_NEAR (actual, expected, absolute + relative * std::abs (expected)) << what;
}

TEST (Regression, LinregMatchesLeastSquaresTheFDistributionAndLinregress)
{
    struct Case { int n, m; };
    for (const Case c : { Case { 4, 1 }, Case { 10, 1 }, Case { 50, 1 }, Case { 10, 2 }, Case { 200, 3 } })
    {
        const std::string name = std::to_string (c.n) + "_" + std::to_string (c.m);
        SCOPED_TRACE (name);
        // Predictors lie one after another with n values each: for n = 10, the value at i = 3 of
        // the second predictor is x[13].
        auto x = regression().getFloat ("x_" + name);
        auto y = regression().getFloat ("y_" + name);
        // Kept because linreg overwrites y, and the residual check below needs the original
        // responses.
        const auto response = y;
        const auto coefficients = regression().get ("coefficients_" + name);
        const auto fit = regression().get ("fit_" + name);       // R^2, p, F
        const auto errors = regression().get ("errors_" + name);

        // One slot more than there are predictors, since index 0 holds the intercept.
        // standardErrors can take its size from b because declarators are initialised from left to
        // right.
        std::vector<float> b (static_cast<std::size_t> (c.m) + 1), standardErrors (b.size());
        float test[2] = {};
        const auto result = BlkDsp::linreg (b.data(), x.data(), y.data(), c.n, c.m, test, standardErrors.data(), nullptr);
        for (int j = 0; j <= c.m; ++j)
        {
            expectRelative (b[static_cast<std::size_t> (j)], coefficients[static_cast<std::size_t> (j)], 1.0e-4, 1.0e-5, "coefficient");
            expectRelative (standardErrors[static_cast<std::size_t> (j)], errors[static_cast<std::size_t> (j)], 1.0e-3, 0.0, "standard error");
        }
        expectRelative (result.first, fit[0], 1.0e-4, 1.0e-5, "R^2");
        // The second result is -ln(1 - R^2) less a penalty of 2 (m + 1) / n. For R^2 = 0.9, n = 10
        // and m = 1 that is 2.3026 - 0.4 = 1.9026.
        EXPECT_NEAR (result.second, -std::log (1.0 - fit[0]) - 2.0 * (c.m + 1) / c.n, 1.0e-3);
        expectRelative (test[0], fit[1], 2.0e-3, 1.0e-6, "p");
        expectRelative (test[1], fit[2], 1.0e-3, 0.0, "F");

        // The responses became the residuals of the fit.
        for (int i = 0; i < c.n; ++i)
        {
            // Predictions come from the reference coefficients, not from b, so the residuals are
            // checked independently of the fitted values.
            double predicted = coefficients[0];
            for (int j = 1; j <= c.m; ++j)
                predicted += coefficients[static_cast<std::size_t> (j)] * x[static_cast<std::size_t> ((j - 1) * c.n + i)];
            EXPECT_NEAR (y[static_cast<std::size_t> (i)], response[static_cast<std::size_t> (i)] - predicted, 1.0e-4);
        }

        // A single predictor is plain line fitting, so the same outputs can be held against a
        // second reference.
        if (c.m == 1)
        {
            // intercept, slope, r^2, p, intercept error, slope error
            const auto line = regression().get ("linregress_" + name);
            expectRelative (b[0], line[0], 1.0e-4, 1.0e-5, "intercept");
            expectRelative (b[1], line[1], 1.0e-4, 1.0e-5, "slope");
            expectRelative (result.first, line[2], 1.0e-4, 1.0e-5, "r^2");
            expectRelative (test[0], line[3], 2.0e-3, 1.0e-6, "p");
            expectRelative (standardErrors[0], line[4], 1.0e-3, 0.0, "intercept error");
            expectRelative (standardErrors[1], line[5], 1.0e-3, 0.0, "slope error");
        }
    }
}

TEST (Regression, TheCachedNormalMatrixGivesIdenticalCoefficients)
{
    auto x = regression().getFloat ("x_200_3");
    const auto y = regression().getFloat ("y_200_3");
    // With 3 predictors and the intercept the normal matrix is 4 by 4, hence 16 cache entries. All
    // zeros mark the cache as not yet filled.
    std::vector<float> cache (16, 0.0f), plain (4), cached (4), plainErrors (4), cachedErrors (4);
    // Each of the first three calls needs its own responses, because it leaves residuals behind.
    auto y1 = y, y2 = y, y3 = y;
    BlkDsp::linreg (plain.data(), x.data(), y1.data(), 200, 3, nullptr, plainErrors.data(), nullptr);
    BlkDsp::linreg (cached.data(), x.data(), y2.data(), 200, 3, nullptr, nullptr, cache.data());
    EXPECT_EQ (cache[0], 200.0f) << "a zeroed cache is rebuilt and filled";
    // Snapshot to show that the reusing call leaves the cache unchanged.
    const auto filled = cache;
    // Writes cached again, so the exact comparisons that follow judge the call that reused the
    // matrix, including its standard errors and residuals.
    BlkDsp::linreg (cached.data(), x.data(), y3.data(), 200, 3, nullptr, cachedErrors.data(), cache.data());
    EXPECT_EQ (cached, plain);
    EXPECT_EQ (cachedErrors, plainErrors);
    EXPECT_EQ (y3, y1);
    EXPECT_EQ (cache, filled);

    // A valid cache is used as it is: stale predictors do not enter the normal matrix.
    for (auto& value : x)
        value *= 2.0f;
    auto y4 = y;
    std::vector<float> stale (4);
    BlkDsp::linreg (stale.data(), x.data(), y4.data(), 200, 3, nullptr, nullptr, cache.data());
    // The matrix still belongs to the old predictors while the rest of the fit sees the doubled
    // ones, so the coefficients must differ. A caller that changes x has to zero the cache.
    EXPECT_NE (stale, plain);
    std::fill (cache.begin(), cache.end(), 0.0f);
    auto y5 = y;
    std::vector<float> rebuilt (4);
    BlkDsp::linreg (rebuilt.data(), x.data(), y5.data(), 200, 3, nullptr, nullptr, cache.data());
    // Doubling the predictors halves their slopes. The loop starts at 1 because the intercept does
    // not scale with them.
    for (int j = 1; j < 4; ++j)
        EXPECT_NEAR (rebuilt[static_cast<std::size_t> (j)], 0.5f * plain[static_cast<std::size_t> (j)], 1.0e-5f);
}

TEST (Regression, DegenerateFitsGiveTheirFixedValues)
{
    {
        // An exact line: residuals 0, A clamped to the smallest normal float.
        std::vector<float> x { 1, 2, 3, 4 }, y { 3, 5, 7, 9 }, b (2);
        float test[2];
        // The points lie on y = 1 + 2x.
        const auto result = BlkDsp::linreg (b.data(), x.data(), y.data(), 4, 1, test, nullptr, nullptr);
        EXPECT_NEAR (b[0], 1.0f, 1.0e-5f);
        EXPECT_NEAR (b[1], 2.0f, 1.0e-5f);
        for (const float residual : y)
            EXPECT_NEAR (residual, 0.0f, 1.0e-5f);
        EXPECT_EQ (result.first, 1.0f);
        // The clamped logarithm less the penalty 2 * 2 / 4 = 1.
        EXPECT_NEAR (result.second, 87.3365479f - 1.0f, 1.0e-4f);
        // About 8.5e37, which is still finite and distinct from the value given when there is no F
        // test.
        EXPECT_FLOAT_EQ (test[1], 1.0f / smallestNormal);
        EXPECT_LT (test[0], 1.0e-30f);
    }
    {
        // A constant predictor: singular normal matrix, zero coefficients and errors, y unchanged.
        std::vector<float> x { 2, 2, 2, 2, 2 }, y { 1, 4, 2, 8, 5 }, b (2, 9.0f), errors (2, 9.0f);
        // b and errors start at 9, so the zeros expected below must have been written by the call.
        const auto response = y;
        const auto result = BlkDsp::linreg (b.data(), x.data(), y.data(), 5, 1, nullptr, errors.data(), nullptr);
        EXPECT_EQ (b, std::vector<float> ({ 0.0f, 0.0f }));
        EXPECT_EQ (errors, std::vector<float> ({ 0.0f, 0.0f }));
        EXPECT_EQ (y, response);
        EXPECT_EQ (result.first, 0.0f);
    }
    {
        // No predictor: the mean, and no F test.
        std::vector<float> y { 1, 2, 6 }, b (1);
        float test[2];
        // With no predictors the x pointer may be null. The intercept is the mean, (1 + 2 + 6) / 3
        // = 3.
        BlkDsp::linreg (b.data(), nullptr, y.data(), 3, 0, test, nullptr, nullptr);
        EXPECT_FLOAT_EQ (b[0], 3.0f);
        EXPECT_EQ (test[0], 0.0f);
        EXPECT_EQ (test[1], largestFloat);
    }
    {
        // A constant response, and too few values for the F test and the errors.
        std::vector<float> x { 1, 2 }, y { 4, 4 }, b (2), errors (2, 9.0f);
        float test[2];
        // Two values and two coefficients leave 2 - 1 - 1 = 0 residual degrees of freedom, so
        // neither F nor standard errors can be estimated.
        const auto result = BlkDsp::linreg (b.data(), x.data(), y.data(), 2, 1, test, errors.data(), nullptr);
        EXPECT_EQ (result.first, 1.0f);
        // Here the full clamped logarithm is expected, without the penalty of 2 * 2 / 2 = 2 that
        // the usual formula would subtract.
        EXPECT_EQ (result.second, 87.3365479f);
        EXPECT_EQ (test[0], 0.0f);
        EXPECT_EQ (test[1], largestFloat);
        EXPECT_EQ (errors, std::vector<float> ({ 0.0f, 0.0f }));
    }
}

TEST (Regression, BeyondAMillionValuesTheFTestUsesTheLargeSampleApproximation)
{
    constexpr int n = 1000001;
    // The seed is fixed, but the standard leaves the algorithm of normal_distribution to the
    // library. The samples may differ between platforms, so the expected p is computed from the
    // returned F.
    std::mt19937 generator (3);
    std::normal_distribution<float> noise;
    std::vector<float> x (n), y (n), b (2);
    for (int i = 0; i < n; ++i)
    {
        x[static_cast<std::size_t> (i)] = noise (generator);
        // The slope is about as large as its standard error, 1 / sqrt (n) = 0.001. That keeps F
        // moderate and p usually well away from 0, where a comparison would say little.
        y[static_cast<std::size_t> (i)] = 0.001f * x[static_cast<std::size_t> (i)] + noise (generator);
    }
    float test[2];
    BlkDsp::linreg (b.data(), x.data(), y.data(), n, 1, test, nullptr, nullptr);
    // With a million residual degrees of freedom F is chi-square with one degree over one:
    // p = erfc (sqrt (F / 2)).
    EXPECT_GT (test[1], 0.0f);
    // For example, F = 1 gives erfc (0.7071) = 0.317.
    EXPECT_NEAR (test[0], std::erfc (std::sqrt (test[1] / 2.0)), 1.0e-3);
}

TEST (Regression, PolyfitMatchesNumpysWeightedFit)
{
    // The first three cases have exactly order + 1 points, so the polynomial passes through them
    // all; the others are true least-squares fits.
    struct Case { int n, order; };
    for (const Case c : { Case { 1, 0 }, Case { 2, 1 }, Case { 3, 2 }, Case { 12, 2 }, Case { 40, 3 }, Case { 100, 5 } })
    {
        const std::string name = std::to_string (c.n) + "_" + std::to_string (c.order);
        SCOPED_TRACE (name);
        auto x = regression().getFloat ("polyx_" + name);
        auto y = regression().getFloat ("polyy_" + name);
        auto w = regression().getFloat ("polyw_" + name);
        // polyfit replaces y with residuals, so the original ordinates are kept for the check at
        // the end.
        const auto values = y;
        const auto expected = regression().get ("polyc_" + name);
        std::vector<float> c1 (static_cast<std::size_t> (c.order) + 1);
        BlkDsp::polyfit (c1.data(), c.order, c.n, x.data(), y.data(), w.data());
        // Coefficient k weighs in with the k-th power of the largest abscissa (5 here).
        for (int k = 0; k <= c.order; ++k)
            EXPECT_NEAR (c1[static_cast<std::size_t> (k)] * std::pow (5.0, k), expected[static_cast<std::size_t> (k)] * std::pow (5.0, k),
                         2.0e-3 * (1.0 + std::abs (expected[static_cast<std::size_t> (k)]) * std::pow (5.0, k)))
                << "coefficient " << k;
        for (int i = 0; i < c.n; ++i)
        {
            double p = 0.0;
            // Horner's scheme from the highest power down: order 2 gives (c2 x + c1) x + c0.
            for (int k = c.order; k >= 0; --k)
                p = p * x[static_cast<std::size_t> (i)] + expected[static_cast<std::size_t> (k)];
            // The residuals are plain differences in the units of y; the weights affect the fit
            // but do not scale them.
            EXPECT_NEAR (y[static_cast<std::size_t> (i)], values[static_cast<std::size_t> (i)] - p, 2.0e-3) << "residual " << i;
        }
    }
}

TEST (Regression, PolyfitFixtures)
{
    // Three points of y = x^2, so order 2 must recover it exactly.
    std::vector<float> x { -1, 0, 2 }, y { 1, 0, 4 }, c (3);
    BlkDsp::polyfit (c.data(), 2, 3, x.data(), y.data(), nullptr);
    EXPECT_NEAR (c[0], 0.0f, 1.0e-6f);
    EXPECT_NEAR (c[1], 0.0f, 1.0e-6f);
    EXPECT_NEAR (c[2], 1.0f, 1.0e-6f);
    for (const float residual : y)
        EXPECT_NEAR (residual, 0.0f, 1.0e-5f);

    // The same parabola with x stretched by 1000, so the leading coefficient shrinks by 1000^2 to
    // 1e-6. The tolerances shrink along with it.
    std::vector<float> wide { -1000, 0, 2000 }, y2 { 1, 0, 4 };
    BlkDsp::polyfit (c.data(), 2, 3, wide.data(), y2.data(), nullptr);
    EXPECT_NEAR (c[0], 0.0f, 1.0e-6f);
    EXPECT_NEAR (c[1], 0.0f, 1.0e-9f);
    EXPECT_NEAR (c[2], 1.0e-6f, 1.0e-12f);

    // Unit weights are no weights.
    std::vector<float> a { 0.5f, 1.5f, 2.0f, 3.0f }, ya { 1.0f, 2.0f, 1.5f, 4.0f }, yb = ya, ones (4, 1.0f), ca (2), cb (2);
    BlkDsp::polyfit (ca.data(), 1, 4, a.data(), ya.data(), nullptr);
    BlkDsp::polyfit (cb.data(), 1, 4, a.data(), yb.data(), ones.data());
    EXPECT_EQ (ca, cb);

    // Sizes outside the contract write nothing.
    std::vector<float> untouched (3, 7.0f), one { 1.0f };
    // The one-element array serves as both x and y, so a call that went ahead could show up in it
    // as a residual. The checks below cover it and the coefficients.
    BlkDsp::polyfit (untouched.data(), -1, 1, one.data(), one.data(), nullptr);
    BlkDsp::polyfit (untouched.data(), 2, 0, one.data(), one.data(), nullptr);
    const auto refused = BlkDsp::linreg (untouched.data(), one.data(), one.data(), 0, 1, nullptr, nullptr, nullptr);
    EXPECT_TRUE (std::isnan (refused.first));
    EXPECT_EQ (untouched, std::vector<float> (3, 7.0f));
    EXPECT_EQ (one, std::vector<float> ({ 1.0f }));

    // Three equal abscissas cannot determine a parabola. polyfit answers with not-a-number
    // coefficients, whereas linreg gives zeros for its singular case.
    std::vector<float> zeros (3, 0.0f), y3 { 1, 2, 3 };
    BlkDsp::polyfit (c.data(), 2, 3, zeros.data(), y3.data(), nullptr);
    for (const float coefficient : c)
        EXPECT_TRUE (std::isnan (coefficient));
}

} // namespace
