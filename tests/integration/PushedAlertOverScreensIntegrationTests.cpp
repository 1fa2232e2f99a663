/*
 * Covers the map with one thing at a time, pushes a notification, answers its alert and checks
 * what is left in front. The covers are rows of a table, each with a function that brings it up
 * through a Finger, which taps controls and then lets simulated time pass. Both tests walk that
 * table and hand each row to withCoverOverTheMap, which launches afresh, opens the cover, runs the
 * test's own steps and closes the application. The checks work by elimination: views beside the
 * root, action sheets, popovers, tour, keyboard and first responder are each asked for separately,
 * as no single query finds them all.
 */
#include "app/application/KESTAppDelegate.h"
#include "app/core/KESTAuthManager.h"
#include "app/core/KESTFilter.h"
#include "app/core/KESTFilterDataManager.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/view-controllers/ar/KESTARViewController.h"
#include "app/view-controllers/charts/KESTChartView.h"
#include "app/view-controllers/detail/KESTDetailViewController.h"
#include "app/view-controllers/detail/KESTOverviewDetailViewController.h"
#include "app/view-controllers/detail/KESTPlaneHeaderViewCell.h"
#include "app/view-controllers/filters/KESTFilterCreateViewController.h"
#include "app/view-controllers/filters/KESTFilterViewController.h"
#include "app/view-controllers/intro/KESTIntroViewController.h"
#include "app/view-controllers/map/KESTMapAnnotation.h"
#include "app/view-controllers/menu/KESTMenuViewController.h"
#include "app/view-controllers/settings/KESTSettingsViewController.h"
#include "coredata/NSEntityDescription.h"
#include "mapkit/MKAnnotationView.h"
#include "mapkit/MKMapView.h"
#include "testing/HostedWindow.h"
#include "testing/TableRowDeletion.h"
#include "testing/TemporarySandbox.h"
#include "testing/TouchSynthesis.h"
#include "tests/integration/AppLaunch.h"
#include "tests/integration/ServiceSimScope.h"
#include "uikit/UIActionSheet.h"
#include "uikit/UIActivityViewController.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UIButton.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UISearchBar.h"
#include "uikit/UITableView.h"
#include "uikit/UIToolbar.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The button of that title on the alert in front, found as the user sees it.
Ref<UIButton> buttonOfTheAlertTitled(const Ref<UIView>& view, const std::string& title)
{
    // Depth first, with the view itself tested before its subviews, so the first match in subview
    // order wins. The title has to match exactly, and `view` must not be null because its subviews
    // are read unconditionally.
    if (auto button = std::dynamic_pointer_cast<UIButton>(view); button && button->currentTitle() == title)
        return button;
    for (const auto& subview : view->subviews()) {
        if (auto found = buttonOfTheAlertTitled(subview, title))
            return found;
    }
    return nullptr;
}

// A flight alert about a live plane, as the service pushes it.
Value flightAlertPushAbout(const std::string& hex)
{
    // The three loc-args fill the three "%@" of the loc-key in order, giving "BAW123 from London
    // to New York has departed". That text is the same whatever `hex` is; custom.adshex alone ties
    // the push to a plane, and the test compares the selected plane with it.
    return Value::dictionary({ { "aps",
                                   Value::dictionary({ { "alert",
                                       Value::dictionary({ { "loc-key", Value("%@ from %@ to %@ has departed") },
                                           { "loc-args", Value::array({ "BAW123", "London", "New York" }) } }) } }) },
        { "custom", Value::dictionary({ { "adshex", Value(hex) } }) } });
}

// A finger working the launched application: each step taps what a user taps, and answers
// whether the control was in reach.
class Finger {
public:
    Finger(const LaunchedApp& app, HostedWindow& host)
        : m_app(app)
        , m_host(host)
    {
    }

