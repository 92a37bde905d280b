/*
 * Tests the linear prediction routines of AudioAnalysis against stored reference values and
 * against each other. lpdurbin turns a correlation sequence into predictor coefficients and
 * reflection coefficients, and lpctolsf turns the predictor into line spectral frequencies.
 * lpanalyze filters a signal down to its prediction error, while three synthesis forms (direct,
 * lattice and line spectral) rebuild a signal from whichever set they take, so their outputs must
 * agree. The filters work in place and keep their history in state arrays owned by the caller,
 * which start at zero and must be passed on from block to block.
 */
#include "dsp_toolkit/analysis/AudioAnalysis.h"
#include "support/AnalysisTestSignals.h"
#include "support/ReferenceData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

using icstdsp::AudioAnalysis;

// Has to agree with the sets in analysis.txt (order + 1 values in lp_a, order in lp_lsf) and to be
// even, since the line spectral routines refuse odd orders.
constexpr int order = 10;

struct Predictor
{
    // For order p, a holds p + 1 values with a[0] = 1 and k holds p reflection coefficients.
    std::vector<double> a, k;
    // The real part carries the largest reflection magnitude, the imaginary part the error energy
    // divided by r[0].
    icstdsp::cpx result;
};

Predictor durbin (std::vector<float> r, int p)
{
    // Filled with 5 so that a coefficient lpdurbin fails to write cannot pass for a cleared one. r
    // must hold p + 1 values.
    Predictor out { std::vector<double> (static_cast<std::size_t> (p + 1), 5.0),
                    std::vector<double> (static_cast<std::size_t> (p), 5.0), {} };
    out.result = AudioAnalysis::lpdurbin (out.a.data(), out.k.data(), r.data(), p);
    return out;
}

Predictor referencePredictor()
{
    const tovren_test::ReferenceFile reference ("analysis.txt");
    return durbin (reference.getFloat ("lp_r"), order);
}

// Peak absolute difference; y must be at least as long as x. Against a vector of zeros it gives
// the peak of x, which the tests use as a scale for relative tolerances.
double largestDifference (const std::vector<float>& x, const std::vector<float>& y)
{
    double d = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
        d = std::max (d, static_cast<double> (std::abs (x[i] - y[i])));
    return d;
}

// Runs a block routine over the signal cut into blocks of the given sizes, cycling.
template <typename Block>
std::vector<float> inBlocks (std::vector<float> x, std::initializer_list<int> sizes, Block&& block)
{
    // x is a copy worked on in place, so the caller keeps the original for comparison. At least
    // one size must be above zero, or done would never advance.
    std::size_t done = 0;
    for (int i = 0; done < x.size(); ++i)
    {
        // The last block is cut to what remains: 2000 samples in sizes 1, 17, 333 take five full
        // rounds (1755), then 1 and 17, and finally 227 instead of 333.
        const int size = std::min<int> (*(sizes.begin() + i % static_cast<int> (sizes.size())),
                                        static_cast<int> (x.size() - done));
        block (x.data() + done, size);
        done += static_cast<std::size_t> (size);
    }
    return x;
}

TEST (AnalysisLinearPrediction, DurbinAgreesWithScipyToeplitzSolve)
{
    const tovren_test::ReferenceFile reference ("analysis.txt");
    const auto r = reference.get ("lp_r");
    const auto& expected = reference.get ("lp_a");
    const auto p = referencePredictor();
    for (int m = 0; m <= order; ++m)
        EXPECT_NEAR (p.a[static_cast<std::size_t> (m)], expected[static_cast<std::size_t> (m)], 1e-9) << m;

    // The error energy of the predictor is sum a[m] r[m]; the reflection coefficients are the a's
    // last coefficient at each stage, so the largest is at least |k[p - 1]| = |a[p]|.
    double error = 0.0;
    for (int m = 0; m <= order; ++m)
        error += expected[static_cast<std::size_t> (m)] * r[static_cast<std::size_t> (m)];
    EXPECT_NEAR (p.result.im, error / r[0], 1e-6);
    EXPECT_NEAR (p.k[order - 1], expected[order], 1e-9);
    // Reflection coefficients all below 1 in magnitude mean a stable synthesis filter, which the
    // synthesis tests on this predictor need.
    EXPECT_LT (p.result.re, 1.0f);
    EXPECT_GE (p.result.re, std::abs (static_cast<float> (expected[order])));
}

