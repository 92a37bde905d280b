#pragma once

#include "dsp_toolkit/ToolkitExport.h"
#include "dsp_toolkit/ToolkitTypes.h"

#include <mutex>

namespace icstdsp
{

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
    //
    // Any thread. Each fills d[0 .. n) in place (cpxphasor: 2n floats) and allocates nothing. A
    // frequency counts cycles over the span from the first to the last element (n - 1 intervals); a
    // phase counts cycles (1 = a full turn). The centre flag moves the given phase to the middle of
    // the array. Negative lengths write nothing.

    /** Straight line from start to end (n = 1: their mean). */
    static void linear (float* d, int n, float start, float end);
    /** Exponential approach from start to end; tau is the time constant relative to the whole span,
        tau <= 0 jumps to end after the first element. */
    static void exponential (float* d, int n, float start, float end, float tau);
    /** Geometric sequence from start to end; zeros when start and end differ in sign or one is 0. */
    static void logspace (float* d, int n, float start, float end);
    /** sin (2 pi (phase + cycles t)); returns the phase of the last element in [0, 1). */
    static float sine (float* d, int n, float cycles, float phase, bool centre);
    /** Interleaved (cos, sin) pairs of the angle of sine(); returns as sine() does. */
    static float cpxphasor (float* d, int n, float cycles, float phase, bool centre);
    /** Linear chirp from fa to fb cycles per span; returns the wrapped end phase. */
    static float chirp (float* d, int n, float fa, float fb, float phase);
    /** Exponential chirp from fa to fb cycles per span; returns the phase of the last element. */
    static float expchirp (float* d, int n, float fa, float fb, float phase);
    /** Rises from -1 to 1 over the share width of each period, falls back over the rest (0.5 is a
        triangle); phase 0 is the zero crossing of the rising edge. Returns as sine() does. */
    static float saw (float* d, int n, float cycles, float width, float phase, bool centre);

    /** Uniform noise in [-1, 1) on a grid of 2^-22. One process-wide sequence, locked per call. */
    static void unoise (float* d, int n);
    /** Gaussian noise of unit variance, the scaled sum of min (q, 255) uniforms from a second
        process-wide sequence, locked per call. q <= 0 gives NaN and leaves the sequence alone. */
    static void gnoise (float* d, int n, int q);
    /** Exponential noise of mean 1 (largest value 88.029694), drawn from unoise()'s sequence. */
    static void enoise (float* d, int n);
    /** Cauchy noise (tan of pi/2 times a uniform value), drawn from unoise()'s sequence. */
    static void cnoise (float* d, int n);
    /** Replaces each element by ln |element|, absolute error below 3.2e-7 of the mantissa term;
        0 gives -88.029694, and no special values come out. */
    static void logabs (float* d, int n);

    /** sin (x) / x for x from -pi zc to pi zc: zc zero crossings each side of the centre. */
    static void sinc (float* d, int n, double zc);
    // Symmetric windows: w[i] = w[n - 1 - i], both ends real samples. n = 0 writes nothing.
    static void triangle (float* d, int n);
    /** a - b cos (theta), theta = 2 pi i / (n - 1). */
    static void trigwin2 (float* d, int n, double a, double b);
    /** a - b cos (theta) + c cos (2 theta) - e cos (3 theta). */
    static void trigwin4 (float* d, int n, double a, double b, double c, double e);
    static void hann (float* d, int n);
    static void hamming (float* d, int n);
    static void blackman (float* d, int n);
    /** Three-term Blackman-Harris. */
    static void bhw3 (float* d, int n);
    /** Four-term Blackman-Harris. */
    static void bhw4 (float* d, int n);
    static void flattop (float* d, int n);
    /** Gaussian window; s is the standard deviation relative to half the length. */
    static void gauss (float* d, int n, double s);
    static void kaiser (float* d, int n, double beta);
    /** I0 (x), the modified Bessel function of the first kind and order 0, relative error below
        1e-15; infinity once the result overflows. */
    static double bessi0 (double x);

    //==============================================================================================
    // Element-wise vector operations and conversions

