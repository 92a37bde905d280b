/*
 * Tests the BlkDsp block statistics against three sources of expected values: results stored in a
 * reference file, plain summations recomputed here, and small inputs worked out by hand. The
 * stored results carry no names where they are used, so the table of statistics and the reference
 * vector are matched by position alone. Where the plain summations are used, bit patterns are
 * compared, which makes the order and grouping of the additions part of what is tested. The
 * remaining tests fix the results for empty, single, constant, tied, extreme and not-a-number
 * inputs.
 */
#include "dsp_toolkit/blkdsp/BlkDsp.h"
#include "dsp_toolkit/specmath/SpecMath.h"

#include "support/ReferenceData.h"
#include "support/VectorCoreSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

using icstdsp::BlkDsp;

// The file object is built on the first call and shared by later ones.
const tovren_test::ReferenceFile& descriptive()
{
    static const tovren_test::ReferenceFile file ("statistics_descriptive.txt");
    return file;
}

// One input set: x and y are the samples, p the weights that pdmean and pdvar take as their first
// argument.
struct Blocks
{
    std::vector<float> x, y, p;
};

struct Statistic
{
    const char* name;
    double tolerance;  // absolute, plus the same share of the reference value
    // Takes the blocks by non-const reference, so a statistic that writes into its input changes
    // the copy, and the comparison after the call shows it.
    std::function<float (Blocks&)> compute;
};

// In the order of the reference script's results; inputs are passed as copies checked afterwards.
std::vector<Statistic> statisticTable()
{
    auto n = [] (const Blocks& b) { return static_cast<int> (b.x.size()); };
    // gmean and hmean give 0 as soon as one value is zero or negative, so they get |x| + 0.5,
    // which is at least 0.5: -2 becomes 2.5. The stored results have to rest on the same mapping.
    auto positive = [] (const Blocks& b)
    {
        std::vector<float> v (b.x);
        for (float& value : v)
            value = std::fabs (value) + 0.5f;
        return v;
    };
    std::vector<Statistic> table {
        { "mean", 2.0e-6, [n] (Blocks& b) { return BlkDsp::mean (b.x.data(), n (b)); } },
        { "var", 1.0e-5, [n] (Blocks& b) { return BlkDsp::var (b.x.data(), n (b)); } },
        { "median", 1.0e-7, [n] (Blocks& b) { return BlkDsp::median (b.x.data(), n (b)); } },
        { "mad", 1.0e-6, [n] (Blocks& b) { return BlkDsp::mad (b.x.data(), n (b)); } },
        { "aad", 2.0e-6, [n] (Blocks& b) { return BlkDsp::aad (b.x.data(), n (b), 0.25f); } },
        { "gmean", 1.0e-5, [n, positive] (Blocks& b) { auto v = positive (b); return BlkDsp::gmean (v.data(), n (b)); } },
        { "hmean", 2.0e-6, [n, positive] (Blocks& b) { auto v = positive (b); return BlkDsp::hmean (v.data(), n (b)); } },
        { "pdmean", 2.0e-6, [n] (Blocks& b) { return BlkDsp::pdmean (b.p.data(), b.x.data(), n (b)); } },
        { "pdvar", 1.0e-5, [n] (Blocks& b) { return BlkDsp::pdvar (b.p.data(), b.x.data(), n (b)); } },
        { "cov", 1.0e-5, [n] (Blocks& b) { return BlkDsp::cov (b.x.data(), b.y.data(), n (b)); } },
        { "cpears", 1.0e-5, [n] (Blocks& b) { return BlkDsp::cpears (b.x.data(), b.y.data(), n (b)); } },
        { "cspear", 1.0e-6, [n] (Blocks& b) { return BlkDsp::cspear (b.x.data(), b.y.data(), n (b)); } },
        { "ckend", 1.0e-6, [n] (Blocks& b) { return BlkDsp::ckend (b.x.data(), b.y.data(), n (b)); } },
    };
    // Adds six rows after the thirteen above, 19 in all. They share one name, so only the row
    // number in a failure message tells which q was used.
    for (const float q : { 0.0f, 0.1f, 0.25f, 0.5f, 0.9f, 1.0f })
        table.push_back ({ "quantile", 1.0e-6, [n, q] (Blocks& b) { return BlkDsp::quantile (b.x.data(), q, n (b)); } });
    return table;
}

