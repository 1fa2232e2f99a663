#include "uikit/UINavigationController.h"

#include "graphics/UIColor.h"
#include "testing/HostedWindow.h"
#include "testing/ScreenProbe.h"
#include "testing/TouchSynthesis.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UITableViewController.h"
#include "uikit/UITextView.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A plain table screen of numbered rows.
class NumberedRows : public UITableViewController {
    VX_OBJECT(NumberedRows, UITableViewController)
public:
    explicit NumberedRows(Passkey key)
        : UITableViewController(key)
    {
    }
    static Ref<NumberedRows> init(int32_t rows)
    {
        auto controller = makeTableController<NumberedRows>(UITableViewStylePlain);
        controller->m_rows = rows;
        return controller;
    }
    int32_t tableViewNumberOfRowsInSection(const Ref<UITableView>&, int32_t) override { return m_rows; }
    Ref<UITableViewCell> tableViewCellForRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>& ip) override
    {
        auto cell = UITableViewCell::initWithStyleReuseIdentifier(UITableViewCellStyleDefault, {});
        cell->textLabel()->setText("Row " + std::to_string(ip->row()));
        return cell;
    }

private:
    int32_t m_rows { 0 };
};

// A table screen in a navigation controller shows its first row below the bar, where its text
// can be seen.
TEST(UINavigationController, InsetsItsScreensTablesBelowTheBar)
{
    HostedWindow host;
    auto rows = NumberedRows::init(30);
    auto navigation = UINavigationController::initWithRootViewController(rows);
    host.present(navigation);
    host.settle();

    auto expectFirstRowShown = [&](const Ref<UITableView>& table) {
        auto first = ScreenProbe::firstRowFrame(table);
        ASSERT_TRUE(first);
        EXPECT_TRUE(ScreenProbe::isBelow(*first, navigation->navigationBar()))
            << NSStringFromCGRect(*first) << " under " << NSStringFromCGRect(navigation->navigationBar()->frame());
        ScreenProbe probe;
        EXPECT_TRUE(probe.drawsInside(*first));
    };
    expectFirstRowShown(rows->tableView());
    // A pushed screen, and the first one again after the pop, keep their rows below the bar.
    auto pushed = NumberedRows::init(5);
    navigation->pushViewControllerAnimated(pushed, false);
    host.settle();
    expectFirstRowShown(pushed->tableView());
    navigation->popViewControllerAnimated(false);
    host.settle();
    expectFirstRowShown(rows->tableView());
    // A screen that asks for no adjustment keeps its rows where it put them.
    auto unadjusted = NumberedRows::init(5);
    unadjusted->setAutomaticallyAdjustsScrollViewInsets(false);
    navigation->pushViewControllerAnimated(unadjusted, false);
    host.settle();
    EXPECT_EQ(unadjusted->tableView()->contentInset().top, 0);
    EXPECT_FALSE(ScreenProbe::firstRowFrame(NumberedRows::init(0)->tableView()));
}

