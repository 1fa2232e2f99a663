#include "app/view-controllers/map/KESTAppleMapViewController.h"

#include "app/application/KESTAppDelegate.h"
#include "app/categories/MKMapView+ZoomLevel.h"
#include "app/core/KESTFilterDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/core/KESTSettingsManager.h"
#include "app/tests/map/MapBarsTestSupport.h"
#include "app/tests/map/MapTestSupport.h"
#include "app/view-controllers/airport/KESTAirportViewController.h"
#include "app/view-controllers/apps/KESTAppsViewController.h"
#include "app/view-controllers/bookmarks/KESTBookmarksCreateViewController.h"
#include "app/view-controllers/bookmarks/KESTBookmarksViewController.h"
#include "app/view-controllers/charts/KESTChartView.h"
#include "app/view-controllers/filters/KESTFilterCreateViewController.h"
#include "app/view-controllers/filters/KESTFilterViewController.h"
#include "app/view-controllers/intro/KESTIntroViewController.h"
#include "app/view-controllers/map/KESTMapAnnotation.h"
#include "app/view-controllers/map/KESTMapContainerViewController.h"
#include "app/view-controllers/menu/KESTMenuViewController.h"
#include "app/view-controllers/search/KESTSearchViewController.h"
#include "app/view-controllers/settings/KESTSettingsViewController.h"
#include "coredata/NSEntityDescription.h"
#include "coredata/NSManagedObject.h"
#include "coredata/NSManagedObjectContext.h"
#include "foundation/NSBundle.h"
#include "mapkit/MKMapView.h"
#include "testing/ImagePixels.h"
#include "testing/LogCapture.h"
#include "testing/ScreenUsability.h"
#include "testing/URLStubs.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIActionSheet.h"
#include "uikit/UIActivityViewController.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UITextField.h"
#include "uikit/UIToolbar.h"
#include "uikit/UIWindow.h"
#include "vxbuild/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

TEST_F(KESTMapViewControllerBarsTest, NavigationBarCarriesMenuSearchFieldAndBookmarks)
{
    auto item = screen->navigationItem();
    ASSERT_EQ(item->leftBarButtonItems().size(), 1u);
    ASSERT_EQ(item->rightBarButtonItems().size(), 1u);
    EXPECT_EQ(item->leftBarButtonItems()[0], screen->menuBarButtonItem());
    EXPECT_EQ(item->rightBarButtonItems()[0], screen->bookmarksBarButtonItem());
    ASSERT_TRUE(screen->searchBar());
    EXPECT_EQ(item->titleView(), screen->searchBar());
    // 200 points wide at least: the bar may widen it into the room between its buttons.
    EXPECT_GE(screen->searchBar()->frame().size.width, 200) << screen->searchBar()->frame().size.width;
    EXPECT_EQ(screen->searchBar()->frame().size.height, 44);
    EXPECT_EQ(screen->searchBar()->placeholder(), "Search");
    EXPECT_EQ(screen->searchBar()->searchBarStyle(), UISearchBarStyleMinimal);
    // The search results screen runs the display controller and answers to the map screen.
    ASSERT_TRUE(screen->searchVC());
    EXPECT_EQ(screen->searchVC()->searchController(), screen->searchController());
    EXPECT_EQ(screen->searchController()->searchBar(), screen->searchBar());
    EXPECT_EQ(screen->searchVC()->delegate().get(), static_cast<KESTSearchDelegate*>(screen.get()));
    // The bars are built once.
    auto bar = screen->searchBar();
    screen->updateUI();
    EXPECT_EQ(screen->searchBar(), bar);
    EXPECT_FALSE(screen->navigationController()->isNavigationBarHidden());

    auto table = screen->searchController()->searchResultsTableView();
    table->setContentInset(UIEdgeInsetsMake(64, 0, 0, 0));
    screen->searchDisplayControllerWillShowSearchResultsTableView(screen->searchController(), table);
    EXPECT_EQ(table->contentInset().top, 0);
}

TEST_F(KESTMapViewControllerBarsTest, BarButtonsOpenTheirPopoversAnchoredToThemselves)
{
    struct Case {
        const char* name;
        std::function<CGRect()> sender; // in window coordinates
        std::function<bool(const Ref<UINavigationController>&)> content;
        CGSize size;
        bool fromNavigationBar;
        bool hasDelegate;
    };
    auto custom = [this](BarItem item) { return [this, item] { return customItemInWindow(item); }; };
    auto settingsItem = [this] { return settingsItemInWindow(); };
    auto root = [](auto type) {
        return [](const Ref<UINavigationController>& navigation) {
            return navigation->viewControllers().size() == 1
                && std::dynamic_pointer_cast<typename decltype(type)::element_type>(navigation->viewControllers()[0]);
        };
    };
    const Case cases[] = {
        { "menu", custom(&KESTMapViewController::menuBarButtonItem), root(Ref<KESTMenuViewController>()), { 320, 500 },
            true, true },
        { "bookmarks", custom(&KESTMapViewController::bookmarksBarButtonItem), root(Ref<KESTBookmarksViewController>()),
            { 320, 500 }, true, false },
        // No filter is stored: the editor opens on top of the list.
        { "filters", custom(&KESTMapViewController::filterBarButtonItem),
            [](const Ref<UINavigationController>& navigation) {
                const auto& stack = navigation->viewControllers();
                return stack.size() == 2 && std::dynamic_pointer_cast<KESTFilterViewController>(stack[0])
                    && std::dynamic_pointer_cast<KESTFilterCreateViewController>(stack[1]);
            },
            { 320, 568 }, false, false },
        { "settings", settingsItem, root(Ref<KESTSettingsViewController>()), { 320, 568 }, false, false },
    };
    Ref<UIPopoverController> previous;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CGRect sender = c.sender();
        ASSERT_FALSE(CGRectIsEmpty(sender));
        CGPoint centre = CGPointMake(CGRectGetMidX(sender), CGRectGetMidY(sender));
        // A touch outside an open popover only closes it, so the earlier one goes first.
        if (previous) {
            previous->dismissPopoverAnimated(false);
            settle();
        }
        UIApplicationHost::tap(centre);
        settle();
        auto popover = screen->poc();
        ASSERT_TRUE(popover);
        EXPECT_NE(popover, previous);
        EXPECT_TRUE(popover->isPopoverVisible());
        auto navigation = std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController());
        ASSERT_TRUE(navigation);
        EXPECT_TRUE(c.content(navigation));
        EXPECT_TRUE(CGSizeEqualToSize(popover->popoverContentSize(), c.size));
        // Only the menu's popover tells the map screen of the user's dismissal (which rebuilds
        // the bars); the others' delegate, if any, is not the screen.
        EXPECT_EQ(popover->delegate() == static_cast<UIPopoverControllerDelegate*>(screen.get()), c.hasDelegate);
        // Anchored to the button: the panel opens below the navigation bar's buttons and above
        // the toolbar's, across the button's centre.
        CGRect panel = popover->popoverFrame();
        if (c.fromNavigationBar)
            EXPECT_GE(panel.origin.y, sender.origin.y + sender.size.height - 1);
        else
            EXPECT_LE(panel.origin.y + panel.size.height, sender.origin.y + 1);
        EXPECT_LE(panel.origin.x, centre.x);
        EXPECT_GE(panel.origin.x + panel.size.width, centre.x);
        previous = popover;
    }
}

