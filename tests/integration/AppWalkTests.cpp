#include "app/categories/MKMapView+ZoomLevel.h"
#include "app/core/KESTBookmark.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/tests/AppTestSupport.h"
#include "app/view-controllers/detail/KESTDetailViewController.h"
#include "app/view-controllers/detail/KESTOverviewDetailViewController.h"
#include "app/view-controllers/intro/KESTIntroViewController.h"
#include "app/view-controllers/list/KESTListViewController.h"
#include "app/view-controllers/map/KESTAppleMapViewController.h"
#include "app/view-controllers/map/KESTMapAnnotation.h"
#include "app/view-controllers/menu/KESTMenuViewController.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSManagedObjectContext.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSRunLoopTimers.h"
#include "foundation/NSTimer.h"
#include "grid/LGridTextField.h"
#include "grid/datagrid/LDataGridColumn.h"
#include "grid/datagrid/LDataGridCoord.h"
#include "grid/datagrid/LDataGridRow.h"
#include "grid/datagrid/LDataGridTextCell.h"
#include "grid/datagrid/LatticeDataGrid.h"
#include "mapkit/MKAnnotationView.h"
#include "mapkit/MKCalloutView.h"
#include "mapkit/MKMapView.h"
#include "testing/HostedWindow.h"
#include "testing/ScreenTurns.h"
#include "testing/ScreenUsability.h"
#include "testing/TestEnvironment.h"
#include "testing/VirtualClock.h"
#include "tests/integration/AppLaunch.h"
#include "tests/integration/GridTextCheck.h"
#include "tests/integration/ServiceSimScope.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UITouch.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// What a user and the world do to the application, in any order and at any moment: the device
// turns, the menu opens one of its screens from its popover, a plane's detail opens (a tap on its
// marker on the map, then on its callout) and its photos over it, each only when a finger could
// reach what opens it, and the plane may leave the feed under its detail; popovers close (as the
// application closes them), the live feed answers or fails, the map moves, a bookmark is
// saved, the application ends and is launched again, and on the aircraft list a finger scrolls
// (held across other events), taps a title or a row, the list changes its area or scrolls itself;
// the first-run tour over the map is left by its "Jump in" button, at once or after other events.
enum class Step {
    Turn,
    MenuRow,
    CloseMenu,
    Detail,
    Gallery,
    CloseDetail,
    Feed,
    Outage,
    Move,
    Bookmark,
    Relaunch,
    List,
    Tour
};

const char* stepName(Step step)
{
    switch (step) {
    case Step::Turn:
        return "turn";
    case Step::MenuRow:
        return "menu row";
    case Step::CloseMenu:
        return "close menu";
    case Step::Detail:
        return "detail";
    case Step::Gallery:
        return "gallery";
    case Step::CloseDetail:
        return "close detail";
    case Step::Feed:
        return "feed";
    case Step::Outage:
        return "outage";
    case Step::Move:
        return "move";
    case Step::Bookmark:
        return "bookmark";
    case Step::Relaunch:
        return "relaunch";
    case Step::List:
        return "list";
    case Step::Tour:
        return "tour";
    }
    return "?";
}

// Whether a finger can reach `view`: a tap at its centre lands on it.
bool reachable(const Ref<UIView>& view)
{
    auto window = view ? view->window() : nullptr;
    if (!window || view->isHidden())
        return false;
    CGRect frame = view->convertRectToView(view->bounds(), nullptr);
    auto hit = window->hitTest(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)), nullptr);
    return hit && (hit == view || hit->isDescendantOfView(view));
}

