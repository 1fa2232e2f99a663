#include "uikit/UIViewController.h"

#include "foundation/NSException.h"
#include "foundation/NSLog.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSRunLoop.h"
#include "foundation/ThreadChecks.h"
#include "graphics/UIColor.h"
#include "uikit/UIActionSheet.h"
#include "uikit/UIApplication.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UINib.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UIScreen.h"
#include "uikit/UIScrollView.h"
#include "uikit/UITabBarController.h"
#include "uikit/UIView.h"
#include "uikit/UIWebView.h"
#include "uikit/UIWindow.h"

#include <algorithm>

namespace {

// The screen dimmed behind a form or page sheet: black at 40 % over the whole window below the
// sheet, popovers shown there included. It takes the touches meant for what it covers, so the
// sheet has to be dismissed before the screen behind can be used again.
class SheetDimmingView final : public UIView {
    VX_OBJECT(SheetDimmingView, UIView)
public:
    explicit SheetDimmingView(Passkey key)
        : UIView(key)
    {
    }
    static Ref<SheetDimmingView> initWithFrame(CGRect frame)
    {
        auto view = makeView<SheetDimmingView>(frame);
        view->setBackgroundColor(UIColor::colorWithWhiteAlpha(0, 0.4f));
        view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        return view;
    }
};

bool isSheet(UIModalPresentationStyle style)
{
    return style == UIModalPresentationFormSheet || style == UIModalPresentationPageSheet;
}

// Takes `view` out of its superview with the dimming put right below it for a sheet.
void removePresentedView(const Ref<UIView>& view)
{
    if (auto superview = view->superview()) {
        const auto& siblings = superview->subviews();
        auto at = std::find(siblings.begin(), siblings.end(), view);
        if (at != siblings.begin() && at != siblings.end()) {
            if (auto dimming = std::dynamic_pointer_cast<SheetDimmingView>(*(at - 1)))
                dimming->removeFromSuperview();
        }
    }
    view->removeFromSuperview();
}

} // namespace

UIViewController::~UIViewController()
{
    if (m_view)
        m_view->setViewController(nullptr);
}

void UIViewController::initController(const std::string& nibName, const Ref<NSBundle>& bundle)
{
    m_nibName = nibName;
    m_nibBundle = bundle;
    NSNotificationCenter::defaultCenter()->addObserver(self<UIViewController>(), &UIViewController::memoryWarning,
        std::string(UIApplicationDidReceiveMemoryWarningNotification), nullptr);
}

void UIViewController::memoryWarning(const Ref<NSNotification>&)
{
    didReceiveMemoryWarning();
}

// MARK: Bars

void UIViewController::setTitle(const std::string& title)
{
    assertIsMainThread();
    m_title = title;
    if (m_navigationItem)
        m_navigationItem->followControllerTitle(title);
}

Ref<UINavigationItem> UIViewController::navigationItem()
{
    if (!m_navigationItem) {
        m_navigationItem = make<UINavigationItem>();
        m_navigationItem->followControllerTitle(m_title);
    }
    return m_navigationItem;
}

void UIViewController::setToolbarItemsAnimated(std::vector<Ref<UIBarButtonItem>> items, bool animated)
{
    assertIsMainThread();
    items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
    m_toolbarItems = std::move(items);
    if (auto nav = navigationController(); nav && nav->topViewController().get() == this)
        nav->updateBarsAnimated(animated);
}

// MARK: View loading

Ref<UIView> UIViewController::view()
{
    assertIsMainThread();
    if (!m_view) {
        Ref<UIViewController> protectedThis = self<UIViewController>();
        loadView();
        if (!m_view)
            setView(UIView::initWithFrame(UIScreen::mainScreen()->applicationFrame()));
        viewDidLoad();
    }
    return m_view;
}

void UIViewController::setView(const Ref<UIView>& view)
{
    assertIsMainThread();
    if (m_view == view)
        return;
    // A view put up while the old one stands in a superview (the screen is up) takes the old
    // one's place and frame there; the old one leaves, so the screen shows what it now holds.
    Ref<UIView> old = m_view;
    if (old && view && old->superview() && old->viewController().get() == this && !view->isDescendantOfView(old)) {
        view->setFrame(old->frame());
        old->superview()->insertSubviewAboveSubview(view, old);
        old->removeFromSuperview();
    }
    if (old && old->viewController().get() == this)
        old->setViewController(nullptr);
    m_view = view;
    if (m_view)
        m_view->setViewController(self<UIViewController>());
}

