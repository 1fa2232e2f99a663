/*
 * Checks the progress overlay and its two drawn indicators, the bar and the round view. Most
 * overlay tests follow one path: add the overlay to a parent view, show it, move the virtual
 * clock, hide it, then look at alpha, isFinished and the superview. Delays and animations run on
 * that clock, while work handed to other threads is completed with drainAll before results are
 * read. The drawing tests paint a view into an image and sample the alpha of chosen pixels.
 */
#include "app/widgets/PHBarProgressView.h"
#include "app/widgets/PHProgressHUD.h"
#include "app/widgets/PHRoundProgressView.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSThread.h"
#include "graphics/CGImage.h"
#include "graphics/UIFont.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "testing/Drain.h"
#include "testing/HostedWindow.h"
#include "testing/VirtualClock.h"
#include "uikit/UIActivityIndicatorView.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIDevice.h"
#include "uikit/UILabel.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Gives each test a hosted window with a 320 x 480 parent view in it, the size that the expected
// frames and pixel positions rest on.
class PHProgressHUDTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Overlays still fading out finish before the host goes.
        m_host.setSettleSeconds(5);
        m_parent = UIView::initWithFrame(CGRectMake(0, 0, 320, 480));
        m_window->addSubview(m_parent);
    }
    // Lets go of the parent view while the host is still alive; the fixture's members are
    // destroyed only after this.
    void TearDown() override { m_parent = nullptr; }
    // The overlay's panel size after a layout pass.
    static CGSize panelSize(const Ref<PHProgressHUD>& hud)
    {
        // The layout is run directly because size() is worked out there. It is the panel's size,
        // not the frame's, which covers the whole parent.
        hud->layoutSubviews();
        return hud->size();
    }

    // Must stay the first member: the clock and window below are references taken from it, and
    // members are initialised in the order they are declared.
    HostedWindow m_host;
    VirtualClock& m_clock { m_host.clock() };
    const Ref<UIWindow>& m_window { m_host.window() };
    Ref<UIView> m_parent;
};

