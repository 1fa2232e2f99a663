/*
 * Gives a grid's client a full set of callbacks with harmless bodies, so that a subclass overrides
 * only what it needs. An override takes effect only together with respondsToSelector, which
 * decides whether the grid makes the call. Permission questions default to true, requests for a
 * style or size default to null or nullopt, and notifications do nothing. Most user actions are
 * split into a question, a notice before the change and a notice after it, with the subject passed
 * as a section index, coordinate, row or column.
 */
#pragma once

#include "foundation/FoundationForward.h"
#include "uikit/UIScrollView.h"

#include <cstdint>
#include <optional>
#include <string_view>

// Forward declarations are enough here, since these types appear only inside Ref parameters and
// results. An implementer that reads their members has to include their headers.
class LDataGridCell;
class LDataGridCellStyle;
class LDataGridColumn;
class LDataGridCoord;
class LDataGridLineStyle;
class LDataGridRow;
class LDataGridSectionHeaderStyle;
class LatticeDataGrid;

// What a data grid asks of and tells its client about looks and actions, in terms of columns,
// rows and coordinates of the user's sections. Every operation is optional: the grid calls one
// only when respondsToSelector answers true for its selector name (given beside each; its
// constant in LDataGridSelector is named as the operation; the scroll-view callbacks by their
// own names, "scrollViewDidScroll:"). Main thread only.
class LDataGridDelegate : public UIScrollViewDelegate {
public:
    // The default turns down every name, so a subclass that overrides a callback must also answer
    // true here for its selector. The name to match is the colon form, not the C++ one: overriding
    // latticeDataGridShouldSelectRow calls for "latticeDataGrid:shouldSelectRow:".
    virtual bool respondsToSelector(std::string_view /*selector*/) const { return false; }

    // "latticeDataGrid:heightForRowAtIndex:inSection:" — nullopt keeps the default height.
    virtual std::optional<float> latticeDataGridHeightForRowAtIndexInSection(
        const Ref<LatticeDataGrid>&, int32_t, int32_t)
    {
        // An empty optional is distinct from 0.0f, which would be a height in its own right.
        return std::nullopt;
    }
    // "latticeDataGrid:alterStyle:beforeApplyingToCellAtCoordinate:"
    virtual void latticeDataGridAlterStyleBeforeApplyingToCellAtCoordinate(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridCellStyle>&, const Ref<LDataGridCoord>&)
    {
    }
    // "latticeDataGrid:styleForHorizontalGridLineAtIndex:inSection:"
    virtual Ref<LDataGridLineStyle> latticeDataGridStyleForHorizontalGridLineAtIndexInSection(
        const Ref<LatticeDataGrid>&, int32_t, int32_t)
    {
        // Null means that the delegate offers no style for this line.
        return nullptr;
    }
    // "latticeDataGrid:styleForVerticalGridLineAtIndex:"
    virtual Ref<LDataGridLineStyle> latticeDataGridStyleForVerticalGridLineAtIndex(const Ref<LatticeDataGrid>&, int32_t)
    {
        // Vertical lines are identified by index alone, with no section, so one answer serves the
        // line across sections.
        return nullptr;
    }
    // "latticeDataGrid:styleForSectionHeaderAtIndex:"
    virtual Ref<LDataGridSectionHeaderStyle> latticeDataGridStyleForSectionHeaderAtIndex(
        const Ref<LatticeDataGrid>&, int32_t)
    {
        // The section is a signed int32_t here but a uint32_t in the expand and collapse callbacks
        // below. An override must match the exact type, or it declares a separate function that
        // the grid never reaches.
        return nullptr;
    }
    // "didFinishLayingOutLatticeDataGrid:"
    virtual void didFinishLayingOutLatticeDataGrid(const Ref<LatticeDataGrid>&) { }

