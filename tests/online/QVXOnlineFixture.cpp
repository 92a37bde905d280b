/*
 * Builds one instance's online services around a loopback server, records what their message bus
 * delivers, and takes everything down after the test. SetUp() creates the services on the message
 * thread and keeps plain pointers to them, then a listener appends each delivery of a chosen id to
 * one list guarded by a mutex. Tests read that list from their own thread, through helpers that
 * take the same lock. TearDown() stops the jobs, drops the listener, then the services, and
 * restores the web API last.
 */
#include "tests/online/QVXOnlineFixture.h"

#include "framework/constants/QVXGlobalInfoDefines.h"
#include "framework/constants/QVXIssueMessageIDs.h"
#include "framework/constants/QVXOnlineMessageIDs.h"
#include "framework/core/QVXActionableIssueManager.h"
#include "framework/core/QVXGlobalInfo.h"
#include "framework/core/QVXIssues.h"
#include "framework/core/QVXLogger.h"
#include "framework/core/QVXMessageListener.h"
#include "framework/core/QVXMessageManager.h"
#include "framework/core/QVXThreadPoolManager.h"
#include "framework/online/QVXCheckForUpdateJob.h"
#include "framework/online/QVXInstallerRecord.h"
#include "framework/online/QVXRequestManager.h"
#include "tests/support/QVXLoopbackWebApi.h"
#include "tests/support/QVXTestMessageThread.h"

void QVXOnlineFixture::SetUp()
{
    ASSERT_GT (server.getPort(), 0);
    // Comes before any service exists, so none of them starts out with another base address.
    ASSERT_TRUE (qvxPointWebApiAt (server.getBaseUrl()));

    onMessageThread ([this]
    {
        bus = &services.addBus();
        globalInfo = &services.addGlobalInfo();
        issueManager = &services.addIssueManager();
        logger = &services.addLogger();
        pools = &services.addThreadPools();
        requestManager = &services.addRequestManager();

        recorder = std::make_unique<QVXMessageListener> (&processor);
        recorder->mCallback = [this] (const QVXMessage* message)
        {
            // The test's thread may be reading the list while a message arrives, so the writing
            // side takes the lock too.
            const std::lock_guard<std::mutex> lock (recordedMutex);
            recorded.emplace_back (message->mId, message->mValue1);
        };

        // Only these ids reach the list: waitForMessage() on another id runs into its time-out,
        // and countMessages() gives 0.
        for (const auto& id : { QVXOnlineMessageIDs::NETWORKING_REQUESTS_STARTED, QVXOnlineMessageIDs::REQUEST_FINISHED,
                                QVXOnlineMessageIDs::ALL_NETWORKING_REQUESTS_COMPLETED,
                                QVXOnlineMessageIDs::NETWORK_CONNECTION_GAINED, QVXOnlineMessageIDs::NETWORK_CONNECTION_LOST,
                                QVXOnlineMessageIDs::INSTALLER_DOWNLOAD_STARTED,
                                QVXOnlineMessageIDs::INSTALLER_DOWNLOAD_FINISHED,
                                QVXOnlineMessageIDs::HIDE_ACTIONABLE_ISSUE_POPUP,
                                QVXIssueMessageIDs::SHOW_ACTIONABLE_ISSUE_POPUP })
            recorder->listenToMessage (id);
    });
}

void QVXOnlineFixture::TearDown()
{
    onMessageThread ([this]
    {
        // Still null when an assertion in SetUp() failed early, because GoogleTest calls
        // TearDown() even then. Jobs are stopped first, while the services they use still exist.
        if (pools != nullptr)
            pools->stopAllJobs();

        // The listener goes before the services, so it does not outlive the bus it listens to.
        recorder.reset();
        services.destroy();
        requestManager = nullptr;
        pools = nullptr;
        logger = nullptr;
        issueManager = nullptr;
        globalInfo = nullptr;
        bus = nullptr;
    });

    qvxRestoreLoopbackWebApi();
}

