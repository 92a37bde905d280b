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
#include "framework/platform/QVXStreamedFile.h"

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

/** Ties a transfer to the stop request of the pool job running on this thread: the request's own job,
    or the job that runs it with processBlocking() (the update check, the installer download).

    The stop request comes from whichever thread stops the job (the instance going away, removeJobs)
    and stops the transfer at once, whatever it is waiting for. A stop request sent before the watch
    existed stops it at once too. Without a running pool job (a thread of its own) the watch does
    nothing: that thread's owner stops the request itself (QVXRequestBase::stop). */
class JobStopWatch : private juce::Thread::Listener
{
public:
    explicit JobStopWatch (QVXHttpTransfer& transferToStop)
        : transfer (transferToStop),
          job (juce::ThreadPoolJob::getCurrentThreadPoolJob())
    {
        if (job == nullptr)
            return;

        job->addListener (this);

        if (job->shouldExit())
            transfer.stop();
    }

    ~JobStopWatch() override
    {
        // The job calls its listeners under the lock removeListener() takes: once this returns, no
        // stop() is under way and the transfer may go.
        if (job != nullptr)
            job->removeListener (this);
    }

private:
    void exitSignalSent() override { transfer.stop(); }

    QVXHttpTransfer& transfer;
    juce::ThreadPoolJob* const job;
};

bool isSensitiveKey (const juce::String& key)
{
    for (const auto& part : sensitiveKeyParts)
        if (key.containsIgnoreCase (part))
            return true;

    return false;
}

/** A download that failed on the disk, with the system's reason when one is known. */
QVXRequestResponse diskFailure (QVXRequestCompletionStatus status, int systemError)
{
    QVXRequestResponse failure (status);
    failure.systemError = systemError;
    return failure;
}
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
    // A request told to stop before the exchange began does not start one.
    auto outcome = _stopRequested() ? QVXRequestResponse (QVXRequestCompletionStatus::EarlyTermination)
                                    : _runStringAttempt();

    if (! outcome.hasCode200() && ! _stopRequested() && shouldRetry (outcome) && ! retried)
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
    auto request = _makeTransferRequest (stringTimeoutMs, maximumTextBytes);
    request.headerLines = headerLines;
    if (contentType.isNotEmpty())
        request.headerLines.add ("Content-Type: " + contentType);

    juce::MemoryOutputStream body;
    const auto result = _transfer (request, [&body] (const void* data, size_t numBytes)
    {
        return body.write (data, numBytes);
    });

    using Ending = QVXHttpTransfer::Ending;

    // What arrived before a stop request is incomplete: nothing of it is kept.
    if (result.ending == Ending::stopped)
        return QVXRequestResponse (QVXRequestCompletionStatus::EarlyTermination);

    if (result.statusCode <= 0)
        return QVXRequestResponse (QVXRequestCompletionStatus::NetworkFailure);

    switch (result.ending)
    {
        case Ending::tooLarge:
            _log (QVXLogLevel::WARN, _getPreamble() + "response body exceeds " + juce::String (maximumTextBytes)
                                         + " bytes; abandoned");
            return QVXRequestResponse (QVXRequestCompletionStatus::BadStatus);

        case Ending::redirectRefused:
            return QVXRequestResponse (QVXRequestCompletionStatus::BadStatus, result.statusCode, juce::String());

        case Ending::brokenOff:
            // The transfer broke off: a partial body must not pass for the answer.
            if (result.statusCode == 200)
                return QVXRequestResponse (QVXRequestCompletionStatus::NetworkFailure);
            break;

        case Ending::finished:
        case Ending::stopped:
        case Ending::receiverFailed:
            break;
    }

    // A body that ends with the connection's close is taken as whole here, as the API's answers always
    // were: a cut-off answer is JSON that no longer parses.
    return makeStringResponse (result.statusCode, body.getData(), body.getDataSize());
}

QVXRequestResponse QVXRequestBase::makeStringResponse (int statusCode, const void* body, size_t numBytes)
{
    return QVXRequestResponse (statusCode == 200 ? QVXRequestCompletionStatus::Success
                                                 : QVXRequestCompletionStatus::BadStatus,
                               statusCode, QVXSafeText::fromBytes (body, numBytes).value_or (juce::String()));
}

