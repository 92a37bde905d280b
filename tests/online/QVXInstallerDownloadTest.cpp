/*
 * Exercises the path from an offered update to its package on disk: the download job asks the
 * latest-version address, fetches the package from a loopback server, and leaves either a notice
 * to install it or one that the download failed. The tests share one processor, issue manager,
 * thread pools and server from the fixture. They set the server's replies first, then press a
 * notice's button or run a job directly, and wait for a message or notice before checking files,
 * records, log lines and queued notices. Tests that loop over cases clear or recount this shared
 * state, because it lives as long as the test.
 */
#include "framework/online/QVXDownloadUpdateJob.h"

#include "framework/constants/QVXIssueMessageIDs.h"
#include "framework/constants/QVXOnlineMessageIDs.h"
#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXVersionHelpers.h"
#include "framework/online/QVXCheckForUpdateJob.h"
#include "framework/online/QVXDownloadNewVersion.h"
#include "framework/online/QVXForcedVersionDownloadNotification.h"
#include "framework/online/QVXForcedVersionInstallerPopup.h"
#include "framework/online/QVXInstallNewVersion.h"
#include "framework/online/QVXInstallNewVersionConfirm.h"
#include "framework/online/QVXInstallerDownloadFailed.h"
#include "framework/online/QVXInstallerMissing.h"
#include "framework/online/QVXInstallerRecord.h"
#include "framework/online/QVXWebApi.h"
#include "framework/platform/QVXPlatform.h"
#include "tests/online/QVXOnlineFixture.h"
#include "tests/support/QVXFileSizeLimit.h"
#include "tests/support/QVXTestMessageThread.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace
{
using Reply = QVXLoopbackHttpServer::Reply;
namespace Ids = QVXOnlineMessageIDs;

// Paths without a host, as the server sees them in a request. offer() puts the server's base URL
// in front of packagePath unless a test gives an address of its own, so the package path stays the
// same whatever version is offered.
const std::string latestPath = "/api/v2/products/tovren/versions/latest";
const std::string packagePath = "/files/tovren-1.4.0.pkg";

// Keeps the order of the buttons, so a comparison with a list of labels also checks which button
// comes last.
juce::StringArray labelsOf (const QVXIssues::IssueBase& notice)
{
    juce::StringArray labels;
    for (const auto& button : notice.getButtonDescriptions())
        labels.add (button.label);
    return labels;
}

// Searches subfolders too and does not leave out hidden files, so an empty result also rules out a
// leftover temporary file whose name starts with a dot. A folder that does not exist gives an
// empty list as well.
juce::StringArray allFilesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        names.add (entry.getFile().getFileName());
    return names;
}

/** Puts a stand-in "xdg-open" first on PATH that writes its arguments, one per line, to a file, so
    tests see exactly what the file manager would be asked to open without starting one. */
class FakeFileManager
{
public:
    // The script must be on disk, executable and first on PATH before the code under test looks up
    // "xdg-open", so an object of this class is made before the button is pressed.
    explicit FakeFileManager (const juce::File& scratch)
        : bin (scratch.getChildFile ("fake-bin")), output (scratch.getChildFile ("xdg-open-arguments.txt"))
    {
        bin.createDirectory();
        const auto script = bin.getChildFile ("xdg-open");
        // The script writes to a ".part" file and then renames it. waitForArguments() polls for
        // the final name, and the rename makes that name appear with its content complete. The
        // null line ending keeps the plain "\n" of the text; a carriage return after "/bin/sh"
        // would become part of the interpreter's name and the script would not start.
        script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + output.getFullPathName() + ".part'\nmv '"
                                + output.getFullPathName() + ".part' '" + output.getFullPathName() + "'\n",
                              false, false, nullptr);
        script.setExecutePermission (true);

        // The old value is copied before setenv, which may invalidate the pointer that getenv
        // returned. A PATH that is not set is held as empty text.
        previousPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
        setenv ("PATH", (bin.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    }

    // PATH belongs to the whole process, so it is put back for the tests that follow.
    ~FakeFileManager() { setenv ("PATH", previousPath.toRawUTF8(), 1); }

    /** The arguments of the one call, once it has happened; empty after the time-out. */
    juce::StringArray waitForArguments()
    {
        // The opened program runs as a process of its own, so its output can appear some time
        // after the press has returned; the wait is limited to 10 seconds.
        if (! qvxWaitUntil ([this] { return output.existsAsFile(); }, 10000))
            return {};
        // The script ends each argument with a line end. Without the trim, the last one would make
        // fromLines() add an empty string, and one argument would be read as two.
        return juce::StringArray::fromLines (output.loadFileAsString().trimEnd());
    }

    bool wasCalled() const { return output.exists(); }

private:
    juce::File bin, output;
    juce::String previousPath;
};
} // namespace

class QVXInstallerDownloadTest : public QVXOnlineFixture
{
protected:
    // Sets what the server answers to the question for the latest version. Without a forced
    // version its key is left out of the JSON rather than sent as null. Calling it again replaces
    // the earlier answer, which the tests with several cases rely on.
    void offer (const std::string& version, const std::optional<std::string>& forced = std::nullopt,
                const std::optional<std::string>& url = std::nullopt)
    {
        // A braced list whose elements are pairs starting with a string becomes a JSON object, so
        // this gives three keys with their values and not an array of arrays.
        nlohmann::json body { { "version", version }, { "changelog", "notes" },
                              { "download_url_mac", url.value_or (server.getBaseUrl() + packagePath) } };
        if (forced.has_value())
            body["last_forced_update_version"] = *forced;
        server.setReply (latestPath, Reply::json (body.dump()));
    }

    /** Clicks the button as the notice view does: on the message thread, removing the notice when
        the action returns true. Returns the action's result. */
    bool press (const std::shared_ptr<QVXIssues::IssueBase>& notice, const juce::String& label)
    {
        // The lambda writes to these locals by reference, which works because onMessageThread() is
        // used as a blocking call: both are read straight after it.
        bool result = false;
        bool found = false;
        onMessageThread ([&]
        {
            for (auto& button : notice->getButtonDescriptions())
            {
                if (button.label == label)
                {
                    found = true;
                    // The action runs before the notice is removed, so a notice that the action
                    // queues is in the manager together with the old one for a moment. An action
                    // that returns false, such as that of "Ignore", leaves its notice queued.
                    result = button.action();
                    if (result)
                        issueManager->popActionableIssue (notice);
                }
            }
        });
        // A label that no button carries fails the test here and gives false, so a misspelt label
        // cannot pass for an action that returned false.
        EXPECT_TRUE (found) << label;
        return result;
    }

