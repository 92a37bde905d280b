/*
 * Filters a block in place with a gliding cutoff. Each class takes its cutoff range from
 * OnePoleRange when constructed. Its Update hands that range and references to its own state to
 * onePole, which selects the output at compile time.
 */
#include "dsp_toolkit/synth/AudioSynth.h"

#include "dsp_toolkit/synth/SynthShared.h"

#include <algorithm>
#include <cmath>

// Lowpass1 and Highpass1: one first-order filter in trapezoidal form, read as its low-pass output
// or as the input minus it.

namespace icstdsp
{

namespace
{

struct OnePoleRange
{
    OnePoleRange (float fs, float fmin) noexcept
    {
        const float c = std::min (0.99f, 2.0f * std::max (5e-5f, fmin / fs));
        sqrtC = std::sqrt (c);
        // The constant is ln (0.99) / 2, so fc = 1 gives F = sqrt (0.99) and fc = 0 gives sqrtC.
        h = -0.00502516329f - std::log (sqrtC);
    }

    float sqrtC, h;
};

template <bool highpass>
void onePole (float* d, int n, float a, float fc, float& s, float& g, float sqrtC, float h,
              synth::AntiDenormalPairs& offsets) noexcept
{
    float offset[2];
    offsets.NextPair (offset[0], offset[1]);
    const float F = synth::E32 (synth::clampTo (fc, 0.0f, 1.0f) * h) * sqrtC;
    float F8 = F * F;
    F8 *= F8;
    F8 *= F8;
    // Fits sqrt (tan w / (1 + tan w)) with w = pi F^2 / 2; F = 0.995 gives 0.992.
    const float target = ((0.100239247f * F8 - 0.353553385f) * F + 1.25331414f) * F;
    const float step = (target - g) * a;

    float state = s, coefficient = g;
    for (int i = 0; i < n; ++i)
    {
        const float x = d[i];
        // Stepped before use, so with a = 1 / n the last sample of the block runs at the target.
        coefficient += step;
        const float v = coefficient * coefficient * (x - state + offset[i & 1]);
        d[i] = highpass ? x - (state + v) : state + v;
        state = state + 2.0f * v;
    }
    s = state;
    g = coefficient;
}

} // namespace

Lowpass1::Lowpass1 (float fs, float fmin)
{
    const OnePoleRange range (fs, fmin);
    sqrtC = range.sqrtC;
    h = range.h;
}

void Lowpass1::Update (float* d, int n, float a, float fc)
{
    onePole<false> (d, n, a, fc, s, g, sqrtC, h, offsets);
}

Highpass1::Highpass1 (float fs, float fmin)
{
    const OnePoleRange range (fs, fmin);
    sqrtC = range.sqrtC;
    h = range.h;
}

void Highpass1::Update (float* d, int n, float a, float fc)
{
    onePole<true> (d, n, a, fc, s, g, sqrtC, h, offsets);
}

} // namespace icstdsp
