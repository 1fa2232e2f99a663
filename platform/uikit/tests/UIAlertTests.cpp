/*
 * Drives alerts, action sheets and the share sheet in a hosted window and checks them by what
 * reaches the outside: callbacks, rendered pixels, and where taps and typed keys land. Delegates,
 * activities, button actions and completion handlers write lines into one shared log, and a test
 * compares the exact sequence it takes from it. Nothing here waits in real time: a test shows or
 * dismisses something, drains queued work, moves the fixture's clock past the transition, and then
 * looks. Geometry is converted to window coordinates first, so that it can be compared with the
 * window's bounds, the keyboard's frame and the rendered image. The log, keyboard and interface
 * orientation outlive a single case, so tests clear or restore what they changed.
 */
#include "testing/EventRecorder.h"
#include "testing/HostedWindow.h"
#include "testing/ImagePixels.h"

#include "graphics/UIColor.h"
#include "uikit/UIActionSheet.h"
#include "uikit/UIActivityViewController.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIButton.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UITextField.h"
#include "uikit/UIViewController.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>

using ::testing::ElementsAre;

namespace {

// Shared by all the tests here, as the callbacks have no other way to hand their results back.
// Taking the entries also empties the log, so each check sees just what happened since the
// previous take.
EventRecorder s_log;

// One object answers for both alerts and sheets and turns each callback into a line of text. A
// test can then check the order of the calls, their button indexes and the absence of others in a
// single comparison.
class SheetDelegate : public NSObject, public UIAlertViewDelegate, public UIActionSheetDelegate {
    VX_OBJECT(SheetDelegate, NSObject)
public:
    explicit SheetDelegate(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<SheetDelegate> init() { return make<SheetDelegate>(); }
    void alertViewClickedButtonAtIndex(const Ref<UIAlertView>& a, int32_t i) override { note(a->tag(), "clicked", i); }
    void willPresentAlertView(const Ref<UIAlertView>& a) override { note(a->tag(), "willPresent", -1); }
    void didPresentAlertView(const Ref<UIAlertView>& a) override { note(a->tag(), "didPresent", -1); }
    void alertViewWillDismissWithButtonIndex(const Ref<UIAlertView>& a, int32_t i) override
    {
        note(a->tag(), "willDismiss", i);
    }
    void alertViewDidDismissWithButtonIndex(const Ref<UIAlertView>& a, int32_t i) override
    {
        note(a->tag(), "didDismiss", i);
    }
    // Sheet entries carry a fixed 0, not the sheet's tag. Where two sheets share a delegate, they
    // can be told apart only by the button index, so those tests choose buttons with different
    // indexes.
    void actionSheetClickedButtonAtIndex(const Ref<UIActionSheet>&, int32_t i) override { note(0, "sheet clicked", i); }
    void actionSheetDidDismissWithButtonIndex(const Ref<UIActionSheet>&, int32_t i) override
    {
        note(0, "sheet didDismiss", i);
    }

private:
    // Builds "tag what index" and drops the index when it is negative, which is how the callbacks
    // without a button pass -1. For example note(7, "clicked", 1) logs "7 clicked 1", and note(7,
    // "willPresent", -1) logs "7 willPresent".
    static void note(int32_t tag, const std::string& what, int32_t index)
    {
        s_log.add(std::to_string(tag) + " " + what + (index >= 0 ? " " + std::to_string(index) : ""));
    }
};

// An activity supplied by the application, which logs the steps the share sheet takes it through.
// The order expected of a chosen one is prepare, perform, then the completion handler.
class CustomActivity : public UIActivity {
    VX_OBJECT(CustomActivity, UIActivity)
public:
    explicit CustomActivity(Passkey key)
        : UIActivity(key)
    {
    }
    static Ref<CustomActivity> init() { return make<CustomActivity>(); }
    std::string activityType() const override { return "com.kestravon.feedback"; }
    // Turning down an empty list matters to prepareWithActivityItems, which reads items[0] without
    // checking.
    bool canPerformWithActivityItems(const std::vector<Value>& items) const override { return !items.empty(); }
    void prepareWithActivityItems(const std::vector<Value>& items) override
    {
        s_log.add("prepare " + items[0].description());
    }
    // Only logs: it does not report that the activity has finished. The test has to call
    // activityDidFinish itself before the completion handler's line can be expected.
    void performActivity() override { s_log.add("perform"); }
};

} // namespace

class UIAlertViewTest : public HostedWindowTest {
protected:
    void SetUp() override
    {
        HostedWindowTest::SetUp();
        // The log is static and outlives the fixture, so anything an earlier test left in it is
        // thrown away before this one starts.
        s_log.take();
    }
};

// Follows one alert from being shown to being released, then one dismissed in code, then an action
// sheet. The three differ in the callbacks they owe: a tap on a button logs a click before the
// dismissal, while a dismissal in code logs the dismissal alone.
TEST_F(UIAlertViewTest, AlertsAreRecordedAndAnsweredByTheTest)
{
    auto delegate = SheetDelegate::init();
    auto alert = UIAlertView::initWithTitle(
        "Error", "No connection", delegate.get(), delegate, "Dismiss", { "Retry", "Settings" });
    alert->setTag(7);
    // Buttons are numbered with the cancel button first: Dismiss is 0, Retry 1 and Settings 2.
    // Index 3 is one past the end and must give an empty title instead of failing.
    EXPECT_EQ(0, alert->cancelButtonIndex());
    EXPECT_EQ(1, alert->firstOtherButtonIndex());
    EXPECT_EQ("Settings", alert->buttonTitleAtIndex(2));
    EXPECT_EQ("", alert->buttonTitleAtIndex(3));

    // Taken while the alert is still held, so that the end of the test can tell whether the last
    // strong reference really went.
    Weak<UIAlertView> weak = alert;
    alert->show();
    // Drops the test's own reference while the alert is up. From here on the alert has to be kept
    // alive by being visible, and it is fetched back through visibleAlerts.
    alert.reset();
    ASSERT_EQ(1u, UIAlertView::visibleAlerts().size()) << "a visible alert keeps itself";
    auto shown = UIAlertView::visibleAlerts().front();
    EXPECT_EQ("No connection", shown->message());
    // Both steps come before the tap so that the presentation is over: the log must hold
    // didPresent ahead of the click.
    drainAll();
    m_clock.advance(UIViewControllerTransitionDuration);
    shown->tapButtonAtIndex(1);
    // The alert leaves the visible list as soon as it is tapped, before the clock has moved
    // through the dismissal.
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    // The test still holds the alert, so this call is valid, but it must add no second click or
    // dismissal to the five entries expected below.
    shown->tapButtonAtIndex(1); // gone: nothing more
    m_clock.advance(UIViewControllerTransitionDuration);
    EXPECT_THAT(
        s_log.take(), ElementsAre("7 willPresent", "7 didPresent", "7 clicked 1", "7 willDismiss 1", "7 didDismiss 1"));

    // Dismissing in code does not click.
    auto second = UIAlertView::initWithTitle("t", "m", delegate.get(), delegate, "", { "OK" });
    second->show();
    // Dismissed before any queued work has run, so the expected log goes from willPresent straight
    // to willDismiss with no didPresent. As it is not animated, draining is enough and the clock
    // need not move.
    second->dismissWithClickedButtonIndexAnimated(0, false);
    drainAll();
    EXPECT_THAT(s_log.take(), ElementsAre("0 willPresent", "0 willDismiss 0", "0 didDismiss 0"));
    EXPECT_EQ(-1, second->cancelButtonIndex());
    second.reset();
    // This is the last strong reference the test holds to the first alert. It must go before the
    // weak one is checked, or the check would fail however well the alert was released.
    shown.reset();
    EXPECT_TRUE(weak.expired()) << "a dismissed alert is not kept";

    auto sheet = UIActionSheet::initWithTitle("", delegate.get(), delegate, "Cancel", "Delete", { "Share", "Copy" });
    // A sheet numbers its buttons differently from an alert: the destructive one is first and
    // cancel last. Here Delete is 0, Share 1, Copy 2 and Cancel 3.
    EXPECT_EQ(0, sheet->destructiveButtonIndex());
    EXPECT_EQ(1, sheet->firstOtherButtonIndex());
    EXPECT_EQ(3, sheet->cancelButtonIndex());
    auto anchor = UIView::initWithFrame(CGRectMake(0, 0, 100, 100));
    sheet->showFromRectInViewAnimated(CGRectMake(10, 10, 20, 20), anchor, true);
    ASSERT_EQ(1u, UIActionSheet::visibleActionSheets().size());
    EXPECT_EQ(anchor, sheet->shownFromView());
    // A tap outside counts as choosing Cancel, so both a click and a dismissal are logged with
    // index 3.
    sheet->tapOutside();
    m_clock.advance(UIViewControllerTransitionDuration);
    EXPECT_THAT(s_log.take(), ElementsAre("0 sheet clicked 3", "0 sheet didDismiss 3"));
}

// An alert takes the keys while it is up: typing reaches the alert's own field when it has one
// and nothing otherwise, never the field being edited behind it, which edits again once the
// alert has gone.
TEST_F(UIAlertViewTest, AnAlertTakesTheKeyboardWhileItIsUp)
{
    // The keyboard's state is global. It is reset on entry and again at the end so that neither an
    // earlier test nor this one leaves a focused field or a raised keyboard behind.
    UIKeyboard::resetForTesting();
    auto window = makeKeyWindow();
    auto field = UITextField::initWithFrame(CGRectMake(20, 100, 300, 30));
    window->addSubview(field);
    struct Case {
        const char* name;
        UIAlertViewStyle style;
        bool keysReachTheAlert;
    };
    const Case cases[] = {
        { "no field", UIAlertViewStyleDefault, false },
        { "a field of its own", UIAlertViewStylePlainTextInput, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same field serves both cases, and the first leaves "abd" in it. Without clearing it,
        // the exact texts expected in the second case would be wrong.
        field->setText("");
        ASSERT_TRUE(field->becomeFirstResponder());
        ASSERT_TRUE(UIKeyboard::typeText("ab"));
        auto alert = UIAlertView::initWithTitle("Save", "Name the alert", nullptr, {}, "Cancel", { "Save" });
        // The style is set before the alert is shown, since it decides whether there is a field to
        // take the keys from the one being edited.
        alert->setAlertViewStyle(c.style);
        alert->show();
        drainAll();
        // typeText reports whether the key found somewhere to go. With no field in the alert it
        // must be refused, not passed on to the field behind, which still has to read "ab".
        EXPECT_EQ(UIKeyboard::typeText("c"), c.keysReachTheAlert);
        EXPECT_EQ(field->text(), "ab") << "keys went behind the alert";
        EXPECT_FALSE(field->isFirstResponder());
        if (c.keysReachTheAlert)
            EXPECT_EQ(alert->textFieldAtIndex(0)->text(), "c");
        else
            EXPECT_FALSE(UIKeyboard::isVisible()) << "no field to type into";
        alert->tapButtonAtIndex(0);
        drainAll();
        // Focus is expected back only after the dismissal has had its time on the clock, not
        // straight after the tap.
        m_clock.advance(UIViewControllerTransitionDuration);
        EXPECT_TRUE(field->isFirstResponder()) << "editing again once the alert has gone";
        EXPECT_TRUE(UIKeyboard::typeText("d"));
        // "ab" was typed before the alert and "d" after it. The "c" typed in between must be
        // missing, which shows that it was neither delivered here nor held back until the alert
        // had gone.
        EXPECT_EQ(field->text(), "abd");
        // Gives up focus so that the next case starts its editing afresh and does not inherit it.
        ASSERT_TRUE(field->resignFirstResponder());
        drainAll();
    }
    UIKeyboard::resetForTesting();
}

// An alert with a field of its own brings the keyboard up: in every orientation it stands in the
// room the keys leave, so its field and its buttons can be seen and tapped, and it goes back to
// the middle once the keys go down.
TEST_F(UIAlertViewTest, AnAlertWithAFieldStandsClearOfTheKeyboardInEveryOrientation)
{
    UIKeyboard::resetForTesting();
    auto window = makeKeyWindow();
    window->setRootViewController(UIViewController::init());
    drainAll();
    // Portrait comes first, then the other three. Each orientation is kept for both passes of the
    // inner loop.
    for (auto orientation : { UIInterfaceOrientationPortrait, UIInterfaceOrientationLandscapeRight,
             UIInterfaceOrientationPortraitUpsideDown, UIInterfaceOrientationLandscapeLeft }) {
        SCOPED_TRACE(orientation);
        UIApplicationHost::rotateInterface(orientation);
        m_clock.advance(1);
        drainAll();
        // An alert can meet the keyboard in two ways: laid out in an interface that is already
        // turned, or turned afterwards with the keys up. The second needs a new layout of
        // something on screen. For portrait both passes start and end upright, so there the second
        // one repeats the first.
        for (bool turnedWhileUp : { false, true }) {
            SCOPED_TRACE(turnedWhileUp ? "turned while up" : "shown in place");
            auto alert = UIAlertView::initWithTitle("Save", "Name the alert", nullptr, {}, "Cancel", { "Save" });
            alert->setAlertViewStyle(UIAlertViewStylePlainTextInput);
            // Goes back to portrait before the alert is shown, so that the later turn happens with
            // both alert and keyboard up. That later turn also restores the orientation the outer
            // loop is on.
            if (turnedWhileUp) {
                UIApplicationHost::rotateInterface(UIInterfaceOrientationPortrait);
                m_clock.advance(1);
                drainAll();
            }
            alert->show();
            drainAll();
            m_clock.advance(UIViewControllerTransitionDuration);
            drainAll();
            if (turnedWhileUp) {
                UIApplicationHost::rotateInterface(orientation);
                m_clock.advance(1);
                drainAll();
            }
            ASSERT_TRUE(UIKeyboard::isVisible());
            // The keyboard's frame is read after the last turn, as its place on the screen depends
            // on the orientation.
            CGRect keys = UIKeyboard::frame();
            // Converting to a null view gives window coordinates. The alert's own bounds do not
            // say where it stands or how it is turned.
            CGRect panel = alert->convertRectToView(alert->bounds(), nullptr);
            EXPECT_FALSE(CGRectIntersectsRect(panel, keys))
                << "the alert at " << NSStringFromCGRect(panel) << " under the keys at " << NSStringFromCGRect(keys);
            // The negative inset grows the window by half a point on each side, so that rounding
            // in a rotated conversion does not count as leaving the screen.
            EXPECT_TRUE(CGRectContainsRect(CGRectInset(window->bounds(), -0.5f, -0.5f), panel))
                << NSStringFromCGRect(panel);
            // Takes the keyboard down while leaving the alert up, so that its return to the middle
            // can be checked apart from its dismissal.
            alert->textFieldAtIndex(0)->resignFirstResponder();
            drainAll();
            m_clock.advance(1);
            drainAll();
            ASSERT_FALSE(UIKeyboard::isVisible());
            panel = alert->convertRectToView(alert->bounds(), nullptr);
            EXPECT_NEAR(CGRectGetMidX(panel), CGRectGetMidX(window->bounds()), 1) << "not back in the middle";
            EXPECT_NEAR(CGRectGetMidY(panel), CGRectGetMidY(window->bounds()), 1) << "not back in the middle";
            // Taken down without animation, so draining is enough before the next alert is made.
            alert->dismissWithClickedButtonIndexAnimated(alert->cancelButtonIndex(), false);
            drainAll();
        }
    }
    // The orientation belongs to the whole application, so it is put back for the tests that
    // follow.
    UIApplicationHost::rotateInterface(UIInterfaceOrientationPortrait);
    m_clock.advance(1);
    drainAll();
    UIKeyboard::resetForTesting();
}

// An alert is drawn over the screen as a user sees it: what lies behind is dimmed, and the
// alert's panel stands in the middle with its title, message and buttons in ink.
TEST_F(UIAlertViewTest, AnAlertIsDrawnOverTheScreen)
{
    auto window = makeKeyWindow();
    auto root = UIView::initWithFrame(window->bounds());
    // This colour is the reference for the pixel checks: 0.6 and 0.8 of 255 are 153 and 204, which
    // gives (153, 204, 255). Comparisons allow a distance of 8 for small rendering differences.
    root->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0.6f, 0.8f, 1, 1));
    window->addSubview(root);
    // Two sample points: one far from the alert, where only the dimming can show, and one in the
    // middle of a 768 by 1024 screen, where the panel must stand.
    auto corner = CGPointMake(40, 900);
    auto middle = CGPointMake(384, 512);
    auto before = ImagePixels(UIApplicationHost::renderKeyWindow());
    // Proves that the backdrop is drawn before any alert is shown. Otherwise the later comparisons
    // could pass on an empty image.
    ASSERT_LE(before.at(middle).distance({ 153, 204, 255 }), 8);

