// CGContext: filling and stroking, the drawing engine's compositing, and transparency layers.
#include "graphics/CGContext.h"

#include "graphics/CGContextInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using CGContextInternal::addPath;
using CGContextInternal::num;
using CGContextInternal::pathText;
using CGContextInternal::rgbaText;

// ---------------------------------------------------------------------------------------------
// Drawing

namespace {

// Normal mode, and any mode not listed, falls through to plain source-over.
cairo_operator_t operatorFor(CGBlendMode mode)
{
    switch (mode) {
    case kCGBlendModeMultiply:
        return CAIRO_OPERATOR_MULTIPLY;
    case kCGBlendModeScreen:
        return CAIRO_OPERATOR_SCREEN;
    case kCGBlendModeOverlay:
        return CAIRO_OPERATOR_OVERLAY;
    case kCGBlendModeDarken:
        return CAIRO_OPERATOR_DARKEN;
    case kCGBlendModeLighten:
        return CAIRO_OPERATOR_LIGHTEN;
    case kCGBlendModeColorDodge:
        return CAIRO_OPERATOR_COLOR_DODGE;
    case kCGBlendModeColorBurn:
        return CAIRO_OPERATOR_COLOR_BURN;
    case kCGBlendModeSoftLight:
        return CAIRO_OPERATOR_SOFT_LIGHT;
    case kCGBlendModeHardLight:
        return CAIRO_OPERATOR_HARD_LIGHT;
    case kCGBlendModeDifference:
        return CAIRO_OPERATOR_DIFFERENCE;
    case kCGBlendModeExclusion:
        return CAIRO_OPERATOR_EXCLUSION;
    case kCGBlendModeHue:
        return CAIRO_OPERATOR_HSL_HUE;
    case kCGBlendModeSaturation:
        return CAIRO_OPERATOR_HSL_SATURATION;
    case kCGBlendModeColor:
        return CAIRO_OPERATOR_HSL_COLOR;
    case kCGBlendModeLuminosity:
        return CAIRO_OPERATOR_HSL_LUMINOSITY;
    case kCGBlendModeClear:
        return CAIRO_OPERATOR_CLEAR;
    case kCGBlendModeCopy:
        return CAIRO_OPERATOR_SOURCE;
    case kCGBlendModeSourceIn:
        return CAIRO_OPERATOR_IN;
    case kCGBlendModeSourceOut:
        return CAIRO_OPERATOR_OUT;
    case kCGBlendModeSourceAtop:
        return CAIRO_OPERATOR_ATOP;
    case kCGBlendModeDestinationOver:
        return CAIRO_OPERATOR_DEST_OVER;
    case kCGBlendModeDestinationIn:
        return CAIRO_OPERATOR_DEST_IN;
    case kCGBlendModeDestinationOut:
        return CAIRO_OPERATOR_DEST_OUT;
    case kCGBlendModeDestinationAtop:
        return CAIRO_OPERATOR_DEST_ATOP;
    case kCGBlendModeXOR:
        return CAIRO_OPERATOR_XOR;
    case kCGBlendModePlusLighter:
        return CAIRO_OPERATOR_ADD;
    case kCGBlendModePlusDarker:
        return CAIRO_OPERATOR_SATURATE;
    default:
        return CAIRO_OPERATOR_OVER;
    }
}

} // namespace

namespace CGContextInternal {

// Replays a device-space path into the engine (whose device space is y-down).
void addPath(cairo_t* cr, const CGPath& path, CGAffineTransform base)
{
    // The path's points already carry the user transform they were added under, so only the base
    // matrix is set. Setting the full device transform here would apply the user transform twice.
    // The matrix stays set on return, and callers rely on that.
    cairo_matrix_t m = CGContextCairoMatrix(base);
    cairo_set_matrix(cr, &m);
    // Drops whatever path the engine still holds, so that the next fill, stroke or clip sees this
    // one alone.
    cairo_new_path(cr);
    CGPoint current {};
    for (const auto& e : path.elements()) {
        switch (e.type) {
        case kCGPathElementMoveToPoint:
            cairo_move_to(cr, e.points[0].x, e.points[0].y);
            current = e.points[0];
            break;
        case kCGPathElementAddLineToPoint:
            cairo_line_to(cr, e.points[0].x, e.points[0].y);
            current = e.points[0];
            break;
        case kCGPathElementAddQuadCurveToPoint: {
            CGPoint q = e.points[0], end = e.points[1];
            // cairo has only cubic curves, so the quadratic is raised in degree: each control
            // point lies two thirds of the way from an end point to q. From (0, 0) through q (3,
            // 3) to (6, 0) the controls are (2, 2) and (4, 2). This is why the loop has to track
            // the current point.
            cairo_curve_to(cr, current.x + 2.0 / 3 * (q.x - current.x), current.y + 2.0 / 3 * (q.y - current.y),
                end.x + 2.0 / 3 * (q.x - end.x), end.y + 2.0 / 3 * (q.y - end.y), end.x, end.y);
            current = end;
            break;
        }
        case kCGPathElementAddCurveToPoint:
            cairo_curve_to(
                cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x, e.points[2].y);
            current = e.points[2];
            break;
        case kCGPathElementCloseSubpath:
            cairo_close_path(cr);
            break;
        }
    }
}

} // namespace CGContextInternal

