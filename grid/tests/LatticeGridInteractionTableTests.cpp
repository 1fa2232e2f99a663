// The state x event table of grid/README.md for the interactions that are state of the grid
// itself: the section animation, a reload in progress, the edit and the scroll. (The line drag's and the column
// resize's columns are LGridLineDragTests and LGridColumnResizeTests.) Every event of
// GridEvents.h meets each, and each row checks what the table says it does.
#include "grid/LatticeGrid.h"

#include "foundation/NSNotificationCenter.h"
#include "graphics/NSValue.h"
#include "grid/LGridLayer.h"
#include "grid/LGridTextCell.h"
#include "grid/LGridTextField.h"
#include "grid/tests/GridEvents.h"
#include "grid/tests/GridTestSupport.h"
#include "grid/tests/GridWindowCheck.h"
#include "testing/TouchSynthesis.h"
#include "uikit/UIImageView.h"
#include "uikit/UIKeyboard.h"

#include <functional>
#include <map>
#include <optional>

namespace {

class LatticeGridInteractionTableTest : public WindowedGridTest {
protected:
    // A grid of text cells, each showing its coordinate, whose client reports finished edits.
    Ref<LatticeGrid> textGrid(const Ref<FakeGridClient>& client)
    {
        client->implemented.insert(LGridSelector::latticeGridDidFinishEditingAutoCell);
        client->makeCell = [](const Ref<LatticeGrid>& grid, const Ref<LGridCoord>& coord) -> Ref<LGridCell> {
            return pooledTextCell(grid, coord->description());
        };
        return hostedGrid(client, CGRectMake(0, 0, 320, 400));
    }
    void settle(double seconds = 2)
    {
        m_clock.advance(seconds);
        drainAll();
    }
    void settleAndLayOut(const Ref<LatticeGrid>& grid)
    {
        settle();
        grid->layoutIfNeeded();
    }
    static bool takesTouches(const Ref<LatticeGrid>& grid)
    {
        for (const auto& pane : { grid->liquidLayer(), grid->horizontallyFrozenLayer(), grid->verticallyFrozenLayer(),
                 grid->staticLayer() })
            if (!pane->isUserInteractionEnabled())
                return false;
        return true;
    }
    static bool isEvent(const GridEvent& event, const char* prefix) { return event.name.rfind(prefix, 0) == 0; }
};

} // namespace

// A section collapsing meets each event: it goes on through every one (a second animation runs
// alongside, and the grid stays busy until the last ends); a client reload meanwhile is held
// and runs at the end; the grid takes touches again once the last animation ends.
TEST_F(LatticeGridInteractionTableTest, ASectionAnimationGoesOnThroughEachEventAsTheTableSays)
{
    for (const auto& event : gridEvents()) {
        SCOPED_TRACE(event.name);
        auto client = FakeGridClient::make(3, { 12, 6 });
        auto grid = hostedGrid(client, CGRectMake(0, 0, 320, 400));
        grid->setSectionAtIndexAsCollapsed(1, true);
        ASSERT_TRUE(grid->aSectionIsCollapsing());
        ASSERT_FALSE(takesTouches(grid));
        event.send(*grid);
        EXPECT_TRUE(grid->aSectionIsCollapsing());
        EXPECT_EQ(grid->sectionAnimationGate().reloadHeld(), isEvent(event, "a client reload"));
        EXPECT_EQ(grid->sectionAnimationGate().mayAskClient(), !isEvent(event, "a client reload"));
        settle();
        if (isEvent(event, "a section animation starting")) {
            EXPECT_TRUE(grid->aSectionIsCollapsing()) << "busy until the last animation ends";
            grid->sectionAnimationDidEnd(true);
        }
        EXPECT_FALSE(grid->aSectionIsCollapsing());
        EXPECT_FALSE(grid->sectionAnimationGate().reloadHeld());
        EXPECT_TRUE(takesTouches(grid));
        EXPECT_TRUE(grid->sectionAtIndexIsCollapsed(1));
        TearDown();
        SetUp();
    }
}

