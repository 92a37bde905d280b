/*
 * Checks the converters between parameter values and the text shown for them, and the logarithmic
 * curve behind frequency ranges. A converter is built from a range and called in three ways: a
 * value and a flag give the text with or without its unit, a string gives a value, and a value
 * alone gives the name of the unit. expectTexts and expectReads run tables of cases through the
 * first two. The last tests feed in malformed text and check the curve in both directions.
 */
#include "framework/constants/QVXSpecialCharacters.h"
#include "framework/parameters/QVXParameterCustomCurve_Hz.h"
#include "framework/parameters/QVXTextToValue.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using Range = juce::NormalisableRange<double>;

    const juce::String minusInfinity = "-" + QVXSpecialCharacters::InfinitySymbol;
    const juce::String degrees = QVXSpecialCharacters::DegreesSymbol;

    struct TextCase { float value; const char* withUnit; const char* withoutUnit; };
    struct ReadCase { const char* text; float value; };

    // Runs each value with and without its unit. The expected text goes through CharPointer_UTF8
    // because a juce::String built from a plain char pointer expects ASCII, and the infinity sign
    // takes three bytes.
    template <typename Converter>
    void expectTexts (const Converter& converter, std::initializer_list<TextCase> cases)
    {
        for (const auto& c : cases)
        {
            EXPECT_EQ (converter (c.value, true), juce::String (juce::CharPointer_UTF8 (c.withUnit))) << c.value;
            EXPECT_EQ (converter (c.value, false), juce::String (juce::CharPointer_UTF8 (c.withoutUnit))) << c.value;
        }
    }

    // Compares with EXPECT_FLOAT_EQ, which allows a few units in the last place, since reading may
    // divide or scale the number.
    template <typename Converter>
    void expectReads (const Converter& converter, std::initializer_list<ReadCase> cases)
    {
        for (const auto& c : cases)
            EXPECT_FLOAT_EQ (converter (juce::String (juce::CharPointer_UTF8 (c.text))), c.value) << c.text;
    }

    // Text that is not a number, or is one in an odd spelling: reads as something in range, never crashes.
    const char* const malformedTexts[] { "", "   ", "abc", "--5", "1e999", "-1e999", "1e300", "-1e300",
                                         "65e8333333134651184", "-1e99999999999", "1e-99999999999", "inf", "-INF", "\xe2\x88\x9e", "12..3", "%" };
} // namespace

TEST (QVXTextToValueTest, DecibelTextsAndReads)
{
    const QVXTextToValue_Decibel dB (Range (-60.0, 12.0));
    // Values at or below the threshold of -60 read as minus infinity. -59.96 lies above it and
    // still prints as a number, although it rounds to "-60.0".
    expectTexts (dB, {
        { -60.0f, "-\xe2\x88\x9e dB", "-\xe2\x88\x9e" },
        { -75.0f, "-\xe2\x88\x9e dB", "-\xe2\x88\x9e" },
        { -59.96f, "-60.0 dB", "-60.0" },
        { -0.04f, "0.0 dB", "0.0" },          // no "-0.0"
        { -0.0f, "0.0 dB", "0.0" },
        { 12.0f, "12.0 dB", "12.0" },
        { 3.25f, "3.2 dB", "3.2" },
    });
    // Numbers outside the range are limited to it, and text without a number reads as 0 dB. Both
    // spellings of minus infinity give the bottom of the range, and the positive sign gives the
    // top.
    expectReads (dB, { { "-100", -60.0f }, { "+3.5dB", 3.5f }, { " 6 dB", 6.0f }, { "40", 12.0f }, { "abc", 0.0f },
                       { "-inf", -60.0f }, { "-\xe2\x88\x9e dB", -60.0f }, { " -\xe2\x88\x9e", -60.0f }, { "\xe2\x88\x9e", 12.0f } });
    EXPECT_EQ (dB (0.0f), "Decibels");
}

