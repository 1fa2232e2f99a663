#include "app/application/KESTAppDelegate.h"
#include "app/core/KESTFilterDataManager.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlaneAnswer.h"
#include "app/core/KESTURLRequest.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/RequestAddress.h"
#include "coredata/NSManagedObjectContext.h"
#include "coredata/NSPersistentStoreCoordinator.h"
#include "foundation/Clock.h"
#include "foundation/JSONReader.h"
#include "foundation/NSBundle.h"
#include "foundation/NSError.h"
#include "foundation/NSException.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSJSONSerialization.h"
#include "foundation/NSNotification.h"
#include "foundation/NSOperationQueue.h"
#include "net/DownloadLimits.h"
#include "net/NSHTTPURLResponse.h"
#include "net/NSURL.h"
#include "net/NSURLError.h"
#include "net/NSURLRequest.h"
#include "testing/Drain.h"
#include "testing/LogCapture.h"
#include "testing/LoopbackServer.h"
#include "testing/PeakMemory.h"
#include "testing/Sanitizers.h"
#include "testing/URLStubs.h"
#include "testing/VirtualClock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace {

constexpr const char* kBase = "http://feed.invalid/";

// A 13-field plane record: type, route, registration, callsign, lat, lon, altitude, heading,
// speed, report time, squawk, data type, flight number.
std::string planeJSON(const std::string& callsign, double lat, int dataType = 0, const std::string& fltno = "")
{
    return NSString::stringWithFormat(
        R"(["B738","LHR-JFK","G-ABCD","%@",%@,-1.5,35000,90,450,1388534390,"1234",%@,"%@"])", callsign,
        Value(lat).stringValue(), std::to_string(dataType), fltno);
}

// An answer for requests whose address starts with `prefix` (and pass `matcher`, when given).
URLStubSpec answer(std::string prefix, std::string body, int32_t status = 200, double delay = 0,
    std::function<bool(const Ref<NSURLRequest>&)> matcher = nullptr)
{
    URLStubSpec spec;
    spec.url = std::move(prefix);
    spec.matchPrefix = true;
    spec.matcher = std::move(matcher);
    spec.statusCode = status;
    spec.body = std::move(body);
    spec.delay = delay;
    return spec;
}

bool queryHas(const Ref<NSURLRequest>& request, const std::string& part)
{
    return request->URL()->absoluteString().find(part) != std::string::npos;
}

// Log lines that start with the text.
size_t logged(const LogCapture& logs, const std::string& prefix)
{
    auto messages = logs.messages();
    return std::count_if(
        messages.begin(), messages.end(), [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
}

Value decode(const std::string& json)
{
    return NSJSONSerialization::JSONObjectWithData(
        std::string_view(json), NSJSONSerialization::NSJSONReadingMutableContainers, nullptr);
}

class MapBounds : public KESTLiveDataManagerDelegate {
public:
    KESTMapBounds bounds { .north = 52.5, .south = 50.25, .east = 1.0, .west = -2.0 };
    std::vector<std::string> selected;
    std::optional<KESTMapBounds> currentMapBounds() override { return bounds; }
    void selectAnnotationMakeVisible(const Ref<KESTPlane>& plane, bool) override
    {
        selected.push_back(plane->adshex());
    }
};

class KESTLiveDataManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KESTLiveDataManager::setServiceBaseURL(kBase);
        manager = KESTLiveDataManager::init();
        observer = NSNotificationCenter::defaultCenter()->addObserverForName(
            std::string(KESTLiveDataUpdatedNotification), nullptr, nullptr,
            [this](const Ref<NSNotification>& note) { deltaFlags.push_back(note->userInfo()["delta"].boolValue()); });
    }
    void TearDown() override
    {
        drainAll();
        NSNotificationCenter::defaultCenter()->removeObserver(observer);
        manager->invalidateTimers();
        KESTFilterDataManager::sharedInstance()->setPredicate(nullptr);
        KESTLiveDataManager::setAlertPresenter(nullptr);
        manager = nullptr;
        drainAll();
    }

    std::vector<std::string> hexes()
    {
        std::vector<std::string> result;
        for (const auto& plane : manager->unfilteredPlaneArray())
            result.push_back(plane->adshex());
        std::sort(result.begin(), result.end());
        return result;
    }

    void parse(const std::string& json, bool full)
    {
        manager->parsePlaneDataResponse(decode(json), full, nullptr, nullptr);
        drainAll();
    }

    std::vector<std::string> urls() const
    {
        std::vector<std::string> result;
        for (const auto& record : stubs.allRequests())
            result.push_back(record.url);
        return result;
    }

    AppTestScope scope;
    ScopedVirtualClock clock;
    URLStubs stubs;
    Ref<KESTLiveDataManager> manager;
    Ref<NSObject> observer;
    std::vector<bool> deltaFlags;
};

TEST_F(KESTLiveDataManagerTest, BuildsPollAddressesAndThrottlesFullPolls)
{
    auto stub = stubs.add(answer(kBase, R"({"planes":{}})"));
    struct Case {
        int32_t icaoType, faaData;
        const char* expected;
    };
    const Case cases[] = {
        { 1, 1, "http://feed.invalid/APPAPIv2/planeUpdate.php?routetype=IATA&FAA=1&ts=0&background=0" },
        { 0, 0, "http://feed.invalid/APPAPIv2/planeUpdate.php?routetype=ICAO&FAA=0&ts=1388534410.5&background=0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        KESTSettingsManager::sharedInstance()->setIcaoType(c.icaoType);
        KESTSettingsManager::sharedInstance()->setFaaData(c.faaData);
        clock.advance(10.5);
        manager->cacheDeviceUTCTimestamp();
        size_t before = stub->requestCount();
        manager->performFullPoll();
        drainAll();
        ASSERT_EQ(stub->requestCount(), before + 1);
        EXPECT_EQ(stub->requests().back().url, c.expected);

        // A second full poll within five seconds makes no request, answers 1 and keeps its search.
        clock.advance(4.9);
        manager->cacheDeviceUTCTimestamp();
        std::vector<int32_t> results;
        manager->performBackgroundFullPollWithSearchAndCompletionHandler(
            Value::dictionary({ { Value("callsign"), Value("BAW1") } }), [&](int32_t r) { results.push_back(r); });
        drainAll();
        EXPECT_EQ(stub->requestCount(), before + 1);
        EXPECT_EQ(results, std::vector<int32_t>({ 1 }));
        EXPECT_FALSE(manager->searchDictionary().isNil());
        manager->setSearchDictionary(Value());
    }

    // Delta polls: none without map bounds (answering 1), the bounds north, south, east, west.
    std::vector<int32_t> results;
    manager->performDeltaPollWithCompletionHandler([&](int32_t r) { results.push_back(r); });
    EXPECT_EQ(results, std::vector<int32_t>({ 1 }));
    auto map = std::make_shared<MapBounds>();
    manager->setDelegate(map);
    std::string ts = manager->lastFetchTS().stringValue();
    manager->performDeltaPoll();
    drainAll();
    EXPECT_EQ(stub->requests().back().url,
        "http://feed.invalid/APPAPIv2/planeUpdate.php?routetype=ICAO&FAA=0&ts=" + ts
            + "&bounds=52.5,50.25,1,-2&background=0");
}

TEST_F(KESTLiveDataManagerTest, MergesDropsAndPublishesAnswers)
{
    LogCapture logs;
    KESTSettingsManager::sharedInstance()->setFaaData(0);
    parse(R"({"planes":{"A1":)" + planeJSON("BAW1", 51) + R"(,"B2":)" + planeJSON("DLH2", 52) + R"(,"S3":)"
            + planeJSON("SCH3", 53, 1) + R"(,"X4":["short"],"N5":)" + planeJSON("NUL5", 54).replace(1, 6, "null")
            + "}}",
        true);
    EXPECT_EQ(hexes(), std::vector<std::string>({ "A1", "B2" }));
    EXPECT_EQ(deltaFlags, std::vector<bool>({ false }));
    EXPECT_TRUE(manager->hasPerformedFullPoll());
    EXPECT_TRUE(logged(logs, "Skipping malformed plane record X4"));

    // A delta answer adds and updates, never drops; the published plane is the same object.
    auto a1 = manager->planeWithADSHEX("A1");
    parse(R"({"planes":{"A1":)" + planeJSON("BAW1", 51.5) + R"(,"C3":)" + planeJSON("AFR3", 48) + "}}", false);
    EXPECT_EQ(hexes(), std::vector<std::string>({ "A1", "B2", "C3" }));
    EXPECT_EQ(manager->planeWithADSHEX("A1"), a1);
    EXPECT_DOUBLE_EQ(a1->lat(), 51.5);
    EXPECT_EQ(deltaFlags, std::vector<bool>({ false, true }));

    // A full answer drops every plane it does not list; a listed scheduled plane is kept as it was.
    KESTSettingsManager::sharedInstance()->setFaaData(1);
    parse(R"({"planes":{"C3":)" + planeJSON("AFR3", 47) + "}}", true);
    EXPECT_EQ(hexes(), std::vector<std::string>({ "C3" }));
    parse(R"({"planes":{}})", true);
    EXPECT_TRUE(hexes().empty());
    EXPECT_EQ(deltaFlags, std::vector<bool>({ false, true, false, false }));

    // An answer without a planes object calls failure, posts nothing and still moves ts.
    clock.advance(7);
    int failures = 0;
    manager->parsePlaneDataResponse(decode(R"({"planes":[]})"), true, nullptr, [&] { ++failures; });
    drainAll();
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(deltaFlags.size(), 4u);
    EXPECT_EQ(manager->lastFetchTS().doubleValue(), Clock::wallTime());

    auto keys = diffKeys(decode(R"({"a":1,"b":2})"), decode(R"({"b":3,"c":4})"));
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, std::vector<std::string>({ "a", "c" }));
}

// Each answer's notification carries what it changed in the published set, numbered one after
// the one before: the planes that joined, the planes that left and the planes it wrote.
TEST_F(KESTLiveDataManagerTest, EachUpdateCarriesTheChangesOfItsAnswer)
{
    std::vector<Ref<KESTLiveDataChanges>> posted;
    auto changesObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
        std::string(KESTLiveDataUpdatedNotification), nullptr, nullptr, [&](const Ref<NSNotification>& note) {
            posted.push_back(note->userInfo()["changes"].objectAs<KESTLiveDataChanges>());
        });
    auto hexesOf = [](const auto& planes) {
        std::vector<std::string> result;
        for (const auto& plane : planes)
            result.push_back(plane->adshex());
        std::sort(result.begin(), result.end());
        return result;
    };
    struct Step {
        const char* name;
        std::string answer;
        bool full;
        std::vector<std::string> added, removed, updated;
    };
    const Step steps[] = {
        { "first answer", R"({"planes":{"A1":)" + planeJSON("BAW1", 51) + R"(,"B2":)" + planeJSON("DLH2", 52) + "}}",
            true, { "A1", "B2" }, {}, {} },
        { "delta adds one and writes one",
            R"({"planes":{"A1":)" + planeJSON("BAW1", 51.5) + R"(,"C3":)" + planeJSON("AFR3", 48) + "}}", false,
            { "C3" }, {}, { "A1" } },
        { "full answer drops two", R"({"planes":{"C3":)" + planeJSON("AFR3", 47) + "}}", true, {}, { "A1", "B2" },
            { "C3" } },
        { "a dropped plane comes back",
            R"({"planes":{"A1":)" + planeJSON("BAW1", 50) + R"(,"C3":)" + planeJSON("AFR3", 47) + "}}", true, { "A1" },
            {}, { "C3" } },
        { "nothing listed", R"({"planes":{}})", true, {}, { "A1", "C3" }, {} },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        size_t before = posted.size();
        auto published = manager->unfilteredPlaneArray();
        parse(step.answer, step.full);
        ASSERT_EQ(posted.size(), before + 1);
        const auto& changes = posted.back();
        ASSERT_TRUE(changes);
        EXPECT_EQ(changes->sequence, before + 1);
        EXPECT_EQ(hexesOf(changes->added), step.added);
        EXPECT_EQ(hexesOf(changes->removed), step.removed);
        EXPECT_EQ(hexesOf(changes->updated), step.updated);
        EXPECT_EQ(changes->planeCount, manager->unfilteredPlaneArray().size());
        // The planes that left are the objects that were published.
        for (const auto& plane : changes->removed)
            EXPECT_NE(std::find(published.begin(), published.end(), plane), published.end()) << plane->adshex();
        for (KESTPlane* plane : changes->added)
            EXPECT_EQ(manager->planeWithADSHEX(plane->adshex()).get(), plane);
    }
    NSNotificationCenter::defaultCenter()->removeObserver(changesObserver);
}

