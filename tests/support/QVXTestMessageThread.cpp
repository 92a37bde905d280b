#include "tests/support/QVXTestMessageThread.h"

#include <chrono>

QVXTestMessageThread& QVXTestMessageThread::get()
{
    static QVXTestMessageThread instance;
    return instance;
}

QVXTestMessageThread::QVXTestMessageThread()
{
    thread = std::thread ([this]
    {
        auto* manager = juce::MessageManager::getInstance();
        manager->setCurrentThreadAsMessageThread();
        started.signal();
        manager->runDispatchLoop();
    });
    started.wait (-1);
}

QVXTestMessageThread::~QVXTestMessageThread()
{
    // JUCE's singletons (the timer thread among them) are torn down on the message thread while
    // its loop still runs, so no JUCE thread outlives the loop and the leak detector stays quiet.
    run ([] { juce::DeletedAtShutdown::deleteAll(); });

    if (auto* manager = juce::MessageManager::getInstanceWithoutCreating())
        manager->stopDispatchLoop();
    if (thread.joinable())
        thread.join();

    juce::MessageManager::deleteInstance();
}

bool QVXTestMessageThread::run (std::function<void()> fn, int timeoutMs)
{
    auto done = std::make_shared<juce::WaitableEvent>();
    juce::MessageManager::callAsync ([fn = std::move (fn), done]
    {
        fn();
        done->signal();
    });
    return done->wait (timeoutMs);
}

bool QVXTestMessageThread::flush (int rounds, int timeoutMs)
{
    for (int i = 0; i < rounds; ++i)
        if (! run ([] {}, timeoutMs))
            return false;
    return true;
}

bool qvxWaitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}
