/*
 * Drives QVXGlobalInfo against a real settings file in a temporary folder and checks three views
 * of each value: what the object returns, what the XML on disk holds and what was logged or told
 * to the user. The usual path is to write a starting file, build an instance, change settings on
 * the message thread, then parse the file again or open a fresh instance. Later tests add rivals
 * for the same file: a second instance, a pool thread and two child processes of this same
 * executable. The last ones make writes fail and follow the error to its notice. Instances are
 * created and destroyed on the message thread, and must be gone before the processor, bus or issue
 * manager they were given.
 */
#include "framework/core/QVXGlobalInfo.h"

#include "framework/constants/QVXGlobalInfoDefines.h"
#include "framework/constants/QVXIssueMessageIDs.h"
#include "framework/core/QVXActionableIssueManager.h"
#include "framework/core/QVXIssues.h"
#include "framework/core/QVXLogger.h"
#include "framework/core/QVXSafeText.h"
#include "tests/core/QVXCoreServicesTestHelpers.h"
#include "tests/support/QVXChildTestProcess.h"
#include "tests/support/QVXFileSizeLimit.h"
#include "tests/support/QVXOverlap.h"
#include "tests/support/QVXTemporarySupportFolder.h"
#include "tests/support/QVXTestProcessor.h"
#include "tests/support/QVXUnprivilegedChild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include <sys/stat.h>

namespace Keys = QVXGlobalInfoDefines;

// Fixture owning the temporary folder, two processors and up to two instances. Nothing is created
// in advance, so a test can put a settings file in place first and see how the constructor takes
// it.
class QVXGlobalInfoTest : public testing::Test
{
protected:
    // Destroys the instances on the message thread while the processors they point to still exist.
    // Left to the member destructors, this would happen on the thread running the test. Resetting
    // a pointer that is already empty does nothing, so tests may reset earlier themselves.
    void TearDown() override
    {
        qvxOnMessageThread ([this] { otherInfo.reset(); info.reset(); });
    }

    // The new instance is fully built before the assignment destroys an old one. A test that needs
    // the old instance closed before the file is read again must reset info first.
    void create()
    {
        qvxOnMessageThread ([this] { info = std::make_unique<QVXGlobalInfo> (&processor); });
    }

    /** This instance and another one of the same program, both open before either chooses. */
    void createTwoInstances()
    {
        create();
        qvxOnMessageThread ([this] { otherInfo = std::make_unique<QVXGlobalInfo> (&otherProcessor); });
    }

    // Builds the expected path independently of the class, so the first test can compare it with
    // getGlobalSettingsFile().
    juce::File settingsFile() const
    {
        return support.getRoot().getChildFile ("Tovren").getChildFile ("global.settings");
    }

    // Puts raw text in the file behind the back of any open instance, creating the folder if
    // needed. An ASSERT in here leaves only this helper, not the calling test.
    void writeSettingsFile (const juce::String& text)
    {
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (settingsFile().replaceWithText (text));
    }

    // Declared first, so it is constructed before and destroyed after the members that work inside
    // the folder.
    QVXTemporarySupportFolder support;
    QVXTestProcessor processor, otherProcessor;
    std::unique_ptr<QVXGlobalInfo> info, otherInfo;
};

TEST_F (QVXGlobalInfoTest, FirstStartWritesTheDefaultsAsXml)
{
    // No file exists yet, so the constructor alone has to produce everything checked below.
    create();

    EXPECT_EQ (info->getGlobalSettingsFile(), settingsFile());
    const auto text = settingsFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "GLOBAL_INFO");
    EXPECT_EQ (xml->getStringAttribute ("TOOLTIP_STATE"), "1");
    EXPECT_EQ (xml->getStringAttribute ("FRAME_RATE_INDEX"), "2");
    EXPECT_EQ (xml->getStringAttribute ("CRASH_LOG"), "0");
    EXPECT_EQ (xml->getStringAttribute ("ENABLE_OPEN_GL"), "0");
    // The exact count catches an extra key written on first start, which the four checks above
    // would let through.
    EXPECT_EQ (xml->getNumAttributes(), 4);

    EXPECT_DOUBLE_EQ (info->getFrameRateIntervalHz(), 60.0);
    EXPECT_DOUBLE_EQ (info->getFrameRateIntervalMilliseconds(), 1000.0 / 60.0);
    EXPECT_FALSE (info->isPointingToStaging());
}

TEST_F (QVXGlobalInfoTest, SavesOnlyWhenAValueReallyChanges)
{
    // The four defaults are already present, so construction has nothing to add. POINT_TO_STAGING
    // is the extra key that must survive a later save.
    writeSettingsFile ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<GLOBAL_INFO TOOLTIP_STATE=\"1\" FRAME_RATE_INDEX=\"2\" CRASH_LOG=\"0\" ENABLE_OPEN_GL=\"0\" POINT_TO_STAGING=\"1\"/>");
    create();
    EXPECT_TRUE (info->isPointingToStaging());

    // A write replaces the file: its inode shows whether a call wrote it.
    const auto inode = [this]
    {
        struct stat status {};
        // A failed stat gives 0, which differs from the inode of an existing file, so a file that
        // vanished after the first reading shows up as a change.
        return ::stat (settingsFile().getFullPathName().toRawUTF8(), &status) == 0 ? status.st_ino : ino_t {};
    };
    // Taken after construction, so only the calls made below can account for a difference.
    const auto before = inode();

    qvxOnMessageThread ([this]
    {
        info->setSetting (Keys::TOOLTIP_STATE, true);     // the text "1" equals true: no write
        info->setSetting (Keys::FRAME_RATE_INDEX, 2);
        info->setDefaultSetting (Keys::CRASH_LOG, true);  // present: nothing at all
    });
    EXPECT_EQ (inode(), before);
    // The stored text comes back unchanged: neither the default just offered nor the fallback
    // passed here, both true, replaced the 0.
    EXPECT_EQ (info->getSetting (Keys::CRASH_LOG, true).toString(), "0");

    // The key is not in the file yet, so this is a real change and must replace the file. The
    // checks after it show that the new value arrived and an untouched key was carried over.
    qvxOnMessageThread ([this] { info->setSetting (Keys::EDITOR_SCALE_FACTOR, 1.25); });
    EXPECT_NE (inode(), before);
    EXPECT_TRUE (settingsFile().loadFileAsString().contains ("EDITOR_SCALE_FACTOR=\"1.25\""));
    EXPECT_TRUE (settingsFile().loadFileAsString().contains ("POINT_TO_STAGING=\"1\""));
}

