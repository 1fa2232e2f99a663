/*
 * Plane geometry on points, sizes and rectangles passed by value, plus their conversion to and
 * from text. Rectangles may arrive with negative sizes, so the functions that work on edges first
 * pass them through CGRectStandardize and then compare or combine minimum and maximum edges. The
 * null rectangle stands for "no area at all" and is tested before edge arithmetic where it would
 * spoil the result. Text output goes through CGFloatDescription, and text input through one
 * scanner that pulls out numbers in order. No state is kept between calls.
 */
#include "graphics/CGGeometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

// Recognised by its origin alone: CGRectIsNull looks for positive infinity in x. This differs from
// an empty rectangle, which still has a position.
const CGRect CGRectNull
    = { { std::numeric_limits<CGFloat>::infinity(), std::numeric_limits<CGFloat>::infinity() }, { 0, 0 } };
// Finite values centred on zero, so edge arithmetic on this rectangle does not produce infinities
// or NaN.
const CGRect CGRectInfinite = { { -8.98846567e+30f, -8.98846567e+30f }, { 1.79769313e+31f, 1.79769313e+31f } };

// Moves the origin to the minimum corner and makes both sizes non-negative, covering the same
// area: x 10 with width -4 becomes x 6 with width 4. Null comes back untouched.
CGRect CGRectStandardize(CGRect r)
{
    if (CGRectIsNull(r))
        return r;
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

CGFloat CGRectGetMinX(CGRect r)
{
    return CGRectStandardize(r).origin.x;
}
CGFloat CGRectGetMinY(CGRect r)
{
    return CGRectStandardize(r).origin.y;
}
CGFloat CGRectGetMaxX(CGRect r)
{
    r = CGRectStandardize(r);
    return r.origin.x + r.size.width;
}
CGFloat CGRectGetMaxY(CGRect r)
{
    r = CGRectStandardize(r);
    return r.origin.y + r.size.height;
}
CGFloat CGRectGetMidX(CGRect r)
{
    r = CGRectStandardize(r);
    return r.origin.x + r.size.width / 2;
}
CGFloat CGRectGetMidY(CGRect r)
{
    r = CGRectStandardize(r);
    return r.origin.y + r.size.height / 2;
}
// The absolute value equals the standardized width, so the origin need not be worked out.
CGFloat CGRectGetWidth(CGRect r)
{
    return std::fabs(r.size.width);
}
CGFloat CGRectGetHeight(CGRect r)
{
    return std::fabs(r.size.height);
}

bool CGPointEqualToPoint(CGPoint a, CGPoint b)
{
    return a.x == b.x && a.y == b.y;
}
bool CGSizeEqualToSize(CGSize a, CGSize b)
{
    return a.width == b.width && a.height == b.height;
}

bool CGRectIsNull(CGRect r)
{
    return std::isinf(r.origin.x) && r.origin.x > 0;
}

bool CGRectEqualToRect(CGRect a, CGRect b)
{
    // Null rectangles are equal whatever their y or size holds, so they are settled before the
    // fields are compared exactly.
    if (CGRectIsNull(a) || CGRectIsNull(b))
        return CGRectIsNull(a) && CGRectIsNull(b);
    a = CGRectStandardize(a);
    b = CGRectStandardize(b);
    return CGPointEqualToPoint(a.origin, b.origin) && CGSizeEqualToSize(a.size, b.size);
}

// A negative size is not empty, since it still covers area once standardized.
bool CGRectIsEmpty(CGRect r)
{
    return CGRectIsNull(r) || r.size.width == 0 || r.size.height == 0;
}

bool CGRectIsInfinite(CGRect r)
{
    return CGRectEqualToRect(r, CGRectInfinite);
}

CGRect CGRectInset(CGRect r, CGFloat dx, CGFloat dy)
{
    if (CGRectIsNull(r))
        return r;
    r = CGRectStandardize(r);
    r.origin.x += dx;
    r.origin.y += dy;
    r.size.width -= 2 * dx;
    r.size.height -= 2 * dy;
    // Shrinking to exactly zero is still a rectangle: width 10 with dx 5 leaves width 0 at the
    // centre, while dx 6 gives -2 and so null. Negative insets grow the rectangle.
    if (r.size.width < 0 || r.size.height < 0)
        return CGRectNull;
    return r;
}

CGRect CGRectOffset(CGRect r, CGFloat dx, CGFloat dy)
{
    if (CGRectIsNull(r))
        return r;
    r = CGRectStandardize(r);
    r.origin.x += dx;
    r.origin.y += dy;
    return r;
}

CGRect CGRectIntegral(CGRect r)
{
    if (CGRectIsNull(r) || CGRectIsInfinite(r))
        return r;
    r = CGRectStandardize(r);
    // The far edge is rounded up from its own position, not from the size: x 0.5 with width 1
    // spans 0.5 to 1.5 and becomes 0 to 2.
    CGFloat minX = std::floor(r.origin.x), minY = std::floor(r.origin.y);
    CGFloat maxX = std::ceil(r.origin.x + r.size.width), maxY = std::ceil(r.origin.y + r.size.height);
    // A bare point stays empty; rounding outward would turn one at (0.5, 0.5) into a 1 by 1
    // square. A rectangle with only one zero size is still rounded outward.
    if (r.size.width == 0 && r.size.height == 0)
        return { { minX, minY }, { 0, 0 } };
    return { { minX, minY }, { maxX - minX, maxY - minY } };
}

CGRect CGRectUnion(CGRect a, CGRect b)
{
    // Null adds nothing to a union, but an empty rectangle with a position does: a 10 by 10 square
    // at the origin joined with a zero-size one at (20, 20) gives 20 by 20.
    if (CGRectIsNull(a))
        return CGRectStandardize(b);
    if (CGRectIsNull(b))
        return CGRectStandardize(a);
    a = CGRectStandardize(a);
    b = CGRectStandardize(b);
    CGFloat minX = std::min(a.origin.x, b.origin.x), minY = std::min(a.origin.y, b.origin.y);
    CGFloat maxX = std::max(CGRectGetMaxX(a), CGRectGetMaxX(b));
    CGFloat maxY = std::max(CGRectGetMaxY(a), CGRectGetMaxY(b));
    return { { minX, minY }, { maxX - minX, maxY - minY } };
}

CGRect CGRectIntersection(CGRect a, CGRect b)
{
    if (CGRectIsNull(a) || CGRectIsNull(b))
        return CGRectNull;
    a = CGRectStandardize(a);
    b = CGRectStandardize(b);
    CGFloat minX = std::max(a.origin.x, b.origin.x), minY = std::max(a.origin.y, b.origin.y);
    CGFloat maxX = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b));
    CGFloat maxY = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
    // The strict comparison keeps shared edges: spans 0 to 10 and 10 to 15 meet in a zero-width
    // rectangle at 10, not null.
    if (maxX < minX || maxY < minY)
        return CGRectNull;
    return { { minX, minY }, { maxX - minX, maxY - minY } };
}

