/*
 * Runs the new-account form from its two text fields to the service's answer. The button's action
 * and the Return key both end in pressedCreateAccount(), which gathers the parameters, covers the
 * view with a progress overlay and starts the request. The two reply handlers hold the screen
 * weakly and take the overlay down before showing an alert. Success then goes on to the completion
 * callback and the dismissal, while failure leaves the form open for another try.
 */
#include "app/view-controllers/account/KESTAuthCreateAccountView.h"

#include "app/core/KESTServiceEndpoints.h"
#include "app/view-controllers/account/KESTAuthFormSupport.h"
#include "app/widgets/PHProgressHUD.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationController.h"

VX_REGISTER_CLASS(KESTAuthCreateAccountView);

Ref<KESTAuthCreateAccountView> KESTAuthCreateAccountView::initWithCompletionBlockFailureBlock(
    Callback completion, Callback failure)
{
    auto controller = makeController<KESTAuthCreateAccountView>("KESTAuthCreateAccountView", nullptr);
    controller->m_completionCallback = std::move(completion);
    controller->m_failureCallback = std::move(failure);
    return controller;
}

void KESTAuthCreateAccountView::viewDidLoad()
{
    KESTBaseViewController::viewDidLoad();
    setTitle(KESTAuthFormSupport::localized("Create Account"));
    // The outlets are plain references that may be unset, so each is tested before its text is
    // replaced.
    if (createAccountLabel)
        createAccountLabel->setText(KESTAuthFormSupport::localized("Create an account"));
    if (createAccountDescriptionLabel)
        createAccountDescriptionLabel->setText(KESTAuthFormSupport::localized(
            "Kestravon accounts are free and give access to a number of special features"));
    if (createAccountButton)
        createAccountButton->setTitleForState(
            KESTAuthFormSupport::localized("Create my free account"), UIControlStateNormal);
}

bool KESTAuthCreateAccountView::textFieldShouldReturn(const Ref<UITextField>& textField)
{
    // The submit closure holds the screen weakly, so it neither keeps the screen alive nor calls
    // into one that is gone.
    Weak<KESTAuthCreateAccountView> weak = self<KESTAuthCreateAccountView>();
    return KESTAuthFormSupport::textFieldShouldReturn(textField, [weak] {
        if (auto screen = weak.lock())
            screen->pressedCreateAccount(nullptr);
    });
}

// The sender is ignored, which is why the Return key can pass null.
void KESTAuthCreateAccountView::pressedCreateAccount(const Ref<NSObject>&)
{
    // An unset field counts as empty text, and empty values are sent as they are, with no check
    // here.
    std::string email = emailTextField ? emailTextField->text() : std::string();
    std::string password = passwordTextField ? passwordTextField->text() : std::string();
    auto parameters
        = Value::mutableDictionary({ { "action", "create" }, { "email", email }, { "password", password } });
    // Has to come before the request is built, since it may add the stored account's keys to these
    // parameters.
    KESTAuthFormSupport::addStoredCredentials(parameters);
    PHProgressHUD::showHUDAddedToAnimated(view(), true);
    Weak<KESTAuthCreateAccountView> weak = self<KESTAuthCreateAccountView>();
    // The e-mail and password are captured by value, so the pair stored on success is the pair
    // that was sent, even if the fields have been edited since.
    KESTAuthManager::sharedInstance()->performRequestSuccessFailure(
        parameters.copy(),
        [weak, email, password](const Ref<VNHTTPRequestOperation>&, const Value&) {
            // The strong reference lasts to the end of the handler, so the screen survives the
            // callback and the dismissal below.
            auto self = weak.lock();
            if (!self)
                return;
            // Stored before the completion callback runs, so the callback comes after the new
            // account has been saved.
            KESTAuthManager::sharedInstance()->storeUserCredentials(
                Value::dictionary({ { "email", email }, { "password", password } }));
            PHProgressHUD::hideHUDForViewAnimated(self->view(), true);
            KESTAuthFormSupport::showAlert(KESTAuthFormSupport::localized("Account created"),
                KESTAuthFormSupport::localized(
                    "Thank you! Your Kestravon account has been setup successfully. We've logged you in "
                    "automatically."),
                KESTAuthFormSupport::localized("Ok"));
            if (self->m_completionCallback)
                self->m_completionCallback();
            // Dismissing through the navigation controller closes the whole flow, not just this
            // screen; without one nothing is dismissed.
            if (auto navigation = self->navigationController())
                navigation->dismissViewControllerAnimatedCompletion(true, nullptr);
        },
        [weak](const Ref<VNHTTPRequestOperation>& operation, const Ref<NSError>&) {
            auto self = weak.lock();
            if (!self)
                return;
            // The localized fallback ends in "contact " with its trailing space, so the support
            // address can be appended directly.
            std::string message = KESTAuthFormSupport::failureMessage(operation,
                KESTAuthFormSupport::localized(
                    "We were unable to create your Kestravon account. Please try again. If this problem "
                    "persists, contact ")
                    + KESTServiceEndpoints::supportEmail());
            PHProgressHUD::hideHUDForViewAnimated(self->view(), true);
            KESTAuthFormSupport::showAlert(KESTAuthFormSupport::localized("Error"), message, "Ok");
        });
}
