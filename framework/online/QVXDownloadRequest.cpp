/*
 * Prepares a file download for the base request to run: initialize() fills the inherited fields,
 * and shouldRetry() agrees to another attempt whatever the outcome.
 */
#include "framework/online/QVXDownloadRequest.h"

QVXDownloadRequest::QVXDownloadRequest (QVXProcessorInterface* processorInterface)
    : QVXRequestBase ("Download Request", processorInterface)
{
}

void QVXDownloadRequest::initialize (const juce::String& labelToUse, const juce::String& address,
                                     const juce::File& target)
{
    label = labelToUse;
    url = address;
    targetFile = target;
    responseKind = DOWNLOAD;
    // Empty callables, not null ones, so a caller may leave either unset.
    successCallback = [] (const QVXRequestResponse&) {};
    failureCallback = [] (const QVXRequestResponse&) {};
}

bool QVXDownloadRequest::shouldRetry (const QVXRequestResponse&)
{
    return true;
}
