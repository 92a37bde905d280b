#pragma once

#include "tests/support/QVXLoopbackHttpServer.h"
#include "tests/support/QVXTemporarySupportFolder.h"
#include "tests/support/QVXTestProcessor.h"
#include "tests/support/QVXTestServices.h"

#include "framework/core/QVXActionableIssueManager.h"
#include "framework/core/QVXGlobalInfo.h"
#include "framework/core/QVXIssues.h"
#include "framework/core/QVXLogLevel.h"
#include "framework/core/QVXLogger.h"
#include "framework/core/QVXMessageListener.h"
#include "framework/core/QVXMessageManager.h"
#include "framework/core/QVXThreadPoolManager.h"
#include "framework/online/QVXRequestManager.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

/** One instance's online services against a loopback server of the test's own: a temporary support
    folder, the real bus, settings, notice queue, thread pools, logger and request manager, created and
    destroyed on the test message thread. The web API's production base is the server's root, the
    staging base its "/staging" folder. Every bus message of interest is recorded. */
class QVXOnlineFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Runs fn on the message thread and waits for it. */
    void onMessageThread (std::function<void()> fn);

    /** Bus messages delivered so far (after flushing the message thread), in order. */
    std::vector<juce::String> messages();
    /** How many times id was delivered. */
    int countMessages (const juce::String& id);
    /** The first value of every delivery of id. */
    std::vector<juce::var> firstValuesOf (const juce::String& id);
    /** Waits until id has been delivered at least n times. */
    bool waitForMessage (const juce::String& id, int n = 1, int timeoutMs = 10000);
    void clearMessages();

    /** The queued notices, front first. */
    std::vector<std::shared_ptr<QVXIssues::IssueBase>> notices();
    /** The queued notices of type T. */
    template <typename T>
    std::vector<std::shared_ptr<T>> noticesOf()
    {
        std::vector<std::shared_ptr<T>> found;
        for (auto& notice : notices())
            if (auto typed = std::dynamic_pointer_cast<T> (notice))
                found.push_back (typed);
        return found;
    }

    /** The text the log file holds so far. */
    juce::String logText();
    /** Lines of the log file that contain text. */
    int countLogLines (const juce::String& text);
    void setLogLevel (QVXLogLevel level);

    void setSetting (const juce::Identifier& key, const juce::var& value);
    juce::var getSetting (const juce::Identifier& key, const juce::var& fallback = {});

    /** The server's address of a path. */
    juce::String address (const std::string& path) const;

    /** Puts an installer with this content in Updates/<version>/: as a finished download leaves it
        (its size recorded beside it) when recordedWhole, else as a file whose history is unknown. */
    juce::File placeInstaller (const juce::String& version, const juce::String& content, bool recordedWhole = true);

    QVXTemporarySupportFolder supportFolder;
    QVXLoopbackHttpServer server;
    QVXTestProcessor processor;
    QVXTestServices services { processor };

    // Owned by services.
    QVXMessageManager* bus = nullptr;
    QVXGlobalInfo* globalInfo = nullptr;
    QVXActionableIssueManager* issueManager = nullptr;
    QVXLogger* logger = nullptr;
    QVXThreadPoolManager* pools = nullptr;
    QVXRequestManager* requestManager = nullptr;

private:
    std::unique_ptr<QVXMessageListener> recorder;
    std::mutex recordedMutex;
    std::vector<std::pair<juce::String, juce::var>> recorded;
};
