/*
 * Carries an update check from the state saved on disk to an alert, an update screen or an install
 * link. init() restores the last check, the version list and the usage total from one dictionary,
 * m_state, which saveState() writes back after changes. startManager() or a return from the
 * background leads through checkForUpdate() to checkForUpdateShowFeedback(), which sends the
 * request; the connection callbacks collect the answer, and connectionDidFinishLoading() filters,
 * sorts and stores it. checkUpdateAvailable() then weighs the newest record against the running
 * build, and its result decides whether the user is reminded. The version list has to stay newest
 * first, because the newest lookup, the mandatory scan and the search for the installed upload all
 * rely on that order.
 */
#include "sdk/HBRUpdateManager.h"

#include "foundation/Locked.h"
#include "foundation/NSBundle.h"
#include "foundation/NSDate.h"
#include "foundation/NSDateFormatter.h"
#include "foundation/NSJSONSerialization.h"
#include "foundation/NSKeyedArchiver.h"
#include "foundation/NSKeyedUnarchiver.h"
#include "foundation/NSLog.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSTimeZone.h"
#include "foundation/NSUserDefaults.h"
#include "net/DownloadLimits.h"
#include "net/NSHTTPURLResponse.h"
#include "net/NSMutableURLRequest.h"
#include "net/NSURL.h"
#include "sdk/HBRHarborHelper.h"
#include "sdk/HBRUpdateViewController.h"
#include "uikit/UIApplication.h"
#include "uikit/UIDevice.h"

#include <algorithm>
#include <cmath>

#undef HBR_LOG_CLASS
#define HBR_LOG_CLASS "HBRUpdateManager"

VX_REGISTER_CLASS(HBRUpdateManager);

namespace {

constexpr const char* kDateOfLastCheck = "HBRUpdateDateOfLastCheck";
constexpr const char* kArrayOfLastCheck = "HBRUpdateArrayOfLastCheck";
constexpr const char* kInstalledUUID = "HBRUpdateInstalledUUID";
constexpr const char* kInstalledVersionID = "HBRUpdateInstalledVersionID";
constexpr const char* kCompanyName = "HBRUpdateCurrentCompanyName";
constexpr const char* kUsageTimeForUUID = "HBRUpdateUsageTimeForUUID";
constexpr const char* kDateOfInstallation = "HBRUpdateDateOfVersionInstallation";
// Left out of the defaults key list below, because the older form of this value is a keyed
// archive, which loadState() converts.
constexpr const char* kUsageTimeOfCurrentVersion = "HBRUpdateUsageTimeOfCurrentVersion";
// What the state file holds under the same keys, and what earlier versions kept in the user
// defaults instead.
constexpr const char* kDefaultsKeys[] = { kDateOfLastCheck, kArrayOfLastCheck, kInstalledUUID, kInstalledVersionID,
    kCompanyName, kUsageTimeForUUID, kDateOfInstallation };

// Shared by all managers, hence the lock. Each manager reads it once in init(), so a change does
// not reach managers that already exist.
Locked<std::string> s_executableUUIDOverride;

double now()
{
    return NSDate::date()->timeIntervalSince1970();
}

} // namespace

// Observers come in two groups: unregisterObservers() drops the three added by
// registerObservers(), and the second call drops the two that init() added. A connection still
// open is cancelled because its delegate is the object being destroyed.
HBRUpdateManager::~HBRUpdateManager()
{
    unregisterObservers();
    removeObservers({ &m_terminateObserver, &m_resignActiveObserver });
    if (m_urlConnection)
        m_urlConnection->cancel();
}

void HBRUpdateManager::setExecutableUUIDForTesting(std::string uuid)
{
    s_executableUUIDOverride.set(std::move(uuid));
}

