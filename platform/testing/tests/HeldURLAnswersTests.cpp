#include "testing/HeldURLAnswers.h"

#include "foundation/Value.h"
#include "net/NSHTTPURLResponse.h"
#include "net/NSURL.h"
#include "net/NSURLRequest.h"
#include "net/NSURLSession.h"
#include "testing/Drain.h"
#include "testing/LoopbackServer.h"
#include "testing/VirtualClock.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct Answer {
    int32_t status = 0;
    std::string body;
    bool failed = false;
};

// Loads `url` with the shared session; the answer lands in `answer` when it comes.
void load(const std::string& url, std::optional<Answer>& answer)
{
    auto task = NSURLSession::sharedSession()->dataTaskWithRequestCompletionHandler(
        NSURLRequest::requestWithURL(NSURL::URLWithString(url)),
        [&answer](const Value& data, const Ref<NSURLResponse>& response, const Ref<NSError>& error) {
            Answer got;
            got.failed = error != nullptr;
            if (auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response))
                got.status = http->statusCode();
            if (data.isData())
                got.body.assign(data.bytes().begin(), data.bytes().end());
            answer = got;
        });
    task->resume();
}

} // namespace

// A held path's answer waits, while the queues drain and the clock moves, until release sends
// the request on and the server's own answer arrives; another path is answered at once, and a
// request made after the release is not held.
TEST(HeldURLAnswers, HoldsAPathsAnswersUntilReleasedWhileTheQueuesDrain)
{
    ScopedVirtualClock clock;
    LoopbackServer server;
    HeldURLAnswers answers;
    answers.hold("/hello");

    std::optional<Answer> held, other;
    load(server.url("/hello"), held);
    load(server.url("/status/201"), other);
    clock.advanceInSteps(5);
    EXPECT_FALSE(held) << "the held answer came";
    EXPECT_EQ(answers.held(), 1u);
    ASSERT_TRUE(other) << "the answer to another path was held";
    EXPECT_EQ(other->status, 201);
    EXPECT_EQ(server.requestCount(), 1) << "the held request reached the server";

    answers.release();
    for (int step = 0; step < 100 && !held; ++step)
        clock.advanceInSteps(0.1);
    ASSERT_TRUE(held) << "the released request was not answered";
    EXPECT_FALSE(held->failed);
    EXPECT_EQ(held->status, 200);
    EXPECT_EQ(held->body, "hello");
    EXPECT_EQ(answers.held(), 0u);

    std::optional<Answer> later;
    load(server.url("/hello"), later);
    for (int step = 0; step < 100 && !later; ++step)
        clock.advanceInSteps(0.1);
    ASSERT_TRUE(later) << "a request after the release was held";
    EXPECT_EQ(later->body, "hello");
}
