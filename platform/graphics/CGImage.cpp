/*
 * Builds bitmap images from raw bytes, PNG or JPEG data, cuts rectangles out of them, and encodes
 * them back to PNG or JPEG. An image is a pixel format plus a shared byte provider. Pixel access
 * in the code goes through readPremultiplied and writePremultiplied, which ask layoutFor where the
 * channels lie, so isSupported has to accept a format before its pixels are touched. Both decoders
 * finish in makeRGBA, while the encoders pull rows out through readPremultiplied. libpng and
 * libjpeg report failure by longjmp, which is why the codec functions set their jump point first
 * and destroy the library state on both exits.
 */
#include "graphics/CGImage.h"

#include "foundation/NSLog.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

// Copies the caller's bytes, so the buffer may be freed afterwards. A null pointer is accepted
// with length 0 and gives an empty provider; with any other length the result is null.
CGDataProviderRef CGDataProviderCreateWithData(const void* bytes, size_t length)
{
    if (!bytes && length)
        return nullptr;
    auto p = static_cast<const uint8_t*>(bytes);
    return std::make_shared<CGDataProvider>(std::vector<uint8_t>(p, p + length));
}

// Takes over the vector without copying when the caller moves it in, as the crop and the decoders
// do.
CGDataProviderRef CGDataProviderCreateWithBytes(std::vector<uint8_t> bytes)
{
    return std::make_shared<CGDataProvider>(std::move(bytes));
}

// A null provider gives an empty vector, which the caller can't tell from a provider holding no
// bytes.
std::vector<uint8_t> CGDataProviderCopyData(const CGDataProviderRef& provider)
{
    return provider ? provider->bytes() : std::vector<uint8_t> {};
}

std::optional<std::vector<uint8_t>> CGDataProviderTakeBytesOfLastReference(std::shared_ptr<CGDataProvider>& provider)
{
    // With the only reference in the caller's hands, nothing else can see the bytes go: the
    // providers are never watched through weak references.
    if (!provider || provider.use_count() != 1)
        return std::nullopt;
    // The bytes have to leave before the reset, which destroys the provider together with whatever
    // it still holds.
    auto bytes = std::move(provider->m_bytes);
    provider.reset();
    return bytes;
}

namespace {

// Where each channel sits within a pixel, or -1 when absent.
struct Layout {
    // Byte offsets from the start of the pixel. Readers and writers test a, grey and r for -1 to
    // find out which kind of pixel they have.
    int r = -1, g = -1, b = -1, a = -1, grey = -1;
    bool premultiplied = true;
};

// Turns a format into byte offsets. It does no checking and relies on isSupported having accepted
// the format. With PremultipliedFirst and 32Little, A, R, G, B start at 0, 1, 2, 3 and are
// mirrored to 3, 2, 1, 0, which is B, G, R, A in memory.
Layout layoutFor(const CGPixelFormat& f)
{
    Layout l;
    auto alpha = f.alphaInfo();
    l.premultiplied = alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaPremultipliedLast;
    CGBitmapInfo order = f.bitmapInfo & kCGBitmapByteOrderMask;
    // Alpha-only pixels are a single byte, so r and grey stay at -1 and a read yields black with
    // that alpha.
    if (f.model == kCGColorSpaceModelUnknown) {
        l.a = 0;
        return l;
    }
    if (f.model == kCGColorSpaceModelMonochrome) {
        if (f.bitsPerPixel == 8) {
            l.grey = 0;
        } else {
            // A 16-bit grey pixel is a pair of bytes, so finding one position gives the other as 1
            // minus it. Alpha last puts alpha at 1 and grey at 0; the little-endian order swaps
            // them.
            bool little = order == kCGBitmapByteOrder16Little;
            bool alphaFirst = alpha == kCGImageAlphaFirst || alpha == kCGImageAlphaPremultipliedFirst
                || alpha == kCGImageAlphaNoneSkipFirst;
            int ai = alphaFirst ? 0 : 1;
            if (little)
                ai = 1 - ai;
            // In the skip layouts ai still locates the unused byte, which is needed to place grey,
            // but a stays -1 so that the byte is never taken for alpha.
            if (alpha != kCGImageAlphaNoneSkipFirst && alpha != kCGImageAlphaNoneSkipLast)
                l.a = ai;
            l.grey = 1 - ai;
        }
        return l;
    }
    // Three-byte pixels are read as R, G, B whatever byte order the bitmap info names; isSupported
    // doesn't look at the order for them either.
    if (f.bitsPerPixel == 24) {
        l.r = 0;
        l.g = 1;
        l.b = 2;
        return l;
    }
    // 32 bits: the named order (first/last) in a big-endian word; little-endian reverses it.
    int idx[4]; // positions of A, R, G, B
    bool first = alpha == kCGImageAlphaFirst || alpha == kCGImageAlphaPremultipliedFirst
        || alpha == kCGImageAlphaNoneSkipFirst;
    if (first) {
        idx[0] = 0;
        idx[1] = 1;
        idx[2] = 2;
        idx[3] = 3;
    } else {
        idx[1] = 0;
        idx[2] = 1;
        idx[3] = 2;
        idx[0] = 3;
    }
    if (order == kCGBitmapByteOrder32Little) {
        for (int& i : idx)
            i = 3 - i;
    }
    // For the skip layouts a stays -1 and reads report 255, whatever the fourth byte contains.
    bool hasAlpha
        = alpha != kCGImageAlphaNoneSkipFirst && alpha != kCGImageAlphaNoneSkipLast && alpha != kCGImageAlphaNone;
    l.a = hasAlpha ? idx[0] : -1;
    l.r = idx[1];
    l.g = idx[2];
    l.b = idx[3];
    return l;
}

} // namespace

