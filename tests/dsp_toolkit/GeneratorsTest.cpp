/*
 * Checks the BlkDsp functions that fill arrays with ramps, sinusoids, chirps, saws, windows and
 * noise, along with bessi0 and logabs, against reference files, closed formulas and edge cases.
 * Most tests fill a buffer and compare it point by point, usually through expectNear. The noise
 * functions keep state for the whole process, so tests that need the exact sequence run them in
 * child processes and report through the exit code. The remaining noise tests accept any starting
 * state: they check ranges and moments, or whether neighbouring values can follow each other in
 * the generator.
 */
#include "dsp_toolkit/blkdsp/BlkDsp.h"
#include "support/ReferenceData.h"
#include "tests/support/QVXOverlap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{

using icstdsp::BlkDsp;

constexpr double pi = 3.14159265358979323846;

// Compares element by element with an absolute tolerance. The size check comes first so that the
// loop can't read past the shorter vector. A size mismatch ends only this helper, and the calling
// test carries on.
void expectNear (const std::vector<float>& actual, const std::vector<double>& expected, double tolerance)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], tolerance) << "at " << i;
}

const tovren_test::ReferenceFile& generatorReference()
{
    // Loaded once, on first use. The two functions below do the same for their own files, so a
    // test that needs no reference data reads none.
    static const tovren_test::ReferenceFile file ("generators.txt");
    return file;
}

const tovren_test::ReferenceFile& windowReference()
{
    static const tovren_test::ReferenceFile file ("windows.txt");
    return file;
}

const tovren_test::ReferenceFile& noiseReference()
{
    static const tovren_test::ReferenceFile file ("noises.txt");
    return file;
}

//==================================================================================================
TEST (DspToolkitGenerators, RampsMatchLinspaceAndGeomspace)
{
    const auto& reference = generatorReference();
    std::vector<float> d (7);
    BlkDsp::linear (d.data(), 7, -1.5f, 2.5f);
    expectNear (d, reference.get ("linspace_7"), 1e-7);
    d.resize (2);
    BlkDsp::linear (d.data(), 2, 0.0f, 1.0f);
    EXPECT_EQ (d, (std::vector<float> { 0.0f, 1.0f }));
    // One point can't hold both ends, so it gets the middle: (1 + 4) / 2 = 2.5.
    BlkDsp::linear (d.data(), 1, 1.0f, 4.0f);
    EXPECT_EQ (d[0], 2.5f);

    d.resize (8);
    BlkDsp::logspace (d.data(), 8, 0.5f, 64.0f);
    // The tolerance is absolute and scaled to the largest value, 64, so it is relatively looser
    // for the small values at the start.
    expectNear (d, reference.get ("geomspace_8"), 64.0 * 1e-7);
    d.resize (5);
    BlkDsp::logspace (d.data(), 5, -2.0f, -50.0f);
    expectNear (d, reference.get ("geomspace_negative_5"), 50.0 * 1e-7);
    // The middle of a geometric ramp is the geometric mean, with the sign kept: -sqrt (2 * 8) =
    // -4.
    BlkDsp::logspace (d.data(), 1, -2.0f, -8.0f);
    EXPECT_FLOAT_EQ (d[0], -4.0f);
    // No geometric path joins values of opposite sign, and the result is all zeros, not NaN.
    BlkDsp::logspace (d.data(), 5, -1.0f, 1.0f);
    EXPECT_EQ (d, std::vector<float> (5, 0.0f));
}

