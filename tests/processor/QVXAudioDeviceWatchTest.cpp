/*
 * Drives an audio device watch through loss, retry and recovery of a mock device, using a clock
 * that moves only when a test moves it. The test body steers the mock through shared controls,
 * waits for its real audio thread to reach the wanted state, then advances the clock and has the
 * watch check once on the message thread. Results are read from the device manager, the queued
 * issues, the log file and the mock's open and close counters. A check has to follow the thread's
 * change of state, so the helpers wait first and move the clock second. The last test needs none
 * of this: it compares stored device choices as XML.
 */
#include "framework/processor/QVXAudioDeviceWatch.h"

#include "framework/core/QVXActionableIssueManager.h"
#include "framework/core/QVXIssues.h"
#include "framework/core/QVXLogger.h"
#include "framework/platform/QVXStallSafeAudioDevice.h"
#include "framework/platform/QVXStallSafeAudioDeviceType.h"
#include "tests/support/QVXMockAudioDevice.h"
#include "tests/support/QVXTemporarySupportFolder.h"
#include "tests/support/QVXTestMessageThread.h"
#include "tests/support/QVXTestProcessor.h"
#include "tests/support/QVXTestServices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace
{
/** The Standalone's arrangement: a manager whose mock type was made stall-safe, with the device open,
    and a watch on it whose clock the test moves. Everything runs on the test process's message thread. */
class QVXAudioDeviceWatchTest : public testing::Test
{
protected:
    // A retry interval of 2000 ms is what the log messages below print as "2.0 s". The check
    // interval is an hour, so checks come from checkAfter() alone and the tests decide exactly
    // when each one happens.
    static constexpr QVXAudioDeviceWatch::Timing timing { 3000, 2000, 3600000 };   // the timer never fires here

    void SetUp() override
    {
        // An ASSERT that fails inside the lambda leaves only the lambda, so the device is checked
        // once more outside. That check also fails for a device that is open but not stall-safe,
        // because device() casts.
        ASSERT_TRUE (qvxOnMessageThread ([this]
        {
            services.addBus();
            services.addInMemoryGlobalInfo();
            issues = &services.addIssueManager();
            services.addLogger();

            // Device types made here share the fixture's controls, which is how a test can still
            // steer a device that the watch opens later by itself.
            manager = std::make_unique<QVXMockAudioDeviceManager> ([this] (juce::OwnedArray<juce::AudioIODeviceType>& types)
            {
                types.add (new QVXMockAudioDeviceType ("Mock", controls));
            });
            ASSERT_EQ (manager->initialise (2, 2, nullptr, true), juce::String());
            ASSERT_TRUE (QVXStallSafeAudioDeviceType::makeStallSafe (*manager, "Mock"));
            manager->addAudioCallback (&client);
            // JUCE returns null here while no device was explicitly chosen, so later comparisons
            // have to accept null on both sides.
            choiceAtStart = manager->createStateXml();

            watch = makeWatch();
        }));
        ASSERT_NE (device(), nullptr);
    }

    void TearDown() override
    {
        // Stalled threads are woken and ended before the manager goes, so that no mock thread is
        // still held while devices are destroyed.
        controls->wake();
        controls->endThreads();

        qvxOnMessageThread ([this]
        {
            // The watch holds a reference to the manager and the manager a pointer to the client,
            // so they are taken apart in that order. The services go last, after which the issues
            // pointer dangles.
            watch.reset();
            manager->removeAudioCallback (&client);
            manager.reset();
            services.destroy();
        });
    }

    /** Message thread. A watch as the Standalone makes it after its start. */
    std::unique_ptr<QVXAudioDeviceWatch> makeWatch()
    {
        // The clock is passed as a function that reads nowMs at each call, so moving nowMs is
        // enough to move time for a watch that already exists.
        return std::make_unique<QVXAudioDeviceWatch> (*manager, [this] { return &processor; },
                                                      [this] { ++settingsOpened; }, timing, [this] { return nowMs; });
    }

    // Null has two meanings: no device is open, or the open one is not a stall-safe device.
    QVXStallSafeAudioDevice* device() const
    {
        return dynamic_cast<QVXStallSafeAudioDevice*> (manager->getCurrentAudioDevice());
    }

    /** Moves the clock, then lets the watch check once. */
    void checkAfter (std::int64_t ms)
    {
        // Written on the test's thread and read by the watch on the message thread. That is no
        // race, because the write comes before the call is handed over and no timer check runs in
        // between.
        nowMs += ms;
        ASSERT_TRUE (qvxOnMessageThread ([this] { watch->check(); }));
    }

    /** A healthy device delivers between two checks, however far apart they are on the clock. */
    void checkAfterNewBlocks (std::int64_t ms)
    {
        // Needs an open device whose thread is running: with a stalled one the wait runs out. A
        // failed ASSERT returns from this helper only, and the test goes on after it.
        auto* open = device();
        ASSERT_NE (open, nullptr);
        const auto delivered = open->getNumBlocksDelivered();
        ASSERT_TRUE (qvxWaitUntil ([&] { return open->getNumBlocksDelivered() > delivered; }));
        checkAfter (ms);
    }

    // Takes the device from playing to lost. It needs a device that is open and delivering, so a
    // test can call it again only after the device has come back.
    void loseTheDevice()
    {
        // Starts from a check that saw new blocks, so the silence measured below begins here and
        // not at some earlier check.
        checkAfterNewBlocks (0);
        // A device parked earlier keeps its thread stalled: only the one running now is waited for.
        const auto stalledBefore = controls->threadsStalled.load();
        controls->stall();
        ASSERT_TRUE (qvxWaitUntil ([&] { return controls->threadsStalled == stalledBefore + 1; }));
        checkAfter (0);                      // the blocks counted up to the stall
        // The previous check noted the final block count. With 3000 ms more on the clock and the
        // same count, the limit is reached exactly and the watch gives the device up.
        checkAfter (timing.stallMs);
        ASSERT_TRUE (watch->isDeviceLost());
    }

    // Null when no such notice is queued; with several, the last one in the list. EXPECT is used
    // because an ASSERT cannot return from a function that has a result.
    std::shared_ptr<QVXIssues::AudioDeviceStopped> queuedNotice() const
    {
        std::shared_ptr<QVXIssues::AudioDeviceStopped> found;
        EXPECT_TRUE (qvxOnMessageThread ([&]
        {
            for (const auto& issue : issues->getAllIssues())
                if (auto notice = std::dynamic_pointer_cast<QVXIssues::AudioDeviceStopped> (issue))
                    found = notice;
        }));
        return found;
    }

    // Counts issues of all kinds, so a result of 1 next to a queued notice also shows that nothing
    // else was queued.
    int numQueued() const
    {
        int count = 0;
        EXPECT_TRUE (qvxOnMessageThread ([&] { count = issues->getNumIssues(); }));
        return count;
    }

    // Reads the whole log again at each call and matches case-sensitively, so the counts cover
    // everything logged since the file was made, not just the latest step.
    static juce::StringArray logLines (const juce::String& containing)
    {
        juce::StringArray lines;
        lines.addLines (QVXLogger::getLogFile().loadFileAsString());
        juce::StringArray found;
        for (const auto& line : lines)
            if (line.contains (containing))
                found.add (line);
        return found;
    }

    QVXTemporarySupportFolder supportFolder;
    // Declared before the services, which are built from it and so have to be destroyed first.
    QVXTestProcessor processor;
    QVXTestServices services { processor };
    // Not owned: it points into the services and is valid until TearDown() destroys them.
    QVXActionableIssueManager* issues = nullptr;
    std::shared_ptr<QVXMockAudioControls> controls = std::make_shared<QVXMockAudioControls>();
    QVXRecordingAudioCallback client;
    std::unique_ptr<QVXMockAudioDeviceManager> manager;
    std::unique_ptr<juce::XmlElement> choiceAtStart;
    std::unique_ptr<QVXAudioDeviceWatch> watch;
    std::int64_t nowMs = 1000000;
    int settingsOpened = 0;
};
} // namespace

