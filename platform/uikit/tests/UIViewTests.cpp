/*
 * Checks a view's geometry, hierarchy, layout, autoresizing, hit testing and thread rules through
 * its public calls. A probe subclass turns the hooks a view receives into text entries, so a test
 * makes a change, takes the entries from the shared recorder and compares their order; the same
 * probe counts layouts. Tests that need a window make one first, and those about layout then run
 * passes by hand, because a change only marks a view and the count moves when the pass comes.
 * Tables of cases hold the expected numbers, with a trace that names the failing row.
 */
#include "testing/EventRecorder.h"
#include "testing/HostedWindow.h"

#include "foundation/ThreadChecks.h"
#include "graphics/CGAffineTransform.h"
#include "graphics/UIColor.h"
#include "uikit/UIControl.h"
#include "uikit/UITableView.h"
#include "uikit/UITouch.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using ::testing::ElementsAre;

namespace {

// Counts layout passes and records hierarchy hooks.
class ProbeView : public UIView {
    VX_OBJECT(ProbeView, UIView)
public:
    explicit ProbeView(Passkey key)
        : UIView(key)
    {
    }
    // Name and recorder are set after the view is made, so hooks that run during construction
    // leave no entry. Without a recorder the probe still counts layouts.
    static Ref<ProbeView> initWithFrame(CGRect frame, std::string name = {}, EventRecorder* log = nullptr)
    {
        auto v = makeView<ProbeView>(frame);
        v->m_name = std::move(name);
        v->m_log = log;
        return v;
    }
    // Only counts: subviews are not arranged here, so a changed frame in a test comes from the
    // test itself or from autoresizing.
    void layoutSubviews() override { ++layouts; }
    void didAddSubview(const Ref<UIView>& v) override { note("didAdd " + name(v)); }
    void willRemoveSubview(const Ref<UIView>& v) override { note("willRemove " + name(v)); }
    void willMoveToSuperview(const Ref<UIView>& v) override { note("willMoveTo " + name(v)); }
    void didMoveToSuperview() override { note("didMove"); }
    // A null window means the view is leaving one, which gets an entry of its own so that the two
    // directions can be told apart.
    void willMoveToWindow(const Ref<UIWindow>& w) override { note(w ? "willMoveToWindow" : "willLeaveWindow"); }
    void didMoveToWindow() override { note("didMoveToWindow"); }

    int layouts { 0 };
    std::string m_name;

private:
    // Tells three cases apart: a probe gives its own name, another kind of view such as the window
    // gives "view", and null gives "nil", as when a view is removed from its superview.
    static std::string name(const Ref<UIView>& v)
    {
        auto probe = std::dynamic_pointer_cast<ProbeView>(v);
        return probe ? probe->m_name : (v ? "view" : "nil");
    }
    void note(const std::string& s)
    {
        if (m_log)
            m_log->add(m_name + ": " + s);
    }
    // Not owned, and may be null. A recorder passed in must stay alive for as long as hooks can
    // still reach the view.
    EventRecorder* m_log { nullptr };
};

// Lists the names in subview order, back to front. The cast is unchecked, so every view passed in
// must be a ProbeView.
std::vector<std::string> names(const std::vector<Ref<UIView>>& views)
{
    std::vector<std::string> result;
    for (auto& v : views)
        result.push_back(std::static_pointer_cast<ProbeView>(v)->m_name);
    return result;
}

// Compares each of the four numbers on its own with a tolerance of 0.001, for frames worked out
// from a centre or a transform, where rounding rules out exact equality. A NaN in either rectangle
// makes the result false.
bool near(CGRect a, CGRect b)
{
    return std::fabs(a.origin.x - b.origin.x) < 1e-3f && std::fabs(a.origin.y - b.origin.y) < 1e-3f
        && std::fabs(a.size.width - b.size.width) < 1e-3f && std::fabs(a.size.height - b.size.height) < 1e-3f;
}

} // namespace

class UIViewTest : public HostedWindowTest { };

