/*
 * Holds the process-wide application object and the records that stand in for system services.
 * Requests such as opening a URL or scheduling a local notification are appended to lists, and
 * nothing here carries them out. Changes of orientation or text size first update the stored value
 * and then post a notification, so an observer that asks back gets the new one. The entry point
 * launches through the host, then either renders one picture and quits or runs until terminated.
 */
#include "uikit/UIApplication.h"

#include "foundation/NSLog.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/ThreadChecks.h"
#include "graphics/UIFont.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UILocalNotification.h"
#include "uikit/UIScreen.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr const char* kDefaultContentSizeCategory = "UICTContentSizeCategoryL";

// Returned by reference so that callers can fill, replace or clear the one shared slot. Being a
// function-local static, it is constructed on first use and does not depend on initialization
// order across source files.
Ref<UIApplication>& applicationSlot()
{
    static Ref<UIApplication> s_application;
    return s_application;
}
} // namespace

Ref<UIApplication> UIApplication::sharedApplication()
{
    auto& slot = applicationSlot();
    if (!slot)
        slot = make<UIApplication>();
    return slot;
}

CGRect UIApplication::statusBarFrame() const
{
    constexpr CGFloat kHeight = 20;
    if (!m_delegate || m_statusBarHidden)
        return CGRectZero;
    CGRect screen = UIScreen::mainScreen()->bounds();
    CGFloat width = screen.size.width, height = screen.size.height;
    // The screen's bounds are taken as not turning with the interface, so in landscape the bar is
    // a vertical strip. On a 320 by 568 screen, landscape right gives x 300, y 0, width 20, height
    // 568. An unknown orientation is treated as portrait.
    switch (m_statusBarOrientation) {
    case UIInterfaceOrientationPortraitUpsideDown:
        return CGRectMake(0, height - kHeight, width, kHeight);
    case UIInterfaceOrientationLandscapeLeft:
        return CGRectMake(0, 0, kHeight, height);
    case UIInterfaceOrientationLandscapeRight:
        return CGRectMake(width - kHeight, 0, kHeight, height);
    default:
        return CGRectMake(0, 0, width, kHeight);
    }
}

Ref<UIApplication> UIApplication::makeSharedApplicationInternal()
{
    // Replaces an application already in the slot, so state such as opened URLs and background
    // tasks starts afresh.
    applicationSlot() = make<UIApplication>();
    return applicationSlot();
}

void UIApplication::resetForTesting()
{
    applicationSlot() = nullptr;
    // The text size is kept by UIFont, not by the application, so dropping the object alone would
    // carry a changed size into the next one.
    UIFont::setContentSizeCategory(kDefaultContentSizeCategory);
}

std::string UIApplication::preferredContentSizeCategory() const
{
    return UIFont::contentSizeCategory();
}

void UIApplication::setPreferredContentSizeCategory(const std::string& category)
{
    assertIsMainThread();
    if (category.empty() || category == UIFont::contentSizeCategory())
        return;
    UIFont::setContentSizeCategory(category);
    NSNotificationCenter::defaultCenter()->postNotificationName(UIContentSizeCategoryDidChangeNotification,
        self<UIApplication>(), Value::dictionary({ { Value(UIContentSizeCategoryNewValueKey), Value(category) } }));
}

void UIApplication::setDelegate(const Ref<NSObject>& delegate)
{
    assertIsMainThread();
    m_delegateObject = delegate;
    // Points into the object retained just above, so the two must change together. It is null when
    // the object is null or does not implement the delegate interface, and the status bar frame is
    // then empty.
    m_delegate = dynamic_cast<UIApplicationDelegate*>(delegate.get());
}

std::vector<Ref<UIWindow>> UIApplication::windows() const
{
    return UIWindow::allWindows();
}

bool UIApplication::openURL(const std::string& url)
{
    assertIsMainThread();
    // Recorded before the answer is worked out, so empty and refused URLs are listed too.
    m_openedURLs.push_back(url);
    return !url.empty() && m_canOpenURLAnswer;
}

bool UIApplication::canOpenURL(const std::string& url) const
{
    return !url.empty() && m_canOpenURLAnswer;
}

void UIApplication::setStatusBarOrientation(UIInterfaceOrientation orientation)
{
    assertIsMainThread();
    if (orientation == m_statusBarOrientation)
        return;
    m_statusBarOrientation = orientation;
    UIKeyboard::interfaceOrientationDidChange();
    NSNotificationCenter::defaultCenter()->postNotificationName(
        UIApplicationDidChangeStatusBarOrientationNotification, self<UIApplication>());
}