void CGRectDivide(CGRect r, CGRect* slice, CGRect* remainder, CGFloat amount, CGRectEdge edge)
{
    r = CGRectStandardize(r);
    CGRect s = r, rest = r;
    if (!CGRectIsNull(r)) {
        bool horizontal = edge == CGRectMinXEdge || edge == CGRectMaxXEdge;
        CGFloat extent = horizontal ? r.size.width : r.size.height;
        // Standardizing has made the extent non-negative, as std::clamp needs its low bound not
        // above its high one. An oversized amount gives the whole rectangle to the slice, a
        // negative one gives it to the remainder.
        amount = std::clamp<CGFloat>(amount, 0, extent);
        // The slice lies against the named edge and the remainder takes the rest. Cutting 3 from
        // the maximum x edge of a span 0 to 10 gives a slice 7 to 10 and a remainder 0 to 7.
        if (horizontal) {
            s.size.width = amount;
            rest.size.width = extent - amount;
            if (edge == CGRectMinXEdge)
                rest.origin.x += amount;
            else
                s.origin.x = CGRectGetMaxX(r) - amount;
        } else {
            s.size.height = amount;
            rest.size.height = extent - amount;
            if (edge == CGRectMinYEdge)
                rest.origin.y += amount;
            else
                s.origin.y = CGRectGetMaxY(r) - amount;
        }
    }
    // Either output may be null when the caller wants just the other. A null input rectangle is
    // handed to both.
    if (slice)
        *slice = s;
    if (remainder)
        *remainder = rest;
}

bool CGRectContainsPoint(CGRect r, CGPoint p)
{
    if (CGRectIsNull(r))
        return false;
    r = CGRectStandardize(r);
    // Minimum edges are inside and maximum edges outside, so a point on the border of two
    // adjoining rectangles belongs to one of them, and an empty rectangle contains no point.
    return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y
        && p.y < r.origin.y + r.size.height;
}

