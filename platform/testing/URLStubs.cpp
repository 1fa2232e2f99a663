/*
 * Stands in for the network while a test runs, by registering protocol handlers that take requests
 * before the URL loader does. A scope registers two: one looks the request up among its stubs,
 * records it and plays back the answer step by step on a serial queue, and one asked last fails
 * the test for a request that reaches it. The scopes share a count of those letting loopback
 * through, which their last-asked handlers read on each request. A separate program-wide guard,
 * held by a static token, covers hosts beyond loopback outside the scopes.
 */
#include "testing/URLStubs.h"

#include "foundation/Dispatch.h"
#include "foundation/LivesUntilExit.h"
#include "net/NSStream.h"
#include "net/NSURL.h"
#include "net/NSURLError.h"
#include "net/NSURLRequest.h"
#include "net/URLProtocolRegistry.h"

#include <atomic>
#include <gtest/gtest.h>
#include <strings.h>

// Names compare without regard to case, so "content-type" finds "Content-Type". When a name occurs
// twice the first value wins.
std::optional<std::string> URLStubRecord::header(const std::string& name) const
{
    for (const auto& [key, value] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    }
    return std::nullopt;
}

namespace {

std::string urlWithoutFragment(const Ref<NSURLRequest>& request)
{
    if (!request || !request->URL())
        return "";
    std::string url = request->URL()->absoluteString();
    if (auto hash = url.find('#'); hash != std::string::npos)
        url.erase(hash);
    return url;
}

// Data set on the request wins over a stream. Reading uses the stream up, so startLoading calls
// this once and copies the finished record to both lists.
Value::Bytes readBody(const Ref<NSURLRequest>& request)
{
    if (request->HTTPBody().isData())
        return request->HTTPBody().bytes();
    Value::Bytes body;
    if (auto stream = request->HTTPBodyStream()) {
        if (stream->streamStatus() == NSStreamStatusNotOpen)
            stream->open();
        uint8_t buffer[4096];
        for (;;) {
            int64_t n = stream->read(buffer, sizeof(buffer));
            // Zero is the end and a negative count an error; both end the loop and keep the bytes
            // read so far.
            if (n <= 0)
                break;
            body.insert(body.end(), buffer, buffer + n);
        }
        stream->close();
    }
    return body;
}

} // namespace

// The conditions are joined by "and", and an empty one passes. The caller's matcher runs last,
// once method and URL fit, so it need not check them again.
bool URLStub::matches(const Ref<NSURLRequest>& request) const
{
    if (!m_spec.method.empty() && strcasecmp(m_spec.method.c_str(), request->HTTPMethod().c_str()) != 0)
        return false;
    std::string url = urlWithoutFragment(request);
    if (!m_spec.url.empty()) {
        if (m_spec.matchPrefix ? url.rfind(m_spec.url, 0) != 0 : url != m_spec.url)
            return false;
    }
    return !m_spec.matcher || m_spec.matcher(request);
}

void URLStub::record(URLStubRecord record)
{
    std::lock_guard lock(m_lock);
    m_requests.push_back(std::move(record));
}

std::vector<URLStubRecord> URLStub::requests() const
{
    // Returns a copy made under the lock, since loads on other threads may be adding records.
    std::lock_guard lock(m_lock);
    return m_requests;
}

size_t URLStub::requestCount() const
{
    std::lock_guard lock(m_lock);
    return m_requests.size();
}

class URLStubs::Handler final : public URLProtocolHandler {
public:
    bool canHandleRequest(const Ref<NSURLRequest>& request) override { return find(request) != nullptr; }

    void startLoading(const Ref<NSURLRequest>& request, const Ref<URLProtocolClient>& client) override
    {
        auto stub = find(request);
        // The lookup is made afresh here, and a matcher may answer differently from when
        // canHandleRequest asked, so a miss still has to end the load.
        if (!stub) {
            client->protocolDidFailWithError(makeURLError(NSURLErrorCannotConnectToHost, request->URL()));
            return;
        }
        URLStubRecord record { request->HTTPMethod(), urlWithoutFragment(request), request->headerList(),
            readBody(request) };
        // Recorded before the answer is scheduled, so a test that has seen the response finds the
        // request in both lists.
        stub->record(record);
        {
            std::lock_guard lock(m_lock);
            m_all.push_back(std::move(record));
        }
        auto queue = dispatch_queue_create("vx.testing.urlstub", DISPATCH_QUEUE_SERIAL);
        // The block holds the stub and the client and needs nothing of the handler, so an answer
        // under way can outlast the scope.
        after(queue, stub->spec().delay, [stub, request, client, queue] { respond(stub, request, client, queue, 0); });
    }

