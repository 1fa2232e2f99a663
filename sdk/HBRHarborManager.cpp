/*
 * Owns the one shared manager that sets up and starts the crash, update, store update and feedback
 * components. Configuring stores the delegate and the chosen app identifier and passes both to
 * initializeModules, which checks the identifier and creates the components. startManager then
 * hands them the server URL and starts those that are switched on. Configure first, on the main
 * thread, then set the properties, then start. Whether this is a store build is settled when the
 * manager is made, and it decides which components start, what is logged and whether integration
 * pings are sent.
 */
#include "sdk/HBRHarborManager.h"

#include "foundation/Clock.h"
#include "foundation/Locked.h"
#include "foundation/NSBundle.h"
#include "foundation/NSDate.h"
#include "foundation/NSDateFormatter.h"
#include "foundation/NSLocale.h"
#include "foundation/NSLog.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSThread.h"
#include "net/NSHTTPURLResponse.h"
#include "net/NSURL.h"
#include "sdk/HBRCrashManager.h"
#include "sdk/HBRFeedbackManager.h"
#include "sdk/HBRHarborAppClient.h"
#include "sdk/HBRHarborHelper.h"
#include "sdk/HBRHarborSDK.h"
#include "sdk/HBRStoreUpdateManager.h"
#include "sdk/HBRUpdateManager.h"

#undef HBR_LOG_CLASS
#define HBR_LOG_CLASS "HBRHarborManager"

VX_REGISTER_CLASS(HBRHarborManager);

namespace {

// Process-wide state behind one lock. An empty override means the bundle decides about the store
// environment.
struct SharedState {
    Ref<HBRHarborManager> shared;
    std::optional<bool> appStoreOverride;
};
// Never destroyed: the shared manager lives for the whole process, and its components must not
// outlive the notification center and run loops they talk to at exit.
Locked<SharedState>& sharedState()
{
    // A function-local static is initialized once, even when several threads arrive together.
    static auto* state = new Locked<SharedState>();
    return *state;
}

bool storeBuildFromBundle()
{
    auto overridden = sharedState().get().appStoreOverride;
    if (overridden)
        return *overridden;
    // Development, ad hoc and enterprise builds carry this provisioning profile, while the App
    // Store delivers applications without it. A bundle that lacks the file therefore counts as a
    // store build.
    return !NSBundle::mainBundle()->pathForResource("embedded", "mobileprovision").has_value();
}

} // namespace

Ref<HBRHarborManager> HBRHarborManager::sharedHarborManager()
{
    if (auto existing = existingSharedHarborManager())
        return existing;
    // Made outside the lock, because makeShared reads the same locked state through
    // storeBuildFromBundle and may touch the keychain. Two threads can both get here; the first to
    // store its manager wins and the other's is dropped.
    auto made = makeShared();
    bool created = false;
    auto shared = sharedState().with([&](SharedState& state) {
        if (!state.shared) {
            state.shared = made;
            created = true;
        }
        return state.shared;
    });
    // True only for the caller whose manager was stored, so the check is scheduled once per shared
    // manager.
    if (created) {
        // The check for a forgotten startManager runs on the next pass of the main run loop.
        performSelectorAfterDelay(
            shared, "validateStartManagerIsInvoked",
            [weak = Weak<HBRHarborManager>(shared)] {
                // The weak reference lets a manager that was reset in the meantime go; the check
                // then does nothing.
                if (auto manager = weak.lock())
                    manager->validateStartManagerIsInvoked();
            },
            0);
    }
    return shared;
}

Ref<HBRHarborManager> HBRHarborManager::existingSharedHarborManager()
{
    // Null until sharedHarborManager has run; unlike that method, this one creates nothing.
    return sharedState().get().shared;
}

Ref<HBRHarborManager> HBRHarborManager::makeShared()
{
    auto manager = make<HBRHarborManager>();
    manager->m_installString = HBRAnonymousAppIdentifier();
    // Read once and kept, so a test override has to be in place before the manager is made.
    manager->m_appStoreEnvironment = storeBuildFromBundle();
    return manager;
}

void HBRHarborManager::resetSharedHarborManagerForTesting()
{
    // Drops only this reference. Other holders keep the old manager, and the next
    // sharedHarborManager call makes a new one.
    sharedState().with([](SharedState& state) { state.shared = nullptr; });
}

void HBRHarborManager::setAppStoreEnvironmentForTesting(std::optional<bool> appStore)
{
    // Reaches managers made from now on, not an existing one; nullopt returns to the test of the
    // bundle.
    sharedState().with([&](SharedState& state) { state.appStoreOverride = appStore; });
}

