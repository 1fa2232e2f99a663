#include "grid/LGridLineDrag.h"

#include "grid/LGridCoordMutable.h"
#include "grid/LatticeGrid.h"
#include "grid/tests/GridEvents.h"
#include "grid/tests/GridTestSupport.h"
#include "testing/TouchSynthesis.h"

using TouchSynthesis::Finger;

class LGridLineDragTest : public WindowedGridTest { };

// Each event that meets a row held by a finger, and whether the drag the grid keeps goes on
// after it, as grid/README.md's table says. A drag that ends this way is not dropped: the lift
// that follows finds no drag.
TEST_F(LGridLineDragTest, EachEventEndsTheDragOrLetsItGoOnAsTheTableSays)
{
    for (const auto& event : gridEvents()) {
        SCOPED_TRACE(event.name);
        bool expected = !event.endsADragOrResize;
        auto client = FakeGridClient::make(3, { 12 });
        client->implemented.insert(LGridSelector::latticeGridDidEndReorderingRow);
        auto grid = hostedGrid(client, CGRectMake(0, 0, 320, 400));
        grid->setDefaultPermittedDragDirection(2);
        const LGridLineDrag& drag = grid->lineDrag();
        {
            Finger finger(centreOf(grid, 1, row(3, 0)));
            finger.hold(0.6);
            finger.moveBy(0, 12);
            ASSERT_TRUE(drag.userDragging());
            ASSERT_EQ(drag.dragDecision(), LGridLineDrag::Direction::Rows);
            ASSERT_EQ(drag.draggingIndex()->row(), row(3, 0));

            event.send(*grid);
            EXPECT_EQ(drag.userDragging(), expected);
            EXPECT_EQ(drag.reordering(), expected);
            EXPECT_EQ(drag.dragDecision(), expected ? LGridLineDrag::Direction::Rows : LGridLineDrag::Direction::Undecided);
            EXPECT_EQ(grid->userDragging(), drag.userDragging());
            if (grid->aSectionIsCollapsing())
                grid->sectionAnimationDidEnd(false);
            finger.lift();
        }
        m_clock.advance(2);
        drainAll();
        EXPECT_FALSE(drag.userDragging());
        EXPECT_FALSE(drag.currentlyDragging());
        EXPECT_EQ(client->callsStartingWith("didEndReordering").size(), expected ? 1u : 0u);
        TearDown();
        SetUp();
    }
}

// An edit begun while a row is held, and one begun and ended then, leave the drag its line: the
// held row goes on following the finger, and the edited row stays at its place.
TEST_F(LGridLineDragTest, AnEditBegunOrEndedWhileARowIsHeldLeavesTheDragItsRow)
{
    for (bool endsTheEdit : { false, true }) {
        SCOPED_TRACE(endsTheEdit ? "the edit begins and ends" : "the edit begins");
        auto client = FakeGridClient::make(3, { 12 });
        client->makeCell = [](const Ref<LatticeGrid>& grid, const Ref<LGridCoord>& coord) -> Ref<LGridCell> {
            return pooledTextCell(grid, coord->description());
        };
        auto grid = hostedGrid(client, CGRectMake(0, 0, 320, 400));
        grid->setDefaultPermittedDragDirection(2);
        const LGridLineDrag& drag = grid->lineDrag();
        CGFloat heldY = grid->visibleCellAtColAndRow(1, row(3, 0))->center().y;
        CGFloat editedY = grid->visibleCellAtColAndRow(1, row(7, 0))->center().y;
        {
            Finger finger(centreOf(grid, 1, row(3, 0)));
            finger.hold(0.6);
            finger.moveBy(0, 6);
            ASSERT_EQ(drag.draggingIndex()->row(), row(3, 0));
            auto cell = grid->visibleCellAtColAndRow(1, row(7, 0));
            ASSERT_TRUE(cell);
            cell->actUponEditEvent();
            ASSERT_TRUE(cell->isFirstResponder() || grid->editedCellCoord());
            if (endsTheEdit)
                grid->cancelEditing();
            finger.moveBy(0, 4);
            EXPECT_TRUE(drag.userDragging());
            EXPECT_EQ(drag.draggingIndex()->row(), row(3, 0));
            EXPECT_NEAR(grid->visibleCellAtColAndRow(1, row(3, 0))->center().y, heldY + 10, 0.5);
            EXPECT_NEAR(grid->visibleCellAtColAndRow(1, row(7, 0))->center().y, editedY, 0.5);
            grid->cancelEditing();
            finger.lift();
        }
        m_clock.advance(2);
        drainAll();
        EXPECT_FALSE(drag.userDragging());
        TearDown();
        SetUp();
    }
}
