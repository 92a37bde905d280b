/*
 * Maps a log level to padded text; the switch has no default, so a cast value such as 7 drops
 * through to INVLD.
 */
#include "framework/core/QVXLogLevel.h"

const char* qvxGetLogLevelName (QVXLogLevel level) noexcept
{
    switch (level)
    {
        case QVXLogLevel::TRACE:        return "TRACE";
        case QVXLogLevel::DEBUG_LEVEL:  return "DEBUG";
        case QVXLogLevel::INFO:         return "INFO ";
        case QVXLogLevel::WARN:         return "WARN ";
        case QVXLogLevel::ERROR:        return "ERROR";
        case QVXLogLevel::FOCUS:        return "FOCUS";
    }

    return "INVLD";
}
