// A small voice built from the synthesis units: pink noise, shaped by an attack-decay-sustain-
// release envelope, swept through the state-variable and ladder filters, with a ring-modulated
// and a quadrature copy, a vibrato from the gliding delay and an echo whose length changes
// without a click. Exits 0 when every stage checks out.

#include "dsp_toolkit/synth/AudioSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{

constexpr float rate = 48000.0f;
constexpr int block = 256;
constexpr int blocks = 375;   // two seconds

bool check (bool condition, const char* what)
{
    std::printf ("%-58s %s\n", what, condition ? "ok" : "FAILED");
    return condition;
}

float peak (const std::vector<float>& x, std::size_t from, std::size_t to)
{
    float largest = 0.0f;
    for (std::size_t i = from; i < to; ++i)
        largest = std::max (largest, std::fabs (x[i]));
    return largest;
}

} // namespace

int main()
{
    icstdsp::Noise noise;
    icstdsp::Envelope envelope (rate, 48.0f, 4);   // time 1: one second, time 0: 1 ms
    icstdsp::ChambFilter svf (rate, 40.0f);
    icstdsp::MoogFilter ladder (rate, 40.0f);
    icstdsp::Amp amp;
    icstdsp::RingMod ring (rate);
    icstdsp::Hilbert hilbert;
    icstdsp::VarDelay vibrato (200.0f);
    icstdsp::Delay echo (12000, rate, 0.5f);

    noise.SetType (1);
    svf.SetType (1);
    amp.SetType (1);
    envelope.SetParam (0, 0.2f, 0);   // attack about 4 ms
    envelope.SetParam (2, 0.7f, 1);   // sustain level
    envelope.SetParam (0, 0.6f, 1);   // decay time constant about 80 ms
    envelope.SetParam (0, 0.7f, 2);   // release time constant about 160 ms
    envelope.Preset (0);
    envelope.Event (0);
    echo.SetType (6000);

    std::vector<float> voice (block * blocks), echoed (block * blocks), quadrature (block * blocks);
    std::vector<float> env (block), carrier (block), a (block), b (block), other (block);
    double carrierPhase = 0.0;
    for (int k = 0; k < blocks; ++k)
    {
        if (k == blocks / 2)
            envelope.Event (1);
        if (k == blocks / 3)
            echo.SetType (9000);
        float* out = voice.data() + k * block;
        const float sweep = static_cast<float> (k) / blocks;
        noise.Update (out, block);
        envelope.Update (env.data(), block, 0.0f, 1.0f);
        for (int i = 0; i < block; ++i)
            out[i] *= env[i];
        svf.Update (out, block, 1.0f / block, 0.3f + 0.5f * sweep, 0.6f);
        ladder.Update (out, block, 1.0f / block, 0.9f - 0.4f * sweep, 0.3f);
        amp.Update (out, block, 1.0f / block, 0.9f);

        for (int i = 0; i < block; ++i)
        {
            carrier[i] = static_cast<float> (std::sin (carrierPhase));
            carrierPhase += 2.0 * 3.14159265358979 * 300.0 / rate;
        }
        ring.Update (out, carrier.data(), a.data(), block);
        vibrato.Update (a.data(), b.data(), block, 1.0f / block, 100.0f + 50.0f * std::sin (0.05f * k));
        hilbert.Update (b.data(), quadrature.data() + k * block, other.data(), block);
        echo.Update (out, echoed.data() + k * block, block);
    }

    const std::size_t second = static_cast<std::size_t> (rate);
    const float held = peak (voice, second / 4, second / 2);
    const float tail = peak (voice, voice.size() - block, voice.size());
    std::printf ("sustained peak %.4f, last block's peak %.6f\n", held, tail);

    bool ok = true;
    ok &= check (held > 0.01f && held < 4.0f, "the filtered, enveloped noise sounds while held");
    ok &= check (tail < 0.01f * held, "the release fades the voice");
    ok &= check (peak (quadrature, second / 4, second) > 0.0f, "the quadrature branch carries signal");
    ok &= check (peak (echoed, 0, echoed.size()) < 4.0f, "the echo changes length without blowing up");
    for (const float x : voice)
        ok &= std::isfinite (x);
    ok &= check (ok, "every sample is finite");
    return ok ? 0 : 1;
}
