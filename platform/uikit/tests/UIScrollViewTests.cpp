#include "testing/EventRecorder.h"
#include "testing/HostedWindow.h"

#include "graphics/NSValue.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIScrollView.h"
#include "uikit/UITouch.h"

#include <gmock/gmock.h>

#include <cmath>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

std::string point(CGPoint p)
{
    return "(" + std::to_string(int(std::lround(p.x))) + "," + std::to_string(int(std::lround(p.y))) + ")";
}

// Records delegate messages; runs of didScroll collapse into one entry.
class ScrollRecorder : public NSObject, public UIScrollViewDelegate {
    VX_OBJECT(ScrollRecorder, NSObject)
public:
    explicit ScrollRecorder(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<ScrollRecorder> init() { return make<ScrollRecorder>(); }

    void scrollViewDidScroll(const Ref<UIScrollView>& sv) override
    {
        ++scrolls;
        furthestY = std::max(furthestY, sv->contentOffset().y);
        if (onScroll)
            onScroll(sv);
        if (log.empty() || log.last() != "didScroll")
            log.add("didScroll");
    }
    void scrollViewWillBeginDragging(const Ref<UIScrollView>&) override { log.add("willBeginDragging"); }
    void scrollViewWillEndDraggingWithVelocityTargetContentOffset(
        const Ref<UIScrollView>&, CGPoint velocity, CGPoint* target) override
    {
        lastVelocity = velocity;
        log.add("willEndDragging");
        if (retarget)
            *target = *retarget;
    }
    void scrollViewDidEndDraggingWillDecelerate(const Ref<UIScrollView>&, bool decelerate) override
    {
        log.add(std::string("didEndDragging ") + (decelerate ? "decelerate" : "stop"));
    }
    void scrollViewWillBeginDecelerating(const Ref<UIScrollView>&) override { log.add("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(const Ref<UIScrollView>& sv) override
    {
        log.add("didEndDecelerating " + point(sv->contentOffset()));
    }
    void scrollViewDidEndScrollingAnimation(const Ref<UIScrollView>& sv) override
    {
        log.add("didEndScrollingAnimation " + point(sv->contentOffset()));
    }
    bool scrollViewShouldScrollToTop(const Ref<UIScrollView>&) override { return allowTop; }
    void scrollViewDidScrollToTop(const Ref<UIScrollView>& sv) override
    {
        log.add("didScrollToTop " + point(sv->contentOffset()));
    }
    Ref<UIView> viewForZoomingInScrollView(const Ref<UIScrollView>&) override { return zoomView; }
    void scrollViewDidZoom(const Ref<UIScrollView>&) override { ++zooms; }
    void scrollViewDidEndZoomingWithViewAtScale(const Ref<UIScrollView>&, const Ref<UIView>&, CGFloat scale) override
    {
        log.add("didEndZooming " + std::to_string(scale).substr(0, 4));
    }

    EventRecorder log;
    int scrolls { 0 };
    int zooms { 0 };
    CGFloat furthestY { 0 };
    CGPoint lastVelocity {};
    std::optional<CGPoint> retarget;
    bool allowTop { true };
    Ref<UIView> zoomView;
    std::function<void(const Ref<UIScrollView>&)> onScroll;
};

// Counts every offset change that reaches the single entry point.
class CountingScrollView : public UIScrollView {
    VX_OBJECT(CountingScrollView, UIScrollView)
public:
    explicit CountingScrollView(Passkey key)
        : UIScrollView(key)
    {
    }
    static Ref<CountingScrollView> initWithFrame(CGRect frame) { return makeScrollView<CountingScrollView>(frame); }
    void setContentOffset(CGPoint offset) override
    {
        ++calls;
        UIScrollView::setContentOffset(offset);
    }
    int calls { 0 };
};

// Records each change of an observed key path with the value the object gives for it then.
class SizeObserver : public NSObject {
    VX_OBJECT(SizeObserver, NSObject)
public:
    explicit SizeObserver(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<SizeObserver> init() { return make<SizeObserver>(); }
    void observeValueForKeyPath(const std::string& keyPath, const Ref<NSObject>& object, const Value&, void*) override
    {
        auto size = object->valueForKey(keyPath).objectAs<NSValue>();
        log.add(
            keyPath + " " + (size ? point(CGPointMake(size->CGSizeValue().width, size->CGSizeValue().height)) : "?"));
    }
    EventRecorder log;
};

class UIScrollViewTest : public HostedWindowTest {
protected:
    void SetUp() override
    {
        HostedWindowTest::SetUp();
        m_window = makeKeyWindow();
        m_scrollView = CountingScrollView::initWithFrame(CGRectMake(0, 0, 400, 400));
        m_scrollView->setContentSize(CGSizeMake(400, 2000));
        m_window->addSubview(m_scrollView);
        m_delegate = ScrollRecorder::init();
        m_scrollView->setDelegate(m_delegate.get(), m_delegate);
    }

    // A finger moving from `from` to `to` in `steps` frames, then resting `pause` seconds before lifting.
    void drag(CGPoint from, CGPoint to, int steps, double pause = 0)
    {
        auto touch = UIApplicationHost::touchDown(from);
        for (int i = 1; i <= steps; ++i) {
            m_clock.advance(1.0 / 60);
            CGFloat f = CGFloat(i) / steps;
            UIApplicationHost::touchMove(
                touch, CGPointMake(from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f));
        }
        if (pause > 0)
            m_clock.advance(pause);
        UIApplicationHost::touchUp(touch);
    }

    Ref<UIWindow> m_window;
    Ref<CountingScrollView> m_scrollView;
    Ref<ScrollRecorder> m_delegate;
};

TEST_F(UIScrollViewTest, DragsReportTheFullSequenceAndComeToRest)
{
    struct Case {
        const char* name;
        CGPoint start;
        CGPoint from, to;
        int steps;
        double pause;
        bool bounces;
        bool paging;
        std::vector<std::string> expected;
        CGPoint resting;
        bool runsPastRest; // a flick past the edge overshoots it before settling
    };
    const std::vector<Case> cases = {
        { "slow drag held before lifting", { 0, 500 }, { 200, 300 }, { 200, 200 }, 10, 0.5, true, false,
            { "willBeginDragging", "didScroll", "willEndDragging", "didEndDragging stop" }, { 0, 600 }, false },
        { "flick decelerates", { 0, 500 }, { 200, 350 }, { 200, 150 }, 5, 0, true, false,
            { "willBeginDragging", "didScroll", "willEndDragging", "didEndDragging decelerate", "willBeginDecelerating",
                "didScroll", "didEndDecelerating (0,1600)" },
            { 0, 1600 }, true },
        { "flick without bounce stops at the edge", { 0, 500 }, { 200, 350 }, { 200, 150 }, 5, 0, false, false,
            { "willBeginDragging", "didScroll", "willEndDragging", "didEndDragging decelerate", "willBeginDecelerating",
                "didScroll", "didEndDecelerating (0,1600)" },
            { 0, 1600 }, false },
        { "pulled past the top bounces back", { 0, 0 }, { 200, 100 }, { 200, 300 }, 10, 0.5, true, false,
            { "willBeginDragging", "didScroll", "willEndDragging", "didEndDragging decelerate", "willBeginDecelerating",
                "didScroll", "didEndDecelerating (0,0)" },
            { 0, 0 }, false },
        { "without bounce the top edge holds", { 0, 0 }, { 200, 100 }, { 200, 300 }, 10, 0.5, false, false,
            { "willBeginDragging", "willEndDragging", "didEndDragging stop" }, { 0, 0 }, false },
        { "paging flick moves one page", { 0, 400 }, { 200, 300 }, { 200, 200 }, 5, 0, true, true,
            { "willBeginDragging", "didScroll", "willEndDragging", "didEndDragging decelerate", "willBeginDecelerating",
                "didScroll", "didEndDecelerating (0,800)" },
            { 0, 800 }, false },
        { "paging slow drag settles on the nearest page", { 0, 400 }, { 200, 300 }, { 200, 50 }, 10, 0.5, true, true,
            { "willBeginDragging", "didScroll", "willEndDragging", "didEndDragging decelerate", "willBeginDecelerating",
                "didScroll", "didEndDecelerating (0,800)" },
            { 0, 800 }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_scrollView->setBounces(c.bounces);
        m_scrollView->setPagingEnabled(c.paging);
        m_scrollView->setContentOffset(c.start);
        m_delegate->log.take();
        m_delegate->furthestY = c.start.y;
        drag(c.from, c.to, c.steps, c.pause);
        m_clock.advance(5);
        EXPECT_THAT(m_delegate->log.take(), ElementsAreArray(c.expected));
        EXPECT_EQ(m_delegate->furthestY > c.resting.y + 1, c.runsPastRest);
        EXPECT_EQ(point(m_scrollView->contentOffset()), point(c.resting));
        EXPECT_FALSE(m_scrollView->isDragging());
        EXPECT_FALSE(m_scrollView->isDecelerating());
    }
}

// Content released past an edge while still moving springs back in a bounce's time, and a
// flick that meets an edge reaches it while still moving, instead of easing towards it for as
// long as the flick would have run in open content.
TEST_F(UIScrollViewTest, ContentThatMeetsAnEdgeComesToRestSoon)
{
    struct Case {
        const char* name;
        CGPoint start;
        CGPoint from, to;
        int steps;
        CGFloat resting;
        bool runsPastRest;
    };
    const std::vector<Case> cases = {
        { "pulled past the top and released moving", { 0, 0 }, { 200, 100 }, { 200, 300 }, 10, 0, false },
        { "flung into the bottom edge", { 0, 1000 }, { 200, 350 }, { 200, 150 }, 5, 1600, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_scrollView->setContentOffset(c.start);
        m_delegate->log.take();
        m_delegate->furthestY = c.start.y;
        drag(c.from, c.to, c.steps);
        m_clock.advance(0.75);
        EXPECT_FALSE(m_scrollView->isDecelerating());
        EXPECT_EQ(point(m_scrollView->contentOffset()), point(CGPointMake(0, c.resting)));
        auto log = m_delegate->log.take();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "didEndDecelerating " + point(CGPointMake(0, c.resting)));
        EXPECT_EQ(m_delegate->furthestY > c.resting + 1, c.runsPastRest);
    }
}

// A flick whose run would end a little past an edge reaches the edge near the end of its run:
// the edge never makes it run longer than the same flick runs in open content (rather than
// creeping the last points towards an overshoot and springing back after), and it rests at the
// edge.
TEST_F(UIScrollViewTest, AFlickThatMeetsAnEdgeLateRestsNoLaterThanInOpenContent)
{
    struct Run {
        CGFloat released; // the offset as the finger lifts
        CGFloat resting;
        double seconds; // from the lift until the content rests
    };
    auto flick = [&](CGFloat start) {
        m_scrollView->setContentOffset(CGPointMake(0, start));
        drag(CGPointMake(200, 300), CGPointMake(200, 250), 5);
        Run run { m_scrollView->contentOffset().y, 0, 0 };
        while (m_scrollView->isDecelerating() && run.seconds < 10) {
            m_clock.advance(1.0 / 60);
            run.seconds += 1.0 / 60;
        }
        run.resting = m_scrollView->contentOffset().y;
        return run;
    };
    // In open content: how far the flick runs and for how long.
    Run open = flick(200);
    ASSERT_LT(open.resting, 1000);
    CGFloat moved = open.released - 200;
    CGFloat travel = open.resting - open.released;
    // Started so that its free run would end `beyond` points past the bottom edge (1600).
    for (CGFloat beyond : { 0.5f, 5.0f, 12.0f }) {
        SCOPED_TRACE(testing::Message() << beyond << " points past the edge");
        Run run = flick(1600 + beyond - travel - moved);
        EXPECT_EQ(run.resting, 1600);
        EXPECT_LE(run.seconds, open.seconds + 1.0 / 60) << "in open content it rests after " << open.seconds << " s";
    }
}

// Content flung along one axis while past its edge on the other (the frame grew during the drag)
// springs back on that axis in a bounce's time and runs on along the other, instead of easing in
// for as long as the flick runs.
TEST_F(UIScrollViewTest, ContentPastOneEdgeSpringsBackWhileItRunsOnAlongTheOther)
{
    m_scrollView->setContentSize(CGSizeMake(800, 2000));
    m_scrollView->setContentOffset(CGPointMake(400, 500));
    auto touch = UIApplicationHost::touchDown(CGPointMake(200, 350));
    for (CGFloat y : { 320, 290, 260 }) {
        m_clock.advance(1.0 / 60);
        UIApplicationHost::touchMove(touch, CGPointMake(200, y));
    }
    m_scrollView->setFrame(CGRectMake(0, 0, 600, 400));
    for (CGFloat y : { 230, 200, 170 }) {
        m_clock.advance(1.0 / 60);
        UIApplicationHost::touchMove(touch, CGPointMake(200, y));
    }
    UIApplicationHost::touchUp(touch);
    ASSERT_GT(m_scrollView->contentOffset().x, 200);
    m_clock.advance(0.5);
    EXPECT_EQ(m_scrollView->contentOffset().x, 200);
    EXPECT_TRUE(m_scrollView->isDecelerating());
    CGFloat y = m_scrollView->contentOffset().y;
    m_clock.advance(0.2);
    EXPECT_GT(m_scrollView->contentOffset().y, y) << "still running on along the other axis";
    m_clock.advance(5);
    EXPECT_FALSE(m_scrollView->isDecelerating());
    EXPECT_EQ(m_scrollView->contentOffset().x, 200);
}

// The limits the content comes to rest inside are those of the moment it stops: a frame or a
// content size that changes while the content decelerates or springs back moves the resting place.
TEST_F(UIScrollViewTest, MotionComesToRestInsideTheLimitsOfTheMomentItEnds)
{
    struct Case {
        const char* name;
        bool pastTheEdge;
        bool taller; // the frame grows; otherwise the content shrinks
    };
    const std::vector<Case> cases = {
        { "deceleration, the frame grows", false, true },
        { "deceleration, the content shrinks", false, false },
        { "spring back, the frame grows", true, true },
        { "spring back, the content shrinks", true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_scrollView->setFrame(CGRectMake(0, 0, 400, 400));
        m_scrollView->setContentSize(CGSizeMake(400, 2000));
        m_scrollView->setContentOffset(CGPointMake(0, c.pastTheEdge ? 1600 : 500));
        if (c.pastTheEdge)
            drag(CGPointMake(200, 300), CGPointMake(200, 100), 10, 0.5);
        else
            drag(CGPointMake(200, 350), CGPointMake(200, 150), 5);
        m_clock.advance(0.1);
        ASSERT_TRUE(m_scrollView->isDecelerating());
        if (c.taller)
            m_scrollView->setFrame(CGRectMake(0, 0, 400, 800));
        else
            m_scrollView->setContentSize(CGSizeMake(400, 1600));
        m_clock.advance(5);
        EXPECT_FALSE(m_scrollView->isDecelerating());
        EXPECT_EQ(point(m_scrollView->contentOffset()), "(0,1200)");
    }
}

TEST_F(UIScrollViewTest, EveryOffsetChangeGoesThroughTheSingleEntryPoint)
{
    // While pulled past the top the content follows the finger at half speed.
    auto touch = UIApplicationHost::touchDown(CGPointMake(200, 100));
    m_clock.advance(0.1);
    UIApplicationHost::touchMove(touch, CGPointMake(200, 300));
    EXPECT_TRUE(m_scrollView->isDragging());
    EXPECT_EQ(point(m_scrollView->contentOffset()), "(0,-100)");
    m_clock.advance(0.5);
    UIApplicationHost::touchUp(touch);
    m_clock.advance(1);
    m_scrollView->setContentOffsetAnimated(CGPointMake(0, 300), true);
    m_clock.advance(1);
    // Every delegate didScroll came from a call of the overridable setter.
    EXPECT_GE(m_scrollView->calls, m_delegate->scrolls);
    EXPECT_GT(m_delegate->scrolls, 3);
    EXPECT_EQ(point(m_scrollView->contentOffset()), "(0,300)");
}

TEST_F(UIScrollViewTest, DidScrollMayReenterAndTheDelegateMayRetarget)
{
    // A delegate that never lets the offset pass 1000 re-enters the setter from didScroll.
    m_delegate->onScroll = [](const Ref<UIScrollView>& sv) {
        if (sv->contentOffset().y > 1000)
            sv->setContentOffset(CGPointMake(0, 1000));
    };
    m_scrollView->setContentOffset(CGPointMake(0, 1500));
    EXPECT_EQ(point(m_scrollView->contentOffset()), "(0,1000)");

    m_delegate->onScroll = nullptr;
    m_delegate->retarget = CGPointMake(0, 1234);
    m_delegate->log.take();
    drag(CGPointMake(200, 300), CGPointMake(200, 200), 5);
    EXPECT_GT(m_delegate->lastVelocity.y, 0);
    m_clock.advance(5);
    EXPECT_EQ(m_delegate->log.last(), "didEndDecelerating (0,1234)");

    // A target beyond the content still comes to rest inside it.
    m_delegate->retarget = CGPointMake(0, 99999);
    drag(CGPointMake(200, 300), CGPointMake(200, 200), 5);
    m_clock.advance(5);
    EXPECT_EQ(point(m_scrollView->contentOffset()), "(0,1600)");
}

TEST_F(UIScrollViewTest, AnimatedScrollsEndOnTheClockAndTouchesStopMotion)
{
    m_scrollView->setContentOffsetAnimated(CGPointMake(0, 600), true);
    m_clock.advance(0.15);
    CGFloat midway = m_scrollView->contentOffset().y;
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 600);
    m_clock.advance(0.2);
    EXPECT_THAT(m_delegate->log.take(), ElementsAre("didScroll", "didEndScrollingAnimation (0,600)"));

    // Already there, or not animated: no end message.
    m_scrollView->setContentOffsetAnimated(CGPointMake(0, 600), true);
    m_scrollView->setContentOffsetAnimated(CGPointMake(0, 700), false);
    m_clock.advance(1);
    EXPECT_THAT(m_delegate->log.take(), ElementsAre("didScroll"));

    // A touch on decelerating content stops it where it is, without an end message.
    drag(CGPointMake(200, 300), CGPointMake(200, 200), 5);
    m_clock.advance(0.2);
    EXPECT_TRUE(m_scrollView->isDecelerating());
    auto touch = UIApplicationHost::touchDown(CGPointMake(100, 100));
    CGFloat stopped = m_scrollView->contentOffset().y;
    EXPECT_FALSE(m_scrollView->isDecelerating());
    m_clock.advance(3);
    UIApplicationHost::touchUp(touch);
    EXPECT_EQ(m_scrollView->contentOffset().y, stopped);
    for (const auto& entry : m_delegate->log.take())
        EXPECT_EQ(entry.find("didEndDecelerating"), std::string::npos) << entry;
}

// An offset the code sets, at once or animated, stops a deceleration for good: the content is no
// longer decelerating (a scroll view that still said so would hold up whatever waits for the
// content to come to rest), and no end of a deceleration is told.
TEST_F(UIScrollViewTest, AnOffsetSetWhileTheContentDeceleratesEndsTheDeceleration)
{
    for (bool animated : { false, true }) {
        SCOPED_TRACE(animated ? "animated" : "at once");
        m_scrollView->setContentOffset(CGPointZero);
        drag(CGPointMake(200, 300), CGPointMake(200, 200), 5);
        m_clock.advance(0.2);
        ASSERT_TRUE(m_scrollView->isDecelerating());
        m_delegate->log.take();
        m_scrollView->setContentOffsetAnimated(CGPointMake(0, 900), animated);
        EXPECT_FALSE(m_scrollView->isDecelerating());
        m_clock.advance(3);
        EXPECT_FALSE(m_scrollView->isDecelerating());
        EXPECT_FALSE(m_scrollView->isMovingByItself());
        EXPECT_EQ(point(m_scrollView->contentOffset()), "(0,900)");
        for (const auto& entry : m_delegate->log.take())
            EXPECT_EQ(entry.find("didEndDecelerating"), std::string::npos) << entry;
    }
}

TEST_F(UIScrollViewTest, DirectionalLockFollowsTheDominantAxis)
{
    m_scrollView->setContentSize(CGSizeMake(2000, 2000));
    m_scrollView->setContentOffset(CGPointMake(500, 500));
    m_scrollView->setDirectionalLockEnabled(true);
    drag(CGPointMake(200, 300), CGPointMake(200 - 10, 300 - 100), 10, 0.5);
    EXPECT_EQ(point(m_scrollView->contentOffset()), "(500,600)");
    m_scrollView->setDirectionalLockEnabled(false);
    drag(CGPointMake(200, 300), CGPointMake(200 - 10, 300 - 100), 10, 0.5);
    EXPECT_EQ(point(m_scrollView->contentOffset()), "(510,700)");
}

TEST_F(UIScrollViewTest, ScrollRectToVisibleMovesTheLeastDistance)
{
    struct Case {
        const char* name;
        CGRect rect;
        const char* expected;
    };
    const std::vector<Case> cases = {
        { "already visible", CGRectMake(0, 550, 100, 100), "(0,500)" },
        { "below", CGRectMake(0, 950, 100, 100), "(0,650)" },
        { "above", CGRectMake(0, 300, 100, 100), "(0,300)" },
        { "taller than the view shows its top", CGRectMake(0, 1000, 100, 900), "(0,1000)" },
        { "beyond the content is clamped", CGRectMake(0, 1950, 100, 200), "(0,1600)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_scrollView->setContentOffset(CGPointMake(0, 500));
        m_scrollView->scrollRectToVisibleAnimated(c.rect, false);
        EXPECT_EQ(point(m_scrollView->contentOffset()), c.expected);
    }
}

TEST_F(UIScrollViewTest, ScrollsToTopRespectingInsetAndDelegate)
{
    m_scrollView->setContentInset(UIEdgeInsetsMake(64, 0, 0, 0));
    m_scrollView->setContentOffset(CGPointMake(0, 900));
    m_delegate->allowTop = false;
    EXPECT_FALSE(m_scrollView->scrollToTop());
    m_delegate->allowTop = true;
    m_delegate->log.take();
    EXPECT_TRUE(m_scrollView->scrollToTop());
    m_clock.advance(1);
    EXPECT_THAT(m_delegate->log.take(), ElementsAre("didScroll", "didScrollToTop (0,-64)"));
    m_scrollView->setScrollsToTop(false);
    m_scrollView->setContentOffset(CGPointMake(0, 900));
    EXPECT_FALSE(m_scrollView->scrollToTop());
}

TEST_F(UIScrollViewTest, IndicatorsShowWhileMovingAndFadeAfter)
{
    EXPECT_FALSE(m_scrollView->isVerticalScrollIndicatorVisible());
    m_scrollView->setContentOffsetAnimated(CGPointMake(0, 400), true);
    m_clock.advance(0.1);
    EXPECT_TRUE(m_scrollView->isVerticalScrollIndicatorVisible());
    // Nothing to scroll sideways, so no horizontal indicator.
    EXPECT_FALSE(m_scrollView->isHorizontalScrollIndicatorVisible());
    m_clock.advance(0.3);
    EXPECT_TRUE(m_scrollView->isVerticalScrollIndicatorVisible());
    m_clock.advance(1);
    EXPECT_FALSE(m_scrollView->isVerticalScrollIndicatorVisible());
    m_scrollView->flashScrollIndicators();
    EXPECT_TRUE(m_scrollView->isVerticalScrollIndicatorVisible());
    m_clock.advance(1.5);
    EXPECT_FALSE(m_scrollView->isVerticalScrollIndicatorVisible());
}

TEST_F(UIScrollViewTest, ZoomScalesTheDelegatesViewWithinLimits)
{
    auto content = UIView::initWithFrame(CGRectMake(0, 0, 400, 400));
    m_scrollView->addSubview(content);
    m_scrollView->setContentSize(CGSizeMake(400, 400));
    m_delegate->zoomView = content;
    m_scrollView->setMinimumZoomScale(0.5f);
    m_scrollView->setMaximumZoomScale(4);

    m_scrollView->setZoomScale(10);
    EXPECT_EQ(m_scrollView->zoomScale(), 4);
    EXPECT_EQ(m_scrollView->contentSize().width, 1600);
    EXPECT_EQ(content->frame().origin.x, 0);

    m_scrollView->setZoomScale(1);
    m_scrollView->zoomToRectAnimated(CGRectMake(100, 100, 200, 200), false);
    EXPECT_EQ(m_scrollView->zoomScale(), 2);
    EXPECT_EQ(point(m_scrollView->contentOffset()), "(200,200)");

    // A pinch past the limit springs back to it when released.
    m_delegate->log.take();
    m_scrollView->pinchBegan();
    m_scrollView->pinchChanged(4);
    EXPECT_EQ(m_scrollView->zoomScale(), 8);
    m_scrollView->pinchEnded();
    EXPECT_EQ(m_scrollView->zoomScale(), 4);
    EXPECT_GT(m_delegate->zooms, 0);
    EXPECT_EQ(m_delegate->log.last(), "didEndZooming 4.00");

    // Without a zooming view nothing changes.
    m_delegate->zoomView = nullptr;
    m_scrollView->setZoomScale(1);
    EXPECT_EQ(m_scrollView->zoomScale(), 4);
}

// The content size is observable, as a view that fills the content (a web view's page laid out
// again for a new width) needs its owner to hear: every change tells the observers, set or made
// by a zoom, and a size set again unchanged tells nothing.
TEST_F(UIScrollViewTest, ObserversHearEachChangeOfTheContentSize)
{
    auto content = UIView::initWithFrame(CGRectMake(0, 0, 400, 400));
    m_scrollView->addSubview(content);
    m_delegate->zoomView = content;
    m_scrollView->setMaximumZoomScale(4);
    auto observer = SizeObserver::init();
    m_scrollView->addObserver(observer, "contentSize", 0, nullptr);
    m_scrollView->setContentSize(CGSizeMake(400, 2000));
    m_scrollView->setContentSize(CGSizeMake(400, 400));
    m_scrollView->setContentSize(CGSizeMake(400, 400));
    m_scrollView->setZoomScale(2);
    m_scrollView->setContentSize(CGSizeMake(-5, 300));
    EXPECT_THAT(
        observer->log.take(), ElementsAre("contentSize (400,400)", "contentSize (800,800)", "contentSize (0,300)"));
    m_scrollView->removeObserver(observer, "contentSize");
}

} // namespace
