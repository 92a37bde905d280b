#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <limits>
#include <optional>

/** Numbers read from outside (preset files, host states, settings files): decimal text with an
    optional sign, fraction and exponent ("-12", "0.25", "6.5e-3"), blanks around it allowed, or a
    juce::var that already holds a number. JUCE's own conversions (String::getDoubleValue and
    getIntValue, and the var casts built on them) overflow a signed int on a long exponent, wrap long
    digit runs into whatever int comes out, read "inf" and "nan", and take whatever number a text
    starts with. These never overflow and give nothing for anything but a finite number in the
    caller's range: infinities, not-a-number, hexadecimal, empty text, trailing characters, and
    numbers too large or too small for a double. Any thread. */
namespace QVXSafeNumber
{
constexpr double lowest = std::numeric_limits<double>::lowest();
constexpr double highest = std::numeric_limits<double>::max();

/** The text's number when it is finite and within [minimum, maximum]. */
std::optional<double> readDouble (const juce::String& text, double minimum = lowest, double maximum = highest);
/** A number held by the var (int, int64, bool as 0 or 1, finite double) or its text read as above. */
std::optional<double> readDouble (const juce::var& value, double minimum = lowest, double maximum = highest);

/** A whole number within [minimum, maximum], written as any decimal of that value ("7", "7.0",
    "0.7e1"; a slider's value is stored as a double). */
std::optional<int> readInt (const juce::String& text, int minimum, int maximum);
std::optional<int> readInt (const juce::var& value, int minimum, int maximum);

/** The number a typed text starts with, blanks before it skipped, whatever follows it ("440 Hz",
    "50%", "1.2k"), its decimal separator a point, or a comma where the number holds no point
    ("1,5 kHz"; read the same in every locale): plus or minus infinity for "inf" and for one too large for a double, 0 for one
    too small, not-a-number for "nan"; none when the text starts with none of these. For text a
    person typed, where JUCE's readDoubleValue would overflow on a long exponent. */
std::optional<double> readLeadingDouble (const juce::String& text);

/** readLeadingDouble as a float for a control's typed value: 0 when the text starts with no number,
    and beyond a float's range the largest float of that sign (the cast is undefined there);
    not-a-number stays not-a-number. */
float readLeadingFloat (const juce::String& text);

/** "true", "false", "yes" or "no" in any letter case, or a number (not zero reads as true), as text
    or held by the var. */
std::optional<bool> readBool (const juce::var& value);

/** What a stored property must hold: a bool, a whole number or any number, within a range. */
struct Expected
{
    enum class Kind { boolean, whole, real };

    Kind kind;
    double minimum = lowest;
    double maximum = highest;
};

/** The stored value read as expected, as a var of that kind (bool, int or double); none when it is
    not such a value. */
std::optional<juce::var> read (const juce::var& stored, const Expected& expected);

/** For a tree read from outside: each property that expectedFor names a kind for becomes a var of
    that kind. One that is not such a value is handed to replaceDamaged (which may log it) and takes
    the value it answers, or is removed (so it reads as missing) when it answers none. Other
    properties and the children stay as they are. */
void readStoredProperties (juce::ValueTree& tree,
                           const std::function<std::optional<Expected> (const juce::Identifier&)>& expectedFor,
                           const std::function<std::optional<juce::var> (const juce::Identifier&, const juce::var&)>& replaceDamaged);

/** The stored value for a log line: its text in quotes, cut after a few dozen characters. */
juce::String quoteForLog (const juce::var& stored);
} // namespace QVXSafeNumber
