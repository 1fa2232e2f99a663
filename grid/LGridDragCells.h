#pragma once

#include "foundation/Ref.h"
#include "graphics/CGGeometry.h"
#include "grid/GridForward.h"
#include "grid/LGridRow.h"

#include <cstdint>
#include <functional>

// What a line drag needs of its grid's cells: the cells of the window and the sections that
// keep them, the moves of cells and headers under the finger and into their new places, and the
// selection, which follows the rows that switch places. `LatticeGrid` implements it.
//
// Main thread only.
class LGridDragCells {
public:
    // The cells.
    virtual Ref<LGridCell> loadAndRetrieveCellAtColAtRow(int32_t column, LGridRow row) = 0;
    virtual Ref<LGridCell> safelyRetrieveCellAtColAtRow(int32_t column, LGridRow row) = 0;
    virtual Ref<LGridCell> visibleCellAtColAndRowPrivate(int32_t column, LGridRow row, bool isPrivate) = 0;
    virtual Ref<LGridCell> visibleCellAtCoord(const Ref<LGridCoord>& coord) = 0;
    // The cell loaded at (column, row), never asked of the client: nil when there is none.
    virtual Ref<LGridCell> loadedCellAtColAtRow(int32_t column, LGridRow row) = 0;
    // The section object of `index`, made if need be; nil for no such section.
    virtual Ref<LGridSection> sectionAtIndex(int32_t index) = 0;

    // Moves.
    virtual void dragRowToPositionFromCurrentState(LGridRow row, float y, bool fromCurrentState) = 0;
    virtual void dragColToPositionFromCurrentState(int32_t column, float x, bool fromCurrentState) = 0;
    virtual void animateGridElementToPositionInFrontFromCurrentState(
        const Ref<LGridCell>& cell, CGPoint position, bool inFront, bool fromCurrentState)
        = 0;
    virtual void animateGridElementToPositionInFrontFromCurrentState(
        const Ref<LGridCompositeSectionHeader>& header, CGPoint position, bool inFront, bool fromCurrentState)
        = 0;
    virtual void executeDragAnimationFromCurrentStateWithBlock(
        bool fromCurrentState, const std::function<void()>& block)
        = 0;
    // Moves column `target`'s cells to `originX` in every section, exchanging them with the
    // dragged column's, and moves the selection with the cells.
    virtual void switchDraggingColWithColAtIndexWithNewOriginOfColToSwitchWithFromCurrentState(
        int32_t target, float originX, bool fromCurrentState)
        = 0;

    // The selection.
    virtual Ref<LGridCoord> selectedGridCoord() const = 0;
    virtual void updateSelectedCellGridCoordsForRowSwitchingWithRow(LGridRow a, LGridRow b) = 0;

protected:
    ~LGridDragCells() = default;
};
