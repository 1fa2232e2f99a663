#include "grid/LatticeGrid.h"

#include "grid/LGridMultiTouchRecognizer.h"
#include "grid/LGridSelector.h"
#include "grid/tests/GridTestSupport.h"
#include "grid/tests/GridWindowCheck.h"
#include "grid/tests/LatticeGridTestSeam.h"
#include "testing/LogCapture.h"
#include "testing/TouchSynthesis.h"
#include "uikit/UIImageView.h"

#include <gmock/gmock.h>

using TouchSynthesis::TwoFingers;

// A grid of 5 columns of 100 points and 6 rows that resizes columns with two fingers.
class LatticeGridResizingTest : public WindowedGridTest {
protected:
    Ref<LatticeGrid> resizeGrid(const Ref<FakeGridClient>& client, CGRect frame = CGRectMake(0, 0, 600, 400))
    {
        client->implemented.insert({ LGridSelector::latticeGridShouldBeginResizingColumnAtIndex,
            LGridSelector::latticeGridWillBeginResizingColumnAtIndex,
            LGridSelector::latticeGridWillResizeColumnAtIndexFromWidthToWidthWithXCenter,
            LGridSelector::latticeGridDidResizeColumnAtIndexFromWidthToWidth,
            LGridSelector::latticeGridWillEndResizingColumnAtIndexFromWidthToWidth,
            LGridSelector::latticeGridDidEndResizingColumnAtIndexFromWidthToWidth });
        auto grid = hostedGrid(client, frame);
        grid->setCanResizeColumnsViaPinch(true);
        return grid;
    }
    // The left and right edges of a column in window coordinates, halfway down row 1.
    std::pair<CGPoint, CGPoint> edgesOf(const Ref<LatticeGrid>& grid, int32_t column)
    {
        CGRect frame = windowFrameOf(grid, column, row(1, 0));
        CGFloat y = frame.origin.y + frame.size.height / 2;
        return { CGPointMake(frame.origin.x + 1, y), CGPointMake(frame.origin.x + frame.size.width - 1, y) };
    }
    float widthOf(const Ref<LatticeGrid>& grid, int32_t column)
    {
        return static_cast<float>(grid->loadAndRetrieveCellAtColAtRow(column, row(0, 0))->frame().size.width);
    }
};

TEST_F(LatticeGridResizingTest, SpreadingFingersOnAColumnsEdgesWidensIt)
{
    auto client = FakeGridClient::make(5, { 6 });
    auto grid = resizeGrid(client);
    float before = widthOf(grid, 3);
    float previousBefore = widthOf(grid, 2);
    auto [left, right] = edgesOf(grid, 3);
    TwoFingers fingers(left, right);
    fingers.hold(0.3);
    EXPECT_TRUE(grid->columnResize().resizing());
    EXPECT_EQ(grid->columnResize().columnIndex(), 3);
    EXPECT_FALSE(grid->columnResize().floater()->isHidden());
    EXPECT_TRUE(grid->loadAndRetrieveCellAtColAtRow(3, row(0, 0))->isHidden()) << "the floater stands in for it";
    fingers.spread(40, 4, 0.02);
    EXPECT_NEAR(grid->columnResize().floater()->frame().size.width, right.x - left.x + 40, 0.01);
    fingers.lift();
    EXPECT_FALSE(grid->columnResize().resizing());
    EXPECT_TRUE(grid->columnResize().floater()->isHidden());
    EXPECT_FALSE(grid->loadAndRetrieveCellAtColAtRow(3, row(0, 0))->isHidden());
    EXPECT_NEAR(widthOf(grid, 3), before + 40 - 2, 1.5);
    EXPECT_NEAR(widthOf(grid, 2), previousBefore - 20 + 1, 1.5) << "the column before follows the left finger";
    auto calls = client->callsStartingWith("willBegin");
    EXPECT_EQ(calls, (std::vector<std::string> { "willBeginResizing 3" }));
    EXPECT_EQ(client->callsStartingWith("didEndResizing").size(), 1u);
}