    // Queues a notice without asking for its popup: tests that count popup messages after calling
    // this expect none from it. Gives the notice back so that it can be made and queued in one
    // expression and pressed later.
    std::shared_ptr<QVXIssues::IssueBase> queue (std::shared_ptr<QVXIssues::IssueBase> notice)
    {
        issueManager->addActionableIssue (notice, false, false);
        return notice;
    }

    /** Waits until no download job is left on the pools. */
    bool waitForJobs()
    {
        // The order matters: a job can post work to the message thread just before it ends, so the
        // flush comes after the pools are idle. Checking the notices without it could miss one
        // that is still on its way. The result is false when the jobs outlast 20 seconds or the
        // flush fails.
        return qvxWaitUntil ([this] { return ! pools->anyActiveJobsMatchingType<QVXDownloadUpdateJob>(); }, 20000)
               && QVXTestMessageThread::get().flush();
    }

    // Asks the code under test for the path instead of spelling it out. The end-to-end test
    // compares that path once with a written one, so the other tests can rely on this helper.
    juce::File installer (const juce::String& version = "1.4.0") { return QVXCheckForUpdateJob::getInstallerFile (version); }
};

//==================================================================================================
TEST_F (QVXInstallerDownloadTest, DownloadsTheInstallerEndToEndAndOffersToInstallIt)
{
    const std::string package (512 * 1024, 'P');
    offer ("1.4.0");
    server.setReply (packagePath, Reply::text (200, package));

    // The last argument says whether the update is forced; here it is not, and the install notice
    // at the end must say the same.
    auto notice = queue (std::make_shared<QVXIssues::DownloadNewVersion> (&processor, "1.4.0", false));
    // The version is marked as ignored before the press, so that the check for "0.0.0" below
    // proves that "Download" clears the mark.
    setSetting (QVXVersionHelpers::LAST_IGNORED_VERSION, "1.4.0");

    EXPECT_TRUE (press (notice, "Download"));
    // The finish message can be seen while the job is still on its pool, so the end of the job is
    // waited for separately before the file and the notices are checked.
    ASSERT_TRUE (waitForMessage (Ids::INSTALLER_DOWNLOAD_FINISHED));
    ASSERT_TRUE (waitForJobs());

    EXPECT_EQ (QVXVersionHelpers::getLastIgnoredVersion (&processor), "0.0.0");
    EXPECT_EQ (installer().getFullPathName(),
               QVXFolderManager::getUpdatesFolder().getChildFile ("1.4.0/Tovren v1.4.0.pkg").getFullPathName());
    EXPECT_EQ (installer().loadFileAsString().toStdString(), package);
    EXPECT_TRUE (QVXInstallerRecord::isWhole (installer()));   // recorded: a later download job reuses it

    const auto ids = messages();
    const auto started = std::find (ids.begin(), ids.end(), Ids::INSTALLER_DOWNLOAD_STARTED);
    const auto finished = std::find (ids.begin(), ids.end(), Ids::INSTALLER_DOWNLOAD_FINISHED);
    // This also fails when no start message was sent: started would then be the end of the list,
    // which is not before finished.
    EXPECT_TRUE (started < finished);

    const auto installs = noticesOf<QVXIssues::InstallNewVersion>();
    ASSERT_EQ (installs.size(), 1u);
    EXPECT_EQ (installs.front()->getInstallerFile(), installer());
    EXPECT_FALSE (installs.front()->isForced());
    EXPECT_EQ (issueManager->getActiveIssue(), installs.front());
    EXPECT_GE (countMessages (QVXIssueMessageIDs::SHOW_ACTIONABLE_ISSUE_POPUP), 1);
    // The action of "Download" returned true, so press() took the offer out of the queue.
    EXPECT_TRUE (noticesOf<QVXIssues::DownloadNewVersion>().empty());
}

TEST_F (QVXInstallerDownloadTest, AnInstallerAlreadyOnDiskIsNotFetchedAgain)
{
    offer ("1.4.0");
    // Placed in its default form, the file counts as whole, which is what lets the job skip the
    // transfer.
    placeInstaller ("1.4.0", "already here");

    // Runs the job twice on the test's own thread, with a new job object for each run. Both runs
    // report a finished download, giving 2 finish messages, but neither reports a start or asks
    // the server for the package.
    for (int run = 0; run < 2; ++run)
    {
        QVXDownloadUpdateJob job (&processor);
        job.runJob();
    }

    EXPECT_EQ (countMessages (Ids::INSTALLER_DOWNLOAD_STARTED), 0);
    EXPECT_EQ (countMessages (Ids::INSTALLER_DOWNLOAD_FINISHED), 2);
    EXPECT_EQ (server.countRequests (packagePath), 0);
    EXPECT_EQ (noticesOf<QVXIssues::InstallNewVersion>().size(), 1u);   // the same notice is queued once
    EXPECT_EQ (installer().loadFileAsString(), "already here");
}

// A download is kept when the transfer itself shows where the body ends: by a length that was
// reached, or by the last chunk. In the other cases neither the installer nor a part of it may
// remain, and no install notice may appear.
TEST_F (QVXInstallerDownloadTest, KeepsAnInstallerOnlyWhenItsEndIsKnown)
{
    const std::string package (300 * 1024, 'P');
    const auto whole = Reply::text (200, package);

    struct Case { const char* name; Reply reply; bool kept; };
    // The package has 300 KiB, and the cut replies stop after 200 KiB. With a length the shortfall
    // can be counted; with chunks it shows because the closing chunk is missing. The reply without
    // either delivers 300 KiB and is refused all the same, because its end cannot be told from a
    // break.
    const Case cases[] = {
        { "length, whole", whole, true },
        { "chunked, whole", [&] { Reply r = whole; r.chunked = true; return r; }(), true },
        // The server closes the connection after 300 KiB: whole or cut off, nobody can tell.
        { "no length, ended by the connection", [] { Reply r; r.generatedBodyBytes = 300 * 1024; return r; }(), false },
        { "chunked, cut before its last chunk", [&] { Reply r = whole; r.chunked = true; r.truncateBodyAfter = 200 * 1024; return r; }(), false },
        { "length, cut off", [&] { Reply r = whole; r.truncateBodyAfter = 200 * 1024; return r; }(), false },
    };

    offer ("1.4.0");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        onMessageThread ([this]
        {
            for (const auto& notice : notices())
                issueManager->popActionableIssue (notice);
        });
        clearMessages();
        // An installer kept by the case before would be reused without a request, and the new
        // reply would not be tested.
        QVXFolderManager::getUpdatesFolder().deleteRecursively();
        server.setReply (packagePath, c.reply);

        // Runs on the calling thread, so the job is over when the checks below start and no wait
        // is needed.
        QVXDownloadUpdateJob (&processor).runJob();

        EXPECT_EQ (installer().existsAsFile(), c.kept);
        EXPECT_EQ (QVXInstallerRecord::isWhole (installer()), c.kept);
        EXPECT_EQ (noticesOf<QVXIssues::InstallNewVersion>().size(), c.kept ? 1u : 0u);
        EXPECT_EQ (countMessages (Ids::INSTALLER_DOWNLOAD_FINISHED), c.kept ? 1 : 0);

        if (c.kept)
        {
            EXPECT_EQ (installer().getSize(), (juce::int64) package.size());
        }
        else
        {
            // Looks at the whole folder and not just at the installer's name, so a temporary file
            // left behind fails the case too.
            EXPECT_TRUE (allFilesIn (installer().getParentDirectory()).isEmpty());
        }
    }
}

