/*
 * Checks the logger through the file it writes: a test creates an instance on the message thread,
 * writes through it or through a stream object, then reads the file back as lines. Creation writes
 * a begin banner and destruction an end banner, both at INFO, so tests destroy the logger before
 * they judge the end of the file. The settings object must exist, with any level the test wants at
 * startup already stored, before the logger is created. Further tests cover the trimming of a long
 * old file, a write that runs out of room, and two instances sharing one file.
 */
#include "framework/core/QVXLogger.h"

#include "framework/constants/QVXGlobalInfoDefines.h"
#include "framework/core/QVXGlobalInfo.h"
#include "framework/core/QVXLoggerStream.h"
#include "framework/online/QVXAnalyticsManager.h"
#include "tests/core/QVXCoreServicesTestHelpers.h"
#include "tests/support/QVXFileSizeLimit.h"
#include "tests/support/QVXOverlap.h"
#include "tests/support/QVXTemporarySupportFolder.h"
#include "tests/support/QVXTestProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr juce::int64 tenMebibytes = 10 * 1024 * 1024;
constexpr juce::int64 oneMebibyte = 1024 * 1024;

/** A file of exactly `size` bytes whose every line says where it lies, so any cut is visible. */
juce::MemoryBlock makeOldLog (juce::int64 size)
{
    juce::MemoryOutputStream out;
    juce::int64 lineNumber = 0;

    while (out.getDataSize() < static_cast<size_t> (size))
        out << "old line " << lineNumber++ << "\n";

    juce::MemoryBlock block (out.getData(), static_cast<size_t> (size));
    return block;
}
} // namespace

// SetUp stops short of creating the logger, so a test can first put an old log file or a stored
// level in place and then call createLogger.
class QVXLoggerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        qvxOnMessageThread ([this]
        {
            // The logger is given nothing but the processor, so the settings are attached to the
            // processor before a logger can be created.
            globalInfo = std::make_unique<QVXGlobalInfo> (&processor);
            processor.globalInfo = globalInfo.get();
        });
    }

    void TearDown() override
    {
        qvxOnMessageThread ([this]
        {
            // The logger goes first, while the processor still points to live settings. The
            // pointer is then cleared before the settings it refers to are deleted. If the test
            // has already destroyed the logger, this reset does nothing.
            logger.reset();
            processor.globalInfo = nullptr;
            globalInfo.reset();
        });
    }

    void createLogger()
    {
        qvxOnMessageThread ([this] { logger = std::make_unique<QVXLogger> (&processor); });
    }

    void destroyLogger()
    {
        qvxOnMessageThread ([this] { logger.reset(); });
    }

    void setLevel (QVXLogLevel level)
    {
        qvxOnMessageThread ([this, level] { logger->setLogLevel (level); });
    }

    QVXTemporarySupportFolder support;   // first: outlives everything that writes into it
    QVXTestProcessor processor;
    std::unique_ptr<QVXGlobalInfo> globalInfo;
    std::unique_ptr<QVXLogger> logger;
};

TEST_F (QVXLoggerTest, WritesStartAndEndBannersMarkedWithItsId)
{
    createLogger();
    // Taken while the logger exists, because the lines are read only after destroyLogger has
    // deleted it.
    const auto id = logger->getInstanceId();
    EXPECT_EQ (id.length(), 8);
    EXPECT_TRUE (id.containsOnly ("0123456789abcdef"));
    destroyLogger();

    const auto lines = readLogLines();
    ASSERT_FALSE (lines.isEmpty());

    // The support folder is the test's own, so the whole file must come from this one instance.
    // Level names are padded to five characters, hence the space in "INFO ".
    for (const auto& line : lines)
        EXPECT_TRUE (line.contains ("[" + id + "][INFO ]")) << line;

    const auto rule = juce::String::repeatedString ("=", 61);
    EXPECT_TRUE (lines[0].endsWith ("] " + rule));
    EXPECT_TRUE (lines[1].endsWith ("] ====================      BEGIN LOG      ===================="));
    EXPECT_EQ (logLinesContaining ("] Tovren 1.3.0r13").size(), 1);
    EXPECT_EQ (logLinesContaining ("] Instance ID: " + id).size(), 1);
    EXPECT_EQ (logLinesContaining ("] Machine ID: " + QVXAnalyticsManager::getMachineID()).size(), 1);
    EXPECT_EQ (logLinesContaining ("] JUCE v" + juce::String (JUCE_MAJOR_VERSION)).size(), 1);
    EXPECT_EQ (logLinesContaining ("] Log Level: INFO ").size(), 1);
    EXPECT_EQ (logLinesContaining ("] Log Crash Reports: false").size(), 1);
    // The closing banner ends the file with its title second to last and a rule last, so nothing
    // may be logged after it.
    EXPECT_TRUE (lines[lines.size() - 2].endsWith ("] ====================       END LOG       ===================="));
    EXPECT_TRUE (lines[lines.size() - 1].endsWith ("] " + rule));
}

