// The data grid as the engine's delegate: styles from its columns and defaults, header rows
// kept out of selection, header taps turned into sorting, drag permissions, and everything about
// the user's content passed on in terms of columns, rows and coordinates.

#include "grid/datagrid/LatticeDataGrid.h"

#include "foundation/NSString.h"
#include "grid/LGridCell.h"
#include "grid/LGridCellStyle.h"
#include "grid/LGridColRowStyle.h"
#include "grid/LGridCoord.h"
#include "grid/LGridLineStyle.h"
#include "grid/LGridSectionHeaderStyle.h"
#include "grid/LGridSelector.h"
#include "grid/LGridTextInputCell.h"
#include "grid/LatticeGrid.h"
#include "grid/LatticeGridLog.h"
#include "grid/NSValue+LGridRow.h"
#include "grid/datagrid/LDataGridCell.h"
#include "grid/datagrid/LDataGridCellStyle.h"
#include "grid/datagrid/LDataGridColumn.h"
#include "grid/datagrid/LDataGridCoord.h"
#include "grid/datagrid/LDataGridDelegate.h"
#include "grid/datagrid/LDataGridLineStyle.h"
#include "grid/datagrid/LDataGridRow.h"
#include "grid/datagrid/LDataGridSectionHeaderStyle.h"
#include "grid/datagrid/LDataGridSelector.h"

#include <atomic>

namespace {

// The flag is shared by every data grid in the process, so the double-tap message is logged for
// the first header double tap seen by any of them and then stays quiet. It is atomic because the
// test and the set have to happen as one step.
std::atomic<bool> s_loggedHeaderDoubleTap { false };

} // namespace

// Clears the process-wide flag, so that a test can see the double-tap message again after an
// earlier test has used it up.
void LatticeDataGrid::resetForTesting()
{
    s_loggedHeaderDoubleTap = false;
}

// Passes a section event on with the user's section number, one less than the engine's because
// engine section 0 holds the header rows: engine section 3 reaches the delegate as 2. The callback
// runs before this method returns, so callers may capture locals by reference.
void LatticeDataGrid::passDelegateToUserWithSectionIndex(
    const std::function<void(LDataGridDelegate&, uint32_t)>& call, std::string_view selector, uint32_t section)
{
    // The section is unsigned, so without this return the header section would reach the delegate
    // as 0 - 1, which wraps to 4294967295.
    if (section == 0)
        return;
    auto delegate = this->delegate();
    if (delegate && delegate->respondsToSelector(selector))
        call(*delegate, section - 1);
}

// Passes a cell event on with the coordinate in the user's terms. It drops a null coordinate but
// does not test for header rows, so a caller that can be given one has to rule it out first, as
// the should-select and tap methods do. An engine coordinate at row 4, section 1, column 2 arrives
// as row 4, section 0 and the column object at index 2.
void LatticeDataGrid::passDelegateToUserWithGridCoord(
    const std::function<void(LDataGridDelegate&, const Ref<LDataGridCoord>&)>& call, std::string_view selector,
    const Ref<LGridCoord>& coord)
{
    auto delegate = this->delegate();
    if (!delegate || !coord || !delegate->respondsToSelector(selector))
        return;
    // The column is looked up by position through columnAtIndex, which aborts for an index past
    // the end and gives null when the grid has no columns at all.
    call(*delegate, dataCoordFromRowAndCol(translateRowToExternal(coord->row(), true), coord->column()));
}

// The row counterpart of the helper above, except that it filters header rows itself. For a header
// row, a missing delegate or an unimplemented method the callback is not run, so a caller that
// wants an answer must set its default beforehand.
void LatticeDataGrid::passRowToUser(const std::function<void(LDataGridDelegate&, const Ref<LDataGridRow>&)>& call,
    std::string_view selector, LGridRow row)
{
    if (isRowHeaderRow(row))
        return;
    auto delegate = this->delegate();
    if (delegate && delegate->respondsToSelector(selector))
        call(*delegate, LDataGridRow::rowFromRowStruct(translateRowToExternal(row, true)));
}

// Styles and layout

