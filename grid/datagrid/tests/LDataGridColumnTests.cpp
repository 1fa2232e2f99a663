/*
 * Checks the value types of the data grid, rows, coordinates and columns, and the sort rules of a
 * column. The sort tests go from the pure table of next orders to a real grid, where changing one
 * column also changes its siblings and reports through the fake client's log. The remaining tests
 * cover refused input: some of it is logged and ignored, some is logged and answered with an
 * exception, and the column keeps its earlier value.
 */
#include "grid/datagrid/LDataGridColumn.h"

#include "foundation/NSException.h"
#include "grid/datagrid/LDataGridHeaderCell.h"
#include "grid/datagrid/LDataGridHeaderMultiLineCell.h"
#include "grid/datagrid/LDataGridMultiLineTextCell.h"
#include "grid/datagrid/LDataGridSelector.h"
#include "grid/datagrid/tests/DataGridTestSupport.h"
#include "testing/LogCapture.h"

// Rows and coordinates are values: equal by content, hashed alike, never equal to each other.
TEST(LDataGridRow, EqualityHashAndDescription)
{
    // The two rows come from different factories, so equality cannot rest on how a row was made. A
    // plain TEST is enough, as no grid or clock is involved.
    auto a = LDataGridRow::rowWithRowIndexSectionIndex(3, 1);
    auto b = LDataGridRow::rowFromRowStruct(LGridRowMake(3, 1));
    EXPECT_TRUE(a->isEqual(b.get()));
    EXPECT_EQ(a->hash(), b->hash());
    // The index is multiplied by 37 before the section is added: 111 + 1 + 23273 = 23385. Swapping
    // index and section therefore gives another hash here, 23313.
    EXPECT_EQ(a->hash(), 3u * 37u + 1u + 23273u);
    EXPECT_FALSE(a->isEqual(LDataGridRow::zeroRow().get()));
    EXPECT_EQ(a->description(), "Row: {i=3, s=1}");

    auto column = LDataGridColumn::columnWithTitle(std::string("Reg"));
    auto coord = LDataGridCoord::coordinateWithColRow(column, a);
    EXPECT_EQ(coord->description(), "{c:Reg,r:3,s:1}");
    // Asked in both directions, because each class has its own isEqual and both must reject the
    // other type.
    EXPECT_FALSE(a->isEqual(coord.get()));
    EXPECT_FALSE(coord->isEqual(a.get()));
    auto same = LDataGridCoord::coordinateWithColRow(column, b);
    EXPECT_TRUE(coord->isEqual(same.get()));
    EXPECT_EQ(coord->hash(), same->hash());
}

TEST_F(LDataGridColumnTest, StartsWithDefaultsAndDescribesItself)
{
    auto column = LDataGridColumn::columnWithTitleForProperty(std::string("Reg"), std::string("reg"));
    EXPECT_EQ(column->cellType(), LDataGridTextCell::classObject());
    EXPECT_EQ(column->headerCellType(), LDataGridHeaderCell::classObject());
    // The largest int32_t stands for an index nobody has set, so no explicit index can be greater.
    EXPECT_EQ(column->displayIndex(), 2147483647);
    EXPECT_EQ(column->sortOrder(), LDataGridColumnSortOrderNone);
    EXPECT_EQ(column->sortMode(), LDataGridColumnSortModeNone);
    EXPECT_FALSE(column->width());
    // Both style objects exist on a new column, before anyone assigns one.
    EXPECT_TRUE(column->cellStyle());
    EXPECT_TRUE(column->headerCellStyle());
    EXPECT_EQ(column->propertyKey(), "reg");
    std::string text = column->description();
    // Only the tail is compared; the text before it is not checked. The full description is
    // printed on failure.
    EXPECT_NE(text.find(" title: Reg, displayIndex: 2147483647>"), std::string::npos) << text;
}

