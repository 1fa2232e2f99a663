/*
 * Brings up the screen and the data stack at launch, then starts and stops the live feed and the
 * message poller as the application gains and loses focus. Launch asks for managedObjectContext()
 * first, which builds the chain on demand: model, coordinator with its store, then context. That
 * one context goes to the managers and the map screen before this class starts a poll or an alert
 * sync. The remaining set-up waits in finishLaunching, so the launch call can return first. A
 * store rebuilt from a damaged file leaves its incomplete entities in m_entitiesLostWithStore,
 * which addDefaultBookmarks reads later to decide whether the starter bookmarks go in again.
 */
#include "app/application/KESTAppDelegate.h"

#include "app/core/KESTAlertManager.h"
#include "app/core/KESTAnalyticsManager.h"
#include "app/core/KESTCoreDataMigrator.h"
#include "app/core/KESTFilterDataManager.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTMessagingManager.h"
#include "app/core/KESTOneTimeInsert.h"
#include "app/core/KESTSettingsManager.h"
#include "app/core/RatePrompt.h"
#include "app/view-controllers/common/KESTWebViewController.h"
#include "app/view-controllers/map/KESTAppleMapViewController.h"
#include "app/view-controllers/map/KESTMapContainerViewController.h"
#include "app/widgets/ScreenshotCapture.h"
#include "coredata/NSEntityDescription.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSManagedObject.h"
#include "foundation/Dispatch.h"
#include "foundation/NSTimeZone.h"
#include "foundation/NSUserDefaults.h"
#include "media/AudioServices.h"
#include "net/NSURLCache.h"
#include "sdk/HBRCrashManager.h"
#include "sdk/HBRHarborManager.h"
#include "uikit/UIAlertView.h"
#include "uikit/UILocalNotification.h"
#include "uikit/UIScreen.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"

#include "coredata/NSManagedObjectContext.h"
#include "coredata/NSManagedObjectModel.h"
#include "coredata/NSPersistentStore.h"
#include "coredata/NSPersistentStoreCoordinator.h"
#include "foundation/Clock.h"
#include "foundation/NSBundle.h"
#include "foundation/NSError.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/Sandbox.h"

#include <algorithm>

// main hands the launcher this class by name, not as an object, so it has to be creatable from its
// name.
VX_REGISTER_CREATABLE_CLASS(KESTAppDelegate);

namespace {

// A starter bookmark, in degrees with north and east positive: Los Angeles at -118.52 lies west of
// Greenwich.
struct DefaultBookmark {
    const char* name;
    // The spans are extents in degrees, not end coordinates: London's 0.71 by 0.88 is a city view,
    // São Paulo's 22.054 by 14.0625 a regional one.
    double lat, lon, latspan, lonspan;
};

// Copied into the store once and then left to the user: editing a row here changes new
// installations, not the bookmarks of a store already filled. Names are saved as written, without
// a string-table lookup.
const DefaultBookmark kDefaultBookmarks[] = {
    { "Amsterdam, Netherlands", 52.25, 4.75, 0.7, 0.88 },
    { "London, UK", 51.47, -0.43, 0.71, 0.88 },
    { "Los Angeles, USA", 34.01, -118.52, 7.59, 7.03 },
    { "Melbourne, Australia", -38.109, 144.822, 7.18, 7.03 },
    { "New York City, USA", 40.398, -73.671, 4.5845, 3.515625 },
    { "São Paulo, Brazil", -22.999, -46.4625, 22.054, 14.0625 },
    { "Hong Kong", 22.1722, 114.087, 5.57, 3.51625 },
    { "Dubai, UAE", 25.295, 54.598, 10.873, 7.03125 },
};

// The product's store identifier, given to the rating prompt.
constexpr const char* kStoreIdentifier = "900000017";
// The crash kit's application identifiers.
constexpr const char* kBetaIdentifier = "a41f07c2e98d3b56f10e7ac42d9b6853";
constexpr const char* kLiveIdentifier = "7c3e952d0fb84a16e2c9d07b1a64f3e8";

} // namespace

