// Operations on interleaved complex arrays: element 2k is the real and 2k + 1 the imaginary part
// of point k; every count is in points.
#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include "dsp_toolkit/blkdsp/VectorCore.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace icstdsp
{

namespace
{

using vectorcore::Float4;

inline cpx product (float zr, float zi, float cr, float ci) noexcept
{
    return { zr * cr - zi * ci, zi * cr + zr * ci };
}

template <typename Op>
inline void pointPairsLoop (float* z, const float* w, int n, Op op) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const cpx r = op (z[2 * k], z[2 * k + 1], w[2 * k], w[2 * k + 1]);
        z[2 * k] = r.re;
        z[2 * k + 1] = r.im;
    }
}

// Runs op (z_k, w_k) -> new z_k over the points with the result of a forward loop. Where the arrays
// are disjoint, two points at a time go through twoPoints (z, w) -> new z on vectors, which must
// round exactly like op.
template <typename TwoPoints, typename Op>
inline void forEachPointPair (float* z, const float* w, int n, TwoPoints twoPoints, Op op) noexcept
{
    if (n <= 0)
        return;
    int k = 0;
    if (vectorcore::disjoint (z, w, 2 * n))
        for (; k + 2 <= n; k += 2)
            vectorcore::store4 (z + 2 * k, twoPoints (vectorcore::load4 (z + 2 * k), vectorcore::load4 (w + 2 * k)));
    pointPairsLoop (z + 2 * k, w + 2 * k, n - k, op);
}

// Runs op (z_k) -> float over the points into a real array, forward, so the destination may be z.
template <typename Op>
inline void toRealLoop (float* out, const float* z, int n, Op op) noexcept
{
    for (int k = 0; k < n; ++k)
        out[k] = op (z[2 * k], z[2 * k + 1]);
}

template <typename Op>
inline void toRealDisjoint (float* __restrict out, const float* __restrict z, int n, Op op) noexcept
{
    toRealLoop (out, z, n, op);
}

template <typename Op>
inline void toReal (float* out, const float* z, int n, Op op) noexcept
{
    if (n > 0 && vectorcore::disjoint (out, z, 2 * n))
        toRealDisjoint (out, z, n, op);
    else
        toRealLoop (out, z, n, op);
}

// One component of a sequence of complex terms, for the block summation.
template <typename Term>
struct ComponentTerms
{
    Term term;
    float at (int k) const noexcept { return term (k); }
    Float4 four (int k) const noexcept { return Float4 { term (k), term (k + 1), term (k + 2), term (k + 3) }; }
};

template <int Run, typename Term>
inline float componentSum (Term term, int n) noexcept
{
    return vectorcore::blockSum<Run> (ComponentTerms<Term> { term }, n);
}

} // namespace

void BlkDsp::cpxset (float* z, cpx c, int n)
{
    for (int k = 0; k < n; ++k)
    {
        z[2 * k] = c.re;
        z[2 * k + 1] = c.im;
    }
}

void BlkDsp::cpxadd (float* z, cpx c, int n)
{
    for (int k = 0; k < n; ++k)
    {
        z[2 * k] += c.re;
        z[2 * k + 1] += c.im;
    }
}

void BlkDsp::cpxsub (float* z, cpx c, int n)
{
    for (int k = 0; k < n; ++k)
    {
        z[2 * k] -= c.re;
        z[2 * k + 1] -= c.im;
    }
}

void BlkDsp::cpxmul (float* z, cpx c, int n)
{
    for (int k = 0; k < n; ++k)
    {
        const cpx r = product (z[2 * k], z[2 * k + 1], c.re, c.im);
        z[2 * k] = r.re;
        z[2 * k + 1] = r.im;
    }
}

void BlkDsp::cpxadd (float* z, float* w, int n)
{
    forEachPointPair (z, w, n, [] (Float4 zv, Float4 wv) { return zv + wv; },
                      [] (float zr, float zi, float wr, float wi) { return cpx { zr + wr, zi + wi }; });
}

void BlkDsp::cpxsub (float* z, float* w, int n)
{
    forEachPointPair (z, w, n, [] (Float4 zv, Float4 wv) { return zv - wv; },
                      [] (float zr, float zi, float wr, float wi) { return cpx { zr - wr, zi - wi }; });
}

// The vector forms below build (a c - b d, b c + a d) as a c + b (-d) and b c + a d: negating a
// factor negates the rounded product exactly, so the roundings are those of the scalar formula.

void BlkDsp::cpxmul (float* z, float* w, int n)
{
    const Float4 signs = { -1.0f, 1.0f, -1.0f, 1.0f };
    forEachPointPair (z, w, n, [signs] (Float4 zv, Float4 wv)
    {
        const Float4 wReal = __builtin_shufflevector (wv, wv, 0, 0, 2, 2);
        const Float4 wImaginary = __builtin_shufflevector (wv, wv, 1, 1, 3, 3) * signs;
        const Float4 zSwapped = __builtin_shufflevector (zv, zv, 1, 0, 3, 2);
        return zv * wReal + zSwapped * wImaginary;
    }, product);
}

