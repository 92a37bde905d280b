// Descriptive statistics: location, spread, association, histogram and quantile-plot pairs.
#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include "dsp_toolkit/blkdsp/StatisticsCore.h"
#include "dsp_toolkit/blkdsp/VectorCore.h"
#include "dsp_toolkit/specmath/SpecMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

namespace icstdsp
{

namespace
{

using statistics::groupSum;
using statistics::smallestNormal;
using statistics::smallestNormalAsDouble;

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

using vectorcore::Float4;

// The squared deviations (x[i] - m)^2, four at a time as the vector core's block summation reads them.
struct SquaredDeviationTerms
{
    const float* x;
    float m;
    float at (int i) const noexcept
    {
        const float d = x[i] - m;
        return d * d;
    }
    vectorcore::Float4 four (int i) const noexcept
    {
        const vectorcore::Float4 d = vectorcore::load4 (x + i) - m;
        return d * d;
    }
};

std::vector<float> copyOf (const float* x, int n)
{
    return std::vector<float> (x, x + n);
}

// Sorts ascending with not-a-number values moved to the end first: std::sort needs an ordering
// that they would break.
void sortAscending (float* x, int n)
{
    float* numbers = std::partition (x, x + n, [] (float v) { return ! std::isnan (v); });
    std::sort (x, numbers);
}

} // namespace

float BlkDsp::mean (float* x, int n)
{
    return vectorcore::blockSum<16> (vectorcore::ElementTerms { x }, n) / static_cast<float> (n);
}

float BlkDsp::pdmean (float* p, float* x, int n)
{
    const double weights = groupSum<4> (n, [p] (int i) { return p[i]; });
    const double weighted = groupSum<4> (n, [p, x] (int i) { return p[i] * x[i]; });
    if (weights >= smallestNormalAsDouble)
        return static_cast<float> (weighted / weights);
    return mean (x, n);
}

float BlkDsp::var (float* x, int n)
{
    if (n < 2)
        return 0.0f;
    const float m = mean (x, n);
    return vectorcore::blockSum<4> (SquaredDeviationTerms { x, m }, n) / static_cast<float> (n - 1);
}

float BlkDsp::pdvar (float* p, float* x, int n)
{
    const float mu = pdmean (p, x, n);
    const double v1 = groupSum<4> (n, [p] (int i) { return p[i]; });
    const double v2 = groupSum<4> (n, [p] (int i) { return p[i] * p[i]; });
    const double s = groupSum<4> (n, [p, x, mu] (int i)
    {
        const float d = x[i] - mu;
        return p[i] * (d * d);
    });
    if (v1 * v1 > v2)
        return static_cast<float> (s * v1 / (v1 * v1 - v2));
    return var (x, n);
}

float BlkDsp::aad (float* x, int n, float c)
{
    double total = 0.0;
    for (int i = 0; i < n; ++i)
        total += std::fabs (x[i] - c);
    return static_cast<float> (total) / static_cast<float> (n);
}

float BlkDsp::median (float* x, int n)
{
    if (n < 1)
        return notANumber;
    auto scratch = copyOf (x, n);
    return statistics::medianInPlace (scratch.data(), n);
}

float BlkDsp::mad (float* x, int n)
{
    if (n < 1)
        return notANumber;
    auto scratch = copyOf (x, n);
    const float m = statistics::medianInPlace (scratch.data(), n);
    for (int i = 0; i < n; ++i)
        scratch[static_cast<std::size_t> (i)] = std::fabs (x[i] - m);
    return statistics::medianInPlace (scratch.data(), n);
}

float BlkDsp::quantile (float* x, float q, int n)
{
    if (n < 1)
        return notANumber;
    const double h = static_cast<double> (n) * q - 0.5;
    if (std::isnan (h))
        return notANumber;
    if (h <= 0.0)
        return x[mini (x, n)];
    if (h >= static_cast<double> (n - 1))
        return x[maxi (x, n)];

    const int k = static_cast<int> (h);
    auto scratch = copyOf (x, n);
    std::nth_element (scratch.begin(), scratch.begin() + k, scratch.end());
    const float r = scratch[static_cast<std::size_t> (k)];
    // Everything after position k is at least r; its smallest is the next order statistic.
    const float t = *std::min_element (scratch.begin() + k + 1, scratch.end());
    return (t - r) * static_cast<float> (h - k) + r;
}

float BlkDsp::gmean (float* x, int n)
{
    constexpr double smallestNormalDouble = 2.2250738585072014e-308;
    constexpr double foldLow = 1.8928853907503372e-270, foldHigh = 5.2829403432991228e+269;
    constexpr double squareLow = 1.4916696379081875e-154, squareHigh = 1.3407794522134665e+154;

    // Two running products, folded into a log sum before they could leave the double range.
    double even = 1.0, odd = 1.0, logSum = 0.0;
    auto fold = [&logSum] (double& product)
    {
        if (product < foldLow || product > foldHigh)
        {
            logSum += std::log (product);
            product = 1.0;
        }
    };
    for (int i = 0; i + 1 <= n - 1; i += 2)
    {
        even *= x[i];
        if (even < smallestNormalDouble)
            return 0.0f;
        odd *= x[i + 1];
        if (odd < smallestNormalDouble)
            return 0.0f;
        fold (even);
        fold (odd);
    }
    if ((n & 1) != 0)
    {
        even *= x[n - 1];
        if (even < smallestNormalDouble)
            return 0.0f;
    }
    const bool separate = even < squareLow || even > squareHigh || odd < squareLow || odd > squareHigh;
    const double last = separate ? std::log (even) + std::log (odd) : std::log (even * odd);
    return std::exp (static_cast<float> (logSum + last) / static_cast<float> (n));
}

float BlkDsp::hmean (float* x, int n)
{
    double total = 0.0;
    for (int i = 0; i < n; ++i)
    {
        if (! (x[i] >= smallestNormal))
            return 0.0f;
        total += 1.0f / x[i];
    }
    return static_cast<float> (static_cast<double> (n) / total);
}

float BlkDsp::cov (float* x, float* y, int n)
{
    const float mx = mean (x, n), my = mean (y, n);
    auto term = [x, y, mx, my] (int i) { return (y[i] - my) * (x[i] - mx); };

    // The products added two at a time in float, the pair sums accumulated in double in index
    // order (groupSum<2>); eight products per step, formed and paired four lanes at a time.
    const int head = n % 2;
    double total = head != 0 ? static_cast<double> (term (0)) : 0.0;
    int i = head;
    for (; i + 8 <= n; i += 8)
    {
        const Float4 a = (vectorcore::load4 (y + i) - my) * (vectorcore::load4 (x + i) - mx);
        const Float4 b = (vectorcore::load4 (y + i + 4) - my) * (vectorcore::load4 (x + i + 4) - mx);
        const Float4 pairs = __builtin_shufflevector (a, b, 0, 2, 4, 6) + __builtin_shufflevector (a, b, 1, 3, 5, 7);
        total += pairs[0];
        total += pairs[1];
        total += pairs[2];
        total += pairs[3];
    }
    for (; i < n; i += 2)
        total += term (i) + term (i + 1);
    return static_cast<float> (total) / static_cast<float> (n);
}

float BlkDsp::cpears (float* x, float* y, int n)
{
    const float mx = mean (x, n), my = mean (y, n);
    // Deviations in float, their products in double (exact), each sum accumulated in index order.
    // The three running sums are serial chains of double additions; their latency, not the
    // arithmetic, bounds this loop.
    double sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double dx = x[i] - mx, dy = y[i] - my;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    const double d = std::sqrt (sxx * syy);
    return d >= smallestNormalAsDouble ? static_cast<float> (sxy / d) : 0.0f;
}

float BlkDsp::cspear (float* x, float* y, int n)
{
    if (n < 2)
        return 0.0f;
    // x-ranks by an index sort of x; y in the order of those ranks; then an index sort of that y,
    // after which entry k of its index is the x-rank of the element with y-rank k.
    auto values = copyOf (x, n);
    std::vector<int> index (static_cast<std::size_t> (n));
    std::iota (index.begin(), index.end(), 0);
    qs (values.data(), index.data(), n - 1, 0);
    for (int k = 0; k < n; ++k)
        values[static_cast<std::size_t> (k)] = y[index[static_cast<std::size_t> (k)]];
    std::iota (index.begin(), index.end(), 0);
    qs (values.data(), index.data(), n - 1, 0);

    double squares = 0.0;
    for (int k = 0; k < n; ++k)
    {
        const double d = index[static_cast<std::size_t> (k)] - k;
        squares += d * d;
    }
    const float size = static_cast<float> (n);
    return 1.0f - 6.0f * static_cast<float> (squares) / ((size * size - 1.0f) * size);
}

float BlkDsp::ckend (float* x, float* y, int n)
{
    if (n < 2)
        return 0.0f;
    // Each pair counts +1 or -1 by the sign bit of its product; the count of set sign bits is enough.
    std::int64_t negative = 0;
    for (int i = 0; i < n - 1; ++i)
    {
        const float xi = x[i], yi = y[i];
        int rowNegative = 0;
        for (int j = i + 1; j < n; ++j)
            rowNegative += static_cast<int> (vectorcore::bitsOf ((y[j] - yi) * (x[j] - xi)) >> 31);
        negative += rowNegative;
    }
    const std::int64_t pairs = static_cast<std::int64_t> (n) * (n - 1) / 2;
    const double total = static_cast<double> (pairs - 2 * negative);
    const float size = static_cast<float> (n);
    return 2.0f * static_cast<float> (total) / (size * size - size);
}

int BlkDsp::histogram (float* x, int* bins, int n, int nbins, float lo, float hi)
{
    const float w = static_cast<float> (nbins) / (hi - lo);
    const float top = static_cast<float> (nbins);
    int outside = 0;
    for (int i = 0; i < n; ++i)
    {
        const float k = (x[i] - lo) * w;
        if (k >= 0.0f && k < top)
            ++bins[static_cast<int> (k)];
        else if (k == top)
            ++bins[nbins - 1];
        else
            ++outside;
    }
    return outside;
}

void BlkDsp::qqpairs (float* q, float* x, int n, bool normal)
{
    sortAscending (x, n);
    if (! normal)
    {
        sortAscending (q, n);
        return;
    }
    const double step = 1.0 / (n + 0.25);
    double position = 0.625 / (n + 0.25);
    for (int i = 0; i < n; ++i)
    {
        q[i] = SpecMath::probit (static_cast<float> (position));
        position += step;
    }
}

} // namespace icstdsp
