#include "framework/graph/QVXTreeValueParsing.h"

#include <cmath>

std::optional<int> qvxParseTreeInt (const juce::var& value, int minimum, int maximum)
{
    juce::int64 parsed = 0;

    if (value.isInt() || value.isInt64() || value.isBool())
    {
        parsed = static_cast<juce::int64> (value);
    }
    else if (value.isDouble())
    {
        const auto number = static_cast<double> (value);
        if (! std::isfinite (number) || number != std::floor (number) || std::abs (number) > 1.0e15)
            return std::nullopt;
        parsed = static_cast<juce::int64> (number);
    }
    else if (value.isString())
    {
        const auto text = value.toString().trim();
        auto digits = text;
        if (digits.startsWithChar ('-') || digits.startsWithChar ('+'))
            digits = digits.substring (1);
        // 18 digits always fit an int64; more can only be out of range anyway.
        if (digits.isEmpty() || digits.length() > 18 || ! digits.containsOnly ("0123456789"))
            return std::nullopt;
        parsed = digits.getLargeIntValue();
        if (text.startsWithChar ('-'))
            parsed = -parsed;
    }
    else
    {
        return std::nullopt;
    }

    if (parsed < minimum || parsed > maximum)
        return std::nullopt;
    return static_cast<int> (parsed);
}