// After the interface turns, each bar popover stands again against its button, wherever the turn
// has moved it, with its arrow's tip on the button.
TEST_F(KESTMapViewControllerBarsTest, BarPopoversPointAtTheirButtonsAfterTheInterfaceTurns)
{
    auto custom = [this](BarItem item) { return [this, item] { return customItemInWindow(item); }; };
    auto settingsItem = [this] { return settingsItemInWindow(); };
    struct Case {
        const char* name;
        std::function<CGRect()> button; // in window coordinates
    };
    const Case cases[] = {
        { "menu", custom(&KESTMapViewController::menuBarButtonItem) },
        { "bookmarks", custom(&KESTMapViewController::bookmarksBarButtonItem) },
        { "filters", custom(&KESTMapViewController::filterBarButtonItem) },
        { "settings", settingsItem },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIApplicationHost::setDeviceOrientation(UIDeviceOrientationPortrait);
        settle();
        CGRect button = c.button();
        UIApplicationHost::tap(CGPointMake(CGRectGetMidX(button), CGRectGetMidY(button)));
        settle();
        auto popover = screen->poc();
        ASSERT_TRUE(popover && popover->isPopoverVisible());
        for (auto turn :
            { UIDeviceOrientationPortrait, UIDeviceOrientationLandscapeLeft, UIDeviceOrientationPortrait }) {
            SCOPED_TRACE(turn);
            UIApplicationHost::setDeviceOrientation(turn);
            settle();
            ASSERT_TRUE(popover->isPopoverVisible());
            button = c.button();
            auto tip = ScreenUsability::popoverArrowTip(popover);
            if (!tip) {
                ADD_FAILURE() << "no arrow: the panel stands off its button";
                continue;
            }
            EXPECT_TRUE(CGRectContainsPoint(CGRectInset(button, -1, -1), *tip))
                << NSStringFromCGPoint(*tip) << " not on " << NSStringFromCGRect(button);
        }
        popover->dismissPopoverAnimated(false);
        settle();
    }
}

// The banner over the map keeps its place, in the middle 8 points above the toolbar, and both its
// lines in sight while a bar's popover stands, opened by a tap on its button in every orientation
// (the menu's and the bookmarks' hanging from the top bar, the filters' and the settings' standing
// above the toolbar's buttons): the panel keeps clear of it, its arrow still over its button, and
// the banner is where it was once a tap outside closes the popover.
TEST_F(KESTMapViewControllerBarsTest, TheBannerKeepsItsPlaceClearOfEveryBarPopover)
{
    uprightWithOnePlane();
    auto banner = screen->mapLabelView();
    ASSERT_TRUE(banner);
    auto inWindow = [](const Ref<UIView>& view) { return view->convertRectToView(view->bounds(), nullptr); };
    const struct {
        const char* name;
        std::function<CGRect()> button;
    } buttons[] = {
        { "menu", [&] { return inWindow(screen->menuBarButtonItem()->customView()); } },
        { "bookmarks", [&] { return inWindow(screen->bookmarksBarButtonItem()->customView()); } },
        { "filters", [&] { return inWindow(screen->filterBarButtonItem()->customView()); } },
        { "settings", [&] { return settingsItemInWindow(); } },
    };
    const std::pair<const char*, UIDeviceOrientation> turns[] = { { "portrait", UIDeviceOrientationPortrait },
        { "landscape", UIDeviceOrientationLandscapeLeft }, { "upside down", UIDeviceOrientationPortraitUpsideDown },
        { "other landscape", UIDeviceOrientationLandscapeRight } };
    for (const auto& [name, turn] : turns) {
        UIApplicationHost::setDeviceOrientation(turn);
        settle();
        for (const auto& b : buttons) {
            for (bool twoLines : { false, true }) {
                SCOPED_TRACE(std::string(b.name) + ", " + name + (twoLines ? ", two lines" : ", the count alone"));
                // The count alone, or both lines, the widest and tallest the banner gets (the menu's
                // closing rebuilds the bars, which clears the message line).
                if (twoLines)
                    banner->setMessage(std::string("Chart data is degraded and is not suitable for navigation"));
                else
                    banner->setMessage(std::nullopt);
                settle();
                auto parent = banner->superview();
                ASSERT_TRUE(parent);
                ASSERT_EQ(bool(banner->message()), twoLines);
                ASSERT_FALSE(banner->isHidden());
                CGRect place = banner->frame();
                CGFloat middle = std::ceil(parent->bounds().size.width / 2 - place.size.width / 2);
                ASSERT_NEAR(place.origin.x, middle, 0.5) << "the banner is not in the middle to begin with";
                CGRect button = b.button();
                UIApplicationHost::tap(CGPointMake(CGRectGetMidX(button), CGRectGetMidY(button)));
                settle();
                auto popover = screen->poc();
                ASSERT_TRUE(popover && popover->isPopoverVisible());
                // It keeps its place unless the button lies under it: the arrow on the button then
                // passes where the banner stands, and only there does it move aside.
                CGRect under = parent->convertRectFromView(button, nullptr);
                bool buttonUnderTheBanner = CGRectGetMaxX(under) > CGRectGetMinX(place) - 8
                    && CGRectGetMinX(under) < CGRectGetMaxX(place) + 8;
                if (!buttonUnderTheBanner) {
                    CGRect now = banner->frame();
                    EXPECT_TRUE(std::abs(now.origin.x - place.origin.x) < 0.5f
                        && std::abs(now.origin.y - place.origin.y) < 0.5f)
                        << "the banner moved from " << NSStringFromCGRect(place) << " to "
                        << NSStringFromCGRect(banner->frame());
                }
                CGRect shown = inWindow(banner);
                CGRect panel = popover->popoverFrame();
                CGRect met = CGRectIntersection(shown, panel);
                EXPECT_TRUE(CGRectIsNull(met) || met.size.width < 1 || met.size.height < 1)
                    << "the banner at " << NSStringFromCGRect(shown) << " lies under the panel at "
                    << NSStringFromCGRect(panel);
                EXPECT_TRUE(CGRectContainsRect(CGRectInset(window->bounds(), -0.5f, -0.5f), shown))
                    << "the banner at " << NSStringFromCGRect(shown) << " is cut by the screen's edge";
                EXPECT_NE(popover->popoverArrowDirection(), UIPopoverArrowDirectionUnknown)
                    << "the panel lost its arrow";
                // A tap on the map halfway down the screen, clear of the panel, closes the popover.
                CGRect screenBounds = window->bounds();
                CGRect clear = CGRectInset(panel, -20, -20);
                std::optional<CGPoint> outside;
                for (CGFloat across : { 0.5f, 0.15f, 0.85f }) {
                    for (CGFloat down : { 0.5f, 0.3f, 0.7f }) {
                        CGPoint at
                            = CGPointMake(CGRectGetWidth(screenBounds) * across, CGRectGetHeight(screenBounds) * down);
                        if (!outside && !CGRectContainsPoint(clear, at))
                            outside = at;
                    }
                }
                ASSERT_TRUE(outside) << "no place on the map clear of the panel";
                UIApplicationHost::tap(*outside);
                settle();
                ASSERT_FALSE(popover->isPopoverVisible()) << "the tap outside did not close the popover";
                if (!screen->toolbarsVisible()) {
                    // The tap also hid the bars, which moves the banner down with the toolbar: a
                    // second brings them back.
                    UIApplicationHost::tap(*outside);
                    settle();
                }
                // In the middle just above the toolbar, with one line where the menu's closing
                // cleared the message.
                CGRect after = banner->frame();
                CGFloat middleAfter = std::ceil(parent->bounds().size.width / 2 - after.size.width / 2);
                EXPECT_TRUE(std::abs(after.origin.x - middleAfter) < 0.5f
                    && std::abs(CGRectGetMaxY(after) - CGRectGetMaxY(place)) < 0.5f)
                    << "the banner at " << NSStringFromCGRect(after) << " once the popover closed, where it stood at "
                    << NSStringFromCGRect(place);
            }
        }
    }
    UIApplicationHost::setDeviceOrientation(UIDeviceOrientationPortrait);
    settle();
}