// Finds the edge of the stall limit: after the last new block is noted, 2999 ms of silence is
// still no loss, and 1 ms more is.
TEST_F (QVXAudioDeviceWatchTest, TellsAndLogsADeviceThatStopsDeliveringAndClosesIt)
{
    // Each step is 4000 ms, longer than the 3000 ms limit, yet new blocks arrived before each
    // check. Time between checks alone must not count as a stall.
    for (int i = 0; i < 3; ++i)
        checkAfterNewBlocks (timing.stallMs + 1000);   // slow checks of a device that delivers
    EXPECT_FALSE (watch->isDeviceLost());
    EXPECT_EQ (numQueued(), 0);

    controls->opensFail = true;   // gone for good: every attempt to open it again fails
    // The steps of loseTheDevice() are written out here because the test has to look at the state
    // between them, just below the limit.
    checkAfterNewBlocks (0);
    controls->stall();
    ASSERT_TRUE (qvxWaitUntil ([&] { return controls->threadsStalled == 1; }));
    checkAfter (0);
    checkAfter (timing.stallMs - 1);
    EXPECT_FALSE (watch->isDeviceLost());
    EXPECT_EQ (numQueued(), 0);

    checkAfter (1);
    EXPECT_TRUE (watch->isDeviceLost());
    EXPECT_EQ (manager->getCurrentAudioDevice(), nullptr);
    // Giving up a stalled device must not close it while its thread is held; the mock counts
    // closes made in that state.
    EXPECT_EQ (controls->closesUnderStalledThread.load(), 0);

    const auto notice = queuedNotice();
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->getSubMessageToUser(),
               "The Mock device \"Mock Out\" stopped delivering audio.");
    const auto warnings = logLines ("[WARN ] Audio stopped: the Mock device \"Mock Out\" delivered nothing");
    EXPECT_EQ (warnings.size(), 1) << QVXLogger::getLogFile().loadFileAsString();

    // Five failed attempts over 10 s of clock time must add neither a second notice nor a second
    // log line.
    for (int i = 0; i < 5; ++i)
        checkAfter (timing.retryMs);
    EXPECT_EQ (numQueued(), 1) << "told more than once";
    EXPECT_EQ (logLines ("Audio stopped").size(), 1);

    const auto buttons = notice->getButtonDescriptions();
    // An ASSERT, because the lines below index into the list.
    ASSERT_EQ (buttons.size(), 2u);
    EXPECT_EQ (buttons[0].label, "Audio Settings");
    ASSERT_TRUE (qvxOnMessageThread ([&] { EXPECT_TRUE (buttons[0].action()); }));
    EXPECT_EQ (settingsOpened, 1);
}