    auto alert = UIAlertView::initWithTitle("Save", "Name the alert", nullptr, {}, "Cancel", { "Save" });
    alert->show();
    drainAll();
    m_clock.advance(UIViewControllerTransitionDuration);
    auto shown = ImagePixels(UIApplicationHost::renderKeyWindow());
    // This check and the next bound the dimming from both sides: darker than before, yet well away
    // from black.
    EXPECT_LT(shown.at(corner).brightness(), before.at(corner).brightness()) << "dimmed behind the alert";
    EXPECT_GT(shown.at(corner).distance({ 0, 0, 0 }), 20) << "still seen through the dimming";
    CGRect panel = alert->convertRectToView(alert->bounds(), nullptr);
    EXPECT_TRUE(CGRectContainsPoint(panel, middle)) << NSStringFromCGRect(panel);
    // Sampled 4 points below the top edge, so that the pixel falls on the panel's background and
    // not on its border or its title.
    EXPECT_GT(shown.at(CGPointMake(CGRectGetMidX(panel), CGRectGetMinY(panel) + 4)).brightness(), 200)
        << "the panel is light";
    // The title, the message and the buttons leave dark ink on it.
    size_t ink = 0;
    // Counts pixels darker than 140 on a panel whose background is brighter than 200. The
    // outermost 2 points are left out so that a border or the dimmed screen at the rounded corners
    // adds little to the count.
    for (CGFloat y = CGRectGetMinY(panel) + 2; y < CGRectGetMaxY(panel) - 2; y += 1) {
        for (CGFloat x = CGRectGetMinX(panel) + 2; x < CGRectGetMaxX(panel) - 2; x += 1) {
            if (shown.at(CGPointMake(x, y)).brightness() < 140)
                ++ink;
        }
    }
    EXPECT_GT(ink, 150u) << "no text on the panel";

