/*
 * Drives the reordering of grid rows and columns with synthetic touches: a finger holds a cell
 * until the long press fires, moves and lifts, while the tests read lineDrag() and the calls the
 * fake client recorded as strings. A press first settles which directions are permitted: one
 * decides the drag at once, two leave it to the first clear movement, none cancels the press. The
 * dragged cells then follow the finger and change places with neighbours they pass. Time comes
 * from m_clock, which has to be advanced before the outcome of an animation or a delayed removal
 * can be checked.
 */
#include "grid/tests/GridReorderingSupport.h"

using TouchSynthesis::Finger;

TEST_F(LatticeGridReorderingTest, TheFirstClearMovementDecidesTheDirection)
{
    struct Case {
        CGFloat dx, dy;
        LGridLineDrag::Direction decision;
    };
    using enum LGridLineDrag::Direction;
    // Both directions are permitted here, so the press alone decides nothing. Twelve points along
    // one axis against 1 across settle it; 8 against 2 is still too little, and 5 against 5
    // favours neither axis.
    const Case cases[] = { { 12, 1, Columns }, { 1, 12, Rows }, { 8, 2, Undecided }, { 5, 5, Undecided } };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        auto client = FakeGridClient::make(3, { 8 });
        auto grid = reorderGrid(client);
        Finger finger(centreOf(grid, 1, row(3, 0)));
        finger.hold(0.6);
        EXPECT_TRUE(grid->userDragging());
        EXPECT_EQ(grid->lineDrag().dragDecision(), LGridLineDrag::Direction::Undecided);
        finger.moveBy(c.dx, c.dy);
        EXPECT_EQ(grid->lineDrag().dragDecision(), c.decision);
        finger.lift();
        // Lets whatever the lift started run out; the grid may count as reordering until then.
        m_clock.advance(1);
        EXPECT_FALSE(grid->reordering());
        // GoogleTest runs SetUp and TearDown once per test, not once per loop pass. Calling them
        // in this order gives the next case a fresh fixture and leaves the last SetUp to be
        // matched by the framework's own TearDown.
        TearDown();
        SetUp();
    }
}

TEST_F(LatticeGridReorderingTest, ARowDraggedUpSwitchesOnceAndSnapsHome)
{
    auto client = FakeGridClient::make(3, { 8 });
    auto grid = reorderGrid(client);
    grid->setTintColor(UIColor::blackColor());
    auto dragged = grid->loadAndRetrieveCellAtColAtRow(1, row(3, 0));
    // The frame is taken before the drag, because after the switch the same lookup returns the
    // dragged cell.
    CGRect above = grid->loadAndRetrieveCellAtColAtRow(1, row(2, 0))->frame();
    float dH = static_cast<float>(dragged->frame().size.height);

    Finger finger(centreOf(grid, 1, row(3, 0)));
    finger.hold(0.6);
    // With both directions permitted, these 12 points only decide the direction. The cell starts
    // to follow with the next movement, so they do not count towards the distance to row 2.
    finger.moveBy(0, -12);
    EXPECT_EQ(grid->lineDrag().dragDecision(), LGridLineDrag::Direction::Rows);
    EXPECT_TRUE(dragged->shadowOnSide(0) && dragged->shadowOnSide(1)) << "drawn as held";
    EXPECT_EQ(grid->lineDrag().activeArrows().size(), 4u);
    // The cell keeps its distance to the finger: its top passes row 2's middle after 21 points.
    finger.moveBy(0, -24, 2, 0.05);
    // Comparing the whole list proves a single switch: 24 points exceed the 21 needed for row 2,
    // but row 1's middle is another 41 points up.
    EXPECT_EQ(client->callsStartingWith("rowSwitched"), (std::vector<std::string> { "rowSwitched 3,0 with 2,0" }));
    // The snap position is a centre, not an origin, hence the half height added to the top of row
    // 2's old slot.
    EXPECT_FLOAT_EQ(grid->lineDrag().positionToSnapDraggingCellsTo().y, above.origin.y + dH / 2);
    EXPECT_EQ(grid->draggingIndex()->row(), row(2, 0));
    // The switch files the cells under their new coordinates at once, while the finger is still
    // down, so looking up row 2 now finds the dragged cell.
    EXPECT_EQ(grid->loadAndRetrieveCellAtColAtRow(1, row(2, 0)), dragged);
    m_clock.advance(0.5);
    EXPECT_FLOAT_EQ(grid->tinter()->tints()[0]->alpha(), 0.3f);

    finger.lift();
    // Both end calls name the row where the drag ended, not row 3 where it began, and both are
    // expected before the test advances the clock for the snap home.
    EXPECT_EQ(
        client->callsStartingWith("willEndReordering"), (std::vector<std::string> { "willEndReorderingRow 2,0" }));
    EXPECT_EQ(client->callsStartingWith("didEndReordering"), (std::vector<std::string> { "didEndReorderingRow 2,0" }));
    // The remaining effects are animated: after 0.3 seconds the cell rests in its new slot and the
    // tint has faded from 0.3 to 0.
    m_clock.advance(0.3);
    EXPECT_FLOAT_EQ(dragged->center().y, above.origin.y + dH / 2);
    EXPECT_EQ(grid->tinter()->tints()[0]->alpha(), 0);
    EXPECT_FALSE(dragged->shadowOnSide(0) || dragged->shadowOnSide(1)) << "drawn as held";
    EXPECT_FALSE(grid->userDragging());
    EXPECT_TRUE(grid->lineDrag().activeArrows().empty());
}