// The next order for each mode and current order, and what tapping three times from None gives.
TEST_F(LDataGridColumnTest, NextSortOrderFollowsTheModeTable)
{
    // Orders are 0 for none, 1 for ascending and 2 for descending.
    struct Case {
        int32_t mode;
        int32_t from;
        int32_t next;
    } cases[] = {
        { LDataGridColumnSortModeNone, 0, 0 },
        { LDataGridColumnSortModeNone, 1, 0 },
        { LDataGridColumnSortModeToggle, 0, 1 },
        { LDataGridColumnSortModeToggle, 1, 2 },
        { LDataGridColumnSortModeToggle, 2, 1 },
        { LDataGridColumnSortModeCycle, 0, 1 },
        { LDataGridColumnSortModeCycle, 1, 2 },
        { LDataGridColumnSortModeCycle, 2, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " from " << c.from);
        auto column = LDataGridColumn::init();
        // A column in mode None refuses a new order, so Cycle is set first to let the starting
        // order in, and the mode under test follows last.
        column->setSortMode(LDataGridColumnSortModeCycle);
        column->setSortOrder(c.from);
        column->setSortMode(c.mode);
        EXPECT_EQ(column->nextSortOrderAccordingToSortMode(), c.next);
    }
    // Both modes begin 0, 1, 2. Cycle then returns to 0, while Toggle goes back to 1 and does not
    // reach None again.
    for (auto [mode, expected] : { std::pair { LDataGridColumnSortModeCycle, std::vector<int32_t> { 1, 2, 0 } },
             std::pair { LDataGridColumnSortModeToggle, std::vector<int32_t> { 1, 2, 1 } } }) {
        auto column = LDataGridColumn::init();
        column->setSortMode(mode);
        std::vector<int32_t> seen;
        for (int tap = 0; tap < 3; ++tap) {
            // Feeds the answer back in as the current order, as a tap would, so each step depends
            // on the one before.
            column->setSortOrder(column->nextSortOrderAccordingToSortMode());
            seen.push_back(column->sortOrder());
        }
        EXPECT_EQ(seen, expected);
    }
}

// Sorting one column resets its siblings first, each with its own callbacks, then tells the
// delegate about its own change; setting the order it already has sends nothing.
TEST_F(LDataGridColumnTest, SortOrderChangeResetsSiblingsAndTellsTheDelegate)
{
    auto client = FakeDataGridClient::make({ 2 });
    // Without these two selectors the client would deny the operations through respondsToSelector,
    // and there would be no calls to compare.
    client->implemented.insert(LDataGridSelector::latticeDataGridWillChangeSortOrderForColumnTo);
    client->implemented.insert(LDataGridSelector::latticeDataGridDidChangeSortOrderForColumnFrom);
    auto columns = columnsTitled({ "A", "B", "C" });
    // The default mode None would refuse the orders set below.
    for (const auto& column : columns)
        column->setSortMode(LDataGridColumnSortModeCycle);
    // Putting the columns into one grid makes them siblings and gives them a delegate to report
    // to.
    auto grid = makeGrid(client, columns);
    // Passing false leaves the siblings alone, so A can be ascending and C descending at once.
    // With a plain setSortOrder the second call would have reset A.
    columns[0]->setSortOrderAndResetSiblings(LDataGridColumnSortOrderAscending, false);
    columns[2]->setSortOrderAndResetSiblings(LDataGridColumnSortOrderDescending, false);
    // Drops what the layout and the two calls above logged, so the comparison starts at B's
    // change.
    client->calls.clear();

    columns[1]->setSortOrder(LDataGridColumnSortOrderAscending);
    // Siblings go in column order, A from 1 to 0 and then C from 2 to 0, and B moves from 0 to 1
    // last. Each pair is complete before the next begins.
    EXPECT_EQ(client->calls,
        (std::vector<std::string> { "will A 0", "did A 1", "will C 0", "did C 2", "will B 1", "did B 0" }));
    EXPECT_EQ(columns[0]->sortOrder(), 0);
    EXPECT_EQ(columns[2]->sortOrder(), 0);

    client->calls.clear();
    // B is already ascending, so this must return without touching the siblings or the delegate.
    columns[1]->setSortOrder(LDataGridColumnSortOrderAscending);
    EXPECT_TRUE(client->calls.empty());
}

