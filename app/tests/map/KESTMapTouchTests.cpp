#include "app/view-controllers/map/KESTAppleMapViewController.h"

#include "app/categories/MKMapView+ZoomLevel.h"
#include "app/core/KESTAirport.h"
#include "app/tests/map/MapBarsTestSupport.h"
#include "app/view-controllers/airport/KESTAirportViewController.h"
#include "app/view-controllers/ar/KESTARViewController.h"
#include "app/view-controllers/charts/KESTChartView.h"
#include "app/view-controllers/detail/KESTDetailViewController.h"
#include "app/view-controllers/map/KESTMapAnnotation.h"
#include "app/view-controllers/menu/KESTMenuViewController.h"
#include "mapkit/MKAnnotationView.h"
#include "mapkit/MKCalloutView.h"
#include "mapkit/MKMapView.h"
#include "testing/ScreenProbe.h"
#include "testing/TouchSynthesis.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIButton.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UISearchDisplayController.h"
#include "uikit/UITableView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// A point of the map with nothing on it but the map, well away from the bars, the banner and the
// one plane of uprightWithOnePlane.
CGPoint emptyMapPoint(const Ref<KESTAppleMapViewController>& screen)
{
    CGRect map = screen->mapView()->convertRectToView(screen->mapView()->bounds(), nullptr);
    return CGPointMake(CGRectGetMinX(map) + 120, CGRectGetMaxY(map) - 260);
}

} // namespace

// The map's own actions reached by a finger: a tap on an empty part of the map hides the bars
// and another brings them back; a drag moves the map and two fingers spread zoom it in; the
// location button shows the user's location; a tap on a plane's marker selects it and a tap on
// its callout's button opens its detail beside it, which a tap outside closes; a tap outside the
// menu's popover closes it.
TEST_F(KESTMapViewControllerBarsTest, TheMapIsWorkedByTouch)
{
    auto plane = uprightWithOnePlane();
    ASSERT_TRUE(plane);
    auto map = screen->mapView();

    CGPoint empty = emptyMapPoint(screen);
    TouchSynthesis::tap(empty);
    settle();
    EXPECT_TRUE(screen->navigationController()->isNavigationBarHidden()) << "a tap on the map left the bars";
    TouchSynthesis::tap(empty);
    settle();
    EXPECT_FALSE(screen->navigationController()->isNavigationBarHidden()) << "a second tap did not bring them";

    CLLocationCoordinate2D before = map->centerCoordinate();
    TouchSynthesis::drag(empty, CGPointMake(empty.x + 150, empty.y), 10, 0.05);
    settle(3);
    EXPECT_LT(map->centerCoordinate().longitude, before.longitude - 0.01) << "a drag did not move the map";
    double span = map->region().span.longitudeDelta;
    TouchSynthesis::twoFingerHoldAndSpread(
        CGPointMake(empty.x + 60, empty.y - 100), CGPointMake(empty.x + 160, empty.y - 100), 0.05, 200);
    settle(3);
    EXPECT_LT(map->region().span.longitudeDelta, span * 0.8) << "spread fingers did not zoom the map in";

    ASSERT_FALSE(map->showsUserLocation());
    ASSERT_TRUE(TouchSynthesis::tapInReach(screen->bottomToolbar()->items()[0]->customView()))
        << "the location button is out of reach";
    settle();
    EXPECT_TRUE(map->showsUserLocation());

    // The plane, brought back into view, selected by its marker and opened by its callout.
    MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(map, { 51.5, -0.5 }, 7, false);
    settle(2);
    auto marker = map->viewForAnnotation(KESTMapAnnotation::forAnnotation(plane));
    ASSERT_TRUE(TouchSynthesis::tapInReach(marker)) << "the plane's marker is out of reach";
    settle();
    EXPECT_EQ(screen->selectedMarker(), plane);
    ASSERT_TRUE(TouchSynthesis::tapInReach(marker->rightCalloutAccessoryView()))
        << "the callout's button is out of reach";
    settle();
    ASSERT_TRUE(screen->activePlaneDetailVC()) << "the callout's button opened no detail";
    ASSERT_TRUE(screen->mapViewPOC() && screen->mapViewPOC()->isPopoverVisible());
    auto detailPopover = screen->mapViewPOC();
    CGRect panel = detailPopover->popoverFrame();
    CGPoint outside = CGPointMake(CGRectGetMinX(panel) > 300 ? 100 : CGRectGetMaxX(panel) + 100, CGRectGetMidY(panel));
    TouchSynthesis::tap(outside);
    settle();
    EXPECT_FALSE(detailPopover->isPopoverVisible()) << "a tap outside left the detail up";
    EXPECT_FALSE(screen->activePlaneDetailVC()) << "the detail closed by the user was kept";

    ASSERT_TRUE(TouchSynthesis::tapInReach(screen->menuBarButtonItem()->customView()))
        << "the menu button is out of reach";
    settle();
    auto menu = screen->poc();
    ASSERT_TRUE(menu && menu->isPopoverVisible());
    CGRect menuPanel = menu->popoverFrame();
    TouchSynthesis::tap(CGPointMake(CGRectGetMaxX(menuPanel) + 150, CGRectGetMidY(menuPanel)));
    settle();
    EXPECT_FALSE(menu->isPopoverVisible()) << "a tap outside left the menu up";
    EXPECT_FALSE(screen->poc()) << "the menu closed by the user was kept";
}