TEST_F (QVXGlobalInfoTest, FrameRateFollowsTheIndexAndFallsBackOutsideTheTable)
{
    // The index is read from the file here, before any setSetting call, so this covers the rate
    // derived while loading. Index 0 gives 15 Hz, or 1000 / 15 = 66.67 ms between frames.
    writeSettingsFile ("<GLOBAL_INFO FRAME_RATE_INDEX=\"0\"/>");
    create();
    EXPECT_DOUBLE_EQ (info->getFrameRateIntervalHz(), 15.0);
    EXPECT_DOUBLE_EQ (info->getFrameRateIntervalMilliseconds(), 1000.0 / 15.0);

    // Indices 0 to 2 are inside the table and give 15, 30 and 60 Hz. 7 and -1 lie beyond either
    // end and must give 60 Hz rather than read outside it.
    const std::pair<int, double> cases[] = { { 1, 30.0 }, { 2, 60.0 }, { 0, 15.0 }, { 7, 60.0 }, { -1, 60.0 } };

    for (const auto& [index, hz] : cases)
    {
        SCOPED_TRACE (index);
        // The index is copied by an init capture because a structured binding cannot be captured
        // directly before C++20.
        qvxOnMessageThread ([this, index = index] { info->setSetting (Keys::FRAME_RATE_INDEX, index); });
        EXPECT_DOUBLE_EQ (info->getFrameRateIntervalHz(), hz);
        EXPECT_DOUBLE_EQ (info->getFrameRateIntervalMilliseconds(), 1000.0 / hz);
    }
}

TEST_F (QVXGlobalInfoTest, DeveloperFeaturesAreIgnoredUnlessTheModeIsOn)
{
    // The feature is stored as on, but DEV_FEATURES_MODE is absent. A reader that skipped the mode
    // check would therefore report true below.
    writeSettingsFile ("<GLOBAL_INFO><DEV_FEATURES_VALUE_TREE PROCESSOR_PROFILING=\"1\"/></GLOBAL_INFO>");
    create();

    const juce::Identifier profiling ("PROCESSOR_PROFILING");
    EXPECT_FALSE (info->isDevFeaturesModeOn());
    EXPECT_FALSE (info->hasDevFeature (profiling));
    EXPECT_FALSE (info->getDevFeatureValue (profiling));

    // The write is ignored as well as the read: had false been accepted, the stored 1 would have
    // changed.
    qvxOnMessageThread ([this, profiling] { info->setDevFeatureValue (profiling, false); });
    EXPECT_TRUE (settingsFile().loadFileAsString().contains ("PROCESSOR_PROFILING=\"1\""));
}

