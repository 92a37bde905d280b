#pragma once

#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

/** The unprivileged account permission tests run as: root passes every access check. */
struct QVXUnprivilegedAccount
{
    uid_t uid;
    gid_t gid;

    /** "nobody", or its usual ids where the system has no such entry. */
    static QVXUnprivilegedAccount nobody()
    {
        const auto* entry = ::getpwnam ("nobody");
        return entry != nullptr ? QVXUnprivilegedAccount { entry->pw_uid, entry->pw_gid } : QVXUnprivilegedAccount { 65534, 65534 };
    }
};

/** Runs body in a forked child that has dropped to nobody's account (when the tests run as root, as in
    CI) and returns its exit code: 99 when the child could not drop its rights, -1 when it did not exit
    normally. */
inline int qvxRunUnprivileged (const std::function<int()>& body)
{
    const auto account = QVXUnprivilegedAccount::nobody();
    const auto child = ::fork();

    if (child == 0)
    {
        if (::getuid() == 0 && (::setgroups (0, nullptr) != 0 || ::setgid (account.gid) != 0 || ::setuid (account.uid) != 0))
            ::_exit (99);

        ::_exit (body());
    }

    int status = 0;

    if (child < 0 || ::waitpid (child, &status, 0) != child || ! WIFEXITED (status))
        return -1;

    return WEXITSTATUS (status);
}