// An edit of row 3 meets each event: it ends, reported to the client, on every event that lays
// the grid out or turns the device and on the reload of its own row; it goes on through a
// reload of another row and a scroll. A section animation ends it in the layout pass at its end.
TEST_F(LatticeGridInteractionTableTest, AnEditEndsOrGoesOnThroughEachEventAsTheTableSays)
{
    const std::map<std::string, bool> goesOn = {
        { "a reload of one row", true },
        { "a reload of one column (column 0)", true },
        { "a scroll", true },
    };
    for (const auto& event : gridEvents()) {
        SCOPED_TRACE(event.name);
        auto client = FakeGridClient::make(3, { 12 });
        auto grid = textGrid(client);
        TouchSynthesis::doubleTap(centreOf(grid, 1, row(3, 0)));
        settle(0.5);
        auto cell = std::dynamic_pointer_cast<LGridTextCell>(grid->visibleCellAtColAndRow(1, row(3, 0)));
        ASSERT_TRUE(cell && cell->textField()->isFirstResponder());
        event.send(*grid);
        drainAll();
        grid->layoutIfNeeded();
        if (isEvent(event, "a section animation starting")) {
            EXPECT_TRUE(cell->textField()->isFirstResponder()) << "until the relayout at the animation's end";
            grid->sectionAnimationDidEnd(true);
        }
        bool going = goesOn.count(event.name) != 0;
        EXPECT_EQ(cell->textField()->isFirstResponder(), going);
        EXPECT_EQ(client->callsStartingWith("didFinishEditing").size(), going ? 0u : 1u);
        settle();
        TearDown();
        SetUp();
    }
}

// A fling meets each event: the content runs on through every one, and comes to rest inside the
// content's limits, the window laid out for that offset; the direction a pan was locked to is forgotten on a turn and
// when the content size is set again.
TEST_F(LatticeGridInteractionTableTest, AFlingGoesOnThroughEachEventAsTheTableSays)
{
    for (const auto& event : gridEvents()) {
        SCOPED_TRACE(event.name);
        auto client = FakeGridClient::make(6, { 40 });
        auto grid = hostedGrid(client, CGRectMake(0, 0, 320, 400));
        grid->setDirectionalLockAllowDiagonalPanning(false);
        {
            TouchSynthesis::Finger finger(CGPointMake(200, 300));
            finger.moveBy(0, -150, 3, 0.016);
            finger.lift();
        }
        settle(1.0 / 60);
        ASSERT_TRUE(grid->liquidLayer()->isDecelerating());
        ASSERT_EQ(grid->internalPanDecision(), LGridDirectionLock::Decision::Vertical);
        event.send(*grid);
        if (isEvent(event, "a section animation starting"))
            grid->sectionAnimationDidEnd(false);
        // A turn forgets it, as does a new content size (a client reload or a layout pass sets it
        // again).
        bool forgets = isEvent(event, "an orientation") || isEvent(event, "a half turn")
            || isEvent(event, "a client reload") || isEvent(event, "a layout pass")
            || isEvent(event, "a section animation that starts and ends");
        EXPECT_EQ(grid->internalPanDecision(),
            forgets ? LGridDirectionLock::Decision::Undecided : LGridDirectionLock::Decision::Vertical);
        CGPoint before = grid->contentOffset();
        settle(0.1);
        EXPECT_GT(grid->contentOffset().y, before.y) << "the content runs on";
        settle(3);
        CGPoint at = grid->contentOffset();
        CGSize content = grid->contentSize();
        CGSize size = grid->bounds().size;
        EXPECT_GE(at.y, 0);
        EXPECT_LE(at.y, std::max<CGFloat>(0, content.height - size.height) + 0.01);
        EXPECT_GE(at.x, 0);
        EXPECT_LE(at.x, std::max<CGFloat>(0, content.width - size.width) + 0.01);
        EXPECT_EQ(grid->scrollPosition().windowOffset(), at) << "the window is laid out for where the content rests";
        TearDown();
        SetUp();
    }
}

