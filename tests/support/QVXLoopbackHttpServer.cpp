/*
 * Serves canned HTTP replies on a loopback port to clients under test and records the requests
 * they make. An accept thread hands each accepted connection to a thread of its own, which reads
 * one request, picks the next reply configured for its path, records the request, and answers with
 * whatever delay, truncation or stall the reply asks for. The test's thread and these threads
 * share the replies, counts, requests and open sockets under one mutex, and one condition variable
 * announces both new requests and the stop. Waits go through waitStopped() or short polls, so
 * destruction can interrupt them and then join the threads.
 */
#include "tests/support/QVXLoopbackHttpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
constexpr int requestReadLimitMs = 10000;
// One mebibyte for head and body together. A request still incomplete at this size is dropped,
// neither recorded nor answered.
constexpr std::size_t requestSizeLimit = 1 << 20;

std::string lowerCase (std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char above 127 can be.
    std::transform (text.begin(), text.end(), text.begin(),
                    [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
    return text;
}

std::string trim (const std::string& text)
{
    const auto first = text.find_first_not_of (" \t");
    if (first == std::string::npos)
        return {};
    // A non-blank character exists here, so the range is at least one long: " a b \r" gives "a b".
    const auto last = text.find_last_not_of (" \t\r");
    return text.substr (first, last - first + 1);
}

const char* reasonPhrase (int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default:  return "Status";
    }
}

// Returns true once the whole range is sent, and at once for a size of zero. False means the
// connection is gone and the caller should send no more.
bool sendAll (int socket, const char* data, std::size_t size)
{
    while (size > 0)
    {
        // send() may take just part of the data, hence the loop. MSG_NOSIGNAL turns a client that
        // has closed into an error return, where a SIGPIPE would end the whole test program.
        const auto sent = ::send (socket, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t> (sent);
    }
    return true;
}
} // namespace

std::string QVXLoopbackHttpServer::Request::header (const std::string& lowerCaseName) const
{
    // Names are stored in lower case, so the argument must be too. An absent header and an empty
    // one both give an empty string.
    const auto found = headers.find (lowerCaseName);
    return found == headers.end() ? std::string() : found->second;
}

QVXLoopbackHttpServer::Reply QVXLoopbackHttpServer::Reply::text (int status, std::string body)
{
    Reply reply;
    reply.status = status;
    reply.body = std::move (body);
    return reply;
}

QVXLoopbackHttpServer::Reply QVXLoopbackHttpServer::Reply::json (std::string body)
{
    Reply reply;
    reply.headers.emplace_back ("Content-Type", "application/json");
    reply.body = std::move (body);
    return reply;
}

QVXLoopbackHttpServer::Reply QVXLoopbackHttpServer::Reply::redirect (std::string location)
{
    Reply reply;
    reply.status = 302;
    reply.headers.emplace_back ("Location", std::move (location));
    return reply;
}

QVXLoopbackHttpServer::Reply QVXLoopbackHttpServer::Reply::dripping (std::size_t numBytes, int bytesPerSecond)
{
    Reply reply = text (200, std::string (numBytes, 'd'));
    reply.dripBytesPerSecond = bytesPerSecond;
    return reply;
}

// The Content-Length still announces numBytes while sentBytes go out, and the connection then
// stays open, so the client keeps waiting for the rest until the server stops.
QVXLoopbackHttpServer::Reply QVXLoopbackHttpServer::Reply::stalled (std::size_t numBytes, int sentBytes)
{
    Reply reply = text (200, std::string (numBytes, 's'));
    reply.truncateBodyAfter = sentBytes;
    reply.stallAfterAnswer = true;
    return reply;
}

QVXLoopbackHttpServer::Reply QVXLoopbackHttpServer::Reply::silent()
{
    Reply reply;
    reply.neverAnswer = true;
    return reply;
}

QVXLoopbackHttpServer::QVXLoopbackHttpServer (const std::string& listenAddress)
    : address (listenAddress)
{
    listenSocket = ::socket (AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt (listenSocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

    sockaddr_in socketAddress {};
    socketAddress.sin_family = AF_INET;
    // Port 0 lets the system pick a free port, so servers running side by side don't collide.
    // getsockname() reads the choice back below.
    socketAddress.sin_port = 0;

    // Loopback addresses only: the tests contact nothing else.
    if (::inet_pton (AF_INET, address.c_str(), &socketAddress.sin_addr) == 1
        && (ntohl (socketAddress.sin_addr.s_addr) >> 24) == 127
        && ::bind (listenSocket, reinterpret_cast<sockaddr*> (&socketAddress), sizeof (socketAddress)) == 0
        && ::listen (listenSocket, 32) == 0)
    {
        socklen_t length = sizeof (socketAddress);
        ::getsockname (listenSocket, reinterpret_cast<sockaddr*> (&socketAddress), &length);
        port = ntohs (socketAddress.sin_port);
        // Started last, when the socket already listens and the port is known, so a client may
        // connect as soon as the constructor returns. If a step above fails there is no thread,
        // which is why the destructor tests joinable().
        acceptThread = std::thread ([this] { acceptLoop(); });
    }
}

QVXLoopbackHttpServer::~QVXLoopbackHttpServer()
{
    {
        // The flag is set under the mutex that acceptLoop() holds while it registers a connection.
        // A connection is therefore either in openSockets by now and shut down here, or refused by
        // the accept thread.
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
        // Unblocks every recv and send in the connection threads; each closes its own socket.
        for (const auto socket : openSockets)
            ::shutdown (socket, SHUT_RDWR);
    }
    // Wakes the threads sleeping in waitStopped(), which may otherwise have up to an hour left to
    // wait.
    changed.notify_all();

    if (acceptThread.joinable())
        acceptThread.join();

    // The accept thread has ended, so the list no longer grows.
    for (auto& thread : connectionThreads)
        thread.join();

    if (listenSocket >= 0)
        ::close (listenSocket);
}

std::string QVXLoopbackHttpServer::getBaseUrl() const
{
    return "http://" + address + ":" + std::to_string (port);
}

int QVXLoopbackHttpServer::countConnections() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    // Counts accepted connections, including those that never deliver a complete request, so it
    // can exceed the number of requests.
    return connections;
}

void QVXLoopbackHttpServer::setReplies (const std::string& path, std::vector<Reply> newReplies)
{
    const std::lock_guard<std::mutex> lock (mutex);
    replies[path] = std::move (newReplies);
    // The new list starts from its first reply, however many requests the path has had. The
    // recorded requests stay.
    servedCounts[path] = 0;
}

std::vector<QVXLoopbackHttpServer::Request> QVXLoopbackHttpServer::getRequests() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return requests;
}

int QVXLoopbackHttpServer::countRequests (const std::string& path) const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return static_cast<int> (std::count_if (requests.begin(), requests.end(),
                                            [&] (const Request& r) { return r.path == path; }));
}

