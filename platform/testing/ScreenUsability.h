#pragma once

// For test programs that link UIKit: checks a window the way a person uses a screen, control by
// control.

#include "graphics/CGGeometry.h"
#include "uikit/UIApplication.h"
#include "uikit/UIButton.h"
#include "uikit/UICollectionViewCell.h"
#include "uikit/UIControl.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UIScrollView.h"
#include "uikit/UISegmentedControl.h"
#include "uikit/UITableViewCell.h"
#include "uikit/UITextField.h"
#include "uikit/UITextView.h"
#include "uikit/UIToolbar.h"
#include "uikit/UIView.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// Walks a window's views and collects the controls a user taps or reads (buttons, segments,
// text fields and editable text views, switches, steppers and other controls, bar items, table
// rows and collection cells) that are showing: not hidden, not see-through, not cut away by a
// clipping ancestor, and part of the screen in front (the views painted from the last view that
// covers the whole window and takes touches, such as a screen's root view, a sheet's dimming or
// a popover's outside-touch catcher; what lies behind that is another screen, not this one).
//
// Each control must lie inside the window, must not be cut off by a clipping ancestor (a
// popover's panel, a container), and must be reachable: a tap at its centre and near each of its
// corners must reach the control or a view inside it, with no other view, the status bar or the
// keyboard on top. A control inside a scroll view is judged by what scrolling can show: one that
// lies (even partly) outside the scroll view's clear area (its bounds less the content inset,
// where the bars are, and less the keyboard) counts as reachable when some content offset in the
// scrollable range brings it wholly into that area, and is an offender when none does. A control
// that takes no touches (user interaction off in its chain) may let a tap through to the views
// it stands on, but nothing may lie on top of it.
//
// Main thread only; the window should be laid out (run the main run loop first).
namespace ScreenUsability {

struct Offender {
    std::string screen;
    std::string orientation;
    // The control's class and its title or text, e.g. `UIButton "Save"`.
    std::string control;
    // Where it lies, in window coordinates.
    CGRect frame {};
    // What is wrong, e.g. `covered at its centre by UINavigationBar (its UILabel "Alerts")`.
    std::string problem;
    // The control, and whether it is only the keyboard that lies over it (a caller looking at a
    // field being edited may let the keyboard cover the rest of the screen, which the user can
    // put away).
    Ref<UIView> view;
    bool underKeyboard = false;
};

struct Findings {
    // Every showing control of the screen in front, each segment of a segmented control counted.
    size_t controls = 0;
    std::vector<Offender> offenders;
};

namespace detail {

inline std::string inQuotes(const std::string& text)
{
    std::string shown = text.size() > 40 ? text.substr(0, 40) + "..." : text;
    return shown.empty() ? std::string() : " \"" + shown + "\"";
}

// The first label text inside `view`, in painting order.
inline std::string firstLabelText(const Ref<UIView>& view)
{
    if (auto label = std::dynamic_pointer_cast<UILabel>(view); label && !label->text().empty())
        return label->text();
    for (const auto& subview : view->subviews()) {
        std::string text = firstLabelText(subview);
        if (!text.empty())
            return text;
    }
    return {};
}

// The class and the words a user sees on a view, for messages.
inline std::string describeView(const Ref<UIView>& view)
{
    std::string text;
    if (auto button = std::dynamic_pointer_cast<UIButton>(view))
        text = button->currentTitle();
    else if (auto field = std::dynamic_pointer_cast<UITextField>(view))
        text = field->text().empty() ? field->placeholder() : field->text();
    else if (auto textView = std::dynamic_pointer_cast<UITextView>(view))
        text = textView->text();
    else if (auto cell = std::dynamic_pointer_cast<UITableViewCell>(view))
        text = cell->textLabel() && !cell->textLabel()->text().empty() ? cell->textLabel()->text()
                                                                       : firstLabelText(view);
    if (text.empty() && !std::dynamic_pointer_cast<UITextField>(view) && !std::dynamic_pointer_cast<UITextView>(view))
        text = firstLabelText(view);
    return view->className() + inQuotes(text);
}

inline std::string describeRect(CGRect r)
{
    char text[96];
    std::snprintf(text, sizeof text, "{%g, %g, %g, %g}", double(r.origin.x), double(r.origin.y), double(r.size.width),
        double(r.size.height));
    return text;
}

inline CGRect frameInWindow(const Ref<UIView>& view)
{
    return view->convertRectToView(view->bounds(), nullptr);
}

inline CGRect clearArea(const Ref<UIScrollView>& scroll, CGRect keyboard);

// One control, or one segment of a segmented control, found showing.
struct Candidate {
    Ref<UIView> view;
    std::string name;
    // The control (or segment) in its own view's bounds space, and in window coordinates.
    CGRect local {};
    CGRect frame {};
    // What its clipping ancestors leave of the window, and the innermost of them.
    CGRect clip {};
    Ref<UIView> clipper;
    // The nearest scroll view it scrolls in, if any.
    Ref<UIScrollView> scroller;
    size_t order = 0;
    bool takesTouches = true;
};

class Walk {
public:
    explicit Walk(const Ref<UIWindow>& window)
        : m_window(window)
    {
        visit(window, window->bounds(), nullptr, nullptr, true);
    }

