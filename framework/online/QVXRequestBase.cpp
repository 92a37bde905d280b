#include "framework/online/QVXRequestBase.h"

#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXLogger.h"
#include "framework/core/QVXLoggerStream.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/core/QVXProductIdentity.h"
#include "framework/core/QVXSafeText.h"
#include "framework/online/QVXRequestLoggingHelpers.h"
#include "framework/online/QVXRequestManagerInterface.h"
#include "framework/online/QVXRequestTimer.h"
#include "framework/online/QVXWebApi.h"
#include "framework/platform/QVXPlatformFiles.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <mutex>

namespace
{
const juce::StringArray sensitiveKeyParts { "password", "passw", "secret", "token", "_key",
                                            "crypt", "salt", "certificate", "otp", "ssn" };

const juce::String ruleLine = juce::String::repeatedString ("=", 61);

/** True when the pool job running on this thread has been asked to stop. */
bool currentJobShouldExit()
{
    auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
    return job != nullptr && job->shouldExit();
}

/** Ties a web stream to the stop request of the pool job running on this thread.

    While the stream connects (from before connect() until connectFinished()), a stop request of that
    job, sent from whichever thread stops the job (the pool when the instance goes away, removeJobs),
    cancels the stream: a connect that waits on a server which accepted the connection but never
    answers gives up at the HTTP stack's next poll (within about a second) instead of running into the
    full time-out. A stop request sent before the watch existed cancels at once.

    Once the status line has arrived the stream is no longer cancelled from outside: JUCE's stream
    reads its handle without its lock between calls, so a cancel from another thread while the body is
    read would race with the reading thread. The reader polls wasStopped() between reads instead.
    Without a running pool job (a thread of its own) the watch does nothing. */
class StreamStopWatch : private juce::Thread::Listener
{
public:
    explicit StreamStopWatch (juce::WebInputStream& streamToCancel)
        : stream (streamToCancel),
          job (juce::ThreadPoolJob::getCurrentThreadPoolJob())
    {
        if (job == nullptr)
            return;

        job->addListener (this);

        if (job->shouldExit())
            exitSignalSent();
    }

    ~StreamStopWatch() override
    {
        // The job calls its listeners under the lock that removeListener() takes: once this returns,
        // no cancel() is under way and the stream may go.
        if (job != nullptr)
            job->removeListener (this);
    }

    /** The reading thread, right after connect() returned. From now on a stop request only marks. */
    void connectFinished()
    {
        const juce::ScopedLock sl (cancelLock);
        connecting = false;
    }

    /** Any thread. True once the job was asked to stop while the watch existed. */
    bool wasStopped() const noexcept { return stopped.load (std::memory_order_acquire); }

private:
    void exitSignalSent() override
    {
        stopped.store (true, std::memory_order_release);

        // Under the lock connectFinished() takes: the reading thread touches the stream again only
        // after this cancel() has completed.
        const juce::ScopedLock sl (cancelLock);
        if (connecting)
        {
            connecting = false;
            stream.cancel();
        }
    }

    juce::WebInputStream& stream;
    juce::ThreadPoolJob* const job;
    std::atomic<bool> stopped { false };
    juce::CriticalSection cancelLock;
    bool connecting = true;   // guarded by cancelLock
};

bool isSensitiveKey (const juce::String& key)
{
    for (const auto& part : sensitiveKeyParts)
        if (key.containsIgnoreCase (part))
            return true;

    return false;
}

/** Streams one HTTP body into a file on a thread of its own, so that the request's thread can poll
    it, give up on a stop request and cancel a transfer that waits on a silent server. */
class DownloadTransfer : private juce::Thread
{
public:
    enum class Outcome
    {
        NoResponse,     // no HTTP status line arrived, or the transfer broke off
        Response,       // the body (for 200) is complete in the file
        FileError,      // the file could not be opened or written
        TooLarge        // the body exceeded the limit; the file is incomplete
    };

    DownloadTransfer (const juce::URL& address, bool usePost, int timeoutMs, juce::int64 limitBytes,
                      const juce::File& file)
        : juce::Thread ("Download Transfer"),
          stream (std::make_unique<juce::WebInputStream> (address, false)),
          maximumBytes (limitBytes),
          destination (file)
    {
        stream->withConnectionTimeout (timeoutMs).withNumRedirectsToFollow (QVXRequestBase::MAXIMUM_REDIRECTS);
        if (usePost)
            stream->withCustomRequestCommand ("POST");
    }

