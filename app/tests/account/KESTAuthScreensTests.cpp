/*
 * Runs the account menu and its login, create-account and password-reset screens in a key window,
 * with the account service replaced by stubbed answers. The fixture gives each test a fresh
 * window, root controller and shared auth manager. A test presents a flow through that manager,
 * settles, and then reads the top controller of the navigation controller the root presents. Input
 * goes in by direct calls to the screens' methods in the narrower tests and by synthesized touches
 * and keys in the flow tests. What is checked is the request body, the alert, the stored account,
 * the callback counts and which screen is left on top. Time is virtual, so nearly every step has
 * to be followed by settle() before its result can be read.
 */
#include "app/core/DeviceUUIDHandler.h"
#include "app/core/KESTAuthManager.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/tests/AppTestSupport.h"
#include "app/view-controllers/account/KESTAuthCreateAccountView.h"
#include "app/view-controllers/account/KESTAuthForgottenPasswordView.h"
#include "app/view-controllers/account/KESTAuthLoginView.h"
#include "app/view-controllers/account/KESTAuthMenuView.h"
#include "app/widgets/PHProgressHUD.h"
#include "foundation/NSString.h"
#include "testing/Drain.h"
#include "testing/TouchSynthesis.h"
#include "testing/URLStubs.h"
#include "testing/VirtualClock.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UIButton.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UITextField.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kService = "http://accounts.test/";

// State shared by the account tests. The window and the auth manager are rebuilt in SetUp, while
// the clock and the stubs are members and so exist before SetUp runs and outlast TearDown.
class AuthScreensTest : public ::testing::Test {
protected:
    // The old service address is read before it is overwritten, since TearDown has to put it back
    // for the tests that follow. The auth manager is reset after the address is set, so the
    // instance a test first asks for is made with the stubbed service already in place.
    void SetUp() override
    {
        UIApplicationHost::resetForTesting();
        m_previousBase = KESTLiveDataManager::serviceBaseURL();
        KESTLiveDataManager::setServiceBaseURL(kService);
        KESTAuthManager::resetSharedInstanceForTesting();
        DeviceUUIDHandler::resetCacheForTesting();
        m_window = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
        m_root = UIViewController::init();
        m_window->setRootViewController(m_root);
        m_window->makeKeyAndVisible();
    }
    // Settling comes first, so that work a test left pending runs while its window, stubs and
    // service address still stand. Only then are the alerts, the host and the shared instances
    // dropped, and the address is restored last.
    void TearDown() override
    {
        settle();
        UIAlertView::resetForTesting();
        UIApplicationHost::resetForTesting();
        KESTAuthManager::resetSharedInstanceForTesting();
        DeviceUUIDHandler::resetCacheForTesting();
        KESTLiveDataManager::setServiceBaseURL(m_previousBase);
    }
    // Lets pending work finish. The first drain runs what is already queued, the clock then moves
    // on by 1 so that short timers come due, and the second drain runs what those timers queued.
    // An answer delayed by more than that, such as the delay of 30 used further down, is still
    // outstanding afterwards.
    void settle()
    {
        drainAll();
        m_clock.advance(1);
        drainAll();
    }
    // Answers the one address the account screens post to. The returned stub counts the requests
    // and keeps their bodies, which is how a test proves that a form was sent, or was not. Tests
    // that need a different answer for each step make a local URLStubs instead.
    Ref<URLStub> stub(int32_t status, std::string body = {})
    {
        URLStubSpec spec;
        spec.url = std::string(kService).append("auth/api/v1.php");
        spec.statusCode = status;
        spec.body = std::move(body);
        return m_stubs.add(spec);
    }
    // Null when the root presents nothing, and also when what it presents is not a navigation
    // controller. Callers that use the result without a check rely on having just presented a flow
    // and settled.
    Ref<UINavigationController> presented()
    {
        return std::dynamic_pointer_cast<UINavigationController>(m_root->presentedViewController());
    }
    // The account menu, opened over the root screen.
    Ref<KESTAuthMenuView> openMenu()
    {
        KESTAuthManager::sharedInstance()->presentManagerInControllerCompletionFailure(m_root, nullptr, nullptr);
        settle();
        auto navigation = presented();
        // Null when nothing came up or when another screen is on top, so callers assert on the
        // result before they use it.
        return navigation ? std::dynamic_pointer_cast<KESTAuthMenuView>(navigation->topViewController()) : nullptr;
    }
    // Joins the newest visible alert's title and text with a colon, as in "Error: Incorrect email
    // address or password". With no alert showing it gives an empty string, so a comparison with
    // an expected text fails instead of crashing.
    std::string alertMessage()
    {
        auto alerts = UIAlertView::visibleAlerts();
        return alerts.empty() ? std::string() : alerts.back()->title() + ": " + alerts.back()->message();
    }