    alert->tapButtonAtIndex(0);
    drainAll();
    m_clock.advance(UIViewControllerTransitionDuration);
    auto after = ImagePixels(UIApplicationHost::renderKeyWindow());
    EXPECT_LE(after.at(middle).distance({ 153, 204, 255 }), 8) << "gone once dismissed";
    // The corner is compared with the picture taken before the alert, which shows that the dimming
    // went along with the panel.
    EXPECT_LE(after.at(corner).distance(before.at(corner)), 8);
}

// An alert up takes every tap on the screen: one on the dimmed screen beside its panel reaches
// nothing behind it, one on a button of its panel chooses that button, and once the alert has
// gone a tap reaches the screen again.
TEST_F(UIAlertViewTest, AnAlertTakesEveryTapWhileItIsUp)
{
    auto window = makeKeyWindow();
    auto target = SheetDelegate::init();
    // Puts a button in the window that logs its name when it is pressed, so that a tap leaking
    // past the alert leaves a trace. The action takes the name by value because it runs long after
    // this call has returned.
    auto behind = [&](CGRect frame, const std::string& name) {
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setFrame(frame);
        button->addTargetActionForControlEvents(
            target, "pressed:", [name](const Ref<UIControl>&, const Ref<UIEvent>&) { s_log.add(name + " pressed"); },
            UIControlEventTouchUpInside);
        window->addSubview(button);
        return button;
    };
    // One button in a corner, one covering the whole screen under the panel.
    behind(CGRectMake(20, 900, 120, 60), "corner");
    auto delegate = SheetDelegate::init();
    auto alert = UIAlertView::initWithTitle("Save", "Name the alert", delegate.get(), delegate, "Cancel", { "Save" });
    alert->setTag(3);
    alert->show();
    drainAll();
    m_clock.advance(UIViewControllerTransitionDuration);
    // Throws away the presentation entries, so that an empty log after a tap really means that
    // nothing answered it.
    s_log.take();
    CGRect panel = alert->convertRectToView(alert->bounds(), nullptr);
    // The first point is the centre of the corner button, which spans 20 to 140 across and 900 to
    // 960 down. The other two lie 20 points above the panel and 20 to its right.
    const CGPoint beside[] = {
        CGPointMake(80, 930),
        CGPointMake(CGRectGetMidX(panel), CGRectGetMinY(panel) - 20),
        CGPointMake(CGRectGetMaxX(panel) + 20, CGRectGetMidY(panel)),
    };
    // Without a button covering the window, taps at the last two points would find nothing to
    // press and prove little. It goes to the back so that the corner button stays above it and can
    // still be pressed at the end.
    auto under = behind(window->bounds(), "under");
    window->sendSubviewToBack(under);
    for (const auto& point : beside) {
        SCOPED_TRACE(NSStringFromCGPoint(point));
        UIApplicationHost::tap(point);
        drainAll();
        EXPECT_THAT(s_log.take(), ElementsAre()) << "a tap beside the alert reached the screen behind it";
        EXPECT_TRUE(alert->isVisible());
    }
    // The "Save" button, on the panel's right half at its bottom.
    UIApplicationHost::tap(CGPointMake(CGRectGetMaxX(panel) - 40, CGRectGetMaxY(panel) - 20));
    drainAll();
    m_clock.advance(UIViewControllerTransitionDuration);
    // Cancel is 0 and Save 1, so index 1 confirms both that the tap reached the panel and that it
    // chose the intended button.
    EXPECT_THAT(s_log.take(), ElementsAre("3 clicked 1", "3 willDismiss 1", "3 didDismiss 1"));
    under->removeFromSuperview();
    // The same point that gave nothing while the alert was up now presses the corner button, so
    // the earlier silence came from the alert and not from a badly placed tap.
    UIApplicationHost::tap(CGPointMake(80, 930));
    drainAll();
    EXPECT_THAT(s_log.take(), ElementsAre("corner pressed"));
}

