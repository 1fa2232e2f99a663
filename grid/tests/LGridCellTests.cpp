/*
 * Checks a single cell as its grid uses it: how it takes a style, how selection moves between
 * cell, grid and delegate, what reuse clears, and how borders, shadows and content views are laid
 * out. The tests start from the same laid-out grid and act on the cell at column 1, row 1.
 * Selection passes through a callback level that decides whether the delegate is asked, only told,
 * or left out. The last test checks that the interfaces a cell gets from its grid cannot be cast
 * back to the objects behind them.
 */
#include "grid/LGridCell.h"

#include "foundation/NSException.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "grid/LGridCellBorder.h"
#include "grid/LGridCellHost.h"
#include "grid/LGridCellStyle.h"
#include "grid/LGridCounts.h"
#include "grid/LGridDataSourceDelegateManager.h"
#include "grid/LGridReorderArrow.h"
#include "grid/LGridSelector.h"
#include "grid/LGridShadow.h"
#include "grid/LGridStyles.h"
#include "grid/LGridTextField.h"
#include "grid/tests/GridTestSupport.h"
#include "testing/LogCapture.h"

namespace {

// Takes components from 0 to 255 and compares at full opacity. A null colour gives false instead
// of being dereferenced.
bool sameColour(const Ref<UIColor>& colour, float r, float g, float b)
{
    auto expected = UIColor::colorWithRedGreenBlueAlpha(r / 255.0f, g / 255.0f, b / 255.0f, 1);
    return colour && colour->isEqual(expected.get());
}

} // namespace

// Builds a grid of 3 columns and one section of 4 rows, and picks an inner cell, one with
// neighbours on all four sides.
class LGridCellTest : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        client = FakeGridClient::make(3, { 4 });
        grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
        grid->layoutIfNeeded();
        cell = grid->visibleCellAtColAndRow(1, LGridRowMake(1, 0));
        // A fatal failure during set-up makes the test framework skip the test body, so the tests
        // can use the cell without checking it.
        ASSERT_TRUE(cell);
        // Forgets what the grid asked while it was laid out, so that the tests compare only the
        // calls they cause.
        client->calls.clear();
    }
    Ref<FakeGridClient> client;
    Ref<LatticeGrid> grid;
    Ref<LGridCell> cell;
};

TEST_F(LGridCellTest, AnEmptyStyleShowsTheDefaultsAndTheDelegateHasTheLastWord)
{
    auto style = LGridCellStyle::init();
    cell->applyStyle(style);
    EXPECT_TRUE(sameColour(cell->backgroundColor(), 26, 25, 25));
    // Applying a style also writes into it: the text colour and font it lacked are filled in on
    // the object passed.
    EXPECT_TRUE(style->textColor()->isEqual(UIColor::whiteColor().get()));
    ASSERT_TRUE(style->font());
    EXPECT_FLOAT_EQ(style->font()->pointSize(), 17);
    // A background that came from a style does not count as the cell's own colour.
    EXPECT_FALSE(cell->useOwnBackgroundColor());

    cell->setSelected(true);
    // A new style is passed each time because the previous one has been filled in and is no longer
    // empty.
    cell->applyStyle(LGridCellStyle::init());
    EXPECT_TRUE(sameColour(cell->backgroundColor(), 255, 104, 35));
    cell->setSelected(false);

    client->implemented.insert(LGridSelector::latticeGridAlterStyleBeforeApplyingToCellAtCoord);
    client->alterStyle
        = [](const Ref<LGridCellStyle>& s, const Ref<LGridCoord>&) { s->setBackgroundColor(UIColor::redColor()); };
    // The delegate alters the style before the cell takes it, so its red wins over the default
    // background.
    cell->applyStyle(LGridCellStyle::init());
    EXPECT_TRUE(cell->backgroundColor()->isEqual(UIColor::redColor().get()));
}

