/*
 * Checks the object between the grid and its client, which asks for counts, cells, styles, lines
 * and titles, and fills in defaults where the client gives none. Most tests make a FakeGridClient,
 * switch its operations on or off through its implemented set, build a grid and compare the
 * manager's answers with the calls the client recorded. Style operations are probed when the
 * delegate is set, so they have to be switched on before that. The last two tests hold the grid in
 * a state where it may not ask, then check what still gets through and what arrives later.
 */
#include "grid/LGridDataSourceDelegateManager.h"

#include "foundation/NSException.h"
#include "foundation/Value.h"
#include "graphics/UIColor.h"
#include "grid/LGridCellHost.h"
#include "grid/LGridCellStyle.h"
#include "grid/LGridCoord.h"
#include "grid/LGridDelegate.h"
#include "grid/LGridEditHost.h"
#include "grid/LGridLayerHost.h"
#include "grid/LGridSection.h"
#include "grid/LGridSectionHost.h"
#include "grid/LGridSelector.h"
#include "grid/NSValue+LGridRow.h"
#include "grid/tests/GridTestSupport.h"
#include "grid/tests/LatticeGridTestSeam.h"
#include "testing/LogCapture.h"

#include <type_traits>

namespace {

// Runs the action and returns the reason of the NSException it throws, cut before the "\nFrom:"
// part. If that part is absent, find gives npos and the whole reason is returned. Exceptions of
// other types pass through to the test.
std::string fatalMessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), "LatticeGridsException");
        return e.reason().substr(0, e.reason().find("\nFrom:"));
    }
    // Returned as text rather than failing here, so the caller's comparison fails and shows what
    // was expected.
    return "(no exception)";
}

// Whether code holding a `T` can name the grid's data-source manager through it.
template <typename T>
concept HandsOutTheManager = requires(T& t)
{
    // Never run, just checked for whether it compiles. A member that is absent, or not accessible
    // from here, makes the concept false.
    t.dataSourceDelegateManager();
};

} // namespace

class LGridDataSourceDelegateManagerTest : public GridTest { };

// The door is the grid's own: code holding a grid, or a cell, section or pane of it, reaches the
// client only through the questions those answer, never the manager itself, nor the grid as the
// interfaces its parts reach it through.
TEST(LGridDataSourceDelegateManagerDoor, NoPublicPathHandsOutTheManager)
{
    // These are settled while compiling, so opening such a path breaks the build of this test
    // rather than a run of it.
    static_assert(!HandsOutTheManager<LatticeGrid>);
    static_assert(!HandsOutTheManager<LGridCellHost>);
    static_assert(!HandsOutTheManager<LGridSectionHost>);
    static_assert(!HandsOutTheManager<LGridLayerHost>);
    // A pointer converts to a base class only if that base is accessible, so inheriting one of
    // these interfaces publicly would trip the assertion.
    static_assert(!std::is_convertible_v<LatticeGrid*, LGridCellHost*>);
    static_assert(!std::is_convertible_v<LatticeGrid*, LGridSectionHost*>);
    static_assert(!std::is_convertible_v<LatticeGrid*, LGridLayerHost*>);
    static_assert(!std::is_convertible_v<LatticeGrid*, LGridEditHost*>);
    static_assert(!std::is_convertible_v<LatticeGrid*, LGridCounts*>);
    static_assert(!std::is_convertible_v<LatticeGrid*, LGridStyles*>);
    static_assert(!std::is_convertible_v<LatticeGrid*, LGridSections*>);
}

TEST_F(LGridDataSourceDelegateManagerTest, ZeroColumnsMakeAnEmptyGridThatAsksForNoCells)
{
    auto client = FakeGridClient::make(0, { 5 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 300, 200));
    grid->layoutIfNeeded();
    auto& manager = LatticeGridTestSeam::manager(grid);
    EXPECT_EQ(manager->totalNumberOfSectionsInGrid(), 0);
    // The client offers 5 rows, but without columns the grid counts no rows and no sections.
    EXPECT_EQ(manager->totalNumberOfRowsInGrid(), 0);
    EXPECT_FALSE(manager->sectionAtIndex(0));
    EXPECT_TRUE(grid->visibleRows().empty());
    EXPECT_TRUE(client->callsStartingWith("cellFor").empty());
    EXPECT_FLOAT_EQ(grid->currentContentHeightForAllSections(), 3.0f);
}

