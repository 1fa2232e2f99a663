#include "net/NetworkHosts.h"

#include "foundation/NSOperationQueue.h"
#include "net/NSURL.h"
#include "net/NSURLConnection.h"
#include "net/NSURLRequest.h"
#include "testing/Drain.h"
#include "testing/HostRecorder.h"
#include "testing/LoopbackServer.h"
#include "testing/URLStubs.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

int load(const std::string& url)
{
    int status = 0;
    NSURLConnection::sendAsynchronousRequestQueueCompletionHandler(
        NSURLRequest::requestWithURL(NSURL::URLWithString(url)), NSOperationQueue::mainQueue(),
        [&](const Ref<NSURLResponse>& response, const Value&, const Ref<NSError>&) {
            if (auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response))
                status = http->statusCode();
        });
    drainAll();
    return status;
}

bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<std::string> described(const HostRecorder& recorder)
{
    std::vector<std::string> lines;
    for (const auto& record : recorder.records())
        lines.push_back(HostRecorder::describe(record));
    return lines;
}

} // namespace

// A request that goes to the network tells the observer the name it looks up and the address
// it connects to; one a stub answers tells nothing.
TEST(NetworkHosts, TellsEveryNameLookedUpAndAddressConnectedTo)
{
    LoopbackServer server;
    std::string port = std::to_string(server.port());
    URLStubs stubs(URLStubs::Unmatched::LoopbackToLoader);
    stubs.add({ .url = "http://stubbed.invalid/answer", .body = "stubbed" });
    {
        HostRecorder recorder;
        EXPECT_EQ(load("http://localhost:" + port + "/hello"), 200);
        auto lines = described(recorder);
        EXPECT_TRUE(contains(lines, "lookup localhost:" + port)) << testing::PrintToString(lines);
        EXPECT_TRUE(contains(lines, "connect 127.0.0.1:" + port)) << testing::PrintToString(lines);

        EXPECT_EQ(load("http://stubbed.invalid/answer"), 200);
        EXPECT_EQ(recorder.outside({ "localhost", "127.0.0.1", "::1" }), std::vector<std::string> {});

        // A refused connection is told too: the lookup and the connection come before the refusal.
        std::string closed = std::to_string(LoopbackServer::unusedPort());
        EXPECT_EQ(load("http://127.0.0.1:" + closed + "/"), 0);
        lines = described(recorder);
        EXPECT_TRUE(contains(lines, "lookup 127.0.0.1:" + closed)) << testing::PrintToString(lines);
        EXPECT_TRUE(contains(lines, "connect 127.0.0.1:" + closed)) << testing::PrintToString(lines);
    }
    // Without an observer the loads go on as before.
    EXPECT_EQ(load(server.url("/hello")), 200);
}