// Edges are inclusive here, unlike in CGRectContainsPoint: a rectangle contains itself, and also a
// zero-size one on its far corner.
bool CGRectContainsRect(CGRect outer, CGRect inner)
{
    if (CGRectIsNull(outer) || CGRectIsNull(inner))
        return false;
    // Edge by edge: a union's size, its far edge less its origin, need not come back exactly as
    // the outer rect's own size, so comparing the union with it could call a rect inside it out.
    return CGRectGetMinX(outer) <= CGRectGetMinX(inner) && CGRectGetMaxX(inner) <= CGRectGetMaxX(outer)
        && CGRectGetMinY(outer) <= CGRectGetMinY(inner) && CGRectGetMaxY(inner) <= CGRectGetMaxY(outer);
}

// Demands a shared area, so rectangles that merely touch do not intersect even though
// CGRectIntersection returns a non-null result for them.
bool CGRectIntersectsRect(CGRect a, CGRect b)
{
    CGRect i = CGRectIntersection(a, b);
    return !CGRectIsNull(i) && i.size.width > 0 && i.size.height > 0;
}

std::string CGFloatDescription(double v)
{
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v > 0 ? "inf" : "-inf";
    // Also catches negative zero, which would otherwise print with a sign.
    if (v == 0)
        return "0";
    char buf[48];
    // Narrowing to float before the shortest conversion hides widening noise: a float 0.1 passed
    // as a double prints as 0.1, not 0.10000000149. The shortest form may be exponential, so
    // 100000 arrives as 1e+05 and is rewritten below; the 1e15 limit there keeps the cast within
    // long long.
    auto result = std::to_chars(buf, buf + sizeof buf, static_cast<float>(v));
    std::string text(buf, result.ptr);
    // Whole values print without exponent when they are moderate.
    if (text.find('e') != std::string::npos && std::fabs(v) < 1e15 && v == std::floor(v))
        return std::to_string(static_cast<long long>(v));
    return text;
}

std::string NSStringFromCGPoint(CGPoint p)
{
    return "{" + CGFloatDescription(p.x) + ", " + CGFloatDescription(p.y) + "}";
}
std::string NSStringFromCGSize(CGSize s)
{
    return "{" + CGFloatDescription(s.width) + ", " + CGFloatDescription(s.height) + "}";
}
std::string NSStringFromCGVector(CGVector v)
{
    return "{" + CGFloatDescription(v.dx) + ", " + CGFloatDescription(v.dy) + "}";
}
// Nests the two pairs, as in {{0, 0}, {10, 20}}.
std::string NSStringFromCGRect(CGRect r)
{
    return "{" + NSStringFromCGPoint(r.origin) + ", " + NSStringFromCGSize(r.size) + "}";
}

namespace {

// Reads the numbers of a geometry text in order, ignoring braces, commas and blanks.
std::vector<CGFloat> numbersIn(std::string_view s)
{
    std::vector<CGFloat> out;
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9')) {
            double v = 0;
            std::string token;
            // The starting character is itself in this set, so each token takes at least one
            // character and the outer loop advances. An e counts just inside a token, so 1e3 is
            // one number while letters elsewhere are skipped.
            while (i < s.size() && std::string_view("+-.0123456789eE").find(s[i]) != std::string_view::npos)
                token += s[i++];
            auto result = std::from_chars(token.data(), token.data() + token.size(), v);
            // A token that does not parse still takes a place as 0, so later numbers keep their
            // positions.
            out.push_back(result.ec == std::errc() ? static_cast<CGFloat>(v) : 0);
        } else {
            ++i;
        }
    }
    return out;
}

} // namespace

CGPoint CGPointFromString(std::string_view s)
{
    auto n = numbersIn(s);
    // Too few numbers give the zero point instead of a partly filled one; extra numbers are
    // ignored.
    return n.size() >= 2 ? CGPoint { n[0], n[1] } : CGPoint {};
}

CGSize CGSizeFromString(std::string_view s)
{
    auto n = numbersIn(s);
    return n.size() >= 2 ? CGSize { n[0], n[1] } : CGSize {};
}

CGRect CGRectFromString(std::string_view s)
{
    auto n = numbersIn(s);
    // Braces do not matter to the scanner, so {{1, 2}, {3, 4}} and 1 2 3 4 read alike, as x, y,
    // width and height. Fewer than four numbers give a zero rectangle, not the null one.
    return n.size() >= 4 ? CGRectMake(n[0], n[1], n[2], n[3]) : CGRect {};
}