    ~DownloadTransfer() override
    {
        cancel();
    }

    void start() { startThread(); }

    bool hasFinished() const noexcept { return finished.load (std::memory_order_acquire); }
    /** Waits up to timeoutMs for the transfer to end; true when it has. */
    bool waitForFinish (int timeoutMs) { return done.wait (timeoutMs) || hasFinished(); }

    /** Any thread. Ends the transfer as soon as the HTTP stack notices (at most about a second). */
    void cancel()
    {
        signalThreadShouldExit();
        stream->cancel();
        waitForThreadToExit (-1);
    }

    /** After hasFinished(). */
    Outcome getOutcome() const noexcept { return outcome; }
    int getStatusCode() const noexcept { return statusCode; }

private:
    void run() override
    {
        outcome = _transfer();
        finished.store (true, std::memory_order_release);
        done.signal();
    }

    Outcome _transfer()
    {
        juce::FileOutputStream output (destination, 0x8000);
        if (! output.openedOk() || ! output.setPosition (0) || ! output.truncate().wasOk())
            return Outcome::FileError;

        stream->connect (nullptr);
        statusCode = stream->getStatusCode();

        if (statusCode <= 0)
            return Outcome::NoResponse;

        if (statusCode != 200)
            return Outcome::Response;   // the body of a refusal is of no use

        const auto expected = stream->getTotalLength();
        if (expected > maximumBytes)
            return Outcome::TooLarge;

        juce::HeapBlock<char> buffer (0x8000);
        juce::int64 received = 0;

        while (! threadShouldExit() && ! stream->isExhausted())
        {
            const auto count = stream->read (buffer.get(), 0x8000);
            if (count <= 0)
                break;

            received += count;
            if (received > maximumBytes)
                return Outcome::TooLarge;

            if (! output.write (buffer.get(), static_cast<size_t> (count)))
                return Outcome::FileError;
        }

        if (threadShouldExit() || stream->isError() || (expected > 0 && received < expected))
            return Outcome::NoResponse;

        output.flush();
        return output.getStatus().wasOk() ? Outcome::Response : Outcome::FileError;
    }

    // Created before the thread starts and destroyed after it ended, so cancel() may reach it.
    const std::unique_ptr<juce::WebInputStream> stream;
    const juce::int64 maximumBytes;
    const juce::File destination;
    std::atomic<bool> finished { false };
    juce::WaitableEvent done { true };
    Outcome outcome = Outcome::NoResponse;   // written by the transfer thread before `finished`
    int statusCode = 0;                      // the same
};
} // namespace

//==================================================================================================
QVXRequestBase::QVXRequestBase (const juce::String& requestName, QVXProcessorInterface* processorInterface)
    : QVXThreadPoolJobBase (requestName, 0),
      QVXProcessorAccess (processorInterface),
      name (requestName),
      requestId (createRequestId())
{
    headerLines.add ("User-Agent: " + getUserAgent());
    headerLines.add ("X-Request-ID: " + requestId);
}

QVXRequestBase::~QVXRequestBase() = default;

juce::ThreadPoolJob::JobStatus QVXRequestBase::runJob()
{
    processBlocking();
    return jobHasFinished;
}

bool QVXRequestBase::shouldRetry (const QVXRequestResponse&)
{
    return false;
}

bool QVXRequestBase::isSilent() const
{
    return false;
}

juce::String QVXRequestBase::getUniqueIdentifier() const
{
    // Keys in ascending order, as every identifier built from key-value pairs is.
    return "RequestID=" + requestId + "_ThreadPoolType=" + juce::String (getPoolType());
}

QVXRequestResponse QVXRequestBase::processCustom()
{
    return {};
}

juce::String QVXRequestBase::getUserAgent()
{
    return juce::String ("Quorvel Client/") + QVXProductIdentity::getName() + "/" + QVXWebApi::getProductVersion();
}

