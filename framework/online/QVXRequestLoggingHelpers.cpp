/*
 * Builds the prefix that lines up log entries and ties them to a request.
 */
#include "framework/online/QVXRequestLoggingHelpers.h"

juce::String QVXRequestLoggingHelpers::getLogLinePreamble (const juce::String& requestId,
                                                           const juce::String& name)
{
    juce::String preamble ("[");
    preamble << name;

    // A 12-character name gets 10 dashes, reaching the width of 22.
    for (auto length = name.length(); length < NAME_WIDTH; ++length)
        preamble << "-";

    preamble << requestId.substring (0, ID_CHARACTERS) << "] ";
    return preamble;
}