// Alerts shown while another is up stand in a stack: only the front one is drawn and reached
// (the one behind neither peeks out around it nor takes a tap on what would show of it), and
// when the front one goes the one behind comes back, drawn, tappable and with its field taking
// the keys again.
TEST_F(UIAlertViewTest, OnlyTheFrontAlertIsDrawnAndReached)
{
    UIKeyboard::resetForTesting();
    auto window = makeKeyWindow();
    auto root = UIView::initWithFrame(window->bounds());
    root->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0.6f, 0.8f, 1, 1));
    window->addSubview(root);
    auto delegate = SheetDelegate::init();
    // Behind: a prompt with a field, taller than the message in front of it.
    auto prompt = UIAlertView::initWithTitle("Name the alert", "", delegate.get(), delegate, "Cancel", { "OK" });
    // The two alerts share a delegate, so tags 1 and 2 are what tells their entries apart in the
    // log.
    prompt->setTag(1);
    prompt->setAlertViewStyle(UIAlertViewStylePlainTextInput);
    prompt->show();
    drainAll();
    m_clock.advance(UIViewControllerTransitionDuration);
    // Typed before the second alert comes up. This text has to survive being covered and be
    // continued afterwards.
    ASSERT_TRUE(UIKeyboard::typeText("ab"));

    auto pushed = UIAlertView::initWithTitle("Flight", "", delegate.get(), delegate, "Cancel", { "View" });
    pushed->setTag(2);
    pushed->show();
    drainAll();
    m_clock.advance(UIViewControllerTransitionDuration);
    s_log.take();
    CGRect front = pushed->convertRectToView(pushed->bounds(), nullptr);
    CGRect behind = prompt->convertRectToView(prompt->bounds(), nullptr);
    // A precondition for the rest of the test: the prompt must reach more than 2 points above the
    // front alert, or there would be no strip around it in which the prompt could wrongly show.
    ASSERT_LT(CGRectGetMinY(behind) + 2, CGRectGetMinY(front)) << "the prompt is no taller than the alert in front";
    ASSERT_EQ(2u, UIAlertView::visibleAlerts().size());
    EXPECT_EQ(pushed, UIAlertView::visibleAlerts().back()) << "front-most last";

    // What would show of the prompt around the alert in front: its top edge and its 'OK' strip.
    const CGPoint aroundTheFront[] = {
        CGPointMake(CGRectGetMidX(behind), (CGRectGetMinY(behind) + CGRectGetMinY(front)) / 2),
        CGPointMake(CGRectGetMaxX(behind) - 40, (CGRectGetMaxY(front) + CGRectGetMaxY(behind)) / 2),
    };
    auto shown = ImagePixels(UIApplicationHost::renderKeyWindow());
    // A point away from both alerts gives the colour of the dimmed screen. The strips around the
    // front alert must match it, as anything lighter would be part of the prompt's panel.
    auto dimmed = shown.at(CGPointMake(40, 900));
    for (const auto& point : aroundTheFront) {
        SCOPED_TRACE(NSStringFromCGPoint(point));
        ASSERT_FALSE(CGRectContainsPoint(front, point));
        EXPECT_LE(shown.at(point).distance(dimmed), 8) << "the alert behind is drawn around the one in front";
        // The hit test asks directly which view would be found, in the alert window's own
        // coordinates, and finding none is fine. The tap below then checks the same point through
        // the whole path of an event.
        auto alerts = UIAlertView::alertsWindow();
        auto hit = alerts->hitTest(alerts->convertPointFromView(point, nullptr), nullptr);
        EXPECT_FALSE(hit && hit->isDescendantOfView(prompt)) << "the alert behind is reached";
        UIApplicationHost::tap(point);
        drainAll();
        EXPECT_THAT(s_log.take(), ElementsAre()) << "a tap reached the alert behind";
    }
    // The front alert was given no field, so the key has nowhere to go and must be refused
    // although the prompt behind does have one.
    EXPECT_FALSE(UIKeyboard::typeText("c")) << "the keys reached the field behind the front alert";

    pushed->tapButtonAtIndex(pushed->cancelButtonIndex());
    drainAll();
    m_clock.advance(UIViewControllerTransitionDuration);
    s_log.take();
    ASSERT_EQ(1u, UIAlertView::visibleAlerts().size());
    // Back in front, over the keys its field brought up again.
    behind = prompt->convertRectToView(prompt->bounds(), nullptr);
    // The prompt was measured again just above, because its place can change as the keyboard comes
    // back. The positions from before it was uncovered must not be reused for the samples and the
    // tap below.
    auto back = ImagePixels(UIApplicationHost::renderKeyWindow());
    EXPECT_GT(back.at(CGPointMake(CGRectGetMidX(behind), CGRectGetMinY(behind) + 4)).brightness(), 200)
        << "the prompt did not come back";
    EXPECT_TRUE(prompt->textFieldAtIndex(0)->isFirstResponder()) << "the prompt's field lost the keys";
    EXPECT_TRUE(UIKeyboard::typeText("c"));
    // One "c" only: the one refused while the prompt was covered must not turn up now, which would
    // make it "abcc".
    EXPECT_EQ(prompt->textFieldAtIndex(0)->text(), "abc");
    // The OK button lies in the right half of the bottom row. It is button 1, after Cancel.
    UIApplicationHost::tap(CGPointMake(CGRectGetMaxX(behind) - 40, CGRectGetMaxY(behind) - 10));
    drainAll();
    m_clock.advance(UIViewControllerTransitionDuration);
    EXPECT_THAT(s_log.take(), ElementsAre("1 clicked 1", "1 willDismiss 1", "1 didDismiss 1"));
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    UIKeyboard::resetForTesting();
}

