#include "framework/core/QVXMessageManager.h"

#include <juce_events/juce_events.h>

QVXMessageManager::QVXMessageManager (QVXProcessorInterface* processorInterface)
    : QVXProcessorAccess (processorInterface),
      anchor (std::make_shared<Anchor>())
{
    anchor->bus = this;
}

QVXMessageManager::~QVXMessageManager()
{
    const juce::ScopedLock sl (anchor->lock);
    anchor->bus = nullptr;
    listenerMap.clear();
}

void QVXMessageManager::postMessage (juce::String id, juce::var value1, juce::var value2,
                                     juce::var value3, juce::var value4)
{
    postMessageIgnoringListener (nullptr, std::move (id), std::move (value1), std::move (value2),
                                 std::move (value3), std::move (value4));
}

void QVXMessageManager::postMessageIgnoringListener (QVXMessageListener* listenerToSkip, juce::String id,
                                                     juce::var value1, juce::var value2,
                                                     juce::var value3, juce::var value4)
{
    QVXMessage message (std::move (id), std::move (value1), std::move (value2), std::move (value3),
                        std::move (value4));

    // The message thread, or a thread that holds JUCE's message-manager lock (the message thread is
    // then parked, as when a host destroys or restores an instance under that lock): delivered at once.
    if (juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager())
    {
        _deliver (anchor, message, listenerToSkip);
        return;
    }

    // The skipped listener is only compared by address, never dereferenced, so a raw pointer is safe
    // even if that listener dies before the task runs. A refused task (loop shutting down) is lost.
    juce::MessageManager::callAsync ([weakAnchor = std::weak_ptr<Anchor> (anchor),
                                      message = std::move (message), listenerToSkip]
    {
        if (const auto strongAnchor = weakAnchor.lock())
            _deliver (strongAnchor, message, listenerToSkip);
    });
}

void QVXMessageManager::_deliver (const std::shared_ptr<Anchor>& anchorToUse, const QVXMessage& message,
                                  QVXMessageListener* listenerToSkip)
{
    // Keeps the lock alive even if a listener deletes the bus during this delivery.
    const auto keepAlive = anchorToUse;
    const juce::ScopedLock sl (keepAlive->lock);

    auto* bus = keepAlive->bus;
    if (bus == nullptr)
        return;

    // Walk a copy: listeners added or removed during the delivery affect later messages only, while
    // one destroyed meanwhile reads null through its weak reference and is skipped.
    const auto listeners = bus->listenerMap[message.mId];

    for (const auto& entry : listeners)
    {
        auto* listener = entry.get();
        if (listener != nullptr && listener != listenerToSkip)
            listener->messageReceived (&message);
    }
}

void QVXMessageManager::addMessageListener (juce::String id, QVXMessageListener* listener)
{
    if (listener == nullptr)
        return;

    const juce::ScopedLock sl (anchor->lock);
    auto& listeners = listenerMap.getReference (id);

    for (const auto& entry : listeners)
        if (entry.get() == listener)
            return;

    listeners.add (juce::WeakReference<QVXMessageListener> (listener));
}

void QVXMessageManager::removeMessageListener (juce::String id, QVXMessageListener* listener)
{
    const juce::ScopedLock sl (anchor->lock);
    auto& listeners = listenerMap.getReference (id);

    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == listener)
            listeners.remove (i);
}
