/*
 * Draws into small bitmaps and compares single pixels, and also exercises the image codecs and the
 * recording context. Most drawing tests get their bitmap from rgbaContext and read it with rgbaAt.
 * User space has y pointing up while memory starts with the top row, so a shape at a low y is
 * found at a high row number. Positions are picked well inside or outside a shape, which keeps
 * edge smoothing out of the exact comparisons.
 */
#include "graphics/CGContext.h"
#include "graphics/CGImage.h"
#include "graphics/NSString+Drawing.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "graphics/UIGraphics.h"
#include "testing/LogCapture.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

// One pixel layout: the info value combines the place of the alpha with the byte order, and the
// expected bytes are listed in memory order. The space is null for the alpha-only format, which
// has no colour.
struct FormatCase {
    const char* name;
    CGColorSpaceRef space;
    CGBitmapInfo info;
    size_t bytesPerPixel;
    // Bytes of one pixel after filling with half-transparent red (1, 0, 0, 0.5).
    std::vector<uint8_t> expected;
};

} // namespace

// Half-transparent red is stored multiplied by its alpha: 0.5 x 255 is 127.5, hence 128 for both
// the red and the alpha byte, with a tolerance of 1 for rounding.
TEST(CGContext, BitmapFormatsReadBackByteByByte)
{
    const FormatCase cases[] = {
        { "RGBA premultiplied last, big-endian", CGColorSpaceCreateDeviceRGB(),
            kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big, 4, { 128, 0, 0, 128 } },
        { "RGBA premultiplied last, default order", CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedLast, 4,
            { 128, 0, 0, 128 } },
        { "BGRA premultiplied first, little-endian", CGColorSpaceCreateDeviceRGB(),
            kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, 4, { 0, 0, 128, 128 } },
        { "ARGB premultiplied first, big-endian", CGColorSpaceCreateDeviceRGB(),
            kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Big, 4, { 128, 128, 0, 0 } },
        // Opaque formats show the colour composited over the black they started as.
        { "RGB skip last", CGColorSpaceCreateDeviceRGB(), kCGImageAlphaNoneSkipLast, 4, { 128, 0, 0, 255 } },
        { "alpha only", nullptr, kCGImageAlphaOnly, 1, { 128 } },
        { "grey", CGColorSpaceCreateDeviceGray(), kCGImageAlphaNone, 1, { 38 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With 4 bytes per pixel a row takes 3 x 4 + 4 = 16 bytes, and with one byte per pixel 3 +
        // 4 = 7. The extra bytes show whether the context honours the caller's row length.
        const size_t w = 3, h = 2, bpr = w * c.bytesPerPixel + 4; // padded rows stay untouched
        // The context draws straight into this buffer, so the buffer has to outlive it.
        std::vector<uint8_t> memory(bpr * h, 0);
        auto context = CGBitmapContextCreate(memory.data(), w, h, 8, bpr, c.space, c.info);
        ASSERT_TRUE(context);
        CGContextSetRGBFillColor(context, 1, 0, 0, 0.5f);
        // Only the bottom row in user space: that is the last row in memory.
        CGContextFillRect(context, CGRectMake(0, 0, 3, 1));
        // One row length into the buffer is the second of the two rows, the one at y 0 in user
        // space.
        const uint8_t* bottom = memory.data() + bpr;
        for (size_t i = 0; i < c.bytesPerPixel; ++i)
            EXPECT_NEAR(bottom[i], c.expected[i], 1) << "byte " << i;
        // The fill must not reach the top row, so its bytes are still 0. The format without alpha
        // is the exception: every fourth byte reads 255 there, since its pixels count as opaque
        // from the start.
        for (size_t i = 0; i < w * c.bytesPerPixel; ++i)
            EXPECT_EQ(memory[i], c.info == kCGImageAlphaNoneSkipLast && i % 4 == 3 ? 255 : 0) << "top row byte " << i;
        // The last byte of the top row lies in the padding, at index 15 for the 4-byte formats.
        EXPECT_EQ(memory[bpr - 1], 0) << "row padding";
    }
}

// Each call has one thing wrong: a zero width, a huge area, straight alpha, 16 bits per component,
// and a row length of 8 bytes where 4 pixels need 16.
TEST(CGContext, RefusesUnsupportedAndAbsurdBitmaps)
{
    // The capture must exist before the first refusal, because the count at the end expects one
    // message for each of the five calls.
    LogCapture log;
    EXPECT_FALSE(
        CGBitmapContextCreate(nullptr, 0, 10, 8, 0, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedLast));
    EXPECT_FALSE(CGBitmapContextCreate(
        nullptr, 100000, 100000, 8, 0, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedLast));
    // Straight (non-premultiplied) alpha is not drawable, as on the platform.
    EXPECT_FALSE(CGBitmapContextCreate(nullptr, 4, 4, 8, 0, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaLast));
    EXPECT_FALSE(
        CGBitmapContextCreate(nullptr, 4, 4, 16, 0, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedLast));
    EXPECT_FALSE(
        CGBitmapContextCreate(nullptr, 4, 4, 8, 8, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedLast));
    EXPECT_EQ(log.messages().size(), 5u);
    // Index 2 is the straight-alpha refusal, as the messages are kept in call order.
    EXPECT_NE(log.messages()[2].find("unsupported parameter combination"), std::string::npos);
}

namespace {

// Expects a bitmap with 4 bytes per pixel in RGBA order, as rgbaContext makes, and a position
// inside it. Rows count from the top: in a bitmap 10 high, the pixel at user y 0 is row 9.
std::vector<uint8_t> rgbaAt(const CGContextRef& c, size_t x, size_t yFromTop)
{
    const uint8_t* p
        = static_cast<const uint8_t*>(CGBitmapContextGetData(c)) + yFromTop * CGBitmapContextGetBytesPerRow(c) + x * 4;
    return { p[0], p[1], p[2], p[3] };
}

CGContextRef rgbaContext(size_t w, size_t h)
{
    // Null memory and a row length of 0 leave both to the context, which is why rgbaAt asks it for
    // the row length instead of computing width x 4.
    return CGBitmapContextCreate(
        nullptr, w, h, 8, 0, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big);
}

} // namespace

TEST(CGContext, TransformsClipsAndStatesNest)
{
    auto c = rgbaContext(10, 10);
    CGContextSaveGState(c);
    CGContextTranslateCTM(c, 5, 5);
    CGContextClipToRect(c, CGRectMake(0, 0, 5, 5));
    CGContextSetRGBFillColor(c, 0, 1, 0, 1);
    // In the translated space this rectangle runs from the bitmap's bottom left corner to far
    // beyond its other edges, so only the clip can keep pixels empty.
    CGContextFillRect(c, CGRectMake(-5, -5, 100, 100));
    CGContextRestoreGState(c);
    EXPECT_TRUE(CGAffineTransformIsIdentity(CGContextGetCTM(c)));
    // The clip was the upper right quarter (y up), i.e. the top right in memory.
    EXPECT_EQ(rgbaAt(c, 7, 2), (std::vector<uint8_t> { 0, 255, 0, 255 }));
    EXPECT_EQ(rgbaAt(c, 2, 7), (std::vector<uint8_t> { 0, 0, 0, 0 }));
    // After restore the clip is gone and the fill colour is black again.
    CGContextFillRect(c, CGRectMake(0, 0, 1, 1));
    EXPECT_EQ(rgbaAt(c, 0, 9), (std::vector<uint8_t> { 0, 0, 0, 255 }));
    // The bounding box is the whole bitmap again, which shows that the restore brought back the
    // clip along with the transform and the colour.
    CGRect clip = CGContextGetClipBoundingBox(c);
    EXPECT_TRUE(CGRectEqualToRect(clip, CGRectMake(0, 0, 10, 10)));
}

TEST(CGContext, GradientsHonourTheirExtensionOptions)
{
    // Two stops of four components each, opaque red and then opaque blue. The null locations below
    // place them at the two ends.
    CGFloat components[] = { 1, 0, 0, 1, 0, 0, 1, 1 };
    auto gradient = CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceRGB(), components, nullptr, 2);
    struct Case {
        CGGradientDrawingOptions options;
        bool beforeDrawn, afterDrawn;
    } cases[] = { { 0, false, false }, { kCGGradientDrawsBeforeStartLocation, true, false },
        { kCGGradientDrawsAfterEndLocation, false, true },
        { kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation, true, true } };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.options);
        // A new bitmap for each option set, so that a pixel painted by one case cannot pass for
        // the work of the next.
        auto c = rgbaContext(30, 1);
        // The gradient spans x 10 to 20 of a bitmap 30 wide, so pixel 2 lies before the start and
        // pixel 27 past the end.
        CGContextDrawLinearGradient(c, gradient, CGPointMake(10, 0), CGPointMake(20, 0), tc.options);
        EXPECT_EQ(rgbaAt(c, 2, 0)[3], tc.beforeDrawn ? 255 : 0);
        EXPECT_EQ(rgbaAt(c, 27, 0)[3], tc.afterDrawn ? 255 : 0);
        auto middle = rgbaAt(c, 15, 0);
        EXPECT_EQ(middle[3], 255);
        // The centre of pixel 15 is 15.5, or 55% of the way: red is 0.45 x 255, about 115, and
        // blue 0.55 x 255, about 140.
        EXPECT_NEAR(middle[0], 115, 20);
        EXPECT_NEAR(middle[2], 140, 20);
        if (tc.beforeDrawn) {
            // The area before the start takes the first stop's colour, red at full strength.
            EXPECT_EQ(rgbaAt(c, 2, 0)[0], 255);
        }
    }

    // Two equal stops make a solid disc; past its end nothing is drawn without the option.
    CGFloat solid[] = { 0, 1, 0, 1, 0, 1, 0, 1 };
    auto disc = CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceRGB(), solid, nullptr, 2);
    auto c = rgbaContext(20, 20);
    CGContextDrawRadialGradient(c, disc, CGPointMake(10, 10), 0, CGPointMake(10, 10), 5, 0);
    EXPECT_EQ(rgbaAt(c, 10, 10), (std::vector<uint8_t> { 0, 255, 0, 255 }));
    // This pixel is about 12 points from the centre, well beyond the radius of 5. The second draw
    // goes over the same bitmap and fills it only because of the option.
    EXPECT_EQ(rgbaAt(c, 1, 1)[3], 0);
    CGContextDrawRadialGradient(
        c, disc, CGPointMake(10, 10), 0, CGPointMake(10, 10), 5, kCGGradientDrawsAfterEndLocation);
    EXPECT_EQ(rgbaAt(c, 1, 1)[3], 255);
}

