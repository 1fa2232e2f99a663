#pragma once

#include "graphics/CGGeometry.h"
#include "uikit/UIApplication.h"
#include "uikit/UIResponder.h"

#include <functional>
#include <string>
#include <vector>

class NSBundle;
class UIBarButtonItem;
class UINavigationController;
class UINavigationItem;
class UITabBarController;
class UITabBarItem;

// The edges under which a container may extend a controller's view (bit flags).
using UIRectEdge = uint32_t;
inline constexpr UIRectEdge UIRectEdgeNone = 0;
inline constexpr UIRectEdge UIRectEdgeTop = 1 << 0;
inline constexpr UIRectEdge UIRectEdgeLeft = 1 << 1;
inline constexpr UIRectEdge UIRectEdgeBottom = 1 << 2;
inline constexpr UIRectEdge UIRectEdgeRight = 1 << 3;
inline constexpr UIRectEdge UIRectEdgeAll = 15;

enum UIModalPresentationStyle : int32_t {
    UIModalPresentationFullScreen = 0,
    UIModalPresentationPageSheet = 1,
    UIModalPresentationFormSheet = 2,
    UIModalPresentationCurrentContext = 3,
};

enum UIModalTransitionStyle : int32_t {
    UIModalTransitionStyleCoverVertical = 0,
    UIModalTransitionStyleFlipHorizontal = 1,
    UIModalTransitionStyleCrossDissolve = 2,
    UIModalTransitionStylePartialCurl = 3,
};

using UIInterfaceOrientationMask = uint32_t;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskAll = 30;

// How long animated transitions (push, pop, present, dismiss) take on the process clock.
inline constexpr double UIViewControllerTransitionDuration = 0.3;

// Manages a view: loads it on first use (from the layout named by nibName, else the layout named
// like the class, else a plain view), tells the appearance callbacks in the platform's order,
// holds child controllers and presents others modally. Main thread only.
//
// Appearance order for a transition from A to B: A will disappear, B will appear, then, when
// the transition ends (at once on the next run-loop pass, or after the transition duration
// when animated), A did disappear and B did appear; a modal presentation tells B did appear
// before A did disappear. Form sheets leave the presenter on screen (no callbacks for it).
class UIViewController : public UIResponder {
    VX_OBJECT(UIViewController, UIResponder)
public:
    explicit UIViewController(Passkey key)
        : UIResponder(key)
    {
    }
    ~UIViewController() override;
    static Ref<UIViewController> init() { return initWithNibNameBundle({}, nullptr); }
    static Ref<UIViewController> initWithNibNameBundle(const std::string& nibName, const Ref<NSBundle>& bundle)
    {
        return makeController<UIViewController>(nibName, bundle);
    }

    const std::string& nibName() const { return m_nibName; }
    const std::string& title() const { return m_title; }
    // Subclasses that override call this too, so the navigation item's title follows.
    virtual void setTitle(const std::string& title);

    // What a navigation bar shows for this controller, made on first use; its title is the
    // controller's title until one is set on the item.
    Ref<UINavigationItem> navigationItem();
    // The item a tab bar shows for this controller; nil until one is set (the bar then shows the
    // title alone).
    const Ref<UITabBarItem>& tabBarItem() const { return m_tabBarItem; }
    void setTabBarItem(Ref<UITabBarItem> item) { m_tabBarItem = std::move(item); }
    // Without the top edge a navigation controller lays the view out below its bar.
    UIRectEdge edgesForExtendedLayout() const { return m_edgesForExtendedLayout; }
    void setEdgesForExtendedLayout(UIRectEdge edges) { m_edgesForExtendedLayout = edges; }
    // Whether the view also extends under opaque bars. Kept as asked: the navigation bar here is
    // always translucent, so only edgesForExtendedLayout moves the view.
    bool extendedLayoutIncludesOpaqueBars() const { return m_extendedLayoutIncludesOpaqueBars; }
    void setExtendedLayoutIncludesOpaqueBars(bool includes) { m_extendedLayoutIncludesOpaqueBars = includes; }
    // Whether a container whose bar covers the top of this controller's view insets the view's
    // scroll view (the view itself, or its first subview; of a web view there, the web view's) by
    // the covered height, so that the content starts below the bar and can be scrolled out from
    // under it. YES by default.
    bool automaticallyAdjustsScrollViewInsets() const { return m_automaticallyAdjustsScrollViewInsets; }
    void setAutomaticallyAdjustsScrollViewInsets(bool adjusts) { m_automaticallyAdjustsScrollViewInsets = adjusts; }
    // For containers: `covered` points at the top of the view lie under a bar. Moves the scroll
    // view's top inset (and its indicators') by the change since the last call, and its offset
    // with it, so the content keeps its place below the bar.
    void adjustScrollViewInsetsForCoveredTop(CGFloat covered);
    // What a navigation controller's toolbar shows while this controller is on top.
    const std::vector<Ref<UIBarButtonItem>>& toolbarItems() const { return m_toolbarItems; }
    void setToolbarItems(std::vector<Ref<UIBarButtonItem>> items) { setToolbarItemsAnimated(std::move(items), false); }
    void setToolbarItemsAnimated(std::vector<Ref<UIBarButtonItem>> items, bool animated);

