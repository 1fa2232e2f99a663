#include "grid/LatticeGrid.h"

#include "grid/LGridCompositeSectionHeader.h"
#include "grid/LGridDataSourceDelegateManager.h"
#include "grid/LGridLayer.h"
#include "grid/LGridSection.h"
#include "grid/LGridShadow.h"
#include "grid/NSValue+LGridRow.h"
#include "grid/tests/GridTestSupport.h"
#include "grid/tests/GridWindowCheck.h"
#include "grid/tests/LatticeGridTestSeam.h"
#include "testing/TouchSynthesis.h"
#include "uikit/UIImageView.h"
#include "uikit/UIWindow.h"

#include <gmock/gmock.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The scroll-view callbacks among the calls, consecutive repeats collapsed into one.
std::vector<std::string> collapsed(const std::vector<std::string>& calls)
{
    std::vector<std::string> result;
    for (const auto& c : calls) {
        bool scrollCall = c.rfind("will", 0) == 0 || c.rfind("did", 0) == 0;
        if (scrollCall && (result.empty() || result.back() != c))
            result.push_back(c);
    }
    return result;
}

} // namespace

TEST_F(LatticeGridTest, AUserDragScrollsThePanesTellsTheDelegateAndKeepsTheIndicatorUp)
{
    auto client = FakeGridClient::make(20, { 200 });
    client->implemented.insert({ LGridSelector::scrollViewDidScroll, LGridSelector::scrollViewWillBeginDragging,
        LGridSelector::scrollViewDidEndDraggingWillDecelerate, LGridSelector::scrollViewDidEndDecelerating });
    auto window = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
    window->makeKeyAndVisible();
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    window->addSubview(grid);
    grid->layoutIfNeeded();
    client->calls.clear();

    // A slow vertical drag of 200 points, held still before lifting so it does not decelerate.
    auto touch = UIApplicationHost::touchDown(CGPointMake(200, 250));
    for (int32_t i = 1; i <= 20; ++i) {
        m_clock.advance(0.016);
        UIApplicationHost::touchMove(touch, CGPointMake(200, 250 - 10.0f * i));
    }
    auto indicator = std::dynamic_pointer_cast<LGridScrollIndicatorLayer>(grid->scrollIndicatorLayers()[0]);
    ASSERT_TRUE(indicator);
    auto image = indicator->findScrollIndicator();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->tag(), LGridScrollIndicatorLayer::kVerticalIndicatorTag);
    image->setAlpha(0);
    EXPECT_GT(image->alpha(), 0) << "a tagged indicator ignores fade-outs";
    m_clock.advance(0.5);
    UIApplicationHost::touchUp(touch);

    auto offset = grid->contentOffset();
    EXPECT_EQ(offset.x, 0);
    EXPECT_GT(offset.y, 150);
    EXPECT_EQ(grid->verticallyFrozenLayer()->contentOffset().y, 0);
    EXPECT_EQ(grid->horizontallyFrozenLayer()->contentOffset().y, offset.y);
    auto calls = collapsed(client->calls);
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front(), "willBeginDragging");
    EXPECT_EQ(calls[1], "didScroll grid");
    EXPECT_EQ(calls.back(), "didEndDragging");
    // The window followed: the first visible row is the one under the top edge.
    EXPECT_EQ(grid->visibleRows().front().index, static_cast<int32_t>((offset.y - 1.5f) / 41));

    EXPECT_EQ(image->tag(), 0);
    m_clock.advance(0.3);
    drainAll();
    EXPECT_EQ(image->alpha(), 0) << "the indicator fades once the drag ends";
}