void UIViewController::loadView()
{
    std::string name = m_nibName.empty() ? className() : m_nibName;
    if (m_nibName.empty() && !UILayoutRegistry::hasLayout(name)) {
        setView(UIView::initWithFrame(UIScreen::mainScreen()->applicationFrame()));
        return;
    }
    NSBundle_UINibLoading::loadNibNamedOwnerOptions(m_nibBundle, name, self<UIViewController>(), {});
    if (!m_view)
        NSException::raise("NSInternalInconsistencyException",
            "-[UIViewController _loadViewFromNibNamed:bundle:] loaded the \"" + name
                + "\" nib but the view outlet was not set.");
}

// MARK: Appearance

bool UIViewController::startAppearanceTransition(AppearanceChange change, TransitionAnimation animation)
{
    assertIsMainThread();
    Ref<UIViewController> protectedThis = self<UIViewController>();
    bool animated = animation == TransitionAnimation::Animated;
    if (change == AppearanceChange::Appearing) {
        if (m_appearance == Appearance::Appeared || m_appearance == Appearance::Appearing)
            return false;
        view();
        m_appearance = Appearance::Appearing;
        m_appearanceAnimated = animated;
        viewWillAppear(animated);
    } else {
        if (m_appearance == Appearance::Disappeared || m_appearance == Appearance::Disappearing)
            return false;
        m_appearance = Appearance::Disappearing;
        m_appearanceAnimated = animated;
        viewWillDisappear(animated);
    }
    if (!shouldAutomaticallyForwardAppearanceMethods())
        return true;
    for (auto& child : std::vector<Ref<UIViewController>>(m_children)) {
        if (child->isViewLoaded() && m_view && child->m_view->isDescendantOfView(m_view))
            child->startAppearanceTransition(change, animation);
    }
    return true;
}

void UIViewController::endAppearanceTransition()
{
    assertIsMainThread();
    Ref<UIViewController> protectedThis = self<UIViewController>();
    if (m_appearance == Appearance::Appearing) {
        m_appearance = Appearance::Appeared;
        viewDidAppear(m_appearanceAnimated);
    } else if (m_appearance == Appearance::Disappearing) {
        m_appearance = Appearance::Disappeared;
        viewDidDisappear(m_appearanceAnimated);
    } else {
        return;
    }
    if (!shouldAutomaticallyForwardAppearanceMethods())
        return;
    for (auto& child : std::vector<Ref<UIViewController>>(m_children))
        child->endAppearanceTransition();
}

void UIViewController::finishTransition(bool animated, std::function<void()> block)
{
    assertIsMainThread();
    auto loop = NSRunLoop::mainRunLoop();
    if (animated)
        loop->addDelayedPerform(nullptr, "UIViewControllerTransition", std::move(block),
            UIViewControllerTransitionDuration, { NSRunLoopCommonModes });
    else
        loop->performInModesBlock({ NSRunLoopCommonModes }, std::move(block));
}

// MARK: Containment

void UIViewController::addChildViewController(const Ref<UIViewController>& child)
{
    assertIsMainThread();
    if (!child || child.get() == this)
        return;
    auto self_ = self<UIViewController>();
    if (child->parentViewController() == self_)
        return;
    child->willMoveToParentViewController(self_);
    if (auto old = child->parentViewController())
        child->removeFromParentViewController();
    m_children.push_back(child);
    child->m_parent = self_;
}

void UIViewController::removeFromParentViewController()
{
    assertIsMainThread();
    auto parent = parentViewController();
    if (!parent)
        return;
    Ref<UIViewController> protectedThis = self<UIViewController>();
    auto& list = parent->m_children;
    list.erase(std::remove(list.begin(), list.end(), protectedThis), list.end());
    m_parent.reset();
    didMoveToParentViewController(nullptr);
}

void UIViewController::detachChild(const Ref<UIViewController>& child)
{
    if (!child || child->parentViewController().get() != this)
        return;
    m_children.erase(std::remove(m_children.begin(), m_children.end(), child), m_children.end());
    child->m_parent.reset();
}