// The screens the map opens full screen are reached and left by touch: the AR button opens the
// AR screen, whose close button takes it away; a chart message's "OK" opens the chart list,
// whose "Close" takes it away, and its "Cancel" opens nothing.
TEST_F(KESTMapViewControllerBarsTest, FullScreenScreensAreOpenedAndClosedByTouch)
{
    ASSERT_TRUE(TouchSynthesis::tapInReach(screen->arBarButtonItem()->customView())) << "the AR button is out of reach";
    settle();
    auto presented = std::dynamic_pointer_cast<UINavigationController>(container->presentedViewController());
    ASSERT_TRUE(presented);
    auto ar = std::dynamic_pointer_cast<KESTARViewController>(presented->topViewController());
    ASSERT_TRUE(ar) << "the AR button opened no AR screen";
    ASSERT_TRUE(TouchSynthesis::tapInReach(ar->closeButton())) << "the AR screen's close button is out of reach";
    settle();
    EXPECT_FALSE(container->presentedViewController()) << "the AR screen stayed up";

    for (const char* answer : { "Cancel", "OK" }) {
        SCOPED_TRACE(answer);
        screen->chartAlert("New charts are available");
        settle();
        auto alerts = UIAlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        ASSERT_TRUE(TouchSynthesis::tapInReach(TouchSynthesis::buttonTitled(alerts[0], answer)))
            << "the button is out of reach";
        settle();
        EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    }
    presented = std::dynamic_pointer_cast<UINavigationController>(container->presentedViewController());
    ASSERT_TRUE(presented) << "\"OK\" opened no chart list";
    auto charts = std::dynamic_pointer_cast<KESTChartView>(presented->topViewController());
    ASSERT_TRUE(charts);
    ASSERT_TRUE(TouchSynthesis::tapBarItem(presented->navigationBar(), charts->navigationItem()->leftBarButtonItem()))
        << "the chart list's Close is out of reach";
    settle();
    EXPECT_FALSE(container->presentedViewController()) << "the chart list stayed up";
}

namespace {

// The row of the search results under the section titled `section` whose title reads `title`.
Ref<NSIndexPath> resultRow(const Ref<UITableView>& table, const std::string& section, const std::string& title)
{
    auto source = table->dataSource();
    for (int32_t s = 0; s < table->numberOfSections(); ++s) {
        if (source->tableViewTitleForHeaderInSection(table, s) != section)
            continue;
        for (int32_t r = 0; r < table->numberOfRowsInSection(s); ++r) {
            auto path = NSIndexPath::indexPathForRowInSection(r, s);
            if (source->tableViewCellForRowAtIndexPath(table, path)->textLabel()->text() == title)
                return path;
        }
    }
    return nullptr;
}

} // namespace