// A tap at the centre of `view`, as a finger gives it.
void tapAtCentre(const Ref<UIView>& view)
{
    CGRect frame = view->convertRectToView(view->bounds(), nullptr);
    UIApplicationHost::tap(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
}

// The marker of a plane of the feed that a finger can reach, the first from the `start`th plane
// on, or nullptr when the map shows none in reach.
Ref<MKAnnotationView> markerInReach(const Ref<KESTAppleMapViewController>& screen, int start)
{
    auto planes = KESTLiveDataManager::sharedInstance()->unfilteredPlaneArray();
    for (size_t i = 0; i < planes.size(); ++i) {
        auto plane = std::static_pointer_cast<KESTAnnotation>(planes[(size_t(start) + i) % planes.size()]);
        auto marker = screen->mapView()->viewForAnnotation(KESTMapAnnotation::forAnnotation(plane));
        if (marker && reachable(marker))
            return marker;
    }
    return nullptr;
}

// The first-run tour's "Jump in" button while the tour stands over the map.
Ref<UIView> tourButton(const Ref<UIApplication>& application)
{
    auto window = application->keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    if (!root)
        return nullptr;
    for (const auto& child : root->childViewControllers()) {
        auto intro = std::dynamic_pointer_cast<KESTIntroViewController>(child);
        if (intro && intro->isViewLoaded() && intro->view()->superview() && intro->jumpInButton())
            return intro->jumpInButton();
    }
    return nullptr;
}

// The aircraft list, when the menu's popover has it presented.
Ref<KESTListViewController> shownList(const Ref<KESTAppleMapViewController>& screen)
{
    auto popover = screen->poc();
    auto content = popover && popover->isPopoverVisible() ? popover->contentViewController() : nullptr;
    Ref<UIViewController> presented;
    auto find = [&](auto& self, const Ref<UIViewController>& controller) -> void {
        if (!controller || presented)
            return;
        presented = controller->presentedViewController();
        for (const auto& child : controller->childViewControllers())
            self(self, child);
    };
    find(find, content);
    auto sheet = std::dynamic_pointer_cast<UINavigationController>(presented);
    return sheet ? std::dynamic_pointer_cast<KESTListViewController>(sheet->topViewController()) : nullptr;
}

// Each cell the list's grid shows that does not hold its plane's text for its column.
std::vector<std::string> listCellsAstray(const Ref<KESTListViewController>& list)
{
    std::vector<std::string> astray;
    auto grid = list->gridView();
    const auto& planes = list->sortedGridContent();
    for (const auto& row : grid->visibleRows()) {
        for (int32_t column = 0; column < int32_t(KESTListViewController::kFieldCount); ++column) {
            auto cell = std::dynamic_pointer_cast<LDataGridTextCell>(grid->visibleCellAtColAndRow(column, row));
            auto coord = cell ? cell->coordinate() : nullptr;
            if (!coord || !coord->column() || !cell->textField())
                continue;
            auto field = list->fieldForTitle(coord->column()->title().value_or(""));
            int32_t index = row->rowIndex();
            if (!field || index < 0)
                continue;
            std::string expected = size_t(index) < planes.size()
                ? KESTListViewController::textForField(planes[size_t(index)], *field)
                : "(no plane)";
            if (cell->textField()->text() != expected)
                astray.push_back("row " + std::to_string(index) + ", column " + std::to_string(column) + " shows \""
                    + cell->textField()->text() + "\" where its plane has \"" + expected + "\"");
        }
    }
    return astray;
}

std::set<std::string> storedBookmarkNames(const Ref<KESTAppleMapViewController>& screen)
{
    std::set<std::string> names;
    Ref<NSError> error;
    Value stored = screen->managedObjectContext()->executeFetchRequest(
        NSFetchRequest::fetchRequestWithEntityName("KESTBookmark"), &error);
    for (const auto& row : stored.elements()) {
        if (auto bookmark = row.objectAs<KESTBookmark>())
            names.insert(bookmark->bookmarkName().stringValue());
    }
    return names;
}

} // namespace

