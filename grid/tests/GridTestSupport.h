/*
 * Gives grid tests a scripted data source and delegate, fixtures that build grids around it, and
 * helpers for cells, log lines and failure messages. The grid's questions are answered from plain
 * fields and optional hooks that a test sets beforehand, and what it asks or reports is kept as
 * text in one ordered list, so a test can check both the calls and their sequence. Switches,
 * finished edits, an edit about to begin and selected rows reach their own hook before the general
 * one, which therefore sees a model already updated. The fixtures clear process-wide state around
 * each test and run it on a virtual clock. The windowed fixture also hosts the grid in a key
 * window, which it must empty before the base teardown drains and resets the rest.
 */
#pragma once

#include "foundation/NSException.h"
#include "foundation/NSObject.h"
#include "foundation/NSString.h"
#include "grid/LGridCell.h"
#include "grid/LGridCellPool.h"
#include "grid/LGridColRowStyle.h"
#include "grid/LGridCompositeSectionHeader.h"
#include "grid/LGridCoord.h"
#include "grid/LGridDataSource.h"
#include "grid/LGridDataSourceDelegateManager.h"
#include "grid/LGridDelegate.h"
#include "grid/LGridLineStyle.h"
#include "grid/LGridSectionHeader.h"
#include "grid/LGridSectionHeaderStyle.h"
#include "grid/LGridSelector.h"
#include "grid/LGridTextCell.h"
#include "grid/LGridTextInputCell.h"
#include "grid/LatticeGrid.h"
#include "testing/Drain.h"
#include "testing/VirtualClock.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIDevice.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// A data source and delegate for grids. Which optional operations it implements is the set
// `implemented` (selector names); every call it receives is appended to `calls` in order.
class FakeGridClient : public NSObject, public LGridDataSource, public LGridDelegate {
    VX_OBJECT(FakeGridClient, NSObject)
public:
    explicit FakeGridClient(Passkey key)
        : NSObject(key)
    {
    }
    // Builds a client of `columns` columns with one section per entry of `rowsPerSection`. For
    // example, {5} is one section of five rows and {2, 3} is two sections.
    static Ref<FakeGridClient> make(int32_t columns, std::vector<int32_t> rowsPerSection)
    {
        auto client = NSObject::make<FakeGridClient>();
        client->columns = columns;
        client->rowsPerSection = std::move(rowsPerSection);
        // Reads the size from the client's field because the parameter has just been moved from.
        // With {5} the section-count selector stays unimplemented, which exercises a grid whose
        // client has a single section; {2, 3} and an empty list both insert it, the empty list
        // then reporting 0 sections.
        if (client->rowsPerSection.size() != 1)
            client->implemented.insert(LGridSelector::numberOfSectionsInLatticeGrid);
        return client;
    }

    // Every operation is overridden in this class, so this answer alone tells which ones the
    // client claims to have. A selector that was not inserted in `implemented` gets false, even
    // though calling its method would work. The lookup compares the text of the names, not their
    // addresses.
    bool respondsToSelector(std::string_view selector) const override { return implemented.count(selector) != 0; }

