#include "grid/LatticeGrid.h"

#include "grid/LGridDataSourceDelegateManager.h"
#include "grid/LGridDoubleTapGestureRecognizer.h"
#include "grid/LGridEdit.h"
#include "grid/LGridSection.h"
#include "grid/LGridSectionHeader.h"
#include "grid/LGridSelector.h"
#include "grid/LGridTextCell.h"
#include "grid/LGridTextField.h"
#include "grid/tests/GridTestSupport.h"
#include "grid/tests/LatticeGridTestSeam.h"
#include "testing/TouchSynthesis.h"
#include "uikit/UILongPressGestureRecognizer.h"
#include "uikit/UITapGestureRecognizer.h"
#include "uikit/UIWindow.h"

#include <algorithm>

// Grids in a key window, tapped with synthesized touches in window coordinates.
class LatticeGridTapsTest : public WindowedGridTest {
protected:
    void doubleTap(CGPoint point, double gap = 0.1) { TouchSynthesis::doubleTap(point, gap); }
};

TEST_F(LatticeGridTapsTest, SingleAndDoubleTapsSendTheirMasksEvents)
{
    auto client = FakeGridClient::make(3, { 4 });
    client->implemented.insert(LGridSelector::latticeGridDidTapCellAtCoordIsDoubleTap);
    client->implemented.insert(LGridSelector::latticeGridDidSelectCellAtCoord);
    client->implemented.insert(LGridSelector::latticeGridDidDeselectCellAtCoord);
    auto grid = hostedGrid(client);
    grid->setSelectionMode(LGridSelectionModeMultipleCells);
    CGPoint point = centreOf(grid, 1, row(1, 0));

    // A single tap waits out the double-tap pause, then selects.
    UIApplicationHost::tap(point);
    EXPECT_TRUE(client->callsStartingWith("didTap").empty());
    m_clock.advance(0.5);
    drainAll();
    EXPECT_EQ(client->callsStartingWith("did"),
        (std::vector<std::string> { "didSelect {c:1,r:1,s:0}", "didTap {c:1,r:1,s:0}" }));

    // A double tap sends only the double tap's mask: here just the selection event.
    client->calls.clear();
    grid->setDoubleTapEventMask(1);
    doubleTap(point);
    m_clock.advance(0.5);
    drainAll();
    EXPECT_EQ(client->callsStartingWith("did"),
        (std::vector<std::string> { "didDeselect {c:1,r:1,s:0}", "didDoubleTap {c:1,r:1,s:0}" }));

    // With no double-tap events the recogniser is off, so a tap answers without waiting.
    client->calls.clear();
    grid->setDoubleTapEventMask(0);
    EXPECT_FALSE(grid->canEditCellsViaDoubleTap());
    UIApplicationHost::tap(point);
    EXPECT_EQ(client->callsStartingWith("didTap"), (std::vector<std::string> { "didTap {c:1,r:1,s:0}" }));
}

TEST_F(LatticeGridTapsTest, ACellThatMayNotBeDoubleTappedAnswersAtOnce)
{
    auto client = FakeGridClient::make(3, { 4 });
    client->implemented.insert(LGridSelector::latticeGridCellCanRespondToDoubleTap);
    client->implemented.insert(LGridSelector::latticeGridDidTapCellAtCoordIsDoubleTap);
    client->allowDoubleTap = false;
    auto grid = hostedGrid(client);
    UIApplicationHost::tap(centreOf(grid, 0, row(2, 0)));
    EXPECT_EQ(client->callsStartingWith("canDoubleTap"), (std::vector<std::string> { "canDoubleTap {c:0,r:2,s:0}" }));
    EXPECT_EQ(client->callsStartingWith("didTap"), (std::vector<std::string> { "didTap {c:0,r:2,s:0}" }));
    EXPECT_EQ(grid->selectedCellGridCoords().size(), 1u);
    EXPECT_TRUE(client->callsStartingWith("didDoubleTap").empty());
}