// A start of -96 becomes the threshold itself, -24.5 is cut to -24, and a shallow start such as
// -20 leaves it at -60. With a threshold of -96, a level of -90 dB still shows as a number.
TEST (QVXTextToValueTest, DecibelInfinityThresholdFollowsADeepRangeStart)
{
    EXPECT_FLOAT_EQ (QVXTextToValue_Decibel (Range (-96.0, 0.0)).infinityThreshold, -96.0f);
    EXPECT_FLOAT_EQ (QVXTextToValue_Decibel (Range (-24.5, 0.0)).infinityThreshold, -24.0f);   // toward zero
    EXPECT_FLOAT_EQ (QVXTextToValue_Decibel (Range (-20.0, 0.0)).infinityThreshold, -60.0f);
    EXPECT_EQ (QVXTextToValue_Decibel (Range (-96.0, 0.0)) (-90.0f, true), "-90.0 dB");
}

TEST (QVXTextToValueTest, HertzTextsSwitchToKilohertzAtOneThousand)
{
    const QVXTextToValue_Hz hz (Range (0.0, 20000.0));
    // The number of decimals shrinks as the value grows: two below 10, one below 100, then none.
    // The choice is made before rounding, so 9.999 gives "10.00" and not "10.0". From 1000 on the
    // value is divided first and the same steps apply: 12000 becomes 12 and prints as "12.0 kHz".
    expectTexts (hz, {
        { 0.0f, "0.00 Hz", "0.00" },
        { -0.0f, "0.00 Hz", "0.00" },
        { 1.0e-39f, "0.00 Hz", "0.00" },       // a denormal is written as zero, never "-0.00"
        { 9.999f, "10.00 Hz", "10.00" },
        { 0.25f, "0.25 Hz", "0.25" },
        { 42.34f, "42.3 Hz", "42.3" },
        { 650.0f, "650 Hz", "650" },
        { 999.6f, "1000 Hz", "1000" },         // still hertz below 1000
        { 1234.5f, "1.23 kHz", "1.23" },
        { 1500.0f, "1.50 kHz", "1.50" },
        { 12000.0f, "12.0 kHz", "12.0" },
    });
    EXPECT_EQ (hz (999.6f), "Hertz");
    EXPECT_EQ (hz (1000.0f), "KiloHertz");
    // The sign is kept in the comparison with 1000, so a large negative value stays in hertz.
    EXPECT_EQ (hz (-5000.0f), "Hertz");
}

TEST (QVXTextToValueTest, HertzReadsKilohertzWithAnyK)
{
    const QVXTextToValue_Hz hz (Range (40.0, 10000.0));
    // A "k" in either case multiplies by 1000 before the limits apply: "20k" is 20000 and ends at
    // 10000. Text without a number counts as 0 and ends at the lower limit of 40.
    expectReads (hz, {
        { "2.5k", 2500.0f }, { "2.5 kHz", 2500.0f }, { "2.5K", 2500.0f }, { "650", 650.0f },
        { "650 Hz", 650.0f }, { "20k", 10000.0f }, { "3", 40.0f }, { "k", 40.0f }, { "nonsense", 40.0f },
    });
    EXPECT_FLOAT_EQ (QVXTextToValue_Hz (Range (0.01f, 20.0)) (juce::String ("20k")), 20.0f);
}

