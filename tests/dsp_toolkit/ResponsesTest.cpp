/*
 * Checks the frequency responses and group delays of digital filters (freqz, gdelz) and analog
 * ones (freqs, gdels). Stored reference curves cover larger filters, and small ones are compared
 * with formulas worked out by hand. The digital routines take double coefficients and frequencies
 * as a fraction of the sample rate, and leave the grid alone. The analog routines take float
 * coefficients and a grid in hertz, which they convert to angular frequency in place, so a grid
 * must be refilled before it is used again. Denominator coefficients are passed before numerator
 * ones, each with its order.
 */
#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include "support/ReferenceData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

using icstdsp::BlkDsp;

constexpr float pi = 3.14159265f;

const tovren_test::ReferenceFile& responses()
{
    static const tovren_test::ReferenceFile file ("filter_responses.txt");
    return file;
}

// Compares element by element with an allowed error of absolute + relative * |expected|.
void expectClose (const std::vector<float>& actual, const std::vector<double>& expected, double relative, double absolute,
                  const char* what)
{
    // Stops this helper before a shorter array could be read past its end; the calling test still
    // carries on.
    ASSERT_EQ (actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], absolute + relative * std::abs (expected[i])) << what << " at " << i;
}

TEST (Responses, DigitalMagnitudePhaseAndGroupDelayMatchScipy)
{
    const auto frequencies = responses().getFloat ("fz");
    const int n = static_cast<int> (frequencies.size());
    for (const std::string name : { "butter8", "cheby4" })
    {
        SCOPED_TRACE (name);
        // a is the denominator and b the numerator. Both are passed with the order taken from a,
        // so they must have equal length.
        auto a = responses().get ("z_a_" + name), b = responses().get ("z_b_" + name);
        const int order = static_cast<int> (a.size()) - 1;
        auto f = frequencies;
        std::vector<float> magnitude (f.size()), phase (f.size()), delay (f.size());
        BlkDsp::freqz (magnitude.data(), phase.data(), f.data(), n, a.data(), order, b.data(), order);
        EXPECT_EQ (f, frequencies) << "the grid is left unchanged";
        expectClose (magnitude, responses().get ("z_mag_" + name), 1.0e-4, 1.0e-6, "magnitude");
        // No relative part: near a phase of 0 it would allow almost nothing, so a fixed 2e-4
        // radians applies everywhere.
        expectClose (phase, responses().get ("z_phase_" + name), 0.0, 2.0e-4, "phase");
        BlkDsp::gdelz (delay.data(), f.data(), n, a.data(), order, b.data(), order);
        EXPECT_EQ (f, frequencies);
        expectClose (delay, responses().get ("z_delay_" + name), 1.0e-3, 1.0e-3, "group delay");
    }
}

TEST (Responses, AnalogMagnitudePhaseAndGroupDelayMatchTheClosedForms)
{
    const auto hertz = responses().getFloat ("fs_hz");
    const int n = static_cast<int> (hertz.size());
    for (const std::string name : { "cheby5", "notch" })
    {
        SCOPED_TRACE (name);
        auto a = responses().getFloat ("s_a_" + name), b = responses().getFloat ("s_b_" + name);
        const int order = static_cast<int> (a.size()) - 1;
        auto f = hertz;
        std::vector<float> magnitude (f.size()), phase (f.size()), delay (f.size());
        BlkDsp::freqs (magnitude.data(), phase.data(), f.data(), n, a.data(), order, b.data(), order);
        // Exact equality holds because the same single float multiplication by 2 pi is repeated
        // here.
        for (int i = 0; i < n; ++i)
            EXPECT_EQ (f[static_cast<std::size_t> (i)], hertz[static_cast<std::size_t> (i)] * 6.2831855f) << "scaled in place";
        expectClose (magnitude, responses().get ("s_mag_" + name), 1.0e-4, 1.0e-6, "magnitude");
        expectClose (phase, responses().get ("s_phase_" + name), 0.0, 2.0e-4, "phase");
        // freqs left angular frequencies in f. Without this refill gdels would multiply by 2 pi a
        // second time.
        f = hertz;
        BlkDsp::gdels (delay.data(), f.data(), n, a.data(), order, b.data(), order);
        expectClose (delay, responses().get ("s_delay_" + name), 1.0e-3, 1.0e-7, "group delay");
    }
}

