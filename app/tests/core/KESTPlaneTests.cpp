#include "app/core/KESTPlane.h"
#include "app/core/KESTPlaneEstimate.h"

#include "app/core/KESTPlaneServices.h"
#include "app/tests/AppTestSupport.h"
#include "foundation/Dispatch.h"
#include "foundation/NSException.h"
#include "foundation/SharedBlockPool.h"
#include "graphics/CGContext.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "testing/Drain.h"
#include "testing/Sanitizers.h"
#include "testing/VirtualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <malloc.h>
#include <thread>
#include <vector>

namespace {

// Fixed clocks, bearing and marker tables, and a record of what the plane asked for.
class FakePlaneServices final : public KESTPlaneServices {
public:
    double deviceUTCTime() const override { return device; }
    double serverTime() const override { return server; }
    double mapBearing() const override { return bearing; }
    void performFlightPathFetch(const std::string& adshex, const Value& timestamp) override
    {
        fetches.emplace_back(adshex, timestamp);
    }
    std::optional<std::string> fullLookupFamily(const std::string& type) const override
    {
        if (type == "B738")
            return std::string("B738");
        return std::nullopt;
    }
    std::optional<std::string> partialLookupFamily(const std::string& prefix) const override
    {
        if (prefix == "A32")
            return std::string("A320");
        return std::nullopt;
    }
    Ref<UIImage> rotatedImageNamed(
        const std::string& family, int32_t rotation, const std::optional<std::string>& colour) const override
    {
        images.push_back(family + "_" + colour.value_or("-") + "_" + std::to_string(rotation));
        return nullptr;
    }

    double device { 1000060 };
    double server { 0 };
    double bearing { 0 };
    std::vector<std::pair<std::string, Value>> fetches;
    mutable std::vector<std::string> images;
};

struct PlaneScope {
    PlaneScope() { KESTPlaneServices::install(services); }
    ~PlaneScope() { KESTPlaneServices::install(nullptr); }
    AppTestScope app;
    std::shared_ptr<FakePlaneServices> services = std::make_shared<FakePlaneServices>();
};

struct Report {
    std::string type = "B738";
    std::string callsign = "BAW123";
    double lat = 0, lon = 0, altitude = 30000, heading = 90, speed = 400, mtime = 1000000;
    int32_t dataType = 0;
    std::string fltno = "BA123";
    std::string squawk = "123";

    Value info() const
    {
        return Value::array(
            { Value(type), Value("LHR-JFK"), Value("G-ABCD"), Value(callsign), Value(lat), Value(lon), Value(altitude),
                Value(heading), Value(speed), Value(mtime), Value(squawk), Value(dataType), Value(fltno) });
    }
};

} // namespace

