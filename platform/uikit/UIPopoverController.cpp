#include "uikit/UIPopoverController.h"

#include "foundation/NSNotificationCenter.h"
#include "graphics/CALayer.h"
#include "graphics/CATransform3D.h"
#include "graphics/CGAffineTransform.h"
#include "graphics/CGColor.h"
#include "graphics/CGContext.h"
#include "graphics/CGPath.h"
#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"
#include "uikit/UIActionSheet.h"
#include "uikit/UIApplication.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UIPopoverBackgroundView.h"
#include "uikit/UITouch.h"
#include "uikit/UIView.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr CGFloat kArrowLength = UIPopoverBackgroundView::arrowHeight();
constexpr CGFloat kArrowBase = UIPopoverBackgroundView::arrowBase();
// What a panel keeps from the status bar and the keyboard.
constexpr CGFloat kScreenMargin = 10;
constexpr CGFloat kPanelCornerRadius = 8;
// The least height (or width) a panel keeps beside its anchor while the keyboard is up, or when
// the side its arrow gives has too little room: with less room there it slides instead.
constexpr CGFloat kShortestKeptPanel = 100;
// The soft shadow panel and arrow cast together on what lies behind them.
constexpr CGFloat kShadowRadius = 12;
constexpr float kShadowOpacity = 0.3f;

// The corners of the arrow's triangle in `b`: its tip, at the side the arrow points to, and
// the two ends of its base.
std::array<CGPoint, 3> arrowTriangle(UIPopoverArrowDirection direction, CGRect b)
{
    switch (direction) {
    case UIPopoverArrowDirectionUp:
        return { CGPointMake(CGRectGetMidX(b), CGRectGetMinY(b)), CGPointMake(CGRectGetMinX(b), CGRectGetMaxY(b)),
            CGPointMake(CGRectGetMaxX(b), CGRectGetMaxY(b)) };
    case UIPopoverArrowDirectionDown:
        return { CGPointMake(CGRectGetMidX(b), CGRectGetMaxY(b)), CGPointMake(CGRectGetMinX(b), CGRectGetMinY(b)),
            CGPointMake(CGRectGetMaxX(b), CGRectGetMinY(b)) };
    case UIPopoverArrowDirectionLeft:
        return { CGPointMake(CGRectGetMinX(b), CGRectGetMidY(b)), CGPointMake(CGRectGetMaxX(b), CGRectGetMinY(b)),
            CGPointMake(CGRectGetMaxX(b), CGRectGetMaxY(b)) };
    default:
        return { CGPointMake(CGRectGetMaxX(b), CGRectGetMidY(b)), CGPointMake(CGRectGetMinX(b), CGRectGetMinY(b)),
            CGPointMake(CGRectGetMinX(b), CGRectGetMaxY(b)) };
    }
}

// The triangle between the panel and what it was presented from, its tip towards the anchor.
class PopoverArrowView final : public UIView {
    VX_OBJECT(PopoverArrowView, UIView)
public:
    explicit PopoverArrowView(Passkey key)
        : UIView(key)
    {
    }
    static Ref<PopoverArrowView> init()
    {
        auto view = makeView<PopoverArrowView>(CGRectZero);
        view->setOpaque(false);
        view->setBackgroundColor(UIColor::clearColor());
        view->setUserInteractionEnabled(false);
        return view;
    }
    void setDirection(UIPopoverArrowDirection direction)
    {
        if (direction == m_direction)
            return;
        m_direction = direction;
        setNeedsDisplay();
    }
    void setFill(Ref<UIColor> fill)
    {
        if (fill->isEqual(m_fill.get()))
            return;
        m_fill = std::move(fill);
        setNeedsDisplay();
    }
    void drawRect(CGRect) override
    {
        auto [tip, left, right] = arrowTriangle(m_direction, bounds());
        auto c = UIGraphicsGetCurrentContext();
        m_fill->setFill();
        CGContextMoveToPoint(c, tip.x, tip.y);
        CGContextAddLineToPoint(c, left.x, left.y);
        CGContextAddLineToPoint(c, right.x, right.y);
        CGContextClosePath(c);
        CGContextFillPath(c);
    }

private:
    UIPopoverArrowDirection m_direction { UIPopoverArrowDirectionUnknown };
    Ref<UIColor> m_fill { UIColor::whiteColor() };
};