void BlkDsp::cpxmac (float* z, float* w, cpx c, int n)
{
    const Float4 real = { c.re, c.re, c.re, c.re };
    const Float4 imaginary = { -c.im, c.im, -c.im, c.im };
    forEachPointPair (z, w, n, [real, imaginary] (Float4 zv, Float4 wv)
    {
        const Float4 wSwapped = __builtin_shufflevector (wv, wv, 1, 0, 3, 2);
        return zv + (wv * real + wSwapped * imaginary);
    }, [c] (float zr, float zi, float wr, float wi)
    {
        const cpx p = product (wr, wi, c.re, c.im);
        return cpx { zr + p.re, zi + p.im };
    });
}

void BlkDsp::cpxconj (float* z, int n)
{
    for (int k = 0; k < n; ++k)
        z[2 * k + 1] = -z[2 * k + 1];
}

void BlkDsp::cpxinv (float* z, int n, bool)
{
    for (int k = 0; k < n; ++k)
    {
        const float re = z[2 * k], im = z[2 * k + 1];
        const float s = re * re + im * im;
        if (s >= vectorcore::smallestNormal)
        {
            z[2 * k] = re * (1.0f / s);
            z[2 * k + 1] = im * (-1.0f / s);
            continue;
        }
        // The squared magnitude underflowed single precision: redo the point in double, where the
        // square of any float is a normal number (down to the smallest subnormal squared).
        const double dr = re, di = im;
        const double S = dr * dr + di * di;
        const double q = S > 8.636169584606055e-78 ? 1.0 / S : std::numeric_limits<double>::infinity();
        z[2 * k] = static_cast<float> (dr * q);
        z[2 * k + 1] = static_cast<float> (-di * q);
    }
}

void BlkDsp::cpxcopy (float* to, float* from, int n)
{
    copy (to, from, 2 * n);
}

void BlkDsp::cpxswap (float* z, float* w, int n)
{
    swap (z, w, 2 * n);
}

void BlkDsp::cpxprune (float* z, float lim, float val, int n)
{
    const float limit = lim * lim;
    for (int k = 0; k < n; ++k)
    {
        const float re = z[2 * k], im = z[2 * k + 1];
        if (re * re + im * im <= limit)
        {
            z[2 * k] = val;
            z[2 * k + 1] = 0.0f;
        }
    }
}

void BlkDsp::cpxmag (float* mag, float* z, int n)
{
    toReal (mag, z, n, [] (float re, float im) { return std::sqrt (re * re + im * im); });
}

void BlkDsp::cpxpow (float* p, float* z, int n)
{
    toReal (p, z, n, [] (float re, float im) { return re * re + im * im; });
}

void BlkDsp::cpxarg (float* ph, float* z, int n)
{
    toReal (ph, z, n, [] (float re, float im) { return std::atan2 (im, re); });
}

void BlkDsp::cpxre (float* re, float* z, int n)
{
    deinterleave (re, z, n, 2, 0);
}

void BlkDsp::cpxim (float* im, float* z, int n)
{
    deinterleave (im, z, n, 2, 1);
}

void BlkDsp::realtocpx (float* z, float* re, float* im, int n)
{
    // Backwards, so re may be the first n floats of z itself (expansion in place).
    for (int k = n - 1; k >= 0; --k)
    {
        const float r = re != nullptr ? re[k] : 0.0f;
        const float i = im != nullptr ? im[k] : 0.0f;
        z[2 * k] = r;
        z[2 * k + 1] = i;
    }
}

void BlkDsp::cpxptc (float* z, float* mag, float* ph, int n)
{
    for (int k = 0; k < n; ++k)
    {
        z[2 * k] = mag[k] * std::cos (ph[k]);
        z[2 * k + 1] = mag[k] * std::sin (ph[k]);
    }
}

void BlkDsp::cpxcombine (float* z, float* mag, int n)
{
    for (int k = 0; k < n; ++k)
    {
        const float re = z[2 * k], im = z[2 * k + 1];
        const float power = re * re + im * im;
        const float scale = mag[k] / std::sqrt (power > vectorcore::smallestNormal ? power : vectorcore::smallestNormal);
        z[2 * k] = re * scale;
        z[2 * k + 1] = im * scale;
    }
}

cpx BlkDsp::cpxsum (float* z, int n)
{
    return { componentSum<8> ([z] (int k) { return z[2 * k]; }, n),
             componentSum<8> ([z] (int k) { return z[2 * k + 1]; }, n) };
}

cpx BlkDsp::cpxdotp (float* z, float* w, int n)
{
    // Each term is z_k * conj (w_k); the two components accumulate independently, so summing them
    // one after the other gives the same bits as summing them side by side.
    return { componentSum<4> ([z, w] (int k) { return z[2 * k] * w[2 * k] + z[2 * k + 1] * w[2 * k + 1]; }, n),
             componentSum<4> ([z, w] (int k) { return z[2 * k + 1] * w[2 * k] - z[2 * k] * w[2 * k + 1]; }, n) };
}

float BlkDsp::cpxenergy (float* z, int n)
{
    return energy (z, 2 * n);
}

float BlkDsp::cpxnorm (float* z, int n)
{
    return norm (z, 2 * n);
}

float BlkDsp::cpxpower (float* z, int n)
{
    if (n <= 0)
        return std::numeric_limits<float>::quiet_NaN();
    return energy (z, 2 * n) / static_cast<float> (n);
}

float BlkDsp::cpxrms (float* z, int n)
{
    return std::sqrt (cpxpower (z, n));
}

void BlkDsp::cpxnormalize (float* z, int n)
{
    normalize (z, 2 * n);
}

} // namespace icstdsp
