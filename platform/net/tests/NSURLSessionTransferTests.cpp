#include "foundation/NSDataFile.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSJSONSerialization.h"
#include "foundation/Sandbox.h"
#include "net/CurlTransport.h"
#include "net/NSCachedURLResponse.h"
#include "net/NSURL.h"
#include "net/NSURLCache.h"
#include "net/NSURLError.h"
#include "net/tests/NetTestSupport.h"
#include "testing/Drain.h"
#include "testing/LogCapture.h"
#include "testing/LoopbackServer.h"
#include "testing/PeakMemory.h"
#include "testing/Sanitizers.h"
#include "testing/TestEnvironment.h"
#include "testing/URLStubs.h"
#include "testing/VirtualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Downloads: where the file went, what it held, and whether it was still there afterwards.
class DownloadDelegate final : public RecordingSessionDelegate {
public:
    void URLSessionDownloadTaskDidFinishDownloadingToURL(
        const Ref<NSURLSession>&, const Ref<NSURLSessionDownloadTask>&, const Ref<NSURL>& location) override
    {
        note("finished download");
        path = location->path();
        std::ifstream file(path, std::ios::binary);
        contents.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    void URLSessionDownloadTaskDidWriteDataTotalBytesWrittenTotalBytesExpectedToWrite(const Ref<NSURLSession>&,
        const Ref<NSURLSessionDownloadTask>&, int64_t, int64_t total, int64_t expected) override
    {
        note("wrote");
        lastTotal = total;
        lastExpected = expected;
    }
    void URLSessionDownloadTaskDidResumeAtOffsetExpectedTotalBytes(
        const Ref<NSURLSession>&, const Ref<NSURLSessionDownloadTask>&, int64_t offset, int64_t expected) override
    {
        note("resumed at " + std::to_string(offset) + " of " + std::to_string(expected));
    }

    void URLSessionDidFinishEventsForBackgroundURLSession(const Ref<NSURLSession>&) override
    {
        note("background events done");
    }

    std::string path;
    std::string contents;
    int64_t lastTotal { 0 };
    int64_t lastExpected { 0 };
};

class NSURLSessionTransferTest : public ::testing::Test {
protected:
    void SetUp() override { NSURLCache::sharedURLCache()->removeAllCachedResponses(); }
    void TearDown() override
    {
        drainAll();
        NSURLCache::sharedURLCache()->removeAllCachedResponses();
        resetForTesting();
    }
};

TEST_F(NSURLSessionTransferTest, BackgroundDownloadsHandTheFileToTheDelegateThenRemoveIt)
{
    URLStubs stubs;
    stubs.add({ .url = "http://feed.invalid/planes", .body = "0123456789abcdef", .chunkSize = 5 });
    auto delegate = std::make_shared<DownloadDelegate>();
    auto configuration = NSURLSessionConfiguration::backgroundSessionConfigurationWithIdentifier(
        "com.kestravon.volantrix.background.url.session");
    auto session = NSURLSession::sessionWithConfigurationDelegateDelegateQueue(configuration, delegate, nullptr);
    EXPECT_EQ(session->configuration()->identifier().value_or(""), "com.kestravon.volantrix.background.url.session");

    auto task = session->downloadTaskWithURL(NSURL::URLWithString("http://feed.invalid/planes"));
    task->resume();
    drainAll();
    EXPECT_EQ(delegate->events(),
        (std::vector<std::string> { "wrote", "finished download", "complete", "background events done" }));
    EXPECT_EQ(delegate->contents, "0123456789abcdef");
    EXPECT_EQ(delegate->lastTotal, 16);
    EXPECT_EQ(delegate->lastExpected, -1); // a chunked answer announces no length
    EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(delegate->path));
    EXPECT_EQ(task->countOfBytesReceived(), 16);
}

