#include "grid/LatticeGrid.h"

#include "foundation/NSString.h"
#include "graphics/TextDrawingCount.h"
#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "grid/LGridLineStyle.h"
#include "grid/LGridSectionHeaderStyle.h"
#include "grid/LGridSelector.h"
#include "grid/LGridTextCell.h"
#include "grid/tests/GridTestSupport.h"
#include "testing/GoldenImage.h"
#include "vxbuild/TestPaths.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

Ref<UIImage> renderGrid(const Ref<LatticeGrid>& grid)
{
    CGSize size = grid->bounds().size;
    UIGraphicsBeginImageContextWithOptions(size, true, 1);
    grid->drawViewHierarchyInRectAfterScreenUpdates(CGRectMake(0, 0, size.width, size.height), true);
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

} // namespace

// Two sections with headers, one frozen row and one frozen column, scrolled so that the frozen
// shadows show: the static corner, the frozen row and column, the liquid cells, grid lines,
// the border segments and the headers each in their pane.
TEST_F(LatticeGridTest, FrozenPanesBordersHeadersAndShadowsRender)
{
    auto client = FakeGridClient::make(8, { 6, 6 });
    client->implemented.insert(LGridSelector::latticeGridStyleForColAtIndex);
    client->colStyle = [](int32_t c) {
        auto style = LGridColRowStyle::init();
        if (c == 0)
            style->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0.2f, 0.3f, 0.5f, 1));
        return style;
    };
    client->implemented.insert(LGridSelector::latticeGridStyleForRowAtIndexInSection);
    client->rowStyle = [](int32_t i, int32_t s) {
        auto style = LGridColRowStyle::init();
        if (i == 0 && s == 0)
            style->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0.3f, 0.5f, 0.3f, 1));
        return style;
    };
    auto grid = makeGrid(client, CGRectMake(0, 0, 320, 240), 70, 30);
    grid->defaultGridLineStyle()->setColor(UIColor::lightGrayColor());
    grid->defaultSectionHeaderStyle()->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0.8f, 0.45f, 0.25f, 1));
    grid->setNumberOfFrozenRows(1);
    grid->setNumberOfFrozenColumns(1);
    grid->layoutIfNeeded();
    grid->setContentOffset(CGPointMake(40, 60));
    m_clock.advance(0.5);
    drainAll();
    runOnePass();

    auto image = renderGrid(grid);
    ASSERT_TRUE(image);
    EXPECT_TRUE(GoldenImage::matches(image->CGImage(), std::string(VX_TEST_DIR "/golden/frozen-panes.png"), 8));
}

namespace {

class LatticeGridDrawingTest : public WindowedGridTest { };

} // namespace

// A client reload asks every cell in sight again; the cells are drawn again only where what they
// show changed: the data unchanged, a text changed, rows swapped, a column's texts all new. After
// each the cells show the client's texts.
TEST_F(LatticeGridDrawingTest, AClientReloadDrawsAgainOnlyTheCellsWhoseTextChanged)
{
    constexpr int32_t kColumns = 4;
    constexpr int32_t kRows = 30;
    std::vector<std::vector<std::string>> texts(kColumns, std::vector<std::string>(kRows));
    for (int32_t c = 0; c < kColumns; ++c) {
        for (int32_t r = 0; r < kRows; ++r)
            texts[c][r] = NSString::stringWithFormat("%d:%d", c, r);
    }
    auto client = FakeGridClient::make(kColumns, { kRows });
    client->makeCell = [&texts](const Ref<LatticeGrid>& grid, const Ref<LGridCoord>& coord) -> Ref<LGridCell> {
        return pooledTextCell(grid, texts[coord->column()][coord->rowIndex()]);
    };
    auto grid = hostedGrid(client);
    UIViewUpdateCycle::run();
    struct Case {
        const char* change;
        std::function<void()> apply;
        uint64_t cellsDrawn;
    };
    // The grid shows 4 columns of 10 rows (400 points of 41-point rows).
    const Case cases[] = {
        { "nothing", [] {}, 0 },
        { "one text", [&] { texts[1][2] = "changed"; }, 1 },
        { "rows 3 and 4 swapped",
            [&] {
                for (auto& column : texts)
                    std::swap(column[3], column[4]);
            },
            2 * kColumns },
        { "column 0's texts in sight",
            [&] {
                for (int32_t row = 0; row < 10; ++row)
                    texts[0][row] += "'";
            },
            10 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        c.apply();
        uint64_t before = TextDrawingCount::onThisThread();
        grid->reload();
        UIViewUpdateCycle::run();
        EXPECT_EQ(TextDrawingCount::onThisThread() - before, c.cellsDrawn) << "texts drawn";
        int32_t shown = 0;
        for (int32_t column = 0; column < kColumns; ++column) {
            for (int32_t row = 0; row < 10; ++row) {
                auto cell = std::dynamic_pointer_cast<LGridTextCell>(
                    grid->visibleCellAtColAndRow(column, LGridRowMake(row, 0)));
                ASSERT_TRUE(cell) << column << "," << row;
                EXPECT_EQ(cell->text(), texts[column][row]) << column << "," << row;
                ++shown;
            }
        }
        EXPECT_EQ(shown, kColumns * 10);
    }
}
