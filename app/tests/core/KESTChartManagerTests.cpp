/*
 * Checks how product records become charts with map overlays, how the list is ordered against the
 * active charts saved in the user defaults, and how the list is fetched. A rebuild skips unusable
 * records, puts the saved charts first in their saved order and the inactive ones after them by
 * name, then writes the pruned saved list back. A successful fetch ends in such a rebuild; a
 * failed one leaves charts and defaults alone and schedules another try. ChartScope gives a test
 * its own manager, and a virtual clock drives the waits.
 */
#include "app/core/KESTChartManager.h"
#include "app/core/KESTChartObject.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/overlays/KESTAppleMapsTileOverlay.h"
#include "app/overlays/KESTAppleMapsTileRenderer.h"
#include "app/tests/AppTestSupport.h"
#include "foundation/NSError.h"
#include "foundation/NSJSONSerialization.h"
#include "foundation/NSUserDefaults.h"
#include "net/NSURLError.h"
#include "networking/VNNetworkReachabilityManager.h"
#include "testing/Drain.h"
#include "testing/LogCapture.h"
#include "testing/URLStubs.h"
#include "testing/VirtualClock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The bounds text holds west, south, east and north in that order, so "-10,50,2,60" spans
// longitudes -10 to 2 and latitudes 50 to 60. The zooms are Values so that a test can pass text as
// well as numbers.
Value product(const std::string& name, const std::string& bounds = "-10,50,2,60", Value minZoom = Value(3),
    Value maxZoom = Value(9))
{
    return Value::dictionary({
        { Value("product_url"), Value("http://charts.test/" + name + "/") },
        { Value("product_description"), Value(name) },
        { Value("product_metadata"),
            Value::dictionary(
                { { Value("minzoom"), minZoom }, { Value("maxzoom"), maxZoom }, { Value("bounds"), Value(bounds) } }) },
    });
}

// The shape of one entry in the vxActiveCharts list, which ties a saved position to a chart by
// name alone.
Value storedEntry(const std::string& name, int32_t order)
{
    return Value::dictionary({ { Value("name"), Value(name) }, { Value("order"), Value(order) } });
}

std::vector<std::string> names(const std::vector<Ref<KESTChartObject>>& charts)
{
    std::vector<std::string> out;
    for (const auto& chart : charts)
        out.push_back(chart->name().value_or("<nil>"));
    return out;
}

// A fresh manager and sandbox per test.
struct ChartScope {
    // As a member it is set up before the constructor body runs, so the sandbox is in place when
    // the manager is reset.
    AppTestScope app;
    ChartScope() { KESTChartManager::resetSharedInstanceForTesting(); }
    ~ChartScope()
    {
        // Callbacks still queued must run before the shared managers are dropped, or they could
        // reach into the next test.
        drainAll();
        KESTChartManager::resetSharedInstanceForTesting();
        VNNetworkReachabilityManager::resetSharedManagerForTesting();
    }
};

