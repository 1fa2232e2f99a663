/*
 * Shows one of two views, signed in or signed out, and leads on to the other account screens.
 * While the program starts it also gives the account manager the closures that build this menu and
 * the login form. The menu's callbacks are copied into each screen it pushes, so that screen can
 * report the outcome straight to whoever opened the menu. Closing is split in two: closePress arms
 * m_exitCallback and begins the dismissal, and viewDidDisappear then calls it.
 */
#include "app/view-controllers/account/KESTAuthMenuView.h"

#include "app/view-controllers/account/KESTAuthCreateAccountView.h"
#include "app/view-controllers/account/KESTAuthForgottenPasswordView.h"
#include "app/view-controllers/account/KESTAuthFormSupport.h"
#include "app/view-controllers/account/KESTAuthLoginView.h"
#include "foundation/NSString.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"

VX_REGISTER_CLASS(KESTAuthMenuView);

// The account client opens these screens; it learns how to make them when the program starts.
static const bool s_factoriesInstalled = [] {
    // This runs during static initialisation, so nothing here should rely on an object that
    // another source file sets up in the same phase. The closures themselves build a screen later,
    // when they are called.
    KESTAuthManager::setMenuFactory([](KESTAuthManager::Callback completion, KESTAuthManager::Callback failure) {
        return Ref<UIViewController>(
            KESTAuthMenuView::initWithCompletionBlockFailureBlock(std::move(completion), std::move(failure)));
    });
    KESTAuthManager::setLoginFactory([](KESTAuthManager::Callback completion, KESTAuthManager::Callback failure) {
        return Ref<UIViewController>(
            KESTAuthLoginView::initWithCompletionBlockFailureBlock(std::move(completion), std::move(failure)));
    });
    return true;
}();

// m_exitCallback stays empty until closePress, so covering the menu with a pushed screen does not
// count as cancelling.
Ref<KESTAuthMenuView> KESTAuthMenuView::initWithCompletionBlockFailureBlock(Callback completion, Callback failure)
{
    auto controller = makeController<KESTAuthMenuView>("KESTAuthMenuView", nullptr);
    controller->m_completionCallback = std::move(completion);
    controller->m_failureCallback = std::move(failure);
    controller->m_exitCallback = nullptr;
    return controller;
}

void KESTAuthMenuView::viewDidLoad()
{
    KESTBaseViewController::viewDidLoad();
    setTitle(KESTAuthFormSupport::localized("Kestravon ID"));
    Weak<KESTAuthMenuView> weak = self<KESTAuthMenuView>();
    navigationItem()->setLeftBarButtonItem(
        UIBarButtonItem::initWithTitleStyleTargetAction(KESTAuthFormSupport::localized("Close"),
            UIBarButtonItemStyleBordered, self<NSObject>(), [weak](const Ref<UIBarButtonItem>& item) {
                if (auto menu = weak.lock())
                    menu->closePress(item);
            }));
    if (loginButton)
        loginButton->setTitleForState(
            KESTAuthFormSupport::localized("Login to an existing account"), UIControlStateNormal);
    if (createAccountButton)
        createAccountButton->setTitleForState(
            KESTAuthFormSupport::localized("Create an account"), UIControlStateNormal);
    if (forgottenPasswordButton)
        forgottenPasswordButton->setTitleForState(
            KESTAuthFormSupport::localized("I've forgotten my password"), UIControlStateNormal);
    if (logoutButton)
        logoutButton->setTitleForState(KESTAuthFormSupport::localized("Log out"), UIControlStateNormal);
    auto auth = KESTAuthManager::sharedInstance();
    // The signed-in view needs both valid stored credentials and a connected loggedInView. If
    // either is lacking the signed-out view is used, and if that is not connected the view already
    // loaded stays.
    if (auth->hasValidStoredCredentials() && loggedInView) {
        setView(loggedInView);
        if (loggedInAsLabel)
            loggedInAsLabel->setText(NSString::stringWithFormat(
                "%@ %@", KESTAuthFormSupport::localized("Logged in as"), auth->storedEmail().value_or("")));
    } else if (loggedOutView) {
        setView(loggedOutView);
    }
}

void KESTAuthMenuView::viewDidDisappear(bool animated)
{
    KESTBaseViewController::viewDidDisappear(animated);
    // Emptying the member before the call makes this a one-time notice: the menu can disappear
    // again without calling it twice.
    if (auto exit = std::move(m_exitCallback)) {
        m_exitCallback = nullptr;
        exit();
    }
}

void KESTAuthMenuView::pressedLogin(const Ref<NSObject>&)
{
    // The callbacks are copied, not moved, because the user may come back and choose another
    // entry, which needs them again.
    if (auto navigation = navigationController())
        navigation->pushViewControllerAnimated(
            KESTAuthLoginView::initWithCompletionBlockFailureBlock(m_completionCallback, m_failureCallback), true);
}

void KESTAuthMenuView::pressedCreateNewAccount(const Ref<NSObject>&)
{
    if (auto navigation = navigationController())
        navigation->pushViewControllerAnimated(
            KESTAuthCreateAccountView::initWithCompletionBlockFailureBlock(m_completionCallback, m_failureCallback),
            true);
}

void KESTAuthMenuView::pressedForgottenPassword(const Ref<NSObject>&)
{
    if (auto navigation = navigationController())
        navigation->pushViewControllerAnimated(
            KESTAuthForgottenPasswordView::initWithCompletionBlockFailureBlock(m_completionCallback, m_failureCallback),
            true);
}

// Logging out swaps the view in place; the menu stays open and no callback is called, so the user
// can log in again at once.
void KESTAuthMenuView::pressedLogout(const Ref<NSObject>&)
{
    KESTAuthManager::sharedInstance()->removeStoredCredentials();
    if (loggedOutView)
        setView(loggedOutView);
}

void KESTAuthMenuView::closePress(const Ref<NSObject>&)
{
    // Arm the callback first: viewDidDisappear finds nothing to call if it is still empty when the
    // dismissal ends. The failure callback therefore runs after the menu has gone, not while it is
    // still on screen.
    m_exitCallback = m_failureCallback;
    if (auto navigation = navigationController())
        navigation->dismissViewControllerAnimatedCompletion(true, nullptr);
    else
        dismissViewControllerAnimatedCompletion(true, nullptr);
}