TEST_F(LGridCellTest, SelectionCallbacksFollowTheCallbackLevel)
{
    client->implemented.insert({ LGridSelector::latticeGridShouldSelectCellAtCoord,
        LGridSelector::latticeGridWillSelectCellAtCoord, LGridSelector::latticeGridDidSelectCellAtCoord,
        LGridSelector::latticeGridWillDeselectCellAtCoord, LGridSelector::latticeGridDidDeselectCellAtCoord });

    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> calls;
        bool selected;
    };
    // The cases share one cell and run in order, each starting from the state the last one left.
    // The second selects a cell that is already selected and the delegate is told again. The third
    // deselects it in silence, and so the refused selection in the fourth must find it, and leave
    // it, deselected.
    const std::vector<Case> cases {
        { "a tap asks first", [&] { cell->respondToSelectionEvent(); },
            { "shouldSelect {c:1,r:1,s:0}", "willSelect {c:1,r:1,s:0}", "didSelect {c:1,r:1,s:0}" }, true },
        { "the protocol form only tells", [&] { cell->setSelectedAnimated(true, false); },
            { "willSelect {c:1,r:1,s:0}", "didSelect {c:1,r:1,s:0}" }, true },
        { "level 2 is silent", [&] { cell->setSelectedAnimatedNeedsDelegateCallBacksFor(false, false, 2); }, {},
            false },
        { "a refusal changes nothing",
            [&] {
                client->allowSelection = false;
                // Level 0 asks the delegate first; since it refuses, neither the "will" nor the
                // "did" call follows.
                cell->setSelectedAnimatedNeedsDelegateCallBacksFor(true, false, 0);
                client->allowSelection = true;
            },
            { "shouldSelect {c:1,r:1,s:0}" }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client->calls.clear();
        c.act();
        EXPECT_EQ(client->calls, c.calls);
        EXPECT_EQ(cell->selected(), c.selected);
        // The grid keeps its own record of selected coordinates, which must agree with the cell
        // after every case, the silent and the refused one included.
        EXPECT_EQ(grid->isCoordSelected(cell->gridCoord()), c.selected);
    }
}

TEST_F(LGridCellTest, SelectingRecordsTheDeselectedLookOnceAndRestoresIt)
{
    // Taken before any selection, this is the colour that deselecting has to bring back.
    auto before = cell->backgroundColor();
    cell->setSelectedAnimatedNeedsDelegateCallBacksFor(true, false, 2);
    EXPECT_TRUE(sameColour(cell->backgroundColor(), 255, 104, 35)) << "the grid's selected style is orange";
    // The cell is orange by now. Recording its look again would make orange the deselected colour,
    // and the cell could never return to its earlier one.
    cell->setSelectedAnimatedNeedsDelegateCallBacksFor(true, false, 2);
    EXPECT_TRUE(cell->deselectedStyle()->backgroundColor()->isEqual(before.get()))
        << "selecting again does not record the selected look as the deselected one";
    cell->setSelectedAnimatedNeedsDelegateCallBacksFor(false, false, 2);
    EXPECT_TRUE(cell->backgroundColor()->isEqual(before.get()));
}

TEST_F(LGridCellTest, ReuseResetsStateButKeepsTheCoordinateObject)
{
    auto coord = cell->gridCoord();
    cell->setGridCoord(LGridCoord::initWithColumnWithRow(2, LGridRowMake(3, 0)));
    // The new position is written into the coordinate object the cell already has, so anyone
    // holding that object sees the column change to 2.
    EXPECT_EQ(cell->gridCoord(), coord);
    EXPECT_EQ(coord->column(), 2);

    // Orientation 1 puts shadows on sides 2 and 3, orientation 2 on sides 0 and 1, and 0 takes
    // them away.
    cell->showDragShadows(1);
    EXPECT_TRUE(cell->shadowOnSide(2));
    EXPECT_TRUE(cell->shadowOnSide(3));
    EXPECT_FALSE(cell->shadowOnSide(0));
    cell->showDragShadows(0);
    EXPECT_FALSE(cell->shadowOnSide(2));
    cell->showDragShadows(2);
    EXPECT_TRUE(cell->shadowOnSide(0));
    EXPECT_TRUE(cell->shadowOnSide(1));

    cell->setVerticallyFrozen(true);
    cell->setSelected(true);
    cell->setCollapsed(true);
    // Collapsing makes the cell fully transparent.
    EXPECT_FLOAT_EQ(cell->alpha(), 0);
    cell->resetForReuse();
    EXPECT_FALSE(cell->shadowOnSide(0));
    EXPECT_FALSE(cell->shadowOnSide(1));
    EXPECT_FALSE(cell->verticallyFrozen());
    EXPECT_FALSE(cell->selected());
    EXPECT_FALSE(cell->isCollapsed());
    EXPECT_FALSE(cell->owningLayer());
    EXPECT_FALSE(cell->border()->initialisedBorders());
    // The coordinate outlives the reset, which lets the cell pool match an idle cell to the place
    // where it last stood.
    EXPECT_EQ(cell->gridCoord(), coord);
}

TEST_F(LGridCellTest, BordersComeFromTheLinesAroundTheCell)
{
    // 1-point lines on every inner side of (1, 1): strips of 1 around a 101 x 41 cell.
    EXPECT_FLOAT_EQ(cell->border()->borderSizeAt(0), 1);
    EXPECT_FLOAT_EQ(cell->border()->borderSizeAt(3), 1);
    auto top = cell->border()->horizontalBorderFrameTop(true);
    // The top strip starts after the 1-point left border and ends before the right one, so on a
    // cell 101 wide it is 99 wide and the strips do not overlap in the corners.
    EXPECT_FLOAT_EQ(top.origin.x, 1);
    EXPECT_FLOAT_EQ(top.size.width, cell->bounds().size.width - 2);
    auto contentFrame = cell->contentFrame();
    // One point goes to the top line and one to the bottom: of a height of 41, the content keeps
    // 39.
    EXPECT_FLOAT_EQ(contentFrame.size.height, cell->bounds().size.height - 2);
    // The top-left cell has no line above or to its left.
    auto corner = grid->visibleCellAtColAndRow(0, LGridRowMake(0, 0));
    EXPECT_FLOAT_EQ(corner->border()->borderSizeAt(0), 0);
    EXPECT_FLOAT_EQ(corner->border()->borderSizeAt(2), 0);
}

