/*
 * Exercises controls, buttons and labels in a hosted window, from touch delivery to the content
 * and pixels that result. Touches are injected through UIApplicationHost; handlers, targets and
 * touch views write short strings to an EventRecorder, and the tests compare the whole list, which
 * checks both what happened and in which order. Taking the list also empties it, so each
 * comparison covers the steps since the last one. The other tests set state directly and read back
 * titles, images, sizes or drawn pixels.
 */
#include "testing/EventRecorder.h"
#include "testing/HostedWindow.h"
#include "testing/ScreenProbe.h"

#include "graphics/NSString+Drawing.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "uikit/UIButton.h"
#include "uikit/UIControl.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UITouch.h"
#include "uikit/UIViewController.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

// An action target that logs its own name, so a test can tell which target ran. It holds the
// recorder by plain pointer, so the recorder must outlive it.
class ControlTarget : public NSObject {
    VX_OBJECT(ControlTarget, NSObject)
public:
    explicit ControlTarget(Passkey key)
        : NSObject(key)
    {
    }
    // Create targets through this factory: the constructor leaves the log pointer unset, and
    // `tapped` uses it without a check.
    static Ref<ControlTarget> named(std::string name, EventRecorder* log)
    {
        auto t = make<ControlTarget>();
        t->m_name = std::move(name);
        t->m_log = log;
        return t;
    }
    void tapped(const Ref<NSObject>&) { m_log->add(m_name + " tapped"); }
    std::string m_name;
    EventRecorder* m_log;
};

// A view that records the touches that reach it.
class TouchView : public UIView {
    VX_OBJECT(TouchView, UIView)
public:
    explicit TouchView(Passkey key)
        : UIView(key)
    {
    }
    static Ref<TouchView> initWithFrame(CGRect frame, EventRecorder* log)
    {
        auto v = makeView<TouchView>(frame);
        v->m_log = log;
        return v;
    }
    void touchesBegan(const UITouchSet& t, const Ref<UIEvent>&) override { record("began", t); }
    void touchesMoved(const UITouchSet& t, const Ref<UIEvent>&) override { record("moved", t); }
    void touchesEnded(const UITouchSet& t, const Ref<UIEvent>&) override { record("ended", t); }

private:
    // Logs the first touch only, so the set must not be empty. The position is in this view's own
    // coordinates, which include its bounds origin, even when a subview was the one hit.
    void record(const char* phase, const UITouchSet& touches)
    {
        CGPoint p = touches.front()->locationInView(self<UIView>());
        m_log->add(
            std::string(phase) + " " + NSStringFromCGPoint(p) + " taps " + std::to_string(touches.front()->tapCount()));
    }
    EventRecorder* m_log;
};

// Gives the short name used both as the action's name and in the log. It matches single events
// only; a combination of flags falls through to "?".
const char* eventName(UIControlEvents e)
{
    switch (e) {
    case UIControlEventTouchDown:
        return "down";
    case UIControlEventTouchDownRepeat:
        return "repeat";
    case UIControlEventTouchDragInside:
        return "dragInside";
    case UIControlEventTouchDragOutside:
        return "dragOutside";
    case UIControlEventTouchDragEnter:
        return "enter";
    case UIControlEventTouchDragExit:
        return "exit";
    case UIControlEventTouchUpInside:
        return "upInside";
    case UIControlEventTouchUpOutside:
        return "upOutside";
    case UIControlEventTouchCancel:
        return "cancel";
    default:
        return "?";
    }
}

// A button subclass made through the button's own factory.
class TallyButton : public UIButton {
    VX_OBJECT(TallyButton, UIButton)
public:
    explicit TallyButton(Passkey key)
        : UIButton(key)
    {
    }
    static Ref<TallyButton> initWithFrame(CGRect frame) { return makeButton<TallyButton>(UIButtonTypeCustom, frame); }
    // Hides the UIButton factory of the same name, which would return a plain UIButton, and passes
    // the subclass to `makeButton` so that the object made is a TallyButton.
    static Ref<TallyButton> buttonWithType(UIButtonType type) { return makeButton<TallyButton>(type); }
    void setSelected(bool selected) override
    {
        // Counts calls, not changes of state. The base call must stay, since it is what switches
        // the title and the other per-state content.
        ++selections;
        UIButton::setSelected(selected);
    }
    int selections { 0 };
};

} // namespace

