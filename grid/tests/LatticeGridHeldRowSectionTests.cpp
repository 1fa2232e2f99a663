#include "grid/tests/GridHandWalk.h"

namespace {

// A row held by a drag while the client collapses or expands sections, or reloads, from inside
// the news and the questions the drag brings about. The client's model and the checks are the
// hand walk's: every cell that fits is on screen once, where the client's sizes put it, showing
// its text, and none is see-through.
class LatticeGridHeldRowSectionTest : public LatticeGridHandWalkTest {
protected:
    void start(CGRect frame, int32_t columns, std::vector<int32_t> rows)
    {
        std::mt19937 r(1);
        makeClient(r);
        setColumns(r, columns);
        setRows(r, std::move(rows));
        m_grid = hostedGrid(m_client, frame);
        m_grid->setDefaultPermittedDragDirection(3);
    }
    void settle()
    {
        m_clock.advance(2);
        drainAll();
        for (int32_t tenth = 0; tenth < 30 && m_grid->aSectionIsCollapsing(); ++tenth) {
            m_clock.advance(0.1);
            drainAll();
        }
    }
    // An edit begins in a cell of row 1,0; the long press that ends it has the client collapse
    // or expand `section` from inside the news (noted in m_toggled).
    void beginAnEditWhoseEndTogglesASection(int32_t section, bool collapse)
    {
        implementSectionCallbacks(m_client);
        noteEditBegun(m_grid->visibleCellAtColAndRow(1, row(1, 0)), centreOf(m_grid, 1, row(1, 0)));
        ASSERT_TRUE(m_model.editing);
        m_toggled = false;
        m_client->onCall = [this, section, collapse](const std::string& call) {
            if (m_toggled || call.rfind("didFinishEditing", 0) != 0)
                return;
            m_toggled = true;
            m_grid->setSectionAtIndexAsCollapsed(static_cast<uint32_t>(section), collapse);
        };
    }
    // A long press, and a move down halfway through a drag; the slides the press began end.
    void pressAndMoveDown(TouchSynthesis::Finger& finger)
    {
        finger.hold(0.6);
        finger.moveBy(0, 12);
        finger.moveBy(0, 16, 2, 0.05);
        m_clock.advance(0.5);
        drainAll();
        waitForSlidesToEnd();
        EXPECT_TRUE(m_toggled) << "the press ended the edit";
    }
    bool m_toggled { false };
    // Ten columns of 100 points and sections of `rows` rows of 40 points in a grid 400 x 300, whose
    // client implements the section callbacks and the scroll's news; not yet reloaded.
    void startTenColumnsOf100BySectionsOf(std::vector<int32_t> rows)
    {
        start(CGRectMake(0, 0, 400, 300), 10, std::move(rows));
        for (int32_t id : m_model.columnIds)
            m_model.columnStyles[id]->setSize(100);
        for (auto& [id, style] : m_model.rowStyles)
            style->setSize(40);
        implementSectionCallbacks(m_client);
        m_client->implemented.insert(LGridSelector::scrollViewDidScroll);
    }
    // The grid above with sections of 1, 4 and 12 rows, at rest.
    void startTenColumnsBySectionsOf1And4And12Rows()
    {
        startTenColumnsOf100BySectionsOf({ 1, 4, 12 });
        m_grid->reload();
        settle();
    }
    // A long press, and the held row or column taken to the grid's bottom or right edge, where the
    // grid scrolls a line at a time to reveal the next. Section 1 collapses as the moves end when
    // `collapse` (noted in `collapsed`); the slides end before the finger lifts.
    void takeToTheEdgeWhileSection1Collapses(TouchSynthesis::Finger& finger, bool rows, bool collapse, bool& collapsed)
    {
        finger.hold(0.6);
        finger.moveBy(rows ? 0 : 12, rows ? 12 : 0);
        CGPoint at = finger.location();
        finger.moveTo(rows ? CGPointMake(at.x, 298) : CGPointMake(398, at.y), 3, 0.05);
        if (collapse) {
            collapsed = true;
            m_grid->setSectionAtIndexAsCollapsed(1, true);
        }
        m_clock.advance(0.3);
        drainAll();
        finger.hold(0.4);
        waitForSlidesToEnd();
    }
    // Ends a case of a table: the client stops calling back, the grid settles and every cell is
    // checked at rest, and the fixture is made anew for the next case.
    void endCase()
    {
        m_client->onCall = nullptr;
        settle();
        EXPECT_THAT(problems(), testing::IsEmpty());
        m_grid = nullptr;
        TearDown();
        SetUp();
    }
};

} // namespace