TEST_F(LatticeGridResizingTest, FingersThatAreNotOnOneColumnOrAThirdFingerStartNothing)
{
    auto client = FakeGridClient::make(5, { 6 });
    auto grid = resizeGrid(client);
    {
        // On the edges of columns 3 and 5: two columns apart.
        TwoFingers fingers(edgesOf(grid, 2).second, edgesOf(grid, 4).second);
        fingers.hold(0.3);
        fingers.spread(40, 2);
        EXPECT_FALSE(grid->columnResize().resizing());
    }
    m_clock.advance(1);
    {
        TwoFingers fingers(edgesOf(grid, 1).first, edgesOf(grid, 1).second);
        auto third = UIApplicationHost::touchDown(edgesOf(grid, 3).first);
        fingers.hold(0.3);
        EXPECT_FALSE(grid->columnResize().resizing());
        UIApplicationHost::touchUp(third);
    }
    EXPECT_TRUE(client->callsStartingWith("shouldBeginResizing").empty());

    // Moving during the hold neither fails nor starts it; the end of the hold starts it.
    m_clock.advance(1);
    TwoFingers fingers(edgesOf(grid, 1).first, edgesOf(grid, 1).second);
    fingers.hold(0.1);
    fingers.spread(4);
    EXPECT_FALSE(grid->columnResize().resizing());
    fingers.hold(0.2);
    EXPECT_TRUE(grid->columnResize().resizing());
}

TEST_F(LatticeGridResizingTest, TheDelegateCanRefuseOrCorrectTheWidth)
{
    auto client = FakeGridClient::make(5, { 6 });
    client->implemented.insert(LGridSelector::latticeGridWidthForResizingColAtIndexWithCurrentWidthTargetWidth);
    auto grid = resizeGrid(client);
    client->allowResizing = false;
    {
        TwoFingers fingers(edgesOf(grid, 2).first, edgesOf(grid, 2).second);
        fingers.hold(0.3);
        EXPECT_FALSE(grid->columnResize().resizing());
    }
    client->allowResizing = true;
    m_clock.advance(1);

    // A width of 80 makes the floater 80 wide between the fingers, and the end stores it.
    client->resizeWidth = 80;
    {
        auto [left, right] = edgesOf(grid, 2);
        TwoFingers fingers(left, right);
        fingers.hold(0.3);
        fingers.spread(30, 3);
        EXPECT_FLOAT_EQ(grid->columnResize().floater()->frame().size.width, 80);
        EXPECT_NEAR(grid->columnResize().floater()->center().x, (left.x + right.x) / 2, 0.01);
    }
    EXPECT_NEAR(widthOf(grid, 2), 80, 1.5);

    // A negative width is refused with a message; the fingers' width stays.
    m_clock.advance(1);
    client->resizeWidth = -5;
    LogCapture log;
    auto [left, right] = edgesOf(grid, 2);
    {
        TwoFingers fingers(left, right);
        fingers.hold(0.3);
        fingers.spread(20, 2);
    }
    bool logged = false;
    for (const auto& message : log.messages())
        logged = logged || message.find("The width of column 2 has been set to -5.000000, using") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_NEAR(widthOf(grid, 2), right.x - left.x + 20, 2);
}

TEST_F(LatticeGridResizingTest, WithNoVisibleColumnThereIsNothingToSnapTo)
{
    auto grid = LatticeGrid::initWithFrame(CGRectMake(0, 0, 300, 300));
    const float touches[2] = { 10, 120 };
    LatticeGrid::ColumnBoundary boundaries[2] {};
    EXPECT_FALSE(grid->touchesToColumns(touches, boundaries));
    EXPECT_FALSE(grid->columnResize().startWithTouches(touches));
}

TEST_F(LatticeGridResizingTest, TheFirstColumnKeepsItsLeftEdgeAtTheBorder)
{
    auto client = FakeGridClient::make(5, { 6 });
    client->implemented.insert(LGridSelector::latticeGridWidthForResizingColAtIndexWithCurrentWidthTargetWidth);
    auto grid = resizeGrid(client);
    float left = static_cast<float>(grid->loadAndRetrieveCellAtColAtRow(0, row(0, 0))->frame().origin.x);
    client->resizeWidth = 150;
    LogCapture log;
    {
        auto [l, r] = edgesOf(grid, 0);
        TwoFingers fingers(l, r);
        fingers.hold(0.3);
        EXPECT_EQ(grid->columnResize().floater()->frame().origin.x, grid->widthOfLeftBorder());
        // Only the right finger moves: a finger left of the content's start cancels the gesture.
        fingers.moveTo(l, CGPointMake(r.x + 20, r.y), 2);
    }
    bool logged = false;
    for (const auto& message : log.messages())
        logged = logged || message.rfind("Cannot alter x position of first column.", 0) == 0;
    EXPECT_TRUE(logged);
    EXPECT_EQ(grid->loadAndRetrieveCellAtColAtRow(0, row(0, 0))->frame().origin.x, left);
    EXPECT_NEAR(widthOf(grid, 0), 150, 1.5);
}