TEST_F (QVXLoggerTest, FirstStartStoresTheInfoLevelInTheSettings)
{
    createLogger();
    // The fallback of -1 tells a setting that was never stored from a stored 2, the number of
    // INFO.
    EXPECT_EQ (static_cast<int> (globalInfo->getSetting (QVXGlobalInfoDefines::LOG_LEVEL, -1)), 2);
    // Looks at the file on disk, so a value held only in memory would not pass.
    EXPECT_TRUE (globalInfo->getGlobalSettingsFile().loadFileAsString().contains ("LOG_LEVEL=\"2\""));
}

TEST_F (QVXLoggerTest, FiltersByLevelAndKeepsFocusApart)
{
    struct Case
    {
        // The level set on the logger, followed by the levels that must reach the file. The latter
        // are listed in ascending numeric order, since the comparison below depends on order and
        // the messages are written in that order.
        QVXLogLevel loggerLevel;
        std::vector<QVXLogLevel> written;
    };

    // The first four levels up to ERROR act as a threshold, but FOCUS stands outside it: it is
    // absent from the WARN, TRACE and ERROR rows, and a logger set to FOCUS writes nothing else.
    const Case cases[] = {
        { QVXLogLevel::WARN, { QVXLogLevel::WARN, QVXLogLevel::ERROR } },
        { QVXLogLevel::TRACE, { QVXLogLevel::TRACE, QVXLogLevel::DEBUG_LEVEL, QVXLogLevel::INFO, QVXLogLevel::WARN, QVXLogLevel::ERROR } },
        { QVXLogLevel::ERROR, { QVXLogLevel::ERROR } },
        { QVXLogLevel::FOCUS, { QVXLogLevel::FOCUS } },
    };

    createLogger();

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (qvxGetLogLevelName (testCase.loggerLevel));
        setLevel (testCase.loggerLevel);
        // All cases append to the same file, so the tag keeps their lines apart. The padded level
        // name is trimmed: WARN gives "case-WARN-", and its message at level 3 is "case-WARN-3".
        const auto tag = "case-" + juce::String (qvxGetLogLevelName (testCase.loggerLevel)).trim() + "-";

        for (int level = 0; level <= 5; ++level)
            logger->writeToLog (tag + juce::String (level), qvxLogLevelFromInt (level));

        juce::StringArray expected, actual;

        for (auto level : testCase.written)
            expected.add (tag + juce::String (static_cast<int> (level)));

        // Cuts off everything up to the last "] ", which leaves the bare message to compare, such
        // as "case-WARN-3".
        for (const auto& line : logLinesContaining (tag))
            actual.add (line.fromLastOccurrenceOf ("] ", false, false));

        EXPECT_EQ (actual, expected);
    }
}

TEST_F (QVXLoggerTest, AtWarnTheBannersAreNotWritten)
{
    // Stored before the logger exists, because it takes its starting level from the settings. 3 is
    // WARN, one above the INFO level of the banners.
    qvxOnMessageThread ([this] { globalInfo->setSetting (QVXGlobalInfoDefines::LOG_LEVEL, 3); });
    createLogger();
    logger->writeToLog ("a warning", QVXLogLevel::WARN);
    destroyLogger();

    EXPECT_TRUE (logLinesContaining ("BEGIN LOG").isEmpty());
    EXPECT_TRUE (logLinesContaining ("END LOG").isEmpty());
    EXPECT_EQ (logLinesContaining ("[WARN ] a warning").size(), 1);
}