TEST_F (QVXGlobalInfoTest, DeveloperModeCreatesTheFeatureTreeAndSavesItWithTheNextChange)
{
    // All defaults are present and only the feature tree is missing, so the one thing loading has
    // to add is that tree, in memory.
    writeSettingsFile ("<GLOBAL_INFO TOOLTIP_STATE=\"1\" FRAME_RATE_INDEX=\"2\" CRASH_LOG=\"0\" ENABLE_OPEN_GL=\"0\" DEV_FEATURES_MODE=\"1\"/>");
    create();

    const juce::Identifier profiling ("PROCESSOR_PROFILING");
    EXPECT_TRUE (info->isDevFeaturesModeOn());
    EXPECT_TRUE (info->getGlobalValueTree().getChildWithName (Keys::DEV_FEATURES_VALUE_TREE).isValid());
    EXPECT_FALSE (settingsFile().loadFileAsString().contains ("DEV_FEATURES_VALUE_TREE"));   // loading never saves
    // The new tree starts without features: one that was never set counts as absent, not as
    // present and off.
    EXPECT_FALSE (info->hasDevFeature (profiling));

    qvxOnMessageThread ([this, profiling] { info->setDevFeatureValue (profiling, true); });
    EXPECT_TRUE (info->hasDevFeature (profiling));
    EXPECT_TRUE (info->getDevFeatureValue (profiling));
    EXPECT_TRUE (settingsFile().loadFileAsString().contains ("<DEV_FEATURES_VALUE_TREE PROCESSOR_PROFILING=\"1\"/>"));

    // Deleting the file turns it into a write detector. Setting the value already held must not
    // save, and any save would bring the file back.
    ASSERT_TRUE (settingsFile().deleteFile());
    qvxOnMessageThread ([this, profiling] { info->setDevFeatureValue (profiling, true); });
    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (QVXGlobalInfoTest, AnUnreadableFileIsKeptAndMovedAsideOnlyForAChangeOfTheUser)
{
    // The user's file, and what an older version's writer, replacing it in place, leaves mid-write.
    const juce::String users ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                              "<GLOBAL_INFO TOOLTIP_STATE=\"0\" FRAME_RATE_INDEX=\"0\" CRASH_LOG=\"1\" ENABLE_OPEN_GL=\"0\" EDITOR_SCALE_FACTOR=\"1.5\"/>\r\n");
    // Cuts five characters into the attribute name, so the text ends in FRAME with the element
    // still open. That cannot be parsed, yet it begins like a sound file.
    const auto cut = users.substring (0, users.indexOf ("FRAME_RATE_INDEX") + 5);
    const auto damaged = settingsFile().getSiblingFile ("global.settings.damaged");
    // The log has to exist before its lines are counted. It is emptied between steps, so each
    // count of 1 refers to the step just done and not to an earlier case.
    ASSERT_TRUE (QVXLogger::getLogFile().create().wasOk());

    // writerFinishes selects the ending: either the file becomes readable again before the user
    // changes anything, or it stays unreadable and the change has to move it aside.
    struct Case { const char* name; juce::String content; bool writerFinishes; };
    const Case cases[] = { { "damaged", "not xml at all", false }, { "empty", "", false }, { "mid-write", cut, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        (void) damaged.deleteFile();
        writeSettingsFile (c.content);
        create();

        // Read again and again, then kept: the defaults are in memory only.
        EXPECT_EQ (logLinesContaining ("[ERROR] Failed to parse global.settings file. path=" + settingsFile().getFullPathName()).size(), 1);
        EXPECT_EQ (settingsFile().loadFileAsString(), c.content);
        // The default 2 is in use, not the fallback -1, although nothing was written to the file.
        EXPECT_EQ (static_cast<int> (info->getSetting (Keys::FRAME_RATE_INDEX, -1)), 2);
        ASSERT_TRUE (QVXLogger::getLogFile().replaceWithText (""));

        if (c.writerFinishes)
        {
            // The older writer ends its write, and the window that opens reads the file again.
            writeSettingsFile (users);
            qvxOnMessageThread ([this] { info->loadFromDisk(); });
            // The value of the finished file replaces the default 2 that was only in memory, and
            // the derived rate follows it.
            EXPECT_EQ (static_cast<int> (info->getSetting (Keys::FRAME_RATE_INDEX, -1)), 0);
            EXPECT_DOUBLE_EQ (info->getFrameRateIntervalHz(), 15.0);

            // The earlier failed read must leave no trace. This change has to be merged into the
            // file now readable, so the user's scale and tooltip choice stay and nothing is moved
            // aside.
            qvxOnMessageThread ([this] { info->setSetting (Keys::ONBOARDING_FLOW_COMPLETED, true); });
            const auto xml = juce::parseXML (settingsFile());
            ASSERT_NE (xml, nullptr);
            EXPECT_EQ (xml->getStringAttribute ("EDITOR_SCALE_FACTOR"), "1.5");
            EXPECT_EQ (xml->getStringAttribute ("TOOLTIP_STATE"), "0");
            EXPECT_EQ (xml->getStringAttribute ("ONBOARDING_FLOW_COMPLETED"), "1");
            EXPECT_FALSE (damaged.exists());
        }
        else
        {
            // A choice of the user is stored; the unreadable file goes aside whole, and the log says where.
            qvxOnMessageThread ([this] { info->setSetting (Keys::EDITOR_SCALE_FACTOR, 1.75); });
            // The text set aside must equal the starting content exactly, since it is the only
            // copy of what the user had.
            EXPECT_EQ (damaged.loadFileAsString(), c.content);
            const auto xml = juce::parseXML (settingsFile());
            ASSERT_NE (xml, nullptr);
            EXPECT_EQ (xml->getStringAttribute ("EDITOR_SCALE_FACTOR"), "1.75");
            // The new file also holds the defaults that had been in memory only, so the next start
            // finds a complete file.
            EXPECT_EQ (xml->getStringAttribute ("FRAME_RATE_INDEX"), "2");
            EXPECT_EQ (logLinesContaining ("[ERROR] global.settings could not be read; moved it to " + damaged.getFullPathName()).size(), 1);
        }

        ASSERT_TRUE (QVXLogger::getLogFile().replaceWithText (""));
        // Closes the instance before the next case rewrites the file, so that the next create()
        // starts from that content with no older instance open.
        qvxOnMessageThread ([this] { info.reset(); });
    }
}

TEST_F (QVXGlobalInfoTest, ChoicesInTwoInstancesEachStandKeyByKey)
{
    // Developer mode is on so that feature writes are accepted. LAST_KNOWN_VERSION is touched by
    // neither instance and must come through all their writes.
    writeSettingsFile ("<GLOBAL_INFO DEV_FEATURES_MODE=\"1\" LAST_KNOWN_VERSION=\"1.4.0\"/>");
    const juce::Identifier profiling ("PROCESSOR_PROFILING"), meters ("SHOW_METER_TIMES");

    // Both open before either chooses: each holds the file as it was then.
    createTwoInstances();

    // Everything runs in one call on the message thread, which fixes the order of the writes. The
    // result depends on merging and not on timing.
    qvxOnMessageThread ([&]
    {
        info->setSetting (Keys::EDITOR_SCALE_FACTOR, 1.5);
        info->setDevFeatureValue (profiling, true);
        otherInfo->setSetting (Keys::FRAME_RATE_INDEX, 0);
        otherInfo->setSetting (Keys::TOOLTIP_STATE, false);
        otherInfo->setDevFeatureValue (meters, true);
        // The first one's next write takes the other's choices into its memory and keeps them in the file.
        info->setSetting (Keys::CRASH_LOG, true);
        EXPECT_EQ (static_cast<int> (info->getSetting (Keys::FRAME_RATE_INDEX, -1)), 0);
        EXPECT_DOUBLE_EQ (info->getFrameRateIntervalHz(), 15.0);
        EXPECT_TRUE (info->getDevFeatureValue (meters));
        // A choice repeated in a window after another window chose otherwise is the last choice, though
        // the first window's memory already held it.
        otherInfo->setSetting (Keys::EDITOR_SCALE_FACTOR, 1.0);
        // The scale goes 1.5 from the first, 1.0 from the other, then 1.5 from the first again.
        // Comparing only with its own memory could make the first skip this call and leave 1.0 in
        // the file.
        info->setSetting (Keys::EDITOR_SCALE_FACTOR, 1.5);
        otherInfo.reset();
        info.reset();
    });

    // A fresh instance can know only what the file holds, so these checks show what was stored and
    // not what either instance remembered.
    create();
    EXPECT_DOUBLE_EQ (static_cast<double> (info->getSetting (Keys::EDITOR_SCALE_FACTOR, 0.0)), 1.5);
    EXPECT_EQ (static_cast<int> (info->getSetting (Keys::FRAME_RATE_INDEX, -1)), 0);
    EXPECT_FALSE (static_cast<bool> (info->getSetting (Keys::TOOLTIP_STATE, true)));
    EXPECT_TRUE (static_cast<bool> (info->getSetting (Keys::CRASH_LOG, false)));
    EXPECT_EQ (info->getSetting ("LAST_KNOWN_VERSION", {}).toString(), "1.4.0");
    EXPECT_TRUE (info->getDevFeatureValue (profiling));
    EXPECT_TRUE (info->getDevFeatureValue (meters));
}

namespace
{
// The two programs of the test below: this executable started again, running one of these tests.
// The test's own program counts the instances it created in a third key.
const juce::Identifier writerKeyA ("TEST_WRITER_A"), writerKeyB ("TEST_WRITER_B"), createdKey ("TEST_INSTANCES_CREATED");
// Least number of writes by each child, and below it the least number of instances the parent
// opens. The loops may go beyond both, so the final checks use the values reached.
constexpr int writesEach = 100;
constexpr int instancesCreated = 10;

/** The whole number a key holds in the settings file now; -1 when it cannot be read. */
int storedNumber (const juce::File& file, const juce::Identifier& key)
{
    // Parses the file again on every call, so it sees the latest write of any program. The -1 is
    // below both minimums, so in the waiting loop a missing key or failed read simply means not
    // there yet.
    const auto xml = QVXSafeText::parseXmlFile (file);
    return xml != nullptr ? xml->getIntAttribute (key, -1) : -1;
}

/** One program: sets its key to 1, 2, 3 ... until it has written writesEach times and seen the other's
    key reach as far, and the test's program create its instances, so each program goes on while the
    others write. Prints its last value. */
void writeOneKeyWhileTheOtherWrites (const juce::Identifier& own, const juce::Identifier& others)
{
    QVXTestProcessor processor;
    std::unique_ptr<QVXGlobalInfo> info;
    qvxOnMessageThread ([&] { info = std::make_unique<QVXGlobalInfo> (&processor); });

    const auto file = info->getGlobalSettingsFile();
    // Gives up after 60 seconds. Without a limit, a child whose partner had died would wait
    // forever, and the parent waits for both children.
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    int value = 0;

    // The first condition holds for the first 100 passes, so the file is read only after that.
    // From then on the value keeps rising while the others catch up, so the last value is often
    // above 100.
    while (value < writesEach || storedNumber (file, others) < writesEach || storedNumber (file, createdKey) < instancesCreated)
    {
        ++value;
        qvxOnMessageThread ([&] { info->setSetting (own, value); });

        if (juce::Time::getMillisecondCounter() > deadline)
            break;
    }

    // The last value depends on timing, so it is passed to the parent as text. The parent searches
    // for the same LAST_VALUE= marker, so both places must change together.
    std::printf ("LAST_VALUE=%d\n", value);
    std::fflush (stdout);
    qvxOnMessageThread ([&] { info.reset(); });
}
} // namespace

// The DISABLED_ prefix keeps these two out of an ordinary run, where each would wait for a
// partner. The parent starts them with --gtest_also_run_disabled_tests and a filter naming one;
// the test names must match those filters.
TEST (QVXGlobalInfoWriterProcess, DISABLED_WritesKeyA) { writeOneKeyWhileTheOtherWrites (writerKeyA, writerKeyB); }
TEST (QVXGlobalInfoWriterProcess, DISABLED_WritesKeyB) { writeOneKeyWhileTheOtherWrites (writerKeyB, writerKeyA); }

TEST_F (QVXGlobalInfoTest, TwoProgramsSettingKeysAtOnceKeepEachKeysLastValueAndInstancesCreatedMeanwhileTheUsersValues)
{
    // The user's choices, made before the other programs start.
    create();
    // Both values differ from the defaults 2 and true, so an instance that fell back to defaults
    // during the race would be noticed.
    qvxOnMessageThread ([this]
    {
        info->setSetting (Keys::FRAME_RATE_INDEX, 0);
        info->setSetting (Keys::TOOLTIP_STATE, false);
        info.reset();
    });
    // The children are this same test program, so no separate helper has to be built or found.
    const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    // Each child inherits the temporary support folder through the environment.
    juce::ChildProcess programA, programB;
    ASSERT_TRUE (programA.start (juce::StringArray { executable, "--gtest_also_run_disabled_tests",
                                                     "--gtest_filter=QVXGlobalInfoWriterProcess.DISABLED_WritesKeyA" }));
    ASSERT_TRUE (programB.start (juce::StringArray { executable, "--gtest_also_run_disabled_tests",
                                                     "--gtest_filter=QVXGlobalInfoWriterProcess.DISABLED_WritesKeyB" }));

    // Instances open here while both rewrite the file: each reads the user's values, and counts itself.
    int created = 0;

    // Neither child finishes normally before it has read a count of 10 from the file, so this loop
    // opens at least ten instances while both are writing.
    while (programA.isRunning() || programB.isRunning())
    {
        create();
        EXPECT_EQ (static_cast<int> (info->getSetting (Keys::FRAME_RATE_INDEX, -1)), 0);
        EXPECT_FALSE (static_cast<bool> (info->getSetting (Keys::TOOLTIP_STATE, true)));
        ++created;
        // The count is stored and the instance closed in a single message thread call. The next
        // pass then builds its instance from the file and not beside an open one.
        qvxOnMessageThread ([this, created] { info->setSetting (createdKey, created); info.reset(); });
    }

    const auto outputA = programA.readAllProcessOutput();
    const auto outputB = programB.readAllProcessOutput();
    ASSERT_EQ (programA.getExitCode(), 0u) << outputA;
    ASSERT_EQ (programB.getExitCode(), 0u) << outputB;

    const auto lastValue = [] (const juce::String& output)
    {
        // Without the marker the text is empty and reads as 0, so a child that printed no result
        // fails the minimum of 100 below.
        return output.fromFirstOccurrenceOf ("LAST_VALUE=", false, false).getIntValue();
    };
    EXPECT_GE (lastValue (outputA), writesEach) << outputA;
    EXPECT_GE (lastValue (outputB), writesEach) << outputB;
    EXPECT_GE (created, instancesCreated);
    // The file must hold exactly the last value each child wrote. If one program saved an old copy
    // of another's key, the number here would be too small.
    EXPECT_EQ (storedNumber (settingsFile(), writerKeyA), lastValue (outputA));
    EXPECT_EQ (storedNumber (settingsFile(), writerKeyB), lastValue (outputB));
    EXPECT_EQ (storedNumber (settingsFile(), createdKey), created);
    EXPECT_EQ (storedNumber (settingsFile(), Keys::FRAME_RATE_INDEX), 0);
    // False is stored as 0, while a missing or unreadable key would give -1, so the two cannot be
    // confused.
    EXPECT_EQ (storedNumber (settingsFile(), Keys::TOOLTIP_STATE), 0);
}

TEST_F (QVXGlobalInfoTest, ReloadingADamagedFileKeepsThePreviousValues)
{
    create();
    qvxOnMessageThread ([this] { info->setSetting (Keys::EDITOR_SCALE_FACTOR, 1.5); });

    // The damage comes after a good load. Unlike a damaged file at start, there are values in
    // memory to keep.
    writeSettingsFile ("<GLOBAL_INFO broken");
    qvxOnMessageThread ([this] { info->loadFromDisk(); });

    EXPECT_DOUBLE_EQ (static_cast<double> (info->getSetting (Keys::EDITOR_SCALE_FACTOR, 0.0)), 1.5);
    // The default true is still there: a reload that had emptied the settings would return the
    // fallback false.
    EXPECT_TRUE (static_cast<bool> (info->getSetting (Keys::TOOLTIP_STATE, false)));
}

TEST_F (QVXGlobalInfoTest, DamagedNumbersAndFlagsReadAsMissingAndTheRestLoads)
{
    // A stored text, the number it is (when it is one) and the flag it is (when it is one).
    struct Row { juce::String text; std::optional<double> number; std::optional<bool> flag; };
    // Some rows separate neighbouring rules. 2147483648 is a number but one more than an int
    // holds, and 4.000000000000001 is a number just above the largest scale. True and no are flags
    // but not numbers. 0x10, inf and nan must be refused although strtod accepts them.
    const Row rows[] = {
        { "65e8333333134651184", {}, {} }, { "1e400", {}, {} }, { "0x10", {}, {} }, { "inf", {}, {} },
        { "nan", {}, {} }, { "", {}, {} }, { "abc", {}, {} }, { "1.5abc", {}, {} },
        { "-2147483648", -2147483648.0, true }, { "2147483648", 2147483648.0, true },
        { "0", 0.0, false }, { "1", 1.0, true }, { "0.5", 0.5, true }, { "4", 4.0, true },
        { "4.000000000000001", 4.000000000000001, true }, { "True", {}, true }, { "no", {}, false },
    };
    const juce::Identifier profiling ("PROCESSOR_PROFILING");
    ASSERT_TRUE (QVXLogger::getLogFile().create().wasOk());

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        // The same text goes into a scale, two whole numbers, two flags and a developer feature,
        // so one row tests each kind of reading. DEV_FEATURES_MODE and LAST_KNOWN_VERSION stay
        // sound: the first keeps the feature readable, the second shows that damage beside it does
        // no harm.
        juce::XmlElement stored ("GLOBAL_INFO");
        for (const auto* key : { &Keys::EDITOR_SCALE_FACTOR, &Keys::FRAME_RATE_INDEX, &Keys::LOG_LEVEL, &Keys::TOOLTIP_STATE, &Keys::CRASH_LOG })
            stored.setAttribute (*key, row.text);
        stored.setAttribute (Keys::DEV_FEATURES_MODE, "1");
        stored.setAttribute ("LAST_KNOWN_VERSION", "1.4.0");
        stored.createNewChildElement (Keys::DEV_FEATURES_VALUE_TREE.toString())->setAttribute (profiling, row.text);
        writeSettingsFile (stored.toString());
        create();

        // The value expected of a whole number setting. 0.5 has a fraction and gives none,
        // -2147483648 is the lowest int and passes, 2147483648 is out of range. The range is
        // checked before the cast, because casting a double that does not fit is undefined.
        const auto whole = row.number.has_value() && std::trunc (*row.number) == *row.number
                               && *row.number >= std::numeric_limits<int>::min() && *row.number <= std::numeric_limits<int>::max()
                           ? std::optional<int> (static_cast<int> (*row.number)) : std::nullopt;
        // The accepted scale runs from 0.5 to 4.0 with both ends included: 0.5 and 4 pass, while 0
        // and 4.000000000000001 count as damaged.
        const auto scale = row.number.has_value() && *row.number >= 0.5 && *row.number <= 4.0 ? row.number : std::nullopt;

        // Read as numbers and flags of their own kind; a damaged one is missing, or has its default again.
        const juce::var absent ("absent");
        // Compares type as well as value, so a number still held as text fails even if it looks
        // right. The text absent can only come back as the fallback, which makes a missing key
        // visible.
        const auto expectSetting = [this, &absent] (const juce::Identifier& key, const juce::var& expected)
        {
            const auto value = info->getSetting (key, absent);
            EXPECT_TRUE (value.equalsWithSameType (expected)) << key.toString() << " is " << value.toString();
        };
        // The scale and the log level have no default written at start, so a damaged one reads as
        // absent. The frame rate index and the two flags get their defaults 2, true and false
        // again.
        expectSetting (Keys::EDITOR_SCALE_FACTOR, scale.has_value() ? juce::var (*scale) : absent);
        expectSetting (Keys::LOG_LEVEL, whole.has_value() ? juce::var (*whole) : absent);
        expectSetting (Keys::FRAME_RATE_INDEX, whole.value_or (2));
        expectSetting (Keys::TOOLTIP_STATE, row.flag.value_or (true));
        expectSetting (Keys::CRASH_LOG, row.flag.value_or (false));
        expectSetting ("LAST_KNOWN_VERSION", "1.4.0");
        // An index can be a sound number and still lie outside the table: 4 is kept as the
        // setting, while the rate falls back to 60 Hz.
        EXPECT_DOUBLE_EQ (info->getFrameRateIntervalHz(), whole.has_value() && *whole >= 0 && *whole <= 2
                                                              ? Keys::FRAME_RATES[(size_t) *whole] : 60.0);
        // A damaged feature flag counts as not set, which is more than reading as false: the text
        // 0 gives a feature that is present and off.
        EXPECT_EQ (info->hasDevFeature (profiling), row.flag.has_value());
        EXPECT_EQ (info->getDevFeatureValue (profiling), row.flag.value_or (false));

        // One warning for a refused scale and none for an accepted one. A plain 0 is refused as
        // well, being below 0.5.
        EXPECT_EQ (logLinesContaining ("[WARN ] Ignored damaged setting in global.settings: EDITOR_SCALE_FACTOR=").size(),
                   scale.has_value() ? 0 : 1);
        ASSERT_TRUE (QVXLogger::getLogFile().replaceWithText (""));
        qvxOnMessageThread ([this] { info.reset(); });
    }
}