TEST_F(NSURLSessionTransferTest, ResumeDataContinuesADownloadWithRange)
{
    LoopbackServer server;
    auto delegate = std::make_shared<DownloadDelegate>();
    auto session = NSURLSession::sessionWithConfigurationDelegateDelegateQueue(
        NSURLSessionConfiguration::defaultSessionConfiguration(), delegate, nullptr);
    std::string expected;
    for (int i = 0; i < 10; ++i)
        expected += "0123456789";

    // A first download that stops after part of the body: 40 bytes written by hand into the
    // task's file stand for an interrupted transfer.
    std::string partialPath = NSTemporaryDirectory() + "partial-range.tmp";
    {
        std::ofstream file(partialPath, std::ios::binary);
        file << expected.substr(0, 40);
    }
    auto resumeData = NSJSONSerialization::dataWithJSONObject(
        Value::dictionary({ { "URL", server.url("/range") }, { "path", partialPath }, { "received", 40 },
            { "validator", "\"r1\"" } }),
        0, nullptr);
    auto task = session->downloadTaskWithResumeData(resumeData);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->originalRequest()->valueForHTTPHeaderField("Range").value_or(""), "bytes=40-");
    EXPECT_EQ(task->originalRequest()->valueForHTTPHeaderField("If-Range").value_or(""), "\"r1\"");
    task->resume();
    drainAll();
    auto events = delegate->events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "resumed at 40 of 100");
    EXPECT_EQ(events.back(), "complete");
    EXPECT_EQ(delegate->contents, expected);
    EXPECT_EQ(task->countOfBytesReceived(), 100);

    // Resume data that does not decode gives no task.
    EXPECT_FALSE(session->downloadTaskWithResumeData(Value::data("garbage", 7)));

    // Cancelling a download in flight produces resume data naming the partial file.
    URLStubs stubs;
    ScopedVirtualClock clock; // the real clock comes back however the test ends
    stubs.add({ .url = "http://feed.invalid/big",
        .headers = { { "ETag", "\"b1\"" } },
        .body = std::string(30, 'z'),
        .chunkSize = 10,
        .chunkDelay = 1 });
    auto big = session->downloadTaskWithURL(NSURL::URLWithString("http://feed.invalid/big"));
    big->resume();
    drainAll();
    Value produced;
    big->cancelByProducingResumeData([&](const Value& data) { produced = data; });
    drainAll();
    ASSERT_TRUE(produced.isData());
    Value info = NSJSONSerialization::JSONObjectWithData(produced.bytes(), 0, nullptr);
    EXPECT_EQ(info["URL"].stringValue(), "http://feed.invalid/big");
    EXPECT_EQ(info["validator"].stringValue(), "\"b1\"");
    EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(info["path"].stringValue()));
    EXPECT_EQ(big->error()->code(), NSURLErrorCancelled);
}