KESTAppDelegate::KESTAppDelegate(Passkey key)
    : NSObject(key)
{
}

Ref<KESTAppDelegate> KESTAppDelegate::init()
{
    return make<KESTAppDelegate>();
}

bool KESTAppDelegate::applicationDidFinishLaunchingWithOptions(const Ref<UIApplication>&, const Value&)
{
    // The first call builds the whole stack, so a store problem shows up here. It may be null when
    // the data model cannot be loaded; launch goes on with that null context.
    auto context = managedObjectContext();
    KESTFilterDataManager::sharedInstance()->setManagedObjectContext(context);
    KESTLiveDataManager::sharedInstance()->setManagedObjectContext(context);
    KESTAlertManager::sharedInstance()->setManagedObjectContext(context);
    // The feed hands over string-table keys, not finished texts; they are looked up when the alert
    // is shown.
    KESTLiveDataManager::setAlertPresenter(
        [](const std::string& title, const std::string& message, const std::string& button) {
            auto bundle = NSBundle::mainBundle();
            UIAlertView::initWithTitle(bundle->localizedStringForKey(title, "", ""),
                bundle->localizedStringForKey(message, "", ""), nullptr, {},
                bundle->localizedStringForKey(button, "", ""), {})
                ->show();
        });

    m_window = UIWindow::initWithFrame(UIScreen::mainScreen()->bounds());
    m_window->makeKeyAndVisible();
    auto container = KESTMapContainerViewController::initWithNibNameBundle({}, nullptr);
    // The same object as the window's root controller. The push handlers later cast this member
    // back to the container type to reach the map screen.
    m_mapContainerVC = container;
    m_window->setRootViewController(container);
    auto mapScreen = KESTAppleMapViewController::initWithNibNameBundle({}, nullptr);
    // Set before the container shows the map, so the screen has its data source by the time it
    // becomes visible.
    mapScreen->setManagedObjectContext(context);
    container->setVisibleMapController(mapScreen);

    RatePrompt::setAppId(kStoreIdentifier);
    RatePrompt::setDaysUntilPrompt(3.0);
    RatePrompt::setUsesUntilPrompt(10);
    RatePrompt::setSignificantEventsUntilPrompt(-1);
    RatePrompt::setTimeBeforeReminding(3.0);
    RatePrompt::appLaunched(true);
    RatePrompt::setDebug(false);

    // The block holds a strong reference, so the delegate outlives the wait in the queue.
    auto self = this->self<KESTAppDelegate>();
    dispatch_async(dispatch_get_main_queue(), [self] { self->finishLaunching(); });
    return true;
}

// The deferred half of launch. Order matters in two places: the crash kit is fully configured
// before it starts, and the older store is migrated before the starter bookmarks are considered.
void KESTAppDelegate::finishLaunching()
{
    // 4 MiB in memory (4 * 1024 * 1024) and 20 MiB on disk.
    NSURLCache::setSharedURLCache(NSURLCache::initWithMemoryCapacityDiskCapacityDiskPath(4194304, 20971520, {}));
    KESTAnalyticsManager::sharedInstance()->startAnalytics();
    KESTAlertManager::sharedInstance()->syncAlerts();
    auto application = UIApplication::sharedApplication();
    // In seconds: at least 15 minutes between background fetches, which arrive at
    // applicationPerformFetchWithCompletionHandler.
    application->setMinimumBackgroundFetchInterval(900.0);
    // 6 is the sound bit (2) plus the alert bit (4); the badge bit (1) is not requested.
    application->registerForRemoteNotificationTypes(UIRemoteNotificationType(6));
    auto harbor = HBRHarborManager::sharedHarborManager();
    // The kit's crash uploads, feedback and update checks go to the services the application was
    // given, never to the kit's built-in address.
    harbor->setServerURL(KESTLiveDataManager::serviceBaseURL());
    // The delegate goes in twice: as a plain interface pointer, which owns nothing, and as a Ref
    // to the same object.
    harbor->configureWithBetaIdentifierLiveIdentifierDelegate(kBetaIdentifier, kLiveIdentifier, this, self<NSObject>());
    // Set between configuring and starting, so the kit starts with automatic sending already
    // chosen.
    if (auto crashManager = harbor->crashManager())
        crashManager->setCrashManagerStatus(HBRCrashManagerStatusAutoSend);
    harbor->startManager();
    // Comes before addDefaultBookmarks because bookmarksLostWithStore counts the rows of this same
    // context, and bookmarks brought over from the older store should count.
    migrateOldCoreDataStore();
    addDefaultBookmarks();
}