TEST_F(LGridDataSourceDelegateManagerTest, WithoutTheSectionCountTheGridHasOneSection)
{
    auto client = FakeGridClient::make(3, { 4 });
    // Removed before the grid is made, so the grid never sees the operation as implemented.
    client->implemented.erase(LGridSelector::numberOfSectionsInLatticeGrid);
    auto grid = makeGrid(client, CGRectMake(0, 0, 300, 200));
    auto& manager = LatticeGridTestSeam::manager(grid);
    EXPECT_EQ(manager->totalNumberOfSectionsInGrid(), 1);
    EXPECT_EQ(manager->totalNumberOfRowsInGrid(), 4);
    EXPECT_TRUE(client->callsStartingWith("numberOfSections").empty());
    EXPECT_EQ(manager->gridRowForRowWithAbsoluteIndex(3), LGridRowMake(3, 0));
    // Four rows have absolute indexes 0 to 3. Index 4 is past the end and gives the row (-1, -1)
    // rather than an error.
    EXPECT_EQ(manager->gridRowForRowWithAbsoluteIndex(4), LGridRowMake(-1, -1));
}

TEST_F(LGridDataSourceDelegateManagerTest, AnEmptySectionShowsOneZeroHighPlaceholderRow)
{
    auto client = FakeGridClient::make(3, { 2, 0, 2 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 600));
    grid->layoutIfNeeded();
    auto& manager = LatticeGridTestSeam::manager(grid);

    EXPECT_TRUE(manager->sectionIsEmpty(1));
    // The manager counts the placeholder as a row, while the grid's public count, on the next
    // line, answers the client's own 0.
    EXPECT_EQ(manager->numberOfRowsInSection(1), 1);
    EXPECT_EQ(grid->numberOfRowsForSection(1), 0u);
    // The sections are 0 to 2, so 3 is out of range. That gives NSNotFound, distinct from the 0 of
    // an empty section.
    EXPECT_EQ(grid->numberOfRowsForSection(3), LatticeGrid::NSNotFound);
    EXPECT_TRUE(client->callsStartingWith("cellFor {c:0,r:0,s:1}").empty());
    auto rows = grid->visibleRows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), LGridRowMake(0, 1)), rows.end());
    // The placeholder row is listed as visible, but its cell is withheld from callers of the grid.
    // The section itself, asked below, does give it.
    EXPECT_FALSE(grid->visibleCellAtColAndRow(0, LGridRowMake(0, 1)));

    auto placeholder = manager->sectionAtIndex(1)->visibleCellAtColAtRowIndex(0, 0);
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->reuseIdentifier(), "NIL");
    EXPECT_FALSE(placeholder->isUserInteractionEnabled());
    EXPECT_FLOAT_EQ(placeholder->frame().size.height, 0.5f) << "0 points plus half the line above";
    // The placeholder draws no line of its own, so an empty section adds no line to the grid.
    EXPECT_FLOAT_EQ(manager->gridLineSizeHorizontalAtIndexInSection(0, 1), 0);
}

