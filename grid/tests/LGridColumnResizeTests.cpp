#include "grid/LGridColumnResize.h"

#include "grid/LGridCell.h"
#include "grid/LGridCoord.h"
#include "grid/LGridMultiTouchRecognizer.h"
#include "grid/LatticeGrid.h"
#include "grid/tests/GridEvents.h"
#include "grid/tests/GridTestSupport.h"
#include "testing/TouchSynthesis.h"
#include "uikit/UIImageView.h"
#include "uikit/UITouch.h"

#include <cmath>
#include <functional>
#include <gmock/gmock.h>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

using TouchSynthesis::TwoFingers;

class LGridColumnResizeTest : public WindowedGridTest { };

// Each event that meets a column stretched by two fingers, and whether the resize the grid keeps
// goes on after it, as grid/README.md's table says. A resize that ends this way shows the column
// again, takes the floater away and gives the column no new width, even when the fingers lift.
TEST_F(LGridColumnResizeTest, EachEventEndsTheResizeOrLetsItGoOnAsTheTableSays)
{
    for (const auto& event : gridEvents()) {
        SCOPED_TRACE(event.name);
        bool expected = !event.endsADragOrResize;
        auto client = FakeGridClient::make(5, { 12 });
        auto grid = hostedGrid(client, CGRectMake(0, 0, 600, 400));
        grid->setCanResizeColumnsViaPinch(true);
        const LGridColumnResize& resize = grid->columnResize();
        float before = static_cast<float>(grid->loadAndRetrieveCellAtColAtRow(2, row(0, 0))->frame().size.width);
        CGRect frame = windowFrameOf(grid, 2, row(1, 0));
        CGFloat y = frame.origin.y + frame.size.height / 2;
        {
            TwoFingers fingers(
                CGPointMake(frame.origin.x + 1, y), CGPointMake(frame.origin.x + frame.size.width - 1, y));
            fingers.hold(0.3);
            ASSERT_TRUE(resize.resizing());
            ASSERT_EQ(resize.columnIndex(), 2);
            fingers.spread(40, 4, 0.02);

            event.send(*grid);
            EXPECT_EQ(resize.resizing(), expected);
            EXPECT_EQ(resize.floater()->isHidden(), !expected);
            EXPECT_EQ(grid->columnResize().resizing(), resize.resizing());
            if (grid->aSectionIsCollapsing())
                grid->sectionAnimationDidEnd(false);
            fingers.lift();
        }
        m_clock.advance(1);
        drainAll();
        EXPECT_FALSE(resize.resizing());
        EXPECT_TRUE(resize.floater()->isHidden());
        for (LGridRow r : grid->visibleRows())
            EXPECT_FALSE(grid->loadAndRetrieveCellAtColAtRow(2, r)->isHidden()) << r.index;
        float after = static_cast<float>(grid->loadAndRetrieveCellAtColAtRow(2, row(0, 0))->frame().size.width);
        if (expected)
            EXPECT_GT(after, before + 20) << "the lift gives the column its new width";
        else
            EXPECT_EQ(after, before) << "a resize that ended gives the column no new width";
        TearDown();
        SetUp();
    }
}

namespace {

// A small grid for a column resize alone: 5 columns of 100 points by 3 rows of 40, all in sight,
// its cells plain cells. It snaps touches to the nearest column edges, takes the fingers where
// the test puts them, and notes what the resize asks of it and tells the client.
class FakeResizeGrid final : public LGridColumnResizeHost, public LGridColumnResizeClient {
public:
    static constexpr int32_t kColumns = 5;
    static constexpr int32_t kRows = 3;
    static constexpr float kColumnWidth = 100;
    static constexpr float kRowHeight = 40;

