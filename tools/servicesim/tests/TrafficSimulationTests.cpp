/*
 * Runs the traffic simulation on the project's own reference data and checks the planes it reports
 * at fixed moments. Each test creates a simulation from a seed, a fleet size, a switch for the
 * seasonal entry and an optional hotspot, then queries it by time, address or registration.
 * Queries take the moment as an argument, so a test can compare several moments without waiting.
 * Many tests also count the cases they met, so that a filter which skips everything cannot pass
 * unnoticed.
 */
#include "servicesim/TrafficSimulation.h"

#include "refdata/ReferenceData.h"
#include "vxbuild/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

namespace {

// Loads the data on first use and shares it between the tests that follow in the same process. If
// loading fails, the failure is recorded in whichever test called first, and later ones go on with
// empty data.
const ReferenceData& referenceData()
{
    static const ReferenceData data = [] {
        std::string error;
        auto loaded = ReferenceData::load(VX_SOURCE_DIR "/resources/data", &error);
        EXPECT_TRUE(loaded) << error;
        return loaded ? std::move(*loaded) : ReferenceData {};
    }();
    return data;
}

constexpr double kTrafficStart = 1765370000; // a fixed moment, so every run sees the same sky

} // namespace

TEST(TrafficSimulation, IsDeterministicPerSeedAndKeepsAddressesUnique)
{
    // Two simulations share seed 7 and the third uses seed 8; everything else is equal, so any
    // difference in the third comes from the seed.
    auto a = TrafficSimulation::create(referenceData(), { 7, 20000, false, {} });
    auto b = TrafficSimulation::create(referenceData(), { 7, 20000, false, {} });
    auto c = TrafficSimulation::create(referenceData(), { 8, 20000, false, {} });
    ASSERT_TRUE(a && b && c);
    auto planesA = a->planesAt(kTrafficStart), planesB = b->planesAt(kTrafficStart),
         planesC = c->planesAt(kTrafficStart);
    ASSERT_EQ(planesA.size(), 20000u);
    std::set<std::string> addresses;
    size_t differing = 0;
    for (size_t i = 0; i < planesA.size(); ++i) {
        EXPECT_EQ(planesA[i].hex, planesB[i].hex);
        EXPECT_EQ(planesA[i].latitude, planesB[i].latitude);
        EXPECT_EQ(planesA[i].callsign, planesB[i].callsign);
        addresses.insert(planesA[i].hex);
        // A plane counts once if its address or its callsign changed. More than 18000 of the 20000
        // must differ, which leaves room for chance matches.
        differing += planesA[i].hex != planesC[i].hex || planesA[i].callsign != planesC[i].callsign;
    }
    // The set drops duplicates, so equal sizes prove that no address occurs twice.
    EXPECT_EQ(addresses.size(), planesA.size());
    EXPECT_GT(differing, planesA.size() * 9 / 10);
}

// Read one at a time in address order, the planes are those of the whole list, the seasonal
// entry in its place among them.
TEST(TrafficSimulation, HandsOutThePlanesInAddressOrder)
{
    for (bool seasonal : { false, true }) {
        SCOPED_TRACE(seasonal ? "with the seasonal entry" : "without it");
        auto simulation = TrafficSimulation::create(referenceData(), { 7, 3000, seasonal, {} });
        ASSERT_TRUE(simulation);
        auto listed = simulation->planesAt(kTrafficStart);
        // Addresses are unique, so sorting by them leaves only one possible order and the lists
        // can be compared entry by entry.
        std::sort(listed.begin(), listed.end(), [](const SimPlane& a, const SimPlane& b) { return a.hex < b.hex; });
        std::vector<SimPlane> visited;
        simulation->forEachPlaneInHexOrderAt(kTrafficStart, [&](const SimPlane& plane) { visited.push_back(plane); });
        ASSERT_EQ(visited.size(), listed.size());
        for (size_t i = 0; i < listed.size(); ++i) {
            EXPECT_EQ(visited[i].hex, listed[i].hex);
            EXPECT_EQ(visited[i].callsign, listed[i].callsign);
            EXPECT_EQ(visited[i].latitude, listed[i].latitude);
            EXPECT_EQ(visited[i].dataType, listed[i].dataType);
        }
        // The entry with data type 99 must appear exactly when it was asked for, which checks its
        // absence as well as its presence.
        EXPECT_EQ(
            seasonal, std::any_of(visited.begin(), visited.end(), [](const SimPlane& p) { return p.dataType == 99; }));
    }
}

