/*
 * Runs URL connections against a loopback server and against stubs, and checks what their callers
 * see. Delegate-based tests start a connection on a shared background thread, wait in drainAll,
 * then compare the recorded events and body with a table of expectations. Tests of the
 * asynchronous call use a completion handler on the main queue instead. The URL cache is
 * process-wide, so the fixture empties it around each test.
 */
#include "foundation/NSJSONSerialization.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSPort.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSThread.h"
#include "net/NSCachedURLResponse.h"
#include "net/NSMutableURLRequest.h"
#include "net/NSStream.h"
#include "net/NSURL.h"
#include "net/NSURLCache.h"
#include "net/NSURLConnection.h"
#include "net/NSURLCredential.h"
#include "net/NSURLError.h"
#include "net/NSURLProtectionSpace.h"
#include "net/tests/NetTestSupport.h"
#include "testing/Drain.h"
#include "testing/LoopbackServer.h"
#include "testing/PeakMemory.h"
#include "testing/Sanitizers.h"
#include "testing/URLStubs.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// A thread whose run loop runs for the life of the process, like a networking thread.
Ref<NSThread> networkThread()
{
    // The static's initializer runs once, even with concurrent first callers, so every test shares
    // one thread.
    static Ref<NSThread> thread = [] {
        auto made = NSThread::detachNewThreadWithBlock([] {
            // A run loop with no source or timer returns from run at once, which would end the
            // thread. The port gives it a source that keeps it waiting.
            NSRunLoop::currentRunLoop()->addPortForMode(NSMachPort::port(), NSDefaultRunLoopMode);
            NSRunLoop::currentRunLoop()->run();
        });
        made->setName("test.network");
        return made;
    }();
    return thread;
}

enum class Redirects { Follow, Refuse };
enum class Challenges { UseCredential, ContinueWithout, Cancel };

// Turns each callback into a short string, so that a whole exchange can be compared as one list,
// and answers redirects, challenges and caching as its settings say. The settings and threadName
// have to be in place before the connection starts. The tests read the results only after
// drainAll, since callbacks arrive on another thread.
class RecordingConnectionDelegate final : public NSURLConnectionDelegate {
public:
    Redirects redirects { Redirects::Follow };
    Challenges challenges { Challenges::UseCredential };
    bool refuseCaching { false };

    std::vector<std::string> events;
    std::string body;
    // While this is empty the thread check in note is off.
    std::string threadName;
    std::atomic<bool> onOtherThread { false };
    // Holds the running total from the latest upload callback, not the size of one piece.
    int64_t lastTotalSent { 0 };

    // Callbacks other than body pieces add one entry each. The thread is compared by name before
    // anything else, so a repeated "data" on the wrong thread is still caught.
    void note(const std::string& event)
    {
        auto name = NSThread::currentThread()->name();
        if (!threadName.empty() && name != threadName)
            onOtherThread = true;
        // How many pieces a body arrives in depends on timing, so a run of them counts as one
        // entry: response, data, data, finish is recorded as response, data, finish. The bytes are
        // still all appended to body by the caller.
        if (event == "data" && !events.empty() && events.back() == "data")
            return;
        events.push_back(event);
    }
    void connectionDidReceiveResponse(const Ref<NSURLConnection>&, const Ref<NSURLResponse>& response) override
    {
        auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
        note("response " + std::to_string(http->statusCode()));
    }
    void connectionDidReceiveData(const Ref<NSURLConnection>&, const Value& data) override
    {
        note("data");
        body += text(data);
    }
    void connectionDidFinishLoading(const Ref<NSURLConnection>&) override { note("finish"); }
    void connectionDidFailWithError(const Ref<NSURLConnection>&, const Ref<NSError>& error) override
    {
        note("fail " + std::to_string(error->code()));
    }
    std::optional<Ref<NSURLRequest>> connectionWillSendRequestRedirectResponse(
        const Ref<NSURLConnection>&, const Ref<NSURLRequest>& request, const Ref<NSURLResponse>&) override
    {
        note("redirect");
        // The result is an optional that holds a null request, which is different from an empty
        // optional. It refuses the redirect, and the 302 answer itself is then delivered with its
        // own body, "moving".
        if (redirects == Redirects::Refuse)
            return Ref<NSURLRequest>();
        return request;
    }
    std::optional<Ref<NSCachedURLResponse>> connectionWillCacheResponse(
        const Ref<NSURLConnection>&, const Ref<NSCachedURLResponse>& proposed) override
    {
        note("cache");
        // Both branches yield a Ref, so the optional is always engaged; a null Ref inside it means
        // the answer must not be stored.
        return refuseCaching ? Ref<NSCachedURLResponse>() : proposed;
    }
    void connectionDidSendBodyDataTotalBytesWrittenTotalBytesExpectedToWrite(
        const Ref<NSURLConnection>&, int64_t, int64_t total, int64_t) override
    {
        note("sent");
        lastTotalSent = total;
    }
    bool connectionWillSendRequestForAuthenticationChallenge(
        const Ref<NSURLConnection>&, const Ref<NSURLAuthenticationChallenge>& challenge) override
    {
        // The failure count goes into the entry, so "challenge test 0" followed by "challenge test
        // 1" shows that the first credential was turned down.
        note("challenge " + challenge->protectionSpace()->realm().value_or("") + " "
            + std::to_string(challenge->previousFailureCount()));
        auto sender = challenge->sender();
        switch (challenges) {
        case Challenges::UseCredential:
            // With no earlier failure the password is "wrong"; the next challenge reports one
            // failure and gets "secret". One request thus covers both the rejected and the
            // accepted credential. Persistence is None so that no credential is kept for a later
            // case.
            sender->useCredentialForAuthenticationChallenge(
                NSURLCredential::credentialWithUserPasswordPersistence("user",
                    challenge->previousFailureCount() == 0 ? "wrong" : "secret", NSURLCredentialPersistenceNone),
                challenge);
            break;
        case Challenges::ContinueWithout:
            sender->continueWithoutCredentialForAuthenticationChallenge(challenge);
            break;
        case Challenges::Cancel:
            sender->cancelAuthenticationChallenge(challenge);
            break;
        }
        // The sender has been answered in each case above, and true reports the challenge as
        // handled.
        return true;
    }
};

class NSURLConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { NSURLCache::sharedURLCache()->removeAllCachedResponses(); }
    void TearDown() override
    {
        // Work still under way is drained first; otherwise a late answer could land in the cache
        // after it was emptied.
        drainAll();
        NSURLCache::sharedURLCache()->removeAllCachedResponses();
        resetForTesting();
    }

    // Starts the connection on the network thread's run loop, as the networking layer does.
    static Ref<NSURLConnection> startOnNetworkThread(
        const Ref<NSURLRequest>& request, const Ref<RecordingConnectionDelegate>& delegate)
    {
        auto thread = networkThread();
        // Set before the start, because note compares against it from the first callback on.
        delegate->threadName = "test.network";
        // The last argument holds the start back, so the connection can be scheduled on the
        // network thread's run loop first.
        auto connection = NSURLConnection::initWithRequestDelegateStartImmediately(request, delegate, false);
        // The final false means the call does not wait for the block, so the connection may not
        // have started when this method returns. The block captures its own reference, which keeps
        // the connection alive until it has run.
        performSelectorOnThread(
            thread,
            [connection] {
                // currentRunLoop is evaluated inside the block and so names the network thread's
                // loop, not the test's.
                connection->scheduleInRunLoopForMode(NSRunLoop::currentRunLoop(), NSRunLoopCommonModes);
                connection->start();
            },
            false);
        return connection;
    }
};