namespace {

void applyStrokeStyle(cairo_t* cr, const CGContext::State& s)
{
    // Width and dash lengths are in the units of the matrix in force when cairo_stroke runs, so
    // the caller sets that matrix before stroking.
    cairo_set_line_width(cr, s.lineWidth);
    cairo_set_line_cap(cr,
        s.lineCap == kCGLineCapRound        ? CAIRO_LINE_CAP_ROUND
            : s.lineCap == kCGLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                            : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr,
        s.lineJoin == kCGLineJoinRound       ? CAIRO_LINE_JOIN_ROUND
            : s.lineJoin == kCGLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                             : CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, s.miterLimit);
    // An empty dash list gives a solid line.
    cairo_set_dash(cr, s.dash.data(), static_cast<int>(s.dash.size()), s.dashPhase);
}

// Blurs an A8 surface in place with three box passes (close to a Gaussian of sigma blur / 2).
void blurAlpha(cairo_surface_t* surface, double blur)
{
    // The window is 2 * radius + 1 pixels wide: a blur of 5 gives radius 3 and a window of 7. A
    // blur below 1 rounds to radius 0 and leaves the surface as it is.
    int radius = static_cast<int>(std::lround(blur / 2));
    if (radius <= 0)
        return;
    cairo_surface_flush(surface);
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    // Holds one finished row or column, hence the larger of the two sizes. Results cannot go
    // straight back into the surface, because the running sum still has to subtract the original
    // values behind it.
    std::vector<uint8_t> tmp(static_cast<size_t>(std::max(w, h)));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            uint8_t* row = data + y * stride;
            int sum = 0;
            // Primes the sum for the window centred on pixel 0. Positions beyond an edge repeat
            // the edge pixel.
            for (int x = -radius; x <= radius; ++x)
                sum += row[std::clamp(x, 0, w - 1)];
            for (int x = 0; x < w; ++x) {
                tmp[static_cast<size_t>(x)] = static_cast<uint8_t>(sum / (2 * radius + 1));
                // Sliding the window adds the pixel that enters and subtracts the one that leaves,
                // so the cost per pixel does not grow with the radius. With radius 1, the row 0 0
                // 90 0 0 becomes 0 30 30 30 0.
                sum += row[std::clamp(x + radius + 1, 0, w - 1)] - row[std::clamp(x - radius, 0, w - 1)];
            }
            std::memcpy(row, tmp.data(), static_cast<size_t>(w));
        }
        for (int x = 0; x < w; ++x) {
            // The same sliding sum down each column, working on the rows already blurred above;
            // the two directions together make one box pass.
            int sum = 0;
            for (int y = -radius; y <= radius; ++y)
                sum += data[std::clamp(y, 0, h - 1) * stride + x];
            for (int y = 0; y < h; ++y) {
                tmp[static_cast<size_t>(y)] = static_cast<uint8_t>(sum / (2 * radius + 1));
                sum += data[std::clamp(y + radius + 1, 0, h - 1) * stride + x]
                    - data[std::clamp(y - radius, 0, h - 1) * stride + x];
            }
            for (int y = 0; y < h; ++y)
                data[y * stride + x] = tmp[static_cast<size_t>(y)];
        }
    }
    cairo_surface_mark_dirty(surface);
}

