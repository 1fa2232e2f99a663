/*
 * Exercises a data grid built on top of an inner grid engine, mostly by calling the methods the
 * engine would call on its delegate and by reading back what the two sides report. The data grid
 * puts a header section of its own in front, so engine section 0 holds the header rows and engine
 * section s + 1 is the user's section s; many expected values turn on that shift. A fake client
 * acts as data source and delegate, answers the optional selectors listed in its implemented set
 * and records the calls it receives. Tests that need touches or reuse also put the grid in a key
 * window, move the test clock forward and drain pending work before they check anything.
 */
#include "grid/datagrid/LatticeDataGrid.h"

#include "foundation/NSException.h"
#include "graphics/CALayer.h"
#include "graphics/UIColor.h"
#include "grid/LGridAutoCell.h"
#include "grid/LGridBorderStyle.h"
#include "grid/LGridColRowStyle.h"
#include "grid/LGridGraphics.h"
#include "grid/LGridLayer.h"
#include "grid/LGridLineStyle.h"
#include "grid/LGridSectionHeaderStyle.h"
#include "grid/LGridTextField.h"
#include "grid/datagrid/LDataGridCellStyle.h"
#include "grid/datagrid/LDataGridHeaderCell.h"
#include "grid/datagrid/LDataGridLineStyle.h"
#include "grid/datagrid/LDataGridSectionHeaderStyle.h"
#include "grid/datagrid/LDataGridSelector.h"
#include "grid/datagrid/LDataGridSortArrowManager.h"
#include "grid/datagrid/LDataGridTextCell.h"
#include "grid/datagrid/LGridSortOrderArrow.h"
#include "grid/datagrid/tests/DataGridTestSupport.h"
#include "testing/LogCapture.h"
#include "testing/TouchSynthesis.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UITextField.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"

#include <gmock/gmock.h>

#include <functional>
#include <utility>

namespace {

// Renders each column as its title, an @ and its display index, in list order, so one comparison
// checks order and indexes together: a column A with display index 5 gives "A@5". A column without
// a title contributes an empty name instead of failing.
std::vector<std::string> titlesOf(const std::vector<Ref<LDataGridColumn>>& columns)
{
    std::vector<std::string> titles;
    for (const auto& column : columns)
        titles.push_back(column->title().value_or("") + "@" + std::to_string(column->displayIndex()));
    return titles;
}

// Turns rows into their description text, such as "Row: {i=1, s=0}", so that a comparison is by
// row and section index and not by row object. A failure then prints readable rows.
std::vector<std::string> descriptionsOf(const std::vector<Ref<LDataGridRow>>& rows)
{
    std::vector<std::string> texts;
    for (const auto& row : rows)
        texts.push_back(row->description());
    return texts;
}

} // namespace

// Pins the state a grid has straight after creation, before it has columns or a data source. Code
// that relies on these defaults breaks if a later setup step changes one of them.
TEST_F(LatticeDataGridTest, CreationSetsUpTheEngine)
{
    auto grid = LatticeDataGrid::initWithFrame(CGRectMake(0, 0, 300, 200));
    const auto& engine = grid->internalGrid();
    EXPECT_EQ(engine->superview(), grid);
    EXPECT_TRUE(CGRectEqualToRect(engine->frame(), CGRectMake(0, 0, 300, 200)));
    // The cast selects the LGridDelegate part of the grid, which is the pointer type the engine's
    // delegate is compared as.
    EXPECT_EQ(engine->delegate().get(), static_cast<LGridDelegate*>(grid.get()));
    EXPECT_FALSE(engine->dataSource());
    EXPECT_EQ(grid->numberOfHeaderRows(), 1);
    // The engine's frozen count includes the header rows: 1 header row plus 0 rows frozen by the
    // user gives 1.
    EXPECT_EQ(engine->numberOfFrozenRows(), 1u);
    EXPECT_EQ(engine->selectionMode(), LGridSelectionModeSingleRow);
    EXPECT_EQ(grid->defaultRowHeight(), 44.0f);
    EXPECT_EQ(grid->defaultColWidth(), 160.0f);
    EXPECT_EQ(grid->defaultHeaderRowHeight(), 44.0f);
    EXPECT_TRUE(engine->enableBlending());
    EXPECT_FALSE(engine->rowStylesTakePriority());
    EXPECT_EQ(engine->defaultBorderStyle()->width(), 0);
    EXPECT_TRUE(engine->preventSingleRowDeselection());
    EXPECT_FALSE(engine->blendsDelegateRowStylesWithDefaultRowStyle());
    EXPECT_TRUE(engine->ignoresDelegateColStylesForFirstRow());
    EXPECT_FALSE(engine->directionalLockAllowDiagonalPanning());
    EXPECT_EQ(engine->layer()->borderWidth(), 1.0f);
    EXPECT_EQ(grid->layer()->borderWidth(), 1.0f);
    EXPECT_EQ(grid->singleTapEventMask(), 1);
    EXPECT_EQ(grid->doubleTapEventMask(), 2);
    EXPECT_TRUE(grid->canResizeColumnsViaPinch());
    EXPECT_FALSE(grid->canReorderRows());
    // The qualified call reads the scroll flag of the data grid's own scroll view. The unqualified
    // isScrollEnabled reports the setting of the engine's panes, which is a different value and
    // starts out true.
    EXPECT_FALSE(grid->UIScrollView::isScrollEnabled());
    // Theme 0: no alternating style, the theme's selected and section header looks.
    EXPECT_FALSE(grid->defaultCellStyleForAlternateRows());
    EXPECT_EQ(grid->defaultSectionHeaderStyle()->height(), 36);
    // The same height must show on both objects, since the engine draws the section headers while
    // users read the style through the data grid.
    EXPECT_EQ(engine->defaultSectionHeaderStyle()->height(), 36);
    EXPECT_TRUE(engine->defaultRowStyle()->contentInsetSetByUser());
    EXPECT_NE(grid->getInfo().find("Version: "), std::string::npos);
}

// Getters hand back the engine's own objects, so changes through them take effect.
// The data grid's scroll setting is its engine's panes': it reports what it was set to, and the
// panes scroll or not with it.
TEST_F(LatticeDataGridTest, TheScrollSettingReachesThePanesAndIsReportedBack)
{
    // Turns scrolling off and on again through the data grid and looks at the engine's liquid
    // layer each time, so a setter that only stored the flag would fail here.
    auto grid = LatticeDataGrid::initWithFrame(CGRectMake(0, 0, 300, 200));
    const auto& engine = grid->internalGrid();
    EXPECT_TRUE(grid->isScrollEnabled()) << "the panes scroll unless told not to";
    grid->setScrollEnabled(false);
    EXPECT_FALSE(grid->isScrollEnabled());
    EXPECT_FALSE(engine->liquidLayer()->isScrollEnabled());
    grid->setScrollEnabled(true);
    EXPECT_TRUE(grid->isScrollEnabled());
    EXPECT_TRUE(engine->liquidLayer()->isScrollEnabled());
    // Checked last, when scrolling is enabled for the panes: enabling it must not also switch on
    // the scroll view that contains them.
    EXPECT_FALSE(engine->UIScrollView::isScrollEnabled()) << "the engine's own view never scrolls";
}