TEST_F(LatticeGridReorderingTest, AColumnDraggedRightSwitchesWithItsNeighbour)
{
    auto client = FakeGridClient::make(3, { 8 });
    auto grid = reorderGrid(client, 1);
    auto dragged = grid->loadAndRetrieveCellAtColAtRow(0, row(1, 0));
    Finger finger(centreOf(grid, 0, row(1, 0)));
    finger.hold(0.6);
    // The distance is the whole movement, split into three steps of 20 points, so the drag sees
    // intermediate positions as it would with a real finger.
    finger.moveBy(60, 0, 3, 0.05);
    EXPECT_EQ(grid->lineDrag().dragDecision(), LGridLineDrag::Direction::Columns);
    EXPECT_EQ(client->callsStartingWith("colSwitched"), (std::vector<std::string> { "colSwitched 0 with 1" }));
    // The cell object itself carries the new coordinate; it is not replaced by another cell for
    // column 1.
    EXPECT_EQ(dragged->gridCoord()->column(), 1);
    finger.lift();
    EXPECT_EQ(client->callsStartingWith("didEndReordering"), (std::vector<std::string> { "didEndReorderingColumn 1" }));
}

TEST_F(LatticeGridReorderingTest, ADelegateThatPermitsNothingCancelsThePress)
{
    auto client = FakeGridClient::make(3, { 8 });
    client->implemented.insert(LGridSelector::latticeGridPermittedDragDirectionForCellAtCoord);
    client->permittedDragDirection = 0;
    auto grid = reorderGrid(client, 0);
    // The grid's default permits nothing (0), yet the recogniser has to stay enabled: disabled, it
    // would never fire and the delegate would never be asked.
    EXPECT_TRUE(grid->holdToReorder()->isEnabled()) << "the delegate may permit drags cell by cell";
    auto cell = grid->loadAndRetrieveCellAtColAtRow(1, row(3, 0));
    Finger finger(centreOf(grid, 1, row(3, 0)));
    finger.hold(0.6);
    // The delegate is asked once for the press, with the pressed cell's coordinate: row(3, 0) is
    // row 3 of section 0.
    EXPECT_EQ(
        client->callsStartingWith("permitted"), (std::vector<std::string> { "permittedDragDirection {c:1,r:3,s:0}" }));
    EXPECT_FALSE(grid->reordering());
    EXPECT_FALSE(grid->userDragging());
    // Arrows may outlive the cancelled press for a moment. The cell's subviews are searched as
    // well as activeArrows(), since an arrow dropped from that collection could still be attached
    // to the cell.
    m_clock.advance(0.5);
    EXPECT_TRUE(grid->lineDrag().activeArrows().empty());
    for (const auto& view : cell->subviews())
        EXPECT_FALSE(std::dynamic_pointer_cast<LGridReorderArrow>(view)) << "no arrow remains";
}