// Blocks keep coming from a device whose every write fails and "recovers" at once (ALSA's pipewire
// plugin with its sound server gone), faster than real time: it is as lost as one that delivers
// nothing, closed (its thread runs, so nothing is parked) and opened again once it works.
TEST_F (QVXAudioDeviceWatchTest, TellsADeviceWhoseBlocksAllFailClosesItAndOpensItAgainOnceItWorks)
{
    controls->opensFail = true;   // the server is gone: attempts fail until it is back
    controls->blockIntervalUs = 0;
    const auto closesBefore = controls->closes.load();
    const auto parkedBefore = QVXStallSafeAudioDevice::getNumParkedDevices();

    // The failing has to be measurable before the check. Unlike a stall, it needs no time on the
    // clock: the first check that sees it gives the device up, even though new blocks have just
    // arrived.
    ASSERT_TRUE (qvxWaitUntil ([&] { return device()->getRunawayPace() > 0.0f; }));

    checkAfterNewBlocks (timing.checkMs);
    ASSERT_TRUE (watch->isDeviceLost()) << "blocks that all fail counted as audio";
    EXPECT_EQ (manager->getCurrentAudioDevice(), nullptr);
    // An ordinary close, made exactly once. The parked count below stays the same because the
    // device's thread was able to end.
    EXPECT_EQ (controls->closes.load(), closesBefore + 1);
    EXPECT_EQ (controls->closesUnderStalledThread.load(), 0);
    EXPECT_EQ (QVXStallSafeAudioDevice::getNumParkedDevices(), parkedBefore);

    const auto notice = queuedNotice();
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->getSubMessageToUser(), "The Mock device \"Mock Out\" stopped delivering audio.");
    EXPECT_NE (notice->getPromptToUser().indexOf ("restarts when it returns"), -1);
    const auto warnings = logLines ("[WARN ] Audio stopped: the Mock device \"Mock Out\" failed every block: they came ");
    ASSERT_EQ (warnings.size(), 1) << QVXLogger::getLogFile().loadFileAsString();
    // The measured pace depends on the machine, so only the words after the number are compared.
    EXPECT_NE (warnings[0].indexOf ("times faster than real time"), -1) << warnings[0];

    const auto opensAtLoss = controls->opens.load();
    // The mock's counter includes opens that fail, so one retry interval adds exactly one although
    // no device results.
    checkAfter (timing.retryMs);
    EXPECT_EQ (controls->opens.load(), opensAtLoss + 1);
    EXPECT_TRUE (watch->isDeviceLost());

    // The block interval is restored before opens succeed, so the device opened next does not run
    // away at once.
    controls->blockIntervalUs = 1000;   // the server is back
    controls->opensFail = false;
    checkAfter (timing.retryMs);
    ASSERT_NE (device(), nullptr);
    EXPECT_FALSE (watch->isDeviceLost());
    EXPECT_TRUE (queuedNotice() == nullptr);
    EXPECT_EQ (logLines ("[INFO ] Audio restarted: the Mock device \"Mock Out\" is open again.").size(), 1);
    // The client was added once in SetUp() and never again, so new blocks here show that it is
    // still attached after the watch's own restart.
    const auto heard = client.blocks.load();
    EXPECT_TRUE (qvxWaitUntil ([&] { return client.blocks > heard + 20; }));
    for (int i = 0; i < 3; ++i)
        checkAfterNewBlocks (timing.checkMs);
    EXPECT_FALSE (watch->isDeviceLost());
    EXPECT_EQ (logLines ("Audio stopped").size(), 1);
}