// An installer on disk is reused when its record agrees with its size. Each case puts a 1000-byte
// file in place of the 204800-byte package and spoils the record in another way; the job must then
// fetch the package once and write a matching record.
TEST_F (QVXInstallerDownloadTest, AnInstallerNotRecordedAsWholeIsFetchedAgain)
{
    const std::string package (200 * 1024, 'P');
    offer ("1.4.0");
    server.setReply (packagePath, Reply::text (200, package));

    // A file cut off by an earlier version (no record), one cut off after its record was written,
    // and one whose record is not a size.
    struct Case { const char* name; bool recorded; const char* recordText; };
    // The second record holds 204800, the size of the full package (200 * 1024), while the file
    // has 1000 bytes: the record is well formed but does not fit. The third starts with digits and
    // goes on with a letter, so it must not be read as 12.
    const Case cases[] = { { "no record", false, nullptr },
                           { "record of another size", true, "204800\n" },
                           { "damaged record", true, "12x\n" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The server's count runs on from case to case, so each case compares with the count at
        // its own start.
        const auto before = server.countRequests (packagePath);
        // This must come before the record is overwritten below, because for a recorded case it
        // writes a record that fits the 1000 bytes. It also replaces the full installer that the
        // case before has fetched.
        const auto file = placeInstaller ("1.4.0", juce::String (std::string (1000, 'P')), c.recorded);
        if (c.recordText != nullptr)
        {
            ASSERT_TRUE (QVXInstallerRecord::getRecordFile (file).replaceWithText (c.recordText));
        }

        QVXDownloadUpdateJob (&processor).runJob();

        EXPECT_EQ (server.countRequests (packagePath), before + 1);
        EXPECT_EQ (installer().getSize(), (juce::int64) package.size());
        EXPECT_TRUE (QVXInstallerRecord::isWhole (installer()));
    }
}

TEST_F (QVXInstallerDownloadTest, AForcedDownloadShowsItsCardUntilTheInstallNoticeReplacesIt)
{
    // The running version is 1.3.0, so a last forced version of 1.3.1 makes this update a required
    // one.
    offer ("1.4.0", "1.3.1");
    Reply slow = Reply::text (200, "package");
    // Holds the reply back long enough for the progress card to be checked after the press. With
    // an immediate answer the install notice could already have replaced it.
    slow.delayMs = 400;
    server.setReply (packagePath, slow);

    auto notice = queue (std::make_shared<QVXIssues::DownloadNewVersion> (&processor, "1.4.0", true));
    // A forced offer has no "Ignore" button, so downloading is the one way on.
    EXPECT_EQ (labelsOf (*notice), juce::StringArray ("Download"));

    EXPECT_TRUE (press (notice, "Download"));
    EXPECT_EQ (noticesOf<QVXIssues::ForcedVersionDownloadNotification>().size(), 1u);

    ASSERT_TRUE (waitForMessage (Ids::INSTALLER_DOWNLOAD_FINISHED));
    ASSERT_TRUE (waitForJobs());

    EXPECT_TRUE (noticesOf<QVXIssues::ForcedVersionDownloadNotification>().empty());
    const auto installs = noticesOf<QVXIssues::InstallNewVersion>();
    ASSERT_EQ (installs.size(), 1u);
    EXPECT_TRUE (installs.front()->isForced());
    EXPECT_EQ (installs.front()->getMessageToUser(), "Update required");
}

// One row of the failure table. The name also becomes part of the test's name, so it must be
// unique in the table and made of letters, digits and underscores.
struct FailedDownload
{
    const char* name;
    bool forced;
    int status;
};

// Adds the parameter through WithParamInterface because the fixture is already a test class;
// deriving from TestWithParam as well would bring in a second testing::Test base.
class QVXFailedDownloadTest : public QVXInstallerDownloadTest,
                              public testing::WithParamInterface<FailedDownload>
{
};

// Follows a failed download through to a successful retry. The failure must take away the offer
// and the progress card and leave one notice with both ways out, even for a forced update; the
// retry must then end as a first successful download would, with the forced state carried over.
TEST_P (QVXFailedDownloadTest, LeavesANoticeThatCanRetryOrBeDismissed)
{
    const auto& c = GetParam();
    // The type is spelled out because a conditional expression finds no common type for a plain
    // string and std::nullopt.
    offer ("1.4.0", c.forced ? std::optional<std::string> ("1.3.1") : std::nullopt);
    server.setReply (packagePath, Reply::text (c.status, "broken"));

    auto notice = queue (std::make_shared<QVXIssues::DownloadNewVersion> (&processor, "1.4.0", c.forced));
    // Drops what the set-up has sent, so the single popup message counted below belongs to the
    // failure notice.
    clearMessages();
    EXPECT_TRUE (press (notice, "Download"));
    // A failed download sends no finish message, so the wait is for the notice itself.
    ASSERT_TRUE (qvxWaitUntil ([this] { return ! noticesOf<QVXIssues::InstallerDownloadFailed>().empty(); }, 20000));
    ASSERT_TRUE (waitForJobs());

    // One press leads to two requests: the job tries a second time before it gives up, after a 404
    // as well as after a 500.
    EXPECT_EQ (server.countRequests (packagePath), 2);
    EXPECT_TRUE (noticesOf<QVXIssues::ForcedVersionDownloadNotification>().empty());
    EXPECT_TRUE (noticesOf<QVXIssues::DownloadNewVersion>().empty());
    EXPECT_FALSE (installer().exists());
    EXPECT_EQ (countMessages (Ids::INSTALLER_DOWNLOAD_FINISHED), 0);

    // Shown at once, as the notice view reads it.
    auto failed = noticesOf<QVXIssues::InstallerDownloadFailed>().front();
    EXPECT_EQ (failed->isForced(), c.forced);
    EXPECT_EQ (failed->getMessageToUser(), "Download failed");
    EXPECT_EQ (failed->getSubMessageToUser(), "The new version could not be downloaded.");
    EXPECT_EQ (labelsOf (*failed), juce::StringArray ({ "Dismiss", "Retry" }));
    EXPECT_FALSE (failed->isUnskippable());
    EXPECT_EQ (issueManager->getActiveIssue(), failed);
    EXPECT_EQ (countMessages (QVXIssueMessageIDs::SHOW_ACTIONABLE_ISSUE_POPUP), 1);

    // The good reply must be in place before "Retry" is pressed, because the new download can
    // start at once.
    server.setReply (packagePath, Reply::text (200, "package"));
    EXPECT_TRUE (press (failed, "Retry"));
    ASSERT_TRUE (waitForMessage (Ids::INSTALLER_DOWNLOAD_FINISHED));
    ASSERT_TRUE (waitForJobs());

    EXPECT_TRUE (noticesOf<QVXIssues::InstallerDownloadFailed>().empty());
    EXPECT_TRUE (noticesOf<QVXIssues::ForcedVersionDownloadNotification>().empty());
    const auto installs = noticesOf<QVXIssues::InstallNewVersion>();
    ASSERT_EQ (installs.size(), 1u);
    EXPECT_EQ (installs.front()->isForced(), c.forced);
    EXPECT_EQ (installer().loadFileAsString(), "package");
}

INSTANTIATE_TEST_SUITE_P (Table, QVXFailedDownloadTest, testing::Values (
    FailedDownload { "forced_server_error", true, 500 },
    FailedDownload { "not_forced_not_found", false, 404 }),
    [] (const testing::TestParamInfo<FailedDownload>& row) { return std::string (row.param.name); });

TEST_F (QVXInstallerDownloadTest, ADownloadThatFailsOnTheDiskNamesACauseTheUserCanActOn)
{
    // The installer's disk fills up part way (a file size limit of 64 KiB, a full disk as far as this
    // process can tell, a quarter into a 256 KiB installer): the notice says so, not only the log.
    offer ("1.4.0");
    server.setReply (packagePath, Reply::text (200, std::string (256 * 1024, 'P')));
    auto notice = queue (std::make_shared<QVXIssues::DownloadNewVersion> (&processor, "1.4.0", false));
    {
        // The limit has to cover the whole transfer, so the wait for the jobs is inside this
        // block. It is lifted at the end of the block, before the checks that follow.
        const QVXFileSizeLimit fullDisk (64 * 1024);
        EXPECT_TRUE (press (notice, "Download"));
        ASSERT_TRUE (qvxWaitUntil ([this] { return ! noticesOf<QVXIssues::InstallerDownloadFailed>().empty(); }, 20000));
        ASSERT_TRUE (waitForJobs());
    }

    const auto failed = noticesOf<QVXIssues::InstallerDownloadFailed>().front();
    EXPECT_EQ (failed->getSubMessageToUser(), "The new version could not be downloaded. Please check the free disk space and try again.");
    EXPECT_EQ (labelsOf (*failed), juce::StringArray ({ "Dismiss", "Retry" }));
    // This is the system's text for EFBIG, the error of a write beyond the limit. The log keeps
    // that exact cause, while the notice speaks of disk space.
    EXPECT_EQ (countLogLines ("Installer download ended: the installer download failed: File too large"), 1) << logText();
    EXPECT_TRUE (allFilesIn (installer().getParentDirectory()).isEmpty());   // neither the installer nor a part of it

    // Each cause the user can act on is named; any other failure says only that it failed.
    const auto file = installer();
    const auto folder = file.getParentDirectory().getFullPathName();
    const auto noSpace = juce::String ("The new version could not be downloaded. Please check the free disk space and try again.");
    // Three errors share the advice about space. A read-only disk is named by its folder and a
    // path that is too long is given in full, since that is what the user needs to see. EACCES,
    // EIO and 0, which stands for no error number, get the plain sentence.
    const std::pair<int, juce::String> causes[] {
        { ENOSPC, noSpace }, { EDQUOT, noSpace }, { EFBIG, noSpace },
        { EROFS, "The new version could not be downloaded: the disk holding " + folder + " is mounted read-only." },
        { ENAMETOOLONG, "The new version could not be downloaded: the path " + file.getFullPathName() + " is longer than the system allows." },
        { EACCES, "The new version could not be downloaded." }, { EIO, "The new version could not be downloaded." },
        { 0, "The new version could not be downloaded." },
    };
    for (const auto& [error, text] : causes)
    {
        SCOPED_TRACE (error);
        // The notice is built directly from the error number and the file and is not queued, so no
        // such disk failure has to be produced.
        EXPECT_EQ (QVXIssues::InstallerDownloadFailed (&processor, false, error, file).getSubMessageToUser(), text);
    }
}

TEST_F (QVXInstallerDownloadTest, AnInstanceShutsDownWhileTheInstallerServerIsSilent)
{
    offer ("1.4.0");
    Reply silent;
    silent.neverAnswer = true;
    server.setReply (packagePath, silent);

    auto job = std::make_shared<QVXDownloadUpdateJob> (&processor);
    onMessageThread ([&] { pools->processJob (job, {}, {}); });
    // Waits until the server has the request, so the stop meets a transfer under way and not a job
    // that is still in the queue.
    ASSERT_TRUE (server.waitForRequests (packagePath, 1));

    // What the processor does when it goes away: the stop request ends the transfer.
    onMessageThread ([this] { pools->stopAllJobs(); });

    // Checked without a wait: the job must have left the pools by the time stopAllJobs() returns,
    // because the instance goes away after that.
    EXPECT_FALSE (pools->containsJob (job));
    EXPECT_FALSE (installer().exists());
    EXPECT_TRUE (allFilesIn (installer().getParentDirectory()).isEmpty());
    // Lets work that the job had posted run first. Otherwise the two checks for something absent
    // could pass just because it had not arrived yet.
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    EXPECT_EQ (countMessages (Ids::INSTALLER_DOWNLOAD_FINISHED), 0);
    // A download stopped by its instance's close did not fail: no failure notice for a closing instance.
    EXPECT_TRUE (noticesOf<QVXIssues::InstallerDownloadFailed>().empty());
}

TEST_F (QVXInstallerDownloadTest, AJobStoppedInAnyStepIsLoggedAndQueuesNoNotice)
{
    // The stop ends the step under way as a failure: the question for the address, or the download.
    struct Case { const char* name; std::string silentPath; };
    const Case cases[] = { { "asking for the address", latestPath }, { "downloading", packagePath } };

    // The stop is proved by counting its log line, so the level has to let that line through.
    setLogLevel (QVXLogLevel::INFO);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        offer ("1.4.0", "1.3.1");
        server.setReply (packagePath, Reply::text (200, "package"));
        // Set after the two good replies because it replaces one of them: the version answer in
        // the first case, the package in the second. In the other order the silent reply would be
        // overwritten and the job would not hang.
        server.setReply (c.silentPath, Reply::silent());
        const auto asked = server.countRequests (c.silentPath);
        // The log is not emptied between the cases, so the second case already finds the line of
        // the first. The line for a failed download needs no such baseline, as its count must stay
        // 0 throughout.
        const auto stoppedLines = countLogLines ("Installer download stopped: its instance is closing");

        // A forced download, whose failure would replace its card with a failure notice.
        auto notice = queue (std::make_shared<QVXIssues::DownloadNewVersion> (&processor, "1.4.0", true));
        EXPECT_TRUE (press (notice, "Download"));
        ASSERT_TRUE (server.waitForRequests (c.silentPath, asked + 1));

        onMessageThread ([this] { pools->stopAllJobs(); });
        ASSERT_TRUE (QVXTestMessageThread::get().flush());

        EXPECT_TRUE (noticesOf<QVXIssues::InstallerDownloadFailed>().empty());
        EXPECT_EQ (countLogLines ("Installer download ended"), 0);
        EXPECT_EQ (countLogLines ("Installer download stopped: its instance is closing"), stoppedLines + 1);

        // What this case left in the queue must not reach the next one: a notice equal to one
        // already queued is not queued again, and a leftover could hide what the second stop does.
        onMessageThread ([this]
        {
            for (const auto& queued : notices())
                issueManager->popActionableIssue (queued);
        });
    }
}

