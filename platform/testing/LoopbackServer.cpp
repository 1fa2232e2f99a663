#include "testing/LoopbackServer.h"

#include "testing/HttpServerConnections.h"
#include "testing/ZlibCompressed.h"

#include "testing/TestCertificates.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <strings.h>
#include <thread>
#include <vector>

#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

// `lock` guards `stopping`, `piecesSent` and `answers`, and both condition variables wait on it:
// `stopped` for the end of the server, `sentMore` for progress of the long bodies. `port` and
// `tls` are set before the accepting thread starts and do not change afterwards, so they are read
// without the lock.
struct LoopbackServer::Impl {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port { 0 };
    bool tls { false };
    std::atomic<int> requests { 0 };
    std::mutex lock;
    std::condition_variable stopped;
    bool stopping { false };
    size_t piecesSent { 0 }; // bytes of the long bodies sent so far
    // An answer's position here is the number in its URL, so entries are only ever appended. Each
    // is held by shared pointer so that a handler can go on sending one after it has let go of the
    // lock, even if the vector grows meanwhile.
    std::vector<std::shared_ptr<const LoopbackServer::Answer>> answers; // what serve() was given
    std::condition_variable sentMore;

    void addRoutes();
    void start();
    void stop();
};

namespace {

constexpr size_t kPiece = 64 * 1024;
// 512 MiB, which is 8192 pieces of kPiece.
constexpr size_t kMostSent = size_t(512) << 20;
// How long the server waits for a client: for its first request on a new connection or the next
// on a kept one, for the rest of a request, and for a client that has stopped reading to read on
// (a reader that is behind holds its transfer back). Longer than any test waits for a transfer,
// so that a client held back, or slowed by a busy machine, is never cut off: the library's own
// limits (five seconds for a write, and the one second this server once gave a new connection to
// send its request) cut off transfers on a loaded machine. Stopping does not wait for them.
constexpr time_t kPatienceSeconds = 120;

} // namespace

