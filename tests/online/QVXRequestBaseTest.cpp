/*
 * Runs real requests against the loopback server and checks how each exchange ends: its status,
 * code and text, the callback that ran, the requests the server counted and the lines in the log.
 * The first tests need no server and cover the response type, the log preamble and request ids.
 * ProbeRequest then exercises string requests, including stops, redirects, retries and oversized
 * bodies. The last group downloads to a file and checks what is left on disk. Server counts and
 * log lines add up within a test, so later expectations include earlier requests.
 */
#include "framework/online/QVXRequestBase.h"

#include "framework/online/QVXDownloadRequest.h"
#include "framework/online/QVXRequestLoggingHelpers.h"
#include "framework/online/QVXRequestResponse.h"
#include "tests/online/QVXOnlineFixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace
{
using Reply = QVXLoopbackHttpServer::Reply;
using Status = QVXRequestCompletionStatus;

/** A string request to one path of the loopback server that records which callback ran. */
class ProbeRequest : public QVXRequestBase
{
public:
    ProbeRequest (QVXProcessorInterface* processorInterface, const juce::String& address, bool retry = false)
        : QVXRequestBase ("Probe", processorInterface), retries (retry)
    {
        // The callbacks count into this object. Both are set because processBlocking() calls
        // neither when one is missing, as CallsNoCallbackUnlessBothAreSet shows.
        url = address;
        successCallback = [this] (const QVXRequestResponse&) { ++successes; };
        failureCallback = [this] (const QVXRequestResponse&) { ++failures; };
    }

    // Gives the same reply for every response, even after a retry; the limit of one retry is the
    // base class's own.
    bool shouldRetry (const QVXRequestResponse&) override { return retries; }

    const bool retries;
    // Plain integers, so read them only once the request has returned or the thread running it has
    // finished.
    int successes = 0;
    int failures = 0;
};

/** An address on 127.0.0.1 where nothing listens: the port of a server that has just gone. */
juce::String deadAddress()
{
    // The port is taken from a live server that is destroyed on return, after the address has been
    // copied into the result.
    QVXLoopbackHttpServer gone;
    return juce::String (gone.getBaseUrl()) + "/nothing";
}

// Looks at one level only but includes folders, so a leftover of either kind shows up.
juce::StringArray filesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    return names;
}
} // namespace

//==================================================================================================
TEST (QVXRequestResponseTest, KeepsCodeAndStatusConsistent)
{
    // The constructor settles contradictions. Success forces the code to 200, even when 404 was
    // passed in. An error code turns another failure into BadStatus, so NetworkFailure with 404
    // becomes BadStatus 404. A failure paired with 200 keeps its status and loses the code.
    struct Case { Status status; std::optional<int> code; Status expectedStatus; std::optional<int> expectedCode; };
    const Case cases[] = {
        { Status::Success, std::nullopt, Status::Success, 200 },
        { Status::Success, 404, Status::Success, 200 },
        { Status::BadStatus, 200, Status::BadStatus, std::nullopt },
        { Status::NetworkFailure, 200, Status::NetworkFailure, std::nullopt },
        { Status::NetworkFailure, 404, Status::BadStatus, 404 },
        { Status::FileFailure, 503, Status::BadStatus, 503 },
        { Status::BadStatus, 500, Status::BadStatus, 500 },
        { Status::Unknown, std::nullopt, Status::Unknown, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << static_cast<int> (c.status) << " / " << c.code.value_or (-1));
        const QVXRequestResponse response (c.status, c.code);
        EXPECT_EQ (response.status, c.expectedStatus);
        EXPECT_EQ (response.httpCode, c.expectedCode);
    }

    const QVXRequestResponse fresh;
    EXPECT_EQ (fresh.status, Status::Unknown);
    EXPECT_FALSE (fresh.httpCode.has_value());
    EXPECT_FALSE (fresh.text.has_value());
}