// The planes a change set lists as added or written stay alive while it is held, after the feed
// has let them go and every other holder of them has let go too.
TEST_F(KESTLiveDataManagerTest, WrittenPlanesOutliveTheFeedWhileTheirChangesAreHeld)
{
    Ref<KESTLiveDataChanges> last;
    auto changesObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
        std::string(KESTLiveDataUpdatedNotification), nullptr, nullptr,
        [&](const Ref<NSNotification>& note) { last = note->userInfo()["changes"].objectAs<KESTLiveDataChanges>(); });
    parse(R"({"planes":{"A1":)" + planeJSON("BAW1", 51) + R"(,"B2":)" + planeJSON("DLH2", 52) + "}}", true);
    auto brought = last;
    ASSERT_TRUE(brought);
    ASSERT_EQ(brought->added.size(), 2u);
    parse(R"({"planes":{"A1":)" + planeJSON("BAW1", 51.5) + R"(,"B2":)" + planeJSON("DLH2", 52.5) + "}}", false);
    auto written = last;
    ASSERT_TRUE(written);
    ASSERT_EQ(written->updated.size(), 2u);
    std::vector<Weak<KESTPlane>> planes;
    for (KESTPlane* plane : written->updated)
        planes.push_back(plane->self<KESTPlane>());
    // A full answer that lists neither, whose changes (which name them as removed) are let go.
    parse(R"({"planes":{"C3":)" + planeJSON("AFR3", 48) + "}}", true);
    ASSERT_NE(last, written);
    last = nullptr;
    EXPECT_EQ(manager->planeWithADSHEX("A1"), nullptr);
    for (size_t index = 0; index < planes.size(); ++index) {
        auto plane = planes[index].lock();
        ASSERT_TRUE(plane) << "written plane " << index << " was freed while its changes were held";
        EXPECT_EQ(plane.get(), written->updated[index]);
        EXPECT_EQ(plane->lat(), index == 0 ? 51.5 : 52.5);
    }
    NSNotificationCenter::defaultCenter()->removeObserver(changesObserver);
    // Once the changes that wrote them go, the first answer's still hold them, as they brought them.
    written = nullptr;
    for (size_t index = 0; index < planes.size(); ++index) {
        auto plane = planes[index].lock();
        ASSERT_TRUE(plane) << "added plane " << index << " was freed while its changes were held";
        EXPECT_EQ(plane.get(), brought->added[index]);
        EXPECT_EQ(plane->adshex(), index == 0 ? "A1" : "B2");
    }
    // Once those go too, so do the planes.
    brought = nullptr;
    for (const auto& plane : planes)
        EXPECT_TRUE(plane.expired());
}

// Each answer's list of written planes takes the room of the last one let go, so that a poll
// after the first needs no fresh memory for it, and a list still held keeps its planes.
TEST_F(KESTLiveDataManagerTest, WrittenPlaneListsTakeTheRoomOfTheLastOneLetGo)
{
    Ref<KESTLiveDataChanges> last;
    auto changesObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
        std::string(KESTLiveDataUpdatedNotification), nullptr, nullptr,
        [&](const Ref<NSNotification>& note) { last = note->userInfo()["changes"].objectAs<KESTLiveDataChanges>(); });
    std::string five;
    for (const char* hex : { "A1", "B2", "C3", "D4", "E5" })
        five += std::string(five.empty() ? "" : ",") + "\"" + hex + "\":" + planeJSON("X", 50);
    parse(R"({"planes":{)" + five + "}}", true);
    parse(R"({"planes":{)" + five + "}}", true);
    ASSERT_TRUE(last);
    ASSERT_EQ(last->updated.size(), 5u);
    size_t room = last->updated.capacity();
    // Held while the next answer is merged: its list is one of its own.
    auto held = last;
    parse(R"({"planes":{"A1":)" + planeJSON("X", 51) + "}}", false);
    EXPECT_NE(last->updated.data(), held->updated.data());
    EXPECT_EQ(held->updated.size(), 5u);
    held = nullptr;
    last = nullptr;
    // Let go, its room serves the next answer, which writes fewer.
    parse(R"({"planes":{"B2":)" + planeJSON("X", 52) + "}}", false);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->updated.size(), 1u);
    EXPECT_GE(last->updated.capacity(), room);
    NSNotificationCenter::defaultCenter()->removeObserver(changesObserver);
}

// Each publication fills a set that no reader holds any longer rather than a new one. A set a
// reader still holds stays as it was published while later answers are merged, each publication
// lists what the answers merged so far say, and a plane that left is freed once no set a reader
// holds lists it.
TEST_F(KESTLiveDataManagerTest, PublishedSetsAreRefilledOnlyOnceNoReaderHoldsThem)
{
    auto answer = [](const std::vector<std::string>& hexes, double lat) {
        std::string planes;
        for (const auto& hex : hexes)
            planes += (planes.empty() ? "" : ",") + ("\"" + hex + "\":") + planeJSON("C" + hex, lat);
        return R"({"planes":{)" + planes + "}}";
    };
    auto keysOf = [](const KESTLiveDataManager::PlaneMap& set) {
        std::set<std::string> keys;
        for (const auto& [key, plane] : set) {
            EXPECT_EQ(plane->adshex(), key);
            keys.insert(key.string());
        }
        return keys;
    };
    struct Step {
        const char* name;
        std::vector<std::string> listed;
        bool full;
        std::set<std::string> published;
    };
    const Step steps[] = {
        { "first answer", { "A1", "B2", "C3", "D4" }, true, { "A1", "B2", "C3", "D4" } },
        { "a delta adds two", { "E5", "F6" }, false, { "A1", "B2", "C3", "D4", "E5", "F6" } },
        { "a full answer drops three", { "A1", "C3", "F6" }, true, { "A1", "C3", "F6" } },
        { "one comes back, one joins", { "B2", "G7" }, false, { "A1", "B2", "C3", "F6", "G7" } },
        { "a full answer drops all but one", { "G7" }, true, { "G7" } },
        { "many join", { "A1", "B2", "C3", "D4", "E5", "F6", "G7", "H8" }, true,
            { "A1", "B2", "C3", "D4", "E5", "F6", "G7", "H8" } },
        { "nothing listed", {}, true, {} },
    };
    std::shared_ptr<const KESTLiveDataManager::PlaneMap> held;
    std::set<std::string> heldKeys;
    std::vector<std::weak_ptr<KESTPlane>> dropped;
    for (size_t n = 0; n < std::size(steps); ++n) {
        const Step& step = steps[n];
        SCOPED_TRACE(step.name);
        auto before = manager->unfilteredPlaneArray();
        parse(answer(step.listed, 40 + double(n)), step.full);
        auto published = manager->liveData();
        EXPECT_EQ(keysOf(*published), step.published);
        for (const auto& hex : step.published)
            EXPECT_NE(published->find(hex), published->end()) << hex;
        for (const auto& hex : { "A1", "D4", "H8", "Z9" }) {
            if (!step.published.count(hex)) {
                EXPECT_EQ(published->find(hex), published->end()) << hex;
            }
        }
        // The set held since an earlier step is as it was.
        if (held) {
            EXPECT_EQ(keysOf(*held), heldKeys);
        }
        // Every other step lets go of the set it held and holds this one.
        if (n % 2 == 0) {
            held = published;
            heldKeys = step.published;
        }
        for (const auto& plane : before) {
            if (!step.published.count(plane->adshex()))
                dropped.push_back(plane);
        }
    }
    held = nullptr;
    for (const auto& plane : dropped)
        EXPECT_TRUE(plane.expired()) << "a plane that left is still held";

    // With no reader holding the sets, two publications take turns in the same two sets.
    auto first = manager->liveData().get();
    parse(answer({ "A1" }, 30), true);
    auto second = manager->liveData().get();
    parse(answer({ "B2" }, 30), true);
    EXPECT_NE(second, first);
    EXPECT_EQ(manager->liveData().get(), first);
    EXPECT_EQ(keysOf(*manager->liveData()), std::set<std::string>({ "B2" }));
}

// Answers that only refresh planes publish nothing new; a later join or drop is still published.
TEST_F(KESTLiveDataManagerTest, PublishedSetFollowsJoinsAndDropsAfterRefreshOnlyAnswers)
{
    struct Step {
        const char* name;
        std::string answer;
        bool full;
        std::vector<std::string> hexes;
        double a1Latitude; // NAN when A1 is not listed
    };
    auto answer = [](const std::string& planes) { return R"({"planes":{)" + planes + "}}"; };
    Step steps[] = {
        { "first full answer", answer(R"("A1":)" + planeJSON("BAW1", 51) + R"(,"B2":)" + planeJSON("DLH2", 52)), true,
            { "A1", "B2" }, 51 },
        { "same planes, new positions",
            answer(R"("A1":)" + planeJSON("BAW1", 51.25) + R"(,"B2":)" + planeJSON("DLH2", 52)), true, { "A1", "B2" },
            51.25 },
        { "delta refreshing one", answer(R"("A1":)" + planeJSON("BAW1", 51.5)), false, { "A1", "B2" }, 51.5 },
        { "full answer dropping one", answer(R"("B2":)" + planeJSON("DLH2", 52)), true, { "B2" }, NAN },
        { "delta refreshing the other", answer(R"("B2":)" + planeJSON("DLH2", 52.5)), false, { "B2" }, NAN },
        { "delta bringing one back", answer(R"("A1":)" + planeJSON("BAW1", 50)), false, { "A1", "B2" }, 50 },
        { "full answer in another order with a newcomer",
            answer(R"("B2":)" + planeJSON("DLH2", 52.75) + R"(,"C3":)" + planeJSON("AFR3", 48) + R"(,"A1":)"
                + planeJSON("BAW1", 49)),
            true, { "A1", "B2", "C3" }, 49 },
        { "full answer in the first order dropping the newcomer",
            answer(R"("A1":)" + planeJSON("BAW1", 48.5) + R"(,"B2":)" + planeJSON("DLH2", 53)), true, { "A1", "B2" },
            48.5 },
        { "delta adding two", answer(R"("D4":)" + planeJSON("KLM4", 52) + R"(,"E5":)" + planeJSON("IBE5", 40)), false,
            { "A1", "B2", "D4", "E5" }, 48.5 },
        { "full answer dropping one the delta added and one the last full answer listed",
            answer(R"("A1":)" + planeJSON("BAW1", 48) + R"(,"E5":)" + planeJSON("IBE5", 40.5)), true, { "A1", "E5" },
            48 },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        parse(step.answer, step.full);
        EXPECT_EQ(hexes(), step.hexes);
        auto a1 = manager->planeWithADSHEX("A1");
        ASSERT_EQ(a1 != nullptr, !std::isnan(step.a1Latitude));
        if (a1) {
            EXPECT_DOUBLE_EQ(a1->lat(), step.a1Latitude);
        }
    }
}

TEST_F(KESTLiveDataManagerTest, ChecksAnswersAndReadsTheServiceClock)
{
    struct Case {
        int32_t status;
        std::string body;
        std::optional<std::string> time;
        const char* outcome; // "success", "failure" or "none"
        double serverTime;
    };
    double now = Clock::wallTime();
    const Case cases[] = {
        { 200, R"({"planes":{}})", Value(now - 2.7).stringValue(), "success", 2 },
        { 201, R"({"planes":{}})", Value(now + 2.7).stringValue(), "success", -2 },
        { 200, R"({"planes":{}})", std::nullopt, "success", -2 },
        { 200, R"({"planes":{}})", std::string("soon"), "success", -2 },
        { 200, "{not json", std::nullopt, "failure", -2 },
        { 200, "", std::nullopt, "failure", -2 },
        { 204, "x", std::nullopt, "none", -2 },
        { 304, "x", std::nullopt, "none", -2 },
        { 500, "x", std::nullopt, "none", -2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        NSHTTPURLResponse::HeaderList headers;
        if (c.time)
            headers.push_back({ "X-VX-S-TIME", *c.time });
        auto response = NSHTTPURLResponse::initWithURLStatusCodeHTTPVersionHeaderFields(
            NSURL::URLWithString(kBase), c.status, "HTTP/1.1", headers);
        std::string outcome = "none";
        Ref<NSError> failureError;
        manager->handleResponse(
            response, Value::data(c.body.data(), c.body.size()), nullptr, [&](const Value&) { outcome = "success"; },
            [&](const Ref<NSURLResponse>&, const Ref<NSError>& error) {
                outcome = "failure";
                failureError = error;
            });
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(manager->serverTime(), c.serverTime);
        if (c.body.empty()) {
            ASSERT_TRUE(failureError);
            EXPECT_EQ(failureError->domain(), "com.kestravon.error");
            EXPECT_EQ(failureError->code(), 0);
            EXPECT_EQ(failureError->localizedDescription(), "Empty response returned from webservice");
        }
    }
}

TEST_F(KESTLiveDataManagerTest, TimerTicksAskForDeltaAndFullPolls)
{
    auto stub = stubs.add(answer(kBase, R"({"planes":{}})"));
    auto map = std::make_shared<MapBounds>();
    manager->setDelegate(map);
    struct Step {
        double advance;
        size_t requests; // made by this tick
        bool full; // whether it was a full poll
        double deltaAfter, fullAfter;
    };
    const Step steps[] = {
        { 15.0, 0, false, 15.0, 15.0 }, // exactly 15 s: no delta poll
        { 0.5, 1, false, 0.0, 15.5 }, // beyond it: a delta poll, delta counter reset
        { 104.5, 1, false, 0.0, 120.0 }, // exactly 120 s: no full poll, but a delta poll
        { 1.0, 1, true, 0.0, 0.0 }, // beyond it: full poll, both reset
        { 1.0, 0, false, 1.0, 1.0 },
        // A long pause asks for a full poll; the cached device time is that of the last tick,
        // within five seconds of the last full poll, so the throttle skips it, and the
        // counters are reset all the same.
        { 3600.0, 0, false, 0.0, 0.0 },
        { 5.0, 0, false, 5.0, 5.0 },
        { 3600.0, 1, true, 0.0, 0.0 },
    };
    // After the first full answer, so no early delta answer asks for an extra full poll.
    parse(R"({"planes":{}})", true);
    manager->handleTimerUpdate();
    size_t count = stub->requestCount();
    double wall = Clock::wallTime();
    int index = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(index++);
        // Timers met on the way move the clock in uneven steps: put the wall time back on the
        // exact sum so the counters' edges are exact.
        wall += step.advance;
        clock.advance(step.advance);
        clock.clock().setWallTime(wall);
        manager->handleTimerUpdate();
        drainAll();
        size_t made = stub->requestCount() - count;
        count = stub->requestCount();
        EXPECT_EQ(made, step.requests);
        if (made) {
            EXPECT_EQ(stub->requests().back().url.find("bounds") == std::string::npos, step.full);
        }
        EXPECT_DOUBLE_EQ(manager->deltaPollTS(), step.deltaAfter);
        EXPECT_DOUBLE_EQ(manager->fullPollTS(), step.fullAfter);
    }
}