TEST (AnalysisLinearPrediction, DurbinDegenerateInputsClearTheCoefficients)
{
    struct Case { const char* name; std::vector<float> r; float largest, error; };
    // The silent case has r1 = r0, which as a plain ratio would look perfectly predictable; the
    // tiny r0 must be recognised first, so its largest magnitude is 0. In the last case the first
    // coefficient is 2 / 2 = 1 and leaves no error energy for the next stage to divide by, so the
    // coefficients are cleared and only the 1 in the real part tells it from white input.
    for (const auto& c : { Case { "white", { 1.0f, 0.0f, 0.0f, 0.0f }, 0.0f, 1.0f },
                           Case { "silent", { 1e-39f, 1e-39f, 0.0f, 0.0f }, 0.0f, 1.0f },
                           Case { "perfectly predictable", { 2.0f, -2.0f, 2.0f, -2.0f }, 1.0f, 1.0f } })
    {
        SCOPED_TRACE (c.name);
        const auto p = durbin (c.r, 3);
        EXPECT_EQ (p.result.re, c.largest);
        EXPECT_EQ (p.result.im, c.error);
        EXPECT_EQ (p.a, (std::vector<double> { 1.0, 0.0, 0.0, 0.0 }));
        EXPECT_EQ (p.k, (std::vector<double> { 0.0, 0.0, 0.0 }));
    }
    // Just below |r1| = r0 the recursion goes on.
    const auto nearly = durbin ({ 1.0f, 0.999f, 0.997f }, 2);
    // The first stage gives -r1 / r0 = -0.999 and leaves 1 - 0.999^2 = 0.002 of the energy. The
    // second divides by that and gives about 0.5, so the largest magnitude stays at 0.999.
    EXPECT_NEAR (nearly.k[0], -0.999, 1e-6);
    EXPECT_LT (nearly.result.re, 1.0f);
}

TEST (AnalysisLinearPrediction, AnalysisThenSynthesisRestoresTheSignal)
{
    auto p = referencePredictor();
    const auto x = tovren_test::noise (2000, 11);
    std::vector<float> analyseState (order, 0.0f);
    std::vector<double> synthState (order, 0.0);
    const auto error = inBlocks (x, { 1, 17, 333 }, [&] (float* b, int n)
                                 { AudioAnalysis::lpanalyze (b, analyseState.data(), p.a.data(), n, order); });
    // The error of a good predictor of this noise is not the noise itself.
    EXPECT_GT (largestDifference (error, x), 0.1);
    // The block sizes differ from those of the analysis, so the result depends on the state arrays
    // carrying the history across each cut. Both filters start from zero state; otherwise the
    // start of the signal would not be restored.
    const auto restored = inBlocks (error, { 64, 5, 1000 }, [&] (float* b, int n)
                                    { AudioAnalysis::lpdsynth (b, synthState.data(), p.a.data(), n, order); });
    EXPECT_LT (largestDifference (restored, x), 5e-4);
}

TEST (AnalysisLinearPrediction, LatticeEqualsDirectForm)
{
    auto p = referencePredictor();
    const auto x = tovren_test::noise (1500, 12);
    std::vector<double> direct (order, 0.0), lattice (order, 0.0), moving (order, 0.0);
    const auto viaDirect = inBlocks (x, { 1500 }, [&] (float* b, int n)
                                     { AudioAnalysis::lpdsynth (b, direct.data(), p.a.data(), n, order); });
    const auto viaLattice = inBlocks (x, { 7, 300 }, [&] (float* b, int n)
                                      { AudioAnalysis::lplsynth (b, lattice.data(), p.k.data(), n, order); });
    // The overload with two coefficient sets gets the same set twice, so it must behave as the
    // fixed lattice, including in blocks of one sample.
    const auto viaMoving = inBlocks (x, { 1, 64 }, [&] (float* b, int n)
                                     { AudioAnalysis::lplsynth (b, moving.data(), p.k.data(), p.k.data(), n, order); });
    // The synthesis filter changes the level, so the tolerances are relative to the peak of its
    // output.
    const double scale = largestDifference (viaDirect, std::vector<float> (viaDirect.size(), 0.0f));
    EXPECT_LT (largestDifference (viaLattice, viaDirect), 1e-5 * scale);
    EXPECT_LT (largestDifference (viaMoving, viaDirect), 1e-5 * scale);
}

