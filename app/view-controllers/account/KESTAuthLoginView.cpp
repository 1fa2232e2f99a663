/*
 * Runs the login form: the text of two fields goes as one request to the shared account manager,
 * and the reply decides what happens to the stored credentials and to the screen. On success the
 * credentials are stored, the completion callback is called and the flow is dismissed; on failure
 * the form stays up under an alert. Cancelling takes two steps: close() copies the failure
 * callback into m_exitCallback and starts the dismissal, then viewDidDisappear calls it. The
 * closures hold the controller weakly, so a pending request or a bar button does not keep it
 * alive.
 */
#include "app/view-controllers/account/KESTAuthLoginView.h"

#include "app/core/KESTServiceEndpoints.h"
#include "app/view-controllers/account/KESTAuthForgottenPasswordView.h"
#include "app/view-controllers/account/KESTAuthFormSupport.h"
#include "app/widgets/PHProgressHUD.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"

VX_REGISTER_CLASS(KESTAuthLoginView);

// The exit callback starts empty, so a disappearance that close() did not arm, such as pushing the
// forgotten-password screen, reports nothing.
Ref<KESTAuthLoginView> KESTAuthLoginView::initWithCompletionBlockFailureBlock(Callback completion, Callback failure)
{
    auto controller = makeController<KESTAuthLoginView>("KESTAuthLoginView", nullptr);
    controller->m_completionCallback = std::move(completion);
    controller->m_failureCallback = std::move(failure);
    controller->m_exitCallback = nullptr;
    return controller;
}

void KESTAuthLoginView::viewDidLoad()
{
    KESTBaseViewController::viewDidLoad();
    setTitle(KESTAuthFormSupport::localized("Login"));
    if (loginLabel)
        loginLabel->setText(KESTAuthFormSupport::localized("Login to your account"));
    if (loginDescriptionLabel)
        loginDescriptionLabel->setText(KESTAuthFormSupport::localized("If you have any problems, please contact ")
            + KESTServiceEndpoints::supportEmail());
    if (loginButton)
        loginButton->setTitleForState(KESTAuthFormSupport::localized("Login to my account"), UIControlStateNormal);
    if (forgottenPasswordButton)
        forgottenPasswordButton->setTitleForState(
            KESTAuthFormSupport::localized("I've forgotten my password"), UIControlStateNormal);
}

void KESTAuthLoginView::viewWillAppear(bool animated)
{
    KESTBaseViewController::viewWillAppear(animated);
    auto navigation = navigationController();
    // A missing navigation controller or bar counts as root too, since neither would offer a way
    // back. When the form was pushed from the menu there is a back item, and the left button is
    // left alone.
    bool isRoot = !navigation || !navigation->navigationBar() || !navigation->navigationBar()->backItem();
    if (isRoot) {
        Weak<KESTAuthLoginView> weak = self<KESTAuthLoginView>();
        navigationItem()->setLeftBarButtonItem(
            UIBarButtonItem::initWithTitleStyleTargetAction(KESTAuthFormSupport::localized("Close"),
                UIBarButtonItemStyleBordered, self<NSObject>(), [weak](const Ref<UIBarButtonItem>&) {
                    if (auto login = weak.lock())
                        login->close();
                }));
    }
}

void KESTAuthLoginView::viewDidDisappear(bool animated)
{
    KESTBaseViewController::viewDidDisappear(animated);
    // The callback is moved to a local and the member cleared before the call, so a later
    // disappearance does not run it again, and a new exit callback set from inside it is not wiped
    // afterwards.
    if (auto exit = std::move(m_exitCallback)) {
        m_exitCallback = nullptr;
        exit();
    }
}

void KESTAuthLoginView::close()
{
    // This must come before the dismissal, because viewDidDisappear reads m_exitCallback. It is a
    // copy, so m_failureCallback keeps its value.
    m_exitCallback = m_failureCallback;
    if (auto navigation = navigationController())
        navigation->dismissViewControllerAnimatedCompletion(true, nullptr);
    else
        dismissViewControllerAnimatedCompletion(true, nullptr);
}

bool KESTAuthLoginView::textFieldShouldReturn(const Ref<UITextField>& textField)
{
    Weak<KESTAuthLoginView> weak = self<KESTAuthLoginView>();
    return KESTAuthFormSupport::textFieldShouldReturn(textField, [weak] {
        if (auto login = weak.lock())
            login->pressedLoginButton(nullptr);
    });
}

// The sender is ignored, which lets textFieldShouldReturn pass nullptr. A field that is not
// connected is sent as empty text.
void KESTAuthLoginView::pressedLoginButton(const Ref<NSObject>&)
{
    std::string email = emailTextField ? emailTextField->text() : std::string();
    std::string password = passwordTextField ? passwordTextField->text() : std::string();
    auto parameters = Value::mutableDictionary({ { "action", "login" }, { "email", email }, { "password", password } });
    // The stored credentials have to be added before parameters.copy() below, as the request gets
    // that copy.
    KESTAuthFormSupport::addStoredCredentials(parameters);
    PHProgressHUD::showHUDAddedToAnimated(view(), true);
    Weak<KESTAuthLoginView> weak = self<KESTAuthLoginView>();
    KESTAuthManager::sharedInstance()->performRequestSuccessFailure(
        parameters.copy(),
        [weak, email, password](const Ref<VNHTTPRequestOperation>&, const Value&) {
            auto self = weak.lock();
            if (!self)
                return;
            PHProgressHUD::hideHUDForViewAnimated(self->view(), true);
            // Storing comes before the completion callback, so that code run from it already finds
            // the new account.
            KESTAuthManager::sharedInstance()->storeUserCredentials(
                Value::dictionary({ { "email", email }, { "password", password } }));
            if (self->m_completionCallback)
                self->m_completionCallback();
            if (auto navigation = self->navigationController())
                navigation->dismissViewControllerAnimatedCompletion(true, nullptr);
            else
                self->dismissViewControllerAnimatedCompletion(true, nullptr);
        },
        [weak](const Ref<VNHTTPRequestOperation>& operation, const Ref<NSError>&) {
            auto self = weak.lock();
            if (!self)
                return;
            std::string message = KESTAuthFormSupport::failureMessage(operation,
                KESTAuthFormSupport::localized(
                    "We were unable to access your Kestravon account. Please try again. If this problem "
                    "persists, contact ")
                    + KESTServiceEndpoints::supportEmail());
            PHProgressHUD::hideHUDForViewAnimated(self->view(), true);
            KESTAuthManager::sharedInstance()->removeStoredCredentials();
            KESTAuthFormSupport::showAlert(
                KESTAuthFormSupport::localized("Error"), message, KESTAuthFormSupport::localized("Ok"));
        });
}

void KESTAuthLoginView::pressedForgottenPassword(const Ref<NSObject>&)
{
    // No callbacks are passed on here, so the pushed screen cannot finish this login's flow
    // through them. Without a navigation controller the press does nothing.
    if (auto navigation = navigationController())
        navigation->pushViewControllerAnimated(
            KESTAuthForgottenPasswordView::initWithCompletionBlockFailureBlock(nullptr, nullptr), true);
}
