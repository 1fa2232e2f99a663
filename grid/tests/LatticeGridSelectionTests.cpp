/*
 * Checks how taps, interface calls and a client reload change the grid's selection, and that the
 * record of selected coordinates, the cells' selected flags and the delegate calls agree. A grid
 * is laid out before its cells are fetched, because the cells exist only for what is in view and
 * are mostly used without a null check. Taps enter through a cell's selection event, programmatic
 * changes through the grid's row setters. The record is read back as sorted pairs and compared
 * with expected pairs written in the same order. Where an exact list of delegate calls is
 * compared, the client's log is cleared just before the action.
 */
#include "grid/LatticeGrid.h"

#include "grid/NSValue+LGridRow.h"
#include "grid/tests/GridTestSupport.h"
#include "testing/LogCapture.h"

#include <algorithm>
#include <optional>

namespace {

using Coords = std::vector<std::pair<int32_t, int32_t>>;

// Reads the record as (column, row index) pairs. The result is sorted, so a comparison says
// nothing about the order in which the cells were selected; selectedRowList is used where that
// order matters.
Coords recordOf(const Ref<LatticeGrid>& grid)
{
    Coords coords;
    for (const auto& c : grid->selectedCellGridCoords())
        coords.emplace_back(c->column(), c->rowIndex());
    // Pairs compare by column first, so the cells of two selected rows interleave: (0,1), (0,3),
    // (1,1), (1,3). Expected lists have to be written or sorted the same way.
    std::sort(coords.begin(), coords.end());
    return coords;
}

// Builds the pairs of a whole row from column 0 up, which is already the order recordOf returns,
// so the two compare directly. The default of 3 fits the three-column grids; a wider grid has to
// pass its own count, as rowOf(1, 6) does.
Coords rowOf(int32_t rowIndex, int32_t columns = 3)
{
    Coords coords;
    for (int32_t c = 0; c < columns; ++c)
        coords.emplace_back(c, rowIndex);
    return coords;
}

} // namespace

