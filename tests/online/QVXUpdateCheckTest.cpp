/*
 * Runs the update check against a local server and checks which notice it queues, which versions
 * it remembers and which files it leaves in the updates folder. A test sets the remembered
 * versions and the server's answer first, then runs the job directly on its own thread or, when
 * waiting and stopping matter, through the pools. The running version is 1.3.0, and the offers are
 * judged against it. An answer that is refused must leave settings, files and notices exactly as
 * they were.
 */
#include "framework/online/QVXCheckForUpdateJob.h"

#include "framework/constants/QVXIssueMessageIDs.h"
#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXVersionHelpers.h"
#include "framework/online/QVXDownloadNewVersion.h"
#include "framework/online/QVXInstallNewVersion.h"
#include "tests/online/QVXOnlineFixture.h"
#include "tests/support/QVXTestMessageThread.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace
{
using Reply = QVXLoopbackHttpServer::Reply;

const std::string latestPath = "/api/v2/products/tovren/versions/latest";

// Builds the answer of the latest-version call. Strings may hold a NUL, which is escaped in the
// JSON, but they must be valid UTF-8, because dump() throws on anything else.
Reply offerReply (const std::string& version, const std::optional<std::string>& forced = std::nullopt,
                  const std::string& changelog = "- Faster notches\n- Fixes")
{
    nlohmann::json body { { "version", version }, { "changelog", changelog },
                          { "download_url_mac", "https://downloads.quorvel.example/tovren.pkg" } };
    // Without a value the key is left out altogether, which is not the same as sending null; the
    // test that needs null writes its JSON by hand.
    if (forced.has_value())
        body["last_forced_update_version"] = *forced;
    return Reply::json (body.dump());
}

/** Every file below folder, as paths relative to it. */
juce::StringArray allFilesBelow (const juce::File& folder)
{
    // Lists files at any depth, hidden ones included, but no folders, so an empty or absent folder
    // gives an empty list.
    juce::StringArray paths;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        paths.add (entry.getFile().getRelativePathFrom (folder));
    // The file system gives no fixed order. The sort respects case, so expected lists must put a
    // leading dot first, then capitals, then small letters.
    paths.sort (false);
    return paths;
}
} // namespace

class QVXUpdateCheckTest : public QVXOnlineFixture
{
protected:
    void runCheck()
    {
        // Runs the job in the calling thread without a pool, so the check is over when runJob
        // returns.
        QVXCheckForUpdateJob job (&processor);
        // A failed or refused check also counts as finished, so this holds for every answer the
        // tests send.
        EXPECT_EQ (job.runJob(), juce::ThreadPoolJob::jobHasFinished);
        // Lets the message thread work through what the job left for it, before a test reads
        // messages or notices.
        QVXTestMessageThread::get().flush();
    }

    juce::File updates() { return QVXFolderManager::getUpdatesFolder(); }

    juce::String lastKnown() { return QVXVersionHelpers::getLastKnownVersion (&processor); }
    bool poppedUp() { return countMessages (QVXIssueMessageIDs::SHOW_ACTIONABLE_ISSUE_POPUP) > 0; }
};

//==================================================================================================
struct UpdateDecision
{
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    std::string offered;
    juce::String lastKnown;
    std::optional<std::string> lastForced;
    // When true, an installer recorded as whole is put in place, which turns the expected offer
    // from download to install.
    bool installerPresent;
    enum { None, Download, Install } notice;
    // Compared only when a notice exists, so its value in the rows with None has no effect.
    bool forced;
    bool popsUp;
};

// The parameter interface is added by inheritance because the base fixture is not a parameterized
// one.
class QVXUpdateDecisionTest : public QVXUpdateCheckTest,
                              public testing::WithParamInterface<UpdateDecision>
{
};

TEST_P (QVXUpdateDecisionTest, QueuesTheRightNotice)
{
    const auto& c = GetParam();
    // Must be set before the check, which compares the offer with it and then replaces it.
    setSetting (QVXVersionHelpers::LAST_KNOWN_VERSION, c.lastKnown);
    server.setReply (latestPath, offerReply (c.offered, c.lastForced));

    if (c.installerPresent)
        placeInstaller (c.offered, "package");

    runCheck();

    const auto downloads = noticesOf<QVXIssues::DownloadNewVersion>();
    const auto installs = noticesOf<QVXIssues::InstallNewVersion>();
    // Both lists are counted in every row, so a notice of the wrong kind, or one of each, fails
    // too.
    EXPECT_EQ (downloads.size(), c.notice == UpdateDecision::Download ? 1u : 0u);
    EXPECT_EQ (installs.size(), c.notice == UpdateDecision::Install ? 1u : 0u);
    EXPECT_EQ (poppedUp(), c.popsUp);

    // Guards front(), since the rows with None have nothing to look at.
    if (! downloads.empty())
    {
        EXPECT_EQ (downloads.front()->isForced(), c.forced);
        EXPECT_EQ (downloads.front()->getVersion(), juce::String (c.offered));
    }

    if (! installs.empty())
    {
        EXPECT_EQ (installs.front()->isForced(), c.forced);
        EXPECT_EQ (installs.front()->getInstallerFile(), QVXCheckForUpdateJob::getInstallerFile (c.offered));
    }

    // The server is told the running version, not the last known one.
    EXPECT_EQ (server.getRequests().front().query, "product_version=1.3.0");
}