    std::vector<Candidate>& candidates() { return m_candidates; }
    // Whether the candidate is part of the screen in front and not cut away entirely.
    bool isShowing(const Candidate& candidate) const
    {
        if (m_front && candidate.order < m_frontOrder && !candidate.view->isDescendantOfView(m_front))
            return false;
        return showsAnything(CGRectIntersection(candidate.frame, candidate.clip));
    }
    // Whether a view's shown part is more than a sliver: in a turned interface two edges that
    // meet (a refresh control's and its table's top) agree only to a ten-thousandth of a point.
    static bool showsAnything(CGRect shown)
    {
        return !CGRectIsNull(shown) && shown.size.width > 0.5f && shown.size.height > 0.5f;
    }
    const Ref<UIView>& front() const { return m_front; }
    size_t frontOrder() const { return m_frontOrder; }
    std::optional<size_t> orderOf(const Ref<UIView>& view) const
    {
        auto found = m_order.find(view.get());
        if (found == m_order.end())
            return std::nullopt;
        return found->second;
    }

private:
    static bool isControl(const Ref<UIView>& view)
    {
        if (auto textView = std::dynamic_pointer_cast<UITextView>(view))
            return textView->isEditable();
        return std::dynamic_pointer_cast<UIControl>(view) || std::dynamic_pointer_cast<UITableViewCell>(view)
            || std::dynamic_pointer_cast<UICollectionViewCell>(view);
    }
    // Rows and cells hold controls of their own; other controls are looked at whole.
    static bool holdsControls(const Ref<UIView>& view)
    {
        return !std::dynamic_pointer_cast<UIControl>(view) && !std::dynamic_pointer_cast<UITextView>(view);
    }

    void visit(const Ref<UIView>& view, CGRect clip, const Ref<UIView>& clipper, const Ref<UIScrollView>& scroller,
        bool takesTouches)
    {
        if (view->isHidden() || view->alpha() < 0.01f)
            return;
        size_t order = m_order.size();
        m_order[view.get()] = order;
        takesTouches = takesTouches && view->isUserInteractionEnabled();
        CGRect frame = frameInWindow(view);
        CGRect bounds = view->bounds();
        if (takesTouches && CGRectContainsRect(frame, CGRectInset(m_window->bounds(), 0.5f, 0.5f))
            && view->hitTest(CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds)), nullptr)) {
            m_front = view;
            m_frontOrder = order;
        }
        if (isControl(view) && !CGRectIsEmpty(bounds))
            collect(view, clip, clipper, scroller, takesTouches, order);
        if (!holdsControls(view))
            return;
        if (view->clipsToBounds() && view != m_window) {
            clip = CGRectIntersection(clip, frame);
            if (CGRectIsNull(clip))
                clip = CGRectZero;
        }
        Ref<UIView> innerClipper = view->clipsToBounds() ? view : clipper;
        Ref<UIScrollView> innerScroller = scroller;
        if (auto scroll = std::dynamic_pointer_cast<UIScrollView>(view); scroll && scroll->isScrollEnabled())
            innerScroller = scroll;
        for (const auto& subview : view->subviews())
            visit(subview, clip, innerClipper, innerScroller, takesTouches);
    }