// Runs at launch and again after each interruption. The full poll is asked for at once rather than
// left to the timer, whose ticks stop in applicationWillResignActive.
void KESTAppDelegate::applicationDidBecomeActive(const Ref<UIApplication>&)
{
    auto feed = KESTLiveDataManager::sharedInstance();
    feed->startUpdateTimer();
    feed->performFullPoll();
    // Goes through the accessor, since messagingManagerDidClose may have emptied the member since
    // the last activation.
    messagingManager()->fetchLatestMessage();
}

void KESTAppDelegate::applicationWillEnterForeground(const Ref<UIApplication>&)
{
    RatePrompt::appEnteredForeground(true);
}

Ref<KESTMessagingManager> KESTAppDelegate::messagingManager()
{
    if (!m_messagingManager)
        m_messagingManager = KESTMessagingManager::initWithDelegate(this, self<NSObject>());
    return m_messagingManager;
}

void KESTAppDelegate::messagingManageRequestedLaunchOfURLWithCloseButtonAndTimeOut(
    const Ref<NSURL>& url, bool withCloseButton, int32_t timeOut)
{
    // The web screen takes the time-out before the close-button flag, the reverse of this method's
    // own parameter order.
    auto page = KESTWebViewController::initWithNibNameBundleWithURLCloseEnableDelayWithCloseButton(
        "KESTWebViewController", nullptr, url, timeOut, withCloseButton);
    // Without a window or a root screen the page is dropped and nothing is shown.
    if (auto root = m_window ? m_window->rootViewController() : nullptr)
        root->presentViewControllerAnimatedCompletion(page, true, nullptr);
}

void KESTAppDelegate::messagingManagerDidClose()
{
    m_messagingManager = nullptr;
}

void KESTAppDelegate::playBong()
{
    auto url = NSBundle::mainBundle()->URLForResource("cabinbong", "aiff");
    SystemSoundID sound = 0;
    // Zero is the audio service's success status; a missing file or a failed creation skips the
    // sound only.
    if (url && AudioServicesCreateSystemSoundID(*url, &sound) == 0)
        AudioServicesPlaySystemSound(sound);
    // Outside the condition, so the vibration does not depend on the sound file.
    AudioServicesPlaySystemSound(kSystemSoundID_Vibrate);
}

void KESTAppDelegate::localNag()
{
    auto application = UIApplication::sharedApplication();
    if (!application)
        return;
    // Cancelling first keeps a single reminder pending: each call pushes it back instead of adding
    // another.
    application->cancelAllLocalNotifications();
    auto bundle = NSBundle::mainBundle();
    auto notification = UILocalNotification::init();
    // 60 days in seconds: 60 * 86400 = 5184000.
    notification->setFireDate(Clock::wallTime() + 5184000);
    notification->setAlertBody(
        bundle->localizedStringForKey("Volantrix has great new coverage, why not check it out?", "", ""));
    notification->setAlertAction(bundle->localizedStringForKey("Show", "", ""));
    notification->setSoundName("cabinbong.aiff");
    notification->setTimeZone(NSTimeZone::defaultTimeZone());
    // After the first firing it comes back monthly until the next call cancels it.
    notification->setRepeatInterval(NSCalendarUnitMonth);
    application->scheduleLocalNotification(notification);
}

void KESTAppDelegate::userDidTakeScreenshot(const Ref<NSNotification>&)
{
    ScreenshotCapture::takeScreenshotToCameraRoll();
}

