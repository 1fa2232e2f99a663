/*
 * Exercises a LatticeGrid from the outside: its defaults, refused settings, row stepping,
 * collapsing, reloading, selection, rotation and deferred layout. Tests that need data attach the
 * grid to a FakeGridClient, whose rows can be changed behind the grid's back and whose call log
 * shows what the grid asked of it. makeGrid lays nothing out, so a test chooses the moment of the
 * first load with layoutIfNeeded or layoutSubviews. Collapse slides finish once the test advances
 * m_clock and then calls drainAll; anything read earlier is the state in mid-collapse. Refusals
 * are read back through a LogCapture created before the call that logs.
 */
#include "grid/LatticeGrid.h"

#include "foundation/NSException.h"
#include "foundation/NSNotificationCenter.h"
#include "graphics/UIColor.h"
#include "grid/LGridBlockQueue.h"
#include "grid/LGridBorderStyle.h"
#include "grid/LGridColourBlender.h"
#include "grid/LGridSection.h"
#include "grid/LGridSelector.h"
#include "grid/tests/GridTestSupport.h"
#include "testing/LogCapture.h"

TEST_F(LatticeGridTest, ANewGridHasItsDefaults)
{
    EXPECT_EQ(LatticeGrid::getInfo(), "Version: 2.0.2, Edition: Standard");
    auto grid = LatticeGrid::initWithFrame(CGRectMake(0, 0, 200, 100));
    // The expected colour is a new object, so the two are compared by value with isEqual and not
    // by pointer.
    EXPECT_TRUE(grid->backgroundColor()->isEqual(
        UIColor::colorWithRedGreenBlueAlpha(26 / 255.0f, 25 / 255.0f, 25 / 255.0f, 1).get()));
    // The default styles exist from the start but hold no size, which is a different state from
    // holding a size of 0: the grid refuses the latter in the next test and accepts the former.
    EXPECT_FALSE(grid->defaultColumnStyle()->size());
    EXPECT_FALSE(grid->defaultRowStyle()->size());
    EXPECT_EQ(grid->minimumColWidth(), 60.0f);
    EXPECT_EQ(grid->minimumRowHeight(), 60.0f);
    EXPECT_EQ(grid->singleTapEventMask(), 1);
    EXPECT_EQ(grid->doubleTapEventMask(), 3);
    EXPECT_FALSE(grid->enableBlending());
    EXPECT_FALSE(grid->rowStylesTakePriority());
    EXPECT_TRUE(grid->directionalLockAllowDiagonalPanning());
    EXPECT_EQ(grid->numberOfFrozenRows(), 0u);
    EXPECT_EQ(grid->numberOfFrozenColumns(), 0u);
    EXPECT_FLOAT_EQ(grid->defaultBorderStyle()->width(), 1.5f);
    EXPECT_FALSE(grid->isScrollEnabled()) << "the grid itself never scrolls; its panes do";
    EXPECT_EQ(grid->layers().size(), 6u);
    EXPECT_EQ(grid->viewForZoomingInScrollView(grid), grid->masterContent());

    // One switch on the grid reaches both blenders, background and text, so neither has to be
    // turned on by itself.
    grid->setEnableBlending(true);
    EXPECT_TRUE(grid->backgroundColorBlender()->shouldBlend());
    EXPECT_TRUE(grid->textColorBlender()->shouldBlend());
}

