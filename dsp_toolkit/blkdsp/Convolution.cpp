// BlkDsp's convolution and correlation: direct sums in the time domain, and fast forms through the
// real FFT kernel that use both caller arrays as transform work space.

#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include "dsp_toolkit/blkdsp/TransformKernels.h"

#include <algorithm>
#include <cassert>

namespace icstdsp
{
namespace
{

// Stands in for BlkDsp::nexthipow2 (vector core, written in parallel; swap in the member after the
// merge): the smallest power of two >= value, 1 for values <= 1, at most 2^30.
int pendingNexthipow2 (int value) noexcept
{
    int power = 1;
    while (power < value && power < (1 << 30))
        power *= 2;
    return power;
}

void zeroFrom (float* x, int from, int to) noexcept
{
    for (int i = from; i < to; ++i)
        x[i] = 0.0f;
}

// rdft's spectra carry the positive sine (the conjugates of the exponent-sign − spectra). Products of
// conjugates are the conjugates of the products, so the bins are combined directly on the kernel's
// output: the same results, bit for bit, as negating every imaginary part before and after.
enum class Product
{
    convolution,    // X·H
    correlation,    // X·conj(H)
};

template <Product product>
void combineSpectra (float* x, const float* h, int n) noexcept
{
    x[0] *= h[0];
    x[1] *= h[1];
    for (int i = 2; i < n; i += 2)
    {
        const float xr = x[i], xi = x[i + 1], hr = h[i], hi = h[i + 1];
        if (product == Product::convolution)
        {
            x[i] = xr * hr - xi * hi;
            x[i + 1] = xr * hi + xi * hr;
        }
        else
        {
            x[i] = xr * hr + xi * hi;
            x[i + 1] = xi * hr - xr * hi;
        }
    }
}

// Scaling by 2/N makes rdft's backward direction the inverse of its forward one.
void backToSamples (float* x, int n) noexcept
{
    const float factor = 2.0f / static_cast<float> (n);
    for (int i = 0; i < n; ++i)
        x[i] *= factor;
    rdft (n, -1, x);
}

template <Product product>
void fastProduct (float* x, float* h, int xn, int hn) noexcept
{
    assert (xn >= 1 && hn >= 1);
    const int n = pendingNexthipow2 (xn + hn);
    zeroFrom (x, xn, n);
    zeroFrom (h, hn, n);
    rdft (n, 1, x);
    rdft (n, 1, h);
    combineSpectra<product> (x, h, n);
    backToSamples (x, n);
}

} // namespace

void BlkDsp::conv (float* x, float* h, int xn, int hn)
{
    assert (xn >= 1 && hn >= 1);
    const int outputs = xn + hn - 1;
    zeroFrom (x, xn, outputs);
    // From the top down: output j reads x[j − k] for k >= 0 only, so it may replace x[j].
    for (int j = outputs - 1; j >= 0; --j)
    {
        const int first = std::max (0, j - xn + 1);
        const int last = std::min (hn - 1, j);
        float sum = 0.0f;
        for (int k = first; k <= last; ++k)
            sum += h[k] * x[j - k];
        x[j] = sum;
    }
}

void BlkDsp::ccorr (float* x, float* r, int xn, int rn, int lags)
{
    assert (rn >= 1);
    const int full = std::max (0, std::min (xn - rn + 1, lags));
    // Ascending lags: x[i] is last read by lag i itself.
    for (int i = 0; i < lags; ++i)
    {
        const int terms = i < full ? rn : std::max (0, xn - i);
        float sum = 0.0f;
        for (int j = 0; j < terms; ++j)
            sum += x[i + j] * r[j];
        x[i] = sum;
    }
}

void BlkDsp::uacorr (float* out, float* x, int lags, int xn)
{
    if (xn < lags)
    {
        zeroFrom (out, 0, lags);
        return;
    }
    const int terms = xn - lags + 1;
    for (int i = 0; i < lags; ++i)
    {
        float sum = 0.0f;
        for (int j = 0; j < terms; ++j)
            sum += x[i + j] * x[j];
        out[i] = sum;
    }
}

void BlkDsp::bacorr (float* out, float* x, int lags, int xn)
{
    for (int i = 0; i < lags; ++i)
    {
        float sum = 0.0f;
        for (int j = 0; j < xn - i; ++j)
            sum += x[i + j] * x[j];
        out[i] = sum;
    }
}

void BlkDsp::fconv (float* x, float* h, int xn, int hn)
{
    fastProduct<Product::convolution> (x, h, xn, hn);
}

void BlkDsp::fccorr (float* x, float* h, int xn, int hn)
{
    fastProduct<Product::correlation> (x, h, xn, hn);
}

void BlkDsp::facorr (float* x, int xn)
{
    assert (xn >= 1);
    const int n = pendingNexthipow2 (2 * xn);
    zeroFrom (x, xn, n);
    rdft (n, 1, x);
    x[0] *= x[0];
    x[1] *= x[1];
    for (int i = 2; i < n; i += 2)
    {
        x[i] = x[i] * x[i] + x[i + 1] * x[i + 1];
        x[i + 1] = 0.0f;
    }
    backToSamples (x, n);
}

} // namespace icstdsp
