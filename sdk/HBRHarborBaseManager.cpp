/*
 * Supplies what the kit's component managers share: default settings, keychain strings, date
 * handling, notification observers and the presentation of kit screens. showView() finds a parent
 * controller, wraps the screen in a styled navigation controller and presents it, or adds its view
 * to a window when there is no parent. init() has to run before dates are parsed or screens shown,
 * since it creates the formatter and sets the presentation style.
 */
#include "sdk/HBRHarborBaseManager.h"

#include "foundation/NSDate.h"
#include "foundation/NSDateFormatter.h"
#include "foundation/NSError.h"
#include "foundation/NSLocale.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSTimeZone.h"
#include "foundation/NSUserDefaults.h"
#include "graphics/UIColor.h"
#include "os/OSHost.h"
#include "os/OSImages.h"
#include "sdk/HBRHarborBaseViewController.h"
#include "sdk/HBRHarborHelper.h"
#include "sdk/HBRHarborManager.h"
#include "sdk/HBRHarborSDK.h"
#include "sdk/HBRKeychainUtils.h"
#include "uikit/UIApplication.h"
#include "uikit/UIDevice.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIWindow.h"

#undef HBR_LOG_CLASS
#define HBR_LOG_CLASS "HBRHarborBaseManager"

VX_REGISTER_CLASS(HBRHarborBaseManager);

namespace {
}

HBRHarborBaseManager::HBRHarborBaseManager(Passkey key)
    : NSObject(key)
{
}

void HBRHarborBaseManager::init()
{
    m_rfc3339Formatter = NSDateFormatter::init();
    // The fixed POSIX locale keeps the user's region and 12 or 24 hour setting from changing how
    // dates parse.
    m_rfc3339Formatter->setLocale(NSLocale::localeWithLocaleIdentifier("en_US_POSIX"));
    // The quoted 'Z' is matched as a plain letter and sets no time zone, so GMT is set separately
    // below. "2014-03-01T12:00:00Z" reads as noon GMT, while a string ending in "+01:00" does not
    // match.
    m_rfc3339Formatter->setDateFormat("yyyy'-'MM'-'dd'T'HH':'mm':'ss'Z'");
    m_rfc3339Formatter->setTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(0));
    m_serverURL = kHBRDefaultServerURL;
    m_barStyle = 0;
    // With no colour set, customNavigationControllerWithRootViewControllerPresentationStyle() uses
    // its default blue.
    m_navigationBarTintColor = nullptr;
    m_modalPresentationStyle = UIModalPresentationFormSheet;
}

void HBRHarborBaseManager::reportError(const Ref<NSError>& error)
{
    // A null error is accepted and logs an empty description.
    HBRLog("ERROR: %@", error ? error->localizedDescription() : std::string());
}

std::string HBRHarborBaseManager::encodedAppIdentifier() const
{
    return HBREncodedAppIdentifier(m_appIdentifier);
}

std::string HBRHarborBaseManager::getDevicePlatform()
{
    return vxos::machineModel();
}

std::string HBRHarborBaseManager::executableUUID()
{
    // The first image the loader reports is the executable itself.
    std::string uuid;
    bool first = true;
    vxos::forEachLoadedImage([&](uintptr_t header, const char*) {
        if (!first)
            return;
        // Cleared before the image is read, so that if the executable cannot be parsed the result
        // stays empty instead of taking a library's build id.
        first = false;
        vxos::ElfImage image;
        if (vxos::elfImageInit(&image, header) != 0)
            return;
        static const char* const digits = "0123456789abcdef";
        for (uint32_t i = 0; i < image.buildIdLength; ++i) {
            // The high four bits come first: byte 0xa5 gives index 10, 'a', then index 5, '5'.
            // Each byte thus adds two characters, leading zeros included.
            uuid.push_back(digits[image.buildId[i] >> 4]);
            uuid.push_back(digits[image.buildId[i] & 15]);
        }
    });
    return uuid;
}

