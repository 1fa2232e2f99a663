#include "app/application/KESTAppDelegate.h"
#include "app/categories/MKMapView+ZoomLevel.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/view-controllers/list/KESTListViewController.h"
#include "app/view-controllers/map/KESTAppleMapViewController.h"
#include "app/view-controllers/map/KESTMapContainerViewController.h"
#include "app/view-controllers/menu/KESTMenuViewController.h"
#include "grid/LGridCell.h"
#include "grid/LGridTextField.h"
#include "grid/LatticeGrid.h"
#include "grid/datagrid/LDataGridCell.h"
#include "grid/datagrid/LDataGridColumn.h"
#include "grid/datagrid/LDataGridRow.h"
#include "grid/datagrid/LDataGridTextCell.h"
#include "grid/datagrid/LatticeDataGrid.h"
#include "mapkit/MKMapView.h"
#include "servicesim/ServiceSimulator.h"
#include "testing/Drain.h"
#include "testing/HostedWindow.h"
#include "testing/TouchSynthesis.h"
#include "tests/integration/AppLaunch.h"
#include "tests/integration/ServiceSimScope.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UITableView.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

// A tap in the middle of the view, as the user's finger.
void tapOn(const Ref<UIView>& view)
{
    CGRect bounds = view->bounds();
    UIApplicationHost::tap(
        view->convertPointToView(CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds)), nullptr));
}

// The header cell of the titled column, scrolled on screen.
Ref<LGridCell> headerOf(const Ref<LatticeDataGrid>& grid, const std::string& title)
{
    float left = 0;
    for (const auto& column : grid->columns()) {
        float width = column->width().value_or(grid->defaultColWidth().value_or(160));
        if (column->title() == title) {
            grid->setContentOffset(CGPointMake(std::max(0.0f, left + width - grid->bounds().size.width), 0));
            grid->internalGrid()->layoutIfNeeded();
            return grid->visibleHeaderCellAtColIndex(static_cast<uint32_t>(column->displayIndex()));
        }
        left += width;
    }
    return nullptr;
}

} // namespace

