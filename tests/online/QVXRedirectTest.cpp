// Every redirect passes the check the first address passed: https, or plain http to 127.0.0.1 while
// the tests point the web API there. Another host stands behind 127.0.0.2 (a server bound there that
// counts connections), another protocol behind an ftp:// address on a server of its own that counts
// them too: nothing may reach either.

#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXVersionHelpers.h"
#include "framework/online/QVXCheckForUpdateJob.h"
#include "framework/online/QVXDownloadNewVersion.h"
#include "framework/online/QVXDownloadUpdateJob.h"
#include "framework/online/QVXInstallNewVersion.h"
#include "tests/online/QVXOnlineFixture.h"
#include "tests/support/QVXTestMessageThread.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace
{
using Reply = QVXLoopbackHttpServer::Reply;

const std::string latestPath = "/api/v2/products/tovren/versions/latest";
const std::string packagePath = "/files/tovren-1.4.0.pkg";
// The redirect target's path on all three servers, so that only scheme and host tell the cases
// apart.
const std::string movedPath = "/moved/here";

struct RedirectCase
{
    const char* name;
    enum Target { sameServerRelative, sameServer, otherHost, otherHostWithoutScheme, otherProtocol } target;
    // Whether the redirect is expected to be taken; each expectation in the tests below derives
    // from it.
    bool followed;
};

const RedirectCase redirectCases[] = {
    { "relative, same server", RedirectCase::sameServerRelative, true },
    { "same server", RedirectCase::sameServer, true },
    { "another host", RedirectCase::otherHost, false },
    { "another host, scheme left out", RedirectCase::otherHostWithoutScheme, false },
    { "another protocol", RedirectCase::otherProtocol, false },
};

// Lists files at any depth by relative path, ignoring folders. A folder that does not exist gives
// an empty list, which suits a check that nothing was written.
juce::StringArray allFilesBelow (const juce::File& folder)
{
    juce::StringArray paths;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        paths.add (entry.getFile().getRelativePathFrom (folder));
    return paths;
}
} // namespace

// Adds two servers that must stay untouched. Each test runs all the cases on one fixture, so their
// connection counts are never reset: a single forbidden connection also fails the cases after it.
class QVXRedirectTest : public QVXOnlineFixture
{
protected:
    void SetUp() override
    {
        QVXOnlineFixture::SetUp();
        // 127.0.0.0/8 is the loopback network on Linux: a port there stands for a host of its own.
        ASSERT_GT (otherHost.getPort(), 0);
        ASSERT_GT (otherProtocol.getPort(), 0);
    }

    /** Where the case's redirect points, and the server that answers there. */
    std::string location (const RedirectCase& c) const
    {
        switch (c.target)
        {
            case RedirectCase::sameServerRelative:     return movedPath;
            case RedirectCase::sameServer:             return server.getBaseUrl() + movedPath;
            case RedirectCase::otherHost:              return otherHost.getBaseUrl() + movedPath;
            case RedirectCase::otherHostWithoutScheme: return "//127.0.0.2:" + std::to_string (otherHost.getPort()) + movedPath;
            case RedirectCase::otherProtocol:          return "ftp://127.0.0.1:" + std::to_string (otherProtocol.getPort()) + movedPath;
        }

        // Every enumerator returns above; this only gives the function a value on its last path.
        return {};
    }

    /** Every server serves reply at the redirect's target. */
    void serveEverywhere (const Reply& reply)
    {
        // The forbidden servers get the good answer too, so a redirect followed there would also
        // show in the results and not just in the connection counts.
        for (auto* target : { &server, &otherHost, &otherProtocol })
            target->setReply (movedPath, reply);
    }

    void clearNotices()
    {
        onMessageThread ([this]
        {
            // notices() returns a copy, so popping from the queue does not disturb the loop.
            for (const auto& notice : notices())
                issueManager->popActionableIssue (notice);
        });
    }

    int connectionsElsewhere() const { return otherHost.countConnections() + otherProtocol.countConnections(); }

    static std::string offerBody (const std::string& downloadAddress)
    {
        return nlohmann::json { { "version", "1.4.0" }, { "changelog", "notes" }, { "download_url_mac", downloadAddress } }.dump();
    }

    QVXLoopbackHttpServer otherHost { "127.0.0.2" };
    // An ordinary loopback server on a port of its own. It need not speak the other protocol,
    // because a connection alone is enough to fail the test.
    QVXLoopbackHttpServer otherProtocol;
};

TEST_F (QVXRedirectTest, AnUpdateCheckTrustsOnlyAnAnswerFromAnAcceptedAddress)
{
    for (const auto& c : redirectCases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from the same state. Otherwise the notice, changelog and version left
        // by the followed cases, which come first in the table, would show up in the refused ones.
        clearNotices();
        QVXFolderManager::getUpdatesFolder().deleteRecursively();
        setSetting (QVXVersionHelpers::LAST_KNOWN_VERSION, "1.3.5");

        server.setReply (latestPath, Reply::redirect (location (c)));
        // The offer names a package on the accepted server in every case, so only the redirect's
        // address can make the outcome differ.
        serveEverywhere (Reply::json (offerBody (server.getBaseUrl() + packagePath)));

        // Runs the job directly on this thread, so it is over when the call returns; the flush
        // then lets the messages it posted take effect before the checks.
        QVXCheckForUpdateJob (&processor).runJob();
        QVXTestMessageThread::get().flush();

        EXPECT_EQ (connectionsElsewhere(), 0);
        EXPECT_EQ (noticesOf<QVXIssues::DownloadNewVersion>().size(), c.followed ? 1u : 0u);
        EXPECT_EQ (QVXVersionHelpers::getLastKnownVersion (&processor), c.followed ? "1.4.0" : "1.3.5");
        EXPECT_EQ (QVXFolderManager::getUpdateChangelog ("1.4.0").existsAsFile(), c.followed);

        if (! c.followed)
        {
            EXPECT_TRUE (allFilesBelow (QVXFolderManager::getUpdatesFolder()).isEmpty());
        }
    }
}

TEST_F (QVXRedirectTest, AnInstallerComesOnlyFromAnAcceptedAddress)
{
    // The offer is served without a redirect here. The job learns the package address from it, and
    // only that address redirects.
    server.setReply (latestPath, Reply::json (offerBody (server.getBaseUrl() + packagePath)));
    serveEverywhere (Reply::text (200, "package"));
    const auto installer = QVXCheckForUpdateJob::getInstallerFile ("1.4.0");

    for (const auto& c : redirectCases)
    {
        SCOPED_TRACE (c.name);
        clearNotices();
        // Removes the package of the previous followed case, which would otherwise make the file
        // check fail for a refused one.
        QVXFolderManager::getUpdatesFolder().deleteRecursively();
        server.setReply (packagePath, Reply::redirect (location (c)));

        QVXDownloadUpdateJob (&processor).runJob();
        QVXTestMessageThread::get().flush();

        EXPECT_EQ (connectionsElsewhere(), 0);
        EXPECT_EQ (installer.existsAsFile(), c.followed);
        EXPECT_EQ (noticesOf<QVXIssues::InstallNewVersion>().size(), c.followed ? 1u : 0u);

        if (c.followed)
        {
            EXPECT_EQ (installer.loadFileAsString(), "package");
        }
        else
        {
            // Checks the whole version folder, so a partial file or a size record left beside the
            // package would fail as well.
            EXPECT_TRUE (allFilesBelow (installer.getParentDirectory()).isEmpty());
            // A lower bound, because the log keeps growing over the cases.
            EXPECT_GE (countLogLines ("redirect not followed"), 1);
        }
    }
}
