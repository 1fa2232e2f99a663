// CGContext: creating contexts, bitmap contexts and their engine, and the graphics state.
#include "graphics/CGContext.h"

#include "foundation/NSLog.h"
#include "graphics/CGContextInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Context and backend

CGContext::Backend::~Backend()
{
    // Either pointer may be null: makeBitmap gives up before `cr` exists when the surface could
    // not be made.
    if (cr)
        cairo_destroy(cr);
    if (surface)
        cairo_surface_destroy(surface);
}

// Copies the caller's memory into the shadow surface, converting each pixel. A context that is not
// shadowed draws straight into that memory and has nothing to copy.
void CGContext::Backend::pullFromUser()
{
    if (!shadowed)
        return;
    // cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards;
    // otherwise it may work from stale contents.
    cairo_surface_flush(surface);
    uint8_t* dst = cairo_image_surface_get_data(surface);
    // cairo picks its own stride, so the rows on the two sides must be stepped separately. An
    // alpha-only bitmap 5 pixels wide can have 5 bytes per row in the caller's memory and 8 in the
    // surface.
    int stride = cairo_image_surface_get_stride(surface);
    bool alphaOnly = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_A8;
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = userData + y * bytesPerRow;
        uint8_t* out = dst + y * static_cast<size_t>(stride);
        if (alphaOnly) {
            std::memcpy(out, row, width);
            continue;
        }
        for (size_t x = 0; x < width; ++x) {
            uint8_t rgba[4];
            format.readPremultiplied(row, x, rgba);
            // ARGB32 is a 32-bit word in native byte order, which on a little-endian machine lies
            // in memory as B, G, R, A. An opaque { 255, 128, 0, 255 } is therefore stored as 0,
            // 128, 255, 255.
            out[x * 4 + 0] = rgba[2];
            out[x * 4 + 1] = rgba[1];
            out[x * 4 + 2] = rgba[0];
            out[x * 4 + 3] = rgba[3];
        }
    }
    cairo_surface_mark_dirty(surface);
}

// The way back from pullFromUser: writes the shadow surface into the caller's memory in the
// caller's format. Bytes past the pixels of a row are left alone.
void CGContext::Backend::pushToUser()
{
    if (!shadowed)
        return;
    // Finishes pending drawing so that the bytes read below are complete.
    cairo_surface_flush(surface);
    const uint8_t* src = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    bool alphaOnly = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_A8;
    for (size_t y = 0; y < height; ++y) {
        uint8_t* row = userData + y * bytesPerRow;
        const uint8_t* in = src + y * static_cast<size_t>(stride);
        if (alphaOnly) {
            std::memcpy(row, in, width);
            continue;
        }
        for (size_t x = 0; x < width; ++x) {
            // Undoes the B, G, R, A order, since writePremultiplied takes R, G, B, A.
            uint8_t rgba[4] = { in[x * 4 + 2], in[x * 4 + 1], in[x * 4 + 0], in[x * 4 + 3] };
            format.writePremultiplied(row, x, rgba);
        }
    }
}

CGContext::CGContext()
{
    // The stack holds a state from the start and restoreState refuses to remove the last one, so
    // state() can use back() without a check.
    m_states.emplace_back();
}
CGContext::~CGContext() = default;

CGContext::State& CGContext::state()
{
    return m_states.back();
}

void CGContext::saveState()
{
    m_states.push_back(m_states.back());
    // The flag marks the state that opened a transparency layer. If the copy kept it, restoreState
    // would refuse to undo this save.
    m_states.back().beginsTransparencyLayer = false;
    // cairo's own stack moves in step with m_states, so what cairo holds itself, such as the clip,
    // comes back with the matching state.
    if (m_backend)
        cairo_save(m_backend->cr);
}

bool CGContext::restoreState()
{
    // A surplus restore must not remove the first state, nor step out of a transparency layer.
    // With the states base, layer, saved, one restore removes `saved` and the next is refused.
    // Refusing happens before cairo_restore, which keeps the two stacks equally deep.
    if (m_states.size() < 2 || m_states.back().beginsTransparencyLayer)
        return false;
    m_states.pop_back();
    if (m_backend)
        cairo_restore(m_backend->cr);
    return true;
}
const CGContext::State& CGContext::state() const
{
    return m_states.back();
}

