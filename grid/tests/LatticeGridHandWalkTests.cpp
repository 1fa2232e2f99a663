#include "grid/tests/GridHandWalk.h"

#include <gtest/gtest-spi.h>

#include <stdexcept>

// Without VX_GRID_HAND_SEEDS a fixed set of seeds: six, and seeds whose walk once found a fault
// (7 and 8: a column dragged after a column had left the window switched the cells of the wrong
// columns; 84: the check asked the window for a column a float's rounding inside the view's
// edge; these seeds ran a different mix of steps then). With the steps of a finger held down,
// 9 found cells placed against a held column's new cell, 110 a section expanded under a dragged
// row showing blank rows, 177 a hover expansion running after the lift, 2026 a row 0.5 pt off
// after a row dragged down from the top row shown below an empty section, 5100 a row placed
// against the finger after a hover expansion had loaded the held row's cells again, 7005
// columns scrolled in beside a dragged column's cell in an empty section's placeholder row, left
// where the column had been, and 600099 the grid counting a section that a held row's hover was
// expanding as still collapsed until its slide ended.
// VX_GRID_HAND_SEEDS=n runs n seeds from VX_GRID_FIRST_SEED (default 1), VX_GRID_HAND_STEPS=m
// gives each m steps (default 150).
TEST_F(LatticeGridHandWalkTest, EveryStepOfAHandLeavesEveryCellWhereItBelongsWithItsText)
{
    walkSeeds(seedsToWalk("VX_GRID_HAND_SEEDS", { 1, 3, 5, 6, 7, 8, 9, 10, 84, 110, 177, 2026, 5100, 7005, 600099 }));
}

// The hand walk with turns of the device (during gestures too; a quarter turn with or without
// the orientation notification, or a half turn, the notification alone) and sections collapsing
// or expanding while the client reloads. Without VX_GRID_MEETING_SEEDS six seeds, and seeds whose
// walk once found a fault (1005 and 1015: content let go past an edge was still easing back two
// seconds later; 1089: a row held over a section that expanded past the window switched back and
// forth across the section's boundary; 6078: content flung along the rows after a turn had left it
// past its right edge was still easing in two seconds later; 8015: columns scrolled in beside a
// column dragged left, placed against its cell in an empty section's placeholder row, which had stayed
// where the column had been; 8007: a layout pass while a client reload waited on a collapse asked
// the client for rows its new data no longer had; 8045: content flicked into its left edge late in
// the flick was still springing back two seconds later; 40111: a column dragged right from the first
// column past two left the columns it passed half a grid line right of their places).
// VX_GRID_MEETING_SEEDS=n runs n seeds from VX_GRID_FIRST_SEED, VX_GRID_HAND_STEPS=m gives each m
// steps (default 150).
TEST_F(LatticeGridHandWalkTest, EveryStepOfAHandThatTurnsTheDeviceMidGestureLeavesEveryCellWhereItBelongs)
{
    m_meetings = true;
    walkSeeds(
        seedsToWalk("VX_GRID_MEETING_SEEDS", { 1, 2, 3, 4, 5, 6, 1005, 1015, 1089, 6078, 8007, 8015, 8045, 40111 }));
}

// The meeting walk with three events in one run-loop turn while a finger is down (a turn, by a
// quarter or by half, a section collapsing or expanding, a client reload or rows arriving), half
// turns, and content moving while a section collapses or expands. Fixed seeds (3, 20005, 20024 and
// 20033 once found a window left behind by content moved during an animation, an edit its
// collapsing section kept from ending, and a fling's end asking for lines a held reload had
// dropped; 31145 a held column's reveal scroll keeping the offset past the end of content a
// collapse had made shorter than the grid); VX_GRID_THREE_EVENT_SEEDS=n runs n seeds from
// VX_GRID_FIRST_SEED, and VX_GRID_FIRST_SEED alone as many fresh seeds as the fixed ones.
TEST_F(LatticeGridHandWalkTest, EveryStepOfAHandWhereThreeEventsMeetInOneTurnLeavesEveryCellWhereItBelongs)
{
    m_meetings = true;
    m_threeEvents = true;
    walkSeeds(seedsToWalk("VX_GRID_THREE_EVENT_SEEDS", { 1, 2, 3, 4, 5, 6, 20005, 20024, 20033, 31145 }));
}

// The three-event walk with a held row's or column's reveal scroll going on, and two fingers
// resizing a column lifting, while a client reload is held for a section animation, and the
// client changing its data and reloading from inside its callback for a cell of a reload.
// VX_GRID_HELD_RELOAD_SEEDS=n runs n seeds from VX_GRID_FIRST_SEED, VX_GRID_HAND_STEPS=m gives
// each m steps (default 150).
TEST_F(LatticeGridHandWalkTest, EveryStepOfAHandWhileAReloadIsHeldOrAskedFromACallbackLeavesEveryCellWhereItBelongs)
{
    m_meetings = true;
    m_threeEvents = true;
    m_heldReloads = true;
    walkSeeds(seedsToWalk("VX_GRID_HELD_RELOAD_SEEDS", { 1, 2, 3, 4, 5, 6 }));
}

