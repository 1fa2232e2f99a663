/*
 * Runs view controllers in a 768 x 1024 window and checks the order of their appearance callbacks,
 * how screens are presented, dismissed and turned, who decides the status bar, how views load from
 * layouts, and that released hierarchies go away. The recording classes write to one shared log,
 * s_log; take() empties it, so an expectation sees only what was logged since the previous take.
 * Animations end when m_clock is advanced, and queued work runs in drainAll or runOnePass. Tests
 * that build a new root for each case clear the window's root before the next one.
 */
#include "testing/EventRecorder.h"
#include "testing/HostedWindow.h"
#include "testing/ScreenProbe.h"

#include "foundation/NSException.h"
#include "graphics/CALayer.h"
#include "graphics/UIColor.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINib.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UITabBarController.h"
#include "uikit/UITextField.h"
#include "uikit/UIViewController.h"

#include <gmock/gmock.h>

#include <cmath>
#include <optional>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Entries = std::vector<std::string>;

namespace {

// Shared by the controllers, the tab delegate and the completion lambdas, so that one sequence
// shows how their calls interleave. It outlives a single test, which is why SetUp empties it.
EventRecorder s_log;

// Logs each callback as the controller's name, a space and the event. The overrides do not call
// the base class, and of the appearance callbacks only viewWillAppear notes whether it was
// animated, so the expected lists carry "animated" on that line alone.
class RecordingController : public UIViewController {
    VX_OBJECT(RecordingController, UIViewController)
public:
    explicit RecordingController(Passkey key)
        : UIViewController(key)
    {
    }
    static Ref<RecordingController> named(const std::string& name, const std::string& nib = {})
    {
        // The name is set after construction, so a line logged before the next statement would
        // have no name in front. The tests rely on the view being loaded later, when something
        // asks for it.
        auto c = makeController<RecordingController>(nib, nullptr);
        c->m_name = name;
        return c;
    }
    void viewDidLoad() override { s_log.add(m_name + " didLoad"); }
    void viewWillAppear(bool animated) override { s_log.add(m_name + " willAppear" + (animated ? " animated" : "")); }
    void viewDidAppear(bool) override { s_log.add(m_name + " didAppear"); }
    void viewWillDisappear(bool) override { s_log.add(m_name + " willDisappear"); }
    void viewDidDisappear(bool) override { s_log.add(m_name + " didDisappear"); }
    void didReceiveMemoryWarning() override { s_log.add(m_name + " memoryWarning"); }

