/*
 * Checks the analytics events as the server receives them and as the log reports them, along with
 * the values they are built from. The fixture's tests send on the message thread, then wait for
 * the request or the log line before they assert, since delivery goes on after the send. The
 * locale test starts the disabled session test in child processes and tells it through the
 * environment which host to imitate. The last tests call the payload wrapper and static functions
 * directly and send nothing.
 */
#include "tests/analytics/QVXAnalyticsFixture.h"

#include "framework/constants/QVXGlobalInfoDefines.h"
#include "framework/core/QVXJsonWrap.h"
#include "framework/platform/QVXMachineUuid.h"
#include "framework/platform/QVXPlatform.h"
#include "tests/support/QVXChildTestProcess.h"
#include "tests/support/QVXCommaLocale.h"
#include "tests/support/QVXTestMessageThread.h"

#include <juce_cryptography/juce_cryptography.h>

#include <clocale>
#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <string>

namespace
{
// The keys come in the object's own iteration order, which nlohmann::json keeps sorted whatever
// order the text had. The order on the wire therefore has to be checked on the raw body.
std::vector<std::string> keysOf (const nlohmann::json& object)
{
    std::vector<std::string> keys;
    for (const auto& member : object.items())
        keys.push_back (member.key());
    return keys;
}

// Kept sorted, because it is compared as a whole with what keysOf returns: a new common property
// goes in at its sorted place.
const std::vector<std::string> commonKeys { "cpu_model", "host_app", "operating_system", "product_identifier",
                                            "product_version", "region", "user_identifier", "wrapper_type" };
} // namespace

using QVXAnalyticsEventTest = QVXAnalyticsFixture;

TEST_F (QVXAnalyticsEventTest, EmptyPayloadArrivesAsCompactJsonWithTheCommonPropertiesOnly)
{
    onMessageThread ([this] { analytics->sendEvent ("test_event", QVXJsonWrap()); });

    // Stops the test when no request came, as front() on an empty list would be undefined.
    ASSERT_TRUE (server->waitForRequests (EVENTS_PATH, 1));
    const auto request = server->getRequests().front();

    EXPECT_EQ (request.method, "POST");
    EXPECT_EQ (request.header ("content-type"), "application/json");
    EXPECT_EQ (request.header ("user-agent"), "Quorvel Client/Tovren/1.3.0");
    EXPECT_EQ (request.header ("x-request-id").size(), 36u);

    // Compact, and the top-level keys in byte order: "event_json" before "event_name".
    EXPECT_EQ (request.body.find_first_of ("\n\r"), std::string::npos);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The next check ties the name to the brace that closes event_json.
    EXPECT_EQ (request.body.rfind ("{\"event_json\":{", 0), 0u);
    EXPECT_NE (request.body.find ("},\"event_name\":\"test_event\"}"), std::string::npos);

    const auto body = nlohmann::json::parse (request.body);
    EXPECT_EQ (keysOf (body), (std::vector<std::string> { "event_json", "event_name" }));

    const auto& properties = body["event_json"];
    EXPECT_EQ (keysOf (properties), commonKeys);
    EXPECT_EQ (properties["user_identifier"], ("unauthenticated_user_" + QVXAnalyticsManager::getMachineID()).toStdString());
    EXPECT_EQ (properties["product_identifier"], "tovren");
    EXPECT_EQ (properties["product_version"], "1.3.0");
    // The machine's own values are asked from the same functions the test can call, so these lines
    // check that each value lands under its key, not that the value itself is right.
    EXPECT_EQ (properties["host_app"], processorSettings->getHostTypeString().toStdString());
    EXPECT_EQ (properties["operating_system"], QVXPlatform::getOperatingSystemName().toStdString());
    EXPECT_EQ (properties["cpu_model"], QVXAnalyticsManager::getCpuModelText (QVXPlatform::getCpuModel()).toStdString());
    EXPECT_EQ (properties["region"], QVXPlatform::getUserRegion().toStdString());
    EXPECT_EQ (properties["wrapper_type"], "LV2");
}

TEST_F (QVXAnalyticsEventTest, CommonPropertiesReplaceMembersOfTheSameName)
{
    onMessageThread ([this]
    {
        analytics->sendEvent ("test_event", make_payload ({ { "product_version", "0.0.1" }, { "custom", 7 } }));
    });

    const auto event = waitForEvent (1);
    EXPECT_EQ (event["event_json"]["product_version"], "1.3.0");
    EXPECT_EQ (event["event_json"]["custom"], 7);
    // Eight common properties and "custom" make nine members: the payload's own product_version
    // was replaced and adds none.
    EXPECT_EQ (event["event_json"].size(), commonKeys.size() + 1);
}