// Sections of 4 rows, section 1 collapsed. Row 1 of section 2 is held and hovers over section 1's
// header until the section expands; from inside the news of the expansion the client collapses
// section 2, the held row's own. The held row's cells, loaded again while their section is
// collapsed, are see-through there; as the row walks into section 1 they show, under the finger
// and once it lifts: they stayed see-through, a blank where the row stood.
TEST_F(LatticeGridHeldRowSectionTest, AHeldRowWalkingOutOfItsCollapsedSectionShowsItsCells)
{
    for (const char* news : { "willExpand 1", "didExpand 1" }) {
        SCOPED_TRACE(testing::Message() << "inside " << news << " the client collapses section 2");
        start(CGRectMake(0, 0, 300, 400), 3, { 4, 4, 4 });
        m_grid->setSectionAtIndexAsCollapsed(1, true);
        settle();
        ASSERT_THAT(problems(), testing::IsEmpty());
        implementSectionCallbacks(m_client);
        bool collapsed = false;
        m_client->onCall = [&](const std::string& call) {
            if (collapsed || call.rfind(news, 0) != 0)
                return;
            collapsed = true;
            m_grid->setSectionAtIndexAsCollapsed(2, true);
        };
        {
            TouchSynthesis::Finger finger(centreOf(m_grid, 0, row(1, 2)));
            finger.hold(0.6);
            finger.moveBy(0, -12);
            EXPECT_EQ(hoverOverACollapsedHeader(finger), "hover over the header of collapsed section 1");
            m_clock.advance(0.5);
            drainAll();
            for (int32_t tenth = 0; tenth < 10 && m_grid->aSectionIsCollapsing(); ++tenth) {
                m_clock.advance(0.1);
                drainAll();
            }
            EXPECT_TRUE(collapsed) << "the client was told of the expansion";
            EXPECT_THAT(problemsWhileHeld(), testing::IsEmpty());
            finger.lift();
        }
        endCase();
    }
}

// A held row hovers over a collapsed section's header until the section expands, and the drag
// walks it into the section row by row; from inside the news of a switch of that walk (or of the
// expansion) the client drops sections, the expanded one among them, and reloads. A reload from
// inside a switch ends the drag there: the grid asks nothing more of the sections it had, and a
// client asked for the rows of a section it no longer has would crash (this one throws).
TEST_F(LatticeGridHeldRowSectionTest, AReloadDroppingTheExpandedSectionFromInsideTheHoverWalkAsksNothingOfIt)
{
    struct Case {
        std::vector<int32_t> rows;
        int32_t collapsed;
        LGridRow held; // in the section below the collapsed one
        std::vector<int32_t> after;
    };
    for (const std::string news : { "rowSwitched", "willExpand", "didExpand" }) {
        for (const Case& c : { Case { { 4, 4, 4 }, 1, row(0, 2), { 4 } }, Case { { 4, 4, 4 }, 1, row(2, 2), { 4 } },
                 Case { { 4, 4, 4 }, 1, row(0, 2), {} }, Case { { 4, 4, 4 }, 1, row(1, 2), { 3, 5 } },
                 Case { { 3, 4, 2 }, 1, row(1, 2), { 3, 1, 2 } } }) {
            SCOPED_TRACE(testing::Message()
                << "inside " << news << ", rows " << testing::PrintToString(c.rows) << ", row " << c.held.index
                << " of section " << c.held.section << " over section " << c.collapsed << ", then rows "
                << testing::PrintToString(c.after));
            start(CGRectMake(0, 0, 300, 400), 3, c.rows);
            m_grid->setSectionAtIndexAsCollapsed(static_cast<uint32_t>(c.collapsed), true);
            settle();
            ASSERT_THAT(problems(), testing::IsEmpty());
            implementSectionCallbacks(m_client);
            const std::string expanding = "willExpand " + std::to_string(c.collapsed);
            bool expanded = false;
            bool reloaded = false;
            std::mt19937 r(2);
            m_client->onCall = [&](const std::string& call) {
                if (call.rfind(expanding, 0) == 0)
                    expanded = true;
                if (!expanded || reloaded || call.rfind(news, 0) != 0)
                    return;
                reloaded = true;
                setRows(r, c.after);
                m_grid->reload();
            };
            {
                TouchSynthesis::Finger finger(centreOf(m_grid, 0, c.held));
                finger.hold(0.6);
                finger.moveBy(0, -12);
                EXPECT_NO_THROW({
                    EXPECT_EQ(hoverOverACollapsedHeader(finger),
                        "hover over the header of collapsed section " + std::to_string(c.collapsed));
                    m_clock.advance(0.5);
                    drainAll();
                    waitForSlidesToEnd();
                });
                EXPECT_TRUE(reloaded) << "the client reloaded inside the news";
                EXPECT_TRUE(news != "rowSwitched" || !m_grid->userDragging()) << "the reload ended the drag";
                finger.lift();
            }
            endCase();
        }
    }
}