// Runs one drawing operation with the state's alpha, blend mode, shadow and masks, keeping a
// caller-laid-out bitmap in step with the engine.
template <typename Draw> void perform(CGContext& c, Draw&& draw)
{
    // With no backend there is nothing to draw on, and the draw callback is not run.
    auto* b = c.backend();
    if (!b)
        return;
    const auto& s = c.state();
    cairo_t* cr = b->cr;
    // The caller's bitmap is read in before drawing and written back after the last restore, so
    // pixels the caller changed in between are kept. Every path past this point must reach
    // pushToUser.
    b->pullFromUser();
    cairo_save(cr);
    cairo_set_antialias(cr, s.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    // Alpha, shadow and masks act on the finished drawing as a whole, so the drawing goes into a
    // group first. Applied to each engine call instead, an alpha of 0.5 would let a fill show
    // through the stroke on top of it.
    bool grouped = s.shadowActive || !s.masks.empty() || s.alpha < 1;
    if (!grouped) {
        cairo_set_operator(cr, operatorFor(s.blendMode));
        draw(cr);
    } else {
        cairo_push_group(cr);
        // Inside the group shapes simply stack. The state's blend mode is held back until the
        // group meets the real destination.
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        draw(cr);
        cairo_pattern_t* group = cairo_pop_group(cr);
        // The group comes back matched to the current CTM; it is composited in device space, so
        // its matrix must be the identity too (otherwise a flipped CTM flips the group).
        cairo_matrix_t identity;
        cairo_matrix_init_identity(&identity);
        cairo_pattern_set_matrix(group, &identity);
        cairo_identity_matrix(cr);
        cairo_set_operator(cr, operatorFor(s.blendMode));
        if (s.shadowActive) {
            // The shadow is the drawing's alpha, blurred, tinted and offset in base space.
            cairo_surface_t* alpha
                = cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(b->width), static_cast<int>(b->height));
            cairo_t* acr = cairo_create(alpha);
            // Painting the group onto an alpha-only surface of the canvas size drops its colours
            // and keeps its coverage, which is what gets blurred.
            cairo_set_source(acr, group);
            cairo_paint(acr);
            cairo_destroy(acr);
            blurAlpha(alpha, s.shadowBlur);
            // The shadow fades with the drawing: a shadow alpha of 0.5 under a state alpha of 0.5
            // is painted at 0.25. It is painted before the group so that it lies beneath it.
            cairo_set_source_rgba(cr, s.shadowColor[0], s.shadowColor[1], s.shadowColor[2], s.shadowColor[3] * s.alpha);
            // Base space is y-up and the engine's device space is y-down, so the height changes
            // sign: an offset of (3, -4) moves the shadow 3 right and 4 down.
            double dx = s.shadowOffset.width, dy = -s.shadowOffset.height;
            if (s.masks.empty()) {
                cairo_mask_surface(cr, alpha, dx, dy);
            } else {
                // cairo_mask_surface already uses the mask slot for the blurred alpha, so the
                // tinted shadow is first rendered into a group of its own, which then becomes the
                // source for the clip masks.
                cairo_push_group(cr);
                cairo_mask_surface(cr, alpha, dx, dy);
                cairo_pop_group_to_source(cr);
                for (size_t i = 0; i < s.masks.size(); ++i) {
                    cairo_pattern_t* mask = cairo_pattern_create_for_surface(s.masks[i].get());
                    // The stored matrix maps device to mask pixels, which fits because the context
                    // matrix is the identity here.
                    cairo_pattern_set_matrix(mask, &s.maskMatrices[i]);
                    cairo_mask(cr, mask);
                    cairo_pattern_destroy(mask);
                }
            }
            cairo_surface_destroy(alpha);
        }
        // The shadow branch may have replaced the source, so the group is set again.
        cairo_set_source(cr, group);
        if (s.masks.empty()) {
            cairo_paint_with_alpha(cr, s.alpha);
        } else {
            // Painting with alpha and masking are separate engine calls, so the faded drawing is
            // rendered to an inner group and that result is masked.
            cairo_push_group(cr);
            cairo_set_source(cr, group);
            cairo_paint_with_alpha(cr, s.alpha);
            cairo_pop_group_to_source(cr);
            for (size_t i = 0; i < s.masks.size(); ++i) {
                cairo_pattern_t* mask = cairo_pattern_create_for_surface(s.masks[i].get());
                cairo_pattern_set_matrix(mask, &s.maskMatrices[i]);
                cairo_mask(cr, mask);
                cairo_pattern_destroy(mask);
            }
        }
        cairo_pattern_destroy(group);
    }
    cairo_restore(cr);
    b->pushToUser();
}

} // namespace