// The update check of one instance works on the folder into which another is downloading. It must
// leave the temporary file of a running download alone, and the download must still end with a
// whole, recorded installer and one install notice.
TEST_F (QVXInstallerDownloadTest, ADownloadUnderWaySurvivesTheUpdateCheckOfAnotherInstance)
{
    // The download is held before its last byte until the other instance's check is over.
    const std::string package (1024 * 1024, 'P');
    auto held = Reply::text (200, package);
    // The flag is shared through a pointer, so setting it later through held also reaches the
    // reply that the server was given.
    held.releaseLastByte = std::make_shared<std::atomic<bool>> (false);
    offer ("1.4.0");
    server.setReply (packagePath, held);

    const auto folder = installer().getParentDirectory();
    // Lists the partly written downloads by the prefix of their names. Looks again at each call,
    // so the same lambda serves before, during and after the other instance's check.
    const auto temporaryFiles = [folder]
    {
        juce::Array<juce::File> found;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, ".saving-*", juce::File::findFiles))
            found.add (entry.getFile());
        return found;
    };

    auto job = std::make_shared<QVXDownloadUpdateJob> (&processor);
    onMessageThread ([&] { pools->processJob (job, {}, {}); });
    ASSERT_TRUE (server.waitForRequests (packagePath, 1));
    // The request can arrive before the job has created its file, so the file is waited for as
    // well. Without it the other instance's check would have nothing to endanger.
    ASSERT_TRUE (qvxWaitUntil ([&] { return temporaryFiles().size() == 1; }, 20000));

    // A second instance of the same process starts and runs its update check on the same folder.
    QVXTestProcessor other;
    QVXTestServices otherServices { other };
    // Points to an object that otherServices owns; it is used before destroy() and not after.
    QVXActionableIssueManager* otherIssues = nullptr;
    onMessageThread ([&]
    {
        otherServices.addBus();
        otherServices.addGlobalInfo();
        otherIssues = &otherServices.addIssueManager();
        otherServices.addLogger();
        otherServices.addThreadPools();
        otherServices.addRequestManager();
    });
    // Runs on the test's thread while the download waits on its pool, so the two really overlap.
    EXPECT_EQ (QVXCheckForUpdateJob (&other).runJob(), juce::ThreadPoolJob::jobHasFinished);
    EXPECT_EQ (otherIssues->getAllIssues().size(), 1u);   // its offer to download: the check ran whole
    EXPECT_EQ (temporaryFiles().size(), 1);

    // The job cannot end before this, so the flag is set ahead of waitForJobs(); the other way
    // round the wait would run into its time-out.
    held.releaseLastByte->store (true);
    ASSERT_TRUE (waitForJobs());
    onMessageThread ([&] { otherServices.destroy(); });

    EXPECT_EQ (installer().getSize(), (juce::int64) package.size());
    // Compared outside the macro because a failing EXPECT_EQ would print both texts of 1 MiB.
    EXPECT_TRUE (installer().loadFileAsString().toStdString() == package);
    EXPECT_TRUE (QVXInstallerRecord::isWhole (installer()));
    EXPECT_EQ (noticesOf<QVXIssues::InstallNewVersion>().size(), 1u);
    EXPECT_TRUE (noticesOf<QVXIssues::InstallerDownloadFailed>().empty());
    EXPECT_TRUE (temporaryFiles().isEmpty());
}