    void collect(const Ref<UIView>& view, CGRect clip, const Ref<UIView>& clipper, const Ref<UIScrollView>& scroller,
        bool takesTouches, size_t order)
    {
        auto add = [&](CGRect local, std::string name) {
            Candidate candidate;
            candidate.view = view;
            candidate.name = std::move(name);
            candidate.local = local;
            candidate.frame = view->convertRectToView(local, nullptr);
            candidate.clip = clip;
            candidate.clipper = clipper;
            candidate.scroller = scroller;
            candidate.order = order;
            candidate.takesTouches = takesTouches;
            m_candidates.push_back(std::move(candidate));
        };
        // A disabled control lets touches through to what it stands on.
        if (auto control = std::dynamic_pointer_cast<UIControl>(view); control && !control->isEnabled())
            takesTouches = false;
        auto segmented = std::dynamic_pointer_cast<UISegmentedControl>(view);
        if (!segmented) {
            // A scrolling input (a text view) is used where its content shows: clear of its
            // inset, which a bar may lie over.
            CGRect local = view->bounds();
            if (auto scroll = std::dynamic_pointer_cast<UIScrollView>(view))
                local = clearArea(scroll, CGRectNull);
            add(local, describeView(view));
            return;
        }
        auto spans = segmented->segmentSpans();
        CGRect bounds = view->bounds();
        for (size_t i = 0; i < spans.size(); ++i) {
            std::string title = segmented->titleForSegmentAtIndex(int32_t(i));
            add(CGRectMake(bounds.origin.x + spans[i].first, bounds.origin.y, spans[i].second, bounds.size.height),
                view->className() + " segment " + std::to_string(i) + inQuotes(title));
        }
    }

    Ref<UIWindow> m_window;
    std::vector<Candidate> m_candidates;
    std::unordered_map<const UIView*, size_t> m_order;
    Ref<UIView> m_front;
    size_t m_frontOrder = 0;
};

// Whether `view` is a showing popover's panel: a view of the window laid over the view that
// catches the touches outside the popover.
inline bool isPopoverPanel(const Ref<UIView>& view)
{
    auto window = view->superview();
    if (!window || window != view->window())
        return false;
    bool overCatcher = false;
    for (const auto& sibling : window->subviews()) {
        if (sibling == view)
            return overCatcher;
        if (sibling->className() == "PopoverCatcherView")
            overCatcher = true;
    }
    return false;
}

// The outermost ancestor of `hit` (or `hit` itself) that does not hold `control`: the thing
// lying over the control, such as a bar, rather than a label inside it.
inline Ref<UIView> coveringView(const Ref<UIView>& hit, const Ref<UIView>& control)
{
    Ref<UIView> cover = hit;
    for (auto up = hit->superview(); up && !control->isDescendantOfView(up); up = up->superview())
        cover = up;
    return cover;
}

// Whether content offsets in the scroll view's range can bring `rect` (in its bounds space)
// wholly into its clear area, which is its bounds less the content inset and less `keyboard`
// (the part of its bounds the keyboard covers, CGRectNull for none).
inline bool scrollsIntoView(const Ref<UIScrollView>& scroll, CGRect rect, CGRect keyboard)
{
    CGRect bounds = scroll->bounds();
    UIEdgeInsets inset = scroll->contentInset();
    CGSize content = scroll->contentSize();
    // Along one axis: the band [low, high) of a view `length` long, at offset `offset`, must
    // hold [start, end); the offset may go from -insetLow to content + insetHigh - length.
    auto fits = [](CGFloat start, CGFloat end, CGFloat length, CGFloat contentLength, CGFloat insetLow,
                    CGFloat insetHigh, CGFloat coveredHigh) {
        CGFloat least = -insetLow;
        CGFloat most = std::max(least, contentLength + insetHigh - length);
        CGFloat lowest = std::max(least, end - length + insetHigh + coveredHigh);
        CGFloat highest = std::min(most, start - insetLow);
        return lowest <= highest + 0.5f;
    };
    CGFloat keyboardHigh = 0;
    if (!CGRectIsEmpty(keyboard))
        keyboardHigh = std::max<CGFloat>(0, CGRectGetMaxY(bounds) - CGRectGetMinY(keyboard));
    return fits(CGRectGetMinY(rect), CGRectGetMaxY(rect), bounds.size.height, content.height, inset.top, inset.bottom,
               keyboardHigh)
        && fits(CGRectGetMinX(rect), CGRectGetMaxX(rect), bounds.size.width, content.width, inset.left, inset.right, 0);
}