void HBRUpdateManager::init()
{
    HBRHarborBaseManager::init();
    auto bundle = NSBundle::mainBundle();
    m_currentAppVersion = bundle->objectForInfoDictionaryKey("CFBundleVersion").stringValue();
    // The version and the UUID have to be set before loadAppCache() and loadAppVersionUsageData()
    // run, since both methods compare stored values with them.
    std::string overridden = s_executableUUIDOverride.get();
    m_uuid = overridden.empty() ? executableUUID() : overridden;

    // The state file is read first: it holds the time of the last check too.
    m_updateDir = HBRStateFile::kitDirectory();
    m_usageDataFile = m_updateDir + "/HBRUpdateManager.plist";
    loadState();

    Value stored = m_state[kDateOfLastCheck];
    // Without a stored date the last check becomes the distant past, so a daily check is due at
    // once.
    setLastCheck(stored.isDate() ? stored.dateValue() : NSDate::distantPast()->timeIntervalSince1970());

    if (!HBRResourcesBundle())
        NSLog("[HarborSDK] WARNING: %@ is missing, make sure it is added!", std::string(kHBRResourcesBundleName));

    loadAppCache();
    loadAppVersionUsageData();
    startUsage();

    // Usage periods end when the application resigns or terminates.
    auto stop = [](HBRHarborBaseManager& manager) { static_cast<HBRUpdateManager&>(manager).stopUsage(); };
    observeNotification(m_terminateObserver, UIApplicationWillTerminateNotification, stop);
    observeNotification(m_resignActiveObserver, UIApplicationWillResignActiveNotification, stop);
}

// The delegate is asked about usage data only here, at the moment it is set. If it gives no
// answer, m_sendUsageData keeps its present value.
void HBRUpdateManager::setDelegate(HBRUpdateManagerDelegate* delegate, Weak<NSObject> owner)
{
    m_delegate = { delegate, owner };
    if (auto target = m_delegate.get())
        if (auto answer = target->updateManagerShouldSendUsageData(*this))
            m_sendUsageData = *answer;
}

Value HBRUpdateManager::valueForKey(const std::string& key)
{
    if (key == "checkInProgress")
        return m_checkInProgress;
    if (key == "updateAvailable")
        return m_updateAvailable;
    // The records are wrapped in a new array on each call, so changing the returned list does not
    // change m_appVersions.
    if (key == "appVersions") {
        Value list = Value::mutableArray();
        for (const auto& version : m_appVersions)
            list.addObject(Value::object(version));
        return list;
    }
    return HBRHarborBaseManager::valueForKey(key);
}

void HBRUpdateManager::setCheckInProgress(bool value)
{
    setValueNotifying("checkInProgress", m_checkInProgress, value);
}

void HBRUpdateManager::setUpdateAvailable(bool value)
{
    setValueNotifying("updateAvailable", m_updateAvailable, value);
}

void HBRUpdateManager::setLastCheck(double secondsSince1970)
{
    if (m_lastCheck == secondsSince1970)
        return;
    m_lastCheck = secondsSince1970;
    // The distant past stands for "never checked" and is written as an empty value instead of a
    // date; init() turns a missing date back into the distant past.
    m_state.setObjectForKey(
        m_lastCheck <= NSDate::distantPast()->timeIntervalSince1970() ? Value() : Value::date(m_lastCheck),
        Value(kDateOfLastCheck));
    saveState();
}

void HBRUpdateManager::loadState()
{
    m_stateFile = HBRStateFile(m_usageDataFile, "HBRUpdateManager");
    // The file from before the check is the usage file alone: a keyed archive of the usage time.
    auto loaded = m_stateFile.load(
        [](const Value::Bytes& bytes) -> std::optional<Value> {
            auto archive = NSKeyedUnarchiver::initForReadingWithData(bytes, nullptr);
            if (!archive)
                return std::nullopt;
            Value values = Value::mutableDictionary();
            if (archive->containsValueForKey(kUsageTimeOfCurrentVersion))
                values.setObjectForKey(Value(archive->decodeObjectForKey(kUsageTimeOfCurrentVersion).doubleValue()),
                    Value(kUsageTimeOfCurrentVersion));
            return values;
        },
        kDefaultsKeys);
    m_state = loaded.values;
}

bool HBRUpdateManager::saveState()
{
    return m_stateFile.save(m_state);
}

