#include "foundation/Dispatch.h"
#include "foundation/NSError.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/Sandbox.h"
#include "net/NSHTTPURLResponse.h"
#include "net/NSURL.h"
#include "net/NSURLError.h"
#include "net/NSURLSession.h"
#include "testing/Drain.h"
#include "testing/FixedClock.h"
#include "testing/LogCapture.h"
#include "testing/LoopbackServer.h"
#include "testing/TemporarySandbox.h"
#include "testing/TestEnvironment.h"
#include "testing/URLStubs.h"
#include "testing/VirtualClock.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <thread>

TEST(TestEnvironment, GivesTheProgramATemporarySandbox)
{
    const std::string root = TestEnvironment::sandboxRoot();
    ASSERT_FALSE(root.empty());
    EXPECT_EQ(Sandbox::root(), root);
    EXPECT_NE(root, Sandbox::defaultRoot());
    EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(root + "/Library/Preferences"));
}

// A death test started afresh (the thread-safe style) runs in a new process whose sandbox it
// cannot remove, dying as the test expects: it makes it among the program's own, which the
// program removes at its end.
TEST(TestEnvironment, ADeathTestsChildMakesItsSandboxWhereTheProgramRemovesIt)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string children = TestEnvironment::sandboxRoot() + "-children/vx-tests-";
    EXPECT_EXIT(
        {
            std::fprintf(stderr, "sandbox %s\n", TestEnvironment::sandboxRoot().c_str());
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(3), "sandbox " + children);
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(TemporarySandbox, IsolatesAndRestoresRootAndDefaults)
{
    auto fm = NSFileManager::defaultManager();
    const std::string outer = Sandbox::root();
    NSUserDefaults::standardUserDefaults()->setInteger(1, "outer");
    std::string inner;
    {
        TemporarySandbox sandbox;
        inner = sandbox.root();
        EXPECT_EQ(Sandbox::root(), inner);
        EXPECT_NE(inner, outer);
        bool isDirectory = false;
        EXPECT_TRUE(fm->fileExistsAtPath(sandbox.path("Documents"), &isDirectory) && isDirectory);
        EXPECT_TRUE(fm->fileExistsAtPath(sandbox.path("tmp")));
        EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("outer"), 0);
        NSUserDefaults::standardUserDefaults()->setInteger(2, "inner");
        NSUserDefaults::standardUserDefaults()->synchronize();
        {
            TemporarySandbox nested;
            EXPECT_EQ(Sandbox::root(), nested.root());
        }
        EXPECT_EQ(Sandbox::root(), inner);
    }
    EXPECT_EQ(Sandbox::root(), outer);
    EXPECT_FALSE(fm->fileExistsAtPath(inner));
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("inner"), 0);
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("outer");
}

TEST(LogCapture, CollectsMessagesAndRestoresThePreviousSink)
{
    std::vector<std::string> outerSeen;
    NSLogSink before = setNSLogSink([&](const std::string& m) { outerSeen.push_back(m); });
    {
        LogCapture capture;
        NSLog("value %d of %@", 3, std::string("x"));
        std::thread([] { NSLog("from a thread"); }).join();
        EXPECT_EQ(capture.messages(), (std::vector<std::string> { "value 3 of x", "from a thread" }));
        EXPECT_TRUE(capture.contains("from a thread"));
        EXPECT_FALSE(capture.contains("of x"));
        EXPECT_TRUE(capture.containsText("of x")) << "a part of a message";
        EXPECT_FALSE(capture.containsText("of y"));
        capture.clear();
        EXPECT_TRUE(capture.messages().empty());
        {
            LogCapture inner;
            NSLog("inner");
            EXPECT_EQ(inner.messages().size(), 1u);
        }
        NSLog("outer again");
        EXPECT_EQ(capture.messages(), (std::vector<std::string> { "outer again" }));
    }
    NSLog("after");
    setNSLogSink(std::move(before));
    EXPECT_EQ(outerSeen, (std::vector<std::string> { "after" }));
}