// The bookmark editor, pushed in the bookmarks' popover, while its name is typed in landscape:
// the popover keeps hanging below its bar button with its arrow, clear of the bar, and gives up
// height above the keys instead.
TEST_F(KESTMapViewControllerBarsTest, TheBookmarkEditorsPopoverKeepsBelowItsButtonWhileTyping)
{
    for (auto turn : { UIDeviceOrientationLandscapeLeft, UIDeviceOrientationLandscapeRight }) {
        SCOPED_TRACE(turn);
        UIApplicationHost::setDeviceOrientation(turn);
        settle();
        CGRect button = customItemInWindow(&KESTMapViewController::bookmarksBarButtonItem);
        UIApplicationHost::tap(CGPointMake(CGRectGetMidX(button), CGRectGetMidY(button)));
        settle();
        auto popover = screen->poc();
        ASSERT_TRUE(popover && popover->isPopoverVisible());
        auto navigation = std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController());
        ASSERT_TRUE(navigation);
        auto bookmarks = std::dynamic_pointer_cast<KESTBookmarksViewController>(navigation->topViewController());
        ASSERT_TRUE(bookmarks);
        bookmarks->addPress(nullptr);
        settle();
        auto editor = std::dynamic_pointer_cast<KESTBookmarksCreateViewController>(navigation->topViewController());
        ASSERT_TRUE(editor && editor->bookmarkNameField());
        ASSERT_TRUE(editor->bookmarkNameField()->becomeFirstResponder());
        settle();
        ASSERT_TRUE(UIKeyboard::isVisible());

        // Where things lie in the interface: the map screen's root container's view.
        auto interface = container->view();
        CGRect buttonPlace = interface->convertRectFromView(button, nullptr);
        auto content = popover->contentViewController()->view();
        CGRect panel = content->convertRectToView(content->bounds(), interface);
        CGRect keys = interface->convertRectFromView(UIKeyboard::frame(), nullptr);
        EXPECT_EQ(UIPopoverArrowDirectionUp, popover->popoverArrowDirection());
        EXPECT_FALSE(CGRectIntersectsRect(panel, buttonPlace))
            << NSStringFromCGRect(panel) << " covers its button at " << NSStringFromCGRect(buttonPlace);
        EXPECT_GE(CGRectGetMinY(panel), CGRectGetMaxY(buttonPlace)) << NSStringFromCGRect(panel);
        EXPECT_LE(CGRectGetMaxY(panel), CGRectGetMinY(keys) + 0.5f) << NSStringFromCGRect(panel);
        EXPECT_GE(panel.size.height, 200) << NSStringFromCGRect(panel);

        editor->bookmarkNameField()->resignFirstResponder();
        popover->dismissPopoverAnimated(false);
        settle();
    }
    UIApplicationHost::setDeviceOrientation(UIDeviceOrientationPortrait);
    settle();
}

