#include "app/core/KESTAuthManager.h"
#include "app/view-controllers/account/KESTAuthCreateAccountView.h"
#include "app/view-controllers/account/KESTAuthForgottenPasswordView.h"
#include "app/view-controllers/account/KESTAuthLoginView.h"
#include "app/widgets/PHProgressHUD.h"
#include "servicesim/SimFault.h"
#include "testing/HeldURLAnswers.h"
#include "tests/integration/every-screen/ScreenTour.h"
#include "tests/integration/every-screen/TouredApp.h"
#include "uikit/UIAlertView.h"
#include "uikit/UITextField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using namespace EveryScreen;

// The alerts the account forms raise with the account service's answer, each over its form and
// in the four orientations: a new account made and refused, the login refused, a password reset
// requested and refused, and each of the three while the service is out of order. No control of each alert or form can
// be out of sight or reach, and no text cut off or run into other text.
TEST(EveryScreenState, AlertsOfTheAccountFormsCanBeSeenAndAnswered)
{
    TouredApp app;
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    const auto& screen = app.screen();

    auto opened = openLoginForm(tour, screen);
    auto navigation = opened.navigation;
    auto login = opened.login;
    ASSERT_TRUE(login) << "the login form did not open";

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
    auto outOfOrder = [&] {
        SimFault fault;
        fault.path = "/auth/api/v1.php";
        fault.status = 503;
        fault.body = SimFault::Body::Empty;
        app.services().sim().addFault(fault);
    };
    struct Case {
        const char* name;
        const char* title;
        std::function<void()> send;
        const char* says = ""; // words the message holds
    };
    const Case cases[] = {
        { "alert-account-created", "Account created", [&] { create("new.pilot@volantrix.example"); } },
        { "alert-account-refused", "Error", [&] { create("new.pilot@volantrix.example"); } },
        { "alert-login-refused", "Error", [&] { logIn("wrong horse"); } },
        { "alert-password-reset-requested", "Password reset requested",
            [&] { forgotten("new.pilot@volantrix.example"); } },
        { "alert-password-reset-refused", "Error", [&] { forgotten("nobody@volantrix.example"); } },
        // The service out of order: each form says so in its own words, naming where to write.
        { "alert-login-failed", "Error",
            [&] {
                outOfOrder();
                logIn("correct horse");
            },
            "Please try again" },
        { "alert-account-failed", "Error",
            [&] {
                outOfOrder();
                create("other.pilot@volantrix.example");
            },
            "Please try again" },
        { "alert-password-reset-failed", "Error",
            [&] {
                outOfOrder();
                forgotten("new.pilot@volantrix.example");
            },
            "Please try again" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        test.send();
        tour.run(3);
        auto alerts = UIAlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u) << "the service's answer raised no alert";
        EXPECT_EQ(alerts.front()->title(), test.title);
        EXPECT_NE(alerts.front()->message().find(test.says), std::string::npos) << alerts.front()->message();
        tour.look(test.name, [&] { return alerts.front()->isVisible(); });
        alerts.front()->tapButtonAtIndex(alerts.front()->cancelButtonIndex());
        app.services().sim().clearFaults();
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

// The progress overlay each account form puts over itself while the account service's answer is
// on its way, held back so that it can be looked at in the four orientations: the login, a new
// account and a password reset. Once the answer comes the overlay goes and the answer's alert is
// up.
TEST(EveryScreenState, ProgressOverlayOverTheAccountFormsCanBeSeenUntilTheAnswerComes)
{
    TouredApp app;
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    const auto& screen = app.screen();

    auto opened = openLoginForm(tour, screen);
    auto navigation = opened.navigation;
    auto login = opened.login;
    ASSERT_TRUE(login) << "the login form did not open";

    struct Case {
        const char* name;
        const char* answer; // the title of the alert the answer raises
        std::function<Ref<UIViewController>()> send; // sends the form, which it returns
    };
    const Case cases[] = {
        { "progress-over-login", "Error",
            [&]() -> Ref<UIViewController> {
                login->emailTextField->setText("new.pilot@volantrix.example");
                login->passwordTextField->setText("wrong horse");
                login->pressedLoginButton(nullptr);
                return login;
            } },
        { "progress-over-new-account", "Account created",
            [&]() -> Ref<UIViewController> {
                auto form = KESTAuthCreateAccountView::initWithCompletionBlockFailureBlock(nullptr, nullptr);
                navigation->pushViewControllerAnimated(form, false);
                tour.run(1);
                if (!form->emailTextField || !form->passwordTextField)
                    return nullptr;
                form->emailTextField->setText("new.pilot@volantrix.example");
                form->passwordTextField->setText("correct horse");
                form->pressedCreateAccount(nullptr);
                return form;
            } },
        { "progress-over-password-reset", "Password reset requested",
            [&]() -> Ref<UIViewController> {
                login->pressedForgottenPassword(nullptr);
                tour.run(1);
                auto form = std::dynamic_pointer_cast<KESTAuthForgottenPasswordView>(navigation->topViewController());
                if (!form || !form->emailTextField)
                    return nullptr;
                form->emailTextField->setText("new.pilot@volantrix.example");
                form->pressedForgottenPassword(nullptr);
                return form;
            } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        HeldURLAnswers answers;
        answers.hold("/auth/api/v1.php");
        auto form = test.send();
        ASSERT_TRUE(form) << "the form did not open";
        tour.run(2);
        ASSERT_EQ(answers.held(), 1u) << "the form sent no request to the account service";
        auto overlay = PHProgressHUD::HUDForView(form->view());
        ASSERT_TRUE(overlay && !overlay->isHidden() && overlay->alpha() > 0.99f) << "no progress overlay is up";
        // It covers its whole form, so that nothing under it takes a tap, whichever way the
        // screen is turned while it is up.
        for (auto device : { UIDeviceOrientationLandscapeLeft, UIDeviceOrientationPortraitUpsideDown,
                 UIDeviceOrientationLandscapeRight, UIDeviceOrientationPortrait }) {
            UIApplicationHost::setDeviceOrientation(device);
            tour.run(1);
            CGRect covered = overlay->convertRectToView(overlay->bounds(), nullptr);
            CGRect shown = form->view()->convertRectToView(form->view()->bounds(), nullptr);
            auto near = [](CGFloat a, CGFloat b) { return std::abs(a - b) < 0.5f; };
            EXPECT_TRUE(near(covered.origin.x, shown.origin.x) && near(covered.origin.y, shown.origin.y)
                && near(covered.size.width, shown.size.width) && near(covered.size.height, shown.size.height))
                << "turned to " << int(device) << ", the overlay covers " << NSStringFromCGRect(covered)
                << " of its form at " << NSStringFromCGRect(shown);
        }
        tour.look(test.name);
        EXPECT_EQ(PHProgressHUD::HUDForView(form->view()), overlay) << "the overlay went while the answer was held";

        answers.release();
        tour.run(3);
        EXPECT_FALSE(PHProgressHUD::HUDForView(form->view())) << "the overlay stayed once the answer came";
        auto alerts = UIAlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u) << "the service's answer raised no alert";
        EXPECT_EQ(alerts.front()->title(), test.answer);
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
