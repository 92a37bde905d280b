// libFuzzer target: arbitrary bytes as an answer of the web API, handed to a request as its exchange
// would hand them over, without a network. The first byte picks the request (low two bits: the update
// check with its job, the ping, an event, a download) and, in bit 2, a logger at TRACE, which writes
// the failure record with the body in it; the next two the HTTP status (0: no answer at all); the
// rest is the body. Nothing may crash, hang or leak, and what the update check stores is a version.

#include "tests/fuzz/TovrenFuzzHarness.h"

#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXGlobalInfoInterface.h"
#include "framework/core/QVXLogger.h"
#include "framework/core/QVXVersionHelpers.h"
#include "framework/online/QVXCheckForUpdateJob.h"
#include "framework/online/QVXCheckForUpdateRequest.h"
#include "framework/online/QVXDownloadRequest.h"
#include "framework/online/QVXEventRequest.h"
#include "framework/online/QVXPingTestRequest.h"
#include "framework/online/QVXWebApi.h"
#include "framework/ui/views/QVXChangelogViewport.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>

namespace
{
enum Request : std::uint8_t
{
    updateCheck = 0,
    ping = 1,
    event = 2,
    download = 3
};

constexpr std::uint8_t traceBit = 4;

/** The answer of an exchange: none for status 0, else what the request's transfer makes of it. */
QVXRequestResponse makeResponse (Request request, int statusCode, const std::uint8_t* body, std::size_t size)
{
    if (statusCode == 0)
        return QVXRequestResponse (QVXRequestCompletionStatus::NetworkFailure);

    // A download streams its body into a file the product never reads: only the status reaches it.
    if (request == download)
        return QVXRequestResponse (statusCode == 200 ? QVXRequestCompletionStatus::Success
                                                     : QVXRequestCompletionStatus::BadStatus,
                                   statusCode);

    return QVXRequestBase::makeStringResponse (statusCode, body, size);
}

/** What the check stores of an answer is a version or nothing: digits and dots, no longer than a
    version can be. Ends the process, a finding, otherwise. Checked without the product's own check,
    which is what this guards. */
void keepsOnlyVersions (QVXProcessorInterface& instance)
{
    constexpr int longestVersion = 3 * QVXVersionHelpers::MAX_PART_DIGITS + 2;

    for (const auto& key : { QVXVersionHelpers::LAST_KNOWN_VERSION, QVXVersionHelpers::LAST_FORCED_VERSION })
    {
        const auto stored = instance.getGlobalInfo()->getSetting (key, QVXVersionHelpers::NO_VERSION).toString();
        if (stored.length() > longestVersion || ! stored.containsOnly ("0123456789."))
        {
            std::fprintf (stderr, "the update check stored %s=\"%s\" (%d characters)\n", key.toString().toRawUTF8(),
                          stored.substring (0, 60).toRawUTF8(), stored.length());
            std::abort();
        }
    }
}

void answer (QVXProcessorInterface& instance, Request request, const QVXRequestResponse& response)
{
    switch (request)
    {
        case updateCheck:
        {
            QVXCheckForUpdateRequest call (&instance);
            call.successCallback = [] (const QVXRequestResponse&) {};
            call.failureCallback = [] (const QVXRequestResponse&) {};
            call._onRequestCompletion (response);
            QVXCheckForUpdateJob (&instance).handleResponse (response);
            keepsOnlyVersions (instance);

            // What reads the offer later: the installer download its address, the update notice the
            // changelog the job stored.
            if (response.text.has_value())
                if (const auto offer = QVXCheckForUpdateJob::parseOffer (*response.text))
                {
                    if (offer->downloadAddress.has_value())
                        (void) QVXWebApi::isAcceptableDownloadAddress (*offer->downloadAddress);

                    (void) QVXChangelogViewport::readChangelog (offer->version);
                }

            // The offered version names a folder and a file: the next input starts without them.
            QVXFolderManager::getUpdatesFolder().deleteRecursively();
            break;
        }

        case ping:
            QVXPingTestRequest (&instance)._onRequestCompletion (response);
            break;

        case event:
        {
            auto call = std::make_shared<QVXEventRequest> (&instance);
            auto* pointer = call.get();
            call->successCallback = [pointer] (const QVXRequestResponse&) { pointer->logLine (QVXLogLevel::DEBUG_LEVEL, "event post success"); };
            call->failureCallback = [pointer] (const QVXRequestResponse&) { pointer->logLine (QVXLogLevel::ERROR, "event post failure"); };
            call->_onRequestCompletion (response);
            break;
        }

        case download:
        {
            QVXDownloadRequest call (&instance);
            call.initialize ("Installer", "http://127.0.0.1:9/installer.pkg",
                             QVXFolderManager::getUpdatesFolder().getChildFile ("fuzz.pkg"));
            call._onRequestCompletion (response);
            break;
        }
    }
}

juce::MemoryBlock withStatus (int statusCode, const juce::String& body)
{
    const std::uint8_t status[] = { static_cast<std::uint8_t> (statusCode >> 8), static_cast<std::uint8_t> (statusCode & 0xff) };
    juce::MemoryBlock bytes (status, sizeof (status));
    bytes.append (body.toRawUTF8(), body.getNumBytesAsUTF8());
    return bytes;
}
} // namespace

