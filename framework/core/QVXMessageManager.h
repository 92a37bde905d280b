#pragma once

#include "framework/core/QVXMessage.h"
#include "framework/core/QVXMessageListener.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/core/QVXProcessorAccess.h"

#include <juce_core/juce_core.h>

#include <memory>

/** The message bus of one instance.

    Keeps, per id, weak references to the registered listeners in registration order. Posting on the
    message thread (or on a thread holding JUCE's message-manager lock) delivers at once; posting from another thread queues a task that holds only a weak
    reference to the bus, so a bus deleted before the task runs is simply passed over. A recursive
    lock guards the map and is held through every delivery, so a listener unregistering from another
    thread waits until a delivery in progress has finished. */
class QVXMessageManager : public QVXProcessorAccess,
                          public QVXMessageManagerInterface
{
public:
    /** Any thread. The bus owns nothing but its map. */
    explicit QVXMessageManager (QVXProcessorInterface* processorInterface);
    /** Waits for a delivery in progress on another thread, then makes every queued delivery a no-op. */
    ~QVXMessageManager() override;

    void postMessage (juce::String id, juce::var value1 = {}, juce::var value2 = {},
                      juce::var value3 = {}, juce::var value4 = {}) override;
    void postMessageIgnoringListener (QVXMessageListener* listenerToSkip, juce::String id,
                                      juce::var value1 = {}, juce::var value2 = {},
                                      juce::var value3 = {}, juce::var value4 = {}) override;
    void addMessageListener (juce::String id, QVXMessageListener* listener) override;
    void removeMessageListener (juce::String id, QVXMessageListener* listener) override;

private:
    using ListenerArray = juce::Array<juce::WeakReference<QVXMessageListener>>;

    // What a deferred delivery may still reach once the bus is gone: the lock and a pointer that the
    // destructor clears under that lock. Queued tasks hold it through a std::weak_ptr, which, unlike
    // juce::WeakReference, may be copied and read on any thread.
    struct Anchor
    {
        juce::CriticalSection lock;
        QVXMessageManager* bus = nullptr;
    };

    static void _deliver (const std::shared_ptr<Anchor>& anchor, const QVXMessage& message,
                          QVXMessageListener* listenerToSkip);

    const std::shared_ptr<Anchor> anchor;
    juce::HashMap<juce::String, ListenerArray> listenerMap { 101 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXMessageManager)
};