Ref<LGridColRowStyle> LatticeDataGrid::latticeGridStyleForRowAtIndexInSection(
    const Ref<LatticeGrid>&, int32_t index, int32_t section)
{
    // The header test needs the engine's row, so it comes before any section is shifted. Header
    // rows return early and take neither the alternate-row style nor a height from the delegate.
    LGridRow row = LGridRowMake(index, section);
    if (isRowHeaderRow(row)) {
        return LGridColRowStyle::styleWithSizeWithCellStyle(
            m_defaultHeaderRowHeight, m_defaultHeaderCellStyle ? m_defaultHeaderCellStyle->cellStyle() : nullptr);
    }
    // The style stays null until something needs it. A row with an even index and no height from
    // the delegate returns null and so has no style of its own.
    Ref<LGridColRowStyle> style;
    // The index counts within its section, so the striping starts afresh in each one: rows 1, 3
    // and 5 take the alternate style and rows 0, 2 and 4 do not.
    if (m_defaultCellStyleForAlternateRows && index % 2 == 1) {
        style = LGridColRowStyle::styleWithSizeWithCellStyle(
            defaultRowHeight(), m_defaultCellStyleForAlternateRows->cellStyle());
        // A new style object does not take the minimum from the engine's default row style, so it
        // is set here by hand.
        style->setMinimumSize(minimumRowHeight());
    }
    auto delegate = this->delegate();
    if (delegate && delegate->respondsToSelector(LDataGridSelector::latticeDataGridHeightForRowAtIndexInSection)) {
        // The delegate's height is applied last. It replaces the default height on an alternate
        // row and leaves that row's cell style in place, while an empty answer leaves the style as
        // it stood.
        if (auto height = delegate->latticeDataGridHeightForRowAtIndexInSection(protectedGrid(), index, section - 1)) {
            if (!style)
                style = LGridColRowStyle::init();
            style->setSize(*height);
        }
    }
    return style;
}

Ref<LGridColRowStyle> LatticeDataGrid::latticeGridStyleForColAtIndex(const Ref<LatticeGrid>&, int32_t column)
{
    // The range is tested here instead of through columnAtIndex, because that method aborts on a
    // bad index while this one answers with no style.
    if (column < 0 || static_cast<size_t>(column) >= m_cols.size())
        return nullptr;
    const auto& col = m_cols[static_cast<size_t>(column)];
    auto style = LGridColRowStyle::styleWithSizeWithCellStyle(
        col->width(), col->cellStyle() ? col->cellStyle()->cellStyle() : nullptr);
    style->setMinimumSize(col->minimumWidth());
    return style;
}

// The last chance to change a cell's style, applied to the style object passed in. Header cells
// take their column's header style on top and never reach the delegate; body cells go to the
// delegate if it implements the method.
void LatticeDataGrid::latticeGridAlterStyleBeforeApplyingToCellAtCoord(
    const Ref<LatticeGrid>&, const Ref<LGridCellStyle>& style, const Ref<LGridCoord>& coord)
{
    if (!style || !coord)
        return;
    if (isRowHeaderRow(coord->row())) {
        // The lookup gives null when there are no columns, and a column need not have a header
        // style, so both are tested before the override.
        auto column = columnAtIndex(coord->column());
        if (column && column->headerCellStyle())
            style->overrideWithStyle(column->headerCellStyle()->cellStyle());
        return;
    }
    auto delegate = this->delegate();
    if (!delegate
        || !delegate->respondsToSelector(LDataGridSelector::latticeDataGridAlterStyleBeforeApplyingToCellAtCoordinate))
        return;
    // The delegate is handed a wrapper made round the engine's style. Nothing is copied back after
    // the call, so its changes count only because they are made through this wrapper.
    auto wrapper = LDataGridCellStyle::wrapperOfEngineStyle(style);
    performWithGridCoordToPassout(
        [&](const Ref<LDataGridCoord>& c) {
            delegate->latticeDataGridAlterStyleBeforeApplyingToCellAtCoordinate(protectedGrid(), wrapper, c);
        },
        coord);
}

// The delegate decides the lines of the user's sections when it implements the method. Otherwise
// the answer is null, apart from the very first line of the grid.
Ref<LGridLineStyle> LatticeDataGrid::latticeGridStyleForHorizontalGridLineAtIndexInSection(
    const Ref<LatticeGrid>&, int32_t index, int32_t section)
{
    auto delegate = this->delegate();
    bool implemented = delegate
        && delegate->respondsToSelector(LDataGridSelector::latticeDataGridStyleForHorizontalGridLineAtIndexInSection);
    if (!implemented) {
        if (index == 0 && section == 0)
            return LGridLineStyle::initWithWidthWithColor(0, nullptr);
        return nullptr;
    }
    // With a delegate that answers, the header section still gets null, since section - 1 would be
    // -1 and names no section of the user's.
    if (section < 1)
        return nullptr;
    auto style
        = delegate->latticeDataGridStyleForHorizontalGridLineAtIndexInSection(protectedGrid(), index, section - 1);
    return style ? style->lineStyle() : nullptr;
}

Ref<LGridLineStyle> LatticeDataGrid::latticeGridStyleForVerticalGridLineAtIndex(const Ref<LatticeGrid>&, int32_t index)
{
    auto delegate = this->delegate();
    if (!delegate || !delegate->respondsToSelector(LDataGridSelector::latticeDataGridStyleForVerticalGridLineAtIndex))
        return nullptr;
    auto style = delegate->latticeDataGridStyleForVerticalGridLineAtIndex(protectedGrid(), index);
    return style ? style->lineStyle() : nullptr;
}

