#include "testing/EventRecorder.h"
#include "testing/HostedWindow.h"
#include "testing/TouchSynthesis.h"

#include "uikit/UIActionSheet.h"
#include "uikit/UIButton.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UITextField.h"
#include "uikit/UITextView.h"

#include <gmock/gmock.h>

#include <functional>

using ::testing::ElementsAre;

namespace {

class EndingDelegate : public NSObject, public UITextFieldDelegate, public UITextViewDelegate {
    VX_OBJECT(EndingDelegate, NSObject)
public:
    explicit EndingDelegate(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<EndingDelegate> init(bool allowEnd)
    {
        auto delegate = make<EndingDelegate>();
        delegate->m_allowEnd = allowEnd;
        return delegate;
    }
    bool textFieldShouldEndEditing(const Ref<UITextField>&) override { return m_allowEnd; }
    void textFieldDidEndEditing(const Ref<UITextField>&) override { log.add("didEnd"); }
    bool textViewShouldEndEditing(const Ref<UITextView>&) override { return m_allowEnd; }
    void textViewDidEndEditing(const Ref<UITextView>&) override { log.add("didEnd"); }
    EventRecorder log;

private:
    bool m_allowEnd { true };
};

// Counts the touches that begin in it.
class TouchCount : public UIView {
    VX_OBJECT(TouchCount, UIView)
public:
    explicit TouchCount(Passkey key)
        : UIView(key)
    {
    }
    static Ref<TouchCount> initWithFrame(CGRect frame) { return makeView<TouchCount>(frame); }
    void touchesBegan(const UITouchSet&, const Ref<UIEvent>&) override { ++touches; }
    void touchesEnded(const UITouchSet&, const Ref<UIEvent>&) override { }
    int touches { 0 };
};

// A text input (a field or a text view) inside `depth` plain views; the outermost view, the
// input itself at depth 0.
struct Nested {
    Ref<UIView> outer;
    Ref<UIView> input;
};
Nested nestedInput(bool textView, size_t depth, const Ref<EndingDelegate>& delegate)
{
    Ref<UIView> input;
    if (textView) {
        auto view = UITextView::initWithFrame(CGRectMake(0, 0, 280, 80));
        view->setTextViewDelegate(delegate.get(), delegate);
        input = view;
    } else {
        auto field = UITextField::initWithFrame(CGRectMake(0, 0, 280, 40));
        field->setDelegate(delegate.get(), delegate);
        input = field;
    }
    Ref<UIView> outer = input;
    for (size_t i = 0; i < depth; ++i) {
        auto wrapper = UIView::initWithFrame(CGRectMake(0, 0, 300, 120));
        wrapper->addSubview(outer);
        outer = wrapper;
    }
    outer->setFrame(CGRectMake(20, 80, 300, 120));
    return { outer, input };
}

// A screen whose "Close" button, at its top left, dismisses it.
Ref<UIViewController> closableScreen()
{
    auto screen = UIViewController::init();
    auto close = UIButton::buttonWithType(UIButtonTypeSystem);
    close->setTitleForState("Close", UIControlStateNormal);
    close->setFrame(CGRectMake(20, 20, 80, 44));
    Weak<UIViewController> weak = screen;
    close->addTargetActionForControlEvents(
        nullptr, "close",
        [weak](const Ref<UIControl>&, const Ref<UIEvent>&) {
            if (auto s = weak.lock())
                s->dismissViewControllerAnimatedCompletion(true, nullptr);
        },
        UIControlEventTouchUpInside);
    screen->view()->addSubview(close);
    return screen;
}

// Runs `check` for a field and a text view, each 0, 1 and 3 views deep, with a delegate that
// lets editing end and one that keeps it, traced as `what` and the kind of input.
void forEveryKindOfInput(
    const std::string& what, const std::function<void(bool textView, size_t depth, bool delegateKeepsEditing)>& check)
{
    for (bool textView : { false, true }) {
        for (size_t depth : { 0, 1, 3 }) {
            for (bool delegateKeepsEditing : { false, true }) {
                SCOPED_TRACE(what + (textView ? ", a text view" : ", a field") + " " + std::to_string(depth) + " deep"
                    + (delegateKeepsEditing ? ", its delegate keeps editing" : ""));
                check(textView, depth, delegateKeepsEditing);
            }
        }
    }
}

} // namespace

// A text input that has the keys gives them up when it leaves the window, however it leaves:
// itself or any ancestor taken out of the window or moved to another, its window hidden, its
// screen replaced, its popover closed by a tap beside it, its screen popped by the bar's back
// button, its sheet closed by its own button. It does so even when its delegate would keep
// editing, since nothing can reach it any more. The keyboard goes with it, typing reaches
// nothing, and the bottom of the screen the keys covered takes touches again.
TEST(UIFirstResponder, AnInputLeavingTheWindowByAnyPathGivesUpTheKeys)
{
    struct Way {
        const char* name;
        // Puts `outer` on screen; returns what takes it away.
        std::function<std::function<void()>(HostedWindow&, const Ref<UIView>& outer)> place;
    };
    const Way ways[] = {
        { "removed from its superview",
            [](HostedWindow& host, const Ref<UIView>& outer) {
                host.root()->view()->addSubview(outer);
                return std::function<void()>([outer] { outer->removeFromSuperview(); });
            } },
        { "moved into a view outside any window",
            [](HostedWindow& host, const Ref<UIView>& outer) {
                host.root()->view()->addSubview(outer);
                return std::function<void()>([outer] { UIView::initWithFrame(CGRectZero)->addSubview(outer); });
            } },
        { "moved into another window",
            [](HostedWindow& host, const Ref<UIView>& outer) {
                host.root()->view()->addSubview(outer);
                auto other = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
                return std::function<void()>([outer, other] { other->addSubview(outer); });
            } },
        { "its window hidden",
            [](HostedWindow& host, const Ref<UIView>& outer) {
                host.root()->view()->addSubview(outer);
                auto window = host.window();
                return std::function<void()>([window] { window->setHidden(true); });
            } },
        { "its window given another root screen",
            [](HostedWindow& host, const Ref<UIView>& outer) {
                host.root()->view()->addSubview(outer);
                auto window = host.window();
                return std::function<void()>([window] { window->setRootViewController(UIViewController::init()); });
            } },
        { "its popover closed by a tap beside it",
            [](HostedWindow& host, const Ref<UIView>& outer) {
                auto content = UIViewController::init();
                content->view()->addSubview(outer);
                auto popover = UIPopoverController::initWithContentViewController(content);
                popover->setPopoverContentSize(CGSizeMake(320, 300));
                popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
                    CGRectMake(20, 20, 44, 44), host.root()->view(), UIPopoverArrowDirectionAny, false);
                return std::function<void()>([popover] { UIApplicationHost::tap(CGPointMake(600, 600)); });
            } },
        { "its screen popped by the bar's back button",
            [](HostedWindow& host, const Ref<UIView>& outer) {
                auto navigation = UINavigationController::initWithRootViewController(UIViewController::init());
                host.present(navigation);
                auto pushed = UIViewController::init();
                pushed->view()->addSubview(outer);
                navigation->pushViewControllerAnimated(pushed, false);
                host.settle();
                return std::function<void()>([navigation] {
                    EXPECT_TRUE(TouchSynthesis::tapInReach(navigation->navigationBar()->backButton()));
                });
            } },
        { "its sheet closed by its own button",
            [](HostedWindow& host, const Ref<UIView>& outer) {
                auto sheet = closableScreen();
                sheet->setModalPresentationStyle(UIModalPresentationFormSheet);
                sheet->view()->addSubview(outer);
                host.present(sheet);
                return std::function<void()>([sheet] {
                    EXPECT_TRUE(TouchSynthesis::tapInReach(TouchSynthesis::buttonTitled(sheet->view(), "Close")));
                });
            } },
    };
    for (const auto& way : ways) {
        forEveryKindOfInput(way.name, [&](bool textView, size_t depth, bool delegateKeepsEditing) {
            HostedWindow host;
            UIKeyboard::resetForTesting();
            auto delegate = EndingDelegate::init(!delegateKeepsEditing);
            auto nested = nestedInput(textView, depth, delegate);
            auto leave = way.place(host, nested.outer);
            host.settle();
            // The bottom of the window, where the keys come up, counts the touches it takes.
            auto bottom = TouchCount::initWithFrame(CGRectMake(0, 824, 768, 200));
            host.window()->addSubview(bottom);
            ASSERT_TRUE(nested.input->becomeFirstResponder());
            ASSERT_TRUE(UIKeyboard::isVisible());
            EXPECT_TRUE(UIKeyboard::typeText("a"));

            leave();
            host.settle();

            EXPECT_FALSE(
                nested.input->window() && nested.input->window() == host.window() && !host.window()->isHidden())
                << "the way out left the input in the window";
            EXPECT_FALSE(nested.input->isFirstResponder()) << "the input that left still has the keys";
            EXPECT_FALSE(UIResponder::currentFirstResponder());
            EXPECT_THAT(delegate->log.take(), ElementsAre("didEnd"));
            EXPECT_FALSE(UIKeyboard::isVisible()) << "the keyboard stayed up";
            EXPECT_FALSE(UIKeyboard::window());
            EXPECT_FALSE(UIKeyboard::typeText("b")) << "the keys typed into an input out of the window";
            if (host.window()->isHidden())
                host.window()->makeKeyAndVisible();
            host.window()->bringSubviewToFront(bottom);
            UIApplicationHost::tap(CGPointMake(384, 1000));
            EXPECT_EQ(bottom->touches, 1) << "the bottom of the window took no touch";
            UIKeyboard::resetForTesting();
        });
    }
}

