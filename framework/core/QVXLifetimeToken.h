#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <utility>

/** Tells work posted for later (callAsync, a timer of another object) whether its target still exists.

    The target holds a token as a member, made with the target itself; whoever posts work takes a
    Watcher, and the work asks the watcher for the target before touching it: null means the target
    is gone and the work does nothing.

    Threads: a watcher is taken, copied and dropped on any thread. The target is destroyed, and
    watchers are asked, on one thread, the message thread: an answer is only good until that thread
    next runs something else. The token's destructor (or revoke(), at the top of the target's
    destructor) makes every watcher answer null. A target that must wait for work running on another
    thread while it dies needs a lock as well, which this does not give. */
template <typename Target>
class QVXLifetimeToken
{
    using State = std::atomic<Target*>;

public:
    class Watcher
    {
    public:
        /** A watcher of nothing: always answers null. */
        Watcher() = default;

        /** Message thread. The target, or null once it is gone. */
        Target* get() const noexcept
        {
            if (const auto shared = weakState.lock())
                return shared->load (std::memory_order_acquire);

            return nullptr;
        }

    private:
        friend class QVXLifetimeToken;
        explicit Watcher (std::weak_ptr<State> stateToWatch) noexcept : weakState (std::move (stateToWatch)) {}

        std::weak_ptr<State> weakState;
    };

    explicit QVXLifetimeToken (Target& target) : state (std::make_shared<State> (&target)) {}
    ~QVXLifetimeToken() { revoke(); }

    /** Any thread. A watcher of this token's target. */
    Watcher watch() const noexcept { return Watcher { state }; }

    /** Message thread, while the target dies: every watcher answers null from now on. */
    void revoke() noexcept { state->store (nullptr, std::memory_order_release); }

private:
    // Never reset, so watch() may read it on any thread while the owner dies.
    const std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXLifetimeToken)
};
