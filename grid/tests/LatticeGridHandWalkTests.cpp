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