// Whatever a screen in a navigation controller is made of, its content starts below the bar:
// a text view or a table that is, or starts, its view is inset for the bar, and a screen that
// does not extend under the bar starts below it.
TEST(UINavigationController, ScreensShowTheirContentBelowTheBar)
{
    struct Case {
        const char* name;
        std::function<Ref<UIView>(const Ref<UIViewController>&)> build; // the content, put in place
    };
    auto rows = NumberedRows::init(30);
    const Case cases[] = {
        { "text view as the view",
            [](const Ref<UIViewController>& screen) {
                auto text = UITextView::initWithFrame(CGRectMake(0, 0, 768, 1024));
                text->setText("First line of the message\nSecond line");
                screen->setView(text);
                return Ref<UIView>(text);
            } },
        { "table first in the view",
            [&rows](const Ref<UIViewController>& screen) {
                auto view = UIView::initWithFrame(CGRectMake(0, 0, 768, 1024));
                auto table = rows->tableView();
                table->setFrame(view->bounds());
                view->addSubview(table);
                screen->setView(view);
                return Ref<UIView>(table);
            } },
        { "label in a screen kept below the bar",
            [](const Ref<UIViewController>& screen) {
                screen->setEdgesForExtendedLayout(UIRectEdgeNone);
                auto label = UILabel::initWithFrame(CGRectMake(10, 0, 300, 30));
                label->setText("Top of the screen");
                screen->view()->addSubview(label);
                return Ref<UIView>(label);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostedWindow host;
        auto screen = UIViewController::init();
        auto content = c.build(screen);
        screen->view()->setBackgroundColor(UIColor::whiteColor());
        auto navigation = UINavigationController::initWithRootViewController(screen);
        host.present(navigation);
        host.settle();
        CGRect bar = ScreenProbe::frameInWindow(navigation->navigationBar());
        if (auto table = std::dynamic_pointer_cast<UITableView>(content)) {
            auto first = ScreenProbe::firstRowFrame(table);
            ASSERT_TRUE(first);
            EXPECT_TRUE(ScreenProbe::isBelow(*first, navigation->navigationBar())) << NSStringFromCGRect(*first);
        } else if (auto scroll = std::dynamic_pointer_cast<UIScrollView>(content)) {
            EXPECT_EQ(scroll->contentInset().top, CGRectGetMaxY(bar));
        } else {
            EXPECT_TRUE(ScreenProbe::isBelow(ScreenProbe::frameInWindow(content), navigation->navigationBar()));
        }
        // Something is drawn in the band right below the bar: the content's first line.
        ScreenProbe probe;
        EXPECT_TRUE(probe.drawsInside(CGRectMake(0, CGRectGetMaxY(bar), 300, 30)));
        host.dismiss();
    }
}

} // namespace

namespace {

// A screen with a button that counts its taps, at the same place on every such screen.
struct CountingScreen {
    Ref<UIViewController> screen;
    std::shared_ptr<int> taps = std::make_shared<int>(0);
};
CountingScreen countingScreen()
{
    CountingScreen made { UIViewController::init() };
    auto button = UIButton::buttonWithType(UIButtonTypeSystem);
    button->setTitleForState("Go", UIControlStateNormal);
    button->setFrame(CGRectMake(100, 300, 200, 60));
    button->addTargetActionForControlEvents(
        nullptr, "count", [taps = made.taps](const Ref<UIControl>&, const Ref<UIEvent>&) { ++*taps; },
        UIControlEventTouchUpInside);
    made.screen->view()->addSubview(button);
    return made;
}

} // namespace

// While a push or a pop slides, touches in the navigation controller's view reach neither the
// screen leaving nor the one coming in, nor the bar: a tap there does nothing, and the screen on
// top when the slide ends takes the taps after it.
TEST(UINavigationController, TouchesDuringAPushOrAPopReachNeitherScreen)
{
    for (bool push : { true, false }) {
        SCOPED_TRACE(push ? "push" : "pop");
        HostedWindow host;
        auto first = countingScreen();
        auto second = countingScreen();
        auto navigation = UINavigationController::initWithRootViewController(first.screen);
        host.present(navigation);
        if (!push)
            navigation->pushViewControllerAnimated(second.screen, false);
        host.settle();
        auto button = TouchSynthesis::buttonTitled(navigation->topViewController()->view(), "Go");
        auto place = TouchSynthesis::pointInReach(button);
        ASSERT_TRUE(place);
        // The back button the bar shows as the slide starts: the pushed screen's, or the one the
        // pop was started by.
        if (push)
            navigation->pushViewControllerAnimated(second.screen, true);
        auto back = navigation->navigationBar()->backButton();
        ASSERT_TRUE(back);
        CGPoint backPlace = back->convertPointToView(
            CGPointMake(CGRectGetMidX(back->bounds()), CGRectGetMidY(back->bounds())), nullptr);
        if (!push) {
            ASSERT_TRUE(TouchSynthesis::tapInReach(back));
        }
        double now = 0;
        for (double at : { 0.05, 0.15, 0.25 }) {
            SCOPED_TRACE(at);
            host.clock().advance(at - now);
            now = at;
            UIApplicationHost::tap(*place);
            UIApplicationHost::tap(backPlace);
            drainAll();
            EXPECT_EQ(*first.taps, 0) << "a tap during the slide reached the first screen";
            EXPECT_EQ(*second.taps, 0) << "a tap during the slide reached the second screen";
        }
        host.settle();
        auto expectedTop = push ? second.screen : first.screen;
        EXPECT_EQ(navigation->topViewController(), expectedTop) << "a tap during the slide moved the stack";
        EXPECT_EQ(navigation->viewControllers().size(), push ? 2u : 1u);
        UIApplicationHost::tap(*place);
        EXPECT_EQ(*(push ? second.taps : first.taps), 1) << "the screen on top after the slide takes no tap";
        EXPECT_EQ(*(push ? first.taps : second.taps), 0);
    }
}