// Writes through each style getter and reads the value back from the engine. A getter that
// returned a copy would pass a check on its own result but fail here.
TEST_F(LatticeDataGridTest, StyleGettersReachTheEngineObjects)
{
    auto grid = LatticeDataGrid::init();
    grid->defaultCellStyleForRows()->setTextAlignment(2);
    EXPECT_EQ(grid->internalGrid()->defaultRowStyle()->textAlignment(), 2);
    EXPECT_EQ(grid->internalGrid()->defaultRowStyle()->size(), 44.0f);
    grid->defaultCellStyleForSelectedRows()->setTextColor(UIColor::redColor());
    EXPECT_EQ(grid->internalGrid()->defaultSelectedCellStyle()->textColor(), UIColor::redColor());
    grid->defaultGridLineStyle()->setWidth(3);
    EXPECT_EQ(grid->internalGrid()->defaultGridLineStyle()->width(), 3);

    grid->setDefaultRowHeight(30.0f);
    // Installs a fresh row style after the row height was set to 30. The height has to survive the
    // swap, so it may not simply be whatever the newly installed style carries.
    grid->setDefaultCellStyleForRows(LDataGridCellStyle::init());
    EXPECT_EQ(grid->defaultRowHeight(), 30.0f);
    grid->setMinimumRowHeight(20.0f);
    EXPECT_EQ(grid->minimumRowHeight(), 20.0f);
    grid->setMinimumColWidth(25.0f);
    // The minimum column width has no separate home here: it is looked up as minimumSize on the
    // engine's default column style.
    EXPECT_EQ(grid->internalGrid()->defaultColumnStyle()->minimumSize(), 25.0f);
}

// Follows display indexes through two stages. Setting columns only fills in the missing ones and
// may leave duplicates and gaps; normalising then sorts by index and renumbers from 0 without
// gaps.
TEST_F(LatticeDataGridTest, ColumnsGetDisplayIndexesAndAreNormalised)
{
    auto grid = LatticeDataGrid::init();
    // With no columns at all, any index tried here, even a negative one, gives null. Once the grid
    // has columns an index past the end throws, as the last check of this test shows with index 3
    // of 3 columns.
    EXPECT_FALSE(grid->columnAtIndex(0));
    EXPECT_FALSE(grid->columnAtIndex(-4));
    auto a = LDataGridColumn::columnWithTitleDisplayIndex(std::string("A"), 5);
    auto b = LDataGridColumn::columnWithTitle(std::string("B"));
    auto c = LDataGridColumn::columnWithTitleDisplayIndex(std::string("C"), 1);
    grid->setColumns(std::vector { a, b, c });
    // B had no index and takes the count before it.
    EXPECT_EQ(titlesOf(grid->columns()), (std::vector<std::string> { "A@5", "B@1", "C@1" }));
    // Setting the columns also ties each one to the grid, here checked on A.
    EXPECT_EQ(a->owningGrid(), grid);
    // Gives B the largest 32-bit index, so it must sort last. The indexes going in are A 5, B
    // 2147483647 and C 1, so the order becomes C, A, B, renumbered 0, 1, 2. Renumbering has to
    // cope with the extreme value without adding to it and overflowing.
    b->setDisplayIndex(2147483647);
    grid->normaliseColumnDisplayIndices();
    EXPECT_EQ(titlesOf(grid->columns()), (std::vector<std::string> { "C@0", "A@1", "B@2" }));
    // Title lookup goes by the new position: index 2 is now B, although B was second in the list
    // passed in.
    EXPECT_EQ(grid->titleForColAtIndex(2), "B");
    EXPECT_THROW(grid->columnAtIndex(3), NSException);
}

// Covers the calls that must throw, and what state the grid is left in afterwards. The log capture
// has to exist before the failing calls, as the message is checked as well as the exception.
TEST_F(LatticeDataGridTest, FailuresOfTheColumnListAndReload)
{
    LogCapture log;
    auto grid = LatticeDataGrid::init();
    grid->setColumns(columnsTitled({ "A", "B" }));
    EXPECT_THROW(grid->addColumn(nullptr), NSException);
    // A missing list is refused, unlike a list with columns in it, and the columns set before stay
    // in place: the message checked below still counts 2 of them.
    EXPECT_THROW(grid->setColumns(std::nullopt), NSException);
    // Both ends of the range are tried: with 2 columns the valid indexes are 0 and 1, so -1 and 2
    // are the nearest bad ones.
    EXPECT_THROW(grid->removeColumnAtIndex(-1), NSException);
    EXPECT_THROW(grid->removeColumnAtIndex(2), NSException);
    EXPECT_TRUE(loggedMessage(log.messages(),
        "Cannot remove col at index 2 in method -[LatticeDataGrid removeColumnAtIndex:] as number of column  items is "
        "2"));
    // Removing reloads, which needs a data source.
    EXPECT_THROW(grid->removeColumnAtIndex(0), NSException);
    // The column is gone although the call threw, because it is taken out before the reload that
    // fails. A caller that catches the exception must not assume the list is unchanged.
    EXPECT_EQ(grid->columns().size(), 1u);
    EXPECT_THROW(grid->reload(), NSException);
}

// Shows how the header row count and the user's frozen row count combine into the single frozen
// count the engine holds, and when that count is pushed to the engine.
TEST_F(LatticeDataGridTest, HeaderAndFrozenRowSettings)
{
    LogCapture log;
    auto grid = LatticeDataGrid::init();
    // A negative count is clamped to 0 and logged; it does not throw, unlike a bad column index.
    grid->setNumberOfHeaderRows(-2);
    EXPECT_EQ(grid->numberOfHeaderRows(), 0);
    EXPECT_TRUE(loggedMessage(log.messages(),
        "The number of header rows has been set to -2 in -[LatticeDataGrid setNumberOfHeaderRows:]. The number of "
        "header rows cannot be negative, therefore using 0 header rows."));
    // With 0 header rows, row 0 of engine section 0 no longer counts as a header row.
    EXPECT_FALSE(grid->isRowHeaderRow(LGridRowMake(0, 0)));
    // The engine still has its earlier frozen count of 1 at this point, even though the header
    // count has dropped to 0.
    EXPECT_EQ(grid->internalGrid()->numberOfFrozenRows(), 1u);
    grid->setNumberOfHeaderRows(1);
    grid->setNumberOfFrozenRows(2);
    // 1 header row plus 2 rows frozen by the user makes 3 for the engine.
    EXPECT_EQ(grid->internalGrid()->numberOfFrozenRows(), 3u);
    // Changes the engine behind the data grid's back and then repeats the user's count of 2. The
    // engine stays at 1, which shows that setting an unchanged count does not write to the engine
    // again.
    grid->internalGrid()->setNumberOfFrozenRows(1);
    grid->setNumberOfFrozenRows(2);
    EXPECT_EQ(grid->internalGrid()->numberOfFrozenRows(), 1u);
}