// The counterpart of applicationDidBecomeActive: the periodic updates run only while the
// application is active.
void KESTAppDelegate::applicationWillResignActive(const Ref<UIApplication>&)
{
    KESTLiveDataManager::sharedInstance()->stopUpdateTimer();
}

void KESTAppDelegate::applicationWillTerminate(const Ref<UIApplication>&)
{
    // Written only on an orderly end. main clears the same key before a run that has to show the
    // tour.
    KESTSettingsManager::sharedInstance()->setValueForSetting(Value(true), "kHasShownIntroView");
}

void KESTAppDelegate::migrateOldCoreDataStore()
{
    // The migrator checks the flag and the older file itself, so without either nothing is
    // opened and the check repeats on the next launch.
    KESTCoreDataMigrator::migrateOldStoreIfNeededIntoContext(managedObjectContext());
}

// Needs both signs: bookmarks among the incomplete entities and none in the store now. If 2 of 5
// bookmarks were recovered, the count is 2 and the answer is false, so the starter set is not
// mixed in with what the user still has.
bool KESTAppDelegate::bookmarksLostWithStore()
{
    // Asked for before the list is read: opening the store is what fills m_entitiesLostWithStore.
    auto context = managedObjectContext();
    const auto& lost = m_entitiesLostWithStore;
    return context && std::find(lost.begin(), lost.end(), "KESTBookmark") != lost.end()
        && context->countForFetchRequest(NSFetchRequest::fetchRequestWithEntityName("KESTBookmark"), nullptr) == 0;
}

// Inserts the starter bookmarks once per store, or again when a damaged store lost them all. With
// the flag set and nothing lost it returns early; with the flag set and the bookmarks lost it
// inserts again, even if the store's record says it was done.
void KESTAppDelegate::addDefaultBookmarks()
{
    auto defaults = NSUserDefaults::standardUserDefaults();
    // The mere presence of this key ends the step, whatever its value and whatever happened to the
    // store.
    if (!defaults->objectForKey("prevStartupVersions").isNil())
        return;
    // The flag, and the store's record carried over from the damaged file, were for bookmarks
    // that did not come back from it.
    bool lost = bookmarksLostWithStore();
    if (defaults->boolForKey("kHasSetBookmarks") && !lost)
        return;
    auto context = managedObjectContext();
    if (!context)
        return;
    // A launch stopped after the rows were saved finds them recorded and only sets the flag.
    if (lost || !KESTOneTimeInsert::isRecordedInStore(context, "kHasSetBookmarks")) {
        // Collected so that saveRecorded gets exactly the rows this pass added, along with the key
        // to record.
        std::vector<Ref<NSManagedObject>> inserted;
        for (const auto& row : kDefaultBookmarks) {
            auto bookmark
                = NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("KESTBookmark", context);
            if (!bookmark)
                break;
            bookmark->setValueForKey(Value(row.lat), "bookmarkLat");
            bookmark->setValueForKey(Value(row.lon), "bookmarkLon");
            bookmark->setValueForKey(Value(row.latspan), "bookmarkLatSpan");
            bookmark->setValueForKey(Value(row.lonspan), "bookmarkLonSpan");
            bookmark->setValueForKey(Value(row.name), "bookmarkName");
            inserted.push_back(bookmark);
        }
        // A failed save sets no flag: the bookmarks are inserted at the next launch.
        if (!KESTOneTimeInsert::saveRecorded(
                context, "kHasSetBookmarks", inserted, "%@", KESTOneTimeInsert::ErrorText::Description))
            return;
    }
    // Reached after a successful save or when the store already held the record, so the flag never
    // runs ahead of the stored rows.
    KESTOneTimeInsert::setFlag("kHasSetBookmarks");
}

// Only success is remembered: after a failure the member stays null, and the next call tries and
// logs again.
Ref<NSManagedObjectModel> KESTAppDelegate::managedObjectModel()
{
    if (!m_managedObjectModel) {
        auto path = NSBundle::mainBundle()->URLForResource("Volantrix", "momd");
        if (path)
            m_managedObjectModel = NSManagedObjectModel::initWithContentsOfURL(*path);
        // Catches both a bundle without the model and a model that would not load.
        if (!m_managedObjectModel)
            NSLog("Unresolved error %@, %@", std::string("no managed object model \"Volantrix\""), Value());
    }
    return m_managedObjectModel;
}

