#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <thread>

/** A JUCE message thread of the test process's own: a std::thread that becomes the message thread
    and runs the dispatch loop. Test bodies run code there and wait for it with a time-out, so no
    modal loop is needed. One per process; it stops after the last test, or when the process exits. */
class QVXTestMessageThread
{
public:
    /** Any thread. Starts the message thread on first use. */
    static QVXTestMessageThread& get();

    /** Any thread but the message thread. Runs fn on the message thread and waits for it to end;
        false when it did not end within timeoutMs. */
    bool run (std::function<void()> fn, int timeoutMs = 120000);

    /** Any thread but the message thread. Waits until every message posted before this call has been
        delivered (messages posted while those run are delivered as well, up to a few rounds). */
    bool flush (int rounds = 3, int timeoutMs = 60000);

    /** Test thread, after the last test (a global test environment calls it). Tears JUCE's
        singletons down on the message thread, then stops and joins it. */
    static void shutdown();

    ~QVXTestMessageThread();

private:
    QVXTestMessageThread();
    void _stop();

    std::thread thread;
    juce::WaitableEvent started;
    std::atomic<bool> stopped { false };
};

/** Test thread. Runs fn on the test process's message thread and waits for it. When it does not end
    within timeoutMs the calling test fails (a fatal failure, as from ASSERT_) and this returns false;
    a caller that must stop there wraps the call in ASSERT_TRUE. */
bool qvxOnMessageThread (std::function<void()> fn, int timeoutMs = 120000);

/** Polls condition on the calling thread until it is true or timeoutMs passes. */
bool qvxWaitUntil (const std::function<bool()>& condition, int timeoutMs = 10000);