// The gate that layoutFor depends on. Multi-byte pixels must name a byte order of their own word
// size or the default one, so 16Little with 32 bits per pixel is refused, as is any model other
// than RGB, grey and alpha-only.
bool CGPixelFormat::isSupported() const
{
    if (bitsPerComponent != 8 || (bitmapInfo & kCGBitmapFloatComponents))
        return false;
    auto alpha = alphaInfo();
    CGBitmapInfo order = bitmapInfo & kCGBitmapByteOrderMask;
    switch (model) {
    case kCGColorSpaceModelUnknown:
        return alpha == kCGImageAlphaOnly && bitsPerPixel == 8;
    case kCGColorSpaceModelMonochrome:
        if (bitsPerPixel == 8)
            return alpha == kCGImageAlphaNone;
        return bitsPerPixel == 16 && alpha != kCGImageAlphaNone && alpha != kCGImageAlphaOnly
            && (order == kCGBitmapByteOrderDefault || order == kCGBitmapByteOrder16Little
                || order == kCGBitmapByteOrder16Big);
    case kCGColorSpaceModelRGB:
        if (bitsPerPixel == 24)
            return alpha == kCGImageAlphaNone;
        return bitsPerPixel == 32 && alpha != kCGImageAlphaNone && alpha != kCGImageAlphaOnly
            && (order == kCGBitmapByteOrderDefault || order == kCGBitmapByteOrder32Little
                || order == kCGBitmapByteOrder32Big);
    default:
        return false;
    }
}

// Also true for the skip-first layout, whose fourth byte isn't alpha. A caller that wants to copy
// rows unchanged must test the alpha info as well, as nativeARGB does.
bool CGPixelFormat::isNativeARGB() const
{
    return model == kCGColorSpaceModelRGB && bitsPerComponent == 8 && bitsPerPixel == 32
        && (bitmapInfo & kCGBitmapByteOrderMask) == kCGBitmapByteOrder32Little
        && (alphaInfo() == kCGImageAlphaPremultipliedFirst || alphaInfo() == kCGImageAlphaNoneSkipFirst);
}

// Reads one pixel in any supported layout. Grey is repeated into the three colour channels, and a
// layout without alpha reports 255, which also skips the multiplication below.
void CGPixelFormat::readPremultiplied(const uint8_t* row, size_t x, uint8_t rgba[4]) const
{
    Layout l = layoutFor(*this);
    const uint8_t* p = row + x * (bitsPerPixel / 8);
    uint8_t a = l.a >= 0 ? p[l.a] : 255;
    if (l.grey >= 0) {
        rgba[0] = rgba[1] = rgba[2] = p[l.grey];
    } else if (l.r >= 0) {
        rgba[0] = p[l.r];
        rgba[1] = p[l.g];
        rgba[2] = p[l.b];
    } else {
        rgba[0] = rgba[1] = rgba[2] = 0;
    }
    // Adding 127 before dividing by 255 rounds to the nearest value: 200 at alpha 128 gives 25727
    // / 255, so 100. Premultiplied sources already hold the scaled value and must not be scaled
    // twice.
    if (!l.premultiplied && a != 255) {
        for (int i = 0; i < 3; ++i)
            rgba[i] = static_cast<uint8_t>((rgba[i] * a + 127) / 255);
    }
    rgba[3] = a;
}

