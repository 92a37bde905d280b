// Significance levels of t, F, Levene, chi-square and binomial tests, outlier tests, and the normal
// distribution's helpers.
#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include "dsp_toolkit/blkdsp/StatisticsCore.h"
#include "dsp_toolkit/specmath/SpecMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace icstdsp
{

namespace
{

using statistics::probabilityOrNaN;
using statistics::smallestNormal;

// I_x (a, b), or not-a-number where the incomplete beta function fails.
float betaProbability (float x, float a, float b)
{
    return probabilityOrNaN (SpecMath::rbeta (x, a, b));
}

// P (a, x), or not-a-number where the incomplete gamma function fails.
float gammaProbability (float a, float x)
{
    return probabilityOrNaN (SpecMath::rgamma (a, x));
}

// A two-sided probability q = 2 P folded back into [0, 1].
float folded (float q)
{
    // Doubling a one-tail P above one half overshoots 1, and 2 - 2P is then twice the other tail:
    // P = 0.9 gives 1.8, folded to 0.2.
    return q > 1.0f ? 2.0f - q : q;
}

// The absolute deviations of x from its median (or mean), in a new array.
std::vector<float> absoluteDeviations (float* x, int n, bool fromMedian)
{
    const float centre = fromMedian ? BlkDsp::median (x, n) : BlkDsp::sum (x, n) / static_cast<float> (n);
    // The deviations go into a copy, so this step leaves x as it is. Both centres assume n > 0.
    std::vector<float> deviations (x, x + n);
    for (float& d : deviations)
        d = std::fabs (d - centre);
    return deviations;
}

} // namespace

// Returns the significance and the effect size d, the mean difference in standard deviations. With
// n2 <= 0 it is a one-sample test against mu, and m2 and v2 play no part in the result. One-sided
// significance is the upper tail, so it is small only when the difference exceeds mu.
BlkDsp::fpair BlkDsp::ttest (float mu, int n1, float m1, float v1, bool onesided, int n2, float m2, float v2, float* t)
{
    // |t| >= IEPS nu lies so far in the tail that the beta function is not asked.
    static const float IEPS = 28963.09375f;

    // Sizes below 2 count as 2, which keeps nu at 1 or more.
    const float size1 = static_cast<float> (n1 < 3 ? 2 : n1);
    const float size2 = static_cast<float> (n2 < 3 ? 2 : n2);
    // A constant sample has zero variance; the floor keeps the divisions below finite in their
    // divisor.
    v1 = std::max (v1, smallestNormal);
    v2 = std::max (v2, smallestNormal);

    float d = 0.0f, statistic = 0.0f, nu = 0.0f;
    if (n2 <= 0)
    {
        d = (m1 - mu) / std::sqrt (v1);
        statistic = std::sqrt (size1) * d;
        nu = size1 - 1.0f;
    }
    else
    {
        // The root is the reciprocal of the pooled standard deviation. With n1 = n2 = 10, both
        // variances 4, means 2 apart and mu = 0, d = 2 * sqrt (18 / 72) = 1, the statistic is sqrt
        // (100 / 20) = 2.236 and nu = 18.
        d = (m1 - m2 - mu) * std::sqrt ((size1 + size2 - 2.0f) / ((size1 - 1.0f) * v1 + (size2 - 1.0f) * v2));
        statistic = std::sqrt (size1 * size2 / (size1 + size2)) * d;
        nu = size1 + size2 - 2.0f;
    }
    if (t != nullptr)
        *t = statistic;
    // Capping nu bounds the beta function's parameters; the reported statistic is already stored
    // and does not change.
    nu = std::min (nu, 1.0e6f);

    float p = 0.0f;
    if (std::fabs (statistic) >= IEPS * nu)
        p = onesided && statistic <= 0.0f ? 1.0f : 0.0f;
    else if (onesided)
        p = betaProbability (0.5f - 0.5f * statistic / std::sqrt (statistic * statistic + nu), nu / 2.0f, nu / 2.0f);
    else
        p = 2.0f * betaProbability (0.5f - 0.5f * std::fabs (statistic) / std::sqrt (statistic * statistic + nu), nu / 2.0f, nu / 2.0f);
    return { p, d };
}

// With n2 <= 0, v2 is taken as a known variance and the chi-square distribution replaces F.
// One-sided significance is small when v1 exceeds v2.
float BlkDsp::ftest (float v1, int n1, float v2, int n2, bool onesided)
{
    const float nu1 = static_cast<float> (std::max (n1, 2) - 1);
    if (n2 <= 0)
    {
        // Handled first because v2 is a divisor below: two vanishing variances agree, while any
        // larger v1 contradicts v2 completely.
        if (v2 < smallestNormal)
            return v1 < smallestNormal ? (onesided ? 0.5f : 1.0f) : 0.0f;
        const float P = gammaProbability (nu1 / 2.0f, nu1 * v1 / (2.0f * v2));
        return onesided ? 1.0f - P : folded (2.0f * P);
    }

    const float nu2 = static_cast<float> (std::max (n2, 2) - 1);
    if (v1 < smallestNormal && v2 < smallestNormal)
        return onesided ? 0.5f : 1.0f;
    const float total = nu1 * v1 + nu2 * v2;
    if (onesided)
        return betaProbability (nu2 * v2 / total, nu2 / 2.0f, nu1 / 2.0f);
    // The tail on the side of the larger variance is the one evaluated, then doubled.
    if (v1 > v2)
        return folded (2.0f * betaProbability (nu2 * v2 / total, nu2 / 2.0f, nu1 / 2.0f));
    return folded (2.0f * betaProbability (nu1 * v1 / total, nu1 / 2.0f, nu2 / 2.0f));
}

// Runs a two-sample t test on the absolute deviations: unequal spread in the inputs shows up as
// unequal means there. Neither sample may be empty, since each size is a divisor.
BlkDsp::fpair BlkDsp::levtest (float* x1, int n1, float* x2, int n2, bool onesided, bool median)
{
    auto deviations1 = absoluteDeviations (x1, n1, median);
    auto deviations2 = absoluteDeviations (x2, n2, median);
    const float m1 = sum (deviations1.data(), n1) / static_cast<float> (n1);
    const float m2 = sum (deviations2.data(), n2) / static_cast<float> (n2);
    return ttest (0.0f, n1, m1, var (deviations1.data(), n1), onesided, n2, m2, var (deviations2.data(), n2), nullptr);
}

BlkDsp::fpair BlkDsp::chi2test (float* observed, float* expected, int n, int constraints, bool yates)
{
    if (n < 1)
        return { 1.0f, 0.0f };
    // Expected counts need only be proportional. They are rescaled in the caller's array to the
    // observed total: observed 30, 20 with expected 1, 1 gives 25, 25 and chi2 = 1 + 1 = 2.
    const float factor = sum (observed, n) / sum (expected, n);
    mul (expected, factor, n);

    float chi2 = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float difference = yates ? std::fabs (expected[i] - observed[i]) - 0.5f : expected[i] - observed[i];
        chi2 += difference * difference / expected[i];
    }
    const int degrees = n - constraints < 2 ? 1 : n - constraints;
    return { 1.0f - gammaProbability (static_cast<float> (degrees) / 2.0f, chi2 / 2.0f), chi2 };
}

