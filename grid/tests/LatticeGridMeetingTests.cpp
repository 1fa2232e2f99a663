#include "grid/tests/GridHandWalk.h"

namespace {

// Two events meeting: a section animation and a reload, a turn during a gesture. The grids are
// the hand walk's, with the client's sizes and texts, made to a given shape.
class LatticeGridMeetingTest : public LatticeGridHandWalkTest {
protected:
    void start(CGRect frame, int32_t columns, std::vector<int32_t> rows, uint32_t seed = 1)
    {
        std::mt19937 r(seed);
        m_random = r;
        makeClient(m_random);
        setColumns(m_random, columns);
        setRows(m_random, std::move(rows));
        m_grid = hostedGrid(m_client, frame);
        m_grid->setCanResizeColumnsViaPinch(true);
        m_grid->setDefaultPermittedDragDirection(3);
    }
    void settle()
    {
        m_clock.advance(2);
        drainAll();
    }
    // Everything that should hold of a grid at rest and taking touches and reloads.
    void expectIdleAndRight(const std::string& when)
    {
        EXPECT_FALSE(m_grid->aSectionIsCollapsing()) << when;
        for (const auto& pane : { m_grid->liquidLayer(), m_grid->horizontallyFrozenLayer(),
                 m_grid->verticallyFrozenLayer(), m_grid->staticLayer() })
            EXPECT_TRUE(pane->isUserInteractionEnabled()) << when;
        EXPECT_THAT(problems(), testing::IsEmpty()) << when;
    }
    // A fresh window and clock for the next case of a table.
    void nextCase()
    {
        m_grid = nullptr;
        TearDown();
        SetUp();
    }

    // A double tap on the cell at (column, row) begins an edit, noted in the model.
    void beginEdit(int32_t column, LGridRow at)
    {
        auto cell = std::dynamic_pointer_cast<LGridTextCell>(m_grid->loadAndRetrieveCellAtColAtRow(column, at));
        ASSERT_TRUE(cell);
        noteEditBegun(cell, centreOf(m_grid, column, at));
        ASSERT_TRUE(m_model.editing);
    }

    // Every row of the client's data takes `height`; the client reloads after.
    void setEveryRowHeight(float height)
    {
        for (const auto& section : m_model.rowIds) {
            for (int32_t id : section)
                m_model.rowStyles.at(id)->setSize(height);
        }
    }

    // Every column of the client's data takes `width`; the client reloads after.
    void setEveryColumnWidth(float width)
    {
        for (int32_t id : m_model.columnIds)
            m_model.columnStyles.at(id)->setSize(width);
    }
    // The frame of the loaded cell at (column, row) in window coordinates.
    CGRect shownFrame(int32_t column, LGridRow at)
    {
        auto cell = m_grid->visibleCellAtColAndRow(column, at);
        if (!cell || !cell->superview())
            return CGRectNull;
        return cell->superview()->convertRectToView(cell->frame(), nullptr);
    }

    std::mt19937 m_random;
};

} // namespace

// The one-column reload replaces the section objects the collapse animates; the animation still
// ends the busy state, and the grid takes client reloads and touches again.
TEST_F(LatticeGridMeetingTest, ACollapseMeetingAOneColumnReloadStillEndsTheAnimation)
{
    for (bool collapse : { true, false }) {
        SCOPED_TRACE(collapse ? "collapse" : "expand");
        start(CGRectMake(0, 0, 612, 580), 11, { 13, 15, 7 });
        if (!collapse) {
            m_grid->setSectionAtIndexAsCollapsed(0, true);
            settle();
        }
        m_grid->setSectionAtIndexAsCollapsed(0, collapse);
        m_model.columnStyles[m_model.columnIds[4]]->setSize(214);
        m_grid->reloadColsAtIndices(Value::array({ Value(4) }));
        settle();
        expectIdleAndRight("after the animation");
        EXPECT_EQ(m_grid->sectionAtIndexIsCollapsed(0), collapse);

        setRows(m_random, { 13, 15, 7, 4 });
        LogCapture log;
        m_grid->reload();
        EXPECT_THAT(log.messages(), testing::IsEmpty());
        EXPECT_EQ(m_grid->numberOfSections(), 4);
        expectIdleAndRight("after a client reload");
        m_grid = nullptr;
        TearDown();
        SetUp();
    }
}

// A client reload made while a section collapses or expands is refused and logged, and run
// when the animation ends, with the client's new counts and texts.
TEST_F(LatticeGridMeetingTest, AClientReloadDuringASectionAnimationRunsWhenItEnds)
{
    for (bool collapse : { true, false }) {
        SCOPED_TRACE(collapse ? "collapse" : "expand");
        start(CGRectMake(0, 0, 400, 500), 3, { 6, 6, 6 });
        if (!collapse) {
            m_grid->setSectionAtIndexAsCollapsed(1, true);
            settle();
        }
        m_grid->setSectionAtIndexAsCollapsed(1, collapse);
        // Section 0: two rows arrive, two leave, a column arrives, the rows reverse.
        auto& ids = m_model.rowIds[0];
        ids.erase(ids.begin(), ids.begin() + 2);
        ids.push_back(newRow(m_random));
        ids.push_back(newRow(m_random));
        std::reverse(ids.begin(), ids.end());
        setColumns(m_random, 4);
        LogCapture log;
        m_grid->reload();
        ASSERT_EQ(log.messages().size(), 1u);
        EXPECT_EQ(messageOf(log.messages()[0]),
            "Cannot call reload on a grid that is about to expand/collapse a section as a grid internally reloads "
            "itself at the appropriate time.");
        settle();
        EXPECT_EQ(m_grid->sectionAtIndexIsCollapsed(1), collapse);
        expectIdleAndRight("after the animation");
        m_grid = nullptr;
        TearDown();
        SetUp();
    }
}