    // Runs simulated time forward in steps, so what a touch has started can proceed before the
    // next step looks for it. The tap helpers all end with this, one second by default.
    void settle(double seconds = 1) { m_host.clock().advanceInSteps(seconds); }
    bool tap(const Ref<UIView>& view)
    {
        // The result is taken before time moves on and says only that the touch reached the
        // control. Whether anything came up because of it is for the caller to check.
        bool tapped = TouchSynthesis::tapInReach(view);
        settle();
        return tapped;
    }
    bool tapItem(const Ref<UINavigationBar>& bar, const Ref<UIBarButtonItem>& item)
    {
        // A missing bar or item counts as out of reach, so callers can pass on what they found
        // without testing it first. Time passes even when nothing was tapped.
        bool tapped = bar && item && TouchSynthesis::tapBarItem(bar, item);
        settle();
        return tapped;
    }
    bool tapItem(const Ref<UIToolbar>& bar, const Ref<UIBarButtonItem>& item)
    {
        bool tapped = bar && item && TouchSynthesis::tapBarItem(bar, item);
        settle();
        return tapped;
    }
    bool tapRow(const Ref<UITableView>& table, int32_t row, int32_t section = 0)
    {
        auto path = NSIndexPath::indexPathForRowInSection(row, section);
        // The order matters: a row further down the table is scrolled into reach first, and if
        // that fails no tap is made at its place.
        bool tapped = table && TouchSynthesis::scrollRowIntoReach(table, path) && TouchSynthesis::tapRow(table, path);
        settle();
        return tapped;
    }

    // The navigation controller shown in the popover of the map's bars.
    Ref<UINavigationController> barPopover() const
    {
        // A popover that is held but not showing counts as none, so a leftover from an earlier
        // step is not taken for an open one.
        auto popover = m_app.screen->poc();
        return popover && popover->isPopoverVisible()
            ? std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController())
            : nullptr;
    }
    template <typename T> Ref<T> onTopOfTheBarPopover() const
    {
        // Null stands both for "no popover is up" and for "another screen is on top", which lets
        // callers use this as the lookup and as proof that the expected screen came.
        auto navigation = barPopover();
        return navigation ? std::dynamic_pointer_cast<T>(navigation->topViewController()) : nullptr;
    }

    // Reaching the button is not enough; the popover has to be showing after the tap has settled.
    bool openMenu() { return tap(m_app.screen->menuBarButtonItem()->customView()) && barPopover(); }
    bool menuRow(int32_t row)
    {
        // Opens the menu itself, so callers must not open it first. True means that the row in
        // section 0 was tapped, not that its screen appeared; an entry that needs the screen looks
        // it up afterwards.
        auto menu = openMenu() ? onTopOfTheBarPopover<KESTMenuViewController>() : nullptr;
        return menu && tapRow(menu->tableView(), row);
    }
    bool openSettings()
    {
        // The settings button is taken to be the last item of the bottom toolbar, so a button
        // appended after it would break this. The empty check has to come before back(), and the
        // type of the screen that opens confirms the guess.
        auto toolbar = m_app.screen->bottomToolbar();
        return toolbar && !toolbar->items().empty() && tapItem(toolbar, toolbar->items().back())
            && onTopOfTheBarPopover<KESTSettingsViewController>();
    }
    // A tap on a plane's marker, then on its callout's chevron.
    Ref<KESTDetailViewController> openDetail()
    {
        // Goes through the planes until one can be opened: those without a marker on the map, or
        // whose marker is out of reach, are skipped, and if the callout's accessory cannot be
        // tapped the next plane is tried. The plane opened is thus whichever is reachable first
        // and need not be the one the alert is about.
        for (const auto& plane : KESTLiveDataManager::sharedInstance()->unfilteredPlaneArray()) {
            auto marker = m_app.screen->mapView()->viewForAnnotation(
                KESTMapAnnotation::forAnnotation(std::static_pointer_cast<KESTAnnotation>(plane)));
            if (!marker || !TouchSynthesis::pointInReach(marker))
                continue;
            tap(marker);
            if (tap(marker->rightCalloutAccessoryView()))
                return m_app.screen->activePlaneDetailVC();
        }
        return nullptr;
    }
    Ref<UIActivityViewController> openDetailsShareSheet()
    {
        // Follows on from openDetail: the sheet hangs on the right item of the navigation bar
        // around the detail. A null at any stage ends in null, so callers need a single check.
        auto detail = openDetail();
        auto navigation = detail ? detail->navigationController() : nullptr;
        if (!navigation || !tapItem(navigation->navigationBar(), detail->navigationItem()->rightBarButtonItem()))
            return nullptr;
        return detail->lastShareSheet();
    }

