#include "framework/core/QVXLogger.h"

#include "framework/constants/QVXGlobalInfoDefines.h"
#include "framework/core/QVXCrashReporter.h"
#include "tests/core/QVXCoreServicesTestHelpers.h"
#include "tests/support/QVXInMemoryGlobalInfo.h"
#include "tests/support/QVXTemporarySupportFolder.h"
#include "tests/support/QVXTestProcessor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** Runs body in a forked child; returns the raw wait status. The child never returns into the test. */
int runInChild (const std::function<void()>& body)
{
    const auto child = ::fork();

    if (child == 0)
    {
        body();
        ::_exit (0);
    }

    int status = 0;
    EXPECT_EQ (::waitpid (child, &status, 0), child);
    return status;
}

/** A logger whose settings ask for crash reports from the start. */
void startLoggerWithCrashReportsAndThen (const std::function<void()>& crash)
{
    QVXInMemoryGlobalInfo settings;
    settings.tree.setProperty (QVXGlobalInfoDefines::CRASH_LOG, true, nullptr);
    QVXTestProcessor processor;
    processor.globalInfo = &settings;
    QVXLogger logger (&processor);
    crash();
}

void previousAbortHandler (int)
{
    static const char marker[] = "previous handler ran\n";
    (void) ::write (STDERR_FILENO, marker, sizeof (marker) - 1);
    ::_exit (42);
}

bool isOurHandlerInstalled (int signalNumber)
{
    struct sigaction current {};
    ::sigaction (signalNumber, nullptr, &current);
    return (current.sa_flags & SA_SIGINFO) != 0 && current.sa_handler != SIG_DFL;
}
} // namespace

// Every child starts a logger on a fresh support folder, as on a first installation: the logger
// creates "Logs" after the crash hook is in place, and the report must still reach the file.
class QVXCrashReportTest : public testing::Test
{
protected:
    /** The report's lines: from the "Crash: " line to the end of the file. */
    juce::StringArray reportLines()
    {
        auto lines = readLogLines();
        const auto start = lines.indexOf (logLinesContaining ("] Crash: ")[0]);

        if (start < 0)
            return {};

        lines.removeRange (0, start);
        return lines;
    }

    QVXTemporarySupportFolder support;
};

TEST_F (QVXCrashReportTest, AbortWritesAReportAndTheProcessStillDiesOfIt)
{
    const auto status = runInChild ([] { startLoggerWithCrashReportsAndThen ([] { std::abort(); }); });

    ASSERT_TRUE (WIFSIGNALED (status)) << status;
    EXPECT_EQ (WTERMSIG (status), SIGABRT);

    const auto report = reportLines();
    ASSERT_GE (report.size(), 3) << readLogLines().joinIntoString ("\n");

    const std::regex crashLine (R"(^\[[^\]]+Z\]\[ERROR\] Crash: \d{1,2} [A-Z][a-z]{2} \d{4} \d{1,2}:\d{2}:\d{2}(am|pm)$)");
    EXPECT_TRUE (std::regex_match (report[0].toStdString(), crashLine)) << report[0];
    EXPECT_TRUE (report[1].endsWith ("][ERROR] Exception Type: SIGABRT (6)")) << report[1];

    const auto frames = report.size() - 2;
    EXPECT_GE (frames, 1);
    EXPECT_LE (frames, 128);

    for (const auto& line : report)
    {
        std::smatch match;
        const auto text = line.toStdString();
        ASSERT_TRUE (std::regex_match (text, match, logLinePattern())) << text;
        EXPECT_FALSE (match[1].matched) << "the report carries no instance id";
        EXPECT_TRUE (line.contains ("[ERROR] ")) << text;
    }

    EXPECT_TRUE (logLinesContaining ("Log Crash Reports: true").size() == 1);
}

TEST_F (QVXCrashReportTest, AReportAfterALineCutShortStartsALineOfItsOwn)
{
    // Another program's record cut short (its disk was full, or it died writing) after this one's
    // logger opened the report's file.
    const auto status = runInChild ([]
    {
        startLoggerWithCrashReportsAndThen ([]
        {
            if (! QVXLogger::getLogFile().appendText ("[2026-12-16T05:23:06.348Z"))
                ::_exit (1);

            std::abort();
        });
    });

    ASSERT_TRUE (WIFSIGNALED (status)) << status;
    const auto lines = readLogLines();
    const auto torn = lines.indexOf ("[2026-12-16T05:23:06.348Z");
    ASSERT_GE (torn, 0) << lines.joinIntoString ("\n");
    ASSERT_LT (torn + 1, lines.size());
    EXPECT_TRUE (std::regex_match (lines[torn + 1].toStdString(), logLinePattern())) << lines[torn + 1];
    EXPECT_TRUE (lines[torn + 1].contains ("][ERROR] Crash: ")) << lines[torn + 1];
}