    std::vector<URLStubRecord> all() const
    {
        std::lock_guard lock(m_lock);
        return m_all;
    }

    Ref<URLStub> add(URLStubSpec spec)
    {
        auto stub = std::make_shared<URLStub>(std::move(spec));
        std::lock_guard lock(m_lock);
        m_stubs.push_back(stub);
        return stub;
    }

private:
    static void after(const dispatch_queue_t& queue, double delay, std::function<void()> block)
    {
        // Without a delay no timer is involved, so the step runs even when a virtual clock stands
        // still.
        if (delay <= 0)
            dispatch_async(queue, std::move(block));
        else
            dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(delay * NSEC_PER_SEC)), queue, std::move(block));
    }

    // Sends the response (at offset 0), then the body from `offset` on, one chunk per step.
    static void respond(const Ref<URLStub>& stub, const Ref<NSURLRequest>& request,
        const Ref<URLProtocolClient>& client, const dispatch_queue_t& queue, size_t offset)
    {
        if (client->isCancelled())
            return;
        const auto& spec = stub->spec();
        // A chunk has at least one byte, so the offset is 0 on the first call alone and the
        // response goes out once.
        if (offset == 0) {
            if (spec.errorCode && !spec.failAfterBytes) {
                client->protocolDidFailWithError(makeURLError(*spec.errorCode, request->URL()));
                return;
            }
            auto headers = spec.headers;
            bool hasLength = false;
            for (const auto& [name, value] : headers)
                hasLength = hasLength || strcasecmp(name.c_str(), "Content-Length") == 0;
            // The length is that of the whole body even when failAfterBytes cuts it short, so the
            // client sees a transfer broken off midway. A length given in the spec is kept.
            if (!hasLength && spec.chunkSize == 0)
                headers.emplace_back("Content-Length", std::to_string(spec.body.size()));
            client->protocolDidReceiveResponse(NSHTTPURLResponse::initWithURLStatusCodeHTTPVersionHeaderFields(
                request->URL(), spec.statusCode, "HTTP/1.1", headers));
        }
        // With a 10-byte body, chunkSize 4 and failAfterBytes 6, the limit is 6: chunks of 4 and 2
        // bytes go out, then the error. Without failAfterBytes the chunks are 4, 4 and 2, then the
        // load finishes. A failAfterBytes of 0 fails straight after the response, and one beyond
        // the body fails after all of it.
        size_t limit = spec.failAfterBytes ? std::min(*spec.failAfterBytes, spec.body.size()) : spec.body.size();
        if (offset >= limit) {
            if (spec.failAfterBytes)
                client->protocolDidFailWithError(
                    makeURLError(spec.errorCode.value_or(NSURLErrorNetworkConnectionLost), request->URL()));
            else
                client->protocolDidFinishLoading();
            return;
        }
        size_t size = spec.chunkSize ? std::min(spec.chunkSize, limit - offset) : limit - offset;
        auto sendChunk = [stub, request, client, queue, offset, size] {
            // Asked again because the load may have been cancelled while this chunk waited.
            if (client->isCancelled())
                return;
            const auto& body = stub->spec().body;
            client->protocolDidLoadData(Value::Bytes(body.begin() + long(offset), body.begin() + long(offset + size)));
            respond(stub, request, client, queue, offset + size);
        };
        // The first chunk follows the response at once; later ones wait chunkDelay each.
        after(queue, offset == 0 ? 0 : spec.chunkDelay, sendChunk);
    }

    // Matchers run with m_lock held, so one must not call add or allRequests on its own scope: the
    // mutex is not recursive and the call would deadlock. A matcher can also run more than once
    // for a request, as both canHandleRequest and startLoading come here.
    Ref<URLStub> find(const Ref<NSURLRequest>& request) const
    {
        std::lock_guard lock(m_lock);
        // Walks from the newest stub back, so a test can override one its fixture added.
        for (auto it = m_stubs.rbegin(); it != m_stubs.rend(); ++it) {
            if ((*it)->matches(request))
                return *it;
        }
        return nullptr;
    }

    mutable std::mutex m_lock;
    std::vector<Ref<URLStub>> m_stubs;
    std::vector<URLStubRecord> m_all;
};

namespace {

// How many scopes alive let loopback requests through: a test that says so inside a fixture whose
// own scope does not is heard, whichever scope's guard is asked first.
std::atomic<int> s_scopesLettingLoopbackThrough { 0 };

} // namespace

// Asked after every other handler: whatever reaches it is a request none of the scope's stubs
// (nor any other handler) answers, which would otherwise go to the network. The program's own
// guard, asked last of all, takes only requests beyond loopback.
class URLStubs::Guard final : public URLProtocolHandler {
public:
    explicit Guard(Unmatched unmatched, bool programWide = false)
        : m_unmatched(unmatched)
        , m_programWide(programWide)
    {
    }

