/*
 * Starts simulators on free loopback ports, sends them real HTTP requests and checks the status,
 * headers and body of the answers. Most tests share a fixture whose clock stands still and whose
 * traffic has a fixed seed, so a repeated request can be compared byte for byte and the planes
 * move only when a test moves the clock. Tests that need other options, or that start and stop the
 * service themselves, build their own simulator. Several take a plane, flight or airport from the
 * feed first and use it to ask the other routes, which ties those answers to the same traffic.
 * In-process calls on the simulator set faults, time and stored state, or read back the requests
 * it recorded.
 */
#include "servicesim/ServiceSimulator.h"

#include "refdata/ReferenceData.h"
#include "servicesim/SimImages.h"
#include "servicesim/TrafficSimulation.h"
#include "vxbuild/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <httplib.h>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <zlib.h>

using nlohmann::json;

namespace {

// Seconds since 1970. Whole seconds of this size are exact in a double, so the tests can compare
// clock values for equality. The delta polls below use a time ten seconds earlier, written out as
// 1765369990.
constexpr double kStart = 1765370000;

// A simulator on a free loopback port with a fixed clock, and a client for it.
class ServiceSimulatorTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so the tests can use m_simulator
    // and m_client without checking them.
    void SetUp() override
    {
        ServiceSimulator::Options options;
        // The seed and the aircraft count are repeated where the first test builds the same
        // traffic by itself to count planes; change them in both places.
        options.seed = 11;
        options.aircraft = 600;
        options.fixedTime = kStart;
        // The version list is expected to hand this identifier back, under the same architecture
        // name, on its newest version.
        options.versionUuids = { { "armv7", "3F2504E0-4F89-11D3-9A0C-0305E82C3301" } };
        // Delays asked for by faults are recorded instead of waited for, so a test can check their
        // length without taking that long.
        options.sleeper = [this](double seconds) { m_slept.push_back(seconds); };
        std::string error;
        m_simulator = ServiceSimulator::create(options, &error);
        ASSERT_TRUE(m_simulator) << error;
        // Port 0 lets the system choose, so test processes running side by side do not collide.
        // The client can be made only afterwards, when port() is known.
        ASSERT_TRUE(m_simulator->start(0));
        m_client = std::make_unique<httplib::Client>("127.0.0.1", m_simulator->port());
    }

    // The result is empty when no answer came at all, so callers assert it before they read the
    // status or the body.
    httplib::Result get(const std::string& target) { return m_client->Get(target.c_str()); }

    // Checks the status and the exact content type, then parses without exceptions. A missing
    // answer gives a JSON null and a broken body a discarded value, so the failure shows up in the
    // caller's checks rather than as a thrown error.
    json getJson(const std::string& target, int status = 200)
    {
        auto result = get(target);
        EXPECT_TRUE(result) << target;
        if (!result)
            return nullptr;
        EXPECT_EQ(result->status, status) << target << ": " << result->body;
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json") << target;
        return json::parse(result->body, nullptr, false);
    }

    // Time 0 and no bounds ask for the whole feed. The ICAO route type writes airports with four
    // letters and IATA with three; FAA "0" leaves the scheduled entries out.
    json fullPoll(const std::string& routeType = "ICAO", const std::string& faa = "0")
    {
        return getJson("/APPAPIv2/planeUpdate.php?routetype=" + routeType + "&FAA=" + faa + "&ts=0&background=0");
    }

    std::unique_ptr<ServiceSimulator> m_simulator;
    std::unique_ptr<httplib::Client> m_client;
    // Seconds passed to the sleeper, in the order in which the delays were asked for.
    std::vector<double> m_slept;
};

// Checks one 13-field plane record as the client decodes it.
void expectPlaneRecord(const std::string& hex, const json& info, size_t codeLength)
{
    // An ASSERT below leaves this helper but not the calling test, so the trace names the record
    // that was cut short and the caller goes on with the next one.
    SCOPED_TRACE(hex + " " + info.dump());
    // regex_match has to cover the whole key, so five digits, seven digits or lower-case letters
    // all fail.
    ASSERT_TRUE(std::regex_match(hex, std::regex("[0-9A-F]{6}")));
    ASSERT_TRUE(info.is_array());
    ASSERT_EQ(info.size(), 13u);
    // The types are settled before any value is read, because reading a JSON value as the wrong
    // type throws and would end the test without saying which element was at fault.
    for (int text : { 0, 1, 2, 3, 10, 12 })
        ASSERT_TRUE(info[text].is_string()) << "element " << text;
    for (int number : { 4, 5, 6, 7, 8, 9 })
        ASSERT_TRUE(info[number].is_number()) << "element " << number;
    ASSERT_TRUE(info[11].is_number_integer());
    std::string route = info[1];
    // This marker stands where the registration would be. The return keeps such a record away from
    // the route checks, which its empty route would fail.
    if (info[2] == "<gnd>") {
        EXPECT_EQ(route, ""); // ground vehicles have no route
        return;
    }
    // A route is two airport codes with a dash between: 2 * 3 + 1 = 7 characters for IATA and 2 *
    // 4 + 1 = 9 for ICAO, with the dash at index 3 or 4.
    ASSERT_EQ(route.size(), 2 * codeLength + 1);
    EXPECT_EQ(route[codeLength], '-');
    // Element 9 is a time on the service clock, so it cannot lie ahead of the moment the clock is
    // fixed at.
    EXPECT_LE(info[9].get<double>(), kStart);
}

} // namespace

// Compares three views of one moment: the feed with scheduled entries, the feed without them, and
// boxes cut out of the latter. They can be matched plane by plane because the clock stands still
// between the polls.
TEST_F(ServiceSimulatorTest, FullAndDeltaPollsAnswerPlaneRecordsWithTheServiceTime)
{
    auto result = get("/APPAPIv2/planeUpdate.php?routetype=IATA&FAA=1&ts=0&background=0");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200);
    EXPECT_DOUBLE_EQ(std::stod(result->get_header_value("X-VX-S-TIME")), kStart);
    EXPECT_EQ(result->get_header_value("Cache-Control"), "no-store");
    auto withScheduled = json::parse(result->body)["planes"];
    // Every aircraft of the fleet but those parked with their transponders off.
    std::string error;
    // Builds the fixture's traffic a second time, straight from the tables, so the expected count
    // does not come from the answer being checked.
    auto data = ReferenceData::load(VX_SOURCE_DIR "/resources/data", &error);
    ASSERT_TRUE(data) << error;
    auto traffic = TrafficSimulation::create(*data, { 11, 600, false, {} });
    ASSERT_TRUE(traffic);
    size_t transmitting = 0, parked = 0;
    for (const auto& plane : traffic->planesAt(kStart)) {
        // Each bool adds 0 or 1, so every plane goes into exactly one of the two counts.
        transmitting += !plane.parked;
        parked += plane.parked;
    }
    // Without a parked plane in the sample, the check that parked planes are left out would prove
    // nothing.
    EXPECT_GT(parked, 0u);
    EXPECT_EQ(withScheduled.size(), transmitting);
    EXPECT_EQ(withScheduled.size() + parked, 600u);

    auto live = fullPoll("ICAO", "0")["planes"];
    int scheduled = 0;
    for (auto& [hex, info] : withScheduled.items()) {
        expectPlaneRecord(hex, info, 3);
        // A 1 in element 11 marks a scheduled entry. Anything else has to be in the live feed too,
        // with four-letter codes there and three-letter codes here but the same callsign.
        if (info[11] == 1) {
            ++scheduled;
            EXPECT_FALSE(live.contains(hex)) << "scheduled entries only with FAA=1";
        } else {
            ASSERT_TRUE(live.contains(hex));
            expectPlaneRecord(hex, live[hex], 4);
            EXPECT_EQ(live[hex][3], info[3]);
        }
    }
    EXPECT_GT(scheduled, 0);
    // Together with the loop above this shows that the two feeds differ by the scheduled entries
    // alone: a live plane missing from the larger answer would upset the sum.
    EXPECT_EQ(live.size() + scheduled, withScheduled.size());
    // Aircraft on the ground in the feed are taxiing (or ground vehicles driving): none stands.
    for (auto& [hex, info] : withScheduled.items()) {
        // Element 6 is the altitude and element 8 the speed.
        if (info[6] == 0) {
            EXPECT_GT(info[8].get<double>(), 0) << hex << " stands still on the ground";
        }
    }

    // Delta polls list exactly the planes inside the box, also across the antimeridian, where
    // the box may be written either way.
    struct Box {
        // The text goes to the service as it stands, in the order north, south, east, west. The
        // numbers beside it are the same box as the test reads it.
        const char* bounds;
        double north, south, west, east; // east may be below west when the box crosses 180
    };
    // The second and third rows are one box written two ways: longitude 190 is the same meridian
    // as 190 - 360 = -170, so both expect the planes from 150 eastwards to -170.
    const Box boxes[] = {
        { "60,35,30,-15", 60, 35, -15, 30 },
        { "70,-50,-170,150", 70, -50, 150, -170 },
        { "70,-50,190,150", 70, -50, 150, -170 },
        { "10.5,-10.25,20.75,-20", 10.5, -10.25, -20, 20.75 },
    };
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.bounds);
        // The request carries a recent time and a box, as a client does once it has had a full
        // answer.
        auto delta = getJson(std::string("/APPAPIv2/planeUpdate.php?routetype=ICAO&FAA=0&ts=1765369990&bounds=")
            + box.bounds + "&background=1")["planes"];
        size_t expected = 0;
        for (auto& [hex, info] : live.items()) {
            double lat = info[4], lon = info[5];
            // A box that crosses 180 degrees has west above east, so either condition is enough.
            // With west 150 and east -170, longitude 175 passes the first, -175 the second and 0
            // neither. Planes exactly on an edge count as inside.
            bool inLon
                = box.west <= box.east ? (lon >= box.west && lon <= box.east) : (lon >= box.west || lon <= box.east);
            bool inside = lat <= box.north && lat >= box.south && inLon;
            expected += inside;
            // Checked both ways: a plane inside must be listed and one outside must not. The size
            // comparison after the loop then rules out planes that the full feed does not have.
            EXPECT_EQ(delta.contains(hex), inside) << hex << " at " << lat << "," << lon;
        }
        EXPECT_EQ(delta.size(), expected);
        // An empty box would pass the other checks without testing anything.
        EXPECT_GT(expected, 0u);
    }

    // The clock moves only when told to, and the planes with it.
    m_simulator->advanceTime(120);
    auto moved = get("/APPAPIv2/planeUpdate.php?routetype=ICAO&FAA=0&ts=0&background=0");
    ASSERT_TRUE(moved);
    EXPECT_DOUBLE_EQ(std::stod(moved->get_header_value("X-VX-S-TIME")), kStart + 120);
    // Two minutes on, at least one record has to differ from the first answer.
    EXPECT_NE(json::parse(moved->body)["planes"], live);
}

