#include "app/core/KESTAirport.h"
#include "app/core/KESTAuthManager.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/core/KESTVolcano.h"
#include "app/core/KESTVolcanoManager.h"
#include "app/demo/KESTDemoFilterScreens.h"
#include "app/demo/KESTDemoRun.h"
#include "app/demo/KESTDetailScreensDemo.h"
#include "app/demo/KESTFlightGraphDemo.h"
#include "app/view-controllers/airport/KESTAirportViewController.h"
#include "app/view-controllers/alerts/KESTAlertViewController.h"
#include "app/view-controllers/bookmarks/KESTBookmarksViewController.h"
#include "app/view-controllers/cockpit/KESTCockpitViewController.h"
#include "app/view-controllers/common/KESTWebViewController.h"
#include "app/view-controllers/detail/KESTAircraftDetailViewController.h"
#include "app/view-controllers/detail/KESTDetailViewController.h"
#include "app/view-controllers/detail/KESTFlightDetailViewController.h"
#include "app/view-controllers/detail/KESTFlightGraphViewController.h"
#include "app/view-controllers/filters/KESTFilterViewController.h"
#include "app/view-controllers/history/KESTHistoryViewController.h"
#include "app/view-controllers/list/KESTListViewController.h"
#include "app/view-controllers/map/KESTMapController.h"
#include "app/view-controllers/settings/KESTSettingsViewController.h"
#include "charts/LChartSeries.h"
#include "charts/view/LChartCanvas.h"
#include "charts/view/LChartCanvasOverlay.h"
#include "charts/view/LChartCrosshair.h"
#include "charts/view/LatticeChart.h"
#include "mapkit/MKMapView.h"
#include "servicesim/SimFault.h"
#include "tests/integration/every-screen/ScreenTour.h"
#include "tests/integration/every-screen/TouredApp.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIActivityViewController.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UIWebView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace EveryScreen;

// A fault on each of `paths`: answered with `status`, or with `body` in place of the answer.
void failPaths(ServiceSimScope& services, const std::vector<std::string>& paths, int status, SimFault::Body body)
{
    for (const auto& path : paths) {
        SimFault fault;
        fault.path = path;
        fault.status = status;
        fault.body = body;
        services.sim().addFault(fault);
    }
}

// The screen of the kind `Controller` whose view shows in the key window (in a popover of its own
// or any other), or nullptr.
template <typename Controller> Ref<Controller> shownScreen(const Ref<UIApplication>& application)
{
    Ref<Controller> found;
    auto visit = [&](auto& self, const Ref<UIView>& view) -> void {
        if (found || view->isHidden())
            return;
        if (auto controller = std::dynamic_pointer_cast<Controller>(view->viewController())) {
            found = controller;
            return;
        }
        for (const auto& subview : view->subviews())
            self(self, subview);
    };
    if (auto window = application->keyWindow())
        visit(visit, window);
    return found;
}

// A long press held on the middle of the flight graph's plot, as a user holds one to read a
// point, with the crosshair turned on as the demonstration turns it on, looked at in the four
// orientations while it is held: the state the crosshair and its tooltip would stand in. A graph
// whose fetch failed or brought no samples has no point for the crosshair to stand on, and shows
// none (a crosshair there would name a point that is not).
void lookAtALongPressOnTheGraph(
    ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen, const std::string& state)
{
    auto detail = screen->activePlaneDetailVC();
    auto navigation = detail ? detail->navigationController() : nullptr;
    auto graph = navigation ? std::dynamic_pointer_cast<KESTFlightGraphViewController>(navigation->topViewController())
                            : nullptr;
    ASSERT_TRUE(graph && graph->chart() && graph->chart()->canvas() && graph->chart()->canvasOverlayView())
        << "the flight graph has no chart to press on";
    const auto& chart = graph->chart();
    for (const auto& series : chart->series())
        series->setCrosshairEnabled(true);
    chart->canvasOverlayView()->enableAppropriateGestureRecognisers();
    CGRect plot = chart->glFrameForHitTesting();
    auto touch = UIApplicationHost::touchDown(
        chart->canvas()->convertPointToView(CGPointMake(CGRectGetMidX(plot), CGRectGetMidY(plot)), nullptr));
    // Held long enough to be a long press.
    tour.run(1);
    auto shown = [&] { return navigation->topViewController() == graph; };
    tour.look("chart-crosshair-" + state, shown);
    EXPECT_TRUE(!chart->crosshair() || chart->crosshair()->isHidden())
        << "a crosshair shows on a graph with no point, its fetch " << state;
    UIApplicationHost::touchUp(touch);
    tour.run(1);
}

