#include "testing/EventRecorder.h"
#include "testing/HostedWindow.h"

#include "foundation/NSLocale.h"
#include "foundation/NSTimeZone.h"
#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "testing/GoldenImage.h"
#include "testing/ImagePixels.h"
#include "testing/LogCapture.h"
#include "testing/SometimesBarView.h"
#include "uikit/UIActivityIndicatorView.h"
#include "uikit/UIApplication.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UIPageControl.h"
#include "uikit/UIProgressView.h"
#include "uikit/UIScreen.h"
#include "uikit/UISearchBar.h"
#include "uikit/UISegmentedControl.h"
#include "uikit/UIStepper.h"
#include "uikit/UISwitch.h"
#include "uikit/UITextField.h"
#include "uikit/UIViewController.h"

#include "graphics/CGContext.h"
#include "graphics/CGImage.h"
#include "graphics/CoreText.h"
#include "graphics/NSAttributedString.h"
#include "graphics/NSString+Drawing.h"
#include "graphics/UIFont.h"
#include "uikit/UITextView.h"
#include "uikit/UIViewDrawnText.h"
#include "vxbuild/TestPaths.h"

#include <cmath>

namespace {

// Draws a filled circle and counts its drawRect calls.
class DiscView : public UIView {
    VX_OBJECT(DiscView, UIView)
public:
    explicit DiscView(Passkey key)
        : UIView(key)
    {
    }
    static Ref<DiscView> initWithFrame(CGRect frame) { return makeView<DiscView>(frame); }
    void drawRect(CGRect) override
    {
        ++draws;
        auto c = UIGraphicsGetCurrentContext();
        CGContextSetRGBFillColor(c, 0, 0.6f, 0, 1);
        CGContextFillEllipseInRect(c, CGRectInset(bounds(), 2, 2));
    }
    int draws { 0 };
};

// Asks to be drawn again from inside its own drawRect, as an animating view does, up to a cap
// so that a display cycle that serves such a request at once still ends.
class AnimatingView : public UIView {
    VX_OBJECT(AnimatingView, UIView)
public:
    explicit AnimatingView(Passkey key)
        : UIView(key)
    {
    }
    static Ref<AnimatingView> initWithFrame(CGRect frame) { return makeView<AnimatingView>(frame); }
    void drawRect(CGRect) override
    {
        ++draws;
        UIColor::blueColor()->setFill();
        UIRectFill(bounds());
        if (draws < 500)
            setNeedsDisplay();
    }
    int draws { 0 };
};

// A container with no drawing of its own.
class TallContainer : public UIView {
    VX_OBJECT(TallContainer, UIView)
public:
    explicit TallContainer(Passkey key)
        : UIView(key)
    {
    }
    static Ref<TallContainer> initWithFrame(CGRect frame) { return makeView<TallContainer>(frame); }
};

// Draws nothing of its own through the default drawRect, and notes the largest bitmap (in
// pixels) it was ever asked to draw into.
class BitmapNotingContainer : public UIView {
    VX_OBJECT(BitmapNotingContainer, UIView)
public:
    explicit BitmapNotingContainer(Passkey key)
        : UIView(key)
    {
    }
    static Ref<BitmapNotingContainer> initWithFrame(CGRect frame) { return makeView<BitmapNotingContainer>(frame); }
    void drawRect(CGRect rect) override
    {
        UIView::drawRect(rect);
        auto c = UIGraphicsGetCurrentContext();
        largestBitmap = std::max(largestBitmap, CGBitmapContextGetWidth(c) * CGBitmapContextGetHeight(c));
    }
    size_t largestBitmap { 0 };
};

// Runs the default drawRect first, then draws a bar along its top edge.
class SuperThenBarView : public UIView {
    VX_OBJECT(SuperThenBarView, UIView)
public:
    explicit SuperThenBarView(Passkey key)
        : UIView(key)
    {
    }
    static Ref<SuperThenBarView> initWithFrame(CGRect frame) { return makeView<SuperThenBarView>(frame); }
    void drawRect(CGRect rect) override
    {
        UIView::drawRect(rect);
        UIColor::redColor()->setFill();
        UIRectFill(CGRectMake(20, 0, 10, 2));
    }
};

// Draws a line of text, as many of the application's own views do.
class TextLineView : public UIView {
    VX_OBJECT(TextLineView, UIView)
public:
    explicit TextLineView(Passkey key)
        : UIView(key)
    {
    }
    static Ref<TextLineView> initWithFrame(CGRect frame) { return makeView<TextLineView>(frame); }
    void drawRect(CGRect) override { NSString_Drawing::drawAtPoint("Search flights", CGPointMake(4, 4), Value()); }
};

// Draws "LHR 10:45" in one of the ways views draw their own text: at a point, wrapped and
// centred in a rect, or as a line of the text system (upright around its baseline in a context
// flipped for it).
class CodeAndTimeView : public UIView {
    VX_OBJECT(CodeAndTimeView, UIView)
public:
    enum class Way { AtPoint, CentredInRect, TextLine };
    explicit CodeAndTimeView(Passkey key)
        : UIView(key)
    {
    }
    static Ref<CodeAndTimeView> initWithFrame(CGRect frame, Way way)
    {
        auto view = makeView<CodeAndTimeView>(frame);
        view->m_way = way;
        return view;
    }
    void drawRect(CGRect) override
    {
        auto font = UIFont::fontWithNameSize("Helvetica", 20);
        Value attributes = Value::dictionary({ { Value(NSFontAttributeName), Value(font) } });
        switch (m_way) {
        case Way::AtPoint:
            NSString_Drawing::drawAtPoint("LHR 10:45", CGPointMake(30, 10), attributes);
            break;
        case Way::CentredInRect:
            NSString_Drawing::drawInRectWithFont(
                "LHR 10:45", CGRectMake(0, 10, 200, 30), font, NSLineBreakByWordWrapping, NSTextAlignmentCenter);
            break;
        case Way::TextLine: {
            auto c = UIGraphicsGetCurrentContext();
            CGContextSaveGState(c);
            CGContextTranslateCTM(c, 0, bounds().size.height);
            CGContextScaleCTM(c, 1, -1);
            // The baseline 30 points from the view's top.
            CGContextSetTextPosition(c, 30, bounds().size.height - 30);
            CTLineDraw(
                CTLineCreateWithAttributedString(NSAttributedString::initWithString("LHR 10:45", attributes)), c);
            CGContextRestoreGState(c);
            break;
        }
        }
    }

private:
    Way m_way = Way::AtPoint;
};

class RenderTest : public HostedWindowTest {
protected:
    void SetUp() override
    {
        HostedWindowTest::SetUp();
        m_savedScale = UIGraphicsScreenScale();
        UIGraphicsSetScreenScale(1);
        UIScreen::mainScreen()->setSizeForTesting(CGSizeMake(160, 120));
    }
    void TearDown() override
    {
        UIGraphicsSetScreenScale(m_savedScale);
        HostedWindowTest::TearDown();
    }
    CGFloat m_savedScale { 1 };
};

} // namespace

