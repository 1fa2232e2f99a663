/*
 * Checks that a data grid survives its client calling back into it in the middle of a callback.
 * For each case the test builds a fresh grid in a window, arms the client's `onCall` hook, and
 * makes the touches or calls that lead to one callback; inside it the hook runs one public call on
 * the grid, in some cases after shrinking the data and reloading. The client, the test and the
 * grid share `rowsPerSection`, against which the client checks the rows it is asked about. Once
 * delayed work has settled, the test looks for exceptions, noted faults and visible rows that the
 * data lacks.
 */
#include "grid/datagrid/tests/DataGridTestSupport.h"

#include "grid/LGridCompositeSectionHeader.h"
#include "grid/LGridSection.h"
#include "grid/LGridSectionHeader.h"
#include "grid/tests/GridCallbackTable.h"
#include "grid/tests/LatticeGridTestSeam.h"
#include "testing/TouchSynthesis.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"

#include <gmock/gmock.h>

#include <optional>

namespace {

// A data-grid client that answers every question and news of the data grid's own, tells each by
// its name to `onCall`, and notes a cell it is asked to prepare at a row its data lacks (a client
// indexing its own arrays would read past them).
class TableClient : public FakeDataGridClient {
public:
    explicit TableClient(Passkey key)
        : FakeDataGridClient(key)
    {
    }
    // Creation takes two steps, because the row counts and the claimed selectors are set on the
    // finished object. Use this and not NSObject::make, or the client claims only what its base
    // class does.
    static Ref<TableClient> make(std::vector<uint32_t> rows)
    {
        auto client = NSObject::make<TableClient>();
        client->rowsPerSection = std::move(rows);
        namespace S = LDataGridSelector;
        // Adds to whatever the base class already claims. If the selector of an overridden
        // callback is missing here, the grid has no sign that the client wants it, and the test
        // reports that callback as not reached.
        client->implemented.insert({ S::numberOfSectionsInLatticeDataGrid,
            S::latticeDataGridHeightForRowAtIndexInSection, S::didFinishLayingOutLatticeDataGrid,
            S::latticeDataGridShouldExpandSectionAtIndex, S::latticeDataGridWillExpandSectionAtIndex,
            S::latticeDataGridDidExpandSectionAtIndex, S::latticeDataGridShouldCollapseSectionAtIndex,
            S::latticeDataGridWillCollapseSectionAtIndex, S::latticeDataGridDidCollapseSectionAtIndex,
            S::latticeDataGridShouldSelectCellAtCoordinate, S::latticeDataGridWillSelectCellAtCoordinate,
            S::latticeDataGridDidSelectCellAtCoordinate, S::latticeDataGridShouldDeselectCellAtCoordinate,
            S::latticeDataGridWillDeselectCellAtCoordinate, S::latticeDataGridDidDeselectCellAtCoordinate,
            S::latticeDataGridShouldBeginEditingCellAtCoordinate, S::latticeDataGridWillBeginEditingCellAtCoordinate,
            S::latticeDataGridDidFinishEditingCellAtCoordinate, S::latticeDataGridDidTapCellAtCoordinateIsDoubleTap,
            S::latticeDataGridShouldSelectRow, S::latticeDataGridWillSelectRow, S::latticeDataGridDidSelectRow,
            S::latticeDataGridShouldDeselectRow, S::latticeDataGridWillDeselectRow, S::latticeDataGridDidDeselectRow,
            S::latticeDataGridDidResizeColumnFromWidthToWidth, S::latticeDataGridWillEndResizingColumnFromWidthToWidth,
            S::latticeDataGridDidEndResizingColumnFromWidthToWidth,
            S::latticeDataGridPermittedDragDirectionForCellAtCoordinate, S::latticeDataGridDidReorderColumnWithColumn,
            S::latticeDataGridWillEndReorderingColumn, S::latticeDataGridDidEndReorderingColumn,
            S::latticeDataGridDidReorderRowWithRow, S::latticeDataGridWillEndReorderingRow,
            S::latticeDataGridDidEndReorderingRow, S::latticeDataGridWillChangeSortOrderForColumnTo,
            S::latticeDataGridDidChangeSortOrderForColumnFrom });
        return client;
    }

