/*
 * Checks how a grid's panes scroll, hold cells and draw borders. Two tests build single panes by
 * freeze type on a small fake host whose fixed sizes let the expected numbers be worked out by
 * hand. The cell test goes through a real grid and the content of its liquid layer instead,
 * following one cell from being added to being parked.
 */
#include "grid/LGridLayer.h"

#include "foundation/NSException.h"
#include "graphics/UIColor.h"
#include "grid/LGridBorderStyle.h"
#include "grid/LGridLayerHost.h"
#include "grid/LGridStyles.h"
#include "grid/tests/GridTestSupport.h"
#include "testing/LogCapture.h"

#include <cfloat>

namespace {

// The styles a pane reads, as a grid's door would answer them with nothing from its client.
class FakePaneStyles final : public LGridStyles {
public:
    Ref<LGridLineStyle> gridLineStyleHorizontalAtIndexInSection(int32_t, int32_t) override { return nullptr; }
    Ref<LGridLineStyle> gridLineStyleVerticalAtIndex(int32_t) override { return nullptr; }
    Ref<LGridColRowStyle> styleOfCellAtRow(LGridRow) override { return nullptr; }
    Ref<LGridSectionHeaderStyle> sectionHeaderStyleAtIndex(int32_t) override { return nullptr; }
    std::string sectionTitleForLiquidSectionAtIndex(int32_t) override { return {}; }
    std::string sectionTitleForFrozenSectionAtIndex(int32_t) override { return {}; }
    Ref<UIView> sectionViewForLiquidSectionAtIndexInFrame(int32_t, CGRect) override { return nullptr; }
    Ref<UIView> sectionViewForFrozenSectionAtIndexInFrame(int32_t, CGRect) override { return nullptr; }
};

// A grid as its panes reach it, and nothing more: a border, the frozen lines' extent, no cells.
class FakePaneHost final : public NSObject, public LGridLayerHost {
    VX_OBJECT(FakePaneHost, NSObject)
public:
    explicit FakePaneHost(Passkey key)
        : NSObject(key)
        , view(UIView::initWithFrame(CGRectMake(0, 0, 500, 400)))
    {
    }
    Ref<UIView> gridView() override { return view; }
    Ref<LGridCellHost> cellHost() override { return nullptr; }
    LGridStyles& styles() override { return paneStyles; }
    const Ref<LGridBorderStyle>& defaultBorderStyle() const override { return border; }
    uint32_t numberOfFrozenColumns() const override { return frozenColumns; }
    float frozenColumnsWidth() override { return frozenWidth; }
    float frozenRowsHeight() override { return frozenHeight; }
    CGSize contentSize() const override { return CGSizeMake(500, 400); }
    int32_t firstVisibleColumnIndex() const override { return 0; }
    LGridRow firstVisibleRow() const override { return LGridRowMake(0, 0); }
    const Ref<LGridLayer>& staticLayer() const override { return none; }
    const Ref<LGridLayer>& verticallyFrozenLayer() const override { return none; }

    Ref<UIView> view;
    FakePaneStyles paneStyles;
    Ref<LGridBorderStyle> border { LGridBorderStyle::styleWithWidthWithColor(2, UIColor::redColor()) };
    // Together with the 2-point border, these measures put the lines between panes at x = 120 + 2
    // = 122 and y = 70 + 2 = 72.
    uint32_t frozenColumns { 1 };
    float frozenWidth { 120 };
    float frozenHeight { 70 };
    // Stays null. The two layer getters return a reference to a Ref, so they need a member to
    // refer to; returning nullptr there would leave a reference to a dead temporary.
    Ref<LGridLayer> none;

    static Ref<FakePaneHost> make() { return NSObject::make<FakePaneHost>(); }
};

} // namespace

