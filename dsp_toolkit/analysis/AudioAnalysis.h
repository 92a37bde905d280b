#pragma once

// Frame and stream audio analysis.

#include "dsp_toolkit/ToolkitExport.h"
#include "dsp_toolkit/blkdsp/BlkDsp.h"

namespace icstdsp
{

/** Frame and stream analysis on caller-owned single-precision arrays: static members only.

    Any thread. Nothing is kept between calls except the one generator state of costas() (per
    thread). Scratch arrays are allocated and released within a call; a failed allocation throws
    std::bad_alloc before any output is written. Inputs outside a routine's contract (frame lengths
    below 4 or not a power of two, orders or counts the routine cannot use) write nothing and touch
    no memory outside the arrays. Frequencies are in cycles per sample unless stated otherwise. */
class ICSTDSP_API AudioAnalysis
{
public:
    AudioAnalysis() = delete;

    //==============================================================================================
    // Spectral analysis
    //
    // n is the frame length (a power of two, at least 4 for spec, at least 16 for prespec), h = n/2.

    /** Scales the analysis window w (n + 1 values) so that its first n sum to 1, and writes the
        frequency-reassignment window dw (n + 1), the time-reassignment window tw (n + 1) and four
        amplitude-correction coefficients c for spec(). Once per window shape. */
    static void prespec (float* w, float* dw, float* tw, float* c, int n);
    /** Windowed spectrum of the frame x (n values) written over x as h interleaved complex bins
        (bin 0 holds X_0 and 0). With fr: the reassigned frequency of each bin in fr[0 .. h) (and
        the bin centres in fr[h .. n)); with tm: each bin's time offset from the frame centre, in
        frame lengths, in tm[0 .. h); with mag: the sparse amplitude spectrum (h values: X_0, the
        corrected amplitude of each peak, zeros elsewhere). fr, mag and tm may be null; work (n
        floats) is used only when fr or tm is given. */
    static void spec (float* x, float* fr, float* mag, float* tm, int n, float* w, float* dw,
                      float* tw, float* work, float* c);
    /** Even magnitude spectrum (m + 1 values, bins 0 .. m) to its real cepstrum, in place; values
        below 1e-10 of the largest are clamped first. m a power of two >= 2. */
    static void magspectorceps (float* s, int m);
    /** Real cepstrum (m + 1 values) back to the magnitude spectrum, in place. */
    static void rcepstomagspec (float* s, int m);
    /** Mel-frequency cepstral coefficients: from the spectrum s (K + 1 bins spanning 0 .. sr/2),
        B triangular mel bands between fBottom and fTop (hertz; top first) and their unnormalised
        type-II cosine transform into out (C values). B < 1 writes zeros to out[1 .. C). */
    static void spectomfcc (float* s, float* out, int K, int B, int C, float sampleRate,
                            float fTop, float fBottom);
    /** I greedy iterations over a dictionary of A atoms of L values each: coef[t] and index[t]
        receive the chosen atom's inner product and number, the residual res is updated in place.
        A < 1 writes nothing. */
    static void matchingpursuit (float* coef, int* index, int I, float* dictionary, int A,
                                 float* res, int L);

    //==============================================================================================
    // Linear prediction
    //
    // Order p; predictor coefficients a[0 .. p] with a[0] = 1 (A(z) = Σ a[m] z^-m); reflection
    // coefficients k[0 .. p); line spectral frequencies in cycles per sample. Filter states are
    // caller-owned, zero before the first block. Synthesis outputs below 1e-15 become exact zeros.

    /** Durbin recursion from the autocorrelation r (p + 1 values). Returns (largest |k|, final
        prediction-error energy / r[0]) as (re, im); a silent input gives (0, 1), an unstable
        recursion (|k| >= 1) gives (1, 1), both with k and a[1 .. p] cleared. */
    static cpx lpdurbin (double* a, double* k, float* r, int p);
    /** Prediction error A(z)·x in place; state: p floats. */
    static void lpanalyze (float* x, float* state, double* a, int n, int p);
    /** Direct-form synthesis (1/A(z))·x in place; state: p doubles. */
    static void lpdsynth (float* x, double* state, double* a, int n, int p);
    /** Lattice synthesis with the reflection coefficients k; g: p doubles of state. p >= 1. */
    static void lplsynth (float* x, double* g, double* k, int n, int p);
    /** Lattice synthesis with coefficients moving linearly from k0 (first sample) to k1 (last). */
    static void lplsynth (float* x, double* g, double* k0, double* k1, int n, int p);
    /** Line spectral frequencies of a (even p) found on a grid of about gridSize points; true when
        p strictly increasing frequencies were found (values already written stay on failure). */
    static bool lpctolsf (float* lsf, double* a, int p, int gridSize);
    /** Synthesis straight from p line spectral frequencies (even p >= 0); state: 2p + 1 doubles. */
    static void lpssynth (float* x, float* lsf, double* state, int n, int p);
    /** As above with the frequencies moving linearly in angle from lsf0 to lsf1; same state. */
    static void lpssynth (float* x, float* lsf0, float* lsf1, double* state, int n, int p);

