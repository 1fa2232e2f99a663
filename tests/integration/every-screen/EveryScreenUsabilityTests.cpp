#include "app/categories/MKMapView+ZoomLevel.h"
#include "app/core/KESTAuthManager.h"
#include "app/core/KESTBookmark.h"
#include "app/core/KESTPlaneMarkerManager.h"
#include "app/demo/KESTDemoRun.h"
#include "app/view-controllers/account/KESTAuthCreateAccountView.h"
#include "app/view-controllers/account/KESTAuthLoginView.h"
#include "app/view-controllers/bookmarks/KESTBookmarksViewController.h"
#include "app/view-controllers/charts/KESTChartView.h"
#include "app/view-controllers/detail/KESTDetailViewController.h"
#include "app/view-controllers/filters/KESTFilterViewController.h"
#include "app/view-controllers/history/KESTHistoryViewController.h"
#include "app/view-controllers/map/KESTAppleMapViewController.h"
#include "app/view-controllers/menu/KESTMenuViewController.h"
#include "ar/SLKPoiLabelTemplate.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSManagedObjectContext.h"
#include "graphics/UIFont.h"
#include "mapkit/MKAnnotationView.h"
#include "mapkit/MKMapView.h"
#include "sdk/HBRHarborHelper.h"
#include "sdk/HBRHarborManager.h"
#include "testing/HostedWindow.h"
#include "testing/ScreenTurns.h"
#include "testing/ScreenUsability.h"
#include "testing/TemporarySandbox.h"
#include "tests/integration/AppLaunch.h"
#include "tests/integration/GridTextCheck.h"
#include "tests/integration/ServiceSimScope.h"
#include "tests/integration/every-screen/ScreenTour.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIActionSheet.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UICollectionReusableView.h"
#include "uikit/UICollectionView.h"
#include "uikit/UIImageView.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIPasteboard.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UIResponder.h"
#include "uikit/UISearchBar.h"
#include "uikit/UITableView.h"
#include "uikit/UITextField.h"
#include "uikit/UIToolbar.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace EveryScreen;

// The forms the login form opens: the forgotten password and a new account, each pushed as its
// button pushes it and looked at, then popped again.
void lookAtAccountForms(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen)
{
    auto navigation = presentedNavigation(screen);
    auto login = navigation ? std::dynamic_pointer_cast<KESTAuthLoginView>(navigation->topViewController()) : nullptr;
    ASSERT_TRUE(login) << "the login form is not showing";
    login->pressedForgottenPassword(nullptr);
    tour.run(1);
    tour.look("account-forgotten-password");
    navigation->popToRootViewControllerAnimated(false);
    tour.run(1);
    navigation->pushViewControllerAnimated(
        KESTAuthCreateAccountView::initWithCompletionBlockFailureBlock(nullptr, nullptr), false);
    tour.run(1);
    tour.look("account-create");
    navigation->popToRootViewControllerAnimated(false);
    tour.run(1);
}

// The signed-in account menu: the account manager's screen for a user whose credentials are
// stored, presented over the map screen as the account settings present it.
void lookAtSignedInAccount(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen)
{
    auto auth = KESTAuthManager::sharedInstance();
    ASSERT_TRUE(auth->storeUserCredentials(
        Value::dictionary({ { "email", "demo.pilot@volantrix.example" }, { "password", "correct horse" } })));
    auth->presentManagerInControllerCompletionFailure(screen, nullptr, nullptr);
    tour.run(2);
    tour.look("account-signed-in");
    if (auto navigation = presentedNavigation(screen))
        navigation->dismissViewControllerAnimatedCompletion(false, nullptr);
    auth->removeStoredCredentials();
    tour.run(1);
}

// The screens the menu presents over itself from its popover (the aircraft list, the
// augmented-reality view and the forum), each turned while it is up, as the menu's rows open
// them.
void lookAtScreensTheMenuPresents(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen)
{
    const std::pair<int32_t, const char*> rows[] = {
        { 2, "menu-list" },
        { 5, "menu-ar" },
        { 7, "menu-forum" },
    };
    for (const auto& [row, name] : rows) {
        auto menu = openMenu(tour, screen);
        ASSERT_TRUE(menu) << "the menu did not open";
        chooseMenuRow(tour, menu, row);
        EXPECT_TRUE(menu->navigationController()->presentedViewController()) << name << " did not open";
        tour.look(name);
        closeMenu(tour, screen);
    }
}

