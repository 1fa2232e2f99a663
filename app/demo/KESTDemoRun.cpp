#include "app/demo/KESTDemoRun.h"

#include "app/categories/MKMapView+ZoomLevel.h"
#include "app/core/KESTAuthManager.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/core/KESTSettingsManager.h"
#include "app/demo/KESTDemoFilterScreens.h"
#include "app/demo/KESTDetailScreensDemo.h"
#include "app/demo/KESTFirstRunTour.h"
#include "app/demo/KESTFlightGraphDemo.h"
#include "app/demo/KESTListScreenDemo.h"
#include "app/demo/KESTMapScreensDemo.h"
#include "app/view-controllers/apps/KESTAppsViewController.h"
#include "app/view-controllers/common/KESTWebViewController.h"
#include "app/view-controllers/intro/KESTIntroViewController.h"
#include "app/view-controllers/map/KESTAppleMapViewController.h"
#include "app/view-controllers/map/KESTMapAnnotation.h"
#include "app/view-controllers/map/KESTMapController.h"
#include "app/view-controllers/settings/KESTSettingsDebugViewController.h"
#include "app/view-controllers/settings/KESTSettingsViewController.h"
#include "ar/SLKController.h"
#include "ar/SLKPoi.h"
#include "ar/SNRSensorManager.h"
#include "location/LocationSimulator.h"
#include "mapkit/MKMapView.h"
#include "sdk/HBRAppVersionMetaInfo.h"
#include "sdk/HBRFeedbackComposeViewController.h"
#include "sdk/HBRFeedbackListViewController.h"
#include "sdk/HBRFeedbackManager.h"
#include "sdk/HBRFeedbackMessage.h"
#include "sdk/HBRHarborManager.h"
#include "sdk/HBRUpdateManager.h"
#include "sdk/HBRUpdateViewController.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIApplication.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIButton.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UIScrollView.h"
#include "uikit/UITableView.h"
#include "uikit/UITextView.h"
#include "uikit/UIWebView.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace KESTDemoRun {

namespace {

std::vector<std::string> s_notShown;

} // namespace

bool notShown(const std::string& name, const std::string& why)
{
    std::fprintf(stderr, "volantrix: cannot show %s: %s\n", name.c_str(), why.c_str());
    s_notShown.push_back(name);
    return false;
}

const std::vector<std::string>& screensNotShown()
{
    return s_notShown;
}

bool waitForContent(const std::function<void(double)>& run, const std::string& name, const std::string& what,
    const std::function<bool()>& shown)
{
    if (runUntil(run, kContentWaitLimit, shown))
        return true;
    return notShown(name, what + " did not come within " + std::to_string(int(kContentWaitLimit)) + " seconds");
}

bool waitForServiceContent(const std::function<void(double)>& run, const std::string& name, const std::string& what,
    const std::function<bool()>& shown, const std::function<std::optional<std::string>()>& fails)
{
    std::optional<std::string> failure;
    runUntil(run, kContentWaitLimit, [&] {
        failure = fails();
        return failure || shown();
    });
    if (shown())
        return true;
    if (failure)
        return notShown(name, what + " cannot come: " + *failure);
    return notShown(name, what + " did not come within " + std::to_string(int(kContentWaitLimit)) + " seconds");
}

std::optional<std::string> liveFeedFails()
{
    if (KESTLiveDataManager::sharedInstance()->failedPollsInOutage() > 0)
        return std::string("the live feed's polls fail");
    return std::nullopt;
}

// The compass bearing, in 30-degree steps, at which the most live planes fly within `range`
// metres of the position.
double bearingOfDensestTraffic(CLLocationCoordinate2D position, double range)
{
    int counts[12] = {};
    auto device = CLLocation::initWithLatitudeLongitude(position.latitude, position.longitude);
    for (const auto& plane : KESTLiveDataManager::sharedInstance()->planeArray()) {
        auto location = CLLocation::initWithLatitudeLongitude(plane->lat(), plane->lon());
        if (location->distanceFromLocation(device) > range)
            continue;
        double bearing = SNRSensorManager::bearingTowardsLocationTo(device, location);
        counts[static_cast<int>(std::fmod(bearing + 15, 360) / 30) % 12]++;
    }
    int best = static_cast<int>(std::max_element(std::begin(counts), std::end(counts)) - std::begin(counts));
    return best * 30.0;
}

