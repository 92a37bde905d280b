#pragma once

// Special functions, polynomial algebra, roots, approximation, filter design.

#include "dsp_toolkit/ToolkitExport.h"
#include "dsp_toolkit/ToolkitTypes.h"

namespace icstdsp
{

/** The toolkit's mathematics: static members only, no state, callable from any thread.

    Polynomials are coefficient arrays in ascending powers with the degree beside them; results
    overwrite the first array, whose capacity the caller provides. Nothing throws: degenerate input
    gives the fixed values documented per function. */
class ICSTDSP_API SpecMath
{
public:
    SpecMath() = delete;

    //==============================================================================================
    // Special functions

    /** ln(x + sqrt(x*x + 1)), odd in x, computed in float (resp. double). */
    static float asinhf (float x);
    static double asinh (double x);
    /** ln(x + sqrt(x*x - 1)); NaN below 1 (the domain is not checked). */
    static float acoshf (float x);
    static double acosh (double x);
    /** 0.5 * ln((1 + x) / (1 - x)); +-infinity at +-1, NaN beyond (the domain is not checked). */
    static float atanhf (float x);
    static double atanh (double x);

    /** Error function; exactly +-1 from abs(x) = 6.9 on, error below 3e-16. */
    static double erf (double x);
    /** erf of x widened to double, rounded to float. */
    static float erff (float x);
    /** Complementary error function, relative error below 1e-13. */
    static double erfc (double x);
    /** The double erfc formula, rounded to float. */
    static float erfcf (float x);

    /** ln Gamma(abs(x)) (no reflection for negative x); +infinity at 0. */
    static double gammaln (double x);
    static float gammalnf (float x);

    /** Standard normal quantile; -+3.40282347e38 (the largest float) for p <= 0 resp. p >= 1. */
    static float probit (float p);

    /** Regularised lower incomplete gamma P(a, x); -1 for a <= 0 or when the series or continued
        fraction does not converge, 0 for x <= 0. */
    static float rgamma (float a, float x);
    /** Regularised incomplete beta I_x(a, b); -1 for a <= 0, b <= 0 or non-convergence; 0 for
        x <= 0 and 1 for x >= 1. */
    static float rbeta (float x, float a, float b);

    /** Bessel functions of the first kind J0 and J1, within 5e-16 absolute on [0, 40]. */
    static double dbesj0 (double x);
    static double dbesj1 (double x);
    /** J_n(x) for any integer order (J_-n = (-1)^n J_n), computed in double; 0 for abs(x) below the
        smallest normal float when the downward recurrence is needed. */
    static float bessj (float x, int n);

    //==============================================================================================
    // Polynomial algebra and Chebyshev conversion
    //
    // Degrees are never reduced. Where a degree must be 0 or more, a negative one is refused and
    // nothing is written.

    /** a <- a + b (resp. a - b); degree -1 is the empty polynomial. a holds max(n, m) + 1. */
    static void addpoly (float* a, int n, const float* b, int m);
    static void addpoly (double* a, int n, const double* b, int m);
    static void subpoly (float* a, int n, const float* b, int m);
    static void subpoly (double* a, int n, const double* b, int m);
    /** p <- c * p. */
    static void mulpoly (float* p, float c, int n);
    static void mulpoly (double* p, double c, int n);
    /** a <- a * b, degree n + m; a holds n + m + 1. */
    static void pmulpoly (float* a, int n, const float* b, int m);
    static void pmulpoly (double* a, int n, const double* b, int m);
    /** p(x) <- p(c * x). */
    static void scalepoly (float* p, float c, int n);
    static void scalepoly (double* p, double c, int n);
    /** p <- p(q(x)), degree n * m; p holds n * m + 1. Allocates one work buffer. */
    static void sspoly (float* p, int n, const float* q, int m);
    static void sspoly (double* p, int n, const double* q, int m);
    /** p(x) <- x^n * p(1/x). */
    static void revpoly (float* p, int n);
    static void revpoly (double* p, int n);
    /** p <- p', the degree stays n (the top coefficient becomes 0). */
    static void diffpoly (float* p, int n);
    static void diffpoly (double* p, int n);
    /** p <- the integral of p_0 .. p_(n-1) with constant 0, degree n. */
    static void integratepoly (float* p, int n);
    static void integratepoly (double* p, int n);
    /** p <- the n + 1 power coefficients of the Chebyshev polynomial T_n. */
    static void chebypoly (double* p, int n);
    /** Chebyshev series sum c_k T_k (c_0 with weight 1) -> power coefficients, in place. */
    static void chebytops (double* c, int n);
    /** Power coefficients -> Chebyshev series, in place. */
    static void pstocheby (double* p, int n);

    //==============================================================================================
    // Polynomial roots and scalar root search

    /** All complex roots of p (degree n, p unchanged) as float (re, im) pairs in r (room for 2n);
        returns the number of roots or -1 when the search fails. */
    static int roots (const float* p, float* r, int n);
    /** The same searched in double; returns 2n (0 for n <= 0) whatever the search does, and the
        entries of r it did not fill are 0. */
    static int roots (const double* p, float* r, int n);
    /** Laguerre search with deflation in place: destroys p, writes (re, im) pairs to r; returns the
        number of roots (leading zero coefficients lower the degree) or -1 when the step budget is
        used up (r then holds the roots found so far). Thread-safe: restart points come from a
        private lock-free generator, never from rand(). */
    static int findroot (float* p, float* r, int n);
    static int findroot (double* p, double* r, int n);
    /** a + i*b <- the monic polynomial of degree n with the n roots r ((re, im) pairs). */
    static void roottops (double* a, double* b, const float* r, int n);
    /** A root of f between x0 and x1 by bisection (the caller guarantees a sign change); ends when
        the bracket is within tol or can shrink no further, so any tolerance terminates. */
    static float froot (float (*f) (float, float*, int), float* par, int npar, float x0, float x1, float tol);