// Stopping at due times on the way must not bend the wall clock: code that compares wall-clock
// ages against a limit ("older than ten minutes") sees exactly the time the test moved.
TEST(VirtualClock, MovesTheWallClockByExactlyTheAdvanceWhateverItStopsAt)
{
    ScopedVirtualClock clock;
    double start = Clock::wallTime();
    for (double due : { 0.1, 0.3, 7.123456789, 299.999, 599.7 })
        dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(due * NSEC_PER_SEC)),
            dispatch_get_main_queue(), [] {});
    clock.advance(600);
    EXPECT_EQ(Clock::wallTime() - start, 600.0);
    clock.clock().setWallTime(start + 10);
    clock.advance(0.25);
    EXPECT_EQ(Clock::wallTime(), start + 10.25);
}

// Work that re-posts itself on every pass would keep a drain going forever; moving time
// without draining lets the test run the passes itself.
TEST(VirtualClock, MovesWithoutDrainingForSelfRepostingWork)
{
    ScopedVirtualClock clock;
    double start = Clock::mediaTime();
    int passes = 0;
    auto target = NSObject::init();
    std::function<void()> step = [&] {
        ++passes;
        if (Clock::mediaTime() - start < 0.05)
            performSelectorAfterDelay(target, "step", step, 0);
    };
    performSelectorAfterDelay(target, "step", step, 0);
    for (int i = 0; i < 10 && runOnePass(); ++i)
        clock.clock().moveWithoutDraining(0.02);
    EXPECT_EQ(passes, 4);
    EXPECT_NEAR(Clock::mediaTime() - start, 0.08, 1e-9);
    EXPECT_FALSE(runOnePass());
}

TEST(VirtualClock, StartsMediaTimeFromTheSameInstantWhateverTheMachinesUptime)
{
    // Runs on machines up for different times must round sums of intervals alike, so media
    // time starts on a fixed grid, never before the real clock.
    // The real clock counts from the process's start, not the machine's boot, so the grid point
    // is the same one everywhere: one binade, one rounding.
    double real = Clock::mediaTime();
    EXPECT_LT(real, VirtualClock::kMediaEpochStep);
    ScopedVirtualClock clock;
    double media = Clock::mediaTime();
    EXPECT_GE(media, real);
    EXPECT_EQ(media, VirtualClock::kMediaEpochStep);
}

TEST(FixedClock, UtcTimeCountsCalendarDatesFrom1970)
{
    EXPECT_EQ(utcTime(1970, 1, 1), 0);
    EXPECT_EQ(utcTime(2014, 1, 1), VirtualClock::defaultWallEpoch);
    EXPECT_EQ(utcTime(2016, 2, 29, 12, 30, 15), 1456749015);
    EXPECT_EQ(utcTime(2016, 3, 1) - utcTime(2016, 2, 28), 2 * 86400) << "a leap year";
}

// A refused address stays refused while the program runs: a second program (or any server) cannot
// take the port and answer, or never answer, the requests meant to fail.
TEST(LoopbackServer, TheUnusedPortCannotBeTakenByAnotherListener)
{
    int port = LoopbackServer::unusedPort();
    EXPECT_FALSE(LoopbackServer::canListenOn(port)) << "port " << port;
}

namespace {

// Loads `url` through the shared session and waits for its end; gives the HTTP status (0 for
// none) and the error's code (0 for none).
std::pair<int32_t, int32_t> loadThroughTheSession(const std::string& url)
{
    auto outcome = std::make_shared<std::pair<int32_t, int32_t>>();
    NSURLSession::sharedSession()
        ->dataTaskWithURLCompletionHandler(NSURL::URLWithString(url),
            [outcome](const Value&, const Ref<NSURLResponse>& response, const Ref<NSError>& error) {
                if (auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response))
                    outcome->first = http->statusCode();
                outcome->second = error ? error->code() : 0;
            })
        ->resume();
    drainAll();
    return *outcome;
}

} // namespace