TEST (DescriptiveStatistics, MatchNumpyAndScipyForEveryFunctionAndSize)
{
    const auto table = statisticTable();
    for (const int n : { 1, 2, 3, 10, 33, 200 })
    {
        const std::string suffix = "_" + std::to_string (n);
        const Blocks original { descriptive().getFloat ("x" + suffix), descriptive().getFloat ("y" + suffix),
                                descriptive().getFloat ("p" + suffix) };
        const auto expected = descriptive().get ("results" + suffix);
        // Has to stop the test, because the loop below indexes expected by table row.
        ASSERT_EQ (expected.size(), table.size());
        for (std::size_t k = 0; k < table.size(); ++k)
        {
            SCOPED_TRACE (testing::Message() << table[k].name << " (row " << k << "), n = " << n);
            Blocks blocks = original;
            // For the mean and a reference value of 3 this allows 2e-6 * (1 + 3) = 8e-6; near a
            // reference of 0 the absolute part remains.
            const double tolerance = table[k].tolerance * (1.0 + std::abs (expected[k]));
            EXPECT_NEAR (table[k].compute (blocks), expected[k], tolerance);
            EXPECT_EQ (blocks.x, original.x) << "inputs are left unchanged";
            EXPECT_EQ (blocks.y, original.y);
            EXPECT_EQ (blocks.p, original.p);
        }
    }
}

TEST (DescriptiveStatistics, MeanVarianceCovarianceAndCorrelationAreBitIdenticalToThePlainSummation)
{
    std::mt19937 generator (77);
    std::normal_distribution<float> values (3.0f, 2.0f);
    // The sizes lie on both sides of the 16-value run used for the mean (15, 16, 17, 31), and 129
    // = 8 * 16 + 1 leaves one value over.
    for (const int n : { 1, 2, 5, 15, 16, 17, 31, 100, 129, 1000, 4099 })
    {
        SCOPED_TRACE (n);
        std::vector<float> x (static_cast<std::size_t> (n)), y (x.size());
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            x[i] = values (generator);
            // y follows x in part: the expected correlation is 0.5 * 2 / sqrt (1 + 4), about 0.45,
            // well away from the easy values 0 and 1.
            y[i] = 0.5f * x[i] + values (generator);
        }
        const float size = static_cast<float> (n);
        auto plainMean = [n, size] (const std::vector<float>& v)
        {
            return tovren_test::plainBlockSum (n, 16, [&v] (int i) { return v[static_cast<std::size_t> (i)]; }) / size;
        };
        // The means are rounded to float here and used in that form by every later sum; keeping
        // them in double would change the last bits of the results.
        const float mx = plainMean (x), my = plainMean (y);
        EXPECT_EQ (tovren_test::floatBits (BlkDsp::mean (x.data(), n)), tovren_test::floatBits (mx));

        // The divisor is n - 1, so a single value needs its own case to avoid 0 / 0.
        const float variance = n < 2 ? 0.0f
            : tovren_test::plainBlockSum (n, 4, [&] (int i) { const float d = x[static_cast<std::size_t> (i)] - mx; return d * d; })
                  / static_cast<float> (n - 1);
        EXPECT_EQ (tovren_test::floatBits (BlkDsp::var (x.data(), n)), tovren_test::floatBits (variance));

        // var adds its squared deviations four at a time, cov its products two at a time.
        const float covariance = tovren_test::plainBlockSum (n, 2, [&] (int i)
        {
            return (y[static_cast<std::size_t> (i)] - my) * (x[static_cast<std::size_t> (i)] - mx);
        }) / size;
        EXPECT_EQ (tovren_test::floatBits (BlkDsp::cov (x.data(), y.data(), n)), tovren_test::floatBits (covariance));

        double sxx = 0.0, syy = 0.0, sxy = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            // The subtraction is done in float and only its result is widened; the products and
            // sums are then in double.
            const double dx = x[i] - mx, dy = y[i] - my;
            sxx += dx * dx;
            syy += dy * dy;
            sxy += dx * dy;
        }
        const double d = std::sqrt (sxx * syy);
        // A tiny or zero denominator gives 0 instead of a division. With n = 1 both deviations are
        // 0, so that size takes this path.
        const float pearson = d >= 1.1754943508222875e-38 ? static_cast<float> (sxy / d) : 0.0f;
        EXPECT_EQ (tovren_test::floatBits (BlkDsp::cpears (x.data(), y.data(), n)), tovren_test::floatBits (pearson));
    }

    // Sixteen ones after 1e8 form their own run; a float running sum would lose them.
    std::vector<float> large (17, 1.0f);
    // Floats near 1e8 are 8 apart, so adding 1 rounds back to the same value, while adding 16 in
    // one step is exact.
    large[0] = 1.0e8f;
    EXPECT_EQ (BlkDsp::mean (large.data(), 17), static_cast<float> ((1.0e8 + 16.0) / 17.0));
}

