/*
 * Drives tap, long-press and pan recognizers with simulated touches and checks which callbacks run
 * and in what order. The view's touch methods and most recognizer actions write to one shared log,
 * so a single expected list fixes how the two interleave. Taking the log also empties it, so an
 * expectation covers what happened since the previous take. Time moves when a test advances the
 * virtual clock, which makes hold times, double-tap waits and velocities exact. A fixture puts one
 * logging view in a key window, and each test attaches its own recognizers to that view.
 */
#include "testing/EventRecorder.h"
#include "testing/HostedWindow.h"

#include "uikit/UILongPressGestureRecognizer.h"
#include "uikit/UIPanGestureRecognizer.h"
#include "uikit/UITapGestureRecognizer.h"
#include "uikit/UITouch.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>

using ::testing::ElementsAre;

namespace {

// Shared by the whole file and not owned by a test, so entries survive from one test to the next
// until SetUp discards them.
EventRecorder s_log;

class TouchLogView : public UIView {
    VX_OBJECT(TouchLogView, UIView)
public:
    explicit TouchLogView(Passkey key)
        : UIView(key)
    {
    }
    static Ref<TouchLogView> initWithFrame(CGRect f) { return makeView<TouchLogView>(f); }
    void touchesBegan(const UITouchSet&, const Ref<UIEvent>&) override { s_log.add("view began"); }
    void touchesMoved(const UITouchSet&, const Ref<UIEvent>&) override { s_log.add("view moved"); }
    void touchesEnded(const UITouchSet&, const Ref<UIEvent>&) override { s_log.add("view ended"); }
    void touchesCancelled(const UITouchSet&, const Ref<UIEvent>&) override { s_log.add("view cancelled"); }
};

// The state's value indexes the table directly, so the names must stay in the order of the
// enumerators and s must be one of these six states.
const char* stateName(UIGestureRecognizerState s)
{
    static const char* const names[] = { "possible", "began", "changed", "ended", "cancelled", "failed" };
    return names[s];
}

// The name is captured by value because the action runs long after this call returns. The state is
// read while the action runs, so a tap logs "ended" even though it is back to "possible" once the
// event is over.
template <typename T> void logActions(const Ref<T>& recognizer, const std::string& name)
{
    recognizer->addTargetAction(nullptr, "handle",
        [name](const Ref<UIGestureRecognizer>& r) { s_log.add(name + " " + stateName(r->state())); });
}

// A pan that refuses to go left by failing itself, and says when it is reset.
class RightwardPan : public UIPanGestureRecognizer {
    VX_OBJECT(RightwardPan, UIPanGestureRecognizer)
public:
    explicit RightwardPan(Passkey key)
        : UIPanGestureRecognizer(key)
    {
    }
    static Ref<RightwardPan> init() { return make<RightwardPan>(); }
    void touchesMoved(const UITouchSet& touches, const Ref<UIEvent>& event) override
    {
        // The base class goes first so that the state and translation tested below already include
        // this move.
        UIPanGestureRecognizer::touchesMoved(touches, event);
        // A pan that has already begun is left alone, because its state is no longer possible. The
        // bound is strict: a drag from x 100 to 94 gives -6 and fails, while 95 gives -5 and does
        // not.
        if (state() == UIGestureRecognizerStatePossible && translationInView(nullptr).x < -5)
            setState(UIGestureRecognizerStateFailed);
    }
    void reset() override
    {
        UIPanGestureRecognizer::reset();
        s_log.add("pan reset");
    }
};

// A view that keeps sideways drags for itself: a pan of an ancestor may not begin with a touch
// that landed in it unless the finger went more up or down than sideways.
class SidewaysKeeper : public TouchLogView {
    VX_OBJECT(SidewaysKeeper, TouchLogView)
public:
    explicit SidewaysKeeper(Passkey key)
        : TouchLogView(key)
    {
    }
    static Ref<SidewaysKeeper> initWithFrame(CGRect f) { return makeView<SidewaysKeeper>(f); }
    // Recognizers other than pans may begin. For a pan the comparison is strict, so an exact
    // diagonal is refused like a sideways drag: a move of (20, 2) is refused, (2, 20) is allowed.
    bool gestureRecognizerShouldBegin(const Ref<UIGestureRecognizer>& recognizer) override
    {
        auto pan = std::dynamic_pointer_cast<UIPanGestureRecognizer>(recognizer);
        if (!pan)
            return true;
        CGPoint moved = pan->translationInView(self<UIView>());
        return std::abs(moved.x) < std::abs(moved.y);
    }
};

class UIGestureRecognizerTest : public HostedWindowTest {
protected:
    void SetUp() override
    {
        HostedWindowTest::SetUp();
        // Drops whatever an earlier test left in the log, so the first expectation starts from
        // nothing.
        s_log.take();
        m_window = makeKeyWindow();
        m_view = TouchLogView::initWithFrame(CGRectMake(0, 0, 400, 400));
        m_window->addSubview(m_view);
    }
    // Touches down at the first point, then makes one move per remaining point, each step seconds
    // after the last. The list must not be empty, since front() is read unconditionally.
    void drag(std::vector<CGPoint> points, double step = 0.1)
    {
        auto touch = UIApplicationHost::touchDown(points.front());
        for (size_t i = 1; i < points.size(); ++i) {
            m_clock.advance(step);
            UIApplicationHost::touchMove(touch, points[i]);
        }
        // The clock does not advance before the lift, so a pan ends with the same velocity it
        // reported for the last move.
        UIApplicationHost::touchUp(touch);
    }
    Ref<UIWindow> m_window;
    Ref<TouchLogView> m_view;
};

} // namespace