    // The row is checked first, before the base class prepares the cell and before `tell`. The
    // hook run by `tell` can replace the row counts, and a row that was valid on arrival would
    // then be noted as a fault. A cell without a coordinate is not checked.
    void latticeDataGridPrepareCellForDisplay(const Ref<LatticeDataGrid>& grid, const Ref<LDataGridCell>& cell) override
    {
        auto coord = cell->coordinate();
        if (coord && !hasRow(coord->rowIndex(), coord->sectionIndex()))
            faults.push_back("prepare " + coord->description());
        FakeDataGridClient::latticeDataGridPrepareCellForDisplay(grid, cell);
        tell("prepare");
    }
    // Tells before it counts, so the number returned is the one that holds after the hook has run.
    uint32_t latticeDataGridNumberOfRowsInSection(const Ref<LatticeDataGrid>& grid, int32_t section) override
    {
        tell("numberOfRows");
        return FakeDataGridClient::latticeDataGridNumberOfRowsInSection(grid, section);
    }
    // Returns no height of its own: the call is there to be told and to have its row checked.
    std::optional<float> latticeDataGridHeightForRowAtIndexInSection(
        const Ref<LatticeDataGrid>&, int32_t i, int32_t s) override
    {
        if (!hasRow(i, s))
            faults.push_back(NSString::stringWithFormat("height %d,%d", i, s));
        tell("height");
        return std::nullopt;
    }
    void didFinishLayingOutLatticeDataGrid(const Ref<LatticeDataGrid>&) override { tell("didFinishLayingOut"); }
    // The expand and collapse callbacks carry a section and no row, so they go straight to `tell`.
    // Dropping rows does not change the number of sections: {4, 6, 9} and {2, 3, 4} both have
    // three.
    bool latticeDataGridShouldExpandSectionAtIndex(const Ref<LatticeDataGrid>&, uint32_t) override
    {
        return tell("shouldExpand");
    }
    void latticeDataGridWillExpandSectionAtIndex(const Ref<LatticeDataGrid>&, uint32_t) override { tell("willExpand"); }
    void latticeDataGridDidExpandSectionAtIndex(const Ref<LatticeDataGrid>&, uint32_t) override { tell("didExpand"); }
    bool latticeDataGridShouldCollapseSectionAtIndex(const Ref<LatticeDataGrid>&, uint32_t) override
    {
        return tell("shouldCollapse");
    }
    void latticeDataGridWillCollapseSectionAtIndex(const Ref<LatticeDataGrid>&, uint32_t) override
    {
        tell("willCollapse");
    }
    void latticeDataGridDidCollapseSectionAtIndex(const Ref<LatticeDataGrid>&, uint32_t) override
    {
        tell("didCollapse");
    }
    // The cell callbacks go through `told`, which checks the row of the coordinate. Its result is
    // true, so the grid may go on from the question to the "will" and "did" news.
    bool latticeDataGridShouldSelectCellAtCoordinate(const Ref<LatticeDataGrid>&, const Ref<LDataGridCoord>& c) override
    {
        return told("shouldSelect", c);
    }
    void latticeDataGridWillSelectCellAtCoordinate(const Ref<LatticeDataGrid>&, const Ref<LDataGridCoord>& c) override
    {
        told("willSelect", c);
    }
    void latticeDataGridDidSelectCellAtCoordinate(const Ref<LatticeDataGrid>&, const Ref<LDataGridCoord>& c) override
    {
        told("didSelect", c);
    }
    bool latticeDataGridShouldDeselectCellAtCoordinate(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridCoord>& c) override
    {
        return told("shouldDeselect", c);
    }
    void latticeDataGridWillDeselectCellAtCoordinate(const Ref<LatticeDataGrid>&, const Ref<LDataGridCoord>& c) override
    {
        told("willDeselect", c);
    }
    void latticeDataGridDidDeselectCellAtCoordinate(const Ref<LatticeDataGrid>&, const Ref<LDataGridCoord>& c) override
    {
        told("didDeselect", c);
    }
    bool latticeDataGridShouldBeginEditingCellAtCoordinate(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridCoord>& c) override
    {
        return told("shouldBeginEditing", c);
    }
    void latticeDataGridWillBeginEditingCellAtCoordinate(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridCoord>& c) override
    {
        told("willBeginEditing", c);
    }
    void latticeDataGridDidFinishEditingCellAtCoordinate(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridCoord>& c) override
    {
        told("didFinishEditing", c);
    }
    // One callback is told under two names, so that the test can treat a tap and a double tap as
    // separate rows of its table.
    void latticeDataGridDidTapCellAtCoordinateIsDoubleTap(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridCoord>& c, bool twice) override
    {
        told(twice ? "doubleTap" : "tap", c);
    }
    bool latticeDataGridShouldSelectRow(const Ref<LatticeDataGrid>&, const Ref<LDataGridRow>& r) override
    {
        return toldRow("shouldSelectRow", r);
    }
    void latticeDataGridWillSelectRow(const Ref<LatticeDataGrid>&, const Ref<LDataGridRow>& r) override
    {
        toldRow("willSelectRow", r);
    }
    void latticeDataGridDidSelectRow(const Ref<LatticeDataGrid>&, const Ref<LDataGridRow>& r) override
    {
        toldRow("didSelectRow", r);
    }
    bool latticeDataGridShouldDeselectRow(const Ref<LatticeDataGrid>&, const Ref<LDataGridRow>& r) override
    {
        return toldRow("shouldDeselectRow", r);
    }
    void latticeDataGridWillDeselectRow(const Ref<LatticeDataGrid>&, const Ref<LDataGridRow>& r) override
    {
        toldRow("willDeselectRow", r);
    }
    void latticeDataGridDidDeselectRow(const Ref<LatticeDataGrid>&, const Ref<LDataGridRow>& r) override
    {
        toldRow("didDeselectRow", r);
    }
    // Column callbacks name no row, so there is nothing to check against the data.
    void latticeDataGridDidResizeColumnFromWidthToWidth(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridColumn>&, float, float) override
    {
        tell("didResize");
    }
    void latticeDataGridWillEndResizingColumnFromWidthToWidth(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridColumn>&, float, float) override
    {
        tell("willEndResizing");
    }
    void latticeDataGridDidEndResizingColumnFromWidthToWidth(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridColumn>&, float, float) override
    {
        tell("didEndResizing");
    }
    // The same answer serves the row drag and the column drag of the test, so it has to permit
    // movement along both axes.
    int32_t latticeDataGridPermittedDragDirectionForCellAtCoordinate(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridCoord>& c) override
    {
        told("permittedDragDirection", c);
        return 3;
    }
    void latticeDataGridDidReorderColumnWithColumn(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridColumn>&, const Ref<LDataGridColumn>&) override
    {
        tell("didReorderColumn");
    }
    void latticeDataGridWillEndReorderingColumn(const Ref<LatticeDataGrid>&, const Ref<LDataGridColumn>&) override
    {
        tell("willEndReorderingColumn");
    }
    void latticeDataGridDidEndReorderingColumn(const Ref<LatticeDataGrid>&, const Ref<LDataGridColumn>&) override
    {
        tell("didEndReorderingColumn");
    }
    void latticeDataGridDidReorderRowWithRow(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridRow>& a, const Ref<LDataGridRow>& b) override
    {
        // Both rows are checked before the client hears of them.
        if (b && !hasRow(b->rowIndex(), b->sectionIndex()))
            faults.push_back("didReorderRow " + b->description());
        // Comes after the check of `b`, because toldRow checks `a` and then runs the hook. Were
        // the rows dropped first, a `b` that was valid on arrival would look like a fault.
        toldRow("didReorderRow", a);
    }
    void latticeDataGridWillEndReorderingRow(const Ref<LatticeDataGrid>&, const Ref<LDataGridRow>& r) override
    {
        toldRow("willEndReorderingRow", r);
    }
    void latticeDataGridDidEndReorderingRow(const Ref<LatticeDataGrid>&, const Ref<LDataGridRow>& r) override
    {
        toldRow("didEndReorderingRow", r);
    }
    void latticeDataGridWillChangeSortOrderForColumnTo(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridColumn>&, int32_t) override
    {
        tell("willChangeSortOrder");
    }
    void latticeDataGridDidChangeSortOrderForColumnFrom(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridColumn>&, int32_t) override
    {
        tell("didChangeSortOrder");
    }