// The reverse of readPremultiplied: the input is premultiplied RGBA and is converted to what the
// layout stores.
void CGPixelFormat::writePremultiplied(uint8_t* row, size_t x, const uint8_t rgba[4]) const
{
    Layout l = layoutFor(*this);
    uint8_t* p = row + x * (bitsPerPixel / 8);
    uint8_t a = rgba[3];
    uint8_t c[3] = { rgba[0], rgba[1], rgba[2] };
    bool hasAlpha = l.a >= 0;
    if (!hasAlpha && a != 255 && a != 0) {
        // Opaque formats keep the colour as composited over black.
    } else if (hasAlpha && !l.premultiplied && a != 0 && a != 255) {
        // Undoes the premultiplication, rounding to nearest. The cap at 255 matters when a channel
        // exceeds its alpha: 200 at alpha 100 would come out as 510 and wrap in a byte. Alpha 0
        // never gets here, which avoids a division by zero.
        for (auto& v : c)
            v = static_cast<uint8_t>(std::min(255, (v * 255 + a / 2) / a));
    }
    if (hasAlpha)
        p[l.a] = a;
    // The three weights add up to 1, so a colour with equal channels keeps its value as grey.
    if (l.grey >= 0) {
        // Luminance of the colour.
        p[l.grey] = static_cast<uint8_t>(std::lround(0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]));
    } else if (l.r >= 0) {
        p[l.r] = c[0];
        p[l.g] = c[1];
        p[l.b] = c[2];
    }
    if (!hasAlpha && bitsPerPixel == 32) {
        // The skipped byte of RGBX / XRGB layouts is written as 0xFF so read-backs are
        // deterministic.
        int skip = 0 + 1 + 2 + 3 - l.r - l.g - l.b;
        // The four offsets add up to 6, so taking away those of the colours leaves the unused one.
        // For B, G, R, X that is 6 - 2 - 1 - 0 = 3.
        p[skip] = 0xFF;
    }
}

// Stores its arguments unchecked. Whoever constructs an image directly must supply a non-null
// provider that covers the rows; CGImageCreate checks this, and the crop and the decoders size
// their buffers to fit.
CGImage::CGImage(size_t width, size_t height, size_t bytesPerRow, CGPixelFormat format, CGColorSpaceRef space,
    CGDataProviderRef provider, bool shouldInterpolate)
    : m_width(width)
    , m_height(height)
    , m_bytesPerRow(bytesPerRow)
    , m_format(format)
    , m_space(std::move(space))
    , m_provider(std::move(provider))
    , m_interpolate(shouldInterpolate)
{
}

// Converts into tightly packed rows, so any padding implied by bytesPerRow is dropped.
std::vector<uint8_t> CGImage::nativeARGB() const
{
    std::vector<uint8_t> out(m_width * m_height * 4);
    const uint8_t* src = bytes();
    for (size_t y = 0; y < m_height; ++y) {
        const uint8_t* row = src + y * m_bytesPerRow;
        uint8_t* dst = out.data() + y * m_width * 4;
        // Only a row with real alpha in the native order can be copied whole. The skip-first
        // layout takes the pixel loop instead, where its unused byte is replaced by 255.
        if (m_format.isNativeARGB() && m_format.alphaInfo() == kCGImageAlphaPremultipliedFirst) {
            std::memcpy(dst, row, m_width * 4);
            continue;
        }
        for (size_t x = 0; x < m_width; ++x) {
            uint8_t rgba[4];
            m_format.readPremultiplied(row, x, rgba);
            dst[x * 4 + 0] = rgba[2];
            dst[x * 4 + 1] = rgba[1];
            dst[x * 4 + 2] = rgba[0];
            dst[x * 4 + 3] = rgba[3];
        }
    }
    return out;
}

