// The application delegate's entry points for pushes, background fetches and links. They hand
// their work to the live feed (plane searches and polls), the alert manager (the push token),
// the settings and the map screen (chart messages).
#include "app/application/KESTAppDelegate.h"

#include "app/core/KESTAlertManager.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTSettingsManager.h"
#include "app/view-controllers/map/KESTMapContainerViewController.h"
#include "app/view-controllers/map/KESTMapViewController.h"
#include "app/widgets/BlockAlertView.h"
#include "foundation/NSBundle.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "net/NSURL.h"
#include "uikit/UIApplication.h"

#include <memory>

namespace {

// The map screen shown by the root container, if any.
Ref<KESTMapViewController> mapScreenOf(const Ref<UIViewController>& root)
{
    // A null root or one of another type gives a null cast, and so no map screen.
    auto container = std::dynamic_pointer_cast<KESTMapContainerViewController>(root);
    return container ? container->mapViewController() : nullptr;
}

// Calls the platform's handler at most once, whichever path finishes the work.
UIApplicationDelegate::FetchCompletion once(const UIApplicationDelegate::FetchCompletion& completion)
{
    // On the heap because the returned function gets copied into several callbacks, and the copies
    // must share one flag.
    auto called = std::make_shared<std::atomic<bool>>(false);
    return [completion, called](UIBackgroundFetchResult result) {
        // exchange returns the earlier value: the first call sees false and reports, later ones
        // see true and do nothing. An empty completion is skipped.
        if (completion && !called->exchange(true))
            completion(result);
    };
}

} // namespace

void KESTAppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(
    const Ref<UIApplication>&, const Value& token)
{
    KESTAlertManager::sharedInstance()->registerDeviceWithServer(token);
}

// Takes one of three paths: a chart message goes straight to the map, a push outside the active
// state polls silently, and a push in front of the user asks first. Each path ends in the same
// once-only handler.
bool KESTAppDelegate::applicationDidReceiveRemoteNotificationFetchCompletionHandler(
    const Ref<UIApplication>& application, const Value& payload, const FetchCompletion& completion)
{
    auto handler = once(completion);
    Value custom = payload["custom"];
    if (custom.isDictionary() && !custom["chart"].isNil()) {
        std::string message = custom["message"].stringValue();
        // Without a map screen there is neither sound nor message, but the handler below still
        // answers.
        if (auto screen = mapScreenOf(m_mapContainerVC)) {
            playBong();
            screen->chartAlert(message);
        }
        // Nothing was fetched for a chart message; the platform still gets its one answer.
        handler(UIBackgroundFetchResultNoData);
        return true;
    }

    // Nil when the push names no plane; the poll is still made, with that nil search.
    Value search = pushSearch(custom);
    auto feed = KESTLiveDataManager::sharedInstance();
    auto feedHandler = [handler](int32_t result) { handler(static_cast<UIBackgroundFetchResult>(result)); };

    // A missing application object counts as not active, which leads to the silent poll.
    bool active = application && application->applicationState() == UIApplicationStateActive;
    if (!active) {
        feed->performBackgroundFullPollWithSearchAndCompletionHandler(search, feedHandler);
        return true;
    }

    playBong();
    auto alert = BlockAlertView::initWithTitleMessageCancelButtonTitleOtherButtonTitles(NSLocalizedString("Alert"),
        pushAlertMessage(payload["aps"]["alert"]), NSLocalizedString("Cancel"), { NSLocalizedString("View") });
    // The alert may stay up for long, so its callback does not keep the delegate alive.
    Weak<KESTAppDelegate> weak = self<KESTAppDelegate>();
    alert->showWithDismissHandler([weak, search, feedHandler, handler](int32_t, bool isCancel) {
        // Declining fetches nothing, yet the platform still has to be answered.
        if (isCancel) {
            handler(UIBackgroundFetchResultNoData);
            return;
        }
        // Goes through the shared feed, so the poll runs even if the delegate is gone; only
        // bringing the map forward needs it.
        KESTLiveDataManager::sharedInstance()->performBackgroundFullPollWithSearchAndCompletionHandler(
            search, feedHandler);
        auto self = weak.lock();
        if (auto screen = self ? mapScreenOf(self->m_mapContainerVC) : nullptr)
            screen->bringMapToFront();
    });
    return true;
}

bool KESTAppDelegate::applicationPerformFetchWithCompletionHandler(
    const Ref<UIApplication>&, const FetchCompletion& completion)
{
    auto handler = once(completion);
    // A delta poll here, where the push paths ask for a full one.
    KESTLiveDataManager::sharedInstance()->performDeltaPollWithCompletionHandler(
        [handler](int32_t result) { handler(static_cast<UIBackgroundFetchResult>(result)); });
    return true;
}

bool KESTAppDelegate::applicationOpenURLSourceApplicationAnnotation(
    const Ref<UIApplication>&, const std::string& text, const std::string&, const Value&)
{
    // Empty text is caught before parsing; text that does not parse gives null as well.
    auto url = text.empty() ? nullptr : NSURL::URLWithString(text);
    if (!url)
        return false;
    std::string scheme = url->scheme();
    // Addresses with other schemes are accepted without being acted on.
    if (scheme == "vxvolantrix" || scheme == "vxvolantrixbeta")
        parseURLForLaunch(url);
    return true;
}

void KESTAppDelegate::parseURLForLaunch(const Ref<NSURL>& url)
{
    if (!url)
        return;
    // The keys are handled independently, so one link may carry several.
    // "flight=BAW12&markerdebug=1" starts a full poll for callsign "BAW12" and stores the text
    // "1", not a boolean, under kMarkerDebug.
    Value query = parseQueryString(url->query());
    if (Value flight = query["flight"]; !flight.isNil())
        KESTLiveDataManager::sharedInstance()->performFullPollWithSearch(
            Value::dictionary({ { Value("callsign"), flight } }));
    if (Value debug = query["markerdebug"]; !debug.isNil())
        KESTSettingsManager::sharedInstance()->setValueForSetting(debug, "kMarkerDebug");
    if (Value filter = query["addfilter"]; !filter.isNil())
        NSLog("%@", filter.stringValue());
}