/** The changelog's first reading sets its text in the product's fonts, which makes JUCE scan every font
    of the system: done once here. */
void TovrenFuzzHarness::prepareReaders (TovrenAudioProcessor&)
{
    (void) QVXChangelogViewport::buildChangelogText ("1.0.0\n- Smoother notches");
}

/** Answers as the web API gives them: the latest-version call's offer (older, equal and newer than
    the running version, with and without a forced version), a refusal, maintenance, the health
    call's answer, an accepted event. */
void TovrenFuzzHarness::writeSeeds (TovrenAudioProcessor&, const juce::File& folder)
{
    const auto running = QVXWebApi::getProductVersion();

    auto offer = [] (const juce::String& version, bool forced)
    {
        nlohmann::json body = nlohmann::json::object();
        body["version"] = version.toStdString();
        body["changelog"] = "Version " + version.toStdString() + "\n- Smoother notches\n- Fixes";
        body["download_url_mac"] = "https://downloads.quorvel.example/tovren/Tovren-" + version.toStdString() + ".pkg";
        if (forced)
            body["last_forced_update_version"] = version.toStdString();
        return juce::String (body.dump());
    };

    writeSeed (folder, "update-newer", updateCheck, withStatus (200, offer ("99.0.0", false)));
    writeSeed (folder, "update-newer-forced", updateCheck | traceBit, withStatus (200, offer ("99.1.2", true)));
    writeSeed (folder, "update-same", updateCheck, withStatus (200, offer (running, false)));
    writeSeed (folder, "update-older", updateCheck, withStatus (200, offer ("0.9.0", false)));
    writeSeed (folder, "update-not-found", updateCheck | traceBit, withStatus (404, "{\"error\":\"not found\"}"));
    writeSeed (folder, "update-version-with-nul", updateCheck,
               withStatus (200, R"({"version":"9.9.9\u0000/../../x","changelog":"x","last_forced_update_version":"1.3.1\u0000"})"));
    writeSeed (folder, "update-long-version", updateCheck,
               withStatus (200, offer ("9.9." + juce::String::repeatedString ("9", 3000), true)));
    writeSeed (folder, "ping-ok", ping, withStatus (200, "{\"status\":\"ok\"}"));
    writeSeed (folder, "ping-maintenance", ping | traceBit, withStatus (503, "Service Unavailable"));
    writeSeed (folder, "ping-no-answer", ping, withStatus (0, {}));
    writeSeed (folder, "event-accepted", event, withStatus (202, "{}"));
    writeSeed (folder, "download-ok", download, withStatus (200, {}));
    writeSeed (folder, "download-refused", download | traceBit, withStatus (403, {}));
}

void TovrenFuzzHarness::testOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 3 || size > TovrenFuzzHarness::maxInputBytes)
        return;

    auto& fuzz = TovrenFuzzHarness::get();
    auto& instance = fuzz.getProcessor();
    const auto request = static_cast<Request> (data[0] & 3);
    const auto statusCode = (data[1] << 8) | data[2];

    if (auto* logger = instance.getLogger())
        logger->setLogLevel ((data[0] & traceBit) != 0 ? QVXLogLevel::TRACE : QVXLogLevel::INFO);

    answer (instance, request, makeResponse (request, statusCode, data + 3, size - 3));
    fuzz.finishInput();
}
