// Filter design and statistics in a few lines: a 4th-order Butterworth low-pass designed from its
// analog prototype and checked with freqz, then a regression and a t test on noisy data. Prints
// what it finds; exits 1 when a result is off.

#include "dsp_toolkit/blkdsp/BlkDsp.h"
#include "dsp_toolkit/examples/ExampleCheck.h"
#include "dsp_toolkit/specmath/SpecMath.h"

#include <cmath>
#include <cstdio>
#include <vector>

using icstdsp::BlkDsp;
using icstdsp::SpecMath;

namespace
{

// p <- p * (c0 + c1 x + c2 x^2), ascending powers.
std::vector<double> times (const std::vector<double>& p, const double* c)
{
    std::vector<double> r (p.size() + 2, 0.0);
    for (std::size_t i = 0; i < p.size(); ++i)
        for (std::size_t k = 0; k < 3; ++k)
            r[i + k] += p[i] * c[k];
    return r;
}

} // namespace

int main()
{
    using example::check;
    using example::failures;

    // 1. A digital 4th-order Butterworth low-pass at 1 kHz for 48 kHz: prototype sections, moved to
    //    the prewarped cut-off, each designed as an analog section and transformed bilinearly.
    constexpr float sampleRate = 48000.0f, cutoff = 1000.0f;
    float fc[2], q[2];
    SpecMath::fqbutter (fc, q, 4);
    SpecMath::fqlowpass (fc, cutoff, 2, sampleRate);
    std::vector<double> a { 1.0 }, b { 1.0 };
    for (int i = 0; i < 2; ++i)
    {
        float as[3], bs[3];
        SpecMath::dsbiquad (as, bs, fc[i], q[i], 0, 0.0f);
        double az[3], bz[3];
        SpecMath::stoz (az, bz, as, bs, 2, sampleRate);
        a = times (a, az);
        b = times (b, bz);
    }
    float f[3] = { 0.0f, cutoff / sampleRate, 4.0f * cutoff / sampleRate }, magnitude[3], phase[3];
    BlkDsp::freqz (magnitude, phase, f, 3, a.data(), 4, b.data(), 4);
    std::printf ("Butterworth 4: |H| = %.5f at 0 Hz, %.5f at 1 kHz (-3 dB), %.2e at 4 kHz\n", magnitude[0], magnitude[1], magnitude[2]);
    check (std::abs (magnitude[0] - 1.0f) < 1.0e-5f, "unity gain at 0 Hz");
    check (std::abs (magnitude[1] - 0.70710678f) < 1.0e-4f, "-3 dB at the cut-off");
    check (magnitude[2] < 1.0e-2f, "four octaves of 24 dB / octave above");

    // The same through one equaliser section: a peaking filter of +6 dB at 0.1 of the sample rate.
    double pa[3], pb[3];
    SpecMath::eqzbiquad (pa, pb, 0.1f, 1.0f, 6, 6.0f);
    float centre = 0.1f, peak = 0.0f, peakPhase = 0.0f;
    BlkDsp::freqz (&peak, &peakPhase, &centre, 1, pa, 2, pb, 2);
    std::printf ("peaking section: %.3f dB at its centre\n", 20.0f * std::log10 (peak));
    check (std::abs (20.0f * std::log10 (peak) - 6.0f) < 1.0e-3f, "peaking gain at the centre");

    // 2. A straight line through noisy points, and whether two groups differ.
    constexpr int n = 200;
    std::vector<float> x (n), y (n), noise (n);
    BlkDsp::gnoise (noise.data(), n, 12);
    for (int i = 0; i < n; ++i)
    {
        x[static_cast<std::size_t> (i)] = static_cast<float> (i) / n;
        y[static_cast<std::size_t> (i)] = 2.0f + 3.0f * x[static_cast<std::size_t> (i)] + 0.1f * noise[static_cast<std::size_t> (i)];
    }
    float coefficients[2], test[2], errors[2];
    const auto fit = BlkDsp::linreg (coefficients, x.data(), y.data(), n, 1, test, errors, nullptr);
    std::printf ("line: y = %.3f + %.3f x (errors %.3f, %.3f), R^2 = %.4f, F test p = %.2e\n", coefficients[0],
                 coefficients[1], errors[0], errors[1], fit.first, test[0]);
    check (std::abs (coefficients[0] - 2.0f) < 5.0f * errors[0] && std::abs (coefficients[1] - 3.0f) < 5.0f * errors[1],
           "the line's coefficients within five standard errors");
    check (fit.first > 0.95f && test[0] < 1.0e-6f, "a strong, significant fit");
    check (std::abs (BlkDsp::mean (y.data(), n)) < 1.0e-4f, "the responses became residuals of mean 0");

    std::vector<float> first (noise.begin(), noise.begin() + 100), second (noise.begin() + 100, noise.end());
    BlkDsp::add (second.data(), 1.0f, 100);
    float t = 0.0f;
    const auto result = BlkDsp::ttest (0.0f, 100, BlkDsp::mean (second.data(), 100), BlkDsp::var (second.data(), 100), false,
                                       100, BlkDsp::mean (first.data(), 100), BlkDsp::var (first.data(), 100), &t);
    std::printf ("t test of a shift by one standard deviation: t = %.2f, p = %.2e, d = %.2f\n", t, result.first, result.second);
    check (result.first < 1.0e-6f && result.second > 0.5f, "the shift is found");
    const auto interval = BlkDsp::civn (0.0f, 1.0f, 0.95f);
    std::printf ("95 %% of a standard normal: [%.3f, %.3f]\n", interval.first, interval.second);
    check (std::abs (interval.second - 1.959964f) < 1.0e-4f, "1.96 standard deviations");

    std::printf (failures == 0 ? "all results as expected\n" : "%d results off\n", failures);
    return failures == 0 ? 0 : 1;
}
