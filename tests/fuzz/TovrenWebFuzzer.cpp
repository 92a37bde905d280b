// libFuzzer target: arbitrary bytes as an answer of the web API, handed to a request as its exchange
// would hand them over, without a network. The first byte picks the request (low two bits: the update
// check with its job, the ping, an event, a download) and, in bit 2, a logger at TRACE, which writes
// the failure record with the body in it; the next two the HTTP status (0: no answer at all); the
// rest is the body. With bit 3 set, the bytes after the first are instead the raw answer (status
// line, headers, body) a server on 127.0.0.1 sends to the request's transfer, which reads it as it
// reads any server's (headers, redirects, chunks, lengths) before the request acts on it; bit 0 then
// picks a download (set) or a string request. Nothing may crash, hang or leak, and what the update
// check stores is a version.

#include "tests/fuzz/TovrenFuzzHarness.h"

#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXGlobalInfoInterface.h"
#include "framework/core/QVXLogger.h"
#include "framework/core/QVXVersionHelpers.h"
#include "framework/online/QVXCheckForUpdateJob.h"
#include "framework/online/QVXCheckForUpdateRequest.h"
#include "framework/online/QVXDownloadRequest.h"
#include "framework/online/QVXEventRequest.h"
#include "framework/online/QVXInstallerRecord.h"
#include "framework/online/QVXPingTestRequest.h"
#include "framework/online/QVXWebApi.h"
#include "framework/ui/views/QVXChangelogViewport.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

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
constexpr std::uint8_t rawBit = 8;

/** Answers every connection on 127.0.0.1 with the same raw bytes, then closes it: the end of the
    answer is always the connection's close, so no exchange waits. */
class RawAnswerServer
{
public:
    static RawAnswerServer& get()
    {
        static RawAnswerServer server;
        return server;
    }

    void setAnswer (const std::uint8_t* bytes, std::size_t size)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        answer.assign (reinterpret_cast<const char*> (bytes), size);
    }

    juce::String getAddress (const char* path) const
    {
        return "http://127.0.0.1:" + juce::String (port) + path;
    }

    ~RawAnswerServer()
    {
        stopping.store (true);
        if (thread.joinable())
            thread.join();
        ::close (listener);
    }

private:
    RawAnswerServer()
    {
        listener = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

        if (::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0 && ::listen (listener, 16) == 0)
        {
            socklen_t length = sizeof (address);
            ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length);
            port = ntohs (address.sin_port);
            thread = std::thread ([this] { serve(); });
        }
    }

    void serve()
    {
        while (! stopping.load())
        {
            pollfd waiting { listener, POLLIN, 0 };
            if (::poll (&waiting, 1, 50) <= 0)
                continue;

            const auto connection = ::accept (listener, nullptr, nullptr);
            if (connection < 0)
                continue;

            // The request, up to its blank line or a moment's silence, then the answer and the close.
            std::string request;
            char buffer[4096];
            pollfd reading { connection, POLLIN, 0 };
            while (request.find ("\r\n\r\n") == std::string::npos && ::poll (&reading, 1, 100) > 0)
            {
                const auto count = ::recv (connection, buffer, sizeof (buffer), 0);
                if (count <= 0)
                    break;
                request.append (buffer, static_cast<std::size_t> (count));
            }

            std::string bytes;
            {
                const std::lock_guard<std::mutex> lock (mutex);
                bytes = answer;
            }

            for (std::size_t sent = 0; sent < bytes.size();)
            {
                const auto count = ::send (connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (count <= 0)
                    break;
                sent += static_cast<std::size_t> (count);
            }

            ::shutdown (connection, SHUT_RDWR);
            ::close (connection);
        }
    }

    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping { false };
    std::mutex mutex;
    std::string answer;
    std::thread thread;
};

/** The bytes as a server's whole answer to a download or a string request, through the transfer. */
void exchange (QVXProcessorInterface& instance, bool download, const std::uint8_t* bytes, std::size_t size)
{
    auto& server = RawAnswerServer::get();
    server.setAnswer (bytes, size);

    if (download)
    {
        QVXDownloadRequest call (&instance);
        call.initialize ("Installer", server.getAddress ("/installer.pkg"),
                         QVXFolderManager::getUpdatesFolder().getChildFile ("fuzz.pkg"));
        call.downloadTimeoutMs = 1000;
        call.processBlocking();

        // The same bytes as the record of the installer's size a later download job reads.
        const auto installer = QVXFolderManager::getUpdatesFolder().getChildFile ("fuzz.pkg");
        if (QVXInstallerRecord::getRecordFile (installer).replaceWithData (bytes, size))
            (void) QVXInstallerRecord::isWhole (installer);

        QVXFolderManager::getUpdatesFolder().deleteRecursively();
    }
    else
    {
        QVXPingTestRequest call (&instance);
        call.url = server.getAddress ("/api/v1/health");
        call.stringTimeoutMs = 1000;
        call.processBlocking();
    }
}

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

                    (void) QVXChangelogViewport::readChangelog (offer->version, 365.0f);   // the card's line width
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
    the running version, with and without a forced version, with a changelog in other scripts), a
    refusal, maintenance, the health call's answer, an accepted event. */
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

    // A changelog in scripts no carried face draws (Thai, Ethiopic): its layout asks fontconfig.
    nlohmann::json otherScripts = nlohmann::json::object();
    otherScripts["version"] = "99.2.0";
    otherScripts["changelog"] = "99.2.0\n- \xe0\xb8\x81\xe0\xb8\x82 \xe1\x88\x80\xe1\x88\x81";
    writeSeed (folder, "update-changelog-other-scripts", updateCheck, withStatus (200, juce::String (otherScripts.dump())));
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

    const auto raw = [] (const char* text) { return juce::String (text); };
    writeSeed (folder, "raw-download-length", rawBit | 1, raw ("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"));
    writeSeed (folder, "raw-download-chunked", rawBit | 1,
               raw ("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"));
    writeSeed (folder, "raw-download-cut-chunked", rawBit | 1,
               raw ("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel"));
    writeSeed (folder, "raw-download-no-length", rawBit | 1, raw ("HTTP/1.1 200 OK\r\n\r\nwhatever came"));
    writeSeed (folder, "raw-redirect-relative", rawBit | traceBit, raw ("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\n\r\n"));
    writeSeed (folder, "raw-redirect-other-host", rawBit | 1,
               raw ("HTTP/1.1 301 Moved\r\nLocation: http://127.0.0.2/x\r\nContent-Length: 0\r\n\r\n"));
    writeSeed (folder, "raw-redirect-ftp", rawBit, raw ("HTTP/1.1 307 Moved\r\nLocation: ftp://127.0.0.1/x\r\n\r\n"));
    writeSeed (folder, "raw-interim-then-json", rawBit,
               raw ("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                    "Content-Length: 2\r\n\r\n{}"));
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

    if ((data[0] & rawBit) != 0)
        exchange (instance, (data[0] & 1) != 0, data + 1, size - 1);
    else
        answer (instance, request, makeResponse (request, statusCode, data + 3, size - 3));
    fuzz.finishInput();
}