void LoopbackServer::Impl::addRoutes()
{
    auto& s = *server;
    s.set_logger([](const httplib::Request&, const httplib::Response&) {});
    // Counts each request before a route is chosen, so a path with no route and a request that
    // hangs count too. Unhandled lets the routing go on as usual.
    s.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
        ++requests;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    s.Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
        nlohmann::json headers = nlohmann::json::object();
        // A header sent twice under the same spelling appears once in the JSON, with the value met
        // last.
        for (const auto& [name, value] : req.headers)
            headers[name] = value;
        nlohmann::json body
            = { { "method", req.method }, { "path", req.path }, { "headers", headers }, { "body", req.body } };
        // dump() throws on text that is not valid UTF-8, so this route suits text bodies only.
        res.set_content(body.dump(), "application/json");
    };
    s.Get("/echo", echo);
    s.Post("/echo", echo);
    s.Put("/echo", echo);
    s.Delete("/echo", echo);
    s.Get("/chunked", [](const httplib::Request& req, httplib::Response& res) {
        int count = req.has_param("count") ? std::stoi(req.get_param_value("count")) : 3;
        // The whole body goes out in one call of the provider: a count of 2 gives "chunk-0" and
        // "chunk-1", each with a newline, and done() then ends the chunked body. A count of 0
        // gives an empty body.
        res.set_chunked_content_provider("text/plain", [count](size_t index, httplib::DataSink& sink) {
            int sent = 0;
            (void)index;
            for (; sent < count; ++sent) {
                std::string chunk = "chunk-" + std::to_string(sent) + "\n";
                sink.write(chunk.data(), chunk.size());
            }
            sink.done();
            return true;
        });
    });
    s.Get("/slow", [this](const httplib::Request& req, httplib::Response& res) {
        int count = req.has_param("count") ? std::stoi(req.get_param_value("count")) : 3;
        int ms = req.has_param("ms") ? std::stoi(req.get_param_value("ms")) : 50;
        res.set_chunked_content_provider("text/plain", [this, count, ms](size_t, httplib::DataSink& sink) {
            for (int i = 0; i < count; ++i) {
                {
                    std::unique_lock guard(lock);
                    // The wait comes before each chunk, so nothing of the body arrives for the
                    // first `ms`; the defaults (3 and 50) take about 150 ms in all. It gives up
                    // the lock while it waits, and a stop wakes it at once, leaving the body
                    // without its closing chunk.
                    if (stopped.wait_for(guard, std::chrono::milliseconds(ms), [this] { return stopping; }))
                        return false;
                }
                std::string chunk = "slow-" + std::to_string(i) + "\n";
                if (!sink.write(chunk.data(), chunk.size()))
                    return false;
            }
            sink.done();
            return true;
        });
    });
    s.Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
        std::unique_lock guard(lock);
        // Not even the status line goes out until this wait ends, so the client sees a server that
        // has accepted the request and says nothing. It ends after ten seconds or when the server
        // stops.
        stopped.wait_for(guard, std::chrono::seconds(10), [this] { return stopping; });
        res.set_content("late", "text/plain");
    });
    s.Get("/reset", [](const httplib::Request&, httplib::Response& res) {
        // Declares 1000 bytes but sends 10: the first call, at offset 0, writes them, and the
        // library's next call comes with offset 10 and fails.
        res.set_content_provider(1000, "application/octet-stream", [](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset > 0)
                return false; // drops the connection with the body unfinished
            sink.write("0123456789", 10);
            return true;
        });
    });
    s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        int code = std::stoi(req.matches[1]);
        res.status = code;
        res.set_content("status " + std::to_string(code), "text/plain");
    });
    s.Get("/redirect", [](const httplib::Request& req, httplib::Response& res) {
        int code = req.has_param("status") ? std::stoi(req.get_param_value("status")) : 302;
        res.set_redirect(req.get_param_value("to"), code);
        res.set_content("moving", "text/plain");
    });
    s.Post("/redirect", [](const httplib::Request& req, httplib::Response& res) {
        int code = req.has_param("status") ? std::stoi(req.get_param_value("status")) : 302;
        res.set_redirect(req.get_param_value("to"), code);
    });
    s.Get("/etag", [](const httplib::Request& req, httplib::Response& res) {
        // Set before the check so that the 304 carries the tag as well as the full answer.
        res.set_header("ETag", "\"v1\"");
        // Compares the whole header value, so a list of tags or the weak form W/"v1" gets the full
        // body.
        if (req.get_header_value("If-None-Match") == "\"v1\"") {
            res.status = 304;
            return;
        }
        res.set_content("versioned", "text/plain");
    });
    s.Get("/range", [](const httplib::Request&, httplib::Response& res) {
        // A hundred bytes in which the byte at offset n is the digit n % 10, so a test can tell
        // which part it was given: bytes 15 to 18 are "5678".
        std::string body;
        for (int i = 0; i < 10; ++i)
            body += "0123456789";
        res.set_header("ETag", "\"r1\"");
        // The server library answers a Range request with 206 and the requested part.
        res.set_content(body, "application/octet-stream");
    });
    s.Get("/basic", [](const httplib::Request& req, httplib::Response& res) {
        // "user:secret"
        if (req.get_header_value("Authorization") == "Basic dXNlcjpzZWNyZXQ=") {
            res.set_content("welcome", "text/plain");
            return;
        }
        // Missing and wrong credentials are answered alike, with the challenge that lets a client
        // try again.
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"test\"");
        res.set_content("denied", "text/plain");
    });
    // Bodies past any sensible limit: 64 KiB pieces until the client goes away, the server stops
    // or 512 MiB have gone out.
    auto piecesUntilGone = [this](httplib::DataSink& sink, size_t total) {
        static const std::string piece(kPiece, 'x');
        for (size_t sent = 0; sent < total; sent += kPiece) {
            {
                // Held only to read the flag, not across the write: a write can block for as long
                // as the client does not read, and stop() needs this lock to raise the flag.
                std::lock_guard guard(lock);
                if (stopping)
                    return false;
            }
            // The last piece may be short: a total of 100000 goes out as 65536 and then 34464
            // bytes.
            if (!sink.write(piece.data(), std::min(kPiece, total - sent)))
                return false;
            std::lock_guard guard(lock);
            // Counted only after the write has succeeded. This says the bytes were handed on for
            // sending, not that the client has read them.
            piecesSent += std::min(kPiece, total - sent);
            sentMore.notify_all();
        }
        return true;
    };
    // The optional tail lets a test ask for any path under /endless, such as one ending in a file
    // name. `bytes` shortens the body but cannot raise it past kMostSent.
    s.Get(R"(/endless(/.*)?)", [piecesUntilGone](const httplib::Request& req, httplib::Response& res) {
        size_t bytes = req.has_param("bytes") ? std::min<size_t>(std::stoull(req.get_param_value("bytes")), kMostSent)
                                              : kMostSent;
        res.set_chunked_content_provider(
            "application/octet-stream", [piecesUntilGone, bytes](size_t, httplib::DataSink& sink) {
                // Returning without done() leaves out the closing chunk, so the client can tell a
                // broken body from a finished one.
                if (!piecesUntilGone(sink, bytes))
                    return false;
                sink.done();
                return true;
            });
    });
    s.Get("/declared", [piecesUntilGone](const httplib::Request& req, httplib::Response& res) {
        // The `bytes` parameter is required here, since stoull throws on the empty string that
        // stands for a missing one. The limit applies to the declared length as well, so the
        // length and the body agree.
        size_t bytes = std::min<size_t>(std::stoull(req.get_param_value("bytes")), kMostSent);
        res.set_content_provider(bytes, "application/octet-stream",
            [piecesUntilGone, bytes](size_t offset, size_t, httplib::DataSink& sink) {
                // One call sends the entire body, so there is no later offset to resume from.
                return offset == 0 && piecesUntilGone(sink, bytes);
            });
    });
    // A body that inflates a thousandfold: zeros, gzip-encoded as they go out, chunked.
    s.Get("/gzip-bomb", [this](const httplib::Request& req, httplib::Response& res) {
        size_t bytes = req.has_param("bytes") ? std::min<size_t>(std::stoull(req.get_param_value("bytes")), kMostSent)
                                              : kMostSent;
        res.set_header("Content-Encoding", "gzip");
        // The provider has to be copyable, so its copies share one stream. The deleter frees
        // zlib's own state with it, also when the client leaves halfway through.
        auto stream = std::shared_ptr<z_stream>(new z_stream {}, [](z_stream* z) {
            deflateEnd(z);
            delete z;
        });
        // 15 is the largest window, 32 KiB, and adding 16 makes zlib write a gzip header and
        // trailer in place of its own.
        deflateInit2(stream.get(), Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        // Each call compresses one piece of zeros. `left` lives in the closure, hence `mutable`,
        // and carries what remains from one call to the next.
        res.set_chunked_content_provider(
            "application/octet-stream", [this, stream, left = bytes](size_t, httplib::DataSink& sink) mutable {
                static const std::string zeros(kPiece, '\0');
                std::string out(kPiece, '\0');
                {
                    std::lock_guard guard(lock);
                    if (stopping)
                        return false;
                }
                size_t in = std::min(kPiece, left);
                left -= in;
                stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
                stream->avail_in = uInt(in);
                // Only the last piece finishes the stream: with bytes=100000 the first call takes
                // 65536 with Z_NO_FLUSH, and the second takes 34464 with Z_FINISH.
                int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
                int result = Z_OK;
                do {
                    stream->next_out = reinterpret_cast<Bytef*>(out.data());
                    stream->avail_out = uInt(out.size());
                    result = deflate(stream.get(), flush);
                    // deflate may keep its input back and produce nothing yet. Nothing is written
                    // then, as a chunk of length zero means the end of a chunked body.
                    size_t made = out.size() - stream->avail_out;
                    if (made > 0 && !sink.write(out.data(), made))
                        return false;
                } while (stream->avail_out == 0
                    || (flush == Z_FINISH && result != Z_STREAM_END && result != Z_STREAM_ERROR));
                std::lock_guard guard(lock);
                // Counts the zeros taken in, not the far fewer compressed bytes written, so
                // waitUntilLongBodiesSent() measures this route by its inflated size.
                piecesSent += in;
                sentMore.notify_all();
                if (left == 0)
                    sink.done();
                return true;
            });
    });
    s.Get(R"(/answer/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
        std::shared_ptr<const LoopbackServer::Answer> answer;
        {
            std::lock_guard guard(lock);
            size_t index = std::stoul(req.matches[1]);
            if (index >= answers.size()) {
                res.status = 404;
                return;
            }
            answer = answers[index];
        }
        std::string type = "application/octet-stream";
        // The content type is handed to the provider calls below, which set that header
        // themselves; adding it here too would send it twice. Header names are compared without
        // regard to case.
        for (const auto& [name, value] : answer->headers) {
            if (strcasecmp(name.c_str(), "Content-Type") == 0)
                type = value;
            else
                res.set_header(name, value);
        }
        // Writes the body from `offset` on in its pieces, up to its cut; false once it is cut, or
        // the client or the server has gone.
        auto write = [this, answer](size_t offset, httplib::DataSink& sink) {
            // With a body of 10 bytes, cutAfter 4 and pieceBytes 3, this writes 3 bytes, then 1,
            // and returns false since 4 is not 10. A cutAfter at or past the body's size cuts
            // nothing. pieceBytes must be above zero for the loop to advance.
            size_t end = std::min(answer->body.size(), answer->cutAfter);
            for (size_t at = offset; at < end; at += answer->pieceBytes) {
                {
                    std::lock_guard guard(lock);
                    if (stopping)
                        return false;
                }
                if (!sink.write(answer->body.data() + at, std::min(answer->pieceBytes, end - at)))
                    return false;
            }
            return end == answer->body.size();
        };
        switch (answer->framing) {
        case LoopbackServer::Answer::Framing::Length:
            // Declares the size of the full body even when the answer is to be cut, so the client
            // notices the missing bytes.
            res.set_content_provider(answer->body.size(), type,
                [write](size_t offset, size_t, httplib::DataSink& sink) { return write(offset, sink); });
            break;
        case LoopbackServer::Answer::Framing::Chunked:
            res.set_chunked_content_provider(type, [write](size_t offset, httplib::DataSink& sink) {
                if (!write(offset, sink))
                    return false;
                sink.done();
                return true;
            });
            break;
        // With neither a length nor chunks, a body cut short looks to the client just like a whole
        // one.
        case LoopbackServer::Answer::Framing::UntilClose:
            // The connection is dropped once the body is out, which ends it.
            res.set_content_provider(type, [write](size_t offset, httplib::DataSink& sink) {
                write(offset, sink);
                return false;
            });
            break;
        }
    });
    s.Get("/gzip", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Encoding", "gzip");
        res.set_content(zlibCompressed("compressed body", 15 + 16), "text/plain");
    });
}