size_t CGContext::width() const
{
    // A recording has no bitmap and answers with its own size, cut to whole units: 100.5 gives
    // 100.
    return m_backend ? m_backend->width : static_cast<size_t>(m_recordingSize.width);
}
size_t CGContext::height() const
{
    return m_backend ? m_backend->height : static_cast<size_t>(m_recordingSize.height);
}
size_t CGContext::bytesPerRow() const
{
    return m_backend ? m_backend->bytesPerRow : 0;
}
uint8_t* CGContext::data() const
{
    return m_backend ? m_backend->userData : nullptr;
}

const CGPixelFormat& CGContext::format() const
{
    // Recordings have no pixel format, yet a reference must be returned. This static one,
    // premultiplied 32-bit little-endian RGB, outlives every caller.
    static const CGPixelFormat s_none { 8, 32, kCGColorSpaceModelRGB,
        kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little };
    return m_backend ? m_backend->format : s_none;
}

CGColorSpaceRef CGContext::colorSpace() const
{
    return m_backend ? m_backend->space : CGColorSpaceCreateDeviceRGB();
}

CGAffineTransform CGContext::deviceTransform() const
{
    // The CTM applies first, then the base flip. In a bitmap 100 high with an identity CTM, the
    // user point (10, 0) becomes (10, 100) in the engine, and (10, 100) becomes (10, 0). The flip
    // is kept out of the CTM, so callers who read the CTM don't see it.
    return CGAffineTransformConcat(state().ctm, m_base);
}

void CGContext::record(std::string line)
{
    // Harmless on a bitmap context. Callers whose text takes work to build test isRecording()
    // themselves first, to save that work.
    if (isRecording())
        m_recording.push_back(std::move(line));
}

void CGContext::setBaseTransform(CGAffineTransform base)
{
    m_base = base;
}

namespace {

// Its values go in this order: bits per component, bits per pixel, component count as a string,
// name of the alpha setting, bytes per row. The %lu places need an unsigned long, hence the casts
// at the call.
const char* kUnsupported
    = "CGBitmapContextCreate: unsupported parameter combination: %lu integer bits/component; %lu bits/pixel; "
      "%@-component color space; %@; %lu bytes/row.";

std::string alphaInfoName(CGImageAlphaInfo a)
{
    // Indexed by the enum's value, so the order must match CGImageAlphaInfo.
    static const char* names[] = { "kCGImageAlphaNone", "kCGImageAlphaPremultipliedLast",
        "kCGImageAlphaPremultipliedFirst", "kCGImageAlphaLast", "kCGImageAlphaFirst", "kCGImageAlphaNoneSkipLast",
        "kCGImageAlphaNoneSkipFirst", "kCGImageAlphaOnly" };
    // The value comes from masked bitmap flags and can be larger than the last known constant,
    // which would read past the table.
    return a <= kCGImageAlphaOnly ? names[a] : "unknown alpha info";
}

} // namespace