// A client in another process sets the clock over HTTP within the range the command line takes;
// a time outside it is refused and leaves the clock where it was.
TEST_F(ServiceSimulatorTest, TheTimeRouteTakesTheCommandLinesRange)
{
    // The clock column is the time expected after the request, so the rows depend on their order:
    // a refused row expects the value that the last accepted row left behind.
    struct Case {
        const char* t;
        int status;
        double clock;
    } cases[] = {
        { "1765370100", 200, 1765370100 },
        { "253402300799", 200, 253402300799 },
        { "-1e300", 400, 253402300799 },
        { "1e300", 400, 253402300799 },
        { "253402300800", 400, 253402300799 },
        { "nan", 400, 253402300799 },
        { "abc", 400, 253402300799 },
        { "0", 200, 0 },
    };
    // 253402300799 is the last second of the year 9999 and still accepted; one more is refused.
    // The final 0 is accepted as a moment in 1970 and read back as 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        // The time travels in the query, and the body is empty.
        auto answer = m_client->Post(std::string("/_sim/time?t=") + c.t, "", "text/plain");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status) << answer->body;
        EXPECT_EQ(m_simulator->now(), c.clock);
    }
}

TEST_F(ServiceSimulatorTest, RejectsMalformedPollsWithAJsonError)
{
    // Each target is wrong in one respect: a parameter missing, a value outside its choices, text
    // where a number belongs, three bounds instead of four, or a box whose north edge (10) lies
    // below its south edge (20).
    const char* targets[] = {
        "/APPAPIv2/planeUpdate.php?FAA=0&ts=0&background=0",
        "/APPAPIv2/planeUpdate.php?routetype=XX&FAA=0&ts=0&background=0",
        "/APPAPIv2/planeUpdate.php?routetype=ICAO&FAA=2&ts=0&background=0",
        "/APPAPIv2/planeUpdate.php?routetype=ICAO&FAA=0&ts=soon&background=0",
        "/APPAPIv2/planeUpdate.php?routetype=ICAO&FAA=0&ts=0&bounds=1,2,3&background=0",
        "/APPAPIv2/planeUpdate.php?routetype=ICAO&FAA=0&ts=0&bounds=10,20,3,4&background=0",
        "/APPAPIv2/planeUpdate.php?routetype=ICAO&FAA=0&ts=0&bounds=a,b,c,d&background=0",
        "/APPAPIv2/planeFlightPath.php",
        "/APPAPIv2/planeFlightPath.php?adshex=ABCDEF&tmestamp=later",
        "/APPAPIv2/getHistoryForPlane.php?querytype=3",
    };
    for (const char* target : targets) {
        SCOPED_TRACE(target);
        // getJson also checks the content type, so a plain-text error page with the right status
        // would still fail.
        auto answer = getJson(target, 400);
        EXPECT_TRUE(answer.contains("response"));
    }
}

// Runs each kind of fault once, then shows that faults are bound to their path and count, and
// finally sets them over HTTP. The later steps build on the faults left by the earlier ones, so
// their order matters.
TEST_F(ServiceSimulatorTest, FaultsChangeStatusBodyHeaderAndTiming)
{
    const std::string poll = "/APPAPIv2/planeUpdate.php?routetype=ICAO&FAA=0&ts=0&background=0";
    // The status is the one the faulty answer must carry: 200 where the fault sets none. The check
    // then looks at what else the fault did to the answer.
    struct Case {
        const char* fault;
        int status;
        std::function<void(const httplib::Response&)> check;
    };
    // Answers with status 204 or 304 have no body in HTTP, so those rows also show that the client
    // gets through such an answer and can send its next request.
    const Case cases[] = {
        { "/APPAPIv2/planeUpdate.php:status=500,body=empty", 500, [](auto& r) { EXPECT_TRUE(r.body.empty()); } },
        { "/APPAPIv2/planeUpdate.php:status=204,body=empty", 204, [](auto& r) { EXPECT_TRUE(r.body.empty()); } },
        { "/APPAPIv2/planeUpdate.php:status=304,body=empty", 304, [](auto& r) { EXPECT_TRUE(r.body.empty()); } },
        { "/APPAPIv2/planeUpdate.php:body=empty", 200, [](auto& r) { EXPECT_TRUE(r.body.empty()); } },
        { "/APPAPIv2/planeUpdate.php:body=malformed", 200,
            [](auto& r) { EXPECT_TRUE(json::parse(r.body, nullptr, false).is_discarded()); } },
        { "/APPAPIv2/planeUpdate.php:body=truncated", 200,
            [](auto& r) { EXPECT_TRUE(json::parse(r.body, nullptr, false).is_discarded()); } },
        { "/APPAPIv2/planeUpdate.php:body=planes-array", 200,
            [](auto& r) { EXPECT_TRUE(json::parse(r.body)["planes"].is_array()); } },
        { "/APPAPIv2/planeUpdate.php:no-time-header", 200,
            [](auto& r) {
                // The header alone goes missing; the body must still be a regular answer with
                // planes in it.
                EXPECT_FALSE(r.has_header("X-VX-S-TIME"));
                EXPECT_FALSE(json::parse(r.body)["planes"].empty());
            } },
        { "/APPAPIv2/planeUpdate.php:body=null-items", 200,
            [](auto& r) {
                auto planes = json::parse(r.body)["planes"];
                ASSERT_FALSE(planes.empty());
                // Nulls replace the values but the shape stays: two planes would give 26 fields,
                // all 26 null. A shortened record fails the first comparison and a surviving value
                // the second.
                size_t fields = 0, nulls = 0;
                for (const auto& [hex, info] : planes.items()) {
                    fields += info.size();
                    nulls += std::count_if(info.begin(), info.end(), [](const json& f) { return f.is_null(); });
                }
                EXPECT_EQ(fields, 13 * planes.size());
                EXPECT_EQ(nulls, fields);
            } },
        { "/APPAPIv2/planeUpdate.php:status=404,body=error-object", 404,
            [](auto& r) { EXPECT_EQ(json::parse(r.body)["response"], "Simulated failure"); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        auto fault = SimFault::parse(c.fault);
        ASSERT_TRUE(fault);
        // Text without a times setting parses to -1. Setting 1 makes the faulty request use the
        // fault up, so it can neither touch the regular poll that follows nor mix with the next
        // case.
        fault->times = 1;
        m_simulator->addFault(*fault);
        auto faulty = get(poll);
        ASSERT_TRUE(faulty);
        EXPECT_EQ(faulty->status, c.status);
        c.check(*faulty);
        // Spent after one request: the next answer is regular again.
        auto regular = get(poll);
        // Checks that the fault left nothing behind: status and clock header are back on the very
        // next answer.
        ASSERT_TRUE(regular);
        EXPECT_EQ(regular->status, 200);
        EXPECT_TRUE(regular->has_header("X-VX-S-TIME"));
    }

    // A fault on another path leaves this one alone; a delay goes through the sleeper.
    m_simulator->addFault(*SimFault::parse("/APPAPIv2/vaa.php:status=503"));
    // Two delays for three polls: the third must pass without one, which leaves exactly two
    // entries of 2.5 in m_slept.
    m_simulator->addFault(*SimFault::parse("/APPAPIv2/planeUpdate.php:delay=2.5,times=2"));
    EXPECT_EQ(get(poll)->status, 200);
    EXPECT_EQ(get(poll)->status, 200);
    EXPECT_EQ(get(poll)->status, 200);
    EXPECT_EQ(m_slept, (std::vector<double> { 2.5, 2.5 }));
    // The fault set before the polls is still in place. Requests to another path did not use it
    // up, and without a times setting it lasts until clearFaults().
    EXPECT_EQ(get("/APPAPIv2/vaa.php")->status, 503);
    m_simulator->clearFaults();
    EXPECT_EQ(get("/APPAPIv2/vaa.php")->status, 200);

    // The same faults can be set over HTTP by a client in another process.
    auto posted = m_client->Post(
        "/_sim/faults", "/APPAPIv2/vaa.php:body=null-items\n/v1/getLogo.php:status=500\n", "text/plain");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 200);
    // A fault is set for a path alone and applies whatever query the request carries.
    EXPECT_EQ(get("/v1/getLogo.php?airlineCode=BAW")->status, 500);
    // The fault has no status, so the answer stays 200, which getJson checks, and only the values
    // in the area's corners turn to null.
    auto nulled = getJson("/APPAPIv2/vaa.php");
    EXPECT_TRUE(nulled["ETNA-1"][0]["lat"].is_null());
    // Refused whole, as --fault refuses them: a setting out of range, a path no route serves and
    // a fault that changes nothing; the faults already set stay as they were.
    struct Refusal {
        // The body sent and a part of the reason expected in the answer. The second row starts
        // with a line that is valid by itself, to show that one bad line makes the service turn
        // down the whole body.
        const char* body;
        const char* message;
    } refusals[] = {
        { "/x:status=99\n", "status takes a whole number from 100 to 599" },
        { "/APPAPIv2/vaa.php:status=500\n/nope.php:status=500\n", "no route serves /nope.php" },
        { "/APPAPIv2/vaa.php\n", "a fault needs a setting that changes the answer" },
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.body);
        auto refused = m_client->Post("/_sim/faults", refusal.body, "text/plain");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 400);
        EXPECT_NE(refused->body.find(refusal.message), std::string::npos) << refused->body;
        // The null-items fault set above still applies here and answers with 200. Had the valid
        // first line of the second row been taken, this would be 500.
        EXPECT_EQ(get("/APPAPIv2/vaa.php")->status, 200);
    }
}

// Stopping a simulator that has served nothing yet ends it, however soon after it started: a
// fault here hangs (the test's timeout reports it).
TEST(ServiceSimulatorStop, EndsRightAfterStarting)
{
    ServiceSimulator::Options options;
    options.aircraft = 10;
    std::string error;
    auto simulator = ServiceSimulator::create(options, &error);
    ASSERT_TRUE(simulator) << error;
    // Whether stop() overtakes the starting service depends on timing, so one round could miss it.
    // The rounds reuse one simulator, which also shows that it can be started again after a stop.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(simulator->start(0, &error)) << error;
        simulator->stop();
    }
}

namespace {

// A small simulator, started, that keeps an idle connection open a minute for the client's next
// request; nothing (with the failure reported) when it cannot start.
std::unique_ptr<ServiceSimulator> startedKeepingConnectionsAMinute()
{
    ServiceSimulator::Options options;
    options.aircraft = 10;
    // Well above the 20 seconds the tests below wait, so a service held up by an idle connection
    // fails them instead of finishing just in time.
    options.keepAliveSeconds = 60;
    std::string error;
    auto simulator = ServiceSimulator::create(options, &error);
    // GoogleTest's ASSERT macros work only in functions that return void. This one reports the
    // failure, returns null and leaves it to the caller to assert the pointer.
    EXPECT_TRUE(simulator) << error;
    if (simulator && !simulator->start(0, &error)) {
        ADD_FAILURE() << error;
        simulator.reset();
    }
    return simulator;
}

} // namespace