TEST_F(UIViewTest, FrameBoundsCenterAndTransformAgree)
{
    auto v = UIView::initWithFrame(CGRectMake(10, 20, 100, 50));
    EXPECT_TRUE(near(CGRectMake(0, 0, 100, 50), v->bounds()));
    // The centre is origin plus half the size: 10 + 100 / 2 = 60 and 20 + 50 / 2 = 45. The checks
    // below depend on it staying there while bounds and transform change.
    EXPECT_EQ(60, v->center().x);
    EXPECT_EQ(45, v->center().y);

    v->setBounds(CGRectMake(5, 5, 200, 50));
    EXPECT_TRUE(near(CGRectMake(-40, 20, 200, 50), v->frame())) << "bounds grow around the centre";

    // Scaling works about the centre (60, 45): 200 x 50 becomes 400 x 100, so the origin is 60 -
    // 200 = -140 and 45 - 50 = -5.
    v->setTransform(CGAffineTransformMakeScale(2, 2));
    EXPECT_TRUE(near(CGRectMake(-140, -5, 400, 100), v->frame())) << "frame is the transformed box";
    EXPECT_TRUE(near(CGRectMake(5, 5, 200, 50), v->bounds())) << "bounds ignore the transform";

    v->setTransform(CGAffineTransformIdentity);
    v->setCenter(CGPointMake(0, 0));
    EXPECT_TRUE(near(CGRectMake(-100, -25, 200, 50), v->frame()));
}

TEST_F(UIViewTest, AFrameReadsBackAsItWasSet)
{
    // Fractional frames below a title 20.287109375 high, inset by borders of 0.1 to 6.0: their
    // centres round to single precision, and an origin and size worked back from the centre
    // differ from the ones given in their last bits.
    auto v = UIView::initWithFrame(CGRectZero);
    // Counting in whole tenths and dividing keeps each border the nearest float to its value;
    // adding 0.1 repeatedly would pile up rounding errors.
    for (int tenths = 1; tenths <= 60; ++tenths) {
        const float border = static_cast<float>(tenths) / 10;
        const CGRect cases[] = {
            CGRectMake(border, 20.287109375f + border, 400 - 2 * border, 280 - 20.287109375f - 2 * border),
            CGRectMake(163.7f + border, 0.3f * border, 72.5703125f + border, 20.287109375f),
        };
        for (const CGRect& frame : cases) {
            SCOPED_TRACE(NSStringFromCGRect(frame));
            v->setFrame(frame);
            EXPECT_TRUE(CGRectEqualToRect(v->frame(), frame)) << NSStringFromCGRect(v->frame());
            // Moved by its centre, it keeps the size it was given.
            v->setCenter(CGPointMake(v->center().x + 0.1f, v->center().y + 0.3f));
            EXPECT_TRUE(CGSizeEqualToSize(v->frame().size, frame.size)) << NSStringFromCGRect(v->frame());
            // Writing back the frame just read must not let the size drift, even though the centre
            // has moved since the size was given.
            v->setFrame(v->frame());
            EXPECT_TRUE(CGSizeEqualToSize(v->frame().size, frame.size)) << NSStringFromCGRect(v->frame());
        }
    }
    // What is set afterwards by other routes still counts.
    v->setFrame(CGRectMake(10.1f, 20.3f, 100.7f, 50.9f));
    v->setCenter(CGPointMake(0, 0));
    EXPECT_TRUE(near(CGRectMake(-50.35f, -25.45f, 100.7f, 50.9f), v->frame()));
    v->setFrame(CGRectMake(10.1f, 20.3f, 100.7f, 50.9f));
    v->setBounds(CGRectMake(0, 0, 200, 50.9f));
    EXPECT_TRUE(near(CGRectMake(-39.55f, 20.3f, 200, 50.9f), v->frame()));
    v->setFrame(CGRectMake(10.1f, 20.3f, 100.7f, 50.9f));
    v->setTransform(CGAffineTransformMakeScale(2, 2));
    EXPECT_TRUE(near(CGRectMake(-40.25f, -5.15f, 201.4f, 101.8f), v->frame()));
}

