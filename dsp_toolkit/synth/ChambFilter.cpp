/*
 * Filters a block in place and carries its state over to the next one. Update and UpdateCmp both
 * go through _update, which turns fc and res into targets for tuning and damping, spreads the way
 * there over per-sample steps, and picks the _run instance that matches type. _run works on local
 * copies and stores them at the end. The tuning is computed from sqrtC and negLogSqrtC, the two
 * values _setRange fills.
 */
#include "dsp_toolkit/synth/AudioSynth.h"

#include "dsp_toolkit/synth/SynthShared.h"

#include <algorithm>
#include <cmath>

// Chamberlin state-variable filter, two half-steps per sample, with a tiny noise from the shared
// table added to the input.

namespace icstdsp
{

void ChambFilter::_setRange (float fs, float fmin) noexcept
{
    const float c = synth::clampTo (3.14159265f * fmin / (1.22f * fs), 1e-4f, 1.0f);
    sqrtC = std::sqrt (c);
    negLogSqrtC = -std::log (sqrtC);
}

void ChambFilter::Update (float* d, int n, float a, float fc, float res)
{
    _update<false> (d, n, a, fc, res);
}

void ChambFilter::UpdateCmp (float* d, int n, float a, float fc, float res)
{
    _update<true> (d, n, a, fc, res);
}

template <bool compressed>
void ChambFilter::_update (float* d, int n, float a, float fc, float res)
{
    if (type < 0 || type > 4)
        return;

    const float r = synth::clampTo (res, 0.0f, 1.0f);
    float damping;
    if (compressed)
    {
        // res = 1 makes t zero and damping -0.016, so a resonance can grow by itself; the energy
        // term in _run then holds it.
        const float t = 1.4f * (1.0f - r);
        damping = t * t - 0.016f;
    }
    else
    {
        // Maps res 0 to 1 onto damping 2.0 down to 0.08: 1.25 * 1.13137 = 1.414, squared 2; 0.25 *
        // 1.13137 = 0.283, squared 0.08.
        const float t = (1.25f - r) * 1.13137078f;
        damping = t * t;
    }
    const float F = synth::E32 (synth::clampTo (fc, 0.0f, 1.0f) * negLogSqrtC) * sqrtC;
    const float targetF = F * (1.10453606f - 0.104536101f * std::min (1.0f, damping));
    // The ceiling falls as the tuning rises: F = 0.5 allows 1.75, F = 1 only 1.
    const float targetQ = std::min (damping, 2.0f - F * F);
    // a is the share of the distance covered per sample, so a = 1 / n reaches the target at the
    // block's end.
    const float df = (targetF - f) * a;
    const float dq = (targetQ - q) * a;

    switch (type)
    {
        case 0:
            l = l + f * f * b;   // the low state runs half a step ahead, also when n <= 0
            _run<compressed, 0> (d, n, df, dq);
            break;
        case 1: _run<compressed, 1> (d, n, df, dq); break;
        case 2: _run<compressed, 2> (d, n, df, dq); break;
        case 3: _run<compressed, 3> (d, n, df, dq); break;
        default: _run<compressed, 4> (d, n, df, dq); break;
    }
}

template <bool compressed, int filterType>
void ChambFilter::_run (float* d, int n, float df, float dq)
{
    const float* noise = tab;
    int offset = noiseOffset;
    float band = b, low = l, energy = e, fr = f, dmp = q;

    for (int i = 0; i < n; ++i)
    {
        float x = d[i] + noise[offset];
        offset = (offset + 1) & 4095;
        const float g = fr * fr;
        fr += df;

        float qs = dmp;
        if (compressed)
        {
            x *= 0.5f;
            energy = std::min (1.0f, 0.06f * (band * band) + 0.98f * energy);
            // Loud band signals push the damping toward 1. From dmp = -0.016 it passes zero once
            // energy reaches 0.016 / 1.016, about 0.0157.
            qs = (1.0f - energy) * dmp + energy;
        }

        float out;
        if (filterType == 0)
        {
            const float h1 = x - low - qs * band;
            const float b1 = band + g * h1;
            const float l1 = low + g * b1;
            const float h2 = x - l1 - qs * b1;
            const float b2 = b1 + g * h2;
            low = l1 + g * b2;
            band = b2;
            out = low;
        }
        else
        {
            const float l1 = low + g * band;
            const float h1 = x - l1 - qs * band;
            const float b1 = band + g * h1;
            const float l2 = l1 + g * b1;
            const float h2 = x - l2 - qs * b1;
            const float b2 = b1 + g * h2;
            band = b2;
            low = l2;
            const float gain = compressed ? 0.7f : 1.0f;
            // The last choice, h2 + l2, reduces to x - qs * b1: the input less its damped band
            // part, a notch.
            if (filterType == 1)
                out = gain * (b1 + b2);
            else if (filterType == 2)
                out = compressed ? 0.5f * (h1 + h2) : (h1 + h2) / 2.0f;
            else if (filterType == 3)
                out = gain * (l2 - h1);
            else
                out = h2 + l2;
        }
        d[i] = out;
        dmp += dq;
    }

    noiseOffset = offset;
    b = band;
    l = low;
    e = energy;
    f = fr;
    q = dmp;
}

} // namespace icstdsp
