#pragma once

#include <juce_core/juce_core.h>

/** Severity of a log line, lowest first. The numeric values are stored in the per-machine settings
    (LOG_LEVEL), so they never change.

    DEBUG_LEVEL stands for the level called DEBUG in the log: JUCE's debug builds define DEBUG as a
    macro, so the enumerator cannot carry that name. */
enum class QVXLogLevel : int
{
    TRACE = 0,
    DEBUG_LEVEL = 1,
    INFO = 2,
    WARN = 3,
    ERROR = 4,
    /** Written only by a logger set to FOCUS, which in turn writes nothing else. */
    FOCUS = 5
};

/** Any thread. The five-character name written in log lines: "TRACE", "DEBUG", "INFO ", "WARN ",
    "ERROR", "FOCUS"; "INVLD" for any value outside 0 to 5. Returns a static string; never null. */
const char* qvxGetLogLevelName (QVXLogLevel level) noexcept;

/** Any thread. The level for a stored int (the LOG_LEVEL setting); values outside 0 to 5 are kept
    as they are, so they print as "INVLD". */
inline QVXLogLevel qvxLogLevelFromInt (int value) noexcept { return static_cast<QVXLogLevel> (value); }