TEST (QVXTextToValueTest, PercentFamilies)
{
    // Percent is a plain factor of 100 whatever the range is, so -0.3 reads "-30%". The range
    // matters when text is read, where "150" is limited to 1.0.
    const QVXTextToValue_Percent percent (Range (-1.0, 1.0));
    expectTexts (percent, { { 0.5f, "50%", "50" }, { -0.3f, "-30%", "-30" }, { 1.0f, "100%", "100" }, { 0.0f, "0%", "0" } });
    expectReads (percent, { { "150", 1.0f }, { "-30%", -0.3f }, { "12.5 %", 0.125f }, { "-500", -1.0f } });
    EXPECT_EQ (percent (0.5f), "Percent");

    // PercentScaled measures the position within the range instead: 0.4995 / 0.999 is 50%, and
    // reading "50" goes back to 0.4995.
    const QVXTextToValue_PercentScaled scaled (Range (0.0, static_cast<double> (0.999f)));
    expectTexts (scaled, { { 0.4995f, "50%", "50" }, { 0.999f, "100%", "100" }, { 0.0f, "0%", "0" }, { -0.0f, "0%", "0" } });
    expectReads (scaled, { { "50", 0.4995f }, { "120", 0.999f }, { "-10", 0.0f }, { "0%", 0.0f } });
    EXPECT_EQ (scaled (0.5f), "Percent");

    // With a range from -1 to 1 the value 0 lies halfway and reads "50%", while "25" gives -1 +
    // 0.25 * 2 = -0.5. The plain percent converter would show 0% and read 0.25.
    const QVXTextToValue_PercentScaled aroundZero (Range (-1.0, 1.0));
    EXPECT_EQ (aroundZero (0.0f, true), "50%");
    EXPECT_FLOAT_EQ (aroundZero (juce::String ("25")), -0.5f);
}

// The value is multiplied by 360 for display, so 0.25 reads as 90 degrees. Reading divides: "-90"
// gives -0.25, and "720" gives 2 turns, limited to 0.5.
TEST (QVXTextToValueTest, DegreesAreAFractionOfATurn)
{
    const QVXTextToValue_Degrees deg (Range (-0.5, 0.5));
    EXPECT_EQ (deg (0.25f, true), "90" + degrees);
    EXPECT_EQ (deg (0.25f, false), "90");
    EXPECT_EQ (deg (-0.5f, true), "-180" + degrees);
    expectReads (deg, { { "-90", -0.25f }, { "720", 0.5f }, { "45\xc2\xb0", 0.125f } });
    EXPECT_EQ (deg (0.0f), "Degrees");
}

TEST (QVXTextToValueTest, GenericNumbersAndSwitches)
{
    // A range from 0 to 1 in steps of 1 is treated as a switch. Other whole-number ranges are not,
    // even one from 0 to 2.
    const QVXTextToValue_Generic toggle (Range (0.0, 1.0, 1.0));
    ASSERT_TRUE (toggle.isToggle);
    EXPECT_EQ (toggle (0.6f, true), "On");
    EXPECT_EQ (toggle (0.4f, true), "Off");
    // Words give the ends of the range, while a number is limited but not snapped, so "0.7" stays
    // 0.7.
    expectReads (toggle, { { "on", 1.0f }, { "OFF", 0.0f }, { "0.7", 0.7f }, { "5", 1.0f } });

    const QVXTextToValue_Generic steps (Range (0.0, 24.0, 1.0));
    EXPECT_FALSE (steps.isToggle);
    EXPECT_EQ (steps (7.4f, true), "7");
    EXPECT_FLOAT_EQ (steps (juce::String ("on")), 0.0f);   // only a switch knows "on"

    const QVXTextToValue_Generic halves (Range (0.0, 24.0, 0.5));
    // With a step of 0.5 the text shows the value as given and does not snap 7.25 to the nearest
    // step.
    EXPECT_EQ (halves (7.25f, true), "7.25");
    EXPECT_FALSE (QVXTextToValue_Generic (Range (0.0, 2.0, 1.0)).isToggle);
}

TEST (QVXTextToValueTest, LFOShapesByNameAndIndex)
{
    const QVXTextToValue_LFOShapes shapes (Range (0.0, 3.0, 1.0));
    // The order is sine, triangle, ramp, square. "Sawtooth" and "pulse" are read as ramp and
    // square, and text that names none of the shapes gives 0, the sine.
    expectReads (shapes, {
        { "Sawtooth", 2.0f }, { "pulse", 3.0f }, { "noise", 0.0f }, { "TRIANGLE", 1.0f }, { "ramp", 2.0f },
        { "square", 3.0f }, { "sine", 0.0f }, { "", 0.0f },
    });
    EXPECT_EQ (shapes (2.4f, true), "Ramp");
    // 3.6 rounds to 4, which is past the last shape, and falls back to the first one instead of
    // stopping at "Square".
    EXPECT_EQ (shapes (3.6f, true), "Sine");
    EXPECT_EQ (shapes (1.0f, false), "Triangle");
    EXPECT_EQ (shapes (-1.0f, true), "Sine");
    EXPECT_EQ (shapes (1.0f), "LFO Shapes");
}