TEST_F(NSURLSessionTransferTest, UploadsFromDataFileAndStream)
{
    LoopbackServer server;
    auto echoURL = NSURL::URLWithString(server.url("/echo"));
    std::string filePath = NSTemporaryDirectory() + "upload.txt";
    {
        std::ofstream file(filePath, std::ios::binary);
        file << "from a file";
    }
    auto session = NSURLSession::sessionWithConfiguration(NSURLSessionConfiguration::defaultSessionConfiguration());
    auto post = NSMutableURLRequest::requestWithURL(echoURL);
    post->setHTTPMethod("POST");

    struct Result {
        std::string body;
        int32_t error { 0 };
    };
    auto run = [&](const Ref<NSURLSessionUploadTask>& task, const std::shared_ptr<Result>& result) {
        task->resume();
        drainAll();
        return *result;
    };
    auto handlerFor = [](const std::shared_ptr<Result>& result) {
        return [result](const Value& data, const Ref<NSURLResponse>&, const Ref<NSError>& error) {
            Value echoed
                = NSJSONSerialization::JSONObjectWithData(data.isData() ? data.bytes() : Value::Bytes(), 0, nullptr);
            result->body = echoed["body"].stringValue();
            result->error = error ? error->code() : 0;
        };
    };
    auto fromData = std::make_shared<Result>();
    auto dataTask = session->uploadTaskWithRequestFromDataCompletionHandler(
        post, Value::data("from data", 9), handlerFor(fromData));
    EXPECT_EQ(run(dataTask, fromData).body, "from data");
    EXPECT_EQ(dataTask->countOfBytesSent(), 9);
    EXPECT_EQ(dataTask->countOfBytesExpectedToSend(), 9);

    auto fromFile = std::make_shared<Result>();
    EXPECT_EQ(run(session->uploadTaskWithRequestFromFileCompletionHandler(
                      post, NSURL::fileURLWithPath(filePath), handlerFor(fromFile)),
                  fromFile)
                  .body,
        "from a file");

    auto missing = std::make_shared<Result>();
    EXPECT_EQ(run(session->uploadTaskWithRequestFromFileCompletionHandler(
                      post, NSURL::fileURLWithPath(filePath + ".none"), handlerFor(missing)),
                  missing)
                  .error,
        NSURLErrorFileDoesNotExist);
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(NSURLSessionTransferTest, TheSharedCacheAnswersWhileAResponseIsFresh)
{
    ScopedVirtualClock scopedClock; // the real clock comes back however the test ends
    auto* clock = &scopedClock.clock();
    URLStubs stubs;
    auto fresh = stubs.add(
        { .url = "http://feed.invalid/meta", .headers = { { "Cache-Control", "max-age=60" } }, .body = "meta" });
    auto noStore = stubs.add(
        { .url = "http://feed.invalid/live", .headers = { { "Cache-Control", "no-store" } }, .body = "live" });
    auto cache = NSURLCache::initWithMemoryCapacityDiskCapacityDiskPath(4 * 1024 * 1024, 20 * 1024 * 1024, "");
    NSURLCache::setSharedURLCache(cache);
    auto session = NSURLSession::sessionWithConfiguration(NSURLSessionConfiguration::defaultSessionConfiguration());
    auto fetch = [&](const char* url) {
        std::string body;
        session
            ->dataTaskWithURLCompletionHandler(NSURL::URLWithString(url),
                [&](const Value& data, const Ref<NSURLResponse>&, const Ref<NSError>&) { body = text(data); })
            ->resume();
        drainAll();
        return body;
    };
    struct Step {
        double advance;
        const char* url;
        const char* body;
        size_t freshRequests;
        size_t liveRequests;
    } steps[] = {
        { 0, "http://feed.invalid/meta", "meta", 1, 0 },
        { 30, "http://feed.invalid/meta", "meta", 1, 0 }, // from the cache
        { 31, "http://feed.invalid/meta", "meta", 2, 0 }, // stale: loaded again
        { 0, "http://feed.invalid/live", "live", 2, 1 },
        { 0, "http://feed.invalid/live", "live", 2, 2 }, // never stored
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.url);
        clock->advance(step.advance);
        EXPECT_EQ(fetch(step.url), step.body);
        EXPECT_EQ(fresh->requestCount(), step.freshRequests);
        EXPECT_EQ(noStore->requestCount(), step.liveRequests);
    }
    EXPECT_GT(cache->currentMemoryUsage(), 0u);
    EXPECT_EQ(cache->currentDiskUsage(), cache->currentMemoryUsage());
    EXPECT_EQ(cache->memoryCapacity(), 4u * 1024 * 1024);
    cache->removeAllCachedResponses();
    EXPECT_EQ(cache->currentMemoryUsage(), 0u);
    NSURLCache::setSharedURLCache(nullptr);
}

TEST_F(NSURLSessionTransferTest, StaleEntriesWithAValidatorAreRevalidated)
{
    URLStubs stubs;
    auto full
        = stubs.add({ .url = "http://feed.invalid/meta", .headers = { { "ETag", "\"v1\"" } }, .body = "versioned" });
    auto notModified = stubs.add({ .url = "http://feed.invalid/meta",
        .matcher =
            [](const Ref<NSURLRequest>& request) {
                return request->valueForHTTPHeaderField("If-None-Match") == std::optional<std::string>("\"v1\"");
            },
        .statusCode = 304 });
    auto session = NSURLSession::sessionWithConfiguration(NSURLSessionConfiguration::defaultSessionConfiguration());
    for (size_t round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        std::string body;
        int32_t status = 0;
        session
            ->dataTaskWithURLCompletionHandler(NSURL::URLWithString("http://feed.invalid/meta"),
                [&](const Value& data, const Ref<NSURLResponse>& response, const Ref<NSError>&) {
                    body = text(data);
                    status = std::static_pointer_cast<NSHTTPURLResponse>(response)->statusCode();
                })
            ->resume();
        drainAll();
        // From the second round on the server answers 304; the caller still sees the cached answer.
        EXPECT_EQ(body, "versioned");
        EXPECT_EQ(status, 200);
        EXPECT_EQ(full->requestCount(), 1u);
        EXPECT_EQ(notModified->requestCount(), round - 1);
    }
}

} // namespace