// Counts on its caller for sizes, row length and format; CGBitmapContextCreate checks them before
// it gets here. The one failure handled here is cairo not giving a surface.
CGContextRef CGContext::makeBitmap(
    void* data, size_t width, size_t height, size_t bytesPerRow, CGPixelFormat format, CGColorSpaceRef space)
{
    auto context = std::make_shared<CGContext>();
    auto backend = std::make_unique<Backend>();
    backend->width = width;
    backend->height = height;
    backend->bytesPerRow = bytesPerRow;
    backend->format = format;
    backend->space = std::move(space);
    if (!data) {
        // Without memory from the caller the context owns a zeroed buffer. userData points to the
        // pixels in both cases, so the rest of the code need not know who owns them.
        backend->ownedData.assign(bytesPerRow * height, 0);
        backend->userData = backend->ownedData.data();
    } else {
        backend->userData = static_cast<uint8_t*>(data);
    }
    // A missing colour space is how an alpha-only bitmap is told apart: CGBitmapContextCreate
    // turns it into the unknown model.
    bool alphaOnly = format.model == kCGColorSpaceModelUnknown;
    // Memory already in the engine's layout is drawn into directly: premultiplied BGRA, BGRX
    // (the engine's opaque layout) and alpha-only.
    bool opaqueNative = format.isNativeARGB() && format.alphaInfo() == kCGImageAlphaNoneSkipFirst;
    cairo_format_t cairoFormat = alphaOnly ? CAIRO_FORMAT_A8 : opaqueNative ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    int minimumStride = cairo_format_stride_for_width(cairoFormat, static_cast<int>(width));
    // cairo accepts foreign memory only if the stride is a multiple of 4 and no shorter than its
    // own minimum. An alpha-only bitmap 3 pixels wide has a minimum stride of 4, so with 3 bytes
    // per row it needs a shadow surface, while with 4 it is drawn into directly.
    bool direct = (alphaOnly || format.isNativeARGB()) && bytesPerRow % 4 == 0
        && static_cast<int>(bytesPerRow) >= minimumStride;
    // The copying in pullFromUser and pushToUser writes and reads a real alpha byte, so a shadow
    // surface for colour is ARGB32 and not RGB24, whose fourth byte cairo ignores.
    if (!direct)
        cairoFormat = alphaOnly ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32;
    if (direct) {
        backend->surface = cairo_image_surface_create_for_data(backend->userData, cairoFormat, static_cast<int>(width),
            static_cast<int>(height), static_cast<int>(bytesPerRow));
    } else {
        // From here on drawing lands in a separate surface, and this flag is what makes
        // pullFromUser and pushToUser copy between it and userData.
        backend->shadowed = true;
        backend->surface = cairo_image_surface_create(cairoFormat, static_cast<int>(width), static_cast<int>(height));
    }
    // cairo reports failure through the status of the returned surface and not through a null
    // pointer. On return the backend's destructor releases the surface while `cr` is still null.
    if (cairo_surface_status(backend->surface) != CAIRO_STATUS_SUCCESS) {
        NSLog("CGBitmapContextCreate: could not allocate a %lu x %lu bitmap.", static_cast<unsigned long>(width),
            static_cast<unsigned long>(height));
        return nullptr;
    }
    backend->cr = cairo_create(backend->surface);
    context->m_backend = std::move(backend);
    // User space is y-up with the origin at the bottom left; the engine is y-down.
    context->m_base = CGAffineTransformMake(1, 0, 0, -1, 0, static_cast<CGFloat>(height));
    // An alpha-only context has no space of its own; setColor then reads components as device RGB.
    context->state().fillSpace = context->state().strokeSpace = alphaOnly ? nullptr : context->m_backend->space;
    return context;
}

// Leaves m_backend null, and that is what the size getters, saveState, restoreState and
// CGContextApplyUserMatrix test to skip cairo. The base flip is set as for a bitmap of this
// height, so deviceTransform() means the same in both kinds.
CGContextRef CGContext::makeRecording(CGSize size)
{
    auto context = std::make_shared<CGContext>();
    context->m_recordingSize = size;
    context->m_base = CGAffineTransformMake(1, 0, 0, -1, 0, size.height);
    context->state().fillSpace = context->state().strokeSpace = CGColorSpaceCreateDeviceRGB();
    return context;
}

CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent, size_t bytesPerRow,
    const CGColorSpaceRef& space, CGBitmapInfo bitmapInfo)
{
    // No colour space means an alpha-only bitmap: unknown model, no components, and the 8 bits per
    // pixel set below.
    CGColorSpaceModel model = space ? space->model() : kCGColorSpaceModelUnknown;
    size_t components = space ? space->numberOfComponents() : 0;
    // The flags also carry the byte order, so the alpha setting has to be masked out.
    auto alpha = static_cast<CGImageAlphaInfo>(bitmapInfo & kCGBitmapAlphaInfoMask);
    size_t bitsPerPixel = 8;
    if (model == kCGColorSpaceModelRGB)
        bitsPerPixel = 32;
    else if (model == kCGColorSpaceModelMonochrome)
        bitsPerPixel = alpha == kCGImageAlphaNone ? 8 : 16;
    CGPixelFormat format { bitsPerComponent, bitsPerPixel, model, bitmapInfo };
    // Zero and oversized dimensions are refused before a row length is worked out from them.
    if (width == 0 || height == 0 || width > kCGMaximumBitmapDimension || height > kCGMaximumBitmapDimension) {
        NSLog("CGBitmapContextCreate: invalid data bytes/row: should be at least %lu for %lu integer bits/component, "
              "%lu components, "
              "%@.",
            static_cast<unsigned long>(width * bitsPerPixel / 8), static_cast<unsigned long>(bitsPerComponent),
            static_cast<unsigned long>(components), alphaInfoName(alpha));
        return nullptr;
    }
    // Contexts draw into RGB with alpha or skipped alpha, grey without alpha, or alpha only.
    bool drawable = format.isSupported()
        && (model != kCGColorSpaceModelRGB || (alpha != kCGImageAlphaLast && alpha != kCGImageAlphaFirst))
        && model != kCGColorSpaceModelMonochrome + 100;
    // Grey that carries any kind of alpha is refused whether or not the pixel format itself is
    // supported.
    if (model == kCGColorSpaceModelMonochrome && alpha != kCGImageAlphaNone)
        drawable = false;
    if (!drawable) {
        NSLog(kUnsupported, static_cast<unsigned long>(bitsPerComponent), static_cast<unsigned long>(bitsPerPixel),
            std::to_string(components), alphaInfoName(alpha), static_cast<unsigned long>(bytesPerRow));
        return nullptr;
    }
    size_t minimumRow = width * bitsPerPixel / 8;
    // A row length of 0 lets this function choose, rounding up to a multiple of 4: a grey bitmap 5
    // wide gets (5 + 3) & ~3 = 8 bytes, and one 8 wide stays at 8. A multiple of 4 is also what
    // direct drawing in makeBitmap needs.
    if (bytesPerRow == 0)
        bytesPerRow = (minimumRow + 3) & ~size_t(3);
    // A row length given by the caller must hold at least the pixels of a row, and the whole
    // bitmap must stay within the size limit. Longer rows are fine; the rest is padding.
    if (bytesPerRow < minimumRow || bytesPerRow * height > kCGMaximumBitmapBytes) {
        NSLog("CGBitmapContextCreate: invalid data bytes/row: should be at least %lu for %lu integer bits/component, "
              "%lu components, "
              "%@.",
            static_cast<unsigned long>(minimumRow), static_cast<unsigned long>(bitsPerComponent),
            static_cast<unsigned long>(components), alphaInfoName(alpha));
        return nullptr;
    }
    return CGContext::makeBitmap(data, width, height, bytesPerRow, format, space);
}

void* CGBitmapContextGetData(const CGContextRef& c)
{
    // Null for a recording too, since data() has no backend to ask.
    return c ? c->data() : nullptr;
}
size_t CGBitmapContextGetWidth(const CGContextRef& c)
{
    // A recording is not a bitmap, so the bitmap getters answer 0 for it, although width() itself
    // would give the recording's size.
    return c && !c->isRecording() ? c->width() : 0;
}
size_t CGBitmapContextGetHeight(const CGContextRef& c)
{
    return c && !c->isRecording() ? c->height() : 0;
}
size_t CGBitmapContextGetBytesPerRow(const CGContextRef& c)
{
    return c ? c->bytesPerRow() : 0;
}
size_t CGBitmapContextGetBitsPerComponent(const CGContextRef& c)
{
    return c && !c->isRecording() ? c->format().bitsPerComponent : 0;
}
size_t CGBitmapContextGetBitsPerPixel(const CGContextRef& c)
{
    return c && !c->isRecording() ? c->format().bitsPerPixel : 0;
}
CGBitmapInfo CGBitmapContextGetBitmapInfo(const CGContextRef& c)
{
    return c && !c->isRecording() ? c->format().bitmapInfo : 0;
}
CGImageAlphaInfo CGBitmapContextGetAlphaInfo(const CGContextRef& c)
{
    // For a null context or a recording this gives kCGImageAlphaNone, which a real bitmap can
    // return as well, so the answer alone does not tell them apart.
    return c && !c->isRecording() ? c->format().alphaInfo() : kCGImageAlphaNone;
}
CGColorSpaceRef CGBitmapContextGetColorSpace(const CGContextRef& c)
{
    return c && !c->isRecording() ? c->colorSpace() : nullptr;
}