TEST (QVXRequestResponseTest, NamesEveryStatusAndFlagsUnknownValues)
{
    EXPECT_EQ (getRequestCompletionStatusName (Status::Success), "Success");
    EXPECT_EQ (getRequestCompletionStatusName (Status::JSONParseFailure), "JSONParseFailure");
    EXPECT_EQ (getRequestCompletionStatusName (Status::Unknown), "Unknown");
    // A value without a name gets a text of its own, so it cannot be mistaken for the real Unknown
    // status.
    EXPECT_EQ (getRequestCompletionStatusName (static_cast<Status> (9)), "UNKNOWN REASON");
}

TEST (QVXRequestLoggingHelpersTest, PadsTheNameToTwentyTwoCharactersAndShowsEightIdCharacters)
{
    // "Ping Test" has 9 characters, so 13 dashes bring it to 22 before the first eight characters
    // of the id.
    EXPECT_EQ (QVXRequestLoggingHelpers::getLogLinePreamble ("0123456789abcdef", "Ping Test"),
               "[Ping Test-------------01234567] ");
    EXPECT_EQ (QVXRequestLoggingHelpers::getLogLinePreamble ("0123456789", ""),
               "[----------------------01234567] ");
    // Neither part is forced to its width: a longer name is kept whole without dashes, and an id
    // shorter than eight characters is used as it is.
    EXPECT_EQ (QVXRequestLoggingHelpers::getLogLinePreamble ("abc", "A name of exactly 24 ch"),
               "[A name of exactly 24 chabc] ");
}

