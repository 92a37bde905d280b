#include "framework/online/QVXEventOutbox.h"

#include "framework/online/QVXRequestBase.h"

#include <chrono>
#include <thread>

QVXEventOutbox& QVXEventOutbox::getInstance()
{
    static QVXEventOutbox outbox;
    return outbox;
}

QVXEventOutbox::QVXEventOutbox()
    : juce::Thread ("Event Outbox")
{
    // JUCE keeps libcurl's global lock in a function-local static, made on the first stream. Made
    // here, before this outbox is complete, it is destroyed after it at exit: the request the
    // destructor waits for still finds the lock alive. The stream never connects.
    const juce::WebInputStream first (juce::URL ("http://127.0.0.1/"), false);
}

QVXEventOutbox::~QVXEventOutbox()
{
    {
        const juce::ScopedLock sl (lock);
        pending.clear();
    }

    signalThreadShouldExit();
    wakeUp.signal();
    // The running request ends by its own time-out; it must not be left running code of a library
    // that is about to be unloaded.
    stopThread (-1);
}

void QVXEventOutbox::send (std::shared_ptr<QVXRequestBase> request)
{
    if (request == nullptr)
        return;

    {
        const juce::ScopedLock sl (lock);
        pending.push_back (std::move (request));
    }

    if (! isThreadRunning())
        startThread();

    wakeUp.signal();
}

bool QVXEventOutbox::waitUntilIdle (int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    for (;;)
    {
        {
            const juce::ScopedLock sl (lock);
            if (pending.empty() && ! busy)
                return true;
        }

        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

void QVXEventOutbox::run()
{
    while (! threadShouldExit())
    {
        std::shared_ptr<QVXRequestBase> request;

        {
            const juce::ScopedLock sl (lock);

            if (! pending.empty())
            {
                request = std::move (pending.front());
                pending.pop_front();
                busy = true;
            }
        }

        if (request == nullptr)
        {
            wakeUp.wait (-1);
            continue;
        }

        request->processBlocking();
        request.reset();

        const juce::ScopedLock sl (lock);
        busy = false;
    }
}