// Sections of 6, 12 and 4 rows, sections 0 and 1 collapsed. Row 0 of section 2 is held and hovers
// over section 1's header until the section expands; the expansion pushes the rows after it past
// the view, and the drag walks the held row up into the section, taking the row after the held
// one in at the window's edge. From inside its answer for a cell of that row the client reloads, keeping its
// data or dropping its first row. The reload ends the drag: nothing is switched or told after it,
// and every cell shows the client's data in its place, the finger still down and once it lifts.
// The walk went on after the reload with the cells of the window from before it, and switched the
// held row with the one above it in the window the reload laid out.
TEST_F(LatticeGridHeldRowSectionTest, AReloadFromInsideACellOfTheRowAfterAHoveringRowEndsTheWalkThere)
{
    for (bool dropFirst : { false, true }) {
        SCOPED_TRACE(dropFirst ? "the client drops its first row and reloads" : "the client reloads");
        start(CGRectMake(0, 0, 300, 400), 3, { 6, 12, 4 });
        m_grid->setSectionAtIndexAsCollapsed(0, true);
        m_grid->setSectionAtIndexAsCollapsed(1, true);
        settle();
        ASSERT_THAT(problems(), testing::IsEmpty());
        std::optional<size_t> reloadedAt;
        m_client->onCall = [&](const std::string& call) {
            if (reloadedAt || call.rfind("cellFor", 0) != 0 || call.find("r:1,s:2") == std::string::npos)
                return;
            reloadedAt = m_client->calls.size();
            if (dropFirst) {
                m_model.rowIds[0].erase(m_model.rowIds[0].begin());
                --m_client->rowsPerSection[0];
            }
            m_grid->reload();
        };
        {
            TouchSynthesis::Finger finger(centreOf(m_grid, 0, row(0, 2)));
            finger.hold(0.6);
            finger.moveBy(0, -12);
            ASSERT_FALSE(reloadedAt) << "the row after the held one was asked for before the hover";
            EXPECT_EQ(hoverOverACollapsedHeader(finger), "hover over the header of collapsed section 1");
            m_clock.advance(0.5);
            drainAll();
            ASSERT_TRUE(reloadedAt) << "the expansion's walk asked for no cell of the row after the held one";
            std::vector<std::string> told;
            for (size_t k = *reloadedAt; k < m_client->calls.size(); ++k) {
                if (m_client->calls[k].rfind("rowSwitched", 0) == 0)
                    told.push_back(m_client->calls[k]);
            }
            EXPECT_THAT(told, testing::IsEmpty());
            EXPECT_FALSE(m_grid->userDragging());
            EXPECT_THAT(problemsWhileHeld(), testing::IsEmpty()) << "with the finger down";
            m_client->onCall = nullptr;
        }
        settle();
        EXPECT_THAT(problems(), testing::IsEmpty()) << "once the finger lifted";
        m_grid = nullptr;
        TearDown();
        SetUp();
    }
}

// A long press ends an edit, and from inside the news the client collapses a section below the
// pressed row. The finger's moves while the section slides are not the drag's, so the drag has
// not taken a direction when the slide ends; the layout pass at its end puts the pressed row back
// under the finger, where it stays until the finger moves on and the drag takes the rows. Every
// other cell stands in its place.
TEST_F(LatticeGridHeldRowSectionTest, APressWhoseEndOfAnEditCollapsesASectionKeepsItsRowUnderTheFinger)
{
    for (int32_t collapsed : { 1, 2 }) {
        SCOPED_TRACE(testing::Message() << "section " << collapsed << " collapses");
        start(CGRectMake(0, 0, 300, 400), 3, { 8, 2, 6 });
        settle();
        ASSERT_THAT(problems(), testing::IsEmpty());
        beginAnEditWhoseEndTogglesASection(collapsed, true);
        {
            TouchSynthesis::Finger finger(centreOf(m_grid, 2, row(4, 0)));
            pressAndMoveDown(finger);
            EXPECT_EQ(m_grid->lineDrag().dragDecision(), LGridLineDrag::Direction::Undecided);
            auto pressed = m_grid->visibleCellAtColAndRow(2, row(4, 0));
            ASSERT_TRUE(pressed && pressed->superview());
            EXPECT_TRUE(CGRectContainsPoint(
                pressed->superview()->convertRectToView(pressed->frame(), nullptr), finger.location()))
                << "the pressed row is under the finger";
            EXPECT_THAT(problemsWhileHeld(), testing::IsEmpty());
            finger.moveBy(0, 16, 2, 0.05);
            EXPECT_EQ(m_grid->lineDrag().dragDecision(), LGridLineDrag::Direction::Rows);
            finger.lift();
        }
        endCase();
    }
}

