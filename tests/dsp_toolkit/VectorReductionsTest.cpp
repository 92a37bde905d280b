/*
 * Checks block reductions, extremum searches, differentiation and integration on float arrays. The
 * sums are compared bit for bit with a plain scalar loop that adds the terms in the same block
 * order, so a change in grouping fails even when the result is just as accurate. Searches are
 * pinned to their tie and not-a-number rules, and the calculus routines to functions whose
 * derivative or integral is known. Routines that work in place get a copy or an array the test can
 * afford to lose.
 */
#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include "support/VectorCoreSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{

using icstdsp::BlkDsp;
using tovren_test::floatBits;
using tovren_test::floats;
using tovren_test::plainBlockSum;

std::vector<float> noise (int n, unsigned seed, float scale = 1.0f)
{
    std::mt19937 generator (seed);
    std::normal_distribution<float> distribution (0.0f, scale);
    std::vector<float> values (static_cast<std::size_t> (n));
    // Each value is scaled by a power of two from 2^-12 to 2^11, so neighbouring terms differ
    // widely in size and a different order of addition is likely to show in the last bits. The
    // cast to int comes before the subtraction because the generator is unsigned and would wrap
    // below zero.
    for (auto& v : values)
        v = distribution (generator) * std::exp2 (static_cast<float> (static_cast<int> (generator() % 24) - 12));
    return values;
}

// Lengths around the run and lane-group boundaries (runs of 8 and 16, eight runs side by side).
constexpr int lengths[] = { 0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 127, 128, 129, 200, 1000, 4099 };

TEST (BlkDspReductions, SumsAreBitIdenticalToThePlainBlockOrder)
{
    for (const int n : lengths)
    {
        SCOPED_TRACE (testing::Message() << "n = " << n);
        auto a = noise (n, 11u + static_cast<unsigned> (n));
        auto b = noise (n, 911u + static_cast<unsigned> (n));
        const float* x = a.data();
        const float* y = b.data();
        // Runs are 16 terms here and 8 for the energy below. The remainder is summed first: n = 17
        // gives one leading term and then one run of 16, while n = 15 is all remainder.
        EXPECT_EQ (floatBits (BlkDsp::sum (a.data(), n)), floatBits (plainBlockSum (n, 16, [x] (int i) { return x[i]; })));
        EXPECT_EQ (floatBits (BlkDsp::dotp (a.data(), b.data(), n)),
                   floatBits (plainBlockSum (n, 16, [x, y] (int i) { return x[i] * y[i]; })));
        // One reference energy serves energy, norm, power and rms, so these must share the same
        // 8-term summation to match in every bit.
        const float e = plainBlockSum (n, 8, [x] (int i) { return x[i] * x[i]; });
        EXPECT_EQ (floatBits (BlkDsp::energy (a.data(), n)), floatBits (e));
        EXPECT_EQ (floatBits (BlkDsp::norm (a.data(), n)), floatBits (std::sqrt (e)));
        // With n = 0 the mean is 0/0, a not-a-number whose bit pattern is no fixed value;
        // DocumentedSmallCases tests that case with isnan.
        if (n > 0)
        {
            EXPECT_EQ (floatBits (BlkDsp::power (a.data(), n)), floatBits (e / static_cast<float> (n)));
            EXPECT_EQ (floatBits (BlkDsp::rms (a.data(), n)), floatBits (std::sqrt (e / static_cast<float> (n))));
        }
        // Unlike the sums above, the squared distance is expected from a single float accumulator
        // running front to back, without blocks.
        float distance = 0.0f;
        for (int i = 0; i < n; ++i)
            distance += (x[i] - y[i]) * (x[i] - y[i]);
        EXPECT_EQ (floatBits (BlkDsp::sdist (a.data(), b.data(), n)), floatBits (distance));
    }
}

TEST (BlkDspReductions, BlockSummationKeepsDoubleAccuracyAcrossRuns)
{
    // A million tiny terms after a large one: a single float accumulator would lose all of them.
    std::vector<float> values (1 << 20, 1.0e-3f);
    values[0] = 1.0e4f;
    // The float 1.0e-3f is widened, not retyped as a double literal, so its own rounding does not
    // count as summation error. The total is about 11048.6, which allows an error of about 0.011.
    const double exact = 1.0e4 + (values.size() - 1) * static_cast<double> (1.0e-3f);
    EXPECT_NEAR (BlkDsp::sum (values.data(), static_cast<int> (values.size())), exact, exact * 1.0e-6);
}

