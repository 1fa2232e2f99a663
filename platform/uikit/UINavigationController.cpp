/*
 * Runs a stack of child controllers and shows the last one's view under a navigation bar and a
 * toolbar. The inherited child list is the only record of the stack: pushes, pops and replacements
 * change it first, then hand the old and new top to transition(), which refreshes the bars, places
 * the new view and finishes once the slide is over. Before the view loads there are no bars, and
 * loadView() later builds everything from the list and the hidden flags.
 */
#include "uikit/UINavigationController.h"

#include "graphics/UIColor.h"
#include "uikit/UIScreen.h"
#include "uikit/UIView.h"
#include "uikit/UIWindow.h"

#include <algorithm>

namespace {
constexpr CGFloat kNavigationBarHeight = 44;
constexpr CGFloat kStatusBarHeight = 20;
constexpr CGFloat kToolbarHeight = 44;

// The navigation controller's view. While a push or a pop slides, it keeps the touches that
// begin inside it: under the finger are the screen leaving and the one coming in, and a tap
// meant for one would act on the other (or the bar would pop again), so none of them acts until
// the slide has ended.
class NavigationView final : public UIView {
    VX_OBJECT(NavigationView, UIView)
public:
    explicit NavigationView(Passkey key)
        : UIView(key)
    {
    }
    static Ref<NavigationView> initWithFrame(CGRect frame) { return makeView<NavigationView>(frame); }

    // A count rather than a flag, because a second transition can begin before the first has
    // ended: two begins and one end leave 1, and touches are still kept.
    void transitionDidBegin() { ++m_transitions; }
    void transitionDidEnd() { m_transitions = std::max(0, m_transitions - 1); }

    Ref<UIView> hitTest(CGPoint point, const Ref<UIEvent>& event) override
    {
        // The normal search runs first, so a point where it finds nothing still gives null; any
        // other hit is swapped for this view, whose touch handlers do nothing.
        auto hit = UIView::hitTest(point, event);
        return hit && m_transitions > 0 ? self<UIView>() : hit;
    }
    // Kept touches go no further up the chain.
    void touchesBegan(const UITouchSet&, const Ref<UIEvent>&) override { }
    void touchesMoved(const UITouchSet&, const Ref<UIEvent>&) override { }
    void touchesEnded(const UITouchSet&, const Ref<UIEvent>&) override { }
    void touchesCancelled(const UITouchSet&, const Ref<UIEvent>&) override { }

private:
    int m_transitions { 0 };
};

} // namespace

Ref<UINavigationController> UINavigationController::initWithRootViewController(const Ref<UIViewController>& root)
{
    auto nav = makeController<UINavigationController>({}, nullptr);
    if (root) {
        nav->addChildViewController(root);
        root->didMoveToParentViewController(nav);
    }
    return nav;
}

void UINavigationController::loadView()
{
    auto view = NavigationView::initWithFrame(UIScreen::mainScreen()->bounds());
    view->setClipsToBounds(true);
    CGSize size = view->bounds().size;
    m_navigationBar = UINavigationBar::initWithFrame(CGRectMake(0, kStatusBarHeight, size.width, kNavigationBarHeight));
    m_navigationBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_navigationBar->setStatusBarBackdropHeight(kStatusBarHeight);
    m_navigationBar->setHidden(m_navigationBarHidden);
    // The controller holds the bar and the bar holds this action, so a strong reference here would
    // keep them all alive for ever.
    Weak<UINavigationController> weak = self<UINavigationController>();
    m_navigationBar->setBackAction([weak] {
        if (auto nav = weak.lock())
            nav->popViewControllerAnimated(true);
    });
    view->addSubview(m_navigationBar);
    m_toolbar = UIToolbar::initWithFrame(CGRectMake(0, size.height - kToolbarHeight, size.width, kToolbarHeight));
    m_toolbar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    m_toolbar->setHidden(m_toolbarHidden);
    view->addSubview(m_toolbar);
    // The order matters: updateBarsAnimated() does nothing until the view is set, and then uses
    // both bars, so they are made first.
    setView(view);
    updateBarsAnimated(false);
    if (auto top = topViewController()) {
        auto topView = top->view();
        topView->setFrame(frameForTopView(top));
        topView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        view->insertSubviewBelowSubview(topView, m_navigationBar);
    }
}

void UINavigationController::viewDidLayoutSubviews()
{
    // Bar first: layoutTopView() works out the top view's frame and covered height from where the
    // bar now is.
    placeNavigationBar();
    layoutTopView();
}