    bool canHandleRequest(const Ref<NSURLRequest>& request) override
    {
        // A URL without a host is left alone here, whereas a scope's guard takes it.
        if (m_programWide)
            return request && request->URL() && !request->URL()->host().empty() && !isLoopback(request);
        return !(s_scopesLettingLoopbackThrough.load() > 0 && isLoopback(request));
    }

    Unmatched unmatched() const { return m_unmatched; }

    void startLoading(const Ref<NSURLRequest>& request, const Ref<URLProtocolClient>& client) override
    {
        std::string named = request->HTTPMethod() + " " + urlWithoutFragment(request);
        {
            std::lock_guard lock(m_lock);
            m_unmatchedRequests.push_back(named);
        }
        if (m_programWide)
            ADD_FAILURE() << "the test sent a request beyond loopback with no URL stubs in place: " << named
                          << " (it would have gone to the network; answer it with URLStubs)";
        else
            ADD_FAILURE() << "the test sent a request that none of its URL stubs answers: " << named
                          << " (it would have gone to the network; stub it, or say URLStubs(URLStubs::Unmatched::"
                             "LoopbackToLoader) where it goes to a server of the test's own on loopback)";
        auto queue = dispatch_queue_create("vx.testing.urlstub.unmatched", DISPATCH_QUEUE_SERIAL);
        // The error is sent from the queue, so the client is not called back from inside
        // startLoading.
        dispatch_async(queue, [request, client] {
            if (!client->isCancelled())
                client->protocolDidFailWithError(makeURLError(NSURLErrorCannotConnectToHost, request->URL()));
        });
    }

    std::vector<std::string> unmatchedRequests() const
    {
        std::lock_guard lock(m_lock);
        return m_unmatchedRequests;
    }

private:
    static bool isLoopback(const Ref<NSURLRequest>& request)
    {
        if (!request || !request->URL())
            return false;
        std::string host = request->URL()->host();
        return host == "localhost" || host == "::1" || host == "[::1]" || host.rfind("127.", 0) == 0;
    }

    const Unmatched m_unmatched;
    const bool m_programWide;
    mutable std::mutex m_lock;
    std::vector<std::string> m_unmatchedRequests;
};

URLStubs::URLStubs(Unmatched unmatched)
    : m_handler(std::make_shared<Handler>())
    , m_guard(std::make_shared<Guard>(unmatched))
    , m_token(URLProtocolRegistry::registerHandler(m_handler))
    , m_guardToken(URLProtocolRegistry::registerHandler(m_guard, URLProtocolRegistry::Order::AskedLast))
{
    // Counted here and not in Guard, so the program-wide guard, built with the same value, does
    // not open loopback for every scope.
    if (unmatched == Unmatched::LoopbackToLoader)
        ++s_scopesLettingLoopbackThrough;
}

URLStubs::~URLStubs()
{
    if (m_guard->unmatched() == Unmatched::LoopbackToLoader)
        --s_scopesLettingLoopbackThrough;
    // The guard goes first: with the stubs' handler gone before it, a request they would have
    // answered could reach the guard and fail the test.
    URLProtocolRegistry::unregisterHandler(m_guardToken);
    URLProtocolRegistry::unregisterHandler(m_token);
}

namespace {

LivesUntilExit<std::mutex> s_networkGuardLock;
int s_networkGuardToken = 0;

} // namespace

void URLStubs::guardTheNetwork()
{
    std::lock_guard lock(*s_networkGuardLock);
    // Token 0 means no guard is registered, so a repeated call adds no second one, and a call
    // after stopGuardingTheNetwork registers a new one.
    if (s_networkGuardToken == 0)
        s_networkGuardToken = URLProtocolRegistry::registerHandler(
            std::make_shared<Guard>(Unmatched::LoopbackToLoader, true), URLProtocolRegistry::Order::AskedLast);
}

void URLStubs::stopGuardingTheNetwork()
{
    std::lock_guard lock(*s_networkGuardLock);
    URLProtocolRegistry::unregisterHandler(s_networkGuardToken);
    s_networkGuardToken = 0;
}

// Covers this scope's guard alone; what the program-wide guard caught is not in the list.
std::vector<std::string> URLStubs::unmatchedRequests() const
{
    return m_guard->unmatchedRequests();
}

Ref<URLStub> URLStubs::add(URLStubSpec spec)
{
    return m_handler->add(std::move(spec));
}

std::vector<URLStubRecord> URLStubs::allRequests() const
{
    return m_handler->all();
}