// Whether a view is drawn in perspective: its frame does not tell where it shows.
bool drawnInPerspective(const Ref<UIView>& view)
{
    const CATransform3D& t = view->layer()->transform();
    return t.m14 != 0 || t.m24 != 0 || t.m44 != 1;
}

// The background colour shown at `point` (in `view`'s coordinates): that of the frontmost view
// there with an opaque colour or a pattern, passing over views drawn in perspective. Null when
// none has one.
Ref<UIColor> backgroundAt(const Ref<UIView>& view, CGPoint point)
{
    if (view->isHidden() || view->alpha() <= 0 || !CGRectContainsPoint(view->bounds(), point))
        return nullptr;
    const auto& subviews = view->subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (drawnInPerspective(*it))
            continue;
        if (auto colour = backgroundAt(*it, (*it)->convertPointFromView(point, view)))
            return colour;
    }
    const auto& colour = view->backgroundColor();
    if (!colour)
        return nullptr;
    CGFloat red, green, blue, alpha = 0;
    if (colour->patternImage() || (colour->getRedGreenBlueAlpha(&red, &green, &blue, &alpha) && alpha >= 0.99f))
        return colour;
    return nullptr;
}

// Covers the window behind the panel and turns a touch on it into a user dismissal. Touches
// over passthrough views go through.
class PopoverCatcherView final : public UIView {
    VX_OBJECT(PopoverCatcherView, UIView)
public:
    explicit PopoverCatcherView(Passkey key)
        : UIView(key)
    {
    }
    static Ref<PopoverCatcherView> initWithFrame(CGRect frame, Ref<UIPopoverController> owner)
    {
        auto view = makeView<PopoverCatcherView>(frame);
        view->m_owner = std::move(owner);
        return view;
    }
    Ref<UIView> hitTest(CGPoint point, const Ref<UIEvent>& event) override
    {
        auto owner = m_owner;
        if (!owner || !pointInside(point, event))
            return nullptr;
        for (auto& passthrough : owner->passthroughViews()) {
            if (!passthrough || !passthrough->window())
                continue;
            CGPoint local = passthrough->convertPointFromView(point, self<UIView>());
            if (passthrough->pointInside(local, event))
                return nullptr;
        }
        return self<UIView>();
    }
    void touchesBegan(const UITouchSet&, const Ref<UIEvent>&) override
    {
        if (auto owner = m_owner)
            owner->userTouchedOutside();
    }
    void touchesMoved(const UITouchSet&, const Ref<UIEvent>&) override { }
    void touchesEnded(const UITouchSet&, const Ref<UIEvent>&) override { }
    const Ref<UIPopoverController>& owner() const { return m_owner; }

private:
    // The showing popover: the window holds this view and this view holds the popover, so a
    // popover lives while it shows and goes with its window.
    Ref<UIPopoverController> m_owner;
};

// The part of `area` that `band` (along one edge of `bounds`: the keyboard, the status bar)
// leaves free: the side away from the band, kept a margin from it. An empty (or null) band takes
// nothing.
CGRect areaClearOf(CGRect area, CGRect band, CGRect bounds)
{
    if (CGRectIsEmpty(band))
        return area;
    CGFloat minX = CGRectGetMinX(area), maxX = CGRectGetMaxX(area);
    CGFloat minY = CGRectGetMinY(area), maxY = CGRectGetMaxY(area);
    if (band.size.width < band.size.height) {
        if (CGRectGetMidX(band) > CGRectGetMidX(bounds))
            maxX = std::min(maxX, CGRectGetMinX(band) - kScreenMargin);
        else
            minX = std::max(minX, CGRectGetMaxX(band) + kScreenMargin);
    } else {
        if (CGRectGetMidY(band) > CGRectGetMidY(bounds))
            maxY = std::min(maxY, CGRectGetMinY(band) - kScreenMargin);
        else
            minY = std::max(minY, CGRectGetMaxY(band) + kScreenMargin);
    }
    return CGRectMake(minX, minY, std::max<CGFloat>(0, maxX - minX), std::max<CGFloat>(0, maxY - minY));
}