    // Every operation works in place on the first array unless a separate destination is named,
    // counts n elements (n <= 0 does nothing), allocates nothing and may run on any thread. A second
    // array read element by element gives the result of a forward loop i = 0 ... n - 1 even when it
    // overlaps the first; copy() alone is a block move (memmove).

    /** d[i] = c. */
    static void set (float* d, float c, int n);
    /** d[i] += c. */
    static void add (float* d, float c, int n);
    /** d[i] -= c. */
    static void sub (float* d, float c, int n);
    /** d[i] *= c. */
    static void mul (float* d, float c, int n);
    /** d[i] = s[i] + d[i]. */
    static void add (float* d, float* s, int n);
    /** d[i] = d[i] - s[i]. */
    static void sub (float* d, float* s, int n);
    /** d[i] = s[i] * d[i]. */
    static void mul (float* d, float* s, int n);
    /** d[i] = s[i] * c + d[i]: multiply, then add (two roundings). */
    static void mac (float* d, float* s, float c, int n);
    /** d[i] = d[i] if d[i] > s[i], else s[i] (a not-a-number d takes s). */
    static void max (float* d, float* s, int n);
    /** d[i] = d[i] if d[i] < s[i], else s[i] (a not-a-number d takes s). */
    static void min (float* d, float* s, int n);
    /** Clamps to hi first, then to lo, so lo wins when lo > hi. */
    static void limit (float* d, int n, float hi, float lo);
    /** Where |d[i]| <= lim: d[i] = val if d[i] >= 0 (including -0), else -val. */
    static void prune (float* d, float lim, float val, int n);
    /** Clears the sign bit (-0 becomes +0). */
    static void abs (float* d, int n);
    /** +1 or -1 from the sign bit alone: +0 gives 1, -0 gives -1, not-a-number gives +-1. */
    static void sgn (float* d, int n);
    /** d[i] = 1 / d[i], correctly rounded (0 gives +-infinity). */
    static void finv (float* d, int n);
    /** Correctly rounded square root (negative gives not-a-number). */
    static void fsqrt (float* d, int n);
    /** The platform's single-precision sine of each element, in radians. */
    static void fsin (float* d, int n);
    /** The platform's single-precision cosine of each element, in radians. */
    static void fcos (float* d, int n);
    /** The platform's single-precision exponential of each element. */
    static void fexp (float* d, int n);
    /** Reverses the order of the elements. */
    static void reverse (float* d, int n);
    /** to[i] = from[i] as a block move: correct for any overlap. */
    static void copy (float* to, float* from, int n);
    /** Exchanges the two arrays element by element. */
    static void swap (float* a, float* b, int n);
    /** Widening, exact. */
    static void ftod (double* to, float* from, int n);
    /** Narrowing, round to nearest. */
    static void dtof (float* to, double* from, int n);
    /** int to float, round to nearest. */
    static void itof (float* to, int* from, int n);
    /** float to int: x + 0.5 (x - 0.5 below 0) in single precision, truncated; halves round away
        from zero; saturates at the int range; not-a-number gives 0. */
    static void ftoi (int* to, float* from, int n);
    /** to[offset + k * stride] = from[k] for k = 0 ... n - 1. */
    static void interleave (float* to, float* from, int n, int stride, int offset);
    /** to[k] = from[offset + k * stride] for k = 0 ... n - 1. */
    static void deinterleave (float* to, float* from, int n, int stride, int offset);
    /** Linear map sending inA to outA and inB to outB; coincident inputs map everything to the
        middle of the output range instead of dividing. */
    static void maplin (float* d, int n, float outA, float outB, float inA, float inB);
    /** Linear crossfade from a (first element) to b (last element), result in a; n = 1 averages. */
    static void xfade (float* a, float* b, int n);
    /** a[i] = (b[i] - a[i]) * w[i] + a[i]. */
    static void xfade (float* a, float* b, float* w, int n);
    /** Equal-power crossfade from a to b, result in a; n = 1 gives (a + b) * 0.70710677. */
    static void pxfade (float* a, float* b, int n);
    /** The smallest power of two >= x: 1 for x <= 1; arguments above 2^30 give 2^30. */
    static int nexthipow2 (int x);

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

    // Sums add short runs in single precision and the run sums in double (sum, dotp: runs of 16;
    // the energy family: runs of 8), after a leading partial run of n mod the run length.

