// Reordering: the grid's side of a line drag (LGridLineDrag holds the drag): the long press that
// drives it, the moves and the tint of the dragged cells, and the geometry the switches use.

#include "grid/LatticeGrid.h"

#include "foundation/NSRunLoop.h"
#include "grid/LGridBorderStyle.h"
#include "grid/LGridCell.h"
#include "grid/LGridCellBorder.h"
#include "grid/LGridCompositeSectionHeader.h"
#include "grid/LGridCoord.h"
#include "grid/LGridCoordMutable.h"
#include "grid/LGridDataSourceDelegateManager.h"
#include "grid/LGridDelegate.h"
#include "grid/LGridLayer.h"
#include "grid/LGridReorderArrow.h"
#include "grid/LGridSection.h"
#include "grid/LGridSectionHeaderStyle.h"
#include "grid/LGridSelector.h"
#include "grid/LGridViewTinter.h"
#include "grid/LatticeGridLog.h"
#include "grid/LatticeGridWindowAxis.h"
#include "uikit/UILongPressGestureRecognizer.h"

#include <algorithm>
#include <array>
#include <cmath>

// The long press

void LatticeGrid::setHoldToReorder(const Ref<UILongPressGestureRecognizer>& recognizer)
{
    if (recognizer == m_holdToReorder)
        return;
    if (m_holdToReorder) {
        resetHoldToReorder();
        m_holdToReorder->removeTargetAction(self<LatticeGrid>(), "reorderColsOrRows");
        removeGestureRecognizer(m_holdToReorder);
    }
    m_holdToReorder = recognizer;
    if (!recognizer)
        return;
    recognizer->addTargetAction(self<LatticeGrid>(), "reorderColsOrRows",
        [weak = std::weak_ptr<LatticeGrid>(self<LatticeGrid>())](const Ref<UIGestureRecognizer>& r) {
            if (auto grid = weak.lock())
                grid->runAsOneOperation([&] { grid->reorderColsOrRows(r); });
        });
    recognizer->setEnabled(m_holdToReorderEnabled);
    addGestureRecognizer(recognizer);
}

// Moving and tinting

void LatticeGrid::dragRowToPositionFromCurrentState(LGridRow row, float y, bool fromCurrentState)
{
    float h = 0;
    bool first = true;
    auto columns = m_visibleColIndexes;
    // A reload the client asks for from inside its answer for a cell loaded here waits for the
    // drag's step, and the door loads no cell meanwhile: the cells moved are the window's own,
    // which the reload then lays out again.
    for (int32_t column : columns) {
        auto cell = loadAndRetrieveCellAtColAtRow(column, row);
        if (!cell)
            continue;
        animateGridElementToPositionInFrontFromCurrentState(
            cell, CGPointMake(cell->center().x, y), true, fromCurrentState);
        if (first)
            h = cell->frame().size.height;
        first = false;
    }
    auto tint = [weak = Weak<LatticeGrid>(protectedGrid()), y, h] {
        auto grid = weak.lock();
        if (!grid)
            return;
        CGRect bounds = grid->convertRectToView(grid->tintBounds(), grid->m_verticalScrollIndicatorLayer);
        grid->m_tinter->highlightYFromToInBounds(y - h / 2, y + h / 2, bounds);
    };
    if (fromCurrentState)
        executeDragAnimationFromCurrentStateWithBlock(true, tint);
    else
        tint();
}

void LatticeGrid::dragColToPositionFromCurrentState(int32_t column, float x, bool fromCurrentState)
{
    float w = 0;
    bool first = true;
    auto rows = visibleRowsPrivate(true);
    for (LGridRow row : rows) {
        auto cell = loadAndRetrieveCellAtColAtRow(column, row);
        if (!cell)
            continue;
        animateGridElementToPositionInFrontFromCurrentState(
            cell, CGPointMake(x, cell->center().y), true, fromCurrentState);
        if (first)
            w = cell->frame().size.width;
        first = false;
    }
    auto tint = [weak = Weak<LatticeGrid>(protectedGrid()), x, w] {
        auto grid = weak.lock();
        if (!grid)
            return;
        CGRect bounds = grid->convertRectToView(grid->tintBounds(), grid->m_horizontalScrollIndicatorLayer);
        grid->m_tinter->highlightXFromToInBounds(x - w / 2, x + w / 2, bounds);
    };
    if (fromCurrentState)
        executeDragAnimationFromCurrentStateWithBlock(true, tint);
    else
        tint();
}

void LatticeGrid::animateGridElementToPositionInFrontFromCurrentState(
    const Ref<LGridCell>& cell, CGPoint position, bool inFront, bool fromCurrentState)
{
    if (!cell)
        return;
    if (inFront)
        cell->bringToFront();
    executeDragAnimationFromCurrentStateWithBlock(
        fromCurrentState, [cell, position] { cell->setCenterPinMovement(position, true); });
}