bool QVXLoopbackHttpServer::waitForRequests (const std::string& path, int n, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock (mutex);
    // Returns at once if n requests are already recorded, and false if the time runs out first. A
    // request is recorded before its answer is sent, so the client may still be waiting when this
    // returns.
    return changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&]
    {
        return std::count_if (requests.begin(), requests.end(),
                              [&] (const Request& r) { return r.path == path; }) >= n;
    });
}

// A sleep that the destructor can cut short: true means the server is stopping, false that the
// time passed. New requests notify the same condition variable, and the predicate keeps them from
// ending the sleep. With 0 it just reads the flag.
bool QVXLoopbackHttpServer::waitStopped (int milliseconds)
{
    std::unique_lock<std::mutex> lock (mutex);
    return changed.wait_for (lock, std::chrono::milliseconds (milliseconds), [this] { return stopping; });
}

void QVXLoopbackHttpServer::acceptLoop()
{
    for (;;)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            if (stopping)
                return;
        }

        pollfd descriptor { listenSocket, POLLIN, 0 };
        // The 50 ms limit brings the loop back to the stop check, as the destructor doesn't wake
        // this poll.
        if (::poll (&descriptor, 1, 50) <= 0)
            continue;

        const auto socket = ::accept (listenSocket, nullptr, nullptr);
        if (socket < 0)
            continue;

        const std::lock_guard<std::mutex> lock (mutex);
        // The stop may have come between the check at the top and accept(). The destructor has
        // then already gone through openSockets, so this socket must be closed here.
        if (stopping)
        {
            ::close (socket);
            return;
        }
        ++connections;
        openSockets.push_back (socket);
        // Starts while the mutex is held, so the socket is in openSockets before its thread can
        // reach the final erase.
        connectionThreads.emplace_back ([this, socket] { serve (socket); });
    }
}

