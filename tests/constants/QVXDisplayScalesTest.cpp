/*
 * Checks the marks and labels of the display scales and the conversions of the ratio range. The
 * lists are compared whole and with exact floats, so a changed, moved or missing mark fails. The
 * range is checked first by its settings, then by mapping ratios to proportions and back and by
 * pulling values into its limits.
 */
#include "framework/constants/QVXAnalyserScaleDefines.h"
#include "framework/constants/QVXDynamicsDisplayDefines.h"

#include <gtest/gtest.h>

namespace
{
    juce::Array<float> floats (std::initializer_list<float> values) { return juce::Array<float> (values); }
}

TEST (QVXDisplayScalesTest, MarkAndLabelListsHoldEveryValueInOrder)
{
    EXPECT_EQ (mDBToDraw_6dB, floats ({ -6.0f, -3.0f, -1.5f, 0.0f, 1.5f, 3.0f, 6.0f }));
    EXPECT_EQ (mDBToDraw_18dB, floats ({ -18.0f, -12.0f, -6.0f, -3.0f, 0.0f, 3.0f, 6.0f, 12.0f, 18.0f }));
    EXPECT_EQ (mDBToDraw_36dB, floats ({ -36.0f, -24.0f, -12.0f, -6.0f, 0.0f, 6.0f, 12.0f, 24.0f, 36.0f }));
    EXPECT_EQ (DB_TO_DRAW, floats ({ -72.0f, -60.0f, -48.0f, -36.0f, -24.0f, -12.0f, 0.0f, 12.0f, 24.0f, 36.0f }));

    // Eight marks up to 90, nine in the hundreds, nine in the thousands and two above them make
    // 28.
    const auto hz = floats ({ 20.0f, 30.0f, 40.0f, 50.0f, 60.0f, 70.0f, 80.0f, 90.0f,
                              100.0f, 200.0f, 300.0f, 400.0f, 500.0f, 600.0f, 700.0f, 800.0f, 900.0f,
                              1000.0f, 2000.0f, 3000.0f, 4000.0f, 5000.0f, 6000.0f, 7000.0f, 8000.0f, 9000.0f,
                              10000.0f, 20000.0f });
    EXPECT_EQ (mHzToDraw, hz);

    // Derived from the full list, so the two may differ just in the 20 Hz entry at index 0.
    auto withoutFirst = hz;
    withoutFirst.remove (0);
    EXPECT_EQ (HZ_TO_DRAW, withoutFirst);   // 27 lines from 30 Hz
    EXPECT_FALSE (mHzToDraw.contains (15000.0f));

    EXPECT_EQ (mTextHzToDrawFloat, floats ({ 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f }));
    // Paired by index with the frequencies above: entry 5 is 1000 Hz there and "1k" here.
    EXPECT_EQ (mTextHzToDrawString, juce::Array<juce::String> ({ "20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k" }));
}

TEST (QVXDisplayScalesTest, RatioRangeConvertsAlongItsSkewAndSnapsIntoOneToSixtyFour)
{
    const auto& range = QVXDynamicsDisplayHelpers::RATIO_RANGE;
    EXPECT_EQ (range.start, 1.0f);
    EXPECT_EQ (range.end, 64.0f);
    EXPECT_EQ (range.interval, 0.0f);
    // A skew below 1 widens the low end: ratio 2 lies 1/63 of the way up, yet sits at about 0.29
    // of the travel.
    EXPECT_EQ (range.skew, 0.3f);
    EXPECT_FALSE (range.symmetricSkew);

    struct Case { float ratio; float proportion; float tolerance; };
    // A tolerance of 0 demands exact results at both ends of the range.
    for (const auto& c : { Case { 1.0f, 0.0f, 0.0f }, Case { 64.0f, 1.0f, 0.0f },
                           Case { 2.0f, 0.288535f, 1.0e-5f },       // (1 / 63)^0.3
                           Case { 8.0f, 0.517282f, 1.0e-5f },       // (7 / 63)^0.3
                           Case { 7.250392f, 0.5f, 1.0e-5f } })     // 1 + 63 x 0.5^(1 / 0.3)
    {
        SCOPED_TRACE (c.ratio);
        EXPECT_NEAR (range.convertTo0to1 (c.ratio), c.proportion, c.tolerance);
        // The way back raises the proportion to the power 1 / 0.3 and spreads it over 63, which
        // can enlarge small errors. The tolerance grows to 6.4e-4 to match and stays 0 at the
        // ends.
        EXPECT_NEAR (range.convertFrom0to1 (c.proportion), c.ratio, c.tolerance * 64.0f);
    }

    for (const auto& [in, out] : { std::pair { 100.0f, 64.0f }, std::pair { 0.5f, 1.0f }, std::pair { 3.3f, 3.3f } })
        EXPECT_EQ (range.snapToLegalValue (in), out) << in;   // interval 0: clamped, never stepped
}