void HBRUpdateManager::setAppVersions(const std::vector<Ref<HBRAppVersionMetaInfo>>& versions)
{
    // An unchanged list returns early, so observers are not told of a change that did not happen.
    // An empty list always goes on, to be replaced by the placeholder.
    if (!versions.empty() && versions == m_appVersions)
        return;
    willChangeValueForKey("appVersions");
    if (!versions.empty()) {
        m_appVersions = versions;
    } else {
        auto placeholder = HBRAppVersionMetaInfo::init();
        placeholder->setName(HBRAppDisplayName(HBRLocalizedString(std::string("HarborAppNamePlaceholder"))));
        // With the running version as its own, the placeholder compares as equal in
        // checkUpdateAvailable() and so cannot pass for a newer version.
        placeholder->setVersion(m_currentAppVersion);
        placeholder->setShortVersion(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString"));
        m_appVersions = { placeholder };
    }
    didChangeValueForKey("appVersions");
}

Ref<HBRAppVersionMetaInfo> HBRUpdateManager::newestAppVersion() const
{
    return m_appVersions.empty() ? nullptr : m_appVersions.front();
}

// Each stored value is checked for its type, and one of the wrong type counts as absent. The start
// is the first after an install when the stored UUID is missing or differs from the running one;
// it stops being so on a later launch, once checkUpdateAvailable() has found the running UUID in
// the list and saved it.
void HBRUpdateManager::loadAppCache()
{
    Value installed = m_state[kInstalledUUID];
    m_firstStartAfterInstall = !installed.isString() || installed.string() != m_uuid;
    m_versionUUID = installed.isString() ? std::optional(installed.string()) : std::nullopt;
    Value id = m_state[kInstalledVersionID];
    m_versionID = id.isNumber() ? std::optional<int64_t>(id.longLongValue()) : std::nullopt;
    Value company = m_state[kCompanyName];
    m_companyName = company.isString() ? std::optional(company.string()) : std::nullopt;
    Value archive = m_state[kArrayOfLastCheck];
    if (archive.isData()) {
        Value list = NSKeyedUnarchiver::unarchiveObjectWithData(archive.bytes(), nullptr);
        if (list.isArray()) {
            std::vector<Ref<HBRAppVersionMetaInfo>> versions;
            // Elements that are not version records are dropped. If none remain, setAppVersions()
            // falls back to the placeholder.
            for (const auto& element : list.elements())
                if (auto info = element.objectAs<HBRAppVersionMetaInfo>())
                    versions.push_back(info);
            setAppVersions(versions);
            checkUpdateAvailable();
            return;
        }
    }
    setAppVersions({});
}

void HBRUpdateManager::saveAppCache()
{
    if (m_companyName)
        m_state.setObjectForKey(*m_companyName, Value(kCompanyName));
    if (m_versionUUID)
        m_state.setObjectForKey(*m_versionUUID, Value(kInstalledUUID));
    if (m_versionID)
        m_state.setObjectForKey(Value(int64_t(*m_versionID)), Value(kInstalledVersionID));
    // The records are objects, so the list is archived into a single data value, which
    // loadAppCache() unarchives.
    Value list = Value::mutableArray();
    for (const auto& version : m_appVersions)
        list.addObject(Value::object(version));
    m_state.setObjectForKey(NSKeyedArchiver::archivedDataWithRootObject(list), Value(kArrayOfLastCheck));
    saveState();
}

// Compares version strings first and looks at uploads only when they are equal. On the first start
// after an install, the running UUID is searched for in the list to learn which upload is
// installed; on later starts the stored upload id is compared with the newest one. For example,
// with version 12 running from upload 55, a newest record of version 12 with id 57 is an update.
void HBRUpdateManager::checkUpdateAvailable()
{
    auto newest = newestAppVersion();
    if (!newest)
        return;
    auto order = HBRCompareVersionStrings(newest->versionText(), m_currentAppVersion);
    if (order == NSOrderedDescending) {
        setUpdateAvailable(true);
        return;
    }
    if (order == NSOrderedAscending)
        return;
    setUpdateAvailable(false);
    if (m_firstStartAfterInstall) {
        // The newest upload is the one running, so its identity is saved and no update is
        // reported.
        if (newest->hasUUID(m_uuid)) {
            m_versionUUID = m_uuid;
            m_versionID
                = newest->versionID().isNumber() ? std::optional(newest->versionID().longLongValue()) : std::nullopt;
            saveAppCache();
            return;
        }
        // Walks the older uploads of the same version, which follow the newest directly because
        // the list is sorted. A match means that a later upload of this version exists: its
        // identity is stored and the update flag is set. The first record of another version ends
        // the search.
        for (size_t i = 1; i < m_appVersions.size(); ++i) {
            const auto& record = m_appVersions[i];
            if (HBRCompareVersionStrings(record->versionText(), m_currentAppVersion) != NSOrderedSame)
                break;
            if (record->hasUUID(m_uuid)) {
                m_versionUUID = m_uuid;
                m_versionID = record->versionID().isNumber() ? std::optional(record->versionID().longLongValue())
                                                             : std::nullopt;
                saveAppCache();
                setUpdateAvailable(true);
                break;
            }
        }
        return;
    }
    // Needs both ids. If the installed upload was never identified, or the newest record has no
    // numeric id, equal versions give no update.
    if (newest->versionID().isNumber() && m_versionID && newest->versionID().longLongValue() > *m_versionID)
        setUpdateAvailable(true);
}

bool HBRUpdateManager::hasNewerMandatoryVersion() const
{
    bool mandatory = false;
    for (const auto& record : m_appVersions) {
        if (record->versionText() == m_currentAppVersion
            || HBRCompareVersionStrings(record->versionText(), m_currentAppVersion) == NSOrderedAscending)
            break;
        mandatory |= record->isMandatory();
    }
    return mandatory;
}

void HBRUpdateManager::loadAppVersionUsageData()
{
    m_currentAppVersionUsageTime = 0;
    Value counted = m_state[kUsageTimeForUUID];
    // A different UUID means another build is running, so its installation date and usage start
    // afresh. Both values are put into m_state before storeUsageTimeOfCurrentVersion(), whose save
    // then writes all three together.
    if (!counted.isString() || counted.string() != m_uuid) {
        m_state.setObjectForKey(Value(NSDate::timeIntervalSinceReferenceDateNow()), Value(kDateOfInstallation));
        m_state.setObjectForKey(m_uuid, Value(kUsageTimeForUUID));
        storeUsageTimeOfCurrentVersion(0);
        return;
    }
    Value total = m_state[kUsageTimeOfCurrentVersion];
    if (total.isNumber())
        m_currentAppVersionUsageTime = total.doubleValue();
}

void HBRUpdateManager::storeUsageTimeOfCurrentVersion(double seconds)
{
    m_state.setObjectForKey(Value(seconds), Value(kUsageTimeOfCurrentVersion));
    saveState();
    m_currentAppVersionUsageTime = seconds;
}

void HBRUpdateManager::startUsage()
{
    m_usageStartTimestamp = now();
}

void HBRUpdateManager::stopUsage()
{
    storeUsageTimeOfCurrentVersion(m_currentAppVersionUsageTime + (now() - m_usageStartTimestamp));
}

// Rounds up to whole minutes but reports seconds: 61 seconds gives ceil(61 / 60) * 60, which is
// "120", and exactly 60 stays "60".
std::string HBRUpdateManager::currentUsageString() const
{
    if (m_currentAppVersionUsageTime <= 0)
        return "0";
    return NSString::stringWithFormat("%.0f", std::ceil(m_currentAppVersionUsageTime / 60.0) * 60.0);
}

std::string HBRUpdateManager::installationDateString() const
{
    auto formatter = NSDateFormatter::init();
    formatter->setDateFormat("MM/dd/yyyy");
    // This date counts seconds from the reference date, while the last check counts from 1970, so
    // the two must not be mixed. A missing value reads as 0 and is reported as today.
    double installed = m_state[kDateOfInstallation].doubleValue();
    auto date = installed == 0 ? NSDate::date() : NSDate::dateWithTimeIntervalSinceReferenceDate(installed);
    return formatter->stringFromDate(date);
}

bool HBRUpdateManager::checkForUpdateIsDue() const
{
    switch (m_updateSetting) {
    case CheckStartup:
        return true;
    case CheckDaily:
        // The absolute difference also makes a check due when the clock was set back by a day or
        // more. With a last check at 1,000,000, a time of 1,086,399 is not due, 1,086,400 is, and
        // 900,000 is as well.
        return std::fabs(now() - m_lastCheck) >= 86400;
    default:
        return false;
    }
}

void HBRUpdateManager::startManager()
{
    if (isAppStoreEnvironment()) {
        registerObservers();
        return;
    }
    // A manager disabled at this point registers no observers here, so enabling it later needs
    // another call to startManager().
    if (m_disableUpdateManager)
        return;
    m_started = true;
    HBRLog("INFO: Starting UpdateManager");
    // The tracker option forces the first check whatever the launch option and the update setting
    // say.
    if (!m_checkForTracker && (!m_checkForUpdateOnLaunch || !checkForUpdateIsDue())) {
        registerObservers();
        return;
    }
    if (UIApplication::sharedApplication()->applicationState() == UIApplicationStateActive) {
        Weak<HBRUpdateManager> weak = self<HBRUpdateManager>();
        // The closure holds only a weak reference, so it does nothing if the manager is gone when
        // the second has passed.
        performSelectorAfterDelay(
            self<HBRUpdateManager>(), "checkForUpdate",
            [weak] {
                if (auto manager = weak.lock())
                    manager->checkForUpdate();
            },
            1.0);
    }
    registerObservers();
}

void HBRUpdateManager::registerObservers()
{
    observeNotification(
        m_enterBackgroundObserver, UIApplicationDidEnterBackgroundNotification, [](HBRHarborBaseManager& base) {
            auto& manager = static_cast<HBRUpdateManager&>(base);
            // The flag comes from the application's actual state, so a notification that arrives
            // in another state clears it.
            manager.m_didEnterBackgroundState
                = UIApplication::sharedApplication()->applicationState() == UIApplicationStateBackground;
        });
    // Becoming active and regaining the network share this handler. Whichever comes first after a
    // stay in the background clears the flag, so the other does not start a second check.
    auto becomeActive = [](HBRHarborBaseManager& base) {
        auto& manager = static_cast<HBRUpdateManager&>(base);
        if (manager.m_disableUpdateManager || !manager.m_didEnterBackgroundState)
            return;
        manager.m_didEnterBackgroundState = false;
        manager.startUsage();
        if (manager.m_checkForUpdateOnLaunch)
            manager.checkForUpdate();
    };
    observeNotification(m_becomeActiveObserver, UIApplicationDidBecomeActiveNotification, becomeActive);
    observeNotification(m_networkObserver, kHBRNetworkDidBecomeReachableNotification, becomeActive);
}

void HBRUpdateManager::unregisterObservers()
{
    removeObservers({ &m_enterBackgroundObserver, &m_becomeActiveObserver, &m_networkObserver });
}

void HBRUpdateManager::checkForUpdate()
{
    if (isAppStoreEnvironment())
        return;
    if (m_disableUpdateManager && !m_checkForTracker)
        return;
    // A mandatory update known from the saved list is shown before any request goes out, even if
    // no new check is due or the network is down.
    if (!m_disableUpdateManager && m_updateAvailable && hasNewerMandatoryVersion())
        showCheckForUpdateAlert();
    checkForUpdateShowFeedback(false);
}

void HBRUpdateManager::checkForUpdateShowFeedback(bool feedback)
{
    if (isAppStoreEnvironment() || m_checkInProgress)
        return;
    m_showFeedback = feedback;
    setCheckInProgress(true);
    // An open update screen or the tracker option overrides the schedule. The progress flag was
    // already set above and has to be cleared on this way out, or later checks would be turned
    // away.
    if (!m_checkForTracker && !checkForUpdateIsDue() && !m_currentHarborViewController) {
        HBRLog("INFO: Update not needed right now");
        setCheckInProgress(false);
        return;
    }
    std::string path = NSString::stringWithFormat(
        "api/2/apps/%@?format=json&extended=true", HBRURLEncodeString(encodedAppIdentifier()));
    path += NSString::stringWithFormat(
        "&sdk=%@&sdk_version=%@&uuid=%@", std::string(kHBRSDKName), std::string(kHBRSDKVersion), m_uuid);
    if (m_sendUsageData) {
        auto languages = NSBundle::localizationOrder();
        path += NSString::stringWithFormat(
            "&app_version=%@&os=iOS&os_version=%@&device=%@&lang=%@&first_start_at=%@&usage_time=%@",
            HBRURLEncodeString(m_currentAppVersion), HBRURLEncodeString(UIDevice::currentDevice()->systemVersion()),
            HBRURLEncodeString(getDevicePlatform()), HBRURLEncodeString(languages.empty() ? "en" : languages[0]),
            HBRURLEncodeString(installationDateString()), HBRURLEncodeString(currentUsageString()));
    }
    if (m_checkForTracker)
        path += "&jmc=yes";
    // The two parts are joined without a separator and the path has no leading slash, so
    // serverURL() has to end with one. The manifest address in initiateAppDownload() has the same
    // need.
    std::string url = NSString::stringWithFormat("%@%@", serverURL(), path);
    HBRLog("INFO: Sending api request to %@", url);
    auto request = NSMutableURLRequest::requestWithURLCachePolicyTimeoutInterval(
        NSURL::URLWithString(url), NSURLRequestReloadIgnoringLocalCacheData, 10.0);
    request->setHTTPMethod("GET");
    request->setValueForHTTPHeaderField("Harbor/iOS", "User-Agent");
    request->setValueForHTTPHeaderField("gzip", "Accept-Encoding");
    m_receivedData.clear();
    // A URL that cannot be parsed leaves the connection null and takes the error path below, so
    // the progress flag does not stay set.
    m_urlConnection = request->URL() ? NSURLConnection::initWithRequestDelegateStartImmediately(
                          DownloadLimit::limited(request, DownloadLimit::kKitAnswer), self<HBRUpdateManager>(), true)
                                     : nullptr;
    if (!m_urlConnection) {
        setCheckInProgress(false);
        reportError(updateError(5, "Url Connection could not be created."));
    }
}

// The codes used here are 1 for a 404 answer, 2 for data of the wrong shape, 3 for an empty body
// and 5 for a connection that could not be created.
Ref<NSError> HBRUpdateManager::updateError(int32_t code, const std::string& description) const
{
    return NSError::errorWithDomain(
        "HBRUpdaterErrorDomain", code, Value::dictionary({ { NSLocalizedDescriptionKey, description } }));
}

// The refusal is an optional that holds a null request, which is not the same as an empty
// optional. A call without a redirect response returns its request unchanged.
std::optional<Ref<NSURLRequest>> HBRUpdateManager::connectionWillSendRequestRedirectResponse(
    const Ref<NSURLConnection>&, const Ref<NSURLRequest>& request, const Ref<NSURLResponse>& redirect)
{
    // Redirects are not followed.
    if (redirect)
        return Ref<NSURLRequest>();
    return request;
}

// Only a 404 ends the check here. Answers with other status codes are judged by their body in
// connectionDidFinishLoading().
void HBRUpdateManager::connectionDidReceiveResponse(
    const Ref<NSURLConnection>& connection, const Ref<NSURLResponse>& response)
{
    auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
    if (http && http->statusCode() == 404) {
        connection->cancel();
        finishConnection();
        setCheckInProgress(false);
        reportError(updateError(1, NSString::stringWithFormat("Harbor API received HTTP Status Code %ld", 404L)));
        return;
    }
    // Drops what an earlier response of the same connection delivered, so that only the body after
    // the latest one is parsed.
    m_receivedData.clear();
}

void HBRUpdateManager::connectionDidReceiveData(const Ref<NSURLConnection>&, const Value& data)
{
    m_receivedData.insert(m_receivedData.end(), data.bytes().begin(), data.bytes().end());
}

// The last check time is left alone, so a failed daily check is still due at the next opportunity.
void HBRUpdateManager::connectionDidFailWithError(const Ref<NSURLConnection>&, const Ref<NSError>& error)
{
    finishConnection();
    setCheckInProgress(false);
    reportError(error);
}

void HBRUpdateManager::finishConnection()
{
    m_receivedData.clear();
    m_urlConnection = nullptr;
}

void HBRUpdateManager::connectionDidFinishLoading(const Ref<NSURLConnection>&)
{
    // Cleared before anything can return early, so each way out of this method leaves the manager
    // ready for another check.
    setCheckInProgress(false);
    if (m_receivedData.empty()) {
        finishConnection();
        reportError(updateError(3, "Server returned an empty response."));
        return;
    }
    auto text = NSString::stringWithBytes(m_receivedData.data(), m_receivedData.size(), NSUTF8StringEncoding);
    if (!text) {
        finishConnection();
        return;
    }
    HBRLog("INFO: Received API response: %@", *text);
    Value json = NSJSONSerialization::JSONObjectWithData(m_receivedData, 0, nullptr);
    // Has to come after the parsing, because it empties m_receivedData.
    finishConnection();
    // An answer that is not an object with a version list (not JSON, a bare array, "versions" of
    // another kind) is a failed check: the user who asked hears so, and the last check stays.
    if (!json.isDictionary() || !json["versions"].isArray()) {
        reportError(updateError(2, "Invalid data received from server."));
        return;
    }
    m_trackerConfig = m_checkForTracker && json["tracker"].isDictionary() ? json["tracker"] : Value();
    m_companyName = json["company"].isString() ? std::optional(json["company"].string()) : std::nullopt;
    // Recorded as soon as the answer has the right shape, so an empty version list also counts as
    // the day's check.
    setLastCheck(now());
    const Value& feed = json["versions"];
    if (!feed.isArray() || feed.count() == 0) {
        HBRLog("WARNING: No versions available for download on HarborApp.");
        return;
    }
    // Taken before the list is replaced, so that the reminder below can tell whether the newest
    // version changed.
    auto previous = newestAppVersion();
    std::string previousVersion = previous ? previous->versionText() : std::string();
    std::vector<Ref<HBRAppVersionMetaInfo>> kept;
    std::string systemVersion = UIDevice::currentDevice()->systemVersion();
    for (const auto& entry : feed.elements()) {
        auto record = HBRAppVersionMetaInfo::appVersionMetaInfoFromDict(entry);
        if (!record->isValid()) {
            // reportError() clears m_showFeedback after its alert, so several bad entries give the
            // user one alert at most, and the "no update" message is then left out too.
            reportError(updateError(2, "Invalid data received from server."));
            continue;
        }
        const Value& minimum = record->minOSVersion();
        // A record needing a newer system is dropped: a minimum of 15.0 on a 14.4 device compares
        // as descending. Records without a minimum as a string are kept.
        if (minimum.isString() && HBRCompareVersionStrings(minimum.string(), systemVersion) == NSOrderedDescending)
            continue;
        kept.push_back(record);
    }
    // Newest first, whatever order the service sent; uploads of the same version keep theirs.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        return HBRCompareVersionStrings(a->versionText(), b->versionText()) == NSOrderedDescending;
    });
    // Compares contents, because the parsed records are new objects each time, and replaces the
    // list only on a difference. If every entry was filtered out, the sizes differ and
    // setAppVersions() installs the placeholder.
    bool differs = kept.size() != m_appVersions.size();
    for (size_t i = 0; !differs && i < kept.size(); ++i)
        differs = !kept[i]->isEqualToAppVersionMetaInfo(m_appVersions[i].get());
    if (differs)
        setAppVersions(kept);
    // Runs even when the list is unchanged, since the company name may have changed.
    saveAppCache();
    checkUpdateAvailable();

    if (m_showFeedback && !m_updateAvailable) {
        auto newest = newestAppVersion();
        Value shortVersion = NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString");
        // A short version of 1.2 and a build of 34 give "1.2 (34)"; without a short version the
        // build appears alone as "34".
        std::string marketing = shortVersion.isString() && !shortVersion.string().empty()
            ? NSString::stringWithFormat("%@ ", shortVersion.string())
            : std::string();
        std::string build
            = marketing.empty() ? m_currentAppVersion : NSString::stringWithFormat("(%@)", m_currentAppVersion);
        std::string name = newest && newest->name().isString() ? newest->name().string() : std::string();
        std::string argument = NSString::stringWithFormat(
            "%@ %@ %@%@", name, HBRLocalizedString(std::string("UpdateVersion")), marketing, build);
        auto alert = UIAlertView::initWithTitle(HBRLocalizedString(std::string("UpdateNoUpdateAvailableTitle")),
            NSString::stringWithFormat(HBRLocalizedString(std::string("UpdateNoUpdateAvailableMessage")), argument),
            nullptr, {}, HBRLocalizedString(std::string("HarborOK")), {});
        alert->show();
    }
    if (m_updateAvailable && !m_currentHarborViewController) {
        auto newest = newestAppVersion();
        // With the constant reminder turned off, the alert appears only if this answer changed the
        // newest version string or a mandatory update is waiting.
        if (m_alwaysShowUpdateReminder || (newest && newest->versionText() != previousVersion)
            || hasNewerMandatoryVersion())
            showCheckForUpdateAlert();
    }
    m_showFeedback = false;
}

