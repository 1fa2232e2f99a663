#include "testing/EventRecorder.h"
#include "testing/HostedWindow.h"
#include "testing/ImagePixels.h"
#include "testing/ScreenProbe.h"
#include "testing/ScreenUsability.h"

#include "graphics/CALayer.h"
#include "graphics/CATransform3D.h"
#include "graphics/CGContext.h"
#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "uikit/UIApplication.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UIButton.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIPopoverBackgroundView.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UITextField.h"
#include "uikit/UITouch.h"
#include "uikit/UIViewController.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

EventRecorder s_log;

class ContentController : public UIViewController {
    VX_OBJECT(ContentController, UIViewController)
public:
    explicit ContentController(Passkey key)
        : UIViewController(key)
    {
    }
    static Ref<ContentController> init() { return makeController<ContentController>({}, nullptr); }
    void viewWillAppear(bool) override
    {
        s_log.add("willAppear");
        if (colourOnAppearing)
            view()->setBackgroundColor(colourOnAppearing);
    }
    void viewDidAppear(bool) override { s_log.add("didAppear"); }
    void viewWillDisappear(bool) override { s_log.add("willDisappear"); }
    void viewDidDisappear(bool) override { s_log.add("didDisappear"); }
    // Set as the view's background when it is about to appear, as screens that style themselves
    // then do.
    Ref<UIColor> colourOnAppearing;
};

// Notes where its view is, and how much of it the navigation bar covers, when told it will
// appear.
class PlacementProbe : public UIViewController {
    VX_OBJECT(PlacementProbe, UIViewController)
public:
    explicit PlacementProbe(Passkey key)
        : UIViewController(key)
    {
    }
    static Ref<PlacementProbe> init() { return makeController<PlacementProbe>({}, nullptr); }
    void viewWillAppear(bool) override
    {
        auto navigation = navigationController();
        CGFloat barBottom = navigation ? CGRectGetMaxY(navigation->navigationBar()->frame()) : 0;
        s_log.add(std::string("willAppear ")
                      .append(view()->window() ? "in window" : "off window")
                      .append(" bar ")
                      .append(std::to_string(int(barBottom))));
    }
    void viewDidAppear(bool) override { s_log.add("didAppear"); }
};

class PopoverDelegate : public NSObject, public UIPopoverControllerDelegate {
    VX_OBJECT(PopoverDelegate, NSObject)
public:
    explicit PopoverDelegate(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<PopoverDelegate> init() { return make<PopoverDelegate>(); }
    bool popoverControllerShouldDismissPopover(const Ref<UIPopoverController>&) override
    {
        s_log.add("should dismiss");
        return allow;
    }
    void popoverControllerDidDismissPopover(const Ref<UIPopoverController>&) override { s_log.add("did dismiss"); }
    bool allow { false };
};

// Moves a popover's anchor, when the interface turns, to where a view now lies in another view.
class RepositioningDelegate : public NSObject, public UIPopoverControllerDelegate {
    VX_OBJECT(RepositioningDelegate, NSObject)
public:
    explicit RepositioningDelegate(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<RepositioningDelegate> follow(Ref<UIView> moving, Ref<UIView> in)
    {
        auto delegate = make<RepositioningDelegate>();
        delegate->m_moving = std::move(moving);
        delegate->m_in = std::move(in);
        return delegate;
    }
    void popoverControllerWillRepositionPopoverToRectInView(
        const Ref<UIPopoverController>&, CGRect& rect, Ref<UIView>& view) override
    {
        rect = m_moving->convertRectToView(m_moving->bounds(), m_in);
        view = m_in;
    }

private:
    Ref<UIView> m_moving;
    Ref<UIView> m_in;
};

// Records touches that get through.
class TouchRecorder : public UIView {
    VX_OBJECT(TouchRecorder, UIView)
public:
    explicit TouchRecorder(Passkey key)
        : UIView(key)
    {
    }
    static Ref<TouchRecorder> initWithFrame(CGRect f, std::string note = "passthrough touched")
    {
        auto view = makeView<TouchRecorder>(f);
        view->m_note = std::move(note);
        return view;
    }
    void touchesBegan(const UITouchSet&, const Ref<UIEvent>&) override { s_log.add(m_note); }
    void touchesEnded(const UITouchSet&, const Ref<UIEvent>&) override { }

private:
    std::string m_note;
};

// The brightness of a point of a window rendering.
int brightnessAt(const Ref<UIImage>& image, CGPoint point)
{
    return ImagePixels(image).at(point).brightness();
}

// A small image of one colour, for a pattern.
Ref<UIImage> solidImage(CGFloat red, CGFloat green, CGFloat blue)
{
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(4, 4), true, 1);
    CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), red, green, blue, 1);
    CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, 4, 4));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

} // namespace

class UIPopoverControllerTest : public HostedWindowTest {
protected:
    void SetUp() override
    {
        HostedWindowTest::SetUp();
        s_log.take();
    }
    // A key window whose root screen, which turns with the interface, holds a 44-point button
    // that keeps to the screen's top-right corner.
    struct TurningScreen {
        Ref<UIWindow> window;
        Ref<UIViewController> root;
        Ref<UIView> button;
    };
    TurningScreen makeTurningScreen()
    {
        TurningScreen screen { makeKeyWindow(), UIViewController::init(), nullptr };
        screen.window->setRootViewController(screen.root);
        screen.button = UIView::initWithFrame(CGRectMake(700, 30, 44, 44));
        screen.button->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
        screen.root->view()->addSubview(screen.button);
        return screen;
    }
};