CGImageRef CGBitmapContextCreateImage(const CGContextRef& c)
{
    if (!c || c->isRecording())
        return nullptr;
    auto* b = c->backend();
    // Rows are packed without padding: a grey bitmap 5 wide with 8 bytes per row contributes 5
    // bytes from each row.
    size_t rowBytes = b->width * b->format.bitsPerPixel / 8;
    std::vector<uint8_t> bytes(rowBytes * b->height);
    // The image gets its own copy of the bytes, so later drawing does not change it. The copy is
    // taken from userData, so for a shadowed context it holds what pushToUser last wrote there.
    for (size_t y = 0; y < b->height; ++y)
        std::memcpy(bytes.data() + y * rowBytes, b->userData + y * b->bytesPerRow, rowBytes);
    return std::make_shared<CGImage>(
        b->width, b->height, rowBytes, b->format, b->space, CGDataProviderCreateWithBytes(std::move(bytes)), true);
}

CGContextRef CGContextCreateRecording(CGSize size)
{
    return CGContext::makeRecording(size);
}

std::vector<std::string> CGContextGetRecordedOperations(const CGContextRef& c)
{
    return c ? c->recording() : std::vector<std::string> {};
}

cairo_matrix_t CGContextCairoMatrix(CGAffineTransform t)
{
    cairo_matrix_t m;
    // Both libraries order the six values alike, x' = a * x + c * y + tx and y' = b * x + d * y +
    // ty, so they pass straight through.
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

// cairo puts a context into a lasting error state when it is given a matrix that cannot be
// inverted. Scaling by (0, 1) has the determinant 0 and is refused here, as is a matrix with a NaN
// or an infinite entry.
bool CGContextTransformIsDrawable(CGAffineTransform t)
{
    double a = t.a, b = t.b, c = t.c, d = t.d;
    double determinant = a * d - b * c;
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(t.tx)
        && std::isfinite(t.ty) && std::isfinite(determinant) && determinant != 0;
}

bool CGContextRectIsFinite(CGRect r)
{
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width)
        && std::isfinite(r.size.height);
}

void CGContextApplyUserMatrix(CGContext& c)
{
    if (!c.backend())
        return;
    cairo_matrix_t m = CGContextCairoMatrix(c.deviceTransform());
    // Replaces cairo's matrix rather than multiplying into it, so calling this twice does no harm,
    // and changes to the CTM reach cairo only through a call like this one.
    cairo_set_matrix(c.backend()->cr, &m);
}

// ---------------------------------------------------------------------------------------------
// State

