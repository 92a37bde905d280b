#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Files that several instances share, in one program or in several (the support folder's presets,
    settings and lists): each write replaces the file whole, each read takes the whole file it opened.
    Any thread; none throws. */
namespace QVXPlatform
{
/** Writes numBytes bytes to a temporary file in the target's folder, flushes them to the disk and
    renames the temporary file over the target. The temporary file is created exclusively under a name
    of its own (hidden, beginning ".saving", ending ".tmp", holding the process id and a count), so two
    writers, threads or programs, never share one; each reader of the target meets the old file or the
    new one, whole. Ok, or why not (the step and the system's reason); on a failure the target is as it
    was and the temporary file is gone. The folder must exist. When systemError is given, a failure
    stores there the system's error number of the step that failed (ENOENT or ENOTDIR for a folder that
    is missing or is not one), so that a caller can tell a full disk from a refused permission. */
juce::Result replaceFile (const juce::File& target, const void* data, size_t numBytes, int* systemError = nullptr);

/** replaceFile with the text's UTF-8 bytes, no byte-order mark, line ends unchanged. */
juce::Result replaceFileWithText (const juce::File& target, const juce::String& text, int* systemError = nullptr);

/** For a writer that streams into its temporary file (a download, QVXStreamedFile): creates an empty
    temporary file beside the target exclusively, named as replaceFile names its own. Ok with the file
    set, or why not (systemError as replaceFile's). The writer then calls renameOver, or deletes the
    file when it gives up. */
juce::Result createTemporaryFileBeside (const juce::File& target, juce::File& temporary, int* systemError = nullptr);

/** Renames the temporary file over the target in one step: readers meet the old file or the new one.
    Ok, or why not (systemError as replaceFile's); on a failure the temporary file is removed and the
    target is as it was. */
juce::Result renameOver (const juce::File& temporary, const juce::File& target, int* systemError = nullptr);

/** Writes all numBytes to the open descriptor, however many calls the system takes for them. False
    with errno set when it could not: the system's reason, ENOSPC when it wrote nothing and gave none. */
bool writeAll (int fd, const void* data, size_t numBytes) noexcept;

/** Creates the folder and any missing folder above it. Ok when it exists as a folder, or why not
    (systemError as replaceFile's: EROFS for a read-only disk, ENAMETOOLONG for a path longer than the
    system allows, ...). */
juce::Result createFolder (const juce::File& folder, int* systemError = nullptr);

/** Whether the name (a file name, no folder) is one replaceFile and createTemporaryFileBeside give
    their temporary files. A file of such a name may still be written by a running writer: only
    removeTemporaryFilesOfEndedWriters decides when it may go. */
bool isTemporaryFileName (const juce::String& name);

/** Removes from the folder (not from the folders below it) the temporary files that replaceFile and
    createTemporaryFileBeside left behind when their writer ended before renaming or removing them. A
    file goes only when its name is exactly such a name, it is a regular file, nothing has written it
    for minimumAge, and no process of the id in its name runs: a process that runs under that id,
    whatever program it is, keeps the file. The age covers writers whose ids this process does not see
    (a program in another pid namespace, such as a sandboxed host, sharing the folder). Reads the
    folder's entries once and looks further only at names that match. Returns how many were removed.
    Any thread; a folder that is missing or unreadable removes nothing. */
int removeTemporaryFilesOfEndedWriters (const juce::File& folder, juce::RelativeTime minimumAge);

/** The whole content of the file as opened, read to its end from the opened file itself: a writer
    renaming another file into its place during the read does not change what is read. None when the
    file cannot be opened or read, is not a regular file, or holds more than maxBytes. */
std::optional<juce::MemoryBlock> readWholeFile (const juce::File& file, size_t maxBytes = size_t (1) << 31);
} // namespace QVXPlatform
