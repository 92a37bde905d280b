#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

/** What qvxRunOnReadOnlyDisk saw: the body's exit code, or why no read-only disk could be made. */
struct QVXReadOnlyDiskRun
{
    int exitCode = -1;
    juce::String unavailable;   // empty when the body ran
};

namespace QVXReadOnlyDiskDetail
{
inline bool writeText (const char* path, const juce::String& text)
{
    const int fd = ::open (path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const auto* bytes = text.toRawUTF8();
    const auto length = static_cast<ssize_t> (text.getNumBytesAsUTF8());
    const bool written = ::write (fd, bytes, static_cast<size_t> (length)) == length;
    ::close (fd);
    return written;
}

/** In the child: a mount namespace of its own, as root or, failing that, as the root of a user
    namespace of its own. 0, or the system's reason. */
inline int enterOwnMountNamespace()
{
    if (::unshare (CLONE_NEWNS) == 0)
        return 0;

    const auto uid = ::getuid();
    const auto gid = ::getgid();

    if (::unshare (CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return errno;

    if (! writeText ("/proc/self/setgroups", "deny")
        || ! writeText ("/proc/self/uid_map", "0 " + juce::String ((int) uid) + " 1")
        || ! writeText ("/proc/self/gid_map", "0 " + juce::String ((int) gid) + " 1"))
        return errno != 0 ? errno : EPERM;

    return 0;
}
} // namespace QVXReadOnlyDiskDetail

/** Runs body in a forked child in which folder (an existing, empty folder) is the root of a small
    file system mounted read-only, as a disk mounted read-only is, and returns the body's exit code.
    The mount lives in a mount namespace of the child's own, made private first, so no other process
    ever sees it, and it goes with the child. Where the system lets this process make no such
    namespace or mount (a container that forbids both), nothing runs and the answer says why. */
inline QVXReadOnlyDiskRun qvxRunOnReadOnlyDisk (const juce::File& folder, const std::function<int()>& body)
{
    int report[2];
    if (::pipe2 (report, O_CLOEXEC) != 0)
        return { -1, "no pipe: " + juce::String (std::generic_category().message (errno)) };

    const auto child = ::fork();

    if (child == 0)
    {
        ::close (report[0]);
        const auto tell = [&report] (int stage, int error)
        {
            const int message[2] { stage, error };
            (void) ::write (report[1], message, sizeof (message));
            ::_exit (125);
        };

        if (const auto error = QVXReadOnlyDiskDetail::enterOwnMountNamespace(); error != 0)
            tell (1, error);

        if (::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            tell (2, errno);

        if (::mount ("tovren-read-only-test", folder.getFullPathName().toRawUTF8(), "tmpfs", MS_RDONLY, "size=16k") != 0)
            tell (3, errno);

        ::close (report[1]);
        ::_exit (body());
    }

    ::close (report[1]);
    int message[2] { 0, 0 };
    const auto got = child > 0 ? ::read (report[0], message, sizeof (message)) : 0;
    ::close (report[0]);

    int status = 0;
    if (child < 0 || ::waitpid (child, &status, 0) != child || ! WIFEXITED (status))
        return { -1, {} };

    if (got == static_cast<ssize_t> (sizeof (message)))
    {
        static const char* const steps[] { "", "no mount namespace", "no private mounts", "no read-only mount" };
        return { -1, juce::String (steps[message[0]]) + ": " + juce::String (std::generic_category().message (message[1])) };
    }

    return { WEXITSTATUS (status), {} };
}
