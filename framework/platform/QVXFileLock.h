#pragma once

#include <juce_core/juce_core.h>

/** An exclusive advisory lock (flock(2)) on an existing file or folder, held while this object lives.
    flock locks belong to the open file description, so two of these on one path exclude each other
    between threads of one program as well as between programs; a program that ends releases its
    locks with it. Locking a folder adds no file to it, and outlives every file renamed into it.

    Any thread but the audio thread: the constructor may wait. */
class QVXFileLock
{
public:
    /** Tries for up to timeoutMs milliseconds: a holder that does not let go never stops the caller for
        longer. isLocked() says whether the lock was taken, getError() why not. */
    QVXFileLock (const juce::File& fileOrFolder, int timeoutMs);
    /** Releases the lock (closing the descriptor does). */
    ~QVXFileLock();

    bool isLocked() const noexcept { return locked; }
    /** Empty when locked; else the step and the system's reason, or that the wait ran out. */
    const juce::String& getError() const noexcept { return error; }

private:
    int fd = -1;
    bool locked = false;
    juce::String error;

    JUCE_DECLARE_NON_COPYABLE (QVXFileLock)
};
