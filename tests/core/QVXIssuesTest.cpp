/*
 * Checks the notices shown to the user: their texts, button labels and flags, and what pressing a
 * button does. The fixture gives each test a temporary support folder, a processor and a recorder
 * in place of the platform's opener, so a button's action can be run for real and the command it
 * would launch read back afterwards. Most tests build a notice directly and query it. The two
 * tests of the access check instead attach a queue to the processor, run the check and look at
 * what arrived in the queue.
 */
#include "framework/core/QVXIssues.h"

#include "framework/core/QVXActionableIssueManager.h"
#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXLogger.h"
#include "framework/platform/QVXPlatform.h"
#include "tests/core/QVXCoreServicesTestHelpers.h"
#include "tests/support/QVXReadOnlyDisk.h"
#include "tests/support/QVXTemporarySupportFolder.h"
#include "tests/support/QVXTestProcessor.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
/** Records what the notices would open instead of starting a browser. */
class RecordingOpener
{
public:
    // The installed lambda captures this, so the recorder must stay at its address until the
    // destructor replaces the lambda.
    RecordingOpener()
    {
        QVXPlatform::setExternalOpener ([this] (const juce::StringArray& command)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            // The words are joined by single spaces, which lets a test compare the whole command
            // as one string, such as "xdg-open /some/path".
            commands.add (command.joinIntoString (" "));
            return true;
        });
    }

    // An empty function takes the lambda's place, so no later call can reach a destroyed recorder.
    ~RecordingOpener() { QVXPlatform::setExternalOpener ({}); }

    juce::StringArray get()
    {
        // The copy is returned while the lock is held, so the caller can read it without locking.
        const std::lock_guard<std::mutex> lock (mutex);
        return commands;
    }

private:
    std::mutex mutex;
    juce::StringArray commands;
};

// Keeps the order of the buttons, because the tests pick actions by index and the labels must line
// up with them.
juce::StringArray labelsOf (const QVXIssues::IssueBase& issue)
{
    juce::StringArray labels;

    for (const auto& button : issue.getButtonDescriptions())
        labels.add (button.label);

    return labels;
}
} // namespace

class QVXIssuesTest : public testing::Test
{
protected:
    // Declared first, so it is built before the processor and the opener and destroyed after them:
    // both live entirely within the temporary folder's lifetime.
    QVXTemporarySupportFolder support;
    QVXTestProcessor processor;
    RecordingOpener opener;
};

TEST_F (QVXIssuesTest, FixedKindsCarryTheirTextsButtonsAndFlags)
{
    struct Case
    {
        std::shared_ptr<QVXIssues::IssueBase> issue;
        const char* message;
        const char* subMessage;
        const char* prompt;
        juce::StringArray labels;
        bool unskippable;
    };

    // The order matters: the checks after the loop pick the rows by index 0, 2 and 3.
    const Case cases[] = {
        { std::make_shared<QVXIssues::ConnectionFailed> (&processor), "Connection failed",
          "Please check your internet connection.", "", { "Dismiss" }, false },
        { std::make_shared<QVXIssues::MaintenanceMode> (&processor), "Maintenance Mode",
          "We're in maintenance mode, please try again later.", "", { "Dismiss" }, false },
        { std::make_shared<QVXIssues::NoDiskAccess> (&processor), "Missing support directory",
          "The required support directory is unavailable.",
          "Please quit and re-install the plugin to resolve the issue.", { "Download installer" }, true },
        { std::make_shared<QVXIssues::Notification> (&processor, "Head", "Body", "Prompt?", QVXIssues::getBellIconData()),
          "Head", "Body", "Prompt?", { "Dismiss" }, true },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.message);
        EXPECT_EQ (testCase.issue->getMessageToUser(), testCase.message);
        EXPECT_EQ (testCase.issue->getSubMessageToUser(), testCase.subMessage);
        EXPECT_EQ (testCase.issue->getPromptToUser(), testCase.prompt);
        EXPECT_EQ (labelsOf (*testCase.issue), testCase.labels);
        EXPECT_EQ (testCase.issue->isUnskippable(), testCase.unskippable);
        EXPECT_TRUE (testCase.issue->shouldShowOnEditorConstruction());
        EXPECT_FALSE (testCase.issue->hasChangelog());
        // The hash of a freshly built notice that has not been queued is still 0.
        EXPECT_EQ (testCase.issue->mUniqueHash.load(), 0u);
    }

    // Here the key is the message followed directly by the sub-message with no separator, whereas
    // the disk access notice below uses a fixed word independent of its texts.
    EXPECT_EQ (cases[0].issue->getUniqueHashableString(), "Connection failedPlease check your internet connection.");
    EXPECT_EQ (cases[2].issue->getUniqueHashableString(), "NO_DISK_ACCESS");
    EXPECT_EQ (cases[3].issue->getPanelIconData(), QVXIssues::getBellIconData());
    EXPECT_EQ (cases[0].issue->getPanelIconData(), QVXIssues::getUrgentIconData());
}

