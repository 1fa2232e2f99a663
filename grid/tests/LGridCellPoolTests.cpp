/*
 * Checks the pools of idle cells, which are kept per reuse identifier and shared by all grids.
 * Returning a cell hides and resets it and puts it in its pool; asking for one shows it again and
 * takes it out, by preference the cell that last stood at the wanted place, otherwise the one
 * returned last. Releasing any grid empties the pools, so a count holds only until then.
 */
#include "grid/LGridCellPool.h"

#include "grid/LGridCoord.h"

#include "grid/tests/GridTestSupport.h"

TEST_F(LGridCellPoolTest, PoolsHandOutTheLastReturnedCellFirst)
{
    EXPECT_FALSE(LGridCellPool::getCellWithIdentifier("A"));
    auto a = LGridCell::initWithReuseIdentifier("A");
    auto b = LGridCell::initWithReuseIdentifier("A");
    a->setSelected(true);
    LGridCellPool::returnCell(a);
    EXPECT_TRUE(a->isHidden());
    EXPECT_FALSE(a->selected()) << "reset for reuse on return";
    LGridCellPool::returnCell(b);
    // The second return of b must add nothing, or two places in a grid could later be given the
    // same cell.
    LGridCellPool::returnCell(b);
    EXPECT_EQ(LGridCellPool::getSharedPoolForIdentifier("A")->count(), 2u) << "a cell is pooled once";
    EXPECT_EQ(LGridCellPool::getCellWithIdentifier("A"), b);
    auto taken = LGridCellPool::getCellWithIdentifier("A");
    EXPECT_EQ(taken, a);
    EXPECT_FALSE(taken->isHidden());
    EXPECT_FALSE(LGridCellPool::getCellWithIdentifier("A"));
}

TEST_F(LGridCellPoolTest, ReleasingAGridEmptiesThePoolsOfEveryGrid)
{
    auto client = FakeGridClient::make(20, { 100 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    grid->layoutIfNeeded();
    for (int32_t step = 1; step <= 5; ++step)
        grid->setContentOffset(CGPointMake(0, 41.0f * step));
    // One cell is returned by hand so that the pool is filled whatever the scrolling left in it.
    LGridCellPool::returnCell(LGridCell::initWithReuseIdentifier("Cell"));
    EXPECT_GT(LGridCellPool::getSharedPoolForIdentifier("Cell")->count(), 0u);

    auto other = LatticeGrid::initWithFrame(CGRectMake(0, 0, 100, 100));
    // Dropping the reference releases a grid that never showed a cell, yet the cells pooled under
    // the first grid's identifier go as well.
    other = nullptr;
    EXPECT_EQ(LGridCellPool::getSharedPoolForIdentifier("Cell")->count(), 0u);
    EXPECT_FALSE(grid->dequeueReusableCellWithIdentifier(std::string("Cell")));
}

// A cell asked for a place gets the idle cell that last stood there, wherever it lies in the
// pool; a place no idle cell stood at gets the last returned.
TEST_F(LGridCellPoolTest, PoolsHandOutTheCellThatStoodAtThePlaceAskedFirst)
{
    auto at
        = [](int32_t column, int32_t row) { return LGridCoord::initWithColumnWithRow(column, LGridRowMake(row, 0)); };
    auto a = LGridCell::initWithReuseIdentifier("A");
    auto b = LGridCell::initWithReuseIdentifier("A");
    auto c = LGridCell::initWithReuseIdentifier("A");
    a->setGridCoord(at(0, 0));
    b->setGridCoord(at(1, 0));
    for (const auto& cell : { a, b, c })
        LGridCellPool::returnCell(cell);
    EXPECT_EQ(LGridCellPool::getCellWithIdentifier("A", at(0, 0).get()), a);
    // No idle cell stood at (5, 5), so the last returned, c, is taken. With a already out, the
    // next request for (0, 0) falls back in the same way to b, although b stood at (1, 0).
    EXPECT_EQ(LGridCellPool::getCellWithIdentifier("A", at(5, 5).get()), c);
    EXPECT_EQ(LGridCellPool::getCellWithIdentifier("A", at(0, 0).get()), b);
    EXPECT_FALSE(LGridCellPool::getCellWithIdentifier("A", at(1, 0).get()));
}