    // Members are destroyed in reverse order, so the root controller and the window go first and
    // the stubs, the clock and the app scope go after them. Anything the screens do on their way
    // out still meets the virtual clock and the stubs.
    AppTestScope m_scope;
    ScopedVirtualClock m_clock;
    URLStubs m_stubs;
    Ref<UIWindow> m_window;
    Ref<UIViewController> m_root;
    std::string m_previousBase;
};

TEST_F(AuthScreensTest, MenuShowsSignedOutForTemporaryAccountsAndClosingCallsFailureOnce)
{
    auto auth = KESTAuthManager::sharedInstance();
    // Credentials are stored here, yet the menu has to show its signed-out view. What marks the
    // account as temporary is its address, built from "temp_", this device's UUID and a suffix.
    auth->storeUserCredentials(
        Value::dictionary({ { "email", "temp_" + *DeviceUUIDHandler::UUID() + "_1" }, { "password", "x" } }));
    int failures = 0;
    auth->presentManagerInControllerCompletionFailure(m_root, nullptr, [&] { ++failures; });
    settle();
    auto navigation = presented();
    ASSERT_TRUE(navigation);
    EXPECT_EQ(navigation->modalPresentationStyle(), UIModalPresentationCurrentContext);
    auto menu = std::dynamic_pointer_cast<KESTAuthMenuView>(navigation->topViewController());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->view(), menu->loggedOutView);
    EXPECT_EQ(menu->title(), "Kestravon ID");
    EXPECT_EQ(menu->loginButton->titleForState(UIControlStateNormal), "Login to an existing account");

    // Pushing a screen calls nothing; closing calls the failure callback after the menu has gone.
    menu->pressedLogin(nullptr);
    settle();
    EXPECT_EQ(failures, 0);
    auto login = std::dynamic_pointer_cast<KESTAuthLoginView>(navigation->topViewController());
    ASSERT_TRUE(login);
    EXPECT_EQ(login->navigationItem()->leftBarButtonItem(), nullptr) << "a pushed login screen has a back button";
    navigation->popViewControllerAnimated(false);
    settle();
    menu->closePress(nullptr);
    // Read before settling on purpose. A callback made straight from closePress would already have
    // raised the count to 1 here, while the right order leaves it at 0 until the dismissal has
    // run.
    EXPECT_EQ(failures, 0);
    settle();
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(m_root->presentedViewController());
}

