#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Reads an integer from a value that came from a stored tree: a number (integral), a bool, or text
    that is a whole decimal integer with an optional sign and surrounding blanks. Anything else, and
    any value outside [minimum, maximum], gives nothing. Any thread. */
std::optional<int> qvxParseTreeInt (const juce::var& value, int minimum, int maximum);