// The engine fills the data grid less its insets; an offset set while the frame changes is dropped.
TEST_F(LatticeDataGridTest, GeometryFollowsFrameAndInsets)
{
    auto grid = LatticeDataGrid::initWithFrame(CGRectMake(10, 10, 300, 200));
    // The insets are top 5, left 10, bottom 15, right 20. The engine therefore starts at (10, 5)
    // and measures 300 - 10 - 20 = 270 by 200 - 5 - 15 = 180. Its frame is relative to the data
    // grid, so the grid's own origin of (10, 10) plays no part.
    grid->setContentInset(UIEdgeInsets { 5, 10, 15, 20 });
    EXPECT_TRUE(CGRectEqualToRect(grid->internalGrid()->frame(), CGRectMake(10, 5, 270, 180)));
    // The insets stay in force when the frame changes: 400 - 30 = 370 wide and 300 - 20 = 280
    // high, at the same origin.
    grid->setFrame(CGRectMake(0, 0, 400, 300));
    EXPECT_TRUE(CGRectEqualToRect(grid->internalGrid()->frame(), CGRectMake(10, 5, 370, 280)));
    grid->setMinimumZoomScale(0.5f);
    // The zoom limit set on the data grid is not handed on; the engine keeps its own minimum of 1.
    EXPECT_EQ(grid->internalGrid()->minimumZoomScale(), 1.0f);
}

// The engine sees a header section of its own ahead of the user's sections.
TEST_F(LatticeDataGridTest, EngineCountsIncludeTheHeaderSection)
{
    // One user section of 3 rows. The client is set as data source only, never as delegate, so
    // every client answer seen in this test comes by the data source route.
    auto client = FakeDataGridClient::make({ 3 });
    auto grid = LatticeDataGrid::init();
    grid->setDataSource(client);
    grid->setColumns(columnsTitled({ "A", "B" }));
    const auto& engine = grid->internalGrid();
    EXPECT_EQ(grid->numberOfColsForLatticeGrid(engine), 2);
    // The client does not implement the section count yet, so the grid assumes one user section: 1
    // header section + 1 = 2.
    EXPECT_EQ(grid->numberOfSectionsInLatticeGrid(engine), 2);
    EXPECT_EQ(grid->latticeGridNumberOfRowsInSection(engine, 0), 1);
    EXPECT_EQ(grid->latticeGridNumberOfRowsInSection(engine, 1), 3);
    // Adding the selector makes the client's own count take effect. A count of 0 is legal and
    // leaves just the header section.
    client->implemented.insert(LDataGridSelector::numberOfSectionsInLatticeDataGrid);
    client->sectionsOverride = 0;
    EXPECT_EQ(grid->numberOfSectionsInLatticeGrid(engine), 1);
    // A negative count has to be rejected before the header section is added, since -1 + 1 would
    // look like a valid 0.
    client->sectionsOverride = -1;
    EXPECT_THROW(grid->numberOfSectionsInLatticeGrid(engine), NSException);

    EXPECT_EQ(grid->latticeGridTitleForHeaderInSection(engine, 0), "Headers");
    EXPECT_EQ(grid->latticeGridTitleForFrozenHeaderInSection(engine, 0), "Headers");
    // Engine section 2 is user section 1, and the fallback title uses the user's number. When the
    // client supplies titles it is asked with that number too, hence "Group 1" below.
    EXPECT_EQ(grid->latticeGridTitleForHeaderInSection(engine, 2), "Section 1");
    client->implemented.insert(LDataGridSelector::latticeDataGridTitleForHeaderInSection);
    EXPECT_EQ(grid->latticeGridTitleForHeaderInSection(engine, 2), "Group 1");
    // The header section gets no section header view, and its section header style is hidden as
    // well, so the band above the column titles never appears. User sections do get a view, with
    // one subview.
    EXPECT_FALSE(grid->latticeGridViewForHeaderInSectionInFrame(engine, 0, CGRectMake(0, 0, 100, 30)));
    auto view = grid->latticeGridViewForHeaderInSectionInFrame(engine, 1, CGRectMake(0, 0, 100, 30));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->subviews().size(), 1u);
    EXPECT_TRUE(grid->latticeGridStyleForSectionHeaderAtIndex(engine, 0)->isHidden());
}

// Single user section: no section header unless the delegate styles one; two sections get the
// engine's default header.
TEST_F(LatticeDataGridTest, SectionHeaderStyles)
{
    auto one = FakeDataGridClient::make({ 2 });
    auto grid = makeGrid(one, columnsTitled({ "A" }));
    // Engine section 1 is the sole user section. It gets a real style object that is hidden,
    // because null would mean something else: the engine's visible default, as the case with two
    // sections shows.
    auto single = grid->latticeGridStyleForSectionHeaderAtIndex(grid->internalGrid(), 1);
    ASSERT_TRUE(single);
    EXPECT_TRUE(single->isHidden());
    auto two = FakeDataGridClient::make({ 2, 2 });
    grid->setDataSource(two);
    // The reload makes the grid take up the new client's section count before the style is asked
    // for again.
    grid->reload();
    EXPECT_FALSE(grid->latticeGridStyleForSectionHeaderAtIndex(grid->internalGrid(), 1));
}

// Cells come from each column's class; header cells show the titles and never reach the data
// source, body cells carry their coordinate when the data source fills them.
TEST_F(LatticeDataGridTest, CellsForHeaderAndBodyRows)
{
    auto client = FakeDataGridClient::make({ 4 });
    auto grid = LatticeDataGrid::init();
    grid->setDataSource(client);
    // Two header rows, so that the check below can use the second one and show that a header row
    // other than the first also gets header cells with the column titles.
    grid->setNumberOfHeaderRows(2);
    grid->setColumns(columnsTitled({ "A", "B" }));
    const auto& engine = grid->internalGrid();

    // The coordinate helper takes column, row and section, in that order: this is column 1, row 1
    // of the header section.
    auto header = std::dynamic_pointer_cast<LDataGridHeaderCell>(
        grid->latticeGridCellForGridCoord(engine, engineCoord(1, 1, 0)));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->text(), "B");
    // A header cell has no user coordinate, as it belongs to none of the user's rows.
    EXPECT_FALSE(header->coordinate());
    EXPECT_EQ(header->reuseIdentifier(), "LDataGridHeaderCell");
    EXPECT_TRUE(client->calls.empty());

    auto body
        = std::dynamic_pointer_cast<LDataGridTextCell>(grid->latticeGridCellForGridCoord(engine, engineCoord(0, 3, 1)));
    ASSERT_TRUE(body);
    // The client must see its own numbering: engine section 1 arrives as section 0, while the row
    // index 3 is passed on unchanged.
    EXPECT_EQ(client->calls, (std::vector<std::string> { "prepare {c:A,r:3,s:0}" }));
    EXPECT_EQ(body->text(), "A 3,0");
    // The same cell also keeps the engine's coordinate, still with section 1. The inner cell must
    // agree with it, since the engine's numbering is what maps the cell back to its place.
    EXPECT_EQ(body->gridCoord()->description(), "{c:0,r:3,s:1}");
    EXPECT_EQ(body->internalCell()->gridCoord(), body->gridCoord());
}