TEST_F(RenderTest, ControlsAndTheStatusBarDrawThemselves)
{
    NSTimeZone::setDefaultTimeZoneForTesting("UTC");
    NSLocale::setCurrentLocaleForTesting("en_US");
    UIScreen::mainScreen()->setSizeForTesting(CGSizeMake(320, 240));
    auto delegate = PlainAppDelegate::init();
    UIApplicationHost::launchWithDelegate(delegate);
    auto window = UIWindow::initWithFrame(UIScreen::mainScreen()->bounds());
    auto root = UIViewController::init();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto view = root->view();
    view->setBackgroundColor(UIColor::colorWithWhiteAlpha(0.85f, 1));

    auto on = UISwitch::initWithFrame(CGRectMake(10, 30, 0, 0));
    on->setOn(true);
    auto off = UISwitch::initWithFrame(CGRectMake(70, 30, 0, 0));
    auto stepper = UIStepper::initWithFrame(CGRectMake(130, 30, 94, 29));
    auto segments = UISegmentedControl::initWithItems({ "Map", "Hybrid", "Sat" });
    segments->setFrame(CGRectMake(10, 70, 200, 29));
    segments->setSelectedSegmentIndex(1);
    segments->setEnabledForSegmentAtIndex(false, 2);
    auto pages = UIPageControl::initWithFrame(CGRectMake(220, 62, 90, 37));
    pages->setNumberOfPages(4);
    pages->setCurrentPage(1);
    auto spinner = UIActivityIndicatorView::initWithActivityIndicatorStyle(UIActivityIndicatorViewStyleGray);
    spinner->setFrame(CGRectMake(240, 30, 20, 20));
    spinner->startAnimating();
    auto progress = UIProgressView::initWithProgressViewStyle(UIProgressViewStyleDefault);
    progress->setFrame(CGRectMake(10, 110, 300, 2));
    progress->setProgressAnimated(0.4f, false);
    auto search = UISearchBar::initWithFrame(CGRectMake(0, 120, 320, 44));
    search->setText("KES12");
    auto field = UITextField::initWithFrame(CGRectMake(10, 175, 140, 30));
    field->setBorderStyle(UITextBorderStyleRoundedRect);
    field->setPlaceholder("Flight");
    for (auto& v : std::vector<Ref<UIView>> { on, off, stepper, segments, pages, spinner, progress, search, field })
        view->addSubview(v);

    auto image = UIApplicationHost::renderKeyWindow();
    ASSERT_TRUE(image);
    EXPECT_TRUE(GoldenImage::matches(image->CGImage(), std::string(VX_TEST_DIR "/golden/controls.png"), 8));

    // The light-content style and hiding the status bar change the picture; the rendering itself
    // is the same every time.
    auto png = [](const Ref<UIImage>& i) { return *CGImageEncodePNG(i->CGImage()); };
    auto shown = png(image);
    EXPECT_EQ(png(UIApplicationHost::renderKeyWindow()), shown);
    UIApplication::sharedApplication()->setStatusBarStyle(UIStatusBarStyleLightContent);
    auto light = png(UIApplicationHost::renderKeyWindow());
    UIApplication::sharedApplication()->setStatusBarHidden(true);
    auto hidden = png(UIApplicationHost::renderKeyWindow());
    EXPECT_NE(light, shown);
    EXPECT_NE(hidden, shown);
    EXPECT_NE(hidden, light);
    NSTimeZone::resetForTesting();
    NSLocale::resetForTesting();
}