// Entry point for drawing code that talks to cairo directly but needs the state's alpha, blend
// mode, shadow and masks. perform() sets no matrix before the call, so draw must set the one it
// needs. The callback does not run when the transform is not drawable or there is no backend.
void CGContextDraw(CGContext& c, const std::function<void(cairo_t*)>& draw)
{
    if (CGContextTransformIsDrawable(c.deviceTransform()))
        perform(c, draw);
}

namespace {

// Shared end of the path-painting calls: logs the operation when recording, paints it when there
// is a backend, then clears the current path.
void fillOrStroke(const CGContextRef& c, CGPathDrawingMode mode, const char* name)
{
    if (!c)
        return;
    const auto& s = c->state();
    if (c->isRecording())
        c->record(std::string(name) + " " + pathText(c->path())
            + (mode == kCGPathStroke || mode == kCGPathFillStroke || mode == kCGPathEOFillStroke
                    ? " width " + num(s.lineWidth) + " " + rgbaText(s.stroke)
                    : " " + rgbaText(s.fill)));
    // A path built or stroked through a flattened or non-finite transform covers nothing.
    if (c->backend() && !c->path().elements().empty() && CGContextTransformIsDrawable(c->deviceTransform())) {
        CGPath path = c->path();
        CGAffineTransform base = c->baseTransform();
        CGAffineTransform device = c->deviceTransform();
        // Fill and stroke share one perform() call, so when the drawing is grouped they get one
        // alpha and one shadow as a single shape.
        perform(*c, [&](cairo_t* cr) {
            bool fill = mode != kCGPathStroke;
            bool stroke = mode == kCGPathStroke || mode == kCGPathFillStroke || mode == kCGPathEOFillStroke;
            if (fill) {
                // cairo_image_surface_create_for_data does not copy the pixels, so this vector is
                // declared outside the branch and has to outlive the surface, which is destroyed
                // further down.
                std::vector<uint8_t> patternPixels;
                cairo_surface_t* patternSurface = nullptr;
                cairo_pattern_t* pattern = nullptr;
                if (s.fillPattern) {
                    // Pattern colours tile their image from the user-space origin, one image
                    // pixel per 1/scale point. The engine's user space is device space here (the
                    // path is replayed in it). An empty image, or a scale that leaves no
                    // invertible mapping, paints nothing.
                    cairo_matrix_t toUser = CGContextCairoMatrix(s.ctm);
                    cairo_matrix_t scale;
                    // cairo_matrix_multiply applies its first operand first, so image pixels go to
                    // points and then through the CTM. At scale 2 a 20-pixel image tiles every 10
                    // points. A scale of 0 gives infinity here, and the test below rejects it.
                    cairo_matrix_init_scale(&scale, 1.0 / s.fillPatternScale, 1.0 / s.fillPatternScale);
                    cairo_matrix_t patternToDevice;
                    cairo_matrix_multiply(&patternToDevice, &scale, &toUser);
                    // The inversion comes last because it changes patternToDevice in place: from
                    // here on the matrix maps device to image pixels, the direction cairo wants
                    // for a pattern.
                    if (s.fillPattern->width() > 0 && s.fillPattern->height() > 0 && std::isfinite(s.fillPatternScale)
                        && s.fillPatternScale > 0 && cairo_matrix_invert(&patternToDevice) == CAIRO_STATUS_SUCCESS) {
                        patternPixels = s.fillPattern->nativeARGB();
                        auto w = static_cast<int>(s.fillPattern->width());
                        auto h = static_cast<int>(s.fillPattern->height());
                        patternSurface = cairo_image_surface_create_for_data(
                            patternPixels.data(), CAIRO_FORMAT_ARGB32, w, h, w * 4);
                        pattern = cairo_pattern_create_for_surface(patternSurface);
                        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
                        cairo_pattern_set_matrix(pattern, &patternToDevice);
                    }
                } else {
                    pattern = cairo_pattern_create_rgba(s.fill[0], s.fill[1], s.fill[2], s.fill[3]);
                }
                // With no pattern the fill is skipped, but a requested stroke is still drawn.
                if (pattern) {
                    addPath(cr, path, base);
                    cairo_set_fill_rule(cr,
                        mode == kCGPathEOFill || mode == kCGPathEOFillStroke ? CAIRO_FILL_RULE_EVEN_ODD
                                                                             : CAIRO_FILL_RULE_WINDING);
                    // The source is tied to the matrix in force at this call. It has to follow
                    // addPath, which sets the base matrix that the pattern's own matrix was built
                    // for.
                    cairo_set_source(cr, pattern);
                    cairo_fill(cr);
                    cairo_pattern_destroy(pattern);
                }
                if (patternSurface)
                    cairo_surface_destroy(patternSurface);
            }
            if (stroke) {
                addPath(cr, path, base);
                // The pen follows user space: set the full transform after the path is in.
                cairo_matrix_t m = CGContextCairoMatrix(device);
                cairo_set_matrix(cr, &m);
                applyStrokeStyle(cr, s);
                cairo_set_source_rgba(cr, s.stroke[0], s.stroke[1], s.stroke[2], s.stroke[3]);
                cairo_stroke(cr);
            }
        });
    }
    // The path is used up even when nothing was painted, so recording and drawing contexts leave
    // the same state behind.
    c->path().clear();
}

} // namespace

