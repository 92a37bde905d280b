#pragma once

#include <juce_core/juce_core.h>

/** The process-wide crash report: on a fatal signal (SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT,
    SIGSYS) appends the time, the signal and a backtrace to the log file, one prefixed ERROR line each,
    then hands the signal on to whatever handler was installed before, so the host's and the system's
    own crash handling still run.

    The report is written with async-signal-safe calls only, through a descriptor opened in advance:
    the handler takes no lock and allocates nothing. install, uninstall and reopenReportFile are for
    the message thread (they serialise among themselves). */
class QVXCrashReporter
{
public:
    /** Hooks the six signals, keeping the handlers found. Nothing when already installed. */
    static void install (const juce::File& logFile);
    /** Puts back the handlers found by install (for each signal still routed here). */
    static void uninstall();
    static bool isInstalled() noexcept;

    /** Points the report at the log file again; call after the file was replaced (trimmed). Nothing
        when not installed. */
    static void reopenReportFile (const juce::File& logFile);

    /** The report for a signal, written to the prepared descriptor. Async-signal-safe. Nothing when
        no descriptor is open. */
    static void writeReport (int signalNumber) noexcept;

    /** "SIGILL", "SIGABRT", "SIGFPE", "SIGBUS", "SIGSEGV", "SIGSYS"; "Unknown" for any other number. */
    static const char* getSignalName (int signalNumber) noexcept;
};