// The status bar's frame is where the host draws it, in every orientation, and empty when no
// status bar is drawn.
TEST_F(RenderTest, TheStatusBarIsDrawnWithinItsFrame)
{
    UIScreen::mainScreen()->setSizeForTesting(CGSizeMake(320, 240));
    EXPECT_TRUE(CGRectIsEmpty(UIApplication::sharedApplication()->statusBarFrame())) << "a bare window has none";
    auto delegate = PlainAppDelegate::init();
    UIApplicationHost::launchWithDelegate(delegate);
    auto app = UIApplication::sharedApplication();
    auto window = UIWindow::initWithFrame(UIScreen::mainScreen()->bounds());
    window->setRootViewController(UIViewController::init());
    window->makeKeyAndVisible();
    window->rootViewController()->view()->setBackgroundColor(UIColor::whiteColor());

    struct Case {
        UIInterfaceOrientation orientation;
        CGRect frame;
    };
    const Case cases[] = {
        { UIInterfaceOrientationPortrait, CGRectMake(0, 0, 320, 20) },
        { UIInterfaceOrientationPortraitUpsideDown, CGRectMake(0, 220, 320, 20) },
        { UIInterfaceOrientationLandscapeLeft, CGRectMake(0, 0, 20, 240) },
        { UIInterfaceOrientationLandscapeRight, CGRectMake(300, 0, 20, 240) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        app->setStatusBarOrientation(c.orientation);
        EXPECT_TRUE(CGRectEqualToRect(app->statusBarFrame(), c.frame)) << NSStringFromCGRect(app->statusBarFrame());
        // The screen scale is 1 here: a point per pixel.
        ImagePixels pixels(UIApplicationHost::renderKeyWindow());
        size_t inside = 0, outside = 0;
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 320; ++x) {
                CGPoint point = CGPointMake(x + 0.5f, y + 0.5f);
                if (pixels.at(point).brightness() > 128)
                    continue;
                (CGRectContainsPoint(c.frame, point) ? inside : outside)++;
            }
        }
        EXPECT_GT(inside, 50u);
        EXPECT_EQ(outside, 0u);
    }
    app->setStatusBarOrientation(UIInterfaceOrientationPortrait);
    app->setStatusBarHidden(true);
    EXPECT_TRUE(CGRectIsEmpty(app->statusBarFrame()));
    app->setStatusBarHidden(false);
}

