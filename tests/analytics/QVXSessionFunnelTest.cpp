/*
 * Drives an analytics manager through whole sessions and checks the events a loopback server
 * receives, then checks the scoring function alone against a table. A typical session test opens a
 * funnel, feeds it edits, clicks or audio, moves the manual clock, ends the funnel and reads the
 * v3_session_end payload. The new-session flag must be set before the first activity, and opening
 * a funnel clears it, so tests that run several sessions set it again. Those tests also pick their
 * end event by an occurrence number, since the server keeps the earlier ones.
 */
#include "tests/analytics/QVXAnalyticsFixture.h"

#include "framework/constants/QVXMessageIDs.h"
#include "framework/constants/QVXSessionInfoDefines.h"
#include "framework/online/QVXEventOutbox.h"
#include "tests/support/QVXOverlap.h"
#include "tests/support/QVXTestMessageThread.h"

#include <functional>
#include <limits>
#include <thread>

namespace
{
bool isNewSession (QVXSessionInfo& sessionInfo)
{
    // A missing property reads as a void var, which converts to false.
    return static_cast<bool> (sessionInfo.tree.getProperty (QVXSessionInfoDefines::IsNewSession));
}
} // namespace

using QVXSessionFunnelTest = QVXAnalyticsFixture;

TEST_F (QVXSessionFunnelTest, FirstActivityOpensTheFunnelOnceAndReportsAFreshStart)
{
    openFunnel();

    const auto event = waitForEvent (1);
    EXPECT_EQ (event["event_name"], "v3_session_start");

    const auto& payload = event["event_json"];
    EXPECT_EQ (payload.size(), 34u);   // 26 funnel members and 8 common properties
    EXPECT_EQ (payload["entry_point"], "ProductOpened");
    EXPECT_EQ (payload["exit_point"], "Uninitialized");
    EXPECT_EQ (payload["plugin_destroyed"], false);
    EXPECT_EQ (payload["session_type"], "abandoned");
    EXPECT_EQ (payload["successful_session"], false);
    EXPECT_EQ (payload["ui_open_ratio"], 0.0);
    EXPECT_EQ (payload["elapsed_time_seconds"], 0.0);
    EXPECT_EQ (payload["last_panel_opened"], "");
    EXPECT_EQ (payload["last_view_opened"], "");

    // The click that opened the funnel is activity but moves none of these counters.
    for (const char* counter : { "parameter_edit_count", "macro_edit_count", "modulation_created_count",
                                 "depth_modulation_created_count", "searches_triggered", "presets_saved",
                                 "presets_loaded" })
        EXPECT_EQ (payload[counter], 0) << counter;

    const auto id = juce::String (payload["funnel_id"].get<std::string>());
    EXPECT_EQ (id.length(), 32);
    EXPECT_TRUE (id.containsOnly ("0123456789abcdef"));

    // Opening cleared the flag, so no second funnel follows this one.
    onMessageThread ([this]
    {
        EXPECT_FALSE (isNewSession (*sessionInfo));
        analytics->completeSessionFunnel (QVXFunnelCompletion::EngagementTimeout);
        // A search would open a funnel if the flag were still set, so the null below shows that
        // the flag, and not the ended funnel, is what decides.
        analytics->pushSessionEvent (QVXEventTypes::Search);
        EXPECT_EQ (analytics->getSessionFunnel(), nullptr);
    });
    // Both events carry the same id, which is what ties an end to its start.
    EXPECT_EQ (waitForEventNamed ("v3_session_end")["event_json"]["funnel_id"], payload["funnel_id"]);
}