QVXRequestResponse QVXRequestBase::processDownloadRequest()
{
    if (_stopRequested())
        return QVXRequestResponse (QVXRequestCompletionStatus::EarlyTermination);

    int error = 0;

    if (const auto made = QVXPlatform::createFolder (targetFile.getParentDirectory(), &error); made.failed())
    {
        _log (QVXLogLevel::WARN, _getPreamble() + "download not started: " + made.getErrorMessage());
        return diskFailure (QVXRequestCompletionStatus::PermissionsFailure, error);
    }

    if (! QVXFolderManager::verifyReadWriteAccess (targetFile, &error))
        return diskFailure (QVXRequestCompletionStatus::PermissionsFailure, error);

    if (targetFile.existsAsFile())
        targetFile.deleteFile();

    auto outcome = _runDownloadAttempt();

    if (outcome.status == QVXRequestCompletionStatus::BadStatus && outcome.httpCode.has_value()
        && ! _stopRequested() && shouldRetry (outcome) && ! retried)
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
    QVXStreamedFile output (targetFile);

    if (output.getResult().failed())
    {
        _log (QVXLogLevel::WARN, _getPreamble() + "download not started: " + output.getResult().getErrorMessage());
        return diskFailure (QVXRequestCompletionStatus::FileFailure, output.getSystemError());
    }

    // The request's header lines are not sent: the address is the file's, not the API's.
    auto request = _makeTransferRequest (downloadTimeoutMs, maximumDownloadBytes);
    request.bodyOnlyFor200 = true;   // the body of a refusal is of no use

    const auto result = _transfer (request, [&output] (const void* data, size_t numBytes)
    {
        return output.write (data, numBytes);
    });

    using Ending = QVXHttpTransfer::Ending;

    switch (result.ending)
    {
        case Ending::stopped:
            return QVXRequestResponse (QVXRequestCompletionStatus::EarlyTermination);

        case Ending::receiverFailed:
            _log (QVXLogLevel::WARN, _getPreamble() + "download not kept: " + output.getResult().getErrorMessage());
            return diskFailure (QVXRequestCompletionStatus::FileFailure, output.getSystemError());

        case Ending::brokenOff:
            return QVXRequestResponse (QVXRequestCompletionStatus::NetworkFailure);

        case Ending::tooLarge:
            _log (QVXLogLevel::WARN, _getPreamble() + "download exceeds " + juce::String (maximumDownloadBytes)
                                         + " bytes; abandoned");
            return QVXRequestResponse (QVXRequestCompletionStatus::BadStatus);

        case Ending::redirectRefused:
            return QVXRequestResponse (QVXRequestCompletionStatus::BadStatus, result.statusCode);

        case Ending::finished:
            break;
    }

    if (result.statusCode != 200)
        return QVXRequestResponse (QVXRequestCompletionStatus::BadStatus, result.statusCode);

    // A body that ended with the connection, with no length announced and not chunked, may have been
    // cut off anywhere: it is not kept.
    if (! result.endKnown)
    {
        _log (QVXLogLevel::WARN, _getPreamble() + "download not kept: the server announced no length and the "
                                     "body ended with the connection, so it may be cut off");
        return QVXRequestResponse (QVXRequestCompletionStatus::NetworkFailure);
    }

    if (const auto placed = output.putInPlace(); placed.failed())
    {
        _log (QVXLogLevel::WARN, _getPreamble() + "download not kept: " + placed.getErrorMessage());
        return diskFailure (QVXRequestCompletionStatus::FileFailure, output.getSystemError());
    }

    return QVXRequestResponse (QVXRequestCompletionStatus::Success, 200);
}

QVXHttpTransfer::Request QVXRequestBase::_makeTransferRequest (int timeoutMs, juce::int64 maximumBodyBytes) const
{
    QVXHttpTransfer::Request request;
    request.address = getURL().toString (true);
    request.usePost = usePost;
    request.postData = juce::MemoryBlock (postBody.toRawUTF8(), postBody.getNumBytesAsUTF8());
    request.timeoutMs = timeoutMs;
    request.maximumRedirects = MAXIMUM_REDIRECTS;
    request.maximumBodyBytes = maximumBodyBytes;
    // Every redirect passes the check an address the service hands out passes: https, or plain http
    // to the loopback interface while the tests point the web API there; never another protocol.
    request.acceptsRedirectTarget = [] (const juce::String& address)
    {
        return QVXWebApi::isAcceptableDownloadAddress (address);
    };
    return request;
}

QVXHttpTransfer::Result QVXRequestBase::_transfer (const QVXHttpTransfer::Request& request,
                                                   const QVXHttpTransfer::BodyReceiver& receiver)
{
    QVXHttpTransfer::Result result;
    {
        // Declared inside: it is detached before the result is read.
        JobStopWatch watch (transfer);
        result = transfer.perform (request, receiver);
    }

    if (result.ending == QVXHttpTransfer::Ending::redirectRefused)
        _log (QVXLogLevel::WARN, _getPreamble() + (result.refusedTarget.isEmpty()
                                                       ? juce::String ("redirect not followed: more than ")
                                                             + juce::String (MAXIMUM_REDIRECTS) + " redirects, or no target"
                                                       : "redirect not followed: " + result.refusedTarget.quoted()
                                                             + " is not an https:// address"));

    // A stop request that came while the exchange ended ends it as terminated all the same.
    if (_stopRequested())
        result.ending = QVXHttpTransfer::Ending::stopped;

    return result;
}

void QVXRequestBase::stop() noexcept
{
    transfer.stop();
}

bool QVXRequestBase::_stopRequested() const noexcept
{
    return transfer.isStopped() || currentJobShouldExit();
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

    if (! _stopRequested() && mProcessorInterface != nullptr)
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