TEST_F(UIPopoverControllerTest, PlacesMovesAndDismissesOnlyTellingUserChoices)
{
    auto window = makeKeyWindow();
    auto host = UIView::initWithFrame(window->bounds());
    window->addSubview(host);
    auto passthrough = TouchRecorder::initWithFrame(CGRectMake(700, 0, 68, 44));
    host->addSubview(passthrough);

    auto content = ContentController::init();
    content->setPreferredContentSize(CGSizeMake(320, 300));
    auto popover = UIPopoverController::initWithContentViewController(content);
    auto delegate = PopoverDelegate::init();
    popover->setDelegate(delegate.get(), delegate);
    popover->setPassthroughViews({ passthrough });

    struct Case {
        CGRect anchor;
        UIPopoverArrowDirection permitted;
        UIPopoverArrowDirection expected;
    };
    const Case cases[] = {
        { CGRectMake(300, 20, 44, 44), UIPopoverArrowDirectionAny, UIPopoverArrowDirectionUp },
        { CGRectMake(300, 950, 44, 44), UIPopoverArrowDirectionAny, UIPopoverArrowDirectionDown },
        { CGRectMake(20, 500, 44, 44), UIPopoverArrowDirectionLeft | UIPopoverArrowDirectionRight,
            UIPopoverArrowDirectionLeft },
        { CGRectMake(700, 500, 44, 44), UIPopoverArrowDirectionLeft | UIPopoverArrowDirectionRight,
            UIPopoverArrowDirectionRight },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(c.anchor, host, c.permitted, true);
        EXPECT_TRUE(popover->isPopoverVisible());
        EXPECT_EQ(c.expected, popover->popoverArrowDirection());
        CGRect frame = popover->popoverFrame();
        EXPECT_EQ(320, frame.size.width);
        EXPECT_FALSE(CGRectIntersectsRect(frame, c.anchor)) << NSStringFromCGRect(frame);
        EXPECT_TRUE(CGRectContainsRect(window->bounds(), frame));
    }
    m_clock.advance(UIViewControllerTransitionDuration);
    EXPECT_THAT(s_log.take(), ElementsAre("willAppear", "didAppear")) << "moving is not appearing again";

    // Touches on passthrough views go through; elsewhere they ask the delegate.
    UIApplicationHost::tap(CGPointMake(720, 20));
    UIApplicationHost::tap(CGPointMake(100, 100));
    drainAll();
    EXPECT_THAT(s_log.take(), ElementsAre("passthrough touched", "should dismiss"));
    EXPECT_TRUE(popover->isPopoverVisible());

    delegate->allow = true;
    UIApplicationHost::tap(CGPointMake(100, 100));
    EXPECT_THAT(s_log.take(), ElementsAre("should dismiss", "willDisappear"));
    m_clock.advance(UIViewControllerTransitionDuration);
    EXPECT_THAT(s_log.take(), ElementsAre("didDisappear", "did dismiss"));
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(nullptr, content->view()->superview());

    // Dismissing in code does not reach the delegate. Dismissed before it finished appearing,
    // the content never claims to have appeared.
    popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
        CGRectMake(300, 20, 44, 44), host, UIPopoverArrowDirectionAny, false);
    popover->dismissPopoverAnimated(false);
    drainAll();
    EXPECT_THAT(s_log.take(), ElementsAre("willAppear", "willDisappear", "didDisappear"));
}

// A popover is not under the status bar: its content is in place in the window when it hears it
// will appear, so what it sets up then (a table inset below the navigation bar) fits the panel.
TEST_F(UIPopoverControllerTest, ContentIsInPlaceWhenToldItWillAppear)
{
    auto window = makeKeyWindow();
    auto host = UIView::initWithFrame(window->bounds());
    window->addSubview(host);
    auto first = PlacementProbe::init();
    auto popover
        = UIPopoverController::initWithContentViewController(UINavigationController::initWithRootViewController(first));
    popover->setPopoverContentSize(CGSizeMake(320, 500));
    popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
        CGRectMake(0, 20, 44, 44), host, UIPopoverArrowDirectionAny, true);
    EXPECT_THAT(s_log.take(), ElementsAre("willAppear in window bar 44"));
    m_clock.advance(UIViewControllerTransitionDuration);
    EXPECT_THAT(s_log.take(), ElementsAre("didAppear"));

    // Content swapped in while the popover shows arrives the same way.
    auto second = PlacementProbe::init();
    popover->setContentViewControllerAnimated(UINavigationController::initWithRootViewController(second), false);
    EXPECT_THAT(s_log.take(), ElementsAre("willAppear in window bar 44", "didAppear"));
    popover->dismissPopoverAnimated(false);
    drainAll();
}

