#pragma once

#include <csignal>
#include <sys/resource.h>

/** A full disk, as far as this process can tell: while one lives, no file of the process grows beyond
    the given size (writes past it fail with EFBIG; the signal the system would send is ignored).
    Process-wide, so keep it short and let only the code under test write meanwhile. */
class QVXFileSizeLimit
{
public:
    explicit QVXFileSizeLimit (rlim_t maximumBytes)
    {
        getrlimit (RLIMIT_FSIZE, &saved);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        const rlimit limited { maximumBytes, saved.rlim_max };
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~QVXFileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }

    QVXFileSizeLimit (const QVXFileSizeLimit&) = delete;
    QVXFileSizeLimit& operator= (const QVXFileSizeLimit&) = delete;

private:
    rlimit saved {};
    void (*previousHandler) (int) = SIG_DFL;
};