// Records what reaches the delegate and in which state.
class HiddenRecorder : public NSObject, public PHProgressHUDDelegate {
    VX_OBJECT(HiddenRecorder, NSObject)
public:
    explicit HiddenRecorder(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<HiddenRecorder> init() { return make<HiddenRecorder>(); }
    void hudWasHidden(const Ref<PHProgressHUD>& hud) override
    {
        // Whether the overlay is attached is noted at the moment of the call, since it may be
        // removed from its parent right afterwards.
        events.push_back(std::string("hidden") + (hud->superview() ? " attached" : " detached"));
    }
    std::vector<std::string> events;
};

TEST_F(PHProgressHUDTest, DefaultsAndModes)
{
    auto hud = PHProgressHUD::initWithView(m_parent);
    EXPECT_TRUE(CGRectEqualToRect(hud->frame(), m_parent->bounds()));
    EXPECT_EQ(hud->alpha(), 0);
    // The six flags add up as 1 + 2 + 4 + 8 + 16 + 32 = 63.
    EXPECT_EQ(hud->autoresizingMask(), 63u) << "flexible margins, width and height";
    EXPECT_FLOAT_EQ(hud->opacity(), 0.8f);
    EXPECT_FLOAT_EQ(hud->margin(), 20);
    EXPECT_EQ(hud->labelFont()->pointSize(), 16);
    EXPECT_EQ(hud->detailsLabelFont()->pointSize(), 12);
    // Without a view to measure, the overlay is still created, with an empty frame.
    EXPECT_TRUE(CGRectEqualToRect(PHProgressHUD::initWithView(nullptr)->frame(), CGRectZero));

    auto custom = UIView::initWithFrame(CGRectMake(0, 0, 30, 30));
    // Has to be set before the custom view row is reached, where the same object is expected back
    // as the indicator.
    hud->setCustomView(custom);
    struct Case {
        int32_t mode;
        Class kind; // nullptr: no indicator
        bool annular;
    };
    // One overlay walks through these rows, so their order matters and each result can depend on
    // the row before. Determinate keeps the ring left by the annular mode, yet gives a plain pie
    // after the text mode, which has removed the indicator and so forces a new one. The unknown
    // mode 17 is checked against the custom view set just before it.
    const Case cases[] = {
        { PHProgressHUDModeIndeterminate, UIActivityIndicatorView::classObject(), false },
        { PHProgressHUDModeAnnularDeterminate, PHRoundProgressView::classObject(), true },
        { PHProgressHUDModeDeterminate, PHRoundProgressView::classObject(), true }, // the ring stays
        { PHProgressHUDModeDeterminateHorizontalBar, PHBarProgressView::classObject(), false },
        { PHProgressHUDModeCustomView, UIView::classObject(), false },
        { 17, UIView::classObject(), false }, // unknown: unchanged
        { PHProgressHUDModeText, nullptr, false },
        { PHProgressHUDModeDeterminate, PHRoundProgressView::classObject(), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        hud->setMode(c.mode);
        auto indicator = hud->indicator();
        if (!c.kind) {
            EXPECT_FALSE(indicator);
            continue;
        }
        ASSERT_TRUE(indicator);
        // For the rows that expect a plain UIView this accepts any view at all, which is why the
        // custom view is also compared by identity below.
        EXPECT_TRUE(indicator->isKindOfClass(c.kind));
        EXPECT_EQ(indicator->superview(), hud);
        // Only the round view has a ring or pie style, so the other indicators skip this check.
        if (auto round = std::dynamic_pointer_cast<PHRoundProgressView>(indicator)) {
            EXPECT_EQ(round->isAnnular(), c.annular);
        }
        if (c.mode == PHProgressHUDModeCustomView) {
            EXPECT_EQ(indicator, custom);
        }
    }
    // One indicator at a time among the overlay's subviews (the two labels besides).
    EXPECT_EQ(hud->subviews().size(), 3u);
}

TEST_F(PHProgressHUDTest, GraceTimeShowsOnlyWhileATaskRuns)
{
    for (bool task : { false, true }) {
        SCOPED_TRACE(task);
        auto hud = PHProgressHUD::initWithView(m_parent);
        m_parent->addSubview(hud);
        hud->setGraceTime(1);
        hud->setTaskInProgress(task);
        // With a grace time set, showing only starts a timer. Whether the overlay appears is
        // decided when the timer fires, from taskInProgress at that moment.
        hud->show(false);
        EXPECT_EQ(hud->alpha(), 0);
        EXPECT_TRUE(hud->graceTimer());
        m_clock.advance(0.9);
        EXPECT_EQ(hud->alpha(), 0);
        // The total is now 0.9 + 0.2 = 1.1 seconds, past the grace time of 1, so the timer has
        // fired in both cases.
        m_clock.advance(0.2);
        EXPECT_EQ(hud->alpha(), task ? 1 : 0);
        // The start of showing is recorded only when the overlay really appears; it stays empty
        // when the grace time ran out with no task.
        EXPECT_EQ(bool(hud->showStarted()), task);
        hud->removeFromSuperview();
    }
}

TEST_F(PHProgressHUDTest, MinimumShowTimeDelaysTheHide)
{
    auto recorder = HiddenRecorder::init();
    auto hud = PHProgressHUD::initWithView(m_parent);
    m_parent->addSubview(hud);
    hud->setDelegate(recorder.get(), recorder);
    hud->setMinShowTime(2);
    hud->setRemoveFromSuperViewOnHide(true);
    std::vector<std::string> order;
    // The block looks at the recorder when it runs: exactly one event means that the delegate has
    // been told already. It captures locals by reference, so it must run before the test returns.
    hud->setCompletionBlock(
        [&] { order.push_back(recorder->events.size() == 1 ? "completion after delegate" : "completion"); });
    hud->show(false);
    m_clock.advance(0.5);
    // Asked for after 0.5 of the 2 seconds, the hide waits for the other 1.5. The steps below stop
    // at 1.99 seconds, still shown, and at 2.01, hidden.
    hud->hide(false);
    EXPECT_EQ(hud->alpha(), 1);
    m_clock.advance(1.49);
    EXPECT_EQ(hud->alpha(), 1);
    EXPECT_FALSE(hud->isFinished());
    m_clock.advance(0.02);
    EXPECT_EQ(hud->alpha(), 0);
    EXPECT_TRUE(hud->isFinished());
    EXPECT_FALSE(hud->superview());
    // Delegate first (still attached), then the completion once, then the removal.
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "hidden attached" }));
    EXPECT_EQ(order, (std::vector<std::string> { "completion after delegate" }));
    // The overlay lets go of the block once it has run.
    EXPECT_FALSE(hud->completionBlock());
}

