/*
 * Drives the map screen by synthesised touches to check who holds the keyboard when a text field
 * is left or covered. The first test pairs each editor with each way of leaving it: open, type,
 * leave, check the first responder and the keyboard, then prove that the map's toolbar still takes
 * a tap. The second pairs each field with a screen that opens over it and checks that typed keys
 * no longer reach the field. Both describe their cases as tables of functions that share the
 * fixture's screen and window. Each step settles before the next one reads the screen, and each
 * pass ends by closing and resetting everything for the next.
 */
#include "app/view-controllers/map/KESTAppleMapViewController.h"

#include "app/application/KESTAppDelegate.h"
#include "app/core/KESTFilter.h"
#include "app/tests/map/MapBarsTestSupport.h"
#include "app/view-controllers/account/KESTAuthCreateAccountView.h"
#include "app/view-controllers/account/KESTAuthForgottenPasswordView.h"
#include "app/view-controllers/account/KESTAuthLoginView.h"
#include "app/view-controllers/account/KESTAuthMenuView.h"
#include "app/view-controllers/alerts/KESTAlertCreateViewController.h"
#include "app/view-controllers/bookmarks/KESTBookmarksCreateViewController.h"
#include "app/view-controllers/bookmarks/KESTBookmarksViewController.h"
#include "app/view-controllers/filters/KESTFilterCreateViewController.h"
#include "app/view-controllers/filters/KESTFilterViewController.h"
#include "app/view-controllers/map/KESTMapAnnotation.h"
#include "app/view-controllers/menu/KESTMenuViewController.h"
#include "app/view-controllers/settings/KESTSettingsViewController.h"
#include "coredata/NSEntityDescription.h"
#include "coredata/NSManagedObjectContext.h"
#include "foundation/NSBundle.h"
#include "mapkit/MKAnnotationView.h"
#include "mapkit/MKMapView.h"
#include "testing/TouchSynthesis.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UISearchBar.h"
#include "uikit/UITableViewCell.h"
#include "uikit/UITextField.h"
#include "uikit/UIToolbar.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// What a test reached by touch: the input that took the keys and the navigation controller of
// its popover.
struct OpenedEditor {
    // Null when a step on the way failed, which ends the test at the assertion in the loop. For
    // the filter editor it is whatever holds the keys after the tap, since the field does not
    // exist before.
    Ref<UIView> input;
    // For the account forms this is the controller presented over the settings, with its own bar
    // and back button, rather than the popover's content.
    Ref<UINavigationController> navigation;
};

} // namespace

