// Element-wise operations and conversions on real float arrays.
//
// Where a second array is read, the operation must act like a forward loop even when the arrays
// overlap. Each such operation therefore has two bodies: one on vectors, taken when the arrays are
// disjoint (or the very same array), and the plain forward loop.
#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include "dsp_toolkit/blkdsp/VectorCore.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace icstdsp
{

namespace
{

using vectorcore::bitsOf;
using vectorcore::Float4;
using vectorcore::floatOf;

// Runs op (d[i], s[i]) -> new d[i] with the result of a forward loop whatever the overlap. Where
// the arrays are disjoint or the very same array, eight elements at a time go through four (the
// same operation on vectors of four, rounding exactly like op).
template <typename Four, typename Op>
inline void forEachPair (float* d, const float* s, int n, Four four, Op op) noexcept
{
    using vectorcore::load4;
    using vectorcore::store4;
    int i = 0;
    if (n > 0 && (d == s || vectorcore::disjoint (d, s, n)))
    {
        for (; i + 8 <= n; i += 8)
        {
            const auto low = four (load4 (d + i), load4 (s + i));
            const auto high = four (load4 (d + i + 4), load4 (s + i + 4));
            store4 (d + i, low);
            store4 (d + i + 4, high);
        }
        if (i + 4 <= n)
        {
            store4 (d + i, four (load4 (d + i), load4 (s + i)));
            i += 4;
        }
    }
    for (; i < n; ++i)
        d[i] = op (d[i], s[i]);
}

inline float greater (float a, float b) noexcept { return a > b ? a : b; }
inline float smaller (float a, float b) noexcept { return a < b ? a : b; }

// Checked before converting, so no conversion is ever out of range (undefined behaviour).
inline int roundedInt (float x) noexcept
{
    if (x != x)
        return 0;
    if (x > 2147483520.0f)
        return INT_MAX;
    if (x < -2147483648.0f)
        return INT_MIN;
    const float shifted = x >= 0.0f ? x + 0.5f : x - 0.5f;
    return static_cast<int> (shifted);
}

} // namespace

void BlkDsp::set (float* d, float c, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = c;
}

void BlkDsp::add (float* d, float c, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] += c;
}

void BlkDsp::sub (float* d, float c, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] -= c;
}

void BlkDsp::mul (float* d, float c, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] *= c;
}

void BlkDsp::add (float* d, float* s, int n)
{
    forEachPair (d, s, n, [] (Float4 x, Float4 y) { return y + x; }, [] (float x, float y) { return y + x; });
}

void BlkDsp::sub (float* d, float* s, int n)
{
    forEachPair (d, s, n, [] (Float4 x, Float4 y) { return x - y; }, [] (float x, float y) { return x - y; });
}

void BlkDsp::mul (float* d, float* s, int n)
{
    forEachPair (d, s, n, [] (Float4 x, Float4 y) { return y * x; }, [] (float x, float y) { return y * x; });
}

void BlkDsp::mac (float* d, float* s, float c, int n)
{
    const Float4 cv = { c, c, c, c };
    forEachPair (d, s, n, [cv] (Float4 x, Float4 y) { return y * cv + x; }, [c] (float x, float y) { return y * c + x; });
}

void BlkDsp::max (float* d, float* s, int n)
{
    forEachPair (d, s, n, [] (Float4 x, Float4 y) { return x > y ? x : y; }, greater);
}

void BlkDsp::min (float* d, float* s, int n)
{
    forEachPair (d, s, n, [] (Float4 x, Float4 y) { return x < y ? x : y; }, smaller);
}

void BlkDsp::limit (float* d, int n, float hi, float lo)
{
    for (int i = 0; i < n; ++i)
        d[i] = greater (smaller (d[i], hi), lo);
}

void BlkDsp::prune (float* d, float lim, float val, int n)
{
    for (int i = 0; i < n; ++i)
        if (std::fabs (d[i]) <= lim)
            d[i] = d[i] >= 0.0f ? val : -val;
}

void BlkDsp::abs (float* d, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = std::fabs (d[i]);
}

void BlkDsp::sgn (float* d, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = floatOf ((bitsOf (d[i]) & 0x80000000u) | bitsOf (1.0f));
}

void BlkDsp::finv (float* d, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = 1.0f / d[i];
}

void BlkDsp::fsqrt (float* d, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = std::sqrt (d[i]);
}

