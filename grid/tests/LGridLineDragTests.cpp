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
            ASSERT_EQ(drag.dragDecision(), 2);
            ASSERT_EQ(drag.draggingIndex()->row(), row(3, 0));

            event.send(*grid);
            EXPECT_EQ(drag.userDragging(), expected);
            EXPECT_EQ(drag.reordering(), expected);
            EXPECT_EQ(drag.dragDecision(), expected ? 2 : 3);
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