void HBRUpdateManager::showCheckForUpdateAlert()
{
    // The showing flag prevents a second alert on top of the first, which could otherwise happen
    // when checkForUpdate() shows one and the answer to its request asks for another.
    if (isAppStoreEnvironment() || m_disableUpdateManager || m_updateAlertShowing)
        return;
    auto newest = newestAppVersion();
    std::string argument = newest ? newest->nameAndVersionString() : std::string();
    Ref<UIAlertView> alert;
    if (hasNewerMandatoryVersion()) {
        alert = UIAlertView::initWithTitle(HBRLocalizedString(std::string("UpdateAvailable")),
            NSString::stringWithFormat(
                HBRLocalizedString(std::string("UpdateAlertMandatoryTextWithAppVersion")), argument),
            this, self<HBRUpdateManager>(), "",
            { HBRLocalizedString(std::string("UpdateShow")), HBRLocalizedString(std::string("UpdateInstall")) });
        // Removes the cancel role, so the first button has index 0. The dismiss handler recognises
        // the mandatory alert by this negative index.
        alert->setCancelButtonIndex(-1);
    } else {
        std::vector<std::string> others { HBRLocalizedString(std::string("UpdateShow")) };
        if (m_showDirectInstallOption)
            others.push_back(HBRLocalizedString(std::string("UpdateInstall")));
        alert = UIAlertView::initWithTitle(HBRLocalizedString(std::string("UpdateAvailable")),
            NSString::stringWithFormat(HBRLocalizedString(std::string("UpdateAlertTextWithAppVersion")), argument),
            this, self<HBRUpdateManager>(), HBRLocalizedString(std::string("UpdateIgnore")), others);
    }
    m_updateAlertShowing = true;
    alert->show();
}