namespace {

// The attitude's yaw (radians) that turns a device held upright (pitched up 90 degrees) so its
// back camera looks along the compass bearing. The yaw turns counter-clockwise seen from above
// in the reference frame of north, west and up, and the camera looks out of the screen's back:
// at yaw 0 it faces west, at -90 degrees north and at +90 south, so a bearing b takes -(b + 90).
double uprightYawFacing(double bearing)
{
    return std::remainder(-(bearing + 90), 360) * M_PI / 180;
}

} // namespace

// Holds the simulated device at the position, upright, its back camera looking along the
// compass bearing.
void faceBearing(CLLocationCoordinate2D position, double bearing)
{
    auto& sensors = LocationSimulator::shared();
    sensors.setCoordinate(position, 0, 5);
    sensors.setHeadingDegrees(bearing, bearing, 5);
    sensors.setAttitude(0, M_PI / 2, uprightYawFacing(bearing));
}

namespace {

using WriteFunction = std::function<bool(const std::string&)>;
using RunFunction = std::function<void(double)>;

Ref<KESTAppleMapViewController> mapScreen()
{
    return std::dynamic_pointer_cast<KESTAppleMapViewController>(
        KESTMapController::sharedInstance()->mapViewController());
}

// What the map screen, or the container that defines its context, presents; nullptr when
// nothing is presented.
Ref<UIViewController> presentedOver(const Ref<KESTAppleMapViewController>& screen)
{
    for (auto presenter = Ref<UIViewController>(screen); presenter; presenter = presenter->parentViewController()) {
        if (auto presented = presenter->presentedViewController())
            return presented;
    }
    return nullptr;
}

// The airborne live plane on the shown map nearest its centre (any plane when none flies).
Ref<KESTPlane> planeNearestCenter()
{
    auto facade = KESTMapController::sharedInstance();
    CLLocationCoordinate2D center = facade->centerCoordinate();
    Ref<KESTPlane> nearest;
    double best = std::numeric_limits<double>::max();
    for (const auto& annotation : facade->customAnnotations()) {
        auto plane = std::dynamic_pointer_cast<KESTPlane>(annotation);
        if (!plane)
            continue;
        KESTLocation at = plane->coordinate();
        double d = std::hypot(at.latitude - center.latitude, at.longitude - center.longitude);
        // Planes on the ground count as far away, so a flying plane with a path is preferred.
        if (plane->altitude() < 3000)
            d += 1000;
        if (d < best) {
            best = d;
            nearest = plane;
        }
    }
    return nearest;
}

// The live planes on the shown map inside its visible area: what the map screens are for.
size_t planesInView()
{
    auto facade = KESTMapController::sharedInstance();
    size_t planes = 0;
    for (const auto& annotation :
        KESTMapAnnotation::annotationsOf(facade->annotationsInMapRect(facade->visibleMapRectWithPadding(0))))
        planes += annotation && annotation->isKindOfClass(KESTPlane::classObject());
    return planes;
}

// Runs the main run loop until `shown` holds, as waitForContent does, for what the live feed
// brings (planes on the map, their labels on the AR screen). While no poll has succeeded since the
// last that failed (no service answers) nothing of it will come: the screen `name` is named as
// not shown at once, rather than after the whole wait.
bool waitForLiveContent(
    const RunFunction& run, const std::string& name, const std::string& what, const std::function<bool()>& shown)
{
    return waitForServiceContent(run, name, what, shown, liveFeedFails);
}

// Runs the main run loop until the shown map has a live plane in view (see waitForLiveContent).
// When none comes, notes the screen `name` as not shown and returns false: a map without planes
// is not the screen asked for.
bool waitForPlanesInView(const RunFunction& run, const std::string& name, const std::string& where)
{
    return waitForLiveContent(run, name, "a live plane " + where, [] { return planesInView() > 0; });
}

// Alerts the application raises by itself while the run goes on (the kit's offer of a newer
// version comes at launch) stand over every screen until someone answers them. Before a screen
// is written, the run answers each as a user who wants to go on would, with a tap on its cancel
// button, and lets its dismissal end. An alert with no such button (a mandatory update) cannot
// be put aside: the screen `name` is not shown, and the run says which alert stood over it.
bool answerAlerts(const std::string& name, const RunFunction& run)
{
    constexpr double limit = 5;
    for (auto alerts = UIAlertView::visibleAlerts(); !alerts.empty(); alerts = UIAlertView::visibleAlerts()) {
        // The front-most first: the one a user sees and can reach.
        auto alert = alerts.back();
        int32_t cancel = alert->cancelButtonIndex();
        if (cancel < 0 || cancel >= alert->numberOfButtons())
            return notShown(name, "the alert \"" + alert->title() + "\" has no button that puts it aside");
        alert->tapButtonAtIndex(cancel);
        if (!runUntil(run, limit, [&] { return !alert->isVisible(); }))
            return notShown(name, "the alert \"" + alert->title() + "\" stayed after a tap on its cancel button");
    }
    return true;
}

// A first run shows the tour over the map; the screens written are of the map, so the run goes
// past the tour as a user would. Returns false, having said why, when the tour stayed.
bool passFirstRunTour(const Ref<UIApplication>& app, const RunFunction& run)
{
    std::string stayed = goPastFirstRunTour(app, run);
    return stayed.empty() || notShown("map.png", stayed);
}

// The first-run tour's pages: the first as it opens ("intro.png"), then each after it as a
// swipe leaves it ("intro-2.png" and on). The tour is left on its last page, where its
// "Jump in" button is.
bool writeTourPages(const Ref<UIApplication>& app, const WriteFunction& write, const RunFunction& run)
{
    auto window = app->keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    for (const auto& child : root ? root->childViewControllers() : std::vector<Ref<UIViewController>> {}) {
        auto intro = std::dynamic_pointer_cast<KESTIntroViewController>(child);
        if (!intro || !intro->isViewLoaded() || !intro->scrollView())
            continue;
        bool ok = write("intro.png");
        auto scroll = intro->scrollView();
        for (size_t page = 1; page < intro->pages().size(); ++page) {
            std::string name = "intro-" + std::to_string(page + 1) + ".png";
            scroll->setContentOffset(CGPointMake(scroll->bounds().size.width * CGFloat(page), 0));
            intro->scrollViewDidEndDecelerating(scroll);
            run(2);
            if (intro->currentPage() != int32_t(page))
                ok = notShown(name, "the tour did not turn to its page " + std::to_string(page + 1));
            else
                ok = write(name) && ok;
        }
        return ok;
    }
    return notShown("intro.png", "the first-run tour is not showing");
}

// Modal screens are presented by the screen that defines the context, which may be one of the
// map screen's containers: dismisses from the first one that presents something.
void dismissPresented(const Ref<KESTAppleMapViewController>& screen, const RunFunction& run)
{
    for (auto presenter = Ref<UIViewController>(screen); presenter; presenter = presenter->parentViewController()) {
        if (presenter->presentedViewController()) {
            presenter->dismissViewControllerAnimatedCompletion(false, nullptr);
            break;
        }
    }
    run(1);
}

// From the settings: the help page in the web view ("help.png"), the legal page ("legal.png")
// and the debugging controls ("settings-debug.png"), which no row opens, pushed as their row
// would. Each is popped again.
bool writeSettingsPages(
    const Ref<KESTAppleMapViewController>& screen, const WriteFunction& write, const RunFunction& run)
{
    auto popover = screen->poc();
    auto navigation
        = popover ? std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController()) : nullptr;
    auto settings
        = navigation ? std::dynamic_pointer_cast<KESTSettingsViewController>(navigation->topViewController()) : nullptr;
    if (!settings || !settings->tableView()) {
        for (const char* name : { "help.png", "legal.png", "settings-debug.png" })
            notShown(name, "the settings did not open");
        return false;
    }
    bool ok = true;
    auto page = [&](const Ref<NSIndexPath>& row, const std::string& name, double seconds) {
        if (row)
            settings->tableViewDidSelectRowAtIndexPath(settings->tableView(), row);
        else
            navigation->pushViewControllerAnimated(KESTSettingsDebugViewController::init(), false);
        run(seconds);
        // The help page loads from the service: it is written once the page has arrived. A load
        // that failed has also stopped loading, and shows a line saying the page could not be
        // loaded.
        auto web = std::dynamic_pointer_cast<KESTWebViewController>(navigation->topViewController());
        if (navigation->topViewController() == settings)
            ok = notShown(name, "its row in the settings opened nothing");
        else if (web
            && !waitForContent(run, name, "the page", [&] { return web->webView() && !web->webView()->isLoading(); }))
            ok = false;
        else if (web && (web->webView()->lastLoadFailed() || web->webView()->contentHeight() <= 0))
            ok = notShown(name, "the page did not load from the service");
        else
            ok = write(name) && ok;
        navigation->popToRootViewControllerAnimated(false);
        run(1);
    };
    page(NSIndexPath::indexPathForRowInSection(1, 5), "help.png", 1);
    page(NSIndexPath::indexPathForRowInSection(3, 5), "legal.png", 2);
    page(nullptr, "settings-debug.png", 2);
    return ok;
}