TEST_F(LGridCellTest, ANilIdentifierIsFatal)
{
    LogCapture log;
    // Neither way of naming a cell goes on without an identifier: the initialiser and the grid's
    // dequeue both throw, rather than handing back an empty reference.
    EXPECT_THROW(LGridCell::initWithReuseIdentifier(""), NSException);
    EXPECT_THROW(grid->dequeueReusableCellWithIdentifier(std::nullopt), NSException);
}

// A frame change fits the cell's own content views to it, but leaves the reorder arrows, the
// text field (laid out in the content frame by the text cells) and the shadows their size.
TEST_F(LGridCellTest, AFrameChangeLeavesArrowsTextFieldsAndShadowsTheirSize)
{
    // Starts at 10 x 10 so that being stretched to the cell's 101 x 41 is plain to see.
    auto content = UIView::initWithFrame(CGRectMake(0, 0, 10, 10));
    auto arrow = LGridReorderArrow::initWithOrientationWithImageUserControlsOrientation(0, nullptr, false);
    arrow->setFrame(CGRectMake(40, 0, 20, 20));
    auto field = LGridTextField::initWithFrame(CGRectMake(5, 5, 30, 20));
    cell->addSubview(content);
    cell->addSubview(arrow);
    cell->addSubview(field);
    cell->addShadowOnSide(1);

    cell->setFrame(CGRectMake(0, 0, 101, 41));
    EXPECT_FLOAT_EQ(content->frame().size.width, 101);
    EXPECT_FLOAT_EQ(content->frame().size.height, 41);
    struct Case {
        const char* name;
        Ref<UIView> view;
        CGRect frame;
    };
    for (const auto& c : { Case { "arrow", arrow, CGRectMake(40, 0, 20, 20) },
             Case { "text field", field, CGRectMake(5, 5, 30, 20) } }) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.view->frame().origin.x, c.frame.origin.x);
        EXPECT_FLOAT_EQ(c.view->frame().origin.y, c.frame.origin.y);
        EXPECT_FLOAT_EQ(c.view->frame().size.width, c.frame.size.width);
        EXPECT_FLOAT_EQ(c.view->frame().size.height, c.frame.size.height);
    }
    for (const auto& child : cell->subviews()) {
        // The cell does not hand out its shadow view here, so it is found among the subviews by
        // its type.
        if (auto shadow = std::dynamic_pointer_cast<LGridShadow>(child)) {
            EXPECT_LT(shadow->frame().size.height, 41) << "the bottom shadow keeps its own strip";
        }
    }
}

// What a cell reaches of its grid's data are doors: the counts and the styles its grid hands it
// answer the cell's questions, and no cast of them reaches the data-source manager behind them
// (whose every question and news passes to the client) or any object at all; nor does a cast of
// the grid as the cell reaches it reach the grid's own type.
TEST_F(LGridCellTest, WhatACellReachesOfItsGridIsNoWayToTheManagerOrTheGrid)
{
    auto host = cell->owningGrid();
    ASSERT_TRUE(host);
    // The door has to work as well as be closed: it gives the 4 rows the client was made with.
    EXPECT_EQ(host->counts().numberOfRowsInSection(0), 4);
    // Pointers are used because a failed dynamic cast of a pointer gives null, whereas one of a
    // reference throws. The cast inspects the complete object, not the declared type, so null
    // shows that the object behind the interface really is not of the type asked for.
    LGridCounts* counts = &host->counts();
    LGridStyles* styles = &host->styles();
    EXPECT_EQ(dynamic_cast<LGridDataSourceDelegateManager*>(counts), nullptr) << "the counts";
    EXPECT_EQ(dynamic_cast<NSObject*>(counts), nullptr) << "the counts";
    // Counts and styles must be separate objects too: holding one gives no way across to the
    // other.
    EXPECT_EQ(dynamic_cast<LGridStyles*>(counts), nullptr) << "the counts";
    EXPECT_EQ(dynamic_cast<LGridDataSourceDelegateManager*>(styles), nullptr) << "the styles";
    EXPECT_EQ(dynamic_cast<NSObject*>(styles), nullptr) << "the styles";
    EXPECT_EQ(dynamic_cast<LatticeGrid*>(host.get()), nullptr) << "the grid";
}