// The scroll view's clear area in its bounds space: its bounds less the content inset and
// less what the keyboard covers of it from below.
inline CGRect clearArea(const Ref<UIScrollView>& scroll, CGRect keyboard)
{
    CGRect bounds = scroll->bounds();
    UIEdgeInsets inset = scroll->contentInset();
    CGRect clear = CGRectMake(bounds.origin.x + inset.left, bounds.origin.y + inset.top,
        bounds.size.width - inset.left - inset.right, bounds.size.height - inset.top - inset.bottom);
    if (!CGRectIsEmpty(keyboard))
        clear.size.height = std::min(clear.size.height, CGRectGetMinY(keyboard) - clear.origin.y);
    return clear;
}

} // namespace detail

// Checks every showing control of the window's screen in front; `screen` and `orientation` name
// the screen in the offenders.
inline Findings check(const Ref<UIWindow>& window, const std::string& screen, const std::string& orientation)
{
    using namespace detail;
    Findings findings;
    if (!window)
        return findings;
    Walk walk(window);
    CGRect windowBounds = window->bounds();
    // The keyboard and the status bar are placed in screen coordinates.
    CGRect windowFrame = window->frame();
    CGRect keyboard = UIKeyboard::isVisible()
        ? CGRectOffset(UIKeyboard::frame(), -windowFrame.origin.x, -windowFrame.origin.y)
        : CGRectNull;
    CGRect statusBar = CGRectNull;
    if (auto application = UIApplication::sharedApplication(); application && !application->isStatusBarHidden()) {
        CGRect bar = application->statusBarFrame();
        if (!CGRectIsEmpty(bar))
            statusBar = CGRectOffset(bar, -windowFrame.origin.x, -windowFrame.origin.y);
    }

    for (const auto& candidate : walk.candidates()) {
        if (!walk.isShowing(candidate))
            continue;
        CGRect shown = CGRectIntersection(candidate.frame, candidate.clip);
        ++findings.controls;
        auto report = [&](const std::string& problem, bool underKeyboard = false) {
            findings.offenders.push_back(
                { screen, orientation, candidate.name, candidate.frame, problem, candidate.view, underKeyboard });
        };

        // In a scroll view, what lies outside its clear area is judged by whether scrolling can
        // bring it in.
        if (const auto& scroll = candidate.scroller) {
            CGRect inScroll = candidate.view->convertRectToView(candidate.local, scroll);
            CGRect keyboardInScroll = CGRectNull;
            if (!CGRectIsNull(keyboard)) {
                keyboardInScroll = CGRectIntersection(scroll->convertRectFromView(keyboard, nullptr), scroll->bounds());
            }
            CGRect clear = clearArea(scroll, keyboardInScroll);
            if (!CGRectContainsRect(CGRectInset(clear, -0.5f, -0.5f), inScroll)) {
                if (!scrollsIntoView(scroll, inScroll, keyboardInScroll))
                    report("out of reach: no scrolling of its " + scroll->className()
                        + " brings it clear of the bars and the keyboard");
                continue;
            }
        }

        if (!CGRectContainsRect(CGRectInset(windowBounds, -0.5f, -0.5f), candidate.frame)) {
            report("reaches outside the screen " + describeRect(windowBounds));
            continue;
        }
        if (!CGRectContainsRect(CGRectInset(shown, -0.5f, -0.5f), candidate.frame)) {
            std::string clipper = !candidate.clipper ? "the window"
                : isPopoverPanel(candidate.clipper)  ? "its popover"
                                                     : describeView(candidate.clipper);
            report("cut off by " + clipper + " at " + describeRect(candidate.clip));
            continue;
        }

        // A tap at the centre and near each corner.
        CGRect frame = candidate.frame;
        CGFloat dx = std::min<CGFloat>(3, frame.size.width / 4), dy = std::min<CGFloat>(3, frame.size.height / 4);
        struct Spot {
            const char* name;
            CGPoint at;
        } spots[] = {
            { "centre", CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)) },
            { "top-left corner", CGPointMake(CGRectGetMinX(frame) + dx, CGRectGetMinY(frame) + dy) },
            { "top-right corner", CGPointMake(CGRectGetMaxX(frame) - dx, CGRectGetMinY(frame) + dy) },
            { "bottom-left corner", CGPointMake(CGRectGetMinX(frame) + dx, CGRectGetMaxY(frame) - dy) },
            { "bottom-right corner", CGPointMake(CGRectGetMaxX(frame) - dx, CGRectGetMaxY(frame) - dy) },
        };
        for (const auto& spot : spots) {
            std::string where = std::string(" at its ") + spot.name;
            if (!CGRectIsNull(keyboard) && CGRectContainsPoint(keyboard, spot.at)) {
                report("covered" + where + " by the keyboard " + describeRect(keyboard), true);
                break;
            }
            if (!CGRectIsNull(statusBar) && CGRectContainsPoint(statusBar, spot.at)) {
                report("covered" + where + " by the status bar " + describeRect(statusBar));
                break;
            }
            auto hit = window->hitTest(spot.at, nullptr);
            if (hit && (hit == candidate.view || hit->isDescendantOfView(candidate.view)))
                continue;
            auto hitOrder = hit ? walk.orderOf(hit) : std::nullopt;
            bool beneath = hit && hitOrder && *hitOrder < candidate.order;
            if (beneath && !candidate.takesTouches)
                continue;
            if (!hit) {
                report("a tap" + where + " reaches nothing");
                break;
            }
            auto cover = coveringView(hit, candidate.view);
            std::string what = describeView(cover);
            if (cover != hit)
                what += " (its " + describeView(hit) + ")";
            report((beneath ? "a tap" + where + " goes past it to " : "covered" + where + " by ") + what + " at "
                + describeRect(frameInWindow(cover)));
            break;
        }
    }
    return findings;
}