// Writes the screens of the menu, the settings, the login form and the other apps, each opened
// from the map screen as a user would and closed again.
bool writeMenuScreens(const Ref<KESTAppleMapViewController>& screen, const WriteFunction& write, const RunFunction& run)
{
    bool ok = true;
    auto closePopover = [&] {
        if (auto popover = screen->poc())
            popover->dismissPopoverAnimated(false);
        run(1);
    };
    // A screen written when `shown`, else noted as not shown.
    auto writeIf = [&](bool shown, const std::string& name, const std::string& why) {
        ok = (shown ? write(name) : notShown(name, why)) && ok;
    };
    if (auto item = screen->menuBarButtonItem())
        screen->showMenu(item->customView());
    run(2);
    writeIf(screen->poc() != nullptr, "menu.png", "the menu button opened no menu");
    closePopover();
    screen->showSettings(nullptr);
    run(2);
    writeIf(screen->poc() != nullptr, "settings.png", "the settings did not open");
    ok = writeSettingsPages(screen, write, run) && ok;
    closePopover();
    KESTAuthManager::sharedInstance()->presentLoginInControllerCompletionFailure(screen, nullptr, nullptr);
    run(2);
    writeIf(presentedOver(screen) != nullptr, "account.png", "the login form did not open");
    dismissPresented(screen, run);
    screen->showKESTApps();
    run(3);
    // The list comes from the service: it is written once it has rows.
    auto appsNavigation = std::dynamic_pointer_cast<UINavigationController>(presentedOver(screen));
    auto apps = appsNavigation ? std::dynamic_pointer_cast<KESTAppsViewController>(appsNavigation->topViewController())
                               : nullptr;
    auto listsApps = [&] {
        auto table = apps->tableView();
        return table && apps->numberOfSectionsInTableView(table) > 0
            && apps->tableViewNumberOfRowsInSection(table, 0) > 0;
    };
    if (!apps)
        ok = notShown("apps.png", "the other apps did not open");
    else if (!waitForServiceContent(run, "apps.png", "the list of the maker's other apps", listsApps, [&] {
                 return apps->fetchFailed() ? std::optional<std::string>("the service sent no list") : std::nullopt;
             }))
        ok = false;
    else
        ok = write("apps.png") && ok;
    dismissPresented(screen, run);
    return ok;
}

