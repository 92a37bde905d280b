// A tour of the synthesis units and the PolyBLEP oscillator: a two-operator FM tone, a band-limited
// sawtooth and pulse, a wavetable voice fading between two waveforms, a looped sample played 1.37
// times faster, audio turned into phase modulation, and the per-sample PolyBLEP square with hard
// sync. Exits 0 when every step checks out.

#include "dsp_toolkit/polyblep/PolyBLEP.h"
#include "dsp_toolkit/synth/AudioSynth.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{

constexpr float sampleRate = 48000.0f;
constexpr int blockSize = 256;
constexpr float glide = 1.0f / blockSize;   // reach each new target at the end of the block

bool check (bool condition, const char* what)
{
    std::printf ("%-60s %s\n", what, condition ? "ok" : "FAILED");
    return condition;
}

float peak (const std::vector<float>& x)
{
    float largest = 0.0f;
    for (const float v : x)
        largest = std::fmax (largest, std::abs (v));
    return largest;
}

// Normalised pitch of hz between the limits the units below were made with.
float pitchOf (double hz) { return static_cast<float> (std::log (hz / 20.0) / std::log (20000.0 / 20.0)); }

} // namespace

int main()
{
    bool good = true;
    std::vector<float> out (blockSize);
    std::vector<int> none (blockSize, 0), pm (blockSize);

    // FM: a modulator at 2.5 times the carrier writes phase offsets, the carrier reads them.
    {
        icstdsp::FMOsc carrier (20.0f, 20000.0f, sampleRate), modulator (20.0f, 20000.0f, sampleRate);
        for (int block = 0; block < 8; ++block)
        {
            modulator.UpdateMod (pm.data(), blockSize, glide, pitchOf (550.0), 0.05f, 0.0f, none.data(), false);
            carrier.UpdateCar (out.data(), blockSize, glide, pitchOf (220.0), 0.8f, 0.1f, pm.data(), false);
        }
        good &= check (std::abs (peak (out) - 0.8f) < 0.01f, "FM carrier peaks at its amplitude");
    }

    // Analog-style sawtooth and 25 % pulse, measured over whole cycles once the glide has settled.
    {
        icstdsp::VAOsc osc (20.0f, 20000.0f, sampleRate);
        const auto settledPeak = [&] (float pw)
        {
            float largest = 0.0f;
            for (int block = 0; block < 16; ++block)
            {
                osc.Update (out.data(), blockSize, glide, pitchOf (110.0), pw, none.data());
                largest = block < 8 ? 0.0f : std::fmax (largest, peak (out));
            }
            return largest;
        };
        const float saw = settledPeak (0.5f);
        // The output filter lifts the top of the spectrum, so each jump overshoots by about a third.
        good &= check (saw > 0.9f && saw < 1.4f, "VA sawtooth swings about +-1");
        osc.SetShape (1);
        const float pulse = settledPeak (0.25f);
        good &= check (pulse > 0.7f && pulse < 1.1f, "VA pulse reaches about 0.75");
    }

    // Wavetables: a sine and a square, half way between them.
    {
        icstdsp::WaveOsc osc (1024, 2, 20.0f, 20000.0f, sampleRate);
        std::vector<float> sine (1022, 0.0f), square (1022, 0.0f);
        sine[0] = 1.0f;
        for (int k = 1; k < 512; k += 2)
            square[static_cast<std::size_t> (2 * k - 1)] = -1.0f / static_cast<float> (k);
        osc.LoadTable (sine.data(), 0);
        osc.LoadTable (square.data(), 1);
        for (int block = 0; block < 8; ++block)
            osc.Update (out.data(), blockSize, glide, pitchOf (330.0), 0.0f, 0.5f, none.data());
        good &= check (peak (out) > 0.3f && peak (out) < 1.0f, "wavetable crossfade plays");
    }

    // A 4,800-sample recording looped over its last 480 samples, played 1.37 times faster.
    {
        constexpr int size = 4800;
        std::vector<float> data (size + 16);
        for (int i = 0; i < size; ++i)
            data[static_cast<std::size_t> (i)] = std::sin (2.0f * 3.14159265f * static_cast<float> (i) / 48.0f);
        icstdsp::SampleOsc::PreComp (data.data(), size, 480, sampleRate);
        icstdsp::SampleOsc osc;
        int code = osc.Update (out.data(), data.data(), blockSize, 1.0f, 1.37f, size, 0, 480.0f);
        for (int block = 0; block < 40 && code == 0; ++block)
            code = osc.Update (out.data(), data.data(), blockSize, 1.0f, 1.37f, size, -1, 480.0f);
        good &= check (code == 0 && std::abs (peak (out) - 1.0f) < 0.02f, "looped sample keeps playing");
    }

    // Audio as phase modulation of a raw sawtooth.
    {
        icstdsp::AudioToPM converter (sampleRate, 2000.0f);
        icstdsp::RawSawOsc osc (20.0f, 20000.0f, sampleRate);
        std::vector<float> audio (blockSize);
        for (int i = 0; i < blockSize; ++i)
            audio[static_cast<std::size_t> (i)] = 0.1f * std::sin (0.05f * static_cast<float> (i));
        converter.Update (audio.data(), pm.data(), blockSize, glide, 1.0f);
        osc.Update (out.data(), blockSize, glide, pitchOf (100.0), pm.data());
        good &= check (peak (out) <= 1.0f, "raw sawtooth stays in [-1, 1]");
    }

    // PolyBLEP, one sample at a time: a square, restarted by hard sync every 300 samples.
    {
        PolyBLEP osc;
        osc.setSampleRate (sampleRate);
        osc.setFrequency (440.0);
        osc.setWaveform (PolyBLEP::SQUARE);
        double largest = 0.0;
        for (int i = 0; i < 3000; ++i)
        {
            if (i % 300 == 0)
                osc.sync (0.0);
            largest = std::fmax (largest, std::abs (osc.getAndInc()));
        }
        good &= check (largest <= 1.0 + 1e-12, "PolyBLEP square stays within +-1");
    }

    return good ? 0 : 1;
}
