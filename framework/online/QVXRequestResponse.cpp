/*
 * Reconciles status and code on construction, so that 200 accompanies Success and no other status.
 */
#include "framework/online/QVXRequestResponse.h"

QVXRequestResponse::QVXRequestResponse (QVXRequestCompletionStatus statusToUse,
                                        std::optional<int> httpCodeToUse,
                                        std::optional<juce::String> textToUse)
    : status (statusToUse), httpCode (httpCodeToUse), text (std::move (textToUse))
{
    if (status == QVXRequestCompletionStatus::Success)
    {
        if (! hasCode200())
            httpCode = 200;
    }
    else if (hasCode200())
    {
        // The status wins: NetworkFailure with 200 keeps its status and loses the code.
        httpCode.reset();
    }
    else if (httpCode.has_value() && status != QVXRequestCompletionStatus::BadStatus)
    {
        // Here the code wins: NetworkFailure with 404 becomes BadStatus.
        status = QVXRequestCompletionStatus::BadStatus;
    }
}