TEST (QVXRequestIdTest, IsAFreshLowerCaseVersionFourUuidEveryTime)
{
    // The third group must start with 4, the version, and the fourth with 8, 9, a or b, the
    // variant. Capital letters do not match.
    const std::regex uuid ("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<juce::String> seen;

    for (int i = 0; i < 200; ++i)
    {
        const auto id = QVXRequestBase::createRequestId();
        EXPECT_TRUE (std::regex_match (id.toStdString(), uuid)) << id;
        seen.insert (id);
    }

    // The set drops duplicates, so 200 entries mean that no id came twice.
    EXPECT_EQ (seen.size(), 200u);
}

//==================================================================================================
using QVXRequestBaseTest = QVXOnlineFixture;

TEST_F (QVXRequestBaseTest, ClassifiesServerAnswersByStatusCode)
{
    struct Case { const char* name; Reply reply; Status status; std::optional<int> code; std::optional<juce::String> text; };
    // An exchange that breaks off yields neither code nor text: "cut-short" promises 1000 bytes
    // and sends 10, and those 10 are not handed on. An empty but complete body is different,
    // giving a text that is present and empty.
    const Case cases[] = {
        { "ok", Reply::text (200, "hello"), Status::Success, 200, juce::String ("hello") },
        { "ok-empty", Reply::text (200, ""), Status::Success, 200, juce::String() },
        { "not-found", Reply::text (404, "missing"), Status::BadStatus, 404, juce::String ("missing") },
        { "maintenance", Reply::text (503, "later"), Status::BadStatus, 503, juce::String ("later") },
        { "hang-up", [] { Reply r; r.hangUp = true; return r; }(), Status::NetworkFailure, std::nullopt, std::nullopt },
        { "cut-short", [] { Reply r = Reply::text (200, std::string (1000, 'a')); r.truncateBodyAfter = 10; return r; }(),
          Status::NetworkFailure, std::nullopt, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = std::string ("/") + c.name;
        server.setReply (path, c.reply);

        ProbeRequest request (&processor, address (path));
        const auto response = request.processBlocking();

        EXPECT_EQ (response.status, c.status);
        EXPECT_EQ (response.httpCode, c.code);
        EXPECT_EQ (response.text, c.text);
        // Exactly one of the two callbacks runs, once, whatever the outcome.
        EXPECT_EQ (request.successes, c.status == Status::Success ? 1 : 0);
        EXPECT_EQ (request.failures, c.status == Status::Success ? 0 : 1);
        EXPECT_EQ (request.state.load(), 2);
        ASSERT_TRUE (request.getResponse().has_value());
        EXPECT_EQ (request.getResponse()->status, c.status);
    }

    // A refused connection ends like a dropped one, with no code and no text.
    ProbeRequest unreachable (&processor, deadAddress());
    const auto response = unreachable.processBlocking();
    EXPECT_EQ (response.status, Status::NetworkFailure);
    EXPECT_FALSE (response.httpCode.has_value());
    EXPECT_FALSE (response.text.has_value());
    EXPECT_EQ (unreachable.failures, 1);
}

TEST_F (QVXRequestBaseTest, SendsTheProductHeadersTheQueryAndTheBody)
{
    server.setReply ("/echo", Reply::text (200, "ok"));

    ProbeRequest get (&processor, address ("/echo"));
    get.queryParameters.set ("product_version", "1.3.0");
    // The value contains a space and an ampersand. Unless it is encoded as x%20y%26z, the server
    // would see the ampersand as the start of another parameter.
    get.queryParameters.set ("b", "x y&z");
    ASSERT_EQ (get.processBlocking().status, Status::Success);

    ProbeRequest post (&processor, address ("/echo"));
    post.usePost = true;
    post.contentType = "application/json";
    post.postBody = "{\"event_name\":\"x\"}";
    ASSERT_EQ (post.processBlocking().status, Status::Success);

    const auto requests = server.getRequests();
    // Fatal on purpose, as the checks below index both entries. The requests ran one after the
    // other, so the GET is entry 0 and the POST entry 1.
    ASSERT_EQ (requests.size(), 2u);

    EXPECT_EQ (requests[0].method, "GET");
    EXPECT_EQ (requests[0].query, "product_version=1.3.0&b=x%20y%26z");
    EXPECT_EQ (requests[0].header ("user-agent"), "Quorvel Client/Tovren/1.3.0");
    // The server sees the same id that the log lines carry, so an exchange can be matched on both
    // sides.
    EXPECT_EQ (requests[0].header ("x-request-id"), get.requestId.toStdString());
    EXPECT_EQ (requests[0].headers.count ("content-type"), 0u);

    EXPECT_EQ (requests[1].method, "POST");
    EXPECT_EQ (requests[1].header ("content-type"), "application/json");
    EXPECT_EQ (requests[1].header ("x-request-id"), post.requestId.toStdString());
    EXPECT_EQ (requests[1].body, "{\"event_name\":\"x\"}");
    EXPECT_NE (get.requestId, post.requestId);
}

TEST_F (QVXRequestBaseTest, CallsNoCallbackUnlessBothAreSet)
{
    server.setReply ("/ok", Reply::text (200, "fine"));
    int calls = 0;

    ProbeRequest request (&processor, address ("/ok"));
    request.successCallback = [&] (const QVXRequestResponse&) { ++calls; };
    // Undoes half of what the ProbeRequest constructor set. The request succeeds, yet its success
    // callback must stay silent.
    request.failureCallback = nullptr;

    EXPECT_EQ (request.processBlocking().status, Status::Success);
    EXPECT_EQ (calls, 0);
}

TEST_F (QVXRequestBaseTest, GivesUpOnAServerThatNeverAnswers)
{
    Reply silent;
    silent.neverAnswer = true;
    server.setReply ("/silent", silent);

    ProbeRequest request (&processor, address ("/silent"));
    // Shortened to one second to keep the test quick. Running out of time counts as
    // NetworkFailure, unlike a stop, which ends as EarlyTermination.
    request.stringTimeoutMs = 1000;
    const auto response = request.processBlocking();

    EXPECT_EQ (response.status, Status::NetworkFailure);
    EXPECT_FALSE (response.httpCode.has_value());
}

TEST_F (QVXRequestBaseTest, AStopRequestEndsAnExchangeAtOnceWhateverTheServerDoes)
{
    // The drip is above the stall limit: only the body's end, a minute away, would end it.
    struct Case { const char* path; Reply reply; };
    const Case cases[] = { { "/silent", Reply::silent() }, { "/stalled", Reply::stalled (10000, 100) },
                           { "/dripping", Reply::dripping (10000, 150) } };

    // The stop comes from the pool that runs the request as a job (an instance going away), or from
    // the owner of a thread of its own (the outbox at exit).
    for (const bool byOwner : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.path) + (byOwner ? ", stopped by its owner" : ", stopped with its job"));
            server.setReply (c.path, c.reply);
            // The server's count runs on through both passes over the table, so the new request is
            // recognised by an increase of one: in the second pass the count goes from 1 to 2.
            const auto before = server.countRequests (c.path);

            // Asks for a retry after every failure: a stopped request must not take it.
            auto request = std::make_shared<ProbeRequest> (&processor, address (c.path), true);
            // Declared after the request, so the pool is destroyed first. It does not own the job,
            // which has to outlive it.
            juce::ThreadPool pool (1);
            std::thread owner;

            if (byOwner)
                owner = std::thread ([request] { request->processBlocking(); });
            else
                pool.addJob (request.get(), false);

            // The stop must hit an exchange in progress, so wait until the server has seen the
            // request.
            ASSERT_TRUE (server.waitForRequests (c.path, before + 1));
            juce::Thread::sleep (300);   // into the body of a dripping answer

            const auto stopStarted = juce::Time::getMillisecondCounterHiRes();
            if (byOwner)
            {
                request->stop();
                // Joining is part of the measured time: stop() only asks, and the request is over
                // when its thread ends.
                owner.join();
            }
            else
            {
                // Asks the running job to exit and waits for it. The long limit lets a slow stop
                // fail the time check below instead of this call.
                ASSERT_TRUE (pool.removeJob (request.get(), true, 60000));
            }
            const auto stopMs = juce::Time::getMillisecondCounterHiRes() - stopStarted;

            // Termination ended it, not the time-out (which would end as NetworkFailure).
            ASSERT_TRUE (request->getResponse().has_value());
            EXPECT_EQ (request->getResponse()->status, Status::EarlyTermination);
            EXPECT_FALSE (request->getResponse()->httpCode.has_value());
            EXPECT_FALSE (request->getResponse()->text.has_value());   // no part of a body passes for the answer
            EXPECT_EQ (request->successes, 0);
            EXPECT_EQ (request->failures, 1);
            // No second request arrived, although shouldRetry() asks for one after every failure.
            EXPECT_EQ (server.countRequests (c.path), before + 1);
            EXPECT_FALSE (requestManager->connectionStatusInitialized());   // a stopped request reports nothing

            // Loose, for a loaded machine or a sanitizer build: a stop wakes the transfer's wait at once,
            // where a poll would notice it only at its next tick, about a second later.
            EXPECT_LT (stopMs, 800.0);
        }
    }
}

