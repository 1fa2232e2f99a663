#include "testing/ScreenProbe.h"

#include "graphics/UIColor.h"
#include "testing/HostedWindow.h"
#include "uikit/UILabel.h"

#include <gtest/gtest.h>

namespace {

// The probe reads colours, finds drawing against a plain fill and places views in the window.
TEST(ScreenProbe, ReadsColoursInkAndFrames)
{
    HostedWindow host;
    auto root = host.root()->view();
    root->setBackgroundColor(UIColor::whiteColor());
    auto red = UIView::initWithFrame(CGRectMake(100, 200, 50, 40));
    red->setBackgroundColor(UIColor::redColor());
    root->addSubview(red);
    auto label = UILabel::initWithFrame(CGRectMake(100, 300, 200, 30));
    label->setText("Ink");
    root->addSubview(label);
    auto blank = UIView::initWithFrame(CGRectMake(100, 400, 200, 30));
    root->addSubview(blank);

    ScreenProbe probe;
    auto colour = probe.colourAt(CGPointMake(120, 220));
    EXPECT_EQ(colour, (ScreenProbe::Colour { 255, 0, 0 }));
    EXPECT_EQ(probe.colourAt(CGPointMake(-5, 5000)), probe.colourAt(CGPointMake(0, 1023.5f)));
    EXPECT_EQ(probe.pixelsOfColour(ScreenProbe::frameInWindow(red), { 255, 0, 0 }), 50u * 40u);
    // A flat fill is no drawing, even where it meets the white around it in a larger rect.
    EXPECT_FALSE(probe.drawsInside(ScreenProbe::frameInWindow(red)));
    EXPECT_FALSE(probe.drawsInside(ScreenProbe::frameInWindow(blank)));
    EXPECT_TRUE(probe.drawsInside(ScreenProbe::frameInWindow(label)));
    // The share drawn over the colour at a frame's corner: none for a fill, some for text, a
    // quarter where the red covers a quarter of a white square.
    EXPECT_EQ(probe.inkShare(red), 0);
    EXPECT_EQ(probe.inkShare(blank), 0);
    EXPECT_GT(probe.inkShare(label), 0.005);
    EXPECT_DOUBLE_EQ(probe.inkShare(CGRectMake(50, 160, 100, 80)), 0.25);
    EXPECT_TRUE(CGRectEqualToRect(ScreenProbe::frameInWindow(red), CGRectMake(100, 200, 50, 40)));
    EXPECT_TRUE(ScreenProbe::isBelow(ScreenProbe::frameInWindow(label), red));
    EXPECT_FALSE(ScreenProbe::isBelow(ScreenProbe::frameInWindow(red), label));
    // Where a colour lies: the red square, the label's black glyphs inside the label's frame.
    EXPECT_TRUE(CGRectEqualToRect(
        probe.boundsOfColour(CGRectMake(0, 0, 768, 1024), { 255, 0, 0 }), CGRectMake(100, 200, 50, 40)));
    CGRect glyphs = probe.boundsOfColour(ScreenProbe::frameInWindow(label), { 0, 0, 0 }, 100);
    EXPECT_TRUE(CGRectContainsRect(ScreenProbe::frameInWindow(label), glyphs));
    EXPECT_GT(glyphs.size.height, 8);
    EXPECT_TRUE(CGRectIsNull(probe.boundsOfColour(ScreenProbe::frameInWindow(blank), { 255, 0, 0 })));
}

} // namespace
