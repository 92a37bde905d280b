#pragma once

#include <juce_events/juce_events.h>

namespace QVXMessageThread
{
    /** Any thread, the audio thread too: whether the caller is JUCE's message thread (false while no
        message manager exists). JUCE 7's own check locks a mutex on every call; this one reads the
        thread id the message manager keeps, which is set before other threads ask. */
    inline bool isCurrentThread() noexcept
    {
        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        return messageManager != nullptr && messageManager->getCurrentMessageThread() == juce::Thread::getCurrentThreadId();
    }
} // namespace QVXMessageThread
