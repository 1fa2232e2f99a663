/*
 * Asks the store's lookup service for the application's current version and decides whether to
 * offer it as an update. Activation or regained network leads, after a delay, to
 * checkForUpdateManual; its answer goes through processStoreResponseWithString to hasNewVersion,
 * and a new version reaches the delegate and then the alert. The decision rests on m_state, loaded
 * in init and saved after changes: the last check, the executable's UUID, the store version noted
 * for it and the version ignored. init has to run before startManager, which reads that state.
 */
#include "sdk/HBRStoreUpdateManager.h"

#include "foundation/NSBundle.h"
#include "foundation/NSDate.h"
#include "foundation/NSJSONSerialization.h"
#include "foundation/NSLocale.h"
#include "foundation/NSLog.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSRunLoop.h"
#include "net/DownloadLimits.h"
#include "net/NSMutableURLRequest.h"
#include "net/NSURL.h"
#include "net/NSURLConnection.h"
#include "sdk/HBRHarborHelper.h"
#include "uikit/UIApplication.h"

#include <cmath>

#undef HBR_LOG_CLASS
#define HBR_LOG_CLASS "HBRStoreUpdateManager"

VX_REGISTER_CLASS(HBRStoreUpdateManager);

namespace {

// These strings are keys of data already on disk, so renaming one would lose the value stored
// under it.
constexpr const char* kStoreDateOfLastCheck = "HBRStoreUpdateDateOfLastCheck";
constexpr const char* kStoreLastUUID = "HBRStoreUpdateLastUUID";
constexpr const char* kStoreLastStoreVersion = "HBRStoreUpdateLastStoreVersion";
constexpr const char* kStoreIgnoredVersion = "HBRStoreUpdateIgnoredVersion";
// What the state file holds under the same keys, and what earlier versions kept in the user
// defaults instead.
constexpr const char* kStoreDefaultsKeys[]
    = { kStoreDateOfLastCheck, kStoreLastUUID, kStoreLastStoreVersion, kStoreIgnoredVersion };

// Wall-clock time, because the result is compared with a date saved by an earlier launch.
double storeClockNow()
{
    return NSDate::date()->timeIntervalSince1970();
}

} // namespace

HBRStoreUpdateManager::~HBRStoreUpdateManager()
{
    removeObservers({ &m_becomeActiveObserver, &m_networkObserver });
}

void HBRStoreUpdateManager::init()
{
    HBRHarborBaseManager::init();
    m_currentUUID = executableUUID();
    m_stateFile = HBRStateFile(HBRStateFile::kitDirectory() + "/HBRStoreUpdateManager.plist", "HBRStoreUpdateManager");
    // No reader is passed for files without a check, as this manager's state from before the file
    // lay in the user defaults. If nothing can be read the dictionary is empty, which later counts
    // as no check made and no version known.
    m_state = m_stateFile.load(nullptr, kStoreDefaultsKeys).values;
    if (!HBRResourcesBundle())
        NSLog("[HarborSDK] WARNING: %@ is missing, built in UI is deactivated!", std::string(kHBRResourcesBundleName));
}

void HBRStoreUpdateManager::setLastCheck(double secondsSince1970)
{
    if (m_lastCheck == secondsSince1970)
        return;
    m_lastCheck = secondsSince1970;
    // The distant past stands for "not checked yet" and is stored as a nil value, not as a date.
    // startManager turns anything that is not a date back into the distant past.
    m_state.setObjectForKey(
        m_lastCheck <= NSDate::distantPast()->timeIntervalSince1970() ? Value() : Value::date(m_lastCheck),
        Value(kStoreDateOfLastCheck));
    m_stateFile.save(m_state);
}

// A value of another type counts as missing, so callers need not test what the file held.
std::optional<std::string> HBRStoreUpdateManager::storedString(const char* key) const
{
    const Value& value = m_state[key];
    if (value.isString())
        return value.string();
    return std::nullopt;
}

