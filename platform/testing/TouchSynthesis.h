#pragma once

// Gestures made of synthesized touches for test programs that link UIKit: taps, timed double
// taps, a long press that drags, and two fingers that hold and spread. Points are in the key
// window's coordinates. Time passes only on the installed virtual clock, which each helper moves
// between the steps of its gesture (timers, delayed performs and animations due meanwhile run),
// so nothing sleeps. Header-only, like HostedWindow.h, so the testing kit itself needs no UIKit.
// Main thread only.

#include "testing/VirtualClock.h"
#include "uikit/UIApplication.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"
#include "uikit/UITableView.h"
#include "uikit/UITableViewCell.h"
#include "uikit/UITouch.h"
#include "uikit/UIWindow.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace TouchSynthesis {

// The installed virtual clock; a gesture without one is a broken test.
inline VirtualClock& clock()
{
    auto source = std::dynamic_pointer_cast<VirtualClock>(Clock::source());
    if (!source)
        std::abort();
    return *source;
}

inline void wait(double seconds)
{
    if (seconds > 0)
        clock().advance(seconds);
}

inline CGPoint lerp(CGPoint from, CGPoint to, double t)
{
    return CGPointMake(
        static_cast<CGFloat>(from.x + (to.x - from.x) * t), static_cast<CGFloat>(from.y + (to.y - from.y) * t));
}

// Down and up at one point.
inline void tap(CGPoint point)
{
    UIApplicationHost::tap(point);
}

// Two taps at one point, `gap` seconds apart (the platform's limit between them is 0.35 s).
inline void doubleTap(CGPoint point, double gap = 0.1)
{
    UIApplicationHost::tap(point);
    wait(gap);
    UIApplicationHost::tap(point);
}

// Where a finger touches `view` at `point` of its bounds: that point in the key window's
// coordinates, when a touch there lands on the view or on one of its subviews (nothing hides,
// covers or clips it there); nothing when it does not.
inline std::optional<CGPoint> pointInReach(const Ref<UIView>& view, CGPoint point)
{
    auto window = view ? view->window() : nullptr;
    if (!window || window->isHidden())
        return std::nullopt;
    CGPoint inWindow = view->convertPointToView(point, nullptr);
    auto hit = window->hitTest(inWindow, nullptr);
    if (!hit || (hit != view && !hit->isDescendantOfView(view)))
        return std::nullopt;
    auto key = UIApplication::sharedApplication() ? UIApplication::sharedApplication()->keyWindow() : nullptr;
    return key && key != window ? window->convertPointToWindow(inWindow, key) : inWindow;
}

// The same at the centre of `view`.
inline std::optional<CGPoint> pointInReach(const Ref<UIView>& view)
{
    if (!view)
        return std::nullopt;
    CGRect bounds = view->bounds();
    return pointInReach(view, CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds)));
}

// A tap at `point` of `view`'s bounds when a finger can reach the view there (see
// pointInReach); false, tapping nothing, when it cannot.
inline bool tapInReach(const Ref<UIView>& view, CGPoint point)
{
    auto at = pointInReach(view, point);
    if (at)
        UIApplicationHost::tap(*at);
    return at.has_value();
}

// A tap at the centre of `view` when a finger can reach it there (see pointInReach); false,
// tapping nothing, when it cannot.
inline bool tapInReach(const Ref<UIView>& view)
{
    auto point = pointInReach(view);
    if (point)
        UIApplicationHost::tap(*point);
    return point.has_value();
}

// Whether `view` shows `text`: a label with that text, or a button with that title.
inline bool showsText(const Ref<UIView>& view, const std::string& text)
{
    if (auto label = std::dynamic_pointer_cast<UILabel>(view))
        return label->text() == text;
    auto button = std::dynamic_pointer_cast<UIButton>(view);
    return button && button->currentTitle() == text;
}

// The first button among `root` and the views inside it (an alert's, a sheet's or a screen's)
// titled `title`, or holding a label that reads it (a share sheet's tile), or nullptr.
inline Ref<UIButton> buttonTitled(const Ref<UIView>& root, const std::string& title)
{
    if (!root)
        return nullptr;
    if (auto button = std::dynamic_pointer_cast<UIButton>(root)) {
        if (showsText(button, title))
            return button;
        for (const auto& subview : button->subviews()) {
            if (showsText(subview, title))
                return button;
        }
    }
    for (const auto& subview : root->subviews()) {
        if (auto found = buttonTitled(subview, title))
            return found;
    }
    return nullptr;
}

// A tap on the row at `indexPath` of `table`, at the middle of its cell, when the row is shown
// and in reach; false, tapping nothing, when it is not.
inline bool tapRow(const Ref<UITableView>& table, const Ref<NSIndexPath>& indexPath)
{
    table->layoutIfNeeded();
    return tapInReach(table->cellForRowAtIndexPath(indexPath));
}

// A tap on `item`'s button in `bar` (a navigation bar or a toolbar, anything that answers
// frameForItem), when the bar shows the item and a finger can reach it; false, tapping nothing,
// when it cannot.
template <typename Bar> bool tapBarItem(const Ref<Bar>& bar, const Ref<UIBarButtonItem>& item)
{
    auto window = bar && item ? bar->window() : nullptr;
    if (!window)
        return false;
    CGRect frame = bar->frameForItem(item);
    if (CGRectIsEmpty(frame))
        return false;
    CGPoint centre = bar->convertPointToView(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)), nullptr);
    auto hit = window->hitTest(centre, nullptr);
    if (!hit || (hit != bar && !hit->isDescendantOfView(bar)))
        return false;
    UIApplicationHost::tap(centre);
    return true;
}

