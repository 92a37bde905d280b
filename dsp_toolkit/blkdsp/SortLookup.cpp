// Peaks and dips, selection by a control array, the descending index sort, table inversion and
// the fixed-point interpolating table reader.
#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include "dsp_toolkit/blkdsp/VectorCore.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace icstdsp
{

namespace
{

using vectorcore::bitsOf;
using vectorcore::floatOf;

inline void exchange (float* d, int* idx, int a, int b) noexcept
{
    const float value = d[a];
    d[a] = d[b];
    d[b] = value;
    const int position = idx[a];
    idx[a] = idx[b];
    idx[b] = position;
}

// Below this length a range is finished by insertion; it orders exactly as the partitioning would,
// only equal values may end up in another order (which the sort leaves undefined anyway).
constexpr int insertionLength = 16;

void insertionSort (float* d, int* idx, int lo, int hi) noexcept
{
    for (int i = lo + 1; i <= hi; ++i)
    {
        const float value = d[i];
        const int position = idx[i];
        int j = i - 1;
        while (j >= lo && d[j] < value)
        {
            d[j + 1] = d[j];
            idx[j + 1] = idx[j];
            --j;
        }
        d[j + 1] = value;
        idx[j + 1] = position;
    }
}

// Moves the median of d[lo], d[middle], d[hi] to the front, where the partition takes its pivot:
// ordered and reverse-ordered input then split in halves instead of peeling one element a pass.
void medianToFront (float* d, int* idx, int lo, int hi) noexcept
{
    const int middle = lo + (hi - lo) / 2;
    const float a = d[lo], b = d[middle], c = d[hi];
    int median;
    if ((a <= b && b <= c) || (c <= b && b <= a))
        median = middle;
    else if ((b <= a && a <= c) || (c <= a && a <= b))
        median = lo;
    else
        median = hi;
    if (median != lo)
        exchange (d, idx, lo, median);
}

// Hoare partition of d[lo ... hi] around p = d[lo], descending. Returns the split s: the elements
// lo ... s are >= p and s + 1 ... hi are <= p; lo <= s < hi.
int partition (float* d, int* idx, int lo, int hi) noexcept
{
    const float p = d[lo];
    int down = hi + 1, up = lo - 1;
    for (;;)
    {
        do
            --down;
        while (d[down] < p);
        do
            ++up;
        while (d[up] > p);
        if (up >= down)
            return down;
        exchange (d, idx, up, down);
    }
}

// The low 32 bits of the integer part of position * scale + 0.5, in single precision, so negative
// positions wrap around the table. Floats at or beyond 2^62 are multiples of 2^32 (their spacing
// is at least 2^39), so their low 32 bits are 0; they, infinities and not-a-number give 0 instead
// of an out-of-range conversion.
std::uint32_t fixedPoint (float position, float scale) noexcept
{
    const float scaled = position * scale + 0.5f;
    if (! (std::fabs (scaled) < 4.611686e18f))
        return 0;
    return static_cast<std::uint32_t> (static_cast<std::int64_t> (scaled));
}

} // namespace

int BlkDsp::findpeaks (float* d, int* idx, int n)
{
    int count = 0;
    for (int j = 1; j < n - 1; ++j)
    {
        if (d[j] >= d[j - 1] && d[j] > d[j + 1])
        {
            idx[count++] = j;
            ++j;  // j + 1 is below d[j], so it cannot be a peak
        }
    }
    return count;
}

int BlkDsp::finddips (float* d, int* idx, int n)
{
    int count = 0;
    for (int j = 1; j < n - 1; ++j)
    {
        if (d[j - 1] > d[j] && d[j] <= d[j + 1])
        {
            idx[count++] = j;
            ++j;  // j + 1 is not below d[j], so it cannot be a dip
        }
    }
    return count;
}

int BlkDsp::select (float* src, float* ctrl, float* yesVal, float* noVal, int* yesIdx, int* noIdx, int n)
{
    const bool both = noVal != nullptr;
    const bool values = yesVal != nullptr;
    const bool indices = ! values || yesIdx != nullptr;

    int yes = 0, no = 0;
    for (int i = 0; i < n; ++i)
    {
        // Zero, negative and not-a-number controls all belong to the no set.
        if (ctrl[i] > 0.0f)
        {
            if (values)
                yesVal[yes] = src[i];
            if (indices)
                yesIdx[yes] = i;
            ++yes;
        }
        else if (both)
        {
            // With neither yesVal nor yesIdx both given, noVal only selects the two-set case; the
            // indices go to noIdx and noVal itself is not written.
            if (values)
                noVal[no] = src[i];
            if (indices)
                noIdx[no] = i;
            ++no;
        }
    }
    return yes;
}

void BlkDsp::isort (float* d, int* idx, int n)
{
    for (int i = 0; i < n; ++i)
        idx[i] = i;
    qs (d, idx, n - 1, 0);
}

void BlkDsp::qs (float* d, int* idx, int hi, int lo)
{
    // The smaller part is sorted by recursion and the larger by the loop, so the stack depth stays
    // below log2 of the range length whatever the input.
    while (hi - lo + 1 > insertionLength)
    {
        medianToFront (d, idx, lo, hi);
        const int split = partition (d, idx, lo, hi);
        if (split - lo < hi - split)
        {
            qs (d, idx, split, lo);
            lo = split + 1;
        }
        else
        {
            qs (d, idx, hi, split + 1);
            hi = split;
        }
    }
    if (lo < hi)
        insertionSort (d, idx, lo, hi);
}

int BlkDsp::mtabinv (float* tab, float x, int n)
{
    int position = 0;
    for (int remaining = n; remaining > 1;)
    {
        const int half = remaining / 2;
        if (x >= tab[position + half])
            position += half;
        remaining -= half;
    }
    return position;
}

float BlkDsp::linlookup (float* out, int n, float* tab, int b, float start, float step)
{
    if (b < 1 || b > 31)
        return start;
    const int fractionBits = 32 - b;
    const float scale = std::ldexp (1.0f, fractionBits);
    std::uint32_t phase = fixedPoint (start, scale);
    const std::uint32_t increment = fixedPoint (step, scale);
    const std::uint32_t one = bitsOf (1.0f);

    for (int i = 0; i < n; ++i)
    {
        const std::uint32_t index = phase >> fractionBits;
        // The fraction field moved to the top, then its top 23 bits into the mantissa of [1, 2).
        const float fraction = floatOf (one | ((phase << b) >> 9)) - 1.0f;
        const float left = tab[index];
        out[i] = left + (tab[index + 1] - left) * fraction;
        phase += increment;  // unsigned: wraps modulo 2^32, that is around the table
    }
    return static_cast<float> (phase) * std::ldexp (1.0f, -fractionBits);
}

} // namespace icstdsp