// Stopping ends the connections a client keeps open for its next request at once, however long
// they would otherwise be kept: a test's services stop at the test's end, and every client of
// them keeps its connections. A fault here keeps stop() waiting the whole minute.
TEST(ServiceSimulatorStop, EndsTheConnectionsClientsKeepOpen)
{
    auto simulator = startedKeepingConnectionsAMinute();
    ASSERT_TRUE(simulator);
    httplib::Client client("127.0.0.1", simulator->port());
    client.set_keep_alive(true);
    // After the last answer the connection stays open and idle, which is the state stop() has to
    // cut short.
    for (int request = 0; request < 3; ++request) {
        auto answer = client.Get("/APPAPIv2/vaa.php");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
    }
    // stop() runs on another thread so that the wait for it can be limited. The future is declared
    // after the simulator and the client, so it is destroyed, and its thread joined, before they
    // go away.
    auto stopped = std::async(std::launch::async, [&] { simulator->stop(); });
    // When this fails the test still takes the rest of the minute to end, because the destructor
    // of a future from std::async waits for its task.
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "stop() still waits for the connection the client keeps";
}

// Clients that keep their connections open do not hold the services up for the next client, how
// many connections they keep: a client of the application opens one per request in flight (the
// map's logos come a dozen at a time) and keeps them for its next requests. A fault here keeps
// the last client waiting until a kept connection's minute is up.
TEST(ServiceSimulatorConnections, ANewClientIsAnsweredWhileManyKeepTheirConnectionsOpen)
{
    auto simulator = startedKeepingConnectionsAMinute();
    ASSERT_TRUE(simulator);
    // Holding on to the clients is what keeps their connections open; a client destroyed at the
    // end of its round would close its own.
    std::vector<std::unique_ptr<httplib::Client>> keeping;
    for (int client = 0; client < 40; ++client) {
        keeping.push_back(std::make_unique<httplib::Client>("127.0.0.1", simulator->port()));
        keeping.back()->set_keep_alive(true);
        // The request runs on another thread so that a service that does not answer shows up after
        // 20 seconds, well before a kept connection's minute is over and lets the request through.
        // The vector is not touched while that thread uses its last element.
        auto answered = std::async(std::launch::async, [&] { return keeping.back()->Get("/APPAPIv2/vaa.php"); });
        ASSERT_EQ(answered.wait_for(std::chrono::seconds(20)), std::future_status::ready)
            << "client " << client << " was not answered while " << client << " others keep their connections";
        // A future gives up its result once, so the answer is moved into a variable before it is
        // checked several times.
        auto answer = answered.get();
        ASSERT_TRUE(answer) << "client " << client << " had no answer (" << httplib::to_string(answer.error())
                            << ") while " << client << " others keep their connections";
        EXPECT_EQ(answer->status, 200);
    }
    // Stops with forty idle connections still open, since the clients are destroyed only when the
    // test returns.
    simulator->stop();
}