void LoopbackServer::Impl::start()
{
    addRoutes();
    // The library takes ownership of the queue it is given here.
    server->new_task_queue = [] { return new HttpServerConnections::ThreadPerConnection; };
    server->set_keep_alive_timeout(kPatienceSeconds);
    server->set_read_timeout(kPatienceSeconds, 0);
    server->set_write_timeout(kPatienceSeconds, 0);
    // The socket already listens when this returns, which widening its queue relies on. A client
    // that connects before the thread below begins accepting therefore waits in the queue and is
    // not refused, and port() is valid as soon as the constructor ends.
    port = server->bind_to_any_port("127.0.0.1");
    HttpServerConnections::widenBacklogOnPort(port);
    thread = std::thread([this] { server->listen_after_bind(); });
}

// The order matters. The flag is raised under the lock before the waiters are woken, so none can
// check it and then miss the wake-up. The listener is closed before the connections are shut down,
// so that no new one slips in after the sweep.
void LoopbackServer::Impl::stop()
{
    {
        std::lock_guard guard(lock);
        stopping = true;
    }
    stopped.notify_all();
    server->stop();
    HttpServerConnections::shutDownConnectionsOnPort(port);
    // The listening call returns only after the task queue has joined its connection threads, so
    // once this join ends no handler still uses the Impl.
    if (thread.joinable())
        thread.join();
}

