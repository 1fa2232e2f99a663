/*
 * Builds vector paths as a list of moves, lines, curves and closes, and answers questions about
 * them: bounds, containment, equality and whether they form a rectangle. The CGPath methods keep
 * the current point and the subpath start in step with the list, and the CGPath... functions add
 * null checks and call them. Transforms are applied as points are added, so the stored elements
 * are already in the final coordinates. Arcs, ellipses and rounded corners are turned into cubic
 * curves on the way in. Containment works on polygons from CGPathFlatten, while the tight bounding
 * box solves for the turning points of the curves.
 */
#include "graphics/CGPath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// A null transform means the point is used as it is.
CGPoint apply(const CGAffineTransform* m, CGPoint p)
{
    return m ? CGPointApplyAffineTransform(p, *m) : p;
}

constexpr double kTwoPi = 2 * std::numbers::pi;

} // namespace

// Starts a new subpath. Its first point is remembered because close() returns the current point to
// it.
void CGPath::moveTo(CGPoint p)
{
    m_elements.push_back({ kCGPathElementMoveToPoint, { p } });
    m_current = m_subpathStart = p;
    m_hasCurrent = true;
}

void CGPath::lineTo(CGPoint p)
{
    // With no current point there is nothing to draw from, so the line only starts a subpath at p.
    if (!m_hasCurrent) {
        moveTo(p);
        return;
    }
    m_elements.push_back({ kCGPathElementAddLineToPoint, { p } });
    m_current = p;
}

void CGPath::quadTo(CGPoint c, CGPoint p)
{
    // A curve needs a starting point; without one it begins at its own first control point.
    // curveTo does the same.
    if (!m_hasCurrent)
        moveTo(c);
    m_elements.push_back({ kCGPathElementAddQuadCurveToPoint, { c, p } });
    m_current = p;
}

void CGPath::curveTo(CGPoint c1, CGPoint c2, CGPoint p)
{
    if (!m_hasCurrent)
        moveTo(c1);
    m_elements.push_back({ kCGPathElementAddCurveToPoint, { c1, c2, p } });
    m_current = p;
}

// Does nothing on an empty path or straight after another close. The current point goes back to
// the subpath start and stays valid, so a line added next continues from there without a new move.
void CGPath::close()
{
    if (!m_hasCurrent || m_elements.empty() || m_elements.back().type == kCGPathElementCloseSubpath)
        return;
    m_elements.push_back({ kCGPathElementCloseSubpath, {} });
    m_current = m_subpathStart;
}

// Adds an arc as cubic curves, joined by a line to the current point if there is one. Angles are
// in radians, and clockwise here means a decreasing angle in the path's own coordinates.
void CGPath::addArc(
    CGPoint center, CGFloat radius, CGFloat start, CGFloat end, bool clockwise, const CGAffineTransform* m)
{
    double a0 = start, a1 = end;
    double sweep;
    // Brings the sweep into the requested direction by whole turns, then limits it to one turn.
    // From 0 to pi/2 clockwise the difference is +pi/2, so one turn is taken off and the arc runs
    // -3pi/2, the long way round.
    if (clockwise) {
        sweep = a1 - a0;
        if (sweep > 0)
            sweep -= kTwoPi * std::ceil(sweep / kTwoPi);
        if (sweep < -kTwoPi)
            sweep = -kTwoPi;
    } else {
        sweep = a1 - a0;
        if (sweep < 0)
            sweep += kTwoPi * std::ceil(-sweep / kTwoPi);
        if (sweep > kTwoPi)
            sweep = kTwoPi;
    }
    double r = std::fabs(radius);
    auto pointAt = [&](double a) {
        return apply(
            m, { static_cast<CGFloat>(center.x + r * std::cos(a)), static_cast<CGFloat>(center.y + r * std::sin(a)) });
    };
    CGPoint first = pointAt(a0);
    if (m_hasCurrent)
        lineTo(first);
    else
        moveTo(first);
    // An empty arc still leaves its starting point in the path, reached by the line or move above.
    if (sweep == 0 || r == 0)
        return;
    // Cubic segments of at most a quarter turn each.
    int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    // A sweep of 3 radians gives two segments and a full turn gives four. The 1e-9 taken off above
    // keeps a tiny rounding excess from adding another segment.
    double step = sweep / segments;
    // Length of the control handles relative to the radius, about 0.5523 for a quarter turn. It
    // takes the sign of step, so the same formulas serve both directions.
    double k = 4.0 / 3.0 * std::tan(step / 4);
    double a = a0;
    for (int i = 0; i < segments; ++i) {
        double b = a + step;
        // The first control point lies ahead of the start along the tangent, the second lies
        // behind the end along its tangent. That makes neighbouring segments meet without a kink.
        CGPoint c1 { static_cast<CGFloat>(center.x + r * (std::cos(a) - k * std::sin(a))),
            static_cast<CGFloat>(center.y + r * (std::sin(a) + k * std::cos(a))) };
        CGPoint c2 { static_cast<CGFloat>(center.x + r * (std::cos(b) + k * std::sin(b))),
            static_cast<CGFloat>(center.y + r * (std::sin(b) - k * std::cos(b))) };
        // Mapping the control points maps the whole curve, since a Bezier curve keeps its form
        // under an affine transform.
        curveTo(apply(m, c1), apply(m, c2), pointAt(b));
        a = b;
    }
}