// The paths a fault can apply to are those a route serves, fixed or patterned, whatever the
// method; nearby paths and the query are not.
TEST_F(ServiceSimulatorTest, ServesThePathsOfItsRoutesOnly)
{
    // The text is handed to servesPath() as it stands, with no request sent.
    struct Case {
        const char* path;
        bool served;
    };
    // The served rows mix fixed paths with patterns that take an application name or tile numbers.
    // The others fall just outside: a suffix after a full path, a query, a letter where a tile
    // number belongs, and no path at all.
    const Case cases[] = {
        { "/APPAPIv2/planeUpdate.php", true },
        { "/APNS/sync_user_alerts.php", true },
        { "/api/2/apps/com.example.app/crashes", true },
        { "/charts/tiles/radar/3/4/2.png", true },
        { "/_sim/harbor/crashes", true },
        { "/nope.php", false },
        { "/APPAPIv2/planeUpdate.php/more", false },
        { "/APPAPIv2/planeUpdate.php?ts=0", false },
        { "/charts/tiles/radar/3/4/x.png", false },
        { "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(m_simulator->servesPath(c.path), c.served);
    }
}

// Replies are compressed for a client that accepts it, brotli before gzip, and decode to the
// reply a client without compression gets.
TEST_F(ServiceSimulatorTest, CompressesRepliesForClientsThatAcceptIt)
{
    const std::string poll = "/APPAPIv2/planeUpdate.php?routetype=ICAO&FAA=0&ts=0&background=0";
    // With decoding switched off, this client shows the bytes and the encoding header as they came
    // over the connection.
    httplib::Client plain("127.0.0.1", m_simulator->port());
    plain.set_decompress(false);
    // The uncompressed answer is the yardstick for both the size and the content of the compressed
    // ones.
    auto identity = plain.Get(poll.c_str(), { { "Accept-Encoding", "identity" } });
    ASSERT_TRUE(identity);
    EXPECT_FALSE(identity->has_header("Content-Encoding"));
    ASSERT_FALSE(json::parse(identity->body)["planes"].empty());

    // The header the client sends and the encoding expected in return; an empty second text means
    // the reply comes uncompressed, as it does when deflate alone is offered.
    const std::pair<const char*, const char*> cases[] = {
        { "br", "br" },
        { "gzip, deflate, br", "br" },
        { "gzip, deflate", "gzip" },
        { "deflate", "" },
    };
    for (const auto& [accepted, encoding] : cases) {
        SCOPED_TRACE(accepted);
        auto raw = plain.Get(poll.c_str(), { { "Accept-Encoding", accepted } });
        ASSERT_TRUE(raw);
        EXPECT_EQ(raw->get_header_value("Content-Encoding"), encoding);
        // True when the expected encoding is not the empty text.
        if (*encoding) {
            // Compression has to save more than a quarter: an answer of 100000 bytes must come in
            // below 75000.
            EXPECT_LT(raw->body.size(), identity->body.size() * 3 / 4);
        }
        // A client that decodes what it accepts reads the same answer.
        httplib::Client decoding("127.0.0.1", m_simulator->port());
        auto decoded = decoding.Get(poll.c_str(), { { "Accept-Encoding", accepted } });
        ASSERT_TRUE(decoded);
        // The comparison of whole bodies relies on the fixed clock, which makes separate polls
        // return the same planes.
        EXPECT_EQ(decoded->body, identity->body);
    }
    // The record shows what the client sent.
    auto recorded = m_simulator->requestsForPath("/APPAPIv2/planeUpdate.php").back().headers;
    auto encoding = recorded.find("Accept-Encoding");
    ASSERT_NE(encoding, recorded.end());
    EXPECT_EQ(encoding->second, "deflate");
}

TEST(SimFault, ParsesItsTextForm)
{
    // The default values are what the parser must leave for settings the text does not name, so a
    // row spells out no more than it changes. Status 0 means none was set, and times -1 that no
    // count was given.
    struct Case {
        const char* text;
        bool valid;
        int status = 0;
        double delay = 0;
        SimFault::Body body = SimFault::Body::Normal;
        bool omitTimeHeader = false;
        int times = -1;
    };
    // Settings may come in any order, as the third row shows. Among the refused rows are a text
    // with no setting, values outside their range, an unknown kind of body and an unknown setting.
    const Case cases[] = {
        { "/a.php:status=500", true, 500 },
        { "/a.php:delay=0.25,body=truncated,times=3", true, 0, 0.25, SimFault::Body::Truncated, false, 3 },
        { "/a.php:no-time-header,status=201", true, 201, 0, SimFault::Body::Normal, true },
        { "/a.php:body=null-items", true, 0, 0, SimFault::Body::NullItems },
        { "a.php", false },
        { "/a.php:status=99", false },
        { "/a.php:status=abc", false },
        { "/a.php:delay=-1", false },
        { "/a.php:times=0", false },
        { "/a.php:body=sideways", false },
        { "/a.php:colour=red", false },
        // Nothing that changes the answer.
        { "/a.php", false },
        { "/a.php:", false },
        { "/a.php:times=3", false },
        { "/a.php:body=normal", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        auto fault = SimFault::parse(c.text, &error);
        ASSERT_EQ(fault.has_value(), c.valid) << error;
        // A refused text gives no fault, so there are no fields to compare.
        if (!fault)
            continue;
        EXPECT_EQ(fault->path, "/a.php");
        EXPECT_EQ(fault->status, c.status);
        EXPECT_EQ(fault->delaySeconds, c.delay);
        EXPECT_EQ(fault->body, c.body);
        EXPECT_EQ(fault->omitTimeHeader, c.omitTimeHeader);
        EXPECT_EQ(fault->times, c.times);
    }
}

// Follows one plane from the feed into its track and its metadata and checks that the three agree
// with each other.
TEST_F(ServiceSimulatorTest, PathAndMetadataDescribeTheFeedsPlanes)
{
    auto planes = fullPoll("IATA", "0")["planes"];
    std::string hex;
    for (auto& [key, info] : planes.items()) {
        // A plane above 20000 feet with a flight number has a stretch of flight behind it and a
        // route to describe, which the checks below need.
        if (info[6].get<double>() > 20000 && !info[12].get<std::string>().empty()) {
            hex = key;
            break;
        }
    }
    ASSERT_FALSE(hex.empty());
    const json& info = planes[hex];

    auto path = getJson("/APPAPIv2/planeFlightPath.php?adshex=" + hex)["path"];
    // Enough points that a track cut off ten minutes earlier can still be visibly shorter.
    ASSERT_GE(path.size(), 3u);
    for (const auto& point : path) {
        ASSERT_EQ(point.size(), 3u);
        ASSERT_TRUE(point[0].is_number() && point[1].is_number() && point[2].is_number());
    }
    // The track ends where the feed puts the plane, compared exactly, since both describe the same
    // instant of the fixed clock.
    EXPECT_EQ(path.back()[0], info[4]);
    EXPECT_EQ(path.back()[1], info[5]);
    // The moment is written as a decimal, 1765369400.000000, because to_string of a double adds
    // six places, so the route has to accept a fraction. Its parameter really is spelled this way.
    auto earlier
        = getJson("/APPAPIv2/planeFlightPath.php?adshex=" + hex + "&tmestamp=" + std::to_string(kStart - 600))["path"];
    EXPECT_LT(earlier.size(), path.size());
    // An unknown plane is not an error: the status stays 200 and the track is an empty list. The
    // metadata route below does the same with an empty object.
    EXPECT_EQ(getJson("/APPAPIv2/planeFlightPath.php?adshex=000000")["path"], json::array());

    auto meta = getJson("/APPAPIv2/planeMetaData.php?adshex=" + hex + "&flightno=" + info[12].get<std::string>());
    ASSERT_TRUE(meta["route"].is_array());
    // The route is a flat list read by position, so its length is fixed and a field added in the
    // middle would shift the ones checked below.
    ASSERT_EQ(meta["route"].size(), 84u);
    for (const auto& field : meta["route"])
        ASSERT_TRUE(field.is_string());
    std::string route = info[1];
    // In a route such as "LHR-JFK" the origin is characters 0 to 2 and the destination 4 to 6; the
    // dash at 3 is skipped.
    EXPECT_EQ(meta["route"][6], route.substr(0, 3));
    EXPECT_EQ(meta["route"][9], route.substr(4, 3));
    // Hours and minutes written as four digits. The pattern checks the form only: it would let
    // "2959" through.
    EXPECT_TRUE(std::regex_match(meta["route"][12].get<std::string>(), std::regex("[0-2][0-9][0-5][0-9]")));
    EXPECT_TRUE(std::regex_match(meta["route"][13].get<std::string>(), std::regex("[0-2][0-9][0-5][0-9]")));
    // The flight number comes split over the first two fields, and joined together they must read
    // as it does in the feed.
    EXPECT_EQ(meta["route"][0].get<std::string>() + meta["route"][1].get<std::string>(), info[12]);
    ASSERT_EQ(meta["status"].size(), 4u);
    EXPECT_TRUE(meta["status"][0].is_number_integer());
    for (const char* key : { "ff", "REGON", "rollout", "dd" })
        EXPECT_TRUE(std::regex_match(meta["aircraft"][key].get<std::string>(), std::regex(R"(\d\d-\d\d-\d\d)"))) << key;
    for (auto& [key, value] : meta["aircraft"].items())
        EXPECT_TRUE(value.is_string()) << key;
    // The airline's code is the first three letters of the callsign.
    EXPECT_EQ(meta["airlineICAO"], info[3].get<std::string>().substr(0, 3));
    ASSERT_FALSE(meta["graph"].empty());
    for (auto& [key, sample] : meta["graph"].items()) {
        EXPECT_TRUE(sample.contains("prikey") && sample.contains("altitude") && sample.contains("speed"));
    }
    EXPECT_EQ(getJson("/APPAPIv2/planeMetaData.php?adshex=000000&flightno="), json::object());
}

// The metadata graph is the whole leg: lift-off, a climb that slows with height, level cruise, a
// descent to touchdown, at 250 knots or less below 10000 feet; the same at any moment of the
// flight.
TEST_F(ServiceSimulatorTest, MetadataGraphProfilesTheLegFromLiftOffToTouchdown)
{
    // Both counts are checked at the end. If no plane fitted the conditions, the loop would pass
    // without having looked at a single graph.
    int checked = 0, sampledClimbs = 0;
    // Kept in a variable because items() refers to the object it is called on; looping straight
    // over the poll's result would leave it referring to a destroyed temporary.
    json planes = fullPoll()["planes"];
    for (auto& [hex, info] : planes.items()) {
        // Airliners high in the air, so the leg has room for every phase.
        if (info[6].get<double>() < 30000 || info[12].get<std::string>().empty() || checked == 5)
            continue;
        SCOPED_TRACE(hex);
        std::string target = "/APPAPIv2/planeMetaData.php?adshex=" + hex + "&flightno=" + info[12].get<std::string>();
        json graph = getJson(target)["graph"];
        ASSERT_GE(graph.size(), 20u);
        ASSERT_LE(graph.size(), 92u);
        std::vector<double> altitude, speed;
        // The samples come out in the text order of their keys, where "10" sorts before "9".
        // Matching prikey against a plain counter shows that the keys are written so that text
        // order is also flight order.
        int expected = 0;
        for (auto& [key, sample] : graph.items()) { // nlohmann orders keys as text
            ASSERT_EQ(sample["prikey"], expected++) << key;
            altitude.push_back(sample["altitude"].get<double>());
            speed.push_back(sample["speed"].get<double>());
        }
        EXPECT_EQ(altitude.front(), 0);
        EXPECT_EQ(altitude.back(), 0);
        // The samples at either end lie on the ground but carry the speeds of lift-off and
        // touchdown rather than zero.
        EXPECT_NEAR(speed.front(), 160, 5);
        EXPECT_NEAR(speed.back(), 140, 5);
        double top = *std::max_element(altitude.begin(), altitude.end());
        // Index of the first sample at the greatest height, and from the reverse search that of
        // the last one. For altitudes 0, 5, 9, 9, 9, 9, 4, 0 these are 2 and 5, and the difference
        // of 3 passes as a level cruise.
        auto first = std::find(altitude.begin(), altitude.end(), top) - altitude.begin();
        auto last = altitude.rend() - std::find(altitude.rbegin(), altitude.rend(), top) - 1;
        EXPECT_GT(last - first, 2) << "cruises level";
        // Covers the samples from the start up to and including the first at the top. The reverse
        // range below runs from the end back to the last at the top, so the descent read backwards
        // must rise as well.
        EXPECT_TRUE(std::is_sorted(altitude.begin(), altitude.begin() + first + 1));
        EXPECT_TRUE(std::is_sorted(altitude.rbegin(), altitude.rend() - last));
        for (auto i = first; i <= last; ++i)
            EXPECT_EQ(altitude[i], top);
        // Below 10000 feet no faster than 250 knots; faster than that at cruise.
        for (size_t i = 0; i < altitude.size(); ++i) {
            // A sample at exactly 10000 feet is not held to the limit.
            if (altitude[i] < 10000) {
                EXPECT_LE(speed[i], 250) << "sample " << i << " at " << altitude[i] << " ft";
            }
        }
        EXPECT_GT(speed[first], 400);
        // The climb slows with height: its first quarter gains much more than its last (on legs
        // short enough for the climb to span a few samples).
        if (auto quarter = first / 4; quarter >= 2) {
            // With the top first reached at sample 20 a quarter is 5 samples, and the gain from 0
            // to 5 must be more than twice that from 15 to 20. Climbs that reach the top before
            // sample 8 have quarters of fewer than two samples and are passed over.
            EXPECT_GT(altitude[quarter] - altitude[0], 2 * (altitude[first] - altitude[first - quarter]));
            ++sampledClimbs;
        }

        // Asks for the same flight five minutes later and then puts the clock back, so the next
        // plane is looked up at the moment the list was taken.
        m_simulator->setTime(kStart + 300);
        EXPECT_EQ(getJson(target)["graph"], graph);
        m_simulator->setTime(kStart);
        ++checked;
    }
    EXPECT_EQ(checked, 5);
    EXPECT_GT(sampledClimbs, 0);
}

// Light aircraft lift off and touch down slower than they cruise.
TEST_F(ServiceSimulatorTest, LightAircraftLiftOffAndLandBelowTheirCruiseSpeed)
{
    // Five light aircraft are enough, and the final check makes sure that many were found.
    int checked = 0;
    json planes = fullPoll()["planes"];
    for (auto& [hex, info] : planes.items()) {
        if (checked == 5)
            break;
        json graph = getJson(
            "/APPAPIv2/planeMetaData.php?adshex=" + hex + "&flightno=" + info[12].get<std::string>())["graph"];
        std::vector<double> speed;
        for (auto& [key, sample] : graph.items())
            speed.push_back(sample["speed"].get<double>());
        // A plane without a leg has no graph to read, which leaves the list of speeds empty. Fewer
        // than three samples have no cruise between the ends.
        if (speed.size() < 3)
            continue;
        // The greatest speed of the leg stands for its cruise, and a leg that exceeds 200 knots is
        // not counted as one of a light aircraft.
        double cruise = *std::max_element(speed.begin(), speed.end());
        if (cruise > 200)
            continue;
        SCOPED_TRACE(hex);
        EXPECT_LT(speed.front(), cruise);
        EXPECT_LT(speed.back(), cruise);
        ++checked;
    }
    EXPECT_EQ(checked, 5);
}

TEST_F(ServiceSimulatorTest, EveryOtherServiceAnswersInItsFormat)
{
    // The IATA feed gives three-letter airport codes, the form in which the airport board is asked
    // for below.
    auto planes = fullPoll("IATA", "0")["planes"];
    std::string hex, reg, flight, airport, callsign;
    for (auto& [key, info] : planes.items()) {
        // Needs a flight number for the schedule and alert searches and a real registration for
        // the photo search, which answers nothing for the placeholder.
        if (!info[12].get<std::string>().empty() && info[2] != "z.NO-REG") {
            hex = key;
            reg = info[2];
            flight = info[12];
            callsign = info[3];
            airport = info[1].get<std::string>().substr(0, 3);
            break;
        }
    }
    ASSERT_FALSE(hex.empty());

    // An ASSERT inside a check leaves that check alone, and the loop carries on with the next
    // service.
    struct Case {
        std::string target;
        std::string contentType;
        std::function<void(const std::string& body)> check;
    };
    // The airline, aircraft, airport and alert searches share this form: a non-empty list of
    // entries with a title and a data text.
    auto titled = [](const std::string& body) {
        auto list = json::parse(body);
        ASSERT_TRUE(list.is_array());
        ASSERT_FALSE(list.empty());
        for (const auto& item : list)
            EXPECT_TRUE(item["title"].is_string() && item["data"].is_string()) << item.dump();
    };
    // The eight bytes that begin a PNG file; the JPEG check below looks at the first three of its
    // format. What the picture declares as its size is tested separately.
    auto png = [](const std::string& body) { EXPECT_EQ(body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)); };
    auto jpeg = [](const std::string& body) { EXPECT_EQ(body.substr(0, 3), std::string("\xFF\xD8\xFF")); };
    const Case cases[] = {
        { "/APPAPIv2/vaa.php", "application/json",
            [](const std::string& body) {
                auto ash = json::parse(body);
                EXPECT_TRUE(ash.contains("position"));
                // Apart from "position", each key names an area given as a list of corners.
                for (auto& [key, area] : ash.items()) {
                    if (key == "position")
                        continue;
                    ASSERT_TRUE(area.is_array());
                    for (const auto& corner : area)
                        EXPECT_TRUE(corner.contains("lat") && corner.contains("lon"));
                }
            } },
        { "/APPAPI/flightSchedule.php?icao=" + flight.substr(0, 3), "application/json",
            [&](const std::string& body) {
                auto list = json::parse(body);
                // At least two entries, because the last has to be a codeshare while the others
                // may leave their fifth field null.
                ASSERT_GE(list.size(), 2u);
                for (const auto& entry : list) {
                    ASSERT_EQ(entry.size(), 5u);
                    EXPECT_TRUE(entry[0].is_string() && entry[2].is_string() && entry[3].is_string());
                    EXPECT_TRUE(entry[4].is_null() || entry[4].is_string());
                }
                EXPECT_TRUE(list.back()[4].is_string()); // the codeshare names its operating flight
            } },
        { "/APPAPIv2/getManufacturerLogo.php?manufacturer=Boeing", "image/png", png },
        { "/APPAPIv2/getHistoryForPlane.php?querytype=1&adshex=" + hex, "application/json",
            [&](const std::string& body) {
                auto flights = json::parse(body)["flights"];
                // The first flight is the current leg, which the feed can confirm; the second
                // supplies the key for the track request further down.
                ASSERT_GE(flights.size(), 2u);
                for (const auto& entry : flights) {
                    for (const char* key : { "flightno", "flightno_new", "route", "timestamp", "primary_key" })
                        EXPECT_TRUE(entry["flight"][key].is_string()) << key;
                    EXPECT_TRUE(std::regex_match(entry["flight"]["timestamp"].get<std::string>(),
                        std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
                }
                // "flightno" is the callsign and "flightno_new" the flight number, as the feed
                // names them for the current leg.
                EXPECT_EQ(flights[0]["flight"]["flightno"], callsign);
                // The feed's element 12 is the flight number and element 3 the callsign, so the
                // two names here look swapped but match the feed.
                EXPECT_EQ(flights[0]["flight"]["flightno_new"], flight);
                // The second query type answers the track of one of those flights.
                auto track = getJson("/APPAPIv2/getHistoryForPlane.php?querytype=2&flightid="
                    + flights[1]["flight"]["primary_key"].get<std::string>());
                // The track sits two levels deep, and a line on the map takes at least two points.
                ASSERT_GE(track["locations"]["location"].size(), 2u);
                EXPECT_TRUE(track["locations"]["location"][0]["lat"].is_number());
            } },
        { "/APPAPIv2/airportInfo.php?iata=" + airport, "application/json",
            [&](const std::string& body) {
                auto board = json::parse(body);
                ASSERT_TRUE(board["arr"].is_array() && board["dep"].is_array());
                // The airport was taken as the origin of a flight in the feed, so its list of
                // departures cannot be empty.
                ASSERT_FALSE(board["dep"].empty());
                for (const char* key : { "fltno", "callsign", "reg", "adshex", "carrierName", "flightStatusV2",
                         "flightETAV2", "legDepApt", "legArrApt", "legDepTrm", "legArrTrm", "legArrTim" })
                    EXPECT_TRUE(board["dep"][0][key].is_string()) << key;
            } },
        { "/APPAPIv2/filterSearch.php?searchText=Luft&searchType=0&codeType=ICAO", "application/json", titled },
        { "/APPAPIv2/filterSearch.php?searchText=B73&searchType=1&codeType=ICAO", "application/json", titled },
        { "/APPAPIv2/filterSearch.php?searchText=LHR&searchType=2&codeType=ICAO", "application/json",
            [](const std::string& body) { EXPECT_EQ(json::parse(body)[0]["data"], "EGLL"); } },
        { "/APPAPIv2/alertSearch.php?searchText=" + flight.substr(0, 2) + "&searchType=3", "application/json", titled },
        { "/APPAPIv2/alertSearch.php?searchText=" + reg.substr(0, 1) + "&searchType=4", "application/json", titled },
        { "/APPAPIv2/kestAppsInfo.php?l=en&d=1", "application/json",
            [](const std::string& body) {
                auto groups = json::parse(body);
                ASSERT_FALSE(groups.empty());
                for (const char* key : { "appName", "description", "appIcon", "appStoreID", "bundleID", "devices" })
                    EXPECT_TRUE(groups[0]["apps"][0].contains(key)) << key;
            } },
        { "/v1/getLogo.php?airlineCode=BAW&requestThumb=1", "image/png", png },
        { "/v1/getImage.php?airlineCode=BAW&aircraftType=B738&skipFuzzy=1", "image/png", png },
        { "/searchPhotos.php?querytext=" + reg, "application/json",
            [&](const std::string& body) {
                auto photos = json::parse(body);
                ASSERT_FALSE(photos.empty());
                for (const char* key : { "id", "filename", "author", "NINGURL" })
                    EXPECT_TRUE(photos[0][key].is_string()) << key;
                // The thumbnail's address is built from the photo's id, and that of the full
                // picture below from its filename, which is relative to the root of the service.
                auto thumb = get("/640thumbs/" + photos[0]["id"].get<std::string>() + ".jpg");
                ASSERT_TRUE(thumb);
                EXPECT_EQ(thumb->get_header_value("Content-Type"), "image/jpeg");
                auto full = get("/" + photos[0]["filename"].get<std::string>());
                ASSERT_TRUE(full);
                EXPECT_EQ(full->status, 200);
            } },
        { "/photos/G-ABCD-1.jpg", "image/jpeg", jpeg },
        { "/charts/products", "application/json",
            [&](const std::string& body) {
                auto products = json::parse(body);
                ASSERT_FALSE(products.empty());
                for (const auto& product : products) {
                    const auto& meta = product["product_metadata"];
                    ASSERT_TRUE(meta["minzoom"].is_number() && meta["maxzoom"].is_number());
                    // The bounds are one text in the order west, south, east, north, in degrees;
                    // sscanf must find all four numbers.
                    double w, s, e, n;
                    ASSERT_EQ(
                        std::sscanf(meta["bounds"].get<std::string>().c_str(), "%lf,%lf,%lf,%lf", &w, &s, &e, &n), 4);
                    std::string base = product["product_url"];
                    // rfind with position 0 tests for a prefix. The address must point back to
                    // this simulator, or the client would fetch the tiles elsewhere. What follows
                    // the base address is the path, with its leading slash put back.
                    ASSERT_EQ(base.rfind(m_simulator->baseUrl(), 0), 0u);
                    std::string tiles = "/" + base.substr(m_simulator->baseUrl().size());
                    // The tile under the area's centre exists; one on the far side of the earth does not.
                    int z = meta["minzoom"];
                    // A zoom level z has 2 to the power z tiles along each side of the world map.
                    int n2 = 1 << z;
                    // The usual web map numbering: columns count east from 180 degrees west, rows
                    // south from the top of the Mercator projection. At zoom 6, a centre at
                    // longitude -4 and latitude 54 gives column 176 / 360 * 64 = 31 and row 20.
                    int x = static_cast<int>(((w + e) / 2 + 180) / 360 * n2);
                    double latRad = (s + n) / 2 * M_PI / 180;
                    int y = static_cast<int>((1 - std::log(std::tan(latRad) + 1 / std::cos(latRad)) / M_PI) / 2 * n2);
                    auto tile
                        = get(tiles + std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y) + ".png");
                    ASSERT_TRUE(tile);
                    EXPECT_EQ(tile->status, 200) << tiles;
                    EXPECT_EQ(tile->get_header_value("Content-Type"), "image/png");
                    // Half the world further round and in the mirrored row: column 31 and row 20
                    // of 64 become column 63 and row 43. This needs a smallest zoom of at least 1,
                    // because at 0 there is one tile and both requests would name it.
                    auto outside = get(tiles + std::to_string(z) + "/" + std::to_string((x + n2 / 2) % n2) + "/"
                        + std::to_string(n2 - 1 - y) + ".png");
                    ASSERT_TRUE(outside);
                    EXPECT_EQ(outside->status, 404);
                    // One level beyond the deepest the product declares must not be served.
                    auto tooDeep = get(tiles + std::to_string(meta["maxzoom"].get<int>() + 1) + "/0/0.png");
                    EXPECT_EQ(tooDeep->status, 404);
                }
            } },
        { "/i?app_key=abc&device_id=d1&sdk_version=1.0&begin_session=1&metrics=%7B%7D", "application/json",
            [](const std::string&) {} },
        { "/api/2/apps/0123456789abcdef0123456789abcdef?format=json&extended=true", "application/json",
            [](const std::string& body) {
                auto answer = json::parse(body);
                ASSERT_FALSE(answer["versions"].empty());
                // The identifier the fixture configured, on the first version of the list.
                EXPECT_EQ(answer["versions"][0]["uuids"]["armv7"], "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
                EXPECT_TRUE(answer.contains("company") && answer.contains("tracker"));
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        auto result = get(c.target);
        ASSERT_TRUE(result);
        // The body is cut to 200 characters so that a failing picture does not flood the report.
        EXPECT_EQ(result->status, 200) << result->body.substr(0, 200);
        EXPECT_EQ(result->get_header_value("Content-Type"), c.contentType);
        c.check(result->body);
    }
    EXPECT_EQ(get("/v1/getLogo.php?airlineCode=")->status, 404);
    EXPECT_EQ(get("/v1/getLogo.php?airlineCode=QQ9")->status, 404);
    EXPECT_EQ(get("/api/2/apps/not-an-app?format=json")->status, 404);
}

namespace {

// The pixel size a PNG or baseline JPEG declares; {0, 0} for anything else.
std::pair<int, int> imageSize(const std::string& body)
{
    // A plain char may be signed, in which case 0xFF would read as -1 and match no marker. Going
    // through unsigned char gives 0 to 255.
    auto byte = [&](size_t i) { return static_cast<int>(static_cast<unsigned char>(body[i])); };
    // The first chunk follows the 8-byte signature with 4 bytes of length and 4 of type, so the
    // width stands at byte 16 and the height at 20, highest byte first. The length check keeps
    // these reads inside the body.
    if (body.size() > 24 && body.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) == 0)
        return { byte(16) << 24 | byte(17) << 16 | byte(18) << 8 | byte(19),
            byte(20) << 24 | byte(21) << 16 | byte(22) << 8 | byte(23) };
    // Looks for the baseline frame header, FF C0. After the marker come two bytes of length and
    // one of precision, then the height and after it the width: 02 AB and 04 00 read as 683 and
    // 1024. The loop stops early enough for the furthest of these bytes to exist.
    for (size_t i = 2; i + 9 < body.size(); ++i) {
        if (byte(i) == 0xFF && byte(i + 1) == 0xC0)
            return { byte(i + 7) << 8 | byte(i + 8), byte(i + 5) << 8 | byte(i + 6) };
    }
    return { 0, 0 };
}

} // namespace

// Logos, side views, photos and the other applications' icons answer at their sizes, and the
// same request answers the same bytes.
TEST_F(ServiceSimulatorTest, PicturesKeepTheirSizesAndAnswerAlike)
{
    struct Case {
        std::string target;
        std::string contentType;
        int width, height;
    };
    // Not const, because the icons are added below at the addresses the service itself gives out.
    // That way a changed icon route is still tested at the right place.
    std::vector<Case> cases = {
        { "/v1/getLogo.php?airlineCode=BAW", "image/png", 200, 60 },
        { "/v1/getLogo.php?airlineCode=BAW&requestThumb=1", "image/png", 60, 20 },
        { "/v1/getImage.php?airlineCode=BAW&aircraftType=B744&skipFuzzy=1", "image/png", 300, 100 },
        { "/640thumbs/G-ABCD-1.jpg", "image/jpeg", 640, 427 },
        { "/photos/G-ABCD-1.jpg", "image/jpeg", 1024, 683 },
    };
    for (const auto& group : getJson("/APPAPIv2/kestAppsInfo.php?l=en&d=1")) {
        for (const auto& app : group["apps"]) {
            std::string icon = app["appIcon"];
            ASSERT_EQ(icon.rfind(m_simulator->baseUrl(), 0), 0u) << icon;
            cases.push_back({ "/" + icon.substr(m_simulator->baseUrl().size()), "image/png", 57, 57 });
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        auto first = get(c.target);
        ASSERT_TRUE(first);
        ASSERT_EQ(first->status, 200);
        EXPECT_EQ(first->get_header_value("Content-Type"), c.contentType);
        // Width comes first in both pairs. A body that is neither format reads as 0 by 0 and
        // matches none of the cases.
        EXPECT_EQ(imageSize(first->body), std::make_pair(c.width, c.height));
        auto again = get(c.target);
        ASSERT_TRUE(again);
        // The pictures are compared as whole bodies, so a client that caches one sees no change on
        // a later request.
        EXPECT_EQ(again->body, first->body);
    }
    EXPECT_EQ(get("/appicons/ZZ.png")->status, 404);
}

namespace {

// The pixels of a PNG as the simulator writes it (8-bit RGBA, one IDAT chunk, unfiltered rows);
// an empty bitmap for anything else.
SimImages::Bitmap decodePng(const std::string& body)
{
    auto size = imageSize(body);
    // Starts behind the 8-byte signature. Each chunk is 4 bytes of length, 4 of type, the data and
    // 4 of checksum, hence the step of 12 plus the length: the 13-byte header chunk leads from 8
    // to 33. The checksums are not verified.
    size_t at = 8;
    std::string packed;
    while (at + 8 <= body.size()) {
        auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(body[i])); };
        size_t length = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        if (body.compare(at + 4, 4, "IDAT") == 0)
            packed += body.substr(at + 8, length);
        at += 12 + length;
    }
    // Every row is preceded by one byte naming its filter, so a row 256 pixels wide takes 1025
    // bytes and a whole 256 by 256 tile unpacks to 262400.
    const size_t stride = static_cast<size_t>(size.first) * 4 + 1;
    std::string raw(stride * static_cast<size_t>(size.second), '\0');
    // Tells uncompress how much room there is and comes back as the amount written. Anything but
    // an exact fit is rejected below, along with a body whose size could not be read.
    uLongf rawSize = static_cast<uLongf>(raw.size());
    if (size.first == 0
        || uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize, reinterpret_cast<const Bytef*>(packed.data()),
               static_cast<uLong>(packed.size()))
            != Z_OK
        || rawSize != raw.size())
        return {};
    SimImages::Bitmap bitmap { size.first, size.second, {} };
    for (int y = 0; y < size.second; ++y) {
        // A filter other than 0 stores differences from neighbouring pixels, which this decoder
        // does not undo.
        if (raw[y * stride] != '\0')
            return {};
        for (int x = 0; x < size.first; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(raw.data() + y * stride + 1 + x * 4);
            // Packs a pixel with red in the top byte and alpha in the lowest, the layout rainOf()
            // takes apart again. The + 1 in the address steps over the row's filter byte.
            bitmap.pixels.push_back(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
        }
    }
    return bitmap;
}

// How a radar tile's pixel reads: no rain (transparent), the usual radar colours from light to
// heavy rain (blue, green, yellow, red), or something a radar picture does not show.
enum class Rain { None, Light, Moderate, Heavy, VeryHeavy, Other };

Rain rainOf(uint32_t pixel)
{
    // Alpha decides first, since a fully transparent pixel means no rain whatever its colour.
    int r = pixel >> 24, g = (pixel >> 16) & 0xFF, b = (pixel >> 8) & 0xFF, a = pixel & 0xFF;
    if (a == 0)
        return Rain::None;
    if (a < 0x99)
        return Rain::Other; // too faint to read over the map
    // Light blue is told from green by blue leading both other channels. The later tests compare
    // against fixed levels: yellow needs green above 150 and red needs it below 100, so an orange
    // in between falls through to Other and fails the radar test.
    if (b > r + 60 && b > g + 20)
        return Rain::Light;
    if (g > r + 60 && g > b + 60)
        return Rain::Moderate;
    if (r > 180 && g > 150 && b < 100)
        return Rain::Heavy;
    if (r > 180 && g < 100 && b < 100)
        return Rain::VeryHeavy;
    return Rain::Other;
}

} // namespace

// The rain radar's tiles over its area show scattered rain cells in the radar colours, the land
// between them clear; the cells lie on the map, so a tile's edge runs on into its neighbour's and
// a tile shows what its four tiles one zoom level deeper show.
TEST_F(ServiceSimulatorTest, RadarTilesShowRainCellsThatAgreeAcrossTilesAndZooms)
{
    // Fetches and decodes one tile. It returns a value and so cannot use ASSERT; a failure gives
    // an empty bitmap, and the callers assert the number of pixels before reading any.
    auto tile = [&](int z, int x, int y) {
        std::string target = "/charts/tiles/radar-uk/" + std::to_string(z) + "/" + std::to_string(x) + "/"
            + std::to_string(y) + ".png";
        SCOPED_TRACE(target);
        auto result = get(target);
        EXPECT_TRUE(result && result->status == 200);
        if (!result || result->status != 200)
            return SimImages::Bitmap {};
        EXPECT_EQ(result->get_header_value("Content-Type"), "image/png");
        EXPECT_EQ(imageSize(result->body), std::make_pair(256, 256));
        auto bitmap = decodePng(result->body);
        EXPECT_EQ(bitmap.pixels.size(), 256u * 256u);
        return bitmap;
    };
    // The tiles over the United Kingdom at zoom 6.
    const int z = 6, west = 30, east = 32, north = 18, south = 21;
    // Keyed by column and row. Three columns by four rows make twelve tiles, kept so that
    // neighbours can be compared without being fetched again.
    std::map<std::pair<int, int>, SimImages::Bitmap> tiles;
    for (int x = west; x <= east; ++x) {
        for (int y = north; y <= south; ++y) {
            auto& bitmap = tiles[{ x, y }] = tile(z, x, y);
            ASSERT_EQ(bitmap.pixels.size(), 256u * 256u);
        }
    }

    std::map<Rain, size_t> counts;
    for (const auto& [at, bitmap] : tiles) {
        for (uint32_t pixel : bitmap.pixels)
            ++counts[rainOf(pixel)];
    }
    // Twelve tiles of 65536 pixels, 786432 in all, so the shares below refer to the whole area; a
    // single tile may be quite clear or quite wet.
    const double all = static_cast<double>(tiles.size()) * 256 * 256;
    // Indexing a map adds a missing key with the value 0, so a kind of rain that does not occur
    // reads as zero.
    EXPECT_EQ(counts[Rain::Other], 0u) << "pixels in no radar colour";
    EXPECT_GE(counts[Rain::None] / all, 0.6) << "mostly clear";
    EXPECT_GE(1 - (counts[Rain::None] + counts[Rain::Other]) / all, 0.03) << "some rain";
    EXPECT_GT(counts[Rain::Light], counts[Rain::Moderate]) << "light rain around the cells";
    EXPECT_GT(counts[Rain::Moderate], 0u);
    EXPECT_GT(counts[Rain::Heavy], 0u);

    // Across a tile's edge the rain changes about as much as between neighbouring columns (rows)
    // next to it inside either tile.
    struct Edge {
        // The step from a tile to the neighbour on the far side of that edge.
        const char* name;
        int dx, dy;
    };
    for (const Edge& edge : { Edge { "right edge", 1, 0 }, Edge { "bottom edge", 0, 1 } }) {
        SCOPED_TRACE(edge.name);
        for (const auto& [at, bitmap] : tiles) {
            // Tiles at the rim of the fetched area have no neighbour there. That leaves eight
            // pairs for right edges and nine for bottom edges.
            auto next = tiles.find({ at.first + edge.dx, at.second + edge.dy });
            if (next == tiles.end())
                continue;
            SCOPED_TRACE(testing::Message() << "tile " << at.first << "/" << at.second);
            // The line `across` pixels past the edge: negative in this tile, 0 and on in the next.
            auto rainAt = [&](int along, int across) {
                const auto& b = across < 0 ? bitmap : next->second;
                int line = across < 0 ? 256 + across : across;
                return rainOf(edge.dx ? b.at(line, along) : b.at(along, line));
            };
            // Counts the places, out of 256, where the rain differs between a line and the one
            // after it. With -1 the two lines lie on either side of the edge.
            auto changes = [&](int across) {
                int count = 0;
                for (int along = 0; along < 256; ++along)
                    count += rainAt(along, across) != rainAt(along, across + 1);
                return count;
            };
            int nearby = 0;
            for (int across : { -5, -4, -3, -2, 0, 1, 2, 3 })
                nearby = std::max(nearby, changes(across));
            // If the busiest step nearby changes in 10 places, the edge may change in 24. The
            // extra 4 leaves room where hardly any rain touches the edge and nearby is close to
            // zero.
            EXPECT_LE(changes(-1), 2 * nearby + 4);
        }
    }

    // A tile's pixel shows the rain at the same point as the pixel of the deeper tile that starts
    // there.
    const int x = 31, y = 19;
    const auto& shallow = tiles[{ x, y }];
    // Children 0 to 3 are the quarters top left, top right, bottom left and bottom right. Tile
    // 31/19 splits into 62/38, 63/38, 62/39 and 63/39.
    for (int child = 0; child < 4; ++child) {
        int cx = child % 2, cy = child / 2;
        SCOPED_TRACE(testing::Message() << "quarter " << cx << "," << cy);
        auto deep = tile(z + 1, 2 * x + cx, 2 * y + cy);
        ASSERT_EQ(deep.pixels.size(), 256u * 256u);
        int differing = 0;
        for (int py = 0; py < 128; ++py) {
            // One step in the shallow tile is two in the deeper one: in a right-hand quarter,
            // column 128 + 5 = 133 must equal column 10 of the deeper tile. Whole colours are
            // compared here, not just the kind of rain.
            for (int px = 0; px < 128; ++px)
                differing += shallow.at(cx * 128 + px, cy * 128 + py) != deep.at(2 * px, 2 * py);
        }
        EXPECT_EQ(differing, 0);
    }
}

// An airport's board lists its flights in the order of the times it shows ("HHMM"), wrapping at
// most once at midnight, on both sides.
TEST(ServiceSimulatorBoards, RunInTheOrderOfTheirTimes)
{
    // Far more aircraft than the fixture has, so that the busiest airport gets at least three
    // flights on each side of its board.
    ServiceSimulator::Options options;
    options.seed = 11;
    options.aircraft = 5000;
    options.fixedTime = kStart;
    std::string error;
    auto simulator = ServiceSimulator::create(options, &error);
    ASSERT_TRUE(simulator) << error;
    ASSERT_TRUE(simulator->start(0));
    httplib::Client client("127.0.0.1", simulator->port());
    // Gives a JSON null for anything but a 200 answer, which the size checks below then report.
    auto getJson = [&](const std::string& target) {
        auto result = client.Get(target.c_str());
        return result && result->status == 200 ? json::parse(result->body) : json();
    };

    // The airport of the feed with the most flights both ways.
    std::map<std::string, std::pair<int, int>> routes;
    auto planes = getJson("/APPAPIv2/planeUpdate.php?routetype=IATA&FAA=0&ts=0&background=0")["planes"];
    for (auto& [key, info] : planes.items()) {
        std::string route = info[1];
        // Seven characters are two three-letter codes and a dash. Vehicles on the ground have an
        // empty route and drop out here.
        if (route.size() == 7 && !info[12].get<std::string>().empty()) {
            // For each airport the first number counts arrivals and the second departures, so a
            // route adds a departure at its origin and an arrival at its destination.
            ++routes[route.substr(0, 3)].second;
            ++routes[route.substr(4, 3)].first;
        }
    }
    ASSERT_FALSE(routes.empty());
    auto busiest = std::max_element(routes.begin(), routes.end(), [](auto& a, auto& b) {
        // Ranks airports by the weaker of their two sides: one with 10 arrivals and 2 departures
        // counts as 2 and loses to one with 4 of each. Both sides of the board need rows.
        return std::min(a.second.first, a.second.second) < std::min(b.second.first, b.second.second);
    });
    auto board = getJson("/APPAPIv2/airportInfo.php?iata=" + busiest->first);
    for (const char* side : { "arr", "dep" }) {
        SCOPED_TRACE(std::string(side) + " at " + busiest->first);
        ASSERT_GE(board[side].size(), 3u);
        // Starting at -1 keeps the first row from being taken for a step back in time.
        int wraps = 0, previous = -1;
        for (const auto& row : board[side]) {
            std::string hhmm = row["legArrTim"];
            ASSERT_EQ(hhmm.size(), 4u);
            // Minutes since midnight: "2350" becomes 1430 and "0010" becomes 10.
            int minutes = std::stoi(hhmm.substr(0, 2)) * 60 + std::stoi(hhmm.substr(2, 2));
            if (minutes < previous) {
                // From 1430 to 10 is a drop of 1420 minutes, more than half a day, so it can only
                // be midnight. A drop of an hour would mean two rows in the wrong order.
                EXPECT_GT(previous - minutes, 12 * 60) << hhmm << " after minute " << previous;
                ++wraps;
            }
            previous = minutes;
        }
        EXPECT_LE(wraps, 1);
    }
    simulator->stop();
}

TEST_F(ServiceSimulatorTest, AlertStoreKeepsEachDevicesAlertsAndRecordsRequests)
{
    // Sends one synchronisation for a device and returns the alerts the service then holds for it.
    // The form fields are taken by value so that the device token can be added to them. Mode 0
    // hands over the device's alerts; mode 1 removes the one named by alertID.
    auto sync = [&](const std::string& token, httplib::MultipartFormDataItems items) {
        items.push_back({ "devicetoken", token, "", "" });
        auto result = m_client->Post("/APNS/sync_user_alerts.php", items);
        EXPECT_TRUE(result);
        EXPECT_EQ(result->status, 200) << result->body;
        return json::parse(result->body)["alerts"];
    };
    // The first alert is bound to an area and the second is not. Its null limits must come back as
    // null, because a 0 would be a real latitude or longitude.
    json sent = json::array({
        { { "alertUUID", "U1" }, { "alertValue", "BAW" }, { "alertType", 0 }, { "alertMaxLat", 60 },
            { "alertMinLat", 40 }, { "alertMaxLon", 10 }, { "alertMinLon", -10 } },
        { { "alertUUID", "U2" }, { "alertValue", "EGLL" }, { "alertType", 2 }, { "alertMaxLat", nullptr },
            { "alertMinLat", nullptr }, { "alertMaxLon", nullptr }, { "alertMinLon", nullptr } },
    });
    auto stored = sync("tokenA", { { "deviceAlerts", sent.dump(2), "", "" }, { "alertMode", "0", "", "" } });
    ASSERT_EQ(stored.size(), 2u);
    // The service answers with its own spelling of the names: "alertValue" is sent and
    // "alertvalue" comes back.
    for (const char* key :
        { "alertid", "alertUUID", "alertvalue", "alerttype", "maxlat", "minlat", "maxlon", "minlon" })
        EXPECT_TRUE(stored[0].contains(key)) << key;
    EXPECT_EQ(stored[1]["alertvalue"], "EGLL");
    EXPECT_TRUE(stored[1]["maxlat"].is_null());

    // A second device with an empty list gets an empty list, so the first device's alerts are not
    // visible under another token.
    EXPECT_TRUE(sync("tokenB", { { "deviceAlerts", "[]", "", "" }, { "alertMode", "0", "", "" } }).empty());
    // Removal goes by the identifier the service assigned and returned, not by the device's own
    // alertUUID.
    auto remaining = sync("tokenA", { { "alertID", stored[0]["alertid"], "", "" }, { "alertMode", "1", "", "" } });
    ASSERT_EQ(remaining.size(), 1u);
    EXPECT_EQ(remaining[0]["alertUUID"], "U2");

    // Registering and moving a device keeps its alerts under the new token.
    auto registered = m_client->Post("/APNS/apns_new_device.php",
        httplib::MultipartFormDataItems { { "cmd", "reg", "", "" }, { "token", "tokenA", "", "" },
            { "name", "com.kestravon.volantrix", "", "" }, { "appversion", "7.0", "", "" },
            { "deviceversion", "7.1", "", "" }, { "debugDevice", "0", "", "" } });
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered->status, 200);
    auto changed = m_client->Post("/APNS/apns_change_device.php",
        httplib::MultipartFormDataItems { { "cmd", "change", "", "" }, { "oldtoken", "tokenA", "", "" },
            { "newtoken", "tokenC", "", "" }, { "name", "com.kestravon.volantrix", "", "" } });
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->status, 200);
    // No alert has the identifier "none", so this removes nothing and serves to read what is
    // stored. The remaining alert has to turn up under the new token.
    auto moved = sync("tokenC", { { "alertID", "none", "", "" }, { "alertMode", "1", "", "" } });
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0]["alertUUID"], "U2");

    // The simulator records requests as it receives them, so a test can check what a client sent
    // as well as what it was answered.
    auto recorded = m_simulator->requestsForPath("/APNS/apns_new_device.php");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].method, "POST");
    ASSERT_EQ(recorded[0].parts.size(), 6u);
    bool sawVersion = false;
    for (const auto& part : recorded[0].parts)
        sawVersion |= part.name == "appversion" && part.content == "7.0";
    EXPECT_TRUE(sawVersion);
    EXPECT_EQ(recorded[0].status, 200);
}

