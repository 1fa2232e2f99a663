/*
 * Draws small images in off-screen contexts, takes them with
 * UIGraphicsGetImageFromCurrentImageContext and compares single pixels with expected colours. A
 * successful begin call makes a context current, drawing goes to that context, and the image has
 * to be taken before the matching end call. Sizes and rects are in points from the top left, while
 * rgbaPixel counts pixels, so the two differ when the scale is not 1. The named-image test also
 * changes shared state, the screen scale and the image directory, and resets it at its end.
 */
#include "foundation/Value.h"
#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Premultiplied BGRA pixel of an image made by an image context, as RGBA.
std::vector<int> rgbaPixel(const Ref<UIImage>& image, size_t x, size_t y)
{
    // Rows are found through bytesPerRow, not width * 4, because a row may be padded. There is no
    // bounds check: x and y must lie inside the pixel size, which is 8 by 6 for a 4x3 point image
    // at scale 2.
    const auto& cg = image->CGImage();
    const uint8_t* p = cg->bytes() + y * cg->bytesPerRow() + x * 4;
    // Bytes 2 and 0 change places to turn BGRA into RGBA. Colours stay premultiplied, so
    // half-transparent red reads as about 128, 0, 0, 128.
    return { p[2], p[1], p[0], p[3] };
}

// `size` is in points, so the image has size times scale pixels. The context is opened and closed
// here, which leaves the caller's current context as it was.
Ref<UIImage> solid(CGSize size, CGFloat scale, const Ref<UIColor>& color)
{
    UIGraphicsBeginImageContextWithOptions(size, false, scale);
    color->setFill();
    UIRectFill(CGRectMake(0, 0, size.width, size.height));
    // The image must be taken before the end call, which removes the context it is read from.
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

} // namespace

TEST(UIGraphics, ImageContextsAreTopLeftPointsAtScale)
{
    // Passing false for opaque starts the context clear, which the alpha check on an undrawn pixel
    // below relies on.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(4, 3), false, 2);
    ASSERT_TRUE(UIGraphicsGetCurrentContext());
    UIColor::redColor()->setFill();
    UIRectFill(CGRectMake(0, 0, 4, 1)); // the top point row
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    EXPECT_FALSE(UIGraphicsGetCurrentContext());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 2);
    EXPECT_TRUE(CGSizeEqualToSize(image->size(), CGSizeMake(4, 3)));
    EXPECT_EQ(CGImageGetWidth(image->CGImage()), 8u);
    // At scale 2 the one-point fill covers pixel rows 0 and 1. Row 1 is its last row and row 2 the
    // first below it, so the pair pins both the scale and the origin; a bottom-left origin would
    // put the red in rows 4 and 5.
    EXPECT_EQ(rgbaPixel(image, 3, 1), (std::vector<int> { 255, 0, 0, 255 }));
    EXPECT_EQ(rgbaPixel(image, 3, 2)[3], 0);

    // Absurd sizes push nothing and say why.
    LogCapture log;
    // A rejected size pushes no context, so neither of these begin calls has an end call.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(0, 10), false, 1);
    EXPECT_FALSE(UIGraphicsGetCurrentContext());
    EXPECT_FALSE(UIGraphicsGetImageFromCurrentImageContext());
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(-5, 10), false, 1);
    EXPECT_FALSE(UIGraphicsGetCurrentContext());
    // One message per rejected begin call: asking for an image without a context must not add a
    // third. The assert stops the test before messages()[1] could be read out of range.
    ASSERT_EQ(log.messages().size(), 2u);
    EXPECT_NE(log.messages()[1].find("size={-5, 10}"), std::string::npos);
}