TEST_F(LatticeGridTest, RefusedSettingsAreLoggedAndLeaveTheOldValue)
{
    auto grid = LatticeGrid::initWithFrame(CGRectMake(0, 0, 200, 100));
    // The capture starts before the three refused calls, so messages 0, 1 and 2 match them in call
    // order.
    LogCapture log;
    grid->setMinimumRowHeight(0.0f);
    EXPECT_EQ(grid->minimumRowHeight(), 60.0f);
    // Keeping the old style lets the check below compare object identity: a refused style must
    // leave the very same object in place, not an equal copy.
    auto old = grid->defaultColumnStyle();
    grid->setDefaultColumnStyle(LGridColRowStyle::styleWithSizeWithCellStyle(0.0f, nullptr));
    EXPECT_EQ(grid->defaultColumnStyle(), old);
    grid->setMaximumZoomScale(3.0f);
    EXPECT_FLOAT_EQ(grid->maximumZoomScale(), 1.0f);
    auto messages = log.messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messageOf(messages[0]),
        "minimumRowHeight must be a value greater than 0. Using 60.000000 as minimumRowHeight instead.");
    EXPECT_EQ(messageOf(messages[1]),
        "An attempt to set defaultColumnStyles.size to 0.000000 has been made.\ndefaultColumnStyles.size must be a "
        "positive non-zero number. Auto-size will be used instead.");
    EXPECT_EQ(messageOf(messages[2]), "Zooming is not currently supported by LatticeGrids.");

    // A style without a size is taken while the minimum width is above 0.
    auto unsized = LGridColRowStyle::init();
    grid->setDefaultColumnStyle(unsized);
    EXPECT_EQ(grid->defaultColumnStyle(), unsized);
    EXPECT_TRUE(grid->userSetDefaultColStyle());

    LogCapture fatal;
    // A null grid line style raises, where the bad values above are logged and ignored.
    EXPECT_THROW(grid->setDefaultGridLineStyle(nullptr), NSException);
}

TEST_F(LatticeGridTest, ChangingADefaultStylesSizeInPlaceCountsAsSettingIt)
{
    auto grid = LatticeGrid::initWithFrame(CGRectMake(0, 0, 200, 100));
    EXPECT_FALSE(grid->userSetDefaultRowStyle());
    // The size is set on the style object and no setter of the grid is called, yet the grid has to
    // notice: its user-set flag turns true and its initial default row height becomes 33.
    grid->defaultRowStyle()->setSize(33.0f);
    EXPECT_TRUE(grid->userSetDefaultRowStyle());
    EXPECT_EQ(grid->initialDefaultRowHeight(), 33.0f);
}

TEST_F(LatticeGridTest, RowsStepAcrossSectionsAndRaiseBeyondThem)
{
    // Section 0 has rows 0 to 2, section 1 is empty and section 2 has rows 0 and 1. Going forward
    // the steps are (2,0), (0,1), (0,2), (1,2), (0,3), written as index then section.
    auto client = FakeGridClient::make(2, { 3, 0, 2 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 300, 200));
    EXPECT_EQ(grid->findRowAfterRow(row(2, 0)), row(0, 1));
    EXPECT_EQ(grid->findRowAfterRow(row(0, 1)), row(0, 2)) << "an empty section has one placeholder row";
    // Index -1 is accepted as the place before a section's first row when stepping forward;
    // stepping backward from it raises, as the last check shows.
    EXPECT_EQ(grid->findRowAfterRow(row(-1, 0)), row(0, 0));
    // Stepping past the last row of the data does not raise: it answers row 0 of section 3, one
    // section beyond the end, so a caller has to check the section itself.
    EXPECT_EQ(grid->findRowAfterRow(row(1, 2)), row(0, 3));
    // The first row of the grid is its own predecessor, so stepping back stops there without an
    // error.
    EXPECT_EQ(grid->findRowBeforeRow(row(0, 0)), row(0, 0));
    EXPECT_EQ(grid->findRowBeforeRow(row(0, 2)), row(0, 1));
    EXPECT_EQ(grid->findRowBeforeRow(row(0, 1)), row(2, 0));
    try {
        grid->findRowAfterRow(row(5, 0));
        // FAIL records the failure and returns from the test, so the catch below cannot hide a
        // missing exception.
        FAIL();
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), "Row Search");
        EXPECT_EQ(e.reason(), "Something went wrong when finding next row");
    }
    EXPECT_THROW(grid->findRowBeforeRow(row(-1, 0)), NSException);
}