// Each event arrives while a client reload runs, sent by the client as it hears that the reload
// ended its edit: the grid is still reloading once the event is answered, whatever it did (a
// reload or a layout pass run inside the reload included), and stops when the outer reload
// ends; every cell in sight is then shown once where its place is, and the window is laid out
// for the offset the content rests at.
TEST_F(LatticeGridInteractionTableTest, AReloadInProgressGoesOnThroughEachEventAsTheTableSays)
{
    for (const auto& event : gridEvents()) {
        SCOPED_TRACE(event.name);
        auto client = FakeGridClient::make(3, { 12, 6 });
        auto grid = textGrid(client);
        TouchSynthesis::doubleTap(centreOf(grid, 1, row(3, 0)));
        settle(0.5);
        ASSERT_TRUE(grid->edit().editedCoord());
        std::optional<bool> reloadingBefore;
        std::optional<bool> reloadingAfter;
        client->onFinishEditing = [&](const Ref<LGridTextInputCell>&) {
            if (reloadingBefore)
                return;
            reloadingBefore = grid->reloadProgress().reloading();
            event.send(*grid);
            reloadingAfter = grid->reloadProgress().reloading();
        };
        grid->reload();
        ASSERT_TRUE(reloadingBefore && reloadingAfter) << "the reload ends the edit";
        EXPECT_TRUE(*reloadingBefore);
        EXPECT_TRUE(*reloadingAfter) << "the outer reload still runs";
        EXPECT_FALSE(grid->reloadProgress().reloading());
        if (isEvent(event, "a section animation starting"))
            grid->sectionAnimationDidEnd(true);
        settle();
        grid->layoutIfNeeded();
        EXPECT_FALSE(grid->reloadProgress().reloading());
        auto wrong = gridWindowProblems(
            grid, client, [](int32_t) { return 100.0; }, [](LGridRow) { return 40.0; });
        EXPECT_TRUE(wrong.empty()) << wrong.front();
        EXPECT_EQ(grid->scrollPosition().windowOffset(), grid->contentOffset());
        TearDown();
        SetUp();
    }
}