TEST(KESTChartObject, BuildsFromARecordWithItsOverlay)
{
    ChartScope scope;
    auto manager = KESTChartManager::sharedInstance();
    // One zoom is text and the other a number, and both must come out as integers.
    manager->rebuildChartsWithProducts(Value::array({ product("VFR", "-10,50,2,60", Value("4"), Value(11)) }));
    ASSERT_EQ(manager->charts().size(), 1u);
    auto chart = manager->charts()[0];
    EXPECT_FALSE(chart->active());
    // The order of a chart that is not in the saved list; it stays behind the small positions of
    // the active ones.
    EXPECT_EQ(chart->order(), 99999);
    EXPECT_EQ(chart->url(), "http://charts.test/VFR/");
    EXPECT_EQ(chart->minZoom(), 4);
    EXPECT_EQ(chart->maxZoom(), 11);
    EXPECT_FLOAT_EQ(chart->opacity(), 1.0f);

    auto overlay = chart->overlay();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->chart(), chart);
    EXPECT_EQ(overlay->URLTemplate(), "http://charts.test/VFR/{z}/{x}/{y}.png");
    // The path is x 5, y 7, zoom 4, scale 1. The template puts the zoom first, giving 4/5/7, and
    // the scale has no place in the address.
    EXPECT_EQ(overlay->URLForTilePath({ 5, 7, 4, 1 }), "http://charts.test/VFR/4/5/7.png");
    EXPECT_EQ(overlay->minimumZ(), 4);
    EXPECT_EQ(overlay->maximumZ(), 11);
    EXPECT_TRUE(MKMapRectEqualToRect(overlay->boundingMapRect(), chart->bounds()));
    EXPECT_EQ(overlay->coordinate().latitude, chart->coordinate().latitude);

    // The overlay does not keep its chart alive.
    manager->setCharts({});
    // With the manager's list emptied, this was the last owner. The chart holds its overlay, so an
    // overlay that held its chart in return would keep both alive for good; its reference must
    // therefore turn null here.
    chart = nullptr;
    EXPECT_FALSE(overlay->chart());

    // A nil chart gives an overlay without template that covers nothing.
    auto empty = KESTAppleMapsTileOverlay::initWithChartObject(nullptr);
    EXPECT_FALSE(empty->URLTemplate());
    EXPECT_TRUE(MKMapRectEqualToRect(empty->boundingMapRect(), MKMapRectMake(0, 0, 0, 0)));
    EXPECT_FALSE(KESTAppleMapsTileRenderer::initWithTileOverlay(nullptr));
    EXPECT_TRUE(KESTAppleMapsTileRenderer::initWithTileOverlay(overlay));
}

// B names the same two corners as A in the opposite order, so both must give the same rectangle,
// with a positive width and height.
TEST(KESTChartManager, WorksOutBoundsAndCentreFromEitherCorner)
{
    ChartScope scope;
    auto manager = KESTChartManager::sharedInstance();
    manager->rebuildChartsWithProducts(Value::array({ product("A", "-10,50,2,60"), product("B", "2,60,-10,50") }));
    ASSERT_EQ(manager->charts().size(), 2u);
    auto a = manager->charts()[0], b = manager->charts()[1];
    EXPECT_TRUE(MKMapRectEqualToRect(a->bounds(), b->bounds()));

    MKMapPoint sw = MKMapPointForCoordinate({ 50, -10 }), ne = MKMapPointForCoordinate({ 60, 2 });
    MKMapRect bounds = a->bounds();
    // In map points y grows southwards, so the origin's y comes from the northern corner. Taking
    // the minimum works whichever corner was named first.
    EXPECT_DOUBLE_EQ(bounds.origin.x, std::min(sw.x, ne.x));
    EXPECT_DOUBLE_EQ(bounds.origin.y, std::min(sw.y, ne.y));
    EXPECT_DOUBLE_EQ(bounds.size.width, std::fabs(sw.x - ne.x));
    EXPECT_DOUBLE_EQ(bounds.size.height, std::fabs(sw.y - ne.y));

    // The centre is the midpoint in map points, north of the mean latitude 55.
    CLLocationCoordinate2D centre = a->coordinate();
    // The longitude is plain arithmetic, (-10 + 2) / 2 = -4. Latitude is not, because the
    // projection stretches towards the poles, so the test gives a range and then compares in map
    // points.
    EXPECT_NEAR(centre.longitude, -4, 1e-6);
    EXPECT_GT(centre.latitude, 55.0);
    EXPECT_LT(centre.latitude, 60.0);
    MKMapPoint mid = MKMapPointForCoordinate(centre);
    EXPECT_NEAR(mid.y, bounds.origin.y + bounds.size.height / 2, 1e-3);
}