TEST_F(LatticeGridTest, CollapsingBeforeTheFirstLayoutIsQueuedUntilTheFirstReload)
{
    auto client = FakeGridClient::make(3, { 3, 3, 3 });
    client->implemented.insert(LGridSelector::latticeGridWillCollapseSectionAtIndex);
    client->implemented.insert(LGridSelector::latticeGridDidCollapseSectionAtIndex);
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 800));
    // Section 1 is asked for before section 0 so that the order of the callbacks proves the queue
    // runs first in, first out, and not by section index.
    grid->setSectionAtIndexAsCollapsed(1, true);
    grid->setSectionAtIndexAsCollapsed(0, true);
    EXPECT_EQ(grid->delayUntilReloadQueue()->count(), 2u);
    EXPECT_TRUE(client->callsStartingWith("willCollapse").empty());

    // The first load empties the queue within this call: both willCollapse callbacks have arrived
    // when it returns, while didCollapse is checked after the clock has moved and the slides have
    // ended.
    grid->layoutIfNeeded();
    EXPECT_EQ(
        client->callsStartingWith("willCollapse"), (std::vector<std::string> { "willCollapse 1", "willCollapse 0" }));
    EXPECT_TRUE(grid->sectionAtIndexIsCollapsed(0));
    EXPECT_TRUE(grid->sectionAtIndexIsCollapsed(1));
    m_clock.advance(0.5);
    drainAll();
    EXPECT_EQ(client->callsStartingWith("didCollapse").size(), 2u);
    for (LGridRow r : grid->visibleRows())
        EXPECT_EQ(r.section, 2) << "rows of collapsed sections are not in the window";
    // Both collapsed sections show only their headers: the first row of section 2 sits below them.
    auto cell = grid->visibleCellAtColAndRow(0, row(0, 2));
    ASSERT_TRUE(cell);
    // The offset is 91.5: the border width of 1.5, then three headers of 30, for the collapsed
    // sections 0 and 1 and for section 2 itself.
    EXPECT_FLOAT_EQ(cell->frame().origin.y, 1.5f + 3 * 30);

    LogCapture log;
    EXPECT_THROW(grid->setSectionAtIndexAsCollapsedQueueIfInvalid(7, true, false), NSException);
}