// With nothing saved yet: the menu's routes to the alerts (the editor for a first alert opens
// over the empty list) and to the bookmarks (none yet), the bookmark editor for a new bookmark
// and, once one is saved, for changing it.
void lookAtFirstUseScreens(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen)
{
    lookThroughMenuRow(tour, screen, 1, "menu-alerts-first-alert");

    auto menu = openMenu(tour, screen);
    ASSERT_TRUE(menu) << "the menu did not open";
    chooseMenuRow(tour, menu, 4);
    auto bookmarks = menuTop<KESTBookmarksViewController>(screen);
    ASSERT_TRUE(bookmarks && bookmarks->tableView()) << "the bookmarks did not open";
    // The application starts with a few bookmarks: each is deleted as its row's delete button
    // deletes it, to be put back once the empty list has been looked at.
    struct Kept {
        Value name, lat, lon, latSpan, lonSpan;
    };
    std::vector<Kept> kept;
    Ref<NSError> error;
    Value stored = screen->managedObjectContext()->executeFetchRequest(
        NSFetchRequest::fetchRequestWithEntityName("KESTBookmark"), &error);
    for (const auto& row : stored.elements()) {
        if (auto bookmark = row.objectAs<KESTBookmark>())
            kept.push_back({ bookmark->bookmarkName(), bookmark->bookmarkLat(), bookmark->bookmarkLon(),
                bookmark->bookmarkLatSpan(), bookmark->bookmarkLonSpan() });
    }
    for (size_t i = 0; i < kept.size() && bookmarks->tableViewNumberOfRowsInSection(bookmarks->tableView(), 0) > 1;
         ++i) {
        bookmarks->tableViewCommitEditingStyleForRowAtIndexPath(
            bookmarks->tableView(), UITableViewCellEditingStyleDelete, NSIndexPath::indexPathForRowInSection(1, 0));
        tour.run(1);
    }
    EXPECT_EQ(bookmarks->tableViewNumberOfRowsInSection(bookmarks->tableView(), 0), 1)
        << "the list holds more than the current location";
    tour.look("bookmarks-none");
    bookmarks->addPress(nullptr);
    tour.run(2);
    tour.look("bookmark-editor-new");
    closeMenu(tour, screen);

    auto context = screen->managedObjectContext();
    for (const auto& bookmark : kept) {
        auto restored = KESTBookmark::insertInManagedObjectContext(context);
        restored->setValueForKey(bookmark.name, "bookmarkName");
        restored->setValueForKey(bookmark.lat, "bookmarkLat");
        restored->setValueForKey(bookmark.lon, "bookmarkLon");
        restored->setValueForKey(bookmark.latSpan, "bookmarkLatSpan");
        restored->setValueForKey(bookmark.lonSpan, "bookmarkLonSpan");
    }
    auto saved = KESTBookmark::insertInManagedObjectContext(context);
    ASSERT_TRUE(saved);
    saved->setValueForKey(Value("Heathrow approach"), "bookmarkName");
    saved->setValueForKey(Value(51.47), "bookmarkLat");
    saved->setValueForKey(Value(-0.45), "bookmarkLon");
    saved->setValueForKey(Value(0.5), "bookmarkLatSpan");
    saved->setValueForKey(Value(0.8), "bookmarkLonSpan");
    context->save(&error);
    menu = openMenu(tour, screen);
    ASSERT_TRUE(menu) << "the menu did not open";
    chooseMenuRow(tour, menu, 4);
    bookmarks = menuTop<KESTBookmarksViewController>(screen);
    ASSERT_TRUE(bookmarks && bookmarks->tableView()) << "the bookmarks did not open";
    bookmarks->setEditingAnimated(true, false);
    tour.run(1);
    bookmarks->tableViewDidSelectRowAtIndexPath(bookmarks->tableView(), NSIndexPath::indexPathForRowInSection(1, 0));
    tour.run(2);
    EXPECT_FALSE(menuTop<KESTBookmarksViewController>(screen)) << "the bookmark's editor did not open";
    tour.look("bookmark-editor-existing");
    closeMenu(tour, screen);
}