// An answer past the request's limit, whether it says so in its Content-Length or just keeps
// coming, is refused while it arrives: the transfer is cut once the limit passes, the task fails
// with NSURLErrorDataLengthExceedsMaximum, one line names the address and the limit, and the
// process never holds much more than the limit. The next load goes through.
TEST_F(NSURLSessionTransferTest, AnswersPastTheirLimitAreRefusedWhileTheyArrive)
{
    constexpr int64_t kLimit = int64_t(1) << 20;
    LoopbackServer server;
    URLStubs stubs(URLStubs::Unmatched::LoopbackToLoader);
    stubs.add({ .url = "http://feed.invalid/big", .body = std::string(2 * kLimit, 'x'), .chunkSize = 64 * 1024 });
    enum class Reader { CompletionHandler, Delegate, Download };
    struct Case {
        const char* name;
        std::string url;
        Reader reader;
        std::string logged; // how the line names the answer
        int64_t mostReceived;
    };
    const Case cases[] = {
        { "endless body, completion handler", server.url("/endless/planes?key=secret"), Reader::CompletionHandler,
            "Refused the answer from " + server.url("/endless/planes")
                + ": its body went past the limit of 1048576 bytes",
            kLimit },
        { "endless body, delegate", server.url("/endless"), Reader::Delegate, "its body went past", kLimit },
        { "endless body, download", server.url("/endless"), Reader::Download, "its body went past", kLimit },
        { "declared length", server.url("/declared?bytes=268435456"), Reader::CompletionHandler,
            "it declares 268435456 bytes, past the limit of 1048576 bytes", 0 },
        { "stubbed answer", "http://feed.invalid/big", Reader::CompletionHandler, "its body went past", kLimit },
        // A gzip body inflates a thousandfold: what it inflates to counts, and is cut, as a plain
        // body's bytes are.
        { "gzip bomb", server.url("/gzip-bomb"), Reader::CompletionHandler, "its body went past", kLimit },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto delegate = std::make_shared<DownloadDelegate>();
        auto session = NSURLSession::sessionWithConfigurationDelegateDelegateQueue(
            NSURLSessionConfiguration::defaultSessionConfiguration(), delegate, nullptr);
        auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(c.url));
        request->setMaximumResponseLength(kLimit);
        LogCapture logs;
        Ref<NSError> error;
        bool gotBody = false;
        PeakMemory memory;
        Ref<NSURLSessionTask> task;
        if (c.reader == Reader::CompletionHandler) {
            task = session->dataTaskWithRequestCompletionHandler(
                request, [&](const Value& data, const Ref<NSURLResponse>&, const Ref<NSError>& failure) {
                    error = failure;
                    gotBody = data.isData();
                });
        } else if (c.reader == Reader::Delegate) {
            task = session->dataTaskWithRequest(request);
        } else {
            task = session->downloadTaskWithRequest(request);
        }
        task->resume();
        drainAll();
        int64_t growth = memory.growth();
        if (c.reader != Reader::CompletionHandler)
            error = delegate->error();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), NSURLErrorDataLengthExceedsMaximum);
        EXPECT_FALSE(gotBody);
        EXPECT_LE(task->countOfBytesReceived(), c.mostReceived);
#ifndef VX_UNDER_A_SANITIZER
        // A sanitizer's shadow memory grows with the memory the process touches.
        EXPECT_LE(growth, kLimit + (int64_t(8) << 20)) << "the process grew by " << growth << " bytes";
#else
        (void)growth;
#endif
        auto messages = logs.messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(c.logged), std::string::npos) << messages[0];
        EXPECT_EQ(messages[0].find("secret"), std::string::npos);
        if (c.reader == Reader::Download) {
            EXPECT_TRUE(delegate->path.empty());
        }

        // Refused only past the limit: a body of exactly the limit is taken whole.
        auto next = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(server.url("/hello")));
        next->setMaximumResponseLength(5);
        std::string body;
        Ref<NSError> nextError;
        session
            ->dataTaskWithRequestCompletionHandler(next,
                [&](const Value& data, const Ref<NSURLResponse>&, const Ref<NSError>& failure) {
                    nextError = failure;
                    if (data.isData())
                        body.assign(data.bytes().begin(), data.bytes().end());
                })
            ->resume();
        drainAll();
        EXPECT_EQ(body, "hello");
        EXPECT_FALSE(nextError) << nextError->description();
        session->invalidateAndCancel();
    }
}