void QVXOnlineFixture::onMessageThread (std::function<void()> fn)
{
    qvxOnMessageThread (std::move (fn));
}

std::vector<juce::String> QVXOnlineFixture::messages()
{
    // Flushed before locking: the recording callback needs the same mutex, so a flush under the
    // lock would wait for itself.
    QVXTestMessageThread::get().flush();
    const std::lock_guard<std::mutex> lock (recordedMutex);
    std::vector<juce::String> ids;
    for (const auto& entry : recorded)
        ids.push_back (entry.first);
    return ids;
}

int QVXOnlineFixture::countMessages (const juce::String& id)
{
    const auto ids = messages();
    return static_cast<int> (std::count (ids.begin(), ids.end(), id));
}

std::vector<juce::var> QVXOnlineFixture::firstValuesOf (const juce::String& id)
{
    QVXTestMessageThread::get().flush();
    const std::lock_guard<std::mutex> lock (recordedMutex);
    std::vector<juce::var> values;
    for (const auto& entry : recorded)
        if (entry.first == id)
            values.push_back (entry.second);
    return values;
}

bool QVXOnlineFixture::waitForMessage (const juce::String& id, int n, int timeoutMs)
{
    // Counts from the start of the test or the last clearMessages(), so an earlier delivery can
    // satisfy the wait at once. The lock is taken anew for each check, which lets the callback
    // record in between.
    return qvxWaitUntil ([&]
    {
        const std::lock_guard<std::mutex> lock (recordedMutex);
        return std::count_if (recorded.begin(), recorded.end(), [&] (const auto& e) { return e.first == id; }) >= n;
    }, timeoutMs);
}

void QVXOnlineFixture::clearMessages()
{
    // Messages already on their way are delivered first and dropped with the rest, instead of
    // turning up after the clear.
    QVXTestMessageThread::get().flush();
    const std::lock_guard<std::mutex> lock (recordedMutex);
    recorded.clear();
}

std::vector<std::shared_ptr<QVXIssues::IssueBase>> QVXOnlineFixture::notices()
{
    // Works on a copy, so a caller may remove notices from the queue while looping over the
    // result.
    const auto queue = issueManager->getAllIssues();
    return { queue.begin(), queue.end() };
}

juce::String QVXOnlineFixture::logText()
{
    return QVXLogger::getLogFile().loadFileAsString();
}

int QVXOnlineFixture::countLogLines (const juce::String& text)
{
    int count = 0;
    // Scans the whole log, so counts add up over a test; a line holding the text twice counts
    // once.
    for (const auto& line : juce::StringArray::fromLines (logText()))
        if (line.contains (text))
            ++count;
    return count;
}

void QVXOnlineFixture::setLogLevel (QVXLogLevel level)
{
    onMessageThread ([this, level] { logger->setLogLevel (level); });
}

void QVXOnlineFixture::setSetting (const juce::Identifier& key, const juce::var& value)
{
    onMessageThread ([this, key, value] { globalInfo->setSetting (key, value); });
}

juce::var QVXOnlineFixture::getSetting (const juce::Identifier& key, const juce::var& fallback)
{
    return globalInfo->getSetting (key, fallback);
}

juce::String QVXOnlineFixture::address (const std::string& path) const
{
    return juce::String (server.getBaseUrl() + path);
}

juce::File QVXOnlineFixture::placeInstaller (const juce::String& version, const juce::String& content, bool recordedWhole)
{
    const auto installer = QVXCheckForUpdateJob::getInstallerFile (version);
    EXPECT_TRUE (installer.getParentDirectory().createDirectory());
    EXPECT_TRUE (installer.replaceWithText (content));

    if (recordedWhole)
    {
        // Comes after the write, since the record holds the size of the finished file.
        EXPECT_TRUE (QVXInstallerRecord::recordWhole (installer).wasOk());
    }

    return installer;
}