private:
    // Both are references, so the launched application and the host have to outlive the finger.
    const LaunchedApp& m_app;
    HostedWindow& m_host;
};

// What stands in the window beside the root screen's view, by class.
std::vector<std::string> standingBesideTheRoot(const LaunchedApp& app)
{
    // The root's own view is left out by identity, not by class. Names are returned instead of
    // views so that a failed check can print what was still standing.
    std::vector<std::string> names;
    auto window = app.delegate->window();
    for (const auto& view : window->subviews()) {
        if (view != app.container->view())
            names.push_back(view->className());
    }
    return names;
}

// Tells withCoverOverTheMap whether to get rid of the first-run tour before opening the cover.
// StaysUp is for the rows whose cover is the tour itself.
enum class Tour { JumpedPast, StaysUp };

// A screen or anything else a finger brings up over the map, with the turn the device makes
// while it is up.
struct Cover {
    // Shown in the trace and in the failure message. It is a bare pointer, so it has to name
    // something that outlives the table, as the string literals used here do.
    const char* name;
    // Answers true once the cover has been brought up; false fails the run before any notification
    // is pushed. It is called once for each launch, after the map has been placed and has settled.
    std::function<bool(Finger&, const LaunchedApp&)> open;
    // Used by the "View" test only, which turns the device between the push and the tap. The chart
    // test leaves the device as it is.
    UIDeviceOrientation turn;
    Tour tour = Tour::JumpedPast;
};

// The first-run tour over the map, found as the map screen's container holds it.
Ref<KESTIntroViewController> tourUp(const LaunchedApp& app)
{
    // Being a child of the container is not enough, as the view must also be in a window.
    // isViewLoaded is asked first because reading view() on a controller loads the view, and a
    // mere check should not do that.
    for (const auto& child : app.container->childViewControllers()) {
        if (auto intro = std::dynamic_pointer_cast<KESTIntroViewController>(child);
            intro && intro->isViewLoaded() && intro->view()->window())
            return intro;
    }
    return nullptr;
}

// The map's search field tapped and, when `typed` is not empty, typed into.
bool search(Finger& f, const LaunchedApp& app, const std::string& typed)
{
    // The tap has to bring up the keyboard, otherwise typing would have nowhere to go and the
    // search counts as not reached. An empty `typed` stops there, leaving just the field with its
    // keys.
    if (!f.tap(app.screen->searchBar()) || !UIKeyboard::isVisible())
        return false;
    if (!typed.empty() && !UIKeyboard::typeText(typed))
        return false;
    // Time on top of the tap's own second, so that results of the typing can appear. This function
    // does not check for them; the row that needs results looks for their popover itself.
    f.settle(2);
    return true;
}

