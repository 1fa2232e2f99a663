/*
 * Takes shared items from the share-sheet activity into the compose screen's text, through a
 * stubbed send and into the manager's message list, and checks the send button and the editor's
 * geometry besides. The first test follows that whole path. The later ones build a compose screen
 * directly, and either call its methods by hand or present it in a window and read back what is
 * drawn. Each test calls configuredManager before it creates an activity or a screen, since the
 * settings that shape them sit in the manager.
 */
#include "sdk/HBRFeedbackActivity.h"
#include "sdk/HBRFeedbackComposeViewController.h"
#include "sdk/HBRFeedbackManager.h"
#include "sdk/tests/HarborTestSupport.h"

#include "graphics/UIImage.h"
#include "net/NSURL.h"
#include "testing/ScreenProbe.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UINavigationController.h"
#include "uikit/UITextView.h"
#include "uikit/UIWindow.h"

namespace {

class HBRFeedbackActivityTest : public HarborTest { };

TEST_F(HBRFeedbackActivityTest, OffersItselfForTextsAndLinksAndStartsTheMessageWithThem)
{
    auto harbor = configuredManager();
    harbor->feedbackManager()->setServerURL(kTestServerURL);
    auto activity = HBRFeedbackActivity::init();
    EXPECT_EQ(activity->activityType(), "UIActivityTypePostToHarborSDKFeedback");
    EXPECT_EQ(activity->activityTitle().rfind("Feedback to ", 0), 0u);
    EXPECT_TRUE(activity->activityImage());
    // An image on its own gives the message nothing to start with, so it is refused; the same
    // image with a link beside it is accepted.
    Value image = Value::object(UIImage::init());
    Value link = Value::object(NSURL::URLWithString("https://volantrix.test/flight/BA117"));
    EXPECT_FALSE(activity->canPerformWithActivityItems({ image }));
    EXPECT_TRUE(activity->canPerformWithActivityItems({ image, link }));
    // The flag is put back to false straight after its check, as the rest of the test composes and
    // sends through the same manager.
    harbor->setDisableFeedbackManager(true);
    EXPECT_FALSE(activity->canPerformWithActivityItems({ Value("text") }));
    harbor->setDisableFeedbackManager(false);

    // The image between the text and the link leaves no trace: the other two are joined by one
    // space.
    activity->prepareWithActivityItems({ Value("Look at this"), image, link });
    auto navigation = std::dynamic_pointer_cast<UINavigationController>(activity->activityViewController());
    ASSERT_TRUE(navigation);
    EXPECT_EQ(activity->activityViewController(), navigation); // made once
    EXPECT_EQ(navigation->modalTransitionStyle(), UIModalTransitionStyleCrossDissolve);
    auto compose = std::dynamic_pointer_cast<HBRFeedbackComposeViewController>(navigation->topViewController());
    ASSERT_TRUE(compose);
    EXPECT_EQ(compose->text(), "Look at this https://volantrix.test/flight/BA117");

    // An empty optional means that the handler was not called, which a plain bool starting at
    // false could not tell from a call with false.
    std::optional<bool> completed;
    activity->setFinishHandlerInternal([&](bool done) { completed = done; });
    // No window shows this screen, so its view is loaded and the appear callback made by hand.
    // After that the button is enabled, as the prepared text is not empty.
    compose->view();
    compose->viewWillAppear(false);
    EXPECT_TRUE(compose->sendButton()->isEnabled());
    EXPECT_EQ(harbor->feedbackManager()->currentFeedbackComposeViewController(), compose);
    URLStubs stubs;
    URLStubSpec spec;
    spec.url = kTestServerURL;
    // The feedback path is appended to the server's address, so the stub has to match by prefix to
    // catch the request.
    spec.matchPrefix = true;
    spec.body = "{}";
    auto stub = stubs.add(spec);
    compose->sendAction();
    drainAll();
    EXPECT_EQ(completed, true);
    EXPECT_EQ(stub->requestCount(), 1u);
    // The answer "{}" brings no messages, yet the count is one: the user's own message stays in
    // the list.
    ASSERT_EQ(harbor->feedbackManager()->numberOfMessages(), 1u);
    EXPECT_EQ(harbor->feedbackManager()->messageAtIndex(0)->text, "Look at this https://volantrix.test/flight/BA117");
}

TEST_F(HBRFeedbackActivityTest, SendButtonFollowsTheText)
{
    configuredManager();
    auto compose = HBRFeedbackComposeViewController::init();
    compose->view();
    compose->viewWillAppear(false);
    EXPECT_FALSE(compose->sendButton()->isEnabled());
    // UIKit does not call textViewDidChange for text set from code, so the test makes the call
    // that typing would cause.
    compose->textView()->setText("H");
    compose->textViewDidChange(compose->textView());
    EXPECT_TRUE(compose->sendButton()->isEnabled());
    compose->textView()->setText("");
    compose->textViewDidChange(compose->textView());
    EXPECT_FALSE(compose->sendButton()->isEnabled());
    // Disappearing clears the manager's reference to the screen, the counterpart of appearing.
    compose->viewWillDisappear(false);
    EXPECT_FALSE(HBRHarborManager::sharedHarborManager()->feedbackManager()->currentFeedbackComposeViewController());
}

} // namespace

