#pragma once

#include <juce_core/juce_core.h>

/** Whether an installer in the updates folder arrived whole.

    A download is renamed into place only once its end was known; right after, its size is written
    beside it, in a hidden file of its own (".<installer name>.size", replaced whole). An installer
    without that record, or whose size differs from it (one cut off by an earlier version that kept
    such downloads, or changed since), is not offered or reused: it is fetched again.

    Any thread; nothing throws. */
class QVXInstallerRecord
{
public:
    /** The record beside the installer: same folder, ".<name>.size". */
    static juce::File getRecordFile (const juce::File& installer);

    /** True when the installer is a file and its record holds its size in bytes. */
    static bool isWhole (const juce::File& installer);

    /** Writes the installer's present size as its record. Ok, or why not. */
    static juce::Result recordWhole (const juce::File& installer);

    /** Longest record read: a size's decimal digits and a line end. */
    static constexpr size_t MAXIMUM_RECORD_BYTES = 32;
};
