#include "framework/core/QVXCrashReporter.h"

#include "framework/core/QVXProductIdentity.h"
#include "framework/platform/QVXLineAppend.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
constexpr std::array<int, 6> hookedSignals { SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT, SIGSYS };
constexpr int maxFrames = 128;
constexpr std::size_t maxLineBytes = 2048;

std::mutex installMutex;
std::atomic<bool> installed { false };
std::array<struct sigaction, hookedSignals.size()> previousActions {};

std::atomic<int> reportFd { -1 };
// Holds backtrace_symbols_fd's output so each frame can be written as one prefixed line.
std::atomic<int> scratchFd { -1 };
// Local time offset in seconds, taken in advance: localtime_r is not async-signal-safe.
std::atomic<long> localOffsetSeconds { 0 };
// Only the first crashing thread writes; a second one goes straight on to the previous handler.
std::atomic_flag reportWritten = ATOMIC_FLAG_INIT;

//==================================================================================================
// Async-signal-safe text building: fixed buffers, no allocation, no locale.
struct LineBuffer
{
    char data[maxLineBytes];
    std::size_t size = 0;

    void append (const char* text, std::size_t length) noexcept
    {
        const auto count = std::min (length, sizeof (data) - size);
        std::memcpy (data + size, text, count);
        size += count;
    }

    void append (const char* text) noexcept { append (text, std::strlen (text)); }

    void appendNumber (long long value, int minDigits = 1) noexcept
    {
        char digits[24];
        int count = 0;
        const bool negative = value < 0;
        auto magnitude = negative ? -static_cast<unsigned long long> (value) : static_cast<unsigned long long> (value);

        do
        {
            digits[count++] = static_cast<char> ('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0 && count < 20);

        while (count < minDigits && count < 20)
            digits[count++] = '0';

        if (negative)
            append ("-", 1);

        while (count > 0)
            append (&digits[--count], 1);
    }
};

void writeAll (int fd, const char* data, std::size_t size) noexcept
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return;

        data += written;
        size -= static_cast<std::size_t> (written);
    }
}

struct CivilTime
{
    long long year;
    int month, day, hour, minute, second;
};