// Runs each selection mode on a grid small enough for every cell to be loaded, since the check
// loop below reads all 12 cells without a null check. For example, in multiple-rows mode taps in
// rows 1, 2 and 1 again leave only row 2, even though the second tap on row 1 lands in another
// column.
TEST_F(LatticeGridTest, TapsSelectByTheSelectionMode)
{
    struct Case {
        const char* name;
        int32_t mode;
        std::vector<std::pair<int32_t, int32_t>> taps; // column, row index
        Coords recorded;
    };
    const Case cases[] = {
        { "single cell: moves, then a tap on the selected cell only deselects", LGridSelectionModeSingleCell,
            { { 0, 0 }, { 1, 1 }, { 1, 1 } }, {} },
        { "single cell: moves", LGridSelectionModeSingleCell, { { 0, 0 }, { 1, 1 } }, { { 1, 1 } } },
        { "multiple cells toggle alone", LGridSelectionModeMultipleCells, { { 0, 0 }, { 1, 1 }, { 0, 0 }, { 2, 3 } },
            { { 1, 1 }, { 2, 3 } } },
        { "single row: moves", LGridSelectionModeSingleRow, { { 0, 1 }, { 2, 2 } }, rowOf(2) },
        { "single row: a tap on the selected row deselects it", LGridSelectionModeSingleRow, { { 0, 1 }, { 2, 1 } },
            {} },
        { "multiple rows toggle", LGridSelectionModeMultipleRows, { { 0, 1 }, { 0, 2 }, { 1, 1 } }, rowOf(2) },
        { "none", LGridSelectionModeNone, { { 0, 1 }, { 1, 1 } }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = FakeGridClient::make(3, { 4 });
        auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
        grid->setSelectionMode(c.mode);
        grid->layoutIfNeeded();
        for (auto [column, index] : c.taps)
            grid->visibleCellAtColAndRow(column, row(index, 0))->actUponSelectionEvent();
        EXPECT_EQ(recordOf(grid), c.recorded);
        for (int32_t column = 0; column < 3; ++column) {
            for (int32_t index = 0; index < 4; ++index) {
                // Cells outside the record are checked as well, which catches a cell left looking
                // selected after the selection moved on, such as 0,0 after a tap on 1,1 in
                // single-cell mode.
                bool recorded
                    = std::find(c.recorded.begin(), c.recorded.end(), std::pair(column, index)) != c.recorded.end();
                EXPECT_EQ(grid->visibleCellAtColAndRow(column, row(index, 0))->selected(), recorded)
                    << column << "," << index;
            }
        }
        // A row counts as selected only in the row modes. In the cell modes a recorded cell must
        // not make isRowSelected true for its row.
        bool rowMode = c.mode == LGridSelectionModeSingleRow || c.mode == LGridSelectionModeMultipleRows;
        // The guard is needed because back() on an empty vector is undefined, and several cases
        // end with nothing selected.
        if (!c.recorded.empty()) {
            EXPECT_EQ(grid->isRowSelected(row(c.recorded.back().second, 0)), rowMode);
        }
    }
}

// The record hands out its own coordinate objects: asked again, the selected coordinates and the
// last of them are the same objects, in every selection mode, after taps and after a row
// selected through the interface (whose cells out of view were never loaded), for as long as
// each coordinate stays selected. A coordinate that is selected again after leaving the
// record is a new object holding the same place.
TEST_F(LatticeGridTest, TheSelectedCoordinatesAreTheRecordsOwnObjects)
{
    struct Case {
        const char* name;
        int32_t mode;
        std::vector<std::pair<int32_t, int32_t>> taps; // column, row index
        // Row 30 of 40 lies far below a view 300 high, so its coordinates enter the record without
        // loaded cells behind them.
        std::optional<int32_t> rowSelected; // through setRowAsSelectedAnimated
    } cases[] = {
        { "single cell", LGridSelectionModeSingleCell, { { 1, 1 } }, std::nullopt },
        { "multiple cells", LGridSelectionModeMultipleCells, { { 0, 0 }, { 1, 1 }, { 2, 3 } }, std::nullopt },
        { "single row", LGridSelectionModeSingleRow, { { 0, 2 } }, std::nullopt },
        { "multiple rows", LGridSelectionModeMultipleRows, { { 0, 1 }, { 0, 2 } }, 30 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = FakeGridClient::make(3, { 40 });
        auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
        grid->setSelectionMode(c.mode);
        grid->layoutIfNeeded();
        for (auto [column, index] : c.taps)
            grid->visibleCellAtColAndRow(column, row(index, 0))->actUponSelectionEvent();
        if (c.rowSelected)
            grid->setRowAsSelectedAnimated(row(*c.rowSelected, 0), true, false);
        // This list keeps its coordinates alive while the second one is fetched, so a newly made
        // object cannot reuse an old address and pass the pointer comparison by chance.
        auto first = grid->selectedCellGridCoords();
        // With an empty record the loop below would compare nothing and the test would pass
        // without checking identity.
        ASSERT_FALSE(first.empty());
        auto again = grid->selectedCellGridCoords();
        ASSERT_EQ(again.size(), first.size());
        for (size_t i = 0; i < first.size(); ++i)
            EXPECT_EQ(again[i].get(), first[i].get()) << "entry " << i << " is a new object";
        EXPECT_EQ(grid->selectedGridCoord().get(), grid->selectedGridCoord().get());
        EXPECT_TRUE(std::any_of(first.begin(), first.end(), [&](const auto& coord) {
            return coord.get() == grid->selectedGridCoord().get();
        })) << "the last selected coordinate is not one of the record's";
    }
}

// Walks one single-row grid through a chain of steps in which each starts from the selection the
// previous one left: row 1, then row 2, then rows 2 and 3 together. Reordering the steps changes
// the expected lists.
TEST_F(LatticeGridTest, RowTapsAskAndTellTheDelegateAndARefusalKeepsTheSelection)
{
    auto client = FakeGridClient::make(3, { 4 });
    implementSelectionCallbacks(client);
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    grid->setSelectionMode(LGridSelectionModeSingleRow);
    grid->layoutIfNeeded();
    grid->visibleCellAtColAndRow(0, row(1, 0))->actUponSelectionEvent();
    client->calls.clear();
    // The old row is asked about and deselected in full before the new row is asked about. The tap
    // is in column 1 while row 1 was selected through column 0, so the column plays no part.
    grid->visibleCellAtColAndRow(1, row(2, 0))->actUponSelectionEvent();
    EXPECT_EQ(client->calls,
        (std::vector<std::string> { "shouldDeselectRow 1,0", "willDeselectRow 1,0", "didDeselectRow 1,0",
            "shouldSelectRow 2,0", "willSelectRow 2,0", "didSelectRow 2,0" }));

    // The delegate refuses the deselection: the tapped row is selected beside the old one.
    client->allowDeselection = false;
    grid->visibleCellAtColAndRow(1, row(3, 0))->actUponSelectionEvent();
    auto rows = grid->selectedRowList();
    // These pairs hold the two arguments of row(), the row index first, not a column and a row as
    // in Coords.
    EXPECT_EQ(asPairs(rows), (std::vector<std::pair<int32_t, int32_t>> { { 2, 0 }, { 3, 0 } }));

    // With single-row deselection prevented, a tap on a selected row does nothing at all.
    client->allowDeselection = true;
    grid->setPreventSingleRowDeselection(true);
    client->calls.clear();
    grid->visibleCellAtColAndRow(0, row(3, 0))->actUponSelectionEvent();
    // Not even the "should" question may reach the delegate here.
    EXPECT_TRUE(client->calls.empty());
    EXPECT_TRUE(grid->isRowSelected(row(3, 0)));

    // A programmatic row change tells but never asks.
    client->calls.clear();
    grid->setRowAsSelectedAnimated(row(0, 0), true, false);
    // Row 3 was still selected before this call, yet the expected list holds no deselection calls,
    // although the mode is single row.
    EXPECT_EQ(client->calls, (std::vector<std::string> { "willSelectRow 0,0", "didSelectRow 0,0" }));
}

TEST_F(LatticeGridTest, ARowSelectedPartlyOutOfViewIsRecordedAndShowsWhenScrolledIn)
{
    auto client = FakeGridClient::make(6, { 4 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 250, 300));
    grid->setSelectionMode(LGridSelectionModeMultipleRows);
    grid->layoutIfNeeded();
    // Makes sure column 5 really is out of view; otherwise the test would not cover cells that are
    // selected before they are loaded.
    ASSERT_FALSE(grid->visibleCellAtColAndRow(5, row(1, 0)));
    grid->setRowAsSelectedAnimated(row(1, 0), true, false);
    // All six columns are recorded, including those without a loaded cell.
    EXPECT_EQ(recordOf(grid), rowOf(1, 6));
    EXPECT_EQ(grid->selectedRows().count(), 1u);
    EXPECT_EQ(NSValue_LGridRow::rowValue(grid->selectedRows()[0])->index, 1);
    EXPECT_TRUE(grid->visibleCellAtColAndRow(0, row(1, 0))->selected());

    // Content width less the view's width of 250 is the furthest offset to the right, which brings
    // the last column into view.
    grid->setContentOffset(CGPointMake(grid->contentSize().width - 250, 0));
    grid->layoutIfNeeded();
    auto far = grid->visibleCellAtColAndRow(5, row(1, 0));
    ASSERT_TRUE(far);
    EXPECT_TRUE(far->selected());

    // Column 5 is now loaded, so deselecting has to update the cell on screen as well as the
    // record.
    grid->setRowAsSelectedAnimated(row(1, 0), false, false);
    EXPECT_TRUE(grid->selectedCellGridCoords().empty());
    EXPECT_FALSE(far->selected());
}

// Follows two selected rows through a single-cell deselection, a row switch and a row deselection,
// with each step building on the last.
TEST_F(LatticeGridTest, ASelectedRowStandsForEachColumnUntilOneOfItsCellsIsDeselected)
{
    auto client = FakeGridClient::make(6, { 4 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 250, 300));
    grid->setSelectionMode(LGridSelectionModeMultipleRows);
    grid->layoutIfNeeded();
    grid->setRowAsSelectedAnimated(row(1, 0), true, false);
    grid->setRowAsSelectedAnimated(row(3, 0), true, false);
    struct Query {
        int32_t column;
        int32_t index;
        bool selected;
    };
    // Column 6 is one past the last column, so it is not selected even though row 1 is; 2,2 lies
    // in a row that was never selected.
    const Query selected[] = { { 0, 1, true }, { 5, 1, true }, { 6, 1, false }, { 2, 2, false }, { 4, 3, true } };
    for (const Query& q : selected) {
        SCOPED_TRACE(testing::Message() << q.column << "," << q.index);
        EXPECT_EQ(grid->isCoordSelected(LGridCoord::initWithColumnWithRow(q.column, row(q.index, 0))), q.selected);
    }
    ASSERT_TRUE(grid->selectedGridCoord());
    EXPECT_EQ(std::pair(grid->selectedGridCoord()->column(), grid->selectedGridCoord()->rowIndex()), std::pair(5, 3))
        << "the last column of the row selected last";

    // One cell of row 1 deselected on its own: the row's other columns stay recorded, in order.
    grid->visibleCellAtColAndRow(0, row(1, 0))->setSelectedAnimatedNeedsDelegateCallBacksFor(false, false, 2);
    Coords expected = rowOf(1, 6);
    // The first pair of rowOf(1, 6) is (0,1), the cell just deselected, which leaves columns 1 to
    // 5 of row 1.
    expected.erase(expected.begin());
    Coords rest = rowOf(3, 6);
    expected.insert(expected.end(), rest.begin(), rest.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(recordOf(grid), expected);
    // Losing one cell does not deselect the row: it stays in the row list, in its original place
    // before row 3.
    EXPECT_TRUE(grid->isRowSelected(row(1, 0)));
    EXPECT_EQ(asPairs(grid->selectedRowList()), (std::vector<std::pair<int32_t, int32_t>> { { 1, 0 }, { 3, 0 } }));

    // Rows trading places take their records along; deselecting a row takes out all of it.
    grid->updateSelectedCellGridCoordsForRowSwitchingWithRow(row(1, 0), row(2, 0));
    EXPECT_FALSE(grid->isCoordSelected(LGridCoord::initWithColumnWithRow(1, row(1, 0))));
    EXPECT_TRUE(grid->isCoordSelected(LGridCoord::initWithColumnWithRow(1, row(2, 0))));
    // The gap at column 0 moves with the record from row 1 to row 2, so the switch must not turn
    // the partial row into a whole one.
    EXPECT_FALSE(grid->isCoordSelected(LGridCoord::initWithColumnWithRow(0, row(2, 0))));
    grid->setRowAsSelectedAnimated(row(2, 0), false, false);
    EXPECT_EQ(recordOf(grid), rowOf(3, 6));
}

// Creates the grid directly rather than through makeGrid, so that it has no data source when the
// rows are set.
TEST_F(LatticeGridTest, SelectedRowsSkipEntriesThatAreNotRowsAndWaitForADataSource)
{
    auto client = FakeGridClient::make(3, { 4 });
    implementSelectionCallbacks(client);
    auto grid = LatticeGrid::initWithFrame(CGRectMake(0, 0, 400, 300));
    grid->setSelectionMode(LGridSelectionModeMultipleRows);
    LogCapture log;
    // Row 2 comes before row 0 on purpose of order: the row list and the callbacks below must keep
    // the sequence given, not sort it. The string between them is logged and skipped without
    // dropping the valid row after it.
    grid->setSelectedRows(Value::array(
        { NSValue_LGridRow::valueWithRow(row(2, 0)), Value("row 1"), NSValue_LGridRow::valueWithRow(row(0, 0)) }));
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(messageOf(log.messages()[0]),
        "Entry 1 of array passed to setSelectedRows:animated: was not an NSValue object (was a NSString object), so "
        "no row set as selected.");
    EXPECT_TRUE(grid->selectedCellGridCoords().empty()) << "queued until the grid has a data source";

    grid->setDataSource(client);
    // The delegate is set before the layout pass, and the didSelectRow calls for the queued rows
    // are expected to reach it.
    grid->setDelegate(client);
    grid->layoutIfNeeded();
    EXPECT_EQ(asPairs(grid->selectedRowList()), (std::vector<std::pair<int32_t, int32_t>> { { 2, 0 }, { 0, 0 } }));
    EXPECT_EQ(client->callsStartingWith("didSelectRow"),
        (std::vector<std::string> { "didSelectRow 2,0", "didSelectRow 0,0" }));

    // A client reload empties the selection without telling anyone.
    client->calls.clear();
    grid->reload();
    EXPECT_TRUE(grid->selectedCellGridCoords().empty());
    EXPECT_TRUE(client->callsStartingWith("didDeselect").empty());
}

TEST_F(LatticeGridTest, AnUnknownSelectionModeIsFatalAtTheFirstTap)
{
    auto client = FakeGridClient::make(3, { 4 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    grid->layoutIfNeeded();
    // The setter accepts the unknown mode without throwing; the exception comes only when a
    // selection event has to be handled.
    grid->setSelectionMode(-1);
    LogCapture log;
    try {
        grid->handleSelectionEventOnCell(grid->visibleCellAtColAndRow(0, row(0, 0)));
        // Reached only if nothing was thrown. FAIL records the failure and returns from the test,
        // so the handler below does not swallow it.
        FAIL();
    } catch (const NSException& e) {
        EXPECT_EQ(
            messageOf(e.reason()), "LGridSelectionMode not recognised in -[LatticeGrid handleSelectionEventOnCell:]");
    }
}