TEST (DspToolkitGenerators, ExponentialRunsFromStartToEndAlongItsClosedForm)
{
    constexpr int n = 101;
    std::vector<float> d (n);
    for (const float tau : { 0.05f, 0.3f, 2.0f })
    {
        SCOPED_TRACE (tau);
        BlkDsp::exponential (d.data(), n, 1.0f, -3.0f, tau);
        for (int i = 0; i < n; ++i)
        {
            // t runs from 0 to 1 across the array. Dividing by 1 - exp (-1 / tau) makes the curve
            // land on both ends: 1 at t = 0 and 1 - 4 = -3 at t = 1, whatever tau is.
            const double t = i / double (n - 1);
            const double expected = 1.0 + (-4.0) * (1.0 - std::exp (-t / tau)) / (1.0 - std::exp (-1.0 / tau));
            EXPECT_NEAR (d[i], expected, 2e-6) << "at " << i;
        }
    }

    // With tau 0 the curve jumps: the first point holds the start value and the rest hold the end
    // value.
    BlkDsp::exponential (d.data(), 4, 2.0f, 7.0f, 0.0f);
    EXPECT_EQ (std::vector<float> (d.begin(), d.begin() + 4), (std::vector<float> { 2.0f, 7.0f, 7.0f, 7.0f }));

    // So slow a curve is exactly the line.
    std::vector<float> line (n);
    BlkDsp::linear (line.data(), n, 0.5f, 1.5f);
    BlkDsp::exponential (d.data(), n, 0.5f, 1.5f, 1e7f);
    EXPECT_EQ (d, line);

    // A single point is taken at t = 0.5, where the formula reduces to 1 / (1 + exp (-0.5 / tau)).
    // For tau 0.01 that rounds to 1, and for tau 1 it is about 0.622.
    BlkDsp::exponential (d.data(), 1, 0.0f, 1.0f, 0.01f);
    EXPECT_EQ (d[0], 1.0f);
    BlkDsp::exponential (d.data(), 1, 0.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ (d[0], 1.0f / (1.0f + std::exp (-0.5f)));
}

TEST (DspToolkitGenerators, SinusoidsFollowTheirAngleAndReturnTheEndPhase)
{
    std::vector<float> d (5);
    // One cycle over five points moves a quarter cycle per step, with the last point back at the
    // start. Phases are in cycles and the returned one is wrapped, so a full cycle comes back as
    // 0.
    EXPECT_NEAR (BlkDsp::sine (d.data(), 5, 1.0f, 0.0f, false), 0.0f, 1e-7);
    expectNear (d, { 0.0, 1.0, 0.0, -1.0, 0.0 }, 1e-7);
    // The last argument set to true moves the phase by half a cycle, which negates the output and
    // returns 0.5.
    EXPECT_FLOAT_EQ (BlkDsp::sine (d.data(), 5, 1.0f, 0.0f, true), 0.5f);
    expectNear (d, { 0.0, -1.0, 0.0, 1.0, 0.0 }, 1e-7);

    // Long arrays, odd lengths (the rotor lanes' tails) and non-integer cycles against libm.
    for (const int n : { 2, 3, 4097, 10001 })
    {
        SCOPED_TRACE (n);
        // cpxphasor writes a cosine and sine pair for each point, so it needs 2n floats.
        std::vector<float> s (static_cast<std::size_t> (n)), p (2 * static_cast<std::size_t> (n));
        const float cycles = 371.3f, phase = 0.37f;
        const float end = BlkDsp::sine (s.data(), n, cycles, phase, false);
        EXPECT_EQ (BlkDsp::cpxphasor (p.data(), n, cycles, phase, false), end);
        // 0.37 + 371.3 = 371.67 cycles, of which the fraction 0.67 remains.
        EXPECT_NEAR (end, 0.67f, 1e-4);
        // Visits every point of the short arrays and somewhat under 500 points of the long ones,
        // with steps of 9 for 4097 and 21 for 10001.
        for (int i = 0; i < n; i += 1 + n / 500)
        {
            const double angle = 2.0 * pi * (phase + double (cycles) * i / (n - 1));
            EXPECT_NEAR (s[i], std::sin (angle), 2e-7) << "at " << i;
            EXPECT_NEAR (p[2 * i], std::cos (angle), 2e-7) << "at " << i;
            EXPECT_NEAR (p[2 * i + 1], std::sin (angle), 2e-7) << "at " << i;
        }
    }

    // A single point uses the start phase alone. The middle of the sweep would be 0.25 + 1.5 =
    // 1.75 cycles and give -1 instead of 1.
    BlkDsp::sine (d.data(), 1, 3.0f, 0.25f, false);
    EXPECT_FLOAT_EQ (d[0], 1.0f);
    BlkDsp::cpxphasor (d.data(), 1, 3.0f, 0.5f, false);
    EXPECT_FLOAT_EQ (d[0], -1.0f);
    EXPECT_NEAR (d[1], 0.0f, 1e-7);
}

TEST (DspToolkitGenerators, ChirpsMatchScipy)
{
    const auto& reference = generatorReference();
    std::vector<float> d (257);
    // A linear sweep covers the mean of both frequencies, (3 + 40) / 2 = 21.5 cycles. Adding the
    // phase 0.1 gives 21.6, which wraps to 0.6.
    EXPECT_NEAR (BlkDsp::chirp (d.data(), 257, 3.0f, 40.0f, 0.1f), 0.6f, 1e-5);
    expectNear (d, reference.get ("chirp_linear"), 1e-6);
    // expchirp wraps its phase in double and takes the sine in float.
    const float end = BlkDsp::expchirp (d.data(), 257, 2.0f, 50.0f, 0.25f);
    expectNear (d, reference.get ("chirp_logarithmic"), 2e-6);
    // Integral of a frequency that grows from 2 to 50 by the ratio 25: 2 * 24 / ln 25, about
    // 14.91. With the start phase that makes 15.16, so the end phase is about 0.16.
    const double sweep = 2.0 * (25.0 - 1.0) / std::log (25.0);   // cycles of the whole sweep
    const double expectedEnd = 0.25 + sweep;
    EXPECT_NEAR (end, expectedEnd - std::floor (expectedEnd), 1e-5);

    BlkDsp::chirp (d.data(), 1, 3.0f, 40.0f, 0.25f);
    EXPECT_FLOAT_EQ (d[0], 1.0f);
    // An empty call still returns a phase, the start phase wrapped from 1.75 to 0.75.
    EXPECT_NEAR (BlkDsp::expchirp (d.data(), 0, 1.0f, 2.0f, 1.75f), 0.75f, 1e-7);
}

TEST (DspToolkitGenerators, SawFamilyMatchesScipySawtooth)
{
    const auto& reference = generatorReference();
    std::vector<float> d (200);
    // The label completes the reference key, as in sawtooth_03, and the width is the share of the
    // cycle spent rising.
    for (const auto& [label, width] : { std::pair<const char*, float> { "03", 0.3f }, { "05", 0.5f }, { "1", 1.0f } })
    {
        SCOPED_TRACE (label);
        EXPECT_NEAR (BlkDsp::saw (d.data(), 200, 5.3f, width, 0.2f, false), 0.5f, 1e-5);
        const auto& expected = reference.get (std::string ("sawtooth_") + label);
        for (std::size_t i = 0; i < d.size(); ++i)
            if (std::abs (expected[i]) < 0.999)   // a sharp edge may fall either side of a sample
                EXPECT_NEAR (d[i], expected[i], 2e-5) << "at " << i;
    }

    // Width 0 acts as 2^-23 (a falling saw) and 1 as 0.9999999; both stay in [-1, 1].
    for (const float width : { 0.0f, 1.0f, -3.0f, 7.0f })
    {
        BlkDsp::saw (d.data(), 200, 5.3f, width, 0.2f, false);
        EXPECT_LE (*std::max_element (d.begin(), d.end()), 1.0f);
        EXPECT_GE (*std::min_element (d.begin(), d.end()), -1.0f);
    }
}

TEST (DspToolkitGenerators, SawStaysInRangeForNegativeAndFastFrequencies)
{
    // The mended wrap: without it x would leave (-1, 1] and the output run away from [-1, 1].
    std::vector<float> forward (64), backward (64);
    // At 100 and 150 cycles over 63 steps the phase moves by more than one whole cycle per sample,
    // about 1.6 and 2.4, so taking off a single cycle would not bring it back into range.
    for (const float cycles : { -5.0f, -100.0f, 150.0f })
    {
        SCOPED_TRACE (cycles);
        BlkDsp::saw (backward.data(), 64, cycles, 0.5f, 0.1f, false);
        for (int i = 0; i < 64; ++i)
        {
            double p = 0.1 + double (cycles) * i / 63.0;
            // floor also folds negative phases into [0, 1): -0.3 becomes 0.7.
            p -= std::floor (p);
            // A triangle that starts at 0, peaks at 1 for p = 0.25, reaches -1 at p = 0.75 and
            // climbs back to 0.
            const double expected = p < 0.25 ? 4.0 * p : p < 0.75 ? 2.0 - 4.0 * p : 4.0 * p - 4.0;
            EXPECT_NEAR (backward[i], expected, 2e-4) << "at " << i;
        }
    }
}

//==================================================================================================
TEST (DspToolkitGenerators, WindowsMatchScipyIncludingOneAndTwoPoints)
{
    const auto& reference = windowReference();
    using Fill = std::function<void (float*, int)>;
    // Gives every window the same (data, n) form, with extra parameters fixed inside lambdas.
    // Those values have to match the ones used for the reference data, where the name and length
    // form the key, as in hann_7.
    const std::vector<std::pair<std::string, Fill>> windows {
        { "hann", BlkDsp::hann }, { "hamming", BlkDsp::hamming }, { "blackman", BlkDsp::blackman },
        { "bhw3", BlkDsp::bhw3 }, { "bhw4", BlkDsp::bhw4 }, { "flattop", BlkDsp::flattop },
        { "trigwin2", [] (float* d, int n) { BlkDsp::trigwin2 (d, n, 0.6, 0.3); } },
        { "trigwin4", [] (float* d, int n) { BlkDsp::trigwin4 (d, n, 0.4, 0.45, 0.1, 0.03); } },
        { "triangle", BlkDsp::triangle },
        { "kaiser", [] (float* d, int n) { BlkDsp::kaiser (d, n, 8.6); } },
        { "gauss", [] (float* d, int n) { BlkDsp::gauss (d, n, 0.3); } },
        { "sinc", [] (float* d, int n) { BlkDsp::sinc (d, n, 2.5); } },
    };
    for (const auto& [name, fill] : windows)
        for (const int n : { 1, 2, 7, 64 })
        {
            SCOPED_TRACE (name + " " + std::to_string (n));
            // One extra element holds a marker value that must survive the fill. It is removed
            // afterwards so the sizes match in expectNear.
            std::vector<float> d (static_cast<std::size_t> (n) + 1, 123.0f);
            fill (d.data(), n);
            EXPECT_EQ (d.back(), 123.0f) << "wrote past the end";
            d.pop_back();
            expectNear (d, reference.get (name + "_" + std::to_string (n)), 3e-7);
        }
}

TEST (DspToolkitGenerators, WindowEdgeCases)
{
    std::vector<float> d (5, 9.0f);
    BlkDsp::hann (d.data(), 3);
    expectNear ({ d[0], d[1], d[2] }, { 0.0, 1.0, 0.0 }, 1e-7);
    // With an even length no point falls on the peak: the centre lies at 1.5, so the inner points
    // reach only 1 / 1.5 = 2/3. Five points do have a middle one, which reaches 1.
    BlkDsp::triangle (d.data(), 4);
    expectNear ({ d[0], d[1], d[2], d[3] }, { 0.0, 2.0 / 3.0, 2.0 / 3.0, 0.0 }, 1e-7);
    BlkDsp::triangle (d.data(), 5);
    EXPECT_EQ (d, (std::vector<float> { 0.0f, 0.5f, 1.0f, 0.5f, 0.0f }));
    // With parameter 0 the Kaiser window becomes flat, while the Gaussian below narrows to its
    // centre point alone.
    BlkDsp::kaiser (d.data(), 5, 0.0);
    EXPECT_EQ (d, std::vector<float> (5, 1.0f));
    BlkDsp::gauss (d.data(), 5, 0.0);
    EXPECT_EQ (d, (std::vector<float> { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f }));

    // n = 0 writes nothing, mirrored or not.
    std::fill (d.begin(), d.end(), 9.0f);
    for (auto* fill : { BlkDsp::hann, BlkDsp::hamming, BlkDsp::blackman, BlkDsp::bhw3, BlkDsp::bhw4,
                        BlkDsp::flattop, BlkDsp::triangle })
        fill (d.data(), 0);
    BlkDsp::trigwin2 (d.data(), 0, 1.0, 1.0);
    BlkDsp::trigwin4 (d.data(), 0, 1.0, 1.0, 1.0, 1.0);
    BlkDsp::kaiser (d.data(), 0, 3.0);
    BlkDsp::gauss (d.data(), 0, 3.0);
    BlkDsp::sinc (d.data(), 0, 3.0);
    EXPECT_EQ (d, std::vector<float> (5, 9.0f));
}

TEST (DspToolkitGenerators, BesselI0StaysWithinItsRelativeBound)
{
    const auto& reference = windowReference();
    const auto& x = reference.get ("bessel_x");
    const auto& expected = reference.get ("bessel_i0");
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        // scipy's own i0 is good to about 6e-16; together the two stay below 1.5e-15.
        EXPECT_NEAR (BlkDsp::bessi0 (x[i]) / expected[i], 1.0, 1.5e-15) << "x = " << x[i];
        // I0 is an even function, and the equality is exact, so the sign of x must not affect the
        // rounding either.
        EXPECT_EQ (BlkDsp::bessi0 (-x[i]), BlkDsp::bessi0 (x[i]));
    }
    EXPECT_EQ (BlkDsp::bessi0 (0.0), 1.0);
    // Halving e^x keeps I0 finite past where e^x alone overflows: I0 (712) = 2.4684e307 (mpmath).
    EXPECT_NEAR (BlkDsp::bessi0 (712.0) / 2.46841105776275e307, 1.0, 1e-10);
    // I0 (720) itself is about 1e311, beyond the range of double, so infinity is the right result
    // here and not an early overflow.
    EXPECT_TRUE (std::isinf (BlkDsp::bessi0 (720.0)));
    EXPECT_TRUE (std::isnan (BlkDsp::bessi0 (std::nan (""))));
}