// Absent bounds and malformed bounds are treated differently. A record without metadata or without
// a bounds key is kept with a fallback rectangle; one whose bounds have too few parts, a word, a
// gap or the wrong type is skipped. Of the nine entries three remain, and the bad ones do not stop
// the good one that comes last.
TEST(KESTChartManager, FallsBackOrSkipsForMissingOrShortBounds)
{
    ChartScope scope;
    Value noMetadata = Value::dictionary(
        { { Value("product_url"), Value("http://x/") }, { Value("product_description"), Value("NoMeta") } });
    Value noBounds = Value::dictionary(
        { { Value("product_url"), Value("http://y/") }, { Value("product_description"), Value("NoBounds") },
            { Value("product_metadata"), Value::dictionary({ { Value("maxzoom"), Value(5) } }) } });
    Value numericBounds = Value::dictionary({ { Value("product_description"), Value("Numeric") },
        { Value("product_metadata"), Value::dictionary({ { Value("bounds"), Value(4) } }) } });
    auto manager = KESTChartManager::sharedInstance();
    manager->rebuildChartsWithProducts(Value::array(
        { noMetadata, noBounds, product("Short", "1,2,3"), product("Empty", ""), product("Words", "1,2,north,4"),
            product("Gap", "1,,3,4"), numericBounds, Value("not a record"), product("Good") }));
    EXPECT_EQ(names(manager->charts()), (std::vector<std::string> { "Good", "NoBounds", "NoMeta" }));

    for (const auto& chart : manager->charts()) {
        SCOPED_TRACE(*chart->name());
        if (chart->name() == "NoMeta") {
            EXPECT_TRUE(MKMapRectEqualToRect(chart->bounds(), MKMapRectMake(1048600, 1048600, 268435456, 268435456)));
            EXPECT_EQ(chart->coordinate().latitude, 0);
            EXPECT_EQ(chart->minZoom(), 0);
            EXPECT_EQ(chart->maxZoom(), 0);
        } else if (chart->name() == "NoBounds") {
            MKMapPoint origin = MKMapPointForCoordinate({ 0, 0 });
            // With metadata but no bounds the rectangle is empty and sits at latitude 0, longitude
            // 0, unlike the large one used without metadata. The zoom that is given still counts.
            EXPECT_TRUE(MKMapRectEqualToRect(chart->bounds(), MKMapRectMake(origin.x, origin.y, 0, 0)));
            EXPECT_NEAR(chart->coordinate().latitude, 0, 1e-9);
            EXPECT_EQ(chart->maxZoom(), 5);
        }
    }
}

