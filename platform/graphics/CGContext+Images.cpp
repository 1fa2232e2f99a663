// CGContext: drawing images, once or tiled.
#include "graphics/CGContext.h"

#include "graphics/CGContextInternal.h"

namespace {

cairo_filter_t filterFor(CGInterpolationQuality q, bool interpolate)
{
    // An image that asks not to be interpolated overrides the quality set on the context.
    if (!interpolate)
        return CAIRO_FILTER_NEAREST;
    switch (q) {
    case kCGInterpolationNone:
        return CAIRO_FILTER_NEAREST;
    case kCGInterpolationLow:
        return CAIRO_FILTER_FAST;
    case kCGInterpolationHigh:
        return CAIRO_FILTER_BEST;
    default:
        return CAIRO_FILTER_GOOD;
    }
}

} // namespace

void CGContextDrawImage(const CGContextRef& c, CGRect rect, const CGImageRef& image)
{
    if (!c || !image)
        return;
    if (c->isRecording())
        c->record("image " + std::to_string(image->width()) + "x" + std::to_string(image->height()) + " in "
            + NSStringFromCGRect(rect));
    // Turns negative sizes into positive ones over the same area: origin (10, 10) with size (-4,
    // 6) becomes origin (6, 10) with size (4, 6). The placement below counts on this.
    rect = CGRectStandardize(rect);
    // An empty image, or a rectangle without a finite area, draws nothing.
    if (rect.size.width == 0 || rect.size.height == 0 || !CGContextRectIsFinite(rect) || image->width() == 0
        || image->height() == 0)
        return;
    // The surface borrows this memory instead of copying it, so `pixels` must live until the
    // surface is destroyed at the end. Its rows are read as w * 4 bytes with no padding.
    std::vector<uint8_t> pixels = image->nativeARGB();
    auto w = static_cast<int>(image->width()), h = static_cast<int>(image->height());
    cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, w, h, w * 4);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    // Smoothing at the border then samples the edge pixels again rather than transparent ones,
    // which would fade the image's edges.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, filterFor(c->state().interpolation, image->shouldInterpolate()));
    // A surface that failed passes its error on to the pattern. Setting such a pattern as the
    // source would put the cairo context itself into an error state, and that state sticks.
    if (cairo_pattern_status(pattern) == CAIRO_STATUS_SUCCESS)
        CGContextDraw(*c, [&](cairo_t* cr) {
            CGContextApplyUserMatrix(*c);
            // Image rows run downwards while user space runs upwards, so the origin moves to the
            // rectangle's top left and y is flipped. For a 200x100 image in (10, 20, 100, 50) the
            // scale is 0.5 and -0.5: pixel corner (0, 0) lands on (10, 70) and (200, 100) on (110,
            // 20).
            cairo_translate(cr, rect.origin.x, rect.origin.y + rect.size.height);
            cairo_scale(cr, rect.size.width / w, -rect.size.height / h);
            cairo_set_source(cr, pattern);
            cairo_rectangle(cr, 0, 0, w, h);
            cairo_fill(cr);
        });
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(surface);
}

void CGContextDrawTiledImage(const CGContextRef& c, CGRect rect, const CGImageRef& image)
{
    if (!c || !image)
        return;
    if (c->isRecording())
        c->record("tiledImage " + NSStringFromCGRect(rect));
    rect = CGRectStandardize(rect);
    if (!(rect.size.width > 0 && rect.size.height > 0) || !CGContextRectIsFinite(rect) || image->width() == 0
        || image->height() == 0)
        return;
    std::vector<uint8_t> pixels = image->nativeARGB();
    auto w = static_cast<int>(image->width()), h = static_cast<int>(image->height());
    cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, w, h, w * 4);
    CGContextDraw(*c, [&](cairo_t* cr) {
        CGContextApplyUserMatrix(*c);
        // Tiles repeat from `rect`'s origin, each tile upright.
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        cairo_matrix_t m;
        // A pattern matrix maps user space to image pixels, the reverse of the scaling in
        // CGContextDrawImage. The translation added next is applied to points first. With a
        // 200x100 image and the rectangle (10, 20, 100, 50), point (10, 70) gives pixel (0, 0) and
        // (110, 20) gives (200, 100).
        cairo_matrix_init(&m, w / rect.size.width, 0, 0, -h / rect.size.height, 0, 0);
        cairo_matrix_translate(&m, -rect.origin.x, -(rect.origin.y + rect.size.height));
        cairo_pattern_set_matrix(pattern, &m);
        cairo_set_source(cr, pattern);
        // Paints everything the clip lets through; `rect` sets only the size and the phase of the
        // tiles.
        cairo_paint(cr);
        cairo_pattern_destroy(pattern);
    });
    cairo_surface_destroy(surface);
}