// Four columns of 100 pt and eight rows of 40 pt in a grid 300 pt wide: the window ends with
// column 2. A cell of column 2 is held and the finger moves right; the step deciding the drag
// takes column 3 into the window to look at the neighbour after the held column, and the client
// reloads from inside its answer for a cell of column 3 (each in turn). The reload ends the drag
// and lays the window out anew with the cells it took back; the step went on with the cells it
// had found before the reload, now standing for other places, switched the held column with
// one of them and told the client, whose data then no longer matched what the user did.
TEST_F(LatticeGridHeldRowSectionTest, AReloadFromInsideACellADragStepTakesInEndsTheStep)
{
    for (int32_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(testing::Message() << "the reload inside the cell of row " << k << " of column 3");
        start(CGRectMake(0, 0, 300, 400), 4, { 8 });
        for (int32_t id : m_model.columnIds)
            m_model.columnStyles[id]->setSize(100);
        for (int32_t id : m_model.rowIds[0])
            m_model.rowStyles[id]->setSize(40);
        m_grid->reload();
        settle();
        ASSERT_THAT(problems(), testing::IsEmpty());
        ASSERT_EQ(m_grid->visibleColumnIndexes().back(), 2);
        auto taken = LGridCoord::initWithColumnWithRow(3, row(k, 0));
        bool reloaded = false;
        auto make = m_client->makeCell;
        m_client->makeCell = [&, make](const Ref<LatticeGrid>& grid, const Ref<LGridCoord>& coord) {
            if (!reloaded && coord->isEqual(taken.get())) {
                reloaded = true;
                m_grid->reload();
            }
            return make(grid, coord);
        };
        m_client->calls.clear();
        {
            TouchSynthesis::Finger finger(centreOf(m_grid, 2, row(1, 0)));
            finger.hold(0.6);
            finger.moveBy(12, 0);
            EXPECT_TRUE(reloaded) << "the step asked for the cell";
            EXPECT_THAT(m_client->callsStartingWith("colSwitched"), testing::IsEmpty());
            EXPECT_FALSE(m_grid->userDragging());
            finger.moveBy(20, 0);
            finger.lift();
        }
        endCase();
    }
}

// Two sections of 3 rows of 40 pt, the content shorter than the grid. A row (a column) is
// dragged and dropped; then a finger holds the grid below the content, where no cell is to pick
// up, and a layout pass runs while it is down (the client's, or the one at the end of a
// section's slide). The pass put the row of the cell the earlier drag had held under that
// finger, as if it were still held, and its cells stayed off their place after the lift.
TEST_F(LatticeGridHeldRowSectionTest, AFingerHoldingNoLineLeavesTheLineOfAnEarlierDragInPlace)
{
    for (bool rows : { true, false }) {
        for (bool slide : { false, true }) {
            SCOPED_TRACE(testing::Message() << (rows ? "a row" : "a column") << " dragged before, then "
                                            << (slide ? "a section slides" : "a layout pass"));
            start(CGRectMake(0, 0, 300, 400), 3, { 3, 3 });
            for (int32_t id : m_model.columnIds)
                m_model.columnStyles[id]->setSize(90);
            for (const auto& section : m_model.rowIds)
                for (int32_t id : section)
                    m_model.rowStyles[id]->setSize(40);
            m_grid->reload();
            settle();
            ASSERT_THAT(problems(), testing::IsEmpty());
            {
                TouchSynthesis::Finger finger(centreOf(m_grid, 1, row(1, 0)));
                finger.hold(0.6);
                finger.moveBy(rows ? 0 : 12, rows ? 12 : 0);
                finger.moveBy(rows ? 0 : 10, rows ? 10 : 0);
                finger.lift();
            }
            settle();
            ASSERT_THAT(problems(), testing::IsEmpty());
            {
                TouchSynthesis::Finger finger(CGPointMake(150, 380));
                finger.hold(0.6);
                if (slide) {
                    m_grid->setSectionAtIndexAsCollapsed(1, true);
                    for (int32_t tenth = 0; tenth < 10 && m_grid->aSectionIsCollapsing(); ++tenth) {
                        m_clock.advance(0.1);
                        drainAll();
                    }
                } else {
                    m_grid->setNeedsLayout();
                    m_grid->layoutIfNeeded();
                }
                EXPECT_FALSE(m_grid->userDragging());
                EXPECT_THAT(problems(), testing::IsEmpty());
                finger.lift();
            }
            settle();
            EXPECT_THAT(problems(), testing::IsEmpty());
            m_grid = nullptr;
            TearDown();
            SetUp();
        }
    }
}

// A row is dragged and dropped; then a long press ends an edit, and from inside the news the
// client expands a section above the pressed row. The expansion waits for the press's step: the
// press picks up the pressed row, which the section then slides from under the finger, and every
// row stays in its place, held and after the lift. The layout pass at the slide's end once moved
// the row the last drag held under this finger, where it stayed after the lift, off its place.
TEST_F(LatticeGridHeldRowSectionTest, APressWhoseNewsExpandsASectionMovesNoRowTheLastDragHeld)
{
    for (int32_t draggedBefore : { 0, 2 }) {
        for (int32_t pressed : { 0, 1 }) {
            SCOPED_TRACE(
                testing::Message() << "row " << draggedBefore << ",0 dragged before, row " << pressed << ",2 pressed");
            start(CGRectMake(0, 0, 300, 400), 3, { 3, 4, 3 });
            m_grid->setSectionAtIndexAsCollapsed(1, true);
            settle();
            {
                TouchSynthesis::Finger finger(centreOf(m_grid, 0, row(draggedBefore, 0)));
                finger.hold(0.6);
                finger.moveBy(3, 0);
                finger.lift();
            }
            settle();
            ASSERT_THAT(problems(), testing::IsEmpty());
            beginAnEditWhoseEndTogglesASection(1, false);
            {
                TouchSynthesis::Finger finger(centreOf(m_grid, 2, row(pressed, 2)));
                pressAndMoveDown(finger);
                EXPECT_TRUE(m_grid->userDragging());
                EXPECT_THAT(problemsWhileHeld(), testing::IsEmpty());
                finger.moveBy(0, 16, 2, 0.05);
                finger.lift();
            }
            endCase();
        }
    }
}