// The header section's own section header is hidden first, so the delegate is never asked about
// it. For the user's sections an implementing delegate has the final word, and a null from it is
// returned as null without falling through to the single-section rule.
Ref<LGridSectionHeaderStyle> LatticeDataGrid::latticeGridStyleForSectionHeaderAtIndex(
    const Ref<LatticeGrid>&, int32_t section)
{
    if (section == 0)
        return hiddenStyle();
    auto delegate = this->delegate();
    if (delegate && delegate->respondsToSelector(LDataGridSelector::latticeDataGridStyleForSectionHeaderAtIndex)) {
        auto style = delegate->latticeDataGridStyleForSectionHeaderAtIndex(protectedGrid(), section - 1);
        return style ? style->sectionHeaderStyle() : nullptr;
    }
    // A grid with one user section hides that section's header unless the delegate styles it. The
    // count leaves out the header section, so this holds when the engine has two sections.
    if (numberOfSections() == 1)
        return hiddenStyle();
    return nullptr;
}

void LatticeDataGrid::didFinishLayingOutLatticeGrid(const Ref<LatticeGrid>&)
{
    auto delegate = this->delegate();
    if (delegate && delegate->respondsToSelector(LDataGridSelector::didFinishLayingOutLatticeDataGrid))
        delegate->didFinishLayingOutLatticeDataGrid(protectedGrid());
}

// Sections

bool LatticeDataGrid::latticeGridShouldExpandSectionAtIndex(const Ref<LatticeGrid>&, uint32_t section)
{
    // The header section may always expand, and so may the user's sections when the delegate has
    // no say. Testing section 0 first also keeps the subtraction below from wrapping.
    auto delegate = this->delegate();
    if (section == 0 || !delegate
        || !delegate->respondsToSelector(LDataGridSelector::latticeDataGridShouldExpandSectionAtIndex))
        return true;
    return delegate->latticeDataGridShouldExpandSectionAtIndex(protectedGrid(), section - 1);
}

bool LatticeDataGrid::latticeGridShouldCollapseSectionAtIndex(const Ref<LatticeGrid>&, uint32_t section)
{
    // Follows the same rule as expanding: true by default, with the delegate consulted only for
    // the user's own sections.
    auto delegate = this->delegate();
    if (section == 0 || !delegate
        || !delegate->respondsToSelector(LDataGridSelector::latticeDataGridShouldCollapseSectionAtIndex))
        return true;
    return delegate->latticeDataGridShouldCollapseSectionAtIndex(protectedGrid(), section - 1);
}

// This and the three notifications after it differ only in the delegate method they call. The
// helper drops the header section and shifts the index, so the lambda's s is already the user's
// section number.
void LatticeDataGrid::latticeGridWillExpandSectionAtIndex(const Ref<LatticeGrid>&, uint32_t section)
{
    passDelegateToUserWithSectionIndex(
        [&](LDataGridDelegate& d, uint32_t s) { d.latticeDataGridWillExpandSectionAtIndex(protectedGrid(), s); },
        LDataGridSelector::latticeDataGridWillExpandSectionAtIndex, section);
}

void LatticeDataGrid::latticeGridDidExpandSectionAtIndex(const Ref<LatticeGrid>&, uint32_t section)
{
    passDelegateToUserWithSectionIndex(
        [&](LDataGridDelegate& d, uint32_t s) { d.latticeDataGridDidExpandSectionAtIndex(protectedGrid(), s); },
        LDataGridSelector::latticeDataGridDidExpandSectionAtIndex, section);
}

void LatticeDataGrid::latticeGridWillCollapseSectionAtIndex(const Ref<LatticeGrid>&, uint32_t section)
{
    passDelegateToUserWithSectionIndex(
        [&](LDataGridDelegate& d, uint32_t s) { d.latticeDataGridWillCollapseSectionAtIndex(protectedGrid(), s); },
        LDataGridSelector::latticeDataGridWillCollapseSectionAtIndex, section);
}

void LatticeDataGrid::latticeGridDidCollapseSectionAtIndex(const Ref<LatticeGrid>&, uint32_t section)
{
    passDelegateToUserWithSectionIndex(
        [&](LDataGridDelegate& d, uint32_t s) { d.latticeDataGridDidCollapseSectionAtIndex(protectedGrid(), s); },
        LDataGridSelector::latticeDataGridDidCollapseSectionAtIndex, section);
}

// Cell selection, taps and editing

bool LatticeDataGrid::latticeGridShouldSelectCellAtCoord(const Ref<LatticeGrid>&, const Ref<LGridCoord>& coord)
{
    // Header cells are refused before the delegate is asked, so it cannot make them selectable. A
    // null coordinate is refused as well.
    if (!coord || isRowHeaderRow(coord->row()))
        return false;
    // The helper calls back only if the delegate implements the method. True is therefore the
    // answer for a delegate that is absent or does not care.
    bool answer = true;
    passDelegateToUserWithGridCoord(
        [&](LDataGridDelegate& d, const Ref<LDataGridCoord>& c) {
            answer = d.latticeDataGridShouldSelectCellAtCoordinate(protectedGrid(), c);
        },
        LDataGridSelector::latticeDataGridShouldSelectCellAtCoordinate, coord);
    return answer;
}