// Whether the label's text does not fit its bounds as the label lays it out: a single line
// wider than the label (after any shrinking to fit), lines taller than the label, or more lines
// than it shows. Such text is drawn cut off, with an ellipsis where the line break mode
// truncates. The lines' height is the label's fitting size: a label's text rect may reach past
// its text (one drawing with a flipped text matrix answers a rect down to its bounds' bottom).
inline bool textIsCutOff(const Ref<UILabel>& label)
{
    CGRect bounds = label->bounds();
    if (label->text().empty() || CGRectIsEmpty(bounds))
        return false;
    if (label->numberOfLines() == 1) {
        CGRect oneLine = label->textRectForBoundsLimitedToNumberOfLines(CGRectMake(0, 0, 1e6f, 1e6f), 1);
        return oneLine.size.width > bounds.size.width + 0.5f;
    }
    if (label->sizeThatFits(CGSizeMake(bounds.size.width, 0)).height > bounds.size.height + 0.5f)
        return true;
    if (label->numberOfLines() == 0)
        return false;
    CGRect tall = CGRectMake(0, 0, bounds.size.width, 1e6f);
    return label->textRectForBoundsLimitedToNumberOfLines(tall, 0).size.height
        > label->textRectForBoundsLimitedToNumberOfLines(tall, label->numberOfLines()).size.height + 0.5f;
}

// The showing labels of the window's screen in front (those painted from the view check() takes
// for its front on, not hidden, see-through or cut away by a clipping ancestor) whose text is cut
// off; `screen` and `orientation` name the screen in the offenders.
inline std::vector<Offender> cutOffLabels(
    const Ref<UIWindow>& window, const std::string& screen, const std::string& orientation)
{
    using namespace detail;
    std::vector<Offender> offenders;
    if (!window)
        return offenders;
    Walk walk(window);
    bool inFront = !walk.front();
    auto visit = [&](auto& self, const Ref<UIView>& view, CGRect clip) -> void {
        if (view->isHidden() || view->alpha() < 0.01f)
            return;
        if (view == walk.front())
            inFront = true;
        CGRect frame = frameInWindow(view);
        if (auto label = std::dynamic_pointer_cast<UILabel>(view);
            label && inFront && Walk::showsAnything(CGRectIntersection(frame, clip)) && textIsCutOff(label))
            offenders.push_back({ screen, orientation, "UILabel" + inQuotes(label->text()), frame,
                "its text is cut off at " + NSStringFromCGSize(label->bounds().size), label, false });
        if (view->clipsToBounds() && view != window) {
            clip = CGRectIntersection(clip, frame);
            if (CGRectIsNull(clip))
                return;
        }
        for (const auto& subview : view->subviews())
            self(self, subview, clip);
    };
    visit(visit, window, window->bounds());
    return offenders;
}