TEST(KESTPlane, EstimatesPositionWithClampingRules)
{
    PlaneScope scope; // device 60 s ahead of the report: t = 65 s
    constexpr double moved = 400 * 0.514444444 * 65;
    struct Case {
        const char* name;
        double speed, altitude;
        int32_t dataType;
        bool clamping, moves;
    };
    const Case cases[] = {
        { "cruise", 400, 30000, 0, true, true },
        { "slow", 129, 30000, 0, true, false },
        { "just fast enough", 130, 30000, 0, true, true },
        { "low", 400, 999, 0, true, false },
        { "just high enough", 400, 1000, 0, true, true },
        { "low scheduled", 400, 9999, 1, true, false },
        { "high scheduled", 400, 10000, 1, true, true },
        { "slow, no clamping", 10, 0, 1, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Report report;
        report.speed = c.speed;
        report.altitude = c.altitude;
        report.dataType = c.dataType;
        auto plane = KESTPlane::initWithAdshexAndInfo("400abc", report.info());
        ASSERT_TRUE(plane);
        KESTLocation estimate = plane->estimateCoordWithClamping(c.clamping);
        EXPECT_NEAR(estimate.latitude, 0, 1e-6); // the degree factor leaves the track a hair off east
        if (c.moves) {
            double metres = KESTLocation {}.distanceFromLocation(estimate);
            EXPECT_NEAR(metres, c.speed * 0.514444444 * 65, 1.0);
        } else {
            EXPECT_EQ(estimate.longitude, 0);
        }
    }
    Report report;
    auto plane = KESTPlane::initWithAdshexAndInfo("400abc", report.info());
    EXPECT_NEAR(plane->estimateCoordWithClamping(true).longitude, 0.1201, 0.0001);
    EXPECT_NEAR(KESTLocation {}.distanceFromLocation(plane->estimateCoordWithClamping(true)), moved, 1.0);

    // A plane that does not move goes through the estimate's own degree factors.
    report.lat = 51.5;
    report.lon = -0.25;
    report.speed = 0;
    plane->updateInfo(report.info());
    KESTLocation still = plane->estimateCoordWithClamping(true);
    EXPECT_NEAR(still.longitude, -0.25 * 0.01745327 * 57.2957795, 1e-12);
    EXPECT_NEAR(still.latitude, 51.5, 1e-4);
    EXPECT_NE(still.latitude, 51.5);

    // Meaningless numbers fall back to the reported position.
    report.speed = INFINITY;
    plane->updateInfo(report.info());
    EXPECT_EQ(plane->estimateCoordWithClamping(true), (KESTLocation { 51.5, -0.25 }));
}

// A position is moved on from its report by the report's age on the service's clock, never
// back along the track (a report stamped ahead of the reckoned present) and never by more than
// a few minutes (a stale report, or a device clock far ahead).
TEST(KESTPlane, MovesOnFromItsReportByABoundedTime)
{
    PlaneScope scope;
    constexpr double metresPerSecond = 400 * 0.514444444;
    struct Case {
        const char* name;
        double age; // device time less server time less report time
        double moved; // metres east, negative for west
    };
    const Case cases[] = {
        { "a minute old", 60, 65 * metresPerSecond },
        { "just reported", -5, 0 },
        { "stamped a minute ahead", -60, 0 },
        { "an hour old", 3600, KESTPlane::kMaximumExtrapolation * metresPerSecond },
        { "stamped an hour ahead", -3600, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Report report;
        report.mtime = scope.services->device - c.age;
        auto plane = KESTPlane::initWithAdshexAndInfo("400abc", report.info());
        ASSERT_TRUE(plane);
        KESTLocation estimate = plane->estimateCoordWithClamping(true);
        double metres = KESTLocation {}.distanceFromLocation(estimate);
        EXPECT_NEAR(estimate.longitude < 0 ? -metres : metres, c.moved, 1.0);
    }
}

// The estimate takes short cuts for the short distances planes cover between reports; wherever a
// plane is, whichever way it heads and however fast, it lands where the textbook solution puts it.
TEST(KESTPlane, EstimateAgreesWithTheTextbookSolutionEverywhere)
{
    PlaneScope scope;
    struct Case {
        double lat, lon, heading, speed, age;
    };
    std::vector<Case> cases = {
        { 51.47, -0.45, 0, 450, 60 }, // due north
        { 51.47, -0.45, 90, 450, 60 }, // due east
        { -33.9, 151.2, 180, 450, 300 }, // due south, as far as an estimate goes
        { 40.6, -73.8, 270, 450, 120 }, // due west
        { 0, 179.99, 90, 500, 300 }, // over the antimeridian eastward
        { 0, -179.99, 270, 500, 300 }, // and westward
        { 89.99, 0, 0, 500, 300 }, // over the North Pole
        { -89.99, 45, 180, 500, 300 }, // over the South Pole
        { 89.9999, 10, 90, 300, 60 }, // along a parallel a few metres from the pole
        { 90, 0, 45, 400, 60 }, // at the pole itself
        { 10, 20, 33, 20000, 300 }, // a nonsense speed: a long way round the globe
        { 10, 20, 33, 3000, 300 }, // a fast one: past where the short cuts apply
        { -45, -120, 359.999, 0.0001, 300 }, // barely moving
        { 60, 30, 400, 450, 60 }, // a heading past a full turn
        { 60, 30, -45, 450, 60 }, // a negative heading
        { -90, 0, 0, 400, 60 }, // at the South Pole itself
        { 89.9, 20, 182, 450, 300 }, // near the pole, heading away from it
        { 95, 10, 90, 450, 60 }, // a latitude past the pole
        { -100, 10, 0, 450, 60 }, // and past the other
        { -0.0, 0, 90, 450, 60 }, // on the equator, eastward
    };
    // And planes anywhere, heading anywhere, at any plausible speed and report age.
    uint64_t state = 0x9E3779B97F4A7C15ULL;
    auto uniform = [&state](double low, double high) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return low + (high - low) * double(state >> 11) / double(1ULL << 53);
    };
    for (int i = 0; i < 2000; ++i)
        cases.push_back(
            { uniform(-89.9, 89.9), uniform(-180, 180), uniform(0, 360), uniform(130, 700), uniform(0, 400) });
    // Every whole-degree track, as the service reports its tracks.
    for (int degrees = 0; degrees <= 360; ++degrees)
        cases.push_back(
            { uniform(-89.9, 89.9), uniform(-180, 180), double(degrees), uniform(130, 700), uniform(0, 400) });
    auto infoOf = [&](const Case& c) {
        Report report;
        report.lat = c.lat;
        report.lon = c.lon;
        report.heading = c.heading;
        report.speed = c.speed;
        report.mtime = scope.services->device - c.age;
        return report.info();
    };
    std::vector<Ref<KESTPlane>> alone;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "lat " << c.lat << " lon " << c.lon << " heading " << c.heading << " speed "
                                        << c.speed << " age " << c.age);
        auto plane = KESTPlane::initWithAdshexAndInfo("400abc", infoOf(c));
        ASSERT_TRUE(plane);
        alone.push_back(plane);
        double seconds = std::clamp(c.age + 5, 0.0, KESTPlane::kMaximumExtrapolation);
        KESTLocation expected = KESTPlaneTextbookEstimate(c.lat, c.lon, c.heading, c.speed * 0.514444444 * seconds);
        KESTLocation estimate = plane->estimateCoordWithClamping(false);
        // Within a tenth of a micrometre on the ground: what is left is the last bits of the
        // arithmetic, and where the two stop iterating.
        constexpr double metresPerDegree = 111195;
        double east = std::remainder(estimate.longitude - expected.longitude, 360.0);
        EXPECT_NEAR(estimate.latitude, expected.latitude, 1e-7 / metresPerDegree);
        EXPECT_NEAR(east * std::cos(expected.latitude * M_PI / 180), 0, 1e-7 / metresPerDegree);
        EXPECT_EQ(plane->threadedCoordinate(), plane->estimateCoordWithClamping(true));
    }
    // Made together, as an answer's new planes are, each plane is placed exactly where it is
    // made alone.
    KESTPlane::NewPlanes batch(KESTPlane::Reckoning::now());
    std::vector<Ref<KESTPlane>> together;
    for (const auto& c : cases)
        together.push_back(batch.make("400abc", *KESTPlane::fieldsFromInfo(infoOf(c))));
    batch.place();
    for (size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(together[index]->threadedCoordinate(), alone[index]->threadedCoordinate());
        EXPECT_EQ(together[index]->coordinate(), alone[index]->coordinate());
    }
}