TEST(CGContext, ImagesRoundTripThroughPNGAndDrawUpright)
{
    auto c = rgbaContext(4, 4);
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillRect(c, CGRectMake(0, 2, 4, 2)); // top half red (y up)
    auto image = CGBitmapContextCreateImage(c);
    ASSERT_TRUE(image);
    auto png = CGImageEncodePNG(image);
    ASSERT_TRUE(png);
    auto decoded = CGImageCreateWithEncodedData(*png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(CGImageGetWidth(decoded), 4u);

    auto target = rgbaContext(4, 4);
    // Without interpolation each of the 4 x 4 pixels is copied unblended, so the exact colours
    // below hold even next to the border between the halves.
    CGContextSetInterpolationQuality(target, kCGInterpolationNone);
    CGContextDrawImage(target, CGRectMake(0, 0, 4, 4), decoded);
    // Red in the top row and zero alpha in the bottom row show both that the image is upright and
    // that the PNG kept its transparency.
    EXPECT_EQ(rgbaAt(target, 1, 0), (std::vector<uint8_t> { 255, 0, 0, 255 }));
    EXPECT_EQ(rgbaAt(target, 1, 3)[3], 0);

    auto cropped = CGImageCreateWithImageInRect(decoded, CGRectMake(1, 0, 2, 2));
    ASSERT_TRUE(cropped);
    EXPECT_EQ(CGImageGetWidth(cropped), 2u);
    EXPECT_EQ(CGImageGetHeight(cropped), 2u);
    // A crop entirely outside the 4 x 4 image gives null rather than an empty image;
    // UIImage::drawPiece checks for that null.
    EXPECT_FALSE(CGImageCreateWithImageInRect(decoded, CGRectMake(10, 10, 2, 2)));

    auto jpeg = CGImageEncodeJPEG(image, 0.9f);
    ASSERT_TRUE(jpeg);
    auto fromJPEG = CGImageCreateWithEncodedData(*jpeg);
    ASSERT_TRUE(fromJPEG);
    // JPEG stores no alpha, so the decoded image is in an opaque format although its source had
    // transparent pixels.
    EXPECT_EQ(CGImageGetAlphaInfo(fromJPEG), kCGImageAlphaNoneSkipLast);
}

// The inputs are no data, the bare start of a signature, real encodings cut short, a truncated GIF
// and plain filler. A decoder has to return null for each, not a partly filled image.
TEST(CGImage, CorruptDataGivesNull)
{
    auto c = rgbaContext(8, 8);
    // The optionals are dereferenced unchecked, so this setup relies on both encoders succeeding.
    auto png = *CGImageEncodePNG(CGBitmapContextCreateImage(c));
    auto jpeg = *CGImageEncodeJPEG(CGBitmapContextCreateImage(c), 0.5f);
    std::vector<std::vector<uint8_t>> inputs = {
        {},
        { 0x89, 'P', 'N', 'G' },
        std::vector<uint8_t>(png.begin(), png.begin() + static_cast<long>(png.size() / 2)),
        std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 20),
        { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0 },
        std::vector<uint8_t>(1000, 0xAB),
    };
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(CGImageCreateWithEncodedData(inputs[i]));
    }
}

