#include "dsp_toolkit/synth/AudioSynth.h"

#include "dsp_toolkit/synth/SynthShared.h"

#include <algorithm>
#include <cmath>

// Four-stage ladder low-pass, two half-steps per sample, with an input saturator, a soft clipper
// after the second stage and an output filter that decimates the half-steps.

namespace icstdsp
{

void MoogFilter::_setRange (float fs, float fmin) noexcept
{
    const float c = synth::clampTo (2.5f * fmin / fs, 1e-4f, 1.0f);
    sqrtC = std::sqrt (c);
    negLogSqrtC = -std::log (sqrtC);
}

namespace
{

// The running state of one call, in registers.
struct Ladder
{
    float t1, t2, t3, t4;   // stage states
    float out;              // last half-step output
    float sat;              // saturator state
    float y;                // output filter state
    float lastA, lastB;     // previous sample's half-step outputs
    float xPrev;            // previous input with noise
    float F, R;
};

struct Coefficients
{
    float g, h, k, m;
};

inline Coefficients coefficientsFor (float F, float R) noexcept
{
    const float F2 = F * F;
    const float w = (1.0f - R) * F2;
    const float G = F2 + 0.5f * (w * w);
    const float g = ((0.3f * G - 0.74375f) * G + 1.25f) * G;
    const float k = R * (((-0.069f * g - 0.164f) * g + 0.108f) * g + 1.4f);
    return { g, 1.0f - g, k, 0.25f * k + 0.18f };
}

// The clamps rarely act: a predicted branch keeps them off the half-step's chain of dependent
// operations, where a min and a max would add their latency every time.
inline float limit (float x) noexcept
{
    if (__builtin_expect (x > 1.0f, 0))
        return 1.0f;
    if (__builtin_expect (x < -1.0f, 0))
        return -1.0f;
    return x;
}

inline void halfStep (Ladder& s, const Coefficients& c, float input) noexcept
{
    float u = c.m * input - c.k * s.out;
    s.sat = limit (0.062f * (u * u) + 0.993f * s.sat);
    u = u * (1.0f - s.sat + 0.5f * (s.sat * s.sat));
    const float y1 = c.g * u + c.h * s.t1;
    float p = y1 + 0.3f * s.t1;
    s.t1 = y1;
    const float y2 = c.g * p + c.h * s.t2;
    const float z = limit (y2 + 0.3f * s.t2);
    s.t2 = y2;
    p = z - z * z * z / 3.0f;
    const float y3 = c.g * p + c.h * s.t3;
    p = y3 + 0.3f * s.t3;
    s.t3 = y3;
    const float y4 = c.g * p + c.h * s.t4;
    s.out = y4 + 0.3f * s.t4;
    s.t4 = y4;
}

// gliding: the coefficients follow F and R sample by sample; otherwise both steps are 0 and the
// coefficients of the first sample serve the whole block.
template <bool gliding>
int runLadder (Ladder& state, float* d, int n, const float* noise, int offset, float frequencyStep, float resonanceStep) noexcept
{
    Ladder s = state;   // a local copy the block's stores cannot alias, kept in registers
    Coefficients c = coefficientsFor (s.F, s.R);
    for (int i = 0; i < n; ++i)
    {
        if (gliding)
        {
            c = coefficientsFor (s.F, s.R);
            s.F += frequencyStep;
            s.R += resonanceStep;
        }
        halfStep (s, c, s.xPrev);
        const float A = s.out;
        const float x = d[i] + noise[offset];
        s.xPrev = x;
        offset = (offset + 1) & 4095;
        halfStep (s, c, x);
        const float B = s.out;

        s.y = 0.57f * (A + s.lastB) + 0.19f * (s.lastA + B) - 0.52f * s.y;
        d[i] = s.y;
        s.lastA = A;
        s.lastB = B;
    }
    state = s;
    return offset;
}

} // namespace

void MoogFilter::Update (float* d, int n, float a, float fc, float res)
{
    const float targetR = 1.05f * synth::clampTo (res, 1e-5f, 1.0f);
    resonanceStep = (targetR - resonance) * a;
    const float targetF = synth::E32 (synth::clampTo (fc, 0.0f, 1.0f) * negLogSqrtC) * sqrtC;
    frequencyStep = (targetF - frequency) * a;
    if (n <= 0)
        return;

    Ladder s { s1, s2, s3, s4, o, v, y, previousA, previousB, previousInput, frequency, resonance };
    if (frequencyStep == 0.0f && resonanceStep == 0.0f)
        noiseOffset = runLadder<false> (s, d, n, tab, noiseOffset, 0.0f, 0.0f);
    else
        noiseOffset = runLadder<true> (s, d, n, tab, noiseOffset, frequencyStep, resonanceStep);

    s1 = s.t1, s2 = s.t2, s3 = s.t3, s4 = s.t4;
    o = s.out;
    v = s.sat;
    y = s.y;
    previousA = s.lastA;
    previousB = s.lastB;
    previousInput = s.xPrev;
    frequency = s.F;
    resonance = s.R;
}

} // namespace icstdsp
