/*
 * Sets up a health request whose outcome is handled by the base class's completion step.
 */
#include "framework/online/QVXPingTestRequest.h"

#include "framework/online/QVXWebApi.h"

QVXPingTestRequest::QVXPingTestRequest (QVXProcessorInterface* processorInterface)
    : QVXRequestBase ("Ping Test", processorInterface)
{
    responseKind = STRING_RESPONSE;
    url = QVXWebApi::getApiBase (processorInterface) + QVXWebApi::HEALTH_PATH;
    // The base calls neither callback unless both are set; the request manager learns the outcome
    // separately.
    successCallback = [] (const QVXRequestResponse&) {};
    failureCallback = [] (const QVXRequestResponse&) {};
    suppressesConnectionNotices = true;
}