// A laid-out grid: visible rows and cells in the user's numbering, selection without header rows.
TEST_F(LatticeDataGridTest, LaidOutGridShowsAndSelectsUserRows)
{
    LogCapture log;
    auto client = FakeDataGridClient::make({ 3 });
    client->implemented.insert(LDataGridSelector::latticeDataGridDidSelectRow);
    auto grid = makeGrid(client, columnsTitled({ "A", "B", "C" }));
    EXPECT_EQ(descriptionsOf(grid->visibleRows()),
        (std::vector<std::string> { "Row: {i=0, s=0}", "Row: {i=1, s=0}", "Row: {i=2, s=0}" }));
    EXPECT_EQ(grid->visibleColumns().size(), 3u);
    // User numbering throughout: the second row of the first section, which the engine knows as
    // row 1 of section 1.
    auto row1 = LDataGridRow::rowWithRowIndexSectionIndex(1, 0);
    auto cell = std::dynamic_pointer_cast<LDataGridTextCell>(grid->visibleCellAtColAndRow(2, row1));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->text(), "C 1,0");
    // Section -1 is where the header section lands when the shift is undone (0 - 1). Such a
    // coordinate finds no cell here; header cells are reached through visibleHeaderCellAtColIndex
    // instead.
    EXPECT_FALSE(grid->visibleCellAtCoordinate(LDataGridCoord::coordinateWithColRow(
        grid->columnAtIndex(0), LDataGridRow::rowWithRowIndexSectionIndex(0, -1))));
    // A column index outside the 3 columns throws, whereas the unknown row position above just
    // gives null.
    EXPECT_THROW(grid->visibleCellAtColAndRow(3, row1), NSException);
    auto headerCell = grid->visibleHeaderCellAtColIndex(1);
    ASSERT_TRUE(std::dynamic_pointer_cast<LDataGridHeaderCell>(headerCell));

    grid->setRowAsSelectedAnimated(row1, true, false);
    // Selection news may be delivered later, so pending work is run before the selection and the
    // client's calls are compared.
    drainAll();
    EXPECT_EQ(descriptionsOf(grid->selectedRows()), (std::vector<std::string> { "Row: {i=1, s=0}" }));
    // Selecting one row yields one coordinate for each column: 1 row x 3 columns = 3.
    EXPECT_EQ(grid->selectedCellCoordinates().size(), 3u);
    EXPECT_EQ(client->callsStartingWith("didSelectRow"), (std::vector<std::string> { "didSelectRow Row: {i=1, s=0}" }));

    // Row 3 is one past the last of 3 rows. It is logged and ignored rather than thrown on.
    grid->setRowAsSelectedAnimated(LDataGridRow::rowWithRowIndexSectionIndex(3, 0), true, false);
    EXPECT_TRUE(log.contains("-[LatticeDataGrid setRow:asSelected:animated:]: Invalid row Row: {i=3, s=0}"));
    // Mixes a valid row with a column object. The wrong entry is logged with its position, 1, and
    // skipped, while the valid one still takes effect and replaces the earlier selection of row 1.
    grid->setSelectedRowsAnimated({ LDataGridRow::rowWithRowIndexSectionIndex(2, 0), grid->columnAtIndex(0) }, false);
    drainAll();
    EXPECT_EQ(descriptionsOf(grid->selectedRows()), (std::vector<std::string> { "Row: {i=2, s=0}" }));
    EXPECT_TRUE(loggedMessage(log.messages(),
        "Entry 1 of array passed to setSelectedRows:animated: was not an LDataGridRow object (was a LDataGridColumn "
        "object), so no row set as selected."));
}

// Rows 1, 3, ... of every section take the alternating style; header rows take the header
// style and height; a delegate height changes only its row.
TEST_F(LatticeDataGridTest, RowStylesAlternateAndHeaderRowsTakeTheHeaderStyle)
{
    // Must come before the grid is created, as the grid takes its default styles from the theme
    // then in force. Under theme 0 there is no alternating style to test.
    LDataGridTheme::setInitialTheme(1);
    auto client = FakeDataGridClient::make({ 4, 4 });
    client->implemented.insert(LDataGridSelector::latticeDataGridHeightForRowAtIndexInSection);
    // Only row 2 of user section 1 has a height of its own. An empty answer means the default
    // applies, so the other rows keep 44.
    client->rowHeight = [](int32_t i, int32_t s) -> std::optional<float> {
        if (i == 2 && s == 1)
            return 80.0f;
        return std::nullopt;
    };
    auto grid = LatticeDataGrid::init();
    grid->setDataSource(client);
    grid->setDelegate(client);
    const auto& engine = grid->internalGrid();
    auto header = grid->latticeGridStyleForRowAtIndexInSection(engine, 0, 0);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->size(), 44.0f);
    EXPECT_EQ(header->backgroundColor(), grid->defaultCellStyleForHeaderRow()->backgroundColor());
    // Row 0 is even and has no height of its own, so null is returned and the engine's default row
    // style is left to apply.
    EXPECT_FALSE(grid->latticeGridStyleForRowAtIndexInSection(engine, 0, 1));
    // Both user sections are tried because the alternation starts afresh in each: row 1 is the odd
    // one in either, whatever the number of rows before it.
    for (int32_t section : { 1, 2 }) {
        auto odd = grid->latticeGridStyleForRowAtIndexInSection(engine, 1, section);
        ASSERT_TRUE(odd);
        EXPECT_EQ(odd->backgroundColor(), grid->defaultCellStyleForAlternateRows()->backgroundColor());
        EXPECT_EQ(odd->size(), 44.0f);
    }
    // Engine row 2 of section 2 is user row 2 of section 1, the tall one. Being even it has a
    // height but no alternating background, which shows that the two settings are worked out
    // separately.
    auto tall = grid->latticeGridStyleForRowAtIndexInSection(engine, 2, 2);
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall->size(), 80.0f);
    EXPECT_FALSE(tall->backgroundColor());
    EXPECT_EQ(client->callsStartingWith("height").back(), "height 2,1");
}

// Covers three things the engine asks for: the style of a column, the style of a horizontal line,
// and the last adjustment of a cell's style before it is applied.
TEST_F(LatticeDataGridTest, ColumnStylesAndGridLines)
{
    auto client = FakeDataGridClient::make({ 2 });
    auto columns = columnsTitled({ "A", "B" });
    columns[1]->setWidth(90.0f);
    columns[1]->setMinimumWidth(40.0f);
    columns[1]->cellStyle()->setTextColor(UIColor::redColor());
    auto grid = LatticeDataGrid::init();
    grid->setDataSource(client);
    grid->setDelegate(client);
    grid->setColumns(columns);
    const auto& engine = grid->internalGrid();
    // The style returned merges the column's width, its minimum width and its cell style into one
    // object for the engine.
    auto style = grid->latticeGridStyleForColAtIndex(engine, 1);
    EXPECT_EQ(style->size(), 90.0f);
    EXPECT_EQ(style->minimumSize(), 40.0f);
    EXPECT_EQ(style->textColor(), UIColor::redColor());
    // Index 2 is past the 2 columns and gives null instead of throwing.
    EXPECT_FALSE(grid->latticeGridStyleForColAtIndex(engine, 2));

    auto line = grid->latticeGridStyleForHorizontalGridLineAtIndexInSection(engine, 0, 0);
    ASSERT_TRUE(line);
    // The line at index 0 of the header section gets width 0, so it takes no room; the line at
    // index 1 gets null and follows the default.
    EXPECT_EQ(line->width(), 0);
    EXPECT_FALSE(grid->latticeGridStyleForHorizontalGridLineAtIndexInSection(engine, 1, 0));
    // Once the client implements the line style selector its answer counts, even a null one, and
    // the zero-width line is no longer put in its place.
    client->implemented.insert(LDataGridSelector::latticeDataGridStyleForHorizontalGridLineAtIndexInSection);
    EXPECT_FALSE(grid->latticeGridStyleForHorizontalGridLineAtIndexInSection(engine, 0, 0));

    // Header cells take the column's header style over the engine's.
    columns[0]->headerCellStyle()->setTextAlignment(1);
    // Stands for a style the engine has already resolved. It is changed in place: the alignment
    // goes from 0 to the header style's 1, while the text colour, which the header style does not
    // set, stays blue.
    auto resolved = LGridCellStyle::init();
    resolved->setTextAlignment(0);
    resolved->setTextColor(UIColor::blueColor());
    grid->latticeGridAlterStyleBeforeApplyingToCellAtCoord(engine, resolved, engineCoord(0, 0, 0));
    EXPECT_EQ(resolved->textAlignment(), 1);
    EXPECT_EQ(resolved->textColor(), UIColor::blueColor());
}

