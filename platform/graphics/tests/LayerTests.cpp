#include "graphics/CALayer.h"
#include "graphics/CATransform3D.h"
#include "graphics/CGColor.h"
#include "graphics/CGContext.h"
#include "graphics/NSValue.h"
#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

std::vector<int> pixel(const Ref<UIImage>& image, size_t x, size_t y)
{
    const auto& cg = image->CGImage();
    const uint8_t* p = cg->bytes() + y * cg->bytesPerRow() + x * 4;
    return { p[2], p[1], p[0], p[3] };
}

Ref<UIImage> render(const Ref<CALayer>& layer, CGSize size)
{
    UIGraphicsBeginImageContextWithOptions(size, false, 1);
    layer->renderInContext(UIGraphicsGetCurrentContext());
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

} // namespace

TEST(CATransform3D, ComposesAndInverts)
{
    CATransform3D t
        = CATransform3DRotate(CATransform3DMakeTranslation(10, 0, 0), static_cast<CGFloat>(M_PI / 2), 0, 0, 1);
    CGAffineTransform a = CATransform3DGetAffineTransform(t);
    CGPoint p = CGPointApplyAffineTransform(CGPointMake(1, 0), a);
    EXPECT_NEAR(p.x, 10, 1e-5);
    EXPECT_NEAR(p.y, 1, 1e-5);
    CATransform3D inverse = CATransform3DInvert(t);
    CATransform3D product = CATransform3DConcat(t, inverse);
    const CGFloat* m = &product.m11;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m[i], i % 5 == 0 ? 1 : 0, 1e-5) << i;
    EXPECT_TRUE(CATransform3DIsAffine(t));
    CATransform3D perspective = CATransform3DIdentity;
    perspective.m34 = -1.0f / 500;
    EXPECT_FALSE(CATransform3DIsAffine(perspective));
    CATransform3D zero = CATransform3DMakeScale(0, 1, 1);
    EXPECT_TRUE(CATransform3DEqualToTransform(CATransform3DInvert(zero), zero));
}

TEST(CALayer, GeometryFollowsPositionAnchorAndTransform)
{
    auto layer = CALayer::layer();
    layer->setFrame(CGRectMake(10, 20, 100, 50));
    EXPECT_TRUE(CGPointEqualToPoint(layer->position(), CGPointMake(60, 45)));
    EXPECT_TRUE(CGRectEqualToRect(layer->bounds(), CGRectMake(0, 0, 100, 50)));
    layer->setAnchorPoint(CGPointMake(0, 0));
    EXPECT_TRUE(CGRectEqualToRect(layer->frame(), CGRectMake(60, 45, 100, 50)));
    layer->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    layer->setAffineTransform(CGAffineTransformMakeScale(2, 2));
    CGRect frame = layer->frame();
    EXPECT_TRUE(CGRectEqualToRect(frame, CGRectMake(-40, -5, 200, 100)));

    auto root = CALayer::layer();
    root->setFrame(CGRectMake(0, 0, 300, 300));
    auto child = CALayer::layer();
    child->setFrame(CGRectMake(100, 100, 50, 50));
    root->addSublayer(child);
    CGPoint inRoot = child->convertPointToLayer(CGPointMake(5, 5), root);
    EXPECT_TRUE(CGPointEqualToPoint(inRoot, CGPointMake(105, 105)));
    EXPECT_EQ(root->hitTest(CGPointMake(120, 120)), child);
    EXPECT_EQ(root->hitTest(CGPointMake(20, 20)), root);
    EXPECT_FALSE(root->hitTest(CGPointMake(400, 20)));
    child->setHidden(true);
    EXPECT_EQ(root->hitTest(CGPointMake(120, 120)), root);

    // Re-adding moves a layer; removing from the superlayer does not destroy it.
    auto other = CALayer::layer();
    other->addSublayer(child);
    EXPECT_TRUE(root->sublayers().empty());
    EXPECT_EQ(child->superlayer(), other);
    root->insertSublayerAtIndex(child, 0);
    EXPECT_EQ(other->sublayers().size(), 0u);

    layer->setValueForKey(Value(NSValue::valueWithCGPoint(CGPointMake(1, 2))), "position");
    EXPECT_EQ(layer->valueForKey("position").objectAs<NSValue>()->CGPointValue().y, 2);
    layer->setValueForKey(Value(0.25f), "opacity");
    EXPECT_EQ(layer->opacity(), 0.25f);
}