void HBRStoreUpdateManager::startManager()
{
    if (shouldCancelProcessing())
        return;
    HBRLog("INFO: Start UpdateManager");
    Value stored = m_state[kStoreDateOfLastCheck];
    setLastCheck(stored.isDate() ? stored.dateValue() : NSDate::distantPast()->timeIntervalSince1970());
    registerObservers();
    // If the application is already active, its notification may have gone by before the observers
    // were registered, so the same action is run directly.
    if (UIApplication::sharedApplication()->applicationState() == UIApplicationStateActive)
        didBecomeActiveActions();
}

void HBRStoreUpdateManager::registerObservers()
{
    // Both notifications run the same action, so a check that failed offline can be tried again as
    // soon as the network is back.
    auto becomeActive
        = [](HBRHarborBaseManager& manager) { static_cast<HBRStoreUpdateManager&>(manager).didBecomeActiveActions(); };
    observeNotification(m_becomeActiveObserver, UIApplicationDidBecomeActiveNotification, becomeActive);
    observeNotification(m_networkObserver, kHBRNetworkDidBecomeReachableNotification, becomeActive);
}

void HBRStoreUpdateManager::didBecomeActiveActions()
{
    if (shouldCancelProcessing() || !m_checkForUpdateOnLaunch || !shouldAutoCheckForUpdates())
        return;
    // The delayed call must not keep the manager alive. checkForUpdateManual tests all conditions
    // again when it runs, since they may have changed during the second's wait.
    Weak<HBRStoreUpdateManager> weak = self<HBRStoreUpdateManager>();
    performSelectorAfterDelay(
        self<HBRStoreUpdateManager>(), "checkForUpdateDelayed",
        [weak] {
            if (auto manager = weak.lock())
                manager->checkForUpdateDelayed();
        },
        1.0);
}

bool HBRStoreUpdateManager::shouldAutoCheckForUpdates() const
{
    // The absolute difference covers a clock that was set back: with the weekly setting, a last
    // check dated 10 days ahead gives 864000 seconds, more than 604800, and the check is due
    // instead of being held up until that date.
    double since = std::fabs(storeClockNow() - m_lastCheck);
    switch (m_updateSetting) {
    case 0:
        return since >= 86400;
    case 1:
        return since >= 7 * 86400;
    // Any other setting turns automatic checks off; a manual check does not ask this method.
    default:
        return false;
    }
}

void HBRStoreUpdateManager::checkForUpdateManual(bool manual)
{
    if (shouldCancelProcessing() || m_checkInProgress)
        return;
    // Blocks a second request while one is running. Each early return below has to clear the flag
    // again, or no further check could start.
    m_checkInProgress = true;
    if (!manual && !shouldAutoCheckForUpdates()) {
        HBRLog("INFO: Update check not needed right now");
        m_checkInProgress = false;
        return;
    }
    // A country code set by the owner wins over the locale's. Without either no request is sent,
    // because the lookup is made for one country's store.
    std::string country = m_countryCode.value_or("");
    if (country.empty()) {
        auto locale = m_currentLocale ? m_currentLocale : NSLocale::currentLocale();
        Value code = locale ? locale->objectForKey(NSLocaleCountryCode) : Value();
        if (code.isString())
            country = code.string();
    }
    if (country.empty()) {
        HBRLog("ERROR: Locale returned nil, can't determine the store to use!");
        m_checkInProgress = false;
        return;
    }
    std::string url = std::string(kStoreLookupBaseURL)
        + NSString::stringWithFormat("lookup?bundleId=%@%@", HBRURLEncodeString(HBRMainBundleIdentifier()),
            NSString::stringWithFormat("&country=%@", country));
    HBRLog("INFO: Sending request to %@", url);
    // The local cache is bypassed, since a cached answer could hide a version released after it.
    auto request = NSMutableURLRequest::requestWithURLCachePolicyTimeoutInterval(
        NSURL::URLWithString(url), NSURLRequestReloadIgnoringLocalCacheData, 10.0);
    request->setHTTPMethod("GET");
    request->setValueForHTTPHeaderField("gzip", "Accept-Encoding");
    // The handler runs on the main queue, as this class requires, and holds the manager weakly so
    // that a pending request does not prolong its life.
    Weak<HBRStoreUpdateManager> weak = self<HBRStoreUpdateManager>();
    NSURLConnection::sendAsynchronousRequestQueueCompletionHandler(
        DownloadLimit::limited(request, DownloadLimit::kKitAnswer), NSOperationQueue::mainQueue(),
        [weak](const Ref<NSURLResponse>&, const Value& data, const Ref<NSError>& error) {
            auto manager = weak.lock();
            if (!manager)
                return;
            // Cleared before the answer is looked at, so every exit below leaves the manager ready
            // for another check. On an error or an empty answer the last check date stays as it
            // was, and an automatic check remains due.
            manager->m_checkInProgress = false;
            if (error) {
                manager->reportError(error);
                return;
            }
            if (!data.isData() || data.bytes().empty())
                return;
            auto text = NSString::stringWithBytes(data.bytes().data(), data.bytes().size(), NSUTF8StringEncoding);
            if (!text)
                return;
            HBRDebugLogLine(
                "-[HBRStoreUpdateManager checkForUpdateManual:]", __LINE__, "INFO: Received API response: %@", *text);
            manager->processStoreResponseWithString(text);
        });
}