// A header tap moves the column's sort order (and resets the others); body taps reach the
// delegate; only the first double tap on a header is logged.
TEST_F(LatticeDataGridTest, HeaderTapsSortAndBodyTapsPassOn)
{
    LogCapture log;
    auto client = FakeDataGridClient::make({ 3 });
    client->implemented.insert({ LDataGridSelector::latticeDataGridWillChangeSortOrderForColumnTo,
        LDataGridSelector::latticeDataGridDidChangeSortOrderForColumnFrom,
        LDataGridSelector::latticeDataGridDidTapCellAtCoordinateIsDoubleTap });
    // Both columns can sort and B starts out sorted descending, so a tap on A has to clear B as
    // well as sort A.
    auto columns = columnsTitled({ "A", "B" });
    columns[0]->setSortMode(LDataGridColumnSortModeCycle);
    columns[1]->setSortMode(LDataGridColumnSortModeCycle);
    columns[1]->setSortOrder(LDataGridColumnSortOrderDescending);
    auto grid = makeGrid(client, columns);
    const auto& engine = grid->internalGrid();
    // Drops the calls recorded while the grid was built and laid out, so the exact comparison
    // below sees only those caused by the tap.
    client->calls.clear();

    grid->latticeGridDidTapCellAtCoordIsDoubleTap(engine, engineCoord(0, 0, 0), false);
    EXPECT_EQ(columns[0]->sortOrder(), LDataGridColumnSortOrderAscending);
    EXPECT_EQ(columns[1]->sortOrder(), LDataGridColumnSortOrderNone);
    // The "will" calls carry the order to come and the "did" calls the order left behind, with 0
    // for none, 1 for ascending and 2 for descending. B goes 2 to 0 first, and only then does A go
    // 0 to 1, so the client never sees two sorted columns.
    EXPECT_EQ(client->calls, (std::vector<std::string> { "will B 0", "did B 2", "will A 1", "did A 0" }));
    EXPECT_TRUE(client->callsStartingWith("tap").empty());

    // Double taps sort like single ones.
    grid->latticeGridDidTapCellAtCoordIsDoubleTap(engine, engineCoord(0, 0, 0), true);
    // A column in cycle mode steps from none to ascending to descending and back to none. These
    // two double taps do the last two steps.
    EXPECT_EQ(columns[0]->sortOrder(), LDataGridColumnSortOrderDescending);
    grid->latticeGridDidTapCellAtCoordIsDoubleTap(engine, engineCoord(0, 0, 0), true);
    EXPECT_EQ(columns[0]->sortOrder(), LDataGridColumnSortOrderNone);
    std::string notice = "-[LatticeDataGrid latticeGrid:didTapCellAtCoord:isDoubleTap:] called from a double-tap";
    // The notice is counted after two double taps, so a count of 1 proves it is not repeated.
    auto lines = log.messages();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), notice), 1);

    // Body cell in column B, engine row 2 of section 1. The client hears of row 2 in section 0,
    // and no sort order changes.
    grid->latticeGridDidTapCellAtCoordIsDoubleTap(engine, engineCoord(1, 2, 1), false);
    EXPECT_EQ(client->callsStartingWith("tap"), (std::vector<std::string> { "tap {c:B,r:2,s:0}" }));

    // The arrow on screen follows the order.
    auto header = std::dynamic_pointer_cast<LDataGridHeaderCell>(grid->visibleHeaderCellAtColIndex(0));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->sortArrow()->image(), LGridGraphics::sortOrderArrowImageForSortOrder(0));
    // The header cell fetched before the tap is checked again after it, so the arrow has to change
    // on the cell already on screen and not only on one made later.
    grid->latticeGridDidTapCellAtCoordIsDoubleTap(engine, engineCoord(0, 0, 0), false);
    EXPECT_EQ(header->sortArrow()->image(), LGridGraphics::sortOrderArrowImageForSortOrder(1));
}

// Header rows refuse selection without asking the client, even when it implements the question; it
// might otherwise be handed a row that is not in its data.
TEST_F(LatticeDataGridTest, HeaderRowsAreNeverSelected)
{
    auto client = FakeDataGridClient::make({ 3 });
    client->implemented.insert(LDataGridSelector::latticeDataGridShouldSelectRow);
    auto grid = makeGrid(client, columnsTitled({ "A" }));
    const auto& engine = grid->internalGrid();
    // Building the grid may already have recorded calls, and the check for an empty list below
    // needs a clean start.
    client->calls.clear();
    EXPECT_FALSE(grid->latticeGridShouldSelectRow(engine, LGridRowMake(0, 0)));
    EXPECT_FALSE(grid->latticeGridShouldSelectCellAtCoord(engine, engineCoord(0, 0, 0)));
    EXPECT_TRUE(client->calls.empty());
    EXPECT_TRUE(grid->latticeGridShouldSelectRow(engine, LGridRowMake(1, 1)));
    EXPECT_EQ(client->calls, (std::vector<std::string> { "shouldSelectRow Row: {i=1, s=0}" }));
    // A header row can never be selected, so a question about deselecting one means the engine's
    // state is wrong. It throws instead of answering.
    EXPECT_THROW(grid->latticeGridShouldDeselectRow(engine, LGridRowMake(0, 0)), NSException);
    EXPECT_FALSE(grid->scrollViewShouldScrollToTop(engine));
}

// Who may drag what: by default nothing; columns by their header when they allow it, rows by
// their body cells when the grid allows it. Header cells follow that rule even when the
// delegate decides for body cells, so a header row can never be dragged into the user's rows.
TEST_F(LatticeDataGridTest, DragPermissions)
{
    auto client = FakeDataGridClient::make({ 3 });
    auto columns = columnsTitled({ "A", "B" });
    auto grid = makeGrid(client, columns);
    const auto& engine = grid->internalGrid();
    // Both are in column 0: the first in the header section, the second in row 1 of the first user
    // section.
    auto header = engineCoord(0, 0, 0);
    auto body = engineCoord(0, 1, 1);
    EXPECT_EQ(grid->latticeGridPermittedDragDirectionForCellAtCoord(engine, header), 0);
    EXPECT_EQ(grid->latticeGridPermittedDragDirectionForCellAtCoord(engine, body), 0);
    columns[0]->setCanReorderViaLongPress(true);
    grid->setCanReorderRows(true);
    // The two permissions are independent: the column's flag gives its header cell the answer 1,
    // and the grid's row flag gives body cells the answer 2.
    EXPECT_EQ(grid->latticeGridPermittedDragDirectionForCellAtCoord(engine, header), 1);
    EXPECT_EQ(grid->latticeGridPermittedDragDirectionForCellAtCoord(engine, body), 2);

    client->implemented.insert(LDataGridSelector::latticeDataGridPermittedDragDirectionForCellAtCoordinate);
    // An answer the grid does not give by itself in this test, so seeing 3 for the body cell
    // proves it came from the client.
    client->dragAnswer = 3;
    EXPECT_EQ(grid->latticeGridPermittedDragDirectionForCellAtCoord(engine, body), 3);
    EXPECT_EQ(grid->latticeGridPermittedDragDirectionForCellAtCoord(engine, header), 1);
    // Withdrawing the column's permission brings the header cell back to 0 although the client
    // still answers 3.
    columns[0]->setCanReorderViaLongPress(false);
    EXPECT_EQ(grid->latticeGridPermittedDragDirectionForCellAtCoord(engine, header), 0);
}