QVXLoopbackHttpServer::Reply QVXLoopbackHttpServer::nextReply (const Request& request)
{
    const std::lock_guard<std::mutex> lock (mutex);
    const auto found = replies.find (request.path);
    if (found == replies.end() || found->second.empty())
        return Reply::text (404, "no reply configured");

    auto& served = servedCounts[request.path];
    // Replies go out in order and the last one repeats: a list of two gives indexes 0, 1, 1, 1.
    // The empty list was handled above, since size() - 1 would wrap around.
    const auto index = std::min (served, found->second.size() - 1);
    ++served;
    return found->second[index];
}

void QVXLoopbackHttpServer::serve (int socket)
{
    std::string received;
    std::size_t headerEnd = std::string::npos;
    std::size_t contentLength = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (requestReadLimitMs);
    bool complete = false;

    // A request may arrive in pieces, so reading goes on until head and body are both there, or
    // the time or size limit ends it.
    while (! complete && std::chrono::steady_clock::now() < deadline && received.size() < requestSizeLimit)
    {
        pollfd descriptor { socket, POLLIN, 0 };
        if (::poll (&descriptor, 1, 50) <= 0)
        {
            if (waitStopped (0))
                break;
            continue;
        }

        char buffer[4096];
        const auto count = ::recv (socket, buffer, sizeof (buffer), 0);
        if (count <= 0)
            break;
        received.append (buffer, static_cast<std::size_t> (count));

        if (headerEnd == std::string::npos)
        {
            // Searches everything received so far, because the blank line that ends the head may
            // be split between two reads.
            headerEnd = received.find ("\r\n\r\n");
            if (headerEnd != std::string::npos)
            {
                // Searching a lower-case copy finds the header in any case, and the offset fits
                // the original text because the length is unchanged. The leading line break keeps
                // it from matching inside another name. The 17 characters skipped are that break
                // and "content-length:"; strtoul skips the space after them. Without the header
                // the length stays 0.
                const auto lengthAt = lowerCase (received.substr (0, headerEnd)).find ("\r\ncontent-length:");
                if (lengthAt != std::string::npos)
                    contentLength = std::strtoul (received.c_str() + lengthAt + 17, nullptr, 10);
            }
        }

        complete = headerEnd != std::string::npos && received.size() >= headerEnd + 4 + contentLength;
    }

    if (complete)
    {
        Request request;
        const auto head = received.substr (0, headerEnd);
        const auto firstLineEnd = head.find ("\r\n");
        const auto requestLine = head.substr (0, firstLineEnd);
        const auto space1 = requestLine.find (' ');
        // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters
        // from 4, "/a?b=1", which splits into path "/a" and query "b=1". Replies are looked up by
        // the path alone.
        const auto space2 = requestLine.find (' ', space1 + 1);
        request.method = requestLine.substr (0, space1);
        request.target = requestLine.substr (space1 + 1, space2 - space1 - 1);
        const auto question = request.target.find ('?');
        request.path = request.target.substr (0, question);
        request.query = question == std::string::npos ? std::string() : request.target.substr (question + 1);

        std::size_t lineStart = firstLineEnd == std::string::npos ? head.size() : firstLineEnd + 2;
        while (lineStart < head.size())
        {
            // The head was cut before its closing blank line, so its last line has no line break
            // and ends at the end of the text. If a header name repeats, the later value replaces
            // the earlier one.
            auto lineEnd = head.find ("\r\n", lineStart);
            if (lineEnd == std::string::npos)
                lineEnd = head.size();
            const auto line = head.substr (lineStart, lineEnd - lineStart);
            const auto colon = line.find (':');
            if (colon != std::string::npos)
                request.headers[lowerCase (trim (line.substr (0, colon)))] = trim (line.substr (colon + 1));
            lineStart = lineEnd + 2;
        }
        request.body = received.substr (headerEnd + 4, contentLength);

        const auto reply = nextReply (request);
        {
            // Recorded before any delay, hang-up or silence, so tests can count requests that
            // never get an answer.
            const std::lock_guard<std::mutex> lock (mutex);
            requests.push_back (request);
        }
        changed.notify_all();

        bool answer = ! reply.hangUp;
        if (reply.neverAnswer)
        {
            // The hour stands for "until the server stops": the connection stays open without a
            // byte sent.
            waitStopped (60 * 60 * 1000);
            answer = false;
        }
        else if (reply.delayMs > 0 && waitStopped (reply.delayMs))
        {
            answer = false;
        }

        if (answer)
        {
            std::string response = "HTTP/1.1 " + std::to_string (reply.status) + " " + reasonPhrase (reply.status) + "\r\n";
            for (const auto& header : reply.headers)
                response += header.first + ": " + header.second + "\r\n";
            response += "Connection: close\r\n";
            // A generated body gets neither header, so its end is the close of the connection. For
            // a fixed body the full size is announced even if truncateBodyAfter cuts it, which
            // lets the client notice the missing bytes.
            if (reply.chunked)
                response += "Transfer-Encoding: chunked\r\n";
            else if (reply.generatedBodyBytes == 0)
                response += "Content-Length: " + std::to_string (reply.body.size()) + "\r\n";
            response += "\r\n";

            const auto bodySize = reply.truncateBodyAfter >= 0
                                      ? std::min (reply.body.size(), static_cast<std::size_t> (reply.truncateBodyAfter))
                                      : reply.body.size();

            if (sendAll (socket, response.data(), response.size()))
            {
                if (reply.generatedBodyBytes > 0)
                {
                    // One 64 KiB block is sent repeatedly, so a huge body never sits in memory
                    // whole. 100000 bytes go out as 65536 and then 34464.
                    const std::string chunk (64 * 1024, 'x');
                    for (std::size_t sent = 0; sent < reply.generatedBodyBytes && ! waitStopped (0);)
                    {
                        const auto size = std::min (chunk.size(), reply.generatedBodyBytes - sent);
                        if (! sendAll (socket, chunk.data(), size))
                            break;
                        sent += size;
                    }
                }
                else if (reply.chunked)
                {
                    bool sent = true;
                    for (std::size_t at = 0; sent && at < bodySize; at += 4096)
                    {
                        // The size line is hexadecimal: a body of 5000 bytes goes out as "1000"
                        // with 4096 bytes, then "388" with 904.
                        const auto size = std::min<std::size_t> (4096, bodySize - at);
                        char length[32];
                        std::snprintf (length, sizeof (length), "%zx\r\n", size);
                        sent = sendAll (socket, length, std::strlen (length))
                               && sendAll (socket, reply.body.data() + at, size) && sendAll (socket, "\r\n", 2);
                    }

                    // A truncated body gets no closing chunk, so the client can tell that it is
                    // incomplete.
                    if (sent && bodySize == reply.body.size())
                        sendAll (socket, "0\r\n\r\n", 5);   // the last chunk: the body is whole
                }
                else if (reply.dripBytesPerSecond > 0)
                {
                    // A tenth of the rate goes out after each 100 ms wait: 1000 bytes per second
                    // means slices of 100. The minimum of 1 keeps the loop advancing at rates
                    // below 10, where the division gives 0.
                    const auto slice = static_cast<std::size_t> (std::max (1, reply.dripBytesPerSecond / 10));
                    for (std::size_t at = 0; at < bodySize && ! waitStopped (100); at += slice)
                        if (! sendAll (socket, reply.body.data() + at, std::min (slice, bodySize - at)))
                            break;
                }
                else if (reply.releaseLastByte != nullptr && bodySize > 0)
                {
                    // Holds the client one byte short of a complete body until the test sets the
                    // flag, so the test decides when the transfer finishes.
                    if (sendAll (socket, reply.body.data(), bodySize - 1))
                    {
                        while (! reply.releaseLastByte->load() && ! waitStopped (10))
                        {
                        }

                        // Checked again because the wait also ends when the server stops, and then
                        // the byte must stay unsent.
                        if (reply.releaseLastByte->load())
                            sendAll (socket, reply.body.data() + bodySize - 1, 1);
                    }
                }
                else
                {
                    sendAll (socket, reply.body.data(), bodySize);
                }

                if (reply.stallAfterAnswer)
                    waitStopped (60 * 60 * 1000);
            }
        }
    }

    // Every path through serve() ends here. The socket leaves openSockets before it is closed,
    // under the same lock, because the system may reuse a closed descriptor's number and the
    // destructor would then shut down a stranger's.
    const std::lock_guard<std::mutex> lock (mutex);
    openSockets.erase (std::remove (openSockets.begin(), openSockets.end(), socket), openSockets.end());
    ::shutdown (socket, SHUT_RDWR);
    ::close (socket);
}