// The keyboard coming up moves the panel clear of it, on the same side of its anchor, and
// shortens it when it cannot fit otherwise; the keyboard going down puts it back.
TEST_F(UIPopoverControllerTest, StaysClearOfTheKeyboard)
{
    UIKeyboard::resetForTesting();
    auto window = makeKeyWindow();
    auto host = UIView::initWithFrame(window->bounds());
    window->addSubview(host);
    auto field = UITextField::initWithFrame(CGRectMake(10, 100, 200, 30));
    host->addSubview(field);
    auto content = ContentController::init();
    content->setPreferredContentSize(CGSizeMake(320, 500));
    auto popover = UIPopoverController::initWithContentViewController(content);
    popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
        CGRectMake(300, 950, 44, 44), host, UIPopoverArrowDirectionAny, false);
    drainAll();
    CGRect placed = popover->popoverFrame();
    ASSERT_EQ(UIPopoverArrowDirectionDown, popover->popoverArrowDirection());

    struct Case {
        const char* name;
        CGFloat accessoryHeight;
        CGRect expected;
    } cases[] = {
        // The keys' top is at 760: the panel slides up to 10 points above it.
        { "keys", 0, CGRectMake(placed.origin.x, 250, 320, 500) },
        // Keys and a 400-point accessory view reach up to 360: from the top margin down to 350.
        { "keys and a tall accessory view", 400, CGRectMake(placed.origin.x, 10, 320, 340) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field->setInputAccessoryView(
            c.accessoryHeight > 0 ? UIView::initWithFrame(CGRectMake(0, 0, 0, c.accessoryHeight)) : nullptr);
        ASSERT_TRUE(field->becomeFirstResponder());
        EXPECT_TRUE(CGRectEqualToRect(popover->popoverFrame(), c.expected))
            << NSStringFromCGRect(popover->popoverFrame());
        EXPECT_TRUE(CGRectEqualToRect(
            content->view()->frame(), CGRectMake(0, 0, c.expected.size.width, c.expected.size.height)));
        EXPECT_EQ(UIPopoverArrowDirectionDown, popover->popoverArrowDirection());
        ASSERT_TRUE(field->resignFirstResponder());
        EXPECT_TRUE(CGRectEqualToRect(popover->popoverFrame(), placed)) << NSStringFromCGRect(popover->popoverFrame());
    }
    popover->dismissPopoverAnimated(false);
    drainAll();
    UIKeyboard::resetForTesting();
}

// A panel hanging below a button near the top of the interface keeps hanging there, its arrow
// at the button, when the keyboard comes up: in landscape, where the keys leave less room than
// the panel asks for, it is shortened to end above them rather than slid up over its button.
TEST_F(UIPopoverControllerTest, KeepsBelowItsButtonAndShortensWhileTheKeyboardIsUp)
{
    UIKeyboard::resetForTesting();
    auto delegate = PlainAppDelegate::init();
    UIApplication::sharedApplication()->setDelegate(delegate);
    auto [window, root, button] = makeTurningScreen();
    root->view()->setBackgroundColor(UIColor::colorWithWhiteAlpha(0.2f, 1));
    auto field = UITextField::initWithFrame(CGRectMake(10, 100, 200, 30));
    root->view()->addSubview(field);
    auto content = ContentController::init();
    content->setPreferredContentSize(CGSizeMake(320, 568));
    content->view()->setBackgroundColor(UIColor::redColor());
    auto popover = UIPopoverController::initWithContentViewController(content);

    struct Case {
        const char* name;
        UIInterfaceOrientation orientation;
        // The interface's height less the keys' (264 points tall upright, 352 sideways) and the
        // 10 points the panel keeps from them.
        CGFloat keyboardTop;
    };
    const Case cases[] = {
        { "landscape right", UIInterfaceOrientationLandscapeRight, 768 - 352 },
        { "landscape left", UIInterfaceOrientationLandscapeLeft, 768 - 352 },
        { "portrait", UIInterfaceOrientationPortrait, 1024 - 264 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        turnInterface(c.orientation);
        popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
            button->bounds(), button, UIPopoverArrowDirectionAny, false);
        drainAll();
        ASSERT_TRUE(field->becomeFirstResponder());
        drainAll();
        auto interface = root->view();
        CGRect buttonPlace = button->convertRectToView(button->bounds(), interface);
        CGRect panel = content->view()->convertRectToView(content->view()->bounds(), interface);
        CGFloat top = CGRectGetMaxY(buttonPlace) + UIPopoverBackgroundView::arrowHeight();
        EXPECT_EQ(UIPopoverArrowDirectionUp, popover->popoverArrowDirection());
        EXPECT_NEAR(CGRectGetMinY(panel), top, 0.5f) << NSStringFromCGRect(panel);
        EXPECT_NEAR(panel.size.height, std::min<CGFloat>(568, c.keyboardTop - 10 - top), 0.5f)
            << NSStringFromCGRect(panel);
        EXPECT_LE(CGRectGetMaxY(panel), c.keyboardTop - 10 + 0.5f) << NSStringFromCGRect(panel);
        EXPECT_FALSE(CGRectIntersectsRect(panel, buttonPlace)) << "covers its button";
        // The arrow is drawn in the gap below the button, in the content's colour.
        ScreenProbe probe;
        CGPoint inArrow = interface->convertPointToView(
            CGPointMake(std::min(CGRectGetMidX(buttonPlace), CGRectGetMaxX(panel) - 21),
                CGRectGetMaxY(buttonPlace) + UIPopoverBackgroundView::arrowHeight() - 3),
            nullptr);
        EXPECT_LE(probe.colourAt(inArrow).distance({ 255, 0, 0 }), 24) << "the arrow";

        ASSERT_TRUE(field->resignFirstResponder());
        drainAll();
        panel = content->view()->convertRectToView(content->view()->bounds(), interface);
        EXPECT_NEAR(CGRectGetMinY(panel), top, 0.5f) << NSStringFromCGRect(panel);
        EXPECT_NEAR(panel.size.height, 568, 0.5f) << "whole again with the keys down";
        popover->dismissPopoverAnimated(false);
        drainAll();
    }
    turnInterface(UIInterfaceOrientationPortrait);
    window->setRootViewController(nullptr);
    UIKeyboard::resetForTesting();
}