TEST_F(UIGestureRecognizerTest, TapRecognizesAndCancelsTheViewsTouchesUnlessToldNotTo)
{
    auto tap = UITapGestureRecognizer::init();
    logActions(tap, "tap");
    m_view->addGestureRecognizer(tap);

    UIApplicationHost::tap(CGPointMake(50, 50));
    EXPECT_THAT(s_log.take(), ElementsAre("view began", "tap ended", "view cancelled"));
    // The action saw "ended" just above, yet by now the recognizer is ready for another touch.
    EXPECT_EQ(UIGestureRecognizerStatePossible, tap->state()) << "reset after the event";

    tap->setCancelsTouchesInView(false);
    m_clock.advance(1);
    UIApplicationHost::tap(CGPointMake(50, 50));
    EXPECT_THAT(s_log.take(), ElementsAre("view began", "tap ended", "view ended"));

    // Moving too far is not a tap.
    m_clock.advance(1);
    drag({ { 50, 50 }, { 70, 50 } });
    EXPECT_EQ(UIGestureRecognizerStatePossible, tap->state());
    EXPECT_THAT(s_log.take(), ElementsAre("view began", "view moved", "view ended"));
}

TEST_F(UIGestureRecognizerTest, SingleTapWaitsForTheDoubleTapToFail)
{
    auto single = UITapGestureRecognizer::init();
    auto twice = UITapGestureRecognizer::init();
    twice->setNumberOfTapsRequired(2);
    single->requireGestureRecognizerToFail(twice);
    single->setCancelsTouchesInView(false);
    twice->setCancelsTouchesInView(false);
    logActions(single, "single");
    logActions(twice, "double");
    m_view->addGestureRecognizer(single);
    m_view->addGestureRecognizer(twice);

    UIApplicationHost::tap(CGPointMake(50, 50));
    // After 0.3 seconds the double tap may still happen, and by 0.4 it has failed and released the
    // single tap. The two checks bracket that limit.
    m_clock.advance(0.3);
    EXPECT_THAT(s_log.take(), ElementsAre("view began", "view ended")) << "still waiting for a second tap";
    m_clock.advance(0.1);
    EXPECT_THAT(s_log.take(), ElementsAre("single ended"));

    m_clock.advance(1);
    UIApplicationHost::tap(CGPointMake(50, 50));
    // The second tap comes 0.2 seconds later and about 3.6 points away, near enough in time and
    // place to count as a double.
    m_clock.advance(0.2);
    UIApplicationHost::tap(CGPointMake(53, 52));
    // Waits well past the double-tap limit, so that a single tap wrongly held back would show up
    // in the log.
    m_clock.advance(1);
    EXPECT_THAT(s_log.take(), ElementsAre("view began", "view ended", "view began", "double ended", "view ended"));
    EXPECT_EQ(UIGestureRecognizerStatePossible, single->state());
}

TEST_F(UIGestureRecognizerTest, LongPressBeginsAfterHalfASecondInPlace)
{
    auto press = UILongPressGestureRecognizer::init();
    logActions(press, "press");
    m_view->addGestureRecognizer(press);

    auto touch = UIApplicationHost::touchDown(CGPointMake(100, 100));
    m_clock.advance(0.49);
    EXPECT_THAT(s_log.take(), ElementsAre("view began"));
    // Brings the hold to exactly 0.5 seconds. No touch event arrives here, so the press begins
    // from the passing of time alone.
    m_clock.advance(0.01);
    EXPECT_THAT(s_log.take(), ElementsAre("press began", "view cancelled"));
    // Once the press has begun, a move of 50 points changes it; moving far makes it fail only
    // beforehand.
    UIApplicationHost::touchMove(touch, CGPointMake(150, 100));
    UIApplicationHost::touchUp(touch);
    EXPECT_THAT(s_log.take(), ElementsAre("press changed", "press ended"));

    struct Case {
        const char* name;
        CGPoint moveTo;
        double hold;
    };
    // The first case stays in place but lifts at 0.3 seconds, short of 0.5. The second holds a
    // full second, so movement is the one thing that can stop it.
    const Case failures[] = {
        { "lifted early", { 100, 100 }, 0.3 },
        { "moved 11 points first", { 111, 100 }, 1.0 },
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        m_clock.advance(1);
        auto t = UIApplicationHost::touchDown(CGPointMake(100, 100));
        UIApplicationHost::touchMove(t, c.moveTo);
        m_clock.advance(c.hold);
        UIApplicationHost::touchUp(t);
        // Gives a press that had not been called off time to fire before the log is read.
        m_clock.advance(1);
        auto entries = s_log.take();
        EXPECT_THAT(entries, ::testing::Not(::testing::Contains(::testing::StartsWith("press"))));
    }
}