void LatticeGrid::animateGridElementToPositionInFrontFromCurrentState(
    const Ref<LGridCompositeSectionHeader>& header, CGPoint position, bool inFront, bool fromCurrentState)
{
    if (!header)
        return;
    if (inFront)
        header->bringToFront();
    executeDragAnimationFromCurrentStateWithBlock(
        fromCurrentState, [header, position] { header->setCenterPinMovement(position, true); });
}

void LatticeGrid::executeDragAnimationFromCurrentStateWithBlock(
    bool fromCurrentState, const std::function<void()>& block)
{
    UIView::beginAnimations("", nullptr);
    UIView::setAnimationDuration(0.2);
    UIView::setAnimationCurve(UIViewAnimationCurveEaseInOut);
    UIView::setAnimationBeginsFromCurrentState(fromCurrentState);
    if (block)
        block();
    UIView::commitAnimations();
}

CGRect LatticeGrid::tintBounds()
{
    auto cell = visibleCellAtColAndRowPrivate(lastVisibleColumnIndex(), lastVisibleRow(), true);
    if (!cell)
        return CGRectZero;
    CGRect frame = cell->frame();
    return CGRectMake(0, 0, frame.origin.x + frame.size.width, frame.origin.y + frame.size.height);
}

bool LatticeGrid::cellIsHeld(int32_t column, LGridRow row) const
{
    return m_lineDrag.holdsRow(row)
        || (m_lineDrag.holdsColumn(column) && !m_dataSourceDelegateManager->sectionIsEmpty(row.section));
}

Ref<UIColor> LatticeGrid::tintColor() const
{
    return m_tinter ? m_tinter->tintColor() : nullptr;
}

void LatticeGrid::setTintColor(const Ref<UIColor>& color)
{
    if (m_tinter)
        m_tinter->setTintColor(color);
}

void LatticeGrid::updateSelectedCellGridCoordsForRowSwitchingWithRow(LGridRow a, LGridRow b)
{
    m_selection.switchRows(a, b);
}

// Helpers of the switches

Ref<LGridCell> LatticeGrid::safelyRetrieveCellAtColAtRow(int32_t column, LGridRow row)
{
    // A line next to the window comes in at its edge; a line further off is not the window's,
    // and has no cell to switch with: the window holds a held line apart from the lines in
    // sight once those between left, and its neighbours come back as the view nears it.
    auto takeIn = [this](WindowAxis axis, LGridRow line) {
        auto window = windowAxis(axis);
        if (window.contains(line))
            return true;
        for (WindowEdge edge : { WindowEdge::Far, WindowEdge::Near }) {
            if (lineToAdd(axis, edge) == line) {
                addLineAt(axis, edge, line);
                return true;
            }
        }
        return false;
    };
    if (!takeIn(WindowAxis::Columns, LatticeGridWindowAxis::column(column)) || !takeIn(WindowAxis::Rows, row))
        return nullptr;
    return visibleCellAtColAndRowPrivate(column, row, true);
}

void LatticeGrid::setContentOffsetAnimatedBoundedByContentSize(CGPoint offset, bool animated, bool bounded)
{
    // Content shorter or narrower than the grid has its only place at 0 along that axis, where an
    // offset left past its end (a section collapsed under a scrolled grid) comes back to.
    if (bounded)
        offset = offsetInsideContent(offset);
    setContentOffsetAnimated(offset, animated);
}

float LatticeGrid::totalHeightOfSectionHeadersFromSectionIndexToSectionIndex(int32_t from, int32_t to)
{
    float total = 0;
    for (int32_t section = from; section <= to; ++section)
        total += headerHeightOfSection(section);
    return total;
}

LGridRow LatticeGrid::lastRow()
{
    int32_t sections = m_dataSourceDelegateManager->totalNumberOfSectionsInGrid();
    if (sections <= 0)
        return LGridRowMake(-1, -1);
    return LGridRowMake(m_dataSourceDelegateManager->numberOfRowsInSection(sections - 1) - 1, sections - 1);
}

// What the drag keeps in step through the data-source manager: the section objects that hold
// the cells, and the styles and cells of two lines that switch places.

Ref<LGridSection> LatticeGrid::sectionAtIndex(int32_t index)
{
    return m_dataSourceDelegateManager->sectionAtIndex(index);
}

void LatticeGrid::exchangeRowStyleAtRowWithRowStyleAtRow(LGridRow a, LGridRow b)
{
    m_dataSourceDelegateManager->exchangeRowStyleAtRowWithRowStyleAtRow(a, b);
}

void LatticeGrid::switchColStyleAtIndexWithColStyleAtIndex(int32_t a, int32_t b)
{
    m_dataSourceDelegateManager->switchColStyleAtIndexWithColStyleAtIndex(a, b);
}

void LatticeGrid::switchDraggingColWithColAtIndexWithNewOriginOfColToSwitchWithFromCurrentState(
    int32_t target, float originX, bool fromCurrentState)
{
    m_dataSourceDelegateManager->switchDraggingColWithColAtIndexWithNewOriginOfColToSwitchWithFromCurrentState(
        target, originX, fromCurrentState);
}