LoopbackServer::LoopbackServer()
    : m_impl(std::make_unique<Impl>())
{
    m_impl->server = std::make_unique<httplib::Server>();
    m_impl->start();
}

LoopbackServer::LoopbackServer(const TestIdentity& identity, const std::string& chainPEM)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->tls = true;
    std::string certificate = identity.certificatePEM;
    std::string key = identity.privateKeyPEM;
    m_impl->server = std::make_unique<httplib::SSLServer>([certificate, key, chainPEM](SSL_CTX& context) {
        // The BIO reads the text in place without copying it, so the string has to outlive it.
        auto readPEM = [](const std::string& text) { return BIO_new_mem_buf(text.data(), int(text.size())); };
        BIO* certBio = readPEM(certificate);
        X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
        BIO_free(certBio);
        BIO* keyBio = readPEM(key);
        EVP_PKEY* privateKey = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
        BIO_free(keyBio);
        bool ok = cert && privateKey && SSL_CTX_use_certificate(&context, cert) == 1
            && SSL_CTX_use_PrivateKey(&context, privateKey) == 1;
        // The context holds its own references to the certificate and key, so these are released
        // whether or not loading worked; both calls accept null.
        X509_free(cert);
        EVP_PKEY_free(privateKey);
        if (ok && !chainPEM.empty()) {
            BIO* chainBio = readPEM(chainPEM);
            // Takes certificates one after another until the text has no more. The context becomes
            // the owner of each, so they are not freed here.
            while (X509* extra = PEM_read_bio_X509(chainBio, nullptr, nullptr, nullptr))
                SSL_CTX_add0_chain_cert(&context, extra);
            BIO_free(chainBio);
        }
        return ok;
    });
    m_impl->start();
}