// Serves answers that are wrong in one part each and expects the job to refuse them before it asks
// for the package: no request, no start message, no folder, and a failure notice in place of the
// progress card. The stored forced version must stay as it was.
TEST_F (QVXInstallerDownloadTest, RefusesUnsafeAddressesAndVersions)
{
    // The forced version has a default, so a row names it only where it is the part being tested.
    struct Case { const char* name; std::string version; std::string url; std::string forced = "1.3.1"; };
    const auto local = server.getBaseUrl() + packagePath;
    // Rows with a bad version use the local address, which is acceptable and would deliver a
    // package, so a refusal must come from the version. The lengths 14 and 11 count the NUL: 5 + 1
    // + 8 characters and 1 + 10. Without them the string would end at the NUL and the row would
    // hold a good value.
    const Case cases[] = {
        { "plain http elsewhere", "1.4.0", "http://downloads.quorvel.example/tovren.pkg" },
        { "other scheme", "1.4.0", "ftp://127.0.0.1/tovren.pkg" },
        { "local file", "1.4.0", "file:///etc/passwd" },
        { "no host", "1.4.0", "https:///tovren.pkg" },
        { "blank inside", "1.4.0", "https://downloads.quorvel.example/a b.pkg" },
        { "climbing version", "../../x", local },
        { "version with a path", "1.4.0/../../../escaped", local },
        { "version cut at a NUL", std::string ("1.4.0\0/../../x", 14), local },
        { "3,004-digit version", "9.9." + std::string (3000, '9'), local },
        { "forced version too long", "1.4.0", local, "1.3." + std::string (3000, '1') },
        { "address cut at a NUL", "1.4.0", local + std::string ("\0/elsewhere", 11) },
    };

    // The server is ready to deliver, so a request count that does not rise shows a refusal and
    // not a package that could not be had.
    server.setReply (packagePath, Reply::text (200, "package"));
    const auto root = supportFolder.getRoot();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each answer on its own: whatever an earlier one let through is undone first.
        setSetting (QVXVersionHelpers::LAST_FORCED_VERSION, "1.3.1");
        for (const auto& notice : notices())
            issueManager->popActionableIssue (notice);
        QVXFolderManager::getUpdatesFolder().deleteRecursively();
        clearMessages();
        const auto fetched = server.countRequests (packagePath);

        offer (c.version, c.forced, c.url);
        // Stands for the card of a forced download in progress, which the refusal has to replace
        // with the failure notice.
        queue (std::make_shared<QVXIssues::ForcedVersionDownloadNotification> (&processor));

        QVXDownloadUpdateJob job (&processor);
        job.runJob();

        EXPECT_EQ (server.countRequests (packagePath), fetched);
        EXPECT_EQ (countMessages (Ids::INSTALLER_DOWNLOAD_STARTED), 0);
        EXPECT_TRUE (noticesOf<QVXIssues::InstallNewVersion>().empty());
        EXPECT_TRUE (noticesOf<QVXIssues::ForcedVersionDownloadNotification>().empty());
        EXPECT_EQ (noticesOf<QVXIssues::InstallerDownloadFailed>().size(), 1u);
        EXPECT_FALSE (root.getChildFile ("x").exists());
        EXPECT_FALSE (root.getParentDirectory().getChildFile ("escaped").exists());
        EXPECT_FALSE (QVXFolderManager::getUpdatesFolder().getChildFile ("1.4.0").exists());
        // The row with the overlong forced version is the one that could change this: the others
        // send 1.3.1, the value already stored.
        EXPECT_EQ (QVXVersionHelpers::getLastForcedVersion (&processor), "1.3.1");
    }
}

