#pragma once

#include "framework/core/QVXLogLevel.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <optional>

class QVXProcessorInterface;

/** The instance's file logger.

    All instances in the process append to one file (getLogFile()), one prefixed line per line of text:
        [2026-12-11T05:50:40.123Z][1a2b3c4d][INFO ] text
    (UTC timestamp, the 8-digit instance id, the five-character level name). The constructor trims a
    file grown beyond 10 MiB to the whole lines of its last MiB (replacing the file, see
    QVXPlatform::replaceFile; a trim that fails leaves the file whole and says why in it) and writes a
    start banner; the destructor writes an end banner. Lines below the logger's level are dropped, and
    FOCUS lines are written only by a logger set to FOCUS (which then writes nothing else).

    Writing may happen on any thread and never waits for the logger's own lock, only for the
    process-wide file lock. A line that cannot be appended (folder missing or not writable) is lost
    without a report. */
class QVXLogger
{
public:
    /** Message thread. Reads CRASH_LOG and LOG_LEVEL from the per-machine settings (when the interface
        offers them), trims the file, checks its access and writes the start banner. */
    explicit QVXLogger (QVXProcessorInterface* processorInterface);
    /** Writes the end banner at INFO. */
    ~QVXLogger();

    /** Any thread. Filtered write marked with this instance's id. */
    void writeToLog (const juce::String& text, QVXLogLevel level);

    /** Message thread. Sets the level and stores it as LOG_LEVEL in the per-machine settings. */
    void setLogLevel (QVXLogLevel level);
    /** Any thread. */
    QVXLogLevel getLogLevel() const noexcept { return level.load (std::memory_order_relaxed); }

    /** Message thread. Switches the process-wide crash report on or off when this differs from this
        logger's own flag; switching off removes the hook for the whole process. The hook also goes
        when the last logger that switched it on is destroyed. */
    void setLogCrashReports (bool shouldLogCrashReports);
    /** Any thread. Whether this logger has switched the crash report on. */
    bool isLoggingCrashReports() const;

    /** The 8 lowercase hexadecimal digits that mark this instance's lines. */
    const juce::String& getInstanceId() const noexcept { return instanceId; }

    //==============================================================================================
    /** Any thread. Unfiltered write without an instance id, for code that has no logger at hand. */
    static void writeToLogStatic (const juce::String& text, QVXLogLevel level);

    /** Any thread. application folder / "Logs" / "<product name>.log". Creates the application folder when
        missing, not "Logs". */
    static juce::File getLogFile();

    /** Any thread. The log record for a text: one prefixed line per line of the text (CR LF counts as
        one break), trimmed at both ends; an empty text gives the prefix alone. */
    static juce::String _getFormattedLogMessage (const juce::String& text,
                                                 QVXLogLevel level,
                                                 std::optional<const juce::String> instanceId);

    /** Any thread. Appends the text and a line feed to the log file under the file lock. */
    static void _writeStringToLogFile (const juce::String& text);

    /** Serialises every append and trim of every instance in the process. Recursive. */
    static juce::CriticalSection mFileLock;

    /** Writes the crash report for the signal number carried as an integer in the pointer's value,
        with async-signal-safe calls only (see QVXCrashReporter, which installs the signal hook). */
    static void crashHandler (void* signalNumber);

private:
    void _trimLogFileIfNeeded();
    juce::String _makeStartBanner() const;

    QVXProcessorInterface* processorInterface = nullptr;
    // Guards the crash flag and the banner; writeToLog never takes it.
    juce::CriticalSection loggerLock;
    bool crashReportsOn = false;
    // Atomic: the message thread changes it while any thread filters lines with it.
    std::atomic<QVXLogLevel> level { QVXLogLevel::INFO };
    juce::String instanceId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXLogger)
};