// The panel points at its anchor with an arrow in the gap between them, on the side it opens
// on, so the user sees what it belongs to; the arrow goes with the panel.
TEST_F(UIPopoverControllerTest, AnArrowPointsAtTheAnchor)
{
    auto window = makeKeyWindow();
    auto host = UIView::initWithFrame(window->bounds());
    host->setBackgroundColor(UIColor::colorWithWhiteAlpha(0.2f, 1));
    window->addSubview(host);
    auto content = ContentController::init();
    content->setPreferredContentSize(CGSizeMake(320, 300));
    auto popover = UIPopoverController::initWithContentViewController(content);

    struct Case {
        CGRect anchor;
        UIPopoverArrowDirection direction;
        CGPoint inArrow; // halfway across the gap, on the anchor's middle line
        CGPoint besideArrow; // in the gap, 16 points off that line
    };
    const Case cases[] = {
        { CGRectMake(300, 100, 40, 40), UIPopoverArrowDirectionUp, CGPointMake(320, 146.5f), CGPointMake(336, 146.5f) },
        { CGRectMake(300, 900, 40, 40), UIPopoverArrowDirectionDown, CGPointMake(320, 893.5f),
            CGPointMake(304, 893.5f) },
        { CGRectMake(364, 488, 40, 40), UIPopoverArrowDirectionLeft, CGPointMake(410.5f, 508),
            CGPointMake(410.5f, 524) },
        { CGRectMake(600, 488, 40, 40), UIPopoverArrowDirectionRight, CGPointMake(593.5f, 508),
            CGPointMake(593.5f, 492) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(c.anchor, host, c.direction, false);
        ASSERT_EQ(c.direction, popover->popoverArrowDirection());
        auto image = UIApplicationHost::renderKeyWindow();
        EXPECT_GT(brightnessAt(image, c.inArrow), 240);
        EXPECT_LT(brightnessAt(image, c.besideArrow), 80);
    }

    // A button in the window's corner: the panel slides along to stay inside the window, and the
    // arrow moves in from the panel's rounded corner, still under the button.
    popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
        CGRectMake(0, 20, 44, 44), host, UIPopoverArrowDirectionUp, false);
    ASSERT_EQ(10, popover->popoverFrame().origin.x);
    auto image = UIApplicationHost::renderKeyWindow();
    EXPECT_LT(brightnessAt(image, CGPointMake(15, 76)), 80) << "the corner";
    EXPECT_GT(brightnessAt(image, CGPointMake(31, 76)), 240) << "the arrow";

    popover->dismissPopoverAnimated(false);
    drainAll();
    EXPECT_LT(brightnessAt(UIApplicationHost::renderKeyWindow(), cases[3].inArrow), 80);
}

// As the platform draws it, a popover lifts off the screen: a soft shadow around it darkens what
// lies just outside its edges and fades out a little further away.
TEST_F(UIPopoverControllerTest, ThePanelCastsASoftShadow)
{
    auto window = makeKeyWindow();
    auto host = UIView::initWithFrame(window->bounds());
    host->setBackgroundColor(UIColor::colorWithWhiteAlpha(0.6f, 1));
    window->addSubview(host);
    auto content = ContentController::init();
    content->setPreferredContentSize(CGSizeMake(320, 300));
    auto popover = UIPopoverController::initWithContentViewController(content);
    popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
        CGRectMake(364, 488, 40, 40), host, UIPopoverArrowDirectionLeft, false);
    CGRect panel = popover->popoverFrame();
    ASSERT_TRUE(CGRectEqualToRect(panel, CGRectMake(417, 358, 320, 300))) << NSStringFromCGRect(panel);

    ScreenProbe probe;
    const int plain = probe.colourAt(CGPointMake(100, 100)).brightness();
    struct Case {
        const char* side;
        CGPoint outside; // a few points off the edge
        CGPoint away; // 40 points off it
    };
    const Case cases[] = {
        { "right", CGPointMake(740, 508), CGPointMake(777, 508) },
        { "bottom", CGPointMake(577, 661), CGPointMake(577, 698) },
        { "top", CGPointMake(577, 355), CGPointMake(577, 318) },
        { "left, above the arrow", CGPointMake(414, 400), CGPointMake(377, 400) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        EXPECT_LT(probe.colourAt(c.outside).brightness(), plain - 8);
        EXPECT_NEAR(probe.colourAt(c.away).brightness(), plain, 2);
    }
    popover->dismissPopoverAnimated(false);
    drainAll();
    probe.refresh();
    EXPECT_NEAR(probe.colourAt(cases[0].outside).brightness(), plain, 2);
}