// A panel with too little room on the side of its anchor that its arrow gives: it keeps that
// side and its edge at the arrow, and gives up width (or height) at the far edge to end inside
// `area`, as long as enough of it stays; with less room there it is left as it is, to slide
// inside the area over its anchor.
CGRect keptOnItsSide(UIPopoverArrowDirection direction, CGRect frame, CGRect area)
{
    switch (direction) {
    case UIPopoverArrowDirectionUp:
        if (CGRectGetMaxY(area) - CGRectGetMinY(frame) >= kShortestKeptPanel)
            frame.size.height = std::min(frame.size.height, CGRectGetMaxY(area) - CGRectGetMinY(frame));
        break;
    case UIPopoverArrowDirectionDown:
        if (CGRectGetMaxY(frame) - CGRectGetMinY(area) >= kShortestKeptPanel) {
            CGFloat bottom = CGRectGetMaxY(frame);
            frame.size.height = std::min(frame.size.height, bottom - CGRectGetMinY(area));
            frame.origin.y = bottom - frame.size.height;
        }
        break;
    case UIPopoverArrowDirectionLeft:
        if (CGRectGetMaxX(area) - CGRectGetMinX(frame) >= kShortestKeptPanel)
            frame.size.width = std::min(frame.size.width, CGRectGetMaxX(area) - CGRectGetMinX(frame));
        break;
    default:
        if (CGRectGetMaxX(frame) - CGRectGetMinX(area) >= kShortestKeptPanel) {
            CGFloat right = CGRectGetMaxX(frame);
            frame.size.width = std::min(frame.size.width, right - CGRectGetMinX(area));
            frame.origin.x = right - frame.size.width;
        }
        break;
    }
    return frame;
}

} // namespace

// The interface as it stands in the upright window: turned about the window's middle for the
// status bar's orientation, and as tall and wide as the turn makes it. The popover lays itself
// out in the interface's coordinates, so that it turns with the screens it stands over.
class UIPopoverController::Interface {
public:
    explicit Interface(const Ref<UIWindow>& window)
        : m_window(window)
    {
        auto orientation = UIApplication::sharedApplication()->statusBarOrientation();
        bool sideways
            = orientation == UIInterfaceOrientationLandscapeLeft || orientation == UIInterfaceOrientationLandscapeRight;
        CGRect upright = window->bounds();
        m_bounds = CGRectMake(0, 0, sideways ? upright.size.height : upright.size.width,
            sideways ? upright.size.width : upright.size.height);
        m_angle = UIApplicationHost::interfaceRotationAngle(orientation);
        m_toWindow = CGAffineTransformMakeTranslation(-CGRectGetMidX(m_bounds), -CGRectGetMidY(m_bounds));
        m_toWindow = CGAffineTransformConcat(m_toWindow, CGAffineTransformMakeRotation(m_angle));
        m_toWindow = CGAffineTransformConcat(
            m_toWindow, CGAffineTransformMakeTranslation(CGRectGetMidX(upright), CGRectGetMidY(upright)));
    }
    CGRect bounds() const { return m_bounds; }
    // A rectangle of the window in the interface's coordinates.
    CGRect fromWindow(CGRect rect) const
    {
        return CGRectApplyAffineTransform(rect, CGAffineTransformInvert(m_toWindow));
    }
    // A band of the screen (the status bar, the keyboard) in the interface's coordinates; null
    // when there is none.
    CGRect fromScreen(CGRect rect) const
    {
        if (CGRectIsEmpty(rect))
            return CGRectNull;
        CGPoint origin = m_window->frame().origin;
        return fromWindow(CGRectOffset(rect, -origin.x, -origin.y));
    }
    // Shows `view`, a subview of the window, over `rect` of the interface, turned with it.
    void place(const Ref<UIView>& view, CGRect rect) const
    {
        CGPoint middle = CGPointApplyAffineTransform(CGPointMake(CGRectGetMidX(rect), CGRectGetMidY(rect)), m_toWindow);
        view->setTransform(CGAffineTransformMakeRotation(m_angle));
        view->setFrame(CGRectMake(
            middle.x - rect.size.width / 2, middle.y - rect.size.height / 2, rect.size.width, rect.size.height));
    }

private:
    Ref<UIWindow> m_window;
    CGRect m_bounds {};
    CGFloat m_angle { 0 };
    CGAffineTransform m_toWindow {};
};

Ref<UIPopoverController> UIPopoverController::initWithContentViewController(const Ref<UIViewController>& content)
{
    auto popover = make<UIPopoverController>();
    popover->m_content = content;
    return popover;
}