// The three-event walk on a grid of two sections of 5,000 rows, where a client reload leaves
// rows to be measured again a step a frame: each step reloads after the data changed (heights,
// rows growing or shrinking) and puts in the same turn a gesture's begin and end (a line held and
// moved, a finger moving the content, two fingers resizing a column, an edit, a fling) and one to
// three events (a reload whole, of one row or after a section arrives or goes, a turn, a half turn,
// a section's collapse or expansion, the client's scroll), the data source going sometimes; then
// frames pass one at a time, each checked, until every row is measured. No question reaches the
// client while the grid may not ask it, and a turn asks for no more than a few screens of cells.
// VX_GRID_REMEASURE_SEEDS=n runs n seeds from VX_GRID_FIRST_SEED, VX_GRID_HAND_STEPS=m gives each m steps (default 12
// here).
TEST_F(LatticeGridHandWalkTest, EveryStepOfAHandOnABigGridWhileRowsWaitToBeMeasuredLeavesEveryCellWhereItBelongs)
{
    m_bigGrid = true;
    walkSeeds(seedsToWalk("VX_GRID_REMEASURE_SEEDS", { 1, 2, 3, 2004, 2011, 2013, 2019, 4112, 4167, 4282 }),
        environmentNumber("VX_GRID_HAND_STEPS", 12));
}

// A client that throws in the middle of a walk fails that seed, naming it, the step and what the
// step was doing, and the walk goes on with the next seed.
TEST_F(LatticeGridHandWalkTest, AStepThatThrowsFailsItsSeedByNameAndTheWalkGoesOn)
{
    int32_t cells = 0;
    m_beforeCell = [&] {
        if (++cells == 120)
            throw std::out_of_range("the client has no such row");
    };
    testing::TestPartResultArray failures;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        walkSeeds({ 1, 3 }, 20);
    }
    ASSERT_EQ(failures.size(), 2);
    EXPECT_THAT(failures.GetTestPartResult(0).message(),
        testing::AllOf(testing::ContainsRegex("seed 1, step [0-9]+: [a-z]"),
            testing::HasSubstr(" threw std::out_of_range: the client has no such row")));
    EXPECT_THAT(failures.GetTestPartResult(1).message(), testing::HasSubstr("1 of 2 seeds failed"));
}