// A request none of a test's stubs answers never reaches the network (a host such as
// charts.test would be looked up there): it fails at once and fails the test, naming it. A test
// that also talks to a server of its own on loopback says so, and only loopback passes.
TEST(URLStubs, ARequestNoStubAnswersFailsTheTestAndNeverReachesTheNetwork)
{
    LoopbackServer server;
    {
        URLStubs stubs;
        URLStubSpec list;
        list.url = "http://charts.test/list";
        list.body = "[]";
        stubs.add(list);
        EXPECT_EQ(loadThroughTheSession("http://charts.test/list"), std::make_pair(200, 0));
        std::pair<int32_t, int32_t> outcome;
        EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(outcome = loadThroughTheSession("http://charts.test/tiles/1"),
            "none of its URL stubs answers: GET http://charts.test/tiles/1");
        EXPECT_EQ(outcome, std::make_pair(0, int32_t(NSURLErrorCannotConnectToHost)));
        EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(loadThroughTheSession(server.url("/hello")), server.url("/hello"));
        EXPECT_EQ(stubs.unmatchedRequests(),
            (std::vector<std::string> { "GET http://charts.test/tiles/1", "GET " + server.url("/hello") }));
        EXPECT_EQ(server.requestCount(), 0);
    }
    {
        URLStubs stubs(URLStubs::Unmatched::LoopbackToLoader);
        EXPECT_EQ(loadThroughTheSession(server.url("/hello")), std::make_pair(200, 0));
        EXPECT_EQ(server.requestCount(), 1);
        EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
            loadThroughTheSession("http://charts.test/tiles/2"), "GET http://charts.test/tiles/2");
    }
    // A test that says so inside a fixture's scope that does not, or the other way round.
    for (bool fixtureSaysSo : { false, true }) {
        SCOPED_TRACE(fixtureSaysSo ? "the fixture's scope lets loopback through" : "the test's scope does");
        URLStubs fixture(fixtureSaysSo ? URLStubs::Unmatched::LoopbackToLoader : URLStubs::Unmatched::FailTheTest);
        URLStubs test(fixtureSaysSo ? URLStubs::Unmatched::FailTheTest : URLStubs::Unmatched::LoopbackToLoader);
        EXPECT_EQ(loadThroughTheSession(server.url("/hello")), std::make_pair(200, 0));
        EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
            loadThroughTheSession("http://charts.test/tiles/3"), "GET http://charts.test/tiles/3");
    }
    EXPECT_EQ(server.requestCount(), 3);
    // With no scope, loopback reaches the loader as before, and any other host fails the test,
    // naming the request, without being looked up.
    EXPECT_EQ(loadThroughTheSession(server.url("/hello")), std::make_pair(200, 0));
    std::pair<int32_t, int32_t> outcome;
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(outcome = loadThroughTheSession("https://charts.test/tiles/4"),
        "no URL stubs in place: GET https://charts.test/tiles/4");
    EXPECT_EQ(outcome, std::make_pair(0, int32_t(NSURLErrorCannotConnectToHost)));
}

// A count of seeds or steps mistyped in the environment fails the test that reads it, where it
// walked no seed (or seed 0) and passed.
TEST(TestEnvironment, ACountThatIsNoWholeNumberFailsTheTest)
{
    const char* name = "VX_TESTING_SAMPLE_SEEDS";
    const struct {
        const char* value;
        uint32_t read;
        bool fails;
    } cases[] = {
        { "", 7, false },
        { "0", 0, false },
        { "12", 12, false },
        { "4294967295", 4294967295u, false },
        { "nan", 7, true },
        { "-3", 7, true },
        { "12x", 7, true },
        { " 12", 7, true },
        { "012", 7, true },
        { "4294967296", 7, true },
        { "1e3", 7, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        setenv(name, c.value, 1);
        uint32_t read = 0;
        if (c.fails)
            EXPECT_NONFATAL_FAILURE(read = TestEnvironment::count(name, 7), "which is not a whole number");
        else
            read = TestEnvironment::count(name, 7);
        EXPECT_EQ(read, c.read);
    }
    unsetenv(name);
    EXPECT_EQ(TestEnvironment::count(name, 7), 7u);
    setenv(name, "ful", 1);
    bool full = true;
    EXPECT_NONFATAL_FAILURE(full = TestEnvironment::isSetTo(name, "full"), "it takes \"full\" or nothing");
    EXPECT_FALSE(full);
    setenv(name, "full", 1);
    EXPECT_TRUE(TestEnvironment::isSetTo(name, "full"));
    unsetenv(name);
}