namespace CGContextInternal {

std::string num(double v)
{
    return CGFloatDescription(v);
}

std::string pathText(const CGPath& path)
{
    std::string out;
    for (const auto& e : path.elements()) {
        // The separator goes in front of each element but the first, so the text has no space at
        // either end. A closed triangle reads as an M, two L and a Z.
        if (!out.empty())
            out += ' ';
        switch (e.type) {
        case kCGPathElementMoveToPoint:
            out += "M " + num(e.points[0].x) + " " + num(e.points[0].y);
            break;
        case kCGPathElementAddLineToPoint:
            out += "L " + num(e.points[0].x) + " " + num(e.points[0].y);
            break;
        case kCGPathElementAddQuadCurveToPoint:
            // Control points come before the end point, in the order the element stores them.
            out += "Q " + num(e.points[0].x) + " " + num(e.points[0].y) + " " + num(e.points[1].x) + " "
                + num(e.points[1].y);
            break;
        case kCGPathElementAddCurveToPoint:
            out += "C " + num(e.points[0].x) + " " + num(e.points[0].y) + " " + num(e.points[1].x) + " "
                + num(e.points[1].y) + " " + num(e.points[2].x) + " " + num(e.points[2].y);
            break;
        case kCGPathElementCloseSubpath:
            out += "Z";
            break;
        }
    }
    return out;
}

std::string rgbaText(const CGFloat* c)
{
    return "rgba(" + num(c[0]) + ", " + num(c[1]) + ", " + num(c[2]) + ", " + num(c[3]) + ")";
}

} // namespace CGContextInternal

namespace {

void setColor(CGFloat out[4], const CGColorSpaceRef& space, const CGFloat* components)
{
    // The number of values read depends on the space: its components plus alpha, so 2 for grey and
    // 4 for RGB. A null space counts as device RGB and also reads 4. The caller's array must be at
    // least that long.
    CGColor color(space ? space : CGColorSpaceCreateDeviceRGB(),
        std::vector<CGFloat>(components, components + (space ? space->numberOfComponents() : 3) + 1));
    color.getRGBA(out);
}

} // namespace

void CGContextSaveGState(const CGContextRef& c)
{
    if (!c)
        return;
    c->record("save");
    c->saveState();
}

void CGContextRestoreGState(const CGContextRef& c)
{
    if (!c)
        return;
    // Recorded even if restoreState then refuses, so a recording can hold more restores than took
    // effect.
    c->record("restore");
    c->restoreState();
}

void CGContextConcatCTM(const CGContextRef& c, CGAffineTransform t)
{
    if (!c)
        return;
    // The new transform goes in front of the old one, so it acts on points first. After a
    // translation by (10, 0), scaling by 2 takes (1, 0) to (2, 0) and then to (12, 0); the other
    // order would give (22, 0).
    c->state().ctm = CGAffineTransformConcat(t, c->state().ctm);
    if (c->isRecording())
        c->record("concat " + NSStringFromCGAffineTransform(t));
}

void CGContextTranslateCTM(const CGContextRef& c, CGFloat tx, CGFloat ty)
{
    // Translating, scaling and rotating all go through CGContextConcatCTM, so a recording shows
    // each of them as a "concat" line.
    CGContextConcatCTM(c, CGAffineTransformMakeTranslation(tx, ty));
}
void CGContextScaleCTM(const CGContextRef& c, CGFloat sx, CGFloat sy)
{
    CGContextConcatCTM(c, CGAffineTransformMakeScale(sx, sy));
}
void CGContextRotateCTM(const CGContextRef& c, CGFloat angle)
{
    CGContextConcatCTM(c, CGAffineTransformMakeRotation(angle));
}
CGAffineTransform CGContextGetCTM(const CGContextRef& c)
{
    return c ? c->state().ctm : CGAffineTransformIdentity;
}
CGAffineTransform CGContextGetUserSpaceToDeviceSpaceTransform(const CGContextRef& c)
{
    // The plain CTM, without the base flip: device space here still has y pointing up, unlike the
    // engine's own coordinates from deviceTransform().
    return CGContextGetCTM(c);
}
CGPoint CGContextConvertPointToDeviceSpace(const CGContextRef& c, CGPoint p)
{
    return CGPointApplyAffineTransform(p, CGContextGetCTM(c));
}
CGPoint CGContextConvertPointToUserSpace(const CGContextRef& c, CGPoint p)
{
    return CGPointApplyAffineTransform(p, CGAffineTransformInvert(CGContextGetCTM(c)));
}
CGRect CGContextConvertRectToDeviceSpace(const CGContextRef& c, CGRect r)
{
    return CGRectApplyAffineTransform(r, CGContextGetCTM(c));
}

