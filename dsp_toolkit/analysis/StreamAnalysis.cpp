#include "dsp_toolkit/analysis/AudioAnalysis.h"

#include "dsp_toolkit/analysis/AnalysisSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace icstdsp
{

using namespace analysis_detail;

namespace
{

/** Turns the phasor (c, s) by the small angle delta (second-order rotation). */
inline void turn (float& c, float& s, float delta) noexcept
{
    const float kappa = 1.0f - delta * delta * 0.5f;
    const float nextC = kappa * c - delta * s;
    s = kappa * s + delta * c;
    c = nextC;
}

/** One Newton step towards unit length. */
inline void renormalise (float& c, float& s) noexcept
{
    const float factor = (3.0f - (c * c + s * s)) * 0.5f;
    c *= factor;
    s *= factor;
}

/** The next value of costas()'s dither generator, a float in [2, 4). The state is per thread, so
    concurrent trackers never race on it (it feeds only tiny offsets). */
float nextDitherValue() noexcept
{
    thread_local std::uint32_t generator = 1u;
    generator *= 663608941u;
    const std::uint32_t bits = 0x40000000u | (generator >> 9);
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

/** err - w[0]·z[0] - w[1]·z[1] - ..., subtracted one after another. */
inline float subtractProducts (float err, const float* __restrict w, const float* __restrict z, int count) noexcept
{
    for (int m = 0; m < count; ++m)
        err -= w[m] * z[m];
    return err;
}

/** w[m] += g·z[m]; the arrays never overlap, so this vectorises. */
inline void addScaled (float* __restrict w, const float* __restrict z, float g, int count) noexcept
{
    for (int m = 0; m < count; ++m)
        w[m] += g * z[m];
}

} // namespace

void AudioAnalysis::nlms (float* e, float* x, float* d, float* w, float* h, int n, int N, float mu)
{
    if (n < 0 || N < 0)
        return;

    double windowEnergy = static_cast<double> (1.0e-30f);
    for (int k = 0; k < N; ++k)
        windowEnergy += static_cast<double> (h[k]) * h[k];

    // One sample: the a-priori error over the window z[0 ... N] (z[N] the newest input), then the
    // normalised update.
    const auto adapt = [&] (int j, const float* zHead, int headTerms, const float* zTail)
    {
        const int tailTerms = N + 1 - headTerms;
        const float err = subtractProducts (subtractProducts (d[j], w, zHead, headTerms), w + headTerms, zTail, tailTerms);
        e[j] = err;
        windowEnergy += static_cast<double> (x[j]) * x[j];
        const float g = err * mu / static_cast<float> (windowEnergy);
        addScaled (w, zHead, g, headTerms);
        addScaled (w + headTerms, zTail, g, tailTerms);
        const float oldest = headTerms > 0 ? zHead[0] : zTail[0];
        windowEnergy -= static_cast<double> (oldest) * oldest;
    };

    constexpr int stagedOrder = 1024, stagedBlock = 256;
    if (N <= stagedOrder)
    {
        // The window h followed by x, staged in one contiguous run per stretch of the block: the
        // inner loops then have the same length at every sample.
        float z[stagedOrder + stagedBlock];
        std::memcpy (z, h, sizeof (float) * static_cast<std::size_t> (N));
        for (int start = 0; start < n; start += stagedBlock)
        {
            const int count = std::min (stagedBlock, n - start);
            std::memcpy (z + N, x + start, sizeof (float) * static_cast<std::size_t> (count));
            for (int j = 0; j < count; ++j)
                adapt (start + j, z + j, N + 1, nullptr);
            std::memmove (z, z + count, sizeof (float) * static_cast<std::size_t> (N));
        }
    }
    else
    {
        // z[j + m] comes from h while j + m < N: the loops split at that border.
        for (int j = 0; j < n; ++j)
        {
            const int fromHistory = std::max (0, N - j);
            adapt (j, h + j, fromHistory, x + (j - N + fromHistory));
        }
    }

    if (n >= N)
    {
        std::memcpy (h, x + (n - N), sizeof (float) * static_cast<std::size_t> (N));
    }
    else if (n > 0)
    {
        std::memmove (h, h + n, sizeof (float) * static_cast<std::size_t> (N - n));
        std::memcpy (h + (N - n), x, sizeof (float) * static_cast<std::size_t> (n));
    }
}

void AudioAnalysis::costas (float* x, float* y, int n, float loopBandwidth, float armBandwidth,
                            float& f, float& ph, float* s)
{
    // Tiny offsets against denormals in the arm filters; they need not be reproducible.
    const float u = nextDitherValue();
    const float inputDither[2] = { (2.0f + u) * 2.5e-16f, u * -1.5e-16f };
    const float offsetI = (u - 2.761f) * 8.0e-17f;
    const float offsetQ = (u - 1.629f) * -1.3e-16f;

    const float theta = twoPiFloat * f;
    float freqC = std::cos (theta), freqS = std::sin (theta);
    float phaseC = std::cos (ph), phaseS = std::sin (ph);

    const float g1 = std::min (1.0f, 19.5f * loopBandwidth);
    const float g2 = 0.25f * g1 * g1;
    const float lambda = std::min (1.0f, 6.28f * std::max (2.0f * loopBandwidth, armBandwidth));

    float armI = s[0], armQ = s[1];
    for (int i = 0; i < n; ++i)
    {
        const float v = 2.0f * x[i] + inputDither[i & 1];
        armI += lambda * (v * phaseC - armI);
        armQ += lambda * (-v * phaseS - armQ);
        y[2 * i] = armI + offsetI;
        y[2 * i + 1] = armQ + offsetQ;

        // atan2 (Q, I) approximated from the ratio of I to the L1 norm: exact at multiples of pi/4.
        float error = 1.5707964f * (1.0f - armI / (std::abs (armI) + std::abs (armQ) + smallestNormalFloat));
        if (armQ < 0.0f)
            error = -error;
        error += 1.0e-8f;

        // Proportional path: the phase advances by the old frequency plus g1·error; integral path:
        // the frequency itself turns by g2·error.
        float stepC = freqC, stepS = freqS;
        turn (stepC, stepS, g1 * error);
        turn (freqC, freqS, g2 * error);
        const float nextC = stepC * phaseC - stepS * phaseS;
        phaseS = stepS * phaseC + stepC * phaseS;
        phaseC = nextC;

        renormalise (freqC, freqS);
        renormalise (phaseC, phaseS);
    }
    s[0] = armI;
    s[1] = armQ;
    ph = std::atan2 (phaseS, phaseC);
    f = std::atan2 (freqS, freqC) / twoPiFloat;
}

void AudioAnalysis::envelope (float* x, float* y, float& state, int n, float attack, float release,
                              int mode)
{
    const float ka = 1.0f / std::max (1.0f, attack);
    const float kr = 1.0f / std::max (1.0f, release);
    float value = state;
    for (int i = 0; i < n; ++i)
    {
        const float target = mode == 0 ? std::abs (x[i]) + 1.0e-15f
                                       : x[i] * x[i] + (mode == 1 ? 1.0e-15f : 1.0e-30f);
        value += (value < target ? ka : kr) * (target - value);
        y[i] = (mode == 0 || mode == 1) ? value : std::sqrt (value);
    }
    state = value;
}

} // namespace icstdsp
