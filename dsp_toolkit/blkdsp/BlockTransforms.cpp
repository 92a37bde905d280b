// BlkDsp's block transforms: the toolkit's sign, scaling and packing conventions over the kernels.

#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include "dsp_toolkit/blkdsp/TransformKernels.h"
#include "dsp_toolkit/blkdsp/TransformKernelsEntry.h"

#include <cmath>
#include <vector>

namespace icstdsp
{
namespace
{

// The kernels' real spectrum carries the positive sine; the toolkit presents the exponent-sign −
// spectrum, so the stored imaginary parts d[3], d[5], … change sign (d[1] is the real Nyquist term).
// The passes over whole blocks run in the kernels' copy for the processor (blockScale and the rest).
template <typename T>
void negateImaginaryParts (T* d, int n) noexcept
{
    blockConjugate (d, n);
}

template <typename T>
void forwardComplex (T* d, int n) noexcept
{
    cdft (2 * n, -1, d);
}

template <typename T>
void inverseComplex (T* d, int n) noexcept
{
    cdft (2 * n, 1, d);
    if (n >= 1)
        blockScale (d, 2 * n, T (1.0 / n));
}

template <typename T>
void forwardReal (T* d, int n) noexcept
{
    rdft (n, 1, d);
    negateImaginaryParts (d, n);
}

// Scaling by 2/n and the sign change of d[3], d[5], … in one pass: x·(−f) is exactly −(x·f).
template <typename T>
void inverseReal (T* d, int n) noexcept
{
    blockScaleConjugated (d, n, T (2.0 / n));
    rdft (n, -1, d);
}

template <typename T>
void forwardSymmetric (T* d, int n) noexcept
{
    for (int i = 1; i < n; ++i)
        d[i] *= T (2);
    dfct (n, d);
}

template <typename T>
void inverseSymmetric (T* d, int n) noexcept
{
    d[0] *= T (0.5);
    d[n] *= T (0.5);
    dfct (n, d);
    blockScale (d, n + 1, T (1.0 / n));
}

template <typename T>
void inverseCosine (T* d, int n) noexcept
{
    d[0] *= T (0.5);
    ddct (n, 1, d);
    blockScale (d, n, T (2.0 / n));
}

// The kernel keeps term n in d[0]; the toolkit stores terms 1 … n in d[0 … n − 1].
template <typename T>
void forwardSine (T* d, int n) noexcept
{
    ddst (n, -1, d);
    const T last = d[0];
    for (int i = 0; i < n - 1; ++i)
        d[i] = d[i + 1];
    d[n - 1] = last;
}

template <typename T>
void inverseSine (T* d, int n) noexcept
{
    const T last = d[n - 1];
    for (int i = n - 1; i > 0; --i)
        d[i] = d[i - 1];
    d[0] = T (0.5) * last;
    ddst (n, 1, d);
    blockScale (d, n, T (2.0 / n));
}

} // namespace

void BlkDsp::fft (float* d, int n) { forwardComplex (d, n); }
void BlkDsp::fft (double* d, int n) { forwardComplex (d, n); }
void BlkDsp::ifft (float* d, int n) { inverseComplex (d, n); }
void BlkDsp::ifft (double* d, int n) { inverseComplex (d, n); }
void BlkDsp::realfft (float* d, int n) { forwardReal (d, n); }
void BlkDsp::realfft (double* d, int n) { forwardReal (d, n); }
void BlkDsp::realifft (float* d, int n) { inverseReal (d, n); }
void BlkDsp::realifft (double* d, int n) { inverseReal (d, n); }
void BlkDsp::realsymfft (float* d, int n) { forwardSymmetric (d, n); }
void BlkDsp::realsymfft (double* d, int n) { forwardSymmetric (d, n); }
void BlkDsp::realsymifft (float* d, int n) { inverseSymmetric (d, n); }
void BlkDsp::realsymifft (double* d, int n) { inverseSymmetric (d, n); }
void BlkDsp::dct (float* d, int n) { ddct (n, -1, d); }
void BlkDsp::dct (double* d, int n) { ddct (n, -1, d); }
void BlkDsp::idct (float* d, int n) { inverseCosine (d, n); }
void BlkDsp::idct (double* d, int n) { inverseCosine (d, n); }
void BlkDsp::dst (float* d, int n) { forwardSine (d, n); }
void BlkDsp::dst (double* d, int n) { forwardSine (d, n); }
void BlkDsp::idst (float* d, int n) { inverseSine (d, n); }
void BlkDsp::idst (double* d, int n) { inverseSine (d, n); }

cpx BlkDsp::goertzel (float* d, int n, int k)
{
    const double w = k * 6.283185307179586 / n;
    const double c = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;    // s_{j−1}, s_{j−2}
    const int single = n % 4;
    int j = 0;
    for (; j < single; ++j)
    {
        const double s = d[j] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    for (; j < n; j += 4)
    {
        const double s0 = d[j] + c * s1 - s2;
        const double sa = d[j + 1] + c * s0 - s1;
        const double sb = d[j + 2] + c * sa - s0;
        const double sc = d[j + 3] + c * sb - sa;
        s2 = sb;
        s1 = sc;
    }
    return { static_cast<float> (0.5 * c * s1 - s2), static_cast<float> (std::sin (w) * s1) };
}

namespace
{

// √½ rounded to single precision (bit pattern 0x3F3504F3).
constexpr float haarScale = 0.70710677f;

} // namespace

void BlkDsp::hwt (float* d, int n)
{
    const float s = haarScale;
    std::vector<float> t (d, d + n);    // may throw before d is touched
    int length = n;
    for (; length >= 8; length /= 2)
    {
        const auto half = static_cast<std::size_t> (length / 2);
        for (std::size_t j = 0; j < half; ++j)
        {
            d[half + j] = (t[2 * j] - t[2 * j + 1]) * s;
            t[j] = (t[2 * j] + t[2 * j + 1]) * s;
        }
    }
    float u0 = t[0], u1 = t[1];
    if (length == 4)
    {
        d[2] = (t[0] - t[1]) * s;
        d[3] = (t[2] - t[3]) * s;
        u0 = (t[0] + t[1]) * s;
        u1 = (t[2] + t[3]) * s;
    }
    d[0] = (u0 + u1) * s;
    d[1] = (u0 - u1) * s;
}

void BlkDsp::ihwt (float* d, int n)
{
    const float s = haarScale;
    const std::vector<float> t (d, d + n);
    d[0] = (t[0] + t[1]) * s;
    d[1] = (t[0] - t[1]) * s;
    // Descending k: d[k] is read before positions 2k and 2k + 1 are written.
    for (std::size_t length = 2; length < static_cast<std::size_t> (n); length *= 2)
        for (auto k = length; k-- > 0;)
        {
            const float approximation = d[k];
            d[2 * k + 1] = (approximation - t[length + k]) * s;
            d[2 * k] = (approximation + t[length + k]) * s;
        }
}

} // namespace icstdsp