// The text fields and editable text views that take editing, of the showing controls that
// check() looks at, in painting order: the inputs a user may start editing on the screen.
inline std::vector<Ref<UIView>> editableInputs(const Ref<UIWindow>& window)
{
    std::vector<Ref<UIView>> inputs;
    if (!window)
        return inputs;
    detail::Walk walk(window);
    for (const auto& candidate : walk.candidates()) {
        if (!walk.isShowing(candidate) || !candidate.takesTouches || !candidate.view->canBecomeFirstResponder())
            continue;
        if (std::dynamic_pointer_cast<UITextField>(candidate.view)
            || std::dynamic_pointer_cast<UITextView>(candidate.view))
            inputs.push_back(candidate.view);
    }
    return inputs;
}

// Where the arrow of a showing popover points, in window coordinates: the middle of the arrow's
// side away from the panel. Nothing when the popover shows no arrow (it hides it when its panel
// does not stand against its anchor). The arrow is the window's subview placed just above the
// panel that holds the content.
inline std::optional<CGPoint> popoverArrowTip(const Ref<UIPopoverController>& popover)
{
    auto content = popover ? popover->contentViewController() : nullptr;
    auto shown = content && content->isViewLoaded() ? content->view() : nullptr;
    auto window = shown ? shown->window() : nullptr;
    if (!window)
        return std::nullopt;
    Ref<UIView> arrow;
    const auto& views = window->subviews();
    for (size_t i = 0; i + 1 < views.size() && !arrow; ++i) {
        if (shown->isDescendantOfView(views[i]))
            arrow = views[i + 1];
    }
    if (!arrow || arrow->isHidden())
        return std::nullopt;
    CGRect shape = arrow->convertRectToView(arrow->bounds(), nullptr);
    CGRect panel = popover->popoverFrame();
    if (CGRectGetMaxY(shape) <= CGRectGetMinY(panel) + 0.5f)
        return CGPointMake(CGRectGetMidX(shape), CGRectGetMinY(shape));
    if (CGRectGetMinY(shape) >= CGRectGetMaxY(panel) - 0.5f)
        return CGPointMake(CGRectGetMidX(shape), CGRectGetMaxY(shape));
    if (CGRectGetMaxX(shape) <= CGRectGetMinX(panel) + 0.5f)
        return CGPointMake(CGRectGetMinX(shape), CGRectGetMidY(shape));
    return CGPointMake(CGRectGetMaxX(shape), CGRectGetMidY(shape));
}