TEST_F (QVXSessionFunnelTest, WithoutANewSessionNoPushOperationOpensAFunnel)
{
    onMessageThread ([this]
    {
        // The flag has to go before the first push, as the first activity with the flag set opens
        // a funnel.
        sessionInfo->clearNewSessionFlag();
        analytics->pushSessionEvent (QVXEventTypes::PresetLoaded);
        analytics->pushEditEvent (QVXCreationEditTypes::MacroEdit);
        analytics->pushClickEvent ("panel_opened", make_payload ({ { "name", "LFO" } }));
        // Nothing is pushed by hand here: the manager learns of the gesture from the processor's
        // parameter.
        audioProcessor->getParameters()[0]->beginChangeGesture();
        audioProcessor->getParameters()[0]->endChangeGesture();
    });
    // Audio takes a different way from the pushes above. It is only noted here, and collect() is
    // what would hand it to a funnel.
    analytics->pushActiveAudioGenerated (0.5f);
    collect();

    EXPECT_EQ (funnel(), nullptr);
    EXPECT_EQ (requestManager->getNumQueuedRequests(), 0);
}

TEST_F (QVXSessionFunnelTest, PushOperationsReachTheEndEventsCounters)
{
    openFunnel();

    onMessageThread ([this]
    {
        // Nine events, of which the three counters checked below account for four (2 + 1 + 1); the
        // other five must leave those counters alone.
        for (const auto type : { 2, 2, 4, 5, 6, 7, 0, 1, 3 })
            analytics->pushSessionEvent (type);
        // Seven of these values lie in 0 to 3; 9 and -1 are no known edit type and must count
        // nowhere. The four edit counters below add up to 2 + 2 + 2 + 3 = 9: the seven, the
        // gesture on the parameter and the edit from the worker thread.
        for (const auto type : { 0, 1, 1, 2, 3, 3, 3, 9, -1 })
            analytics->pushEditEvent (type);

        // A gesture counts once, at its start.
        audioProcessor->getParameters()[1]->beginChangeGesture();
        audioProcessor->getParameters()[1]->endChangeGesture();
    });

    // Calls from other threads are carried to the message thread.
    std::thread worker ([this] { analytics->pushEditEvent (QVXCreationEditTypes::ModulationCreated); });
    // The join makes sure the edit has been handed over, and the flush that it has run. Ending the
    // funnel before both would lose the count.
    worker.join();
    QVXTestMessageThread::get().flush();

    onMessageThread ([this] { analytics->completeSessionFunnel (QVXFunnelCompletion::EngagementTimeout); });
    const auto event = waitForEventNamed ("v3_session_end");
    const auto& payload = event["event_json"];

    EXPECT_EQ (event["event_name"], "v3_session_end");
    EXPECT_EQ (payload["exit_point"], "EngagementTimeout");
    EXPECT_EQ (payload["plugin_destroyed"], false);
    EXPECT_EQ (payload["searches_triggered"], 2);
    EXPECT_EQ (payload["presets_saved"], 1);
    EXPECT_EQ (payload["presets_loaded"], 1);
    EXPECT_EQ (payload["parameter_edit_count"], 2);
    EXPECT_EQ (payload["macro_edit_count"], 2);
    EXPECT_EQ (payload["modulation_created_count"], 2);
    EXPECT_EQ (payload["depth_modulation_created_count"], 3);
    EXPECT_EQ (funnel(), nullptr);
}

TEST_F (QVXSessionFunnelTest, OpenPanelAndViewClicksAreCachedAndReported)
{
    openFunnel();

    onMessageThread ([this]
    {
        analytics->pushClickEvent ("panel_opened", make_payload ({ { "name", "LFO" } }));
        // A click without a name is stored as null, which differs from the empty string a fresh
        // funnel reports.
        analytics->pushClickEvent ("view_opened", QVXJsonWrap());
        analytics->pushClickEvent ("button_pressed", make_payload ({ { "name", "Ignored" } }));
    });

    // The cache takes the name from the panel and view clicks only; "Ignored" must show up in
    // neither entry.
    const auto cache = analytics->getCache();
    EXPECT_EQ (cache["last_panel_opened"], "LFO");
    EXPECT_TRUE (cache["last_view_opened"].is_null());

    onMessageThread ([this] { analytics->completeSessionFunnel (QVXFunnelCompletion::EngagementTimeout); });
    const auto payload = waitForEventNamed ("v3_session_end")["event_json"];
    EXPECT_EQ (payload["last_panel_opened"], "LFO");
    EXPECT_TRUE (payload["last_view_opened"].is_null());
}