// Over the feedback thread: the contact form its "Contact" action opens
// ("feedback-contact.png") and a new message being written ("feedback-compose.png"), each
// closed again.
bool writeFeedbackForms(const Ref<HBRFeedbackManager>& feedback, const WriteFunction& write, const RunFunction& run)
{
    auto list = std::dynamic_pointer_cast<HBRFeedbackListViewController>(feedback->currentFeedbackListViewController());
    if (!list) {
        notShown("feedback-contact.png", "the feedback thread is not showing");
        return notShown("feedback-compose.png", "the feedback thread is not showing");
    }
    bool ok = true;
    // The thread's navigation controller presents the sheets.
    Ref<UIViewController> host = list->navigationController();
    if (!host)
        host = list;
    auto closeSheet = [&] {
        if (host->presentedViewController())
            host->dismissViewControllerAnimatedCompletion(false, nullptr);
        run(1);
    };
    list->setUserDataAction();
    run(2);
    if (host->presentedViewController())
        ok = write("feedback-contact.png") && ok;
    else
        ok = notShown("feedback-contact.png", "the thread's contact action opened no form");
    closeSheet();
    list->newFeedbackAction();
    run(2);
    auto sheet = std::dynamic_pointer_cast<UINavigationController>(host->presentedViewController());
    auto compose
        = sheet ? std::dynamic_pointer_cast<HBRFeedbackComposeViewController>(sheet->topViewController()) : nullptr;
    if (compose && compose->textView()) {
        compose->textView()->becomeFirstResponder();
        compose->textView()->insertText("The arrivals board shows the right gate now, thank you.");
        run(1);
        ok = write("feedback-compose.png") && ok;
        compose->textView()->resignFirstResponder();
    } else {
        ok = notShown("feedback-compose.png", "the thread's new-message action opened no message form");
    }
    closeSheet();
    return ok;
}

