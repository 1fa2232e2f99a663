/*
 * Draws progress as a pie or, when annular, as a ring, and keeps the picture in step with the
 * properties through key-value observing. The view observes four keys on itself: a setter
 * notifies, observeValueForKeyPath marks the view for redraw, and drawRect then reads the members
 * afresh. No angle or size is kept between passes.
 */
#include "app/widgets/PHRoundProgressView.h"

#include "graphics/CGContext.h"
#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"

#include <cmath>

VX_REGISTER_CLASS(PHRoundProgressView);

namespace {
const char* const kRoundObservedKeys[] = { "progressTintColor", "backgroundTintColor", "progress", "annular" };
}

Ref<PHRoundProgressView> PHRoundProgressView::initWithFrame(CGRect frame)
{
    auto view = makeView<PHRoundProgressView>(frame);
    view->setBackgroundColor(UIColor::clearColor());
    view->setOpaque(false);
    // The default colours go straight into the members before the observers are added, so they
    // send no notification. drawRect dereferences both without a check, so neither may be null
    // when it runs.
    view->m_progressTintColor = UIColor::colorWithWhiteAlpha(1.0f, 1.0f);
    view->m_backgroundTintColor = UIColor::colorWithWhiteAlpha(1.0f, 0.1f);
    for (const char* key : kRoundObservedKeys)
        view->addObserver(view, key, NSKeyValueObservingOptionNew, nullptr);
    return view;
}

void PHRoundProgressView::observeValueForKeyPath(const std::string&, const Ref<NSObject>&, const Value&, void*)
{
    setNeedsDisplay();
}

Value PHRoundProgressView::valueForKey(const std::string& key)
{
    if (key == "progress")
        return Value(double(m_progress));
    if (key == "annular")
        return Value(m_annular);
    return UIView::valueForKey(key);
}

void PHRoundProgressView::drawRect(CGRect)
{
    CGRect all = bounds();
    CGFloat width = all.size.width, height = all.size.height;
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    const CGFloat pi = float(M_PI);
    if (m_annular) {
        // A track ring, then the progress arc over it, both with round caps.
        CGFloat lineWidth = 5;
        CGPoint center = CGPointMake(width / 2, height / 2);
        // A stroke is centred on its path, so half the line width must fit outside the radius: a
        // width of 37 gives 16, and 16 + 2.5 ends exactly at the edge, 18.5.
        CGFloat radius = (width - lineWidth) / 2;
        CGContextSetLineWidth(context, lineWidth);
        CGContextSetLineCap(context, kCGLineCapRound);
        CGFloat startAngle = -(pi / 2);
        CGContextBeginPath(context);
        CGContextAddArc(context, center.x, center.y, radius, startAngle, 2 * pi + startAngle, 0);
        CGContextSetStrokeColorWithColor(context, m_backgroundTintColor->CGColor());
        CGContextStrokePath(context);
        // Angles count from twelve o'clock: progress 0.25 gives pi/2 - pi/2 = 0, which is three
        // o'clock. Progress is not clamped, so the formula assumes 0 to 1.
        CGFloat endAngle = (m_progress * 2 * pi) + startAngle;
        CGContextBeginPath(context);
        CGContextAddArc(context, center.x, center.y, radius, startAngle, endAngle, 0);
        CGContextSetStrokeColorWithColor(context, m_progressTintColor->CGColor());
        CGContextStrokePath(context);
        return;
    }
    CGRect circleRect = CGRectInset(all, 2, 2);
    CGContextSetStrokeColorWithColor(context, m_progressTintColor->CGColor());
    CGContextSetFillColorWithColor(context, m_backgroundTintColor->CGColor());
    CGContextSetLineWidth(context, 2);
    CGContextFillEllipseInRect(context, circleRect);
    CGContextStrokeEllipseInRect(context, circleRect);
    CGPoint center = CGPointMake(width / 2, height / 2);
    // Matches the inset circle: a width of 37 gives 16.5, half of 33.
    CGFloat radius = (width - 4) / 2;
    CGFloat startAngle = -(pi / 2);
    CGFloat endAngle = (m_progress * 2 * pi) + startAngle;
    CGContextSetRGBFillColor(context, 1, 1, 1, 1);
    CGContextBeginPath(context);
    // Starting at the centre makes the closed path a wedge; the arc alone would close along a
    // chord.
    CGContextMoveToPoint(context, center.x, center.y);
    CGContextAddArc(context, center.x, center.y, radius, startAngle, endAngle, 0);
    CGContextClosePath(context);
    CGContextFillPath(context);
}