    /** Sum of d; 0 for n = 0. */
    static float sum (float* d, int n);
    /** Sum of a[i] * b[i]; 0 for n = 0. */
    static float dotp (float* a, float* b, int n);
    /** Sum of squares E; 0 for n = 0. */
    static float energy (float* d, int n);
    /** sqrt (E). */
    static float norm (float* d, int n);
    /** E / n; not-a-number for n = 0. */
    static float power (float* d, int n);
    /** sqrt (E / n); not-a-number for n = 0. */
    static float rms (float* d, int n);
    /** Scales d to unit norm; a norm below the smallest normal float (or not-a-number) leaves d. */
    static void normalize (float* d, int n);
    /** Sum of (a[i] - b[i])^2, accumulated in single precision. */
    static float sdist (float* a, float* b, int n);
    /** Index of the first largest element; n >= 1. */
    static int maxi (float* d, int n);
    /** Index of the first smallest element; n >= 1. */
    static int mini (float* d, int n);
    /** Index of the first element with the largest |d[i] - x|; 0 for n < 2. */
    static int farthesti (float* d, float x, int n);
    /** Index of the first element with the smallest |d[i] - x|; 0 for n < 2. */
    static int nearesti (float* d, float x, int n);
    /** Running sum, held in double. */
    static void cumsum (float* d, int n);
    /** Derivative on the unit span (the array covers 0 ... 1); n >= 1. */
    static void diff (float* d, int n);
    /** Running integral on the unit span from 0, trapezoidal or, with hq, four-point; before and
        after stand for d[-1] and d[n] in the four-point rule. n >= 1. */
    static void integrate (float* d, int n, bool hq, float before, float after);

    //==============================================================================================
    // Complex vectors

    // Complex arrays hold n points interleaved (re, im); every count below counts points.

    /** z_k = c. */
    static void cpxset (float* z, cpx c, int n);
    /** z_k += c. */
    static void cpxadd (float* z, cpx c, int n);
    /** z_k -= c. */
    static void cpxsub (float* z, cpx c, int n);
    /** z_k *= c. */
    static void cpxmul (float* z, cpx c, int n);
    /** z_k += w_k. */
    static void cpxadd (float* z, float* w, int n);
    /** z_k -= w_k. */
    static void cpxsub (float* z, float* w, int n);
    /** z_k *= w_k. */
    static void cpxmul (float* z, float* w, int n);
    /** z_k += w_k * c. */
    static void cpxmac (float* z, float* w, cpx c, int n);
    /** Flips the sign bit of every imaginary part. */
    static void cpxconj (float* z, int n);
    /** z_k = 1 / z_k; tiny points are inverted through double range, zero gives not-a-number.
        The flag has no effect. */
    static void cpxinv (float* z, int n, bool flag);
    /** Copies 2n floats as a block move: correct for any overlap. */
    static void cpxcopy (float* to, float* from, int n);
    /** Exchanges the two arrays. */
    static void cpxswap (float* z, float* w, int n);
    /** Where re^2 + im^2 <= lim^2: z_k = (val, 0). */
    static void cpxprune (float* z, float lim, float val, int n);
    /** mag[k] = |z_k|; mag may be z itself. */
    static void cpxmag (float* mag, float* z, int n);
    /** p[k] = |z_k|^2; p may be z itself. */
    static void cpxpow (float* p, float* z, int n);
    /** ph[k] = atan2 (im, re) in [-pi, pi]; ph may be z itself. */
    static void cpxarg (float* ph, float* z, int n);
    /** re[k] = real part of z_k; re may be z itself. */
    static void cpxre (float* re, float* z, int n);
    /** im[k] = imaginary part of z_k; im may be z itself. */
    static void cpxim (float* im, float* z, int n);
    /** z_k = (re[k], im[k]); a null re or im gives zeros (not both). re may be z itself. */
    static void realtocpx (float* z, float* re, float* im, int n);
    /** z_k = mag[k] * (cos ph[k], sin ph[k]); z must not overlap mag or ph. */
    static void cpxptc (float* z, float* mag, float* ph, int n);
    /** Sets |z_k| to mag[k], keeping the phase; the zero point stays zero. */
    static void cpxcombine (float* z, float* mag, int n);
    /** Sum of the points (runs of 8 points). */
    static cpx cpxsum (float* z, int n);
    /** Sum of z_k * conj (w_k) (runs of 4 points). */
    static cpx cpxdotp (float* z, float* w, int n);
    /** E = sum of |z_k|^2; 0 for n = 0. */
    static float cpxenergy (float* z, int n);
    /** sqrt (E). */
    static float cpxnorm (float* z, int n);
    /** E / n; not-a-number for n = 0. */
    static float cpxpower (float* z, int n);
    /** sqrt (E / n); not-a-number for n = 0. */
    static float cpxrms (float* z, int n);
    /** Scales z to unit norm; a norm below the smallest normal float leaves z. */
    static void cpxnormalize (float* z, int n);

