#pragma once

#include "foundation/Ref.h"
#include "graphics/CGGeometry.h"
#include "grid/GridForward.h"
#include "grid/LGridInteractionHost.h"
#include "grid/LGridRow.h"

#include <cstdint>
#include <functional>
#include <vector>

class UIGestureRecognizer;
class UIView;
class UIImage;
class UILongPressGestureRecognizer;
class LGridViewTinter;

// What a line drag needs of its grid, and all it reaches of it: the grid's window and the
// geometry of its lines, their cells, the moves of cells under the finger, the long press, the
// tint and arrows, and the client's delegate. `LatticeGrid` implements it and hands it to its
// `LGridLineDrag`.
//
// Main thread only.
class LGridLineDragHost : public LGridInteractionHost {
public:
    // The long press, the panes, the tint and the arrows.
    virtual const Ref<UILongPressGestureRecognizer>& holdToReorder() const = 0;
    virtual bool handleGestureTypeWithGesture(int32_t type, const Ref<UIGestureRecognizer>& recognizer) = 0;
    virtual void cancelGestures() = 0;
    virtual int32_t defaultPermittedDragDirection() const = 0;
    virtual const Ref<LGridLayer>& liquidLayer() const = 0;
    virtual const Ref<LGridViewTinter>& tinter() const = 0;
    virtual const Ref<UIImage>& defaultArrowImage() const = 0;
    virtual void showFrozenShade(bool show) = 0;

    // Other interactions.
    virtual void cancelEditing() = 0;
    virtual bool aSectionIsCollapsing() const = 0;
    virtual bool reloadingGrid() const = 0;
    virtual Ref<LGridCoord> selectedGridCoord() const = 0;
    virtual void updateSelectedCellGridCoordsForRowSwitchingWithRow(LGridRow a, LGridRow b) = 0;

    // The view and its offset.
    virtual CGRect viewFrame() const = 0;
    virtual CGPoint contentOffset() const = 0;
    virtual CGPoint lastContentOffset() const = 0;
    virtual void setContentOffsetAnimatedBoundedByContentSize(CGPoint offset, bool animated, bool bounded) = 0;

    // The window.
    virtual std::vector<int32_t> visibleColumnIndexes() const = 0;
    virtual std::vector<LGridRow> visibleRowsPrivate(bool isPrivate) = 0;
    virtual LGridRow firstVisibleRow() const = 0;
    virtual LGridRow lastVisibleRow() const = 0;
    virtual int32_t firstVisibleColumnIndex() const = 0;
    virtual LGridRow firstVisibleNonFrozenRow() = 0;
    virtual int32_t firstVisibleNonFrozenColumnIndex() const = 0;
    virtual uint32_t innerNumberOfFrozenColumns() const = 0;
    virtual LGridRow lastFrozenRow() = 0;
    // Grows the window at its far edge until it holds `row`, or no row is left to add.
    virtual void growWindowDownToRow(LGridRow row) = 0;
    virtual void tidyRowAndColEdges() = 0;
    virtual void reloadInternal(bool internal) = 0;
    // A layout pass is to run on the next turn of the run loop.
    virtual void requestLayoutPass() = 0;

    // The lines.
    virtual int32_t numberOfSections() = 0;
    virtual uint32_t numberOfRowsForSection(int32_t section) = 0;
    virtual bool sectionIsValidWithIndex(uint32_t index) = 0;
    virtual LGridRow lastRow() = 0;
    virtual LGridRow findRowAfterRow(LGridRow row) = 0;
    virtual LGridRow findRowAfterRowIgnoringCollapsedSections(LGridRow row, bool ignoring) = 0;
    virtual LGridRow findRowBeforeRowIgnoringCollapsedSections(LGridRow row, bool ignoring) = 0;
    virtual float rowStyleSizeForRow(LGridRow row) = 0;
    virtual float colStyleSizeForColIndex(int32_t column) = 0;
    virtual float widthOfLeftBorder() const = 0;
    virtual float headerHeightOfSection(int32_t section) = 0;
    virtual float totalHeightOfSectionHeadersFromSectionIndexToSectionIndex(int32_t from, int32_t to) = 0;

    // The cells.
    virtual Ref<LGridCell> loadAndRetrieveCellAtColAtRow(int32_t column, LGridRow row) = 0;
    virtual Ref<LGridCell> safelyRetrieveCellAtColAtRow(int32_t column, LGridRow row) = 0;
    virtual Ref<LGridCell> visibleCellAtColAndRowPrivate(int32_t column, LGridRow row, bool isPrivate) = 0;
    virtual Ref<LGridCell> visibleCellAtCoord(const Ref<LGridCoord>& coord) = 0;

    // Moves of cells.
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

protected:
    ~LGridLineDragHost() = default;
};
