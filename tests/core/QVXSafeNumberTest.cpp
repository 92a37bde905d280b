#include "framework/core/QVXSafeNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

// The stored-state and settings tables show long digit runs, infinities and damaged text; these rows
// pin down the spelling rules around them: one sign, blanks only around the number, a whole number
// for an int whatever way it is written.
TEST (QVXSafeNumberTest, ReadsOnlyOneDecimalNumberWithOptionalSignAndBlanksAround)
{
    struct Row { const char* text; std::optional<double> real; std::optional<int> whole; };
    const Row rows[] = {
        { "+5", 5.0, 5 }, { "-.5", -0.5, {} }, { ".5", 0.5, {} }, { "5.", 5.0, 5 }, { "-0", 0.0, 0 },
        { "1E+2", 100.0, 100 }, { "7.0", 7.0, 7 }, { "0.7e1", 7.0, 7 }, { "7.5", 7.5, {} },
        { " \t7\r\n", 7.0, 7 }, { "1e-320", 1.0e-320, {} },
        { "+-1", {}, {} }, { "-+1", {}, {} }, { ".", {}, {} }, { "-", {}, {} }, { "e5", {}, {} },
        { "1e2.5", {}, {} }, { "1 000", {}, {} }, { "1,5", {}, {} }, { "0x1p3", {}, {} },
        { "infinity", {}, {} }, { "NaN", {}, {} },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        EXPECT_EQ (QVXSafeNumber::readDouble (juce::String (row.text)), row.real);
        EXPECT_EQ (QVXSafeNumber::readInt (juce::String (row.text), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()),
                   row.whole);
    }

    EXPECT_EQ (QVXSafeNumber::readDouble (juce::String ("0.25"), 0.25, 4.0), 0.25);
    EXPECT_EQ (QVXSafeNumber::readDouble (juce::String ("0.2499999"), 0.25, 4.0), std::nullopt);
    EXPECT_EQ (QVXSafeNumber::readInt (juce::String ("3"), 0, 2), std::nullopt);
}

TEST (QVXSafeNumberTest, NumbersAVarHoldsAndFlagsAsWordsOrNumbersAndLogQuotesCut)
{
    const auto infinity = std::numeric_limits<double>::infinity();
    const juce::var bigInt64 (juce::int64 { 1 } << 40);

    EXPECT_EQ (QVXSafeNumber::readDouble (juce::var (7)), 7.0);
    EXPECT_EQ (QVXSafeNumber::readDouble (bigInt64), 1099511627776.0);
    EXPECT_EQ (QVXSafeNumber::readInt (bigInt64, 0, std::numeric_limits<int>::max()), std::nullopt);
    EXPECT_EQ (QVXSafeNumber::readInt (juce::var (true), 0, 1), 1);
    EXPECT_EQ (QVXSafeNumber::readDouble (juce::var (infinity)), std::nullopt);
    EXPECT_EQ (QVXSafeNumber::readDouble (juce::var()), std::nullopt);
    EXPECT_EQ (QVXSafeNumber::readDouble (juce::var (juce::Array<juce::var> { 1 })), std::nullopt);

    struct Row { juce::var value; std::optional<bool> flag; };
    for (const auto& row : { Row { " YES ", true }, Row { "False", false }, Row { "no", false }, Row { "2", true },
                             Row { "0.0", false }, Row { 3.0, true }, Row { "maybe", {} }, Row { "-2147483648", true },
                             Row { juce::var(), {} } })
        EXPECT_EQ (QVXSafeNumber::readBool (row.value), row.flag) << row.value.toString();

    // A damaged value of a megabyte is logged by its start.
    EXPECT_EQ (QVXSafeNumber::quoteForLog (juce::String::repeatedString ("9", 1000)),
               "\"" + juce::String::repeatedString ("9", 40) + "\"... (1000 characters)");
}

// Typed text: the number it starts with. Beyond a double's range the size of the number, not the sign
// of its exponent, tells which way it lies: too small reads as 0, too large as the infinity of its sign.
TEST (QVXSafeNumberTest, TypedTextReadsTheNumberItStartsWithAndKeepsTheDirectionBeyondTheRange)
{
    const auto infinity = std::numeric_limits<double>::infinity();
    const auto zeros = [] (int count) { return std::string (static_cast<std::size_t> (count), '0'); };

    struct Row { std::string text; std::optional<double> value; };
    const Row rows[] = {
        { " 440 Hz", 440.0 }, { "+3.5dB", 3.5 }, { "-.25%", -0.25 }, { "2e3k", 2000.0 }, { "7e", 7.0 }, { "7e-", 7.0 },
        { "1e999", infinity }, { "-1e999", -infinity }, { "1e-999", 0.0 }, { "-1e-999", 0.0 },
        { "0." + zeros (323) + "1", 0.0 },                        // 1e-324
        { "-0." + zeros (323) + "1", 0.0 },
        { "1" + zeros (400) + "e-1", infinity },                  // 1e399
        { "-1" + zeros (400) + "e-1", -infinity },
        { "0." + zeros (400) + "1e400", 0.1 },                    // in range once the exponent is applied
        { "1" + zeros (400) + "e-99999999999999999999999", 0.0 }, // an exponent longer than any count
        { "0.0" + zeros (50) + "e999999", 0.0 },
        { "inf", infinity }, { "-Infinity", -infinity },
        { "", std::nullopt }, { "abc", std::nullopt }, { "-", std::nullopt }, { ".", std::nullopt }, { "e5", std::nullopt },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text.substr (0, 40));
        EXPECT_EQ (QVXSafeNumber::readLeadingDouble (juce::String (row.text)), row.value);
    }

    EXPECT_TRUE (std::isnan (QVXSafeNumber::readLeadingDouble (juce::String ("nan")).value_or (0.0)));
    EXPECT_EQ (QVXSafeNumber::readLeadingFloat (juce::String ("1" + zeros (400) + "e-1")), std::numeric_limits<float>::max());
    EXPECT_EQ (QVXSafeNumber::readLeadingFloat (juce::String ("-0." + zeros (323) + "1")), 0.0f);
}

// A typed number's decimal separator is a point, or a comma where the number holds no point: the
// values' own texts never group digits. Stored numbers keep the point alone (the first test).
TEST (QVXSafeNumberTest, TypedTextTakesADecimalCommaWhereTheNumberHoldsNoPoint)
{
    const auto zeros = [] (int count) { return std::string (static_cast<std::size_t> (count), '0'); };

    struct Row { std::string text; std::optional<double> value; };
    const Row rows[] = {
        { "1,5 kHz", 1.5 }, { "-3,5 dB", -3.5 }, { "+0,25%", 0.25 }, { ",5", 0.5 }, { "-,5", -0.5 }, { "5,", 5.0 },
        { "1,5e3", 1500.0 }, { "1,5,3", 1.5 }, { "1.5,3", 1.5 }, { "1,000.5", 1.0 }, { "1,.5", 1.0 },
        { "0," + zeros (323) + "1", 0.0 },                        // 1e-324
        { "1" + zeros (400) + ",5", std::numeric_limits<double>::infinity() },
        { ",", std::nullopt }, { "-,", std::nullopt }, { ",e5", std::nullopt },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text.substr (0, 40));
        EXPECT_EQ (QVXSafeNumber::readLeadingDouble (juce::String (row.text)), row.value);
    }

    EXPECT_EQ (QVXSafeNumber::readLeadingFloat (juce::String ("37,9")), 37.9f);
    EXPECT_EQ (QVXSafeNumber::readDouble (juce::String ("0,5")), std::nullopt);
}
