#include "grid/LatticeGrid.h"

#include "grid/LGridLayer.h"
#include "grid/LGridRunningSums.h"
#include "grid/LGridSection.h"
#include "grid/LGridSelector.h"
#include "grid/NSValue+LGridRow.h"
#include "grid/tests/GridTestSupport.h"
#include "grid/tests/GridWalkSupport.h"
#include "grid/tests/GridWindowCheck.h"
#include "grid/tests/LatticeGridTestSeam.h"
#include "testing/LogCapture.h"
#include "testing/TouchSynthesis.h"

// 20 columns of 100 + half lines, rows of 40 + half lines, in a 400 x 300 grid.
TEST_F(LatticeGridTest, LayoutLoadsARectangularWindowFromTheTopLeft)
{
    auto client = FakeGridClient::make(20, { 100 });
    client->implemented.insert(LGridSelector::didFinishLayingOutLatticeGrid);
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    grid->layoutIfNeeded();

    // The load runs to the first column starting at 400 or beyond (4, at 405) and the first
    // row starting beyond 300 (8, at 329.5); the tidy then drops column 4 (wholly outside)
    // and keeps row 8 as the one spare row past the bottom edge.
    auto columns = grid->visibleColumnIndexes();
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(columns.front(), 0);
    EXPECT_EQ(columns.back(), 3);
    auto rows = grid->visibleRows();
    EXPECT_EQ(rows.front(), row(0, 0));
    EXPECT_EQ(rows.back(), row(8, 0));

    // Sizes include half of each neighbouring line; the outer border is 1.5.
    auto first = grid->visibleCellAtColAndRow(0, row(0, 0));
    ASSERT_TRUE(first);
    EXPECT_FLOAT_EQ(first->frame().origin.x, 1.5f);
    EXPECT_FLOAT_EQ(first->frame().origin.y, 1.5f);
    EXPECT_FLOAT_EQ(first->frame().size.width, 100.5f);
    EXPECT_FLOAT_EQ(first->frame().size.height, 41.0f);
    auto second = grid->visibleCellAtColAndRow(1, row(1, 0));
    ASSERT_TRUE(second);
    EXPECT_FLOAT_EQ(second->frame().origin.x, 1.5f + 100.5f);
    EXPECT_FLOAT_EQ(second->frame().origin.y, 1.5f + 41.0f);
    EXPECT_EQ(second->owningLayer(), grid->liquidLayer());

    // Only the window's cells (and the column dropped by the tidy) were asked for.
    EXPECT_LE(client->callsStartingWith("cellFor").size(), 5u * 10u);
    EXPECT_EQ(client->callsStartingWith("didFinishLayingOut").size(), 1u);
    // No line after the last column or below the last row; a border of 1.5 on each side.
    EXPECT_FLOAT_EQ(grid->contentSize().width, 20 * 101 - 1 + 3);
    EXPECT_FLOAT_EQ(grid->contentSize().height, 100 * 41 - 0.5f + 3);
}

