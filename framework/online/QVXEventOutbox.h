#pragma once

#include <juce_core/juce_core.h>

#include <deque>
#include <memory>

class QVXRequestBase;

/** A process-wide sender for requests that must outlive the plug-in instance that made them: the
    event sent while an instance is being destroyed.

    An instance's own pools are stopped during its destruction, which would drop a request queued
    moments before or make the destruction wait for a slow server. Requests handed to the outbox run
    one after another on a thread of its own instead; the sender never waits for them. The requests
    must not refer to the instance (they are built without a processor interface).

    The thread starts with the first request. When the process ends (or the library is unloaded)
    the outbox drops requests that have not started and waits for the running one, which ends by its
    own time-out. */
class QVXEventOutbox : private juce::Thread
{
public:
    /** Any thread. The process's outbox. */
    static QVXEventOutbox& getInstance();

    /** Any thread. Queues the request and returns at once. */
    void send (std::shared_ptr<QVXRequestBase> request);

    /** Any thread. Waits until nothing is queued or running; false after timeoutMs. */
    bool waitUntilIdle (int timeoutMs);

    ~QVXEventOutbox() override;

private:
    QVXEventOutbox();
    void run() override;

    juce::CriticalSection lock;
    std::deque<std::shared_ptr<QVXRequestBase>> pending;
    bool busy = false;
    juce::WaitableEvent wakeUp;

    JUCE_DECLARE_NON_COPYABLE (QVXEventOutbox)
};
