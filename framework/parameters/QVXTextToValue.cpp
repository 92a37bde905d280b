/*
 * Turns parameter values into display text and typed text back into values, one converter per kind
 * of unit. The two-argument call formats a value, the string overload parses, and where there is a
 * one-argument float overload it names the unit. The numeric converters scale to the shown unit,
 * round and append a suffix on request; parsing undoes the scale and keeps the result within the
 * range. The LFO shape and tempo division converters work on list indexes instead and do not
 * consult the range.
 */
#include "framework/parameters/QVXTextToValue.h"

#include "framework/constants/QVXSpecialCharacters.h"
#include "framework/constants/QVXTimeDivisionStrings.h"
#include "framework/core/QVXSafeNumber.h"

#include <cmath>
#include <limits>

namespace
{
    // juce::String's number constructors write through a stream of the C++ global locale, which is
    // the classic one unless the host replaces it (setlocale, the C library's locale, plays no part),
    // so the point is "." and a negative zero keeps its sign ("-0.0"); with 0 places the general form
    // with six significant digits is used ("50", "-0").
    juce::String fixed (double value, int places) { return juce::String (value, places); }
    // Callers round first, because the general form keeps a fraction: 12.5 would print as "12.5".
    juce::String whole (float value)             { return juce::String (static_cast<double> (value), 0); }

    // Not-a-number passes through: a typed "nan" is no value at all, and the parameter keeps its own
    // when it sees one, where a limit would read it as the range's end.
    float clampToRange (const juce::NormalisableRange<double>& range, float value) noexcept
    {
        // The limits are narrowed to float before comparing, so a limited value is exactly the
        // float form of the range's start or end. Comparisons with not-a-number are false, which
        // is how it falls through to the last branch.
        const auto start = static_cast<float> (range.start);
        const auto end = static_cast<float> (range.end);
        return value < start ? start : (value > end ? end : value);
    }

    juce::String withSuffix (juce::String text, bool withUnit, const juce::String& suffix)
    {
        return withUnit ? text + suffix : text;
    }
} // namespace

//==============================================================================
QVXTextToValue_Generic::QVXTextToValue_Generic (juce::NormalisableRange<double> rangeToUse)
    : QVXTextToValueBase (std::move (rangeToUse))
{
    // Reads the base's range, as rangeToUse has already been moved from. Both directions follow
    // this flag, so "On" and "Off" are written and understood for the same ranges.
    isToggle = range.interval == 1.0 && range.start == 0.0 && range.end == 1.0;
}

juce::String QVXTextToValue_Generic::operator() (float value, bool) const
{
    // Halves round away from zero, so 0.5 is "On" and 0.49 is "Off".
    if (isToggle)
        return std::round (value) > 0.0f ? "On" : "Off";
    if (range.interval == 1.0)
    {
        // Limited first: converting a float beyond int (or NaN) is undefined.
        const auto rounded = std::round (value);
        // 2147483520 is the largest float below 2^31; the next one up no longer fits an int.
        // Values beyond these limits, and not-a-number, which fails both comparisons, print as
        // "0".
        return juce::String (rounded >= -2147483520.0f && rounded <= 2147483520.0f ? static_cast<int> (rounded) : 0);
    }
    return fixed (value, 2);
}

float QVXTextToValue_Generic::operator() (const juce::String& text) const
{
    auto value = QVXSafeNumber::readLeadingFloat (text);
    // The words override the number read above. Text with neither word keeps its number, so "1"
    // also switches on.
    if (isToggle)
    {
        if (text.containsIgnoreCase ("On"))
            value = 1.0f;
        else if (text.containsIgnoreCase ("Off"))
            value = 0.0f;
    }
    return clampToRange (range, value);
}

//==============================================================================
juce::String QVXTextToValue_Percent::operator() (float value, bool withUnit) const
{
    // 0.125 becomes 12.5, rounds away from zero to 13 and shows as "13%".
    return withSuffix (whole (std::round (value * 100.0f)), withUnit, "%");
}

juce::String QVXTextToValue_Percent::operator() (float) const { return "Percent"; }

float QVXTextToValue_Percent::operator() (const juce::String& text) const
{
    // Divided before limiting, since the range is in ratios: "250%" is 2.5, which a 0..1 range
    // limits to 1.
    return clampToRange (range, QVXSafeNumber::readLeadingFloat (text) / 100.0f);
}