// Everything a finger brings up over the map, each reached by touch: a popover of its bars or
// of a plane, a screen presented by the map or from inside a popover, a sheet over either, the
// first-run tour, the search's results and the keyboard.
std::vector<Cover> coversOverTheMap()
{
    // The order of the rows has no effect on the result, since each gets its own launch. A new row
    // should return true only when its cover was reached, and its lambda should capture nothing
    // local, because the table outlives this call.
    return {
        { "the first-run tour", [](Finger&, const LaunchedApp& app) { return bool(tourUp(app)); },
            UIDeviceOrientationLandscapeLeft, Tour::StaysUp },
        { "the first-run tour turned to a later page by a swipe",
            [](Finger& f, const LaunchedApp& app) {
                auto intro = tourUp(app);
                if (!intro)
                    return false;
                // Converting to a null view gives window coordinates, which the drag needs.
                CGRect pager = intro->scrollView()->convertRectToView(intro->scrollView()->bounds(), nullptr);
                CGPoint middle = CGPointMake(CGRectGetMidX(pager), CGRectGetMidY(pager));
                // A leftward drag of 300 points from the middle of the pager: with the middle at x
                // = 400 the finger lifts at x = 100, which brings in the next page.
                TouchSynthesis::drag(middle, CGPointMake(middle.x - 300, middle.y), 6, 0.016);
                f.settle();
                // The page is checked and not just the tour's presence, because the tour would
                // still be up if the swipe had missed.
                return intro->currentPage() == 1;
            },
            UIDeviceOrientationPortraitUpsideDown, Tour::StaysUp },
        { "the search field with the keys", [](Finger& f, const LaunchedApp& app) { return search(f, app, ""); },
            UIDeviceOrientationLandscapeRight },
        { "the search's results while typing",
            [](Finger& f, const LaunchedApp& app) {
                return search(f, app, "BA")
                    && !UIPopoverController::visiblePopoversInWindow(app.delegate->window()).empty();
            },
            UIDeviceOrientationLandscapeLeft },
        { "the AR screen from its bar button",
            [](Finger& f, const LaunchedApp& app) { return f.tap(app.screen->arBarButtonItem()->customView()); },
            UIDeviceOrientationLandscapeLeft },
        { "the AR screen's share sheet",
            [](Finger& f, const LaunchedApp& app) {
                // A lambda, so that the AR screen is looked up when it is called. The screen
                // exists only after the tap on the bar button, and the && below keeps that order.
                auto ar = [&]() -> Ref<KESTARViewController> {
                    auto navigation
                        = std::dynamic_pointer_cast<UINavigationController>(app.container->presentedViewController());
                    return navigation ? std::dynamic_pointer_cast<KESTARViewController>(navigation->topViewController())
                                      : nullptr;
                };
                return f.tap(app.screen->arBarButtonItem()->customView()) && ar() && f.tap(ar()->shareButton());
            },
            UIDeviceOrientationLandscapeRight },
        { "the login form",
            [](Finger&, const LaunchedApp& app) {
                // Brought up by a direct call, not by touch, so there is no reach to report and
                // the answer is a plain true. That something really appeared is checked by
                // withCoverOverTheMap after the cover is opened.
                KESTAuthManager::sharedInstance()->presentLoginInControllerCompletionFailure(
                    app.screen, nullptr, nullptr);
                return true;
            },
            UIDeviceOrientationPortraitUpsideDown },
        { "the map's share sheet",
            [](Finger&, const LaunchedApp& app) {
                // Also a direct call; the same later check stands in for the missing result.
                app.screen->showShareOptions();
                return true;
            },
            UIDeviceOrientationLandscapeRight },
        { "the menu", [](Finger& f, const LaunchedApp&) { return f.openMenu(); }, UIDeviceOrientationLandscapeLeft },
        { "the filter editor from the menu", [](Finger& f, const LaunchedApp&) { return f.menuRow(0); },
            UIDeviceOrientationPortraitUpsideDown },
        { "the alert editor from the menu", [](Finger& f, const LaunchedApp&) { return f.menuRow(1); },
            UIDeviceOrientationLandscapeRight },
        { "the aircraft list from the menu", [](Finger& f, const LaunchedApp&) { return f.menuRow(2); },
            UIDeviceOrientationLandscapeLeft },
        { "the charts from the menu", [](Finger& f, const LaunchedApp&) { return f.menuRow(3); },
            UIDeviceOrientationLandscapeRight },
        { "the charts' options sheet from the menu",
            [](Finger& f, const LaunchedApp&) {
                // The same menu row as the charts entry above, one layer further: the right item
                // of the charts' own navigation bar brings up the options sheet.
                auto charts = f.menuRow(3) ? f.onTopOfTheBarPopover<KESTChartView>() : nullptr;
                return charts
                    && f.tapItem(charts->navigationController()->navigationBar(),
                        charts->navigationItem()->rightBarButtonItem());
            },
            UIDeviceOrientationPortraitUpsideDown },
        { "the bookmarks from the menu", [](Finger& f, const LaunchedApp&) { return f.menuRow(4); },
            UIDeviceOrientationLandscapeLeft },
        { "the AR screen from the menu", [](Finger& f, const LaunchedApp&) { return f.menuRow(5); },
            UIDeviceOrientationLandscapeRight },
        { "the forum from the menu", [](Finger& f, const LaunchedApp&) { return f.menuRow(7); },
            UIDeviceOrientationLandscapeLeft },
        { "the other apps from the menu", [](Finger& f, const LaunchedApp&) { return f.menuRow(8); },
            UIDeviceOrientationPortraitUpsideDown },
        { "the bookmarks",
            [](Finger& f, const LaunchedApp& app) { return f.tap(app.screen->bookmarksBarButtonItem()->customView()); },
            UIDeviceOrientationLandscapeRight },
        { "the filters",
            [](Finger& f, const LaunchedApp& app) { return f.tap(app.screen->filterBarButtonItem()->customView()); },
            UIDeviceOrientationLandscapeLeft },
        { "the filter editor's share sheet",
            [](Finger& f, const LaunchedApp& app) {
                // The filter list needs a row to tap, so a filter is inserted, saved and taken
                // into the manager's cache before the list is opened. Done later, row 0 might not
                // be there. A failed save ends the row as not reached.
                auto context = app.delegate->managedObjectContext();
                auto filter = std::dynamic_pointer_cast<KESTFilter>(
                    NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("KESTFilter", context));
                filter->setFilterName(Value("Mine"));
                filter->setFilterActive(Value(false));
                if (!context->save(nullptr))
                    return false;
                KESTFilterDataManager::sharedInstance()->recacheFilters();
                auto list = f.tap(app.screen->filterBarButtonItem()->customView())
                    ? f.onTopOfTheBarPopover<KESTFilterViewController>()
                    : nullptr;
                auto editor = list && f.tapRow(list->tableView(), 0)
                    ? f.onTopOfTheBarPopover<KESTFilterCreateViewController>()
                    : nullptr;
                if (!editor)
                    return false;
                // The editor's toolbar is looked for among the direct subviews of its view. For a
                // subview that is no toolbar the cast gives null and the inner loop runs over an
                // empty vector.
                for (const auto& view : editor->view()->subviews()) {
                    auto toolbar = std::dynamic_pointer_cast<UIToolbar>(view);
                    for (const auto& item : toolbar ? toolbar->items() : std::vector<Ref<UIBarButtonItem>>()) {
                        // The first action item found decides the result: it has to be tapped and
                        // something has to be presented over the editor. An editor without such an
                        // item falls through to false.
                        if (item->systemItem() == UIBarButtonSystemItemAction)
                            return f.tapItem(toolbar, item)
                                && editor->navigationController()->presentedViewController();
                    }
                }
                return false;
            },
            UIDeviceOrientationLandscapeRight },
        { "the settings", [](Finger& f, const LaunchedApp&) { return f.openSettings(); },
            UIDeviceOrientationPortraitUpsideDown },
        { "the settings' help page",
            [](Finger& f, const LaunchedApp&) {
                auto settings = f.openSettings() ? f.onTopOfTheBarPopover<KESTSettingsViewController>() : nullptr;
                // Row and section are fixed positions: row 1 of section 5 here and row 2 of the
                // same section in the next entry. Both have to follow if the settings table is
                // rearranged.
                return settings && f.tapRow(settings->tableView(), 1, 5);
            },
            UIDeviceOrientationLandscapeLeft },
        { "the account screens from the settings",
            [](Finger& f, const LaunchedApp&) {
                auto settings = f.openSettings() ? f.onTopOfTheBarPopover<KESTSettingsViewController>() : nullptr;
                return settings && f.tapRow(settings->tableView(), 2, 5)
                    && settings->navigationController()->presentedViewController();
            },
            UIDeviceOrientationLandscapeRight },
        { "a plane's detail", [](Finger& f, const LaunchedApp&) { return bool(f.openDetail()); },
            UIDeviceOrientationLandscapeLeft },
        { "a plane's photo gallery",
            [](Finger& f, const LaunchedApp&) {
                auto detail = f.openDetail();
                // Relies on the overview being the section the detail opens on; with another one
                // selected the cast gives null and the row counts as not reached.
                auto overview = detail
                    ? std::dynamic_pointer_cast<KESTOverviewDetailViewController>(detail->selectedViewController())
                    : nullptr;
                if (!overview)
                    return false;
                auto table = overview->tableView();
                // Laid out first, because visibleCells only lists cells the table has already
                // created.
                table->layoutIfNeeded();
                for (const auto& cell : table->visibleCells()) {
                    if (auto header = std::dynamic_pointer_cast<KESTPlaneHeaderViewCell>(cell))
                        return f.tap(header->galleryButton())
                            && detail->navigationController()->presentedViewController();
                }
                return false;
            },
            UIDeviceOrientationPortraitUpsideDown },
        { "the detail's share sheet", [](Finger& f, const LaunchedApp&) { return bool(f.openDetailsShareSheet()); },
            UIDeviceOrientationLandscapeRight },
        { "the alert editor from the detail's share sheet",
            [](Finger& f, const LaunchedApp&) {
                auto sheet = f.openDetailsShareSheet();
                // The editor is presented by the share sheet and not by the detail beneath it, so
                // the sheet is the one asked. This makes a stack of screens that a single tap on
                // the alert has to clear.
                return sheet && f.tap(TouchSynthesis::buttonTitled(sheet->view(), "Add Alert"))
                    && sheet->presentedViewController();
            },
            UIDeviceOrientationLandscapeLeft },
    };
}