class UIControlTest : public HostedWindowTest { };

TEST_F(UIControlTest, ButtonSubclassesComeFromTheButtonFactory)
{
    struct Case {
        Ref<TallyButton> button;
        UIButtonType type;
        CGRect frame;
    };
    // A custom button keeps the frame it is given, a system button made without one starts empty,
    // and an info button takes the 22 by 22 points of its mark.
    const Case cases[] = {
        { TallyButton::initWithFrame(CGRectMake(5, 6, 40, 30)), UIButtonTypeCustom, CGRectMake(5, 6, 40, 30) },
        { TallyButton::buttonWithType(UIButtonTypeSystem), UIButtonTypeSystem, CGRectZero },
        { TallyButton::buttonWithType(UIButtonTypeInfoDark), UIButtonTypeInfoDark, CGRectMake(0, 0, 22, 22) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto& button = c.button;
        EXPECT_EQ(button->buttonType(), c.type);
        EXPECT_TRUE(CGRectEqualToRect(button->frame(), c.frame));
        // These two stop the test on failure, because the lines below dereference the label and
        // the image view.
        ASSERT_TRUE(button->titleLabel());
        ASSERT_TRUE(button->imageView());
        EXPECT_EQ(button->titleLabel()->superview(), button);
        EXPECT_EQ(button->imageView()->superview(), button);
        // The subclass's override runs, and the button's per-state content follows.
        button->setTitleForState("On", UIControlStateSelected);
        button->setSelected(true);
        // Exactly 1 also shows that building the button and setting its title did not go through
        // the override.
        EXPECT_EQ(button->selections, 1);
        EXPECT_EQ(button->titleLabel()->text(), "On");
    }
}

// The system's own button types draw their mark, in the tint colour, until the screen gives them
// an image of its own.
TEST_F(UIControlTest, SystemButtonTypesDrawTheirMark)
{
    auto window = makeKeyWindow();
    // White is neither the tint nor the red of the supplied image, so the background adds nothing
    // to either pixel count.
    window->setBackgroundColor(UIColor::whiteColor());
    // A scale of 0 means the screen's own scale. The picture is solid red, a colour the system's
    // marks do not use.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(8, 13), false, 0);
    UIColor::redColor()->setFill();
    UIRectFill(CGRectMake(0, 0, 8, 13));
    auto chevron = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    struct Case {
        const char* name;
        UIButtonType type;
        Ref<UIImage> image; // the screen's own, or none
    };
    const Case cases[] = {
        { "detail disclosure", UIButtonTypeDetailDisclosure, nullptr },
        { "info light", UIButtonTypeInfoLight, nullptr },
        { "info dark", UIButtonTypeInfoDark, nullptr },
        { "contact add", UIButtonTypeContactAdd, nullptr },
        { "detail disclosure with an image", UIButtonTypeDetailDisclosure, chevron },
    };
    std::vector<Ref<UIButton>> buttons;
    for (const auto& c : cases) {
        auto button = UIButton::buttonWithType(c.type);
        if (c.image)
            button->setImageForState(c.image, UIControlStateNormal);
        // Buttons stand 50 points apart and are 22 high, at y 40, 90, 140 and so on, so no
        // button's pixels fall within another's frame.
        button->setFrame(CGRectMake(40, 40 + 50 * CGFloat(buttons.size()), 22, 22));
        window->addSubview(button);
        buttons.push_back(button);
    }
    // Layout and drawing have to finish before the probe looks at the screen.
    UIApplicationHost::runUntilIdle();
    ScreenProbe probe;
    const ScreenProbe::Colour red { 255, 0, 0 };
    // Buttons were added in table order, so the same index finds a button's case.
    for (size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        CGRect frame = ScreenProbe::frameInWindow(buttons[i]);
        EXPECT_TRUE(probe.drawsInside(frame));
        // The tint, a blue, marks the system's own picture; the screen's image replaces it.
        const ScreenProbe::Colour tint { 0, 122, 255 };
        // Both comparisons work in both directions. A button without an image of its own must show
        // more than 8 tint pixels and at most 8 red ones; with the red image it must be the
        // reverse, so a mark left showing beneath the image also fails.
        EXPECT_EQ(probe.pixelsOfColour(frame, tint, 60) > 8, !cases[i].image);
        EXPECT_EQ(probe.pixelsOfColour(frame, red, 4) > 8, bool(cases[i].image));
    }
}

TEST_F(UIControlTest, RemovingAStatesImageFallsBackToTheNormalOne)
{
    // Nothing is drawn into either image, since the test only asks which of the two objects the
    // button hands back.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(4, 4), false, 1);
    auto normal = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(6, 6), false, 1);
    auto selected = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setImageForState(normal, UIControlStateNormal);
    button->setImageForState(selected, UIControlStateSelected);
    button->setBackgroundImageForState(selected, UIControlStateSelected);
    button->setSelected(true);
    EXPECT_EQ(button->currentImage(), selected);
    EXPECT_EQ(button->imageView()->image(), selected);
    // Setting null removes the selected state's entry; it does not record "no image" for that
    // state. The button is still selected, so its image falls back to the normal one, while the
    // background, which never had a normal one, becomes null.
    button->setImageForState(nullptr, UIControlStateSelected);
    button->setBackgroundImageForState(nullptr, UIControlStateSelected);
    EXPECT_EQ(button->currentImage(), normal);
    EXPECT_EQ(button->imageView()->image(), normal);
    EXPECT_FALSE(button->currentBackgroundImage());
}

