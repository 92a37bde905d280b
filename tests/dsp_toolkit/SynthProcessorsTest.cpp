#include "dsp_toolkit/synth/AudioSynth.h"

#include "support/ReferenceData.h"

#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

constexpr double pi = 3.14159265358979323846;

// Least-squares amplitude and phase of a sine of f cycles per sample (with a constant) in x.
struct SineFit
{
    double amplitude, phase;
};

SineFit fitSine (const float* x, int n, double f)
{
    // Normal equations of x[i] ~ s sin + c cos + d.
    double m[3][4] = {};
    for (int i = 0; i < n; ++i)
    {
        const double basis[3] = { std::sin (2.0 * pi * f * i), std::cos (2.0 * pi * f * i), 1.0 };
        for (int r = 0; r < 3; ++r)
        {
            for (int c = 0; c < 3; ++c)
                m[r][c] += basis[r] * basis[c];
            m[r][3] += basis[r] * x[i];
        }
    }
    for (int p = 0; p < 3; ++p)
        for (int r = 0; r < 3; ++r)
            if (r != p)
            {
                const double factor = m[r][p] / m[p][p];
                for (int c = 0; c < 4; ++c)
                    m[r][c] -= factor * m[p][c];
            }
    const double s = m[0][3] / m[0][0], c = m[1][3] / m[1][1];
    return { std::hypot (s, c), std::atan2 (c, s) };
}

TEST (SynthProcessors, RingModRemovesDc)
{
    struct Case
    {
        float fs;
        float k;   // expected DC tracker coefficient
    };
    // Below 62.8 Hz the coefficient stays at 0.5.
    for (const Case c : { Case { 10.0f, 0.5f }, Case { 62.8f, 0.5f }, Case { 48000.0f, 31.4f / 48000.0f } })
    {
        icstdsp::RingMod ring (c.fs);
        std::vector<float> a (2, 1.0f), b (2, 1.0f), out (2);
        ring.Update (a.data(), b.data(), out.data(), 2);
        // s0 = 5/12, s1 = -2/3 s0 + 5/12 * 4; the DC estimate after one sample is k s0.
        const float s0 = 0.416666657f, s1 = -0.666666687f * s0 + 0.416666657f * 4.0f;
        EXPECT_NEAR (out[0], s0, 1e-6f) << c.fs;
        EXPECT_NEAR (out[1], s1 - c.k * s0, 1e-6f) << c.fs;
    }

    // Two sines of one frequency: their product's DC half goes, the double-frequency half stays.
    icstdsp::RingMod ring (48000.0f);
    const int n = 48000;
    std::vector<float> a (n), b (n), out (n);
    for (int i = 0; i < n; ++i)
        a[i] = b[i] = static_cast<float> (std::sin (2.0 * pi * 0.01 * i));
    ring.Update (a.data(), b.data(), out.data(), n);
    const auto fit = fitSine (out.data() + n / 2, n / 2, 0.02);
    double mean = 0.0;
    for (int i = n / 2; i < n; ++i)
        mean += out[i];
    mean /= n / 2;
    EXPECT_NEAR (mean, 0.0, 1e-4);
    // (a + a_prev)(b + b_prev) = 2 cos^2 (w/2) (1 - cos (2 w (n - 1/2))); the smoothing
    // (5/12) / (1 + (2/3) z^-1) passes its 2w half, the DC tracker (5 Hz) removes the rest.
    const double w = 2.0 * pi * 0.01;
    const double smoothing = (5.0 / 12.0) / std::hypot (1.0 + 2.0 / 3.0 * std::cos (2.0 * w), 2.0 / 3.0 * std::sin (2.0 * w));
    EXPECT_NEAR (fit.amplitude, 2.0 * std::cos (w / 2.0) * std::cos (w / 2.0) * smoothing, 2e-3);
}

TEST (SynthProcessors, AmpKeepsItsGainAcrossCurveChanges)
{
    const float gains[] = { 0.5f, 0.9f, 0.05f };
    for (int from = 0; from < 3; ++from)
        for (int to = 0; to < 3; ++to)
            for (const float gain : gains)
            {
                icstdsp::Amp amp;
                amp.SetType (from);
                std::vector<float> block (8, 1.0f);
                amp.Update (block.data(), 1, 1.0f, gain);   // jumps to the gain in one sample
                const double effective = std::pow (static_cast<double> (gain), from == 0 ? 1 : (from == 1 ? 2 : 4));
                EXPECT_NEAR (block[0], effective, 1e-6 * effective);

                amp.SetType (to);
                std::fill (block.begin(), block.end(), 1.0f);
                amp.Update (block.data(), 8, 0.0f, 1.0f);   // frozen glide: only the conversion acts
                for (const float x : block)
                    ASSERT_NEAR (x, effective, 2e-6 * effective + 2e-15) << from << " -> " << to << " at " << gain;
            }

    // The curves' lowest targets, and the clamp of the curve number.
    struct Floor
    {
        int curve;
        double effective;
    };
    for (const Floor f : { Floor { 0, 1e-8 }, Floor { 1, 1e-8 }, Floor { 2, 1e-8 }, Floor { 9, 1e-8 }, Floor { -3, 1e-8 } })
    {
        icstdsp::Amp amp;
        amp.SetType (f.curve);
        float x = 1.0f;
        amp.Update (&x, 1, 1.0f, -1.0f);
        EXPECT_NEAR (x, f.effective, 1e-3 * f.effective + 2e-15) << f.curve;
    }
}