// A direction the delegate answers outside the four it can name (bits 1 columns, 2 rows) is
// none the drag knows: the drag goes as the grid's default permits (rows only here), and the
// answer is logged once, however many drags meet it.
TEST_F(LatticeGridReorderingTest, ADragDirectionAnsweredOutsideTheKnownOnesGoesAsTheDefault)
{
    // The answer has to be judged as a whole, not by its low two bits: 4 would mask to 0 and
    // cancel the press, and -1 would mask to 3 and permit columns too.
    for (int32_t answer : { 4, 6, -1, 0x7fffffff }) {
        SCOPED_TRACE(answer);
        LogCapture log;
        auto client = FakeGridClient::make(3, { 8 });
        client->implemented.insert(LGridSelector::latticeGridPermittedDragDirectionForCellAtCoord);
        client->permittedDragDirection = answer;
        auto grid = reorderGrid(client, 2);
        for (int drag = 0; drag < 2; ++drag) {
            SCOPED_TRACE(drag);
            // Drops the first drag's calls, so that the second is also compared with exactly one
            // switch.
            client->calls.clear();
            Finger finger(centreOf(grid, 1, row(3, 0)));
            finger.hold(0.6);
            finger.moveBy(0, -12);
            EXPECT_EQ(grid->lineDrag().dragDecision(), LGridLineDrag::Direction::Rows);
            finger.moveBy(0, -24, 2, 0.05);
            EXPECT_EQ(
                client->callsStartingWith("rowSwitched"), (std::vector<std::string> { "rowSwitched 3,0 with 2,0" }));
            finger.lift();
            m_clock.advance(1);
            EXPECT_FALSE(grid->userDragging());
            // The row goes back, so that the next drag starts where this one did.
            grid->reload();
        }
        // Two drags met the answer, but one message is expected. The capture is new for each
        // answer, so a log-once flag shared by all answers would fail here from the second one on.
        size_t logged = 0;
        for (const auto& message : log.messages())
            logged += message.find("as the permitted drag direction") != std::string::npos;
        EXPECT_EQ(logged, 1u);
        TearDown();
        SetUp();
    }
}

TEST_F(LatticeGridReorderingTest, AFrozenRowCannotBeDraggedAsARow)
{
    // The delegate permits rows only: the frozen row drops that, leaving nothing.
    auto client = FakeGridClient::make(3, { 8 });
    client->implemented.insert(LGridSelector::latticeGridPermittedDragDirectionForCellAtCoord);
    client->permittedDragDirection = 2;
    auto grid = reorderGrid(client);
    // The frozen row is laid out before the press, because centreOf needs the cell's settled place
    // and the press has to meet a row that is already frozen.
    grid->setNumberOfFrozenRows(1);
    grid->layoutIfNeeded();
    {
        // The inner scope ends this finger's touch before the second press begins.
        Finger finger(centreOf(grid, 1, row(0, 0)));
        finger.hold(0.6);
        EXPECT_FALSE(grid->userDragging());
        EXPECT_FALSE(grid->reordering());
    }
    // Both permitted: the frozen row's cell can only move its column, decided at once.
    client->permittedDragDirection = 3;
    m_clock.advance(1);
    // The answer 3 loses its row bit on a frozen row and leaves 1, columns only, so the direction
    // is known without any movement. The earlier answer 2 lost the same bit and left 0, which
    // cancelled the press.
    Finger finger(centreOf(grid, 1, row(0, 0)));
    finger.hold(0.6);
    EXPECT_TRUE(grid->userDragging());
    EXPECT_EQ(grid->lineDrag().dragDecision(), LGridLineDrag::Direction::Columns);
}