TEST_F (QVXGlobalInfoTest, AcceptsARootElementOfAnotherName)
{
    writeSettingsFile ("<SOMETHING_ELSE TOOLTIP_STATE=\"0\" LOG_LEVEL=\"4\"/>");
    create();

    // The root's own name is kept as the type of the tree and not replaced by GLOBAL_INFO.
    EXPECT_TRUE (info->getGlobalValueTree().hasType ("SOMETHING_ELSE"));
    EXPECT_FALSE (static_cast<bool> (info->getSetting (Keys::TOOLTIP_STATE, true)));
    EXPECT_EQ (static_cast<int> (info->getSetting (Keys::LOG_LEVEL, 2)), 4);
}

TEST_F (QVXGlobalInfoTest, WritesFromAPoolThreadAreSeenAtOnceAndSavedOnTheMessageThread)
{
    create();
    const juce::Identifier lastKnown ("LAST_KNOWN_VERSION");

    QVXOverlap overlap ({ 50, 20 });   // pool-thread writes, message-thread writes
    std::thread worker ([this, lastKnown, &overlap]
    {
        while (overlap.next (0))
        {
            const auto version = "1.4." + juce::String (overlap.steps (0));
            info->setSetting (lastKnown, version);
            // Read back on the worker straight after the write, so the value must be visible
            // before the message thread has handled the save.
            EXPECT_EQ (info->getSetting (lastKnown, "0.0.0").toString(), version);
        }
    });

    // The message thread keeps using the tree meanwhile, in one go: its writes do not wait behind the
    // saves the worker's writes post.
    qvxOnMessageThread ([this, &overlap]
    {
        // The scale cycles from 1.00 to 1.19, for example 1.01 at step 21. Two steps in a row
        // always differ, so no write is skipped as unchanged.
        while (overlap.next (1))
            info->setSetting (Keys::EDITOR_SCALE_FACTOR, 1.0 + (overlap.steps (1) % 20) / 100.0);
    }, 180000);
    overlap.stop();   // in case the message thread's side did not run
    // Joined before the ASSERTs below: one that returned early with the thread still joinable
    // would end the whole program through std::terminate.
    worker.join();
    // The worker's saves are posted to the message thread, so the file can be compared only once
    // that queue has been worked off.
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    ASSERT_TRUE (overlap.overlapped());

    // The step count is one higher after the loop than in its last pass, so the last version
    // written is one below it.
    const auto last = "1.4." + juce::String (overlap.steps (0) - 1);
    EXPECT_EQ (info->getGlobalValueTree().getProperty (lastKnown).toString(), last);
    EXPECT_EQ (info->getSetting (lastKnown, {}).toString(), last);
    EXPECT_TRUE (settingsFile().loadFileAsString().contains ("LAST_KNOWN_VERSION=\"" + last + "\""));
}