// Sheets shown while another is up stand in a stack as alerts do: only the front one is drawn
// and reached, a tap on what would show of the one behind touches beside the front one and
// cancels it, and the one behind then comes back, drawn and tappable.
TEST_F(UIAlertViewTest, OnlyTheFrontSheetIsDrawnAndReached)
{
    auto window = makeKeyWindow();
    auto root = UIView::initWithFrame(window->bounds());
    root->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0.6f, 0.8f, 1, 1));
    window->addSubview(root);
    auto delegate = SheetDelegate::init();
    auto behind = UIActionSheet::initWithTitle("", delegate.get(), delegate, "Cancel", "", { "Share", "Copy" });
    // Anchored near the top left corner, while the next sheet is shown in the middle of the view.
    // The two panels then do not overlap, which is asserted below, and a tap can be aimed at one
    // of them alone.
    behind->showFromRectInViewAnimated(CGRectMake(40, 80, 40, 30), root, false);
    auto front = UIActionSheet::initWithTitle("", delegate.get(), delegate, "Cancel", "", { "Delete", "Keep" });
    front->showInView(root);
    drainAll();
    m_clock.advance(UIViewControllerTransitionDuration);
    s_log.take();
    CGRect behindPanel = behind->convertRectToView(behind->bounds(), nullptr);
    ASSERT_FALSE(CGRectIntersectsRect(behindPanel, front->convertRectToView(front->bounds(), nullptr)));
    // The first row of the sheet behind: "Share".
    CGPoint share = CGPointMake(CGRectGetMidX(behindPanel), CGRectGetMinY(behindPanel) + 22);
    // The point sampled next lies 22 points below the panel's top, the middle of a row 44 high.
    // The same point is used for both taps.
    auto shown = ImagePixels(UIApplicationHost::renderKeyWindow());
    // A sheet does not dim the screen, so where the covered sheet would be the plain background
    // colour has to show.
    EXPECT_LE(shown.at(share).distance({ 153, 204, 255 }), 8) << "the sheet behind is drawn";

    // Had this tap reached the covered sheet, it would have chosen Share and logged index 0. Index
    // 2 is Cancel, so the front sheet took it as a tap outside itself.
    UIApplicationHost::tap(share);
    drainAll();
    m_clock.advance(UIViewControllerTransitionDuration);
    EXPECT_THAT(s_log.take(), ElementsAre("0 sheet clicked 2", "0 sheet didDismiss 2"))
        << "the tap did not cancel the front sheet alone";
    EXPECT_FALSE(front->isVisible());
    ASSERT_TRUE(behind->isVisible());
    auto back = ImagePixels(UIApplicationHost::renderKeyWindow());
    EXPECT_GT(back.at(CGPointMake(CGRectGetMidX(behindPanel), CGRectGetMinY(behindPanel) + 3)).brightness(), 200)
        << "the sheet behind did not come back";
    // The identical tap now chooses Share, index 0, as nothing is in front any longer.
    UIApplicationHost::tap(share);
    drainAll();
    m_clock.advance(UIViewControllerTransitionDuration);
    EXPECT_THAT(s_log.take(), ElementsAre("0 sheet clicked 0", "0 sheet didDismiss 0"));
    EXPECT_TRUE(UIActionSheet::visibleActionSheets().empty());
}