TEST (QVXWebApiTest, AcceptsOnlyHttpsOrLoopbackHttpForDownloads)
{
    // The loopback rows below are accepted under this condition alone, so the test stops here if
    // it does not hold.
    ASSERT_TRUE (QVXWebApi::isLoopbackHttpAllowed());   // the test process points the web API at 127.0.0.1

    // The scheme is compared without regard to case. Plain http depends on the whole host: one
    // that merely begins with the loopback address is refused, and so is a private network
    // address. A user name before the host, a missing host and a line break inside the path are
    // refused even with https.
    const std::pair<const char*, bool> cases[] = {
        { "https://downloads.quorvel.example/tovren.pkg", true },
        { "HTTPS://downloads.quorvel.example:8443/x?y=1", true },
        { "http://127.0.0.1:8080/x.pkg", true },
        { "http://localhost/x.pkg", true },
        { "http://127.0.0.1.evil.example/x.pkg", false },
        { "http://10.0.0.1/x.pkg", false },
        { "https://user@downloads.quorvel.example/x.pkg", false },
        { "https://", false },
        { "javascript:alert(1)", false },
        { "", false },
        { "https://downloads.quorvel.example/x\n.pkg", false },
    };

    for (const auto& [address, accepted] : cases)
        EXPECT_EQ (QVXWebApi::isAcceptableDownloadAddress (address), accepted) << address;
}

//==================================================================================================
TEST_F (QVXInstallerDownloadTest, UpdateNoticesShowTheTextsAndButtonsOfTheirKind)
{
    const auto file = installer();

    const QVXIssues::DownloadNewVersion download (&processor, "1.4.0", false);
    const QVXIssues::DownloadNewVersion forcedDownload (&processor, "1.4.0", true);
    const QVXIssues::InstallNewVersion install (&processor, file, "1.4.0", false);
    const QVXIssues::InstallNewVersion forcedInstall (&processor, file, "1.4.0", true);
    const QVXIssues::InstallNewVersionConfirm confirm (&processor, file, "1.4.0", false);
    const QVXIssues::InstallNewVersionConfirm forcedConfirm (&processor, file, "1.4.0", true);
    const QVXIssues::ForcedVersionDownloadNotification card (&processor);
    // The second argument says whether the update is forced and the last whether the folder could
    // be shown. Forced takes away "Dismiss"; a folder that was not shown changes the text so that
    // it gives the path.
    const QVXIssues::ForcedVersionInstallerPopup popup (&processor, false, file, true);
    const QVXIssues::ForcedVersionInstallerPopup forcedPopup (&processor, true, file, true);
    const QVXIssues::ForcedVersionInstallerPopup notShown (&processor, false, file, false);
    const QVXIssues::InstallerMissing missing (&processor, "1.4.0", false);
    const QVXIssues::InstallerMissing forcedMissing (&processor, "1.4.0", true);
    const auto notShownText = "The downloaded package is in " + file.getParentDirectory().getFullPathName() + ".";

    // This system cannot run the downloaded package: no text speaks of installing it or quitting the host.
    ASSERT_FALSE (QVXPlatform::canRunDownloadedInstaller());

    // Holds plain pointers, which stay valid because the notices are declared before the table and
    // so outlive it.
    struct Row { const QVXIssues::IssueBase* notice; const char* message; juce::String sub; juce::StringArray buttons;
                 bool unskippable; bool changelog; };
    // Being unskippable does not follow from the buttons or from forced: the forced confirmation
    // has no "Cancel" and is still skippable, while the popup that can be dismissed is not.
    const Row rows[] = {
        { &download, "New update available", "Version 1.4.0 is ready to download.", { "Ignore", "Download" }, false, true },
        { &forcedDownload, "Version 1.3.0 is unsupported.", "Please download the new version.", { "Download" }, true, true },
        { &install, "New update available", "Version 1.4.0 has been downloaded.", { "Ignore", "Show Package" }, false, true },
        { &forcedInstall, "Update required", "Version 1.4.0 has been downloaded.", { "Show Package" }, true, true },
        { &confirm, "Show Downloaded Package", "This system cannot run the package. Continue shows it in its folder.",
          { "Cancel", "Continue" }, false, false },
        { &forcedConfirm, "Show Downloaded Package", "This system cannot run the package. Continue shows it in its folder.",
          { "Continue" }, false, false },
        { &card, "Download In Progress", "Please Wait", {}, true, false },
        { &popup, "Downloaded Package", "The downloaded package is shown in its folder.", { "Dismiss" }, true, false },
        { &forcedPopup, "Downloaded Package", "The downloaded package is shown in its folder.", {}, true, false },
        { &notShown, "Downloaded Package", notShownText, { "Dismiss" }, true, false },
        { &missing, "Download missing", "The downloaded package of version 1.4.0 is no longer in its folder.",
          { "Dismiss", "Download" }, false, false },
        { &forcedMissing, "Download missing", "The downloaded package of version 1.4.0 is no longer in its folder.",
          { "Download" }, true, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.message);
        EXPECT_EQ (row.notice->getMessageToUser(), row.message);
        EXPECT_EQ (row.notice->getSubMessageToUser(), row.sub);
        EXPECT_EQ (labelsOf (*row.notice), row.buttons);
        EXPECT_EQ (row.notice->isUnskippable(), row.unskippable);
        EXPECT_EQ (row.notice->hasChangelog(), row.changelog);
    }

    EXPECT_EQ (popup.getPromptToUser(), "");
    EXPECT_EQ (missing.getPromptToUser(), "Download it again?");
    EXPECT_EQ (card.getPromptToUser(), "");
    EXPECT_EQ (download.getPromptToUser(), "What would you like to do?");
    EXPECT_EQ (forcedDownload.getPanelIconData(), QVXIssues::getUrgentSmallIconData());
    EXPECT_EQ (download.getPanelIconData(), QVXIssues::getBellSmallIconData());
    EXPECT_EQ (card.getPanelIconData(), QVXIssues::getLogoIconData());
}