// Rounds the corner at p1 between the line from the current point and the line towards p2, ending
// at the tangent point on the second line. p2 itself gives a direction and is not reached as such.
void CGPath::addArcToPoint(CGPoint p1, CGPoint p2, CGFloat radius, const CGAffineTransform* m)
{
    // Works in user space: the current point is mapped back through the inverse transform.
    CGPoint p0 = m_hasCurrent ? m_current : p1;
    // The stored current point is already transformed, while p1, p2 and the radius are not, so it
    // has to be brought back before they can be compared.
    if (m) {
        CGAffineTransform inv = CGAffineTransformInvert(*m);
        p0 = m_hasCurrent ? CGPointApplyAffineTransform(m_current, inv) : p1;
    }
    // With no current point, p0 equals p1, so the zero length below ends the work with a line to
    // that same point.
    if (!m_hasCurrent)
        moveTo(apply(m, p1));
    double ux = p0.x - p1.x, uy = p0.y - p1.y, vx = p2.x - p1.x, vy = p2.y - p1.y;
    double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    double cross = ux * vy - uy * vx;
    // No circle can be fitted when a side has no length, the three points lie on one line or the
    // radius isn't positive. The corner is then kept sharp.
    if (lu == 0 || lv == 0 || std::fabs(cross) < 1e-9 || radius <= 0) {
        lineTo(apply(m, p1));
        return;
    }
    ux /= lu;
    uy /= lu;
    vx /= lv;
    vy /= lv;
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos would
    // return NaN.
    double cosTheta = std::clamp(ux * vx + uy * vy, -1.0, 1.0);
    double theta = std::acos(cosTheta);
    // Distance from the corner to both tangent points. At a right angle tan(45 degrees) is 1, so
    // it equals the radius.
    double dist = radius / std::tan(theta / 2);
    CGPoint t1 { static_cast<CGFloat>(p1.x + ux * dist), static_cast<CGFloat>(p1.y + uy * dist) };
    CGPoint t2 { static_cast<CGFloat>(p1.x + vx * dist), static_cast<CGFloat>(p1.y + vy * dist) };
    // The centre lies along the bisector at radius / sin(theta / 2).
    double bx = ux + vx, by = uy + vy, lb = std::hypot(bx, by);
    double centerDist = radius / std::sin(theta / 2);
    CGPoint center { static_cast<CGFloat>(p1.x + bx / lb * centerDist),
        static_cast<CGFloat>(p1.y + by / lb * centerDist) };
    double a0 = std::atan2(t1.y - center.y, t1.x - center.x);
    double a1 = std::atan2(t2.y - center.y, t2.x - center.x);
    // The sign of the cross product picks the turn that gives the short arc. From (0, 0) around
    // (10, 0) towards (10, 10) with radius 5, the centre is (5, 5), cross is -100, and the arc
    // runs counter-clockwise from -pi/2 to 0, from (5, 0) to (10, 5). addArc also draws the line
    // up to the first tangent point.
    addArc(center, radius, static_cast<CGFloat>(a0), static_cast<CGFloat>(a1), cross > 0, m);
}