TEST_F (QVXRequestBaseTest, ARequestOfAJobAlreadyToldToStopNeverConnects)
{
    server.setReply ("/ok", Reply::text (200, "fine"));

    /** A job that is told to stop just before it runs its request. */
    struct StoppingJob : public juce::ThreadPoolJob
    {
        explicit StoppingJob (ProbeRequest& r) : juce::ThreadPoolJob ("Stopping"), request (r) {}

        JobStatus runJob() override
        {
            // Sets the flag on the job that is running this very call. The request is not the
            // pool's job here, so it has to notice the stop of the job around it.
            signalJobShouldExit();
            response = request.processBlocking();
            return jobHasFinished;
        }

        ProbeRequest& request;
        QVXRequestResponse response;
    };

    ProbeRequest request (&processor, address ("/ok"));
    StoppingJob job (request);
    juce::ThreadPool pool (1);
    // The pool does not own the job either; both live on this stack frame, and the pool, declared
    // last, goes first.
    pool.addJob (&job, false);
    ASSERT_TRUE (pool.waitForJobToFinish (&job, 10000));

    EXPECT_EQ (job.response.status, Status::EarlyTermination);
    EXPECT_EQ (request.successes, 0);
    // A request that never started still ends as a failure: the callback runs and one line is
    // logged, though the server hears nothing.
    EXPECT_EQ (request.failures, 1);
    EXPECT_EQ (server.countRequests ("/ok"), 0);
    EXPECT_EQ (countLogLines ("request failed. status=EarlyTermination"), 1);
}

