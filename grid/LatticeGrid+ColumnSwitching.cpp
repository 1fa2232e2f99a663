// Column switching of a drag: the held column changes places with the neighbour it passes,
// and the grid scrolls to reveal the column beyond.

#include "grid/LatticeGrid.h"

#include "grid/LGridCell.h"
#include "grid/LGridCoord.h"
#include "grid/LGridCoordMutable.h"
#include "grid/LGridDataSourceDelegateManager.h"
#include "grid/LGridDelegate.h"
#include "grid/LGridLayer.h"
#include "grid/LGridSelector.h"

void LatticeGrid::switchColsIfNeeded()
{
    auto protectedThis = protectedGrid();
    int32_t dragged = m_draggingIndex->column();
    LGridRow reference = firstVisibleRow();
    auto draggedCell = loadAndRetrieveCellAtColAtRow(dragged, reference);
    if (!draggedCell)
        return;
    float left = draggedCell->frame().origin.x;
    float right = left + draggedCell->frame().size.width;
    int32_t last = m_dataSourceDelegateManager->totalNumberOfColumnsInGrid() - 1;
    auto previousCell = dragged != 0 ? safelyRetrieveCellAtColAtRow(dragged - 1, reference) : nullptr;
    auto nextCell = dragged != last ? safelyRetrieveCellAtColAtRow(dragged + 1, reference) : nullptr;
    auto delegate = this->delegate();
    auto tellSwitch = [&](int32_t from, int32_t to) {
        if (delegate && delegate->respondsToSelector(LGridSelector::latticeGridColAtIndexHasBeenSwitchedWithColAtIndex))
            delegate->latticeGridColAtIndexHasBeenSwitchedWithColAtIndex(protectedThis, from, to);
    };
    if (previousCell && left < previousCell->center().x) {
        if (previousCell->horizontallyFrozen())
            return;
        switchDraggingColWithStaticColFromCurrentState(dragged - 1, true);
        tellSwitch(dragged, dragged - 1);
        m_draggingIndex->setColumn(dragged - 1);
        int32_t column = m_draggingIndex->column();
        if (static_cast<uint32_t>(column) > m_innerNumberOfFrozenColumns) {
            auto leftCell = safelyRetrieveCellAtColAtRow(column - 1, reference);
            if (leftCell && leftCell->owningContentPane()) {
                float a = leftCell->owningContentPane()->convertPointToView(leftCell->frame().origin, protectedThis).x;
                float boundary = widthOfLeftBorder();
                if (m_innerNumberOfFrozenColumns > 0) {
                    if (auto frozen = loadAndRetrieveCellAtColAtRow(
                            static_cast<int32_t>(m_innerNumberOfFrozenColumns) - 1, reference))
                        boundary = frozen->frame().origin.x + frozen->frame().size.width;
                }
                if (a < boundary) {
                    CGPoint offset = contentOffset();
                    setContentOffsetAnimatedBoundedByContentSize(
                        CGPointMake(offset.x - (boundary - a), offset.y), true, true);
                }
            }
        }
        return;
    }
    if (nextCell && nextCell->center().x < right && !nextCell->horizontallyFrozen()) {
        switchDraggingColWithStaticColFromCurrentState(dragged + 1, true);
        tellSwitch(dragged, dragged + 1);
        m_draggingIndex->setColumn(dragged + 1);
        int32_t column = m_draggingIndex->column();
        if (column < last) {
            auto rightCell = safelyRetrieveCellAtColAtRow(column + 1, reference);
            if (rightCell && rightCell->owningContentPane()) {
                CGRect f = rightCell->frame();
                float a = rightCell->owningContentPane()
                              ->convertPointToView(CGPointMake(f.origin.x + f.size.width, f.origin.y), protectedThis)
                              .x;
                float edge = frame().origin.x + frame().size.width;
                if (edge < a) {
                    CGPoint offset = contentOffset();
                    setContentOffsetAnimatedBoundedByContentSize(
                        CGPointMake(offset.x + (a - edge), offset.y), true, true);
                }
            }
        }
    }
}

void LatticeGrid::switchDraggingColWithStaticColFromCurrentState(int32_t staticColumn, bool fromCurrentState)
{
    int32_t dragged = m_draggingIndex->column();
    LGridRow reference = firstVisibleRow();
    auto draggedCell = loadAndRetrieveCellAtColAtRow(dragged, reference);
    if (!draggedCell)
        return;
    float dW = draggedCell->frame().size.width;
    int32_t neighbour = dragged < staticColumn ? dragged + 1 : dragged - 1;
    auto neighbourCell = loadAndRetrieveCellAtColAtRow(neighbour, reference);
    if (!neighbourCell)
        return;
    CGRect n = neighbourCell->frame();
    // The two columns' styles change places first: moving left, the static column starts right
    // of the dragged column's width at its new place, which gains or loses the half grid line of
    // the grid's outer edge when that place is the first or last.
    m_dataSourceDelegateManager->switchColStyleAtIndexWithColStyleAtIndex(dragged, staticColumn);
    float newOrigin = 0;
    if (dragged < staticColumn) {
        newOrigin = n.origin.x - dW;
        m_positionToSnapDraggingCellsTo.x = n.origin.x + n.size.width - dW / 2;
    } else {
        newOrigin = n.origin.x + colStyleSizeForColIndex(neighbour);
        m_positionToSnapDraggingCellsTo.x = n.origin.x + dW / 2;
    }
    m_dataSourceDelegateManager->switchDraggingColWithColAtIndexWithNewOriginOfColToSwitchWithFromCurrentState(
        neighbour, newOrigin, fromCurrentState);
    // A column moved into or out of the grid's first or last place gains or loses the half grid
    // line of the outer edge: the static cells, now at the dragged column's index, take the width
    // of their new place, their left edge where the switch put it.
    float width = colStyleSizeForColIndex(dragged);
    for (LGridRow row : visibleRowsPrivate(false)) {
        // (The placeholder row of an empty section included.)
        auto cell = m_dataSourceDelegateManager->loadAndRetrieveCellAtColAtRow(dragged, row);
        if (!cell || cell->beingDragged() || cell->frame().size.width == width)
            continue;
        CGRect frame = cell->frame();
        CGRect placed = CGRectMake(newOrigin, frame.origin.y, width, frame.size.height);
        executeDragAnimationFromCurrentStateWithBlock(fromCurrentState, [cell, placed] { cell->setFrame(placed); });
    }
    setUserPrimaryCellCoord(LGridCoord::initWithColumnWithRow(neighbour, m_draggingIndex->row()));
}