// A registration finds the first aircraft of the fleet that carries it; placeholders find none.
TEST(TrafficSimulation, FindsAPlaneByItsRegistration)
{
    auto simulation = TrafficSimulation::create(referenceData(), { 7, 2000, false, {} });
    ASSERT_TRUE(simulation);
    std::set<std::string> seen;
    for (const auto& plane : simulation->planesAt(kTrafficStart)) {
        // The placeholder tests come before the insert, so placeholders never enter the set. A
        // registration seen before is skipped, because the lookup is expected to return its first
        // bearer, not this later one.
        if (plane.registration == "z.NO-REG" || plane.registration == "<gnd>"
            || !seen.insert(plane.registration).second)
            continue;
        SCOPED_TRACE(plane.registration);
        auto found = simulation->planeWithRegistration(plane.registration, kTrafficStart);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->hex, plane.hex);
        EXPECT_EQ(found->airlineIcao, plane.airlineIcao);
        EXPECT_EQ(found->type, plane.type);
    }
    // Ensures the loop really looked up many planes: over half of the 2000 must bring a
    // registration not seen before.
    EXPECT_GT(seen.size(), 1000u);
    for (const char* placeholder : { "z.NO-REG", "<gnd>", "Q-QQQQ" })
        EXPECT_FALSE(simulation->planeWithRegistration(placeholder, kTrafficStart)) << placeholder;
}

TEST(TrafficSimulation, PlanesFollowTheirFlightPhase)
{
    auto simulation = TrafficSimulation::create(referenceData(), { 3, 1500, true, {} });
    ASSERT_TRUE(simulation);
    auto now = simulation->planesAt(kTrafficStart);
    // The motion check pairs the two lists by index, so it depends on planesAt keeping the order
    // of the planes from one moment to the next.
    auto later = simulation->planesAt(kTrafficStart + 60);
    ASSERT_EQ(now.size(), later.size());
    int airborne = 0, grounded = 0, scheduled = 0, seasonal = 0, checkedMotion = 0;
    for (size_t i = 0; i < now.size(); ++i) {
        const SimPlane& p = now[i];
        SCOPED_TRACE(p.hex + " " + p.type + " " + p.callsign);
        ASSERT_EQ(p.hex.size(), 6u);
        ASSERT_LE(std::abs(p.latitude), 90.0);
        ASSERT_LE(std::abs(p.longitude), 180.0);
        ASSERT_GE(p.heading, 1.0);
        ASSERT_LE(p.heading, 360.0);
        // A report may be up to ten seconds old but never lies in the future.
        ASSERT_LE(p.reportTime, kTrafficStart);
        ASSERT_GE(p.reportTime, kTrafficStart - 10);
        ASSERT_FALSE(p.registration.empty());
        ASSERT_FALSE(p.callsign.empty());
        // A squawk has four characters, or is missing together with the flight number; a plane
        // with a flight number must have one.
        ASSERT_TRUE(p.squawk.size() == 4u || (p.squawk.empty() && p.flightNumber.empty()));
        scheduled += p.dataType == 1;
        seasonal += p.dataType == 99;
        // The seasonal entry is counted and passes the general checks above, but is exempt from
        // the rules about flight times, altitude and speed.
        if (p.dataType == 99)
            continue;
        ASSERT_TRUE(p.departureTime < p.arrivalTime);
        if (p.onGround) {
            ++grounded;
            EXPECT_EQ(p.altitude, 0);
            EXPECT_LE(p.speed, 15);
            continue;
        }
        ++airborne;
        EXPECT_GT(p.speed, 90);
        EXPECT_LE(p.altitude, 45000);
        // A plane in level flight covers its speed's distance in a minute, along its heading.
        const SimPlane& q = later[i];
        // Unchanged altitude and speed pick out planes in steady flight; a climb, descent or
        // landing within the minute would break the distance estimate.
        if (!q.onGround && q.altitude == p.altitude && q.speed == p.speed && p.altitude > 0) {
            double km = GreatCircle::distanceKm(p.latitude, p.longitude, q.latitude, q.longitude);
            // Speed is in knots and a nautical mile is 1.852 km: at 450 knots a minute covers 450
            // * 1.852 / 60 = 13.89 km, and 2 percent allows an error of about 0.28 km.
            EXPECT_NEAR(km, p.speed * 1.852 / 60, 0.02 * p.speed * 1.852 / 60) << "moved " << km << " km";
            double bearing = GreatCircle::initialBearing(p.latitude, p.longitude, q.latitude, q.longitude);
            // The remainder folds the difference into -180 to 180, so a bearing of 359.5 against a
            // heading of 1 gives -1.5 instead of 358.5.
            EXPECT_LT(std::abs(std::remainder(bearing - p.heading, 360.0)), 5.0);
            ++checkedMotion;
        }
    }
    EXPECT_GT(airborne, static_cast<int>(now.size()) / 2);
    EXPECT_GT(grounded, 0);
    EXPECT_GT(scheduled, 0);
    EXPECT_EQ(seasonal, 1);
    EXPECT_GT(checkedMotion, 100);
}

