/*
 * Holds an exclusive flock on an existing file or folder for the object's lifetime, polling until
 * it gets the lock or the timeout passes; on failure, error says why and locked is not set.
 */
#include "framework/platform/QVXFileLock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QVXFileLock::QVXFileLock (const juce::File& fileOrFolder, int timeoutMs)
{
    const auto path = fileOrFolder.getFullPathName();

    // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor, and the lock
    // with it.
    do
        fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);

    if (fd < 0)
    {
        error = "could not open " + path + ": " + juce::String (std::strerror (errno));
        return;
    }

    // A zero or negative timeout still gets one attempt, as the deadline is checked after trying.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, timeoutMs);

    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            locked = true;
            return;
        }

        if (errno == EINTR)
            continue;

        if (errno != EWOULDBLOCK)
        {
            error = "could not lock " + path + ": " + juce::String (std::strerror (errno));
            return;
        }

        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
        {
            error = "another holder kept " + path + " locked for " + juce::String (timeoutMs) + " ms";
            return;
        }

        // Holders keep it for one read and one write of a small file: a short poll finds it free soon.
        juce::Thread::sleep (2);
    }
}

QVXFileLock::~QVXFileLock()
{
    // Closing the descriptor releases the lock.
    if (fd >= 0)
        (void) ::close (fd);
}