TEST_F (QVXGlobalInfoTest, DefaultsFromAnotherThreadNeverReplaceAStoredValue)
{
    create();
    const juce::Identifier ignored ("LAST_IGNORED_VERSION");

    std::thread worker ([this, ignored]
    {
        // The stored value is true, so a default that overwrote it would show as false in each of
        // the checks that follow.
        info->setDefaultSetting (Keys::TOOLTIP_STATE, false);   // stored already: kept
        info->setDefaultSetting (ignored, "0.0.0");
        EXPECT_EQ (info->getSetting (ignored, {}).toString(), "0.0.0");
        EXPECT_TRUE (static_cast<bool> (info->getSetting (Keys::TOOLTIP_STATE, false)));
    });
    worker.join();
    // The default set on the worker is in memory at once, but reaches the file through the message
    // thread, so the flush has to come first.
    ASSERT_TRUE (QVXTestMessageThread::get().flush());

    EXPECT_TRUE (static_cast<bool> (info->getGlobalValueTree().getProperty (Keys::TOOLTIP_STATE)));
    EXPECT_TRUE (settingsFile().loadFileAsString().contains ("LAST_IGNORED_VERSION=\"0.0.0\""));
}

TEST_F (QVXGlobalInfoTest, ANewInstanceReadsBackWhatTheLastOneWrote)
{
    create();
    qvxOnMessageThread ([this]
    {
        info->setSetting (Keys::EDITOR_SCALE_FACTOR, 1.25);
        info->setSetting (Keys::ONBOARDING_FLOW_COMPLETED, true);
        info->setSetting (Keys::FRAME_RATE_INDEX, 1);
        info.reset();
    });

    // The first instance was closed in the call above, so these values can only come from the
    // file. Index 1 must also give its 30 Hz again without being set.
    create();
    EXPECT_DOUBLE_EQ (static_cast<double> (info->getSetting (Keys::EDITOR_SCALE_FACTOR, 0.0)), 1.25);
    EXPECT_TRUE (static_cast<bool> (info->getSetting (Keys::ONBOARDING_FLOW_COMPLETED, false)));
    EXPECT_DOUBLE_EQ (info->getFrameRateIntervalHz(), 30.0);
    // A default written by the first instance, not a choice made here. The fallback false would
    // show if it had been lost.
    EXPECT_TRUE (static_cast<bool> (info->getSetting (Keys::TOOLTIP_STATE, false)));
}

