/*
 * Checks what the user is told when the standalone settings cannot be saved because their folder
 * cannot be created on a read-only disk. The writer runs inside a body that hands back only an
 * exit code, and its notice is read from an issue queue attached to the processor.
 */
#include "product/TovrenStandaloneSettingsWriter.h"

#include "framework/core/QVXActionableIssueManager.h"
#include "framework/core/QVXIssues.h"
#include "tests/support/QVXReadOnlyDisk.h"
#include "tests/support/QVXTemporarySupportFolder.h"
#include "tests/support/QVXTestProcessor.h"

#include <gtest/gtest.h>

TEST (TovrenStandaloneSettingsWriterTest, AFolderThatCannotBeMadeIsToldByItsOwnCause)
{
    // ~/.config missing, on a disk mounted read-only: the cause is the disk, not a missing file.
    const QVXTemporarySupportFolder home;
    const auto disk = home.getRoot().getChildFile ("home");
    // The folder must exist before the disk turns read-only; .config is left out on purpose, so
    // the writer has to try to create it.
    ASSERT_TRUE (disk.createDirectory().wasOk());
    QVXTestProcessor processor;

    // Exit codes: each check of the body that fails names itself.
    enum { passed, written, noNotice, wrongNotice };
    const auto run = qvxRunOnReadOnlyDisk (disk, [&processor, &disk]
    {
        juce::PropertiesFile::Options options;
        // A negative delay turns off automatic saving, so setValue only marks the file as changed
        // and writeNow makes the attempt.
        options.millisecondsBeforeSaving = -1;
        juce::PropertiesFile settings (disk.getChildFile (".config").getChildFile ("Tovren.settings"), options);
        settings.setValue ("filterState", "1");

        QVXActionableIssueManager queue (&processor);
        processor.actionableIssueManager = &queue;
        TovrenStandaloneSettingsWriter writer (settings, 3000, [&processor] { return &processor; });

        if (writer.writeNow())
            return (int) written;

        const auto notice = queue.getActiveIssue();
        if (notice == nullptr)
            return (int) noNotice;

        // The notice must end with the disk's own path, not that of the settings file.
        return notice->getMessageToUser() == "Read-only disk"
                       && notice->getSubMessageToUser().endsWith ("\n" + disk.getFullPathName())
                   ? (int) passed
                   : (int) wrongNotice;
    });

    // Without a read-only disk nothing was tested, so this is a skip, not a pass.
    if (run.unavailable.isNotEmpty())
        GTEST_SKIP() << "this system lets the test make no read-only disk (" << run.unavailable << ")";

    EXPECT_EQ (run.exitCode, (int) passed) << "1: it was written, 2: no notice, 3: another notice";
}