void CGContextDrawPath(const CGContextRef& c, CGPathDrawingMode mode)
{
    // Indexed by the mode's numeric value, so the order must match CGPathDrawingMode and mode must
    // be one of these five.
    static const char* names[] = { "fill", "eofill", "stroke", "fillstroke", "eofillstroke" };
    fillOrStroke(c, mode, names[mode]);
}

void CGContextFillPath(const CGContextRef& c)
{
    CGContextDrawPath(c, kCGPathFill);
}
void CGContextEOFillPath(const CGContextRef& c)
{
    CGContextDrawPath(c, kCGPathEOFill);
}
void CGContextStrokePath(const CGContextRef& c)
{
    CGContextDrawPath(c, kCGPathStroke);
}

void CGContextFillRect(const CGContextRef& c, CGRect rect)
{
    CGContextFillRects(c, &rect, 1);
}

void CGContextFillRects(const CGContextRef& c, const CGRect* rects, size_t count)
{
    if (!c)
        return;
    // The rectangles go into one path and are filled once, so where they overlap a translucent
    // colour is not laid down twice. Any path under construction is replaced.
    CGContextBeginPath(c);
    CGContextAddRects(c, rects, count);
    CGContextFillPath(c);
}

void CGContextStrokeRect(const CGContextRef& c, CGRect rect)
{
    if (!c)
        return;
    CGContextBeginPath(c);
    CGContextAddRect(c, rect);
    CGContextStrokePath(c);
}

void CGContextStrokeRectWithWidth(const CGContextRef& c, CGRect rect, CGFloat width)
{
    if (!c)
        return;
    // The save and restore confine the new width to this one call.
    CGContextSaveGState(c);
    CGContextSetLineWidth(c, width);
    CGContextStrokeRect(c, rect);
    CGContextRestoreGState(c);
}

void CGContextFillEllipseInRect(const CGContextRef& c, CGRect rect)
{
    if (!c)
        return;
    CGContextBeginPath(c);
    CGContextAddEllipseInRect(c, rect);
    CGContextFillPath(c);
}

void CGContextStrokeEllipseInRect(const CGContextRef& c, CGRect rect)
{
    if (!c)
        return;
    CGContextBeginPath(c);
    CGContextAddEllipseInRect(c, rect);
    CGContextStrokePath(c);
}

void CGContextStrokeLineSegments(const CGContextRef& c, const CGPoint* points, size_t count)
{
    if (!c || !points)
        return;
    CGContextBeginPath(c);
    // Points are taken in pairs and an odd last one is ignored: a count of 5 draws two segments.
    // Writing the test as i + 1 < count also keeps a count of 0 from wrapping around.
    for (size_t i = 0; i + 1 < count; i += 2) {
        CGContextMoveToPoint(c, points[i].x, points[i].y);
        CGContextAddLineToPoint(c, points[i + 1].x, points[i + 1].y);
    }
    CGContextStrokePath(c);
}

void CGContextClearRect(const CGContextRef& c, CGRect rect)
{
    if (!c)
        return;
    if (c->isRecording())
        c->record("clear " + NSStringFromCGRect(rect));
    auto* b = c->backend();
    if (!b || !CGContextTransformIsDrawable(c->deviceTransform()))
        return;
    // Clearing bypasses perform(), so alpha, blend mode, shadow and masks have no part in it,
    // while the engine's clip still limits it. The bitmap sync that perform() would do is
    // therefore repeated here.
    b->pullFromUser();
    cairo_t* cr = b->cr;
    cairo_save(cr);
    // The rectangle is handed to cairo in user coordinates, so unlike a replayed path it needs the
    // full user matrix. The context's current path is left alone.
    CGContextApplyUserMatrix(*c);
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr);
    cairo_restore(cr);
    b->pushToUser();
}