// A walk once reported the frozen corner's first cell missing from the corner pane after these
// steps, on a grid with a frozen pane: a column pinched wider, the default row height changed, an
// edit begun and its row shrunk and reloaded, scrolls to the start, a reload, a tap selecting a
// row, rows and a column frozen, a jump to the start, a frozen column's cell dragged a little
// left with the content scrolled during the drag, and a scroll to the start. Each step leaves
// every cell where it belongs, the corner cell in the corner pane; also with an empty first
// section. VX_GRID_CORNER_SEEDS=n also walks the steps over n grids of random data from
// VX_GRID_FIRST_SEED, each scrolled by its own amount during the drag.
TEST_F(LatticeGridHandWalkTest, TheFrozenCornerCellStaysInTheCornerPaneAfterAColumnDragScrolledDuringTheDrag)
{
    struct Case {
        uint32_t seed;
        // The data: nothing for random data of the seed.
        std::optional<std::vector<int32_t>> rows;
        int32_t columns;
    };
    std::vector<Case> cases { { 5, std::vector<int32_t> { 6, 14 }, 8 }, { 5, std::vector<int32_t> { 0, 6, 14 }, 8 } };
    for (uint32_t seed : seedsToWalk("VX_GRID_CORNER_SEEDS", {}))
        cases.push_back({ seed, std::nullopt, 0 });
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", rows "
                                        << (c.rows ? testing::PrintToString(*c.rows) : std::string("random")));
        std::mt19937 r(c.seed);
        makeClient(r);
        if (c.rows) {
            setColumns(r, c.columns);
            setRows(r, *c.rows);
        }
        // The sections the steps name: the first with rows and the one after it.
        int32_t first = 0;
        while (first + 1 < static_cast<int32_t>(m_model.rowIds.size())
            && m_model.rowIds[static_cast<size_t>(first)].empty())
            ++first;
        const int32_t second = std::min(first + 1, static_cast<int32_t>(m_model.rowIds.size()) - 1);
        m_grid = hostedGrid(m_client, CGRectMake(0, 0, kViewWidth, kViewHeight));
        m_grid->setCanResizeColumnsViaPinch(true);
        m_grid->setDefaultPermittedDragDirection(3);
        auto settled = [&](const std::string& step) {
            m_clock.advance(2);
            drainAll();
            waitForFlingsToEnd();
            auto wrong = problems();
            EXPECT_TRUE(wrong.empty()) << "after " << step << ": " << testing::PrintToString(wrong);
        };
        auto frameOf = [&](int32_t column, LGridRow row) -> std::optional<CGRect> {
            if (!holdsColumn(column) || !holdsRow(row))
                return std::nullopt;
            auto cell = m_grid->visibleCellAtColAndRow(column, row);
            if (!cell || !cell->superview())
                return std::nullopt;
            return cell->superview()->convertRectToView(cell->frame(), nullptr);
        };
        auto middle = [](CGRect frame) {
            return CGPointMake(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2);
        };

        m_grid->reload();
        settled("a reload");
        if (auto frame = frameOf(0, LGridRowMake(0, first))) {
            CGFloat y = middle(*frame).y;
            TouchSynthesis::TwoFingers fingers(
                CGPointMake(frame->origin.x + 1, y), CGPointMake(frame->origin.x + frame->size.width - 1, y));
            fingers.hold(0.3);
            fingers.spread(65, 4, 0.02);
            fingers.lift();
        }
        settled("column 0 pinched wider by 65");
        m_grid->setDefaultRowStyle(LGridColRowStyle::styleWithSizeWithCellStyle(22, nullptr));
        m_grid->setNeedsLayout();
        m_grid->layoutIfNeeded();
        settled("default rows 22 high");
        LGridRow edited = LGridRowMake(0, second);
        if (auto frame = frameOf(0, edited))
            noteEditBegun(m_grid->visibleCellAtColAndRow(0, edited), middle(*frame));
        if (holdsRow(edited)) {
            m_model.rowStyles[rowId(edited)]->setSize(14);
            m_grid->reloadRows(Value::array({ NSValue_LGridRow::valueWithRow(edited) }));
        }
        settled("an edit of {0,0,1}, its row shrunk to 14 and reloaded");
        for (int twice = 0; twice < 2; ++twice) {
            m_grid->setContentOffset(CGPointZero);
            settled("a scroll to (0, 0)");
        }
        m_grid->reload();
        settled("a reload");
        m_grid->setSelectionMode(LGridSelectionModeMultipleRows);
        if (auto frame = frameOf(0, LGridRowMake(1, first)))
            TouchSynthesis::tap(middle(*frame));
        settled("rows selected by tap, a tap on {0,1,0}");
        m_grid->setNumberOfFrozenRows(3);
        m_grid->setNumberOfFrozenColumns(1);
        m_grid->setNeedsLayout();
        m_grid->layoutIfNeeded();
        settled("3 rows and 1 column frozen, a layout pass");
        m_grid->setContentOffset(CGPointZero);
        settled("a jump to (0, 0)");
        if (auto frame = frameOf(0, LGridRowMake(1, first))) {
            TouchSynthesis::Finger finger(middle(*frame));
            finger.hold(0.6);
            finger.moveBy(-12, 0);
            finger.moveBy(-4.5, 0, 2, 0.05);
            CGSize content = m_grid->contentSize();
            double dx = c.rows ? 60 : static_cast<double>(pick(r, 241)) - 120;
            double dy = c.rows ? 45 : static_cast<double>(pick(r, 241)) - 120;
            CGPoint at = m_grid->contentOffset();
            m_grid->setContentOffset(CGPointMake(std::clamp(static_cast<double>(at.x) + dx, 0.0,
                                                     std::max(0.0, static_cast<double>(content.width) - viewWidth())),
                std::clamp(static_cast<double>(at.y) + dy, 0.0,
                    std::max(0.0, static_cast<double>(content.height) - viewHeight()))));
            m_clock.advance(0.5);
            drainAll();
            finger.moveBy(-4.5, 0, 2, 0.05);
            finger.lift();
        }
        settled("column 0 of {1,0} dragged by -9, the content scrolled during the drag");
        m_grid->setContentOffset(CGPointZero);
        settled("a scroll to (0, 0)");
        // (Data of too few rows or columns freezes none of them: the window's check places the cell
        // then.)
        if (holdsColumn(0) && holdsRow(LGridRowMake(0, first)) && m_grid->innerNumberOfFrozenRows() > 0
            && m_grid->innerNumberOfFrozenColumns() > 0) {
            auto corner = m_grid->visibleCellAtColAndRow(0, LGridRowMake(0, first));
            ASSERT_TRUE(corner);
            EXPECT_EQ(corner->owningLayer(), m_grid->staticLayer());
            EXPECT_TRUE(corner->superview() && !corner->isHidden());
        }
        m_grid = nullptr;
        TearDown();
        SetUp();
    }
}