namespace {

// Loads `url` with a limit of `limit` bytes, which its answer goes past, checks that the load
// fails for it and gives how far the process's peak rose meanwhile.
int64_t peakGrowthOfARefusedLoad(const Ref<NSURLSession>& session, const std::string& url, int64_t limit)
{
    auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(url));
    request->setMaximumResponseLength(limit);
    LogCapture logs;
    Ref<NSError> error;
    PeakMemory memory;
    session
        ->dataTaskWithRequestCompletionHandler(
            request, [&](const Value&, const Ref<NSURLResponse>&, const Ref<NSError>& failure) { error = failure; })
        ->resume();
    drainAll();
    int64_t growth = memory.growth();
    EXPECT_TRUE(error && error->code() == NSURLErrorDataLengthExceedsMaximum)
        << (error ? error->description() : "no error");
    std::printf(
        "answer cut at %lld MiB: the process grew by %.1f MB\n", (long long)(limit >> 20), double(growth) / 1e6);
    return growth;
}

} // namespace

// An endless answer cut at a large limit costs the process about the limit, not more: the body
// does not leave the copies it doubled through behind, and the copy kept for the cache gives its
// room back once the answer is too large to cache. A gzip body that inflates a thousandfold
// costs the same: it is inflated a bounded piece at a time, and held back with the rest of the
// body while its reader is behind.
TEST_F(NSURLSessionTransferTest, AnEndlessAnswerCutAtALargeLimitCostsAboutTheLimit)
{
    constexpr int64_t kLimit = int64_t(16) << 20;
    LoopbackServer server;
    auto session = NSURLSession::sessionWithConfigurationDelegateDelegateQueue(
        NSURLSessionConfiguration::defaultSessionConfiguration(), nullptr, nullptr);
    // The first round sets up what every later one shares (the threads' heaps among it) and is
    // not measured.
    for (int round = 0; round < 5; ++round) {
        const std::string path = round % 2 == 0 ? "/endless" : "/gzip-bomb";
        SCOPED_TRACE(path + " round " + std::to_string(round));
        int64_t growth = peakGrowthOfARefusedLoad(session, server.url(path), kLimit);
#ifndef VX_UNDER_A_SANITIZER
        if (round > 0) {
            EXPECT_LE(growth, kLimit + (int64_t(3) << 20)) << "the process grew by " << growth << " bytes";
        }
#else
        (void)growth;
#endif
    }
    session->invalidateAndCancel();
}

// An answer that comes fast and runs far past its limit costs the process the limit and a few MB
// at most, even as the process's first load (under ctest the test runs alone in its process):
// what arrives once the limit is passed is neither gathered nor queued. The answer is 150 MB,
// chunked, from a server in this process.
TEST_F(NSURLSessionTransferTest, AFastAnswerFarPastItsLimitCostsTheProcessAtMostTheLimit)
{
    constexpr int64_t kLimit = int64_t(8) << 20;
    LoopbackServer server;
    auto session = NSURLSession::sessionWithConfigurationDelegateDelegateQueue(
        NSURLSessionConfiguration::defaultSessionConfiguration(), nullptr, nullptr);
    int64_t growth
        = peakGrowthOfARefusedLoad(session, server.url("/endless?bytes=" + std::to_string(150 * 1000 * 1000)), kLimit);
    session->invalidateAndCancel();
#ifndef VX_UNDER_A_SANITIZER
    // A sanitizer's shadow memory grows with the memory the process touches.
    EXPECT_LE(growth, kLimit + (int64_t(8) << 20)) << "the process grew by " << growth << " bytes";
#else
    (void)growth;
#endif
}

namespace {

// A client of the transport that counts the body bytes handed to it and notes how the transfer
// ended; it can tell the transport to hold the body back, and counts the times it was asked.
struct TransportRecorder final : TransportClient {
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    bool hold { false };
    mutable int asked { 0 };
    size_t received { 0 };
    bool cancelled { false };
    std::optional<int32_t> failure;

