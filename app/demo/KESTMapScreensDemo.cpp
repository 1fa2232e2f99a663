#include "app/demo/KESTMapScreensDemo.h"

#include "app/core/KESTChartManager.h"
#include "app/core/KESTChartObject.h"
#include "app/core/KESTPlane.h"
#include "app/demo/KESTDemoRun.h"
#include "app/demo/KESTDetailScreensDemo.h"
#include "app/view-controllers/bookmarks/KESTBookmarksCreateViewController.h"
#include "app/view-controllers/bookmarks/KESTBookmarksViewController.h"
#include "app/view-controllers/charts/KESTChartView.h"
#include "app/view-controllers/cockpit/KESTCockpitViewController.h"
#include "app/view-controllers/detail/KESTDetailViewController.h"
#include "app/view-controllers/detail/KESTFlightDetailViewController.h"
#include "app/view-controllers/map/KESTAppleMapViewController.h"
#include "app/view-controllers/menu/KESTMenuViewController.h"
#include "mapkit/MKMapView.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UISearchBar.h"
#include "uikit/UISearchDisplayController.h"
#include "uikit/UITableView.h"
#include "uikit/UITextField.h"

namespace KESTMapScreensDemo {

namespace {

using WriteFunction = std::function<bool(const std::string&)>;
using RunFunction = std::function<void(double)>;

void closeDetailPopover(const Ref<KESTAppleMapViewController>& screen)
{
    if (auto popover = screen->mapViewPOC()) {
        popover->dismissPopoverAnimated(false);
        screen->popoverControllerDidDismissPopover(popover);
    }
}

// As a tap beside the popover closes it: the map screen hears of it and brings its overlays up
// to date.
void closeBarPopover(const Ref<KESTAppleMapViewController>& screen, const RunFunction& run)
{
    if (auto popover = screen->poc()) {
        popover->dismissPopoverAnimated(false);
        screen->popoverControllerDidDismissPopover(popover);
    }
    run(1);
}

// The screen on top of the toolbar popover's navigation stack, when it is a `T`.
template <typename T> Ref<T> barPopoverTop(const Ref<KESTAppleMapViewController>& screen)
{
    auto popover = screen->poc();
    auto navigation
        = popover ? std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController()) : nullptr;
    return navigation ? std::dynamic_pointer_cast<T>(navigation->topViewController()) : nullptr;
}

// The flight tab's cockpit button, pushed over the detail popover.
bool writeCockpit(const Ref<KESTAppleMapViewController>& screen, const Ref<KESTPlane>& plane,
    const WriteFunction& write, const RunFunction& run)
{
    if (!plane)
        return KESTDemoRun::notShown("cockpit.png", "there is no plane on the map");
    auto flightPlane = KESTDetailScreensDemo::scheduledPlaneNear(plane);
    screen->selectAnnotationMakeVisible(std::static_pointer_cast<KESTAnnotation>(flightPlane), true);
    run(1);
    screen->showDetailScreenForAnnotation(flightPlane);
    KESTDemoRun::runUntil(run, 4, [&] { return screen->activePlaneDetailVC() != nullptr; });
    bool written = false;
    if (auto detail = screen->activePlaneDetailVC()) {
        detail->userSelectedIndex(1);
        run(1);
        if (auto flight = std::dynamic_pointer_cast<KESTFlightDetailViewController>(detail->selectedViewController()))
            flight->cockpitPress();
        // The push slides the view in.
        auto navigation = detail->navigationController();
        if (navigation && KESTDemoRun::runUntil(run, 4, [&] {
                return std::dynamic_pointer_cast<KESTCockpitViewController>(navigation->topViewController()) != nullptr;
            })) {
            run(1);
            written = write("cockpit.png");
        } else {
            KESTDemoRun::notShown("cockpit.png", "the flight tab's cockpit button did not open the cockpit view");
        }
    } else {
        KESTDemoRun::notShown("cockpit.png", "the plane's detail popover did not open");
    }
    closeDetailPopover(screen);
    screen->mapView()->setSelectedAnnotations({});
    screen->deselectAnnotation(flightPlane);
    run(1);
    return written;
}

// The bookmark list from the toolbar, then its first bookmark opened in the editor as the list's
// edit mode does.
bool writeBookmarks(const Ref<KESTAppleMapViewController>& screen, const WriteFunction& write, const RunFunction& run)
{
    auto item = screen->bookmarksBarButtonItem();
    screen->showBookmarks(item ? item->customView() : nullptr);
    run(2);
    auto list = barPopoverTop<KESTBookmarksViewController>(screen);
    if (!list || !list->tableView()) {
        KESTDemoRun::notShown("bookmarks.png", "the bookmarks button did not open the bookmark list");
        KESTDemoRun::notShown("bookmark-editor.png", "the bookmark list did not open");
        closeBarPopover(screen, run);
        return false;
    }
    bool ok = write("bookmarks.png");
    if (!list->KESTBookmarks().empty()) {
        list->setEditingAnimated(true, false);
        run(1);
        list->tableViewDidSelectRowAtIndexPath(list->tableView(), NSIndexPath::indexPathForRowInSection(1, 0));
        run(3);
        if (barPopoverTop<KESTBookmarksCreateViewController>(screen))
            ok = write("bookmark-editor.png") && ok;
        else
            ok = KESTDemoRun::notShown("bookmark-editor.png", "a tap on a bookmark in edit mode opened no editor");
    } else {
        ok = KESTDemoRun::notShown("bookmark-editor.png", "the bookmark list is empty");
    }
    closeBarPopover(screen, run);
    return ok;
}

// An airline code typed into the map's search bar; the results come from the live planes, the
// airports and the service's schedules.
bool writeSearch(const Ref<KESTAppleMapViewController>& screen, const WriteFunction& write, const RunFunction& run)
{
    auto bar = screen->searchBar();
    if (!bar || !bar->searchField())
        return KESTDemoRun::notShown("search.png", "the map has no search bar");
    bar->becomeFirstResponder();
    run(1);
    bar->searchField()->insertText("BA");
    run(4);
    bool written = write("search.png");
    screen->cancelSearch();
    bar->resignFirstResponder();
    run(1);
    return written;
}

// The chart list from the main menu with the rain radar switched on, then the radar's tiles
// over the map.
bool writeCharts(const Ref<KESTAppleMapViewController>& screen, const WriteFunction& write, const RunFunction& run)
{
    auto item = screen->menuBarButtonItem();
    screen->showMenu(item ? item->customView() : nullptr);
    run(2);
    auto menu = barPopoverTop<KESTMenuViewController>(screen);
    if (menu && menu->tableView())
        menu->tableViewDidSelectRowAtIndexPath(menu->tableView(), NSIndexPath::indexPathForRowInSection(3, 0));
    run(2);
    auto list = barPopoverTop<KESTChartView>(screen);
    // The manager builds its list anew when it hears from the service, so the radar is looked up
    // afresh each time.
    auto radarRow = [] {
        const auto& charts = KESTChartManager::sharedInstance()->charts();
        for (size_t i = 0; i < charts.size(); ++i) {
            if (charts[i]->name().value_or("").find("radar") != std::string::npos)
                return static_cast<int32_t>(i);
        }
        return -1;
    };
    auto radar = [&]() -> Ref<KESTChartObject> {
        int32_t row = radarRow();
        return row < 0 ? nullptr : KESTChartManager::sharedInstance()->charts()[size_t(row)];
    };
    if (!list || !list->chartTable() || !radar()) {
        std::string why = !list || !list->chartTable() ? "the menu's charts row did not open the chart list"
            : KESTChartManager::sharedInstance()->hasPendingRetry() ? "the chart service did not answer"
                                                                    : "the chart service sent no rain radar";
        KESTDemoRun::notShown("charts.png", why);
        KESTDemoRun::notShown("chart-overlay.png", why);
        closeBarPopover(screen, run);
        return false;
    }
    if (!radar()->active())
        list->tableViewDidSelectRowAtIndexPath(
            list->chartTable(), NSIndexPath::indexPathForRowInSection(radarRow(), 0));
    run(2);
    bool ok = write("charts.png");
    closeBarPopover(screen, run);
    // The tiles come from the service.
    run(4);
    ok = write("chart-overlay.png") && ok;
    // Off again, so the screens after these show the map as it was.
    if (auto chart = radar(); chart && chart->active()) {
        chart->setActive(false);
        list->saveActiveCharts();
        screen->chartsUpdated();
        run(1);
    }
    return ok;
}

} // namespace

bool write(const Ref<KESTAppleMapViewController>& screen, const Ref<KESTPlane>& plane, const WriteFunction& write,
    const RunFunction& run)
{
    bool ok = writeCockpit(screen, plane, write, run);
    ok = writeBookmarks(screen, write, run) && ok;
    ok = writeSearch(screen, write, run) && ok;
    ok = writeCharts(screen, write, run) && ok;
    return ok;
}

} // namespace KESTMapScreensDemo