TEST (DescriptiveStatistics, SmallFixturesGiveTheirExactValues)
{
    auto v = [] (std::initializer_list<float> values) { return std::vector<float> (values); };
    auto x = v ({ 3, 1, 2 });
    EXPECT_EQ (BlkDsp::median (x.data(), 3), 2.0f);
    x = v ({ 4, 1, 3, 2 });
    // With an even count the median is the mean of the two middle values, (2 + 3) / 2.
    EXPECT_EQ (BlkDsp::median (x.data(), 4), 2.5f);
    x = v ({ 1, 2, 3, 4 });
    // The result lies halfway between the first two sorted values. Interpolating at position (n -
    // 1) q = 0.75 would give 1.75 instead.
    EXPECT_EQ (BlkDsp::quantile (x.data(), 0.25f, 4), 1.5f);
    EXPECT_EQ (BlkDsp::quantile (x.data(), 0.0f, 4), 1.0f);
    EXPECT_EQ (BlkDsp::quantile (x.data(), 1.0f, 4), 4.0f);
    // The median is 2, the absolute deviations in order are 0, 0, 1, 1, 2, 4, 7, and their median
    // is 1, with no scale factor applied.
    x = v ({ 1, 1, 2, 2, 4, 6, 9 });
    EXPECT_EQ (BlkDsp::mad (x.data(), 7), 1.0f);
    x = v ({ 1, 4 });
    EXPECT_FLOAT_EQ (BlkDsp::gmean (x.data(), 2), 2.0f);
    x = v ({ 1, 2, 4 });
    EXPECT_FLOAT_EQ (BlkDsp::hmean (x.data(), 3), 12.0f / 7.0f);
    x = v ({ 1, 2, 3 });
    // The squared deviations add up to 2. cov divides by n and gives 2/3, var divides by n - 1 and
    // gives 1.
    EXPECT_FLOAT_EQ (BlkDsp::cov (x.data(), x.data(), 3), 2.0f / 3.0f);
    EXPECT_EQ (BlkDsp::var (x.data(), 3), 1.0f);
    auto reversed = v ({ 3, 2, 1 });
    EXPECT_EQ (BlkDsp::cspear (x.data(), reversed.data(), 3), -1.0f);
    EXPECT_EQ (BlkDsp::ckend (x.data(), reversed.data(), 3), -1.0f);
    auto constant = v ({ 5, 5, 5 });
    EXPECT_EQ (BlkDsp::cpears (constant.data(), x.data(), 3), 0.0f);
}

