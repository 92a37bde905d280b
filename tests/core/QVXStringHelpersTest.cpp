/*
 * Checks the letter-case conversions of QVXStringHelpers, the list of words with a spelling of
 * their own, and the symbol constants. A table of inputs runs through convertCase, which picks the
 * conversion from a QVXTextCase value. Further tests call the conversions directly, to reach the
 * trim flag and to try every listed word in both. The last test compares each symbol string with
 * its code point, so a source file read in the wrong encoding would show up.
 */
#include "framework/core/QVXStringHelpers.h"

#include "framework/constants/QVXSpecialCharacters.h"
#include "framework/constants/QVXTextCaseSpecialWords.h"

#include <gtest/gtest.h>

namespace
{
// One row of the table: the input, the conversion to apply and the exact text expected, outer
// blanks included.
struct CaseExample
{
    const char* input;
    QVXTextCase textCase;
    const char* expected;
};

// GoogleTest finds this overload through the namespace of CaseExample and uses it to describe a
// failing row. Without it the row would be shown as raw bytes, pointers among them.
void PrintTo (const CaseExample& example, std::ostream* os)
{
    *os << "\"" << example.input << "\" case " << static_cast<int> (example.textCase);
}

class QVXStringHelpersCases : public testing::TestWithParam<CaseExample> {};
} // namespace

TEST_P (QVXStringHelpersCases, ConvertsAsTheCaseRulesSay)
{
    // The expected literal is turned into a juce::String so that the characters are compared.
    EXPECT_EQ (QVXStringHelpers::convertCase (GetParam().input, GetParam().textCase), juce::String (GetParam().expected));
}

using TC = QVXTextCase;

// Outer blanks stay in the Unchanged row, while the capitalized and sentence rows lose them;
// blanks between words are kept, as in "MP3  Export". In a sentence the capital goes to the first
// letter even when digits or dashes come before it, so "-- 2 FAST" gives "-- 2 Fast". Plain lower
// and upper case do not restore special words. A value outside the enum, here 7 and -1, returns
// the input as it is.
INSTANTIATE_TEST_SUITE_P (Table, QVXStringHelpersCases, testing::Values (
    CaseExample { "  Mixed Text ", TC::Unchanged, "  Mixed Text " },
    CaseExample { "Mixed LFO", TC::LowerCase, "mixed lfo" },
    CaseExample { "Mixed lfo", TC::UpperCase, "MIXED LFO" },
    // Words start after white space or punctuation; a digit takes the capital of its word.
    CaseExample { "rock-n-roll", TC::CapitalizedCase, "Rock-N-Roll" },
    CaseExample { "(hello", TC::CapitalizedCase, "(Hello" },
    CaseExample { "don't", TC::CapitalizedCase, "Don'T" },
    CaseExample { "3d view", TC::CapitalizedCase, "3d View" },
    CaseExample { "  LFO RATE  ", TC::CapitalizedCase, "Lfo Rate" },
    CaseExample { "LFO RATE", TC::CapitalizedCaseWithSpecialWords, "LFO Rate" },
    CaseExample { "12 DB", TC::CapitalizedCaseWithSpecialWords, "12 dB" },
    CaseExample { "10 KHZ hp", TC::CapitalizedCaseWithSpecialWords, "10 kHz HP" },
    // Only whole space-separated pieces are special words.
    CaseExample { "LFO:", TC::CapitalizedCaseWithSpecialWords, "Lfo:" },
    CaseExample { "LFO-2", TC::CapitalizedCaseWithSpecialWords, "Lfo-2" },
    CaseExample { "(dB)", TC::CapitalizedCaseWithSpecialWords, "(Db)" },
    CaseExample { "mp3  export", TC::CapitalizedCaseWithSpecialWords, "MP3  Export" },
    CaseExample { "  LFO RATE ", TC::SentenceCase, "Lfo rate" },
    CaseExample { "  LFO RATE ", TC::SentenceCaseWithSpecialWords, "LFO rate" },
    CaseExample { "3 BANDS", TC::SentenceCase, "3 Bands" },
    CaseExample { "-- 2 FAST", TC::SentenceCase, "-- 2 Fast" },
    CaseExample { "fast  midi", TC::SentenceCaseWithSpecialWords, "Fast  MIDI" },
    CaseExample { " 12-34! ", TC::CapitalizedCase, "12-34!" },
    CaseExample { " 12-34! ", TC::SentenceCaseWithSpecialWords, "12-34!" },
    CaseExample { "", TC::CapitalizedCaseWithSpecialWords, "" },
    CaseExample { "", TC::SentenceCaseWithSpecialWords, "" },
    CaseExample { "  ", TC::SentenceCase, "" },
    CaseExample { "Keep ME", static_cast<TC> (7), "Keep ME" },
    CaseExample { "Keep ME", static_cast<TC> (-1), "Keep ME" }));

