#pragma once

#include <juce_core/juce_core.h>

/** A file written as its data arrives (a download): created exclusively beside its target under a
    temporary name of its own (QVXPlatform::createTemporaryFileBeside), written without a buffer of its
    own and renamed over the target once whole (putInPlace); removed when the writer gives up first.
    Every failure keeps the system's error number, also for a write the disk took only in part (a full
    disk, a file size limit), for which a buffered stream gives no reason. Any thread, one at a time. */
class QVXStreamedFile
{
public:
    /** Creates the temporary file beside target; getResult() says whether that worked. */
    explicit QVXStreamedFile (const juce::File& target);
    /** Closes the file and removes it unless it was put in place. */
    ~QVXStreamedFile();

    /** Ok while every step so far worked, else the first failure: the step and the system's reason. */
    const juce::Result& getResult() const noexcept { return result; }
    /** The system's error number of the first failure, 0 while there is none. */
    int getSystemError() const noexcept { return systemError; }

    /** Appends all the bytes; false (the failure kept) when they could not be written, or after an
        earlier failure. */
    bool write (const void* data, size_t numBytes);

    /** Flushes the file to the disk and closes it, which may report a write the disk refused late,
        and renames it over the target. Ok, or the first failure; the temporary file is gone either
        way. */
    juce::Result putInPlace();

private:
    bool _fail (const juce::String& step, int error);
    void _close();

    const juce::File target;
    juce::File temporary;
    int fd = -1;
    int systemError = 0;
    juce::Result result { juce::Result::ok() };
    bool handedToRename = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXStreamedFile)
};