bool LatticeDataGrid::latticeGridShouldDeselectCellAtCoord(const Ref<LatticeGrid>&, const Ref<LGridCoord>& coord)
{
    // The same two refusals as for selecting, so the helper below is given body cells only.
    if (!coord || isRowHeaderRow(coord->row()))
        return false;
    bool answer = true;
    passDelegateToUserWithGridCoord(
        [&](LDataGridDelegate& d, const Ref<LDataGridCoord>& c) {
            answer = d.latticeDataGridShouldDeselectCellAtCoordinate(protectedGrid(), c);
        },
        LDataGridSelector::latticeDataGridShouldDeselectCellAtCoordinate, coord);
    return answer;
}

// The will and did notifications have no answer to return and hand the coordinate straight to the
// helper. The refusal of header cells is made in latticeGridShouldSelectCellAtCoord, not here.
void LatticeDataGrid::latticeGridWillSelectCellAtCoord(const Ref<LatticeGrid>&, const Ref<LGridCoord>& coord)
{
    passDelegateToUserWithGridCoord(
        [&](LDataGridDelegate& d, const Ref<LDataGridCoord>& c) {
            d.latticeDataGridWillSelectCellAtCoordinate(protectedGrid(), c);
        },
        LDataGridSelector::latticeDataGridWillSelectCellAtCoordinate, coord);
}

void LatticeDataGrid::latticeGridDidSelectCellAtCoord(const Ref<LatticeGrid>&, const Ref<LGridCoord>& coord)
{
    passDelegateToUserWithGridCoord(
        [&](LDataGridDelegate& d, const Ref<LDataGridCoord>& c) {
            d.latticeDataGridDidSelectCellAtCoordinate(protectedGrid(), c);
        },
        LDataGridSelector::latticeDataGridDidSelectCellAtCoordinate, coord);
}

void LatticeDataGrid::latticeGridWillDeselectCellAtCoord(const Ref<LatticeGrid>&, const Ref<LGridCoord>& coord)
{
    passDelegateToUserWithGridCoord(
        [&](LDataGridDelegate& d, const Ref<LDataGridCoord>& c) {
            d.latticeDataGridWillDeselectCellAtCoordinate(protectedGrid(), c);
        },
        LDataGridSelector::latticeDataGridWillDeselectCellAtCoordinate, coord);
}

void LatticeDataGrid::latticeGridDidDeselectCellAtCoord(const Ref<LatticeGrid>&, const Ref<LGridCoord>& coord)
{
    passDelegateToUserWithGridCoord(
        [&](LDataGridDelegate& d, const Ref<LDataGridCoord>& c) {
            d.latticeDataGridDidDeselectCellAtCoordinate(protectedGrid(), c);
        },
        LDataGridSelector::latticeDataGridDidDeselectCellAtCoordinate, coord);
}

void LatticeDataGrid::latticeGridDidTapCellAtCoordIsDoubleTap(
    const Ref<LatticeGrid>&, const Ref<LGridCoord>& coord, bool doubleTap)
{
    if (!coord)
        return;
    // Held in a local so that this reference to the grid lasts until the method ends, over the
    // delegate call as well as the sort change.
    auto protectedThis = protectedGrid();
    if (!isRowHeaderRow(coord->row())) {
        passDelegateToUserWithGridCoord(
            [&](LDataGridDelegate& d, const Ref<LDataGridCoord>& c) {
                d.latticeDataGridDidTapCellAtCoordinateIsDoubleTap(protectedThis, c, doubleTap);
            },
            LDataGridSelector::latticeDataGridDidTapCellAtCoordinateIsDoubleTap, coord);
        return;
    }
    // The exchange sets the flag and returns its earlier value, so one caller alone sees false and
    // logs. The double-tap test stands first because a single tap must not use up the message.
    if (doubleTap && !s_loggedHeaderDoubleTap.exchange(true)) {
        LatticeGridLog::logMessage(NSString::stringWithFormat(
            "%s called from a double-tap", "-[LatticeDataGrid latticeGrid:didTapCellAtCoord:isDoubleTap:]"));
    }
    // A header tap moves its column to the next sort order that the column's own sort mode gives.
    // A double tap does so too, as the message above does not end the method.
    if (auto column = columnAtIndex(coord->column()))
        column->setSortOrder(column->nextSortOrderAccordingToSortMode());
}