TEST_F (QVXSessionFunnelTest, AudioIsSortedByEditorAndPreviewingState)
{
    openFunnel();

    // Each report is sorted by the state at the moment of the push, not at the time of collect(),
    // so the state changes between the pushes decide where the seconds go.
    analytics->pushActiveAudioGenerated (1.5f);                 // editor closed
    analytics->setEditorOpen (true);
    analytics->pushActiveAudioGenerated (2.0f);                 // open
    onMessageThread ([this] { analytics->setCacheValue ("audio_previewing", true); });
    analytics->pushActiveAudioGenerated (0.5f);                 // previewing
    onMessageThread ([this] { analytics->setCacheValue ("audio_previewing", "yes"); });
    analytics->pushActiveAudioGenerated (1.0f);                 // only boolean true means previewing
    // Neither NaN nor a negative length may reach a total; one NaN added to a sum would make the
    // whole sum NaN.
    analytics->pushActiveAudioGenerated (std::numeric_limits<float>::quiet_NaN());
    analytics->pushActiveAudioGenerated (-3.0f);
    collect();

    onMessageThread ([this] { analytics->completeSessionFunnel (QVXFunnelCompletion::EngagementTimeout); });
    const auto payload = waitForEventNamed ("v3_session_end")["event_json"];
    // Closed holds the first 1.5 s. Open holds 2.0 + 1.0 = 3.0 s, as the text "yes" does not count
    // as previewing. Previewing holds 0.5 s, which is not added to open as well.
    EXPECT_DOUBLE_EQ (payload["audio_generated_ui_closed"].get<double>(), 1.5);
    EXPECT_DOUBLE_EQ (payload["audio_generated_ui_open"].get<double>(), 3.0);
    EXPECT_DOUBLE_EQ (payload["audio_generated_previewing"].get<double>(), 0.5);
}

TEST_F (QVXSessionFunnelTest, AudioFromAnotherThreadOpensTheFunnelOnTheMessageThread)
{
    std::thread audio ([this]
    {
        for (int block = 0; block < 100; ++block)
            analytics->pushActiveAudioGenerated (0.01f);
    });
    // Joined before the wait, so that the full second has been reported when the end is read.
    audio.join();

    // The manager's own poll picks the audio up.
    ASSERT_TRUE (qvxWaitUntil ([this] { return funnel() != nullptr; }));
    EXPECT_EQ (waitForEvent (1)["event_name"], "v3_session_start");

    // Takes in whatever the poll that opened the funnel had not yet seen.
    collect();
    onMessageThread ([this] { analytics->completeSessionFunnel (QVXFunnelCompletion::EngagementTimeout); });
    // 100 blocks of 0.01 s make 1 s, but 0.01 has no exact float value, hence the tolerance.
    EXPECT_NEAR (waitForEventNamed ("v3_session_end")["event_json"]["audio_generated_ui_closed"].get<double>(), 1.0, 1.0e-4);
}

TEST_F (QVXSessionFunnelTest, ConcurrentActivityOpensOneFunnelAndLosesNoCount)
{
    constexpr int numThreads = 4;
    // The number of steps a thread really takes may differ from the number given here, so the
    // expected totals are built from overlap.steps() below.
    QVXOverlap overlap (std::vector<int> (numThreads, 50));   // edits and audio reports per thread
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([this, t, &overlap]
        {
            while (overlap.next (t))
            {
                analytics->pushEditEvent (QVXCreationEditTypes::ParameterEdit);
                analytics->pushActiveAudioGenerated (0.25f);
            }
        });
    for (auto& thread : threads)
        thread.join();
    // Without a real overlap of the threads the test would pass without having tried anything
    // concurrent.
    ASSERT_TRUE (overlap.overlapped());

    int steps = 0;
    for (int t = 0; t < numThreads; ++t)
        steps += overlap.steps (t);

    // The edits travel as calls to the message thread and the audio waits for a collection, so
    // both must be brought in before the funnel ends.
    QVXTestMessageThread::get().flush();
    collect();
    onMessageThread ([this] { analytics->completeSessionFunnel (QVXFunnelCompletion::EngagementTimeout); });

    const auto end = waitForEventNamed ("v3_session_end");
    EXPECT_EQ (end["event_json"]["parameter_edit_count"], steps);
    // 0.25 is a power of two, so the sum is exact in whatever order the threads added to it.
    EXPECT_DOUBLE_EQ (end["event_json"]["audio_generated_ui_closed"].get<double>(), 0.25 * steps);
    // The start event is a picture from before the first edit was counted.
    EXPECT_EQ (waitForEventNamed ("v3_session_start")["event_json"]["parameter_edit_count"], 0);
    // One start and one end; a second funnel opened by a racing thread would add to this.
    EXPECT_EQ (server->countRequests (EVENTS_PATH), 2);
}

