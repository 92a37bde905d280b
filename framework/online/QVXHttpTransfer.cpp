#include "framework/online/QVXHttpTransfer.h"

#include "framework/core/QVXSafeText.h"
#include "framework/platform/QVXPlatform.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

namespace
{
struct EasyDeleter
{
    void operator() (CURL* easy) const noexcept { curl_easy_cleanup (easy); }
};

struct HeaderListDeleter
{
    void operator() (curl_slist* list) const noexcept { curl_slist_free_all (list); }
};

bool startsWithIgnoringCase (std::string_view text, std::string_view prefix) noexcept
{
    if (text.size() < prefix.size())
        return false;

    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower (static_cast<unsigned char> (text[i])) != std::tolower (static_cast<unsigned char> (prefix[i])))
            return false;

    return true;
}

std::string_view trimmed (std::string_view text) noexcept
{
    while (! text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix (1);
    while (! text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix (1);
    return text;
}

bool containsIgnoringCase (std::string_view text, std::string_view word) noexcept
{
    for (size_t i = 0; i + word.size() <= text.size(); ++i)
        if (startsWithIgnoringCase (text.substr (i), word))
            return true;

    return false;
}

/** The status code of a status line ("HTTP/1.1 302 Found", "HTTP/2 200"); 0 when it names none. */
int parseStatusCode (std::string_view line) noexcept
{
    const auto space = line.find (' ');
    if (space == std::string_view::npos || line.size() < space + 4)
        return 0;

    int code = 0;
    for (size_t i = space + 1; i < space + 4; ++i)
    {
        if (line[i] < '0' || line[i] > '9')
            return 0;
        code = code * 10 + (line[i] - '0');
    }

    return code;
}

// 304 names no new place: every other 3xx with a Location is a redirect, as libcurl follows them.
bool isRedirectStatus (int code) noexcept
{
    return code >= 300 && code < 400 && code != 304;
}

// Whole seconds, rounded up, as libcurl's stall limit counts them.
long stallSeconds (int timeoutMs) noexcept
{
    return std::max (1L, (static_cast<long> (timeoutMs) + 999) / 1000);
}
} // namespace

//==================================================================================================
/** What one request of the exchange (one hop) learns, filled by libcurl's callbacks on the thread
    that runs perform(). */
struct QVXHttpTransfer::Hop
{
    Hop (CURL* handle, const juce::String& hopAddress, const Request& r, const BodyReceiver& bodyReceiver)
        : easy (handle), address (hopAddress), request (r), receiver (bodyReceiver)
    {
    }

    static size_t onHeader (char* data, size_t size, size_t count, void* user)
    {
        return static_cast<Hop*> (user)->header (std::string_view (data, size * count));
    }

    static size_t onBody (char* data, size_t size, size_t count, void* user)
    {
        return static_cast<Hop*> (user)->body (data, size * count);
    }

    size_t header (std::string_view line)
    {
        if (startsWithIgnoringCase (line, "HTTP/"))
        {
            // A new answer (after an interim 1xx one): what the last one said no longer counts.
            statusCode = parseStatusCode (line);
            chunked = false;
            location.reset();
            return line.size();
        }

        if (! trimmed (line).empty())
        {
            if (startsWithIgnoringCase (line, "transfer-encoding:") && containsIgnoringCase (line, "chunked"))
                chunked = true;
            else if (startsWithIgnoringCase (line, "location:") && ! location.has_value())
                location = std::string (trimmed (line.substr (9)));

            return line.size();
        }

        // The blank line after an answer's headers.
        if (statusCode >= 100 && statusCode < 200)
            return line.size();

        if (isRedirectStatus (statusCode) && location.has_value())
        {
            redirectTarget = resolveRedirect (address, *location).value_or (juce::String());
            return 0;   // a redirect's body is never read: this request ends here
        }

        if (request.bodyOnlyFor200 && statusCode != 200)
        {
            declined = true;
            return 0;
        }

        return line.size();
    }

    size_t body (const char* data, size_t numBytes)
    {
        if (receivedBytes == 0)
        {
            curl_off_t announced = -1;
            if (curl_easy_getinfo (easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK
                && announced > request.maximumBodyBytes)
            {
                tooLarge = true;
                return 0;
            }
        }

        if (receivedBytes + static_cast<juce::int64> (numBytes) > request.maximumBodyBytes)
        {
            tooLarge = true;
            return 0;
        }

        receivedBytes += static_cast<juce::int64> (numBytes);

        if (receiver != nullptr && ! receiver (data, numBytes))
        {
            receiverFailed = true;
            return 0;
        }

        return numBytes;
    }

    CURL* const easy;
    const juce::String& address;
    const Request& request;
    const BodyReceiver& receiver;

    int statusCode = 0;
    bool chunked = false;
    std::optional<std::string> location;
    std::optional<juce::String> redirectTarget;
    bool declined = false;
    bool tooLarge = false;
    bool receiverFailed = false;
    juce::int64 receivedBytes = 0;
};

//==================================================================================================
QVXHttpTransfer::QVXHttpTransfer() = default;

QVXHttpTransfer::~QVXHttpTransfer()
{
    // perform() has returned (one thread uses it, and it is being destroyed): no multi handle is left.
    jassert (multi == nullptr);
}

bool QVXHttpTransfer::initialiseLibrary()
{
    // A function-local static runs its initialiser once, other callers waiting for it: libcurl's
    // global initialisation never runs twice or beside itself from here.
    static const bool initialised = []
    {
        if (curl_global_init (CURL_GLOBAL_DEFAULT) != CURLE_OK)
            return false;

        // A request stopped while the system resolver looks its host name up leaves the lookup to
        // finish on a thread of libcurl's own (CURLOPT_QUICK_EXIT). That thread must find libcurl's
        // code in place even when the plug-in, possibly libcurl's only user, has been unloaded.
        (void) QVXPlatform::keepLibraryLoaded (reinterpret_cast<const void*> (&curl_easy_init));
        return true;
    }();

    return initialised;
}

std::optional<juce::String> QVXHttpTransfer::resolveRedirect (const juce::String& base, const std::string& location)
{
    if (! initialiseLibrary() || location.empty() || location.size() > MAXIMUM_LOCATION_BYTES
        || location.find ('\0') != std::string::npos)
        return std::nullopt;

    struct UrlDeleter
    {
        void operator() (CURLU* url) const noexcept { curl_url_cleanup (url); }
    };

    const std::unique_ptr<CURLU, UrlDeleter> url (curl_url());
    if (url == nullptr || curl_url_set (url.get(), CURLUPART_URL, base.toRawUTF8(), 0) != CURLUE_OK)
        return std::nullopt;

    // Set on top of the base, a relative reference is resolved against it (RFC 3986), as libcurl
    // resolves the Locations it follows itself, blanks and other bytes percent-encoded.
    if (curl_url_set (url.get(), CURLUPART_URL, location.c_str(), CURLU_URLENCODE) != CURLUE_OK)
        return std::nullopt;

    char* resolved = nullptr;
    if (curl_url_get (url.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK || resolved == nullptr)
        return std::nullopt;

    // A host name keeps the bytes it was sent with, which need not be UTF-8: such an address is
    // refused, never handed to juce::String, which reads past the end of a broken sequence.
    auto text = QVXSafeText::fromBytes (resolved, std::strlen (resolved));
    curl_free (resolved);
    return text;
}

bool QVXHttpTransfer::isLibraryThreadSafe()
{
    const auto* info = curl_version_info (CURLVERSION_NOW);
    return info != nullptr && (info->features & CURL_VERSION_THREADSAFE) != 0;
}

void QVXHttpTransfer::stop() noexcept
{
    stopRequested.store (true, std::memory_order_release);

    // Under the lock perform() creates and destroys the handle with: it exists for the whole call.
    // curl_multi_wakeup is the one call libcurl allows from another thread beside a running transfer.
    const std::lock_guard<std::mutex> lock (multiLock);
    if (multi != nullptr)
        (void) curl_multi_wakeup (static_cast<CURLM*> (multi));
}

QVXHttpTransfer::Result QVXHttpTransfer::perform (const Request& request, const BodyReceiver& receiver)
{
    if (! initialiseLibrary())
        return {};

    auto address = request.address;
    auto usePost = request.usePost;
    Result result;

    for (int redirects = 0;; ++redirects)
    {
        if (isStopped())
        {
            result.ending = Ending::stopped;
            break;
        }

        std::optional<juce::String> target;
        result = _performHop (address, usePost, request, receiver, target);

        if (! target.has_value())
            break;

        result.ending = Ending::redirectRefused;

        if (target->isEmpty() || redirects >= request.maximumRedirects)
            break;

        result.refusedTarget = *target;

        if (request.acceptsRedirectTarget == nullptr || ! request.acceptsRedirectTarget (*target))
            break;

        // As libcurl and browsers do: 303 always asks with GET, 301 and 302 turn a POST into a GET,
        // 307 and 308 repeat the request as it was.
        if (result.statusCode == 303 || result.statusCode == 301 || result.statusCode == 302)
            usePost = false;

        address = *target;
    }

    const std::lock_guard<std::mutex> lock (multiLock);
    if (multi != nullptr)
    {
        // libcurl ignores SIGPIPE while it takes a multi handle down, unless the last handle added
        // to it asked for no signals, and then puts back what it found: two such ends at once could
        // put back each other's "ignored" for good. The multi is made only once a request goes out,
        // whose handle asks for no signals, and the process's multi handles end one at a time.
        static std::mutex endingOneAtATime;
        const std::lock_guard<std::mutex> ending (endingOneAtATime);
        curl_multi_cleanup (static_cast<CURLM*> (multi));
        multi = nullptr;
    }

    return result;
}

QVXHttpTransfer::Result QVXHttpTransfer::_performHop (const juce::String& address, bool usePost,
                                                      const Request& request, const BodyReceiver& receiver,
                                                      std::optional<juce::String>& redirectTarget)
{
    const std::unique_ptr<CURL, EasyDeleter> easy (curl_easy_init());
    if (easy == nullptr)
        return {};

    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    for (const auto& line : request.headerLines)
    {
        auto* appended = curl_slist_append (headers.get(), line.toRawUTF8());
        if (appended == nullptr)
            return {};
        (void) headers.release();
        headers.reset (appended);
    }

    Hop hop (easy.get(), address, request, receiver);
    const auto seconds = stallSeconds (request.timeoutMs);
    const auto userAgent = juce::String ("curl/") + curl_version_info (CURLVERSION_NOW)->version;
    auto* handle = easy.get();

    bool configured = curl_easy_setopt (handle, CURLOPT_URL, address.toRawUTF8()) == CURLE_OK
                   && curl_easy_setopt (handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
                   && curl_easy_setopt (handle, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK
                   && curl_easy_setopt (handle, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK
                   && curl_easy_setopt (handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK
                   && curl_easy_setopt (handle, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK
                   && curl_easy_setopt (handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK
                   && curl_easy_setopt (handle, CURLOPT_USERAGENT, userAgent.toRawUTF8()) == CURLE_OK
                   && curl_easy_setopt (handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long> (request.timeoutMs)) == CURLE_OK
                   && curl_easy_setopt (handle, CURLOPT_LOW_SPEED_LIMIT, 100L) == CURLE_OK
                   && curl_easy_setopt (handle, CURLOPT_LOW_SPEED_TIME, seconds) == CURLE_OK
                   && curl_easy_setopt (handle, CURLOPT_HEADERFUNCTION, &Hop::onHeader) == CURLE_OK
                   && curl_easy_setopt (handle, CURLOPT_HEADERDATA, &hop) == CURLE_OK
                   && curl_easy_setopt (handle, CURLOPT_WRITEFUNCTION, &Hop::onBody) == CURLE_OK
                   && curl_easy_setopt (handle, CURLOPT_WRITEDATA, &hop) == CURLE_OK
                   && (headers == nullptr || curl_easy_setopt (handle, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK);

    if (configured && usePost)
        configured = curl_easy_setopt (handle, CURLOPT_POST, 1L) == CURLE_OK
                  && curl_easy_setopt (handle, CURLOPT_POSTFIELDSIZE_LARGE,
                                       static_cast<curl_off_t> (request.postData.getSize())) == CURLE_OK
                  && curl_easy_setopt (handle, CURLOPT_COPYPOSTFIELDS,
                                       request.postData.getSize() > 0 ? static_cast<const char*> (request.postData.getData()) : "") == CURLE_OK;

    if (! configured)
        return {};

    const auto code = _runToEnd (handle);

    Result result;
    result.statusCode = hop.statusCode >= 200 ? hop.statusCode : 0;

    if (isStopped())
        result.ending = Ending::stopped;
    else if (hop.redirectTarget.has_value())
        redirectTarget = hop.redirectTarget;   // perform() decides whether it is followed
    else if (hop.tooLarge)
        result.ending = Ending::tooLarge;
    else if (hop.receiverFailed)
        result.ending = Ending::receiverFailed;
    else if (hop.declined || code == CURLE_OK)
        result.ending = Ending::finished;
    else
        result.ending = Ending::brokenOff;

    if (result.ending == Ending::finished && code == CURLE_OK)
    {
        curl_off_t announced = -1;
        long version = 0;
        const bool lengthKnown = curl_easy_getinfo (handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK
                                 && announced >= 0;
        const bool framedStream = curl_easy_getinfo (handle, CURLINFO_HTTP_VERSION, &version) == CURLE_OK
                                  && version >= CURL_HTTP_VERSION_2_0;

        // libcurl fails a transfer whose connection closes before the announced length or the last
        // chunk; a body that simply ends with the connection is whole or cut off, nobody can tell.
        result.endKnown = lengthKnown || hop.chunked || framedStream;
    }

    return result;
}

int QVXHttpTransfer::_runToEnd (void* easy)
{
    {
        const std::lock_guard<std::mutex> lock (multiLock);
        if (multi == nullptr)
            multi = curl_multi_init();
        if (multi == nullptr)
            return CURLE_FAILED_INIT;
    }

    auto* multiHandle = static_cast<CURLM*> (multi);
    auto* handle = static_cast<CURL*> (easy);

    if (curl_multi_add_handle (multiHandle, handle) != CURLM_OK)
        return CURLE_FAILED_INIT;

    auto code = static_cast<int> (CURLE_RECV_ERROR);

    for (;;)
    {
        if (isStopped())
            break;

        int running = 0;
        if (curl_multi_perform (multiHandle, &running) != CURLM_OK)
            break;

        bool done = false;
        int left = 0;
        while (auto* message = curl_multi_info_read (multiHandle, &left))
        {
            if (message->msg == CURLMSG_DONE && message->easy_handle == handle)
            {
                code = static_cast<int> (message->data.result);
                done = true;
            }
        }

        if (done || running == 0)
            break;

        // libcurl shortens the wait to its own next time-out; stop() ends it at once.
        if (curl_multi_poll (multiHandle, nullptr, 0, 1000, nullptr) != CURLM_OK)
            break;
    }

    // Also for a transfer under way: it is abandoned and its connection closed, with no waiting.
    (void) curl_multi_remove_handle (multiHandle, handle);
    return code;
}