void BlkDsp::fsin (float* d, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = std::sin (d[i]);
}

void BlkDsp::fcos (float* d, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = std::cos (d[i]);
}

void BlkDsp::fexp (float* d, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = std::exp (d[i]);
}

void BlkDsp::reverse (float* d, int n)
{
    for (int i = 0, j = n - 1; i < j; ++i, --j)
    {
        const float t = d[i];
        d[i] = d[j];
        d[j] = t;
    }
}

void BlkDsp::copy (float* to, float* from, int n)
{
    if (n <= 0)
        return;
    const auto bytes = static_cast<std::size_t> (n) * sizeof (float);
    // memcpy where it may be used: for short blocks the library's copy is measurably quicker.
    if (vectorcore::disjoint (to, from, n))
        std::memcpy (to, from, bytes);
    else
        std::memmove (to, from, bytes);
}

void BlkDsp::swap (float* a, float* b, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const float t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

void BlkDsp::ftod (double* to, float* from, int n)
{
    for (int i = 0; i < n; ++i)
        to[i] = from[i];
}

void BlkDsp::dtof (float* to, double* from, int n)
{
    for (int i = 0; i < n; ++i)
        to[i] = static_cast<float> (from[i]);
}

void BlkDsp::itof (float* to, int* from, int n)
{
    // An int array overlapping the floats it becomes is read ahead of the writes only in a forward
    // loop; the compiler checks that overlap itself before vectorising.
    for (int i = 0; i < n; ++i)
        to[i] = static_cast<float> (from[i]);
}

void BlkDsp::ftoi (int* to, float* from, int n)
{
    for (int i = 0; i < n; ++i)
        to[i] = roundedInt (from[i]);
}

void BlkDsp::interleave (float* to, float* from, int n, int stride, int offset)
{
    for (int k = 0; k < n; ++k)
        to[offset + static_cast<std::ptrdiff_t> (k) * stride] = from[k];
}

void BlkDsp::deinterleave (float* to, float* from, int n, int stride, int offset)
{
    for (int k = 0; k < n; ++k)
        to[k] = from[offset + static_cast<std::ptrdiff_t> (k) * stride];
}

void BlkDsp::maplin (float* d, int n, float outA, float outB, float inA, float inB)
{
    const float mid = (outA + outB) * 0.5f;
    float r, offset;
    if (std::fabs (inA - inB) >= vectorcore::smallestNormal)
    {
        r = (outA - outB) / (inA - inB);
        offset = mid + (-0.5f * r) * (inA + inB);
    }
    else
    {
        // Coincident inputs: no division; every element lands on mid up to a subnormal term.
        r = inA - inB;
        offset = mid;
    }
    for (int i = 0; i < n; ++i)
        d[i] = d[i] * r + offset;
}

void BlkDsp::xfade (float* a, float* b, int n)
{
    if (n <= 0)
        return;
    if (n == 1)
    {
        a[0] = (b[0] + a[0]) * 0.5f;
        return;
    }
    const double step = 1.0 / (n - 1);
    double t = 0.0;
    for (int i = 0; i < n; ++i, t += step)
        a[i] = (b[i] - a[i]) * static_cast<float> (t) + a[i];
}

void BlkDsp::xfade (float* a, float* b, float* w, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = (b[i] - a[i]) * w[i] + a[i];
}

void BlkDsp::pxfade (float* a, float* b, int n)
{
    if (n <= 0)
        return;
    if (n == 1)
    {
        a[0] = (b[0] + a[0]) * 0.70710677f;
        return;
    }
    // A unit rotor stepped by a fixed angle: one complex multiply per element instead of sin and
    // cos, and in double the drift from |rotor| = 1 stays far below float resolution.
    const double angle = 1.5707963267948966 / (n - 1);
    const double stepCos = std::cos (angle), stepSin = std::sin (angle);
    double c = 1.0, s = 0.0;
    for (int i = 0; i < n; ++i)
    {
        a[i] = static_cast<float> (c) * a[i] + static_cast<float> (s) * b[i];
        const double nextC = c * stepCos - s * stepSin;
        s = s * stepCos + c * stepSin;
        c = nextC;
    }
}

int BlkDsp::nexthipow2 (int x)
{
    constexpr int largest = 1 << 30;
    if (x > largest)
        return largest;
    int p = 1;
    while (p < x)
        p *= 2;
    return p;
}

} // namespace icstdsp
