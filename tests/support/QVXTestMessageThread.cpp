#include "tests/support/QVXTestMessageThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace
{
std::atomic<bool> instanceStarted { false };

// Shuts JUCE down once every test has run, while the test process's statics still exist: left to
// the exit handlers, JUCE's timer thread and leak detectors would outlive the locks they use.
class JuceShutdownEnvironment : public testing::Environment
{
public:
    void TearDown() override { QVXTestMessageThread::shutdown(); }
};

[[maybe_unused]] testing::Environment* const juceShutdown =
    testing::AddGlobalTestEnvironment (new JuceShutdownEnvironment());
} // namespace

QVXTestMessageThread& QVXTestMessageThread::get()
{
    static QVXTestMessageThread instance;
    instanceStarted = true;
    return instance;
}

void QVXTestMessageThread::shutdown()
{
    if (instanceStarted)
        get()._stop();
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
    _stop();
}

void QVXTestMessageThread::_stop()
{
    if (stopped.exchange (true))
        return;

    if (auto* manager = juce::MessageManager::getInstanceWithoutCreating())
        manager->stopDispatchLoop();
    if (thread.joinable())
        thread.join();

    // JUCE's singletons (the timer thread and the X display among them) go once the loop has
    // stopped, on this thread, which takes the message thread's place for it. Deleted from inside the
    // loop, the X display's event callback could still be called in the same pass of the event loop
    // after its owner was gone.
    if (auto* manager = juce::MessageManager::getInstanceWithoutCreating())
        manager->setCurrentThreadAsMessageThread();
    juce::DeletedAtShutdown::deleteAll();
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

bool qvxOnMessageThread (std::function<void()> fn, int timeoutMs)
{
    const auto finished = QVXTestMessageThread::get().run (std::move (fn), timeoutMs);
    // ASSERT_ records a fatal failure but may only return from a void function.
    [finished, timeoutMs] { ASSERT_TRUE (finished) << "the message thread did not finish within " << timeoutMs << " ms"; }();
    return finished;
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