// The menu's button and row open the aircraft list over the simulated traffic; header taps
// sort it by registration and then by altitude; a tapped row selects that plane on the map and
// closes the list and the menu.
TEST(AircraftListIntegration, OpenSortTwiceAndSelectOnTheMap)
{
    HostedWindow host(HostedWindow::Window::None);
    resetAppSingletonsForTesting();
    auto options = heathrowTraffic(24, 1500);
    ServiceSimScope services(options);
    ASSERT_TRUE(services.started());

    auto app = launchOntoTheMap();
    ASSERT_TRUE(app.screen);
    auto container = app.container;
    auto screen = app.screen;
    MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(screen->mapView(), { 51.47, -0.45 }, 6, false);
    host.clock().advance(2);
    drainAll();
    turnDownTheKitsOffer();
    host.clock().advance(1);
    drainAll();
    auto live = KESTLiveDataManager::sharedInstance()->planeArray();
    ASSERT_GT(live.size(), 1000u);

    jumpPastTheFirstRunTour(app);
    host.settle(2);

    // The menu's bar button, then its "List View" row.
    ASSERT_TRUE(screen->menuBarButtonItem());
    ASSERT_TRUE(TouchSynthesis::tapInReach(screen->menuBarButtonItem()->customView())) << "the menu is out of reach";
    host.settle(1);
    ASSERT_TRUE(screen->poc());
    auto menuNavigation = std::dynamic_pointer_cast<UINavigationController>(screen->poc()->contentViewController());
    ASSERT_TRUE(menuNavigation);
    auto menu = std::dynamic_pointer_cast<KESTMenuViewController>(menuNavigation->viewControllers().front());
    ASSERT_TRUE(menu);
    ASSERT_TRUE(TouchSynthesis::tapRow(menu->tableView(), NSIndexPath::indexPathForRowInSection(2, 0)))
        << "\"List View\" is out of reach";
    host.settle(1);
    // The menu presents from the controller that defines the presentation context.
    Ref<UIViewController> shown;
    for (const Ref<UIViewController>& presenter : { Ref<UIViewController>(menu), Ref<UIViewController>(menuNavigation),
             Ref<UIViewController>(screen), Ref<UIViewController>(container) }) {
        if ((shown = presenter->presentedViewController()))
            break;
    }
    auto presented = std::dynamic_pointer_cast<UINavigationController>(shown);
    ASSERT_TRUE(presented);
    auto list = std::dynamic_pointer_cast<KESTListViewController>(presented->viewControllers().front());
    ASSERT_TRUE(list);
    auto grid = list->gridView();
    ASSERT_TRUE(grid);
    EXPECT_EQ(list->sortedGridContent().size(), live.size());

    // First sort: registration, ascending then descending.
    auto reg = headerOf(grid, "Reg");
    ASSERT_TRUE(reg);
    tapOn(reg);
    host.settle(1);
    EXPECT_EQ(grid->columnAtIndex(1)->sortOrder(), LDataGridColumnSortOrderAscending);
    tapOn(headerOf(grid, "Reg"));
    host.settle(1);
    const auto& byReg = list->sortedGridContent();
    ASSERT_EQ(byReg.size(), live.size());
    EXPECT_TRUE(std::is_sorted(byReg.begin(), byReg.end(),
        [](const Ref<KESTPlane>& a, const Ref<KESTPlane>& b) { return a->reg() > b->reg(); }));

    // Second sort: altitude resets registration and orders the rows by height.
    auto altitude = headerOf(grid, "Altitude");
    ASSERT_TRUE(altitude);
    tapOn(altitude);
    host.settle(1);
    EXPECT_EQ(grid->columnAtIndex(1)->sortOrder(), LDataGridColumnSortOrderNone);
    EXPECT_EQ(grid->columnAtIndex(5)->sortOrder(), LDataGridColumnSortOrderAscending);
    const auto& byAltitude = list->sortedGridContent();
    EXPECT_TRUE(std::is_sorted(byAltitude.begin(), byAltitude.end(),
        [](const Ref<KESTPlane>& a, const Ref<KESTPlane>& b) { return a->altitude() < b->altitude(); }));

    // A tap on the third row selects its plane on the map (the live plane of the row's address:
    // the list shows copies taken when it loaded) and closes the list and the menu it was opened
    // from: the map is in front with the plane on it.
    auto chosen = KESTLiveDataManager::sharedInstance()->planeWithADSHEX(list->sortedGridContent()[2]->adshex());
    ASSERT_TRUE(chosen);
    grid->setContentOffset(CGPointMake(0, 0));
    grid->internalGrid()->layoutIfNeeded();
    auto cell = grid->visibleCellAtColAndRow(1, LDataGridRow::rowWithRowIndexSectionIndex(2, 0));
    ASSERT_TRUE(cell);
    tapOn(cell);
    host.settle(2);
    EXPECT_EQ(screen->selectedMarker(), chosen);
    EXPECT_FALSE(list->presentingViewController());
    EXPECT_TRUE(UIPopoverController::visiblePopoversInWindow(app.delegate->window()).empty())
        << "the menu stays over the map";
    EXPECT_TRUE(screen->isViewVisible()) << "the map was not told it appears again";
    CLLocationCoordinate2D center = screen->mapView()->centerCoordinate();
    KESTLocation at = chosen->coordinate();
    EXPECT_NEAR(center.latitude, at.latitude, 0.05);

    UIApplicationHost::terminate();
}

