#include "dsp_toolkit/synth/AudioSynth.h"

#include "dsp_toolkit/synth/SynthShared.h"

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

void MoogFilter::Update (float* d, int n, float a, float fc, float res)
{
    const float targetR = 1.05f * synth::clampTo (res, 1e-5f, 1.0f);
    resonanceStep = (targetR - resonance) * a;
    const float targetF = synth::E32 (synth::clampTo (fc, 0.0f, 1.0f) * negLogSqrtC) * sqrtC;
    frequencyStep = (targetF - frequency) * a;
    if (n <= 0)
        return;

    const float* noise = tab;
    int offset = noiseOffset;
    float t1 = s1, t2 = s2, t3 = s3, t4 = s4, out = o, sat = v, yOut = y;
    float lastB = previousB, lastA = previousA, xPrev = previousInput;
    float F = frequency, R = resonance;

    for (int i = 0; i < n; ++i)
    {
        const float F2 = F * F;
        const float w = (1.0f - R) * F2;
        const float G = F2 + 0.5f * (w * w);
        const float g = ((0.3f * G - 0.74375f) * G + 1.25f) * G;
        const float k = R * (((-0.069f * g - 0.164f) * g + 0.108f) * g + 1.4f);
        const float m = 0.25f * k + 0.18f;
        const float h = 1.0f - g;
        F += frequencyStep;
        R += resonanceStep;

        auto halfStep = [&] (float input)
        {
            float u = m * input - k * out;
            sat = synth::clampTo (0.062f * u * u + 0.993f * sat, -1.0f, 1.0f);
            u = u * (1.0f - sat + 0.5f * sat * sat);
            const float y1 = g * u + h * t1;
            float p = y1 + 0.3f * t1;
            t1 = y1;
            const float y2 = g * p + h * t2;
            const float z = synth::clampTo (y2 + 0.3f * t2, -1.0f, 1.0f);
            t2 = y2;
            p = z - z * z * z / 3.0f;
            const float y3 = g * p + h * t3;
            p = y3 + 0.3f * t3;
            t3 = y3;
            const float y4 = g * p + h * t4;
            out = y4 + 0.3f * t4;
            t4 = y4;
        };

        halfStep (xPrev);
        const float A = out;
        const float x = d[i] + noise[offset];
        xPrev = x;
        offset = (offset + 1) & 4095;
        halfStep (x);
        const float B = out;

        yOut = 0.57f * (A + lastB) + 0.19f * (lastA + B) - 0.52f * yOut;
        d[i] = yOut;
        lastA = A;
        lastB = B;
    }

    noiseOffset = offset;
    s1 = t1, s2 = t2, s3 = t3, s4 = t4;
    o = out;
    v = sat;
    y = yOut;
    previousB = lastB;
    previousA = lastA;
    previousInput = xPrev;
    frequency = F;
    resonance = R;
}

} // namespace icstdsp