//==============================================================================
juce::String QVXTextToValue_PercentScaled::operator() (float value, bool withUnit) const
{
    const auto start = static_cast<float> (range.start);
    // The range must have different start and end, as their difference is the divisor below. In a
    // -1..1 range, 0.5 gives 1.5 * 100 / 2 = 75, shown as "75%".
    const auto end = static_cast<float> (range.end);
    // The added positive zero turns a negative zero into "0".
    const auto percent = 0.0f + (value - start) * 100.0f / (end - start);
    return withSuffix (whole (std::round (percent)), withUnit, "%");
}

juce::String QVXTextToValue_PercentScaled::operator() (float) const { return "Percent"; }

float QVXTextToValue_PercentScaled::operator() (const juce::String& text) const
{
    const auto start = static_cast<float> (range.start);
    const auto end = static_cast<float> (range.end);
    auto percent = QVXSafeNumber::readLeadingFloat (text);
    // Limiting the percentage here takes the place of clampToRange. Not-a-number fails both tests
    // and passes through.
    if (percent < 0.0f)
        percent = 0.0f;
    else if (percent > 100.0f)
        percent = 100.0f;
    // The inverse of the formatting: in a -1..1 range, 75 gives 2 * 75 / 100 - 1 = 0.5.
    return (end - start) * percent / 100.0f + start;
}

//==============================================================================
juce::String QVXTextToValue_Degrees::operator() (float value, bool withUnit) const
{
    return withSuffix (whole (std::round (value * 360.0f)), withUnit, QVXSpecialCharacters::DegreesSymbol);
}

juce::String QVXTextToValue_Degrees::operator() (float) const { return "Degrees"; }

float QVXTextToValue_Degrees::operator() (const juce::String& text) const
{
    // Angles are limited, not wrapped: 450 degrees is 1.25 turns, which a 0..1 range turns into 1
    // rather than 0.25.
    return clampToRange (range, QVXSafeNumber::readLeadingFloat (text) / 360.0f);
}

//==============================================================================
QVXTextToValue_Decibel::QVXTextToValue_Decibel (juce::NormalisableRange<double> rangeToUse)
    : QVXTextToValueBase (std::move (rangeToUse))
{
    // Truncation goes towards zero, so a range starting at -60.5 gets the threshold -60 and
    // everything from -60.5 to -60 shows as minus infinity. A range starting at -12 keeps the
    // default, which no value inside it reaches.
    if (range.start <= -24.0)
        infinityThreshold = static_cast<float> (std::trunc (range.start));
}

juce::String QVXTextToValue_Decibel::operator() (float value, bool withUnit) const
{
    if (value <= infinityThreshold)
        return withSuffix ("-" + QVXSpecialCharacters::InfinitySymbol, withUnit, " dB");

    auto text = fixed (value, 1);
    // A small negative value such as -0.04 rounds to "-0.0"; the sign is dropped so that it reads
    // as plain zero.
    if (text == "-0.0")
        text = "0.0";
    return withSuffix (text, withUnit, " dB");
}

juce::String QVXTextToValue_Decibel::operator() (float) const { return "Decibels"; }

float QVXTextToValue_Decibel::operator() (const juce::String& text) const
{
    // The text this converter writes at the bottom of the range, "-\u221e dB", must read back as
    // the bottom: a plain number reader sees no digits there and would answer 0 dB.
    if (text.contains (QVXSpecialCharacters::InfinitySymbol))
    {
        const auto infinity = std::numeric_limits<float>::infinity();
        // The infinity only picks an end: clampToRange turns the negative one into the range's
        // start and the positive one into its end.
        return clampToRange (range, text.trimStart().startsWithChar ('-') ? -infinity : infinity);
    }
    return clampToRange (range, QVXSafeNumber::readLeadingFloat (text));
}