// The unnamed decode array and rendering intent are ignored. The checks run from size to format to
// data, and the last one relies on a supported bitsPerPixel.
CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel, size_t bytesPerRow,
    const CGColorSpaceRef& space, CGBitmapInfo bitmapInfo, const CGDataProviderRef& provider, const CGFloat*,
    bool shouldInterpolate, CGColorRenderingIntent)
{
    CGPixelFormat format { bitsPerComponent, bitsPerPixel, CGColorSpaceGetModel(space), bitmapInfo };
    if (width == 0 || height == 0 || width > kCGMaximumBitmapDimension || height > kCGMaximumBitmapDimension) {
        NSLog("CGImageCreate: invalid image size: %lu x %lu.", static_cast<unsigned long>(width),
            static_cast<unsigned long>(height));
        return nullptr;
    }
    if (!format.isSupported()) {
        NSLog("CGImageCreate: unsupported parameter combination: %lu bits/component; %lu bits/pixel; bitmap info %u.",
            static_cast<unsigned long>(bitsPerComponent), static_cast<unsigned long>(bitsPerPixel), bitmapInfo);
        return nullptr;
    }
    // The last row needs no padding after its pixels. A 10 x 3 image at 32 bits with 64 bytes per
    // row needs 64 * 2 + 40 = 168 bytes, not 192.
    if (!provider || bytesPerRow < width * bitsPerPixel / 8
        || provider->bytes().size() < bytesPerRow * (height - 1) + width * bitsPerPixel / 8) {
        NSLog("CGImageCreate: invalid image provider or bytes per row.");
        return nullptr;
    }
    return std::make_shared<CGImage>(width, height, bytesPerRow, format, space, provider, shouldInterpolate);
}

// The copy is a separate image object that shares the same provider, which works because neither
// changes after creation.
CGImageRef CGImageCreateCopy(const CGImageRef& image)
{
    return image ? std::make_shared<CGImage>(*image) : nullptr;
}

// Copies the chosen pixels into a new, tightly packed provider, so the crop doesn't keep the
// source image's bytes alive. Format, colour space and interpolation carry over.
CGImageRef CGImageCreateWithImageInRect(const CGImageRef& image, CGRect rect)
{
    if (!image)
        return nullptr;
    CGRect bounds = CGRectMake(0, 0, static_cast<CGFloat>(image->width()), static_cast<CGFloat>(image->height()));
    // Clipping comes before rounding outwards: the bounds are whole numbers, so the rounded
    // rectangle still lies inside the image. A span from 1.5 to 3.5 becomes 1 to 4, three pixels
    // wide.
    CGRect r = CGRectIntegral(CGRectIntersection(bounds, CGRectStandardize(rect)));
    if (CGRectIsNull(r) || r.size.width < 1 || r.size.height < 1)
        return nullptr;
    auto x0 = static_cast<size_t>(r.origin.x), y0 = static_cast<size_t>(r.origin.y);
    auto w = static_cast<size_t>(r.size.width), h = static_cast<size_t>(r.size.height);
    size_t bpp = image->format().bitsPerPixel / 8;
    std::vector<uint8_t> bytes(w * bpp * h);
    for (size_t y = 0; y < h; ++y)
        std::memcpy(bytes.data() + y * w * bpp, image->bytes() + (y0 + y) * image->bytesPerRow() + x0 * bpp, w * bpp);
    return std::make_shared<CGImage>(w, h, w * bpp, image->format(), image->colorSpace(),
        CGDataProviderCreateWithBytes(std::move(bytes)), image->shouldInterpolate());
}