TEST (BlkDspReductions, DocumentedSmallCases)
{
    std::vector<float> ones (17, 1.0f);
    EXPECT_EQ (BlkDsp::sum (ones.data(), 17), 17.0f);

    auto v = floats ({ 3.0f, 4.0f });
    EXPECT_EQ (BlkDsp::energy (v.data(), 2), 25.0f);
    EXPECT_EQ (BlkDsp::norm (v.data(), 2), 5.0f);
    EXPECT_EQ (BlkDsp::power (v.data(), 2), 12.5f);
    EXPECT_FLOAT_EQ (BlkDsp::rms (v.data(), 2), 3.5355339f);
    // Overwrites v with 3/5 and 4/5, so it has to follow the checks that read the original values.
    BlkDsp::normalize (v.data(), 2);
    EXPECT_FLOAT_EQ (v[0], 0.6f);
    EXPECT_FLOAT_EQ (v[1], 0.8f);

    // Empty sums are 0; power and RMS of nothing are not-a-number.
    EXPECT_EQ (BlkDsp::sum (nullptr, 0), 0.0f);
    EXPECT_EQ (BlkDsp::dotp (nullptr, nullptr, 0), 0.0f);
    EXPECT_EQ (BlkDsp::norm (nullptr, 0), 0.0f);
    EXPECT_EQ (BlkDsp::sdist (nullptr, nullptr, 0), 0.0f);
    EXPECT_TRUE (std::isnan (BlkDsp::power (nullptr, 0)));
    EXPECT_TRUE (std::isnan (BlkDsp::rms (nullptr, 0)));
}

TEST (BlkDspReductions, NormalizeLeavesNullAndTinyArraysAlone)
{
    // The square of 1e-30 underflows to zero in float, so the second array has zero energy just
    // like the first; the third has a norm that is not a number.
    for (const auto& input : { floats ({ 0.0f, 0.0f }), floats ({ 1.0e-30f, -1.0e-30f }),
                               floats ({ std::numeric_limits<float>::quiet_NaN(), 1.0f }) })
    {
        auto d = input;
        BlkDsp::normalize (d.data(), 2);
        // Bits are compared because a not-a-number never equals itself, and because a changed sign
        // of zero would otherwise pass.
        for (std::size_t i = 0; i < d.size(); ++i)
            EXPECT_EQ (floatBits (d[i]), floatBits (input[i]));
    }
}

TEST (BlkDspExtrema, SearchesKeepTheFirstOfEqualCandidates)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { std::vector<float> d; int maxIndex; int minIndex; };
    const Case cases[] = {
        { floats ({ 1.0f, 5.0f, 5.0f, 2.0f }), 1, 0 },
        { floats ({ 2.0f, 0.0f, 0.0f }), 0, 1 },
        { floats ({ 7.0f }), 0, 0 },
        { floats ({ -0.0f, 0.0f, -0.0f }), 0, 0 },               // signed zeros compare equal
        { floats ({ nan, 3.0f, -3.0f }), 0, 0 },                  // nothing beats a not-a-number start
        { floats ({ 1.0f, nan, 4.0f, nan, -2.0f }), 2, 4 },       // later not-a-numbers never win
    };
    for (const auto& c : cases)
    {
        auto d = c.d;
        EXPECT_EQ (BlkDsp::maxi (d.data(), static_cast<int> (d.size())), c.maxIndex);
        EXPECT_EQ (BlkDsp::mini (d.data(), static_cast<int> (d.size())), c.minIndex);
    }

    // Long arrays with many ties spread over every lane position: the first one wins.
    for (const int n : { 9, 16, 17, 100, 1001 })
        for (const int first : { 0, 1, 3, 4, 7, 8, n / 2, n - 1 })
        {
            SCOPED_TRACE (testing::Message() << "n = " << n << ", first extreme at " << first);
            std::vector<float> d (static_cast<std::size_t> (n));
            for (int i = 0; i < n; ++i)
                d[static_cast<std::size_t> (i)] = static_cast<float> ((i * 7) % 13) - 6.0f;
            // The background stays within -6 to 6, so 50 is the clear maximum. A step of 5 shares
            // no factor with 4, 8 or 16, so in long arrays the ties fall on each lane position in
            // turn.
            for (int i = first; i < n; i += 5)
                d[static_cast<std::size_t> (i)] = 50.0f;
            EXPECT_EQ (BlkDsp::maxi (d.data(), n), first);
            // Negating the data turns the same tied maxima into minima at the same places, so both
            // searches must return the same index.
            for (auto& x : d)
                x = -x;
            EXPECT_EQ (BlkDsp::mini (d.data(), n), first);
        }

    EXPECT_EQ (BlkDsp::maxi (nullptr, 0), 0);  // outside the contract, but reads nothing
    EXPECT_EQ (BlkDsp::mini (nullptr, -4), 0);

    // Ties go to the lower index here too: 1 is equally far from 0 and 2, giving index 0, and 2 is
    // equally far from 0 and 4, giving index 0 for the farthest.
    auto points = floats ({ 0.0f, 2.0f, 4.0f });
    EXPECT_EQ (BlkDsp::nearesti (points.data(), 1.0f, 3), 0);
    EXPECT_EQ (BlkDsp::farthesti (points.data(), 1.0f, 3), 2);
    EXPECT_EQ (BlkDsp::nearesti (points.data(), 3.0f, 3), 1);
    EXPECT_EQ (BlkDsp::farthesti (points.data(), 2.0f, 3), 0);
    EXPECT_EQ (BlkDsp::nearesti (points.data(), 9.0f, 1), 0);
}