TEST_F(RenderTest, KeyWindowMatchesTheGoldenImage)
{
    auto window = UIWindow::initWithFrame(UIScreen::mainScreen()->bounds());
    window->setBackgroundColor(UIColor::whiteColor());
    auto root = UIViewController::init();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    root->view()->setBackgroundColor(UIColor::colorWithWhiteAlpha(0.9f, 1));

    // A clipping container whose child sticks out, a half-transparent overlay, a rotated square
    // and a view that draws itself.
    auto clip = UIView::initWithFrame(CGRectMake(10, 10, 60, 40));
    clip->setBackgroundColor(UIColor::redColor());
    clip->setClipsToBounds(true);
    auto inner = UIView::initWithFrame(CGRectMake(40, 20, 60, 60));
    inner->setBackgroundColor(UIColor::blueColor());
    clip->addSubview(inner);
    auto overlay = UIView::initWithFrame(CGRectMake(0, 30, 160, 20));
    overlay->setBackgroundColor(UIColor::blackColor());
    overlay->setAlpha(0.5f);
    auto rotated = UIView::initWithFrame(CGRectMake(100, 70, 30, 30));
    rotated->setBackgroundColor(UIColor::orangeColor());
    rotated->setTransform(CGAffineTransformMakeRotation(static_cast<CGFloat>(M_PI / 4)));
    auto disc = DiscView::initWithFrame(CGRectMake(20, 70, 40, 40));
    auto hidden = UIView::initWithFrame(CGRectMake(0, 0, 160, 120));
    hidden->setBackgroundColor(UIColor::magentaColor());
    hidden->setHidden(true);
    // A 4-point checker tile as a pattern background.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(8, 8), true, 1);
    UIColor::yellowColor()->setFill();
    UIRectFill(CGRectMake(0, 0, 8, 8));
    UIColor::purpleColor()->setFill();
    UIRectFill(CGRectMake(0, 0, 4, 4));
    UIRectFill(CGRectMake(4, 4, 4, 4));
    auto tile = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    auto patterned = UIView::initWithFrame(CGRectMake(100, 8, 48, 16));
    patterned->setBackgroundColor(UIColor::colorWithPatternImage(tile));
    for (auto& v : std::vector<Ref<UIView>> { clip, overlay, rotated, disc, hidden, patterned })
        root->view()->addSubview(v);

    runOnePass();
    EXPECT_EQ(1, disc->draws) << "a view that draws is displayed once when shown";
    runOnePass();
    EXPECT_EQ(1, disc->draws);
    disc->setNeedsDisplay();
    disc->setNeedsDisplay();
    runOnePass();
    EXPECT_EQ(2, disc->draws) << "once per pass however often asked";

    auto image = UIApplicationHost::renderKeyWindow();
    ASSERT_TRUE(image);
    ASSERT_TRUE(image);
    EXPECT_TRUE(GoldenImage::matches(image->CGImage(), std::string(VX_TEST_DIR "/golden/window.png"), 8));
    EXPECT_EQ(2, disc->draws) << "rendering does not redraw";

    // Snapshots show the view alone, in its own bounds.
    auto snapshot = disc->snapshotViewAfterScreenUpdates(false);
    EXPECT_TRUE(CGRectEqualToRect(CGRectMake(0, 0, 40, 40), snapshot->frame()));
    EXPECT_TRUE(snapshot->layer()->contents());
}