    FakeResizeGrid()
        : m_view(UIView::initWithFrame(CGRectMake(0, 0, kColumns * kColumnWidth, kRows * kRowHeight)))
        , m_content(UIView::initWithFrame(m_view->bounds()))
        , m_target(NSObject::init())
        , m_gesture(LGridMultiTouchRecognizer::initWithTargetActionAndPossibleAction(
              m_target, "colResizeGesture:", [](const Ref<UIGestureRecognizer>&) {},
              [](const Ref<UIGestureRecognizer>&) {}))
        , m_cells(plainCells(kColumns, kRows, kColumnWidth, kRowHeight))
    {
        m_view->addSubview(m_content);
        for (const auto& cell : m_cells)
            m_content->addSubview(cell);
        // Two fingers down: the gesture counts them.
        m_gesture->touchesBegan({ UITouch::init(), UITouch::init() }, nullptr);
    }

    Ref<LGridCell> cellAt(int32_t column, int32_t row) const
    {
        return m_cells[static_cast<size_t>(row * kColumns + column)];
    }

    // Where the two fingers stand, in content x.
    float fingers[2] { 0, 0 };
    // What the resize asked and told.
    std::map<int32_t, float> widthsSet;
    std::set<int32_t> hiddenColumns;
    std::vector<std::string> told;
    int32_t layoutPasses { 0 };

    // LGridInteractionHost
    Ref<UIView> gridView() override { return m_view; }

    // LGridColumnResizeHost
    bool canResizeColumnsViaPinch() const override { return true; }
    const Ref<LGridMultiTouchRecognizer>& resizeGesture() const override { return m_gesture; }
    void retrieveTouchesFromGesture(float touches[2], const Ref<LGridMultiTouchRecognizer>&) override
    {
        touches[0] = fingers[0];
        touches[1] = fingers[1];
    }
    bool touchesToColumns(const float touches[2], ColumnBoundary boundaries[2]) override
    {
        for (int32_t i = 0; i < 2; ++i) {
            auto column = static_cast<int32_t>(std::lround(touches[i] / kColumnWidth));
            boundaries[i] = { column, static_cast<float>(column) * kColumnWidth };
        }
        return boundaries[0].column < boundaries[1].column;
    }
    CGRect viewBounds() const override { return m_view->bounds(); }
    CGPoint contentOffset() const override { return CGPointZero; }
    const Ref<UIView>& masterContent() const override { return m_content; }
    void setSectionHeadersHidden(bool) override { }
    LGridRow firstVisibleRow() const override { return LGridRowMake(0, 0); }
    Ref<LGridCell> firstVisibleCell() override { return m_cells.front(); }
    Ref<LGridCell> lastVisibleCell() override { return m_cells.back(); }
    Ref<LGridCell> loadAndRetrieveCellAtColAtRow(int32_t column, LGridRow row) override
    {
        return cellAt(column, row.index);
    }
    Ref<LGridCell> cellOfColumnInWindow(int32_t column) override { return cellAt(column, 0); }
    void setCellsInColAsHidden(int32_t column, bool hidden) override
    {
        if (hidden)
            hiddenColumns.insert(column);
        else
            hiddenColumns.erase(column);
    }
    float widthOfLeftBorder() const override { return 0; }
    double widthOfColumnsBefore(int32_t column) override { return column * kColumnWidth; }
    float minimumWidthForColumnAtIndex(int32_t) override { return 10; }
    void setColumnWidth(int32_t column, float width) override { widthsSet[column] = width; }
    void reloadInternal(bool internal) override { layoutPasses += internal ? 1 : 0; }

    // LGridColumnResizeClient
    bool shouldBeginResizingColumnAtIndex(uint32_t) override { return true; }
    void willBeginResizingColumnAtIndex(uint32_t column) override
    {
        told.push_back("will begin " + std::to_string(column));
    }
    void willResizeColumnAtIndexFromWidthToWidthWithXCenter(uint32_t, float, float, float) override { }
    std::optional<float> widthForResizingColAtIndexWithCurrentWidthTargetWidth(uint32_t, float, float) override
    {
        return std::nullopt;
    }
    void didResizeColumnAtIndexFromWidthToWidth(uint32_t, float, float) override { }
    void willEndResizingColumnAtIndexFromWidthToWidth(uint32_t column, float, float to) override
    {
        told.push_back("will end " + std::to_string(column) + " at " + std::to_string(static_cast<int>(to)));
    }
    void didEndResizingColumnAtIndexFromWidthToWidth(uint32_t column, float, float to) override
    {
        told.push_back("did end " + std::to_string(column) + " at " + std::to_string(static_cast<int>(to)));
    }

private:
    Ref<UIView> m_view;
    Ref<UIView> m_content;
    Ref<NSObject> m_target;
    Ref<LGridMultiTouchRecognizer> m_gesture;
    std::vector<Ref<LGridCell>> m_cells;
};

// A step of the two fingers' gesture where the fingers stand.
void gestureStep(FakeResizeGrid& grid, LGridColumnResize& resize, UIGestureRecognizerState state)
{
    grid.resizeGesture()->setState(state);
    resize.gestureChanged(grid.resizeGesture());
}

} // namespace

