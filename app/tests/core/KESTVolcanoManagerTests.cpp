/*
 * Runs the ash area manager against stubbed web answers and a virtual clock. An answer goes from
 * the stub through the poll to parseJSON, which turns each listed area into a polygon, replaces
 * the polygon array and posts a notification; the fixture records the array's size at each one.
 * checkforOverlay adds the timing: it announces known areas, fetches again once they are over ten
 * minutes old, and leaves failures to a retry with growing waits. Answers and retries need the
 * queues to run, so the tests advance the clock, call drainAll and then look at the results.
 */
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTVolcanoManager.h"
#include "app/tests/AppTestSupport.h"
#include "foundation/Clock.h"
#include "foundation/NSJSONSerialization.h"
#include "foundation/NSNotification.h"
#include "foundation/NSNotificationCenter.h"
#include "mapkit/MKGeometry.h"
#include "mapkit/MKPolygon.h"
#include "net/NSURLError.h"
#include "testing/Drain.h"
#include "testing/LogCapture.h"
#include "testing/URLStubs.h"
#include "testing/VirtualClock.h"

#include <gtest/gtest.h>

namespace {

// kAshURL is this base with the service path added. The two must agree, or the stubs would not
// match the manager's requests.
constexpr const char* kBase = "http://feed.invalid/";
constexpr const char* kAshURL = "http://feed.invalid/APPAPIv2/vaa.php";

Value decode(const std::string& json)
{
    return NSJSONSerialization::JSONObjectWithData(std::string_view(json), 0, nullptr);
}

// Gives a successful JSON answer by default; tests change the status, headers or error code to
// make their failures.
URLStubSpec ashAnswer(std::string body, int32_t status = 200)
{
    URLStubSpec spec;
    spec.url = kAshURL;
    spec.statusCode = status;
    spec.headers = { { "Content-Type", "application/json" } };
    spec.body = std::move(body);
    return spec;
}

// Two areas of 3 and 4 points, the sizes the tests below expect. position is a list as well but
// must not become an area, and the last point of a1 has its numbers as texts.
constexpr const char* kTwoAreas = R"({"position":[{"lat":1,"lon":2}],
    "a1":[{"lat":10,"lon":20},{"lat":11,"lon":21},{"lat":"12.5","lon":"22"}],
    "a2":[{"lat":-5,"lon":100},{"lat":-6,"lon":101},{"lat":-7,"lon":102},{"lat":-8,"lon":103}]})";

class KESTVolcanoManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KESTLiveDataManager::setServiceBaseURL(kBase);
        manager = KESTVolcanoManager::init();
        // The block reads the polygons during the notification, so the recorded size also shows
        // that the array was replaced before the post and not after it.
        observer = NSNotificationCenter::defaultCenter()->addObserverForName(
            std::string(KESTVolcanoOverlayChangeNotification), nullptr, nullptr,
            [this](const Ref<NSNotification>&) { notifications.push_back(manager->polyArray().size()); });
    }
    void TearDown() override
    {
        // Queued work runs while the observer's block can still use this fixture; only then is the
        // observer removed.
        drainAll();
        NSNotificationCenter::defaultCenter()->removeObserver(observer);
    }

    // Point counts in array order, so one comparison checks the number, order and size of the
    // areas.
    std::vector<uint32_t> pointCounts() const
    {
        std::vector<uint32_t> counts;
        for (const auto& polygon : manager->polyArray())
            counts.push_back(polygon->pointCount());
        return counts;
    }

    // Members are built in this order and destroyed in reverse, so the scope, clock and stubs
    // exist before SetUp makes the manager and outlast the fixture's reference to it.
    AppTestScope scope;
    ScopedVirtualClock clock;
    URLStubs stubs;
    Ref<KESTVolcanoManager> manager;
    Ref<NSObject> observer;
    // The number of polygons known at each notification.
    std::vector<size_t> notifications;
};

} // namespace