// The kit's feedback thread, after a message with a link went to the service and came back,
// and its update screen with the service's versions.
bool writeKitScreens(const Ref<KESTAppleMapViewController>& screen, const WriteFunction& write, const RunFunction& run)
{
    bool ok = true;
    auto harbor = HBRHarborManager::sharedHarborManager();
    auto feedback = harbor->feedbackManager();
    auto updates = harbor->updateManager();
    if (!feedback || !updates) {
        for (const char* name : { "feedback.png", "feedback-contact.png", "feedback-compose.png", "update.png" })
            notShown(name, "the kit's feedback and update components are not running");
        return false;
    }
    feedback->setUserName(std::string("Demo Pilot"));
    // The answer is shown in the thread rather than announced.
    feedback->setShowAlertOnIncomingMessages(false);
    // The thread is kept on disk: in a sandbox an earlier run used, it holds that run's delivered
    // messages. The screens stand on the message this run sends, told from those by its token.
    std::set<std::string> earlier;
    for (const auto& message : feedback->feedbackList()) {
        if (message->token)
            earlier.insert(*message->token);
    }
    feedback->submitMessageWithText(
        "The departures board at Heathrow lags behind. Details: https://volantrix.example/help/boards");
    std::optional<std::string> sent;
    for (const auto& message : feedback->feedbackList()) {
        if (message->token && !earlier.count(*message->token))
            sent = message->token;
    }
    // The thread stands on the feedback service alone: the wait ends when the message's request
    // has ended, delivered or not.
    auto sentMessage = [&]() -> Ref<HBRFeedbackMessage> {
        for (const auto& message : feedback->feedbackList()) {
            if (sent && message->token == sent)
                return message;
        }
        return nullptr;
    };
    bool tried = false;
    auto delivered = [&] {
        auto message = sentMessage();
        return message && message->status == HBRFeedbackMessageStatusDelivered;
    };
    auto requestEnded = [&] {
        auto message = sentMessage();
        if (!message)
            return true;
        if (message->status == HBRFeedbackMessageStatusSendInProgress)
            tried = true;
        return delivered() || (tried && message->status != HBRFeedbackMessageStatusSendInProgress);
    };
    bool ended = runUntil(run, kContentWaitLimit, requestEnded);
    bool reached = delivered();
    feedback->updateMessagesList();
    run(2);
    feedback->showFeedbackListView();
    run(3);
    // The thread, and the forms over it, show what they should once the message went to the
    // service.
    if (!reached) {
        for (const char* name : { "feedback.png", "feedback-contact.png", "feedback-compose.png" })
            ok = notShown(name,
                ended ? "the message did not reach the feedback service: the service did not take it"
                      : "the message did not reach the feedback service within "
                        + std::to_string(int(kContentWaitLimit)) + " seconds");
    } else {
        ok = write("feedback.png") && ok;
        ok = writeFeedbackForms(feedback, write, run) && ok;
    }
    dismissPresented(screen, run);
    feedback->setCurrentFeedbackListViewController(nullptr);
    // The screen shows the versions the service sends now. The kit keeps the last answer's
    // versions on disk, and asks the service at most once a day unless its update screen is open:
    // in a sandbox an earlier run used, what it holds is that run's. So the screen is opened
    // first, the check is asked for while it shows, and the screen is written once this check
    // (or the one the launch began) has been answered.
    double checkedBefore = updates->lastCheck();
    updates->showUpdateView();
    run(3);
    auto updateScreen = std::dynamic_pointer_cast<HBRUpdateViewController>(updates->currentHarborViewController());
    if (!updateScreen) {
        ok = notShown("update.png", "the update screen did not open");
    } else {
        updates->checkForUpdate();
        // The screen stands on the update service alone: the wait ends with its check.
        bool ended = runUntil(run, kContentWaitLimit, [&] { return !updates->isCheckInProgress(); });
        // Without an answer the list holds only the installed version's placeholder, which has
        // no date: the screen would say there are no versions.
        const auto& versions = updates->appVersions();
        if (updates->lastCheck() == checkedBefore) {
            ok = notShown("update.png",
                ended ? std::string("the update service did not answer")
                      : "the update service did not answer within " + std::to_string(int(kContentWaitLimit))
                        + " seconds");
        } else if (std::none_of(
                       versions.begin(), versions.end(), [](const auto& version) { return version->isValid(); })) {
            ok = notShown("update.png", "the update service sent no versions");
        } else {
            // Both versions: the newer one and, revealed, the installed one.
            updateScreen->showPreviousVersionAction();
            run(1);
            ok = write("update.png") && ok;
        }
    }
    dismissPresented(screen, run);
    return ok;
}