TEST_F(UIViewTest, HierarchyMovesInsertsAndReorders)
{
    EventRecorder log;
    auto a = ProbeView::initWithFrame(CGRectZero, "a", &log);
    auto b = ProbeView::initWithFrame(CGRectZero, "b", &log);
    auto x = ProbeView::initWithFrame(CGRectZero, "x", &log);
    auto y = ProbeView::initWithFrame(CGRectZero, "y", &log);
    auto z = ProbeView::initWithFrame(CGRectZero, "z", &log);

    a->addSubview(x);
    EXPECT_THAT(log.take(), ElementsAre("x: willMoveTo a", "x: didMove", "a: didAdd x"));
    a->addSubview(y);
    // The calls from here to the exchange build on one another, so each expected order starts from
    // the one before. Inserting or raising a view that is already a subview moves it and leaves no
    // second entry.
    a->insertSubviewAtIndex(z, 0);
    EXPECT_THAT(names(a->subviews()), ElementsAre("z", "x", "y"));
    a->bringSubviewToFront(z);
    EXPECT_THAT(names(a->subviews()), ElementsAre("x", "y", "z"));
    a->sendSubviewToBack(y);
    EXPECT_THAT(names(a->subviews()), ElementsAre("y", "x", "z"));
    a->insertSubviewAboveSubview(y, x);
    EXPECT_THAT(names(a->subviews()), ElementsAre("x", "y", "z"));
    a->exchangeSubviewAtIndexWithSubviewAtIndex(0, 2);
    EXPECT_THAT(names(a->subviews()), ElementsAre("z", "y", "x"));
    // The layers follow the views.
    ASSERT_EQ(3u, a->layer()->sublayers().size());
    EXPECT_EQ(z->layer(), a->layer()->sublayers()[0]);
    EXPECT_EQ(x->layer(), a->layer()->sublayers()[2]);
    // Drops the entries of the reordering, so that the next check sees the move to b alone.
    log.take();

    // Adding to another superview moves the view.
    b->addSubview(y);
    // In a move the view hears of its new superview before the old one hears of the loss. In a
    // plain removal, checked below, the superview hears first.
    EXPECT_THAT(log.take(), ElementsAre("y: willMoveTo b", "a: willRemove y", "y: didMove", "b: didAdd y"));
    EXPECT_THAT(names(a->subviews()), ElementsAre("z", "x"));
    EXPECT_EQ(b, y->superview());
    EXPECT_EQ(b->layer(), y->layer()->superlayer());

    // A view cannot contain its own ancestor.
    y->addSubview(b);
    EXPECT_EQ(nullptr, b->superview());

    y->removeFromSuperview();
    EXPECT_THAT(log.take(), ElementsAre("b: willRemove y", "y: willMoveTo nil", "y: didMove"));
    EXPECT_TRUE(b->subviews().empty());

    x->setTag(7);
    EXPECT_EQ(x, std::static_pointer_cast<ProbeView>(a->viewWithTag(7)));
    EXPECT_EQ(nullptr, a->viewWithTag(8));

    // Window hooks reach the whole moved subtree.
    auto window = makeKeyWindow();
    // Clears the recorder so that the entries checked next come from adding a to the window. By
    // now a holds z and x, and y is on its own.
    log.take();
    window->addSubview(a);
    auto entries = log.take();
    EXPECT_THAT(entries, ::testing::Contains("z: willMoveToWindow"));
    EXPECT_THAT(entries, ::testing::Contains("x: didMoveToWindow"));
    EXPECT_EQ(window, x->window());
}