bool HBRStoreUpdateManager::processStoreResponseWithString(const std::optional<std::string>& text)
{
    if (!text)
        return false;
    Ref<NSError> error;
    Value answer = NSJSONSerialization::JSONObjectWithData(std::string_view(*text), 0, &error);
    if (error || answer.isNil()) {
        HBRLog("ERROR: Invalid JSON string. %@", error ? error->localizedDescription() : std::string());
        return false;
    }
    // Any readable JSON counts as a check made, even one without results, so the next automatic
    // check waits the full interval.
    setLastCheck(storeClockNow());
    m_updateAvailable = hasNewVersion(answer);
    HBRLog("INFO: Update available: %i", int(m_updateAvailable));
    if (m_lastCheckFailed) {
        HBRLog("ERROR: Last check failed");
        return false;
    }
    // The delegate is told first, whether or not an alert follows. Without the alert nobody can
    // choose to ignore the version, so it is marked ignored here and the delegate does not hear of
    // it again at every check.
    if (m_updateAvailable) {
        if (auto target = delegate())
            target->detectedUpdateFromStoreUpdateManagerNewVersionStoreURL(
                *this, m_newStoreVersion.value_or(""), m_appStoreURLString.value_or(""));
        if (m_updateUIEnabled && HBRResourcesBundle())
            showUpdateAlert();
        else
            storeIgnoredVersion();
    }
    return true;
}

// Besides answering, this sets the failure flag, the new version and the store address, and may
// store a baseline. The failure flag starts as true and is cleared once the answer holds at least
// one result; the first result is the one used.
bool HBRStoreUpdateManager::hasNewVersion(const Value& answer)
{
    m_lastCheckFailed = true;
    auto baseline = lastStoreVersion();
    const Value& results = answer.isDictionary() ? answer["results"] : Value();
    if (!results.isArray() || results.count() == 0)
        return false;
    m_lastCheckFailed = false;
    const Value& first = results[0];
    m_newStoreVersion = first["version"].isString() ? std::optional(first["version"].string()) : std::nullopt;
    m_appStoreURLString
        = first["trackViewUrl"].isString() ? std::optional(first["trackViewUrl"].string()) : std::nullopt;
    auto ignored = storedString(kStoreIgnoredVersion);
    if (ignored)
        HBRLog("INFO: Ignored version: %@", *ignored);
    if (!m_newStoreVersion || !m_appStoreURLString || (ignored && *ignored == *m_newStoreVersion))
        return false;
    // Only a version above the baseline is an update. With baseline 1.2 and 1.3 ignored, an answer
    // of 1.3 has already returned false above, while 1.4 is offered.
    if (baseline) {
        HBRLog("INFO: Compare new version string %@ with %@", *m_newStoreVersion, *baseline);
        return HBRCompareVersionStrings(*m_newStoreVersion, *baseline) == NSOrderedDescending;
    }
    // Without a baseline the store's version is taken as that of the running build and nothing is
    // offered. If the first answer says 1.3, it is noted; a later 1.4 then counts as new.
    m_state.setObjectForKey(m_currentUUID, Value(kStoreLastUUID));
    m_state.setObjectForKey(*m_newStoreVersion, Value(kStoreLastStoreVersion));
    m_stateFile.save(m_state);
    return false;
}