// However many reports are worked out at once, and whichever way (eight to a vector where the
// processor has them, sixteen side by side in plain arithmetic), each estimate is the one the
// report gives alone, to the last bit: also for tracks off the whole degree, latitudes past the
// poles, distances past the series, numbers that are not finite, and with clamping on or off.
TEST(KESTPlane, EstimatesWorkedOutTogetherAreEachTheEstimateAlone)
{
    uint64_t state = 0x2545F4914F6CDD1DULL;
    auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 11;
    };
    auto uniform = [&](double low, double high) { return low + (high - low) * double(next()) / double(1ULL << 53); };
    constexpr double kNow = 1388534400.0;
    const double odd[] = { std::nan(""), INFINITY, -INFINITY, 1e300, -0.0, 90, -90, 180, -180, 360 };
    std::vector<KESTPlaneReport> reports;
    for (int i = 0; i < 4099; ++i) {
        KESTPlaneReport r;
        r.lat = i % 13 == 0 ? uniform(-100, 100) : uniform(-89.9, 89.9);
        r.lon = i % 11 == 0 ? uniform(-400, 400) : uniform(-180, 180);
        r.heading = i % 5 == 0 ? uniform(-10, 370) : double(next() % 361);
        r.speed = i % 17 == 0 ? uniform(0, 20000) : uniform(0, 700);
        r.altitude = uniform(0, 45000);
        r.mtime = kNow - uniform(-100, 500);
        r.dataType = int32_t(next() % 3);
        // Now and then one field is a number no report should carry.
        if (i % 7 == 0) {
            double value = odd[next() % std::size(odd)];
            double* fields[] = { &r.lat, &r.lon, &r.heading, &r.speed, &r.altitude, &r.mtime };
            *fields[next() % std::size(fields)] = value;
        }
        reports.push_back(r);
    }
    auto sameBits = [](double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); };
    for (bool clamping : { true, false }) {
        std::vector<KESTLocation> alone;
        for (const auto& report : reports)
            alone.push_back(KESTPlaneEstimate(report, clamping, kNow, KESTPlane::kMaximumExtrapolation));
        for (auto way : { KESTEstimateWay::Widest, KESTEstimateWay::SideBySide }) {
            // All at once, and in runs that leave tails of every length.
            for (size_t run : { reports.size(), size_t(7), size_t(9), size_t(23) }) {
                std::vector<KESTLocation> together(reports.size());
                for (size_t start = 0; start < reports.size(); start += run) {
                    size_t count = std::min(run, reports.size() - start);
                    KESTPlaneEstimates(reports.data() + start, count, clamping, kNow, KESTPlane::kMaximumExtrapolation,
                        together.data() + start, way);
                }
                int mismatches = 0;
                for (size_t index = 0; index < reports.size() && mismatches < 5; ++index) {
                    const KESTPlaneReport& r = reports[index];
                    if (sameBits(together[index].latitude, alone[index].latitude)
                        && sameBits(together[index].longitude, alone[index].longitude))
                        continue;
                    ++mismatches;
                    ADD_FAILURE() << "way " << int(way) << " run " << run << " clamping " << clamping << " report "
                                  << index << " (lat " << r.lat << " lon " << r.lon << " heading " << r.heading
                                  << " speed " << r.speed << " altitude " << r.altitude << " age " << kNow - r.mtime
                                  << " type " << r.dataType << "): together " << together[index].latitude << ", "
                                  << together[index].longitude << ", alone " << alone[index].latitude << ", "
                                  << alone[index].longitude;
                }
            }
        }
    }
}