// The minimum show time is elapsed time: the device's clock set while the overlay shows neither
// keeps it up for as long as the clock went back nor hides it early.
TEST_F(PHProgressHUDTest, MinimumShowTimeIsElapsedTimeWhateverTheDeviceClockSays)
{
    // By the wall clock, going back an hour would make the time shown 0.5 - 3600 = -3599.5 seconds
    // and leave 3601.5 to wait, while going forward three hours would hide the overlay at once.
    for (double jump : { -3600.0, -300.0, 3 * 3600.0 }) {
        SCOPED_TRACE(jump);
        auto hud = PHProgressHUD::initWithView(m_parent);
        m_parent->addSubview(hud);
        hud->setMinShowTime(2);
        hud->show(false);
        m_clock.advance(0.5);
        m_clock.setWallTime(m_clock.wallTime() + jump);
        hud->hide(false);
        EXPECT_EQ(hud->alpha(), 1);
        m_clock.advance(1.49);
        EXPECT_FALSE(hud->isFinished());
        m_clock.advance(0.02);
        EXPECT_TRUE(hud->isFinished());
        hud->removeFromSuperview();
    }
}

TEST_F(PHProgressHUDTest, AnimatedHideRunsOnTheClockAndAHideBeforeShowingEndsAtOnce)
{
    struct Case {
        int32_t type;
        CGFloat hidingScale; // the transform's x scale while hiding
    };
    const Case cases[] = { { PHProgressHUDAnimationFade, 1 }, { PHProgressHUDAnimationZoomOut, 0.5f },
        { PHProgressHUDAnimationZoomIn, 1.5f } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto hud = PHProgressHUD::showHUDAddedToAnimated(m_parent, true);
        // Set after the show has started, so that the row bears on the hide.
        hud->setAnimationType(c.type);
        // Lets the fade in finish, so the hide starts from a fully shown overlay.
        m_clock.advance(0.3);
        EXPECT_EQ(hud->alpha(), 1);
        EXPECT_TRUE(PHProgressHUD::hideHUDForViewAnimated(m_parent, true));
        // The animation's end values can be read as soon as it starts: nearly clear, and scaled
        // according to the type. Alpha reaches 0 only in the step that finishes the hide.
        EXPECT_FLOAT_EQ(hud->alpha(), 0.02f);
        EXPECT_FLOAT_EQ(hud->transform().a, c.hidingScale);
        EXPECT_FALSE(hud->isFinished());
        // Just over the 0.3 seconds of the hiding animation; its completion then finishes the
        // overlay and detaches it.
        m_clock.advance(0.31);
        drainAll();
        EXPECT_TRUE(hud->isFinished());
        EXPECT_EQ(hud->alpha(), 0);
        EXPECT_FALSE(hud->superview());
    }
    // Never shown: an animated hide completes at once, without animation.
    auto hud = PHProgressHUD::initWithView(m_parent);
    // Waiting for an animation here would leave the overlay unfinished, as the clock is not
    // advanced again.
    hud->hide(true);
    EXPECT_TRUE(hud->isFinished());
}

TEST_F(PHProgressHUDTest, ClassOperationsFindTheTopmostOverlay)
{
    // A view without overlays is no error: the single hide answers false and the hide of all
    // counts zero.
    EXPECT_FALSE(PHProgressHUD::hideHUDForViewAnimated(m_parent, false));
    EXPECT_EQ(PHProgressHUD::hideAllHUDsForViewAnimated(m_parent, false), 0);
    auto first = PHProgressHUD::showHUDAddedToAnimated(m_parent, false);
    // A plain view between the two overlays shows that the search passes over subviews of other
    // kinds.
    m_parent->addSubview(UIView::init());
    auto second = PHProgressHUD::showHUDAddedToAnimated(m_parent, false);
    EXPECT_EQ(PHProgressHUD::HUDForView(m_parent), second);
    // The list follows the order of the subviews, back to front, so the topmost overlay comes
    // last.
    EXPECT_EQ(PHProgressHUD::allHUDsForView(m_parent), (std::vector<Ref<PHProgressHUD>> { first, second }));
    EXPECT_TRUE(PHProgressHUD::hideHUDForViewAnimated(m_parent, false));
    EXPECT_FALSE(second->superview());
    EXPECT_EQ(first->superview(), m_parent);
    EXPECT_EQ(PHProgressHUD::HUDForView(m_parent), first);

    auto third = PHProgressHUD::showHUDAddedToAnimated(m_parent, false);
    // Two, not three: the second overlay has left the parent already, and only the first and third
    // are still there.
    EXPECT_EQ(PHProgressHUD::hideAllHUDsForViewAnimated(m_parent, false), 2);
    EXPECT_FALSE(PHProgressHUD::HUDForView(m_parent));
    EXPECT_TRUE(first->isFinished());
    EXPECT_TRUE(third->isFinished());
}

