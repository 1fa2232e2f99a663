/*
 * Exercises tick marks, tick label styling, chart titles and the dashed line view one object at a
 * time, without building a chart. The tick tests follow ordering, then the views a tick holds,
 * which must leave their superview when the tick is disabled, drops them or is destroyed. The
 * title tests check one placement rule through different ways of resizing: a title given a frame
 * keeps its centre, and any other stays at the top. The line tests render into a bitmap and look
 * at the pixels, so they depend on what was painted and not on the calls that painted it.
 */
#include "charts/LChartTickMark.h"

#include "charts/LChartDashedLineView.h"
#include "charts/LChartTickStyle.h"
#include "charts/LChartTitle.h"
#include "graphics/CGContext.h"
#include "graphics/UIFont.h"
#include "graphics/UIGraphics.h"
#include "uikit/UILabel.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <functional>

TEST(LChartTickMark, KindsSortingAndViews)
{
    auto minor = LChartTickMark::init();
    EXPECT_EQ(minor->tickLengthModifier(), 0.5f);
    minor->setIsMajor(true);
    EXPECT_EQ(minor->tickLengthModifier(), 1.0f);

    std::vector<Ref<LChartTickMark>> ticks;
    // The values are out of order and go into both coordinates, so only the comparison function
    // decides which tick comes first.
    for (float y : { 10.0f, 30.0f, 20.0f }) {
        auto t = LChartTickMark::init();
        t->setTickMarkY(y);
        t->setTickMarkX(y);
        ticks.push_back(t);
    }
    // The y comparison puts the larger value first, so 10, 30, 20 becomes 30, 20, 10. The x
    // comparison below sorts the same ticks upwards, to 10, 20, 30.
    std::sort(ticks.begin(), ticks.end(), [](const auto& a, const auto& b) { return a->compareForYAxis(*b) < 0; });
    EXPECT_EQ(ticks.front()->tickMarkY(), 30);
    std::sort(ticks.begin(), ticks.end(), [](const auto& a, const auto& b) { return a->compareForXAxis(*b) < 0; });
    EXPECT_EQ(ticks.front()->tickMarkX(), 10);

    auto parent = UIView::initWithFrame({ { 0, 0 }, { 100, 100 } });
    auto labelled = LChartTickMark::initWithLabelAndText({ { 0, 0 }, { 20, 10 } }, "5");
    parent->addSubview(labelled->tickLabel());
    // The second call finds the label already out of its parent and must change nothing. Disabling
    // takes the label off screen but the tick still holds it, which the assertion on tickLabel()
    // below depends on.
    labelled->disableTick(nullptr);
    labelled->disableTick(nullptr);
    EXPECT_FALSE(labelled->tickEnabled());
    ASSERT_TRUE(labelled->tickLabel());
    EXPECT_EQ(labelled->tickLabel()->superview(), nullptr);
    // No grid line has been set yet, so this call must cope with having nothing to remove.
    labelled->removeGridLineView();
    auto grid = UIView::initWithFrame({ { 0, 0 }, { 1, 100 } });
    parent->addSubview(grid);
    labelled->setGridLineView(grid);
    // Removal has two effects, each checked below: the view leaves its parent, and the tick lets
    // go of its own reference.
    labelled->removeGridLineView();
    EXPECT_EQ(grid->superview(), nullptr);
    EXPECT_EQ(labelled->gridLineView(), nullptr);

    auto style = LChartTickStyle::init();
    labelled->styleTickLabel(*style);
    EXPECT_EQ(labelled->tickLabel()->textColor(), UIColor::whiteColor());
    // This tick was never made major or given a position, so the text shows NO and zeros, with two
    // decimals each.
    EXPECT_NE(labelled->description().find("; isMajor: NO; tick pos: { 0.00, 0.00 }"), std::string::npos);

    auto stripe = UIView::initWithFrame({ { 0, 0 }, { 10, 10 } });
    parent->addSubview(stripe);
    {
        auto gone = LChartTickMark::init();
        // The parent still holds the stripe when the tick goes out of scope at the end of this
        // block, so the stripe leaves the parent only if the tick's destruction removes it.
        gone->setGridStripeView(stripe);
    }
    EXPECT_EQ(stripe->superview(), nullptr);
}