    // Data source.
    int32_t numberOfColsForLatticeGrid(const Ref<LatticeGrid>&) override
    {
        note("numberOfCols");
        return columns;
    }
    // Picks the cell in a fixed order: null for a place in `nilCells`, then whatever `makeCell`
    // returns, then a pooled cell if `dequeues` is set, and last a new one. The request is
    // recorded before any of these, so refused cells show up in `calls` too.
    Ref<LGridCell> latticeGridCellForGridCoord(const Ref<LatticeGrid>& grid, const Ref<LGridCoord>& coord) override
    {
        note("cellFor " + coord->description());
        // The key is the column and the row's index without its section, so {1, 2} withholds the
        // cell of column 1 at row 2 of every section.
        if (nilCells.count({ coord->column(), coord->rowIndex() }))
            return nullptr;
        Ref<LGridCell> cell;
        if (makeCell)
            return makeCell(grid, coord);
        // The identifier must match the one given to new cells below, or cells returned to the
        // pool would not be found here again.
        if (dequeues)
            cell = grid->dequeueReusableCellWithIdentifier(std::string("Cell"));
        // Reached with no cell either because `dequeues` is off or because the pool had none to
        // give. Only cells made here raise `cellsMade`; those from the pool or from `makeCell` do
        // not, so the count shows how well cells are reused.
        if (!cell) {
            cell = LGridCell::initWithReuseIdentifier("Cell");
            ++cellsMade;
        }
        return cell;
    }
    int32_t latticeGridNumberOfRowsInSection(const Ref<LatticeGrid>&, int32_t section) override
    {
        note(NSString::stringWithFormat("rowsIn %d", section));
        // Throws std::out_of_range for a section without an entry, which a `sectionsOverride`
        // larger than the list makes possible.
        return rowsPerSection.at(static_cast<size_t>(section));
    }
    int32_t numberOfSectionsInLatticeGrid(const Ref<LatticeGrid>&) override
    {
        note("numberOfSections");
        // The override lets the reported count differ from the number of entries in
        // `rowsPerSection`. It does not touch `implemented`, so a client made with one section
        // also needs the selector inserted to claim this operation.
        return sectionsOverride.value_or(static_cast<int32_t>(rowsPerSection.size()));
    }
    std::optional<std::string> latticeGridTitleForHeaderInSection(const Ref<LatticeGrid>&, int32_t section) override
    {
        // Answered without a record, so title requests leave no trace in `calls`.
        return NSString::stringWithFormat("Title %d", section);
    }
    Ref<UIView> latticeGridViewForHeaderInSectionInFrame(
        const Ref<LatticeGrid>&, int32_t section, CGRect frame) override
    {
        note(NSString::stringWithFormat("headerView %d", section));
        // Without a hook the client offers no view of its own for the header.
        return headerView ? headerView(section, frame) : nullptr;
    }