TEST (SynthProcessors, FirstOrderFiltersMatchBilinearOnePoles)
{
    const tovren_test::ReferenceFile reference ("synth_one_pole.txt");
    const auto& fcs = reference.get ("fc");
    const auto& G = reference.get ("G");
    const auto& lows = reference.get ("lowpass");
    const auto& highs = reference.get ("highpass");
    const std::size_t length = lows.size() / fcs.size();
    for (std::size_t k = 0; k < fcs.size(); ++k)
    {
        const float fc = static_cast<float> (fcs[k]);
        for (const bool high : { false, true })
        {
            // A fresh filter reaches its coefficient within the first sample, then holds it.
            std::vector<float> h (length, 0.0f);
            h[0] = 1.0f;
            if (high)
            {
                icstdsp::Highpass1 filter (44100.0f, 20.0f);
                filter.Update (h.data(), 1, 1.0f, fc);
                filter.Update (h.data() + 1, static_cast<int> (length) - 1, 0.0f, fc);
            }
            else
            {
                icstdsp::Lowpass1 filter (44100.0f, 20.0f);
                filter.Update (h.data(), 1, 1.0f, fc);
                filter.Update (h.data() + 1, static_cast<int> (length) - 1, 0.0f, fc);
                // The fast exponential of the cut-off mapping is good to about 1e-4.
                EXPECT_NEAR (h[0], G[k], 5e-4 * G[k]) << "fc " << fc;
            }
            const auto& expected = high ? highs : lows;
            for (std::size_t i = 0; i < length; ++i)
                ASSERT_NEAR (h[i], expected[k * length + i], 5e-4)
                    << (high ? "high" : "low") << "-pass, fc " << fc << ", sample " << i;
        }
    }

    // Near half the sample rate fmin is clamped: c = 0.99 for fmin / fs >= 0.495.
    std::vector<float> at (4, 0.0f), beyond (4, 0.0f);
    at[0] = beyond[0] = 1.0f;
    icstdsp::Lowpass1 (44100.0f, 0.495f * 44100.0f).Update (at.data(), 4, 1.0f / 4.0f, 0.0f);
    icstdsp::Lowpass1 (44100.0f, 0.6f * 44100.0f).Update (beyond.data(), 4, 1.0f / 4.0f, 0.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (at[i], beyond[i], 1e-12);
}

TEST (SynthProcessors, HilbertKeepsQuadratureAcrossItsBand)
{
    for (const double f : { 0.0002, 0.002, 0.02, 0.1, 0.25, 0.45, 0.499 })
    {
        icstdsp::Hilbert hilbert;
        // Long enough to settle the sections nearest the unit circle and to fit whole periods.
        const int settle = 30000;
        const int fitted = f < 0.001 ? 20000 : 4000;
        const int n = settle + fitted;
        std::vector<float> in (n), out1 (n), out2 (n);
        for (int i = 0; i < n; ++i)
            in[i] = static_cast<float> (std::sin (2.0 * pi * f * i));
        for (int i = 0; i < n; i += 512)
            hilbert.Update (in.data() + i, out1.data() + i, out2.data() + i, std::min (512, n - i));
        const auto one = fitSine (out1.data() + settle, fitted, f);
        const auto two = fitSine (out2.data() + settle, fitted, f);
        double lag = (two.phase - one.phase) * 180.0 / pi;
        lag = std::remainder (lag, 360.0);
        EXPECT_NEAR (lag, 90.0, 0.02) << "f " << f;
        EXPECT_NEAR (one.amplitude, 1.0, 1e-3) << "f " << f;
        EXPECT_NEAR (two.amplitude, 1.0, 1e-3) << "f " << f;
    }
}

// The pink output's spectrum, averaged over many periodograms, follows the pink filter's power
// response (relative to its value at 0.032 cycles per sample); white stays flat.
TEST (SynthProcessors, NoiseSpectraHaveTheirSlopes)
{
    const tovren_test::ReferenceFile reference ("synth_pink.txt");
    const auto& frequencies = reference.get ("frequency");
    const auto& power = reference.get ("power");
    constexpr int frame = 1024, frames = 1024;

    for (const int type : { 0, 1 })
    {
        icstdsp::Noise noise;
        noise.SetType (type);
        std::vector<double> spectrum (frame / 2, 0.0);
        std::vector<float> block (frame);
        noise.Update (block.data(), frame);   // lets the pink filter settle
        for (int k = 0; k < frames; ++k)
        {
            noise.Update (block.data(), frame);
            icstdsp::BlkDsp::realfft (block.data(), frame);
            for (int bin = 1; bin < frame / 2; ++bin)
                spectrum[bin] += block[2 * bin] * block[2 * bin] + block[2 * bin + 1] * block[2 * bin + 1];
        }
        // Power in a band of +-1/8 octave around each frequency.
        auto bandPower = [&] (double f)
        {
            double sum = 0.0;
            int count = 0;
            for (int bin = 1; bin < frame / 2; ++bin)
            {
                const double fb = static_cast<double> (bin) / frame;
                if (fb > f * std::pow (2.0, -0.125) && fb < f * std::pow (2.0, 0.125))
                    sum += spectrum[bin], ++count;
            }
            return sum / count;
        };
        const double referencePower = bandPower (0.032);
        for (std::size_t i = 0; i < frequencies.size(); ++i)
        {
            const double measured = 10.0 * std::log10 (bandPower (frequencies[i]) / referencePower);
            const double expected = type == 0 ? 0.0 : 10.0 * std::log10 (power[i] / power[3]);
            EXPECT_NEAR (measured, expected, 1.0) << "type " << type << ", f " << frequencies[i];
        }
    }
}

} // namespace