// A name typed into the search field finds an airport, a place and a scheduled flight, each
// picked by a tap on its row among the results: the airport is selected on the map, which moves
// to it, and its callout opens; the place moves the map to the city, close enough to see its
// streets; the flight that is not in the air says so in an alert, whose "Continue" leaves the
// results up to pick another.
TEST_F(KESTMapViewControllerBarsTest, AnAirportAPlaceAndAScheduledFlightArePickedAmongTheResults)
{
    stubEmptySchedules();
    URLStubSpec scheduled;
    scheduled.url = "http://feed.invalid/APPAPI/flightSchedule.php?icao=ZZ9";
    scheduled.headers = { { "Content-Type", "application/json" } };
    scheduled.body = R"([["ZZ9","x","ZRH","GVA",null]])";
    stubs.add(scheduled);
    auto map = screen->mapView();
    auto display = screen->searchController();
    auto table = display->searchResultsTableView();
    auto pick = [&](const std::string& typed, const std::string& section, const std::string& title) {
        EXPECT_TRUE(TouchSynthesis::tapInReach(screen->searchBar())) << "the search field is out of reach";
        EXPECT_TRUE(UIKeyboard::typeText(typed));
        settle(0.31);
        settle(2);
        EXPECT_TRUE(display->isSearchResultsTableVisible()) << "no results shown";
        auto path = resultRow(table, section, title);
        if (!path) {
            ADD_FAILURE() << "no row " << title << " under " << section;
            return false;
        }
        if (!TouchSynthesis::scrollRowIntoReach(table, path) || !TouchSynthesis::tapRow(table, path)) {
            ADD_FAILURE() << "the row " << title << " is out of reach";
            return false;
        }
        settle();
        return true;
    };
    auto near = [](CLLocationCoordinate2D a, CLLocationCoordinate2D b) {
        return std::abs(a.latitude - b.latitude) < 0.01 && std::abs(a.longitude - b.longitude) < 0.01;
    };

    {
        SCOPED_TRACE("an airport");
        ASSERT_TRUE(pick("EGLL", "Airports", "EGLL"));
        auto airport = std::dynamic_pointer_cast<KESTAirport>(screen->selectedMarker());
        ASSERT_TRUE(airport) << "no airport selected";
        EXPECT_EQ(airport->icao(), "EGLL");
        EXPECT_TRUE(near(map->centerCoordinate(), airport->coordinate())) << "the map did not move to the airport";
        EXPECT_FALSE(display->isActive()) << "the results stayed up";
        auto callout = map->calloutView();
        ASSERT_TRUE(callout && callout->window()) << "the airport's callout did not open";
        EXPECT_EQ(callout->titleText(), airport->title());
        EXPECT_TRUE(TouchSynthesis::pointInReach(callout)) << "the callout is covered";
        EXPECT_GT(ScreenProbe().inkInside(ScreenProbe::frameInWindow(callout)), 100u)
            << "the callout's texts are not drawn";
    }
    {
        SCOPED_TRACE("a place");
        ASSERT_TRUE(pick("Zur", "Locations", "Zürich"));
        EXPECT_TRUE(near(map->centerCoordinate(), CLLocationCoordinate2DMake(47.3667, 8.55)))
            << "the map did not move to the place: " << map->centerCoordinate().latitude << ", "
            << map->centerCoordinate().longitude;
        EXPECT_EQ(MKMapView_ZoomLevel::zoomLevel(map), 8u);
        EXPECT_FALSE(display->isActive()) << "the results stayed up";
    }
    {
        SCOPED_TRACE("a scheduled flight not in the air");
        ASSERT_TRUE(pick("ZZ9", "Not currently in the air", "ZZ9"));
        auto alerts = UIAlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u) << "no alert";
        EXPECT_EQ(alerts[0]->title(), "Not currently tracked");
        EXPECT_EQ(alerts[0]->message(), "Flight ZZ9 from ZRH to GVA is out of range or not currently tracked.");
        ASSERT_TRUE(TouchSynthesis::tapInReach(TouchSynthesis::buttonTitled(alerts[0], "Continue")))
            << "\"Continue\" is out of reach";
        settle();
        EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
        EXPECT_TRUE(display->isActive() && display->isSearchResultsTableVisible()) << "the results went";
        EXPECT_EQ(table->window(), window);
        EXPECT_TRUE(resultRow(table, "Not currently in the air", "ZZ9"));
    }
}

