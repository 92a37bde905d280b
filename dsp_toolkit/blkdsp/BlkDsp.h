#pragma once

#include "dsp_toolkit/ToolkitExport.h"

#include <mutex>

namespace icstdsp
{

/** Single-precision complex value, passed and returned by value. */
struct cpx
{
    float re;
    float im;
};

/** Plain non-recursive lock. */
class ICSTDSP_API CriticalSection
{
public:
    CriticalSection() = default;
    CriticalSection (const CriticalSection&) = delete;
    CriticalSection& operator= (const CriticalSection&) = delete;

    void Enter() { mutex.lock(); }
    void Leave() { mutex.unlock(); }

    // BasicLockable, so std::lock_guard works too.
    void lock() { mutex.lock(); }
    void unlock() { mutex.unlock(); }

private:
    std::mutex mutex;
};

/** Block operations on caller-owned arrays: static members only. */
class ICSTDSP_API BlkDsp
{
public:
    BlkDsp() = delete;

    //==============================================================================================
    // Block transforms
    //
    // In place, any thread, no state. Forward transforms use the exponent sign − and are unscaled;
    // every inverse carries the full normalisation. Sizes are powers of two (at least 2 for the real
    // and Haar transforms); release builds do not check them, debug builds assert.

    /** Does nothing: the kernels need no tables. May be called any number of times. */
    static void PrepareTransforms() {}
    /** Does nothing. */
    static void UnPrepareTransforms() {}

    /** Forward complex FFT of n interleaved points, X_k = Σ x_j·e^{−2πi·jk/n}, natural order. */
    static void fft (float* d, int n);
    static void fft (double* d, int n);
    /** Inverse complex FFT of n interleaved points, scaled by 1/n. */
    static void ifft (float* d, int n);
    static void ifft (double* d, int n);
    /** Forward real FFT of n reals into the packed spectrum: d[0] = X_0, d[1] = X_{n/2},
        d[2k] = Re X_k, d[2k + 1] = Im X_k (exponent sign −). */
    static void realfft (float* d, int n);
    static void realfft (double* d, int n);
    /** Inverse of realfft, normalised. */
    static void realifft (float* d, int n);
    static void realifft (double* d, int n);
    /** n + 1 reals: the first half of a real even sequence of length 2n into its (real, even)
        spectrum, bins 0 … n, unscaled. */
    static void realsymfft (float* d, int n);
    static void realsymfft (double* d, int n);
    /** Inverse of realsymfft, normalised. */
    static void realsymifft (float* d, int n);
    static void realsymifft (double* d, int n);
    /** Type-II cosine transform, C_k = Σ d_j·cos(π(j + ½)k/n), unscaled. */
    static void dct (float* d, int n);
    static void dct (double* d, int n);
    /** Inverse of dct, normalised. */
    static void idct (float* d, int n);
    static void idct (double* d, int n);
    /** Type-II sine transform, d[k − 1] = S_k = Σ d_j·sin(π(j + ½)k/n) for k = 1 … n, unscaled. */
    static void dst (float* d, int n);
    static void dst (double* d, int n);
    /** Inverse of dst, normalised. */
    static void idst (float* d, int n);
    static void idst (double* d, int n);
    /** Bin k of the DFT of the n samples (exponent sign −), by the Goertzel recursion in double;
        the block is not changed. n >= 1. */
    static cpx goertzel (float* d, int n, int k);
    /** Orthonormal Haar wavelet transform: d[0] the overall approximation, d[1] the coarsest detail,
        then d[2…3], d[4…7], … d[n/2…n−1] the finest. Allocates n floats per call; if that fails,
        std::bad_alloc reaches the caller and the block is unchanged. */
    static void hwt (float* d, int n);
    /** Inverse of hwt; allocates like it. */
    static void ihwt (float* d, int n);

    //==============================================================================================
    // Signal generators and windows

    //==============================================================================================
    // Element-wise vector operations and conversions

    //==============================================================================================
    // Convolution and correlation
    //
    // Real float arrays owned by the caller; unnormalised sums of products; nothing is allocated.
    // All lengths are at least 1. Any thread, on disjoint arrays.

    /** Full linear convolution in place: x[j] = Σ h[k]·x[j − k], j = 0 … xn + hn − 2. x must hold
        xn + hn − 1 floats. */
    static void conv (float* x, float* h, int xn, int hn);
    /** Cross-correlation in place: x[i] = Σ_j x[i + j]·r[j], i = 0 … lags − 1, the sum cut at the end
        of x. x must hold max(xn, lags) floats. */
    static void ccorr (float* x, float* r, int xn, int rn, int lags);
    /** Unbiased autocorrelation: out[i] = Σ_{j=0}^{xn−lags} x[i + j]·x[j] (the same number of
        products at every lag); all zero if xn < lags. out must not overlap x. */
    static void uacorr (float* out, float* x, int lags, int xn);
    /** Biased autocorrelation: out[i] = Σ_{j=0}^{xn−1−i} x[i + j]·x[j], 0 for i >= xn. out must not
        overlap x. */
    static void bacorr (float* out, float* x, int lags, int xn);
    /** Fast convolution through the real FFT: the full linear convolution in x[0 … xn + hn − 2].
        With N the smallest power of two >= xn + hn, x AND h must each hold N floats; h is
        overwritten (transform work space). xn + hn <= 2^30. */
    static void fconv (float* x, float* h, int xn, int hn);
    /** Fast cross-correlation Σ_j x[j + k]·h[j]: lag k >= 0 in x[k], lag −m in x[N − m]; N as for
        fconv; x and h must each hold N floats; h is overwritten. */
    static void fccorr (float* x, float* h, int xn, int hn);
    /** Fast autocorrelation: lag k in x[k] and again in x[N − k], N the smallest power of two
        >= 2·xn; x must hold N floats. */
    static void facorr (float* x, int xn);

    //==============================================================================================
    // Reductions, extrema and discrete calculus

    //==============================================================================================
    // Complex vectors

    //==============================================================================================
    // Polynomial and Chebyshev evaluation, phase unwrapping

    //==============================================================================================
    // Peaks, selection, sorting and table lookup

    //==============================================================================================
    // Matrix operations and LU decomposition

    //==============================================================================================
    // Block filters

    //==============================================================================================
    // Frequency and group-delay responses

    //==============================================================================================
    // Descriptive statistics

    //==============================================================================================
    // Least-squares regression

    //==============================================================================================
    // Hypothesis tests and normal-distribution helpers

    //==============================================================================================
    // Raw sample files and aligned storage

    //==============================================================================================
};

} // namespace icstdsp
