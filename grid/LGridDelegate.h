/*
 * Supplies a do-nothing answer for each operation, so that a client overrides just those it cares
 * about. Overriding is not enough by itself: the selector query here answers false, so a client
 * must also override that and name what it implements. The questions about selecting, expanding,
 * editing and resizing permit by default, while the drag question permits nothing. Calls that
 * return void are news, and can influence the grid only through the objects passed to them.
 */
#pragma once

#include "grid/GridForward.h"
#include "grid/LGridRow.h"
#include "uikit/UIScrollView.h"

#include <optional>
#include <string_view>

// Declarations suffice because these types appear here only inside Ref; a client that creates or
// reads one must include its header.
class LGridSectionHeaderStyle;
class LGridTextInputCell;
class UIImage;

// What a grid asks of and tells its client about looks and actions. Every operation is
// optional: the grid calls one only when respondsToSelector answers true for its selector name,
// the constant of LGridSelector named as the operation (LGridSelector::latticeGridStyleForColAtIndex
// for "latticeGrid:styleForColAtIndex:"; the scroll-view callbacks by their own names,
// "scrollViewDidScroll:"). The style questions are probed once, when the delegate is set.
// A nullptr style answer stands for an empty style. Main thread only.
class LGridDelegate : public UIScrollViewDelegate {
public:
    // An override must compare the text of the name and not keep the view, which does not own its
    // characters. Since the style names are asked about once, the answers for them must be settled
    // before the delegate is set; a later change of mind goes unnoticed.
    virtual bool respondsToSelector(std::string_view /*selector*/) const { return false; }

    // Styles.
    virtual Ref<LGridColRowStyle> latticeGridStyleForRowAtIndexInSection(const Ref<LatticeGrid>&, int32_t, int32_t)
    {
        return nullptr;
    }
    virtual Ref<LGridColRowStyle> latticeGridStyleForColAtIndex(const Ref<LatticeGrid>&, int32_t) { return nullptr; }
    // The answer is given by altering the style object in place: the reference is const, so it
    // cannot be pointed at another style, but the style behind it can be changed.
    virtual void latticeGridAlterStyleBeforeApplyingToCellAtCoord(
        const Ref<LatticeGrid>&, const Ref<LGridCellStyle>&, const Ref<LGridCoord>&)
    {
    }
    virtual Ref<LGridLineStyle> latticeGridStyleForHorizontalGridLineAtIndexInSection(
        const Ref<LatticeGrid>&, int32_t, int32_t)
    {
        // Both integers have the same type, so the compiler cannot catch a swap: by the
        // operation's name the line index comes first and the section second.
        return nullptr;
    }
    virtual Ref<LGridLineStyle> latticeGridStyleForVerticalGridLineAtIndex(const Ref<LatticeGrid>&, int32_t)
    {
        return nullptr;
    }
    virtual Ref<LGridSectionHeaderStyle> latticeGridStyleForSectionHeaderAtIndex(const Ref<LatticeGrid>&, int32_t)
    {
        return nullptr;
    }

    // Layout and sections.
    virtual void didFinishLayingOutLatticeGrid(const Ref<LatticeGrid>&) { }
    // Section indexes are unsigned here but signed in the style questions. An override with the
    // wrong integer type would merely hide this function and never be called through the base, so
    // mark overrides with the override keyword.
    virtual bool latticeGridShouldExpandSectionAtIndex(const Ref<LatticeGrid>&, uint32_t) { return true; }
    virtual void latticeGridWillExpandSectionAtIndex(const Ref<LatticeGrid>&, uint32_t) { }
    virtual void latticeGridDidExpandSectionAtIndex(const Ref<LatticeGrid>&, uint32_t) { }
    virtual bool latticeGridShouldCollapseSectionAtIndex(const Ref<LatticeGrid>&, uint32_t) { return true; }
    virtual void latticeGridWillCollapseSectionAtIndex(const Ref<LatticeGrid>&, uint32_t) { }
    virtual void latticeGridDidCollapseSectionAtIndex(const Ref<LatticeGrid>&, uint32_t) { }

    // Cell selection.
    virtual bool latticeGridShouldSelectCellAtCoord(const Ref<LatticeGrid>&, const Ref<LGridCoord>&) { return true; }
    // The coordinate comes as a shared object, not a value. LGridEdit copies the one it is given
    // before storing it, and a client keeping one beyond the call should do likewise.
    virtual void latticeGridWillSelectCellAtCoord(const Ref<LatticeGrid>&, const Ref<LGridCoord>&) { }
    virtual void latticeGridDidSelectCellAtCoord(const Ref<LatticeGrid>&, const Ref<LGridCoord>&) { }
    virtual bool latticeGridShouldDeselectCellAtCoord(const Ref<LatticeGrid>&, const Ref<LGridCoord>&) { return true; }
    virtual void latticeGridWillDeselectCellAtCoord(const Ref<LatticeGrid>&, const Ref<LGridCoord>&) { }
    virtual void latticeGridDidDeselectCellAtCoord(const Ref<LatticeGrid>&, const Ref<LGridCoord>&) { }