// A notice needs a three-part version above 1.3.0, so "1.4" gives none. It pops up if the offer is
// above the last known version or is forced: 1.4.0 over 0.0.0 pops up, 1.4.0 over 1.4.0 does not,
// unless the last forced version, here 1.3.1, is above 1.3.0. Parts compare as numbers: 1.10.0 is
// newer than 1.3.0, though as text it would sort before it.
INSTANTIATE_TEST_SUITE_P (Table, QVXUpdateDecisionTest, testing::Values (
    UpdateDecision { "same", "1.3.0", "0.0.0", std::nullopt, false, UpdateDecision::None, false, false },
    UpdateDecision { "older", "1.2.9", "0.0.0", "1.9.0", false, UpdateDecision::None, false, false },
    UpdateDecision { "two_parts", "1.4", "0.0.0", std::nullopt, false, UpdateDecision::None, false, false },
    UpdateDecision { "new_offer", "1.4.0", "0.0.0", std::nullopt, false, UpdateDecision::Download, false, true },
    UpdateDecision { "known_offer", "1.4.0", "1.4.0", std::nullopt, false, UpdateDecision::Download, false, false },
    UpdateDecision { "forced_known", "1.4.0", "1.4.0", "1.3.1", false, UpdateDecision::Download, true, true },
    UpdateDecision { "new_installed", "1.4.0", "1.3.5", std::nullopt, true, UpdateDecision::Install, false, true },
    UpdateDecision { "known_installed", "1.4.0", "1.5.0", std::nullopt, true, UpdateDecision::Install, false, false },
    UpdateDecision { "forced_installed", "1.10.0", "1.10.0", "1.4.0", true, UpdateDecision::Install, true, true }),
    [] (const testing::TestParamInfo<UpdateDecision>& row) { return std::string (row.param.name); });

//==================================================================================================
TEST_F (QVXUpdateCheckTest, RemembersTheOfferedAndForcedVersions)
{
    // A value left from an earlier check, there to show that a null in the new answer resets it to
    // 0.0.0 instead of leaving it alone.
    setSetting (QVXVersionHelpers::LAST_FORCED_VERSION, "1.5.0");
    server.setReply (latestPath, Reply::json (R"({"version":"1.2.9","last_forced_update_version":null,"changelog":"x"})"));

    runCheck();

    // The offer is remembered even though it is older than the running version; it just leads to
    // no files.
    EXPECT_EQ (lastKnown(), "1.2.9");
    EXPECT_EQ (QVXVersionHelpers::getLastForcedVersion (&processor), "0.0.0");
    EXPECT_TRUE (allFilesBelow (updates()).isEmpty());
}

TEST_F (QVXUpdateCheckTest, WritesTheChangelogAndClearsStaleFilesButKeepsThePackage)
{
    // The folder is filled before the check with one file of each kind: a nested one, an old
    // changelog, a cut-off download, a hidden file and the installer.
    const auto folder = updates().getChildFile ("1.4.0");
    ASSERT_TRUE (folder.getChildFile ("sub").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("sub/inner.txt").replaceWithText ("stays"));
    ASSERT_TRUE (folder.getChildFile ("Changelog.txt").replaceWithText ("old"));
    ASSERT_TRUE (folder.getChildFile ("partial.download").replaceWithText ("half"));
    ASSERT_TRUE (folder.getChildFile (".hidden").replaceWithText ("stale"));
    placeInstaller ("1.4.0", "package");

    server.setReply (latestPath, offerReply ("1.4.0", std::nullopt, "Caf\xc3\xa9 line\nsecond\r\nthird\n"));
    runCheck();

    // The cut-off download and the hidden leftover are gone. The clean-up does not enter
    // subfolders, and it spares the package along with the .size file beside it.
    EXPECT_EQ (allFilesBelow (folder), juce::StringArray ({ ".Tovren v1.4.0.pkg.size", "Changelog.txt", "Tovren v1.4.0.pkg",
                                                            "sub/inner.txt" }));

    // Read as raw bytes, because the exact line endings are what is being checked.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (QVXFolderManager::getUpdateChangelog ("1.4.0").loadFileAsData (bytes));
    // Each lone \n becomes \r\n, while the \r\n after "second" stays as it is and does not turn
    // into \r\r\n. The two bytes of the accented letter come through unchanged.
    EXPECT_EQ (bytes.toString().toStdString(), "Caf\xc3\xa9 line\r\nsecond\r\nthird\r\n");

    // Install rather than download, which shows that the package was still accepted after the
    // clean-up.
    EXPECT_EQ (noticesOf<QVXIssues::InstallNewVersion>().size(), 1u);
}

