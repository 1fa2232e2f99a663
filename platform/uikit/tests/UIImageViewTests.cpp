/*
 * Puts image views in a hosted window and reads the resulting screen pixels back. Both tests start
 * from one small two-coloured image: the first uses the colours to find where each half lands, the
 * second checks that a template image loses them to the tint.
 */
#include "uikit/UIImageView.h"

#include "graphics/CGContext.h"
#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "testing/HostedWindow.h"
#include "testing/ScreenProbe.h"

#include <gtest/gtest.h>

namespace {

// 20 by 10 points at scale 1: the left half red, the right half blue.
Ref<UIImage> redThenBlue()
{
    // Scale 1 makes one point one pixel. The image must be taken before the context is ended,
    // since it is read from the current context.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(20, 10), true, 1);
    auto c = UIGraphicsGetCurrentContext();
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 10, 10));
    CGContextSetRGBFillColor(c, 0, 0, 1, 1);
    CGContextFillRect(c, CGRectMake(10, 0, 10, 10));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

const ScreenProbe::Colour kRed { 255, 0, 0 }, kBlue { 0, 0, 255 };

// An image view shows an image turned and mirrored as its orientation says, at the turned size.
TEST(UIImageView, ShowsAnImageTurnedByItsOrientation)
{
    HostedWindow host;
    auto plain = redThenBlue();
    struct Case {
        UIImageOrientation orientation;
        CGSize size;
        CGPoint red, blue; // a point of each half, in the view
    };
    // Each point is the centre of its half. Turned left, the red half swings from the left edge to
    // the bottom of a 10 by 20 view, so red is at (5, 15); turned right, it is at the top. Down
    // and UpMirrored expect the same points because the image is uniform from top to bottom.
    const Case cases[] = {
        { UIImageOrientationUp, CGSizeMake(20, 10), CGPointMake(5, 5), CGPointMake(15, 5) },
        { UIImageOrientationDown, CGSizeMake(20, 10), CGPointMake(15, 5), CGPointMake(5, 5) },
        { UIImageOrientationLeft, CGSizeMake(10, 20), CGPointMake(5, 15), CGPointMake(5, 5) },
        { UIImageOrientationRight, CGSizeMake(10, 20), CGPointMake(5, 5), CGPointMake(5, 15) },
        { UIImageOrientationUpMirrored, CGSizeMake(20, 10), CGPointMake(15, 5), CGPointMake(5, 5) },
        { UIImageOrientationLeftMirrored, CGSizeMake(10, 20), CGPointMake(5, 5), CGPointMake(5, 15) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        auto view = UIImageView::initWithImage(UIImage::imageWithCGImage(plain->CGImage(), 1, c.orientation));
        // Moves the view but keeps the size it took from the image, which the check below
        // compares.
        view->setFrame(CGRectMake(100, 100, view->frame().size.width, view->frame().size.height));
        host.root()->view()->addSubview(view);
        EXPECT_TRUE(CGSizeEqualToSize(view->frame().size, c.size)) << NSStringFromCGRect(view->frame());
        ScreenProbe probe;
        // Case points are relative to the view, whose corner is at (100, 100).
        auto at = [](CGPoint p) { return CGPointMake(100 + p.x, 100 + p.y); };
        EXPECT_EQ(probe.colourAt(at(c.red)), kRed);
        EXPECT_EQ(probe.colourAt(at(c.blue)), kBlue);
        // The next case uses the same place, so this view must not stay on screen.
        view->removeFromSuperview();
    }
}

// A template image shows only its shape, in the view's tint colour (its own or inherited).
TEST(UIImageView, ShowsATemplateImageInTheTintColour)
{
    HostedWindow host;
    auto holder = UIView::initWithFrame(CGRectMake(100, 100, 100, 100));
    holder->setTintColor(UIColor::greenColor());
    host.root()->view()->addSubview(holder);
    auto view = UIImageView::initWithImage(redThenBlue()->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate));
    holder->addSubview(view);
    ScreenProbe probe;
    // 200 is all 20 by 10 pixels: the red and blue halves both turn into the green inherited from
    // the holder.
    EXPECT_EQ(probe.pixelsOfColour(ScreenProbe::frameInWindow(view), { 0, 255, 0 }, 8), 200u);
    // The view's own tint now takes precedence over the holder's green.
    view->setTintColor(UIColor::redColor());
    view->setImage(view->image());
    // The probe was made before the change, so it must read the screen again.
    probe.refresh();
    EXPECT_EQ(probe.pixelsOfColour(ScreenProbe::frameInWindow(view), kRed, 8), 200u);
}

} // namespace