// The arrow has the colour of the content where it joins the panel: white over a content with no
// background of its own, the content's colour otherwise, a row's colour where a row meets it, but
// not the colour of a row drawn in perspective elsewhere (its frame does not say where it shows).
TEST_F(UIPopoverControllerTest, TheArrowTakesTheColourOfTheContentBesideIt)
{
    // Turned about its upright middle line and seen close to, so its left half lies behind the eye.
    CATransform3D turned = CATransform3DIdentity;
    turned.m14 = 0.01f;
    auto window = makeKeyWindow();
    auto host = UIView::initWithFrame(window->bounds());
    host->setBackgroundColor(UIColor::colorWithWhiteAlpha(0.5f, 1));
    window->addSubview(host);
    CGRect anchor = CGRectMake(364, 488, 40, 40);
    CGPoint inArrow = CGPointMake(410.5f, 508);

    struct Case {
        const char* name;
        Ref<UIColor> content;
        Ref<UIColor> row;
        bool setOnAppearing;
        int red, green, blue;
        CATransform3D rowTransform = CATransform3DIdentity;
    };
    const Case cases[] = {
        { "no background", nullptr, nullptr, false, 255, 255, 255 },
        { "black content", UIColor::blackColor(), nullptr, false, 0, 0, 0 },
        { "black when appearing", UIColor::blackColor(), nullptr, true, 0, 0, 0 },
        { "translucent content", UIColor::colorWithRedGreenBlueAlpha(0, 0, 0, 0.5f), nullptr, false, 255, 255, 255 },
        { "red row", UIColor::blackColor(), UIColor::colorWithRedGreenBlueAlpha(1, 0, 0, 1), false, 255, 0, 0 },
        { "patterned row", UIColor::blackColor(), UIColor::colorWithPatternImage(solidImage(0, 0.5f, 0)), false, 0, 128,
            0 },
        { "row in perspective", UIColor::blackColor(), UIColor::purpleColor(), false, 0, 0, 0, turned },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto content = ContentController::init();
        content->setPreferredContentSize(CGSizeMake(320, 300));
        if (c.setOnAppearing)
            content->colourOnAppearing = c.content;
        else
            content->view()->setBackgroundColor(c.content);
        if (c.row) {
            // The row the anchor's middle line meets: the panel is centred on it, so 150 down.
            auto row = UIView::initWithFrame(CGRectMake(0, 130, 320, 44));
            row->setBackgroundColor(c.row);
            row->layer()->setTransform(c.rowTransform);
            content->view()->addSubview(row);
        }
        auto popover = UIPopoverController::initWithContentViewController(content);
        popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
            anchor, host, UIPopoverArrowDirectionLeft, false);
        auto pixel = ImagePixels(UIApplicationHost::renderKeyWindow()).at(inArrow);
        EXPECT_NEAR(pixel.red, c.red, 3);
        EXPECT_NEAR(pixel.green, c.green, 3);
        EXPECT_NEAR(pixel.blue, c.blue, 3);
        popover->dismissPopoverAnimated(false);
        drainAll();
    }
}

// A panel pushed up against the top of the screen stops below the status bar while it shows,
// and goes up to the screen's margin while it is hidden.
TEST_F(UIPopoverControllerTest, StaysClearOfTheStatusBar)
{
    auto delegate = PlainAppDelegate::init();
    auto app = UIApplication::sharedApplication();
    auto window = makeKeyWindow();
    auto host = UIView::initWithFrame(window->bounds());
    window->addSubview(host);
    auto content = ContentController::init();
    content->setPreferredContentSize(CGSizeMake(320, 300));
    auto popover = UIPopoverController::initWithContentViewController(content);

    struct Case {
        const char* name;
        bool launched;
        bool hidden;
        CGFloat top;
    };
    const Case cases[] = {
        { "bare window", false, false, 10 },
        { "status bar", true, false, 30 },
        { "status bar hidden", true, true, 10 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.launched && !app->delegate())
            app->setDelegate(delegate);
        app->setStatusBarHidden(c.hidden);
        popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
            CGRectMake(500, 30, 40, 40), host, UIPopoverArrowDirectionRight, false);
        EXPECT_EQ(c.top, popover->popoverFrame().origin.y);
        EXPECT_EQ(UIPopoverArrowDirectionRight, popover->popoverArrowDirection());
        popover->dismissPopoverAnimated(false);
        drainAll();
    }
    app->setStatusBarHidden(false);
}

// A panel keeps inside the margins its popover is given (10 points all round unless set) and
// stands off its anchor by the arrow's reach, which the popover background answers; the arrow
// fills the gap.
TEST_F(UIPopoverControllerTest, KeepsItsMarginsAndStandsOffByTheArrowsReach)
{
    auto window = makeKeyWindow();
    auto host = UIView::initWithFrame(window->bounds());
    host->setBackgroundColor(UIColor::blackColor());
    window->addSubview(host);
    auto content = ContentController::init();
    content->setPreferredContentSize(CGSizeMake(320, 300));
    auto popover = UIPopoverController::initWithContentViewController(content);
    EXPECT_TRUE(UIEdgeInsetsEqualToEdgeInsets(popover->popoverLayoutMargins(), UIEdgeInsetsMake(10, 10, 10, 10)));
    const CGFloat reach = UIPopoverBackgroundView::arrowHeight();
    EXPECT_EQ(reach, 13);
    EXPECT_EQ(UIPopoverBackgroundView::arrowBase(), 26);

    struct Case {
        const char* name;
        UIEdgeInsets margins;
        CGRect anchor;
        UIPopoverArrowDirection direction;
        CGFloat minX, maxX; // where the panel lies across
    };
    const Case cases[] = {
        { "default, at the left edge", UIEdgeInsetsMake(10, 10, 10, 10), CGRectMake(0, 300, 40, 40),
            UIPopoverArrowDirectionUp, 10, 330 },
        { "wide, at the left edge", UIEdgeInsetsMake(30, 40, 50, 60), CGRectMake(30, 300, 40, 40),
            UIPopoverArrowDirectionUp, 40, 360 },
        { "wide, at the right edge", UIEdgeInsetsMake(30, 40, 50, 60), CGRectMake(690, 300, 40, 40),
            UIPopoverArrowDirectionUp, 388, 708 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        popover->setPopoverLayoutMargins(c.margins);
        popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(c.anchor, host, c.direction, false);
        CGRect frame = popover->popoverFrame();
        EXPECT_EQ(CGRectGetMinX(frame), c.minX);
        EXPECT_EQ(CGRectGetMaxX(frame), c.maxX);
        EXPECT_EQ(CGRectGetMinY(frame) - CGRectGetMaxY(c.anchor), reach);
        ScreenProbe probe;
        // The arrow fills the gap on the anchor's side, clear of the panel's corner.
        CGFloat arrowX = std::clamp<CGFloat>(CGRectGetMidX(c.anchor), c.minX + 21, c.maxX - 21);
        EXPECT_GT(probe.colourAt(CGPointMake(arrowX, CGRectGetMaxY(c.anchor) + reach - 2)).brightness(), 240);
        popover->dismissPopoverAnimated(false);
        drainAll();
    }
}

// A showing popover keeps itself (its caller may let go of it) until it is dismissed or until
// the window it shows in goes; then it goes, with its content.
TEST_F(UIPopoverControllerTest, LivesWhileShowingAndGoesWhenDismissedOrWithItsWindow)
{
    for (bool dismissed : { true, false }) {
        SCOPED_TRACE(dismissed ? "dismissed" : "window gone");
        auto window = makeKeyWindow();
        auto host = UIView::initWithFrame(window->bounds());
        window->addSubview(host);
        Weak<UIPopoverController> shown;
        Weak<UIViewController> content;
        {
            auto navigation = UINavigationController::initWithRootViewController(ContentController::init());
            auto popover = UIPopoverController::initWithContentViewController(navigation);
            popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
                CGRectMake(300, 20, 44, 44), host, UIPopoverArrowDirectionAny, true);
            m_clock.advance(UIViewControllerTransitionDuration);
            shown = popover;
            content = navigation;
        }
        drainAll();
        ASSERT_FALSE(shown.expired()) << "a showing popover keeps itself";
        EXPECT_TRUE(shown.lock()->isPopoverVisible());
        if (dismissed) {
            shown.lock()->dismissPopoverAnimated(true);
            m_clock.advance(UIViewControllerTransitionDuration);
        } else {
            host = nullptr;
            window = nullptr;
        }
        drainAll();
        EXPECT_TRUE(shown.expired());
        EXPECT_TRUE(content.expired());
        s_log.take();
    }
}

