#include "dsp_toolkit/synth/AudioSynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

using icstdsp::ChambFilter;
using icstdsp::MoogFilter;

constexpr double pi = 3.14159265358979323846;
constexpr float rate = 48000.0f;

// One filter call: block, n, glide, fc, res.
using FilterCall = std::function<void (float*, int, float, float, float)>;

// Coefficients jump to (fc, res) within one zero sample, then freeze for an impulse response.
std::vector<float> impulseResponse (const FilterCall& call, float fc, float res, int length)
{
    float warmUp = 0.0f;
    call (&warmUp, 1, 1.0f, fc, res);
    std::vector<float> response (static_cast<std::size_t> (length), 0.0f);
    response[0] = 1.0f;
    call (response.data(), length, 0.0f, fc, res);
    return response;
}

// |H| at f (cycles per sample) from an impulse response.
double magnitudeAt (const std::vector<float>& h, double f)
{
    std::complex<double> sum = 0.0;
    for (std::size_t i = 0; i < h.size(); ++i)
        sum += static_cast<double> (h[i]) * std::polar (1.0, -2.0 * pi * f * static_cast<double> (i));
    return std::abs (sum);
}

// The lowest frequency (cycles per sample, on a 1/24-octave grid) where a low-pass response has
// fallen 3 dB below its gain at 0 Hz.
double lowpassCutoff (const std::vector<float>& h)
{
    const double reference = magnitudeAt (h, 0.0);
    for (double f = 1e-4; f < 0.5; f *= std::pow (2.0, 1.0 / 24.0))
        if (magnitudeAt (h, f) < reference / std::sqrt (2.0))
            return f;
    return 0.5;
}

std::vector<float> noiseBlock (int n, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> block (static_cast<std::size_t> (n));
    for (auto& x : block)
        x = uniform (generator);
    return block;
}

double maxDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    double largest = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        largest = std::max (largest, std::fabs (static_cast<double> (a[i]) - b[i]));
    return largest;
}

// The cut-off range's constants show at the clamps of c: on each side of a boundary fmin gives the
// same filter as an fmin far beyond it, or a different one.
TEST (SynthFilters, CutoffRangeClampsAtTheConstructorsBoundaries)
{
    struct Case
    {
        const char* filter;
        double fmin;           // fractions of the sample rate
        double beyond;
        bool same;
    };
    // ChambFilter: c = pi fmin / (1.22 fs), clamped to [1e-4, 1]: boundaries 3.883e-5 fs and 0.3883 fs.
    // MoogFilter: c = 2.5 fmin / fs: boundaries 4e-5 fs and 0.4 fs.
    const Case cases[] = {
        { "chamb", 0.389, 0.5, true },      { "chamb", 0.387, 0.5, false },
        { "chamb", 3.8e-5, 1e-7, true },    { "chamb", 4.0e-5, 1e-7, false },
        { "moog", 0.401, 0.5, true },       { "moog", 0.398, 0.5, false },
        { "moog", 3.95e-5, 1e-7, true },    { "moog", 4.05e-5, 1e-7, false },
    };
    const auto input = noiseBlock (256, 1);
    for (const auto& c : cases)
    {
        std::vector<float> outputs[2] = { input, input };
        const double fmins[2] = { c.fmin, c.beyond };
        for (int k = 0; k < 2; ++k)
        {
            const float fmin = static_cast<float> (fmins[k] * rate);
            if (std::string (c.filter) == "chamb")
                ChambFilter (rate, fmin).Update (outputs[k].data(), 256, 1.0f / 256.0f, 0.0f, 0.5f);
            else
                MoogFilter (rate, fmin).Update (outputs[k].data(), 256, 1.0f / 256.0f, 0.0f, 0.5f);
        }
        const double difference = maxDifference (outputs[0], outputs[1]);
        if (c.same)
            EXPECT_LT (difference, 1e-9) << c.filter << " fmin " << c.fmin;
        else
            EXPECT_GT (difference, 1e-6) << c.filter << " fmin " << c.fmin;
    }
}

