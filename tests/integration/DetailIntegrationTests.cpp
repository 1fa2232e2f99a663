/*
 * Runs the whole application against simulated network services on a virtual clock and checks the
 * detail screens that open from the map. Each test resets the shared objects, starts the services,
 * launches onto the map and polls for planes before it selects one. Requests are answered only as
 * the loopback traffic is settled, so a settle follows the steps whose results are read next. The
 * first test walks from a plane to its tabs, its history, a track and an airport's board. The
 * second keeps weak references to the screens and checks that they die with the map screen.
 */
#include "app/application/KESTAppDelegate.h"
#include "app/categories/MKMapView+ZoomLevel.h"
#include "app/core/KESTAirport.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/core/KESTPlaneMarkerManager.h"
#include "app/core/KESTSettingsManager.h"
#include "app/tests/map/MapTestSupport.h"
#include "app/view-controllers/airport/KESTAirportViewController.h"
#include "app/view-controllers/cockpit/KESTCockpitViewController.h"
#include "app/view-controllers/detail/KESTAircraftDetailViewController.h"
#include "app/view-controllers/detail/KESTDetailViewController.h"
#include "app/view-controllers/detail/KESTFlightDetailViewController.h"
#include "app/view-controllers/detail/KESTFlightServiceTypeViewCell.h"
#include "app/view-controllers/detail/KESTOverviewDetailViewController.h"
#include "app/view-controllers/detail/KESTSingleColumnViewCell.h"
#include "app/view-controllers/detail/KESTThreeColumnViewCell.h"
#include "app/view-controllers/history/KESTHistoryDetailViewController.h"
#include "app/view-controllers/history/KESTHistoryViewController.h"
#include "app/view-controllers/map/KESTAppleMapViewController.h"
#include "app/view-controllers/map/KESTMapContainerViewController.h"
#include "app/view-controllers/map/KESTMapController.h"
#include "mapkit/MKMapView.h"
#include "servicesim/ServiceSimulator.h"
#include "testing/Drain.h"
#include "testing/HostedWindow.h"
#include "testing/VirtualClock.h"
#include "tests/integration/AppLaunch.h"
#include "tests/integration/ServiceSimScope.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

// Asks the tab for the cell through its own table method, in section 0, so the row need not be
// scrolled into view. The result is null when the row holds another type of cell.
template <typename Cell, typename Tab> Ref<Cell> cellAt(const Ref<Tab>& tab, int32_t row)
{
    return std::dynamic_pointer_cast<Cell>(
        tab->tableViewCellForRowAtIndexPath(tab->tableView(), NSIndexPath::indexPathForRowInSection(row, 0)));
}

} // namespace