std::string KESTAppDelegate::applicationDocumentsDirectory() const
{
    auto urls = NSFileManager::defaultManager()->URLsForDirectory(NSDocumentDirectory, NSUserDomainMask);
    return urls.empty() ? std::string() : urls.back();
}

// Returns null only when the model is missing. Once made, the coordinator is kept even if its
// store failed to open, so the opening is not tried again in this process.
Ref<NSPersistentStoreCoordinator> KESTAppDelegate::persistentStoreCoordinator()
{
    if (m_persistentStoreCoordinator)
        return m_persistentStoreCoordinator;
    auto model = managedObjectModel();
    if (!model)
        return nullptr;
    std::string storePath = applicationDocumentsDirectory() + "/Volantrix.sqlite";
    // Lets Core Data upgrade a store written with an earlier model by inferring the mapping;
    // without these options a changed model would refuse the existing file.
    Value options = Value::dictionary({
        { Value(NSMigratePersistentStoresAutomaticallyOption), Value(true) },
        { Value(NSInferMappingModelAutomaticallyOption), Value(true) },
    });
    m_persistentStoreCoordinator = NSPersistentStoreCoordinator::initWithManagedObjectModel(model);
    Ref<NSError> error;
    if (!m_persistentStoreCoordinator->addPersistentStoreWithType(NSSQLiteStoreType, "", storePath, options, &error)) {
        // A damaged file has already been set aside and replaced by a new store; what is left
        // to fail here (no disk space, a model the file cannot be migrated to) leaves the
        // application running without a store.
        NSLog("Unresolved error %@, %@", error, error ? error->userInfo() : Value());
    }
    // Told once: by the first launch that gets this far after the damaged file was set aside (one
    // stopped before it leaves the note in the store for the next).
    auto stores = m_persistentStoreCoordinator->persistentStores();
    // Points into the store's own record, or is null when no store opened or none was set aside.
    const auto* setAside = stores.empty() || !stores.front()->setAside() ? nullptr : &*stores.front()->setAside();
    if (setAside && !setAside->incompleteEntities.empty()) {
        // Copied, because bookmarksLostWithStore needs the names after the store's note has been
        // marked as told.
        m_entitiesLostWithStore = setAside->incompleteEntities;
        UIAlertView::initWithTitle(NSLocalizedString("Stored items set aside"),
            NSString::stringWithFormat(NSLocalizedString("Some of your bookmarks, filters or alerts could not be read "
                                                         "and have been set aside. They are kept in %@"),
                setAside->keptPath),
            nullptr, {}, NSLocalizedString("OK"), {})
            ->show();
    }
    // Also marks a file whose rows all came back, for which no alert was shown.
    if (setAside)
        stores.front()->setAsideWasTold();
    return m_persistentStoreCoordinator;
}

Ref<NSManagedObjectContext> KESTAppDelegate::managedObjectContext()
{
    if (m_managedObjectContext)
        return m_managedObjectContext;
    auto coordinator = persistentStoreCoordinator();
    if (!coordinator)
        return nullptr;
    // Tied to the main queue, so this context and its objects are to be used on the main thread
    // only.
    m_managedObjectContext
        = NSManagedObjectContext::initWithConcurrencyType(NSManagedObjectContext::NSMainQueueConcurrencyType);
    m_managedObjectContext->setPersistentStoreCoordinator(coordinator);
    return m_managedObjectContext;
}

void KESTAppDelegate::saveContext()
{
    // Reads the member rather than managedObjectContext(), so saving never opens a store just to
    // find nothing to save.
    auto context = m_managedObjectContext;
    if (!context || !context->hasChanges())
        return;
    Ref<NSError> error;
    if (!context->save(&error))
        NSLog("Unresolved error %@, %@", error, error ? error->userInfo() : Value());
}