TEST_F (QVXIssuesTest, DismissButtonsCloseTheNoticeButDownloadInstallerKeepsIt)
{
    QVXIssues::Notification notification (&processor, "a", "b", "c", QVXIssues::getUrgentIconData());
    // An action's result tells whether the notice closes: true closes it, false keeps it open.
    EXPECT_TRUE (notification.getButtonDescriptions()[0].action());

    QVXIssues::NoDiskAccess noDiskAccess (&processor);
    EXPECT_FALSE (noDiskAccess.getButtonDescriptions()[0].action());
    // A fatal check, because the next lines read element 0.
    ASSERT_EQ (opener.get().size(), 1);
    EXPECT_TRUE (opener.get()[0].startsWith ("xdg-open https://"));
    EXPECT_TRUE (opener.get()[0].endsWith ("/account/products"));
}

TEST_F (QVXIssuesTest, YesNoRunsTheChosenActionAndBothAnswersClose)
{
    int yes = 0, no = 0;
    QVXIssues::YesNo withBoth (&processor, "Error loading preset", "file.xml", "Reveal it?",
                               [&yes] { ++yes; }, [&no] { ++no; }, "Yes", "No", QVXIssues::getUrgentIconData());
    const auto buttons = withBoth.getButtonDescriptions();
    ASSERT_EQ (labelsOf (withBoth), juce::StringArray ({ "Yes", "No" }));
    // "No" is pressed first and must raise only its own counter, which shows that labels and
    // actions are in the same order.
    EXPECT_TRUE (buttons[1].action());
    EXPECT_EQ (no, 1);
    EXPECT_TRUE (buttons[0].action());
    EXPECT_EQ (yes, 1);
    EXPECT_TRUE (withBoth.isUnskippable());

    // The action for "No" is an empty std::function, and calling one throws. The button must still
    // close the notice, and yes stays at 1 from the presses above.
    QVXIssues::YesNo withoutNo (&processor, "m", "s", "p", [&yes] { ++yes; }, {}, "Go", "Cancel", QVXIssues::getUrgentIconData());
    EXPECT_TRUE (withoutNo.getButtonDescriptions()[1].action());
    EXPECT_EQ (yes, 1);
}

TEST_F (QVXIssuesTest, DiskPermissionsReportTheNearestExistingLevelOnce)
{
    const auto folder = QVXFolderManager::getAppFolder();
    const auto existingFile = folder.getChildFile ("present.txt");
    // create() also makes the missing parent folders, so the app folder exists from here on, as
    // the second and third rows need.
    ASSERT_TRUE (existingFile.create().wasOk());

    struct Case
    {
        juce::File file;
        juce::String reportedPath;
        const char* kindWord;
    };

    // An existing path is reported as itself. For missing.txt one step up reaches the app folder,
    // which exists and is a directory, hence the word "folder".
    const Case cases[] = {
        { existingFile, existingFile.getFullPathName(), "file" },
        { folder, folder.getFullPathName(), "folder" },
        { folder.getChildFile ("missing.txt"), folder.getFullPathName(), "folder" },
        // One step only: a missing file in a missing folder reports the missing folder, as a "file".
        { folder.getChildFile ("gone/missing.txt"), folder.getChildFile ("gone").getFullPathName(), "file" },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.file.getFullPathName());
        QVXIssues::DiskPermissionsFailed issue (&processor, testCase.file);
        EXPECT_EQ (issue.getMessageToUser(), juce::String ("Incorrect ") + testCase.kindWord + " permissions");
        EXPECT_EQ (issue.getSubMessageToUser(), "Please create or add write access permissions to:\n" + testCase.reportedPath);
        EXPECT_EQ (issue.getPromptToUser(), "What would you like to do?");
        juce::StringArray expectedLabels;
        expectedLabels.add ("Dismiss");
        expectedLabels.add (juce::String ("Reveal ") + testCase.kindWord);
        EXPECT_EQ (labelsOf (issue), expectedLabels);
    }
}

