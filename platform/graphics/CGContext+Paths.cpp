// CGContext: building the current path.
#include "graphics/CGContext.h"

#include "graphics/CGContextInternal.h"

// ---------------------------------------------------------------------------------------------
// Paths

namespace {

// Points are put through this matrix as they enter the path, so the path is stored in the
// context's device space and later CTM changes do not move it. Functions that hand points back
// undo the matrix in force at that moment.
CGAffineTransform ctmOf(const CGContextRef& c)
{
    return c->state().ctm;
}

} // namespace

void CGContextBeginPath(const CGContextRef& c)
{
    if (c)
        c->path().clear();
}

void CGContextMoveToPoint(const CGContextRef& c, CGFloat x, CGFloat y)
{
    // With a CTM that translates by (10, 0), the point (5, 5) is stored as (15, 5).
    if (c)
        c->path().moveTo(CGPointApplyAffineTransform({ x, y }, ctmOf(c)));
}

void CGContextAddLineToPoint(const CGContextRef& c, CGFloat x, CGFloat y)
{
    // A line needs a point to start from; without one the call is dropped and does not begin a
    // subpath of its own.
    if (c && c->path().hasCurrentPoint())
        c->path().lineTo(CGPointApplyAffineTransform({ x, y }, ctmOf(c)));
}

void CGContextAddCurveToPoint(
    const CGContextRef& c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y)
{
    if (!c || !c->path().hasCurrentPoint())
        return;
    // Control points and end point go through the same matrix. An affine map of a Bézier curve is
    // the curve of its mapped points, so nothing has to be flattened.
    auto m = ctmOf(c);
    c->path().curveTo(CGPointApplyAffineTransform({ cp1x, cp1y }, m), CGPointApplyAffineTransform({ cp2x, cp2y }, m),
        CGPointApplyAffineTransform({ x, y }, m));
}

void CGContextAddQuadCurveToPoint(const CGContextRef& c, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y)
{
    if (!c || !c->path().hasCurrentPoint())
        return;
    auto m = ctmOf(c);
    c->path().quadTo(CGPointApplyAffineTransform({ cpx, cpy }, m), CGPointApplyAffineTransform({ x, y }, m));
}

void CGContextClosePath(const CGContextRef& c)
{
    if (c)
        c->path().close();
}

void CGContextAddRect(const CGContextRef& c, CGRect rect)
{
    if (!c)
        return;
    // Straight into the current path: a rect makes no path of its own (drawings that add
    // thousands of rects, the map's ground for one, paid an allocation for each).
    auto m = ctmOf(c);
    c->path().addRect(rect, &m);
}

void CGContextAddRects(const CGContextRef& c, const CGRect* rects, size_t count)
{
    // A null `rects` ends the loop before its first step, and CGContextAddRect deals with a null
    // context.
    for (size_t i = 0; rects && i < count; ++i)
        CGContextAddRect(c, rects[i]);
}

void CGContextAddLines(const CGContextRef& c, const CGPoint* points, size_t count)
{
    if (!c || !points || count == 0)
        return;
    auto m = ctmOf(c);
    // The first point begins a new subpath, so the lines never join on to what was there before,
    // and the following lines have a current point. A single point leaves just the move.
    c->path().moveTo(CGPointApplyAffineTransform(points[0], m));
    for (size_t i = 1; i < count; ++i)
        c->path().lineTo(CGPointApplyAffineTransform(points[i], m));
}

void CGContextAddEllipseInRect(const CGContextRef& c, CGRect rect)
{
    if (!c)
        return;
    auto path = CGPathCreateMutable();
    auto m = ctmOf(c);
    // The ellipse is already in device space once the matrix is applied here, which is why append
    // gets no transform; passing one would apply the CTM twice.
    CGPathAddEllipseInRect(path, &m, rect);
    c->path().append(*path, nullptr);
}

void CGContextAddArc(
    const CGContextRef& c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle, int clockwise)
{
    if (!c)
        return;
    auto m = ctmOf(c);
    // Centre, radius and angles stay in user space and the matrix goes along with them, because a
    // radius cannot be mapped the way a point can.
    c->path().addArc({ x, y }, radius, startAngle, endAngle, clockwise != 0, &m);
}

void CGContextAddArcToPoint(const CGContextRef& c, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius)
{
    if (!c)
        return;
    auto m = ctmOf(c);
    c->path().addArcToPoint({ x1, y1 }, { x2, y2 }, radius, &m);
}

void CGContextAddPath(const CGContextRef& c, const CGPathRef& path)
{
    if (!c || !path)
        return;
    auto m = ctmOf(c);
    c->path().append(*path, &m);
}

bool CGContextIsPathEmpty(const CGContextRef& c)
{
    return !c || c->path().elements().empty();
}

CGPoint CGContextGetPathCurrentPoint(const CGContextRef& c)
{
    if (!c || !c->path().hasCurrentPoint())
        return CGPointZero;
    // The stored point (15, 5) reads back as (5, 5) under a translation by (10, 0). If the CTM
    // changed after the point was added, the answer is in the new user space and differs from the
    // numbers passed in.
    return CGPointApplyAffineTransform(c->path().currentPoint(), CGAffineTransformInvert(ctmOf(c)));
}

CGPathRef CGContextCopyPath(const CGContextRef& c)
{
    if (!c)
        return nullptr;
    // The copy is a path of its own, expressed in the current user space, so adding it again under
    // the same CTM puts it where it was.
    auto path = CGPathCreateMutable();
    auto inverse = CGAffineTransformInvert(ctmOf(c));
    path->append(c->path(), &inverse);
    return path;
}

CGRect CGContextGetPathBoundingBox(const CGContextRef& c)
{
    // The box is measured on the user-space copy and so follows the user axes. Under a rotation, a
    // box taken in device space and mapped back would be larger.
    return c ? CGPathGetBoundingBox(CGContextCopyPath(c)) : CGRectNull;
}

bool CGContextPathContainsPoint(const CGContextRef& c, CGPoint point, CGPathDrawingMode mode)
{
    if (!c)
        return false;
    auto path = std::make_shared<const CGPath>(c->path());
    // The stored path is in device space, so the single point is moved there rather than the whole
    // path moved back.
    CGPoint device = CGPointApplyAffineTransform(point, ctmOf(c));
    if (mode == kCGPathStroke)
        return false;
    return CGPathContainsPoint(path, nullptr, device, mode == kCGPathEOFill || mode == kCGPathEOFillStroke);
}