// Corners are taken from the rectangle as given, so a negative width or height reverses the
// drawing direction. The move, three lines and close are the pattern CGPathIsRect looks for. A
// null rectangle adds nothing.
void CGPath::addRect(CGRect rect, const CGAffineTransform* m)
{
    if (CGRectIsNull(rect))
        return;
    CGFloat x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
    moveTo(apply(m, { x, y }));
    lineTo(apply(m, { x + w, y }));
    lineTo(apply(m, { x + w, y + h }));
    lineTo(apply(m, { x, y + h }));
    close();
}

// Replays the other path through the building methods instead of copying its list, which keeps the
// current point and subpath start correct for whatever is added next.
void CGPath::append(const CGPath& other, const CGAffineTransform* m)
{
    for (const auto& e : other.m_elements) {
        switch (e.type) {
        case kCGPathElementMoveToPoint:
            moveTo(apply(m, e.points[0]));
            break;
        case kCGPathElementAddLineToPoint:
            lineTo(apply(m, e.points[0]));
            break;
        case kCGPathElementAddQuadCurveToPoint:
            quadTo(apply(m, e.points[0]), apply(m, e.points[1]));
            break;
        case kCGPathElementAddCurveToPoint:
            curveTo(apply(m, e.points[0]), apply(m, e.points[1]), apply(m, e.points[2]));
            break;
        case kCGPathElementCloseSubpath:
            close();
            break;
        }
    }
}

// Forgets the current point too, so the next line starts a new subpath instead of joining the old
// one.
void CGPath::clear()
{
    m_elements.clear();
    m_hasCurrent = false;
    m_current = m_subpathStart = {};
}

CGMutablePathRef CGPathCreateMutable()
{
    return std::make_shared<CGPath>();
}

CGPathRef CGPathCreateCopy(const CGPathRef& path)
{
    return path ? std::make_shared<const CGPath>(*path) : nullptr;
}

CGMutablePathRef CGPathCreateMutableCopy(const CGPathRef& path)
{
    return path ? std::make_shared<CGPath>(*path) : nullptr;
}

// A null rectangle gives an empty path here, not a null one; the two creators below behave alike.
CGPathRef CGPathCreateWithRect(CGRect rect, const CGAffineTransform* m)
{
    auto path = CGPathCreateMutable();
    CGPathAddRect(path, m, rect);
    return path;
}

CGPathRef CGPathCreateWithEllipseInRect(CGRect rect, const CGAffineTransform* m)
{
    auto path = CGPathCreateMutable();
    CGPathAddEllipseInRect(path, m, rect);
    return path;
}

CGPathRef CGPathCreateWithRoundedRect(CGRect rect, CGFloat cw, CGFloat ch, const CGAffineTransform* m)
{
    auto path = CGPathCreateMutable();
    CGPathAddRoundedRect(path, m, rect, cw, ch);
    return path;
}

// The functions that add to a path ignore a null path, so callers need not test for one.
void CGPathMoveToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y)
{
    if (path)
        path->moveTo(apply(m, { x, y }));
}

void CGPathAddLineToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y)
{
    if (path)
        path->lineTo(apply(m, { x, y }));
}

void CGPathAddQuadCurveToPoint(
    const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y)
{
    if (path)
        path->quadTo(apply(m, { cpx, cpy }), apply(m, { x, y }));
}

void CGPathAddCurveToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat cp1x, CGFloat cp1y,
    CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y)
{
    if (path)
        path->curveTo(apply(m, { cp1x, cp1y }), apply(m, { cp2x, cp2y }), apply(m, { x, y }));
}

// Adds one open subpath, starting with a move even if the path already has a current point.
void CGPathAddLines(const CGMutablePathRef& path, const CGAffineTransform* m, const CGPoint* points, size_t count)
{
    if (!path || !points || count == 0)
        return;
    path->moveTo(apply(m, points[0]));
    for (size_t i = 1; i < count; ++i)
        path->lineTo(apply(m, points[i]));
}

void CGPathAddRect(const CGMutablePathRef& path, const CGAffineTransform* m, CGRect rect)
{
    if (path)
        path->addRect(rect, m);
}

// A null array ends the loop at once, whatever the count.
void CGPathAddRects(const CGMutablePathRef& path, const CGAffineTransform* m, const CGRect* rects, size_t count)
{
    for (size_t i = 0; rects && i < count; ++i)
        CGPathAddRect(path, m, rects[i]);
}

