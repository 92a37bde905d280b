#include "framework/processor/QVXDesktopBeforeAudio.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>

namespace
{
// Whether this copy of JUCE has its desktop: JUCE says so only by making one.
std::atomic<bool> desktopMade { false };

/** Goes with JUCE's other singletons, the desktop among them, when JUCE shuts down. */
struct DesktopMadeMark : public juce::DeletedAtShutdown
{
    ~DesktopMadeMark() override { desktopMade.store (false, std::memory_order_release); }
};

/** Where JUCE's desktop may be made: the message thread, or a thread that holds its lock (the message
    thread is then parked). */
bool mayMakeTheDesktopHere()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr
        && (messageManager->isThisTheMessageThread() || messageManager->currentThreadHasLockedMessageManager());
}

/** Where mayMakeTheDesktopHere, so never two threads at once. */
void makeTheDesktop()
{
    if (desktopMade.load (std::memory_order_acquire))
        return;

    juce::Desktop::getInstance();
    new DesktopMadeMark();   // JUCE's shutdown deletes it
    desktopMade.store (true, std::memory_order_release);
}
} // namespace

QVXDesktopBeforeAudio::QVXDesktopBeforeAudio()
{
    if (desktopMade.load (std::memory_order_acquire) || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    if (mayMakeTheDesktopHere())
    {
        makeTheDesktop();
        return;
    }

    auto posted = std::make_shared<Job>();

    if (juce::MessageManager::callAsync ([posted]
        {
            posted->takenUp.store (true, std::memory_order_release);
            makeTheDesktop();
            posted->made.signal();
        }))
        job = std::move (posted);
}

bool QVXDesktopBeforeAudio::waitUntilMade (int takeUpLimitMs, int madeLimitMs)
{
    std::shared_ptr<Job> pending;
    {
        const std::lock_guard<std::mutex> lock (jobLock);
        pending = job;
    }

    if (pending == nullptr)
        return true;

    if (mayMakeTheDesktopHere())
    {
        makeTheDesktop();   // the posted job finds it made
    }
    else if (! pending->made.wait (0) && ! desktopMade.load (std::memory_order_acquire))
    {
        // Polled, so the limit can grow once the message thread has taken the job up.
        const auto start = std::chrono::steady_clock::now();

        while (! pending->made.wait (10) && ! desktopMade.load (std::memory_order_acquire))
        {
            const auto limit = std::chrono::milliseconds (takeUpLimitMs)
                             + (pending->takenUp.load (std::memory_order_acquire) ? std::chrono::milliseconds (madeLimitMs)
                                                                                   : std::chrono::milliseconds (0));

            if (std::chrono::steady_clock::now() - start > limit)
                return false;
        }
    }

    const std::lock_guard<std::mutex> lock (jobLock);
    if (job == pending)
        job.reset();
    return true;
}

bool QVXDesktopBeforeAudio::isMade() noexcept
{
    return desktopMade.load (std::memory_order_acquire);
}