TEST (QVXTextToValueTest, SyncRateInvertedNamesWithAndWithoutTheirUnit)
{
    const QVXTextToValue_SyncRateInverted sync (Range (0.0, 27.0, 1.0));
    struct Case { float value; const char* withUnit; const char* withoutUnit; const char* unit; };
    // The value is rounded to an index into the inverted division list. Dropping the unit removes
    // the word "Bar" but keeps the space before it, so "32 Bar" becomes "32 ". Note values look
    // the same either way. An index past the last entry, 30, a negative one or NaN gives empty
    // text, with "Note" as its unit.
    const Case cases[] {
        { 0.0f, "32 Bar", "32 ", "Bar" },
        { 8.0f, "1.5 Bar", "1.5 ", "Bar" },
        { 12.0f, "1/2", "1/2", "Note" },
        { 13.0f, "1/4 D", "1/4 D", "Note" },
        { 11.0f, "1/1 T", "1/1 T", "Note" },
        { 27.4f, "1/64", "1/64", "Note" },
        { 7.5f, "1.5 Bar", "1.5 ", "Bar" },   // halves away from zero
        { 31.0f, "", "", "Note" },
        { -1.0f, "", "", "Note" },
        { std::numeric_limits<float>::quiet_NaN(), "", "", "Note" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (sync (c.value, true), c.withUnit) << c.value;
        EXPECT_EQ (sync (c.value, false), c.withoutUnit) << c.value;
        EXPECT_EQ (sync (c.value), c.unit) << c.value;
    }
}

TEST (QVXTextToValueTest, SyncRateInvertedReadsNamesIgnoringCaseAndSpaces)
{
    const QVXTextToValue_SyncRateInverted sync (Range (0.0, 27.0, 1.0));
    // Text is matched against the names and never taken as an index, so "7" does not select entry
    // 7. Unknown text gives 0, which is also the index of "32 Bar", so the result does not tell
    // the two apart.
    expectReads (sync, {
        { "1 bar", 9.0f }, { "1/4d", 13.0f }, { "1.5BAR", 8.0f }, { "2 BAR", 7.0f }, { "2bar", 7.0f },
        { "1/128", 30.0f },          // in the list although beyond the rate's range: no clamp here
        { "1 Bar D", 0.0f },         // not one of the names
        { "1 Bar T", 0.0f },
        { "7", 0.0f },
        { "", 0.0f },
    });
}

TEST (QVXTextToValueTest, MalformedTextNeverLeavesTheRange)
{
    const QVXTextToValue_Decibel dB (Range (-60.0, 12.0));
    const QVXTextToValue_Hz hz (Range (40.0, 10000.0));
    const QVXTextToValue_Percent percent (Range (-1.0, 1.0));
    const QVXTextToValue_PercentScaled scaled (Range (0.0, 1.0));
    const QVXTextToValue_Degrees deg (Range (-0.5, 0.5));
    const QVXTextToValue_LFOShapes shapes (Range (0.0, 3.0, 1.0));
    const QVXTextToValue_SyncRateInverted sync (Range (0.0, 27.0, 1.0));

    // The texts include exponents far beyond what a double can hold. Comparisons with NaN are
    // false, so these checks also reject a converter that returns NaN.
    for (const auto* raw : malformedTexts)
    {
        const auto text = juce::String (juce::CharPointer_UTF8 (raw));
        SCOPED_TRACE (text);
        EXPECT_TRUE (dB (text) >= -60.0f && dB (text) <= 12.0f);
        EXPECT_TRUE (hz (text) >= 40.0f && hz (text) <= 10000.0f);
        EXPECT_TRUE (percent (text) >= -1.0f && percent (text) <= 1.0f);
        EXPECT_TRUE (scaled (text) >= 0.0f && scaled (text) <= 1.0f);
        EXPECT_TRUE (deg (text) >= -0.5f && deg (text) <= 0.5f);
        EXPECT_TRUE (shapes (text) >= 0.0f && shapes (text) <= 3.0f);
        // The bound is 30, the last index of the list, and not the range end of 27, because names
        // are looked up without limiting.
        EXPECT_TRUE (sync (text) >= 0.0f && sync (text) <= 30.0f);
    }
}

TEST (QVXTextToValueTest, CustomCurveIsLogarithmicOverThreeDecades)
{
    const QVXParameterCustomCurve_Hz curve (3.0f);
    // The conversion functions take start, end and then the value, the order
    // juce::NormalisableRange uses for its own.
    const auto to = curve.to0to1();
    const auto from = curve.from0to1();

    EXPECT_DOUBLE_EQ (to (40.0, 10000.0, 40.0), 0.0);
    EXPECT_DOUBLE_EQ (to (40.0, 10000.0, 10000.0), 1.0);
    // Halfway along three decades: (10^1.5 - 1) / 999 = 0.03065, and 40 + 0.03065 * 9960 is about
    // 345.
    EXPECT_NEAR (from (40.0, 10000.0, 0.5), 345.0, 1.0);
    EXPECT_NEAR (to (40.0, 10000.0, 650.0), 0.5979, 1.0e-4);
    EXPECT_DOUBLE_EQ (from (40.0, 10000.0, 0.0), 40.0);
    EXPECT_NEAR (from (40.0, 10000.0, 1.0), 10000.0, 1.0e-3);

    // Each decade of the span takes a third of the travel.
    EXPECT_NEAR (to (0.0, 999.0, 9.0), 1.0 / 3.0, 1.0e-6);
    // With a span of 999 the curve reduces to log10 (1 + value) / 3, so 99 gives log10 (100) / 3 =
    // 2/3.
    EXPECT_NEAR (to (0.0, 999.0, 99.0), 2.0 / 3.0, 1.0e-6);

    for (const double p : { 0.0, 0.1, 0.25, 0.5, 0.75, 0.9, 1.0 })
        EXPECT_NEAR (to (0.01f, 20.0, from (0.01f, 20.0, p)), p, 1.0e-5) << p;
}

// When a range crosses zero, each side gets half of the travel and its own curve, even if the
// sides differ in length: from -50 to 200, position 0 is -50, 0.5 is zero and 1 is 200.
TEST (QVXTextToValueTest, CustomCurveAroundZeroPutsZeroInTheMiddle)
{
    // 2.5 checks that the number of decades need not be whole.
    for (const float decades : { 2.0f, 3.0f, 2.5f })
    {
        SCOPED_TRACE (decades);
        const QVXParameterCustomCurve_Hz curve (decades);
        const auto to = curve.to0to1();
        const auto from = curve.from0to1();

        EXPECT_NEAR (to (-100.0, 100.0, 0.0), 0.5, 1.0e-7);
        EXPECT_NEAR (to (-100.0, 100.0, 100.0), 1.0, 1.0e-6);
        EXPECT_NEAR (to (-100.0, 100.0, -100.0), 0.0, 1.0e-6);
        EXPECT_NEAR (from (-100.0, 100.0, 0.5), 0.0, 1.0e-6);
        EXPECT_NEAR (from (-50.0, 200.0, 1.0), 200.0, 1.0e-3);
        EXPECT_NEAR (from (-50.0, 200.0, 0.0), -50.0, 1.0e-3);
        // Two positions on each side of the middle, so the round trip covers the curves of both
        // halves.
        for (const double p : { 0.05, 0.3, 0.7, 0.95 })
            EXPECT_NEAR (to (-50.0, 200.0, from (-50.0, 200.0, p)), p, 1.0e-5) << p;
    }

    const QVXParameterCustomCurve_Hz curve (3.0f);
    EXPECT_EQ (curve.to0to1() (-10.0, -1.0, -5.0), 0.0);   // an all-negative range has no curve
    EXPECT_EQ (curve.from0to1() (-10.0, -1.0, 0.5), 0.0);
}