// A view that draws text is drawn again at its new size when its bounds change (a search field
// widened by a turn to landscape, say), not its old picture stretched over the new bounds: its
// picture always has its bounds' size.
TEST_F(RenderTest, AViewThatDrawsTextIsDrawnAgainAtItsNewSize)
{
    auto window = makeKeyWindow(CGSizeMake(160, 120));
    auto field = UITextField::initWithFrame(CGRectZero);
    field->setText("Search flights");
    auto textView = UITextView::initWithFrame(CGRectZero);
    textView->setText("Search flights");
    const std::pair<const char*, Ref<UIView>> cases[] = {
        { "text field", field },
        { "text view", textView },
        { "a view drawing text of its own", TextLineView::initWithFrame(CGRectZero) },
    };
    for (const auto& [name, view] : cases) {
        SCOPED_TRACE(name);
        for (CGSize size : { CGSizeMake(184, 30), CGSizeMake(440, 30), CGSizeMake(184, 30) }) {
            SCOPED_TRACE(NSStringFromCGSize(size));
            if (!view->superview())
                window->addSubview(view);
            view->setFrame(CGRectMake(0, 0, size.width, size.height));
            drainAll();
            auto picture = view->layer()->contents();
            ASSERT_TRUE(picture);
            EXPECT_EQ(CGImageGetWidth(picture), size_t(size.width)) << "the picture of another width stretched";
            EXPECT_EQ(CGImageGetHeight(picture), size_t(size.height));
        }
    }
}

// A view that asks to be drawn again while it draws is drawn once per screen refresh, so the
// queues still go idle; a request from anywhere else is served at once as before.
TEST_F(RenderTest, AViewAskingToBeDrawnAgainFromItsDrawingIsDrawnOncePerFrame)
{
    auto window = makeKeyWindow(CGSizeMake(160, 120));
    auto animating = AnimatingView::initWithFrame(CGRectMake(0, 0, 40, 40));
    auto disc = DiscView::initWithFrame(CGRectMake(50, 0, 40, 40));
    window->addSubview(animating);
    window->addSubview(disc);
    drainAll();
    EXPECT_EQ(animating->draws, 1);
    EXPECT_EQ(disc->draws, 1);

    disc->setNeedsDisplay();
    drainAll();
    EXPECT_EQ(disc->draws, 2) << "another view is not held back until the next frame";
    EXPECT_EQ(animating->draws, 2) << "a pass draws every view that asked";

    // Half-frame margins keep the counts clear of rounding in the frame times.
    m_clock.advance(1.5 / 60);
    drainAll();
    EXPECT_EQ(animating->draws, 3);
    m_clock.advance(10.0 / 60);
    drainAll();
    EXPECT_EQ(animating->draws, 13) << "one drawing per frame";
    EXPECT_EQ(disc->draws, 2);
}

TEST_F(RenderTest, ContainersTooTallForABitmapAreNotDrawnOrRetriedEachPass)
{
    auto window = UIWindow::initWithFrame(UIScreen::mainScreen()->bounds());
    auto root = UIViewController::init();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto tall = TallContainer::initWithFrame(CGRectMake(0, 0, 100, 100000));
    auto disc = DiscView::initWithFrame(CGRectMake(10, 10, 40, 40));
    tall->addSubview(disc);
    root->view()->addSubview(tall);
    LogCapture log;
    for (int pass = 0; pass < 3; ++pass) {
        tall->setNeedsDisplay();
        runOnePass();
    }
    for (const auto& message : log.messages())
        EXPECT_EQ(message.find("failed to allocate"), std::string::npos) << message;
    EXPECT_FALSE(tall->layer()->contents());
    EXPECT_TRUE(disc->layer()->contents()) << "what it holds is still drawn";
}

