/*
 * Checks the windowed spectrum (prespec, then spec), the cepstrum pair, the mel coefficients and
 * matching pursuit against closed forms, stored reference values or untouched marker values.
 * Analyser prepares the window once in its constructor, and each run then analyses one frame with
 * it, leaving the transform in x and the results in fr, tm and mag for the test to read. The later
 * tests call AudioAnalysis directly on their own buffers, several of which are overwritten in
 * place.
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
using icstdsp::BlkDsp;

// A Hann analysis window prepared once, and one frame's outputs.
struct Analyser
{
    // The initialisers use n and w.size(), and members are initialised in the order they are
    // declared, so n and w must stay first in the class.
    explicit Analyser (int frameLength)
        : n (frameLength), w (static_cast<std::size_t> (n + 1)), dw (w.size()), tw (w.size()), c (4),
          work (static_cast<std::size_t> (n))
    {
        BlkDsp::hann (w.data(), n + 1);
        AudioAnalysis::prespec (w.data(), dw.data(), tw.data(), c.data(), n);
    }

    // Takes the frame by value since spec transforms x in place. Without reassign, fr and tm are
    // passed as null and keep the -7 fill, a marker that also exposes unwritten entries in the
    // outputs.
    void run (std::vector<float> frame, bool reassign)
    {
        x = std::move (frame);
        fr.assign (static_cast<std::size_t> (n), -7.0f);
        tm.assign (static_cast<std::size_t> (n), -7.0f);
        mag.assign (static_cast<std::size_t> (n / 2), -7.0f);
        AudioAnalysis::spec (x.data(), reassign ? fr.data() : nullptr, mag.data(), reassign ? tm.data() : nullptr,
                             n, w.data(), dw.data(), tw.data(), work.data(), c.data());
    }

    int n;
    std::vector<float> w, dw, tw, c, work, x, fr, tm, mag;
};

TEST (AnalysisSpectra, PrespecScalesTheWindowToUnitSum)
{
    Analyser analyser (256);
    EXPECT_NEAR (BlkDsp::sum (analyser.w.data(), 256), 1.0f, 1e-6f);
    // The correction raises the gain off centre: its even polynomial is positive.
    EXPECT_GT (analyser.c[0], 0.0f);
}

// Amplitude, reassigned frequency and time of a stationary sinusoid on and between bins, with
// both offset methods (reassigned and log-parabolic).
TEST (AnalysisSpectra, SinusoidGivesAmplitudeFrequencyAndTime)
{
    constexpr int n = 1024;
    Analyser analyser (n);
    for (const double bin : { 100.0, 100.25, 100.4, 37.75, 300.5 })
        for (const bool reassign : { true, false })
        {
            SCOPED_TRACE (testing::Message() << "bin " << bin << (reassign ? " reassigned" : " parabolic"));
            const double f = bin / n;
            analyser.run (tovren_test::cosine (n, f, 0.8, 0.3), reassign);
            // Halves round up, so 300.5 gives peak 301; other is the second bin next to the
            // sinusoid, 101 for 100.25 and 37 for 37.75.
            const int peak = static_cast<int> (std::floor (bin + 0.5));
            const int other = bin - std::floor (bin) < 0.5 ? peak + 1 : peak - 1;
            // The log-parabolic vertex is not exact for a Hann lobe: a slightly looser bound.
            EXPECT_NEAR (analyser.mag[static_cast<std::size_t> (peak)], 0.8f, 0.8f * (reassign ? 2e-3f : 8e-3f));
            EXPECT_EQ (analyser.mag[static_cast<std::size_t> (peak - 1)] == 0.0f
                           || analyser.mag[static_cast<std::size_t> (peak + 1)] == 0.0f, true);
            // Midway, bins 300 and 301 are equally strong and rounding may decide between them, so
            // only the looser check above applies.
            if (std::abs (bin - std::floor (bin) - 0.5) > 0.01)
                EXPECT_EQ (analyser.mag[static_cast<std::size_t> (other)], 0.0f);
            if (reassign)
                for (int k = peak - 1; k <= peak + 1; ++k)
                {
                    // The bins beside the peak also report the sinusoid's own frequency, not their
                    // centres: for 100.25, bins 99 to 101 all give 100.25 / 1024.
                    EXPECT_NEAR (analyser.fr[static_cast<std::size_t> (k)], f, 1e-3 / n) << "bin " << k;
                    EXPECT_NEAR (analyser.tm[static_cast<std::size_t> (k)], 0.0f, 1e-3f) << "bin " << k;
                }
        }
}

TEST (AnalysisSpectra, CorrectionRestoresTheScallopedAmplitude)
{
    // A quarter bin off centre, the uncorrected Hann peak is about 4 % low; the corrected one not.
    constexpr int n = 512;
    Analyser analyser (n);
    analyser.run (tovren_test::cosine (n, 60.25 / n), true);
    // Bin 60 is an interleaved real and imaginary pair at 2 * 60. Under a window of unit sum a
    // real cosine puts half its amplitude there, hence the factor 2 below.
    const float re = analyser.x[120], im = analyser.x[121];
    const float uncorrected = 2.0f * std::sqrt (re * re + im * im);
    EXPECT_LT (uncorrected, 0.965f);
    EXPECT_NEAR (analyser.mag[60], 1.0f, 1e-3f);
}

TEST (AnalysisSpectra, TimeReassignmentLocatesAnImpulse)
{
    constexpr int n = 512;
    Analyser analyser (n);
    std::vector<float> frame (n, 0.0f);
    // Sample 300 is 44 after the centre at 256, so the bins checked should report 44 / 512, about
    // 0.086 of a frame.
    frame[300] = 1.0f;
    analyser.run (frame, true);
    for (int k = 1; k < n / 2; k += 17)
        EXPECT_NEAR (analyser.tm[static_cast<std::size_t> (k)], (300.0f - n / 2) / n, 1e-5f) << "bin " << k;
}

TEST (AnalysisSpectra, MagnitudeKeepsTheSignedZeroTermAndClearsTheTop)
{
    constexpr int n = 256;
    Analyser analyser (n);
    auto frame = tovren_test::cosine (n, 20.0 / n);
    // The shift lets bin 0 show its sign and scale: it reads -0.5, the mean itself, neither made
    // positive nor doubled like the cosine's bin.
    for (auto& v : frame)
        v -= 0.5f;
    analyser.run (frame, false);
    EXPECT_NEAR (analyser.mag[0], -0.5f, 1e-6f);
    EXPECT_EQ (analyser.mag[n / 2 - 1], 0.0f);
    EXPECT_NEAR (analyser.mag[20], 1.0f, 1e-3f);
    EXPECT_EQ (analyser.mag[19], 0.0f);
    EXPECT_EQ (analyser.mag[21], 0.0f);
}

TEST (AnalysisSpectra, ZeroFrameGivesFiniteResults)
{
    constexpr int n = 64;
    Analyser analyser (n);
    analyser.run (std::vector<float> (n, 0.0f), true);
    for (int k = 0; k < n / 2; ++k)
    {
        EXPECT_TRUE (std::isfinite (analyser.fr[static_cast<std::size_t> (k)]));
        EXPECT_TRUE (std::isfinite (analyser.tm[static_cast<std::size_t> (k)]));
        EXPECT_EQ (analyser.mag[static_cast<std::size_t> (k)], 0.0f);
    }
}

TEST (AnalysisSpectra, LengthsOutsideTheContractWriteNothing)
{
    for (const int n : { 0, 2, 3, 6, 100 })
    {
        std::vector<float> x (128, 1.0f), fr (128, 5.0f), mag (128, 5.0f), w (129, 1.0f), dw (w), tw (w), c (4, 5.0f);
        AudioAnalysis::prespec (w.data(), dw.data(), tw.data(), c.data(), n);
        AudioAnalysis::spec (x.data(), fr.data(), mag.data(), nullptr, n, w.data(), dw.data(), tw.data(),
                             fr.data(), c.data());
        EXPECT_EQ (x, std::vector<float> (128, 1.0f)) << n;
        EXPECT_EQ (c, std::vector<float> (4, 5.0f)) << n;
        EXPECT_EQ (mag, std::vector<float> (128, 5.0f)) << n;
    }
    // The window preparation needs at least 16 values.
    std::vector<float> w (9, 1.0f), dw (9, 0.0f), tw (9, 0.0f), c (4, 5.0f);
    AudioAnalysis::prespec (w.data(), dw.data(), tw.data(), c.data(), 8);
    EXPECT_EQ (w, std::vector<float> (9, 1.0f));
    EXPECT_EQ (c, std::vector<float> (4, 5.0f));
}

//==================================================================================================
// Cepstra and mel coefficients

TEST (AnalysisSpectra, CepstrumOfAOneZeroFilterFollowsItsSeries)
{
    // ln |1 - a e^{-i w}| = -sum a^j cos (j w) / j: an even sequence of period 2m holding -a^j / 2j.
    constexpr int m = 256;
    constexpr double a = 0.5;
    std::vector<float> s (m + 1);
    for (int k = 0; k <= m; ++k)
    {
        const double w = 3.141592653589793 * k / m;
        // The m + 1 values run from 0.5 at frequency 0 to 1.5 at the Nyquist frequency, both ends
        // included; coefficients 1 and 2 are then -0.25 and -0.0625.
        s[static_cast<std::size_t> (k)] = static_cast<float> (std::hypot (1.0 - a * std::cos (w), a * std::sin (w)));
    }
    AudioAnalysis::magspectorceps (s.data(), m);
    // The mean of the log magnitude, which is 0 because the filter's zero at 0.5 lies inside the
    // unit circle.
    EXPECT_NEAR (s[0], 0.0f, 1e-6f);
    for (int j = 1; j < 20; ++j)
        EXPECT_NEAR (s[static_cast<std::size_t> (j)], -std::pow (a, j) / (2.0 * j), 1e-6) << j;
}

TEST (AnalysisSpectra, CepstrumRoundTripsAndClampsAtMinus200Decibels)
{
    constexpr int m = 128;
    auto s = tovren_test::noise (m + 1, 7);
    for (auto& v : s)
        v = std::abs (v) + 0.05f;
    // ln 0 is minus infinity, so this bin is expected back as the floor, 1e-10 of the largest
    // value. The others are at least 0.05 and should return as they were.
    s[10] = 0.0f;
    const auto original = s;
    const float largest = *std::max_element (s.begin(), s.end());
    AudioAnalysis::magspectorceps (s.data(), m);
    AudioAnalysis::rcepstomagspec (s.data(), m);
    for (int k = 0; k <= m; ++k)
    {
        const float expected = k == 10 ? 1e-10f * largest : original[static_cast<std::size_t> (k)];
        // The tolerance is relative because an error in the logarithm becomes a factor after the
        // exponential; a fixed one would also let bin 10 pass as 0.
        EXPECT_NEAR (s[static_cast<std::size_t> (k)], expected, expected * 2e-5f) << k;
    }

    // Here the largest value is 0 too, so a floor taken from it alone would not keep the logarithm
    // finite.
    std::vector<float> silent (m + 1, 0.0f);
    AudioAnalysis::magspectorceps (silent.data(), m);
    for (const float v : silent)
        EXPECT_TRUE (std::isfinite (v));
}

TEST (AnalysisSpectra, MelCoefficientsAgreeWithScipyDct)
{
    const tovren_test::ReferenceFile reference ("analysis.txt");
    auto s = reference.getFloat ("mfcc_s");
    const auto& expected = reference.get ("mfcc_out");
    std::vector<float> out (expected.size() + 1, 99.0f);
    AudioAnalysis::spectomfcc (s.data(), out.data(), 256, 20, static_cast<int> (expected.size()), 16000.0f,
                               7000.0f, 100.0f);
    for (std::size_t c = 0; c < expected.size(); ++c)
        EXPECT_NEAR (out[c], expected[c], 2e-5 * (1.0 + std::abs (expected[0]))) << c;
    EXPECT_EQ (out.back(), 99.0f);

    // One coefficient: only out[0] is written. No band: zeros.
    std::vector<float> one (3, 99.0f);
    AudioAnalysis::spectomfcc (s.data(), one.data(), 256, 20, 1, 16000.0f, 7000.0f, 100.0f);
    EXPECT_NEAR (one[0], expected[0], 1e-4);
    EXPECT_EQ (one[1], 99.0f);
    AudioAnalysis::spectomfcc (s.data(), one.data(), 256, 0, 3, 16000.0f, 7000.0f, 100.0f);
    EXPECT_EQ (one, std::vector<float> (3, 0.0f));
}

TEST (AnalysisSpectra, MelBandsWithCoincidentEdgesStayFinite)
{
    // Eight bins for forty bands: many edges share a bin; the bottom edge is bin 0.
    std::vector<float> s (9, 1.0f), out (6);
    // A triangle whose edges share a bin has no width to divide by; just finite results are asked
    // for, not particular values.
    AudioAnalysis::spectomfcc (s.data(), out.data(), 8, 40, 6, 16000.0f, 8000.0f, 0.0f);
    for (const float v : out)
        EXPECT_TRUE (std::isfinite (v));
}

//==================================================================================================
// Matching pursuit

// Orthonormal cosine atoms of length L.
std::vector<float> cosineDictionary (int L)
{
    // Atom a fills the L values from a * L. The scale of sqrt (1 / L) for the constant atom and
    // sqrt (2 / L) for the others gives each atom unit norm: 0.25 and about 0.354 for L = 16.
    std::vector<float> atoms (static_cast<std::size_t> (L * L));
    for (int a = 0; a < L; ++a)
        for (int j = 0; j < L; ++j)
            atoms[static_cast<std::size_t> (a * L + j)] = static_cast<float> (
                std::sqrt ((a == 0 ? 1.0 : 2.0) / L) * std::cos (3.141592653589793 * (j + 0.5) * a / L));
    return atoms;
}

TEST (AnalysisSpectra, MatchingPursuitRecoversOrthonormalCoefficients)
{
    constexpr int L = 16;
    auto atoms = cosineDictionary (L);
    const std::vector<float> g { 0.1f, -2.0f, 0.0f, 0.7f, 0.0f, 0.0f, 1.3f, 0.0f,
                                 0.0f, 0.0f, -0.4f, 0.0f, 0.0f, 0.0f, 0.0f, 0.25f };
    std::vector<float> res (L, 0.0f);
    for (int a = 0; a < L; ++a)
        BlkDsp::mac (res.data(), atoms.data() + a * L, g[static_cast<std::size_t> (a)], L);

    // One round more than there are nonzero weights: the seventh finds just rounding residue, so
    // its index is left unchecked and its coefficient is near 0.
    std::vector<float> coef (7);
    std::vector<int> index (7);
    AudioAnalysis::matchingpursuit (coef.data(), index.data(), 7, atoms.data(), L, res.data(), L);
    // Falling magnitude regardless of sign, so -2.0 at atom 1 comes before 1.3 at atom 6. As the
    // atoms are orthonormal, removing one leaves the other weights as they were.
    const std::vector<int> order { 1, 6, 3, 10, 15, 0 };
    for (std::size_t t = 0; t < order.size(); ++t)
    {
        EXPECT_EQ (index[t], order[t]);
        EXPECT_NEAR (coef[t], g[static_cast<std::size_t> (order[t])], 1e-5f);
    }
    EXPECT_NEAR (coef[6], 0.0f, 1e-5f);
    for (const float r : res)
        EXPECT_NEAR (r, 0.0f, 1e-5f);
}

TEST (AnalysisSpectra, MatchingPursuitWithoutIterationsOrAtomsWritesNothing)
{
    auto atoms = cosineDictionary (4);
    std::vector<float> res { 1.0f, 2.0f, 3.0f, 4.0f }, coef (2, 9.0f);
    std::vector<int> index (2, 9);
    // Zero rounds here, then zero atoms; either count must leave even the residual untouched.
    AudioAnalysis::matchingpursuit (coef.data(), index.data(), 0, atoms.data(), 4, res.data(), 4);
    AudioAnalysis::matchingpursuit (coef.data(), index.data(), 2, atoms.data(), 0, res.data(), 4);
    EXPECT_EQ (coef, std::vector<float> (2, 9.0f));
    EXPECT_EQ (index, std::vector<int> (2, 9));
    EXPECT_EQ (res, (std::vector<float> { 1.0f, 2.0f, 3.0f, 4.0f }));
}

} // namespace
