/*
 * Draws recent values as a line with circled points that drifts left over time. New values are
 * only queued; replot moves one across when the intake interval has passed, recomputes the
 * position of each plotted point and asks for a redraw. Drawing runs replot first, so it strokes
 * positions that fit the current bounds, and a redraw can itself take a value in and notify the
 * delegate.
 */
#include "app/widgets/KESTSparkLineView.h"

#include "app/widgets/KESTSparkLinePoint.h"
#include "foundation/Clock.h"
#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

VX_REGISTER_CLASS(KESTSparkLineView);

KESTSparkLineView::~KESTSparkLineView()
{
    m_delegate = nullptr;
    m_delegateOwner.reset();
}

Ref<KESTSparkLineView> KESTSparkLineView::initWithFrame(CGRect frame)
{
    auto view = makeView<KESTSparkLineView>(frame);
    view->setBackgroundColor(UIColor::clearColor());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view->setContentMode(UIViewContentModeRedraw);
    view->m_color = UIColor::redColor();
    return view;
}

void KESTSparkLineView::addPlotPoint(float value)
{
    m_pointsToAdd.push_back(KESTSparkLinePoint::initWithValue(value));
    if (m_points.empty()) {
        // Six separate objects, since each holds its own position. With the first intake they make
        // seven points, six steps apart end to end, so the line spans the full width at once.
        for (int i = 0; i < 6; ++i)
            m_points.push_back(KESTSparkLinePoint::initWithValue(value));
    }
}

float KESTSparkLineView::currentValue() const
{
    // A queued value does not show here until replot takes it in, except the first, whose copies
    // are plotted immediately.
    return m_points.empty() ? 0 : m_points.back()->value();
}

void KESTSparkLineView::replot()
{
    if (m_points.empty() && m_pointsToAdd.empty())
        return;
    double now = Clock::wallTime();
    // The intake interval and the slide are elapsed time: the device's clock being set must not
    // stop the intake or slide the line the wrong way.
    double elapsed = Clock::mediaTime();
    // The last intake starts at minus infinity, so the first replot with a value takes it in
    // without waiting.
    if (elapsed - m_lastPointAddedMediaTS >= kIntakeInterval) {
        m_lastPointAddedTS = now;
        m_lastPointAddedMediaTS = elapsed;
        Ref<KESTSparkLinePoint> taken;
        if (!m_pointsToAdd.empty()) {
            taken = m_pointsToAdd.back();
            m_pointsToAdd.pop_back();
        } else {
            // The early return and the empty queue together guarantee a plotted point here, so
            // front() is valid.
            taken = KESTSparkLinePoint::initWithValue(m_points.front()->value());
        }
        if (m_points.size() >= kMaximumPoints)
            m_points.erase(m_points.begin());
        m_points.push_back(taken);
        if (auto* listener = delegate(); listener && !m_points.empty()) {
            // Holds the owner for the length of the callback, so the listener cannot be destroyed
            // while it runs.
            auto owner = m_delegateOwner.lock();
            listener->sparkLineDidAddPlotPointWithValue(self<KESTSparkLineView>(), currentValue());
        }
    }
    CGFloat width = bounds().size.width;
    CGFloat step = width / 6;
    // With a width of 120 the step is 20, and 7.5 seconds after an intake the slide is 10. It
    // nears a full step just as the next intake resets it and shifts each point by one place, so
    // the line does not jump.
    CGFloat slide = step * static_cast<CGFloat>(elapsed - m_lastPointAddedMediaTS) / kIntakeInterval;
    size_t count = m_points.size();
    for (size_t i = 0; i < count; ++i) {
        const auto& point = m_points[i];
        size_t fromNewest = count - 1 - i;
        point->setPosition(CGPointMake(width - fromNewest * step - slide, verticalPositionForPoint(point)));
    }
    m_lastPlotTS = now;
    setNeedsDisplay();
}

float KESTSparkLineView::verticalPositionForPoint(const Ref<KESTSparkLinePoint>& point) const
{
    float lowest = FLT_MAX, highest = FLT_MIN;
    for (const auto& held : m_points) {
        lowest = std::min(lowest, held->value());
        highest = std::max(highest, held->value());
    }
    // Values from 230 to 480 give bounds of 100 and 600. In a height of 130, 480 lands at 130 -
    // (15 + 100 * 380 / 500) = 39; subtracting from the height puts larger values higher, and 15
    // points stay free at top and bottom.
    float lower = std::max(0.0f, 100 * std::floor(lowest / 100) - 100);
    float upper = 100 * std::ceil(highest / 100) + 100;
    float height = frame().size.height;
    // Only negative values can bring the bounds together; such a line sits at mid-height.
    if (upper <= lower)
        return height / 2;
    return height - (15 + (height - 30) * (point->value() - lower) / (upper - lower));
}

void KESTSparkLineView::drawPlotPointInContextAtRect(const CGContextRef& context, CGRect rect) const
{
    CGContextSaveGState(context);
    // The filled disc covers the line running under the point; the ring is stroked over its edge.
    CGContextSetRGBFillColor(context, 254 / 255.0f, 254 / 255.0f, 254 / 255.0f, 1);
    CGContextFillEllipseInRect(context, rect);
    CGContextRestoreGState(context);
    CGContextSaveGState(context);
    CGContextSetStrokeColorWithColor(context, m_color->CGColor());
    CGContextSetLineWidth(context, 2);
    CGContextStrokeEllipseInRect(context, rect);
    CGContextRestoreGState(context);
}

void KESTSparkLineView::drawRect(CGRect)
{
    replot();
    if (m_points.empty())
        return;
    auto context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    CGContextSetStrokeColorWithColor(context, m_color->CGColor());
    // Stops at 1 because each pass also reads the point before; a single point gives no segment.
    for (size_t i = m_points.size() - 1; i >= 1; --i) {
        CGPoint from = m_points[i]->position(), to = m_points[i - 1]->position();
        CGContextSetLineWidth(context, 2);
        CGContextBeginPath(context);
        CGContextMoveToPoint(context, from.x, from.y);
        CGContextAddLineToPoint(context, to.x, to.y);
        CGContextStrokePath(context);
    }
    // A level stretch from the newest point to the right edge fills the gap that the slide opens.
    CGPoint newest = m_points.back()->position();
    CGContextSetLineWidth(context, 2);
    CGContextBeginPath(context);
    CGContextMoveToPoint(context, newest.x, newest.y);
    CGContextAddLineToPoint(context, bounds().size.width, newest.y);
    CGContextStrokePath(context);
    // Circles come after all segments so that no line crosses them. The decrement inside the test
    // lets the unsigned index reach 0 without wrapping.
    for (size_t i = m_points.size(); i-- > 0;) {
        CGPoint at = m_points[i]->position();
        drawPlotPointInContextAtRect(context, CGRectMake(at.x - 4, at.y - 4, 8, 8));
    }
}
