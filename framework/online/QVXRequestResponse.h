#pragma once

#include "framework/online/QVXRequestCompletionStatus.h"

#include <juce_core/juce_core.h>

#include <optional>

/** The outcome of one HTTP exchange: a status, the HTTP code when one is known and the body of a
    string request when a response arrived.

    The constructor keeps the three consistent: Success always carries code 200, code 200 never comes
    with another status, and any other code comes only with BadStatus. A plain value, copied freely. */
class QVXRequestResponse
{
public:
    /** Status Unknown, no code, no text. */
    QVXRequestResponse() = default;

    /** Any thread. Applies, in this order: Success without code 200 gets code 200; otherwise code
        200 with another status loses its code; otherwise any other code turns the status into
        BadStatus. */
    QVXRequestResponse (QVXRequestCompletionStatus status,
                        std::optional<int> httpCode = std::nullopt,
                        std::optional<juce::String> text = std::nullopt);

    /** True when the response carries HTTP code 200 (equivalently: status Success). */
    bool hasCode200() const noexcept { return httpCode.has_value() && *httpCode == 200; }
    /** True when the response carries the given HTTP code. */
    bool hasCode (int code) const noexcept { return httpCode.has_value() && *httpCode == code; }

    QVXRequestCompletionStatus status = QVXRequestCompletionStatus::Unknown;
    std::optional<int> httpCode;
    std::optional<juce::String> text;
    /** For a download that failed with PermissionsFailure or FileFailure: the system's error number of
        the step on the disk that failed (ENOSPC, EROFS, ENAMETOOLONG, ...), so the user can be told
        the cause; 0 when none is known. */
    int systemError = 0;
};