TEST(CALayer, RendersBackgroundBorderCornersAndSublayers)
{
    auto root = CALayer::layer();
    root->setFrame(CGRectMake(0, 0, 20, 20));
    root->setBackgroundColor(UIColor::whiteColor()->CGColor());
    root->setBorderColor(UIColor::blackColor()->CGColor());
    root->setBorderWidth(2);
    auto child = CALayer::layer();
    child->setFrame(CGRectMake(5, 5, 10, 10));
    child->setBackgroundColor(UIColor::redColor()->CGColor());
    child->setCornerRadius(5);
    root->addSublayer(child);
    auto image = render(root, CGSizeMake(20, 20));
    EXPECT_EQ(pixel(image, 0, 0), (std::vector<int> { 0, 0, 0, 255 })); // border
    EXPECT_EQ(pixel(image, 3, 10), (std::vector<int> { 255, 255, 255, 255 })); // background
    EXPECT_EQ(pixel(image, 10, 10), (std::vector<int> { 255, 0, 0, 255 })); // child
    EXPECT_EQ(pixel(image, 5, 5), (std::vector<int> { 255, 255, 255, 255 })); // rounded corner

    // Opacity applies to the layer and its sublayers as one group.
    child->setOpacity(0.5f);
    image = render(root, CGSizeMake(20, 20));
    auto faded = pixel(image, 10, 10);
    EXPECT_NEAR(faded[0], 255, 1);
    EXPECT_NEAR(faded[1], 128, 2);
    // A transform rotates the child about its centre.
    child->setOpacity(1);
    child->setCornerRadius(0);
    child->setFrame(CGRectMake(5, 8, 10, 4));
    child->setAffineTransform(CGAffineTransformMakeRotation(static_cast<CGFloat>(M_PI / 2)));
    image = render(root, CGSizeMake(20, 20));
    EXPECT_EQ(pixel(image, 10, 6), (std::vector<int> { 255, 0, 0, 255 }));
    EXPECT_EQ(pixel(image, 6, 10), (std::vector<int> { 255, 255, 255, 255 }));
}

namespace {

class Painter final : public CALayerDelegate {
public:
    int draws = 0;
    bool drawLayerInContext(CALayer& layer, const CGContextRef& c) override
    {
        ++draws;
        CGContextSetRGBFillColor(c, 0, 0, 1, 1);
        CGContextFillRect(c, layer.bounds());
        return true;
    }
};

} // namespace

TEST(CALayer, DisplayCachesTheDelegatesDrawing)
{
    auto owner = NSObject::init();
    Painter painter;
    auto layer = CALayer::layer();
    layer->setFrame(CGRectMake(0, 0, 4, 4));
    layer->setDelegate(&painter, owner);
    layer->setNeedsDisplay();
    auto image = render(layer, CGSizeMake(4, 4));
    EXPECT_EQ(painter.draws, 1);
    ASSERT_TRUE(layer->contents());
    EXPECT_EQ(pixel(image, 2, 2), (std::vector<int> { 0, 0, 255, 255 }));
    render(layer, CGSizeMake(4, 4));
    EXPECT_EQ(painter.draws, 1);
    // A bounds change redraws only when the layer asks for it.
    layer->setNeedsDisplayOnBoundsChange(true);
    layer->setBounds(CGRectMake(0, 0, 6, 6));
    EXPECT_TRUE(layer->needsDisplay());
    // A delegate whose owner is gone is not called.
    owner.reset();
    layer->display();
    EXPECT_EQ(painter.draws, 1);
}

#include "graphics/CAGradientLayer.h"