// What counts is the stored known version against the ignored one, not the version in the notice.
// With both at 1.4.0 the notice is held back when an editor opens; with 1.5.0 known it shows
// again, although the notice itself still speaks of 1.4.0.
TEST_F (QVXInstallerDownloadTest, IgnoreSkipsTheKnownVersionUntilANewerOneIsKnown)
{
    setSetting (QVXVersionHelpers::LAST_KNOWN_VERSION, "1.4.0");
    auto notice = queue (std::make_shared<QVXIssues::DownloadNewVersion> (&processor, "1.4.0", false));
    EXPECT_TRUE (notice->shouldShowOnEditorConstruction());

    // The action returns false, so the notice stays queued and just its popup is hidden.
    EXPECT_FALSE (press (notice, "Ignore"));
    EXPECT_EQ (QVXVersionHelpers::getLastIgnoredVersion (&processor), "1.4.0");
    EXPECT_EQ (countMessages (Ids::HIDE_ACTIONABLE_ISSUE_POPUP), 1);
    EXPECT_EQ (notices().size(), 1u);
    EXPECT_FALSE (notice->shouldShowOnEditorConstruction());

    setSetting (QVXVersionHelpers::LAST_KNOWN_VERSION, "1.5.0");
    EXPECT_TRUE (notice->shouldShowOnEditorConstruction());
}

TEST_F (QVXInstallerDownloadTest, InstallConfirmsThenCancelBringsBackASkippableNotice)
{
    // Marked as ignored first, so that the check for "0.0.0" shows that going on with the update
    // clears the mark.
    setSetting (QVXVersionHelpers::LAST_IGNORED_VERSION, "1.4.0");
    auto install = queue (std::make_shared<QVXIssues::InstallNewVersion> (&processor, installer(), "1.4.0", true));

    EXPECT_TRUE (press (install, "Show Package"));
    EXPECT_EQ (QVXVersionHelpers::getLastIgnoredVersion (&processor), "0.0.0");
    const auto confirms = noticesOf<QVXIssues::InstallNewVersionConfirm>();
    ASSERT_EQ (confirms.size(), 1u);
    EXPECT_TRUE (confirms.front()->isForced());
    // The confirmation takes the place of the notice just pressed, so no new popup is asked for.
    // The same holds after "Cancel" below.
    EXPECT_EQ (countMessages (QVXIssueMessageIDs::SHOW_ACTIONABLE_ISSUE_POPUP), 0);

    // A forced confirmation has no "Cancel", so a second one that is not forced is needed to test
    // it.
    auto skippable = queue (std::make_shared<QVXIssues::InstallNewVersionConfirm> (&processor, installer(), "1.4.0", false));
    EXPECT_TRUE (press (skippable, "Cancel"));
    const auto installs = noticesOf<QVXIssues::InstallNewVersion>();
    // The forced install notice went when its button was pressed, so the one found here was queued
    // by "Cancel".
    ASSERT_EQ (installs.size(), 1u);
    EXPECT_FALSE (installs.front()->isForced());
    EXPECT_EQ (countMessages (Ids::HIDE_ACTIONABLE_ISSUE_POPUP), 1);
    EXPECT_EQ (countMessages (QVXIssueMessageIDs::SHOW_ACTIONABLE_ISSUE_POPUP), 0);
}

TEST_F (QVXInstallerDownloadTest, ContinueShowsTheDownloadedInstallerInsteadOfRunningIt)
{
    FakeFileManager fileManager (supportFolder.getRoot());
    ASSERT_TRUE (installer().getParentDirectory().createDirectory());
    // Written without a size record: showing the package in its folder needs just the file to be
    // there.
    ASSERT_TRUE (installer().replaceWithText ("package"));

    auto confirm = queue (std::make_shared<QVXIssues::InstallNewVersionConfirm> (&processor, installer(), "1.4.0", true));
    EXPECT_TRUE (press (confirm, "Continue"));

    // The file manager gets the folder as its single argument and not the package, which it might
    // open instead of showing.
    EXPECT_EQ (fileManager.waitForArguments(), juce::StringArray (installer().getParentDirectory().getFullPathName()));
    const auto cards = noticesOf<QVXIssues::ForcedVersionInstallerPopup>();
    ASSERT_EQ (cards.size(), 1u);
    EXPECT_TRUE (cards.front()->isForced());
}

// Tries two files that must not be opened: the installer's proper path with nothing there, and a
// file that exists but lies outside the updates folder. Both count as a missing installer.
TEST_F (QVXInstallerDownloadTest, ContinueWithoutAnInstallerOpensNothing)
{
    FakeFileManager fileManager (supportFolder.getRoot());
    const auto outside = supportFolder.getRoot().getChildFile ("elsewhere/Tovren v1.4.0.pkg");
    ASSERT_TRUE (outside.getParentDirectory().createDirectory());
    ASSERT_TRUE (outside.replaceWithText ("not ours"));

    for (const auto& file : { installer(), outside })
    {
        auto confirm = queue (std::make_shared<QVXIssues::InstallNewVersionConfirm> (&processor, file, "1.4.0", false));
        // The press still returns true, so the confirmation goes away and the notice about the
        // missing package takes its place.
        EXPECT_TRUE (press (confirm, "Continue"));
    }

    EXPECT_TRUE (noticesOf<QVXIssues::ForcedVersionInstallerPopup>().empty());
    EXPECT_EQ (noticesOf<QVXIssues::InstallerMissing>().size(), 1u);   // equal texts: queued once
    EXPECT_FALSE (QVXIssues::InstallNewVersionConfirm::openInstaller (outside));
    EXPECT_FALSE (fileManager.wasCalled());
}