// The engine reports a finished swap of positions 0 and 2; the data grid then has to exchange the
// display indexes of A and C and keep its list in display order. B, between them, stays at 1.
TEST_F(LatticeDataGridTest, SwitchedColumnsTakeTheirNewPlaces)
{
    auto client = FakeDataGridClient::make({ 1 });
    client->implemented.insert(LDataGridSelector::latticeDataGridDidReorderColumnWithColumn);
    auto grid = makeGrid(client, columnsTitled({ "A", "B", "C" }));
    grid->latticeGridColAtIndexHasBeenSwitchedWithColAtIndex(grid->internalGrid(), 0, 2);
    EXPECT_EQ(titlesOf(grid->columns()), (std::vector<std::string> { "C@0", "B@1", "A@2" }));
    // The client is given the columns themselves, the one from the first position ahead of the
    // other, and not their indexes.
    EXPECT_EQ(client->calls.back(), "reorder A C");
}

// Asks the yes-or-no questions the engine puts before it starts an edit or a pinch resize. Each is
// answered from the column's own flags, so the same row gives different answers in A and B.
TEST_F(LatticeDataGridTest, DoubleTapAndEditingQuestions)
{
    auto client = FakeDataGridClient::make({ 2 });
    auto columns = columnsTitled({ "A", "B" });
    columns[1]->setEditable(true);
    auto grid = makeGrid(client, columns);
    const auto& engine = grid->internalGrid();
    auto body = grid->visibleCellAtColAndRow(0, LDataGridRow::zeroRow());
    auto editableBody = grid->visibleCellAtColAndRow(1, LDataGridRow::zeroRow());
    ASSERT_TRUE(body && editableBody);
    EXPECT_FALSE(grid->latticeGridCellCanRespondToDoubleTap(engine, body));
    EXPECT_TRUE(grid->latticeGridCellCanRespondToDoubleTap(engine, editableBody));
    // A header cell of the editable column is refused too: being editable applies to the column's
    // body cells only.
    EXPECT_FALSE(grid->latticeGridCellCanRespondToDoubleTap(engine, grid->visibleHeaderCellAtColIndex(1)));
    // Builds a loose cell that is not in the grid and gives it an engine coordinate in row 0 of
    // section 1. The grid must find the column from that coordinate alone.
    auto editedCell = [](int32_t column) {
        auto cell = LGridAutoCell::initWithReuseIdentifier("Edit");
        cell->setGridCoord(LGridCoord::initWithColumnWithRow(column, LGridRowMake(0, 1)));
        return cell;
    };
    EXPECT_FALSE(grid->latticeGridShouldBeginEditingAutoCell(engine, editedCell(0)));
    EXPECT_TRUE(grid->latticeGridShouldBeginEditingAutoCell(engine, editedCell(1)));
    // Column A cannot be pinched at first, even though the grid as a whole allows pinch resizing
    // by default; the column's own flag has to be set as well.
    EXPECT_FALSE(grid->latticeGridShouldBeginResizingColumnAtIndex(engine, 0));
    columns[0]->setCanResizeViaPinch(true);
    EXPECT_TRUE(grid->latticeGridShouldBeginResizingColumnAtIndex(engine, 0));
}

// A double tap on a data-grid cell of an editable column starts editing in its internal text
// cell; on a cell of a column that is not editable it does not.
TEST_F(LatticeDataGridTest, ADoubleTapOnAnEditableCellStartsEditingIt)
{
    auto client = FakeDataGridClient::make({ 2 });
    auto columns = columnsTitled({ "A", "B" });
    columns[1]->setEditable(true);
    // A text field can only become first responder inside a window, so this test needs a real key
    // window where the others make do with a grid alone.
    auto window = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
    window->setRootViewController(UIViewController::init());
    window->makeKeyAndVisible();
    auto grid = makeGrid(client, columns);
    window->addSubview(grid);
    // The outer grid is laid out first, as that settles the engine's frame; the engine then places
    // its cells, which must have their final positions before a touch is aimed at one.
    grid->layoutIfNeeded();
    grid->internalGrid()->layoutIfNeeded();
    for (int32_t column : { 0, 1 }) {
        SCOPED_TRACE(column);
        auto cell = std::dynamic_pointer_cast<LDataGridTextCell>(
            grid->visibleCellAtColAndRow(column, LDataGridRow::rowWithRowIndexSectionIndex(1, 0)));
        ASSERT_TRUE(cell);
        // Converting to a null view gives window coordinates, which is what the synthesized
        // touches are aimed with.
        CGPoint centre = cell->superview()->convertPointToView(cell->center(), nullptr);
        TouchSynthesis::doubleTap(centre, 0.1);
        // Moves the test clock on past the double tap, then runs what became due, so that an edit
        // waiting on a timer has begun before the check.
        m_clock.advance(0.5);
        drainAll();
        EXPECT_EQ(cell->textField()->isFirstResponder(), column == 1);
        // Ends the edit, if there is one, so that the next column does not start with a field
        // still holding the focus.
        cell->textField()->resignFirstResponder();
    }
}

namespace {

// A data-grid client that is told an edit ended, and notes a cell it is asked to prepare at a row
// its data lacks (a client indexing its own arrays would read past them).
class EditEndClient : public FakeDataGridClient {
public:
    // The pass key keeps construction inside NSObject::make, so instances are created through make
    // below and are always held by a Ref.
    explicit EditEndClient(Passkey key)
        : FakeDataGridClient(key)
    {
    }
    static Ref<EditEndClient> make(std::vector<uint32_t> rows)
    {
        auto client = NSObject::make<EditEndClient>();
        // Sets the data and switches on the two optional calls this test depends on: without the
        // section count the grid would assume one section, and without the end-of-editing call the
        // hook would never run.
        client->rowsPerSection = std::move(rows);
        client->implemented.insert({ LDataGridSelector::numberOfSectionsInLatticeDataGrid,
            LDataGridSelector::latticeDataGridDidFinishEditingCellAtCoordinate });
        return client;
    }
    void latticeDataGridPrepareCellForDisplay(const Ref<LatticeDataGrid>& grid, const Ref<LDataGridCell>& cell) override
    {
        // Section bounds are tested before the row, since the row test indexes rowsPerSection by
        // that section. With rows { 2, 3, 4 }, row 2 of section 0 is noted as a fault because 2 >=
        // 2. A cell without a coordinate is passed on unchecked.
        auto coord = cell->coordinate();
        if (coord
            && (coord->sectionIndex() < 0 || static_cast<size_t>(coord->sectionIndex()) >= rowsPerSection.size()
                || coord->rowIndex() >= static_cast<int32_t>(rowsPerSection[coord->sectionIndex()])))
            faults.push_back("prepare " + coord->description());
        // Runs the normal preparation even after a fault, so the grid behaves as it would with any
        // client and the test can report every fault at the end.
        FakeDataGridClient::latticeDataGridPrepareCellForDisplay(grid, cell);
    }
    void latticeDataGridDidFinishEditingCellAtCoordinate(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridCoord>&) override
    {
        // Empties the hook before calling it. The hook reloads the grid, and a second end of
        // editing arriving from inside it must not start it again. The empty member also tells the
        // test that the news came.
        if (onFinishEditing)
            std::exchange(onFinishEditing, nullptr)();
    }

