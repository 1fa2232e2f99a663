/*
 * Defines selector strings in the Objective-C form, where each colon closes a part that takes one
 * argument. An identifier is its string with the colons dropped and the letter after each inner
 * colon capitalised, so "latticeDataGrid:didSelectRow:" becomes latticeDataGridDidSelectRow. A
 * string_view compares by content, so both sides must agree on every letter and colon. The views
 * point at string literals, which last for the whole program, and inline lets many source files
 * include the header without duplicate definitions.
 */
#pragma once

#include <string_view>

// The names of the data grid's and its data-source helper's optional operations, one constant
// per operation, named as the operation's member function. A client answers respondsToSelector
// with these and the data grid asks with them, so that a misspelt name does not compile instead
// of silently turning an operation off. Any thread (they are constants).
namespace LDataGridSelector {

inline constexpr std::string_view dataGridDataSourceHelperDidUpdateSelectedItems {
    "dataGridDataSourceHelper:didUpdateSelectedItems:"
};
// The display, group and sort names share one three-part shape and differ in a single word.
// Swapping one for another still compiles, and it asks about a different operation.
inline constexpr std::string_view dataGridDataSourceHelperDisplayValueForPropertyWithSourceObject {
    "dataGridDataSourceHelper:displayValueForProperty:withSourceObject:"
};
inline constexpr std::string_view dataGridDataSourceHelperGroupValueForPropertyWithSourceObject {
    "dataGridDataSourceHelper:groupValueForProperty:withSourceObject:"
};
// With five parts this is the longest helper name. Its last part is sourceObject:, not the
// withSourceObject: that ends the three value names.
inline constexpr std::string_view dataGridDataSourceHelperPopulateCellWithValueForPropertySourceObject {
    "dataGridDataSourceHelper:populateCell:withValue:forProperty:sourceObject:"
};
inline constexpr std::string_view dataGridDataSourceHelperSortValueForPropertyWithSourceObject {
    "dataGridDataSourceHelper:sortValueForProperty:withSourceObject:"
};
// The grid is the only argument here, so the string does not start with "latticeDataGrid:". A test
// on that prefix would miss this name and numberOfSectionsInLatticeDataGrid.
inline constexpr std::string_view didFinishLayingOutLatticeDataGrid { "didFinishLayingOutLatticeDataGrid:" };
inline constexpr std::string_view latticeDataGridAlterStyleBeforeApplyingToCellAtCoordinate {
    "latticeDataGrid:alterStyle:beforeApplyingToCellAtCoordinate:"
};
inline constexpr std::string_view latticeDataGridCellCanRespondToDoubleTap {
    "latticeDataGrid:cellCanRespondToDoubleTap:"
};
// This ends in from: while its will counterpart ends in to:, so neither string can be made from
// the other by swapping did and will.
inline constexpr std::string_view latticeDataGridDidChangeSortOrderForColumnFrom {
    "latticeDataGrid:didChangeSortOrderForColumn:from:"
};
// Collapsing has should, will and did names that differ only in that word, and expanding has the
// same three. Each is a separate string, so a client can answer yes to one and no to the others.
inline constexpr std::string_view latticeDataGridDidCollapseSectionAtIndex {
    "latticeDataGrid:didCollapseSectionAtIndex:"
};
inline constexpr std::string_view latticeDataGridDidDeselectCellAtCoordinate {
    "latticeDataGrid:didDeselectCellAtCoordinate:"
};
// Selection and deselection come in a row form and a cell form, and the row form takes one row
// where the cell form takes a coordinate. Answering to one form says nothing about the other.
inline constexpr std::string_view latticeDataGridDidDeselectRow { "latticeDataGrid:didDeselectRow:" };
// The end-of-reordering names take a single column or row, unlike the didReorder names below,
// which take two.
inline constexpr std::string_view latticeDataGridDidEndReorderingColumn { "latticeDataGrid:didEndReorderingColumn:" };
inline constexpr std::string_view latticeDataGridDidEndReorderingRow { "latticeDataGrid:didEndReorderingRow:" };
// The same fromWidth: and toWidth: tail appears in the did-end, will-end and did-resize names, so
// only the second part tells them apart.
inline constexpr std::string_view latticeDataGridDidEndResizingColumnFromWidthToWidth {
    "latticeDataGrid:didEndResizingColumn:fromWidth:toWidth:"
};
inline constexpr std::string_view latticeDataGridDidExpandSectionAtIndex { "latticeDataGrid:didExpandSectionAtIndex:" };
// Editing has names for should begin, will begin and did finish, and no name here for a finish
// that is about to happen.
inline constexpr std::string_view latticeDataGridDidFinishEditingCellAtCoordinate {
    "latticeDataGrid:didFinishEditingCellAtCoordinate:"
};
inline constexpr std::string_view latticeDataGridDidReorderColumnWithColumn {
    "latticeDataGrid:didReorderColumn:withColumn:"
};
inline constexpr std::string_view latticeDataGridDidReorderRowWithRow { "latticeDataGrid:didReorderRow:withRow:" };
inline constexpr std::string_view latticeDataGridDidResizeColumnFromWidthToWidth {
    "latticeDataGrid:didResizeColumn:fromWidth:toWidth:"
};
inline constexpr std::string_view latticeDataGridDidSelectCellAtCoordinate {
    "latticeDataGrid:didSelectCellAtCoordinate:"
};
inline constexpr std::string_view latticeDataGridDidSelectRow { "latticeDataGrid:didSelectRow:" };
// The isDoubleTap: part carries the kind of tap as an argument, so there is no second name for
// double taps.
inline constexpr std::string_view latticeDataGridDidTapCellAtCoordinateIsDoubleTap {
    "latticeDataGrid:didTapCellAtCoordinate:isDoubleTap:"
};
// Row index and section travel as two separate arguments here, while the row selection names pass
// one row.
inline constexpr std::string_view latticeDataGridHeightForRowAtIndexInSection {
    "latticeDataGrid:heightForRowAtIndex:inSection:"
};
inline constexpr std::string_view latticeDataGridPermittedDragDirectionForCellAtCoordinate {
    "latticeDataGrid:permittedDragDirectionForCellAtCoordinate:"
};
inline constexpr std::string_view latticeDataGridShouldBeginEditingCellAtCoordinate {
    "latticeDataGrid:shouldBeginEditingCellAtCoordinate:"
};
inline constexpr std::string_view latticeDataGridShouldCollapseSectionAtIndex {
    "latticeDataGrid:shouldCollapseSectionAtIndex:"
};
inline constexpr std::string_view latticeDataGridShouldDeselectCellAtCoordinate {
    "latticeDataGrid:shouldDeselectCellAtCoordinate:"
};
inline constexpr std::string_view latticeDataGridShouldDeselectRow { "latticeDataGrid:shouldDeselectRow:" };
inline constexpr std::string_view latticeDataGridShouldExpandSectionAtIndex {
    "latticeDataGrid:shouldExpandSectionAtIndex:"
};
inline constexpr std::string_view latticeDataGridShouldSelectCellAtCoordinate {
    "latticeDataGrid:shouldSelectCellAtCoordinate:"
};
inline constexpr std::string_view latticeDataGridShouldSelectRow { "latticeDataGrid:shouldSelectRow:" };
// A horizontal line is named by index and section, a vertical one by index alone, so the two style
// names differ in their number of parts.
inline constexpr std::string_view latticeDataGridStyleForHorizontalGridLineAtIndexInSection {
    "latticeDataGrid:styleForHorizontalGridLineAtIndex:inSection:"
};
inline constexpr std::string_view latticeDataGridStyleForSectionHeaderAtIndex {
    "latticeDataGrid:styleForSectionHeaderAtIndex:"
};
inline constexpr std::string_view latticeDataGridStyleForVerticalGridLineAtIndex {
    "latticeDataGrid:styleForVerticalGridLineAtIndex:"
};
// Headers and frozen headers each have a title name and a view name. The view names carry an extra
// inFrame: part.
inline constexpr std::string_view latticeDataGridTitleForFrozenHeaderInSection {
    "latticeDataGrid:titleForFrozenHeaderInSection:"
};
inline constexpr std::string_view latticeDataGridTitleForHeaderInSection { "latticeDataGrid:titleForHeaderInSection:" };
inline constexpr std::string_view latticeDataGridViewForFrozenHeaderInSectionInFrame {
    "latticeDataGrid:viewForFrozenHeaderInSection:inFrame:"
};
inline constexpr std::string_view latticeDataGridViewForHeaderInSectionInFrame {
    "latticeDataGrid:viewForHeaderInSection:inFrame:"
};
// Four parts: the grid, the column, then the current width before the target width. The order is
// part of the string and so of the identifier.
inline constexpr std::string_view latticeDataGridWidthForResizingColumnWithCurrentWidthTargetWidth {
    "latticeDataGrid:widthForResizingColumn:withCurrentWidth:targetWidth:"
};
inline constexpr std::string_view latticeDataGridWillBeginEditingCellAtCoordinate {
    "latticeDataGrid:willBeginEditingCellAtCoordinate:"
};
inline constexpr std::string_view latticeDataGridWillChangeSortOrderForColumnTo {
    "latticeDataGrid:willChangeSortOrderForColumn:to:"
};
inline constexpr std::string_view latticeDataGridWillCollapseSectionAtIndex {
    "latticeDataGrid:willCollapseSectionAtIndex:"
};
inline constexpr std::string_view latticeDataGridWillDeselectCellAtCoordinate {
    "latticeDataGrid:willDeselectCellAtCoordinate:"
};
inline constexpr std::string_view latticeDataGridWillDeselectRow { "latticeDataGrid:willDeselectRow:" };
inline constexpr std::string_view latticeDataGridWillEndReorderingColumn { "latticeDataGrid:willEndReorderingColumn:" };
inline constexpr std::string_view latticeDataGridWillEndReorderingRow { "latticeDataGrid:willEndReorderingRow:" };
inline constexpr std::string_view latticeDataGridWillEndResizingColumnFromWidthToWidth {
    "latticeDataGrid:willEndResizingColumn:fromWidth:toWidth:"
};
inline constexpr std::string_view latticeDataGridWillExpandSectionAtIndex {
    "latticeDataGrid:willExpandSectionAtIndex:"
};
inline constexpr std::string_view latticeDataGridWillSelectCellAtCoordinate {
    "latticeDataGrid:willSelectCellAtCoordinate:"
};
inline constexpr std::string_view latticeDataGridWillSelectRow { "latticeDataGrid:willSelectRow:" };
inline constexpr std::string_view numberOfSectionsInLatticeDataGrid { "numberOfSectionsInLatticeDataGrid:" };

} // namespace LDataGridSelector