namespace
{
/** How many times the posted ids ask for the notice popup. */
int popupsIn (const juce::StringArray& posted)
{
    int popups = 0;

    for (const auto& id : posted)
        if (id == QVXIssueMessageIDs::SHOW_ACTIONABLE_ISSUE_POPUP)
            ++popups;

    return popups;
}

// Names the folder where the program below leaves its mark once it has run to its end.
const char* const marksVariable = "TOVREN_TEST_UNWRITABLE_SETTINGS_MARKS";
} // namespace

TEST_F (QVXGlobalInfoTest, AChoiceThatCannotBeStoredIsToldOncePerCauseAndStoredByTheNextWriteThatCan)
{
    // The bus and the issue manager are locals and are destroyed before TearDown runs. The test
    // therefore has to close info itself at its end.
    QVXRecordingBus bus;
    QVXActionableIssueManager issues (&processor);
    processor.messageManager = &bus;
    processor.actionableIssueManager = &issues;
    create();
    // Kept to show later that failed writes leave the old file whole and not cut short.
    const auto stored = settingsFile().loadFileAsString();
    ASSERT_EQ (issues.getNumIssues(), 0);
    (void) bus.take();

    {
        // A full disk: the first choice lost is told, the next ones not again, be they made on the message
        // thread or posted there from another.
        const QVXFileSizeLimit fullDisk (16);
        // The size limit lasts only for this block. It makes a real write fail without filling a
        // disk, and later writes can succeed again.
        qvxOnMessageThread ([this] { info->setSetting (Keys::EDITOR_SCALE_FACTOR, 1.5); });
        std::thread pool ([this] { info->setSetting (Keys::TOOLTIP_STATE, false); });
        pool.join();
        // Lets the save posted by the pool thread fail before the next choice is made, so the
        // three failures happen one after the other.
        ASSERT_TRUE (QVXTestMessageThread::get().flush());
        qvxOnMessageThread ([this] { info->setSetting (Keys::CRASH_LOG, true); });
    }

    // Three choices were lost for the same reason, yet there is one notice and one popup.
    ASSERT_EQ (issues.getNumIssues(), 1);
    const auto diskFull = issues.getActiveIssue();
    EXPECT_EQ (diskFull->getMessageToUser(), "Unable to save settings");
    EXPECT_TRUE (diskFull->getSubMessageToUser().contains (settingsFile().getFullPathName())) << diskFull->getSubMessageToUser();
    EXPECT_TRUE (diskFull->getSubMessageToUser().contains ("Please check the free disk space")) << diskFull->getSubMessageToUser();
    EXPECT_EQ (popupsIn (bus.take()), 1);
    EXPECT_EQ (settingsFile().loadFileAsString(), stored);
    EXPECT_FALSE (static_cast<bool> (info->getSetting (Keys::TOOLTIP_STATE, true)));   // in use meanwhile

    // Another cause is told beside it: the application folder replaced by a plain file.
    const auto folder = settingsFile().getParentDirectory();
    const auto aside = folder.getSiblingFile ("aside");
    // Moving the folder away and putting a plain file at its path makes it impossible to create
    // anything below that path, whatever the permissions. Both writes that follow fail for this
    // one reason.
    ASSERT_TRUE (folder.moveFileTo (aside));
    ASSERT_TRUE (folder.replaceWithText ("x"));
    qvxOnMessageThread ([this] { info->setSetting (Keys::ONBOARDING_FLOW_COMPLETED, true); });
    qvxOnMessageThread ([this] { info->setSetting (Keys::FRAME_RATE_INDEX, 0); });

    ASSERT_EQ (issues.getNumIssues(), 2);
    const auto notFolder = issues.getActiveIssue();
    // The disk notice is still queued, so a new cause must add a notice of its own and not be
    // taken for a repeat.
    EXPECT_NE (notFolder, diskFull);
    EXPECT_EQ (notFolder->getMessageToUser(), "Unable to save settings");
    EXPECT_TRUE (notFolder->getSubMessageToUser().contains (": Not a directory")) << notFolder->getSubMessageToUser();
    EXPECT_EQ (popupsIn (bus.take()), 1);

    // With the folder back, the next write stores every choice kept meanwhile and tells nothing.
    ASSERT_TRUE (folder.deleteFile());
    ASSERT_TRUE (aside.moveFileTo (folder));
    // The index was 0 in memory, so 1 is a real change and starts a write. The choices lost on the
    // full disk and those lost without a folder must travel with it.
    qvxOnMessageThread ([this] { info->setSetting (Keys::FRAME_RATE_INDEX, 1); });

    const auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("EDITOR_SCALE_FACTOR"), "1.5");
    EXPECT_EQ (xml->getStringAttribute ("TOOLTIP_STATE"), "0");
    EXPECT_EQ (xml->getStringAttribute ("CRASH_LOG"), "1");
    EXPECT_EQ (xml->getStringAttribute ("ONBOARDING_FLOW_COMPLETED"), "1");
    EXPECT_EQ (xml->getStringAttribute ("FRAME_RATE_INDEX"), "1");
    // A write that succeeds adds no notice, but does not take the two queued ones away either.
    EXPECT_EQ (issues.getNumIssues(), 2);
    EXPECT_EQ (popupsIn (bus.take()), 0);

    // Closed here while the bus and the issue manager still exist, because TearDown would be too
    // late.
    qvxOnMessageThread ([this] { info.reset(); });
}

