/*
 * Compares statistical tests and normal distribution helpers with tabulated reference results,
 * then pins down their edge cases with values worked out by hand. `tests` loads one reference file
 * that the cases share; tables are flat arrays walked in steps of their column count, while data
 * sets of varying length are stored under numbered names. Inputs are narrowed to float before the
 * call, and most probabilities pass through `expectProbability`, which sets a common tolerance.
 * The last test feeds in broken input to make sure that an inner error code does not surface as a
 * probability.
 */
#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include "support/ReferenceData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

using icstdsp::BlkDsp;

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

const tovren_test::ReferenceFile& tests()
{
    // The static local is built on the first call and then reused, so the file is read once for
    // the whole run.
    static const tovren_test::ReferenceFile file ("statistics_tests.txt");
    return file;
}

// Probabilities from the float incomplete beta and gamma functions.
void expectProbability (double actual, double expected, const char* what)
{
    // The relative part governs ordinary values and the absolute part tiny ones: 0.05 is allowed
    // an error of 6e-6, while an expected 1e-10 is checked to about 1e-6.
    EXPECT_NEAR (actual, expected, 1.0e-6 + 1.0e-4 * expected) << what;
}

TEST (HypothesisTests, TTestsMatchScipy)
{
    const auto two = tests().get ("ttest_two_samples");
    // Nine columns per row: size, mean and variance of each sample, then t, the two-sided and the
    // one-sided probability. The step must change together with the table.
    for (std::size_t row = 0; row < two.size(); row += 9)
    {
        const int n1 = static_cast<int> (two[row]), n2 = static_cast<int> (two[row + 3]);
        SCOPED_TRACE (testing::Message() << "two samples of " << n1 << " and " << n2);
        const float m1 = static_cast<float> (two[row + 1]), v1 = static_cast<float> (two[row + 2]);
        const float m2 = static_cast<float> (two[row + 4]), v2 = static_cast<float> (two[row + 5]);
        float t = 0.0f;
        const auto twoSided = BlkDsp::ttest (0.0f, n1, m1, v1, false, n2, m2, v2, &t);
        EXPECT_NEAR (t, two[row + 6], 1.0e-5 * (1.0 + std::abs (two[row + 6])));
        expectProbability (twoSided.first, two[row + 7], "two-sided");
        // The null pointer shows that the t output is optional.
        expectProbability (BlkDsp::ttest (0.0f, n1, m1, v1, true, n2, m2, v2, nullptr).first, two[row + 8], "one-sided");
        // The effect size is the difference over the pooled standard deviation.
        const double pooled = std::sqrt (((n1 - 1) * v1 + (n2 - 1) * v2) / (n1 + n2 - 2.0));
        // The variances are weighted by their degrees of freedom, n - 1, and the sign follows m1 -
        // m2, so swapping the samples negates the effect size.
        EXPECT_NEAR (twoSided.second, (m1 - m2) / pooled, 1.0e-5);
    }

    const auto one = tests().get ("ttest_one_sample");
    // Seven columns per row: size, reference mean, sample mean, variance, t, two-sided and
    // one-sided probability.
    for (std::size_t row = 0; row < one.size(); row += 7)
    {
        const int n = static_cast<int> (one[row]);
        SCOPED_TRACE (testing::Message() << "one sample of " << n);
        const float mu = static_cast<float> (one[row + 1]), m = static_cast<float> (one[row + 2]), v = static_cast<float> (one[row + 3]);
        float t = 0.0f;
        // A second count of 0 selects the one-sample test against `mu`; the zeros after it only
        // fill the places of the second mean and variance.
        const auto twoSided = BlkDsp::ttest (mu, n, m, v, false, 0, 0.0f, 0.0f, &t);
        EXPECT_NEAR (t, one[row + 4], 1.0e-5 * (1.0 + std::abs (one[row + 4])));
        expectProbability (twoSided.first, one[row + 5], "two-sided");
        expectProbability (BlkDsp::ttest (mu, n, m, v, true, 0, 0.0f, 0.0f, nullptr).first, one[row + 6], "one-sided");
        EXPECT_NEAR (twoSided.second, (m - mu) / std::sqrt (v), 1.0e-6);
    }
}