// A plane selected on the map opens its detail screen, filled from the simulated services; its
// aircraft's past flights open a track; an airport's board selects a listed flight on the map.
TEST(DetailIntegration, PlaneDetailHistoryTrackAndAirportBoard)
{
    // Declared first so that it is destroyed last: the window and the services declared below go
    // away while the virtual clock is still in place.
    ScopedVirtualClock clock;
    HostedWindow host(HostedWindow::Window::None);
    resetAppSingletonsForTesting();

    auto options = heathrowTraffic(21, 1500);
    ServiceSimScope services(options);
    ASSERT_TRUE(services.started());

    auto app = launchOntoTheMap();
    ASSERT_TRUE(app.screen);
    auto screen = app.screen;
    showHeathrowAndPoll(app, clock, 7);

    // A scheduled flight in the air.
    auto feed = KESTLiveDataManager::sharedInstance();
    // The plane needs a flight number, some height and a route of exactly seven characters, which
    // is two three-letter codes around one separator. The destination is later cut out of that
    // route by position.
    Ref<KESTPlane> plane;
    for (const auto& candidate : feed->unfilteredPlaneArray()) {
        if (!candidate->fltno().empty() && candidate->altitude() > 10000 && candidate->route().size() == 7) {
            plane = candidate;
            break;
        }
    }
    ASSERT_TRUE(plane);
    // Selection comes before the detail screen, as it would for a user, and each step is settled
    // so that its replies are in before the next one.
    screen->selectAnnotationMakeVisible(std::static_pointer_cast<KESTAnnotation>(plane), true);
    settleLoopback(clock);
    screen->showDetailScreenForAnnotation(plane);
    settleLoopback(clock);
    auto detail = screen->activePlaneDetailVC();
    ASSERT_TRUE(detail);
    // These replies feed the cells compared below, so the test stops here when the metadata or the
    // schedule record did not arrive.
    ASSERT_TRUE(detail->metadata().isDictionary());
    ASSERT_TRUE(detail->oagData().isDictionary()) << "the schedule record arrived";
    EXPECT_TRUE(detail->progressData().isDictionary());
    EXPECT_EQ(detail->planeImages().count(), 3u);
    EXPECT_TRUE(detail->aircraftTechnicalImage());

    // The tabs are found by position: 0 is the overview, 1 the flight and 2 the aircraft. If their
    // order changes, a cast gives null and the assertion below stops the test.
    auto overview = std::dynamic_pointer_cast<KESTOverviewDetailViewController>(detail->viewControllers()[0]);
    auto flight = std::dynamic_pointer_cast<KESTFlightDetailViewController>(detail->viewControllers()[1]);
    auto aircraft = std::dynamic_pointer_cast<KESTAircraftDetailViewController>(detail->viewControllers()[2]);
    ASSERT_TRUE(overview && flight && aircraft);
    auto live = cellAt<KESTThreeColumnViewCell>(overview, 3);
    // Compared with the detail screen's own texts instead of fixed ones, so the check holds for
    // whichever plane the search picked.
    EXPECT_EQ(live->col1ValueLabel()->text(), detail->altitude());
    EXPECT_EQ(live->col2ValueLabel()->text(), detail->speed());
    EXPECT_EQ(cellAt<KESTSingleColumnViewCell>(overview, 5)->valueLabel()->text(), plane->paddedSquawk());
    auto seats = cellAt<KESTFlightServiceTypeViewCell>(flight, 7);
    ASSERT_TRUE(seats);
    EXPECT_NE(seats->totalSeatsValueLabel()->text(), "N/A");
    // The aircraft tab is brought up and settled before its rows are read, which lets anything it
    // loads on being shown arrive first.
    detail->userSelectedIndex(2);
    settleLoopback(clock);
    auto numbers = cellAt<KESTThreeColumnViewCell>(aircraft, 3);
    EXPECT_NE(numbers->col1ValueLabel()->text(), "N/A") << "construction number from the metadata";
    EXPECT_EQ(cellAt<KESTThreeColumnViewCell>(aircraft, 4)->col3ValueLabel()->text(), plane->adshex());

    // Past flights, then one track.
    aircraft->showHistory();
    settleLoopback(clock);
    auto navigation = detail->navigationController();
    auto history = std::dynamic_pointer_cast<KESTHistoryViewController>(navigation->topViewController());
    ASSERT_TRUE(history);
    ASSERT_TRUE(history->flightAt(0, 0));
    // Selecting the row pushes the track screen at once, so it can be fetched before settling. Its
    // overlay is counted only after the settle, when the track's data has come in.
    history->tableViewDidSelectRowAtIndexPath(history->tableView(), NSIndexPath::indexPathForRowInSection(0, 0));
    auto track = std::dynamic_pointer_cast<KESTHistoryDetailViewController>(navigation->topViewController());
    ASSERT_TRUE(track);
    settleLoopback(clock);
    EXPECT_EQ(track->mapView()->overlays().size(), 1u);

    // Dismissing the popover cleans the detail screen up.
    screen->mapViewPOC()->dismissPopoverAnimated(false);
    // UIKit does not tell the delegate about a dismissal made in code, so the test makes that call
    // itself. The clean-up is checked after it.
    screen->popoverControllerDidDismissPopover(screen->mapViewPOC());
    EXPECT_TRUE(detail->isCleanedUp());
    // Clears the selection made at the start. Without this the later check of the selected marker
    // could pass without the board having done anything.
    screen->deselectAnnotation(plane);
    settleLoopback(clock);

    // The board of the plane's destination lists it; "View on map" selects it and closes the
    // popover.
    std::string destination = plane->route().substr(4, 3);
    // Characters 4 to 6 of the route are the destination, so a route such as LHR-JFK gives JFK.
    // The loop has no break, so the last airport with that code is kept.
    Ref<KESTAirport> airport;
    for (const auto& candidate : KESTAirport::airportsFromBundle()) {
        if (candidate->iata() == destination)
            airport = candidate;
    }
    ASSERT_TRUE(airport) << destination;
    screen->showDetailScreenForAnnotation(airport);
    settleLoopback(clock);
    auto boardNavigation
        = std::dynamic_pointer_cast<UINavigationController>(screen->mapViewPOC()->contentViewController());
    auto board = std::dynamic_pointer_cast<KESTAirportViewController>(boardNavigation->topViewController());
    ASSERT_TRUE(board);
    const Value& arrivals = board->results().objectForKey("arr");
    ASSERT_TRUE(arrivals.isArray());
    // Stays -1 when no arrival matches, which the assertion after the loop catches. Rows are
    // matched by the aircraft's address, adshex, and the index in the array serves directly as the
    // table row.
    int32_t row = -1;
    for (size_t i = 0; i < arrivals.count(); ++i) {
        if (arrivals.objectAtIndex(i).objectForKey("adshex").stringValue() == plane->adshex())
            row = static_cast<int32_t>(i);
    }
    ASSERT_GE(row, 0) << "the plane is on its destination's arrivals";
    // The button's action is given no row, so the row has to be selected first for it to know
    // which flight to show.
    board->tableViewDidSelectRowAtIndexPath(board->tableView(), NSIndexPath::indexPathForRowInSection(row, 0));
    board->showFlight(nullptr);
    settleLoopback(clock);
    EXPECT_EQ(screen->selectedMarker(), plane);
    EXPECT_FALSE(screen->mapViewPOC());

    closeTheApp(app);
}