TEST(CGImage, DecodesTheFirstFrameOfAGIF)
{
    // A 2x1 GIF: palette red and blue, pixels [red, blue], minimum code size 2.
    const uint8_t gif[] = { 'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 255, 0, 0, 0, 0, 255, 0x2C, 0, 0, 0,
        0, 2, 0, 1, 0, 0, 2, 2, 0x44, 0x0A, 0, 0x3B };
    auto image = CGImageCreateWithEncodedData(std::vector<uint8_t>(std::begin(gif), std::end(gif)));
    ASSERT_TRUE(image);
    ASSERT_EQ(CGImageGetWidth(image), 2u);
    // Pixels are 4 bytes apart: bytes 0 and 2 are red and blue of the first pixel, bytes 4 and 6
    // the same of the second.
    const uint8_t* p = image->bytes();
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[4], 0);
    EXPECT_EQ(p[6], 255);
}

TEST(CGImage, DecodersRefuseDeclaredSizesBeyondTheBitmapLimits)
{
    // A 1x1 frame on a screen of the given size, then a frame of the given size on a 1x1 screen.
    auto gif = [](uint16_t screenW, uint16_t screenH, uint16_t frameW, uint16_t frameH) {
        // GIF stores 16-bit sizes with the low byte first: 20000 is 0x4E20 and is written as 0x20,
        // 0x4E.
        auto lo = [](uint16_t v) { return uint8_t(v & 0xFF); };
        auto hi = [](uint16_t v) { return uint8_t(v >> 8); };
        return std::vector<uint8_t> { 'G', 'I', 'F', '8', '9', 'a', lo(screenW), hi(screenW), lo(screenH), hi(screenH),
            0x80, 0, 0, 255, 0, 0, 0, 0, 255, 0x2C, 0, 0, 0, 0, lo(frameW), hi(frameW), lo(frameH), hi(frameH), 0, 2, 2,
            0x44, 0x01, 0, 0x3B };
    };
    // A 1x1 JPEG whose frame header then declares another size.
    auto jpeg = [](uint16_t w, uint16_t h) {
        auto pixel = CGBitmapContextCreate(nullptr, 1, 1, 8, 4, CGColorSpaceCreateDeviceRGB(),
            kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big);
        auto encoded = CGImageEncodeJPEG(CGBitmapContextCreateImage(pixel), 0.9f);
        // A failed encoding leaves an empty vector, which the loop below skips; the "small JPEG"
        // case then fails and shows the problem.
        std::vector<uint8_t> bytes = encoded.value_or(std::vector<uint8_t> {});
        // Looks for the frame header marker, FF C0 or FF C2, starting after the two-byte
        // start-of-image marker. Height and then width follow at offsets 5 to 8, high byte first,
        // so 32768 becomes 0x80, 0x00. The loop bound keeps all those offsets inside the data.
        for (size_t i = 2; i + 9 < bytes.size(); ++i) {
            if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
                bytes[i + 5] = uint8_t(h >> 8);
                bytes[i + 6] = uint8_t(h);
                bytes[i + 7] = uint8_t(w >> 8);
                bytes[i + 8] = uint8_t(w);
                break;
            }
        }
        return bytes;
    };
    // The two small cases are controls: they prove that the handmade GIF and the patched JPEG
    // decode as such, so the large ones are refused for their declared size alone. At 4 bytes per
    // pixel, 20000 x 20000 would take 1.6 billion bytes.
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        bool decodes;
    } cases[] = {
        { "small GIF", gif(1, 1, 1, 1), true },
        { "GIF screen 65535 x 65535", gif(0xFFFF, 0xFFFF, 1, 1), false },
        { "GIF screen 20000 x 20000 (over the byte limit)", gif(20000, 20000, 1, 1), false },
        { "GIF frame 65535 x 65535", gif(1, 1, 0xFFFF, 0xFFFF), false },
        { "small JPEG", jpeg(1, 1), true },
        { "JPEG 32768 x 32768", jpeg(32768, 32768), false },
        { "JPEG 40000 x 1", jpeg(40000, 1), false },
        { "JPEG cut inside its header",
            [&] {
                auto b = jpeg(1, 1);
                // Thirty bytes keep the beginning of a valid file but end before its header is
                // complete.
                b.resize(30);
                return b;
            }(),
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bool(CGImageCreateWithEncodedData(c.data)), c.decodes);
    }
}