TEST (DspToolkitGenerators, LogabsStaysWithinItsBound)
{
    std::vector<float> d { 1.0f, 2.0f, -2.0f, 0.0f };
    BlkDsp::logabs (d.data(), 4);
    EXPECT_EQ (d[0], 0.0f);
    EXPECT_EQ (d[1], 0.6931472f);
    EXPECT_EQ (d[2], 0.6931472f);
    // Zero gives a finite value instead of minus infinity: -127 times ln 2.
    EXPECT_FLOAT_EQ (d[3], -88.029694f);

    // Over many octaves and every mantissa region the mantissa term m P(m) stays within 3.2e-7 of
    // ln (1 + m); the result adds the exponent times the float ln 2 and one rounding.
    std::vector<float> x;
    // Small multiplicative steps give about 50 values in every octave, some ten thousand in all,
    // so the whole mantissa range is sampled again and again.
    for (float v = 1.0e-30f; v < 1.0e30f; v *= 1.0137f)
        x.push_back (v);
    auto y = x;
    BlkDsp::logabs (y.data(), static_cast<int> (y.size()));
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        int exponent;
        // frexp returns a fraction in [0.5, 1); doubling it and taking off 1 gives m in [0, 1),
        // and the exponent drops by one to match. For 6 = 0.75 * 2^3, m is 0.5 and the exponent 2,
        // so 2 ln 2 + ln 1.5 = ln 6.
        const double mantissa = 2.0 * std::frexp (double (x[i]), &exponent) - 1.0;
        const double expected = (exponent - 1) * double (0.6931472f) + std::log1p (mantissa);
        EXPECT_NEAR (y[i], expected, 3.2e-7 + std::abs (expected) * 1.2e-7) << x[i];
    }
}