// Finding out that a view draws nothing costs no bitmap of its size, however large it is: a scroll
// view's content can be tens of thousands of points long. A view that runs the default drawing
// and then draws its own is still drawn.
TEST_F(RenderTest, AViewThatDrawsNothingIsFoundOutWithoutABitmapOfItsSize)
{
    auto window = makeKeyWindow(CGSizeMake(160, 120));
    struct Case {
        const char* name;
        CGSize size;
    } cases[] = {
        { "tall", CGSizeMake(30, 20000) },
        { "wide", CGSizeMake(32000, 40) },
        { "large both ways", CGSizeMake(4000, 4000) },
    };
    // Every view is made before the first display, so each one's first display is a probe.
    std::vector<Ref<BitmapNotingContainer>> views;
    for (const auto& c : cases) {
        views.push_back(BitmapNotingContainer::initWithFrame(CGRectMake(0, 0, c.size.width, c.size.height)));
        window->addSubview(views.back());
    }
    auto bar = SuperThenBarView::initWithFrame(CGRectMake(0, 0, 2000, 20));
    window->addSubview(bar);
    drainAll();
    for (size_t i = 0; i < views.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_LE(views[i]->largestBitmap, 1u) << "pixels of the largest bitmap drawn into";
        EXPECT_FALSE(views[i]->layer()->contents());
    }
    auto drawn = bar->layer()->contents();
    ASSERT_TRUE(drawn) << "a view that draws after the default drawing keeps its picture";
    ImagePixels pixels(UIImage::imageWithCGImage(drawn, 1, UIImageOrientationUp));
    EXPECT_GT(pixels.at(CGPointMake(25, 1)).red, 200);
}

// A view larger than the screen that draws is found out once: from then on each display runs its
// drawing once, into its picture, with no drawing without pixels before it. Once it draws nothing
// it keeps no picture, and it is drawn again when it draws again.
TEST_F(RenderTest, AViewLargerThanTheScreenFoundDrawingIsDrawnOnceADisplay)
{
    auto window = makeKeyWindow(CGSizeMake(160, 120));
    auto view = SometimesBarView::initWithFrame(CGRectMake(0, 0, 2000, 20), true);
    window->addSubview(view);
    drainAll();
    ASSERT_TRUE(view->layer()->contents()) << "a view that draws is drawn";
    auto displayAgain = [&] {
        size_t before = view->drawings();
        view->setNeedsDisplay();
        drainAll();
        return view->drawings() - before;
    };
    for (int display = 0; display < 3; ++display) {
        SCOPED_TRACE(display);
        EXPECT_EQ(displayAgain(), 1u) << "times its drawing ran for one display";
        EXPECT_TRUE(view->layer()->contents());
    }
    view->setDrawsBar(false);
    displayAgain();
    EXPECT_FALSE(view->layer()->contents()) << "it draws nothing, yet keeps its picture";
    view->setDrawsBar(true);
    displayAgain();
    auto drawn = view->layer()->contents();
    ASSERT_TRUE(drawn) << "it draws again, yet is not drawn";
    ImagePixels pixels(UIImage::imageWithCGImage(drawn, 1, UIImageOrientationUp));
    EXPECT_GT(pixels.at(CGPointMake(25, 1)).red, 200);
}

// A view that draws and is too large for a bitmap (a web view as tall as a long page) can have
// no picture: the display pass does not run its drawing, whole, for nothing, nor says that a
// bitmap failed each time; the view is drawn where it is rendered, the part within the window.
TEST_F(RenderTest, AViewThatDrawsTooLargeForABitmapIsDrawnOnlyWhereRendered)
{
    auto window = makeKeyWindow(CGSizeMake(160, 120));
    const struct {
        const char* name;
        CGSize size;
    } cases[] = {
        { "tall", CGSizeMake(100, 100000) },
        { "wide", CGSizeMake(40000, 40) },
    };
    LogCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = SometimesBarView::initWithFrame(CGRectMake(0, 0, c.size.width, c.size.height), true);
        window->addSubview(view);
        for (int display = 0; display < 3; ++display) {
            view->setNeedsDisplay();
            drainAll();
        }
        EXPECT_EQ(view->drawings(), 0u) << "times its drawing ran with no picture to show for it";
        EXPECT_FALSE(view->layer()->contents());
        ImagePixels pixels(UIApplicationHost::renderKeyWindow());
        EXPECT_EQ(view->drawings(), 1u);
        EXPECT_GT(pixels.at(CGPointMake(25, 1)).red, 200) << "the view is not drawn where it shows";
        view->removeFromSuperview();
    }
    for (const auto& message : log.messages())
        EXPECT_EQ(message.find("failed to allocate"), std::string::npos) << message;
}