    // The view, loaded on first use (loadView then viewDidLoad).
    Ref<UIView> view();
    void setView(const Ref<UIView>& view);
    bool isViewLoaded() const { return m_view != nullptr; }
    // Makes the view. The default loads the layout (raising "NSInternalInconsistencyException"
    // when the layout leaves the view unset) or makes a plain view of the screen's size.
    virtual void loadView();
    virtual void viewDidLoad() { }
    virtual void viewWillAppear(bool /*animated*/) { }
    virtual void viewDidAppear(bool /*animated*/) { }
    virtual void viewWillDisappear(bool /*animated*/) { }
    virtual void viewDidDisappear(bool /*animated*/) { }
    virtual void viewWillLayoutSubviews() { }
    virtual void viewDidLayoutSubviews() { }
    virtual void didReceiveMemoryWarning() { }

    // Appearance bookkeeping: a controller is told each callback once per transition, and
    // children forward what their parent is told.
    enum class AppearanceChange { Appearing, Disappearing };
    enum class TransitionAnimation { None, Animated };
    void beginAppearanceTransition(bool isAppearing, bool animated)
    {
        startAppearanceTransition(isAppearing ? AppearanceChange::Appearing : AppearanceChange::Disappearing,
            animated ? TransitionAnimation::Animated : TransitionAnimation::None);
    }
    // The same; false when the controller was already in (or past) that transition.
    bool startAppearanceTransition(AppearanceChange change, TransitionAnimation animation);
    // True from will-appear until did-disappear begins.
    bool isAppearingOrVisible() const
    {
        return m_appearance == Appearance::Appearing || m_appearance == Appearance::Appeared;
    }
    void endAppearanceTransition();
    virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }
    bool isViewVisible() const { return m_appearance == Appearance::Appeared; }

    // Containment.
    Ref<UIViewController> parentViewController() const { return m_parent.lock(); }
    const std::vector<Ref<UIViewController>>& childViewControllers() const { return m_children; }
    // Adds a child (calling its willMoveToParentViewController); the caller adds the view and
    // calls didMoveToParentViewController.
    virtual void addChildViewController(const Ref<UIViewController>& child);
    // Removes from the parent (calling didMoveToParentViewController(nullptr)); the caller
    // calls willMoveToParentViewController(nullptr) first.
    virtual void removeFromParentViewController();
    virtual void willMoveToParentViewController(const Ref<UIViewController>&) { }
    virtual void didMoveToParentViewController(const Ref<UIViewController>&) { }
    Ref<UINavigationController> navigationController() const;
    Ref<UITabBarController> tabBarController() const;

    // Modal presentation.
    using Completion = std::function<void()>;
    void presentViewControllerAnimatedCompletion(
        const Ref<UIViewController>& controller, bool animated, Completion completion);
    // Dismisses what this controller, or the container presenting on its behalf, presents;
    // with nothing presented, the controller presented itself (or its presented container).
    void dismissViewControllerAnimatedCompletion(bool animated, Completion completion);
    // What this controller presents, or what its nearest presenting container presents on its
    // behalf (a contained screen's presentations are made by its outermost container).
    Ref<UIViewController> presentedViewController() const;
    Ref<UIViewController> presentingViewController() const;
    // Closes everything that stands over the root screen of `window`, whoever opened it, as the
    // user sees each close: every popover showing in the window, last shown first, with what its
    // content presents and the sheets shown from it (its delegate hears of the dismissal as of
    // the user's, without being asked), every action sheet left in the window, and what the root
    // presents, with what that presents in turn, topmost first. The root screen is told it
    // appears again as the last of them goes. Editing in the window ends with them, and the
    // keyboard goes. `completion` runs once the root presents nothing any more (at once when it
    // presented nothing), when a screen may be presented over it.
    static void dismissEverythingOverRootOfWindowAnimated(
        const Ref<UIWindow>& window, bool animated, Completion completion = nullptr);
    bool isBeingPresented() const { return m_beingPresented; }
    bool isBeingDismissed() const { return m_beingDismissed; }
    UIModalPresentationStyle modalPresentationStyle() const { return m_presentationStyle; }
    void setModalPresentationStyle(UIModalPresentationStyle style) { m_presentationStyle = style; }
    UIModalTransitionStyle modalTransitionStyle() const { return m_transitionStyle; }
    void setModalTransitionStyle(UIModalTransitionStyle style) { m_transitionStyle = style; }
    bool definesPresentationContext() const { return m_definesPresentationContext; }
    void setDefinesPresentationContext(bool v) { m_definesPresentationContext = v; }

    // Sizes, status bar and rotation.
    CGSize preferredContentSize() const { return m_preferredContentSize; }
    void setPreferredContentSize(CGSize size) { m_preferredContentSize = size; }
    CGSize contentSizeForViewInPopover() const { return m_preferredContentSize; }
    void setContentSizeForViewInPopover(CGSize size) { m_preferredContentSize = size; }
    virtual UIStatusBarStyle preferredStatusBarStyle() const { return UIStatusBarStyleDefault; }
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual Ref<UIViewController> childViewControllerForStatusBarHidden() const { return nullptr; }
    virtual Ref<UIViewController> childViewControllerForStatusBarStyle() const { return nullptr; }
    // Applies the status-bar wishes of the window's controller to the application.
    void setNeedsStatusBarAppearanceUpdate();
    virtual bool shouldAutorotate() const { return true; }
    virtual UIInterfaceOrientationMask supportedInterfaceOrientations() const { return UIInterfaceOrientationMaskAll; }
    UIInterfaceOrientation interfaceOrientation() const;
    virtual void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation, double) { }
    virtual void willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation, double) { }
    virtual void didRotateFromInterfaceOrientation(UIInterfaceOrientation) { }

    // Editing. The edit button item, made on first use, reads "Edit" or "Done" with the editing
    // state and flips it (animated) when tapped.
    Ref<UIBarButtonItem> editButtonItem();
    bool isEditing() const { return m_editing; }
    virtual void setEditingAnimated(bool editing, bool animated);
    void setEditing(bool editing) { setEditingAnimated(editing, false); }

    Ref<UIResponder> nextResponder() const override;

    // Runs `block` when a transition ends: after the transition duration on the process clock
    // when animated, else on the next run-loop pass.
    static void finishTransition(bool animated, std::function<void()> block);
    // Places the view of a presented controller for its presentation style and the interface's
    // orientation (the host calls it again when the interface turns): a form sheet 540 x 620
    // points and a page sheet as wide as the screen held upright and as tall as the interface,
    // each centred on the screen; a full-screen controller over the whole screen; a
    // current-context one over its presenter's view, turned as that view is and at its size.
    // A turned interface turns the view with it.
    void placePresentedView();

