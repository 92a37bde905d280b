#include "framework/online/QVXEventOutbox.h"

#include "framework/online/QVXHttpTransfer.h"
#include "framework/online/QVXRequestBase.h"
#include "framework/platform/QVXPlatform.h"

#include <algorithm>
#include <chrono>
#include <system_error>

QVXEventOutbox& QVXEventOutbox::getInstance()
{
    static QVXEventOutbox outbox;
    return outbox;
}

QVXEventOutbox::QVXEventOutbox()
{
    // libcurl's global state, and the exit handler of the TLS library it sets up, are made before
    // this outbox is complete, so at exit they go after it: the request the destructor stops still
    // finds them. libcurl's global state itself is never torn down.
    (void) QVXHttpTransfer::initialiseLibrary();
}

QVXEventOutbox::~QVXEventOutbox()
{
    {
        const std::lock_guard<std::mutex> lock (shared->lock);
        shared->exiting = true;
        shared->pending.clear();

        // The transfer ends at once, whatever the server is doing; what is left of the request is
        // its completion (a log line).
        if (shared->running != nullptr)
            shared->running->stop();
    }

    shared->changed.notify_all();

    if (! sender.joinable())
        return;

    bool ended = false;
    {
        std::unique_lock<std::mutex> lock (shared->lock);
        ended = shared->changed.wait_for (lock, std::chrono::milliseconds (STOP_TIMEOUT_MS),
                                          [this] { return shared->ended; });
    }

    if (ended)
    {
        sender.join();
        return;
    }

    // Held up outside the network (a log file on a disk that does not answer): the thread is left to
    // end by itself. It holds what it shares with the outbox, and the library's code stays mapped
    // for it should the host unload the plug-in.
    (void) QVXPlatform::keepLibraryLoaded (reinterpret_cast<const void*> (&QVXEventOutbox::run));
    sender.detach();
}

bool QVXEventOutbox::send (std::shared_ptr<QVXRequestBase> request)
{
    if (request == nullptr)
        return false;

    {
        const std::lock_guard<std::mutex> lock (shared->lock);

        if (shared->exiting || shared->pending.size() >= MAXIMUM_PENDING)
            return false;

        if (! sender.joinable())
        {
            try
            {
                sender = std::thread (&QVXEventOutbox::run, shared);
            }
            catch (const std::system_error&)
            {
                return false;   // no thread to be had: the event is not sent
            }
        }

        shared->pending.push_back (std::move (request));
    }

    shared->changed.notify_all();
    return true;
}

bool QVXEventOutbox::waitUntilIdle (int timeoutMs)
{
    std::unique_lock<std::mutex> lock (shared->lock);
    return shared->changed.wait_for (lock, std::chrono::milliseconds (std::max (0, timeoutMs)), [this]
    {
        return shared->pending.empty() && shared->running == nullptr;
    });
}

size_t QVXEventOutbox::getNumPending()
{
    const std::lock_guard<std::mutex> lock (shared->lock);
    return shared->pending.size();
}

void QVXEventOutbox::run (std::shared_ptr<Shared> shared)
{
    juce::Thread::setCurrentThreadName ("Event Outbox");

    std::unique_lock<std::mutex> lock (shared->lock);

    for (;;)
    {
        shared->changed.wait (lock, [&shared] { return shared->exiting || ! shared->pending.empty(); });

        if (shared->exiting)
            break;

        // Taken under the lock the destructor stops it under: it either sees this request running
        // and stops it, or this thread sees the exit first.
        shared->running = std::move (shared->pending.front());
        shared->pending.pop_front();
        const auto request = shared->running;

        lock.unlock();
        request->processBlocking();
        lock.lock();

        shared->running.reset();
        shared->changed.notify_all();
    }

    shared->ended = true;
    shared->changed.notify_all();
}
