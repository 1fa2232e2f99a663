#include "app/core/KESTAuthManager.h"
#include "app/view-controllers/account/KESTAuthCreateAccountView.h"
#include "app/view-controllers/account/KESTAuthForgottenPasswordView.h"
#include "app/view-controllers/account/KESTAuthLoginView.h"
#include "tests/integration/every-screen/ScreenTour.h"
#include "tests/integration/every-screen/TouredApp.h"
#include "uikit/UIAlertView.h"
#include "uikit/UITextField.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace EveryScreen;

// The alerts the account forms raise with the account service's answer, each over its form and
// in the four orientations: a new account made and refused, the login refused, a password reset
// requested and refused. No control of each alert or form can be out of sight or reach, and no
// text cut off or run into other text.
TEST(EveryScreenState, AlertsOfTheAccountFormsCanBeSeenAndAnswered)
{
    TouredApp app;
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    const auto& screen = app.screen();

    KESTAuthManager::sharedInstance()->presentLoginInControllerCompletionFailure(screen, nullptr, nullptr);
    tour.run(2);
    auto navigation = presentedNavigation(screen);
    auto login = navigation ? std::dynamic_pointer_cast<KESTAuthLoginView>(navigation->topViewController()) : nullptr;
    ASSERT_TRUE(login && login->emailTextField && login->passwordTextField) << "the login form did not open";

    // The simulated account service keeps the accounts made, refuses a second account for one
    // address, a wrong password and a reset for an address no account uses.
    auto create = [&](const std::string& email) {
        auto form = KESTAuthCreateAccountView::initWithCompletionBlockFailureBlock(nullptr, nullptr);
        navigation->pushViewControllerAnimated(form, false);
        tour.run(1);
        ASSERT_TRUE(form->emailTextField && form->passwordTextField) << "the new account's form has no fields";
        form->emailTextField->setText(email);
        form->passwordTextField->setText("correct horse");
        form->pressedCreateAccount(nullptr);
    };
    auto forgotten = [&](const std::string& email) {
        login->pressedForgottenPassword(nullptr);
        tour.run(1);
        auto form = std::dynamic_pointer_cast<KESTAuthForgottenPasswordView>(navigation->topViewController());
        ASSERT_TRUE(form && form->emailTextField) << "the forgotten password's form did not open";
        form->emailTextField->setText(email);
        form->pressedForgottenPassword(nullptr);
    };
    auto logIn = [&](const std::string& password) {
        login->emailTextField->setText("new.pilot@volantrix.example");
        login->passwordTextField->setText(password);
        login->pressedLoginButton(nullptr);
    };
    struct Case {
        const char* name;
        const char* title;
        std::function<void()> send;
    };
    const Case cases[] = {
        { "alert-account-created", "Account created", [&] { create("new.pilot@volantrix.example"); } },
        { "alert-account-refused", "Error", [&] { create("new.pilot@volantrix.example"); } },
        { "alert-login-refused", "Error", [&] { logIn("wrong horse"); } },
        { "alert-password-reset-requested", "Password reset requested",
            [&] { forgotten("new.pilot@volantrix.example"); } },
        { "alert-password-reset-refused", "Error", [&] { forgotten("nobody@volantrix.example"); } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        test.send();
        tour.run(3);
        auto alerts = UIAlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u) << "the service's answer raised no alert";
        EXPECT_EQ(alerts.front()->title(), test.title);
        tour.look(test.name);
        alerts.front()->tapButtonAtIndex(alerts.front()->cancelButtonIndex());
        tour.run(1);
        if (navigation->topViewController() != login)
            navigation->popToRootViewControllerAnimated(false);
        tour.run(1);
    }
    navigation->dismissViewControllerAnimatedCompletion(false, nullptr);
    tour.run(1);
    KESTAuthManager::sharedInstance()->removeStoredCredentials();

    app.expectNoOffenders();
}

} // namespace