protected:
    template <typename T> static Ref<T> makeController(const std::string& nibName, const Ref<NSBundle>& bundle)
    {
        auto controller = make<T>();
        controller->initController(nibName, bundle);
        return controller;
    }
    void initController(const std::string& nibName, const Ref<NSBundle>& bundle);
    // For containers: removes a child without telling it (the container tells it later).
    void detachChild(const Ref<UIViewController>& child);
    // For containers: puts the children in this order (those listed, then any others).
    void reorderChildren(const std::vector<Ref<UIViewController>>& order);

private:
    // This controller when it presents, else its nearest container that presents; nullptr when
    // nothing is presented on its behalf.
    Ref<UIViewController> presenterOnBehalfOfThis() const;
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    void memoryWarning(const Ref<NSNotification>&);
    void updateEditButtonItem();

    std::string m_nibName;
    Ref<NSBundle> m_nibBundle;
    std::string m_title;
    Ref<UINavigationItem> m_navigationItem;
    Ref<UITabBarItem> m_tabBarItem;
    UIRectEdge m_edgesForExtendedLayout { UIRectEdgeAll };
    bool m_extendedLayoutIncludesOpaqueBars { false };
    bool m_automaticallyAdjustsScrollViewInsets { true };
    // The top inset the last adjustment gave the scroll view.
    CGFloat m_adjustedTopInset { 0 };
    std::vector<Ref<UIBarButtonItem>> m_toolbarItems;
    Ref<UIBarButtonItem> m_editButtonItem;
    Ref<UIView> m_view;
    Weak<UIViewController> m_parent;
    std::vector<Ref<UIViewController>> m_children;
    Ref<UIViewController> m_presented;
    Weak<UIViewController> m_presenting;
    bool m_beingPresented { false };
    bool m_beingDismissed { false };
    UIModalPresentationStyle m_presentationStyle { UIModalPresentationFullScreen };
    UIModalTransitionStyle m_transitionStyle { UIModalTransitionStyleCoverVertical };
    bool m_definesPresentationContext { false };
    CGSize m_preferredContentSize {};
    Appearance m_appearance { Appearance::Disappeared };
    bool m_appearanceAnimated { false };
    bool m_editing { false };
    bool m_observingMemoryWarnings { false };
};