//==================================================================================================
// The noise generators' states start at 1 when the process loads. These checks run in a fresh
// process each (a death test in the re-executing style), so the sequences start from the beginning
// whatever ran before.
class DspToolkitNoiseSequence : public testing::Test
{
protected:
    // The threadsafe style starts the test program anew for each EXPECT_EXIT. A plain fork would
    // inherit a generator that earlier tests had already moved on. It has to be set before the
    // first EXPECT_EXIT, hence in SetUp.
    void SetUp() override { GTEST_FLAG_SET (death_test_style, "threadsafe"); }

    // Exact comparison, since a sequence is either the same or not. It returns a bool because a
    // child process can report to its parent only through its exit code. expected may be longer
    // than actual but must not be shorter.
    static bool sameAs (const std::vector<float>& actual, const std::vector<double>& expected)
    {
        for (std::size_t i = 0; i < actual.size(); ++i)
            if (double (actual[i]) != expected[i])
                return false;
        return true;
    }
};

TEST_F (DspToolkitNoiseSequence, UniformNoiseIsOneSequenceHoweverItIsDrawn)
{
    // The parts add up to the 32 values compared, and the 0 among them shows that an empty call
    // uses up nothing of the sequence.
    EXPECT_EXIT (
        {
            const auto expected = noiseReference().get ("unoise_first");
            std::vector<float> d (32);
            int done = 0;
            for (const int part : { 1, 0, 2, 5, 3, 21 })
            {
                BlkDsp::unoise (d.data() + done, part);
                done += part;
            }
            std::exit (sameAs (d, expected) ? 0 : 1);
        },
        testing::ExitedWithCode (0), "");
}