// The list opened by touch (the menu's bar button, its "List View" row): a long press on the
// "Reg" header and a drag to the right moves the column past "Callsign"; its cells still show
// each plane's registration, and a tap on its header, now third, sorts by registration.
TEST(AircraftListIntegration, AColumnIsMovedByALongPressOnItsHeaderAndADrag)
{
    HostedWindow host(HostedWindow::Window::None);
    resetAppSingletonsForTesting();
    ServiceSimScope services(heathrowTraffic(24, 200));
    ASSERT_TRUE(services.started());
    auto app = launchOntoTheMap();
    ASSERT_TRUE(app.screen);
    auto screen = app.screen;
    host.settle(2);
    turnDownTheKitsOffer();
    host.settle(1);
    jumpPastTheFirstRunTour(app);
    host.settle(2);

    ASSERT_TRUE(TouchSynthesis::tapInReach(screen->menuBarButtonItem()->customView())) << "the menu is out of reach";
    host.settle(1);
    ASSERT_TRUE(screen->poc());
    auto menuNavigation = std::dynamic_pointer_cast<UINavigationController>(screen->poc()->contentViewController());
    ASSERT_TRUE(menuNavigation);
    auto menu = std::dynamic_pointer_cast<KESTMenuViewController>(menuNavigation->viewControllers().front());
    ASSERT_TRUE(menu);
    ASSERT_TRUE(TouchSynthesis::tapRow(menu->tableView(), NSIndexPath::indexPathForRowInSection(2, 0)))
        << "\"List View\" is out of reach";
    host.settle(1);
    Ref<KESTListViewController> list;
    for (const Ref<UIViewController>& presenter : { Ref<UIViewController>(menu), Ref<UIViewController>(menuNavigation),
             Ref<UIViewController>(screen), Ref<UIViewController>(app.container) }) {
        auto navigation = std::dynamic_pointer_cast<UINavigationController>(presenter->presentedViewController());
        if (navigation && !list)
            list = std::dynamic_pointer_cast<KESTListViewController>(navigation->viewControllers().front());
    }
    ASSERT_TRUE(list) << "the list is not shown";
    auto grid = list->gridView();
    ASSERT_TRUE(grid);
    ASSERT_FALSE(list->sortedGridContent().empty());
    ASSERT_EQ(grid->columnAtIndex(1)->title(), "Reg");
    ASSERT_EQ(grid->columnAtIndex(2)->title(), "Callsign");

    auto reg = headerOf(grid, "Reg");
    auto callsign = headerOf(grid, "Callsign");
    ASSERT_TRUE(reg && callsign);
    auto centre = [](const Ref<UIView>& view) {
        CGRect b = view->bounds();
        return view->convertPointToView(CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b)), nullptr);
    };
    CGPoint from = centre(reg);
    CGPoint to = centre(callsign);
    TouchSynthesis::longPressAndDrag(from, CGPointMake(to.x + 20, to.y));
    host.settle(1);
    EXPECT_EQ(grid->columnAtIndex(1)->title(), "Callsign");
    EXPECT_EQ(grid->columnAtIndex(2)->title(), "Reg");

    // The moved column's cells show the registrations, its neighbour's the callsigns.
    grid->setContentOffset(CGPointMake(0, 0));
    grid->internalGrid()->layoutIfNeeded();
    const auto& planes = list->sortedGridContent();
    for (int32_t row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        auto text = [&](uint32_t column) {
            auto cell = std::dynamic_pointer_cast<LDataGridTextCell>(
                grid->visibleCellAtColAndRow(column, LDataGridRow::rowWithRowIndexSectionIndex(row, 0)));
            return cell && cell->textField() ? cell->textField()->text() : std::string("(no cell)");
        };
        EXPECT_EQ(text(2), planes[size_t(row)]->reg());
        EXPECT_EQ(text(1), planes[size_t(row)]->callsign());
    }

    tapOn(headerOf(grid, "Reg"));
    host.settle(1);
    EXPECT_EQ(grid->columnAtIndex(2)->sortOrder(), LDataGridColumnSortOrderAscending);
    const auto& byReg = list->sortedGridContent();
    EXPECT_TRUE(std::is_sorted(byReg.begin(), byReg.end(),
        [](const Ref<KESTPlane>& a, const Ref<KESTPlane>& b) { return a->reg() < b->reg(); }));

    UIApplicationHost::terminate();
}

// Each popover of the map's bars, left showing when the application ends, goes with the
// application's window, and the map screens with it.
TEST(AircraftListIntegration, TheMapAndItsShowingPopoversGoWithTheApplication)
{
    using Show = void (KESTMapViewController::*)(const Ref<UIView>&);
    struct Case {
        const char* name;
        Show show;
    };
    const Case cases[] = {
        { "menu", &KESTMapViewController::showMenu },
        { "bookmarks", &KESTMapViewController::showBookmarks },
        { "filters", &KESTMapViewController::showFilters },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Weak<KESTMapContainerViewController> container;
        Weak<KESTAppleMapViewController> screen;
        Weak<UIPopoverController> popover;
        Weak<UIViewController> content;
        {
            HostedWindow host(HostedWindow::Window::None);
            resetAppSingletonsForTesting();
            ServiceSimScope services(heathrowTraffic(24, 50));
            ASSERT_TRUE(services.started());
            auto app = launchOntoTheMap();
            ASSERT_TRUE(app.screen);
            host.settle(1);
            ((*app.screen).*c.show)(app.screen->menuBarButtonItem()->customView());
            host.settle(1);
            ASSERT_TRUE(app.screen->poc());
            EXPECT_TRUE(app.screen->poc()->isPopoverVisible());
            container = app.container;
            screen = app.screen;
            popover = app.screen->poc();
            content = app.screen->poc()->contentViewController();
            UIApplicationHost::terminate();
        }
        drainAll();
        EXPECT_TRUE(popover.expired());
        EXPECT_TRUE(content.expired());
        EXPECT_TRUE(screen.expired());
        EXPECT_TRUE(container.expired());
    }
}
