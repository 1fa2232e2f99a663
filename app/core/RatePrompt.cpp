/*
 * Counts uses and significant events of the running build in the user defaults and, once the
 * thresholds are passed and the network is reachable, asks the user to rate the application.
 * Launches, returns to the foreground and events go through countAndRate to a serial queue, which
 * counts, checks and then hands the alert to the main queue. The answer arrives in
 * alertViewDidDismissWithButtonIndex, which stores a refusal or a reminder date or calls rateApp;
 * the next check reads those stored values back. Configuration, the state of the store sheet and
 * the shared instance sit behind s_lock, and closeModal undoes what presenting the sheet changed.
 */
#include "app/core/RatePrompt.h"

#include "app/core/KESTServiceEndpoints.h"
#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/NSBundle.h"
#include "foundation/NSLog.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSString.h"
#include "foundation/NSUserDefaults.h"
#include "net/DownloadLimits.h"
#include "net/NSURL.h"
#include "net/NSURLConnection.h"
#include "net/NSURLRequest.h"
#include "sysconfig/SCNetworkReachability.h"
#include "uikit/UIApplication.h"
#include "uikit/UIDevice.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"

#include <netinet/in.h>

#include <mutex>

VX_REGISTER_CLASS(RatePrompt);

namespace {

struct Settings {
    std::string appId;
    double daysUntilPrompt = 30.0;
    // The count must be greater than this, so 20 lets the prompt appear from the twenty-first
    // counted use.
    int32_t usesUntilPrompt = 20;
    // With -1 even a count of zero is greater, so events hold nothing back until a caller sets a
    // threshold.
    int32_t significantEventsUntilPrompt = -1;
    // In days, like daysUntilPrompt, and measured from the moment the user asked to be reminded.
    double timeBeforeReminding = 1.0;
    // Besides logging, this makes ratingConditionsHaveBeenMet answer true at once, whatever is
    // stored.
    bool debug = false;
    bool usesAnimation = true;
    bool alwaysUseMainBundle = false;
    // State rather than configuration: set together with statusBarStyle once the store sheet is
    // up, and cleared by closeModal.
    bool modalOpen = false;
    int32_t statusBarStyle = 0;
    std::weak_ptr<RatePromptDelegate> delegate;
};

// Answers the network test's request and ignores what it hears.
class NetworkProbe : public NSObject, public NSURLConnectionDelegate {
    VX_OBJECT(NetworkProbe, NSObject)
public:
    explicit NetworkProbe(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<NetworkProbe> init() { return make<NetworkProbe>(); }
};

// Guards s_settings and s_instance. It is not recursive, so code holding it must not call
// settings(), debug() or sharedInstance(), which take it again and would deadlock.
std::mutex s_lock;
Settings s_settings;
Ref<RatePrompt> s_instance;

// Returns a copy, so a caller sees values from one moment and can go on to call other code without
// holding the lock.
Settings settings()
{
    std::lock_guard guard(s_lock);
    return s_settings;
}

constexpr const char* kCurrentVersion = "kRatePromptCurrentVersion";
constexpr const char* kFirstUseDate = "kRatePromptFirstUseDate";
constexpr const char* kUseCount = "kRatePromptUseCount";
constexpr const char* kSignificantEventCount = "kRatePromptSignificantEventCount";
constexpr const char* kRatedCurrentVersion = "kRatePromptRatedCurrentVersion";
constexpr const char* kDeclinedToRate = "kRatePromptDeclinedToRate";
constexpr const char* kReminderRequestDate = "kRatePromptReminderRequestDate";

// Counters are tied to CFBundleVersion, the build number, so a new build starts afresh even if the
// version shown to users stays the same.
std::string buildVersion()
{
    return NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion").stringValue();
}

double now()
{
    return Clock::wallTime();
}

std::string localized(const std::string& key)
{
    return RatePrompt::bundle()->localizedStringForKey(key, "", "RatePromptLocalizable");
}

std::string displayName()
{
    auto bundle = NSBundle::mainBundle();
    Value localizedInfo = bundle->localizedInfoDictionary();
    // The localized name wins; the plain Info.plist entry is the fallback, and an empty string
    // results when neither is a string.
    Value name = localizedInfo.isDictionary() ? localizedInfo["CFBundleDisplayName"] : Value();
    if (!name.isString())
        name = bundle->objectForInfoDictionaryKey("CFBundleDisplayName");
    return name.isString() ? name.stringValue() : std::string();
}

bool systemIsAtLeast7()
{
    // atof stops at the second dot, so "7.1.2" is read as 7.1 and passes, while "6.1.3" is read as
    // 6.1 and does not.
    return std::atof(UIDevice::currentDevice()->systemVersion().c_str()) >= 7.0;
}

} // namespace

Ref<RatePrompt> RatePrompt::sharedInstance()
{
    std::lock_guard guard(s_lock);
    if (!s_instance) {
        s_instance = make<RatePrompt>();
        s_instance->m_openInAppStore = systemIsAtLeast7();
        // Read straight from s_settings because the lock is already held here; settings() would
        // block on it.
        s_instance->m_delegate = s_settings.delegate;
        // Registered only when an instance is created, so later calls of sharedInstance add no
        // further observers.
        NSNotificationCenter::defaultCenter()->addObserverForName(UIApplicationWillResignActiveNotification, nullptr,
            nullptr, [](const Ref<NSNotification>&) { RatePrompt::appWillResignActive(); });
    }
    return s_instance;
}

void RatePrompt::setAppId(const std::string& appId)
{
    std::lock_guard guard(s_lock);
    s_settings.appId = appId;
}
std::string RatePrompt::appId()
{
    return settings().appId;
}
void RatePrompt::setDaysUntilPrompt(double days)
{
    std::lock_guard guard(s_lock);
    s_settings.daysUntilPrompt = days;
}
double RatePrompt::daysUntilPrompt()
{
    return settings().daysUntilPrompt;
}
void RatePrompt::setUsesUntilPrompt(int32_t uses)
{
    std::lock_guard guard(s_lock);
    s_settings.usesUntilPrompt = uses;
}
int32_t RatePrompt::usesUntilPrompt()
{
    return settings().usesUntilPrompt;
}
void RatePrompt::setSignificantEventsUntilPrompt(int32_t events)
{
    std::lock_guard guard(s_lock);
    s_settings.significantEventsUntilPrompt = events;
}
int32_t RatePrompt::significantEventsUntilPrompt()
{
    return settings().significantEventsUntilPrompt;
}
void RatePrompt::setTimeBeforeReminding(double days)
{
    std::lock_guard guard(s_lock);
    s_settings.timeBeforeReminding = days;
}
double RatePrompt::timeBeforeReminding()
{
    return settings().timeBeforeReminding;
}
void RatePrompt::setDebug(bool debug)
{
    std::lock_guard guard(s_lock);
    s_settings.debug = debug;
}
bool RatePrompt::debug()
{
    return settings().debug;
}

void RatePrompt::resetForTesting()
{
    std::lock_guard guard(s_lock);
    s_settings = Settings();
    s_instance = nullptr;
}

void RatePrompt::setDelegate(std::weak_ptr<RatePromptDelegate> delegate)
{
    std::lock_guard guard(s_lock);
    s_settings.delegate = delegate;
    // An instance made before the delegate was set hears it too.
    if (s_instance)
        s_instance->m_delegate = std::move(delegate);
}

void RatePrompt::appLaunched(bool canPromptForRating)
{
    sharedInstance()->countAndRate(false, canPromptForRating);
}

void RatePrompt::userDidSignificantEvent(bool canPromptForRating)
{
    sharedInstance()->countAndRate(true, canPromptForRating);
}

void RatePrompt::countAndRate(bool significantEvent, bool canPromptForRating)
{
    // Off the main thread, one count at a time: two counts running side by side would each read
    // the stored count and write back the same next value, losing a use.
    static const dispatch_queue_t s_countingQueue
        = dispatch_queue_create("com.kestravon.volantrix.rateprompt", DISPATCH_QUEUE_SERIAL);
    // The queued block holds this strong reference, so the instance lives until its count has been
    // made.
    auto instance = self<RatePrompt>();
    dispatch_async(s_countingQueue, [instance, significantEvent, canPromptForRating] {
        if (significantEvent)
            instance->incrementSignificantEventAndRate(canPromptForRating);
        else
            instance->incrementAndRate(canPromptForRating);
    });
}

void RatePrompt::appEnteredForeground(bool canPromptForRating)
{
    appLaunched(canPromptForRating);
}

namespace {

// Counts one use or one significant event of the running build. The first count of a new build
// starts every counter, date and flag afresh: a use dates the first use now, an event leaves it
// for the next counted use.
void countForBuild(bool significantEvent)
{
    const char* counter = significantEvent ? kSignificantEventCount : kUseCount;
    auto defaults = NSUserDefaults::standardUserDefaults();
    std::string version = buildVersion();
    Value tracked = defaults->objectForKey(kCurrentVersion);
    // With no build recorded yet, the running one is taken as tracked. The first count ever
    // therefore goes through the same-build branch, where absent defaults read as zero and the
    // counter becomes 1.
    std::string trackedVersion = tracked.isString() ? tracked.stringValue() : version;
    if (!tracked.isString())
        defaults->setObjectForKey(Value(version), kCurrentVersion);
    if (RatePrompt::debug())
        NSLog("RATEPROMPT Tracking version: %@", trackedVersion);
    if (trackedVersion == version) {
        // Zero stands for "not dated yet". Whichever count finds it so, use or event, sets the
        // date, and later counts leave it alone.
        if (defaults->doubleForKey(kFirstUseDate) == 0)
            defaults->setDouble(now(), kFirstUseDate);
        int32_t count = defaults->integerForKey(counter) + 1;
        defaults->setInteger(count, counter);
        if (RatePrompt::debug())
            NSLog(
                significantEvent ? "RATEPROMPT Significant event count: %@" : "RATEPROMPT Use count: %@", Value(count));
    } else {
        // The new build is recorded along with the reset; without it each following count would
        // see a changed build again and start over.
        defaults->setObjectForKey(Value(version), kCurrentVersion);
        defaults->setDouble(significantEvent ? 0 : now(), kFirstUseDate);
        defaults->setInteger(significantEvent ? 0 : 1, kUseCount);
        defaults->setInteger(significantEvent ? 1 : 0, kSignificantEventCount);
        // Clearing both answers lets a user who rated or declined an earlier build be asked again
        // for this one.
        defaults->setBool(false, kRatedCurrentVersion);
        defaults->setBool(false, kDeclinedToRate);
        defaults->setDouble(0, kReminderRequestDate);
    }
    defaults->synchronize();
}

} // namespace

void RatePrompt::incrementUseCount()
{
    countForBuild(false);
}

// Each test can only veto, so all must pass. The dates are in seconds and the limits in days,
// hence the factor 86400: the default 30 days are 2,592,000 seconds since the first use.
bool RatePrompt::ratingConditionsHaveBeenMet() const
{
    Settings current = settings();
    if (current.debug)
        return true;
    auto defaults = NSUserDefaults::standardUserDefaults();
    double time = now();
    if (time - defaults->doubleForKey(kFirstUseDate) < current.daysUntilPrompt * 86400)
        return false;
    if (!(defaults->integerForKey(kUseCount) > current.usesUntilPrompt))
        return false;
    if (!(defaults->integerForKey(kSignificantEventCount) > current.significantEventsUntilPrompt))
        return false;
    if (defaults->boolForKey(kDeclinedToRate) || defaults->boolForKey(kRatedCurrentVersion))
        return false;
    // Without a reminder request the stored date reads as zero, which puts it decades back, so
    // this test passes. After "Remind me later" it holds the prompt off for one day by default.
    if (time - defaults->doubleForKey(kReminderRequestDate) < current.timeBeforeReminding * 86400)
        return false;
    return true;
}

void RatePrompt::incrementSignificantEventCount()
{
    countForBuild(true);
}

bool RatePrompt::userHasDeclinedToRate() const
{
    return NSUserDefaults::standardUserDefaults()->boolForKey(kDeclinedToRate);
}

bool RatePrompt::userHasRatedCurrentVersion() const
{
    return NSUserDefaults::standardUserDefaults()->boolForKey(kRatedCurrentVersion);
}

// Combines the system's reachability flags with whether a connection object could be made. It does
// not wait for the request to succeed, so true means a network seems available, not that a server
// answered.
bool RatePrompt::connectedToNetwork()
{
    // The all-zero address asks about network access in general rather than about one particular
    // host.
    sockaddr_in zero {};
    zero.sin_family = AF_INET;
    auto reachability = SCNetworkReachabilityCreateWithAddress(nullptr, reinterpret_cast<const sockaddr*>(&zero));
    SCNetworkReachabilityFlags flags = 0;
    // The null check comes first, so the flags are only asked for when a reachability object
    // exists. On either failure the method answers false and sends no request.
    if (!reachability || !SCNetworkReachabilityGetFlags(reachability, &flags)) {
        NSLog("Error. Could not recover network reachability flags");
        return false;
    }
    // A throw-away request for a public page; its answer is never looked at.
    Ref<NSURLConnection> connection;
    if (auto url = NSURL::URLWithString(KESTServiceEndpoints::productSiteBaseURL())) {
        // The last argument keeps the connection from starting at once: it has to be scheduled on
        // its run loop before start() is called.
        connection = NSURLConnection::initWithRequestDelegateStartImmediately(
            DownloadLimit::limited(
                NSURLRequest::requestWithURLCachePolicyTimeoutInterval(url, NSURLRequestCachePolicy(1), 20.0),
                DownloadLimit::kServiceAnswer),
            NetworkProbe::init(), false);
        if (connection) {
            // Heard on the main run loop, which always runs, rather than on this worker thread's.
            connection->scheduleInRunLoopForMode(NSRunLoop::mainRunLoop(), NSDefaultRunLoopMode);
            connection->start();
        }
    }
    // An address that still needs a connection to be set up does not count as reachable. Reachable
    // plus connection-required thus gives false here, and only the transient flag can still turn
    // the answer to true.
    bool reachable
        = (flags & kSCNetworkReachabilityFlagsReachable) && !(flags & kSCNetworkReachabilityFlagsConnectionRequired);
    bool transient = flags & kSCNetworkReachabilityFlagsTransientConnection;
    return (reachable || transient) && connection;
}

void RatePrompt::incrementSignificantEventAndRate(bool canPromptForRating)
{
    incrementSignificantEventCount();
    // The order matters: the network test sends a request, so it comes last and runs only when
    // prompting is allowed and the stored conditions are met.
    if (canPromptForRating && ratingConditionsHaveBeenMet() && connectedToNetwork()) {
        // Counting happens on the serial queue, but the alert is user interface and must be shown
        // on the main one. The weak reference lets the block do nothing if the instance has gone
        // by then.
        Weak<RatePrompt> weak = self<RatePrompt>();
        dispatch_async(dispatch_get_main_queue(), [weak] {
            if (auto prompt = weak.lock())
                prompt->showRatingAlert();
        });
    }
}

void RatePrompt::incrementAndRate(bool canPromptForRating)
{
    incrementUseCount();
    // Conditions are checked after the count, so the use just counted can be the one that passes
    // the threshold.
    if (canPromptForRating && ratingConditionsHaveBeenMet() && connectedToNetwork()) {
        Weak<RatePrompt> weak = self<RatePrompt>();
        dispatch_async(dispatch_get_main_queue(), [weak] {
            if (auto prompt = weak.lock())
                prompt->showRatingAlert();
        });
    }
}

void RatePrompt::showRatingAlert()
{
    std::string name = displayName();
    std::string rate = NSString::stringWithFormat(localized("Rate %@"), name);
    // The button order is a contract with alertViewDidDismissWithButtonIndex: the cancel button
    // "No, Thanks" is 0, the rate button 1 and "Remind me later" 2. Reordering them here means
    // changing the cases there.
    m_ratingAlert = UIAlertView::initWithTitle(rate,
        NSString::stringWithFormat(
            localized("If you enjoy using %@, would you mind taking a moment to rate it? It won't take more "
                      "than a minute. Thanks for your support!"),
            name),
        this, self<RatePrompt>(), localized("No, Thanks"), { rate, localized("Remind me later") });
    m_ratingAlert->show();
    if (auto listener = delegate())
        listener->ratePromptDidDisplayAlert(self<RatePrompt>());
}

void RatePrompt::hideRatingAlert()
{
    if (!m_ratingAlert || !m_ratingAlert->isVisible())
        return;
    if (debug())
        NSLog("RATEPROMPT Hiding Alert");
    // The index -1 belongs to no button and falls into the default case of the dismissal handler,
    // so hiding the alert is not stored as an answer and the user can be asked again.
    m_ratingAlert->dismissWithClickedButtonIndexAnimated(-1, false);
}

void RatePrompt::appWillResignActive()
{
    if (debug())
        NSLog("RATEPROMPT appWillResignActive");
    sharedInstance()->hideRatingAlert();
}

// Asks without counting and without looking at days, uses, events or the reminder date; only an
// earlier refusal or rating stops it. It shows the alert directly instead of dispatching it, so it
// has to be called on the main thread.
void RatePrompt::showPrompt()
{
    auto prompt = sharedInstance();
    if (prompt->connectedToNetwork() && !prompt->userHasDeclinedToRate() && !prompt->userHasRatedCurrentVersion())
        prompt->showRatingAlert();
}

void RatePrompt::setUsesAnimation(bool animated)
{
    std::lock_guard guard(s_lock);
    s_settings.usesAnimation = animated;
}

void RatePrompt::setAlwaysUseMainBundle(bool always)
{
    std::lock_guard guard(s_lock);
    s_settings.alwaysUseMainBundle = always;
}

void RatePrompt::setOpenInAppStore(bool open)
{
    sharedInstance()->m_openInAppStore = open;
}

bool RatePrompt::modalOpen()
{
    return settings().modalOpen;
}

Ref<NSBundle> RatePrompt::bundle()
{
    // Looks for the component's own resource bundle inside the main one and falls back to the main
    // bundle when it is absent or cannot be opened, so localized() has a bundle to ask either way.
    auto main = NSBundle::mainBundle();
    if (settings().alwaysUseMainBundle)
        return main;
    auto path = main->pathForResource("RatePrompt", "bundle");
    if (path) {
        if (auto own = NSBundle::bundleWithPath(*path))
            return own;
    }
    return main;
}

// Follows the chain of presented controllers to its end, since a controller that already presents
// another cannot present a second. A null controller comes back as null.
Ref<UIViewController> RatePrompt::topMostViewController(const Ref<UIViewController>& controller)
{
    auto top = controller;
    while (top && top->presentedViewController())
        top = top->presentedViewController();
    return top;
}

Ref<UIViewController> RatePrompt::getRootViewController()
{
    auto application = UIApplication::sharedApplication();
    if (!application)
        return nullptr;
    auto window = application->keyWindow();
    // The key window may be an alert or another overlay at a higher level; presenting from it
    // would be wrong, so the first window at the normal level is taken instead.
    if (!window || window->windowLevel() != UIWindowLevelNormal) {
        window = nullptr;
        for (const auto& candidate : application->windows()) {
            if (candidate->windowLevel() == UIWindowLevelNormal) {
                window = candidate;
                break;
            }
        }
    }
    if (!window)
        return nullptr;
    // A view that is a controller's root view has that controller as its next responder, which is
    // how the controller is found from the window's subviews. The first match is followed to its
    // topmost presented controller.
    for (const auto& subview : window->subviews()) {
        if (auto controller = std::dynamic_pointer_cast<UIViewController>(subview->nextResponder()))
            return topMostViewController(controller);
    }
    return nullptr;
}

void RatePrompt::closeModal()
{
    // Works from a copy because the interface calls below must run without the lock: the
    // dismissal's completion calls sharedInstance(), which takes it.
    Settings current = settings();
    if (!current.modalOpen)
        return;
    auto application = UIApplication::sharedApplication();
    if (application)
        application->setStatusBarStyleAnimated(UIStatusBarStyle(current.statusBarStyle), current.usesAnimation);
    {
        // Cleared before the dismissal begins, so a second call in the meantime returns early.
        std::lock_guard guard(s_lock);
        s_settings.modalOpen = false;
    }
    auto window = application ? application->keyWindow() : nullptr;
    auto root = window ? window->rootViewController() : nullptr;
    // If nothing is presented, the topmost controller is the root itself, which must not be
    // dismissed; the comparison leaves it alone.
    if (auto sheet = topMostViewController(root); sheet && sheet != root) {
        bool animated = current.usesAnimation;
        sheet->dismissViewControllerAnimatedCompletion(animated, [animated] {
            if (auto listener = sharedInstance()->delegate())
                listener->ratePromptDidDismissModalViewAnimated(RatePrompt::classObject(), animated);
        });
    }
    std::lock_guard guard(s_lock);
    s_settings.statusBarStyle = 0;
}

void RatePrompt::alertViewDidDismissWithButtonIndex(const Ref<UIAlertView>&, int32_t buttonIndex)
{
    auto defaults = NSUserDefaults::standardUserDefaults();
    auto protectedThis = self<RatePrompt>();
    // Answers are written out before the delegate hears of them, so a listener that queries the
    // instance already sees the new state.
    switch (buttonIndex) {
    case 0:
        defaults->setBool(true, kDeclinedToRate);
        defaults->synchronize();
        if (auto listener = delegate())
            listener->ratePromptDidDeclineToRate(protectedThis);
        break;
    case 1:
        rateApp();
        if (auto listener = delegate())
            listener->ratePromptDidOptToRate(protectedThis);
        break;
    case 2:
        // Only the date is stored, and neither flag is set, so prompting resumes by itself once
        // timeBeforeReminding has passed.
        defaults->setDouble(now(), kReminderRequestDate);
        defaults->synchronize();
        if (auto listener = delegate())
            listener->ratePromptDidOptToRemindLater(protectedThis);
        break;
    default:
        break;
    }
}

void RatePrompt::rateApp()
{
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Choosing to rate is what counts, not what the user then does in the store. The flag stops
    // further prompts until a new build resets it.
    defaults->setBool(true, kRatedCurrentVersion);
    defaults->synchronize();
    auto prompt = sharedInstance();
    // Systems below 7 get the store sheet inside the application by default and later ones follow
    // a link out of it; setOpenInAppStore overrides that choice.
    if (!prompt->m_openInAppStore) {
        auto sheet = SKStoreProductViewController::init();
        sheet->loadProductWithParametersCompletionBlock(
            Value::dictionary({ { SKStoreProductParameterITunesItemIdentifier, Value(std::atoi(appId().c_str())) } }),
            nullptr);
        sheet->setDelegate(prompt.get(), prompt);
        auto presenter = getRootViewController();
        if (!presenter)
            return;
        bool animated = settings().usesAnimation;
        if (auto listener = prompt->delegate())
            listener->ratePromptWillPresentModalViewAnimated(prompt, animated);
        // State is recorded in the completion, so modalOpen becomes true only when the sheet is
        // really up and closeModal has something to close.
        presenter->presentViewControllerAnimatedCompletion(sheet, animated, [animated] {
            auto application = UIApplication::sharedApplication();
            std::lock_guard guard(s_lock);
            s_settings.modalOpen = true;
            if (application) {
                // The present style must be saved before the next line replaces it, or closeModal
                // would have nothing to restore.
                s_settings.statusBarStyle = int32_t(application->statusBarStyle());
                application->setStatusBarStyleAnimated(UIStatusBarStyle(1), animated);
            }
        });
        return;
    }
    std::string link = systemIsAtLeast7() ? "itms-apps://apps.store.invalid/app/idAPP_ID"
                                          : "itms-apps://apps.store.invalid/WebObjects/MZStore.woa/wa/"
                                            "viewContentsUserReviews?type=Purple+Software&id=APP_ID";
    // Both templates contain the six-character placeholder, so find always succeeds and replace
    // cannot throw for a missing position. With the id 12345, "idAPP_ID" becomes "id12345".
    link.replace(link.find("APP_ID"), 6, appId());
    if (auto application = UIApplication::sharedApplication())
        application->openURL(link);
}