void CGContextReplacePathWithStrokedPath(const CGContextRef& c)
{
    if (!c)
        return;
    // Approximation: the outline of the stroke as the bounding box of each segment widened by
    // half the line width. Good enough for hit areas, which is what callers use it for.
    const auto& s = c->state();
    auto polygons = CGPathFlatten(c->path());
    CGPath outline;
    CGFloat half = s.lineWidth / 2;
    for (const auto& poly : polygons) {
        for (size_t i = 0; i + 1 < poly.size(); ++i) {
            CGPoint a = poly[i], b = poly[i + 1];
            double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
            // A repeated point has no direction, and the division by len below would fail.
            if (len == 0)
                continue;
            // The segment's normal, half a line width long. From (0, 0) to (10, 0) with width 4 it
            // is (0, 2), giving the corners (0, 2), (10, 2), (10, -2) and (0, -2). Every box winds
            // the same way, so overlapping boxes join under the winding rule but cancel out under
            // even-odd.
            CGPoint n { static_cast<CGFloat>(-dy / len * half), static_cast<CGFloat>(dx / len * half) };
            outline.moveTo({ a.x + n.x, a.y + n.y });
            outline.lineTo({ b.x + n.x, b.y + n.y });
            outline.lineTo({ b.x - n.x, b.y - n.y });
            outline.lineTo({ a.x - n.x, a.y - n.y });
            outline.close();
        }
    }
    c->path() = outline;
}

void CGContextBeginTransparencyLayer(const CGContextRef& c, const Value&)
{
    if (!c)
        return;
    c->record("beginTransparencyLayer");
    // The state is saved before the group is pushed, and the end call undoes the two in reverse
    // order. The flag marks the new state as the layer's own.
    c->saveState();
    c->state().beginsTransparencyLayer = true;
    if (auto* b = c->backend()) {
        b->pullFromUser();
        cairo_push_group(b->cr);
    }
    c->transparencyDepth()++;
    // Inside the group, drawing is plain: the group carries alpha, blend and shadow.
    auto& s = c->state();
    // These resets touch only the state saved above. The outer values return at the end of the
    // layer, where they apply once to the whole group.
    s.alpha = 1;
    s.blendMode = kCGBlendModeNormal;
    s.shadowActive = false;
}

void CGContextEndTransparencyLayer(const CGContextRef& c)
{
    // An end without a matching begin does nothing.
    if (!c || c->transparencyDepth() == 0)
        return;
    c->record("endTransparencyLayer");
    c->transparencyDepth()--;
    // States saved inside the layer and left open are restored first, so the engine's group is
    // the innermost state again when it is taken off.
    while (c->restoreState()) { }
    // The loop above halts at the layer's own state. The mark must come off before the later
    // restoreState call can leave it.
    c->state().beginsTransparencyLayer = false;
    cairo_pattern_t* group = nullptr;
    if (auto* b = c->backend()) {
        group = cairo_pop_group(b->cr);
        // Painted in device space below, so the group's matrix must not carry the CTM.
        cairo_matrix_t identity;
        cairo_matrix_init_identity(&identity);
        cairo_pattern_set_matrix(group, &identity);
    }
    // The outer alpha, blend mode and shadow have to be back before perform() reads them, so that
    // the layer is composited as one drawing: two overlapping opaque shapes under an alpha of 0.5
    // fade as a single image.
    c->restoreState();
    if (group) {
        perform(*c, [&](cairo_t* cr) {
            cairo_identity_matrix(cr);
            cairo_set_source(cr, group);
            cairo_paint(cr);
        });
        // cairo_pop_group handed over a reference, which is held until perform() has finished
        // painting.
        cairo_pattern_destroy(group);
    }
}

void CGContextFlush(const CGContextRef& c)
{
    // Completes pending engine drawing so that code reading the surface's pixels directly sees it.
    // A null or backend-less context is ignored.
    if (c && c->backend())
        cairo_surface_flush(c->backend()->surface);
}

void CGContextSynchronize(const CGContextRef& c)
{
    CGContextFlush(c);
}