Ref<UIWindow> HBRHarborBaseManager::findVisibleWindow()
{
    auto application = UIApplication::sharedApplication();
    auto keyWindow = application->keyWindow();
    if (keyWindow && !keyWindow->isHidden())
        return keyWindow;
    // Without a visible key window, the first visible window that has a root view controller is
    // taken, as showView() needs that controller for a parent.
    for (const auto& window : application->windows()) {
        if (!window->isHidden() && window->rootViewController()) {
            HBRLog("INFO: UIWindow with rootViewController found: %@", window->description());
            return window;
        }
    }
    // The last resort is the key window even though it is hidden, or null if there is none, so
    // callers must check the result.
    return keyWindow;
}

Ref<UINavigationController> HBRHarborBaseManager::customNavigationControllerWithRootViewControllerPresentationStyle(
    const Ref<UIViewController>& viewController, int32_t presentationStyle)
{
    auto navigation = UINavigationController::initWithRootViewController(viewController);
    // This must come before navigationBar() is asked for, or there would be no bar to style.
    navigation->view(); // makes the navigation bar
    if (auto bar = navigation->navigationBar()) {
        bar->setBarStyle(UIBarStyle(m_barStyle));
        bar->setTintColor(m_navigationBarTintColor ? m_navigationBarTintColor
                                                   : UIColor::colorWithRedGreenBlueAlpha(0, 122.0f / 255.0f, 1, 1));
    }
    navigation->setModalPresentationStyle(UIModalPresentationStyle(presentationStyle));
    return navigation;
}

void HBRHarborBaseManager::showView(const Ref<UIViewController>& viewController)
{
    Ref<UIViewController> parent;
    auto sdk = HBRHarborManager::sharedHarborManager();
    // The delegate's choice of parent comes first; if it gives none, the root view controller of
    // the visible window is used.
    if (auto delegate = sdk->delegate())
        parent = delegate->viewControllerForHarborManagerComponentManager(*sdk, *this).value_or(nullptr);
    auto window = findVisibleWindow();
    if (!parent && window)
        parent = window->rootViewController();
    // A controller that is already presenting cannot present another, so the topmost one in the
    // chain becomes the parent.
    while (parent && parent->presentedViewController())
        parent = parent->presentedViewController();
    if (parent && parent->isBeingPresented()) {
        HBRLog("WARNING: There is already a view controller being presented onto the parentViewController. "
               "Delaying presenting the new view controller by 0.5s.");
        // The retry runs the whole method again, so the parent is looked up afresh and may be a
        // different one. The closure holds the manager weakly but the view controller strongly,
        // which keeps the screen alive while it waits.
        performSelectorAfterDelay(
            self<HBRHarborBaseManager>(), "showView:",
            [weak = Weak<HBRHarborBaseManager>(self<HBRHarborBaseManager>()), viewController] {
                if (auto manager = weak.lock())
                    manager->showView(viewController);
            },
            0.5);
        return;
    }
    m_navController = nullptr;
    m_navController
        = customNavigationControllerWithRootViewControllerPresentationStyle(viewController, m_modalPresentationStyle);
    if (parent) {
        m_navController->setModalTransitionStyle(UIModalTransitionStyleCoverVertical);
        // On a pad the form sheet replaces whatever style m_modalPresentationStyle gave the
        // navigation controller.
        if (UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad)
            m_navController->setModalPresentationStyle(UIModalPresentationFormSheet);
        if (auto screen = std::dynamic_pointer_cast<HBRHarborBaseViewController>(viewController))
            screen->setModalAnimated(true);
        parent->presentViewControllerAnimatedCompletion(m_navController, true, nullptr);
    } else if (window) {
        // Here only the view is handed to the window, and a view does not keep its controller
        // alive, so m_navController has to. With neither a parent nor a window, nothing is shown.
        HBRLog("INFO: No rootViewController found, using UIWindow-approach: %@", window->description());
        if (auto screen = std::dynamic_pointer_cast<HBRHarborBaseViewController>(viewController))
            screen->setModalAnimated(false);
        window->addSubview(m_navController->view());
    }
}