// A layer tilted away about its x axis under a perspective is drawn foreshortened: its far
// (upper) edge narrower and nearer the middle than its near edge, and a part behind the eye not
// at all. A perspective too weak to see draws as the flat transform does.
TEST(CALayer, RendersATiltedLayerInPerspective)
{
    auto root = CALayer::layer();
    root->setFrame(CGRectMake(0, 0, 200, 200));
    root->setBackgroundColor(CGColorCreateGenericRGB(1, 1, 1, 1));
    auto plane = CALayer::layer();
    plane->setFrame(CGRectMake(50, 50, 100, 100));
    plane->setBackgroundColor(CGColorCreateGenericRGB(1, 0, 0, 1));
    root->addSublayer(plane);
    auto redInRow = [](const Ref<UIImage>& image, size_t y) {
        size_t count = 0;
        for (size_t x = 0; x < 200; ++x) {
            auto p = pixel(image, x, y);
            count += p[0] > 200 && p[1] < 60;
        }
        return count;
    };
    CATransform3D perspective = CATransform3DIdentity;
    perspective.m34 = -1.0f / 200;
    plane->setTransform(CATransform3DConcat(CATransform3DMakeRotation(float(M_PI / 3), 1, 0, 0), perspective));
    auto tilted = render(root, CGSizeMake(200, 200));
    // Rotated by 60 degrees the plane covers about half its height, the far edge the narrower.
    size_t covered = 0, top = 200, bottom = 0;
    for (size_t y = 0; y < 200; ++y) {
        if (redInRow(tilted, y) == 0)
            continue;
        ++covered;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    EXPECT_NEAR(double(covered), 50, 12);
    EXPECT_LT(redInRow(tilted, top + 2) + 10, redInRow(tilted, bottom - 2));
    EXPECT_GT(redInRow(tilted, bottom - 2), 100u) << "the near edge is wider than the flat layer";

    // Seen from 40 points away, the near edge comes so close that it fills the bottom of the
    // picture, and what lies beyond the eye is left out.
    perspective.m34 = -1.0f / 40;
    plane->setTransform(CATransform3DConcat(CATransform3DMakeRotation(float(M_PI / 3), 1, 0, 0), perspective));
    auto close = render(root, CGSizeMake(200, 200));
    EXPECT_EQ(pixel(close, 100, 199), (std::vector<int> { 255, 0, 0, 255 }));
    EXPECT_EQ(pixel(close, 100, 2), (std::vector<int> { 255, 255, 255, 255 }));

    perspective.m34 = -1e-6f;
    plane->setTransform(CATransform3DConcat(CATransform3DMakeRotation(1e-3f, 1, 0, 0), perspective));
    auto faint = render(root, CGSizeMake(200, 200));
    plane->setTransform(CATransform3DIdentity);
    auto flat = render(root, CGSizeMake(200, 200));
    for (size_t y : { 40, 60, 100, 149, 160 }) {
        SCOPED_TRACE(y);
        EXPECT_EQ(redInRow(faint, y), redInRow(flat, y));
    }
}

// A large layer tilted far back under a perspective, turned a little about the line of sight,
// as a ground plane seen from a cockpit: its far edge crosses the picture on a slant.
Ref<CALayer> groundUnderSky(const Ref<CALayer>& ground)
{
    auto root = CALayer::layer();
    root->setFrame(CGRectMake(0, 0, 200, 200));
    root->setBackgroundColor(CGColorCreateGenericRGB(168 / 255.0f, 200 / 255.0f, 230 / 255.0f, 1));
    ground->setFrame(CGRectMake(-200, -100, 600, 400));
    root->addSublayer(ground);
    CATransform3D perspective = CATransform3DIdentity;
    perspective.m34 = -1.0f / 300;
    CATransform3D tilt = CATransform3DConcat(
        CATransform3DMakeRotation(float(M_PI / 36), 0, 0, 1), CATransform3DMakeRotation(1.35f, 1, 0, 0));
    ground->setTransform(CATransform3DConcat(tilt, perspective));
    return root;
}

// Drawn in perspective, a layer is sampled smoothly: its far edge is blended into what lies
// behind it instead of stepping from pixel to pixel, and detail finer than a pixel far away
// is averaged into its mean colour instead of breaking up into stray pixels of each colour.
TEST(CALayer, DrawsATiltedLayerSmoothly)
{
    auto solid = CALayer::layer();
    solid->setBackgroundColor(CGColorCreateGenericRGB(0.30f, 0.36f, 0.22f, 1));
    auto edge = render(groundUnderSky(solid), CGSizeMake(200, 200));
    // Down each column: the sky, then the ground; a column whose edge is stepped has no pixel of
    // a colour between the two.
    size_t crossing = 0, blended = 0;
    for (size_t x = 0; x < 200; x += 2) {
        bool sawGround = false, sawBlend = false;
        for (size_t y = 0; y < 200; ++y) {
            auto p = pixel(edge, x, y);
            bool sky = std::abs(p[0] - 168) <= 3 && std::abs(p[2] - 230) <= 3;
            bool ground = std::abs(p[0] - 77) <= 3 && std::abs(p[2] - 56) <= 3;
            sawGround = sawGround || ground;
            sawBlend = sawBlend || (!sky && !ground && !sawGround);
        }
        crossing += sawGround;
        blended += sawGround && sawBlend;
    }
    ASSERT_GT(crossing, 90u);
    EXPECT_GT(blended, crossing * 9 / 10) << blended << " of " << crossing << " columns blend sky and ground";

    // Stripes one point wide, black and white in turn, across the ground.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(600, 400), true, 1);
    CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), 1, 1, 1, 1);
    CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, 600, 400));
    CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), 0, 0, 0, 1);
    for (int y = 0; y < 400; y += 2)
        CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, y, 600, 1));
    auto stripes = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    auto striped = CALayer::layer();
    striped->setContents(stripes->CGImage());
    auto far = render(groundUnderSky(striped), CGSizeMake(200, 200));
    // Where the stripes lie thinner than a pixel, a pixel shows their grey, not black or white.
    size_t grey = 0, stark = 0;
    for (size_t x = 20; x < 180; x += 2) {
        size_t y = 0;
        while (y < 200 && pixel(edge, x, y)[2] > 100)
            ++y; // down to where the solid ground starts
        for (size_t row = y + 2; row < std::min<size_t>(y + 12, 200); ++row) {
            int b = pixel(far, x, row)[0];
            grey += b > 60 && b < 195;
            stark += b <= 30 || b >= 225;
        }
    }
    EXPECT_GT(grey, 9 * stark) << grey << " grey pixels, " << stark << " black or white";
}

