#include "app/core/KESTAirport.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/view-controllers/airport/KESTAirportViewCell.h"
#include "app/view-controllers/airport/KESTAirportViewController.h"
#include "mapkit/MKMapView.h"
#include "tests/integration/every-screen/ScreenTour.h"
#include "tests/integration/every-screen/TouredApp.h"
#include "uikit/UILabel.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UISegmentedControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace {

using namespace EveryScreen;

// The letters of a text, not its bytes.
size_t letters(const std::string& text)
{
    return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// A board to look at with long names: an airport of the bundle from or to which a plane of the
// feed flies, with a flight number, to or from an airport whose name has 32 letters or more,
// and the board's modes (0 inbound, 1 outbound) that list such a flight. The traffic is the
// service's at the wall clock's time, so the airport is found rather than named.
struct LongNamedBoard {
    Ref<KESTAirport> airport;
    std::set<int32_t> modes;
};

LongNamedBoard aBoardWithLongNames()
{
    std::map<std::string, Ref<KESTAirport>> byCode;
    for (const auto& airport : KESTAirport::airportsFromBundle()) {
        if (!airport->iata().empty())
            byCode[airport->iata()] = airport;
        if (!airport->icao().empty())
            byCode[airport->icao()] = airport;
    }
    auto longNamed = [](const Ref<KESTAirport>& airport) { return letters(airport->name().value_or("")) >= 32; };
    // By the board's code, which the board asks for.
    std::map<std::string, std::set<int32_t>> boards;
    for (const auto& shown : KESTLiveDataManager::sharedInstance()->unfilteredPlaneArray()) {
        auto plane = std::dynamic_pointer_cast<KESTPlane>(shown);
        std::string route = plane ? plane->route() : "";
        size_t dash = route.find('-');
        if (!plane || plane->fltno().empty() || dash == std::string::npos)
            continue;
        auto from = byCode.find(route.substr(0, dash)), to = byCode.find(route.substr(dash + 1));
        if (from == byCode.end() || to == byCode.end() || from->second == to->second)
            continue;
        if (longNamed(from->second) && !to->second->iata().empty())
            boards[to->second->iata()].insert(0);
        if (longNamed(to->second) && !from->second->iata().empty())
            boards[from->second->iata()].insert(1);
    }
    LongNamedBoard found;
    for (const auto& [code, modes] : boards) {
        if (modes.size() > found.modes.size())
            found = { byCode[code], modes };
    }
    return found;
}

// The board of `airport`, brought to the middle of the map, as a tap on its callout opens it in
// the map's popover, once it lists its flights, or nullptr when it did not open.
Ref<KESTAirportViewController> openBoardOf(
    ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen, const Ref<KESTAirport>& airport)
{
    KESTLocation location = airport->coordinate();
    screen->mapView()->setCenterCoordinate({ location.latitude, location.longitude });
    tour.run(2);
    screen->showDetailScreenForAnnotation(airport);
    tour.run(4);
    auto popover = screen->mapViewPOC();
    auto navigation
        = popover ? std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController()) : nullptr;
    auto board
        = navigation ? std::dynamic_pointer_cast<KESTAirportViewController>(navigation->topViewController()) : nullptr;
    for (int waited = 0; board && waited < 10 && board->tableViewNumberOfRowsInSection(board->tableView(), 0) == 0;
         ++waited)
        tour.run(1);
    return board;
}

// An airport board whose flights come from and go to airports with long names ("Astana
// International Airport"), the service giving each by its code as ever, in both modes with the
// first flight opened, in the four orientations: the opened row names both airports in full,
// each name shrunk to its line, never cut off nor run into the terminal beside it.
TEST(EveryScreenState, AirportBoardWithLongNames)
{
    // Enough traffic for some board to list long-named airports either way.
    TouredApp app(2000);
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    const auto& screen = app.screen();
    app.services().sim().setBoardLongNamedAirportsOnly(true);
    auto chosen = aBoardWithLongNames();
    ASSERT_TRUE(chosen.airport) << "no plane of the feed flies to or from a long-named airport";
    auto board = openBoardOf(tour, screen, chosen.airport);
    ASSERT_TRUE(board && board->tableView()) << "the board of " << chosen.airport->iata() << " did not open";

    const struct {
        const char* name;
        int32_t segment;
    } modes[] = { { "airport-board-long-names-inbound", 0 }, { "airport-board-long-names-outbound", 1 } };
    for (const auto& mode : modes) {
        SCOPED_TRACE(std::string(mode.name) + " of " + chosen.airport->iata());
        if (!chosen.modes.count(mode.segment))
            continue;
        if (board->toggleControl()->selectedSegmentIndex() != mode.segment) {
            board->toggleControl()->setSelectedSegmentIndex(mode.segment);
            board->switchBoard(board->toggleControl());
            tour.run(1);
        }
        auto table = board->tableView();
        ASSERT_GT(board->tableViewNumberOfRowsInSection(table, 0), 0) << "the board lists no flight";
        auto first = NSIndexPath::indexPathForRowInSection(0, 0);
        board->tableViewDidSelectRowAtIndexPath(table, first);
        tour.run(2);
        auto row = std::dynamic_pointer_cast<KESTAirportViewCell>(table->cellForRowAtIndexPath(first));
        ASSERT_TRUE(row && row->isExtended()) << "the first flight did not open";
        // The other airport's name, looked up from the code the board gave.
        const auto& other = mode.segment == 0 ? row->depAirportNameLabel() : row->arrAirportNameLabel();
        EXPECT_GE(letters(other->text()), 32u) << "not a long name: " << other->text();
        tour.look(mode.name, [&] {
            auto popover = screen->mapViewPOC();
            return popover && popover->isPopoverVisible() && board->navigationController()
                && board->navigationController()->topViewController() == board;
        });
        board->tableViewDidSelectRowAtIndexPath(table, first);
        tour.run(1);
    }
    board->toggleControl()->setSelectedSegmentIndex(0);
    board->switchBoard(board->toggleControl());
    if (auto popover = screen->mapViewPOC())
        popover->dismissPopoverAnimated(false);
    tour.run(1);
    app.services().sim().setBoardLongNamedAirportsOnly(false);

    app.expectNoOffenders();
}

} // namespace