TEST_F(AuthScreensTest, LoginSendsTheStoredAccountAndStoresTheNewOne)
{
    auto auth = KESTAuthManager::sharedInstance();
    // The temporary account has to be stored before the login screen is used, because the request
    // is expected to carry its address and password in the tmp_ fields beside the new ones.
    std::string temporary = "temp_" + *DeviceUUIDHandler::UUID() + "_7";
    auth->storeUserCredentials(Value::dictionary({ { "email", temporary }, { "password", "tmppw" } }));
    auto service = stub(200);
    int completions = 0;
    // Opens the login screen directly, without the menu beneath it. It is then the root of its
    // navigation controller and has no back button, which is why a left bar button is expected
    // here and none on the pushed login screen of the previous test.
    auth->presentLoginInControllerCompletionFailure(
        m_root, [&] { ++completions; }, nullptr);
    settle();
    auto login = std::dynamic_pointer_cast<KESTAuthLoginView>(presented()->topViewController());
    ASSERT_TRUE(login);
    ASSERT_TRUE(login->navigationItem()->leftBarButtonItem()) << "the root login screen can be closed";
    login->emailTextField->setText("pilot@example.com");
    login->passwordTextField->setText("secret1");
    // Return in the e-mail field moves on; in the password field it submits.
    login->textFieldShouldReturn(login->emailTextField);
    EXPECT_EQ(service->requestCount(), 0u);
    login->textFieldShouldReturn(login->passwordTextField);
    settle();
    ASSERT_EQ(service->requestCount(), 1u);
    auto record = service->requests()[0];
    std::string body(record.body.begin(), record.body.end());
    // The body is searched as it was sent, without decoding. That works because both fragments
    // hold only letters and underscores around the "=", which percent escaping leaves alone; a
    // full address with its "@" would have to be decoded first.
    EXPECT_NE(body.find("tmp_password=tmppw"), std::string::npos) << body;
    EXPECT_NE(body.find("tmp_email=temp_"), std::string::npos) << body;
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(auth->storedEmail(), "pilot@example.com");
    EXPECT_TRUE(auth->hasValidStoredCredentials());
    EXPECT_FALSE(m_root->presentedViewController());

    // The menu now shows the account.
    auto menu = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->view(), menu->loggedInView);
    EXPECT_EQ(menu->loggedInAsLabel->text(), "Logged in as pilot@example.com");
    // Logging out is expected to take effect within the call: the view and the stored address are
    // read straight away, with no settle() in between.
    menu->pressedLogout(nullptr);
    EXPECT_EQ(menu->view(), menu->loggedOutView);
    EXPECT_EQ(auth->storedEmail(), std::nullopt);
}

