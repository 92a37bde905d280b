// Reductions, extrema searches and discrete calculus on real float arrays.
#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include "dsp_toolkit/blkdsp/VectorCore.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>

namespace icstdsp
{

namespace
{

using vectorcore::Float4;
using Int4 = int __attribute__ ((vector_size (16)));

// Index of the first element that wins under the strict comparison better (candidate, best),
// starting from element 0. Better must be "greater" or "smaller", so that a not-a-number candidate
// never wins and a not-a-number element 0 is never replaced.
//
// Two sets of four lanes scan interleaved vectors; each lane keeps its own first winner (strict
// comparison, so earlier indices keep ties). The lanes are then merged: the best value, and among
// equal values the lowest index, which is what one sequential strict scan gives.
template <bool Larger>
int extremeIndex (const float* d, int n) noexcept
{
    auto better = [] (auto candidate, auto best) { return Larger ? candidate > best : candidate < best; };

    if (n < 1)
        return 0;  // outside the contract; nothing is read
    int bestIndex = 0;
    float best = d[0];
    int i = 1;
    if (n >= 9)
    {
        Float4 valueA = { best, best, best, best }, valueB = valueA;
        Int4 indexA = {}, indexB = {};
        Int4 positionA = { 0, 1, 2, 3 }, positionB = { 4, 5, 6, 7 };
        const Int4 stride = { 8, 8, 8, 8 };
        for (i = 0; i + 8 <= n; i += 8)
        {
            const Float4 a = vectorcore::load4 (d + i), b = vectorcore::load4 (d + i + 4);
            const Int4 winsA = better (a, valueA), winsB = better (b, valueB);
            valueA = winsA ? a : valueA;
            valueB = winsB ? b : valueB;
            indexA = winsA ? positionA : indexA;
            indexB = winsB ? positionB : indexB;
            positionA += stride;
            positionB += stride;
        }
        for (int lane = 0; lane < 4; ++lane)
        {
            // Lanes are read into plain values first: a reference cannot bind to a vector element.
            const float valueOfA = valueA[lane], valueOfB = valueB[lane];
            const int indexOfA = indexA[lane], indexOfB = indexB[lane];
            for (const auto& [value, index] : { std::pair { valueOfA, indexOfA }, std::pair { valueOfB, indexOfB } })
            {
                if (better (value, best) || (value == best && index < bestIndex))
                {
                    best = value;
                    bestIndex = index;
                }
            }
        }
    }
    for (; i < n; ++i)
    {
        if (better (d[i], best))
        {
            best = d[i];
            bestIndex = i;
        }
    }
    return bestIndex;
}

// Index of the first element with the extreme distance |d[i] - x| (strict comparisons).
template <bool Farthest>
int distanceIndex (const float* d, float x, int n) noexcept
{
    if (n < 2)
        return 0;
    int bestIndex = 0;
    float best = std::fabs (d[0] - x);
    for (int i = 1; i < n; ++i)
    {
        const float distance = std::fabs (d[i] - x);
        if (Farthest ? distance > best : distance < best)
        {
            best = distance;
            bestIndex = i;
        }
    }
    return bestIndex;
}

} // namespace

float BlkDsp::sum (float* d, int n)
{
    return vectorcore::blockSum<16> (vectorcore::ElementTerms { d }, n);
}

float BlkDsp::dotp (float* a, float* b, int n)
{
    return vectorcore::blockSum<16> (vectorcore::ProductTerms { a, b }, n);
}

float BlkDsp::energy (float* d, int n)
{
    return vectorcore::energyOf (d, n);
}

float BlkDsp::norm (float* d, int n)
{
    return std::sqrt (vectorcore::energyOf (d, n));
}

float BlkDsp::power (float* d, int n)
{
    if (n <= 0)
        return std::numeric_limits<float>::quiet_NaN();
    return vectorcore::energyOf (d, n) / static_cast<float> (n);
}

float BlkDsp::rms (float* d, int n)
{
    return std::sqrt (power (d, n));
}

void BlkDsp::normalize (float* d, int n)
{
    const float f = norm (d, n);
    // The comparison is false for not-a-number as well: such arrays stay as they are.
    if (f >= vectorcore::smallestNormal)
        mul (d, 1.0f / f, n);
}

float BlkDsp::sdist (float* a, float* b, int n)
{
    float total = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float difference = a[i] - b[i];
        total += difference * difference;
    }
    return total;
}

