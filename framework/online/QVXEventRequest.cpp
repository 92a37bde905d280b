#include "framework/online/QVXEventRequest.h"

#include "framework/core/QVXLogger.h"
#include "framework/core/QVXLoggerStream.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/platform/QVXPlatform.h"

QVXEventRequest::QVXEventRequest (QVXProcessorInterface* processorInterface)
    : QVXRequestBase ("Event Request", processorInterface)
{
    poolType = EVENT_POOL_TYPE;
    reportsConnectionStatus = false;
}

QVXEventRequest::~QVXEventRequest() = default;

bool QVXEventRequest::isSilent() const
{
    return true;
}

void QVXEventRequest::logLine (QVXLogLevel level, const juce::String& text) const
{
    const auto line = _getPreamble() + text;

    if (mProcessorInterface != nullptr)
    {
        mProcessorInterface->getLogStream() << level << line;
        return;
    }

    if (! detachedLog.has_value() || static_cast<int> (level) < static_cast<int> (detachedLog->minimumLevel))
        return;

    // The root is compared without asking the folder manager, which would create folders: once the
    // support root has moved, this line belongs to nobody's log.
    if (QVXPlatform::getSupportRootFolder() != detachedLog->supportRoot)
        return;

    QVXLogger::writeToLogStatic (line, level);
}