bool LatticeDataGrid::latticeGridCellCanRespondToDoubleTap(const Ref<LatticeGrid>&, const Ref<LGridCell>& cell)
{
    auto dataCell = std::dynamic_pointer_cast<LDataGridCell>(cell);
    // The conditional makes a temporary reference, since one of its arms is null, and binding it
    // to a const reference keeps it alive to the end of the method.
    const auto& coord = cell ? cell->gridCoord() : nullptr;
    // A cell that is missing or has no coordinate yet cannot be matched to a column or row, so
    // nothing here objects to the double tap.
    if (!coord)
        return true;
    // In header rows the cell itself decides. One that is not an LDataGridCell cannot be asked and
    // counts as not responding.
    if (isRowHeaderRow(coord->row()))
        return dataCell ? dataCell->respondsToDoubleTap() : false;
    auto column = columnAtIndex(coord->column());
    // Refuses when the column is not editable and the mask has no bit set other than the one worth
    // 2. The default mask of 2 gives 2 & ~2 = 0, so such a column refuses; a mask of 3 leaves 1,
    // so the question goes on to the delegate.
    if (column && !column->editable() && (doubleTapEventMask() & ~2) == 0)
        return false;
    auto delegate = this->delegate();
    if (dataCell && delegate
        && delegate->respondsToSelector(LDataGridSelector::latticeDataGridCellCanRespondToDoubleTap))
        return delegate->latticeDataGridCellCanRespondToDoubleTap(protectedGrid(), dataCell);
    return true;
}

bool LatticeDataGrid::latticeGridShouldBeginEditingAutoCell(
    const Ref<LatticeGrid>&, const Ref<LGridTextInputCell>& cell)
{
    const auto& coord = cell ? cell->gridCoord() : nullptr;
    if (!coord)
        return false;
    auto column = columnAtIndex(coord->column());
    // The column's setting is the starting answer, and a grid without columns starts from false.
    // An implementing delegate then replaces it in either direction, so it can allow editing in a
    // column marked as not editable.
    bool answer = column && column->editable();
    auto delegate = this->delegate();
    if (delegate
        && delegate->respondsToSelector(LDataGridSelector::latticeDataGridShouldBeginEditingCellAtCoordinate)) {
        performWithGridCoordToPassout(
            [&](const Ref<LDataGridCoord>& c) {
                answer = delegate->latticeDataGridShouldBeginEditingCellAtCoordinate(protectedGrid(), c);
            },
            coord);
    }
    return answer;
}

// The editing notifications start from a cell rather than a coordinate. A missing cell becomes a
// null coordinate, which the helper ignores.
void LatticeDataGrid::latticeGridWillBeginEditingAutoCell(const Ref<LatticeGrid>&, const Ref<LGridTextInputCell>& cell)
{
    passDelegateToUserWithGridCoord(
        [&](LDataGridDelegate& d, const Ref<LDataGridCoord>& c) {
            d.latticeDataGridWillBeginEditingCellAtCoordinate(protectedGrid(), c);
        },
        LDataGridSelector::latticeDataGridWillBeginEditingCellAtCoordinate, cell ? cell->gridCoord() : nullptr);
}

void LatticeDataGrid::latticeGridDidFinishEditingAutoCell(const Ref<LatticeGrid>&, const Ref<LGridTextInputCell>& cell)
{
    passDelegateToUserWithGridCoord(
        [&](LDataGridDelegate& d, const Ref<LDataGridCoord>& c) {
            d.latticeDataGridDidFinishEditingCellAtCoordinate(protectedGrid(), c);
        },
        LDataGridSelector::latticeDataGridDidFinishEditingCellAtCoordinate, cell ? cell->gridCoord() : nullptr);
}

// Row selection

bool LatticeDataGrid::latticeGridShouldSelectRow(const Ref<LatticeGrid>&, LGridRow row)
{
    // The test is needed even though the helper skips header rows too: the helper would leave the
    // default answer of true standing and the header could be selected.
    if (isRowHeaderRow(row))
        return false;
    bool answer = true;
    passRowToUser([&](LDataGridDelegate& d,
                      const Ref<LDataGridRow>& r) { answer = d.latticeDataGridShouldSelectRow(protectedGrid(), r); },
        LDataGridSelector::latticeDataGridShouldSelectRow, row);
    return answer;
}

bool LatticeDataGrid::latticeGridShouldDeselectRow(const Ref<LatticeGrid>&, LGridRow row)
{
    // Deselecting presupposes a selected row, and latticeGridShouldSelectRow never lets a header
    // row become one. Arriving here with a header row means that rule was broken, so it is fatal
    // instead of answered with false.
    if (isRowHeaderRow(row))
        abortWithMsg("should never get here, since we can't select a header row");
    bool answer = true;
    passRowToUser([&](LDataGridDelegate& d,
                      const Ref<LDataGridRow>& r) { answer = d.latticeDataGridShouldDeselectRow(protectedGrid(), r); },
        LDataGridSelector::latticeDataGridShouldDeselectRow, row);
    return answer;
}