// A sheet belongs to the screen it was shown from: when that screen is covered (another screen
// presented over it, full screen or as a form sheet) or goes (the popover holding it closes),
// the sheet goes too, its delegate told it was cancelled, rather than staying over a screen it
// has nothing to do with and taking its taps. A sheet shown from the screen in front stays.
TEST_F(UIAlertViewTest, ASheetGoesWhenItsScreenIsCoveredOrGoes)
{
    auto window = makeKeyWindow();
    auto root = UIViewController::init();
    window->setRootViewController(root);
    drainAll();
    auto delegate = SheetDelegate::init();
    // Each case pairs the place a sheet is shown from with what then happens to that place. In the
    // last one nothing happens to it, to show that a presentation as such does not take a sheet
    // down.
    struct Case {
        const char* name;
        bool fromPopover;
        int covering; // 0: a full-screen presentation, 1: a form sheet, 2: the popover closing
        // When set, the presentation comes before the sheet instead of after it, and the covering
        // step is left out.
        bool fromThePresented;
    };
    const Case cases[] = {
        { "from the root, covered by a screen presented full screen", false, 0, false },
        { "from the root, covered by a form sheet", false, 1, false },
        { "from a popover's list, covered by a screen presented full screen", true, 0, false },
        { "from a popover's list, the popover closing", true, 2, false },
        { "from the screen presented, which stays in front", false, 0, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_log.take();
        // The popover is made in every case but put up only in those that show the sheet from it.
        auto list = UIViewController::init();
        auto popover = UIPopoverController::initWithContentViewController(list);
        if (c.fromPopover) {
            popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
                CGRectMake(40, 40, 40, 30), root->view(), UIPopoverArrowDirectionAny, false);
            drainAll();
        }
        auto presented = UIViewController::init();
        presented->setModalPresentationStyle(
            c.covering == 1 ? UIModalPresentationFormSheet : UIModalPresentationFullScreen);
        if (c.fromThePresented) {
            root->presentViewControllerAnimatedCompletion(presented, false, nullptr);
            drainAll();
        }
        // The view chosen here is what ties the sheet to a screen: the presented controller's, the
        // popover's list or the root's.
        auto from = c.fromThePresented ? presented->view() : c.fromPopover ? list->view() : root->view();
        auto sheet = UIActionSheet::initWithTitle("", delegate.get(), delegate, "Cancel", "", { "Share", "Copy" });
        sheet->showInView(from);
        drainAll();
        m_clock.advance(UIViewControllerTransitionDuration);
        ASSERT_TRUE(sheet->isVisible());
        // Exactly one thing happens to the sheet's screen: the popover closes or a controller is
        // presented over it. For a sheet shown from the presented controller neither branch runs.
        if (c.covering == 2)
            popover->dismissPopoverAnimated(false);
        else if (!c.fromThePresented)
            root->presentViewControllerAnimatedCompletion(presented, false, nullptr);
        drainAll();
        m_clock.advance(UIViewControllerTransitionDuration);
        if (c.fromThePresented) {
            EXPECT_TRUE(sheet->isVisible());
            EXPECT_THAT(s_log.take(), ElementsAre());
            // The sheet rightly stayed up, so the test cancels it here. Otherwise it would still
            // be visible at the common check below and in whatever runs next.
            sheet->tapOutside();
            drainAll();
            m_clock.advance(UIViewControllerTransitionDuration);
        } else {
            EXPECT_FALSE(sheet->isVisible()) << "the sheet stays over a screen it does not belong to";
            // Only the dismissal is logged, with the index of Cancel, 2. There is no click because
            // nobody chose a button, unlike a tap outside.
            EXPECT_THAT(s_log.take(), ElementsAre("0 sheet didDismiss 2"));
        }
        EXPECT_TRUE(UIActionSheet::visibleActionSheets().empty());
        // Clears up for the next case whatever this one put on screen. The popover may be closed
        // already or never have been shown, while the presentation is dismissed only if there is
        // one.
        popover->dismissPopoverAnimated(false);
        if (root->presentedViewController())
            root->dismissViewControllerAnimatedCompletion(false, nullptr);
        drainAll();
        m_clock.advance(UIViewControllerTransitionDuration);
    }
}