// Twelve columns of 100 pt and six rows of 40 pt in a grid 600 pt wide. Two fingers take the
// edges of column 1, and from inside the news that the resize begins the client scrolls the
// content to x = 600, column 1 far out of the window; the fingers spread wider than the grid,
// which ends the resize without a width. Then a finger drags column 8 left past column 7. The
// resize had loaded cells of column 1 into the rows the window took in (columns 5 to 11), where
// they stayed; the switch exchanged the cells at the window's positions of columns 7 and 8 in
// those rows, which were columns 6 and 7 there, so columns showed each other's texts.
TEST_F(LatticeGridHeldRowSectionTest, AColumnDragAfterAResizeTheClientScrolledAwaySwitchesTheRightCells)
{
    start(CGRectMake(0, 0, 600, 400), 12, { 6 });
    for (int32_t id : m_model.columnIds)
        m_model.columnStyles[id]->setSize(100);
    for (int32_t id : m_model.rowIds[0])
        m_model.rowStyles[id]->setSize(40);
    m_grid->setCanResizeColumnsViaPinch(true);
    m_client->implemented.insert(LGridSelector::latticeGridWillBeginResizingColumnAtIndex);
    m_grid->reload();
    settle();
    ASSERT_THAT(problems(), testing::IsEmpty());
    m_client->onCall = [this](const std::string& call) {
        if (call.rfind("willBeginResizing", 0) == 0)
            m_grid->setContentOffset(CGPointMake(600, 0));
    };
    CGRect column1 = m_grid->visibleCellAtColAndRow(1, row(1, 0))->frame();
    CGFloat y = centreOf(m_grid, 1, row(1, 0)).y;
    {
        TouchSynthesis::TwoFingers fingers(
            CGPointMake(column1.origin.x + 1, y), CGPointMake(column1.origin.x + column1.size.width - 1, y));
        fingers.hold(0.3);
        fingers.spread(900, 4, 0.02);
        fingers.lift();
    }
    m_client->onCall = nullptr;
    settle();
    ASSERT_EQ(m_grid->contentOffset().x, 600);
    ASSERT_THAT(problems(), testing::IsEmpty());
    {
        TouchSynthesis::Finger finger(centreOf(m_grid, 8, row(1, 0)));
        finger.hold(0.6);
        finger.moveBy(-12, 0);
        finger.moveBy(-60, 0, 3, 0.05);
        EXPECT_EQ(m_client->callsStartingWith("colSwitched"), std::vector<std::string> { "colSwitched 8 with 7" });
        EXPECT_THAT(problemsWhileHeld(), testing::IsEmpty());
        finger.lift();
    }
    endCase();
}

// Sections of 3, 3 and 8 rows of 30 points. A cell of row 1 of section 0 is being edited when a
// finger presses a cell of row 0 of section 2; the press ends the edit, and from inside its news
// the client collapses section 1 (or expands it, collapsed before, the finger then on row 4, so
// that a row the window holds comes under it as the rows slide down). The finger's first move
// comes while the section slides, which takes no move, so the drag has not taken a direction when
// the slide's end puts the pressed row back under the finger. Then the finger lifts (or the touch
// is cancelled) without moving again: the row goes back to its place, and every cell is where it
// belongs. The row stayed where the finger had left it.
TEST_F(LatticeGridHeldRowSectionTest, ARowPickedUpWithoutADirectionGoesBackToItsPlaceAtTheLift)
{
    for (bool expand : { false, true }) {
        for (bool cancel : { false, true }) {
            SCOPED_TRACE(testing::Message() << "the client " << (expand ? "expands" : "collapses")
                                            << " section 1, the touch " << (cancel ? "is cancelled" : "lifts"));
            start(CGRectMake(0, 0, 300, 400), 3, { 3, 3, 8 });
            // Rows of 30 points: the rows the edit and the finger take are in sight.
            for (auto& [id, style] : m_model.rowStyles)
                style->setSize(30);
            m_grid->reload();
            if (expand) {
                m_grid->setSectionAtIndexAsCollapsed(1, true);
                settle();
            }
            beginAnEditWhoseEndTogglesASection(1, !expand);
            {
                TouchSynthesis::Finger finger(centreOf(m_grid, 0, row(expand ? 4 : 0, 2)));
                finger.hold(0.6);
                EXPECT_TRUE(m_toggled) << "the press ended the edit";
                finger.moveBy(0, -12);
                settle();
                ASSERT_TRUE(m_grid->userDragging());
                EXPECT_EQ(m_grid->lineDrag().dragDecision(), LGridLineDrag::Direction::Undecided);
                EXPECT_THAT(problemsWhileHeld(), testing::IsEmpty());
                if (cancel)
                    finger.cancel();
                else
                    finger.lift();
            }
            endCase();
        }
    }
}

