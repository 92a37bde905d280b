#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

/** A small HTTP/1.1 server for the online tests, bound to 127.0.0.1 (or another loopback address, to
    stand for another host) on a port the system picks.

    Each connection carries one request and is closed after the answer. What the server answers is
    decided per path by a list of replies: the n-th request to a path gets the n-th reply, the last
    one repeats. A reply can be slow, a 503, a redirect, a body of any size, no answer at all, or a
    hang-up. Every wait inside the server ends when the server is destroyed, so no test can leave a
    thread behind; the destructor joins every thread it started. */
class QVXLoopbackHttpServer
{
public:
    struct Request
    {
        std::string method;
        std::string target;   // path and query exactly as sent
        std::string path;     // target without the query
        std::string query;    // text after "?", empty when none
        std::map<std::string, std::string> headers;   // names lower-cased
        std::string body;

        std::string header (const std::string& lowerCaseName) const;
    };

    struct Reply
    {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;

        /** When above 0, a body of this many bytes ('x') is streamed instead of body, with no
            Content-Length, until it is sent or the client goes away. */
        std::size_t generatedBodyBytes = 0;
        /** Wait before the status line, in milliseconds. */
        int delayMs = 0;
        /** Accept the request and never answer (until the server is destroyed). */
        bool neverAnswer = false;
        /** Close the connection without sending anything. */
        bool hangUp = false;
        /** Send the headers and this many body bytes, then close although more were announced. */
        int truncateBodyAfter = -1;
        /** After the answer (truncated or not), keep the connection open and silent until the server
            is destroyed: a transfer that stalls in the middle of the body. */
        bool stallAfterAnswer = false;
        /** Send body with "Transfer-Encoding: chunked" (chunks of 4096 bytes) instead of a length;
            truncateBodyAfter then ends it after that many body bytes, without the last chunk. */
        bool chunked = false;
        /** When above 0, send body (with its Content-Length) at about this many bytes a second, a
            slice every 100 ms, until it is sent, the client goes away or the server is destroyed. */
        int dripBytesPerSecond = 0;
        /** When set, a body sent with its Content-Length stops before its last byte and sends it
            only once this holds true (or ends when the server is destroyed): a transfer held open
            in its middle for as long as the test needs, however the machine schedules it. */
        std::shared_ptr<std::atomic<bool>> releaseLastByte;

        static Reply text (int status, std::string body);
        static Reply json (std::string body);
        static Reply redirect (std::string location);
        /** 200 with a body of numBytes, announced, sent at bytesPerSecond. */
        static Reply dripping (std::size_t numBytes, int bytesPerSecond);
        /** 200 announcing a body of numBytes, then silent after sentBytes of it. */
        static Reply stalled (std::size_t numBytes, int sentBytes);
        /** Takes the request and never answers. */
        static Reply silent();
    };

    /** Listens on address (a loopback IPv4 address: 127.0.0.1, or 127.0.0.2 for "another host"). */
    explicit QVXLoopbackHttpServer (const std::string& address = "127.0.0.1");
    ~QVXLoopbackHttpServer();

    int getPort() const noexcept { return port; }
    /** "http://<address>:<port>", without trailing slash. */
    std::string getBaseUrl() const;
    /** Connections accepted so far, whatever came through them (even no HTTP at all). */
    int countConnections() const;

    /** Replies for requests whose path equals path, in order; the last repeats. */
    void setReplies (const std::string& path, std::vector<Reply> replies);
    void setReply (const std::string& path, Reply reply) { setReplies (path, { std::move (reply) }); }

    /** Requests received so far, in order of arrival. */
    std::vector<Request> getRequests() const;
    /** Number of requests received for path. */
    int countRequests (const std::string& path) const;
    /** Waits until at least n requests for path arrived; false after timeoutMs. */
    bool waitForRequests (const std::string& path, int n, int timeoutMs = 10000) const;

private:
    void acceptLoop();
    void serve (int socket);
    Reply nextReply (const Request& request);
    bool waitStopped (int milliseconds);

    const std::string address;
    int listenSocket = -1;
    int port = 0;
    int connections = 0;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::map<std::string, std::vector<Reply>> replies;
    std::map<std::string, std::size_t> servedCounts;
    std::vector<Request> requests;
    std::vector<int> openSockets;
    bool stopping = false;

    std::thread acceptThread;
    std::vector<std::thread> connectionThreads;
};