TEST_F (QVXUpdateCheckTest, AnInstallerNotRecordedAsWholeIsOfferedForDownloadNotForInstall)
{
    // Left by an earlier version that kept cut-off downloads: it may be anything but the package.
    placeInstaller ("1.4.0", "half a pack", false);
    server.setReply (latestPath, offerReply ("1.4.0"));

    runCheck();

    // The file is there under the right name, yet it is treated as if it were missing.
    EXPECT_TRUE (noticesOf<QVXIssues::InstallNewVersion>().empty());
    EXPECT_EQ (noticesOf<QVXIssues::DownloadNewVersion>().size(), 1u);
}

TEST_F (QVXUpdateCheckTest, AChangelogThatCannotBeWrittenIsLoggedWithTheReasonAndTheNoticeStillShows)
{
    // A folder (not empty) where the changelog goes: the system refuses to put a file in its place.
    const auto changelog = QVXFolderManager::getUpdateChangelog ("1.4.0");
    ASSERT_TRUE (changelog.createDirectory().wasOk());
    // The file inside matters: an empty folder might be replaced by a rename on some systems, and
    // then the write would not fail.
    ASSERT_TRUE (changelog.getChildFile ("inside").replaceWithText ("kept"));

    server.setReply (latestPath, offerReply ("1.4.0", std::nullopt, "notes"));
    runCheck();

    EXPECT_EQ (countLogLines ("Update check: the changelog was not written: could not rename"), 1);
    EXPECT_EQ (changelog.getChildFile ("inside").loadFileAsString(), "kept");
    // Nothing but the blocking folder's own file remains, so the failed write leaves no temporary
    // file behind.
    EXPECT_EQ (allFilesBelow (changelog.getParentDirectory()), juce::StringArray ("Changelog.txt/inside"));
    EXPECT_EQ (noticesOf<QVXIssues::DownloadNewVersion>().size(), 1u);
}

TEST_F (QVXUpdateCheckTest, AFailedCheckChangesNothing)
{
    setSetting (QVXVersionHelpers::LAST_KNOWN_VERSION, "1.3.5");
    // The body is a valid offer of a much newer version, so only the status can make the check
    // fail. If the body were read regardless, 9.9.9 would be remembered.
    server.setReply (latestPath, Reply::text (503, R"({"version":"9.9.9","changelog":"x"})"));

    runCheck();

    EXPECT_EQ (lastKnown(), "1.3.5");
    EXPECT_TRUE (notices().empty());
    EXPECT_TRUE (allFilesBelow (updates()).isEmpty());
}

TEST_F (QVXUpdateCheckTest, ClosingTheInstanceEndsACheckThatWaitsOnASilentServer)
{
    setSetting (QVXVersionHelpers::LAST_KNOWN_VERSION, "1.3.5");
    Reply silent;
    silent.neverAnswer = true;
    server.setReply (latestPath, silent);

    auto job = std::make_shared<QVXCheckForUpdateJob> (&processor);
    onMessageThread ([&] { pools->processJob (job, {}, {}); });
    // Makes sure the job is waiting for its answer when the pools are stopped, not still sitting
    // in the queue.
    ASSERT_TRUE (server.waitForRequests (latestPath, 1));

    const auto stopStarted = juce::Time::getMillisecondCounterHiRes();
    onMessageThread ([this] { pools->stopAllJobs(); });
    const auto stopMs = juce::Time::getMillisecondCounterHiRes() - stopStarted;

    // The pool has let go of the job by the time stopAllJobs returns, not at some later point.
    EXPECT_FALSE (pools->containsJob (job));
    // Ended by termination, not by the request's 5000 ms time-out (a NetworkFailure).
    EXPECT_EQ (countLogLines ("request failed. status=EarlyTermination"), 1);
    EXPECT_EQ (countLogLines ("status=NetworkFailure"), 0);
    EXPECT_EQ (lastKnown(), "1.3.5");
    EXPECT_TRUE (notices().empty());
    EXPECT_TRUE (allFilesBelow (updates()).isEmpty());

    // A loose bound far below the time-out, for a slow sanitizer build: the host must not freeze.
    EXPECT_LT (stopMs, 2500.0);
}

