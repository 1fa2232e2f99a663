/*
 * Checks which requests the analytics client sends to a stubbed collector as sessions begin, tick
 * and end and as events pile up. The tests start the client through KESTAnalyticsManager, move a
 * virtual clock, post the application's lifecycle notifications and then compare the collector's
 * requests in order. Queued work must be drained after each step, or the requests it causes would
 * not have arrived yet.
 */
#include "app/core/analytics/Tally.h"

#include "app/core/analytics/ConnectionQueue.h"
#include "app/tests/core/AnalyticsTestSupport.h"
#include "foundation/Clock.h"
#include "foundation/NSNotificationCenter.h"
#include "uikit/UIApplication.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

void post(const char* name)
{
    NSNotificationCenter::defaultCenter()->postNotificationName(name, nullptr);
    drainAll();
}

TEST(Tally, SessionLengthsFollowTheForegroundInWholeSeconds)
{
    AnalyticsTestScope scope;
    auto collector = scope.stubCollector();
    KESTAnalyticsManager::sharedInstance()->startAnalytics();
    drainAll();
    scope.clock().advance(60);
    drainAll();
    scope.clock().advance(60);
    drainAll();
    // Ticks came at 60 and 120 s, so the session stops at 125.7 s with 5.7 s unreported. The end
    // request carries the whole 5 s, and 0.7 s stays behind for the next session.
    scope.clock().advance(5.7);
    post(UIApplicationDidEnterBackgroundNotification);
    EXPECT_NEAR(Tally::sharedInstance()->unsentSessionLength(), 0.7, 1e-6);
    // Ticks while in the background send nothing, and that time is not counted.
    scope.clock().advance(600);
    drainAll();
    // Back at 725.7 s: the timer keeps its beat, so the next tick (780 s) reports 54.3 s and the
    // 0.7 s kept from before.
    post(UIApplicationWillEnterForegroundNotification);
    scope.clock().advance(60);
    drainAll();
    // The lengths add up to 60 + 60 + 5 + 55 = 180 s, the same as the time in the foreground,
    // 125.7 + 54.3 s, so rounding loses nothing.
    EXPECT_THAT(describeCollectorRequests(collector->requests()),
        ElementsAre("begin", "update 60", "update 60", "end 5", "begin", "update 55"));

    auto first = collectorQuery(collector->requests().front());
    EXPECT_EQ(first["app_key"], KESTAnalyticsManager::kApplicationKey);
    EXPECT_EQ(first["device_id"].size(), 40u);
    EXPECT_EQ(first["sdk_version"], "1.0");
    EXPECT_THAT(first["metrics"], HasSubstr("\"_os\":\"iOS\""));
    // The first request was made before the clock moved, so it bears the starting time.
    EXPECT_EQ(first["timestamp"], std::to_string(long(VirtualClock::defaultWallEpoch)));
}

// Session lengths are elapsed time: the device's clock set back or forward in the middle of a
// session changes none of them.
TEST(Tally, SessionLengthsIgnoreTheDeviceClockBeingSet)
{
    for (double jump : { -3600.0, -300.0, 3 * 3600.0 }) {
        SCOPED_TRACE(jump);
        AnalyticsTestScope scope;
        auto collector = scope.stubCollector();
        KESTAnalyticsManager::sharedInstance()->startAnalytics();
        drainAll();
        scope.clock().advance(30);
        // Only the wall time jumps, halfway through the first minute. Measured by it, the jump of
        // -3600 s would turn the 60 s update into a negative length.
        scope.clock().clock().setWallTime(Clock::wallTime() + jump);
        scope.clock().advance(30);
        drainAll();
        scope.clock().advance(5.7);
        post(UIApplicationDidEnterBackgroundNotification);
        EXPECT_THAT(describeCollectorRequests(collector->requests()), ElementsAre("begin", "update 60", "end 5"));
    }
}

TEST(Tally, EventsGoInBatchesOfTenDistinctAndBeforeTheSessionEnds)
{
    AnalyticsTestScope scope;
    auto collector = scope.stubCollector();
    auto analytics = KESTAnalyticsManager::sharedInstance();
    // Recorded before the start: they wait for the first batch.
    analytics->logEventWithNameWithCount("Early", 1);
    analytics->startAnalytics();
    drainAll();
    for (int i = 1; i <= 8; ++i)
        analytics->logEventWithNameWithCount("Screen" + std::to_string(i), 1);
    analytics->logEventWithNameWithCount("Screen1", 1); // merges: still nine distinct
    drainAll();
    // "Early" and eight screens make nine distinct events, and the repeated "Screen1" only raises
    // its count to 2. The single request so far is the session's begin; "Tenth" completes the
    // batch.
    EXPECT_EQ(collector->requestCount(), 1u);
    analytics->logEventWithNameWithCount("Tenth", 1);
    drainAll();
    ASSERT_EQ(collector->requestCount(), 2u);
    std::string batch = collectorQuery(collector->requests()[1])["events"];
    EXPECT_THAT(batch, HasSubstr("{\"key\":\"Early\",\"count\":1,"));
    EXPECT_THAT(batch, HasSubstr("{\"key\":\"Screen1\",\"count\":2,"));
    EXPECT_THAT(batch, HasSubstr("\"Tenth\""));

    // One event is far from a full batch, so it waits until the application goes to the
    // background. It must then be sent ahead of the session's end.
    analytics->logEventWithNameWithCount("AR", 1);
    scope.clock().advance(3);
    post(UIApplicationDidEnterBackgroundNotification);
    auto described = describeCollectorRequests(collector->requests());
    ASSERT_EQ(described.size(), 4u);
    EXPECT_THAT(described[2], HasSubstr("events [{\"key\":\"AR\""));
    EXPECT_EQ(described[3], "end 3");
}

TEST(Tally, UnstartedClientSendsNothing)
{
    AnalyticsTestScope scope;
    auto collector = scope.stubCollector();
    KESTAnalyticsManager::sharedInstance()->logEventWithNameWithCount("Screen", 1);
    // Entering the background would flush events and end the session in a started client; here it
    // must do neither.
    post(UIApplicationDidEnterBackgroundNotification);
    EXPECT_EQ(collector->requestCount(), 0u);
}

} // namespace