// Days since 1970-01-01 to a proleptic Gregorian date (Howard Hinnant's civil_from_days).
CivilTime toCivilTime (long long secondsSinceEpoch) noexcept
{
    auto days = secondsSinceEpoch / 86400;
    auto secondsOfDay = secondsSinceEpoch % 86400;

    if (secondsOfDay < 0)
    {
        secondsOfDay += 86400;
        --days;
    }

    days += 719468;
    const auto era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = days - era * 146097;
    const auto yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const auto dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const auto monthIndex = (5 * dayOfYear + 2) / 153;
    const auto day = static_cast<int> (dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const auto month = static_cast<int> (monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);

    return { yearOfEra + era * 400 + (month <= 2 ? 1 : 0),
             month,
             day,
             static_cast<int> (secondsOfDay / 3600),
             static_cast<int> ((secondsOfDay / 60) % 60),
             static_cast<int> (secondsOfDay % 60) };
}

/** "[2026-12-11T05:50:40.123Z][ERROR] ", the prefix every log line carries. */
void appendPrefix (LineBuffer& line, const timespec& now) noexcept
{
    const auto utc = toCivilTime (static_cast<long long> (now.tv_sec));
    line.append ("[");
    line.appendNumber (utc.year, 4);
    line.append ("-");
    line.appendNumber (utc.month, 2);
    line.append ("-");
    line.appendNumber (utc.day, 2);
    line.append ("T");
    line.appendNumber (utc.hour, 2);
    line.append (":");
    line.appendNumber (utc.minute, 2);
    line.append (":");
    line.appendNumber (utc.second, 2);
    line.append (".");
    line.appendNumber (now.tv_nsec / 1000000, 3);
    line.append ("Z][ERROR] ");
}

/** "12 Dec 2026 2:13:05pm" in local time, as juce::Time::toString (true, true, true, false) writes. */
void appendLocalTime (LineBuffer& line, const timespec& now) noexcept
{
    static constexpr const char* monthNames[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    const auto local = toCivilTime (static_cast<long long> (now.tv_sec) + localOffsetSeconds.load());
    const auto hours12 = local.hour % 12 == 0 ? 12 : local.hour % 12;

    line.appendNumber (local.day);
    line.append (" ");
    line.append (monthNames[local.month - 1]);
    line.append (" ");
    line.appendNumber (local.year);
    line.append (" ");
    line.appendNumber (hours12);
    line.append (":");
    line.appendNumber (local.minute, 2);
    line.append (":");
    line.appendNumber (local.second, 2);
    line.append (local.hour >= 12 ? "pm" : "am");
}

void writeLine (int fd, const timespec& now, const char* text, std::size_t length) noexcept
{
    LineBuffer line;
    appendPrefix (line, now);
    line.append (text, length);
    line.size = std::min (line.size, sizeof (line.data) - 1);
    line.data[line.size++] = '\n';
    writeAll (fd, line.data, line.size);   // one write per line: O_APPEND keeps lines whole
}

/** Writes the symbol lines that backtrace_symbols_fd left in the scratch file, one prefixed line each. */
void writeFramesFromScratch (int fd, int scratch, const timespec& now) noexcept
{
    if (::lseek (scratch, 0, SEEK_SET) < 0)
        return;

    static char chunk[4096];
    static char pending[maxLineBytes];
    std::size_t pendingSize = 0;

    for (;;)
    {
        const auto count = ::read (scratch, chunk, sizeof (chunk));

        if (count < 0 && errno == EINTR)
            continue;

        if (count <= 0)
            break;

        for (ssize_t i = 0; i < count; ++i)
        {
            if (chunk[i] == '\n')
            {
                writeLine (fd, now, pending, pendingSize);
                pendingSize = 0;
            }
            else if (chunk[i] != '\r' && pendingSize < sizeof (pending))
            {
                pending[pendingSize++] = chunk[i];
            }
        }
    }

    if (pendingSize > 0)
        writeLine (fd, now, pending, pendingSize);
}

int indexOfSignal (int signalNumber) noexcept
{
    for (std::size_t i = 0; i < hookedSignals.size(); ++i)
        if (hookedSignals[i] == signalNumber)
            return static_cast<int> (i);

    return -1;
}

void handleSignal (int signalNumber, siginfo_t* info, void*)
{
    const int savedErrno = errno;

    if (! reportWritten.test_and_set())
        QVXCrashReporter::writeReport (signalNumber);

    // Hand the signal on: the previous handler goes back in place. A fault re-occurs as soon as this
    // handler returns; a sent signal (abort, kill, raise) is raised again and stays pending until then.
    const auto index = indexOfSignal (signalNumber);

    if (index >= 0)
    {
        struct sigaction previous = previousActions[static_cast<std::size_t> (index)];

        // An ignored fatal signal would fault forever; let the default action end the process instead.
        if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN)
            previous.sa_handler = SIG_DFL;

        ::sigaction (signalNumber, &previous, nullptr);
    }
    else
    {
        ::signal (signalNumber, SIG_DFL);
    }

    if (info == nullptr || info->si_code <= 0)
        ::raise (signalNumber);

    errno = savedErrno;
}

void closeDescriptor (std::atomic<int>& descriptor)
{
    const int old = descriptor.exchange (-1);

    if (old >= 0)
        ::close (old);
}

long currentLocalOffsetSeconds()
{
    const auto now = std::time (nullptr);
    std::tm local {};

    if (::localtime_r (&now, &local) == nullptr)
        return 0;

    return local.tm_gmtoff;
}

void openReportFile (const juce::File& logFile)
{
    // Never through a planted link: a crash must not be turned into a write elsewhere.
    const int fd = QVXPlatform::openForAppendingLines (logFile.getFullPathName().toRawUTF8());
    const int old = reportFd.exchange (fd);

    if (old >= 0)
        ::close (old);

    localOffsetSeconds.store (currentLocalOffsetSeconds());
}
} // namespace

