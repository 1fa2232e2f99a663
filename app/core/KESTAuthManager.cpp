/*
 * Signs the user in to the account service and keeps the account's e-mail in the user defaults and
 * its password in the keychain. Requests go through performRequestSuccessFailure, which merges in
 * the device description before posting. authenticateInController... picks one of three paths: the
 * menu when no acceptable account is stored, the login screen when the password cannot be read, or
 * a silent login that falls back to the login screen on failure. The screens come from factories
 * that must be installed beforehand, since without one nothing is presented.
 */
#include "app/core/KESTAuthManager.h"

#include "app/categories/UIDevice+Hardware.h"
#include "app/core/DeviceUUIDHandler.h"
#include "app/core/KESTAlertManager.h"
#include "app/core/KESTKeychainWrapper.h"
#include "app/core/KESTServiceEndpoints.h"
#include "foundation/NSBundle.h"
#include "foundation/NSDate.h"
#include "foundation/NSError.h"
#include "foundation/NSLocale.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/Random.h"
#include "foundation/ThreadChecks.h"
#include "net/DownloadLimits.h"
#include "net/NSURL.h"
#include "networking/VNHTTPRequestOperationManager.h"
#include "networking/VNHTTPResponseSerializer.h"
#include "uikit/UIDevice.h"
#include "uikit/UINavigationController.h"

VX_REGISTER_CLASS(KESTAuthManager);

namespace {

// Holds 62 characters; their order has no bearing on the result, as each is picked by a random
// index.
constexpr const char* kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXZY0123456789";

// A function-local static is built on first use, so the slot is ready whatever order the program's
// static initialisers run in. The two factory slots below rely on the same rule, because screens
// install their factories at start-up.
Ref<KESTAuthManager>& instanceSlot()
{
    static Ref<KESTAuthManager> s_instance;
    return s_instance;
}

KESTAuthManager::ScreenFactory& menuFactory()
{
    static KESTAuthManager::ScreenFactory s_factory;
    return s_factory;
}

KESTAuthManager::ScreenFactory& loginFactory()
{
    static KESTAuthManager::ScreenFactory s_factory;
    return s_factory;
}

} // namespace

Ref<KESTAuthManager> KESTAuthManager::sharedInstance()
{
    auto& slot = instanceSlot();
    // The client is fully set up before it goes into the slot. The service address is read here
    // once, so a later change of address has no effect on a client that already exists.
    if (!slot) {
        auto client = make<KESTAuthManager>();
        client->m_manager = VNHTTPRequestOperationManager::initWithBaseURL(
            NSURL::URLWithString(KESTServiceEndpoints::accountServiceBaseURL()));
        client->m_manager->setRequestSerializer(VNHTTPRequestSerializer::serializer());
        // Bounds how much of a reply is accepted, so an oversized answer cannot fill memory.
        client->m_manager->requestSerializer()->setMaximumResponseLength(DownloadLimit::kServiceAnswer);
        client->m_manager->setResponseSerializer(VNHTTPResponseSerializer::serializer());
        slot = client;
    }
    return slot;
}

void KESTAuthManager::resetSharedInstanceForTesting()
{
    instanceSlot() = nullptr;
}

void KESTAuthManager::setMenuFactory(ScreenFactory factory)
{
    menuFactory() = std::move(factory);
}

void KESTAuthManager::setLoginFactory(ScreenFactory factory)
{
    loginFactory() = std::move(factory);
}

// Values that cannot be obtained, such as the push token before one is stored, are left out of the
// dictionary rather than sent empty.
Value KESTAuthManager::deviceInfo() const
{
    auto info = Value::mutableDictionary();
    if (auto uuid = DeviceUUIDHandler::UUID())
        info.setObjectForKey(*uuid, "uuid");
    auto device = UIDevice::currentDevice();
    std::string model = UIDevice_Hardware::platform(device);
    if (!model.empty())
        info.setObjectForKey(model, "model");
    if (auto token = KESTAlertManager::sharedInstance()->storedDeviceToken())
        info.setObjectForKey(*token, "push_token");
    auto bundle = NSBundle::mainBundle();
    if (auto identifier = bundle->bundleIdentifier())
        info.setObjectForKey(*identifier, "bundle_id");
    info.setObjectForKey(device->systemVersion(), "device_version");
    Value version = bundle->objectForInfoDictionaryKey("CFBundleShortVersionString");
    if (version.isString())
        info.setObjectForKey(version, "app_version");
    auto languages = NSLocale::preferredLanguages();
    if (!languages.empty())
        info.setObjectForKey(languages.front(), "language");
    info.setObjectForKey(NSLocale::currentLocale()->localeIdentifier(), "country");
    return info.copy();
}