TEST_F(UIViewTest, LayoutRunsOncePerPassOnlyWhenAsked)
{
    auto window = makeKeyWindow();
    auto parent = ProbeView::initWithFrame(CGRectMake(0, 0, 300, 300), "parent");
    auto child = ProbeView::initWithFrame(CGRectMake(0, 0, 100, 100), "child");
    parent->addSubview(child);
    window->addSubview(parent);
    // The first pass lays out both new views once and clears what was pending, so the cases below
    // start from a settled tree.
    runOnePass();
    EXPECT_EQ(1, parent->layouts);
    EXPECT_EQ(1, child->layouts);

    struct Case {
        const char* name;
        std::function<void()> change;
        int parentLayouts;
        int childLayouts;
    };
    // The cases share one child and run in order, each starting from the frame the last one left.
    // The two moves need the child still at 100 x 100, so the resize to 120 has to come after
    // them.
    const Case cases[] = {
        { "nothing asked", [] {}, 0, 0 },
        { "asked three times",
            [&] {
                child->setNeedsLayout();
                child->setNeedsLayout();
                child->setNeedsLayout();
            },
            0, 1 },
        { "moved, same size", [&] { child->setFrame(CGRectMake(50, 50, 100, 100)); }, 0, 0 },
        { "centre moved", [&] { child->setCenter(CGPointMake(10, 10)); }, 0, 0 },
        { "resized: itself and its superview", [&] { child->setFrame(CGRectMake(0, 0, 120, 100)); }, 1, 1 },
        { "same bounds again", [&] { child->setBounds(child->bounds()); }, 0, 0 },
        { "alpha and colour",
            [&] {
                child->setAlpha(0.5f);
                child->setBackgroundColor(UIColor::redColor());
            },
            0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        parent->layouts = child->layouts = 0;
        c.change();
        EXPECT_EQ(0, child->layouts) << "layout waits for the pass";
        // The second pass shows that the first one cleared the request: a view that stayed marked
        // would count 2 where 1 is expected.
        runOnePass();
        runOnePass();
        EXPECT_EQ(c.parentLayouts, parent->layouts);
        EXPECT_EQ(c.childLayouts, child->layouts);
    }

    // layoutIfNeeded lays out at once, and the pass then has nothing left to do.
    parent->layouts = 0;
    parent->setNeedsLayout();
    parent->layoutIfNeeded();
    EXPECT_EQ(1, parent->layouts);
    runOnePass();
    EXPECT_EQ(1, parent->layouts);
}

TEST_F(UIViewTest, AutoresizingSharesTheChangeAmongFlexibleParts)
{
    struct Case {
        UIViewAutoresizing mask;
        CGRect expected;
    };
    // Superview 200 x 100 grows to 300 x 150; the child starts at (20, 10, 100, 40).
    const Case cases[] = {
        { UIViewAutoresizingNone, CGRectMake(20, 10, 100, 40) },
        { UIViewAutoresizingFlexibleWidth, CGRectMake(20, 10, 200, 40) },
        { UIViewAutoresizingFlexibleLeftMargin, CGRectMake(120, 10, 100, 40) },
        { UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin, CGRectMake(20, 60, 200, 40) },
        { UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight, CGRectMake(20, 10, 200, 90) },
        // Left margin 20 and width 100 share 100 points: 1/6 and 5/6.
        { UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth,
            CGRectMake(20 + 100.0f / 6, 10, 100 + 500.0f / 6, 40) },
        // All three horizontal parts (20, 100, 80 of 200) grow by half; the vertical margins (10
        // and 50) share 50 points.
        { UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleRightMargin
                | UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin,
            CGRectMake(30, 10 + 50.0f / 6, 150, 40) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        auto parent = UIView::initWithFrame(CGRectMake(0, 0, 200, 100));
        auto child = UIView::initWithFrame(CGRectMake(20, 10, 100, 40));
        child->setAutoresizingMask(c.mask);
        // The child has to be in the parent before the parent is resized, since it is the change
        // from 200 x 100 to 300 x 150 that is shared out.
        parent->addSubview(child);
        parent->setFrame(CGRectMake(0, 0, 300, 150));
        EXPECT_TRUE(near(c.expected, child->frame())) << NSStringFromCGRect(child->frame());
    }

    auto parent = UIView::initWithFrame(CGRectMake(0, 0, 200, 100));
    auto child = UIView::initWithFrame(CGRectMake(20, 10, 100, 40));
    child->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    // With the switch off on the parent the child's mask has no effect; otherwise its width would
    // become 200, as in the table above.
    parent->setAutoresizesSubviews(false);
    parent->addSubview(child);
    parent->setFrame(CGRectMake(0, 0, 300, 150));
    EXPECT_TRUE(near(CGRectMake(20, 10, 100, 40), child->frame()));
}

TEST_F(UIViewTest, HitTestingAndConversionsFollowBoundsOriginsAndTransforms)
{
    auto window = makeKeyWindow();
    auto container = ProbeView::initWithFrame(CGRectMake(100, 100, 400, 400), "container");
    // A scrolled container: its bounds origin moves its content.
    container->setBounds(CGRectMake(0, 200, 400, 400));
    auto inner = ProbeView::initWithFrame(CGRectMake(0, 200, 100, 100), "inner");
    auto rotated = ProbeView::initWithFrame(CGRectMake(200, 300, 100, 50), "rotated");
    rotated->setTransform(CGAffineTransformMakeRotation(static_cast<CGFloat>(M_PI / 2)));
    // Added last and covering the whole container, this view is in front of the others. Each hit
    // below on a view behind it shows that hidden views are passed over.
    auto hidden = ProbeView::initWithFrame(CGRectMake(0, 200, 400, 400), "hidden");
    hidden->setHidden(true);
    container->addSubview(inner);
    container->addSubview(rotated);
    container->addSubview(hidden);
    window->addSubview(container);

    // A null view stands for the window: inner's (10, 10) is (10, 210) in the container and (110,
    // 110) in the window.
    CGPoint p = inner->convertPointToView(CGPointMake(10, 10), nullptr);
    EXPECT_FLOAT_EQ(110, p.x);
    EXPECT_FLOAT_EQ(110, p.y);
    CGPoint back = inner->convertPointFromView(CGPointMake(110, 110), window);
    EXPECT_FLOAT_EQ(10, back.x);
    EXPECT_FLOAT_EQ(10, back.y);
    CGRect r = container->convertRectToView(CGRectMake(0, 200, 10, 10), window);
    EXPECT_TRUE(near(CGRectMake(100, 100, 10, 10), r)) << NSStringFromCGRect(r);
    CGRect rr = container->convertRectFromView(CGRectMake(100, 100, 10, 10), window);
    EXPECT_TRUE(near(CGRectMake(0, 200, 10, 10), rr)) << NSStringFromCGRect(rr);

    // The rotated view (centre 250,325 in container space) is 50 wide and 100 tall on screen.
    struct Case {
        CGPoint windowPoint;
        const char* expected;
    };
    // In container space the rotated box spans x 225 to 275 and y 275 to 375. Window (310, 200) is
    // container (210, 300), within the box before rotation but left of it afterwards, so the
    // container is hit. Window x 500 is container x 400, just past the last point inside.
    const Case cases[] = {
        { { 150, 150 }, "inner" }, { { 350, 200 }, "rotated" }, // container (250, 300): inside the rotated box only
        { { 310, 200 }, "container" }, // left of the rotated box
        { { 450, 450 }, "container" }, { { 99, 150 }, "window" }, { { 500, 150 }, "window" }, // the max edge is outside
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.expected) + " at " + NSStringFromCGPoint(c.windowPoint));
        auto hit = window->hitTest(c.windowPoint, nullptr);
        ASSERT_TRUE(hit);
        // The window is no ProbeView, so a failed cast stands for a hit on the window itself.
        auto probe = std::dynamic_pointer_cast<ProbeView>(hit);
        EXPECT_EQ(c.expected, probe ? probe->m_name : std::string("window"));
    }

    // With interaction off, inner no longer takes the point and the container behind it does,
    // though inner is still visible.
    inner->setUserInteractionEnabled(false);
    EXPECT_EQ(container, std::dynamic_pointer_cast<ProbeView>(window->hitTest(CGPointMake(150, 150), nullptr)));
}