TEST_F(LDataGridColumnTest, ModeNoneRefusesOrderChangesWithALog)
{
    LogCapture log;
    auto column = LDataGridColumn::columnWithTitle(std::string("Lat"));
    // None is the order the column already has, so even in mode None this is no attempted change
    // and nothing is logged.
    column->setSortOrder(LDataGridColumnSortOrderNone);
    EXPECT_TRUE(log.messages().empty());
    // The refusal is a log line and not an exception; the caller has to read the order back to
    // notice it.
    column->setSortOrder(LDataGridColumnSortOrderAscending);
    EXPECT_EQ(column->sortOrder(), LDataGridColumnSortOrderNone);
    EXPECT_TRUE(loggedMessage(log.messages(),
        "An attempt to change the sortOrder has been made when sortMode == LDataGridColumnSortModeNone. The sortOrder "
        "will remain as LDataGridColumnSortOrderNone"));
}

TEST_F(LDataGridColumnTest, EqualityHashAndOrdering)
{
    auto a = LDataGridColumn::columnWithTitleDisplayIndex(std::string("Reg"), 2);
    auto b = LDataGridColumn::columnWithTitleDisplayIndex(std::string("Reg"), 2);
    EXPECT_TRUE(a->isEqual(b.get()));
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_EQ(a->compare(b), 0);
    // The title stays the same, so the display index alone breaks equality and decides the sign of
    // compare.
    b->setDisplayIndex(3);
    EXPECT_FALSE(a->isEqual(b.get()));
    EXPECT_EQ(a->compare(b), -1);
    EXPECT_EQ(b->compare(a), 1);
    auto multi
        = LDataGridColumn::columnWithTitleCellType(std::string("Reg"), LDataGridMultiLineTextCell::classObject());
    // Matches a's index, which leaves the cell class as the only difference set between the two
    // columns.
    multi->setDisplayIndex(2);
    EXPECT_FALSE(a->isEqual(multi.get()));

    // Created this late so that only the comparison with a foreign type is captured.
    LogCapture log;
    EXPECT_FALSE(a->isEqual(LDataGridRow::zeroRow().get()));
    EXPECT_TRUE(loggedMessage(
        log.messages(), "Warning: testing equality of LDataGridRow object against LDataGridColumn object."));
}

TEST_F(LDataGridColumnTest, CellClassesAreChecked)
{
    LogCapture log;
    auto column = LDataGridColumn::init();
    column->setCellType(LDataGridMultiLineTextCell::classObject());
    // The answer is true for a class other than the one that was set, so hasCellType is not an
    // exact match.
    EXPECT_TRUE(column->hasCellType(LDataGridTextInputCell::classObject()));
    EXPECT_FALSE(column->hasCellType(LDataGridTextCell::classObject()));
    column->setHeaderCellType(LDataGridHeaderMultiLineCell::classObject());
    // A class that is no cell, and null on the next line, both throw.
    EXPECT_THROW(column->setCellType(LDataGridRow::classObject()), NSException);
    EXPECT_THROW(column->setCellType(nullptr), NSException);
    // A body cell class is refused for the header, so the two setters accept different classes.
    EXPECT_THROW(column->setHeaderCellType(LDataGridTextCell::classObject()), NSException);
    EXPECT_TRUE(loggedMessage(log.messages(),
        "Attempt to set cellType as LDataGridRow. Property cellType must be LDataGridCell or a class that inherits "
        "from LDataGridCell"));
    // The failed calls must leave the last valid class in place.
    EXPECT_EQ(column->cellType(), LDataGridMultiLineTextCell::classObject());
}