void UINavigationController::placeNavigationBar()
{
    // The bar sits below the status bar only while the controller's view reaches the top of the
    // screen; in a popover or a form sheet it starts at the top of the view. The top is the
    // interface's (the root view turns with it), not the upright window's.
    auto window = view()->window();
    if (!m_navigationBar || !window)
        return;
    auto root = window->rootViewController();
    Ref<UIView> interface = root && root->isViewLoaded() ? root->view() : Ref<UIView>(window);
    // A view at the interface's y 0 gives 0 < 20, so the bar goes to 20 and ends at 64; one
    // starting at y 100 puts the bar at 0, ending at 44.
    bool underStatusBar = view()->convertPointToView(CGPointZero, interface).y < kStatusBarHeight;
    CGRect frame = m_navigationBar->frame();
    CGFloat y = underStatusBar ? kStatusBarHeight : 0;
    if (frame.origin.y != y) {
        frame.origin.y = y;
        m_navigationBar->setFrame(frame);
    }
}

CGRect UINavigationController::frameForTopView(const Ref<UIViewController>& controller)
{
    CGRect bounds = view()->bounds();
    if (!controller || (controller->edgesForExtendedLayout() & UIRectEdgeTop) || m_navigationBarHidden
        || !m_navigationBar)
        return bounds;
    // With 320 by 480 bounds and the bar ending at 64, the result starts at y 64 and is 416 high;
    // bounds shorter than 64 give height 0, not a negative one.
    CGFloat top = CGRectGetMaxY(m_navigationBar->frame());
    return CGRectMake(
        bounds.origin.x, bounds.origin.y + top, bounds.size.width, std::max<CGFloat>(0, bounds.size.height - top));
}

void UINavigationController::layoutTopView()
{
    if (!isViewLoaded())
        return;
    auto top = topViewController();
    if (!top || !top->isViewLoaded())
        return;
    auto topView = top->view();
    topView->setFrame(frameForTopView(top));
    CGFloat covered = 0;
    if (m_navigationBar && !m_navigationBarHidden && topView->superview()) {
        // Both edges are compared in the superview's coordinates: a view filling the bounds under
        // a bar ending at 64 is covered by 64 points, one starting at 64 by 0.
        CGRect bar = m_navigationBar->convertRectToView(m_navigationBar->bounds(), topView->superview());
        covered = std::max<CGFloat>(0, CGRectGetMaxY(bar) - CGRectGetMinY(topView->frame()));
    }
    top->adjustScrollViewInsetsForCoveredTop(covered);
}

Ref<UIViewController> UINavigationController::topViewController() const
{
    auto& children = childViewControllers();
    return children.empty() ? nullptr : children.back();
}

Ref<UIViewController> UINavigationController::visibleViewController() const
{
    if (auto presented = presentedViewController())
        return presented;
    return topViewController();
}

// Callers change the child list beforehand, so topViewController() already answers `to` here. The
// controllers in `removed` have been told that they will leave; this method tells them that they
// have left.
void UINavigationController::transition(const Ref<UIViewController>& from, const Ref<UIViewController>& to,
    bool animated, std::vector<Ref<UIViewController>> removed)
{
    auto self_ = self<UINavigationController>();
    // Read once and kept for the finishing step, so each beginAppearanceTransition() is matched by
    // its end even if the state changes in between.
    bool onScreen = isViewLoaded() && isAppearingOrVisible();
    if (auto* d = delegate(); d && to)
        d->navigationControllerWillShowViewControllerAnimated(self_, to, animated);
    updateBarsAnimated(animated);
    // With no view yet, loadView() will place the top later. The top stays the same when
    // setViewControllersAnimated() changes only the screens beneath it, so no view has to move.
    if (!isViewLoaded() || from == to) {
        for (auto& c : removed)
            c->didMoveToParentViewController(nullptr);
        return;
    }
    // The incoming view loads before anyone is told of the transition.
    if (to)
        to->view();
    if (onScreen && from)
        from->beginAppearanceTransition(false, animated);
    if (onScreen && to)
        to->beginAppearanceTransition(true, animated);
    if (to) {
        auto toView = to->view();
        toView->setFrame(frameForTopView(to));
        toView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        view()->insertSubviewBelowSubview(toView, m_navigationBar);
    }
    // Touches wait for the slide's end.
    auto slidingView = std::dynamic_pointer_cast<NavigationView>(view());
    if (onScreen && slidingView)
        slidingView->transitionDidBegin();
    // Holds strong references, so a popped controller lives until its slide is over even if the
    // caller drops it. The stack may change again meanwhile: a screen pushed back on top keeps its
    // view, and a view moved to another superview is left there.
    auto finish = [self_, from, to, onScreen, animated, removed, slidingView]() {
        if (onScreen && slidingView)
            slidingView->transitionDidEnd();
        // Only remove the old view when it is no longer on the stack's top.
        if (from && from != self_->topViewController() && from->isViewLoaded()
            && from->view()->superview() == self_->view())
            from->view()->removeFromSuperview();
        if (onScreen && from)
            from->endAppearanceTransition();
        if (onScreen && to)
            to->endAppearanceTransition();
        // A screen leaving a stack that is not on screen, told it would disappear with the stack,
        // has disappeared.
        if (!onScreen) {
            for (auto& c : removed)
                if (!c->isAppearingOrVisible())
                    c->endAppearanceTransition();
        }
        // Comes after the view's removal and the last appearance callbacks, completing the
        // willMoveToParentViewController(nullptr) sent before the detach.
        for (auto& c : removed)
            c->didMoveToParentViewController(nullptr);
        if (auto* d = self_->delegate(); d && to)
            d->navigationControllerDidShowViewControllerAnimated(self_, to, animated);
    };
    if (onScreen)
        finishTransition(animated, std::move(finish));
    else
        finish();
}