TEST_F (DspToolkitNoiseSequence, ExponentialAndCauchyNoisesPassKolmogorovSmirnov)
{
    // The script ran scipy.stats.kstest on this very sequence (20000 values from state 1); the sums
    // and the first values prove the library draws the same one.
    for (const bool exponential : { true, false })
        EXPECT_EXIT (
            {
                const auto& reference = noiseReference();
                std::vector<float> d (20000);
                const std::string name = exponential ? "enoise" : "cnoise";
                if (exponential)
                    BlkDsp::enoise (d.data(), 20000);
                else
                    BlkDsp::cnoise (d.data(), 20000);
                double sum = 0.0;
                for (const float v : d)
                    sum += exponential ? double (v) : std::atan (double (v));
                const double expectedSum = reference.get (exponential ? "enoise_sum" : "cnoise_sum_atan")[0];
                const bool same = sameAs ({ d.begin(), d.begin() + 32 }, reference.get (name + "_first"))
                                  && std::abs (sum - expectedSum) < 1e-9 * 20000;
                const bool passes = reference.get (name + "_kstest_p")[0] > 0.01;
                std::exit (same && passes ? 0 : 1);
            },
            testing::ExitedWithCode (0), "");
}

TEST_F (DspToolkitNoiseSequence, GaussianNoiseCapsItsTermsAndIgnoresNonPositiveCounts)
{
    // A count of 0 fills the block with NaN. As the q = 4 values still match the reference from
    // its start, that call can't have moved the generator. Drawing them as 7 and 9 also checks the
    // seam between two calls.
    EXPECT_EXIT (
        {
            const auto& reference = noiseReference();
            std::vector<float> d (16);
            BlkDsp::gnoise (d.data(), 16, 0);
            const bool nan = std::all_of (d.begin(), d.end(), [] (float v) { return std::isnan (v); });
            BlkDsp::gnoise (d.data(), 7, 4);
            BlkDsp::gnoise (d.data() + 7, 9, 4);
            const bool q4 = sameAs (d, reference.get ("gnoise_q4"));
            std::exit (nan && q4 ? 0 : 1);
        },
        testing::ExitedWithCode (0), "");
    // Asking for 1000 terms has to give the very sequence of 255, the cap. It needs its own child
    // because the one above has already used up part of the sequence.
    EXPECT_EXIT (
        {
            std::vector<float> d (16);
            BlkDsp::gnoise (d.data(), 16, 1000);
            std::exit (sameAs (d, noiseReference().get ("gnoise_q255")) ? 0 : 1);
        },
        testing::ExitedWithCode (0), "");
}

