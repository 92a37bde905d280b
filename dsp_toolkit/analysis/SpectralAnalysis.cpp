#include "dsp_toolkit/analysis/AudioAnalysis.h"

#include "dsp_toolkit/analysis/AnalysisSupport.h"
#include "dsp_toolkit/specmath/SpecMath.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace icstdsp
{

using namespace analysis_detail;

namespace
{

constexpr int scallopSize = 1024;        // transform that samples the window's main lobe
constexpr int scallopTaps = 17;          // window samples placed at its centre
constexpr int scallopBins = 65;          // offsets 0 ... 1 analysis bin in steps of 1/64
constexpr int correctionOrder = 8;

// 2^-62: the floor of the prune threshold, so a silent frame still inverts to finite values.
constexpr float pruneFloor = 2.1684043e-19f;

/** Sparse amplitude spectrum from the half spectrum x (h bins); fr (with its ramp in fr[h ...])
    gives the reassigned offsets, without it the log-parabolic vertex does.

    A peak needs strictly more power than the bin above it, so the bin after a peak is never one:
    testing every bin finds the same peaks as skipping that bin. The powers are formed in mag, then
    each run of bins is scanned without branches for its peaks, the peaks' amplitudes are computed,
    and the run is cleared and given them. */
void pickPeaks (float* mag, float* x, const float* fr, int n, const float* c)
{
    const int h = n / 2;
    const float zeroTerm = x[0];
    BlkDsp::cpxpow (mag, x, h);
    const float frameLength = static_cast<float> (n);

    constexpr int run = 256;
    int peakBins[run / 2 + 1];
    float powers[run / 2 + 1], offsets[run / 2 + 1], divisors[run / 2 + 1];   // powers become the amplitudes
    const float c1 = c[0], c2 = c[1], c3 = c[2], c4 = c[3];
    int loggedBin = -1;            // each peak's upper log power is the lower one of a peak two on
    float loggedValue = 0.0f;
    float below = mag[0];          // the power under the run's first bin, before it is cleared
    for (int first = 1; first < h - 1; first += run)
    {
        const int last = std::min (first + run, h - 1);   // bins first ... last - 1
        int peaks = 0;
        for (int i = first; i < last; ++i)
        {
            const float p = mag[i], lower = i == first ? below : mag[i - 1];
            bool peak = p >= lower && p > mag[i + 1];
            if (fr != nullptr)
                peak = peak && std::abs ((fr[i] - fr[h + i]) * frameLength) < 1.0f;
            peakBins[peaks] = i;
            peaks += peak ? 1 : 0;
        }

        // The parts of each peak's offset (the logarithms are the library's, one call each), then
        // the offsets and corrected amplitudes of all peaks of the run in one loop the compiler can
        // vectorise.
        for (int j = 0; j < peaks; ++j)
        {
            const int i = peakBins[j];
            const float here = mag[i];
            powers[j] = here;
            if (fr != nullptr)
            {
                offsets[j] = (fr[i] - fr[h + i]) * frameLength;
                divisors[j] = 1.0f;   // x / 1 is x exactly
                continue;
            }
            const float lower = i == first ? below : mag[i - 1];
            const float a = i - 1 == loggedBin ? loggedValue : std::log (lower + smallestNormalFloat);
            const float b = std::log (here + smallestNormalFloat);
            const float d = std::log (mag[i + 1] + smallestNormalFloat);
            loggedBin = i + 1;
            loggedValue = d;
            offsets[j] = 0.25f * (d - a);
            divisors[j] = b - 0.5f * (a + d);
        }
        for (int j = 0; j < peaks; ++j)
        {
            const float offset = offsets[j] / divisors[j];
            const float q = offset * offset;
            powers[j] = 2.0f * std::sqrt (powers[j]) * (1.0f + q * (c1 + q * (c2 + q * (c3 + q * c4))));
        }

        below = mag[last - 1];
        std::fill (mag + first, mag + last, 0.0f);
        for (int j = 0; j < peaks; ++j)
            mag[peakBins[j]] = powers[j];
    }
    mag[0] = zeroTerm;
    mag[h - 1] = 0.0f;
}

/** Windowed transform of a copy kept in r, divided bin by bin by the frame's spectrum (inverse in
    work); leaves the h complex quotients in r. */
void reassignmentQuotient (float* r, float* window, float* inverse, int n)
{
    BlkDsp::mul (r, window, n);
    BlkDsp::realfft (r, n);
    r[1] = 0.0f;
    BlkDsp::cpxmul (r, inverse, n / 2);
}

} // namespace

void AudioAnalysis::prespec (float* w, float* dw, float* tw, float* c, int n)
{
    // The scalloping fit samples 17 window values n/16 apart: shorter windows are not supported.
    if (n < 16 || ! isPowerOfTwo (n))
        return;

    BlkDsp::mul (w, 1.0f / BlkDsp::sum (w, n), n + 1);

    // -(1/2 pi) times the derivative per sample; diff() differentiates over a unit span (steps 1/n).
    BlkDsp::copy (dw, w, n + 1);
    BlkDsp::diff (dw, n + 1);
    BlkDsp::mul (dw, -1.0f / (static_cast<float> (n) * twoPiFloat), n);

    BlkDsp::linear (tw, n + 1, -0.5f, 0.5f);
    BlkDsp::mul (tw, w, n);

    // The window's response between bin centres, sampled from a zero-padded copy of 17 of its values:
    // bin m of the long transform lies m/64 of an analysis bin off centre.
    std::vector<float> lobe (scallopSize, 0.0f);
    const int stride = n / 16;
    for (int j = 0; j < scallopTaps; ++j)
        lobe[static_cast<std::size_t> (scallopSize / 2 - 8 + j)] = w[j * stride];
    BlkDsp::realfft (lobe.data(), scallopSize);
    lobe[1] = 0.0f;
    BlkDsp::cpxmag (lobe.data(), lobe.data(), scallopBins);

    // Gain that undoes the scalloping, mirrored over -1 ... 1 bin, fitted by an even polynomial.
    std::vector<float> gain (2 * scallopBins - 1);
    for (int j = 0; j < 2 * scallopBins - 1; ++j)
        gain[static_cast<std::size_t> (j)] = lobe[0] / lobe[static_cast<std::size_t> (std::abs (j - (scallopBins - 1)))];
    double p[correctionOrder + 1];
    SpecMath::chebyapprox (p, correctionOrder, gain.data(), 2 * scallopBins - 1);
    SpecMath::chebytops (p, correctionOrder);
    for (int k = 0; k < 4; ++k)
        c[k] = static_cast<float> (p[2 * k + 2] / p[0]);
}

void AudioAnalysis::spec (float* x, float* fr, float* mag, float* tm, int n, float* w, float* dw,
                          float* tw, float* work, float* c)
{
    if (! isFrameLength (n))
        return;
    const int h = n / 2;

    if (fr != nullptr)
        BlkDsp::copy (fr, x, n);
    if (tm != nullptr)
        BlkDsp::copy (tm, x, n);

    BlkDsp::mul (x, w, n);
    BlkDsp::realfft (x, n);
    x[1] = 0.0f;

    if (fr != nullptr || tm != nullptr)
    {
        BlkDsp::cpxcopy (work, x, h);
        const float threshold = std::max (1.0e-6f * BlkDsp::cpxrms (work, h), pruneFloor);
        BlkDsp::cpxprune (work, threshold, threshold, h);
        BlkDsp::cpxinv (work, h, false);

        if (fr != nullptr)
        {
            reassignmentQuotient (fr, dw, work, n);
            BlkDsp::cpxim (fr, fr, h);
            BlkDsp::linear (fr + h, h, 0.0f, 0.5f - 1.0f / static_cast<float> (n));
            BlkDsp::add (fr, fr + h, h);
        }
        if (tm != nullptr)
        {
            reassignmentQuotient (tm, tw, work, n);
            BlkDsp::cpxre (tm, tm, h);
        }
    }

    if (mag != nullptr)
        pickPeaks (mag, x, fr, n, c);
}

void AudioAnalysis::magspectorceps (float* s, int m)
{
    if (m < 2 || ! isPowerOfTwo (m))
        return;
    const float largest = s[BlkDsp::maxi (s, m + 1)];
    BlkDsp::limit (s, m + 1, largest, 1.0e-10f * largest);
    BlkDsp::logabs (s, m + 1);
    BlkDsp::realsymifft (s, m);
}

void AudioAnalysis::rcepstomagspec (float* s, int m)
{
    if (m < 2 || ! isPowerOfTwo (m))
        return;
    BlkDsp::realsymfft (s, m);
    BlkDsp::fexp (s, m + 1);
}

void AudioAnalysis::spectomfcc (float* s, float* out, int K, int B, int C, float sampleRate,
                                float fTop, float fBottom)
{
    if (K < 0 || C < 1)
        return;
    if (B < 1)
    {
        BlkDsp::set (out, 0.0f, C);
        return;
    }

    // Band edges, evenly spaced on the mel scale, in bins (clamped before the conversion to int,
    // so no rate or edge frequency can make the conversion overflow).
    std::vector<int> edge (static_cast<std::size_t> (B + 2));
    const float bottom = std::log (1.0f + fBottom / 700.0f);
    const float top = std::log (1.0f + fTop / 700.0f);
    const float step = (top - bottom) / static_cast<float> (B + 1);
    const float scale = static_cast<float> (K) * 1400.0f / sampleRate;
    float u = bottom;
    for (auto& e : edge)
    {
        const float position = (std::exp (u) - 1.0f) * scale + 0.5f;
        e = position >= 0.0f ? (position < static_cast<float> (K) ? static_cast<int> (position) : K) : 0;
        u += step;
    }

    std::vector<float> energy (static_cast<std::size_t> (B), 0.0f);
    for (int b = 0; b < B; ++b)
    {
        const int lo = edge[static_cast<std::size_t> (b)];
        const int ce = edge[static_cast<std::size_t> (b + 1)];
        const int hi = edge[static_cast<std::size_t> (b + 2)];
        float sum = 0.0f, g = 0.0f;
        if (ce >= lo)
        {
            const float v = 1.0f / static_cast<float> (ce - lo + 1);
            for (int k = lo; k <= ce; ++k)
            {
                g += v;
                sum += g * s[k];
            }
        }
        if (hi > ce)
        {
            const float a = 1.0f / static_cast<float> (hi - ce + 1);
            for (int k = ce + 1; k <= hi; ++k)
            {
                g -= a;
                sum += g * s[k];
            }
        }
        energy[static_cast<std::size_t> (b)] = sum;
    }

    const float largest = energy[static_cast<std::size_t> (BlkDsp::maxi (energy.data(), B))];
    BlkDsp::limit (energy.data(), B, largest, 1.0e-10f * largest);
    BlkDsp::logabs (energy.data(), B);

    // Unnormalised type-II cosine transform; the factors cos ((2b + 1) theta) come from rotating
    // (cos theta, sin theta) by 2 theta, one library call per coefficient.
    out[0] = BlkDsp::sum (energy.data(), B);
    const float increment = piFloat / static_cast<float> (2 * B);
    float theta = 0.0f;
    for (int k = 1; k < C; ++k)
    {
        theta += increment;
        const float sine = std::sin (theta), cosine = std::cos (theta);
        const float rotCos = 2.0f * cosine * cosine - 1.0f;
        const float rotSin = 2.0f * sine * cosine;
        float re = cosine, im = sine, sum = 0.0f;
        for (int b = 0; b < B; ++b)
        {
            sum += energy[static_cast<std::size_t> (b)] * re;
            const float next = re * rotCos - im * rotSin;
            im = re * rotSin + im * rotCos;
            re = next;
        }
        out[k] = sum;
    }
}

void AudioAnalysis::matchingpursuit (float* coef, int* index, int I, float* dictionary, int A,
                                     float* res, int L)
{
    if (A < 1 || I < 1 || L < 0)
        return;
    std::vector<float> products (static_cast<std::size_t> (A));
    for (int t = 0; t < I; ++t)
    {
        for (int a = 0; a < A; ++a)
            products[static_cast<std::size_t> (a)] = BlkDsp::dotp (dictionary + static_cast<std::ptrdiff_t> (a) * L, res, L);
        const int k = BlkDsp::farthesti (products.data(), 0.0f, A);
        const float p = products[static_cast<std::size_t> (k)];
        index[t] = k;
        coef[t] = p;
        BlkDsp::mac (res, dictionary + static_cast<std::ptrdiff_t> (k) * L, -p, L);
    }
}

} // namespace icstdsp