//==================================================================================================
TEST_F (QVXSessionFunnelTest, IdleSessionEndsOnTheFirstTickPastTheLimitOfTheEditorState)
{
    struct Case { bool editorOpen; juce::int64 limitMs; const char* total; };

    int occurrence = 0;

    // The limit depends on the editor: 300 s while it is open, 120 s while it is closed. The last
    // member names the duration that should receive the whole session.
    for (const auto& c : { Case { true, 300000, "ui_open_duration_sec" }, Case { false, 120000, "ui_closed_duration_sec" } })
    {
        ++occurrence;
        SCOPED_TRACE (c.editorOpen ? "editor open" : "editor closed");

        onMessageThread ([this] { sessionInfo->tree.setProperty (QVXSessionInfoDefines::IsNewSession, true, nullptr); });
        // Set before the funnel opens, so that no part of the session falls to the other editor
        // state.
        analytics->setEditorOpen (c.editorOpen);
        onMessageThread ([this] { analytics->pushSessionEvent (QVXEventTypes::Click); });

        // With the editor closed the first tick comes at 120000 ms and must not end the session;
        // one more millisecond makes 120001, the first value past the limit. The reported duration
        // is then 120.001 s.
        clock.advance (c.limitMs);
        tick();
        ASSERT_NE (funnel(), nullptr) << "exactly at the limit the session is still alive";

        clock.advance (1);
        tick();
        EXPECT_EQ (funnel(), nullptr);

        const auto payload = waitForEventNamed ("v3_session_end", occurrence)["event_json"];
        EXPECT_EQ (payload["exit_point"], "EngagementTimeout");
        EXPECT_NEAR (payload[c.total].get<double>(), static_cast<double> (c.limitMs + 1) / 1000.0, 1.0e-3);
        EXPECT_NEAR (payload["elapsed_time_seconds"].get<double>(), static_cast<double> (c.limitMs + 1) / 1000.0, 1.0e-3);
        EXPECT_NEAR (payload["ui_open_ratio"].get<double>(), c.editorOpen ? 1.0 : 0.0, 1.0e-6);
    }
}

TEST_F (QVXSessionFunnelTest, IdleEndArrivingAfterTheManagerIsGoneDoesNothing)
{
    openFunnel();

    // Ticking and deleting share one lambda, because the posted call cannot run while the message
    // thread is busy here. tick() would not do, as it flushes before it returns.
    onMessageThread ([this]
    {
        clock.advance (120001);
        analytics->getSessionFunnel()->timerCallback();   // posts the end call

        // The instance goes before the posted call runs; its manager drops the funnel unended.
        processor.analyticsManager = nullptr;
        analytics.reset();
    });
    // Lets the posted end call run with its manager gone; it must neither crash nor send.
    QVXTestMessageThread::get().flush();

    ASSERT_TRUE (qvxWaitUntil ([this] { return requestManager->getNumQueuedRequests() == 0; }));
    // Only the start event from openFunnel() has arrived.
    EXPECT_EQ (server->countRequests (EVENTS_PATH), 1);
}