// What the fetches of a plane's detail answer: failing, or answering nothing.
struct FetchCase {
    const char* name;
    int status;
    SimFault::Body body;
};

// The detail of a plane, its past flights, its cockpit view and its flight graph while what they
// fetch answers as `c` says: each is reached as a user reaches it and looked at in the four
// orientations. The flight graph, which opens only on a flight's samples, is named when it did
// not open.
void lookAtDetailWhileItsFetches(const FetchCase& c)
{
    TouredApp app(1200);
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    const auto& screen = app.screen();
    const std::vector<std::string> paths = { "/APPAPIv2/planeMetaData.php", "/APPAPIv2/planeFlightPath.php",
        "/APPAPIv2/getHistoryForPlane.php", "/searchPhotos.php" };
    auto any = aPlaneWithARegistration(0);
    ASSERT_TRUE(any) << "no plane with a registration flies";
    auto plane = KESTDetailScreensDemo::scheduledPlaneNear(any);
    failPaths(app.services(), paths, c.status, c.body);
    screen->selectAnnotationMakeVisible(std::static_pointer_cast<KESTAnnotation>(plane), true);
    tour.run(2);
    screen->showDetailScreenForAnnotation(plane);
    tour.run(4);
    auto detail = screen->activePlaneDetailVC();
    ASSERT_TRUE(detail) << "the plane's detail did not open";
    const char* tabs[] = { "detail-overview-", "detail-flight-", "detail-aircraft-" };
    for (uint32_t tab = 0; tab < 3; ++tab) {
        detail->userSelectedIndex(tab);
        tour.run(3);
        tour.look(tabs[tab] + std::string(c.name));
    }

    auto navigation = detail->navigationController();
    ASSERT_TRUE(navigation);
    if (auto aircraft = std::dynamic_pointer_cast<KESTAircraftDetailViewController>(detail->selectedViewController())) {
        aircraft->showHistory();
        tour.run(3);
        EXPECT_TRUE(std::dynamic_pointer_cast<KESTHistoryViewController>(navigation->topViewController()))
            << "the aircraft's history did not open";
        tour.look(std::string("history-") + c.name);
        navigation->popToRootViewControllerAnimated(false);
        tour.run(1);
    } else {
        ADD_FAILURE() << "the aircraft tab is not showing";
    }

    detail->userSelectedIndex(1);
    tour.run(1);
    if (auto flight = std::dynamic_pointer_cast<KESTFlightDetailViewController>(detail->selectedViewController())) {
        flight->cockpitPress();
        tour.run(3);
        EXPECT_TRUE(std::dynamic_pointer_cast<KESTCockpitViewController>(navigation->topViewController()))
            << "the cockpit view did not open";
        tour.look(std::string("cockpit-") + c.name);
        navigation->popToRootViewControllerAnimated(false);
        tour.run(1);
    } else {
        ADD_FAILURE() << "the flight tab is not showing";
    }
    closeDetail(tour, screen);
    screen->mapView()->setSelectedAnnotations({});
    tour.run(1);

    bool graphShown = false;
    // The seconds the demonstration's step ran the application for, and how far it was when it
    // wrote the graph.
    double ran = 0, ranAtTheGraph = 0;
    bool written = KESTFlightGraphDemo::write(
        screen, plane,
        [&](const std::string& name) {
            graphShown = true;
            ranAtTheGraph = ran;
            tour.look(name.substr(0, name.rfind(".png")) + "-" + c.name);
            if (name == "flight-graph.png")
                lookAtALongPressOnTheGraph(tour, screen, c.name);
            return true;
        },
        [&](double seconds) {
            ran += seconds;
            tour.run(seconds);
        });
    if (graphShown) {
        // A graph with no point has no crosshair to show: the step names its screen as not shown
        // at once, rather than waiting out its limit for a crosshair that cannot come.
        EXPECT_FALSE(written) << "the crosshair's screen was written over a graph with no point";
        const auto& notShown = KESTDemoRun::screensNotShown();
        EXPECT_NE(std::find(notShown.begin(), notShown.end(), "chart-crosshair.png"), notShown.end())
            << "the crosshair's screen is not named as not shown";
        EXPECT_LT(ran - ranAtTheGraph, 5)
            << "the step waited " << ran - ranAtTheGraph << " s for a crosshair on a graph with no point";
    }
    if (!graphShown)
        std::printf("The flight graph did not open with its fetch %s.\n", c.name);
    closeDetail(tour, screen);
    screen->mapView()->setSelectedAnnotations({});
    app.services().sim().clearFaults();
    tour.run(2);
    app.expectNoOffenders();
}