// Row notifications need no header test of their own, because passRowToUser drops header rows
// before it makes the LDataGridRow.
void LatticeDataGrid::latticeGridWillSelectRow(const Ref<LatticeGrid>&, LGridRow row)
{
    passRowToUser(
        [&](LDataGridDelegate& d, const Ref<LDataGridRow>& r) { d.latticeDataGridWillSelectRow(protectedGrid(), r); },
        LDataGridSelector::latticeDataGridWillSelectRow, row);
}

void LatticeDataGrid::latticeGridDidSelectRow(const Ref<LatticeGrid>&, LGridRow row)
{
    passRowToUser(
        [&](LDataGridDelegate& d, const Ref<LDataGridRow>& r) { d.latticeDataGridDidSelectRow(protectedGrid(), r); },
        LDataGridSelector::latticeDataGridDidSelectRow, row);
}

void LatticeDataGrid::latticeGridWillDeselectRow(const Ref<LatticeGrid>&, LGridRow row)
{
    passRowToUser(
        [&](LDataGridDelegate& d, const Ref<LDataGridRow>& r) { d.latticeDataGridWillDeselectRow(protectedGrid(), r); },
        LDataGridSelector::latticeDataGridWillDeselectRow, row);
}

void LatticeDataGrid::latticeGridDidDeselectRow(const Ref<LatticeGrid>&, LGridRow row)
{
    passRowToUser(
        [&](LDataGridDelegate& d, const Ref<LDataGridRow>& r) { d.latticeDataGridDidDeselectRow(protectedGrid(), r); },
        LDataGridSelector::latticeDataGridDidDeselectRow, row);
}

// Column resizing

bool LatticeDataGrid::latticeGridShouldBeginResizingColumnAtIndex(const Ref<LatticeGrid>&, uint32_t column)
{
    // The column alone decides and the delegate is not consulted. The null test covers a grid with
    // no columns.
    auto col = columnAtIndex(static_cast<int32_t>(column));
    return col && col->canResizeViaPinch();
}

// Lets the delegate adjust the width while a column is being resized. An empty result means that
// no delegate answered, which is different from a width of 0.
std::optional<float> LatticeDataGrid::latticeGridWidthForResizingColAtIndexWithCurrentWidthTargetWidth(
    const Ref<LatticeGrid>&, uint32_t column, float current, float target)
{
    auto delegate = this->delegate();
    if (!delegate
        || !delegate->respondsToSelector(
            LDataGridSelector::latticeDataGridWidthForResizingColumnWithCurrentWidthTargetWidth))
        return std::nullopt;
    return delegate->latticeDataGridWidthForResizingColumnWithCurrentWidthTargetWidth(
        protectedGrid(), columnAtIndex(static_cast<int32_t>(column)), current, target);
}

// The resize notifications pass the column object instead of its index. Column indices are the
// same for the engine and the user, so unlike sections they need no shift.
void LatticeDataGrid::latticeGridDidResizeColumnAtIndexFromWidthToWidth(
    const Ref<LatticeGrid>&, uint32_t column, float from, float to)
{
    auto delegate = this->delegate();
    if (delegate && delegate->respondsToSelector(LDataGridSelector::latticeDataGridDidResizeColumnFromWidthToWidth))
        delegate->latticeDataGridDidResizeColumnFromWidthToWidth(
            protectedGrid(), columnAtIndex(static_cast<int32_t>(column)), from, to);
}

void LatticeDataGrid::latticeGridWillEndResizingColumnAtIndexFromWidthToWidth(
    const Ref<LatticeGrid>&, uint32_t column, float from, float to)
{
    auto delegate = this->delegate();
    if (delegate
        && delegate->respondsToSelector(LDataGridSelector::latticeDataGridWillEndResizingColumnFromWidthToWidth))
        delegate->latticeDataGridWillEndResizingColumnFromWidthToWidth(
            protectedGrid(), columnAtIndex(static_cast<int32_t>(column)), from, to);
}

void LatticeDataGrid::latticeGridDidEndResizingColumnAtIndexFromWidthToWidth(
    const Ref<LatticeGrid>&, uint32_t column, float from, float to)
{
    auto delegate = this->delegate();
    if (delegate
        && delegate->respondsToSelector(LDataGridSelector::latticeDataGridDidEndResizingColumnFromWidthToWidth))
        delegate->latticeDataGridDidEndResizingColumnFromWidthToWidth(
            protectedGrid(), columnAtIndex(static_cast<int32_t>(column)), from, to);
}

// Reordering