// The chart list's options, the action sheet its options button shows over the list, turned
// while it is up and then left by a tap beside it.
void lookAtChartOptions(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen)
{
    auto menu = openMenu(tour, screen);
    ASSERT_TRUE(menu) << "the menu did not open";
    chooseMenuRow(tour, menu, 3);
    auto charts = menuTop<KESTChartView>(screen);
    ASSERT_TRUE(charts) << "the chart list did not open";
    charts->optionsPress(nullptr);
    tour.run(1);
    auto sheets = UIActionSheet::visibleActionSheets();
    EXPECT_EQ(sheets.size(), 1u) << "the options did not show";
    tour.look("charts-options");
    for (const auto& sheet : sheets)
        sheet->tapOutside();
    tour.run(1);
    closeMenu(tour, screen);
}

// A search of the map for something that matches nothing, as typed into its search bar.
void lookAtSearchWithNoResult(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen)
{
    auto bar = screen->searchBar();
    ASSERT_TRUE(bar) << "the map screen has no search bar";
    ASSERT_TRUE(bar->becomeFirstResponder());
    tour.run(1);
    auto field = std::dynamic_pointer_cast<UITextField>(UIResponder::currentFirstResponder());
    ASSERT_TRUE(field) << "the search bar did not take the typing";
    field->insertText("Qxzqv");
    tour.run(3);
    tour.look("search-no-result");
    if (auto search = screen->searchController())
        search->setActive(false);
    tour.run(1);
}

// The saved filters' editor for one of them, as a tap on its row in the filter list opens it.
void lookAtFilterEditorOfASavedFilter(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen)
{
    auto list = menuTop<KESTFilterViewController>(screen);
    ASSERT_TRUE(list && list->tableView()) << "the filter list is not showing";
    list->tableViewDidSelectRowAtIndexPath(list->tableView(), NSIndexPath::indexPathForRowInSection(0, 0));
    tour.run(2);
    EXPECT_FALSE(menuTop<KESTFilterViewController>(screen)) << "the filter's editor did not open";
    tour.look("filter-editor-saved");
    if (auto navigation = list->navigationController())
        navigation->popToRootViewControllerAnimated(false);
    tour.run(1);
}

// The history list of an aircraft, one step back from a flight of it.
void lookAtHistoryList(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen)
{
    auto detail = screen->activePlaneDetailVC();
    auto navigation = detail ? detail->navigationController() : nullptr;
    ASSERT_TRUE(navigation) << "the detail screen is not showing";
    navigation->popViewControllerAnimated(false);
    tour.run(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<KESTHistoryViewController>(navigation->topViewController()))
        << "the history list is not under the flight";
    tour.look("history-list");
}

// After the demonstration: the menu's route to the saved alerts, the map and the aircraft list
// while the live feed fails, and both where no plane flies.
void lookAtLaterScreens(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen, ServiceSimScope& services)
{
    lookThroughMenuRow(tour, screen, 1, "menu-alerts");

    SimFault outage;
    outage.path = "/APPAPIv2/planeUpdate.php";
    outage.status = 503;
    services.sim().addFault(outage);
    tour.run(12);
    tour.look("map-feed-outage");
    lookThroughMenuRow(tour, screen, 2, "menu-list-feed-outage");
    services.sim().clearFaults();
    tour.run(6);

    // Far out over the southern ocean, where no plane flies.
    CLLocationCoordinate2D center = screen->mapView()->centerCoordinate();
    MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(screen->mapView(), { -55, -140 }, 8, false);
    tour.run(6);
    tour.look("map-no-planes");
    lookThroughMenuRow(tour, screen, 2, "menu-list-no-planes");
    MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(screen->mapView(), center, 7, false);
    tour.run(3);
}