// The gesture rows of the table: each step of a gesture (its beginning, a move, its end) meets
// each interaction in progress, and each row checks what its cell says.
TEST_F(LatticeGridInteractionTableTest, EachGestureStepMeetsEachInteractionAsTheTableSays)
{
    struct Row {
        const char* state;
        const char* step;
        std::function<void(const Ref<LatticeGrid>&, const Ref<FakeGridClient>&)> run;
    };
    auto heldY = [](const Ref<LatticeGrid>& grid) { return grid->visibleCellAtColAndRow(1, row(3, 0))->center().y; };
    auto stretch = [](const Ref<LatticeGrid>& grid) {
        CGRect frame = windowFrameOf(grid, 2, row(1, 0));
        CGFloat y = frame.origin.y + frame.size.height / 2;
        return TouchSynthesis::TwoFingers(
            CGPointMake(frame.origin.x + 1, y), CGPointMake(frame.origin.x + frame.size.width - 1, y));
    };
    // Holds row 3 long enough to lift it, then moves it `dy` points down in `steps` moves.
    auto liftAndMove = [](TouchSynthesis::Finger& finger, CGFloat dy, int steps = 1) {
        finger.hold(0.6);
        finger.moveBy(0, dy, steps, 0.02);
    };
    auto columnWidth = [](const Ref<LatticeGrid>& grid) {
        return grid->loadAndRetrieveCellAtColAtRow(2, row(0, 0))->frame().size.width;
    };
    const std::vector<Row> rows = {
        { "section animation", "begin: a long press does nothing, the panes take no touches",
            [&](const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>&) {
                // The press would be long enough while the section collapses.
                TouchSynthesis::Finger finger(centreOf(grid, 1, row(3, 0)));
                finger.hold(0.3);
                grid->setSectionAtIndexAsCollapsed(1, true);
                finger.hold(0.3);
                ASSERT_TRUE(grid->aSectionIsCollapsing());
                EXPECT_FALSE(takesTouches(grid));
                EXPECT_FALSE(grid->lineDrag().userDragging());
                finger.lift();
            } },
        { "section animation", "move: ignored",
            [&](const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>&) {
                TouchSynthesis::Finger finger(centreOf(grid, 1, row(3, 0)));
                liftAndMove(finger, 12);
                CGFloat y = heldY(grid);
                grid->setSectionAtIndexAsCollapsed(1, true);
                finger.moveBy(0, 20);
                EXPECT_NEAR(heldY(grid), y, 0.5);
                EXPECT_TRUE(grid->lineDrag().userDragging());
                finger.lift();
            } },
        { "section animation", "end: a press ending ends the drag without a snap",
            [&](const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>& client) {
                TouchSynthesis::Finger finger(centreOf(grid, 1, row(3, 0)));
                liftAndMove(finger, 12);
                grid->setSectionAtIndexAsCollapsed(1, true);
                finger.lift();
                EXPECT_FALSE(grid->lineDrag().userDragging());
                EXPECT_TRUE(client->callsStartingWith("didEndReordering").empty());
            } },
        { "line drag", "move: the held line follows the finger",
            [&](const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>&) {
                CGFloat y = heldY(grid);
                TouchSynthesis::Finger finger(centreOf(grid, 1, row(3, 0)));
                liftAndMove(finger, 12);
                EXPECT_NEAR(heldY(grid), y + 12, 0.5);
                finger.lift();
            } },
        { "line drag", "move: the held line switches with the neighbour it passes",
            [&](const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>& client) {
                TouchSynthesis::Finger finger(centreOf(grid, 1, row(3, 0)));
                liftAndMove(finger, 45, 5);
                EXPECT_EQ(grid->lineDrag().draggingIndex()->row(), row(4, 0));
                EXPECT_EQ(client->callsStartingWith("rowSwitched").size(), 1u);
                finger.lift();
            } },
        { "line drag", "end: the line snaps to its place, the new order laid out",
            [&](const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>& client) {
                {
                    TouchSynthesis::Finger finger(centreOf(grid, 1, row(3, 0)));
                    liftAndMove(finger, 45, 5);
                    finger.lift();
                }
                EXPECT_EQ(client->callsStartingWith("didEndReordering").size(), 1u);
                settleAndLayOut(grid);
                auto wrong = gridWindowProblems(
                    grid, client, [](int32_t) { return 100.0; }, [](LGridRow) { return 40.0; });
                EXPECT_TRUE(wrong.empty()) << wrong.front();
            } },
        { "column resize", "begin: two touches on a column's edges start it",
            [&](const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>&) {
                auto fingers = stretch(grid);
                fingers.hold(0.3);
                EXPECT_TRUE(grid->columnResize().resizing());
                EXPECT_EQ(grid->columnResize().columnIndex(), 2);
                fingers.lift();
            } },
        { "column resize", "move: the floater follows the fingers",
            [&](const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>&) {
                auto fingers = stretch(grid);
                fingers.hold(0.3);
                CGFloat before = grid->columnResize().floater()->frame().size.width;
                fingers.spread(40, 4, 0.02);
                EXPECT_GT(grid->columnResize().floater()->frame().size.width, before + 20);
                fingers.lift();
            } },
        { "column resize", "end: the column takes its new width",
            [&](const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>&) {
                CGFloat before = columnWidth(grid);
                {
                    auto fingers = stretch(grid);
                    fingers.hold(0.3);
                    fingers.spread(40, 4, 0.02);
                    fingers.lift();
                }
                EXPECT_FALSE(grid->columnResize().resizing());
                settleAndLayOut(grid);
                EXPECT_GT(columnWidth(grid), before + 20);
            } },
        { "edit", "begin: a double tap begins it, ending another",
            [&](const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>& client) {
                TouchSynthesis::doubleTap(centreOf(grid, 1, row(3, 0)));
                settle(0.5);
                ASSERT_TRUE(grid->edit().editedCoord());
                TouchSynthesis::doubleTap(centreOf(grid, 1, row(5, 0)));
                settle(0.5);
                ASSERT_TRUE(grid->edit().editedCoord());
                EXPECT_EQ(grid->edit().editedCoord()->row(), row(5, 0));
                EXPECT_EQ(client->callsStartingWith("didFinishEditing").size(), 1u);
            } },
        { "edit", "move: the edit goes on",
            [&](const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>& client) {
                TouchSynthesis::doubleTap(centreOf(grid, 1, row(3, 0)));
                settle(0.5);
                TouchSynthesis::Finger finger(CGPointMake(200, 300));
                finger.moveBy(0, -60, 6, 0.05);
                finger.lift();
                ASSERT_TRUE(grid->edit().editedCoord());
                EXPECT_EQ(grid->edit().editedCoord()->row(), row(3, 0));
                EXPECT_TRUE(client->callsStartingWith("didFinishEditing").empty());
            } },
        { "scroll", "move: the window follows",
            [&](const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>& client) {
                {
                    TouchSynthesis::Finger finger(CGPointMake(200, 300));
                    finger.moveBy(0, -150, 3, 0.016);
                    finger.lift();
                }
                settle(3);
                EXPECT_GT(grid->contentOffset().y, 100);
                EXPECT_EQ(grid->scrollPosition().windowOffset(), grid->contentOffset());
                auto wrong = gridWindowProblems(
                    grid, client, [](int32_t) { return 100.0; }, [](LGridRow) { return 40.0; });
                EXPECT_TRUE(wrong.empty()) << wrong.front();
            } },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.state) + " x gesture " + r.step);
        auto client = FakeGridClient::make(5, { 12, 6 });
        client->implemented.insert(
            { LGridSelector::latticeGridDidEndReorderingRow, LGridSelector::latticeGridRowHasBeenSwitchedWithRow });
        auto grid = textGrid(client);
        grid->setDefaultPermittedDragDirection(2);
        grid->setCanResizeColumnsViaPinch(true);
        r.run(grid, client);
        settle();
        TearDown();
        SetUp();
    }
}

