/*
 * Drives a row drag from press to lift and checks when it goes on, when it ends early and what the
 * client is told. The first two tests run a whole hosted grid under a synthesised finger. The
 * others give LGridLineDrag a fake that plays all of its collaborators, so the drag can be watched
 * alone. There the press is stepped by hand: the drag asks the fake which cell lies under the
 * finger, the fake answers through hold, and the drag then moves the fake's cells, whose new
 * centres the tests read back at once.
 */
#include "grid/LGridLineDrag.h"

#include "grid/LGridCell.h"
#include "grid/LGridCoord.h"
#include "grid/LGridCoordMutable.h"
#include "grid/LGridLayer.h"
#include "grid/LGridViewTinter.h"
#include "grid/LatticeGrid.h"
#include "grid/tests/GridEvents.h"
#include "grid/tests/GridTestSupport.h"
#include "testing/TouchSynthesis.h"
#include "uikit/UILongPressGestureRecognizer.h"

#include <functional>
#include <gmock/gmock.h>
#include <string>
#include <vector>

using TouchSynthesis::Finger;

class LGridLineDragTest : public WindowedGridTest { };

// Each event that meets a row held by a finger, and whether the drag the grid keeps goes on
// after it, as grid/README.md's table says. A drag that ends this way is not dropped: the lift
// that follows finds no drag.
TEST_F(LGridLineDragTest, EachEventEndsTheDragOrLetsItGoOnAsTheTableSays)
{
    for (const auto& event : gridEvents()) {
        SCOPED_TRACE(event.name);
        bool expected = !event.endsADragOrResize;
        auto client = FakeGridClient::make(3, { 12 });
        client->implemented.insert(LGridSelector::latticeGridDidEndReorderingRow);
        auto grid = hostedGrid(client, CGRectMake(0, 0, 320, 400));
        grid->setDefaultPermittedDragDirection(2);
        const LGridLineDrag& drag = grid->lineDrag();
        {
            // The finger lives in an inner block so that it is gone before the clock moves on and
            // the fixture is torn down.
            Finger finger(centreOf(grid, 1, row(3, 0)));
            finger.hold(0.6);
            finger.moveBy(0, 12);
            ASSERT_TRUE(drag.userDragging());
            ASSERT_EQ(drag.dragDecision(), LGridLineDrag::Direction::Rows);
            ASSERT_EQ(drag.draggingIndex()->row(), row(3, 0));

            event.send(*grid);
            EXPECT_EQ(drag.userDragging(), expected);
            EXPECT_EQ(drag.reordering(), expected);
            EXPECT_EQ(
                drag.dragDecision(), expected ? LGridLineDrag::Direction::Rows : LGridLineDrag::Direction::Undecided);
            EXPECT_EQ(grid->userDragging(), drag.userDragging());
            // A section animation still running at the lift ends the drag without a drop, so one
            // that the event started is finished by hand first.
            if (grid->aSectionIsCollapsing())
                grid->sectionAnimationDidEnd(false);
            finger.lift();
        }
        m_clock.advance(2);
        drainAll();
        EXPECT_FALSE(drag.userDragging());
        EXPECT_FALSE(drag.currentlyDragging());
        EXPECT_EQ(client->callsStartingWith("didEndReordering").size(), expected ? 1u : 0u);
        // googletest calls SetUp and TearDown once around the whole body, so the loop renews the
        // fixture itself. SetUp comes last, which leaves a set-up fixture for googletest's own
        // TearDown, as does an ASSERT that returns early.
        TearDown();
        SetUp();
    }
}

