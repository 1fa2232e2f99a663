// CGContext: making gradients and drawing them.
#include "graphics/CGContext.h"

#include "graphics/CGContextInternal.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

using CGContextInternal::num;

// ---------------------------------------------------------------------------------------------
// Gradients

CGGradientRef CGGradientCreateWithColorComponents(
    const CGColorSpaceRef& space, const CGFloat* components, const CGFloat* locations, size_t count)
{
    if (!space || !components || count == 0)
        return nullptr;
    // One value more per colour than the space has components, for the alpha. RGB gives n = 4, so
    // colour 2 is read from components[8] up to components[11], and the array must hold count * n
    // values.
    size_t n = space->numberOfComponents() + 1;
    std::vector<CGGradient::Stop> stops;
    for (size_t i = 0; i < count; ++i) {
        CGColor color(space, std::vector<CGFloat>(components + i * n, components + (i + 1) * n));
        CGGradient::Stop stop {};
        // Without locations the colours are spread evenly: three of them land at 0, 0.5 and 1. A
        // single colour goes to 0, since dividing by count - 1 would be 0/0.
        stop.location
            = locations ? locations[i] : (count == 1 ? 0 : static_cast<CGFloat>(i) / static_cast<CGFloat>(count - 1));
        color.getRGBA(stop.rgba);
        stops.push_back(stop);
    }
    return std::make_shared<CGGradient>(std::move(stops));
}

// The colour space argument is not used, because each colour converts itself to RGBA. One null
// entry rejects the whole gradient rather than leaving a gap in it. A given `locations` must hold
// one value for each colour.
CGGradientRef CGGradientCreateWithColors(
    const CGColorSpaceRef&, const std::vector<CGColorRef>& colors, const CGFloat* locations)
{
    if (colors.empty())
        return nullptr;
    std::vector<CGGradient::Stop> stops;
    for (size_t i = 0; i < colors.size(); ++i) {
        if (!colors[i])
            return nullptr;
        CGGradient::Stop stop {};
        stop.location = locations
            ? locations[i]
            : (colors.size() == 1 ? 0 : static_cast<CGFloat>(i) / static_cast<CGFloat>(colors.size() - 1));
        colors[i]->getRGBA(stop.rgba);
        stops.push_back(stop);
    }
    return std::make_shared<CGGradient>(std::move(stops));
}

namespace {

// Gradients whose geometry is not finite draw nothing.
bool allFinite(std::initializer_list<CGFloat> values)
{
    return std::all_of(values.begin(), values.end(), [](CGFloat v) { return std::isfinite(v); });
}

// Stops go to cairo in their stored order, which decides the result where two share a location:
// the earlier one ends the blend before it and the later one starts the blend after it.
void addStops(cairo_pattern_t* pattern, const CGGradient& g)
{
    for (const auto& stop : g.stops())
        cairo_pattern_add_color_stop_rgba(
            pattern, stop.location, stop.rgba[0], stop.rgba[1], stop.rgba[2], stop.rgba[3]);
}

// A polygon far larger than any bitmap, in user space: the half plane on the chosen side of the
// line through `at` perpendicular to `dir`.
void addHalfPlane(cairo_t* cr, CGPoint at, double dx, double dy, bool forward)
{
    double len = std::hypot(dx, dy);
    // Coincident points give no direction, and dividing by the zero length would put NaN into the
    // path, so no polygon is added.
    if (len == 0)
        return;
    dx /= len;
    dy /= len;
    if (!forward) {
        dx = -dx;
        dy = -dy;
    }
    const double big = 1e6;
    // (px, py) is the direction turned by a quarter. The polygon runs 1e6 units to both sides
    // along the line, then 1e6 units towards the direction. With `at` (10, 0) and direction (1, 0)
    // the corners are (10, 1e6), (1000010, 1e6), (1000010, -1e6) and (10, -1e6), which covers x
    // from 10 upwards.
    double px = -dy, py = dx;
    cairo_move_to(cr, at.x + px * big, at.y + py * big);
    cairo_line_to(cr, at.x + px * big + dx * big, at.y + py * big + dy * big);
    cairo_line_to(cr, at.x - px * big + dx * big, at.y - py * big + dy * big);
    cairo_line_to(cr, at.x - px * big, at.y - py * big);
    cairo_close_path(cr);
}

} // namespace