TEST_F(LatticeGridTest, ScrollingSlidesTheWindowAndRecyclesCellsThroughThePool)
{
    auto client = FakeGridClient::make(20, { 1000 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    grid->layoutIfNeeded();
    int32_t madeAfterLayout = client->cellsMade;

    // Step down one row at a time through 100 rows: the window keeps its size and new rows come
    // from cells that left at the top.
    for (int32_t step = 1; step <= 100; ++step)
        grid->setContentOffset(CGPointMake(0, 41.0f * step));
    // Row 99 ends 1.5 points below the top edge, so it stays; row 108 is the spare row.
    auto rows = grid->visibleRows();
    EXPECT_EQ(rows.front(), row(99, 0));
    EXPECT_EQ(rows.back(), row(108, 0));
    EXPECT_EQ(grid->visibleColumnIndexes(), (std::vector<int32_t> { 0, 1, 2, 3 }));
    EXPECT_LE(client->cellsMade, madeAfterLayout + 8);
    auto cell = grid->visibleCellAtColAndRow(2, row(104, 0));
    ASSERT_TRUE(cell);
    EXPECT_FLOAT_EQ(cell->frame().origin.y, 1.5f + 41.0f * 104);
    EXPECT_FLOAT_EQ(cell->frame().origin.x, 1.5f + 100.5f + 101.0f);

    // Sideways, then back: columns leave at the left and come back.
    grid->setContentOffset(CGPointMake(250, 41.0f * 100));
    EXPECT_EQ(grid->visibleColumnIndexes(), (std::vector<int32_t> { 2, 3, 4, 5, 6, 7 }));
    grid->setContentOffset(CGPointMake(0, 41.0f * 100));
    EXPECT_EQ(grid->visibleColumnIndexes().front(), 0);
    EXPECT_FLOAT_EQ(grid->visibleCellAtColAndRow(0, row(101, 0))->frame().origin.x, 1.5f);

    // And up again to the top.
    for (int32_t step = 99; step >= 0; --step)
        grid->setContentOffset(CGPointMake(0, 41.0f * step));
    EXPECT_EQ(grid->visibleRows().front(), row(0, 0));
    EXPECT_FLOAT_EQ(grid->visibleCellAtColAndRow(1, row(0, 0))->frame().origin.y, 1.5f);
}

TEST_F(LatticeGridTest, FrozenRowsAndColumnsStayInTheirPanes)
{
    auto client = FakeGridClient::make(20, { 100 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    grid->setNumberOfFrozenRows(2);
    grid->setNumberOfFrozenColumns(1);
    grid->layoutIfNeeded();
    EXPECT_EQ(grid->lastFrozenRow(), row(1, 0));

    struct Case {
        int32_t column;
        LGridRow row;
        Ref<LGridLayer> pane;
    };
    for (const auto& c :
        std::vector<Case> { { 0, row(0, 0), grid->staticLayer() }, { 2, row(1, 0), grid->verticallyFrozenLayer() },
            { 0, row(3, 0), grid->horizontallyFrozenLayer() }, { 2, row(3, 0), grid->liquidLayer() } }) {
        SCOPED_TRACE(c.column);
        auto cell = grid->visibleCellAtColAndRow(c.column, c.row);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->owningLayer(), c.pane);
    }

    // Each pane follows only the components its freeze type allows; negative components never
    // reach the frozen panes.
    grid->setContentOffset(CGPointMake(120, 400));
    EXPECT_EQ(grid->liquidLayer()->contentOffset(), CGPointMake(120, 400));
    EXPECT_EQ(grid->verticallyFrozenLayer()->contentOffset(), CGPointMake(120, 0));
    EXPECT_EQ(grid->horizontallyFrozenLayer()->contentOffset(), CGPointMake(0, 400));
    EXPECT_EQ(grid->staticLayer()->contentOffset(), CGPointMake(0, 0));
    grid->setContentOffset(CGPointMake(-20, -30));
    EXPECT_EQ(grid->liquidLayer()->contentOffset(), CGPointMake(-20, -30));
    EXPECT_EQ(grid->verticallyFrozenLayer()->contentOffset(), CGPointMake(0, 0));
    EXPECT_EQ(grid->horizontallyFrozenLayer()->contentOffset(), CGPointMake(0, 0));

    // Scrolled down, the frozen rows stay in the window ahead of the scrolled run, which starts
    // at the first row not wholly above the offset (row 19 ends at 821.5 > 820).
    for (int32_t step = 1; step <= 20; ++step)
        grid->setContentOffset(CGPointMake(0, 41.0f * step));
    auto rows = grid->visibleRows();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0], row(0, 0));
    EXPECT_EQ(rows[1], row(1, 0));
    EXPECT_EQ(rows[2].index, 19);
    // A layout pass anchors again at the first scrolled row and keeps the frozen ones.
    grid->setNeedsLayout();
    grid->layoutIfNeeded();
    rows = grid->visibleRows();
    EXPECT_EQ(rows[0], row(0, 0));
    EXPECT_EQ(rows[2].index, 19);

    // Freezing as many rows as the grid has freezes none.
    grid->setNumberOfFrozenRows(100);
    grid->reload();
    EXPECT_EQ(grid->innerNumberOfFrozenRows(), 0u);
    EXPECT_EQ(grid->lastFrozenRow(), row(-1, -1));
}

TEST_F(LatticeGridTest, ScrollingAFrozenPaneMovesTheLiquidPaneAndTellsTheDelegateOnce)
{
    auto client = FakeGridClient::make(20, { 100 });
    client->implemented.insert(LGridSelector::scrollViewDidScroll);
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    grid->setNumberOfFrozenRows(1);
    grid->setNumberOfFrozenColumns(1);
    grid->layoutIfNeeded();
    client->calls.clear();

    grid->verticallyFrozenLayer()->setContentOffset(CGPointMake(150, 0));
    EXPECT_EQ(grid->contentOffset(), CGPointMake(150, 0));
    EXPECT_EQ(grid->horizontallyFrozenLayer()->contentOffset(), CGPointMake(0, 0));
    EXPECT_EQ(client->callsStartingWith("didScroll"), (std::vector<std::string> { "didScroll grid" }));

    grid->horizontallyFrozenLayer()->setContentOffset(CGPointMake(0, 90));
    EXPECT_EQ(grid->contentOffset(), CGPointMake(150, 90));
    EXPECT_EQ(grid->verticallyFrozenLayer()->contentOffset(), CGPointMake(150, 0));
}

TEST_F(LatticeGridTest, DirectionalLockDecidesAfterFivePoints)
{
    auto client = FakeGridClient::make(20, { 100 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    grid->layoutIfNeeded();

    CGPoint p = CGPointMake(7, 3);
    grid->directionLockContentOffset(&p);
    EXPECT_EQ(p, CGPointMake(7, 3)) << "diagonal panning is allowed by default";

    grid->setDirectionalLockAllowDiagonalPanning(false);
    grid->fakePanDecisionAndLastContentOffset(LGridDirectionLock::Decision::Undecided, CGPointMake(0, 0));
    p = CGPointMake(4, 5);
    grid->directionLockContentOffset(&p);
    EXPECT_EQ(grid->internalPanDecision(), LGridDirectionLock::Decision::Undecided);
    EXPECT_EQ(p, CGPointMake(4, 5));
    p = CGPointMake(5.1f, 5.1f);
    grid->directionLockContentOffset(&p);
    EXPECT_EQ(grid->internalPanDecision(), LGridDirectionLock::Decision::Vertical) << "a tie locks vertically";
    EXPECT_EQ(p, CGPointMake(0, 5.1f));

    grid->fakePanDecisionAndLastContentOffset(LGridDirectionLock::Decision::Undecided, CGPointMake(10, 10));
    grid->setContentOffset(CGPointMake(30, 12));
    EXPECT_EQ(grid->contentOffset(), CGPointMake(30, 10));
    grid->setContentOffset(CGPointMake(40, 80));
    EXPECT_EQ(grid->contentOffset(), CGPointMake(40, 10)) << "the decision holds";
}

TEST_F(LatticeGridTest, TouchesFallThroughTheEmptyPartsOfFrozenPanes)
{
    auto client = FakeGridClient::make(20, { 100 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    grid->setNumberOfFrozenRows(1);
    grid->layoutIfNeeded();
    grid->setContentOffset(CGPointMake(0, 200));

    struct Case {
        CGPoint point;
        int32_t column;
        int32_t rowIndex;
    };
    // The frozen row covers y 1.5 to 42.5 of the view; below it the scrolled rows show.
    for (const auto& c : std::vector<Case> { { CGPointMake(150, 20), 1, 0 }, { CGPointMake(150, 100), 1, 7 } }) {
        SCOPED_TRACE(c.point.y);
        auto hit = std::dynamic_pointer_cast<LGridCell>(grid->hitTest(c.point, nullptr));
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->gridCoord()->column(), c.column);
        EXPECT_EQ(hit->gridCoord()->rowIndex(), c.rowIndex);
    }
    EXPECT_FALSE(grid->verticallyFrozenLayer()->pointInside(
        grid->convertPointToView(CGPointMake(150, 100), grid->verticallyFrozenLayer()), nullptr));
}

// A jump far down or up loads the rows that end up visible, not every row in between, and
// places them where the rows above them put them: 41 points a row (40 and a line), a border of
// 1.5, and with several sections a 30-point header above each section's rows.
TEST_F(LatticeGridTest, AFarJumpLoadsOnlyTheRowsThatEndUpVisible)
{
    struct Case {
        const char* name;
        std::vector<int32_t> sections;
        uint32_t frozenRows;
        LGridRow target;
        float top;
    };
    const Case cases[] = {
        { "one section", { 1000 }, 0, row(900, 0), 1.5f + 41.0f * 900 },
        { "two frozen rows", { 1000 }, 2, row(900, 0), 1.5f + 41.0f * 900 },
        { "three sections", { 400, 400, 400 }, 0, row(200, 2), 1.5f + 2 * (30 + 400 * 41.0f) + 30 + 41.0f * 200 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = FakeGridClient::make(20, c.sections);
        auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
        grid->setNumberOfFrozenRows(c.frozenRows);
        grid->layoutIfNeeded();
        client->calls.clear();

        grid->setContentOffset(CGPointMake(0, c.top));
        // Four columns of ten rows at most are asked for.
        EXPECT_LE(client->callsStartingWith("cellFor").size(), 40u);
        auto rows = grid->visibleRows();
        ASSERT_GT(rows.size(), c.frozenRows + 8);
        for (uint32_t f = 0; f < c.frozenRows; ++f)
            EXPECT_EQ(rows[f], row(static_cast<int32_t>(f), 0));
        EXPECT_EQ(rows[c.frozenRows], c.target);
        EXPECT_EQ(rows.back(), row(c.target.index + 8, c.target.section));
        for (int32_t k = 0; k < 8; ++k) {
            auto cell = grid->visibleCellAtColAndRow(2, row(c.target.index + k, c.target.section));
            ASSERT_TRUE(cell);
            EXPECT_FLOAT_EQ(cell->frame().origin.y, c.top + 41.0f * k);
            EXPECT_FLOAT_EQ(cell->frame().origin.x, 1.5f + 100.5f + 101.0f);
        }

        // And straight back to the top.
        client->calls.clear();
        grid->setContentOffset(CGPointMake(0, 0));
        EXPECT_LE(client->callsStartingWith("cellFor").size(), 40u);
        rows = grid->visibleRows();
        EXPECT_EQ(rows.front(), row(0, 0));
        float firstTop = c.sections.size() > 1 ? 1.5f + 30 : 1.5f;
        EXPECT_FLOAT_EQ(grid->visibleCellAtColAndRow(1, row(c.frozenRows + 1, 0))->frame().origin.y,
            firstTop + 41.0f * static_cast<float>(c.frozenRows + 1));
    }
}

// A layout pass costs what the window costs: the rows' heights are kept, so a delegate that
// answers line styles is asked about the rows around the window only, not about every row.
TEST_F(LatticeGridTest, ALayoutPassMeasuresOnlyTheRowsItShows)
{
    auto client = FakeGridClient::make(20, { 1000 });
    client->implemented.insert(LGridSelector::latticeGridStyleForHorizontalGridLineAtIndexInSection);
    client->implemented.insert(LGridSelector::latticeGridStyleForRowAtIndexInSection);
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    grid->layoutIfNeeded();
    for (int32_t step = 1; step <= 20; ++step)
        grid->setContentOffset(CGPointMake(0, 41.0f * step));
    client->calls.clear();
    uint64_t built = LGridRunningSums::entriesBuiltForTesting();

    grid->setNeedsLayout();
    grid->layoutIfNeeded();
    EXPECT_LE(client->callsStartingWith("hLine").size(), 200u);
    EXPECT_LE(client->callsStartingWith("rowStyle").size(), 20u);
    // Nor are the kept heights measured again: the pass builds no run of sums.
    EXPECT_EQ(LGridRunningSums::entriesBuiltForTesting() - built, 0u);
    EXPECT_EQ(grid->visibleRows().front(), row(19, 0));
    EXPECT_FLOAT_EQ(grid->visibleCellAtColAndRow(0, row(20, 0))->frame().origin.y, 1.5f + 41.0f * 20);
    EXPECT_FLOAT_EQ(grid->contentSize().height, 1000 * 41 - 0.5f + 3);
}

// Row styles are kept for the loaded rows only, so scrolling through a grid does not pile them
// up; the heights they give stay right. Rows 5, 15, 25, ... are 80 points high (81 with the
// line), the others 40.
TEST_F(LatticeGridTest, RowStylesAreKeptForTheLoadedRowsOnly)
{
    auto client = FakeGridClient::make(20, { 1000 });
    client->implemented.insert(LGridSelector::latticeGridStyleForRowAtIndexInSection);
    client->rowStyle = [](int32_t index, int32_t) -> Ref<LGridColRowStyle> {
        if (index % 10 != 5)
            return nullptr;
        return LGridColRowStyle::styleWithSizeWithCellStyle(80.0f, nullptr);
    };
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    grid->layoutIfNeeded();
    auto& manager = LatticeGridTestSeam::manager(grid);
    auto kept = [&] { return static_cast<size_t>(manager->countStoredRowStyles()); };
    EXPECT_LE(kept(), grid->visibleRows().size());
    EXPECT_FLOAT_EQ(grid->contentSize().height, 1000 * 41 + 100 * 40 - 0.5f + 3);

    for (int32_t step = 1; step <= 200; ++step)
        grid->setContentOffset(CGPointMake(0, 41.0f * step));
    EXPECT_LE(kept(), grid->visibleRows().size());

    // Row k starts at 1.5 + 41 k + 40 for each tall row above it.
    grid->setContentOffset(CGPointMake(0, 1.5f + 41 * 500 + 40 * 50));
    EXPECT_EQ(grid->visibleRows().front(), row(500, 0));
    EXPECT_FLOAT_EQ(grid->visibleCellAtColAndRow(0, row(505, 0))->frame().origin.y, 1.5f + 41 * 505 + 40 * 50);
    EXPECT_FLOAT_EQ(grid->visibleCellAtColAndRow(0, row(505, 0))->frame().size.height, 81);
    EXPECT_FLOAT_EQ(grid->visibleCellAtColAndRow(0, row(506, 0))->frame().origin.y, 1.5f + 41 * 506 + 40 * 51);
    grid->setNeedsLayout();
    grid->layoutIfNeeded();
    EXPECT_LE(kept(), grid->visibleRows().size());
    EXPECT_FLOAT_EQ(grid->visibleCellAtColAndRow(0, row(506, 0))->frame().origin.y, 1.5f + 41 * 506 + 40 * 51);
}

// A client reload asks for the row styles of a first run of rows and of the rows it shows, not of
// every row, whatever the data: the other rows keep their heights until steps on the run loop
// measure them again, each a run of rows. Once they have, every row stands where its height puts
// it and the content is as high as the rows make it; the rows the view showed after the reload
// have not moved on screen, and the end of the content is where a jump to it lands. Grids of
// 20,000 and 40,000 rows in one section or in ten, scrolled halfway down, where every tenth row
// is taller, change under the reload: the tall rows shrink, or rows are added or removed.
TEST_F(LatticeGridTest, AClientReloadAsksForTheRowsItShowsAndMeasuresTheRestInLaterSteps)
{
    struct Case {
        const char* name;
        std::vector<int32_t> before;
        std::vector<int32_t> after;
        float tallAfter;
    };
    const Case cases[] = {
        { "tall rows shrink", { 20000 }, { 20000 }, 60 },
        { "tall rows shrink, 40,000 rows", { 40000 }, { 40000 }, 60 },
        { "rows added", { 20000 }, { 25000 }, 80 },
        { "rows removed", { 20000 }, { 15000 }, 80 },
        { "ten sections, tall rows shrink", std::vector<int32_t>(10, 2000), std::vector<int32_t>(10, 2000), 60 },
        { "ten sections, rows added to each", std::vector<int32_t>(10, 2000), std::vector<int32_t>(10, 2500), 80 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = FakeGridClient::make(5, c.before);
        client->implemented.insert(LGridSelector::latticeGridStyleForRowAtIndexInSection);
        float tall = 80;
        client->rowStyle = [&tall](int32_t index, int32_t) -> Ref<LGridColRowStyle> {
            return index % 10 == 5 ? LGridColRowStyle::styleWithSizeWithCellStyle(tall, nullptr) : nullptr;
        };
        auto rowSize = [&tall](LGridRow row) -> double { return row.index % 10 == 5 ? tall : 40; };
        auto columnSize = [](int32_t) -> double { return 100; };
        auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
        grid->layoutIfNeeded();
        grid->setContentOffset(CGPointMake(0, grid->contentSize().height / 2));

        tall = c.tallAfter;
        client->rowsPerSection = c.after;
        client->calls.clear();
        grid->reload();
        // One run, and the rows in sight (about eight) for their heights and for their cells.
        EXPECT_LE(client->callsStartingWith("rowStyle").size(),
            static_cast<size_t>(LatticeGrid::kRowsRemeasuredPerStep) + 40);
        // What the view shows now stays where it is while the rest is measured.
        LGridRow shown = grid->visibleRows().front();
        auto onScreen = [&] {
            auto cell = grid->visibleCellAtColAndRow(0, shown);
            return cell ? cell->frame().origin.y - grid->contentOffset().y : -1000.0f;
        };
        float before = onScreen();
        ASSERT_GT(before, -1000.0f);

        // A step a frame; 100,000 rows take 25.
        for (int32_t frame = 0; frame < 60 && grid->remeasuringRows(); ++frame) {
            m_clock.advance(LatticeGrid::kRemeasuringInterval);
            drainAll();
        }
        EXPECT_FALSE(grid->remeasuringRows());
        EXPECT_FLOAT_EQ(onScreen(), before);
        for (const auto& problem : gridWindowProblems(grid, client, columnSize, rowSize))
            ADD_FAILURE() << problem;
        grid->setContentOffset(CGPointMake(0, grid->contentSize().height - 300));
        for (const auto& problem : gridWindowProblems(grid, client, columnSize, rowSize))
            ADD_FAILURE() << "at the end: " << problem;
    }
}

// Rows still to be measured again when the client goes (or the grid loses its size) are left:
// the steps stop without a question, and the next client reload, which needs both, measures them.
TEST_F(LatticeGridTest, RowsLeftToMeasureAgainAreLeftWhenTheClientGoes)
{
    for (bool clientGoes : { true, false }) {
        SCOPED_TRACE(clientGoes ? "the client goes" : "the grid loses its size");
        auto client = FakeGridClient::make(3, { 20000 });
        client->implemented.insert(LGridSelector::latticeGridStyleForRowAtIndexInSection);
        client->rowStyle = [](int32_t index, int32_t) -> Ref<LGridColRowStyle> {
            return index % 10 == 5 ? LGridColRowStyle::styleWithSizeWithCellStyle(80.0f, nullptr) : nullptr;
        };
        auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
        grid->layoutIfNeeded();
        grid->setContentOffset(CGPointMake(0, grid->contentSize().height / 2));
        grid->reload();
        ASSERT_TRUE(grid->remeasuringRows());
        if (clientGoes)
            client = nullptr;
        else
            grid->setFrame(CGRectMake(0, 0, 0, 0));
        m_clock.advance(1);
        drainAll();
        EXPECT_FALSE(grid->remeasuringRows());
    }
}

// After the data shrinks while the grid is scrolled far down, a reload brings the offset back
// inside the content so that the last rows show.
TEST_F(LatticeGridTest, AReloadAfterTheDataShrankShowsTheLastRows)
{
    auto client = FakeGridClient::make(3, { 500 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    grid->layoutIfNeeded();
    for (int32_t step = 1; step <= 40; ++step)
        grid->setContentOffset(CGPointMake(0, 410.0f * step));
    ASSERT_FLOAT_EQ(grid->contentOffset().y, 16400);

    client->rowsPerSection = { 10 };
    grid->reload();
    // Ten rows: 41 each but the last, 40.5, and the border.
    float content = 10 * 41 - 0.5f + 3;
    EXPECT_FLOAT_EQ(grid->contentSize().height, content);
    EXPECT_FLOAT_EQ(grid->contentOffset().y, content - 300);
    auto rows = grid->visibleRows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), row(9, 0));
    EXPECT_LE(rows.front().index, 3);
    auto last = grid->visibleCellAtColAndRow(0, row(9, 0));
    ASSERT_TRUE(last);
    EXPECT_FLOAT_EQ(last->frame().origin.y, 1.5f + 41 * 9);
}

// A grid of one section shows no header band, but that must not change what a later reload
// with several sections shows: their headers are 30 high and the rows sit below them.
TEST_F(LatticeGridTest, OneSectionLeavesLaterReloadsTheirHeaders)
{
    auto client = FakeGridClient::make(3, { 4 });
    client->implemented.erase(LGridSelector::numberOfSectionsInLatticeGrid);
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    grid->layoutIfNeeded();
    EXPECT_FLOAT_EQ(grid->visibleCellAtColAndRow(0, row(0, 0))->frame().origin.y, 1.5f);

    auto three = FakeGridClient::make(3, { 2, 2, 2 });
    grid->setDataSource(three);
    grid->setDelegate(three);
    grid->reload();
    EXPECT_FLOAT_EQ(grid->visibleCellAtColAndRow(0, row(0, 0))->frame().origin.y, 1.5f + 30);
    // Section 1 starts below section 0's header and rows (41 each) and its own header.
    EXPECT_FLOAT_EQ(grid->visibleCellAtColAndRow(0, row(0, 1))->frame().origin.y, 1.5f + 30 + 82 + 30);
    for (int32_t s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        auto header = LatticeGridTestSeam::manager(grid)->sectionAtIndex(s)->header()->headerAtIndex(1);
        ASSERT_TRUE(header);
        EXPECT_FALSE(header->isHidden());
        // The band is the style's height, ceiled, and half a point over the line below it.
        EXPECT_FLOAT_EQ(header->frame().size.height, 30.5f);
    }
}

// A section index the grid does not have is refused by the call that gives it when the call does
// not queue; queued (the default), it waits for the data and is logged, not refused, if the data
// lacks the section then.
TEST_F(LatticeGridTest, ABadSectionIndexIsRefusedWhereItIsGiven)
{
    auto client = FakeGridClient::make(3, { 4, 4 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    // Before the first layout the data source already tells how many sections there are.
    EXPECT_THROW(grid->setSectionAtIndexAsCollapsedQueueIfInvalid(2, true, false), NSException);
    EXPECT_NO_THROW(grid->setSectionAtIndexAsCollapsed(2, true));
    EXPECT_NO_THROW(grid->setSectionAtIndexAsCollapsed(1, true));
    LogCapture log;
    EXPECT_NO_THROW(grid->layoutIfNeeded());
    m_clock.advance(1);
    drainAll();
    EXPECT_TRUE(grid->sectionAtIndexIsCollapsed(1));
    EXPECT_TRUE(log.containsText("Section at index 2 does not exist in this LatticeGrid after its reload"));
    EXPECT_THROW(grid->setSectionAtIndexAsCollapsedQueueIfInvalid(7, false, false), NSException);
    grid->setNeedsLayout();
    EXPECT_NO_THROW(grid->layoutIfNeeded());
}

// After the data shrinks, every row that fits in the view has a cell where the geometry puts
// it, frozen or not: 41 points a row, a border of 1.5, and with several sections a 30-point
// header above each section's rows. The grid is 400 x 300 and was scrolled down first.
class LatticeGridShrinkTest : public WindowedGridTest {
protected:
    // The top of every row of `sections`, in content coordinates.
    static std::vector<std::pair<LGridRow, float>> expectedTops(const std::vector<int32_t>& sections)
    {
        std::vector<std::pair<LGridRow, float>> tops;
        float y = 1.5f;
        float header = sections.size() > 1 ? 30 : 0;
        for (size_t s = 0; s < sections.size(); ++s) {
            y += header;
            for (int32_t i = 0; i < sections[s]; ++i)
                tops.emplace_back(LGridRowMake(i, static_cast<int32_t>(s)), y + 41.0f * static_cast<float>(i));
            y += 41.0f * static_cast<float>(sections[s]);
        }
        return tops;
    }

    static void expectEveryRowShown(const Ref<LatticeGrid>& grid, const std::vector<int32_t>& sections)
    {
        EXPECT_FLOAT_EQ(static_cast<float>(grid->contentOffset().y), 0) << "the content fits the view";
        // The frozen count is checked against the rows the data has now: as many rows as there
        // are, or more, freeze none.
        auto tops = expectedTops(sections);
        uint32_t frozen = grid->numberOfFrozenRows() < tops.size() ? grid->numberOfFrozenRows() : 0;
        EXPECT_EQ(grid->innerNumberOfFrozenRows(), frozen);
        uint32_t absolute = 0;
        for (auto [r, top] : tops) {
            SCOPED_TRACE(testing::Message() << "row " << r.index << " of section " << r.section);
            auto rows = grid->visibleRows();
            EXPECT_NE(std::find(rows.begin(), rows.end(), r), rows.end()) << "the row is in the window";
            auto cell = grid->visibleCellAtColAndRow(1, r);
            ASSERT_TRUE(cell);
            EXPECT_FALSE(cell->isHidden());
            EXPECT_FLOAT_EQ(static_cast<float>(cell->frame().origin.y), top);
            EXPECT_FLOAT_EQ(static_cast<float>(cell->frame().origin.x), 1.5f + 100.5f);
            EXPECT_EQ(cell->owningLayer(), absolute++ < frozen ? grid->verticallyFrozenLayer() : grid->liquidLayer());
        }
    }
};

TEST_F(LatticeGridShrinkTest, EveryRowThatFitsIsShownAfterTheDataShrinks)
{
    struct Case {
        uint32_t frozenRows;
        std::vector<int32_t> before;
        float offset;
        std::vector<int32_t> after;
    };
    const Case cases[] = {
        { 3, { 40 }, 410, { 2 } },
        { 3, { 40 }, 410, { 3 } },
        { 3, { 40 }, 410, { 4 } },
        { 3, { 40 }, 410, { 5 } },
        { 3, { 40 }, 410, { 0 } },
        { 0, { 40 }, 410, { 4 } },
        { 1, { 40 }, 410, { 1 } },
        { 2, { 40 }, 41, { 4 } },
        { 3, { 20, 20 }, 1000, { 2, 1 } },
        { 3, { 20, 20 }, 1000, { 3, 2 } },
        { 3, { 20, 20 }, 1000, { 1, 2 } },
        { 2, { 20, 20, 20 }, 1500, { 2, 2, 1 } },
        { 5, { 40 }, 0, { 4 } },
        { 5, { 40 }, 410, { 4 } },
        { 5, { 40 }, 410, { 5 } },
        { 3, { 20, 20 }, 1000, { 1, 1 } },
        { 2, { 40 }, 0, { 1 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frozenRows << " frozen, " << c.before.size() << " sections, offset "
                                        << c.offset << ", " << testing::PrintToString(c.after) << " after");
        auto client = FakeGridClient::make(3, c.before);
        auto grid = hostedGrid(client, CGRectMake(0, 0, 400, 300));
        grid->setNumberOfFrozenRows(c.frozenRows);
        grid->layoutIfNeeded();
        grid->setContentOffset(CGPointMake(0, c.offset));
        ASSERT_FLOAT_EQ(static_cast<float>(grid->contentOffset().y), c.offset);

        client->rowsPerSection = c.after;
        grid->reload();
        grid->setNeedsLayout();
        grid->layoutIfNeeded();
        expectEveryRowShown(grid, c.after);
        TearDown();
        SetUp();
    }
}

// The data shrinks while a scrolled row is being dragged: the reload and the layout passes that
// follow, and the end of the drag, leave every remaining row shown.
TEST_F(LatticeGridShrinkTest, EveryRowThatFitsIsShownAfterTheDataShrinksDuringADrag)
{
    for (int32_t after : { 2, 4, 6 }) {
        SCOPED_TRACE(testing::Message() << after << " rows after");
        auto client = FakeGridClient::make(3, { 40 });
        client->implemented.insert(LGridSelector::latticeGridRowHasBeenSwitchedWithRow);
        client->implemented.insert(LGridSelector::latticeGridWillEndReorderingRow);
        client->implemented.insert(LGridSelector::latticeGridDidEndReorderingRow);
        auto grid = hostedGrid(client, CGRectMake(0, 0, 400, 300));
        grid->setDefaultPermittedDragDirection(3);
        grid->setNumberOfFrozenRows(3);
        grid->layoutIfNeeded();
        grid->setContentOffset(CGPointMake(0, 410));
        TouchSynthesis::Finger finger(centreOf(grid, 1, row(14, 0)));
        finger.hold(0.6);
        finger.moveBy(0, 12);
        ASSERT_EQ(grid->lineDrag().dragDecision(), LGridLineDrag::Direction::Rows);

        client->rowsPerSection = { after };
        grid->reload();
        grid->setNeedsLayout();
        grid->layoutIfNeeded();
        finger.lift();
        m_clock.advance(1);
        grid->setNeedsLayout();
        grid->layoutIfNeeded();
        expectEveryRowShown(grid, { after });
        TearDown();
        SetUp();
    }
}

// A jump far to the right or back loads the columns that end up visible, not every column in
// between, and places them where the columns to their left put them: the first column is 100.5
// wide after a border of 1.5, every other 101, so column k (k > 0) starts at 1 + 101 k.
TEST_F(LatticeGridTest, AFarJumpSidewaysLoadsOnlyTheColumnsThatEndUpVisible)
{
    struct Case {
        const char* name;
        std::vector<int32_t> sections;
        uint32_t frozenColumns;
        LGridRow probe;
        float probeTop;
    };
    const Case cases[] = {
        { "one section", { 20 }, 0, row(2, 0), 1.5f + 41 * 2 },
        { "two frozen columns", { 20 }, 2, row(2, 0), 1.5f + 41 * 2 },
        { "three sections", { 4, 4, 4 }, 0, row(0, 1), 1.5f + 30 + 41 * 4 + 30 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = FakeGridClient::make(1000, c.sections);
        auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
        grid->setNumberOfFrozenColumns(c.frozenColumns);
        grid->layoutIfNeeded();
        client->calls.clear();

        grid->setContentOffset(CGPointMake(1 + 101 * 900, 0));
        // Five columns of nine rows at most are asked for.
        EXPECT_LE(client->callsStartingWith("cellFor").size(), 45u);
        auto columns = grid->visibleColumnIndexes();
        ASSERT_GT(columns.size(), c.frozenColumns + 3);
        for (uint32_t f = 0; f < c.frozenColumns; ++f)
            EXPECT_EQ(columns[f], static_cast<int32_t>(f));
        // Column 904 starts 4 points past the right edge: the spare column scrolling there
        // step by step keeps too.
        EXPECT_EQ(columns[c.frozenColumns], 900);
        EXPECT_EQ(columns.back(), 904);
        for (int32_t k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            auto cell = grid->visibleCellAtColAndRow(900 + k, c.probe);
            ASSERT_TRUE(cell);
            EXPECT_FLOAT_EQ(static_cast<float>(cell->frame().origin.x), 1.0f + 101.0f * static_cast<float>(900 + k));
            EXPECT_FLOAT_EQ(static_cast<float>(cell->frame().origin.y), c.probeTop);
        }

        // And straight back to the left edge.
        client->calls.clear();
        grid->setContentOffset(CGPointMake(0, 0));
        EXPECT_LE(client->callsStartingWith("cellFor").size(), 45u);
        columns = grid->visibleColumnIndexes();
        EXPECT_EQ(columns.front(), 0);
        EXPECT_EQ(columns.back(), 3);
        auto cell = grid->visibleCellAtColAndRow(c.frozenColumns + 1, c.probe);
        ASSERT_TRUE(cell);
        EXPECT_FLOAT_EQ(
            static_cast<float>(cell->frame().origin.x), 1.0f + 101.0f * static_cast<float>(c.frozenColumns + 1));
    }
}

// A far jump past a collapsed section: the collapsed section counts with its header only.
TEST_F(LatticeGridTest, AFarJumpPastACollapsedSectionCountsItsHeaderOnly)
{
    auto client = FakeGridClient::make(5, { 400, 400, 400 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    grid->setSectionAtIndexAsCollapsed(1, true);
    grid->layoutIfNeeded();
    m_clock.advance(1);
    drainAll();
    ASSERT_TRUE(grid->sectionAtIndexIsCollapsed(1));
    const float top = 1.5f + (30 + 400 * 41.0f) + 30 + 30 + 41.0f * 200;
    grid->setContentOffset(CGPointMake(0, top));
    auto rows = grid->visibleRows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), row(200, 2));
    auto cell = grid->visibleCellAtColAndRow(0, row(201, 2));
    ASSERT_TRUE(cell);
    EXPECT_FLOAT_EQ(static_cast<float>(cell->frame().origin.y), top + 41);
    EXPECT_FLOAT_EQ(static_cast<float>(grid->contentSize().height), 2 * (30 + 400 * 41.0f) + 30 - 0.5f + 3);
}

// Section headers cost view work only when they come into sight or leave it: a layout pass
// leaves the headers in sight where they are, and the headers of the sections out of sight are
// neither made nor put in a pane. 200 sections of three rows: 30 + 123 points each.
namespace {

class WatchedView final : public UIView {
    VX_OBJECT(WatchedView, UIView)
public:
    explicit WatchedView(Passkey key)
        : UIView(key)
    {
    }
    static Ref<WatchedView> make() { return makeView<WatchedView>(CGRectZero); }
    void didMoveToWindow() override { ++moves; }
    int32_t moves { 0 };
};

} // namespace

class LatticeGridHeaderTest : public WindowedGridTest { };

TEST_F(LatticeGridHeaderTest, SectionHeadersOutOfSightOrUnchangedCostNoViewWork)
{
    auto client = FakeGridClient::make(3, std::vector<int32_t>(200, 3));
    client->implemented.insert(LGridSelector::latticeGridViewForHeaderInSectionInFrame);
    std::map<int32_t, Ref<WatchedView>> views;
    client->headerView = [&](int32_t section, CGRect) -> Ref<UIView> {
        auto view = WatchedView::make();
        views[section] = view;
        return view;
    };
    auto grid = hostedGrid(client, CGRectMake(0, 0, 400, 300));
    auto& manager = LatticeGridTestSeam::manager(grid);
    auto liquidHeader = [&](int32_t s) { return manager->sectionAtIndex(s)->header()->headerAtIndex(1); };
    auto inPane = [&](int32_t s) {
        auto header = liquidHeader(s);
        return header && header->superview() == grid->liquidLayer()->content();
    };
    // Sections 0 and 1 are in sight (section 1 starts at 154.5).
    EXPECT_TRUE(inPane(0));
    EXPECT_TRUE(inPane(1));
    EXPECT_EQ(client->callsStartingWith("headerView").size(), 2u);
    for (int32_t s = 2; s < 200; ++s)
        EXPECT_FALSE(liquidHeader(s)) << s;

    for (auto& [section, view] : views)
        view->moves = 0;
    // A header already in its pane is not inserted again: the pane's views keep their order,
    // even with a header brought in front of the cells (as a collapsing section's is).
    liquidHeader(0)->bringToFront();
    auto order = grid->liquidLayer()->content()->subviews();
    for (int pass = 0; pass < 2; ++pass) {
        grid->setNeedsLayout();
        grid->layoutIfNeeded();
    }
    for (auto& [section, view] : views)
        EXPECT_EQ(view->moves, 0) << "section " << section;
    EXPECT_TRUE(grid->liquidLayer()->content()->subviews() == order);
    EXPECT_TRUE(inPane(0));
    ASSERT_TRUE(inPane(1));
    ASSERT_TRUE(liquidHeader(1));
    EXPECT_FLOAT_EQ(static_cast<float>(liquidHeader(1)->frame().origin.y), 1.5f + 153);

    // Scrolled to section 100, its header comes into sight where the sections above put it, and
    // section 0's leaves.
    const float top = 1.5f + 153 * 100;
    grid->setContentOffset(CGPointMake(0, top));
    ASSERT_TRUE(inPane(100));
    EXPECT_FLOAT_EQ(static_cast<float>(liquidHeader(100)->frame().origin.y), top);
    EXPECT_FALSE(inPane(0));
    EXPECT_FALSE(inPane(99));
    grid->setNeedsLayout();
    grid->layoutIfNeeded();
    EXPECT_TRUE(inPane(100));
    EXPECT_TRUE(inPane(101));
    EXPECT_FALSE(inPane(0));
    EXPECT_LE(client->callsStartingWith("headerView").size(), 6u);

    grid->setContentOffset(CGPointMake(0, 0));
    EXPECT_TRUE(inPane(0));
    EXPECT_FALSE(inPane(100));
}

// While a section collapses or expands, the sections below slide; every header that is in sight
// at some moment of the slide is in its pane from the start of the slide, placed where the slide
// takes it, and the relayout at the end keeps only the headers in sight. Sections of two rows
// are 30 + 82 points; the content starts after a border of 1.5.
TEST_F(LatticeGridHeaderTest, HeadersThatSlideIntoSightDuringACollapseOrExpansionAreInTheirPanes)
{
    struct Case {
        const char* name;
        std::vector<int32_t> rows;
        int32_t toggled;
        bool expanding;
        float offset;
    };
    std::vector<int32_t> tallSecond(30, 2);
    tallSecond[1] = 20;
    std::vector<int32_t> tallFirst(30, 2);
    tallFirst[0] = 10;
    const Case cases[] = {
        // Sections 1 to 3 slide up from below into the view.
        { "collapse the first section, at the top", tallFirst, 0, false, 0 },
        // The view is inside section 1's rows: sections 2 to 4 slide up through it, 5 to 7 stay.
        { "collapse a section the view is inside", tallSecond, 1, false, 500 },
        // The view is below section 1: the sections slide up into it from further below.
        { "collapse a section above the view", tallSecond, 1, false, 1200 },
        // The view is below the collapsed section 1: sections above the view slide down into it.
        { "expand a section above the view", tallSecond, 1, true, 600 },
        // Sections 1 to 3 are in sight and slide down out of it; none comes in.
        { "expand the first section, at the top", tallFirst, 0, true, 0 },
    };
    const float view = 300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = FakeGridClient::make(3, c.rows);
        auto grid = hostedGrid(client, CGRectMake(0, 0, 400, view));
        auto& manager = LatticeGridTestSeam::manager(grid);
        auto liquidHeader = [&](int32_t s) { return manager->sectionAtIndex(s)->header()->headerAtIndex(1); };
        auto inPane = [&](int32_t s) {
            auto header = liquidHeader(s);
            return header && header->superview() == grid->liquidLayer()->content();
        };
        if (c.expanding) {
            grid->setSectionAtIndexAsCollapsed(static_cast<uint32_t>(c.toggled), true);
            m_clock.advance(1);
            drainAll();
            ASSERT_TRUE(grid->sectionAtIndexIsCollapsed(static_cast<uint32_t>(c.toggled)));
        }
        grid->setContentOffset(CGPointMake(0, c.offset));
        drainAll();

        // The tops of the sections' bands with the toggled section collapsed or not.
        auto tops = [&](bool collapsed) {
            std::vector<float> y { 1.5f };
            for (size_t s = 0; s < c.rows.size(); ++s) {
                bool shut = static_cast<int32_t>(s) == c.toggled && collapsed;
                y.push_back(y.back() + 30 + (shut ? 0 : 41.0f * static_cast<float>(c.rows[s])));
            }
            return y;
        };
        auto before = tops(c.expanding);
        auto after = tops(!c.expanding);
        auto sweptIntoSight = [&](size_t s) {
            float top = std::min(before[s], after[s]);
            float bottom = std::max(before[s + 1], after[s + 1]);
            return top < c.offset + view && bottom > c.offset;
        };
        auto inSightAtEnd = [&](size_t s) { return after[s] < c.offset + view && after[s + 1] > c.offset; };

        grid->setSectionAtIndexAsCollapsed(static_cast<uint32_t>(c.toggled), !c.expanding);
        // Halfway through the slide (a collapse slides after 0.2 s).
        m_clock.advance(c.expanding ? 0.15 : 0.35);
        drainAll();
        ASSERT_TRUE(grid->aSectionIsCollapsing());
        int32_t swept = 0;
        for (size_t s = 0; s < c.rows.size(); ++s) {
            if (!sweptIntoSight(s))
                continue;
            SCOPED_TRACE(testing::Message() << "section " << s << " during the slide");
            ++swept;
            EXPECT_TRUE(inPane(static_cast<int32_t>(s)));
            // The frame is where the slide ends; a collapse slides by the section's height less
            // its header's frame, which is half a point taller than the band.
            // The headers below the toggled section slide there with the others.
            if (auto header = liquidHeader(static_cast<int32_t>(s))) {
                EXPECT_NEAR(header->frame().origin.y, after[s], 0.5);
                EXPECT_EQ(static_cast<bool>(header->layer()->animationForKey("position")),
                    static_cast<int32_t>(s) > c.toggled);
            }
        }
        EXPECT_GE(swept, 1);

        m_clock.advance(0.5);
        drainAll();
        ASSERT_FALSE(grid->aSectionIsCollapsing());
        EXPECT_FLOAT_EQ(static_cast<float>(grid->contentOffset().y), c.offset);
        for (size_t s = 0; s < c.rows.size(); ++s) {
            SCOPED_TRACE(testing::Message() << "section " << s << " at the end");
            EXPECT_EQ(inPane(static_cast<int32_t>(s)), inSightAtEnd(s));
            if (inSightAtEnd(s)) {
                EXPECT_FLOAT_EQ(static_cast<float>(liquidHeader(static_cast<int32_t>(s))->frame().origin.y), after[s]);
            }
        }
        TearDown();
        SetUp();
    }
}

// Grids whose client answers every column width and row height, shown in a window.
class LatticeGridReloadTest : public WindowedGridTest {
protected:
    Ref<LatticeGrid> sizedGrid(int32_t columns, std::vector<int32_t> rows, CGRect frame = CGRectMake(0, 0, 400, 300))
    {
        m_client = FakeGridClient::make(columns, std::move(rows));
        m_client->implemented.insert(LGridSelector::numberOfSectionsInLatticeGrid);
        m_client->implemented.insert(LGridSelector::latticeGridStyleForColAtIndex);
        m_client->implemented.insert(LGridSelector::latticeGridStyleForRowAtIndexInSection);
        m_client->colStyle = [this](int32_t c) {
            return LGridColRowStyle::styleWithSizeWithCellStyle(static_cast<float>(columnSize(c)), nullptr);
        };
        m_client->rowStyle = [this](int32_t i, int32_t s) {
            return LGridColRowStyle::styleWithSizeWithCellStyle(static_cast<float>(rowSize(row(i, s))), nullptr);
        };
        return hostedGrid(m_client, frame);
    }
    double columnSize(int32_t c) const { return m_widths.count(c) ? m_widths.at(c) : 100.0; }
    double rowSize(LGridRow r) const
    {
        auto found = m_heights.find({ r.index, r.section });
        return found == m_heights.end() ? 40.0 : found->second;
    }
    std::vector<std::string> problems(const Ref<LatticeGrid>& grid) const
    {
        return gridWindowProblems(
            grid, m_client, [this](int32_t c) { return columnSize(c); }, [this](LGridRow r) { return rowSize(r); });
    }

    Ref<FakeGridClient> m_client;
    std::map<int32_t, double> m_widths;
    std::map<std::pair<int32_t, int32_t>, double> m_heights;
};

// The client changes the size of one row or column and reloads just that line: every loaded line
// after it moves by the change (the section headers below a row too), lines that now fit are
// loaded and the content size follows, without a layout pass.
TEST_F(LatticeGridReloadTest, ReloadingALineAfterItsSizeChangedMovesEveryLoadedLineAfterIt)
{
    struct Case {
        const char* name;
        std::vector<int32_t> rows;
        CGPoint offset;
        bool column;
        LGridRow line; // a column index is held in the index
        double size;
        // A cell that must end at this window position.
        int32_t probeColumn;
        LGridRow probeRow;
        CGPoint probeAt;
    };
    const std::vector<Case> cases {
        { "a column grows", { 8 }, { 0, 0 }, true, row(1, 0), 160, 2, row(0, 0), { 263, 1.5 } },
        { "a column shrinks and the next one comes into sight", { 8 }, { 0, 0 }, true, row(1, 0), 30, 4, row(0, 0),
            { 335, 1.5 } },
        { "a row grows", { 8 }, { 0, 0 }, false, row(2, 0), 90, 0, row(3, 0), { 1.5, 174.5 } },
        { "a row shrinks", { 8 }, { 0, 0 }, false, row(2, 0), 12, 0, row(3, 0), { 1.5, 96.5 } },
        { "a row grows and the next section moves", { 3, 6 }, { 0, 0 }, false, row(1, 0), 90, 0, row(0, 1),
            { 1.5, 31.5 + 41 + 91 + 41 + 30 } },
        { "a column left of the view grows", { 8 }, { 250, 0 }, true, row(0, 0), 160, 3, row(0, 0),
            { 1.5 + 160.5 + 101 + 101 - 250, 1.5 } },
        { "a row above the view grows", { 30 }, { 0, 200 }, false, row(0, 0), 90, 0, row(6, 0),
            { 1.5, 1.5 + 91 + 5 * 41 - 200 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_widths.clear();
        m_heights.clear();
        auto grid = sizedGrid(10, c.rows);
        grid->setContentOffset(c.offset);
        ASSERT_TRUE(problems(grid).empty()) << problems(grid).front();
        if (c.column) {
            m_widths[c.line.index] = c.size;
            grid->reloadColsAtIndices(Value::array({ Value(c.line.index) }));
        } else {
            m_heights[{ c.line.index, c.line.section }] = c.size;
            grid->reloadRows(Value::array({ NSValue_LGridRow::valueWithRow(c.line) }));
        }
        auto wrong = problems(grid);
        EXPECT_TRUE(wrong.empty()) << wrong.front();
        auto cell = grid->visibleCellAtColAndRow(c.probeColumn, c.probeRow);
        EXPECT_TRUE(cell && cell->superview() && !cell->isHidden());
        if (cell && cell->superview()) {
            CGRect probe = windowFrameOf(grid, c.probeColumn, c.probeRow);
            EXPECT_FLOAT_EQ(probe.origin.x, c.probeAt.x);
            EXPECT_FLOAT_EQ(probe.origin.y, c.probeAt.y);
        }
        TearDown();
        SetUp();
    }
}

// The client changes the size of one row or column and redraws that line (restyling its cells
// without asking for new ones): its cells take the new size and every loaded line after it
// moves by the change, as after a reload of the line.
TEST_F(LatticeGridReloadTest, RedrawingALineAfterItsSizeChangedMovesEveryLoadedLineAfterIt)
{
    struct Case {
        const char* name;
        std::vector<int32_t> rows;
        bool column;
        LGridRow line; // a column index is held in the index
        double size;
    };
    const Case cases[] = {
        { "a column grows", { 8 }, true, row(1, 0), 160 },
        { "a column shrinks and the next one comes into sight", { 8 }, true, row(1, 0), 30 },
        { "a row grows", { 8 }, false, row(2, 0), 90 },
        { "a row shrinks and the next section moves", { 3, 6 }, false, row(1, 0), 12 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_widths.clear();
        m_heights.clear();
        auto grid = sizedGrid(10, c.rows);
        ASSERT_TRUE(problems(grid).empty()) << problems(grid).front();
        if (c.column) {
            m_widths[c.line.index] = c.size;
            grid->redrawColsAtIndices(Value::array({ Value(c.line.index) }));
        } else {
            m_heights[{ c.line.index, c.line.section }] = c.size;
            grid->redrawRows(Value::array({ NSValue_LGridRow::valueWithRow(c.line) }));
        }
        auto wrong = problems(grid);
        EXPECT_TRUE(wrong.empty()) << wrong.front();
        TearDown();
        SetUp();
    }
}

// Reloading the placeholder row of an empty section loads its placeholder cells again.
TEST_F(LatticeGridReloadTest, ReloadingThePlaceholderRowOfAnEmptySectionKeepsItsCells)
{
    auto grid = sizedGrid(3, { 2, 0, 3 });
    ASSERT_TRUE(problems(grid).empty()) << problems(grid).front();
    grid->reloadRows(Value::array({ NSValue_LGridRow::valueWithRow(row(0, 1)) }));
    auto wrong = problems(grid);
    EXPECT_TRUE(wrong.empty()) << wrong.front();
    auto placeholder = grid->loadAndRetrieveCellAtColAtRow(1, row(0, 1));
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->reuseIdentifier(), "NIL");
    EXPECT_TRUE(placeholder->superview());
}

// A row of a section the grid has never shown (jumped over, so its rows were only summed) changes
// its height and is reloaded: the sections below move by the change.
TEST_F(LatticeGridReloadTest, ReloadingARowOfASectionNeverShownMovesTheSectionsBelow)
{
    auto grid = sizedGrid(4, { 3, 40, 20 });
    grid->setContentOffset(CGPointMake(0, grid->contentSize().height - 300));
    ASSERT_TRUE(problems(grid).empty()) << problems(grid).front();
    for (double height : { 90.0, 12.0 }) {
        m_heights[{ 5, 1 }] = height;
        grid->reloadRows(Value::array({ NSValue_LGridRow::valueWithRow(row(5, 1)) }));
        auto wrong = problems(grid);
        EXPECT_TRUE(wrong.empty()) << height << ": " << wrong.front();
    }
}

// A client that reloads from inside the grid's reload, as it is asked a column's style or a
// cell: the grid finishes the reload it is in, then runs the client's, and both end with every
// cell that fits on screen once, where it belongs. (Run from the middle of the first, the
// client's reload left the first one loading into a window it had rebuilt, for ever.)
TEST_F(LatticeGridTest, AClientReloadFromInsideAReloadRunsWhenThatOneEnds)
{
    for (bool fromACell : { false, true }) {
        SCOPED_TRACE(fromACell ? "asked a cell" : "asked a column's style");
        StepWatchdog watchdog(std::chrono::seconds(20));
        auto client = FakeGridClient::make(4, { 12, 3 });
        client->implemented.insert(LGridSelector::latticeGridStyleForColAtIndex);
        auto grid = makeGrid(client, CGRectMake(0, 0, 320, 400));
        grid->layoutIfNeeded();
        bool reloadInside = true;
        std::optional<bool> reloadingAfterTheClientsReload;
        auto reloadOnce = [&] {
            if (!reloadInside)
                return;
            reloadInside = false;
            grid->reload();
            reloadingAfterTheClientsReload = grid->reloadProgress().reloading();
        };
        client->colStyle = [&](int32_t) -> Ref<LGridColRowStyle> {
            if (!fromACell)
                reloadOnce();
            return nullptr;
        };
        client->makeCell = [&](const Ref<LatticeGrid>&, const Ref<LGridCoord>&) -> Ref<LGridCell> {
            if (fromACell)
                reloadOnce();
            return LGridCell::initWithReuseIdentifier("Cell");
        };
        watchdog.enter(0, 1, fromACell ? "a client reload from a cell" : "a client reload from a column's style");
        client->calls.clear();
        grid->reload();
        ASSERT_TRUE(reloadingAfterTheClientsReload);
        EXPECT_TRUE(*reloadingAfterTheClientsReload) << "the reload it was asked from still runs";
        EXPECT_FALSE(grid->reloadProgress().reloading());
        EXPECT_EQ(client->callsStartingWith("numberOfCols").size(), 2u) << "both reloads asked for the data";
        auto wrong = gridWindowProblems(
            grid, client, [](int32_t) { return 100.0; }, [](LGridRow) { return 40.0; });
        EXPECT_TRUE(wrong.empty()) << wrong.front();
        TearDown();
        SetUp();
    }
}

// After a client reload the rows are measured again only while nothing else moves the content or
// holds the client's answers back: a finger on the grid or a section's animation puts the steps
// off, without a question to the client, and they run once it is over. The rows in sight keep
// their place on screen though every row above them grew, and every row ends where its height
// puts it. Three sections of 4,000 rows, scrolled into the last.
TEST_F(LatticeGridReloadTest, RowsAreMeasuredAgainOnlyWhileNothingElseMovesTheContent)
{
    struct Case {
        const char* name;
        // Starts what holds the steps off; answers what ends it.
        std::function<std::function<void()>(const Ref<LatticeGrid>&)> hold;
        // Whether it leaves the content where it was (a collapse above the view moves it).
        bool keepsContent;
    };
    const Case cases[] = {
        { "a finger on the grid",
            [](const Ref<LatticeGrid>&) -> std::function<void()> {
                auto finger = std::make_shared<TouchSynthesis::Finger>(CGPointMake(200, 150));
                return [finger] { finger->lift(); };
            },
            true },
        { "a section collapsing",
            [](const Ref<LatticeGrid>& grid) -> std::function<void()> {
                grid->setSectionAtIndexAsCollapsed(0, true);
                return [] {};
            },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_heights.clear();
        auto grid = sizedGrid(5, { 4000, 4000, 4000 });
        grid->setContentOffset(CGPointMake(0, static_cast<float>(grid->topOfSection(2)) + 41 * 100));
        for (int32_t s = 0; s < 2; ++s) {
            for (int32_t i = 0; i < 4000; ++i)
                m_heights[{ i, s }] = 50;
        }
        grid->reload();
        ASSERT_TRUE(grid->remeasuringRows());
        LGridRow shown = grid->visibleRows().front();
        auto onScreen = [&] {
            auto cell = grid->visibleCellAtColAndRow(0, shown);
            return cell ? cell->frame().origin.y - grid->contentOffset().y : -1000.0f;
        };
        float before = onScreen();

        auto release = c.hold(grid);
        m_client->calls.clear();
        m_clock.advance(0.05);
        drainAll();
        EXPECT_TRUE(grid->remeasuringRows());
        // No run of rows was measured: the rows asked for are those a pass over the window loads.
        EXPECT_LE(m_client->callsStartingWith("rowStyle").size(), 20u);
        release();
        m_clock.advance(1);
        drainAll();
        EXPECT_FALSE(grid->remeasuringRows());
        if (c.keepsContent) {
            EXPECT_FLOAT_EQ(onScreen(), before);
        }
        for (const auto& problem : problems(grid))
            ADD_FAILURE() << problem;
        TearDown();
        SetUp();
    }
}

// A grid whose rows wait to be measured again after a client reload: five sections of 2,000 rows,
// scrolled into the last, where the rows of the first four change height under the reload. The
// reload measures the first two sections and the start of the third; the fourth, never in sight,
// waits whole, standing at the sum its rows had until something makes it, which measures its rows.
class LatticeGridWaitingRowsTest : public LatticeGridReloadTest {
protected:
    static constexpr int32_t kRows = 2000;

    Ref<LatticeGrid> gridWithRowsWaiting(double newHeight)
    {
        m_heights.clear();
        auto grid = sizedGrid(5, std::vector<int32_t>(5, kRows));
        grid->setContentOffset(CGPointMake(0, static_cast<float>(grid->topOfSection(4)) + 41 * 500));
        for (int32_t s = 1; s < 4; ++s)
            EXPECT_FALSE(LatticeGridTestSeam::manager(grid)->existingSectionAtIndex(s))
                << "section " << s << " was made";
        for (int32_t s = 0; s < 4; ++s) {
            for (int32_t i = 0; i < kRows; ++i)
                m_heights[{ i, s }] = newHeight;
        }
        grid->reload();
        EXPECT_TRUE(grid->remeasuringRows());
        return grid;
    }
    // Where a row starts in the content, as the window places rows it anchors.
    static double lineStart(const Ref<LatticeGrid>& grid, LGridRow r)
    {
        return grid->widthOfLeftBorder() + grid->headerHeightOfSection(0)
            + grid->distanceFromRowToRow(LGridRowMake(0, 0), r);
    }
    GridGeometry measuredWhole() const
    {
        return GridGeometry::of(std::vector<double>(5, 100.0), m_client->rowsPerSection, std::vector<bool>(5, false),
            [this](LGridRow r) { return rowSize(r); });
    }
    // Every row in sight stands where the geometry says it starts, and the geometry finds it there.
    static std::vector<std::string> cellsInSightProblems(const Ref<LatticeGrid>& grid)
    {
        std::vector<std::string> found;
        for (LGridRow r : grid->visibleRows()) {
            auto cell = grid->visibleCellAtColAndRow(grid->visibleColumnIndexes().front(), r);
            if (!cell)
                continue;
            std::string name = "row " + std::to_string(r.index) + " of section " + std::to_string(r.section);
            double y = cell->frame().origin.y;
            if (std::abs(lineStart(grid, r) - y) > 0.01)
                found.push_back(name + " stands at " + std::to_string(y) + ", the geometry starts it at "
                    + std::to_string(lineStart(grid, r)));
            if (grid->rowAtContentY(static_cast<float>(y + 1)) != r)
                found.push_back(name + " is not the row found at its own top");
            if (grid->sectionAtContentY(y + 1) != r.section)
                found.push_back(name + " is not in the section found at its own top");
        }
        return found;
    }
};

// Asked while rows wait, each question about the rows' geometry gives the answer it gives when
// asked again at once: making the sections it reads (which measures their waiting rows) does not
// change what it answered, whichever sections were made before. A row found at a height starts
// at or above it and ends below it.
TEST_F(LatticeGridWaitingRowsTest, EachGeometryQuestionWhileRowsWaitAnswersAsItDoesWhenAskedAgain)
{
    // A question, put together on the grid as the reload left it (a height is taken from the
    // geometry once, before anything is asked).
    using Ask = std::function<std::string()>;
    struct Question {
        const char* name;
        std::function<Ask(const Ref<LatticeGrid>&)> pose;
    };
    auto text = [](LGridRow r) { return "{" + std::to_string(r.index) + "," + std::to_string(r.section) + "}"; };
    // The row at a height `part` of the way down the band section `s` stands at.
    auto rowPartWay = [text](int32_t s, double part) {
        return [=](const Ref<LatticeGrid>& g) -> Ask {
            auto y = static_cast<float>(g->topOfSection(s) + part * (g->topOfSection(s + 1) - g->topOfSection(s)));
            return [=] { return text(g->rowAtContentY(y)); };
        };
    };
    auto distance = [](LGridRow from, LGridRow to) {
        return [=](const Ref<LatticeGrid>& g) -> Ask {
            return [=] { return std::to_string(g->distanceFromRowToRow(from, to)); };
        };
    };
    auto start = [](LGridRow r) {
        return [=](const Ref<LatticeGrid>& g) -> Ask { return [=] { return std::to_string(lineStart(g, r)); }; };
    };
    const Question questions[] = {
        { "the row at the waiting section's top", rowPartWay(3, 0.01) },
        { "the row 90% down the waiting section", rowPartWay(3, 0.9) },
        { "the row 90% down the section measured partway", rowPartWay(2, 0.9) },
        { "the section 90% down the waiting section",
            [](const Ref<LatticeGrid>& g) -> Ask {
                double y = g->topOfSection(3) + 0.9 * (g->topOfSection(4) - g->topOfSection(3));
                return [=] { return std::to_string(g->sectionAtContentY(y)); };
            } },
        { "from a waiting row to a row in sight", distance(row(5, 3), row(510, 4)) },
        { "from a row of the section measured partway to a row in sight", distance(row(1500, 2), row(510, 4)) },
        { "from the first row to a waiting row", distance(row(0, 0), row(1500, 3)) },
        { "where a row in sight starts", start(row(510, 4)) },
        { "where a waiting row starts", start(row(1500, 3)) },
    };
    for (double height : { 30.0, 50.0 }) {
        for (const Question& q : questions) {
            SCOPED_TRACE(std::string(q.name) + (height < 40 ? ", rows shrink" : ", rows grow"));
            auto grid = gridWithRowsWaiting(height);
            Ask ask = q.pose(grid);
            std::string first = ask();
            EXPECT_EQ(first, ask());
            // A row found at a height starts at or above it and ends below it.
            for (double part : { 0.01, 0.5, 0.9 }) {
                auto y = static_cast<float>(
                    grid->topOfSection(3) + part * (grid->topOfSection(4) - grid->topOfSection(3)));
                LGridRow found = grid->rowAtContentY(y);
                double top = lineStart(grid, found);
                EXPECT_LE(top, y) << text(found);
                EXPECT_GT(top + grid->rowStyleSizeForRow(found), y) << text(found);
            }
            TearDown();
            SetUp();
        }
    }
}

// While rows wait, the cells in sight stand where the geometry starts their rows after the
// reload and after each step, and across each step they keep their place on screen. A scroll up
// into the waiting section measures its rows as it comes in sight, which moves where the geometry
// starts the rows after it, while the window places the rows it gains against those it holds:
// the layout pass or the step that follows keeps the rows in sight where they stand. Once the
// steps end, every question about the geometry answers as for a grid measured whole.
TEST_F(LatticeGridWaitingRowsTest, TheGeometryAgreesWithTheCellsInSightWhileRowsWaitAndWithTheRowsOnceMeasured)
{
    for (bool layoutPass : { true, false }) {
        for (double height : { 30.0, 50.0 }) {
            SCOPED_TRACE(std::string(height < 40 ? "rows shrink" : "rows grow")
                + (layoutPass ? ", a layout pass after the scroll" : ", the steps after the scroll"));
            auto grid = gridWithRowsWaiting(height);
            for (const auto& problem : cellsInSightProblems(grid))
                ADD_FAILURE() << "after the reload: " << problem;
            // Up from the last section's top into the waiting one, a screen at a time.
            grid->setContentOffset(CGPointMake(0, static_cast<float>(grid->topOfSection(4)) + 100));
            for (int32_t screen = 0; screen < 3; ++screen)
                grid->setContentOffset(CGPointMake(0, grid->contentOffset().y - 250));
            ASSERT_TRUE(LatticeGridTestSeam::manager(grid)->existingSectionAtIndex(3));
            // A row in the middle of the view (the window's first may be a spare one above it).
            auto middle = [&] { return grid->visibleRows()[grid->visibleRows().size() / 2]; };
            LGridRow shown = middle();
            auto onScreen = [&] {
                auto cell = grid->visibleCellAtColAndRow(0, shown);
                return cell ? cell->frame().origin.y - grid->contentOffset().y : -1000.0f;
            };
            if (layoutPass) {
                float before = onScreen();
                grid->setNeedsLayout();
                grid->layoutIfNeeded();
                EXPECT_FLOAT_EQ(onScreen(), before) << "across the layout pass";
                for (const auto& problem : cellsInSightProblems(grid))
                    ADD_FAILURE() << "after the layout pass: " << problem;
            }
            for (int32_t frame = 0; frame < 10 && grid->remeasuringRows(); ++frame) {
                shown = middle();
                float before = onScreen();
                m_clock.advance(LatticeGrid::kRemeasuringInterval);
                drainAll();
                EXPECT_FLOAT_EQ(onScreen(), before) << "across step " << frame;
                for (const auto& problem : cellsInSightProblems(grid))
                    ADD_FAILURE() << "after step " << frame << ": " << problem;
            }
            ASSERT_FALSE(grid->remeasuringRows());
            for (const auto& problem : problems(grid))
                ADD_FAILURE() << problem;
            GridGeometry whole = measuredWhole();
            EXPECT_FLOAT_EQ(grid->contentSize().height, static_cast<float>(whole.contentHeight));
            for (int32_t s = 0; s < 5; ++s) {
                for (int32_t i : { 0, 1, 999, 1998, 1999 }) {
                    LGridRow r = row(i, s);
                    EXPECT_NEAR(lineStart(grid, r), whole.top(r), 0.01) << i << "," << s;
                    EXPECT_EQ(grid->rowAtContentY(static_cast<float>(whole.top(r) + 1)), r) << i << "," << s;
                    EXPECT_EQ(grid->sectionAtContentY(whole.top(r) + 1), s) << i << "," << s;
                    EXPECT_NEAR(grid->distanceFromRowToRow(row(3, 0), r),
                        std::max(0.0, whole.top(r) - whole.top(row(3, 0))), 0.05)
                        << i << "," << s;
                }
            }
            TearDown();
            SetUp();
        }
    }
}