// The filter editor, opened from the toolbar's filter button when no filter exists, while a
// field is edited: in landscape the keys rise over the button and push the popover up, where it
// stops below the navigation bar rather than lying over the search field and the menu.
TEST_F(KESTMapViewControllerBarsTest, AFilterPopoverPushedUpByTheKeysStaysOffTheBars)
{
    auto context = useTheApplicationsStore();
    ASSERT_TRUE(context);
    for (auto turn :
        { UIDeviceOrientationLandscapeLeft, UIDeviceOrientationLandscapeRight, UIDeviceOrientationPortrait }) {
        SCOPED_TRACE(turn);
        UIApplicationHost::setDeviceOrientation(turn);
        settle();
        screen->showFilters(screen->filterBarButtonItem()->customView());
        settle();
        auto popover = screen->poc();
        ASSERT_TRUE(popover && popover->isPopoverVisible());
        auto navigation = std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController());
        ASSERT_TRUE(navigation);
        auto editor = std::dynamic_pointer_cast<KESTFilterCreateViewController>(navigation->topViewController());
        ASSERT_TRUE(editor) << "no filter: the editor is on top";
        // An airline condition added, as its row's add button adds it, with a field to type in.
        editor->tableViewAccessoryButtonTappedForRowWithIndexPath(
            editor->tableView(), NSIndexPath::indexPathForRowInSection(0, 0));
        settle();
        auto fields = ScreenUsability::editableInputs(window);
        ASSERT_FALSE(fields.empty());
        ASSERT_TRUE(fields.front()->becomeFirstResponder());
        settle();
        ASSERT_TRUE(UIKeyboard::isVisible());
        for (const auto& offender : ScreenUsability::popoversOverAnchorsOrBars(window, "filter editor", "turned"))
            ADD_FAILURE() << ScreenUsability::describe(offender);
        auto content = navigation->view();
        EXPECT_GE(content->bounds().size.height, 200) << NSStringFromCGRect(popover->popoverFrame());
        window->endEditing(true);
        popover->dismissPopoverAnimated(false);
        settle();
    }
}

// The plane's detail popover, open while the interface turns, stands beside its plane in the
// turned interface at once, before the moving planes' pass next stands it against its plane (which
// waits while a screen is presented over the map): neither over the plane and its callout nor
// narrowed for want of room.
TEST_F(KESTMapViewControllerBarsTest, TheDetailPopoverTurnedWhileUpStaysBesideItsPlane)
{
    auto plane = uprightWithOnePlane();
    ASSERT_TRUE(plane);
    auto map = screen->mapView();
    map->setCenterCoordinate({ 51.5, -0.5 });
    settle();
    screen->selectAnnotationMakeVisible(plane, false);
    settle();
    screen->showDetailScreenForAnnotation(plane);
    settle();
    auto popover = screen->mapViewPOC();
    ASSERT_TRUE(popover && popover->isPopoverVisible());
    const std::pair<const char*, UIDeviceOrientation> turns[] = {
        { "landscape, device turned left", UIDeviceOrientationLandscapeLeft },
        { "upside down", UIDeviceOrientationPortraitUpsideDown },
        { "landscape, device turned right", UIDeviceOrientationLandscapeRight },
        { "portrait", UIDeviceOrientationPortrait },
    };
    for (const auto& [name, turn] : turns) {
        SCOPED_TRACE(name);
        UIApplicationHost::setDeviceOrientation(turn);
        drainAll();
        ASSERT_TRUE(popover->isPopoverVisible());
        for (const auto& offender : ScreenUsability::popoversOverAnchorsOrBars(window, "detail", name))
            ADD_FAILURE() << ScreenUsability::describe(offender);
        CGRect panel = popover->popoverFrame();
        EXPECT_NEAR(std::min(panel.size.width, panel.size.height), 320, 0.5f) << NSStringFromCGRect(panel);
        CGPoint at = map->convertCoordinateToPointToView({ 51.5, -0.5 }, nullptr);
        EXPECT_FALSE(CGRectContainsPoint(panel, at))
            << NSStringFromCGRect(panel) << " covers the plane at " << NSStringFromCGPoint(at);
    }
    popover->dismissPopoverAnimated(false);
    screen->popoverControllerDidDismissPopover(popover);
    settle();
}