juce::String QVXRequestBase::createRequestId()
{
    juce::Random random;
    random.setSeedRandomly();

    juce::uint8 bytes[16];
    for (auto& byte : bytes)
        byte = static_cast<juce::uint8> (random.nextInt (256));

    bytes[6] = static_cast<juce::uint8> ((bytes[6] & 0x0f) | 0x40);   // version 4
    bytes[8] = static_cast<juce::uint8> ((bytes[8] & 0x3f) | 0x80);   // RFC 4122 variant: 8, 9, a or b

    const auto hex = juce::String::toHexString (bytes, 16, 0).toLowerCase();
    return hex.substring (0, 8) + "-" + hex.substring (8, 12) + "-" + hex.substring (12, 16) + "-"
           + hex.substring (16, 20) + "-" + hex.substring (20, 32);
}

juce::String QVXRequestBase::_getPreamble() const
{
    return QVXRequestLoggingHelpers::getLogLinePreamble (requestId, name);
}

void QVXRequestBase::_log (QVXLogLevel level, const juce::String& text) const
{
    if (mProcessorInterface != nullptr)
        mProcessorInterface->getLogStream() << level << text;
}

std::optional<QVXRequestResponse> QVXRequestBase::getResponse() const
{
    const juce::ScopedLock sl (responseLock);
    return response;
}

//==================================================================================================
QVXRequestResponse QVXRequestBase::processBlocking()
{
    _log (QVXLogLevel::INFO, _getPreamble() + "starting");
    state.store (1);

    QVXRequestResponse outcome;
    {
        QVXRequestTimer timer (this,
                               mProcessorInterface != nullptr ? mProcessorInterface->getLogStream()
                                                              : QVXLoggerStream (nullptr),
                               juce::Time::getHighResolutionTicks());

        const auto kind = responseKind.value_or (STRING_RESPONSE);
        if (kind == CUSTOM)
            outcome = processCustom();
        else if (kind == DOWNLOAD)
            outcome = processDownloadRequest();
        else if (kind == STRING_RESPONSE)
            outcome = processStringResponse();

        timer.finish();
    }

    _onRequestCompletion (outcome);
    _log (QVXLogLevel::INFO, _getPreamble() + "finished");
    return outcome;
}

juce::URL QVXRequestBase::getURL() const
{
    juce::URL address (url);

    if (postBody.isNotEmpty())
        address = address.withPOSTData (juce::MemoryBlock (postBody.toRawUTF8(), postBody.getNumBytesAsUTF8()));

    const auto& keys = queryParameters.getAllKeys();
    const auto& values = queryParameters.getAllValues();
    for (int i = 0; i < keys.size(); ++i)
        address = address.withParameter (keys[i], values[i]);

    return address;
}

QVXRequestResponse QVXRequestBase::processStringResponse()
{
    // A job told to stop before the exchange began does not start one.
    auto outcome = currentJobShouldExit() ? QVXRequestResponse (QVXRequestCompletionStatus::EarlyTermination)
                                          : _runStringAttempt();

    if (! outcome.hasCode200() && ! currentJobShouldExit() && shouldRetry (outcome) && ! retried)
    {
        juce::String line = _getPreamble() + "retrying after response status "
                            + getRequestCompletionStatusName (outcome.status);
        if (outcome.httpCode.has_value())
            line << " code=" << *outcome.httpCode;

        _log (QVXLogLevel::WARN, line);
        retried = true;
        return processStringResponse();
    }

    return outcome;
}

QVXRequestResponse QVXRequestBase::_runStringAttempt()
{
    const auto address = getURL();

    auto headers = headerLines.joinIntoString ("\r\n");
    if (contentType.isNotEmpty())
        headers << (headers.isEmpty() ? "" : "\r\n") << "Content-Type: " << contentType;

    juce::WebInputStream stream (address, false);
    stream.withExtraHeaders (headers)
        .withConnectionTimeout (stringTimeoutMs)
        .withNumRedirectsToFollow (MAXIMUM_REDIRECTS)
        .withCustomRequestCommand (usePost ? "POST" : "GET");

    // Declared after the stream, so it is detached before the stream is destroyed.
    StreamStopWatch stopWatch (stream);

    stream.connect (nullptr);
    stopWatch.connectFinished();
    const auto statusCode = stream.getStatusCode();

    QVXRequestResponse outcome (QVXRequestCompletionStatus::NetworkFailure);

    if (statusCode > 0 && ! stopWatch.wasStopped())
    {
        juce::MemoryOutputStream body;
        bool tooLarge = false;
        juce::HeapBlock<char> buffer (0x4000);

        while (! stopWatch.wasStopped() && ! stream.isExhausted())
        {
            const auto count = stream.read (buffer.get(), 0x4000);
            if (count <= 0)
                break;

            if (static_cast<juce::int64> (body.getDataSize()) + count > maximumTextBytes)
            {
                tooLarge = true;
                break;
            }

            body.write (buffer.get(), static_cast<size_t> (count));
        }

        // What arrived before a stop request is incomplete: nothing of it is kept.
        if (stopWatch.wasStopped())
            return QVXRequestResponse (QVXRequestCompletionStatus::EarlyTermination);

        if (tooLarge)
        {
            _log (QVXLogLevel::WARN, _getPreamble() + "response body exceeds " + juce::String (maximumTextBytes)
                                         + " bytes; abandoned");
            outcome = QVXRequestResponse (QVXRequestCompletionStatus::BadStatus);
        }
        else if (statusCode == 200 && stream.isError())
        {
            // The transfer broke off: a partial body must not pass for the answer.
            outcome = QVXRequestResponse (QVXRequestCompletionStatus::NetworkFailure);
        }
        else
        {
            outcome = makeStringResponse (statusCode, body.getData(), body.getDataSize());
        }
    }

    // A stop request during the exchange ends it as terminated, not as a network failure.
    if (stopWatch.wasStopped())
        return QVXRequestResponse (QVXRequestCompletionStatus::EarlyTermination);

    return outcome;
}

