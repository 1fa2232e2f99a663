/*
 * Checks the reorder arrow and the view tinter through what they produce: pixels, frames, alpha
 * and exceptions. The first tests read the built-in picture itself, the next ones see how an arrow
 * turns, places and moves it, and one draws each arrow into an image and reads the result back.
 * The animated steps run on the fixture's clock, so a test advances it before checking where a
 * pulse or fade ends.
 */
#include "grid/LGridArrow.h"

#include "graphics/CGImage.h"
#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "grid/LGridGraphics.h"
#include "grid/LGridReorderArrow.h"
#include "grid/LGridViewTinter.h"
#include "grid/LatticeGridLog.h"
#include "grid/tests/GridTestSupport.h"

class LGridArrowTest : public GridTest { };
class LGridViewTinterTest : public GridTest { };

namespace {

// Premultiplied BGRA of one pixel.
std::array<uint8_t, 4> pixel(const Ref<UIImage>& image, size_t x, size_t y)
{
    auto bytes = image->CGImage()->nativeARGB();
    // Rows are taken as tightly packed, four bytes a pixel: in a picture 32 wide, (16, 31) starts
    // at (31 * 32 + 16) * 4 = 4032. Nothing checks the range, so x and y must lie inside the
    // image.
    size_t at = (y * image->CGImage()->width() + x) * 4;
    return { bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3] };
}

} // namespace

TEST(LGridGraphics, TheBuiltInArrowIsAGreyTriangleInTheRightHalf)
{
    auto image = LGridGraphics::reorderArrowImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->CGImage()->width(), 32u);
    EXPECT_EQ(image->CGImage()->height(), 32u);
    using Pixel = std::array<uint8_t, 4>;
    const Pixel grey { 202, 202, 202, 255 };
    const Pixel clear { 0, 0, 0, 0 };
    EXPECT_EQ(pixel(image, 8, 16), clear) << "the left half is transparent";
    EXPECT_EQ(pixel(image, 16, 0), grey) << "the flat side runs down the middle";
    EXPECT_EQ(pixel(image, 16, 31), grey);
    EXPECT_EQ(pixel(image, 30, 15), grey) << "the point reaches the right edge at mid-height";
    // This point is in the right half but above the slope, so a filled half would fail here.
    EXPECT_EQ(pixel(image, 30, 2), clear);
}

TEST(LGridGraphics, SortImageNamesAndBadOrders)
{
    EXPECT_EQ(LGridGraphics::imageNameForSortOrder(0), "44_no_sort.png");
    EXPECT_EQ(LGridGraphics::imageNameForSortOrder(1), "44_sort_up.png");
    EXPECT_EQ(LGridGraphics::imageNameForSortOrder(2), "44_sort_down.png");
    EXPECT_THROW(LGridGraphics::imageNameForSortOrder(3), NSException);
}

TEST_F(LGridArrowTest, ArrowsTurnTheBuiltInImageButNotTheirOwnAndPulseBackHome)
{
    // Indexed by the arrow's orientation. The picture points right, so a quarter turn left makes
    // it point up, and the last entry leaves it as it is.
    const UIImageOrientation turned[]
        = { UIImageOrientationLeft, UIImageOrientationRight, UIImageOrientationDown, UIImageOrientationUp };
    auto own = LGridGraphics::reorderArrowImage();
    for (int32_t orientation = 0; orientation < 4; ++orientation) {
        SCOPED_TRACE(orientation);
        auto builtIn
            = LGridReorderArrow::initWithOrientationWithImageUserControlsOrientation(orientation, nullptr, false);
        EXPECT_EQ(builtIn->image()->imageOrientation(), turned[orientation]);
        EXPECT_EQ(builtIn->alpha(), 0) << "starts invisible";
        // The same picture passed in by the caller must stay upright in all four orientations.
        auto supplied = LGridReorderArrow::initWithOrientationWithImageUserControlsOrientation(orientation, own, true);
        EXPECT_EQ(supplied->image()->imageOrientation(), UIImageOrientationUp);
    }

    // On a cell of 90 x 60 the bottom arrow sits at the bottom middle and pulses up a third.
    auto cell = LGridCell::initWithReuseIdentifier("Cell");
    cell->setFrame(CGRectMake(0, 0, 90, 60));
    auto arrow = LGridReorderArrow::initWithOrientationWithImageUserControlsOrientation(1, nullptr, false);
    arrow->addToCell(cell);
    EXPECT_EQ(arrow->superview(), cell);
    // For an arrow 20 points square, (90 - 20) / 2 = 35 and 60 - 20 = 40.
    EXPECT_EQ(arrow->frame().origin.x, 35);
    EXPECT_EQ(arrow->frame().origin.y, 40);
    CGPoint home = arrow->center();
    arrow->pulse();
    // The centre reads as moved before the clock advances: 60 / 3 = 20 points up.
    EXPECT_EQ(arrow->center().y, home.y - 20);
    m_clock.advance(0.5);
    EXPECT_EQ(arrow->center().x, home.x);
    EXPECT_EQ(arrow->center().y, home.y);

    // The base class does not know where it goes.
    auto base = LGridReorderArrow::initWithOrientationWithImageUserControlsOrientation(0, nullptr, false);
    // The qualified call skips virtual dispatch, so the base version runs even though the object
    // is a reorder arrow.
    EXPECT_THROW(base->LGridArrow::addToCell(cell), NSException);
}