    // Delegate.
    Ref<LGridColRowStyle> latticeGridStyleForRowAtIndexInSection(const Ref<LatticeGrid>&, int32_t i, int32_t s) override
    {
        // Recorded as row index and then section, the order used for rows throughout `calls`:
        // "rowStyle 2,1" is row 2 of section 1.
        note(NSString::stringWithFormat("rowStyle %d,%d", i, s));
        return rowStyle ? rowStyle(i, s) : nullptr;
    }
    Ref<LGridLineStyle> latticeGridStyleForHorizontalGridLineAtIndexInSection(
        const Ref<LatticeGrid>&, int32_t i, int32_t s) override
    {
        note(NSString::stringWithFormat("hLine %d,%d", i, s));
        return nullptr;
    }
    Ref<LGridColRowStyle> latticeGridStyleForColAtIndex(const Ref<LatticeGrid>&, int32_t c) override
    {
        note(NSString::stringWithFormat("colStyle %d", c));
        return colStyle ? colStyle(c) : nullptr;
    }
    void latticeGridAlterStyleBeforeApplyingToCellAtCoord(
        const Ref<LatticeGrid>&, const Ref<LGridCellStyle>& style, const Ref<LGridCoord>& coord) override
    {
        // Recording is opt-in here, while the hook below runs either way. The coordinate may be
        // null, which is written as "nil"; a hook has to cope with that as well.
        if (noteAlterStyle)
            note("alterStyle " + (coord ? coord->description() : std::string("nil")));
        if (alterStyle)
            alterStyle(style, coord);
    }
    void didFinishLayingOutLatticeGrid(const Ref<LatticeGrid>&) override { note("didFinishLayingOut"); }
    bool latticeGridShouldCollapseSectionAtIndex(const Ref<LatticeGrid>&, uint32_t s) override
    {
        note(NSString::stringWithFormat("shouldCollapse %u", s));
        // One flag answers for both collapsing and expanding, so a test that wants to allow only
        // one of them must change it between the two.
        return allowToggle;
    }
    bool latticeGridShouldExpandSectionAtIndex(const Ref<LatticeGrid>&, uint32_t s) override
    {
        note(NSString::stringWithFormat("shouldExpand %u", s));
        return allowToggle;
    }
    void latticeGridWillExpandSectionAtIndex(const Ref<LatticeGrid>&, uint32_t s) override
    {
        note(NSString::stringWithFormat("willExpand %u", s));
    }
    void latticeGridDidExpandSectionAtIndex(const Ref<LatticeGrid>&, uint32_t s) override
    {
        note(NSString::stringWithFormat("didExpand %u", s));
    }
    void latticeGridWillCollapseSectionAtIndex(const Ref<LatticeGrid>&, uint32_t s) override
    {
        note(NSString::stringWithFormat("willCollapse %u", s));
    }
    void latticeGridDidCollapseSectionAtIndex(const Ref<LatticeGrid>&, uint32_t s) override
    {
        note(NSString::stringWithFormat("didCollapse %u", s));
    }
    bool latticeGridShouldSelectCellAtCoord(const Ref<LatticeGrid>&, const Ref<LGridCoord>& c) override
    {
        note("shouldSelect " + c->description());
        // Shared with the row question below: clearing `allowSelection` refuses cells and rows
        // alike.
        return allowSelection;
    }
    void latticeGridWillSelectCellAtCoord(const Ref<LatticeGrid>&, const Ref<LGridCoord>& c) override
    {
        note("willSelect " + c->description());
    }
    void latticeGridDidSelectCellAtCoord(const Ref<LatticeGrid>&, const Ref<LGridCoord>& c) override
    {
        note("didSelect " + c->description());
    }
    bool latticeGridShouldDeselectCellAtCoord(const Ref<LatticeGrid>&, const Ref<LGridCoord>& c) override
    {
        note("shouldDeselect " + c->description());
        return allowDeselection;
    }
    void latticeGridWillDeselectCellAtCoord(const Ref<LatticeGrid>&, const Ref<LGridCoord>& c) override
    {
        note("willDeselect " + c->description());
    }
    void latticeGridDidDeselectCellAtCoord(const Ref<LatticeGrid>&, const Ref<LGridCoord>& c) override
    {
        note("didDeselect " + c->description());
    }
    bool latticeGridShouldSelectRow(const Ref<LatticeGrid>&, LGridRow r) override
    {
        note(NSString::stringWithFormat("shouldSelectRow %d,%d", r.index, r.section));
        return allowSelection;
    }
    void latticeGridWillSelectRow(const Ref<LatticeGrid>&, LGridRow r) override
    {
        note(NSString::stringWithFormat("willSelectRow %d,%d", r.index, r.section));
    }
    void latticeGridDidSelectRow(const Ref<LatticeGrid>&, LGridRow r) override
    {
        // Recorded by hand instead of through `note`, because the hook has to run between the
        // recording and `onCall`. With `note`, `onCall` would hear of the selection before the
        // hook had acted on it.
        auto call = NSString::stringWithFormat("didSelectRow %d,%d", r.index, r.section);
        calls.push_back(call);
        if (onDidSelectRow)
            onDidSelectRow(r);
        tell(call);
    }
    bool latticeGridShouldDeselectRow(const Ref<LatticeGrid>&, LGridRow r) override
    {
        note(NSString::stringWithFormat("shouldDeselectRow %d,%d", r.index, r.section));
        return allowDeselection;
    }
    void latticeGridWillDeselectRow(const Ref<LatticeGrid>&, LGridRow r) override
    {
        note(NSString::stringWithFormat("willDeselectRow %d,%d", r.index, r.section));
    }
    void latticeGridDidDeselectRow(const Ref<LatticeGrid>&, LGridRow r) override
    {
        note(NSString::stringWithFormat("didDeselectRow %d,%d", r.index, r.section));
    }
    bool latticeGridCellCanRespondToDoubleTap(const Ref<LatticeGrid>&, const Ref<LGridCell>& cell) override
    {
        // The cell must already carry its coordinate, since it is dereferenced without a check;
        // the editing callbacks below rely on the same.
        note("canDoubleTap " + cell->gridCoord()->description());
        return allowDoubleTap;
    }
    void latticeGridDidTapCellAtCoordIsDoubleTap(const Ref<LatticeGrid>&, const Ref<LGridCoord>& c, bool twice) override
    {
        note(std::string(twice ? "didDoubleTap " : "didTap ") + c->description());
    }
    void scrollViewDidScroll(const Ref<UIScrollView>& v) override
    {
        // The client can be the delegate of scroll views besides the grid, so the record says
        // whether the one that scrolled is a grid.
        note(std::string("didScroll ") + (std::dynamic_pointer_cast<LatticeGrid>(v) ? "grid" : "other"));
    }