TEST_F (QVXAnalyticsEventTest, StagingSettingSendsToTheStagingEventsBase)
{
    onMessageThread ([this]
    {
        // Set before the send and in the same message-thread call, so the event already finds the
        // setting in place.
        globalInfo->setSetting (QVXGlobalInfoDefines::POINT_TO_STAGING, true);
        analytics->sendEvent ("to_staging", QVXJsonWrap());
    });

    EXPECT_EQ (waitForEvent (1, STAGING_EVENTS_PATH)["event_name"], "to_staging");
    EXPECT_EQ (server->countRequests (EVENTS_PATH), 0);
}

TEST_F (QVXAnalyticsEventTest, FailedPostIsLoggedOnceAndNeitherRetriedNorCountedAsConnectionLoss)
{
    server->setReply (EVENTS_PATH, QVXLoopbackHttpServer::Reply::text (500, "broken"));
    onMessageThread ([this] { analytics->sendEvent ("doomed", make_payload ({ { "n", 1 } })); });

    ASSERT_TRUE (server->waitForRequests (EVENTS_PATH, 1));
    // The count below means something only once the request has left the queue and its failure is
    // logged: read earlier, it would be 1 even if a second attempt were still to come.
    ASSERT_TRUE (qvxWaitUntil ([this] { return requestManager->getNumQueuedRequests() == 0; }));
    ASSERT_TRUE (qvxWaitUntil ([this] { return logText().contains ("event post failure: name=doomed body="); }));

    EXPECT_EQ (server->countRequests (EVENTS_PATH), 1);
    EXPECT_FALSE (requestManager->connectionStatusInitialized());
    EXPECT_TRUE (issueManager->getAllIssues().empty());
    EXPECT_TRUE (logText().contains ("[ERROR]"));
}

TEST_F (QVXAnalyticsEventTest, DeliveredPostIsLoggedAtDebugWithTheIndentedPayload)
{
    onMessageThread ([this]
    {
        // The level is lowered before the send, otherwise the success line, logged at debug, could
        // be filtered out.
        logger->setLogLevel (QVXLogLevel::DEBUG_LEVEL);
        analytics->sendEvent ("delivered", make_payload ({ { "n", 1 } }));
    });

    ASSERT_TRUE (qvxWaitUntil ([this] { return logText().contains ("event post success: name=delivered body={"); }));
    EXPECT_TRUE (logText().contains ("    \"n\": 1"));
}

// A user whose environment names a locale with a decimal comma, in a host that left the process in
// "C" or that set that locale itself: in a child each, whose locale is its own.
TEST (QVXAnalyticsLocaleTest, ASessionsEventsLeaveTheProcessLocaleAsItWas)
{
    const auto& comma = QVXCommaLocale::get();

    if (! comma.isAvailable())
        GTEST_SKIP() << comma.getSkipReason();

    // The empty string stands for a host that sets nothing: the child treats an empty variable
    // like a missing one.
    for (const char* hostSetsLocale : { "", "yes" })
    {
        SCOPED_TRACE (*hostSetsLocale != 0 ? "the host set the user's locale" : "the host left \"C\"");
        auto variables = comma.environment ({ { "LC_ALL", QVXCommaLocale::name } });
        variables["QVX_TEST_HOST_SETS_LOCALE"] = hostSetsLocale;

        // Names the test below by suite and test name, so renaming either means changing this
        // string too.
        QVXChildTestProcess child ("QVXAnalyticsEventTest.DISABLED_ChildRunsASessionInTheEnvironmentsLocale", variables);
        ASSERT_TRUE (child.isRunning());
        EXPECT_EQ (child.waitForExitCode(), 0);
    }
}