TEST_F(PHProgressHUDTest, PanelLayoutSquareAndMinimumSize)
{
    // A 60 x 20 custom indicator gives a 100 x 60 panel with margin 20.
    struct Case {
        bool square;
        CGSize minSize;
        CGSize panel;
    };
    // The margin goes on both sides: 60 + 2 * 20 = 100 wide and 20 + 2 * 20 = 60 high. A square
    // panel takes the longer side for both. The minimum works on each side separately, so 150 x 40
    // widens the panel to 150 but leaves the height at 60.
    const Case cases[] = {
        { false, { 0, 0 }, { 100, 60 } },
        { true, { 0, 0 }, { 100, 100 } },
        { false, { 150, 40 }, { 150, 60 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.square);
        auto hud = PHProgressHUD::showHUDAddedToAnimated(m_parent, false);
        hud->setCustomView(UIView::initWithFrame(CGRectMake(0, 0, 60, 20)));
        hud->setMode(PHProgressHUDModeCustomView);
        hud->setSquare(c.square);
        hud->setMinSize(c.minSize);
        // The layout has to run before the indicator's frame is checked. Its x is (320 - 60) / 2 =
        // 130 in each of the cases, since the widths are centred in the parent.
        CGSize panel = panelSize(hud);
        EXPECT_EQ(panel.width, c.panel.width);
        EXPECT_EQ(panel.height, c.panel.height);
        // The indicator sits centred at the top of the unsquared panel: y = rnd((480 - 60) / 2) + 20.
        EXPECT_TRUE(CGRectEqualToRect(hud->indicator()->frame(), CGRectMake(130, 230, 60, 20)));
        // Leaves the parent without overlays for the next case.
        hud->removeFromSuperview();
    }
}

TEST_F(PHProgressHUDTest, ProgressReachesTheIndicatorAndTextRelaysThePanel)
{
    auto hud = PHProgressHUD::showHUDAddedToAnimated(m_parent, false);
    hud->setMode(PHProgressHUDModeDeterminate);
    // Kept for two comparisons: new progress must leave the panel's size alone, while a label must
    // make it higher.
    CGSize before = panelSize(hud);
    hud->setProgress(0.4f);
    EXPECT_FLOAT_EQ(std::static_pointer_cast<PHRoundProgressView>(hud->indicator())->progress(), 0.4f);
    EXPECT_TRUE(CGSizeEqualToSize(hud->size(), before));

    hud->setLabelText("Loading");
    EXPECT_EQ(hud->label()->text(), "Loading");
    CGSize after = panelSize(hud);
    EXPECT_GT(after.height, before.height);
    EXPECT_GT(hud->label()->frame().size.width, 0);

    // A change made on another thread reaches the label on the main thread.
    std::atomic<bool> off { false };
    // The block writes to locals by reference, so it has to finish before the test returns;
    // drainAll sees to that. The flag is atomic because two threads use it.
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
        // Proves that the text was really set off the main thread, without which the check of the
        // details label would show nothing special.
        off = !NSThread::isMainThread();
        hud->setDetailsLabelText("Please wait");
    });
    drainAll();
    EXPECT_TRUE(off);
    EXPECT_EQ(hud->detailsLabel()->text(), "Please wait");
}

