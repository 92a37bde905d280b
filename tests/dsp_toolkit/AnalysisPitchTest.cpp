#include "dsp_toolkit/analysis/AudioAnalysis.h"
#include "support/AnalysisTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using icstdsp::AudioAnalysis;

enum class Wave { sine, saw, pulse };

// A band-limited periodic signal of the given period (samples), its harmonics at 1/k (saw) or
// equal (pulse) amplitudes, under a note's rise and fall across the frame. Rules 0 to 2 compare
// autocorrelation peaks: a strictly stationary (or exponentially decaying) signal correlates as well
// with itself at every multiple of its period, and the rules may then report a multiple; the
// envelope makes the period the best lag, as it is in a played note.
std::vector<float> periodic (int n, double period, Wave wave)
{
    std::vector<float> x (static_cast<std::size_t> (n), 0.0f);
    const int harmonics = wave == Wave::sine ? 1 : static_cast<int> (period / 2.2);
    for (int k = 1; k <= harmonics; ++k)
    {
        const double amplitude = wave == Wave::saw ? 1.0 / k : (wave == Wave::pulse ? 0.3 : 1.0);
        for (int i = 0; i < n; ++i)
            x[static_cast<std::size_t> (i)] += static_cast<float> (
                amplitude * std::sin (3.141592653589793 * (i + 0.5) / n) * std::sin (tovren_test::analysisTwoPi * k * i / period + 0.4 * k));
    }
    return x;
}

TEST (AnalysisPitch, PeriodicSignalsGiveTheirFrequencyUnderEveryRule)
{
    constexpr int n = 2048;
    for (const double period : { 24.0, 80.0, 151.0 })
        for (const Wave wave : { Wave::sine, Wave::saw, Wave::pulse })
        {
            auto x = periodic (n, period, wave);
            for (const int rule : { 0, 1, 2, 3, 7 })
            {
                SCOPED_TRACE (testing::Message() << "period " << period << " wave " << static_cast<int> (wave)
                                                 << " rule " << rule);
                const auto result = AudioAnalysis::fundamental (x.data(), n, rule);
                EXPECT_NEAR (result.re, 1.0 / period, 0.005 / period);
                EXPECT_GT (result.im, 0.9f);
            }
        }
}

TEST (AnalysisPitch, NoiseGivesLowClarity)
{
    for (const unsigned seed : { 1u, 2u, 3u })
    {
        auto x = tovren_test::noise (2048, seed);
        EXPECT_LT (AudioAnalysis::fundamental (x.data(), 2048, 3).im, 0.5f) << seed;
    }
}

TEST (AnalysisPitch, SilentAndShortFramesRunClean)
{
    for (const int n : { 0, 3, 4, 5, 7, 8, 64 })
        for (const int rule : { 0, 1, 2, 3, 4, -1 })
        {
            SCOPED_TRACE (testing::Message() << "n " << n << " rule " << rule);
            std::vector<float> silent (static_cast<std::size_t> (n), 0.0f);
            const auto result = AudioAnalysis::fundamental (silent.data(), n, rule);
            EXPECT_TRUE (std::isfinite (result.re));
            EXPECT_EQ (result.im, 0.0f);
            if (n >= 4 && rule == 3)
                EXPECT_EQ (result.re, 1.0f);
        }
    // A lone impulse at the end: the autocorrelation never turns negative.
    std::vector<float> impulse (16, 0.0f);
    impulse[15] = 1.0f;
    for (const int rule : { 0, 1, 2 })
        EXPECT_TRUE (std::isfinite (AudioAnalysis::fundamental (impulse.data(), 16, rule).re));
}

//==================================================================================================
// Octave check and harmonics

// Magnitude spectrum of an n-point transform with harmonics of the bin f0·n.
std::vector<float> harmonicSpectrum (int n, double f0, int count, double stretch = 0.0)
{
    std::vector<float> mag (static_cast<std::size_t> (n / 2), 0.0f);
    for (int k = 1; k <= count; ++k)
    {
        const int bin = static_cast<int> (std::lround (k * f0 * (1.0 + stretch * (k * k - 1)) * n));
        if (bin < n / 2)
            mag[static_cast<std::size_t> (bin)] = static_cast<float> (1.0 / std::sqrt (k));
    }
    return mag;
}

TEST (AnalysisPitch, FundverifyCorrectsOctaveErrors)
{
    constexpr int n = 4096;
    for (const double f0 : { 0.01, 0.0237 })
    {
        auto mag = harmonicSpectrum (n, f0, 20);
        const int expected = static_cast<int> (std::lround (f0 * n));
        for (const double guess : { f0, f0 / 2, f0 * 2 })
            EXPECT_EQ (AudioAnalysis::fundverify (mag.data(), n, static_cast<float> (guess)), expected)
                << "f0 " << f0 << " guess " << guess;
    }
}

TEST (AnalysisPitch, HarmonicsFindsThePartialsAndTheirStretch)
{
    constexpr int n = 8192;
    constexpr double f0 = 0.0061;
    for (const double stretch : { 0.0, 2e-4 })
    {
        SCOPED_TRACE (testing::Message() << "stretch " << stretch);
        auto mag = harmonicSpectrum (n, f0, 16, stretch);
        // Exact frequencies at the partials' bins.
        std::vector<float> freq (static_cast<std::size_t> (n / 2), 0.0f);
        for (int k = 1; k <= 16; ++k)
        {
            const double f = k * f0 * (1.0 + stretch * (k * k - 1));
            freq[static_cast<std::size_t> (std::lround (f * n))] = static_cast<float> (f);
        }
        std::vector<int> bins (16);
        const float b = AudioAnalysis::harmonics (bins.data(), 16, mag.data(), freq.data(), n, static_cast<float> (f0));
        for (int k = 1; k <= 16; ++k)
            EXPECT_EQ (bins[static_cast<std::size_t> (k - 1)], std::lround (k * f0 * (1.0 + stretch * (k * k - 1)) * n)) << k;
        EXPECT_NEAR (b, stretch, 2e-6);
    }
}

//==================================================================================================
// Zero crossings

TEST (AnalysisPitch, ZerocrossCountsAcrossBlocks)
{
    constexpr double f = 0.0123;
    auto x = tovren_test::cosine (4000, f, 1.0, 0.3);
    float last = 0.0f;
    EXPECT_NEAR (AudioAnalysis::zerocross (x.data(), last, 4000), 2 * f, 1e-5);
    EXPECT_EQ (last, x.back());

    // A crossing between the previous block's last sample and x[0] sits between -1 and 0: with
    // last = -1, x = (1, 1, -1) the crossings are at -0.5 and 1.5.
    last = -1.0f;
    std::vector<float> block { 1.0f, 1.0f, -1.0f };
    EXPECT_FLOAT_EQ (AudioAnalysis::zerocross (block.data(), last, 3), 0.5f);
    EXPECT_EQ (last, -1.0f);

    // A single crossing gives 0 and still updates last; exact zeros cross nothing.
    std::vector<float> once { -1.0f, 2.0f, 0.0f, 3.0f };
    last = 0.0f;
    EXPECT_EQ (AudioAnalysis::zerocross (once.data(), last, 4), 0.0f);
    EXPECT_EQ (last, 3.0f);
}

} // namespace