TEST(KESTPlane, HeadingStepsOperatorCodesAndSquawks)
{
    PlaneScope scope;
    struct HeadingCase {
        double bearing, heading;
        int32_t step;
    };
    const HeadingCase headings[] = {
        { 0, 356, 360 },
        { 0, 4, 0 },
        { 90, 45, 320 },
        { 10, 10, 0 },
        { 90, 90.9, 0 },
        { 30, 390, 0 },
        { 30, -330, 360 },
        { 30, 0, 330 },
        { 0, 15, 20 },
        { 0, -20, 0 },
        { 0, 400, 360 },
        { 45.7, 50.2, 10 },
    };
    Report report;
    auto plane = KESTPlane::initWithAdshexAndInfo("400abc", report.info());
    for (const auto& c : headings) {
        SCOPED_TRACE(testing::Message() << c.bearing << " " << c.heading);
        scope.services->bearing = c.bearing;
        plane->setHeading(c.heading);
        EXPECT_EQ(plane->clampedHeading(), c.step);
    }

    const std::pair<const char*, const char*> callsigns[] = {
        { "BAW123", "BAW" },
        { "N123AB", "AB" },
        { "12", "01" },
        { "", "00" },
        { "7", "00" },
        { "ezy12", "ezy" },
        { "ABCDEF", "ABC" },
        { "1A2B3C", "1A" },
    };
    for (auto [callsign, code] : callsigns) {
        SCOPED_TRACE(callsign);
        report.callsign = callsign;
        auto fresh = KESTPlane::initWithAdshexAndInfo("400abc", report.info());
        EXPECT_EQ(fresh->airlineICAO(), code);
        report.callsign = "DLH9";
        fresh->updateInfo(report.info());
        EXPECT_EQ(fresh->airlineICAO(), code); // cached for the life of the plane
    }

    const std::pair<const char*, const char*> squawks[]
        = { { "123", "0123" }, { "7500", "7500" }, { "", "0000" }, { "ab", "0000" } };
    for (auto [squawk, padded] : squawks) {
        plane->setSquawk(squawk);
        EXPECT_EQ(plane->paddedSquawk(), padded);
    }
}

