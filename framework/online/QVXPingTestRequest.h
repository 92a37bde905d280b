#pragma once

#include "framework/online/QVXRequestBase.h"

/** Asks the web API's health call whether the service is reachable, to give the request manager the
    instance's first connection state. Any status but 503 means connected; no answer or 503 means
    disconnected. It raises no connection notice. */
class QVXPingTestRequest : public QVXRequestBase
{
public:
    /** Any thread. GET on the selected API base + "/api/v1/health", with callbacks that do nothing. */
    explicit QVXPingTestRequest (QVXProcessorInterface* processorInterface);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXPingTestRequest)
};
