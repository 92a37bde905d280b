#include "framework/platform/QVXPlatformFiles.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::String describeError (int error)
{
    // Not strerror: its text may live in a buffer every thread shares.
    return juce::String (std::generic_category().message (error));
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

/** A name no other writer picks: this process's id and a count of its own. A name left by a process
    that ended midway and had the same id is skipped by the exclusive creation. */
juce::String nextTemporaryName()
{
    static std::atomic<juce::uint64> count { 0 };
    return ".saving-" + juce::String (static_cast<int> (::getpid())) + "-" + juce::String (count.fetch_add (1) + 1) + ".tmp";
}

// What surrounds the process id and the count in the names nextTemporaryName makes.
constexpr std::string_view temporaryPrefix { ".saving-" };
constexpr std::string_view temporarySuffix { ".tmp" };

/** A run of decimal digits as nextTemporaryName writes a number: no sign, no leading zero, at least 1,
    at most maximum. None otherwise. */
std::optional<juce::uint64> parseCount (std::string_view digits, juce::uint64 maximum)
{
    if (digits.empty() || digits.front() == '0')
        return std::nullopt;

    juce::uint64 value = 0;

    for (const auto c : digits)
    {
        if (c < '0' || c > '9')
            return std::nullopt;

        const auto digit = static_cast<juce::uint64> (c - '0');

        if (value > (maximum - digit) / 10)
            return std::nullopt;

        value = value * 10 + digit;
    }

    return value;
}

/** The writer's process id when the name is exactly one nextTemporaryName makes; none otherwise. */
std::optional<pid_t> writerOfTemporaryName (std::string_view name)
{
    if (name.size() <= temporaryPrefix.size() + temporarySuffix.size()
        || name.substr (0, temporaryPrefix.size()) != temporaryPrefix
        || name.substr (name.size() - temporarySuffix.size()) != temporarySuffix)
        return std::nullopt;

    const auto middle = name.substr (temporaryPrefix.size(), name.size() - temporaryPrefix.size() - temporarySuffix.size());
    const auto dash = middle.find ('-');

    if (dash == std::string_view::npos)
        return std::nullopt;

    // Positive only: kill() reads 0 and negative ids as process groups.
    const auto id = parseCount (middle.substr (0, dash), static_cast<juce::uint64> (std::numeric_limits<int>::max()));
    const auto count = parseCount (middle.substr (dash + 1), std::numeric_limits<juce::uint64>::max());

    if (! id.has_value() || ! count.has_value())
        return std::nullopt;

    return static_cast<pid_t> (*id);
}

/** Whether a process of this id may still run. Only a definite "no such process" says it does not:
    one of another account (EPERM) runs, and so does one not yet reaped. */
bool processMayRun (pid_t id)
{
    return ! (::kill (id, 0) != 0 && errno == ESRCH);
}

/** Creates the temporary file beside the target: fd open for writing and its path, or why not (and
    the system's error number in error). */
juce::Result createTemporary (const juce::File& target, juce::String& temporaryPath, int& fd, int& error)
{
    const auto folder = target.getParentDirectory();
    fd = -1;

    struct stat info {};
    const bool found = ::stat (folder.getFullPathName().toRawUTF8(), &info) == 0;

    if (! found || ! S_ISDIR (info.st_mode))
    {
        error = found ? ENOTDIR : errno;

        if (found)
            return juce::Result::fail (folder.getFullPathName() + " is not a folder");

        if (error == ENOENT || error == ENOTDIR)
            return juce::Result::fail ("the folder " + folder.getFullPathName() + " does not exist");

        return juce::Result::fail ("could not reach the folder " + folder.getFullPathName() + ": " + describeError (error));
    }

    constexpr int maxAttempts = 64;

    for (int attempt = 0; attempt < maxAttempts; ++attempt)
    {
        temporaryPath = folder.getChildFile (nextTemporaryName()).getFullPathName();
        fd = createExclusively (temporaryPath);

        if (fd >= 0)
            return juce::Result::ok();

        if (error = errno; error != EEXIST)
            return juce::Result::fail ("could not create a temporary file in " + folder.getFullPathName() + ": "
                                       + describeError (error));
    }

    return juce::Result::fail ("could not find a free temporary file name in " + folder.getFullPathName());
}

/** Removes the temporary file and says why the step failed. */
juce::Result failAndRemove (const juce::String& temporaryPath, const juce::String& step, int error)
{
    (void) ::unlink (temporaryPath.toRawUTF8());
    return juce::Result::fail (step + ": " + describeError (error));
}

juce::Result renameOverNoting (const juce::String& temporaryPath, const juce::File& target, int& error)
{
    if (::rename (temporaryPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        error = errno;
        return failAndRemove (temporaryPath, "could not rename " + temporaryPath + " to " + target.getFullPathName(), error);
    }

    return juce::Result::ok();
}

juce::Result replaceFileNoting (const juce::File& target, const void* data, size_t numBytes, int& error)
{
    juce::String temporaryPath;
    int fd = -1;

    if (const auto created = createTemporary (target, temporaryPath, fd, error); created.failed())
        return created;

    // errno is taken at once: the texts built for the message allocate, which may change it.
    if (! QVXPlatform::writeAll (fd, data, numBytes))
    {
        error = errno;
        (void) ::close (fd);
        return failAndRemove (temporaryPath, "could not write " + temporaryPath, error);
    }

    // On the disk before the rename: a crash right after it leaves the new file whole, not empty.
    if (::fsync (fd) != 0)
    {
        error = errno;
        (void) ::close (fd);
        return failAndRemove (temporaryPath, "could not flush " + temporaryPath, error);
    }

    if (::close (fd) != 0)
    {
        error = errno;
        return failAndRemove (temporaryPath, "could not close " + temporaryPath, error);
    }

    return renameOverNoting (temporaryPath, target, error);
}
} // namespace

namespace QVXPlatform
{
juce::Result replaceFile (const juce::File& target, const void* data, size_t numBytes, int* systemError)
{
    int error = 0;
    auto result = replaceFileNoting (target, data, numBytes, error);

    if (systemError != nullptr && result.failed())
        *systemError = error;

    return result;
}

juce::Result createTemporaryFileBeside (const juce::File& target, juce::File& temporary, int* systemError)
{
    juce::String temporaryPath;
    int fd = -1;
    int error = 0;

    if (const auto created = createTemporary (target, temporaryPath, fd, error); created.failed())
    {
        if (systemError != nullptr)
            *systemError = error;

        return created;
    }

    (void) ::close (fd);
    temporary = juce::File (temporaryPath);
    return juce::Result::ok();
}

juce::Result renameOver (const juce::File& temporary, const juce::File& target, int* systemError)
{
    int error = 0;
    auto result = renameOverNoting (temporary.getFullPathName(), target, error);

    if (systemError != nullptr && result.failed())
        *systemError = error;

    return result;
}

bool writeAll (int fd, const void* data, size_t numBytes) noexcept
{
    const auto* next = static_cast<const char*> (data);

    while (numBytes > 0)
    {
        const auto written = ::write (fd, next, numBytes);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
        {
            if (written == 0)
                errno = ENOSPC;   // the system wrote nothing and gave no reason: the disk is full

            return false;
        }

        next += written;
        numBytes -= static_cast<size_t> (written);
    }

    return true;
}

juce::Result createFolder (const juce::File& folder, int* systemError)
{
    const auto path = folder.getFullPathName();
    struct stat info {};

    if (::stat (path.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode))
        return juce::Result::ok();

    if (const auto parent = folder.getParentDirectory(); parent != folder)
        if (auto made = createFolder (parent, systemError); made.failed())
            return made;

    if (::mkdir (path.toRawUTF8(), 0777) == 0)
        return juce::Result::ok();

    // Another writer may have made it meanwhile.
    const auto error = errno;

    if (error == EEXIST && ::stat (path.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode))
        return juce::Result::ok();

    if (systemError != nullptr)
        *systemError = error;

    return juce::Result::fail ("could not create the folder " + path + ": " + describeError (error));
}

juce::Result replaceFileWithText (const juce::File& target, const juce::String& text, int* systemError)
{
    const auto* utf8 = text.toRawUTF8();
    return replaceFile (target, utf8, std::strlen (utf8), systemError);
}

bool isTemporaryFileName (const juce::String& name)
{
    const auto* utf8 = name.toRawUTF8();
    return writerOfTemporaryName (std::string_view (utf8, std::strlen (utf8))).has_value();
}

int removeTemporaryFilesOfEndedWriters (const juce::File& folder, juce::RelativeTime minimumAge)
{
    auto* directory = ::opendir (folder.getFullPathName().toRawUTF8());

    if (directory == nullptr)
        return 0;

    const auto newestRemovable = ::time (nullptr) - static_cast<time_t> (minimumAge.inSeconds());
    int removed = 0;

    // Names only: a preset folder of thousands of files costs one pass over its entries, and only a
    // name that matches is looked at further.
    while (const auto* entry = ::readdir (directory))
    {
        const auto writer = writerOfTemporaryName (entry->d_name);

        if (! writer.has_value() || processMayRun (*writer))
            continue;

        struct stat info {};

        if (::fstatat (::dirfd (directory), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (info.st_mode)
            || info.st_mtime > newestRemovable)
            continue;

        if (::unlinkat (::dirfd (directory), entry->d_name, 0) == 0)
            ++removed;
    }

    ::closedir (directory);
    return removed;
}

std::optional<juce::MemoryBlock> readWholeFile (const juce::File& file, size_t maxBytes)
{
    int fd = -1;

    // O_NONBLOCK: a pipe put at the file's place is refused below instead of waiting for a writer;
    // a regular file reads as without it.
    do
        fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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

            data.setSize (std::min (maxBytes, total * 2 + 4096) + 1, false);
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
