/*
 * Feeds made-up answers to the screen of an aircraft's past flights and to the track screen behind
 * each row, and checks the sections, the requests, the line and the markers. The list asks for the
 * flights when its view loads; a chosen row pushes a track screen, which asks for the path with
 * that flight's key when its own view loads. Stubs therefore have to be in place before a view is
 * loaded, and a drain or settle must follow before results are read. Parsing and track drawing are
 * also tested without requests, by handing the JSON to the screens directly.
 */
#include "app/view-controllers/history/KESTHistoryViewController.h"

#include "app/core/KESTAirport.h"
#include "app/core/KESTHistoricFlight.h"
#include "app/core/OrderedDictionary.h"
#include "app/tests/RequestAddress.h"
#include "app/tests/detail/DetailTestSupport.h"
#include "app/view-controllers/history/KESTHistoryDetailViewController.h"
#include "app/view-controllers/map/KESTMapAnnotation.h"
#include "mapkit/MKCalloutView.h"
#include "mapkit/MKMapView.h"
#include "mapkit/MKMultiPoint.h"
#include "mapkit/MKOverlay.h"
#include "testing/HostedWindow.h"
#include "testing/ScreenProbe.h"
#include "testing/TouchSynthesis.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Writes one flight of the answer as JSON text. The values go in unescaped, so a quote or a
// backslash in one of them would change the JSON around it.
std::string item(const char* flightno, const char* flightnoNew, const char* timestamp, const char* key = "k",
    const char* route = "LHR-JFK")
{
    return std::string(R"({"flight":{"flightno":")") + flightno + R"(","flightno_new":")" + flightnoNew
        + R"(","route":")" + route + R"(","timestamp":")" + timestamp + R"(","primary_key":")" + key + R"("}})";
}

// The aircraft "4ca123"'s history list in a navigation controller, the root of a key window of
// the detail popover's size.
class HistoryByTouch {
public:
    // Setting the root loads the list's view, which sends the request, and settling lets the
    // answer come in. The stubs must be registered before an object of this class is made.
    HistoryByTouch()
        : host(HostedWindow::Window::Key, CGSizeMake(320, 600))
        , list(KESTHistoryViewController::initWithADSHEX("4ca123"))
        , navigation(UINavigationController::initWithRootViewController(list))
    {
        host.window()->setRootViewController(navigation);
        host.settle();
    }
    // Takes the controllers off the window while the host still owns it.
    ~HistoryByTouch() { host.window()->setRootViewController(nullptr); }
    // The track a tap on the first row opens; nothing when the row is out of reach or opens none.
    Ref<KESTHistoryDetailViewController> openFirstRow()
    {
        // Row 0 of section 0 has to exist, so the stubbed answer needs at least one flight that
        // gets listed.
        if (!TouchSynthesis::tapRow(list->tableView(), NSIndexPath::indexPathForRowInSection(0, 0)))
            return nullptr;
        host.settle();
        // If the tap pushed nothing, the list is still on top and the cast gives null, which is
        // what callers test for.
        return std::dynamic_pointer_cast<KESTHistoryDetailViewController>(navigation->topViewController());
    }

    // Members are initialised in this order, and the navigation controller is built around the
    // list, so the list must stay ahead of it.
    HostedWindow host;
    Ref<KESTHistoryViewController> list;
    Ref<UINavigationController> navigation;
};

// Sections as "day: title title ...".
std::vector<std::string> sections(const Ref<KESTHistoryViewController>& list)
{
    // Reads the table through the list's data source methods, so rows that are off the screen are
    // included. Each row adds a space and its title, so a row with an empty title shows up as a
    // doubled space: "2024-05-01:  X1" is an empty title followed by X1.
    std::vector<std::string> out;
    auto table = list->tableView();
    for (int32_t s = 0; s < list->numberOfSectionsInTableView(table); ++s) {
        std::string line = *list->tableViewTitleForHeaderInSection(table, s) + ":";
        for (int32_t r = 0; r < list->tableViewNumberOfRowsInSection(table, s); ++r)
            line += " "
                + list->tableViewCellForRowAtIndexPath(table, NSIndexPath::indexPathForRowInSection(r, s))
                      ->textLabel()
                      ->text();
        out.push_back(line);
    }
    return out;
}