TEST (AnalysisLinearPrediction, MovingLatticeInterpolatesItsCoefficients)
{
    // One sample uses the average; a block runs from k0 on its first sample to k1 on its last.
    std::vector<double> k0 { 0.5, -0.2 }, k1 { -0.3, 0.4 }, mid { 0.1, 0.1 };
    std::vector<double> g1 { 0.3, -0.1 }, g2 (g1);
    std::vector<float> one { 0.7f }, same { 0.7f };
    // The averages are (0.5 - 0.3) / 2 = 0.1 and (-0.2 + 0.4) / 2 = 0.1, the values in mid. Both
    // runs start from the same nonzero state, so a difference in the state update shows as well.
    AudioAnalysis::lplsynth (one.data(), g1.data(), k0.data(), k1.data(), 1, 2);
    AudioAnalysis::lplsynth (same.data(), g2.data(), mid.data(), 1, 2);
    EXPECT_EQ (one, same);
    EXPECT_EQ (g1, g2);

    std::vector<double> ga (2, 0.0), gb (2, 0.0);
    std::vector<float> block { 1.0f, 0.0f, 0.0f }, stepwise { 1.0f, 0.0f, 0.0f };
    AudioAnalysis::lplsynth (block.data(), ga.data(), k0.data(), k1.data(), 3, 2);
    for (int j = 0; j < 3; ++j)
    {
        // Three samples span two intervals, hence the division by 2: the first coefficient runs
        // 0.5, 0.1, -0.3 and the second -0.2, 0.1, 0.4.
        std::vector<double> kj { k0[0] + j * (k1[0] - k0[0]) / 2, k0[1] + j * (k1[1] - k0[1]) / 2 };
        AudioAnalysis::lplsynth (stepwise.data() + j, gb.data(), kj.data(), 1, 2);
    }
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR (block[static_cast<std::size_t> (j)], stepwise[static_cast<std::size_t> (j)], 1e-7f);
    // Interpolation must not write back into the caller's coefficients.
    EXPECT_EQ (k0, (std::vector<double> { 0.5, -0.2 }));
}

TEST (AnalysisLinearPrediction, LineSpectralFrequenciesAgreeWithNumpyRoots)
{
    const tovren_test::ReferenceFile reference ("analysis.txt");
    const auto& expected = reference.get ("lp_lsf");
    auto p = referencePredictor();
    std::vector<float> lsf (order);
    ASSERT_TRUE (AudioAnalysis::lpctolsf (lsf.data(), p.a.data(), order, 512));
    for (int i = 0; i < order; ++i)
        EXPECT_NEAR (lsf[static_cast<std::size_t> (i)], expected[static_cast<std::size_t> (i)], 2e-5) << i;
}

TEST (AnalysisLinearPrediction, FlatPredictorHasEvenlySpacedFrequencies)
{
    // A(z) = 1: the roots lie at the (p + 1)-th roots of -1 and of 1.
    for (const int p : { 2, 8, 16 })
    {
        std::vector<double> a (static_cast<std::size_t> (p + 1), 0.0);
        a[0] = 1.0;
        std::vector<float> lsf (static_cast<std::size_t> (p));
        ASSERT_TRUE (AudioAnalysis::lpctolsf (lsf.data(), a.data(), p, 256)) << p;
        // Frequencies are in cycles per sample, ascending between 0 and 0.5. For p = 2 they are
        // 1/6 and 1/3, one from each of the two root sets.
        for (int i = 0; i < p; ++i)
            EXPECT_NEAR (lsf[static_cast<std::size_t> (i)], (i + 1) / (2.0 * (p + 1)), 1e-4) << p << " " << i;
    }
}

TEST (AnalysisLinearPrediction, LineSpectralFailuresAreReported)
{
    auto p = referencePredictor();
    std::vector<float> lsf (order, -1.0f);
    // Only the return value is checked here; what lsf holds after this kind of failure is left
    // open.
    EXPECT_FALSE (AudioAnalysis::lpctolsf (lsf.data(), p.a.data(), order, 4));   // grid too coarse
    std::vector<float> untouched (3, -1.0f);
    // An odd order is turned away before anything is written, so the -1 values must survive.
    EXPECT_FALSE (AudioAnalysis::lpctolsf (untouched.data(), p.a.data(), 3, 256));   // odd order
    EXPECT_EQ (untouched, std::vector<float> (3, -1.0f));
    // Order 0 has no frequencies to find, so it succeeds and the null output is accepted.
    EXPECT_TRUE (AudioAnalysis::lpctolsf (nullptr, p.a.data(), 0, 256));
}