TEST (HypothesisTests, TTestEdgeCases)
{
    // Starts away from 0 so that the zero expected below proves that the output was written.
    float t = 1.0f;
    // A sample mean equal to the reference gives t = 0, the centre of the symmetric distribution:
    // half the mass lies above it, and both tails together make 1.
    auto p = BlkDsp::ttest (0.0f, 10, 0.0f, 1.0f, false, 0, 0.0f, 0.0f, &t);
    EXPECT_EQ (t, 0.0f);
    EXPECT_EQ (p.second, 0.0f);
    EXPECT_FLOAT_EQ (p.first, 1.0f);
    EXPECT_FLOAT_EQ (BlkDsp::ttest (0.0f, 10, 0.0f, 1.0f, true, 0, 0.0f, 0.0f, nullptr).first, 0.5f);

    // A zero variance is raised to the smallest normal float: |t| beyond IEPS nu, no beta function.
    EXPECT_EQ (BlkDsp::ttest (0.0f, 10, 1.0f, 0.0f, false, 0, 0.0f, 0.0f, nullptr).first, 0.0f);
    EXPECT_EQ (BlkDsp::ttest (0.0f, 10, 1.0f, 0.0f, true, 0, 0.0f, 0.0f, nullptr).first, 0.0f);
    // The one-sided probability is the upper tail: the same extreme t gives 0 when the mean lies
    // above the reference and 1 when it lies below.
    EXPECT_EQ (BlkDsp::ttest (0.0f, 10, -1.0f, 0.0f, true, 0, 0.0f, 0.0f, nullptr).first, 1.0f);

    // One value counts as two (one degree of freedom).
    const auto single = BlkDsp::ttest (0.0f, 1, 1.0f, 2.0f, false, 0, 0.0f, 0.0f, nullptr);
    const auto pair = BlkDsp::ttest (0.0f, 2, 1.0f, 2.0f, false, 0, 0.0f, 0.0f, nullptr);
    EXPECT_EQ (single.first, pair.first);
    // t = sqrt 2 * 1 / sqrt 2 = 1 with one degree of freedom: p = 1 - 2 atan (1) / pi = 0.5.
    EXPECT_NEAR (single.first, 0.5f, 1.0e-6f);
}

TEST (HypothesisTests, FTestsMatchScipy)
{
    const auto rows = tests().get ("ftest");
    // Six columns per row: first variance and count, second variance and count, one-sided and
    // two-sided probability.
    for (std::size_t row = 0; row < rows.size(); row += 6)
    {
        const float v1 = static_cast<float> (rows[row]), v2 = static_cast<float> (rows[row + 2]);
        const int n1 = static_cast<int> (rows[row + 1]), n2 = static_cast<int> (rows[row + 3]);
        SCOPED_TRACE (testing::Message() << v1 << " (" << n1 << ") against " << v2 << " (" << n2 << ")");
        expectProbability (BlkDsp::ftest (v1, n1, v2, n2, true), rows[row + 4], "one-sided");
        expectProbability (BlkDsp::ftest (v1, n1, v2, n2, false), rows[row + 5], "two-sided");
    }
    // Equal variances with equal counts put the ratio 1 at the median of the F distribution, so
    // one tail is 0.5 and the doubled tail is 1.
    EXPECT_FLOAT_EQ (BlkDsp::ftest (1.5f, 12, 1.5f, 12, false), 1.0f);
    EXPECT_FLOAT_EQ (BlkDsp::ftest (1.5f, 12, 1.5f, 12, true), 0.5f);
    // Two zero variances would give 0 / 0; they count as equal instead, with the same 0.5 and 1 as
    // above, and a second count of 0 does not change that.
    EXPECT_EQ (BlkDsp::ftest (0.0f, 5, 0.0f, 7, true), 0.5f);
    EXPECT_EQ (BlkDsp::ftest (0.0f, 5, 0.0f, 7, false), 1.0f);
    EXPECT_EQ (BlkDsp::ftest (0.0f, 5, 0.0f, 0, true), 0.5f);
    EXPECT_EQ (BlkDsp::ftest (0.0f, 5, 0.0f, 0, false), 1.0f);
    // A non-zero variance against a zero one is an unbounded ratio, which leaves no probability in
    // the tail.
    EXPECT_EQ (BlkDsp::ftest (1.0f, 5, 0.0f, 0, false), 0.0f);
}

TEST (HypothesisTests, LeveneMatchesScipyWithMeanAndMedianCentres)
{
    // Data sets are numbered from 0 without gaps, because the loop stops at the first missing
    // name; a set added after a gap would not run.
    for (int index = 0; tests().has ("levene_p_" + std::to_string (index)); ++index)
    {
        SCOPED_TRACE (index);
        auto x1 = tests().getFloat ("levene_x1_" + std::to_string (index));
        auto x2 = tests().getFloat ("levene_x2_" + std::to_string (index));
        // The samples are passed as writable pointers, so the copies prove that centring them
        // leaves the caller's data as it was.
        const auto copy1 = x1, copy2 = x2;
        const auto expected = tests().get ("levene_p_" + std::to_string (index));
        const int n1 = static_cast<int> (x1.size()), n2 = static_cast<int> (x2.size());
        expectProbability (BlkDsp::levtest (x1.data(), n1, x2.data(), n2, false, false).first, expected[0], "mean");
        // The last argument selects the median as centre instead of the mean; the reference holds
        // the mean result first and the median result second.
        expectProbability (BlkDsp::levtest (x1.data(), n1, x2.data(), n2, false, true).first, expected[1], "median");
        EXPECT_EQ (x1, copy1);
        EXPECT_EQ (x2, copy2);
    }
}