// The prefix keeps this out of ordinary runs: the German region and language it expects come from
// the environment the parent test prepares.
TEST_F (QVXAnalyticsEventTest, DISABLED_ChildRunsASessionInTheEnvironmentsLocale)
{
    const char* hostSetsLocale = std::getenv ("QVX_TEST_HOST_SETS_LOCALE");

    if (hostSetsLocale != nullptr && *hostSetsLocale != 0)
    {
        // An empty name takes the locale from the environment, and null means it could not be set.
        // Without this call the process stays in the "C" locale a program starts in.
        ASSERT_NE (std::setlocale (LC_ALL, ""), nullptr);
        ASSERT_STREQ (std::localeconv()->decimal_point, ",");
    }

    // A null name only asks for the current locale. The answer is copied, since a later setlocale
    // call may overwrite the text behind the returned pointer.
    const std::string before = std::setlocale (LC_ALL, nullptr);
    onMessageThread ([this] { logger->setLogLevel (QVXLogLevel::DEBUG_LEVEL); });   // each event is logged

    openFunnel();
    EXPECT_TRUE (qvxWaitUntil ([this] { return logText().contains ("event post success: name=v3_session_start"); }));
    destroyInstance();   // ends the session
    EXPECT_EQ (waitForEventNamed ("v3_session_start")["event_json"]["region"], "Germany");
    EXPECT_EQ (waitForEventNamed ("v3_session_end")["event_json"]["region"], "Germany");
    EXPECT_EQ (QVXPlatform::getUserLanguage(), "German");

    EXPECT_EQ (std::setlocale (LC_ALL, nullptr), before);

    // Every line, the banners' and the events' alike, with a point in its time.
    juce::StringArray lines;
    // The last newline is trimmed first, as it would otherwise yield an empty last line, which the
    // pattern rejects.
    lines.addLines (logText().trimCharactersAtEnd ("\n"));
    // The point before the milliseconds is literal: 12:34:56.789Z matches, while 12:34:56,789Z, as
    // a decimal comma would write it, does not.
    const std::regex timestamp (R"(^\[\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z\].*)");
    // Guards the loop below, which would pass on an empty log without checking anything.
    EXPECT_GT (lines.size(), 20);

    for (const auto& line : lines)
        EXPECT_TRUE (std::regex_match (line.toStdString(), timestamp)) << line;
}

TEST (QVXJsonWrapTest, HoldsOnlyObjectsWithSortedKeys)
{
    for (const auto& notAnObject : { nlohmann::json (nullptr), nlohmann::json (3), nlohmann::json ("text"),
                                     nlohmann::json::array ({ 1, 2 }) })
    {
        SCOPED_TRACE (notAnObject.dump());
        try
        {
            QVXJsonWrap wrap (notAnObject);
            // Reached only when the constructor accepted the value. An exception of another type
            // is not caught here and fails the test as well.
            ADD_FAILURE() << "no exception";
        }
        catch (const std::invalid_argument& error)
        {
            EXPECT_STREQ (error.what(), "QVXJsonWrap must be constructed with an object");
        }
    }

    // Of two members with the same name the later one wins: zeta is 1, then 3, and 3 is what
    // remains.
    const auto payload = make_payload ({ { "zeta", 1 }, { "alpha", 2 }, { "zeta", 3 } });
    EXPECT_EQ (payload.get().dump(), "{\"alpha\":2,\"zeta\":3}");
}

TEST (QVXAnalyticsSystemValuesTest, MachineIdIsTheShortDigestOfTheMachineUuidWithoutHyphens)
{
    const auto id = QVXAnalyticsManager::getMachineID();
    ASSERT_EQ (id.length(), 12);
    EXPECT_TRUE (id.containsOnly ("0123456789abcdef"));

    const auto uuid = QVXPlatform::getMachineUuid().removeCharacters ("-").toStdString();
    // SHA-256 gives 64 hexadecimal digits, of which the first 12 are kept.
    EXPECT_EQ (id, juce::SHA256 (uuid.data(), uuid.size()).toHexString().substring (0, 12));
    EXPECT_EQ (id, QVXAnalyticsManager::getMachineID());
}

TEST (QVXAnalyticsSystemValuesTest, NamesWrapperTypesFunnelPointsAndDropsOverlongCpuModels)
{
    // The position in this list is the wrapper type's number, so the order matters: 8 gives "LV2".
    // The numbers just outside, -1 and 9, give an empty name.
    const char* expected[] = { "Undefined", "VST", "VST3", "AU", "AUv3", "AAX", "Standalone", "Unity", "LV2" };
    for (int type = 0; type < 9; ++type)
        EXPECT_EQ (QVXAnalyticsManager::getWrapperTypeName (type), expected[type]);
    EXPECT_EQ (QVXAnalyticsManager::getWrapperTypeName (-1), "");
    EXPECT_EQ (QVXAnalyticsManager::getWrapperTypeName (9), "");

    EXPECT_EQ (QVXFunnelBase::getEntryPointName (0), "ProductOpened");
    EXPECT_EQ (QVXFunnelBase::getEntryPointName (3), "Uninitialized");
    EXPECT_EQ (QVXFunnelBase::getEntryPointName (4), "Unknown");
    EXPECT_EQ (QVXFunnelBase::getCompletionName (static_cast<QVXFunnelCompletion> (1)), "Unknown");
    EXPECT_EQ (QVXFunnelBase::getCompletionName (static_cast<QVXFunnelCompletion> (7)), "Unknown");

    // The limit lies between these two lengths: 63 characters are kept whole, while 64 give an
    // empty text, not a shortened one.
    EXPECT_EQ (QVXAnalyticsManager::getCpuModelText (juce::String::repeatedString ("x", 63)).length(), 63);
    EXPECT_EQ (QVXAnalyticsManager::getCpuModelText (juce::String::repeatedString ("x", 64)), "");
}