TEST (Responses, SmallFiltersHaveTheirClosedFormValues)
{
    {
        // 1 + z^-1: magnitude 2 cos (pi f), phase -pi f.
        double a[1] = { 1.0 }, b[2] = { 1.0, 1.0 };
        float f[2] = { 0.0f, 0.25f }, magnitude[2], phase[2];
        BlkDsp::freqz (magnitude, phase, f, 2, a, 0, b, 1);
        EXPECT_FLOAT_EQ (magnitude[0], 2.0f);
        EXPECT_FLOAT_EQ (phase[0], 0.0f);
        // At a quarter of the sample rate, 2 cos (pi / 4) = 1.41421.
        EXPECT_NEAR (magnitude[1], std::sqrt (2.0f), 1.0e-6f);
        EXPECT_NEAR (phase[1], -pi / 4.0f, 1.0e-6f);
    }
    {
        // A gain of one half.
        double a[1] = { 2.0 }, b[1] = { 1.0 };
        float f[3] = { 0.0f, 0.2f, 0.5f }, magnitude[3], phase[3];
        BlkDsp::freqz (magnitude, phase, f, 3, a, 0, b, 0);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (magnitude[i], 0.5f);
            EXPECT_EQ (phase[i], 0.0f);
        }
    }
    {
        // 1 / (1 + s) at w = 1 and its group delay 1 / (1 + w^2).
        float a[2] = { 1.0f, 1.0f }, b[1] = { 1.0f };
        // 1 / (2 pi) hertz is an angular frequency of 1, the corner of this filter.
        float f[1] = { 1.0f / (2.0f * pi) }, magnitude[1], phase[1];
        BlkDsp::freqs (magnitude, phase, f, 1, a, 1, b, 0);
        EXPECT_NEAR (magnitude[0], 1.0f / std::sqrt (2.0f), 1.0e-6f);
        EXPECT_NEAR (phase[0], -pi / 4.0f, 1.0e-6f);
        EXPECT_NEAR (f[0], 1.0f, 1.0e-6f);
        // After scaling, the grid holds w = 0, 1, 2 and 4, with delays 1, 0.5, 0.2 and 1/17. The
        // loop reads those scaled values.
        float grid[4] = { 0.0f, 0.5f / pi, 1.0f / pi, 2.0f / pi }, delay[4];
        BlkDsp::gdels (delay, grid, 4, a, 1, b, 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (delay[i], 1.0f / (1.0f + grid[i] * grid[i]), 1.0e-6f) << "w = " << grid[i];
    }
}

TEST (Responses, APureDelayHasALinearPhaseWithoutJumpsAndConstantGroupDelay)
{
    // The numerator is z^-2, a delay of two samples.
    double a[1] = { 1.0 }, b[3] = { 0.0, 0.0, 1.0 };
    constexpr int n = 101;
    std::vector<float> f (n), magnitude (n), phase (n), delay (n);
    for (int i = 0; i < n; ++i)
        f[static_cast<std::size_t> (i)] = 0.5f * static_cast<float> (i) / (n - 1);
    BlkDsp::freqz (magnitude.data(), phase.data(), f.data(), n, a, 0, b, 2);
    BlkDsp::gdelz (delay.data(), f.data(), n, a, 0, b, 2);
    for (std::size_t i = 0; i < f.size(); ++i)
    {
        EXPECT_NEAR (magnitude[i], 1.0f, 1.0e-6f);
        // The phase passes -pi at f = 0.25. A phase wrapped to one turn would jump by 2 pi there,
        // while this one runs on to -2 pi at f = 0.5.
        EXPECT_NEAR (phase[i], -4.0f * pi * f[i], 1.0e-5f) << i;
        EXPECT_NEAR (delay[i], 2.0f, 1.0e-5f) << i;
    }
    EXPECT_NEAR (phase.back(), -2.0f * pi, 1.0e-5f);
}

TEST (Responses, APoleOnTheGridMakesThePhaseNotANumberFromThereOn)
{
    // 1 / (1 - z^-1) has its pole at f = 0, the third grid point.
    double a[2] = { 1.0, -1.0 }, b[1] = { 1.0 };
    // 0.1 stands on both sides of the pole. Its magnitude is finite both times, but its phase is
    // finite only before the pole, so the phase depends on the grid points already passed.
    float f[5] = { 0.2f, 0.1f, 0.0f, 0.1f, 0.3f }, magnitude[5], phase[5];
    BlkDsp::freqz (magnitude, phase, f, 5, a, 1, b, 0);
    for (const int i : { 0, 1, 3, 4 })
        EXPECT_TRUE (std::isfinite (magnitude[i])) << i;
    // Accepts either infinity or not-a-number.
    EXPECT_FALSE (std::isfinite (magnitude[2]));
    EXPECT_TRUE (std::isfinite (phase[0]));
    EXPECT_TRUE (std::isfinite (phase[1]));
    for (const int i : { 2, 3, 4 })
        EXPECT_TRUE (std::isnan (phase[i])) << i;
}

} // namespace