TEST_F(UIControlTest, TargetsRunInTheOrderTheyWereAdded)
{
    auto window = makeKeyWindow();
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(100, 100, 80, 40));
    window->addSubview(button);
    EventRecorder log;
    auto toggle = ControlTarget::named("toggle", &log);
    auto screen = ControlTarget::named("screen", &log);
    auto gone = ControlTarget::named("gone", &log);
    // The toggle flips itself first, then the screen's action sees the new state.
    button->addTargetActionForControlEvents(
        toggle, "flip",
        [&](const Ref<UIControl>& sender, const Ref<UIEvent>&) {
            sender->setSelected(!sender->isSelected());
            log.add("flip to " + std::to_string(sender->isSelected()));
        },
        UIControlEventTouchUpInside);
    button->addTarget(screen, &ControlTarget::tapped, "tapped", UIControlEventTouchUpInside);
    button->addTarget(gone, &ControlTarget::tapped, "tapped", UIControlEventTouchUpInside);
    // An action without a target object still runs. The log tells a touch, which passes its event
    // along, from a send made in code, which has none.
    button->addTargetActionForControlEvents(
        nullptr, "anyone",
        [&](const Ref<UIControl>&, const Ref<UIEvent>& e) { log.add(e ? "nil target with event" : "nil target"); },
        UIControlEventTouchUpInside);
    // Drops the test's only reference. The button does not keep its targets alive, so this action
    // is skipped and "gone tapped" is missing from the log below.
    gone.reset();

    UIApplicationHost::tap(CGPointMake(120, 110));
    EXPECT_THAT(log.take(), ElementsAre("flip to 1", "screen tapped", "nil target with event"));
    EXPECT_THAT(button->actionsForTargetForControlEvent(screen, UIControlEventTouchUpInside), ElementsAre("tapped"));

    // The empty action name matches all of this target's actions. The toggle and the action
    // without a target stay, and the next send turns the selection from 1 back to 0.
    button->removeTargetActionForControlEvents(screen, {}, UIControlEventAllEvents);
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_THAT(log.take(), ElementsAre("flip to 0", "nil target"));
}