    // Run once, from inside the news that an edit ended; empty both before it is set and after it
    // has run.
    std::function<void()> onFinishEditing;
    std::vector<std::string> faults;
};

} // namespace

// A data grid of sections of 4, 6 and 9 rows edits a cell of section 0; the edit ends (the client
// ends it, or its reload after dropping rows does), and from inside the news of the end the client
// drops rows and reloads, then scrolls, lays the grid out, changes its frame or reloads a column.
// The data grid prepares no cell of a row the data lacks, and every row it shows is the data's.
TEST_F(LatticeDataGridTest, ACallFromInsideTheNewsOfAnEditsEndPreparesNoRowTheDataLacks)
{
    // The things a client might do from inside the news. Each forces the engine to place or
    // refresh cells while it is still in the middle of ending an edit. Column B, the one reloaded,
    // is also the one being edited.
    const std::pair<const char*, std::function<void(const Ref<LatticeDataGrid>&)>> calls[] = {
        { "scrolls down", [](const auto& g) { g->setContentOffset(CGPointMake(0, 200)); } },
        { "lays the grid out",
            [](const auto& g) {
                g->internalGrid()->setNeedsLayout();
                g->internalGrid()->layoutIfNeeded();
            } },
        { "changes the frame",
            [](const auto& g) {
                g->setFrame(CGRectMake(0, 0, 380, 300));
                g->internalGrid()->layoutIfNeeded();
            } },
        { "reloads column B", [](const auto& g) { g->reloadColumns({ g->columns()[1] }); } },
    };
    // Two ways to end the edit times four calls gives eight runs, each with its own client, window
    // and grid so that no state carries over.
    for (bool clientReloadEnds : { false, true }) {
        for (const auto& [callName, call] : calls) {
            SCOPED_TRACE(testing::Message() << (clientReloadEnds ? "the client's reload" : "the client")
                                            << " ends the edit; inside its news the client " << callName);
            auto client = EditEndClient::make({ 4, 6, 9 });
            auto columns = columnsTitled({ "A", "B", "C" });
            columns[1]->setEditable(true);
            auto window = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
            window->setRootViewController(UIViewController::init());
            window->makeKeyAndVisible();
            auto grid = makeGrid(client, columns, CGRectMake(0, 0, 420, 340));
            window->addSubview(grid);
            grid->layoutIfNeeded();
            grid->internalGrid()->layoutIfNeeded();
            // Row 1 of section 0 in the editable column. It is a row the data keeps after the drop
            // to 2 rows, so faults come from the other rows and not from the edited one.
            auto cell = std::dynamic_pointer_cast<LDataGridTextCell>(
                grid->visibleCellAtColAndRow(1, LDataGridRow::rowWithRowIndexSectionIndex(1, 0)));
            ASSERT_TRUE(cell);
            TouchSynthesis::doubleTap(cell->superview()->convertPointToView(cell->center(), nullptr), 0.1);
            m_clock.advance(0.5);
            drainAll();
            // Asserted and not merely expected: without a running edit no end would be told and
            // the rest of the run would prove nothing.
            ASSERT_TRUE(cell->textField()->isFirstResponder()) << "the edit began";
            // The name call is a structured binding, which a C++17 lambda cannot capture directly,
            // so it is copied in by an initializer. Client and grid are captured by reference: the
            // hook runs within this pass of the loop, and the client does not end up owning a
            // reference to itself.
            client->onFinishEditing = [&, call = call, clientReloadEnds = clientReloadEnds] {
                // When the client ends the edit, the rows are dropped and reloaded here, inside
                // the news. In the other case the data has already changed and this code is
                // running within that very reload, so a second one is skipped.
                if (!clientReloadEnds) {
                    client->rowsPerSection = { 2, 3, 4 };
                    grid->reload();
                }
                call(grid);
            };
            if (clientReloadEnds) {
                // The data shrinks from 4, 6 and 9 rows to 2, 3 and 4 before the reload, so the
                // edit is ended by a reload that already finds fewer rows.
                client->rowsPerSection = { 2, 3, 4 };
                grid->reload();
            } else {
                grid->internalGrid()->cancelEditing();
            }
            EXPECT_FALSE(client->onFinishEditing) << "the edit's end was told";
            // Gives delayed work and animations time to finish, then lays out once more, so that
            // late cell preparation is caught as well.
            m_clock.advance(2);
            drainAll();
            grid->internalGrid()->layoutIfNeeded();
            EXPECT_THAT(client->faults, testing::IsEmpty());
            for (auto row : grid->internalGrid()->visibleRows()) {
                // Section 0 is the header section and has no entry in the client's data. Skipping
                // it also keeps section - 1 from going below zero.
                if (row.section > 0) {
                    EXPECT_LT(row.index, static_cast<int32_t>(client->rowsPerSection[row.section - 1]))
                        << "row " << row.index << "," << row.section << " is shown";
                }
            }
            window->removeFromSuperview();
            grid->removeFromSuperview();
        }
    }
}

// A group the client added and has not reloaded yet, or one its data never has, collapsed with
// the data grid's setSectionAtIndexAsCollapsed: the call waits for the next reload, which
// collapses the group the data now has and logs one it lacks.
TEST_F(LatticeDataGridTest, ACollapseOfAGroupNotReloadedYetWaitsForTheNextReload)
{
    // The grid has loaded groups 0 to 2. Group 3 is the first one it does not know but will have
    // after the reload; group 8 will still be missing.
    for (uint32_t group : { 3u, 8u }) {
        SCOPED_TRACE(group);
        auto client = FakeDataGridClient::make({ 3, 3, 3 });
        auto grid = makeGrid(client, columnsTitled({ "A", "B" }));
        ASSERT_EQ(grid->numberOfSections(), 3u);
        // The data grows without a reload, so the client has 4 groups here while the grid still
        // reports 3.
        client->rowsPerSection = { 3, 3, 3, 3 };
        LogCapture log;
        // The grid cannot tell at this moment whether the group is merely new or really absent, so
        // the call must neither throw nor act yet.
        EXPECT_NO_THROW(grid->setSectionAtIndexAsCollapsed(group, true));
        grid->reload();
        m_clock.advance(2);
        drainAll();
        EXPECT_EQ(grid->numberOfSections(), 4u);
        if (group == 3) {
            // The request made before the reload is applied to the group that has now appeared.
            // For group 8 the request is logged, and it must not fall on the last group instead.
            EXPECT_TRUE(grid->sectionAtIndexIsCollapsed(3));
        } else {
            EXPECT_FALSE(grid->sectionAtIndexIsCollapsed(3));
            EXPECT_TRUE(log.containsText("does not exist in this LatticeGrid after its reload"));
        }
    }
}