int32_t LatticeDataGrid::latticeGridPermittedDragDirectionForCellAtCoord(
    const Ref<LatticeGrid>&, const Ref<LGridCoord>& coord)
{
    // A value of 0 has no direction bit set, so a cell without a coordinate cannot be dragged.
    if (!coord)
        return 0;
    bool header = isRowHeaderRow(coord->row());
    auto delegate = this->delegate();
    // Header rows always follow the rule below, so a header row can never be dragged up or
    // down into the user's rows, whatever the delegate answers for body cells.
    if (!header && delegate
        && delegate->respondsToSelector(LDataGridSelector::latticeDataGridPermittedDragDirectionForCellAtCoordinate)) {
        // The delegate's answer replaces the grid's own rule for body cells, including the
        // m_canReorderRows setting. The starting 0 is overwritten by the callback, which always
        // runs here because the coordinate is known to be a body cell.
        int32_t answer = 0;
        performWithGridCoordToPassout(
            [&](const Ref<LDataGridCoord>& c) {
                answer = delegate->latticeDataGridPermittedDragDirectionForCellAtCoordinate(protectedGrid(), c);
            },
            coord);
        return answer;
    }
    // Starts with both direction bits and takes away those not allowed. A header cell of a
    // reorderable column ends as 3 & ~2 = 1, a body cell with row reordering on ends as 3 & ~1 =
    // 2, and other cells end as 0.
    int32_t directions = 3;
    auto column = columnAtIndex(coord->column());
    // Bit 1 survives only in a header cell, so columns are dragged by their headers and only if
    // the column permits it.
    if (!(header && column && column->canReorderViaLongPress()))
        directions &= ~1;
    // Bit 2 survives only in a body cell, which keeps header rows where they are.
    if (!(!header && m_canReorderRows))
        directions &= ~2;
    return directions;
}

// Brings the column list into line after the engine has swapped two columns, then tells the
// delegate. The delegate is called last, so it finds the list in its new order.
void LatticeDataGrid::latticeGridColAtIndexHasBeenSwitchedWithColAtIndex(const Ref<LatticeGrid>&, int32_t a, int32_t b)
{
    auto first = columnAtIndex(a);
    auto second = columnAtIndex(b);
    if (!first || !second)
        return;
    // Each column takes the other's display index along with its place. Swapping 0 and 2 gives the
    // column from slot 0 display index 2 and puts it in slot 2. If only the slots changed, the
    // next layout would sort the columns by their old indices and undo the move.
    first->setDisplayIndex(b);
    second->setDisplayIndex(a);
    std::swap(m_cols[static_cast<size_t>(a)], m_cols[static_cast<size_t>(b)]);
    auto delegate = this->delegate();
    if (delegate && delegate->respondsToSelector(LDataGridSelector::latticeDataGridDidReorderColumnWithColumn))
        delegate->latticeDataGridDidReorderColumnWithColumn(protectedGrid(), first, second);
}

void LatticeDataGrid::latticeGridWillEndReorderingColumnAtIndex(const Ref<LatticeGrid>&, uint32_t column)
{
    auto delegate = this->delegate();
    if (delegate && delegate->respondsToSelector(LDataGridSelector::latticeDataGridWillEndReorderingColumn))
        delegate->latticeDataGridWillEndReorderingColumn(protectedGrid(), columnAtIndex(static_cast<int32_t>(column)));
}

void LatticeDataGrid::latticeGridDidEndReorderingColumnAtIndex(const Ref<LatticeGrid>&, uint32_t column)
{
    auto delegate = this->delegate();
    if (delegate && delegate->respondsToSelector(LDataGridSelector::latticeDataGridDidEndReorderingColumn))
        delegate->latticeDataGridDidEndReorderingColumn(protectedGrid(), columnAtIndex(static_cast<int32_t>(column)));
}

void LatticeDataGrid::latticeGridRowHasBeenSwitchedWithRow(const Ref<LatticeGrid>&, LGridRow a, LGridRow b)
{
    // The engine is given its own row numbers unchanged, and both rows are redrawn whether or not
    // a delegate listens. Only the rows handed to the delegate are translated.
    m_internalGrid->redrawRows(Value::array({ NSValue_LGridRow::valueWithRow(a), NSValue_LGridRow::valueWithRow(b) }));
    auto delegate = this->delegate();
    if (delegate && delegate->respondsToSelector(LDataGridSelector::latticeDataGridDidReorderRowWithRow)) {
        delegate->latticeDataGridDidReorderRowWithRow(protectedGrid(),
            LDataGridRow::rowFromRowStruct(translateRowToExternal(a, true)),
            LDataGridRow::rowFromRowStruct(translateRowToExternal(b, true)));
    }
}

// The row is translated without a header test. That rests on
// latticeGridPermittedDragDirectionForCellAtCoord, which gives header rows no up or down movement,
// so a reordered row is one of the user's.
void LatticeDataGrid::latticeGridWillEndReorderingRow(const Ref<LatticeGrid>&, LGridRow row)
{
    auto delegate = this->delegate();
    if (delegate && delegate->respondsToSelector(LDataGridSelector::latticeDataGridWillEndReorderingRow))
        delegate->latticeDataGridWillEndReorderingRow(
            protectedGrid(), LDataGridRow::rowFromRowStruct(translateRowToExternal(row, true)));
}