// A popover dismissed while its content (or a screen inside it) has a screen presented takes that
// screen down with it, animated or not, and so does one presented while the popover closes:
// nothing stays in the window that no one can reach and that no longer turns with the interface.
TEST_F(UIPopoverControllerTest, ADismissedPopoverTakesDownWhatItsContentPresented)
{
    struct Case {
        const char* name;
        bool animated;
        bool fromInner; // presented by the screen on top of the content's navigation
        bool whileClosing; // presented once the popover's animated close has begun
    };
    const Case cases[] = {
        { "by the content", false, false, false },
        { "by the content, animated", true, false, false },
        { "by a screen inside it", false, true, false },
        { "by a screen inside it, animated", true, true, false },
        { "by the content while the popover closes", true, false, true },
        { "by a screen inside it while the popover closes", true, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [window, root, anchor] = makeTurningScreen();
        Weak<UIViewController> sheet;
        {
            auto navigation = UINavigationController::initWithRootViewController(ContentController::init());
            auto popover = UIPopoverController::initWithContentViewController(navigation);
            popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
                anchor->bounds(), anchor, UIPopoverArrowDirectionAny, false);
            drainAll();
            auto presented = UIViewController::init();
            presented->setModalPresentationStyle(UIModalPresentationFormSheet);
            Ref<UIViewController> presenter = c.fromInner ? navigation->topViewController() : navigation;
            if (c.whileClosing) {
                popover->dismissPopoverAnimated(c.animated);
                m_clock.advance(UIViewControllerTransitionDuration / 3);
            }
            presenter->presentViewControllerAnimatedCompletion(presented, false, nullptr);
            drainAll();
            ASSERT_TRUE(presented->view()->window());
            sheet = presented;
            if (!c.whileClosing)
                popover->dismissPopoverAnimated(c.animated);
            m_clock.advance(UIViewControllerTransitionDuration);
            drainAll();
            EXPECT_FALSE(presented->view()->window()) << "the presented screen stays in the window";
            EXPECT_FALSE(navigation->presentedViewController());
            EXPECT_FALSE(navigation->topViewController()->presentedViewController());
        }
        drainAll();
        EXPECT_TRUE(sheet.expired()) << "the presented screen outlives its popover";
        window->setRootViewController(nullptr);
        s_log.take();
    }
}

