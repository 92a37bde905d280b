#pragma once

// Frequency, level and alias energy of a periodic test signal, measured by FFT.
//
// The signal is weighted by a four-term Blackman-Harris window (side lobes below -92 dB, main lobe
// +-4 bins), so a tone between bins keeps its energy within +-5 bins of its frequency. Harmonic
// energy is what lies within +-5 bins of a multiple of the fundamental below half the sample rate;
// alias energy is everything else above the lowest bins.

#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tovren_test
{

struct ToneAnalysis
{
    double frequency = 0.0;       // cycles per sample, the power centroid of the fundamental's lobe
    double amplitude = 0.0;       // peak amplitude of the fundamental
    double harmonicEnergy = 0.0;
    double aliasEnergy = 0.0;

    /** Alias energy relative to the harmonics, in dB. */
    double aliasDecibels() const { return 10.0 * std::log10 (aliasEnergy / harmonicEnergy); }
};

/** x.size() must be a power of two; expected is the fundamental in cycles per sample. */
/** aliasBand limits the alias sum to frequencies below it (cycles per sample). */
inline ToneAnalysis analyseTone (const std::vector<double>& x, double expected, double aliasBand = 0.5)
{
    const int n = static_cast<int> (x.size());
    std::vector<double> d (x.size());
    double windowEnergy = 0.0;
    for (int j = 0; j < n; ++j)
    {
        const double a = 2.0 * 3.141592653589793 * j / n;
        const double w = 0.35875 - 0.48829 * std::cos (a) + 0.14128 * std::cos (2.0 * a) - 0.01168 * std::cos (3.0 * a);
        d[static_cast<std::size_t> (j)] = x[static_cast<std::size_t> (j)] * w;
        windowEnergy += w * w;
    }
    icstdsp::BlkDsp::realfft (d.data(), n);
    std::vector<double> power (static_cast<std::size_t> (n / 2), 0.0);
    for (int b = 1; b < n / 2; ++b)
        power[static_cast<std::size_t> (b)] = d[2 * b] * d[2 * b] + d[2 * b + 1] * d[2 * b + 1];

    constexpr int lobe = 5;
    const auto inRange = [n] (int b) { return b >= 1 && b < n / 2; };
    ToneAnalysis result;

    int peak = static_cast<int> (std::lround (expected * n));
    for (int b = peak - lobe; b <= peak + lobe; ++b)
        if (inRange (b) && inRange (peak) && power[static_cast<std::size_t> (b)] > power[static_cast<std::size_t> (peak)])
            peak = b;
    double lobePower = 0.0, moment = 0.0;
    for (int b = peak - lobe - 1; b <= peak + lobe + 1; ++b)
        if (inRange (b))
        {
            lobePower += power[static_cast<std::size_t> (b)];
            moment += b * power[static_cast<std::size_t> (b)];
        }
    result.frequency = moment / lobePower / n;
    result.amplitude = 2.0 * std::sqrt (lobePower / (n * windowEnergy));

    std::vector<bool> harmonic (power.size(), false);
    for (int m = 1; m * result.frequency < 0.5; ++m)
    {
        const int centre = static_cast<int> (std::lround (m * result.frequency * n));
        for (int b = centre - lobe; b <= centre + lobe; ++b)
            if (inRange (b))
                harmonic[static_cast<std::size_t> (b)] = true;
    }
    const int bandEnd = static_cast<int> (std::min (0.5, aliasBand) * n);
    for (int b = lobe + 1; b < n / 2; ++b)
        if (b < bandEnd || harmonic[static_cast<std::size_t> (b)])
            (harmonic[static_cast<std::size_t> (b)] ? result.harmonicEnergy : result.aliasEnergy) += power[static_cast<std::size_t> (b)];
    return result;
}

/** Peak amplitude of a sinusoid near f cycles per sample (its lobe's energy; Blackman-Harris window). */
inline double amplitudeAt (const std::vector<double>& x, double f)
{
    return analyseTone (x, f).amplitude;
}

/** A naive (aliasing) rising sawtooth in [-1, 1) of f cycles per sample. */
inline std::vector<double> naiveSaw (int n, double f)
{
    std::vector<double> x (static_cast<std::size_t> (n));
    double t = 0.5;
    for (auto& v : x)
    {
        v = 2.0 * t - 1.0;
        t += f;
        t -= std::floor (t);
    }
    return x;
}

} // namespace tovren_test