// An action sheet is drawn as a user sees it: a light panel with its title and buttons in ink,
// under the rect it was shown from (above it where there is no room below) or in the middle of
// the view it was shown in, the screen behind not dimmed. A tap on one of its buttons chooses
// that button, a tap beside it cancels it and reaches nothing behind it, and once it has gone
// the screen looks as before.
TEST_F(UIAlertViewTest, AnActionSheetIsDrawnWhereItWasShownFrom)
{
    auto window = makeKeyWindow();
    auto root = UIView::initWithFrame(window->bounds());
    root->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0.6f, 0.8f, 1, 1));
    window->addSubview(root);
    // Covers the whole window, so a tap that passes through or around a sheet would log "behind
    // pressed" and spoil the exact comparison.
    auto pressed = UIButton::buttonWithType(UIButtonTypeCustom);
    pressed->setFrame(window->bounds());
    auto delegate = SheetDelegate::init();
    pressed->addTargetActionForControlEvents(
        delegate, "pressed:", [](const Ref<UIControl>&, const Ref<UIEvent>&) { s_log.add("behind pressed"); },
        UIControlEventTouchUpInside);
    root->addSubview(pressed);
    // Lies outside the panel in each case, so it serves both to show that the screen is not dimmed
    // and as the place for the tap beside the sheet.
    const CGPoint corner = CGPointMake(20, 1000);
    auto before = ImagePixels(UIApplicationHost::renderKeyWindow());

    // A case gives the rect to show from, whether to tap a button or beside the sheet, and the log
    // that must follow. The rects near the top and the bottom force the panel to opposite sides of
    // its anchor.
    struct Case {
        const char* name;
        CGRect from; // in the root view; empty: shown in the view
        bool tapsAButton;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        { "from a button near the top, a button chosen", CGRectMake(600, 30, 40, 30), true,
            { "0 sheet clicked 1", "0 sheet didDismiss 1" } },
        { "from a button near the bottom, a tap beside it", CGRectMake(300, 960, 40, 30), false,
            { "0 sheet clicked 3", "0 sheet didDismiss 3" } },
        { "in the view, a button chosen", CGRectNull, true, { "0 sheet clicked 1", "0 sheet didDismiss 1" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The indexes in the expected logs come from this order: Clear cache 0, Deselect all
        // charts 1, Manage ID 2 and Cancel 3.
        auto sheet = UIActionSheet::initWithTitle(
            "Options", delegate.get(), delegate, "Cancel", "Clear cache", { "Deselect all charts", "Manage ID" });
        // CGRectNull is a special value, not the zero rect. A case with a zero rect would go to
        // the other branch and be treated as an anchor.
        if (CGRectIsNull(c.from))
            sheet->showInView(root);
        else
            sheet->showFromRectInViewAnimated(c.from, root, true);
        drainAll();
        m_clock.advance(UIViewControllerTransitionDuration);
        auto shown = ImagePixels(UIApplicationHost::renderKeyWindow());
        CGRect panel = sheet->convertRectToView(sheet->bounds(), nullptr);
        ASSERT_TRUE(CGRectContainsRect(window->bounds(), panel)) << NSStringFromCGRect(panel);
        EXPECT_GE(panel.size.height, 3 * 44) << "a row for each button";
        if (CGRectIsNull(c.from)) {
            EXPECT_NEAR(CGRectGetMidX(panel), CGRectGetMidX(root->bounds()), 1);
            EXPECT_NEAR(CGRectGetMidY(panel), CGRectGetMidY(root->bounds()), 1);
        } else {
            EXPECT_FALSE(CGRectIntersectsRect(panel, c.from)) << "the sheet covers what it was shown from";
            // Allows half the panel's width between the two centres, so the anchor's centre must
            // lie within the panel's horizontal span. The panel need not be centred on it, as it
            // may have to shift to stay on the screen.
            EXPECT_LE(std::abs(CGRectGetMidX(panel) - CGRectGetMidX(c.from)), panel.size.width / 2)
                << "the sheet is not beside what it was shown from";
        }
        EXPECT_GT(shown.at(CGPointMake(CGRectGetMidX(panel), CGRectGetMinY(panel) + 3)).brightness(), 200)
            << "the panel is light";
        size_t ink = 0;
        // Adds 1 for each pixel darker than 160, leaving out a 2 point edge, as the panel's
        // background is brighter than 200.
        for (CGFloat y = CGRectGetMinY(panel) + 2; y < CGRectGetMaxY(panel) - 2; y += 1) {
            for (CGFloat x = CGRectGetMinX(panel) + 2; x < CGRectGetMaxX(panel) - 2; x += 1)
                ink += shown.at(CGPointMake(x, y)).brightness() < 160;
        }
        EXPECT_GT(ink, 200u) << "no title or buttons on the panel";
        EXPECT_LE(shown.at(corner).distance(before.at(corner)), 8) << "the screen behind a sheet is not dimmed";

        // Clears the log so that it holds the tap's results alone. The button's point is 44 + 22 =
        // 66 above the bottom, the middle of the second row from the bottom: Deselect all charts,
        // index 1, with Manage ID below it.
        s_log.take();
        // The second row of buttons is the first other one (the destructive one is first).
        UIApplicationHost::tap(
            c.tapsAButton ? CGPointMake(CGRectGetMidX(panel), CGRectGetMaxY(panel) - 44 - 22) : corner);
        drainAll();
        m_clock.advance(UIViewControllerTransitionDuration);
        EXPECT_THAT(s_log.take(), ::testing::ElementsAreArray(c.log));
        EXPECT_TRUE(UIActionSheet::visibleActionSheets().empty());
        auto after = ImagePixels(UIApplicationHost::renderKeyWindow());
        // Sampled at what was the panel's middle, which must show the root's background colour
        // once more.
        EXPECT_LE(after.at(CGPointMake(CGRectGetMidX(panel), CGRectGetMidY(panel))).distance({ 153, 204, 255 }), 8)
            << "still drawn once dismissed";
    }
}

// An alert and an action sheet up while the interface turns turn with it: each stands upright in
// the turned interface, the alert in its middle and the sheet still beside what it was shown
// from, both inside the screen.
TEST_F(UIAlertViewTest, AlertsAndSheetsTurnWithTheInterface)
{
    auto window = makeKeyWindow();
    auto root = UIViewController::init();
    window->setRootViewController(root);
    drainAll();
    // A subview of the root controller's view, so it moves when the interface turns. The sheet has
    // to follow it, not the place on the screen where it was first shown.
    auto button = UIView::initWithFrame(CGRectMake(40, 80, 40, 30));
    root->view()->addSubview(button);
    auto alert = UIAlertView::initWithTitle("Save", "Name the alert", nullptr, {}, "Cancel", { "Save" });
    alert->show();
    auto sheet = UIActionSheet::initWithTitle("", nullptr, {}, "Cancel", "", { "Share", "Copy" });
    // The rect is in the button's own coordinates, which stay the same when the interface turns.
    sheet->showFromRectInViewAnimated(button->bounds(), button, false);
    drainAll();
    m_clock.advance(UIViewControllerTransitionDuration);
    // Finds how far a view is turned on the screen by converting its origin and a point one unit
    // to the right of it and taking the direction between them. For a quarter turn the difference
    // becomes (0, 1), and atan2(1, 0) is a quarter of a circle.
    auto angleOf = [](const Ref<UIView>& view) {
        CGPoint origin = view->convertPointToView(CGPointMake(0, 0), nullptr);
        CGPoint across = view->convertPointToView(CGPointMake(1, 0), nullptr);
        return std::atan2(across.y - origin.y, across.x - origin.x);
    };
    // Begins away from portrait and ends in it, so each step is a real turn and the interface is
    // left upright for later tests.
    for (auto orientation : { UIInterfaceOrientationLandscapeRight, UIInterfaceOrientationPortraitUpsideDown,
             UIInterfaceOrientationLandscapeLeft, UIInterfaceOrientationPortrait }) {
        SCOPED_TRACE(orientation);
        UIApplicationHost::rotateInterface(orientation);
        m_clock.advance(1);
        drainAll();
        CGFloat expected = UIApplicationHost::interfaceRotationAngle(orientation);
        for (const auto& view : { Ref<UIView>(alert), Ref<UIView>(sheet) }) {
            SCOPED_TRACE(view->className());
            // Angles that differ by a full circle mean the same direction. The remainder folds the
            // difference around zero, so an angle of pi against an expected -pi gives 0 and not a
            // failure.
            EXPECT_NEAR(std::remainder(angleOf(view) - expected, 2 * M_PI), 0, 0.01) << "not upright";
            CGRect frame = view->convertRectToView(view->bounds(), nullptr);
            EXPECT_TRUE(CGRectContainsRect(CGRectInset(window->bounds(), -0.5f, -0.5f), frame))
                << NSStringFromCGRect(frame);
        }
        CGRect panel = alert->convertRectToView(alert->bounds(), nullptr);
        EXPECT_NEAR(CGRectGetMidX(panel), CGRectGetMidX(window->bounds()), 1);
        EXPECT_NEAR(CGRectGetMidY(panel), CGRectGetMidY(window->bounds()), 1);
        CGRect from = button->convertRectToView(button->bounds(), nullptr);
        CGRect shown = sheet->convertRectToView(sheet->bounds(), nullptr);
        EXPECT_FALSE(CGRectIntersectsRect(shown, from))
            << NSStringFromCGRect(shown) << " over " << NSStringFromCGRect(from);
        // For two rects that do not overlap, at least one of these four signed distances is zero
        // or more, and the largest is the gap on the side where they are apart. An anchor ending
        // at x = 80 with the sheet starting at 90 gives 10. Overlap would make them all negative
        // and pass the limit, so it is ruled out first.
        CGFloat gap = std::max({ CGRectGetMinX(shown) - CGRectGetMaxX(from), CGRectGetMinX(from) - CGRectGetMaxX(shown),
            CGRectGetMinY(shown) - CGRectGetMaxY(from), CGRectGetMinY(from) - CGRectGetMaxY(shown) });
        EXPECT_LE(gap, 20) << "the sheet left what it was shown from: " << NSStringFromCGRect(shown) << " and "
                           << NSStringFromCGRect(from);
    }
    sheet->dismissWithClickedButtonIndexAnimated(sheet->cancelButtonIndex(), false);
    alert->dismissWithClickedButtonIndexAnimated(alert->cancelButtonIndex(), false);
    drainAll();
}

// Puts up a new share sheet for each case and either chooses an activity or cancels. The cases
// cover a built-in activity, an excluded one, one supplied by the application and a cancelled
// sheet, each with the log it must leave.
TEST_F(UIAlertViewTest, ShareSheetRunsTheChosenActivity)
{
    auto window = makeKeyWindow();
    auto root = UIViewController::init();
    window->setRootViewController(root);

    struct Case {
        const char* choose;
        // The answer chooseActivity must give for this type. It also decides whether the sheet
        // needs a cancel at the end of the case.
        bool offered;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        { UIActivityTypeMail, true, { "done UIActivityTypeMail 1" } },
        { UIActivityTypePrint, false, {} },
        { "com.kestravon.feedback", true, { "prepare hello", "perform", "done com.kestravon.feedback 1" } },
        { "", false, { "done  0" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choose);
        auto activity = CustomActivity::init();
        auto share = UIActivityViewController::initWithActivityItemsApplicationActivities({ "hello" }, { activity });
        // Print is excluded, so choosing it must return false and log nothing, leaving the sheet
        // up.
        share->setExcludedActivityTypes({ UIActivityTypePrint });
        // The flag is printed as a number, so "done UIActivityTypeMail 1" means completed and a
        // final 0 means not completed.
        share->setCompletionHandler([](const std::string& type, bool completed) {
            s_log.add("done " + type + " " + std::to_string(completed));
        });
        root->presentViewControllerAnimatedCompletion(share, true, nullptr);
        m_clock.advance(UIViewControllerTransitionDuration);
        // A case that names an activity goes through chooseActivity; one with no characters to
        // name it goes straight to cancel.
        if (*c.choose) {
            EXPECT_EQ(c.offered, share->chooseActivity(c.choose));
            // The custom activity does not finish by itself, so the test reports it here, which
            // puts "done" after "prepare" and "perform". Mail needs no such step.
            if (std::string(c.choose) == "com.kestravon.feedback")
                activity->activityDidFinish(true);
        } else {
            share->cancel();
        }
        m_clock.advance(UIViewControllerTransitionDuration);
        EXPECT_THAT(s_log.take(), ::testing::ElementsAreArray(c.log));
        // After a refused choice the sheet is still up and has to be cancelled, or it would stand
        // in the way of the next case. What this logs comes after the check and is thrown away
        // below.
        if (!c.offered)
            share->cancel();
        m_clock.advance(UIViewControllerTransitionDuration);
        s_log.take();
        // Whichever way the case went, the root must be free again before the next one presents
        // from it.
        EXPECT_EQ(nullptr, root->presentedViewController());
    }
}

// The share sheet is drawn as a user sees it, a tile for each activity offered with its title in
// ink, and a tap on a tile chooses that activity.
TEST_F(UIAlertViewTest, AShareSheetShowsItsActivitiesAndATapChoosesOne)
{
    auto window = makeKeyWindow();
    auto root = UIViewController::init();
    // A white screen keeps the backdrop out of the counts below, which look for near-black text
    // and for the colour of the tiles.
    root->view()->setBackgroundColor(UIColor::whiteColor());
    window->setRootViewController(root);
    auto share = UIActivityViewController::initWithActivityItemsApplicationActivities({ "hello" }, {});
    share->setExcludedActivityTypes({ UIActivityTypePrint });
    share->setCompletionHandler(
        [](const std::string& type, bool completed) { s_log.add("done " + type + " " + std::to_string(completed)); });
    root->presentViewControllerAnimatedCompletion(share, true, nullptr);
    m_clock.advance(UIViewControllerTransitionDuration);
    drainAll();

    auto shown = ImagePixels(UIApplicationHost::renderKeyWindow());
    CGRect sheet = share->view()->convertRectToView(share->view()->bounds(), nullptr);
    // Two counts are made in one pass over the sheet: dark pixels for the titles and pixels close
    // to the tile colour for the tiles. The outermost point on each side is left out.
    size_t ink = 0, tiles = 0;
    for (CGFloat y = CGRectGetMinY(sheet) + 1; y < CGRectGetMaxY(sheet) - 1; y += 1) {
        for (CGFloat x = CGRectGetMinX(sheet) + 1; x < CGRectGetMaxX(sheet) - 1; x += 1) {
            auto colour = shown.at(CGPointMake(x, y));
            if (colour.brightness() < 100 && colour.distance({ 0, 0, 0 }) < 150)
                ++ink;
            if (colour.distance({ 89, 153, 230 }) < 30)
                ++tiles;
        }
    }
    EXPECT_GT(ink, 300u) << "no titles on the sheet";
    // The bound is 10 times 3000, so more than 30000 pixels must be near the tile colour. A few
    // tiles alone would not pass.
    EXPECT_GT(tiles, 10u * 3000u) << "no tiles on the sheet";

    // The second tile offered is Mail's.
    ASSERT_EQ(share->availableActivityTypes()[1], UIActivityTypeMail);
    // The offset across is 20 + 96 + 48 = 164, past the first tile to the middle of the second,
    // and the offset down is 20 + 34 = 54. It depends on the sheet's layout, so a change to the
    // tile size or the margins has to be followed here.
    CGPoint mail = CGPointMake(CGRectGetMinX(sheet) + 20 + 96 + 48, CGRectGetMinY(sheet) + 20 + 34);
    UIApplicationHost::tap(mail);
    m_clock.advance(UIViewControllerTransitionDuration);
    drainAll();
    // Going through a real tap must end as chooseActivity does in the test above: the handler runs
    // once with Mail completed, and the sheet takes itself down without a cancel.
    EXPECT_THAT(s_log.take(), ElementsAre("done UIActivityTypeMail 1"));
    EXPECT_EQ(nullptr, root->presentedViewController());
}