void LatticeDataGrid::latticeGridDidEndReorderingRow(const Ref<LatticeGrid>&, LGridRow row)
{
    auto delegate = this->delegate();
    if (delegate && delegate->respondsToSelector(LDataGridSelector::latticeDataGridDidEndReorderingRow))
        delegate->latticeDataGridDidEndReorderingRow(
            protectedGrid(), LDataGridRow::rowFromRowStruct(translateRowToExternal(row, true)));
}

Ref<UIImage> LatticeDataGrid::latticeGridArrowImageForOrientationForCellAtCoord(
    const Ref<LatticeGrid>&, int32_t, const Ref<LGridCoord>&)
{
    // No arrow image is supplied for any cell or orientation, and the offset method below
    // accordingly answers with zero.
    return nullptr;
}

CGPoint LatticeDataGrid::latticeGridOffsetForArrowImageWithOrientationForCellAtCoord(
    const Ref<LatticeGrid>&, int32_t, const Ref<LGridCoord>&)
{
    return CGPointZero;
}

// Scrolling

void LatticeDataGrid::passScrollToUser(std::string_view selector, const std::function<void(LDataGridDelegate&)>& call)
{
    // Scroll events carry no section or column, so they go through untranslated under the engine's
    // own selector names. The call is made before returning, which lets
    // scrollViewShouldScrollToTop collect its answer by reference.
    auto delegate = this->delegate();
    if (delegate && delegate->respondsToSelector(selector))
        call(*delegate);
}

void LatticeDataGrid::scrollViewDidScroll(const Ref<UIScrollView>& scrollView)
{
    passScrollToUser(
        LGridSelector::scrollViewDidScroll, [&](LDataGridDelegate& d) { d.scrollViewDidScroll(scrollView); });
}

void LatticeDataGrid::scrollViewDidEndScrollingAnimation(const Ref<UIScrollView>& scrollView)
{
    passScrollToUser(LGridSelector::scrollViewDidEndScrollingAnimation,
        [&](LDataGridDelegate& d) { d.scrollViewDidEndScrollingAnimation(scrollView); });
}

void LatticeDataGrid::scrollViewDidEndDecelerating(const Ref<UIScrollView>& scrollView)
{
    passScrollToUser(LGridSelector::scrollViewDidEndDecelerating,
        [&](LDataGridDelegate& d) { d.scrollViewDidEndDecelerating(scrollView); });
}

void LatticeDataGrid::scrollViewWillBeginDragging(const Ref<UIScrollView>& scrollView)
{
    passScrollToUser(LGridSelector::scrollViewWillBeginDragging,
        [&](LDataGridDelegate& d) { d.scrollViewWillBeginDragging(scrollView); });
}

// The target pointer is handed on as it is, so a delegate that changes the resting offset writes
// directly into the caller's value.
void LatticeDataGrid::scrollViewWillEndDraggingWithVelocityTargetContentOffset(
    const Ref<UIScrollView>& scrollView, CGPoint velocity, CGPoint* target)
{
    passScrollToUser(
        LGridSelector::scrollViewWillEndDraggingWithVelocityTargetContentOffset, [&](LDataGridDelegate& d) {
            d.scrollViewWillEndDraggingWithVelocityTargetContentOffset(scrollView, velocity, target);
        });
}

void LatticeDataGrid::scrollViewDidEndDraggingWillDecelerate(const Ref<UIScrollView>& scrollView, bool decelerate)
{
    passScrollToUser(LGridSelector::scrollViewDidEndDraggingWillDecelerate,
        [&](LDataGridDelegate& d) { d.scrollViewDidEndDraggingWillDecelerate(scrollView, decelerate); });
}

void LatticeDataGrid::scrollViewDidScrollToTop(const Ref<UIScrollView>& scrollView)
{
    passScrollToUser(
        LGridSelector::scrollViewDidScrollToTop, [&](LDataGridDelegate& d) { d.scrollViewDidScrollToTop(scrollView); });
}

void LatticeDataGrid::scrollViewWillBeginDecelerating(const Ref<UIScrollView>& scrollView)
{
    passScrollToUser(LGridSelector::scrollViewWillBeginDecelerating,
        [&](LDataGridDelegate& d) { d.scrollViewWillBeginDecelerating(scrollView); });
}

bool LatticeDataGrid::scrollViewShouldScrollToTop(const Ref<UIScrollView>& scrollView)
{
    // False is the answer when no delegate responds, whereas the selection questions above start
    // from true.
    bool answer = false;
    passScrollToUser(LGridSelector::scrollViewShouldScrollToTop,
        [&](LDataGridDelegate& d) { answer = d.scrollViewShouldScrollToTop(scrollView); });
    return answer;
}