// The data shrinks while a section collapses or expands, and the client's reload is held until
// the animation ends: meanwhile the grid asks the client for no line the data no longer has, in
// the slide, in a layout pass, after a turn or a scroll by the client, or when the client reloads
// a line or toggles a section of its new data (held for the reload too); the held reload then
// lays out the new data.
TEST_F(LatticeGridMeetingTest, AGridWaitingOnAHeldReloadAsksForNoLineTheDataHasLost)
{
    struct Case {
        const char* name;
        int32_t columns;
        std::vector<int32_t> rows;
    };
    const std::vector<Case> shrinks = {
        { "sections go", 1, { 17 } },
        { "rows go", 6, { 2, 1, 3 } },
        { "columns go", 1, { 20, 20, 20 } },
    };
    const std::vector<std::string> meanwhile = { "nothing", "a layout pass", "a turn", "the client scrolls",
        "the client reloads its last row and column", "section 2 collapses" };
    for (bool collapse : { true, false }) {
        for (const auto& shrink : shrinks) {
            for (const auto& during : meanwhile) {
                SCOPED_TRACE(testing::Message()
                    << (collapse ? "collapse, " : "expand, ") << shrink.name << ", " << during << " meanwhile");
                start(CGRectMake(0, 0, 400, 300), 6, { 20, 20, 20 });
                m_grid->setContentOffset(CGPointMake(100, 500));
                if (!collapse) {
                    m_grid->setSectionAtIndexAsCollapsed(0, true);
                    settle();
                }
                m_grid->setSectionAtIndexAsCollapsed(0, collapse);
                setColumns(m_random, shrink.columns);
                setRows(m_random, shrink.rows);
                LogCapture log;
                m_grid->reload();
                if (during == "a layout pass") {
                    m_grid->setNeedsLayout();
                    m_grid->layoutIfNeeded();
                } else if (during == "a turn") {
                    turn();
                } else if (during == "the client scrolls") {
                    m_grid->setContentOffset(CGPointMake(0, 800));
                } else if (during == "section 2 collapses") {
                    m_grid->setSectionAtIndexAsCollapsed(2, true);
                } else if (during != "nothing") {
                    auto last = static_cast<int32_t>(shrink.rows.size()) - 1;
                    m_grid->reloadRows(
                        Value::array({ NSValue_LGridRow::valueWithRow(row(shrink.rows.back() - 1, last)) }));
                    m_grid->reloadColsAtIndices(Value::array({ Value(shrink.columns - 1) }));
                }
                settle();
                EXPECT_EQ(m_grid->numberOfSections(), static_cast<int32_t>(shrink.rows.size()));
                // A section toggled meanwhile is toggled once the reload has run if the new data has
                // it, and is logged as missing if not.
                if (during == "section 2 collapses" && shrink.rows.size() > 2) {
                    EXPECT_TRUE(m_grid->sectionAtIndexIsCollapsed(2));
                } else if (during == "section 2 collapses") {
                    EXPECT_TRUE(
                        log.containsText("Section at index 2 does not exist in this LatticeGrid after its reload"));
                }
                expectIdleAndRight("after the animation");
                nextCase();
            }
        }
    }
}

// A turn of the device (the grid's frame from 535 x 562 to 562 x 535) while a finger holds a
// row or a column, two fingers resize a column, an edit goes on or a finger scrolls: the drag
// and the resize end as a reload ends them, the edit ends reported, the scroll goes on, and
// every cell is where the geometry puts it afterwards.
TEST_F(LatticeGridMeetingTest, ATurnDuringAGestureLeavesEveryCellInItsPlace)
{
    for (const char* gesture : { "row drag", "column drag", "resize", "edit", "scroll" }) {
        SCOPED_TRACE(gesture);
        start(CGRectMake(0, 0, 535, 562), 14, { 5, 14, 16, 26 });
        std::string name = gesture;
        if (name == "row drag" || name == "column drag" || name == "scroll") {
            bool rows = name != "column drag";
            TouchSynthesis::Finger finger(centreOf(m_grid, 1, row(2, 0)));
            if (name == "scroll") {
                finger.moveBy(0, -60, 3, 0.02);
            } else {
                finger.hold(0.6);
                finger.moveBy(rows ? 0 : 40, rows ? 4 : 0);
            }
            turn();
            finger.moveBy(rows ? 0 : 40, rows ? 4 : -60, 2, 0.02);
            finger.lift();
        } else if (name == "resize") {
            CGRect frame = windowFrameOf(m_grid, 1, row(2, 0));
            TouchSynthesis::TwoFingers fingers(CGPointMake(frame.origin.x + 1, frame.origin.y + 5),
                CGPointMake(frame.origin.x + frame.size.width - 1, frame.origin.y + 5));
            fingers.hold(0.3);
            fingers.spread(30, 2, 0.02);
            turn();
            fingers.spread(30, 2, 0.02);
            fingers.lift();
        } else {
            beginEdit(1, row(2, 0));
            typeKeys("k1");
            turn();
            typeKeys("k2");
        }
        settle();
        EXPECT_FALSE(m_grid->userDragging());
        EXPECT_FALSE(m_grid->columnResize().resizing());
        EXPECT_THAT(problems(), testing::IsEmpty());
        m_grid = nullptr;
        TearDown();
        SetUp();
    }
}