QVXRequestResponse QVXRequestBase::makeStringResponse (int statusCode, const void* body, size_t numBytes)
{
    return QVXRequestResponse (statusCode == 200 ? QVXRequestCompletionStatus::Success
                                                 : QVXRequestCompletionStatus::BadStatus,
                               statusCode, QVXSafeText::fromBytes (body, numBytes).value_or (juce::String()));
}

QVXRequestResponse QVXRequestBase::processDownloadRequest()
{
    if (currentJobShouldExit())
        return QVXRequestResponse (QVXRequestCompletionStatus::EarlyTermination);

    const auto folder = targetFile.getParentDirectory();
    if (! folder.isDirectory())
        folder.createDirectory();

    if (! QVXFolderManager::verifyReadWriteAccess (targetFile))
        return QVXRequestResponse (QVXRequestCompletionStatus::PermissionsFailure);

    if (targetFile.existsAsFile())
        targetFile.deleteFile();

    auto outcome = _runDownloadAttempt();

    if (outcome.status == QVXRequestCompletionStatus::BadStatus && outcome.httpCode.has_value()
        && shouldRetry (outcome) && ! retried)
    {
        _log (QVXLogLevel::WARN, _getPreamble() + "retrying after response status "
                                     + getRequestCompletionStatusName (outcome.status) + " code="
                                     + juce::String (*outcome.httpCode));
        retried = true;
        return processDownloadRequest();
    }

    return outcome;
}

QVXRequestResponse QVXRequestBase::_runDownloadAttempt()
{
    // A name of this attempt's own, created exclusively: another program downloading the same file
    // streams into a file of its own. Renamed into place in one step, else removed when the attempt ends.
    juce::File temporaryFile;

    if (const auto created = QVXPlatform::createTemporaryFileBeside (targetFile, temporaryFile); created.failed())
    {
        _log (QVXLogLevel::WARN, _getPreamble() + "download not started: " + created.getErrorMessage());
        return QVXRequestResponse (QVXRequestCompletionStatus::FileFailure);
    }

    struct TemporaryRemover
    {
        juce::File file;
        ~TemporaryRemover() { (void) file.deleteFile(); }
    } remover { temporaryFile };

    DownloadTransfer transfer (getURL(), usePost, downloadTimeoutMs, maximumDownloadBytes, temporaryFile);
    transfer.start();

    // The job's thread only watches: the transfer ends by itself, or a stop request ends it.
    while (! transfer.waitForFinish (20))
    {
        if (currentJobShouldExit())
        {
            transfer.cancel();
            return QVXRequestResponse (QVXRequestCompletionStatus::EarlyTermination);
        }
    }

    switch (transfer.getOutcome())
    {
        case DownloadTransfer::Outcome::FileError:
            return QVXRequestResponse (QVXRequestCompletionStatus::FileFailure);

        case DownloadTransfer::Outcome::NoResponse:
            return QVXRequestResponse (QVXRequestCompletionStatus::NetworkFailure);

        case DownloadTransfer::Outcome::TooLarge:
            _log (QVXLogLevel::WARN, _getPreamble() + "download exceeds " + juce::String (maximumDownloadBytes)
                                         + " bytes; abandoned");
            return QVXRequestResponse (QVXRequestCompletionStatus::BadStatus);

        case DownloadTransfer::Outcome::Response:
            break;
    }

    if (transfer.getStatusCode() != 200)
        return QVXRequestResponse (QVXRequestCompletionStatus::BadStatus, transfer.getStatusCode());

    remover.file = juce::File();   // renamed or removed below: never deleted later under its old name

    if (const auto renamed = QVXPlatform::renameOver (temporaryFile, targetFile); renamed.failed())
    {
        _log (QVXLogLevel::WARN, _getPreamble() + "download not kept: " + renamed.getErrorMessage());
        return QVXRequestResponse (QVXRequestCompletionStatus::FileFailure);
    }

    return QVXRequestResponse (QVXRequestCompletionStatus::Success, 200);
}