TEST_F(LGridLayerTest, PanesFollowOnlyTheirFreezeTypesComponents)
{
    auto grid = FakePaneHost::make();
    struct Case {
        int32_t type;
        const char* description;
        CGPoint expected;
    };
    // With both components negative, type 0 takes (-5, -7) whole, while the other types listed
    // stay at (0, 0). 9 is none of the named freeze types and gets the fallback description.
    for (const auto& c : std::vector<Case> { { 0, "No Freeze", CGPointMake(-5, -7) },
             { 1, "Vertical Freeze", CGPointMake(0, 0) }, { 2, "Horizontal Freeze", CGPointMake(0, 0) },
             { 3, "Static Freeze", CGPointMake(0, 0) }, { 9, "Unkown Freeze", CGPointMake(0, 0) } }) {
        SCOPED_TRACE(c.description);
        auto pane = LGridLayer::initWithFreezeWithGrid(c.type, grid);
        EXPECT_EQ(pane->freezeTypeDescription(), c.description);
        pane->setContentOffset(CGPointMake(-5, -7));
        EXPECT_EQ(pane->contentOffset(), c.expected);
    }
    // The vertical indicator pane drops x but keeps y, so (-5, -7) becomes (0, -7).
    auto indicator = LGridScrollIndicatorLayer::initAsVerticalIndicatorWithGrid(true, grid);
    indicator->setContentOffset(CGPointMake(-5, -7));
    EXPECT_EQ(indicator->contentOffset(), CGPointMake(0, -7)) << "indicator panes follow negative offsets";
    EXPECT_FALSE(indicator->shouldHaveBorder());

    LogCapture log;
    EXPECT_THROW(LGridLayer::init(), NSException);
}

TEST_F(LGridLayerTest, ContentViewsAddOnlyFramedCellsAndParkTheOnesThatLeave)
{
    auto grid = LatticeGrid::initWithFrame(CGRectMake(0, 0, 200, 100));
    auto content = grid->liquidLayer()->content();
    auto unframed = LGridCell::initWithReuseIdentifier("Cell");
    content->addCell(unframed);
    EXPECT_FALSE(unframed->superview());

    auto cell = LGridCell::initWithReuseIdentifier("Cell");
    cell->setFrame(CGRectMake(10, 10, 50, 20));
    content->addCell(cell);
    EXPECT_EQ(cell->superview(), content);
    EXPECT_EQ(content->selectableGridElements().size(), 1u);
    // Removal moves the cell's centre far away instead of detaching it, so having a superview does
    // not tell that a cell is in use; selectableGridElements does, since it drops the cell.
    content->removeCell(cell);
    EXPECT_EQ(cell->superview(), content) << "a parked cell stays a subview";
    EXPECT_EQ(cell->center(), CGPointMake(-FLT_MAX, -FLT_MAX));
    EXPECT_TRUE(content->selectableGridElements().empty());
    EXPECT_NE(grid->liquidLayer()->description().find("No Freeze"), std::string::npos);
}

// Each pane draws its share of the grid's outer border from what its grid gives it alone: the
// border's width and colour and how far the frozen columns and rows reach (a grid of 500 x 400
// points, 2-point borders, 120 points of frozen columns and 70 of frozen rows); a pane of a grid
// that went draws nothing.
TEST_F(LGridLayerTest, EachPaneDrawsItsShareOfTheBorderFromWhatItsGridGivesIt)
{
    struct Case {
        int32_t type;
        CGRect along;
        CGRect down;
    };
    // No two of these rects overlap. Type 3 takes the top left, 122 wide, then 70 down from y = 2.
    // Type 1 goes on from x = 122 for 500 - 122 = 378 and down the right edge at 500 - 2 = 498.
    // Type 2's left line runs from 72 to 400, so its bottom line starts at x = 2; type 0's right
    // line stops at 398, above its bottom line.
    const Case cases[] = {
        { 3, CGRectMake(0, 0, 122, 2), CGRectMake(0, 2, 2, 70) },
        { 1, CGRectMake(122, 0, 378, 2), CGRectMake(498, 2, 2, 70) },
        { 2, CGRectMake(2, 398, 120, 2), CGRectMake(0, 72, 2, 328) },
        { 0, CGRectMake(122, 398, 378, 2), CGRectMake(498, 72, 2, 326) },
    };
    auto host = FakePaneHost::make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto pane = LGridLayer::initWithFreezeWithGrid(c.type, host);
        pane->content()->setFrame(CGRectMake(0, 0, 500, 400));
        const auto& borders = pane->content()->borders();
        ASSERT_TRUE(borders[0] && borders[1]);
        EXPECT_TRUE(CGRectEqualToRect(borders[0]->frame(), c.along));
        EXPECT_TRUE(CGRectEqualToRect(borders[1]->frame(), c.down));
        EXPECT_TRUE(borders[0]->backgroundColor()->isEqual(UIColor::redColor().get()));
    }
    // The host is a temporary, gone after this statement; reading 0 below, not 120 and 70, shows
    // that a pane does not keep its host alive.
    auto orphan = LGridLayer::initWithFreezeWithGrid(0, FakePaneHost::make());
    EXPECT_EQ(orphan->content()->frozenWidth(), 0);
    EXPECT_EQ(orphan->content()->frozenHeight(), 0);
}
