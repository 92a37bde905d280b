/*
 * Checks the format of log lines and how they reach the log file. Some tests only format a message
 * in memory and compare it with the expected shape, while the others write through the static
 * writer and read the file back. Each test that writes first sets up a temporary support folder
 * and then prepares the logs folder, the log or a link in its place, or leaves them missing on
 * purpose. The test of decimal commas runs its check in a child process, because a locale belongs
 * to the whole process.
 */
#include "framework/core/QVXLogger.h"

#include "tests/core/QVXCoreServicesTestHelpers.h"
#include "tests/support/QVXChildTestProcess.h"
#include "tests/support/QVXCommaLocale.h"
#include "tests/support/QVXOverlap.h"
#include "tests/support/QVXTemporarySupportFolder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Keeps everything through the last "]", so "[time][INFO ] one" gives "[time][INFO ]". This holds
// only for texts that contain no "]" themselves.
juce::String prefixOf (const juce::String& line)
{
    return line.upToLastOccurrenceOf ("]", true, false);
}

// The counterpart of prefixOf: what follows the last "] ", so the text must not contain that pair
// either.
juce::String textOf (const juce::String& line)
{
    return line.fromLastOccurrenceOf ("] ", false, false);
}
} // namespace

TEST (QVXLogLineTest, NamesEveryLevelWithFiveCharactersAndInvalidValuesAsInvld)
{
    // Shorter names are padded with a space, so the texts after them line up. The values 6, 7 and
    // -1 name no level and share one label.
    const std::pair<int, const char*> cases[] = { { 0, "TRACE" }, { 1, "DEBUG" }, { 2, "INFO " }, { 3, "WARN " },
                                                  { 4, "ERROR" }, { 5, "FOCUS" }, { 6, "INVLD" }, { 7, "INVLD" },
                                                  { -1, "INVLD" } };

    for (const auto& [value, name] : cases)
    {
        SCOPED_TRACE (value);
        const auto line = QVXLogger::_getFormattedLogMessage ("x", qvxLogLevelFromInt (value), std::nullopt);
        EXPECT_TRUE (line.endsWith (juce::String ("[") + name + "] x")) << line;
    }
}

TEST (QVXLogLineTest, PrefixesWithTheCurrentUtcTimeTheIdAndTheLevel)
{
    // The clock is read on both sides of the call, because the hour may change in between: with
    // 10:59:59 before and 11:00:00 after, either hour is accepted at the end.
    const auto before = std::time (nullptr);
    const auto line = QVXLogger::_getFormattedLogMessage ("hello", QVXLogLevel::WARN, juce::String ("1a2b3c4d"));
    const auto after = std::time (nullptr);

    std::smatch match;
    // The match keeps iterators into this string, so it has to be a named variable that outlives
    // the match.
    const auto text = line.toStdString();
    ASSERT_TRUE (std::regex_match (text, match, logLinePattern())) << text;
    EXPECT_EQ (match[1].str(), "[1a2b3c4d]");
    EXPECT_TRUE (line.endsWith ("[WARN ] hello"));

    // The timestamp is UTC whatever the local zone: compare with gmtime of the same moment.
    std::tm utc {};
    ::gmtime_r (&before, &utc);
    // The comparison stops at the hour, which is enough to tell UTC from a zone some hours away.
    // "[2026-12-16T05:" takes 15 characters and the terminator, well within the buffer.
    char expectedHour[32];
    std::strftime (expectedHour, sizeof (expectedHour), "[%Y-%m-%dT%H:", &utc);
    ::gmtime_r (&after, &utc);
    char expectedHourAfter[32];
    std::strftime (expectedHourAfter, sizeof (expectedHourAfter), "[%Y-%m-%dT%H:", &utc);
    EXPECT_TRUE (line.startsWith (expectedHour) || line.startsWith (expectedHourAfter)) << line;
}

// A host in a locale with a decimal comma, all of it or its numbers only: in a child, whose locale
// is its own.
TEST (QVXLogLineTest, TimestampsHaveAPointUnderACommaLocale)
{
    const auto& comma = QVXCommaLocale::get();

    if (! comma.isAvailable())
        GTEST_SKIP() << comma.getSkipReason();

    for (const char* variable : { "LC_ALL", "LC_NUMERIC" })
    {
        SCOPED_TRACE (variable);
        // The child test has the DISABLED_ prefix, so an ordinary run passes over it and it runs
        // when started from here with the environment it needs.
        QVXChildTestProcess child ("QVXLogLineTest.DISABLED_ChildInTheEnvironmentsLocaleWritesALine",
                                   comma.environment ({ { variable, QVXCommaLocale::name } }));
        ASSERT_TRUE (child.isRunning());
        EXPECT_EQ (child.waitForExitCode(), 0);
    }
}