TEST_F(LatticeGridReorderingTest, ANewDragSoonAfterTheLastKeepsItsArrows)
{
    auto client = FakeGridClient::make(3, { 8 });
    auto grid = reorderGrid(client, 2);
    // The press has to be this short for the second drag to begin while the first one's arrows are
    // still waiting to be removed.
    grid->holdToReorder()->setMinimumPressDuration(0.1);
    {
        Finger finger(centreOf(grid, 1, row(5, 0)));
        finger.hold(0.15);
        // Twelve points are short of the 21 that reach the next row's middle, so no rows switch
        // and row 2 is untouched for the second drag.
        finger.moveBy(0, -12);
        finger.lift();
    }
    // The next press picks a cell up before the last drag's arrows are due to go.
    m_clock.advance(0.05);
    auto cell = grid->loadAndRetrieveCellAtColAtRow(1, row(2, 0));
    Finger finger(centreOf(grid, 1, row(2, 0)));
    finger.hold(0.15);
    ASSERT_TRUE(grid->userDragging());
    // Gives the first drag's delayed removal time to fall due. It must not take the arrows that
    // the second drag is now using.
    m_clock.advance(1);
    ASSERT_EQ(grid->lineDrag().activeArrows().size(), 4u);
    // The count alone would not show where the arrows are: each has to hang on the newly pressed
    // cell, not on the one from row 5. All four exist even though only rows may be dragged.
    for (const auto& [orientation, arrow] : grid->lineDrag().activeArrows())
        EXPECT_EQ(arrow->superview(), cell) << orientation;
}

TEST_F(LatticeGridReorderingTest, HoveringOverACollapsedFirstSectionExpandsIt)
{
    auto client = FakeGridClient::make(3, { 3, 4 });
    implementSectionCallbacks(client);
    auto grid = reorderGrid(client, 2);
    grid->setSectionAtIndexAsCollapsed(0, true);
    m_clock.advance(1);
    ASSERT_TRUE(grid->sectionAtIndexIsCollapsed(0));
    EXPECT_EQ(grid->lineDrag().sectionWaitingForExpand(), -1) << "no section is waiting to begin with";

    auto header = LatticeGridTestSeam::manager(grid)->sectionAtIndex(0)->header();
    CGPoint start = centreOf(grid, 1, row(0, 1));
    Finger finger(start);
    finger.hold(0.6);
    finger.moveBy(0, -12);
    // Bring the dragged row's middle onto section 0's header.
    auto dragged = grid->loadAndRetrieveCellAtColAtRow(1, row(0, 1));
    // The distance is measured from where the cell stands after the first movement, so the middles
    // meet however much of that movement the cell followed.
    finger.moveBy(0, static_cast<CGFloat>(header->center().y - dragged->center().y));
    EXPECT_EQ(grid->lineDrag().sectionWaitingForExpand(), 0);
    // Together with the later hold of 1 second this brackets the delay: the section is still
    // collapsed after 0.9 seconds and expanded by 1.9.
    finger.hold(0.9);
    EXPECT_TRUE(grid->sectionAtIndexIsCollapsed(0));
    // Compares in window coordinates, where the resting finger is fixed; the cell's own centre is
    // relative to its superview, whose content shifts when the section expands.
    auto inWindow = [&] { return dragged->superview()->convertPointToView(dragged->center(), nullptr).y; };
    CGFloat underFinger = inWindow();
    finger.hold(1);
    EXPECT_FALSE(grid->sectionAtIndexIsCollapsed(0));
    EXPECT_EQ(grid->lineDrag().sectionWaitingForExpand(), -1);
    // The expansion lays the grid out again; the dragged row stays under the finger, above the
    // section's rows, and so switches into the expanded section, to its first row.
    EXPECT_NEAR(inWindow(), underFinger, 1);
    EXPECT_EQ(grid->draggingIndex()->row(), row(0, 0));
    EXPECT_EQ(grid->loadAndRetrieveCellAtColAtRow(1, row(0, 0)), dragged);
}