void HBRUpdateManager::alertViewDidDismissWithButtonIndex(const Ref<UIAlertView>& alert, int32_t buttonIndex)
{
    m_updateAlertShowing = false;
    // The show button follows the cancel button if there is one, and install follows show. A
    // cancel index of -1 gives show 0 and install 1; a cancel index of 0 gives 1 and 2. The cancel
    // button matches neither and only closes the alert.
    int32_t show = alert->cancelButtonIndex() < 0 ? 0 : alert->cancelButtonIndex() + 1;
    if (buttonIndex == show)
        showUpdateView();
    else if (buttonIndex == show + 1)
        initiateAppDownload();
}

void HBRUpdateManager::showUpdateView()
{
    if (isAppStoreEnvironment()) {
        NSLog("[HarborSDK] This should not be called from an app store build!");
        return;
    }
    if (m_currentHarborViewController) {
        HBRLog("INFO: Update view already visible, aborting");
        return;
    }
    auto screen = harborViewController(true);
    // The cast guards the mandatory flag, because harborViewController() is declared to return the
    // base screen type.
    if (auto updateScreen = std::dynamic_pointer_cast<HBRUpdateViewController>(screen))
        updateScreen->setMandatoryUpdate(hasNewerMandatoryVersion());
    showView(screen);
}