TEST_F (QVXCrashReportTest, NamesTheSignalOfARealFault)
{
    // A write to an unmapped page: the fault repeats after the report and reaches the handler that was
    // there before (the sanitizer's, in this build), which ends the process.
    const auto status = runInChild ([]
    {
        startLoggerWithCrashReportsAndThen ([]
        {
            // Read from a volatile: an optimising compiler that saw the constant address would warn
            // about the write instead of compiling it.
            volatile std::uintptr_t unmappedAddress = 64;
            *reinterpret_cast<volatile int*> (unmappedAddress) = 1;
        });
    });

    EXPECT_FALSE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    const auto report = reportLines();
    ASSERT_GE (report.size(), 2);
    EXPECT_TRUE (report[1].endsWith ("Exception Type: SIGSEGV (" + juce::String (SIGSEGV) + ")")) << report[1];
}

TEST_F (QVXCrashReportTest, WithoutCrashReportsACrashLeavesNoReport)
{
    const auto status = runInChild ([]
    {
        QVXLogger logger (nullptr);
        std::abort();
    });

    ASSERT_TRUE (WIFSIGNALED (status));
    EXPECT_EQ (WTERMSIG (status), SIGABRT);
    EXPECT_TRUE (logLinesContaining ("Crash: ").isEmpty());
    EXPECT_EQ (logLinesContaining ("Log Crash Reports: false").size(), 1);
}

TEST_F (QVXCrashReportTest, HandsTheSignalOnToTheHandlerInstalledBefore)
{
    const auto status = runInChild ([]
    {
        std::signal (SIGABRT, previousAbortHandler);
        QVXLogger logger (nullptr);
        logger.setLogCrashReports (true);
        std::abort();
    });

    ASSERT_TRUE (WIFEXITED (status)) << status;
    EXPECT_EQ (WEXITSTATUS (status), 42);
    EXPECT_EQ (logLinesContaining ("Exception Type: SIGABRT (6)").size(), 1);
}

TEST_F (QVXCrashReportTest, SwitchingOffInOneInstancePutsBackThePreviousHandlersForTheProcess)
{
    const auto status = runInChild ([]
    {
        std::signal (SIGSEGV, previousAbortHandler);
        QVXLogger first (nullptr), second (nullptr);

        first.setLogCrashReports (true);
        second.setLogCrashReports (true);   // already installed: must not chain to itself

        if (! isOurHandlerInstalled (SIGSEGV) || ! isOurHandlerInstalled (SIGSYS))
            ::_exit (1);

        first.setLogCrashReports (false);

        struct sigaction current {};
        ::sigaction (SIGSEGV, nullptr, &current);

        if (current.sa_handler != previousAbortHandler || QVXCrashReporter::isInstalled())
            ::_exit (2);

        ::sigaction (SIGSYS, nullptr, &current);

        if (current.sa_handler != SIG_DFL || ! second.isLoggingCrashReports())
            ::_exit (3);

        ::_exit (0);
    });

    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0);
}

TEST_F (QVXCrashReportTest, TheHookLeavesWithTheLastLoggerThatAskedForIt)
{
    // A host may unload the plug-in after its last instance: no handler may keep pointing into it.
    const auto status = runInChild ([]
    {
        std::signal (SIGSEGV, previousAbortHandler);
        auto first = std::make_unique<QVXLogger> (nullptr);
        auto second = std::make_unique<QVXLogger> (nullptr);
        first->setLogCrashReports (true);
        second->setLogCrashReports (true);

        first.reset();

        if (! isOurHandlerInstalled (SIGSEGV))
            ::_exit (1);

        second.reset();
        struct sigaction current {};
        ::sigaction (SIGSEGV, nullptr, &current);
        ::_exit (current.sa_handler == previousAbortHandler && ! QVXCrashReporter::isInstalled() ? 0 : 2);
    });

    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0);
}

TEST (QVXCrashReporterNames, NamesTheHookedSignalsAndNothingElse)
{
    const std::pair<int, const char*> cases[] = { { SIGILL, "SIGILL" }, { SIGABRT, "SIGABRT" }, { SIGFPE, "SIGFPE" },
                                                  { SIGBUS, "SIGBUS" }, { SIGSEGV, "SIGSEGV" }, { SIGSYS, "SIGSYS" },
                                                  { SIGUSR2, "Unknown" }, { SIGKILL, "Unknown" }, { 0, "Unknown" },
                                                  { 99, "Unknown" } };

    for (const auto& [number, name] : cases)
        EXPECT_STREQ (QVXCrashReporter::getSignalName (number), name) << number;
}
