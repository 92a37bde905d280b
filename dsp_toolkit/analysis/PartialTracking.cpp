#include "dsp_toolkit/analysis/AudioAnalysis.h"

#include "dsp_toolkit/analysis/AnalysisSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>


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

    Rotation (double phase, double d1, double d2)
        : pRe (std::cos (phase)), pIm (std::sin (phase)), r1Re (std::cos (d1)), r1Im (std::sin (d1)),
          r2Re (std::cos (d2)), r2Im (std::sin (d2)) {}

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

/** Adds a·cos (phi) to y for k = 0 ... n - 1, phi (k) = p0 + d1·k + (d2/2)·k·(k - 1) + (d3/6)·k·(k - 1)·(k - 2):
    the phase advances by the first difference d1, which turns by d2, which turns by the constant
    d3; three nested rotations in double, no trigonometry per sample. The amplitude moves by step
    per sample from a0. */
void addRotating (float* y, int n, double p0, double d1, double d2, double d3, double a0, double step)
{
    const double r3Re = std::cos (d3), r3Im = std::sin (d3);
    Rotation first (p0, d1, d2);
    double amplitude = a0;
    int k = 0;
    if (n >= 64)
    {
        // Two independent runs keep twice the work in flight: the second starts at the middle of
        // the block from the closed form of the phase and its differences (three more library calls
        // per block; the rotations agree with the closed form far below float resolution).
        const int half = n / 2;
        const double m = half;
        Rotation second (p0 + d1 * m + d2 * 0.5 * m * (m - 1.0) + d3 / 6.0 * m * (m - 1.0) * (m - 2.0),
                         d1 + d2 * m + d3 * 0.5 * m * (m - 1.0), d2 + d3 * m);
        double amplitude2 = a0 + step * m;
        float* y2 = y + half;
        for (; k < half; ++k)
        {
            y[k] += static_cast<float> (amplitude * first.pRe);
            y2[k] += static_cast<float> (amplitude2 * second.pRe);
            amplitude += step;
            amplitude2 += step;
            first.step (r3Re, r3Im);
            second.step (r3Re, r3Im);
        }
        first = second;
        amplitude = amplitude2;
        k = 2 * half;   // an odd block leaves its last sample to the loop below
    }
    for (; k < n; ++k)
    {
        y[k] += static_cast<float> (amplitude * first.pRe);
        amplitude += step;
        first.step (r3Re, r3Im);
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