// A client reload while two fingers resize a column ends the resize without a new width, as the
// data may have lost or moved that column: the fingers' later moves and lift change no column,
// every cell is where the geometry puts it, and the next two fingers resize a column again.
TEST_F(LatticeGridMeetingTest, AClientReloadDuringAColumnResizeEndsIt)
{
    struct Case {
        const char* name;
        int32_t columns; // after the reload
        std::vector<int32_t> rows;
    };
    const std::vector<Case> cases = {
        { "the same data", 14, { 5, 14, 16, 26 } },
        { "the resized column goes", 1, { 5, 14, 16, 26 } },
        { "columns and rows go", 3, { 3, 2 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(CGRectMake(0, 0, 535, 562), 14, { 5, 14, 16, 26 });
        for (int32_t column = 0; column < 14; ++column)
            m_model.columnStyles[m_model.columnIds[static_cast<size_t>(column)]]->setSize(
                static_cast<float>(80 + 5 * column));
        m_grid->reload();
        auto resizeColumnOne = [&](const std::function<void()>& halfway) {
            CGRect frame = windowFrameOf(m_grid, 1, row(2, 0));
            TouchSynthesis::TwoFingers fingers(CGPointMake(frame.origin.x + 1, frame.origin.y + 5),
                CGPointMake(frame.origin.x + frame.size.width - 1, frame.origin.y + 5));
            fingers.hold(0.3);
            fingers.spread(30, 2, 0.02);
            EXPECT_TRUE(m_grid->columnResize().resizing());
            halfway();
            fingers.spread(30, 2, 0.02);
            fingers.lift();
        };
        resizeColumnOne([&] {
            setColumns(m_random, c.columns);
            setRows(m_random, c.rows);
            m_grid->reload();
            EXPECT_FALSE(m_grid->columnResize().resizing());
            EXPECT_TRUE(m_grid->columnResize().floater()->isHidden());
        });
        settle();
        EXPECT_FALSE(m_grid->columnResize().resizing());
        for (int32_t column = 0; column < c.columns; ++column)
            EXPECT_EQ(columnSize(column), 80 + 5 * column) << "column " << column;
        expectIdleAndRight("after the lift");

        // The grid takes the next resize.
        if (c.columns > 1) {
            resizeColumnOne([] {});
            settle();
            EXPECT_GT(columnSize(1), 85 + 30);
            expectIdleAndRight("after the next resize");
        }
        m_grid = nullptr;
        TearDown();
        SetUp();
    }
}

// A row dragged onto the header of a collapsed section above it, with rows of that section frozen,
// and held there until the section expands: the frozen rows' cells, loaded see-through while the
// section was collapsed, show again, while the finger is down and after the lift.
TEST_F(LatticeGridMeetingTest, AHoverExpansionWithFrozenRowsShowsEveryCell)
{
    struct Case {
        const char* name;
        int32_t columns;
        std::vector<int32_t> rows;
        uint32_t frozen;
        LGridRow dragged;
    };
    const std::vector<Case> cases = {
        { "an empty section", 1, { 0, 3 }, 1, row(2, 1) },
        { "a section of rows", 1, { 18, 7, 2 }, 3, row(3, 1) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(CGRectMake(0, 0, 300, 400), c.columns, c.rows);
        m_grid->setNumberOfFrozenRows(c.frozen);
        m_grid->setSectionAtIndexAsCollapsed(0, true);
        settle();
        expectIdleAndRight("collapsed");
        {
            TouchSynthesis::Finger finger(centreOf(m_grid, 0, c.dragged));
            finger.hold(0.6);
            finger.moveBy(0, -12);
            std::string what = hoverOverACollapsedHeader(finger);
            EXPECT_EQ(what, "hover over the header of collapsed section 0");
            m_clock.advance(0.5);
            drainAll();
            EXPECT_FALSE(m_grid->sectionAtIndexIsCollapsed(0));
            EXPECT_THAT(problemsWhileHeld(), testing::IsEmpty());
            finger.lift();
        }
        settle();
        expectIdleAndRight("after the lift");
        m_grid = nullptr;
        TearDown();
        SetUp();
    }
}

// A row dragged down from the first place of a section with no row shown above it (the
// sections above collapsed or empty), its top without the half grid line a row above would
// give it: each row it passes moves up to the place it left, while the finger is down (with the
// client scrolling too) and after the lift.
TEST_F(LatticeGridMeetingTest, ARowDraggedDownFromTheTopRowShownMovesItsNeighboursToItsPlace)
{
    struct Case {
        const char* name;
        std::vector<int32_t> rows;
        bool collapseFirst;
        bool clientScrolls;
    };
    const std::vector<Case> cases = {
        { "the first section", { 6 }, false, false },
        { "below a collapsed section", { 2, 6 }, true, false },
        { "below an empty section", { 0, 6 }, false, false },
        { "below an empty section, the client scrolling", { 0, 6 }, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(CGRectMake(0, 0, 300, 200), 2, c.rows);
        auto section = static_cast<int32_t>(c.rows.size()) - 1;
        const float heights[] = { 76, 21, 53, 21, 26, 27 };
        for (int32_t i = 0; i < 6; ++i)
            m_model.rowStyles[rowId(row(i, section))]->setSize(heights[i]);
        m_grid->reload();
        if (c.collapseFirst)
            m_grid->setSectionAtIndexAsCollapsed(0, true);
        settle();
        expectIdleAndRight("before the drag");
        TouchSynthesis::Finger finger(centreOf(m_grid, 0, row(0, section)));
        finger.hold(0.6);
        finger.moveBy(0, 12);
        finger.moveBy(0, 54, 2, 0.05);
        if (c.clientScrolls)
            m_grid->setContentOffset(CGPointMake(0, 20));
        m_clock.advance(0.5);
        drainAll();
        EXPECT_EQ(m_grid->draggingIndex()->row(), row(2, section));
        EXPECT_THAT(problemsWhileHeld(), testing::IsEmpty());
        finger.lift();
        settle();
        expectIdleAndRight("after the lift");
        nextCase();
    }
}

// A row held over the header of a collapsed section above it until the section expands, the
// expanded rows pushing the held row's place out of sight: the held row walks into the section
// from under the finger, each row it passes going to its place once, and stays under the finger.
// With frozen rows, the walk stops below them.
TEST_F(LatticeGridMeetingTest, ARowHeldOverASectionExpandingPastTheWindowWalksIntoItUnderTheFinger)
{
    struct Case {
        uint32_t frozenRows;
        LGridRow heldAfter;
    };
    for (const auto& c : { Case { 0, row(0, 0) }, Case { 3, row(3, 0) } }) {
        SCOPED_TRACE(testing::Message() << c.frozenRows << " frozen rows");
        start(CGRectMake(0, 0, 300, 400), 2, { 9, 4 });
        const std::vector<std::vector<float>> heights = { { 70, 56, 65, 70, 65, 55, 75, 65, 32 }, { 29, 82, 72, 73 } };
        for (size_t s = 0; s < heights.size(); ++s) {
            for (size_t i = 0; i < heights[s].size(); ++i)
                m_model.rowStyles[rowId(row(static_cast<int32_t>(i), static_cast<int32_t>(s)))]->setSize(heights[s][i]);
        }
        m_grid->reload();
        m_grid->setNumberOfFrozenRows(c.frozenRows);
        m_grid->setSectionAtIndexAsCollapsed(0, true);
        settle();
        expectIdleAndRight("collapsed");
        std::vector<LGridRow> switches;
        m_client->onRowSwitched = [&, switched = m_client->onRowSwitched](LGridRow a, LGridRow b) {
            switches.push_back(b);
            switched(a, b);
        };
        {
            TouchSynthesis::Finger finger(centreOf(m_grid, 0, row(1, 1)));
            finger.hold(0.6);
            finger.moveBy(0, -12);
            finger.moveBy(0, -54, 2, 0.05);
            EXPECT_EQ(hoverOverACollapsedHeader(finger), "hover over the header of collapsed section 0");
            m_clock.advance(0.5);
            drainAll();
            EXPECT_FALSE(m_grid->sectionAtIndexIsCollapsed(0));
            EXPECT_EQ(m_grid->draggingIndex()->row(), c.heldAfter);
            // Up through the section, each row once.
            for (size_t k = 1; k < switches.size(); ++k)
                EXPECT_TRUE(LGridRowLessThanRow(switches[k], switches[k - 1])) << "switch " << k;
            EXPECT_THAT(problemsWhileHeld(), testing::IsEmpty());
            finger.lift();
        }
        settle();
        expectIdleAndRight("after the lift");
        nextCase();
    }
}

// A row held over the header of a collapsed section above it until the section expands, scrolled
// so that the row above the collapsed and empty sections is out of sight: the pass at the end of
// the expansion loads the held row's cells again, and they stay the held row's, so that the row
// above, scrolled back into sight as the held row walks into the section, goes to its place
// rather than against the finger.
TEST_F(LatticeGridMeetingTest, ARowScrolledIntoSightAboveARowHeldOverAnExpandedSectionGoesToItsPlace)
{
    struct Case {
        const char* name;
        double offset;
        LGridRow heldAfter;
    };
    const std::vector<Case> cases = {
        { "the held row stops in the expanded section", 80, row(0, 3) },
        { "the held row walks on to the first section", 120, row(0, 0) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(CGRectMake(0, 0, 400, 300), 2, { 1, 2, 0, 11, 10 });
        setEveryRowHeight(40);
        m_grid->reload();
        m_grid->setContentOffset(CGPointMake(0, c.offset));
        for (uint32_t s : { 1u, 2u, 3u })
            m_grid->setSectionAtIndexAsCollapsed(s, true);
        settle();
        expectIdleAndRight("collapsed");
        {
            TouchSynthesis::Finger finger(centreOf(m_grid, 0, row(0, 4)));
            finger.hold(0.6);
            finger.moveBy(0, -12);
            EXPECT_EQ(hoverOverACollapsedHeader(finger), "hover over the header of collapsed section 3");
            m_clock.advance(0.5);
            drainAll();
            EXPECT_FALSE(m_grid->sectionAtIndexIsCollapsed(3));
            EXPECT_EQ(m_grid->draggingIndex()->row(), c.heldAfter);
            EXPECT_THAT(problemsWhileHeld(), testing::IsEmpty());
            finger.lift();
        }
        settle();
        expectIdleAndRight("after the lift");
        nextCase();
    }
}

// A finger scrolls along the rows of a grid scrolled to its right edge and the device turns
// halfway, the grid becoming wider, so that the content is past its right edge when the finger
// flings it: the content comes back inside its right edge while it runs on along the rows, and
// has come to rest inside its limits before two seconds are out.
TEST_F(LatticeGridMeetingTest, ContentFlungAlongTheRowsAfterATurnComesBackInsideItsEdgeSoon)
{
    struct Case {
        const char* name;
        uint32_t frozenRows;
        double y;
        LGridRow touched;
    };
    const std::vector<Case> cases = {
        { "from the top", 0, 0, row(4, 0) },
        { "on a frozen row", 3, 300, row(1, 0) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(CGRectMake(0, 0, 300, 400), 3, { 6, 3, 3, 10 });
        const float widths[] = { 100, 200, 200 };
        for (size_t i = 0; i < 3; ++i)
            m_model.columnStyles[m_model.columnIds[i]]->setSize(widths[i]);
        setEveryRowHeight(50);
        m_grid->reload();
        m_grid->setNumberOfFrozenRows(c.frozenRows);
        m_grid->setContentOffset(CGPointMake(200, c.y));
        settle();
        expectIdleAndRight("before the fling");
        {
            TouchSynthesis::Finger finger(centreOf(m_grid, 2, c.touched));
            finger.moveBy(0, -58, 2, 0.05);
            turn();
            finger.moveBy(0, -58, 2, 0.05);
            finger.lift();
        }
        settle();
        expectIdleAndRight("after the fling");
        nextCase();
    }
}

// A finger flicks the content towards its left edge, the device turning halfway or not, so that
// the flick's run would end a few points past the edge: the content reaches the edge as the
// flick comes to rest and stops there, inside its limits two seconds after the lift, rather than
// creeping on towards an overshoot and springing back after. (In the meeting walk this was two
// fingers meant to resize a column with a turn halfway, one of them off the screen, so that the
// other flicked the content.)
TEST_F(LatticeGridMeetingTest, ContentFlungIntoItsLeftEdgeLateInTheFlickRestsThereSoon)
{
    for (bool turns : { true, false }) {
        SCOPED_TRACE(turns ? "a turn halfway" : "no turn");
        start(CGRectMake(0, 0, 300, 400), 8, { 20, 5 });
        const float widths[] = { 123, 71.5f, 86, 40, 37, 295, 29, 40 };
        for (size_t i = 0; i < 8; ++i)
            m_model.columnStyles[m_model.columnIds[i]]->setSize(widths[i]);
        setEveryRowHeight(51);
        m_grid->reload();
        m_grid->setContentOffset(CGPointMake(331.5f, 0));
        settle();
        expectIdleAndRight("before the flick");
        {
            TouchSynthesis::Finger finger(CGPointMake(31, 124));
            finger.moveBy(23.75f, 0, 2, 0.02);
            if (turns)
                turn();
            finger.moveBy(23.75f, 0, 2, 0.02);
            finger.lift();
        }
        settle();
        EXPECT_EQ(m_grid->contentOffset().x, 0);
        expectIdleAndRight("after the flick");
        nextCase();
    }
}

// A column dragged right from the first column, its cells as wide as that place (which has the
// grid's outer edge on its left), past two columns: each column it passes moves left to the
// place it left, while the finger is down (with the client scrolling too) and after the lift.
TEST_F(LatticeGridMeetingTest, AColumnDraggedRightFromTheFirstColumnMovesItsNeighboursToItsPlace)
{
    for (bool clientScrolls : { false, true }) {
        SCOPED_TRACE(clientScrolls ? "the client scrolling" : "no scroll");
        start(CGRectMake(0, 0, 300, 400), 5, { 20 });
        const float widths[] = { 198, 75, 93, 62, 43 };
        for (size_t i = 0; i < 5; ++i)
            m_model.columnStyles[m_model.columnIds[i]]->setSize(widths[i]);
        setEveryRowHeight(40);
        m_grid->reload();
        settle();
        expectIdleAndRight("before the drag");
        TouchSynthesis::Finger finger(centreOf(m_grid, 0, row(5, 0)));
        finger.hold(0.6);
        finger.moveBy(12, 0);
        finger.moveBy(58.5f, 0, 2, 0.05);
        if (clientScrolls)
            m_grid->setContentOffset(CGPointMake(0, 19));
        m_clock.advance(0.5);
        drainAll();
        EXPECT_EQ(m_grid->draggingIndex()->column(), 2);
        EXPECT_THAT(problemsWhileHeld(), testing::IsEmpty());
        finger.lift();
        settle();
        expectIdleAndRight("after the lift");
        nextCase();
    }
}

// A half turn of the device (the orientation notification, the frame keeping its size) while a
// finger holds a row or a column: the drag ends, and the held line goes back to its place at
// once, as after a quarter turn, without waiting for a client reload.
TEST_F(LatticeGridMeetingTest, AHalfTurnWhileALineIsHeldPutsTheLineBackInItsPlace)
{
    for (bool rows : { true, false }) {
        SCOPED_TRACE(rows ? "a row held" : "a column held");
        start(CGRectMake(0, 0, 460, 540), 8, { 12, 9, 10 });
        settle();
        expectIdleAndRight("before the drag");
        {
            TouchSynthesis::Finger finger(centreOf(m_grid, 2, row(5, 0)));
            finger.hold(0.6);
            finger.moveBy(rows ? 0 : 18, rows ? 18 : 0);
            ASSERT_TRUE(m_grid->userDragging());
            turn(Turn::Half);
            finger.moveBy(rows ? 0 : 5, rows ? 5 : 0);
            finger.lift();
        }
        m_clock.advance(1.5);
        drainAll();
        EXPECT_FALSE(m_grid->userDragging());
        expectIdleAndRight("1.5 s after the lift");
        m_clock.advance(5);
        drainAll();
        m_grid->setContentOffset(CGPointMake(0, 30));
        expectIdleAndRight("after a scroll");
        nextCase();
    }
}

// A turn of the device while a held column has the grid scrolling to reveal the next column: the
// reveal scroll ends with the drag, and the content rests inside its limits for the new frame.
TEST_F(LatticeGridMeetingTest, ATurnWhileAHeldColumnRevealsTheNextLeavesTheContentInsideItsLimits)
{
    start(CGRectMake(0, 0, 441, 300), 7, { 3, 14, 7 });
    setEveryColumnWidth(100);
    m_grid->reload();
    m_grid->setSectionAtIndexAsCollapsed(1, true);
    settle();
    expectIdleAndRight("before the drag");
    {
        TouchSynthesis::Finger finger(centreOf(m_grid, 2, row(0, 0)));
        finger.hold(0.6);
        finger.moveTo(CGPointMake(438, finger.location().y), 4, 0.05);
        finger.hold(0.4);
        ASSERT_TRUE(m_grid->userDragging());
        ASSERT_GT(m_grid->contentOffset().x, 0);
        UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeLeft);
        CGRect frame = m_grid->frame();
        m_grid->setFrame(CGRectMake(frame.origin.x, frame.origin.y, 760, 300));
        finger.lift();
    }
    for (int frames = 0; frames < 4 * 60; ++frames) {
        m_clock.advance(1.0 / 60);
        drainAll();
    }
    EXPECT_EQ(m_grid->contentOffset().x, 0);
    expectIdleAndRight("4 s after the lift");
}

// Content moved while a section collapses (by the client, animated; by a finger's fling; by a
// held column revealing the next): the frozen panes follow the content's offset all the while,
// and are where it is when the animation ends, every cell in sight shown.
TEST_F(LatticeGridMeetingTest, ContentMovedWhileASectionCollapsesTakesTheFrozenPanesAlong)
{
    for (const char* mover : { "an animated offset", "a fling", "a held column" }) {
        SCOPED_TRACE(mover);
        start(CGRectMake(0, 0, 420, 500), 10, { 12, 12, 12 });
        setEveryColumnWidth(100);
        setEveryRowHeight(40);
        m_grid->reload();
        m_grid->setNumberOfFrozenRows(1);
        m_grid->setNumberOfFrozenColumns(1);
        settle();
        expectIdleAndRight("before");
        std::string name = mover;
        std::optional<TouchSynthesis::Finger> finger;
        if (name == "a fling") {
            finger.emplace(CGPointMake(300, 400));
            finger->moveBy(-120, -160, 3, 0.02);
            finger->lift();
        } else if (name == "a held column") {
            finger.emplace(centreOf(m_grid, 2, row(3, 0)));
            finger->hold(0.6);
            finger->moveTo(CGPointMake(416, finger->location().y), 4, 0.05);
            ASSERT_TRUE(m_grid->userDragging());
        }
        m_grid->setSectionAtIndexAsCollapsed(2, true);
        if (name == "an animated offset")
            m_grid->setContentOffsetAnimated(CGPointMake(240, 160), true);
        for (int frames = 0; frames < 2 * 60; ++frames) {
            m_clock.advance(1.0 / 60);
            drainAll();
        }
        if (finger)
            finger->lift();
        settle();
        EXPECT_TRUE(m_grid->sectionAtIndexIsCollapsed(2));
        EXPECT_NE(m_grid->contentOffset().x, 0);
        expectIdleAndRight("after the animation");
        nextCase();
    }
}

// The client reloads the very row a finger holds (its size unchanged): the row's cells stay under
// the finger, and the drag goes on.
TEST_F(LatticeGridMeetingTest, ReloadingTheHeldRowLeavesItUnderTheFinger)
{
    start(CGRectMake(0, 0, 460, 540), 6, { 12, 9 });
    settle();
    TouchSynthesis::Finger finger(centreOf(m_grid, 1, row(3, 0)));
    finger.hold(0.6);
    finger.moveBy(0, 12);
    finger.moveBy(0, 10, 2, 0.05);
    m_clock.advance(0.5);
    drainAll();
    ASSERT_TRUE(m_grid->userDragging());
    LGridRow held = m_grid->draggingIndex()->row();
    CGRect before = shownFrame(1, held);
    m_grid->reloadRows(Value::array({ NSValue_LGridRow::valueWithRow(held) }));
    m_clock.advance(0.5);
    drainAll();
    EXPECT_TRUE(m_grid->userDragging());
    CGRect after = shownFrame(1, held);
    EXPECT_EQ(after.origin.y, before.origin.y);
    EXPECT_EQ(after.origin.x, before.origin.x);
    EXPECT_THAT(problemsWhileHeld(), testing::IsEmpty());
    finger.lift();
    settle();
    expectIdleAndRight("after the lift");
}

// A finger on the grid beside content narrower than the grid scrolls it as a finger on a cell
// does.
TEST_F(LatticeGridMeetingTest, AFingerBesideNarrowContentScrollsIt)
{
    start(CGRectMake(0, 0, 420, 500), 2, { 30 });
    setEveryColumnWidth(100);
    setEveryRowHeight(40);
    m_grid->reload();
    settle();
    ASSERT_LT(m_grid->contentSize().width, 300);
    {
        TouchSynthesis::Finger finger(CGPointMake(300, 300));
        finger.moveBy(0, -120, 4, 0.02);
        finger.lift();
    }
    settle();
    EXPECT_GT(m_grid->contentOffset().y, 60);
    expectIdleAndRight("after the scroll");
}

// A cell of the frozen corner pressed long, and the client scrolling while the finger is down:
// the press drags nothing (the cell is frozen both ways), and every cell of the frozen corner is
// in its place after, with the scrolls and selections before it.
TEST_F(LatticeGridMeetingTest, APressOnTheFrozenCornerWithAScrollMidwayLeavesTheCornerShown)
{
    start(CGRectMake(0, 0, kViewWidth, kViewHeight), 6, { 5, 4, 6 });
    settle();
    beginEdit(0, row(0, 1));
    setRows(m_random, { 4, 2, 3 });
    m_grid->reload();
    m_grid->setContentOffset(CGPointMake(0, 0));
    m_grid->setContentOffset(CGPointMake(0, 0));
    settle();
    m_grid->reload();
    settle();
    m_grid->setSelectionMode(LGridSelectionModeMultipleRows);
    TouchSynthesis::tap(centreOf(m_grid, 0, row(1, 0)));
    settle();
    m_grid->setNumberOfFrozenRows(3);
    m_grid->setNumberOfFrozenColumns(1);
    m_grid->setNeedsLayout();
    m_grid->layoutIfNeeded();
    m_grid->setContentOffset(CGPointMake(0, 0));
    settle();
    expectIdleAndRight("before the press");
    {
        TouchSynthesis::Finger finger(centreOf(m_grid, 0, row(1, 0)));
        finger.hold(0.6);
        finger.moveBy(-12, 0);
        finger.moveBy(-4.5, 0, 2, 0.05);
        m_grid->setContentOffset(CGPointMake(40, 30));
        m_clock.advance(0.5);
        drainAll();
        finger.moveBy(-4.5, 0, 2, 0.05);
        finger.lift();
    }
    settle();
    m_grid->setContentOffset(CGPointMake(0, 0));
    settle();
    expectIdleAndRight("after the press");
}

// A client reload held for a collapse runs at its end and a section expansion queued behind it
// begins at once; in the next run-loop turn a fling is two frames in, the device turns, the
// client expands the section again and its data changes (a section of rows arrives at index 1,
// or columns leave) and it reloads: the reload is held for the expansion, and meanwhile the grid
// asks the client for no line its new data lacks.
TEST_F(LatticeGridMeetingTest, AReloadHeldForAnExpansionBegunAfterAHeldReloadAsksForNoLineTheDataLacks)
{
    struct Case {
        const char* name;
        bool notification;
        int32_t arrivingRows;
        int32_t columnsAfter;
    };
    const std::vector<Case> cases = {
        { "a turn with its notification, 6 rows arrive", true, 6, 9 },
        { "a turn without its notification, 8 rows arrive", false, 8, 9 },
        { "a turn, columns 6 to 8 leave", true, 0, 6 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(CGRectMake(0, 0, 428, 474), 9, { 8, 14, 10 });
        setEveryColumnWidth(60);
        m_grid->reload();
        m_grid->setSectionAtIndexAsCollapsed(0, true);
        settle();
        expectIdleAndRight("before");
        m_grid->setSectionAtIndexAsCollapsed(2, true);
        setRows(m_random, { 8, 12, 10 });
        m_grid->reload();
        m_grid->setSectionAtIndexAsCollapsed(0, false);
        // The collapse ends, its held reload runs and the expansion begins.
        for (int frames = 0; frames < 30 && m_grid->sectionAtIndexIsCollapsed(0); ++frames) {
            m_clock.advance(1.0 / 60);
            drainAll();
        }
        ASSERT_TRUE(m_grid->aSectionIsCollapsing());
        TouchSynthesis::Finger flick(centreOf(m_grid, 1, row(2, 1)));
        flick.moveBy(-80, -80, 3, 0.016);
        flick.lift();
        for (int frames = 0; frames < 2; ++frames) {
            m_clock.advance(1.0 / 60);
            drainAll();
        }
        if (c.notification)
            UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeLeft);
        m_grid->setFrame(CGRectMake(0, 0, 474, 428));
        m_grid->setSectionAtIndexAsCollapsed(0, false);
        auto rows = m_client->rowsPerSection;
        if (c.arrivingRows > 0) {
            m_model.rowIds.insert(m_model.rowIds.begin() + 1, std::vector<int32_t>());
            rows.insert(rows.begin() + 1, c.arrivingRows);
        }
        setRows(m_random, rows);
        setColumns(m_random, c.columnsAfter);
        m_grid->reload();
        settle();
        waitForFlingsToEnd();
        expectIdleAndRight("after");
        nextCase();
    }
}

// The client scrolls far, animated, while a section collapses or expands (the animated scroll
// outlasting the animation or not); afterwards plain scrolls back and on each show every row
// and column in sight.
TEST_F(LatticeGridMeetingTest, ScrollsAfterContentMovedDuringASectionAnimationShowEveryLineInSight)
{
    struct Case {
        const char* name;
        bool collapse;
        CGPoint to;
    };
    const std::vector<Case> cases = {
        { "collapse, far down and right", true, CGPointMake(1128, 2783) },
        { "expand, far down and right", false, CGPointMake(1128, 2783) },
        { "collapse, down a little", true, CGPointMake(40, 300) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(CGRectMake(0, 0, 400, 300), 27, { 64, 96, 14, 9, 11 });
        setEveryColumnWidth(90);
        setEveryRowHeight(30);
        m_grid->reload();
        if (!c.collapse) {
            m_grid->setSectionAtIndexAsCollapsed(3, true);
            settle();
        }
        m_grid->setSectionAtIndexAsCollapsed(3, c.collapse);
        m_grid->setContentOffsetAnimated(c.to, true);
        m_clock.advance(0.3);
        drainAll();
        settle();
        expectIdleAndRight("after the animation");
        for (CGPoint to : { CGPointMake(966, 2490), CGPointMake(0, 41), CGPointMake(600, 1200), CGPointMake(10, 10) }) {
            m_grid->setContentOffset(to);
            settle();
            expectIdleAndRight("after a scroll to " + std::to_string(to.x) + ", " + std::to_string(to.y));
        }
        nextCase();
    }
}

// An edit goes on when a section of rows arrives before its row and the client, ending the edit
// first, reloads at once or while a section collapses: the edit is reported for its own row, with
// the text typed, and the grid lays out the new data.
TEST_F(LatticeGridMeetingTest, AnEditEndedBeforeRowsArriveAboveItIsReportedForItsOwnRow)
{
    for (bool held : { false, true }) {
        SCOPED_TRACE(held ? "held for a collapse" : "at once");
        start(CGRectMake(0, 0, 400, 300), 4, { 3, 8, 5 });
        setEveryRowHeight(30);
        m_grid->reload();
        settle();
        beginEdit(0, row(4, 1));
        typeKeys("k");
        if (held)
            m_grid->setSectionAtIndexAsCollapsed(2, true);
        std::ostringstream what;
        sectionArrives(m_random, 0, 8, what);
        EXPECT_FALSE(m_model.editing);
        settle();
        expectIdleAndRight("after the reload");
        nextCase();
    }
}

// Content flung into its top edge (its motion ends a few frames in) when in one run-loop turn
// the device turns by half, a section collapses and the client's data loses columns and
// sections and reloads (held for the collapse): the fling's end asks the client for no line its
// new data lacks.
TEST_F(LatticeGridMeetingTest, AFlingEndingWhileAReloadIsHeldAsksForNoLineTheDataLacks)
{
    start(CGRectMake(0, 0, 400, 300), 18, { 1, 14, 2, 13, 11, 0, 0, 4 });
    setEveryColumnWidth(90);
    setEveryRowHeight(30);
    m_grid->reload();
    m_grid->setContentOffset(CGPointMake(m_grid->contentSize().width - 400, 60));
    settle();
    expectIdleAndRight("before");
    TouchSynthesis::Finger flick(centreOf(m_grid, m_grid->visibleColumnIndexes().back(), row(4, 1)));
    flick.moveBy(0, 105, 3, 0.016);
    flick.lift();
    for (int frames = 0; frames < 2; ++frames) {
        m_clock.advance(1.0 / 60);
        drainAll();
    }
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationPortraitUpsideDown);
    m_grid->setSectionAtIndexAsCollapsed(3, true);
    setColumns(m_random, 6);
    setRows(m_random, { 2, 3 });
    m_grid->reload();
    settle();
    waitForFlingsToEnd();
    expectIdleAndRight("after");
}

// The client ends an edit while the edited row's section collapses, or another does: the edit
// ends at once and is reported for its row.
TEST_F(LatticeGridMeetingTest, AnEditEndedByTheClientWhileASectionCollapsesEndsAtOnce)
{
    for (int32_t collapsing : { 1, 0 }) {
        SCOPED_TRACE(testing::Message() << "section " << collapsing << " collapses");
        start(CGRectMake(0, 0, 400, 300), 4, { 3, 8, 5 });
        setEveryRowHeight(30);
        m_grid->reload();
        settle();
        beginEdit(0, row(3, 1));
        typeKeys("k");
        m_grid->setSectionAtIndexAsCollapsed(collapsing, true);
        m_grid->cancelEditing();
        EXPECT_FALSE(m_model.editing);
        settle();
        expectIdleAndRight("after the collapse");
        nextCase();
    }
}

// The window asks the drag which line is held, not the cells: a held column's cells do not make
// the window keep every row they are in (a column held at the window's first place kept every
// row the client scrolled past), nor a held row's every column; and once the client scrolled the
// held cell's row (column) out of sight, the drag goes on with another cell of its line, which
// follows the finger.
TEST_F(LatticeGridMeetingTest, TheWindowAndTheDragAgreeOnTheHeldLineWhateverLinesLeaveSight)
{
    struct Case {
        bool rows;
        int32_t column;
        int32_t row;
    };
    for (Case c : { Case { false, 0, 5 }, Case { false, 2, 5 }, Case { true, 3, 1 }, Case { true, 2, 5 } }) {
        SCOPED_TRACE(std::string(c.rows ? "a row" : "a column") + " held from cell (" + std::to_string(c.column) + ", "
            + std::to_string(c.row) + ")");
        start(CGRectMake(0, 0, 460, 540), 40, { 40, 30 });
        setEveryColumnWidth(90);
        setEveryRowHeight(36);
        m_grid->reload();
        settle();
        // The held row is the window's first: the rows above it scrolled out.
        if (c.rows && c.row == 1) {
            m_grid->setContentOffset(CGPointMake(0, shownFrame(0, row(1, 0)).origin.y + 1));
            settle();
            ASSERT_EQ(m_grid->visibleRows().front(), row(1, 0));
        }
        TouchSynthesis::Finger finger(centreOf(m_grid, c.column, row(c.row, 0)));
        finger.hold(0.6);
        finger.moveBy(c.rows ? 0 : 12, c.rows ? 12 : 0);
        ASSERT_TRUE(m_grid->userDragging());
        ASSERT_EQ(m_grid->lineDrag().dragDecision(),
            c.rows ? LGridLineDrag::Direction::Rows : LGridLineDrag::Direction::Columns);
        // Where the finger is along the drag, less the centre of a loaded cell of the held line.
        auto fingerOffTheLine = [&] {
            auto rows = m_grid->visibleRows();
            auto columns = m_grid->visibleColumnIndexes();
            if (rows.empty() || columns.empty())
                return CGFloat(-1000);
            CGRect frame = c.rows ? shownFrame(columns.front(), m_grid->draggingIndex()->row())
                                  : shownFrame(m_grid->draggingIndex()->column(), rows.front());
            return c.rows ? finger.location().y - (frame.origin.y + frame.size.height / 2)
                          : finger.location().x - (frame.origin.x + frame.size.width / 2);
        };
        CGFloat before = fingerOffTheLine();
        for (int step = 1; step <= 6; ++step) {
            CGPoint offset = m_grid->contentOffset();
            m_grid->setContentOffset(
                c.rows ? CGPointMake(300.0 * step, offset.y) : CGPointMake(offset.x, 300.0 * step));
            size_t across = c.rows ? m_grid->visibleColumnIndexes().size() : m_grid->visibleRows().size();
            EXPECT_LE(across, (c.rows ? 460u / 90 : 540u / 36) + 3) << "after a scroll by " << 300 * step;
        }
        finger.moveBy(c.rows ? 0 : 60, c.rows ? 60 : 0, 3, 0.05);
        EXPECT_TRUE(m_grid->userDragging());
        EXPECT_NEAR(fingerOffTheLine(), before, 1) << "the held line is off the finger";
        EXPECT_THAT(problemsWhileHeld(), testing::IsEmpty());
        finger.lift();
        settle();
        expectIdleAndRight("after the lift");
        nextCase();
    }
}

// While a client reload is held for a section animation, the grid's questions answer what it
// shows: a section index of the client's new data, which the collapse accepted one line before
// (it waits for the reload), is no error to ask about; the grid shows no such section collapsed.
// Once the reload has run the answers are the new data's.
TEST_F(LatticeGridMeetingTest, AskingAboutASectionOfTheNewDataWhileItsReloadIsHeldAnswersWhatTheGridShows)
{
    start(CGRectMake(0, 0, 400, 300), 3, { 4, 4 });
    m_grid->setSectionAtIndexAsCollapsed(0, true);
    setRows(m_random, { 4, 4, 4, 4 });
    LogCapture log;
    m_grid->reload();
    ASSERT_TRUE(m_grid->sectionAnimationGate().reloadHeld());
    m_grid->setSectionAtIndexAsCollapsed(3, true);
    bool collapsed = true;
    EXPECT_NO_THROW(collapsed = m_grid->sectionAtIndexIsCollapsed(3));
    EXPECT_FALSE(collapsed);
    EXPECT_EQ(m_grid->numberOfSections(), 2);
    EXPECT_TRUE(m_grid->sectionAtIndexIsCollapsed(0));
    EXPECT_FALSE(m_grid->sectionAtIndexIsCollapsed(1));
    settle();
    EXPECT_EQ(m_grid->numberOfSections(), 4);
    EXPECT_TRUE(m_grid->sectionAtIndexIsCollapsed(3));
    EXPECT_FALSE(m_grid->sectionAtIndexIsCollapsed(2));
    expectIdleAndRight("after the animation");
}

// Two fingers resize column 3 when a section begins to collapse and the client's data loses its
// first two columns and reloads (held for the collapse): the fingers lifting meanwhile tell the
// client nothing of a column in the numbering its data no longer has, and once the reload has run
// every column has the client's width.
TEST_F(LatticeGridMeetingTest, AColumnResizeEndingWhileAReloadIsHeldReportsNoOldColumn)
{
    start(CGRectMake(0, 0, 600, 400), 8, { 6, 6 });
    setEveryColumnWidth(100);
    m_grid->reload();
    settle();
    m_client->implemented.insert({ LGridSelector::latticeGridWillEndResizingColumnAtIndexFromWidthToWidth,
        LGridSelector::latticeGridDidResizeColumnAtIndexFromWidthToWidth,
        LGridSelector::latticeGridDidEndResizingColumnAtIndexFromWidthToWidth });
    CGRect frame = windowFrameOf(m_grid, 3, row(1, 0));
    TouchSynthesis::TwoFingers fingers(CGPointMake(frame.origin.x + 1, frame.origin.y + 5),
        CGPointMake(frame.origin.x + frame.size.width - 1, frame.origin.y + 5));
    fingers.hold(0.3);
    fingers.spread(30, 2, 0.02);
    ASSERT_TRUE(m_grid->columnResize().resizing());
    m_grid->setSectionAtIndexAsCollapsed(1, true);
    m_model.columnIds.erase(m_model.columnIds.begin(), m_model.columnIds.begin() + 2);
    setColumns(m_random, 6);
    m_client->calls.clear();
    m_grid->reload();
    ASSERT_TRUE(m_grid->sectionAnimationGate().reloadHeld());
    fingers.spread(12, 2, 0.02);
    fingers.lift();
    EXPECT_THAT(m_client->callsStartingWith("didEndResizing"), testing::IsEmpty());
    EXPECT_THAT(m_client->callsStartingWith("willEndResizing"), testing::IsEmpty());
    EXPECT_THAT(m_client->callsStartingWith("didResize"), testing::IsEmpty());
    settle();
    EXPECT_FALSE(m_grid->columnResize().resizing());
    for (int32_t column = 0; column < 6; ++column)
        EXPECT_EQ(columnSize(column), 100) << "column " << column;
    expectIdleAndRight("after the reload");
}

// A finger holds a row (a column) at the grid's bottom (right) edge, and the grid scrolls a line
// at a time to reveal the next; a section begins to collapse and the client's data loses lines
// and reloads (held for the collapse). The reveal scroll's steps while the reload is held tell the
// client of no switch, in a numbering its data no longer has, and ask it for no line it lacks.
TEST_F(LatticeGridMeetingTest, AHeldLinesRevealScrollWhileAReloadIsHeldTellsTheClientNothing)
{
    for (bool rows : { true, false }) {
        SCOPED_TRACE(rows ? "a row" : "a column");
        start(CGRectMake(0, 0, 400, 300), 16, { 30, 4 });
        setEveryColumnWidth(90);
        setEveryRowHeight(70);
        m_grid->reload();
        settle();
        // A client that applies each switch to its arrays, checking the numbering.
        m_client->onRowSwitched = [this](LGridRow a, LGridRow b) {
            if (!holdsRow(a) || !holdsRow(b)) {
                m_model.faults.push_back("a row switch told in a numbering the data does not have");
                return;
            }
            std::swap(m_model.rowIds[static_cast<size_t>(a.section)][static_cast<size_t>(a.index)],
                m_model.rowIds[static_cast<size_t>(b.section)][static_cast<size_t>(b.index)]);
        };
        m_client->onColSwitched = [this](int32_t a, int32_t b) {
            if (!holdsColumn(a) || !holdsColumn(b)) {
                m_model.faults.push_back("a column switch told in a numbering the data does not have");
                return;
            }
            std::swap(m_model.columnIds[static_cast<size_t>(a)], m_model.columnIds[static_cast<size_t>(b)]);
        };
        TouchSynthesis::Finger finger(centreOf(m_grid, 1, row(2, 0)));
        finger.hold(0.6);
        if (rows)
            finger.moveBy(0, 300 - 8 - finger.location().y, 6, 0.02);
        else
            finger.moveBy(400 - 8 - finger.location().x, 0, 6, 0.02);
        for (int frames = 0; frames < 20; ++frames) {
            m_clock.advance(1.0 / 60);
            drainAll();
        }
        ASSERT_TRUE(m_grid->userDragging());
        m_grid->setSectionAtIndexAsCollapsed(1, true);
        if (rows)
            setRows(m_random, { 3, 4 });
        else
            setColumns(m_random, 3);
        m_client->calls.clear();
        m_grid->reload();
        ASSERT_TRUE(m_grid->sectionAnimationGate().reloadHeld());
        for (int frames = 0; frames < 60 && m_grid->sectionAnimationGate().reloadHeld(); ++frames) {
            m_clock.advance(1.0 / 60);
            drainAll();
        }
        EXPECT_THAT(m_client->callsStartingWith(rows ? "rowSwitched" : "colSwitched"), testing::IsEmpty());
        EXPECT_THAT(m_model.faults, testing::IsEmpty());
        finger.lift();
        settle();
        expectIdleAndRight("after the lift");
        nextCase();
    }
}

// The client drops rows (columns) and reloads from inside the callback for a cell of the reload
// that is running: that reload asks for no cell or style of the lines just dropped, and the
// client's reload runs when it ends.
TEST_F(LatticeGridMeetingTest, AReloadFromInsideACellCallbackIsNotAskedForTheLinesItDropped)
{
    for (bool rows : { true, false }) {
        SCOPED_TRACE(rows ? "rows" : "columns");
        start(CGRectMake(0, 0, 400, 300), 8, { 12, 6 });
        setEveryColumnWidth(60);
        setEveryRowHeight(25);
        m_grid->reload();
        settle();
        int32_t cells = 0;
        m_beforeCell = [&] {
            if (++cells != 3)
                return;
            if (rows)
                setRows(m_random, { 2, 1 });
            else
                setColumns(m_random, 2);
            m_grid->reload();
        };
        m_grid->reload();
        m_beforeCell = nullptr;
        EXPECT_THAT(m_model.faults, testing::IsEmpty());
        settle();
        EXPECT_EQ(m_grid->numberOfColumns(), rows ? 8 : 2);
        expectIdleAndRight("after the reloads");
        nextCase();
    }
}
