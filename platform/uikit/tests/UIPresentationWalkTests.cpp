#include "testing/HostedWindow.h"
#include "testing/ScreenTurns.h"
#include "testing/TestEnvironment.h"
#include "uikit/UIApplication.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIDevice.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UITabBarController.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// A screen that keeps where it stands in its appearance. A will may turn back one still under way
// (a screen dismissed while it animates in), but each did follows its own will.
class WalkScreen : public UIViewController {
    VX_OBJECT(WalkScreen, UIViewController)
public:
    explicit WalkScreen(Passkey key)
        : UIViewController(key)
    {
    }
    static Ref<WalkScreen> named(const std::string& name)
    {
        auto screen = makeController<WalkScreen>({}, nullptr);
        screen->m_name = name;
        return screen;
    }
    void viewWillAppear(bool) override
    {
        step("willAppear", m_state == State::Gone || m_state == State::Disappearing, State::Appearing);
    }
    void viewDidAppear(bool) override { step("didAppear", m_state == State::Appearing, State::Shown); }
    void viewWillDisappear(bool) override
    {
        step("willDisappear", m_state == State::Shown || m_state == State::Appearing, State::Disappearing);
    }
    void viewDidDisappear(bool) override { step("didDisappear", m_state == State::Disappearing, State::Gone); }

    // Whether the screen is between a will and its did.
    bool inTransition() const { return m_state == State::Appearing || m_state == State::Disappearing; }
    // Whether it was last told it did appear.
    bool hasAppeared() const { return m_state == State::Shown; }
    const std::string& name() const { return m_name; }
    // Each call that came out of turn, in order.
    std::vector<std::string> takeMisplacedCalls() { return std::exchange(m_misplaced, {}); }

private:
    enum class State { Gone, Appearing, Shown, Disappearing };

public:
    // The walk's step now, which each call the screen is told is marked with.
    static inline int s_step = 0;
    // Each call the screen was told, with its step.
    const std::string& told() const { return m_told; }

private:
    void step(const char* call, bool expected, State next)
    {
        m_told.append(" ").append(std::to_string(s_step)).append(":").append(call);
        if (!expected) {
            std::string line = call;
            line.append(" after ").append(stateName());
            m_misplaced.push_back(line);
        }
        m_state = next;
    }
    const char* stateName() const
    {
        switch (m_state) {
        case State::Gone:
            return "it was gone";
        case State::Appearing:
            return "willAppear";
        case State::Shown:
            return "didAppear";
        case State::Disappearing:
            return "willDisappear";
        }
        return "?";
    }

    std::string m_name;
    std::string m_told;
    State m_state = State::Gone;
    std::vector<std::string> m_misplaced;
};

// The walk's name of a screen: its own, or its navigation's first screen's.
std::string nameOf(const Ref<UIViewController>& controller)
{
    if (auto screen = std::dynamic_pointer_cast<WalkScreen>(controller))
        return screen->name();
    if (auto navigation = std::dynamic_pointer_cast<UINavigationController>(controller);
        navigation && !navigation->viewControllers().empty())
        return "the navigation of " + nameOf(navigation->viewControllers().front());
    if (auto tabs = std::dynamic_pointer_cast<UITabBarController>(controller); tabs && !tabs->viewControllers().empty())
        return "the tabs of " + nameOf(tabs->viewControllers().front());
    return controller->className();
}

// Whether a user sees `controller`'s view: it is in the window, and neither it nor a container
// of it has a screen presented over it that covers it (one that is not a sheet).
bool isSeen(const Ref<UIViewController>& controller)
{
    if (!controller->isViewLoaded() || !controller->view()->window())
        return false;
    for (auto c = controller; c; c = c->parentViewController()) {
        auto presented = c->presentedViewController();
        if (presented && presented->modalPresentationStyle() != UIModalPresentationFormSheet
            && presented->modalPresentationStyle() != UIModalPresentationPageSheet)
            return false;
    }
    return true;
}

// The screens of `screens` that are of the kind T.
template <typename T> std::vector<Ref<T>> ofKind(const std::vector<Ref<UIViewController>>& screens)
{
    std::vector<Ref<T>> found;
    for (const auto& screen : screens)
        if (auto kind = std::dynamic_pointer_cast<T>(screen))
            found.push_back(kind);
    return found;
}

// `controller`, its children and what each presents, in turn.
void collectScreens(const Ref<UIViewController>& controller, std::vector<Ref<UIViewController>>& screens)
{
    screens.push_back(controller);
    for (const auto& child : controller->childViewControllers())
        collectScreens(child, screens);
    if (auto presented = controller->presentedViewController())
        collectScreens(presented, screens);
}