// The AR screen's labels drawn on screen, each with its frame in window coordinates, whether it
// is whole inside the window, and its place in the drawing order (a label is drawn over those
// before it).
struct ShownLabel {
    CGRect frame;
    bool whole;
    size_t order;
};

std::vector<ShownLabel> shownARLabels(const Ref<UIWindow>& window)
{
    std::vector<ShownLabel> shown;
    CGRect screen = window ? window->bounds() : CGRectZero;
    for (const auto& object : SLKController::sharedARController()->arObjects()) {
        auto poi = std::dynamic_pointer_cast<SLKPoi>(object);
        auto view = poi ? poi->labelView() : nullptr;
        if (!view || poi->hidden() || poi->clippedByDistance() || view->isHidden() || !view->window()
            || view->alpha() <= 0)
            continue;
        CGRect frame = view->convertRectToView(view->bounds(), nullptr);
        if (!CGRectIntersectsRect(screen, frame))
            continue;
        const auto& siblings = view->superview()->subviews();
        auto order = static_cast<size_t>(std::find(siblings.begin(), siblings.end(), view) - siblings.begin());
        shown.push_back({ frame, CGRectContainsRect(screen, frame), order });
    }
    return shown;
}

// Whether the AR screen has placed a plane's label on its overlay, shown in this frame or not: a
// label the overlay keeps out of sight while it would lie under one of the screen's buttons or
// its radar, or be cut by the screen's edge, shows once the device turns.
bool placedARLabel(const Ref<UIWindow>& window)
{
    for (const auto& object : SLKController::sharedARController()->arObjects()) {
        auto poi = std::dynamic_pointer_cast<SLKPoi>(object);
        if (poi && poi->addedToView() && poi->labelView() && window && poi->labelView()->window() == window)
            return true;
    }
    return false;
}

