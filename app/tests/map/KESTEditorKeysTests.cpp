#include "app/view-controllers/map/KESTAppleMapViewController.h"

#include "app/application/KESTAppDelegate.h"
#include "app/tests/map/MapBarsTestSupport.h"
#include "app/view-controllers/account/KESTAuthCreateAccountView.h"
#include "app/view-controllers/account/KESTAuthForgottenPasswordView.h"
#include "app/view-controllers/account/KESTAuthLoginView.h"
#include "app/view-controllers/account/KESTAuthMenuView.h"
#include "app/view-controllers/alerts/KESTAlertCreateViewController.h"
#include "app/view-controllers/bookmarks/KESTBookmarksCreateViewController.h"
#include "app/view-controllers/bookmarks/KESTBookmarksViewController.h"
#include "app/view-controllers/filters/KESTFilterCreateViewController.h"
#include "app/view-controllers/menu/KESTMenuViewController.h"
#include "app/view-controllers/settings/KESTSettingsViewController.h"
#include "coredata/NSManagedObjectContext.h"
#include "foundation/NSBundle.h"
#include "testing/TouchSynthesis.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UITableViewCell.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// What a test reached by touch: the input that took the keys and the navigation controller of
// its popover.
struct OpenedEditor {
    Ref<UIView> input;
    Ref<UINavigationController> navigation;
};

} // namespace