TEST_F(PHProgressHUDTest, TasksHideTheOverlayWhenTheyEnd)
{
    // Block form: the completion runs once on the main thread after the overlay has hidden.
    auto hud = PHProgressHUD::initWithView(m_parent);
    m_parent->addSubview(hud);
    // Atomic because the task writes it on another thread. The two variables below are plain, as
    // the completion runs on the same main thread that reads them.
    std::atomic<bool> ranOffMain { false };
    int completions = 0;
    bool completionOnMain = false;
    hud->showAnimatedWhileExecutingBlockCompletionBlock(
        false, [&] { ranOffMain = !NSThread::isMainThread(); },
        [&] {
            ++completions;
            completionOnMain = NSThread::isMainThread();
        });
    // Both hold as soon as the call returns: the overlay is up before the task is known to have
    // run, and it is the end of the task that hides it.
    EXPECT_TRUE(hud->taskInProgress());
    EXPECT_EQ(hud->alpha(), 1);
    drainAll();
    EXPECT_TRUE(ranOffMain);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(completionOnMain);
    EXPECT_FALSE(hud->taskInProgress());
    EXPECT_TRUE(hud->isFinished());
    // The finished overlay no longer holds an indicator.
    EXPECT_FALSE(hud->indicator());

    // Selector form: the method runs on its own thread with the target and the argument.
    auto other = PHProgressHUD::initWithView(m_parent);
    m_parent->addSubview(other);
    auto target = UIView::init();
    std::atomic<bool> sawTarget { false };
    std::atomic<int64_t> argument { 0 };
    // The target and the argument are handed back to the callable, so it can check that they
    // arrive unchanged: the same object and 42.
    other->showWhileExecutingOnTargetWithObjectAnimated(
        [&](const Ref<NSObject>& t, const Value& object) {
            sawTarget = t == target && !NSThread::isMainThread();
            argument = object.integerValue();
        },
        target, Value(42), false);
    drainAll();
    EXPECT_TRUE(sawTarget);
    EXPECT_EQ(argument, 42);
    EXPECT_TRUE(other->isFinished());
}

TEST_F(PHProgressHUDTest, FollowsTheInterfaceOrientationOnAWindow)
{
    auto application = UIApplication::sharedApplication();
    ASSERT_TRUE(application);
    auto hud = PHProgressHUD::initWithWindow(m_window);
    m_window->addSubview(hud);
    EXPECT_TRUE(CGAffineTransformIsIdentity(hud->transform()));
    // The orientation is set before the notification is posted, because the overlay turns when the
    // notification arrives and needs the new orientation by then.
    application->setStatusBarOrientation(UIInterfaceOrientationLandscapeRight);
    NSNotificationCenter::defaultCenter()->postNotificationName(UIDeviceOrientationDidChangeNotification, nullptr);
    // The sides are swapped at once, before the turn has been animated: a quarter turn makes the
    // window's height the overlay's width.
    EXPECT_EQ(hud->bounds().size.width, m_window->bounds().size.height);
    // Gives the rotation time to end before the transforms are compared.
    m_clock.advance(1);
    // In a rotation matrix b is the sine of the angle, so 1 means 90 degrees.
    EXPECT_NEAR(hud->rotationTransform().b, 1.0, 1e-6); // a quarter turn
    EXPECT_NEAR(hud->transform().b, 1.0, 1e-6);

    // In a plain view the overlay only takes the parent's bounds again.
    auto inView = PHProgressHUD::showHUDAddedToAnimated(m_parent, false);
    // Shrunk on purpose, so that taking the parent's bounds again can be noticed. The interface is
    // still in landscape here, yet the transform stays the identity.
    inView->setBounds(CGRectMake(0, 0, 10, 10));
    NSNotificationCenter::defaultCenter()->postNotificationName(UIDeviceOrientationDidChangeNotification, nullptr);
    EXPECT_TRUE(CGRectEqualToRect(inView->bounds(), m_parent->bounds()));
    EXPECT_TRUE(CGAffineTransformIsIdentity(inView->transform()));
}

// Draws a bar of 120 x 20 at the progress and answers the alpha of pixels along its middle row.
std::vector<int> barRow(float progress, const std::vector<int>& xs)
{
    auto bar = PHBarProgressView::init();
    bar->setProgress(progress);
    // Not opaque, so pixels left unpainted keep alpha 0; at scale 1 one point is one pixel and the
    // columns can be used as they are.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(120, 20), false, 1);
    bar->drawRect(bar->bounds());
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    const auto& cg = image->CGImage();
    auto bytes = CGDataProviderCopyData(CGImageGetDataProvider(cg));
    // Row 10 is the middle of the 20. A pixel takes four bytes with alpha last, so column 60 is
    // read at 10 rows + 60 * 4 + 3 = 243 bytes in. Each alpha becomes 1 when above 127 and 0
    // otherwise, which keeps soft edges out of the comparison.
    std::vector<int> alphas;
    for (int x : xs)
        alphas.push_back(bytes[10 * CGImageGetBytesPerRow(cg) + size_t(x) * 4 + 3] > 127 ? 1 : 0);
    return alphas;
}

