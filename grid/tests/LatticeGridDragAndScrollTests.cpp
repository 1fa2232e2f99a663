#include "grid/LatticeGrid.h"

#include "grid/LGridCoordMutable.h"
#include "grid/LGridSelector.h"
#include "grid/tests/GridTestSupport.h"
#include "grid/tests/GridWindowCheck.h"
#include "testing/TouchSynthesis.h"

#include <gmock/gmock.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class LatticeGridDragAndScrollTest : public WindowedGridTest {
protected:
    // What gridWindowProblems finds wrong with a grid of columns of 100 and rows of 40 points.
    static std::vector<std::string> problemsOf(const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>& client)
    {
        return gridWindowProblems(
            grid, client, [](int32_t) { return 100.0; }, [](LGridRow) { return 40.0; });
    }
    // The finger holding a line of such a grid lifts: once the line has snapped, every cell is
    // in its place.
    void liftAndExpectEveryCellInPlace(
        TouchSynthesis::Finger& finger, const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>& client)
    {
        finger.lift();
        m_clock.advance(2);
        drainAll();
        EXPECT_THAT(problemsOf(grid, client), testing::IsEmpty());
    }
};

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

// A finger holds a line of a long grid (3 columns of 3,000 rows, or 3,000 columns of 3 rows, in a
// view of 320 x 600) and moves it 12 points; the client jumps 100, 1,000 and 2,900 lines away.
// The window holds the lines in sight, a spare one at most at each edge and the held one, and
// asks the client for their cells alone, however far the jump: it held every line between the
// held one and the new offset, and asked for all their cells. The drag goes on where the window
// is, and the lift puts every cell in its place.
TEST_F(LatticeGridDragAndScrollTest, AHeldLineCostsTheWindowOnlyTheLinesInSightAfterAFarJump)
{
    struct Case {
        const char* name;
        bool rows;
        int32_t lines;
    };
    const Case cases[] = { { "a held row", true, 100 }, { "a held row", true, 1000 }, { "a held row", true, 2900 },
        { "a held column", false, 100 }, { "a held column", false, 1000 }, { "a held column", false, 2900 } };
    constexpr CGFloat kWidth = 320;
    constexpr CGFloat kHeight = 600;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ", a jump of " << c.lines << " lines");
        auto client = c.rows ? FakeGridClient::make(3, { 3000 }) : FakeGridClient::make(3000, { 3 });
        auto grid = hostedGrid(client, CGRectMake(0, 0, kWidth, kHeight), 100, 40);
        grid->setDefaultPermittedDragDirection(c.rows ? 2 : 1);
        // A line and its grid line are 41 (101) points: the lines in sight, with one cut at each
        // edge, a spare one at each edge, and the held one.
        const CGFloat pitch = c.rows ? 41 : 101;
        const size_t inSight = static_cast<size_t>(std::ceil((c.rows ? kHeight : kWidth) / pitch)) + 1;
        const size_t most = inSight + 2 + 1;
        // Each line has three cells across.
        const size_t across = 3;
        TouchSynthesis::Finger finger(centreOf(grid, 1, row(1, 0)));
        finger.hold(0.6);
        finger.moveBy(c.rows ? 0 : 12, c.rows ? 12 : 0);
        ASSERT_TRUE(grid->userDragging());
        client->calls.clear();
        CGFloat to = static_cast<CGFloat>(c.lines) * (c.rows ? 40 : 100);
        grid->setContentOffsetAnimated(c.rows ? CGPointMake(0, to) : CGPointMake(to, 0), false);
        drainAll();
        size_t held = c.rows ? grid->visibleRows().size() : grid->visibleColumnIndexes().size();
        size_t asked = client->callsStartingWith("cellFor").size();
        EXPECT_LE(held, most) << "lines the window holds";
        EXPECT_LE(asked, most * across) << "cells asked for";
        EXPECT_THAT(problemsBesidesTheHeldLine(grid, problemsOf(grid, client)), testing::IsEmpty());
        auto heldIndex = grid->draggingIndex();
        EXPECT_TRUE(grid->visibleCellAtColAndRow(heldIndex->column(), heldIndex->row())) << "the held cell is gone";
        finger.moveBy(c.rows ? 0 : 12, c.rows ? 12 : 0, 2, 0.05);
        liftAndExpectEveryCellInPlace(finger, grid, client);
        TearDown();
        SetUp();
    }
}