// Gives the store version noted for the running executable. A different UUID makes the old version
// meaningless as a baseline, so this removes it and saves, even if the answer being handled turns
// out to have no results. With no UUID stored, the stored version is returned as it is.
std::optional<std::string> HBRStoreUpdateManager::lastStoreVersion()
{
    auto stored = storedString(kStoreLastStoreVersion);
    auto uuid = storedString(kStoreLastUUID);
    if (uuid && *uuid != m_currentUUID) {
        // The application was updated: its store version is taken again at the next answer.
        m_state.setObjectForKey(m_currentUUID, Value(kStoreLastUUID));
        m_state.removeObjectForKey(Value(kStoreLastStoreVersion));
        m_stateFile.save(m_state);
        return std::nullopt;
    }
    return stored;
}

void HBRStoreUpdateManager::storeIgnoredVersion()
{
    if (!m_newStoreVersion)
        return;
    m_state.setObjectForKey(*m_newStoreVersion, Value(kStoreIgnoredVersion));
    m_stateFile.save(m_state);
}

void HBRStoreUpdateManager::showUpdateAlert()
{
    // One alert at a time: a further check may find the same version while the first alert is
    // still open.
    if (m_updateAlertShowing)
        return;
    std::string version = NSString::stringWithFormat(
        "%@ %@", HBRLocalizedString(std::string("UpdateVersion")), m_newStoreVersion.value_or(""));
    // The order of the buttons matters, because alertViewDidDismissWithButtonIndex tells them
    // apart by index: ignore is the cancel button, remind the first other one and show the second.
    auto alert = UIAlertView::initWithTitle(HBRLocalizedString(std::string("UpdateAvailable")),
        NSString::stringWithFormat(HBRLocalizedString(std::string("UpdateAlertTextWithAppVersion")), version), this,
        self<HBRStoreUpdateManager>(), HBRLocalizedString(std::string("UpdateIgnore")),
        { HBRLocalizedString(std::string("UpdateRemindMe")), HBRLocalizedString(std::string("UpdateShow")) });
    m_updateAlertShowing = true;
    alert->show();
}

void HBRStoreUpdateManager::alertViewDidDismissWithButtonIndex(const Ref<UIAlertView>& alert, int32_t buttonIndex)
{
    m_updateAlertShowing = false;
    // The remind button matches neither branch: nothing is stored, so the next answered check
    // offers the version again.
    if (buttonIndex == alert->cancelButtonIndex()) {
        storeIgnoredVersion();
    } else if (buttonIndex == alert->firstOtherButtonIndex() + 1) {
        // Opening the store page also marks the version as ignored, so a user who has been sent
        // there is not asked again about the same one.
        storeIgnoredVersion();
        if (m_appStoreURLString && !m_appStoreURLString->empty())
            UIApplication::sharedApplication()->openURL(*m_appStoreURLString);
        else
            HBRLog(
                "WARNING: The app store page couldn't be opened, since we did not get a valid URL from the store API.");
    }
}

// Leaves the last check date and the version fields untouched, so a failed request does not use up
// the interval.
void HBRStoreUpdateManager::reportError(const Ref<NSError>& error)
{
    HBRLog("ERROR: %@", error ? error->localizedDescription() : std::string());
    m_lastCheckFailed = true;
}
