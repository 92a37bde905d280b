#pragma once

#include "framework/core/QVXLogger.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/** A typed listener list whose notifications always reach the listeners on the message thread, in
    registration order, whichever thread triggers them, and which cannot crash when the list (with
    its owner) is destroyed between the trigger and the deferred delivery.

    Keeps its own array rather than a juce::ListenerList: JUCE 7's list calls the last-added listener
    first. Adding, removing and walking happen on the message thread; only the trigger may come from
    another thread, and it touches the list only to take a weak handle to it. */
template <typename ListenerType>
class QVXSafeListenerList
{
public:
    using Callback = std::function<void (ListenerType&)>;

    QVXSafeListenerList() = default;

    /** Invalidates every queued notification first: when those run they log an ERROR line and call
        no listener. A walk in progress on this thread (a listener destroyed the owner) stops at once;
        one in progress on the message thread while another thread destroys the list is waited for,
        so it never reads a list that is being freed. */
    ~QVXSafeListenerList()
    {
        const std::lock_guard<std::recursive_mutex> lock (alive->mutex);
        alive->list = nullptr;
    }

    /** Message thread. Adds the listener unless it is null or already registered. */
    void add (ListenerType* listener)
    {
        if (listener == nullptr)
            return;

        if (listeners == nullptr)
            listeners = std::make_unique<std::vector<ListenerType*>>();

        if (std::find (listeners->begin(), listeners->end(), listener) == listeners->end())
            listeners->push_back (listener);
    }

    /** Message thread. Removes the listener; a walk in progress will not reach it any more. */
    void remove (ListenerType* listener)
    {
        if (listeners == nullptr)
            return;

        const auto found = std::find (listeners->begin(), listeners->end(), listener);
        if (found == listeners->end())
            return;

        const auto index = static_cast<std::size_t> (found - listeners->begin());
        listeners->erase (found);

        for (auto* walk : activeWalks)
        {
            if (index < walk->next)
                --walk->next;
            if (index < walk->end)
                --walk->end;
        }
    }

    /** Message thread. Number of registered listeners. */
    int size() const noexcept { return listeners == nullptr ? 0 : static_cast<int> (listeners->size()); }

    /** Any thread. Calls callback once for every listener but listenerToExclude (may be null), on the
        message thread. On the message thread, with alwaysDefer false and JUCE's message manager in
        existence, the listeners have been called when this returns; otherwise the call is queued and
        this returns at once. The callback should capture by value what it needs: it may run after the
        caller's stack is gone. */
    void callExcludingOnMessageThread (ListenerType* listenerToExclude, Callback callback,
                                       bool alwaysDefer = false)
    {
        auto task = [weakList = Handle (alive),
                     callback = std::move (callback), listenerToExclude]
        {
            _run (weakList, callback, listenerToExclude);
        };

        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

        if (! alwaysDefer && messageManager != nullptr && messageManager->isThisTheMessageThread())
            task();
        else
            juce::MessageManager::callAsync (std::move (task));
    }

private:
    struct Walk
    {
        std::size_t next = 0;
        std::size_t end = 0;
    };

    // What a queued notification holds of the list: the list pointer, cleared by the destructor, and
    // the lock a walk holds for its whole length. Recursive, because a listener may destroy the
    // owner (and the list) from inside a walk on the same thread.
    struct Liveness
    {
        explicit Liveness (QVXSafeListenerList* owner) noexcept : list (owner) {}
        std::recursive_mutex mutex;
        QVXSafeListenerList* list;
    };

    using Handle = std::weak_ptr<Liveness>;

    static void _run (const Handle& handle, const Callback& callback, ListenerType* listenerToExclude)
    {
        const auto liveness = handle.lock();
        std::unique_lock<std::recursive_mutex> lock;
        QVXSafeListenerList* list = nullptr;

        if (liveness != nullptr)
        {
            lock = std::unique_lock<std::recursive_mutex> (liveness->mutex);
            list = liveness->list;
        }

        if (list == nullptr)
        {
            QVXLogger::writeToLogStatic ("QVXSafeListenerList reports an attempted list call after deletion.",
                                         QVXLogLevel::ERROR);
            return;
        }

        if (list->listeners == nullptr)
            return;

        // Over the count taken now: listeners added during the walk wait for the next notification.
        Walk walk;
        walk.end = list->listeners->size();
        list->activeWalks.push_back (&walk);

        while (walk.next < walk.end)
        {
            auto* listener = (*list->listeners)[walk.next++];

            if (listener != listenerToExclude)
                callback (*listener);

            // A listener's reaction may have destroyed the owner, and the list with it.
            if (liveness->list == nullptr)
                return;
        }

        list->activeWalks.erase (std::find (list->activeWalks.begin(), list->activeWalks.end(), &walk));
    }

    // The weak handle queued notifications hold; std::weak_ptr is safe to copy from any thread,
    // unlike juce::WeakReference.
    const std::shared_ptr<Liveness> alive = std::make_shared<Liveness> (this);
    std::unique_ptr<std::vector<ListenerType*>> listeners;
    std::vector<Walk*> activeWalks;

    JUCE_DECLARE_NON_COPYABLE (QVXSafeListenerList)
};