TEST_F(UIGestureRecognizerTest, PanReportsTranslationAndVelocityAndSubclassesSetTheirOwnState)
{
    auto pan = RightwardPan::init();
    std::vector<std::string> samples;
    pan->addTargetAction(nullptr, "pan", [&](const Ref<UIGestureRecognizer>& r) {
        auto p = std::static_pointer_cast<UIPanGestureRecognizer>(r);
        CGPoint t = p->translationInView(m_view);
        CGPoint v = p->velocityInView(m_view);
        samples.push_back(
            std::string(stateName(r->state())) + " " + NSStringFromCGPoint(t) + " " + NSStringFromCGPoint(v));
    });
    m_view->addGestureRecognizer(pan);

    // The first move, 5 points, is too short to begin the pan. The next begins it with translation
    // 20 from the touch-down point and velocity (120 - 105) / 0.1 = 150. The last covers 30 and 10
    // points in 0.1 seconds, giving {300, 100}.
    drag({ { 100, 100 }, { 105, 100 }, { 120, 100 }, { 150, 110 } });
    EXPECT_THAT(
        samples, ElementsAre("began {20, 0} {150, 0}", "changed {50, 10} {300, 100}", "ended {50, 10} {300, 100}"));
    EXPECT_THAT(s_log.take(), ElementsAre("view began", "view moved", "view cancelled", "pan reset"));

    samples.clear();
    m_clock.advance(1);
    // The first move gives -6 and fails the pan. The second ends 50 points to the right but cannot
    // revive it, so the view receives the whole drag, and the reset comes after the lift.
    drag({ { 100, 100 }, { 94, 100 }, { 150, 100 } });
    EXPECT_TRUE(samples.empty()) << "failed on its own when going left";
    EXPECT_THAT(s_log.take(), ElementsAre("view began", "view moved", "view moved", "view ended", "pan reset"));

    // Disabling a pan in progress cancels it; enabled again, it works.
    samples.clear();
    m_clock.advance(1);
    auto touch = UIApplicationHost::touchDown(CGPointMake(100, 100));
    m_clock.advance(0.1);
    UIApplicationHost::touchMove(touch, CGPointMake(130, 100));
    // The cancelled action reports the translation and velocity of the last move before disabling;
    // the move to 160 adds no sample.
    pan->setEnabled(false);
    UIApplicationHost::touchMove(touch, CGPointMake(160, 100));
    UIApplicationHost::touchUp(touch);
    pan->setEnabled(true);
    drainAll();
    EXPECT_THAT(samples, ElementsAre("began {30, 0} {300, 0}", "cancelled {30, 0} {300, 0}"));
    samples.clear();
    m_clock.advance(1);
    // The single move begins the pan and the lift ends it, hence two samples.
    drag({ { 100, 100 }, { 130, 100 } });
    EXPECT_EQ(2u, samples.size());
}

// The views a touch landed in are asked before a recognizer of theirs or of an ancestor begins:
// a view inside the pan's view that refuses keeps the whole drag, its touches never cancelled,
// and the pan fails; a drag it lets go begins the pan, which cancels the view's touches.
TEST_F(UIGestureRecognizerTest, TheTouchedViewsMayKeepADragFromAnAncestorsPan)
{
    auto keeper = SidewaysKeeper::initWithFrame(CGRectMake(100, 100, 200, 50));
    m_view->addSubview(keeper);
    auto pan = UIPanGestureRecognizer::init();
    logActions(pan, "pan");
    m_view->addGestureRecognizer(pan);
    // The keeper covers x 100 to 300 and y 100 to 150. The first two drags start inside it, and
    // their first moves, (20, 2) and (2, 20), decide its answer. The third starts outside, so its
    // sideways direction does not matter.
    const struct {
        const char* name;
        std::vector<CGPoint> points;
        bool panned;
    } cases[] = {
        { "sideways from the keeper", { { 150, 120 }, { 170, 122 }, { 210, 125 } }, false },
        { "down from the keeper", { { 150, 120 }, { 152, 140 }, { 155, 180 } }, true },
        { "sideways beside the keeper", { { 50, 300 }, { 70, 302 }, { 110, 305 } }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_clock.advance(1);
        s_log.take();
        drag(c.points);
        auto seen = s_log.take();
        // Tests presence, not order. The keeper inherits its logging from TouchLogView, so "view"
        // entries read the same whichever view was touched.
        auto saw = [&](const std::string& event) { return std::find(seen.begin(), seen.end(), event) != seen.end(); };
        EXPECT_EQ(saw("pan began"), c.panned);
        EXPECT_EQ(saw("view cancelled"), c.panned) << "the view's touches cancelled when the pan began";
        EXPECT_EQ(saw("view ended"), !c.panned) << "the view kept the drag to its end";
    }
}