    // Run inside each callback with the callback's name. It is empty until a case arms it, so the
    // preparing taps go unnoticed. The test's hook refers to locals of its case, so it must run
    // only while that case lasts.
    std::function<void(const std::string&)> onCall;
    // One entry for each question or piece of news about a row outside `rowsPerSection`, such as
    // "height 5,0". A case passes only if this stays empty.
    std::vector<std::string> faults;

private:
    // The order of the conditions matters: the section is shown to be in range before it is used
    // as an index, and negative values are turned away before a cast could make them huge. With
    // {2, 3, 4}, row 2 of section 0 does not exist, but row 3 of section 2 does.
    bool hasRow(int32_t index, int32_t section) const
    {
        return section >= 0 && static_cast<size_t>(section) < rowsPerSection.size() && index >= 0
            && index < static_cast<int32_t>(rowsPerSection[static_cast<size_t>(section)]);
    }
    // Returns true every time, so a "should" callback that returns this result lets the grid go
    // on. A false would stop the sequence before its "will" and "did" callbacks.
    bool tell(const std::string& name)
    {
        // Calling an empty std::function throws, and the hook is empty outside the armed part of a
        // case.
        if (onCall)
            onCall(name);
        return true;
    }
    // Checks first and tells second, since the hook may shrink the data. Row 3 of section 0 is
    // valid while that section has 4 rows, but would be noted as a fault if checked after the hook
    // had left it 2. A null coordinate passes without a check.
    bool told(const std::string& name, const Ref<LDataGridCoord>& coord)
    {
        if (coord && !hasRow(coord->rowIndex(), coord->sectionIndex()))
            faults.push_back(name + " " + coord->description());
        return tell(name);
    }
    // The same check for callbacks that carry a row, and in the same order for the same reason.
    bool toldRow(const std::string& name, const Ref<LDataGridRow>& row)
    {
        if (row && !hasRow(row->rowIndex(), row->sectionIndex()))
            faults.push_back(name + " " + row->description());
        return tell(name);
    }
};

// Hosts the grid in a real window, so that synthesized touches can find its views.
class LatticeDataGridCallbackTableTest : public DataGridTest {
protected:
    // The window goes before the base class tears down what the grid was built on. There may be no
    // window, as after a bare SetUp, so it is checked. The test also calls this by hand between
    // cases, so it must leave the fixture ready for another SetUp.
    void TearDown() override
    {
        if (m_window)
            m_window->removeFromSuperview();
        m_window = nullptr;
        DataGridTest::TearDown();
    }