void UIPopoverController::setContentViewControllerAnimated(const Ref<UIViewController>& content, bool)
{
    if (content == m_content)
        return;
    auto old = m_content;
    if (m_visible && old) {
        old->beginAppearanceTransition(false, false);
        old->view()->removeFromSuperview();
        old->endAppearanceTransition();
    }
    m_content = content;
    if (m_visible && content) {
        showContent();
        content->beginAppearanceTransition(true, false);
        content->endAppearanceTransition();
        // The content has set its colours up by now; the arrow takes them.
        place();
    }
}

void UIPopoverController::showContent()
{
    // The content goes into the panel, sized and laid out, before it hears that it will appear:
    // what it sets up then (a navigation bar's place, a table's inset below it) sees the panel,
    // which has no status bar above it. It hears of the appearance from the popover alone.
    auto content = m_content->view();
    UIView::performWithoutAppearanceForwarding([&] { m_panel->addSubview(content); });
    place();
    m_panel->layoutIfNeeded();
}

CGSize UIPopoverController::popoverContentSize() const
{
    if (m_contentSize.width > 0 && m_contentSize.height > 0)
        return m_contentSize;
    if (m_content) {
        CGSize preferred = m_content->preferredContentSize();
        if (preferred.width > 0 && preferred.height > 0)
            return preferred;
    }
    return CGSizeMake(320, 480);
}

void UIPopoverController::setPopoverLayoutMargins(UIEdgeInsets margins)
{
    m_layoutMargins = margins;
    if (m_visible)
        place();
}

void UIPopoverController::setPopoverContentSizeAnimated(CGSize size, bool)
{
    m_contentSize = size;
    if (m_visible)
        place();
}

CGRect UIPopoverController::popoverFrame() const
{
    return m_visible && m_panel ? m_panel->frame() : CGRectZero;
}

CGRect UIPopoverController::anchorRectInWindow() const
{
    auto anchor = m_anchorView.lock();
    if (!m_visible || !anchor || !anchor->window())
        return CGRectNull;
    return anchor->convertRectToView(m_anchorRect, nullptr);
}

std::vector<Ref<UIPopoverController>> UIPopoverController::visiblePopoversInWindow(const Ref<UIWindow>& window)
{
    std::vector<Ref<UIPopoverController>> popovers;
    if (!window)
        return popovers;
    for (const auto& subview : window->subviews()) {
        if (auto catcher = std::dynamic_pointer_cast<PopoverCatcherView>(subview);
            catcher && catcher->owner() && catcher->owner()->isPopoverVisible())
            popovers.push_back(catcher->owner());
    }
    return popovers;
}

