#include "grid/tests/GridReorderingSupport.h"

using TouchSynthesis::Finger;

// A column dragged from a frozen row's cell over a grid of two sections scrolled far down,
// with rows made taller after the first layout: when the drag ends every cell is where the
// geometry puts it (the dragged column back in its place, not drawn over its neighbour), with
// the drag started on that band or on a scrolled row, one way or the other.
TEST_F(LatticeGridReorderingTest, AColumnDragOverTheFrozenRowBandLeavesEveryCellInPlace)
{
    struct Case {
        const char* name;
        LGridRow pressed; // the row whose centre is pressed in column 1
        CGFloat dx, dy;
    };
    const std::vector<Case> cases {
        { "down, over the band", row(38, 0), 0, 79 },
        { "down and right, over the band", row(38, 0), 30, 79 },
        { "sideways on a scrolled row", row(40, 0), 60, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = FakeGridClient::make(3, { 52, 31 });
        client->implemented.insert(LGridSelector::numberOfSectionsInLatticeGrid);
        auto grid = reorderGrid(client);
        grid->setDefaultRowStyle(LGridColRowStyle::styleWithSizeWithCellStyle(65, nullptr));
        grid->setNumberOfFrozenRows(1);
        grid->setNumberOfFrozenColumns(1);
        grid->setNeedsLayout();
        grid->layoutIfNeeded();
        grid->setContentOffset(CGPointMake(0, 2556));
        auto sizes = [](int32_t) { return 100.0; };
        auto heights = [](LGridRow) { return 65.0; };
        ASSERT_TRUE(gridWindowProblems(grid, client, sizes, heights).empty());
        // The centre of the pressed row's cell, computed from the geometry (the band may cover it).
        CGRect band = windowFrameOf(grid, 1, row(0, 0));
        double top = 1.5 + 30 + 66.0 * c.pressed.index - 2556;
        CGPoint at = CGPointMake(band.origin.x + band.size.width / 2, top + 33);
        {
            Finger finger(at);
            finger.hold(0.6);
            finger.moveBy(c.dx, c.dy, 4, 0.05);
            finger.lift();
        }
        m_clock.advance(2);
        drainAll();
        EXPECT_FALSE(grid->reordering());
        auto wrong = gridWindowProblems(grid, client, sizes, heights);
        EXPECT_TRUE(wrong.empty()) << wrong.front();
        TearDown();
        SetUp();
    }
}

// The last row and the first and last columns have no grid line on their outer edge, so they are
// half a line narrower than the others: dragged into the middle, or a neighbour dragged past
// them, every row and column ends where the geometry of its new place puts it, with its size.
TEST_F(LatticeGridReorderingTest, ADraggedEdgeLineTakesTheSizeOfItsNewPlace)
{
    struct Case {
        const char* name;
        int32_t column;
        LGridRow pressed;
        CGFloat dx, dy;
        const char* switched;
    };
    const std::vector<Case> cases {
        { "the last row up", 1, row(7, 0), 0, -30, "rowSwitched 7,0 with 6,0" },
        { "a row down into the last place", 1, row(6, 0), 0, 30, "rowSwitched 6,0 with 7,0" },
        { "the first column right", 0, row(2, 0), 70, 0, "colSwitched 0 with 1" },
        { "the last column left", 2, row(2, 0), -70, 0, "colSwitched 2 with 1" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = FakeGridClient::make(3, { 8 });
        auto grid = reorderGrid(client);
        {
            // A first clear move decides the direction; the cell follows the finger from there.
            Finger finger(centreOf(grid, c.column, c.pressed));
            finger.hold(0.6);
            decideTheDirection(finger, c.dx, c.dy);
            finger.moveBy(c.dx, c.dy, 3, 0.05);
            finger.lift();
        }
        m_clock.advance(2);
        drainAll();
        auto switched = client->callsStartingWith(c.dy != 0 ? "rowSwitched" : "colSwitched");
        EXPECT_EQ(switched, (std::vector<std::string> { c.switched }));
        auto wrong = windowProblems(grid, client);
        EXPECT_TRUE(wrong.empty()) << wrong.front();
        TearDown();
        SetUp();
    }
}

// A column whose cells were loaded outside the window (the frozen column 0 of a grid scrolled
// sideways, unfrozen; a neighbour a drag looked at) leaves with the window's other lines: a
// column dragged afterwards switches its own cells with its neighbour's, so every cell keeps the
// text of the place it moves to.
TEST_F(LatticeGridReorderingTest, AColumnDraggedAfterColumnsLeftTheWindowMovesItsOwnCells)
{
    auto client = textClient(20, { 12 });
    auto grid = reorderGrid(client, 1);
    grid->setFrame(CGRectMake(0, 0, 400, 300));
    grid->setNumberOfFrozenColumns(1);
    grid->setNeedsLayout();
    grid->layoutIfNeeded();
    grid->setContentOffset(CGPointMake(479, 0));
    grid->setNumberOfFrozenColumns(0);
    grid->setNeedsLayout();
    grid->layoutIfNeeded();
    auto dragged = grid->loadAndRetrieveCellAtColAtRow(6, row(2, 0));
    auto neighbour = grid->loadAndRetrieveCellAtColAtRow(7, row(2, 0));
    {
        Finger finger(centreOf(grid, 6, row(2, 0)));
        finger.hold(0.6);
        finger.moveBy(12, 0);
        finger.moveBy(60, 0, 3, 0.05);
        EXPECT_EQ(client->callsStartingWith("colSwitched"), (std::vector<std::string> { "colSwitched 6 with 7" }));
        EXPECT_EQ(dragged->gridCoord()->column(), 7);
        EXPECT_EQ(neighbour->gridCoord()->column(), 6);
        finger.lift();
    }
    m_clock.advance(2);
    drainAll();
    EXPECT_THAT(wrongTexts(grid), testing::IsEmpty());
    auto wrong = windowProblems(grid, client);
    EXPECT_THAT(wrong, testing::IsEmpty());
}

// The client's data changes and it reloads while a finger holds a row or a column: the grid
// cannot tell which of the new lines the finger holds, so the drag ends there. From the reload
// on, with the finger still down, moving and lifting, every cell is where the geometry of the
// new data puts it, once, with the text of its place.
TEST_F(LatticeGridReorderingTest, AReloadWhileAFingerHoldsALineLeavesEveryCellInItsPlace)
{
    struct Case {
        const char* name;
        int32_t rows;
        int32_t pressed;
        int32_t directions;
        CGFloat dx, dy;
        std::function<void(FakeGridClient&)> change;
    };
    const std::vector<Case> cases {
        { "a row arrives at the top", 12, 2, 2, 0, -3.5,
            [this](FakeGridClient& client) {
                m_rowIds[0].insert(m_rowIds[0].begin(), 1000);
                client.rowsPerSection = { 13 };
            } },
        { "the first row leaves", 12, 2, 2, 0, 14,
            [this](FakeGridClient& client) {
                m_rowIds[0].erase(m_rowIds[0].begin());
                client.rowsPerSection = { 11 };
            } },
        { "nothing changes", 12, 2, 2, 0, 30, [](FakeGridClient&) {} },
        { "a column arrives at the left", 12, 2, 1, 14, 0,
            [this](FakeGridClient& client) {
                m_columnIds.insert(m_columnIds.begin(), 1001);
                client.columns = 3;
            } },
        // The switch scrolls to reveal the row below; the data ends sooner than that scroll.
        { "the last rows leave while a switch scrolls", 30, 11, 2, 0, 30,
            [this](FakeGridClient& client) {
                m_rowIds[0].resize(13);
                client.rowsPerSection = { 13 };
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = textClient(2, { c.rows });
        auto grid = reorderGrid(client, c.directions);
        grid->setFrame(CGRectMake(0, 0, 400, 500));
        grid->setNeedsLayout();
        grid->layoutIfNeeded();
        auto check = [&](const char* when) {
            SCOPED_TRACE(when);
            expectEveryCellInPlace(grid, client);
        };
        {
            Finger finger(centreOf(grid, 0, row(c.pressed, 0)));
            finger.hold(0.6);
            finger.moveBy(c.dx, c.dy);
            ASSERT_TRUE(grid->userDragging());
            c.change(*client);
            grid->reload();
            m_clock.advance(0.5);
            check("after the reload");
            finger.moveBy(c.dx, c.dy);
            m_clock.advance(0.5);
            check("after the next move");
            finger.lift();
        }
        m_clock.advance(2);
        drainAll();
        check("after the lift");
        EXPECT_FALSE(grid->reordering());
        TearDown();
        SetUp();
    }
}

// A row dragged onto a collapsed section's header and held there: the section expands under
// the finger and shows the cells of all its rows that fit, each where the geometry puts it,
// with the text of its place; the dragged row alone follows the finger until the lift.
TEST_F(LatticeGridReorderingTest, ASectionExpandedUnderADraggedRowShowsItsRows)
{
    struct Case {
        const char* name;
        std::vector<int32_t> rows;
        int32_t collapsed;
        LGridRow pressed;
    };
    const std::vector<Case> cases {
        { "the section above", { 6, 3 }, 0, row(0, 1) },
        { "the section below", { 3, 8, 2 }, 1, row(2, 0) },
        { "a long section below", { 3, 30, 4 }, 1, row(2, 0) },
        { "a long section above", { 30, 3 }, 0, row(0, 1) },
        { "a section above longer than the grid can show at once", { 157, 1 }, 0, row(0, 1) },
        { "a section below the grid's end", { 9, 20, 3 }, 1, row(8, 0) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = textClient(2, c.rows);
        auto grid = gridWithACollapsedSection(client, c.collapsed);
        ASSERT_TRUE(grid->sectionAtIndexIsCollapsed(static_cast<uint32_t>(c.collapsed)));
        auto header = LatticeGridTestSeam::manager(grid)->sectionAtIndex(c.collapsed)->header();
        {
            Finger finger(centreOf(grid, 1, c.pressed));
            dragRowOntoHeader(finger, grid, c.pressed, header);
            ASSERT_EQ(grid->lineDrag().sectionWaitingForExpand(), c.collapsed);
            finger.hold(2);
            drainAll();
            ASSERT_FALSE(grid->sectionAtIndexIsCollapsed(static_cast<uint32_t>(c.collapsed)));
            EXPECT_THAT(problemsBesidesTheHeldLine(grid, client), testing::IsEmpty());
            finger.lift();
        }
        expectEveryCellInPlaceAfterTheLift(grid, client);
        TearDown();
        SetUp();
    }
}

// The client scrolls while a finger drags a column or a row: the held line stays loaded under
// the finger, and every other cell that fits is on screen once, where the geometry puts it,
// with the text of its place, while the finger is down and after the lift.
TEST_F(LatticeGridReorderingTest, AScrollWhileAFingerDragsALineLeavesEveryCellInItsPlace)
{
    struct Case {
        const char* name;
        int32_t directions;
        int32_t column;
        LGridRow pressed;
        CGFloat dx, dy;
        CGPoint start, scrollBy;
    };
    const std::vector<Case> cases {
        { "a column dragged right, the grid scrolls right", 1, 10, row(26, 1), 90, 0, CGPointMake(680, 2266),
            CGPointMake(60, 0) },
        { "a column dragged left, the grid scrolls right past it", 1, 4, row(2, 0), -40, 0, CGPointMake(300, 0),
            CGPointMake(260, 0) },
        { "a row dragged up, the grid scrolls down past it", 2, 1, row(3, 0), 0, -30, CGPointMake(0, 40),
            CGPointMake(0, 300) },
        { "a column dragged left, the grid scrolls down", 1, 4, row(2, 0), -60, 0, CGPointMake(300, 0),
            CGPointMake(0, 200) },
        { "a row dragged down, the grid scrolls right", 2, 3, row(2, 0), 0, 40, CGPointMake(0, 0),
            CGPointMake(250, 0) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = textClient(20, { 30, 30, 30 });
        client->implemented.insert(LGridSelector::numberOfSectionsInLatticeGrid);
        auto grid = reorderGrid(client, c.directions);
        grid->setFrame(CGRectMake(0, 0, 400, 300));
        grid->setNeedsLayout();
        grid->layoutIfNeeded();
        grid->setContentOffset(c.start);
        ASSERT_THAT(windowProblems(grid, client), testing::IsEmpty());
        {
            Finger finger(centreOf(grid, c.column, c.pressed));
            finger.hold(0.6);
            decideTheDirection(finger, c.dx, c.dy);
            finger.moveBy(c.dx, c.dy, 2, 0.05);
            ASSERT_TRUE(grid->userDragging());
            CGPoint at = grid->contentOffset();
            grid->setContentOffset(CGPointMake(at.x + c.scrollBy.x, at.y + c.scrollBy.y));
            m_clock.advance(0.5);
            drainAll();
            EXPECT_THAT(problemsBesidesTheHeldLine(grid, client), testing::IsEmpty());
            auto held = grid->draggingIndex();
            EXPECT_TRUE(grid->visibleCellAtColAndRow(held->column(), held->row())) << "the held cell is gone";
            finger.moveBy(c.dx, c.dy, 2, 0.05);
            m_clock.advance(0.5);
            drainAll();
            EXPECT_THAT(problemsBesidesTheHeldLine(grid, client), testing::IsEmpty()) << "after the next move";
            finger.lift();
        }
        expectEveryCellInPlaceAfterTheLift(grid, client);
        TearDown();
        SetUp();
    }
}

// A column dragged past its neighbour above an empty section: the cell of the section's
// placeholder row in the dragged column, which no finger carries, goes to the column's new place,
// so that the columns the client's scroll then brings in beside it stand in their places too. The
// drag, asked whether it holds that cell, says no.
TEST_F(LatticeGridReorderingTest, AColumnDraggedAboveAnEmptySectionMovesItsPlaceholderCell)
{
    auto client = textClient(20, { 3, 0 });
    client->implemented.insert(LGridSelector::numberOfSectionsInLatticeGrid);
    auto grid = reorderGrid(client, 1);
    grid->setFrame(CGRectMake(0, 0, 400, 300));
    grid->setNeedsLayout();
    grid->layoutIfNeeded();
    ASSERT_THAT(windowProblems(grid, client), testing::IsEmpty());
    {
        Finger finger(centreOf(grid, 2, row(1, 0)));
        finger.hold(0.6);
        decideTheDirection(finger, 90, 0);
        finger.moveBy(90, 0, 2, 0.05);
        ASSERT_TRUE(grid->userDragging());
        ASSERT_EQ(grid->draggingIndex()->column(), 3);
        // The drag holds no cell of the placeholder row: the dragged column's cell there stands
        // at the column's new place as soon as the switch is done, neither under the finger nor
        // where the column was, and stays there as the client's scroll brings columns in.
        auto placeholder = grid->loadAndRetrieveCellAtColAtRow(3, row(0, 1));
        ASSERT_TRUE(placeholder);
        EXPECT_FALSE(grid->cellIsHeld(3, row(0, 1)));
        EXPECT_NEAR(placeholder->frame().origin.x, grid->xPosOfCell(placeholder), 0.5) << "after the switch";
        grid->setContentOffset(CGPointMake(250, 0));
        m_clock.advance(0.5);
        drainAll();
        EXPECT_THAT(problemsBesidesTheHeldLine(grid, client), testing::IsEmpty());
        placeholder = grid->loadAndRetrieveCellAtColAtRow(3, row(0, 1));
        ASSERT_TRUE(placeholder);
        EXPECT_NEAR(placeholder->frame().origin.x, grid->xPosOfCell(placeholder), 0.5) << "after the scroll";
        finger.lift();
    }
    expectEveryCellInPlaceAfterTheLift(grid, client);
}

// A finger lifted while its row hovers over a collapsed section's header, before the expansion
// or while it runs: the drag ends there, no row is switched after the lift, and every cell is
// in its place once the grid has settled.
TEST_F(LatticeGridReorderingTest, ALiftDuringAHoverOverACollapsedHeaderEndsTheDrag)
{
    struct Case {
        const char* name;
        double hover;
        bool expanded;
    };
    const std::vector<Case> cases {
        { "lifted before the expansion", 0.5, false },
        { "lifted while the section expands", 1.1, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = textClient(2, { 9, 3 });
        auto grid = gridWithACollapsedSection(client, 0);
        auto header = LatticeGridTestSeam::manager(grid)->sectionAtIndex(0)->header();
        {
            Finger finger(centreOf(grid, 1, row(0, 1)));
            dragRowOntoHeader(finger, grid, row(0, 1), header);
            ASSERT_EQ(grid->lineDrag().sectionWaitingForExpand(), 0);
            finger.hold(c.hover);
            finger.lift();
        }
        m_clock.advance(2);
        drainAll();
        EXPECT_EQ(grid->sectionAtIndexIsCollapsed(0), !c.expanded);
        EXPECT_THAT(client->callsStartingWith("rowSwitched"), testing::IsEmpty());
        EXPECT_FALSE(grid->reordering());
        EXPECT_FALSE(grid->userDragging());
        EXPECT_EQ(grid->lineDrag().sectionWaitingForExpand(), -1);
        expectEveryCellInPlaceAfterTheLift(grid, client);
        TearDown();
        SetUp();
    }
}

// The table's row for a held row's hover expansion ending (a row held over a collapsed
// section's header expands it), one case for each interaction it meets: the section animation
// has laid the grid out at its end and the grid takes touches again; the drag goes on, the held
// row walked into the section under the finger; an edit begun before the press has already
// ended (the press ended it); an offset the client set during the expansion stays, the window
// laid out for it. (No column resize can be in progress while a finger holds a row.)
TEST_F(LatticeGridReorderingTest, AHeldRowsHoverExpansionEndingMeetsEachInteractionAsTheTableSays)
{
    struct Case {
        const char* state;
        std::function<void(const Ref<LatticeGrid>&)> before;
        std::function<void(const Ref<LatticeGrid>&)> during;
        std::function<void(const Ref<LatticeGrid>&, const Ref<FakeGridClient>&)> check;
    };
    auto nothing = [](const Ref<LatticeGrid>&) {};
    const std::vector<Case> cases = {
        { "section animation", nothing, nothing,
            [](const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>&) {
                EXPECT_FALSE(grid->aSectionIsCollapsing());
                EXPECT_FALSE(grid->sectionAtIndexIsCollapsed(0));
                EXPECT_TRUE(grid->liquidLayer()->isUserInteractionEnabled());
            } },
        { "line drag", nothing, nothing,
            [this](const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>& client) {
                EXPECT_TRUE(grid->lineDrag().userDragging());
                EXPECT_EQ(grid->lineDrag().draggingIndex()->row().section, 0) << "walked into the section";
                EXPECT_THAT(problemsBesidesTheHeldLine(grid, client), testing::IsEmpty());
            } },
        { "edit",
            [](const Ref<LatticeGrid>& grid) {
                TouchSynthesis::doubleTap(centreOf(grid, 1, row(2, 1)));
                ASSERT_TRUE(grid->edit().editedCoord());
            },
            nothing,
            [](const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>& client) {
                EXPECT_FALSE(grid->edit().editedCoord());
                EXPECT_EQ(client->callsStartingWith("didFinishEditing").size(), 1u);
            } },
        { "scroll", nothing, [](const Ref<LatticeGrid>& grid) { grid->setContentOffset(CGPointMake(0, 30)); },
            [](const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>&) {
                EXPECT_EQ(grid->scrollPosition().windowOffset(), grid->contentOffset());
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        auto client = textClient(2, { 9, 3 });
        client->implemented.insert(LGridSelector::latticeGridDidFinishEditingAutoCell);
        auto grid = gridWithACollapsedSection(client, 0);
        c.before(grid);
        m_clock.advance(0.5);
        drainAll();
        auto header = LatticeGridTestSeam::manager(grid)->sectionAtIndex(0)->header();
        {
            Finger finger(centreOf(grid, 1, row(0, 1)));
            dragRowOntoHeader(finger, grid, row(0, 1), header);
            ASSERT_EQ(grid->lineDrag().sectionWaitingForExpand(), 0);
            finger.hold(1.1);
            ASSERT_TRUE(grid->aSectionIsCollapsing()) << "the section expands";
            c.during(grid);
            finger.hold(1.5);
            ASSERT_EQ(grid->lineDrag().sectionWaitingForExpand(), -1) << "the expansion ended";
            c.check(grid, client);
            finger.lift();
        }
        expectEveryCellInPlaceAfterTheLift(grid, client);
        TearDown();
        SetUp();
    }
}

// A row of section 1 held over the header of section 0, collapsed and 20 rows long: the
// expansion pushes the held row's place below the window its layout pass loads, and the window
// grows down to it a row at a time. From inside its answer for a cell of one of those rows the
// client reloads its data as it is, which ends the drag. The window grows no further (its rows
// past the view are the old drag's), no row stays shaded as held, and with the finger still down
// and after the lift every cell is in its place.
TEST_F(LatticeGridReorderingTest, AReloadWhileAHoverExpansionGrowsTheWindowToTheHeldRowStopsTheGrowth)
{
    for (LGridRow reloadAt : { row(13, 0), row(17, 0), row(19, 0) }) {
        SCOPED_TRACE("the client reloads inside its answer for a cell of row " + std::to_string(reloadAt.index));
        auto client = textClient(2, { 20, 3 });
        auto grid = gridWithACollapsedSection(client, 0);
        auto header = LatticeGridTestSeam::manager(grid)->sectionAtIndex(0)->header();
        const std::string reloadCall = "cellFor " + LGridCoord::initWithColumnWithRow(0, reloadAt)->description();
        bool reloaded = false;
        client->onCall = [&](const std::string& call) {
            if (reloaded || call != reloadCall)
                return;
            reloaded = true;
            grid->reload();
        };
        {
            Finger finger(centreOf(grid, 1, row(0, 1)));
            dragRowOntoHeader(finger, grid, row(0, 1), header);
            ASSERT_EQ(grid->lineDrag().sectionWaitingForExpand(), 0);
            finger.hold(2.5);
            ASSERT_TRUE(reloaded);
            EXPECT_FALSE(grid->sectionAtIndexIsCollapsed(0));
            EXPECT_FALSE(grid->userDragging()) << "the reload ended the drag";
            EXPECT_FALSE(grid->lineDrag().currentlyDragging());
            EXPECT_THAT(windowProblems(grid, client), testing::IsEmpty()) << "with the finger down";
            finger.lift();
        }
        expectEveryCellInPlaceAfterTheLift(grid, client);
        TearDown();
        SetUp();
    }
}

// A finger holds a row or a column and an event that leaves the drag going meets it: a switch
// past a neighbour (beside an empty section's placeholder row too), the held line's own reload,
// a layout pass, a section above it collapsing or expanding. Halfway through the section's slide
// and after it, the held line's cells stand as far from the finger as when the drag began and,
// across the drag, in step with the other cells of their lines, and every other cell is in its
// place with its place's text. A half turn ends the drag: the held
// line goes back to its place at once, the finger still down.
TEST_F(LatticeGridReorderingTest, AHeldLineStaysUnderTheFingerAndTheOthersInTheirPlacesAsEventsMeetIt)
{
    using Event = std::function<void(LatticeGrid&)>;
    struct Case {
        const char* name;
        std::vector<int32_t> rows;
        int32_t directions;
        int32_t column;
        LGridRow pressed;
        CGFloat dx, dy;
        Event before, event;
        bool ends;
    };
    Event none = [](LatticeGrid&) {};
    Event collapseFirst = [](LatticeGrid& grid) { grid.setSectionAtIndexAsCollapsed(0, true); };
    Event expandFirst = [](LatticeGrid& grid) { grid.setSectionAtIndexAsCollapsed(0, false); };
    Event reloadHeldRow = [](LatticeGrid& grid) {
        grid.reloadRows(Value::array({ NSValue_LGridRow::valueWithRow(grid.draggingIndex()->row()) }));
    };
    Event reloadHeldColumn
        = [](LatticeGrid& grid) { grid.reloadColsAtIndices(Value::array({ Value(grid.draggingIndex()->column()) })); };
    Event layoutPass = [](LatticeGrid& grid) {
        grid.setNeedsLayout();
        grid.layoutIfNeeded();
    };
    Event halfTurn = [](LatticeGrid&) {
        auto device = UIDevice::currentDevice();
        device->setOrientation(device->orientation() == UIDeviceOrientationPortraitUpsideDown
                ? UIDeviceOrientationPortrait
                : UIDeviceOrientationPortraitUpsideDown);
    };
    const std::vector<Case> cases {
        { "a row switched down", { 12 }, 2, 1, row(3, 0), 0, 30, none, none, false },
        { "a column switched right", { 12 }, 1, 1, row(3, 0), 70, 0, none, none, false },
        { "a column switched left above an empty section", { 3, 0, 4 }, 1, 2, row(1, 0), -70, 0, none, none, false },
        { "a layout pass while a row is held", { 12 }, 2, 1, row(3, 0), 0, 30, none, layoutPass, false },
        { "a layout pass while a column is held", { 12 }, 1, 1, row(3, 0), 70, 0, none, layoutPass, false },
        { "the held row reloaded after a switch", { 12 }, 2, 1, row(3, 0), 0, 30, none, reloadHeldRow, false },
        { "the held column reloaded after a switch", { 12 }, 1, 1, row(3, 0), 70, 0, none, reloadHeldColumn, false },
        { "the held column reloaded above an empty section", { 3, 0, 4 }, 1, 2, row(1, 0), 70, 0, none,
            reloadHeldColumn, false },
        { "a row held below a section that collapses", { 3, 12 }, 2, 1, row(2, 1), 0, 10, none, collapseFirst, false },
        { "a row held below a section that expands", { 3, 12 }, 2, 1, row(2, 1), 0, 10, collapseFirst, expandFirst,
            false },
        { "a column held across a section that collapses", { 3, 12 }, 1, 1, row(2, 1), 70, 0, none, collapseFirst,
            false },
        { "a half turn while a row is held", { 12 }, 2, 1, row(3, 0), 0, 30, none, halfTurn, true },
        { "a half turn while a column is held above an empty section", { 3, 0, 4 }, 1, 2, row(1, 0), 70, 0, none,
            halfTurn, true },
    };
    // Where a cell's centre stands in the window.
    auto shown
        = [](const Ref<LGridCell>& cell) { return cell->superview()->convertPointToView(cell->center(), nullptr); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = textClient(5, c.rows);
        client->implemented.insert(LGridSelector::numberOfSectionsInLatticeGrid);
        auto grid = reorderGrid(client, c.directions);
        grid->setFrame(CGRectMake(0, 0, 600, 500));
        grid->setNeedsLayout();
        grid->layoutIfNeeded();
        c.before(*grid);
        m_clock.advance(1);
        drainAll();
        ASSERT_THAT(windowProblems(grid, client), testing::IsEmpty());
        bool rows = c.directions == 2;
        Finger finger(centreOf(grid, c.column, c.pressed));
        finger.hold(0.6);
        decideTheDirection(finger, c.dx, c.dy);
        ASSERT_TRUE(grid->userDragging());
        ASSERT_EQ(grid->lineDrag().dragDecision(), static_cast<LGridLineDrag::Direction>(c.directions));
        // The held line's distance from the finger, along the drag, once the drag took hold.
        CGPoint first = shown(grid->visibleCellAtColAndRow(c.column, c.pressed));
        CGFloat gap = rows ? finger.location().y - first.y : finger.location().x - first.x;
        // Every cell of the held line the window holds, but the placeholder row of an empty section
        // (no finger carries it), that stands off the finger.
        auto offTheFinger = [&] {
            std::vector<std::string> off;
            auto held = grid->draggingIndex();
            for (int32_t column : grid->visibleColumnIndexes()) {
                for (LGridRow line : grid->visibleRows()) {
                    if (rows ? line != held->row() : column != held->column() || c.rows.at(line.section) == 0)
                        continue;
                    auto cell = grid->visibleCellAtColAndRow(column, line);
                    if (!cell || !cell->superview())
                        continue;
                    CGPoint at = shown(cell);
                    CGFloat expected = (rows ? finger.location().y : finger.location().x) - gap;
                    CGFloat along = rows ? at.y : at.x;
                    if (std::abs(along - expected) > 0.5)
                        off.push_back("the held cell " + cell->gridCoord()->description() + " stands at "
                            + std::to_string(along) + ", the finger puts it at " + std::to_string(expected));
                    // Across the drag it stands in step with its line's cells that no finger holds.
                    Ref<LGridCell> beside;
                    for (int32_t other : grid->visibleColumnIndexes()) {
                        for (LGridRow otherLine : grid->visibleRows()) {
                            if (!beside
                                && (rows ? other == column && otherLine != line : otherLine == line && other != column))
                                beside = grid->visibleCellAtColAndRow(other, otherLine);
                        }
                    }
                    if (beside && beside->superview()
                        && std::abs(rows ? at.x - shown(beside).x : at.y - shown(beside).y) > 0.5)
                        off.push_back("the held cell " + cell->gridCoord()->description() + " stands out of step with "
                            + beside->gridCoord()->description() + " across the drag");
                }
            }
            return off;
        };
        finger.moveBy(c.dx, c.dy, 2, 0.05);
        m_clock.advance(0.3);
        drainAll();
        EXPECT_THAT(offTheFinger(), testing::IsEmpty()) << "before the event";
        EXPECT_THAT(problemsBesidesTheHeldLine(grid, client), testing::IsEmpty()) << "before the event";
        c.event(*grid);
        for (const char* when : { "halfway through the event's animations", "after them" }) {
            SCOPED_TRACE(when);
            m_clock.advance(0.3);
            drainAll();
            EXPECT_EQ(grid->userDragging(), !c.ends);
            if (c.ends) {
                expectEveryCellInPlace(grid, client);
                continue;
            }
            EXPECT_THAT(offTheFinger(), testing::IsEmpty());
            // Halfway through a slide the sections below it are on their way.
            if (std::string(when) == "after them") {
                EXPECT_THAT(problemsBesidesTheHeldLine(grid, client), testing::IsEmpty());
            }
        }
        finger.lift();
        expectEveryCellInPlaceAfterTheLift(grid, client);
        TearDown();
        SetUp();
    }
}

// A row of section 1 held over the header of section 0, collapsed: the client collapses the held
// row's section under the finger, which drops the held row's style, and when the hover's
// expansion walks the row into section 0 the switch asks the client for that style again. From
// inside its answer the client reloads, its data as it was or with two rows exchanged, which ends
// the drag. Nothing of the switch runs after it: with the finger still down and after the lift
// every cell is in its place with its place's text.
TEST_F(LatticeGridReorderingTest, AReloadFromInsideTheHeldRowsStyleAskedByAHoverSwitchEndsTheDrag)
{
    for (bool changed : { false, true }) {
        SCOPED_TRACE(changed ? "the client exchanges two rows and reloads" : "the client reloads its data as it is");
        auto client = textClient(3, { 5, 6 });
        // Section 1's rows are 60 high: a style the switch took to another row would show.
        client->implemented.insert(LGridSelector::latticeGridStyleForRowAtIndexInSection);
        client->rowStyle = [](int32_t, int32_t s) {
            return LGridColRowStyle::styleWithSizeWithCellStyle(s == 1 ? 60.0f : 40.0f, nullptr);
        };
        auto grid = gridWithACollapsedSection(client, 0);
        auto problems = [&] {
            auto found = gridWindowProblems(
                grid, client, [](int32_t) { return 100.0; }, [](LGridRow r) { return r.section == 1 ? 60.0 : 40.0; });
            for (const auto& line : wrongTexts(grid))
                found.push_back(line);
            return found;
        };
        auto header = LatticeGridTestSeam::manager(grid)->sectionAtIndex(0)->header();
        bool armed = false;
        bool reloaded = false;
        client->onCall = [&](const std::string& call) {
            if (!armed || reloaded || call != "rowStyle 0,1")
                return;
            reloaded = true;
            if (changed)
                std::swap(m_rowIds[0][0], m_rowIds[0][1]);
            grid->reload();
        };
        {
            Finger finger(centreOf(grid, 1, row(0, 1)));
            dragRowOntoHeader(finger, grid, row(0, 1), header);
            ASSERT_EQ(grid->lineDrag().sectionWaitingForExpand(), 0);
            finger.hold(0.5);
            grid->setSectionAtIndexAsCollapsed(1, true);
            m_clock.advance(0.55);
            drainAll();
            armed = true;
            finger.hold(1.5);
            ASSERT_TRUE(reloaded) << "the switch asked for the held row's style";
            EXPECT_FALSE(grid->sectionAtIndexIsCollapsed(0));
            EXPECT_FALSE(grid->userDragging()) << "the reload ended the drag";
            EXPECT_THAT(problems(), testing::IsEmpty()) << "with the finger down";
            finger.lift();
        }
        m_clock.advance(2);
        drainAll();
        EXPECT_THAT(problems(), testing::IsEmpty()) << "after the lift";
        grid->setSectionAtIndexAsCollapsed(1, false);
        m_clock.advance(1);
        drainAll();
        EXPECT_THAT(problems(), testing::IsEmpty()) << "with section 1 expanded again";
        TearDown();
        SetUp();
    }
}

// The client calls back into the grid once from inside a callback of a row held over a collapsed
// header, which the hover expands, and walks the row into it: the expansion's news, its answers
// for the section's cells and styles, the held row's style, the news of the walk's switches, and
// the news of the held row's section collapsing under the finger. It reloads, collapses or expands
// a section, or collapses the section the hover expands and at once expands it again. With the
// finger still down (while the drag goes on and nothing slides) and after the lift, every cell is
// in its place with its place's text.
TEST_F(LatticeGridReorderingTest, AHoverExpansionLeavesEveryCellInPlaceWhateverTheClientDoesFromInsideItsCallbacks)
{
    struct CallBack {
        const char* name;
        std::function<void(LatticeGrid&)> run;
    };
    const std::vector<CallBack> callBacks {
        { "reloads", [](LatticeGrid& grid) { grid.reload(); } },
        { "collapses section 0", [](LatticeGrid& grid) { grid.setSectionAtIndexAsCollapsed(0, true); } },
        { "collapses section 1", [](LatticeGrid& grid) { grid.setSectionAtIndexAsCollapsed(1, true); } },
        { "expands section 0", [](LatticeGrid& grid) { grid.setSectionAtIndexAsCollapsed(0, false); } },
        { "collapses section 0 and expands it again",
            [](LatticeGrid& grid) {
                grid.setSectionAtIndexAsCollapsed(0, true);
                grid.setSectionAtIndexAsCollapsed(0, false);
            } },
    };
    for (const char* inside : { "willExpand 0", "didExpand 0", "cellFor {c:0,r:4,s:0}", "rowStyle 4,0", "rowStyle 0,1",
             "rowSwitched 0,1 with 4,0", "rowSwitched 4,0 with 3,0", "cellFor {c:1,r:0,s:0}", "didCollapse 1" }) {
        for (const auto& callBack : callBacks) {
            for (bool heldSectionCollapsed : { false, true }) {
                SCOPED_TRACE(std::string("inside ") + inside + " the client " + callBack.name
                    + (heldSectionCollapsed ? ", the held row's section collapsed under the finger" : ""));
                auto client = textClient(3, { 5, 6 });
                implementSectionCallbacks(client);
                client->implemented.insert(LGridSelector::latticeGridStyleForRowAtIndexInSection);
                auto grid = gridWithACollapsedSection(client, 0);
                auto header = LatticeGridTestSeam::manager(grid)->sectionAtIndex(0)->header();
                bool armed = false;
                bool calledBack = false;
                client->onCall = [&](const std::string& call) {
                    if (!armed || calledBack || call != inside)
                        return;
                    calledBack = true;
                    callBack.run(*grid);
                };
                {
                    Finger finger(centreOf(grid, 1, row(0, 1)));
                    dragRowOntoHeader(finger, grid, row(0, 1), header);
                    finger.hold(0.5);
                    if (heldSectionCollapsed)
                        grid->setSectionAtIndexAsCollapsed(1, true);
                    armed = true;
                    m_clock.advance(0.2);
                    drainAll();
                    finger.hold(2.5);
                    if (grid->userDragging() && !grid->aSectionIsCollapsing()) {
                        EXPECT_THAT(problemsBesidesTheHeldLine(grid, client), testing::IsEmpty())
                            << "with the finger down";
                    }
                    finger.lift();
                }
                expectEveryCellInPlaceAfterTheLift(grid, client);
                TearDown();
                SetUp();
            }
        }
    }
}

// A tap on an expanded section's header collapses it, and while the collapse slides or after, the
// client expands the section again. The client calls back into the grid once from inside the
// news of the collapse or of the expansion, or its answer for a cell the expansion loads: it
// reloads, expands the section, collapses the section below, or reloads and expands the section.
// Every cell ends in its place with its place's text.
TEST_F(LatticeGridReorderingTest, ASectionExpandedAgainAsItsTapCollapseSlidesLeavesEveryCellInPlace)
{
    struct CallBack {
        const char* name;
        std::function<void(LatticeGrid&)> run;
    };
    const std::vector<CallBack> callBacks {
        { "reloads", [](LatticeGrid& grid) { grid.reload(); } },
        { "expands section 0", [](LatticeGrid& grid) { grid.setSectionAtIndexAsCollapsed(0, false); } },
        { "collapses section 1", [](LatticeGrid& grid) { grid.setSectionAtIndexAsCollapsed(1, true); } },
        { "reloads and expands section 0",
            [](LatticeGrid& grid) {
                grid.reload();
                grid.setSectionAtIndexAsCollapsed(0, false);
            } },
    };
    for (const char* inside :
        { "willCollapse 0", "didCollapse 0", "willExpand 0", "didExpand 0", "cellFor {c:0,r:1,s:0}" }) {
        for (const auto& callBack : callBacks) {
            for (double expandAfter : { 0.05, 0.25, 0.45, 0.6 }) {
                SCOPED_TRACE(std::string("inside ") + inside + " the client " + callBack.name
                    + ", and expands section 0 " + std::to_string(expandAfter) + " s after the tap");
                auto client = textClient(3, { 5, 6 });
                implementSectionCallbacks(client);
                client->implemented.insert(LGridSelector::latticeGridStyleForRowAtIndexInSection);
                client->implemented.insert(LGridSelector::numberOfSectionsInLatticeGrid);
                auto grid = reorderGrid(client, 2);
                grid->setFrame(CGRectMake(0, 0, 400, 500));
                grid->layoutIfNeeded();
                bool calledBack = false;
                client->onCall = [&](const std::string& call) {
                    if (calledBack || call != inside)
                        return;
                    calledBack = true;
                    callBack.run(*grid);
                };
                auto header = LatticeGridTestSeam::manager(grid)->sectionAtIndex(0)->header()->headerAtIndex(0);
                TouchSynthesis::tap(header->superview()->convertPointToView(header->center(), nullptr));
                m_clock.advance(expandAfter);
                drainAll();
                grid->setSectionAtIndexAsCollapsed(0, false);
                expectEveryCellInPlaceAfterTheLift(grid, client);
                TearDown();
                SetUp();
            }
        }
    }
}

// The client keeps a style object for each line, which moves with the line, and changes the size
// of one line and reloads it while a finger holds another: with the finger down every cell stands
// where the sizes put it (the held line's cells under the finger along the drag, and across it
// where the other lines' sizes put them), and so does every cell after the lift. The client may
// change the style and reload only after the held line has passed its neighbour: the change is
// measured from the size the window was laid out with.
TEST_F(LatticeGridReorderingTest, ALineResizedAndReloadedWhileAFingerHoldsAnotherLeavesEveryCellInPlace)
{
    struct Case {
        const char* name;
        int32_t directions;
        bool column; // the line resized is a column (a row otherwise)
        int32_t line;
        float size;
        bool switchFirst; // the held line passes its neighbour between the change and the reload
    };
    const std::vector<Case> cases {
        { "a row held, the first column widens", 2, true, 0, 160, false },
        { "a row held, the first column narrows", 2, true, 0, 60, false },
        { "a column held, the first row grows", 1, false, 0, 90, false },
        { "a column held, a column after it narrows before it passes its neighbour", 1, true, 3, 60, true },
        { "a row held, a row after it grows before it passes its neighbour", 2, false, 8, 90, true },
        { "a row held, the row after it grows", 2, false, 3, 90, false },
        { "a column held, the column after it narrows", 1, true, 2, 60, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = textClient(4, { 12 });
        std::map<int32_t, Ref<LGridColRowStyle>> styles;
        for (int32_t id : m_columnIds)
            styles[id] = LGridColRowStyle::styleWithSizeWithCellStyle(100, nullptr);
        for (int32_t id : m_rowIds[0])
            styles[id] = LGridColRowStyle::styleWithSizeWithCellStyle(40, nullptr);
        client->implemented.insert(
            { LGridSelector::latticeGridStyleForColAtIndex, LGridSelector::latticeGridStyleForRowAtIndexInSection });
        client->colStyle = [&](int32_t column) { return styles.at(m_columnIds.at(static_cast<size_t>(column))); };
        client->rowStyle = [&](int32_t index, int32_t section) {
            return styles.at(m_rowIds.at(static_cast<size_t>(section)).at(static_cast<size_t>(index)));
        };
        auto grid = reorderGrid(client, c.directions);
        grid->setFrame(CGRectMake(0, 0, 400, 500));
        grid->setNeedsLayout();
        grid->layoutIfNeeded();
        auto problems = [&] {
            return gridWindowProblems(
                grid, client, [&](int32_t column) { return *client->colStyle(column)->size(); },
                [&](LGridRow row) { return *client->rowStyle(row.index, row.section)->size(); });
        };
        // The held line's cells that stand off the other lines' across the drag.
        auto heldOffAcross = [&] {
            std::vector<std::string> off;
            auto held = grid->draggingIndex();
            auto rows = grid->visibleRows();
            auto columns = grid->visibleColumnIndexes();
            bool rowHeld = c.directions == 2;
            for (int32_t k = 0; held && k < static_cast<int32_t>(rowHeld ? columns.size() : rows.size()); ++k) {
                int32_t column = rowHeld ? columns[static_cast<size_t>(k)] : held->column();
                LGridRow at = rowHeld ? held->row() : rows[static_cast<size_t>(k)];
                auto cell = grid->visibleCellAtColAndRow(column, at);
                auto other = rowHeld ? grid->visibleCellAtColAndRow(column, at == row(0, 0) ? row(1, 0) : row(0, 0))
                                     : grid->visibleCellAtColAndRow(column == 0 ? 1 : 0, at);
                if (cell && other
                    && (rowHeld ? cell->frame().origin.x != other->frame().origin.x
                                : cell->frame().origin.y != other->frame().origin.y))
                    off.push_back("the held cell " + cell->gridCoord()->description() + " is off across the drag");
            }
            return off;
        };
        auto reload = [&] {
            if (c.column)
                grid->reloadColsAtIndices(Value::array({ Value(c.line) }));
            else
                grid->reloadRows(Value::array({ NSValue_LGridRow::valueWithRow(row(c.line, 0)) }));
        };
        {
            // Column 1 of row 2 is pressed, and moved far enough to pass its neighbour.
            Finger finger(centreOf(grid, 1, row(2, 0)));
            finger.hold(0.6);
            CGFloat step = c.directions == 2 ? 0 : 60;
            finger.moveBy(step / 5, c.directions == 2 ? 8 : 0);
            ASSERT_TRUE(grid->userDragging());
            (c.column ? client->colStyle(c.line) : client->rowStyle(c.line, 0))->setSize(c.size);
            if (!c.switchFirst)
                reload();
            finger.moveBy(step, c.directions == 2 ? 30 : 0, 3, 0.05);
            if (c.switchFirst)
                reload();
            m_clock.advance(0.5);
            drainAll();
            EXPECT_THAT(::problemsBesidesTheHeldLine(grid, problems()), testing::IsEmpty());
            EXPECT_THAT(heldOffAcross(), testing::IsEmpty());
            finger.lift();
        }
        m_clock.advance(2);
        drainAll();
        EXPECT_THAT(problems(), testing::IsEmpty());
        EXPECT_THAT(wrongTexts(grid), testing::IsEmpty());
        TearDown();
        SetUp();
    }
}

// A press picks a row up off its centre, and a layout pass runs before the drag takes a direction
// (the client freezing rows from inside the news of the edit the press ended, say): the row stays
// where it was, the finger's distance from it the one it was picked up at, not the last drag's.
// The finger then takes it sideways, a column drag: every cell but the held column's stays in its
// place, and every cell after the lift.
TEST_F(LatticeGridReorderingTest, ALayoutPassBeforeADragTakesADirectionLeavesThePressedRowInPlace)
{
    for (bool freeze : { false, true }) {
        SCOPED_TRACE(freeze ? "rows frozen and a layout pass" : "a layout pass");
        auto client = textClient(5, { 12 });
        auto grid = reorderGrid(client, 3);
        grid->setFrame(CGRectMake(0, 0, 600, 500));
        grid->setNeedsLayout();
        grid->layoutIfNeeded();
        // The last drag held its row 10 points below the row's centre.
        {
            CGPoint centre = centreOf(grid, 1, row(2, 0));
            Finger finger(CGPointMake(centre.x, centre.y + 10));
            finger.hold(0.6);
            finger.moveBy(0, 12);
            finger.moveBy(0, 30, 2, 0.05);
            finger.lift();
        }
        m_clock.advance(2);
        drainAll();
        ASSERT_THAT(windowProblems(grid, client), testing::IsEmpty());
        Finger finger(centreOf(grid, 1, row(4, 0)));
        finger.hold(0.6);
        ASSERT_TRUE(grid->reordering());
        if (freeze)
            grid->setNumberOfFrozenRows(3);
        grid->setNeedsLayout();
        grid->layoutIfNeeded();
        EXPECT_THAT(windowProblems(grid, client), testing::IsEmpty()) << "pressed";
        finger.moveBy(-12, 0);
        finger.moveBy(-30, 0, 2, 0.05);
        m_clock.advance(0.5);
        drainAll();
        ASSERT_EQ(grid->lineDrag().dragDecision(), LGridLineDrag::Direction::Columns);
        EXPECT_THAT(problemsBesidesTheHeldLine(grid, client), testing::IsEmpty()) << "a column held";
        finger.lift();
        expectEveryCellInPlaceAfterTheLift(grid, client);
        TearDown();
        SetUp();
    }
}

// An edit is open in column 0 when a finger presses column 1 of the same row: the press ends the
// edit, from inside that news the client scrolls down, at once or animated, and from inside the
// scroll's first news it lays the grid out once, while the drag has no direction yet (the pressed
// row follows the still finger down the content). The drag then takes the column, and halfway
// the client scrolls again. With the finger down and after the lift every cell stands in its place.
TEST_F(LatticeGridReorderingTest, AScrollFromInsideTheNewsOfAnEditTheDragEndedLeavesEveryCellInPlace)
{
    for (bool animated : { false, true }) {
        for (uint32_t frozen : { 0u, 3u }) {
            SCOPED_TRACE(
                std::string(animated ? "animated" : "at once") + ", " + std::to_string(frozen) + " frozen rows");
            auto client = textClient(2, { 11, 17, 8 });
            client->implemented.insert(LGridSelector::numberOfSectionsInLatticeGrid);
            client->implemented.insert(LGridSelector::latticeGridDidFinishEditingAutoCell);
            client->implemented.insert(LGridSelector::scrollViewDidScroll);
            auto grid = reorderGrid(client, 3);
            grid->setFrame(CGRectMake(0, 0, 324, 498));
            grid->setNumberOfFrozenRows(frozen);
            grid->setNeedsLayout();
            grid->layoutIfNeeded();
            TouchSynthesis::doubleTap(centreOf(grid, 0, row(6, 0)));
            m_clock.advance(0.5);
            drainAll();
            ASSERT_TRUE(grid->edit().editedCoord());
            bool inside = false;
            bool laidOut = false;
            client->onCall = [&](const std::string& call) {
                if (inside || laidOut)
                    return;
                inside = true;
                if (call.rfind("didFinishEditing", 0) == 0) {
                    if (animated)
                        grid->setContentOffsetAnimated(CGPointMake(0, 284.925), true);
                    else
                        grid->setContentOffset(CGPointMake(0, 284.925));
                } else if (call.rfind("didScroll", 0) == 0) {
                    laidOut = true;
                    grid->setNeedsLayout();
                    grid->layoutIfNeeded();
                }
                inside = false;
            };
            {
                Finger finger(centreOf(grid, 1, row(6, 0)));
                finger.hold(0.6);
                decideTheDirection(finger, 12, 0);
                finger.moveBy(54, 0, 2, 0.05);
                EXPECT_EQ(client->callsStartingWith("didFinishEditing").size(), 1u);
                CGPoint at = grid->contentOffset();
                grid->setContentOffset(CGPointMake(at.x, at.y + 23));
                m_clock.advance(0.5);
                drainAll();
                EXPECT_THAT(problemsBesidesTheHeldLine(grid, client), testing::IsEmpty()) << "with the finger down";
                finger.moveBy(54, 0, 2, 0.05);
                finger.lift();
            }
            client->onCall = nullptr;
            expectEveryCellInPlaceAfterTheLift(grid, client);
            TearDown();
            SetUp();
        }
    }
}
