/*
 * Drives touch gestures through a hosted window and checks what the recognizers, scroll views and
 * plain views report. Touches are injected through UIApplicationHost while the fixture's clock is
 * stepped by hand, so speed, rest and timeout come from the test and not from real time.
 * Recognizer actions and view or delegate callbacks write short strings into event recorders, and
 * a test reads them with take(), which also empties the log for its next phase. Phases within a
 * test share the window, the view and the clock, so many begin by moving the clock on to keep
 * earlier touches from counting with later ones.
 */
#include "testing/EventRecorder.h"
#include "testing/HostedWindow.h"

#include "uikit/UIPanGestureRecognizer.h"
#include "uikit/UIPinchGestureRecognizer.h"
#include "uikit/UIRotationGestureRecognizer.h"
#include "uikit/UIScrollView.h"
#include "uikit/UISwipeGestureRecognizer.h"
#include "uikit/UITapGestureRecognizer.h"
#include "uikit/UITouch.h"

#include <gmock/gmock.h>

#include <cmath>
#include <numbers>

using ::testing::ElementsAre;

namespace {

// Turns a state into the word used in the logs. The state is used as an array index.
const char* gestureStateName(UIGestureRecognizerState s)
{
    // The order must match the values of UIGestureRecognizerState, and a state beyond these six
    // would read past the end of the array.
    static const char* const names[] = { "possible", "began", "changed", "ended", "cancelled", "failed" };
    return names[s];
}

// Logs the touches that reach it as a view, which shows whether a recognizer or an exclusive view
// elsewhere kept them away or took them back.
class MultiTouchLogView : public UIView {
    VX_OBJECT(MultiTouchLogView, UIView)
public:
    explicit MultiTouchLogView(Passkey key)
        : UIView(key)
    {
    }
    static Ref<MultiTouchLogView> initWithFrame(CGRect f) { return makeView<MultiTouchLogView>(f); }
    void touchesBegan(const UITouchSet& t, const Ref<UIEvent>& e) override
    {
        // The first number is the touches that began in this call, the second the touches in the
        // whole event. A second finger landing while one is already down elsewhere gives "began
        // 1/2".
        log.add("began " + std::to_string(t.size()) + "/" + std::to_string(e->allTouches().size()));
    }
    void touchesEnded(const UITouchSet&, const Ref<UIEvent>&) override { log.add("ended"); }
    void touchesCancelled(const UITouchSet&, const Ref<UIEvent>&) override { log.add("cancelled"); }
    EventRecorder log;
};

// A delegate that says yes to any pair of recognizers, without looking at which two are asked
// about.
class Simultaneous : public NSObject, public UIGestureRecognizerDelegate {
    VX_OBJECT(Simultaneous, NSObject)
public:
    explicit Simultaneous(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<Simultaneous> init() { return make<Simultaneous>(); }
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        const Ref<UIGestureRecognizer>&, const Ref<UIGestureRecognizer>&) override
    {
        return true;
    }
};

// Supplies the view to zoom and logs drag and zoom callbacks. The end-of-zoom callback drops the
// scale it is given, so tests read the scale from the scroll view.
class ZoomDelegate : public NSObject, public UIScrollViewDelegate {
    VX_OBJECT(ZoomDelegate, NSObject)
public:
    explicit ZoomDelegate(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<ZoomDelegate> init() { return make<ZoomDelegate>(); }
    Ref<UIView> viewForZoomingInScrollView(const Ref<UIScrollView>&) override { return zoomView; }
    void scrollViewWillBeginDragging(const Ref<UIScrollView>&) override { log.add("willBeginDragging"); }
    void scrollViewWillBeginZoomingWithView(const Ref<UIScrollView>&, const Ref<UIView>&) override
    {
        log.add("willBeginZooming");
    }
    void scrollViewDidEndZoomingWithViewAtScale(const Ref<UIScrollView>&, const Ref<UIView>&, CGFloat) override
    {
        log.add("didEndZooming");
    }
    // Null until a test sets it, so viewForZoomingInScrollView offers no view before then.
    Ref<UIView> zoomView;
    EventRecorder log;
};

class UIMultiTouchGestureTest : public HostedWindowTest {
protected:
    // The base set-up runs first because makeKeyWindow comes from the hosted fixture. The view
    // sits at the window's origin, so a point in the view has the same coordinates in the window,
    // and the tests pass one set of numbers for both.
    void SetUp() override
    {
        HostedWindowTest::SetUp();
        m_window = makeKeyWindow();
        m_view = MultiTouchLogView::initWithFrame(CGRectMake(0, 0, 600, 600));
        m_window->addSubview(m_view);
    }