TEST_F (QVXSessionFunnelTest, AudioKeepsAnIdleSessionAlive)
{
    openFunnel();

    for (int minute = 0; minute < 10; ++minute)
    {
        // Ten steps of 60 s make 600 s, five times the limit with the editor closed, yet no single
        // gap between two audio reports exceeds 120 s. Even 0.01 s of audio is enough to restart
        // the idle time.
        clock.advance (60000);
        analytics->pushActiveAudioGenerated (0.01f);
        tick();
    }

    EXPECT_NE (funnel(), nullptr);

    clock.advance (120001);
    tick();
    EXPECT_EQ (funnel(), nullptr);
}

TEST_F (QVXSessionFunnelTest, SettingTheWallClockNeitherDelaysTheIdleEndNorMovesADuration)
{
    constexpr juce::int64 day = 86400000;
    struct Case { const char* name; juce::int64 wallClockChange; bool editorOpen; juce::int64 limitMs; };

    int occurrence = 0;

    // Both directions are needed: a clock set back could hold off the idle end or make a duration
    // negative, while one set forward could end the session at once or add a year to it.
    for (const auto& c : { Case { "set back one day, editor closed", -day, false, 120000 },
                           Case { "set back one day, editor open", -day, true, 300000 },
                           Case { "set forward one year, editor closed", 365 * day, false, 120000 },
                           Case { "set forward one year, editor open", 365 * day, true, 300000 } })
    {
        ++occurrence;
        SCOPED_TRACE (c.name);

        onMessageThread ([this] { sessionInfo->tree.setProperty (QVXSessionInfoDefines::IsNewSession, true, nullptr); });
        analytics->setEditorOpen (c.editorOpen);
        onMessageThread ([this] { analytics->pushSessionEvent (QVXEventTypes::Click); });
        ASSERT_NE (funnel(), nullptr);

        // Nine seconds of use with audio, the wall clock set in the middle of them.
        juce::int64 passedMs = 0;
        for (int second = 0; second < 9; ++second)
        {
            // Five seconds have passed by now and four follow, so the jump falls between two ticks
            // of a session in use.
            if (second == 5)
                clock.setWallClockBy (c.wallClockChange);

            // advance() is time that really passes and is added up in passedMs; setWallClockBy()
            // above is not, as it must leave the durations alone.
            clock.advance (1000);
            passedMs += 1000;
            analytics->pushActiveAudioGenerated (0.25f);
            tick();
        }
        EXPECT_NE (funnel(), nullptr) << "9 s of use is no idle session";

        // The idle limit runs from the last audio, whatever the wall clock says.
        clock.advance (c.limitMs);
        passedMs += c.limitMs;
        tick();
        EXPECT_NE (funnel(), nullptr) << "exactly at the limit the session is still alive";

        clock.advance (1);
        passedMs += 1;
        tick();
        EXPECT_EQ (funnel(), nullptr) << "no idle end within the limit";

        // A session the faulty clock kept alive still ends here, so that its figures can be read.
        onMessageThread ([this] { analytics->completeSessionFunnel (QVXFunnelCompletion::EngagementTimeout); });

        const auto payload = waitForEventNamed ("v3_session_end", occurrence)["event_json"];
        ASSERT_TRUE (payload.is_object());
        // For the closed editor this is 9000 + 120000 + 1 = 129001 ms, or 129.001 s; for the open
        // one 309.001 s.
        const auto passed = static_cast<double> (passedMs) / 1000.0;
        const char* const spent = c.editorOpen ? "ui_open_duration_sec" : "ui_closed_duration_sec";
        const char* const notSpent = c.editorOpen ? "ui_closed_duration_sec" : "ui_open_duration_sec";

        // The bounds catch a jump in either direction before the exact figures are compared: a
        // duration below zero or one longer than the time passed.
        for (const char* duration : { "elapsed_time_seconds", spent, notSpent })
        {
            const auto seconds = payload[duration].get<double>();
            EXPECT_GE (seconds, 0.0) << duration;
            EXPECT_LE (seconds, passed + 1.0e-3) << duration;
        }

        EXPECT_NEAR (payload["elapsed_time_seconds"].get<double>(), passed, 1.0e-3);
        EXPECT_NEAR (payload[spent].get<double>(), passed, 1.0e-3);
        EXPECT_EQ (payload[notSpent].get<double>(), 0.0);
        EXPECT_NEAR (payload["ui_open_ratio"].get<double>(), c.editorOpen ? 1.0 : 0.0, 1.0e-6);
    }
}