// A plane's detail popover goes with the plane's marker once the plane leaves the feed, whatever
// runs next: the plane movement pass (which runs only with a hundred markers or fewer and the
// setting on), an update alone, or a turn of the interface, a half turn included; it never stays
// up pointing at nothing, squeezed against the screen's edge by a turn. So does one whose marker
// was deselected, at the next turn.
TEST_F(KESTMapViewControllerBarsTest, TheDetailGoesWithItsMarkerWhateverComesNext)
{
    auto plane = uprightWithOnePlane();
    ASSERT_TRUE(plane);
    auto facade = KESTMapController::sharedInstance();
    auto settings = KESTSettingsManager::sharedInstance();
    // The plane, alone or among 120 others spread over the map around it.
    std::vector<std::tuple<std::string, double, double>> others;
    for (int i = 0; i < 120; ++i)
        others.emplace_back("B" + std::to_string(i), 50.5 + (i / 12) * 0.2, -2.0 + (i % 12) * 0.25);
    auto feedOf = [&](bool withPlane, bool manyMarkers) {
        std::vector<std::tuple<std::string, double, double>> planes;
        if (withPlane)
            planes.emplace_back("A1", 51.5, -0.5);
        if (manyMarkers)
            planes.insert(planes.end(), others.begin(), others.end());
        KESTLiveDataManager::sharedInstance()->parsePlaneDataResponse(feedAnswer(planes), true, nullptr, nullptr);
        settle(2);
    };
    struct Case {
        const char* name;
        bool manyMarkers;
        bool movePlanes;
        std::optional<UIDeviceOrientation> turn;
        // The marker goes by the plane leaving the feed, or (with no update after it) by being
        // deselected.
        bool leaves;
    };
    const Case cases[] = {
        { "a few markers", false, true, std::nullopt, true },
        { "over a hundred markers", true, true, std::nullopt, true },
        { "planes kept still", false, false, std::nullopt, true },
        { "over a hundred markers, then a turn", true, true, UIDeviceOrientationLandscapeLeft, true },
        { "planes kept still, then a half turn", false, false, UIDeviceOrientationPortraitUpsideDown, true },
        { "deselected, planes kept still, then a half turn", false, false, UIDeviceOrientationPortraitUpsideDown,
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIApplicationHost::setDeviceOrientation(UIDeviceOrientationPortrait);
        settings->setMovePlanes(c.movePlanes);
        feedOf(true, c.manyMarkers);
        plane = KESTLiveDataManager::sharedInstance()->planeWithADSHEX("A1");
        ASSERT_TRUE(plane);
        // The plane a third of the way across, so that its popover opens on its right.
        auto map = screen->mapView();
        MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(map, { 51.5, -0.5 }, 7, false);
        settle();
        map->setCenterCoordinate(map->convertPointToCoordinateFromView(
            CGPointMake(CGRectGetMidX(map->bounds()) + 150, CGRectGetMidY(map->bounds())), map));
        settle();
        // Selected as a tap on its marker selects it.
        map->selectAnnotationAnimated(KESTMapAnnotation::forAnnotation(plane), false);
        settle();
        ASSERT_EQ(screen->selectedMarker(), plane);
        screen->showDetailScreenForAnnotation(plane);
        settle();
        auto popover = screen->mapViewPOC();
        ASSERT_TRUE(popover && popover->isPopoverVisible());
        if (c.manyMarkers) {
            ASSERT_GT(facade->customAnnotations().size(), 100u);
        }
        // The panel as drawn: a grid of points over it, read again once the marker has gone.
        CGRect panel = popover->popoverFrame();
        std::vector<CGPoint> probes;
        for (int i = 1; i < 8; ++i) {
            for (int j = 1; j < 8; ++j)
                probes.push_back(CGPointMake(
                    CGRectGetMinX(panel) + panel.size.width * i / 8, CGRectGetMinY(panel) + panel.size.height * j / 8));
        }
        auto drawn = UIApplicationHost::renderKeyWindow();
        ASSERT_TRUE(drawn);
        ImagePixels up(drawn);

        if (c.leaves) {
            feedOf(false, c.manyMarkers);
            ASSERT_FALSE(KESTLiveDataManager::sharedInstance()->planeWithADSHEX("A1"));
        } else {
            map->deselectAnnotationAnimated(KESTMapAnnotation::forAnnotation(plane), false);
            ASSERT_FALSE(screen->selectedMarker());
        }
        if (c.turn) {
            UIApplicationHost::setDeviceOrientation(*c.turn);
            settle();
        }
        EXPECT_FALSE(popover->isPopoverVisible())
            << "the detail stayed up in " << NSStringFromCGRect(popover->popoverFrame());
        // And it is no longer drawn there: most of the panel's points show something else.
        if (!c.turn) {
            auto after = UIApplicationHost::renderKeyWindow();
            ASSERT_TRUE(after);
            ImagePixels gone(after);
            size_t changed = 0;
            for (const auto& probe : probes)
                changed += up.at(probe).distance(gone.at(probe)) > 24;
            EXPECT_GT(changed, probes.size() / 2)
                << changed << " of " << probes.size() << " points of the panel changed once its marker went";
        }

        if (popover->isPopoverVisible())
            popover->dismissPopoverAnimated(false);
        screen->popoverControllerDidDismissPopover(popover);
        settle();
    }
    settings->setMovePlanes(true);
    UIApplicationHost::setDeviceOrientation(UIDeviceOrientationPortrait);
    settle();
}

TEST_F(KESTMapViewControllerBarsTest, FiltersOpenTheListWhenAnyFilterExistsActiveOrNot)
{
    Ref<NSManagedObjectContext> context;
    {
        NSBundle::setMainBundlePath(VX_SOURCE_DIR "/resources");
        context = KESTAppDelegate::init()->managedObjectContext();
        NSBundle::setMainBundlePath({});
    }
    ASSERT_TRUE(context);
    auto filter = NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("KESTFilter", context);
    filter->setValueForKey(Value(false), "filterActive");
    KESTFilterDataManager::sharedInstance()->setManagedObjectContext(context);
    screen->setManagedObjectContext(context);

    screen->showFilters(screen->filterBarButtonItem()->customView());
    settle();
    auto navigation = std::dynamic_pointer_cast<UINavigationController>(screen->poc()->contentViewController());
    ASSERT_TRUE(navigation);
    ASSERT_EQ(navigation->viewControllers().size(), 1u);
    auto list = std::dynamic_pointer_cast<KESTFilterViewController>(navigation->viewControllers()[0]);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->managedObjectContext(), context);
    EXPECT_EQ(list->title(), "Filters");
}

TEST_F(KESTMapViewControllerBarsTest, OnlyTheUsersDismissalOfTheMenuClearsTheBarPopover)
{
    screen->showMenu(screen->menuBarButtonItem()->customView());
    settle();
    auto menu = screen->poc();
    ASSERT_TRUE(menu);
    menu->userTouchedOutside();
    settle();
    EXPECT_FALSE(screen->poc());

    // Opening another bar popover while the menu shows dismisses the menu first.
    screen->showMenu(screen->menuBarButtonItem()->customView());
    settle();
    menu = screen->poc();
    screen->showBookmarks(screen->bookmarksBarButtonItem()->customView());
    settle();
    auto bookmarks = screen->poc();
    EXPECT_NE(bookmarks, menu);
    EXPECT_FALSE(menu->isPopoverVisible());
    EXPECT_TRUE(bookmarks->isPopoverVisible());
    bookmarks->userTouchedOutside();
    settle();
    EXPECT_FALSE(bookmarks->isPopoverVisible());
    EXPECT_EQ(screen->poc(), bookmarks) << "kept until the next button replaces it";

    // So too the filters' and the settings' popovers, which keep their arrows on their buttons
    // through a turn of the interface but hand no dismissal to the screen.
    const std::pair<const char*, std::function<void()>> others[] = {
        { "filters", [this] { screen->showFilters(screen->filterBarButtonItem()->customView()); } },
        { "settings", [this] { screen->showSettings(screen->bottomToolbar()->items()[6]); } },
    };
    for (const auto& [name, open] : others) {
        SCOPED_TRACE(name);
        open();
        settle();
        auto popover = screen->poc();
        ASSERT_TRUE(popover && popover->isPopoverVisible());
        popover->userTouchedOutside();
        settle();
        EXPECT_FALSE(popover->isPopoverVisible());
        EXPECT_EQ(screen->poc(), popover);
    }
}

// A change of map provider, made in the settings' popover, replaces the map screen: every bar
// popover goes with the screen whose button opened it, rather than stand over the next screen,
// pointing at a button that has gone.
TEST_F(KESTMapViewControllerBarsTest, ABarPopoverGoesWithItsScreen)
{
    const std::pair<const char*, std::function<void(KESTMapViewController&)>> cases[] = {
        { "menu", [](KESTMapViewController& map) { map.showMenu(map.menuBarButtonItem()->customView()); } },
        { "settings", [](KESTMapViewController& map) { map.showSettings(map.bottomToolbar()->items()[6]); } },
    };
    for (const auto& [name, open] : cases) {
        SCOPED_TRACE(name);
        auto shown = container->mapViewController();
        ASSERT_TRUE(shown);
        open(*shown);
        settle();
        auto popover = shown->poc();
        ASSERT_TRUE(popover && popover->isPopoverVisible());
        container->teardownVisibleMapController();
        container->setVisibleMapController(KESTAppleMapViewController::initWithNibNameBundle({}, nullptr));
        settle();
        EXPECT_FALSE(popover->isPopoverVisible());
        EXPECT_FALSE(shown->poc());
    }
}

