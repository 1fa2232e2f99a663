/*
 * Defines string constants in Objective-C selector form, where each colon stands for one argument.
 * A constant's name is its text with the colons dropped and the letter after each one capitalised,
 * so either can be derived from the other. The views point at string literals, which live as long
 * as the program, so they can be copied and kept freely without allocating. Being inline, each
 * constant is one object however many sources include the header. The first group runs in
 * alphabetical order of the names; the scroll view group does not.
 */
#pragma once

#include <string_view>

// The names of the grid's optional operations, one constant per operation, named as the
// operation's member function. A client answers respondsToSelector with these and the grid
// asks with them, so that a misspelt name does not compile instead of silently turning an
// operation off. Any thread (they are constants).
namespace LGridSelector {

// The closing colon belongs to the text: string_view compares length and characters, so the same
// word without the colon is a different name.
inline constexpr std::string_view didFinishLayingOutLatticeGrid { "didFinishLayingOutLatticeGrid:" };
// Adjacent braces only wrap the long literal onto its own line; the value is the same as in the
// one-line form.
inline constexpr std::string_view latticeGridAlterStyleBeforeApplyingToCellAtCoord {
    "latticeGrid:alterStyle:beforeApplyingToCellAtCoord:"
};
inline constexpr std::string_view latticeGridArrowImageForOrientationForCellAtCoord {
    "latticeGrid:arrowImageForOrientation:forCellAtCoord:"
};
// Unlike most cell operations here, this name has no AtCoord, so a constant spelt by analogy with
// its neighbours would not compile.
inline constexpr std::string_view latticeGridCellCanRespondToDoubleTap { "latticeGrid:cellCanRespondToDoubleTap:" };
// Three colons, so three arguments: the grid and the two column indexes. The row counterpart
// further down has the same shape with rows in place of indexes.
inline constexpr std::string_view latticeGridColAtIndexHasBeenSwitchedWithColAtIndex {
    "latticeGrid:colAtIndex:hasBeenSwitchedWithColAtIndex:"
};
// Collapsing has three separate names, should, will and did, and expanding has three more. None is
// a prefix match for another, so each has to be answered for on its own.
inline constexpr std::string_view latticeGridDidCollapseSectionAtIndex { "latticeGrid:didCollapseSectionAtIndex:" };
inline constexpr std::string_view latticeGridDidDeselectCellAtCoord { "latticeGrid:didDeselectCellAtCoord:" };
inline constexpr std::string_view latticeGridDidDeselectRow { "latticeGrid:didDeselectRow:" };
inline constexpr std::string_view latticeGridDidEndReorderingColumnAtIndex {
    "latticeGrid:didEndReorderingColumnAtIndex:"
};
inline constexpr std::string_view latticeGridDidEndReorderingRow { "latticeGrid:didEndReorderingRow:" };
// Four arguments: the grid, the column index, the old width and the new one. The didResize and
// willEndResizing names take the same four and differ only in the wording of the second part, so
// they are easy to mix up.
inline constexpr std::string_view latticeGridDidEndResizingColumnAtIndexFromWidthToWidth {
    "latticeGrid:didEndResizingColumnAtIndex:fromWidth:toWidth:"
};
inline constexpr std::string_view latticeGridDidExpandSectionAtIndex { "latticeGrid:didExpandSectionAtIndex:" };
inline constexpr std::string_view latticeGridDidFinishEditingAutoCell { "latticeGrid:didFinishEditingAutoCell:" };
inline constexpr std::string_view latticeGridDidResizeColumnAtIndexFromWidthToWidth {
    "latticeGrid:didResizeColumnAtIndex:fromWidth:toWidth:"
};
// The cell and row forms are distinct names, here as in the should, will and deselect variants;
// answering for one says nothing about the other.
inline constexpr std::string_view latticeGridDidSelectCellAtCoord { "latticeGrid:didSelectCellAtCoord:" };
inline constexpr std::string_view latticeGridDidSelectRow { "latticeGrid:didSelectRow:" };
// The flag is an argument of its own, so single and double taps share this one name.
inline constexpr std::string_view latticeGridDidTapCellAtCoordIsDoubleTap {
    "latticeGrid:didTapCellAtCoord:isDoubleTap:"
};
inline constexpr std::string_view latticeGridOffsetForArrowImageWithOrientationForCellAtCoord {
    "latticeGrid:offsetForArrowImageWithOrientation:forCellAtCoord:"
};
inline constexpr std::string_view latticeGridPermittedDragDirectionForCellAtCoord {
    "latticeGrid:permittedDragDirectionForCellAtCoord:"
};
inline constexpr std::string_view latticeGridRowHasBeenSwitchedWithRow { "latticeGrid:row:hasBeenSwitchedWithRow:" };
inline constexpr std::string_view latticeGridShouldBeginEditingAutoCell { "latticeGrid:shouldBeginEditingAutoCell:" };
inline constexpr std::string_view latticeGridShouldBeginResizingColumnAtIndex {
    "latticeGrid:shouldBeginResizingColumnAtIndex:"
};
inline constexpr std::string_view latticeGridShouldCollapseSectionAtIndex {
    "latticeGrid:shouldCollapseSectionAtIndex:"
};
inline constexpr std::string_view latticeGridShouldDeselectCellAtCoord { "latticeGrid:shouldDeselectCellAtCoord:" };
inline constexpr std::string_view latticeGridShouldDeselectRow { "latticeGrid:shouldDeselectRow:" };
inline constexpr std::string_view latticeGridShouldExpandSectionAtIndex { "latticeGrid:shouldExpandSectionAtIndex:" };
inline constexpr std::string_view latticeGridShouldSelectCellAtCoord { "latticeGrid:shouldSelectCellAtCoord:" };
inline constexpr std::string_view latticeGridShouldSelectRow { "latticeGrid:shouldSelectRow:" };
inline constexpr std::string_view latticeGridStyleForColAtIndex { "latticeGrid:styleForColAtIndex:" };
// A horizontal line is named by index and section, three arguments in all; the vertical one below
// takes an index alone, two in all.
inline constexpr std::string_view latticeGridStyleForHorizontalGridLineAtIndexInSection {
    "latticeGrid:styleForHorizontalGridLineAtIndex:inSection:"
};
// The row is passed as two arguments, index and section, whereas names such as didSelectRow: pass
// it as one.
inline constexpr std::string_view latticeGridStyleForRowAtIndexInSection {
    "latticeGrid:styleForRowAtIndex:inSection:"
};
inline constexpr std::string_view latticeGridStyleForSectionHeaderAtIndex {
    "latticeGrid:styleForSectionHeaderAtIndex:"
};
inline constexpr std::string_view latticeGridStyleForVerticalGridLineAtIndex {
    "latticeGrid:styleForVerticalGridLineAtIndex:"
};
// Frozen and ordinary headers have separate names, for titles here and for views below. The view
// forms take a third argument, the frame.
inline constexpr std::string_view latticeGridTitleForFrozenHeaderInSection {
    "latticeGrid:titleForFrozenHeaderInSection:"
};
inline constexpr std::string_view latticeGridTitleForHeaderInSection { "latticeGrid:titleForHeaderInSection:" };
inline constexpr std::string_view latticeGridViewForFrozenHeaderInSectionInFrame {
    "latticeGrid:viewForFrozenHeaderInSection:inFrame:"
};
inline constexpr std::string_view latticeGridViewForHeaderInSectionInFrame {
    "latticeGrid:viewForHeaderInSection:inFrame:"
};
// Four arguments, with the current width before the target width. Both are widths, so swapping
// them would go unnoticed by the type system.
inline constexpr std::string_view latticeGridWidthForResizingColAtIndexWithCurrentWidthTargetWidth {
    "latticeGrid:widthForResizingColAtIndex:withCurrentWidth:targetWidth:"
};
inline constexpr std::string_view latticeGridWillBeginEditingAutoCell { "latticeGrid:willBeginEditingAutoCell:" };
inline constexpr std::string_view latticeGridWillBeginResizingColumnAtIndex {
    "latticeGrid:willBeginResizingColumnAtIndex:"
};
inline constexpr std::string_view latticeGridWillCollapseSectionAtIndex { "latticeGrid:willCollapseSectionAtIndex:" };
// Differs from willBeginEditingAutoCell: in one word only; they are two different operations, and
// one cannot stand in for the other.
inline constexpr std::string_view latticeGridWillCommenceEditingAutoCell { "latticeGrid:willCommenceEditingAutoCell:" };
inline constexpr std::string_view latticeGridWillDeselectCellAtCoord { "latticeGrid:willDeselectCellAtCoord:" };
inline constexpr std::string_view latticeGridWillDeselectRow { "latticeGrid:willDeselectRow:" };
inline constexpr std::string_view latticeGridWillEndReorderingColumnAtIndex {
    "latticeGrid:willEndReorderingColumnAtIndex:"
};
inline constexpr std::string_view latticeGridWillEndReorderingRow { "latticeGrid:willEndReorderingRow:" };
inline constexpr std::string_view latticeGridWillEndResizingColumnAtIndexFromWidthToWidth {
    "latticeGrid:willEndResizingColumnAtIndex:fromWidth:toWidth:"
};
inline constexpr std::string_view latticeGridWillExpandSectionAtIndex { "latticeGrid:willExpandSectionAtIndex:" };
// The only resizing name with a fifth argument, the x centre after the two widths.
inline constexpr std::string_view latticeGridWillResizeColumnAtIndexFromWidthToWidthWithXCenter {
    "latticeGrid:willResizeColumnAtIndex:fromWidth:toWidth:withXCenter:"
};
inline constexpr std::string_view latticeGridWillSelectCellAtCoord { "latticeGrid:willSelectCellAtCoord:" };
inline constexpr std::string_view latticeGridWillSelectRow { "latticeGrid:willSelectRow:" };
// Does not start with latticeGrid: because the grid is its sole argument, as in
// didFinishLayingOutLatticeGrid: at the top.
inline constexpr std::string_view numberOfSectionsInLatticeGrid { "numberOfSectionsInLatticeGrid:" };

// The scroll view's callbacks, passed on to a delegate that answers them, and its zoom question.
inline constexpr std::string_view scrollViewDidEndDecelerating { "scrollViewDidEndDecelerating:" };
// Carries a second argument, unlike scrollViewDidEndDecelerating: above, so the text has a colon
// in the middle as well as at the end.
inline constexpr std::string_view scrollViewDidEndDraggingWillDecelerate { "scrollViewDidEndDragging:willDecelerate:" };
inline constexpr std::string_view scrollViewDidEndScrollingAnimation { "scrollViewDidEndScrollingAnimation:" };
inline constexpr std::string_view scrollViewDidScroll { "scrollViewDidScroll:" };
inline constexpr std::string_view scrollViewDidScrollToTop { "scrollViewDidScrollToTop:" };
inline constexpr std::string_view scrollViewShouldScrollToTop { "scrollViewShouldScrollToTop:" };
inline constexpr std::string_view scrollViewWillBeginDecelerating { "scrollViewWillBeginDecelerating:" };
inline constexpr std::string_view scrollViewWillBeginDragging { "scrollViewWillBeginDragging:" };
// These names match UIScrollViewDelegate's methods, so their spelling is fixed by UIKit and not by
// the grid.
inline constexpr std::string_view scrollViewWillEndDraggingWithVelocityTargetContentOffset {
    "scrollViewWillEndDragging:withVelocity:targetContentOffset:"
};
inline constexpr std::string_view viewForZoomingInScrollView { "viewForZoomingInScrollView:" };
inline constexpr std::string_view scrollViewWillBeginZoomingWithView { "scrollViewWillBeginZooming:withView:" };
inline constexpr std::string_view scrollViewDidZoom { "scrollViewDidZoom:" };
// Three arguments: the scroll view, the zoomed view and the final scale.
inline constexpr std::string_view scrollViewDidEndZoomingWithViewAtScale {
    "scrollViewDidEndZooming:withView:atScale:"
};

} // namespace LGridSelector