void QVXCrashReporter::install (const juce::File& logFile)
{
    const std::lock_guard<std::mutex> lock (installMutex);

    if (installed.load())
        return;

    // backtrace loads its unwinder lazily on first use; do that now, not inside the handler.
    void* warmUp[2];
    (void) ::backtrace (warmUp, 2);

    if (scratchFd.load() < 0)
        scratchFd.store (::memfd_create ((QVXProductIdentity::getSlug() + "-crash-report").toRawUTF8(), MFD_CLOEXEC));

    openReportFile (logFile);
    reportWritten.clear();

    struct sigaction action {};
    action.sa_sigaction = handleSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset (&action.sa_mask);

    for (std::size_t i = 0; i < hookedSignals.size(); ++i)
        ::sigaction (hookedSignals[i], &action, &previousActions[i]);

    installed.store (true);
}

void QVXCrashReporter::uninstall()
{
    const std::lock_guard<std::mutex> lock (installMutex);

    if (! installed.load())
        return;

    for (std::size_t i = 0; i < hookedSignals.size(); ++i)
    {
        struct sigaction current {};

        // A handler installed after ours stays: putting the old one back would cut that one out.
        if (::sigaction (hookedSignals[i], nullptr, &current) == 0
            && (current.sa_flags & SA_SIGINFO) != 0
            && current.sa_sigaction == handleSignal)
            ::sigaction (hookedSignals[i], &previousActions[i], nullptr);
    }

    installed.store (false);
    closeDescriptor (reportFd);
}

bool QVXCrashReporter::isInstalled() noexcept
{
    return installed.load();
}

void QVXCrashReporter::reopenReportFile (const juce::File& logFile)
{
    const std::lock_guard<std::mutex> lock (installMutex);

    if (installed.load())
        openReportFile (logFile);
}

void QVXCrashReporter::writeReport (int signalNumber) noexcept
{
    const int fd = reportFd.load();

    if (fd < 0)
        return;

    timespec now {};
    ::clock_gettime (CLOCK_REALTIME, &now);

    // A log cut short mid-line (a full disk, a writer that died) goes on at a line of its own.
    if (QVXPlatform::endsInsideALine (fd))
        writeAll (fd, "\n", 1);

    LineBuffer text;
    text.append ("Crash: ");
    appendLocalTime (text, now);
    writeLine (fd, now, text.data, text.size);

    text.size = 0;
    text.append ("Exception Type: ");
    text.append (getSignalName (signalNumber));
    text.append (" (");
    text.appendNumber (signalNumber);
    text.append (")");
    writeLine (fd, now, text.data, text.size);

    void* frames[maxFrames];
    const int numFrames = ::backtrace (frames, maxFrames);
    const int scratch = scratchFd.load();

    if (scratch >= 0 && ::ftruncate (scratch, 0) == 0 && ::lseek (scratch, 0, SEEK_SET) == 0)
    {
        ::backtrace_symbols_fd (frames, numFrames, scratch);
        writeFramesFromScratch (fd, scratch, now);
    }
    else
    {
        ::backtrace_symbols_fd (frames, numFrames, fd);   // without prefixes, but not lost
    }
}

const char* QVXCrashReporter::getSignalName (int signalNumber) noexcept
{
    switch (signalNumber)
    {
        case SIGILL:   return "SIGILL";
        case SIGABRT:  return "SIGABRT";
        case SIGFPE:   return "SIGFPE";
        case SIGBUS:   return "SIGBUS";
        case SIGSEGV:  return "SIGSEGV";
        case SIGSYS:   return "SIGSYS";
        default:       return "Unknown";
    }
}
