#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class QVXRequestBase;

/** A process-wide sender for requests that must outlive the plug-in instance that made them: the
    event sent while an instance is being destroyed.

    An instance's own pools are stopped during its destruction, which would drop a request queued
    moments before or make the destruction wait for a slow server. Requests handed to the outbox run
    one after another on a thread of its own instead; the sender never waits for them. The requests
    must not refer to the instance (they are built without a processor interface).

    At most MAXIMUM_PENDING requests wait; a request handed over while that many wait is dropped. The
    thread starts with the first request. When the process ends (or the library is unloaded) the
    outbox drops the requests that wait, stops the running one at once (events are not kept across
    runs) and waits for its thread at most STOP_TIMEOUT_MS. */
class QVXEventOutbox
{
public:
    /** Any thread. The process's outbox. */
    static QVXEventOutbox& getInstance();

    /** Any thread. Queues the request and returns at once; false (the request dropped, never run)
        when MAXIMUM_PENDING requests wait already or the outbox is shutting down. */
    bool send (std::shared_ptr<QVXRequestBase> request);

    /** Any thread. Waits until nothing is queued or running; false after timeoutMs. */
    bool waitUntilIdle (int timeoutMs);

    /** Any thread. Requests waiting, not counting the running one. */
    size_t getNumPending();

    /** At exit or unload. Never waits on a server; see the class comment. */
    ~QVXEventOutbox();

    static constexpr size_t MAXIMUM_PENDING = 16;
    static constexpr int STOP_TIMEOUT_MS = 2000;

private:
    QVXEventOutbox();

    /** What the thread and the outbox share: kept alive by the thread too, so a thread left running
        past the outbox's end never touches a destroyed outbox. */
    struct Shared
    {
        std::mutex lock;
        std::condition_variable changed;
        std::deque<std::shared_ptr<QVXRequestBase>> pending;
        std::shared_ptr<QVXRequestBase> running;
        bool exiting = false;
        bool ended = false;
    };

    static void run (std::shared_ptr<Shared> shared);

    const std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::thread sender;   // started by send(), under shared->lock

    JUCE_DECLARE_NON_COPYABLE (QVXEventOutbox)
};