    void scrollViewWillBeginDragging(const Ref<UIScrollView>&) override { note("willBeginDragging"); }
    void scrollViewDidEndDraggingWillDecelerate(const Ref<UIScrollView>&, bool decelerate) override
    {
        note(decelerate ? "didEndDragging decelerating" : "didEndDragging");
    }
    void scrollViewDidEndDecelerating(const Ref<UIScrollView>&) override { note("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(const Ref<UIScrollView>&) override { note("didEndScrollingAnimation"); }
    Ref<UIView> viewForZoomingInScrollView(const Ref<UIScrollView>&) override
    {
        note("viewForZooming");
        // Null names no view to zoom.
        return nullptr;
    }
    void scrollViewWillBeginZoomingWithView(const Ref<UIScrollView>&, const Ref<UIView>&) override
    {
        note("willBeginZooming");
    }
    void scrollViewDidZoom(const Ref<UIScrollView>&) override { note("didZoom"); }
    void scrollViewDidEndZoomingWithViewAtScale(const Ref<UIScrollView>&, const Ref<UIView>&, CGFloat) override
    {
        note("didEndZooming");
    }

    // Editing.
    bool latticeGridShouldBeginEditingAutoCell(const Ref<LatticeGrid>&, const Ref<LGridTextInputCell>& c) override
    {
        note("shouldBeginEditing " + c->gridCoord()->description());
        return allowEditing;
    }
    void latticeGridWillBeginEditingAutoCell(const Ref<LatticeGrid>&, const Ref<LGridTextInputCell>& c) override
    {
        // Same order as for a selected row: record, own hook, then `onCall`.
        auto call = "willBeginEditing " + c->gridCoord()->description();
        calls.push_back(call);
        if (onWillBeginEditing)
            onWillBeginEditing(c);
        tell(call);
    }
    void latticeGridWillCommenceEditingAutoCell(const Ref<LatticeGrid>&, const Ref<LGridTextInputCell>& c) override
    {
        note("willCommenceEditing " + c->gridCoord()->description());
    }
    void latticeGridDidFinishEditingAutoCell(const Ref<LatticeGrid>&, const Ref<LGridTextInputCell>& c) override
    {
        // The text is captured before the hook runs, so the record keeps what the cell held when
        // editing finished, even if the hook then changes the cell.
        auto call = "didFinishEditing " + c->gridCoord()->description() + " " + c->text();
        calls.push_back(call);
        if (onFinishEditing)
            onFinishEditing(c);
        tell(call);
    }

    // Reordering.
    int32_t latticeGridPermittedDragDirectionForCellAtCoord(const Ref<LatticeGrid>&, const Ref<LGridCoord>& c) override
    {
        note("permittedDragDirection " + c->description());
        return permittedDragDirection;
    }
    void latticeGridRowHasBeenSwitchedWithRow(const Ref<LatticeGrid>&, LGridRow a, LGridRow b) override
    {
        // Both rows are written as index and then section: "rowSwitched 2,0 with 3,0" swaps rows 2
        // and 3 of section 0. The model's hook runs before `onCall`, so a check made from `onCall`
        // can compare the grid with the switched model.
        auto call = NSString::stringWithFormat("rowSwitched %d,%d with %d,%d", a.index, a.section, b.index, b.section);
        calls.push_back(call);
        if (onRowSwitched)
            onRowSwitched(a, b);
        tell(call);
    }
    void latticeGridColAtIndexHasBeenSwitchedWithColAtIndex(const Ref<LatticeGrid>&, int32_t a, int32_t b) override
    {
        // Follows the order of the row switch above, for the same reason.
        auto call = NSString::stringWithFormat("colSwitched %d with %d", a, b);
        calls.push_back(call);
        if (onColSwitched)
            onColSwitched(a, b);
        tell(call);
    }
    void latticeGridWillEndReorderingRow(const Ref<LatticeGrid>&, LGridRow r) override
    {
        note(NSString::stringWithFormat("willEndReorderingRow %d,%d", r.index, r.section));
    }
    void latticeGridDidEndReorderingRow(const Ref<LatticeGrid>&, LGridRow r) override
    {
        note(NSString::stringWithFormat("didEndReorderingRow %d,%d", r.index, r.section));
    }
    void latticeGridWillEndReorderingColumnAtIndex(const Ref<LatticeGrid>&, uint32_t c) override
    {
        note(NSString::stringWithFormat("willEndReorderingColumn %u", c));
    }
    void latticeGridDidEndReorderingColumnAtIndex(const Ref<LatticeGrid>&, uint32_t c) override
    {
        note(NSString::stringWithFormat("didEndReorderingColumn %u", c));
    }
    CGPoint latticeGridOffsetForArrowImageWithOrientationForCellAtCoord(
        const Ref<LatticeGrid>&, int32_t orientation, const Ref<LGridCoord>& c) override
    {
        note("arrowOffset " + std::to_string(orientation) + " " + c->description());
        return arrowOffset;
    }
    Ref<UIImage> latticeGridArrowImageForOrientationForCellAtCoord(
        const Ref<LatticeGrid>&, int32_t, const Ref<LGridCoord>&) override
    {
        // Unlike the offset, the image request is not recorded.
        return arrowImage;
    }

    // Resizing.
    bool latticeGridShouldBeginResizingColumnAtIndex(const Ref<LatticeGrid>&, uint32_t c) override
    {
        note(NSString::stringWithFormat("shouldBeginResizing %u", c));
        return allowResizing;
    }
    void latticeGridWillBeginResizingColumnAtIndex(const Ref<LatticeGrid>&, uint32_t c) override
    {
        note(NSString::stringWithFormat("willBeginResizing %u", c));
    }
    void latticeGridWillResizeColumnAtIndexFromWidthToWidthWithXCenter(
        const Ref<LatticeGrid>&, uint32_t c, float, float to, float) override
    {
        // Widths are written without decimals, so 120.4 appears as "120"; a test of fractional
        // widths cannot rely on this text.
        note(NSString::stringWithFormat("willResize %u to %.0f", c, static_cast<double>(to)));
    }
    std::optional<float> latticeGridWidthForResizingColAtIndexWithCurrentWidthTargetWidth(
        const Ref<LatticeGrid>&, uint32_t, float, float) override
    {
        // Ignores the current and target widths and is not recorded. An empty `resizeWidth` means
        // the client proposes no width.
        return resizeWidth;
    }
    void latticeGridDidResizeColumnAtIndexFromWidthToWidth(
        const Ref<LatticeGrid>&, uint32_t c, float, float to) override
    {
        note(NSString::stringWithFormat("didResize %u to %.0f", c, static_cast<double>(to)));
    }
    void latticeGridWillEndResizingColumnAtIndexFromWidthToWidth(
        const Ref<LatticeGrid>&, uint32_t c, float, float to) override
    {
        note(NSString::stringWithFormat("willEndResizing %u to %.0f", c, static_cast<double>(to)));
    }
    void latticeGridDidEndResizingColumnAtIndexFromWidthToWidth(
        const Ref<LatticeGrid>&, uint32_t c, float from, float to) override
    {
        note(NSString::stringWithFormat(
            "didEndResizing %u from %.0f to %.0f", c, static_cast<double>(from), static_cast<double>(to)));
    }

    // Records a call in `calls`, then tells `onCall` of it (a client that acts on a call).
    void note(std::string call)
    {
        // The call is copied into the list and the local string is passed on. If `onCall` makes
        // the grid call the client again, the list may grow and move its strings, but the text
        // being told stays valid. Recording first also means `onCall` finds its own call already
        // in `calls`.
        calls.push_back(call);
        tell(call);
    }
    // Tells `onCall` of a call, once the client's own hooks for it have run (a model following
    // a switch has followed it).
    void tell(const std::string& call)
    {
        if (onCall)
            onCall(call);
    }

    // The calls whose text starts with `prefix`.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const
    {
        // Keeps the order of the calls and returns copies, so the result is unaffected by later
        // calls.
        std::vector<std::string> found;
        for (const auto& c : calls) {
            // Searching backwards from position 0 can only match at the start. "didSelect"
            // therefore matches "didSelectRow 2,0" as well as the cell calls; "didSelect " with
            // its trailing space leaves the rows out. An empty prefix matches everything.
            if (c.rfind(prefix, 0) == 0)
                found.push_back(c);
        }
        return found;
    }

    int32_t columns { 0 };
    std::vector<int32_t> rowsPerSection;
    // When empty, the section count is the size of `rowsPerSection`.
    std::optional<int32_t> sectionsOverride;
    // Holds views that do not own their text, so a name inserted here must outlive the client; a
    // temporary std::string would leave a dangling entry.
    std::set<std::string_view> implemented;
    std::vector<std::string> calls;
    // Pairs of column and row index, in that order.
    std::set<std::pair<int32_t, int32_t>> nilCells;
    bool dequeues { true };
    bool allowSelection { true };
    bool allowToggle { true };
    bool allowDoubleTap { true };
    bool allowDeselection { true };
    bool allowEditing { true };
    bool allowResizing { true };
    // Returned for every coordinate alike; the call is recorded with the coordinate it was asked
    // for.
    int32_t permittedDragDirection { 3 };
    std::optional<float> resizeWidth;
    Ref<UIImage> arrowImage;
    // When set, it replaces both the pool and the plain cell, so `dequeues` and `cellsMade` no
    // longer play a part.
    std::function<Ref<LGridCell>(const Ref<LatticeGrid>&, const Ref<LGridCoord>&)> makeCell;
    int32_t cellsMade { 0 };
    std::function<Ref<LGridColRowStyle>(int32_t, int32_t)> rowStyle;
    std::function<Ref<LGridColRowStyle>(int32_t)> colStyle;
    std::function<Ref<UIView>(int32_t, CGRect)> headerView;
    // Changes the given style in place, as it has no result to return.
    std::function<void(const Ref<LGridCellStyle>&, const Ref<LGridCoord>&)> alterStyle;
    // Told of switched rows and columns and of finished edits, after the call is recorded.
    std::function<void(LGridRow, LGridRow)> onRowSwitched;
    std::function<void(int32_t, int32_t)> onColSwitched;
    std::function<void(const Ref<LGridTextInputCell>&)> onFinishEditing;
    std::function<void(LGridRow)> onDidSelectRow;
    std::function<void(const Ref<LGridTextInputCell>&)> onWillBeginEditing;
    // Told of every call as it is recorded, questions and news alike; of a switch, an edit
    // beginning or finished and a selected row after the hooks above.
    std::function<void(const std::string&)> onCall;
    // Whether a cell's style the client is asked to change is noted in `calls`.
    bool noteAlterStyle { false };
    CGPoint arrowOffset { CGPointZero };
};

// Every grid test runs on a virtual clock and leaves no pooled cells or logged hints behind.
class GridTest : public ::testing::Test {
protected:
    // Starts from clean process-wide state, whatever ran earlier in the same process.
    void SetUp() override
    {
        UIApplicationHost::resetForTesting();
        LGridCellPool::reset();
        LGridDataSourceDelegateManager::resetForTesting();
    }
    void TearDown() override
    {
        // Queued work runs first, because it may still use cells, the pool or the application
        // host; resetting those before it would let the work leave new state behind for the next
        // test.
        drainAll();
        LGridCellPool::reset();
        LGridDataSourceDelegateManager::resetForTesting();
        UIApplicationHost::resetForTesting();
        UIDevice::resetForTesting();
    }

    // A grid of the given frame whose data source and delegate are `client`, with fixed
    // column widths and row heights (no stretching) and 1-point grid lines.
    Ref<LatticeGrid> makeGrid(
        const Ref<FakeGridClient>& client, CGRect frame, float columnWidth = 100, float rowHeight = 40)
    {
        // The one client serves both roles, so `calls` interleaves data source and delegate calls
        // in the order they arrived.
        auto grid = LatticeGrid::initWithFrame(frame);
        grid->setDataSource(client);
        grid->setDelegate(client);
        grid->setDefaultColumnStyle(LGridColRowStyle::styleWithSizeWithCellStyle(columnWidth, nullptr));
        grid->setDefaultRowStyle(LGridColRowStyle::styleWithSizeWithCellStyle(rowHeight, nullptr));
        // The minimums lie below the default sizes of 100 and 40; a test that asks for lines
        // smaller than 10 has to lower them itself.
        grid->setMinimumColWidth(10);
        grid->setMinimumRowHeight(10);
        return grid;
    }

    // Makes the client implement every section should/will/did callback.
    static void implementSectionCallbacks(const Ref<FakeGridClient>& client)
    {
        // Adds to the set, so operations inserted earlier stay implemented.
        client->implemented.insert({ LGridSelector::latticeGridShouldCollapseSectionAtIndex,
            LGridSelector::latticeGridWillCollapseSectionAtIndex, LGridSelector::latticeGridDidCollapseSectionAtIndex,
            LGridSelector::latticeGridShouldExpandSectionAtIndex, LGridSelector::latticeGridWillExpandSectionAtIndex,
            LGridSelector::latticeGridDidExpandSectionAtIndex });
    }

    // Makes the client implement every row and cell selection callback.
    static void implementSelectionCallbacks(const Ref<FakeGridClient>& client)
    {
        client->implemented.insert({ LGridSelector::latticeGridShouldSelectRow, LGridSelector::latticeGridWillSelectRow,
            LGridSelector::latticeGridDidSelectRow, LGridSelector::latticeGridShouldDeselectRow,
            LGridSelector::latticeGridWillDeselectRow, LGridSelector::latticeGridDidDeselectRow,
            LGridSelector::latticeGridShouldSelectCellAtCoord, LGridSelector::latticeGridWillSelectCellAtCoord,
            LGridSelector::latticeGridDidSelectCellAtCoord, LGridSelector::latticeGridShouldDeselectCellAtCoord,
            LGridSelector::latticeGridWillDeselectCellAtCoord, LGridSelector::latticeGridDidDeselectCellAtCoord });
    }

    // Takes the index before the section, as the recorded calls write them.
    static LGridRow row(int32_t index, int32_t section) { return LGridRowMake(index, section); }

    // As a member it exists before SetUp and outlives TearDown, so the work drained there still
    // runs on virtual time.
    ScopedVirtualClock m_clock;
};

// Grids shown in a key window the size of the screen (768 x 1024 points), touched with synthesized touches in window
// coordinates.
class WindowedGridTest : public GridTest {
protected:
    // The default frame starts at the window's origin. The window is kept in `m_window`, and only
    // the last one hosted is emptied by TearDown, so a test should host one grid.
    Ref<LatticeGrid> hostedGrid(const Ref<FakeGridClient>& client, CGRect frame = CGRectMake(0, 0, 400, 400),
        float columnWidth = 100, float rowHeight = 40)
    {
        m_window = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
        m_window->setRootViewController(UIViewController::init());
        m_window->makeKeyAndVisible();
        auto grid = makeGrid(client, frame, columnWidth, rowHeight);
        m_window->addSubview(grid);
        // Lays out at once, so the cells are in place before a test sends its first touch.
        grid->layoutIfNeeded();
        return grid;
    }
    // The centre of a loaded cell in window coordinates.
    static CGPoint centreOf(const Ref<LatticeGrid>& grid, int32_t column, LGridRow row)
    {
        // A cell's centre is expressed in its superview's coordinates, so the conversion starts
        // from the superview; null as the target stands for the window. The cell has to be
        // loadable and in a view, as neither is checked.
        auto cell = grid->loadAndRetrieveCellAtColAtRow(column, row);
        return cell->superview()->convertPointToView(cell->center(), nullptr);
    }
    static CGRect windowFrameOf(const Ref<LatticeGrid>& grid, int32_t column, LGridRow row)
    {
        // Like `centreOf`, but for the whole frame, which is also relative to the superview.
        auto cell = grid->loadAndRetrieveCellAtColAtRow(column, row);
        return cell->superview()->convertRectToView(cell->frame(), nullptr);
    }
    void TearDown() override
    {
        // The window lets its grid go before the client does.
        if (m_window) {
            // Iterates over a copy, since each removal changes the window's own list of subviews.
            auto views = m_window->subviews();
            for (const auto& view : views)
                view->removeFromSuperview();
        }
        m_window = nullptr;
        // Moves time past short timers and animations still pending, so that the drain in the base
        // teardown can finish them. It has to come before that call, which drains but does not
        // advance the clock.
        m_clock.advance(2);
        GridTest::TearDown();
        UIKeyboard::resetForTesting();
    }

    // Stays null in tests that never host a grid, hence the check in TearDown.
    Ref<UIWindow> m_window;
};

// A text cell showing `text`: one from `grid`'s pool under the reuse identifier "Text", or a new one.
inline Ref<LGridTextCell> pooledTextCell(const Ref<LatticeGrid>& grid, const std::string& text)
{
    // The cast gives null both when the pool has no such cell and when it hands out one of another
    // type; either way a new cell is made.
    auto cell = std::dynamic_pointer_cast<LGridTextCell>(grid->dequeueReusableCellWithIdentifier("Text"));
    if (!cell)
        cell = LGridTextCell::initWithReuseIdentifier("Text");
    // Set on both paths, because a pooled cell may still show the text of its former place.
    cell->setText(text);
    return cell;
}

// Plain cells for a grid of `columns` by `rows` lines of one size in section 0, row by row, each
// carrying its coordinate and standing at its place: for interactions tested on a fake grid.
inline std::vector<Ref<LGridCell>> plainCells(int32_t columns, int32_t rows, float columnWidth, float rowHeight)
{
    // The cell at column c and row r ends up at index r * columns + c. With 3 columns of 100 and
    // rows of 40, column 1 of row 2 is cells[7] with the frame (100, 80, 100, 40). No room is left
    // for grid lines, and zero columns or rows give an empty list.
    std::vector<Ref<LGridCell>> cells;
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            auto cell = LGridCell::initWithReuseIdentifier("Plain");
            cell->setGridCoord(LGridCoord::initWithColumnWithRow(c, LGridRowMake(r, 0)));
            cell->setFrame(CGRectMake(c * columnWidth, r * rowHeight, columnWidth, rowHeight));
            cells.push_back(cell);
        }
    }
    return cells;
}