// Launches the application onto the map over simulated traffic and brings `c` up over the map
// by touch; hands over to `then` with a live plane's address, and closes the application after.
void withCoverOverTheMap(
    const Cover& c, const std::function<void(const LaunchedApp&, HostedWindow&, const std::string& hex)>& then)
{
    // The fatal assertions below return from this function only. A failed set-up therefore skips
    // `then` and the closing steps, while the calling test goes on with its next cover.
    HostedWindow host(HostedWindow::Window::None);
    TemporarySandbox sandbox;
    resetAppSingletonsForTesting();
    ServiceSimScope services(heathrowTraffic(41, 400));
    ASSERT_TRUE(services.started());
    auto app = launchOntoTheMap();
    ASSERT_TRUE(app.screen);
    MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(app.screen->mapView(), { 51.47, -0.45 }, 7, false);
    host.clock().advanceInSteps(3);
    turnDownTheKitsOffer();
    host.clock().advanceInSteps(1);
    // Done before the cover is opened, since a tour left up would lie between the finger and the
    // controls of the map.
    if (c.tour == Tour::JumpedPast)
        jumpPastTheFirstRunTour(app);
    host.clock().advanceInSteps(2);
    MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(app.screen->mapView(), { 51.47, -0.45 }, 8, false);
    host.clock().advanceInSteps(3);
    auto planes = KESTLiveDataManager::sharedInstance()->planeArray();
    ASSERT_FALSE(planes.empty());
    // Copied before the cover opens, so the address stays the same whatever the cover does to the
    // feed or the selection.
    std::string hex = planes.back()->adshex();

    Finger finger(app, host);
    ASSERT_TRUE(c.open(finger, app)) << c.name << " was not reached by touch";
    host.clock().advanceInSteps(2);
    // Fails only when all four are missing. With just the tour up, for example, the first two
    // conditions hold but !tourUp is false, so the whole is false and the check passes. The tour
    // is asked for by itself because it is a child of the map's container.
    ASSERT_FALSE(standingBesideTheRoot(app).empty() && UIActionSheet::visibleActionSheets().empty() && !tourUp(app)
        && !UIKeyboard::isVisible())
        << "nothing stands over the map";
    then(app, host, hex);
    // The orientation is set through a static call, so it is put back before the next launch. A
    // fatal assertion inside `then` leaves only the lambda, so this and the closing still run.
    UIApplicationHost::setDeviceOrientation(UIDeviceOrientationPortrait);
    host.clock().advanceInSteps(1);
    closeTheApp(app);
}