TEST (DspToolkitNoise, DistributionsHaveTheirMomentsAndRanges)
{
    constexpr int n = 40000;
    std::vector<float> d (n);
    BlkDsp::unoise (d.data(), n);
    EXPECT_GE (*std::min_element (d.begin(), d.end()), -1.0f);
    EXPECT_LT (*std::max_element (d.begin(), d.end()), 1.0f);
    // The variance must stay 1 whatever number of terms is summed.
    for (const int q : { 1, 3, 12, 255 })
    {
        SCOPED_TRACE (q);
        BlkDsp::gnoise (d.data(), n, q);
        double mean = 0.0, square = 0.0;
        for (const float v : d)
        {
            mean += v;
            square += double (v) * v;
        }
        mean /= n;
        // The mean of 40000 unit-variance values has a standard error of 1 / 200 = 0.005, so this
        // allows four of them.
        EXPECT_NEAR (mean, 0.0, 0.02);
        EXPECT_NEAR (square / n - mean * mean, 1.0, 0.03);
    }
    BlkDsp::enoise (d.data(), n);
    EXPECT_GT (*std::min_element (d.begin(), d.end()), 0.0f);
    // The upper limit is the size of what logabs gives for zero, 127 times ln 2.
    EXPECT_LE (*std::max_element (d.begin(), d.end()), 88.029694f);
    // A Cauchy distribution has no mean or variance to compare, so only finiteness is checked.
    BlkDsp::cnoise (d.data(), n);
    EXPECT_TRUE (std::all_of (d.begin(), d.end(), [] (float v) { return std::isfinite (v); }));
}