// One finger that stays on the glass between calls.
class Finger {
public:
    explicit Finger(CGPoint point)
        : m_touch(UIApplicationHost::touchDown(point))
        , m_location(point)
    {
    }
    ~Finger() { lift(); }
    Finger(const Finger&) = delete;
    Finger& operator=(const Finger&) = delete;

    // Stays still for `seconds`.
    void hold(double seconds) { wait(seconds); }
    // Moves to `point` in `steps` equal moves, `stepSeconds` apart.
    void moveTo(CGPoint point, int steps = 1, double stepSeconds = 0)
    {
        CGPoint from = m_location;
        for (int step = 1; step <= steps; ++step) {
            wait(stepSeconds);
            m_location = lerp(from, point, static_cast<double>(step) / steps);
            UIApplicationHost::touchMove(m_touch, m_location);
        }
    }
    void moveBy(CGFloat dx, CGFloat dy, int steps = 1, double stepSeconds = 0)
    {
        moveTo(CGPointMake(m_location.x + dx, m_location.y + dy), steps, stepSeconds);
    }
    void lift()
    {
        if (m_touch)
            UIApplicationHost::touchUp(m_touch);
        m_touch = nullptr;
    }
    void cancel()
    {
        if (m_touch)
            UIApplicationHost::touchCancel(m_touch);
        m_touch = nullptr;
    }
    CGPoint location() const { return m_location; }
    const Ref<UITouch>& touch() const { return m_touch; }

private:
    Ref<UITouch> m_touch;
    CGPoint m_location;
};

// A long press at `from` held for `hold` seconds (the platform's minimum is 0.5 s), then a drag
// to `to` in `steps` moves `stepSeconds` apart, then the lift.
inline void longPressAndDrag(CGPoint from, CGPoint to, double hold = 0.6, int steps = 10, double stepSeconds = 0.02)
{
    Finger finger(from);
    finger.hold(hold);
    finger.moveTo(to, steps, stepSeconds);
    finger.lift();
}

// A finger put down at `from`, moved to `to` in `steps` moves `stepSeconds` apart, and lifted: a
// drag, or a swipe when quick.
inline void drag(CGPoint from, CGPoint to, int steps = 10, double stepSeconds = 0.016)
{
    Finger finger(from);
    finger.moveTo(to, steps, stepSeconds);
    finger.lift();
}

// Drags `table` with a finger, 200 points at a time and letting each fling end, until the row at
// `indexPath` shows whole and a finger can reach it; false when twenty drags did not bring it.
inline bool scrollRowIntoReach(const Ref<UITableView>& table, const Ref<NSIndexPath>& indexPath)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        table->layoutIfNeeded();
        CGRect row = table->rectForRowAtIndexPath(indexPath);
        CGRect shown = table->bounds();
        auto cell = table->cellForRowAtIndexPath(indexPath);
        if (cell && CGRectContainsRect(shown, row) && pointInReach(cell))
            return true;
        auto middle = pointInReach(table);
        if (!middle)
            return false;
        CGFloat by = CGRectGetMidY(row) > CGRectGetMidY(shown) ? -200 : 200;
        drag(*middle, CGPointMake(middle->x, middle->y + by));
        wait(3);
    }
    return false;
}

// Two fingers that go down together and move together.
class TwoFingers {
public:
    TwoFingers(CGPoint first, CGPoint second)
        : m_touches(UIApplicationHost::touchesDown({ first, second }))
        , m_locations { first, second }
    {
    }
    ~TwoFingers() { lift(); }
    TwoFingers(const TwoFingers&) = delete;
    TwoFingers& operator=(const TwoFingers&) = delete;

    void hold(double seconds) { wait(seconds); }
    // Moves both fingers to their new points in `steps` equal moves, `stepSeconds` apart.
    void moveTo(CGPoint first, CGPoint second, int steps = 1, double stepSeconds = 0)
    {
        std::vector<CGPoint> from = m_locations;
        for (int step = 1; step <= steps; ++step) {
            wait(stepSeconds);
            double t = static_cast<double>(step) / steps;
            m_locations = { lerp(from[0], first, t), lerp(from[1], second, t) };
            UIApplicationHost::touchesMove(m_touches, m_locations);
        }
    }
    // Moves the fingers apart horizontally by `distance` in all, half to each side (negative
    // pinches them together).
    void spread(CGFloat distance, int steps = 1, double stepSeconds = 0)
    {
        CGFloat half = distance / 2;
        bool firstIsLeft = m_locations[0].x <= m_locations[1].x;
        CGFloat d0 = firstIsLeft ? -half : half;
        moveTo(CGPointMake(m_locations[0].x + d0, m_locations[0].y),
            CGPointMake(m_locations[1].x - d0, m_locations[1].y), steps, stepSeconds);
    }
    void lift()
    {
        if (!m_touches.empty())
            UIApplicationHost::touchesUp(m_touches);
        m_touches.clear();
    }
    // Lifts one finger alone; the other stays down and keeps moving with moveTo (its point for
    // the lifted finger is ignored).
    void liftFinger(size_t finger)
    {
        if (finger < m_touches.size() && m_touches[finger])
            UIApplicationHost::touchesUp({ m_touches[finger] });
    }
    CGPoint location(size_t finger) const { return m_locations.at(finger); }

private:
    std::vector<Ref<UITouch>> m_touches;
    std::vector<CGPoint> m_locations;
};

// Two fingers held at their points for `hold` seconds, spread by `distance`, then lifted.
inline void twoFingerHoldAndSpread(CGPoint first, CGPoint second, double hold, CGFloat distance, int steps = 4)
{
    TwoFingers fingers(first, second);
    fingers.hold(hold);
    fingers.spread(distance, steps, 0.02);
    fingers.lift();
}

} // namespace TouchSynthesis