// Suites named after the class they test.
class LatticeGridTest : public GridTest { };
class LGridCellPoolTest : public GridTest { };
class LGridLayerTest : public GridTest { };

// The message part of a grid log line (the source's description follows "\nFrom:").
inline std::string messageOf(const std::string& logged)
{
    // Without the marker, find returns npos and substr keeps the whole line, so messages with no
    // source pass through unchanged.
    return logged.substr(0, logged.find("\nFrom:"));
}

// Compares exactly, without tolerance, so it suits points whose coordinates are computed without
// rounding; others need a near comparison of x and y.
inline bool operator==(CGPoint a, CGPoint b)
{
    return a.x == b.x && a.y == b.y;
}

// GoogleTest finds PrintTo by argument-dependent lookup and uses it in failure messages, in place
// of a dump of the value's bytes. The overloads below serve the same end.
inline void PrintTo(CGPoint p, std::ostream* os)
{
    *os << "(" << p.x << ", " << p.y << ")";
}

inline void PrintTo(LGridRow r, std::ostream* os)
{
    *os << "{i=" << r.index << ", s=" << r.section << "}";
}

inline void PrintTo(LGridLineDrag::Direction d, std::ostream* os)
{
    // Indexed by the enum's numeric value, so the names must stay in the order of the enumerators,
    // starting at 0. A new enumerator needs a name here and a higher bound in the check below.
    static const char* const names[] = { "None", "Columns", "Rows", "Undecided" };
    auto value = static_cast<int32_t>(d);
    // A value outside the table is printed as a number, such as "Direction(7)", instead of reading
    // past the array.
    if (value >= 0 && value < 4)
        *os << names[value];
    else
        *os << "Direction(" << value << ")";
}

// Turns rows into (index, section) pairs, which compare and print with the standard operators, so
// a list can be checked against a literal: rows 2 of section 0 and 0 of section 1 become {2, 0}
// and {0, 1}. Order and duplicates are kept.
inline std::vector<std::pair<int32_t, int32_t>> asPairs(const std::vector<LGridRow>& rows)
{
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (LGridRow r : rows)
        pairs.emplace_back(r.index, r.section);
    return pairs;
}