TEST_F(AuthScreensTest, FailedRequestsShowTheServiceTextOrTheScreensOwn)
{
    auto auth = KESTAuthManager::sharedInstance();
    auth->storeUserCredentials(Value::dictionary({ { "email", "old@b.c" }, { "password", "pw" } }));
    auth->presentLoginInControllerCompletionFailure(m_root, nullptr, nullptr);
    settle();
    auto login = std::dynamic_pointer_cast<KESTAuthLoginView>(presented()->topViewController());
    {
        // This URLStubs lives only as long as the block, so the 400 answer belongs to this one
        // login and not to the two cases below, which post to the same address.
        URLStubs stubs;
        URLStubSpec spec;
        spec.url = std::string(kService).append("auth/api/v1.php");
        spec.statusCode = 400;
        // The text under "response" is what the alert has to show, so this is the branch where the
        // service's own words win over the screen's.
        spec.body = "{\"response\":\"Incorrect email address or password\"}";
        stubs.add(spec);
        login->pressedLoginButton(nullptr);
        settle();
    }
    EXPECT_EQ(alertMessage(), "Error: Incorrect email address or password");
    EXPECT_EQ(auth->storedEmail(), std::nullopt) << "a failed login forgets the stored account";
    EXPECT_TRUE(presented()) << "the screen stays";
    // Clears the alert just checked. alertMessage() reads the newest visible alert, and a leftover
    // one could otherwise stand in for an alert the next case failed to raise.
    UIAlertView::resetForTesting();

    // The two cases share the navigation controller that the login above left open, since a
    // failure does not close it. Each submit pushes its own screen on top of whatever is there,
    // settles so the screen is in place, and then presses its button.
    struct Case {
        const char* name;
        std::function<void()> submit;
        std::string expected;
    } cases[] = {
        { "create",
            [&] {
                auto create = KESTAuthCreateAccountView::initWithCompletionBlockFailureBlock(nullptr, nullptr);
                presented()->pushViewControllerAnimated(create, false);
                settle();
                create->pressedCreateAccount(nullptr);
            },
            "Error: We were unable to create your Kestravon account. Please try again. If this problem persists, "
            "contact support@kestravon.com" },
        { "reset",
            [&] {
                auto reset = KESTAuthForgottenPasswordView::initWithCompletionBlockFailureBlock(nullptr, nullptr);
                presented()->pushViewControllerAnimated(reset, false);
                settle();
                reset->pressedForgottenPassword(nullptr);
            },
            "Error: We were unable to request a password reset for your Kestravon account. Please try again. If this "
            "problem persists, contact support@kestravon.com" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        URLStubs stubs;
        URLStubSpec spec;
        spec.url = std::string(kService).append("auth/api/v1.php");
        spec.statusCode = 500;
        // Valid JSON, but an array where an object is expected, so there is no "response" to take
        // a text from. The screen then has to fall back on its own wording, which differs between
        // creating an account and resetting a password.
        spec.body = "[\"not an object\"]";
        stubs.add(spec);
        c.submit();
        settle();
        EXPECT_EQ(alertMessage(), c.expected);
        UIAlertView::resetForTesting();
    }
}

TEST_F(AuthScreensTest, PasswordResetGoesBackOneScreen)
{
    auto service = stub(200);
    KESTAuthManager::sharedInstance()->presentManagerInControllerCompletionFailure(m_root, nullptr, nullptr);
    settle();
    auto menu = std::dynamic_pointer_cast<KESTAuthMenuView>(presented()->topViewController());
    menu->pressedForgottenPassword(nullptr);
    settle();
    auto reset = std::dynamic_pointer_cast<KESTAuthForgottenPasswordView>(presented()->topViewController());
    ASSERT_TRUE(reset);
    reset->emailTextField->setText("pilot@example.com");
    // The form has a single field, so Return in it submits at once, unlike the e-mail field of the
    // login form, where Return only moves on.
    reset->textFieldShouldReturn(reset->emailTextField);
    settle();
    auto record = service->requests()[0];
    std::string body(record.body.begin(), record.body.end());
    EXPECT_NE(body.find("action=request_reset"), std::string::npos);
    // The word may not occur anywhere in the body, neither as a field of the form nor as part of a
    // tmp_ field.
    EXPECT_EQ(body.find("password"), std::string::npos);
    EXPECT_EQ(
        alertMessage(), "Password reset requested: We've sent instructions to the email associated with your account");
    // The menu is the very object the reset was opened from. The form has been popped and the
    // account flow is still presented, with the alert over it.
    EXPECT_EQ(presented()->topViewController(), menu);
}

// Every field and button of the three form screens takes a tap at its centre, upright and
// turned: no control lies over another, so the e-mail a password reset needs can be typed.
TEST_F(AuthScreensTest, EveryFormControlTakesATapAtItsCentre)
{
    KESTAuthManager::sharedInstance()->presentManagerInControllerCompletionFailure(m_root, nullptr, nullptr);
    settle();
    auto menu = std::dynamic_pointer_cast<KESTAuthMenuView>(presented()->topViewController());
    ASSERT_TRUE(menu);
    // The controls are given as a function, not a list, because the form does not exist until open
    // has pushed it. They are read from the top controller after settling, anew for each form and
    // orientation.
    struct Form {
        const char* name;
        std::function<void()> open;
        std::function<std::vector<Ref<UIView>>()> controls;
    };
    auto top = [&] { return presented()->topViewController(); };
    std::vector<Form> forms {
        { "login", [&] { menu->pressedLogin(nullptr); },
            [&]() -> std::vector<Ref<UIView>> {
                auto login = std::dynamic_pointer_cast<KESTAuthLoginView>(top());
                return { login->emailTextField, login->passwordTextField, login->loginButton,
                    login->forgottenPasswordButton };
            } },
        { "create", [&] { menu->pressedCreateNewAccount(nullptr); },
            [&]() -> std::vector<Ref<UIView>> {
                auto create = std::dynamic_pointer_cast<KESTAuthCreateAccountView>(top());
                return { create->emailTextField, create->passwordTextField, create->createAccountButton };
            } },
        { "forgotten", [&] { menu->pressedForgottenPassword(nullptr); },
            [&]() -> std::vector<Ref<UIView>> {
                auto reset = std::dynamic_pointer_cast<KESTAuthForgottenPasswordView>(top());
                return { reset->emailTextField, reset->forgottenPasswordButton };
            } },
    };
    for (auto orientation : { UIInterfaceOrientationPortrait, UIInterfaceOrientationLandscapeLeft }) {
        UIApplicationHost::rotateInterface(orientation);
        settle();
        for (auto& form : forms) {
            SCOPED_TRACE(
                std::string(form.name) + (orientation == UIInterfaceOrientationPortrait ? " upright" : " turned"));
            form.open();
            settle();
            auto controls = form.controls();
            CGFloat screenWidth = top()->view()->bounds().size.width;
            for (size_t i = 0; i < controls.size(); ++i) {
                SCOPED_TRACE(i);
                // Converting to a null view gives window coordinates, which is what hitTest on the
                // window takes. In a turned interface these differ from the screen's own
                // coordinates, so the width check further down converts a second time.
                CGRect frame = controls[i]->convertRectToView(controls[i]->bounds(), nullptr);
                auto hit = m_window->hitTest(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)), nullptr);
                ASSERT_TRUE(hit);
                // The hit may be a view inside the control, such as a button's label, and still
                // counts. A sibling lying over the control's centre is neither the control nor a
                // descendant of it, and fails.
                EXPECT_TRUE(hit == controls[i] || hit->isDescendantOfView(controls[i]));
                // On a tablet's screen the form is a column in the middle, not stretched from
                // edge to edge.
                CGRect inScreen = controls[i]->convertRectToView(controls[i]->bounds(), top()->view());
                EXPECT_LE(inScreen.size.width, 440) << "of a screen " << screenWidth << " wide";
                // Measured in the screen's own coordinates, so it holds in both orientations. On a
                // screen 768 wide the middle is 384, so a control's centre must lie between 383
                // and 385, and a column of the full 440 leaves 164 free on either side.
                EXPECT_NEAR(CGRectGetMidX(inScreen), screenWidth / 2, 1);
            }
            // Goes back to the menu, because the next form is opened by a call on that same menu
            // and must not be stacked on this one.
            presented()->popViewControllerAnimated(false);
            settle();
        }
    }
}