// Drawn, each built-in arrow points the way its side says: its grey point touches that edge
// and the opposite half of the picture stays clear.
TEST_F(LGridArrowTest, BuiltInArrowsPointAwayFromTheCellOnScreen)
{
    struct Case {
        const char* way;
        CGPoint point, clearSide;
    };
    // The order must follow orientations 0 to 3, since the loop uses the orientation as the index.
    const Case cases[] = {
        { "up", CGPointMake(16, 1), CGPointMake(16, 24) },
        { "down", CGPointMake(16, 30), CGPointMake(16, 8) },
        { "left", CGPointMake(1, 16), CGPointMake(24, 16) },
        { "right", CGPointMake(30, 16), CGPointMake(8, 16) },
    };
    for (int32_t orientation = 0; orientation < 4; ++orientation) {
        const Case& c = cases[orientation];
        SCOPED_TRACE(c.way);
        auto host = UIView::initWithFrame(CGRectMake(0, 0, 32, 32));
        // White shows through wherever the arrow is clear, which is why the clear side is compared
        // with opaque white.
        host->setBackgroundColor(UIColor::whiteColor());
        auto arrow
            = LGridReorderArrow::initWithOrientationWithImageUserControlsOrientation(orientation, nullptr, false);
        arrow->setFrame(CGRectMake(0, 0, 32, 32));
        // Arrows start with alpha 0 and would leave the picture all white.
        arrow->setAlpha(1);
        host->addSubview(arrow);
        // Scale 1 makes one point one pixel, so the points in the table serve directly as pixel
        // positions.
        UIGraphicsBeginImageContextWithOptions(CGSizeMake(32, 32), true, 1);
        host->drawViewHierarchyInRectAfterScreenUpdates(CGRectMake(0, 0, 32, 32), true);
        auto shown = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        using Pixel = std::array<uint8_t, 4>;
        // The extra parentheses keep the macro from splitting its arguments at the commas inside
        // the braces.
        EXPECT_EQ(pixel(shown, size_t(c.point.x), size_t(c.point.y)), (Pixel { 202, 202, 202, 255 }));
        EXPECT_EQ(pixel(shown, size_t(c.clearSide.x), size_t(c.clearSide.y)), (Pixel { 255, 255, 255, 255 }));
    }
}

TEST_F(LGridViewTinterTest, BandsCoverWhatLiesOutsideTheHighlightedBand)
{
    auto tinter = LGridViewTinter::init();
    auto host = UIView::initWithFrame(CGRectMake(0, 0, 300, 300));
    tinter->moveToView(host);
    tinter->setTintColor(nullptr);
    tinter->highlightYFromToInBounds(10, 50, CGRectMake(0, 10, 200, 300));
    EXPECT_EQ(tinter->tints()[0]->frame().size.height, 0) << "nothing above a band at the top";
    EXPECT_EQ(tinter->tints()[1]->frame().origin.y, 50);
    EXPECT_EQ(tinter->tints()[1]->frame().size.height, 250);
    m_clock.advance(0.3);
    EXPECT_FLOAT_EQ(tinter->tints()[0]->alpha(), 0.3f);
    EXPECT_FALSE(tinter->tintColor()) << "shown, but without a colour it shows nothing";

    // The same two tints now lie left and right of the band: 40 wide before it, and 200 - 90 = 110
    // after it.
    tinter->highlightXFromToInBounds(40, 90, CGRectMake(0, 0, 200, 100));
    EXPECT_EQ(tinter->tints()[0]->frame().size.width, 40);
    EXPECT_EQ(tinter->tints()[1]->frame().origin.x, 90);
    EXPECT_EQ(tinter->tints()[1]->frame().size.width, 110);
    tinter->hide();
    m_clock.advance(0.3);
    EXPECT_EQ(tinter->tints()[1]->alpha(), 0);
    // Hiding only fades the alpha to 0; the view's hidden flag stays unset.
    EXPECT_FALSE(tinter->tints()[1]->isHidden());
}