// A plane's detail screen still showing on its flight tab when the map screen goes (the
// application ends, or a change of map provider replaces the screen) goes with it: nothing keeps
// its tabs, or a cockpit view open on top of it, redrawing.
TEST(DetailIntegration, AShowingDetailScreenGoesWithTheMapScreen)
{
    // The two ways for the map screen to go: terminate ends the application, otherwise the
    // container tears the map controller down. With cockpit set, a cockpit view is pushed over the
    // flight tab first.
    struct Case {
        const char* name;
        bool terminate;
        bool cockpit;
    };
    const Case cases[] = {
        { "the application ends", true, false },
        { "the map screen is replaced, with the cockpit open", false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the inner block and weak, so they keep nothing alive and can still be
        // asked, once everything in the block is destroyed, whether their objects went too.
        Weak<KESTDetailViewController> detail;
        Weak<KESTFlightDetailViewController> flight;
        Weak<KESTCockpitViewController> cockpit;
        Weak<UIPopoverController> popover;
        Weak<KESTAppleMapViewController> screen;
        {
            ScopedVirtualClock clock;
            HostedWindow host(HostedWindow::Window::None);
            resetAppSingletonsForTesting();
            ServiceSimScope services(heathrowTraffic(21, 40));
            ASSERT_TRUE(services.started());
            auto app = launchOntoTheMap();
            ASSERT_TRUE(app.screen);
            showHeathrowAndPoll(app, clock, 7);
            auto planes = KESTLiveDataManager::sharedInstance()->unfilteredPlaneArray();
            ASSERT_FALSE(planes.empty());
            auto plane = std::static_pointer_cast<KESTAnnotation>(planes.front());
            app.screen->selectAnnotationMakeVisible(plane, true);
            settleLoopback(clock);
            app.screen->showDetailScreenForAnnotation(plane);
            settleLoopback(clock);
            auto shown = app.screen->activePlaneDetailVC();
            ASSERT_TRUE(shown);
            // The popover must really be showing, or the test would not cover a detail screen that
            // is still open when the map goes.
            ASSERT_TRUE(app.screen->mapViewPOC() && app.screen->mapViewPOC()->isPopoverVisible());
            detail = shown;
            auto flightTab = std::dynamic_pointer_cast<KESTFlightDetailViewController>(shown->viewControllers()[1]);
            ASSERT_TRUE(flightTab);
            flight = flightTab;
            // Brings the flight tab on screen, the state in which it keeps redrawing.
            shown->userSelectedIndex(1);
            settleLoopback(clock);
            if (c.cockpit) {
                ASSERT_TRUE(flightTab->cockpitButton());
                flightTab->cockpitButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
                settleLoopback(clock);
                cockpit = std::dynamic_pointer_cast<KESTCockpitViewController>(
                    shown->navigationController()->topViewController());
                // An empty weak reference counts as expired, so without this check the later one
                // would pass even if the cockpit had never opened.
                ASSERT_FALSE(cockpit.expired());
            }
            // The local strong references are dropped before the map screen goes. Kept, they would
            // hold the detail screen and its tab alive and the expiry checks in the second case
            // would fail.
            flightTab = nullptr;
            popover = app.screen->mapViewPOC();
            screen = app.screen;
            shown = nullptr;
            if (c.terminate) {
                UIApplicationHost::terminate();
            } else {
                // The container lets go of the screen first, then the test drops its own
                // reference. The checks run while the application is still up, so they show that
                // the replacement alone releases the screens, and the application ends only
                // afterwards.
                app.container->teardownVisibleMapController();
                app.screen = nullptr;
                settleLoopback(clock);
                // Either outcome is accepted here: the popover is already gone, or it exists but
                // is hidden. That it is gone for good is checked after the block.
                EXPECT_FALSE(popover.lock() && popover.lock()->isPopoverVisible());
                EXPECT_TRUE(flight.expired()) << "the detail screen outlived the map screen it was shown on";
                EXPECT_TRUE(cockpit.expired());
                UIApplicationHost::terminate();
            }
            // The shared feed outlives this block, so its timers are stopped by hand before the
            // clock and the services are destroyed.
            KESTLiveDataManager::sharedInstance()->invalidateTimers();
        }
        // Work still queued may hold the last references to the screens, so it is run before the
        // checks for expiry. In the first case the cockpit reference was never set and counts as
        // expired.
        drainAll();
        EXPECT_TRUE(popover.expired());
        EXPECT_TRUE(detail.expired());
        EXPECT_TRUE(flight.expired());
        EXPECT_TRUE(cockpit.expired());
        EXPECT_TRUE(screen.expired());
    }
}