// Every editor with a text field that a finger reaches from the map, left by every way a user
// leaves it while typing in it: a tap beside its popover, or the bar's back button. Afterwards
// nothing outside the window has the keys, the keyboard is down and the map's bottom toolbar
// takes a tap (its settings button opens the settings).
TEST_F(KESTMapViewControllerBarsTest, AnEditorLeftWhileTypingTakesTheKeyboardWithIt)
{
    auto context = useTheApplicationsStore();
    ASSERT_TRUE(context);
    uprightWithOnePlane();
    // Requests to the feed fail as an unknown host, so no traffic arrives to change the map during
    // the test.
    stubs.add(URLStubSpec::hostNotFound("http://feed.invalid/"));

    auto tapCustomItem = [&](BarItem item) {
        // The button's place is read anew for each tap, in window coordinates, because that is
        // what the synthesised touch takes.
        CGRect button = customItemInWindow(item);
        TouchSynthesis::tap(CGPointMake(CGRectGetMidX(button), CGRectGetMidY(button)));
        settle();
    };
    // A popover that exists but is hidden counts as none, so callers do not mistake a closed
    // panel's old content for an open screen.
    auto popoverNavigation = [&]() -> Ref<UINavigationController> {
        auto popover = screen->poc();
        if (!popover || !popover->isPopoverVisible())
            return nullptr;
        return std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController());
    };
    // Serves twice: as the first step towards the account forms, and at the end of each pass as
    // proof that the toolbar takes taps. It gives null if anything other than the settings is on
    // top.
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
        // The button is captured by value because it is a parameter and is gone once this function
        // returns. Everything else is captured by reference and belongs to the test, which
        // outlives the table.
        return [&, button]() -> OpenedEditor {
            auto settings = openSettings();
            EXPECT_TRUE(settings) << "the settings did not open";
            if (!settings)
                return {};
            // The row comes first and the section second, so this is row 2 of section 5. It may
            // lie below the visible part of the table, hence the scroll before the tap.
            auto account = NSIndexPath::indexPathForRowInSection(2, 5);
            EXPECT_TRUE(TouchSynthesis::scrollRowIntoReach(settings->tableView(), account));
            EXPECT_TRUE(TouchSynthesis::tapRow(settings->tableView(), account)) << "the account row is out of reach";
            settle();
            // The account screens are presented over the settings instead of being pushed, so they
            // are reached through the presented controller.
            auto navigation = std::dynamic_pointer_cast<UINavigationController>(settings->presentedViewController());
            auto menu
                = navigation ? std::dynamic_pointer_cast<KESTAuthMenuView>(navigation->topViewController()) : nullptr;
            EXPECT_TRUE(menu) << "the account screens did not open";
            if (!menu)
                return {};
            EXPECT_TRUE(TouchSynthesis::tapInReach((*menu).*button)) << "the menu's button is out of reach";
            settle();
            // One opener serves three forms, so the screen that actually appeared decides which
            // field is used. With none of them on top the field stays null.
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
    // Six editors and two ways of leaving give twelve passes. An opener returns an empty result as
    // soon as an expected screen is missing, because the steps after it would use a null
    // controller.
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
                // With no saved filter this button leads straight to the editor. The second test
                // saves a filter first and so gets the list instead.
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
                // The condition's field is created by the tap, so it cannot be named beforehand
                // and is taken from the first responder.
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
                // Row 1 of the first section leads to the alerts. As none exist, the editor is
                // already on top there and no add button is needed.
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
                // Held before the tap, so its visibility can still be asked even if the screen
                // drops its own reference on closing.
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
                // Going back must change the top controller, so the one on show now is remembered
                // for comparison.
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
            // Each pass opens its editor from the bare map again, because leaving it is what the
            // previous pass tested.
            auto opened = editor.open();
            settle();
            ASSERT_TRUE(opened.input && opened.navigation);
            // These must hold before the editor is left. If the field had no keys to begin with,
            // the checks afterwards would pass without showing anything.
            ASSERT_TRUE(opened.input->isFirstResponder()) << "the tap gave the input no keys";
            ASSERT_TRUE(UIKeyboard::isVisible());
            // Typing leaves an edit in progress, the state in which the field has to give up the
            // keys.
            EXPECT_TRUE(UIKeyboard::typeText("ab"));
            settle();

            way.leave(opened);

            // No responder at all is fine, and so is one inside this window. What must not happen
            // is that a view already removed from the window goes on taking keys.
            auto responder = std::dynamic_pointer_cast<UIView>(UIResponder::currentFirstResponder());
            EXPECT_FALSE(responder && responder->window() != window) << "a view out of the window has the keys";
            // Completes the check above: an input that is still in the window must have given up
            // the keys too.
            EXPECT_FALSE(opened.input->window() && opened.input->isFirstResponder());
            EXPECT_FALSE(UIKeyboard::isVisible()) << "the keyboard stayed up";
            // What is still open closes by a tap beside it; then the toolbar's settings button opens the
            // settings.
            if (auto popover = screen->poc(); popover && popover->isPopoverVisible()) {
                // Going back leaves the popover open with the previous screen in it, and an open
                // popover would take the tap meant for the toolbar.
                TouchSynthesis::tap(CGPointMake(CGRectGetMinX(popover->popoverFrame()) > 300 ? 100 : 600, 400));
                settle();
            }
            EXPECT_TRUE(openSettings()) << "the map's bottom toolbar took no tap";
            // The settings just opened are closed without animation, so the next pass starts from
            // the bare map.
            if (auto popover = screen->poc())
                popover->dismissPopoverAnimated(false);
            settle();
            // Both resets keep a failed pass from handing its keyboard or first responder on to
            // the next one, which would then fail for the wrong reason.
            UIKeyboard::resetForTesting();
            UIResponder::resetFirstResponderForTesting();
        }
    }
}