// The expected vectors run in parallel, one element per chart in the final order. expectedStored
// is what the rebuild must leave in the defaults, which is the saved list without the entries that
// no longer match a product.
TEST(KESTChartManager, RestoresSavedActiveChartsAndPrunesTheRest)
{
    struct Case {
        const char* title;
        std::vector<Value> stored;
        std::vector<std::string> products;
        std::vector<std::string> expectedOrder;
        std::vector<bool> expectedActive;
        std::vector<int32_t> expectedOrders;
        std::vector<std::string> expectedStored;
    };
    // In the second case the saved orders are 0, 1 and 2. Losing "Gone" leaves B with 1 and A with
    // 2: the numbers are not closed up, as only their sequence matters. In the last case a bare
    // string "A" is no record, so chart A counts as never activated and gets 99999.
    const std::vector<Case> cases = {
        { "saved order first, then inactive by name", { storedEntry("B", 0), storedEntry("A", 1) }, { "A", "B", "C" },
            { "B", "A", "C" }, { true, true, false }, { 0, 1, 99999 }, { "B", "A" } },
        { "entries of charts no longer listed are dropped, orders kept",
            { storedEntry("Gone", 0), storedEntry("B", 1), storedEntry("A", 2) }, { "A", "B", "C" }, { "B", "A", "C" },
            { true, true, false }, { 1, 2, 99999 }, { "B", "A" } },
        { "plain comparison puts capitals first", {}, { "beta", "Zulu", "Alpha" }, { "Alpha", "Zulu", "beta" },
            { false, false, false }, { 99999, 99999, 99999 }, {} },
        { "an empty product list stores an empty list", { storedEntry("A", 0) }, {}, {}, {}, {}, {} },
        { "entries that are not records are dropped", { Value("A"), storedEntry("C", 0) }, { "A", "C" }, { "C", "A" },
            { true, false }, { 0, 99999 }, { "C" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ChartScope scope;
        auto defaults = NSUserDefaults::standardUserDefaults();
        // With nothing saved the key stays absent, which tests a first launch and not an empty
        // list.
        if (!c.stored.empty())
            defaults->setObjectForKey(Value::array(c.stored), "vxActiveCharts");
        std::vector<Value> records;
        for (const auto& name : c.products)
            records.push_back(product(name));
        auto manager = KESTChartManager::sharedInstance();
        manager->rebuildChartsWithProducts(Value::array(records));
        EXPECT_EQ(names(manager->charts()), c.expectedOrder);
        std::vector<bool> active;
        std::vector<int32_t> orders;
        for (const auto& chart : manager->charts()) {
            active.push_back(chart->active());
            orders.push_back(chart->order());
        }
        EXPECT_EQ(active, c.expectedActive);
        EXPECT_EQ(orders, c.expectedOrders);
        Value stored = defaults->objectForKey("vxActiveCharts");
        // Holds for the case without a saved list too: the rebuild writes an array even when no
        // chart is active.
        ASSERT_TRUE(stored.isArray());
        std::vector<std::string> storedNames;
        for (const auto& entry : stored.elements())
            storedNames.push_back(entry["name"].stringValue());
        EXPECT_EQ(storedNames, c.expectedStored);
        std::vector<std::string> activeNames;
        for (const auto& chart : manager->activeCharts())
            activeNames.push_back(*chart->name());
        std::vector<std::string> expectedActiveNames;
        for (size_t i = 0; i < c.expectedOrder.size(); ++i) {
            if (c.expectedActive[i])
                expectedActiveNames.push_back(c.expectedOrder[i]);
        }
        EXPECT_EQ(activeNames, expectedActiveNames);
    }
}

TEST(KESTChartManager, EveryRebuildMakesNewChartsAndOverlays)
{
    ChartScope scope;
    auto manager = KESTChartManager::sharedInstance();
    manager->rebuildChartsWithProducts(Value::array({ product("A") }));
    // Holding the old chart keeps its memory in use, so the new one cannot land at the same
    // address and the comparison of the two means something.
    auto first = manager->charts()[0];
    manager->rebuildChartsWithProducts(Value::array({ product("A") }));
    EXPECT_NE(manager->charts()[0], first);
    EXPECT_NE(manager->charts()[0]->overlay(), first->overlay());
}

TEST(KESTChartManager, FetchesTheProductListOrLeavesEverythingOnFailure)
{
    ChartScope scope;
    // A failed fetch schedules another one. This clock is not moved in the test, so no retry fires
    // and the only requests are those made by the calls below.
    ScopedVirtualClock clock;
    std::string previousBase = KESTLiveDataManager::serviceBaseURL();
    KESTLiveDataManager::setServiceBaseURL("http://service.test/");
    URLStubs stubs;
    Value json = NSJSONSerialization::dataWithJSONObject(Value::array({ product("A"), product("B") }), 0, nullptr);
    std::string body(json.bytes().begin(), json.bytes().end());
    auto answer = [](int32_t status, std::string text) {
        URLStubSpec spec;
        spec.method = "GET";
        spec.url = "http://service.test/charts/products";
        spec.statusCode = status;
        spec.headers = { { "Content-Type", "application/json" } };
        spec.body = std::move(text);
        return spec;
    };
    auto good = stubs.add(answer(200, body));
    // Saved before the fetch so that the result B, A shows that the fetched list went through the
    // same ordering as a rebuild.
    NSUserDefaults::standardUserDefaults()->setObjectForKey(Value::array({ storedEntry("B", 0) }), "vxActiveCharts");

    auto manager = KESTChartManager::sharedInstance();
    int successes = 0, errors = 0;
    manager->getChartsWithSuccess([&] { ++successes; }, [&](const Ref<NSError>&) { ++errors; });
    drainAll();
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(good->requestCount(), 1u);
    EXPECT_EQ(names(manager->charts()), (std::vector<std::string> { "B", "A" }));

    struct Failure {
        const char* title;
        int32_t status;
        std::string body;
    };
    LogCapture logs;
    // The body of the server error is a valid empty list. If the status were ignored, it would
    // rebuild to no charts and wipe the saved entry, which the checks in the loop would catch.
    for (const auto& failure : { Failure { "not a list", 200, "{\"a\": 1}" }, Failure { "server error", 500, "[]" },
             Failure { "not JSON", 200, "<html>" } }) {
        SCOPED_TRACE(failure.title);
        stubs.add(answer(failure.status, failure.body));
        // A copy of the list. The charts compare by identity, so even a rebuild with equal content
        // would fail the check below.
        auto before = manager->charts();
        manager->getChartsWithSuccess([&] { ++successes; },
            [&](const Ref<NSError>& error) {
                ++errors;
                EXPECT_TRUE(error);
            });
        drainAll();
        EXPECT_EQ(successes, 1);
        EXPECT_EQ(manager->charts(), before);
        EXPECT_EQ(NSUserDefaults::standardUserDefaults()->objectForKey("vxActiveCharts").count(), 1u);
    }
    EXPECT_EQ(errors, 3);
    // Three failed fetches in a row, one line with the first one's reason; the list that comes
    // next ends the outage.
    EXPECT_EQ(logs.messages(),
        std::vector<std::string> { "Chart list fetching failed: the answer is not a list of products" });
    stubs.add(answer(200, body));
    // Both blocks may be null; the fetch still runs and ends the outage.
    manager->getChartsWithSuccess(nullptr, nullptr);
    drainAll();
    EXPECT_EQ(logs.messages(),
        (std::vector<std::string> { "Chart list fetching failed: the answer is not a list of products",
            "Chart list fetching recovered after 3 failed requests" }));
    // The base URL is shared by the whole process, so it has to be put back for later tests.
    KESTLiveDataManager::setServiceBaseURL(previousBase);
}

// A product list that cannot be fetched (the service is not up yet) is fetched again, after 5 s,
// then twice as long after each failure in a row, until it arrives; the same blocks are called.
TEST(KESTChartManager, FetchesAgainAfterAFailureUntilTheListArrives)
{
    ChartScope scope;
    ScopedVirtualClock clock;
    std::string previousBase = KESTLiveDataManager::serviceBaseURL();
    KESTLiveDataManager::setServiceBaseURL("http://service.test/");
    URLStubs stubs;
    URLStubSpec refused;
    refused.url = "http://service.test/charts/products";
    refused.errorCode = NSURLErrorCannotConnectToHost;
    auto down = stubs.add(refused);

    auto manager = KESTChartManager::sharedInstance();
    int successes = 0, errors = 0;
    LogCapture logs;
    manager->getChartsWithSuccess([&] { ++successes; }, [&](const Ref<NSError>&) { ++errors; });
    drainAll();
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(manager->hasPendingRetry());

    // Each wait, and the request count just before and just after it ends.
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
    // The first call plus three retries: the caller's error block runs for each failure, although
    // only the first is logged.
    EXPECT_EQ(errors, 4);
    // Four failed fetches, one line: the outage's start, with its reason.
    EXPECT_EQ(
        logs.messages(), std::vector<std::string> { "Chart list fetching failed: Could not connect to the server." });

    // The service comes up: the next fetch brings the list, and nothing more is asked.
    URLStubSpec up;
    up.url = "http://service.test/charts/products";
    up.headers = { { "Content-Type", "application/json" } };
    up.body = R"([{"product_url":"http://charts.test/A/","product_description":"A",)"
              R"("product_metadata":{"minzoom":3,"maxzoom":9,"bounds":"-10,50,2,60"}}])";
    auto good = stubs.add(up);
    // The fourth failure doubled the wait from 20 to 40 s, so this is just enough to reach the
    // next retry.
    clock.advance(40);
    drainAll();
    EXPECT_EQ(good->requestCount(), 1u);
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(names(manager->charts()), std::vector<std::string> { "A" });
    EXPECT_EQ(logs.messages(),
        (std::vector<std::string> { "Chart list fetching failed: Could not connect to the server.",
            "Chart list fetching recovered after 4 failed requests" }));
    EXPECT_FALSE(manager->hasPendingRetry());
    clock.advance(600);
    drainAll();
    // Four refused requests and one answered make 5; ten idle minutes after the success have added
    // none.
    EXPECT_EQ(stubs.allRequests().size(), 5u);
    KESTLiveDataManager::setServiceBaseURL(previousBase);
}

} // namespace
