#pragma once

/** Appending records of text lines to a file that several writers share (the log): every record is
    appended whole with O_APPEND, and a record never continues a line that another writer left
    unfinished (cut short by a full disk, or by a program that died while writing). */
namespace QVXPlatform
{
/** Opens the file for appending, creating it (0644) when missing, never through a symbolic link at
    its place, and readable too where the file allows it, so that endsInsideALine can see its last
    byte. The descriptor, or -1 when the file cannot be opened. Any thread. */
int openForAppendingLines (const char* path) noexcept;

/** Whether the file open on fd holds bytes and the last of them is not a line feed: the next record
    must then begin with one. False when that cannot be told (opened for writing only). Moves the
    descriptor's offset, which appending ignores. Async-signal-safe. */
bool endsInsideALine (int fd) noexcept;
} // namespace QVXPlatform
