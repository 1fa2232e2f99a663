/*
 * Formats the banner's two texts and works out where it stands. Each method that touches the view
 * returns quietly until make() or setView() has supplied one. place() works from the view's
 * present size and recomputes the position from scratch, so it can be called again after any
 * change of layout.
 */
#include "app/view-controllers/map/KESTMapBanner.h"

#include "foundation/NSBundle.h"
#include "foundation/NSString.h"

#include <algorithm>
#include <cmath>

void KESTMapBanner::make(Weak<KESTMapLabelDelegate> delegate)
{
    m_view = KESTMapLabelView::initWithFrame(CGRectZero);
    m_view->setDelegate(std::move(delegate));
}

void KESTMapBanner::showCount(uint32_t inView, uint32_t live, std::optional<double> withoutAnswer)
{
    if (!m_view)
        return;
    constexpr double kStaleAfter = 60;
    if (withoutAnswer && *withoutAnswer >= kStaleAfter) {
        // The division is cut to whole minutes: 150 seconds reads as 2 min, and the threshold of
        // 60 makes 1 the lowest number shown.
        m_view->setCount(NSString::stringWithFormat(NSLocalizedString("%d of %d visible, not updated for %d min"),
            static_cast<int32_t>(inView), static_cast<int32_t>(live), static_cast<int32_t>(*withoutAnswer / 60)));
        return;
    }
    m_view->setCount(NSString::stringWithFormat(
        NSLocalizedString("%d of %d visible"), static_cast<int32_t>(inView), static_cast<int32_t>(live)));
}

void KESTMapBanner::showChartsWarning(bool chartsShown)
{
    if (!m_view)
        return;
    if (chartsShown)
        m_view->setMessage(NSBundle::mainBundle()->localizedStringForKey(
            "Chart data is degraded and is not suitable for navigation", "", ""));
    else
        m_view->setMessage(std::nullopt);
}

void KESTMapBanner::setHiddenForTour(bool hidden)
{
    if (m_view)
        m_view->setHidden(hidden);
}

void KESTMapBanner::place(const Ref<UIView>& toolbar, std::optional<CGRect> panel)
{
    if (!m_view || !toolbar)
        return;
    CGRect frame = m_view->frame();
    // The toolbar's frame is used unconverted, so toolbar and banner must share a coordinate
    // space.
    frame.origin.y = toolbar->frame().origin.y - frame.size.height - 8;
    auto parent = m_view->superview();
    if (parent) {
        CGFloat width = parent->bounds().size.width;
        frame.origin.x = std::ceil(width / 2 - frame.size.width / 2);
        if (panel) {
            constexpr CGFloat gap = 8;
            // With a width of 1024, a banner of 200 starts at 412. A panel from 500 to 800 grows
            // to 492 to 808 here, so `left` is 292 and the banner ends 8 points before the panel.
            // The left side is tried first; if neither side has room, the banner stays centred.
            CGRect clear = CGRectInset(parent->convertRectFromView(*panel, nullptr), -gap, -gap);
            if (CGRectIntersectsRect(frame, clear)) {
                CGFloat left = CGRectGetMinX(clear) - frame.size.width;
                CGFloat right = CGRectGetMaxX(clear);
                if (left >= gap)
                    frame.origin.x = std::min(frame.origin.x, left);
                else if (right + frame.size.width <= width - gap)
                    frame.origin.x = std::max(frame.origin.x, right);
            }
        }
    }
    m_view->setFrame(frame);
}