    // Sections: "latticeDataGrid:shouldExpandSectionAtIndex:" and the will/did, expand/collapse
    // forms of the same shape.
    virtual bool latticeDataGridShouldExpandSectionAtIndex(const Ref<LatticeDataGrid>&, uint32_t) { return true; }
    virtual void latticeDataGridWillExpandSectionAtIndex(const Ref<LatticeDataGrid>&, uint32_t) { }
    virtual void latticeDataGridDidExpandSectionAtIndex(const Ref<LatticeDataGrid>&, uint32_t) { }
    // Asked separately from expanding, so a delegate that wants a section fixed in both states has
    // to override both questions.
    virtual bool latticeDataGridShouldCollapseSectionAtIndex(const Ref<LatticeDataGrid>&, uint32_t) { return true; }
    virtual void latticeDataGridWillCollapseSectionAtIndex(const Ref<LatticeDataGrid>&, uint32_t) { }
    virtual void latticeDataGridDidCollapseSectionAtIndex(const Ref<LatticeDataGrid>&, uint32_t) { }

    // Cells: "latticeDataGrid:shouldSelectCellAtCoordinate:" and so on.
    virtual bool latticeDataGridShouldSelectCellAtCoordinate(const Ref<LatticeDataGrid>&, const Ref<LDataGridCoord>&)
    {
        // Permission is the default, so a delegate that reports this selector without overriding
        // the method still lets the selection go ahead.
        return true;
    }
    virtual void latticeDataGridWillSelectCellAtCoordinate(const Ref<LatticeDataGrid>&, const Ref<LDataGridCoord>&) { }
    virtual void latticeDataGridDidSelectCellAtCoordinate(const Ref<LatticeDataGrid>&, const Ref<LDataGridCoord>&) { }
    // Deselection has its own question; refusing selection says nothing about whether a selected
    // cell may be deselected.
    virtual bool latticeDataGridShouldDeselectCellAtCoordinate(const Ref<LatticeDataGrid>&, const Ref<LDataGridCoord>&)
    {
        return true;
    }
    virtual void latticeDataGridWillDeselectCellAtCoordinate(const Ref<LatticeDataGrid>&, const Ref<LDataGridCoord>&) {
    }
    virtual void latticeDataGridDidDeselectCellAtCoordinate(const Ref<LatticeDataGrid>&, const Ref<LDataGridCoord>&) { }
    virtual bool latticeDataGridShouldBeginEditingCellAtCoordinate(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridCoord>&)
    {
        // True lets editing begin; an override that returns false for some coordinates makes just
        // those cells read-only to the user.
        return true;
    }
    virtual void latticeDataGridWillBeginEditingCellAtCoordinate(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridCoord>&)
    {
    }
    // The arguments carry only the grid and the coordinate, so they don't tell whether the edit
    // changed the value.
    virtual void latticeDataGridDidFinishEditingCellAtCoordinate(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridCoord>&)
    {
    }
    // "latticeDataGrid:didTapCellAtCoordinate:isDoubleTap:"
    virtual void latticeDataGridDidTapCellAtCoordinateIsDoubleTap(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridCoord>&, bool)
    {
    }
    // "latticeDataGrid:cellCanRespondToDoubleTap:"
    virtual bool latticeDataGridCellCanRespondToDoubleTap(const Ref<LatticeDataGrid>&, const Ref<LDataGridCell>&)
    {
        // This question passes the cell itself instead of a coordinate. An override that asks the
        // cell for its coordinate must be ready for null, which header cells answer.
        return true;
    }

    // Rows: "latticeDataGrid:shouldSelectRow:" and so on.
    virtual bool latticeDataGridShouldSelectRow(const Ref<LatticeDataGrid>&, const Ref<LDataGridRow>&) { return true; }
    virtual void latticeDataGridWillSelectRow(const Ref<LatticeDataGrid>&, const Ref<LDataGridRow>&) { }
    virtual void latticeDataGridDidSelectRow(const Ref<LatticeDataGrid>&, const Ref<LDataGridRow>&) { }
    virtual bool latticeDataGridShouldDeselectRow(const Ref<LatticeDataGrid>&, const Ref<LDataGridRow>&)
    {
        // Row callbacks are separate from the cell ones and have selectors of their own, so a rule
        // for both rows and cells must be written in both sets.
        return true;
    }
    virtual void latticeDataGridWillDeselectRow(const Ref<LatticeDataGrid>&, const Ref<LDataGridRow>&) { }
    virtual void latticeDataGridDidDeselectRow(const Ref<LatticeDataGrid>&, const Ref<LDataGridRow>&) { }

