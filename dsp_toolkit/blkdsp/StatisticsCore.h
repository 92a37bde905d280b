#pragma once

// Helpers shared by the statistics, regression and hypothesis-test sources of BlkDsp. Internal:
// nothing here is exported.

#include "dsp_toolkit/blkdsp/VectorCore.h"

#include <algorithm>
#include <limits>

namespace icstdsp::statistics
{

using vectorcore::smallestNormal;
constexpr double smallestNormalAsDouble = 1.1754943508222875e-38;

/** Sum of the terms t(0) ... t(n - 1) in groups of Run: the leading n mod Run terms are added in
    single precision as one group, then each following group of Run terms from its first term; the
    group sums are accumulated in double, which is returned unrounded. */
template <int Run, typename Term>
double groupSum (int n, Term&& term)
{
    if (n <= 0)
        return 0.0;
    const int head = n % Run;
    float headSum = 0.0f;
    for (int i = 0; i < head; ++i)
        headSum += term (i);
    double total = headSum;
    for (int start = head; start < n; start += Run)
    {
        float groupTotal = term (start);
        for (int k = 1; k < Run; ++k)
            groupTotal += term (start + k);
        total += groupTotal;
    }
    return total;
}

/** The median of the n >= 1 values in scratch, which it reorders. Odd n: the middle value; even n:
    the mean of the two middle values. */
inline float medianInPlace (float* scratch, int n)
{
    const int k = n / 2;
    std::nth_element (scratch, scratch + k, scratch + n);
    const float middle = scratch[k];
    if ((n & 1) != 0)
        return middle;
    // Everything before position k is at most the middle value; the largest of it is the other one.
    const float below = *std::max_element (scratch, scratch + k);
    return 0.5f * (middle + below);
}

/** A probability from SpecMath::rbeta or SpecMath::rgamma, or not-a-number for their failure
    marker -1: a caller's "p < alpha" is then false instead of true. */
inline float probabilityOrNaN (float p)
{
    return p < 0.0f ? std::numeric_limits<float>::quiet_NaN() : p;
}

} // namespace icstdsp::statistics