// Each account flow as a user goes through it from the account menu, by touch and the keys only:
// a tap on the menu's button, a tap on the first field, the text typed, Return moving to the
// next field, and the form sent by Return in the last field or by its button. What each sends,
// where it leaves the user and what it stores; the keyboard goes with the form. With an account
// stored, the menu shows it and "Log out" forgets it.
TEST_F(AuthScreensTest, EveryAccountFlowIsWorkedByTouchAndTheKeys)
{
    auto auth = KESTAuthManager::sharedInstance();
    struct Flow {
        const char* name;
        std::vector<std::string> path; // the buttons tapped from the menu to the form
        std::vector<std::string> typed; // into the form's fields, first to last
        std::string send; // the form's button, or "" for Return in the last field
        std::string action; // the request's "action"
        std::string alert; // the alert's title, or "" for none
        bool closes; // the whole account flow closes; else it goes back one screen
        bool completes; // the account's caller hears of it
    };
    // The resets first and a login last, which leaves an account stored for the log-out below.
    const Flow flows[] = {
        { "reset by Return", { "I've forgotten my password" }, { "pilot@example.com" }, "", "request_reset",
            "Password reset requested", false, true },
        { "reset by the button", { "I've forgotten my password" }, { "pilot@example.com" }, "Reset my password",
            "request_reset", "Password reset requested", false, true },
        // The reset screen the login screen opens tells the account's caller nothing.
        { "reset from the login screen", { "Login to an existing account", "I've forgotten my password" },
            { "pilot@example.com" }, "Reset my password", "request_reset", "Password reset requested", false, false },
        { "create by Return", { "Create an account" }, { "new@example.com", "secret2" }, "", "create",
            "Account created", true, true },
        { "create by the button", { "Create an account" }, { "new@example.com", "secret2" }, "Create my free account",
            "create", "Account created", true, true },
        { "log in by the button", { "Login to an existing account" }, { "pilot@example.com", "secret1" },
            "Login to my account", "login", "", true, true },
        { "log in by Return", { "Login to an existing account" }, { "pilot@example.com", "secret1" }, "", "login", "",
            true, true },
    };
    // Finds a button by the title the user reads, taps it where a finger could reach it, and
    // settles so that the push, the request or the dismissal it starts has happened on return. A
    // failure here is recorded without ending the test, so callers assert on the outcome
    // themselves.
    auto tapTitled = [&](const Ref<UIView>& where, const std::string& title) {
        auto button = TouchSynthesis::buttonTitled(where, title);
        EXPECT_TRUE(button) << "no \"" << title << "\" on the screen";
        EXPECT_TRUE(TouchSynthesis::tapInReach(button)) << "\"" << title << "\" is out of reach";
        settle();
    };
    for (const auto& flow : flows) {
        SCOPED_TRACE(flow.name);
        // A create or login flow leaves its account stored. Without this the next flow would meet
        // the signed-in view of the menu instead of the one whose buttons its path names.
        auth->removeStoredCredentials();
        // A new set of stubs for each flow starts the request count at 0, so the later check for
        // exactly one request speaks of this flow alone.
        URLStubs stubs;
        URLStubSpec spec;
        spec.url = std::string(kService).append("auth/api/v1.php");
        spec.statusCode = 200;
        auto service = stubs.add(spec);
        int completions = 0;
        auth->presentManagerInControllerCompletionFailure(
            m_root, [&] { ++completions; }, nullptr);
        settle();
        auto navigation = presented();
        ASSERT_TRUE(navigation);
        auto menu = navigation->topViewController();
        for (const auto& title : flow.path)
            tapTitled(navigation->topViewController()->view(), title);
        auto form = navigation->topViewController();
        ASSERT_NE(form, menu) << "the menu opened no form";
        auto formView = form->view();

        for (size_t i = 0; i < flow.typed.size(); ++i) {
            SCOPED_TRACE(i);
            // The forms tag their fields from 1 in the order they are filled in, so index 0 is tag
            // 1 and index 1 is tag 2.
            auto field = std::dynamic_pointer_cast<UITextField>(formView->viewWithTag(int32_t(i + 1)));
            ASSERT_TRUE(field);
            // Only the first field is tapped. A later one has to have got the keys from Return in
            // the field before it, which the first-responder check below then proves.
            if (i == 0) {
                EXPECT_TRUE(TouchSynthesis::tapInReach(field)) << "the first field is out of reach";
            }
            settle();
            EXPECT_TRUE(field->isFirstResponder()) << "the field has not the keys";
            EXPECT_TRUE(UIKeyboard::isVisible());
            EXPECT_TRUE(UIKeyboard::typeText(flow.typed[i]));
            EXPECT_EQ(field->text(), flow.typed[i]);
            bool last = i + 1 == flow.typed.size();
            // With a button to send the form, Return is left out in the last field; pressing both
            // would send the form twice and spoil the count of one.
            if (last && !flow.send.empty())
                break;
            EXPECT_TRUE(UIKeyboard::pressReturn());
            settle();
            if (!last) {
                EXPECT_EQ(service->requestCount(), 0u) << "Return in an earlier field sent the form";
                EXPECT_FALSE(field->isFirstResponder()) << "Return did not move on";
            }
        }
        if (!flow.send.empty())
            tapTitled(formView, flow.send);
        settle();

        ASSERT_EQ(service->requestCount(), 1u) << "the form was not sent once";
        auto record = service->requests()[0];
        // Decoded first, so that an address can be looked for as it was typed: "@" travels as
        // "%40". A body that cannot be decoded becomes empty and fails the searches below.
        std::string body
            = NSString::stringByRemovingPercentEncoding(std::string(record.body.begin(), record.body.end()))
                  .value_or("");
        EXPECT_NE(body.find("action=" + flow.action), std::string::npos) << body;
        EXPECT_NE(body.find("email=" + flow.typed[0]), std::string::npos) << body;
        if (flow.typed.size() > 1) {
            EXPECT_NE(body.find("password=" + flow.typed[1]), std::string::npos) << body;
        }
        EXPECT_EQ(completions, flow.completes ? 1 : 0);
        EXPECT_FALSE(UIKeyboard::isVisible()) << "the keyboard stays up after the form was sent";

        if (!flow.alert.empty()) {
            auto alerts = UIAlertView::visibleAlerts();
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts.back()->title(), flow.alert);
            tapTitled(alerts.back(), "Ok");
            EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
        }
        if (flow.closes) {
            EXPECT_FALSE(m_root->presentedViewController()) << "the account screens stay";
            EXPECT_EQ(auth->storedEmail(), flow.typed[0]);
            EXPECT_TRUE(auth->hasValidStoredCredentials());
            continue;
        }
        EXPECT_EQ(auth->storedEmail(), std::nullopt);
        ASSERT_EQ(presented(), navigation);
        // The stack held the menu and one screen for each tap, which is the path's length plus
        // one, so one screen back leaves exactly the path's length. From the login screen the path
        // has 2 taps: menu, login and reset make 3, and the menu and the login screen remain.
        EXPECT_EQ(navigation->viewControllers().size(), flow.path.size()) << "not one screen back";
        EXPECT_NE(navigation->topViewController(), form);
        // A reset leaves the account flow open, so it is closed here by hand. The next flow is
        // presented from the same root and needs it free.
        navigation->dismissViewControllerAnimatedCompletion(false, nullptr);
        settle();
    }

    // Signed in, the menu shows the account; "Log out" forgets it and shows the signed-out menu.
    ASSERT_TRUE(auth->hasValidStoredCredentials());
    auto menu = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->view(), menu->loggedInView);
    EXPECT_EQ(menu->loggedInAsLabel->text(), "Logged in as pilot@example.com");
    // Being attached to a window shows that the label is really in the displayed hierarchy, which
    // its text alone does not. The same test, reversed, is used after the log-out.
    EXPECT_TRUE(menu->loggedInAsLabel->window()) << "the account is not on the screen";
    tapTitled(menu->view(), "Log out");
    EXPECT_EQ(auth->storedEmail(), std::nullopt);
    EXPECT_EQ(menu->view(), menu->loggedOutView);
    EXPECT_FALSE(menu->loggedInAsLabel->window()) << "the screen still shows the account logged out";
    EXPECT_TRUE(menu->loginButton->window()) << "the signed-out menu is not on the screen";
    EXPECT_TRUE(TouchSynthesis::pointInReach(menu->loginButton)) << "the signed-out menu is not in reach";
}