TEST(UIGraphics, TranslucentDrawingStaysWhereItIsDrawn)
{
    // Alpha, shadows and masks composite through a group; in a flipped (top-left) context the
    // group must land where it was drawn, not mirrored.
    struct Case {
        const char* name;
        CGFloat alpha;
        bool shadow;
        bool layer;
    };
    const Case cases[] { { "opaque", 1, false, false }, { "translucent", 0.5f, false, false },
        { "shadowed", 1, true, false }, { "transparency layer", 0.5f, false, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The context is opaque and painted white first, so a pixel the red fill misses reads 255
        // in green.
        UIGraphicsBeginImageContextWithOptions(CGSizeMake(4, 4), true, 1);
        auto context = UIGraphicsGetCurrentContext();
        UIColor::whiteColor()->setFill();
        UIRectFill(CGRectMake(0, 0, 4, 4));
        // A moved and scaled user space, clipped, as a map tile's drawing has.
        CGContextScaleCTM(context, 0.5f, 0.5f);
        // The translation is in already scaled units, so user x lands at 0.5 * (x + 2). The fill
        // from x -2, 8 wide and 2 high, therefore covers device columns 0 to 3 of row 0, and the
        // clip covers the whole 4x4 image.
        CGContextTranslateCTM(context, 2, 0);
        CGContextClipToRect(context, CGRectMake(-2, 0, 8, 8));
        CGContextSetAlpha(context, c.alpha);
        // A clear shadow with no offset or blur still sets a shadow on the context but adds no
        // visible colour, so the same pixel checks fit this case.
        if (c.shadow)
            CGContextSetShadowWithColor(context, CGSizeMake(0, 0), 0, UIColor::clearColor()->CGColor());
        // The layer has to be closed again before the image is taken, since its content reaches
        // the context only when it ends.
        if (c.layer)
            CGContextBeginTransparencyLayer(context, Value());
        UIColor::redColor()->setFill();
        CGContextFillRect(context, CGRectMake(-2, 0, 8, 2)); // the top row
        if (c.layer)
            CGContextEndTransparencyLayer(context);
        auto image = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        // Green tells red from white: opaque red gives 0, red at alpha 0.5 over white about 128,
        // and untouched white 255. The limit of 200 accepts both reds. A mirrored group would
        // leave row 0 white and colour row 3 instead, failing both checks.
        EXPECT_LT(rgbaPixel(image, 1, 0)[1], 200) << "the top row is red";
        EXPECT_EQ(rgbaPixel(image, 1, 3)[1], 255) << "the bottom row stays white";
    }
}

TEST(UIImage, DrawsUprightAndRoundTripsThroughPNG)
{
    // Top half red, bottom half blue.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(2, 2), false, 1);
    UIColor::redColor()->setFill();
    UIRectFill(CGRectMake(0, 0, 2, 1));
    UIColor::blueColor()->setFill();
    UIRectFill(CGRectMake(0, 1, 2, 1));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();

    Value png = UIImagePNGRepresentation(image);
    ASSERT_TRUE(png.isData());
    auto decoded = UIImage::imageWithData(png);
    ASSERT_TRUE(decoded);

    UIGraphicsBeginImageContextWithOptions(CGSizeMake(4, 4), false, 1);
    // The 2x2 image is drawn at twice its size, so red fills rows 0 and 1 and blue rows 2 and 3.
    // The checks use the outermost rows, away from the seam where scaling may blend the colours.
    decoded->drawInRect(CGRectMake(0, 0, 4, 4));
    auto drawn = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    EXPECT_EQ(rgbaPixel(drawn, 1, 0), (std::vector<int> { 255, 0, 0, 255 }));
    EXPECT_EQ(rgbaPixel(drawn, 1, 3), (std::vector<int> { 0, 0, 255, 255 }));

    // Undecodable bytes and a Value that holds a string instead of data both give a null image,
    // and encoding a null image gives a nil Value. Callers can test the result and need no
    // exception handling.
    EXPECT_FALSE(UIImage::imageWithData(Value::data(std::vector<uint8_t> { 1, 2, 3 })));
    EXPECT_FALSE(UIImage::imageWithData(Value("not data")));
    EXPECT_TRUE(UIImageJPEGRepresentation(image, 0.8f).isData());
    EXPECT_TRUE(UIImagePNGRepresentation(nullptr).isNil());
}

TEST(UIImage, AnEmptyRectDrawsNothingAndLaterImagesStillDraw)
{
    auto red = solid(CGSizeMake(4, 4), 1, UIColor::redColor());
    // Caps of one point on each side need two points of width, more than the empty rect offers, so
    // this covers the resizable path when the caps cannot fit.
    auto capped = red->resizableImageWithCapInsets(UIEdgeInsetsMake(1, 1, 1, 1));
    struct Case {
        const char* name;
        Ref<UIImage> image;
        CGRect rect;
    } cases[] = {
        { "no width", red, CGRectMake(1, 1, 0, 2) },
        { "no height", red, CGRectMake(1, 1, 2, 0) },
        { "no size", red, CGRectMake(1, 1, 0, 0) },
        { "resizable, no width", capped, CGRectMake(1, 1, 0, 2) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIGraphicsBeginImageContextWithOptions(CGSizeMake(4, 4), false, 1);
        c.image->drawInRect(c.rect);
        // Two images come from one context: the first shows what the empty draw left, the second
        // adds the red image at x 2, where only columns 2 and 3 fit. So (3, 3) must be red, while
        // (1, 1), the origin of the empty rect, stays clear in both.
        auto empty = UIGraphicsGetImageFromCurrentImageContext();
        red->drawAtPoint(CGPointMake(2, 0));
        auto drawn = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        EXPECT_EQ(rgbaPixel(empty, 1, 1), (std::vector<int> { 0, 0, 0, 0 }));
        EXPECT_EQ(rgbaPixel(drawn, 3, 3), (std::vector<int> { 255, 0, 0, 255 }));
        EXPECT_EQ(rgbaPixel(drawn, 1, 1), (std::vector<int> { 0, 0, 0, 0 }));
    }
}

TEST(UIImage, OrientationSwapsSize)
{
    // The bitmap is 4x2 pixels. At scale 2 it would be 2x1 points upright, and the quarter turn of
    // the left orientation swaps that to 1x2. A half turn keeps width and height, so down at scale
    // 1 stays 4x2.
    auto image = solid(CGSizeMake(4, 2), 1, UIColor::greenColor());
    auto left = UIImage::imageWithCGImage(image->CGImage(), 2, UIImageOrientationLeft);
    EXPECT_TRUE(CGSizeEqualToSize(left->size(), CGSizeMake(1, 2)));
    auto down = UIImage::imageWithCGImage(image->CGImage(), 1, UIImageOrientationDown);
    EXPECT_TRUE(CGSizeEqualToSize(down->size(), CGSizeMake(4, 2)));
}

TEST(UIImage, ResizableImagesKeepTheirCaps)
{
    // A 3x3 image: red frame, green centre; caps of one point on each side.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(3, 3), false, 1);
    UIColor::redColor()->setFill();
    UIRectFill(CGRectMake(0, 0, 3, 3));
    // Green goes on after red, so only the centre pixel changes and the frame stays one pixel
    // wide, matching the caps.
    UIColor::greenColor()->setFill();
    UIRectFill(CGRectMake(1, 1, 1, 1));
    auto framed
        = UIGraphicsGetImageFromCurrentImageContext()->resizableImageWithCapInsets(UIEdgeInsetsMake(1, 1, 1, 1));
    UIGraphicsEndImageContext();
    EXPECT_EQ(framed->capInsets().left, 1);
    // No mode was passed, so this checks that tiling is the default.
    EXPECT_EQ(framed->resizingMode(), UIImageResizingModeTile);

    UIGraphicsBeginImageContextWithOptions(CGSizeMake(10, 6), false, 1);
    framed->drawInRect(CGRectMake(0, 0, 10, 6));
    auto drawn = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    // In a 10x6 rect the caps keep columns 0 and 9 and rows 0 and 5, and the green centre fills
    // the rest. The points checked are two opposite corners, the middle, the top edge at (5, 0)
    // and the left edge at (0, 3).
    EXPECT_EQ(rgbaPixel(drawn, 0, 0), (std::vector<int> { 255, 0, 0, 255 }));
    EXPECT_EQ(rgbaPixel(drawn, 9, 5), (std::vector<int> { 255, 0, 0, 255 }));
    EXPECT_EQ(rgbaPixel(drawn, 5, 3), (std::vector<int> { 0, 255, 0, 255 }));
    EXPECT_EQ(rgbaPixel(drawn, 5, 0), (std::vector<int> { 255, 0, 0, 255 }));
    EXPECT_EQ(rgbaPixel(drawn, 0, 3), (std::vector<int> { 255, 0, 0, 255 }));
}

TEST(UIColor, ComponentsAndPatterns)
{
    CGFloat r, g, b, a;
    ASSERT_TRUE(UIColor::orangeColor()->getRedGreenBlueAlpha(&r, &g, &b, &a));
    // 0.5 has an exact binary form, so the float can be compared without a tolerance.
    EXPECT_EQ(g, 0.5f);
    EXPECT_EQ(UIColor::grayColor()->description(), "UIDeviceWhiteColorSpace 0.5 1");
    EXPECT_EQ(UIColor::lightTextColor()->description(), "UIDeviceWhiteColorSpace 1 0.6");
    EXPECT_EQ(UIColor::colorWithRedGreenBlueAlpha(1, 0, 0, 1)->description(), "UIDeviceRGBColorSpace 1 0 0 1");
    EXPECT_TRUE(UIColor::redColor()->isEqual(UIColor::colorWithRedGreenBlueAlpha(1, 0, 0, 1).get()));
    CGFloat h, s, v;
    // Hue runs from 0 to 1 and not in degrees: 2/3 stands for 240 degrees, which is blue. The
    // tolerance allows for float rounding.
    ASSERT_TRUE(UIColor::colorWithHueSaturationBrightnessAlpha(2.0f / 3, 1, 1, 1)
                    ->getHueSaturationBrightnessAlpha(&h, &s, &v, &a));
    EXPECT_NEAR(h, 2.0 / 3, 1e-5);
    // White is held as one gray value plus alpha, so code that reads components must not assume
    // four.
    EXPECT_EQ(CGColorGetNumberOfComponents(UIColor::whiteColor()->CGColor()), 2u);

    // A pattern colour tiles its image.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(2, 1), false, 1);
    UIColor::redColor()->setFill();
    UIRectFill(CGRectMake(0, 0, 1, 1));
    UIColor::blueColor()->setFill();
    UIRectFill(CGRectMake(1, 0, 1, 1));
    auto tile = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    auto pattern = UIColor::colorWithPatternImage(tile);
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(6, 2), false, 1);
    pattern->setFill();
    CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, 6, 2));
    auto filled = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    // The tile is 2 wide and 1 high. Column 4 is tile column 0 and so red, column 5 is tile column
    // 1 and so blue; reading row 1 as well shows that the tile repeats downwards.
    EXPECT_EQ(rgbaPixel(filled, 4, 1), (std::vector<int> { 255, 0, 0, 255 }));
    EXPECT_EQ(rgbaPixel(filled, 5, 0), (std::vector<int> { 0, 0, 255, 255 }));
}