TEST_F (QVXUpdateCheckTest, RefusesHostileAnswersWithoutWritingAnything)
{
    struct Case { const char* name; Reply reply; };
    // Texts with a NUL are given with their length, since a plain literal would be cut at the NUL:
    // "9.9.9\0x" is 5 + 1 + 1 = 7 characters. The part 1000000000 still fits in a 32-bit integer,
    // so it has to be refused for its length. The rows with a bad forced version or changelog
    // offer a valid 1.4.0, which shows that one bad field drops the whole answer.
    const Case cases[] = {
        { "climbing version", offerReply ("../../x") },
        { "version with a path", offerReply ("1.4.0/../../../escaped") },
        { "absolute version", offerReply ("/tmp/x") },
        { "empty part", offerReply ("1..4") },
        { "four parts", offerReply ("1.4.0.1") },
        { "version as number", Reply::json (R"({"version":1.4,"changelog":"x"})") },
        // JSON may spell a NUL; a text cut there is not what was sent.
        { "version cut at a NUL", offerReply (std::string ("9.9.9\0/../../x", 14)) },
        { "3,004-digit version", offerReply ("9.9." + std::string (3000, '9')) },
        { "ten-digit part", offerReply ("1.4.1000000000") },
        { "forced version cut at a NUL", offerReply ("1.4.0", std::string ("9.9.9\0x", 7)) },
        { "forced version too long", offerReply ("1.4.0", "1.3." + std::string (3000, '1')) },
        { "forced version with letters", offerReply ("1.4.0", "1.3.1-beta") },
        { "changelog cut at a NUL", offerReply ("1.4.0", std::nullopt, std::string ("notes\0more", 10)) },
        { "changelog missing", Reply::json (R"({"version":"1.4.0"})") },
        { "not json", Reply::json ("<html>hello</html>") },
        { "json array", Reply::json (R"(["1.4.0"])") },
        { "huge body", [] { Reply r; r.generatedBodyBytes = 16 * 1024 * 1024; return r; }() },
    };

    setSetting (QVXVersionHelpers::LAST_KNOWN_VERSION, "1.3.5");
    setSetting (QVXVersionHelpers::LAST_FORCED_VERSION, "1.2.0");
    // Both snapshots are taken after the settings are in place; taken earlier, they would differ
    // from every later state.
    const auto before = allFilesBelow (supportFolder.getRoot());
    const auto settingsBefore = globalInfo->getGlobalSettingsFile().loadFileAsString();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each answer on its own: whatever an earlier one let through is undone first.
        setSetting (QVXVersionHelpers::LAST_KNOWN_VERSION, "1.3.5");
        setSetting (QVXVersionHelpers::LAST_FORCED_VERSION, "1.2.0");
        for (const auto& notice : notices())
            issueManager->popActionableIssue (notice);
        updates().deleteRecursively();
        server.setReply (latestPath, c.reply);

        runCheck();

        EXPECT_TRUE (notices().empty());
        EXPECT_EQ (lastKnown(), "1.3.5");
        EXPECT_EQ (QVXVersionHelpers::getLastForcedVersion (&processor), "1.2.0");
        // Comparing the whole file also catches an extra key, which reading the two versions back
        // would miss.
        EXPECT_EQ (globalInfo->getGlobalSettingsFile().loadFileAsString(), settingsBefore);
        EXPECT_TRUE (allFilesBelow (updates()).isEmpty());
        EXPECT_EQ (allFilesBelow (supportFolder.getRoot()), before);
        EXPECT_FALSE (supportFolder.getRoot().getChildFile ("x").exists());
        // This place lies outside the support folder, so the file list compared above could not
        // show a file that landed there.
        EXPECT_FALSE (supportFolder.getRoot().getParentDirectory().getChildFile ("escaped").exists());
    }
}

TEST_F (QVXUpdateCheckTest, ASilentServerNeverBlocksTheMessageThread)
{
    Reply silent;
    silent.neverAnswer = true;
    server.setReply (latestPath, silent);

    auto job = std::make_shared<QVXCheckForUpdateJob> (&processor);
    onMessageThread ([&] { pools->processJob (job, {}, {}); });
    ASSERT_TRUE (server.waitForRequests (latestPath, 1));

    // While the check waits for its answer, the message thread keeps serving.
    int served = 0;
    // Runs a small task on the message thread with a limit of 1000 ms, well under the request's
    // 5000 ms time-out, so a thread held up by the request would miss it.
    EXPECT_TRUE (QVXTestMessageThread::get().run ([&] { ++served; }, 1000));
    EXPECT_EQ (served, 1);

    // The request's own time-out ends the job without a notice.
    EXPECT_TRUE (qvxWaitUntil ([&] { return ! pools->containsJob (job); }, 20000));
    // Checked after the job has left the pool, so a notice raised at its very end would not be
    // missed.
    EXPECT_TRUE (notices().empty());
}
