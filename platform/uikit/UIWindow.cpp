/*
 * Keeps a list of live windows, shows and hides them, hands key status from one to another, and
 * turns the touches of an event into calls on recognizers and views. A window joins the list
 * hidden; its root controller's view goes in when the window is shown, or at once if the root is
 * set while it is visible. Touch delivery has two stages: touches that begin are first admitted
 * and given their recognizers, then handlers run phase by phase. The recognizers and the view
 * stored on a touch at its start decide where its later phases go.
 */
#include "uikit/UIWindow.h"

#include "foundation/LivesUntilExit.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/ThreadChecks.h"
#include "uikit/UIApplication.h"
#include "uikit/UIGestureRecognizer.h"
#include "uikit/UITouch.h"
#include "uikit/UIViewController.h"

#include <algorithm>

namespace {
// Never destroyed: a window held by something made before the first window (and so let go after
// this list at exit) still takes itself off it.
std::vector<Weak<UIWindow>>& windowRegistry()
{
    static LivesUntilExit<std::vector<Weak<UIWindow>>> s_windows;
    return *s_windows;
}
} // namespace

UIWindow::~UIWindow()
{
    // The last Ref is gone by the time a destructor runs, so this window's own entry has already
    // expired and goes with the sweep.
    auto& list = windowRegistry();
    list.erase(
        std::remove_if(list.begin(), list.end(), [](const Weak<UIWindow>& w) { return w.expired(); }), list.end());
}

Ref<UIWindow> UIWindow::init()
{
    return initWithFrame(CGRectZero);
}

// Registration follows construction, because registerWindow needs self(), which works only once a
// Ref owns the window.
Ref<UIWindow> UIWindow::initWithFrame(CGRect frame)
{
    return makeWindow<UIWindow>(frame);
}

void UIWindow::registerWindow()
{
    // Sets the layer's flag directly: going through setHidden would run the override below, with
    // its notification and update cycle.
    layer()->setHidden(true);
    windowRegistry().push_back(self<UIWindow>());
}

std::vector<Ref<UIWindow>> UIWindow::allWindows()
{
    std::vector<Ref<UIWindow>> result;
    for (auto& weak : windowRegistry()) {
        if (auto window = weak.lock())
            result.push_back(window);
    }
    // Sorts by level, lowest first; the stable sort keeps windows of one level in the order made.
    // Windows A, B and C made at levels 0, 2000 and 0 come back as A, C, B.
    std::stable_sort(result.begin(), result.end(),
        [](const Ref<UIWindow>& a, const Ref<UIWindow>& b) { return a->windowLevel() < b->windowLevel(); });
    return result;
}

void UIWindow::setRootViewController(const Ref<UIViewController>& controller)
{
    assertIsMainThread();
    if (controller == m_rootViewController)
        return;
    auto old = m_rootViewController;
    // Read once, so that the begin and end calls below stay paired even if a controller's callback
    // shows or hides the window.
    bool visible = !isHidden();
    if (old && visible)
        old->beginAppearanceTransition(false, false);
    // Comes after the old controller's begin call, which therefore still finds its view in the
    // window.
    if (old && old->isViewLoaded())
        old->view()->removeFromSuperview();
    m_rootViewController = controller;
    // Must return before installRootView, which uses the root controller without a null check.
    if (!controller) {
        if (old && visible)
            old->endAppearanceTransition();
        return;
    }
    // In a hidden window nothing is installed yet: setHidden(false) does that, along with the
    // appearance calls.
    if (visible) {
        controller->beginAppearanceTransition(true, false);
        installRootView();
        if (old)
            old->endAppearanceTransition();
        controller->endAppearanceTransition();
    }
}

// Needs a root controller. A view already in this window is left as it is, so hiding and showing
// again does not reset its frame; the autoresizing mask keeps it filling the window after that.
void UIWindow::installRootView()
{
    auto view = m_rootViewController->view();
    if (!view || view->superview().get() == this)
        return;
    view->setFrame(bounds());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(view);
}

void UIWindow::setHidden(bool hidden)
{
    assertIsMainThread();
    if (hidden == isHidden())
        return;
    // A local Ref, so the controller that got the begin call also gets the end call if a callback
    // replaces the root in between.
    auto root = m_rootViewController;
    if (root)
        root->beginAppearanceTransition(!hidden, false);
    if (!hidden && root)
        installRootView();
    // What is in a hidden window cannot be reached: its first responder gives up the keys.
    if (hidden) {
        auto responder = std::dynamic_pointer_cast<UIView>(UIResponder::currentFirstResponder());
        if (responder && responder->window().get() == this)
            responder->forceResignFirstResponder();
    }
    // The base class changes the flag only now, after the root view is in place or the first
    // responder has given up, so the window does not become visible without its content.
    UIView::setHidden(hidden);
    // No other window is made key in its place; the application has none until makeKeyWindow is
    // called.
    if (hidden && isKeyWindow())
        resignKeyWindow();
    // Posted once the hidden flag and key status are settled, so observers read the new state, but
    // before the root's transition ends.
    NSNotificationCenter::defaultCenter()->postNotificationName(
        hidden ? UIWindowDidBecomeHiddenNotification : UIWindowDidBecomeVisibleNotification, self<UIWindow>());
    if (root)
        root->endAppearanceTransition();
    UIViewUpdateCycle::schedule();
}