TEST(KESTPlane, MarkerDataImagesAndRedraws)
{
    PlaneScope scope;
    auto settings = KESTSettingsManager::sharedInstance();
    struct Case {
        const char* type;
        int32_t colour, dataType;
        bool debug;
        const char* family;
        const char* letter;
    };
    const Case cases[] = {
        { "B738", 0, 0, false, "B738", "R" },
        { "A321", 1, 0, false, "A320", "Y" },
        { "A321", 2, 1, false, "A320", "O" },
        { "B7", 3, 0, false, "B737", "W" },
        { "B7", 7, 0, true, "VOLCANO", "R" },
        { "ZZZZ", 0, 0, false, "B737", "R" },
        { "ZZZZ", 0, 0, true, "VOLCANO", "R" },
        { "b738", 0, 0, false, "B737", "R" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.colour << " " << c.debug);
        settings->setPlaneColor(c.colour);
        settings->setMarkerDebug(c.debug);
        Report report;
        report.type = c.type;
        report.dataType = c.dataType;
        report.heading = 44;
        auto plane = KESTPlane::initWithAdshexAndInfo("400abc", report.info());
        Value data = plane->annotationData();
        ASSERT_EQ(data.count(), 3u);
        EXPECT_EQ(data[0].string(), c.family);
        EXPECT_EQ(data[1].string(), c.letter);
        EXPECT_EQ(data[2].intValue(), 40);
    }

    settings->setPlaneColor(0);
    settings->setMarkerDebug(false);
    Report report;
    report.heading = 44;
    auto plane = KESTPlane::initWithAdshexAndInfo("400abc", report.info());
    EXPECT_EQ(plane->lastRenderedHeading(), -999);
    EXPECT_TRUE(plane->requiresRedraw());
    plane->annotationImage();
    EXPECT_EQ(plane->lastRenderedHeading(), 40);
    EXPECT_FALSE(plane->requiresRedraw());
    scope.services->bearing = 90; // the map turned
    EXPECT_TRUE(plane->requiresRedraw());
    report.dataType = 99;
    plane->updateInfo(report.info());
    plane->annotationImage();
    EXPECT_EQ(scope.services->images, (std::vector<std::string> { "B738_R_40", "SANTA_-_310" }));
}

TEST(KESTPlane, ANewPlaneIsNotOnTheMapHoweverItIsMade)
{
    PlaneScope scope;
    Report report;
    auto fields = KESTPlane::fieldsFromInfo(report.info());
    ASSERT_TRUE(fields);
    KESTPlane::FieldsView view { fields->type, fields->route, fields->reg, fields->callsign, fields->squawk,
        fields->fltno, fields->lat, fields->lon, fields->altitude, fields->heading, fields->speed, fields->mtime,
        fields->dataType };
    auto fromInfo = KESTPlane::initWithAdshexAndInfo("400abc", report.info());
    ASSERT_TRUE(fromInfo);
    fromInfo->setAddedAsAnnotation(true);
    std::vector<std::pair<const char*, Ref<KESTPlane>>> made {
        { "from an info array", KESTPlane::initWithAdshexAndInfo("400abd", report.info()) },
        { "from fields", KESTPlane::initWithAdshexAndFields("400abe", *fields) },
        { "a copy of a plane on the map", fromInfo->copy() },
    };
    {
        KESTPlane::NewPlanes batch(KESTPlane::Reckoning::now());
        made.emplace_back("in a batch, from fields", batch.make("400abf", *fields));
        made.emplace_back("in a batch, from an answer's fields", batch.make("400ac0", view));
    }
    for (const auto& [how, plane] : made) {
        SCOPED_TRACE(how);
        ASSERT_TRUE(plane);
        EXPECT_FALSE(plane->addedAsAnnotation());
    }
}