    // Switches on everything the gestures of the test need: column A sorts, column B can be
    // edited, and rows and columns can be dragged and resized. Only the latest window is kept, so
    // call TearDown before asking for another grid.
    Ref<LatticeDataGrid> hostedGrid(const Ref<TableClient>& client)
    {
        auto columns = columnsTitled({ "A", "B", "C", "D", "E" });
        columns[0]->setSortMode(LDataGridColumnSortModeCycle);
        columns[1]->setEditable(true);
        for (const auto& column : columns) {
            column->setCanReorderViaLongPress(true);
            column->setCanResizeViaPinch(true);
        }
        m_window = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
        m_window->setRootViewController(UIViewController::init());
        m_window->makeKeyAndVisible();
        auto grid = makeGrid(client, columns, CGRectMake(0, 0, 420, 340));
        grid->setCanReorderRows(true);
        grid->setCanResizeColumnsViaPinch(true);
        m_window->addSubview(grid);
        // Lays out the outer grid and then the inner one, so that centreOf finds cells before the
        // first touch.
        grid->layoutIfNeeded();
        grid->internalGrid()->layoutIfNeeded();
        return grid;
    }

    // The point is in window coordinates, which is what converting to a null view means in UIKit.
    // Without a visible cell it is (-1, -1), outside the window, so a touch aimed at a row that
    // has been dropped lands on nothing and the case can go on.
    static CGPoint centreOf(const Ref<LatticeDataGrid>& grid, int32_t column, int32_t index, int32_t section)
    {
        auto cell = grid->visibleCellAtColAndRow(column, LDataGridRow::rowWithRowIndexSectionIndex(index, section));
        if (!cell || !cell->superview())
            return CGPointMake(-1, -1);
        return cell->superview()->convertPointToView(cell->center(), nullptr);
    }