// While a form is being sent its progress overlay covers it, laid over the form's own view (not
// the window): the field typed into last gives up the keys and the keyboard goes, so nothing
// typed meanwhile reaches a field the user cannot see. Every form, sent by Return in its last
// field and by its button.
TEST_F(AuthScreensTest, AFormsProgressOverlayTakesTheKeysFromTheFieldsItCovers)
{
    struct Form {
        const char* name;
        std::vector<std::string> path; // the buttons tapped from the menu to the form
        std::vector<std::string> typed; // into the form's fields, first to last
        std::string send; // the form's button, or "" for Return in the last field
    };
    const Form forms[] = {
        { "reset by Return", { "I've forgotten my password" }, { "pilot@example.com" }, "" },
        { "reset by the button", { "I've forgotten my password" }, { "pilot@example.com" }, "Reset my password" },
        { "create by Return", { "Create an account" }, { "new@example.com", "secret2" }, "" },
        { "create by the button", { "Create an account" }, { "new@example.com", "secret2" }, "Create my free account" },
        { "log in by Return", { "Login to an existing account" }, { "pilot@example.com", "secret1" }, "" },
        { "log in by the button", { "Login to an existing account" }, { "pilot@example.com", "secret1" },
            "Login to my account" },
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        KESTAuthManager::sharedInstance()->removeStoredCredentials();
        URLStubs stubs;
        URLStubSpec spec;
        spec.url = std::string(kService).append("auth/api/v1.php");
        spec.statusCode = 200;
        // settle() moves the clock by only 1, so after the form is sent the request is still open
        // and the overlay can be examined.
        spec.delay = 30; // the answer comes long after the overlay
        stubs.add(spec);
        auto menu = openMenu();
        ASSERT_TRUE(menu);
        auto navigation = presented();
        for (const auto& title : form.path) {
            auto button = TouchSynthesis::buttonTitled(navigation->topViewController()->view(), title);
            ASSERT_TRUE(button && TouchSynthesis::tapInReach(button)) << "\"" << title << "\" is out of reach";
            settle();
        }
        auto formView = navigation->topViewController()->view();
        // Declared outside the loop so that it still holds the last field afterwards, the one that
        // had the keys when the form was sent.
        Ref<UITextField> field;
        for (size_t i = 0; i < form.typed.size(); ++i) {
            field = std::dynamic_pointer_cast<UITextField>(formView->viewWithTag(int32_t(i + 1)));
            ASSERT_TRUE(field);
            ASSERT_TRUE(TouchSynthesis::tapInReach(field)) << "field " << i << " is out of reach";
            settle();
            ASSERT_TRUE(UIKeyboard::typeText(form.typed[i]));
        }
        if (form.send.empty()) {
            ASSERT_TRUE(UIKeyboard::pressReturn());
        } else {
            // The button is tapped with the keys still in the last field.
            auto button = TouchSynthesis::buttonTitled(formView, form.send);
            ASSERT_TRUE(button && TouchSynthesis::tapInReach(button)) << "\"" << form.send << "\" is out of reach";
        }
        settle();
        // Asserted before the keyboard checks, because without an overlay they would say nothing
        // about what the overlay does.
        ASSERT_TRUE(PHProgressHUD::HUDForView(formView)) << "no progress overlay over the form";

        EXPECT_FALSE(field->isFirstResponder()) << "the field under the overlay kept the keys";
        EXPECT_FALSE(UIKeyboard::isVisible()) << "the keyboard stayed up over the overlay";
        // The result of typing is ignored, since with no field holding the keys there may be
        // nothing to type into. What counts is the field's text: "secret2" must not become
        // "secret2x".
        UIKeyboard::typeText("x");
        EXPECT_EQ(field->text(), form.typed.back()) << "the keys typed into the field under the overlay";

        // Moves past the delay of 30 so that the answer arrives while this round's stubs still
        // exist. Then the alert, the presented screens, the keyboard and the first responder are
        // cleared, so the next form opens from the bare root with no keys held over.
        m_clock.advance(60);
        settle();
        UIAlertView::resetForTesting();
        UIViewController::dismissEverythingOverRootOfWindowAnimated(m_window, false);
        settle();
        UIKeyboard::resetForTesting();
        UIResponder::resetFirstResponderForTesting();
    }
}