void CGContextDrawLinearGradient(
    const CGContextRef& c, const CGGradientRef& gradient, CGPoint start, CGPoint end, CGGradientDrawingOptions options)
{
    if (!c || !gradient)
        return;
    // Recorded ahead of the finite check, so a call that draws nothing still shows up in the
    // recording.
    if (c->isRecording())
        c->record("linearGradient " + NSStringFromCGPoint(start) + " " + NSStringFromCGPoint(end) + " options "
            + std::to_string(options));
    if (!allFinite({ start.x, start.y, end.x, end.y }))
        return;
    CGContextDraw(*c, [&](cairo_t* cr) {
        // The matrix has to be in place first: cairo transforms path points as they are added and
        // ties the pattern to the matrix current at cairo_set_source, so the clips and the colours
        // line up only if both see user space.
        CGContextApplyUserMatrix(*c);
        cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
        addStops(pattern, *gradient);
        bool before = options & kCGGradientDrawsBeforeStartLocation, after = options & kCGGradientDrawsAfterEndLocation;
        double dx = end.x - start.x, dy = end.y - start.y;
        // Padding carries the end colours on without limit, and the clips below cut off what was
        // not asked for. From (0, 0) to (100, 0) with no options, the first clip keeps x >= 0 and
        // the second x <= 100, which leaves the band between them.
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        // Limit the painted area to the side(s) that should show.
        if (!before) {
            addHalfPlane(cr, start, dx, dy, true);
            // cairo_clip intersects with the clip already there and empties the path, so the
            // polygon for the end starts afresh.
            cairo_clip(cr);
        }
        if (!after) {
            addHalfPlane(cr, end, dx, dy, false);
            cairo_clip(cr);
        }
        cairo_set_source(cr, pattern);
        cairo_paint(cr);
        cairo_pattern_destroy(pattern);
    });
}

void CGContextDrawRadialGradient(const CGContextRef& c, const CGGradientRef& gradient, CGPoint startCenter,
    CGFloat startRadius, CGPoint endCenter, CGFloat endRadius, CGGradientDrawingOptions options)
{
    if (!c || !gradient)
        return;
    if (c->isRecording())
        c->record("radialGradient " + NSStringFromCGPoint(startCenter) + " " + num(startRadius) + " "
            + NSStringFromCGPoint(endCenter) + " " + num(endRadius) + " options " + std::to_string(options));
    if (!allFinite({ startCenter.x, startCenter.y, startRadius, endCenter.x, endCenter.y, endRadius }))
        return;
    CGContextDraw(*c, [&](cairo_t* cr) {
        CGContextApplyUserMatrix(*c);
        // A negative radius counts as 0.
        cairo_pattern_t* pattern = cairo_pattern_create_radial(startCenter.x, startCenter.y,
            std::max<CGFloat>(0, startRadius), endCenter.x, endCenter.y, std::max<CGFloat>(0, endRadius));
        addStops(pattern, *gradient);
        bool before = options & kCGGradientDrawsBeforeStartLocation, after = options & kCGGradientDrawsAfterEndLocation;
        // The painted area is limited by clipping rather than by the pattern's extend mode, which
        // the engine ignores for gradients whose stops are all one colour.
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        // A start radius of 0 has no inside to leave out, so it needs no clip.
        if (!before && startRadius > 0) {
            // Leave the inside of the start circle empty.
            cairo_rectangle(cr, -1e6, -1e6, 2e6, 2e6);
            // Without a new subpath cairo_arc would draw a line from the rectangle's corner to the
            // start of the circle.
            cairo_new_sub_path(cr);
            cairo_arc(cr, startCenter.x, startCenter.y, startRadius, 0, 2 * M_PI);
            // Under the even-odd rule a point in the circle lies inside two outlines and drops
            // out, while a point elsewhere in the rectangle lies inside one and stays.
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_clip(cr);
        }
        if (!after) {
            // cairo_arc joins itself to a current point if there is one, so the path is emptied
            // first. With radii 10 and 50 around one centre and no options, the two clips leave
            // the ring between them.
            cairo_new_path(cr);
            cairo_arc(cr, endCenter.x, endCenter.y, std::max<CGFloat>(0, endRadius), 0, 2 * M_PI);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            cairo_clip(cr);
        }
        cairo_set_source(cr, pattern);
        cairo_paint(cr);
        cairo_pattern_destroy(pattern);
    });
}