// The detail, past flights, cockpit view and flight graph of a plane while what they fetch fails.
TEST(EveryScreenState, DetailHistoryCockpitAndGraphWhenTheirFetchFails)
{
    lookAtDetailWhileItsFetches({ "failing", 503, SimFault::Body::Normal });
}

// The same while what they fetch answers nothing.
TEST(EveryScreenState, DetailHistoryCockpitAndGraphWhenTheirFetchIsEmpty)
{
    lookAtDetailWhileItsFetches({ "empty", 0, SimFault::Body::EmptyObject });
}

// The airport board while its fetch fails, and the help page while it cannot be fetched: each
// is reached as a user reaches it and looked at in the four orientations.
TEST(EveryScreenState, AirportBoardAndHelpPageWhenTheirFetchFails)
{
    TouredApp app(600);
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    const auto& screen = app.screen();

    failPaths(app.services(), { "/APPAPIv2/airportInfo.php", "/apphelp/faqv7.php" }, 503, SimFault::Body::Normal);
    auto heathrow = airportWithCode("LHR");
    ASSERT_TRUE(heathrow);
    screen->showDetailScreenForAnnotation(heathrow);
    tour.run(4);
    auto board = mapPopoverTop<KESTAirportViewController>(screen);
    EXPECT_TRUE(board) << "the board did not open";
    tour.look("airport-board-failing", [&] { return mapPopoverTop<KESTAirportViewController>(screen) == board; });
    closeDetail(tour, screen);

    auto menu = openMenu(tour, screen);
    ASSERT_TRUE(menu) << "the menu did not open";
    chooseMenuRow(tour, menu, 6);
    auto settings = menuTop<KESTSettingsViewController>(screen);
    ASSERT_TRUE(settings && settings->tableView()) << "the settings did not open";
    settings->tableViewDidSelectRowAtIndexPath(settings->tableView(), NSIndexPath::indexPathForRowInSection(1, 5));
    tour.run(2);
    auto web = menuTop<KESTWebViewController>(screen);
    ASSERT_TRUE(web && web->webView()) << "the help page did not open";
    for (int waited = 0; waited < 20 && web->webView()->isLoading(); ++waited)
        tour.run(1);
    EXPECT_FALSE(web->webView()->isLoading()) << "the help page is still loading";
    tour.look("help-failing", [&] { return menuTop<KESTWebViewController>(screen) == web; });
    closeMenu(tour, screen);
    app.services().sim().clearFaults();
    app.expectNoOffenders();
}