void UIPopoverController::place()
{
    auto anchor = m_anchorView.lock();
    auto window = anchor ? anchor->window() : nullptr;
    if (!window || !m_panel)
        return;
    // The panel is laid out in the interface's coordinates and shown turned with it.
    Interface interface(window);
    CGRect target = interface.fromWindow(anchor->convertRectToView(m_anchorRect, window));
    // Panels keep their margins from the interface's edges and stay clear of the status bar.
    CGRect area = areaClearOf(UIEdgeInsetsInsetRect(interface.bounds(), m_layoutMargins),
        interface.fromScreen(UIApplication::sharedApplication()->statusBarFrame()), interface.bounds());
    CGSize size = popoverContentSize();
    struct Option {
        UIPopoverArrowDirection direction;
        CGRect frame;
    };
    // The arrow points up when the panel hangs below the target, and so on.
    const Option options[] = {
        { UIPopoverArrowDirectionUp,
            CGRectMake(CGRectGetMidX(target) - size.width / 2, CGRectGetMaxY(target) + kArrowLength, size.width,
                size.height) },
        { UIPopoverArrowDirectionDown,
            CGRectMake(CGRectGetMidX(target) - size.width / 2, CGRectGetMinY(target) - kArrowLength - size.height,
                size.width, size.height) },
        { UIPopoverArrowDirectionLeft,
            CGRectMake(CGRectGetMaxX(target) + kArrowLength, CGRectGetMidY(target) - size.height / 2, size.width,
                size.height) },
        { UIPopoverArrowDirectionRight,
            CGRectMake(CGRectGetMinX(target) - kArrowLength - size.width, CGRectGetMidY(target) - size.height / 2,
                size.width, size.height) },
    };
    auto fits = [&](const Option& o) {
        // Sliding along the arrow's side is allowed; the panel must fit across it.
        bool vertical = o.direction == UIPopoverArrowDirectionUp || o.direction == UIPopoverArrowDirectionDown;
        return vertical ? (o.frame.origin.y >= area.origin.y && CGRectGetMaxY(o.frame) <= CGRectGetMaxY(area))
                        : (o.frame.origin.x >= area.origin.x && CGRectGetMaxX(o.frame) <= CGRectGetMaxX(area));
    };
    const Option* chosen = nullptr;
    for (const auto& o : options) {
        if ((m_permitted & o.direction) && fits(o)) {
            chosen = &o;
            break;
        }
    }
    bool fitting = chosen != nullptr;
    if (!chosen) {
        for (const auto& o : options) {
            if (m_permitted & o.direction) {
                chosen = &o;
                break;
            }
        }
    }
    if (!chosen)
        chosen = &options[0];
    CGRect frame = chosen->frame;
    if (!fitting)
        frame = keptOnItsSide(chosen->direction, frame, area);
    // The keyboard does not change the side the panel opens on; the panel slides clear of it,
    // and is shortened (or narrowed) when it cannot fit beside it otherwise.
    CGRect free = UIKeyboard::isVisible()
        ? areaClearOf(area, interface.fromScreen(UIKeyboard::frame()), interface.bounds())
        : area;
    if (UIKeyboard::isVisible()) {
        // A panel hanging below its anchor (or standing above it) keeps its edge at the arrow and
        // gives up height at the far edge, as long as enough of it stays above the keys; sliding
        // it would take it over its anchor and lose the arrow.
        if (chosen->direction == UIPopoverArrowDirectionUp && CGRectGetMinY(frame) >= CGRectGetMinY(free)
            && CGRectGetMaxY(free) - CGRectGetMinY(frame) >= kShortestKeptPanel)
            frame.size.height = std::min(frame.size.height, CGRectGetMaxY(free) - CGRectGetMinY(frame));
        if (chosen->direction == UIPopoverArrowDirectionDown && CGRectGetMaxY(frame) <= CGRectGetMaxY(free)
            && CGRectGetMaxY(frame) - CGRectGetMinY(free) >= kShortestKeptPanel) {
            CGFloat bottom = CGRectGetMaxY(frame);
            frame.size.height = std::min(frame.size.height, bottom - CGRectGetMinY(free));
            frame.origin.y = bottom - frame.size.height;
        }
        frame.size.width = std::min(frame.size.width, free.size.width);
        frame.size.height = std::min(frame.size.height, free.size.height);
    }
    frame.origin.x
        = std::clamp(frame.origin.x, free.origin.x, std::max(free.origin.x, CGRectGetMaxX(free) - frame.size.width));
    frame.origin.y
        = std::clamp(frame.origin.y, free.origin.y, std::max(free.origin.y, CGRectGetMaxY(free) - frame.size.height));
    m_arrowDirection = chosen->direction;
    interface.place(m_panel, frame);
    if (m_content)
        m_content->view()->setFrame(m_panel->bounds());
    placeArrow(interface, target, frame);
}