// The popovers showing in the window that lie over the rectangle they were presented from (a
// bar's button, a marker: the user loses sight of what the popover belongs to, and its arrow),
// or over a navigation bar or toolbar of the screens behind them when they hang below their
// anchor or stand above it. A panel opened above or below a bar's button keeps off the bars,
// which stay in use beside it; one opened beside its anchor (its arrow pointing left or right)
// is centred on the anchor as tall as its content, and may lie over them. `screen` and
// `orientation` name the screen in the offenders.
inline std::vector<Offender> popoversOverAnchorsOrBars(
    const Ref<UIWindow>& window, const std::string& screen, const std::string& orientation)
{
    using namespace detail;
    std::vector<Offender> offenders;
    if (!window)
        return offenders;
    auto popovers = UIPopoverController::visiblePopoversInWindow(window);
    if (popovers.empty())
        return offenders;
    // Painting order of the window's showing views, the bars among them with what their clipping
    // ancestors leave of them, and the views that take every touch over the whole window (a
    // screen's root view, a sheet's dimming, a popover's outside-touch catcher), behind which
    // another screen lies.
    struct Bar {
        Ref<UIView> view;
        CGRect shown {};
        size_t order = 0;
    };
    std::vector<Bar> bars;
    std::vector<std::pair<Ref<UIView>, size_t>> screensInFront;
    std::unordered_map<const UIView*, size_t> orders;
    auto visit = [&](auto& self, const Ref<UIView>& view, CGRect clip, bool takesTouches) -> void {
        if (view->isHidden() || view->alpha() < 0.01f)
            return;
        size_t order = orders.size();
        orders[view.get()] = order;
        takesTouches = takesTouches && view->isUserInteractionEnabled();
        CGRect frame = frameInWindow(view);
        CGRect bounds = view->bounds();
        if (view != window && takesTouches && CGRectContainsRect(frame, CGRectInset(window->bounds(), 0.5f, 0.5f))
            && view->hitTest(CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds)), nullptr))
            screensInFront.emplace_back(view, order);
        if (std::dynamic_pointer_cast<UINavigationBar>(view) || std::dynamic_pointer_cast<UIToolbar>(view)) {
            CGRect shown = CGRectIntersection(frame, clip);
            if (Walk::showsAnything(shown))
                bars.push_back({ view, shown, order });
        }
        if (view->clipsToBounds() && view != window) {
            clip = CGRectIntersection(clip, frame);
            if (CGRectIsNull(clip))
                return;
        }
        for (const auto& subview : view->subviews())
            self(self, subview, clip, takesTouches);
    };
    visit(visit, window, window->bounds(), true);

    // Lies over `b` by a point or more each way.
    auto covers = [](CGRect a, CGRect b) {
        CGRect met = CGRectIntersection(a, b);
        return !CGRectIsNull(met) && met.size.width >= 1 && met.size.height >= 1;
    };
    for (const auto& popover : popovers) {
        CGRect panel = popover->popoverFrame();
        auto content = popover->contentViewController();
        Ref<UIView> shown = content && content->isViewLoaded() ? content->view() : nullptr;
        std::string name = "UIPopoverController";
        if (content) {
            name += " of " + content->className();
            if (auto navigation = std::dynamic_pointer_cast<UINavigationController>(content);
                navigation && navigation->topViewController())
                name += " (" + navigation->topViewController()->className() + ")";
        }
        auto report = [&](const std::string& problem) {
            offenders.push_back({ screen, orientation, name, panel, problem, shown, false });
        };
        CGRect anchor = popover->anchorRectInWindow();
        if (!CGRectIsNull(anchor)) {
            CGPoint middle = CGPointMake(CGRectGetMidX(anchor), CGRectGetMidY(anchor));
            if (covers(panel, anchor) || CGRectContainsPoint(CGRectInset(panel, 0.5f, 0.5f), middle))
                report("covers its anchor " + describeRect(anchor));
        }
        UIPopoverArrowDirection arrow = popover->popoverArrowDirection();
        if (arrow == UIPopoverArrowDirectionLeft || arrow == UIPopoverArrowDirectionRight)
            continue;
        // The catcher painted just before the panel: what lies behind it is what the popover
        // stands over.
        size_t panelOrder = orders.size();
        if (shown) {
            if (auto found = orders.find(shown.get()); found != orders.end())
                panelOrder = found->second;
        }
        size_t catcherOrder = 0;
        for (const auto& [view, order] : screensInFront) {
            if (order < panelOrder && view->className() == "PopoverCatcherView")
                catcherOrder = order;
        }
        for (const auto& bar : bars) {
            if (bar.order >= catcherOrder)
                continue;
            bool behindAnotherScreen = std::any_of(screensInFront.begin(), screensInFront.end(), [&](const auto& s) {
                return s.second > bar.order && s.second < catcherOrder && !bar.view->isDescendantOfView(s.first);
            });
            if (!behindAnotherScreen && covers(panel, bar.shown))
                report("covers " + describeView(bar.view) + " at " + describeRect(bar.shown) + ", opening "
                    + (arrow == UIPopoverArrowDirectionUp ? "below" : "above") + " its anchor");
        }
    }
    return offenders;
}

// One line for a message: screen, orientation, control, frame and what is wrong.
inline std::string describe(const Offender& offender)
{
    return offender.screen + " (" + offender.orientation + "): " + offender.control + " at "
        + detail::describeRect(offender.frame) + ": " + offender.problem;
}

} // namespace ScreenUsability