TEST_F (QVXRequestBaseTest, FollowsAtMostThreeRedirects)
{
    // Builds a row of redirects that ends in a plain answer. With 3 hops, /three-0 leads to
    // /three-1, /three-2 and then /three-3, which replies "arrived".
    const auto chain = [this] (const std::string& prefix, int hops)
    {
        for (int i = 0; i < hops; ++i)
            server.setReply (prefix + std::to_string (i),
                             Reply::redirect (server.getBaseUrl() + prefix + std::to_string (i + 1)));
        server.setReply (prefix + std::to_string (hops), Reply::text (200, "arrived"));
    };

    chain ("/three-", 3);
    ProbeRequest three (&processor, address ("/three-0"));
    const auto followed = three.processBlocking();
    EXPECT_EQ (followed.status, Status::Success);
    EXPECT_EQ (followed.text, juce::String ("arrived"));

    chain ("/four-", 4);
    ProbeRequest four (&processor, address ("/four-0"));
    EXPECT_NE (four.processBlocking().status, Status::Success);
    // /four-0 to /four-2 use up the three redirects. The fourth, sent by /four-3, is not taken, so
    // /four-4 is never asked for.
    EXPECT_EQ (server.countRequests ("/four-4"), 0);
}

TEST_F (QVXRequestBaseTest, RetriesOnceWhenAskedAndLogsTheRetry)
{
    // The first request gets the 500 and the retry the 200. Callbacks wait for the final result,
    // hence one success and no call for the failed attempt.
    server.setReplies ("/flaky", { Reply::text (500, "oops"), Reply::text (200, "ok") });
    ProbeRequest recovers (&processor, address ("/flaky"), true);
    EXPECT_EQ (recovers.processBlocking().status, Status::Success);
    EXPECT_EQ (server.countRequests ("/flaky"), 2);
    EXPECT_EQ (recovers.successes, 1);

    server.setReply ("/broken", Reply::text (500, "oops"));
    ProbeRequest givesUp (&processor, address ("/broken"), true);
    const auto response = givesUp.processBlocking();
    EXPECT_EQ (response.status, Status::BadStatus);
    EXPECT_EQ (response.httpCode, 500);
    EXPECT_EQ (server.countRequests ("/broken"), 2);
    EXPECT_TRUE (givesUp.retried);

    ProbeRequest noRetry (&processor, address ("/broken"), false);
    noRetry.processBlocking();
    // Two requests came from givesUp, so noRetry adds just one.
    EXPECT_EQ (server.countRequests ("/broken"), 3);

    // One line from recovers and one from givesUp; noRetry logs none.
    EXPECT_EQ (countLogLines ("retrying after response status BadStatus code=500"), 2);
}

TEST_F (QVXRequestBaseTest, LogsOneFailureLineAtInfoAndAFilteredDumpWhenDebugging)
{
    server.setReply ("/missing", Reply::text (404, "no such thing"));

    ProbeRequest quiet (&processor, address ("/missing"));
    quiet.processBlocking();
    // The id's first eight characters and the bracket are the end of the log preamble, which ties
    // the line to this request.
    EXPECT_EQ (countLogLines (quiet.requestId.substring (0, 8) + "] request failed. status=BadStatus code=404"), 1);
    EXPECT_EQ (countLogLines ("BEGIN REQUEST FAILURE"), 0);

    // Raised only after the quiet request, so the absence of a dump above was checked at the
    // default level.
    setLogLevel (QVXLogLevel::DEBUG_LEVEL);
    ProbeRequest verbose (&processor, address ("/missing"));
    // The two parameters show both sides of the filter: this value must be masked, while "page" is
    // printed as it is.
    verbose.queryParameters.set ("api_Token", "s3cr3t-value");
    verbose.queryParameters.set ("page", "2");
    verbose.postBody = "body-text";
    verbose.processBlocking();

    const auto log = logText();
    EXPECT_TRUE (log.contains ("==================  BEGIN REQUEST FAILURE  =================="));
    EXPECT_TRUE (log.contains ("RID: " + verbose.requestId));
    EXPECT_TRUE (log.contains ("Status: \"BadStatus\" Code: 404"));
    EXPECT_TRUE (log.contains ("\"api_Token\": \"[FILTERED]\""));
    EXPECT_TRUE (log.contains ("\"page\": \"2\""));
    // Searches the whole log rather than just the dump, so the value may not slip into another
    // line either.
    EXPECT_FALSE (log.contains ("s3cr3t-value"));
    EXPECT_TRUE (log.contains ("Response Text: no such thing"));
    EXPECT_TRUE (log.contains ("Post Body Data:"));
    EXPECT_TRUE (log.contains ("processed in "));
}