TEST(KESTPlane, InfoUpdatesPositionsCopiesAndTexts)
{
    PlaneScope scope;
    drainAll();
    Report report;
    const Value badInfos[] = {
        Value::array({ Value("B738") }),
        Value::array(std::vector<Value>(13, Value::null())),
        [] {
            auto v = Report().info().mutableCopy();
            v.replaceObjectAtIndex(4, Value("north"));
            return v;
        }(),
        Value("not an array"),
    };
    for (const auto& bad : badInfos)
        EXPECT_EQ(KESTPlane::initWithAdshexAndInfo("400abc", bad), nullptr);

    auto plane = KESTPlane::initWithAdshexAndInfo("400abc", report.info());
    ASSERT_TRUE(plane);
    // A new plane takes its position at once: nobody could see it before it was made.
    KESTLocation first = plane->threadedCoordinate();
    EXPECT_EQ(plane->coordinate(), first);
    EXPECT_GT(first.longitude, 0.1);
    EXPECT_TRUE(MKMapPointEqualToPoint(plane->mapPoint(), KESTAnnotation::mapPointForCoordinate(first)));

    // Two lazy updates before the main thread runs: both steps copy the latest position.
    scope.services->device += 60;
    plane->updateLocationLazily();
    scope.services->device += 60;
    plane->updateLocationLazily();
    EXPECT_EQ(plane->coordinate(), first); // queued to the main thread
    KESTLocation latest = plane->threadedCoordinate();
    EXPECT_GT(latest.longitude, first.longitude);
    drainAll();
    EXPECT_EQ(plane->coordinate(), latest);

    // A bad refresh changes nothing; a good one changes the fields but not the identity.
    plane->updateInfo(Value::array({ Value("X") }));
    EXPECT_EQ(plane->type(), "B738");
    report.fltno = "";
    report.callsign = "SHT9";
    plane->updateInfo(report.info());
    EXPECT_EQ(plane->adshex(), "400abc");
    EXPECT_EQ(plane->title(), "SHT9 G-ABCD");
    EXPECT_EQ(plane->subtitle(), "LHR-JFK 30,000ft 400kts");

    // Plain reported positions when planes are not moved, applied at once when asked.
    KESTSettingsManager::sharedInstance()->setMovePlanes(false);
    plane->updateLocationImmediately();
    EXPECT_EQ(plane->coordinate(), (KESTLocation { 0, 0 }));

    auto copy = plane->copy();
    EXPECT_EQ(copy->adshex(), "");
    EXPECT_EQ(copy->callsign(), "SHT9");
    EXPECT_EQ(copy->mtime(), report.mtime);
    EXPECT_EQ(copy->coordinate(), plane->coordinate());
    EXPECT_EQ(copy->searchCodeshare(), std::nullopt);

    // The path is fetched live when planes move, else for the report's time.
    plane->updateFlightPath();
    KESTSettingsManager::sharedInstance()->setMovePlanes(true);
    plane->updateFlightPath();
    KESTSettingsManager::sharedInstance()->setShowFlightPaths(false);
    plane->updateFlightPath();
    ASSERT_EQ(scope.services->fetches.size(), 2u);
    EXPECT_EQ(scope.services->fetches[0].second.doubleValue(), report.mtime);
    EXPECT_TRUE(scope.services->fetches[1].second.isNil());
    EXPECT_EQ(scope.services->fetches[1].first, "400abc");

    // A plane gone before its queued step runs is left alone.
    plane->updateLocationLazily();
    Weak<KESTPlane> weak = plane;
    plane = nullptr;
    copy = nullptr;
    drainAll();
    EXPECT_TRUE(weak.expired());
}

// The keys filters and searches read: each field by its name; a near miss is an unknown key.
TEST(KESTPlane, AnswersItsFieldsByKey)
{
    PlaneScope scope;
    Report report;
    report.lat = 51.25;
    report.lon = -0.5;
    report.dataType = 2;
    auto plane = KESTPlane::initWithAdshexAndInfo("400abc", report.info());
    ASSERT_TRUE(plane);
    const std::pair<const char*, Value> fields[] = {
        { "adshex", Value("400abc") },
        { "reg", Value("G-ABCD") },
        { "fltno", Value("BA123") },
        { "type", Value("B738") },
        { "route", Value("LHR-JFK") },
        { "squawk", Value("123") },
        { "callsign", Value("BAW123") },
        { "lat", Value(51.25) },
        { "lon", Value(-0.5) },
        { "altitude", Value(30000.0) },
        { "heading", Value(90.0) },
        { "speed", Value(400.0) },
        { "mtime", Value(1000000.0) },
        { "dataType", Value(2) },
    };
    for (const auto& [key, expected] : fields) {
        SCOPED_TRACE(key);
        Value value = plane->valueForKey(key);
        EXPECT_EQ(value, expected);
        EXPECT_EQ(value.kind(), expected.kind());
    }
    EXPECT_EQ(plane->valueForKey("class").classValue(), KESTPlane::classObject());
    for (const char* key : { "Type", "types", "typ", "speeds", "alt", "lng", "dataTypes", "callSign", "" }) {
        SCOPED_TRACE(key);
        try {
            plane->valueForKey(key);
            ADD_FAILURE() << "no exception";
        } catch (const NSException& e) {
            EXPECT_EQ(e.name(), "NSUnknownKeyException");
        }
    }
}

TEST(KESTPlane, RefreshesOnOneThreadWhileReadOnAnother)
{
    PlaneScope scope;
    Report report;
    auto plane = KESTPlane::initWithAdshexAndInfo("400abc", report.info());
    auto queue = dispatch_get_global_queue(0, 0);
    dispatch_async(queue, [plane] {
        Report r;
        for (int i = 0; i < 200; ++i) {
            r.callsign = i % 2 ? "BAW123456789012345678901234" : "EZY1";
            r.lat = i * 0.1;
            plane->updateInfo(r.info());
            plane->updateLocationLazily();
        }
    });
    for (int i = 0; i < 200; ++i) {
        std::string title = plane->title();
        EXPECT_TRUE(title.starts_with("BA123 "));
        plane->threadedCoordinate();
    }
    drainAll();
    EXPECT_NEAR(plane->lat(), 19.9, 1e-9);
}

