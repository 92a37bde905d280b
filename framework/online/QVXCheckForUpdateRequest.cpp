/*
 * Sets up the latest-version call for the base request class: a text answer, the running version
 * as query parameter, and connection notices suppressed.
 */
#include "framework/online/QVXCheckForUpdateRequest.h"

#include "framework/online/QVXWebApi.h"

QVXCheckForUpdateRequest::QVXCheckForUpdateRequest (QVXProcessorInterface* processorInterface)
    : QVXRequestBase ("Update Request", processorInterface)
{
    url = QVXWebApi::getApiBase (processorInterface) + QVXWebApi::getLatestVersionPath();
    queryParameters.set (QVXWebApi::PRODUCT_VERSION_QUERY_KEY, QVXWebApi::getProductVersion());
    responseKind = STRING_RESPONSE;
    suppressesConnectionNotices = true;
}