TEST (DescriptiveStatistics, ExtremeProductsKeepTheGeometricMeanInRange)
{
    // Multiplying just two of these values already leaves the float range in the first case (1e60)
    // and vanishes to 0 in the second (1e-60), so a plain float product cannot pass.
    for (const float value : { 1.0e30f, 1.0e-30f, 3.0e38f, 2.0e-38f })
    {
        std::vector<float> x (4001, value);  // odd: the last value joins the even product
        EXPECT_NEAR (BlkDsp::gmean (x.data(), 4001), value, 2.0e-5 * value) << value;
    }
    for (const float bad : { 0.0f, -1.0f })
    {
        std::vector<float> x { 2.0f, 3.0f, bad, 4.0f, 5.0f };
        EXPECT_EQ (BlkDsp::gmean (x.data(), 5), 0.0f) << bad;
        EXPECT_EQ (BlkDsp::hmean (x.data(), 5), 0.0f) << bad;
    }
    // Comparisons with not-a-number are false, so a test for value <= 0 alone would let it
    // through.
    std::vector<float> withNaN { 2.0f, std::numeric_limits<float>::quiet_NaN() };
    EXPECT_EQ (BlkDsp::hmean (withNaN.data(), 2), 0.0f);
}

TEST (DescriptiveStatistics, DegenerateSizesGiveTheirFixedValues)
{
    std::vector<float> x { 4.0f }, y { 2.0f };
    EXPECT_EQ (BlkDsp::var (x.data(), 1), 0.0f);
    EXPECT_EQ (BlkDsp::var (x.data(), 0), 0.0f);
    EXPECT_EQ (BlkDsp::cspear (x.data(), y.data(), 1), 0.0f);
    EXPECT_EQ (BlkDsp::ckend (x.data(), y.data(), 1), 0.0f);
    EXPECT_EQ (BlkDsp::quantile (x.data(), 0.3f, 1), 4.0f);
    // The unary plus turns each lambda into a plain function pointer, giving the list a single
    // element type. Unlike var, these statistics return not-a-number for an empty block.
    for (auto* statistic : { +[] (float* d) { return BlkDsp::mean (d, 0); }, +[] (float* d) { return BlkDsp::aad (d, 0, 1.0f); },
                             +[] (float* d) { return BlkDsp::hmean (d, 0); }, +[] (float* d) { return BlkDsp::median (d, 0); },
                             +[] (float* d) { return BlkDsp::mad (d, 0); }, +[] (float* d) { return BlkDsp::quantile (d, 0.5f, 0); } })
        EXPECT_TRUE (std::isnan (statistic (x.data())));

    // Weights that cannot define a weighted statistic fall back to the plain ones.
    std::vector<float> values { 1.0f, 2.0f, 6.0f }, zeros (3, 0.0f), single { 0.0f, 1.0f, 0.0f };
    // Zero weights have no sum to divide by. A single non-zero weight puts the weighted mean on
    // its own value, leaving no spread, yet pdvar has to return the plain variance (4 + 1 + 9) / 2
    // = 7.
    EXPECT_EQ (BlkDsp::pdmean (zeros.data(), values.data(), 3), BlkDsp::mean (values.data(), 3));
    EXPECT_EQ (BlkDsp::pdvar (single.data(), values.data(), 3), BlkDsp::var (values.data(), 3));
}

TEST (DescriptiveStatistics, KendallTiesCountByTheSignOfTheOtherDifference)
{
    struct Case { std::vector<float> x, y; float tau; };
    // A pair tied in y still counts, as +1 or -1. In the last case five of the six pairs agree in
    // order and one does not, so tau is (5 - 1) / 6.
    const Case cases[] = {
        { { 1, 2 }, { 5, 5 }, 1.0f },    // +0 product
        { { 2, 1 }, { 5, 5 }, -1.0f },   // -0 product
        { { 1, 1 }, { 5, 5 }, 1.0f },    // tied in both
        { { 1, 2, 3 }, { 1, 2, 3 }, 1.0f },
        { { 1, 2, 3, 4 }, { 1, 3, 2, 4 }, 2.0f / 3.0f },
    };
    for (auto c : cases)
        EXPECT_FLOAT_EQ (BlkDsp::ckend (c.x.data(), c.y.data(), static_cast<int> (c.x.size())), c.tau);
}