// A view that draws nothing says nothing of the other views of its class: one made after it,
// which draws, is drawn (of a class whose first view drew nothing, small or larger than the
// screen), and one made after that, which draws nothing again, keeps no picture.
TEST_F(RenderTest, AViewOfAClassWhoseFirstViewDrewNothingIsStillDrawn)
{
    auto window = makeKeyWindow(CGSizeMake(160, 120));
    const struct {
        const char* name;
        CGSize size;
    } cases[] = {
        { "small", CGSizeMake(60, 20) },
        { "larger than the screen", CGSizeMake(2000, 20) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto blank = SometimesBarView::initWithFrame(CGRectMake(0, 0, c.size.width, c.size.height), false);
        window->addSubview(blank);
        drainAll();
        EXPECT_FALSE(blank->layer()->contents()) << "the first view draws nothing";
        auto bar = SometimesBarView::initWithFrame(CGRectMake(0, 40, c.size.width, c.size.height), true);
        window->addSubview(bar);
        drainAll();
        auto drawn = bar->layer()->contents();
        ASSERT_TRUE(drawn) << "a view that draws is not drawn, as the first view of its class drew nothing";
        ImagePixels pixels(UIImage::imageWithCGImage(drawn, 1, UIImageOrientationUp));
        EXPECT_GT(pixels.at(CGPointMake(25, 1)).red, 200);
        auto blankAgain = SometimesBarView::initWithFrame(CGRectMake(0, 80, c.size.width, c.size.height), false);
        window->addSubview(blankAgain);
        drainAll();
        EXPECT_FALSE(blankAgain->layer()->contents());
        for (const auto& view : { blank, bar, blankAgain })
            view->removeFromSuperview();
    }
}

// A resizable image keeps its caps at their size and stretches only the middle, also when the
// view changes size: a pill-shaped background keeps crisp ends at any width.
TEST_F(RenderTest, ImageViewsStretchResizableImagesBetweenTheirCaps)
{
    auto window = UIWindow::initWithFrame(UIScreen::mainScreen()->bounds());
    window->setBackgroundColor(UIColor::whiteColor());
    window->makeKeyAndVisible();
    // Four red columns, two green, four blue.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(10, 4), true, 1);
    UIColor::redColor()->setFill();
    UIRectFill(CGRectMake(0, 0, 4, 4));
    UIColor::greenColor()->setFill();
    UIRectFill(CGRectMake(4, 0, 2, 4));
    UIColor::blueColor()->setFill();
    UIRectFill(CGRectMake(6, 0, 4, 4));
    auto image = UIGraphicsGetImageFromCurrentImageContext()->resizableImageWithCapInsets(UIEdgeInsetsMake(0, 4, 0, 4));
    UIGraphicsEndImageContext();
    auto view = UIImageView::initWithImage(image);
    window->addSubview(view);

    auto colourAt = [](const Ref<UIImage>& rendered, int x, int y) {
        auto data = CGDataProviderCopyData(CGImageGetDataProvider(rendered->CGImage()));
        size_t bytes = CGImageGetBitsPerPixel(rendered->CGImage()) / 8;
        size_t at = size_t(y) * CGImageGetBytesPerRow(rendered->CGImage()) + size_t(x) * bytes;
        return std::vector<uint8_t>(data.begin() + long(at), data.begin() + long(at + bytes));
    };
    struct Case {
        CGRect frame;
    } cases[] = { { CGRectMake(10, 10, 50, 4) }, { CGRectMake(10, 20, 30, 4) } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame.size.width);
        view->setFrame(c.frame);
        auto rendered = UIApplicationHost::renderKeyWindow();
        ASSERT_TRUE(rendered);
        int left = int(c.frame.origin.x), right = int(CGRectGetMaxX(c.frame)), y = int(c.frame.origin.y) + 1;
        auto red = colourAt(rendered, left, y);
        auto blue = colourAt(rendered, right - 1, y);
        auto green = colourAt(rendered, (left + right) / 2, y);
        EXPECT_NE(red, green);
        EXPECT_NE(blue, green);
        EXPECT_EQ(colourAt(rendered, left + 3, y), red) << "the left cap at its own width";
        EXPECT_EQ(colourAt(rendered, left + 4, y), green) << "the middle starts right after it";
        EXPECT_EQ(colourAt(rendered, right - 5, y), green);
        EXPECT_EQ(colourAt(rendered, right - 4, y), blue) << "the right cap at its own width";
    }
}