// The lists in the modes the walk does not open them in: the aircraft list showing the planes
// nearby, and the bookmark, filter and alert lists being edited (the filter and alert lists
// with the demonstration's saved filters and alerts in them), each also with a row's delete
// button shown, the bookmarks' also by a swipe outside editing mode. Each is looked at in the
// four orientations.
TEST(EveryScreenState, ListsInNearbyAndEditingModes)
{
    TouredApp app(600);
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    const auto& screen = app.screen();

    auto menu = openMenu(tour, screen);
    ASSERT_TRUE(menu) << "the menu did not open";
    auto list = openAircraftList(tour, menu);
    ASSERT_TRUE(list) << "the aircraft list did not open";
    list->toggleLocalArea(nullptr);
    tour.run(2);
    EXPECT_TRUE(list->localFilter()) << "the list did not switch to the planes nearby";
    tour.look("list-nearby", [&] { return list->localFilter(); });
    closeMenu(tour, screen);

    menu = openMenu(tour, screen);
    ASSERT_TRUE(menu) << "the menu did not open";
    chooseMenuRow(tour, menu, 4);
    auto bookmarks = menuTop<KESTBookmarksViewController>(screen);
    ASSERT_TRUE(bookmarks && bookmarks->tableView()) << "the bookmarks did not open";
    bookmarks->setEditingAnimated(true, false);
    tour.run(1);
    tour.look("bookmarks-editing", [&] { return bookmarks->isEditing(); });
    lookAtTheDeleteButton(tour, bookmarks->tableView(), "bookmarks-editing-delete-button");
    bookmarks->setEditingAnimated(false, false);
    tour.run(1);
    lookAtTheDeleteButton(tour, bookmarks->tableView(), "bookmarks-swiped-delete-button");
    closeMenu(tour, screen);

    // The demonstration's filter and alert screens save filters and alerts; each list is edited
    // while the step has it up.
    auto editing = [&](const std::string& name) {
        Ref<UIViewController> shown;
        if (name == "filters.png")
            shown = shownScreen<KESTFilterViewController>(app.app().application);
        else if (name == "alerts.png")
            shown = shownScreen<KESTAlertViewController>(app.app().application);
        if (!shown)
            return true;
        shown->setEditingAnimated(true, false);
        tour.run(1);
        std::string editingName = name.substr(0, name.rfind(".png")) + "-editing";
        tour.look(editingName, [&] { return shown->isEditing(); });
        auto filters = std::dynamic_pointer_cast<KESTFilterViewController>(shown);
        auto alerts = std::dynamic_pointer_cast<KESTAlertViewController>(shown);
        lookAtTheDeleteButton(
            tour, filters ? filters->tableView() : alerts->tableView(), editingName + "-delete-button");
        shown->setEditingAnimated(false, false);
        tour.run(1);
        return true;
    };
    std::vector<std::string> seen;
    EXPECT_TRUE(writeFilterAndAlertScreens(
        screen, [&](double seconds) { tour.run(seconds); },
        [&](const std::string& name) {
            seen.push_back(name);
            return editing(name);
        }));
    EXPECT_NE(std::find(seen.begin(), seen.end(), "filters.png"), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "alerts.png"), seen.end());
    EXPECT_TRUE(tour.screens().contains("filters-editing")) << "the filter list was not edited";
    EXPECT_TRUE(tour.screens().contains("alerts-editing")) << "the alert list was not edited";
    for (const char* name : { "bookmarks-editing-delete-button", "bookmarks-swiped-delete-button",
             "filters-editing-delete-button", "alerts-editing-delete-button" })
        EXPECT_TRUE(tour.screens().contains(name)) << name << " was not looked at";
    app.expectNoOffenders();
}