// Aircraft on the ground each have a stand of their own and taxi between it and the runway, so
// a busy airport does not pile its aircraft onto its reference point. Those parked between
// flights are marked so (the feed leaves them out); taxiing ones move.
TEST(TrafficSimulation, AircraftOnTheGroundKeepStandsOfTheirOwn)
{
    const std::array<double, 2> london { 51.47, -0.45 };
    auto simulation = TrafficSimulation::create(referenceData(), { 3, 3000, false, london });
    ASSERT_TRUE(simulation);
    std::map<std::pair<long, long>, int> spots;
    int grounded = 0, parked = 0, taxiing = 0;
    for (const auto& p : simulation->planesAt(kTrafficStart)) {
        // Planes marked "<gnd>" are ground vehicles, which the rule about stands does not cover.
        if (!p.onGround || p.registration == "<gnd>")
            continue;
        ++grounded;
        // Positions to about 10 m.
        ++spots[{ std::lround(p.latitude * 1e4), std::lround(p.longitude * 1e4) }];
        if (p.parked) {
            ++parked;
            EXPECT_EQ(p.speed, 0);
        } else {
            ++taxiing;
            EXPECT_GT(p.speed, 0);
        }
    }
    ASSERT_GT(grounded, 100);
    EXPECT_GT(parked, 0);
    EXPECT_GT(taxiing, 0);
    int crowded = 0;
    for (const auto& [spot, count] : spots)
        crowded = std::max(crowded, count);
    // Two are tolerated in a cell, since rounding can join close neighbours.
    EXPECT_LE(crowded, 2) << "aircraft sharing one spot";
    // A second pass over all planes, including the airborne ones skipped above, shows that none is
    // parked while flying.
    for (const auto& p : simulation->planesAt(kTrafficStart))
        EXPECT_TRUE(!p.parked || p.onGround) << p.hex;
}

TEST(TrafficSimulation, PathRunsFromDepartureToTheCurrentPosition)
{
    auto simulation = TrafficSimulation::create(referenceData(), { 5, 400, false, {} });
    ASSERT_TRUE(simulation);
    int checked = 0;
    for (const auto& plane : simulation->planesAt(kTrafficStart)) {
        // Looks at the first 20 airborne planes only; the count after the loop proves that there
        // were that many.
        if (plane.onGround || checked >= 20)
            continue;
        SCOPED_TRACE(plane.hex);
        auto path = simulation->pathOf(plane.hex, kTrafficStart);
        // Stops the test before front and back are read from an empty path.
        ASSERT_GE(path.size(), 2u);
        EXPECT_EQ(path.front()[2], 0); // leaves the ground
        EXPECT_DOUBLE_EQ(path.back()[0], plane.latitude);
        EXPECT_DOUBLE_EQ(path.back()[1], plane.longitude);
        EXPECT_DOUBLE_EQ(path.back()[2], plane.altitude);
        // Roughly one point per started minute plus the first: 605 seconds after departure gives
        // ceil(10.08) + 1 = 12, with one more or less allowed.
        EXPECT_NEAR(static_cast<double>(path.size()), std::ceil((kTrafficStart - plane.departureTime) / 60) + 1, 1);
        ++checked;
    }
    EXPECT_EQ(checked, 20);
    EXPECT_TRUE(simulation->pathOf("ZZZZZZ", kTrafficStart).empty());
}

TEST(TrafficSimulation, KeepsLocalTrafficAroundTheHotspotAndVariesTheFeedsOddities)
{
    const std::array<double, 2> munich { 48.35, 11.79 };
    auto simulation = TrafficSimulation::create(referenceData(), { 9, 2000, false, munich });
    ASSERT_TRUE(simulation);
    int near = 0, noRegistration = 0, noFlightNumber = 0, noSquawk = 0, vehicles = 0;
    for (double t : { kTrafficStart, kTrafficStart + 1800, kTrafficStart + 7200 }) {
        // Local traffic must hold at each moment by itself, so this count starts again, while the
        // counts of oddities add up over all three moments.
        near = 0;
        for (const auto& p : simulation->planesAt(t)) {
            near += std::abs(p.latitude - munich[0]) <= 1.5 && std::abs(p.longitude - munich[1]) <= 1.5;
            noRegistration += p.registration == "z.NO-REG";
            noFlightNumber += p.flightNumber.empty();
            noSquawk += p.squawk.empty();
            if (p.registration == "<gnd>") {
                ++vehicles;
                EXPECT_TRUE(p.onGround);
                EXPECT_EQ(p.altitude, 0);
                EXPECT_TRUE(p.type == "ZVEH" || p.type == "LEADER" || p.type == "SERVICE") << p.type;
            }
        }
        // At least 80 of the 2000, 4 percent, must be within 1.5 degrees of the hotspot in both
        // latitude and longitude, even two hours on.
        EXPECT_GE(near, 2000 / 25) << "at " << t;
    }
    EXPECT_GT(noRegistration, 0);
    EXPECT_GT(noFlightNumber, 0);
    EXPECT_GT(noSquawk, 0);
    // The number of vehicles is fixed at 20 per moment, so three moments give 60.
    EXPECT_EQ(vehicles, 3 * 20);
}