// A device that opens and at once fails every block again (one that runs without a clock) would be
// closed and opened again for good: the first attempt that opens it ends the attempts.
TEST_F (QVXAudioDeviceWatchTest, AnAttemptWhoseDeviceFailsEveryBlockAtOnceEndsTheAttemptsAndSaysSo)
{
    // Opens are left working here, unlike in the test before: the attempt has to succeed for its
    // device to fail afterwards.
    controls->blockIntervalUs = 0;
    ASSERT_TRUE (qvxWaitUntil ([&] { return device()->getRunawayPace() > 0.0f; }));
    checkAfterNewBlocks (timing.checkMs);
    ASSERT_TRUE (watch->isDeviceLost());

    checkAfter (timing.retryMs);   // opened again, and failing again
    ASSERT_NE (device(), nullptr);
    ASSERT_TRUE (qvxWaitUntil ([&] { return device()->getRunawayPace() > 0.0f; }));
    // One millisecond short of the stall limit, and with new blocks arriving, so the stall rule
    // cannot be what ends this device. Only its failing blocks can.
    checkAfterNewBlocks (timing.stallMs - 1);
    EXPECT_TRUE (watch->isDeviceLost());
    EXPECT_EQ (manager->getCurrentAudioDevice(), nullptr);

    const auto opens = controls->opens.load();
    for (int i = 0; i < 3; ++i)
        checkAfter (timing.retryMs);
    EXPECT_EQ (controls->opens.load(), opens) << "closed and opened again for good";
    EXPECT_EQ (logLines ("[WARN ] Audio not restarted: the Mock device \"Mock Out\" opened again but failed every block").size(), 1)
        << QVXLogger::getLogFile().loadFileAsString();
    // An ASSERT, because the notice is dereferenced below.
    ASSERT_NE (queuedNotice(), nullptr);
    EXPECT_EQ (numQueued(), 1);
    EXPECT_EQ (queuedNotice()->getPromptToUser().indexOf ("restarts when it returns"), -1) << "it promises what no longer happens";
}