// Random walks over the application as a whole. However the events meet (a turn while a screen
// presented from a popover is up or still animating in, a feed answer while the detail opens, a
// relaunch with popovers showing, a kill mid-animation), once things come to rest every screen in
// the window stands turned as the interface is, every control of the screen in front can be seen
// and tapped and no label's text is cut off; every bookmark saved is there after each launch.
// By default it walks its fixed seeds: the first three and those that once found a fault (751: a
// screen presented as its popover closed, left up unturned). VX_APP_WALK_SEEDS=n walks n seeds
// from VX_APP_WALK_FIRST_SEED (1); either one alone walks four seeds (or the seeds after them,
// while they open too few planes' details, as below).
TEST(AppWalk, TurnsPopoversFeedAndRelaunchesInAnyOrder)
{
    std::vector<int> walked = { 1, 2, 3, 751 };
    const uint32_t count = TestEnvironment::count("VX_APP_WALK_SEEDS", 0);
    const uint32_t from = TestEnvironment::count("VX_APP_WALK_FIRST_SEED", 0);
    bool freshSeeds = count || from;
    if (freshSeeds) {
        int seeds = count ? int(std::min(count, 1000000u)) : int(walked.size());
        int first = from ? int(std::min(from, 1000000000u)) : 1;
        walked.clear();
        for (int seed = first; seed < first + seeds; ++seed)
            walked.push_back(seed);
    }
    // The details a tap on a plane's callout opened, over all the seeds.
    int detailsOpened = 0;
    // The planes that left the feed while their detail was up, over all the seeds.
    int planesLeftUnderTheirDetail = 0;
    // Fresh seeds open a detail in one seed of two or three: four of them open none about one
    // time in forty. A fresh walk short of one detail in four seeds walks on to the seeds after
    // its last, up to four times as many, before it is judged.
    const size_t asked = walked.size();
    const int detailsFloor = static_cast<int>(asked) / 4;
    for (size_t at = 0; at < walked.size(); ++at) {
        const int seed = walked[at];
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(static_cast<uint32_t>(seed));
        auto pick = [&](int below) { return static_cast<int>(random() % static_cast<uint32_t>(below)); };
        std::mt19937 leaving(static_cast<uint32_t>(seed) ^ 0x5eedu);
        ScopedVirtualClock clock;
        TemporarySandbox sandbox;
        ServiceSimScope services(heathrowTraffic(static_cast<uint64_t>(seed), 400));
        ASSERT_TRUE(services.started());
        std::set<std::string> saved;
        std::string steps;
        bool outage = false;
        UIDeviceOrientation device = UIDeviceOrientationPortrait;
        UIApplicationHost::setDeviceOrientation(device);
        int launches = 0;
        while (launches < 3) {
            ++launches;
            HostedWindow host(HostedWindow::Window::None);
            // The device is held as it was when the application ended.
            UIApplicationHost::setDeviceOrientation(device);
            resetAppSingletonsForTesting();
            auto app = launchOntoTheMap();
            ASSERT_TRUE(app.screen);
            auto screen = app.screen;
            MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(screen->mapView(), { 51.47, -0.45 }, 7, false);
            clock.advanceInSteps(2);
            // Mostly the user goes past the tour at once; otherwise it stays up until a tour step.
            if (pick(4) != 0) {
                if (auto button = tourButton(app.application); button && reachable(button)) {
                    tapAtCentre(button);
                    clock.advanceInSteps(2);
                }
            }
            std::set<std::string> found = storedBookmarkNames(screen);
            for (const auto& name : saved)
                EXPECT_TRUE(found.count(name))
                    << "the bookmark \"" << name << "\" was lost by launch " << launches << " after" << steps;
            bool relaunch = false;
            Ref<UITouch> held; // a finger on the aircraft list, across steps
            CGPoint heldAt = CGPointZero;
            for (int i = 0; i < 40 && !relaunch; ++i) {
                // The menu's rows and turns come up more often than the rest; with the aircraft list
                // up, a third of the steps are on it.
                const Step weighted[] = { Step::Turn, Step::Turn, Step::MenuRow, Step::MenuRow, Step::MenuRow,
                    Step::CloseMenu, Step::Detail, Step::Gallery, Step::CloseDetail, Step::Feed, Step::Outage,
                    Step::Move, Step::Bookmark, Step::Relaunch, Step::List, Step::Tour };
                auto step = shownList(screen) && pick(3) == 0 ? Step::List : weighted[pick(int(std::size(weighted)))];
                // A launch lasts some forty steps on average.
                if (step == Step::Relaunch && pick(3) != 0)
                    step = Step::Feed;
                steps += std::string(" ") + stepName(step);
                switch (step) {
                case Step::Turn: {
                    const UIDeviceOrientation orientations[]
                        = { UIDeviceOrientationPortrait, UIDeviceOrientationLandscapeLeft,
                              UIDeviceOrientationPortraitUpsideDown, UIDeviceOrientationLandscapeRight };
                    int turn = pick(4);
                    device = orientations[turn];
                    steps += " " + std::to_string(turn);
                    UIApplicationHost::setDeviceOrientation(device);
                    break;
                }
                case Step::MenuRow: {
                    // Only as a finger can: with the menu's button in front.
                    auto item = screen->menuBarButtonItem();
                    if (!item || !reachable(item->customView())) {
                        steps += " (out of reach)";
                        break;
                    }
                    screen->showMenu(item->customView());
                    clock.advanceInSteps(pick(2) ? 0.1 : 1);
                    auto popover = screen->poc();
                    auto navigation = popover
                        ? std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController())
                        : nullptr;
                    auto menu = navigation
                        ? std::dynamic_pointer_cast<KESTMenuViewController>(navigation->topViewController())
                        : nullptr;
                    const int32_t rows[] = { 1, 2, 4, 5, 7 };
                    int32_t row = rows[pick(5)];
                    steps += " " + std::to_string(row) + (menu ? "" : " (no menu)");
                    if (menu)
                        menu->tableViewDidSelectRowAtIndexPath(
                            menu->tableView(), NSIndexPath::indexPathForRowInSection(row, 0));
                    break;
                }
                case Step::CloseMenu:
                    if (auto popover = screen->poc()) {
                        if (auto content = popover->contentViewController();
                            content && content->presentedViewController()) {
                            bool animated = pick(2);
                            steps += animated ? " (its screen animated)" : " (its screen)";
                            content->dismissViewControllerAnimatedCompletion(animated, nullptr);
                        }
                        bool animated = pick(2);
                        steps += animated ? " animated" : "";
                        popover->dismissPopoverAnimated(animated);
                    }
                    break;
                case Step::Detail: {
                    // As a finger selects a plane: a tap on its marker, then on its callout's
                    // chevron; the plane may leave the feed while its detail is up.
                    auto marker = markerInReach(screen, pick(1 << 16));
                    if (!marker) {
                        steps += " (no marker in reach)";
                        break;
                    }
                    tapAtCentre(marker);
                    clock.advanceInSteps(pick(2) ? 0.1 : 1);
                    auto chevron = marker->rightCalloutAccessoryView();
                    if (!chevron || !reachable(chevron)) {
                        steps += " (its callout out of reach)";
                        break;
                    }
                    tapAtCentre(chevron);
                    auto detail = screen->activePlaneDetailVC();
                    if (detail)
                        ++detailsOpened;
                    // Now and then the plane leaves the feed under its open popover (it lands, or
                    // its transponder goes quiet) and a full poll, asked for at once rather than
                    // at the application's next, drops it. Decided apart from the walk's own
                    // picks, so that the fixed seeds keep their steps.
                    if (detail && detail->plane() && leaving() % 2 == 0) {
                        steps += " (its plane leaves the feed)";
                        services.sim().setLeftOutOfFeed(detail->plane()->adshex(), true);
                        KESTLiveDataManager::sharedInstance()->performFullPoll();
                        ++planesLeftUnderTheirDetail;
                    }
                    break;
                }
                case Step::Gallery:
                    if (auto detail = screen->activePlaneDetailVC(); detail && reachable(detail->view())) {
                        detail->userSelectedIndex(0);
                        if (auto overview = std::dynamic_pointer_cast<KESTOverviewDetailViewController>(
                                detail->selectedViewController()))
                            overview->galleryPress(nullptr);
                    }
                    break;
                case Step::CloseDetail:
                    if (auto popover = screen->mapViewPOC())
                        popover->dismissPopoverAnimated(pick(2));
                    break;
                case Step::Feed:
                    clock.advanceInSteps(1 + pick(12));
                    break;
                case Step::Outage:
                    outage = !outage;
                    if (outage) {
                        SimFault fault;
                        fault.path = "/APPAPIv2/planeUpdate.php";
                        fault.status = 503;
                        services.sim().addFault(fault);
                    } else {
                        services.sim().clearFaults();
                    }
                    break;
                case Step::Move: {
                    CLLocationCoordinate2D center { 51.47 + (pick(41) - 20) * 0.05, -0.45 + (pick(41) - 20) * 0.05 };
                    MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(
                        screen->mapView(), center, 3 + pick(7), pick(2));
                    break;
                }
                case Step::Bookmark: {
                    auto context = screen->managedObjectContext();
                    auto bookmark = KESTBookmark::insertInManagedObjectContext(context);
                    ASSERT_TRUE(bookmark);
                    std::string name = "Walk " + std::to_string(seed) + "." + std::to_string(saved.size());
                    bookmark->setValueForKey(Value(name), "bookmarkName");
                    bookmark->setValueForKey(Value(51.47), "bookmarkLat");
                    bookmark->setValueForKey(Value(-0.45), "bookmarkLon");
                    bookmark->setValueForKey(Value(0.5), "bookmarkLatSpan");
                    bookmark->setValueForKey(Value(0.8), "bookmarkLonSpan");
                    Ref<NSError> error;
                    if (context->save(&error))
                        saved.insert(name);
                    else
                        ADD_FAILURE() << "a bookmark was not saved after" << steps;
                    break;
                }
                case Step::Relaunch:
                    relaunch = true;
                    break;
                case Step::Tour: {
                    auto button = tourButton(app.application);
                    if (!button || !reachable(button)) {
                        steps += " (none in reach)";
                        break;
                    }
                    tapAtCentre(button);
                    break;
                }
                case Step::List: {
                    auto list = shownList(screen);
                    auto grid = list ? list->gridView() : nullptr;
                    if (held) {
                        steps += " lifts";
                        UIApplicationHost::touchMove(held, CGPointMake(heldAt.x, heldAt.y - 40));
                        UIApplicationHost::touchUp(held);
                        held = nullptr;
                        break;
                    }
                    if (!grid || !reachable(grid)) {
                        steps += " (out of reach)";
                        break;
                    }
                    CGRect shown = grid->convertRectToView(grid->bounds(), nullptr);
                    CGPoint at = CGPointMake(
                        CGRectGetMinX(shown) + 10 + pick(int(std::max<CGFloat>(1, shown.size.width - 20))),
                        CGRectGetMinY(shown) + 10 + pick(int(std::max<CGFloat>(1, shown.size.height - 20))));
                    switch (pick(4)) {
                    case 0: {
                        CGSize content = grid->contentSize(), size = grid->bounds().size;
                        CGPoint offset = CGPointMake(pick(int(std::max<CGFloat>(1, content.width - size.width))),
                            pick(int(std::max<CGFloat>(1, content.height - size.height))));
                        bool animated = pick(2);
                        steps += animated ? " scrolls itself, animated" : " scrolls itself";
                        grid->setContentOffsetAnimated(offset, animated);
                        break;
                    }
                    case 1:
                        steps += " changes its area";
                        list->toggleLocalArea(nullptr);
                        break;
                    case 2:
                        steps += " tapped";
                        UIApplicationHost::tap(at);
                        break;
                    default:
                        steps += " held and moved";
                        held = UIApplicationHost::touchDown(at);
                        heldAt = CGPointMake(at.x, at.y - 30 - pick(200));
                        clock.advanceInSteps(0.1);
                        UIApplicationHost::touchMove(held, heldAt);
                        break;
                    }
                    break;
                }
                }
                // The next event comes at once (mid-animation), soon, or once things are at rest.
                const double waits[] = { 0, 0.1, 0.4, 2 };
                double wait = relaunch ? 0 : waits[pick(4)];
                steps += ", " + std::to_string(wait).substr(0, 3) + " s;";
                if (wait > 0)
                    clock.advanceInSteps(wait);
                if (wait >= 2) {
                    if (auto list = shownList(screen)) {
                        for (const auto& problem : listCellsAstray(list))
                            ADD_FAILURE() << "in the aircraft list, " << problem << " after" << steps;
                    }
                    for (const auto& problem :
                        ScreenTurns::describe(ScreenTurns::check(app.application, ScreenTurns::interfaceFor(device))))
                        ADD_FAILURE() << problem << " after" << steps;
                    // The list's rows scroll under its frozen title row and column, as they are
                    // meant to: a cell there is in reach once scrolled back.
                    auto list = shownList(screen);
                    auto underFrozenLines = [&](const ScreenUsability::Offender& offender) {
                        return list && list->gridView() && offender.view
                            && offender.view->isDescendantOfView(list->gridView())
                            && offender.problem.find("LGridLayer") != std::string::npos;
                    };
                    // A plane's callout moves with the map: one near the screen's edge when the map
                    // moved takes its callout partly off the screen, or under the status bar or the
                    // bars over the map, as a pan by hand does. Nothing else in the map may.
                    auto inACallout = [](const Ref<UIView>& view) {
                        for (auto up = view; up; up = up->superview()) {
                            if (std::dynamic_pointer_cast<MKCalloutView>(up))
                                return true;
                        }
                        return false;
                    };
                    auto mapContentOffScreen = [&](const ScreenUsability::Offender& offender) {
                        const auto& problem = offender.problem;
                        return offender.view && offender.view->isDescendantOfView(screen->mapView())
                            && inACallout(offender.view)
                            && (problem.rfind("reaches outside the screen", 0) == 0
                                || problem.find("by the status bar") != std::string::npos
                                || problem.find("by UINavigationBar") != std::string::npos
                                || problem.find("by UIToolbar") != std::string::npos);
                    };
                    auto findings = ScreenUsability::check(app.application->keyWindow(), "walk", "");
                    for (const auto& offender : findings.offenders)
                        if (!offender.underKeyboard && !underFrozenLines(offender) && !mapContentOffScreen(offender))
                            ADD_FAILURE() << ScreenUsability::describe(offender) << " after" << steps;
                    for (const auto& offender : ScreenUsability::cutOffLabels(app.application->keyWindow(), "walk", ""))
                        ADD_FAILURE() << ScreenUsability::describe(offender) << " after" << steps;
                    for (const auto& offender : cutOffGridTexts(app.application->keyWindow(), "walk", ""))
                        ADD_FAILURE() << ScreenUsability::describe(offender) << " after" << steps;
                }
            }
            // The application is killed where it stands (no word to its delegate, animations cut
            // off), or ends as the system ends it once things are at rest.
            if (held) {
                UIApplicationHost::touchCancel(held);
                held = nullptr;
            }
            if (relaunch && pick(2)) {
                steps += " killed |";
                app.container->teardownVisibleMapController();
                KESTLiveDataManager::sharedInstance()->invalidateTimers();
                drainAll();
                // A killed process keeps no timer: what still runs on the main run loop (an AR
                // screen's turn animation, the map's move mid-flight) stops with it here, where
                // the next launch's reset would otherwise hand it to the left-timer check as a
                // timer its owner left running.
                for (const auto& running : scheduledRepeatingTimers(*NSRunLoop::mainRunLoop()))
                    running.timer->invalidate();
                continue;
            }
            clock.advanceInSteps(2);
            for (const auto& problem :
                ScreenTurns::describe(ScreenTurns::check(app.application, ScreenTurns::interfaceFor(device))))
                ADD_FAILURE() << problem << " at the end of launch " << launches << ", after" << steps;
            steps += " ended |";
            closeTheApp(app);
        }
        services.sim().clearFaults();
        UIApplicationHost::setDeviceOrientation(UIDeviceOrientationPortrait);
        if (freshSeeds && at + 1 == walked.size() && detailsOpened < detailsFloor && walked.size() < asked * 4)
            walked.push_back(seed + 1);
    }
    // The fixed seeds open details; many fresh ones have the map covered (by the menu's screens,
    // the tour) at every step that looks for a plane, which is no fault. Fresh seeds still open
    // one detail for each four seeds asked for (walking on as above), so that a walk that never
    // reaches a detail shows.
    if (freshSeeds) {
        EXPECT_GE(detailsOpened, detailsFloor)
            << "taps on the map opened " << detailsOpened << " planes' details in " << walked.size() << " seeds";
    }
    if (!freshSeeds) {
        EXPECT_GT(detailsOpened, 0) << "no tap on the map opened a plane's detail";
        EXPECT_GT(planesLeftUnderTheirDetail, 0) << "no plane left the feed while its detail was up";
    }
}