TEST_F(ServiceSimulatorTest, AccountsAndTheCrashFeedbackAndUpdateServiceKeepState)
{
    // Performs one account action and returns the status, or 0 if there was no answer, which
    // matches none of the expected values.
    auto account = [&](const char* action, const char* email, const char* password) {
        auto result = m_client->Post("/auth/api/v1.php",
            httplib::Params {
                { "action", action }, { "email", email }, { "password", password }, { "uuid", "device-1" } });
        EXPECT_TRUE(result);
        return result ? result->status : 0;
    };
    // The order carries the meaning: the login fails because the account does not exist yet,
    // succeeds once it has been created, and the same address cannot be created twice.
    EXPECT_EQ(account("login", "pilot@example.com", "secret1"), 400);
    EXPECT_EQ(account("create", "pilot@example.com", "secret1"), 200);
    EXPECT_EQ(account("create", "pilot@example.com", "secret1"), 400);
    EXPECT_EQ(account("login", "pilot@example.com", "wrong!!"), 400);
    EXPECT_EQ(account("login", "pilot@example.com", "secret1"), 200);
    EXPECT_EQ(account("request_reset", "pilot@example.com", ""), 200);
    EXPECT_EQ(account("create", "not-an-email", "secret1"), 400);
    auto form = m_simulator->requestsForPath("/auth/api/v1.php");
    ASSERT_FALSE(form.empty());
    // Form fields are recorded as parameters under the names they were sent with.
    EXPECT_EQ(form[0].parameters.find("uuid")->second, "device-1");

    const std::string app = "0123456789abcdef0123456789abcdef";
    auto integration = [&] {
        return m_client
            ->Post(("/api/3/apps/" + app + "/integration").c_str(), httplib::Params { { "sdk", "HarborSDK" } })
            ->status;
    };
    // The first report of an application is answered as created, with 201, and a repeated one with
    // 200.
    EXPECT_EQ(integration(), 201);
    EXPECT_EQ(integration(), 200);
    EXPECT_EQ(m_client->Post("/api/3/apps/XYZ/integration", httplib::Params {})->status, 400);

    auto crash
        = m_client->Post(("/api/2/apps/" + app + "/crashes?sdk=HarborSDK&sdk_version=3.5.2&feedbackEnabled=no").c_str(),
            httplib::MultipartFormDataItems { { "xml", "<crashes><crash/></crashes>", "crash.xml", "text/xml" } });
    ASSERT_TRUE(crash);
    EXPECT_GE(crash->status, 200);
    EXPECT_LT(crash->status, 400);
    EXPECT_FALSE(crash->body.empty());
    // Requests are looked up by the path alone, although the upload above carried a query.
    auto crashes = m_simulator->requestsForPath("/api/2/apps/" + app + "/crashes");
    ASSERT_EQ(crashes.size(), 1u);
    ASSERT_EQ(crashes[0].parts.size(), 1u);
    EXPECT_EQ(crashes[0].parts[0].filename, "crash.xml");
    EXPECT_EQ(crashes[0].parts[0].content, "<crashes><crash/></crashes>");
    // The service keeps the documents and hands them back, in process and over HTTP.
    EXPECT_EQ(m_simulator->receivedCrashReports(), std::vector<std::string> { "<crashes><crash/></crashes>" });
    // In JSON each document is one string, with its XML unchanged.
    auto kept = getJson("/_sim/harbor/crashes");
    EXPECT_EQ(kept["crashes"], json::array({ "<crashes><crash/></crashes>" }));

    auto first = m_client->Post(("/api/2/apps/" + app + "/feedback").c_str(),
        httplib::MultipartFormDataItems {
            { "text", "Love it", "", "" }, { "name", "Pat", "", "" }, { "email", "pat@example.com", "", "" } });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 201);
    auto thread = json::parse(first->body);
    EXPECT_EQ(thread["status"], "success");
    // The token names the thread from here on: a PUT to its address adds a message and a GET reads
    // the thread back.
    std::string token = thread["token"];
    std::string threadPath = "/api/2/apps/" + app + "/feedback/" + token;
    auto second
        = m_client->Put(threadPath.c_str(), httplib::MultipartFormDataItems { { "text", "More please", "", "" } });
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 200);
    auto read = getJson(threadPath);
    ASSERT_EQ(read["feedback"]["messages"].size(), 2u);
    EXPECT_EQ(read["feedback"]["messages"][1]["text"], "More please");
    // A thread nobody opened is answered with 404.
    EXPECT_EQ(get("/api/2/apps/" + app + "/feedback/00ff")->status, 404);

    // The kit writes its own multipart bodies: boundary "----FOO", a ";" after each name,
    // "Content-Type: text" and no preamble. Its message token comes back on its message.
    std::string body;
    for (auto [name, value] : { std::pair { "oem", "Apple" }, { "os_version", "7.1" }, { "text", "Crashes on launch" },
             { "message_token", "MSG-1" } })
        body += std::string("------FOO\r\nContent-Disposition: form-data; name=\"") + name
            + "\";\r\nContent-Type: text\r\n\r\n" + value + "\r\n";
    body += "------FOO--\r\n";
    auto kit = m_client->Post(("/api/2/apps/" + app + "/feedback?format=json&sdk=HarborSDK&sdk_version=3.5.2").c_str(),
        body, "multipart/form-data; boundary=----FOO");
    ASSERT_TRUE(kit);
    ASSERT_EQ(kit->status, 201) << kit->body;
    auto kitThread = json::parse(kit->body);
    EXPECT_EQ(kitThread["feedback"]["messages"][0]["text"], "Crashes on launch");
    EXPECT_EQ(kitThread["feedback"]["messages"][0]["token"], "MSG-1");
    auto recordedKit = m_simulator->requestsForPath("/api/2/apps/" + app + "/feedback");
    ASSERT_FALSE(recordedKit.empty());
    // The four fields must have been taken apart despite the unusual headers. back() picks this
    // request, as the earlier feedback was posted to the same path.
    EXPECT_EQ(recordedKit.back().parts.size(), 4u);
    EXPECT_EQ(recordedKit.back().headers.find("Content-Type")->second, "multipart/form-data; boundary=----FOO");

    // Replies from the developer, injected by a test, show up when the thread is read.
    std::string kitToken = kitThread["token"];
    EXPECT_TRUE(m_simulator->addFeedbackReply(kitToken, "Fixed in 7.1"));
    // A reply to a thread that does not exist is refused and reported to the caller.
    EXPECT_FALSE(m_simulator->addFeedbackReply("no-such-thread", "Hello"));
    // Params go out as a form in the body, so the route accepts its two values that way as well as
    // in a query.
    auto replied
        = m_client->Post("/_sim/feedback-reply", httplib::Params { { "token", kitToken }, { "text", "Thanks" } });
    ASSERT_TRUE(replied);
    EXPECT_EQ(replied->status, 200);
    auto kitRead = getJson("/api/2/apps/" + app + "/feedback/" + kitToken + "?format=json");
    // The kit's own message comes first and then the two replies in the order they were added,
    // whichever way they came in.
    ASSERT_EQ(kitRead["feedback"]["messages"].size(), 3u);
    EXPECT_EQ(kitRead["feedback"]["messages"][1]["text"], "Fixed in 7.1");
    EXPECT_EQ(kitRead["feedback"]["messages"][2]["text"], "Thanks");
}

