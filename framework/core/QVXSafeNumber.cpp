#include "framework/core/QVXSafeNumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace
{
bool isBlank (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

/** The decimal number of [begin, end), blanks around it allowed. std::from_chars reads any number of
    digits and any exponent without overflowing, and answers out of range for what a double cannot
    hold; it takes no '+' and does read "inf" and "nan", so the sign and the first digit are checked
    here. */
std::optional<double> parseDecimal (const char* begin, const char* end) noexcept
{
    while (begin != end && isBlank (*begin))
        ++begin;
    while (end != begin && isBlank (*(end - 1)))
        --end;

    const auto* digits = begin;
    if (digits != end && (*digits == '+' || *digits == '-'))
        ++digits;

    if (digits == end || ! (isDigit (*digits) || *digits == '.'))
        return std::nullopt;

    const auto* first = *begin == '+' ? digits : begin;
    double value = 0.0;
    const auto [next, error] = std::from_chars (first, end, value);

    if (error != std::errc() || next != end || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

std::optional<double> withinRange (std::optional<double> value, double minimum, double maximum) noexcept
{
    if (! value.has_value() || *value < minimum || *value > maximum)
        return std::nullopt;
    return value;
}

std::optional<int> wholeWithinRange (std::optional<double> value, int minimum, int maximum) noexcept
{
    // Within [minimum, maximum], an int, the cast below is exact.
    if (! value.has_value() || std::trunc (*value) != *value || *value < minimum || *value > maximum)
        return std::nullopt;
    return static_cast<int> (*value);
}

/** A number the var holds as a number; none for text and everything else. */
std::optional<double> heldNumber (const juce::var& value) noexcept
{
    if (value.isInt() || value.isInt64() || value.isBool())
        return static_cast<double> (static_cast<juce::int64> (value));

    if (value.isDouble() && std::isfinite (static_cast<double> (value)))
        return static_cast<double> (value);

    return std::nullopt;
}

int toIntBound (double bound) noexcept
{
    return static_cast<int> (juce::jlimit (static_cast<double> (std::numeric_limits<int>::min()),
                                           static_cast<double> (std::numeric_limits<int>::max()),
                                           std::round (bound)));
}
} // namespace

namespace QVXSafeNumber
{
std::optional<double> readDouble (const juce::String& text, double minimum, double maximum)
{
    // JUCE keeps its strings as UTF-8: the raw pointer is the string's own storage, nothing is copied.
    const auto* begin = text.toRawUTF8();
    return withinRange (parseDecimal (begin, begin + text.getNumBytesAsUTF8()), minimum, maximum);
}

std::optional<double> readDouble (const juce::var& value, double minimum, double maximum)
{
    if (value.isString())
        return readDouble (value.toString(), minimum, maximum);

    return withinRange (heldNumber (value), minimum, maximum);
}

std::optional<double> readLeadingDouble (const juce::String& text)
{
    const auto* p = text.toRawUTF8();
    const auto* const end = p + text.getNumBytesAsUTF8();

    while (p != end && isBlank (*p))
        ++p;

    // The longest beginning that is a decimal number: sign, digits with at most one point, and an
    // exponent only when digits follow its "e".
    const auto* const start = p;
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '+' || *p == '-'))
        ++p;

    // "inf" and "nan" as JUCE's reader took them: a person types "-inf" for the bottom of a decibel
    // range, and a parameter keeps its value for a text that reads as not-a-number.
    const auto startsWith = [p, end] (const char* word)
    {
        return end - p >= 3 && juce::CharacterFunctions::compareIgnoreCaseUpTo (juce::CharPointer_ASCII (p), juce::CharPointer_ASCII (word), 3) == 0;
    };
    if (startsWith ("inf"))
        return negative ? -HUGE_VAL : HUGE_VAL;
    if (startsWith ("nan"))
        return std::numeric_limits<double>::quiet_NaN();

    // The decimal separator: a point, or a comma in a number that holds no point ("1,5 kHz", as most
    // of Europe writes it). The values' own texts never group digits, so a comma there separates
    // no thousands. The same in every locale: a plug-in's locale is its host's, which says nothing
    // of how the user writes.
    const auto* const numberEnd = std::find_if_not (p, end, [] (char c) { return isDigit (c) || c == '.' || c == ','; });
    const auto separator = std::find (p, numberEnd, '.') == numberEnd ? ',' : '.';

    // The power of ten of the first non-zero digit, from where it stands around the point: a number
    // beyond a double's range is too large when it is positive, too small when it is negative.
    constexpr long long powerBound = 1'000'000'000'000LL;
    long long power = 0;
    int digits = 0;
    bool point = false, significant = false;

    for (; p != end && (isDigit (*p) || (*p == separator && ! point)); ++p)
    {
        if (*p == separator)
        {
            point = true;
            continue;
        }

        ++digits;

        if (! significant && *p != '0')
        {
            significant = true;
            power = point ? power - 1 : 0;   // after the point, below the zeros counted so far
        }
        else if (significant && ! point)
        {
            power = std::min (power + 1, powerBound);
        }
        else if (! significant && point)
        {
            power = std::max (power - 1, -powerBound);
        }
    }

    if (digits == 0)
        return std::nullopt;

    if (p != end && (*p == 'e' || *p == 'E'))
    {
        const auto* exponent = p + 1;
        const bool negativeExponent = exponent != end && *exponent == '-';
        if (exponent != end && (*exponent == '+' || *exponent == '-'))
            ++exponent;

        if (exponent != end && isDigit (*exponent))
        {
            long long exponentValue = 0;
            for (p = exponent; p != end && isDigit (*p); ++p)
                exponentValue = std::min (exponentValue * 10 + (*p - '0'), powerBound);

            power += negativeExponent ? -exponentValue : exponentValue;
        }
    }

    const auto* first = *start == '+' ? start + 1 : start;
    const auto* last = p;

    // std::from_chars reads a point only, whatever the locale.
    std::string withPoint;
    if (point && separator == ',')
    {
        withPoint.assign (first, last);
        std::replace (withPoint.begin(), withPoint.end(), ',', '.');
        first = withPoint.data();
        last = first + withPoint.size();
    }

    double value = 0.0;
    const auto [next, error] = std::from_chars (first, last, value);

    if (error == std::errc::result_out_of_range)
        return power < 0 ? 0.0 : (negative ? -HUGE_VAL : HUGE_VAL);
    if (error != std::errc() || next != last)
        return std::nullopt;
    return value;
}

float readLeadingFloat (const juce::String& text)
{
    constexpr auto largest = static_cast<double> (std::numeric_limits<float>::max());
    return static_cast<float> (juce::jlimit (-largest, largest, readLeadingDouble (text).value_or (0.0)));
}

std::optional<int> readInt (const juce::String& text, int minimum, int maximum)
{
    return wholeWithinRange (readDouble (text), minimum, maximum);
}

std::optional<int> readInt (const juce::var& value, int minimum, int maximum)
{
    if (value.isString())
        return readInt (value.toString(), minimum, maximum);

    // A whole int64 beyond the double's exact range is far outside any int range anyway.
    return wholeWithinRange (heldNumber (value), minimum, maximum);
}

std::optional<bool> readBool (const juce::var& value)
{
    if (value.isBool())
        return static_cast<bool> (value);

    if (value.isString())
    {
        const auto text = value.toString().trim();

        if (text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes"))
            return true;
        if (text.equalsIgnoreCase ("false") || text.equalsIgnoreCase ("no"))
            return false;
    }

    const auto number = readDouble (value);
    if (! number.has_value())
        return std::nullopt;
    return *number != 0.0;
}

std::optional<juce::var> read (const juce::var& stored, const Expected& expected)
{
    switch (expected.kind)
    {
        case Expected::Kind::boolean:
            if (const auto flag = readBool (stored))
                return juce::var (*flag);
            break;

        case Expected::Kind::whole:
            if (const auto whole = readInt (stored, toIntBound (expected.minimum), toIntBound (expected.maximum)))
                return juce::var (*whole);
            break;

        case Expected::Kind::real:
            if (const auto real = readDouble (stored, expected.minimum, expected.maximum))
                return juce::var (*real);
            break;
    }

    return std::nullopt;
}

void readStoredProperties (juce::ValueTree& tree,
                           const std::function<std::optional<Expected> (const juce::Identifier&)>& expectedFor,
                           const std::function<std::optional<juce::var> (const juce::Identifier&, const juce::var&)>& replaceDamaged)
{
    juce::Array<juce::Identifier> names;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.add (tree.getPropertyName (i));

    for (const auto& name : names)
    {
        const auto expected = expectedFor (name);
        if (! expected.has_value())
            continue;

        const auto stored = tree.getProperty (name);

        if (const auto value = read (stored, *expected))
        {
            tree.setProperty (name, *value, nullptr);
            continue;
        }

        if (const auto replacement = replaceDamaged (name, stored))
            tree.setProperty (name, *replacement, nullptr);
        else
            tree.removeProperty (name, nullptr);
    }
}

juce::String quoteForLog (const juce::var& stored)
{
    constexpr int maximumCharacters = 40;
    const auto text = stored.toString();

    if (text.length() <= maximumCharacters)
        return "\"" + text + "\"";

    return "\"" + text.substring (0, maximumCharacters) + "\"... (" + juce::String (text.length()) + " characters)";
}
} // namespace QVXSafeNumber