TEST_F(LGridDataSourceDelegateManagerTest, ANilCellLeavesAPlaceholderThatAForcedReloadAsksAgain)
{
    auto client = FakeGridClient::make(2, { 3 });
    // The client will answer null for the cell at column 1 of row 1, and the grid has to put a
    // cell of its own there.
    client->nilCells.insert({ 1, 1 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    grid->layoutIfNeeded();
    auto cell = grid->visibleCellAtColAndRow(1, LGridRowMake(1, 0));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->reuseIdentifier(), "NIL");

    // From here the client would give a real cell, but the grid still shows the placeholder until
    // the row is reloaded.
    client->nilCells.clear();
    client->calls.clear();
    grid->reloadRows(Value::array({ Value("not a row"), NSValue_LGridRow::valueWithRow(LGridRowMake(1, 0)) }));
    // The string entry is skipped and the valid row is still reloaded, with one question for each
    // of its two columns.
    EXPECT_EQ(client->callsStartingWith("cellFor").size(), 2u);
    EXPECT_EQ(grid->visibleCellAtColAndRow(1, LGridRowMake(1, 0))->reuseIdentifier(), "Cell");
}

TEST_F(LGridDataSourceDelegateManagerTest, WronglyTypedRedrawEntriesAreLoggedAndSkipped)
{
    auto client = FakeGridClient::make(2, { 3 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    grid->layoutIfNeeded();
    LogCapture log;
    grid->redrawRows(Value::array({ Value("x") }));
    // The good entry, 1, adds no message, so the two calls together log exactly two.
    grid->redrawColsAtIndices(Value::array({ Value("y"), Value(1) }));
    auto messages = log.messages();
    ASSERT_EQ(messages.size(), 2u);
    // The text from "\nFrom:" onwards is cut off, which leaves the message itself to compare.
    EXPECT_EQ(messages[0].substr(0, messages[0].find("\nFrom:")),
        "`rows` cannot contain an NSString object in method redrawRows:forceDataSourceCheck:. This method can only "
        "take an NSArray of NSValues");
    EXPECT_EQ(messages[1].substr(0, messages[1].find("\nFrom:")),
        "`colIndices` cannot contain an NSString object in method redrawColsAtIndices:forceDataSourceCheck:. This "
        "method can only take an NSArray of NSNumbers");
}

TEST_F(LGridDataSourceDelegateManagerTest, BadCountsAreFatal)
{
    struct Case {
        int32_t columns;
        std::vector<int32_t> rows;
        // When empty, the client reports as many sections as rows has entries; a value replaces
        // that count.
        std::optional<int32_t> sections;
        std::string message;
    };
    const std::vector<Case> cases {
        { -1, { 1 }, std::nullopt,
            "Number of columns was returned as -1. The number of columns must be greater than, or 0." },
        { 2, { 1, 1 }, -2, "numberOfSectionsInLatticeGrid must be greater than, or zero" },
        { 2, { -3 }, std::nullopt,
            "The number of rows in a section was returned as -3. The number of rows in a section must be greater than "
            "0." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto client = FakeGridClient::make(c.columns, c.rows);
        client->sectionsOverride = c.sections;
        // Made outside fatalMessageOf, so a bad count must not throw here but when the manager is
        // asked for the total.
        auto grid = makeGrid(client, CGRectMake(0, 0, 300, 200));
        LogCapture log;
        EXPECT_EQ(fatalMessageOf([&] { LatticeGridTestSeam::manager(grid)->totalNumberOfRowsInGrid(); }), c.message);
    }
    // This client's counts are valid, so the negative section index is the one thing that can
    // fail.
    auto client = FakeGridClient::make(2, { 1 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 300, 200));
    LogCapture log;
    EXPECT_EQ(fatalMessageOf([&] { LatticeGridTestSeam::manager(grid)->numberOfRowsInSection(-1); }),
        "invalid section index -1 in -[LGridDataSourceDelegateManager numberOfRowsInSection:]");
    // It has a proper frame but no data source, so the missing data source is what stops the
    // layout. The comparison takes the first 39 characters, the length of the expected text.
    auto orphan = LatticeGrid::initWithFrame(CGRectMake(0, 0, 100, 100));
    EXPECT_EQ(
        fatalMessageOf([&] { orphan->layoutSubviews(); }).substr(0, 39), "dataSource has not been set for Lattice");
    // This grid has no data source either, yet the message is about the frame: that check comes
    // first on this path.
    EXPECT_EQ(fatalMessageOf([&] { LatticeGrid::initWithFrame(CGRectZero)->loadAndLayoutVisibleData(); }),
        "LGrid must have a non-empty frame assigned to produce a grid.");
}

TEST_F(LGridDataSourceDelegateManagerTest, RowAndColumnStylesComeFromTheDelegateOnceOrFromTheDefaults)
{
    auto client = FakeGridClient::make(3, { 3 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 300, 200));
    auto& manager = LatticeGridTestSeam::manager(grid);
    // No style operations: the default row style itself, a fresh copy of the default column style.
    EXPECT_EQ(manager->styleOfCellAtRow(LGridRowMake(1, 0)), grid->defaultRowStyle());
    // Asked twice because the copies must be separate objects. Otherwise a change made to one
    // column's style would reach the other columns and the default.
    auto a = manager->styleOfCellAtCol(1);
    auto b = manager->styleOfCellAtCol(1);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->size(), grid->defaultColumnStyle()->size());
    // The columns are 0 to 2, so column 3 has no style and the answer is null.
    EXPECT_FALSE(manager->styleOfCellAtCol(3));

    // Style operations are probed when the delegate is set; nil answers are cached as empty styles.
    client->implemented.insert(LGridSelector::latticeGridStyleForRowAtIndexInSection);
    client->implemented.insert(LGridSelector::latticeGridStyleForColAtIndex);
    // Removing the delegate and setting it again forces a new probe. Without this the manager
    // would go on as if the two style operations were not there.
    grid->setDelegate(nullptr);
    grid->setDelegate(client);
    auto rowStyle = manager->styleOfCellAtRow(LGridRowMake(1, 0));
    EXPECT_NE(rowStyle, grid->defaultRowStyle());
    // A null answer becomes an empty style, not the default one: it differs from the grid's
    // default and has no size.
    EXPECT_FALSE(rowStyle->size());
    EXPECT_EQ(manager->styleOfCellAtRow(LGridRowMake(1, 0)), rowStyle);
    manager->styleOfCellAtCol(2);
    manager->styleOfCellAtCol(2);
    // Row 1 and column 2 were each asked for twice, but the second answer came from the cache.
    EXPECT_EQ(client->callsStartingWith("rowStyle").size(), 1u);
    EXPECT_EQ(client->callsStartingWith("colStyle").size(), 1u);
    // A full reload flushes them.
    manager->prepareForReloadFlushingStylesRefreshDatasource(true, true);
    manager->styleOfCellAtCol(2);
    // Counted from the start of the test: one call before the flush and one after it.
    EXPECT_EQ(client->callsStartingWith("colStyle").size(), 2u);
}

TEST_F(LGridDataSourceDelegateManagerTest, TheHierarchyFollowsTheGridsThreeSwitches)
{
    auto client = FakeGridClient::make(3, { 3 });
    client->implemented.insert(LGridSelector::latticeGridStyleForRowAtIndexInSection);
    client->implemented.insert(LGridSelector::latticeGridStyleForColAtIndex);
    // Each source of style gets its own colour, so the colour a cell ends up with tells which
    // source won: red for the delegate's rows, blue for its columns, green for the default row
    // style.
    auto red = UIColor::redColor();
    auto blue = UIColor::blueColor();
    auto green = UIColor::greenColor();
    // The style names a background and nothing else. The lambda holds the colours by reference, so
    // they have to outlive its use.
    client->rowStyle = [&](int32_t, int32_t) {
        return LGridColRowStyle::styleWithSizeWithBackgroundColorWithTextColorWithFont(
            std::nullopt, red, nullptr, nullptr);
    };
    client->colStyle = [&](int32_t) {
        return LGridColRowStyle::styleWithSizeWithBackgroundColorWithTextColorWithFont(
            std::nullopt, blue, nullptr, nullptr);
    };
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    grid->defaultRowStyle()->setBackgroundColor(green);
    grid->layoutIfNeeded();
    auto& manager = LatticeGridTestSeam::manager(grid);
    auto cell = grid->visibleCellAtColAndRow(1, LGridRowMake(1, 0));
    ASSERT_TRUE(cell);

    struct Case {
        const char* name;
        // Applied to the shared grid and not undone between cases, so the cases run in order from
        // the grid's starting state.
        std::function<void()> set;
        Ref<UIColor> expected;
        size_t entries;
    };
    const std::vector<Case> cases {
        { "column styles above row styles", [] {}, blue, 5 },
        { "row styles take priority", [&] { grid->setRowStylesTakePriority(true); }, red, 5 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        auto hierarchy = manager->unselectedStyleHierarchyForCell(cell);
        // The switch changes the order of the styles, not their number: 5 in both cases.
        EXPECT_EQ(hierarchy.size(), c.entries);
        EXPECT_TRUE(manager->styleForCell(cell)->backgroundColor()->isEqual(c.expected.get()));
    }
    // Puts the column styles back on top, so the checks below start from the same order as the
    // first case.
    grid->setRowStylesTakePriority(false);

    // Not blending delegate row styles with the default: the default's colour is dropped from a
    // copy, the default itself keeps it.
    grid->setBlendsDelegateRowStylesWithDefaultRowStyle(false);
    auto hierarchy = manager->unselectedStyleHierarchyForCell(cell);
    // The front of the hierarchy is the copy of the default row style, which has lost its green.
    EXPECT_FALSE(hierarchy.front()->backgroundColor());
    EXPECT_TRUE(grid->defaultRowStyle()->backgroundColor());

    // The first row of the grid can ignore the delegate's column styles.
    grid->setIgnoresDelegateColStylesForFirstRow(true);
    auto topLeft = grid->visibleCellAtColAndRow(1, LGridRowMake(0, 0));
    // Column styles rank above row styles again here, so blue would win if the delegate's column
    // style took part. Red shows that it was left out for this row.
    EXPECT_TRUE(manager->styleForCell(topLeft)->backgroundColor()->isEqual(red.get()));
}

TEST_F(LGridDataSourceDelegateManagerTest, LinesHeadersAndTitlesHaveTheirDefaults)
{
    auto client = FakeGridClient::make(3, { 2 });
    client->implemented.erase(LGridSelector::numberOfSectionsInLatticeGrid);
    auto grid = makeGrid(client, CGRectMake(0, 0, 300, 200));
    auto& manager = LatticeGridTestSeam::manager(grid);
    // The three columns have indexes 0 to 2. The lines lie between columns, so index 2, like -1,
    // has a size of 0, while index 1 has the default of 1.
    EXPECT_FLOAT_EQ(manager->gridLineSizeVerticalAtIndex(2), 0) << "no line right of the last column";
    EXPECT_FLOAT_EQ(manager->gridLineSizeVerticalAtIndex(-1), 0);
    EXPECT_FLOAT_EQ(manager->gridLineSizeVerticalAtIndex(1), 1);
    EXPECT_FLOAT_EQ(manager->gridLineSizeHorizontalAtIndexInSection(1, 0), 0) << "no line below the last row";
    EXPECT_FLOAT_EQ(manager->gridLineSizeHorizontalAtIndexInSection(0, 0), 1);

    auto header = manager->sectionHeaderStyleAtIndex(0);
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->isHidden()) << "a single section hides its header";
    EXPECT_FLOAT_EQ(header->height(), 0);
    EXPECT_FALSE(grid->defaultSectionHeaderStyle()->isHidden()) << "without changing the grid's default";
    EXPECT_FLOAT_EQ(grid->defaultSectionHeaderStyle()->height(), 30);
    // There is no section 4, and an index out of range still gives a style, with height 0.
    EXPECT_FLOAT_EQ(manager->sectionHeaderStyleAtIndex(4)->height(), 0);

    // The default title counts from 1, so the section at index 0 is called "Section 1".
    EXPECT_EQ(manager->sectionTitleForFrozenSectionAtIndex(0), "Section 1");
    // Unlike the style operations, this one takes effect without setting the delegate again.
    client->implemented.insert(LGridSelector::latticeGridTitleForHeaderInSection);
    EXPECT_EQ(manager->sectionTitleForLiquidSectionAtIndex(0), "Title 0");
}

// The manager is the grid's one way to its client. While the grid may not ask (a client reload
// held for a section animation, or one asked for from a callback of the reload running, waits),
// a path that asks anyway, without asking the grid whether it may, reaches the client through no
// question the manager passes on: a cell, a row's or a column's style, a grid line's style, a
// header view, and the delegate it hands the interactions for their callbacks.
TEST_F(LGridDataSourceDelegateManagerTest, WhileTheGridMayNotAskItsClientNoPathReachesIt)
{
    struct Ask {
        const char* name;
        std::function<void(LGridDataSourceDelegateManager&)> ask;
    };
    // The positions lie far from the top left, such as column 11 and row 19 of section 1, the last
    // ones of this client. The column style entries each use another index, so a style cached by
    // one cannot answer for the next and hide a question.
    const std::vector<Ask> asks = {
        { "a cell out of the window",
            [](auto& m) { EXPECT_TRUE(m.loadAndRetrieveCellAtColAtRow(11, LGridRowMake(19, 1)).wasNotAsked()); } },
        { "a row's style", [](auto& m) { m.styleOfCellAtRow(LGridRowMake(18, 1)); } },
        { "a column's style", [](auto& m) { m.styleOfCellAtCol(11); } },
        { "a column's style kept", [](auto& m) { m.styleOfCellAtColAddToDictionary(10, true); } },
        { "a column's style for reading", [](auto& m) { m.styleOfCellAtColForReading(9); } },
        { "a grid line's style", [](auto& m) { m.gridLineStyleHorizontalAtIndexInSection(17, 1); } },
        { "a header view", [](auto& m) { m.sectionViewForLiquidSectionAtIndexInFrame(1, CGRectMake(0, 0, 50, 20)); } },
        { "a question of the delegate",
            [](auto& m) {
                // The lambda would call the delegate directly. The manager must not run it, and
                // must say so with wasNotAsked, which is different from an answer that is empty.
                EXPECT_TRUE(m.askDelegate(LGridSelector::latticeGridStyleForColAtIndex, [](LGridDelegate& d, auto& g) {
                                 d.latticeGridStyleForColAtIndex(g, 3);
                             }).wasNotAsked());
            } },
        { "the cells' questions and news",
            [](auto& m) {
                auto& cells = m.owningGrid()->cellClient();
                auto coord = LGridCoord::initWithColumnWithRow(1, LGridRowMake(1, 1));
                // A question that cannot be asked still needs an answer, and here it is yes:
                // selecting goes ahead, and so does toggling a section below.
                EXPECT_TRUE(cells.shouldSelectCellAtCoord(true, coord));
                cells.didSelectCellAtCoord(true, coord);
                cells.alterStyleBeforeApplyingToCellAtCoord(LGridCellStyle::init(), coord);
                EXPECT_TRUE(cells.shouldToggleSectionAtIndex(1, false));
            } },
        { "the grid's zoom callbacks",
            [](auto& m) {
                // The scroll view calls whatever delegate the grid gave it, past every check.
                auto grid = m.owningGrid();
                // The qualified call gives the delegate held by the scroll view base class, not
                // the client that was set as the grid's delegate.
                auto* delegate = grid->UIScrollView::delegate();
                ASSERT_NE(delegate, nullptr);
                delegate->viewForZoomingInScrollView(grid);
                delegate->scrollViewWillBeginZoomingWithView(grid, grid->masterContent());
                delegate->scrollViewDidZoom(grid);
                delegate->scrollViewDidEndZoomingWithViewAtScale(grid, grid->masterContent(), 1);
            } },
        { "whether the data has a position",
            [](auto& m) { EXPECT_TRUE(m.dataSourceHasColumnAtRow(11, LGridRowMake(19, 1)).wasNotAsked()); } },
    };
    // Runs each entry and compares the number of recorded calls before and after it. It needs a
    // grid that may not ask at that moment, and checks this first.
    auto expectNoAskReachesTheClient = [&](const Ref<FakeGridClient>& client, const Ref<LatticeGrid>& grid) {
        EXPECT_FALSE(grid->mayAskClient());
        auto& manager = *LatticeGridTestSeam::manager(grid);
        for (const auto& a : asks) {
            SCOPED_TRACE(a.name);
            auto before = client->calls.size();
            a.ask(manager);
            // The text after the comparison is evaluated only when it fails, so back() is not
            // reached on an empty record in a passing run.
            EXPECT_EQ(client->calls.size(), before) << "asked: " << client->calls.back();
        }
    };
    for (const char* state : { "a reload held for a collapse", "a reload asked for from a cell callback" }) {
        SCOPED_TRACE(state);
        auto client = FakeGridClient::make(12, { 20, 20 });
        // Inserted before the grid is made, because the style operations are probed when the
        // delegate is set. An operation the client does not implement would go unasked in any
        // case, and the test would prove nothing.
        client->implemented.insert({ LGridSelector::latticeGridStyleForRowAtIndexInSection,
            LGridSelector::latticeGridStyleForColAtIndex,
            LGridSelector::latticeGridStyleForHorizontalGridLineAtIndexInSection,
            LGridSelector::latticeGridViewForHeaderInSectionInFrame, LGridSelector::latticeGridShouldSelectCellAtCoord,
            LGridSelector::latticeGridDidSelectCellAtCoord, LGridSelector::latticeGridShouldCollapseSectionAtIndex,
            LGridSelector::viewForZoomingInScrollView, LGridSelector::scrollViewWillBeginZoomingWithView,
            LGridSelector::scrollViewDidZoom, LGridSelector::scrollViewDidEndZoomingWithViewAtScale });
        auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
        grid->layoutIfNeeded();
        EXPECT_TRUE(grid->mayAskClient());
        if (std::string(state) == "a reload held for a collapse") {
            // The collapse starts a section animation, and the reload asked for while it runs has
            // to wait. Until then the grid may not ask.
            grid->setSectionAtIndexAsCollapsed(0, true);
            grid->reload();
            expectNoAskReachesTheClient(client, grid);
        } else {
            int32_t cells = 0;
            client->makeCell = [&](const Ref<LatticeGrid>& g, const Ref<LGridCoord>&) -> Ref<LGridCell> {
                // The second cell is asked for in the middle of the reload, so a reload requested
                // here has to wait. Testing for exactly 2 makes this happen once, and not again
                // when the waiting reload asks for cells.
                if (++cells == 2) {
                    g->reload();
                    expectNoAskReachesTheClient(client, g);
                }
                return LGridCell::initWithReuseIdentifier("Cell");
            };
            grid->reload();
            // Proves the callback got as far as the second cell. Otherwise the checks inside it
            // might never have run.
            EXPECT_GE(cells, 2);
            // The lambda refers to the local counter, which ends with this block. It has to go
            // before drainAll runs work that asks for cells again.
            client->makeCell = nullptr;
        }
        // Lets the animation end and the waiting reload run, after which the grid may ask again.
        m_clock.advance(2);
        drainAll();
        EXPECT_TRUE(grid->mayAskClient());
        // The same kind of question as in the list above, now answered, which shows that the
        // refusal was tied to the held state.
        EXPECT_TRUE(LatticeGridTestSeam::manager(grid)
                        ->askDelegate(LGridSelector::latticeGridStyleForColAtIndex, [](LGridDelegate&, auto&) {})
                        .isAnswered());
        EXPECT_FALSE(grid->visibleRows().empty());
        // Once the grid may ask again, the zoom's news reaches the client.
        auto before = client->calls.size();
        grid->UIScrollView::delegate()->scrollViewDidZoom(grid);
        EXPECT_EQ(client->calls.size(), before + 1);
    }
}

// The news of a layout pass and of the scroll reach the delegate through the same door. A layout
// pass run while the grid may not ask its client lays nothing out (the reload that waits does),
// so its news waits for that reload and is told once after it. The scroll's news carries no
// position of the client's data and passes.
TEST_F(LGridDataSourceDelegateManagerTest, WhileTheGridMayNotAskItsClientALayoutsNewsWaitsAndTheScrollsPasses)
{
    for (const char* state : { "a reload held for a collapse", "a reload asked for from a cell callback" }) {
        SCOPED_TRACE(state);
        auto client = FakeGridClient::make(12, { 20, 20 });
        // Just two kinds of news are switched on: one must wait, the other must pass.
        client->implemented.insert(
            { LGridSelector::didFinishLayingOutLatticeGrid, LGridSelector::scrollViewDidEndDecelerating });
        auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
        grid->layoutIfNeeded();
        std::vector<std::string> heardWhileHeld;
        // Provokes both kinds of news while the grid may not ask, and keeps what the client heard.
        // It runs from the test itself in the first state and from inside the cell callback in the
        // second.
        auto meanwhile = [&](const Ref<LatticeGrid>& g) {
            EXPECT_FALSE(g->mayAskClient());
            auto before = client->calls.size();
            g->layoutSubviews();
            g->scrollViewDidEndDecelerating(g->liquidLayer());
            // Copies the calls recorded since the start of this step, leaving out those from the
            // first layout or from the reload under way.
            heardWhileHeld.assign(client->calls.begin() + static_cast<std::ptrdiff_t>(before), client->calls.end());
            // Starting again from an empty record lets the count at the end cover just the news
            // told after the hold.
            client->calls.clear();
        };
        if (std::string(state) == "a reload held for a collapse") {
            grid->setSectionAtIndexAsCollapsed(0, true);
            grid->reload();
            meanwhile(grid);
        } else {
            int32_t cells = 0;
            client->makeCell = [&](const Ref<LatticeGrid>& g, const Ref<LGridCoord>&) -> Ref<LGridCell> {
                // Exactly the second cell, so the hold is provoked once, in the middle of the
                // reload.
                if (++cells == 2) {
                    g->reload();
                    meanwhile(g);
                }
                return LGridCell::initWithReuseIdentifier("Cell");
            };
            grid->reload();
            // Removed here because the lambda refers to the counter of this block, and drainAll
            // below may ask for cells.
            client->makeCell = nullptr;
        }
        // The layout pass is missing from what was heard and the end of the scroll is there,
        // although the layout was requested first.
        EXPECT_EQ(heardWhileHeld, (std::vector<std::string> { "didEndDecelerating" }));
        m_clock.advance(2);
        drainAll();
        EXPECT_TRUE(grid->mayAskClient());
        // Exactly one: the pass that laid nothing out adds no news of its own, and the reload that
        // waited tells it once.
        EXPECT_EQ(client->callsStartingWith("didFinishLayingOut").size(), 1u);
    }
}
