#include "grid/LGridLineDrag.h"

#include "grid/LGridCell.h"
#include "grid/LGridCoordMutable.h"
#include "grid/LatticeGrid.h"
#include "grid/NSValue+LGridRow.h"
#include "grid/tests/GridTestSupport.h"
#include "testing/TouchSynthesis.h"

#include <functional>

using TouchSynthesis::Finger;

class LGridLineDragTest : public WindowedGridTest { };

// Each event that meets a row held by a finger, and whether the drag the grid keeps goes on
// after it, as grid/README.md's table says.
TEST_F(LGridLineDragTest, EachEventEndsTheDragOrLetsItGoOnAsTheTableSays)
{
    struct Case {
        const char* event;
        std::function<void(LatticeGrid&)> send;
        bool goesOn;
    };
    const std::vector<Case> cases {
        { "a new frame size", [](LatticeGrid& grid) { grid.setFrame(CGRectMake(0, 0, 500, 600)); }, false },
        { "an orientation notification", [](LatticeGrid& grid) { grid.orientationChanged(); }, false },
        { "a client reload", [](LatticeGrid& grid) { grid.reload(); }, false },
        { "a layout pass",
            [](LatticeGrid& grid) {
                grid.setNeedsLayout();
                grid.layoutIfNeeded();
            },
            true },
        { "a reload of another row",
            [](LatticeGrid& grid) {
                grid.reloadRows(Value::array({ NSValue_LGridRow::valueWithRow(LGridRowMake(6, 0)) }));
            },
            true },
        { "a section animation starting", [](LatticeGrid& grid) { grid.sectionAnimationWillStart(); }, true },
        { "a scroll", [](LatticeGrid& grid) { grid.setContentOffset(CGPointMake(0, 20)); }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        auto client = FakeGridClient::make(3, { 12 });
        auto grid = hostedGrid(client, CGRectMake(0, 0, 320, 400));
        grid->setDefaultPermittedDragDirection(2);
        const LGridLineDrag& drag = grid->lineDrag();
        {
            Finger finger(centreOf(grid, 1, row(3, 0)));
            finger.hold(0.6);
            finger.moveBy(0, 12);
            ASSERT_TRUE(drag.userDragging());
            ASSERT_EQ(drag.dragDecision(), 2);
            ASSERT_EQ(drag.draggingIndex()->row(), row(3, 0));

            c.send(*grid);
            EXPECT_EQ(drag.userDragging(), c.goesOn);
            EXPECT_EQ(drag.reordering(), c.goesOn);
            EXPECT_EQ(grid->userDragging(), drag.userDragging());
            if (!c.goesOn) {
                EXPECT_EQ(drag.dragDecision(), 3);
            }
            if (grid->aSectionIsCollapsing())
                grid->sectionAnimationDidEnd(false);
            finger.lift();
        }
        m_clock.advance(2);
        drainAll();
        EXPECT_FALSE(drag.userDragging());
        EXPECT_FALSE(drag.currentlyDragging());
        TearDown();
        SetUp();
    }
}