TEST(KESTPlane, DrawsTextAndImageLabels)
{
    PlaneScope scope;
    Report report;
    auto plane = KESTPlane::initWithAdshexAndInfo("400abc", report.info());
    auto alphaAt = [](int x, int y) {
        auto context = UIGraphicsGetCurrentContext();
        auto* bytes = static_cast<const uint8_t*>(CGBitmapContextGetData(context));
        size_t row = CGBitmapContextGetBytesPerRow(context);
        const uint8_t* pixel = bytes + y * row + x * 4;
        return std::max({ pixel[0], pixel[1], pixel[2], pixel[3] });
    };

    UIGraphicsBeginImageContextWithOptions(CGSizeMake(50, 20), false, 1);
    plane->drawLabelWithContentInRect(Value("BA1"), CGRectMake(0, 0, 50, 20));
    EXPECT_GT(alphaAt(25, 2), 0); // inside the capsule
    EXPECT_EQ(alphaAt(25, 15), 0); // below its 12-point height
    EXPECT_EQ(alphaAt(1, 6), 0); // outside its width
    UIGraphicsEndImageContext();

    UIGraphicsBeginImageContextWithOptions(CGSizeMake(2, 40), false, 1);
    auto thin = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(30, 30), false, 1);
    auto square = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_TRUE(thin && square);

    UIGraphicsBeginImageContextWithOptions(CGSizeMake(50, 50), false, 1);
    plane->drawLabelWithContentInRect(Value(thin), CGRectMake(0, 0, 50, 50));
    plane->drawLabelWithContentInRect(Value(), CGRectMake(0, 0, 50, 50));
    plane->drawLabelWithContentInRect(Value(3), CGRectMake(0, 0, 50, 50));
    EXPECT_EQ(alphaAt(25, 20), 0);
    plane->drawLabelWithContentInRect(Value(square), CGRectMake(0, 0, 50, 50));
    EXPECT_GT(alphaAt(25, 20), 0); // the white box behind the image
    EXPECT_EQ(alphaAt(25, 45), 0);
    UIGraphicsEndImageContext();
}

// The feed may send a callsign of any length (the model keeps 64 characters): its label stays a
// short capsule centred under the marker instead of running across the map.
TEST(KESTPlane, CutsAnOverlongLabelTextToAShortCapsule)
{
    PlaneScope scope;
    Report report;
    auto plane = KESTPlane::initWithAdshexAndInfo("400abc", report.info());
    // The label's 50 points sit in the middle of a context far wider than any capsule.
    constexpr int kWidth = 1200;
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(kWidth, 20), false, 1);
    auto context = UIGraphicsGetCurrentContext();
    CGContextTranslateCTM(context, kWidth / 2 - 25, 0);
    plane->drawLabelWithContentInRect(Value(std::string(64, 'W')), CGRectMake(0, 0, 50, 20));
    auto* bytes = static_cast<const uint8_t*>(CGBitmapContextGetData(context));
    size_t row = CGBitmapContextGetBytesPerRow(context);
    int left = kWidth, right = -1;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (bytes[y * row + x * 4 + 3] != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    UIGraphicsEndImageContext();
    ASSERT_GE(right, left);
    // At most the text's 100 points and the capsule's 5-point ends, centred on the label.
    EXPECT_LE(right - left + 1, 111);
    EXPECT_NEAR((left + right + 1) / 2.0, kWidth / 2, 2);
}

// An answer's texts replace the plane's wherever they differ, by one character at either end, by
// length or by being empty, and the numbers always; texts that did not change stay as they were.
TEST(KESTPlane, TakesEveryTextOfAnAnswerThatChanged)
{
    KESTPlane::Fields start { "A320", "LHR-JFK", "G-ABCD", "BAW1", "7000", "BA1" };
    auto plane = KESTPlane::initWithAdshexAndFields("400F01", start);
    using Text = std::string KESTPlane::Fields::*;
    struct Case {
        Text field;
        std::string text;
    } cases[] = {
        { &KESTPlane::Fields::type, "A321" },
        { &KESTPlane::Fields::type, "B321" },
        { &KESTPlane::Fields::route, "LHR-JFKX" },
        { &KESTPlane::Fields::reg, "" },
        { &KESTPlane::Fields::reg, "G-ABCD" },
        { &KESTPlane::Fields::callsign, "BAW" },
        { &KESTPlane::Fields::squawk, "7700" },
        { &KESTPlane::Fields::fltno, "XA1" },
    };
    KESTPlane::Fields expected = start;
    double lat = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        expected.*c.field = c.text;
        expected.lat = lat += 1;
        KESTPlane::FieldsView view { expected.type, expected.route, expected.reg, expected.callsign, expected.squawk,
            expected.fltno, expected.lat };
        plane->updateFields(view);
        EXPECT_EQ(plane->fields(), expected);
    }
}