// The display pass keeps where each view's picture holds text, in the view's bounds coordinates
// whatever the picture's scale or the bounds' origin: the glyphs of "LHR 10:45" at 20 points,
// about 90 points wide and 14 high, where each way of drawing put them. A picture set on the
// layer from outside, or one drawn without text, holds none.
TEST_F(RenderTest, ThePictureOfAViewTellsWhereItsTextLies)
{
    auto window = makeKeyWindow(CGSizeMake(320, 240));
    using Way = CodeAndTimeView::Way;
    const struct {
        const char* name;
        Way way;
        CGFloat scale;
        CGPoint boundsOrigin;
        CGFloat left, right, top, bottom; // where the glyphs may start and end, each way
    } cases[] = {
        { "at a point", Way::AtPoint, 1, CGPointZero, 30, 130, 10, 40 },
        { "at a point, drawn at twice the scale", Way::AtPoint, 2, CGPointZero, 30, 130, 10, 40 },
        { "at a point, the bounds scrolled", Way::AtPoint, 1, CGPointMake(20, 15), 30, 130, 10, 40 },
        { "centred in a rect", Way::CentredInRect, 2, CGPointZero, 40, 160, 10, 40 },
        { "as a line of the text system", Way::TextLine, 2, CGPointZero, 30, 130, 10, 36 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = CodeAndTimeView::initWithFrame(CGRectMake(10, 10, 200, 60), c.way);
        view->layer()->setContentsScale(c.scale);
        view->setBounds(CGRectMake(c.boundsOrigin.x, c.boundsOrigin.y, 200, 60));
        window->addSubview(view);
        drainAll();
        auto ink = UIViewDrawnText::inkOf(*view);
        ASSERT_EQ(ink.size(), 1u);
        CGRect glyphs = ink.front();
        SCOPED_TRACE(NSStringFromCGRect(glyphs));
        EXPECT_GE(CGRectGetMinX(glyphs), c.left);
        EXPECT_LE(CGRectGetMaxX(glyphs), c.right);
        EXPECT_GE(CGRectGetMinY(glyphs), c.top);
        EXPECT_LE(CGRectGetMaxY(glyphs), c.bottom);
        EXPECT_GT(glyphs.size.width, 60);
        EXPECT_GT(glyphs.size.height, 8);
        view->removeFromSuperview();
    }

    auto view = CodeAndTimeView::initWithFrame(CGRectMake(10, 10, 200, 60), Way::AtPoint);
    window->addSubview(view);
    drainAll();
    EXPECT_EQ(UIViewDrawnText::inkOf(*view).size(), 1u);
    auto other = UIGraphicsCreateImageContext(CGSizeMake(200, 60), false, 1);
    view->layer()->setContents(CGBitmapContextCreateImage(other));
    EXPECT_TRUE(UIViewDrawnText::inkOf(*view).empty()) << "a picture set from outside holds the drawn text";

    auto disc = DiscView::initWithFrame(CGRectMake(10, 80, 40, 40));
    window->addSubview(disc);
    drainAll();
    ASSERT_TRUE(disc->layer()->contents());
    EXPECT_TRUE(UIViewDrawnText::inkOf(*disc).empty());
}