void UIWindow::makeKeyAndVisible()
{
    assertIsMainThread();
    makeKeyWindow();
    setHidden(false);
}

void UIWindow::makeKeyWindow()
{
    assertIsMainThread();
    auto app = UIApplication::sharedApplication();
    auto current = app->keyWindow();
    if (current.get() == this)
        return;
    if (current)
        current->resignKeyWindow();
    // Set before becomeKeyWindow posts its notification, so observers already find this window
    // key. The old window has resigned by then, and observers of its notification find no key
    // window.
    app->setKeyWindowInternal(self<UIWindow>());
    becomeKeyWindow();
}

bool UIWindow::isKeyWindow() const
{
    return UIApplication::sharedApplication()->keyWindow().get() == this;
}

void UIWindow::becomeKeyWindow()
{
    assertIsMainThread();
    NSNotificationCenter::defaultCenter()->postNotificationName(UIWindowDidBecomeKeyNotification, self<UIWindow>());
}

void UIWindow::resignKeyWindow()
{
    assertIsMainThread();
    auto app = UIApplication::sharedApplication();
    // The check keeps a call on a window that is not key from clearing another window's status.
    if (app->keyWindow().get() == this)
        app->setKeyWindowInternal(nullptr);
    NSNotificationCenter::defaultCenter()->postNotificationName(UIWindowDidResignKeyNotification, self<UIWindow>());
}

bool UIWindow::admitsTouch(const Ref<UITouch>& touch)
{
    // Finished touches are dropped here, when the next one begins, not when they end. The loop
    // below relies on this sweep when it uses lock() without a null check.
    std::erase_if(m_activeTouches, [](const Weak<UITouch>& weak) {
        auto t = weak.lock();
        return !t || t->phase() == UITouchPhaseEnded || t->phase() == UITouchPhaseCancelled;
    });
    auto view = touch->view();
    for (const auto& weak : m_activeTouches) {
        auto other = weak.lock()->view();
        // Touches on the same view never block each other. With a finger on exclusive view A, a
        // new touch on B is refused and a second one on A is admitted; with a finger on plain view
        // B, a new touch on exclusive A is refused.
        if (other && other != view && (other->isExclusiveTouch() || (view && view->isExclusiveTouch())))
            return false;
    }
    return true;
}

void UIWindow::attachRecognizers(const Ref<UITouch>& touch)
{
    // The recognizers of the hit view and its ancestors, deepest first.
    std::vector<Ref<UIGestureRecognizer>> recognizers;
    for (auto v = touch->view(); v; v = v->superview()) {
        // Iterates over a copy, so a callback that adds or removes recognizers on the view cannot
        // invalidate the loop.
        for (auto& recognizer : std::vector<Ref<UIGestureRecognizer>>(v->gestureRecognizers())) {
            if (recognizer->receivesTouch(touch)) {
                recognizer->addTouchInternal(touch);
                recognizers.push_back(recognizer);
            }
        }
    }
    touch->setGestureRecognizers(std::move(recognizers));
}

