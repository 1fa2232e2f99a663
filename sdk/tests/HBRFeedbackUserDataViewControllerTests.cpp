/*
 * Drives the form that asks for a user's name and email: directly by method calls, through the
 * compose screen, and as rendered pixels. Each test takes the feedback manager from the configured
 * kit; its requirement settings decide which rows the form has and when its save button is
 * enabled. The first test needs no window, because it loads the form's view and calls the table
 * and entry methods itself. The other two present controllers over a root screen and call
 * advance() so that the presentations finish before anything is checked.
 */
#include "sdk/HBRFeedbackComposeViewController.h"
#include "sdk/HBRFeedbackManager.h"
#include "sdk/HBRFeedbackUserDataViewController.h"
#include "sdk/tests/HarborTestSupport.h"

#include "graphics/UIColor.h"
#include "testing/ImagePixels.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UINavigationController.h"
#include "uikit/UITableView.h"
#include "uikit/UITableViewCell.h"
#include "uikit/UIWindow.h"

namespace {

class HBRFeedbackUserDataViewControllerTest : public HarborTest { };

TEST_F(HBRFeedbackUserDataViewControllerTest, SavesOnlyCompleteDataAndKeepsAnEmptyOptionalAddress)
{
    auto manager = configuredManager()->feedbackManager();
    manager->setRequireUserName(HBRFeedbackUserDataElementRequired);
    manager->setRequireUserEmail(HBRFeedbackUserDataElementOptional);
    auto form = HBRFeedbackUserDataViewController::initWithStyle(UITableViewStyleGrouped);
    // Loading the view and announcing its appearance take the place of a presentation; the row
    // count and didAskUserData() are read only after both.
    form->view();
    form->viewWillAppear(false);
    // Required and optional fields both get a row, so one of each gives 2.
    EXPECT_EQ(form->tableViewNumberOfRowsInSection(form->tableView(), 0), 2);
    EXPECT_TRUE(manager->didAskUserData());
    const struct {
        const char *name, *email;
        bool complete;
    } cases[] = {
        { "", "", false },
        { "Pat", "", true },
        { "Pat", "pat@", false },
        { "Pat", "pat@example.com", true },
        { "", "pat@example.com", false },
    };
    // One form takes the cases in turn, each pass overwriting both fields. An optional email may
    // be left blank, but once entered it must be well formed: "pat@" blocks saving where "" does
    // not.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.email);
        form->userNameEntered(c.name);
        form->userEmailEntered(c.email);
        EXPECT_EQ(form->allRequiredFieldsEntered(), c.complete);
        EXPECT_EQ(form->saveButton()->isEnabled(), c.complete);
    }
    // The loop ends on an incomplete pair, so complete data is entered again before saving.
    form->userNameEntered("Pat");
    form->userEmailEntered("");
    form->saveAction();
    EXPECT_EQ(manager->userName(), "Pat");
    EXPECT_EQ(manager->userEmail(), ""); // present, though empty

    // The row count follows the manager's current setting and is not fixed when the view loads, so
    // hiding the name leaves only the email row.
    manager->setRequireUserName(HBRFeedbackUserDataElementDontShow);
    EXPECT_EQ(form->tableViewNumberOfRowsInSection(form->tableView(), 0), 1);
}

TEST_F(HBRFeedbackUserDataViewControllerTest, ComposeAsksForMissingRequiredDataAndCancellingClosesBoth)
{
    auto manager = configuredManager()->feedbackManager();
    // Nothing below presents the form. With the name required and none set in this test, the
    // compose screen has to bring it up by itself.
    manager->setRequireUserName(HBRFeedbackUserDataElementRequired);
    auto root = UIViewController::init();
    auto window = UIWindow::init();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto compose = HBRFeedbackComposeViewController::init();
    auto navigation = manager->customNavigationControllerWithRootViewControllerPresentationStyle(
        compose, UIModalPresentationFormSheet);
    root->presentViewControllerAnimatedCompletion(navigation, false, nullptr);
    advance(1.0);
    // The form is presented by the compose screen's container.
    auto formNavigation = std::dynamic_pointer_cast<UINavigationController>(navigation->presentedViewController());
    // The cast gives null both when nothing is presented and when the controller is of another
    // kind; the test stops here because the next step dereferences it.
    ASSERT_TRUE(formNavigation);
    auto form = std::dynamic_pointer_cast<HBRFeedbackUserDataViewController>(formNavigation->topViewController());
    ASSERT_TRUE(form);
    // Cancelling has to close two layers, the form over compose and compose over the root, so both
    // presenting controllers are checked afterwards.
    form->dismissAction();
    advance(2.0);
    EXPECT_FALSE(navigation->presentedViewController());
    EXPECT_FALSE(root->presentedViewController());
}

TEST_F(HBRFeedbackUserDataViewControllerTest, TheFormSheetIsOpaqueAndDrawsItsFields)
{
    auto manager = configuredManager()->feedbackManager();
    manager->setUserName(std::string("Pat"));
    // A red screen behind the sheet, to see whether any of it shows through.
    auto root = UIViewController::init();
    root->view()->setBackgroundColor(UIColor::redColor());
    auto window = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto form = HBRFeedbackUserDataViewController::initWithStyle(UITableViewStyleGrouped);
    auto navigation = manager->customNavigationControllerWithRootViewControllerPresentationStyle(
        form, UIModalPresentationFormSheet);
    root->presentViewControllerAnimatedCompletion(navigation, false, nullptr);
    advance(1.0);

    ImagePixels pixels(UIApplicationHost::renderKeyWindow());
    // A null target view converts to window coordinates, which are the positions looked up in the
    // rendered window.
    CGRect sheet = navigation->view()->convertRectToView(navigation->view()->bounds(), nullptr);
    ASSERT_LT(sheet.size.width, 768) << "a form sheet, not the full screen";
    int red = 0, probes = 0;
    // Probes a grid 10 points apart, starting 1 point inside the sheet so that its edge, where the
    // background may blend in, is not counted.
    for (CGFloat y = sheet.origin.y + 1; y < CGRectGetMaxY(sheet) - 1; y += 10) {
        for (CGFloat x = sheet.origin.x + 1; x < CGRectGetMaxX(sheet) - 1; x += 10) {
            auto c = pixels.at(CGPointMake(x, y));
            ++probes;
            // The comparison adds 1 for a strongly red point and 0 otherwise. White also has a
            // high red value, so green and blue must be low too.
            red += c.red > 200 && c.green < 80 && c.blue < 80;
        }
    }
    EXPECT_EQ(red, 0) << "of " << probes << " points of the sheet, the screen behind showed at " << red;
    // The name row shows the name entered before.
    auto cell = form->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(0, 0));
    ASSERT_TRUE(cell);
    CGRect row = cell->convertRectToView(cell->bounds(), nullptr);
    int ink = 0;
    // Counts dark points along the middle line of the row, where the strokes of the name cross it.
    // More than 3 are asked for, so one or two stray dark points do not pass for text.
    for (CGFloat x = row.origin.x + 1; x < CGRectGetMaxX(row) - 1; x += 1)
        ink += pixels.at(CGPointMake(x, CGRectGetMidY(row))).brightness() < 128;
    EXPECT_GT(ink, 3);
    root->dismissViewControllerAnimatedCompletion(false, nullptr);
    advance(1.0);
}

} // namespace
