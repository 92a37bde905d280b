#pragma once

#include <juce_core/juce_core.h>

/** Text shared by every log line of a request. */
class QVXRequestLoggingHelpers
{
public:
    /** Any thread. "[" + name padded on the right with "-" to 22 characters (longer names are kept
        whole) + the first 8 characters of the request id (a shorter id whole) + "] ". */
    static juce::String getLogLinePreamble (const juce::String& requestId, const juce::String& name);

    /** Width the request name is padded to. */
    static constexpr int NAME_WIDTH = 22;
    /** Number of request-id characters shown. */
    static constexpr int ID_CHARACTERS = 8;
};
