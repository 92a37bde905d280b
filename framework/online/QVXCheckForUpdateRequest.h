#pragma once

#include "framework/online/QVXRequestBase.h"

/** Asks the web API for the latest version of this product ("product_version" = the running
    version). Run directly inside the update jobs; raises no connection notice. */
class QVXCheckForUpdateRequest : public QVXRequestBase
{
public:
    /** Any thread. GET on the selected API base + "/api/v2/products/tovren/versions/latest". */
    explicit QVXCheckForUpdateRequest (QVXProcessorInterface* processorInterface);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXCheckForUpdateRequest)
};
