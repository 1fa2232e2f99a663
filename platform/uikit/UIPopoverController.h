#pragma once

#include "graphics/UIGeometry.h"
#include "uikit/UIViewController.h"

class UIPopoverController;

using UIPopoverArrowDirection = uint32_t;
inline constexpr UIPopoverArrowDirection UIPopoverArrowDirectionUp = 1 << 0;
inline constexpr UIPopoverArrowDirection UIPopoverArrowDirectionDown = 1 << 1;
inline constexpr UIPopoverArrowDirection UIPopoverArrowDirectionLeft = 1 << 2;
inline constexpr UIPopoverArrowDirection UIPopoverArrowDirectionRight = 1 << 3;
inline constexpr UIPopoverArrowDirection UIPopoverArrowDirectionAny = 15;
inline constexpr UIPopoverArrowDirection UIPopoverArrowDirectionUnknown = UINT32_MAX;

// What a popover tells its delegate: dismissals the user makes by touching outside, and the
// interface turning under it.
class UIPopoverControllerDelegate {
public:
    virtual ~UIPopoverControllerDelegate() = default;
    virtual bool popoverControllerShouldDismissPopover(const Ref<UIPopoverController>&) { return true; }
    virtual void popoverControllerDidDismissPopover(const Ref<UIPopoverController>&) { }
    // The interface has turned and the popover is about to be placed again against `rect` of
    // `view`; the delegate may change either, for an anchor that the turn has moved.
    virtual void popoverControllerWillRepositionPopoverToRectInView(
        const Ref<UIPopoverController>&, CGRect& /*rect*/, Ref<UIView>& /*view*/)
    {
    }
};

// Shows a controller's view in a floating panel next to a rectangle of a view, with its arrow
// pointing at the rectangle from the first permitted side that fits (up, down, left, right),
// the panel standing off the rectangle by the arrow's reach (UIPopoverBackgroundView's
// arrowHeight) and inside the window less the layout margins. Where no permitted side has room
// for the whole panel, it opens on the first permitted side and is shortened (or narrowed) there
// to fit, its arrow still at the rectangle, rather than slid over the rectangle.
// Presenting again moves it. While the keyboard is up the panel stays clear of it, keeping its
// side of the rectangle and shortening if it must. The panel stands upright in the interface:
// when the interface turns it turns too and is placed again against the rectangle of its view
// (which the delegate may move first).
// A touch outside the panel (and outside the passthrough views) dismisses it after asking the
// delegate; dismissing in code does not reach the delegate.
// While it shows, the popover is kept alive by the view catching outside touches, which its
// window holds (the popover holds that view weakly), so a window that goes away takes a showing
// popover and its content with it. The popover holds its panel, arrow and shadow. Main thread only.
class UIPopoverController : public NSObject {
    VX_OBJECT(UIPopoverController, NSObject)
public:
    explicit UIPopoverController(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<UIPopoverController> initWithContentViewController(const Ref<UIViewController>& content);

    const Ref<UIViewController>& contentViewController() const { return m_content; }
    void setContentViewControllerAnimated(const Ref<UIViewController>& content, bool animated);
    // The content's preferred size, else 320 x 480, unless set here.
    CGSize popoverContentSize() const;
    void setPopoverContentSize(CGSize size) { setPopoverContentSizeAnimated(size, false); }
    void setPopoverContentSizeAnimated(CGSize size, bool animated);
    bool isPopoverVisible() const { return m_visible; }
    UIPopoverArrowDirection popoverArrowDirection() const { return m_arrowDirection; }
    const std::vector<Ref<UIView>>& passthroughViews() const { return m_passthroughViews; }
    void setPassthroughViews(std::vector<Ref<UIView>> views) { m_passthroughViews = std::move(views); }
    // The panel in window coordinates while visible (in a turned interface, the part of the
    // window it covers).
    CGRect popoverFrame() const;
    // How far the panel keeps from the edges of the window, as the interface stands turned in it:
    // 10 points on every side unless set.
    UIEdgeInsets popoverLayoutMargins() const { return m_layoutMargins; }
    void setPopoverLayoutMargins(UIEdgeInsets margins);
    // The rectangle the panel was presented from (and its arrow points at), in the window's
    // coordinates; null while the popover is not showing or its anchor's view has left the
    // window.
    CGRect anchorRectInWindow() const;
    // The popovers showing in `window`, in the order they were presented.
    static std::vector<Ref<UIPopoverController>> visiblePopoversInWindow(const Ref<UIWindow>& window);

    void setDelegate(UIPopoverControllerDelegate* delegate, Weak<NSObject> owner)
    {
        m_delegate = delegate;
        m_delegateOwner = std::move(owner);
    }
    UIPopoverControllerDelegate* delegate() const { return m_delegateOwner.expired() ? nullptr : m_delegate; }

    void presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
        CGRect rect, const Ref<UIView>& view, UIPopoverArrowDirection directions, bool animated);
    void dismissPopoverAnimated(bool animated);
    // Closes the popover on the user's behalf: as a touch outside it does, the delegate hearing of
    // the dismissal, but without being asked first.
    void dismissPopoverForUserAnimated(bool animated);

    // The user touching outside the panel (the catcher view calls this).
    void userTouchedOutside();

private:
    class Interface;
    void place();
    // Puts the arrow in the gap between the panel and its anchor, or hides it when the panel
    // had to slide away from the anchor. The rectangles are in the interface's coordinates.
    void placeArrow(const Interface& interface, CGRect target, CGRect panel);
    // Casts the soft shadow of the panel and its arrow (null when hidden).
    void placeShadow(const Interface& interface, CGRect panel, CGRect arrow);
    void showContent();
    // Keeps the panel clear of the keyboard as it comes up or goes down.
    void keyboardWillMove(const Ref<NSNotification>& notification);
    void interfaceDidTurn(const Ref<NSNotification>& notification);
    void dismiss(bool animated, std::function<void()> then);

    Ref<UIViewController> m_content;
    CGSize m_contentSize {};
    UIEdgeInsets m_layoutMargins { 10, 10, 10, 10 };
    bool m_visible { false };
    UIPopoverArrowDirection m_arrowDirection { UIPopoverArrowDirectionUnknown };
    UIPopoverArrowDirection m_permitted { UIPopoverArrowDirectionAny };
    CGRect m_anchorRect {};
    Weak<UIView> m_anchorView;
    std::vector<Ref<UIView>> m_passthroughViews;
    Ref<UIView> m_panel;
    Weak<UIView> m_catcher;
    Ref<UIView> m_arrow;
    Ref<UIView> m_shadow;
    UIPopoverControllerDelegate* m_delegate { nullptr };
    Weak<NSObject> m_delegateOwner;
};