void UIPopoverController::placeArrow(const Interface& interface, CGRect target, CGRect panel)
{
    if (!m_arrow)
        return;
    bool vertical = m_arrowDirection == UIPopoverArrowDirectionUp || m_arrowDirection == UIPopoverArrowDirectionDown;
    // The arrow sits on the anchor's middle line, moved clear of the panel's rounded corners when
    // the anchor is near one; an anchor wholly beyond the panel's side gets none.
    CGFloat sideStart = vertical ? CGRectGetMinX(panel) : CGRectGetMinY(panel);
    CGFloat sideEnd = vertical ? CGRectGetMaxX(panel) : CGRectGetMaxY(panel);
    CGFloat targetStart = vertical ? CGRectGetMinX(target) : CGRectGetMinY(target);
    CGFloat targetEnd = vertical ? CGRectGetMaxX(target) : CGRectGetMaxY(target);
    CGFloat inset = kPanelCornerRadius + kArrowBase / 2;
    CGFloat middle
        = std::clamp((targetStart + targetEnd) / 2, sideStart + inset, std::max(sideStart + inset, sideEnd - inset));
    // The gap between the panel and the anchor, the arrow's frame in it, and the point just inside
    // the panel where the two join.
    CGFloat gap = 0;
    CGRect frame;
    CGPoint join;
    switch (m_arrowDirection) {
    case UIPopoverArrowDirectionUp:
        gap = CGRectGetMinY(panel) - CGRectGetMaxY(target);
        frame = CGRectMake(middle - kArrowBase / 2, CGRectGetMinY(panel) - kArrowLength, kArrowBase, kArrowLength);
        join = CGPointMake(middle, CGRectGetMinY(panel) + 1);
        break;
    case UIPopoverArrowDirectionDown:
        gap = CGRectGetMinY(target) - CGRectGetMaxY(panel);
        frame = CGRectMake(middle - kArrowBase / 2, CGRectGetMaxY(panel), kArrowBase, kArrowLength);
        join = CGPointMake(middle, CGRectGetMaxY(panel) - 1);
        break;
    case UIPopoverArrowDirectionLeft:
        gap = CGRectGetMinX(panel) - CGRectGetMaxX(target);
        frame = CGRectMake(CGRectGetMinX(panel) - kArrowLength, middle - kArrowBase / 2, kArrowLength, kArrowBase);
        join = CGPointMake(CGRectGetMinX(panel) + 1, middle);
        break;
    default:
        gap = CGRectGetMinX(target) - CGRectGetMaxX(panel);
        frame = CGRectMake(CGRectGetMaxX(panel), middle - kArrowBase / 2, kArrowLength, kArrowBase);
        join = CGPointMake(CGRectGetMaxX(panel) - 1, middle);
        break;
    }
    if (std::abs(gap - kArrowLength) > 0.5f || targetEnd <= sideStart || targetStart >= sideEnd) {
        m_arrow->setHidden(true);
        placeShadow(interface, panel, CGRectNull);
        return;
    }
    // The arrow takes the colour of the panel where it joins it, so the two read as one shape.
    auto fill = backgroundAt(m_panel, CGPointMake(join.x - panel.origin.x, join.y - panel.origin.y));
    auto* arrow = static_cast<PopoverArrowView*>(m_arrow.get());
    arrow->setDirection(m_arrowDirection);
    arrow->setFill(fill ? fill : UIColor::whiteColor());
    interface.place(m_arrow, frame);
    m_arrow->setHidden(false);
    placeShadow(interface, panel, frame);
}

void UIPopoverController::placeShadow(const Interface& interface, CGRect panel, CGRect arrow)
{
    if (!m_shadow)
        return;
    // The shadow's outline is the panel's rounded rect and the arrow's triangle; the shape it
    // fills lies under them, so only the soft shadow around them shows.
    interface.place(m_shadow, panel);
    auto outline = CGPathCreateMutable();
    CGPathAddRoundedRect(outline, nullptr, CGRectMake(0, 0, panel.size.width, panel.size.height), kPanelCornerRadius,
        kPanelCornerRadius);
    if (!CGRectIsNull(arrow)) {
        auto [tip, left, right]
            = arrowTriangle(m_arrowDirection, CGRectOffset(arrow, -panel.origin.x, -panel.origin.y));
        CGPathMoveToPoint(outline, nullptr, tip.x, tip.y);
        CGPathAddLineToPoint(outline, nullptr, left.x, left.y);
        CGPathAddLineToPoint(outline, nullptr, right.x, right.y);
        CGPathCloseSubpath(outline);
    }
    m_shadow->layer()->setShadowPath(outline);
}

void UIPopoverController::presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
    CGRect rect, const Ref<UIView>& view, UIPopoverArrowDirection directions, bool animated)
{
    if (!view || !view->window() || !m_content)
        return;
    m_anchorRect = rect;
    m_anchorView = view;
    m_permitted = directions ? directions : UIPopoverArrowDirectionAny;
    auto window = view->window();
    if (m_visible) {
        // Presenting again moves the panel.
        place();
        return;
    }
    m_visible = true;
    auto center = NSNotificationCenter::defaultCenter();
    for (const char* name : { UIKeyboardWillShowNotification, UIKeyboardWillHideNotification })
        center->addObserver(
            self<UIPopoverController>(), &UIPopoverController::keyboardWillMove, std::string(name), nullptr);
    center->addObserver(self<UIPopoverController>(), &UIPopoverController::interfaceDidTurn,
        std::string(UIApplicationHostInterfaceDidTurnNotification), nullptr);
    auto catcher = PopoverCatcherView::initWithFrame(window->bounds(), self<UIPopoverController>());
    catcher->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_catcher = catcher;
    m_panel = UIView::initWithFrame(CGRectZero);
    m_panel->setBackgroundColor(UIColor::whiteColor());
    m_panel->setClipsToBounds(true);
    m_panel->layer()->setCornerRadius(kPanelCornerRadius);
    m_arrow = PopoverArrowView::init();
    m_shadow = UIView::initWithFrame(CGRectZero);
    m_shadow->setUserInteractionEnabled(false);
    m_shadow->setOpaque(false);
    m_shadow->layer()->setShadowColor(CGColorCreateGenericRGB(0, 0, 0, 1));
    m_shadow->layer()->setShadowOpacity(kShadowOpacity);
    m_shadow->layer()->setShadowRadius(kShadowRadius);
    m_shadow->layer()->setShadowOffset(CGSizeMake(0, 0));
    window->addSubview(catcher);
    window->addSubview(m_shadow);
    window->addSubview(m_panel);
    window->addSubview(m_arrow);
    showContent();
    m_content->beginAppearanceTransition(true, animated);
    // The content has laid itself out and set its colours up by now; the arrow takes them.
    place();
    auto content = m_content;
    UIViewController::finishTransition(animated, [content] { content->endAppearanceTransition(); });
}

