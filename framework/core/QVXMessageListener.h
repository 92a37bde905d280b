#pragma once

#include "framework/core/QVXMessage.h"

#include <juce_core/juce_core.h>

#include <functional>

class QVXProcessorInterface;

/** Base of every bus receiver.

    Register ids with listenToMessage(); they are unregistered automatically by the destructor. Either
    override messageReceived() or assign mCallback. Messages always arrive on the message thread. The
    bus keeps only weak references, so a listener destroyed before a queued delivery is passed over. */
class QVXMessageListener
{
public:
    /** Any thread. The interface is kept to reach the bus; it is not owned. */
    explicit QVXMessageListener (QVXProcessorInterface* processorInterface);

    /** Unregisters every id registered through listenToMessage() when the bus still exists, then
        invalidates every weak reference to this listener. Never touches a bus that is gone. */
    virtual ~QVXMessageListener();

    /** Message thread. The default calls mCallback when it is set. */
    virtual void messageReceived (const QVXMessage* message);

    /** Registers this listener for the id (once). The bus must exist. Any thread; waits for a
        delivery in progress. */
    void listenToMessage (const juce::String& id);

    /** Optional handler used by the default messageReceived(); empty after construction. */
    std::function<void (const QVXMessage*)> mCallback;

protected:
    juce::Array<juce::String> mListenedIds;
    QVXProcessorInterface* mProcessorInterface = nullptr;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (QVXMessageListener)
    JUCE_DECLARE_NON_COPYABLE (QVXMessageListener)
};