class UIPresentationWalkTest : public HostedWindowTest { };

} // namespace

// Random walks over presentations, popovers, navigation and turns meeting one another: a screen
// presented while another is still animating in or out, a popover closed while its content
// presents, a turn mid-animation. Once things come to rest, every screen in the window stands
// turned as the interface is and is one a user can reach back to (from the root or the open
// popover's content), each sheet has its one dimming view, and no screen is left between a will
// and its did of appearing or disappearing, nor told of them out of turn.
// By default it walks seeds 1 to 200 and those that once found a fault beyond them (217368: a
// screen over the context, on its way out, presents another and its popover closes; it was told
// it appeared again). VX_UIKIT_WALK_SEEDS=n walks n seeds from VX_UIKIT_WALK_FIRST_SEED (1).
TEST_F(UIPresentationWalkTest, PresentsDismissesPopoversAndTurnsInAnyOrder)
{
    int seeds = 200, first = 1;
    const uint32_t count = TestEnvironment::count("VX_UIKIT_WALK_SEEDS", 0);
    const uint32_t from = TestEnvironment::count("VX_UIKIT_WALK_FIRST_SEED", 0);
    if (count)
        seeds = int(std::min(count, 1000000u));
    if (from)
        first = int(std::min(from, 1000000000u));
    std::vector<int> walked;
    for (int seed = first; seed < first + seeds; ++seed)
        walked.push_back(seed);
    if (!count && !from)
        walked.push_back(217368);
    const UIDeviceOrientation orientations[] = { UIDeviceOrientationPortrait, UIDeviceOrientationLandscapeLeft,
        UIDeviceOrientationPortraitUpsideDown, UIDeviceOrientationLandscapeRight };
    const UIModalPresentationStyle styles[] = { UIModalPresentationFullScreen, UIModalPresentationFormSheet,
        UIModalPresentationPageSheet, UIModalPresentationCurrentContext };
    const char* styleNames[] = { "full screen", "form sheet", "page sheet", "over the context" };
    for (int seed : walked) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(static_cast<uint32_t>(seed));
        auto pick = [&](size_t below) { return static_cast<size_t>(random() % static_cast<uint32_t>(below)); };
        auto window = makeKeyWindow();
        auto root = WalkScreen::named("root");
        window->setRootViewController(root);
        drainAll();
        std::vector<Ref<WalkScreen>> made = { root };
        int count = 0;
        auto makeScreen = [&] {
            auto screen = WalkScreen::named("screen " + std::to_string(++count));
            made.push_back(screen);
            return screen;
        };
        Ref<UIPopoverController> popover;
        UIDeviceOrientation device = UIDeviceOrientationPortrait;
        std::string steps;
        // The screens a user can reach back to: the root's and the open popover's.
        auto reachable = [&] {
            std::vector<Ref<UIViewController>> screens;
            collectScreens(root, screens);
            if (popover && popover->isPopoverVisible())
                collectScreens(popover->contentViewController(), screens);
            return screens;
        };
        for (int i = 0; i < 40; ++i) {
            WalkScreen::s_step = i + 1;
            steps += " [" + std::to_string(i + 1) + "]";
            auto screens = reachable();
            bool animated = pick(2);
            switch (pick(8)) {
            case 0: {
                size_t turn = pick(4);
                device = orientations[turn];
                steps += " turn " + std::to_string(turn);
                UIApplicationHost::setDeviceOrientation(device);
                break;
            }
            case 1:
            case 2: {
                // From any screen in reach; one already presenting refuses, as it should.
                auto presenter = screens[pick(screens.size())];
                size_t style = pick(4);
                Ref<UIViewController> screen = makeScreen();
                bool inNavigation = pick(2);
                if (inNavigation)
                    screen = UINavigationController::initWithRootViewController(screen);
                screen->setModalPresentationStyle(styles[style]);
                steps += " present screen " + std::to_string(count) + (inNavigation ? " in a navigation" : "") + " as "
                    + styleNames[style] + (animated ? ", animated," : "") + " from " + nameOf(presenter);
                presenter->presentViewControllerAnimatedCompletion(screen, animated, nullptr);
                break;
            }
            case 3: {
                std::vector<Ref<UIViewController>> presented;
                for (const auto& screen : screens)
                    if (screen->presentingViewController() && !screen->parentViewController())
                        presented.push_back(screen);
                if (presented.empty()) {
                    steps += " dismiss (none)";
                    break;
                }
                steps += std::string(" dismiss") + (animated ? " animated" : "");
                presented[pick(presented.size())]->dismissViewControllerAnimatedCompletion(animated, nullptr);
                break;
            }
            case 4:
                if (popover && popover->isPopoverVisible()) {
                    steps += std::string(" close popover") + (animated ? " animated" : "");
                    popover->dismissPopoverAnimated(animated);
                } else {
                    // Its content a navigation, or tabs of a navigation and a screen.
                    Ref<UIViewController> content = UINavigationController::initWithRootViewController(makeScreen());
                    if (pick(2)) {
                        auto tabs = UITabBarController::init();
                        tabs->setViewControllers({ content, makeScreen() });
                        content = tabs;
                    }
                    steps += std::string(" open popover of ") + nameOf(content) + (animated ? ", animated" : "");
                    popover = UIPopoverController::initWithContentViewController(content);
                    popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
                        CGRectMake(100 + CGFloat(pick(500)), 100 + CGFloat(pick(700)), 10, 10), root->view(),
                        UIPopoverArrowDirectionAny, animated);
                }
                break;
            case 5: {
                auto tabs = ofKind<UITabBarController>(screens);
                if (tabs.empty()) {
                    steps += " switch tabs (none)";
                    break;
                }
                auto switched = tabs[pick(tabs.size())];
                auto index = uint32_t(pick(switched->viewControllers().size()));
                steps += " switch " + nameOf(switched) + " to tab " + std::to_string(index);
                switched->setSelectedIndex(index);
                break;
            }
            default: {
                auto navigations = ofKind<UINavigationController>(screens);
                if (navigations.empty()) {
                    steps += " push (none)";
                    break;
                }
                auto navigation = navigations[pick(navigations.size())];
                if (pick(2)) {
                    steps += std::string(" push") + (animated ? " animated" : "") + " screen "
                        + std::to_string(count + 1) + " on " + nameOf(navigation);
                    navigation->pushViewControllerAnimated(makeScreen(), animated);
                } else {
                    steps += std::string(" pop") + (animated ? " animated" : "") + " " + nameOf(navigation);
                    navigation->popViewControllerAnimated(animated);
                }
                break;
            }
            }
            const double waits[] = { 0, 0.1, 0.4, 2 };
            double wait = waits[pick(4)];
            steps += ", " + std::to_string(wait).substr(0, 3) + " s;";
            m_clock.advance(wait);
            drainAll();
            if (wait < 2)
                continue;

            for (const auto& problem : ScreenTurns::describe(
                     ScreenTurns::check(UIApplication::sharedApplication(), ScreenTurns::interfaceFor(device))))
                ADD_FAILURE() << problem << " after" << steps;
            auto inReach = reachable();
            std::set<Ref<UIViewController>> reach(inReach.begin(), inReach.end());
            size_t sheets = 0;
            for (const auto& screen : ScreenTurns::screensIn(window)) {
                if (!reach.count(screen)) {
                    auto presenter = screen->presentingViewController();
                    ADD_FAILURE() << "the view of " << nameOf(screen)
                                  << " stands in the window with no way back to it (presented by "
                                  << (presenter ? nameOf(presenter) : "none")
                                  << (presenter && presenter->isViewLoaded() && presenter->view()->window()
                                             ? ", in the window"
                                             : ", out of the window")
                                  << ") after" << steps;
                } else if (screen->presentingViewController()
                    && (screen->modalPresentationStyle() == UIModalPresentationFormSheet
                        || screen->modalPresentationStyle() == UIModalPresentationPageSheet))
                    ++sheets;
            }
            size_t dimmings = 0;
            for (const auto& view : window->subviews())
                dimmings += view->className() == "SheetDimmingView" && !view->isHidden();
            EXPECT_EQ(dimmings, sheets) << "dimming views for the sheets up, after" << steps;
            for (const auto& screen : made) {
                EXPECT_FALSE(screen->inTransition()) << screen->name() << " is still between a will and its did after"
                                                     << steps << " (told" << screen->told() << ")";
                if (!screen->inTransition() && screen->hasAppeared() != isSeen(screen))
                    ADD_FAILURE() << screen->name()
                                  << (isSeen(screen) ? " is seen but was last told it disappeared"
                                                     : " is not seen but was last told it appeared")
                                  << " after" << steps << " (told" << screen->told() << ")";
                for (const auto& call : screen->takeMisplacedCalls())
                    ADD_FAILURE() << screen->name() << " was told " << call << " after" << steps;
            }
        }
        if (popover)
            popover->dismissPopoverAnimated(false);
        root->dismissViewControllerAnimatedCompletion(false, nullptr);
        clearWindow(window, 2);
    }
}