void UIViewController::reorderChildren(const std::vector<Ref<UIViewController>>& order)
{
    std::vector<Ref<UIViewController>> sorted;
    for (auto& c : order) {
        if (std::find(m_children.begin(), m_children.end(), c) != m_children.end())
            sorted.push_back(c);
    }
    for (auto& c : m_children) {
        if (std::find(sorted.begin(), sorted.end(), c) == sorted.end())
            sorted.push_back(c);
    }
    m_children = std::move(sorted);
}

Ref<UINavigationController> UIViewController::navigationController() const
{
    for (auto c = parentViewController(); c; c = c->parentViewController()) {
        if (auto nav = std::dynamic_pointer_cast<UINavigationController>(c))
            return nav;
    }
    return nullptr;
}

Ref<UITabBarController> UIViewController::tabBarController() const
{
    for (auto c = parentViewController(); c; c = c->parentViewController()) {
        if (auto tab = std::dynamic_pointer_cast<UITabBarController>(c))
            return tab;
    }
    return nullptr;
}

// MARK: Presentation

Ref<UIViewController> UIViewController::presentedViewController() const
{
    auto presenter = presenterOnBehalfOfThis();
    return presenter ? presenter->m_presented : nullptr;
}

Ref<UIViewController> UIViewController::presenterOnBehalfOfThis() const
{
    if (m_presented)
        return std::const_pointer_cast<UIViewController>(
            std::static_pointer_cast<const UIViewController>(shared_from_this()));
    for (auto c = parentViewController(); c; c = c->parentViewController()) {
        if (c->m_presented)
            return c;
    }
    return nullptr;
}

Ref<UIViewController> UIViewController::presentingViewController() const
{
    if (auto presenter = m_presenting.lock())
        return presenter;
    // A child of a presented controller answers its container's presenter.
    if (auto parent = parentViewController())
        return parent->presentingViewController();
    return nullptr;
}

void UIViewController::placePresentedView()
{
    auto presenter = presentingViewController();
    if (!presenter || !isViewLoaded())
        return;
    auto presenterView = presenter->view();
    if (m_presentationStyle == UIModalPresentationCurrentContext) {
        // Beside the presenter's view in its superview, covering it as it lies: turned with it
        // when it is the turned root view, at its turned size rather than the part of the
        // window it covers.
        m_view->setTransform(presenterView->transform());
        m_view->setBounds(CGRectMake(0, 0, presenterView->bounds().size.width, presenterView->bounds().size.height));
        m_view->setCenter(presenterView->center());
        return;
    }
    auto window = presenterView->window();
    CGRect screen = window ? window->bounds() : UIScreen::mainScreen()->bounds();
    auto orientation = UIApplication::sharedApplication()->statusBarOrientation();
    bool sideways
        = orientation == UIInterfaceOrientationLandscapeLeft || orientation == UIInterfaceOrientationLandscapeRight;
    CGSize size = sideways ? CGSizeMake(screen.size.height, screen.size.width) : screen.size;
    if (m_presentationStyle == UIModalPresentationFormSheet)
        size = CGSizeMake(540, 620);
    else if (m_presentationStyle == UIModalPresentationPageSheet)
        size.width = std::min(screen.size.width, screen.size.height);
    // Every frame is centred on the screen, so turning it about its centre turns it with the
    // interface.
    m_view->setTransform(CGAffineTransformMakeRotation(UIApplicationHost::interfaceRotationAngle(orientation)));
    m_view->setBounds(CGRectMake(0, 0, size.width, size.height));
    m_view->setCenter(CGPointMake(CGRectGetMidX(screen), CGRectGetMidY(screen)));
}

