#include "grid/LGridColumnResize.h"

#include "grid/LGridCell.h"
#include "grid/LatticeGrid.h"
#include "grid/NSValue+LGridRow.h"
#include "grid/tests/GridTestSupport.h"
#include "testing/TouchSynthesis.h"
#include "uikit/UIImageView.h"

#include <functional>

using TouchSynthesis::TwoFingers;

class LGridColumnResizeTest : public WindowedGridTest { };

// Each event that meets a column stretched by two fingers, and whether the resize the grid keeps
// goes on after it, as grid/README.md's table says. A resize that ends this way shows the column
// again, takes the floater away and gives the column no new width, even when the fingers lift.
TEST_F(LGridColumnResizeTest, EachEventEndsTheResizeOrLetsItGoOnAsTheTableSays)
{
    struct Case {
        const char* event;
        std::function<void(LatticeGrid&)> send;
        bool goesOn;
    };
    const std::vector<Case> cases {
        { "a new frame size", [](LatticeGrid& grid) { grid.setFrame(CGRectMake(0, 0, 600, 420)); }, false },
        { "a client reload", [](LatticeGrid& grid) { grid.reload(); }, false },
        { "a layout pass",
            [](LatticeGrid& grid) {
                grid.setNeedsLayout();
                grid.layoutIfNeeded();
            },
            true },
        { "a reload of a row",
            [](LatticeGrid& grid) {
                grid.reloadRows(Value::array({ NSValue_LGridRow::valueWithRow(LGridRowMake(4, 0)) }));
            },
            true },
        { "a scroll", [](LatticeGrid& grid) { grid.setContentOffset(CGPointMake(0, 20)); }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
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

            c.send(*grid);
            EXPECT_EQ(resize.resizing(), c.goesOn);
            EXPECT_EQ(resize.floater()->isHidden(), !c.goesOn);
            EXPECT_EQ(grid->colResizing(), resize.resizing());
            fingers.lift();
        }
        m_clock.advance(1);
        drainAll();
        EXPECT_FALSE(resize.resizing());
        EXPECT_TRUE(resize.floater()->isHidden());
        for (LGridRow r : grid->visibleRows())
            EXPECT_FALSE(grid->loadAndRetrieveCellAtColAtRow(2, r)->isHidden()) << r.index;
        float after = static_cast<float>(grid->loadAndRetrieveCellAtColAtRow(2, row(0, 0))->frame().size.width);
        if (c.goesOn)
            EXPECT_GT(after, before + 20) << "the lift gives the column its new width";
        else
            EXPECT_EQ(after, before) << "a resize that ended gives the column no new width";
        TearDown();
        SetUp();
    }
}