// A tick label styled again as it already is keeps its drawn text; a change of colour, shadow or
// font draws it again.
TEST(LChartTickMark, StylingALabelAsItIsDrawsNothingAgain)
{
    auto tick = LChartTickMark::initWithLabelAndText({ { 0, 0 }, { 40, 16 } }, "Tue");
    auto style = LChartTickStyle::init();
    style->setLabelColor(UIColor::colorWithRedGreenBlueAlpha(0, 0, 0, 1));
    style->setLabelFont(UIFont::systemFontOfSize(12));
    // This first styling brings the label into line with the style, so that the first case below
    // really starts from no difference.
    tick->styleTickLabel(*style);
    struct Case {
        const char* what;
        std::function<void()> change;
        bool drawnAgain;
    };
    // The cases share one style and one label and run in order, each starting from what the last
    // one left. The equal font and colour must come before the new colour, because setting black
    // again after red would be a real change.
    const Case cases[] = {
        { "the same style", [] {}, false },
        { "an equal font and colour",
            [&] {
                // The font and colour are asked for afresh with the same values, so the label must
                // compare by value and not depend on being handed the same objects.
                style->setLabelFont(UIFont::systemFontOfSize(12));
                style->setLabelColor(UIColor::colorWithRedGreenBlueAlpha(0, 0, 0, 1));
            },
            false },
        { "a new colour", [&] { style->setLabelColor(UIColor::redColor()); }, true },
        { "a new shadow", [&] { style->setLabelTextShadowColor(UIColor::blueColor()); }, true },
        { "a new font", [&] { style->setLabelFont(UIFont::systemFontOfSize(14)); }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Drawing now clears the mark left by the previous case. Without it, a redraw asked for
        // earlier would be taken for one caused by this change.
        tick->tickLabel()->layer()->displayIfNeeded();
        ASSERT_FALSE(tick->tickLabel()->layer()->needsDisplay());
        c.change();
        tick->styleTickLabel(*style);
        EXPECT_EQ(tick->tickLabel()->layer()->needsDisplay(), c.drawnAgain);
        // Checked in every case, so a label cannot pass by skipping the redraw and keeping an
        // outdated colour.
        EXPECT_TRUE(tick->tickLabel()->textColor()->isEqual(style->labelColor().get()));
    }
}

TEST(LChartTitle, ResizingKeepsThePlacementRule)
{
    auto placed = LChartTitle::init();
    EXPECT_FALSE(placed->userSetFrame());
    // The centre of this frame is 100 + 40 / 2 = 120 across and 50 + 20 / 2 = 60 down, which are
    // the numbers the longer text must leave unchanged.
    placed->setFrame({ { 100, 50 }, { 40, 20 } });
    EXPECT_TRUE(placed->userSetFrame());
    placed->setTitleText("A much longer title");
    EXPECT_EQ(placed->center().x, 120);
    EXPECT_EQ(placed->center().y, 60);
    EXPECT_TRUE(placed->userSetFrame());

    auto automatic = LChartTitle::init();
    // Setting the centre does not count as placing the title by frame. The 200 across survives the
    // resize, while the 300 down gives way to a top edge at 0.
    automatic->setCenter({ 200, 300 });
    automatic->setTitleText("Altitude");
    EXPECT_FALSE(automatic->userSetFrame());
    EXPECT_EQ(automatic->center().x, 200);
    EXPECT_EQ(automatic->frame().origin.y, 0);
}

TEST(LChartTitle, SetTextAndSizeToFitFollowThePlacementRuleToo)
{
    struct Case {
        const char* name;
        std::function<void(LChartTitle&)> resize;
    };
    const Case cases[] = {
        { "setText", [](LChartTitle& title) { title.setText("A much longer title"); } },
        { "sizeToFit",
            [](LChartTitle& title) {
                // The larger font makes the text need more than the 40 points of width the frame
                // had, so fitting has to change the size.
                title.setFont(UIFont::systemFontOfSize(30));
                title.sizeToFit();
            } },
        // Code that knows the title only as a label or a view reaches the same rule.
        { "setText through a UILabel&",
            [](LChartTitle& title) {
                // Through the base type the title's own behaviour is reached only if the call is
                // dispatched at run time; a function that merely hid the base one would be
                // bypassed here.
                UILabel& label = title;
                label.setText("A much longer title");
            } },
        { "sizeToFit through a UIView&",
            [](LChartTitle& title) {
                title.setFont(UIFont::systemFontOfSize(30));
                UIView& view = title;
                view.sizeToFit();
            } },
        { "setText through a UILabel&, then sizeToFit through a UIView&",
            [](LChartTitle& title) {
                UILabel& label = title;
                label.setText("A much longer title");
                label.setFont(UIFont::systemFontOfSize(30));
                UIView& view = label;
                view.sizeToFit();
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto placed = LChartTitle::init();
        // The text is set before the frame, so that its own resizing is over and the case starts
        // from exactly 40 by 20.
        placed->setText("Title");
        placed->setFrame({ { 100, 50 }, { 40, 20 } });
        c.resize(*placed);
        EXPECT_EQ(placed->center().x, 120);
        EXPECT_EQ(placed->center().y, 60);
        // The growth shows that the resize took place; with an unchanged frame the centre checks
        // above would pass without testing anything.
        EXPECT_GT(placed->frame().size.width, 40);
        EXPECT_TRUE(placed->userSetFrame());

        auto automatic = LChartTitle::init();
        automatic->setText("Title");
        automatic->setCenter({ 200, 300 });
        c.resize(*automatic);
        EXPECT_FALSE(automatic->userSetFrame());
        EXPECT_GT(automatic->frame().size.height, 0);
        EXPECT_FLOAT_EQ(automatic->center().x, 200);
        EXPECT_EQ(automatic->frame().origin.y, 0);
    }
}

namespace {

// Draws the view into a bitmap and answers whether the pixel at (x, y) was painted.
std::vector<bool> paintedPixels(LChartDashedLineView& view, int w, int h)
{
    // A scale of 1 gives one pixel per point, and a context that is not opaque starts out
    // transparent, so an untouched pixel has four zero bytes.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(w, h), false, 1);
    view.drawRect(view.bounds());
    auto* bytes = static_cast<const uint8_t*>(CGBitmapContextGetData(UIGraphicsGetCurrentContext()));
    // Rows may be padded beyond w * 4 bytes, so each row is found by the stride.
    size_t stride = CGBitmapContextGetBytesPerRow(UIGraphicsGetCurrentContext());
    std::vector<bool> painted;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = bytes + y * stride + x * 4;
            // One non-zero byte is enough, whatever the channel order; opaque black still counts
            // through its alpha. Results are stored row by row, so pixel (x, y) ends up at index y
            // * w + x.
            painted.push_back(p[0] || p[1] || p[2] || p[3]);
        }
    }
    // The bytes belong to the context, so they have to be read before it ends.
    UIGraphicsEndImageContext();
    return painted;
}

} // namespace

TEST(LChartDashedLineView, StrokesAlongTheLongerSide)
{
    auto vertical = LChartDashedLineView::initWithFrame({ { 0, 0 }, { 2, 100 } });
    vertical->setColor(UIColor::redColor());
    auto solid = paintedPixels(*vertical, 2, 100);
    EXPECT_TRUE(std::all_of(solid.begin(), solid.end(), [](bool b) { return b; }));

    vertical->setDashes(Value::array({ Value(10), Value(10) }));
    auto dashed = paintedPixels(*vertical, 2, 100);
    // The view is 2 pixels wide, so 5 * 2 is the first pixel of row 5, inside the first dash (rows
    // 0 to 9), and 15 * 2 is that of row 15, inside the gap after it (rows 10 to 19).
    EXPECT_TRUE(dashed[5 * 2]);
    EXPECT_FALSE(dashed[15 * 2]);

    // Neither side is longer here, and the dash list is present but empty: the line must still be
    // solid and as thick as the full 10 points.
    auto square = LChartDashedLineView::initWithFrame({ { 0, 0 }, { 10, 10 } });
    square->setColor(UIColor::redColor());
    square->setDashes(Value::array());
    auto full = paintedPixels(*square, 10, 10);
    EXPECT_TRUE(std::all_of(full.begin(), full.end(), [](bool b) { return b; }));
}