// With a frozen row and the grid scrolled far down, a resize hides and shows the column's cells
// of the visible rows only; it does not walk, and load, every row between the frozen row and
// the scrolled ones.
TEST_F(LatticeGridResizingTest, AResizeWithAFrozenRowTouchesTheVisibleRowsOnly)
{
    auto client = FakeGridClient::make(5, { 2000 });
    auto grid = resizeGrid(client);
    grid->setNumberOfFrozenRows(1);
    grid->layoutIfNeeded();
    grid->setContentOffset(CGPointMake(0, 41.0f * 1000));
    auto rows = grid->visibleRows();
    ASSERT_GT(rows.size(), 3u);
    ASSERT_EQ(rows[0], row(0, 0));
    LGridRow scrolled = rows[2];
    client->calls.clear();

    CGRect frame = windowFrameOf(grid, 3, scrolled);
    CGFloat y = frame.origin.y + frame.size.height / 2;
    TwoFingers fingers(CGPointMake(frame.origin.x + 1, y), CGPointMake(frame.origin.x + frame.size.width - 1, y));
    fingers.hold(0.3);
    ASSERT_TRUE(grid->columnResize().resizing());
    for (LGridRow shown : grid->visibleRows()) {
        SCOPED_TRACE(shown.index);
        auto cell = grid->visibleCellAtColAndRow(3, shown);
        ASSERT_TRUE(cell);
        EXPECT_TRUE(cell->isHidden());
    }
    fingers.spread(20, 2, 0.02);
    fingers.lift();
    EXPECT_FALSE(grid->columnResize().resizing());
    for (LGridRow shown : grid->visibleRows()) {
        SCOPED_TRACE(shown.index);
        auto cell = grid->visibleCellAtColAndRow(3, shown);
        ASSERT_TRUE(cell);
        EXPECT_FALSE(cell->isHidden());
    }
    EXPECT_LE(client->callsStartingWith("cellFor").size(), 5 * rows.size());
}

// Fingers that leave the grid during a resize (the left one past the grid's left edge, or a
// spread wider than the grid) end it: the column shows again, the floater goes and the grid is
// no longer resizing, so that the next gesture starts afresh.
TEST_F(LatticeGridResizingTest, EveryWayOutOfAResizeShowsTheColumnAgain)
{
    struct Case {
        const char* name;
        int32_t column;
        CGFloat spread;
    };
    for (const Case& c : { Case { "the left finger passes the grid's left edge", 0, 20 },
             Case { "a spread wider than the grid", 2, 700 } }) {
        SCOPED_TRACE(c.name);
        auto client = FakeGridClient::make(10, { 6 });
        auto grid = resizeGrid(client);
        CGRect before = windowFrameOf(grid, c.column + 1, row(0, 0));
        auto [left, right] = edgesOf(grid, c.column);
        {
            TwoFingers fingers(left, right);
            fingers.hold(0.3);
            ASSERT_TRUE(grid->columnResize().resizing());
            fingers.spread(c.spread, 4, 0.02);
            fingers.lift();
        }
        m_clock.advance(1);
        drainAll();
        EXPECT_FALSE(grid->columnResize().resizing());
        EXPECT_TRUE(grid->columnResize().floater()->isHidden());
        for (LGridRow r : grid->visibleRows())
            EXPECT_FALSE(grid->loadAndRetrieveCellAtColAtRow(c.column, r)->isHidden()) << r.index;
        EXPECT_EQ(windowFrameOf(grid, c.column + 1, row(0, 0)).origin.x, before.origin.x);
        // The next two fingers resize again.
        auto [left2, right2] = edgesOf(grid, 3);
        TwoFingers again(left2, right2);
        again.hold(0.3);
        EXPECT_TRUE(grid->columnResize().resizing());
        EXPECT_EQ(grid->columnResize().columnIndex(), 3);
        again.lift();
        TearDown();
        SetUp();
    }
}