    //==============================================================================================
    // Polynomial and Chebyshev evaluation, phase unwrapping

    // Coefficients c[0 ... order] in ascending powers (or Chebyshev polynomials T_k); every point
    // is replaced by the value. Float coefficients compute in float, double ones in double.

    static void polyval (float* x, int n, float* c, int order);
    static void polyval (float* x, int n, double* c, int order);
    /** Complex points, real coefficients. */
    static void cpxpolyval (float* z, int n, float* c, int order);
    static void cpxpolyval (float* z, int n, double* c, int order);
    static void chebyval (float* x, int n, float* c, int order);
    static void chebyval (float* x, int n, double* c, int order);
    /** Removes jumps of more than pi between neighbours by adding multiples of 2 pi. */
    static void unwrap (float* ph, int n);

    //==============================================================================================
    // Peaks, selection, sorting and table lookup

    /** Indices of local maxima (a plateau at its last element) into idx (room for n - 2); returns
        their count, 0 for n < 3. */
    static int findpeaks (float* d, int* idx, int n);
    /** Indices of local minima (a plateau at its first element); as findpeaks. */
    static int finddips (float* d, int* idx, int n);
    /** Splits src by ctrl[i] > 0 into a yes set and a no set, each in source order. Which outputs
        are written depends on which pointers are null (see dsp_toolkit/README.md). Returns the yes
        count. */
    static int select (float* src, float* ctrl, float* yesVal, float* noVal, int* yesIdx, int* noIdx, int n);
    /** Sorts d descending; idx[i] receives the input position of the element now at i. */
    static void isort (float* d, int* idx, int n);
    /** Sorts d[lo ... hi] descending, applying every exchange to idx too. Stack depth stays below
        log2 of the range length. */
    static void qs (float* d, int* idx, int hi, int lo);
    /** Largest i with tab[i] <= x in the ascending table tab[0 ... n - 1], or 0 if none. */
    static int mtabinv (float* tab, float x, int n);
    /** n linearly interpolated readings of tab (2^b + 1 values) at start, start + step, ... in
        table units, wrapping around the table; returns the position for the next call. */
    static float linlookup (float* out, int n, float* tab, int b, float start, float step);

    //==============================================================================================
    // Matrix operations and LU decomposition

    // Row-major float matrices: element (i, j) of an r x cols matrix is at i * cols + j.

    /** m = the n x n identity. */
    static void mident (float* m, int n);
    /** Sum of the diagonal; 0 for n = 0. */
    static float mtrace (float* m, int n);
    /** Every element times c. */
    static void mmul (float* m, float c, int r, int cols);
    /** a += b element-wise. */
    static void madd (float* a, float* b, int r, int cols);
    /** a -= b element-wise. */
    static void msub (float* a, float* b, int r, int cols);
    /** Transposes in place: m becomes cols x r. Allocates when not square. */
    static void mxpose (float* m, int r, int cols);
    /** y = A x (y has r elements); y must not overlap A or x. */
    static void mmulv (float* y, float* A, float* x, int r, int cols);
    /** y = A^T x (y has cols elements); y must not overlap A or x. */
    static void mtmulv (float* y, float* A, float* x, int r, int cols);
    /** C = A B with A rA x cA and B cA x cB; C must not overlap A or B. Allocates. */
    static void mmulm (float* C, float* A, float* B, int rA, int cA, int cB);
    /** LU decomposition in place with scaled partial pivoting; piv (may be null) receives the row
        interchanges. Returns the determinant, 0 when singular (the decomposition then stops). */
    static float lu (float* A, int n, int* piv);
    /** The determinant as lu computes it; A is not changed. */
    static float mdet (float* A, int n);
    /** Solves A X = B for the n x m matrix X, written over B; A is not changed. Returns the
        determinant of A; 0 means singular, and then B is unchanged. */
    static float minvmulm (float* B, float* A, int n, int m);