TEST_F (QVXAudioDeviceWatchTest, OpensTheLostDeviceAgainByItselfOnceItAnswersLeavingTheUsersChoiceAlone)
{
    controls->opensFail = true;
    loseTheDevice();
    const auto opensAtLoss = controls->opens.load();

    // The first attempt is due 2000 ms after the loss: at 1999 ms the open counter has not moved,
    // and 1 ms later it has gone up by one.
    checkAfter (timing.retryMs - 1);
    EXPECT_EQ (controls->opens.load(), opensAtLoss) << "tried again too soon";
    checkAfter (1);
    EXPECT_EQ (controls->opens.load(), opensAtLoss + 1);
    EXPECT_TRUE (watch->isDeviceLost());
    EXPECT_NE (queuedNotice(), nullptr);

    controls->opensFail = false;   // the sound server is back
    checkAfter (timing.retryMs);
    ASSERT_NE (device(), nullptr);
    EXPECT_FALSE (watch->isDeviceLost());
    EXPECT_TRUE (queuedNotice() == nullptr) << "the notice stayed after the device came back";
    EXPECT_EQ (logLines ("[INFO ] Audio restarted: the Mock device \"Mock Out\" is open again.").size(), 1);

    std::unique_ptr<juce::XmlElement> choice;
    ASSERT_TRUE (qvxOnMessageThread ([&] { choice = manager->createStateXml(); }));
    // Equal means both null or both the same XML, here with the attributes in the same order.
    // Comparing the pointers for null first keeps a missing choice from being dereferenced.
    EXPECT_TRUE ((choice == nullptr && choiceAtStart == nullptr)
                 || (choice != nullptr && choiceAtStart != nullptr && choice->isEquivalentTo (choiceAtStart.get(), false)))
        << "an attempt of the watch's was stored as the user's choice";

    // Watched again: a second stall is told again.
    loseTheDevice();
    EXPECT_NE (queuedNotice(), nullptr);
}

TEST_F (QVXAudioDeviceWatchTest, AChoiceInTheAudioSettingsRestartsTheDeviceOrEndsTheAttempts)
{
    struct Case
    {
        const char* name;
        juce::String outputName;   // what the user picks; empty for none
        bool playsAfterwards;
    };

    // Both cases run on one fixture, and loseTheDevice() needs a playing device. The case that
    // leaves none open therefore has to come last.
    for (const auto& c : { Case { "the device chosen again", "Mock Out", true },
                           Case { "no device chosen", {}, false } })
    {
        SCOPED_TRACE (c.name);
        controls->opensFail = true;
        loseTheDevice();

        controls->opensFail = false;
        ASSERT_TRUE (qvxOnMessageThread ([&]
        {
            // As the settings panel does it.
            auto setup = manager->getAudioDeviceSetup();
            setup.outputDeviceName = c.outputName;
            // With both names empty the manager opens nothing and reports no error, so the same
            // expectation holds for both cases.
            setup.inputDeviceName = c.outputName.isEmpty() ? juce::String() : juce::String ("Mock In");
            // The second argument marks the setup as the user's own choice, which is what sets it
            // apart from an attempt by the watch.
            EXPECT_EQ (manager->setAudioDeviceSetup (setup, true), juce::String());
        }));
        const auto opensAfterChoice = controls->opens.load();

        // The watch learns of the choice at a check; no time has to pass for it.
        checkAfter (0);
        for (int i = 0; i < 3; ++i)
        {
            // The three steps add up to 6000 ms, twice the stall limit, so an open device must be
            // seen delivering between them. With no device there is nothing to wait for.
            if (device() != nullptr)
                checkAfterNewBlocks (timing.retryMs);
            else
                checkAfter (timing.retryMs);
        }

        EXPECT_FALSE (watch->isDeviceLost());
        EXPECT_TRUE (queuedNotice() == nullptr);
        EXPECT_EQ (controls->opens.load(), opensAfterChoice) << "the watch opened a device after the user's choice";
        EXPECT_EQ (device() != nullptr, c.playsAfterwards);
    }
}