TEST_F(KESTMapViewControllerBarsTest, TypingSearchesOnceAfterAPauseForTheTextThen)
{
    stubEmptySchedules();
    ASSERT_TRUE(screen->searchBar()->searchField()->becomeFirstResponder());

    struct Step {
        std::string typed;
        double pauseAfter;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> searched;
    };
    const Case cases[] = {
        { "three quick letters", { { "a", 0.1 }, { "b", 0.29 }, { "c", 0.31 } }, { "abc" } },
        { "a pause between", { { "x", 0.3 }, { "y", 0.31 } }, { "x", "xy" } },
        { "still typing at the end", { { "q", 0.2 }, { "r", 0.2 } }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen->searchBar()->setText("");
        size_t before = schedulePhrases().size();
        for (const auto& step : c.steps) {
            type(step.typed);
            settle(step.pauseAfter);
        }
        auto phrases = schedulePhrases();
        EXPECT_EQ(std::vector<std::string>(phrases.begin() + before, phrases.end()), c.searched);
        settle(1);
    }
}

TEST_F(KESTMapViewControllerBarsTest, AnswersOfAnEarlierTypedPhraseStayOutOfTheResults)
{
    auto scheduleStub = [](const std::string& phrase, const std::string& body, double delay) {
        URLStubSpec spec;
        spec.url = "http://feed.invalid/APPAPI/flightSchedule.php?icao=" + phrase;
        spec.headers = { { "Content-Type", "application/json" } };
        spec.body = body;
        spec.delay = delay;
        return spec;
    };
    stubs.add(scheduleStub("QF", R"([["QF1","x","SYD","LHR",null]])", 5.0));
    stubs.add(scheduleStub("QFX", R"([["QFX2","x","SYD","MEL",null]])", 0));
    ASSERT_TRUE(screen->searchBar()->searchField()->becomeFirstResponder());
    type("QF");
    settle(0.35);
    type("X");
    settle(0.35);
    settle(6);
    std::vector<std::string> titles;
    for (const auto& section : screen->searchVC()->results().elements()) {
        for (const auto& record : section[1].elements())
            titles.push_back(KESTSearchViewController::titleForRecord(record));
    }
    EXPECT_EQ(titles, std::vector<std::string> { "QFX2" });
}

TEST_F(KESTMapViewControllerBarsTest, TypedResultsShowUnderTheSearchFieldAndATappedPlaneIsSelected)
{
    stubEmptySchedules();
    KESTLiveDataManager::sharedInstance()->parsePlaneDataResponse(
        feedAnswer({ { "A1", 51.5, -0.5 }, { "B2", 51.6, -0.4 } }), true, nullptr, nullptr);
    settle(2);
    ASSERT_EQ(KESTLiveDataManager::sharedInstance()->planeArray().size(), 2u);

    auto onScreen = [](const Ref<UIView>& view) {
        CGRect r = view->convertRectToView(view->bounds(), nullptr);
        return CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r));
    };
    UIApplicationHost::tap(onScreen(screen->searchBar()));
    ASSERT_TRUE(UIKeyboard::typeText("CA1"));
    auto display = screen->searchController();
    auto table = display->searchResultsTableView();
    settle(0.29);
    // Still typing, as far as the screen knows: nothing searched yet.
    EXPECT_EQ(table->numberOfSections() ? table->numberOfRowsInSection(0) : 0, 0);

    settle(0.02);
    // The results hang from the search field, over the map, where the user sees them.
    ASSERT_TRUE(display->isSearchResultsTableVisible());
    ASSERT_TRUE(display->searchResultsPopover());
    EXPECT_TRUE(display->searchResultsPopover()->isPopoverVisible());
    EXPECT_EQ(table->window(), window);
    ASSERT_EQ(table->numberOfSections(), 1);
    ASSERT_EQ(table->numberOfRowsInSection(0), 1);
    auto cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(0, 0));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->textLabel()->text(), "CA1");

    UIApplicationHost::tap(onScreen(cell));
    settle(1);
    auto selected = std::dynamic_pointer_cast<KESTPlane>(screen->selectedMarker());
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->adshex(), "A1");
    EXPECT_FALSE(display->isActive());
    EXPECT_FALSE(display->searchResultsPopover());
    EXPECT_FALSE(table->window());
    EXPECT_EQ(screen->searchBar()->text(), "");
    EXPECT_FALSE(UIKeyboard::isVisible());
}

// With the interface turned, the plane's detail popover opens beside the plane in the turned
// screen, and the map, moved aside once to make room, stays where it is each time the moving
// planes' pass stands the popover against its plane again: it neither creeps nor runs away.
TEST_F(KESTMapViewControllerBarsTest, TheDetailPopoverStaysBesideItsPlaneInEveryOrientation)
{
    auto plane = uprightWithOnePlane();
    ASSERT_TRUE(plane);
    auto map = screen->mapView();
    const std::pair<const char*, UIDeviceOrientation> turns[] = {
        { "portrait", UIDeviceOrientationPortrait },
        { "landscape, device turned left", UIDeviceOrientationLandscapeLeft },
        { "upside down", UIDeviceOrientationPortraitUpsideDown },
        { "landscape, device turned right", UIDeviceOrientationLandscapeRight },
    };
    for (const auto& [name, turn] : turns) {
        SCOPED_TRACE(name);
        UIApplicationHost::setDeviceOrientation(turn);
        settle();
        // The plane in the middle of the map, selected, then its detail popover.
        map->setCenterCoordinate({ 51.5, -0.5 });
        settle();
        screen->selectAnnotationMakeVisible(plane, false);
        settle();
        screen->showDetailScreenForAnnotation(plane);
        settle();
        auto popover = screen->mapViewPOC();
        ASSERT_TRUE(popover && popover->isPopoverVisible());
        CLLocationCoordinate2D placed = map->centerCoordinate();
        for (int pass = 0; pass < 3; ++pass) {
            screen->presentPopoverForViewControllerAnchoredToAnnotationAnimated(
                popover->contentViewController(), plane, false);
            settle();
        }
        CLLocationCoordinate2D now = map->centerCoordinate();
        EXPECT_NEAR(now.longitude, placed.longitude, 1e-6) << "the map moved on each pass";
        EXPECT_NEAR(now.latitude, placed.latitude, 1e-6) << "the map moved on each pass";
        CGPoint at = map->convertCoordinateToPointToView({ 51.5, -0.5 }, nullptr);
        CGRect panel = popover->popoverFrame();
        EXPECT_TRUE(CGRectContainsPoint(map->convertRectToView(map->bounds(), nullptr), at))
            << "the plane left the map: " << NSStringFromCGPoint(at);
        EXPECT_FALSE(CGRectContainsPoint(panel, at))
            << NSStringFromCGRect(panel) << " covers the plane at " << NSStringFromCGPoint(at);
        EXPECT_TRUE(CGRectContainsRect(window->bounds(), panel)) << NSStringFromCGRect(panel);
        popover->dismissPopoverAnimated(false);
        screen->popoverControllerDidDismissPopover(popover);
        settle();
    }
    UIApplicationHost::setDeviceOrientation(UIDeviceOrientationPortrait);
    settle();
}