TEST(PHBarProgressView, FillsFromTheLeftInsideTheOutline)
{
    // Columns: the left outline, inside left, the middle, inside right, the right outline.
    const std::vector<int> xs = { 2, 10, 60, 110, 117 };
    struct Case {
        float progress;
        std::vector<int> painted;
    };
    // The outline is painted at any of these progress values, so only the three inner columns tell
    // them apart. At one half, column 60 stays clear because it covers 60 to 61, just past the
    // centre of the 120-point bar.
    const Case cases[] = {
        { 0, { 1, 0, 0, 0, 1 } }, // only the outline
        { 0.5f, { 1, 1, 0, 0, 1 } }, { 1, { 1, 1, 1, 1, 1 } }, // into the right end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        EXPECT_EQ(barRow(c.progress, xs), c.painted);
    }
}

// Alpha (0-255) of pixels of a view drawn into a fresh image context of its size.
std::vector<int> alphasOf(const Ref<UIView>& view, const std::vector<CGPoint>& points)
{
    CGSize size = view->bounds().size;
    // The context is clear at first, so an alpha of 0 means that the view painted nothing there.
    // Only drawRect is called, which leaves subviews such as labels out of the image.
    UIGraphicsBeginImageContextWithOptions(size, false, 1);
    view->drawRect(view->bounds());
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    const auto& cg = image->CGImage();
    auto bytes = CGDataProviderCopyData(CGImageGetDataProvider(cg));
    // Unlike barRow this keeps the full alpha value, because the callers compare shades and not
    // just painted or clear.
    std::vector<int> alphas;
    for (CGPoint p : points)
        alphas.push_back(bytes[size_t(p.y) * CGImageGetBytesPerRow(cg) + size_t(p.x) * 4 + 3]);
    return alphas;
}

TEST_F(PHProgressHUDTest, DrawsTheRoundedPanelAndTheDimming)
{
    auto hud = PHProgressHUD::showHUDAddedToAnimated(m_parent, false);
    // Text mode has no indicator and no text is set, so the minimum size below decides the panel's
    // size.
    hud->setMode(PHProgressHUDModeText);
    hud->setMinSize(CGSizeMake(100, 60));
    hud->layoutSubviews();
    // The 100 x 60 panel sits at (110, 210); corners are cut by the radius of 10.
    const std::vector<CGPoint> points = { { 160, 240 }, { 111, 211 }, { 112, 240 }, { 50, 50 } };
    // The second point lies one pixel inside the panel's corner. The arc's centre is (120, 220),
    // and from the pixel's middle at (111.5, 211.5) that is about 12 away, more than the radius of
    // 10. Full alpha is 255, and 0.8 of it is 204.
    auto plain = alphasOf(hud, points);
    EXPECT_NEAR(plain[0], 204, 2); // black at opacity 0.8
    EXPECT_EQ(plain[1], 0); // outside the rounded corner
    EXPECT_NEAR(plain[2], 204, 2);
    EXPECT_EQ(plain[3], 0);

    hud->setDimBackground(true);
    auto dimmed = alphasOf(hud, points);
    EXPECT_GT(dimmed[3], 0) << "the dimming reaches out from the centre";
    // The cut corner was clear before, so what shows there now is the dimming, which covers the
    // area around the panel as well.
    EXPECT_GT(dimmed[1], 0);
}

TEST(PHRoundProgressView, PieFillsClockwiseFromTheTop)
{
    auto pie = PHRoundProgressView::init();
    // A quarter of the full turn, from twelve to three o'clock.
    pie->setProgress(0.25f);
    // Right of the centre is filled (the first quarter), left is only the faint background.
    auto alphas = alphasOf(pie, { { 26, 12 }, { 11, 25 } });
    EXPECT_EQ(alphas[0], 255);
    EXPECT_LT(alphas[1], 60);
}

} // namespace