TEST_F (QVXAudioDeviceWatchTest, AnAttemptWhoseDeviceOpensButDeliversNothingEndsTheAttemptsAndSaysSo)
{
    controls->opensFail = true;
    loseTheDevice();
    EXPECT_NE (queuedNotice()->getPromptToUser().indexOf ("restarts when it returns"), -1);

    // The server accepts again but hangs: the attempt's device is parked as the lost one was.
    controls->opensFail = false;
    // The open itself succeeds and only the blocks are missing, so the failure shows after the
    // attempt, not as an error from it.
    controls->threadNeverDelivers = true;
    const auto parkedBefore = QVXStallSafeAudioDevice::getNumParkedDevices();
    const auto opensBefore = controls->opens.load();
    // Five checks 2000 ms apart span 10 s: enough for one attempt to open the device, for 3000 ms
    // to pass without a block, and for further attempts to show up if they were still being made.
    for (int i = 0; i < 5; ++i)
        checkAfter (timing.retryMs);

    EXPECT_EQ (controls->opens.load(), opensBefore + 1) << "each attempt holds the message thread and parks one more device";
    EXPECT_EQ (QVXStallSafeAudioDevice::getNumParkedDevices(), parkedBefore + 1);
    EXPECT_TRUE (watch->isDeviceLost());
    EXPECT_EQ (logLines ("[WARN ] Audio not restarted: the Mock device \"Mock Out\" opened again but delivered nothing.").size(), 1)
        << QVXLogger::getLogFile().loadFileAsString();
    ASSERT_NE (queuedNotice(), nullptr);
    EXPECT_EQ (numQueued(), 1);
    EXPECT_EQ (queuedNotice()->getPromptToUser().indexOf ("restarts when it returns"), -1) << "it promises what no longer happens";

    // The audio settings still start it.
    controls->threadNeverDelivers = false;
    ASSERT_TRUE (qvxOnMessageThread ([&]
    {
        auto setup = manager->getAudioDeviceSetup();
        setup.outputDeviceName = "Mock Out";
        setup.inputDeviceName = "Mock In";
        EXPECT_EQ (manager->setAudioDeviceSetup (setup, true), juce::String());
    }));
    // The choice has already opened the device; this check is what lets the watch drop the lost
    // state and withdraw its notice.
    checkAfter (0);
    EXPECT_NE (device(), nullptr);
    EXPECT_FALSE (watch->isDeviceLost());
    EXPECT_TRUE (queuedNotice() == nullptr);
}

// The start's device open: logged, and watched as any open device.
TEST_F (QVXAudioDeviceWatchTest, ADeviceOpenAtTheStartIsLoggedAndALossOfItIsARestart)
{
    // An empty error together with an open device reports a start that worked.
    ASSERT_TRUE (qvxOnMessageThread ([this] { watch->startAttempted (manager->getAudioDeviceSetup(), {}); }));
    EXPECT_EQ (logLines ("[INFO ] Audio started: the Mock device \"Mock Out\" is open (").size(), 1)
        << QVXLogger::getLogFile().loadFileAsString();
    EXPECT_FALSE (watch->isDeviceLost());
    EXPECT_EQ (numQueued(), 0);

    // A device that has played since the start is logged as restarted when it returns, not as
    // started, which is the wording for one that never opened.
    loseTheDevice();
    checkAfter (timing.retryMs);
    ASSERT_NE (device(), nullptr);
    EXPECT_EQ (logLines ("[INFO ] Audio restarted: the Mock device \"Mock Out\" is open again.").size(), 1);
}

