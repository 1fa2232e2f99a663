#include "grid/LGridColumnResize.h"

#include "grid/LGridCell.h"
#include "grid/LatticeGrid.h"
#include "grid/tests/GridEvents.h"
#include "grid/tests/GridTestSupport.h"
#include "testing/TouchSynthesis.h"
#include "uikit/UIImageView.h"

using TouchSynthesis::TwoFingers;

class LGridColumnResizeTest : public WindowedGridTest { };

// Each event that meets a column stretched by two fingers, and whether the resize the grid keeps
// goes on after it, as grid/README.md's table says. A resize that ends this way shows the column
// again, takes the floater away and gives the column no new width, even when the fingers lift.
TEST_F(LGridColumnResizeTest, EachEventEndsTheResizeOrLetsItGoOnAsTheTableSays)
{
    for (const auto& event : gridEvents()) {
        SCOPED_TRACE(event.name);
        bool expected = !event.endsADragOrResize;
        auto client = FakeGridClient::make(5, { 12 });
        auto grid = hostedGrid(client, CGRectMake(0, 0, 600, 400));
        grid->setCanResizeColumnsViaPinch(true);
        const LGridColumnResize& resize = grid->columnResize();
        float before = static_cast<float>(grid->loadAndRetrieveCellAtColAtRow(2, row(0, 0))->frame().size.width);
        CGRect frame = windowFrameOf(grid, 2, row(1, 0));
        CGFloat y = frame.origin.y + frame.size.height / 2;
        {
            TwoFingers fingers(
                CGPointMake(frame.origin.x + 1, y), CGPointMake(frame.origin.x + frame.size.width - 1, y));
            fingers.hold(0.3);
            ASSERT_TRUE(resize.resizing());
            ASSERT_EQ(resize.columnIndex(), 2);
            fingers.spread(40, 4, 0.02);

            event.send(*grid);
            EXPECT_EQ(resize.resizing(), expected);
            EXPECT_EQ(resize.floater()->isHidden(), !expected);
            EXPECT_EQ(grid->columnResize().resizing(), resize.resizing());
            if (grid->aSectionIsCollapsing())
                grid->sectionAnimationDidEnd(false);
            fingers.lift();
        }
        m_clock.advance(1);
        drainAll();
        EXPECT_FALSE(resize.resizing());
        EXPECT_TRUE(resize.floater()->isHidden());
        for (LGridRow r : grid->visibleRows())
            EXPECT_FALSE(grid->loadAndRetrieveCellAtColAtRow(2, r)->isHidden()) << r.index;
        float after = static_cast<float>(grid->loadAndRetrieveCellAtColAtRow(2, row(0, 0))->frame().size.width);
        if (expected)
            EXPECT_GT(after, before + 20) << "the lift gives the column its new width";
        else
            EXPECT_EQ(after, before) << "a resize that ended gives the column no new width";
        TearDown();
        SetUp();
    }
}