// At fc = 0 with full resonance the state-variable filter rings at fmin: the frequency
// coefficient is sqrt (c) (1.10453606 - 0.104536101 * 0.08), c = pi fmin / (1.22 fs), and two
// half-steps of g = f^2 per sample ring at (2 fs / pi) asin (g / 2).
TEST (SynthFilters, ChambFilterRingsAtItsLowestCutoff)
{
    const float fmin = 1000.0f;
    ChambFilter filter (rate, fmin);
    filter.SetType (1);
    const auto h = impulseResponse ([&] (float* d, int n, float a, float fc, float res) { filter.Update (d, n, a, fc, res); },
                                    0.0f, 1.0f, 8192);
    const double c = pi * fmin / (1.22 * rate);
    const double f = std::sqrt (c) * (1.10453606 - 0.104536101 * 0.08);
    const double expected = 2.0 / pi * std::asin (f * f / 2.0);   // cycles per sample
    double peak = 0.0, peakFrequency = 0.0;
    for (double fr = 0.5 * expected; fr < 1.5 * expected; fr += expected / 2000.0)
    {
        const double m = magnitudeAt (h, fr);
        if (m > peak)
            peak = m, peakFrequency = fr;
    }
    EXPECT_NEAR (peakFrequency / expected, 1.0, 0.01);
    EXPECT_NEAR (peakFrequency * rate, 0.985 * fmin, 0.02 * fmin);
}

struct NamedFilter
{
    const char* name;
    std::function<FilterCall()> make;   // a fresh filter's call
};

std::vector<NamedFilter> allFilters()
{
    std::vector<NamedFilter> filters;
    for (int type = 0; type < 5; ++type)
        for (const bool compressed : { false, true })
            filters.push_back ({ compressed ? "chamb cmp" : "chamb", [type, compressed]
            {
                auto filter = std::make_shared<ChambFilter> (rate, 20.0f);
                filter->SetType (type);
                return FilterCall ([filter, compressed] (float* d, int n, float a, float fc, float res)
                {
                    if (compressed)
                        filter->UpdateCmp (d, n, a, fc, res);
                    else
                        filter->Update (d, n, a, fc, res);
                });
            } });
    filters.push_back ({ "moog", []
    {
        auto filter = std::make_shared<MoogFilter> (rate, 20.0f);
        return FilterCall ([filter] (float* d, int n, float a, float fc, float res) { filter->Update (d, n, a, fc, res); });
    } });
    return filters;
}

TEST (SynthFilters, SilenceGivesOnlyTheTableNoise)
{
    for (const auto& filter : allFilters())
    {
        auto call = filter.make();
        std::vector<float> block (4096, 0.0f);
        call (block.data(), 4096, 1.0f / 4096.0f, 0.5f, 0.9f);
        float largest = 0.0f;
        for (const float x : block)
            largest = std::max (largest, std::fabs (x));
        EXPECT_GT (largest, 0.0f) << filter.name;
        EXPECT_LT (largest, 1e-11f) << filter.name;
    }
}

TEST (SynthFilters, ZeroGlideFreezesTheCoefficients)
{
    const auto input = noiseBlock (512, 2);
    for (const auto& filter : allFilters())
    {
        std::vector<float> first = input, second = input;
        filter.make() (first.data(), 512, 0.0f, 0.05f, 0.95f);
        filter.make() (second.data(), 512, 0.0f, 0.9f, 0.0f);
        EXPECT_LT (maxDifference (first, second), 1e-9) << filter.name;
    }
}

TEST (SynthFilters, OutOfRangeTypeLeavesBlockAndStateUntouched)
{
    const auto x = noiseBlock (64, 3), y = noiseBlock (64, 4), z = noiseBlock (64, 5);
    for (const bool compressed : { false, true })
        for (const int badType : { -1, 5, 7 })
        {
            ChambFilter interrupted (rate, 20.0f), plain (rate, 20.0f);
            auto run = [compressed] (ChambFilter& f, std::vector<float> block, float fc)
            {
                if (compressed)
                    f.UpdateCmp (block.data(), 64, 1.0f / 64.0f, fc, 0.7f);
                else
                    f.Update (block.data(), 64, 1.0f / 64.0f, fc, 0.7f);
                return block;
            };
            interrupted.SetType (2);
            plain.SetType (2);
            run (interrupted, x, 0.4f);
            run (plain, x, 0.4f);

            interrupted.SetType (badType);
            const int offset = interrupted.GetNoiseOffset();
            EXPECT_EQ (run (interrupted, y, 0.9f), y) << badType;
            EXPECT_EQ (interrupted.GetNoiseOffset(), offset);

            interrupted.SetType (2);
            EXPECT_LT (maxDifference (run (interrupted, z, 0.6f), run (plain, z, 0.6f)), 1e-9) << badType;
        }
}