void UIWindow::sendEvent(const Ref<UIEvent>& event)
{
    assertIsMainThread();
    if (!event)
        return;
    // A handler may drop the last outside Ref to this window; this one keeps it alive until
    // delivery is over.
    auto protectedThis = self<UIWindow>();
    UITouchSet changed;
    for (const auto& touch : event->allTouches()) {
        if (touch->window().get() == this && touch->phase() != UITouchPhaseStationary)
            changed.push_back(touch);
    }
    // Runs for all beginning touches before any handler is called. Each admitted touch joins the
    // list at once, so two that begin in the same event are checked against each other.
    for (const auto& touch : changed) {
        if (touch->phase() != UITouchPhaseBegan)
            continue;
        if (!admitsTouch(touch)) {
            // With no view and no recognizers, the later phases of a refused touch find nobody to
            // go to.
            touch->setView(nullptr);
            touch->setGestureRecognizers({});
            touch->setCancelledForView(true);
            continue;
        }
        m_activeTouches.push_back(touch);
        attachRecognizers(touch);
    }

    // Phases go out in this fixed order whatever the order in the event: if one finger lifts while
    // another moves, the move is delivered first.
    for (UITouchPhase phase : { UITouchPhaseBegan, UITouchPhaseMoved, UITouchPhaseEnded, UITouchPhaseCancelled }) {
        UITouchSet touches;
        for (const auto& touch : changed) {
            if (touch->phase() == phase)
                touches.push_back(touch);
        }
        if (touches.empty())
            continue;

        // Recognizers first, in the order their touches list them, each with its own touches;
        // one that recognizes may cancel the touches for their views.
        std::vector<Ref<UIGestureRecognizer>> recognizers;
        for (const auto& touch : touches) {
            for (const auto& recognizer : touch->gestureRecognizers()) {
                // Listed once however many touches share it: a recognizer following two moving
                // fingers gets one touchesMoved with both.
                if (std::find(recognizers.begin(), recognizers.end(), recognizer) == recognizers.end())
                    recognizers.push_back(recognizer);
            }
        }
        for (const auto& recognizer : recognizers) {
            // State is read at the recognizer's turn, so one that an earlier recognizer made fail
            // or cancel in this same phase is skipped.
            auto state = recognizer->state();
            if (!recognizer->isEnabled() || state == UIGestureRecognizerStateEnded
                || state == UIGestureRecognizerStateCancelled || state == UIGestureRecognizerStateFailed)
                continue;
            UITouchSet own;
            for (const auto& touch : touches) {
                const auto& list = touch->gestureRecognizers();
                if (std::find(list.begin(), list.end(), recognizer) != list.end())
                    own.push_back(touch);
            }
            if (own.empty())
                continue;
            switch (phase) {
            case UITouchPhaseBegan:
                recognizer->touchesBegan(own, event);
                break;
            case UITouchPhaseMoved:
                recognizer->touchesMoved(own, event);
                break;
            case UITouchPhaseEnded:
                recognizer->touchesEnded(own, event);
                break;
            case UITouchPhaseCancelled:
                recognizer->touchesCancelled(own, event);
                break;
            case UITouchPhaseStationary:
                break;
            }
        }

        // Then each view with its touches that no recognizer took.
        std::vector<std::pair<Ref<UIView>, UITouchSet>> byView;
        for (const auto& touch : touches) {
            auto view = touch->view();
            if (!view || touch->isCancelledForView())
                continue;
            // Groups touches so that each view gets one call per phase, views in the order of
            // their first touch.
            auto it
                = std::find_if(byView.begin(), byView.end(), [&](const auto& entry) { return entry.first == view; });
            if (it == byView.end())
                byView.push_back({ view, { touch } });
            else
                it->second.push_back(touch);
        }
        for (const auto& [view, own] : byView) {
            // A recognizer acting on an earlier view's touches may have taken these since.
            UITouchSet live;
            for (const auto& touch : own) {
                if (!touch->isCancelledForView())
                    live.push_back(touch);
            }
            if (live.empty())
                continue;
            switch (phase) {
            case UITouchPhaseBegan:
                // Marked before the call, so code run from the handler already sees that the view
                // got its began.
                for (const auto& touch : live)
                    touch->setViewBegan(true);
                view->touchesBegan(live, event);
                break;
            case UITouchPhaseMoved:
                view->touchesMoved(live, event);
                break;
            case UITouchPhaseEnded:
                view->touchesEnded(live, event);
                break;
            case UITouchPhaseCancelled:
                view->touchesCancelled(live, event);
                break;
            case UITouchPhaseStationary:
                break;
            }
        }

        if (phase == UITouchPhaseEnded || phase == UITouchPhaseCancelled) {
            for (const auto& touch : touches) {
                // The view is done with the touch, and the touch no longer keeps recognizers.
                touch->setCancelledForView(true);
                touch->setGestureRecognizers({});
            }
        }
    }
    // Waits until every phase is out, since the state check above must still find finished
    // recognizers finished.
    UIGestureRecognizer::flushResets();
}

CGPoint UIWindow::convertPointToWindow(CGPoint point, const Ref<UIWindow>& window) const
{
    if (!window)
        return convertPointToView(point, nullptr);
    return convertPointToView(point, window);
}

CGPoint UIWindow::convertPointFromWindow(CGPoint point, const Ref<UIWindow>& window) const
{
    // Without a window the point is taken to be in this window's coordinates already.
    if (!window)
        return point;
    return convertPointFromView(point, window);
}

// The responder chain leaves the view tree here and goes on to the application.
Ref<UIResponder> UIWindow::nextResponder() const
{
    return UIApplication::sharedApplication();
}

VX_REGISTER_CLASS(UIWindow);