void UIViewController::presentViewControllerAnimatedCompletion(
    const Ref<UIViewController>& controller, bool animated, Completion completion)
{
    assertIsMainThread();
    if (!controller)
        return;
    Ref<UIViewController> presenter = self<UIViewController>();
    if (controller->m_presentationStyle == UIModalPresentationCurrentContext) {
        for (auto c = presenter; c; c = c->parentViewController()) {
            presenter = c;
            if (c->m_definesPresentationContext)
                break;
        }
    } else {
        while (auto parent = presenter->parentViewController())
            presenter = parent;
    }
    if (presenter->m_presented) {
        NSLog("Warning: Attempt to present %@ on %@ which is already presenting %@", controller->description(),
            presenter->description(), presenter->m_presented->description());
        return;
    }
    if (controller->m_presenting.lock() || controller->parentViewController()) {
        NSLog("Application tried to present a view controller that is already presented or contained: %@",
            controller->description());
        return;
    }
    presenter->m_presented = controller;
    controller->m_presenting = presenter;
    controller->m_beingPresented = true;
    bool coversPresenter = !isSheet(controller->m_presentationStyle);

    controller->view();
    if (coversPresenter)
        presenter->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    auto presentedView = controller->view();
    controller->placePresentedView();
    auto presenterView = presenter->view();
    if (controller->m_presentationStyle == UIModalPresentationCurrentContext && presenterView->superview())
        presenterView->superview()->insertSubviewAboveSubview(presentedView, presenterView);
    else if (auto window = presenterView->window()) {
        if (!coversPresenter)
            window->addSubview(SheetDimmingView::initWithFrame(window->bounds()));
        window->addSubview(presentedView);
    }
    // What the presented screen covers is out of reach: the sheets shown from it go.
    UIActionSheet::cancelSheetsCoveredBy(
        controller->m_presentationStyle == UIModalPresentationCurrentContext ? presenterView : presenterView->window(),
        presentedView);

    finishTransition(animated, [controller, presenter, coversPresenter, completion = std::move(completion)] {
        controller->m_beingPresented = false;
        controller->endAppearanceTransition();
        if (coversPresenter)
            presenter->endAppearanceTransition();
        if (completion)
            completion();
    });
}

void UIViewController::dismissViewControllerAnimatedCompletion(bool animated, Completion completion)
{
    assertIsMainThread();
    // What is presented on this controller's behalf goes first; with nothing, this controller
    // (or the container presented with it) goes from its presenter.
    Ref<UIViewController> presenter = presenterOnBehalfOfThis();
    if (!presenter)
        presenter = presentingViewController();
    if (!presenter || !presenter->m_presented)
        return;
    auto controller = presenter->m_presented;
    if (controller->m_beingDismissed)
        return;
    // Anything the presented controller presents goes with it.
    if (controller->m_presented)
        controller->dismissViewControllerAnimatedCompletion(false, nullptr);
    controller->m_beingDismissed = true;
    // The presenter shows again when what covered it goes, unless it is on its way out itself
    // (what it presented while it went goes with it): it was told it disappears, and stays so.
    bool coversPresenter = !isSheet(controller->m_presentationStyle) && !presenter->m_beingDismissed;
    controller->beginAppearanceTransition(false, animated);
    if (coversPresenter)
        presenter->beginAppearanceTransition(true, animated);
    finishTransition(animated, [controller, presenter, coversPresenter, completion = std::move(completion)] {
        // So does what it presented while it was going.
        if (controller->m_presented)
            controller->dismissViewControllerAnimatedCompletion(false, nullptr);
        if (controller->isViewLoaded())
            removePresentedView(controller->view());
        controller->m_beingDismissed = false;
        presenter->m_presented = nullptr;
        controller->m_presenting.reset();
        controller->endAppearanceTransition();
        if (coversPresenter)
            presenter->endAppearanceTransition();
        if (completion)
            completion();
    });
}

void UIViewController::dismissEverythingOverRootOfWindowAnimated(
    const Ref<UIWindow>& window, bool animated, Completion completion)
{
    assertIsMainThread();
    if (!window)
        return;
    // Nothing left over the root is typed into, nor waits behind an alert to be.
    window->endEditing(true);
    // The popovers stand over the root, and their contents present on their own behalf: each
    // goes with what it presents.
    auto popovers = UIPopoverController::visiblePopoversInWindow(window);
    for (auto popover = popovers.rbegin(); popover != popovers.rend(); ++popover)
        (*popover)->dismissPopoverForUserAnimated(animated);
    // A sheet shown from the root screen, or from what it presents, goes as well.
    UIActionSheet::cancelSheetsCoveredBy(window, nullptr);
    // What the root presents goes with what that presents in turn, the topmost at once; one
    // already going is gone once its transition has run.
    auto root = window->rootViewController();
    auto presented = root ? root->m_presented : nullptr;
    if (presented && !presented->m_beingDismissed)
        root->dismissViewControllerAnimatedCompletion(animated, std::move(completion));
    else if (presented)
        finishTransition(animated, std::move(completion));
    else if (completion)
        completion();
}