void UINavigationController::pushViewControllerAnimated(const Ref<UIViewController>& controller, bool animated)
{
    if (!controller || controller->parentViewController())
        return;
    auto from = topViewController();
    addChildViewController(controller);
    transition(from, controller, animated, {});
    controller->didMoveToParentViewController(self<UINavigationController>());
}

Ref<UIViewController> UINavigationController::popViewControllerAnimated(bool animated)
{
    // A copy, since detachChild() changes the list itself. For [A, B, C], `from` is C and `to` is
    // B.
    auto children = childViewControllers();
    if (children.size() < 2)
        return nullptr;
    auto from = children.back();
    auto to = children[children.size() - 2];
    from->willMoveToParentViewController(nullptr);
    detachChild(from);
    transition(from, to, animated, { from });
    return from;
}

std::vector<Ref<UIViewController>> UINavigationController::popToViewControllerAnimated(
    const Ref<UIViewController>& controller, bool animated)
{
    auto children = childViewControllers();
    auto it = std::find(children.begin(), children.end(), controller);
    if (it == children.end() || it + 1 == children.end())
        return {};
    // From [A, B, C, D], popping to B gives [C, D] in stack order; both are detached, but the one
    // transition runs straight from D to B.
    std::vector<Ref<UIViewController>> popped(it + 1, children.end());
    auto from = children.back();
    for (auto& c : popped) {
        c->willMoveToParentViewController(nullptr);
        detachChild(c);
    }
    transition(from, controller, animated, popped);
    return popped;
}

std::vector<Ref<UIViewController>> UINavigationController::popToRootViewControllerAnimated(bool animated)
{
    auto children = childViewControllers();
    if (children.empty())
        return {};
    return popToViewControllerAnimated(children.front(), animated);
}

void UINavigationController::setViewControllersAnimated(
    const std::vector<Ref<UIViewController>>& controllers, bool animated)
{
    // Taken before the list changes. Going from [A, B, C] to [A, D] removes B and C, adds D and
    // makes one transition from C to D.
    auto from = topViewController();
    std::vector<Ref<UIViewController>> removed;
    for (auto& c : childViewControllers()) {
        if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) {
            c->willMoveToParentViewController(nullptr);
            removed.push_back(c);
        }
    }
    for (auto& c : removed)
        detachChild(c);
    for (auto& c : controllers) {
        if (c->parentViewController().get() != this) {
            addChildViewController(c);
            c->didMoveToParentViewController(self<UINavigationController>());
        }
    }
    // New controllers are added behind those kept, so [A, B] replaced by [C, B] reads [B, C] until
    // this puts it in order.
    reorderChildren(controllers);
    transition(from, topViewController(), animated, removed);
}

void UINavigationController::updateBarsAnimated(bool animated)
{
    if (!isViewLoaded())
        return;
    std::vector<Ref<UINavigationItem>> items;
    // The bar gets the whole stack, not just the top, because its back button is named after the
    // item before it.
    for (auto& c : childViewControllers())
        items.push_back(c->navigationItem());
    m_navigationBar->setItemsAnimated(std::move(items), animated);
    auto top = topViewController();
    m_toolbar->setItemsAnimated(top ? top->toolbarItems() : std::vector<Ref<UIBarButtonItem>> {}, animated);
}

void UINavigationController::setToolbarHiddenAnimated(bool hidden, bool)
{
    m_toolbarHidden = hidden;
    if (m_toolbar)
        m_toolbar->setHidden(hidden);
}

void UINavigationController::setNavigationBarHiddenAnimated(bool hidden, bool)
{
    // Kept even while there is no bar, for loadView() to apply. While it is set, frameForTopView()
    // gives the full bounds and layoutTopView() a covered height of 0.
    m_navigationBarHidden = hidden;
    if (m_navigationBar)
        m_navigationBar->setHidden(hidden);
}

VX_REGISTER_CLASS(UINavigationController);