// Ten columns of 100 points and sections of 1, 4 and 12 rows of 40 points in a grid 400 x 300. A
// finger holds column 1 by its cell in row 1 of section 1 and takes it to the grid's right edge,
// where the grid scrolls a column at a time to reveal the next and the column switches on. Section
// 1 collapses meanwhile (a call of the client's between the finger's moves and the run loop's
// turn, or from inside the news of the first switch), and from inside the news of a step of the
// reveal scroll the client expands it again (and may collapse section 2 from inside the news of
// that). The reveal scroll's end loaded the held cell again for its place while the expanding
// section's rows were not yet in the window, in a row of that cell alone; the next switch found
// the cells it exchanges by their columns' places in the window, found none there, and the held
// cell kept the column it had passed: after the lift it showed the held column's text in that
// column ("the cell {c:3,r:1,s:1} shows r280c2, not r280c5").
TEST_F(LatticeGridHeldRowSectionTest, AColumnHeldWhileItsCellsSectionCollapsesAndExpandsKeepsItsCellsColumn)
{
    struct Case {
        const char* what;
        // The news from inside which the client collapses section 1; empty: a call between moves.
        std::string collapseInside;
        // The news from inside which the client expands it again.
        std::string expandInside;
        // Whether the client collapses section 2 from inside the news that section 1 expanded.
        bool collapseTheNext;
    };
    const Case cases[] = {
        { "collapsed between moves, expanded inside a scroll", "", "didScroll grid", false },
        { "collapsed between moves, expanded inside a scroll, 2 collapsed inside its news", "", "didScroll grid",
            true },
        { "collapsed inside the second switch, expanded inside a scroll", "colSwitched 2 with 3", "didScroll grid",
            true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startTenColumnsBySectionsOf1And4And12Rows();
        ASSERT_THAT(problems(), testing::IsEmpty());
        bool collapsed = false;
        bool expanded = false;
        int32_t switchesAfter = 0;
        m_client->onCall = [&](const std::string& call) {
            if (call.rfind("colSwitched", 0) == 0 && expanded)
                ++switchesAfter;
            if (!collapsed && call == c.collapseInside) {
                collapsed = true;
                m_grid->setSectionAtIndexAsCollapsed(1, true);
            } else if (collapsed && !expanded && call == c.expandInside) {
                expanded = true;
                m_grid->setSectionAtIndexAsCollapsed(1, false);
            } else if (c.collapseTheNext && call == "didExpand 1") {
                m_grid->setSectionAtIndexAsCollapsed(2, true);
            }
        };
        {
            TouchSynthesis::Finger finger(centreOf(m_grid, 1, row(1, 1)));
            takeToTheEdgeWhileSection1Collapses(finger, false, c.collapseInside.empty(), collapsed);
            EXPECT_TRUE(expanded) << "the client expanded section 1";
            EXPECT_GT(switchesAfter, 0) << "the column switched on after the expansion";
            EXPECT_THAT(problemsWhileHeld(), testing::IsEmpty());
            finger.lift();
        }
        endCase();
    }
}

// The neighbours of the case above, on the same grid: a row or a column held by the same cell and
// taken to the grid's bottom or right edge; section 1 collapses between the moves, or from inside
// the news of the first or second switch or of a step of the reveal scroll; then, from inside the
// first switch's news, a scroll's news, the news of that collapse or a question the grid puts
// after it, the client expands the section again, reloads (its data changed, in news), or toggles
// section 2. Every cell is where it belongs, with its text, once the slides end under the finger
// and after the lift.
TEST_F(LatticeGridHeldRowSectionTest, AHeldLineWhoseSectionCollapsesAndThenTogglesOrReloadsLeavesEveryCellInPlace)
{
    enum class Then { Expand, Reload, ChangeAndReload, ToggleTheNext };
    const char* const thenNames[]
        = { "expands section 1", "reloads", "changes its data and reloads", "toggles section 2" };
    for (bool rows : { false, true }) {
        for (std::string collapseInside : { "", "switch 1", "switch 2", "scroll" }) {
            for (std::string thenInside : { "switch", "scroll", "didCollapse 1", "question" }) {
                for (Then then : { Then::Expand, Then::Reload, Then::ChangeAndReload, Then::ToggleTheNext }) {
                    SCOPED_TRACE(testing::Message()
                        << (rows ? "a row" : "a column") << " held, section 1 collapsed inside '" << collapseInside
                        << "', then the client " << thenNames[static_cast<int>(then)] << " inside " << thenInside);
                    startTenColumnsBySectionsOf1And4And12Rows();
                    ASSERT_THAT(problems(), testing::IsEmpty());
                    bool collapsed = false;
                    bool done = false;
                    int32_t switches = 0;
                    m_client->onCall = [&](const std::string& call) {
                        bool aSwitch = call.rfind("colSwitched", 0) == 0 || call.rfind("rowSwitched", 0) == 0;
                        bool question = call.rfind("rowStyle", 0) == 0 || call.rfind("cellFor", 0) == 0;
                        std::string news = aSwitch     ? "switch " + std::to_string(++switches)
                            : call == "didScroll grid" ? "scroll"
                                                       : call;
                        if (!collapsed && !collapseInside.empty() && news == collapseInside) {
                            collapsed = true;
                            m_grid->setSectionAtIndexAsCollapsed(1, true);
                            return;
                        }
                        if (!collapsed || done
                            || !(news == thenInside || (aSwitch && thenInside == "switch")
                                || (question && thenInside == "question")))
                            return;
                        done = true;
                        if (then == Then::Expand) {
                            m_grid->setSectionAtIndexAsCollapsed(1, false);
                        } else if (then == Then::ToggleTheNext) {
                            m_grid->setSectionAtIndexAsCollapsed(2, !m_grid->sectionAtIndexIsCollapsed(2));
                        } else {
                            // A client answering a question reloads the data it has.
                            if (then == Then::ChangeAndReload && !question) {
                                std::mt19937 r(7);
                                setRows(r, { 1, 3, 12 });
                            }
                            m_grid->reload();
                        }
                    };
                    {
                        TouchSynthesis::Finger finger(centreOf(m_grid, 1, row(1, 1)));
                        takeToTheEdgeWhileSection1Collapses(finger, rows, collapseInside.empty(), collapsed);
                        EXPECT_TRUE(collapsed);
                        EXPECT_THAT(problemsWhileHeld(), testing::IsEmpty());
                        finger.lift();
                    }
                    endCase();
                }
            }
        }
    }
}

// Ten columns of 100 points and sections of 8, 4 and 12 rows of 40 points in a grid 400 x 300, two
// rows and a column frozen, section 2 collapsed. A row (a column) is held by its cell in row 4 of
// section 0 and moved on past its neighbour; from inside the news of the switch the client
// collapses section 0, the held line's own, which lets the held line's cells go; from inside its
// answer for a cell the collapse loads it expands section 2, and from inside the news of that
// expansion scrolls. At the lift the drop of a row loads the held row's cells again, asking the
// client for them (a column's drop finds its cells, and the layout pass after it asks), and from
// inside its answer for one of them the client reloads. The reload ends the drag and lays the
// window out for the client's data: the cell answered, and the cells the drop loaded after it,
// stayed on screen in the collapsed section ("the cell {c:5,r:5,s:0} is on screen inside a
// collapsed section").
TEST_F(LatticeGridHeldRowSectionTest, AReloadFromInsideACellTheDropLoadsLeavesNoCellOfTheHeldLine)
{
    for (bool rows : { true, false }) {
        for (int32_t nth : { 1, 2, 3 }) {
            SCOPED_TRACE(testing::Message()
                << (rows ? "a row" : "a column") << " held, the client reloads inside the lift's question " << nth
                << " for a cell");
            startTenColumnsOf100BySectionsOf({ 8, 4, 12 });
            m_client->implemented.insert({ LGridSelector::latticeGridWillEndReorderingRow,
                LGridSelector::latticeGridWillEndReorderingColumnAtIndex });
            m_grid->setNumberOfFrozenRows(2);
            m_grid->setNumberOfFrozenColumns(1);
            m_grid->reload();
            m_grid->setSectionAtIndexAsCollapsed(2, true);
            settle();
            ASSERT_THAT(problems(), testing::IsEmpty());
            bool switched = false;
            bool collapsing = false;
            bool ending = false;
            int32_t asked = 0;
            std::string reloadedInside;
            m_client->onCall = [&](const std::string& call) {
                if (!switched && (call.rfind("rowSwitched", 0) == 0 || call.rfind("colSwitched", 0) == 0)) {
                    switched = true;
                    collapsing = true;
                    m_grid->setSectionAtIndexAsCollapsed(0, true);
                } else if (collapsing && call.rfind("cellFor", 0) == 0) {
                    collapsing = false;
                    m_grid->setSectionAtIndexAsCollapsed(2, false);
                } else if (call == "didExpand 2") {
                    m_grid->setContentOffset(CGPointMake(rows ? 300 : 0, rows ? 0 : 200));
                } else if (call.rfind("willEndReordering", 0) == 0) {
                    ending = true;
                } else if (ending && call.rfind("cellFor", 0) == 0 && ++asked == nth) {
                    reloadedInside = call;
                    m_grid->reload();
                }
            };
            std::string held;
            {
                TouchSynthesis::Finger finger(centreOf(m_grid, 2, row(4, 0)));
                finger.hold(0.6);
                finger.moveBy(rows ? 0 : 12, rows ? 12 : 0);
                finger.moveBy(rows ? 0 : 100, rows ? 40 : 0, 3, 0.05);
                m_clock.advance(0.5);
                drainAll();
                waitForSlidesToEnd();
                ASSERT_TRUE(switched);
                ASSERT_TRUE(m_grid->userDragging());
                EXPECT_THAT(problemsWhileHeld(), testing::IsEmpty());
                auto index = m_grid->draggingIndex();
                held = "r:" + std::to_string(index->row().index) + ",s:0}";
                finger.lift();
            }
            // A held column keeps its cells in every row the window holds: the cells asked for at the
            // lift are the layout pass's after the drop.
            if (rows)
                EXPECT_THAT(reloadedInside, testing::HasSubstr(held)) << "the drop asked for a cell of the held row";
            else
                EXPECT_THAT(reloadedInside, testing::StartsWith("cellFor")) << "the lift asked for a cell";
            EXPECT_FALSE(m_grid->userDragging());
            endCase();
        }
    }
}

// The grid above with sections of 1, 4 and 12 rows. Section 1 collapses, by a tap on its header
// or by the client, and a finger then presses where a cell of its row 1 stood, while the section
// slides or once the slide has ended: a long press held and lifted, a row or a column dragged, or
// two fingers on the column's edges spreading. The press takes the line that came under it, of
// section 2 (the slide is over before a press is long): no switch names a row of the collapsed
// section, and every cell is where it belongs, the finger down (a line held) and once the fingers
// lift.
TEST_F(LatticeGridHeldRowSectionTest, AGestureJustAfterASectionCollapsesTakesNothingOfTheSection)
{
    enum class Gesture { Press, Row, Column, Pinch };
    const char* const names[] = { "a long press", "a row drag", "a column drag", "a pinch" };
    for (bool tap : { true, false }) {
        for (bool sliding : { true, false }) {
            for (Gesture gesture : { Gesture::Press, Gesture::Row, Gesture::Column, Gesture::Pinch }) {
                SCOPED_TRACE(testing::Message()
                    << (tap ? "a tap on the header" : "the client") << " collapses section 1, "
                    << names[static_cast<int>(gesture)] << (sliding ? " while it slides" : " after the slide"));
                startTenColumnsBySectionsOf1And4And12Rows();
                m_grid->setCanResizeColumnsViaPinch(true);
                ASSERT_THAT(problems(), testing::IsEmpty());
                CGPoint at = centreOf(m_grid, 2, row(1, 1));
                CGRect frame = m_grid->visibleCellAtColAndRow(2, row(1, 1))->frame();
                CGRect cell
                    = m_grid->visibleCellAtColAndRow(2, row(1, 1))->superview()->convertRectToView(frame, nullptr);
                if (tap) {
                    auto header
                        = LatticeGridTestSeam::manager(m_grid)->sectionAtIndex(1)->existingHeader()->headerAtIndex(0);
                    ASSERT_TRUE(header && header->superview());
                    TouchSynthesis::tap(header->superview()->convertPointToView(header->center(), nullptr));
                    // The single tap waits for the double tap to fail.
                    for (int32_t frames = 0; frames < 40 && !m_grid->sectionAtIndexIsCollapsed(1); ++frames) {
                        m_clock.advance(1.0 / 60);
                        drainAll();
                    }
                } else {
                    m_grid->setSectionAtIndexAsCollapsed(1, true);
                }
                ASSERT_TRUE(m_grid->sectionAtIndexIsCollapsed(1));
                if (!sliding)
                    waitForSlidesToEnd();
                ASSERT_EQ(m_grid->aSectionIsCollapsing(), sliding);
                m_client->calls.clear();
                if (gesture == Gesture::Pinch) {
                    TouchSynthesis::TwoFingers fingers(
                        CGPointMake(cell.origin.x + 1, at.y), CGPointMake(cell.origin.x + cell.size.width - 1, at.y));
                    fingers.hold(0.3);
                    fingers.spread(40, 4, 0.02);
                    waitForSlidesToEnd();
                    fingers.lift();
                } else {
                    bool rows = gesture == Gesture::Row;
                    TouchSynthesis::Finger finger(at);
                    finger.hold(0.6);
                    if (gesture != Gesture::Press) {
                        finger.moveBy(rows ? 0 : 12, rows ? 12 : 0);
                        finger.moveBy(rows ? 0 : 110, rows ? 50 : 0, 3, 0.05);
                    }
                    waitForSlidesToEnd();
                    EXPECT_THAT(problemsWhileHeld(), testing::IsEmpty()) << "the finger down";
                    finger.lift();
                }
                std::vector<std::string> switches = m_client->callsStartingWith("rowSwitched");
                for (const auto& call : m_client->callsStartingWith("colSwitched"))
                    switches.push_back(call);
                for (const auto& call : switches)
                    EXPECT_THAT(call, testing::Not(testing::HasSubstr(",1 "))) << "a row of section 1 switched";
                endCase();
            }
        }
    }
}