float BlkDsp::binomtest (float p0, int k, int n, bool onesided)
{
    if (k > n)
        return 0.0f;
    const float successes = static_cast<float> (k), trials = static_cast<float> (n);
    // Zero or more successes is certain, and the beta function's first parameter would not be
    // positive there.
    if (onesided)
        return k <= 0 ? 1.0f : betaProbability (p0, successes, trials - successes + 1.0f);

    float P = 0.0f;
    // The tail is chosen by the side of the expected count on which k lies. For p0 = 0.5, k = 8, n
    // = 10, P (8 or more) = 56 / 1024 = 0.055, so the result is about 0.109.
    if (successes > trials * p0)
        P = betaProbability (p0, successes, trials - successes + 1.0f);       // k or more
    else if (k == n)
        return 1.0f;
    else
        P = betaProbability (1.0f - p0, trials - successes, successes + 1.0f);  // k or fewer
    // Both tails include k itself, so twice a tail can pass 1 and is capped.
    return 2.0f * P > 1.0f ? 1.0f : 2.0f * P;
}

int BlkDsp::outliers (float* marks, float* x, int n, float threshold)
{
    if (n < 1)
        return 0;
    std::memmove (marks, x, static_cast<std::size_t> (n) * sizeof (float));
    // The median of marks, which now hold the input even when they overlap x.
    const float m = median (marks, n);
    for (int i = 0; i < n; ++i)
        marks[i] = std::fabs (marks[i] - m);
    // The scale is the median absolute deviation, which a few extreme values barely move. For 1,
    // 2, 3, 4, 100 and threshold 1, the median is 3, the deviations' median 1 and s = 5.18; only
    // 100 gets a positive mark, 97 / 5.18 - 1 = 17.7.
    const float s = median (marks, n) * (threshold * 5.18f);
    // Written as a negation so that a not-a-number s also lands here, with nothing marked.
    if (! (s > smallestNormal))
    {
        std::fill (marks, marks + n, -1.0f);
        return 0;
    }
    const float inverse = 1.0f / s;
    int count = 0;
    for (int i = 0; i < n; ++i)
    {
        marks[i] = marks[i] * inverse - 1.0f;
        count += marks[i] > 0.0f ? 1 : 0;
    }
    return count;
}

