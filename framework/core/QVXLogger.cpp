/*
 * Formats log records and appends them to one file shared by the loggers of the process. Text
 * passes the level filter in writeToLog, gets a prefix on each line, and goes out under mFileLock;
 * the static entry point skips the filter. Construction runs in a fixed order: level, trim, crash
 * report file, access check, banner. The per-logger loggerLock guards the crash flag, while a
 * process-wide count decides when the last interested logger removes the crash hook.
 */
#include "framework/core/QVXLogger.h"

#include "framework/constants/QVXGlobalInfoDefines.h"
#include "framework/core/QVXCrashReporter.h"
#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXGlobalInfoInterface.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/core/QVXProductIdentity.h"
#include "framework/core/QVXVersion.h"
#include "framework/platform/QVXLineAppend.h"
#include "framework/platform/QVXMachineUuid.h"
#include "framework/platform/QVXPlatform.h"
#include "framework/platform/QVXPlatformFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

juce::CriticalSection QVXLogger::mFileLock;

namespace
{
// The wide gap between the two sizes keeps trims rare: after one, about 9 MiB must be written
// before a new logger trims again.
constexpr juce::int64 trimThresholdBytes = 10 * 1024 * 1024;
constexpr juce::int64 trimKeepBytes = 1024 * 1024;

// 61 is the width of the banner titles: 20 equals signs, 21 characters of padded text, 20 equals
// signs.
const juce::String bannerRule = juce::String::repeatedString ("=", 61);

// Loggers that switched the crash report on. When the last of them goes, the hook goes too: a host
// may unload the plug-in's library, and a signal handler left pointing into it would crash the host.
std::atomic<int> loggersWithCrashReports { 0 };

juce::String getWrapperTypeName (juce::AudioProcessor::WrapperType type)
{
    switch (type)
    {
        case juce::AudioProcessor::wrapperType_Undefined:   return "Undefined";
        case juce::AudioProcessor::wrapperType_VST:         return "VST";
        case juce::AudioProcessor::wrapperType_VST3:        return "VST3";
        case juce::AudioProcessor::wrapperType_AudioUnit:   return "AU";
        case juce::AudioProcessor::wrapperType_AudioUnitv3: return "AUv3";
        case juce::AudioProcessor::wrapperType_AAX:         return "AAX";
        case juce::AudioProcessor::wrapperType_Standalone:  return "Standalone";
        case juce::AudioProcessor::wrapperType_Unity:       return "Unity";
        case juce::AudioProcessor::wrapperType_LV2:         return "LV2";
    }

    // Reached for a wrapper type not listed above; the banner then shows no format name.
    return {};
}

/** "2026-12-11T05:50:40.123Z" for a moment in milliseconds since the epoch. */
juce::String formatUtcTimestamp (juce::int64 millisSinceEpoch)
{
    auto seconds = static_cast<std::time_t> (millisSinceEpoch / 1000);
    auto millis = static_cast<int> (millisSinceEpoch % 1000);

    // Division truncates toward zero, so a moment before the epoch leaves a negative remainder.
    // For -1 ms, seconds 0 and millis -1 become -1 and 999, which prints as
    // 1969-12-31T23:59:59.999Z.
    if (millis < 0)
    {
        millis += 1000;
        --seconds;
    }

    // gmtime_r fills this local struct, so threads formatting at the same time share no buffer.
    std::tm utc {};
    ::gmtime_r (&seconds, &utc);

    // Whole numbers only: printf writes a fraction with the process locale's decimal separator, and
    // the host's locale is the host's (a comma under a German one).
    char text[64];
    std::snprintf (text, sizeof (text), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ",
                   utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    return text;
}
} // namespace

//==================================================================================================
QVXLogger::QVXLogger (QVXProcessorInterface* processorInterfaceToUse)
    : processorInterface (processorInterfaceToUse)
{
    instanceId = juce::Uuid().toString().getLastCharacters (8);

    // Stays null without an interface or settings; crash reports then stay off and the level falls
    // back to 2 (INFO).
    auto* globalInfo = processorInterface != nullptr ? processorInterface->getGlobalInfo() : nullptr;

    if (globalInfo != nullptr && static_cast<bool> (globalInfo->getSetting (QVXGlobalInfoDefines::CRASH_LOG, false)))
    {
        const juce::ScopedLock lock (loggerLock);

        if (! crashReportsOn)
        {
            crashReportsOn = true;
            ++loggersWithCrashReports;
            QVXCrashReporter::install (getLogFile());
        }
    }

    const int storedLevel = globalInfo != nullptr
                                ? static_cast<int> (globalInfo->getSetting (QVXGlobalInfoDefines::LOG_LEVEL, 2))
                                : 2;
    // Also writes the level back to the settings, so a default of 2 gets stored. It must precede
    // the trim, whose failure message is filtered by this level.
    setLogLevel (qvxLogLevelFromInt (storedLevel));

    // Runs before the banner, so the banner follows the kept lines instead of counting toward the
    // size.
    _trimLogFileIfNeeded();

    {
        // The hook may have been installed before "Logs" existed; point it at the file that now does.
        const juce::ScopedLock lock (loggerLock);

        if (crashReportsOn)
            QVXCrashReporter::reopenReportFile (getLogFile());
    }

    (void) QVXFolderManager::verifyReadWriteAccess (getLogFile());

    // Filtered like other INFO text: a logger set to WARN, ERROR or FOCUS writes no banner.
    writeToLog (_makeStartBanner(), QVXLogLevel::INFO);
}

QVXLogger::~QVXLogger()
{
    writeToLog (bannerRule + "\n"
                    + "====================       END LOG       ====================\n"
                    + bannerRule + "\n",
                QVXLogLevel::INFO);

    const juce::ScopedLock lock (loggerLock);

    // The count drops only if this logger still has its flag set, because setLogCrashReports
    // (false) has already taken its share off.
    if (crashReportsOn && --loggersWithCrashReports <= 0)
        QVXCrashReporter::uninstall();
}

void QVXLogger::writeToLog (const juce::String& text, QVXLogLevel levelOfText)
{
    // Read once, so both tests below judge the line by the same level even if the message thread
    // changes it meanwhile.
    const auto loggerLevel = getLogLevel();

    if (static_cast<int> (levelOfText) < static_cast<int> (loggerLevel))
        return;

    // FOCUS is the highest value, so a FOCUS line passes the test above for a logger at INFO; this
    // one drops it.
    if ((levelOfText == QVXLogLevel::FOCUS) != (loggerLevel == QVXLogLevel::FOCUS))
        return;

    _writeStringToLogFile (_getFormattedLogMessage (text, levelOfText, instanceId));
}

void QVXLogger::setLogLevel (QVXLogLevel newLevel)
{
    // Held across both steps, so the level in use and the stored one change together with respect
    // to other callers of this method.
    const juce::ScopedLock lock (loggerLock);
    level.store (newLevel, std::memory_order_relaxed);

    if (processorInterface != nullptr)
        if (auto* globalInfo = processorInterface->getGlobalInfo())
            globalInfo->setSetting (QVXGlobalInfoDefines::LOG_LEVEL, static_cast<int> (newLevel));
}

void QVXLogger::setLogCrashReports (bool shouldLogCrashReports)
{
    const juce::ScopedLock lock (loggerLock);

    // Keeps the count right: switching on twice must add one, not two, or the hook would outlive
    // the last logger.
    if (shouldLogCrashReports == crashReportsOn)
        return;

    crashReportsOn = shouldLogCrashReports;

    if (shouldLogCrashReports)
    {
        ++loggersWithCrashReports;
        QVXCrashReporter::install (getLogFile());
    }
    else
    {
        // Off for the whole process, whatever other instances want.
        --loggersWithCrashReports;
        QVXCrashReporter::uninstall();
    }
}

bool QVXLogger::isLoggingCrashReports() const
{
    const juce::ScopedLock lock (loggerLock);
    return crashReportsOn;
}

//==================================================================================================
void QVXLogger::writeToLogStatic (const juce::String& text, QVXLogLevel levelOfText)
{
    _writeStringToLogFile (_getFormattedLogMessage (text, levelOfText, std::nullopt));
}

juce::File QVXLogger::getLogFile()
{
    return QVXFolderManager::getAppFolder().getChildFile ("Logs").getChildFile (QVXProductIdentity::getName() + ".log");
}

juce::String QVXLogger::_getFormattedLogMessage (const juce::String& text,
                                                 QVXLogLevel levelOfText,
                                                 std::optional<const juce::String> id)
{
    juce::String prefix;
    // Built once, so the lines of a multi-line text share one timestamp.
    prefix << "[" << formatUtcTimestamp (juce::Time::currentTimeMillis()) << "]";

    if (id.has_value())
        prefix << "[" << *id << "]";

    prefix << "[" << qvxGetLogLevelName (levelOfText) << "]";

    const auto remaining = text.replace ("\r\n", "\n");
    juce::String result;
    int start = 0;

    // "a\nb" gives two prefixed lines. With "a\n" start reaches the length after the first pass,
    // so no empty line follows.
    while (start < remaining.length())
    {
        const auto lineFeed = remaining.indexOfChar (start, '\n');
        const auto end = lineFeed >= 0 ? lineFeed : remaining.length();

        result << prefix << " " << remaining.substring (start, end);

        if (lineFeed < 0)
            break;

        result << "\n";
        start = lineFeed + 1;
    }

    // Drops the line break left by a text ending in one. An empty text skips the loop and leaves
    // result empty, hence the fallback to the bare prefix.
    result = result.trim();
    return result.isEmpty() ? prefix : result;
}

void QVXLogger::_writeStringToLogFile (const juce::String& text)
{
    // Covers the check for an unfinished line as well as the write, so no other thread's record
    // can slip in between.
    const juce::ScopedLock lock (mFileLock);

    // One write per record, appended; a link planted at the log's place is not written through.
    const auto path = getLogFile().getFullPathName();
    // Opened anew for each record, because a trim puts another file at this path and a kept
    // descriptor would still refer to the old one.
    const int fd = QVXPlatform::openForAppendingLines (path.toRawUTF8());

    if (fd < 0)
        return;

    // A log cut short mid-line (a full disk) goes on at a line of its own.
    std::string record = QVXPlatform::endsInsideALine (fd) ? "\n" : "";
    record += text.toStdString();
    record += '\n';
    const char* data = record.data();
    auto remaining = record.size();

    // write may accept part of the data: if 60 of 100 bytes go out, the next pass offers the
    // remaining 40.
    while (remaining > 0)
    {
        const auto written = ::write (fd, data, remaining);

        // A signal arrived before anything was written, so the same bytes are offered again.
        if (written < 0 && errno == EINTR)
            continue;

        // Gives up on the rest of the record. If that leaves a partial line, the next call starts
        // with a line feed.
        if (written <= 0)
            break;

        data += written;
        remaining -= static_cast<size_t> (written);
    }

    ::close (fd);
}

void QVXLogger::crashHandler (void* signalNumber)
{
    // Goes through a pointer-sized integer because a 64-bit pointer can't be cast straight to the
    // narrower int.
    QVXCrashReporter::writeReport (static_cast<int> (reinterpret_cast<juce::pointer_sized_int> (signalNumber)));
}

//==================================================================================================
void QVXLogger::_trimLogFileIfNeeded()
{
    // Held from the size check to the replacement; a record appended in between would be missing
    // from the copy and lost.
    const juce::ScopedLock lock (mFileLock);

    const auto logFile = getLogFile();
    const auto path = logFile.getFullPathName();

    // File::create also makes a missing parent folder, which is how "Logs" comes to exist before
    // the first append.
    if (::access (path.toRawUTF8(), F_OK) != 0)
        (void) logFile.create();

    struct stat info {};
    // A failed stat counts as size 0, which ends the trim at the next test.
    const juce::int64 size = ::stat (path.toRawUTF8(), &info) == 0 ? static_cast<juce::int64> (info.st_size) : 0;

    if (size <= trimThresholdBytes)
        return;

    // One byte more than is kept: the byte before the kept part says whether a record starts there.
    const auto readBytes = trimKeepBytes + 1;

    // Out of memory: keep the long file rather than fail the instance.
    std::unique_ptr<char[]> buffer (new (std::nothrow) char[static_cast<size_t> (readBytes)]);

    if (buffer == nullptr)
        return;

    juce::FileInputStream input (logFile);

    // The offset can't be negative, as size exceeds the threshold here. A file of 10485761 bytes
    // is read from 9437184, its last 1048577 bytes.
    if (! input.openedOk() || ! input.setPosition (size - readBytes))
        return;

    const auto bytesRead = input.read (buffer.get(), static_cast<int> (readBytes));

    if (bytesRead <= 0)
        return;

    // The kept part starts at the first whole record: after the first line feed, which is the byte
    // read before it when a record happens to start right at the cut.
    const char* const begin = buffer.get();
    const char* const end = begin + bytesRead;
    // From "cd\nef\n" the kept part is "ef\n", and so it is from "\nef\n". With no line feed in
    // the block, start equals end and nothing is kept.
    const char* const lineFeed = std::find (begin, end, '\n');
    const auto* const start = lineFeed != end ? lineFeed + 1 : end;

    const auto result = QVXPlatform::replaceFile (logFile, start, static_cast<size_t> (end - start));

    if (result.failed())
    {
        // Takes mFileLock again on the same thread, which works because the lock is recursive.
        writeToLog ("The log could not be trimmed: " + result.getErrorMessage(), QVXLogLevel::WARN);
        return;
    }

    // Done whatever this logger's own flag says, since another logger may have installed the hook
    // and the path now names a new file.
    QVXCrashReporter::reopenReportFile (logFile);
}

juce::String QVXLogger::_makeStartBanner() const
{
    juce::String banner;
    banner << bannerRule << "\n"
           << "====================      BEGIN LOG      ====================" << "\n"
           << bannerRule << "\n";

    juce::String formatName;

    if (processorInterface != nullptr)
        if (auto* processor = processorInterface->getProcessor())
            formatName = getWrapperTypeName (processor->wrapperType);

    // Memory is cut to whole MiB first, which keeps the number small enough for int, then divided
    // by 1024 rounding down: 16000 MiB prints as 15 GB.
    banner << QVXProductIdentity::getName() << " " << QVXVersion::getVersionWithRevision() << " " << formatName << "\n"
           << "Instance ID: " << instanceId << "\n"
           << "Machine ID: " << QVXPlatform::getMachineID() << "\n"
           << QVXPlatform::getOperatingSystemName().trim() << "\n"
           << (QVXPlatform::getCpuVendor() + " " + QVXPlatform::getCpuModel()).trim() << "\n"
           << "Memory: " << static_cast<int> (QVXPlatform::getMemorySizeBytes() / 1048576) / 1024 << " GB" << "\n"
           << juce::SystemStats::getDeviceDescription().trim() << "\n"
           << juce::SystemStats::getJUCEVersion() << "\n"
           << "\n"
           << "Host App: " << juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName() << "\n"
           << "Executable: " << juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName() << "\n"
           << "\n";

    {
        // Taken for crashReportsOn; the text is returned and written after the lock is released.
        const juce::ScopedLock lock (loggerLock);
        banner << "Log Level: " << qvxGetLogLevelName (getLogLevel()) << "\n"
               << "Log Crash Reports: " << (crashReportsOn ? "true" : "false") << "\n";
    }

    banner << "\n" << bannerRule << "\n";
    return banner;
}
