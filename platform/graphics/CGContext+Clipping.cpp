// CGContext: clipping to paths, rectangles and masks.
#include "graphics/CGContext.h"

#include "graphics/CGContextInternal.h"

using CGContextInternal::addPath;
using CGContextInternal::pathText;

// ---------------------------------------------------------------------------------------------
// Clipping

namespace {

// Narrows the clip to the current path in both places that track it: recordedClip, which keeps
// only a bounding box, and the engine's clip, which keeps the exact shape. The path is used up, so
// a later fill needs a new one.
void clipWithPath(const CGContextRef& c, bool evenOdd)
{
    if (!c)
        return;
    if (c->isRecording())
        c->record(std::string(evenOdd ? "eoclip " : "clip ") + pathText(c->path()));
    CGRect box = CGPathGetPathBoundingBox(std::make_shared<const CGPath>(c->path()));
    // An empty path has a null box, which becomes a zero rectangle so that the clip closes.
    c->state().recordedClip = CGRectIntersection(c->state().recordedClip, CGRectIsNull(box) ? CGRectZero : box);
    if (auto* b = c->backend()) {
        addPath(b->cr, c->path(), c->baseTransform());
        cairo_set_fill_rule(b->cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_clip(b->cr);
    }
    c->path().clear();
}

} // namespace

void CGContextClip(const CGContextRef& c)
{
    clipWithPath(c, false);
}
void CGContextEOClip(const CGContextRef& c)
{
    clipWithPath(c, true);
}

void CGContextClipToRect(const CGContextRef& c, CGRect rect)
{
    CGContextClipToRects(c, &rect, 1);
}

void CGContextClipToRects(const CGContextRef& c, const CGRect* rects, size_t count)
{
    if (!c)
        return;
    CGContextBeginPath(c);
    CGContextAddRects(c, rects, count);
    CGContextClip(c);
}

void CGContextClipToMask(const CGContextRef& c, CGRect rect, const CGImageRef& mask)
{
    if (!c || !mask || !c->backend())
        return;
    c->record("clipToMask " + NSStringFromCGRect(rect));
    // A zero size gives infinities or NaN in the divisions below, which the w > 0 and h > 0 tests
    // catch. With a 200 by 100 mask and rect (10, 20, 100, 50), mask x is scaled by 0.5 from 10
    // and mask y by -0.5 from 70, so the top edge lands at y = 70 and the bottom edge at y = 20.
    auto w = static_cast<int>(mask->width()), h = static_cast<int>(mask->height());
    // Mask pixels map onto `rect` upright in user space; the pattern matrix maps device to mask.
    CGAffineTransform toDevice
        = CGAffineTransformConcat(CGAffineTransformMake(rect.size.width / w, 0, 0, -rect.size.height / h, rect.origin.x,
                                      rect.origin.y + rect.size.height),
            c->deviceTransform());
    cairo_matrix_t m = CGContextCairoMatrix(toDevice);
    // An empty mask, or one mapped onto no finite area, lets nothing through. The engine inverts
    // the mask's matrix again when it is used, so both directions must be invertible.
    bool usable
        = w > 0 && h > 0 && CGContextTransformIsDrawable(toDevice) && cairo_matrix_invert(&m) == CAIRO_STATUS_SUCCESS;
    // Only a trial copy is inverted back; m stays the device-to-mask matrix stored below.
    cairo_matrix_t back = m;
    if (!usable || cairo_matrix_invert(&back) != CAIRO_STATUS_SUCCESS) {
        CGContextClipToRect(c, CGRectZero);
        return;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    // The direct pixel writes must sit between this flush and the mark_dirty call. Rows may be
    // padded, so pixels are addressed by stride, not by w.
    cairo_surface_flush(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    bool hasAlpha = mask->format().alphaInfo() != kCGImageAlphaNone
        && mask->format().alphaInfo() != kCGImageAlphaNoneSkipFirst
        && mask->format().alphaInfo() != kCGImageAlphaNoneSkipLast;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = mask->bytes() + static_cast<size_t>(y) * mask->bytesPerRow();
        for (int x = 0; x < w; ++x) {
            uint8_t rgba[4];
            mask->format().readPremultiplied(row, static_cast<size_t>(x), rgba);
            // Grey masks let white through; alpha masks use their alpha.
            data[y * stride + x] = hasAlpha ? rgba[3] : static_cast<uint8_t>((rgba[0] + rgba[1] + rgba[2]) / 3);
        }
    }
    cairo_surface_mark_dirty(surface);
    // masks[i] and maskMatrices[i] belong together, so both lists must grow in step. The state
    // owns the surface and releases it through cairo_surface_destroy; perform() applies the pair
    // when something is drawn.
    c->state().masks.emplace_back(surface, cairo_surface_destroy);
    c->state().maskMatrices.push_back(m);
    // Nothing outside the mask's rectangle shows either.
    CGContextClipToRect(c, rect);
}

CGRect CGContextGetClipBoundingBox(const CGContextRef& c)
{
    if (!c)
        return CGRectNull;
    CGAffineTransform inverse = CGAffineTransformInvert(c->state().ctm);
    if (auto* b = c->backend()) {
        double x1, y1, x2, y2;
        // cairo_clip_extents answers in the current user space, so the identity is set to get
        // device units, and the save and restore put the old matrix back.
        cairo_save(b->cr);
        cairo_identity_matrix(b->cr);
        cairo_clip_extents(b->cr, &x1, &y1, &x2, &y2);
        cairo_restore(b->cr);
        // Engine device space back to user space.
        CGAffineTransform engineToUser = CGAffineTransformInvert(c->deviceTransform());
        return CGRectApplyAffineTransform(CGRectMake(static_cast<CGFloat>(x1), static_cast<CGFloat>(y1),
                                              static_cast<CGFloat>(x2 - x1), static_cast<CGFloat>(y2 - y1)),
            engineToUser);
    }
    // Without a backend, the bounding boxes gathered by clipWithPath stand in for the clip, kept
    // within the canvas.
    CGRect deviceBounds = CGRectMake(0, 0, static_cast<CGFloat>(c->width()), static_cast<CGFloat>(c->height()));
    return CGRectApplyAffineTransform(CGRectIntersection(deviceBounds, c->state().recordedClip), inverse);
}