    // Goes round several times because work that is drained may start a timer or an animation,
    // which needs the clock to move again. The four rounds add up to two seconds of the test's
    // clock.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            m_clock.advance(0.5);
            drainAll();
        }
    }

    Ref<UIWindow> m_window;
};

} // namespace

// Each callback the data grid sends its client, reached by the touches or calls a user makes, met
// by each public call a client makes from inside it, alone and, inside news, after dropping rows
// and reloading (groups of 4, 6 and 9 rows become 2, 3 and 4): the callback is reached, nothing
// throws, the client is asked for and told of no row its data lacks once it dropped them, and the
// grid shows only rows the data has.
TEST_F(LatticeDataGridCallbackTableTest, EachCallbackMeetsEachCallAndEachReloadThenCallFromInsideIt)
{
    // The means of provoking a callback. Many callbacks share one, since a single series of
    // touches raises several of them in turn.
    enum class Way { Reload, Taps, RowTaps, RowDrag, ColumnDrag, Resize, GroupHeaderTaps, SortTap, Fling };
    // Each name must be spelled exactly as TableClient passes it to `tell`, as the hook compares
    // the two; a wrong spelling is reported as a callback that was not reached.
    const std::pair<const char*, Way> callbacks[] = {
        { "numberOfRows", Way::Reload },
        { "height", Way::Reload },
        { "prepare", Way::Fling },
        { "didFinishLayingOut", Way::Reload },
        { "tap", Way::Taps },
        { "doubleTap", Way::Taps },
        { "shouldSelect", Way::Taps },
        { "willSelect", Way::Taps },
        { "didSelect", Way::Taps },
        { "shouldDeselect", Way::Taps },
        { "willDeselect", Way::Taps },
        { "didDeselect", Way::Taps },
        { "shouldBeginEditing", Way::Taps },
        { "willBeginEditing", Way::Taps },
        { "didFinishEditing", Way::Taps },
        { "shouldSelectRow", Way::RowTaps },
        { "willSelectRow", Way::RowTaps },
        { "didSelectRow", Way::RowTaps },
        { "shouldDeselectRow", Way::RowTaps },
        { "willDeselectRow", Way::RowTaps },
        { "didDeselectRow", Way::RowTaps },
        { "permittedDragDirection", Way::RowDrag },
        { "didReorderRow", Way::RowDrag },
        { "willEndReorderingRow", Way::RowDrag },
        { "didEndReorderingRow", Way::RowDrag },
        { "didReorderColumn", Way::ColumnDrag },
        { "willEndReorderingColumn", Way::ColumnDrag },
        { "didEndReorderingColumn", Way::ColumnDrag },
        { "didResize", Way::Resize },
        { "willEndResizing", Way::Resize },
        { "didEndResizing", Way::Resize },
        { "shouldCollapse", Way::GroupHeaderTaps },
        { "willCollapse", Way::GroupHeaderTaps },
        { "didCollapse", Way::GroupHeaderTaps },
        { "shouldExpand", Way::GroupHeaderTaps },
        { "willExpand", Way::GroupHeaderTaps },
        { "didExpand", Way::GroupHeaderTaps },
        { "willChangeSortOrder", Way::SortTap },
        { "didChangeSortOrder", Way::SortTap },
    };
    using Call = GridCallbackTable::Call<LatticeDataGrid>;
    // The targets exist both before and after rows are dropped: row 1 of group 0 fits in 4 rows
    // and in 2, row 1 of group 1 in 6 and in 3. Keep to that when adding a call, or a fault may
    // come from the call itself and not from the grid.
    const std::pair<const char*, Call> calls[] = {
        { "reloads", [](const auto& g) { g->reload(); } },
        { "collapses group 0", [](const auto& g) { g->setSectionAtIndexAsCollapsed(0, true); } },
        { "expands group 1", [](const auto& g) { g->setSectionAtIndexAsCollapsed(1, false); } },
        { "scrolls to (0, 200)", [](const auto& g) { g->setContentOffset(CGPointMake(0, 200)); } },
        { "scrolls animated to (0, 120)",
            [](const auto& g) { g->setContentOffsetAnimated(CGPointMake(0, 120), true); } },
        { "selects row 1 of group 0",
            [](const auto& g) {
                g->setRowAsSelectedAnimated(LDataGridRow::rowWithRowIndexSectionIndex(1, 0), true, false);
            } },
        { "clears the selection", [](const auto& g) { g->clearSelectionWithAnimation(false); } },
        { "lays the grid out",
            [](const auto& g) {
                // layoutIfNeeded does nothing on a view that has no layout pending, so the view is
                // marked first to force a real pass inside the callback.
                g->internalGrid()->setNeedsLayout();
                g->internalGrid()->layoutIfNeeded();
            } },
        { "changes the frame", [](const auto& g) { g->setFrame(CGRectMake(0, 0, 380, 300)); } },
        { "freezes a row and lays out",
            [](const auto& g) {
                g->setNumberOfFrozenRows(1);
                g->internalGrid()->setNeedsLayout();
                g->internalGrid()->layoutIfNeeded();
            } },
        { "reloads column B", [](const auto& g) { g->reloadColumns({ g->columns()[1] }); } },
        { "reloads row 1 of group 1",
            [](const auto& g) { g->reloadRows({ LDataGridRow::rowWithRowIndexSectionIndex(1, 1) }); } },
        { "ends the edit", [](const auto& g) { g->internalGrid()->cancelEditing(); } },
    };
    // How many cases reached each callback: one that none reached is a row that tests nothing.
    std::vector<int> reached(std::size(callbacks));
    for (size_t which = 0; which < std::size(callbacks); ++which) {
        const auto& [callback, way] = callbacks[which];
        for (const auto& c : GridCallbackTable::casesOf(calls)) {
            // Rows are dropped only inside news, not while the grid waits for an answer about
            // them. The entry "should" stands for the whole family of such questions, among them
            // shouldSelect and shouldCollapse.
            if (c.dropsRows
                && GridCallbackTable::isQuestion(
                    callback, { "numberOfRows", "height", "prepare", "should", "permittedDragDirection" }))
                continue;
            SCOPED_TRACE(testing::Message() << "inside " << callback << " the client " << c.name);
            // Client and grid are new for each case, so a selection, a scroll position or
            // collapsed group left by one call cannot affect the next.
            auto client = TableClient::make({ 4, 6, 9 });
            auto grid = hostedGrid(client);
            // Only this way needs cell callbacks. RowTaps leaves the selection mode as built and
            // expects row callbacks from the same touches.
            if (way == Way::Taps)
                grid->setSelectionMode(LGridSelectionModeSingleCell);
            if (way == Way::Taps || way == Way::RowTaps) {
                // A cell selected and one edited first, so that the taps deselect and end an edit
                // too.
                TouchSynthesis::tap(centreOf(grid, 0, 0, 0));
                // The pause separates this tap from the double tap that follows, whose own two
                // taps are only 0.1 seconds apart.
                m_clock.advance(0.5);
                drainAll();
                TouchSynthesis::doubleTap(centreOf(grid, 1, 1, 0), 0.1);
                m_clock.advance(0.5);
                drainAll();
            }
            bool reachedHere = false;
            // Set only after the preparing taps, so a callback they raise does not use up the
            // case.
            client->onCall = [&, callback = callback](const std::string& told) {
                // Only the first matching callback acts. The call can raise the same callback
                // again, as a reload asks for the number of rows once more, and without this test
                // the hook would call itself without end. The flag is therefore set before
                // anything else happens.
                if (reachedHere || told != callback)
                    return;
                reachedHere = true;
                if (c.dropsRows) {
                    // The data changes before the reload, so that the grid reads the new counts.
                    // The other way round it would keep the old ones.
                    client->rowsPerSection = { 2, 3, 4 };
                    grid->reload();
                }
                // Runs while the grid is still in the middle of its callback, so whatever the grid
                // does next has to cope with the changed state.
                c.call(grid);
            };
            auto thrown = GridCallbackTable::exceptionThrownBy([&] {
                switch (way) {
                case Way::Reload:
                    grid->reload();
                    grid->internalGrid()->setNeedsLayout();
                    grid->internalGrid()->layoutIfNeeded();
                    break;
                case Way::Taps:
                case Way::RowTaps:
                    // Cell (0, 0) was selected and cell (1, 1) edited beforehand, so tapping
                    // column C in row 2 has something to deselect and an edit to end.
                    TouchSynthesis::tap(centreOf(grid, 2, 2, 0));
                    m_clock.advance(0.5);
                    drainAll();
                    // Column B is the editable one, so a double tap there begins an edit. If the
                    // hook has already cut group 0 to 2 rows, row 3 is gone and the taps fall
                    // outside the window.
                    TouchSynthesis::doubleTap(centreOf(grid, 1, 3, 0), 0.1);
                    m_clock.advance(0.5);
                    drainAll();
                    // Ends an edit that is still open, which is one more chance for
                    // didFinishEditing to be raised.
                    grid->internalGrid()->cancelEditing();
                    break;
                case Way::RowDrag:
                case Way::ColumnDrag:
                    // Moves along one axis only: a column is dragged 130 to the right starting in
                    // column B, a row 90 down starting in row 1 of column C.
                    GridCallbackTable::dragLine(
                        way == Way::ColumnDrag ? centreOf(grid, 1, 1, 0) : centreOf(grid, 2, 1, 0),
                        way == Way::ColumnDrag ? 130 : 0, way == Way::RowDrag ? 90 : 0);
                    break;
                case Way::Resize: {
                    // The cell is used without a check. It is visible at this point because the
                    // gesture that could lead to dropped rows has not begun.
                    auto cell = grid->visibleCellAtColAndRow(1, LDataGridRow::rowWithRowIndexSectionIndex(1, 0));
                    GridCallbackTable::spreadColumnOf(cell->superview()->convertRectToView(cell->frame(), nullptr));
                    break;
                }
                case Way::GroupHeaderTaps:
                    // The header of group 1 (section 2 of the grid under it, after the header rows'),
                    // tapped to collapse it and again to expand it.
                    GridCallbackTable::tapHeaderTwice(
                        [&]() -> Ref<UIView> {
                            auto section = LatticeGridTestSeam::manager(grid->internalGrid())->sectionAtIndex(2);
                            return section ? section->header()->headerAtIndex(1) : nullptr;
                        },
                        m_clock);
                    break;
                case Way::SortTap: {
                    // Column A is the one given a sort mode, so its header is the one that answers
                    // a tap with a change of sort order.
                    auto header = grid->visibleHeaderCellAtColIndex(0);
                    if (header && header->superview())
                        TouchSynthesis::tap(header->superview()->convertPointToView(header->center(), nullptr));
                    break;
                }
                case Way::Fling:
                    // Scrolling brings in rows that were not visible before, and their cells have
                    // to be prepared.
                    GridCallbackTable::fling(m_clock);
                    break;
                }
                // Kept inside the guarded function, so that an exception from delayed work, such
                // as the end of an animation, is also charged to this case.
                settle();
            });
            EXPECT_EQ(thrown, std::nullopt);
            // `continue` skips the reset at the end of the loop, so it is done here as well;
            // otherwise the next case would start on top of this window.
            if (!reachedHere) {
                ADD_FAILURE() << "the callback was not reached";
                TearDown();
                SetUp();
                continue;
            }
            ++reached[which];
            // Disarms the hook, then closes any edit and lets the remaining work finish, so that
            // the rows checked are those of a grid at rest. Faults are still noted during this
            // time.
            client->onCall = nullptr;
            grid->internalGrid()->cancelEditing();
            settle();
            grid->internalGrid()->layoutIfNeeded();
            EXPECT_THAT(client->faults, testing::IsEmpty());
            // Judged by the counts the client holds now, {2, 3, 4} if rows were dropped and {4, 6,
            // 9} if not. Row 5 of section 1 may be shown in the second state but not in the first.
            for (const auto& row : grid->visibleRows()) {
                bool had = static_cast<size_t>(row->sectionIndex()) < client->rowsPerSection.size()
                    && row->rowIndex() < static_cast<int32_t>(client->rowsPerSection[row->sectionIndex()]);
                EXPECT_TRUE(had) << "row " << row->description() << " is shown";
            }
            // GoogleTest runs these once around the whole test, so the loop renews the fixture
            // itself. Ending on SetUp also leaves the fixture as GoogleTest's own final TearDown
            // expects it.
            TearDown();
            SetUp();
        }
    }
    // Also catches a callback for which every case was skipped, which the failure inside the loop
    // cannot notice.
    for (size_t which = 0; which < std::size(callbacks); ++which)
        EXPECT_GT(reached[which], 0) << "no case reached " << callbacks[which].first;
}