// An edit begun while a row is held, and one begun and ended then, leave the drag its line: the
// held row goes on following the finger, and the edited row stays at its place.
TEST_F(LGridLineDragTest, AnEditBegunOrEndedWhileARowIsHeldLeavesTheDragItsRow)
{
    for (bool endsTheEdit : { false, true }) {
        SCOPED_TRACE(endsTheEdit ? "the edit begins and ends" : "the edit begins");
        auto client = FakeGridClient::make(3, { 12 });
        client->makeCell = [](const Ref<LatticeGrid>& grid, const Ref<LGridCoord>& coord) -> Ref<LGridCell> {
            return pooledTextCell(grid, coord->description());
        };
        auto grid = hostedGrid(client, CGRectMake(0, 0, 320, 400));
        grid->setDefaultPermittedDragDirection(2);
        const LGridLineDrag& drag = grid->lineDrag();
        // Both centres are taken before the press, while the rows are at rest, as the base the
        // later positions are measured from.
        CGFloat heldY = grid->visibleCellAtColAndRow(1, row(3, 0))->center().y;
        CGFloat editedY = grid->visibleCellAtColAndRow(1, row(7, 0))->center().y;
        {
            Finger finger(centreOf(grid, 1, row(3, 0)));
            finger.hold(0.6);
            finger.moveBy(0, 6);
            ASSERT_EQ(drag.draggingIndex()->row(), row(3, 0));
            auto cell = grid->visibleCellAtColAndRow(1, row(7, 0));
            ASSERT_TRUE(cell);
            cell->actUponEditEvent();
            // Either sign that the edit began is accepted: the cell took first responder, or the
            // grid keeps an edited coordinate.
            ASSERT_TRUE(cell->isFirstResponder() || grid->editedCellCoord());
            // The cancel comes between the two moves, so the second move shows whether ending the
            // edit has cut the row from the finger.
            if (endsTheEdit)
                grid->cancelEditing();
            finger.moveBy(0, 4);
            EXPECT_TRUE(drag.userDragging());
            EXPECT_EQ(drag.draggingIndex()->row(), row(3, 0));
            // The two moves add up: 6 + 4 = 10 points below the rest position. That is too little
            // to switch rows, so the row is still found at index 3.
            EXPECT_NEAR(grid->visibleCellAtColAndRow(1, row(3, 0))->center().y, heldY + 10, 0.5);
            EXPECT_NEAR(grid->visibleCellAtColAndRow(1, row(7, 0))->center().y, editedY, 0.5);
            grid->cancelEditing();
            finger.lift();
        }
        m_clock.advance(2);
        drainAll();
        EXPECT_FALSE(drag.userDragging());
        TearDown();
        SetUp();
    }
}

namespace {

// A long press whose finger stands where the test puts it, in whatever view it is asked about.
class FakePress : public UILongPressGestureRecognizer {
    VX_OBJECT(FakePress, UILongPressGestureRecognizer)
public:
    explicit FakePress(Passkey key)
        : UILongPressGestureRecognizer(key)
    {
    }
    static Ref<FakePress> init() { return make<FakePress>(); }
    // The view is ignored, so one point serves for any view. It is compared directly with cell
    // frames, which makes it a point in the grid view's coordinates.
    CGPoint locationInView(const Ref<UIView>&) const override { return finger; }