class LGridColumnResizeAloneTest : public GridTest { };

// The column resize's column of grid/README.md's event table, against the resize alone: two
// fingers on column 2's edges start it, the column hidden under the floater; each event that
// meets it ends it without a new width or lets it go on; the lift gives the column (and the one
// before it) the width between the fingers, telling the client, only after those it goes on
// through.
TEST_F(LGridColumnResizeAloneTest, EachEventEndsTheResizeOrLetsItGoOnAsTheTableSays)
{
    struct Case {
        const char* name;
        std::function<void(LGridColumnResize&, FakeResizeGrid&)> send;
        bool goesOn;
    };
    const Case cases[] = {
        { "a new frame size", [](LGridColumnResize& resize, FakeResizeGrid&) { resize.frameChanged(); }, false },
        { "an orientation notification (the gesture is reset: its cancelled step)",
            [](LGridColumnResize& resize, FakeResizeGrid& grid) {
                gestureStep(grid, resize, UIGestureRecognizerStateCancelled);
            },
            false },
        { "a client reload", [](LGridColumnResize& resize, FakeResizeGrid&) { resize.clientReloaded(); }, false },
        { "a layout pass, a reload of lines, a section animation or a scroll (nothing reaches the resize)",
            [](LGridColumnResize&, FakeResizeGrid&) {}, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeResizeGrid grid;
        LGridColumnResize resize(grid, grid);
        resize.addFloaterTo(grid.masterContent(), UIColor::orangeColor());
        grid.fingers[0] = 201;
        grid.fingers[1] = 299;
        gestureStep(grid, resize, UIGestureRecognizerStateBegan);
        ASSERT_TRUE(resize.resizing());
        ASSERT_EQ(resize.columnIndex(), 2);
        EXPECT_FALSE(resize.floater()->isHidden());
        EXPECT_THAT(grid.hiddenColumns, testing::ElementsAre(2));
        grid.fingers[0] = 190;
        grid.fingers[1] = 330;
        gestureStep(grid, resize, UIGestureRecognizerStateChanged);
        EXPECT_EQ(resize.floater()->frame().size.width, 140) << "the floater follows the fingers";

        c.send(resize, grid);
        EXPECT_EQ(resize.resizing(), c.goesOn);
        EXPECT_EQ(resize.floater()->isHidden(), !c.goesOn);
        EXPECT_EQ(grid.hiddenColumns.empty(), !c.goesOn) << "a resize that ends shows its column again";

        gestureStep(grid, resize, UIGestureRecognizerStateEnded);
        EXPECT_FALSE(resize.resizing());
        EXPECT_TRUE(resize.floater()->isHidden());
        EXPECT_THAT(grid.hiddenColumns, testing::IsEmpty());
        if (c.goesOn) {
            EXPECT_THAT(grid.widthsSet, testing::ElementsAre(testing::Pair(1, 90), testing::Pair(2, 140)));
            EXPECT_THAT(grid.told, testing::ElementsAre("will begin 2", "will end 2 at 140", "did end 2 at 140"));
            EXPECT_EQ(grid.layoutPasses, 1);
        } else {
            EXPECT_THAT(grid.widthsSet, testing::IsEmpty()) << "a resize that ended gives no column a new width";
            EXPECT_THAT(grid.told, testing::ElementsAre("will begin 2"));
            EXPECT_EQ(grid.layoutPasses, 0);
        }
        m_clock.advance(1);
        drainAll();
    }
}