// A device that cannot be opened as the program starts (its sound server not running yet, gone while
// it opened, slow to answer) is told once, naming it and why, and opened by itself once it answers.
TEST_F (QVXAudioDeviceWatchTest, ADeviceThatCannotBeOpenedAtTheStartIsToldOnceAndOpenedByItselfOnceItAnswers)
{
    struct Case
    {
        const char* name;
        bool answers;      // false: the device is not made within the probe limit
        const char* why;   // what the notice and the log say
    };

    // The second case begins with the device that the first one got back, and closes it again as
    // part of its own start.
    for (const auto& c : { Case { "refused", true, "The device \"Mock Out\" is not available." },
                           // JUCE's manager answers "Can't open the audio device!", and advice about other
                           // programs that holds for no device made through a sound server.
                           Case { "not answering", false, "it did not answer within 2.0 s of being asked (its sound server may"
                                                          " be stalled, or slow to let programs in)." } })
    {
        SCOPED_TRACE (c.name);
        std::unique_ptr<juce::XmlElement> choiceBefore;
        juce::AudioDeviceManager::AudioDeviceSetup asked;
        // Exactly one of the two faults is set: either the device is made and its open fails, or
        // making it hangs and no open is reached.
        controls->opensFail = c.answers;
        controls->createsHang = ! c.answers;
        ASSERT_TRUE (qvxOnMessageThread ([&]
        {
            // The start, as the Standalone makes it.
            asked = manager->getAudioDeviceSetup();
            choiceBefore = manager->createStateXml();
            manager->closeAudioDevice();
            // False: the start's own setup is not a choice by the user, so the stored state stays
            // what it was and can be compared at the end.
            const auto error = manager->setAudioDeviceSetup (asked, false);
            ASSERT_EQ (manager->getCurrentAudioDevice(), nullptr);
            // A fresh watch for each case, so nothing it learned about an earlier device carries
            // over. It is made while the device is closed, as at a failed start.
            watch = makeWatch();
            watch->startAttempted (asked, error);
        }));

        if (! c.answers)
        {
            controls->releaseCreates();   // it answers, and then refuses to open until the server is up
            controls->opensFail = true;
            // The hung request finishes on its own time. Until the type lists the device again, an
            // attempt would not reach the mock's open and the counts below would be off.
            ASSERT_TRUE (qvxWaitUntil ([&]
            {
                // Starts as true, so a call that did not run, or a missing type, keeps the wait
                // going instead of ending it early.
                auto leftOut = true;
                EXPECT_TRUE (qvxOnMessageThread ([&]
                {
                    auto* type = dynamic_cast<QVXStallSafeAudioDeviceType*> (manager->getCurrentDeviceTypeObject());
                    leftOut = type == nullptr || type->getWhyLeftOut ("Mock Out").isNotEmpty();
                }));
                return ! leftOut;
            }));
        }

        // No check has run since the start: the report of the failed start alone puts the watch
        // into the lost state.
        EXPECT_TRUE (watch->isDeviceLost());
        const auto notice = queuedNotice();
        ASSERT_NE (notice, nullptr);
        EXPECT_EQ (notice->getSubMessageToUser(), juce::String ("The Mock device \"Mock Out\" could not be opened: ") + c.why);
        EXPECT_NE (notice->getPromptToUser().indexOf ("starts once it answers"), -1) << notice->getPromptToUser();
        const auto told = "[WARN ] Audio not started: the Mock device \"Mock Out\" could not be opened: " + juce::String (c.why)
                          + " It is opened every 2.0 s until it answers";
        EXPECT_EQ (logLines (told).size(), 1) << QVXLogger::getLogFile().loadFileAsString();

        const auto opensAtStart = controls->opens.load();
        checkAfter (timing.retryMs - 1);
        EXPECT_EQ (controls->opens.load(), opensAtStart) << "tried again too soon";
        for (int i = 1; i <= 4; ++i)
        {
            // The first step is 1 ms because 1999 ms have already passed. Attempts thus fall at
            // 2000, 4000, 6000 and 8000 ms after the start, and the counter rises by one at each.
            checkAfter (i == 1 ? 1 : timing.retryMs);
            EXPECT_EQ (controls->opens.load(), opensAtStart + i);
        }
        EXPECT_TRUE (watch->isDeviceLost());
        EXPECT_EQ (numQueued(), 1) << "told more than once";
        EXPECT_EQ (logLines ("Audio not started").size(), 1) << "each attempt logged";

        controls->opensFail = false;   // the sound server is up
        // Read while no device is open, so blocks beyond this number can only come from the device
        // opened next.
        const auto heard = client.blocks.load();
        checkAfter (timing.retryMs);
        ASSERT_NE (device(), nullptr);
        EXPECT_TRUE (qvxWaitUntil ([&] { return client.blocks > heard + 20; })) << "no audio flows";
        EXPECT_FALSE (watch->isDeviceLost());
        EXPECT_TRUE (queuedNotice() == nullptr) << "the notice stayed once the device played";
        EXPECT_EQ (logLines ("[INFO ] Audio started: the Mock device \"Mock Out\" is open (").size(), 1);

        std::unique_ptr<juce::XmlElement> choice;
        ASSERT_TRUE (qvxOnMessageThread ([&] { choice = manager->createStateXml(); }));
        EXPECT_TRUE ((choice == nullptr && choiceBefore == nullptr)
                     || (choice != nullptr && choiceBefore != nullptr && choice->isEquivalentTo (choiceBefore.get(), false)))
            << "an attempt of the watch's was stored as the user's choice";

        // The next case starts from a fresh log.
        ASSERT_TRUE (QVXLogger::getLogFile().deleteFile());
    }
}

