#pragma once

#include <juce_core/juce_core.h>

class QVXMessageListener;

/** The message bus of one instance: string-keyed notifications with up to four values.

    Any thread may post; listeners always receive on the message thread, or on a thread that holds
    JUCE's message-manager lock while the message thread is parked. Posting on either delivers
    synchronously, in registration order, before the call returns; posting from any other thread
    queues the delivery and returns at once. Do not reorder the operations. */
class QVXMessageManagerInterface
{
public:
    virtual ~QVXMessageManagerInterface() = default;

    /** Any thread. Delivers to every live listener registered for id. Values not used stay void. */
    virtual void postMessage (juce::String id, juce::var value1 = {}, juce::var value2 = {},
                              juce::var value3 = {}, juce::var value4 = {}) = 0;

    /** Any thread. As postMessage(), but skips listenerToSkip (compared by address; may be null). */
    virtual void postMessageIgnoringListener (QVXMessageListener* listenerToSkip, juce::String id,
                                              juce::var value1 = {}, juce::var value2 = {},
                                              juce::var value3 = {}, juce::var value4 = {}) = 0;

    /** Any thread. Registers the listener for id unless it is already registered for it. */
    virtual void addMessageListener (juce::String id, QVXMessageListener* listener) = 0;

    /** Any thread. Removes every registration of the listener for id; a null listener removes the
        registrations whose listener no longer exists. */
    virtual void removeMessageListener (juce::String id, QVXMessageListener* listener) = 0;
};