//==================================================================================================
void QVXRequestBase::_onRequestCompletion (QVXRequestResponse outcome)
{
    {
        const juce::ScopedLock sl (responseLock);
        response = outcome;
    }

    _log (QVXLogLevel::TRACE, _getPreamble() + "completed with status "
                                  + getRequestCompletionStatusName (outcome.status) + "; dispatching callbacks");

    if (successCallback && failureCallback)
    {
        if (outcome.hasCode200())
            successCallback (outcome);
        else
            failureCallback (outcome);
    }

    state.store (2);

    if (! outcome.hasCode200())
    {
        auto* logger = mProcessorInterface != nullptr ? mProcessorInterface->getLogger() : nullptr;
        const auto level = logger != nullptr ? logger->getLogLevel() : QVXLogLevel::INFO;

        if (static_cast<int> (level) >= static_cast<int> (QVXLogLevel::INFO))
        {
            juce::String line = _getPreamble() + "request failed. status="
                                + getRequestCompletionStatusName (outcome.status);
            if (outcome.httpCode.has_value())
                line << " code=" << *outcome.httpCode;

            _log (QVXLogLevel::WARN, line);
        }
        else
        {
            _log (QVXLogLevel::WARN, _makeFailureDump (outcome));
        }
    }

    if (! currentJobShouldExit() && mProcessorInterface != nullptr)
        if (auto* manager = mProcessorInterface->getRequestManagerInterface())
            manager->notifyOfConnectionStatus (this, outcome);
}

juce::String QVXRequestBase::_makeFailureDump (const QVXRequestResponse& outcome) const
{
    juce::String dump;
    dump << ruleLine << "\n"
         << "==================  BEGIN REQUEST FAILURE  ==================" << "\n"
         << "RID: " << requestId << "\n"
         << "Name: " << name << "\n"
         << "Status: \"" << getRequestCompletionStatusName (outcome.status) << "\"";

    if (outcome.httpCode.has_value())
        dump << " Code: " << *outcome.httpCode;

    dump << "\n" << "Endpoint: " << url << "\n";

    if (! headerLines.isEmpty())
    {
        auto lines = nlohmann::json::array();
        for (const auto& line : headerLines)
            lines.push_back (line.toStdString());

        dump << "Extra Headers: " << juce::String (lines.dump (2, ' ', false, nlohmann::json::error_handler_t::replace)) << "\n";
    }

    // std::map orders the keys by their bytes, as the dump promises.
    std::map<std::string, std::string> parameters;
    const auto& keys = queryParameters.getAllKeys();
    const auto& values = queryParameters.getAllValues();
    for (int i = 0; i < keys.size(); ++i)
        parameters[keys[i].toStdString()] = isSensitiveKey (keys[i]) ? std::string ("[FILTERED]")
                                                                     : values[i].toStdString();

    const auto parameterText = parameters.empty() ? std::string ("{}") : nlohmann::json (parameters).dump (2, ' ', false, nlohmann::json::error_handler_t::replace);
    dump << "Query Parameters:" << "\n"
         << juce::String (parameterText).replace ("\\n", "\n") << "\n";

    if (postBody.isNotEmpty())
        dump << "Post Body Data:" << "\n" << postBody << "\n";

    dump << "Response Text: " << (outcome.text.has_value() ? *outcome.text : juce::String ("No response text."))
         << "\n"
         << "==================   END REQUEST FAILURE   ==================" << "\n"
         << ruleLine << "\n";

    return dump;
}