    CGPoint finger {};
};

// A small grid for a line drag alone: one section of 8 rows of 40 points by 3 columns of 100
// points, all in sight and none frozen, its cells plain cells found by the coordinates they
// carry (a switch of two rows exchanges them). It moves cells as the drag asks, and notes what
// else the drag asks of it and what it tells the client.
class FakeDragGrid final : public LGridDragWindow,
                           public LGridDragGeometry,
                           public LGridDragCells,
                           public LGridDragGesture,
                           public LGridLineDragClient {
public:
    static constexpr int32_t kRows = 8;
    static constexpr int32_t kColumns = 3;
    // With equal rows and no header, the centre of row r is r * 40 + 20: row 3 rests at 140 and
    // row 4 at 180.
    static constexpr float kRowHeight = 40;
    static constexpr float kColumnWidth = 100;

    FakeDragGrid()
        : m_view(UIView::initWithFrame(CGRectMake(0, 0, kColumns * kColumnWidth, kRows * kRowHeight)))
        , m_liquid(LGridLayer::initWithFreezeWithGrid(LGridFreezeTypeNone, nullptr))
        , m_press(FakePress::init())
        , m_tinter(LGridViewTinter::init())
        , m_cells(plainCells(kColumns, kRows, kColumnWidth, kRowHeight))
    {
    }

    // The drag the press drives: a long press finds the cell under the finger for it.
    LGridLineDrag* drag { nullptr };
    const Ref<FakePress>& press() const { return m_press; }
    // Searches by the coordinate a cell carries now, not by where it was built. After a switch the
    // same column and row therefore give the other cell. A cell without a coordinate is passed
    // over, and no match gives null.
    Ref<LGridCell> cellAt(int32_t column, LGridRow row) const
    {
        for (const auto& cell : m_cells) {
            auto coord = cell->gridCoord();
            if (coord && coord->column() == column && coord->row() == row)
                return cell;
        }
        return nullptr;
    }

    // What the drag asked and told.
    std::vector<std::string> told;
    // Each request to place a row, in order, with the centre y asked for. The event test clears it
    // after the hold so that it shows only what the event caused.
    std::vector<std::pair<LGridRow, float>> rowsDragged;
    int32_t layoutPassesRequested { 0 };
    int32_t layoutPassesRun { 0 };
    int32_t clientReloads { 0 };
    int32_t edgesTidied { 0 };
    // This flag and the next are set by the tests alone: the fake reports them through
    // reloadingGrid and aSectionIsCollapsing but never changes them.
    bool reloading { false };
    bool animating { false };

    // LGridInteractionHost
    Ref<UIView> gridView() override { return m_view; }

    // LGridDragWindow
    std::vector<int32_t> visibleColumnIndexes() const override { return { 0, 1, 2 }; }
    std::vector<LGridRow> visibleRowsPrivate(bool) override
    {
        std::vector<LGridRow> rows;
        for (int32_t r = 0; r < kRows; ++r)
            rows.push_back(LGridRowMake(r, 0));
        return rows;
    }
    LGridRow firstVisibleRow() const override { return LGridRowMake(0, 0); }
    int32_t firstVisibleColumnIndex() const override { return 0; }
    LGridRow firstVisibleNonFrozenRow() override { return LGridRowMake(0, 0); }
    int32_t firstVisibleNonFrozenColumnIndex() const override { return 0; }
    uint32_t innerNumberOfFrozenColumns() const override { return 0; }
    // Index and section of -1 stand for no row. Row order compares the section first, so this
    // sorts before row 0 of section 0 and no row counts as frozen.
    LGridRow lastFrozenRow() override { return LGridRowMake(-1, -1); }
    void growWindowDownToRow(LGridRow) override { }
    void runAsOneOperation(const std::function<void()>& step) override { step(); }
    void tidyRowAndColEdges() override { ++edgesTidied; }
    // The conditional picks which counter to raise: true counts a layout pass run by the drag,
    // false a client reload.
    void reloadInternal(bool internal) override { ++(internal ? layoutPassesRun : clientReloads); }
    void requestLayoutPass() override { ++layoutPassesRequested; }
    bool reloadingGrid() const override { return reloading; }
    bool aSectionIsCollapsing() const override { return animating; }
    CGRect viewFrame() const override { return m_view->frame(); }
    const Ref<LGridLayer>& liquidLayer() const override { return m_liquid; }
    CGPoint contentOffset() const override { return m_offset; }
    CGPoint lastContentOffset() const override { return m_offset; }
    // Takes the offset as given, with no animation and no bounding to the content size.
    // lastContentOffset reads the same field, so the drag sees no difference between the two.
    void setContentOffsetAnimatedBoundedByContentSize(CGPoint offset, bool, bool) override { m_offset = offset; }
    void showFrozenShade(bool) override { }

    // LGridDragGeometry
    int32_t numberOfSections() override { return 1; }
    uint32_t numberOfRowsForSection(int32_t) override { return kRows; }
    int32_t numberOfColumns() override { return kColumns; }
    bool sectionIsValidWithIndex(uint32_t index) override { return index == 0; }
    LGridRow lastRow() override { return LGridRowMake(kRows - 1, 0); }
    LGridRow findRowAfterRow(LGridRow row) override { return findRowAfterRowIgnoringCollapsedSections(row, true); }
    // Counts within the one section: after row 6 comes row 7, and row 7 has no successor because 7
    // + 1 is not below 8, so the no-row value comes back.
    LGridRow findRowAfterRowIgnoringCollapsedSections(LGridRow row, bool) override
    {
        return row.index + 1 < kRows ? LGridRowMake(row.index + 1, 0) : LGridRowMake(-1, -1);
    }
    LGridRow findRowBeforeRowIgnoringCollapsedSections(LGridRow row, bool) override
    {
        return row.index > 0 ? LGridRowMake(row.index - 1, 0) : LGridRowMake(-1, -1);
    }
    float rowStyleSizeForRow(LGridRow) override { return kRowHeight; }
    float colStyleSizeForColIndex(int32_t) override { return kColumnWidth; }
    float widthOfLeftBorder() const override { return 0; }
    float headerHeightOfSection(int32_t) override { return 0; }
    float totalHeightOfSectionHeadersFromSectionIndexToSectionIndex(int32_t, int32_t) override { return 0; }
    void exchangeRowStyleAtRowWithRowStyleAtRow(LGridRow, LGridRow) override { }
    void switchColStyleAtIndexWithColStyleAtIndex(int32_t, int32_t) override { }

    // LGridDragCells
    Ref<LGridCell> loadAndRetrieveCellAtColAtRow(int32_t column, LGridRow row) override { return cellAt(column, row); }
    Ref<LGridCell> safelyRetrieveCellAtColAtRow(int32_t column, LGridRow row) override { return cellAt(column, row); }
    Ref<LGridCell> visibleCellAtColAndRowPrivate(int32_t column, LGridRow row, bool) override
    {
        return cellAt(column, row);
    }
    Ref<LGridCell> loadedCellAtColAtRow(int32_t column, LGridRow row) override { return cellAt(column, row); }
    Ref<LGridCell> visibleCellAtCoord(const Ref<LGridCoord>& coord) override
    {
        return coord ? cellAt(coord->column(), coord->row()) : nullptr;
    }
    Ref<LGridSection> sectionAtIndex(int32_t) override { return nullptr; }
    // Moves the row's cells at once instead of animating, changing only y so each keeps its
    // column. Tests can thus compare centres straight after a press step.
    void dragRowToPositionFromCurrentState(LGridRow row, float y, bool) override
    {
        rowsDragged.emplace_back(row, y);
        for (int32_t c = 0; c < kColumns; ++c) {
            if (auto cell = cellAt(c, row))
                cell->setCenter(CGPointMake(cell->center().x, y));
        }
    }
    void dragColToPositionFromCurrentState(int32_t, float, bool) override { }
    void animateGridElementToPositionInFrontFromCurrentState(
        const Ref<LGridCell>& cell, CGPoint position, bool, bool) override
    {
        cell->setCenter(position);
    }
    void animateGridElementToPositionInFrontFromCurrentState(
        const Ref<LGridCompositeSectionHeader>&, CGPoint, bool, bool) override
    {
    }
    void executeDragAnimationFromCurrentStateWithBlock(bool, const std::function<void()>& block) override { block(); }
    void switchDraggingColWithColAtIndexWithNewOriginOfColToSwitchWithFromCurrentState(int32_t, float, bool) override {
    }
    Ref<LGridCoord> selectedGridCoord() const override { return nullptr; }
    void updateSelectedCellGridCoordsForRowSwitchingWithRow(LGridRow, LGridRow) override { }

    // LGridDragGesture
    const Ref<UILongPressGestureRecognizer>& holdToReorder() const override { return m_pressAsLongPress; }
    // Stands in for the grid's gesture dispatch: both arguments are ignored and the first cell
    // whose frame holds the finger goes to hold. A finger at (150, 140) falls in column 1, row 3,
    // whose frame spans x 100 to 200 and y 120 to 160. A finger outside the cells gives false and
    // starts nothing.
    bool handleGestureTypeWithGesture(int32_t, const Ref<UIGestureRecognizer>&) override
    {
        for (const auto& cell : m_cells) {
            if (CGRectContainsPoint(cell->frame(), m_press->finger)) {
                drag->hold(cell);
                return true;
            }
        }
        return false;
    }
    // Comes back to the drag within the same call, so a cancel the drag asks for reaches its
    // gesturesCancelled before cancelGestures returns.
    void cancelGestures() override { drag->gesturesCancelled(); }
    int32_t defaultPermittedDragDirection() const override { return 2; }
    void cancelEditing() override { }
    const Ref<LGridViewTinter>& tinter() const override { return m_tinter; }
    const Ref<UIImage>& defaultArrowImage() const override { return m_arrowImage; }

    // LGridLineDragClient
    bool decidesDragDirection() override { return false; }
    std::optional<int32_t> permittedDragDirectionForCellAtCoord(const Ref<LGridCoord>&) override { return 0; }
    Ref<UIImage> arrowImageForOrientationForCellAtCoord(int32_t, const Ref<LGridCoord>&) override { return nullptr; }
    void rowHasBeenSwitchedWithRow(LGridRow from, LGridRow to) override
    {
        told.push_back("switched row " + std::to_string(from.index) + " with " + std::to_string(to.index));
    }
    void colAtIndexHasBeenSwitchedWithColAtIndex(int32_t, int32_t) override { told.push_back("switched columns"); }
    void willEndReorderingRow(LGridRow row) override { told.push_back("will end at row " + std::to_string(row.index)); }
    void didEndReorderingRow(LGridRow row) override { told.push_back("did end at row " + std::to_string(row.index)); }
    void willEndReorderingColumnAtIndex(uint32_t) override { told.push_back("will end at a column"); }
    void didEndReorderingColumnAtIndex(uint32_t) override { told.push_back("did end at a column"); }

private:
    Ref<UIView> m_view;
    Ref<LGridLayer> m_liquid;
    Ref<FakePress> m_press;
    // The same recognizer under its base type. It must be declared after m_press, because members
    // are initialised in declaration order and this one copies m_press.
    Ref<UILongPressGestureRecognizer> m_pressAsLongPress { m_press };
    Ref<LGridViewTinter> m_tinter;
    Ref<UIImage> m_arrowImage;
    CGPoint m_offset {};
    std::vector<Ref<LGridCell>> m_cells;
};

// A step of the press at the finger's place.
void pressStep(FakeDragGrid& grid, LGridLineDrag& drag, UIGestureRecognizerState state)
{
    // pressChanged receives only the recognizer, so the state, like the finger, must be in place
    // before the call.
    grid.press()->setState(state);
    drag.pressChanged(grid.press());
}

// A finger holds row 3 (at column 1's cell) and has moved it 6 points down.
void holdRowThree(FakeDragGrid& grid, LGridLineDrag& drag)
{
    // Set before the first press step: handleGestureTypeWithGesture calls hold through this
    // pointer without a null check.
    grid.drag = &drag;
    // Starts at (150, 140), the centre of the cell, so finger and row centre stay equal while the
    // row follows.
    grid.press()->finger = grid.cellAt(1, LGridRowMake(3, 0))->center();
    pressStep(grid, drag, UIGestureRecognizerStateBegan);
    // At 146 the row's lower edge is at 166, short of row 4's middle at 180, so the drag is under
    // way with no switch yet.
    grid.press()->finger.y += 6;
    pressStep(grid, drag, UIGestureRecognizerStateChanged);
}

} // namespace