    //==============================================================================================
    // Approximation, interpolation and the ODE step

    /** c_0 .. c_n <- Chebyshev series of the m samples y taken on [-1, 1] (m >= 2); returns the largest
        deviation at the samples over the largest sample magnitude (0 for an exact fit), NaN and
        nothing written for m < 2 or n < 0. Allocates m doubles. */
    static float chebyapprox (double* c, int n, const float* y, int m);
    /** (position, value) of the extremum of the parabola through (-1, yl), (0, y0), (1, yr);
        (0, y0) when it lies outside (-1, 1) or the points are collinear. */
    static cpx paraext (float yl, float y0, float yr);
    /** c (ascending) <- the cubic through (x0, y0) and (x1, y1) with slopes d0 and d1. */
    static void fitcubic (double* c, float x0, float y0, float d0, float x1, float y1, float d1);
    /** c <- the cubic between (x[1], y[1]) and (x[2], y[2]), slopes from the outer neighbours. */
    static void fitcubic (double* c, const float* x, const float* y);
    /** c <- the Catmull-Rom cubic from y[1] at 0 to y[2] at 1 of four equally spaced samples. */
    static void fitcubic (float* c, const float* y);
    /** The classical Runge-Kutta increment of y over the step h for y' = f(y). */
    static float rk4 (float (*f) (float, float*, int), float* par, int npar, float y, float h);

    //==============================================================================================
    // Filter design
    //
    // Analog prototypes as tables of sections: fc[i] the section's pole frequency, q[i] its quality,
    // q[i] = 0 a first-order section with its real pole at fc[i]. Order N fills ceil(N / 2) entries:
    // the second-order sections in order of increasing Q, then the first-order one for odd N.
    // Prototype frequencies are normalised (1 is the -3 dB point of Butterworth and Bessel, the
    // passband edge of Chebyshev). The moves take f0 and the sample rate fs in one unit (Hz); fs > 0
    // prewarps for a later bilinear transform, f' = tan (pi f0 / fs) fs / pi; fs <= 0 takes f0 as it
    // is. All float arithmetic, closed form, no allocation.

    static void fqbutter (float* fc, float* q, int N);
    /** Tabulated for N = 1 ... 10 to four decimals. From N = 11 on the first five entries are those
        of N = 10 and the rest are dummy first-order sections at 3.40282347e38, which leave a
        low-pass cascade unchanged (the prototype is then not a Bessel filter of order N). */
    static void fqbessel (float* fc, float* q, int N);
    /** Chebyshev type I with the given peak-to-peak passband variation in dB (its sign is
        ignored). */
    static void fqcheby (float* fc, float* q, float variation, int N);
    /** fc[i] <- fc[i] f' for the n sections; q is unchanged. */
    static void fqlowpass (float* fc, float f0, int n, float fs);
    /** fc[i] <- f' / fc[i] (the low-pass to high-pass move); q is unchanged. */
    static void fqhighpass (float* fc, float f0, int n, float fs);
    /** Low-pass to band-pass around f0 with bandwidth bw (with fs > 0 both band edges are
        prewarped): the n input sections become 2n sections in fc, q and the section gains g
        (arrays of 2n). Section 2i and 2i + 1 come from input i. A second-order input gives two
        band-pass sections whose response is g (fc / q) s / (s^2 + (fc / q) s + fc^2); a first-order
        input with pole w gives one band-pass section (f0, f0 / (bw w)) and a dummy first-order
        entry (f0, 0) that band-pass section designers turn into the identity; both gains 1. */
    static void fqbandpass (float* fc, float* q, float* g, float f0, float bw, int n, float fs);

    // Section designers. Type codes: 0 low-pass, 1 band-pass with 0 dB peak, 2 high-pass, 3 notch,
    // 4 low shelf, 5 high shelf, 6 peaking, 7 all-pass; any other code (and 1, 3, 6 for the
    // first-order designers) gives the identity. Gains in dB matter for 4, 5 and 6 only. For the
    // second-order designers q > 0 is a quality, q <= 0 minus a bandwidth in octaves. Denominator
    // first, numerator second, ascending powers (of z^-1 resp. s). No argument is checked:
    // frequencies at or beyond half the sample rate or a zero q give infinite or NaN coefficients.

    /** First-order digital section, fc a fraction of the sample rate: a = (1, a1), b = (b0, b1).
        The high shelf is the low shelf mirrored at a quarter of the sample rate, so its transition
        lies at 0.5 - fc. */
    static void dzbilin (float* a, float* b, float fc, int type, float gain);
    /** Second-order digital section (double coefficients, a[0] = 1). Band-pass, notch, peaking and
        all-pass widen the bandwidth towards half the sample rate to keep the analog shape. */
    static void eqzbiquad (double* a, double* b, float fc, float q, int type, float gain);
    /** First-order analog section, fc in Hz: a1 = 1. */
    static void dsbilin (float* a, float* b, float fc, int type, float gain);
    /** Second-order analog section, fc in Hz: a2 = 1. */
    static void dsbiquad (float* a, float* b, float fc, float q, int type, float gain);
    /** Bilinear transform s = 2 fs (z - 1) / (z + 1), without prewarping, of the analog transfer
        function bs / as (order n, ascending powers of s) to bz / az (ascending powers of z^-1,
        az[0] = 1). Allocates n + 1 doubles. */
    static void stoz (double* az, double* bz, float* as, float* bs, int n, float fs);

    //==============================================================================================
};

} // namespace icstdsp