// Adds a closed subpath of its own, not joined to the current point. In a 20 x 10 rectangle at the
// origin it starts at (20, 5) and passes (10, 10) after the first quarter.
void CGPathAddEllipseInRect(const CGMutablePathRef& path, const CGAffineTransform* m, CGRect rect)
{
    if (!path || CGRectIsNull(rect))
        return;
    rect = CGRectStandardize(rect);
    // A unit circle scaled into the rectangle, starting at the right-most point and turning
    // counter-clockwise in the path's own coordinates.
    CGAffineTransform t = CGAffineTransformMake(
        rect.size.width / 2, 0, 0, rect.size.height / 2, CGRectGetMidX(rect), CGRectGetMidY(rect));
    // The order matters: the unit circle is fitted to the rectangle first, and the caller's
    // transform works on that result.
    if (m)
        t = CGAffineTransformConcat(t, *m);
    // Handle length for a quarter circle, 4/3 * tan(pi/8), the value addArc computes for a step of
    // a quarter turn.
    const double k = 0.5522847498307936;
    auto p = [&](double x, double y) {
        return CGPointApplyAffineTransform({ static_cast<CGFloat>(x), static_cast<CGFloat>(y) }, t);
    };
    path->moveTo(p(1, 0));
    path->curveTo(p(1, k), p(k, 1), p(0, 1));
    path->curveTo(p(-k, 1), p(-1, k), p(-1, 0));
    path->curveTo(p(-1, -k), p(-k, -1), p(0, -1));
    path->curveTo(p(k, -1), p(1, -k), p(1, 0));
    path->close();
}

// Draws four edges joined by quarter ellipses with radii cw and ch, as a closed subpath of its
// own.
void CGPathAddRoundedRect(const CGMutablePathRef& path, const CGAffineTransform* m, CGRect rect, CGFloat cw, CGFloat ch)
{
    if (!path || CGRectIsNull(rect))
        return;
    rect = CGRectStandardize(rect);
    // Radii beyond half a side would make opposite corners overlap. Standardizing first makes the
    // sizes non-negative, which the clamp needs for its upper limit not to fall below 0.
    cw = std::clamp<CGFloat>(cw, 0, rect.size.width / 2);
    ch = std::clamp<CGFloat>(ch, 0, rect.size.height / 2);
    // With either radius at zero a corner has no curve left, so a plain rectangle is added, which
    // CGPathIsRect can recognise.
    if (cw == 0 || ch == 0) {
        CGPathAddRect(path, m, rect);
        return;
    }
    const CGFloat k = 0.5522847498f;
    CGFloat minX = rect.origin.x, minY = rect.origin.y, maxX = minX + rect.size.width, maxY = minY + rect.size.height;
    path->moveTo(apply(m, { minX + cw, minY }));
    path->lineTo(apply(m, { maxX - cw, minY }));
    // The control points lie on the two edges, k of the radius beyond the curve's ends. With maxX
    // 100 and cw 20 the curve leaves the edge at 80 and its first control point is at about 91.05.
    path->curveTo(
        apply(m, { maxX - cw + cw * k, minY }), apply(m, { maxX, minY + ch - ch * k }), apply(m, { maxX, minY + ch }));
    path->lineTo(apply(m, { maxX, maxY - ch }));
    path->curveTo(
        apply(m, { maxX, maxY - ch + ch * k }), apply(m, { maxX - cw + cw * k, maxY }), apply(m, { maxX - cw, maxY }));
    path->lineTo(apply(m, { minX + cw, maxY }));
    path->curveTo(
        apply(m, { minX + cw - cw * k, maxY }), apply(m, { minX, maxY - ch + ch * k }), apply(m, { minX, maxY - ch }));
    path->lineTo(apply(m, { minX, minY + ch }));
    path->curveTo(
        apply(m, { minX, minY + ch - ch * k }), apply(m, { minX + cw - cw * k, minY }), apply(m, { minX + cw, minY }));
    path->close();
}

void CGPathAddArc(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y, CGFloat radius,
    CGFloat startAngle, CGFloat endAngle, bool clockwise)
{
    if (path)
        path->addArc({ x, y }, radius, startAngle, endAngle, clockwise, m);
}