TEST_F (QVXGlobalInfoTest, ReadingTheFileAgainKeepsTheChoicesAFailedWriteLeftOverTheOtherInstancesKeys)
{
    // Choices in this instance on a full disk while another instance stores its own; then the file is
    // read again, as every window that opens reads it.
    writeSettingsFile ("<GLOBAL_INFO TOOLTIP_STATE=\"1\" FRAME_RATE_INDEX=\"2\" CRASH_LOG=\"0\" ENABLE_OPEN_GL=\"0\" DEV_FEATURES_MODE=\"1\"/>");
    const juce::Identifier profiling ("PROCESSOR_PROFILING"), lastIgnored ("LAST_IGNORED_VERSION");
    // The second instance opens before anything fails, so it knows nothing of the first one's
    // unsaved choices and can add only its own keys to the file.
    createTwoInstances();
    const auto before = settingsFile().loadFileAsString();

    {
        const QVXFileSizeLimit fullDisk (16);
        qvxOnMessageThread ([this, profiling, lastIgnored]
        {
            info->setSetting (Keys::EDITOR_SCALE_FACTOR, 1.5);
            info->setSetting (Keys::TOOLTIP_STATE, false);
            info->setDevFeatureValue (profiling, true);
            info->setDefaultSetting (lastIgnored, "0.0.0");   // a default: never over a value stored since
        });
    }
    EXPECT_EQ (settingsFile().loadFileAsString(), before);

    // The order matters: the other instance stores its keys and closes before the first reads
    // again. The reload then meets a file that differs from memory in both directions.
    qvxOnMessageThread ([&]
    {
        otherInfo->setSetting (Keys::FRAME_RATE_INDEX, 0);
        // The first instance holds 0.0.0 for this key, but only as an unsaved default. A stored
        // value must win over that, while an unsaved choice such as the scale wins over the file.
        otherInfo->setSetting (lastIgnored, "1.2.0");
        otherInfo.reset();
        info->loadFromDisk();
    });

    // In use: this instance's choices over the file, the other's keys and its value where this one had
    // only a default.
    EXPECT_DOUBLE_EQ (static_cast<double> (info->getSetting (Keys::EDITOR_SCALE_FACTOR, 0.0)), 1.5);
    EXPECT_FALSE (static_cast<bool> (info->getSetting (Keys::TOOLTIP_STATE, true)));
    EXPECT_TRUE (info->getDevFeatureValue (profiling));
    EXPECT_EQ (static_cast<int> (info->getSetting (Keys::FRAME_RATE_INDEX, -1)), 0);
    EXPECT_DOUBLE_EQ (info->getFrameRateIntervalHz(), 15.0);
    EXPECT_EQ (info->getSetting (lastIgnored, {}).toString(), "1.2.0");

    // Still to be written: the next save stores them beside the other's.
    qvxOnMessageThread ([this] { info->saveToDisk(); });
    // Had the reload only kept the choices in memory and forgotten that they were unsaved, this
    // save would have left them out of the file.
    const auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("EDITOR_SCALE_FACTOR"), "1.5");
    EXPECT_EQ (xml->getStringAttribute ("TOOLTIP_STATE"), "0");
    EXPECT_EQ (xml->getStringAttribute ("FRAME_RATE_INDEX"), "0");
    EXPECT_EQ (xml->getStringAttribute ("LAST_IGNORED_VERSION"), "1.2.0");
    const auto* devFeatures = xml->getChildByName (Keys::DEV_FEATURES_VALUE_TREE);
    ASSERT_NE (devFeatures, nullptr);
    EXPECT_EQ (devFeatures->getStringAttribute (profiling), "1");
}

TEST_F (QVXGlobalInfoTest, EachErrorOfAFailedWriteRaisesTheNoticeOfItsCause)
{
    // Groups the error numbers by the text the user gets, so several errors can share an
    // expectation, such as EACCES and EPERM.
    enum class Cause { permission, readOnlyDisk, diskSpace, other };
    struct Case { int error; Cause cause; };

    const auto file = settingsFile();
    // Only the folder is created. The notices are made from a path and an error number, so no
    // settings file is needed for this part.
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    const auto folder = file.getParentDirectory().getFullPathName();

    for (const auto& c : { Case { EACCES, Cause::permission }, Case { EPERM, Cause::permission }, Case { EROFS, Cause::readOnlyDisk },
                           Case { ENOSPC, Cause::diskSpace }, Case { EDQUOT, Cause::diskSpace }, Case { EFBIG, Cause::diskSpace },
                           Case { EIO, Cause::other }, Case { ENOTDIR, Cause::other } })
    {
        // The system's own wording for the error. It labels the case, and it must appear in the
        // notice when no more specific advice applies.
        const auto reason = juce::String (std::generic_category().message (c.error));
        SCOPED_TRACE (reason);

        // Called without an instance, which allows errors to be tested that are hard to provoke
        // for real, such as EIO.
        const auto notice = QVXGlobalInfo::makeWriteFailureNotice (&processor, file, c.error);
        ASSERT_NE (notice, nullptr);

        // A refused permission: the folder to open up, as a failed save says. A read-only disk: the
        // same notice about the folder, saying what no permission can mend.
        const auto* folderNotice = dynamic_cast<QVXIssues::DiskPermissionsFailed*> (notice.get());
        // Tested in both directions: permission and read-only errors must give the folder notice,
        // and the others must not.
        EXPECT_EQ (folderNotice != nullptr, c.cause == Cause::permission || c.cause == Cause::readOnlyDisk) << notice->getMessageToUser();
        if (folderNotice != nullptr)
        {
            EXPECT_EQ (folderNotice->getReportedPath(), folder);
            if (c.cause == Cause::permission)
            {
                EXPECT_EQ (notice->getMessageToUser(), "Incorrect folder permissions");
                EXPECT_EQ (notice->getSubMessageToUser(), "Please create or add write access permissions to:\n" + folder);
            }
            else
            {
                EXPECT_EQ (notice->getMessageToUser(), "Read-only disk");
                EXPECT_EQ (notice->getSubMessageToUser(),
                           "Nothing can be saved here: the disk holding this folder is mounted read-only.\n" + folder);
            }
            continue;
        }

        const auto text = notice->getSubMessageToUser();
        EXPECT_EQ (notice->getMessageToUser(), "Unable to save settings");
        EXPECT_TRUE (text.contains (file.getFullPathName())) << text;
        // The advice about disk space appears only for the three errors grouped under it. EFBIG is
        // one of them, which is why a file size limit can stand in for a full disk in these tests.
        EXPECT_EQ (text.contains ("Please check the free disk space"), c.cause == Cause::diskSpace) << text;
        EXPECT_EQ (text.contains (": " + reason + "."), c.cause == Cause::other) << text;
    }

    // A real failed write raises the notice its error stands for: past the process's file size limit.
    QVXRecordingBus bus;
    QVXActionableIssueManager issues (&processor);
    processor.messageManager = &bus;
    processor.actionableIssueManager = &issues;
    create();
    {
        const QVXFileSizeLimit fullDisk (16);
        qvxOnMessageThread ([this] { info->setSetting (Keys::EDITOR_SCALE_FACTOR, 1.5); });
    }
    ASSERT_EQ (issues.getNumIssues(), 1);
    const auto told = issues.getActiveIssue();
    // Builds the expected notice from EFBIG, the error of a write past the size limit. Matching
    // texts show that the save passed its real error on.
    const auto expected = QVXGlobalInfo::makeWriteFailureNotice (&processor, file, EFBIG);
    EXPECT_EQ (told->getMessageToUser(), expected->getMessageToUser());
    EXPECT_EQ (told->getSubMessageToUser(), expected->getSubMessageToUser());

    // The bus and issue manager of this test are locals, so the instance must be closed before
    // they go out of scope.
    qvxOnMessageThread ([this] { info.reset(); });
}