    //==============================================================================================
    // Block filters
    //
    // Any thread. Each filters one block in place and keeps its memory in a caller-owned state array,
    // zeroed before the first block of a signal and passed unchanged with the next: the output does
    // not depend on how the signal is cut into blocks (iir1, viir1 and biquad add tiny offsets against
    // denormals, whose places depend on the cut). Coefficient arrays: denominator first, a[0] unread.

    /** output = input delayed by size samples; line holds size floats, position the oldest one.
        Output and input must not overlap; size <= 0 copies. */
    static void delay (float* output, float* input, int n, float* line, int& position, int size);
    /** FIR of order m (m + 1 coefficients c), accumulated in float; state: m past inputs, newest
        first. */
    static void fir (float* x, int n, float* c, int m, float* state);
    /** As above with double coefficients, accumulated in double and rounded once. */
    static void fir (float* x, int n, double* c, int m, float* state);
    /** All-pole filter of order N in double; state: N past outputs, newest first. Outputs below 1e-15
        in magnitude become 0. N < 1 does nothing. */
    static void iir (float* x, int n, double* a, int N, double* state);
    /** First-order section (direct form II): a[1]; b[0], b[1]; state: 1 float. */
    static void iir1 (float* x, int n, float* a, float* b, float* state);
    /** iir1() whose coefficients move linearly from the start set (first sample) to the end set
        (last sample). */
    static void viir1 (float* x, int n, float* aStart, float* aEnd, float* bStart, float* bEnd,
                       float* state);
    /** Second-order section, transposed direct form II in double: a[1], a[2]; b[0 .. 2]; state: 2
        doubles. n = 0 does nothing. */
    static void biquad (float* x, int n, double* a, double* b, double* state);
    /** Median of the last three samples (one sample late); state: 2 floats. */
    static void med3 (float* x, int n, float* state);
    /** Median of the last five samples (two samples late); state: 4 floats. */
    static void med5 (float* x, int n, float* state);

    //==============================================================================================
    // Frequency and group-delay responses
    //
    // Any thread. H = B / A on a grid of n frequencies: discrete time at z = exp (j 2 pi f) with f in
    // cycles per sample, continuous time at s = j 2 pi f with f in cycles per unit of time. a and b
    // hold Na + 1 and Nb + 1 coefficients in ascending powers (of z^-1 resp. s; a[0] is read like the
    // others). Each call allocates its scratch and frees it. Zeros of A (for the group delays, of A
    // or B) on the grid give infinite or not-a-number values there; a not-a-number phase makes every
    // later unwrapped phase not-a-number.

    /** Linear magnitude and unwrapped phase (radians) of a digital filter; f is left unchanged. */
    static void freqz (float* magnitude, float* phase, float* f, int n, double* a, int Na, double* b, int Nb);
    /** The same for an analog filter. Scales f in place by 2 pi (single precision): on return f holds
        angular frequencies. */
    static void freqs (float* magnitude, float* phase, float* f, int n, float* a, int Na, float* b, int Nb);
    /** Group delay of a digital filter in samples; f is left unchanged. */
    static void gdelz (float* delay, float* f, int n, double* a, int Na, double* b, int Nb);
    /** Group delay of an analog filter in units of time. Scales f in place by 2 pi, as freqs() does. */
    static void gdels (float* delay, float* f, int n, float* a, int Na, float* b, int Nb);

    //==============================================================================================
    // Descriptive statistics
    //
    // Any thread. Inputs are left unchanged (scratch copies where values must be reordered, freed
    // before returning); only histogram() and qqpairs() write to caller memory. Plain sums use the
    // block summation of sum(); "groups of four" (two for cov) add that many terms in single
    // precision and the group sums in double.

