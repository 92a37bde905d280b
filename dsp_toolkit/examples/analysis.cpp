// AudioAnalysis in a few lines: a plucked 220 Hz note at 44.1 kHz is analysed for its pitch, its
// spectral peaks and harmonics, its mel coefficients and a linear predictor, then tracked frame by
// frame into partials and resynthesised. Prints what it finds; exits 1 when a result is off.

#include "dsp_toolkit/analysis/AudioAnalysis.h"

#include <cmath>
#include <cstdio>
#include <vector>

using icstdsp::AudioAnalysis;
using icstdsp::BlkDsp;

namespace
{

int failures = 0;

void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::printf ("FAILED: %s\n", what);
        ++failures;
    }
}

constexpr float rate = 44100.0f;
constexpr float note = 220.0f;

// Twelve harmonics falling by 1/k, decaying like a plucked string.
std::vector<float> pluck (int length)
{
    std::vector<float> x (static_cast<std::size_t> (length), 0.0f);
    for (int k = 1; k <= 12; ++k)
        for (int i = 0; i < length; ++i)
            x[static_cast<std::size_t> (i)] += static_cast<float> (
                std::exp (-1.0 * i / rate) / k * std::sin (6.283185307179586 * k * note * i / rate + k));
    return x;
}

} // namespace

int main()
{
    constexpr int n = 2048, h = n / 2;
    const auto signal = pluck (16 * n);

    // Pitch: rule 3 (cumulative mean normalised difference) on one frame.
    std::vector<float> frame (signal.begin(), signal.begin() + n);
    const auto pitch = AudioAnalysis::fundamental (frame.data(), n, 3);
    std::printf ("fundamental %.2f Hz, clarity %.3f\n", pitch.re * rate, pitch.im);
    check (std::abs (pitch.re * rate - note) < 0.005f * note && pitch.im > 0.9f, "pitch of the note");

    // Spectrum with reassigned frequencies and its sparse amplitude peaks.
    std::vector<float> w (n + 1), dw (n + 1), tw (n + 1), c (4), work (n), fr (n), mag (h);
    BlkDsp::blackman (w.data(), n + 1);
    AudioAnalysis::prespec (w.data(), dw.data(), tw.data(), c.data(), n);
    AudioAnalysis::spec (frame.data(), fr.data(), mag.data(), nullptr, n, w.data(), dw.data(), tw.data(),
                         work.data(), c.data());
    const int fundamentalBin = AudioAnalysis::fundverify (mag.data(), n, pitch.re * 0.5f);   // an octave low
    std::printf ("octave check moves %.1f Hz to bin %d (%.2f Hz)\n", pitch.re * 0.5f * rate, fundamentalBin,
                 fr[fundamentalBin] * rate);
    check (std::abs (fr[fundamentalBin] * rate - note) < 0.5f, "octave check");
    std::vector<int> bins (8);
    const float stretch = AudioAnalysis::harmonics (bins.data(), 8, mag.data(), fr.data(), n, pitch.re);
    std::printf ("harmonic 8 at %.1f Hz, %.3f of the fundamental; inharmonicity %.2e\n", fr[bins[7]] * rate,
                 mag[bins[7]] / mag[bins[0]], stretch);
    check (std::abs (mag[bins[7]] / mag[bins[0]] - 0.125f) < 0.01f, "harmonic amplitudes fall by 1/k");
    check (std::abs (stretch) < 1e-4f, "a harmonic note is not stretched");

    // Mel-frequency cepstral coefficients of the power spectrum.
    std::vector<float> power (h + 1, 0.0f), mfcc (13);
    for (int k = 0; k < h; ++k)
        power[static_cast<std::size_t> (k)] = frame[2 * k] * frame[2 * k] + frame[2 * k + 1] * frame[2 * k + 1];
    AudioAnalysis::spectomfcc (power.data(), mfcc.data(), h, 24, 13, rate, 8000.0f, 50.0f);
    std::printf ("mfcc: %.2f %.2f %.2f ...\n", mfcc[0], mfcc[1], mfcc[2]);

    // A 12-pole predictor: the error of the prediction is a small part of the signal.
    constexpr int p = 12;
    std::vector<float> r (p + 1), residual (signal.begin(), signal.begin() + n), state (p, 0.0f);
    BlkDsp::bacorr (r.data(), residual.data(), p + 1, n);
    std::vector<double> a (p + 1), k (p);
    const auto quality = AudioAnalysis::lpdurbin (a.data(), k.data(), r.data(), p);
    AudioAnalysis::lpanalyze (residual.data(), state.data(), a.data(), n, p);
    std::vector<float> lsf (p);
    const bool lsfFound = AudioAnalysis::lpctolsf (lsf.data(), a.data(), p, 1024);
    std::printf ("prediction error %.2e of the energy; first line spectral pair %.1f / %.1f Hz\n", quality.im,
                 lsf[0] * rate, lsf[1] * rate);
    check (quality.im < 0.01f && lsfFound, "predictor and line spectral frequencies");

    // Partials: track the peaks of 15 hops of n/2 and resynthesise each track with cubic phase.
    std::vector<float> memory (h + 1 + h, 0.0f), previousAmp (h, 0.0f), previousFreq (h, 0.0f), output (16 * n, 0.0f);
    std::vector<int> idx (h), links (h);
    int count = 0, continued = 0;
    std::vector<float> phases (h, 0.0f);
    for (int hop = 0; hop < 30; ++hop)
    {
        std::vector<float> x (signal.begin() + hop * h, signal.begin() + hop * h + n);
        AudioAnalysis::spec (x.data(), fr.data(), mag.data(), nullptr, n, w.data(), dw.data(), tw.data(),
                             work.data(), c.data());
        for (auto& m : mag)
            m = m > 0.01f ? m : 0.0f;   // keep the clear peaks only
        mag[0] = 0.0f;
        const int previousCount = count;
        std::vector<float> oldAmp (previousAmp), oldFreq (previousFreq), oldPhase (phases);
        AudioAnalysis::mqtracks (idx.data(), links.data(), count, fr.data(), mag.data(), memory.data(), n);
        for (int i = 0; i < count; ++i)
        {
            const int bin = idx[static_cast<std::size_t> (i)];
            const int from = links[static_cast<std::size_t> (i)];
            const float f1 = fr[bin], a1 = mag[bin];
            const float f0 = from >= 0 ? oldFreq[static_cast<std::size_t> (from)] : f1;
            const float a0 = from >= 0 ? oldAmp[static_cast<std::size_t> (from)] : 0.0f;
            const float p0 = from >= 0 ? oldPhase[static_cast<std::size_t> (from)] : 0.0f;
            phases[static_cast<std::size_t> (i)] = AudioAnalysis::mqsyn (output.data() + hop * h, h, f0, f1, a0, a1, p0);
            previousAmp[static_cast<std::size_t> (i)] = a1;
            previousFreq[static_cast<std::size_t> (i)] = f1;
            continued += (from >= 0 && previousCount > 0) ? 1 : 0;
        }
    }
    auto original = signal;
    const float level = BlkDsp::rms (original.data() + 8 * n, n), resynthesised = BlkDsp::rms (output.data() + 8 * n, n);
    std::printf ("last frame: %d partials, %d continuations in all; rms %.3f resynthesised, %.3f original\n", count,
                 continued, resynthesised, level);
    check (count == 12 && continued > 12 * 25, "twelve partials tracked through the note");
    check (std::abs (resynthesised / level - 1.0f) < 0.1f, "resynthesis keeps the level");

    return failures == 0 ? 0 : 1;
}
