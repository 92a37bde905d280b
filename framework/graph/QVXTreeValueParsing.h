#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Reads an integer from a value that came from a stored tree: a whole number within
    [minimum, maximum], held by the var (an int, a bool, an integral double) or written as decimal
    text with blanks around it allowed (QVXSafeNumber::readInt). Anything else gives nothing. Any
    thread. */
std::optional<int> qvxParseTreeInt (const juce::var& value, int minimum, int maximum);