// MARK: Status bar, rotation, editing

void UIViewController::setNeedsStatusBarAppearanceUpdate()
{
    assertIsMainThread();
    auto app = UIApplication::sharedApplication();
    // The status bar follows the controller that owns it: the key window's root, or the last
    // controller presented over it full screen. Content in a popover or a form sheet does not
    // own it, so its preferences leave the status bar as the screen below wants it.
    Ref<UIViewController> owner = self<UIViewController>();
    if (auto window = app->keyWindow(); window && window->rootViewController()) {
        owner = window->rootViewController();
        while (auto presented = owner->presentedViewController()) {
            // A controller on its way out no longer decides; nor does one that covers part of
            // the screen.
            if (presented->isBeingDismissed() || isSheet(presented->modalPresentationStyle()))
                break;
            owner = presented;
        }
    }
    Ref<UIViewController> hidden = owner;
    while (auto child = hidden->childViewControllerForStatusBarHidden())
        hidden = child;
    app->setStatusBarHidden(hidden->prefersStatusBarHidden());
    Ref<UIViewController> style = owner;
    while (auto child = style->childViewControllerForStatusBarStyle())
        style = child;
    app->setStatusBarStyle(style->preferredStatusBarStyle());
}

UIInterfaceOrientation UIViewController::interfaceOrientation() const
{
    return UIApplication::sharedApplication()->statusBarOrientation();
}

void UIViewController::adjustScrollViewInsetsForCoveredTop(CGFloat covered)
{
    if (!m_automaticallyAdjustsScrollViewInsets || !isViewLoaded())
        return;
    // The scroll view that is the view or its first subview; a web view there has its page's.
    auto scrollViewOf = [](const Ref<UIView>& view) {
        if (auto web = std::dynamic_pointer_cast<UIWebView>(view))
            return web->scrollView();
        return std::dynamic_pointer_cast<UIScrollView>(view);
    };
    auto scrollView = scrollViewOf(m_view);
    if (!scrollView && !m_view->subviews().empty())
        scrollView = scrollViewOf(m_view->subviews().front());
    CGFloat shift = covered - m_adjustedTopInset;
    if (!scrollView || shift == 0)
        return;
    m_adjustedTopInset = covered;
    UIEdgeInsets insets = scrollView->contentInset();
    insets.top += shift;
    scrollView->setContentInset(insets);
    UIEdgeInsets indicators = scrollView->scrollIndicatorInsets();
    indicators.top += shift;
    scrollView->setScrollIndicatorInsets(indicators);
    CGPoint offset = scrollView->contentOffset();
    scrollView->setContentOffset(CGPointMake(offset.x, offset.y - shift));
}

void UIViewController::setEditingAnimated(bool editing, bool)
{
    assertIsMainThread();
    m_editing = editing;
    updateEditButtonItem();
}

Ref<UIBarButtonItem> UIViewController::editButtonItem()
{
    if (!m_editButtonItem) {
        Weak<UIViewController> weak = self<UIViewController>();
        m_editButtonItem = UIBarButtonItem::initWithTitleStyleTargetAction(
            {}, UIBarButtonItemStyleBordered, self<UIViewController>(), [weak](const Ref<UIBarButtonItem>&) {
                if (auto controller = weak.lock())
                    controller->setEditingAnimated(!controller->isEditing(), true);
            });
        updateEditButtonItem();
    }
    return m_editButtonItem;
}

void UIViewController::updateEditButtonItem()
{
    if (!m_editButtonItem)
        return;
    m_editButtonItem->setTitle(m_editing ? "Done" : "Edit");
    m_editButtonItem->setStyle(m_editing ? UIBarButtonItemStyleDone : UIBarButtonItemStyleBordered);
}

Ref<UIResponder> UIViewController::nextResponder() const
{
    if (m_view) {
        if (auto super = m_view->superview())
            return super;
    }
    return parentViewController();
}

VX_REGISTER_CLASS(UIViewController);