// A layout pass while a row is dragged keeps the row where the finger holds it instead of
// snapping it back to its home slot.
TEST_F(LatticeGridReorderingTest, ALayoutPassKeepsADraggedRowUnderTheFinger)
{
    auto client = FakeGridClient::make(3, { 8 });
    auto grid = reorderGrid(client);
    auto dragged = grid->loadAndRetrieveCellAtColAtRow(1, row(3, 0));
    float home = static_cast<float>(dragged->center().y);
    Finger finger(centreOf(grid, 1, row(3, 0)));
    finger.hold(0.6);
    finger.moveBy(0, 12);
    // The first 12 points decided the direction, so the cell stands 15 from home. That is below
    // the 21 needed to pass row 4's middle, and the drag index stays at row 3.
    finger.moveBy(0, 15);
    m_clock.advance(0.5);
    ASSERT_EQ(grid->lineDrag().dragDecision(), LGridLineDrag::Direction::Rows);
    ASSERT_FLOAT_EQ(static_cast<float>(dragged->center().y), home + 15);

    // The second pass starts from what the first one left, so an offset added again on each layout
    // would show as drift.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        grid->setNeedsLayout();
        grid->layoutIfNeeded();
        m_clock.advance(0.5);
        EXPECT_FLOAT_EQ(static_cast<float>(dragged->center().y), home + 15);
        EXPECT_EQ(grid->draggingIndex()->row(), row(3, 0));
    }
    finger.lift();
    m_clock.advance(1);
    EXPECT_FLOAT_EQ(static_cast<float>(dragged->center().y), home);
}

TEST_F(LatticeGridReorderingTest, MovingAwayFromACollapsedHeaderCancelsItsExpansion)
{
    auto client = FakeGridClient::make(3, { 3, 4 });
    auto grid = reorderGrid(client, 2);
    grid->setSectionAtIndexAsCollapsed(0, true);
    m_clock.advance(1);
    auto header = LatticeGridTestSeam::manager(grid)->sectionAtIndex(0)->header();
    Finger finger(centreOf(grid, 1, row(0, 1)));
    finger.hold(0.6);
    finger.moveBy(0, -12);
    auto dragged = grid->loadAndRetrieveCellAtColAtRow(1, row(0, 1));
    finger.moveBy(0, static_cast<CGFloat>(header->center().y - dragged->center().y));
    // Half a second is shorter than the 0.9 at which a hovered section is still collapsed, so the
    // expansion is still pending when the finger moves away.
    finger.hold(0.5);
    finger.moveBy(0, 60);
    finger.hold(1);
    EXPECT_TRUE(grid->sectionAtIndexIsCollapsed(0));
}

TEST_F(LatticeGridReorderingTest, BoundedScrollingStaysInsideTheContent)
{
    auto client = FakeGridClient::make(3, { 40 });
    auto grid = reorderGrid(client);
    // The offset is set without animation and bounded, so it can be read straight away: -50 is
    // held at 0, and the huge target below at content height less visible height.
    grid->setContentOffsetAnimatedBoundedByContentSize(CGPointMake(0, -50), false, true);
    EXPECT_EQ(grid->contentOffset().y, 0);
    grid->setContentOffsetAnimatedBoundedByContentSize(CGPointMake(0, 1e6f), false, true);
    float limit = static_cast<float>(grid->liquidLayer()->contentSize().height - grid->bounds().size.height);
    EXPECT_FLOAT_EQ(grid->contentOffset().y, limit);
}

// Content shorter and narrower than the grid, its offset left past the content's end (as when a
// section collapses under a scrolled grid): a bounded scroll (a held line revealing the next) brings
// the offset inside the content, on the axis it scrolls along and on the other.
TEST_F(LatticeGridReorderingTest, BoundedScrollingBringsAnOffsetPastShortContentInside)
{
    auto client = FakeGridClient::make(3, { 3 });
    auto grid = reorderGrid(client);
    ASSERT_LT(grid->liquidLayer()->contentSize().height, grid->bounds().size.height);
    ASSERT_LT(grid->liquidLayer()->contentSize().width, grid->bounds().size.width);
    // The targets leave the offset out of range on both axes, on y alone and on x alone. Content
    // size less grid size is negative here, so the upper limit has to stop at 0 instead of
    // following it.
    for (CGPoint target : { CGPointMake(40, 60), CGPointMake(0, 60), CGPointMake(40, 0) }) {
        SCOPED_TRACE(testing::PrintToString(target));
        // Put back before each target, because the previous pass ended at 0, 0 and would hide an
        // axis that is left alone.
        grid->setContentOffset(CGPointMake(40, 60));
        grid->setContentOffsetAnimatedBoundedByContentSize(target, false, true);
        EXPECT_EQ(grid->contentOffset(), CGPointMake(0, 0));
    }
}