TEST_F(KESTLiveDataManagerTest, FastStartMakesOneDeltaPollUnlessTheFullAnswerCameFirst)
{
    auto map = std::make_shared<MapBounds>();
    manager->setDelegate(map);
    // The full answer is slow; three seconds after the request one delta poll is made, and its
    // answer, arriving before any full answer, asks for one more full poll.
    // The stub added last is asked first.
    auto rest = stubs.add(answer(kBase, R"({"planes":{}})"));
    auto full = stubs.add(answer(std::string(kBase) + "APPAPIv2/planeUpdate.php?routetype=IATA&FAA=1&ts=0&background=0",
        R"({"planes":{}})", 200, 10));
    auto delta = stubs.add(
        answer(kBase, R"({"planes":{}})", 200, 0, [](const Ref<NSURLRequest>& r) { return queryHas(r, "bounds"); }));
    manager->performFullPoll();
    EXPECT_TRUE(manager->hasFastStartTimer());
    clock.advance(3.0);
    drainAll();
    EXPECT_EQ(delta->requestCount(), 1u);
    EXPECT_TRUE(manager->hasPerformedFastStart());
    EXPECT_TRUE(manager->hasRequestedFullPollAfterFastStart());
    clock.advance(5.0);
    manager->cacheDeviceUTCTimestamp();
    parse(R"({"planes":{}})", false); // a second early delta answer asks for nothing more
    clock.advance(10.0);
    drainAll();
    EXPECT_EQ(delta->requestCount(), 1u);
    EXPECT_EQ(full->requestCount() + rest->requestCount(), 1u);

    // A fresh manager whose full answer arrives in time never makes the fast-start poll.
    KESTSettingsManager::sharedInstance()->setFaaData(0); // answered at once
    auto quick = KESTLiveDataManager::init();
    quick->setDelegate(map);
    quick->performFullPoll();
    drainAll();
    EXPECT_TRUE(quick->hasPerformedFullPoll());
    EXPECT_FALSE(quick->hasFastStartTimer());
    clock.advance(5.0);
    drainAll();
    EXPECT_EQ(delta->requestCount(), 1u);
    quick->invalidateTimers();
}

namespace {

// One step of a poll timeline: move the clock, ask for a poll ("full", "delta", "fast start" or
// nothing), and the full and delta poll requests made so far.
struct PollStep {
    double advance;
    const char* ask;
    size_t full, delta;
};

// Answers to polls of one kind, held back for `delay` seconds of the clock.
URLStubSpec pollAnswer(bool full, double delay, std::string body = R"({"planes":{}})", int32_t status = 200)
{
    return answer(kBase, std::move(body), status, delay,
        [full](const Ref<NSURLRequest>& r) { return queryHas(r, "bounds") != full; });
}

} // namespace