void CGContextSetLineWidth(const CGContextRef& c, CGFloat width)
{
    // Negative widths become 0. NaN does too, because std::max keeps its first argument when the
    // comparison is false.
    if (c)
        c->state().lineWidth = std::max<CGFloat>(0, width);
}
void CGContextSetLineCap(const CGContextRef& c, CGLineCap cap)
{
    if (c)
        c->state().lineCap = cap;
}
void CGContextSetLineJoin(const CGContextRef& c, CGLineJoin join)
{
    if (c)
        c->state().lineJoin = join;
}
void CGContextSetMiterLimit(const CGContextRef& c, CGFloat limit)
{
    if (c)
        c->state().miterLimit = limit;
}
void CGContextSetLineDash(const CGContextRef& c, CGFloat phase, const CGFloat* lengths, size_t count)
{
    if (!c)
        return;
    auto& s = c->state();
    s.dash.clear();
    s.dashPhase = phase;
    // Starts out true, so an empty or null list also ends up as a solid line.
    bool allZero = true;
    for (size_t i = 0; lengths && i < count; ++i) {
        // Negative lengths become 0: { 4, -1 } is stored as { 4, 0 }, and { 0, -1 } counts as all
        // zeros.
        s.dash.push_back(std::max<CGFloat>(0, lengths[i]));
        allZero = allZero && lengths[i] <= 0;
    }
    // A pattern of zeros would draw nothing forever; treat it as solid.
    if (allZero)
        s.dash.clear();
}
void CGContextSetAlpha(const CGContextRef& c, CGFloat alpha)
{
    // Values outside the range are pulled to its nearest end, so 1.5 is stored as 1.
    if (c)
        c->state().alpha = std::clamp<CGFloat>(alpha, 0, 1);
}
void CGContextSetBlendMode(const CGContextRef& c, CGBlendMode mode)
{
    if (c)
        c->state().blendMode = mode;
}
void CGContextSetInterpolationQuality(const CGContextRef& c, CGInterpolationQuality quality)
{
    if (c)
        c->state().interpolation = quality;
}
CGInterpolationQuality CGContextGetInterpolationQuality(const CGContextRef& c)
{
    return c ? c->state().interpolation : kCGInterpolationDefault;
}
void CGContextSetShouldAntialias(const CGContextRef& c, bool antialias)
{
    if (c)
        c->state().antialias = antialias;
}
void CGContextSetAllowsAntialiasing(const CGContextRef& c, bool antialias)
{
    // Both antialiasing setters write the same flag, so whichever is called last decides.
    CGContextSetShouldAntialias(c, antialias);
}
// Accepted and ignored.
void CGContextSetFlatness(const CGContextRef&, CGFloat) { }