// Nothing is left over the map: no screen, popover, sheet, tour or keyboard.
void expectOnlyTheMapUp(const LaunchedApp& app, const char* after)
{
    // Names are gathered into one string, so a failure prints all the views left over. The checks
    // below are non-fatal for the same reason: a single run reports each kind of leftover.
    std::string left;
    for (const auto& name : standingBesideTheRoot(app))
        left += " " + name;
    EXPECT_EQ(left, "") << "over the map after " << after;
    EXPECT_TRUE(UIActionSheet::visibleActionSheets().empty()) << "a sheet stays over the map";
    EXPECT_TRUE(UIPopoverController::visiblePopoversInWindow(app.delegate->window()).empty())
        << "a popover stays over the map";
    EXPECT_FALSE(tourUp(app)) << "the first-run tour stays over the map";
    EXPECT_FALSE(UIKeyboard::isVisible()) << "the keyboard stays over the map";
    // Separate from the keyboard check, as a control can remain first responder while no keyboard
    // is showing.
    EXPECT_FALSE(UIResponder::currentFirstResponder()) << "something still has the keys";
}

// The alert in front's button of that title, tapped.
bool tapTheAlertsButton(const std::string& title)
{
    // The last alert in the list is taken as the one in front. The result tells whether the button
    // was found, and false covers a missing alert too. Time is not moved on here, so callers
    // advance the clock before looking at the effect.
    auto alerts = UIAlertView::visibleAlerts();
    auto button = alerts.empty() ? nullptr : buttonOfTheAlertTitled(alerts.back(), title);
    if (button)
        TableRowDeletion::tapOn(button);
    return bool(button);
}

} // namespace

