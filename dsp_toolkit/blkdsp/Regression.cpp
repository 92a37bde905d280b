// Least-squares fits through the normal equations: multiple linear regression with its F test and
// standard errors, and the weighted polynomial fit.
#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include "dsp_toolkit/blkdsp/StatisticsCore.h"
#include "dsp_toolkit/blkdsp/VectorCore.h"
#include "dsp_toolkit/specmath/SpecMath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace icstdsp
{

namespace
{

using statistics::smallestNormal;

// Stands in for F where fTest computes no ratio.
constexpr float largestFloat = 3.40282347e38f;

// Clamps a negative count to 0 before widening, since a negative int converted straight to size_t
// would become a huge length.
std::size_t sizeOf (int n)
{
    return static_cast<std::size_t> (n < 0 ? 0 : n);
}

// Normal matrix of the regression with intercept: (0, 0) = n, (0, j) = (j, 0) = column sums,
// (j, j) = sums of squares (runs of 8), (j, k) = cross products (runs of 16).
void buildNormalMatrix (float* normal, float* x, int n, int m)
{
    const int size = m + 1;
    // Predictors lie one after another in x, n values each, so column j (counted from 1) starts at
    // (j - 1) * n; with n = 100, predictor 3 starts at x[200]. Index 0 belongs to the intercept
    // and has no column.
    auto predictor = [x, n] (int j) { return x + static_cast<std::size_t> (j - 1) * sizeOf (n); };
    normal[0] = static_cast<float> (n);
    for (int j = 1; j <= m; ++j)
    {
        normal[j] = normal[vectorcore::flatIndex (j, size, 0)] = BlkDsp::sum (predictor (j), n);
        normal[vectorcore::flatIndex (j, size, j)] = BlkDsp::energy (predictor (j), n);
        // Only pairs with k > j are computed; each product is written to both mirrored cells,
        // which keeps the matrix symmetric.
        for (int k = j + 1; k <= m; ++k)
            normal[vectorcore::flatIndex (j, size, k)] = normal[vectorcore::flatIndex (k, size, j)]
                = BlkDsp::dotp (predictor (j), predictor (k), n);
    }
}

// The F test of the whole model from the residual variance ratio A: (p, F).
BlkDsp::fpair fTest (float A, int n, int m)
{
    // Past this check B and C are both at least 1, so the divisors below don't vanish through a
    // missing degree of freedom.
    if (m <= 0 || n <= m + 1)
        return { 0.0f, largestFloat };
    const float B = static_cast<float> (n - m - 1);
    const float C = static_cast<float> (m);
    if (n <= 999999)
    {
        // The floor on the divisor keeps F finite when A is 0. For A = 0.2, n = 13, m = 2: B = 10,
        // C = 2 and F = 0.8 * 10 / 0.4 = 20.
        const float F = (1.0f - A) * B / std::max (A * C, B * smallestNormal);
        return { statistics::probabilityOrNaN (SpecMath::rbeta (A, B / 2.0f, C / 2.0f)), F };
    }
    if (A > 1.0e-6f)
    {
        // Beyond a million values a large-sample approximation by the incomplete gamma function.
        const float F = (1.0f - A) * B / (A * C);
        const float D = C / 2.0f;
        const float P = statistics::probabilityOrNaN (
            SpecMath::rgamma (D, F * D * (D + B - 1.0f + 0.16666667f * C * F) / (0.6666667f * C * F + B)));
        return { 1.0f - P, F };
    }
    return { 0.0f, largestFloat };
}

} // namespace

// Fits y = b[0] + sum b[j] * predictor j and leaves the residuals in y, so a caller that still
// needs the response must keep a copy. b, and errors if given, hold m + 1 entries with the
// intercept first; cache, if given, holds (m + 1)^2.
BlkDsp::fpair BlkDsp::linreg (float* b, float* x, float* y, int n, int m, float* test, float* errors, float* cache)
{
    if (n < 1 || m < 0)
        return { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN() };
    const int size = m + 1;
    const std::size_t cells = sizeOf (size) * sizeOf (size);
    std::vector<float> normal (cells);
    // The matrix depends on x, n and m but not on y, so one cache serves many responses. Cell 0
    // holds n, which is at least 1, so a positive value marks a filled cache: set cache[0] to 0
    // before the first call and whenever x, n or m changes.
    if (cache != nullptr && cache[0] > 0.0f)
        std::copy (cache, cache + cells, normal.begin());
    else
    {
        buildNormalMatrix (normal.data(), x, n, m);
        if (cache != nullptr)
            std::copy (normal.begin(), normal.end(), cache);
    }

    auto predictor = [x, n] (int j) { return x + static_cast<std::size_t> (j - 1) * sizeOf (n); };
    std::vector<float> rhs (sizeOf (size));
    rhs[0] = sum (y, n);
    for (int j = 1; j <= m; ++j)
        rhs[static_cast<std::size_t> (j)] = dotp (predictor (j), y, n);

    // Diagonal of the inverse normal matrix, for the standard errors.
    std::vector<float> inverseDiagonal (sizeOf (size), 0.0f);
    // Standard errors need the inverse itself, so it is formed from the identity and then applied
    // to rhs; without them a single right-hand side is solved. A zero return from minvmulm counts
    // as failure and gives zero coefficients, and here also leaves inverseDiagonal at zero.
    if (errors != nullptr)
    {
        std::vector<float> inverse (cells);
        mident (inverse.data(), size);
        if (minvmulm (inverse.data(), normal.data(), size, size) == 0.0f)
            std::fill (b, b + size, 0.0f);
        else
        {
            for (int j = 0; j < size; ++j)
                inverseDiagonal[static_cast<std::size_t> (j)] = inverse[vectorcore::flatIndex (j, size, j)];
            mmulv (b, inverse.data(), rhs.data(), size, size);
        }
    }
    else if (minvmulm (rhs.data(), normal.data(), size, 1) == 0.0f)
        std::fill (b, b + size, 0.0f);
    else
        std::copy (rhs.begin(), rhs.end(), b);

    // Must be taken before the loops below turn y into residuals.
    const float responseVariance = var (y, n);
    for (int i = 0; i < n; ++i)
        y[i] -= b[0];
    for (int j = 1; j <= m; ++j)
    {
        const float* column = predictor (j);
        for (int i = 0; i < n; ++i)
            y[i] -= b[j] * column[i];
    }
    const float residualVariance = var (y, n);

    float A = 0.0f;
    fpair result { 1.0f, 87.3365479f };
    if (responseVariance > smallestNormal)
    {
        A = std::max (residualVariance / responseVariance, smallestNormal);
        // With n = 10, m = 1 and A = 0.25 this gives 0.75 and 1.386 - 0.4 = 0.986; the subtracted
        // term grows with the number of coefficients.
        result = { 1.0f - A, -std::log (A) - 2.0f * static_cast<float> (size) / static_cast<float> (n) };
    }

    if (test != nullptr)
    {
        const fpair f = fTest (A, n, m);
        test[0] = f.first;
        test[1] = f.second;
    }

    if (errors != nullptr)
    {
        // With as many coefficients as values, n - size would be zero or negative, so the errors
        // are reported as 0.
        if (size >= n)
            std::fill (errors, errors + size, 0.0f);
        else
        {
            // var divides by n - 1; this rescales to the n - size degrees of freedom left after
            // the fit, a factor of 10 / 9 for n = 11 and one predictor.
            const float sigma2 = static_cast<float> (n - 1) / static_cast<float> (n - size) * residualVariance;
            for (int j = 0; j < size; ++j)
                errors[j] = std::sqrt (inverseDiagonal[static_cast<std::size_t> (j)] * sigma2);
        }
    }
    return result;
}

// Fits c[0] + c[1] x + ... + c[order] x^order and replaces y by its residuals. c needs order + 1
// entries; a null w weights all points equally.
void BlkDsp::polyfit (float* c, int order, int n, float* x, float* y, float* w)
{
    if (n < 1 || order < 0)
        return;
    const int size = order + 1;
    // Abscissae scaled into [-1, 1] keep the moments of high powers in range.
    float largest = 0.0f;
    for (int i = 0; i < n; ++i)
        largest = std::max (largest, std::fabs (x[i]));
    const float inverseScale = 1.0f / largest;
    std::vector<float> u (sizeOf (n)), v (sizeOf (n));
    for (int i = 0; i < n; ++i)
    {
        u[static_cast<std::size_t> (i)] = x[i] * inverseScale;
        v[static_cast<std::size_t> (i)] = w != nullptr ? w[i] : 1.0f;
    }

    // Moments S_l = sum w u^l (l = 0 ... 2 order) and R_l = sum w u^l y (l = 0 ... order).
    std::vector<float> moments (sizeOf (2 * order + 1)), rhs (sizeOf (size));
    // On entry to pass l, v holds w u^l, and the product at the end raises the power for the next
    // pass. Order 2 takes five moments but only three right-hand sides.
    for (int l = 0; l <= 2 * order; ++l)
    {
        moments[static_cast<std::size_t> (l)] = sum (v.data(), n);
        if (l <= order)
            rhs[static_cast<std::size_t> (l)] = dotp (v.data(), y, n);
        mul (v.data(), u.data(), n);
    }
    std::vector<float> hankel (sizeOf (size) * sizeOf (size));
    // Cell (l, k) depends only on l + k, so for order 2 five moments fill all nine cells.
    for (int l = 0; l < size; ++l)
        for (int k = 0; k < size; ++k)
            hankel[vectorcore::flatIndex (l, size, k)] = moments[static_cast<std::size_t> (l + k)];

    if (minvmulm (rhs.data(), hankel.data(), size, 1) == 0.0f)
        std::fill (c, c + size, 0.0f);
    else
        std::copy (rhs.begin(), rhs.end(), c);
    // The solution is in powers of u = x * inverseScale, while the loop below evaluates at x
    // itself, so coefficient k needs the factor inverseScale^k. With a largest |x| of 4, a u^2
    // coefficient of 8 corresponds to 8 / 16 = 0.5 for x^2.
    SpecMath::scalepoly (c, inverseScale, order);

    for (int i = 0; i < n; ++i)
    {
        // Horner evaluation from the highest coefficient down; for order 0 the inner loop doesn't
        // run and p is just c[0].
        float p = c[order];
        for (int k = order - 1; k >= 0; --k)
            p = p * x[i] + c[k];
        y[i] -= p;
    }
}

} // namespace icstdsp
