#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <map>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

/** This test executable started again as another program, running one test (a gtest filter; disabled
    tests run too, so a child's role can be a DISABLED_ test that never runs on its own), with extra
    environment variables naming its role. Its output goes where the parent's does. The variables are
    handed to the child alone: the parent's environment, which its other threads may read, is not
    changed. A launcher (a program by its full path and its arguments) may run it: the launcher is
    started with the executable's path and the child's arguments after its own. */
class QVXChildTestProcess
{
public:
    /** Test thread. Starts the child; isRunning() says whether it started. */
    QVXChildTestProcess (const juce::String& gtestFilter, const std::map<std::string, std::string>& variables,
                         const std::vector<std::string>& launcher = {})
    {
        std::vector<std::string> strings (launcher);
        strings.push_back (launcher.empty() ? "/proc/self/exe"
                                            : juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                                  .getFullPathName().toStdString());
        strings.push_back ("--gtest_also_run_disabled_tests");
        strings.push_back ("--gtest_filter=" + gtestFilter.toStdString());
        const auto numArguments = strings.size();

        for (char** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string text (*entry);
            if (variables.count (text.substr (0, text.find ('='))) == 0)
                strings.push_back (text);
        }

        for (const auto& [name, value] : variables)
            strings.push_back (name + "=" + value);

        std::vector<char*> arguments, environment;

        for (size_t i = 0; i < strings.size(); ++i)
            (i < numArguments ? arguments : environment).push_back (strings[i].data());

        arguments.push_back (nullptr);
        environment.push_back (nullptr);

        if (::posix_spawn (&pid, arguments.front(), nullptr, nullptr, arguments.data(), environment.data()) != 0)
            pid = -1;
    }

    ~QVXChildTestProcess()
    {
        if (isRunning())
        {
            ::kill (pid, SIGKILL);
            (void) waitForExitCode();
        }
    }

    bool isRunning() const noexcept { return pid > 0; }

    /** Test thread. The child's exit code once it ends; -1 when it did not start or was ended by a
        signal. */
    int waitForExitCode()
    {
        if (pid <= 0)
            return -1;

        int status = 0;
        const auto waited = ::waitpid (pid, &status, 0);
        pid = -1;
        return waited > 0 && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    /** Test thread. Waits at most timeoutMs for the child to end: true with its exit code (-1 when
        ended by a signal), false while it still runs (the destructor then kills it). */
    bool waitForExit (int timeoutMs, int& exitCode)
    {
        if (pid <= 0)
            return false;

        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        for (;;)
        {
            int status = 0;
            const auto waited = ::waitpid (pid, &status, WNOHANG);

            if (waited == pid || waited < 0)
            {
                pid = -1;
                exitCode = waited > 0 && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
                return true;
            }

            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return false;

            juce::Thread::sleep (2);
        }
    }

    QVXChildTestProcess (const QVXChildTestProcess&) = delete;
    QVXChildTestProcess& operator= (const QVXChildTestProcess&) = delete;

private:
    pid_t pid = -1;
};