TEST(CGContext, RecordingLogsOperationsInDeviceSpace)
{
    auto c = CGContextCreateRecording(CGSizeMake(100, 100));
    // The log holds coordinates after the transform: the rectangle from 0 to 5 is recorded as 10
    // to 15, and the line to 5, 5 ends at 15, 5.
    CGContextTranslateCTM(c, 10, 0);
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 5, 5));
    CGContextMoveToPoint(c, 0, 0);
    CGContextAddLineToPoint(c, 5, 5);
    CGContextSetLineWidth(c, 2);
    CGContextStrokePath(c);
    auto ops = CGContextGetRecordedOperations(c);
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[1], "fill M 10 0 L 15 0 L 15 5 L 10 5 Z rgba(1, 0, 0, 1)");
    // The stroke is black because only the fill colour was set; the two colours are separate
    // state.
    EXPECT_EQ(ops[2], "stroke M 10 0 L 15 5 width 2 rgba(0, 0, 0, 1)");
    // Stroking uses up the current path, so the next path starts from nothing.
    EXPECT_TRUE(CGContextIsPathEmpty(c));
}

TEST(CGContext, ShadowFallsOffsetInBaseSpace)
{
    auto c = rgbaContext(20, 20);
    // A blur of 0 gives the shadow hard edges, so its colour can be compared exactly. It lands at
    // x 10..15 and y 5..10, which is rows 10..15 from the top.
    CGContextSetShadowWithColor(c, CGSizeMake(5, -5), 0, CGColorCreateGenericRGB(0, 0, 1, 1));
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillRect(c, CGRectMake(5, 10, 5, 5));
    // Shape at x 5..10, y 10..15 (y up) = rows 5..10 from the top; shadow moved right 5, down 5.
    EXPECT_EQ(rgbaAt(c, 7, 7), (std::vector<uint8_t> { 255, 0, 0, 255 }));
    EXPECT_EQ(rgbaAt(c, 12, 12), (std::vector<uint8_t> { 0, 0, 255, 255 }));
}