void UIApplication::registerForRemoteNotificationTypes(UIRemoteNotificationType types)
{
    assertIsMainThread();
    // The new types replace the earlier ones rather than adding to them, while the count rises
    // even when the same types are registered again.
    m_remoteTypes = types;
    ++m_remoteRegistrations;
}

void UIApplication::scheduleLocalNotification(const Ref<UILocalNotification>& notification)
{
    assertIsMainThread();
    if (notification)
        m_scheduledNotifications.push_back(notification);
}

void UIApplication::presentLocalNotificationNow(const Ref<UILocalNotification>& notification)
{
    assertIsMainThread();
    if (notification)
        m_presentedNotifications.push_back(notification);
}

void UIApplication::cancelLocalNotification(const Ref<UILocalNotification>& notification)
{
    assertIsMainThread();
    auto& list = m_scheduledNotifications;
    // Matches by object identity, not by content, and removes repeated entries if the same
    // notification was scheduled more than once.
    list.erase(std::remove(list.begin(), list.end(), notification), list.end());
}

UIBackgroundTaskIdentifier UIApplication::beginBackgroundTaskWithExpirationHandler(std::function<void()> handler)
{
    UIBackgroundTaskIdentifier identifier = m_nextTask++;
    // Skips the reserved value 0 on wrap-around: after 4294967295 is handed out the counter
    // becomes 0, and is set to 1 for the next task.
    if (m_nextTask == UIBackgroundTaskInvalid)
        m_nextTask = 1;
    m_backgroundTasks.emplace_back(identifier, std::move(handler));
    return identifier;
}

void UIApplication::endBackgroundTask(UIBackgroundTaskIdentifier identifier)
{
    auto it = std::find_if(
        m_backgroundTasks.begin(), m_backgroundTasks.end(), [&](const auto& task) { return task.first == identifier; });
    if (it == m_backgroundTasks.end()) {
        if (identifier != UIBackgroundTaskInvalid)
            NSLog("Can't endBackgroundTask: no background task exists with identifier %u, or it may have already been "
                  "ended.",
                identifier);
        return;
    }
    m_backgroundTasks.erase(it);
}

double UIApplication::backgroundTimeRemaining() const
{
    return m_state == UIApplicationStateBackground ? 600.0 : std::numeric_limits<double>::max();
}

void UIApplication::expireBackgroundTasksInternal()
{
    assertIsMainThread();
    // Handlers usually end their own task; copy first, and run each one still outstanding.
    auto tasks = m_backgroundTasks;
    for (auto& [identifier, handler] : tasks) {
        // A copy, not the binding: clang 14 cannot capture a structured binding.
        auto id = identifier;
        bool outstanding = std::any_of(
            m_backgroundTasks.begin(), m_backgroundTasks.end(), [&](const auto& task) { return task.first == id; });
        // With tasks 1 and 2 outstanding, if the handler of 1 also ends 2, the handler of 2 is
        // skipped. A task whose handler does not end it stays in the list.
        if (outstanding && handler)
            handler();
    }
}

void UIApplication::endIgnoringInteractionEvents()
{
    assertIsMainThread();
    // Stops at zero, so a surplus end cannot cancel out a later begin.
    if (m_ignoringInteraction > 0)
        --m_ignoringInteraction;
}

Ref<UIResponder> UIApplication::nextResponder() const
{
    return std::dynamic_pointer_cast<UIResponder>(m_delegateObject);
}

int UIApplicationMain(int argc, char** argv, const char*, const char* delegateClassName)
{
    std::string renderPath;
    // Stops one short of the last argument because the option needs a path after it; a trailing
    // "--render" is ignored. If the option is repeated, the last path wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--render") == 0)
            renderPath = argv[i + 1];
    }
    auto app = UIApplicationHost::launch(delegateClassName ? delegateClassName : "");
    if (!app) {
        NSLog("UIApplicationMain: no application delegate class named %s",
            delegateClassName ? delegateClassName : "(null)");
        return 1;
    }
    if (!renderPath.empty()) {
        UIApplicationHost::runUntilIdle();
        bool written = UIApplicationHost::writeKeyWindowPNG(renderPath);
        UIApplicationHost::terminate();
        return written ? 0 : 1;
    }
    UIApplicationHost::runUntilTerminated();
    return 0;
}

VX_REGISTER_CLASS(UIApplication);