//==============================================================================
juce::String QVXTextToValue_Hz::operator() (float value, bool withUnit) const
{
    // The limit is the smallest normal float, so denormal values become zero too.
    if (std::abs (value) <= std::numeric_limits<float>::min())
        value = 0.0f;   // also drops a negative zero

    const auto magnitude = std::abs (value);
    // The band is chosen from the unrounded magnitude, and decimals shrink as it grows: 9.5 is
    // "9.50 Hz", 440 is "440 Hz", 1500 is "1.50 kHz" and 12000 is "12.0 kHz". A value just under a
    // limit stays in its band, so 999.6 shows as "1000 Hz".
    if (magnitude < 10.0f)    return withSuffix (fixed (value, 2), withUnit, " Hz");
    if (magnitude < 100.0f)   return withSuffix (fixed (value, 1), withUnit, " Hz");
    if (magnitude < 1000.0f)  return withSuffix (whole (std::round (value)), withUnit, " Hz");
    if (magnitude < 10000.0f) return withSuffix (fixed (value / 1000.0f, 2), withUnit, " kHz");
    return withSuffix (fixed (value / 1000.0f, 1), withUnit, " kHz");
}

juce::String QVXTextToValue_Hz::operator() (float value) const
{
    return value < 1000.0f ? "Hertz" : "KiloHertz";
}

float QVXTextToValue_Hz::operator() (const juce::String& text) const
{
    // Multiplied before limiting: in a 20..20000 range "1.5 kHz" gives 1500, whereas limiting
    // first would raise 1.5 to 20.
    if (text.containsIgnoreCase ("K"))
        return clampToRange (range, QVXSafeNumber::readLeadingFloat (text.removeCharacters ("kK")) * 1000.0f);
    return clampToRange (range, QVXSafeNumber::readLeadingFloat (text));
}

//==============================================================================
juce::String QVXTextToValue_LFOShapes::operator() (float value, bool) const
{
    // The nearest index decides, so 2.6 is "Square". Anything that matches no case, not-a-number
    // included, falls back to "Sine".
    const auto index = std::round (value);
    if (index == 1.0f) return "Triangle";
    if (index == 2.0f) return "Ramp";
    if (index == 3.0f) return "Square";
    return "Sine";
}

juce::String QVXTextToValue_LFOShapes::operator() (float) const { return "LFO Shapes"; }

float QVXTextToValue_LFOShapes::operator() (const juce::String& text) const
{
    // Part of a name is enough, in either case, and the first match wins. "Saw" and "pulse" are
    // accepted as other words for "Ramp" and "Square", so they are shown under those names
    // afterwards.
    if (text.containsIgnoreCase ("SIN"))   return 0.0f;
    if (text.containsIgnoreCase ("TRI"))   return 1.0f;
    if (text.containsIgnoreCase ("RAMP"))  return 2.0f;
    if (text.containsIgnoreCase ("SAW"))   return 2.0f;
    if (text.containsIgnoreCase ("SQU"))   return 3.0f;
    if (text.containsIgnoreCase ("PULSE")) return 3.0f;
    return 0.0f;
}

//==============================================================================
juce::String QVXTextToValue_SyncRateInverted::getDivisionName (float value)
{
    const auto rounded = std::round (value);
    // Written as a negated "inside" test so that not-a-number, which fails both comparisons, also
    // returns empty text instead of reaching the int conversion below.
    if (! (rounded >= 0.0f && rounded < static_cast<float> (QVXTimeDivisionInvertedStrings.size())))
        return {};
    return QVXTimeDivisionInvertedStrings[static_cast<int> (rounded)];
}

juce::String QVXTextToValue_SyncRateInverted::operator() (float value, bool withUnit) const
{
    const auto name = getDivisionName (value);
    // Note divisions, and the empty name of a value outside the list, are returned whole.
    if (withUnit || ! name.contains ("Bar"))
        return name;
    // Keeps the space before the unit: "32 Bar" gives "32 ".
    return name.substring (0, name.indexOfIgnoreCase ("Bar"));
}

juce::String QVXTextToValue_SyncRateInverted::operator() (float value) const
{
    // A value outside the list has an empty name and so reports "Note".
    return getDivisionName (value).contains ("Bar") ? "Bar" : "Note";
}

float QVXTextToValue_SyncRateInverted::operator() (const juce::String& text) const
{
    // Applied to both sides, so "1/4d" finds "1/4 D". The whole name must match: "1/4" alone does
    // not find "1/4 D".
    const auto normalise = [] (const juce::String& s) { return s.toLowerCase().removeCharacters (" "); };
    const auto typed = normalise (text);
    for (int i = 0; i < QVXTimeDivisionInvertedStrings.size(); ++i)
        if (normalise (QVXTimeDivisionInvertedStrings[i]) == typed)
            return static_cast<float> (i);
    return 0.0f;
}