namespace {

// The bytes of the heap in use, as the C library's allocator counts them.
double heapInUse()
{
    return double(mallinfo2().uordblks);
}

// `count` planes made from the same report, as a launch makes its first answer's.
std::vector<Ref<KESTPlane>> planesOfOneReport(int count)
{
    std::vector<Ref<KESTPlane>> planes;
    planes.reserve(size_t(count));
    for (int index = 0; index < count; ++index)
        planes.push_back(KESTPlane::initWithAdshexAndInfo("400abc", Report {}.info()));
    return planes;
}

} // namespace

// Planes come and go by the thousand, made and let go on whichever pool thread runs the answer of
// the moment: the memory of those gone is the memory the next ones take, on any thread, so the
// planes' pool holds room for one set of planes rather than growing answer after answer.
TEST(KESTPlane, TheMemoryOfPlanesGoneIsTheMemoryOfTheNextOnAnyThread)
{
#ifdef VX_UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "under the address sanitizer planes are asked of the heap, for its quarantine";
#endif
    PlaneScope scope;
    constexpr int kPlanes = 5000;
    SharedBlockPool& pool = SharedBlockPool::shared();
    auto planes = planesOfOneReport(kPlanes);
    planes = {};
    const size_t carved = pool.bytesCarved();
    const size_t held = pool.blocksHeld();
    for (int turn = 0; turn < 3; ++turn) {
        std::thread([&] {
            auto next = planesOfOneReport(kPlanes);
            EXPECT_EQ(pool.blocksHeld(), held + kPlanes);
        }).join();
    }
    EXPECT_EQ(pool.bytesCarved(), carved) << "the pool grew for planes made again on other threads";
    EXPECT_EQ(pool.blocksHeld(), held);
}

// A launch makes every plane of its first answer at once, in memory the process never had: a
// plane and its reference count take at most 256 bytes, its own lock among them, in the planes'
// pool and the heap together.
TEST(KESTPlane, TakesAtMost256Bytes)
{
#ifdef VX_UNDER_A_SANITIZER
    GTEST_SKIP() << "the heap's own figures count only the C library's allocator";
#endif
    PlaneScope scope;
    constexpr int kPlanes = 5000;
    SharedBlockPool& pool = SharedBlockPool::shared();
    // What the first plane a process makes readies once for every plane is not the planes'.
    auto first = planesOfOneReport(1);
    // Planes freed before leave blocks for the next: the pool is measured by what it hands out.
    const double heapBefore = heapInUse();
    const size_t heldBefore = pool.blocksHeld();
    const size_t bytesBefore = pool.bytesHeld();
    auto planes = planesOfOneReport(kPlanes);
    ASSERT_EQ(pool.blocksHeld(), heldBefore + kPlanes) << "every plane is made in the pool";
    // The list of them apart.
    const double listed = double(planes.capacity() * sizeof(planes[0]));
    const double pooled = double(pool.bytesHeld() - bytesBefore);
    // 256, and a few bytes besides that the heap took for itself meanwhile.
    EXPECT_LT((heapInUse() - heapBefore - listed + pooled) / kPlanes, 260.0) << "bytes a plane";
}

// A plane crosses more threads than any other object; a pointer kept past its last holder must be
// caught, not quietly read the next plane's fields. Under the address sanitizer a plane's memory
// is asked of the heap, whose quarantine keeps it from the next plane, so the sanitizer reports
// the read, even when another plane is made at once.
TEST(KESTPlaneDeathTest, AReadOfAFreedPlaneIsReportedUnderTheAddressSanitizer)
{
#if !defined(VX_UNDER_ADDRESS_SANITIZER)
    GTEST_SKIP() << "only the address sanitizer sees a freed plane read";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            PlaneScope scope;
            auto plane = KESTPlane::initWithAdshexAndInfo("400abc", Report {}.info());
            const KESTPlane* stale = plane.get();
            plane = nullptr;
            Report next;
            next.callsign = "DLH4";
            auto other = KESTPlane::initWithAdshexAndInfo("3c6444", next.info());
            std::fprintf(stderr, "%s\n", stale->callsign().c_str());
        },
        "heap-use-after-free");
#endif
}
