#pragma once

#include <chrono>

#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct TestIdentity;

// An HTTP or HTTPS server on 127.0.0.1 at a free port, for tests of URL loading. Each connection
// has a thread of its own, and the server waits for a client (its request, or its reading on) for
// longer than any test holds a transfer. It stops when destroyed, ending the connections still
// open. Routes:
//   /hello                  "hello" as text/plain
//   /echo                   the request as JSON: {"method", "path", "headers" {name: value}, "body"}
//   /chunked?count=N        N chunks "chunk-<i>\n", chunked transfer encoding
//   /slow?count=N&ms=M      N chunks, M real milliseconds apart (the server's own pace)
//   /hang                   never answers (until the server stops, at most 10 s)
//   /reset                  announces 1000 bytes, sends 10, then drops the connection
//   /status/<code>          that status with body "status <code>"
//   /redirect?to=<url>&status=<code>   a redirect (302 by default)
//   /etag                   body "versioned" with ETag "v1"; 304 for If-None-Match "v1"
//   /range                  100 bytes "0123456789" repeated, honouring Range (not If-Range), ETag "r1"
//   /basic                  "welcome" for Basic user:secret, else 401 with realm "test"
//   /gzip                   "compressed body" sent gzip-encoded
//   /gzip-bomb[?bytes=N]    N zeros (at most 512 MiB) gzip-encoded as they go out, chunked: a
//                           body that inflates about a thousandfold
//   /endless[/<anything>][?bytes=N]   a chunked body of 'x' that goes on until the client stops
//                           reading (at most N bytes, or 512 MiB)
//   /declared?bytes=N       declares Content-Length N and sends N bytes of 'x' (at most 512 MiB)
//   /answer/<n>             the n-th answer given to serve(), written out as it says
// Any thread.
class LoopbackServer {
public:
    LoopbackServer();
    // HTTPS with the identity; `chainPEM` is sent after the leaf (for example the authority).
    explicit LoopbackServer(const TestIdentity& identity, const std::string& chainPEM = "");
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const;
    // "http://127.0.0.1:<port>" (or https).
    std::string baseURL() const;
    std::string url(const std::string& path) const { return baseURL() + path; }
    // An answer written out as a test lays it down: its header fields, its body as it goes on the
    // wire (already coded, if a Content-Encoding field says so), how its end is told, where the
    // connection drops and the pieces it goes out in (one write each: a trickle, when small).
    struct Answer {
        enum class Framing {
            Length, // a Content-Length of the whole body
            Chunked, // chunked transfer coding
            UntilClose, // no length: the body ends where the connection does
        };
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        Framing framing { Framing::Length };
        // The connection drops once this many bytes of the body have gone out.
        size_t cutAfter { std::numeric_limits<size_t>::max() };
        size_t pieceBytes { 64 * 1024 };
    };
    // Serves `answer` (to every request for it) and gives its URL.
    std::string serve(Answer answer);

    // How many requests reached the server.
    int requestCount() const;
    // Waits until the long bodies (/endless, /declared and /gzip-bomb, counted before encoding) have sent `bytes` in
    // all, or at most `most`; says whether they did.
    bool waitUntilLongBodiesSent(size_t bytes, std::chrono::milliseconds most);
    // The bytes the long bodies have sent in all so far.
    size_t longBodyBytesSent() const;

    // A loopback port on which nothing listens (for refused connections). The program holds it
    // bound, without listening, until it ends, so no other process can start listening there:
    // two test programs running at once never reach each other through it. A new port on each
    // call; each holds a descriptor, so call it a few times, not in a loop.
    static int unusedPort();
    // Whether a process could start listening on the loopback port now (as another test
    // program, or a simulated service, would).
    static bool canListenOn(int port);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