// Each row runs one exchange from start to end and compares the full event list, so a missing,
// extra or misplaced callback fails it.
TEST_F(NSURLConnectionTest, DelegateCallsArriveOnTheScheduledRunLoopInOrder)
{
    LoopbackServer server;
    auto url = [&](const std::string& path) { return NSURL::URLWithString(server.url(path)); };
    // The target is an absolute URL on the same server, so following it ends at the same "hello"
    // body as the plain row.
    auto redirect = url("/redirect?to=" + server.url("/hello"));
    struct Case {
        const char* name;
        Ref<NSURL> url;
        Redirects redirects;
        Challenges challenges;
        bool refuseCaching;
        // "cache" is expected between the last data and "finish", and only in rows that end in a
        // 200. The refused 302 and the 401 finish without it, and the cancelled and unreachable
        // rows end in a "fail" entry.
        std::vector<std::string> events;
        std::string body;
    } cases[] = {
        { "plain", url("/hello"), Redirects::Follow, Challenges::UseCredential, true,
            { "response 200", "data", "cache", "finish" }, "hello" },
        { "redirect followed", redirect, Redirects::Follow, Challenges::UseCredential, true,
            { "redirect", "response 200", "data", "cache", "finish" }, "hello" },
        { "redirect refused", redirect, Redirects::Refuse, Challenges::UseCredential, true,
            { "redirect", "response 302", "data", "finish" }, "moving" },
        { "basic, wrong then right password", url("/basic"), Redirects::Follow, Challenges::UseCredential, true,
            { "challenge test 0", "challenge test 1", "response 200", "data", "cache", "finish" }, "welcome" },
        { "basic, continue without", url("/basic"), Redirects::Follow, Challenges::ContinueWithout, true,
            { "challenge test 0", "response 401", "data", "finish" }, "denied" },
        { "basic, cancelled", url("/basic"), Redirects::Follow, Challenges::Cancel, true,
            { "challenge test 0", "fail -999" }, "" },
        { "refused host",
            NSURL::URLWithString("http://127.0.0.1:" + std::to_string(LoopbackServer::unusedPort()) + "/"),
            Redirects::Follow, Challenges::UseCredential, true, { "fail -1004" }, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto delegate = std::make_shared<RecordingConnectionDelegate>();
        delegate->redirects = c.redirects;
        delegate->challenges = c.challenges;
        delegate->refuseCaching = c.refuseCaching;
        // Ignoring the local cache makes every row go to the server, even where an earlier row
        // used the same URL. The 5 s timeout limits how long a stuck row can hold up the test.
        auto request = NSURLRequest::requestWithURLCachePolicyTimeoutInterval(
            c.url, NSURLRequestReloadIgnoringLocalCacheData, 5);
        startOnNetworkThread(request, delegate);
        drainAll();
        EXPECT_EQ(delegate->events, c.events);
        EXPECT_EQ(delegate->body, c.body);
        EXPECT_FALSE(delegate->onOtherThread);
    }
    // Every row refuses caching, so the offers recorded as "cache" must have left nothing in
    // memory.
    EXPECT_EQ(NSURLCache::sharedURLCache()->currentMemoryUsage(), 0u);
}

TEST_F(NSURLConnectionTest, UploadsStreamedBodiesAndCancelSilencesTheDelegate)
{
    LoopbackServer server;
    auto delegate = std::make_shared<RecordingConnectionDelegate>();
    auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(server.url("/echo")));
    request->setHTTPMethod("PUT");
    // A stream does not announce its length up front, which is why the echo is expected to report
    // a chunked transfer. The 100000 bytes are checked twice: as the last total sent and as the
    // size of the body the server read.
    std::string payload(100000, 'x');
    request->setHTTPBodyStream(NSInputStream::inputStreamWithData(Value::data(payload.data(), payload.size())));
    request->setValueForHTTPHeaderField("application/octet-stream", "Content-Type");
    startOnNetworkThread(request, delegate);
    drainAll();
    // An ASSERT, because calling back on an empty vector is undefined.
    ASSERT_FALSE(delegate->events.empty());
    EXPECT_EQ(delegate->events.back(), "finish");
    EXPECT_EQ(delegate->lastTotalSent, int64_t(payload.size()));
    // The server answers /echo with a JSON object holding the method, headers and body it
    // received.
    Value echoed = NSJSONSerialization::JSONObjectWithData(std::string_view(delegate->body), 0, nullptr);
    EXPECT_EQ(echoed["method"].stringValue(), "PUT");
    EXPECT_EQ(echoed["body"].stringValue().size(), payload.size());
    EXPECT_EQ(echoed["headers"]["Transfer-Encoding"].stringValue(), "chunked");

    // A connection cancelled mid-body tells its delegate nothing more.
    auto cancelled = std::make_shared<RecordingConnectionDelegate>();
    auto slow = NSURLRequest::requestWithURL(NSURL::URLWithString(server.url("/slow?count=20&ms=20")));
    auto connection = startOnNetworkThread(slow, cancelled);
    // Called from the test's thread while the start may still be queued on the network thread, so
    // how far the exchange got is not fixed. The loop below therefore allows a response or data
    // and rules out only the two endings.
    connection->cancel();
    drainAll();
    for (const auto& event : cancelled->events) {
        EXPECT_NE(event, "finish");
        // Searching backwards from position 0 can match only at the start, so npos means the entry
        // does not begin with "fail", whatever code follows it.
        EXPECT_EQ(event.rfind("fail", 0), std::string::npos);
    }
}

