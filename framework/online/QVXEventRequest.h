#pragma once

#include "framework/core/QVXLogLevel.h"
#include "framework/online/QVXRequestBase.h"

#include <juce_core/juce_core.h>

#include <optional>

/** The request that carries one usage event to the events service ("Event Request", pool type 2).

    Silent: the request manager announces no network activity for it, and its outcome never changes
    the connection state. The analytics manager fills the public fields before handing it over. */
class QVXEventRequest : public QVXRequestBase
{
public:
    /** Any thread. processorInterface may be null for an event that must outlive its instance; such
        a request logs through detachedLog (when set) instead of the instance's logger. */
    explicit QVXEventRequest (QVXProcessorInterface* processorInterface);
    ~QVXEventRequest() override;

    bool isSilent() const override;

    /** The request's thread. One log line with the request's prefix, through the instance's logger;
        or, without an instance, through detachedLog. */
    void logLine (QVXLogLevel level, const juce::String& text) const;

    /** Where a request without an instance writes its lines: the support root and the minimum level
        of its instance when the event was sent. Lines are dropped once the support root has changed
        (the instance's files are gone) or when they are below the level. */
    struct DetachedLog
    {
        juce::File supportRoot;
        QVXLogLevel minimumLevel = QVXLogLevel::INFO;
    };

    std::optional<DetachedLog> detachedLog;

    /** The pool type of analytics events: a pool of their own. */
    static constexpr int EVENT_POOL_TYPE = 2;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXEventRequest)
};
