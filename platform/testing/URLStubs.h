#pragma once

#include "foundation/Value.h"
#include "net/NSHTTPURLResponse.h"
#include "net/NSURLError.h"
#include "net/NetForward.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// What a stub saw of one request.
struct URLStubRecord {
    std::string method;
    std::string url;
    NSHTTPURLResponse::HeaderList headers;
    Value::Bytes body;
    std::optional<std::string> header(const std::string& name) const;
};

// How a stub matches and answers. Delays are on the process clock (a virtual clock moves them).
struct URLStubSpec {
    std::string method; // "" matches any method
    std::string url; // the absolute URL without fragment; "" matches any
    bool matchPrefix { false }; // url is a prefix rather than the whole URL
    std::function<bool(const Ref<NSURLRequest>&)> matcher; // further condition, optional
    int32_t statusCode { 200 };
    NSHTTPURLResponse::HeaderList headers; // "Content-Length" is added for unchunked bodies
    std::string body;
    size_t chunkSize { 0 }; // 0: the body in one piece
    double delay { 0 }; // before the response
    double chunkDelay { 0 }; // before each chunk
    std::optional<int32_t> errorCode; // an NSURLErrorDomain error instead of (or, with
                                      // failAfterBytes, in the middle of) the answer
    std::optional<size_t> failAfterBytes;

    // Answers `url` ("" for any) with an HTML page in UTF-8.
    static URLStubSpec htmlPage(std::string url, std::string html)
    {
        URLStubSpec spec;
        spec.url = std::move(url);
        spec.headers = { { "Content-Type", "text/html; charset=utf-8" } };
        spec.body = std::move(html);
        return spec;
    }

    // Fails every request whose URL starts with `prefix` as one to a host that cannot be found,
    // as the network fails a made-up host: for a test's services that are not there.
    static URLStubSpec hostNotFound(std::string prefix)
    {
        URLStubSpec spec;
        spec.url = std::move(prefix);
        spec.matchPrefix = true;
        spec.errorCode = NSURLErrorCannotFindHost;
        return spec;
    }
};

// A registered stub; it records every request it answers.
class URLStub {
public:
    explicit URLStub(URLStubSpec spec)
        : m_spec(std::move(spec))
    {
    }
    const URLStubSpec& spec() const { return m_spec; }
    bool matches(const Ref<NSURLRequest>& request) const;
    void record(URLStubRecord record);
    std::vector<URLStubRecord> requests() const;
    size_t requestCount() const;

private:
    URLStubSpec m_spec;
    mutable std::mutex m_lock;
    std::vector<URLStubRecord> m_requests;
};

// A scope in which stubs answer URL loads of sessions and connections. Later stubs win; a
// request no stub matches never reaches the network: it fails with
// NSURLErrorCannotConnectToHost and fails the running test, naming the request. A test whose
// requests also go to a server of its own on loopback says so with
// Unmatched::LoopbackToLoader: those reach the URL loader, any other host still fails. One scope
// saying so is enough while it lasts, though a fixture's scope around the test's does not.
// Destroying the scope removes its stubs. Any thread.
class URLStubs {
public:
    enum class Unmatched { FailTheTest, LoopbackToLoader };
    explicit URLStubs(Unmatched unmatched = Unmatched::FailTheTest);
    ~URLStubs();
    URLStubs(const URLStubs&) = delete;
    URLStubs& operator=(const URLStubs&) = delete;

    Ref<URLStub> add(URLStubSpec spec);
    // Every request answered by any stub of this scope, in order.
    std::vector<URLStubRecord> allRequests() const;

    // The requests no stub answered, as "METHOD URL", in order.
    std::vector<std::string> unmatchedRequests() const;

    // For the whole test program, installed by the testing main before any test runs: a
    // request to a host other than loopback that no handler answers (made where no scope is
    // alive, or in a scope's own loopback) fails the running test, naming it, and never reaches
    // the network. Requests to loopback go to the URL loader as before.
    static void guardTheNetwork();
    static void stopGuardingTheNetwork();

    class Handler;
    class Guard;

private:
    Ref<Handler> m_handler;
    Ref<Guard> m_guard;
    int m_token;
    int m_guardToken;
};