    void protocolDidReceiveResponse(const Ref<NSHTTPURLResponse>&) override { }
    void protocolDidLoadData(Value::Bytes bytes) override
    {
        std::lock_guard guard(lock);
        received += bytes.size();
        changed.notify_all();
    }
    void protocolDidFinishLoading() override { }
    void protocolDidFailWithError(const Ref<NSError>& error) override
    {
        std::lock_guard guard(lock);
        failure = error->code();
        changed.notify_all();
    }
    bool isCancelled() const override
    {
        std::lock_guard guard(lock);
        return cancelled;
    }
    void transportShouldTrustServer(
        const SecTrustRef&, const std::string&, int32_t, std::function<void(bool, int32_t)> reply) override
    {
        reply(true, 0);
    }
    void transportDidSendBodyData(int64_t, int64_t) override { }
    bool transportShouldHoldData() const override
    {
        std::lock_guard guard(lock);
        ++asked;
        changed.notify_all();
        return hold;
    }
    // Waits (at most 20 s, so that a fault fails rather than hangs) until `done` holds.
    bool waitUntil(const std::function<bool()>& done)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(20), done);
    }
};

// A server on loopback for one request: it answers with the head of a 1000-byte body at once and
// then sends one byte of the body each time it is told to.
class TricklingServer {
public:
    TricklingServer()
    {
        m_listener = listenOnLoopback(1, m_port);
        m_thread = std::thread([this] {
            m_connection = accept(m_listener, nullptr, nullptr);
            if (m_connection < 0)
                return;
            char request[4096];
            [[maybe_unused]] auto received = recv(m_connection, request, sizeof request, 0);
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
            [[maybe_unused]] auto sent = send(m_connection, head.data(), head.size(), MSG_NOSIGNAL);
            std::unique_lock guard(m_lock);
            for (;;) {
                m_changed.wait(guard, [&] { return m_stopping || m_toSend > 0; });
                if (m_stopping)
                    return;
                --m_toSend;
                [[maybe_unused]] auto byte = send(m_connection, "x", 1, MSG_NOSIGNAL);
            }
        });
    }
    ~TricklingServer()
    {
        {
            std::lock_guard guard(m_lock);
            m_stopping = true;
        }
        m_changed.notify_all();
        shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        if (m_connection >= 0)
            close(m_connection);
        close(m_listener);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/trickle"; }
    void sendByte()
    {
        std::lock_guard guard(m_lock);
        ++m_toSend;
        m_changed.notify_all();
    }

private:
    int m_listener { -1 };
    int m_port { 0 };
    int m_connection { -1 };
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_toSend { 0 };
    bool m_stopping { false };
};

} // namespace

// A reader that falls behind holds its transfer back: the transport asks before handing a piece
// over, hands nothing over while told to hold (asking again while it waits), and once let go and
// woken, the body flows again. So a stalled reader costs the few pieces it has not read, not the
// whole answer.
TEST(CurlTransportTest, HoldsTheBodyBackWhileItsReaderIsBehind)
{
    LoopbackServer server;
    auto client = std::make_shared<TransportRecorder>();
    client->hold = true;
    CurlTransport::start(NSURLRequest::requestWithURL(NSURL::URLWithString(server.url("/endless"))), client);

    ASSERT_TRUE(client->waitUntil([&] { return client->asked >= 2; })) << "the transport never asked";
    {
        std::lock_guard guard(client->lock);
        EXPECT_EQ(client->received, 0u) << "bytes were handed over while the reader was behind";
        client->hold = false;
    }
    CurlTransport::wake();
    EXPECT_TRUE(client->waitUntil([&] { return client->received >= (size_t(1) << 20); }));
    {
        std::lock_guard guard(client->lock);
        client->cancelled = true;
    }
    CurlTransport::wake();
    drainAll();
}