void KESTAuthManager::performRequestSuccessFailure(const Value& parameters, SuccessBlock success, FailureBlock failure)
{
    assertIsMainThread();
    // Works on a mutable copy, so the caller's dictionary is not altered. Parameters that are not
    // a dictionary count as none, and the request then carries just the device description.
    auto all = parameters.isDictionary() ? parameters.mutableCopy() : Value::mutableDictionary();
    Value info = deviceInfo();
    // Written after the caller's values, so a "language" passed by the caller is replaced by the
    // device's own.
    for (const auto& [key, value] : info.entries())
        all.setObjectForKey(value, key);
    m_manager->POSTParametersSuccessFailure("v1.php", all.copy(), std::move(success), std::move(failure));
}

void KESTAuthManager::createTempAccountWithCompletionFailure(Callback completion, Callback failure)
{
    assertIsMainThread();
    // The 32-bit stamp makes temporary addresses from one device differ. With UUID "AB-1" and
    // stamp 77 the e-mail is "temp_AB-1_77", the form that hasValidStoredCredentials recognises by
    // its start.
    auto stamp = uint32_t(NSDate::date()->hash());
    Value parameters = Value::dictionary({ { "action", "create" },
        { "email",
            NSString::stringWithFormat(
                "temp_%@_%lu", DeviceUUIDHandler::UUID().value_or("(null)"), static_cast<unsigned long>(stamp)) },
        { "password", randomStringWithLength(16) } });
    // A weak reference, so a pending request does not keep the client alive.
    Weak<KESTAuthManager> weak = self<KESTAuthManager>();
    performRequestSuccessFailure(
        parameters,
        [weak, parameters, completion](const Ref<VNHTTPRequestOperation>&, const Value&) {
            // Credentials are stored only once the service has accepted the account. The captured
            // parameters hold the same e-mail and password that were posted; storeUserCredentials
            // ignores their "action" entry.
            if (auto self = weak.lock())
                self->storeUserCredentials(parameters);
            if (completion)
                completion();
        },
        [failure](const Ref<VNHTTPRequestOperation>& operation, const Ref<NSError>& error) {
            std::string reply = operation ? operation->responseString().value_or("(null)") : "(null)";
            NSLog("%@ %@ %@", reply, error ? error->description() : std::string("(null)"),
                error ? error->localizedDescription() : std::string("(null)"));
            if (failure)
                failure();
        });
}

void KESTAuthManager::authenticateInControllerTempAccountAcceptableCompletionFailure(
    const Ref<UIViewController>& controller, bool tempAccountAcceptable, Callback completion, Callback failure)
{
    assertIsMainThread();
    // With temporary accounts acceptable, this already checks that the keychain has a password.
    // Otherwise just the e-mail is examined, so the password can still turn out to be missing
    // below.
    bool stored = tempAccountAcceptable ? hasStoredCredentials() : hasValidStoredCredentials();
    if (!stored) {
        presentManagerInControllerCompletionFailure(controller, std::move(completion), std::move(failure));
        return;
    }
    auto email = storedEmail();
    Ref<NSError> error;
    auto password = KESTKeychainWrapper::getPasswordForUsernameAndServiceNameError(email, kKeychainService, &error);
    // An e-mail is known but its password is not readable, so the user gets the login screen
    // rather than the menu.
    if (error || !email || !password) {
        presentLoginInControllerCompletionFailure(controller, std::move(completion), std::move(failure));
        return;
    }
    Weak<KESTAuthManager> weak = self<KESTAuthManager>();
    // Held weakly so that the request does not keep a dismissed screen alive. If it has gone when
    // the login fails, lock() gives null and present() returns without showing anything.
    Weak<UIViewController> weakController = controller;
    performRequestSuccessFailure(
        Value::dictionary({ { "action", "login" }, { "email", *email }, { "password", *password } }),
        [completion](const Ref<VNHTTPRequestOperation>&, const Value&) {
            if (completion)
                completion();
        },
        [weak, weakController, completion, failure](const Ref<VNHTTPRequestOperation>&, const Ref<NSError>&) {
            auto self = weak.lock();
            if (self)
                self->presentLoginInControllerCompletionFailure(weakController.lock(), completion, failure);
        });
}

