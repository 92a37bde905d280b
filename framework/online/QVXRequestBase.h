#pragma once

#include "framework/core/QVXLogLevel.h"
#include "framework/core/QVXProcessorAccess.h"
#include "framework/core/QVXThreadPoolJobBase.h"
#include "framework/online/QVXHttpTransfer.h"
#include "framework/online/QVXRequestResponse.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <optional>

/** One HTTP exchange with the maker's web API (or a download from an address it handed out), run as
    a thread-pool job or directly with processBlocking() inside another job.

    The exchange runs synchronously on the calling thread, never throws, ends with a
    QVXRequestResponse, logs itself, calls the success callback on HTTP 200 or else the failure
    callback (only when both are set; on the thread that ran the request) and finally reports the
    outcome to the request manager, which derives the instance's connection state from it.

    The fields are public: subclasses fill them in their constructors, the code that runs a request
    may replace its callbacks before it runs; afterwards only the request's own thread writes them.
    Requests are held by std::shared_ptr and used for one exchange each. */
class QVXRequestBase : public QVXThreadPoolJobBase,
                       public QVXProcessorAccess
{
public:
    using Callback = std::function<void (const QVXRequestResponse&)>;

    /** 0 string response (the default), 1 download into targetFile, 2 custom exchange. */
    enum ResponseKind : int
    {
        STRING_RESPONSE = 0,
        DOWNLOAD = 1,
        CUSTOM = 2
    };

    /** Any thread. Draws a fresh request id and adds the "User-Agent" and "X-Request-ID" lines. */
    QVXRequestBase (const juce::String& requestName, QVXProcessorInterface* processorInterface);
    ~QVXRequestBase() override;

    /** Pool thread. Runs processBlocking() and reports the job as finished. */
    JobStatus runJob() override;

    /** True to have one more attempt after an outcome without HTTP 200 (the default: none). */
    virtual bool shouldRetry (const QVXRequestResponse& outcome);
    /** Silent requests never announce the start of network activity on the bus. */
    virtual bool isSilent() const;
    /** "RequestID=<id>_ThreadPoolType=<type>": the key the request manager queues this request under. */
    virtual juce::String getUniqueIdentifier() const;
    /** The exchange of a subclass with response kind 2; the default does nothing (status Unknown). */
    virtual QVXRequestResponse processCustom();

    /** The calling thread (a pool thread). The whole exchange: the transfer by response kind, the
        log lines, the callbacks and the connection report. Returns the outcome. */
    QVXRequestResponse processBlocking();

    /** The address with the POST data and the query parameters (form-encoded, insertion order). */
    juce::URL getURL() const;

    /** GET or POST with the header lines, 5000 ms time-out and at most 3 redirects, each to an
        address QVXWebApi::isAcceptableDownloadAddress accepts (a refused one ends as BadStatus with
        the redirect's code); the body becomes the response text. At most one retry when
        shouldRetry() asks for it. When the request is stopped (stop(), or the pool job running on
        this thread is asked to stop), the outcome is EarlyTermination (no code, no text, no retry):
        before the exchange nothing is sent; during it the connection is closed at once, whatever
        the server is doing. */
    QVXRequestResponse processStringResponse();
    /** Streams the body into targetFile through a temporary sibling file that replaces the target only
        after HTTP 200 and a transfer whose end is known (its announced length in full, or a chunked
        body to its last chunk; a body that merely ends with the connection is not kept); a failed
        download leaves no target file. Redirects and stops as for a string request. */
    QVXRequestResponse processDownloadRequest();

    /** Any thread. Stops the exchange under way at once (EarlyTermination) and keeps any later one
        from starting. A request run on a pool job's thread is stopped with that job as well. */
    void stop() noexcept;

    /** The request's thread. Stores the outcome, dispatches the callbacks, logs a failure and reports
        to the request manager (unless the request was stopped). */
    void _onRequestCompletion (QVXRequestResponse outcome);

    /** Any thread. The outcome of a string request whose whole body arrived with an HTTP status
        (statusCode > 0): Success for 200, else BadStatus with the code; the text is the body as
        QVXSafeText::fromBytes reads it, empty when it is not text. */
    static QVXRequestResponse makeStringResponse (int statusCode, const void* body, size_t numBytes);

    /** Any thread, after completion (state 2). A copy of the stored outcome. */
    std::optional<QVXRequestResponse> getResponse() const;

    /** The multi-line failure record written at TRACE and DEBUG (without request prefix). */
    juce::String _makeFailureDump (const QVXRequestResponse& outcome) const;

    /** The product's User-Agent text: "Quorvel Client/Tovren/<version>". */
    static juce::String getUserAgent();
    /** A random version-4 UUID in canonical lower-case form, from a freshly seeded generator. */
    static juce::String createRequestId();

    //==============================================================================================
    juce::String name;
    Callback successCallback;
    Callback failureCallback;
    bool usePost = false;
    juce::String url;
    juce::StringPairArray queryParameters { true };
    juce::String postBody;
    juce::String contentType;
    juce::StringArray headerLines;
    juce::String label;
    juce::File targetFile;
    juce::String requestId;
    std::optional<int> responseKind;
    /** 0 created, 1 running, 2 completed. */
    std::atomic<int> state { 0 };
    bool retried = false;
    bool reportsConnectionStatus = true;
    bool suppressesConnectionNotices = false;

    /** Time-out of a string request (connection, and any stall of the transfer), in milliseconds. */
    int stringTimeoutMs = STRING_TIMEOUT_MS;
    /** Time-out of a download (connection, and any stall of the transfer), in milliseconds. */
    int downloadTimeoutMs = DOWNLOAD_TIMEOUT_MS;
    /** Largest body a string request accepts; a longer one is abandoned (BadStatus, no code). */
    juce::int64 maximumTextBytes = MAXIMUM_TEXT_BYTES;
    /** Largest file a download accepts; a longer one is abandoned and nothing is kept. */
    juce::int64 maximumDownloadBytes = MAXIMUM_DOWNLOAD_BYTES;

    static constexpr int STRING_TIMEOUT_MS = 5000;
    static constexpr int MAXIMUM_REDIRECTS = 3;
    // The system opener's default on the maker's platform; curl alone would wait without limit.
    static constexpr int DOWNLOAD_TIMEOUT_MS = 60000;
    // The API answers with a few hundred bytes of JSON; anything near this is not the API.
    static constexpr juce::int64 MAXIMUM_TEXT_BYTES = 4 * 1024 * 1024;
    static constexpr juce::int64 MAXIMUM_DOWNLOAD_BYTES = juce::int64 (2) * 1024 * 1024 * 1024;

protected:
    /** The request prefix of every log line. */
    juce::String _getPreamble() const;

private:
    QVXRequestResponse _runStringAttempt();
    QVXRequestResponse _runDownloadAttempt();
    /** The transfer's request for this request's address, method, body and redirect check. */
    QVXHttpTransfer::Request _makeTransferRequest (int timeoutMs, juce::int64 maximumBodyBytes) const;
    /** Runs the transfer, stopped with the pool job running on this thread; logs a refused redirect. */
    QVXHttpTransfer::Result _transfer (const QVXHttpTransfer::Request& request,
                                       const QVXHttpTransfer::BodyReceiver& receiver);
    /** Any thread. stop() was called, or the pool job running on this thread was asked to stop. */
    bool _stopRequested() const noexcept;
    void _log (QVXLogLevel level, const juce::String& text) const;

    std::optional<QVXRequestResponse> response;
    mutable juce::CriticalSection responseLock;
    QVXHttpTransfer transfer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXRequestBase)
};