TEST_F(UIControlTest, TouchTrackingSendsTheControlEvents)
{
    auto window = makeKeyWindow();
    auto control = UIControl::initWithFrame(CGRectMake(100, 100, 100, 100));
    window->addSubview(control);
    EventRecorder log;
    // Shifts through the single-bit events from touch down to cancel and gives each its own
    // handler, so a log entry stands for exactly one event. The handler copies `e`, because the
    // loop variable has moved on by the time it runs.
    for (UIControlEvents e = 1; e <= UIControlEventTouchCancel; e <<= 1) {
        control->addTargetActionForControlEvents(
            nullptr, eventName(e),
            [&log, e](const Ref<UIControl>& c, const Ref<UIEvent>&) {
                // The star records whether the control was highlighted when the action ran. It
                // shows that the highlight is set before "down" and "enter" are sent, and cleared
                // before "exit", "upInside" and "cancel".
                log.add(std::string(eventName(e)) + (c->isHighlighted() ? "*" : ""));
            },
            e);
    }
    // The control spans x 100 to 200. At 260 the touch is 60 points out and still sends only a
    // drag inside; at 300 it is 100 points out and sends "exit", then "dragOutside". Coming back
    // sends "enter" before "dragInside", so a crossing is reported ahead of the drag that made it.
    auto touch = UIApplicationHost::touchDown(CGPointMake(150, 150));
    UIApplicationHost::touchMove(touch, CGPointMake(260, 150)); // 60 points out: still inside
    UIApplicationHost::touchMove(touch, CGPointMake(300, 150)); // beyond the slop
    UIApplicationHost::touchMove(touch, CGPointMake(150, 150));
    UIApplicationHost::touchMove(touch, CGPointMake(400, 400));
    UIApplicationHost::touchUp(touch);
    EXPECT_THAT(log.take(),
        ElementsAre("down*", "dragInside*", "exit", "dragOutside", "enter*", "dragInside*", "exit", "dragOutside",
            "upOutside"));
    EXPECT_FALSE(control->isHighlighted());

    // A second quick tap at the same spot repeats.
    UIApplicationHost::tap(CGPointMake(150, 150));
    m_clock.advance(0.1);
    // A tenth of a second later and two points away, this counts as the second tap of a pair.
    // "repeat" comes in addition to "down" and after it.
    UIApplicationHost::tap(CGPointMake(152, 151));
    EXPECT_THAT(log.take(), ElementsAre("down*", "upInside", "down*", "repeat*", "upInside"));

    // A full second separates this touch from the pair above; otherwise its "down" would be
    // followed by "repeat".
    m_clock.advance(1);
    touch = UIApplicationHost::touchDown(CGPointMake(150, 150));
    UIApplicationHost::touchCancel(touch);
    EXPECT_THAT(log.take(), ElementsAre("down*", "cancel"));

    // A disabled control lets the touch through to the view behind it.
    control->setEnabled(false);
    UIApplicationHost::tap(CGPointMake(150, 150));
    EXPECT_TRUE(log.take().empty());
}

TEST_F(UIControlTest, TouchesGoToTheHitViewAndUpTheResponderChain)
{
    auto window = makeKeyWindow();
    EventRecorder log;
    auto target = TouchView::initWithFrame(CGRectMake(10, 10, 200, 200), &log);
    // Moves the origin of the view's coordinates to (0, 100). A window point maps by taking off
    // the frame's origin (10, 10) and adding this: (20, 20) becomes (10, 110), and (400, 400)
    // becomes (390, 490).
    target->setBounds(CGRectMake(0, 100, 200, 200));
    auto passive = UILabel::initWithFrame(CGRectMake(0, 100, 50, 50)); // labels ignore touches
    target->addSubview(passive);
    auto plain = UIView::initWithFrame(CGRectMake(100, 200, 50, 50)); // forwards to its superview
    target->addSubview(plain);
    window->addSubview(target);

    // Lands at (10, 110), which is within the label's frame; the label takes no touches, so the
    // view behind it is hit.
    auto touch = UIApplicationHost::touchDown(CGPointMake(20, 20));
    UIApplicationHost::touchMove(touch, CGPointMake(400, 400)); // moves stay with the first view
    UIApplicationHost::touchUp(touch);
    // Maps to (110, 210), inside the plain subview. That view does not handle touches, so they go
    // up to its superview, which logs them in its own coordinates.
    UIApplicationHost::tap(CGPointMake(120, 120));
    EXPECT_THAT(log.take(),
        ElementsAre("began {10, 110} taps 1", "moved {390, 490} taps 1", "ended {390, 490} taps 1",
            "began {110, 210} taps 1", "ended {110, 210} taps 1"));

    UIApplication::sharedApplication()->beginIgnoringInteractionEvents();
    UIApplicationHost::tap(CGPointMake(20, 20));
    // The application object is shared and these calls nest, so each begin needs its end, or later
    // tests would receive no touches.
    UIApplication::sharedApplication()->endIgnoringInteractionEvents();
    EXPECT_TRUE(log.take().empty());
}