// The second argument turns special words on and the third trims. All three calls use the same
// input, so the first and second differ only in "LFO" against "Lfo", the first and third only in
// the outer blanks.
TEST (QVXStringHelpersTest, TrimFlagOnlyDecidesWhetherOuterSpaceStays)
{
    EXPECT_EQ (QVXStringHelpers::toCapitalizedCase ("  lfo rate ", true, false), "  LFO Rate ");
    EXPECT_EQ (QVXStringHelpers::toCapitalizedCase ("  lfo rate ", false, false), "  Lfo Rate ");
    EXPECT_EQ (QVXStringHelpers::toCapitalizedCase ("  lfo rate ", true, true), "LFO Rate");
}

TEST (QVXStringHelpersTest, EverySpecialWordIsRestoredFromAnyCase)
{
    // Pins the size of the list: adding or removing a word means changing this number too.
    ASSERT_EQ (QVXTextCaseSpecialWords.size(), 30);

    for (const auto& word : QVXTextCaseSpecialWords)
    {
        SCOPED_TRACE (word);
        // The word stands second here and in capitals, first in the next check and in small
        // letters, so neither its place nor its case may matter. For "dB" the two inputs are "x
        // DB" and "db x", giving "X dB" and "dB x".
        EXPECT_EQ (QVXStringHelpers::toCapitalizedCase ("x " + word.toUpperCase(), true, true), "X " + word);
        EXPECT_EQ (QVXStringHelpers::toSentenceCase (word.toLowerCase() + " x", true), word + " x");
    }
}

TEST (QVXSpecialCharactersTest, SymbolsAreTheirCodePoints)
{
    // Holds a reference, so each row looks at the constant itself and not at a copy.
    struct Symbol { const juce::String& text; juce::juce_wchar codePoint; };
    const Symbol symbols[] = {
        { QVXSpecialCharacters::BulletPoint, 0x2022 }, { QVXSpecialCharacters::EmDash, 0x2014 },
        { QVXSpecialCharacters::LightIcon, 0x2600 }, { QVXSpecialCharacters::WarningIcon, 0xE131 },
        { QVXSpecialCharacters::SolidStar, 0x2605 }, { QVXSpecialCharacters::SolidHeart, 0x2665 },
        { QVXSpecialCharacters::DegreesSymbol, 0x00B0 }, { QVXSpecialCharacters::MultiplySymbol, 0x00D7 },
        { QVXSpecialCharacters::InfinitySymbol, 0x221E }, { QVXSpecialCharacters::PlusMinusSign, 0x00B1 },
        { QVXSpecialCharacters::LeftArrow, 0x2190 }, { QVXSpecialCharacters::UpArrow, 0x2191 },
        { QVXSpecialCharacters::RightArrow, 0x2192 }, { QVXSpecialCharacters::DownArrow, 0x2193 },
        { QVXSpecialCharacters::UpRightArrow, 0x2197 }, { QVXSpecialCharacters::RightLongArrow, 0x27F6 },
        { QVXSpecialCharacters::LeftLongArrow, 0x27F5 }, { QVXSpecialCharacters::RightLeftArrow, 0x2194 },
        { QVXSpecialCharacters::RightLeftLongArrow, 0x27F7 }, { QVXSpecialCharacters::UpDownArrow, 0x2195 },
        { QVXSpecialCharacters::SharpSymbol, 0x266F }, { QVXSpecialCharacters::DoubleSharpSymbol, 0x1D12A },
        { QVXSpecialCharacters::FlatSymbol, 0x266D }, { QVXSpecialCharacters::DoubleFlatSymbol, 0x1D12B },
    };

    for (const auto& symbol : symbols)
    {
        SCOPED_TRACE (testing::Message() << std::hex << symbol.codePoint);
        // juce::String counts characters, not bytes, so a symbol beyond U+FFFF such as 0x1D12A
        // also has length 1. Asserted first, because comparing the first character says nothing
        // about any that follow.
        ASSERT_EQ (symbol.text.length(), 1);
        EXPECT_EQ (symbol.text[0], symbol.codePoint);
    }

    // Three blanks, so it cannot be a row of the one-character table above.
    EXPECT_EQ (QVXSpecialCharacters::Indent, "   ");
}