// Whatever a finger has brought up over the map, a flight alert about a live plane is pushed,
// the device turns and the user taps "View" on it: everything over the map goes at that one
// tap, the keys with it, the map is in front again, told it appears, and the plane is selected
// on it.
TEST(PushedAlertOverScreens, ViewTakesThePresentedScreenAwayAndSelectsThePlaneOnTheMap)
{
    for (const auto& c : coversOverTheMap()) {
        SCOPED_TRACE(c.name);
        // Capturing the row by reference is fine because the lambda runs before
        // withCoverOverTheMap returns. It returns void, which the ASSERT macros inside it require.
        withCoverOverTheMap(c, [&c](const LaunchedApp& app, HostedWindow& host, const std::string& hex) {
            app.delegate->applicationDidReceiveRemoteNotificationFetchCompletionHandler(
                app.application, flightAlertPushAbout(hex), [](UIBackgroundFetchResult) {});
            host.clock().advanceInSteps(1);
            // The turn falls between the push and the answer, so the alert and the cover are both
            // up while the window changes shape.
            UIApplicationHost::setDeviceOrientation(c.turn);
            host.clock().advanceInSteps(2);
            ASSERT_FALSE(UIAlertView::visibleAlerts().empty()) << "the push raised no alert";
            ASSERT_TRUE(tapTheAlertsButton("View")) << "the alert has no \"View\" button";
            host.clock().advanceInSteps(4);

            expectOnlyTheMapUp(app, "\"View\"");
            // Asked of the container as well as of the window, since a controller could still
            // count as presented after its view has gone.
            EXPECT_EQ(app.container->presentedViewController().get(), nullptr)
                << "a screen stays presented over the map";
            EXPECT_TRUE(app.screen->isViewVisible()) << "the map was not told it appears again";
            // The selected marker may be null or something other than a plane; both give a null
            // here and count as not selected. Comparing addresses matters because a detail cover
            // may have left a different plane selected.
            auto selected = std::dynamic_pointer_cast<KESTPlane>(app.screen->selectedMarker());
            bool planeSelected = selected && selected->adshex() == hex;
            EXPECT_TRUE(planeSelected) << "the plane is not selected on the map";
        });
    }
}