TEST_F (QVXRequestBaseTest, DumpsANetworkFailureLineByLine)
{
    ProbeRequest request (&processor, "http://127.0.0.1:9/api/v1/health");
    // Emptied so that the expected text needs no header lines.
    request.headerLines.clear();

    // Builds the dump directly from a made-up response. The request is never sent, so the address
    // is only text here.
    const auto dump = request._makeFailureDump (QVXRequestResponse (Status::NetworkFailure));

    // 61 characters is also the width of the BEGIN and END lines, so the frame lines up.
    const auto rule = juce::String::repeatedString ("=", 61);
    const juce::String expected[] = { rule, "==================  BEGIN REQUEST FAILURE  ==================",
                                    "RID: " + request.requestId, "Name: Probe", "Status: \"NetworkFailure\"",
                                    "Endpoint: http://127.0.0.1:9/api/v1/health", "Query Parameters:", "{}",
                                    "Response Text: No response text.",
                                    "==================   END REQUEST FAILURE   ==================", rule };
    // The trailing line break is trimmed first, as it would add an empty twelfth line. With no
    // code and no post body, the dump leaves those parts out.
    EXPECT_EQ (juce::StringArray::fromLines (dump.trimEnd()), juce::StringArray (expected, 11));
}

TEST_F (QVXRequestBaseTest, AbandonsAHugeBodyWithoutHoldingIt)
{
    Reply huge;
    // 64 MiB, produced by the server as it sends. A body over the limit ends as BadStatus, not as
    // a network failure, and nothing of it is returned.
    huge.generatedBodyBytes = 64 * 1024 * 1024;
    server.setReply ("/huge", huge);

    ProbeRequest request (&processor, address ("/huge"));
    const auto response = request.processBlocking();

    EXPECT_EQ (response.status, Status::BadStatus);
    EXPECT_FALSE (response.httpCode.has_value());
    EXPECT_FALSE (response.text.has_value());
    EXPECT_EQ (request.failures, 1);
}

//==================================================================================================
class QVXDownloadRequestTest : public QVXOnlineFixture
{
protected:
    // Not created here: a download has to make the folder itself when it is missing.
    juce::File folder() { return supportFolder.getRoot().getChildFile ("downloads"); }
    juce::File target() { return folder().getChildFile ("package.pkg"); }

    QVXRequestResponse download (const std::string& path, std::function<void (QVXDownloadRequest&)> adjust = {})
    {
        QVXDownloadRequest request (&processor);
        request.initialize ("Installer", address (path), target());
        // Runs after initialize() and before the request starts, so a test can override single
        // settings such as the size limit.
        if (adjust)
            adjust (request);
        return request.processBlocking();
    }
};

TEST_F (QVXDownloadRequestTest, WritesTheBodyToTheTargetWithoutTheRequestHeaders)
{
    const std::string payload (300 * 1024, 'p');
    server.setReply ("/pkg", Reply::text (200, payload));

    const auto response = download ("/pkg");

    EXPECT_EQ (response.status, Status::Success);
    EXPECT_EQ (response.httpCode, 200);
    EXPECT_EQ (target().loadFileAsString().toStdString(), payload);
    // The package is the only entry, so no temporary file stayed beside it.
    EXPECT_EQ (filesIn (folder()), juce::StringArray ("package.pkg"));
    ASSERT_EQ (server.getRequests().size(), 1u);
    // Unlike the string requests above, a download does not send the request id.
    EXPECT_EQ (server.getRequests()[0].headers.count ("x-request-id"), 0u);
}

