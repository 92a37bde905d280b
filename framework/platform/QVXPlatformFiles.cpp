#include "framework/platform/QVXPlatformFiles.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::String describeError (int error)
{
    return juce::String (std::strerror (error));
}

/** Opens a new file exclusively: fails with EEXIST rather than open a name another writer holds, and
    takes the usual permissions the user's mask leaves. */
int createExclusively (const juce::String& path)
{
    int fd = -1;

    do
        fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);

    return fd;
}

bool writeAll (int fd, const char* data, size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto written = ::write (fd, data, numBytes);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
        {
            if (written == 0)
                errno = ENOSPC;   // the system wrote nothing and gave no reason: the disk is full

            return false;
        }

        data += written;
        numBytes -= static_cast<size_t> (written);
    }

    return true;
}

/** A name no other writer picks: this process's id and a count of its own. A name left by a process
    that ended midway and had the same id is skipped by the exclusive creation. */
juce::String nextTemporaryName()
{
    static std::atomic<juce::uint64> count { 0 };
    return ".saving-" + juce::String (static_cast<int> (::getpid())) + "-" + juce::String (count.fetch_add (1) + 1) + ".tmp";
}
} // namespace

namespace QVXPlatform
{
juce::Result replaceFile (const juce::File& target, const void* data, size_t numBytes)
{
    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory())
        return juce::Result::fail ("the folder " + folder.getFullPathName() + " does not exist");

    constexpr int maxAttempts = 64;
    juce::String temporaryPath;
    int fd = -1;

    for (int attempt = 0; attempt < maxAttempts && fd < 0; ++attempt)
    {
        temporaryPath = folder.getChildFile (nextTemporaryName()).getFullPathName();
        fd = createExclusively (temporaryPath);

        if (fd < 0 && errno != EEXIST)
            return juce::Result::fail ("could not create a temporary file in " + folder.getFullPathName() + ": "
                                       + describeError (errno));
    }

    if (fd < 0)
        return juce::Result::fail ("could not find a free temporary file name in " + folder.getFullPathName());

    const auto fail = [&temporaryPath, fd] (const juce::String& step)
    {
        const auto error = errno;

        if (fd >= 0)
            (void) ::close (fd);

        (void) ::unlink (temporaryPath.toRawUTF8());
        return juce::Result::fail (step + ": " + describeError (error));
    };

    if (! writeAll (fd, static_cast<const char*> (data), numBytes))
        return fail ("could not write " + temporaryPath);

    // On the disk before the rename: a crash right after it leaves the new file whole, not empty.
    if (::fsync (fd) != 0)
        return fail ("could not flush " + temporaryPath);

    if (::close (fd) != 0)
    {
        const auto error = errno;
        (void) ::unlink (temporaryPath.toRawUTF8());
        return juce::Result::fail ("could not close " + temporaryPath + ": " + describeError (error));
    }

    if (::rename (temporaryPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        const auto error = errno;
        (void) ::unlink (temporaryPath.toRawUTF8());
        return juce::Result::fail ("could not rename " + temporaryPath + " to " + target.getFullPathName() + ": "
                                   + describeError (error));
    }

    return juce::Result::ok();
}

juce::Result replaceFileWithText (const juce::File& target, const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    return replaceFile (target, utf8, std::strlen (utf8));
}

std::optional<juce::MemoryBlock> readWholeFile (const juce::File& file, size_t maxBytes)
{
    int fd = -1;

    do
        fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);

    if (fd < 0)
        return std::nullopt;

    struct FdCloser
    {
        int fd;
        ~FdCloser() { (void) ::close (fd); }
    } closer { fd };

    struct stat info {};

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size < 0
        || static_cast<juce::uint64> (info.st_size) > maxBytes)
        return std::nullopt;

    // The size the opened file had: the read goes on to the end it finds, never past maxBytes.
    juce::MemoryBlock data (static_cast<size_t> (info.st_size) + 1, false);
    size_t total = 0;

    for (;;)
    {
        if (total == data.getSize())
        {
            if (total > maxBytes)
                return std::nullopt;

            data.setSize (std::min (maxBytes + 1, total * 2 + 4096), false);
        }

        const auto got = ::read (fd, static_cast<char*> (data.getData()) + total, data.getSize() - total);

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            return std::nullopt;

        if (got == 0)
            break;

        total += static_cast<size_t> (got);
    }

    if (total > maxBytes)
        return std::nullopt;

    data.setSize (total, false);
    return data;
}
} // namespace QVXPlatform