TEST (DescriptiveStatistics, HistogramCountsTheTopEdgeInTheLastBinAndAccumulates)
{
    // Bins are 0.25 wide: 0, 0.25 and 0.5 open the first three, 0.99 and 1.0 share the last. The
    // returned 3 counts the values left out: 1.5, -0.1 and not-a-number.
    std::vector<float> x { 0.0f, 0.25f, 0.5f, 0.99f, 1.0f, 1.5f, -0.1f, std::numeric_limits<float>::quiet_NaN() };
    std::vector<int> bins (4, 0);
    EXPECT_EQ (BlkDsp::histogram (x.data(), bins.data(), 8, 4, 0.0f, 1.0f), 3);
    EXPECT_EQ (bins, std::vector<int> ({ 1, 1, 1, 2 }));
    // Only the first two values are passed, and they add to the counts already present.
    EXPECT_EQ (BlkDsp::histogram (x.data(), bins.data(), 2, 4, 0.0f, 1.0f), 0);
    EXPECT_EQ (bins, std::vector<int> ({ 2, 2, 1, 2 }));
}

TEST (DescriptiveStatistics, QuantilePlotPairsSortAndUseBlomPositions)
{
    std::vector<float> x { 3.0f, -1.0f, 2.0f, 0.5f, 7.0f }, q (5, 0.0f);
    BlkDsp::qqpairs (q.data(), x.data(), 5, true);
    EXPECT_EQ (x, std::vector<float> ({ -1.0f, 0.5f, 2.0f, 3.0f, 7.0f }));
    // Position i is (i + 1 - 3/8) / (n + 1/4); for i = 2 that is 2.625 / 5.25 = 0.5.
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (q[static_cast<std::size_t> (i)], icstdsp::SpecMath::probit ((i + 0.625f) / 5.25f), 1.0e-6f);
    EXPECT_EQ (q[2], 0.0f) << "the middle of an odd sample is probit (0.5)";

    // A single value also lands on 0.625 / 1.25 = 0.5. q1 starts at 1 so that the 0 must have been
    // written.
    std::vector<float> one { 9.0f }, q1 { 1.0f };
    BlkDsp::qqpairs (q1.data(), one.data(), 1, true);
    EXPECT_EQ (q1[0], 0.0f);

    // With the flag false the first array is data too, and each array is sorted on its own.
    std::vector<float> a { 2.0f, 1.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f }, b { 5.0f, 4.0f, 6.0f, 3.0f };
    BlkDsp::qqpairs (b.data(), a.data(), 4, false);
    EXPECT_EQ (b, std::vector<float> ({ 3.0f, 4.0f, 5.0f, 6.0f }));
    // The last element is left out because not-a-number never equals itself.
    EXPECT_EQ (std::vector<float> (a.begin(), a.begin() + 3), std::vector<float> ({ 0.0f, 1.0f, 2.0f }));
    EXPECT_TRUE (std::isnan (a[3])) << "not-a-number values go last";
}

TEST (DescriptiveStatistics, NotANumberInputsDoNotBreakTheSelections)
{
    std::mt19937 generator (5);
    std::uniform_real_distribution<float> values (-1.0f, 1.0f);
    // About one value in five is not-a-number. Such values break the ordering that
    // comparison-based selection relies on, which can drive an unguarded scan past the ends.
    std::vector<float> x (257);
    for (auto& value : x)
        value = (generator() % 5 == 0) ? std::numeric_limits<float>::quiet_NaN() : values (generator);
    // Any value is acceptable here; the selections must stay inside the array (AddressSanitizer).
    (void) BlkDsp::median (x.data(), 257);
    (void) BlkDsp::mad (x.data(), 257);
    (void) BlkDsp::quantile (x.data(), 0.3f, 257);
    // Reversing moves the not-a-number values to other places, so the two rankings meet them at
    // different indices.
    auto y = x;
    std::reverse (y.begin(), y.end());
    (void) BlkDsp::cspear (x.data(), y.data(), 257);
    EXPECT_TRUE (std::isnan (BlkDsp::quantile (x.data(), std::numeric_limits<float>::quiet_NaN(), 257)));
    std::vector<float> q (x.size());
    // Sorts x in place, so it comes after the calls that need the mixed order. The check stops at
    // the first not-a-number, since those are placed last.
    BlkDsp::qqpairs (q.data(), x.data(), 257, true);
    for (std::size_t i = 1; i < x.size() && ! std::isnan (x[i]); ++i)
        EXPECT_LE (x[i - 1], x[i]);
}

} // namespace
