#include "dsp_toolkit/analysis/AudioAnalysis.h"

#include "dsp_toolkit/analysis/AnalysisSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif


namespace icstdsp
{

using namespace analysis_detail;

namespace
{

/** trunc (value) clamped to 0 ... top; not-a-number gives 0. */
int clampedBin (float value, int top) noexcept
{
    if (! (value >= 0.0f))
        return 0;
    return value < static_cast<float> (top) ? static_cast<int> (value) : top;
}

/** A phasor and its two nested rotors: one step turns the phasor by r1, r1 by r2 and r2 by r3. */
struct Rotation
{
    double pRe, pIm, r1Re, r1Im, r2Re, r2Im;

    void step (double r3Re, double r3Im) noexcept
    {
        const double nextP = pRe * r1Re - pIm * r1Im;
        pIm = pIm * r1Re + pRe * r1Im;
        pRe = nextP;
        const double nextR1 = r1Re * r2Re - r1Im * r2Im;
        r1Im = r1Im * r2Re + r1Re * r2Im;
        r1Re = nextR1;
        const double nextR2 = r2Re * r3Re - r2Im * r3Im;
        r2Im = r2Im * r3Re + r2Re * r3Im;
        r2Re = nextR2;
    }
};

/** The rotation at sample m of the phase p0 + d1·k + (d2/2)·k·(k - 1) + (d3/6)·k·(k - 1)·(k - 2),
    whose first difference turns by d2 + d3·k: from the closed form, three library calls. */
Rotation rotationAt (double m, double p0, double d1, double d2, double d3)
{
    const double phase = p0 + d1 * m + d2 * 0.5 * m * (m - 1.0) + d3 / 6.0 * m * (m - 1.0) * (m - 2.0);
    const double first = d1 + d2 * m + d3 * 0.5 * m * (m - 1.0);
    const double second = d2 + d3 * m;
    return { std::cos (phase), std::sin (phase), std::cos (first), std::sin (first), std::cos (second), std::sin (second) };
}

#if defined(__SSE2__)
/** Two rotations side by side, one per lane: the same operations lane by lane as Rotation::step,
    so the values are bit for bit those of the scalar form. */
void stepPair (__m128d (&v)[6], __m128d r3Re, __m128d r3Im) noexcept
{
    __m128d& pRe = v[0]; __m128d& pIm = v[1]; __m128d& r1Re = v[2]; __m128d& r1Im = v[3];
    __m128d& r2Re = v[4]; __m128d& r2Im = v[5];
    const __m128d nextP = _mm_sub_pd (_mm_mul_pd (pRe, r1Re), _mm_mul_pd (pIm, r1Im));
    pIm = _mm_add_pd (_mm_mul_pd (pIm, r1Re), _mm_mul_pd (pRe, r1Im));
    pRe = nextP;
    const __m128d nextR1 = _mm_sub_pd (_mm_mul_pd (r1Re, r2Re), _mm_mul_pd (r1Im, r2Im));
    r1Im = _mm_add_pd (_mm_mul_pd (r1Im, r2Re), _mm_mul_pd (r1Re, r2Im));
    r1Re = nextR1;
    const __m128d nextR2 = _mm_sub_pd (_mm_mul_pd (r2Re, r3Re), _mm_mul_pd (r2Im, r3Im));
    r2Im = _mm_add_pd (_mm_mul_pd (r2Im, r3Re), _mm_mul_pd (r2Re, r3Im));
    r2Re = nextR2;
}
#endif

/** Adds a·cos (phi) to y for k = 0 ... n - 1, the phase of rotationAt() advancing by nested
    rotations in double, no trigonometry per sample. The amplitude moves by step per sample from a0.
    Blocks of 64 samples or more run two independent rotations, the second started at the middle
    from the closed form (it agrees with the rotations far below float resolution), side by side in
    one vector where the processor has one. */
void addRotating (float* y, int n, double p0, double d1, double d2, double d3, double a0, double step)
{
    const double r3Re = std::cos (d3), r3Im = std::sin (d3);
    Rotation r { std::cos (p0), std::sin (p0), std::cos (d1), std::sin (d1), std::cos (d2), std::sin (d2) };
    double amplitude = a0;
    int k = 0;
    if (n >= 64)
    {
        const int half = n / 2;
        Rotation second = rotationAt (half, p0, d1, d2, d3);
        double amplitude2 = a0 + step * half;
        float* y2 = y + half;
#if defined(__SSE2__)
        __m128d v[6] = { _mm_set_pd (second.pRe, r.pRe), _mm_set_pd (second.pIm, r.pIm),
                         _mm_set_pd (second.r1Re, r.r1Re), _mm_set_pd (second.r1Im, r.r1Im),
                         _mm_set_pd (second.r2Re, r.r2Re), _mm_set_pd (second.r2Im, r.r2Im) };
        const __m128d c3 = _mm_set1_pd (r3Re), s3 = _mm_set1_pd (r3Im), ampStep = _mm_set1_pd (step);
        __m128d amp = _mm_set_pd (amplitude2, amplitude);
        for (; k < half; ++k)
        {
            const __m128 out = _mm_cvtpd_ps (_mm_mul_pd (amp, v[0]));
            y[k] += _mm_cvtss_f32 (out);
            y2[k] += _mm_cvtss_f32 (_mm_shuffle_ps (out, out, 1));
            amp = _mm_add_pd (amp, ampStep);
            stepPair (v, c3, s3);
        }
        double lane[2];
        const auto upper = [&lane] (__m128d value) { _mm_storeu_pd (lane, value); return lane[1]; };
        second = { upper (v[0]), upper (v[1]), upper (v[2]), upper (v[3]), upper (v[4]), upper (v[5]) };
        amplitude2 = upper (amp);
#else
        for (; k < half; ++k)
        {
            y[k] += static_cast<float> (amplitude * r.pRe);
            y2[k] += static_cast<float> (amplitude2 * second.pRe);
            amplitude += step;
            amplitude2 += step;
            r.step (r3Re, r3Im);
            second.step (r3Re, r3Im);
        }
#endif
        r = second;
        amplitude = amplitude2;
        k = 2 * half;   // an odd block leaves its last sample to the loop below
    }
    for (; k < n; ++k)
    {
        y[k] += static_cast<float> (amplitude * r.pRe);
        amplitude += step;
        r.step (r3Re, r3Im);
    }
}

} // namespace

void AudioAnalysis::mqtracks (int* idx, int* links, int& count, float* fr, float* peaks, float* memory,
                              int n)
{
    if (! isFrameLength (n))
        return;
    const int h = n >> 1;
    float* claimable = memory + h + 1;   // working copy of the peaks; claimed ones are set to 0
    BlkDsp::copy (claimable, peaks, h);
    memory[h] = -1.0f;
    count = std::min (std::max (count, 0), h);

    // owner[k]: the position in the previous frame's list of the track that continues at bin k.
    std::vector<int> owner (static_cast<std::size_t> (h), -1);
    for (int j = 0; j < count; ++j)
    {
        const float previous = memory[j];
        const float centre = previous * 2.0f * static_cast<float> (h);
        const int lo = clampedBin (0.95f * centre + 0.5f, h - 1);
        const int hi = clampedBin (1.05f * centre + 0.5f, h - 1);
        int best = -1, fallback = -1;
        float bestDistance = 3.40282347e+38f;
        for (int k = lo; k <= hi; ++k)
        {
            if (! (claimable[k] > 0.0f))
                continue;
            const float distance = std::abs (fr[k] - previous);
            if (distance < bestDistance)
            {
                fallback = best;
                best = k;
                bestDistance = distance;
            }
        }
        if (best < 0)
            continue;
        // The best candidate goes to this track when it is at least as close to it as to the next
        // previous peak; the last previous peak has no competitor.
        const float rival = j + 1 < count ? std::abs (fr[best] - memory[j + 1])
                                          : std::numeric_limits<float>::infinity();
        const int match = bestDistance <= rival ? best : fallback;
        if (match < 0)
            continue;
        claimable[match] = 0.0f;
        owner[static_cast<std::size_t> (match)] = j;
    }

    // Emitted in bin order, each bin once: continued tracks with their predecessor, new peaks
    // with -1. Crossing frequencies may match out of order; the bin order still holds.
    int emitted = 0;
    for (int k = 0; k < h; ++k)
    {
        const int j = owner[static_cast<std::size_t> (k)];
        if (j < 0 && ! (claimable[k] > 0.0f))
            continue;
        idx[emitted] = k;
        links[emitted] = j;
        ++emitted;
    }
    for (int i = 0; i < emitted; ++i)
        memory[i] = fr[idx[i]];
    count = emitted;
}

void AudioAnalysis::mqsyn (float* y, int n, float f0, float f1, float a0, float a1, float p0, float p1)
{
    if (n <= 0)
        return;
    // The cubic phase p0 + 2 pi f0 k + alpha k^2 + beta k^3 meets p1 + 2 pi M with slope 2 pi f1 at
    // k = n; M is the number of whole turns that keeps the path smoothest.
    const float t = 1.0f / static_cast<float> (n);
    const float o = (f0 + f1) * piFloat * static_cast<float> (n) + (p0 - p1);
    const float turns = std::floor (o / twoPiFloat + 0.5f);
    const float c = (turns * twoPiFloat - o) * t * t;
    const double beta = -2.0f * c * t;
    const double alpha = (f1 - f0) * piFloat * t + 3.0f * c;
    addRotating (y, n, p0, twoPiDouble * f0 + alpha + beta, 2.0 * alpha + 6.0 * beta, 6.0 * beta, a0,
                 (a1 - a0) * t);
}

float AudioAnalysis::mqsyn (float* y, int n, float f0, float f1, float a0, float a1, float p0)
{
    if (n > 0)
    {
        const float t = 1.0f / static_cast<float> (n);
        const double r = (f1 - f0) * twoPiFloat * t;   // change of the phase increment per sample
        addRotating (y, n, p0, r * 0.5 + twoPiDouble * f0, r, 0.0, a0, (a1 - a0) * t);
    }
    // The end phase p0 + pi (f0 + f1) n, wrapped into [-pi, pi).
    const float e = (f0 + f1) * 0.5f * static_cast<float> (n) + (p0 / twoPiFloat + 0.5f);
    return (e - (std::floor (e) + 0.5f)) * twoPiFloat;
}

} // namespace icstdsp