class LGridLineDragAloneTest : public GridTest { };

// The line drag's column of grid/README.md's event table, against the drag alone: each event
// that meets a held row ends the drag without a drop or lets it go on, and the lift that follows
// drops the row, telling the client, only after those it goes on through. A section animation
// still running at the lift ends the drag without a snap.
TEST_F(LGridLineDragAloneTest, EachEventEndsTheDragOrLetsItGoOnAsTheTableSays)
{
    struct Case {
        const char* name;
        std::function<void(LGridLineDrag&, FakeDragGrid&)> send;
        // Checked straight after the event, before the lift. It parts from dropped where an
        // animation is still running at the lift: the drag goes on after the event, yet the lift
        // drops nothing.
        bool goesOn;
        // What the host was asked for by the event: a layout pass requested, the held row put
        // back under the finger.
        int32_t layoutPassesRequested;
        bool rowPutUnderTheFinger;
        // Whether the lift drops the row.
        bool dropped;
    };
    const Case cases[] = {
        { "a new frame size", [](LGridLineDrag& drag, FakeDragGrid&) { drag.frameChanged(); }, false, 1, false, false },
        { "an orientation notification", [](LGridLineDrag& drag, FakeDragGrid&) { drag.orientationChanged(); }, false,
            1, false, false },
        { "a client reload (the reload lays the grid out itself)",
            [](LGridLineDrag& drag, FakeDragGrid& grid) {
                // The flag is up only during the call, as in a reload in progress. The drag ends
                // but requests no pass, hence the 0.
                grid.reloading = true;
                drag.clientReloaded();
                grid.reloading = false;
            },
            false, 0, false, false },
        { "a layout pass", [](LGridLineDrag& drag, FakeDragGrid&) { drag.layoutPassEnded(); }, true, 0, true, true },
        { "a reload of the held row", [](LGridLineDrag& drag, FakeDragGrid&) { drag.lineReloaded(); }, true, 0, true,
            true },
        { "a section animation that starts and ends",
            [](LGridLineDrag& drag, FakeDragGrid& grid) {
                // The animation starts and is over before the pass ends, so this pass puts the row
                // back under the finger and the later lift drops it.
                grid.animating = true;
                drag.sectionAnimationStarted();
                grid.animating = false;
                drag.layoutPassEnded();
            },
            true, 0, true, true },
        { "a scroll", [](LGridLineDrag& drag, FakeDragGrid&) { drag.scrolled(CGPointMake(0, 20)); }, true, 0, false,
            true },
        { "a section animation still running at the lift",
            [](LGridLineDrag& drag, FakeDragGrid& grid) {
                // Left set, so the lift still finds the animation running. No pass ends either, so
                // the row is not placed under the finger.
                grid.animating = true;
                drag.sectionAnimationStarted();
            },
            true, 0, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDragGrid grid;
        // The fake is passed five times, once for each interface the drag works with. The drag is
        // declared after it and so is destroyed first, while the object it calls still exists.
        LGridLineDrag drag(grid, grid, grid, grid, grid);
        holdRowThree(grid, drag);
        ASSERT_EQ(drag.phase(), LGridLineDrag::Phase::Dragging);
        ASSERT_EQ(drag.dragDecision(), LGridLineDrag::Direction::Rows);
        ASSERT_TRUE(drag.holdsRow(row(3, 0)));
        float underTheFinger = grid.press()->finger.y;
        ASSERT_EQ(grid.cellAt(1, row(3, 0))->center().y, underTheFinger);
        grid.rowsDragged.clear();

        c.send(drag, grid);
        EXPECT_EQ(drag.userDragging(), c.goesOn);
        EXPECT_EQ(drag.reordering(), c.goesOn);
        EXPECT_EQ(drag.dragDecision(), c.goesOn ? LGridLineDrag::Direction::Rows : LGridLineDrag::Direction::Undecided);
        EXPECT_EQ(drag.holdsRow(row(3, 0)), c.goesOn);
        EXPECT_EQ(grid.layoutPassesRequested, c.layoutPassesRequested);
        if (c.rowPutUnderTheFinger) {
            // Must be an ASSERT, since back() on an empty vector is undefined.
            ASSERT_FALSE(grid.rowsDragged.empty());
            EXPECT_EQ(grid.rowsDragged.back().first, row(3, 0));
            EXPECT_EQ(grid.rowsDragged.back().second, underTheFinger);
        } else {
            EXPECT_TRUE(grid.rowsDragged.empty());
        }

        // The finger lifts in each case, also where the event has already ended the drag, and the
        // phase must be Idle either way.
        pressStep(grid, drag, UIGestureRecognizerStateEnded);
        EXPECT_EQ(drag.phase(), LGridLineDrag::Phase::Idle);
        EXPECT_FALSE(drag.holdsRow(row(3, 0)));
        if (c.dropped) {
            EXPECT_THAT(grid.told, testing::ElementsAre("will end at row 3", "did end at row 3"));
            EXPECT_EQ(grid.cellAt(1, row(3, 0))->center().y, 3 * FakeDragGrid::kRowHeight + 20) << "the row snaps home";
            EXPECT_EQ(grid.layoutPassesRun, 1);
        } else {
            EXPECT_THAT(grid.told, testing::IsEmpty()) << "a drag that ended, or ends so, drops nothing";
            EXPECT_EQ(grid.layoutPassesRun, 0);
        }
        // Lets anything still scheduled run while the grid and the drag exist, before this pass
        // destroys them.
        m_clock.advance(1);
        drainAll();
    }
}

// The table's gesture move: the held row follows the finger, and once its edge passes the
// middle of the next row the two switch places, the client told and the drag holding the row
// at its new index; the lift drops it there.
TEST_F(LGridLineDragAloneTest, TheHeldRowFollowsTheFingerAndSwitchesWithTheRowItPasses)
{
    FakeDragGrid grid;
    LGridLineDrag drag(grid, grid, grid, grid, grid);
    holdRowThree(grid, drag);
    // The finger is now at 176 and the row's lower edge at 196, past row 4's middle at 180. Row
    // 5's middle at 220 is still out of reach, so there is one switch.
    grid.press()->finger.y += 30;
    pressStep(grid, drag, UIGestureRecognizerStateChanged);
    EXPECT_THAT(grid.told, testing::ElementsAre("switched row 3 with 4"));
    EXPECT_EQ(drag.draggingIndex()->row(), row(4, 0));
    EXPECT_TRUE(drag.holdsRow(row(4, 0)));
    // The cell that now carries row 3 is the one passed; it has moved up from 180 to 140.
    EXPECT_EQ(grid.cellAt(1, row(3, 0))->center().y, 3 * FakeDragGrid::kRowHeight + 20)
        << "the passed row takes the held row's place";

    pressStep(grid, drag, UIGestureRecognizerStateEnded);
    EXPECT_THAT(grid.told, testing::ElementsAre("switched row 3 with 4", "will end at row 4", "did end at row 4"));
    EXPECT_EQ(grid.cellAt(1, row(4, 0))->center().y, 4 * FakeDragGrid::kRowHeight + 20);
    m_clock.advance(1);
    drainAll();
}