void CGContextSetRGBFillColor(const CGContextRef& c, CGFloat r, CGFloat g, CGFloat b, CGFloat a)
{
    CGFloat v[4] = { r, g, b, a };
    if (!c)
        return;
    // A plain colour replaces a pattern set earlier, so the pattern has to be dropped along with
    // it.
    c->state().fillPattern = nullptr;
    setColor(c->state().fill, CGColorSpaceCreateDeviceRGB(), v);
}
void CGContextSetRGBStrokeColor(const CGContextRef& c, CGFloat r, CGFloat g, CGFloat b, CGFloat a)
{
    CGFloat v[4] = { r, g, b, a };
    if (c)
        setColor(c->state().stroke, CGColorSpaceCreateDeviceRGB(), v);
}
void CGContextSetGrayFillColor(const CGContextRef& c, CGFloat gray, CGFloat a)
{
    CGFloat v[2] = { gray, a };
    if (!c)
        return;
    c->state().fillPattern = nullptr;
    // Two values are enough, since the grey space has one component besides alpha. The state holds
    // RGBA whatever space the colour came in.
    setColor(c->state().fill, CGColorSpaceCreateDeviceGray(), v);
}
void CGContextSetGrayStrokeColor(const CGContextRef& c, CGFloat gray, CGFloat a)
{
    CGFloat v[2] = { gray, a };
    if (c)
        setColor(c->state().stroke, CGColorSpaceCreateDeviceGray(), v);
}
void CGContextSetFillColorWithColor(const CGContextRef& c, const CGColorRef& color)
{
    if (!c)
        return;
    c->state().fillPattern = nullptr;
    if (!color) {
        // No colour means fully transparent. The pattern is gone by then as well, and the fill
        // space stays as it was.
        std::fill(c->state().fill, c->state().fill + 4, 0.0f);
        return;
    }
    color->getRGBA(c->state().fill);
    // Remembered for CGContextSetFillColor, which reads its bare numbers in this space: after a
    // grey colour it takes 2 values, after an RGB one 4.
    c->state().fillSpace = color->colorSpace();
}
void CGContextSetStrokeColorWithColor(const CGContextRef& c, const CGColorRef& color)
{
    if (!c)
        return;
    if (!color) {
        // As for filling, no colour means transparent, and the stroke space is kept.
        std::fill(c->state().stroke, c->state().stroke + 4, 0.0f);
        return;
    }
    color->getRGBA(c->state().stroke);
    c->state().strokeSpace = color->colorSpace();
}
void CGContextSetFillColor(const CGContextRef& c, const CGFloat* components)
{
    if (c && components)
        setColor(c->state().fill, c->state().fillSpace, components);
}
void CGContextSetStrokeColor(const CGContextRef& c, const CGFloat* components)
{
    if (c && components)
        setColor(c->state().stroke, c->state().strokeSpace, components);
}
void CGContextSetFillColorSpace(const CGContextRef& c, const CGColorSpaceRef& space)
{
    if (!c)
        return;
    // May be null, in which case the next components are read as device RGB.
    c->state().fillSpace = space;
    // A new colour space starts from its initial colour: black, opaque.
    c->state().fill[0] = c->state().fill[1] = c->state().fill[2] = 0;
    c->state().fill[3] = 1;
}
void CGContextSetStrokeColorSpace(const CGContextRef& c, const CGColorSpaceRef& space)
{
    if (!c)
        return;
    c->state().strokeSpace = space;
    // The same opaque black start as for the fill colour.
    c->state().stroke[0] = c->state().stroke[1] = c->state().stroke[2] = 0;
    c->state().stroke[3] = 1;
}
void CGContextSetShadowWithColor(const CGContextRef& c, CGSize offset, CGFloat blur, const CGColorRef& color)
{
    if (!c)
        return;
    auto& s = c->state();
    s.shadowOffset = offset;
    // A negative blur becomes 0, and so does a NaN or infinite one; the shadow is then still
    // drawn, with a sharp edge.
    s.shadowBlur = std::isfinite(blur) ? std::max<CGFloat>(0, blur) : 0;
    // A null colour turns the shadow off through shadowActive and leaves the old shadowColor in
    // place.
    if (color)
        color->getRGBA(s.shadowColor);
    // A shadow thrown to no finite place is not drawn.
    s.shadowActive = color && color->alpha() > 0 && std::isfinite(offset.width) && std::isfinite(offset.height);
}
void CGContextSetShadow(const CGContextRef& c, CGSize offset, CGFloat blur)
{
    // Without a colour of its own the shadow is black at one third opacity.
    CGContextSetShadowWithColor(c, offset, blur, CGColorCreateGenericGray(0, 1.0f / 3));
}

void CGContextSetTextPosition(const CGContextRef& c, CGFloat x, CGFloat y)
{
    // Position and text matrix are separate fields of the graphics state, so setting one leaves
    // the other alone, and restoring the state brings both back.
    if (c)
        c->state().textPosition = { x, y };
}
CGPoint CGContextGetTextPosition(const CGContextRef& c)
{
    return c ? c->state().textPosition : CGPointZero;
}
void CGContextSetTextMatrix(const CGContextRef& c, CGAffineTransform t)
{
    if (c)
        c->state().textMatrix = t;
}
CGAffineTransform CGContextGetTextMatrix(const CGContextRef& c)
{
    return c ? c->state().textMatrix : CGAffineTransformIdentity;
}