TEST_F(LatticeGridTapsTest, AHeaderTapTogglesItsSectionWithoutACellCallAndAFrozenCellWins)
{
    auto client = FakeGridClient::make(6, { 3, 3 });
    client->implemented.insert(LGridSelector::latticeGridDidTapCellAtCoordIsDoubleTap);
    implementSectionCallbacks(client);
    auto grid = hostedGrid(client);
    grid->setNumberOfFrozenColumns(1);
    grid->layoutIfNeeded();
    grid->setDoubleTapEventMask(0);
    auto header = LatticeGridTestSeam::manager(grid)->sectionAtIndex(1)->header()->headerAtIndex(1);
    CGPoint point = header->superview()->convertPointToView(header->center(), nullptr);
    UIApplicationHost::tap(point);
    EXPECT_TRUE(grid->sectionAtIndexIsCollapsed(1));
    EXPECT_TRUE(client->callsStartingWith("didTap").empty());
    m_clock.advance(0.5);
    drainAll();

    // Scrolled sideways, the frozen first column covers column 1: a tap there reaches column 0.
    grid->setContentOffset(CGPointMake(60, 0));
    grid->layoutIfNeeded();
    client->calls.clear();
    UIApplicationHost::tap(centreOf(grid, 0, row(0, 0)));
    EXPECT_EQ(client->callsStartingWith("didTap"), (std::vector<std::string> { "didTap {c:0,r:0,s:0}" }));
}

