#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

namespace QVXMessageThread
{
    /** The thread this code last learnt to be JUCE's message thread (null before the first), in an
        atomic of its own. JUCE keeps the id in a plain field under a mutex, which the audio thread
        may not take, and moves it while the plug-in runs: JUCE's Linux VST3 wrapper hands the role to
        the host's thread when the host's run loop attaches, and back to a thread of its own when the
        loop goes. So the id here may change at any time, while the audio thread reads it. */
    inline std::atomic<juce::Thread::ThreadID>& lastKnownThreadId() noexcept
    {
        static std::atomic<juce::Thread::ThreadID> id { nullptr };
        return id;
    }

    /** Any thread but a real-time one (it asks JUCE, which locks a mutex). Whether the caller is the
        message thread; a yes makes it the thread isCurrentThread knows. The framework calls it where
        the message loop delivers (its timers' callbacks), so a thread that took the role over is
        learnt soon after. */
    inline bool follow() noexcept
    {
        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

        if (messageManager == nullptr || ! messageManager->isThisTheMessageThread())
            return false;

        lastKnownThreadId().store (juce::Thread::getCurrentThreadId(), std::memory_order_release);
        return true;
    }

    /** Any thread, the audio thread too: whether the caller is JUCE's message thread (false while no
        message manager exists). JUCE 7's own check locks a mutex on every call; this one compares the
        caller with the last known message thread, and only that thread asks JUCE to confirm, since it
        may have lost the role (it never runs audio in real time). Any other thread is answered no
        without locking, once some thread has been learnt; until then callers ask JUCE, which in a
        plug-in happens on the message thread that builds the instance, before any audio runs. A
        thread that took the role over is told no until follow() ran on it: its work is then handled
        as another thread's and told on the message thread shortly after, which is always safe. */
    inline bool isCurrentThread() noexcept
    {
        if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            return false;

        const auto known = lastKnownThreadId().load (std::memory_order_acquire);

        if (known != nullptr && known != juce::Thread::getCurrentThreadId())
            return false;

        return follow();
    }
} // namespace QVXMessageThread