// Returns the first and last point of a line as coordinates; the line must have at least one
// point. The way through map points rounds a little, so callers compare with a tolerance.
std::pair<CLLocationCoordinate2D, CLLocationCoordinate2D> endsOf(const Ref<MKMultiPoint>& line)
{
    const auto& points = line->points();
    return { MKCoordinateForMapPoint(points.front()), MKCoordinateForMapPoint(points.back()) };
}

} // namespace

TEST(KESTHistoryViewController, ListsFlightsByDaySkippingRepeats)
{
    DetailTestScope scope;
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> expected;
    };
    // An item is skipped when its "flightno" equals the "flightno_new" of the flight listed before
    // it. In the first case BA1 is listed, the second item's "flightno" is BA1 and is dropped, and
    // the third's is BAW1 and stays. Before the first flight the comparison is with empty text, so
    // an item that starts with an empty "flightno" is dropped too. A missing or null
    // "flightno_new" differs from an empty one: the next item with an empty "flightno" is then
    // kept. Days are the first ten characters of the stamp, or all of a shorter one.
    const Case cases[] = {
        { "repeat of the last listed",
            R"({"flights":[)" + item("BAW1", "BA1", "2024-05-01 10:00:00") + ","
                + item("BA1", "BA2", "2024-05-01 12:00:00") + "," + item("BAW1", "BA3", "2024-04-30 09:00:00") + "]}",
            { "2024-05-01: BA1", "2024-04-30: BA3" } },
        { "empty first flight number",
            R"({"flights":[)" + item("", "BA1", "2024-05-01 10:00:00") + "," + item("X", "", "2024-05-02 10:00:00")
                + "]}",
            { "2024-05-02: X" } },
        { "days apart keep their first place",
            R"({"flights":[)" + item("A", "A1", "2024-05-02 10:00:00") + "," + item("B", "B1", "2024-05-01 10:00:00")
                + "," + item("C", "C1", "2024-05-02 08:00:00") + "]}",
            { "2024-05-02: A1 C1", "2024-05-01: B1" } },
        // Without "flightno_new" the title is empty (the callsign stands in only for an empty
        // flight number), and the next item with an empty "flightno" does not repeat it.
        { "missing flight number",
            R"({"flights":[{"flight":{"flightno":"BAW7","route":"LHR-JFK","timestamp":"2024-05-01 10:00:00"}},)"
                + item("", "X1", "2024-05-01 12:00:00") + "]}",
            { "2024-05-01:  X1" } },
        { "null flight number",
            R"({"flights":[{"flight":{"flightno":"BAW7","flightno_new":null,"timestamp":"2024-05-01 10:00:00"}},)"
                + item("", "X1", "2024-05-01 12:00:00") + "," + item("X1", "X2", "2024-05-01 13:00:00") + "]}",
            { "2024-05-01:  X1" } },
        { "empty flight number shows the callsign",
            R"({"flights":[)" + item("BAW8", "", "2024-05-01 10:00:00") + "," + item("", "X1", "2024-05-01 12:00:00")
                + "]}",
            { "2024-05-01: BAW8" } },
        { "not a list", R"({"flights":{"a":1}})", {} },
        { "items without a flight and short stamps", R"({"flights":[{"x":1},7,)" + item("D", "D1", "2024") + "]}",
            { "2024: D1" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = KESTHistoryViewController::initWithADSHEX("4ca123");
        // The answer goes straight to the parser, with no request stubbed, so each case depends on
        // its JSON alone.
        list->parseJSON(NSJSONSerialization::JSONObjectWithData(c.body, 0, nullptr));
        EXPECT_EQ(sections(list), c.expected);
    }
}

TEST(KESTHistoryViewController, FetchesOnLoadAndOpensATrack)
{
    DetailTestScope scope;
    // The stub is kept so that its requests can be counted before and after the view loads.
    auto history = scope.json("APPAPIv2/getHistoryForPlane.php?querytype=1&adshex=4ca123",
        R"({"flights":[)" + item("BAW1", "BA1", "2024-05-01 10:00:00", "4ca123-1") + "]}");
    // Coordinates come both as numbers and as text, and both must be read. The middle point, at
    // latitude 0, is one that the track leaves out.
    scope.json("APPAPIv2/getHistoryForPlane.php?querytype=2&flightid=4ca123-1",
        R"({"locations":{"location":[{"lat":51.5,"lon":-0.4},{"lat":"0","lon":"-10"},{"lat":"45.1","lon":"-40.2"}]}})");
    auto list = KESTHistoryViewController::initWithADSHEX("4ca123");
    auto navigation = UINavigationController::initWithRootViewController(list);
    // The navigation controller already holds the list here, so this shows that neither making nor
    // embedding it sends a request.
    EXPECT_EQ(history->requestCount(), 0u) << "nothing is asked before the view loads";
    // Asking for the navigation controller's view loads the list's view as well, which starts the
    // request.
    navigation->view()->setFrame(CGRectMake(0, 0, 320, 600));
    drainAll();
    EXPECT_EQ(history->requestCount(), 1u);
    ASSERT_EQ(sections(list), (std::vector<std::string> { "2024-05-01: BA1" }));
    list->tableViewDidSelectRowAtIndexPath(list->tableView(), NSIndexPath::indexPathForRowInSection(0, 0));
    auto track = std::dynamic_pointer_cast<KESTHistoryDetailViewController>(navigation->topViewController());
    ASSERT_TRUE(track);
    // The push alone is not relied on to load the track's view; asking for it starts the second
    // request, which the drain then answers.
    track->view();
    drainAll();
    EXPECT_EQ(track->title(), "BA1");
    // Both airports of LHR-JFK are known. With two or more known airports the line's ends are the
    // airports and not the ends of the track.
    EXPECT_EQ(track->airportLocationCount(), 2u);
    ASSERT_EQ(track->mapView()->overlays().size(), 1u);
    auto line = std::dynamic_pointer_cast<MKMultiPoint>(track->mapView()->overlays()[0]);
    ASSERT_TRUE(line);
    // From the last airport of the route to the first.
    auto ends = endsOf(line);
    // JFK first, then Heathrow. The tolerance of 0.01 is narrow enough to tell Heathrow's 51.47
    // from the track's own first point at 51.5.
    EXPECT_NEAR(ends.first.latitude, 40.64, 0.01);
    EXPECT_NEAR(ends.second.latitude, 51.47, 0.01);
}

// A tap on a past flight's row opens its track, and the bar's back button comes back to the list.
TEST(KESTHistoryViewController, ATappedRowOpensItsTrackAndBackReturns)
{
    DetailTestScope scope;
    scope.json("APPAPIv2/getHistoryForPlane.php?querytype=1&adshex=4ca123",
        R"({"flights":[)" + item("BAW1", "BA1", "2024-05-01 10:00:00", "4ca123-1") + "]}");
    scope.json("APPAPIv2/getHistoryForPlane.php?querytype=2&flightid=4ca123-1",
        R"({"locations":{"location":[{"lat":51.5,"lon":-0.4},{"lat":"45.1","lon":"-40.2"}]}})");
    // Made after both stubs, as its constructor already loads the list.
    HistoryByTouch history;
    auto track = history.openFirstRow();
    ASSERT_TRUE(track) << "a tap on the row opened no track";
    EXPECT_EQ(track->title(), "BA1");
    EXPECT_EQ(track->mapView()->overlays().size(), 1u);
    ASSERT_TRUE(TouchSynthesis::tapInReach(history.navigation->navigationBar()->backButton()))
        << "back is out of reach";
    history.host.settle();
    // The same list object is on top again, not a new one.
    EXPECT_EQ(history.navigation->topViewController(), history.list);
}

// On a past flight's map, opened by a tap on its row, a tap on an airport's marker opens the
// airport's callout over the map with its name and place, whole on the map below the route
// strip; a tap on the other marker moves the callout there. Where the route's airports are
// unknown, the ends of the track are marked and their callouts read "N/A".
TEST(KESTHistoryDetailViewController, AnAirportsMarkerOpensItsCalloutByTouch)
{
    struct Callout {
        std::string title, subtitle;
    };
    struct Case {
        const char* route;
        std::vector<Callout> callouts; // in the order of the markers' latitudes, north first
    };
    const Case cases[] = {
        { "LHR-JFK",
            { { "Heathrow", "London, United Kingdom" }, { "John F Kennedy Intl", "New York, United States" } } },
        { "XXX-YYY", { { "N/A", "N/A, N/A" }, { "N/A", "N/A, N/A" } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        // Each case gets a fresh scope, because both stub the same two addresses with different
        // routes in the answer.
        DetailTestScope scope;
        scope.json("APPAPIv2/getHistoryForPlane.php?querytype=1&adshex=4ca123",
            R"({"flights":[)" + item("BAW1", "BA1", "2024-05-01 10:00:00", "4ca123-1", c.route) + "]}");
        // For the unknown route these track ends, at latitudes 51.2 and 43.9, become the marked
        // places; for LHR-JFK the airports are marked instead.
        scope.json("APPAPIv2/getHistoryForPlane.php?querytype=2&flightid=4ca123-1",
            R"({"locations":{"location":[{"lat":51.2,"lon":-2.4},{"lat":"48.1","lon":"-30.2"},{"lat":43.9,"lon":-65.1}]}})");
        HistoryByTouch history;
        auto track = history.openFirstRow();
        ASSERT_TRUE(track) << "a tap on the row opened no track";
        auto map = track->mapView();
        auto markers = map->annotations();
        // Must hold before the loop, which uses one index for both the markers and the expected
        // callouts.
        ASSERT_EQ(markers.size(), c.callouts.size());
        // Puts the markers in the order of the expected callouts, north first: Heathrow before
        // JFK, and 51.2 before 43.9.
        std::sort(markers.begin(), markers.end(), [](const Ref<MKAnnotation>& a, const Ref<MKAnnotation>& b) {
            return a->coordinate().latitude > b->coordinate().latitude;
        });
        // The part of the map that is on the screen. A callout inside the map but beyond the
        // window's edge would still be cut off.
        CGRect mapShown = CGRectIntersection(ScreenProbe::frameInWindow(map), history.host.window()->bounds());
        for (size_t i = 0; i < markers.size(); ++i) {
            SCOPED_TRACE(c.callouts[i].title + " at latitude " + std::to_string(markers[i]->coordinate().latitude));
            // The map has a view only for annotations it is showing, so this also proves that the
            // marker is within the visible region.
            auto marker = map->viewForAnnotation(markers[i]);
            ASSERT_TRUE(marker);
            ASSERT_TRUE(TouchSynthesis::tapInReach(marker)) << "the marker is out of reach";
            history.host.settle();
            auto callout = map->calloutView();
            // Being in the window is checked as well, since a callout object that is not attached
            // would not be seen.
            ASSERT_TRUE(callout && callout->window()) << "the tap opened no callout";
            // On the second marker this shows that the callout moved; the first marker's callout
            // may have been open until this tap.
            EXPECT_EQ(callout->annotationView(), marker);
            EXPECT_EQ(callout->titleText(), c.callouts[i].title);
            EXPECT_EQ(callout->subtitleText(), c.callouts[i].subtitle);
            CGRect bubble = ScreenProbe::frameInWindow(callout);
            EXPECT_TRUE(CGRectContainsRect(mapShown, bubble)) << "the callout " << NSStringFromCGRect(bubble)
                                                              << " is cut off the map " << NSStringFromCGRect(mapShown);
            EXPECT_TRUE(TouchSynthesis::pointInReach(callout)) << "the callout is covered";
            ScreenProbe screen;
            // Looks for drawing inside the bubble, as the right texts in the object don't prove
            // that they were painted.
            EXPECT_GT(screen.inkInside(bubble), 100u) << "the callout's texts are not drawn";
        }
    }
}

// Routes with fewer than two known airports mark the track's ends; points at 0 are left out.
TEST(KESTHistoryDetailViewController, MarksTrackEndsWhenTheRouteIsUnknown)
{
    DetailTestScope scope;
    struct Case {
        const char* route;
        size_t airports;
        const char* answer;
        size_t markers;
        double firstLat, lastLat; // of the line; 0 when there is none
    };
    // Airports are counted from the start of the route up to the first unknown one: XXX-LHR gives
    // 0 although LHR is known, and LHR->JFK gives 1 because what follows the dash is ">JFK". With
    // fewer than two, the line runs along the track in its own order, here from latitude 1 to 3.
    // With two or more it runs from the last airport to the first, from 49.01 to 51.47, even when
    // the answer holds no track. A "location" that is a single object instead of a list gives no
    // line.
    const Case cases[] = {
        { "XXX-LHR", 0, R"({"locations":{"location":[{"lat":1,"lon":2},{"lat":3,"lon":4}]}})", 2, 1, 3 },
        // The first point is at latitude 0: left out, and no marker at it.
        { "LHR-XXX", 1, R"({"locations":{"location":[{"lat":0,"lon":2},{"lat":3,"lon":4},{"lat":5,"lon":6}]}})", 2, 3,
            5 },
        { "LHR->JFK", 1, R"({"locations":{"location":{"lat":1}}})", 1, 0, 0 },
        { "LHR-JFK-CDG", 3, R"({"other":1})", 3, 49.01, 51.47 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        auto flight = KESTHistoricFlight::init();
        flight->setRoute(c.route);
        flight->setCallsign("BAW1");
        auto screen = KESTHistoryDetailViewController::initWithHistoricFlight(flight);
        // No flight number was set on this flight, so the title falls back to the callsign.
        EXPECT_EQ(screen->title(), "BAW1");
        EXPECT_EQ(screen->airportLocationCount(), c.airports);
        // The answer is handed over directly, so the case needs neither a stub nor a drain.
        screen->showTrack(NSJSONSerialization::JSONObjectWithData(c.answer, 0, nullptr));
        EXPECT_EQ(screen->mapView()->annotations().size(), c.markers);
        auto overlays = screen->mapView()->overlays();
        // 0 stands for "no line expected". It can't clash with a real case, because points at
        // latitude 0 are left out of the line.
        if (c.firstLat == 0) {
            EXPECT_TRUE(overlays.empty());
            continue;
        }
        ASSERT_EQ(overlays.size(), 1u);
        auto ends = endsOf(std::dynamic_pointer_cast<MKMultiPoint>(overlays[0]));
        EXPECT_NEAR(ends.first.latitude, c.firstLat, 0.01);
        EXPECT_NEAR(ends.second.latitude, c.lastLat, 0.01);
    }
}

// The aircraft's address and the flight ids of the answer go into the two history requests
// percent-encoded: each keeps exactly its fields and reads back as the value.
TEST(KESTHistoryViewController, EscapesTheAddressAndTheFlightIds)
{
    DetailTestScope scope;
    for (const auto& hostile : hostileURLValues()) {
        SCOPED_TRACE(hostile);
        // The scope is shared by all rounds and its record keeps growing, so this round's two
        // requests are found from this position on.
        size_t before = scope.stubs().allRequests().size();
        // The stub names no query, so it answers both requests of a round; the path request gets
        // the flights again, which doesn't matter as only the addresses are checked. Each round
        // adds it anew with its own key, and the "flightid" check below depends on the newest one
        // being served.
        scope.json("APPAPIv2/getHistoryForPlane.php",
            R"({"flights":[)" + item("BAW1", "BA1", "2024-05-01 10:00:00", hostile.c_str()) + "]}");
        auto list = KESTHistoryViewController::initWithADSHEX(hostile);
        auto navigation = UINavigationController::initWithRootViewController(list);
        navigation->view()->setFrame(CGRectMake(0, 0, 320, 600));
        drainAll();
        list->tableViewDidSelectRowAtIndexPath(list->tableView(), NSIndexPath::indexPathForRowInSection(0, 0));
        auto track = std::dynamic_pointer_cast<KESTHistoryDetailViewController>(navigation->topViewController());
        ASSERT_TRUE(track);
        // Loading the track's view sends the second request of the round, after the one sent by
        // the list.
        track->view();
        drainAll();
        auto requests = scope.stubs().allRequests();
        // One request for the flights and one for the path. Any other number would make the two
        // positions below point at the wrong requests.
        ASSERT_EQ(requests.size(), before + 2);
        auto flights = RequestAddress::read(requests[before].url);
        auto path = RequestAddress::read(requests[before + 1].url);
        using Fields = std::vector<std::pair<std::string, std::string>>;
        // The whole list of fields is compared, with names, values and order. An "&" left
        // unencoded in the value would split it and add a field, and a lost character would change
        // the value read back.
        EXPECT_EQ(flights.fields, (Fields { { "querytype", "1" }, { "adshex", hostile } }));
        EXPECT_EQ(path.fields, (Fields { { "querytype", "2" }, { "flightid", hostile } }));
        // An unencoded "#" would end the query and turn the rest of the value into a fragment.
        EXPECT_FALSE(flights.hasFragment || path.hasFragment);
    }
}
