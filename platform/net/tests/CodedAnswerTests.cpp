// Answers sent with content codings, loaded from a server on loopback through a session as the
// application loads them: whole ones arrive whole however they are framed and paced, and one whose
// coding did not end (cut short, or not in its coding) fails its load and is never cached.
#include "foundation/NSError.h"
#include "foundation/NSOperationQueue.h"
#include "net/NSURL.h"
#include "net/NSURLCache.h"
#include "net/NSURLError.h"
#include "net/tests/CodedBodies.h"
#include "net/tests/NetTestSupport.h"
#include "testing/Drain.h"
#include "testing/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Coding = ContentDecoder::Coding;
using Codings = std::vector<Coding>;
using Framing = LoopbackServer::Answer::Framing;

const char* framingName(Framing framing)
{
    return framing == Framing::Length ? "length" : framing == Framing::Chunked ? "chunked" : "until close";
}

class CodedAnswerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_cache = NSURLCache::initWithMemoryCapacityDiskCapacityDiskPath(64 << 20, 64 << 20, "");
        NSURLCache::setSharedURLCache(m_cache);
    }
    void TearDown() override
    {
        drainAll();
        m_cache->removeAllCachedResponses();
        NSURLCache::setSharedURLCache(nullptr);
    }

    struct Loaded {
        std::string body;
        int64_t error { 0 };
    };
    // Loads `url` through a session with a delegate, as the web view and the kit do, and gives
    // what arrived and how the load ended.
    Loaded load(const std::string& url, const Ref<NSOperationQueue>& queue = nullptr)
    {
        auto delegate = std::make_shared<RecordingSessionDelegate>();
        auto session = NSURLSession::sessionWithConfigurationDelegateDelegateQueue(
            NSURLSessionConfiguration::defaultSessionConfiguration(), delegate, queue);
        session->dataTaskWithURL(NSURL::URLWithString(url))->resume();
        drainAll();
        session->finishTasksAndInvalidate();
        EXPECT_EQ(delegate->completions(), 1);
        return { delegate->body(), delegate->error() ? delegate->error()->code() : 0 };
    }

    Ref<NSURLCache> m_cache;
};

// Answers the cache would keep for ten minutes.
std::vector<std::pair<std::string, std::string>> headersFor(const Codings& codings)
{
    return { { "Content-Encoding", codingsHeader(codings) }, { "Cache-Control", "max-age=600" },
        { "Content-Type", "text/plain" } };
}

} // namespace