// The sign of delta sets the direction, so the sweep needs no adjustment by whole turns; addArc
// still limits it to one turn.
void CGPathAddRelativeArc(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y,
    CGFloat radius, CGFloat startAngle, CGFloat delta)
{
    if (path)
        path->addArc({ x, y }, radius, startAngle, startAngle + delta, delta < 0, m);
}

void CGPathAddArcToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x1, CGFloat y1, CGFloat x2,
    CGFloat y2, CGFloat radius)
{
    if (path)
        path->addArcToPoint({ x1, y1 }, { x2, y2 }, radius, m);
}

void CGPathAddPath(const CGMutablePathRef& path, const CGAffineTransform* m, const CGPathRef& other)
{
    if (path && other)
        path->append(*other, m);
}

void CGPathCloseSubpath(const CGMutablePathRef& path)
{
    if (path)
        path->close();
}

// A path holding just a move counts as not empty.
bool CGPathIsEmpty(const CGPathRef& path)
{
    return !path || path->elements().empty();
}

// Recognises exactly a move, three lines and a close, so an open outline or one with a fourth line
// back to the start is refused. The output rectangle is written only on success and may be null.
bool CGPathIsRect(const CGPathRef& path, CGRect* rect)
{
    if (!path)
        return false;
    const auto& e = path->elements();
    if (e.size() != 5 || e[0].type != kCGPathElementMoveToPoint || e[4].type != kCGPathElementCloseSubpath)
        return false;
    CGPoint p[4];
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && e[static_cast<size_t>(i)].type != kCGPathElementAddLineToPoint)
            return false;
        p[i] = e[static_cast<size_t>(i)].points[0];
    }
    // The first side may be horizontal or vertical, which covers both drawing directions.
    // Coordinates are compared exactly, so a rounding difference from a transform is enough to
    // fail.
    bool axisAligned = (p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x)
        || (p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y);
    if (!axisAligned)
        return false;
    // p[0] and p[2] are opposite corners. Their difference may be negative, which standardizing
    // puts right.
    if (rect)
        *rect = CGRectStandardize({ p[0], { p[2].x - p[0].x, p[2].y - p[0].y } });
    return true;
}

CGPoint CGPathGetCurrentPoint(const CGPathRef& path)
{
    return path && path->hasCurrentPoint() ? path->currentPoint() : CGPointZero;
}