    //==============================================================================================
    // Adaptive filter, carrier tracking and envelope (stream routines: state carried by the caller)

    /** NLMS adaptive FIR of order N: e (a-priori error d - w·input), weights w (N + 1, w[N] on the
        newest sample) and history h (the N previous inputs, oldest first) updated. No two of the
        arrays may overlap. Orders up to 1024 stage the window on the stack (about 5 KB). */
    static void nlms (float* e, float* x, float* d, float* w, float* h, int n, int N, float mu);
    /** Phase-locked carrier tracker: y receives n interleaved baseband values (I, Q); f (cycles per
        sample), ph (radians) and the arm-filter state s (2 floats) carry across blocks. Its dither
        generator is per thread. */
    static void costas (float* x, float* y, int n, float loopBandwidth, float armBandwidth,
                        float& f, float& ph, float* s);
    /** Attack/release follower; times in samples (below 1 count as 1). Mode 0 peak, 1 power,
        anything else RMS. */
    static void envelope (float* x, float* y, float& state, int n, float attack, float release,
                          int mode);

    //==============================================================================================
    // Pitch analysis

    /** Fundamental of the frame x (n values) from its autocorrelation; rule 0 .. 3 (others: rule 3
        searching from the first negative autocorrelation). Returns (frequency, clarity in [0, 1])
        as (re, im). n < 4 returns (0, 0). */
    static cpx fundamental (float* x, int n, int rule);
    /** Checks f against the magnitude spectrum of an n-point transform for octave and fifth errors;
        returns the bin of the verified fundamental. */
    static int fundverify (float* mag, int n, float f);
    /** Bins of the first count partials of f (inharmonic series) into bins; returns the
        inharmonicity coefficient B. */
    static float harmonics (int* bins, int count, float* mag, float* freq, int n, float f);
    /** Zero crossings per sample; last carries the previous block's last sample. */
    static float zerocross (float* x, float& last, int n);

    //==============================================================================================
    // Spectral and transient features
    //
    // Spectra of n bins spanning 0 .. 0.5 cycles per sample (bin b at b / 2n); bin 0 is never read.

    /** Geometric over arithmetic mean of the band between fa and fb (either order); 1 for a band
        whose mean is below the smallest normal float. */
    static float spectralflatness (float* s, int n, float fa, float fb);
    /** Frequency below which the fraction q of the spectral sum lies (0 for an empty spectrum). */
    static float ufc (float* s, int n, float q);
    /** Frequency above which the fraction q of the spectral sum lies (0.5 for an empty one). */
    static float lfc (float* s, int n, float q);
    /** Spectral flux against the previous frame held in memory (n floats, zero at first). */
    static float spectralflux (float* s, float* memory, int n);
    /** Amplitude transient detector; state: 3 floats, zero at first. */
    static void transamp (float* x, float* y, float* state, int n, float attack, float release,
                          float hold, float offset);
    /** Spectral change measure against memory (n floats, zero at first). */
    static float transspec (float* s, float* memory, int n);

    //==============================================================================================
    // Partial tracking and resynthesis

    /** Links this frame's peaks (peaks > 0, h = n/2 bins, frequencies fr) to the previous frame's.
        idx receives the bins in increasing order, links the predecessor's position in the previous
        frame's list or -1 for a new track (both at most h entries); count (in: previous peaks, out:
        this frame's) and memory (2h + 1 floats) carry across frames, zero at first. */
    static void mqtracks (int* idx, int* links, int& count, float* fr, float* peaks, float* memory,
                          int n);
    /** Adds one partial over n samples to y: amplitude a0 -> a1, frequency f0 -> f1, the cubic
        phase that starts at p0 and ends at p1 (modulo 2 pi). */
    static void mqsyn (float* y, int n, float f0, float f1, float a0, float a1, float p0, float p1);
    /** As above with a linear frequency sweep from phase p0; returns the phase reached after n
        samples, in [-pi, pi). */
    static float mqsyn (float* y, int n, float f0, float f1, float a0, float a1, float p0);
};

} // namespace icstdsp