// Whether the panes scroll answers two things, each event meeting it as the table's scroll state
// says: the client's setting (setScrollEnabled) and a keyboard on screen, under which no pane
// scrolls (an edit keeps its cell in sight through the content's inset). Each event meets each
// of the four states, and every pane scrolls afterwards exactly when the client lets it and no
// keyboard shows: a keyboard hiding turns off no client's setting, a layout pass after the
// frozen counts or the data source were set turns on no pane under a keyboard or against the
// client, and every event of the interaction tables leaves it as it was.
TEST_F(LatticeGridInteractionTableTest, WhetherThePanesScrollAnswersEachEventAsTheTableSays)
{
    auto keyboard = [](const char* name) {
        auto info = Value::dictionary({
            { Value(UIKeyboardFrameEndUserInfoKey), Value(NSValue::valueWithCGRect(CGRectMake(0, 760, 768, 264))) },
            { Value(UIKeyboardAnimationDurationUserInfoKey), Value(0.25) },
            { Value(UIKeyboardAnimationCurveUserInfoKey), Value(0) },
        });
        NSNotificationCenter::defaultCenter()->postNotificationName(name, nullptr, info);
    };
    auto layOut = [](LatticeGrid& grid) {
        grid.setNeedsLayout();
        grid.layoutIfNeeded();
    };
    struct Event {
        std::string name;
        std::function<void(LatticeGrid&)> send;
        // What the event makes of the client's setting and of the keyboard; nullopt keeps it.
        std::optional<bool> allows;
        std::optional<bool> keyboardShows;
    };
    std::vector<Event> events = {
        { "the client turns scrolling off", [](LatticeGrid& grid) { grid.setScrollEnabled(false); }, false, {} },
        { "the client turns scrolling on", [](LatticeGrid& grid) { grid.setScrollEnabled(true); }, true, {} },
        { "a keyboard shows", [&](LatticeGrid&) { keyboard(UIKeyboardWillShowNotification); }, {}, true },
        { "the keyboard hides", [&](LatticeGrid&) { keyboard(UIKeyboardWillHideNotification); }, {}, false },
        { "the client freezes a row and a column, then a layout pass",
            [&](LatticeGrid& grid) {
                grid.setNumberOfFrozenRows(1);
                grid.setNumberOfFrozenColumns(1);
                layOut(grid);
            },
            {}, {} },
        { "the client sets its data source again, then a layout pass",
            [&](LatticeGrid& grid) {
                grid.setDataSource(grid.dataSource());
                layOut(grid);
            },
            {}, {} },
    };
    for (const auto& event : gridEvents())
        events.push_back({ event.name, event.send, {}, {} });
    auto scrolling = [](const Ref<LatticeGrid>& grid) {
        std::string panes;
        for (const auto& pane : grid->layers())
            panes += pane->isScrollEnabled() ? '1' : '0';
        return panes;
    };
    for (bool allows : { true, false }) {
        for (bool keyboardShows : { false, true }) {
            for (const auto& event : events) {
                SCOPED_TRACE(std::string(allows ? "scrolling allowed" : "scrolling turned off")
                    + (keyboardShows ? ", a keyboard showing" : "") + " x " + event.name);
                auto client = FakeGridClient::make(3, { 12, 6 });
                auto grid = textGrid(client);
                grid->setScrollEnabled(allows);
                if (keyboardShows)
                    keyboard(UIKeyboardWillShowNotification);
                event.send(*grid);
                settleAndLayOut(grid);
                bool scrolls = event.allows.value_or(allows) && !event.keyboardShows.value_or(keyboardShows);
                EXPECT_EQ(scrolling(grid), std::string(grid->layers().size(), scrolls ? '1' : '0'));
                if (event.keyboardShows.value_or(keyboardShows))
                    keyboard(UIKeyboardWillHideNotification);
                settle();
                TearDown();
                SetUp();
            }
        }
    }
}