// An airport's board opens in the marker's popover between the bars, whichever way the tablet
// is held and wherever the airport stands on the map: it never covers the search field above it
// nor the toolbar below.
TEST_F(KESTMapViewControllerBarsTest, TheAirportBoardKeepsOffTheSearchFieldAndTheToolbar)
{
    auto airport = makeAirport("EGLL", 51.5, -0.5);
    auto map = screen->mapView();
    // The fixture's window on its side, then the upright one.
    for (const char* hold : { "on its side", "upright" }) {
        if (std::string(hold) == "upright")
            holdUpright();
        settle();
        CGRect search = screen->searchBar()->convertRectToView(screen->searchBar()->bounds(), nullptr);
        auto toolbar = screen->bottomToolbar();
        CGRect tools = toolbar->convertRectToView(toolbar->bounds(), nullptr);
        for (CGFloat fromTop : { 90.0f, 0.5f, 0.9f }) {
            // The airport near the top of the map, in its middle, or near its foot.
            CGFloat y = fromTop > 1 ? fromTop : map->bounds().size.height * fromTop;
            SCOPED_TRACE(std::string(hold) + ", airport at y " + std::to_string(int(y)));
            map->setCenterCoordinate({ 51.5, -0.5 });
            settle();
            CGPoint at = map->convertCoordinateToPointToView({ 51.5, -0.5 }, map);
            map->setCenterCoordinate(map->convertPointToCoordinateFromView(
                CGPointMake(CGRectGetMidX(map->bounds()), CGRectGetMidY(map->bounds()) + at.y - y), map));
            settle();
            screen->showDetailScreenForAnnotation(airport);
            settle();
            auto popover = screen->mapViewPOC();
            ASSERT_TRUE(popover && popover->isPopoverVisible());
            CGRect panel = popover->popoverFrame();
            EXPECT_GE(CGRectGetMinY(panel), CGRectGetMaxY(search))
                << "the board " << NSStringFromCGRect(panel) << " covers the search field "
                << NSStringFromCGRect(search);
            EXPECT_LE(CGRectGetMaxY(panel), CGRectGetMinY(tools))
                << "the board " << NSStringFromCGRect(panel) << " covers the toolbar " << NSStringFromCGRect(tools);
            auto navigation = std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController());
            auto board = navigation
                ? std::dynamic_pointer_cast<KESTAirportViewController>(navigation->topViewController())
                : nullptr;
            ASSERT_TRUE(board);
            popover->dismissPopoverAnimated(false);
            screen->popoverControllerDidDismissPopover(popover);
            settle();
            EXPECT_FALSE(board->updateTimer()) << "the closed board still refreshes";
        }
    }
}

TEST_F(KESTMapViewControllerBarsTest, HidingTheBarsClosesTheKeyboardAndAMapTapTogglesThem)
{
    ASSERT_TRUE(screen->searchBar()->searchField()->becomeFirstResponder());
    screen->setToolbarsVisibleAnimated(false, true);
    settle();
    EXPECT_FALSE(screen->searchBar()->isFirstResponder());
    EXPECT_TRUE(screen->navigationController()->isNavigationBarHidden());
    EXPECT_TRUE(screen->prefersStatusBarHidden());
    EXPECT_EQ(screen->bottomToolbar()->frame().origin.y, 768);
    screen->setToolbarsVisibleAnimated(true, true);
    settle();
    EXPECT_FALSE(screen->searchBar()->isFirstResponder()) << "showing the bars does not reopen the keyboard";
    EXPECT_FALSE(screen->navigationController()->isNavigationBarHidden());
    EXPECT_EQ(screen->bottomToolbar()->frame().origin.y, 768 - 44);
}

TEST_F(KESTMapViewControllerBarsTest, ShareSheetCarriesTextSnapshotAndAddress)
{
    screen->showShareOptions();
    settle();
    // Presented by the root container, full screen.
    auto sheet = std::dynamic_pointer_cast<UIActivityViewController>(container->presentedViewController());
    ASSERT_TRUE(sheet);
    const auto& items = sheet->activityItems();
    ASSERT_GE(items.size(), 2u);
    EXPECT_TRUE(items.front().objectAs<NSObject>());
    EXPECT_EQ(items.back().stringValue(), KESTMapViewController::kShareURL);
    for (const char* excluded : { UIActivityTypePostToWeibo, UIActivityTypeAssignToContact, UIActivityTypePrint,
             UIActivityTypeCopyToPasteboard }) {
        auto offered = sheet->availableActivityTypes();
        EXPECT_EQ(std::count(offered.begin(), offered.end(), excluded), 0) << excluded;
    }
}

TEST_F(KESTMapViewControllerBarsTest, ChartAlertOpensTheChartListOnlyOnOK)
{
    struct Case {
        const char* button;
        bool opensCharts;
    };
    const Case cases[] = { { "Cancel", false }, { "OK", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        screen->chartAlert("New charts are available");
        settle();
        auto alerts = UIAlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), "Message");
        EXPECT_EQ(alerts[0]->message(), "New charts are available") << "an unknown key shows the text itself";
        int32_t pressed = -1;
        for (int32_t index = 0; index < alerts[0]->numberOfButtons(); ++index) {
            if (alerts[0]->buttonTitleAtIndex(index) == c.button)
                pressed = index;
        }
        ASSERT_GE(pressed, 0);
        alerts[0]->tapButtonAtIndex(pressed);
        settle();
        auto presented = std::dynamic_pointer_cast<UINavigationController>(container->presentedViewController());
        EXPECT_EQ(bool(presented), c.opensCharts);
        if (presented) {
            EXPECT_TRUE(std::dynamic_pointer_cast<KESTChartView>(presented->topViewController()));
            container->dismissViewControllerAnimatedCompletion(false, nullptr);
            settle();
        }
    }
}