namespace {

TEST(ServiceSimulatorFeedback, AnswersEachNewThreadOnceWhenAskedTo)
{
    ServiceSimulator::Options options;
    options.aircraft = 10;
    options.feedbackAutoReply = "Thanks! See https://volantrix.example/status";
    std::string error;
    auto simulator = ServiceSimulator::create(options, &error);
    ASSERT_TRUE(simulator) << error;
    ASSERT_TRUE(simulator->start(0));
    httplib::Client client("127.0.0.1", simulator->port());
    const std::string app = "0123456789abcdef0123456789abcdef";
    auto opened = client.Post(
        ("/api/2/apps/" + app + "/feedback").c_str(), httplib::MultipartFormDataItems { { "text", "Hi", "", "" } });
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->status, 201);
    auto thread = nlohmann::json::parse(opened->body);
    // The answer to the opening request already holds both messages, the sender's and the
    // automatic reply.
    ASSERT_EQ(thread["feedback"]["messages"].size(), 2u);
    EXPECT_EQ(thread["feedback"]["messages"][1]["text"], options.feedbackAutoReply);
    EXPECT_EQ(thread["feedback"]["messages"][1]["name"], "Volantrix Support");
    // Answered at once: stamped no later than the message it answers, never ahead of the clock.
    EXPECT_EQ(thread["feedback"]["messages"][1]["created_at"], thread["feedback"]["messages"][0]["created_at"]);
    std::string token = thread["token"];
    auto later = client.Put(("/api/2/apps/" + app + "/feedback/" + token).c_str(),
        httplib::MultipartFormDataItems { { "text", "More", "", "" } });
    ASSERT_TRUE(later);
    // One message to open, one reply and one more from the sender make three. A reply to every
    // message would make four.
    EXPECT_EQ(nlohmann::json::parse(later->body)["feedback"]["messages"].size(), 3u);
    simulator->stop();
}

} // namespace