// The four account screens answer the autorotation question for upright portrait only.
TEST_F(AuthScreensTest, AccountScreensTurnOnlyToPortrait)
{
    // Wraps each screen's answer in a function, so that one loop can ask four different classes
    // the same question. The screens are only created, not presented, as the answer is asked of
    // them directly.
    struct Screen {
        const char* name;
        std::function<bool(UIInterfaceOrientation)> rotates;
    };
    auto menu = KESTAuthMenuView::initWithCompletionBlockFailureBlock(nullptr, nullptr);
    auto login = KESTAuthLoginView::initWithCompletionBlockFailureBlock(nullptr, nullptr);
    auto create = KESTAuthCreateAccountView::initWithCompletionBlockFailureBlock(nullptr, nullptr);
    auto forgotten = KESTAuthForgottenPasswordView::initWithCompletionBlockFailureBlock(nullptr, nullptr);
    const Screen screens[] = {
        { "menu", [&](UIInterfaceOrientation o) { return menu->shouldAutorotateToInterfaceOrientation(o); } },
        { "login", [&](UIInterfaceOrientation o) { return login->shouldAutorotateToInterfaceOrientation(o); } },
        { "create account",
            [&](UIInterfaceOrientation o) { return create->shouldAutorotateToInterfaceOrientation(o); } },
        { "forgotten password",
            [&](UIInterfaceOrientation o) { return forgotten->shouldAutorotateToInterfaceOrientation(o); } },
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.name);
        EXPECT_TRUE(screen.rotates(UIInterfaceOrientationPortrait));
        // Upside down is listed with the two landscape directions, so a screen that accepted
        // either kind of portrait would fail here.
        for (auto other : { UIInterfaceOrientationPortraitUpsideDown, UIInterfaceOrientationLandscapeLeft,
                 UIInterfaceOrientationLandscapeRight })
            EXPECT_FALSE(screen.rotates(other)) << other;
    }
}

} // namespace