// A coded answer cut short, or whose bytes do not make up its codings, fails its load, however
// the body is framed: with no length the end of the connection is the end of the body, and only
// the coding tells that it was cut. What arrived of it is never cached, so the next load asks
// the server again and fails again rather than being served half a page.
TEST_F(CodedAnswerTest, AnAnswerWhoseCodingDidNotEndFailsAndIsNeverCached)
{
    LoopbackServer server;
    const std::string text = pageText(65546);
    struct Case {
        const char* name;
        Codings codings;
        std::string body;
        Framing framing;
        size_t cutAfter;
        size_t pieceBytes;
        int64_t error;
    };
    auto coded = [&](const Codings& codings) { return codedBody(text, codings); };
    const size_t npos = std::string::npos;
    const Case cases[] = {
        { "gzip cut halfway", { Coding::Gzip }, coded({ Coding::Gzip }), Framing::UntilClose,
            coded({ Coding::Gzip }).size() / 2, 64 * 1024, NSURLErrorCannotDecodeContentData },
        { "br cut halfway", { Coding::Brotli }, coded({ Coding::Brotli }), Framing::UntilClose,
            coded({ Coding::Brotli }).size() / 2, 64 * 1024, NSURLErrorCannotDecodeContentData },
        { "deflate cut a byte short", { Coding::Deflate }, coded({ Coding::Deflate }), Framing::UntilClose,
            coded({ Coding::Deflate }).size() - 1, 64 * 1024, NSURLErrorCannotDecodeContentData },
        { "gzip, br cut halfway", { Coding::Gzip, Coding::Brotli }, coded({ Coding::Gzip, Coding::Brotli }),
            Framing::UntilClose, coded({ Coding::Gzip, Coding::Brotli }).size() / 2, 64 * 1024,
            NSURLErrorCannotDecodeContentData },
        { "gzip trickled in 97-byte pieces, cut halfway", { Coding::Gzip }, coded({ Coding::Gzip }),
            Framing::UntilClose, coded({ Coding::Gzip }).size() / 2, 97, NSURLErrorCannotDecodeContentData },
        { "a whole gzip member, then one cut", { Coding::Gzip },
            coded({ Coding::Gzip }) + coded({ Coding::Gzip }).substr(0, 100), Framing::UntilClose, npos, 64 * 1024,
            NSURLErrorCannotDecodeContentData },
        { "gzip, then bytes that are not", { Coding::Gzip }, coded({ Coding::Gzip }) + "<!-- served -->",
            Framing::Length, npos, 64 * 1024, NSURLErrorCannotDecodeContentData },
        { "five br codings over four bytes that are not brotli", Codings(5, Coding::Brotli), "abcd", Framing::Length,
            npos, 64 * 1024, NSURLErrorCannotDecodeContentData },
        { "six codings", Codings(6, Coding::Gzip), coded(Codings(6, Coding::Gzip)), Framing::Length, npos, 64 * 1024,
            NSURLErrorCannotDecodeContentData },
        // The framing tells of these cuts before the coding does.
        { "gzip with a length, cut halfway", { Coding::Gzip }, coded({ Coding::Gzip }), Framing::Length,
            coded({ Coding::Gzip }).size() / 2, 64 * 1024, NSURLErrorNetworkConnectionLost },
        { "gzip chunked, cut halfway", { Coding::Gzip }, coded({ Coding::Gzip }), Framing::Chunked,
            coded({ Coding::Gzip }).size() / 2, 64 * 1024, NSURLErrorNetworkConnectionLost },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + framingName(c.framing));
        std::string url = server.serve({ .headers = headersFor(c.codings),
            .body = c.body,
            .framing = c.framing,
            .cutAfter = c.cutAfter,
            .pieceBytes = c.pieceBytes });
        int before = server.requestCount();
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first load" : "second load");
            auto loaded = load(url);
            EXPECT_EQ(loaded.error, c.error) << "arrived " << loaded.body.size() << " of " << text.size() << " bytes";
        }
        EXPECT_EQ(server.requestCount(), before + 2) << "the second load was served from the cache";
        EXPECT_FALSE(m_cache->cachedResponseForRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(url))));
    }
}

// A whole coded answer arrives whole in every framing, at any pace, in several codings stacked
// and in several gzip members, and is cached: the second load is served without the server.
TEST_F(CodedAnswerTest, AWholeCodedAnswerArrivesWholeAndIsCached)
{
    LoopbackServer server;
    const std::string text = pageText(65546);
    struct Case {
        const char* name;
        Codings codings;
        std::string body;
    };
    const Case cases[] = {
        { "gzip", { Coding::Gzip }, codedBody(text, Coding::Gzip) },
        { "deflate", { Coding::Deflate }, codedBody(text, Coding::Deflate) },
        { "br", { Coding::Brotli }, codedBody(text, Coding::Brotli) },
        { "gzip, br", { Coding::Gzip, Coding::Brotli }, codedBody(text, { Coding::Gzip, Coding::Brotli }) },
        { "br, gzip", { Coding::Brotli, Coding::Gzip }, codedBody(text, { Coding::Brotli, Coding::Gzip }) },
        { "two gzip members of 2,000 and 63,546 bytes", { Coding::Gzip },
            codedBody(text.substr(0, 2000), Coding::Gzip) + codedBody(text.substr(2000), Coding::Gzip) },
    };
    for (const auto& c : cases) {
        for (Framing framing : { Framing::Length, Framing::Chunked, Framing::UntilClose }) {
            for (size_t pieceBytes : { size_t(64 * 1024), size_t(997) }) {
                SCOPED_TRACE(
                    std::string(c.name) + ", " + framingName(framing) + ", in pieces of " + std::to_string(pieceBytes));
                std::string url = server.serve(
                    { .headers = headersFor(c.codings), .body = c.body, .framing = framing, .pieceBytes = pieceBytes });
                int before = server.requestCount();
                for (int round = 0; round < 2; ++round) {
                    auto loaded = load(url);
                    EXPECT_EQ(loaded.error, 0);
                    EXPECT_TRUE(loaded.body == text) << "arrived " << loaded.body.size() << " of " << text.size();
                }
                EXPECT_EQ(server.requestCount(), before + 1);
            }
        }
    }
}