// The photo search answers three photos of a registration unless told otherwise, as many as set
// for one it was told about, and none for the placeholder registration whatever is set.
TEST_F(ServiceSimulatorTest, PhotoSearchAnswersTheCountSetForARegistration)
{
    // Counts belong to a registration, so the one without a setting below still gets the usual
    // three. The count set for the placeholder must have no effect.
    m_simulator->setPhotoCount("G-ONEP", 1);
    m_simulator->setPhotoCount("G-NONE", 0);
    m_simulator->setPhotoCount("z.NO-REG", 2);
    const struct {
        const char* registration;
        size_t photos;
    } cases[] = { { "G-THRE", 3 }, { "G-ONEP", 1 }, { "G-NONE", 0 }, { "z.NO-REG", 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.registration);
        auto photos = getJson(std::string("/searchPhotos.php?querytext=") + c.registration);
        ASSERT_TRUE(photos.is_array());
        EXPECT_EQ(photos.size(), c.photos);
        if (c.photos == 1) {
            // Photo identifiers are the registration with a number behind it that starts at 1.
            EXPECT_EQ(photos[0]["id"], std::string(c.registration) + "-1");
        }
    }
}

// An airport board gives each flight's airports by code; asked to, it lists only the flights
// whose other airport has a long name, still by code, as a subset of its full list.
TEST_F(ServiceSimulatorTest, BoardsCanListOnlyTheLongNamedAirports)
{
    std::string error;
    auto data = ReferenceData::load(VX_SOURCE_DIR "/resources/data", &error);
    ASSERT_TRUE(data) << error;
    std::map<std::string, std::string> names;
    // Maps each airport's code to its name, so the length of a name can be judged from the code on
    // the board.
    for (const auto& airport : data->airports)
        names[airport.iata] = airport.name;
    // Counts characters rather than bytes. In UTF-8 the bytes after the first of a character have
    // 10 as their top two bits and are skipped, so a name with an accented letter is not taken to
    // be longer than it reads.
    auto letters = [](const std::string& text) {
        return std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
    };

    // Departure airports of flights in the feed, each of which should have departures on its
    // board. A set visits them once each and in the same order on every run.
    std::set<std::string> origins;
    json planes = fullPoll("IATA")["planes"];
    for (auto& [hex, info] : planes.items()) {
        std::string route = info[1];
        if (route.size() == 7)
            origins.insert(route.substr(0, 3));
    }
    size_t listed = 0, dropped = 0;
    for (const auto& origin : origins) {
        // The full list is asked for first and the short one right after it, at the same fixed
        // time, so any difference comes from the setting alone.
        m_simulator->setBoardLongNamedAirportsOnly(false);
        json all = getJson("/APPAPIv2/airportInfo.php?iata=" + origin)["dep"];
        m_simulator->setBoardLongNamedAirportsOnly(true);
        json longNamed = getJson("/APPAPIv2/airportInfo.php?iata=" + origin)["dep"];
        std::set<std::string> flights;
        for (const auto& flight : all) {
            EXPECT_EQ(flight["legDepApt"], origin);
            flights.insert(flight["fltno"].get<std::string>());
        }
        for (const auto& flight : longNamed) {
            SCOPED_TRACE(origin + " " + flight.dump());
            std::string other = flight["legArrApt"];
            EXPECT_EQ(flight["legDepApt"], origin) << "the board's own airport stays a code";
            ASSERT_EQ(other.size(), 3u) << "the other airport stays a code";
            // Long means 32 characters or more. A code the tables do not know would give an empty
            // name here and fail.
            EXPECT_GE(letters(names[other]), 32) << names[other];
            EXPECT_TRUE(flights.count(flight["fltno"].get<std::string>())) << "a flight the full board lacks";
        }
        // Flights kept and flights left out, summed over the boards. The search ends once both
        // have been seen, since either alone would not show that the setting selects anything.
        listed += longNamed.size();
        dropped += all.size() - longNamed.size();
        if (listed > 0 && dropped > 0)
            break;
    }
    EXPECT_GT(listed, 0u) << "no board lists a long-named airport";
    EXPECT_GT(dropped, 0u) << "every board's airports have long names: nothing was looked at";
}