    // Fingers moving together from `from` to `to` in `steps` moves, 1/60 s apart, then lifting
    // after resting `pause` seconds.
    void gesture(std::vector<CGPoint> from, std::vector<CGPoint> to, int steps = 10, bool lift = true, double pause = 0)
    {
        // `from` and `to` need the same number of points, since both are indexed by finger below.
        auto touches = UIApplicationHost::touchesDown(from);
        for (int i = 1; i <= steps; ++i) {
            // The clock moves before the touches do, so each move carries a later time than the
            // one before it and the recognizers can work out a speed.
            m_clock.advance(1.0 / 60);
            std::vector<CGPoint> points;
            // Positions are computed from the start and not added up, so the last step has f = 1
            // and lands on `to`. From x 200 to 150 in 10 steps, the first move is at 195 and the
            // last at 150.
            CGFloat f = CGFloat(i) / CGFloat(steps);
            for (size_t k = 0; k < from.size(); ++k)
                points.push_back(
                    CGPointMake(from[k].x + (to[k].x - from[k].x) * f, from[k].y + (to[k].y - from[k].y) * f));
            UIApplicationHost::touchesMove(touches, points);
        }
        m_clock.advance(pause);
        if (lift)
            UIApplicationHost::touchesUp(touches);
        // Kept so that a test passing lift = false can go on moving these touches and lift them
        // itself. After a lift they are left over from a finished gesture.
        m_live = touches;
    }

    // Adds an action that logs the name and state each time the recognizer fires. The action holds
    // the fixture's `this`, so the recognizer must not fire after the fixture is gone; the name is
    // copied and may be a temporary.
    template <typename T> void logStates(const Ref<T>& recognizer, const std::string& name)
    {
        recognizer->addTargetAction(nullptr, "log",
            [this, name](const Ref<UIGestureRecognizer>& r) { m_log.add(name + " " + gestureStateName(r->state())); });
    }