TEST (SynthFilters, LowpassCutoffRisesWithFc)
{
    struct Case
    {
        const char* name;
        std::function<FilterCall()> make;
    };
    auto chamb = [] (bool compressed)
    {
        auto filter = std::make_shared<ChambFilter> (rate, 50.0f);
        return FilterCall ([filter, compressed] (float* d, int n, float a, float fc, float res)
        {
            compressed ? filter->UpdateCmp (d, n, a, fc, res) : filter->Update (d, n, a, fc, res);
        });
    };
    const Case cases[] = {
        { "chamb", [&] { return chamb (false); } },
        { "chamb cmp", [&] { return chamb (true); } },
        { "moog", []
          {
              auto filter = std::make_shared<MoogFilter> (rate, 50.0f);
              return FilterCall ([filter] (float* d, int n, float a, float fc, float res) { filter->Update (d, n, a, fc, res); });
          } },
    };
    for (const auto& c : cases)
    {
        double previous = 0.0;
        for (int step = 0; step <= 8; ++step)
        {
            const float fc = 0.1f * static_cast<float> (step);
            // A small impulse keeps the ladder's saturator out of the way.
            auto call = c.make();
            float warmUp = 0.0f;
            call (&warmUp, 1, 1.0f, fc, 0.0f);
            std::vector<float> h (8192, 0.0f);
            h[0] = 1e-3f;
            call (h.data(), 8192, 0.0f, fc, 0.0f);
            const double cutoff = lowpassCutoff (h);
            EXPECT_GT (cutoff, previous * 1.3) << c.name << " fc " << fc;
            previous = cutoff;
        }
        EXPECT_GT (previous * rate, 2000.0) << c.name;
    }
}

// Linear mode, fc 0.5, resonance 0.5: each type's magnitude an octave pair away from the cut-off
// (found as the band-pass peak) and at it.
TEST (SynthFilters, ChambFilterTypesHaveTheirShapes)
{
    auto responseOf = [] (int type)
    {
        ChambFilter filter (rate, 20.0f);
        filter.SetType (type);
        return impulseResponse ([&] (float* d, int n, float a, float fc, float res) { filter.Update (d, n, a, fc, res); },
                                0.5f, 0.5f, 8192);
    };
    const auto band = responseOf (1);
    double f0 = 0.0, peak = 0.0;
    for (double f = 1e-3; f < 0.1; f *= 1.002)
        if (magnitudeAt (band, f) > peak)
            peak = magnitudeAt (band, f), f0 = f;

    struct Shape
    {
        int type;
        const char* name;
        double low, at, high;     // expected |H| at f0 / 8, f0, 8 f0
        double tolerance;
    };
    // q = (0.75 * 1.13137078)^2 = 0.72: the low- and high-pass reach 1 / q at f0, the peak 2 / q.
    const Shape shapes[] = {
        { 0, "low-pass", 1.0, 1.0 / 0.72, 0.0, 0.05 },
        { 2, "high-pass", 0.0, 1.0 / 0.72, 1.0, 0.05 },
        { 3, "peak", 1.0, 2.0 / 0.72, 1.0, 0.1 },
        { 4, "notch", 1.0, 0.0, 1.0, 0.05 },
    };
    for (const auto& s : shapes)
    {
        const auto h = responseOf (s.type);
        EXPECT_NEAR (magnitudeAt (h, f0 / 8.0), s.low, s.tolerance + 0.02) << s.name;
        EXPECT_NEAR (magnitudeAt (h, f0), s.at, s.tolerance * (1.0 + s.at)) << s.name;
        EXPECT_NEAR (magnitudeAt (h, f0 * 8.0), s.high, s.tolerance + 0.02) << s.name;
    }
    EXPECT_LT (magnitudeAt (band, f0 / 8.0), 0.2 * peak);
    EXPECT_LT (magnitudeAt (band, f0 * 8.0), 0.2 * peak);
}

// With full resonance the compressed update's damping target is negative; the energy-dependent
// damping must still keep a loud signal bounded.
TEST (SynthFilters, CompressedUpdateStaysBoundedAtFullResonance)
{
    for (const int type : { 0, 1, 2, 3, 4 })
    {
        ChambFilter filter (rate, 20.0f);
        filter.SetType (type);
        float largest = 0.0f;
        for (int block = 0; block < 100; ++block)
        {
            auto x = noiseBlock (480, 10u + static_cast<unsigned> (block));
            filter.UpdateCmp (x.data(), 480, 1.0f / 480.0f, 0.3f, 1.0f);
            for (const float v : x)
                largest = std::max (largest, std::fabs (v));
        }
        EXPECT_TRUE (std::isfinite (largest)) << type;
        EXPECT_LT (largest, 10.0f) << type;
        EXPECT_GT (largest, 0.1f) << type;
    }
}

} // namespace