// A machine without audio: its type lists no device, so there is nothing to try again.
TEST_F (QVXAudioDeviceWatchTest, AStartWithNoDeviceListedIsToldOnceAndTriesNothing)
{
    ASSERT_TRUE (qvxOnMessageThread ([this]
    {
        manager->closeAudioDevice();
        // An empty setup with an empty error: there is neither a device to name nor a reason to
        // quote, and the notice has to say so.
        watch->startAttempted (juce::AudioDeviceManager::AudioDeviceSetup(), {});
    }));

    const auto notice = queuedNotice();
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->getSubMessageToUser(), "No Mock device could be opened: none is listed.");
    EXPECT_EQ (notice->getPromptToUser().indexOf ("starts once it answers"), -1) << "it promises what never happens";
    EXPECT_EQ (logLines ("[WARN ] Audio not started: no Mock device could be opened: none is listed.").size(), 1)
        << QVXLogger::getLogFile().loadFileAsString();

    // Opens are not made to fail here, so an attempt would succeed and be counted; the unchanged
    // number shows that none was made.
    const auto opens = controls->opens.load();
    for (int i = 0; i < 5; ++i)
        checkAfter (timing.retryMs);
    EXPECT_EQ (controls->opens.load(), opens);
    EXPECT_EQ (numQueued(), 1);
    EXPECT_EQ (logLines ("Audio not started").size(), 1);
}

// Calls a static function on parsed XML alone, so it needs neither the fixture nor a message
// thread.
TEST (QVXAudioDeviceWatchChoiceTest, OnlyAnotherDeviceTypeOrDeviceIsAnotherChoice)
{
    const auto parse = [] (const char* text) { return juce::parseXML (juce::String (text)); };
    const auto before = parse (R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="Out" audioInputDeviceName="In"
                                               audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>)");

    struct Case
    {
        const char* name;
        const char* choice;   // null: nothing chosen
        bool other;
    };

    // Only the type, output and input names decide. Missing rate and block size or added MIDI
    // entries leave the choice the same, while an empty device name counts as a different one.
    for (const auto& c : { Case { "nothing chosen", nullptr, false },
                           Case { "the same", R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="Out" audioInputDeviceName="In"
                                                  audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>)", false },
                           // What a MIDI choice writes while the device is closed: no rate, block size or channels.
                           Case { "a MIDI input", R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="Out" audioInputDeviceName="In">
                                                      <MIDIINPUT name="Keys" identifier="20-0"/></DEVICESETUP>)", false },
                           Case { "a MIDI output", R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="Out" audioInputDeviceName="In"
                                                       defaultMidiOutput="Synth" defaultMidiOutputDevice="24-0"/>)", false },
                           Case { "another output", R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="Other" audioInputDeviceName="In"/>)", true },
                           Case { "no output", R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="" audioInputDeviceName="In"/>)", true },
                           Case { "another input", R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="Out" audioInputDeviceName=""/>)", true },
                           Case { "another type", R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="Out" audioInputDeviceName="In"/>)", true } })
    {
        SCOPED_TRACE (c.name);
        const auto choice = c.choice != nullptr ? parse (c.choice) : nullptr;
        // The stored choice may be null and then counts as no other choice. The earlier one is
        // passed by reference and has to exist.
        EXPECT_EQ (QVXAudioDeviceWatch::choosesOtherDevices (choice.get(), *before), c.other);
    }
}