Ref<HBRHarborBaseViewController> HBRUpdateManager::harborViewController(bool modal)
{
    if (isAppStoreEnvironment()) {
        NSLog("[HarborSDK] This should not be called from an app store build!");
        return HBRHarborBaseViewController::initWithModalStyle(modal);
    }
    return HBRUpdateViewController::initWithModalStyle(modal);
}

bool HBRUpdateManager::initiateAppDownload()
{
    if (isAppStoreEnvironment())
        return false;
    if (!m_updateAvailable) {
        HBRLog("WARNING: No update available. Aborting.");
        return false;
    }
    std::string manifest
        = NSString::stringWithFormat("%@api/2/apps/%@?format=plist", serverURL(), encodedAppIdentifier());
    // The manifest address has a query of its own, so it is encoded to survive as a single
    // parameter of the outer link.
    std::string link
        = NSString::stringWithFormat("itms-services://?action=download-manifest&url=%@", HBRURLEncodeString(manifest));
    HBRLog("INFO: API Server Call: %@, calling iOS with %@", manifest, link);
    bool opened = UIApplication::sharedApplication()->openURL(link);
    HBRLog("INFO: System returned: %d", int(opened));
    // True means that the system accepted the link, not that the installation was carried out.
    return opened;
}

// Errors are always logged, but an alert appears only while feedback was asked for. Clearing the
// flag afterwards keeps later errors of the same check silent.
void HBRUpdateManager::reportError(const Ref<NSError>& error)
{
    HBRLog("ERROR: %@", error ? error->localizedDescription() : std::string());
    if (!m_showFeedback)
        return;
    auto alert = UIAlertView::initWithTitle(HBRLocalizedString(std::string("UpdateError")),
        error ? error->localizedDescription() : std::string(), nullptr, {}, HBRLocalizedString(std::string("OK")), {});
    alert->show();
    m_showFeedback = false;
}