// Walks through the notices as a user would, from the update check to "Continue", and collects the
// texts on the way. On a system that cannot run the package, none of them may speak of installing,
// quitting or restarting.
TEST_F (QVXInstallerDownloadTest, FromTheOfferToContinueNoNoticePromisesAnInstallation)
{
    struct Case { const char* name; bool forced; bool present; bool folderShown; };
    const Case cases[] = {
        { "installer present", false, true, true },
        { "forced, installer present", true, true, true },
        { "installer present, folder not shown", false, true, false },
        { "installer missing", false, false, true },
        { "forced, installer missing", true, false, true },
    };

    // What the file manager is asked to open; whether it starts is the case's.
    std::vector<juce::StringArray> opened;
    bool folderShown = true;
    // The opener is replaced, so no program is started; its return value plays the part of a file
    // manager that starts or fails to.
    QVXPlatform::setExternalOpener ([&] (const juce::StringArray& command)
    {
        opened.push_back (command);
        return folderShown;
    });
    // The opener refers to two locals of this test. The guard is declared after them and so is
    // destroyed before them, also when an ASSERT leaves the test early; otherwise the platform
    // code would keep a function with dangling references.
    const struct RestoreOpener { ~RestoreOpener() { QVXPlatform::setExternalOpener ({}); } } restoreOpener;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        onMessageThread ([this]
        {
            for (const auto& notice : notices())
                issueManager->popActionableIssue (notice);
        });
        QVXFolderManager::getUpdatesFolder().deleteRecursively();
        opened.clear();
        folderShown = c.folderShown;
        // A forced case leaves its 1.3.1 as a setting; without the reset, the next case could
        // count as forced although its answer is not.
        setSetting (QVXVersionHelpers::LAST_FORCED_VERSION, "0.0.0");
        offer ("1.4.0", c.forced ? std::optional<std::string> ("1.3.1") : std::nullopt);
        server.setReply (packagePath, Reply::text (200, "package"));
        // With the package already in place, the update check offers to show it instead of
        // offering a download.
        placeInstaller ("1.4.0", "package");

        // Every notice the user meets from the offer to Continue.
        std::vector<std::shared_ptr<QVXIssues::IssueBase>> seen;
        QVXCheckForUpdateJob (&processor).runJob();
        const auto offers = noticesOf<QVXIssues::InstallNewVersion>();
        ASSERT_EQ (offers.size(), 1u);
        EXPECT_EQ (offers.front()->isForced(), c.forced);
        seen.push_back (offers.front());

        if (! c.present)
        {
            // Removed after the offer was made, so the notice outlives its file, as when the user
            // empties the folder in between.
            ASSERT_TRUE (installer().deleteFile());
        }

        ASSERT_EQ (labelsOf (*offers.front()).size(), c.forced ? 1 : 2);
        // The last button is the one that goes on: "Show Package" follows "Ignore", or stands
        // alone when the update is forced. The size check above keeps this from reading an empty
        // list.
        EXPECT_TRUE (press (offers.front(), labelsOf (*offers.front()).strings.getLast()));
        const auto confirms = noticesOf<QVXIssues::InstallNewVersionConfirm>();
        ASSERT_EQ (confirms.size(), 1u);
        seen.push_back (confirms.front());

        EXPECT_TRUE (press (confirms.front(), "Continue"));
        const auto left = notices();
        ASSERT_EQ (left.size(), 1u);
        seen.push_back (left.front());

        for (const auto& notice : seen)
        {
            auto parts = labelsOf (*notice);
            parts.addArray ({ notice->getMessageToUser(), notice->getSubMessageToUser(), notice->getPromptToUser() });
            const auto texts = parts.joinIntoString (" | ");
            // The words are looked for without regard to case and as parts of words, so "install"
            // also catches "Installer" and "installed".
            for (const auto* promise : { "install", "quit", "DAW", "restart", "in progress" })
                EXPECT_FALSE (texts.containsIgnoreCase (promise)) << texts;
        }

        if (c.present)
        {
            // The package is shown in its folder, and the notice says where it is when it could not be.
            ASSERT_EQ (opened.size(), 1u);
            // The program and the folder are separate elements, so the path needs no quoting.
            EXPECT_EQ (opened.front(), juce::StringArray (juce::String ("xdg-open"), installer().getParentDirectory().getFullPathName()));
            EXPECT_NE (std::dynamic_pointer_cast<QVXIssues::ForcedVersionInstallerPopup> (left.front()), nullptr);
            // The two sides must agree: the text holds the folder's path exactly when the folder
            // could not be shown.
            EXPECT_EQ (left.front()->getSubMessageToUser().contains (installer().getParentDirectory().getFullPathName()),
                       ! c.folderShown);
            continue;
        }

        // Told as missing, nothing opened, and the download offered again brings the installer back.
        EXPECT_TRUE (opened.empty());
        const auto missing = std::dynamic_pointer_cast<QVXIssues::InstallerMissing> (left.front());
        ASSERT_NE (missing, nullptr);
        EXPECT_EQ (missing->isForced(), c.forced);
        // The job may still wait in the pool's queue when the press returns: its end is waited for.
        clearMessages();
        EXPECT_TRUE (press (missing, "Download"));
        // The messages were cleared before the press, so a finish message from earlier cannot end
        // this wait.
        ASSERT_TRUE (waitForMessage (Ids::INSTALLER_DOWNLOAD_FINISHED));
        ASSERT_TRUE (waitForJobs());
        EXPECT_EQ (installer().loadFileAsString(), "package");
        EXPECT_EQ (noticesOf<QVXIssues::InstallNewVersion>().size(), 1u);
    }
}

TEST_F (QVXInstallerDownloadTest, RevealsAFolderWhoseNameLooksLikeShellCode)
{
    FakeFileManager fileManager (supportFolder.getRoot());
    // The name holds a blank, a semicolon, both forms of command substitution and both kinds of
    // quote. If it went through a shell unquoted, it would be split into several arguments and the
    // touch commands would run.
    const auto folder = supportFolder.getRoot().getChildFile ("a b;$(touch PWNED)`touch PWNED2`'\"");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("x.pkg");
    ASSERT_TRUE (file.replaceWithText ("x"));

    ASSERT_TRUE (QVXPlatform::revealInFileBrowser (file));

    // One argument equal to the full path shows that the name arrived unsplit and unchanged.
    EXPECT_EQ (fileManager.waitForArguments(), juce::StringArray (folder.getFullPathName()));
    // The touch commands use relative names, so a file made by them would be in the current
    // directory.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("PWNED").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("PWNED2").exists());
}