TEST (HypothesisTests, ChiSquareMatchesScipyAndRescalesTheExpectedCounts)
{
    for (int index = 0; tests().has ("chi2_result_" + std::to_string (index)); ++index)
    {
        SCOPED_TRACE (index);
        auto observed = tests().getFloat ("chi2_observed_" + std::to_string (index));
        auto expected = tests().getFloat ("chi2_expected_" + std::to_string (index));
        const auto result = tests().get ("chi2_result_" + std::to_string (index));
        const int n = static_cast<int> (observed.size());
        const auto chi2 = BlkDsp::chi2test (observed.data(), expected.data(), n, static_cast<int> (result[0]), false);
        expectProbability (chi2.first, result[1], "p");
        EXPECT_NEAR (chi2.second, result[2], 1.0e-5 * result[2]);
        // `chi2test` scales the expected counts in place to the observed total, so the sums are
        // taken after the call. Adding in double keeps the summation's own rounding out of the
        // comparison.
        double observedTotal = 0.0, expectedTotal = 0.0;
        for (int i = 0; i < n; ++i)
        {
            observedTotal += observed[static_cast<std::size_t> (i)];
            expectedTotal += expected[static_cast<std::size_t> (i)];
        }
        EXPECT_NEAR (expectedTotal, observedTotal, 1.0e-5 * observedTotal);
    }

    // The totals are 20 and 2, so the expected counts are scaled by 10 and match the observed ones
    // exactly: statistic 0, probability 1.
    std::vector<float> observed { 10, 10 }, expected { 1, 1 };
    auto result = BlkDsp::chi2test (observed.data(), expected.data(), 2, 1, false);
    EXPECT_EQ (expected, std::vector<float> ({ 10, 10 }));
    EXPECT_EQ (result.second, 0.0f);
    EXPECT_EQ (result.first, 1.0f);

    // Yates: (|10 - 12| - 0.5)^2 / 10 twice = 0.45; one degree of freedom: p = erfc (sqrt (0.45 / 2)).
    std::vector<float> counts { 12, 8 }, even { 1, 1 };
    result = BlkDsp::chi2test (counts.data(), even.data(), 2, 1, true);
    EXPECT_FLOAT_EQ (result.second, 0.45f);
    EXPECT_NEAR (result.first, std::erfc (std::sqrt (0.225)), 1.0e-5);

    // With no categories there is nothing to contradict the hypothesis, so the result is the same
    // as for a perfect fit.
    result = BlkDsp::chi2test (counts.data(), even.data(), 0, 1, false);
    EXPECT_EQ (result.first, 1.0f);
    EXPECT_EQ (result.second, 0.0f);

    // Scaling by 7 / 2 turns the expected counts into 0 and 7. The first category then contributes
    // 3^2 / 0, which must come out as infinity.
    std::vector<float> some { 3, 4 }, zero { 0, 2 };
    EXPECT_TRUE (std::isinf (BlkDsp::chi2test (some.data(), zero.data(), 2, 1, false).second));
}

TEST (HypothesisTests, BinomialTestsMatchScipyWithTheDoublingRule)
{
    const auto rows = tests().get ("binomtest");
    // Five columns per row: hypothesised probability, successes, trials, one-sided and two-sided
    // result.
    for (std::size_t row = 0; row < rows.size(); row += 5)
    {
        const float p0 = static_cast<float> (rows[row]);
        const int k = static_cast<int> (rows[row + 1]), n = static_cast<int> (rows[row + 2]);
        SCOPED_TRACE (testing::Message() << k << " of " << n << " at " << p0);
        expectProbability (BlkDsp::binomtest (p0, k, n, true), rows[row + 3], "one-sided");
        expectProbability (BlkDsp::binomtest (p0, k, n, false), rows[row + 4], "two-sided");
    }
    // Either tail holds 638 / 1024 = 0.623, and doubling it would give 1.246, so the result has to
    // be limited to 1.
    EXPECT_EQ (BlkDsp::binomtest (0.5f, 5, 10, false), 1.0f);
    // Ten successes in ten trials leave a single term in the upper tail, 0.5^10 = 1 / 1024.
    EXPECT_NEAR (BlkDsp::binomtest (0.5f, 10, 10, true), std::pow (0.5f, 10.0f), 1.0e-9f);
    // More successes than trials cannot happen, so both forms give exactly 0.
    EXPECT_EQ (BlkDsp::binomtest (0.5f, 11, 10, false), 0.0f);
    EXPECT_EQ (BlkDsp::binomtest (0.5f, 11, 10, true), 0.0f);
    // Certain success makes ten out of ten the only possible outcome, hence probability 1.
    EXPECT_EQ (BlkDsp::binomtest (1.0f, 10, 10, false), 1.0f);
}