// An airport's marker on the map, tapped, selects the airport and opens its callout, whose
// button opens the airport's board beside it; a tap outside closes the board.
TEST_F(KESTMapViewControllerBarsTest, AnAirportsMarkerAndItsCalloutsButtonOpenItsBoard)
{
    KESTSettingsManager::sharedInstance()->setShowAirports(true);
    holdUpright();
    settle();
    auto heathrow = listedAirport("EGLL");
    ASSERT_TRUE(heathrow) << "no airport list";
    auto map = screen->mapView();
    MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(map, heathrow->coordinate(), 9, false);
    settle(2);
    auto marker = map->viewForAnnotation(KESTMapAnnotation::forAnnotation(heathrow));
    ASSERT_TRUE(marker) << "the airport has no marker on the map";
    ASSERT_TRUE(TouchSynthesis::tapInReach(marker)) << "the airport's marker is out of reach";
    settle();
    EXPECT_EQ(screen->selectedMarker(), heathrow);
    auto callout = map->calloutView();
    ASSERT_TRUE(callout && callout->window()) << "the tap opened no callout";
    EXPECT_EQ(callout->titleText(), heathrow->title());
    ASSERT_TRUE(TouchSynthesis::tapInReach(marker->rightCalloutAccessoryView()))
        << "the callout's button is out of reach";
    settle();
    auto popover = screen->mapViewPOC();
    ASSERT_TRUE(popover && popover->isPopoverVisible()) << "the callout's button opened nothing";
    auto navigation = std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController());
    auto board
        = navigation ? std::dynamic_pointer_cast<KESTAirportViewController>(navigation->topViewController()) : nullptr;
    ASSERT_TRUE(board) << "the callout's button opened no board";
    EXPECT_EQ(board->airport(), heathrow);
    EXPECT_FALSE(screen->activePlaneDetailVC());
    CGRect panel = popover->popoverFrame();
    EXPECT_GT(ScreenProbe().inkInside(panel), 200u) << "the board is not drawn";

    CGPoint outside = CGPointMake(CGRectGetMinX(panel) > 300 ? 100 : CGRectGetMaxX(panel) + 100, CGRectGetMidY(panel));
    TouchSynthesis::tap(outside);
    settle();
    EXPECT_FALSE(popover->isPopoverVisible()) << "a tap outside left the board up";
    EXPECT_FALSE(screen->mapViewPOC()) << "the board closed by the user was kept";
}

namespace {

// The part of the map screen's map a finger can see and reach, in window coordinates: the map
// less the navigation bar (with the search field) above it and the toolbar below it, while they
// show.
CGRect uncoveredMapInWindow(const Ref<KESTAppleMapViewController>& screen)
{
    auto map = screen->mapView();
    CGRect area = map->convertRectToView(map->bounds(), nullptr);
    CGFloat top = CGRectGetMinY(area);
    CGFloat bottom = CGRectGetMaxY(area);
    auto navigation = screen->navigationController();
    if (!navigation->isNavigationBarHidden()) {
        auto bar = navigation->navigationBar();
        top = std::max(top, CGRectGetMaxY(bar->convertRectToView(bar->bounds(), nullptr)));
    }
    auto toolbar = screen->bottomToolbar();
    CGRect tools = toolbar->convertRectToView(toolbar->bounds(), nullptr);
    if (CGRectIntersectsRect(tools, area))
        bottom = std::min(bottom, CGRectGetMinY(tools));
    return CGRectMake(CGRectGetMinX(area), top, area.size.width, bottom - top);
}

// Moves `map`, at zoom 9, so that the marker of `marked` lies at `point` of the map; the marker,
// once the map has settled (`settle` moves the clock on and drains).
Ref<MKAnnotationView> markerMovedTo(const Ref<MKMapView>& map, const Ref<KESTAnnotation>& marked, CGPoint point,
    const std::function<void(double)>& settle)
{
    KESTLocation location = marked->coordinate();
    CLLocationCoordinate2D coordinate { location.latitude, location.longitude };
    MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(map, coordinate, 9, false);
    settle(1);
    CGPoint now = map->convertCoordinateToPointToView(coordinate, map);
    map->setCenterCoordinate(map->convertPointToCoordinateFromView(
        CGPointMake(CGRectGetMidX(map->bounds()) + now.x - point.x, CGRectGetMidY(map->bounds()) + now.y - point.y),
        map));
    settle(2);
    return map->viewForAnnotation(KESTMapAnnotation::forAnnotation(marked));
}

} // namespace

