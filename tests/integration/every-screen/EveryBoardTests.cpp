#include "app/core/KESTAirport.h"
#include "app/view-controllers/airport/KESTAirportViewController.h"
#include "mapkit/MKMapView.h"
#include "servicesim/SimFault.h"
#include "tests/integration/every-screen/ScreenTour.h"
#include "tests/integration/every-screen/TouredApp.h"
#include "uikit/UIPopoverController.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace EveryScreen;

Ref<KESTAirport> heathrow()
{
    for (const auto& airport : KESTAirport::airportsFromBundle()) {
        if (airport->iata() == "LHR")
            return airport;
    }
    return nullptr;
}

// Moves the map so that `airport` stands at `target` in the map's view.
void moveAirportTo(const Ref<KESTAppleMapViewController>& screen, const Ref<KESTAirport>& airport, CGPoint target)
{
    auto map = screen->mapView();
    KESTLocation location = airport->coordinate();
    CGPoint at = map->convertCoordinateToPointToView({ location.latitude, location.longitude }, map);
    CGRect bounds = map->bounds();
    CGPoint center = CGPointMake(CGRectGetMidX(bounds) + at.x - target.x, CGRectGetMidY(bounds) + at.y - target.y);
    map->setCenterCoordinate(map->convertPointToCoordinateFromView(center, map));
}

// The board of `airport` as a tap on its callout opens it in the map's popover, once its flights
// have come (or the service's answer has), or nullptr when it did not open.
Ref<KESTAirportViewController> openBoard(
    ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen, const Ref<KESTAirport>& airport)
{
    screen->showDetailScreenForAnnotation(airport);
    tour.run(4);
    auto popover = screen->mapViewPOC();
    auto navigation
        = popover ? std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController()) : nullptr;
    return navigation ? std::dynamic_pointer_cast<KESTAirportViewController>(navigation->topViewController()) : nullptr;
}

// Whether the map's popover is up with `board` in front.
bool boardIsUp(const Ref<KESTAppleMapViewController>& screen, const Ref<KESTAirportViewController>& board)
{
    auto popover = screen->mapViewPOC();
    auto navigation = popover && popover->isPopoverVisible()
        ? std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController())
        : nullptr;
    return navigation && navigation->topViewController() == board;
}

void closeBoard(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen)
{
    if (auto popover = screen->mapViewPOC())
        popover->dismissPopoverAnimated(false);
    tour.run(1);
}

// The airport board in the map's popover, in the four orientations: with its flights, opened
// from an airport near each edge of the map (its popover beside the airport, on the side with
// room), and with no flight at all. No control of it can be out of sight or reach, no text cut
// off or run into other text, and the board that has flights shows them.
TEST(EveryScreenState, AirportBoardNearEachEdgeAndEmpty)
{
    // Enough traffic for Heathrow's board to list flights either way.
    TouredApp app(2000);
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    const auto& screen = app.screen();
    auto airport = heathrow();
    ASSERT_TRUE(airport) << "the bundle's airports have no LHR";

    CGRect bounds = screen->mapView()->bounds();
    const CGFloat inset = 100;
    const struct {
        const char* name;
        CGPoint at;
    } places[] = {
        { "airport-board", CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds)) },
        { "airport-board-near-left-edge", CGPointMake(inset, CGRectGetMidY(bounds)) },
        { "airport-board-near-right-edge", CGPointMake(CGRectGetMaxX(bounds) - inset, CGRectGetMidY(bounds)) },
        { "airport-board-near-top-edge", CGPointMake(CGRectGetMidX(bounds), inset + 60) },
        { "airport-board-near-bottom-edge", CGPointMake(CGRectGetMidX(bounds), CGRectGetMaxY(bounds) - inset) },
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        moveAirportTo(screen, airport, place.at);
        tour.run(2);
        auto board = openBoard(tour, screen, airport);
        ASSERT_TRUE(board && board->tableView()) << "the board did not open";
        for (int waited = 0; waited < 10 && board->tableViewNumberOfRowsInSection(board->tableView(), 0) == 0; ++waited)
            tour.run(1);
        EXPECT_GT(board->tableViewNumberOfRowsInSection(board->tableView(), 0), 0) << "the board lists no flight";
        tour.look(place.name, [&] { return boardIsUp(screen, board); });
        closeBoard(tour, screen);
    }

    moveAirportTo(screen, airport, places[0].at);
    SimFault none;
    none.path = "/APPAPIv2/airportInfo.php";
    none.body = SimFault::Body::EmptyObject;
    app.services().sim().addFault(none);
    auto board = openBoard(tour, screen, airport);
    ASSERT_TRUE(board && board->tableView()) << "the empty board did not open";
    EXPECT_EQ(board->tableViewNumberOfRowsInSection(board->tableView(), 0), 0);
    tour.look("airport-board-empty", [&] { return boardIsUp(screen, board); });
    closeBoard(tour, screen);
    app.services().sim().clearFaults();

    app.expectNoOffenders();
}

// The airport board opened near each edge of the map with the screen already turned, in each of
// the four orientations, and looked at as it opened there: the popover finds its room beside the
// airport in the landscape screen's short height as in the portrait one's. No control of it can be
// out of sight or reach, no text cut off or run into other text, the popover covers neither the
// airport nor a bar it may not, and the board shows its flights.
TEST(EveryScreenState, AirportBoardOpenedNearEachEdgeInEachOrientation)
{
    TouredApp app(2000);
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    const auto& screen = app.screen();
    auto airport = heathrow();
    ASSERT_TRUE(airport) << "the bundle's airports have no LHR";

    const CGFloat inset = 100;
    const struct {
        const char* name;
        CGPoint (*at)(CGRect bounds, CGFloat inset);
    } places[] = {
        { "near-left-edge", [](CGRect b, CGFloat i) { return CGPointMake(i, CGRectGetMidY(b)); } },
        { "near-right-edge", [](CGRect b, CGFloat i) { return CGPointMake(CGRectGetMaxX(b) - i, CGRectGetMidY(b)); } },
        { "near-top-edge", [](CGRect b, CGFloat i) { return CGPointMake(CGRectGetMidX(b), i + 60); } },
        { "near-bottom-edge", [](CGRect b, CGFloat i) { return CGPointMake(CGRectGetMidX(b), CGRectGetMaxY(b) - i); } },
    };
    for (size_t turn = 0; turn < ScreenTour::kTurns; ++turn) {
        tour.turnTo(turn);
        for (const auto& place : places) {
            std::string name
                = std::string("airport-board-") + place.name + "-opened-" + ScreenTour::orientationName(turn);
            SCOPED_TRACE(name);
            moveAirportTo(screen, airport, place.at(screen->mapView()->bounds(), inset));
            tour.run(2);
            auto board = openBoard(tour, screen, airport);
            ASSERT_TRUE(board && board->tableView()) << "the board did not open";
            for (int waited = 0; waited < 10 && board->tableViewNumberOfRowsInSection(board->tableView(), 0) == 0;
                 ++waited)
                tour.run(1);
            EXPECT_GT(board->tableViewNumberOfRowsInSection(board->tableView(), 0), 0) << "the board lists no flight";
            tour.lookAsItStands(name, turn, [&] { return boardIsUp(screen, board); });
            closeBoard(tour, screen);
        }
    }
    tour.turnTo(0);

    app.expectNoOffenders();
}

} // namespace