TEST (HypothesisTests, OutliersAreMarkedByTheirDistanceInMedianAbsoluteDeviations)
{
    // The median is 3 and the distances from it are 2, 1, 0, 1 and 97, whose own median is 1. The
    // value 100 hardly moves either median, so it cannot hide itself.
    std::vector<float> x { 1, 2, 3, 4, 100 }, marks (5);
    EXPECT_EQ (BlkDsp::outliers (marks.data(), x.data(), 5, 1.0f), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_LT (marks[static_cast<std::size_t> (i)], 0.0f);
    // The sign of a mark is the verdict: 97 / 5.18 - 1 = 17.73 is positive and marks an outlier,
    // while 2 / 5.18 - 1 = -0.61 is not one.
    EXPECT_NEAR (marks[4], 97.0f / 5.18f - 1.0f, 1.0e-5f);
    EXPECT_NEAR (marks[0], 2.0f / 5.18f - 1.0f, 1.0e-6f);

    // Source and destination may be the same array; the marks must not depend on values already
    // overwritten.
    auto inPlace = x;
    EXPECT_EQ (BlkDsp::outliers (inPlace.data(), inPlace.data(), 5, 1.0f), 1);
    EXPECT_EQ (inPlace, marks);

    // The median deviation of a constant sample is 0. The marks must still be a plain -1, with no
    // division by zero showing through.
    std::vector<float> constant (6, 2.5f), constantMarks (6);
    EXPECT_EQ (BlkDsp::outliers (constantMarks.data(), constant.data(), 6, 3.0f), 0);
    EXPECT_EQ (constantMarks, std::vector<float> (6, -1.0f));
}

TEST (HypothesisTests, GrubbsMatchesTheStudentTailAndReportsTheFarthestValue)
{
    for (int index = 0; tests().has ("grubbs_result_" + std::to_string (index)); ++index)
    {
        auto x = tests().getFloat ("grubbs_x_" + std::to_string (index));
        const auto expected = tests().get ("grubbs_result_" + std::to_string (index));
        int farthest = -1;
        const float p = BlkDsp::grubbs (x.data(), static_cast<int> (x.size()), &farthest, nullptr);
        EXPECT_EQ (farthest, static_cast<int> (expected[0]));
        EXPECT_NEAR (p, expected[1], 1.0e-6 + 1.0e-3 * expected[1]);
    }
    std::vector<float> two { 1.0f, 3.0f };
    // Both values lie at distance 1 from their mean of 2; the tie goes to the first index.
    int index = -1;
    EXPECT_EQ (BlkDsp::grubbs (two.data(), 2, &index, nullptr), 0.0f);
    EXPECT_EQ (index, 0);

    // A given mean and variance replace the sample's.
    std::vector<float> x { 0.0f, 1.0f, 2.0f, 10.0f };
    // The sample's own mean is 3.25, which would make 10 the farthest value. Around the given mean
    // of 9 the distances are 9, 8, 7 and 1, so index 0 is reported.
    float given[2] = { 9.0f, 4.0f };
    BlkDsp::grubbs (x.data(), 4, &index, given);
    EXPECT_EQ (index, 0);
    // Far in the tail p is not capped at 1: a sample whose farthest value sits at the mean.
    std::vector<float> flat { 1.0f, 1.0f, 1.0f, 1.0f };
    float centred[2] = { 1.0f, 1.0f };
    // At distance 0 the two tails hold probability 1, and multiplying by the four values gives 4.
    // The index output may be null.
    EXPECT_FLOAT_EQ (BlkDsp::grubbs (flat.data(), 4, nullptr, centred), 4.0f);
}

TEST (HypothesisTests, NormalHelpersMatchScipy)
{
    const auto rows = tests().get ("normal");
    for (std::size_t row = 0; row < rows.size(); row += 5)
    {
        const float x = static_cast<float> (rows[row]), mu = static_cast<float> (rows[row + 1]), sigma = static_cast<float> (rows[row + 2]);
        EXPECT_NEAR (BlkDsp::cdfn (x, mu, sigma), rows[row + 3], 1.0e-6 + 1.0e-5 * rows[row + 3]) << x;
        // The upper tail has its own function and reference column; computing it as 1 - cdf in
        // float would lose the digits of small tails.
        EXPECT_NEAR (BlkDsp::cdfcn (x, mu, sigma), rows[row + 4], 1.0e-6 + 1.0e-5 * rows[row + 4]) << x;
    }
    const auto intervals = tests().get ("civn");
    for (std::size_t row = 0; row < intervals.size(); row += 5)
    {
        const auto interval = BlkDsp::civn (static_cast<float> (intervals[row]), static_cast<float> (intervals[row + 1]),
                                            static_cast<float> (intervals[row + 2]));
        EXPECT_NEAR (interval.first, intervals[row + 3], 1.0e-5 * (1.0 + std::abs (intervals[row + 3])));
        EXPECT_NEAR (interval.second, intervals[row + 4], 1.0e-5 * (1.0 + std::abs (intervals[row + 4])));
    }
    EXPECT_EQ (BlkDsp::cdfn (0.0f, 0.0f, 1.0f), 0.5f);
    // A standard deviation of zero or below turns the distribution into a step at the mean: 0
    // before it, 1 after it and 0.5 exactly on it. The two checks below use 0 and -1.
    struct Step { float x, cdf, sf; };
    for (const Step step : { Step { 1.0f, 1.0f, 0.0f }, Step { -1.0f, 0.0f, 1.0f }, Step { 0.0f, 0.5f, 0.5f } })
    {
        EXPECT_EQ (BlkDsp::cdfn (step.x, 0.0f, 0.0f), step.cdf) << step.x;
        EXPECT_EQ (BlkDsp::cdfcn (step.x, 0.0f, -1.0f), step.sf) << step.x;
    }
}

TEST (HypothesisTests, AnInnerFailureGivesNotANumberNeverAProbability)
{
    // Not-a-number statistics make the incomplete beta and gamma functions fail (-1); a negative
    // count asks the beta function for a zero parameter.
    auto isFailure = [] (float p) { return std::isnan (p); };
    // Passed on unchecked, the error value -1 would turn into 2 through 1 - P, or into -2 through
    // 2 P, which a caller could mistake for a result.
    EXPECT_TRUE (isFailure (BlkDsp::ttest (0.0f, 10, notANumber, 1.0f, false, 0, 0.0f, 0.0f, nullptr).first));
    EXPECT_TRUE (isFailure (BlkDsp::ttest (0.0f, 10, notANumber, 1.0f, true, 12, 0.0f, 1.0f, nullptr).first));
    EXPECT_TRUE (isFailure (BlkDsp::ftest (notANumber, 10, 1.0f, 0, true)));   // 1 - P
    EXPECT_TRUE (isFailure (BlkDsp::ftest (notANumber, 10, 1.0f, 0, false)));  // 2 P, folded
    EXPECT_TRUE (isFailure (BlkDsp::ftest (notANumber, 10, 1.0f, 12, false)));
    std::vector<float> observed { 3.0f, notANumber }, expected { 1.0f, 1.0f };
    EXPECT_TRUE (isFailure (BlkDsp::chi2test (observed.data(), expected.data(), 2, 1, false).first));
    EXPECT_TRUE (isFailure (BlkDsp::binomtest (0.5f, -1, 10, false)));
    std::vector<float> x { 1.0f, 2.0f, notANumber, 4.0f };
    float meanAndVariance[2] = { 2.0f, notANumber };
    EXPECT_TRUE (isFailure (BlkDsp::grubbs (x.data(), 4, nullptr, meanAndVariance)));
    std::vector<float> predictor { 1.0f, notANumber, 3.0f, 4.0f }, response { 1.0f, 3.0f, 2.0f, 5.0f }, b (2);
    float test[2];
    // The regression has no return value to inspect here; its probability is the first element of
    // `test`, and the two outputs after it are not requested.
    BlkDsp::linreg (b.data(), predictor.data(), response.data(), 4, 1, test, nullptr, nullptr);
    EXPECT_TRUE (isFailure (test[0]));
    std::vector<float> sample1 { 1.0f, notANumber, 3.0f }, sample2 { 1.0f, 2.0f, 4.0f };
    EXPECT_TRUE (isFailure (BlkDsp::levtest (sample1.data(), 3, sample2.data(), 3, false, false).first));
}

} // namespace