namespace {

// Wraps decoded pixels, which must be w * h * 4 bytes with unmultiplied colour. Without alpha the
// fourth byte is marked as skipped, so the image reports itself opaque.
CGImageRef makeRGBA(size_t w, size_t h, std::vector<uint8_t> rgba, bool hasAlpha)
{
    CGPixelFormat format { 8, 32, kCGColorSpaceModelRGB, hasAlpha ? kCGImageAlphaLast : kCGImageAlphaNoneSkipLast };
    return std::make_shared<CGImage>(
        w, h, w * 4, format, CGColorSpaceCreateDeviceRGB(), CGDataProviderCreateWithBytes(std::move(rgba)), true);
}

// Read position in the encoded data. The vector is borrowed and must outlive the decode.
struct PNGReadState {
    const std::vector<uint8_t>* data;
    size_t offset;
};

// libpng asks for an exact number of bytes. When fewer remain, png_error doesn't return but jumps
// back to the setjmp in decodePNG, so the copy isn't reached.
void pngRead(png_structp png, png_bytep out, png_size_t length)
{
    auto* state = static_cast<PNGReadState*>(png_get_io_ptr(png));
    if (state->offset + length > state->data->size())
        png_error(png, "truncated");
    std::memcpy(out, state->data->data() + state->offset, length);
    state->offset += length;
}

void pngWarning(png_structp, png_const_charp) { }
// libpng requires that its error handler never returns. This one jumps to the setjmp of whichever
// function owns the png struct, the decoder or the encoder.
void pngError(png_structp png, png_const_charp)
{
    longjmp(png_jmpbuf(png), 1);
}

// Returns null unless the whole image was read. A wrong signature is rejected before any libpng
// state exists.
CGImageRef decodePNG(const std::vector<uint8_t>& data)
{
    if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0)
        return nullptr;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png)
        return nullptr;
    png_infop info = png_create_info_struct(png);
    PNGReadState state { &data, 0 };
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    png_uint_32 w = 0, h = 0;
    // Set only after the last row is in, so any jump out of libpng leaves it false. Volatile
    // because it is written after setjmp and read after a possible longjmp.
    volatile bool ok = false;
    bool hasAlpha = true;
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &state, pngRead);
        png_read_info(png, info);
        w = png_get_image_width(png, info);
        h = png_get_image_height(png, info);
        if (CGImageDecodableSize(w, h)) {
            int colorType = png_get_color_type(png, info);
            // Has to be asked before the transformations below, which give opaque files a fourth
            // channel too. A tRNS chunk counts as alpha because the expansion turns it into one.
            hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
            // Together these bring any PNG type to 8-bit RGBA: palettes, low bit depths and tRNS
            // are expanded, 16-bit samples cut to 8, grey spread to RGB, and 0xFF added where
            // alpha is missing. The row size of w * 4 below depends on it.
            png_set_expand(png);
            png_set_strip_16(png);
            png_set_gray_to_rgb(png);
            png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
            png_set_interlace_handling(png);
            // Must follow the transformations, since it makes libpng apply them to the row layout
            // it is about to deliver.
            png_read_update_info(png, info);
            pixels.resize(size_t(w) * h * 4);
            // Row pointers into the one pixel block. An interlaced file is delivered in several
            // passes that return to the same rows, so the full set has to exist up front.
            rows.resize(h);
            for (png_uint_32 y = 0; y < h; ++y)
                rows[y] = pixels.data() + size_t(y) * w * 4;
            png_read_image(png, rows.data());
            ok = true;
        }
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!ok)
        return nullptr;
    return makeRGBA(w, h, std::move(pixels), hasAlpha);
}

// The libjpeg manager must stay the first member: libjpeg hands back a pointer to it, and
// jpegErrorExit casts that pointer to the whole struct to reach the jump buffer.
struct JPEGError {
    jpeg_error_mgr base;
    jmp_buf jump;
};

// libjpeg expects error_exit not to return; the jump lands in the setjmp most recently armed on
// this struct.
void jpegErrorExit(j_common_ptr info)
{
    longjmp(reinterpret_cast<JPEGError*>(info->err)->jump, 1);
}
// Replaces the default handler, which would print messages to standard error.
void jpegSilence(j_common_ptr) { }

// libjpeg reports errors by longjmp out of jpegErrorExit, so the two steps below hold no C++
// object with a destructor between their setjmp and the libjpeg calls: the pixel buffers belong
// to the caller, which makes them outside either step.
struct JPEGDecode {
    // cinfo.err points into the err member beside it, so the struct must stay where it is between
    // jpegBegin and jpegReadRows.
    jpeg_decompress_struct cinfo;
    JPEGError err;
};

// Reads the header; true when the declared size may be decoded, with decompression started.
// On false the decompressor is already destroyed.
bool jpegBegin(JPEGDecode& decode, const uint8_t* data, size_t size)
{
    decode.cinfo.err = jpeg_std_error(&decode.err.base);
    decode.err.base.error_exit = jpegErrorExit;
    decode.err.base.output_message = jpegSilence;
    // Armed before the decompressor is created, because the calls from there on can raise errors.
    if (setjmp(decode.err.jump)) {
        jpeg_destroy_decompress(&decode.cinfo);
        return false;
    }
    jpeg_create_decompress(&decode.cinfo);
    // libjpeg reads straight from this memory, so the data must stay in place until jpegReadRows
    // is done.
    jpeg_mem_src(&decode.cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&decode.cinfo, TRUE);
    if (!CGImageDecodableSize(decode.cinfo.image_width, decode.cinfo.image_height)) {
        jpeg_destroy_decompress(&decode.cinfo);
        return false;
    }
    // Asks libjpeg to convert to RGB. A source colour space it can't convert raises an error,
    // which ends in the setjmp branch above.
    decode.cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&decode.cinfo);
    // decodeJPEG allocates from the output size, so that is checked as well as the header's. Three
    // components are what the row copy assumes.
    if (!CGImageDecodableSize(decode.cinfo.output_width, decode.cinfo.output_height)
        || decode.cinfo.output_components != 3) {
        jpeg_destroy_decompress(&decode.cinfo);
        return false;
    }
    return true;
}