// Each case runs one operation with a collapsed, infinite or not-a-number geometry, or with
// unbalanced states, on a new bitmap. Two things are then checked: that it left no mark, where
// that is required, and that ordinary drawing still works.
TEST(CGContext, ADegenerateOperationDrawsNothingAndLeavesTheContextUsable)
{
    auto source = rgbaContext(2, 2);
    CGContextSetRGBFillColor(source, 1, 0, 0, 1);
    CGContextFillRect(source, CGRectMake(0, 0, 2, 2));
    auto red = CGBitmapContextCreateImage(source);
    ASSERT_TRUE(red);
    // Both stops are the same opaque red, so a gradient that did get drawn would show wherever it
    // fell.
    CGFloat stops[] = { 1, 0, 0, 1, 1, 0, 0, 1 };
    auto gradient = CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceRGB(), stops, nullptr, 2);
    const CGRect box = CGRectMake(0, 0, 20, 20);
    const CGFloat nan = std::numeric_limits<CGFloat>::quiet_NaN();
    const CGFloat inf = std::numeric_limits<CGFloat>::infinity();
    // A scale of 0 maps every point to one place, which leaves a transform that cannot be
    // inverted.
    auto flatten = [](const CGContextRef& c) { CGContextScaleCTM(c, 0, 0); };
    auto text = [](const CGContextRef& c) {
        // String drawing takes its target from the current-context stack, so the context is pushed
        // for the call and popped again to keep the stack balanced.
        UIGraphicsPushContext(c);
        NSString_Drawing::drawInRect("MMM", CGRectMake(0, 0, 20, 20),
            Value::dictionary({ { Value(NSFontAttributeName), Value(UIFont::boldSystemFontOfSize(12)) },
                { Value(NSForegroundColorAttributeName), Value(UIColor::redColor()) } }));
        UIGraphicsPopContext();
    };
    struct Case {
        const char* name;
        std::function<void(const CGContextRef&)> degenerate;
        // Whether the operation itself must leave the bitmap untouched.
        bool drawsNothing;
    };
    const Case cases[] = {
        { "fill under a zero scale",
            [&](const CGContextRef& c) {
                flatten(c);
                CGContextFillRect(c, box);
            },
            true },
        { "stroke under a flat scale",
            [&](const CGContextRef& c) {
                // Only the vertical axis collapses here; horizontal lengths survive, so the shape
                // turns into a line rather than a point.
                CGContextScaleCTM(c, 1, 0);
                CGContextSetLineWidth(c, 4);
                CGContextStrokeRect(c, CGRectMake(2, 2, 10, 10));
            },
            true },
        { "image under a zero scale",
            [&](const CGContextRef& c) {
                flatten(c);
                CGContextDrawImage(c, box, red);
            },
            true },
        { "image under a not-a-number scale",
            [&](const CGContextRef& c) {
                CGContextScaleCTM(c, nan, 1);
                CGContextDrawImage(c, box, red);
            },
            true },
        { "fill under an infinite translation",
            [&](const CGContextRef& c) {
                CGContextTranslateCTM(c, inf, 0);
                CGContextSetLineWidth(c, 2);
                CGContextStrokeRect(c, box);
            },
            true },
        { "image in a not-a-number rect",
            [&](const CGContextRef& c) { CGContextDrawImage(c, CGRectMake(nan, 0, 20, 20), red); }, true },
        { "image in an infinite rect",
            [&](const CGContextRef& c) { CGContextDrawImage(c, CGRectMake(0, 0, inf, 20), red); }, true },
        { "tiled image under a zero scale",
            [&](const CGContextRef& c) {
                flatten(c);
                CGContextDrawTiledImage(c, CGRectMake(0, 0, 2, 2), red);
            },
            true },
        { "tiled image in an infinite rect",
            [&](const CGContextRef& c) { CGContextDrawTiledImage(c, CGRectMake(0, 0, inf, inf), red); }, true },
        { "linear gradient under a zero scale",
            [&](const CGContextRef& c) {
                flatten(c);
                CGContextDrawLinearGradient(c, gradient, CGPointMake(0, 0), CGPointMake(20, 0), 3);
            },
            true },
        { "radial gradient under a zero scale",
            [&](const CGContextRef& c) {
                flatten(c);
                CGContextDrawRadialGradient(c, gradient, CGPointMake(5, 5), 0, CGPointMake(5, 5), 10, 3);
            },
            true },
        { "shadowed fill under a zero scale",
            [&](const CGContextRef& c) {
                CGContextSetShadowWithColor(c, CGSizeMake(2, 2), 2, CGColorCreateGenericRGB(1, 0, 0, 1));
                flatten(c);
                CGContextDrawImage(c, box, red);
            },
            true },
        { "shadow with a not-a-number offset",
            [&](const CGContextRef& c) {
                CGContextSetShadowWithColor(c, CGSizeMake(nan, 2), nan, CGColorCreateGenericRGB(1, 0, 0, 1));
                CGContextSetRGBFillColor(c, 1, 0, 0, 1);
                // The one-point square itself is valid and may be painted; only the shadow's
                // numbers are bad. That is why this case skips the empty-bitmap check.
                CGContextFillRect(c, CGRectMake(0, 0, 1, 1));
            },
            false },
        { "half-transparent image under a zero scale",
            [&](const CGContextRef& c) {
                CGContextSetAlpha(c, 0.5);
                flatten(c);
                CGContextDrawImage(c, box, red);
            },
            true },
        { "text under a zero scale",
            [&](const CGContextRef& c) {
                flatten(c);
                text(c);
            },
            true },
        { "clip to a mask under a zero scale",
            [&](const CGContextRef& c) {
                flatten(c);
                // The clip made here belongs to the state saved by the loop, so it must vanish on
                // restore; if it stayed, the blue square below would be missing.
                CGContextClipToMask(c, box, red);
                CGContextSetRGBFillColor(c, 1, 0, 0, 1);
                CGContextFillRect(c, box);
            },
            true },
        { "clear under a zero scale",
            [&](const CGContextRef& c) {
                flatten(c);
                CGContextClearRect(c, box);
            },
            true },
        { "restore past the start of a transparency layer",
            [&](const CGContextRef& c) {
                CGContextBeginTransparencyLayer(c, Value());
                // No state has been saved since the layer began, so this restore has no partner
                // inside the layer. Ending the layer and the loop's own restore must still work
                // afterwards.
                CGContextRestoreGState(c);
                CGContextEndTransparencyLayer(c);
            },
            true },
        { "transparency layer ended with a state still saved",
            [&](const CGContextRef& c) {
                CGContextBeginTransparencyLayer(c, Value());
                CGContextSaveGState(c);
                // A translation that outlived the layer would move the later blue square from
                // 5..15 to 10..20, and the checks at its centre and outside it would both fail.
                CGContextTranslateCTM(c, 5, 5);
                CGContextEndTransparencyLayer(c);
            },
            true },
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        auto c = rgbaContext(20, 20);
        // The surrounding save and restore let a case leave its transform, alpha, shadow or clip
        // changed without undoing it.
        CGContextSaveGState(c);
        tc.degenerate(c);
        CGContextRestoreGState(c);
        if (tc.drawsNothing) {
            EXPECT_EQ(rgbaAt(c, 10, 10), (std::vector<uint8_t> { 0, 0, 0, 0 }));
        }
        // What follows draws as usual.
        CGContextSetRGBFillColor(c, 0, 0, 1, 1);
        CGContextFillRect(c, CGRectMake(5, 5, 10, 10));
        EXPECT_EQ(rgbaAt(c, 10, 10), (std::vector<uint8_t> { 0, 0, 255, 255 }));
        // Column 18 of row 1 lies outside the blue square, so it also catches a leftover shadow or
        // an offset that spreads the fill.
        EXPECT_EQ(rgbaAt(c, 18, 1), (std::vector<uint8_t> { 0, 0, 0, 0 }));
    }
}