// Every field a finger types into, with each screen a finger opens over it while typing: the
// filter editor's share sheet and rename prompt, the alert editor's save prompt, the error of a
// failed login over the login form, and the menu, the bookmarks or a plane's detail over the
// search field. (The bookmark editor opens nothing over its name, nor does the feedback compose
// screen over its text.) While the cover is up the field it hides has no keys: nothing typed reaches it,
// and the keyboard is up only for a field of the cover's own.
TEST_F(KESTMapViewControllerBarsTest, AFieldCoveredByAScreenOpenedWhileTypingGivesUpTheKeys)
{
    auto context = useTheApplicationsStore();
    ASSERT_TRUE(context);
    // The plane is kept because the last row of the table taps its marker to open the detail.
    auto plane = uprightWithOnePlane();
    ASSERT_TRUE(plane);
    stubs.add(URLStubSpec::hostNotFound("http://feed.invalid/"));
    {
        // A saved filter makes the filter button open the list, where this one is row 0. Its
        // editor then offers the share and rename buttons that the first two rows press.
        auto filter = std::dynamic_pointer_cast<KESTFilter>(
            NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("KESTFilter", context));
        filter->setFilterName(Value("Mine"));
        filter->setFilterActive(Value(false));
        ASSERT_TRUE(context->save(nullptr));
        // The data manager keeps its own list of filters, so it has to be told to read the store
        // again after the save.
        KESTFilterDataManager::sharedInstance()->recacheFilters();
    }

    auto tapItem = [&](BarItem item) {
        CGRect button = customItemInWindow(item);
        TouchSynthesis::tap(CGPointMake(CGRectGetMidX(button), CGRectGetMidY(button)));
        settle();
    };
    // Returns whatever screen is on top, or null with no visible popover. Callers cast it to the
    // screen they expect, so a wrong screen also ends up as null.
    auto popoverTop = [&]() -> Ref<UIViewController> {
        auto popover = screen->poc();
        auto navigation = popover && popover->isPopoverVisible()
            ? std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController())
            : nullptr;
        return navigation ? navigation->topViewController() : nullptr;
    };
    // The saved filter in its editor, a new airline condition's field typed into.
    auto filterEditor = [&]() -> Ref<KESTFilterCreateViewController> {
        // Steps from the map to the list, from the list to the editor, and from the heading's add
        // button to a new field that takes the keys. A null result means that one of the screens
        // did not open.
        tapItem(&KESTMapViewController::filterBarButtonItem);
        auto list = std::dynamic_pointer_cast<KESTFilterViewController>(popoverTop());
        EXPECT_TRUE(list) << "the filters did not open";
        if (!list || !TouchSynthesis::tapRow(list->tableView(), NSIndexPath::indexPathForRowInSection(0, 0)))
            return nullptr;
        settle();
        auto editor = std::dynamic_pointer_cast<KESTFilterCreateViewController>(popoverTop());
        EXPECT_TRUE(editor) << "the filter's row opened no editor";
        if (!editor)
            return nullptr;
        auto heading = editor->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(0, 0));
        EXPECT_TRUE(heading && TouchSynthesis::tapInReach(heading->accessoryView()))
            << "the heading's add button is out of reach";
        settle();
        return editor;
    };
    auto editorToolbar = [](const Ref<UIViewController>& editor) -> Ref<UIToolbar> {
        // Searches only the direct subviews and takes the first toolbar found. The tap on a bar
        // item needs the toolbar that contains it.
        for (const auto& view : editor->view()->subviews()) {
            if (auto toolbar = std::dynamic_pointer_cast<UIToolbar>(view))
                return toolbar;
        }
        return nullptr;
    };
    auto tapSearchField = [&]() -> Ref<UIView> {
        EXPECT_TRUE(TouchSynthesis::tapInReach(screen->searchBar())) << "the search field is out of reach";
        settle();
        // The keys go to the text field inside the search bar, not to the bar that was tapped, so
        // the responder is returned.
        return std::dynamic_pointer_cast<UIView>(UIResponder::currentFirstResponder());
    };

    // The two steps run separately so that the loop can check and type into the field before the
    // cover opens. An empty field or a false result stops the test at that row.
    struct Row {
        const char* name;
        // Opens a field by touch; the field.
        std::function<Ref<UIView>()> type;
        // Opens the cover over the field by touch; whether it came.
        std::function<bool()> cover;
    };
    // Shared by the two steps of the filter rows: the first stores the editor and the second
    // presses its buttons. It lives outside the table because both capture it by reference.
    Ref<KESTFilterCreateViewController> editor;
    const Row rows[] = {
        { "the filter editor, its share sheet",
            [&]() -> Ref<UIView> {
                editor = filterEditor();
                return std::dynamic_pointer_cast<UIView>(UIResponder::currentFirstResponder());
            },
            [&] {
                auto toolbar = editor ? editorToolbar(editor) : nullptr;
                // The comma runs settle after a successful tap and before the result is looked at.
                // If the tap fails, the whole expression stops there and is false.
                return toolbar && TouchSynthesis::tapBarItem(toolbar, editor->shareButton())
                    && (settle(), editor->navigationController()->presentedViewController() != nullptr);
            } },
        { "the filter editor, its rename prompt",
            [&]() -> Ref<UIView> {
                editor = filterEditor();
                return std::dynamic_pointer_cast<UIView>(UIResponder::currentFirstResponder());
            },
            [&] {
                auto toolbar = editor ? editorToolbar(editor) : nullptr;
                // The rename prompt is an alert with its own view, so it is looked for among the
                // visible alerts and not as a presented controller.
                return toolbar && TouchSynthesis::tapBarItem(toolbar, editor->renameButton())
                    && (settle(), !UIAlertView::visibleAlerts().empty());
            } },
        { "the alert editor, its save prompt",
            [&]() -> Ref<UIView> {
                tapItem(&KESTMapViewController::menuBarButtonItem);
                auto menu = std::dynamic_pointer_cast<KESTMenuViewController>(popoverTop());
                if (!menu || !TouchSynthesis::tapRow(menu->tableView(), NSIndexPath::indexPathForRowInSection(1, 0)))
                    return nullptr;
                settle();
                auto alerts = std::dynamic_pointer_cast<KESTAlertCreateViewController>(popoverTop());
                if (!alerts || !TouchSynthesis::tapInReach(alerts->alertTextField()))
                    return nullptr;
                settle();
                return alerts->alertTextField();
            },
            [&] {
                // The editor is looked up again, since the variable in the first step is gone by
                // now. The button that saves is on the right of the navigation bar.
                auto alerts = std::dynamic_pointer_cast<KESTAlertCreateViewController>(popoverTop());
                return alerts
                    && TouchSynthesis::tapBarItem(
                        alerts->navigationController()->navigationBar(), alerts->navigationItem()->rightBarButtonItem())
                    && (settle(), !UIAlertView::visibleAlerts().empty());
            } },
        { "the login form, the error of a failed login",
            [&]() -> Ref<UIView> {
                TouchSynthesis::tap(
                    CGPointMake(CGRectGetMidX(settingsItemInWindow()), CGRectGetMidY(settingsItemInWindow())));
                settle();
                auto settings = std::dynamic_pointer_cast<KESTSettingsViewController>(popoverTop());
                auto account = NSIndexPath::indexPathForRowInSection(2, 5);
                if (!settings || !TouchSynthesis::scrollRowIntoReach(settings->tableView(), account)
                    || !TouchSynthesis::tapRow(settings->tableView(), account))
                    return nullptr;
                settle();
                auto navigation
                    = std::dynamic_pointer_cast<UINavigationController>(settings->presentedViewController());
                auto menu = navigation ? std::dynamic_pointer_cast<KESTAuthMenuView>(navigation->topViewController())
                                       : nullptr;
                if (!menu || !TouchSynthesis::tapInReach(menu->loginButton))
                    return nullptr;
                settle();
                auto login = std::dynamic_pointer_cast<KESTAuthLoginView>(navigation->topViewController());
                if (!login || !TouchSynthesis::tapInReach(login->emailTextField))
                    return nullptr;
                // Return moves on to the password.
                if (!UIKeyboard::typeText("pilot@example.com") || !UIKeyboard::pressReturn())
                    return nullptr;
                settle();
                // The password field was not tapped; it should have received the keys when Return
                // was pressed in the email field. The loop's first assertion checks that it did,
                // and the loop then types a password into it.
                return login->passwordTextField;
            },
            [&] {
                // Return on the password logs in; the service cannot be reached.
                return UIKeyboard::pressReturn() && (settle(2), !UIAlertView::visibleAlerts().empty());
            } },
        // Typed into, the search field shows its results, and a tap beside them closes them.
        { "the search field, the menu", tapSearchField,
            [&] {
                tapItem(&KESTMapViewController::menuBarButtonItem);
                return bool(std::dynamic_pointer_cast<KESTMenuViewController>(popoverTop()));
            } },
        { "the search field, the bookmarks", tapSearchField,
            [&] {
                tapItem(&KESTMapViewController::bookmarksBarButtonItem);
                return bool(std::dynamic_pointer_cast<KESTBookmarksViewController>(popoverTop()));
            } },
        { "the search field, a plane's detail", tapSearchField,
            [&] {
                // Two taps are needed: one on the marker to show its callout, and one on the
                // callout's right accessory to open the detail. The detail has a popover of its
                // own, separate from the one the bar buttons use.
                auto marker = screen->mapView()->viewForAnnotation(KESTMapAnnotation::forAnnotation(plane));
                if (!marker || !TouchSynthesis::tapInReach(marker))
                    return false;
                settle();
                if (!TouchSynthesis::tapInReach(marker->rightCalloutAccessoryView()))
                    return false;
                settle();
                return screen->mapViewPOC() && screen->mapViewPOC()->isPopoverVisible();
            } },
    };

    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto input = row.type();
        ASSERT_TRUE(input && input->isFirstResponder()) << "the tap gave the field no keys";
        // Typing would open the search results, and the first tap outside them would close the
        // results instead of opening the cover. The search rows are therefore covered with the
        // field still empty.
        if (input != screen->searchBar()->searchField()) {
            ASSERT_TRUE(UIKeyboard::typeText("ab"));
            settle();
        }
        // Reads the field's text at the moment of the call, so the same function gives the value
        // before the cover and after the extra key.
        auto typed = [&] {
            if (auto field = std::dynamic_pointer_cast<UITextField>(input))
                return field->text();
            return std::string();
        };
        std::string before = typed();

        // Without the cover the checks below would say nothing about it, so a cover that fails to
        // open ends the test.
        ASSERT_TRUE(row.cover()) << "the cover did not come";
        settle();

        EXPECT_FALSE(input->isFirstResponder()) << "the covered field kept the keys";
        auto responder = std::dynamic_pointer_cast<UIView>(UIResponder::currentFirstResponder());
        auto alerts = UIAlertView::visibleAlerts();
        // The last alert is taken as the one on top. A prompt with a text field of its own may
        // hold the keys, and that is the one permitted holder.
        bool inAnAlert = responder && !alerts.empty() && responder->isDescendantOfView(alerts.back());
        EXPECT_TRUE(!responder || inAnAlert) << "the keys went to something other than the cover's own field";
        // With no responder the keyboard has to be down. If the prompt's field has the keys, a
        // visible keyboard is correct and is not checked.
        if (!responder) {
            EXPECT_FALSE(UIKeyboard::isVisible()) << "the keyboard stayed up over the cover";
        }
        // The result is ignored on purpose: the key may go nowhere or into the prompt's own field.
        // What counts is that the covered field still reads the same, for instance still ab.
        UIKeyboard::typeText("x");
        EXPECT_EQ(typed(), before) << "the keys typed into the covered field";

        // Alerts go first, then everything presented over the root, and only after settling are
        // the keyboard and the first responder reset. Closing a screen can still move the keys, so
        // an earlier reset could be undone.
        UIAlertView::resetForTesting();
        UIViewController::dismissEverythingOverRootOfWindowAnimated(window, false);
        settle();
        UIKeyboard::resetForTesting();
        UIResponder::resetFirstResponderForTesting();
        // Empties the search field, so that the next search row starts without text or results.
        screen->searchBar()->setText("");
        settle();
    }
}