TEST_F (QVXSessionFunnelTest, AfterFiftyAndAHundredDaysOneMoreSecondStillAddsASecond)
{
    int occurrence = 0;

    // 50 days are 4320000000 ms, more than 32 bits hold, so a millisecond count of that size would
    // have wrapped. In seconds they are 4320000, where neighbouring floats lie 0.5 apart: adding
    // 0.25 to a float total would change nothing, and the last second would be lost.
    for (const int days : { 50, 100 })
    {
        ++occurrence;
        SCOPED_TRACE (testing::Message() << days << " days");
        const auto daySeconds = static_cast<float> (days * 86400);

        onMessageThread ([this] { sessionInfo->tree.setProperty (QVXSessionInfoDefines::IsNewSession, true, nullptr); });
        analytics->setEditorOpen (false);
        onMessageThread ([this] { analytics->pushSessionEvent (QVXEventTypes::Click); });
        ASSERT_NE (funnel(), nullptr);

        // Audio with the editor open, and open while previewing. The editor is closed again before
        // any time passes, so a tick of the funnel's own timer adds nothing while it is open.
        const auto pushWithEditorOpen = [this] (float seconds)
        {
            // Gives the same seconds to two totals: the first push counts as open, the second as
            // previewing. Both states are put back, so that the next plain push counts as closed.
            analytics->setEditorOpen (true);
            analytics->pushActiveAudioGenerated (seconds);
            onMessageThread ([this] { analytics->setCacheValue ("audio_previewing", true); });
            analytics->pushActiveAudioGenerated (seconds);
            onMessageThread ([this] { analytics->setCacheValue ("audio_previewing", false); });
            analytics->setEditorOpen (false);
        };

        // The days pass with the editor closed and audio at their end. On the message thread, so the
        // funnel's own tick cannot come between them and find the session idle.
        onMessageThread ([&]
        {
            // Widened before multiplying, since 50 * 86400000 does not fit an int.
            clock.advance (static_cast<juce::int64> (days) * 86400000);
            analytics->pushActiveAudioGenerated (daySeconds);
        });
        tick();
        pushWithEditorOpen (daySeconds);

        // Then one more second, a quarter per poll as the audio thread reports it.
        for (int poll = 0; poll < 4; ++poll)
        {
            // Each round adds 0.25 s to each of the three audio totals and 250 ms to the clock, so
            // four rounds add one second to everything compared below.
            analytics->pushActiveAudioGenerated (0.25f);
            pushWithEditorOpen (0.25f);
            clock.advance (250);
            tick();
        }

        ASSERT_NE (funnel(), nullptr);
        onMessageThread ([this] { analytics->completeSessionFunnel (QVXFunnelCompletion::EngagementTimeout); });
        const auto payload = waitForEventNamed ("v3_session_end", occurrence)["event_json"];
        ASSERT_TRUE (payload.is_object());

        // Exact: days and one more second are whole seconds below 2^24, which a float holds.
        for (const char* total : { "audio_generated_ui_closed", "audio_generated_ui_open", "audio_generated_previewing",
                                   "ui_closed_duration_sec", "elapsed_time_seconds" })
            EXPECT_EQ (payload[total].get<double>() - static_cast<double> (daySeconds), 1.0) << total << " added";
    }
}

//==================================================================================================
TEST_F (QVXSessionFunnelTest, DestroyingTheInstanceSendsTheExitEventWithThePenalty)
{
    openFunnel();
    // No collect() follows, so the exit itself has to bring in audio that no poll has moved yet.
    analytics->pushActiveAudioGenerated (5.0f);

    destroyInstance();

    const auto payload = waitForEventNamed ("v3_session_end")["event_json"];
    EXPECT_EQ (payload["exit_point"], "ProductExit");
    EXPECT_EQ (payload["plugin_destroyed"], true);
    EXPECT_DOUBLE_EQ (payload["audio_generated_ui_closed"].get<double>(), 5.0);
    // The 5 s of audio are worth 2.80024, and -10 + 2.80024 = -7.19976.
    EXPECT_NEAR (payload["creation_success_score"].get<double>(), -7.19976, 1.0e-4);   // -10 + L(5 s)
}