int BlkDsp::maxi (float* d, int n)
{
    return extremeIndex<true> (d, n);
}

int BlkDsp::mini (float* d, int n)
{
    return extremeIndex<false> (d, n);
}

int BlkDsp::farthesti (float* d, float x, int n)
{
    return distanceIndex<true> (d, x, n);
}

int BlkDsp::nearesti (float* d, float x, int n)
{
    return distanceIndex<false> (d, x, n);
}

void BlkDsp::cumsum (float* d, int n)
{
    double total = 0.0;
    for (int i = 0; i < n; ++i)
    {
        total += d[i];
        d[i] = static_cast<float> (total);
    }
}

void BlkDsp::diff (float* d, int n)
{
    if (n <= 0)
        return;
    if (n == 1)
    {
        d[0] = 0.0f;
        return;
    }
    if (n == 2)
    {
        d[0] = d[1] = d[1] - d[0];
        return;
    }

    const float l = static_cast<float> (n - 1) * 0.5f;
    const float m = l / 6.0f;
    const float m8 = 8.0f * m;
    // The input values still needed are kept in locals, so every formula reads the input and not
    // a neighbour already replaced by its derivative.
    const float first0 = d[0], first1 = d[1], first2 = d[2];
    const float last0 = d[n - 1], last1 = d[n - 2], last2 = d[n - 3];

    // Interior, fourth order, running forward with a window of the inputs i - 2 ... i + 2.
    float back2 = d[0], back1 = d[1], here = d[2];
    for (int i = 2; i <= n - 3; ++i)
    {
        const float ahead1 = d[i + 1], ahead2 = d[i + 2];
        d[i] = m8 * (ahead1 - back1) - m * (ahead2 - back2);
        back2 = back1;
        back1 = here;
        here = ahead1;
    }

    d[0] = (-3.0f * first0 + 4.0f * first1 - first2) * l;
    d[n - 1] = (3.0f * last0 - 4.0f * last1 + last2) * l;
    d[1] = (first2 - first0) * l;
    if (n >= 4)
        d[n - 2] = (last0 - last2) * l;
}

void BlkDsp::integrate (float* d, int n, bool hq, float before, float after)
{
    if (n <= 0)
        return;
    if (n == 1)
    {
        d[0] = 0.0f;
        return;
    }

    double total = 0.0;
    if (! hq)
    {
        const float r = 0.5f / static_cast<float> (n - 1);
        float previous = d[0];
        d[0] = 0.0f;
        for (int i = 1; i < n; ++i)
        {
            const float current = d[i];
            total += (previous + current) * r;
            d[i] = static_cast<float> (total);
            previous = current;
        }
        return;
    }

    const float u = 1.0f / (static_cast<float> (n - 1) * 24.0f);
    const float v = 13.0f * u;
    // A window of the inputs a[i - 2], a[i - 1], a[i], a[i + 1]; before and after stand in for
    // a[-1] and a[n].
    float back2 = before, back1 = d[0], here = d[1];
    d[0] = 0.0f;
    for (int i = 1; i < n; ++i)
    {
        const float ahead = i + 1 < n ? d[i + 1] : after;
        total += (back1 + here) * v - (back2 + ahead) * u;
        d[i] = static_cast<float> (total);
        back2 = back1;
        back1 = here;
        here = ahead;
    }
}

} // namespace icstdsp