TEST(CAGradientLayer, FillsFromTopToBottomByDefault)
{
    auto layer = CAGradientLayer::layer();
    layer->setFrame(CGRectMake(0, 0, 4, 100));
    layer->setColors({ UIColor::colorWithRedGreenBlueAlpha(0, 75.0f / 255, 125.0f / 255, 1)->CGColor(),
        UIColor::colorWithRedGreenBlueAlpha(0, 134.0f / 255, 182.0f / 255, 1)->CGColor() });
    auto image = render(layer, CGSizeMake(4, 100));
    auto top = pixel(image, 2, 0), bottom = pixel(image, 2, 99);
    EXPECT_NEAR(top[1], 75, 2);
    EXPECT_NEAR(bottom[1], 134, 2);
    EXPECT_NEAR(pixel(image, 2, 50)[2], (125 + 182) / 2, 3);
}

#include "testing/GoldenImage.h"
#include "vxbuild/TestPaths.h"

TEST(CALayer, RendersATreeLikeItsGoldenImage)
{
    // A card: rounded white panel with a border and a shadow, a gradient strip and a label-like
    // red block rotated a little, at screen scale 2.
    auto root = CALayer::layer();
    root->setFrame(CGRectMake(0, 0, 64, 48));
    root->setBackgroundColor(UIColor::colorWithWhiteAlpha(0.9f, 1)->CGColor());
    auto card = CALayer::layer();
    card->setFrame(CGRectMake(8, 8, 48, 32));
    card->setBackgroundColor(UIColor::whiteColor()->CGColor());
    card->setCornerRadius(6);
    card->setBorderWidth(1);
    card->setBorderColor(UIColor::darkGrayColor()->CGColor());
    card->setShadowColor(UIColor::blackColor()->CGColor());
    card->setShadowOpacity(0.5f);
    card->setShadowOffset(CGSizeMake(0, 2));
    card->setShadowRadius(2);
    root->addSublayer(card);
    auto strip = CAGradientLayer::layer();
    strip->setFrame(CGRectMake(4, 4, 40, 8));
    strip->setColors({ UIColor::blueColor()->CGColor(), UIColor::cyanColor()->CGColor() });
    strip->setStartPoint(CGPointMake(0, 0.5f));
    strip->setEndPoint(CGPointMake(1, 0.5f));
    card->addSublayer(strip);
    auto block = CALayer::layer();
    block->setFrame(CGRectMake(14, 16, 20, 8));
    block->setBackgroundColor(UIColor::redColor()->CGColor());
    block->setAffineTransform(CGAffineTransformMakeRotation(0.2f));
    card->addSublayer(block);

    UIGraphicsBeginImageContextWithOptions(CGSizeMake(64, 48), true, 2);
    root->renderInContext(UIGraphicsGetCurrentContext());
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    EXPECT_TRUE(GoldenImage::matches(image->CGImage(), std::string(VX_TEST_DIR "/golden/card.png")));
}