// The column before the resized one is out of the window: scrolled off to the left, or under a
// frozen column. Its width still runs from its own left edge to the left finger, and every cell
// stays where the column widths put it (the end once took that edge from a cell it loaded for
// the purpose, one never placed).
TEST_F(LatticeGridResizingTest, TheColumnBeforeTakesTheWidthUpToTheLeftFingerWhenOutOfTheWindow)
{
    struct Case {
        const char* name;
        uint32_t frozenColumns;
        CGFloat left;
        CGFloat right;
    };
    // Scrolled to x = 2031: column 20 (content 2021 to 2121) is the first scrolled column of the
    // window, column 19 (1920 to 2020) is out of it.
    const CGFloat offset = 2031;
    for (const Case& c :
        { Case { "scrolled off to the left", 0, 2, 89 }, Case { "under a frozen column", 1, 2.5, 101 } }) {
        SCOPED_TRACE(c.name);
        auto client = FakeGridClient::make(30, { 20 });
        auto grid = resizeGrid(client);
        grid->setNumberOfFrozenColumns(c.frozenColumns);
        grid->setNeedsLayout();
        grid->layoutIfNeeded();
        grid->setContentOffset(CGPointMake(offset, 0));
        auto window = grid->visibleColumnIndexes();
        ASSERT_EQ(std::count(window.begin(), window.end(), 19), 0);
        CGFloat y = windowFrameOf(grid, 20, row(1, 0)).origin.y + 20;
        {
            TwoFingers fingers(CGPointMake(c.left, y), CGPointMake(c.right, y));
            fingers.hold(0.3);
            ASSERT_TRUE(grid->columnResize().resizing());
            ASSERT_EQ(grid->columnResize().columnIndex(), 20);
            fingers.spread(-20, 4, 0.02);
            fingers.lift();
        }
        m_clock.advance(1);
        drainAll();
        auto manager = LatticeGridTestSeam::manager(grid);
        auto widthOf = [&](int32_t column) {
            return static_cast<double>(manager->styleOfCellAtColForReading(column)->size().value_or(-1));
        };
        EXPECT_NEAR(widthOf(19), offset + c.left + 10 - (1 + 101 * 19), 0.01);
        EXPECT_THAT(gridWindowProblems(grid, client, widthOf, [](LGridRow) { return 40.0; }), testing::IsEmpty());
        TearDown();
        SetUp();
    }
}

// From inside the news of a resize of column 1 (its start, a step, or its end), the client
// scrolls far down and across, out of the column's sight; the resize ends (with a new width, or
// without one as the fingers spread wider than the grid). Then a finger drags a row in sight up
// past its neighbour, and the client scrolls back a little down and across while the finger is
// down: every cell but the held row's is where it belongs, and after the lift every cell is. The
// resize had loaded cells of column 1 for the rows in sight, which the window, holding other
// columns, never let go: filed with their rows, they took a held row's switch for another's, and
// the window lost the cells of the columns in sight.
TEST_F(LatticeGridResizingTest, AColumnScrolledOutOfSightDuringItsResizeLeavesNoCellBehind)
{
    struct Case {
        const char* news;
        CGFloat spread;
    };
    // (Fingers spread wider than the grid end the resize untold.)
    const Case cases[] = { { "willBeginResizing", 40 }, { "willBeginResizing", 900 }, { "willResize", 40 },
        { "willResize", 900 }, { "didResize", 40 }, { "didResize", 900 }, { "willEndResizing", 40 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            testing::Message() << "the client scrolls inside " << c.news << ", the fingers spread by " << c.spread);
        auto client = FakeGridClient::make(25, { 40 });
        auto grid = resizeGrid(client, CGRectMake(0, 0, 300, 400));
        grid->setDefaultPermittedDragDirection(3);
        bool scrolled = false;
        client->onCall = [&](const std::string& call) {
            if (scrolled || call.rfind(c.news, 0) != 0)
                return;
            scrolled = true;
            grid->setContentOffset(CGPointMake(1666, 483));
        };
        {
            auto [left, right] = edgesOf(grid, 1);
            TwoFingers fingers(left, right);
            fingers.hold(0.3);
            fingers.spread(c.spread, 4, 0.02);
            fingers.lift();
        }
        m_clock.advance(1);
        drainAll();
        ASSERT_TRUE(scrolled);
        client->onCall = nullptr;
        auto manager = LatticeGridTestSeam::manager(grid);
        auto widthOf = [&](int32_t column) {
            auto style = manager->styleOfCellAtColForReading(column);
            return style && style->size() ? static_cast<double>(*style->size()) : 100.0;
        };
        auto heightOf = [](LGridRow) { return 40.0; };
        // Row 20 (content 821 to 861) stands at the foot of the view (483 to 883); the finger
        // holds it in mid-view, whichever column stands there (a new width of column 0 runs from
        // its left edge to the left finger, which the scroll took far into the content).
        {
            TouchSynthesis::Finger finger(CGPointMake(150, 821 + 20 - 483));
            finger.hold(0.6);
            finger.moveBy(0, -12);
            finger.moveBy(0, -45, 2, 0.05);
            ASSERT_TRUE(grid->userDragging());
            CGPoint at = grid->contentOffset();
            grid->setContentOffset(CGPointMake(at.x + 79, at.y - 90));
            m_clock.advance(0.5);
            drainAll();
            EXPECT_THAT(problemsBesidesTheHeldLine(grid, gridWindowProblems(grid, client, widthOf, heightOf)),
                testing::IsEmpty());
        }
        m_clock.advance(2);
        drainAll();
        EXPECT_THAT(gridWindowProblems(grid, client, widthOf, heightOf), testing::IsEmpty());
        TearDown();
        SetUp();
    }
}