float BlkDsp::grubbs (float* x, int n, int* index, float* meanAndVariance)
{
    // A caller who already has the mean and variance passes them as elements 0 and 1.
    const float m = meanAndVariance != nullptr ? meanAndVariance[0] : mean (x, n);
    const float v = meanAndVariance != nullptr ? meanAndVariance[1] : var (x, n);
    const int farthest = farthesti (x, m, n);
    if (index != nullptr)
        *index = farthest;
    // The index is written even for these sizes, but nu = n - 2 would not be positive.
    if (n < 3)
        return 0.0f;

    const float size = static_cast<float> (n);
    const float e = x[farthest] - m;
    const float t = std::sqrt ((size - 2.0f) * size * e * e / (v * (size - 1.0f) * (size - 1.0f) - size * e * e));
    const float nu = std::min (size - 2.0f, 1.0e6f);
    // The one-tail probability is doubled for either direction and multiplied by n, as any of the
    // n points could have been the farthest.
    return 2.0f * size * betaProbability (0.5f - 0.5f * t / std::sqrt (t * t + nu), nu / 2.0f, nu / 2.0f);
}

float BlkDsp::cdfn (float x, float mu, float sigma)
{
    static const float scl = 0.70710677f;
    if (sigma > 0.0f)
        return 0.5f * SpecMath::erfcf ((mu - x) * scl / sigma);
    return x > mu ? 1.0f : (x < mu ? 0.0f : 0.5f);
}

float BlkDsp::cdfcn (float x, float mu, float sigma)
{
    static const float scl = 0.70710677f;
    // Evaluating the upper tail directly keeps small values that 1 - cdfn would round away.
    // Without a positive sigma, the distribution is a step at mu.
    if (sigma > 0.0f)
        return 0.5f * SpecMath::erfcf ((x - mu) * scl / sigma);
    return x > mu ? 0.0f : (x < mu ? 1.0f : 0.5f);
}

BlkDsp::fpair BlkDsp::civn (float mu, float sigma, float confidence)
{
    // Half of the excluded probability lies on each side: confidence 0.95 asks for the 0.975
    // quantile, z = 1.96.
    const float z = SpecMath::probit ((confidence + 1.0f) * 0.5f);
    return { mu - z * sigma, mu + z * sigma };
}

} // namespace icstdsp