// Reads every scan line into `pixels` (RGBA, the output size) through `line` (RGB, one row),
// then finishes and destroys the decompressor whatever happens.
bool jpegReadRows(JPEGDecode& decode, uint8_t* pixels, uint8_t* line)
{
    // A new jump point is needed: the one armed in jpegBegin belongs to a call that has returned,
    // and jumping to it would be undefined.
    if (setjmp(decode.err.jump)) {
        jpeg_destroy_decompress(&decode.cinfo);
        return false;
    }
    const size_t w = decode.cinfo.output_width;
    while (decode.cinfo.output_scanline < decode.cinfo.output_height) {
        // Taken before the read, since libjpeg advances output_scanline as it delivers the row.
        size_t y = decode.cinfo.output_scanline;
        JSAMPROW row = line;
        if (jpeg_read_scanlines(&decode.cinfo, &row, 1) != 1)
            break;
        for (size_t x = 0; x < w; ++x) {
            uint8_t* p = pixels + (y * w + x) * 4;
            p[0] = line[x * 3];
            p[1] = line[x * 3 + 1];
            p[2] = line[x * 3 + 2];
            p[3] = 255;
        }
    }
    jpeg_finish_decompress(&decode.cinfo);
    jpeg_destroy_decompress(&decode.cinfo);
    return true;
}

// Checks the start marker, then allocates between the two libjpeg steps, once the output size is
// known. JPEG has no alpha, so the result is marked opaque.
CGImageRef decodeJPEG(const std::vector<uint8_t>& data)
{
    if (data.size() < 3 || data[0] != 0xFF || data[1] != 0xD8)
        return nullptr;
    JPEGDecode decode;
    if (!jpegBegin(decode, data.data(), data.size()))
        return nullptr;
    size_t w = decode.cinfo.output_width, h = decode.cinfo.output_height;
    std::vector<uint8_t> pixels(w * h * 4);
    std::vector<uint8_t> line(w * 3);
    if (!jpegReadRows(decode, pixels.data(), line.data()))
        return nullptr;
    return makeRGBA(w, h, std::move(pixels), false);
}

// Unpremultiplied RGBA rows of an image, for the encoders.
std::vector<uint8_t> straightRGBA(const CGImage& image)
{
    std::vector<uint8_t> out(image.width() * image.height() * 4);
    for (size_t y = 0; y < image.height(); ++y) {
        const uint8_t* row = image.bytes() + y * image.bytesPerRow();
        for (size_t x = 0; x < image.width(); ++x) {
            uint8_t c[4];
            image.format().readPremultiplied(row, x, c);
            uint8_t* p = out.data() + (y * image.width() + x) * 4;
            uint8_t a = c[3];
            // PNG stores unmultiplied colour. Fully transparent pixels become zero, opaque ones
            // are copied, and the rest are divided by alpha. The trip through 8 bits can lose a
            // step: 200 at alpha 128 is read as 100 and written as 199.
            for (int i = 0; i < 3; ++i)
                p[i] = a == 0 ? 0 : a == 255 ? c[i] : static_cast<uint8_t>(std::min(255, (c[i] * 255 + a / 2) / a));
            p[3] = a;
        }
    }
    return out;
}

// Appends to the vector that CGImageEncodePNG registered as the io pointer.
void pngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Nothing is buffered outside the vector, but passing a callback keeps libpng from using its
// default flush.
void pngFlush(png_structp) { }

} // namespace

// The decode array, interpolation flag and intent are ignored; decoded images have interpolation
// on.
CGImageRef CGImageCreateWithPNGDataProvider(
    const CGDataProviderRef& provider, const CGFloat*, bool, CGColorRenderingIntent)
{
    return provider ? decodePNG(provider->bytes()) : nullptr;
}

