#include "testing/HostedWindow.h"

#include "uikit/UINavigationController.h"
#include "uikit/UIViewController.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A screen inside containers, as an application's screens sit in its root container and in
// navigation controllers: whatever a container presents is presented on the screen's behalf.
class ContainedPresentationTest : public HostedWindowTest {
protected:
    void SetUp() override
    {
        HostedWindowTest::SetUp();
        m_window = makeKeyWindow();
    }
    void TearDown() override { clearWindow(m_window, 1); }

    struct Hierarchy {
        Ref<UIViewController> root;
        Ref<UIViewController> screen;
    };
    // The screen as the child of a plain container, as the root of a navigation controller, and
    // inside a navigation controller inside a plain container.
    static Hierarchy childOfAContainer()
    {
        auto root = UIViewController::init();
        auto screen = UIViewController::init();
        root->addChildViewController(screen);
        root->view()->addSubview(screen->view());
        screen->didMoveToParentViewController(root);
        return { root, screen };
    }
    static Hierarchy rootOfANavigation()
    {
        auto screen = UIViewController::init();
        return { UINavigationController::initWithRootViewController(screen), screen };
    }
    static Hierarchy insideTwoContainers()
    {
        auto root = UIViewController::init();
        auto screen = UIViewController::init();
        auto navigation = UINavigationController::initWithRootViewController(screen);
        root->addChildViewController(navigation);
        root->view()->addSubview(navigation->view());
        navigation->didMoveToParentViewController(root);
        return { root, screen };
    }

    Ref<UIWindow> m_window;
};

} // namespace

// A screen inside containers answers the screen presented on its behalf, whoever presented it,
// and dismisses it (animated or not, with its completion); a screen presented over another
// answers only what it presents itself.
TEST_F(ContainedPresentationTest, AContainedScreenAnswersAndDismissesWhatIsPresentedOnItsBehalf)
{
    struct Case {
        const char* name;
        std::function<Hierarchy()> make;
        UIModalPresentationStyle style;
        bool fromTheRoot;
        bool animated;
    };
    const Case cases[] = {
        { "child of a container, presented by the container", childOfAContainer, UIModalPresentationFullScreen, true,
            true },
        { "child of a container, presented by itself", childOfAContainer, UIModalPresentationFormSheet, false, false },
        { "root of a navigation", rootOfANavigation, UIModalPresentationFormSheet, true, true },
        { "inside two containers", insideTwoContainers, UIModalPresentationFullScreen, true, false },
        { "inside two containers, presented by itself", insideTwoContainers, UIModalPresentationPageSheet, false,
            true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto hierarchy = c.make();
        m_window->setRootViewController(hierarchy.root);
        m_clock.advance(1);
        drainAll();
        EXPECT_EQ(hierarchy.screen->presentedViewController().get(), nullptr);

        auto shown = UINavigationController::initWithRootViewController(UIViewController::init());
        shown->setModalPresentationStyle(c.style);
        (c.fromTheRoot ? hierarchy.root : hierarchy.screen)
            ->presentViewControllerAnimatedCompletion(shown, false, nullptr);
        m_clock.advance(1);
        drainAll();
        EXPECT_EQ(hierarchy.screen->presentedViewController().get(), shown.get())
            << "the screen does not see what covers it";
        EXPECT_EQ(hierarchy.root->presentedViewController().get(), shown.get());
        // What is presented answers for itself and its own screens: nothing over them.
        EXPECT_EQ(shown->presentedViewController().get(), nullptr);
        EXPECT_EQ(shown->topViewController()->presentedViewController().get(), nullptr);

        bool completed = false;
        hierarchy.screen->dismissViewControllerAnimatedCompletion(c.animated, [&] { completed = true; });
        m_clock.advance(1);
        drainAll();
        EXPECT_TRUE(completed);
        EXPECT_EQ(hierarchy.root->presentedViewController().get(), nullptr) << "the presented screen stays up";
        EXPECT_EQ(hierarchy.screen->presentedViewController().get(), nullptr);
        EXPECT_FALSE(shown->view()->window()) << "the presented screen is still in the window";
        m_window->setRootViewController(nullptr);
        drainAll();
    }
}

// A screen presented over the containers dismisses what it presents itself first; a screen of
// its own inside it dismisses what it presents, and with nothing over it, the screen presented.
TEST_F(ContainedPresentationTest, APresentedContainersScreenDismissesWhatItPresentsBeforeItself)
{
    auto hierarchy = insideTwoContainers();
    m_window->setRootViewController(hierarchy.root);
    auto inner = UIViewController::init();
    auto shown = UINavigationController::initWithRootViewController(inner);
    hierarchy.screen->presentViewControllerAnimatedCompletion(shown, false, nullptr);
    drainAll();
    auto sheet = UIViewController::init();
    sheet->setModalPresentationStyle(UIModalPresentationFormSheet);
    inner->presentViewControllerAnimatedCompletion(sheet, false, nullptr);
    drainAll();
    EXPECT_EQ(inner->presentedViewController().get(), sheet.get());
    EXPECT_EQ(hierarchy.screen->presentedViewController().get(), shown.get());

    inner->dismissViewControllerAnimatedCompletion(false, nullptr);
    m_clock.advance(1);
    drainAll();
    EXPECT_EQ(shown->presentedViewController().get(), nullptr) << "the sheet stays up";
    EXPECT_EQ(hierarchy.root->presentedViewController().get(), shown.get()) << "the screen went with its sheet";

    inner->dismissViewControllerAnimatedCompletion(false, nullptr);
    m_clock.advance(1);
    drainAll();
    EXPECT_EQ(hierarchy.root->presentedViewController().get(), nullptr);
}