namespace {

struct Box {
    // Starts inside out, so the first point added sets all four limits, and a box that got no
    // points is recognised in rect() by its minimum exceeding its maximum.
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    void add(double x, double y)
    {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    CGRect rect() const
    {
        if (minX > maxX)
            return CGRectNull;
        return CGRectMake(static_cast<CGFloat>(minX), static_cast<CGFloat>(minY), static_cast<CGFloat>(maxX - minX),
            static_cast<CGFloat>(maxY - minY));
    }
};

// Parameters in (0, 1) where a cubic's coordinate has a turning point.
std::vector<double> cubicExtrema(double p0, double p1, double p2, double p3)
{
    // Coefficients of the derivative divided by 3, as a*t^2 + b*t + c. For 0, 1, 1, 0 they are 0,
    // -2 and 1, so the turning point is at t = 0.5, where cubicAt gives 0.75.
    double a = -p0 + 3 * p1 - 3 * p2 + p3, b = 2 * (p0 - 2 * p1 + p2), c = p1 - p0;
    std::vector<double> ts;
    // Without a squared term the equation is linear, and dividing by 2a would fail. If b vanishes
    // too, the derivative is constant and there is no turning point.
    if (std::fabs(a) < 1e-12) {
        if (std::fabs(b) > 1e-12)
            ts.push_back(-c / b);
    } else {
        double disc = b * b - 4 * a * c;
        if (disc >= 0) {
            double s = std::sqrt(disc);
            ts.push_back((-b + s) / (2 * a));
            ts.push_back((-b - s) / (2 * a));
        }
    }
    // The ends are left out because the caller adds the end point itself and already has the
    // starting point.
    std::erase_if(ts, [](double t) { return t <= 0 || t >= 1; });
    return ts;
}

double cubicAt(double p0, double p1, double p2, double p3, double t)
{
    double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

} // namespace

// Includes the control points, so the box can be larger than the drawn curve;
// CGPathGetPathBoundingBox gives the tight one. A null or empty path gives the null rectangle.
CGRect CGPathGetBoundingBox(const CGPathRef& path)
{
    Box box;
    if (!path)
        return CGRectNull;
    for (const auto& e : path->elements()) {
        // Number of points the element type uses. The unused entries must be left out, since their
        // zeros would pull the box towards the origin.
        int n = e.type == kCGPathElementAddCurveToPoint   ? 3
            : e.type == kCGPathElementAddQuadCurveToPoint ? 2
            : e.type == kCGPathElementCloseSubpath        ? 0
                                                          : 1;
        for (int i = 0; i < n; ++i)
            box.add(e.points[i].x, e.points[i].y);
    }
    return box.rect();
}

// A curve can reach beyond its end points only where x or y turns, so those places and the end
// points are enough to bound it.
CGRect CGPathGetPathBoundingBox(const CGPathRef& path)
{
    Box box;
    if (!path)
        return CGRectNull;
    CGPoint current {};
    for (const auto& e : path->elements()) {
        switch (e.type) {
        case kCGPathElementMoveToPoint:
        case kCGPathElementAddLineToPoint:
            current = e.points[0];
            box.add(current.x, current.y);
            break;
        case kCGPathElementAddQuadCurveToPoint: {
            // Raised to a cubic, which has the same extremes.
            CGPoint c1 { current.x + 2.0f / 3 * (e.points[0].x - current.x),
                current.y + 2.0f / 3 * (e.points[0].y - current.y) };
            CGPoint c2 { e.points[1].x + 2.0f / 3 * (e.points[0].x - e.points[1].x),
                e.points[1].y + 2.0f / 3 * (e.points[0].y - e.points[1].y) };
            CGPoint end = e.points[1];
            // The x turning points bound the width and the y ones below bound the height. Adding
            // both coordinates each time does no harm, because the point lies on the curve.
            for (double t : cubicExtrema(current.x, c1.x, c2.x, end.x))
                box.add(cubicAt(current.x, c1.x, c2.x, end.x, t), cubicAt(current.y, c1.y, c2.y, end.y, t));
            for (double t : cubicExtrema(current.y, c1.y, c2.y, end.y))
                box.add(cubicAt(current.x, c1.x, c2.x, end.x, t), cubicAt(current.y, c1.y, c2.y, end.y, t));
            box.add(end.x, end.y);
            current = end;
            break;
        }
        case kCGPathElementAddCurveToPoint: {
            const CGPoint* c = e.points;
            for (double t : cubicExtrema(current.x, c[0].x, c[1].x, c[2].x))
                box.add(cubicAt(current.x, c[0].x, c[1].x, c[2].x, t), cubicAt(current.y, c[0].y, c[1].y, c[2].y, t));
            for (double t : cubicExtrema(current.y, c[0].y, c[1].y, c[2].y))
                box.add(cubicAt(current.x, c[0].x, c[1].x, c[2].x, t), cubicAt(current.y, c[0].y, c[1].y, c[2].y, t));
            box.add(c[2].x, c[2].y);
            current = c[2];
            break;
        }
        case kCGPathElementCloseSubpath:
            break;
        }
    }
    return box.rect();
}

// Turns the path into one point list per subpath, with curves replaced by short lines. The closing
// edge isn't stored, so open and closed subpaths look alike to the caller.
std::vector<std::vector<CGPoint>> CGPathFlatten(const CGPath& path, CGFloat tolerance)
{
    std::vector<std::vector<CGPoint>> polygons;
    CGPoint current {};
    // Gives a segment that has no polygon yet one that starts at the current point.
    auto ensure = [&]() -> std::vector<CGPoint>& {
        if (polygons.empty())
            polygons.push_back({ current });
        return polygons.back();
    };
    for (const auto& e : path.elements()) {
        switch (e.type) {
        case kCGPathElementMoveToPoint:
            polygons.push_back({ e.points[0] });
            current = e.points[0];
            break;
        case kCGPathElementAddLineToPoint:
            ensure().push_back(e.points[0]);
            current = e.points[0];
            break;
        case kCGPathElementAddQuadCurveToPoint:
        case kCGPathElementAddCurveToPoint: {
            CGPoint c1, c2, end;
            if (e.type == kCGPathElementAddQuadCurveToPoint) {
                c1 = { current.x + 2.0f / 3 * (e.points[0].x - current.x),
                    current.y + 2.0f / 3 * (e.points[0].y - current.y) };
                c2 = { e.points[1].x + 2.0f / 3 * (e.points[0].x - e.points[1].x),
                    e.points[1].y + 2.0f / 3 * (e.points[0].y - e.points[1].y) };
                end = e.points[1];
            } else {
                c1 = e.points[0];
                c2 = e.points[1];
                end = e.points[2];
            }
            double length = std::hypot(c1.x - current.x, c1.y - current.y) + std::hypot(c2.x - c1.x, c2.y - c1.y)
                + std::hypot(end.x - c2.x, end.y - c2.y);
            // The number of steps grows with the square root of the control polygon's length:
            // length 100 at tolerance 0.25 gives 20. The limits keep short curves from collapsing
            // to a line and long ones from growing without bound, and the floor of 1e-3 avoids
            // dividing by zero.
            int steps = std::clamp(static_cast<int>(std::sqrt(length / std::max<double>(tolerance, 1e-3))), 4, 256);
            auto& poly = ensure();
            for (int i = 1; i <= steps; ++i) {
                double t = static_cast<double>(i) / steps;
                poly.push_back({ static_cast<CGFloat>(cubicAt(current.x, c1.x, c2.x, end.x, t)),
                    static_cast<CGFloat>(cubicAt(current.y, c1.y, c2.y, end.y, t)) });
            }
            current = end;
            break;
        }
        case kCGPathElementCloseSubpath:
            // Drawing may go on after a close without a new move, so a polygon is opened at the
            // old starting point. If nothing follows, it keeps its single point and is dropped at
            // the end.
            if (!polygons.empty()) {
                current = polygons.back().front();
                polygons.push_back({ current });
            }
            break;
        }
    }
    std::erase_if(polygons, [](const auto& p) { return p.size() < 2; });
    return polygons;
}

// Counts the edges crossed by a ray running from the point towards larger x.
bool CGPathContainsPoint(const CGPathRef& path, const CGAffineTransform* m, CGPoint point, bool eoFill)
{
    if (!path)
        return false;
    // Moves the point back through the inverse instead of transforming the whole path.
    if (m)
        point = CGPointApplyAffineTransform(point, CGAffineTransformInvert(*m));
    int winding = 0, crossings = 0;
    for (const auto& poly : CGPathFlatten(*path)) {
        // Every subpath is closed implicitly for filling.
        for (size_t i = 0; i < poly.size(); ++i) {
            CGPoint a = poly[i], b = poly[(i + 1) % poly.size()];
            // An end exactly at the ray's height counts as one side only, so a shared vertex isn't
            // counted twice and horizontal edges are skipped, which also keeps the division below
            // from meeting zero. For a square from 0 to 10 this puts (0, 0) inside and (10, 10)
            // outside.
            if ((a.y <= point.y) != (b.y <= point.y)) {
                double x = a.x + (point.y - a.y) * (b.x - a.x) / (b.y - a.y);
                if (x > point.x) {
                    ++crossings;
                    winding += b.y > a.y ? 1 : -1;
                }
            }
        }
    }
    // The rules differ where subpaths overlap. Inside two nested squares drawn in the same
    // direction there are two crossings, so even-odd says outside, while the winding of 2 or -2
    // says inside.
    return eoFill ? (crossings % 2) == 1 : winding != 0;
}

bool CGPathEqualToPath(const CGPathRef& a, const CGPathRef& b)
{
    // Also makes two null paths equal.
    if (a == b)
        return true;
    if (!a || !b || a->elements().size() != b->elements().size())
        return false;
    for (size_t i = 0; i < a->elements().size(); ++i) {
        const auto& x = a->elements()[i];
        const auto& y = b->elements()[i];
        if (x.type != y.type)
            return false;
        // Compares the unused points as well. The building methods leave them at zero, so they
        // match whenever the types do.
        for (int j = 0; j < 3; ++j) {
            if (!CGPointEqualToPoint(x.points[j], y.points[j]))
                return false;
        }
    }
    return true;
}

// Calls the function once per element in drawing order. A null path or an empty function does
// nothing.
void CGPathApply(const CGPathRef& path, const std::function<void(const CGPathElement&)>& function)
{
    if (!path || !function)
        return;
    for (const auto& e : path->elements())
        function(e);
}
