#include "app/categories/MKMapView+ZoomLevel.h"
#include "app/core/KESTBookmark.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/tests/AppTestSupport.h"
#include "app/view-controllers/detail/KESTDetailViewController.h"
#include "app/view-controllers/detail/KESTOverviewDetailViewController.h"
#include "app/view-controllers/map/KESTAppleMapViewController.h"
#include "app/view-controllers/menu/KESTMenuViewController.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSManagedObjectContext.h"
#include "mapkit/MKMapView.h"
#include "testing/HostedWindow.h"
#include "testing/ScreenUsability.h"
#include "testing/VirtualClock.h"
#include "tests/integration/AppLaunch.h"
#include "tests/integration/ScreenTurns.h"
#include "tests/integration/ServiceSimScope.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <string>

namespace {

// What a user and the world do to the application, in any order and at any moment: the device
// turns, the menu opens one of its screens from its popover, a plane's detail opens (and its
// photos over it), each only when a finger could reach what opens it; popovers close (as the
// application closes them), the live feed answers or fails, the map moves, a bookmark is
// saved, and the application ends and is launched again.
enum class Step { Turn, MenuRow, CloseMenu, Detail, Gallery, CloseDetail, Feed, Outage, Move, Bookmark, Relaunch };
constexpr int kStepKinds = 11;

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
// VX_APP_WALK_SEEDS=n walks n seeds from VX_APP_WALK_FIRST_SEED (1).
TEST(AppWalk, TurnsPopoversFeedAndRelaunchesInAnyOrder)
{
    int seeds = 3, first = 1;
    if (const char* text = std::getenv("VX_APP_WALK_SEEDS"))
        seeds = std::max(1, std::atoi(text));
    if (const char* text = std::getenv("VX_APP_WALK_FIRST_SEED"))
        first = std::max(0, std::atoi(text));
    for (int seed = first; seed < first + seeds; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(static_cast<uint32_t>(seed));
        auto pick = [&](int below) { return static_cast<int>(random() % static_cast<uint32_t>(below)); };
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
            std::set<std::string> found = storedBookmarkNames(screen);
            for (const auto& name : saved)
                EXPECT_TRUE(found.count(name))
                    << "the bookmark \"" << name << "\" was lost by launch " << launches << " after" << steps;
            bool relaunch = false;
            for (int i = 0; i < 30 && !relaunch; ++i) {
                auto step = static_cast<Step>(pick(kStepKinds));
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
                    auto planes = KESTLiveDataManager::sharedInstance()->unfilteredPlaneArray();
                    if (planes.empty() || !reachable(screen->mapView())) {
                        steps += " (out of reach)";
                        break;
                    }
                    auto plane = std::static_pointer_cast<KESTAnnotation>(planes[pick(int(planes.size()))]);
                    screen->selectAnnotationMakeVisible(plane, pick(2));
                    clock.advanceInSteps(pick(2) ? 0.1 : 1);
                    screen->showDetailScreenForAnnotation(plane);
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
                }
                // The next event comes at once (mid-animation), soon, or once things are at rest.
                const double waits[] = { 0, 0.1, 0.4, 2 };
                double wait = relaunch ? 0 : waits[pick(4)];
                steps += ", " + std::to_string(wait).substr(0, 3) + " s;";
                if (wait > 0)
                    clock.advanceInSteps(wait);
                if (wait >= 2) {
                    for (const auto& problem :
                        ScreenTurns::describe(ScreenTurns::check(app.application, ScreenTurns::interfaceFor(device))))
                        ADD_FAILURE() << problem << " after" << steps;
                    auto findings = ScreenUsability::check(app.application->keyWindow(), "walk", "");
                    for (const auto& offender : findings.offenders)
                        if (!offender.underKeyboard)
                            ADD_FAILURE() << ScreenUsability::describe(offender) << " after" << steps;
                    for (const auto& offender : ScreenUsability::cutOffLabels(app.application->keyWindow(), "walk", ""))
                        ADD_FAILURE() << ScreenUsability::describe(offender) << " after" << steps;
                }
            }
            // The application is killed where it stands (no word to its delegate, animations cut
            // off), or ends as the system ends it once things are at rest.
            if (relaunch && pick(2)) {
                steps += " killed |";
                app.container->teardownVisibleMapController();
                KESTLiveDataManager::sharedInstance()->invalidateTimers();
                drainAll();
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
    }
}