// Shared by the menu and the login screen. The callbacks are handed to the factory and belong to
// the screen from then on; when there is no controller, factory or screen, neither of them is
// called.
void KESTAuthManager::present(
    const ScreenFactory& factory, const Ref<UIViewController>& controller, Callback completion, Callback failure)
{
    assertIsMainThread();
    if (!controller || !factory)
        return;
    auto screen = factory(std::move(completion), std::move(failure));
    if (!screen)
        return;
    auto navigation = UINavigationController::initWithRootViewController(screen);
    navigation->setModalPresentationStyle(UIModalPresentationCurrentContext);
    controller->presentViewControllerAnimatedCompletion(navigation, true, nullptr);
}

void KESTAuthManager::presentManagerInControllerCompletionFailure(
    const Ref<UIViewController>& controller, Callback completion, Callback failure)
{
    present(menuFactory(), controller, std::move(completion), std::move(failure));
}

void KESTAuthManager::presentLoginInControllerCompletionFailure(
    const Ref<UIViewController>& controller, Callback completion, Callback failure)
{
    present(loginFactory(), controller, std::move(completion), std::move(failure));
}

// Writes the password first and the e-mail second, so the e-mail default is set only after the
// keychain has taken its password. Returns false, with nothing changed, when either value is
// missing or not a string.
bool KESTAuthManager::storeUserCredentials(const Value& credentials)
{
    Value email = credentials.isDictionary() ? credentials["email"] : Value();
    Value password = credentials.isDictionary() ? credentials["password"] : Value();
    if (!email.isString() || !password.isString())
        return false;
    auto defaults = NSUserDefaults::standardUserDefaults();
    Ref<NSError> error;
    KESTKeychainWrapper::storeUsernameAndPasswordForServiceNameUpdateExistingError(
        email.stringValue(), password.stringValue(), std::string(kKeychainService), true, &error);
    if (error) {
        // The keychain refused the password, so the e-mail is dropped too and the app counts as
        // signed out, even if another account was stored before.
        defaults->removeObjectForKey(kEmailDefaultsKey);
        return false;
    }
    defaults->setObjectForKey(email, kEmailDefaultsKey);
    return true;
}

void KESTAuthManager::removeStoredCredentials()
{
    // The keychain item is found by its e-mail, so the e-mail has to be read before the default is
    // removed.
    auto email = storedEmail();
    if (!email)
        return;
    Ref<NSError> error;
    KESTKeychainWrapper::deleteItemForUsernameAndServiceNameError(email, std::string(kKeychainService), &error);
    // Removed whether or not the keychain deletion succeeded, since without the e-mail no account
    // counts as stored.
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(kEmailDefaultsKey);
}

std::optional<std::string> KESTAuthManager::storedEmail() const
{
    Value email = NSUserDefaults::standardUserDefaults()->objectForKey(kEmailDefaultsKey);
    if (!email.isString())
        return std::nullopt;
    return email.stringValue();
}

bool KESTAuthManager::hasStoredCredentials() const
{
    auto email = storedEmail();
    if (!email)
        return false;
    Ref<NSError> error;
    auto password
        = KESTKeychainWrapper::getPasswordForUsernameAndServiceNameError(email, std::string(kKeychainService), &error);
    return password.has_value() && !error;
}

bool KESTAuthManager::hasValidStoredCredentials() const
{
    auto email = storedEmail();
    if (!email)
        return false;
    std::string temporaryPrefix = "temp_" + DeviceUUIDHandler::UUID().value_or("");
    return email->rfind(temporaryPrefix, 0) != 0;
}

std::string KESTAuthManager::randomStringWithLength(uint32_t length)
{
    static const std::string s_alphabet = kAlphabet;
    std::string result;
    result.reserve(length);
    // The remainder keeps the index inside the alphabet: a random 130 gives 130 % 62 = 6, the
    // letter "g". A length of 0 gives an empty string.
    for (uint32_t i = 0; i < length; ++i)
        result += s_alphabet[Random::arc4random() % s_alphabet.size()];
    return result;
}