TEST_F(UIViewTest, MainThreadEntryPointsAbortOnAnotherThread)
{
    // The deaths expected below come from these checks. With them switched off the test stops
    // here, before any call is made from a worker thread.
    ASSERT_TRUE(mainThreadChecksEnabled());
    // The views are made on the main thread, so that only the call under test runs on the worker.
    auto view = UIView::initWithFrame(CGRectMake(0, 0, 100, 100));
    auto subview = UIView::initWithFrame(CGRectMake(0, 0, 10, 10));
    auto table = UITableView::initWithFrame(CGRectMake(0, 0, 100, 100));
    auto control = UIControl::initWithFrame(CGRectMake(0, 0, 10, 10));
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const std::vector<Case> cases = {
        { "adding a subview", [&] { view->addSubview(subview); } },
        { "reloading a table", [&] { table->reloadData(); } },
        { "sending a control's actions", [&] { control->sendActionsForControlEvents(UIControlEventValueChanged); } },
    };
    // Each dying statement starts a thread, which a child forked from this process (with the
    // worker threads other tests left running) cannot do under the thread sanitizer: the child
    // runs afresh from the program's start.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The statement runs in a child process, so the abort and anything the call did there
        // leave this process untouched. The text must appear in the child's error output, which
        // rules out a crash for another reason.
        EXPECT_DEATH(
            {
                std::thread worker(c.call);
                worker.join();
            },
            "must run on the main thread");
        // The same call is fine on the main thread.
        c.call();
    }
    // The subview was added by the main-thread call in this process, since the one on the worker
    // died with its child.
    EXPECT_EQ(subview->superview(), view);
}