TEST_F(LatticeGridReorderingTest, ARowDraggedIntoTheNextSectionPassesItsHeader)
{
    auto client = FakeGridClient::make(3, { 3, 3 });
    auto grid = reorderGrid(client, 2);
    auto staticCell = grid->loadAndRetrieveCellAtColAtRow(0, row(0, 1));
    auto draggedCell = grid->loadAndRetrieveCellAtColAtRow(0, row(2, 0));
    float draggedTop = static_cast<float>(draggedCell->frame().origin.y);
    float dH = static_cast<float>(draggedCell->frame().size.height);
    auto header = LatticeGridTestSeam::manager(grid)->sectionAtIndex(1)->header()->headerAtIndex(1);
    // The switch comes when the dragged row's lower edge passes the static row's middle; this is
    // that distance plus 2. The 12 points moved first count as well, making 14 past it, still well
    // short of the next row's middle 41 below.
    float distance = static_cast<float>(staticCell->center().y - draggedCell->frame().origin.y - dH) + 2;

    Finger finger(centreOf(grid, 0, row(2, 0)));
    finger.hold(0.6);
    finger.moveBy(0, 12);
    finger.moveBy(0, distance, 4, 0.05);
    EXPECT_EQ(client->callsStartingWith("rowSwitched"), (std::vector<std::string> { "rowSwitched 2,0 with 0,1" }));
    m_clock.advance(0.3);
    // The static row takes the dragged row's old top, the header follows right below it, and
    // the dragged row's home lies below the header.
    EXPECT_NEAR(staticCell->frame().origin.y, draggedTop, 1.5);
    EXPECT_NEAR(header->frame().origin.y, staticCell->frame().origin.y + staticCell->frame().size.height, 1.5);
    // The snap position is a centre, so half the height comes off to get the row's top. The
    // tolerance leaves room for the 1 point line between rows.
    EXPECT_NEAR(grid->lineDrag().positionToSnapDraggingCellsTo().y - dH / 2,
        header->frame().origin.y + header->frame().size.height, 1.5);
    // The two rows trade coordinates across the section boundary, so each section still has three
    // rows.
    EXPECT_EQ(staticCell->gridCoord()->row(), row(2, 0));
    EXPECT_EQ(draggedCell->gridCoord()->row(), row(0, 1));
}

TEST_F(LatticeGridReorderingTest, ASwitchThatHidesTheNextRowScrollsToRevealIt)
{
    auto client = FakeGridClient::make(3, { 20 });
    auto grid = reorderGrid(client, 2);
    // At this height row 7, content 288 to 328, ends 28 points below the edge. Once row 5 has
    // moved into row 6's slot, row 7 is the next row to reveal.
    grid->setFrame(CGRectMake(0, 0, 320, 300));
    grid->layoutIfNeeded();
    EXPECT_EQ(grid->contentOffset().y, 0);
    Finger finger(centreOf(grid, 1, row(5, 0)));
    finger.hold(0.6);
    finger.moveBy(0, 12);
    finger.moveBy(0, 24, 2, 0.05);
    // Looks at the first switch only, since content scrolling beneath a resting finger may bring
    // further ones.
    EXPECT_EQ(client->callsStartingWith("rowSwitched").front(), "rowSwitched 5,0 with 6,0");
    // The row below the new slot ends past the bottom edge: the grid scrolls it into view.
    m_clock.advance(1);
    EXPECT_GT(grid->contentOffset().y, 0);
    float limit = static_cast<float>(grid->liquidLayer()->contentSize().height - grid->bounds().size.height);
    EXPECT_LE(grid->contentOffset().y, limit);
    finger.lift();
    m_clock.advance(1);
    EXPECT_EQ(grid->lineDrag().autoScroll(), LGridLineDrag::RevealScroll::None);
}