bool HBRHarborBaseManager::addStringValueToKeychainForKey(
    const std::optional<std::string>& value, const std::optional<std::string>& key)
{
    // A missing value or key is refused before the keychain is touched; a missing value does not
    // remove a stored one, which is the task of removeKeyFromKeychain().
    if (!value || !key)
        return false;
    return HBRKeychainUtils::storeUsernameAndPasswordForServiceName(
        key, value, HBRKeychainServiceName(), true, nullptr);
}

bool HBRHarborBaseManager::addStringValueToKeychainForThisDeviceOnlyForKey(
    const std::optional<std::string>& value, const std::optional<std::string>& key)
{
    if (!value || !key)
        return false;
    // This accessibility class makes the item readable only while the device is unlocked and keeps
    // it from moving to another device through a backup.
    return HBRKeychainUtils::storeUsernameAndPasswordForServiceName(
        key, value, HBRKeychainServiceName(), true, kSecAttrAccessibleWhenUnlockedThisDeviceOnly, nullptr);
}

std::optional<std::string> HBRHarborBaseManager::stringValueFromKeychainForKey(const std::optional<std::string>& key)
{
    if (!key)
        return std::nullopt;
    return HBRKeychainUtils::getPasswordForUsernameAndServiceName(key, HBRKeychainServiceName(), nullptr);
}

bool HBRHarborBaseManager::removeKeyFromKeychain(const std::optional<std::string>& key)
{
    // A missing key is not filtered here, unlike in the methods above, but passed on to
    // HBRKeychainUtils.
    return HBRKeychainUtils::deleteItemForUsernameAndServiceName(key, HBRKeychainServiceName(), nullptr);
}

Ref<NSDate> HBRHarborBaseManager::parseRFC3339Date(const std::string& string)
{
    auto date = m_rfc3339Formatter->dateFromString(string);
    if (!date)
        HBRLog("INFO: Invalid date '%@' string: %@", string, std::string("unparsable"));
    return date;
}

void HBRHarborBaseManager::storeDateInUserDefaults(double secondsSince1970, const std::string& key)
{
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Times at or before the distant past remove the key. Zero, the start of 1970, is later than
    // that and is stored as a normal date.
    if (secondsSince1970 <= NSDate::distantPast()->timeIntervalSince1970())
        defaults->removeObjectForKey(key);
    else
        defaults->setObjectForKey(Value::date(secondsSince1970), key);
    defaults->synchronize();
}

void HBRHarborBaseManager::observeNotification(
    Ref<NSObject>& token, const std::string& name, std::function<void(HBRHarborBaseManager&)> action)
{
    // The token doubles as the mark that the observation exists, so repeated calls do not make the
    // action run twice per notification.
    if (token)
        return;
    Weak<HBRHarborBaseManager> weak = self<HBRHarborBaseManager>();
    token = NSNotificationCenter::defaultCenter()->addObserverForName(
        name, nullptr, NSOperationQueue::mainQueue(), [weak, action](const Ref<NSNotification>&) {
            // The lock keeps the manager alive while the action runs. The action receives the
            // manager as an argument, so it need not capture it, and a strong capture would defeat
            // the weak reference. Once the manager is gone the block does nothing, but it stays
            // registered until its token is removed.
            if (auto manager = weak.lock())
                action(*manager);
        });
}

void HBRHarborBaseManager::removeObservers(std::initializer_list<Ref<NSObject>*> tokens)
{
    auto center = NSNotificationCenter::defaultCenter();
    for (auto* token : tokens) {
        // Empty tokens are skipped, so this can be called before anything was observed or twice in
        // a row. Clearing a token lets observeNotification() register again. The pointers
        // themselves must not be null.
        if (*token)
            center->removeObserver(*token);
        *token = nullptr;
    }
}