// How well a view of the AR screen reads: `apart` counts the labels shown whole that no other
// label overlaps, `readable` those shown whole that no label drawn over them covers (the front
// label of a pile reads), `untidy` the labels that overlap another or that the screen's edge
// cuts. A view reads better with more labels apart, then with more readable ones, then with fewer
// untidy ones: a view that shows no label never beats one where a label can be read.
struct ARViewScore {
    int apart = 0;
    int readable = 0;
    int untidy = 0;

    bool readsBetterThan(const ARViewScore& other) const
    {
        if (apart != other.apart)
            return apart > other.apart;
        return readable != other.readable ? readable > other.readable : untidy < other.untidy;
    }
};

ARViewScore scoreARView(const std::vector<ShownLabel>& shown)
{
    ARViewScore score;
    for (const auto& label : shown) {
        bool covered = false, overlaps = false;
        for (const auto& other : shown) {
            if (&other == &label || !CGRectIntersectsRect(label.frame, other.frame))
                continue;
            overlaps = true;
            covered = covered || other.order > label.order;
        }
        score.apart += label.whole && !overlaps;
        score.readable += label.whole && !covered;
        score.untidy += overlaps || !label.whole;
    }
    return score;
}

// Opens the AR screen as the map's AR button does, with the simulated device at the position,
// held upright over the simulated camera and turned, as a user turns to look around, to where
// the labels in view read best: as many as can be read whole, and as few as possible drawn over
// each other or cut by the screen's edge. (Labels of planes in one line of sight are drawn over
// each other, nearer in front, as the kit draws them.) The screen is for the planes' labels: when
// none comes on it, or none can be read wherever the device turns, it is not shown.
bool writeARScreen(const Screens& screens, const Ref<KESTAppleMapViewController>& screen, const WriteFunction& write,
    const RunFunction& run)
{
    CLLocationCoordinate2D position = screen->mapView()->centerCoordinate();
    if (screens.center)
        position = CLLocationCoordinate2DMake(screens.center->first, screens.center->second);
    double range = KESTSettingsManager::sharedInstance()->realARRange() * 1000.0;
    double bearing = bearingOfDensestTraffic(position, range);
    faceBearing(position, bearing);
    screen->showAR();
    run(3);
    auto presented = presentedOver(screen);
    auto window = presented ? presented->view()->window() : nullptr;
    // The live planes near the device come from the service; their labels come on the screen
    // once the AR view has placed them, facing the most traffic within its range. Where those
    // lie under the screen's buttons or radar there, they show as the device turns.
    bool written = false;
    if (!presented) {
        written = notShown("ar.png", "the AR button opened nothing");
    } else if (waitForLiveContent(
                   run, "ar.png", "a plane's label on the AR screen", [&] { return placedARLabel(window); })) {
        ARViewScore best;
        bool looked = false;
        for (int step = 0; step < 36; ++step) {
            double candidate = std::fmod(bearing + step * 10.0, 360);
            faceBearing(position, candidate);
            run(0.5);
            ARViewScore score = scoreARView(shownARLabels(window));
            if (!looked || score.readsBetterThan(best)) {
                best = score;
                bearing = candidate;
                looked = true;
            }
        }
        faceBearing(position, bearing);
        run(1);
        if (scoreARView(shownARLabels(window)).readable == 0)
            written = notShown("ar.png", "no plane's label could be read whole on the AR screen, wherever it faced");
        else
            written = write("ar.png");
    }
    dismissPresented(screen, run);
    return written;
}

} // namespace