CGImageRef CGImageCreateWithJPEGDataProvider(
    const CGDataProviderRef& provider, const CGFloat*, bool, CGColorRenderingIntent)
{
    return provider ? decodeJPEG(provider->bytes()) : nullptr;
}

CGImageRef decodeGIFFirstFrame(const std::vector<uint8_t>& data);

// Tries the formats in turn. The PNG and JPEG decoders look at the leading bytes first, so a
// mismatch costs little before the next one runs.
CGImageRef CGImageCreateWithEncodedData(const std::vector<uint8_t>& data)
{
    if (auto png = decodePNG(data))
        return png;
    if (auto jpeg = decodeJPEG(data))
        return jpeg;
    return decodeGIFFirstFrame(data);
}

// Writes 8-bit RGBA whatever the source format, so an opaque or grey image also gets an alpha
// channel in the file. The result is nullopt if libpng fails at any point.
std::optional<std::vector<uint8_t>> CGImageEncodePNG(const CGImageRef& image)
{
    if (!image)
        return std::nullopt;
    std::vector<uint8_t> rgba = straightRGBA(*image);
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png)
        return std::nullopt;
    png_infop info = png_create_info_struct(png);
    volatile bool ok = false;
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, &out, pngWrite, pngFlush);
        png_set_IHDR(png, info, static_cast<png_uint_32>(image->width()), static_cast<png_uint_32>(image->height()), 8,
            PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (size_t y = 0; y < image->height(); ++y)
            png_write_row(png, rgba.data() + y * image->width() * 4);
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!ok)
        return std::nullopt;
    return out;
}

std::optional<std::vector<uint8_t>> CGImageEncodeJPEG(const CGImageRef& image, CGFloat quality)
{
    if (!image)
        return std::nullopt;
    jpeg_compress_struct cinfo;
    JPEGError err;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = jpegErrorExit;
    err.base.output_message = jpegSilence;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        free(buffer);
        return std::nullopt;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(image->width());
    cinfo.image_height = static_cast<JDIMENSION>(image->height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Maps 0..1 to the library's scale and clamps: 0.8 gives 80, 0 gives 1, and 1.5 gives 100.
    jpeg_set_quality(&cinfo, std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100), TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> line(image->width() * 3);
    for (size_t y = 0; y < image->height(); ++y) {
        const uint8_t* row = image->bytes() + y * image->bytesPerRow();
        for (size_t x = 0; x < image->width(); ++x) {
            uint8_t c[4];
            image->format().readPremultiplied(row, x, c);
            // Takes the premultiplied colour and leaves out alpha, which equals compositing over
            // black.
            std::memcpy(line.data() + x * 3, c, 3);
        }
        JSAMPROW r = line.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    // Finishing writes out what is still pending and settles buffer and size, so they are read
    // only after it. The buffer comes from libjpeg's memory destination and is released with free.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    free(buffer);
    return out;
}

// This getter and those below accept a null image and answer with zero, no alpha, null or false.
size_t CGImageGetWidth(const CGImageRef& image)
{
    return image ? image->width() : 0;
}
size_t CGImageGetHeight(const CGImageRef& image)
{
    return image ? image->height() : 0;
}
size_t CGImageGetBitsPerComponent(const CGImageRef& image)
{
    return image ? image->format().bitsPerComponent : 0;
}
size_t CGImageGetBitsPerPixel(const CGImageRef& image)
{
    return image ? image->format().bitsPerPixel : 0;
}
size_t CGImageGetBytesPerRow(const CGImageRef& image)
{
    return image ? image->bytesPerRow() : 0;
}
CGImageAlphaInfo CGImageGetAlphaInfo(const CGImageRef& image)
{
    return image ? image->format().alphaInfo() : kCGImageAlphaNone;
}
CGBitmapInfo CGImageGetBitmapInfo(const CGImageRef& image)
{
    return image ? image->format().bitmapInfo : 0;
}
CGColorSpaceRef CGImageGetColorSpace(const CGImageRef& image)
{
    return image ? image->colorSpace() : nullptr;
}
CGDataProviderRef CGImageGetDataProvider(const CGImageRef& image)
{
    return image ? image->dataProvider() : nullptr;
}
bool CGImageGetShouldInterpolate(const CGImageRef& image)
{
    return image && image->shouldInterpolate();
}
