/*
 * Draws a horizontal progress bar with round ends: an outline filled with the remaining colour,
 * then an inset fill for the progress. The view observes its own colours and progress, and a
 * change to one of them requests a full redraw. The progress fill has three shapes, chosen by
 * whether its right edge falls in the left cap, the straight middle or the right cap.
 */
#include "app/widgets/PHBarProgressView.h"

#include "graphics/CGContext.h"
#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"

#include <cmath>

VX_REGISTER_CLASS(PHBarProgressView);

namespace {
const char* const kBarObservedKeys[] = { "lineColor", "progressRemainingColor", "progressColor", "progress" };
}

Ref<PHBarProgressView> PHBarProgressView::initWithFrame(CGRect frame)
{
    auto view = makeView<PHBarProgressView>(frame);
    // A clear, non-opaque view lets what lies behind show around the rounded ends.
    view->setBackgroundColor(UIColor::clearColor());
    view->setOpaque(false);
    view->m_lineColor = UIColor::whiteColor();
    view->m_progressRemainingColor = UIColor::clearColor();
    view->m_progressColor = UIColor::whiteColor();
    for (const char* key : kBarObservedKeys)
        view->addObserver(view, key, NSKeyValueObservingOptionNew, nullptr);
    return view;
}

void PHBarProgressView::observeValueForKeyPath(const std::string&, const Ref<NSObject>&, const Value&, void*)
{
    // The key is ignored because each observed one affects the drawing.
    setNeedsDisplay();
}

Value PHBarProgressView::valueForKey(const std::string& key)
{
    // Progress is a plain float member, so it is boxed here for key-value access; other keys go to
    // the base class.
    if (key == "progress")
        return Value(double(m_progress));
    return UIView::valueForKey(key);
}

void PHBarProgressView::drawRect(CGRect rect)
{
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    const CGFloat width = rect.size.width, height = rect.size.height;
    const CGFloat pi = float(M_PI);

    // The outline, filled with the remaining colour and then stroked.
    CGContextSetLineWidth(context, 2);
    CGContextSetStrokeColorWithColor(context, m_lineColor->CGColor());
    CGContextSetFillColorWithColor(context, m_progressRemainingColor->CGColor());
    // For a height of 20 the radius is 8 and the outline runs from 2 to 18. The 2-point stroke
    // covers 1 to 3 on the top edge, and the progress fill starts at 4, leaving a 1-point gap.
    CGFloat radius = (height / 2) - 2;
    auto outline = [&] {
        CGContextMoveToPoint(context, 2, height / 2);
        CGContextAddArcToPoint(context, 2, 2, radius + 2, 2, radius);
        CGContextAddLineToPoint(context, width - radius - 2, 2);
        CGContextAddArcToPoint(context, width - 2, 2, width - 2, height / 2, radius);
        CGContextAddArcToPoint(context, width - 2, height - 2, width - radius - 2, height - 2, radius);
        CGContextAddLineToPoint(context, radius + 2, height - 2);
        CGContextAddArcToPoint(context, 2, height - 2, 2, height / 2, radius);
    };
    outline();
    CGContextFillPath(context);
    // Filling consumes the current path, so the outline is built again for the stroke.
    outline();
    CGContextStrokePath(context);

    CGContextSetFillColorWithColor(context, m_progressColor->CGColor());
    radius = radius - 2;
    // Measured over the full width, not the inset one. In a 200 by 20 view the inner radius is 6,
    // so amounts from 10 to 190 take the middle branch; 0.5 gives 100. An amount of zero or less
    // matches no branch and leaves only the outline.
    CGFloat amount = m_progress * width;

    if (amount >= radius + 4 && amount <= (width - radius - 4)) {
        // In the middle: straight right edge.
        CGContextMoveToPoint(context, 4, height / 2);
        CGContextAddArcToPoint(context, 4, 4, radius + 4, 4, radius);
        CGContextAddLineToPoint(context, amount, 4);
        CGContextAddLineToPoint(context, amount, radius + 4);

        // The lower half is a second subpath mirroring the upper one; they meet at mid-height and
        // are filled together.
        CGContextMoveToPoint(context, 4, height / 2);
        CGContextAddArcToPoint(context, 4, height - 4, radius + 4, height - 4, radius);
        CGContextAddLineToPoint(context, amount, height - 4);
        CGContextAddLineToPoint(context, amount, radius + 4);
        CGContextFillPath(context);
    } else if (amount > radius + 4) {
        // Into the rounded right end.
        CGFloat x = amount - (width - radius - 4);
        // The angle at which the end circle reaches the amount. At 0.97 of a width of 200 and a
        // height of 20, x is 194 - 190 = 4 and acos(4 / 6) is about 0.84, so the arc stops at 194.
        CGFloat angle = std::acos(x / radius);
        // Past the end of the inner bar x exceeds the radius and acos gives NaN: full progress has
        // x = 10 against a radius of 6. Angle 0 then completes the round end.
        if (std::isnan(angle))
            angle = 0;

        CGContextMoveToPoint(context, 4, height / 2);
        CGContextAddArcToPoint(context, 4, 4, radius + 4, 4, radius);
        CGContextAddLineToPoint(context, width - radius - 4, 4);
        // With y growing downwards, this sweep passes over the top of the end circle; the lower
        // half negates the angles and flips the direction flag to pass under it.
        CGContextAddArc(context, width - radius - 4, height / 2, radius, pi, -angle, 0);
        CGContextAddLineToPoint(context, amount, height / 2);

        CGContextMoveToPoint(context, 4, height / 2);
        CGContextAddArcToPoint(context, 4, height - 4, radius + 4, height - 4, radius);
        CGContextAddLineToPoint(context, width - radius - 4, height - 4);
        CGContextAddArc(context, width - radius - 4, height / 2, radius, -pi, angle, 1);
        CGContextAddLineToPoint(context, amount, height / 2);
        CGContextFillPath(context);
    } else if (amount < radius + 4 && amount > 0) {
        // Inside the rounded left end.
        CGContextMoveToPoint(context, 4, height / 2);
        // The cap is drawn whole whatever the amount, so any progress above zero shows at least
        // this much.
        CGContextAddArcToPoint(context, 4, 4, radius + 4, 4, radius);
        CGContextAddLineToPoint(context, radius + 4, height / 2);

        CGContextMoveToPoint(context, 4, height / 2);
        CGContextAddArcToPoint(context, 4, height - 4, radius + 4, height - 4, radius);
        CGContextAddLineToPoint(context, radius + 4, height / 2);
        CGContextFillPath(context);
    }
}