    std::string m_name;
};

// Logs both questions a tab bar controller asks of its delegate and turns down one choice, the
// controller named "locked", so that a test can see a refused tap leave the selection alone.
class RecordingTabDelegate : public NSObject, public UITabBarControllerDelegate {
    VX_OBJECT(RecordingTabDelegate, NSObject)
public:
    explicit RecordingTabDelegate(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<RecordingTabDelegate> init() { return make<RecordingTabDelegate>(); }
    bool tabBarControllerShouldSelectViewController(
        const Ref<UITabBarController>&, const Ref<UIViewController>& c) override
    {
        // The cast is unchecked: a test using this delegate may only put RecordingController
        // objects in its tabs.
        auto name = std::static_pointer_cast<RecordingController>(c)->m_name;
        s_log.add("should select " + name);
        return name != "locked";
    }
    void tabBarControllerDidSelectViewController(
        const Ref<UITabBarController>&, const Ref<UIViewController>& c) override
    {
        s_log.add("did select " + std::static_pointer_cast<RecordingController>(c)->m_name);
    }
};

// The lines of `log` that tell of the controller named `name`.
Entries linesOf(const Entries& log, const std::string& name)
{
    Entries lines;
    // rfind with position 0 can match only at the start of the line, and the space added to the
    // name keeps a longer name out: for "A" it takes "A didLoad" but not "AB didLoad". The lines
    // stay in logged order.
    for (const auto& line : log)
        if (line.rfind(name + " ", 0) == 0)
            lines.push_back(line);
    return lines;
}

// Gives each test its own window, still hidden and without a root, so a test decides when the
// first view loads.
class UIViewControllerTest : public HostedWindowTest {
protected:
    void SetUp() override
    {
        HostedWindowTest::SetUp();
        // Drops whatever an earlier test logged after its last take, or the first expectation here
        // would fail on foreign lines.
        s_log.take();
        m_window = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
    }
    void show(const Ref<UIViewController>& root)
    {
        // The root goes in while the window may still be hidden; in a new window it is the second
        // call that makes the view load and appear.
        m_window->setRootViewController(root);
        m_window->makeKeyAndVisible();
    }
    Ref<UIWindow> m_window;
};

} // namespace

// Setting a root in a hidden window must load nothing; showing the window then loads the view and
// runs both appearance callbacks within the call, with no loop pass in between.
TEST_F(UIViewControllerTest, WindowRootAppearsWithTheWindow)
{
    auto root = RecordingController::named("root");
    m_window->setRootViewController(root);
    EXPECT_TRUE(s_log.take().empty()) << "a hidden window loads nothing";
    m_window->makeKeyAndVisible();
    EXPECT_THAT(s_log.take(), ElementsAre("root didLoad", "root willAppear", "root didAppear"));
    EXPECT_EQ(m_window, root->view()->superview());
    EXPECT_TRUE(CGRectEqualToRect(m_window->bounds(), root->view()->frame()));
    EXPECT_TRUE(m_window->isKeyWindow());

    UIApplicationHost::simulateMemoryWarning();
    EXPECT_THAT(s_log.take(), ElementsAre("root memoryWarning"));

    auto next = RecordingController::named("next");
    // In a visible window the change is complete when the setter returns. The old root hears that
    // it will go before the new view is even loaded, and its didDisappear comes before the new
    // root's didAppear.
    m_window->setRootViewController(next);
    EXPECT_THAT(s_log.take(),
        ElementsAre("root willDisappear", "next didLoad", "next willAppear", "root didDisappear", "next didAppear"));
}

// The will-callbacks of a push or pop come inside the call. The did-callbacks follow one loop pass
// later when it is not animated, and after the transition time when it is; in both halves the
// screen that leaves is told first.
TEST_F(UIViewControllerTest, NavigationPushAndPopTellTheAppearanceOrder)
{
    auto a = RecordingController::named("A");
    auto b = RecordingController::named("B");
    auto c = RecordingController::named("C");
    auto nav = UINavigationController::initWithRootViewController(a);
    show(nav);
    EXPECT_THAT(s_log.take(), ElementsAre("A didLoad", "A willAppear", "A didAppear"));
    EXPECT_EQ(nav, a->navigationController());

    // One stack operation with the lines it must log inside the call and those it must log after
    // the wait. The action may hold expectations of its own about what the call returns.
    struct Step {
        const char* name;
        std::function<void()> action;
        Entries atOnce;
        double wait; // < 0: one run-loop pass
        Entries afterwards;
    };
    // The steps build on one another and cannot be reordered or dropped singly. The stack goes A,
    // then A B, A B C, back to A B, then A, and the last pop finds only the root. Hence popping to
    // the root returns one controller, B, and B does not load again when it comes back.
    const Step steps[] = {
        { "push", [&] { nav->pushViewControllerAnimated(b, false); },
            { "B didLoad", "A willDisappear", "B willAppear" }, -1, { "A didDisappear", "B didAppear" } },
        { "animated push", [&] { nav->pushViewControllerAnimated(c, true); },
            { "C didLoad", "B willDisappear", "C willAppear animated" }, UIViewControllerTransitionDuration,
            { "B didDisappear", "C didAppear" } },
        { "pop", [&] { EXPECT_EQ(c, nav->popViewControllerAnimated(false)); }, { "C willDisappear", "B willAppear" },
            -1, { "C didDisappear", "B didAppear" } },
        { "pop to root, animated", [&] { EXPECT_EQ(1u, nav->popToRootViewControllerAnimated(true).size()); },
            { "B willDisappear", "A willAppear animated" }, UIViewControllerTransitionDuration,
            { "B didDisappear", "A didAppear" } },
        { "pop at the root does nothing", [&] { EXPECT_EQ(nullptr, nav->popViewControllerAnimated(false)); }, {}, -1,
            {} },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.action();
        EXPECT_THAT(s_log.take(), ElementsAreArray(step.atOnce));
        if (step.wait < 0) {
            runOnePass();
        } else {
            // All queued work is run while the clock stands still, so a did-callback that was
            // merely posted to the loop instead of tied to the animation would show up here.
            drainAll();
            EXPECT_TRUE(s_log.empty()) << "did-callbacks wait for the animation";
            m_clock.advance(step.wait);
        }
        EXPECT_THAT(s_log.take(), ElementsAreArray(step.afterwards));
    }
    EXPECT_THAT(nav->viewControllers(), ElementsAre(a));
    EXPECT_EQ(nav->view(), a->view()->superview());
    // A popped controller has to lose both links, its view's superview and its parent, though the
    // local variable still keeps it alive.
    EXPECT_EQ(nullptr, b->view()->superview());
    EXPECT_EQ(nullptr, b->parentViewController());
}

// A screen popped while a cover is coming up over its stack disappears once: told it will when
// the cover starts, and that it did, though it left the stack before the cover was up. The screen
// under it stays as it was, hidden by the cover.
TEST_F(UIViewControllerTest, AScreenPoppedWhileItsStackIsCoveredHasDisappeared)
{
    for (bool animatedPop : { false, true }) {
        SCOPED_TRACE(animatedPop ? "animated pop" : "pop");
        auto a = RecordingController::named("A");
        auto b = RecordingController::named("B");
        auto nav = UINavigationController::initWithRootViewController(a);
        show(nav);
        nav->pushViewControllerAnimated(b, false);
        drainAll();
        // Throws away the lines of the set-up, so that the log below begins with the presentation
        // of the cover.
        s_log.take();
        nav->presentViewControllerAnimatedCompletion(RecordingController::named("cover"), true, nullptr);
        // A third of the way the cover is still moving. The pop starts there, and the full
        // transition time added after it brings the clock to 4/3, enough for the cover, due at 1,
        // and for an animated pop, due at 4/3.
        m_clock.advance(UIViewControllerTransitionDuration / 3);
        nav->popViewControllerAnimated(animatedPop);
        m_clock.advance(UIViewControllerTransitionDuration);
        drainAll();
        auto log = s_log.take();
        Entries toldA = linesOf(log, "A"), toldB = linesOf(log, "B");
        EXPECT_THAT(toldB, ElementsAre("B willDisappear", "B didDisappear"));
        EXPECT_THAT(toldA, ElementsAre());
        nav->dismissViewControllerAnimatedCompletion(false, nullptr);
        drainAll();
        // Contains is used because the dismissed cover writes to the same log; only the return of
        // the first screen matters here.
        EXPECT_THAT(s_log.take(), ::testing::Contains("A didAppear"));
        m_window->setRootViewController(nullptr);
        drainAll();
        s_log.take();
    }
}

// The same for tabs switched while a cover comes up over them, or once it is up: the tab left
// disappears once, and the tab chosen does not appear under the cover.
TEST_F(UIViewControllerTest, ATabSwitchedWhileTheTabsAreCoveredShowsNothingUnderTheCover)
{
    // The first wait ends within the cover's animation, the second long after it. In the second
    // case the tab left has already been told that it disappeared, and the switch must not tell it
    // again.
    for (double before : { UIViewControllerTransitionDuration / 3, UIViewControllerTransitionDuration * 2 }) {
        SCOPED_TRACE(before < UIViewControllerTransitionDuration ? "while the cover comes up" : "under the cover");
        auto a = RecordingController::named("A");
        auto b = RecordingController::named("B");
        auto tabs = UITabBarController::init();
        tabs->setViewControllers({ a, b });
        show(tabs);
        drainAll();
        s_log.take();
        tabs->presentViewControllerAnimatedCompletion(RecordingController::named("cover"), true, nullptr);
        m_clock.advance(before);
        tabs->setSelectedIndex(1);
        m_clock.advance(UIViewControllerTransitionDuration);
        drainAll();
        auto log = s_log.take();
        Entries toldA = linesOf(log, "A"), toldB = linesOf(log, "B");
        EXPECT_THAT(toldA, ElementsAre("A willDisappear", "A didDisappear"));
        // Choosing the tab loads its view but goes no further while the cover is up; its
        // appearance is held back until the dismissal below.
        EXPECT_THAT(toldB, ElementsAre("B didLoad"));
        tabs->dismissViewControllerAnimatedCompletion(false, nullptr);
        drainAll();
        EXPECT_THAT(s_log.take(), ::testing::Contains("B didAppear"));
        m_window->setRootViewController(nullptr);
        drainAll();
        s_log.take();
    }
}

// Switching by code and switching by touch run the same appearance callbacks, but only a touch
// asks the delegate first and reports to it afterwards.
TEST_F(UIViewControllerTest, TabSwitchesTellAppearanceAndOnlyUserChoicesReachTheDelegate)
{
    auto one = RecordingController::named("one");
    auto two = RecordingController::named("two");
    auto locked = RecordingController::named("locked");
    auto tabs = UITabBarController::init();
    auto delegate = RecordingTabDelegate::init();
    tabs->setDelegate(delegate.get(), delegate);
    tabs->setViewControllers({ one, two, locked });
    show(tabs);
    EXPECT_THAT(s_log.take(), ElementsAre("one didLoad", "one willAppear", "one didAppear"));

    // No delegate line may appear for a switch made by code. Note the order: the new tab's view is
    // loaded before the old tab hears that it will disappear, the other way round from replacing a
    // window's root.
    tabs->setSelectedIndex(1);
    EXPECT_THAT(s_log.take(),
        ElementsAre("two didLoad", "one willDisappear", "two willAppear", "one didDisappear", "two didAppear"));

    // A tap on the first of three items of the 768-point bar at the bottom.
    UIApplicationHost::tap(CGPointMake(100, 1000));
    EXPECT_THAT(s_log.take(),
        ElementsAre("should select one", "two willDisappear", "one willAppear", "two didDisappear", "one didAppear",
            "did select one"));
    // The last third of the bar starts at x = 512, so 700 lies on the third item. The delegate is
    // asked, says no, and nothing else may be logged: no view loads and no "did select" follows.
    UIApplicationHost::tap(CGPointMake(700, 1000));
    EXPECT_THAT(s_log.take(), ElementsAre("should select locked"));
    // Still 0 from the earlier tap on the first item, not the 1 that was set by code.
    EXPECT_EQ(0u, tabs->selectedIndex());
    EXPECT_EQ(tabs, two->tabBarController());
}

TEST_F(UIViewControllerTest, ModalPresentationByStyle)
{
    // The four lists follow the log in time: inside the presenting call, after its transition,
    // inside the dismissing call, and after that transition.
    struct Case {
        UIModalPresentationStyle style;
        bool animated;
        Entries present;
        Entries presented;
        Entries dismiss;
        Entries dismissed;
    };
    // A full-screen modal hides the root, which therefore gets its own disappear and appear
    // callbacks. A form sheet leaves the root in sight, so only the modal's lines are expected.
    // The completion's line comes last in either case.
    const Case cases[] = {
        { UIModalPresentationFullScreen, false, { "root willDisappear", "modal willAppear" },
            { "modal didAppear", "root didDisappear", "presented" }, { "modal willDisappear", "root willAppear" },
            { "modal didDisappear", "root didAppear", "dismissed" } },
        { UIModalPresentationFormSheet, true, { "modal willAppear animated" }, { "modal didAppear", "presented" },
            { "modal willDisappear" }, { "modal didDisappear", "dismissed" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        auto root = RecordingController::named("root");
        auto child = RecordingController::named("child");
        // The child's view is not put into the root's, so the child adds no appearance lines; it
        // serves only as the controller that asks to present.
        root->addChildViewController(child);
        show(root);
        s_log.take();
        auto modal = RecordingController::named("modal");
        // Loads the view ahead of time, and the next take drops the "didLoad" line, which would
        // otherwise lead the first list in both cases.
        modal->view();
        s_log.take();
        modal->setModalPresentationStyle(c.style);
        // A child presents: its root container becomes the presenter.
        child->presentViewControllerAnimatedCompletion(modal, c.animated, [] { s_log.add("presented"); });
        EXPECT_THAT(s_log.take(), ElementsAreArray(c.present));
        EXPECT_TRUE(modal->isBeingPresented());
        EXPECT_EQ(modal, root->presentedViewController());
        EXPECT_EQ(root, modal->presentingViewController());
        // The clock is moved for the unanimated case too: there as well the did-callbacks and the
        // completion are not logged inside the call.
        m_clock.advance(UIViewControllerTransitionDuration);
        EXPECT_THAT(s_log.take(), ElementsAreArray(c.presented));
        EXPECT_FALSE(modal->isBeingPresented());
        // The modal's view hangs directly in the window beside the root's view, not inside it, so
        // it does not depend on the presenter's view.
        EXPECT_EQ(m_window, modal->view()->superview());

        // Presenting again while presenting is refused.
        root->presentViewControllerAnimatedCompletion(
            RecordingController::named("other"), false, [] { s_log.add("never"); });
        drainAll();
        EXPECT_TRUE(s_log.take().empty());

        // The modal presents nothing itself, so the call ends its own presentation; the root, as
        // its presenter, must then have no presented controller left.
        modal->dismissViewControllerAnimatedCompletion(c.animated, [] { s_log.add("dismissed"); });
        EXPECT_THAT(s_log.take(), ElementsAreArray(c.dismiss));
        EXPECT_TRUE(modal->isBeingDismissed());
        m_clock.advance(UIViewControllerTransitionDuration);
        EXPECT_THAT(s_log.take(), ElementsAreArray(c.dismissed));
        EXPECT_EQ(nullptr, root->presentedViewController());
        EXPECT_EQ(nullptr, modal->view()->superview());
        m_window->setRootViewController(nullptr);
        s_log.take();
    }
}

// A sheet dims the screen behind it, with whatever was shown over that screen, and keeps its
// touches; dismissed, it leaves the screen as it was.
// A screen presented by one that is on its way out goes with it, with its dimming: nothing is left
// in the window that no one can reach.
TEST_F(UIViewControllerTest, AScreenPresentedWhileItsPresenterGoesGoesWithIt)
{
    for (auto style : { UIModalPresentationFormSheet, UIModalPresentationFullScreen }) {
        SCOPED_TRACE(style == UIModalPresentationFormSheet ? "form sheet" : "full screen");
        auto root = UIViewController::init();
        show(root);
        auto going = UIViewController::init();
        root->presentViewControllerAnimatedCompletion(going, false, nullptr);
        drainAll();
        // This dismissal has to be animated: it leaves a stretch of time in which the presenter is
        // on its way out but still there to be asked for another presentation.
        going->dismissViewControllerAnimatedCompletion(true, nullptr);
        // The late screen is presented a third into the dismissal. The full transition time added
        // below takes the clock to 4/3, past the end of the dismissal, and only then are the links
        // and the window checked.
        m_clock.advance(UIViewControllerTransitionDuration / 3);
        auto late = UIViewController::init();
        late->setModalPresentationStyle(style);
        going->presentViewControllerAnimatedCompletion(late, false, nullptr);
        drainAll();
        m_clock.advance(UIViewControllerTransitionDuration);
        drainAll();
        EXPECT_FALSE(late->view()->window()) << "the late screen stays in the window";
        EXPECT_FALSE(going->presentedViewController());
        EXPECT_FALSE(late->presentingViewController());
        // Counting the subviews catches what no pointer here leads to, such as a dimming view. The
        // count of one also shows that the dismissed presenter's view is gone.
        EXPECT_EQ(m_window->subviews().size(), 1u) << "the root's view and nothing else: nor is its dimming left";
        m_window->setRootViewController(nullptr);
    }
}

// Checks drawn colours and touches with a form sheet up, then the same points again after it is
// dismissed, to show that the dimming comes and goes with the sheet.
TEST_F(UIViewControllerTest, SheetDimsTheScreenBehindIt)
{
    auto root = UIViewController::init();
    show(root);
    root->view()->setBackgroundColor(UIColor::whiteColor());
    auto shownOver = UIView::initWithFrame(CGRectMake(20, 20, 60, 60));
    shownOver->setBackgroundColor(UIColor::redColor());
    // Added to the window and not to the root's view, so it lies above the whole root. Dimming
    // placed just over the root's view would leave it at full brightness.
    m_window->addSubview(shownOver);
    auto sheet = UIViewController::init();
    sheet->view()->setBackgroundColor(UIColor::whiteColor());
    sheet->setModalPresentationStyle(UIModalPresentationFormSheet);
    root->presentViewControllerAnimatedCompletion(sheet, false, nullptr);
    drainAll();

    // The sheet covers x from 114 to 654 and y from 202 to 822. The first point lies outside it on
    // the white root, the second within the red square, which spans 20 to 80 both ways, and the
    // third at the middle of the sheet.
    const CGPoint behind = CGPointMake(100, 200), over = CGPointMake(50, 50), onSheet = CGPointMake(384, 512);
    ScreenProbe probe;
    auto rgb = [](const ScreenProbe::Colour& c) {
        return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
    };
    // Black at 40 % over each.
    EXPECT_LE(probe.colourAt(behind).distance({ 153, 153, 153 }), 4) << rgb(probe.colourAt(behind));
    // Black at 40 % leaves 60 % of each channel: 255 x 0.6 = 153, while a channel at 0 stays 0.
    // The sheet itself must stay at the full 255. The allowed distance of 4 leaves room for small
    // differences in drawing.
    EXPECT_LE(probe.colourAt(over).distance({ 153, 0, 0 }), 4) << rgb(probe.colourAt(over));
    EXPECT_LE(probe.colourAt(onSheet).distance({ 255, 255, 255 }), 4) << rgb(probe.colourAt(onSheet));
    // A marker raised over its siblings by its layer's zPosition, and one put on the screen
    // while the sheet shows, stay under the dimming too.
    auto raised = UIView::initWithFrame(CGRectMake(20, 900, 40, 40));
    raised->setBackgroundColor(UIColor::blueColor());
    raised->layer()->setZPosition(1000);
    root->view()->addSubview(raised);
    auto later = UIView::initWithFrame(CGRectMake(700, 900, 40, 40));
    later->setBackgroundColor(UIColor::blueColor());
    root->view()->addSubview(later);
    // Both markers were added after the last colours were read, so the probe is refreshed first.
    // The points below are their centres: 20 + 20 and 900 + 20 give (40, 920). Blue dimmed by 40 %
    // is again 153.
    probe.refresh();
    for (CGPoint marker : { CGPointMake(40, 920), CGPointMake(720, 920) })
        EXPECT_LE(probe.colourAt(marker).distance({ 0, 0, 153 }), 4) << rgb(probe.colourAt(marker));
    // The point lies on the root's view, yet the hit must be neither that view nor the window:
    // something else has to take the touch, or the screen behind the sheet could still be used.
    auto hit = m_window->hitTest(behind, nullptr);
    EXPECT_TRUE(hit && hit != root->view() && hit != m_window) << "a touch beside the sheet reaches the screen";

    sheet->dismissViewControllerAnimatedCompletion(false, nullptr);
    drainAll();
    probe.refresh();
    EXPECT_LE(probe.colourAt(behind).distance({ 255, 255, 255 }), 4) << rgb(probe.colourAt(behind));
    EXPECT_LE(probe.colourAt(over).distance({ 255, 0, 0 }), 4) << rgb(probe.colourAt(over));
    EXPECT_EQ(m_window->hitTest(behind, nullptr), root->view());
    m_window->setRootViewController(nullptr);
}

// A form sheet is 540 x 620 points and a page sheet as wide as the screen held upright and as
// tall as the interface, each centred on the screen; a full-screen controller covers it. In a
// turned interface they turn with it, whether presented before or after the turn.
TEST_F(UIViewControllerTest, SheetsTakeTheirSizeCentredOnTheScreen)
{
    // Each case gives the sheet's place twice, once as the upright window sees it and once in its
    // own coordinates, since a quarter turn swaps width and height between the two.
    struct Case {
        const char* name;
        UIModalPresentationStyle style;
        UIInterfaceOrientation orientation;
        bool turnWhileShown;
        CGRect inWindow; // the window stays upright, 768 x 1024
        CGSize size; // the sheet's own size, as its content lays out
    };
    // Worked out for the form sheet: upright, (768 - 540) / 2 = 114 and (1024 - 620) / 2 = 202.
    // Turned, its 540 x 620 takes up 620 x 540 of the window, so (768 - 620) / 2 = 74 and (1024 -
    // 540) / 2 = 242. The page sheet in landscape is 768 square, which leaves (1024 - 768) / 2 =
    // 128 at each end of the window's long side.
    const Case cases[] = {
        { "form sheet, portrait", UIModalPresentationFormSheet, UIInterfaceOrientationPortrait, false,
            CGRectMake(114, 202, 540, 620), CGSizeMake(540, 620) },
        { "page sheet, portrait", UIModalPresentationPageSheet, UIInterfaceOrientationPortrait, false,
            CGRectMake(0, 0, 768, 1024), CGSizeMake(768, 1024) },
        { "form sheet, landscape", UIModalPresentationFormSheet, UIInterfaceOrientationLandscapeRight, false,
            CGRectMake(74, 242, 620, 540), CGSizeMake(540, 620) },
        { "page sheet, landscape", UIModalPresentationPageSheet, UIInterfaceOrientationLandscapeRight, false,
            CGRectMake(0, 128, 768, 768), CGSizeMake(768, 768) },
        { "full screen, landscape", UIModalPresentationFullScreen, UIInterfaceOrientationLandscapeRight, false,
            CGRectMake(0, 0, 768, 1024), CGSizeMake(1024, 768) },
        { "page sheet, turned while shown", UIModalPresentationPageSheet, UIInterfaceOrientationLandscapeLeft, true,
            CGRectMake(0, 128, 768, 768), CGSizeMake(768, 768) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = UIViewController::init();
        show(root);
        if (!c.turnWhileShown)
            UIApplicationHost::rotateInterface(c.orientation);
        // A whole second, longer than the 0.4 s a turn takes, so the sheet is presented or
        // measured with no turn still running.
        m_clock.advance(1);
        auto sheet = UIViewController::init();
        sheet->setModalPresentationStyle(c.style);
        root->presentViewControllerAnimatedCompletion(sheet, false, nullptr);
        drainAll();
        if (c.turnWhileShown)
            UIApplicationHost::rotateInterface(c.orientation);
        m_clock.advance(1);
        drainAll();
        CGRect frame = ScreenProbe::frameInWindow(sheet->view());
        EXPECT_TRUE(ScreenProbe::framesAgree(frame, c.inWindow, 0.01f)) << NSStringFromCGRect(frame);
        // The frame alone would not do: a full-screen view left upright covers the same 768 x 1024
        // of the window as one turned to 1024 x 768. The size of the bounds tells them apart.
        EXPECT_TRUE(CGSizeEqualToSize(sheet->view()->bounds().size, c.size))
            << NSStringFromCGSize(sheet->view()->bounds().size);
        sheet->dismissViewControllerAnimatedCompletion(false, nullptr);
        // The orientation belongs to the application and not to this root, so it has to be put
        // back, or the next case would start turned.
        turnInterface(UIInterfaceOrientationPortrait);
        m_window->setRootViewController(nullptr);
    }
}

// A form presented over the current context covers its presenter as the interface shows it,
// turned with it, whether presented before or after the turn and also in a child's context: a
// tap on its field starts editing, and the keyboard, which comes up along the interface's
// bottom edge, leaves the field clear.
TEST_F(UIViewControllerTest, AFormOverTheCurrentContextTurnsWithTheInterface)
{
    // The keyboard's state is shared between tests, so it is reset before the cases and again
    // after them.
    UIKeyboard::resetForTesting();
    struct Case {
        const char* name;
        bool inChildContext;
        bool turnWhileShown;
    };
    const Case cases[] = {
        { "presented, then turned", false, true },
        { "presented in the turned interface", false, false },
        { "in a child's context, then turned", true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = UIViewController::init();
        show(root);
        Ref<UIViewController> presenter = root;
        if (c.inChildContext) {
            auto child = UIViewController::init();
            root->addChildViewController(child);
            // The child leaves a strip of 100 points free at the top, so a form that covered the
            // root instead of the child would show a different frame. With flexible width and
            // height it follows the turn: 768 x 924 becomes 1024 x 668 when the root's bounds go
            // from 768 x 1024 to 1024 x 768.
            child->view()->setFrame(CGRectMake(0, 100, 768, 924));
            child->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
            root->view()->addSubview(child->view());
            child->didMoveToParentViewController(root);
            // Makes the child the context that a current-context presentation covers; without it
            // the search would go on to a controller further up.
            child->setDefinesPresentationContext(true);
            presenter = child;
        }
        if (!c.turnWhileShown)
            UIApplicationHost::rotateInterface(UIInterfaceOrientationLandscapeRight);
        m_clock.advance(1);
        auto form = UIViewController::init();
        form->setModalPresentationStyle(UIModalPresentationCurrentContext);
        // Starting at 20 and 40 narrower than the form, the field has a margin of 20 on each side,
        // and the flexible width keeps both margins as the form is resized. Its bottom edge is at
        // 200 + 36 = 236, high enough to stay clear of a keyboard at the bottom in landscape as
        // well.
        auto field = UITextField::initWithFrame(CGRectMake(20, 200, form->view()->bounds().size.width - 40, 36));
        field->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        form->view()->addSubview(field);
        presenter->presentViewControllerAnimatedCompletion(form, false, nullptr);
        drainAll();
        if (c.turnWhileShown)
            UIApplicationHost::rotateInterface(UIInterfaceOrientationLandscapeRight);
        m_clock.advance(1);
        drainAll();

        // Both frames are taken in window coordinates after any turn, so they can be compared
        // although the two views may have different superviews.
        CGRect covered = ScreenProbe::frameInWindow(presenter->view());
        CGRect shown = ScreenProbe::frameInWindow(form->view());
        EXPECT_TRUE(ScreenProbe::framesAgree(shown, covered, 0.5f))
            << NSStringFromCGRect(shown) << " over " << NSStringFromCGRect(covered);
        // Matching frames do not prove that the form was turned, because a view of the wrong angle
        // can cover the same area. Equal bounds show that its content is laid out at the
        // presenter's turned size.
        EXPECT_TRUE(CGSizeEqualToSize(form->view()->bounds().size, presenter->view()->bounds().size))
            << "the form lays out at " << NSStringFromCGSize(form->view()->bounds().size);
        CGRect fieldShown = ScreenProbe::frameInWindow(field);
        // The tap goes to where the field is really shown in the window, so it also proves that
        // touches are carried through the turned views to the right place.
        UIApplicationHost::tap(CGPointMake(CGRectGetMidX(fieldShown), CGRectGetMidY(fieldShown)));
        EXPECT_TRUE(field->isFirstResponder()) << "a tap on the field at " << NSStringFromCGRect(fieldShown);
        // Gives the keyboard time to come up, so that its final frame is compared with the field
        // and not one on the way.
        m_clock.advance(1);
        EXPECT_TRUE(UIKeyboard::isVisible());
        EXPECT_FALSE(CGRectIntersectsRect(UIKeyboard::frame(), fieldShown))
            << "the keyboard at " << NSStringFromCGRect(UIKeyboard::frame()) << " over the field at "
            << NSStringFromCGRect(fieldShown);

        field->resignFirstResponder();
        form->dismissViewControllerAnimatedCompletion(false, nullptr);
        turnInterface(UIInterfaceOrientationPortrait);
        m_window->setRootViewController(nullptr);
    }
    UIKeyboard::resetForTesting();
}

// A screen presented from a popover's content, or from what that presents in turn, turns with
// the interface when the device turns while it is up, as one presented from the root does: it
// takes the turned interface's angle and its place on the screen, in every orientation.
TEST_F(UIViewControllerTest, AScreenPresentedFromAPopoverTurnsWhileItIsUp)
{
    // Like the sheet sizes above, but the presentation starts inside a popover, and the turn
    // always comes while the screen is up.
    struct Case {
        const char* name;
        UIModalPresentationStyle style;
        bool fromPresented; // presented by a full-screen controller the popover's content presented
        UIInterfaceOrientation orientation;
        CGRect inWindow; // the window stays upright, 768 x 1024
        CGSize size; // the screen's own size, as its content lays out
    };
    const Case cases[] = {
        { "full screen, landscape left", UIModalPresentationFullScreen, false, UIInterfaceOrientationLandscapeLeft,
            CGRectMake(0, 0, 768, 1024), CGSizeMake(1024, 768) },
        { "full screen, landscape right", UIModalPresentationFullScreen, false, UIInterfaceOrientationLandscapeRight,
            CGRectMake(0, 0, 768, 1024), CGSizeMake(1024, 768) },
        { "full screen, upside down", UIModalPresentationFullScreen, false, UIInterfaceOrientationPortraitUpsideDown,
            CGRectMake(0, 0, 768, 1024), CGSizeMake(768, 1024) },
        { "page sheet, landscape left", UIModalPresentationPageSheet, false, UIInterfaceOrientationLandscapeLeft,
            CGRectMake(0, 128, 768, 768), CGSizeMake(768, 768) },
        { "form sheet, landscape right", UIModalPresentationFormSheet, false, UIInterfaceOrientationLandscapeRight,
            CGRectMake(74, 242, 620, 540), CGSizeMake(540, 620) },
        { "form sheet over a presented screen, landscape left", UIModalPresentationFormSheet, true,
            UIInterfaceOrientationLandscapeLeft, CGRectMake(74, 242, 620, 540), CGSizeMake(540, 620) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = UIViewController::init();
        show(root);
        auto content = UINavigationController::initWithRootViewController(UIViewController::init());
        auto popover = UIPopoverController::initWithContentViewController(content);
        popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
            CGRectMake(100, 100, 10, 10), root->view(), UIPopoverArrowDirectionAny, false);
        m_clock.advance(1);
        Ref<UIViewController> presenter = content->topViewController();
        // Puts one more presented controller between the popover's content and the screen, so the
        // turn has to be passed along a chain of two presentations.
        if (c.fromPresented) {
            auto between = UIViewController::init();
            presenter->presentViewControllerAnimatedCompletion(between, false, nullptr);
            presenter = between;
        }
        auto screen = UIViewController::init();
        screen->setModalPresentationStyle(c.style);
        presenter->presentViewControllerAnimatedCompletion(screen, false, nullptr);
        drainAll();
        turnInterface(c.orientation);

        CGRect frame = ScreenProbe::frameInWindow(screen->view());
        EXPECT_TRUE(ScreenProbe::framesAgree(frame, c.inWindow, 0.01f)) << NSStringFromCGRect(frame);
        EXPECT_TRUE(CGSizeEqualToSize(screen->view()->bounds().size, c.size))
            << NSStringFromCGSize(screen->view()->bounds().size);
        // The window frame is the same for both landscape directions, so the angle is checked too.
        // In a rotation a is the cosine and b the sine: for a quarter turn either way a is 0, and
        // only the sign of b, 1 or -1, tells left from right. The tolerance absorbs the rounding
        // of the angle.
        CGAffineTransform turned
            = CGAffineTransformMakeRotation(UIApplicationHost::interfaceRotationAngle(c.orientation));
        CGAffineTransform shown = screen->view()->transform();
        EXPECT_NEAR(shown.a, turned.a, 1e-5) << "the screen stands as before the turn";
        EXPECT_NEAR(shown.b, turned.b, 1e-5) << "the screen stands as before the turn";

        // Dismissed from the popover's content, at the bottom of the chain, so that a controller
        // in between goes along with the screen. Only then is the popover itself dismissed.
        content->dismissViewControllerAnimatedCompletion(false, nullptr);
        popover->dismissPopoverAnimated(false);
        turnInterface(UIInterfaceOrientationPortrait);
        m_window->setRootViewController(nullptr);
    }
}

namespace {

// Answers the status bar question with a style fixed when it is created, so a test can tell from
// the application's style which controller was asked.
class StyledController : public UIViewController {
    VX_OBJECT(StyledController, UIViewController)
public:
    explicit StyledController(Passkey key)
        : UIViewController(key)
    {
    }
    static Ref<StyledController> withStyle(UIStatusBarStyle style)
    {
        auto controller = makeController<StyledController>({}, nullptr);
        controller->m_style = style;
        return controller;
    }
    UIStatusBarStyle preferredStatusBarStyle() const override { return m_style; }

private:
    UIStatusBarStyle m_style = UIStatusBarStyleDefault;
};

} // namespace

// A navigation controller whose view reaches the top of the interface keeps its bar below the
// status bar in every orientation, the root's and one presented full screen alike, wherever the
// turn puts the interface's top in the upright window; a form sheet's bar starts at its top.
TEST_F(UIViewControllerTest, ANavigationBarStaysBelowTheStatusBarInEveryOrientation)
{
    // The turn comes after the presentation, so a presented bar has to be moved by the turn and
    // not just be placed right at the start.
    struct Case {
        const char* name;
        UIInterfaceOrientation orientation;
        UIModalPresentationStyle presented; // the root's own bar when full screen is not presented
        bool presents;
        // The bar's y in its own superview. As that turns with the interface, one number serves
        // all orientations: 20 below the status bar strip, and 0 in a form sheet, which does not
        // reach the top of the screen.
        CGFloat barTop;
    };
    const Case cases[] = {
        { "root, portrait", UIInterfaceOrientationPortrait, UIModalPresentationFullScreen, false, 20 },
        { "root, landscape right", UIInterfaceOrientationLandscapeRight, UIModalPresentationFullScreen, false, 20 },
        { "root, upside down", UIInterfaceOrientationPortraitUpsideDown, UIModalPresentationFullScreen, false, 20 },
        { "root, landscape left", UIInterfaceOrientationLandscapeLeft, UIModalPresentationFullScreen, false, 20 },
        { "full screen, upside down", UIInterfaceOrientationPortraitUpsideDown, UIModalPresentationFullScreen, true,
            20 },
        { "full screen, landscape left", UIInterfaceOrientationLandscapeLeft, UIModalPresentationFullScreen, true, 20 },
        { "form sheet, landscape left", UIInterfaceOrientationLandscapeLeft, UIModalPresentationFormSheet, true, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = UINavigationController::initWithRootViewController(UIViewController::init());
        show(root);
        // Stands for the controller under test: the root itself, or the one presented over it.
        auto navigation = root;
        if (c.presents) {
            navigation = UINavigationController::initWithRootViewController(UIViewController::init());
            navigation->setModalPresentationStyle(c.presented);
            root->presentViewControllerAnimatedCompletion(navigation, false, nullptr);
            drainAll();
        }
        turnInterface(c.orientation);
        EXPECT_EQ(navigation->navigationBar()->frame().origin.y, c.barTop);
        if (c.presents)
            root->dismissViewControllerAnimatedCompletion(false, nullptr);
        turnInterface(UIInterfaceOrientationPortrait);
        m_window->setRootViewController(nullptr);
    }
}

// A navigation bar at the top of the interface paints its own colour across the whole status bar
// strip above it in every orientation, the root's and one presented full screen once the
// interface has turned alike; a form sheet's bar paints nothing above the sheet.
TEST_F(UIViewControllerTest, ANavigationBarPaintsUnderTheStatusBarInEveryOrientation)
{
    // Here the turn comes before the presentation, the reverse of the previous test, so a
    // presented bar has to come out right when it is laid out in an interface already turned.
    struct Case {
        const char* name;
        UIInterfaceOrientation orientation;
        std::optional<UIModalPresentationStyle> presented; // after the turn; the root's own bar without
        bool paintsAbove;
    };
    const Case cases[] = {
        { "root, portrait", UIInterfaceOrientationPortrait, std::nullopt, true },
        { "root, landscape right", UIInterfaceOrientationLandscapeRight, std::nullopt, true },
        { "root, upside down", UIInterfaceOrientationPortraitUpsideDown, std::nullopt, true },
        { "root, landscape left", UIInterfaceOrientationLandscapeLeft, std::nullopt, true },
        { "full screen, portrait", UIInterfaceOrientationPortrait, UIModalPresentationFullScreen, true },
        { "full screen, landscape right", UIInterfaceOrientationLandscapeRight, UIModalPresentationFullScreen, true },
        { "full screen, upside down", UIInterfaceOrientationPortraitUpsideDown, UIModalPresentationFullScreen, true },
        { "full screen, landscape left", UIInterfaceOrientationLandscapeLeft, UIModalPresentationFullScreen, true },
        { "form sheet, upside down", UIInterfaceOrientationPortraitUpsideDown, UIModalPresentationFormSheet, false },
        { "form sheet, landscape left", UIInterfaceOrientationLandscapeLeft, UIModalPresentationFormSheet, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = UINavigationController::initWithRootViewController(UIViewController::init());
        show(root);
        turnInterface(c.orientation);
        auto navigation = root;
        if (c.presented) {
            navigation = UINavigationController::initWithRootViewController(UIViewController::init());
            navigation->setModalPresentationStyle(*c.presented);
            root->presentViewControllerAnimatedCompletion(navigation, false, nullptr);
            drainAll();
        }
        // Ten points above the bar along the interface, near each end of it and in the middle.
        auto bar = navigation->navigationBar();
        ScreenProbe probe;
        // The reference is read from the bar itself instead of being written down as a number, so
        // the test holds for whatever colour the bar has. With no target view, the conversion
        // gives window coordinates, which take the turn into account.
        auto barColour
            = probe.colourAt(bar->convertPointToView(CGPointMake(bar->bounds().size.width / 2, 22), nullptr));
        // For a bar 1024 points wide these are 4, 512 and 1020. The points near the ends would
        // catch a strip that was painted at the width of the other orientation or shifted along
        // the bar.
        for (CGFloat x : { CGFloat(4), bar->bounds().size.width / 2, bar->bounds().size.width - 4 }) {
            CGPoint above = bar->convertPointToView(CGPointMake(x, -10), nullptr);
            // Comparing two truth values lets one line serve both outcomes: the colour above must
            // match the bar's for a bar at the top of the interface, and must differ from it for a
            // form sheet.
            EXPECT_EQ(probe.colourAt(above).distance(barColour) <= 8, c.paintsAbove)
                << "at " << x << " along the bar, " << NSStringFromCGPoint(above) << " in the window";
        }
        if (c.presented)
            root->dismissViewControllerAnimatedCompletion(false, nullptr);
        turnInterface(UIInterfaceOrientationPortrait);
        m_window->setRootViewController(nullptr);
    }
}

// The status bar follows the window's root or a controller presented over it full screen; a
// controller in a popover or a form sheet asking for an update leaves the root's style in place.
TEST_F(UIViewControllerTest, TheStatusBarFollowsTheControllerThatCoversTheScreen)
{
    // The application object is shared, so its style carries over from one case to the next unless
    // it is set again.
    auto app = UIApplication::sharedApplication();
    auto root = StyledController::withStyle(UIStatusBarStyleDefault);
    show(root);
    // A presented popover keeps itself alive until it is dismissed, so each case dismisses it.
    Ref<UIPopoverController> popover;
    // place shows the given controller in one of three ways; expected is the style the application
    // must have after that controller asks for an update. The controller wants light content, so
    // the default style means that its wish was passed over.
    struct Case {
        const char* name;
        std::function<void(const Ref<StyledController>&)> place;
        UIStatusBarStyle expected;
    } cases[] = {
        { "in a popover",
            [&](const Ref<StyledController>& asking) {
                popover = UIPopoverController::initWithContentViewController(asking);
                popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
                    CGRectMake(100, 100, 10, 10), root->view(), UIPopoverArrowDirectionAny, false);
            },
            UIStatusBarStyleDefault },
        { "in a form sheet",
            [&](const Ref<StyledController>& asking) {
                asking->setModalPresentationStyle(UIModalPresentationFormSheet);
                root->presentViewControllerAnimatedCompletion(asking, false, nullptr);
            },
            UIStatusBarStyleDefault },
        { "full screen",
            [&](const Ref<StyledController>& asking) {
                root->presentViewControllerAnimatedCompletion(asking, false, nullptr);
            },
            UIStatusBarStyleLightContent },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the style back first, so a light style left by an earlier case cannot decide the
        // result of this one.
        app->setStatusBarStyle(UIStatusBarStyleDefault);
        auto asking = StyledController::withStyle(UIStatusBarStyleLightContent);
        c.place(asking);
        // The controller asks only once its presentation is over, so the check is about a settled
        // screen and not one still coming up.
        m_clock.advance(UIViewControllerTransitionDuration);
        asking->setNeedsStatusBarAppearanceUpdate();
        EXPECT_EQ(app->statusBarStyle(), c.expected);
        if (root->presentedViewController())
            root->dismissViewControllerAnimatedCompletion(false, nullptr);
        if (popover)
            popover->dismissPopoverAnimated(false);
        // The variable lives outside the loop. Left set, it would make the following cases dismiss
        // a popover that is already gone.
        popover = nullptr;
        m_clock.advance(UIViewControllerTransitionDuration);
    }
    // While a full-screen controller is being dismissed, the screen below it decides again.
    auto leaving = StyledController::withStyle(UIStatusBarStyleLightContent);
    root->presentViewControllerAnimatedCompletion(leaving, false, nullptr);
    m_clock.advance(UIViewControllerTransitionDuration);
    leaving->setNeedsStatusBarAppearanceUpdate();
    // Ends the test here if the light style never took hold, since the default style expected
    // below would then prove nothing.
    ASSERT_EQ(app->statusBarStyle(), UIStatusBarStyleLightContent);
    // Animated, so that the dismissal is still running when the root asks. The clock does not move
    // before the check: the style must change during the transition, not at its end.
    root->dismissViewControllerAnimatedCompletion(true, nullptr);
    root->setNeedsStatusBarAppearanceUpdate();
    EXPECT_EQ(app->statusBarStyle(), UIStatusBarStyleDefault);
    m_clock.advance(UIViewControllerTransitionDuration);
}

// A child's appearance follows its view's place in a visible parent, and then the parent's own
// window; the parent passes its callbacks on without being asked to.
TEST_F(UIViewControllerTest, ChildViewsEnteringAVisibleParentAppear)
{
    auto parent = RecordingController::named("parent");
    show(parent);
    s_log.take();
    auto child = RecordingController::named("child");
    parent->addChildViewController(child);
    // Asking for the child's view loads it, which is why "didLoad" leads the list. The child is
    // added before its view goes in and told of the move after it, and by then it must have been
    // told of both halves of its appearance.
    parent->view()->addSubview(child->view());
    child->didMoveToParentViewController(parent);
    EXPECT_THAT(s_log.take(), ElementsAre("child didLoad", "child willAppear", "child didAppear"));

    // Hiding the window goes through the hierarchy twice: parent and child are both told that they
    // will disappear before either is told that it did, the parent first each time.
    m_window->setHidden(true);
    EXPECT_THAT(s_log.take(),
        ElementsAre("parent willDisappear", "child willDisappear", "parent didDisappear", "child didDisappear"));

    m_window->setHidden(false);
    s_log.take();
    // Leaving runs the steps of entering backwards. The parent stays visible, so the list holds
    // the child's two lines and nothing from the parent.
    child->willMoveToParentViewController(nullptr);
    child->view()->removeFromSuperview();
    child->removeFromParentViewController();
    EXPECT_THAT(s_log.take(), ElementsAre("child willDisappear", "child didDisappear"));
}

// A layout is a function registered under a name. It is used both by a controller that loads its
// view and by UINib, and it hands the view over by setting it on the owner it is given.
TEST_F(UIViewControllerTest, ViewsComeFromLayoutsByName)
{
    // Registered under the name of the class, which is where a controller created without a layout
    // name finds it. The tag 11 marks the view, so that it cannot be mistaken for a plain one made
    // by default.
    UILayoutRegistry::registerLayout("RecordingController", [](const Ref<NSObject>& owner, const Value&) {
        auto view = UIView::initWithFrame(CGRectMake(0, 0, 300, 200));
        view->setTag(11);
        auto label = UIView::initWithFrame(CGRectMake(0, 0, 10, 10));
        std::static_pointer_cast<UIViewController>(owner)->setView(view);
        return std::vector<Value> { Value(view), Value(label) };
    });
    // Returns without giving its owner a view, so a controller that loads from it ends up with
    // none and view() must throw.
    UILayoutRegistry::registerLayout(
        "BrokenLayout", [](const Ref<NSObject>&, const Value&) { return std::vector<Value> {}; });

    EXPECT_EQ(11, RecordingController::named("by class")->view()->tag());
    // An unknown layout name is no error until the view is asked for: creating the controller
    // succeeds and leaves it unloaded, and the throw comes from view() two lines below.
    EXPECT_EQ(0, RecordingController::named("other", "NotALayout")->isViewLoaded());
    EXPECT_THROW(RecordingController::named("broken", "BrokenLayout")->view(), NSException);
    EXPECT_THROW(RecordingController::named("missing", "NotALayout")->view(), NSException);

    auto nib = UINib::nibWithNibNameBundle("RecordingController", nullptr);
    ASSERT_TRUE(nib);
    auto owner = RecordingController::named("owner");
    auto objects = nib->instantiateWithOwnerOptions(owner, {});
    // The objects come back in the order the layout returned them, the view first. The count is
    // asserted because the next line reads the first entry.
    ASSERT_EQ(2u, objects.size());
    EXPECT_EQ(11, objects[0].objectAs<UIView>()->tag());
    EXPECT_EQ(nullptr, UINib::nibWithNibNameBundle("NotALayout", nullptr));

    // The registry is shared, and other tests create RecordingController without a layout name:
    // left registered, this layout would give them its view of 300 x 200.
    UILayoutRegistry::unregisterLayout("RecordingController");
    UILayoutRegistry::unregisterLayout("BrokenLayout");
}

namespace {

// Agrees to the orientations in its mask and logs the three calls of a turn. With a name it can be
// told from others in the log; without one the lines begin with the event itself.
class RotatingController : public UIViewController {
    VX_OBJECT(RotatingController, UIViewController)
public:
    explicit RotatingController(Passkey key)
        : UIViewController(key)
    {
    }
    static Ref<RotatingController> init(UIInterfaceOrientationMask mask, const std::string& name = {})
    {
        auto c = makeController<RotatingController>({}, nullptr);
        c->m_mask = mask;
        // The space belongs to the stored name, so an unnamed controller logs "willRotate 3 4" and
        // one named root logs "root willRotate 3 4", the form linesOf looks for.
        c->m_name = name.empty() ? name : name + " ";
        return c;
    }
    UIInterfaceOrientationMask supportedInterfaceOrientations() const override { return m_mask; }
    void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation o, double d) override
    {
        // The duration is logged in whole tenths of a second, so that 0.4 s reads as 4 and no
        // decimal digits enter the expected text.
        s_log.add(m_name + "willRotate " + std::to_string(o) + " " + std::to_string(int(d * 10)));
    }
    void willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation o, double) override
    {
        // Logs the size of the bounds to show that the view already has its turned size when this
        // is called, early enough for changes made here to be animated along.
        s_log.add(m_name + "willAnimate " + std::to_string(o) + " " + NSStringFromCGSize(view()->bounds().size));
    }
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation o) override
    {
        s_log.add(m_name + "didRotate from " + std::to_string(o));
    }
    // Has no initial value, so init has to set it before anyone asks which orientations are
    // supported.
    UIInterfaceOrientationMask m_mask;
    std::string m_name;
};

} // namespace

TEST_F(UIViewControllerTest, DeviceRotationTurnsTheRootViewWhenTheControllerAgrees)
{
    // The mask holds one bit for each orientation, at the position given by its number. With only
    // the portrait bit set, the turn below has to be refused without a single callback.
    auto portraitOnly = RotatingController::init(1u << UIInterfaceOrientationPortrait);
    show(portraitOnly);
    UIApplicationHost::setDeviceOrientation(UIDeviceOrientationLandscapeLeft);
    drainAll();
    EXPECT_TRUE(s_log.take().empty());
    EXPECT_EQ(UIInterfaceOrientationPortrait, UIApplication::sharedApplication()->statusBarOrientation());

    // The device goes back upright before the new root is set, or that root, which accepts every
    // orientation, could start out turned.
    UIApplicationHost::setDeviceOrientation(UIDeviceOrientationPortrait);
    auto any = RotatingController::init(UIInterfaceOrientationMaskAll);
    m_window->setRootViewController(any);
    auto bar = UIView::initWithFrame(CGRectMake(0, 0, 768, 44));
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    any->view()->addSubview(bar);
    s_log.take();

    // Lying face up names no side of the interface, so it must leave the interface as it is; the
    // list below holds the lines of one turn only.
    UIApplicationHost::setDeviceOrientation(UIDeviceOrientationFaceUp);
    UIApplicationHost::setDeviceOrientation(UIDeviceOrientationLandscapeLeft);
    // Turning the device to the left turns the interface to the right, orientation 3, and the 4
    // stands for 0.4 s. Both lines and the new layout are there at once, before the clock moves.
    EXPECT_THAT(s_log.take(), ElementsAre("willRotate 3 4", "willAnimate 3 {1024, 768}"));
    EXPECT_EQ(UIInterfaceOrientationLandscapeRight, any->interfaceOrientation());
    EXPECT_EQ(1024, bar->frame().size.width);
    // The window stays upright, so the frame is still 768 x 1024 while the bounds are 1024 x 768.
    // What shows the turn is the interface's own top left corner, which now lies at the window's
    // top right, (768, 0).
    CGRect frame = any->view()->frame();
    EXPECT_NEAR(0, frame.origin.x, 1e-3);
    EXPECT_NEAR(0, frame.origin.y, 1e-3);
    EXPECT_NEAR(768, frame.size.width, 1e-3);
    EXPECT_NEAR(1024, frame.size.height, 1e-3);
    CGPoint topLeft = any->view()->convertPointToView(CGPointZero, nullptr);
    EXPECT_NEAR(768, topLeft.x, 1e-3);
    EXPECT_NEAR(0, topLeft.y, 1e-3);
    m_clock.advance(0.4);
    EXPECT_THAT(s_log.take(), ElementsAre("didRotate from 1"));
}

// A turn reaches every screen up, not only the root: its children, what they present, and the
// children of what is presented, each told before, during and after the turn, in that order.
TEST_F(UIViewControllerTest, ATurnTellsEveryScreenUpNotOnlyTheRoot)
{
    auto root = RotatingController::init(UIInterfaceOrientationMaskAll, "root");
    show(root);
    auto child = RotatingController::init(UIInterfaceOrientationMaskAll, "child");
    root->addChildViewController(child);
    root->view()->addSubview(child->view());
    child->didMoveToParentViewController(root);
    // The page sits inside a navigation controller that the child presents, so the turn has to
    // travel from the root to a child, on to what it presents and into that one's children.
    auto page = RotatingController::init(UIInterfaceOrientationMaskAll, "page");
    child->presentViewControllerAnimatedCompletion(
        UINavigationController::initWithRootViewController(page), false, nullptr);
    drainAll();
    s_log.take();

    UIApplicationHost::setDeviceOrientation(UIDeviceOrientationLandscapeLeft);
    m_clock.advance(0.4);
    drainAll();
    auto log = s_log.take();
    for (const std::string name : { "root", "child", "page" }) {
        SCOPED_TRACE(name);
        std::vector<std::string> told;
        // Cuts out the word after the name. In "root willRotate 3 4" it starts at 5 and the next
        // space is at 15, so the length is 15 - 4 - 1 = 10, which gives "willRotate". Numbers and
        // sizes are left out, as only the order counts here.
        for (const auto& line : linesOf(log, name))
            told.push_back(line.substr(name.size() + 1, line.find(' ', name.size() + 1) - name.size() - 1));
        EXPECT_THAT(told, ElementsAre("willRotate", "willAnimate", "didRotate"));
    }
    // The device's orientation outlives this test, so it is turned back and the clock carries that
    // turn to its end.
    UIApplicationHost::setDeviceOrientation(UIDeviceOrientationPortrait);
    m_clock.advance(0.4);
    drainAll();
}

// Takes a hierarchy through an animated push, a presentation and a dismissal, then drops the
// owning references and expects the weak ones to expire. A cycle between parent, child, view or
// window would keep one of them alive.
TEST_F(UIViewControllerTest, ReleasedHierarchiesAreFreed)
{
    Weak<UIViewController> weakA, weakB;
    Weak<UINavigationController> weakNav;
    Weak<UIView> weakView;
    Weak<UIWindow> weakWindow = m_window;
    {
        auto a = RecordingController::named("A");
        auto b = RecordingController::named("B");
        auto nav = UINavigationController::initWithRootViewController(a);
        show(nav);
        nav->pushViewControllerAnimated(b, true);
        m_clock.advance(UIViewControllerTransitionDuration);
        auto modal = RecordingController::named("modal");
        b->presentViewControllerAnimatedCompletion(modal, false, nullptr);
        drainAll();
        modal->dismissViewControllerAnimatedCompletion(false, nullptr);
        // Only weak references leave the block: the strong ones held by its locals end with it,
        // and from there on the window alone should keep the hierarchy.
        weakA = a;
        weakB = b;
        weakNav = nav;
        weakView = b->view();
    }
    // Work still queued from the dismissal may hold on to controllers, so the loop is drained
    // before the root is cleared, and once more after the window is let go.
    drainAll();
    m_window->setRootViewController(nullptr);
    // The fixture's member is a strong reference too, so the window could not be freed before
    // this.
    m_window = nullptr;
    drainAll();
    EXPECT_TRUE(weakWindow.expired());
    EXPECT_TRUE(weakNav.expired());
    EXPECT_TRUE(weakA.expired());
    EXPECT_TRUE(weakB.expired());
    EXPECT_TRUE(weakView.expired());
}

// A screen that puts up another view while it is up (a signed-in page giving way to the signed-out
// one) shows the new view where the old one stood, wherever the screen stands: the window's
// root, a navigation controller's top, presented over the screen, in a form sheet. The old view
// leaves the window, and the new one takes the touches there.
TEST_F(UIViewControllerTest, AViewPutUpWhileTheScreenIsUpTakesTheOldOnesPlace)
{
    // putUp brings the given screen up in one of four places. The checks that follow are the same
    // for all of them, so the new view has to find its place whatever the container is.
    struct Case {
        const char* name;
        std::function<void(const Ref<UIViewController>&)> putUp;
    };
    const Case cases[] = {
        { "window's root", [&](const Ref<UIViewController>& screen) { show(screen); } },
        { "navigation's top",
            [&](const Ref<UIViewController>& screen) {
                show(UINavigationController::initWithRootViewController(screen));
            } },
        { "presented",
            [&](const Ref<UIViewController>& screen) {
                show(UIViewController::init());
                m_window->rootViewController()->presentViewControllerAnimatedCompletion(screen, false, nullptr);
            } },
        { "form sheet",
            [&](const Ref<UIViewController>& screen) {
                show(UIViewController::init());
                screen->setModalPresentationStyle(UIModalPresentationFormSheet);
                m_window->rootViewController()->presentViewControllerAnimatedCompletion(screen, false, nullptr);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = UIViewController::init();
        // Loaded and kept before the screen goes up, since after setView the controller can no
        // longer tell which view it had.
        auto old = screen->view();
        c.putUp(screen);
        m_clock.advance(1);
        drainAll();
        auto holder = old->superview();
        // Stops at once if the old view never reached the window; the comparisons below would
        // otherwise pass or fail for the wrong reason.
        ASSERT_TRUE(holder && old->window());
        CGRect place = old->frame();

        // The frame of 10 x 10 is deliberately unlike the old view's, so the equal frames checked
        // below must come from setView and not from the view as it was made.
        auto fresh = UIView::initWithFrame(CGRectMake(0, 0, 10, 10));
        screen->setView(fresh);
        EXPECT_TRUE(fresh->superview() == holder) << "the new view is not on the screen";
        EXPECT_TRUE(CGRectEqualToRect(fresh->frame(), place));
        EXPECT_FALSE(old->window()) << "the old view stays on the screen";
        CGRect inWindow = fresh->convertRectToView(fresh->bounds(), nullptr);
        // The middle of the new view is taken in window coordinates, because in a form sheet the
        // view's own origin is not the window's. The hit has to be the new view itself, so nothing
        // may lie over it there.
        EXPECT_TRUE(m_window->hitTest(CGPointMake(CGRectGetMidX(inWindow), CGRectGetMidY(inWindow)), nullptr) == fresh);

        // Off the screen, a view put up waits for the screen to show.
        auto unseen = UIViewController::init();
        // Loads a first view, so that the next line replaces an existing one, as above, the
        // difference being that this screen is nowhere in a window.
        unseen->view();
        unseen->setView(UIView::initWithFrame(CGRectMake(0, 0, 10, 10)));
        EXPECT_FALSE(unseen->view()->superview());

        m_window->setRootViewController(nullptr);
        m_clock.advance(1);
        drainAll();
    }
}