// A poll asked for while one of its kind is in flight waits for it and is made once it has ended,
// however it ended; several such asks make one poll. Polls of the other kind do not wait. At
// start the fast start makes no delta poll while the map's first one is in flight, and an early
// delta answer asks for no second full poll while the first is in flight.
TEST_F(KESTLiveDataManagerTest, OnePollOfEachKindIsInFlightAtATime)
{
    auto map = std::make_shared<MapBounds>();
    URLStubSpec unreachable = pollAnswer(true, 20);
    unreachable.errorCode = -1004;
    URLStubSpec unreachableDelta = unreachable;
    unreachableDelta.matcher = [](const Ref<NSURLRequest>& r) { return queryHas(r, "bounds"); };
    struct Case {
        const char* name;
        bool started; // a full answer has already been processed
        std::vector<URLStubSpec> answers;
        std::vector<PollStep> steps;
    };
    const std::vector<PollStep> fullWaits = {
        { 0, "full", 1, 0 },
        { 10, "full", 1, 0 }, // beyond the throttle, but the first is in flight
        { 2, "full", 1, 0 },
        { 8, "", 2, 0 }, // the first ends: one more
        { 20, "", 2, 0 },
        { 1, "full", 3, 0 },
        { 2, "full", 3, 0 }, // within five seconds of the last: the throttle skips it, it is not due
        { 18, "", 3, 0 },
    };
    const std::vector<PollStep> deltaWaits = {
        { 0, "delta", 0, 1 },
        { 5, "delta", 0, 1 },
        { 1, "delta", 0, 1 },
        { 14, "", 0, 2 },
        { 20, "", 0, 2 },
        { 1, "delta", 0, 3 },
    };
    const Case cases[] = {
        { "full poll due while one runs", true, { pollAnswer(true, 20), pollAnswer(false, 20) }, fullWaits },
        { "delta poll due while one runs", true, { pollAnswer(true, 20), pollAnswer(false, 20) }, deltaWaits },
        { "full poll in flight, delta poll due", true, { pollAnswer(true, 20), pollAnswer(false, 20) },
            { { 0, "full", 1, 0 }, { 1, "delta", 1, 1 }, { 1, "delta", 1, 1 }, { 18, "", 1, 1 }, { 1, "", 1, 2 },
                { 20, "full", 2, 2 } } },
        { "delta poll in flight, full poll due", true, { pollAnswer(true, 20), pollAnswer(false, 20) },
            { { 0, "delta", 0, 1 }, { 1, "full", 1, 1 }, { 10, "full", 1, 1 }, { 9, "", 1, 1 }, { 1, "", 2, 1 } } },
        { "failed full poll: status", true, { pollAnswer(true, 20, "busy", 500) }, fullWaits },
        { "failed full poll: no body", true, { pollAnswer(true, 20, "") }, fullWaits },
        { "failed full poll: not JSON", true, { pollAnswer(true, 20, "<html>") }, fullWaits },
        { "failed full poll: no plane table", true, { pollAnswer(true, 20, R"({"ts":1})") }, fullWaits },
        { "failed full poll: unreachable", true, { unreachable }, fullWaits },
        { "failed delta poll: status", true, { pollAnswer(false, 20, "busy", 404) }, deltaWaits },
        { "failed delta poll: unreachable", true, { unreachableDelta }, deltaWaits },
        { "start-up", false, { pollAnswer(true, 20), pollAnswer(false, 5) },
            {
                { 0, "full", 1, 0 }, // arms the fast start
                { 0, "delta", 1, 1 }, // the map's first
                { 3, "", 1, 1 }, // the fast start finds it in flight
                { 2, "", 1, 1 }, // its early answer asks for no full poll: one is in flight
                { 15, "", 1, 1 }, // the full answer
                { 10, "delta", 1, 2 },
            } },
        { "start-up, the map's delta poll fails", false, { pollAnswer(true, 20), pollAnswer(false, 5, "", 200) },
            {
                { 0, "full", 1, 0 },
                { 0, "delta", 1, 1 },
                { 3, "", 1, 1 },
                { 2, "", 1, 2 }, // it failed: the fast start's poll is made
                { 15, "", 1, 2 },
            } },
        { "start-up, the first full poll fails after an early delta answer", false,
            { pollAnswer(true, 20, "busy", 500), pollAnswer(false, 0) },
            {
                { 0, "full", 1, 0 },
                { 3, "", 1, 1 }, // the fast start: its answer asks for a full poll, one is in flight
                { 17, "", 2, 1 }, // that one failed: the full poll asked for is made
            } },
        { "start-up, fast start asked for directly", false, { pollAnswer(true, 20), pollAnswer(false, 5) },
            { { 0, "full", 1, 0 }, { 0, "delta", 1, 1 }, { 1, "fast start", 1, 1 }, { 2, "fast start", 1, 1 },
                { 2, "", 1, 1 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        URLStubs held;
        std::vector<Ref<URLStub>> answers;
        for (const auto& spec : c.answers)
            answers.push_back(held.add(spec));
        auto polls = KESTLiveDataManager::init();
        polls->setDelegate(map);
        if (c.started) {
            polls->parsePlaneDataResponse(decode(R"({"planes":{}})"), true, nullptr, nullptr);
            drainAll();
        }
        int index = 0;
        for (const auto& step : c.steps) {
            SCOPED_TRACE(index++);
            clock.advance(step.advance);
            polls->cacheDeviceUTCTimestamp();
            std::string ask = step.ask;
            if (ask == "full")
                polls->performFullPoll();
            else if (ask == "delta")
                polls->performDeltaPoll();
            else if (ask == "fast start")
                polls->performFastStart();
            drainAll();
            size_t full = 0, delta = 0;
            for (const auto& record : held.allRequests())
                ++(record.url.find("bounds") == std::string::npos ? full : delta);
            EXPECT_EQ(full, step.full);
            EXPECT_EQ(delta, step.delta);
        }
        polls->invalidateTimers();
        for (int settle = 0; settle < 2; ++settle) {
            clock.advance(60);
            drainAll();
        }
    }
}

// Two polls in flight at once, the earlier answered last: whatever the kinds and transports,
// the planes never move back to what the earlier poll saw once the later poll's answer has
// been merged. A poll of the kind already in flight waits for it, background or not; an answer
// older than one already merged does not overwrite what that one brought.
TEST_F(KESTLiveDataManagerTest, PollsAnsweredOutOfOrderNeverMoveThePlanesBack)
{
    auto map = std::make_shared<MapBounds>();
    struct Poll {
        const char* kind; // "full" or "delta"
        bool background;
    };
    struct Case {
        const char* name;
        Poll first, second;
    };
    const Case cases[] = {
        { "foreground full, then background full", { "full", false }, { "full", true } },
        { "background full, then foreground full", { "full", true }, { "full", false } },
        { "background full, then background full", { "full", true }, { "full", true } },
        { "foreground full, then background delta", { "full", false }, { "delta", true } },
        { "foreground full, then foreground delta", { "full", false }, { "delta", false } },
        { "background delta, then foreground delta", { "delta", true }, { "delta", false } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        URLStubs held;
        // The first poll's answer (made at 0 s) takes 20 s and sees the plane at 50; every later
        // request is answered in 2 s and sees it at 60.
        double cutoff = Clock::wallTime() + 15;
        auto first = held.add(answer(kBase, R"({"planes":{"A1":)" + planeJSON("BAW1", 50) + "}}", 200, 20,
            [cutoff](const Ref<NSURLRequest>&) { return Clock::wallTime() < cutoff; }));
        held.add(answer(kBase, R"({"planes":{"A1":)" + planeJSON("BAW1", 60) + "}}", 200, 2,
            [cutoff](const Ref<NSURLRequest>&) { return Clock::wallTime() >= cutoff; }));
        auto polls = KESTLiveDataManager::init();
        polls->setDelegate(map);
        polls->parsePlaneDataResponse(
            decode(R"({"planes":{"A1":)" + planeJSON("BAW1", 40) + "}}"), true, nullptr, nullptr);
        drainAll();
        std::vector<int32_t> results;
        auto ask = [&](const Poll& poll) {
            polls->cacheDeviceUTCTimestamp();
            auto handler = [&results](int32_t r) { results.push_back(r); };
            if (std::string(poll.kind) == "full") {
                if (poll.background)
                    polls->performBackgroundFullPollWithCompletionHandler(handler);
                else
                    polls->performFullPoll();
            } else {
                if (poll.background)
                    polls->performBackgroundDeltaPollWithCompletionHandler(handler);
                else
                    polls->performDeltaPoll();
            }
            drainAll();
        };
        clock.advance(10);
        ask(c.first);
        std::vector<double> seen;
        for (int second = 1; second <= 40; ++second) {
            clock.advance(1);
            if (second == 10)
                ask(c.second);
            drainAll();
            auto plane = polls->planeWithADSHEX("A1");
            ASSERT_TRUE(plane);
            if (seen.empty() || seen.back() != plane->lat())
                seen.push_back(plane->lat());
        }
        // The plane moves from 40 to what the earlier poll saw (when that answer came first) and
        // then to what the later one saw, never back.
        EXPECT_EQ(seen.back(), 60);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << ::testing::PrintToString(seen);
        EXPECT_EQ(first->requestCount(), 1u);
        polls->invalidateTimers();
        clock.advance(60);
        drainAll();
        // Every background handler is answered, once.
        EXPECT_EQ(results.size(), size_t(c.first.background) + size_t(c.second.background));
    }
}

TEST_F(KESTLiveDataManagerTest, BackgroundHandlersAreCalledExactlyOnce)
{
    auto ok = stubs.add(answer(kBase, R"({"planes":{"A1":)" + planeJSON("BAW1", 51) + "}}"));
    stubs.add(answer(kBase, "down", 500, 0, [](const Ref<NSURLRequest>& r) { return queryHas(r, "FAA=0"); }));
    std::vector<std::pair<int, int32_t>> calls;
    auto handler = [&](int id) { return [&calls, id](int32_t r) { calls.push_back({ id, r }); }; };

    // A new poll replaces a pending handler, answering it with 2; the answer completes the new one.
    manager->setCurrentBackgroundFetchCompletionHandler(handler(1));
    manager->performBackgroundFullPollWithCompletionHandler(handler(2));
    drainAll();
    EXPECT_EQ(calls, (std::vector<std::pair<int, int32_t>>({ { 1, 2 }, { 2, 0 } })));
    EXPECT_EQ(ok->requests().back().url.find("background=1") != std::string::npos, true);
    EXPECT_EQ(hexes(), std::vector<std::string>({ "A1" }));

    // A background answer with status 500 completes its handler with 2 instead of leaving it.
    calls.clear();
    KESTSettingsManager::sharedInstance()->setFaaData(0);
    clock.advance(6);
    manager->cacheDeviceUTCTimestamp();
    manager->performBackgroundFullPollWithCompletionHandler(handler(3));
    drainAll();
    EXPECT_EQ(calls, (std::vector<std::pair<int, int32_t>>({ { 3, 2 } })));
    EXPECT_FALSE(manager->hasCurrentBackgroundFetchCompletionHandler());

    // A background answer whose request carries bounds is merged as a delta answer.
    calls.clear();
    KESTSettingsManager::sharedInstance()->setFaaData(1);
    auto map = std::make_shared<MapBounds>();
    manager->setDelegate(map);
    deltaFlags.clear();
    manager->performBackgroundDeltaPollWithCompletionHandler(handler(4));
    drainAll();
    EXPECT_EQ(calls, (std::vector<std::pair<int, int32_t>>({ { 4, 0 } })));
    EXPECT_EQ(deltaFlags, std::vector<bool>({ true }));
    EXPECT_NE(ok->requests().back().url.find("&bounds=52.5,50.25,1,-2&background=1"), std::string::npos);
}

TEST_F(KESTLiveDataManagerTest, PendingSearchSelectsOrSaysNotTracked)
{
    // The cases hand the manager their answers: the full poll a pending search asks for finds no
    // service.
    stubs.add(URLStubSpec::hostNotFound(kBase));
    auto map = std::make_shared<MapBounds>();
    manager->setDelegate(map);
    std::vector<std::string> alerts;
    KESTLiveDataManager::setAlertPresenter(
        [&](const std::string& title, const std::string& message, const std::string& button) {
            alerts.push_back(title + "|" + message + "|" + button);
        });
    const std::string answer = R"({"planes":{"A1":)" + planeJSON("BAW1", 51, 0, "BA1") + R"(,"B2":)"
        + planeJSON("XYZ9", 52, 0, "BAW1") + R"(,"C3":)" + planeJSON("EZY3", 53, 0, "U23") + "}}";
    struct Case {
        Value search;
        bool fullAnswer;
        std::vector<std::string> selected;
        bool alert;
        bool stillPending;
    };
    const Case cases[] = {
        { Value::dictionary({ { Value("callsign"), Value("U23") } }), false, {}, false, true },
        { Value::dictionary({ { Value("callsign"), Value("U23") } }), true, { "C3" }, false, false },
        { Value::dictionary({ { Value("adshex"), Value("B2") } }), true, { "B2" }, false, false },
        { Value::dictionary({ { Value("callsign"), Value("NOPE") } }), true, {}, true, false },
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(index++);
        map->selected.clear();
        alerts.clear();
        manager->setSearchDictionary(c.search);
        parse(answer, c.fullAnswer);
        EXPECT_EQ(map->selected, c.selected);
        EXPECT_EQ(alerts.size(), c.alert ? 1u : 0u);
        if (c.alert) {
            EXPECT_EQ(
                alerts[0], "Not currently tracked|This flight is out of range or not currently tracked.|Continue");
        }
        EXPECT_EQ(!manager->searchDictionary().isNil(), c.stillPending);
        manager->setSearchDictionary(Value());
    }
    // "callsign" matches B2's flight number only while nothing matched by callsign: A1 matches
    // by callsign "BAW1"; whether B2 is selected depends on the list order, so the selection is
    // A1 and possibly B2, never B2 alone.
    map->selected.clear();
    manager->setSearchDictionary(Value::dictionary({ { Value("callsign"), Value("BAW1") } }));
    parse(answer, true);
    EXPECT_THAT(map->selected, ::testing::Contains("A1"));
}

TEST_F(KESTLiveDataManagerTest, FilteredPlaneListSwitchesOffABrokenFilter)
{
    LogCapture logs;
    parse(R"({"planes":{"A1":)" + planeJSON("BAW1", 51) + R"(,"B2":)" + planeJSON("DLH2", 52) + "}}", true);
    EXPECT_EQ(manager->planeArray().size(), 2u);

    KESTFilterDataManager::sharedInstance()->setPredicate(NSPredicate::predicateWithBlock(
        [](const Value& plane, const Value&) { return plane.objectAs<KESTPlane>()->callsign() == "BAW1"; }));
    auto filtered = manager->planeArray();
    ASSERT_EQ(filtered.size(), 1u);
    EXPECT_EQ(filtered[0]->adshex(), "A1");

    KESTFilterDataManager::sharedInstance()->setPredicate(NSPredicate::predicateWithBlock(
        [](const Value&, const Value&) -> bool { NSException::raise("NSInvalidArgumentException", "unknown key"); }));
    EXPECT_EQ(manager->planeArray().size(), 2u);
    EXPECT_TRUE(logged(logs, "Exception: "));
}

TEST_F(KESTLiveDataManagerTest, FlightPathsReplaceTheLastPath)
{
    LogCapture logs;
    int notes = 0;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        std::string(KESTFlightPathUpdatedNotification), nullptr, nullptr, [&](const Ref<NSNotification>&) { ++notes; });
    auto path = stubs.add(answer(std::string(kBase) + "APPAPIv2/planeFlightPath.php?adshex=A1B2C3",
        R"({"path":[[51.0,-1.0,1000],[51.5,-1.5,2000],["x",1,1],[52.0,-2.0,3000.5],[1,2]]})"));
    auto stamped = stubs.add(answer(
        std::string(kBase) + "APPAPIv2/planeFlightPath.php?adshex=A1%26x%3D1&tmestamp=1388534390", "missing", 404));
    manager->performFlightPathFetch("A1B2C3", Value());
    drainAll();
    auto [positions, altitudes] = manager->flightPathArray();
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_EQ(positions[2], (KESTLocation { 52.0, -2.0 }));
    EXPECT_EQ(altitudes, std::vector<Value>({ Value(1000), Value(2000), Value(3000.5) }));
    EXPECT_EQ(notes, 1);
    EXPECT_TRUE(logged(logs, "Skipping malformed flight path point"));

    // The hex address is escaped; a failed answer keeps the path and posts nothing.
    manager->performFlightPathFetch("A1&x=1", Value(1388534390));
    drainAll();
    EXPECT_EQ(stamped->requestCount(), 1u);
    EXPECT_EQ(manager->flightPathArray().first.size(), 3u);
    EXPECT_EQ(notes, 1);

    // A path far longer than any flight is refused before it is decoded, with a log line.
    std::string points;
    while (points.size() <= KESTLiveDataManager::kMaximumFlightPathAnswerBytes)
        points += "[51.0,-1.0,1000],";
    stubs.add(answer(std::string(kBase) + "APPAPIv2/planeFlightPath.php?adshex=HUGE",
        R"({"path":[)" + points + R"([51.0,-1.0,1000]]})"));
    logs.clear();
    manager->performFlightPathFetch("HUGE", Value());
    drainAll();
    EXPECT_EQ(logged(logs, "Refused the answer from http://feed.invalid/APPAPIv2/planeFlightPath.php: "), 1u)
        << ::testing::PrintToString(logs.messages());
    EXPECT_EQ(manager->flightPathArray().first.size(), 3u);
    EXPECT_EQ(notes, 1);
    NSNotificationCenter::defaultCenter()->removeObserver(token);
}

} // namespace

namespace {

TEST(KESTURLRequest, CallsSuccessFailureOrNeitherByAnswer)
{
    struct Case {
        int32_t status;
        std::string body;
        std::optional<int32_t> transportError;
        const char* outcome;
    };
    const Case cases[] = {
        { 200, R"({"a":[1]})", std::nullopt, "success" },
        { 201, "{broken", std::nullopt, "failure" },
        { 404, R"({"a":1})", std::nullopt, "none" },
        { 200, "", -1004, "failure" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        URLStubs stubs;
        URLStubSpec spec = answer("http://json.invalid/x", c.body, c.status);
        spec.errorCode = c.transportError;
        stubs.add(spec);
        std::string outcome = "none";
        Value json;
        KESTURLRequest::initWithJSONRequest(
            NSURLRequest::requestWithURL(NSURL::URLWithString("http://json.invalid/x")), NSOperationQueue::mainQueue(),
            [&](const Ref<NSURLResponse>&, const Value& v) {
                outcome = "success";
                json = v;
            },
            [&](const Ref<NSError>&) { outcome = "failure"; });
        drainAll();
        EXPECT_EQ(outcome, c.outcome);
        if (outcome == "success") {
            EXPECT_TRUE(json.isMutable());
        }
    }
}

} // namespace

namespace {

// A record with the given fields in place of the usual ones (each a JSON token).
std::string recordWith(std::vector<std::pair<size_t, std::string>> replacements, size_t length = 13)
{
    std::vector<std::string> fields = { R"("B738")", R"("LHR-JFK")", R"("G-ABCD")", R"("BAW1")", "51.5", "-1.5",
        "35000", "90", "450", "1388534390", R"("1234")", "0", R"("BA1")" };
    for (auto& [index, token] : replacements)
        fields[index] = token;
    fields.resize(length, "0");
    std::string text = "[";
    for (size_t i = 0; i < fields.size(); ++i)
        text += (i ? "," : "") + fields[i];
    return text + "]";
}

enum class Reading { Reads, Refuses, EitherWay };

} // namespace

// Reading the plane table straight from the bytes gives what decoding them and reading the
// decoded answer gives: the same records in the same order, with the same conversions, and the
// same keys. What it cannot read it refuses, and the general decoder takes the bytes.
TEST(KESTPlaneAnswer, ReadingTheBytesGivesWhatDecodingThemGives)
{
    std::string good = recordWith({});
    std::string deep = std::string(600, '[') + std::string(600, ']');
    struct Case {
        const char* name;
        std::string body;
        Reading reading;
    };
    const Case cases[] = {
        { "two planes", R"({"ts":1,"planes":{"A1":)" + good + R"(,"B2":)" + recordWith({ { 3, R"("DLH2")" } }) + "}}",
            Reading::Reads },
        { "empty table", R"({"planes":{}})", Reading::Reads },
        { "surrounding whitespace", " \n\t{\"planes\":{\"A1\":" + good + "}}\r\n", Reading::Reads },
        { "repeated key keeps its place and its last value",
            R"({"planes":{"A1":)" + good + R"(,"B2":)" + good + R"(,"A1":)" + recordWith({ { 4, "12.25" } }) + "}}",
            Reading::Reads },
        { "repeated key whose last value is malformed", R"({"planes":{"A1":)" + good + R"(,"A1":["short"]}})",
            Reading::Reads },
        { "repeated plane table", R"({"planes":{"A1":)" + good + R"(},"planes":{"B2":)" + good + "}}", Reading::Reads },
        { "nulls",
            R"({"planes":{"A1":null,"B2":)" + recordWith({ { 0, "null" } }) + R"(,"C3":)"
                + recordWith({ { 6, "null" } }) + "}}",
            Reading::Reads },
        { "wrong kinds",
            R"({"planes":{"A1":)" + recordWith({ { 4, R"("51.5")" } }) + R"(,"B2":)" + recordWith({ { 12, "7" } })
                + R"(,"C3":{"lat":1},"D4":"text","E5":5,"F6":)" + recordWith({ { 11, "[1]" } }) + "}}",
            Reading::Reads },
        { "short and exact records",
            R"({"planes":{"A1":)" + recordWith({}, 12) + R"(,"B2":[],"C3":)" + recordWith({}, 13) + "}}",
            Reading::Reads },
        { "extra fields",
            R"({"planes":{"A1":)" + good.substr(0, good.size() - 1) + R"(,{"x":[1,{"y":null}]},"z",true])" + "}}",
            Reading::Reads },
        { "true and false are numbers",
            R"({"planes":{"A1":)" + recordWith({ { 4, "true" }, { 5, "false" }, { 11, "true" } }) + "}}",
            Reading::Reads },
        { "unicode",
            R"({"planes":{"Ä1":)" + recordWith({ { 3, R"("Zürich ✈")" }, { 12, R"("\u00e9\ud83d\ude00\n\"")" } })
                + "}}",
            Reading::Reads },
        { "large and odd numbers",
            R"({"planes":{"A1":)"
                + recordWith({ { 4, "1e308" }, { 5, "-0.0" }, { 6, "18446744073709551615" },
                    { 7, "-9223372036854775808" }, { 8, "4294967296" }, { 9, "2147483648" }, { 11, "1.9" } })
                + R"(,"B2":)" + recordWith({ { 11, "-2147483649" } }) + R"(,"C3":)"
                + recordWith({ { 11, "3000000000" } }) + R"(,"D4":)" + recordWith({ { 11, "-1e30" } }) + "}}",
            Reading::Reads },
        { "numbers beyond 64 bits",
            R"({"planes":{"A1":)" + recordWith({ { 6, "123456789012345678901234567890" } }) + "}}",
            Reading::EitherWay },
        { "nesting deeper than the decoder takes", R"({"planes":{"A1":)" + good + R"(},"x":)" + deep + "}",
            Reading::Refuses },
        { "array answer", "[" + good + "]", Reading::Refuses },
        { "text answer", R"("planes")", Reading::Refuses },
        { "number answer", "42", Reading::Refuses },
        { "plane list", R"({"planes":[)" + good + "]}", Reading::Refuses },
        { "null plane table", R"({"planes":null})", Reading::Refuses },
        { "no plane table", R"({"ts":1})", Reading::Refuses },
        { "last plane table is not one", R"({"planes":{"A1":)" + good + R"(},"planes":[]})", Reading::Refuses },
        // Text that does not start with an object is read the general way, which takes the mark.
        { "byte order mark", "\xEF\xBB\xBF{\"planes\":{\"A1\":" + good + "}}", Reading::Reads },
        { "broken text", R"({"planes":{"A1":)" + good, Reading::Refuses },
        { "garbage after the answer", R"({"planes":{}} x)", Reading::Refuses },
        { "empty", "", Reading::Refuses },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value decoded = NSJSONSerialization::JSONObjectWithData(
            std::string_view(c.body), NSJSONSerialization::NSJSONReadingMutableContainers, nullptr);
        auto expected = KESTPlaneAnswer::fromJSONObject(decoded);
        auto read = KESTPlaneAnswer::decode(c.body);
        if (c.reading == Reading::Reads) {
            ASSERT_TRUE(read);
        } else if (c.reading == Reading::Refuses) {
            EXPECT_FALSE(read);
        }
        if (!read)
            continue;
        ASSERT_TRUE(expected);
        EXPECT_EQ(read->records(), expected->records());
        // Read where they lie, with other bytes after them, the bytes give the same.
        std::string room = c.body + std::string(JSONReader::kReadInPlacePadding, '9');
        auto inPlace
            = KESTPlaneAnswer::decode(std::string_view(room.data(), c.body.size()), JSONReader::kReadInPlacePadding);
        ASSERT_TRUE(inPlace);
        EXPECT_EQ(inPlace->records(), expected->records());
    }

    // Spot checks of the conversions both readers share.
    auto odd = KESTPlaneAnswer::decode(R"({"planes":{"A1":)" + recordWith({ { 4, "true" }, { 11, "1.9" } })
        + R"(,"A1":)" + recordWith({ { 4, "true" }, { 11, "1.9" }, { 3, R"("Zürich")" } }) + R"(,"B2":["short"]}})");
    ASSERT_TRUE(odd);
    auto oddRecords = odd->records();
    ASSERT_EQ(oddRecords.size(), 2u);
    EXPECT_EQ(oddRecords[0].adshex, "A1");
    ASSERT_TRUE(oddRecords[0].fields);
    EXPECT_EQ(oddRecords[0].fields->lat, 1.0);
    EXPECT_EQ(oddRecords[0].fields->dataType, 1);
    EXPECT_EQ(oddRecords[0].fields->callsign, "Zürich");
    EXPECT_FALSE(oddRecords[1].fields);
}

// In a table of thousands of planes, every repeated key keeps the place it first had and the
// value it last had, wherever its repeats lie and whatever its length; the keys after a repeat
// keep their order, and a bad record stays with its key as it moves up.
TEST(KESTPlaneAnswer, ManyKeysKeepTheirFirstPlaceAndLastValue)
{
    // Plane n's key, in the form the case gives it.
    auto hexKey = [](size_t n) {
        char key[8];
        std::snprintf(key, sizeof key, "%06zX", 0x400000 + n * 7919 % 0x3FFFFF);
        return std::string(key);
    };
    auto anyLengthKey
        = [](size_t n) { return std::string(n % 41, char('a' + n % 26)) + (n == 0 ? "" : std::to_string(n / 41)); };
    std::string outOfRange = recordWith({ { 6, "1e400" } });
    struct Case {
        const char* name;
        size_t planes;
        std::function<std::string(size_t)> key;
        // Whether plane n repeats the key of an earlier one (it then gives the earlier key), and
        // whether its record is one no decoder takes.
        std::function<std::optional<size_t>(size_t)> repeats;
        std::function<bool(size_t)> bad;
    };
    auto none = [](size_t) { return std::optional<size_t>(); };
    auto noneBad = [](size_t) { return false; };
    const Case cases[] = {
        { "distinct hex keys", 20000, hexKey, none, noneBad },
        { "every seventh plane repeats one listed far before", 20000, hexKey,
            [](size_t n) { return n % 7 == 3 && n > 5000 ? std::optional<size_t>(n - 5000) : std::nullopt; }, noneBad },
        { "one key repeated throughout", 5000, hexKey,
            [](size_t n) { return n % 10 == 9 ? std::optional<size_t>(4) : std::nullopt; }, noneBad },
        { "keys of every length up to forty bytes, the empty one too", 6000, anyLengthKey,
            [](size_t n) { return n % 13 == 12 ? std::optional<size_t>(n / 2) : std::nullopt; }, noneBad },
        { "repeats around bad records", 6000, hexKey,
            [](size_t n) { return n % 11 == 10 ? std::optional<size_t>(n - 10 + n % 3) : std::nullopt; },
            [](size_t n) { return n % 17 == 1 || n % 23 == 0; } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer, and the same answer as a decoder takes it: the bad records as null.
        std::string body = R"({"planes":{)";
        std::string sound = body;
        for (size_t n = 0; n < c.planes; ++n) {
            std::string key = "\"" + c.key(c.repeats(n).value_or(n)) + "\":";
            std::string record = recordWith({ { 4, std::to_string(n) } });
            body += (n ? "," : "") + key + (c.bad(n) ? outOfRange : record);
            sound += (n ? "," : "") + key + (c.bad(n) ? "null" : record);
        }
        body += "}}";
        sound += "}}";
        auto expected = KESTPlaneAnswer::fromJSONObject(decode(sound));
        ASSERT_TRUE(expected);
        auto read = KESTPlaneAnswer::decode(body);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->records(), expected->records());
    }
}

// One record that no decoder takes (a number out of range, text that is not UTF-8) costs that
// record alone: it reads as malformed, or is left out when its key is the bad part, and the
// others read as the same answer without it would. A refusal outside the records still refuses
// the whole answer.
TEST(KESTPlaneAnswer, BadRecordsCostOnlyThemselves)
{
    std::string good = recordWith({});
    std::string outOfRange = recordWith({ { 6, "1e400" } });
    std::string badText = recordWith({ { 3, "\"B\xC3\x28\"" } });
    struct Case {
        const char* name;
        std::string body;
        // The same answer as a decoder takes it: the bad records as null, bad keys left out.
        std::string sound;
        std::vector<std::string> unreadableKeys;
    };
    const Case cases[] = {
        { "number out of range", R"({"planes":{"A1":)" + good + R"(,"B2":)" + outOfRange + "}}",
            R"({"planes":{"A1":)" + good + R"(,"B2":null}})", {} },
        { "text that is not UTF-8", R"({"planes":{"A1":)" + badText + R"(,"B2":)" + good + "}}",
            R"({"planes":{"A1":null,"B2":)" + good + "}}", {} },
        { "unpaired surrogate escape",
            R"({"planes":{"A1":)" + recordWith({ { 3, R"("\ud800x")" } }) + R"(,"B2":)" + good + "}}",
            R"({"planes":{"A1":null,"B2":)" + good + "}}", {} },
        { "key that is not UTF-8",
            "{\"planes\":{\"C\xFF"
            "3\":"
                + good + R"(,"B2":)" + good + "}}",
            R"({"planes":{"B2":)" + good + "}}", { "C\\xFF3" } },
        { "a mix, with other fields around the table",
            "{\"ts\":1, \"planes\" : {\"A1\":" + outOfRange + ", \"B2\":" + good + ",\"C\xC3\x28\":" + good + ",\"D4\":"
                + badText + ",\"E5\":[1,[2,{\"x\":\"]}\"}]," + good.substr(1) + ",\"A1\":" + good + "},\"more\":[{}]}",
            R"({"planes":{"A1":null,"B2":)" + good + R"(,"D4":null,"E5":[1,[2,{"x":"]}"}],)" + good.substr(1)
                + R"(,"A1":)" + good + "}}",
            { "C\\xC3(" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto expected = KESTPlaneAnswer::fromJSONObject(decode(c.sound));
        ASSERT_TRUE(expected);
        auto read = KESTPlaneAnswer::decode(c.body);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->records(), expected->records());
        EXPECT_EQ(read->unreadableKeys(), c.unreadableKeys);
    }

    const std::pair<const char*, std::string> refused[] = {
        { "out of range outside the table", R"({"ts":1e400,"planes":{"A1":)" + good + "}}" },
        { "broken text", R"({"planes":{"A1":)" + outOfRange },
        { "unclosed table", R"({"planes":{"A1":)" + outOfRange + "}" },
        { "garbage after the answer", R"({"planes":{"A1":)" + outOfRange + "}} x" },
        { "table that is a list", R"({"planes":[)" + outOfRange + "]}" },
        { "no table", R"({"other":{"A1":)" + outOfRange + "}}" },
    };
    for (const auto& [name, body] : refused) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(KESTPlaneAnswer::decode(body));
        // A refusal carries the general decoder's reason; JSON without a plane table has none.
        Ref<NSError> error, expected;
        EXPECT_FALSE(KESTPlaneAnswer::decode(body, 0, &error));
        NSJSONSerialization::JSONObjectWithData(body, 0, &expected);
        ASSERT_EQ(bool(error), bool(expected));
        if (error) {
            EXPECT_EQ(error->userInfo()[NSDebugDescriptionErrorKey], expected->userInfo()[NSDebugDescriptionErrorKey]);
        }
    }
    // Integers beyond 64 bits, which only the general decoder takes, read as it reads them beside
    // a bad record.
    std::string huge = recordWith({ { 6, "123456789012345678901234567890" }, { 9, "-99999999999999999999" } });
    auto read = KESTPlaneAnswer::decode(R"({"planes":{"A1":)" + huge + R"(,"B2":)" + outOfRange + "}}");
    auto expected = KESTPlaneAnswer::fromJSONObject(decode(R"({"planes":{"A1":)" + huge + R"(,"B2":null}})"));
    ASSERT_TRUE(read);
    ASSERT_TRUE(expected);
    EXPECT_EQ(read->records(), expected->records());
}

// Text that breaks JSON's grammar anywhere is refused as the general decoder refuses it, even
// when the answer also holds a record the general decoder would skip alone; text that keeps the
// grammar reads as the general decoder reads it. Each case is taken as it is and with a record
// holding a number out of range put first in the plane table.
TEST(KESTPlaneAnswer, TextThatIsNotJSONIsRefusedAsTheGeneralDecoderRefusesIt)
{
    std::string good = recordWith({});
    auto table = [](const std::string& records) { return R"({"planes":{)" + records + "}}"; };
    auto one = [&](const std::string& record) { return table(R"("A1":)" + record); };
    auto deep = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    struct Case {
        const char* name;
        std::string body;
    };
    const Case cases[] = {
        // Commas.
        { "missing comma inside a record",
            R"({"planes":{"A1":["B738","LHR-JFK","G-ABC"0,0,D9,450,138850,"BA1"],"N":null}})" },
        { "missing comma between fields", one(recordWith({ { 4, "51.5 -1.5" } }, 12)) },
        { "missing comma between records", table(R"("A1":)" + good + R"( "B2":)" + good) },
        { "missing comma between answer fields", R"({"ts":1 "planes":{"A1":)" + good + "}}" },
        { "trailing comma in a record", one(good.substr(0, good.size() - 1) + ",]") },
        { "trailing comma in the table", table(R"("A1":)" + good + ",") },
        { "trailing comma in the answer", R"({"planes":{"A1":)" + good + "},}" },
        { "leading comma in a record", one("[," + good.substr(1)) },
        { "double comma in a record", one(recordWith({ { 4, ",51.5" } })) },
        { "comma instead of a value in the table", table(R"("A1":,"B2":)" + good) },
        // Colons.
        { "missing colon", table(R"("A1" )" + good) },
        { "double colon", table(R"("A1"::)" + good) },
        { "colon inside a record", one(recordWith({ { 4, "51:5" } })) },
        { "colon in an object's value", one(recordWith({ { 12, R"({"x":1:2})" } })) },
        // Brackets.
        { "record closed by a brace", one(good.substr(0, good.size() - 1) + "}") },
        { "unclosed record", table(R"("A1":)" + good.substr(0, good.size() - 1)) },
        { "extra bracket after a record", one(good + "]") },
        { "unclosed object inside a record", one(recordWith({ { 12, R"({"x":1)" } })) },
        { "object with a bare key inside a record", one(recordWith({ { 12, R"({x:1})" } })) },
        { "bare key in the table", table("A1:" + good) },
        { "number as a key", table("1:" + good) },
        { "single-quoted key", table("'A1':" + good) },
        // Literals.
        { "bare token in a record", one(recordWith({ { 6, "D9" } })) },
        { "true misspelt", one(recordWith({ { 4, "tru" } })) },
        { "true capitalised", one(recordWith({ { 4, "True" } })) },
        { "false run on", one(recordWith({ { 4, "falsey" } })) },
        { "null cut short", table(R"("A1":nul)") },
        { "null capitalised", table(R"("A1":NULL)") },
        { "not a number", one(recordWith({ { 4, "NaN" } })) },
        { "infinity", one(recordWith({ { 4, "Infinity" } })) },
        // Numbers.
        { "leading zero", one(recordWith({ { 6, "035000" } })) },
        { "negative leading zero", one(recordWith({ { 6, "-01" } })) },
        { "plus sign", one(recordWith({ { 6, "+1" } })) },
        { "bare leading point", one(recordWith({ { 4, ".5" } })) },
        { "bare trailing point", one(recordWith({ { 4, "51." } })) },
        { "point before an exponent", one(recordWith({ { 4, "1.e5" } })) },
        { "empty exponent", one(recordWith({ { 4, "1e" } })) },
        { "signed empty exponent", one(recordWith({ { 4, "1e+" } })) },
        { "lone minus", one(recordWith({ { 4, "-" } })) },
        { "double minus", one(recordWith({ { 4, "--1" } })) },
        { "hexadecimal", one(recordWith({ { 4, "0x10" } })) },
        { "digit separator", one(recordWith({ { 6, "35_000" } })) },
        // Strings.
        { "unknown escape", one(recordWith({ { 3, R"("B\x41")" } })) },
        { "single-quote escape", one(recordWith({ { 3, R"("B\'")" } })) },
        { "short unicode escape", one(recordWith({ { 3, R"("\u12")" } })) },
        { "unicode escape that is not hexadecimal", one(recordWith({ { 3, R"("\uZZZZ")" } })) },
        { "raw control character", one(recordWith({ { 3, "\"BA\x01W\"" } })) },
        { "raw line feed", one(recordWith({ { 3, "\"BA\nW\"" } })) },
        { "raw tab", one(recordWith({ { 3, "\"BA\tW\"" } })) },
        { "raw control character in a key",
            table("\"A\x1F"
                  "1\":"
                + good) },
        { "raw control character outside the table", "{\"x\":\"\x02\",\"planes\":{\"A1\":" + good + "}}" },
        { "unterminated string", one(recordWith({ { 12, R"("BA1)" } })) },
        { "escaped closing quote", one(recordWith({ { 12, R"("BA1\")" } })) },
        { "single-quoted string", one(recordWith({ { 3, "'BAW1'" } })) },
        // Around the answer.
        { "trailing garbage", one(good) + " x" },
        { "extra brace after the answer", one(good) + "}" },
        { "second answer", one(good) + "{}" },
        { "comment", table(R"("A1":/* x */)" + good) },
        { "nesting deeper than the decoder takes", one(recordWith({ { 12, deep(600) } })) },
        { "nesting deeper than the decoder takes by one", one(recordWith({ { 12, deep(510) } })) },
        // Text that keeps the grammar.
        { "nesting as deep as the decoder takes", one(recordWith({ { 12, deep(509) } })) },
        { "delete character and escapes",
            one(recordWith({ { 3, "\"B\x7F\\/\\b\\f\\n\\r\\t\\\\\"" }, { 12, R"("\u00E9\uD83D\uDE00")" } })) },
        { "numbers at the edge of the grammar",
            one(recordWith({ { 4, "-0" }, { 5, "0.5e-2" }, { 6, "1E+2" }, { 7, "-0.0e0" }, { 8, "9e0" } })) },
        { "whitespace everywhere",
            " \t\r\n{ \"planes\" : { \"A1\" : [ \"B738\" , \"R\" , \"G\" , \"C\" , 1 , 2 , 3 , 4 , 5 , 6 , \"S\" , 0 ,"
            " \"F\" ] , \"B2\" : [ ] } } \n" },
        { "repeated keys", table(R"("A1":)" + good + R"(,"":)" + good + R"(,"A1":)" + recordWith({ { 4, "1" } })) },
        { "objects and literals among the extra fields",
            one(good.substr(0, good.size() - 1) + R"(,{"a":[true,false,null,{}],"b":{"c":[]}},[[]]])") },
    };
    std::string outOfRange = recordWith({ { 6, "1e400" } });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto general = KESTPlaneAnswer::fromJSONObject(decode(c.body));
        auto read = KESTPlaneAnswer::decode(c.body);
        if (!general) {
            EXPECT_FALSE(read);
        } else {
            ASSERT_TRUE(read);
            EXPECT_EQ(read->records(), general->records());
        }

        // With a record the general decoder skips alone, the same: a text that is not JSON is
        // refused whatever else it holds.
        size_t at = c.body.find(R"({"planes":{)");
        if (at == std::string::npos)
            continue;
        auto withRecord = [&](const std::string& record) {
            std::string body = c.body;
            body.insert(at + std::string_view(R"({"planes":{)").size(), R"("Z9":)" + record + ",");
            return body;
        };
        auto sound = KESTPlaneAnswer::fromJSONObject(decode(withRecord("null")));
        auto readBeside = KESTPlaneAnswer::decode(withRecord(outOfRange));
        EXPECT_EQ(bool(readBeside), bool(general));
        if (readBeside && sound) {
            EXPECT_EQ(readBeside->records(), sound->records());
        }
    }
}

// A raw NUL byte is no part of JSON text: an answer holding one is refused, not read up to it.
TEST(KESTPlaneAnswer, AnswersHoldingARawNULAreRefused)
{
    std::string good = R"({"planes":{"A1":)" + recordWith({}) + "}}";
    using namespace std::string_literals;
    const std::string cases[] = {
        good + "\0this is not json"s,
        good + "\0"s,
        good + " \0{\"planes\":{}}"s,
        "\0"s + good,
        good.substr(0, good.size() - 1) + "\0}"s,
    };
    for (const auto& body : cases) {
        SCOPED_TRACE(::testing::PrintToString(body));
        Ref<NSError> error;
        EXPECT_FALSE(KESTPlaneAnswer::decode(body, 0, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), NSJSONSerialization::NSJSONErrorCode);
    }
}

// A poll answer read straight from its bytes leaves the working set, the published set and the
// log as the decoded answer does: skipped records, the scheduled-flight filter, dropped planes.
TEST_F(KESTLiveDataManagerTest, PollAnswersReadFromTheirBytesMergeAsDecodedOnesDo)
{
    struct Step {
        std::string body;
        bool full;
        int faa;
    };
    const Step steps[] = {
        { R"({"planes":{"A1":)" + planeJSON("BAW1", 51) + R"(,"B2":)" + planeJSON("DLH2", 52) + R"(,"S3":)"
                + planeJSON("SCH3", 53, 1) + R"(,"X4":["short"],"A1":)" + planeJSON("BAW1", 51.25) + "}}",
            true, 0 },
        { R"({"planes":{"C3":)" + planeJSON("AFR3", 48) + R"(,"B2":)" + planeJSON("DLH2", 52.5) + "}}", false, 0 },
        { R"({"planes":{"C3":)" + planeJSON("AFR3", 47) + R"(,"S3":)" + planeJSON("SCH3", 53, 1) + R"(,"B2":null}})",
            true, 1 },
        { R"({"planes":{"S3":)" + planeJSON("SCH3", 54, 1) + "}}", true, 1 },
    };
    auto other = KESTLiveDataManager::init();
    auto snapshot = [](const Ref<KESTLiveDataManager>& m) {
        std::vector<std::pair<std::string, KESTPlane::Fields>> planes;
        for (const auto& plane : m->unfilteredPlaneArray())
            planes.emplace_back(plane->adshex(), plane->fields());
        std::sort(planes.begin(), planes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return planes;
    };
    // With the service clock, as the service sends it: the logs hold the records' lines only.
    auto response = NSHTTPURLResponse::initWithURLStatusCodeHTTPVersionHeaderFields(
        NSURL::URLWithString(kBase), 200, "HTTP/1.1", { { "X-VX-S-TIME", "1388534390" } });
    for (const auto& step : steps) {
        SCOPED_TRACE(step.body);
        KESTSettingsManager::sharedInstance()->setFaaData(step.faa);
        int successes = 0;
        std::vector<std::string> readMessages;
        {
            LogCapture readLogs;
            EXPECT_TRUE(manager->handlePlaneResponse(
                response, Value::data(step.body.data(), step.body.size()), nullptr, step.full, [&] { ++successes; },
                nullptr, nullptr));
            drainAll();
            readMessages = readLogs.messages();
        }
        LogCapture decodedLogs;
        other->parsePlaneDataResponse(decode(step.body), step.full, nullptr, nullptr);
        drainAll();
        EXPECT_EQ(successes, 1);
        EXPECT_EQ(snapshot(manager), snapshot(other));
        EXPECT_EQ(readMessages, decodedLogs.messages());
    }
    // Each step is posted by both managers.
    EXPECT_EQ(deltaFlags, std::vector<bool>({ false, false, true, true, false, false, false, false }));
    EXPECT_EQ(hexes(), std::vector<std::string>({ "S3" }));
    other->invalidateTimers();

    // Answers the direct reading refuses go the general way, with its outcomes.
    struct Refused {
        std::string body;
        const char* outcome; // "merged", "failure" (no plane table) or "failed" (not JSON)
    };
    const Refused refused[] = {
        { "\xEF\xBB\xBF{\"planes\":{\"Q9\":" + planeJSON("BOM9", 50) + "}}", "merged" },
        { R"({"planes":[]})", "failure" },
        { R"({"planes":{)", "failed" },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.body);
        std::string outcome = "none";
        manager->handlePlaneResponse(
            response, Value::data(c.body.data(), c.body.size()), nullptr, true, [&] { outcome = "merged"; },
            [&] { outcome = "failure"; }, [&](const Ref<NSURLResponse>&, const Ref<NSError>&) { outcome = "failed"; });
        drainAll();
        EXPECT_EQ(outcome, c.outcome);
    }
    EXPECT_TRUE(manager->planeWithADSHEX("Q9"));
}

// Each poll gathers its answer into the body buffer of the last poll of its kind, handed back
// once that answer had been read: after the first answers the polls need no new memory for their
// bodies. Full and delta polls keep a buffer each, as one of each may be on its way at once.
TEST_F(KESTLiveDataManagerTest, PollsGatherTheirAnswersIntoTheBodyBufferOfTheLastPollOfTheirKind)
{
    auto map = std::make_shared<MapBounds>();
    manager->setDelegate(map);
    struct Step {
        bool full;
        int planes;
    };
    const Step steps[] = { { true, 300 }, { false, 40 }, { true, 250 }, { false, 30 }, { true, 300 }, { false, 40 } };
    std::optional<std::pair<const void*, size_t>> first[2];
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(index++);
        std::string body = R"({"planes":{)";
        for (int n = 0; n < step.planes; ++n)
            body += (n ? ",\"" : "\"") + std::to_string(step.full ? 100000 + n : 200000 + n)
                + "\":" + planeJSON("BAW" + std::to_string(n), 51);
        body += "}}";
        URLStubs answers;
        answers.add(pollAnswer(step.full, 0, body));
        clock.advance(6);
        manager->cacheDeviceUTCTimestamp();
        if (step.full)
            manager->performFullPoll();
        else
            manager->performDeltaPoll();
        drainAll();
        ASSERT_EQ(answers.allRequests().size(), 1u);
        EXPECT_TRUE(manager->planeWithADSHEX(std::to_string(step.full ? 100000 : 200000)));

        auto kept = manager->answerBodyBufferForTesting(step.full);
        ASSERT_NE(kept.first, nullptr);
        EXPECT_GE(kept.second, body.size() + JSONReader::kReadInPlacePadding);
        auto& firstOfKind = first[step.full ? 1 : 0];
        if (!firstOfKind)
            firstOfKind = kept;
        else
            EXPECT_EQ(kept, *firstOfKind);
    }
    EXPECT_NE(first[0]->first, first[1]->first);
}

// An answer read from bytes lists its entries in the room of the last answer dropped: after the
// first answers, reading a poll's answer takes no new memory for its list. An answer read while
// that one is held gets a list of its own.
TEST(KESTPlaneAnswer, ListsItsEntriesInTheRoomOfTheLastAnswerDropped)
{
    auto body = [](int planes, const std::string& prefix) {
        std::string text = R"({"planes":{)";
        for (int n = 0; n < planes; ++n)
            text += (n ? ",\"" : "\"") + prefix + std::to_string(n) + "\":" + planeJSON("BAW" + std::to_string(n), 51);
        return text + "}}";
    };
    size_t room = 0;
    {
        auto large = KESTPlaneAnswer::decode(body(300, "L"));
        ASSERT_TRUE(large);
        ASSERT_EQ(large->size(), 300u);
        room = large->entryRoomForTesting();
    }
    auto small = KESTPlaneAnswer::decode(body(20, "S"));
    ASSERT_TRUE(small);
    ASSERT_EQ(small->size(), 20u);
    EXPECT_EQ(small->key(19), "S19");
    EXPECT_EQ(small->entryRoomForTesting(), room);
    auto other = KESTPlaneAnswer::decode(body(10, "O"));
    ASSERT_TRUE(other);
    ASSERT_EQ(other->size(), 10u);
    EXPECT_EQ(other->key(9), "O9");
    EXPECT_EQ(other->entryRoomForTesting(), 10u);
}

namespace {

TEST_F(KESTLiveDataManagerTest, FailedPollsAreLoggedWithTheirReasonAndKeepTheLastGoodPlanes)
{
    auto map = std::make_shared<MapBounds>();
    manager->setDelegate(map);
    parse(R"({"planes":{"A1":)" + planeJSON("BAW1", 51) + R"(,"B2":)" + planeJSON("DLH2", 52) + "}}", true);
    ASSERT_EQ(hexes(), std::vector<std::string>({ "A1", "B2" }));

    std::string badNumber = planeJSON("BAW1", 51);
    badNumber.replace(badNumber.find("35000"), 5, "1e400");
    struct Case {
        const char* name;
        std::string body;
        int32_t status;
        std::optional<int32_t> transportError;
        const char* reason; // what the one failure line holds
    } cases[] = {
        { "server error", "oops", 500, std::nullopt, "HTTP status 500" },
        { "truncated JSON", R"({"planes":{"A1":)", 200, std::nullopt, "NSCocoaErrorDomain 3840: " },
        { "HTML page", "<html><body>Busy</body></html>", 200, std::nullopt,
            "an HTML page where the feed was expected: NSCocoaErrorDomain 3840: " },
        { "HTML page after white space", "\r\n  <!DOCTYPE html><html></html>", 200, std::nullopt,
            "an HTML page where the feed was expected: NSCocoaErrorDomain 3840: " },
        { "an XML error is not called a page", "<?xml version=\"1.0\"?><error/>", 200, std::nullopt,
            "NSCocoaErrorDomain 3840: " },
        { "number out of range outside the plane table", R"({"ts":1e400,"planes":{"A1":)" + badNumber + "}}", 200,
            std::nullopt, "NSCocoaErrorDomain 3840: Invalid value around character 10." },
        { "invalid UTF-8 outside the plane table", R"({"x":"B)" + std::string("\xC3\x28") + R"(","planes":{}})", 200,
            std::nullopt, "NSCocoaErrorDomain 3840: Unable to convert data to string around character 7." },
        { "connection refused", "", 200, NSURLErrorCannotConnectToHost, "NSURLErrorDomain -1004: " },
        { "no plane table", R"({"planes":[]})", 200, std::nullopt, "the answer holds no plane table" },
        { "far too large", std::string(KESTLiveDataManager::kMaximumPlaneAnswerBytes + 1, ' '), 200, std::nullopt,
            "NSURLErrorDomain -1103: resource exceeds maximum size" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A minute apart, so the rate limit lets each one through.
        clock.advance(61);
        URLStubSpec spec = answer(kBase, c.body, c.status);
        spec.errorCode = c.transportError;
        stubs.add(spec);
        LogCapture logs;
        manager->performDeltaPoll();
        drainAll();
        EXPECT_EQ(logged(logs, "Live feed poll failed: "), 1u) << ::testing::PrintToString(logs.messages());
        EXPECT_EQ(logged(logs, std::string("Live feed poll failed: ") + c.reason), 1u)
            << ::testing::PrintToString(logs.messages());
        EXPECT_EQ(logged(logs, "Empty webservice response detected"), 0u);
        EXPECT_EQ(hexes(), std::vector<std::string>({ "A1", "B2" }));
    }

    // Within a minute of the last line, failures are counted, not logged; the next line says so.
    LogCapture logs;
    stubs.add(answer(kBase, "oops", 503));
    clock.advance(61);
    for (int poll = 0; poll < 3; ++poll) {
        manager->performDeltaPoll();
        drainAll();
        clock.advance(10);
    }
    clock.advance(40);
    manager->performDeltaPoll();
    drainAll();
    EXPECT_EQ(logs.messages(),
        std::vector<std::string>({ "Live feed poll failed: HTTP status 503",
            "Live feed poll failed: HTTP status 503 (2 more failed polls since the last report)" }));

    // An empty answer is named as the feed's failed poll, once.
    logs.clear();
    clock.advance(61);
    stubs.add(answer(kBase, ""));
    manager->performDeltaPoll();
    drainAll();
    EXPECT_EQ(
        logs.messages(), std::vector<std::string>({ "Live feed poll failed: Empty webservice response detected" }));
    EXPECT_EQ(hexes(), std::vector<std::string>({ "A1", "B2" }));
}

// An outage is logged when it starts, however soon after the last one, and again when polling
// recovers, with the number of polls that failed in between.
TEST_F(KESTLiveDataManagerTest, AnOutageIsLoggedWhenItStartsAndWhenPollingRecovers)
{
    auto map = std::make_shared<MapBounds>();
    manager->setDelegate(map);
    std::string good = R"({"planes":{"A1":)" + planeJSON("BAW1", 51) + "}}";
    // Each poll at the given second answers with the status; only the feed's poll lines count.
    struct Poll {
        double at;
        int32_t status;
    } polls[]
        = { { 0, 200 }, { 10, 503 }, { 20, 503 }, { 30, 503 }, { 40, 200 }, { 50, 200 }, { 60, 500 }, { 70, 200 } };
    LogCapture logs;
    double now = 0;
    for (const auto& poll : polls) {
        clock.advance(poll.at - now);
        now = poll.at;
        stubs.add(answer(kBase, poll.status == 200 ? good : std::string("down"), poll.status));
        manager->performDeltaPoll();
        drainAll();
    }
    std::vector<std::string> lines;
    for (const auto& message : logs.messages()) {
        if (message.rfind("Live feed poll", 0) == 0)
            lines.push_back(message);
    }
    EXPECT_EQ(lines,
        std::vector<std::string>(
            { "Live feed poll failed: HTTP status 503", "Live feed polling recovered after 3 failed polls",
                "Live feed poll failed: HTTP status 500", "Live feed polling recovered after 1 failed poll" }));
    EXPECT_EQ(hexes(), std::vector<std::string>({ "A1" }));
}

// Poll answers with bad records keep every good one; each bad plane is named once in the log and
// keeps its earlier data, even through full answers.
TEST_F(KESTLiveDataManagerTest, PollAnswersKeepTheirGoodRecordsAndNameEachBadPlaneOnce)
{
    auto map = std::make_shared<MapBounds>();
    manager->setDelegate(map);
    parse(R"({"planes":{"A1":)" + planeJSON("BAW1", 51) + R"(,"B2":)" + planeJSON("DLH2", 52) + "}}", true);

    auto withAltitude = [](std::string record, const std::string& altitude) {
        return record.replace(record.find("35000"), 5, altitude);
    };
    std::string outOfRange = withAltitude(planeJSON("BAW1", 60), "1e400");
    std::string badText = planeJSON("DLH\xC3\x28", 61);
    struct Case {
        const char* name;
        std::string body;
        bool full;
        std::vector<std::string> hexes;
        double latA1, latB2;
        std::vector<std::string> named; // the planes the log names
    };
    const Case cases[] = {
        { "number out of range", R"({"planes":{"A1":)" + outOfRange + R"(,"B2":)" + planeJSON("DLH2", 53) + "}}", true,
            { "A1", "B2" }, 51, 53, { "A1" } },
        { "text that is not UTF-8", R"({"planes":{"A1":)" + planeJSON("BAW1", 54) + R"(,"B2":)" + badText + "}}", false,
            { "A1", "B2" }, 54, 53, { "B2" } },
        { "a mix, again",
            "{\"planes\":{\"A1\":" + outOfRange + ",\"B2\":" + badText + ",\"C3\":" + planeJSON("AFR3", 48)
                + ",\"D\xFF"
                  "4\":"
                + planeJSON("KLM4", 47) + "}}",
            true, { "A1", "B2", "C3" }, 54, 53, { "D\\xFF4" } },
    };
    auto response = NSHTTPURLResponse::initWithURLStatusCodeHTTPVersionHeaderFields(
        NSURL::URLWithString(kBase), 200, "HTTP/1.1", { { "X-VX-S-TIME", "1388534390" } });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture logs;
        int successes = 0;
        EXPECT_TRUE(manager->handlePlaneResponse(
            response, Value::data(c.body.data(), c.body.size()), nullptr, c.full, [&] { ++successes; }, nullptr,
            nullptr));
        drainAll();
        EXPECT_EQ(successes, 1);
        EXPECT_EQ(hexes(), c.hexes);
        EXPECT_DOUBLE_EQ(manager->planeWithADSHEX("A1")->lat(), c.latA1);
        EXPECT_DOUBLE_EQ(manager->planeWithADSHEX("B2")->lat(), c.latB2);
        std::vector<std::string> expected;
        for (const auto& hex : c.named)
            expected.push_back("Skipping malformed plane record " + hex);
        EXPECT_EQ(logs.messages(), expected);
        EXPECT_EQ(logged(logs, "Live feed poll failed"), 0u);
    }

    // An answer whose every record is bad names a few planes and counts the rest; later
    // answers name the others, each once.
    std::string nulled = "{\"planes\":{";
    for (int i = 0; i < 25; ++i)
        nulled += (i ? ",\"N" : "\"N") + std::to_string(i)
            + "\":[null,null,null,null,null,null,null,null,null,null,null,null,null]";
    nulled += "}}";
    std::vector<std::string> lines;
    for (int answer = 0; answer < 4; ++answer) {
        LogCapture logs;
        manager->handlePlaneResponse(
            response, Value::data(nulled.data(), nulled.size()), nullptr, false, nullptr, nullptr, nullptr);
        drainAll();
        auto messages = logs.messages();
        lines.insert(lines.end(), messages.begin(), messages.end());
    }
    std::vector<std::string> expected;
    for (int i = 0; i < 25; ++i) {
        expected.push_back("Skipping malformed plane record N" + std::to_string(i));
        if (i == 9)
            expected.push_back("Skipping 15 more malformed plane records");
        if (i == 19)
            expected.push_back("Skipping 5 more malformed plane records");
    }
    EXPECT_EQ(lines, expected);
}

// A service time far from the answer's reports is a wrong header, not the service's clock: it
// is taken as missing, and the clock offset stays, even when the device's clock has been set
// off by as much and agrees with it. One near the reports is taken even when the device's clock
// has been set far off.
TEST_F(KESTLiveDataManagerTest, AServiceTimeFarFromTheDeviceAndTheReportsIsNotTaken)
{
    // The plane is reported at 1388534390.
    std::string body = R"({"planes":{"A1":)" + planeJSON("BAW1", 51) + "}}";
    const std::string empty = R"({"planes":{}})";
    constexpr double kReport = 1388534390;
    struct Step {
        const char* name;
        double deviceSet; // added to the device's clock before the answer
        std::function<std::string()> header;
        bool taken;
        bool withReports = true; // else an answer without planes, judged by the device's clock
    };
    auto fromDevice
        = [](double offset) { return [offset] { return Value(Clock::wallTime() + offset).stringValue(); }; };
    auto fixed = [](std::string text) { return [text] { return text; }; };
    const Step steps[] = {
        { "3 s behind the device", 0, fromDevice(-3), true },
        { "1e300", 0, fixed("1e300"), false },
        { "-5", 0, fixed("-5"), false },
        { "an hour behind", 0, fromDevice(-3600), false },
        { "an hour ahead", 0, fromDevice(3600), false },
        { "8 s behind the device", 0, fromDevice(-8), true },
        { "device set 3 h ahead, service near the report", 3 * 3600.0, fixed(Value(kReport + 70).stringValue()), true },
        { "device set 3 h ahead, service far from both", 0, fixed(Value(kReport - 7200).stringValue()), false },
        { "device set an hour behind, service an hour behind too", -4 * 3600.0, fromDevice(-3), false },
        { "no reports, service an hour from the device", 0, fromDevice(-3600), false, false },
        { "no reports, service near the device", 0, fromDevice(-5), true, false },
    };
    double expected = manager->serverTime();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // A minute apart, so that each missing clock is logged.
        clock.advance(61);
        if (step.deviceSet != 0)
            clock.clock().setWallTime(Clock::wallTime() + step.deviceSet);
        std::string header = step.header();
        auto response = NSHTTPURLResponse::initWithURLStatusCodeHTTPVersionHeaderFields(
            NSURL::URLWithString(kBase), 200, "HTTP/1.1", { { "X-VX-S-TIME", header } });
        LogCapture logs;
        int successes = 0;
        const std::string& sent = step.withReports ? body : empty;
        EXPECT_TRUE(manager->handlePlaneResponse(
            response, Value::data(sent.data(), sent.size()), nullptr, true, [&] { ++successes; }, nullptr, nullptr));
        drainAll();
        EXPECT_EQ(successes, 1);
        // A header not taken leaves the service's clock where it was, so its offset from the
        // device moves by as much as the device's clock was set.
        if (step.taken)
            expected = std::trunc(Clock::wallTime() - std::stod(header));
        else
            expected += step.deviceSet;
        EXPECT_EQ(manager->serverTime(), expected);
        EXPECT_EQ(logged(logs, "Live feed answer without the service clock"), step.taken ? 0u : 1u);
    }
}

// A live-feed answer that never ends is cut once it passes the feed's limit: one line names the
// address and the limit, the planes stay and the next poll works. The same holds while the manager's network queue is
// busy and the answer's first pieces wait for it (the transfer is held back until the queue reads them).
TEST_F(KESTLiveDataManagerTest, AnEndlessFeedAnswerIsCutAtItsLimit)
{
    auto map = std::make_shared<MapBounds>();
    manager->setDelegate(map);
    LoopbackServer server;
    for (bool busy : { false, true }) {
        SCOPED_TRACE(busy ? "network queue busy" : "network queue idle");
        URLStubs answers(URLStubs::Unmatched::LoopbackToLoader);
        answers.add(answer(kBase, R"({"planes":{"A1":)" + planeJSON("BAW1", 51) + "}}"));
        KESTLiveDataManager::setServiceBaseURL(kBase);
        manager->performFullPoll();
        drainAll();
        ASSERT_EQ(hexes(), std::vector<std::string>({ "A1" }));
        clock.advance(10);

        std::mutex lock;
        std::vector<std::string> lines;
        auto previous = setNSLogSink([&](const std::string& line) {
            std::lock_guard guard(lock);
            lines.push_back(line);
        });
        // The queue is busy until the answer's first megabyte has gone out.
        if (busy) {
            manager->networkQueue()->addOperationWithBlock(
                [&] { EXPECT_TRUE(server.waitUntilLongBodiesSent(size_t(1) << 20, std::chrono::seconds(20))); });
        }
        KESTLiveDataManager::setServiceBaseURL(server.url("/endless/"));
        PeakMemory memory;
        manager->performDeltaPoll();
        drainAll();
        int64_t growth = memory.growth();
        setNSLogSink(previous);

        // The process's peak rises by the answer's limit and a few MB (the pieces on their way,
        // the loopback server's, which runs in this process) at most.
        std::printf("endless answer (%s): the process grew by %.1f MB\n", busy ? "busy" : "idle", double(growth) / 1e6);
#ifndef VX_UNDER_A_SANITIZER
        // A sanitizer's shadow memory grows with the memory the process touches.
        EXPECT_LE(growth, DownloadLimit::kLiveFeed + 8 * DownloadLimit::kMiB)
            << "the process grew by " << growth << " bytes";
#endif
        size_t refusals = 0;
        for (const auto& line : lines) {
            if (line.rfind("Refused the answer", 0) != 0)
                continue;
            ++refusals;
            EXPECT_EQ(line,
                "Refused the answer from " + server.url("/endless/") + "APPAPIv2/planeUpdate.php"
                    + ": its body went past the limit of 33554432 bytes");
        }
        EXPECT_EQ(refusals, 1u);
        EXPECT_EQ(hexes(), std::vector<std::string>({ "A1" }));

        // The next poll goes through.
        KESTLiveDataManager::setServiceBaseURL(kBase);
        answers.add(answer(kBase, R"({"planes":{"B2":)" + planeJSON("DLH2", 52) + "}}"));
        clock.advance(10);
        manager->performDeltaPoll();
        drainAll();
        EXPECT_EQ(hexes(), std::vector<std::string>({ "A1", "B2" }));
    }
}

// Answers without the service clock are logged, at most once a minute; an empty answer is
// logged as the feed's failed poll, under the same limit.
TEST_F(KESTLiveDataManagerTest, AnswersWithoutClockOrBodyAreLoggedOnceAMinute)
{
    auto map = std::make_shared<MapBounds>();
    manager->setDelegate(map);
    stubs.add(answer(kBase, R"({"planes":{"A1":)" + planeJSON("BAW1", 51) + "}}"));
    LogCapture logs;
    // Polls at 0, 25, 50 and 75 s: lines at 0 and 75 s.
    for (int poll = 0; poll < 4; ++poll) {
        manager->performDeltaPoll();
        drainAll();
        clock.advance(25);
    }
    EXPECT_EQ(logs.messages(),
        std::vector<std::string>({ "Live feed answer without the service clock (X-VX-S-TIME): keeping the clock "
                                   "offset of 0 s",
            "Live feed answer without the service clock (X-VX-S-TIME): keeping the clock offset of 0 s" }));
    EXPECT_EQ(hexes(), std::vector<std::string>({ "A1" }));

    logs.clear();
    stubs.add(answer(kBase, ""));
    for (int poll = 0; poll < 4; ++poll) {
        manager->performDeltaPoll();
        drainAll();
        clock.advance(25);
    }
    EXPECT_EQ(logs.messages(),
        std::vector<std::string>({ "Live feed poll failed: Empty webservice response detected",
            "Live feed poll failed: Empty webservice response detected (2 more failed polls since the last report)" }));
    EXPECT_EQ(hexes(), std::vector<std::string>({ "A1" }));
}

TEST_F(KESTLiveDataManagerTest, AStalledPollFailsWithinAMinuteAndTheNextTickPollsAgain)
{
    auto map = std::make_shared<MapBounds>();
    manager->setDelegate(map);
    parse(R"({"planes":{}})", true);
    // An answer that trickles in a byte every 20 s never goes idle long enough for the request
    // timeout; the whole poll is bounded all the same.
    URLStubSpec trickle = answer(kBase, std::string(1000, ' '));
    trickle.chunkSize = 1;
    trickle.chunkDelay = 20;
    auto stub = stubs.add(trickle);
    LogCapture logs;
    manager->startUpdateTimer();
    manager->handleTimerUpdate();
    clock.advance(16); // the first delta poll
    drainAll();
    ASSERT_EQ(stub->requestCount(), 1u);
    clock.advance(61);
    drainAll();
    EXPECT_EQ(logged(logs, "Live feed poll failed: NSURLErrorDomain -1001: "), 1u)
        << ::testing::PrintToString(logs.messages());
    EXPECT_GE(stub->requestCount(), 2u);
    manager->stopUpdateTimer();
}

// A poll that fails on its way is logged with its reason whichever transfer carried it, a
// foreground answer or a background download, timed out or cut off in its body; a background
// poll's handler hears that it failed.
TEST_F(KESTLiveDataManagerTest, AFailedPollIsLoggedWhicheverTransferCarriedIt)
{
    auto map = std::make_shared<MapBounds>();
    manager->setDelegate(map);
    struct Case {
        const char* name;
        bool background;
        int32_t error;
        std::optional<size_t> failAfterBytes;
    };
    const Case cases[] = {
        { "foreground, timed out", false, NSURLErrorTimedOut, std::nullopt },
        { "background, timed out", true, NSURLErrorTimedOut, std::nullopt },
        { "background, cut off in its body", true, NSURLErrorNetworkConnectionLost, 5 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        URLStubs failing;
        URLStubSpec spec = answer(kBase, R"({"planes":{}})");
        spec.errorCode = c.error;
        spec.failAfterBytes = c.failAfterBytes;
        failing.add(spec);
        // Past the minute within which one line stands for every failed poll.
        clock.advance(61);
        LogCapture logs;
        std::vector<int32_t> results;
        if (c.background)
            manager->performDeltaPollWithCompletionHandler([&](int32_t r) { results.push_back(r); });
        else
            manager->performDeltaPoll();
        drainAll();
        EXPECT_EQ(logged(logs, "Live feed poll failed: NSURLErrorDomain " + std::to_string(c.error) + ": "), 1u)
            << ::testing::PrintToString(logs.messages());
        EXPECT_EQ(results, c.background ? std::vector<int32_t>({ KESTFetchResultFailed }) : std::vector<int32_t>());
    }
}

TEST(KESTPlaneAnswer, TextFieldsAreBoundedToASaneLength)
{
    const std::string huge(200000, 'C');
    const std::string accented = std::string(63, 'a') + "\xC3\xA9"; // the cut falls inside "é"
    std::string body = R"({"planes":{"A1":["B738","LHR-JFK","G-ABCD",")" + huge
        + R"(",51,-1.5,35000,90,450,1388534390,"1234",0,")" + accented + R"("]}})";
    for (auto answer : { KESTPlaneAnswer::decode(body), KESTPlaneAnswer::fromJSONObject(decode(body)) }) {
        ASSERT_TRUE(answer);
        auto records = answer->records();
        ASSERT_EQ(records.size(), 1u);
        ASSERT_TRUE(records[0].fields);
        const auto& fields = *records[0].fields;
        EXPECT_EQ(fields.callsign, std::string(KESTPlaneAnswer::kMaximumTextFieldBytes, 'C'));
        EXPECT_EQ(fields.fltno, std::string(63, 'a'));
        EXPECT_EQ(fields.route, "LHR-JFK");
    }
}

} // namespace

// The time of the last answer goes into both polls' addresses percent-encoded: the service
// reads back the number's text, whatever its form ("1e+21" holds a "+", which a query reads as
// a space).
TEST_F(KESTLiveDataManagerTest, EscapesTheLastAnswersTimeInThePolls)
{
    auto stub = stubs.add(answer(kBase, R"({"planes":{}})"));
    auto map = std::make_shared<MapBounds>();
    manager->setDelegate(map);
    for (double answeredAt : { 1388534410.5, 1e21 }) {
        std::string text = Value(answeredAt).stringValue();
        SCOPED_TRACE(text);
        // Past the full poll's five-second throttle, which follows elapsed time.
        clock.advance(5);
        clock.clock().setWallTime(answeredAt);
        parse(R"({"planes":{}})", true);
        manager->performFullPoll();
        drainAll();
        manager->performDeltaPoll();
        drainAll();
        auto requests = stub->requests();
        ASSERT_GE(requests.size(), 2u);
        for (size_t i = requests.size() - 2; i < requests.size(); ++i) {
            auto address = RequestAddress::read(requests[i].url);
            EXPECT_FALSE(address.hasFragment);
            EXPECT_EQ(address.value("ts"), text) << requests[i].url;
            EXPECT_EQ(address.names(),
                i + 1 == requests.size()
                    ? std::vector<std::string>({ "routetype", "FAA", "ts", "bounds", "background" })
                    : std::vector<std::string>({ "routetype", "FAA", "ts", "background" }));
        }
    }
}

namespace {

// Which polls the one-second timer makes over `seconds` of elapsed time, as "second kind"
// entries, when the device's clock is set by `wallJump` seconds at second 40.
std::vector<std::string> timerPollsWithClockSet(ScopedVirtualClock& clock, double wallJump, int seconds)
{
    URLStubs stubs;
    auto full = stubs.add(answer(kBase, R"({"planes":{}})"));
    auto delta = stubs.add(
        answer(kBase, R"({"planes":{}})", 200, 0, [](const Ref<NSURLRequest>& r) { return queryHas(r, "bounds"); }));
    auto map = std::make_shared<MapBounds>();
    auto manager = KESTLiveDataManager::init();
    manager->setDelegate(map);
    manager->parsePlaneDataResponse(decode(R"({"planes":{}})"), true, nullptr, nullptr);
    drainAll();
    manager->startUpdateTimer();
    std::vector<std::string> polls;
    size_t fullCount = 0, deltaCount = 0;
    for (int second = 1; second <= seconds; ++second) {
        if (second == 40)
            clock.clock().setWallTime(Clock::wallTime() + wallJump);
        clock.advance(1);
        for (; fullCount < full->requestCount(); ++fullCount)
            polls.push_back(std::to_string(second) + " full");
        for (; deltaCount < delta->requestCount(); ++deltaCount)
            polls.push_back(std::to_string(second) + " delta");
    }
    manager->invalidateTimers();
    drainAll();
    return polls;
}

} // namespace

// The timer measures elapsed time, not the device's date: setting the clock back or forward
// (by the user, or by the network's time) neither stops the polls nor makes extra ones.
TEST_F(KESTLiveDataManagerTest, PollsKeepTheirCadenceWhenTheDeviceClockIsSet)
{
    auto expected = timerPollsWithClockSet(clock, 0, 300);
    // A delta poll every 16 ticks, a full one every 121 ticks in place of the delta poll due.
    ASSERT_EQ(expected,
        std::vector<std::string>({ "16 delta", "32 delta", "48 delta", "64 delta", "80 delta", "96 delta", "112 delta",
            "121 full", "137 delta", "153 delta", "169 delta", "185 delta", "201 delta", "217 delta", "233 delta",
            "242 full", "258 delta", "274 delta", "290 delta" }));
    for (double jump : { -3600.0, -300.0, 3 * 3600.0 }) {
        SCOPED_TRACE(jump);
        EXPECT_EQ(timerPollsWithClockSet(clock, jump, 300), expected);
    }
}

// A plane is moved on from its report by the time elapsed on the service's clock, which the
// device's clock being set does not change: the plane neither runs back nor jumps ahead, also
// when the next answer measures the service's clock again.
TEST_F(KESTLiveDataManagerTest, PlanesMoveOnSteadilyWhenTheDeviceClockIsSet)
{
    KESTSettingsManager::sharedInstance()->setMovePlanes(true);
    for (double jump : { -3600.0, -300.0, 3 * 3600.0 }) {
        SCOPED_TRACE(jump);
        KESTLiveDataManager::resetSharedInstanceForTesting();
        auto live = KESTLiveDataManager::sharedInstance();
        // The service's clock runs with elapsed time from the device's present.
        double serviceStart = std::floor(Clock::wallTime());
        double mediaStart = Clock::mediaTime();
        auto serviceNow = [&] { return serviceStart + (Clock::mediaTime() - mediaStart); };
        // A 450 kt plane heading east along the equator, reported 10 s ago.
        std::string body = R"({"planes":{"A1":["B738","LHR-JFK","G-ABCD","BAW1",0,0,35000,90,450,)"
            + Value(serviceStart - 10).stringValue() + R"(,"1234",0,"BA1"]}})";
        auto answerNow = [&] {
            auto response = NSHTTPURLResponse::initWithURLStatusCodeHTTPVersionHeaderFields(
                NSURL::URLWithString(kBase), 200, "HTTP/1.1", { { "X-VX-S-TIME", Value(serviceNow()).stringValue() } });
            live->handlePlaneResponse(
                response, Value::data(body.data(), body.size()), nullptr, true, nullptr, nullptr, nullptr);
            drainAll();
        };
        answerNow();
        auto plane = live->planeWithADSHEX("A1");
        ASSERT_TRUE(plane);
        // 450 kt is about 0.0021 degrees of longitude a second on the equator.
        constexpr double kDegreesPerSecond = 450 * 0.514444444 / 111320.0;
        double last = -1;
        for (int second = 0; second < 20; ++second) {
            if (second == 5)
                clock.clock().setWallTime(Clock::wallTime() + jump);
            if (second == 10)
                answerNow();
            live->cacheDeviceUTCTimestamp();
            double longitude = plane->estimateCoordWithClamping(true).longitude;
            if (last >= 0) {
                EXPECT_GT(longitude - last, 0.5 * kDegreesPerSecond) << "second " << second;
                EXPECT_LT(longitude - last, 1.5 * kDegreesPerSecond) << "second " << second;
            }
            last = longitude;
            clock.advance(1);
        }
    }
    KESTLiveDataManager::resetSharedInstanceForTesting();
}

// The time sent as `ts` is that of the answer to the latest poll merged: an answer to an earlier
// poll, arriving late, is not merged and leaves it alone.
TEST_F(KESTLiveDataManagerTest, TheLastFetchTimeIsThatOfTheNewestAnswerMerged)
{
    struct Step {
        const char* name;
        KESTLiveDataManager::PollNumber poll;
        bool full;
        bool moves; // whether `ts` takes this answer's time
    };
    const Step steps[] = {
        { "full answer to poll 5", 5, true, true },
        { "late full answer to poll 3", 3, true, false },
        { "late delta answer to poll 4", 4, false, false },
        { "delta answer to poll 6", 6, false, true },
        { "late delta answer to poll 5", 5, false, false },
        { "full answer to poll 7", 7, true, true },
    };
    double expected = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        clock.advance(10);
        manager->parsePlaneAnswer(KESTPlaneAnswer::decode(R"({"planes":{"A1":)" + planeJSON("BAW1", 50) + "}}"),
            step.full, nullptr, nullptr, step.poll);
        drainAll();
        if (step.moves)
            expected = Clock::wallTime();
        EXPECT_EQ(manager->lastFetchTS().doubleValue(), expected);
    }
}