TEST_F(UIControlTest, ButtonContentFollowsState)
{
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setTitleForState("Off", UIControlStateNormal);
    button->setTitleForState("On", UIControlStateSelected);
    // Highlighted has a colour but no title, so the third row shows the two looked up separately:
    // the title falls back to "Off" while the colour is red.
    button->setTitleColorForState(UIColor::redColor(), UIControlStateHighlighted);
    struct Case {
        bool selected, highlighted, enabled;
        const char* title;
        bool red;
    };
    const Case cases[] = {
        { false, false, true, "Off", false },
        { true, false, true, "On", false },
        { false, true, true, "Off", true },
        { true, true, true, "Off", false }, // no value for selected|highlighted: the normal one
        { false, false, false, "Off", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected << c.highlighted << c.enabled);
        // One button serves all the rows, so all three flags are set each time and nothing carries
        // over from the row before.
        button->setSelected(c.selected);
        button->setHighlighted(c.highlighted);
        button->setEnabled(c.enabled);
        EXPECT_EQ(c.title, button->currentTitle());
        EXPECT_EQ(c.title, button->titleLabel()->text());
        // Compares colours by value, so it does not matter whether the label holds the same colour
        // object.
        EXPECT_EQ(c.red, button->titleLabel()->textColor()->isEqual(UIColor::redColor().get()));
    }
    // The last row left the button disabled; it is put back to the normal state before it is
    // measured.
    button->setEnabled(true);
    button->setHighlighted(false);
    button->setSelected(false);
    button->sizeToFit();
    EXPECT_GT(button->bounds().size.width, 10);
    // With a title and no image, a custom button fits its title exactly, with no padding at the
    // sides.
    EXPECT_EQ(button->titleLabel()->sizeThatFits(CGSizeZero).width, button->bounds().size.width);
}

TEST_F(UIControlTest, LabelsMeasureWrapAndShrink)
{
    auto label = UILabel::initWithFrame(CGRectMake(0, 0, 100, 40));
    label->setFont(UIFont::systemFontOfSize(12));
    label->setText("Two lines of wrapped text that go on");
    // The label still has its default limit of one line, so the 100 points offered do not bound
    // the width it reports.
    CGSize oneLine = label->sizeThatFits(CGSizeMake(100, 0));
    EXPECT_GT(oneLine.width, 100) << "one line does not wrap";
    label->setNumberOfLines(2);
    CGSize twoLines = label->sizeThatFits(CGSizeMake(100, 0));
    EXPECT_LE(twoLines.width, 100);
    // Two lines should be about twice as high as one; the 3 points allow for rounding and line
    // spacing.
    EXPECT_NEAR(2 * oneLine.height, twoLines.height, 3);
    // Zero lifts the limit on lines. The text must need at least three lines at this width for the
    // next check to hold.
    label->setNumberOfLines(0);
    EXPECT_GT(label->sizeThatFits(CGSizeMake(100, 0)).height, twoLines.height) << "as many lines as needed";

    struct Case {
        CGFloat minimumScaleFactor;
        CGFloat width;
        CGFloat expectedSize; // 0: somewhere between the minimum and 17
    };
    // No font is set, so the labels start at their default of 17 points, and a factor of 0.5 gives
    // a minimum of 17 * 0.5 = 8.5.
    const Case cases[] = {
        { 0.5f, 1000, 17 }, // fits: no shrinking
        { 0.5f, 10, 8.5f }, // cannot fit: the minimum
        { 0.5f, 90, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        auto shrink = UILabel::initWithFrame(CGRectMake(0, 0, c.width, 20));
        shrink->setText("Volantrix flights");
        shrink->setAdjustsFontSizeToFitWidth(true);
        shrink->setMinimumScaleFactor(c.minimumScaleFactor);
        CGFloat size = shrink->fittedFont()->pointSize();
        // An expected size of 0 marks the row without a fixed answer; it is checked by range and
        // by fit instead.
        if (c.expectedSize > 0) {
            EXPECT_FLOAT_EQ(c.expectedSize, size);
        } else {
            EXPECT_GT(size, 8.5f);
            EXPECT_LT(size, 17);
            // The chosen size must really make the text fit in 90 points. The 10-point row has no
            // such check, because there the text is too wide even at the minimum size.
            EXPECT_LE(NSString_Drawing::sizeWithFont("Volantrix flights", shrink->fittedFont()).width, c.width);
        }
    }
}
