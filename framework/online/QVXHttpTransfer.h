#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

/** One HTTP exchange on libcurl's multi interface, which another thread can end at any moment.

    perform() runs the exchange on the calling thread, waiting in curl_multi_poll; stop() wakes that
    wait (curl_multi_wakeup) and the exchange ends at once, whatever the server is doing: connecting,
    silent after the headers, or sending its body a few bytes at a time.

    Redirects are followed here, never by libcurl: each answer that points elsewhere ends its request
    at its headers, and the next request goes out only when the target passes the caller's check (the
    check the first address passed), at most maximumRedirects times. Only http and https are spoken.
    The process's signal dispositions stay as they were: the plug-in is a guest in its host's process.

    Threads: perform() on one thread at a time; stop() and isStopped() on any thread while the object
    lives. A stop is final: every later perform() ends as stopped before it connects. */
class QVXHttpTransfer
{
public:
    struct Request
    {
        /** Absolute http or https address, query included. */
        juce::String address;
        bool usePost = false;
        /** Sent as the body of a POST. */
        juce::MemoryBlock postData;
        /** Extra header lines ("Name: value"), sent as given. */
        juce::StringArray headerLines;
        /** The connection time-out, and the stall limit: a transfer slower than 100 bytes a second
            for this long (rounded up to whole seconds) is given up. */
        int timeoutMs = 5000;
        int maximumRedirects = 3;
        /** A longer body (announced or received) ends the exchange as tooLarge. */
        juce::int64 maximumBodyBytes = juce::int64 (4) * 1024 * 1024;
        /** When set, an answer other than 200 ends the exchange at its headers: its body is not read. */
        bool bodyOnlyFor200 = false;
        /** Each redirect's target must pass it before it is asked for; none: no redirect is followed. */
        std::function<bool (const juce::String& address)> acceptsRedirectTarget;
    };

    enum class Ending
    {
        finished,         // the answer arrived and libcurl saw its body end (see Result::endKnown)
        brokenOff,        // no answer, a time-out, or the connection failed during the body
        stopped,          // stop() was called
        redirectRefused,  // a redirect to a target the check refused, or one more than allowed
        tooLarge,         // the body passed maximumBodyBytes
        receiverFailed    // the body's receiver refused a piece (a file that cannot be written)
    };

    struct Result
    {
        Ending ending = Ending::brokenOff;
        /** The last answer's HTTP status; 0 when none arrived. */
        int statusCode = 0;
        /** finished only: the body's end was announced and reached (its Content-Length in full, a
            chunked body to its last chunk, or an HTTP/2 stream's end), not merely the connection's
            close, which a cut-off transfer looks like too. */
        bool endKnown = false;
        /** redirectRefused only: the refused target; empty when one redirect too many was asked for
            or the answer named no usable target. */
        juce::String refusedTarget;
    };

    /** Gets the final answer's body piece by piece; false abandons the exchange (receiverFailed). */
    using BodyReceiver = std::function<bool (const void* data, size_t numBytes)>;

    QVXHttpTransfer();
    ~QVXHttpTransfer();

    /** The calling thread. Runs the exchange to its end, a stop or a refusal. */
    Result perform (const Request& request, const BodyReceiver& receiver);

    /** Any thread. Ends the exchange under way at once, and every later one before it starts. */
    void stop() noexcept;
    /** Any thread. */
    bool isStopped() const noexcept { return stopRequested.load (std::memory_order_acquire); }

    /** Any thread. Initialises libcurl once (false when it cannot be used); never cleaned up, since
        JUCE's own streams may use libcurl until the process ends. */
    static bool initialiseLibrary();
    /** Any thread. The absolute address a redirect's Location (bytes as received, blanks around it
        removed) points to, resolved against the address asked for; none when it names no usable
        address (empty, longer than MAXIMUM_LOCATION_BYTES, or not a reference libcurl can parse). */
    static std::optional<juce::String> resolveRedirect (const juce::String& base, const std::string& location);
    static constexpr size_t MAXIMUM_LOCATION_BYTES = 8192;

    /** Any thread. Whether this libcurl initialises thread-safely (CURL_VERSION_THREADSAFE). */
    static bool isLibraryThreadSafe();

private:
    struct Hop;
    /** One request of the exchange. An answer that redirects sets redirectTarget (empty when it
        names no usable target) and is not read further. */
    Result _performHop (const juce::String& address, bool usePost, const Request& request,
                        const BodyReceiver& receiver, std::optional<juce::String>& redirectTarget);
    int _runToEnd (void* easy);

    std::atomic<bool> stopRequested { false };
    // Guards the multi handle's existence for stop(): perform() creates it for its first request that
    // goes out and destroys it at its end, both under the lock.
    std::mutex multiLock;
    void* multi = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXHttpTransfer)
};