// A popover showing when the interface turns turns with it and stands again beside its anchor
// (here a button that keeps to the interface's top-right corner) in the turned interface, below
// the status bar; its content draws there, with the arrow pointing at the anchor, and a tap on
// the content reaches it.
TEST_F(UIPopoverControllerTest, TurnsWithTheInterfaceAndStaysBesideItsAnchor)
{
    auto delegate = PlainAppDelegate::init();
    UIApplication::sharedApplication()->setDelegate(delegate);
    auto [window, root, anchor] = makeTurningScreen();
    root->view()->setBackgroundColor(UIColor::colorWithWhiteAlpha(0.2f, 1));
    auto content = ContentController::init();
    content->setPreferredContentSize(CGSizeMake(320, 300));
    content->view()->setBackgroundColor(UIColor::redColor());
    content->view()->addSubview(TouchRecorder::initWithFrame(CGRectMake(0, 0, 320, 300), "row touched"));
    auto popover = UIPopoverController::initWithContentViewController(content);
    popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
        anchor->bounds(), anchor, UIPopoverArrowDirectionAny, false);
    drainAll();
    s_log.take();

    struct Case {
        const char* name;
        UIInterfaceOrientation orientation;
        bool presentedAfterTheTurn;
    };
    const Case cases[] = {
        { "landscape right", UIInterfaceOrientationLandscapeRight, false },
        { "upside down", UIInterfaceOrientationPortraitUpsideDown, false },
        { "landscape left", UIInterfaceOrientationLandscapeLeft, false },
        { "portrait", UIInterfaceOrientationPortrait, false },
        { "presented in landscape", UIInterfaceOrientationLandscapeRight, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.presentedAfterTheTurn) {
            popover->dismissPopoverAnimated(false);
            drainAll();
        }
        turnInterface(c.orientation);
        if (c.presentedAfterTheTurn) {
            popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
                anchor->bounds(), anchor, UIPopoverArrowDirectionAny, false);
            drainAll();
            s_log.take();
        }
        ASSERT_TRUE(popover->isPopoverVisible());
        // Where things lie in the interface: the root view's coordinates.
        auto interface = root->view();
        CGRect anchorPlace = anchor->convertRectToView(anchor->bounds(), interface);
        CGRect panel = content->view()->convertRectToView(content->view()->bounds(), interface);
        EXPECT_NEAR(panel.size.width, 320, 0.5f) << "upright in the interface: " << NSStringFromCGRect(panel);
        EXPECT_NEAR(panel.size.height, 300, 0.5f);
        EXPECT_EQ(UIPopoverArrowDirectionUp, popover->popoverArrowDirection());
        EXPECT_NEAR(CGRectGetMinY(panel), CGRectGetMaxY(anchorPlace) + UIPopoverBackgroundView::arrowHeight(), 0.5f)
            << "below the anchor at " << NSStringFromCGRect(anchorPlace) << ": " << NSStringFromCGRect(panel);
        EXPECT_TRUE(CGRectContainsRect(CGRectInset(interface->bounds(), 9.5f, 9.5f), panel))
            << NSStringFromCGRect(panel) << " in " << NSStringFromCGRect(interface->bounds());
        EXPECT_GE(CGRectGetMinY(panel), 19.5f) << "clear of the status bar";

        // Drawn there: the content fills the panel and the arrow is in the gap below the anchor.
        ScreenProbe probe;
        CGRect shown = ScreenProbe::frameInWindow(content->view());
        EXPECT_GE(probe.pixelsOfColour(CGRectInset(shown, 12, 12), { 255, 0, 0 }),
            size_t(0.95 * (shown.size.width - 24) * (shown.size.height - 24)));
        CGPoint inArrow = interface->convertPointToView(
            CGPointMake(std::min(CGRectGetMidX(anchorPlace), CGRectGetMaxX(panel) - 21),
                CGRectGetMaxY(anchorPlace) + UIPopoverBackgroundView::arrowHeight() - 3),
            nullptr);
        EXPECT_LE(probe.colourAt(inArrow).distance({ 255, 0, 0 }), 24) << "the arrow";

        // A tap at the content's middle reaches it.
        UIApplicationHost::tap(CGPointMake(CGRectGetMidX(shown), CGRectGetMidY(shown)));
        EXPECT_THAT(s_log.take(), ElementsAre("row touched"));
        EXPECT_TRUE(popover->isPopoverVisible());
    }
    popover->dismissPopoverAnimated(false);
    drainAll();
    window->setRootViewController(nullptr);
}

// A popover presented from a rectangle of a view keeps that rectangle of that view when the
// interface turns, unless its delegate moves it: here to where a button that keeps to the
// interface's top-right corner has gone.
TEST_F(UIPopoverControllerTest, TheDelegateMayMoveTheAnchorWhenTheInterfaceTurns)
{
    auto [window, root, button] = makeTurningScreen();
    auto follower = RepositioningDelegate::follow(button, root->view());

    struct Case {
        const char* name;
        bool delegated;
        CGRect anchor; // in the turned interface
    };
    const Case cases[] = {
        { "the same rectangle", false, CGRectMake(700, 30, 44, 44) },
        { "moved by the delegate", true, CGRectMake(956, 30, 44, 44) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto content = ContentController::init();
        content->setPreferredContentSize(CGSizeMake(320, 300));
        auto popover = UIPopoverController::initWithContentViewController(content);
        if (c.delegated)
            popover->setDelegate(follower.get(), follower);
        popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
            button->frame(), root->view(), UIPopoverArrowDirectionUp, false);
        drainAll();
        turnInterface(UIInterfaceOrientationLandscapeLeft);
        CGRect panel = content->view()->convertRectToView(content->view()->bounds(), root->view());
        EXPECT_NEAR(CGRectGetMinY(panel), CGRectGetMaxY(c.anchor) + UIPopoverBackgroundView::arrowHeight(), 0.5f)
            << NSStringFromCGRect(panel);
        EXPECT_LE(CGRectGetMinX(panel), CGRectGetMidX(c.anchor)) << NSStringFromCGRect(panel);
        EXPECT_GE(CGRectGetMaxX(panel), CGRectGetMidX(c.anchor)) << NSStringFromCGRect(panel);
        popover->dismissPopoverAnimated(false);
        turnInterface(UIInterfaceOrientationPortrait);
        s_log.take();
    }
    window->setRootViewController(nullptr);
}