namespace {

TEST_F(HBRFeedbackActivityTest, EditorLeavesRoomForTheKeyboardOnAPadInPortrait)
{
    auto manager = configuredManager()->feedbackManager();
    auto compose = HBRFeedbackComposeViewController::init();
    auto navigation = manager->customNavigationControllerWithRootViewControllerPresentationStyle(
        compose, UIModalPresentationFormSheet);
    // The sheet is not presented, so its size is given by hand. This 620 and the bar's 44 both
    // feed the expected height: 960 less half of 384 less the keyboard's 264 leaves 504.
    compose->view()->setFrame(CGRectMake(0, 0, 540, 620));
    ASSERT_EQ(navigation->navigationBar()->frame().size.height, 44);
    // (1024 - 20 - 44) - (1004 - 620) * 0.5 - 264
    EXPECT_FLOAT_EQ(compose->editorHeightForKeyboardFrame(CGRectMake(0, 0, 768, 264)), 504);
}

} // namespace

namespace {

// In its sheet the editor's text starts below the navigation bar, where it can be read, and the
// bar takes the kit's bar style, which sets the status bar's: light over a black bar.
TEST_F(HBRFeedbackActivityTest, TheEditorShowsItsTextBelowTheBarInTheKitsBarStyle)
{
    for (int32_t style : { 0, 1 }) {
        SCOPED_TRACE(style);
        auto manager = configuredManager()->feedbackManager();
        // Set before the navigation controller is made, as its bar is checked for the style as
        // soon as it is returned.
        manager->setBarStyle(style);
        // With both elements off, no user-data form comes up over the editor that is probed below.
        manager->setRequireUserName(HBRFeedbackUserDataElementDontShow);
        manager->setRequireUserEmail(HBRFeedbackUserDataElementDontShow);
        auto root = UIViewController::init();
        auto window = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        auto compose = HBRFeedbackComposeViewController::init();
        compose->prepareWithItems({ Value("Feedback text at the top") });
        auto navigation = manager->customNavigationControllerWithRootViewControllerPresentationStyle(
            compose, UIModalPresentationFormSheet);
        EXPECT_EQ(navigation->navigationBar()->barStyle(), UIBarStyle(style));
        root->presentViewControllerAnimatedCompletion(navigation, false, nullptr);
        advance(1.0);
        EXPECT_EQ(UIApplication::sharedApplication()->statusBarStyle(),
            style ? UIStatusBarStyleLightContent : UIStatusBarStyleDefault);

        auto bar = navigation->navigationBar();
        auto text = compose->textView();
        // The 30 points just below the bar, across the editor, hold its first line.
        CGRect firstLine = ScreenProbe::frameInWindow(text);
        firstLine.origin.y = CGRectGetMaxY(ScreenProbe::frameInWindow(bar));
        firstLine.size.height = 30;
        ScreenProbe probe;
        EXPECT_TRUE(probe.drawsInside(firstLine)) << "no text just below the bar";
        EXPECT_EQ(text->contentInset().top, CGRectGetMaxY(bar->frame()));
        // The bar's title is drawn light on a dark bar, dark on a light one.
        auto barColour = probe.colourAt(CGPointMake(
            CGRectGetMinX(ScreenProbe::frameInWindow(bar)) + 2, CGRectGetMidY(ScreenProbe::frameInWindow(bar))));
        // Sampled at mid height, two points in from the bar's left edge. Brightness below 100 has
        // to hold for style 1 and fail for style 0, so one comparison serves both passes.
        EXPECT_EQ(barColour.brightness() < 100, style == 1);
        root->dismissViewControllerAnimatedCompletion(false, nullptr);
        advance(1.0);
    }
}

} // namespace