    /** Arithmetic mean; not-a-number for n = 0. */
    static float mean (float* x, int n);
    /** Mean of x weighted by the density p; the plain mean when the weights sum below the smallest
        normal float. */
    static float pdmean (float* p, float* x, int n);
    /** Sample variance (divisor n - 1); 0 for n < 2. */
    static float var (float* x, int n);
    /** Unbiased weighted variance with weights p; var (x) when the weights cannot give one. */
    static float pdvar (float* p, float* x, int n);
    /** Average absolute deviation from c; not-a-number for n = 0. */
    static float aad (float* x, int n, float c);
    /** Median (even n: the mean of the two middle values); linear-time selection on a copy.
        Not-a-number for n < 1. */
    static float median (float* x, int n);
    /** Median absolute deviation from the median, without scale factor; not-a-number for n < 1. */
    static float mad (float* x, int n);
    /** q-quantile, 0 <= q <= 1, piecewise linear with knots at (k + 0.5) / n (numpy's "hazen");
        not-a-number for n < 1 or a not-a-number q. */
    static float quantile (float* x, float q, int n);
    /** Geometric mean without overflow or underflow of the running product; 0 when any value is
        zero or negative. */
    static float gmean (float* x, int n);
    /** Harmonic mean; 0 when any value is below the smallest normal float (zero, negative,
        not-a-number). */
    static float hmean (float* x, int n);
    /** Covariance with divisor n (unlike var). */
    static float cov (float* x, float* y, int n);
    /** Pearson correlation; 0 when either block is constant. */
    static float cpears (float* x, float* y, int n);
    /** Spearman rank correlation; ties are not averaged (equal values get consecutive ranks in
        the order the sort leaves them). 0 for n < 2. */
    static float cspear (float* x, float* y, int n);
    /** Kendall's tau-a; a pair tied in one block counts by the sign of the other difference (+0
        gives +1, -0 gives -1), a pair tied in both counts +1. 0 for n < 2. */
    static float ckend (float* x, float* y, int n);
    /** Adds each value to one of nbins equal bins over [lo, hi] (hi itself goes to the last bin).
        The counters are not cleared first. Returns the number of values outside (and NaN). */
    static int histogram (float* x, int* bins, int n, int nbins, float lo, float hi);
    /** Sorts x ascending. With normal set, q receives the normal quantiles of Blom's plotting
        positions (i + 0.625) / (n + 0.25); otherwise q is sorted ascending too. */
    static void qqpairs (float* q, float* x, int n, bool normal);

    //==============================================================================================
    // Least-squares regression
    //
    // Any thread. Scratch matrices are allocated per call. Both fits replace the responses y by the
    // residuals. They solve the normal equations with minvmulm(), so they inherit lu()'s rule: a
    // running determinant below the smallest normal float means singular, and a singular system
    // gives zero coefficients (and zero standard errors).

    /** Two single-precision results returned together: (R^2, ...) of linreg(), (p, effect size) of
        ttest() and levtest(), (p, chi^2) of chi2test(), (lower, upper) of civn(). */
    struct fpair
    {
        float first;
        float second;
    };

    /** Multiple linear regression with intercept. x holds the m predictors of n values one after
        another; b receives m + 1 coefficients (b[0] the intercept). Returns (R^2, -ln A -
        2 (m + 1) / n) with A the residual to response variance ratio clamped to at least the
        smallest normal float; (1, 87.3365479) for a constant response. test (may be null) receives
        the F test's (p, F); (0, 3.40282347e38) when m <= 0, n <= m + 1 or the fit is exact beyond
        a million values. errors (may be null) receives the m + 1 standard errors. cache (may be
        null, (m + 1)^2 floats) keeps the normal matrix between calls on the same predictors: a
        first entry above 0 marks it valid; zero it to force a rebuild. n < 1 or m < 0 writes
        nothing and returns (NaN, NaN). */
    static fpair linreg (float* b, float* x, float* y, int n, int m, float* test, float* errors, float* cache);
    /** Weighted least-squares polynomial c (order + 1 coefficients, ascending) through (x, y);
        w may be null (all weights 1). The abscissae are scaled by their largest magnitude, so all
        zero abscissae give not-a-number coefficients. n < 1 or order < 0 writes nothing. */
    static void polyfit (float* c, int order, int n, float* x, float* y, float* w);