#include "foundation/NSFileManager.h"

#include <fstream>

TEST(UIImage, NamedImagesPreferTheScreensScale)
{
    char dir[] = "/tmp/vx-images-XXXXXX";
    // mkdtemp writes the final name over the X characters, so `dir` has to be a writable array and
    // holds the real path only after this call.
    ASSERT_TRUE(mkdtemp(dir));
    // The images are made at scale 1, so `size` is also the pixel size of the file. The temporary
    // stream closes at the end of the statement, so the bytes are on file before an image is
    // looked up.
    auto write = [&](const std::string& name, CGSize size) {
        auto png = UIImagePNGRepresentation(solid(size, 1, UIColor::redColor()));
        std::ofstream(std::string(dir) + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.bytes().data()), static_cast<std::streamsize>(png.bytes().size()));
    };
    write("marker.png", CGSizeMake(10, 10));
    write("marker@2x.png", CGSizeMake(20, 20));
    write("only.png", CGSizeMake(3, 3));
    UIImage::setNamedImageDirectory(dir);
    // The @2x file has 20x20 pixels and so reports 10x10 points at scale 2, the same size as the
    // plain file. "only" has no @2x file, so a scale 2 screen falls back to the plain one at scale
    // 1.
    struct Case {
        CGFloat screenScale;
        const char* name;
        CGFloat scale;
        CGSize size;
    } cases[] = {
        { 1, "marker", 1, { 10, 10 } },
        { 2, "marker", 2, { 10, 10 } },
        { 2, "marker.png", 2, { 10, 10 } },
        { 2, "only", 1, { 3, 3 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.screenScale));
        UIGraphicsSetScreenScale(c.screenScale);
        // "marker" is asked for at two screen scales; an image cached for the first must not
        // answer the second.
        UIImage::clearNamedImageCache();
        auto image = UIImage::imageNamed(c.name);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->scale(), c.scale);
        EXPECT_TRUE(CGSizeEqualToSize(image->size(), c.size));
    }
    EXPECT_FALSE(UIImage::imageNamed("missing"));
    EXPECT_EQ(UIImage::imageNamed("only"), UIImage::imageNamed("only")); // cached
    // The scale and directory are reset before the files are removed, so later tests in the
    // process do not look in a deleted directory.
    UIGraphicsSetScreenScale(1);
    UIImage::setNamedImageDirectory({});
    NSFileManager::defaultManager()->removeItemAtPath(dir, nullptr);
}