// Two gzip members of 2,000 and 3,000 bytes: both arrive.
TEST_F(CodedAnswerTest, EveryGzipMemberArrives)
{
    LoopbackServer server;
    const std::string first = pageText(2000);
    const std::string second = std::string(3000, '-');
    std::string url = server.serve({ .headers = headersFor({ Coding::Gzip }),
        .body = codedBody(first, Coding::Gzip) + codedBody(second, Coding::Gzip),
        .framing = Framing::UntilClose });
    auto loaded = load(url);
    EXPECT_EQ(loaded.error, 0);
    EXPECT_EQ(loaded.body.size(), 5000u);
    EXPECT_TRUE(loaded.body == first + second);
}

namespace {

// A reader that reads a piece of body each time it is let, and waits on its delegate queue until
// then, as a reader busy with other work does: past some megabytes unread, the transfer behind it
// is held back, and let go a piece at a time as it reads on.
class PacedReader final : public RecordingSessionDelegate {
public:
    // Lets one more piece be read and waits (at most 20 s) until it has been, or the load is over.
    bool readOnePiece()
    {
        std::unique_lock guard(m_paceLock);
        ++m_permits;
        m_paced.notify_all();
        return m_paced.wait_for(guard, std::chrono::seconds(20), [&] { return m_permits == 0 || m_over; });
    }
    bool over() const
    {
        std::lock_guard guard(m_paceLock);
        return m_over;
    }

    void URLSessionDataTaskDidReceiveData(
        const Ref<NSURLSession>& session, const Ref<NSURLSessionDataTask>& task, const Value& data) override
    {
        {
            std::unique_lock guard(m_paceLock);
            m_paced.wait(guard, [&] { return m_permits > 0; });
            --m_permits;
            m_paced.notify_all();
        }
        RecordingSessionDelegate::URLSessionDataTaskDidReceiveData(session, task, data);
    }
    void URLSessionTaskDidCompleteWithError(
        const Ref<NSURLSession>& session, const Ref<NSURLSessionTask>& task, const Ref<NSError>& error) override
    {
        RecordingSessionDelegate::URLSessionTaskDidCompleteWithError(session, task, error);
        std::lock_guard guard(m_paceLock);
        m_over = true;
        m_paced.notify_all();
    }

private:
    mutable std::mutex m_paceLock;
    std::condition_variable m_paced;
    int m_permits { 0 };
    bool m_over { false };
};

} // namespace

// A body in stacked codings whose reader falls behind (so the transfer is held back at every
// piece near its end) arrives whole: what an inner coding had decoded from its last input when
// the transfer was held is handed on too. The body is 2 MiB that code to a few bytes, then
// up to 614,400 bytes of text.
TEST_F(CodedAnswerTest, StackedCodingsArriveWholeWhenTheReaderFallsBehind)
{
    LoopbackServer server;
    const Codings stacks[]
        = { { Coding::Brotli, Coding::Gzip }, { Coding::Gzip, Coding::Brotli }, { Coding::Brotli, Coding::Brotli } };
    for (size_t tail : { 98304, 200000, 614400 })
        for (const auto& codings : stacks) {
            SCOPED_TRACE(codingsHeader(codings) + ", text of " + std::to_string(tail) + " bytes");
            const std::string text = std::string(size_t(2) << 20, '=') + pageText(tail);
            std::string url = server.serve({ .headers = { { "Content-Encoding", codingsHeader(codings) } },
                .body = codedBody(text, codings),
                .framing = Framing::UntilClose });
            auto reader = std::make_shared<PacedReader>();
            auto session = NSURLSession::sessionWithConfigurationDelegateDelegateQueue(
                NSURLSessionConfiguration::defaultSessionConfiguration(), reader, nullptr);
            session->dataTaskWithURL(NSURL::URLWithString(url))->resume();
            while (!reader->over())
                ASSERT_TRUE(reader->readOnePiece()) << "the load stalled";
            drainAll();
            session->finishTasksAndInvalidate();
            EXPECT_EQ(reader->completions(), 1);
            EXPECT_FALSE(reader->error());
            std::string body = reader->body();
            EXPECT_TRUE(body == text) << "arrived " << body.size() << " of " << text.size() << " bytes";
        }
}
