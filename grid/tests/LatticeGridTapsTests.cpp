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
#include <functional>
#include <set>
#include <string>
#include <vector>

// Grids in a key window, tapped with synthesized touches in window coordinates.
class LatticeGridTapsTest : public WindowedGridTest {
protected:
    void doubleTap(CGPoint point, double gap = 0.1) { TouchSynthesis::doubleTap(point, gap); }

    // A grid of 400 x 600 points showing 3 columns and four sections of 2 rows in text cells
    // showing their coordinate, whose client implements the sections', the selection's and the
    // edit's news.
    Ref<LatticeGrid> gridOfFourSections(const Ref<FakeGridClient>& client)
    {
        implementSectionCallbacks(client);
        implementSelectionCallbacks(client);
        client->implemented.insert(
            { LGridSelector::latticeGridShouldBeginEditingAutoCell, LGridSelector::latticeGridDidFinishEditingAutoCell,
                LGridSelector::latticeGridDidTapCellAtCoordIsDoubleTap });
        client->makeCell = [](const Ref<LatticeGrid>& grid, const Ref<LGridCoord>& coord) -> Ref<LGridCell> {
            return pooledTextCell(grid, coord->description());
        };
        return hostedGrid(client, CGRectMake(0, 0, 400, 600));
    }

    // Where a finger taps the header of `section` (its part over the scrolling columns).
    static CGPoint headerPoint(const Ref<LatticeGrid>& grid, int32_t section)
    {
        auto header = LatticeGridTestSeam::manager(grid)->sectionAtIndex(section)->header()->headerAtIndex(1);
        return header->superview()->convertPointToView(header->center(), nullptr);
    }

    // What the client heard of selections, taps and sections' toggles, in order.
    static std::vector<std::string> selectionsTapsAndToggles(const Ref<FakeGridClient>& client)
    {
        std::vector<std::string> heard;
        for (const auto& call : client->calls) {
            for (const char* told : { "shouldSelect", "willSelect", "didSelect", "didTap", "didDoubleTap",
                     "shouldCollapse", "willCollapse", "didCollapse", "shouldExpand", "willExpand", "didExpand" }) {
                if (call.rfind(told, 0) == 0)
                    heard.push_back(call);
            }
        }
        return heard;
    }