// The chart list's options sheet belongs to the list in the menu's popover: a chart message's
// 'OK' that opens the chart list full screen over the map covers that list, and its sheet goes
// with it rather than staying over the new screen and taking its taps.
TEST_F(KESTMapViewControllerBarsTest, AChartMessageOpeningTheChartsTakesAwayTheSheetOfTheListUnderneath)
{
    CGRect menu = customItemInWindow(&KESTMapViewController::menuBarButtonItem);
    UIApplicationHost::tap(CGPointMake(CGRectGetMidX(menu), CGRectGetMidY(menu)));
    settle();
    ASSERT_TRUE(screen->poc() && screen->poc()->isPopoverVisible());
    auto navigation = std::dynamic_pointer_cast<UINavigationController>(screen->poc()->contentViewController());
    ASSERT_TRUE(navigation);
    auto list = KESTChartView::init();
    navigation->pushViewControllerAnimated(list, false);
    settle();
    list->optionsPress(nullptr);
    settle();
    auto sheets = UIActionSheet::visibleActionSheets();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0]->shownFromView(), list->view());

    screen->chartAlert("New charts are available");
    settle();
    auto alerts = UIAlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    ASSERT_EQ(alerts[0]->buttonTitleAtIndex(alerts[0]->firstOtherButtonIndex()), "OK");
    alerts[0]->tapButtonAtIndex(alerts[0]->firstOtherButtonIndex());
    settle();
    auto presented = std::dynamic_pointer_cast<UINavigationController>(container->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_NE(presented->topViewController(), list);
    EXPECT_TRUE(UIActionSheet::visibleActionSheets().empty())
        << "the options sheet of the list underneath stays over the chart list";
    EXPECT_FALSE(sheets[0]->isVisible());
}

// The map screen leaves the chart list's failures to the chart manager, which logs an outage
// once: the screen's updates while the list cannot be had (the service answers no list) add no
// line of their own.
TEST_F(KESTMapViewControllerBarsTest, UpdatesWhileTheChartListFailsLogNoLineOfTheirOwn)
{
    LogCapture logs;
    for (int update = 0; update < 3; ++update) {
        screen->updateUI();
        settle();
    }
    for (const auto& line : logs.messages())
        EXPECT_EQ(line.rfind("Chart list fetching failed: ", 0), 0u) << line;
    EXPECT_LE(logs.messages().size(), 1u);
}

TEST_F(KESTMapViewControllerBarsTest, OtherAppsOpenAsAFormSheet)
{
    screen->showKESTApps();
    settle();
    auto presented = std::dynamic_pointer_cast<UINavigationController>(container->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_EQ(presented->modalPresentationStyle(), UIModalPresentationFormSheet);
    EXPECT_TRUE(std::dynamic_pointer_cast<KESTAppsViewController>(presented->topViewController()));
}

namespace {

class KESTMapViewControllerFirstRunTest : public KESTMapViewControllerBarsTest {
protected:
    bool showsIntro() const override { return true; }
};

} // namespace

TEST_F(KESTMapViewControllerFirstRunTest, TheTourRunsOverTheRootContainerOnce)
{
    auto intros = [this] {
        std::vector<Ref<KESTIntroViewController>> found;
        for (const auto& child : container->childViewControllers()) {
            if (auto intro = std::dynamic_pointer_cast<KESTIntroViewController>(child))
                found.push_back(intro);
        }
        return found;
    };
    auto running = intros();
    ASSERT_EQ(running.size(), 1u);
    auto intro = running[0];
    EXPECT_EQ(intro->pages().size(), 7u);
    EXPECT_EQ(intro->view()->superview(), container->view());
    EXPECT_FALSE(KESTSettingsManager::sharedInstance()->hasShownIntroView());

    intro->endIntro();
    settle(2);
    EXPECT_TRUE(KESTSettingsManager::sharedInstance()->hasShownIntroView());
    screen->viewWillAppear(false);
    settle();
    size_t open = 0;
    for (const auto& child : intros())
        open += child->view()->superview() ? 1 : 0;
    EXPECT_EQ(open, 0u) << "the tour never runs again";
}

// While the tour is up, nothing of the map screen but the dimmed map shows in the strip between
// the tour's "Jump in" button and the toolbar: the banner counting the planes in view, which
// sits 8 points above the toolbar, would peek out under the button as a small dark bar.
TEST_F(KESTMapViewControllerFirstRunTest, NothingPeeksOutUnderTheToursButton)
{
    // The tablet's upright window.
    window->setFrame(CGRectMake(0, 0, 768, 1024));
    UIApplicationHost::rotateInterface(UIInterfaceOrientationPortrait);
    screen->mapLabelView()->setCount(std::string("32 of 2488 visible"));
    settle();
    Ref<KESTIntroViewController> intro;
    for (const auto& child : container->childViewControllers()) {
        if (auto found = std::dynamic_pointer_cast<KESTIntroViewController>(child))
            intro = found;
    }
    ASSERT_TRUE(intro);
    auto button = intro->jumpInButton();
    CGRect place = button->convertRectToView(button->bounds(), nullptr);
    auto image = UIApplicationHost::renderKeyWindow();
    ASSERT_TRUE(image);
    ImagePixels pixels(image);
    // The strip under the button, against the dimmed map beside it at the same height.
    for (CGFloat y = CGRectGetMaxY(place) + 0.5f; y < CGRectGetMaxY(place) + 6; y += 1) {
        int beside = pixels.at(CGPointMake(CGRectGetMinX(place) - 20, y)).brightness();
        for (CGFloat x = CGRectGetMinX(place) + 10; x < CGRectGetMaxX(place) - 10; x += 2) {
            int under = pixels.at(CGPointMake(x, y)).brightness();
            ASSERT_GE(under, beside - 12)
                << "a dark spot under the button at " << NSStringFromCGPoint(CGPointMake(x, y)) << ": " << under
                << " beside " << beside;
        }
    }
    // Once the tour has ended the banner shows again.
    intro->endIntro();
    settle(2);
    EXPECT_FALSE(screen->mapLabelView()->isHidden());
}