// A finger holds a line of a long grid (3 columns of 60 rows, or 60 columns of 3 rows, in a view
// of 320 x 600, at its start or scrolled half way) and moves it past a neighbour, before or after
// it; from inside the news of that switch the client scrolls the held line out of sight, near,
// far or back to the start. The window keeps the held line at the place the client was told it
// took, apart from the lines in sight, no other switch is told, and the lift drops the line
// there: the window kept the line at the place it had left, the neighbour's now, and let the held
// one go; and a row's switch went on with the neighbour on its other side, which the scroll had
// moved to another place, and switched rows two apart.
TEST_F(LatticeGridDragAndScrollTest, AClientScrollingFromInsideTheNewsOfASwitchLeavesTheHeldLineHeld)
{
    struct Case {
        bool rows;
        CGFloat by;
        int32_t first;
        CGFloat to;
    };
    std::vector<Case> cases;
    for (bool rows : { true, false }) {
        for (CGFloat by : { 1.0f, -1.0f }) {
            for (auto [first, to] : { std::pair<int32_t, CGFloat> { 0, 700 }, { 0, 1800 }, { 30, 0 } })
                cases.push_back({ rows, by * (rows ? 30 : 60), rows ? first : first * 2 / 5, to });
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.rows ? "a row" : "a column") << " moved by " << c.by << " from line "
                                        << c.first << " at the start of the view, the client scrolls to " << c.to);
        auto client = c.rows ? FakeGridClient::make(3, { 60 }) : FakeGridClient::make(60, { 3 });
        client->implemented.insert(c.rows ? LGridSelector::latticeGridRowHasBeenSwitchedWithRow
                                          : LGridSelector::latticeGridColAtIndexHasBeenSwitchedWithColAtIndex);
        auto grid = hostedGrid(client, CGRectMake(0, 0, 320, 600), 100, 40);
        grid->setDefaultPermittedDragDirection(c.rows ? 2 : 1);
        // A line and its grid line are 41 (101) points.
        grid->setContentOffset(c.rows ? CGPointMake(0, 41 * c.first) : CGPointMake(101 * c.first, 0));
        drainAll();
        // Where the client's data has the held line, by the switches it was told of.
        int32_t heldAt = c.first + 2;
        std::vector<std::pair<int32_t, int32_t>> told;
        auto switched = [&](int32_t a, int32_t b) {
            heldAt = a == heldAt ? b : b == heldAt ? a : heldAt;
            told.emplace_back(a, b);
            if (told.size() == 1)
                grid->setContentOffset(c.rows ? CGPointMake(0, c.to) : CGPointMake(c.to, 0));
        };
        client->onRowSwitched = [&](LGridRow a, LGridRow b) { switched(a.index, b.index); };
        client->onColSwitched = switched;
        TouchSynthesis::Finger finger(centreOf(grid, c.rows ? 1 : heldAt, row(c.rows ? heldAt : 1, 0)));
        finger.hold(0.6);
        finger.moveBy(c.rows ? 0 : c.by, c.rows ? c.by : 0, 3, 0.05);
        ASSERT_TRUE(grid->userDragging());
        EXPECT_THAT(told, testing::ElementsAre(std::pair { c.first + 2, c.first + (c.by > 0 ? 3 : 1) }));
        auto held = grid->draggingIndex();
        EXPECT_EQ(c.rows ? held->rowIndex() : held->column(), heldAt);
        EXPECT_TRUE(grid->visibleCellAtColAndRow(held->column(), held->row())) << "the held cell is gone";
        EXPECT_THAT(problemsBesidesTheHeldLine(grid, problemsOf(grid, client)), testing::IsEmpty());
        liftAndExpectEveryCellInPlace(finger, grid, client);
        TearDown();
        SetUp();
    }
}