// A plane's or an airport's marker just inside the seen part of the map, below the search field
// or above the toolbar, with the bars shown or hidden by a tap on the map, whichever way the
// tablet is held, is selected by a tap: its callout lies whole where the bars leave the map in
// sight, and a tap where its button shows opens the plane's detail or the airport's board.
TEST_F(KESTMapViewControllerBarsTest, ACalloutNearTheBarsLiesWholeInSightAndItsButtonOpensTheDetail)
{
    KESTSettingsManager::sharedInstance()->setShowAirports(true);
    // A plane over the ocean, far from any airport, and an airport far from the plane.
    KESTLiveDataManager::sharedInstance()->parsePlaneDataResponse(
        feedAnswer({ { "A1", 45.0, -35.0 } }), true, nullptr, nullptr);
    settle(2);
    Ref<KESTAnnotation> plane = KESTLiveDataManager::sharedInstance()->planeWithADSHEX("A1");
    ASSERT_TRUE(plane) << "the feed's plane is not on the map";
    Ref<KESTAnnotation> heathrow = listedAirport("EGLL");
    ASSERT_TRUE(heathrow) << "no airport list";
    auto map = screen->mapView();
    auto settleFor = [this](double seconds) { settle(seconds); };

    for (const char* hold : { "on its side", "upright" }) {
        if (std::string(hold) == "upright") {
            holdUpright();
            settle();
        }
        for (bool barsShown : { true, false }) {
            if (screen->navigationController()->isNavigationBarHidden() == barsShown) {
                TouchSynthesis::tap(emptyMapPoint(screen));
                settle();
            }
            ASSERT_EQ(screen->navigationController()->isNavigationBarHidden(), !barsShown)
                << "a tap on the map did not " << (barsShown ? "show" : "hide") << " the bars";
            for (const auto& [kind, marked] :
                { std::pair { "a plane", plane }, std::pair { "an airport", heathrow } }) {
                for (const char* edge : { "top", "bottom" }) {
                    SCOPED_TRACE(std::string(hold) + ", bars " + (barsShown ? "shown" : "hidden") + ", " + kind
                        + " near the " + edge);
                    // One case; a failed step ends it and leaves the next to run.
                    [&] {
                        // The marker 24 points inside the part of the map in sight, a quarter of its
                        // width in from the left, clear of the banner above the toolbar.
                        CGRect seen = map->convertRectFromView(uncoveredMapInWindow(screen), nullptr);
                        CGFloat y = std::string(edge) == "top" ? CGRectGetMinY(seen) + 24 : CGRectGetMaxY(seen) - 24;
                        auto marker = markerMovedTo(
                            map, marked, CGPointMake(CGRectGetMinX(seen) + seen.size.width / 4, y), settleFor);
                        ASSERT_TRUE(marker) << "no marker on the map";
                        ASSERT_TRUE(TouchSynthesis::tapInReach(marker)) << "the marker is out of reach";
                        settle();
                        ASSERT_EQ(screen->selectedMarker(), marked) << "the tap selected nothing";
                        auto callout = map->calloutView();
                        ASSERT_TRUE(callout && callout->window()) << "the tap opened no callout";
                        CGRect bubble = callout->convertRectToView(callout->bounds(), nullptr);
                        CGRect inSight = uncoveredMapInWindow(screen);
                        EXPECT_TRUE(CGRectContainsRect(inSight, bubble))
                            << "the callout " << NSStringFromCGRect(bubble) << " lies outside the map in sight "
                            << NSStringFromCGRect(inSight);

                        // The finger goes where the button shows, whatever lies there.
                        auto button = marker->rightCalloutAccessoryView();
                        TouchSynthesis::tap(button->convertPointToView(
                            CGPointMake(CGRectGetMidX(button->bounds()), CGRectGetMidY(button->bounds())), nullptr));
                        settle();
                        auto popover = screen->mapViewPOC();
                        EXPECT_TRUE(popover && popover->isPopoverVisible())
                            << "a tap on the callout's button opened nothing";
                        if (kind == std::string("a plane")) {
                            EXPECT_TRUE(screen->activePlaneDetailVC()) << "the plane's detail did not open";
                        }
                    }();
                    if (auto popover = screen->mapViewPOC()) {
                        popover->dismissPopoverAnimated(false);
                        screen->popoverControllerDidDismissPopover(popover);
                    }
                    map->deselectAnnotationAnimated(KESTMapAnnotation::forAnnotation(marked), false);
                    // A tap that landed on the search field instead leaves it typing: the keys go.
                    screen->searchBar()->endEditing(true);
                    settle();
                    ASSERT_EQ(screen->navigationController()->isNavigationBarHidden(), !barsShown);
                }
            }
        }
    }
}