    // Once all is still, the grid shows `sections` sections, slides none and has collapsed those
    // of `collapsed`.
    static void expectSections(const Ref<LatticeGrid>& grid, int32_t sections, const std::set<uint32_t>& collapsed)
    {
        EXPECT_EQ(grid->numberOfSections(), sections);
        EXPECT_FALSE(grid->aSectionIsCollapsing());
        for (int32_t s = 0; s < grid->numberOfSections(); ++s)
            EXPECT_EQ(grid->sectionAtIndexIsCollapsed(static_cast<uint32_t>(s)), collapsed.count(s) == 1) << s;
    }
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
        { "a double tap on a section header", 0,
            [this](const Ref<LatticeGrid>& grid) {
                auto header = LatticeGridTestSeam::manager(grid)->sectionAtIndex(1)->header()->headerAtIndex(1);
                TouchSynthesis::doubleTap(header->superview()->convertPointToView(header->center(), nullptr));
                m_clock.advance(0.5);
                drainAll();
            },
            { "didCollapse 0" } },
        { "a long press on a section header", 0,
            [this](const Ref<LatticeGrid>& grid) {
                grid->setDefaultPermittedDragDirection(3);
                auto header = LatticeGridTestSeam::manager(grid)->sectionAtIndex(1)->header()->headerAtIndex(1);
                auto touch
                    = UIApplicationHost::touchDown(header->superview()->convertPointToView(header->center(), nullptr));
                m_clock.advance(0.7);
                UIApplicationHost::touchUp(touch);
                drainAll();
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

// A tap on the header of section 3 while an edit goes on in section 0: the tap ends the edit
// first, and from inside the news of its end the client calls back into the grid. A header the
// client's data was numbered anew under meanwhile (a reload, run at once or held for a section
// animation) stands for no section of that data: the tap toggles nothing and asks nothing (the
// grid asked the client for the rows of a section its data no longer had). A call back that
// leaves the numbering alone (a collapse of another section) lets the tap toggle its section.
TEST_F(LatticeGridTapsTest, AHeaderTapTogglesNothingOnceTheClientsDataWasNumberedAnewFromInsideItsNews)
{
    using Step = std::function<void(const Ref<LatticeGrid>&, const Ref<FakeGridClient>&)>;
    struct Case {
        const char* name;
        // Between the tap's lift and the moment it is recognised (the double-tap pause).
        Step beforeRecognised;
        Step insideEditsEnd;
        // The sections' news the client hears from the tap on, in order.
        std::vector<std::string> heard;
        int32_t sections;
        std::set<uint32_t> collapsed;
    };
    const std::vector<Case> cases {
        { "the client drops every section but one and reloads", nullptr,
            [](const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>& client) {
                client->rowsPerSection = { 5 };
                grid->reload();
            },
            {}, 1, {} },
        { "the client drops sections, reloads and collapses section 0 as the reload counts its sections", nullptr,
            [](const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>& client) {
                client->rowsPerSection = { 5, 3 };
                // The reload waits until the client has been told the edit ended.
                client->onCall = [collapsed = false, grid = grid.get()](const std::string& call) mutable {
                    if (collapsed || call != "numberOfSections")
                        return;
                    collapsed = true;
                    grid->setSectionAtIndexAsCollapsed(0, true);
                };
                grid->reload();
            },
            { "willCollapse 0", "didCollapse 0" }, 2, { 0 } },
        { "the client reloads its data as it is", nullptr,
            [](const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>&) { grid->reload(); }, {}, 4, {} },
        { "a section animates as the tap is recognised, and the client drops sections and reloads (held)",
            [](const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>&) {
                grid->setSectionAtIndexAsCollapsed(0, true);
            },
            [](const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>& client) {
                client->rowsPerSection = { 2, 2 };
                grid->reload();
            },
            { "willCollapse 0", "didCollapse 0" }, 2, { 0 } },
        { "the client collapses section 1", nullptr,
            [](const Ref<LatticeGrid>& grid, const Ref<FakeGridClient>&) {
                grid->setSectionAtIndexAsCollapsed(1, true);
            },
            // The client's collapse, asked from inside the news the tap told, waits for the tap.
            { "shouldCollapse 3", "willCollapse 3", "willCollapse 1", "didCollapse 3", "didCollapse 1" }, 4, { 1, 3 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = FakeGridClient::make(3, { 2, 2, 2, 2 });
        auto grid = gridOfFourSections(client);
        TouchSynthesis::doubleTap(centreOf(grid, 2, row(0, 0)));
        m_clock.advance(0.5);
        drainAll();
        ASSERT_TRUE(grid->edit().editedCoord());
        bool calledBack = false;
        client->onFinishEditing = [&](const Ref<LGridTextInputCell>&) {
            if (calledBack)
                return;
            calledBack = true;
            c.insideEditsEnd(grid, client);
        };
        CGPoint point = headerPoint(grid, 3);
        client->calls.clear();
        UIApplicationHost::tap(point);
        if (c.beforeRecognised)
            c.beforeRecognised(grid, client);
        m_clock.advance(2);
        drainAll();
        client->onFinishEditing = nullptr;
        client->onCall = nullptr;

        EXPECT_TRUE(calledBack) << "the tap ended the edit";
        std::vector<std::string> toggles;
        for (const auto& call : selectionsTapsAndToggles(client))
            if (call.find("Collapse") != std::string::npos || call.find("Expand") != std::string::npos)
                toggles.push_back(call);
        EXPECT_EQ(toggles, c.heard);
        expectSections(grid, c.sections, c.collapsed);
        TearDown();
        SetUp();
    }
}

// The same for a tap on cell {c:1,r:1,s:3} of a grid selecting rows: once the client reloaded
// from inside the news of the edit the tap ended, the cell was taken for another place, and the
// tap selected row 0,0 and told the client it tapped {c:1,r:0,s:0}. It selects and tells nothing.
// A double tap on the header of section 3 toggles it twice (its selection and its edit event);
// once the client has reloaded from inside the news of the first toggle (the reload held for
// that toggle's slide), the second toggles nothing.
TEST_F(LatticeGridTapsTest, ATapActsOnNothingOnceTheClientReloadedFromInsideTheNewsItTold)
{
    struct Case {
        const char* name;
        bool doubleTapOnHeader;
        std::vector<int32_t> data;
        std::vector<std::string> heard;
        std::set<uint32_t> collapsed;
    };
    const std::vector<Case> cases {
        { "a tap on a cell; the client drops sections and reloads", false, { 5 }, {}, {} },
        { "a tap on a cell; the client reloads its data as it is", false, { 2, 2, 2, 2 }, {}, {} },
        { "a double tap on a header; the client drops sections and reloads", true, { 5 }, { "shouldCollapse 3" }, {} },
        { "a double tap on a header; the client reloads its data as it is", true, { 2, 2, 2, 2 },
            { "shouldCollapse 3", "didCollapse 3" }, { 3 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = FakeGridClient::make(3, { 2, 2, 2, 2 });
        auto grid = gridOfFourSections(client);
        grid->setSelectionMode(LGridSelectionModeSingleRow);
        auto reloadOnce = [&, done = false]() mutable {
            if (done)
                return;
            done = true;
            client->rowsPerSection = c.data;
            grid->reload();
        };
        if (c.doubleTapOnHeader) {
            client->onCall = [&](const std::string& call) {
                if (call == "shouldCollapse 3")
                    reloadOnce();
            };
            CGPoint point = headerPoint(grid, 3);
            client->calls.clear();
            TouchSynthesis::doubleTap(point);
        } else {
            TouchSynthesis::doubleTap(centreOf(grid, 2, row(0, 0)));
            m_clock.advance(0.5);
            drainAll();
            ASSERT_TRUE(grid->edit().editedCoord());
            client->onFinishEditing = [&](const Ref<LGridTextInputCell>&) { reloadOnce(); };
            CGPoint point = centreOf(grid, 1, row(1, 3));
            client->calls.clear();
            UIApplicationHost::tap(point);
        }
        m_clock.advance(2);
        drainAll();
        client->onFinishEditing = nullptr;
        client->onCall = nullptr;

        EXPECT_EQ(selectionsTapsAndToggles(client), c.heard);
        EXPECT_TRUE(grid->selectedRowList().empty());
        expectSections(grid, static_cast<int32_t>(c.data.size()), c.collapsed);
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

// The client reloads while a tap is under way: its data may have put another row under the finger,
// so the tap selects, taps and edits nothing, whichever step it had reached; without the reload
// each selects and tells its tap. Afterwards the grid takes taps again.
TEST_F(LatticeGridTapsTest, AClientReloadDuringATapEndsItWithoutASelectionOrAnEdit)
{
    struct Case {
        const char* name;
        bool reloads;
        std::function<void(CGPoint, const std::function<void()>&)> tap;
        std::vector<std::string> heard;
    };
    auto fingerHeld = [](CGPoint point, const std::function<void()>& reload) {
        auto touch = UIApplicationHost::touchDown(point);
        reload();
        UIApplicationHost::touchUp(touch);
    };
    auto liftedWaitingForASecondTap = [](CGPoint point, const std::function<void()>& reload) {
        UIApplicationHost::tap(point);
        reload();
    };
    auto secondTapHeld = [](CGPoint point, const std::function<void()>& reload) {
        UIApplicationHost::tap(point);
        auto touch = UIApplicationHost::touchDown(point);
        reload();
        UIApplicationHost::touchUp(touch);
    };
    const std::vector<std::string> selected { "shouldSelectRow 1,0", "willSelectRow 1,0", "didSelectRow 1,0",
        "didTap {c:1,r:1,s:0}" };
    const std::vector<Case> cases {
        { "a finger held, no reload", false, fingerHeld, selected },
        { "a finger held", true, fingerHeld, {} },
        { "a tap lifted, waiting out the double tap's pause", true, liftedWaitingForASecondTap, {} },
        { "a double tap's second finger held", true, secondTapHeld, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = FakeGridClient::make(3, { 4 });
        implementSelectionCallbacks(client);
        client->implemented.insert({ LGridSelector::latticeGridDidTapCellAtCoordIsDoubleTap,
            LGridSelector::latticeGridShouldBeginEditingAutoCell });
        client->makeCell = [](const Ref<LatticeGrid>& grid, const Ref<LGridCoord>& coord) -> Ref<LGridCell> {
            return pooledTextCell(grid, coord->description());
        };
        auto grid = hostedGrid(client);
        grid->setSelectionMode(LGridSelectionModeSingleRow);
        CGPoint point = centreOf(grid, 1, row(1, 0));
        client->calls.clear();
        c.tap(point, [&] {
            if (c.reloads)
                grid->reload();
        });
        m_clock.advance(0.5);
        drainAll();
        EXPECT_EQ(selectionsTapsAndToggles(client), c.heard);
        EXPECT_EQ(grid->selectedRowList().size(), c.heard.size() ? 1u : 0u);
        EXPECT_FALSE(grid->edit().editedCoord());
        // A tap afterwards selects.
        client->calls.clear();
        UIApplicationHost::tap(point);
        m_clock.advance(0.5);
        drainAll();
        EXPECT_EQ(client->callsStartingWith("didTap"), (std::vector<std::string> { "didTap {c:1,r:1,s:0}" }));
        TearDown();
        SetUp();
    }
}