/** The program of the test below; runs only when started by it. As another account than the folder's
    owner, with a settings file holding the defaults, it changes settings and checks what it is told. */
TEST (QVXGlobalInfoUnwritableFolderProgram, DISABLED_Program)
{
    // Without the variable there is nowhere to leave the mark, so the program stops before it
    // changes accounts.
    const char* const marks = std::getenv (marksVariable);
    ASSERT_NE (marks, nullptr) << "started by hand: only the tests start this";

    const auto account = QVXUnprivilegedAccount::nobody();
    if (::getuid() == 0)
    {
        // The order is required: groups first, then the group id, the user id last. Once the user
        // id is no longer root, the process may not change the other two.
        ASSERT_TRUE (::setgroups (0, nullptr) == 0 && ::setgid (account.gid) == 0 && ::setuid (account.uid) == 0);
    }

    QVXTestProcessor processor;
    QVXRecordingBus bus;
    QVXActionableIssueManager issues (&processor);
    processor.messageManager = &bus;
    processor.actionableIssueManager = &issues;
    std::unique_ptr<QVXGlobalInfo> info;
    // Asserted because the lines below use info at once, and it would be null if the call had not
    // run.
    ASSERT_TRUE (qvxOnMessageThread ([&] { info = std::make_unique<QVXGlobalInfo> (&processor); }));

    const auto folder = info->getGlobalSettingsFile().getParentDirectory();
    // Proves the scene before relying on it: if this account could write here, the notices
    // expected below would never come.
    ASSERT_NE (::access (folder.getFullPathName().toRawUTF8(), W_OK), 0) << "the scene: a folder this account may not write";
    EXPECT_EQ (issues.getNumIssues(), 0);   // the file holds every default: nothing was written

    // A choice that cannot be stored is told, naming the folder.
    qvxOnMessageThread ([&] { info->setSetting (Keys::EDITOR_SCALE_FACTOR, 1.5); });
    ASSERT_EQ (issues.getNumIssues(), 1);
    // The type is checked as well as the text, because only this notice carries the path that is
    // compared below.
    const auto* notice = dynamic_cast<QVXIssues::DiskPermissionsFailed*> (issues.getActiveIssue().get());
    ASSERT_NE (notice, nullptr) << issues.getActiveIssue()->getMessageToUser();
    EXPECT_EQ (notice->getMessageToUser(), "Incorrect folder permissions");
    EXPECT_EQ (notice->getReportedPath(), folder.getFullPathName());
    EXPECT_EQ (popupsIn (bus.take()), 1);

    // Once while its notice is queued, however many choices follow; they stay in use meanwhile.
    qvxOnMessageThread ([&]
    {
        // Two more lost choices for the same cause add neither a notice nor a message on the bus,
        // and the newest scale, 2.0, is the one in use.
        info->setSetting (Keys::EDITOR_SCALE_FACTOR, 2.0);
        info->setSetting (Keys::TOOLTIP_STATE, false);
    });
    EXPECT_EQ (issues.getNumIssues(), 1);
    EXPECT_TRUE (bus.take().isEmpty());
    EXPECT_DOUBLE_EQ (static_cast<double> (info->getSetting (Keys::EDITOR_SCALE_FACTOR, 0.0)), 2.0);

    // Dismissed, it is told again by the next choice lost.
    issues.popActionableIssue (issues.getActiveIssue());
    ASSERT_EQ (issues.getNumIssues(), 0);
    (void) bus.take();
    qvxOnMessageThread ([&] { info->setSetting (Keys::FRAME_RATE_INDEX, 0); });
    EXPECT_EQ (issues.getNumIssues(), 1);
    EXPECT_EQ (popupsIn (bus.take()), 1);

    ASSERT_TRUE (qvxOnMessageThread ([&] { info.reset(); }));
    // Reached only if no ASSERT returned early, so the mark shows that the program ran through.
    // Failed EXPECTs show in the exit code instead.
    EXPECT_TRUE (juce::File (marks).getChildFile ("done").create().wasOk());
}

TEST_F (QVXGlobalInfoTest, AChoiceAFolderOfAnotherAccountRefusesIsToldOnceWhileItsNoticeIsQueued)
{
    // Only root can give a folder to another account and start a program that switches to it, so
    // other users skip the test.
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to give the folder to one account and run the program as another";

    // Root's folder, readable by all; the program runs as nobody (access() would let root write anyway).
    const juce::String defaults ("<GLOBAL_INFO TOOLTIP_STATE=\"1\" FRAME_RATE_INDEX=\"2\" CRASH_LOG=\"0\" ENABLE_OPEN_GL=\"0\"/>");
    // The file holds all four defaults, so the child's start has nothing to write and its first
    // failure comes from a choice.
    writeSettingsFile (defaults);
    for (const auto& entry : { support.getRoot(), settingsFile().getParentDirectory() })
    {
        // Mode 0755 lets other accounts enter and read but not write: the child can load the
        // settings and cannot replace them.
        ASSERT_EQ (::chmod (entry.getFullPathName().toRawUTF8(), 0755), 0);
    }

    const auto marks = support.getRoot().getChildFile ("marks");
    const auto account = QVXUnprivilegedAccount::nobody();
    ASSERT_TRUE (marks.createDirectory().wasOk());
    // The marks folder belongs to the child's account, since it could not create its mark anywhere
    // in the folders owned by root.
    ASSERT_EQ (::chown (marks.getFullPathName().toRawUTF8(), account.uid, account.gid), 0);

    QVXChildTestProcess program ("QVXGlobalInfoUnwritableFolderProgram.DISABLED_Program",
                                 { { marksVariable, marks.getFullPathName().toStdString() } });
    ASSERT_TRUE (program.isRunning());
    // The exit code and the mark are both needed: one reports failed checks, the other shows that
    // the program was found and ran to its last line.
    EXPECT_EQ (program.waitForExitCode(), 0) << "the program's failures are printed above";
    EXPECT_TRUE (marks.getChildFile ("done").existsAsFile()) << "the program did not run to its end";
    // None of the child's choices may have reached the file, not even in part.
    EXPECT_EQ (settingsFile().loadFileAsString(), defaults);
}
