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

    //==============================================================================================
    // Convolution and correlation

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

    //==============================================================================================
    // Descriptive statistics

    //==============================================================================================
    // Least-squares regression

    //==============================================================================================
    // Hypothesis tests and normal-distribution helpers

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