    //==============================================================================================
    // Hypothesis tests and normal-distribution helpers
    //
    // Any thread, no allocation except levtest() and outliers(). Variances are sample variances
    // (divisor n - 1). One-sided tests take the upper alternative (the first sample's value is the
    // larger). n2 <= 0 selects the one-sample forms. Probabilities come from SpecMath::rbeta and
    // SpecMath::rgamma; where one of those fails (its -1 marker), the test returns not-a-number as
    // its probability, never the marker or a number made from it, so "p < alpha" is then false.

    /** Student's t test; sizes below 3 count as 2, variances below the smallest normal float are
        raised to it. Returns (p, effect size d); t (may be null) receives the t statistic. */
    static fpair ttest (float mu, int n1, float m1, float v1, bool onesided, int n2, float m2, float v2, float* t);
    /** Variance-ratio test of v1 against v2 (one sample: against the hypothesised variance v2). */
    static float ftest (float v1, int n1, float v2, int n2, bool onesided);
    /** Levene's test of equal spread (with median set: deviations from the median, the
        Brown-Forsythe form): the t test of the absolute deviations, (p, effect size). */
    static fpair levtest (float* x1, int n1, float* x2, int n2, bool onesided, bool median);
    /** Chi-square goodness of fit. expected is rescaled in place to the observed total. Degrees of
        freedom n - constraints (1 below 2). Returns (p, chi^2); (1, 0) for n < 1; an expected count
        of 0 gives an infinite statistic. */
    static fpair chi2test (float* observed, float* expected, int n, int constraints, bool yates);
    /** Binomial test of k successes in n trials at success probability p0; two-sided: twice the
        smaller tail, at most 1. k > n gives 0. */
    static float binomtest (float p0, int k, int n, bool onesided);
    /** marks[i] = |x[i] - median| / (threshold * 5.18 MAD) - 1 (positive marks an outlier); marks
        may be x. Returns the number of outliers; a zero MAD marks everything -1 and returns 0. */
    static int outliers (float* marks, float* x, int n, float threshold);
    /** Grubbs' test of the value farthest from the mean (its index to index, may be null).
        meanAndVariance (may be null) supplies (mean, variance). 0 for n < 3. p is not capped at 1. */
    static float grubbs (float* x, int n, int* index, float* meanAndVariance);
    /** P (X <= x) for X normal (mu, sigma); sigma <= 0 is a step (0.5 at mu). */
    static float cdfn (float x, float mu, float sigma);
    /** P (X > x); sigma <= 0 is a step (0.5 at mu). */
    static float cdfcn (float x, float mu, float sigma);
    /** Symmetric interval holding the given share of normal (mu, sigma): (lower, upper). */
    static fpair civn (float mu, float sigma, float confidence);

    //==============================================================================================
    // Raw sample files and aligned storage
    //
    // Any thread. Raw sample files are headerless arrays of little-endian float32; paths go to stdio
    // unchanged. Failures return -1 (empty path, open or seek failed) or a count below n.

    /** Writes n samples, appending when asked (the file is created if missing); returns the count
        written. */
    static int save (float* data, int n, const char* path, bool append);
    /** Reads up to n samples from sample offset on; returns the count read. Entries past the end of
        the file stay untouched. */
    static int load (float* data, int n, const char* path, int offset);
    /** Whole samples in the file (trailing bytes ignored); -1 when the count does not fit in int. */
    static int getsize (const char* path);
    /** Storage of n elements, aligned to 16 bytes, released with ssefree(); null when n < 0 or the
        allocation fails. */
    static float* sseallocf (int n);
    static double* sseallocd (int n);
    static int* ssealloci (int n);
    /** Releases storage from sseallocf(), sseallocd() or ssealloci(); null is ignored. */
    static void ssefree (void* p);
    /** k with x = 2^k, for a power of two x (other values give an arbitrary entry). */
    static int twopownton (int x);

    //==============================================================================================
};

} // namespace icstdsp