// The map's markers the walk never comes by: the seasonal visitor, which the service flies round
// the world at 60 degrees north, and a volcano's marker among the ash areas the service
// announces round Etna. Each is looked at in the four orientations, the visitor's also with its
// callout open.
TEST(EveryScreenState, SeasonalVisitorAndVolcanoMarkers)
{
    TouredApp app(300, nullptr, nullptr, TouredApp::KitsOffer::TurnedDown,
        [](ServiceSimulator::Options& options) { options.seasonal = true; });
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    const auto& screen = app.screen();

    // Where the service flies the visitor now: westwards once a day.
    double longitude = 180 - std::fmod(app.services().sim().now(), 86400.0) / 86400.0 * 360.0;
    MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(screen->mapView(), { 60, longitude }, 6, false);
    Ref<KESTPlane> visitor;
    for (int waited = 0; waited < 20 && !visitor; ++waited) {
        tour.run(1);
        for (const auto& shown : KESTLiveDataManager::sharedInstance()->unfilteredPlaneArray()) {
            auto plane = std::dynamic_pointer_cast<KESTPlane>(shown);
            if (plane && plane->dataType() == 99)
                visitor = plane;
        }
    }
    ASSERT_TRUE(visitor) << "the seasonal visitor did not come with the feed";
    screen->mapView()->setCenterCoordinate({ visitor->coordinate().latitude, visitor->coordinate().longitude });
    tour.run(3);
    tour.look("map-seasonal-visitor");
    screen->selectAnnotationMakeVisible(std::static_pointer_cast<KESTAnnotation>(visitor), true);
    tour.run(2);
    tour.look("map-seasonal-visitor-selected");
    screen->mapView()->setSelectedAnnotations({});
    tour.run(1);

    MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(screen->mapView(), { 37.75, 15.0 }, 6, false);
    tour.run(3);
    KESTVolcanoManager::sharedInstance()->checkforOverlay();
    for (int waited = 0; waited < 10 && KESTVolcanoManager::sharedInstance()->polyArray().empty(); ++waited)
        tour.run(1);
    EXPECT_FALSE(KESTVolcanoManager::sharedInstance()->polyArray().empty()) << "the ash areas did not come";
    auto etna = KESTVolcano::init();
    etna->setCoordinate({ 37.75, 14.99 });
    KESTMapController::sharedInstance()->addAnnotation(etna);
    tour.run(3);
    tour.look("map-volcano");
    app.expectNoOffenders();
}

// The map's share sheet taken down, sliding away, while the login form is asked to present over
// the map: a screen that is still presenting another presents nothing more, so the form is
// refused (as the platform refuses it, with a warning), and once the sheet has gone the map is
// in front with nothing of the sheet left over it, looked at in the four orientations. The form
// asked for again then presents.
TEST(EveryScreenState, ASheetDismissedWhileAnotherPresents)
{
    TouredApp app;
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    const auto& screen = app.screen();
    auto root = app.app().application->keyWindow()->rootViewController();

    auto sheet = showMapShareSheet(tour, screen, root);
    ASSERT_TRUE(sheet) << "the map's share button showed no share sheet";
    auto presenter = sheet->presentingViewController();
    ASSERT_TRUE(presenter);
    presenter->dismissViewControllerAnimatedCompletion(true, nullptr);
    KESTAuthManager::sharedInstance()->presentLoginInControllerCompletionFailure(screen, nullptr, nullptr);
    tour.run(3);
    EXPECT_FALSE(sheet->presentingViewController()) << "the share sheet is still presented";
    EXPECT_FALSE(sheet->isViewLoaded() && sheet->view()->window()) << "the share sheet's view is left in the window";
    tour.look("map-after-the-share-sheet-went", [&] { return topmost(root) == root; });
    auto login = openLoginForm(tour, screen);
    EXPECT_TRUE(login.login) << "the login form did not present once the sheet had gone";
    dismissAllFrom(tour, root);
    app.expectNoOffenders();
}

} // namespace