// While a client reload is held for a section animation, the client's data is numbered anew and
// the grid's is not yet: a coordinate or a section index the grid would hand the client then is
// one the client can no longer read. A tap or a double tap on a cell or a header meanwhile is not
// acted on (the panes take no touches while a section animates); an edit going on ends reported
// as the client reloads, as a reload run at once ends it; the client's own selection waits for the
// reload; the animation's end is told of a section the new data has, as the grid keeps the
// collapse by index, and of no other.
TEST_F(LatticeGridTapsTest, WhileAClientReloadIsHeldTheClientHearsOfNoPositionOfItsOldData)
{
    struct Case {
        const char* name;
        uint32_t collapsing;
        std::function<void(const Ref<LatticeGrid>&)> meanwhile;
        // The callbacks the client hears from its reload on, in order.
        std::vector<std::string> heard;
    };
    auto tapCell = [this](const Ref<LatticeGrid>& grid) {
        UIApplicationHost::tap(centreOf(grid, 1, row(1, 1)));
        m_clock.advance(0.5);
        drainAll();
    };
    const std::vector<Case> cases {
        { "nothing", 0, nullptr, { "didCollapse 0" } },
        { "the section collapsing is one the new data lacks", 2, nullptr, {} },
        { "a tap on a cell", 0, tapCell, { "didCollapse 0" } },
        { "a double tap on a cell", 0,
            [this](const Ref<LatticeGrid>& grid) {
                TouchSynthesis::doubleTap(centreOf(grid, 1, row(1, 1)));
                m_clock.advance(0.5);
                drainAll();
            },
            { "didCollapse 0" } },
        { "a tap on a section header", 0,
            [](const Ref<LatticeGrid>& grid) {
                auto header = LatticeGridTestSeam::manager(grid)->sectionAtIndex(1)->header()->headerAtIndex(1);
                UIApplicationHost::tap(header->superview()->convertPointToView(header->center(), nullptr));
            },
            { "didCollapse 0" } },
        { "the client clears the selection", 0,
            [](const Ref<LatticeGrid>& grid) { grid->clearAllSelectedCellsWithAnimation(false); },
            { "didCollapse 0" } },
        { "the client selects a row of its new data", 0,
            [](const Ref<LatticeGrid>& grid) { grid->setRowAsSelectedAnimated(row(1, 1), true, false); },
            { "willSelectRow 1,1", "didSelectRow 1,1", "didCollapse 0" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = FakeGridClient::make(3, { 3, 3, 3 });
        implementSectionCallbacks(client);
        implementSelectionCallbacks(client);
        client->implemented.insert({ LGridSelector::latticeGridDidTapCellAtCoordIsDoubleTap,
            LGridSelector::latticeGridCellCanRespondToDoubleTap, LGridSelector::latticeGridShouldBeginEditingAutoCell,
            LGridSelector::latticeGridWillBeginEditingAutoCell, LGridSelector::latticeGridDidFinishEditingAutoCell });
        client->makeCell = [](const Ref<LatticeGrid>&, const Ref<LGridCoord>& coord) -> Ref<LGridCell> {
            auto cell = LGridTextCell::initWithReuseIdentifier("Text");
            cell->setText(coord->description());
            return cell;
        };
        auto grid = hostedGrid(client, CGRectMake(0, 0, 400, 600));
        grid->setSelectionMode(LGridSelectionModeMultipleCells);
        grid->visibleCellAtColAndRow(0, row(0, 1))->setSelectedAnimatedNeedsDelegateCallBacksFor(true, false, 2);
        // An edit goes on in section 1 as the collapse begins.
        TouchSynthesis::doubleTap(centreOf(grid, 2, row(0, 1)));
        m_clock.advance(0.5);
        drainAll();
        ASSERT_TRUE(grid->edit().editedCoord());
        grid->setSectionAtIndexAsCollapsed(c.collapsing, true);
        ASSERT_TRUE(grid->aSectionIsCollapsing());

        client->calls.clear();
        client->rowsPerSection = { 2, 2 };
        grid->reload();
        // The edit ends reported as the client reloads, before the reload is held.
        EXPECT_EQ(client->callsStartingWith("didFinishEditing"),
            (std::vector<std::string> { "didFinishEditing {c:2,r:0,s:1} {c:2,r:0,s:1}" }));
        EXPECT_FALSE(grid->edit().editedCoord());
        ASSERT_TRUE(grid->sectionAnimationGate().reloadHeld());
        client->calls.clear();
        if (c.meanwhile)
            c.meanwhile(grid);
        m_clock.advance(2);
        drainAll();

        std::vector<std::string> heard;
        for (const auto& call : client->calls) {
            for (const char* told :
                { "shouldSelect", "willSelect", "didSelect", "shouldDeselect", "willDeselect", "didDeselect", "didTap",
                    "didDoubleTap", "canDoubleTap", "shouldBeginEditing", "willBeginEditing", "didFinishEditing",
                    "shouldCollapse", "willCollapse", "didCollapse", "shouldExpand", "willExpand", "didExpand" }) {
                if (call.rfind(told, 0) == 0)
                    heard.push_back(call);
            }
        }
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(grid->numberOfSections(), 2);
        EXPECT_FALSE(grid->edit().editedCoord());
        EXPECT_FALSE(grid->aSectionIsCollapsing());
        auto selectedRows = grid->selectedRowList();
        EXPECT_EQ(std::count(selectedRows.begin(), selectedRows.end(), row(1, 1)),
            c.name == std::string("the client selects a row of its new data") ? 1 : 0);
        for (int32_t s = 0; s < 2; ++s)
            EXPECT_EQ(grid->sectionAtIndexIsCollapsed(static_cast<uint32_t>(s)), s == 0 && c.collapsing == 0);
        TearDown();
        SetUp();
    }
}

TEST_F(LatticeGridTapsTest, CancellingGesturesKeepsEachRecognisersEnabledState)
{
    auto client = FakeGridClient::make(3, { 4 });
    auto grid = hostedGrid(client);
    grid->setCanSelectViaSingleTap(false);
    grid->cancelGestures();
    EXPECT_FALSE(grid->canSelectViaSingleTap());
    EXPECT_TRUE(grid->canEditCellsViaDoubleTap());
    EXPECT_FALSE(grid->holdToReorder()->isEnabled());

    // A long press makes the pressed cell the one the line drag holds.
    grid->setDefaultPermittedDragDirection(2);
    EXPECT_TRUE(grid->holdToReorder()->isEnabled());
    auto touch = UIApplicationHost::touchDown(centreOf(grid, 2, row(1, 0)));
    m_clock.advance(0.6);
    ASSERT_TRUE(grid->lineDrag().heldCoord());
    EXPECT_EQ(grid->lineDrag().heldCoord()->description(), "{c:2,r:1,s:0}");
    EXPECT_FALSE(grid->editedCellCoord()) << "the edit's coordinate is not the drag's";
    // The primary cell is the one held.
    ASSERT_TRUE(grid->userPrimaryCellCoord());
    EXPECT_EQ(grid->userPrimaryCellCoord()->description(), "{c:2,r:1,s:0}");
    UIApplicationHost::touchUp(touch);
    m_clock.advance(1);
    drainAll();
    EXPECT_FALSE(grid->userPrimaryCellCoord()) << "the lift ends the drag";
}