TEST_F (QVXIssuesTest, RevealWalksUpAtMostEightLevels)
{
    const auto base = support.getRoot();
    const auto deepMissing = base.getChildFile ("a/b/c/d/e/f/g/h/i/j/file.txt");   // 11 missing levels

    // The constructor steps up to x/y. The reveal then climbs from y to x to the base and stops
    // there, because it exists, having used two of its eight steps.
    QVXIssues::DiskPermissionsFailed nearby (&processor, base.getChildFile ("x/y/file.txt"));
    EXPECT_EQ (nearby.getPathToReveal(), base.getFullPathName());

    QVXIssues::DiskPermissionsFailed far (&processor, deepMissing);
    // The constructor took one step (to .../j); the reveal takes eight more, to .../b.
    EXPECT_EQ (far.getPathToReveal(), base.getChildFile ("a/b").getFullPathName());

    // Pressing "Reveal" closes the notice and asks to open a/b. As that is missing, its parent a
    // goes to the opener, although a does not exist either.
    EXPECT_TRUE (far.getButtonDescriptions()[1].action());
    ASSERT_EQ (opener.get().size(), 1);
    EXPECT_EQ (opener.get()[0], "xdg-open " + base.getChildFile ("a").getFullPathName());   // a missing folder opens its parent
}

TEST_F (QVXIssuesTest, CheckAccessQueuesANoticeOnlyWhenTheCheckFails)
{
    QVXActionableIssueManager queue (&processor);
    processor.actionableIssueManager = &queue;
    ASSERT_TRUE (QVXLogger::getLogFile().create().wasOk());
    // A plain file used as if it were a folder: the path plain/x below can be neither opened nor
    // created, whatever the permissions or the user running the test.
    const auto plainFile = QVXFolderManager::getAppFolder().getChildFile ("plain");
    ASSERT_TRUE (plainFile.create().wasOk());

    // Without a processor the check still gives its answer but has nowhere to queue a notice, so
    // the queue stays empty.
    EXPECT_FALSE (QVXIssues::DiskPermissionsFailed::checkAccess (nullptr, plainFile.getChildFile ("x")));
    EXPECT_EQ (queue.getNumIssues(), 0);

    EXPECT_TRUE (QVXIssues::DiskPermissionsFailed::checkAccess (&processor, plainFile));
    EXPECT_EQ (queue.getNumIssues(), 0);

    EXPECT_FALSE (QVXIssues::DiskPermissionsFailed::checkAccess (&processor, plainFile.getChildFile ("x")));
    ASSERT_EQ (queue.getNumIssues(), 1);
    // The cast gives null for any other kind of notice, so this checks the type and not just that
    // something was queued.
    EXPECT_NE (dynamic_cast<QVXIssues::DiskPermissionsFailed*> (queue.getActiveIssue().get()), nullptr);
    // The queue is local to this test while the processor belongs to the fixture and outlives it,
    // so the pointer is cleared before the queue goes.
    processor.actionableIssueManager = nullptr;
}

TEST_F (QVXIssuesTest, OnAReadOnlyDiskTheCheckSaysSoInsteadOfAskingForPermissions)
{
    ASSERT_TRUE (QVXLogger::getLogFile().create().wasOk());
    const auto folder = QVXFolderManager::getAppFolder().getChildFile ("On a read-only disk");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile ("Preset.xml");

    // Exit codes: each check of the body that fails names itself.
    enum { passed, notEROFS, accessGranted, noNotice, wrongNotice };
    // The body reports through its return value, which comes back as run.exitCode, so it returns
    // codes where other tests use EXPECT macros.
    const auto run = qvxRunOnReadOnlyDisk (folder, [this, &file, &folder]
    {
        // Starts at 0, so a check that fails without setting an error also ends as notEROFS.
        int error = 0;
        if (QVXFolderManager::verifyReadWriteAccess (file, &error) || error != EROFS)
            return (int) notEROFS;

        QVXActionableIssueManager queue (&processor);
        processor.actionableIssueManager = &queue;
        if (QVXIssues::DiskPermissionsFailed::checkAccess (&processor, file))
            return (int) accessGranted;

        const auto notice = queue.getActiveIssue();
        if (notice == nullptr)
            return (int) noNotice;

        // The notice names the folder, not the file that was checked.
        return notice->getMessageToUser() == "Read-only disk"
                       && notice->getSubMessageToUser() == "Nothing can be saved here: the disk holding this folder is mounted read-only.\n"
                                                               + folder.getFullPathName()
                   ? (int) passed
                   : (int) wrongNotice;
    });

    // Must come before the exit code is judged: without a read-only disk the code says nothing
    // about the check.
    if (run.unavailable.isNotEmpty())
        GTEST_SKIP() << "this system lets the test make no read-only disk (" << run.unavailable << ")";

    EXPECT_EQ (run.exitCode, (int) passed) << "1: the check did not fail with EROFS, 2: it passed, 3: no notice, 4: another notice";
}