TEST_F (QVXDownloadRequestTest, RetriesOnceAfterABadStatus)
{
    // No setting asks for this retry: a download repeats a bad status once by itself.
    server.setReplies ("/recovering", { Reply::text (500, "no"), Reply::text (200, "data") });
    EXPECT_EQ (download ("/recovering").status, Status::Success);
    EXPECT_EQ (server.countRequests ("/recovering"), 2);
    EXPECT_EQ (target().loadFileAsString(), "data");

    server.setReply ("/failing", Reply::text (500, "no"));
    const auto response = download ("/failing");
    EXPECT_EQ (response.status, Status::BadStatus);
    EXPECT_EQ (response.httpCode, 500);
    EXPECT_EQ (server.countRequests ("/failing"), 2);
    // One retry line for each of the two downloads; the second failure of /failing is final and
    // adds none.
    EXPECT_EQ (countLogLines ("retrying after response status BadStatus code=500"), 2);
}

TEST_F (QVXDownloadRequestTest, AFailedDownloadLeavesNoFileBehind)
{
    struct Case { const char* name; Reply reply; Status status; };
    const Case cases[] = {
        { "refused", Reply::text (404, "gone"), Status::BadStatus },
        { "cut-short", [] { Reply r = Reply::text (200, std::string (100000, 'c')); r.truncateBodyAfter = 500; return r; }(),
          Status::NetworkFailure },
        { "hang-up", [] { Reply r; r.hangUp = true; return r; }(), Status::NetworkFailure },
        { "too-large", [] { Reply r; r.generatedBodyBytes = 8 * 1024 * 1024; return r; }(), Status::BadStatus },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        folder().createDirectory();
        // An older package is already in place, and a failed download must remove that too, so
        // that nobody takes it for the new one.
        ASSERT_TRUE (target().replaceWithText ("an older package"));
        server.setReply (std::string ("/") + c.name, c.reply);

        // The 1 MiB limit applies to every case but only stops the 8 MiB body. The 100000 bytes of
        // "cut-short" would fit, so that case fails for its missing bytes alone.
        const auto response = download (std::string ("/") + c.name,
                                         [] (QVXDownloadRequest& r) { r.maximumDownloadBytes = 1024 * 1024; });

        EXPECT_EQ (response.status, c.status);
        EXPECT_TRUE (filesIn (folder()).isEmpty()) << filesIn (folder()).joinIntoString (", ");
    }
}

TEST_F (QVXDownloadRequestTest, ReportsFileAndPermissionProblems)
{
    server.setReply ("/pkg", Reply::text (200, "data"));

    // A folder (not empty) where the package should go: the finished download cannot replace it.
    ASSERT_TRUE (target().createDirectory());
    // The content matters, because an empty folder might simply be replaced.
    ASSERT_TRUE (target().getChildFile ("keep").replaceWithText ("x"));
    EXPECT_EQ (download ("/pkg").status, Status::FileFailure);
    target().deleteRecursively();

    // A file where the target's folder should be: nothing can be written there.
    folder().deleteRecursively();
    ASSERT_TRUE (folder().replaceWithText ("in the way"));
    // The server would answer normally, so the different status comes from the disk:
    // PermissionsFailure when the target cannot be written at all, FileFailure when only the last
    // step fails.
    EXPECT_EQ (download ("/pkg").status, Status::PermissionsFailure);
    // The file in the way is left alone, not deleted to make room.
    EXPECT_TRUE (folder().existsAsFile());
}

TEST_F (QVXDownloadRequestTest, StopsAtOnceWhenItsJobIsAskedToStop)
{
    Reply silent;
    silent.neverAnswer = true;
    server.setReply ("/silent", silent);

    auto request = std::make_shared<QVXDownloadRequest> (&processor);
    request->initialize ("Installer", address ("/silent"), target());

    juce::ThreadPool pool (1);
    pool.addJob (request.get(), false);
    // Makes sure the download is waiting on the server before it is stopped.
    ASSERT_TRUE (server.waitForRequests ("/silent", 1));

    EXPECT_TRUE (pool.removeJob (request.get(), true, 10000));
    ASSERT_TRUE (request->getResponse().has_value());
    EXPECT_EQ (request->getResponse()->status, Status::EarlyTermination);
    EXPECT_FALSE (target().exists());
    // A stop cleans up like a failure: neither the package nor a partial file remains.
    EXPECT_TRUE (filesIn (folder()).isEmpty());
}