// Whatever a finger has brought up over the map, a message of new charts is pushed and the user
// answers "OK": what covered the map goes and the charts come up over it, where their "Close"
// leaves the map in front.
TEST(PushedAlertOverScreens, OKOnAChartMessageOpensTheChartsWhateverCoversTheMap)
{
    for (const auto& c : coversOverTheMap()) {
        SCOPED_TRACE(c.name);
        withCoverOverTheMap(c, [](const LaunchedApp& app, HostedWindow& host, const std::string&) {
            // The alert text and the message under "custom" differ, and no plane address is
            // included. The "chart" entry is what sets this payload apart from a flight alert.
            auto chartMessage = Value::dictionary({ { "aps", Value::dictionary({ { "alert", Value("New charts") } }) },
                { "custom",
                    Value::dictionary({ { "chart", Value(1) }, { "message", Value("New charts are available") } }) } });
            app.delegate->applicationDidReceiveRemoteNotificationFetchCompletionHandler(
                app.application, chartMessage, [](UIBackgroundFetchResult) {});
            host.clock().advanceInSteps(1);
            // No separate check that an alert is up: without one the helper finds no button and
            // this fails as well.
            ASSERT_TRUE(tapTheAlertsButton("OK")) << "the message has no \"OK\" button";
            host.clock().advanceInSteps(4);

            auto navigation
                = std::dynamic_pointer_cast<UINavigationController>(app.container->presentedViewController());
            auto charts
                = navigation ? std::dynamic_pointer_cast<KESTChartView>(navigation->topViewController()) : nullptr;
            // Fatal, because the lines below use both `charts` and `navigation`; a non-null
            // `charts` implies that `navigation` is set.
            ASSERT_TRUE(charts) << "the charts did not come";
            EXPECT_TRUE(charts->isViewVisible());
            // expectOnlyTheMapUp cannot serve here, as the charts are meant to be over the map.
            // What must be gone is checked piece by piece, and the full check follows once the
            // charts are closed.
            EXPECT_TRUE(UIPopoverController::visiblePopoversInWindow(app.delegate->window()).empty())
                << "a popover stands over the charts";
            EXPECT_FALSE(tourUp(app)) << "the first-run tour stands with the charts";
            EXPECT_FALSE(UIKeyboard::isVisible()) << "the keyboard stands over the charts";

            // Closing by touch also shows that nothing invisible lies over the charts' navigation
            // bar and keeps the tap from reaching it.
            Finger finger(app, host);
            ASSERT_TRUE(finger.tapItem(navigation->navigationBar(), charts->navigationItem()->leftBarButtonItem()))
                << "the charts' \"Close\" is out of reach";
            host.clock().advanceInSteps(2);
            expectOnlyTheMapUp(app, "the charts' \"Close\"");
            EXPECT_EQ(app.container->presentedViewController().get(), nullptr) << "the charts stay";
        });
    }
}
