#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** How one HTTP exchange ended. The values are stable: they appear in logs and tests. */
enum class QVXRequestCompletionStatus : std::int32_t
{
    Success = 0,            // HTTP 200 arrived (a download: and the file is in place)
    BadStatus = 1,          // an HTTP response with another status, or one that could not be accepted
    NetworkFailure = 2,     // no HTTP response at all (no connection, time-out, transfer error)
    PermissionsFailure = 3, // a download target or its folder is not readable and writable
    FileFailure = 4,        // a download could not open its temporary file or move it onto the target
    EarlyTermination = 5,   // the request was stopped: its pool job, or its owner, asked it to
    JSONParseFailure = 6,   // a live server answered with text that is not the expected JSON
    Unknown = 7             // nothing ran, or a download that failed to start on a usable connection
};

/** Any thread. The status's name as written in logs ("Success", "BadStatus", ...); values outside
    the enumeration give "UNKNOWN REASON". */
inline juce::String getRequestCompletionStatusName (QVXRequestCompletionStatus status)
{
    switch (status)
    {
        case QVXRequestCompletionStatus::Success:            return "Success";
        case QVXRequestCompletionStatus::BadStatus:          return "BadStatus";
        case QVXRequestCompletionStatus::NetworkFailure:     return "NetworkFailure";
        case QVXRequestCompletionStatus::PermissionsFailure: return "PermissionsFailure";
        case QVXRequestCompletionStatus::FileFailure:        return "FileFailure";
        case QVXRequestCompletionStatus::EarlyTermination:   return "EarlyTermination";
        case QVXRequestCompletionStatus::JSONParseFailure:   return "JSONParseFailure";
        case QVXRequestCompletionStatus::Unknown:            return "Unknown";
    }

    return "UNKNOWN REASON";
}