    // Row selection.
    virtual bool latticeGridShouldSelectRow(const Ref<LatticeGrid>&, LGridRow) { return true; }
    virtual void latticeGridWillSelectRow(const Ref<LatticeGrid>&, LGridRow) { }
    virtual void latticeGridDidSelectRow(const Ref<LatticeGrid>&, LGridRow) { }
    virtual bool latticeGridShouldDeselectRow(const Ref<LatticeGrid>&, LGridRow) { return true; }
    virtual void latticeGridWillDeselectRow(const Ref<LatticeGrid>&, LGridRow) { }
    virtual void latticeGridDidDeselectRow(const Ref<LatticeGrid>&, LGridRow) { }

    // Taps.
    virtual bool latticeGridCellCanRespondToDoubleTap(const Ref<LatticeGrid>&, const Ref<LGridCell>&) { return true; }
    // The final flag is true for a double tap, so one function receives both kinds.
    virtual void latticeGridDidTapCellAtCoordIsDoubleTap(const Ref<LatticeGrid>&, const Ref<LGridCoord>&, bool) { }

    // Reordering: the grid checks that these are implemented when drags are permitted.
    virtual int32_t latticeGridPermittedDragDirectionForCellAtCoord(const Ref<LatticeGrid>&, const Ref<LGridCoord>&)
    {
        // The answer is a set of bits, 1 for columns and 2 for rows, so 1 | 2 = 3 allows both.
        // Zero allows neither: a client that claims this selector without overriding the function
        // forbids dragging.
        return 0;
    }
    virtual void latticeGridColAtIndexHasBeenSwitchedWithColAtIndex(const Ref<LatticeGrid>&, int32_t, int32_t) { }
    // Rows are passed by value and name places, so a client holding its data by row must exchange
    // the two entries here to stay in step with the grid.
    virtual void latticeGridRowHasBeenSwitchedWithRow(const Ref<LatticeGrid>&, LGridRow, LGridRow) { }
    virtual void latticeGridWillEndReorderingColumnAtIndex(const Ref<LatticeGrid>&, uint32_t) { }
    virtual void latticeGridDidEndReorderingColumnAtIndex(const Ref<LatticeGrid>&, uint32_t) { }
    virtual void latticeGridWillEndReorderingRow(const Ref<LatticeGrid>&, LGridRow) { }
    virtual void latticeGridDidEndReorderingRow(const Ref<LatticeGrid>&, LGridRow) { }
    virtual Ref<UIImage> latticeGridArrowImageForOrientationForCellAtCoord(
        const Ref<LatticeGrid>&, int32_t, const Ref<LGridCoord>&)
    {
        return nullptr;
    }
    virtual CGPoint latticeGridOffsetForArrowImageWithOrientationForCellAtCoord(
        const Ref<LatticeGrid>&, int32_t, const Ref<LGridCoord>&)
    {
        return CGPointZero;
    }

    // Editing of text cells.
    virtual bool latticeGridShouldBeginEditingAutoCell(const Ref<LatticeGrid>&, const Ref<LGridTextInputCell>&)
    {
        return true;
    }
    virtual void latticeGridWillBeginEditingAutoCell(const Ref<LatticeGrid>&, const Ref<LGridTextInputCell>&) { }
    virtual void latticeGridWillCommenceEditingAutoCell(const Ref<LatticeGrid>&, const Ref<LGridTextInputCell>&) { }
    virtual void latticeGridDidFinishEditingAutoCell(const Ref<LatticeGrid>&, const Ref<LGridTextInputCell>&) { }

    // Two-finger column resizing. A width answer of nullopt keeps the target width.
    virtual bool latticeGridShouldBeginResizingColumnAtIndex(const Ref<LatticeGrid>&, uint32_t) { return true; }
    virtual void latticeGridWillBeginResizingColumnAtIndex(const Ref<LatticeGrid>&, uint32_t) { }
    // The three floats are, in order, the old width, the new width and the horizontal centre.
    // Nothing is returned, so a client that wants another width gives it in the width question
    // below.
    virtual void latticeGridWillResizeColumnAtIndexFromWidthToWidthWithXCenter(
        const Ref<LatticeGrid>&, uint32_t, float, float, float)
    {
    }
    virtual std::optional<float> latticeGridWidthForResizingColAtIndexWithCurrentWidthTargetWidth(
        const Ref<LatticeGrid>&, uint32_t, float, float)
    {
        // The optional separates having no opinion from a real width: with a current width of 80
        // and a target of 95, nullopt lets 95 stand and 90 asks for 90, while 0 would be an
        // answer, not a refusal.
        return std::nullopt;
    }
    virtual void latticeGridDidResizeColumnAtIndexFromWidthToWidth(const Ref<LatticeGrid>&, uint32_t, float, float) { }
    virtual void latticeGridWillEndResizingColumnAtIndexFromWidthToWidth(
        const Ref<LatticeGrid>&, uint32_t, float, float)
    {
    }
    virtual void latticeGridDidEndResizingColumnAtIndexFromWidthToWidth(const Ref<LatticeGrid>&, uint32_t, float, float)
    {
    }
};