TEST_F (QVXLoggerTest, TrimsOnlyAFileLongerThanTenMebibytesToTheWholeLinesOfItsLastMebibyte)
{
    const auto logFile = QVXLogger::getLogFile();

    // Sizes whose last mebibyte starts inside a line, and one (found below) where it starts at a line.
    auto sizeCuttingAtALineStart = tenMebibytes + 1;
    {
        const auto probe = makeOldLog (tenMebibytes + 64);
        const auto* bytes = static_cast<const char*> (probe.getData());
        // Moves the size up until the byte just before the last mebibyte is a newline, so that the
        // mebibyte begins with a line. The first byte tested is at 10485761 - 1048576 - 1 =
        // 9437184. The result holds for the real file too, since logs of different sizes share
        // their beginning.
        while (bytes[sizeCuttingAtALineStart - oneMebibyte - 1] != '\n')
            ++sizeCuttingAtALineStart;
    }

    // One byte over the limit is the smallest size that is trimmed; exactly ten mebibytes must
    // stay whole.
    for (const juce::int64 size : { tenMebibytes + 1, tenMebibytes, tenMebibytes + 12345, sizeCuttingAtALineStart })
    {
        SCOPED_TRACE (size);
        const auto oldLog = makeOldLog (size);
        ASSERT_TRUE (logFile.getParentDirectory().createDirectory().wasOk());
        // Replaces the file left by the previous round, including that round's banners.
        ASSERT_TRUE (logFile.replaceWithData (oldLog.getData(), oldLog.getSize()));

        createLogger();
        destroyLogger();

        juce::MemoryBlock now;
        ASSERT_TRUE (logFile.loadFileAsData (now));
        const auto* oldBytes = static_cast<const char*> (oldLog.getData());

        // Kept: from the first line that starts within the last mebibyte to the old end.
        auto keptFrom = size > tenMebibytes ? size - oneMebibyte : 0;
        // Steps forward to the first byte that follows a newline. For 10485761 bytes the search
        // starts at 9437185. An untrimmed file starts at 0, where the loop does not run and
        // everything is kept.
        while (keptFrom > 0 && oldBytes[keptFrom - 1] != '\n')
            ++keptFrom;
        const auto keptBytes = static_cast<size_t> (size - keptFrom);

        if (size == sizeCuttingAtALineStart)
        {
            EXPECT_EQ (keptBytes, static_cast<size_t> (oneMebibyte));   // no whole line is dropped
        }

        // The banner follows directly, on a line of its own when the old log ended inside a line.
        const auto bannerFrom = keptBytes + (oldBytes[size - 1] != '\n' ? 1 : 0);
        // Guards the reads below, which go one byte past the separator.
        ASSERT_GT (now.getSize(), bannerFrom);
        EXPECT_EQ (std::memcmp (now.getData(), oldBytes + keptFrom, keptBytes), 0);
        // Compares the optional newline together with the first character of the banner, so a
        // missing newline and a surplus one both show up.
        EXPECT_EQ (std::string (static_cast<const char*> (now.getData()) + keptBytes, bannerFrom - keptBytes + 1),
                   bannerFrom > keptBytes ? "\n[" : "[");
        EXPECT_FALSE (juce::String (static_cast<const char*> (now.getData()) + keptBytes,
                                    now.getSize() - keptBytes).contains ("old line"));
        EXPECT_EQ (logFile.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
            << "no temporary file is left beside the log";
    }
}

TEST_F (QVXLoggerTest, AfterTheDiskFilledMidLineTheNextInstanceStartsOnALineOfItsOwn)
{
    createLogger();
    const auto logFile = QVXLogger::getLogFile();
    constexpr int roomLeft = 20;   // the disk fills inside the next record's timestamp

    {
        // Holds the file to its present size plus 20 bytes for this block only. The logger is
        // destroyed inside the block so that its end banner meets the limit as well.
        const QVXFileSizeLimit fullDisk (static_cast<rlim_t> (logFile.getSize() + roomLeft));
        logger->writeToLog ("cut short", QVXLogLevel::INFO);
        destroyLogger();   // its end banner finds no room at all
    }

    createLogger();   // once there is room again
    destroyLogger();

    juce::StringArray lines;
    // The final newline is removed first, as it would otherwise yield an empty last line that
    // fails the pattern.
    lines.addLines (logFile.loadFileAsString().trimCharactersAtEnd ("\n"));
    juce::StringArray notLogLines;

    for (const auto& line : lines)
        if (! std::regex_match (line.toStdString(), logLinePattern()))
            notLogLines.add (line);

    // Only the cut record's beginning stands alone; the next instance's banner follows on its own lines.
    ASSERT_EQ (notLogLines.size(), 1) << notLogLines.joinIntoString ("\n");
    EXPECT_EQ (notLogLines[0].length(), roomLeft) << notLogLines[0];
    EXPECT_TRUE (notLogLines[0].startsWith ("[")) << notLogLines[0];
    // Both instances wrote their begin banner, but only the second had room for its end banner.
    EXPECT_EQ (logLinesContaining ("BEGIN LOG").size(), 2);
    EXPECT_EQ (logLinesContaining ("END LOG").size(), 1);
}

TEST_F (QVXLoggerTest, StreamWritesTextWithoutALevelAtErrorAndContinuesAtTheLastLevel)
{
    createLogger();
    setLevel (QVXLogLevel::TRACE);

    // Each of these streams is a temporary that ends with its statement, and that is when its
    // pending text is written.
    QVXLoggerStream (logger.get()) << "no level yet " << 42;
    // Naming the same level again keeps the entry going, while a different level, as in the next
    // statement, closes it and starts another.
    QVXLoggerStream (logger.get()) << QVXLogLevel::WARN << "one " << QVXLogLevel::WARN << "entry";
    QVXLoggerStream (logger.get()) << QVXLogLevel::INFO << "first" << QVXLogLevel::DEBUG_LEVEL << "second";

    {
        QVXLoggerStream stream (logger.get());
        stream << QVXLogLevel::TRACE << "before flush" << QVXLoggerStream::endl;
        stream << "after flush";
        EXPECT_EQ (logLinesContaining ("after flush").size(), 0);   // pending until the stream ends
    }

    EXPECT_EQ (logLinesContaining ("[ERROR] no level yet 42").size(), 1);
    EXPECT_EQ (logLinesContaining ("[WARN ] one entry").size(), 1);

    // If a line is missing, the lookup yields an empty string and indexOf gives -1, which the
    // check for at least 0 catches.
    const auto first = readLogLines().indexOf (logLinesContaining ("[INFO ] first")[0]);
    const auto second = readLogLines().indexOf (logLinesContaining ("[DEBUG] second")[0]);
    EXPECT_GE (first, 0);
    EXPECT_EQ (second, first + 1);

    EXPECT_EQ (logLinesContaining ("[TRACE] before flush").size(), 1);
    EXPECT_EQ (logLinesContaining ("[TRACE] after flush").size(), 1);
}

TEST_F (QVXLoggerTest, StreamWithoutALoggerDiscardsEverything)
{
    // Creates an empty log, so that finding no lines means nothing was written to an existing
    // file.
    ASSERT_TRUE (QVXLogger::getLogFile().create().wasOk());
    QVXLoggerStream (nullptr) << QVXLogLevel::ERROR << "dropped" << QVXLoggerStream::endl << "also dropped";
    EXPECT_TRUE (readLogLines().isEmpty());
}

TEST_F (QVXLoggerTest, TwoInstancesLoggingAtOnceWriteWholeLinesWithTheirOwnIds)
{
    std::unique_ptr<QVXLogger> second;
    createLogger();
    qvxOnMessageThread ([this, &second] { second = std::make_unique<QVXLogger> (&processor); });

    constexpr int linesEach = 300;
    QVXOverlap overlap ({ linesEach, linesEach, 20 });   // each logger's lines, then level changes
    // The threads use these plain pointers, so they must be joined before either logger is
    // destroyed.
    const std::array<QVXLogger*, 2> targets { logger.get(), second.get() };
    std::vector<std::thread> threads;

    for (int side = 0; side < 2; ++side)
        threads.emplace_back ([&overlap, side, target = targets[(size_t) side]]
        {
            while (overlap.next (side))
                QVXLoggerStream (target) << QVXLogLevel::WARN << "from " << target->getInstanceId() << " #" << overlap.steps (side);
        });

    // The level may change on the message thread while others filter with it (both levels pass WARN).
    while (overlap.next (2))
    {
        // Even steps set INFO and odd ones WARN, on the first logger only. WARN messages pass
        // both, so no line may be lost.
        const auto level = overlap.steps (2) % 2 == 0 ? QVXLogLevel::INFO : QVXLogLevel::WARN;
        qvxOnMessageThread ([this, level] { logger->setLogLevel (level); });
    }

    for (auto& thread : threads)
        thread.join();
    EXPECT_TRUE (overlap.overlapped());

    for (int side = 0; side < 2; ++side)
    {
        auto* target = targets[(size_t) side];
        const auto lines = logLinesContaining ("] from ");
        int count = 0;

        for (const auto& line : lines)
        {
            // The pattern must match the line as a whole, so text of two records mixed in one line
            // fails here.
            ASSERT_TRUE (std::regex_match (line.toStdString(), logLinePattern())) << line;

            if (line.contains ("from " + target->getInstanceId()))
            {
                EXPECT_TRUE (line.contains ("[" + target->getInstanceId() + "][WARN ]")) << line;
                ++count;
            }
        }

        // One line for each completed step: a lost record and a doubled one both change the count.
        EXPECT_EQ (count, overlap.steps (side));
    }

    // Without this the second logger would be destroyed on the test thread at the end of the
    // scope.
    qvxOnMessageThread ([&second] { second.reset(); });
}