bool HBRHarborManager::isValidIdentifier(const std::optional<std::string>& identifier)
{
    // Exactly 32 lower-case hexadecimal digits pass. Upper-case "A" to "F" and the hyphens of a
    // UUID string are refused.
    if (!identifier || identifier->size() != 32)
        return false;
    for (char c : *identifier)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

void HBRHarborManager::validateStartManagerIsInvoked()
{
    // Stays silent for an invalid identifier, which initializeModules has already reported, and in
    // store builds. As it runs on the next pass of the run loop, configuring and starting belong
    // in the same pass as the first sharedHarborManager call.
    if (m_validAppIdentifier && !m_appStoreEnvironment && !m_startManagerIsInvoked)
        NSLog("[HarborSDK] ERROR: You did not call [[HBRHarborManager sharedHarborManager] startManager] to startup "
              "the HarborSDK! Please do so after setting up all properties. The SDK is NOT running.");
}

void HBRHarborManager::logInvalidIdentifier(const std::string& name) const
{
    if (m_appStoreEnvironment)
        return;
    // Only a warning, because a beta build can still run on its other identifier. The text is
    // compared literally, so callers have to pass exactly this name.
    if (name == "liveIdentifier") {
        NSLog("[HarborSDK] WARNING: The liveIdentifier is invalid! The SDK will be disabled when deployed to the App "
              "Store without setting a valid app identifier!");
        return;
    }
    NSLog("[HarborSDK] ERROR: The %@ is invalid! Please use the HarborApp app identifier you find on the apps "
          "website on HarborApp! The SDK is disabled!",
        name);
}

bool HBRHarborManager::isSetUpOnMainThread() const
{
    if (NSThread::isMainThread())
        return true;
    // The refusal itself applies to store builds too; only the message is left out there.
    if (!m_appStoreEnvironment)
        NSLog("%@", std::string("ERROR: HarborSDK has to be setup on the main thread!"));
    return false;
}

void HBRHarborManager::configureWithBetaIdentifierLiveIdentifierDelegate(const std::string& betaIdentifier,
    const std::string& liveIdentifier, HBRHarborManagerDelegate* delegate, Weak<NSObject> delegateOwner)
{
    // Stored before anything else, because the delegate is asked about the identifier below and
    // initializeModules hands it to the components.
    m_delegate = delegate;
    m_delegateOwner = std::move(delegateOwner);
    if (!isValidIdentifier(liveIdentifier)) {
        logInvalidIdentifier("liveIdentifier");
        m_liveIdentifier = liveIdentifier;
    }
    bool useLive = m_appStoreEnvironment;
    // The delegate's answer overrides the build type in either direction; no answer leaves the
    // choice to the build type.
    if (auto target = this->delegate()) {
        if (auto answer = target->shouldUseLiveIdentifierForHarborManager(*this))
            useLive = *answer;
    }
    // Only the identifier chosen here is checked by initializeModules, so a bad live identifier
    // does not stop a build that uses the beta one.
    m_appIdentifier = useLive ? liveIdentifier : betaIdentifier;
    initializeModules();
}

void HBRHarborManager::configureWithIdentifier(const std::string& identifier)
{
    m_appIdentifier = identifier;
    initializeModules();
}

void HBRHarborManager::configureWithIdentifierDelegate(
    const std::string& identifier, HBRHarborManagerDelegate* delegate, Weak<NSObject> delegateOwner)
{
    // Has to precede the configuring call, which gives the delegate to the new components.
    m_delegate = delegate;
    m_delegateOwner = std::move(delegateOwner);
    configureWithIdentifier(identifier);
}

void HBRHarborManager::initializeModules()
{
    // Set before the thread check, so it can be true while no components were created;
    // startManager therefore tests each component for null as well.
    m_validAppIdentifier = isValidIdentifier(m_appIdentifier);
    if (!isSetUpOnMainThread())
        return;
    // The components created below have not been started, so an earlier start no longer counts.
    m_startManagerIsInvoked = false;
    if (!m_validAppIdentifier) {
        logInvalidIdentifier("app identifier");
        return;
    }
    auto owner = m_delegateOwner;
    HBRLog("INFO: Setup CrashManager");
    m_crashManager = HBRCrashManager::initWithAppIdentifierIsAppStoreEnvironment<HBRCrashManager>(
        m_appIdentifier, m_appStoreEnvironment);
    m_crashManager->setDelegate(delegate(), owner);
    HBRLog("INFO: Setup UpdateManager");
    m_updateManager = HBRUpdateManager::initWithAppIdentifierIsAppStoreEnvironment<HBRUpdateManager>(
        m_appIdentifier, m_appStoreEnvironment);
    m_updateManager->setDelegate(delegate(), owner);
    HBRLog("INFO: Setup StoreUpdateManager");
    // The one component without a delegate; setDelegate leaves it out as well.
    m_storeUpdateManager = HBRStoreUpdateManager::initWithAppIdentifierIsAppStoreEnvironment<HBRStoreUpdateManager>(
        m_appIdentifier, m_appStoreEnvironment);
    HBRLog("INFO: Setup FeedbackManager");
    m_feedbackManager = HBRFeedbackManager::initWithAppIdentifierIsAppStoreEnvironment<HBRFeedbackManager>(
        m_appIdentifier, m_appStoreEnvironment);
    m_feedbackManager->setDelegate(delegate(), owner);

    if (!m_appStoreEnvironment) {
        auto timestamp = NSBundle::mainBundle()->objectForInfoDictionaryKey("HBRIntegrationFlowStartTimestamp");
        // A timestamp that is missing, not a string, unreadable or too old sends nothing.
        if (timestamp.isString() && integrationFlowStartedWithTimeString(timestamp.string()))
            pingServerForIntegrationStartWorkflowWithTimeStringAppIdentifier(timestamp.string(), m_appIdentifier);
    }
}

void HBRHarborManager::startManager()
{
    if (!m_validAppIdentifier || !isSetUpOnMainThread())
        return;
    HBRLog("INFO: Starting HarborManager");
    m_startManagerIsInvoked = true;

    // The crash component starts first and at once. The others follow after 0.5 or 1 second on the
    // run loop, which keeps their work out of the application's launch.
    if (m_crashManager && !m_disableCrashManager) {
        HBRLog("INFO: Start CrashManager");
        // The components get the server URL here and not from setServerURL, so it has to be set
        // before the start. Without one they are left as they were created.
        if (m_serverURL)
            m_crashManager->setServerURL(*m_serverURL);
        m_crashManager->startManager();
    }
    if (m_storeUpdateManager && m_enableStoreUpdateManager) {
        HBRLog("INFO: Start StoreUpdateManager");
        if (m_serverURL)
            m_storeUpdateManager->setServerURL(*m_serverURL);
        // The delayed call holds the component itself, not the manager, so it starts this one even
        // if the member is replaced before the delay ends.
        auto component = m_storeUpdateManager;
        performSelectorAfterDelay(
            component, "startManager", [component] { component->startManager(); }, 0.5);
    }
    if (m_feedbackManager && !m_disableFeedbackManager) {
        HBRLog("INFO: Start FeedbackManager");
        if (m_serverURL)
            m_feedbackManager->setServerURL(*m_serverURL);
        auto component = m_feedbackManager;
        performSelectorAfterDelay(
            component, "startManager", [component] { component->startManager(); }, 1.0);
    }
    // The in-app update check is for builds outside the store; a store build never gets past this
    // test.
    if (m_updateManager && !m_appStoreEnvironment && !m_disableUpdateManager)
        invokeStartUpdateManager();
}

void HBRHarborManager::invokeStartUpdateManager()
{
    // A second startManager call stops here, so the component is not scheduled twice.
    if (m_startUpdateManagerIsInvoked)
        return;
    m_startUpdateManagerIsInvoked = true;
    HBRLog("INFO: Start UpdateManager");
    if (m_serverURL)
        m_updateManager->setServerURL(*m_serverURL);
    auto component = m_updateManager;
    performSelectorAfterDelay(
        component, "startManager", [component] { component->startManager(); }, 0.5);
}

void HBRHarborManager::setServerURL(const std::optional<std::string>& serverURL)
{
    std::optional<std::string> value = serverURL;
    // Done before the comparison, so "host/path" and "host/path/" count as the same setting. The
    // test for empty comes first because back() on an empty string is undefined.
    if (value && (value->empty() || value->back() != '/'))
        value = NSString::stringWithFormat("%@/", *value);
    if (value == m_serverURL)
        return;
    m_serverURL = value;
    // An existing client is pointed to the new server; one made later reads the setting in
    // harborAppClient. Passing nullopt brings back the default server.
    if (m_harborAppClient)
        m_harborAppClient->setBaseURL(NSURL::URLWithString(serverURLOrDefault()));
}

std::string HBRHarborManager::serverURLOrDefault() const
{
    return m_serverURL.value_or(kHBRDefaultServerURL);
}

void HBRHarborManager::setDelegate(HBRHarborManagerDelegate* delegate, Weak<NSObject> delegateOwner)
{
    // Neither owner ordering before the other means both share one owner. This also holds for
    // expired references, which a comparison of locked pointers could not tell apart.
    if (delegate == this->delegate() && !delegateOwner.owner_before(m_delegateOwner)
        && !m_delegateOwner.owner_before(delegateOwner))
        return;
    m_delegate = delegate;
    m_delegateOwner = delegateOwner;
    // Before configuring there are no components yet; initializeModules passes the stored delegate
    // on when it creates them.
    if (m_crashManager)
        m_crashManager->setDelegate(delegate, delegateOwner);
    if (m_updateManager)
        m_updateManager->setDelegate(delegate, delegateOwner);
    if (m_feedbackManager)
        m_feedbackManager->setDelegate(delegate, delegateOwner);
}

void HBRHarborManager::setDisableUpdateManager(bool value)
{
    if (m_updateManager)
        m_updateManager->setDisableUpdateManager(value);
    // startManager reads this member. Setting it starts nothing by itself, and the same goes for
    // the two setters below.
    m_disableUpdateManager = value;
}

void HBRHarborManager::setEnableStoreUpdateManager(bool value)
{
    if (m_storeUpdateManager)
        m_storeUpdateManager->setEnableStoreUpdateManager(value);
    m_enableStoreUpdateManager = value;
}

void HBRHarborManager::setDisableFeedbackManager(bool value)
{
    if (m_feedbackManager)
        m_feedbackManager->setDisableFeedbackManager(value);
    m_disableFeedbackManager = value;
}

Ref<HBRHarborAppClient> HBRHarborManager::harborAppClient()
{
    // Made on first use, so until then setServerURL only has to store its text.
    if (!m_harborAppClient) {
        auto url = NSURL::URLWithString(serverURLOrDefault());
        m_harborAppClient = HBRHarborAppClient::initWithBaseURL(url);
        m_harborAppClient->setBaseURL(url);
    }
    return m_harborAppClient;
}

void HBRHarborManager::testIdentifier()
{
    if (m_appIdentifier.empty() || m_appStoreEnvironment)
        return;
    // Whole seconds since 1970 as text, without a decimal point.
    std::string now = NSString::stringWithFormat("%.0f", NSDate::date()->timeIntervalSince1970());
    pingServerForIntegrationStartWorkflowWithTimeStringAppIdentifier(now, m_appIdentifier);
    if (m_liveIdentifier)
        pingServerForIntegrationStartWorkflowWithTimeStringAppIdentifier(now, *m_liveIdentifier);
}

bool HBRHarborManager::integrationFlowStartedWithTimeString(const std::optional<std::string>& timeString) const
{
    if (!timeString || m_appStoreEnvironment)
        return false;
    auto formatter = NSDateFormatter::init();
    // The fixed POSIX locale keeps the user's region and 12-hour setting from changing how the
    // pattern is read.
    formatter->setLocale(NSLocale::localeWithLocaleIdentifier("en_US_POSIX"));
    formatter->setDateFormat("yyyy-MM-dd'T'HH:mm:ssZ");
    auto date = formatter->dateFromString(*timeString);
    // The start has to be less than 600 seconds old: at time 10000 the limit is 9400, so 9401
    // passes and 9400 does not. Text that does not parse gives no date and so false.
    return date && date->timeIntervalSince1970() > NSDate::date()->timeIntervalSince1970() - 600;
}

void HBRHarborManager::pingServerForIntegrationStartWorkflowWithTimeStringAppIdentifier(
    const std::string& timeString, const std::string& appIdentifier)
{
    if (m_appStoreEnvironment)
        return;
    // The path has no leading slash, to match the trailing one setServerURL puts on the base URL.
    std::string path = NSString::stringWithFormat("api/3/apps/%@/integration", HBREncodedAppIdentifier(appIdentifier));
    HBRLog("INFO: Sending integration workflow ping to %@", path);
    auto bundleVersion = NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion").stringValue();
    Value parameters = Value::dictionary({ { "timestamp", timeString }, { "sdk", kHBRSDKName },
        { "sdk_version", kHBRSDKVersion }, { "bundle_version", bundleVersion } });
    // The handler captures nothing, so it does not depend on the manager still being there, and
    // the outcome is only logged.
    harborAppClient()->postPathParametersCompletion(
        path, parameters, [](const Ref<HBRHTTPOperation>& operation, const Value&, const Ref<NSError>&) {
            // A request that ended without a response gives status 0, which falls to the default
            // case.
            int32_t status = operation && operation->response() ? operation->response()->statusCode() : 0;
            switch (status) {
            case 400:
                HBRDebugLogLine(
                    "-[HBRHarborManager pingServerForIntegrationStartWorkflowWithTimeString:appIdentifier:]", __LINE__,
                    "ERROR: App ID not found");
                break;
            case 201:
                HBRDebugLogLine(
                    "-[HBRHarborManager pingServerForIntegrationStartWorkflowWithTimeString:appIdentifier:]", __LINE__,
                    "INFO: Ping accepted.");
                break;
            case 200:
                HBRDebugLogLine(
                    "-[HBRHarborManager pingServerForIntegrationStartWorkflowWithTimeString:appIdentifier:]", __LINE__,
                    "INFO: Ping accepted. Server already knows.");
                break;
            default:
                HBRDebugLogLine(
                    "-[HBRHarborManager pingServerForIntegrationStartWorkflowWithTimeString:appIdentifier:]", __LINE__,
                    "ERROR: Unknown error");
                break;
            }
        });
}