// A popover never lies over what it was presented from, and one hanging below a navigation bar's
// button (or standing above a toolbar's) keeps off the bars, in each orientation of the
// interface, with the keyboard down and up: it keeps its side of the anchor and its arrow, and
// is shortened where the keys leave too little room. One opened beside a marker keeps its side
// of the marker.
TEST_F(UIPopoverControllerTest, CoversNeitherItsAnchorNorTheBarsInAnyOrientation)
{
    UIKeyboard::resetForTesting();
    auto delegate = PlainAppDelegate::init();
    UIApplication::sharedApplication()->setDelegate(delegate);
    auto window = makeKeyWindow();
    auto screen = UIViewController::init();
    auto navigation = UINavigationController::initWithRootViewController(screen);
    window->setRootViewController(navigation);
    auto barButton = [] {
        auto button = UIButton::buttonWithType(UIButtonTypeSystem);
        button->setFrame(CGRectMake(0, 0, 30, 30));
        return button;
    };
    auto menu = barButton(), bookmarks = barButton(), settings = barButton();
    screen->navigationItem()->setLeftBarButtonItem(UIBarButtonItem::initWithCustomView(menu));
    screen->navigationItem()->setRightBarButtonItem(UIBarButtonItem::initWithCustomView(bookmarks));
    screen->setToolbarItems({ UIBarButtonItem::initWithBarButtonSystemItemTargetAction(
                                  UIBarButtonSystemItemFlexibleSpace, nullptr, nullptr),
        UIBarButtonItem::initWithCustomView(settings) });
    navigation->setToolbarHidden(false);
    auto field = UITextField::initWithFrame(CGRectMake(200, 300, 200, 30));
    screen->view()->addSubview(field);
    auto content = ContentController::init();
    content->setPreferredContentSize(CGSizeMake(320, 568));
    content->view()->setBackgroundColor(UIColor::redColor());
    auto popover = UIPopoverController::initWithContentViewController(content);

    // A screen with bars keeps its popovers clear of them: below the navigation bar and above
    // the toolbar.
    popover->setPopoverLayoutMargins(UIEdgeInsetsMake(64, 10, 44, 10));

    struct Anchor {
        const char* name;
        Ref<UIView> button; // null: a marker's 40-point square this far left of the right edge
        CGFloat fromRight;
        UIPopoverArrowDirection permitted;
    };
    const Anchor anchors[] = {
        { "menu button", menu, 0, UIPopoverArrowDirectionAny },
        { "bookmarks button", bookmarks, 0, UIPopoverArrowDirectionAny },
        { "settings button", settings, 0, UIPopoverArrowDirectionAny },
        { "marker, opening to its left", nullptr, 100, UIPopoverArrowDirectionRight },
        // Too near the edge for the whole panel on its right: it is narrowed there.
        { "marker, opening to its right", nullptr, 250, UIPopoverArrowDirectionLeft },
    };
    const std::pair<const char*, UIInterfaceOrientation> orientations[] = {
        { "portrait", UIInterfaceOrientationPortrait },
        { "landscape right", UIInterfaceOrientationLandscapeRight },
        { "upside down", UIInterfaceOrientationPortraitUpsideDown },
        { "landscape left", UIInterfaceOrientationLandscapeLeft },
    };
    for (const auto& [orientationName, orientation] : orientations) {
        turnInterface(orientation);
        for (const auto& anchor : anchors) {
            for (bool keyboard : { false, true }) {
                std::string name = std::string(orientationName) + ", " + anchor.name
                    + (keyboard ? ", keyboard up" : ", keyboard down");
                SCOPED_TRACE(name);
                auto interface = screen->view();
                CGRect bounds = interface->bounds();
                CGRect rect = anchor.button
                    ? anchor.button->convertRectToView(anchor.button->bounds(), interface)
                    : CGRectMake(CGRectGetMaxX(bounds) - anchor.fromRight, CGRectGetMidY(bounds), 40, 40);
                popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
                    rect, interface, anchor.permitted, false);
                drainAll();
                UIPopoverArrowDirection side = popover->popoverArrowDirection();
                if (keyboard) {
                    ASSERT_TRUE(field->becomeFirstResponder());
                    drainAll();
                }
                for (const auto& offender : ScreenUsability::popoversOverAnchorsOrBars(window, name, orientationName))
                    ADD_FAILURE() << ScreenUsability::describe(offender);
                EXPECT_EQ(side, popover->popoverArrowDirection()) << "keeps its side of the anchor";
                CGRect panel = content->view()->convertRectToView(content->view()->bounds(), interface);
                EXPECT_GE(panel.size.height, 100) << NSStringFromCGRect(panel);
                EXPECT_GE(panel.size.width, 100) << NSStringFromCGRect(panel);
                // The arrow is drawn in the gap beside the anchor, in the content's colour, unless the
                // keys lie over the anchor.
                CGRect keys = keyboard ? interface->convertRectFromView(UIKeyboard::frame(), nullptr) : CGRectNull;
                bool anchorUnderTheKeys = !CGRectIsNull(keys) && CGRectIntersectsRect(keys, rect);
                const CGFloat reach = UIPopoverBackgroundView::arrowHeight();
                CGFloat across = std::clamp(CGRectGetMidX(rect), CGRectGetMinX(panel) + 21, CGRectGetMaxX(panel) - 21);
                CGFloat down = std::clamp(CGRectGetMidY(rect), CGRectGetMinY(panel) + 21, CGRectGetMaxY(panel) - 21);
                CGPoint inArrow = side == UIPopoverArrowDirectionUp
                    ? CGPointMake(across, CGRectGetMaxY(rect) + reach - 3)
                    : side == UIPopoverArrowDirectionDown ? CGPointMake(across, CGRectGetMinY(rect) - reach + 3)
                    : side == UIPopoverArrowDirectionLeft ? CGPointMake(CGRectGetMaxX(rect) + reach - 3, down)
                                                          : CGPointMake(CGRectGetMinX(rect) - reach + 3, down);
                ScreenProbe probe;
                if (!anchorUnderTheKeys) {
                    EXPECT_LE(
                        probe.colourAt(interface->convertPointToView(inArrow, nullptr)).distance({ 255, 0, 0 }), 24)
                        << "the arrow, panel " << NSStringFromCGRect(panel) << " anchor " << NSStringFromCGRect(rect);
                }
                if (keyboard) {
                    ASSERT_TRUE(field->resignFirstResponder());
                    drainAll();
                }
                popover->dismissPopoverAnimated(false);
                drainAll();
            }
        }
    }
    turnInterface(UIInterfaceOrientationPortrait);
    window->setRootViewController(nullptr);
    UIKeyboard::resetForTesting();
}