TEST_F(KESTVolcanoManagerTest, TurnsEachAreaIntoAPolygon)
{
    struct Case {
        const char* name;
        const char* json;
        std::vector<uint32_t> counts;
    };
    // An area that is not a list is dropped whole. Inside a list, entries that are not objects are
    // skipped, but an object without lon is kept: of the six entries in the last case, 7, null and
    // [1,2] go and 3 points remain.
    const Case cases[] = {
        { "two areas", kTwoAreas, { 3, 4 } },
        { "only the position", R"({"position":[]})", {} },
        { "an area that is not a list",
            R"({"a1":{"lat":1,"lon":2},"a2":"none","a3":[{"lat":1,"lon":2},{"lat":3,"lon":4}]})", { 2 } },
        { "points that are not objects", R"({"a1":[{"lat":1,"lon":2},7,null,[1,2],{"lat":3,"lon":4},{"lat":5}]})",
            { 3 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notifications.clear();
        manager->parseJSON(decode(c.json));
        EXPECT_EQ(pointCounts(), c.counts);
        // Each parse of an object posts once, even with no areas in it, and an empty result
        // replaces the polygons of the case before.
        EXPECT_EQ(notifications, std::vector<size_t> { c.counts.size() });
        EXPECT_EQ(manager->volcanoArray().count(), 0u);
    }

    manager->parseJSON(decode(kTwoAreas));
    // Polygons hold projected map points, so the expected value goes through the same projection,
    // from the text coordinates 12.5 and 22.
    MKMapPoint third = manager->polyArray()[0]->points()[2];
    MKMapPoint expected = MKMapPointForCoordinate(CLLocationCoordinate2DMake(12.5, 22));
    EXPECT_DOUBLE_EQ(third.x, expected.x);
    EXPECT_DOUBLE_EQ(third.y, expected.y);
    // A point without a longitude stands at 0.
    manager->parseJSON(decode(R"({"a":[{"lat":5}]})"));
    EXPECT_DOUBLE_EQ(
        manager->polyArray()[0]->points()[0].x, MKMapPointForCoordinate(CLLocationCoordinate2DMake(5, 0)).x);
}

TEST_F(KESTVolcanoManagerTest, KeepsTheAreasWhenAnAnswerIsNotAnObject)
{
    manager->parseJSON(decode(kTwoAreas));
    notifications.clear();
    LogCapture logs;
    for (const char* json : { "[1,2,3]", "\"ash\"", "12" }) {
        SCOPED_TRACE(json);
        manager->parseJSON(decode(json));
        EXPECT_EQ(pointCounts(), (std::vector<uint32_t> { 3, 4 }));
    }
    manager->parseJSON(Value());
    EXPECT_TRUE(notifications.empty());
    // Each rejected value logs its own line, three from the loop and one for the nil Value. The
    // grouping of failures into one outage is seen only when polling.
    EXPECT_EQ(logs.messages().size(), 4u);
}

TEST_F(KESTVolcanoManagerTest, PollsTheServiceAndKeepsOldAreasOnFailure)
{
    auto good = stubs.add(ashAnswer(kTwoAreas));
    manager->pollForOverlay();
    drainAll();
    // Asserted rather than expected, since the next line reads the first request.
    ASSERT_EQ(good->requestCount(), 1u);
    EXPECT_EQ(good->requests()[0].method, "GET");
    EXPECT_EQ(pointCounts(), (std::vector<uint32_t> { 3, 4 }));
    EXPECT_EQ(notifications, std::vector<size_t> { 2 });

    // The failures in a row are one outage: its first failure logs a line, the others nothing.
    struct Case {
        const char* name;
        URLStubSpec spec;
        size_t lines;
    };
    URLStubSpec notJSON = ashAnswer("<html>busy</html>");
    notJSON.headers = { { "Content-Type", "text/html" } };
    // The order matters: the manager's count of failures carries over from case to case, so only
    // the first expects a line, and the recovery line after the loop counts 4.
    const Case cases[] = {
        { "server error", ashAnswer("{}", 500), 1 },
        { "not JSON", notJSON, 0 },
        { "malformed JSON", ashAnswer("{\"a1\":["), 0 },
        { "JSON that is not an object", ashAnswer("[1,2,3]"), 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These stubs answer in place of the fixture's good one and go away at the end of the
        // round, so the poll after the loop gets the good answer again.
        URLStubs failing;
        failing.add(c.spec);
        LogCapture logs;
        // The clock stands still in this loop, so no retry comes due and each drain covers just
        // the poll made here.
        manager->pollForOverlay();
        drainAll();
        EXPECT_EQ(pointCounts(), (std::vector<uint32_t> { 3, 4 }));
        EXPECT_EQ(notifications.size(), 1u);
        EXPECT_EQ(logs.messages().size(), c.lines);
    }
    LogCapture logs;
    manager->pollForOverlay();
    drainAll();
    EXPECT_EQ(notifications.size(), 2u);
    EXPECT_EQ(logs.messages(), std::vector<std::string> { "Ash area polling recovered after 4 failed requests" });
    EXPECT_FALSE(manager->hasPendingRetry());
}

TEST_F(KESTVolcanoManagerTest, AnnouncesKnownAreasAtOnceAndAsksAgainAfterTenMinutes)
{
    auto stub = stubs.add(ashAnswer(kTwoAreas, 200));
    // Nothing known: no announcement, just a request.
    manager->checkforOverlay();
    EXPECT_TRUE(notifications.empty());
    drainAll();
    EXPECT_EQ(stub->requestCount(), 1u);
    EXPECT_EQ(notifications, std::vector<size_t> { 2 });

    // Known and fresh: announced before anything else happens, and not asked for again.
    stubs.add(ashAnswer(R"({"a1":[{"lat":1,"lon":1},{"lat":2,"lon":2},{"lat":3,"lon":1}]})"));
    // At exactly 600 seconds the areas still count as fresh. One second more, 601 in all, brings
    // the request below.
    clock.advance(600);
    manager->checkforOverlay();
    // Checked before draining, because the announcement is made inside checkforOverlay and not
    // queued.
    EXPECT_EQ(notifications, (std::vector<size_t> { 2, 2 }));
    drainAll();
    EXPECT_EQ(stubs.allRequests().size(), 1u);

    // Older than ten minutes: announced, then replaced by the new answer.
    clock.advance(1);
    manager->checkforOverlay();
    EXPECT_EQ(notifications, (std::vector<size_t> { 2, 2, 2 }));
    drainAll();
    EXPECT_EQ(stubs.allRequests().size(), 2u);
    // The first 2 is the first fetch, the next two are announcements of known areas, and the 1 is
    // the new answer's single area.
    EXPECT_EQ(notifications, (std::vector<size_t> { 2, 2, 2, 1 }));
    EXPECT_EQ(pointCounts(), std::vector<uint32_t> { 3 });
}

// Areas that cannot be fetched (the service is not up yet) are asked for again, after 5 s, then
// twice as long after each failure in a row, until they arrive.
TEST_F(KESTVolcanoManagerTest, AsksAgainAfterAFailureUntilTheAreasArrive)
{
    URLStubSpec refused = ashAnswer("");
    // Makes the request end in a connection error instead of an HTTP answer.
    refused.errorCode = NSURLErrorCannotConnectToHost;
    auto down = stubs.add(refused);
    LogCapture logs;
    manager->checkforOverlay();
    drainAll();
    EXPECT_EQ(down->requestCount(), 1u);
    EXPECT_TRUE(manager->hasPendingRetry());

    // Stopping 0.1 s short of each wait shows that the retry does not come early; the last 0.1 s
    // sets it off.
    for (double wait : { 5.0, 10.0, 20.0 }) {
        SCOPED_TRACE(wait);
        size_t before = down->requestCount();
        clock.advance(wait - 0.1);
        drainAll();
        EXPECT_EQ(down->requestCount(), before);
        clock.advance(0.1);
        drainAll();
        EXPECT_EQ(down->requestCount(), before + 1);
    }
    EXPECT_TRUE(notifications.empty());
    // Four failed polls, one line: the outage's start, with its reason.
    EXPECT_EQ(
        logs.messages(), std::vector<std::string> { "Ash area polling failed: Could not connect to the server." });

    auto good = stubs.add(ashAnswer(kTwoAreas));
    // The first request and three retries have failed, so the wait has doubled from 20 to 40 s,
    // and the fifth request succeeds.
    clock.advance(40);
    drainAll();
    EXPECT_EQ(good->requestCount(), 1u);
    EXPECT_EQ(logs.messages(),
        (std::vector<std::string> { "Ash area polling failed: Could not connect to the server.",
            "Ash area polling recovered after 4 failed requests" }));
    EXPECT_EQ(pointCounts(), (std::vector<uint32_t> { 3, 4 }));
    EXPECT_EQ(notifications, std::vector<size_t> { 2 });
    EXPECT_FALSE(manager->hasPendingRetry());
    // After a success nothing polls by itself: ten minutes later the total is still four refused
    // requests and one good one.
    clock.advance(600);
    drainAll();
    EXPECT_EQ(stubs.allRequests().size(), 5u);
}

// The ten minutes are elapsed time: the device's clock set back does not hold the next request
// off, and set forward does not bring it early.
TEST_F(KESTVolcanoManagerTest, AsksAgainAfterTenMinutesWhateverTheDeviceClockSays)
{
    // An age taken from the wall clock would fail here. Set back an hour, it would be 601 - 3600,
    // below zero, and hold the second request off; set forward three hours, it would be 10900 s at
    // the first check and ask too early.
    for (double jump : { -3600.0, -300.0, 3 * 3600.0 }) {
        SCOPED_TRACE(jump);
        URLStubs answers;
        auto stub = answers.add(ashAnswer(kTwoAreas));
        // A new manager for each jump, so no areas or fetch time carry over from the last one.
        auto ash = KESTVolcanoManager::init();
        ash->checkforOverlay();
        drainAll();
        ASSERT_EQ(stub->requestCount(), 1u);
        clock.advance(100);
        clock.clock().setWallTime(Clock::wallTime() + jump);
        ash->checkforOverlay();
        drainAll();
        EXPECT_EQ(stub->requestCount(), 1u);
        // 100 + 501 is 601 seconds of elapsed time, one past the limit.
        clock.advance(501);
        ash->checkforOverlay();
        drainAll();
        EXPECT_EQ(stub->requestCount(), 2u);
        // lastUpdate is wall time and follows the jump, so it cannot serve to measure the age.
        EXPECT_EQ(ash->lastUpdate(), Clock::wallTime());
    }
}