TEST (BlkDspCalculus, DerivativeIsExactForQuadraticsOnTheUnitSpan)
{
    struct Case { std::vector<float> in; std::vector<float> out; };
    // The samples span 0 to 1, so the step is 1/(n - 1). In the first case i^2 with t = i/4 is
    // 16t^2, whose derivative 32t gives 0, 8, 16, 24, 32. A single point has no slope and yields
    // 0.
    const Case cases[] = {
        { floats ({ 0.0f, 1.0f, 4.0f, 9.0f, 16.0f }), floats ({ 0.0f, 8.0f, 16.0f, 24.0f, 32.0f }) },
        { floats ({ 5.0f }), floats ({ 0.0f }) },
        { floats ({ 1.0f, 3.0f }), floats ({ 2.0f, 2.0f }) },
        { floats ({ 0.0f, 1.0f, 4.0f }), floats ({ 0.0f, 4.0f, 8.0f }) },             // 4t^2 on three points
        { floats ({ 0.0f, 1.0f, 4.0f, 9.0f }), floats ({ 0.0f, 6.0f, 12.0f, 18.0f }) },  // 9t^2 on four
    };
    for (const auto& c : cases)
    {
        auto d = c.in;
        BlkDsp::diff (d.data(), static_cast<int> (d.size()));
        EXPECT_EQ (d, c.out);
    }

    // Fourth order inside: a sine sampled on 201 points differentiates to its cosine closely.
    constexpr int n = 201;
    std::vector<float> wave (n);
    for (int i = 0; i < n; ++i)
        wave[static_cast<std::size_t> (i)] = static_cast<float> (std::sin (3.0 * i / (n - 1)));
    BlkDsp::diff (wave.data(), n);
    // The two points at each end are left out, since the close tolerance is claimed for the
    // interior only.
    for (int i = 2; i < n - 2; ++i)
        EXPECT_NEAR (wave[static_cast<std::size_t> (i)], 3.0 * std::cos (3.0 * i / (n - 1)), 2.0e-4) << i;
}

TEST (BlkDspCalculus, IntegralsAndRunningSums)
{
    std::vector<float> trapezoid (5, 1.0f), fourPoint (5, 1.0f);
    BlkDsp::integrate (trapezoid.data(), 5, false, 0.0f, 0.0f);
    EXPECT_EQ (trapezoid, floats ({ 0.0f, 0.25f, 0.5f, 0.75f, 1.0f }));
    // The last two arguments stand for the samples just before and just after the array. Passing 1
    // continues the constant, so the result is the same ramp with step 0.25 as above.
    BlkDsp::integrate (fourPoint.data(), 5, true, 1.0f, 1.0f);
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ (fourPoint[static_cast<std::size_t> (i)], 0.25f * static_cast<float> (i));

    // The four-point rule is exact for cubics given the true outside neighbours: t^3 on 0 ... 1.
    constexpr int n = 11;
    std::vector<float> cubic (n);
    auto f = [] (double t) { return t * t * t; };
    for (int i = 0; i < n; ++i)
        cubic[static_cast<std::size_t> (i)] = static_cast<float> (f (i / 10.0));
    BlkDsp::integrate (cubic.data(), n, true, static_cast<float> (f (-0.1)), static_cast<float> (f (1.1)));
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR (cubic[static_cast<std::size_t> (i)], std::pow (i / 10.0, 4) / 4.0, 1.0e-6) << i;

    auto two = floats ({ 1.0f, 3.0f });
    BlkDsp::integrate (two.data(), 2, true, 0.0f, 0.0f);  // one step using both outside values
    // Two samples make a step of 1, and zero outside values add nothing, leaving 13/24 of each
    // inner sample: 52/24, about 2.1667.
    EXPECT_FLOAT_EQ (two[1], (1.0f + 3.0f) * 13.0f / 24.0f);
    // A single sample spans no interval, so its value 9 is replaced by the starting integral, 0.
    auto one = floats ({ 9.0f });
    BlkDsp::integrate (one.data(), 1, false, 0.0f, 0.0f);
    EXPECT_EQ (one[0], 0.0f);

    auto running = floats ({ 1.0f, 2.0f, 3.0f });
    BlkDsp::cumsum (running.data(), 3);
    EXPECT_EQ (running, floats ({ 1.0f, 3.0f, 6.0f }));

    // Held in double: the millionth partial sum of 0.1f is still right to float resolution.
    std::vector<float> tenths (1000000, 0.1f);
    BlkDsp::cumsum (tenths.data(), static_cast<int> (tenths.size()));
    // Exact equality is possible because floats near 100000 are 1/128 apart, far more than the
    // rounding a double gathers over a million additions.
    EXPECT_EQ (tenths.back(), static_cast<float> (1.0e6 * static_cast<double> (0.1f)));
}

} // namespace