// The transport's idle limit is measured on the process clock: an answer that trickles in a byte
// every second of it is never idle for its limit, however long it takes, and one that then stalls
// fails with NSURLErrorTimedOut once the limit has passed since its last byte, not before.
TEST(CurlTransportTest, AnAnswerFailsOnceIdleForItsTimeoutOnTheProcessClock)
{
    TricklingServer server;
    ScopedVirtualClock clock;
    auto client = std::make_shared<TransportRecorder>();
    CurlTransport::start(NSMutableURLRequest::requestWithURLCachePolicyTimeoutInterval(
                             NSURL::URLWithString(server.url()), NSURLRequestReloadIgnoringLocalCacheData, 30),
        client);
    auto receivedOrFailed
        = [&](size_t bytes) { return client->waitUntil([&] { return client->received >= bytes || client->failure; }); };
    // A byte a second for 45 s, past the 30 s limit.
    for (size_t second = 1; second <= 45; ++second) {
        clock.clock().moveWithoutDraining(1);
        server.sendByte();
        ASSERT_TRUE(receivedOrFailed(second));
        ASSERT_FALSE(client->failure) << "failed with " << *client->failure << " at " << second << " s";
    }
    // Idle for 29 s: the transfer is still there to take the next byte.
    clock.clock().moveWithoutDraining(29);
    server.sendByte();
    ASSERT_TRUE(receivedOrFailed(46));
    ASSERT_FALSE(client->failure) << "failed with " << *client->failure << " after 29 s idle";
    // Idle for 31 s: timed out.
    clock.clock().moveWithoutDraining(31);
    ASSERT_TRUE(client->waitUntil([&] { return bool(client->failure); })) << "not timed out after 31 s idle";
    EXPECT_EQ(*client->failure, NSURLErrorTimedOut);
    drainAll();
}

namespace {

// A session delegate whose reader can be stopped: while the gate is shut, each piece of body
// waits on the delegate queue, as a reader busy with other work does, so the transfer behind it
// is held back. Counts, per task, the bytes read and the completions with their error codes.
class GatedReader final : public NSURLSessionDelegate {
public:
    void shut()
    {
        std::lock_guard guard(m_lock);
        m_shut = true;
    }
    void open()
    {
        {
            std::lock_guard guard(m_lock);
            m_shut = false;
        }
        m_opened.notify_all();
        CurlTransport::wake();
    }
    size_t bytes(const NSURLSessionTask* task) const
    {
        std::lock_guard guard(m_lock);
        auto found = m_bytes.find(task);
        return found == m_bytes.end() ? 0 : found->second;
    }
    std::vector<int64_t> completions(const NSURLSessionTask* task) const
    {
        std::lock_guard guard(m_lock);
        auto found = m_completions.find(task);
        return found == m_completions.end() ? std::vector<int64_t> {} : found->second;
    }