    Ref<UIWindow> m_window;
    Ref<MultiTouchLogView> m_view;
    std::vector<Ref<UITouch>> m_live;
    EventRecorder m_log;
};

} // namespace

// Runs one recognizer through a table of two-finger moves, then checks velocity, resetting the
// scale and lifting one finger at a time.
TEST_F(UIMultiTouchGestureTest, PinchScalesWithTheFingersDistance)
{
    auto pinch = UIPinchGestureRecognizer::init();
    m_view->addGestureRecognizer(pinch);
    std::vector<std::string> seen;
    CGFloat lastVelocity = 0;
    pinch->addTargetAction(nullptr, "pinch", [&](const Ref<UIGestureRecognizer>& r) {
        auto p = std::static_pointer_cast<UIPinchGestureRecognizer>(r);
        // std::to_string writes six decimals and the first four characters are kept, so 1.05
        // becomes "1.05". This cuts and does not round, and it suits scales below 10.
        seen.push_back(std::string(gestureStateName(r->state())) + " " + std::to_string(p->scale()).substr(0, 4));
        lastVelocity = p->velocity();
    });

    struct Case {
        const char* name;
        std::vector<CGPoint> from, to;
        const char* first; // first action, or "" for none
        const char* last;
    };
    // The scale is the current distance between the fingers over the starting one. In the first
    // case 200 points grow to 300 in 10 moves of 10 points, so the first move gives 210 / 200 =
    // 1.05 and the last 300 / 200 = 1.50. In the vertical case 100 grows to 200, so it starts at
    // 110 / 100 = 1.10. Fingers moving together keep their 200 points and never start a pinch.
    const std::vector<Case> cases = {
        { "spread to 1.5", { { 200, 300 }, { 400, 300 } }, { { 150, 300 }, { 450, 300 } }, "began 1.05", "ended 1.50" },
        { "close to 0.5", { { 200, 300 }, { 400, 300 } }, { { 250, 300 }, { 350, 300 } }, "began 0.95", "ended 0.50" },
        { "vertical spread", { { 300, 200 }, { 300, 300 } }, { { 300, 150 }, { 300, 350 } }, "began 1.10",
            "ended 2.00" },
        { "moved together, same distance", { { 200, 300 }, { 400, 300 } }, { { 250, 350 }, { 450, 350 } }, "", "" },
        { "one finger", { { 200, 300 } }, { { 300, 300 } }, "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        m_clock.advance(1);
        gesture(c.from, c.to);
        if (*c.first == 0) {
            EXPECT_TRUE(seen.empty());
        } else {
            // A pinch that began must also have reported at least one change before its end. The
            // assertion also guards front() and back(), which are undefined on an empty vector.
            ASSERT_GE(seen.size(), 3u);
            EXPECT_EQ(seen.front(), c.first);
            EXPECT_EQ(seen.back(), c.last);
        }
        // After the lift the recognizer must be back at possible, or it could not take part in the
        // next case.
        EXPECT_EQ(pinch->state(), UIGestureRecognizerStatePossible);
    }

    // Velocity is scale per second; lifting one of two fingers ends the pinch; a handler may
    // set the scale back to 1 and later moves scale from there.
    seen.clear();
    m_clock.advance(1);
    auto touches = UIApplicationHost::touchesDown({ { 200, 300 }, { 400, 300 } });
    m_clock.advance(0.1);
    // The distance goes from 200 to 220, a scale of 1.1. That is a change of 0.1 in 0.1 s, hence a
    // velocity of 1 per second.
    UIApplicationHost::touchesMove(touches, { { 190, 300 }, { 410, 300 } });
    EXPECT_FLOAT_EQ(pinch->scale(), 1.1f);
    EXPECT_FLOAT_EQ(lastVelocity, 1.0f);
    // From here the present distance of 220 counts as scale 1. The next move makes it 310, so the
    // scale is 310 / 220, about 1.41, and not 310 / 200 = 1.55.
    pinch->setScale(1);
    m_clock.advance(0.1);
    UIApplicationHost::touchesMove(touches, { { 145, 300 }, { 455, 300 } });
    EXPECT_NEAR(pinch->scale(), 310.0 / 220.0, 1e-5);
    UIApplicationHost::touchesUp({ touches[1] });
    EXPECT_EQ(seen.back().substr(0, 5), "ended");
    // The pinch has already ended, but one finger is still down. Lifting it finishes the touch
    // sequence, and the recognizer is then ready again.
    UIApplicationHost::touchesUp({ touches[0] });
    EXPECT_EQ(pinch->state(), UIGestureRecognizerStatePossible);
}

TEST_F(UIMultiTouchGestureTest, RotationFollowsTheTurnOfTheFingersPastAHalfTurn)
{
    auto rotation = UIRotationGestureRecognizer::init();
    m_view->addGestureRecognizer(rotation);
    std::vector<CGFloat> rotations;
    std::vector<std::string> states;
    rotation->addTargetAction(nullptr, "turn", [&](const Ref<UIGestureRecognizer>& r) {
        rotations.push_back(std::static_pointer_cast<UIRotationGestureRecognizer>(r)->rotation());
        states.push_back(gestureStateName(r->state()));
    });

    // The second finger circles the first, clockwise on the screen, for three quarters of a turn.
    CGPoint centre = CGPointMake(300, 300);
    // A point 100 from the centre. Screen y grows downwards, so a growing angle turns clockwise as
    // seen on the screen, which is the positive direction of the rotation.
    auto at = [&](double angle) {
        return CGPointMake(CGFloat(centre.x + 100 * std::cos(angle)), CGFloat(centre.y + 100 * std::sin(angle)));
    };
    auto touches = UIApplicationHost::touchesDown({ centre, at(0) });
    // 27 steps of 10 degrees make 270 degrees. An angle taken from two points alone jumps from
    // +180 to -180 degrees halfway, so the recognizer has to add up the steps to arrive at 1.5 pi
    // and not at -0.5 pi.
    for (int i = 1; i <= 27; ++i) {
        m_clock.advance(0.1);
        UIApplicationHost::touchesMove(touches, { centre, at(i * std::numbers::pi / 18) });
    }
    EXPECT_EQ(states.front(), "began");
    // The first step is about 0.175 radians, already past the 0.1 needed to begin. The first
    // report holds the whole turn so far, without the threshold taken off.
    EXPECT_NEAR(rotations.front(), std::numbers::pi / 18 * 1, 1e-4) << "begins once it turned 0.1 radians";
    EXPECT_NEAR(rotation->rotation(), 1.5 * std::numbers::pi, 1e-4);
    EXPECT_NEAR(rotation->velocity(), (std::numbers::pi / 18) / 0.1, 1e-3);
    UIApplicationHost::touchesUp(touches);
    EXPECT_EQ(states.back(), "ended");

    // Counter-clockwise is negative; a turn smaller than the threshold never begins.
    rotations.clear();
    m_clock.advance(1);
    gesture({ centre, at(0) }, { centre, at(-0.5) });
    EXPECT_NEAR(rotations.back(), -0.5, 1e-4);
    rotations.clear();
    m_clock.advance(1);
    // The whole turn is 0.08 radians, below 0.1, so no action runs, not even at the lift.
    gesture({ centre, at(0) }, { centre, at(0.08) });
    EXPECT_TRUE(rotations.empty());
}

// Each case gets a fresh recognizer with its own direction and finger count, makes one stroke of
// ten even moves, and counts how often the action runs.
TEST_F(UIMultiTouchGestureTest, SwipeRecognizesQuickStrokesInItsDirections)
{
    struct Case {
        const char* name;
        uint32_t direction;
        uint32_t touches;
        std::vector<CGPoint> from, to;
        double duration;
        bool recognized;
    };
    const CGPoint a = CGPointMake(300, 300);
    const CGPoint b = CGPointMake(340, 300);
    // The accepted strokes cover 80 points in 0.2 s. The same 80 points in 0.8 s are too slow, and
    // 40 points in 0.2 s too short. Drifting 30 sideways over 80 is still a swipe, 60 over 70 is
    // not. Directions are bits that can be combined, and the number of fingers must match exactly:
    // one too many fails just as one too few does.
    const std::vector<Case> cases = {
        { "right", UISwipeGestureRecognizerDirectionRight, 1, { a }, { { 380, 300 } }, 0.2, true },
        { "right, slightly up", UISwipeGestureRecognizerDirectionRight, 1, { a }, { { 380, 270 } }, 0.2, true },
        { "left when right is asked", UISwipeGestureRecognizerDirectionRight, 1, { a }, { { 220, 300 } }, 0.2, false },
        { "up among left or up", UISwipeGestureRecognizerDirectionLeft | UISwipeGestureRecognizerDirectionUp, 1, { a },
            { { 300, 220 } }, 0.2, true },
        { "too slow", UISwipeGestureRecognizerDirectionRight, 1, { a }, { { 380, 300 } }, 0.8, false },
        { "too short", UISwipeGestureRecognizerDirectionRight, 1, { a }, { { 340, 300 } }, 0.2, false },
        { "diagonal", UISwipeGestureRecognizerDirectionRight, 1, { a }, { { 370, 360 } }, 0.2, false },
        { "two fingers", UISwipeGestureRecognizerDirectionDown, 2, { a, b }, { { 300, 380 }, { 340, 380 } }, 0.2,
            true },
        { "one finger of two", UISwipeGestureRecognizerDirectionDown, 2, { a }, { { 300, 380 } }, 0.2, false },
        { "two fingers of one", UISwipeGestureRecognizerDirectionDown, 1, { a, b }, { { 300, 380 }, { 340, 380 } }, 0.2,
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto swipe = UISwipeGestureRecognizer::init();
        swipe->setDirection(c.direction);
        swipe->setNumberOfTouchesRequired(c.touches);
        m_view->addGestureRecognizer(swipe);
        int recognized = 0;
        swipe->addTargetAction(nullptr, "swipe", [&](const Ref<UIGestureRecognizer>& r) {
            // A swipe is reported once, when it is complete, so there is no began or changed to
            // see.
            EXPECT_EQ(r->state(), UIGestureRecognizerStateEnded);
            ++recognized;
        });
        m_clock.advance(1);
        auto touches = UIApplicationHost::touchesDown(c.from);
        for (int i = 1; i <= 10; ++i) {
            m_clock.advance(c.duration / 10);
            std::vector<CGPoint> points;
            for (size_t k = 0; k < c.from.size(); ++k)
                points.push_back(CGPointMake(c.from[k].x + (c.to[k].x - c.from[k].x) * CGFloat(i) / 10,
                    c.from[k].y + (c.to[k].y - c.from[k].y) * CGFloat(i) / 10));
            UIApplicationHost::touchesMove(touches, points);
        }
        UIApplicationHost::touchesUp(touches);
        EXPECT_EQ(recognized, c.recognized ? 1 : 0);
        // Without this the recognizer would stay on the view for the next case, and its action
        // would still refer to this case's `recognized`.
        m_view->removeGestureRecognizer(swipe);
    }
}

TEST_F(UIMultiTouchGestureTest, RecognizersExcludeEachOtherUnlessTheDelegateAllowsBoth)
{
    auto pinch = UIPinchGestureRecognizer::init();
    auto rotation = UIRotationGestureRecognizer::init();
    logStates(pinch, "pinch");
    logStates(rotation, "rotation");
    m_view->addGestureRecognizer(pinch);
    m_view->addGestureRecognizer(rotation);

    // Spreading and turning at once: the pinch begins first and the rotation fails.
    CGPoint c = CGPointMake(300, 300);
    // The first move puts the second finger at (390, 315): the distance drops from 100 to about 91
    // and the turn is about 0.165 radians. That is past the 0.1 at which a rotation begins, so it
    // is the pinch that silences the rotation and not too small a turn.
    gesture({ c, { 400, 300 } }, { c, { 300, 450 } });
    auto entries = m_log.take();
    EXPECT_EQ(entries.front(), "pinch began");
    EXPECT_THAT(entries, ::testing::Not(::testing::Contains(::testing::StartsWith("rotation"))));

    auto both = Simultaneous::init();
    // The delegate is set on the rotation alone. One of the two recognizers allowing the pair is
    // enough for both to run.
    rotation->setDelegate(both.get(), both);
    m_clock.advance(1);
    gesture({ c, { 400, 300 } }, { c, { 300, 450 } });
    entries = m_log.take();
    EXPECT_THAT(entries, ::testing::Contains("pinch ended"));
    EXPECT_THAT(entries, ::testing::Contains("rotation began"));
    EXPECT_THAT(entries, ::testing::Contains("rotation ended"));
}

TEST_F(UIMultiTouchGestureTest, PanWaitsForTheSwipeToFail)
{
    auto swipe = UISwipeGestureRecognizer::init();
    auto pan = UIPanGestureRecognizer::init();
    // The pan may not begin while the swipe can still succeed. The swipe keeps its default
    // settings, under which a stroke to the right counts.
    pan->requireGestureRecognizerToFail(swipe);
    logStates(swipe, "swipe");
    logStates(pan, "pan");
    m_view->addGestureRecognizer(swipe);
    m_view->addGestureRecognizer(pan);

    // A quick stroke is a swipe; the pan never begins.
    gesture({ { 100, 100 } }, { { 200, 100 } }, 6);
    EXPECT_THAT(m_log.take(), ElementsAre("swipe ended"));

    // A slow drag: the pan waits until the swipe's time runs out, then begins.
    m_clock.advance(1);
    // 30 points in about 0.17 s is too short for a swipe but still in time to become one, so
    // neither recognizer has reported anything. The finger stays down for the next steps.
    gesture({ { 100, 100 } }, { { 130, 100 } }, 10, false);
    EXPECT_TRUE(m_log.take().empty());
    // About 0.57 s have now passed since the touch began. The log is read once after the wait and
    // the move together, so the test does not fix which of the two brings "pan began".
    m_clock.advance(0.4);
    UIApplicationHost::touchesMove(m_live, { { 140, 100 } });
    EXPECT_THAT(m_log.take(), ElementsAre("pan began", "pan changed"));
    UIApplicationHost::touchesUp(m_live);
    EXPECT_THAT(m_log.take(), ElementsAre("pan ended"));

    // A drag the wrong way fails the swipe at once, and the pan takes over.
    m_clock.advance(1);
    // Three moves of 10 points to the left. The log has one pan entry for each move and one for
    // the lift, so the swipe gave up on the very first move.
    gesture({ { 200, 100 } }, { { 170, 100 } }, 3);
    EXPECT_THAT(m_log.take(), ElementsAre("pan began", "pan changed", "pan changed", "pan ended"));
}

// Follows one scroll view through a plain drag, a competing pan in its content, a pinch, and a
// pinch whose recognizers sit on another view. The scroll offset and zoom carry over from one part
// to the next.
TEST_F(UIMultiTouchGestureTest, ScrollViewsScrollAndZoomThroughTheirOwnRecognizers)
{
    auto scrollView = UIScrollView::initWithFrame(CGRectMake(0, 0, 600, 600));
    // As wide as the scroll view but five times as high, so there is room to scroll up and down
    // and none sideways.
    scrollView->setContentSize(CGSizeMake(600, 3000));
    m_view->addSubview(scrollView);
    auto content = MultiTouchLogView::initWithFrame(CGRectMake(0, 0, 600, 600));
    scrollView->addSubview(content);
    auto delegate = ZoomDelegate::init();
    scrollView->setDelegate(delegate.get(), delegate);
    ASSERT_NE(scrollView->panGestureRecognizer(), nullptr);
    EXPECT_EQ(scrollView->pinchGestureRecognizer(), nullptr) << "no zooming without zoom limits";

    // A drag scrolls and takes the touch from the content; a tap in the content does not fire.
    auto tap = UITapGestureRecognizer::init();
    logStates(tap, "tap");
    content->addGestureRecognizer(tap);
    // The finger rests 0.2 s before lifting, so the drag ends without speed and the offset is just
    // the distance moved, 400 - 200 = 200.
    gesture({ { 300, 400 } }, { { 300, 200 } }, 10, true, 0.2);
    EXPECT_EQ(scrollView->contentOffset().y, 200);
    // The content sees the touch begin, then loses it once the scroll view starts dragging. It
    // gets "cancelled" in place of "ended".
    EXPECT_THAT(content->log.take(), ElementsAre("began 1/1", "cancelled"));
    EXPECT_THAT(delegate->log.take(), ElementsAre("willBeginDragging"));
    EXPECT_TRUE(m_log.take().empty());
    // Gives any scrolling still going on time to stop before the next touch.
    m_clock.advance(5);

    // A pan of a view inside the scroll view wins over the scroll view's own.
    auto handle = UIView::initWithFrame(CGRectMake(0, 200, 100, 100));
    content->addSubview(handle);
    auto pan = UIPanGestureRecognizer::init();
    logStates(pan, "pan");
    handle->addGestureRecognizer(pan);
    // The handle lies at y 200 in the content, which is scrolled by 200, so it shows at the top of
    // the screen and (50, 50) hits it. The offset staying at 200 after a 200-point drag shows that
    // the scroll view did not move.
    gesture({ { 50, 50 } }, { { 50, 250 } });
    EXPECT_EQ(scrollView->contentOffset().y, 200);
    EXPECT_FALSE(scrollView->isTracking());
    EXPECT_TRUE(delegate->log.take().empty());
    EXPECT_EQ(m_log.take().front(), "pan began");
    content->log.take();

    // With zoom limits it pinches; its pan and pinch run together. Moved to another view, the
    // recognizers still zoom this scroll view.
    delegate->zoomView = content;
    scrollView->setMinimumZoomScale(1);
    scrollView->setMaximumZoomScale(6);
    auto pinch = scrollView->pinchGestureRecognizer();
    ASSERT_NE(pinch, nullptr);
    // The distance doubles from 100 to 200, giving zoom scale 2. The midpoint also moves up from y
    // 400 to 360, which is why the pan joins in and "willBeginDragging" is logged between the zoom
    // callbacks.
    gesture({ { 250, 400 }, { 350, 400 } }, { { 200, 360 }, { 400, 360 } }, 10, true, 0.2);
    EXPECT_FLOAT_EQ(scrollView->zoomScale(), 2);
    EXPECT_THAT(delegate->log.take(), ElementsAre("willBeginZooming", "willBeginDragging", "didEndZooming"));

    auto pager = UIView::initWithFrame(CGRectMake(0, 0, 768, 1024));
    m_window->addSubview(pager);
    // Adding a recognizer to a second view takes it off the first, which is why the scroll view is
    // left with none. The touches below land at y 700, outside the 600-point scroll view, so they
    // can reach it only by way of the pager.
    pager->addGestureRecognizer(pinch);
    pager->addGestureRecognizer(scrollView->panGestureRecognizer());
    EXPECT_TRUE(scrollView->gestureRecognizers().empty());
    scrollView->setZoomScale(1);
    m_clock.advance(5);
    // Halving the distance from 100 to 50 asks for scale 0.5, below the minimum of 1. The midpoint
    // stays at x 350, so this time no drag is logged.
    gesture({ { 300, 700 }, { 400, 700 } }, { { 325, 700 }, { 375, 700 } });
    EXPECT_FLOAT_EQ(scrollView->zoomScale(), 1) << "zooming out springs back to the minimum";
    EXPECT_THAT(delegate->log.take(), ElementsAre("willBeginZooming", "didEndZooming"));

    // With minimum and maximum both 1 there is nothing to zoom. The scroll view drops its pinch
    // even though the pager holds it, and the pan remains there.
    scrollView->setMaximumZoomScale(1);
    EXPECT_EQ(scrollView->pinchGestureRecognizer(), nullptr);
    EXPECT_TRUE(pager->gestureRecognizers().size() == 1u) << "the pinch left the view it was moved to";
}

// Two views side by side are touched at the same moment, with either, both or neither of them
// touched first or exclusive as the table says.
TEST_F(UIMultiTouchGestureTest, ExclusiveTouchViewsShareNoTouches)
{
    auto left = MultiTouchLogView::initWithFrame(CGRectMake(0, 0, 200, 200));
    auto right = MultiTouchLogView::initWithFrame(CGRectMake(300, 0, 200, 200));
    m_view->addSubview(left);
    m_view->addSubview(right);
    struct Case {
        const char* name;
        bool leftExclusive, rightExclusive;
        bool rightFirst;
        bool secondDelivered;
    };
    const Case cases[] = {
        { "neither exclusive", false, false, false, true },
        { "first view exclusive", true, false, false, false },
        { "second view exclusive", false, true, false, false },
        { "exclusive view touched while another holds a touch", true, false, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        left->setExclusiveTouch(c.leftExclusive);
        right->setExclusiveTouch(c.rightExclusive);
        CGPoint l = CGPointMake(100, 100), r = CGPointMake(400, 100);
        // The first finger is still down when the second lands, since both are lifted together
        // afterwards. Exclusivity works both ways: an exclusive view holding a touch blocks the
        // others, and an exclusive view is refused a touch while another view holds one.
        auto first = UIApplicationHost::touchDown(c.rightFirst ? r : l);
        auto second = UIApplicationHost::touchDown(c.rightFirst ? l : r);
        UIApplicationHost::touchesUp({ first, second });
        auto& firstLog = c.rightFirst ? right->log : left->log;
        auto& secondLog = c.rightFirst ? left->log : right->log;
        EXPECT_THAT(firstLog.take(), ElementsAre("began 1/1", "ended"));
        // The second view gets one new touch out of two in the event, "1/2". When it is refused it
        // logs nothing, not even an end or a cancel.
        if (c.secondDelivered)
            EXPECT_THAT(secondLog.take(), ElementsAre("began 1/2", "ended"));
        else
            EXPECT_TRUE(secondLog.take().empty());
        m_clock.advance(1);
    }
    // Once the exclusive view's touch is gone, others are touched again.
    left->setExclusiveTouch(true);
    // These taps follow one another, so the left view has let go of its touch before the right one
    // is tapped.
    UIApplicationHost::tap(CGPointMake(100, 100));
    UIApplicationHost::tap(CGPointMake(400, 100));
    EXPECT_THAT(right->log.take(), ElementsAre("began 1/1", "ended"));
}

// Both recognizers sit on the same view, so each tap also shows that the one asking for the other
// number of fingers stays silent.
TEST_F(UIMultiTouchGestureTest, TapsCountTheirFingers)
{
    auto oneFinger = UITapGestureRecognizer::init();
    auto twoFingers = UITapGestureRecognizer::init();
    twoFingers->setNumberOfTouchesRequired(2);
    logStates(oneFinger, "one");
    logStates(twoFingers, "two");
    m_view->addGestureRecognizer(oneFinger);
    m_view->addGestureRecognizer(twoFingers);

    // Two fingers go down and come up together. The one-finger recognizer must not take either of
    // them as a tap of its own.
    UIApplicationHost::touchesUp(UIApplicationHost::touchesDown({ { 100, 100 }, { 140, 100 } }));
    EXPECT_THAT(m_log.take(), ElementsAre("two ended"));
    m_clock.advance(1);
    UIApplicationHost::tap(CGPointMake(100, 100));
    EXPECT_THAT(m_log.take(), ElementsAre("one ended"));
}
