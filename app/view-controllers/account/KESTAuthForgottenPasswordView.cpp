/*
 * Runs the password reset form, from one e-mail field to the service's answer. The button's action
 * and the Return key share pressedForgottenPassword(), which shows a progress overlay and sends
 * the request. Both reply handlers return at once if the screen has gone; otherwise they remove
 * the overlay and show an alert. Only success leaves the screen, so after a failure the typed
 * address is still there to send again.
 */
#include "app/view-controllers/account/KESTAuthForgottenPasswordView.h"

#include "app/core/KESTServiceEndpoints.h"
#include "app/view-controllers/account/KESTAuthFormSupport.h"
#include "app/widgets/PHProgressHUD.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationController.h"

VX_REGISTER_CLASS(KESTAuthForgottenPasswordView);

// The callbacks are moved in after the controller is made, so nothing that runs during its
// creation can rely on them. An empty completion callback is allowed.
Ref<KESTAuthForgottenPasswordView> KESTAuthForgottenPasswordView::initWithCompletionBlockFailureBlock(
    Callback completion, Callback failure)
{
    auto controller = makeController<KESTAuthForgottenPasswordView>("KESTAuthForgottenPasswordView", nullptr);
    controller->m_completionCallback = std::move(completion);
    controller->m_failureCallback = std::move(failure);
    return controller;
}

void KESTAuthForgottenPasswordView::viewDidLoad()
{
    KESTBaseViewController::viewDidLoad();
    setTitle(KESTAuthFormSupport::localized("Forgotten password"));
    // Texts are set only on outlets that are connected; an unset one is skipped without affecting
    // the others.
    if (forgottenPasswordLabel)
        forgottenPasswordLabel->setText(KESTAuthFormSupport::localized("I've forgotten my password"));
    if (forgottenPasswordDescriptionLabel)
        forgottenPasswordDescriptionLabel->setText(KESTAuthFormSupport::localized(
            "Don't worry, these things happen! We can send you instructions on how to reset your password "
            "to the email address associated with your account."));
    if (forgottenPasswordButton)
        forgottenPasswordButton->setTitleForState(
            KESTAuthFormSupport::localized("Reset my password"), UIControlStateNormal);
}

// Return submits the form unless the field's parent holds a view with the next tag, in which case
// it only moves the focus there.
bool KESTAuthForgottenPasswordView::textFieldShouldReturn(const Ref<UITextField>& textField)
{
    Weak<KESTAuthForgottenPasswordView> weak = self<KESTAuthForgottenPasswordView>();
    return KESTAuthFormSupport::textFieldShouldReturn(textField, [weak] {
        if (auto screen = weak.lock())
            screen->pressedForgottenPassword(nullptr);
    });
}

void KESTAuthForgottenPasswordView::pressedForgottenPassword(const Ref<NSObject>&)
{
    // With no field connected the request still goes out, carrying an empty e-mail.
    std::string email = emailTextField ? emailTextField->text() : std::string();
    // The overlay goes on this screen's own view, and both handlers must name that same view to
    // take it down again.
    PHProgressHUD::showHUDAddedToAnimated(view(), true);
    Weak<KESTAuthForgottenPasswordView> weak = self<KESTAuthForgottenPasswordView>();
    // Unlike account creation, the request carries no stored credentials, so a constant dictionary
    // is enough.
    KESTAuthManager::sharedInstance()->performRequestSuccessFailure(
        Value::dictionary({ { "action", "request_reset" }, { "email", email } }),
        [weak](const Ref<VNHTTPRequestOperation>&, const Value&) {
            // Locking gives a strong reference that keeps the screen alive while the callback runs
            // and the navigation controller drops it.
            auto self = weak.lock();
            if (!self)
                return;
            PHProgressHUD::hideHUDForViewAnimated(self->view(), true);
            KESTAuthFormSupport::showAlert("Password reset requested",
                KESTAuthFormSupport::localized("We've sent instructions to the email associated with your account"),
                KESTAuthFormSupport::localized("Ok"));
            // Called before the pop, while this screen is still on the navigation stack.
            if (self->m_completionCallback)
                self->m_completionCallback();
            // Goes back a single screen and leaves the rest of the account flow open.
            if (auto navigation = self->navigationController())
                navigation->popViewControllerAnimated(true);
        },
        [weak](const Ref<VNHTTPRequestOperation>& operation, const Ref<NSError>&) {
            auto self = weak.lock();
            if (!self)
                return;
            // The service's own text wins when the reply has one; the localized sentence with the
            // support address appended is used otherwise.
            std::string message = KESTAuthFormSupport::failureMessage(operation,
                KESTAuthFormSupport::localized(
                    "We were unable to request a password reset for your Kestravon account. Please try again. "
                    "If this problem persists, contact ")
                    + KESTServiceEndpoints::supportEmail());
            PHProgressHUD::hideHUDForViewAnimated(self->view(), true);
            KESTAuthFormSupport::showAlert(
                KESTAuthFormSupport::localized("Error"), message, KESTAuthFormSupport::localized("Ok"));
        });
}