void UIPopoverController::keyboardWillMove(const Ref<NSNotification>&)
{
    if (m_visible)
        place();
}

void UIPopoverController::interfaceDidTurn(const Ref<NSNotification>&)
{
    // The panel turns with the interface and stands again beside its anchor, wherever the turn
    // has moved that; the delegate may name another place for the anchor first.
    if (!m_visible)
        return;
    auto self_ = self<UIPopoverController>();
    if (auto* d = delegate()) {
        CGRect rect = m_anchorRect;
        Ref<UIView> view = m_anchorView.lock();
        d->popoverControllerWillRepositionPopoverToRectInView(self_, rect, view);
        if (view && view->window()) {
            m_anchorRect = rect;
            m_anchorView = view;
        }
    }
    if (m_visible)
        place();
}

namespace {

// Dismisses what `controller` or any controller inside it has presented.
void dismissPresentedWithin(const Ref<UIViewController>& controller, bool animated)
{
    for (const auto& child : controller->childViewControllers())
        dismissPresentedWithin(child, animated);
    if (controller->presentedViewController())
        controller->dismissViewControllerAnimatedCompletion(animated, nullptr);
}

} // namespace

void UIPopoverController::dismissPopoverAnimated(bool animated)
{
    dismiss(animated, nullptr);
}

void UIPopoverController::dismiss(bool animated, std::function<void()> then)
{
    if (!m_visible)
        return;
    m_visible = false;
    auto self_ = self<UIPopoverController>();
    NSNotificationCenter::defaultCenter()->removeObserver(self_);
    auto content = m_content;
    // A screen the content presented goes with it: left behind, it would stand in the window with
    // nothing to reach it by, and turn no more with the interface.
    if (content)
        dismissPresentedWithin(content, animated);
    // So do the sheets shown from the content.
    if (content && content->isViewLoaded())
        UIActionSheet::cancelSheetsCoveredBy(content->view(), nullptr);
    if (content)
        content->beginAppearanceTransition(false, animated);
    UIViewController::finishTransition(animated, [self_, content, then = std::move(then)] {
        // So does one presented while the popover was closing, its content still in reach.
        if (content)
            dismissPresentedWithin(content, false);
        if (content && content->isViewLoaded())
            content->view()->removeFromSuperview();
        if (self_->m_panel)
            self_->m_panel->removeFromSuperview();
        if (auto catcher = self_->m_catcher.lock())
            catcher->removeFromSuperview();
        if (self_->m_arrow)
            self_->m_arrow->removeFromSuperview();
        if (self_->m_shadow)
            self_->m_shadow->removeFromSuperview();
        self_->m_arrow = nullptr;
        self_->m_shadow = nullptr;
        self_->m_panel = nullptr;
        self_->m_catcher.reset();
        if (content)
            content->endAppearanceTransition();
        if (then)
            then();
    });
}

void UIPopoverController::userTouchedOutside()
{
    auto self_ = self<UIPopoverController>();
    if (!m_visible)
        return;
    if (auto* d = delegate(); d && !d->popoverControllerShouldDismissPopover(self_))
        return;
    dismissPopoverForUserAnimated(true);
}

void UIPopoverController::dismissPopoverForUserAnimated(bool animated)
{
    auto self_ = self<UIPopoverController>();
    dismiss(animated, [self_] {
        if (auto* d = self_->delegate())
            d->popoverControllerDidDismissPopover(self_);
    });
}

VX_REGISTER_CLASS(UIPopoverController);