// A section's collapse asked with queue-if-invalid (the default) waits for the next reload when
// the grid holds no row yet (a deferred first layout) or does not know the index yet (a section the
// client added and has not reloaded): it runs at the end of that reload, and an index the data
// still lacks then is logged and dropped. Without queue-if-invalid a bad index is refused at once.
TEST_F(LatticeGridTest, ACollapseOfASectionTheGridDoesNotHoldYetWaitsForTheNextReload)
{
    struct Case {
        const char* name;
        bool deferred;
        // Whether the first layoutIfNeeded is expected to build rows at once. In the table it is
        // the opposite of deferred, since a deferred load builds nothing before a later run-loop
        // turn.
        bool laidOut;
        std::vector<int32_t> rowsAtTheCall;
        uint32_t section;
        bool collapses;
    };
    const Case cases[] = {
        { "before a deferred first layout", true, false, { 3, 3, 3 }, 2, true },
        { "a section the client added, not reloaded yet", false, true, { 3, 3, 3, 3 }, 3, true },
        { "a section the client added, before a deferred first layout", true, false, { 3, 3, 3, 3 }, 3, true },
        { "a section the data never has", false, true, { 3, 3, 3 }, 7, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = FakeGridClient::make(3, { 3, 3, 3 });
        client->implemented.insert(LGridSelector::numberOfSectionsInLatticeGrid);
        auto grid = makeGrid(client, CGRectMake(0, 0, 400, 800));
        grid->setDeferredLayout(c.deferred);
        grid->layoutIfNeeded();
        if (c.laidOut) {
            ASSERT_FALSE(grid->visibleRows().empty());
        }
        // The client's data changes after the layout call and the grid is not told, so with four
        // sections here a laid-out grid still knows three and index 3 is unknown to it.
        client->rowsPerSection = c.rowsAtTheCall;
        LogCapture log;
        EXPECT_NO_THROW(grid->setSectionAtIndexAsCollapsed(c.section, true));
        // A laid-out grid needs an explicit reload to run the queued collapse. In the deferred
        // cases the first load is still pending and does that job when drainAll runs.
        if (c.laidOut)
            grid->reload();
        m_clock.advance(2);
        drainAll();
        grid->layoutIfNeeded();
        ASSERT_FALSE(grid->visibleRows().empty());
        if (c.collapses) {
            EXPECT_TRUE(grid->sectionAtIndexIsCollapsed(c.section));
        } else {
            EXPECT_EQ(grid->numberOfSectionsCollapsed(), 0u);
            EXPECT_TRUE(log.containsText(NSString::stringWithFormat(
                "Section at index %u does not exist in this LatticeGrid after its reload", c.section)));
        }
        // Index 9 is missing from the data in all four cases, so with queue-if-invalid off it
        // raises even after a completed reload.
        EXPECT_THROW(grid->setSectionAtIndexAsCollapsedQueueIfInvalid(9, true, false), NSException);
    }
}

TEST_F(LatticeGridTest, AClientReloadIsRefusedWhileASectionCollapses)
{
    auto client = FakeGridClient::make(3, { 3, 3 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 600));
    grid->layoutIfNeeded();
    // The clock is not advanced after this call, which keeps the slide running and the grid in its
    // collapsing state for the reload below.
    grid->setSectionAtIndexAsCollapsed(0, true);
    ASSERT_TRUE(grid->aSectionIsCollapsing());
    LogCapture log;
    // Clearing the log here makes an empty log afterwards proof that the refused reload asked the
    // client nothing at all.
    client->calls.clear();
    grid->reload();
    EXPECT_TRUE(client->calls.empty());
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(messageOf(log.messages()[0]),
        "Cannot call reload on a grid that is about to expand/collapse a section as a grid internally reloads itself "
        "at the appropriate time.");
}

// A client reloading from a callback of the reload running (a cell) waits for it; a section the
// client collapses meanwhile is a section of its new data, which the grid does not hold yet: the
// collapse waits for the client's reload too, and a section the new data lacks is logged, not
// fatal. Asked whether such a section is collapsed meanwhile, the grid answers what it shows.
TEST_F(LatticeGridTest, ASectionCollapsedWhileAClientReloadWaitsForTheRunningOneWaitsForIt)
{
    struct Case {
        const char* name;
        std::vector<int32_t> newRows;
        uint32_t section;
    };
    const std::vector<Case> cases {
        { "a section the grid does not hold yet", { 3, 3, 3, 3 }, 3 },
        { "a section both have", { 3, 3 }, 1 },
        { "a section the new data lacks", { 3 }, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = FakeGridClient::make(3, { 3, 3 });
        client->implemented.insert(LGridSelector::numberOfSectionsInLatticeGrid);
        auto grid = makeGrid(client, CGRectMake(0, 0, 400, 800));
        grid->layoutIfNeeded();
        bool reloaded = false;
        // Installed after the first layout, so its first run falls inside the reload started
        // below, which is the moment the test needs.
        client->makeCell = [&](const Ref<LatticeGrid>& g, const Ref<LGridCoord>&) -> Ref<LGridCell> {
            // The flag limits the nested reload to the first cell; without it each later cell
            // would request another reload and the grid would never settle.
            if (!reloaded) {
                reloaded = true;
                client->rowsPerSection = c.newRows;
                g->reload();
                EXPECT_FALSE(g->mayAskClient());
                // For section 3 the grid holds no such section at this point, and the question
                // must be answered with false instead of an exception.
                EXPECT_FALSE(g->sectionAtIndexIsCollapsed(c.section));
                g->setSectionAtIndexAsCollapsed(c.section, true);
                EXPECT_FALSE(g->aSectionIsCollapsing()) << "the collapse waits for the client's reload";
            }
            return LGridCell::initWithReuseIdentifier("Cell");
        };
        LogCapture log;
        grid->reload();
        m_clock.advance(2);
        drainAll();
        ASSERT_TRUE(reloaded);
        EXPECT_EQ(grid->numberOfSections(), static_cast<int32_t>(c.newRows.size()));
        // The new row list decides the outcome: 3 < 4 and 1 < 2 end collapsed, while 1 < 1 is
        // false, so the last case alone reaches the log check and its text can name index 1
        // outright.
        if (c.section < c.newRows.size()) {
            EXPECT_TRUE(grid->sectionAtIndexIsCollapsed(c.section));
        } else {
            EXPECT_TRUE(log.containsText("Section at index 1 does not exist in this LatticeGrid after its reload"));
        }
        // The lambda refers to locals of this loop pass, so it is removed before they go out of
        // scope.
        client->makeCell = nullptr;
    }
}

TEST_F(LatticeGridTest, AClientReloadForgetsTheSelectionALayoutPassKeepsIt)
{
    auto client = FakeGridClient::make(3, { 5 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    grid->layoutIfNeeded();
    grid->visibleCellAtColAndRow(1, row(1, 0))->setSelectedAnimatedNeedsDelegateCallBacksFor(true, false, 2);
    // Without this mark layoutIfNeeded would have nothing to do, and the check that a layout pass
    // keeps the selection would prove nothing.
    grid->setNeedsLayout();
    grid->layoutIfNeeded();
    EXPECT_TRUE(grid->visibleCellAtColAndRow(1, row(1, 0))->selected());
    grid->reload();
    EXPECT_FALSE(grid->selectedGridCoord());
    EXPECT_FALSE(grid->visibleCellAtColAndRow(1, row(1, 0))->selected());
}

TEST_F(LatticeGridTest, AnUnknownSelectionModeIsFatalWhenACellIsPrepared)
{
    auto client = FakeGridClient::make(3, { 5 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    // The setter takes the unknown mode without complaint; the error surfaces during layout, when
    // the first cell is prepared.
    grid->setSelectionMode(-1);
    LogCapture log;
    try {
        grid->layoutIfNeeded();
        FAIL();
    } catch (const NSException& e) {
        EXPECT_EQ(messageOf(e.reason()),
            "LGridSelectionMode not recognised in -[LatticeGrid prepareNewCell:withFrame:atColumn:andRow:]");
    }
    // The animation switch is shared by all views, so a reload that left it off when the exception
    // passed through would affect every view after it.
    EXPECT_TRUE(UIView::areAnimationsEnabled()) << "the failed reload restored the animation setting";
    EXPECT_FALSE(grid->reloadingGrid());
}

TEST_F(LatticeGridTest, OnlyRealRotationsEndEditingAndGestures)
{
    auto grid = LatticeGrid::initWithFrame(CGRectMake(0, 0, 200, 100));
    auto device = UIDevice::currentDevice();
    device->setOrientation(UIDeviceOrientationFaceUp);
    EXPECT_EQ(grid->orientationChangeCount(), 0);
    device->setOrientation(UIDeviceOrientationLandscapeLeft);
    EXPECT_EQ(grid->orientationChangeCount(), 1);
    // Lying flat does not replace the remembered orientation: landscape left, face down and
    // landscape left again is no turn, and the count stays at 1.
    device->setOrientation(UIDeviceOrientationFaceDown);
    device->setOrientation(UIDeviceOrientationLandscapeLeft);
    EXPECT_EQ(grid->orientationChangeCount(), 1);
}

TEST_F(LatticeGridTest, DeferredLayoutWaitsOneRunLoopTurn)
{
    auto client = FakeGridClient::make(3, { 5 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    grid->setDeferredLayout(true);
    EXPECT_TRUE(grid->deferredLayout());
    // This pass uses up the deferral flag and postpones the load, so the flag already reads false
    // while the grid still has no rows.
    grid->layoutSubviews();
    EXPECT_FALSE(grid->deferredLayout());
    EXPECT_TRUE(grid->visibleRows().empty());
    runOnePass();
    EXPECT_FALSE(grid->visibleRows().empty());
}

// The deferral is the first load's: set on a grid that has laid out its window, it defers
// nothing, and neither a client reload nor a layout pass leaves the grid without a row.
TEST_F(LatticeGridTest, DeferredLayoutSetAfterTheFirstLoadDefersNothing)
{
    auto client = FakeGridClient::make(3, { 5 });
    auto grid = makeGrid(client, CGRectMake(0, 0, 400, 300));
    grid->layoutSubviews();
    ASSERT_FALSE(grid->visibleRows().empty());
    grid->setDeferredLayout(true);
    EXPECT_FALSE(grid->deferredLayout());
    grid->reload();
    EXPECT_FALSE(grid->visibleRows().empty()) << "after a client reload";
    grid->layoutSubviews();
    EXPECT_FALSE(grid->visibleRows().empty()) << "after a layout pass";
    // One more turn gives a wrongly postponed load the chance to run, so rows that vanish late are
    // caught too.
    runOnePass();
    EXPECT_FALSE(grid->visibleRows().empty()) << "a run-loop turn later";
}