TEST (QVXLogLineTest, DISABLED_ChildInTheEnvironmentsLocaleWritesALine)
{
    ASSERT_NE (std::setlocale (LC_ALL, ""), nullptr);   // as a host does
    // Proves that the comma is really in force. Otherwise the pattern check below would pass
    // without testing anything.
    ASSERT_STREQ (std::localeconv()->decimal_point, ",");

    const auto line = QVXLogger::_getFormattedLogMessage ("text", QVXLogLevel::INFO, juce::String ("1a2b3c4d"));
    EXPECT_TRUE (std::regex_match (line.toStdString(), logLinePattern())) << line;
}

TEST (QVXLogLineTest, SplitsMultiLineTextsIntoPrefixedLines)
{
    struct Case
    {
        const char* text;
        std::vector<const char*> lineTexts;   // what follows "] " on each line; nullptr: the prefix alone
    };

    // In the first row "\r\n" ends "one" and the final "\n" ends "two", which gives two lines and
    // not three.
    const Case cases[] = {
        { "one\r\ntwo\n", { "one", "two" } },              // CR LF counts once, no empty third line
        { "top\n\nbottom", { "top", "", "bottom" } },      // an empty middle line keeps prefix + space
        { "", { nullptr } },                               // the prefix alone, no trailing space
        { "single", { "single" } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.text);
        juce::StringArray lines;
        // Splitting keeps empty tokens, so a newline at the end of the formatted text would show
        // up as an extra line and fail the size check.
        lines.addTokens (QVXLogger::_getFormattedLogMessage (testCase.text, QVXLogLevel::INFO, std::nullopt), "\n", "");
        ASSERT_EQ (lines.size(), static_cast<int> (testCase.lineTexts.size())) << lines.joinIntoString ("|");

        for (int i = 0; i < lines.size(); ++i)
        {
            const auto* expected = testCase.lineTexts[static_cast<size_t> (i)];

            // The two kinds of empty differ by one space: nullptr demands the bare prefix, while
            // "" demands the prefix followed by a space.
            if (expected == nullptr)
                EXPECT_EQ (lines[i], prefixOf (lines[i]));
            else
                EXPECT_EQ (lines[i], prefixOf (lines[i]) + " " + expected);

            EXPECT_TRUE (std::regex_match (lines[i].toStdString(), logLinePattern())) << lines[i];
        }
    }
}

TEST (QVXLogLineTest, StaticWriterWritesEveryLevelWithoutAnId)
{
    QVXTemporarySupportFolder support;
    // The writer makes no folders itself. Creating the file creates its parents too, and without
    // them both lines would be lost.
    ASSERT_TRUE (QVXLogger::getLogFile().create().wasOk());

    QVXLogger::writeToLogStatic ("trace line", QVXLogLevel::TRACE);
    QVXLogger::writeToLogStatic ("focus line", QVXLogLevel::FOCUS);

    const auto lines = readLogLines();
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[0].endsWith ("[TRACE] trace line"));
    EXPECT_TRUE (lines[1].endsWith ("[FOCUS] focus line"));

    for (const auto& line : lines)
    {
        std::smatch match;
        const auto text = line.toStdString();
        ASSERT_TRUE (std::regex_match (text, match, logLinePattern())) << text;
        // With no id the group is absent from the match, rather than present with empty brackets.
        EXPECT_FALSE (match[1].matched);
    }
}