// Stops while the Impl is still whole, since the handlers and the accepting thread use its
// members.
LoopbackServer::~LoopbackServer()
{
    m_impl->stop();
}

int LoopbackServer::port() const
{
    return m_impl->port;
}

std::string LoopbackServer::baseURL() const
{
    return std::string(m_impl->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_impl->port);
}

// The count covers the /endless, /declared and /gzip-bomb bodies of every connection since the
// server began, not one transfer. Returns true at once if `bytes` has already been reached, and
// false if `most` runs out first.
bool LoopbackServer::waitUntilLongBodiesSent(size_t bytes, std::chrono::milliseconds most)
{
    std::unique_lock guard(m_impl->lock);
    return m_impl->sentMore.wait_for(guard, most, [&] { return m_impl->piecesSent >= bytes; });
}

size_t LoopbackServer::longBodyBytesSent() const
{
    std::lock_guard guard(m_impl->lock);
    return m_impl->piecesSent;
}

// The first answer gets /answer/0, the next /answer/1. The URL is made under the same lock as the
// append, so two threads calling this cannot get the same number. Answers are never removed, so a
// URL serves for the server's whole life and can be requested repeatedly.
std::string LoopbackServer::serve(Answer answer)
{
    std::lock_guard guard(m_impl->lock);
    m_impl->answers.push_back(std::make_shared<const Answer>(std::move(answer)));
    return url("/answer/" + std::to_string(m_impl->answers.size() - 1));
}

int LoopbackServer::requestCount() const
{
    return m_impl->requests;
}

int LoopbackServer::unusedPort()
{
    // Bound but never listening, and never closed: connections are refused, and no other socket
    // can bind the port while this one holds it (it is bound without address reuse). A fresh port
    // on each call, so that nothing the network layer remembers of one (a name looked up)
    // carries over to the next.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 has the kernel pick a free one, which getsockname() then reads back.
    address.sin_port = 0;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        throw std::runtime_error("cannot bind a loopback port to hold");
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// Tries the port by really listening on it, then lets it go, so the answer holds only for the
// moment of the call.
bool LoopbackServer::canListenOn(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Without this, connections of an earlier server lingering in TIME_WAIT would make the port
    // look taken. A socket still listening there makes the attempt fail all the same.
    int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    bool listening = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && ::listen(fd, 1) == 0;
    ::close(fd);
    return listening;
}