// Every control a user taps or reads on every screen the demonstration run writes and on those
// it passes by or never opens (the account forms, the signed-in account, the aircraft history,
// the menu's own routes and what it presents from its popover, the editors in their other modes,
// the empty and failing states), in each of the four orientations the device turns the screen to
// while it is up and with each text input being edited, lies inside the screen and its popover
// and takes a tap at its centre and corners with nothing over it; every screen in the window
// turns with the interface, no label's or grid cell's text is cut off, no label's ink lies over
// another label's or an image's, and no list that holds rows shows none of them. An action sheet
// up (the chart list's options) is looked at the same way.
TEST(EveryScreenUsability, EveryControlOfEveryScreenCanBeSeenAndTapped)
{
    TemporarySandbox pasteboards;
    UIPasteboard::resetForTesting();
    UIPasteboard::setSharedRoot(pasteboards.root());
    HostedWindow host(HostedWindow::Window::None);
    resetAppSingletonsForTesting();
    // A fresh kit: its update manager keeps when it last asked for versions, and asks again only
    // a day later, so a second run in the same process would show no update screen.
    HBRHarborManager::resetSharedHarborManagerForTesting();
    ServiceSimScope services(heathrowTraffic(11, 2000));
    ASSERT_TRUE(services.started());
    KESTPlaneMarkerManager::setLogoServiceBaseURL(services.baseUrl());

    auto app = launchOntoTheMap();
    ASSERT_TRUE(app.screen);
    MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(app.screen->mapView(), { 51.47, -0.45 }, 7, false);
    ScreenTour tour(app.application, host.clock());
    tour.run(3);

    KESTDemoRun::Screens screens;
    screens.center = std::pair<double, double>(51.47, -0.45);
    screens.intro = screens.selectPlane = screens.zoomedView = screens.detailScreens = screens.filterScreens
        = screens.menuScreens = screens.arView = screens.listScreen = screens.kitScreens = screens.graphScreens
        = screens.mapScreens = true;
    // Beside the screens the demonstration writes, the ones it passes by or never opens, each
    // reached where the run leaves the application ready for it.
    auto write = [&](const std::string& name) {
        std::string screen = name.substr(0, name.rfind(".png"));
        tour.look(screen);
        if (screen == "map") {
            lookAtFirstUseScreens(tour, app.screen);
            lookAtScreensTheMenuPresents(tour, app.screen);
            lookAtSearchWithNoResult(tour, app.screen);
            lookAtChartOptions(tour, app.screen);
        } else if (screen == "account") {
            lookAtAccountForms(tour, app.screen);
            if (auto login = presentedNavigation(app.screen))
                login->dismissViewControllerAnimatedCompletion(false, nullptr);
            tour.run(1);
            lookAtSignedInAccount(tour, app.screen);
        } else if (screen == "history") {
            lookAtHistoryList(tour, app.screen);
        } else if (screen == "filters") {
            lookAtFilterEditorOfASavedFilter(tour, app.screen);
        }
        return true;
    };
    EXPECT_TRUE(KESTDemoRun::writeScreens(app.application, screens, write, [&](double s) { tour.run(s); }));
    lookAtLaterScreens(tour, app.screen, services);

    std::string found;
    for (const auto& offender : tour.offenders())
        found += "\n  " + ScreenUsability::describe(offender);
    std::printf("The usability check looked at %zu screens (%zu looks, orientations and editing included) and "
                "%zu controls, and found %zu offenders.\n",
        tour.screens().size(), tour.looks(), tour.controls(), tour.offenders().size());
    std::string names;
    for (const auto& screen : tour.screens())
        names += (names.empty() ? "" : ", ") + screen;
    std::printf("The screens: %s.\n", names.c_str());
    std::printf("The looks found %zu pieces of text drawn by views other than labels.\n", tour.textsDrawnByViews());
    // The demonstration writes 42 screens; the account forms add two and the walk seventeen more.
    EXPECT_GE(tour.screens().size(), 61u);
    EXPECT_TRUE(tour.offenders().empty()) << tour.offenders().size() << " controls cannot be seen or tapped:" << found;
}

} // namespace