TEST_F(LatticeGridReorderingTest, ACancelledDragIsNotSnappedHome)
{
    auto client = FakeGridClient::make(3, { 8 });
    auto grid = reorderGrid(client, 2);
    auto dragged = grid->loadAndRetrieveCellAtColAtRow(1, row(4, 0));
    float home = static_cast<float>(dragged->center().y);
    // Rows only: the direction is decided when the press begins, and the cell follows the finger.
    Finger finger(centreOf(grid, 1, row(4, 0)));
    finger.hold(0.6);
    EXPECT_EQ(grid->lineDrag().dragDecision(), LGridLineDrag::Direction::Rows);
    // Unlike a drag with both directions open, this one follows from the first point, so all 15
    // count towards the cell's position.
    finger.moveBy(0, 15, 3);
    m_clock.advance(0.3);
    // Every gesture in progress is cancelled (as when the delegate permits no direction).
    grid->cancelGestures();
    // Leaves time for a snap home to show itself; the cell must still be 15 points from its slot,
    // with the client told of no ending.
    m_clock.advance(0.5);
    EXPECT_FALSE(grid->userDragging());
    EXPECT_FALSE(grid->reordering());
    EXPECT_TRUE(client->callsStartingWith("willEndReordering").empty());
    EXPECT_NEAR(dragged->center().y, home + 15, 0.01) << "left where the finger took it";
    EXPECT_FALSE(dragged->shadowOnSide(0) || dragged->shadowOnSide(1)) << "drawn as held";
}

// A recogniser fitted with setHoldToReorder drives the drags; the one it replaced and, after
// setHoldToReorder(nullptr), any press at all, reorder nothing.
TEST_F(LatticeGridReorderingTest, SetHoldToReorderFitsTheRecogniserThatDrivesDrags)
{
    auto client = FakeGridClient::make(3, { 8 });
    auto grid = reorderGrid(client, 2);
    auto original = grid->holdToReorder();
    ASSERT_TRUE(original);
    auto fitted = UILongPressGestureRecognizer::init();
    fitted->setMinimumPressDuration(0.2);
    grid->setHoldToReorder(fitted);
    EXPECT_EQ(grid->holdToReorder(), fitted);
    EXPECT_TRUE(fitted->isEnabled()) << "it takes the grid's enabled state";
    auto recognizers = grid->gestureRecognizers();
    EXPECT_NE(std::find(recognizers.begin(), recognizers.end(), fitted), recognizers.end());
    EXPECT_EQ(std::find(recognizers.begin(), recognizers.end(), original), recognizers.end());
    {
        // The fitted recogniser's shorter press picks the row up.
        Finger finger(centreOf(grid, 1, row(3, 0)));
        // Long enough for the fitted recogniser's 0.2 seconds; the finger is lifted when this
        // scope ends.
        finger.hold(0.3);
        EXPECT_TRUE(grid->userDragging());
        finger.moveBy(0, -12);
        finger.moveBy(0, -24, 2, 0.05);
        EXPECT_EQ(client->callsStartingWith("rowSwitched"), (std::vector<std::string> { "rowSwitched 3,0 with 2,0" }));
    }
    m_clock.advance(1);
    EXPECT_FALSE(grid->reordering());

    grid->setHoldToReorder(nullptr);
    EXPECT_FALSE(grid->holdToReorder());
    // The local list is a copy, so it has to be read again to see the removal.
    recognizers = grid->gestureRecognizers();
    EXPECT_EQ(std::find(recognizers.begin(), recognizers.end(), fitted), recognizers.end());
    // Forgets the switch made through the fitted recogniser, so that the empty lists below speak
    // for the second press alone.
    client->calls.clear();
    {
        Finger finger(centreOf(grid, 1, row(5, 0)));
        // A second is longer than any press that started a drag in these tests, and the 72 points
        // that follow would carry a held row past its neighbour, so only the missing recogniser
        // explains that nothing moves.
        finger.hold(1);
        EXPECT_FALSE(grid->userDragging());
        finger.moveBy(0, -12);
        finger.moveBy(0, -60, 3, 0.05);
        EXPECT_FALSE(grid->reordering());
    }
    m_clock.advance(1);
    EXPECT_TRUE(client->callsStartingWith("rowSwitched").empty());
    EXPECT_TRUE(client->callsStartingWith("didEndReordering").empty());
    EXPECT_TRUE(grid->lineDrag().activeArrows().empty());
}