TEST_F (QVXSessionFunnelTest, SilentServerNeverHoldsUpDestruction)
{
    openFunnel();
    QVXLoopbackHttpServer::Reply silent;
    silent.neverAnswer = true;
    // Changed only after openFunnel(), which waits for its start event to be answered.
    server->setReply (EVENTS_PATH, silent);

    destroyInstance();

    // The server has not answered and never will while it lives: had destruction waited for the
    // exchange, the exit event would be finished by now.
    EXPECT_FALSE (QVXEventOutbox::getInstance().waitUntilIdle (0));
    // The server records a request even when it never answers it.
    EXPECT_EQ (waitForEventNamed ("v3_session_end")["event_name"], "v3_session_end");
}

TEST_F (QVXSessionFunnelTest, ExitEventToAGoneServerIsLoggedAfterTheInstance)
{
    openFunnel();
    // Gone before the instance is, so the exit event finds nobody listening while the web API
    // still points at the old port.
    server.reset();

    destroyInstance();

    ASSERT_TRUE (QVXEventOutbox::getInstance().waitUntilIdle (10000));
    // The logger went with the instance, so the text is read from the log file.
    EXPECT_TRUE (logText().contains ("event post failure: name=v3_session_end"));
}

//==================================================================================================
TEST_F (QVXSessionFunnelTest, OnlyAHostStateOfAnOlderVersionClearsTheNewSessionFlag)
{
    struct Case { const char* version; bool fromHost; bool cleared; };

    // The flag is cleared only when the state comes from the host and its version is below 1.3.0.
    // So 1.2.9 clears it from a host but not from a preset, 1.3.0 itself does not, and a text that
    // is no version leaves it set.
    for (const auto& c : { Case { "1.2.9", true, true }, Case { "0.9.0", true, true }, Case { "1.3.0", true, false },
                           Case { "1.4.0", true, false }, Case { "1.2.9", false, false }, Case { "garbage", true, false } })
    {
        SCOPED_TRACE (juce::String (c.version) + (c.fromHost ? " host" : " preset"));

        onMessageThread ([this, c]
        {
            sessionInfo->tree.setProperty (QVXSessionInfoDefines::IsNewSession, true, nullptr);
            // The version is copied into the callback, which the manager keeps beyond this round
            // of the loop.
            analytics->setAppliedStateVersionSource ([version = juce::String (c.version)] { return version; });
            // Handled before the call returns, so the flag can be read on the next line.
            bus->postMessage (QVXMessageIDs::PERFORM_PRESET_LOAD_STATE_VALIDATIONS, c.fromHost);
            EXPECT_EQ (isNewSession (*sessionInfo), ! c.cleared);
        });
    }

    // Checking a loaded state is no activity: the last round leaves the flag set, and still no
    // funnel opens.
    EXPECT_EQ (funnel(), nullptr);
}

//==================================================================================================
struct ScoreCase
{
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    QVXNewSessionFunnel::Figures figures;
    // creationScore can be negative, as in "exitWithoutAudio"; the others are not below 0 in the
    // table.
    float macroScore, editsScore, browsingScore, creationScore;
    bool successful;
    const char* type;
};

class QVXFunnelScoreTest : public testing::TestWithParam<ScoreCase> {};

// computeScores() is called on plain figures, so a row needs neither a manager nor a server nor a
// clock.
TEST_P (QVXFunnelScoreTest, ScoresAndClassifiesTheSession)
{
    const auto& c = GetParam();
    const auto scores = QVXNewSessionFunnel::computeScores (c.figures);

    EXPECT_NEAR (scores.macroScore, c.macroScore, 1.0e-4f);
    EXPECT_NEAR (scores.editsIntensityScore, c.editsScore, 1.0e-4f);
    EXPECT_NEAR (scores.browsingScore, c.browsingScore, 1.0e-4f);
    EXPECT_NEAR (scores.creationSuccessScore, c.creationScore, 1.0e-4f);
    EXPECT_EQ (scores.successful, c.successful);
    EXPECT_EQ (scores.sessionType, c.type);
}