// A text input that has the keys gives them up when something is put in front of it that
// takes the touches at its place, so that the user can neither see what is typed nor reach the
// input: a screen presented over it full screen, as a page or a form sheet, a popover shown from
// elsewhere (whose surround closes it at a touch), an action sheet (in a window of its own), any
// view put over it, in the window or in any view up its chain, added, inserted above it, brought
// to the front, swapped forward or shown. It does so even when its delegate would keep editing,
// and the keyboard goes. What leaves it in reach takes nothing: a popover shown from the input
// that passes its touches through, a view put beside it, behind it, inside it, or one hidden or
// taking no touches.
TEST(UIFirstResponder, AnInputCoveredByWhatIsPutInFrontOfItGivesUpTheKeys)
{
    struct Cover {
        const char* name;
        // Puts something in front of the window's content, where `input` lies.
        std::function<void(HostedWindow&, const Ref<UIView>& input)> put;
        bool covers;
    };
    auto presented = [](UIModalPresentationStyle style) {
        return [style](HostedWindow& host, const Ref<UIView>&) {
            auto screen = UIViewController::init();
            screen->setModalPresentationStyle(style);
            host.root()->presentViewControllerAnimatedCompletion(screen, false, nullptr);
        };
    };
    auto popoverFrom = [](CGRect anchor, bool passesTheInputThrough) {
        return [anchor, passesTheInputThrough](HostedWindow& host, const Ref<UIView>& input) {
            auto content = UIViewController::init();
            auto popover = UIPopoverController::initWithContentViewController(content);
            popover->setPopoverContentSize(CGSizeMake(320, 300));
            if (passesTheInputThrough)
                popover->setPassthroughViews({ input });
            popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
                anchor, host.root()->view(), UIPopoverArrowDirectionAny, false);
        };
    };
    const Cover covers[] = {
        { "a screen presented full screen", presented(UIModalPresentationFullScreen), true },
        { "a page sheet", presented(UIModalPresentationPageSheet), true },
        { "a form sheet", presented(UIModalPresentationFormSheet), true },
        { "a popover shown from elsewhere", popoverFrom(CGRectMake(600, 20, 44, 44), false), true },
        { "a view put over it in the window",
            [](HostedWindow& host, const Ref<UIView>&) {
                host.window()->addSubview(UIView::initWithFrame(CGRectMake(0, 60, 400, 200)));
            },
            true },
        // Put anywhere in front of it, not only in the window: on its own superview, on an
        // ancestor further up, above it, brought forward, swapped forward or shown.
        { "a view added over it to its superview",
            [](HostedWindow&, const Ref<UIView>& input) {
                input->superview()->addSubview(UIView::initWithFrame(input->frame()));
            },
            true },
        { "a view added over it to the screen's view",
            [](HostedWindow& host, const Ref<UIView>&) {
                host.root()->view()->addSubview(UIView::initWithFrame(CGRectMake(0, 60, 400, 200)));
            },
            true },
        { "a view inserted above it",
            [](HostedWindow&, const Ref<UIView>& input) {
                input->superview()->insertSubviewAboveSubview(UIView::initWithFrame(input->frame()), input);
            },
            true },
        { "a view behind it brought to the front",
            [](HostedWindow&, const Ref<UIView>& input) {
                auto view = UIView::initWithFrame(input->frame());
                input->superview()->insertSubviewAtIndex(view, 0);
                input->superview()->bringSubviewToFront(view);
            },
            true },
        { "a view behind it swapped in front of it",
            [](HostedWindow&, const Ref<UIView>& input) {
                auto super = input->superview();
                super->insertSubviewAtIndex(UIView::initWithFrame(input->frame()), 0);
                const auto& order = super->subviews();
                auto at = std::find(order.begin(), order.end(), input) - order.begin();
                super->exchangeSubviewAtIndexWithSubviewAtIndex(0, int32_t(at));
            },
            true },
        { "a hidden view over it shown",
            [](HostedWindow& host, const Ref<UIView>&) {
                auto view = UIView::initWithFrame(CGRectMake(0, 60, 400, 200));
                view->setHidden(true);
                host.root()->view()->addSubview(view);
                view->setHidden(false);
            },
            true },
        // A sheet's window stands over the application's and takes every touch while it is up.
        { "an action sheet shown from elsewhere",
            [](HostedWindow& host, const Ref<UIView>&) {
                UIActionSheet::initWithTitle("Share", nullptr, {}, "Cancel", "", { "Mail" })
                    ->showFromRectInViewAnimated(CGRectMake(600, 20, 44, 44), host.root()->view(), false);
            },
            true },
        { "an action sheet shown from the input",
            [](HostedWindow&, const Ref<UIView>& input) {
                UIActionSheet::initWithTitle("Share", nullptr, {}, "Cancel", "", { "Mail" })
                    ->showFromRectInViewAnimated(input->bounds(), input, false);
            },
            true },
        { "a popover shown from the input, passing its touches through",
            [popoverFrom](HostedWindow& host, const Ref<UIView>& input) {
                popoverFrom(input->convertRectToView(input->bounds(), host.root()->view()), true)(host, input);
            },
            false },
        { "a view put beside it",
            [](HostedWindow& host, const Ref<UIView>&) {
                host.window()->addSubview(UIView::initWithFrame(CGRectMake(500, 300, 100, 100)));
            },
            false },
        { "a view put behind it",
            [](HostedWindow& host, const Ref<UIView>&) {
                host.window()->insertSubviewAtIndex(UIView::initWithFrame(host.window()->bounds()), 0);
            },
            false },
        { "a view inserted below it",
            [](HostedWindow&, const Ref<UIView>& input) {
                input->superview()->insertSubviewBelowSubview(UIView::initWithFrame(input->frame()), input);
            },
            false },
        { "a hidden view put over it",
            [](HostedWindow& host, const Ref<UIView>&) {
                auto view = UIView::initWithFrame(CGRectMake(0, 60, 400, 200));
                view->setHidden(true);
                host.root()->view()->addSubview(view);
            },
            false },
        { "a view over it that takes no touches",
            [](HostedWindow& host, const Ref<UIView>&) {
                auto view = UIView::initWithFrame(CGRectMake(0, 60, 400, 200));
                view->setUserInteractionEnabled(false);
                host.root()->view()->addSubview(view);
            },
            false },
        { "a view put inside it",
            [](HostedWindow&, const Ref<UIView>& input) { input->addSubview(UIView::initWithFrame(input->bounds())); },
            false },
    };
    for (const auto& cover : covers) {
        forEveryKindOfInput(cover.name, [&](bool textView, size_t depth, bool delegateKeepsEditing) {
            HostedWindow host;
            UIKeyboard::resetForTesting();
            auto delegate = EndingDelegate::init(!delegateKeepsEditing);
            auto nested = nestedInput(textView, depth, delegate);
            host.root()->view()->addSubview(nested.outer);
            host.settle();
            ASSERT_TRUE(nested.input->becomeFirstResponder());
            ASSERT_TRUE(UIKeyboard::typeText("a"));

            cover.put(host, nested.input);
            host.settle();

            ASSERT_TRUE(nested.input->window()) << "the input left the window";
            if (cover.covers) {
                EXPECT_FALSE(nested.input->isFirstResponder()) << "the covered input kept the keys";
                EXPECT_FALSE(UIResponder::currentFirstResponder());
                EXPECT_THAT(delegate->log.take(), ElementsAre("didEnd"));
                EXPECT_FALSE(UIKeyboard::isVisible()) << "the keyboard stayed up";
                EXPECT_FALSE(UIKeyboard::typeText("b")) << "the keys typed into a covered input";
            } else {
                EXPECT_TRUE(nested.input->isFirstResponder()) << "an input in reach lost the keys";
                EXPECT_TRUE(delegate->log.take().empty());
                EXPECT_TRUE(UIKeyboard::isVisible());
                EXPECT_TRUE(UIKeyboard::typeText("b"));
            }
            UIActionSheet::resetForTesting();
            UIKeyboard::resetForTesting();
            UIResponder::resetFirstResponderForTesting();
        });
    }
}