    // Column resizing: "latticeDataGrid:didResizeColumn:fromWidth:toWidth:",
    // "latticeDataGrid:widthForResizingColumn:withCurrentWidth:targetWidth:" (nullopt lets the
    // target stand), "latticeDataGrid:willEndResizingColumn:fromWidth:toWidth:",
    // "latticeDataGrid:didEndResizingColumn:fromWidth:toWidth:".
    virtual void latticeDataGridDidResizeColumnFromWidthToWidth(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridColumn>&, float, float)
    {
    }
    // The two floats are the current width and then the target width, in the order of the
    // selector.
    virtual std::optional<float> latticeDataGridWidthForResizingColumnWithCurrentWidthTargetWidth(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridColumn>&, float, float)
    {
        // With a current width of 100 and a target of 140, nullopt leaves 140, while an override
        // could return 120 to hold the column back.
        return std::nullopt;
    }
    virtual void latticeDataGridWillEndResizingColumnFromWidthToWidth(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridColumn>&, float, float)
    {
    }
    virtual void latticeDataGridDidEndResizingColumnFromWidthToWidth(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridColumn>&, float, float)
    {
    }

    // Reordering: "latticeDataGrid:permittedDragDirectionForCellAtCoordinate:" (bit 1 sideways,
    // bit 2 up and down), "latticeDataGrid:didReorderColumn:withColumn:",
    // "latticeDataGrid:willEndReorderingColumn:", "latticeDataGrid:didEndReorderingColumn:",
    // "latticeDataGrid:didReorderRow:withRow:", "latticeDataGrid:willEndReorderingRow:",
    // "latticeDataGrid:didEndReorderingRow:".
    virtual int32_t latticeDataGridPermittedDragDirectionForCellAtCoordinate(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridCoord>&)
    {
        // Neither direction bit is set, so unlike the permission questions this default allows no
        // dragging. An override sets both bits to permit both directions.
        return 0;
    }
    // Both arguments have the same type, so only their order tells them apart: the reordered
    // column first, then the one it was reordered with.
    virtual void latticeDataGridDidReorderColumnWithColumn(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridColumn>&, const Ref<LDataGridColumn>&)
    {
    }
    virtual void latticeDataGridWillEndReorderingColumn(const Ref<LatticeDataGrid>&, const Ref<LDataGridColumn>&) { }
    virtual void latticeDataGridDidEndReorderingColumn(const Ref<LatticeDataGrid>&, const Ref<LDataGridColumn>&) { }
    // The argument order is that of the column form: the reordered row first, then its
    // counterpart.
    virtual void latticeDataGridDidReorderRowWithRow(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridRow>&, const Ref<LDataGridRow>&)
    {
    }
    virtual void latticeDataGridWillEndReorderingRow(const Ref<LatticeDataGrid>&, const Ref<LDataGridRow>&) { }
    virtual void latticeDataGridDidEndReorderingRow(const Ref<LatticeDataGrid>&, const Ref<LDataGridRow>&) { }

    // Sorting, sent by a column around a change of its order:
    // "latticeDataGrid:willChangeSortOrderForColumn:to:" with the new order and
    // "latticeDataGrid:didChangeSortOrderForColumn:from:" with the old one.
    virtual void latticeDataGridWillChangeSortOrderForColumnTo(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridColumn>&, int32_t)
    {
    }
    // The order passed here has the opposite sense to the one in the preceding callback. For a
    // change from 1 to 2, that call receives 2 and this one receives 1.
    virtual void latticeDataGridDidChangeSortOrderForColumnFrom(
        const Ref<LatticeDataGrid>&, const Ref<LDataGridColumn>&, int32_t)
    {
    }
};