namespace
{
// Lets a row set just the figures it is about; the rest keep their defaults, as in the "fresh"
// row.
QVXNewSessionFunnel::Figures figures (std::function<void (QVXNewSessionFunnel::Figures&)> fill)
{
    QVXNewSessionFunnel::Figures f;
    fill (f);
    return f;
}

constexpr auto exitCompletion = QVXFunnelCompletion::ProductExit;
} // namespace

// The expected columns hang together. Macro, edits and half of the browsing score make up
// creationScore: 2 + 1.65 = 3.65 in "quarterHourOpen", 8 / 2 = 4 in "browsing". This part stops at
// 10, so the 22 of "editsAndSaves" yields 10. Audio comes on top: 30 s are worth 7.36678, giving 4
// + 4 + 2 + 7.36678 = 17.36678 in "balancedAndSuccessful". A product exit costs 10 without audio,
// but nothing with 30 s of it.
INSTANTIATE_TEST_SUITE_P (Table, QVXFunnelScoreTest, testing::Values (
    ScoreCase { "fresh", {}, 0, 0, 0, 0, false, "abandoned" },
    ScoreCase { "editsAndSaves", figures ([] (auto& f) { f.parameterEdits = 10; f.presetsSaved = 2; }),
                0, 22, 0, 10, false, "sound_design" },
    ScoreCase { "quarterHourOpen", figures ([] (auto& f) { f.uiOpenSeconds = 900; f.macroEdits = 4; f.parameterEdits = 6; }),
                2, 1.65f, 0, 3.65f, false, "unknown" },
    ScoreCase { "presets", figures ([] (auto& f) { f.macroEdits = 5; }), 10, 0, 0, 10, false, "preset_focused" },
    ScoreCase { "balancedAndSuccessful",
                figures ([] (auto& f) { f.macroEdits = 2; f.parameterEdits = 4; f.searches = 2; f.audioUiOpen = 10; f.audioUiClosed = 20; }),
                4, 4, 4, 17.36678f, true, "balanced" },
    ScoreCase { "browsing", figures ([] (auto& f) { f.audioPreviewing = 20; f.searches = 1; }), 0, 0, 8, 4, false, "browsing_only" },
    ScoreCase { "previewCapped", figures ([] (auto& f) { f.audioPreviewing = 1000; }), 0, 0, 6, 3, false, "unknown" },
    ScoreCase { "exitWithoutAudio", figures ([] (auto& f) { f.completion = exitCompletion; }), 0, 0, 0, -10, false, "abandoned" },
    ScoreCase { "exitWithThirtySeconds", figures ([] (auto& f) { f.completion = exitCompletion; f.audioUiOpen = 10; f.audioUiClosed = 20; }),
                0, 0, 0, 7.36678f, false, "abandoned" },
    ScoreCase { "longSessionAllMultipliers",
                figures ([] (auto& f) { f.uiOpenSeconds = 1300; f.macroEdits = 1; f.presetsLoaded = 2; f.parameterEdits = 4;
                                        // Here 0.9 + 1.1 + 1.10622 / 2 = 2.55311, and the 700 s of
                                        // audio add 15 to reach 17.55311.
                                        f.searches = 1; f.audioPreviewing = 5; f.audioUiClosed = 600; f.audioUiOpen = 100; }),
                0.9f, 1.1f, 1.10622f, 17.55311f, false, "balanced" },
    ScoreCase { "tenMinutesOpen", figures ([] (auto& f) { f.uiOpenSeconds = 600; f.parameterEdits = 10; }),
                0, 5.5f, 0, 5.5f, false, "sound_design" }),
    [] (const testing::TestParamInfo<ScoreCase>& caseInfo) { return std::string (caseInfo.param.name); });