TEST_F(LatticeGridTest, BouncedOffsetsAndOffsetsSetByCodeLeaveTheWindowAndIndicatorsAlone)
{
    auto client = FakeGridClient::make(20, { 200 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    grid->layoutIfNeeded();
    auto before = grid->visibleRows();
    grid->setContentOffset(CGPointMake(0, -80));
    EXPECT_EQ(grid->visibleRows(), before);
    float beyond = grid->contentSize().height - 300 + 50;
    grid->setContentOffset(CGPointMake(0, beyond));
    EXPECT_EQ(grid->visibleRows(), before) << "a jump past the far edge is a bounce";

    auto indicator = std::dynamic_pointer_cast<LGridScrollIndicatorLayer>(grid->scrollIndicatorLayers()[0]);
    EXPECT_TRUE(indicator->isProgrammaticScrollHappening());
    if (auto image = indicator->findScrollIndicator()) {
        EXPECT_EQ(image->tag(), 0);
    }
}

TEST_F(LatticeGridTest, FrozenShadowsFollowTheOffsetCrossingZero)
{
    auto client = FakeGridClient::make(20, { 200 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    grid->setNumberOfFrozenColumns(1);
    grid->layoutIfNeeded();
    auto frozen = grid->visibleCellAtColAndRow(0, LGridRowMake(2, 0));
    ASSERT_TRUE(frozen);
    EXPECT_FALSE(frozen->shadowOnSide(3));
    grid->setContentOffset(CGPointMake(30, 0));
    EXPECT_TRUE(frozen->shadowOnSide(3));
    EXPECT_FALSE(grid->visibleCellAtColAndRow(1, LGridRowMake(2, 0))->shadowOnSide(3));
    grid->setContentOffset(CGPointMake(0, 0));
    EXPECT_FALSE(frozen->shadowOnSide(3));
}

// Rows are 41 apart from y = 1.5 and the view is 300 high; columns 101 apart from x = 1.5 (the
// first 100.5 wide) and the view 400 wide.
TEST_F(LatticeGridTest, EdgeTestsUseExactBoundaries)
{
    auto client = FakeGridClient::make(20, { 200 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    grid->layoutIfNeeded();
    ASSERT_EQ(grid->visibleRows().back(), row(8, 0));
    ASSERT_EQ(grid->visibleColumnIndexes().back(), 3);

    struct Step {
        CGPoint offset;
        LGridRow first;
        LGridRow last;
        int32_t lastColumn;
    };
    const std::vector<Step> steps {
        // Row 0 ends at 42.5 and goes; row 8 starts 259.5 below the top, so row 9 (at 370.5,
        // 300.5 below) is added as the spare row.
        { CGPointMake(0, 70), row(1, 0), row(9, 0), 3 },
        // Row 9 exactly at the bottom edge (370.5 - 70.5 = 300): one more row is added.
        { CGPointMake(0, 70.5f), row(1, 0), row(10, 0), 3 },
        // Row 1 ends exactly at the top edge (83.5 - 83.5 = 0): it goes.
        { CGPointMake(0, 83.5f), row(2, 0), row(10, 0), 3 },
        // Moving up half a point: row 10 is strictly beyond the bottom (328.5) and goes; rows
        // above are added until the first row of the grid.
        { CGPointMake(0, 83), row(0, 0), row(9, 0), 3 },
        // Column 4 starts at 405, exactly at the right edge at x 5: added, and column 5 as the
        // spare one.
        { CGPointMake(5, 83), row(0, 0), row(9, 0), 5 },
        // Moving left, a column whose left edge is at or beyond the right edge goes.
        { CGPointMake(4, 83), row(0, 0), row(9, 0), 3 },
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << s.offset.x << ", " << s.offset.y);
        grid->setContentOffset(s.offset);
        auto rows = grid->visibleRows();
        EXPECT_EQ(rows.front(), s.first);
        EXPECT_EQ(rows.back(), s.last);
        EXPECT_EQ(grid->visibleColumnIndexes().back(), s.lastColumn);
    }
}

TEST_F(LatticeGridTest, ResizingTheGridKeepsItsOffset)
{
    auto client = FakeGridClient::make(20, { 200 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    grid->layoutIfNeeded();
    grid->setContentOffset(CGPointMake(120, 500));
    grid->setFrame(CGRectMake(0, 0, 300, 400));
    grid->layoutIfNeeded();
    EXPECT_EQ(grid->contentOffset(), CGPointMake(120, 500));
    EXPECT_EQ(grid->liquidLayer()->frame().size.height, 400);
    EXPECT_EQ(grid->visibleRows().front().index, static_cast<int32_t>((500 - 1.5f) / 41));
}

TEST_F(LatticeGridTest, ScrollViewSettingsReachThePanesTheyConcern)
{
    auto client = FakeGridClient::make(20, { 200 });
    client->implemented.insert(LGridSelector::scrollViewDidEndScrollingAnimation);
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    grid->layoutIfNeeded();

    grid->setContentInset(UIEdgeInsets { 5, 6, 7, 8 });
    EXPECT_EQ(grid->liquidLayer()->contentInset().top, 5);
    EXPECT_EQ(grid->staticLayer()->contentInset().left, 6);
    EXPECT_EQ(grid->scrollIndicatorLayers()[0]->contentInset().top, 0) << "indicator panes keep theirs";
    grid->setShowsVerticalScrollIndicator(false);
    EXPECT_FALSE(grid->scrollIndicatorLayers()[0]->showsVerticalScrollIndicator());
    EXPECT_TRUE(grid->scrollIndicatorLayers()[1]->showsHorizontalScrollIndicator());

    // Scrolling a rect into view always animates, on the clock.
    grid->scrollRectToVisibleAnimated(CGRectMake(0, 2000, 100, 40), false);
    EXPECT_EQ(grid->contentOffset().y, 0);
    m_clock.advance(1.0);
    drainAll();
    EXPECT_GT(grid->contentOffset().y, 1700);
    EXPECT_EQ(grid->horizontallyFrozenLayer()->contentOffset().y, grid->contentOffset().y);
}

TEST_F(LatticeGridTest, CellsPulseUnlessFrozenBothWays)
{
    auto client = FakeGridClient::make(20, { 200 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    grid->setNumberOfFrozenRows(1);
    grid->setNumberOfFrozenColumns(1);
    grid->layoutIfNeeded();
    auto corner = grid->visibleCellAtColAndRow(0, row(0, 0));
    auto cell = grid->visibleCellAtColAndRow(1, row(1, 0));
    CGRect before = cell->frame();
    UIView::setAnimationsEnabled(true);
    corner->sendToBack();
    corner->pulse();
    cell->pulse();
    EXPECT_EQ(cell->frame().origin, before.origin) << "the model value is the final frame";
    EXPECT_EQ(cell->superview()->subviews().back(), cell) << "a pulsing cell comes to the front";
    EXPECT_EQ(corner->superview()->subviews().front(), corner) << "the corner cell does not pulse";
}

// The frozen column's shadow on the section headers shows while the content lies scrolled past
// its start, however the offset got there: by a scroll, by a client reload that brings it back
// inside narrower content (no scroll callback reaches the grid while it reloads), or by an
// animated scroll while a section collapses (the window waits for the animation's end).
TEST_F(LatticeGridTest, TheFrozenHeaderShadowFollowsTheOffsetHoweverItMoves)
{
    struct Case {
        const char* name;
        std::function<void(LatticeGrid&, FakeGridClient&, ScopedVirtualClock&)> move;
        CGFloat x;
    };
    const Case cases[] = {
        { "a scroll",
            [](LatticeGrid& grid, FakeGridClient&, ScopedVirtualClock&) { grid.setContentOffset(CGPointMake(100, 0)); },
            100 },
        { "a client reload bringing the offset back inside narrower content",
            [](LatticeGrid& grid, FakeGridClient& client, ScopedVirtualClock&) {
                grid.setContentOffset(CGPointMake(100, 0));
                client.columns = 2;
                grid.reload();
            },
            0 },
        { "an animated scroll while a section collapses",
            [](LatticeGrid& grid, FakeGridClient&, ScopedVirtualClock& clock) {
                grid.setSectionAtIndexAsCollapsed(2, true);
                ASSERT_TRUE(grid.aSectionIsCollapsing());
                grid.setContentOffsetAnimated(CGPointMake(100, 0), true);
                clock.advance(3);
                drainAll();
                ASSERT_FALSE(grid.aSectionIsCollapsing());
            },
            100 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = FakeGridClient::make(8, { 3, 3, 3 });
        auto grid = makeGrid(client, CGRectMake(0, 0, 300, 400));
        grid->setNumberOfFrozenColumns(1);
        grid->layoutIfNeeded();
        c.move(*grid, *client, m_clock);
        EXPECT_EQ(grid->contentOffset().x, c.x);
        auto header = LatticeGridTestSeam::manager(grid)->sectionAtIndex(1)->header();
        bool shown = header->shadow() && !header->shadow()->isHidden();
        EXPECT_EQ(shown, c.x > 0);
        auto frozen = grid->visibleCellAtColAndRow(0, LGridRowMake(1, 0));
        ASSERT_TRUE(frozen);
        EXPECT_EQ(static_cast<bool>(frozen->shadowOnSide(3)), c.x > 0);
    }
}

// Content flung into its left (or top) edge springs back; a quarter turn a few frames after the
// lift widens (or heightens) the view meanwhile. Every line the view shows must be filled while
// the content springs back, not only once it rests: a turn's layout pass with the content
// still pulled far enough leaves the last line out of the window, and no scroll step adds it.
TEST_F(WindowedGridTest, ATurnWhileContentSpringsBackFromItsEdgeShowsEveryCellInSight)
{
    struct Case {
        const char* name;
        bool columns;
        float start;
        float flickBy;
    };
    const std::vector<Case> cases {
        { "dragged past the left edge", true, 0, 120 },
        { "flung into the left edge", true, 250, 240 },
        { "flung into the top edge", false, 250, 240 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = FakeGridClient::make(20, { 200 });
        CGRect before = c.columns ? CGRectMake(0, 0, 428, 600) : CGRectMake(0, 0, 600, 428);
        auto grid = hostedGrid(client, before);
        grid->setContentOffset(c.columns ? CGPointMake(c.start, 0) : CGPointMake(0, c.start));
        auto frames = [&](int32_t count) {
            for (int32_t i = 0; i < count; ++i) {
                m_clock.advance(1.0 / 60);
                drainAll();
            }
        };
        // Columns are 101 points apart and rows 41, both from 1.5: every column and row that lies
        // partly inside the view must have a shown cell where they cross.
        auto blankCells = [&] {
            std::vector<std::string> blank;
            CGPoint offset = grid->contentOffset();
            CGSize view = grid->frame().size;
            for (int32_t column = 0; column < 20; ++column) {
                const double x = 1.5 + 101.0 * column;
                if (x + 100 <= offset.x || x >= offset.x + view.width)
                    continue;
                for (int32_t index = 0; index < 200; ++index) {
                    const double y = 1.5 + 41.0 * index;
                    if (y + 40 <= offset.y || y >= offset.y + view.height)
                        continue;
                    auto cell = grid->visibleCellAtColAndRow(column, row(index, 0));
                    if (!cell || cell->isHidden() || !cell->superview())
                        blank.push_back("{" + std::to_string(column) + "," + std::to_string(index) + "}");
                }
            }
            return blank;
        };
        {
            TouchSynthesis::Finger flick(CGPointMake(150, 200));
            flick.moveBy(c.columns ? c.flickBy : 0, c.columns ? 0 : c.flickBy, 3, 0.016);
        }
        frames(3);
        ASSERT_TRUE(grid->liquidLayer()->isDecelerating());

        UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeLeft);
        grid->setFrame(CGRectMake(0, 0, before.size.height, before.size.width));
        drainAll();
        EXPECT_THAT(blankCells(), testing::IsEmpty()) << "right after the turn's layout pass";
        for (int32_t step = 0; step < 12 && grid->liquidLayer()->isDecelerating(); ++step) {
            frames(6);
            CGPoint offset = grid->contentOffset();
            EXPECT_THAT(blankCells(), testing::IsEmpty())
                << "while the content moves, at " << offset.x << ", " << offset.y;
        }
        m_clock.advance(4);
        drainAll();
        EXPECT_EQ(grid->contentOffset(), CGPointZero);
        EXPECT_THAT(blankCells(), testing::IsEmpty()) << "at rest";
        TearDown();
        SetUp();
    }
}

// A cell of a grid of 12 columns of 100 and 40 rows of 40 points in a view of 300 x 400, with no
// frozen column or one, is edited; a scroll takes its row or its column out of sight, or the
// client reloads its row or its column, which ends the edit, and from inside that news the client
// scrolls: back to the start, a little way, or to the content's end. The window is laid out for
// the offset the content rests at: every cell in sight is there once, in its place. The step of
// the window the first scroll ran went on after the client's scroll had laid the window out, and
// left lines in sight out of it.
TEST_F(WindowedGridTest, AClientScrollingFromInsideTheNewsOfAnEditAScrollEndedLeavesEveryCellInPlace)
{
    struct Case {
        uint32_t frozenColumns;
        std::optional<CGPoint> scroll;
        const char* reload;
        CGPoint clientScroll;
    };
    std::vector<Case> cases;
    for (uint32_t frozen : { 0u, 1u }) {
        for (CGPoint clientScroll : { CGPointZero, CGPointMake(214.3, 18.9), CGPointMake(912, 1241) }) {
            for (CGPoint scroll : { CGPointMake(520, 0), CGPointMake(0, 700), CGPointMake(520, 700) })
                cases.push_back({ frozen, scroll, nullptr, clientScroll });
            for (const char* reload : { "its row", "its column" })
                cases.push_back({ frozen, std::nullopt, reload, clientScroll });
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frozenColumns << " frozen columns, "
                                        << (c.scroll ? "a scroll to (" + std::to_string(c.scroll->x) + ", "
                                                       + std::to_string(c.scroll->y) + ")"
                                                     : std::string("the client reloads ") + c.reload)
                                        << ", the client scrolls to (" << c.clientScroll.x << ", " << c.clientScroll.y
                                        << ")");
        auto client = FakeGridClient::make(12, { 40 });
        client->implemented.insert(LGridSelector::latticeGridDidFinishEditingAutoCell);
        client->makeCell = [](const Ref<LatticeGrid>& grid, const Ref<LGridCoord>& coord) -> Ref<LGridCell> {
            return pooledTextCell(grid, coord->description());
        };
        auto grid = hostedGrid(client, CGRectMake(0, 0, 300, 400));
        grid->setNumberOfFrozenColumns(c.frozenColumns);
        grid->setNeedsLayout();
        grid->layoutIfNeeded();
        TouchSynthesis::doubleTap(centreOf(grid, 2, row(3, 0)));
        m_clock.advance(0.5);
        drainAll();
        ASSERT_TRUE(grid->edit().editedCoord());
        int32_t told = 0;
        client->onFinishEditing = [&](const Ref<LGridTextInputCell>&) {
            if (++told == 1)
                grid->setContentOffset(c.clientScroll);
        };
        if (c.scroll)
            grid->setContentOffset(*c.scroll);
        else if (std::string(c.reload) == "its row")
            grid->reloadRows(Value::array({ NSValue_LGridRow::valueWithRow(row(3, 0)) }));
        else
            grid->reloadColsAtIndices(Value::array({ Value(2) }));
        m_clock.advance(2);
        drainAll();
        EXPECT_EQ(told, 1) << "the edit ended";
        EXPECT_EQ(grid->contentOffset(), c.clientScroll);
        EXPECT_THAT(gridWindowProblems(
                        grid, client, [](int32_t) { return 100.0; }, [](LGridRow) { return 40.0; }),
            testing::IsEmpty());
        TearDown();
        SetUp();
    }
}