// A request with no body says so when its method may carry one: a server that expects a body for
// the method reads one up to the end of the connection when no length is given, and the answer
// waits for that server's read timeout. The loopback server is such a server (it waits two
// minutes), so a request that leaves the length out fails here with the request's 5 s timeout.
TEST_F(NSURLConnectionTest, ARequestWithoutABodySaysItsLengthIsZeroWhereItsMethodMayCarryOne)
{
    LoopbackServer server;
    struct Case {
        const char* method;
        const char* contentLength; // "" when the header is not sent
    } cases[] = { { "POST", "0" }, { "PUT", "0" }, { "DELETE", "0" }, { "GET", "" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        auto delegate = std::make_shared<RecordingConnectionDelegate>();
        auto request = NSMutableURLRequest::requestWithURLCachePolicyTimeoutInterval(
            NSURL::URLWithString(server.url("/echo")), NSURLRequestReloadIgnoringLocalCacheData, 5);
        request->setHTTPMethod(c.method);
        startOnNetworkThread(request, delegate);
        drainAll();
        ASSERT_FALSE(delegate->events.empty());
        // A timeout would leave a "fail" entry last, so this line is where a missing length shows
        // up.
        ASSERT_EQ(delegate->events.back(), "finish");
        Value echoed = NSJSONSerialization::JSONObjectWithData(std::string_view(delegate->body), 0, nullptr);
        EXPECT_EQ(echoed["method"].stringValue(), c.method);
        // For a header that was not sent the lookup is expected to give an empty string, as in the
        // GET row.
        EXPECT_EQ(echoed["headers"]["Content-Length"].stringValue(), c.contentLength);
        EXPECT_EQ(echoed["body"].stringValue(), "");
    }
}

TEST_F(NSURLConnectionTest, AsynchronousRequestsCompleteOnTheGivenQueueFromStubs)
{
    // Names under .invalid are reserved and never resolve, so an answer can come only from the
    // stubs.
    URLStubs stubs;
    stubs.add({ .url = "http://stub.invalid/ok", .body = "stubbed" });
    stubs.add({ .url = "http://stub.invalid/down", .errorCode = NSURLErrorNotConnectedToInternet });
    auto queue = NSOperationQueue::mainQueue();
    struct Case {
        const char* url;
        std::string body;
        int32_t error;
    } cases[] = {
        { "http://stub.invalid/ok", "stubbed", 0 },
        { "http://stub.invalid/down", "", NSURLErrorNotConnectedToInternet },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        int calls = 0;
        bool onMain = false;
        std::string body;
        int32_t error = 0;
        // The handler writes to this iteration's locals by reference, so drainAll has to run it
        // before they go out of scope.
        NSURLConnection::sendAsynchronousRequestQueueCompletionHandler(
            NSURLRequest::requestWithURL(NSURL::URLWithString(c.url)), queue,
            [&](const Ref<NSURLResponse>&, const Value& data, const Ref<NSError>& failure) {
                ++calls;
                onMain = NSThread::isMainThread();
                body = text(data);
                // A null error is recorded as 0, which lets one comparison serve both the success
                // row and the failing one.
                error = failure ? failure->code() : 0;
            });
        drainAll();
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(onMain);
        EXPECT_EQ(body, c.body);
        EXPECT_EQ(error, c.error);
    }
}

// An answer read through sendAsynchronousRequest costs the process about its own size, within the
// request's limit and 16 MiB, however the server frames it (with its length, chunked, or until the
// connection closes): the body's buffer is not grown by doubling past what the answer declares or
// the limit lets in.
TEST_F(NSURLConnectionTest, AnAsynchronousAnswerCostsNoMoreThanItsLimit)
{
    // 32 MiB. The body is 4096 bytes shorter, 33550336 bytes, so it fits under the limit and must
    // arrive whole and without an error.
    constexpr int64_t kLimit = 32 * 1024 * 1024;
    LoopbackServer server;
    using Framing = LoopbackServer::Answer::Framing;
    const std::pair<Framing, std::string> framings[] = {
        { Framing::Length, "with its length" },
        { Framing::Chunked, "chunked" },
        { Framing::UntilClose, "until the connection closes" },
    };
    for (const auto& [framing, name] : framings) {
        SCOPED_TRACE(name);
        LoopbackServer::Answer answer;
        answer.headers = { { "Content-Type", "application/octet-stream" } };
        answer.body.assign(size_t(kLimit - 4096), 'b');
        answer.framing = framing;
        answer.pieceBytes = 1024 * 1024;
        // The answer is moved, not copied, and handed over before the measurement starts, so the
        // test's own 32 MiB body is not part of the growth.
        auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(server.serve(std::move(answer))));
        request->setMaximumResponseLength(kLimit);
        size_t received = 0;
        int32_t error = 0;
        PeakMemory memory;
        NSURLConnection::sendAsynchronousRequestQueueCompletionHandler(request, NSOperationQueue::mainQueue(),
            [&](const Ref<NSURLResponse>&, const Value& data, const Ref<NSError>& failure) {
                // Only the size is kept. Copying the bytes out would add to the memory being
                // measured.
                received = data.isData() ? data.bytes().size() : 0;
                error = failure ? failure->code() : 0;
            });
        drainAll();
        // Read before the checks, so that their own allocations stay out of the figure.
        int64_t growth = memory.growth();
        EXPECT_EQ(error, 0);
        EXPECT_EQ(received, size_t(kLimit - 4096));
#ifndef VX_UNDER_A_SANITIZER
        // The bound is 32 + 16 = 48 MiB. It is left out under a sanitizer, whose own bookkeeping
        // adds to the memory of the process.
        EXPECT_LE(growth, kLimit + 16 * 1024 * 1024) << "the process grew by " << growth;
#else
        (void)growth;
#endif
    }
}

} // namespace