// Every editor with a text field that a finger reaches from the map, left by every way a user
// leaves it while typing in it: a tap beside its popover, or the bar's back button. Afterwards
// nothing outside the window has the keys, the keyboard is down and the map's bottom toolbar
// takes a tap (its settings button opens the settings).
TEST_F(KESTMapViewControllerBarsTest, AnEditorLeftWhileTypingTakesTheKeyboardWithIt)
{
    Ref<NSManagedObjectContext> context;
    {
        NSBundle::setMainBundlePath(VX_SOURCE_DIR "/resources");
        context = KESTAppDelegate::init()->managedObjectContext();
        NSBundle::setMainBundlePath({});
    }
    ASSERT_TRUE(context);
    KESTFilterDataManager::sharedInstance()->setManagedObjectContext(context);
    screen->setManagedObjectContext(context);
    uprightWithOnePlane();
    stubs.add(URLStubSpec::hostNotFound("http://feed.invalid/"));

    auto tapCustomItem = [&](BarItem item) {
        CGRect button = customItemInWindow(item);
        TouchSynthesis::tap(CGPointMake(CGRectGetMidX(button), CGRectGetMidY(button)));
        settle();
    };
    auto popoverNavigation = [&]() -> Ref<UINavigationController> {
        auto popover = screen->poc();
        if (!popover || !popover->isPopoverVisible())
            return nullptr;
        return std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController());
    };
    auto openSettings = [&] {
        CGRect settings = settingsItemInWindow();
        TouchSynthesis::tap(CGPointMake(CGRectGetMidX(settings), CGRectGetMidY(settings)));
        settle();
        auto navigation = popoverNavigation();
        return navigation ? std::dynamic_pointer_cast<KESTSettingsViewController>(navigation->topViewController())
                          : nullptr;
    };
    // The account screens, opened from the settings, and one of the menu's buttons.
    auto accountForm = [&](Ref<UIButton> KESTAuthMenuView::*button) {
        return [&, button]() -> OpenedEditor {
            auto settings = openSettings();
            EXPECT_TRUE(settings) << "the settings did not open";
            if (!settings)
                return {};
            auto account = NSIndexPath::indexPathForRowInSection(2, 5);
            EXPECT_TRUE(TouchSynthesis::scrollRowIntoReach(settings->tableView(), account));
            EXPECT_TRUE(TouchSynthesis::tapRow(settings->tableView(), account)) << "the account row is out of reach";
            settle();
            auto navigation = std::dynamic_pointer_cast<UINavigationController>(settings->presentedViewController());
            auto menu
                = navigation ? std::dynamic_pointer_cast<KESTAuthMenuView>(navigation->topViewController()) : nullptr;
            EXPECT_TRUE(menu) << "the account screens did not open";
            if (!menu)
                return {};
            EXPECT_TRUE(TouchSynthesis::tapInReach((*menu).*button)) << "the menu's button is out of reach";
            settle();
            Ref<UITextField> field;
            if (auto login = std::dynamic_pointer_cast<KESTAuthLoginView>(navigation->topViewController()))
                field = login->emailTextField;
            else if (auto create
                = std::dynamic_pointer_cast<KESTAuthCreateAccountView>(navigation->topViewController()))
                field = create->emailTextField;
            else if (auto reset
                = std::dynamic_pointer_cast<KESTAuthForgottenPasswordView>(navigation->topViewController()))
                field = reset->emailTextField;
            EXPECT_TRUE(TouchSynthesis::tapInReach(field)) << "the form's field is out of reach";
            return { field, navigation };
        };
    };

    struct Editor {
        const char* name;
        std::function<OpenedEditor()> open;
    };
    const Editor editors[] = {
        { "the bookmark editor",
            [&]() -> OpenedEditor {
                tapCustomItem(&KESTMapViewController::bookmarksBarButtonItem);
                auto navigation = popoverNavigation();
                auto bookmarks = navigation
                    ? std::dynamic_pointer_cast<KESTBookmarksViewController>(navigation->topViewController())
                    : nullptr;
                EXPECT_TRUE(bookmarks) << "the bookmarks did not open";
                if (!bookmarks)
                    return {};
                EXPECT_TRUE(TouchSynthesis::tapBarItem(
                    navigation->navigationBar(), bookmarks->navigationItem()->leftBarButtonItem()))
                    << "the add button is out of reach";
                settle();
                auto editor
                    = std::dynamic_pointer_cast<KESTBookmarksCreateViewController>(navigation->topViewController());
                EXPECT_TRUE(editor) << "the add button opened no editor";
                if (!editor)
                    return {};
                EXPECT_TRUE(TouchSynthesis::tapInReach(editor->bookmarkNameField())) << "the name is out of reach";
                return { editor->bookmarkNameField(), navigation };
            } },
        { "the filter editor",
            [&]() -> OpenedEditor {
                CGRect filters = customItemInWindow(&KESTMapViewController::filterBarButtonItem);
                TouchSynthesis::tap(CGPointMake(CGRectGetMidX(filters), CGRectGetMidY(filters)));
                settle();
                auto navigation = popoverNavigation();
                auto editor = navigation
                    ? std::dynamic_pointer_cast<KESTFilterCreateViewController>(navigation->topViewController())
                    : nullptr;
                EXPECT_TRUE(editor) << "no filter: the editor is on top";
                if (!editor)
                    return {};
                // The airline heading's add button adds a condition whose field takes the keys.
                auto heading = editor->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(0, 0));
                EXPECT_TRUE(heading && TouchSynthesis::tapInReach(heading->accessoryView()))
                    << "the heading's add button is out of reach";
                return { std::dynamic_pointer_cast<UIView>(UIResponder::currentFirstResponder()), navigation };
            } },
        { "the alert editor",
            [&]() -> OpenedEditor {
                tapCustomItem(&KESTMapViewController::menuBarButtonItem);
                auto navigation = popoverNavigation();
                auto menu = navigation
                    ? std::dynamic_pointer_cast<KESTMenuViewController>(navigation->topViewController())
                    : nullptr;
                EXPECT_TRUE(menu) << "the menu did not open";
                if (!menu)
                    return {};
                EXPECT_TRUE(TouchSynthesis::tapRow(menu->tableView(), NSIndexPath::indexPathForRowInSection(1, 0)))
                    << "the alerts row is out of reach";
                settle();
                auto editor = std::dynamic_pointer_cast<KESTAlertCreateViewController>(navigation->topViewController());
                EXPECT_TRUE(editor) << "no alert: the editor is on top";
                if (!editor)
                    return {};
                EXPECT_TRUE(TouchSynthesis::tapInReach(editor->alertTextField())) << "the value is out of reach";
                return { editor->alertTextField(), navigation };
            } },
        { "the account's login form", accountForm(&KESTAuthMenuView::loginButton) },
        { "the account's new account form", accountForm(&KESTAuthMenuView::createAccountButton) },
        { "the account's password reset form", accountForm(&KESTAuthMenuView::forgottenPasswordButton) },
    };

    struct Way {
        const char* name;
        std::function<void(const OpenedEditor&)> leave;
    };
    const Way ways[] = {
        { "a tap beside its popover",
            [&](const OpenedEditor&) {
                auto popover = screen->poc();
                ASSERT_TRUE(popover);
                CGRect panel = popover->popoverFrame();
                // Beside the panel, above the keys.
                CGPoint beside = CGPointMake(CGRectGetMinX(panel) > 300 ? 100 : CGRectGetMaxX(panel) + 100, 400);
                TouchSynthesis::tap(beside);
                settle();
                EXPECT_FALSE(popover->isPopoverVisible()) << "the tap beside left the popover up";
            } },
        { "the bar's back button",
            [&](const OpenedEditor& opened) {
                auto before = opened.navigation->topViewController();
                ASSERT_TRUE(TouchSynthesis::tapInReach(opened.navigation->navigationBar()->backButton()))
                    << "the back button is out of reach";
                settle();
                EXPECT_NE(opened.navigation->topViewController(), before) << "Back left the editor up";
            } },
    };

    for (const auto& editor : editors) {
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(editor.name) + ", left by " + way.name);
            auto opened = editor.open();
            settle();
            ASSERT_TRUE(opened.input && opened.navigation);
            ASSERT_TRUE(opened.input->isFirstResponder()) << "the tap gave the input no keys";
            ASSERT_TRUE(UIKeyboard::isVisible());
            EXPECT_TRUE(UIKeyboard::typeText("ab"));
            settle();

            way.leave(opened);

            auto responder = std::dynamic_pointer_cast<UIView>(UIResponder::currentFirstResponder());
            EXPECT_FALSE(responder && responder->window() != window) << "a view out of the window has the keys";
            EXPECT_FALSE(opened.input->window() && opened.input->isFirstResponder());
            EXPECT_FALSE(UIKeyboard::isVisible()) << "the keyboard stayed up";
            // What is still open closes by a tap beside it; then the toolbar's settings button opens the
            // settings.
            if (auto popover = screen->poc(); popover && popover->isPopoverVisible()) {
                TouchSynthesis::tap(CGPointMake(CGRectGetMinX(popover->popoverFrame()) > 300 ? 100 : 600, 400));
                settle();
            }
            EXPECT_TRUE(openSettings()) << "the map's bottom toolbar took no tap";
            if (auto popover = screen->poc())
                popover->dismissPopoverAnimated(false);
            settle();
            UIKeyboard::resetForTesting();
            UIResponder::resetFirstResponderForTesting();
        }
    }
}