TEST (QVXLogLineTest, ARecordAfterALineCutShortStartsALineOfItsOwnAndNothingElseChanges)
{
    QVXTemporarySupportFolder support;
    const auto logFile = QVXLogger::getLogFile();
    // Only the folder is made here, since each case decides whether the log exists and what it
    // holds.
    ASSERT_TRUE (logFile.getParentDirectory().createDirectory().wasOk());

    struct Case
    {
        const char* name;
        std::optional<std::string> before;   // none: no log yet
        const char* separator;                // what goes between the old bytes and the record
    };

    const std::string wholeLine = "[2026-12-16T05:23:06.347Z][e8ed23f2][INFO ] whole\n";
    // Only the first row needs a separator, because its old bytes end in the middle of a line. In
    // the others the record starts at the beginning of a line anyway.
    const Case cases[] = {
        { "cut mid-line", wholeLine + "[2026-12-16T05:23:06.348Z", "\n" },
        { "whole lines", wholeLine, "" },
        { "empty", std::string(), "" },
        { "no log yet", std::nullopt, "" },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        // Deleting a file that does not exist also succeeds, so this works on the first pass too.
        ASSERT_TRUE (logFile.deleteFile());

        if (testCase.before.has_value())
        {
            ASSERT_TRUE (logFile.create().wasOk());   // replaceWithData deletes the file for no bytes
            ASSERT_TRUE (logFile.appendData (testCase.before->data(), testCase.before->size()));
        }

        QVXLogger::writeToLogStatic ("next record", QVXLogLevel::INFO);

        // Raw bytes are compared instead of split lines, so a change to the old content or a stray
        // newline cannot go unnoticed.
        juce::MemoryBlock now;
        ASSERT_TRUE (logFile.loadFileAsData (now));
        const auto expectedStart = testCase.before.value_or ("") + testCase.separator;
        const std::string text (static_cast<const char*> (now.getData()), now.getSize());
        ASSERT_EQ (text.substr (0, expectedStart.size()), expectedStart);

        const auto record = text.substr (expectedStart.size());
        // The pattern describes a line without its newline, so the last character is cut off here.
        // The next check requires that newline.
        EXPECT_TRUE (std::regex_match (record.substr (0, record.size() - 1), logLinePattern())) << record;
        EXPECT_TRUE (juce::String (record).endsWith ("] next record\n")) << record;
    }
}

TEST (QVXLogLineTest, LinesAreLostSilentlyWhenTheLogsFolderIsMissing)
{
    QVXTemporarySupportFolder support;
    // No logs folder has been made, so the call has to return normally and must leave neither the
    // file nor the folder behind.
    QVXLogger::writeToLogStatic ("nowhere to go", QVXLogLevel::ERROR);
    EXPECT_FALSE (QVXLogger::getLogFile().exists());
    EXPECT_FALSE (QVXLogger::getLogFile().getParentDirectory().exists());
}

TEST (QVXLogLineTest, ThreadsWritingAtOnceProduceWholeLines)
{
    QVXTemporarySupportFolder support;
    ASSERT_TRUE (QVXLogger::getLogFile().create().wasOk());

    constexpr int numThreads = 4;
    QVXOverlap overlap (std::vector<int> (numThreads, 200));   // lines each thread writes
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([t, &overlap]
        {
            // Each thread repeats its own digit 300 times, so thread 2 writes "thread 2 222...".
            // Bytes mixed in from another thread would stand out.
            const auto payload = juce::String::repeatedString (juce::String (t), 300);

            while (overlap.next (t))
                QVXLogger::writeToLogStatic ("thread " + juce::String (t) + " " + payload, QVXLogLevel::INFO);
        });

    for (auto& thread : threads)
        thread.join();
    // If the threads had merely run one after the other, whole lines would prove nothing about
    // simultaneous writing.
    ASSERT_TRUE (overlap.overlapped());

    // Adds up the steps each thread really took instead of assuming 4 times 200, then demands
    // exactly one line for each.
    size_t written = 0;
    for (int t = 0; t < numThreads; ++t)
        written += (size_t) overlap.steps (t);
    const auto lines = readLogLines();
    ASSERT_EQ (lines.size(), written);

    for (const auto& line : lines)
    {
        ASSERT_TRUE (std::regex_match (line.toStdString(), logLinePattern())) << line;
        const auto text = textOf (line);
        // The number is read back from the line and the whole text rebuilt from it, so a single
        // missing or foreign character breaks the equality.
        const auto thread = text.fromFirstOccurrenceOf ("thread ", false, false).upToFirstOccurrenceOf (" ", false, false);
        ASSERT_EQ (text, "thread " + thread + " " + juce::String::repeatedString (thread, 300));
    }
}

TEST (QVXLogLineTest, DoesNotWriteThroughALinkPlantedAtTheLogsPlace)
{
    QVXTemporarySupportFolder support;
    const auto logFile = QVXLogger::getLogFile();
    // With the folder in place, a missing folder cannot be the reason why nothing is written.
    ASSERT_TRUE (logFile.getParentDirectory().createDirectory().wasOk());
    const auto elsewhere = support.getRoot().getChildFile ("elsewhere.txt");
    ASSERT_TRUE (elsewhere.create().wasOk());
    // Makes the log's path a link that points to elsewhere.txt, so an ordinary open for writing
    // would follow it.
    ASSERT_TRUE (elsewhere.createSymbolicLink (logFile, true));

    QVXLogger::writeToLogStatic ("redirected?", QVXLogLevel::ERROR);
    // The target was created empty and must remain so: the line is dropped rather than written
    // through the link.
    EXPECT_EQ (elsewhere.getSize(), 0);
}