bool writeScreens(
    const Ref<UIApplication>& app, const Screens& screens, const WriteFunction& writeScreen, const RunFunction& run)
{
    s_notShown.clear();
    // Every step writes through this: no screen is written with an alert over it.
    const WriteFunction write = [&](const std::string& name) { return answerAlerts(name, run) && writeScreen(name); };
    bool ok = true;
    if (screens.intro)
        ok = writeTourPages(app, write, run) && ok;
    // An alert up takes every tap: it is answered before the tour's button is tapped. The map is
    // written once it shows a live plane.
    bool mapShown = answerAlerts("map.png", run) && passFirstRunTour(app, run)
        && waitForPlanesInView(run, "map.png", "on the map");
    ok = mapShown && write("map.png") && ok;

    auto screen = mapScreen();
    CLLocationCoordinate2D startCenter = screen ? screen->mapView()->centerCoordinate() : CLLocationCoordinate2D {};
    if (screens.selectPlane && screen) {
        if (auto plane = planeNearestCenter()) {
            screen->selectAnnotationMakeVisible(std::static_pointer_cast<KESTAnnotation>(plane), true);
            run(3);
            screen->showDetailScreenForAnnotation(plane);
            run(3);
            ok = write("selected.png") && ok;
            if (auto popover = screen->mapViewPOC()) {
                popover->dismissPopoverAnimated(false);
                screen->popoverControllerDidDismissPopover(popover);
            }
            screen->mapView()->setSelectedAnnotations({});
            screen->deselectAnnotation(plane);
        } else {
            ok = notShown("selected.png", "there is no plane on the map to select");
        }
    }
    if (screens.detailScreens && screen) {
        if (auto plane = planeNearestCenter())
            ok = KESTDetailScreensDemo::writeAll(screen, plane, write, run) && ok;
        else
            ok = notShown("detail-overview.png and the other detail screens", "there is no plane on the map");
    }
    if (screens.graphScreens && screen) {
        if (auto plane = planeNearestCenter())
            ok = KESTFlightGraphDemo::write(screen, plane, write, run) && ok;
        else
            ok = notShown("flight-graph.png and chart-crosshair.png", "there is no plane on the map");
    }
    if (screens.mapScreens && screen)
        ok = KESTMapScreensDemo::write(screen, planeNearestCenter(), write, run) && ok;
    if (screens.menuScreens && screen)
        ok = writeMenuScreens(screen, write, run) && ok;
    if (screens.zoomedView && screen) {
        // Around where the map was when the screens began: the steps before may have left it
        // anywhere (the cockpit view follows its plane, out to sea as often as not).
        CLLocationCoordinate2D center = startCenter;
        if (screens.center)
            center = CLLocationCoordinate2DMake(screens.center->first, screens.center->second);
        MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(screen->mapView(), center, 9, false);
        run(4);
        ok = (waitForPlanesInView(run, "zoomed.png", "in the zoomed-in region") && write("zoomed.png")) && ok;
    }
    if (screens.listScreen && screen)
        ok = KESTListScreenDemo::write(screen, write, run) && ok;
    // Before the filter screens, which leave a saved filter active.
    if (screens.arView && screen)
        ok = writeARScreen(screens, screen, write, run) && ok;
    if (screens.filterScreens && screen)
        ok = writeFilterAndAlertScreens(screen, run, write) && ok;
    if (screens.kitScreens && screen)
        ok = writeKitScreens(screen, write, run) && ok;
    bool beyondTheMap = screens.selectPlane || screens.zoomedView || screens.detailScreens || screens.filterScreens
        || screens.menuScreens || screens.arView || screens.listScreen || screens.kitScreens || screens.graphScreens
        || screens.mapScreens;
    if (!screen && beyondTheMap)
        ok = notShown("the screens after map.png", "the map screen is not showing");
    return ok;
}

} // namespace KESTDemoRun