// Before it has a data source the data grid has no sections, not 2^32 - 1 of them.
TEST_F(LatticeDataGridTest, NoDataSourceMeansNoSections)
{
    // The count is unsigned and leaves out the header section, so taking that 1 away from an
    // engine count of 0 would wrap round to 4294967295.
    auto grid = LatticeDataGrid::initWithFrame(CGRectMake(0, 0, 600, 400));
    EXPECT_EQ(grid->numberOfSections(), 0u);
}

// The data grid's own section header view: the title label's left edge is 26 points in, and
// the label is centred vertically in the band, frozen part and scrolling part alike.
TEST_F(LatticeDataGridTest, SectionHeaderTitlesStart26PointsIn)
{
    auto client = FakeDataGridClient::make({ 2, 2 });
    auto grid = makeGrid(client, columnsTitled({ "A" }));
    for (bool frozen : { false, true }) {
        SCOPED_TRACE(frozen);
        // This method takes the user's section number, 0, while the title methods used below take
        // the engine's, 1. Both refer to the same section.
        auto view = grid->sectionHeaderViewAtIndexAsFrozenInFrame(0, frozen, CGRectMake(0, 0, 300, 36));
        ASSERT_TRUE(view);
        ASSERT_EQ(view->subviews().size(), 1u);
        auto label = std::dynamic_pointer_cast<UILabel>(view->subviews()[0]);
        ASSERT_TRUE(label);
        // The frozen and the scrolling header have separate title methods, so the label is
        // compared with the one that matches its part.
        EXPECT_EQ(label->text(),
            frozen ? grid->latticeGridTitleForFrozenHeaderInSection(grid->internalGrid(), 1)
                   : grid->latticeGridTitleForHeaderInSection(grid->internalGrid(), 1));
        EXPECT_FLOAT_EQ(label->frame().origin.x, 26);
        EXPECT_GT(label->frame().size.width, 0);
        // The band is 36 points high, so the label's middle has to be at 18 whatever height the
        // label itself has.
        EXPECT_FLOAT_EQ(label->frame().origin.y + label->frame().size.height / 2, 18);
    }
}

// A list wider than its view, every column or every other column sortable, one sorted by a
// header tap: scrolled
// sideways, the header cells the window reuses for other columns each show their own column's
// arrow (or none, for a column that cannot sort), not the arrow of the column they showed last.
TEST_F(LatticeDataGridTest, ReusedHeaderCellsShowTheirOwnColumnsSortArrow)
{
    // One scenario: the column to sort, whether only the even columns and the sorted one can sort,
    // and the offsets to scroll to in turn.
    struct Case {
        int32_t sorted;
        bool everyOther;
        std::vector<CGFloat> offsets;
    };
    // An offset of 1e6 stands for the far right end, as it is cut to the scroll limit below. Some
    // lists return towards the left, so cells reused on the way out are reused once more. Column 9
    // is an odd one, sortable only because it is the sorted column.
    const std::vector<Case> cases { { 2, false, { 0, 700, 1e6 } }, { 2, true, { 700, 1e6 } },
        { 9, true, { 700, 1e6, 0 } }, { 0, true, { 300, 1e6, 450 } } };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.sorted << " sorted"
                                        << (c.everyOther ? ", every other sortable" : ", all sortable"));
        auto client = FakeDataGridClient::make({ 30 });
        std::vector<Ref<LDataGridColumn>> columns;
        // 12 columns of 150 points make 1800 points in a grid 400 wide, so only a few header cells
        // are on screen at a time and scrolling has to reuse them.
        for (int32_t i = 0; i < 12; ++i) {
            auto column = LDataGridColumn::columnWithTitle("C" + std::to_string(i));
            column->setWidth(150);
            if (!c.everyOther || i % 2 == 0 || i == c.sorted)
                column->setSortMode(LDataGridColumnSortModeCycle);
            columns.push_back(column);
        }
        auto window = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
        window->setRootViewController(UIViewController::init());
        window->makeKeyAndVisible();
        auto grid = makeGrid(client, columns, CGRectMake(0, 0, 400, 300));
        window->addSubview(grid);
        const auto& engine = grid->internalGrid();
        engine->layoutIfNeeded();
        // The tap is passed straight to the grid's delegate method, since column 9 starts at about
        // 9 x 150 = 1350 points and is not on screen to be touched.
        grid->latticeGridDidTapCellAtCoordIsDoubleTap(engine, engineCoord(c.sorted, 0, 0), false);
        ASSERT_EQ(columns[static_cast<size_t>(c.sorted)]->sortOrder(), LDataGridColumnSortOrderAscending);
        // What a header cell shows: its arrow's image when the arrow is on it and visible.
        auto shown = [](const Ref<LGridCell>& cell) -> std::string {
            auto header = std::dynamic_pointer_cast<LDataGridHeaderCell>(cell);
            if (!header)
                return "not a header cell";
            const auto& arrow = header->sortArrow();
            // On the cell, and neither it nor a view between it and the cell hidden.
            bool visible = false;
            // Climbs from the arrow towards the cell and stops at the first view that is hidden or
            // fully transparent. Reaching a view whose parent is the cell means the arrow can be
            // seen. An arrow with no parent, or on another cell, counts as not shown.
            for (Ref<UIView> view = arrow; view && !view->isHidden() && view->alpha() > 0; view = view->superview()) {
                if (view->superview() == cell) {
                    visible = true;
                    break;
                }
            }
            if (!visible)
                return "no arrow";
            // Images are compared as objects, which works as long as the same order gives back the
            // same image. An arrow matching none of the three orders is reported by name, so the
            // failure message tells it apart from a missing one.
            for (int32_t order : { 0, 1, 2 }) {
                if (arrow->image() == LGridGraphics::sortOrderArrowImageForSortOrder(order))
                    return "arrow " + std::to_string(order);
            }
            return "an unknown arrow";
        };
        for (CGFloat x : c.offsets) {
            SCOPED_TRACE(testing::Message() << "scrolled to " << x);
            // The largest offset that still fills the view. With an offset of 700 the window
            // starts within column 4, as 700 / 150 is about 4.7.
            CGFloat limit = engine->contentSize().width - engine->bounds().size.width;
            engine->setContentOffset(CGPointMake(std::min(x, limit), 0));
            m_clock.advance(0.5);
            // The layout and display passes the screen would run.
            UIApplicationHost::runUntilIdle();
            auto indexes = engine->visibleColumnIndexes();
            ASSERT_FALSE(indexes.empty());
            for (int32_t index : indexes) {
                auto column = grid->columnAtIndex(index);
                ASSERT_TRUE(column);
                // A sortable column that is not sorted still shows an arrow, the one for order 0,
                // so "no arrow" is expected only where sorting is off. With column 2 sorted and
                // all sortable, column 2 expects "arrow 1" and the rest "arrow 0".
                std::string expected = column->sortMode() == LDataGridColumnSortModeNone
                    ? "no arrow"
                    : "arrow " + std::to_string(column->sortOrder());
                EXPECT_EQ(shown(grid->visibleHeaderCellAtColIndex(static_cast<uint32_t>(index))), expected)
                    << "header of column " << index;
            }
        }
        window->resignKeyWindow();
        grid->removeFromSuperview();
        // Resets the fixture by hand so that each scenario starts like a separate test. The SetUp
        // after the last one is balanced by the TearDown the test framework runs itself. The
        // window gives up key status and the grid leaves it first, as both are still held by local
        // variables here.
        TearDown();
        SetUp();
    }
}
