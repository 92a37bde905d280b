#include "framework/platform/QVXLineAppend.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace QVXPlatform
{
int openForAppendingLines (const char* path) noexcept
{
    constexpr int flags = O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    const int fd = ::open (path, O_RDWR | flags, 0644);

    // A file the user may write but not read still takes records, without the check of its end.
    if (fd < 0 && errno == EACCES)
        return ::open (path, O_WRONLY | flags, 0644);

    return fd;
}

bool endsInsideALine (int fd) noexcept
{
    // lseek and read, not pread: only these two are async-signal-safe, and the crash report calls this.
    if (::lseek (fd, -1, SEEK_END) < 0)
        return false;   // an empty file (a negative offset) or no file at all

    char last = '\n';

    for (;;)
    {
        const auto count = ::read (fd, &last, 1);

        if (count < 0 && errno == EINTR)
            continue;

        return count == 1 && last != '\n';
    }
}
} // namespace QVXPlatform