// A plane left out of the feed is listed by neither a full nor a delta answer, the other planes
// still are, and once put back it is listed again.
TEST_F(ServiceSimulatorTest, APlaneLeftOutOfTheFeedIsListedByNoAnswerUntilPutBack)
{
    // Any plane will do, so the first is taken. At least two are needed for the claim that the
    // others stay listed.
    json planes = fullPoll()["planes"];
    ASSERT_GE(planes.size(), 2u);
    std::string gone = planes.begin().key();
    double lat = planes[gone][4], lon = planes[gone][5];
    // A box one degree to each side of the plane, in the order north, south, east, west. For
    // latitude 51.5 and longitude -0.5 that is 52.5, 50.5, 0.5 and -1.5, with six decimals each.
    std::string bounds = std::to_string(lat + 1) + "," + std::to_string(lat - 1) + "," + std::to_string(lon + 1) + ","
        + std::to_string(lon - 1);
    auto deltaPoll = [&] {
        return getJson("/APPAPIv2/planeUpdate.php?routetype=ICAO&FAA=0&ts=0&background=0&bounds=" + bounds)["planes"];
    };
    // Shows that the box does contain the plane; otherwise its absence later would say nothing.
    ASSERT_TRUE(deltaPoll().contains(gone));

    m_simulator->setLeftOutOfFeed(gone, true);
    json full = fullPoll()["planes"];
    EXPECT_FALSE(full.contains(gone));
    // Exactly one plane fewer, so leaving one out takes no other with it.
    EXPECT_EQ(full.size(), planes.size() - 1);
    EXPECT_FALSE(deltaPoll().contains(gone));

    m_simulator->setLeftOutOfFeed(gone, false);
    // The clock has not moved, so the plane must reappear inside the same box.
    EXPECT_TRUE(fullPoll()["planes"].contains(gone));
    EXPECT_TRUE(deltaPoll().contains(gone));
}