// True when a uniform value can follow another in the generator: the outputs show the top 23 state
// bits, so some choice of the hidden 9 low bits of the first must lead to the second.
bool followsInSequence (float previous, float next)
{
    // Undoes the scaling from state to float. Between 2 and 4 all floats share one exponent, so
    // the 23 mantissa bits are the state's top bits: -1 gives f = 2 and bits 0, while 0 gives f =
    // 3 and bits 0x400000.
    const auto topBits = [] (float v)
    {
        const float f = v + 3.0f;   // exact: the generator made v as f - 3 with f in [2, 4)
        std::uint32_t bits;
        std::memcpy (&bits, &f, sizeof (bits));
        return bits & 0x7FFFFFu;
    };
    const std::uint32_t high = topBits (previous) << 9, wanted = topBits (next);
    // Tries every value of the hidden bits. The 32-bit product wraps modulo 2^32, just as the
    // generator's step does. At most 512 of the 2^23 possible successors are accepted, so an
    // unrelated value passes about once in 16384 times.
    for (std::uint32_t low = 0; low < 512; ++low)
        if (((high | low) * 663608941u) >> 9 == wanted)
            return true;
    return false;
}

TEST (DspToolkitNoise, ConcurrentCallsDrawUnbrokenStretchesOfTheSequence)
{
    // Threads drawing every noise at once; each call's block must be one unbroken run of the
    // generator, which it is only when the calls never interleave.
    constexpr int threads = 4, perCall = 64;
    QVXOverlap overlap (std::vector<int> (threads, 40));   // calls of every noise per thread
    std::vector<std::vector<float>> drawn (threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&overlap, &own = drawn[t], t]
        {
            // Scratch space for the other noises, whose values are thrown away. They are drawn
            // only to make the threads compete.
            float other[perCall];
            while (overlap.next (t))
            {
                // The block grows before its address is taken, since resize may move the data.
                own.resize (own.size() + perCall);
                BlkDsp::unoise (own.data() + own.size() - perCall, perCall);
                BlkDsp::gnoise (other, perCall, 3);
                BlkDsp::enoise (other, perCall);
                BlkDsp::cnoise (other, perCall);
            }
        });
    for (auto& worker : workers)
        worker.join();
    EXPECT_TRUE (overlap.overlapped());

    // Compares neighbours only inside a block of 64. Between two calls of one thread another may
    // draw, so the first value of a block need not follow the last value of the block before.
    for (const auto& part : drawn)
        for (std::size_t c = 0; c < part.size() / perCall; ++c)
            for (std::size_t i = c * perCall + 1; i < (c + 1) * perCall; ++i)
                ASSERT_TRUE (followsInSequence (part[i - 1], part[i])) << "at " << i;
    // The check itself tells the sequence's first two values apart from the same two reversed.
    const auto first = noiseReference().getFloat ("unoise_first");
    EXPECT_TRUE (followsInSequence (first[0], first[1]));
    EXPECT_FALSE (followsInSequence (first[1], first[0]));
}

} // namespace