// What covers the map besides the bars, where it takes the touches, keeps an open callout out
// of it too: the banner counting the planes, in the middle above the toolbar, and the keyboard
// while the search field has the keys. A plane's marker just above the banner or beside it at its
// height (upright and on its side), or just above the keys (upright), is selected by a tap: its
// callout does not lie under either and a tap where its button shows opens the plane's detail.
TEST_F(KESTMapViewControllerBarsTest, ACalloutNearTheBannerOrTheKeysLiesWholeInSight)
{
    KESTLiveDataManager::sharedInstance()->parsePlaneDataResponse(
        feedAnswer({ { "A1", 45.0, -35.0 } }), true, nullptr, nullptr);
    settle(2);
    Ref<KESTAnnotation> plane = KESTLiveDataManager::sharedInstance()->planeWithADSHEX("A1");
    ASSERT_TRUE(plane) << "the feed's plane is not on the map";
    auto map = screen->mapView();
    auto settleFor = [this](double seconds) { settle(seconds); };
    auto inWindow = [](const Ref<UIView>& view) { return view->convertRectToView(view->bounds(), nullptr); };
    auto bannerInWindow = [&] {
        auto banner = screen->mapLabelView();
        return banner && banner->window() && !banner->isHidden() ? inWindow(banner) : CGRectNull;
    };
    auto keysInWindow = [&] {
        auto keys = UIKeyboard::window();
        return UIKeyboard::isVisible() && keys ? window->convertRectFromView(UIKeyboard::frame(), keys) : CGRectNull;
    };
    struct Place {
        const char* name;
        bool keysUp;
        // Where the marker goes in the window, given what covers the map there.
        std::function<CGPoint(CGRect cover)> at;
    };
    const Place places[] = {
        { "just above the banner", false,
            [](CGRect cover) { return CGPointMake(CGRectGetMidX(cover), CGRectGetMinY(cover) - 24); } },
        { "beside the banner, at its height", false,
            [](CGRect cover) { return CGPointMake(CGRectGetMinX(cover) - 24, CGRectGetMidY(cover)); } },
        { "just above the keys", true,
            [](CGRect cover) { return CGPointMake(CGRectGetMidX(cover), CGRectGetMinY(cover) - 24); } },
    };
    for (const char* hold : { "on its side", "upright" }) {
        if (std::string(hold) == "upright") {
            holdUpright();
            settle();
        }
        for (const auto& place : places) {
            // The fixture's window on its side keeps the interface upright: the keys would come up
            // as an upright band across it.
            if (place.keysUp && std::string(hold) != "upright")
                continue;
            SCOPED_TRACE(std::string(hold) + ", a plane " + place.name);
            [&] {
                if (place.keysUp) {
                    ASSERT_TRUE(TouchSynthesis::tapInReach(screen->searchBar())) << "the search field is out of reach";
                    settle();
                    ASSERT_TRUE(UIKeyboard::isVisible()) << "the search field took no keys";
                }
                CGRect cover = place.keysUp ? keysInWindow() : bannerInWindow();
                ASSERT_FALSE(CGRectIsNull(cover)) << "nothing covers the map";
                auto marker = markerMovedTo(map, plane, map->convertPointFromView(place.at(cover), nullptr), settleFor);
                ASSERT_TRUE(marker) << "no marker on the map";
                ASSERT_TRUE(TouchSynthesis::tapInReach(marker)) << "the marker is out of reach";
                settle();
                ASSERT_EQ(screen->selectedMarker(), plane) << "the tap selected nothing";
                auto callout = map->calloutView();
                ASSERT_TRUE(callout && callout->window()) << "the tap opened no callout";
                CGRect bubble = inWindow(callout);
                for (CGRect covering : { bannerInWindow(), keysInWindow() }) {
                    EXPECT_TRUE(CGRectIsNull(covering) || !CGRectIntersectsRect(bubble, covering))
                        << "the callout " << NSStringFromCGRect(bubble) << " lies under "
                        << NSStringFromCGRect(covering);
                }
                auto button = marker->rightCalloutAccessoryView();
                TouchSynthesis::tap(button->convertPointToView(
                    CGPointMake(CGRectGetMidX(button->bounds()), CGRectGetMidY(button->bounds())), nullptr));
                settle();
                EXPECT_TRUE(screen->activePlaneDetailVC()) << "a tap on the callout's button did not open the detail";
            }();
            if (auto popover = screen->mapViewPOC()) {
                popover->dismissPopoverAnimated(false);
                screen->popoverControllerDidDismissPopover(popover);
            }
            map->deselectAnnotationAnimated(KESTMapAnnotation::forAnnotation(plane), false);
            screen->searchBar()->endEditing(true);
            settle();
        }
    }
}