    bool URLSessionDataTaskDidReceiveResponse(const Ref<NSURLSession>&, const Ref<NSURLSessionDataTask>&,
        const Ref<NSURLResponse>&, std::function<void(NSURLSessionResponseDisposition)> handler) override
    {
        handler(NSURLSessionResponseAllow);
        return true;
    }
    void URLSessionDataTaskDidReceiveData(
        const Ref<NSURLSession>&, const Ref<NSURLSessionDataTask>& task, const Value& data) override
    {
        std::unique_lock guard(m_lock);
        m_opened.wait(guard, [this] { return !m_shut; });
        m_bytes[task.get()] += data.bytes().size();
    }
    void URLSessionTaskDidCompleteWithError(
        const Ref<NSURLSession>&, const Ref<NSURLSessionTask>& task, const Ref<NSError>& error) override
    {
        {
            std::lock_guard guard(m_lock);
            m_completions[task.get()].push_back(error ? error->code() : 0);
        }
        m_completed.notify_all();
    }
    // Waits (at most 20 s, so that a transfer left held fails the walk rather than hanging it)
    // until every one of `tasks` has completed.
    bool waitUntilCompleted(const std::vector<const NSURLSessionTask*>& tasks)
    {
        std::unique_lock guard(m_lock);
        return m_completed.wait_for(guard, std::chrono::seconds(20), [&] {
            return std::all_of(tasks.begin(), tasks.end(), [&](auto task) { return m_completions.count(task) > 0; });
        });
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_opened;
    std::condition_variable m_completed;
    bool m_shut { false };
    std::map<const NSURLSessionTask*, size_t> m_bytes;
    std::map<const NSURLSessionTask*, std::vector<int64_t>> m_completions;
};

} // namespace

// Random walks over transfers whose reader stops and starts again (so they are held back and let
// go), tasks cancelled at any moment, and sessions invalidated with their tasks under way, as a
// screen that goes away does. However the events meet, every task completes exactly once: with
// its whole body when nothing stopped it, cancelled when something did, and no transfer is left
// held. The walk takes its fixed seeds (5014 and 5015 once found transfers held on a busy machine
// cut off by the server); VX_NET_WALK_SEEDS=n walks n seeds from VX_NET_WALK_FIRST_SEED (1)
// instead.
TEST_F(NSURLSessionTransferTest, HeldTransfersCancelledAndInvalidatedInAnyOrderEachCompleteOnce)
{
    std::vector<int> walked = { 1, 2, 3, 4, 5014, 5015 };
    const uint32_t count = TestEnvironment::count("VX_NET_WALK_SEEDS", 0);
    const uint32_t from = TestEnvironment::count("VX_NET_WALK_FIRST_SEED", 0);
    if (count || from) {
        int seeds = count ? int(std::min(count, 1000000u)) : 4;
        int first = from ? int(std::min(from, 1000000000u)) : 1;
        walked.clear();
        for (int seed = first; seed < first + seeds; ++seed)
            walked.push_back(seed);
    }
    LoopbackServer server;
    for (int seed : walked) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(static_cast<uint32_t>(seed));
        auto pick = [&](int below) { return static_cast<int>(random() % static_cast<uint32_t>(below)); };
        auto reader = std::make_shared<GatedReader>();
        struct Started {
            Ref<NSURLSessionTask> task;
            size_t declared; // 0: an endless body
            bool stopped; // cancelled, or its session invalidated
            std::string steps;
        };
        std::vector<Started> started;
        auto newSession = [&] {
            return NSURLSession::sessionWithConfigurationDelegateDelegateQueue(
                NSURLSessionConfiguration::defaultSessionConfiguration(), reader, nullptr);
        };
        auto session = newSession();
        std::string steps;
        for (int step = 0; step < 24; ++step) {
            switch (pick(7)) {
            case 0:
            case 1: {
                size_t declared = (size_t(1) << 20) * size_t(1 + pick(6)) + size_t(pick(4096));
                auto task = session->dataTaskWithRequest(NSURLRequest::requestWithURL(
                    NSURL::URLWithString(server.url("/declared?bytes=" + std::to_string(declared)))));
                task->resume();
                started.push_back({ task, declared, false, steps });
                steps += " finite";
                break;
            }
            case 2: {
                auto task = session->dataTaskWithRequest(
                    NSURLRequest::requestWithURL(NSURL::URLWithString(server.url("/endless"))));
                task->resume();
                started.push_back({ task, 0, false, steps });
                steps += " endless";
                break;
            }
            case 3:
                reader->shut();
                steps += " shut";
                break;
            case 4:
                reader->open();
                steps += " open";
                break;
            case 5:
                if (!started.empty()) {
                    auto& chosen = started[size_t(pick(static_cast<int>(started.size())))];
                    chosen.task->cancel();
                    chosen.stopped = true;
                    steps += " cancel";
                }
                break;
            case 6:
                session->invalidateAndCancel();
                for (auto& s : started)
                    s.stopped = true;
                session = newSession();
                steps += " invalidate";
                break;
            }
            // Some of the bodies go out before the next event (none may, when every transfer is
            // held or done: the wait is short).
            server.waitUntilLongBodiesSent(
                server.longBodyBytesSent() + (size_t(pick(3)) << 18), std::chrono::milliseconds(50));
        }
        reader->open();
        std::vector<const NSURLSessionTask*> tasks;
        for (auto& s : started) {
            if (s.declared == 0) {
                s.task->cancel();
                s.stopped = true;
            }
            tasks.push_back(s.task.get());
        }
        if (!reader->waitUntilCompleted(tasks)) {
            ADD_FAILURE() << "a task had not completed 20 s after its reader caught up";
            session->invalidateAndCancel();
            for (auto& s : started)
                s.task->cancel();
        }
        drainAll();
        for (const auto& s : started) {
            SCOPED_TRACE(testing::Message() << "task after" << s.steps << ", body of " << s.declared);
            auto completions = reader->completions(s.task.get());
            ASSERT_EQ(completions.size(), 1u) << "the task completed " << completions.size() << " times";
            if (completions[0] == 0) {
                EXPECT_EQ(reader->bytes(s.task.get()), s.declared);
            } else {
                EXPECT_EQ(completions[0], NSURLErrorCancelled);
                EXPECT_TRUE(s.stopped) << "failed with " << completions[0] << " though nothing stopped it";
            }
        }
        session->invalidateAndCancel();
        drainAll();
    }
}