TEST (AnalysisLinearPrediction, LineSpectralSynthesisEqualsDirectForm)
{
    const tovren_test::ReferenceFile reference ("analysis.txt");
    auto a = reference.get ("lp_a");
    // Taken from the reference file rather than from lpctolsf, so an error in that conversion
    // cannot affect this test.
    auto lsf = reference.getFloat ("lp_lsf");
    const auto x = tovren_test::noise (1200, 13);
    // The line spectral form needs 2 * order + 1 state values, against order for the direct form.
    std::vector<double> direct (order, 0.0), fixed (2 * order + 1, 0.0), moving (2 * order + 1, 0.0);
    const auto viaDirect = inBlocks (x, { 1200 }, [&] (float* b, int n)
                                     { AudioAnalysis::lpdsynth (b, direct.data(), a.data(), n, order); });
    const auto viaFixed = inBlocks (x, { 100, 3 }, [&] (float* b, int n)
                                    { AudioAnalysis::lpssynth (b, lsf.data(), fixed.data(), n, order); });
    // Moving between equal sets, in blocks of one and longer sharing one state.
    const auto viaMoving = inBlocks (x, { 1, 50, 1, 1, 200 }, [&] (float* b, int n)
                                     { AudioAnalysis::lpssynth (b, lsf.data(), lsf.data(), moving.data(), n, order); });
    const double scale = largestDifference (viaDirect, std::vector<float> (viaDirect.size(), 0.0f));
    EXPECT_LT (largestDifference (viaFixed, viaDirect), 1e-4 * scale);
    EXPECT_LT (largestDifference (viaMoving, viaDirect), 1e-4 * scale);
}

TEST (AnalysisLinearPrediction, MovingLineSpectraReachTheEndSet)
{
    // A block moving from lsf0 to lsf1 ends on lsf1: continuing with the fixed lsf1 from that state
    // gives the same output as a stream that switched to it by a block of length 1 at the same time.
    std::vector<float> lsf0 { 0.05f, 0.1f, 0.2f, 0.3f }, lsf1 { 0.07f, 0.12f, 0.25f, 0.33f };
    std::vector<double> s1 (9, 0.0), s2 (9, 0.0);
    auto x = tovren_test::noise (64, 14);
    auto y = x;
    AudioAnalysis::lpssynth (x.data(), lsf0.data(), lsf1.data(), s1.data(), 64, 4);
    for (int j = 0; j < 64; ++j)
    {
        // The comparison stream takes 64 blocks of one sample, each with fixed frequencies on the
        // straight line between the sets. Dividing by 63 puts lsf0 on the first sample and lsf1 on
        // the last; at j = 21 the first frequency is 0.05 + 0.02 / 3 = 0.0567.
        std::vector<float> at (4);
        for (int i = 0; i < 4; ++i)
            at[static_cast<std::size_t> (i)] = lsf0[static_cast<std::size_t> (i)]
                                               + (lsf1[static_cast<std::size_t> (i)] - lsf0[static_cast<std::size_t> (i)]) * (j / 63.0f);
        AudioAnalysis::lpssynth (y.data() + j, at.data(), s2.data(), 1, 4);
    }
    EXPECT_LT (largestDifference (x, y), 1e-4);
}

TEST (AnalysisLinearPrediction, OrdersOutsideTheContractWriteNothing)
{
    std::vector<float> x { 0.5f, -0.25f }, lsf { 0.1f, 0.2f, 0.3f };
    std::vector<double> k { 0.3, 0.2, 0.1 }, state (7, 2.0);
    AudioAnalysis::lpssynth (x.data(), lsf.data(), state.data(), 2, 3);
    // -2 is even, so a test for odd orders alone would let it through.
    AudioAnalysis::lpssynth (x.data(), lsf.data(), lsf.data(), state.data(), 2, -2);
    AudioAnalysis::lplsynth (x.data(), state.data(), k.data(), 2, 0);
    AudioAnalysis::lplsynth (x.data(), state.data(), k.data(), k.data(), 2, -1);
    EXPECT_EQ (x, (std::vector<float> { 0.5f, -0.25f }));
    // The state was filled with 2 rather than 0 so that clearing it would also be noticed.
    EXPECT_EQ (state, std::vector<double> (7, 2.0));
}

TEST (AnalysisLinearPrediction, TinyValuesLeaveEverySynthesisAsExactZeros)
{
    auto p = referencePredictor();
    auto lsf = tovren_test::ReferenceFile ("analysis.txt").getFloat ("lp_lsf");
    // 1e-17 is an ordinary float, far above the subnormal range, so exact zeros on output mean
    // that each synthesis form flushes small values itself.
    const std::vector<float> tiny (100, 1e-17f);
    std::vector<double> direct (order, 0.0), lattice (order, 0.0), lineSpectral (2 * order + 1, 0.0);
    auto a = tiny, b = tiny, c = tiny;
    AudioAnalysis::lpdsynth (a.data(), direct.data(), p.a.data(), 100, order);
    AudioAnalysis::lplsynth (b.data(), lattice.data(), p.k.data(), 100, order);
    AudioAnalysis::lpssynth (c.data(), lsf.data(), lineSpectral.data(), 100, order);
    for (const auto* y : { &a, &b, &c })
        EXPECT_EQ (*y, std::vector<float> (100, 0.0f));
}

} // namespace
