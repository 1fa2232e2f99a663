#include "grid/LatticeGrid.h"

#include "grid/LGridSelector.h"
#include "grid/tests/GridTestSupport.h"
#include "grid/tests/GridWindowCheck.h"
#include "testing/TouchSynthesis.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace {

class LatticeGridDragAndScrollTest : public WindowedGridTest { };

} // namespace

// Content shorter than the view (one or two columns of 199 points, two rows of 22 in a first
// section, with or without an empty one after it, in a view of 357 x 702): a finger holds row 1's
// cell and moves it 9 points (left, right, or up as a row; the direction left open, or decided by
// a first clear move), the client scrolls 60 points down and across during the drag, past the
// content, the finger lifts, and the client scrolls back to the start. Every row is in the window
// and on screen where it belongs, row 0 too: the window had let row 0 go at the offset past the
// content and took it back at no offset once the content was shorter than the view.
TEST_F(LatticeGridDragAndScrollTest, TheFirstRowIsShownAfterADragMetAScrollPastShortContent)
{
    struct Move {
        const char* name;
        CGFloat dx, dy;
    };
    const Move moves[] = { { "left", -1, 0 }, { "right", 1, 0 }, { "up as a row", 0, -1 } };
    std::vector<std::pair<Move, bool>> cases;
    for (bool decided : { false, true })
        for (const auto& move : moves)
            cases.emplace_back(move, decided);
    for (int32_t columns : { 1, 2 }) {
        for (const auto& rows : { std::vector<int32_t> { 2, 0 }, std::vector<int32_t> { 2 } }) {
            for (const auto& [move, decided] : cases) {
                SCOPED_TRACE(testing::Message()
                    << columns << " columns, rows " << testing::PrintToString(rows) << ", row 1 moved " << move.name
                    << (decided ? " after a move that decides the direction" : ""));
                auto client = FakeGridClient::make(columns, rows);
                auto grid = hostedGrid(client, CGRectMake(0, 0, 357, 702), 199, 22);
                grid->setDefaultPermittedDragDirection(3);
                {
                    TouchSynthesis::Finger finger(centreOf(grid, 0, row(1, 0)));
                    finger.hold(0.6);
                    // Nine points in all leave the direction open; a first clear move decides it.
                    if (decided)
                        finger.moveBy(12 * move.dx, 12 * move.dy);
                    finger.moveBy(4.5 * move.dx, 4.5 * move.dy, 1, 0.05);
                    CGPoint at = grid->contentOffset();
                    grid->setContentOffset(CGPointMake(at.x + 60, at.y + 60));
                    m_clock.advance(0.5);
                    drainAll();
                    finger.moveBy(4.5 * move.dx, 4.5 * move.dy, 1, 0.05);
                    finger.lift();
                }
                m_clock.advance(2);
                drainAll();
                grid->setContentOffset(CGPointZero);
                m_clock.advance(2);
                drainAll();
                EXPECT_THAT(asPairs(grid->visibleRows()), testing::Contains(std::make_pair(0, 0)));
                EXPECT_THAT(gridWindowProblems(
                                grid, client, [](int32_t) { return 199.0; }, [](LGridRow) { return 22.0; }),
                    testing::IsEmpty());
                TearDown();
                SetUp();
            }
        }
    }
}
