/*
 * Forwards a stored value and its bounds to QVXSafeNumber::readInt, returning the result
 * unchanged.
 */
#include "framework/graph/QVXTreeValueParsing.h"

#include "framework/core/QVXSafeNumber.h"

std::optional<int> qvxParseTreeInt (const juce::var& value, int minimum, int maximum)
{
    return QVXSafeNumber::readInt (value, minimum, maximum);
}
