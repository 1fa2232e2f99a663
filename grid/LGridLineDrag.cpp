// The line drag: the long-press driver that picks up a row or a column, decides the direction
// of the drag, moves the dragged cells with the finger over a tint, switches them with the
// neighbours they pass, scrolls to reveal the next neighbour, expands a hovered collapsed
// section, and snaps the cells home on release; and the drag's answer to each other event.

#include "grid/LGridLineDrag.h"

#include "foundation/NSRunLoop.h"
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
#include "grid/LGridSelector.h"
#include "grid/LGridViewTinter.h"
#include "grid/LatticeGridLog.h"
#include "uikit/UILongPressGestureRecognizer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

bool atOrAfterFirstRow(LGridRow row)
{
    return LGridRowGreaterThanOrEqualToRow(row, LGridRowMake(0, 0));
}

// The cell of the held line at (column, row) that a drag shades as held, loaded if need be, or
// shades no longer: that touches only the cells there are, since it also runs when the data has
// just changed, before the grid asked the client for anything.
Ref<LGridCell> cellToShade(LGridLineDragHost& grid, int32_t column, LGridRow row, bool dragged)
{
    return dragged ? grid.loadAndRetrieveCellAtColAtRow(column, row)
                   : grid.visibleCellAtColAndRowPrivate(column, row, true);
}

} // namespace

LGridLineDrag::LGridLineDrag(LGridLineDragHost& grid)
    : m_grid(grid)
    , m_draggingIndex(LGridCoordMutable::initWithColumnWithRow(0, LGridRowMake(0, 0)))
    , m_activeArrowsPurgeTarget(NSObject::init())
{
}

LGridLineDrag::~LGridLineDrag()
{
    cancelPreviousPerformRequestsWithTarget(m_activeArrowsPurgeTarget);
}

// The driver

void LGridLineDrag::pressChanged(const Ref<UIGestureRecognizer>& recognizer)
{
    auto protectedThis = m_grid.protectedGrid();
    if (!recognizer)
        return;
    auto state = recognizer->state();
    if (m_grid.aSectionIsCollapsing()) {
        // A press ending while a section collapses or expands ends the drag without a snap: the
        // layout pass closing the collapse or expansion puts every cell in its place.
        if (state == UIGestureRecognizerStateEnded || state == UIGestureRecognizerStateCancelled
            || state == UIGestureRecognizerStateFailed)
            reset();
        return;
    }
    auto delegate = m_grid.askableDelegate();
    if (state == UIGestureRecognizerStateEnded) {
        LGridRow row = m_draggingIndex->row();
        int32_t column = m_draggingIndex->column();
        bool moved = false;
        if (m_dragDecision == Direction::Rows && row.index != -1 && row.section != -1) {
            if (delegate && delegate->respondsToSelector(LGridSelector::latticeGridWillEndReorderingRow))
                delegate->latticeGridWillEndReorderingRow(protectedThis, row);
            m_grid.dragRowToPositionFromCurrentState(row, m_positionToSnapDraggingCellsTo.y, false);
            moved = true;
            if (delegate && delegate->respondsToSelector(LGridSelector::latticeGridDidEndReorderingRow))
                delegate->latticeGridDidEndReorderingRow(protectedThis, row);
        } else if (m_dragDecision == Direction::Columns && column != -1) {
            if (delegate && delegate->respondsToSelector(LGridSelector::latticeGridWillEndReorderingColumnAtIndex))
                delegate->latticeGridWillEndReorderingColumnAtIndex(protectedThis, static_cast<uint32_t>(column));
            m_grid.dragColToPositionFromCurrentState(column, m_positionToSnapDraggingCellsTo.x, false);
            moved = true;
            if (delegate && delegate->respondsToSelector(LGridSelector::latticeGridDidEndReorderingColumnAtIndex))
                delegate->latticeGridDidEndReorderingColumnAtIndex(protectedThis, static_cast<uint32_t>(column));
        }
        reset();
        // The switched lines took their sizes with them: the first and last row and column lack
        // the half grid line on their outer edge. A layout pass gives every line the size and
        // place of where it ended.
        if (moved)
            m_grid.reloadInternal(true);
        else
            m_grid.tidyRowAndColEdges();
        return;
    }
    if (state == UIGestureRecognizerStateCancelled || state == UIGestureRecognizerStateFailed) {
        reset();
        // The window kept the held line while the grid scrolled; it lets go of what left sight
        // (a reload ending the drag lays the window out itself, from the new data).
        if (!m_grid.reloadingGrid())
            m_grid.tidyRowAndColEdges();
        return;
    }
    if (m_phase == Phase::Idle)
        m_phase = Phase::Pressed;
    m_grid.cancelEditing();
    bool found = false;
    if (m_phase != Phase::Dragging)
        found = m_grid.handleGestureTypeWithGesture(2, recognizer);
    auto cell = heldCell();
    if (!cell && m_phase == Phase::Dragging) {
        LatticeGridLog::logMessage("dragging but no dragging cell found");
        return;
    }
    if (m_phase != Phase::Dragging) {
        if (!cell || !m_heldCoord || !found)
            return;
        // The arrows of a drag that ended moments ago are still cached, with their removal and
        // the cache's purge pending: this drag reuses them, so those must not run.
        for (const auto& [orientation, arrow] : m_activeArrows)
            cancelPreviousPerformRequestsWithTarget(arrow);
        cancelPreviousPerformRequestsWithTarget(m_activeArrowsPurgeTarget);
        // The drag may take hold after the press began (the first step found no cell to
        // drag): the cells snap back to where the dragged cell was when it did.
        m_positionToSnapDraggingCellsTo = cell->center();
        m_draggingIndex = LGridCoordMutable::initWithColumnWithRow(m_heldCoord->column(), m_heldCoord->row());
        m_phase = Phase::Dragging;
        for (int32_t orientation = 0; orientation < 4; ++orientation)
            arrowForOrientationAtGridCoord(orientation, m_heldCoord)->addToCell(cell);
    }
    if (m_decisionStep != DecisionStep::Made) {
        m_dragDecision = decideDirection();
        std::array<float, 4> alphas { 1, 1, 1, 1 };
        switch (m_dragDecision) {
        case Direction::None:
            m_grid.cancelGestures();
            return;
        case Direction::Columns:
            setColBeingDragged(true);
            alphas = { 0, 0, 1, 1 };
            break;
        case Direction::Rows:
            setRowBeingDragged(true);
            alphas = { 1, 1, 0, 0 };
            break;
        default:
            break;
        }
        for (int32_t orientation = 0; orientation < 4; ++orientation)
            arrowForOrientationAtGridCoord(orientation, m_heldCoord)->fadeTo(alphas[static_cast<size_t>(orientation)]);
        if (m_dragDecision == Direction::Undecided)
            return;
    }
    CGPoint location = recognizer->locationInView(cell->superview());
    auto arrow = [&](int32_t orientation) { return arrowForOrientationAtGridCoord(orientation, m_heldCoord); };
    if (m_dragDecision == Direction::Rows) {
        if (m_needsDrawArrows) {
            arrow(0)->pulse();
            arrow(1)->pulse();
            arrow(2)->fadeTo(0);
            arrow(3)->fadeTo(0);
            m_needsDrawArrows = false;
            m_cellReorderOffset = location.y - cell->center().y;
        }
        reorderRowsAboutCell(cell);
    } else if (m_dragDecision == Direction::Columns) {
        if (m_needsDrawArrows) {
            arrow(2)->pulse();
            arrow(3)->pulse();
            arrow(0)->fadeTo(0);
            arrow(1)->fadeTo(0);
            m_needsDrawArrows = false;
            m_cellReorderOffset = location.x - cell->center().x;
        }
        reorderColsAboutCell(cell);
    }
}

LGridLineDrag::Direction LGridLineDrag::decideDirection()
{
    if (m_decisionStep == DecisionStep::Made)
        return m_dragDecision;
    // Worked out in the bit values the delegate and the grid's default permission answer in.
    int32_t d = static_cast<int32_t>(m_dragDecision);
    auto delegate = m_grid.askableDelegate();
    if (delegate && delegate->respondsToSelector(LGridSelector::latticeGridPermittedDragDirectionForCellAtCoord)) {
        if (m_decisionStep == DecisionStep::Open)
            d = delegate->latticeGridPermittedDragDirectionForCellAtCoord(
                m_grid.protectedGrid(), m_heldCoord ? m_heldCoord->copy() : nullptr);
        m_decisionStep = DecisionStep::DelegateAsked;
    } else if (!(m_grid.defaultPermittedDragDirection() & 1)) {
        d = 2;
    } else if (!(m_grid.defaultPermittedDragDirection() & 2)) {
        d = 1;
    }
    if (auto cell = m_grid.visibleCellAtCoord(m_heldCoord)) {
        if (cell->verticallyFrozen())
            d &= ~2;
        if (cell->horizontallyFrozen())
            d &= ~1;
    }
    if (d == 3) {
        CGPoint location = m_grid.holdToReorder()->locationInView(m_grid.gridView());
        if (m_lastTouchPosition.x == -1 || m_lastTouchPosition.y == -1) {
            m_lastTouchPosition = location;
            return Direction::Undecided;
        }
        float dx = std::fabs(location.x - m_lastTouchPosition.x);
        float dy = std::fabs(location.y - m_lastTouchPosition.y);
        if (dx == dy) {
            m_lastTouchPosition = location;
            return Direction::Undecided;
        }
        if (dx - dy > 10)
            d = 1;
        else if (dy - dx > 10)
            d = 2;
        else
            return Direction::Undecided;
    }
    m_decisionStep = DecisionStep::Made;
    return static_cast<Direction>(d);
}

void LGridLineDrag::keepLineUnderFinger()
{
    if (m_phase == Phase::Idle || !m_grid.holdToReorder() || !m_grid.liquidLayer())
        return;
    // The same position a drag step gives: the finger less the offset taken when the drag began.
    CGPoint finger = m_grid.holdToReorder()->locationInView(m_grid.liquidLayer()->content());
    // Undecided drags too: a row is put back under the finger until the drag takes a direction.
    if (static_cast<int32_t>(m_dragDecision) & 2)
        m_grid.dragRowToPositionFromCurrentState(m_draggingIndex->row(), finger.y - m_cellReorderOffset, false);
    else if (m_dragDecision == Direction::Columns)
        m_grid.dragColToPositionFromCurrentState(m_draggingIndex->column(), finger.x - m_cellReorderOffset, false);
}

Ref<LGridCell> LGridLineDrag::heldCell()
{
    auto cell = m_grid.visibleCellAtCoord(m_heldCoord);
    if (cell || !m_currentlyDragging)
        return cell;
    // The window lets the rows (the columns) across a held column (row) go as they leave sight,
    // the pressed cell's among them: the drag goes on with a cell of its line the window holds.
    if (m_dragDecision == Direction::Columns) {
        for (LGridRow row : m_grid.visibleRowsPrivate(true)) {
            if ((cell = m_grid.visibleCellAtColAndRowPrivate(m_draggingIndex->column(), row, true)))
                break;
        }
    } else if (m_dragDecision == Direction::Rows) {
        for (int32_t column : m_grid.visibleColumnIndexes()) {
            if ((cell = m_grid.visibleCellAtColAndRowPrivate(column, m_draggingIndex->row(), true)))
                break;
        }
    }
    if (cell && cell->gridCoord())
        m_heldCoord = cell->gridCoord()->copy();
    return cell;
}

bool LGridLineDrag::holdsRow(LGridRow row) const
{
    return m_currentlyDragging && m_dragDecision == Direction::Rows && m_draggingIndex->row() == row;
}

bool LGridLineDrag::holdsColumn(int32_t column) const
{
    return m_currentlyDragging && m_dragDecision == Direction::Columns && m_draggingIndex->column() == column;
}

void LGridLineDrag::cellJoinedHeldLine(const Ref<LGridCell>& cell)
{
    cell->showDragShadows(static_cast<int32_t>(m_dragDecision));
    cell->bringToFront();
}

void LGridLineDrag::hold(const Ref<LGridCell>& cell)
{
    if (auto coord = cell ? cell->gridCoord() : nullptr)
        m_heldCoord = coord->copy();
}

void LGridLineDrag::lineReloaded()
{
    if (m_phase != Phase::Dragging || !m_grid.holdToReorder() || !m_grid.liquidLayer())
        return;
    CGPoint finger = m_grid.holdToReorder()->locationInView(m_grid.liquidLayer()->content());
    if (m_dragDecision == Direction::Rows) {
        setRowBeingDragged(true);
        m_grid.dragRowToPositionFromCurrentState(m_draggingIndex->row(), finger.y - m_cellReorderOffset, false);
    } else if (m_dragDecision == Direction::Columns) {
        setColBeingDragged(true);
        m_grid.dragColToPositionFromCurrentState(m_draggingIndex->column(), finger.x - m_cellReorderOffset, false);
    }
}

void LGridLineDrag::reorderRowsAboutCell(const Ref<LGridCell>& cell)
{
    m_phase = Phase::Dragging;
    if (cell->verticallyFrozen()) {
        reset();
        m_dragDecision = Direction::Undecided;
        return;
    }
    m_draggingIndex->setRow(m_heldCoord->row());
    if (m_autoScroll == RevealScroll::None) {
        float y = m_grid.holdToReorder()->locationInView(cell->owningContentPane()).y - m_cellReorderOffset;
        m_grid.dragRowToPositionFromCurrentState(m_draggingIndex->row(), y, false);
    }
    switchRowsIfNeeded();
}

void LGridLineDrag::reorderColsAboutCell(const Ref<LGridCell>& cell)
{
    m_phase = Phase::Dragging;
    if (cell->horizontallyFrozen()) {
        m_phase = Phase::Idle;
        m_dragDecision = Direction::Undecided;
        m_lastTouchPosition = CGPointMake(-1, -1);
        return;
    }
    m_draggingIndex->setColumn(m_heldCoord->column());
    if (m_autoScroll == RevealScroll::None) {
        float x = m_grid.holdToReorder()->locationInView(cell->owningContentPane()).x - m_cellReorderOffset;
        m_grid.dragColToPositionFromCurrentState(m_draggingIndex->column(), x, false);
    }
    switchColsIfNeeded();
}

// The held line's shading

void LGridLineDrag::setRowBeingDragged(bool dragged)
{
    m_currentlyDragging = dragged;
    m_grid.showFrozenShade(!dragged);
    auto columns = m_grid.visibleColumnIndexes();
    for (int32_t column : columns) {
        if (auto cell = cellToShade(m_grid, column, m_draggingIndex->row(), dragged))
            cell->showDragShadows(dragged ? 2 : 0);
    }
}

void LGridLineDrag::setColBeingDragged(bool dragged)
{
    m_currentlyDragging = dragged;
    m_grid.showFrozenShade(!dragged);
    auto rows = m_grid.visibleRowsPrivate(true);
    for (LGridRow row : rows) {
        if (auto cell = cellToShade(m_grid, m_draggingIndex->column(), row, dragged))
            cell->showDragShadows(dragged ? 1 : 0);
    }
}

void LGridLineDrag::reset()
{
    auto protectedThis = m_grid.protectedGrid();
    if (m_dragDecision == Direction::Rows)
        setRowBeingDragged(false);
    else if (m_dragDecision == Direction::Columns)
        setColBeingDragged(false);
    m_grid.showFrozenShade(true);
    auto selected = m_grid.selectedGridCoord();
    for (int32_t orientation = 0; orientation < 4; ++orientation) {
        auto arrow = arrowForOrientationAtGridCoord(orientation, selected);
        arrow->fadeTo(0);
        performSelectorAfterDelay(
            arrow, "removeFromSuperview",
            [weak = Weak<LGridReorderArrow>(arrow)] {
                if (auto a = weak.lock())
                    a->removeFromSuperview();
            },
            0.3);
    }
    m_heldCoord = nullptr;
    performSelectorAfterDelay(
        m_activeArrowsPurgeTarget, "removeAllObjects",
        [this, weak = Weak<LatticeGrid>(protectedThis)] {
            // The drag lives in its grid: while the grid does, so does the drag.
            if (weak.lock())
                m_activeArrows.clear();
        },
        0.3);
    m_needsDrawArrows = true;
    m_dragDecision = Direction::Undecided;
    m_phase = Phase::Idle;
    m_autoScroll = RevealScroll::None;
    m_lastTouchPosition = CGPointMake(-1, -1);
    if (m_grid.tinter())
        m_grid.tinter()->hide();
    m_decisionStep = DecisionStep::Open;
    // An expansion waiting for the hover belongs to the drag: after the lift it would expand the
    // section and walk rows no finger holds into it.
    cancelPreviousPerformRequestsWithTargetSelector(m_grid.gridView(), "expandHeader:");
    m_sectionWaitingForExpand = -1;
}

void LGridLineDrag::endForDataChange()
{
    if (m_phase == Phase::Idle)
        return;
    // A scroll revealing the next line belongs to the drag too: it would carry on past the end
    // of the new content.
    if (m_grid.liquidLayer())
        m_grid.liquidLayer()->setContentOffsetAnimated(m_grid.liquidLayer()->contentOffset(), false);
    reset();
    // The press ends with the drag: the finger's next move must not pick up whatever line is
    // under it in the new data.
    if (m_grid.holdToReorder() && m_grid.holdToReorder()->isEnabled()) {
        m_grid.holdToReorder()->setEnabled(false);
        m_grid.holdToReorder()->setEnabled(true);
    }
    // The held line stands where the finger left it: the next layout pass puts it in its place
    // (a reload ending the drag is that pass).
    if (!m_grid.reloadingGrid())
        m_grid.requestLayoutPass();
}

// Arrows and tint

Ref<LGridReorderArrow> LGridLineDrag::arrowForOrientationAtGridCoord(int32_t orientation, const Ref<LGridCoord>& coord)
{
    auto cached = m_activeArrows.find(orientation);
    if (cached != m_activeArrows.end())
        return cached->second;
    auto image = m_grid.defaultArrowImage();
    bool userControlsOrientation = false;
    auto delegate = m_grid.askableDelegate();
    if (delegate && delegate->respondsToSelector(LGridSelector::latticeGridArrowImageForOrientationForCellAtCoord)) {
        if (auto answer = delegate->latticeGridArrowImageForOrientationForCellAtCoord(
                m_grid.protectedGrid(), orientation, coord ? coord->copy() : nullptr)) {
            image = answer;
            userControlsOrientation = true;
        }
    }
    auto arrow = LGridReorderArrow::initWithOrientationWithImageUserControlsOrientation(
        orientation, image, userControlsOrientation);
    m_activeArrows[orientation] = arrow;
    return arrow;
}

// Switching rows

void LGridLineDrag::switchRowsIfNeeded()
{
    auto protectedThis = m_grid.protectedGrid();
    int32_t reference = m_grid.firstVisibleColumnIndex();
    LGridRow dragged = m_draggingIndex->row();
    auto draggedCell = m_grid.loadAndRetrieveCellAtColAtRow(reference, dragged);
    if (!draggedCell)
        return;

    // Hovering over a collapsed section's header for a second expands it.
    float middle = draggedCell->center().y;
    int32_t target = -1;
    for (int32_t s : { dragged.section - 1, dragged.section, dragged.section + 1 }) {
        if (s < 0 || !m_grid.sectionIsValidWithIndex(static_cast<uint32_t>(s)))
            continue;
        auto section = m_grid.dataSourceDelegateManager()->sectionAtIndex(s);
        auto header = section ? section->header() : nullptr;
        if (header && header->hasAllSubheaders() && std::fabs(middle - header->center().y) <= header->height() / 3)
            target = s;
    }
    if (target == -1) {
        cancelPreviousPerformRequestsWithTarget(m_grid.gridView());
        m_sectionWaitingForExpand = -1;
    } else if (target != m_sectionWaitingForExpand) {
        auto section = m_grid.dataSourceDelegateManager()->sectionAtIndex(target);
        if (section && section->isCollapsed()) {
            m_sectionWaitingForExpand = target;
            cancelPreviousPerformRequestsWithTarget(m_grid.gridView());
            performSelectorAfterDelay(
                m_grid.gridView(), "expandHeader:",
                [this, weak = Weak<LatticeGrid>(protectedThis), section] {
                    if (weak.lock())
                        expandHeader(section);
                },
                1.0);
        }
    }

    float top = draggedCell->frame().origin.y;
    float bottom = top + draggedCell->frame().size.height;
    LGridRow previous = LGridRowMake(-1, -1);
    Ref<LGridCell> previousCell;
    if (LGridRowGreaterThanRow(dragged, LGridRowMake(0, 0))) {
        previous = m_grid.findRowBeforeRowIgnoringCollapsedSections(dragged, true);
        if (atOrAfterFirstRow(previous))
            previousCell = m_grid.safelyRetrieveCellAtColAtRow(reference, previous);
    }
    LGridRow next = LGridRowMake(-1, -1);
    Ref<LGridCell> nextCell;
    if (LGridRowLessThanRow(dragged, m_grid.lastRow())) {
        next = m_grid.findRowAfterRowIgnoringCollapsedSections(dragged, true);
        if (next.section >= 0 && m_grid.sectionIsValidWithIndex(static_cast<uint32_t>(next.section)))
            nextCell = m_grid.safelyRetrieveCellAtColAtRow(reference, next);
    }
    auto delegate = m_grid.askableDelegate();
    auto tellSwitch = [&](LGridRow from, LGridRow to) {
        if (delegate && delegate->respondsToSelector(LGridSelector::latticeGridRowHasBeenSwitchedWithRow))
            delegate->latticeGridRowHasBeenSwitchedWithRow(protectedThis, from, to);
    };

    if (previousCell && top < previousCell->center().y && !previousCell->verticallyFrozen()
        && !previousCell->isCollapsed()) {
        switchRowWithStaticRow(previous, true);
        m_grid.updateSelectedCellGridCoordsForRowSwitchingWithRow(dragged, previous);
        tellSwitch(dragged, previous);
        m_draggingIndex->setRow(previous);
        // Reveal the row above when it has gone under the frozen rows or the top edge.
        if (LGridRowGreaterThanRow(m_draggingIndex->row(), m_grid.findRowAfterRow(m_grid.lastFrozenRow()))) {
            LGridRow above = m_grid.findRowBeforeRowIgnoringCollapsedSections(previous, true);
            auto aboveCell = atOrAfterFirstRow(above) ? m_grid.safelyRetrieveCellAtColAtRow(reference, above) : nullptr;
            if (aboveCell && aboveCell->owningContentPane()) {
                float a = aboveCell->owningContentPane()
                              ->convertPointToView(aboveCell->frame().origin, m_grid.gridView())
                              .y;
                LGridRow frozen = m_grid.lastFrozenRow();
                float boundary = m_grid.widthOfLeftBorder();
                if (frozen.index != -1 && frozen.section != -1) {
                    if (auto frozenCell = m_grid.loadAndRetrieveCellAtColAtRow(reference, frozen))
                        boundary = frozenCell->frame().origin.y + frozenCell->frame().size.height;
                }
                LGridRow beyond = m_grid.findRowBeforeRowIgnoringCollapsedSections(above, true);
                auto beyondCell
                    = atOrAfterFirstRow(beyond) ? m_grid.safelyRetrieveCellAtColAtRow(reference, beyond) : nullptr;
                if (atOrAfterFirstRow(beyond) && a < boundary && !(beyondCell && beyondCell->isCollapsed())) {
                    CGPoint offset = m_grid.contentOffset();
                    m_grid.setContentOffsetAnimatedBoundedByContentSize(
                        CGPointMake(offset.x, offset.y - (boundary - a)), true, true);
                }
            }
        }
    }
    if (nextCell && nextCell->center().y < bottom && !nextCell->verticallyFrozen() && !nextCell->isCollapsed()) {
        LGridRow from = m_draggingIndex->row();
        switchRowWithStaticRow(next, true);
        m_grid.updateSelectedCellGridCoordsForRowSwitchingWithRow(from, next);
        tellSwitch(from, next);
        m_draggingIndex->setRow(next);
        // Reveal the row below when it lies beyond the bottom edge.
        if (LGridRowLessThanRow(m_draggingIndex->row(), m_grid.lastRow())) {
            LGridRow below = m_grid.findRowAfterRowIgnoringCollapsedSections(next, true);
            if (below.section >= 0 && m_grid.sectionIsValidWithIndex(static_cast<uint32_t>(below.section))) {
                auto belowCell = m_grid.safelyRetrieveCellAtColAtRow(reference, below);
                if (belowCell && belowCell->owningContentPane()) {
                    CGRect f = belowCell->frame();
                    float a = belowCell->owningContentPane()
                                  ->convertPointToView(
                                      CGPointMake(f.origin.x, f.origin.y + f.size.height), m_grid.gridView())
                                  .y;
                    float height = m_grid.viewFrame().size.height;
                    if (height < a && !belowCell->isCollapsed()) {
                        CGPoint offset = m_grid.contentOffset();
                        m_grid.setContentOffsetAnimatedBoundedByContentSize(
                            CGPointMake(offset.x, offset.y + (a - height)), true, true);
                    }
                }
            }
        }
    }
}

void LGridLineDrag::switchRowWithStaticRow(LGridRow staticRow, bool fromCurrentState)
{
    int32_t reference = m_grid.firstVisibleColumnIndex();
    LGridRow dragged = m_draggingIndex->row();
    auto draggedReference = m_grid.loadAndRetrieveCellAtColAtRow(reference, dragged);
    auto staticReference = m_grid.loadAndRetrieveCellAtColAtRow(reference, staticRow);
    if (!draggedReference || !staticReference)
        return;
    // The height of the dragged row's place, not its cells': they keep the height of the place
    // the drag began at, which lacks the half grid line above when no row is shown above it.
    float dH = m_grid.rowStyleSizeForRow(dragged);
    CGRect s = staticReference->frame();
    // The two rows' styles change places first: moving up, the static row starts below the
    // dragged row's height at its new place, which gains or loses the half grid line of the
    // grid's outer edge when that place is the first or last.
    m_grid.dataSourceDelegateManager()->exchangeRowStyleAtRowWithRowStyleAtRow(staticRow, dragged);
    float newY = 0;
    auto moveHeader = [&](int32_t section, float centreY) {
        auto object = m_grid.dataSourceDelegateManager()->sectionAtIndex(section);
        if (auto header = object ? object->header() : nullptr)
            m_grid.animateGridElementToPositionInFrontFromCurrentState(
                header, CGPointMake(header->center().x, centreY), false, false);
    };
    if (LGridRowGreaterThanRow(staticRow, dragged)) {
        newY = s.origin.y - dH;
        if (staticReference->isInFirstRowOfOwnSection()) {
            float headers = m_grid.totalHeightOfSectionHeadersFromSectionIndexToSectionIndex(
                dragged.section + 1, staticRow.section);
            float hy = newY + s.size.height - headers;
            for (int32_t section = dragged.section + 1; section <= staticRow.section; ++section) {
                float h = m_grid.headerHeightOfSection(section);
                newY -= h;
                moveHeader(section, hy + h / 2);
                hy += h;
            }
        }
        m_positionToSnapDraggingCellsTo.y = s.origin.y + s.size.height - dH / 2;
    } else {
        newY = s.origin.y + m_grid.rowStyleSizeForRow(staticRow);
        if (staticReference->isInLastRowOfOwnSection()) {
            float hy = newY
                + m_grid.totalHeightOfSectionHeadersFromSectionIndexToSectionIndex(
                    dragged.section + 1, staticRow.section);
            for (int32_t section = staticRow.section + 1; section <= dragged.section; ++section) {
                float h = m_grid.headerHeightOfSection(section);
                newY += h;
                moveHeader(section, hy + h / 2);
                hy += h;
            }
        }
        m_positionToSnapDraggingCellsTo.y = s.origin.y + dH / 2;
    }
    // Every pair is taken before any coordinate changes: the sections find cells by them.
    std::vector<std::pair<Ref<LGridCell>, Ref<LGridCell>>> pairs;
    auto columns = m_grid.visibleColumnIndexes();
    for (int32_t column : columns) {
        auto staticCell = m_grid.loadAndRetrieveCellAtColAtRow(column, staticRow);
        auto draggedCell = m_grid.loadAndRetrieveCellAtColAtRow(column, dragged);
        if (staticCell && draggedCell)
            pairs.emplace_back(staticCell, draggedCell);
    }
    int32_t sections = m_grid.numberOfSections();
    auto isLastRowOfGrid = [&](const Ref<LGridCell>& cell) {
        LGridRow row = cell->gridCoord()->row();
        return row.section == sections - 1
            && static_cast<uint32_t>(row.index) + 1 == m_grid.numberOfRowsForSection(row.section);
    };
    for (auto& [staticCell, draggedCell] : pairs) {
        m_grid.animateGridElementToPositionInFrontFromCurrentState(staticCell,
            CGPointMake(staticCell->center().x, newY + staticCell->frame().size.height / 2), false, fromCurrentState);
        auto draggedCoord = draggedCell->gridCoord()->copy();
        auto staticCoord = staticCell->gridCoord()->copy();
        staticCell->setGridCoord(draggedCoord);
        draggedCell->setGridCoord(staticCoord);
        if (staticCell->gridCoord()->rowIndex() == 0 || draggedCell->gridCoord()->rowIndex() == 0
            || isLastRowOfGrid(staticCell) || isLastRowOfGrid(draggedCell)) {
            staticCell->border()->refreshBorderWithFrameRestyleBorders(staticCell->frame(), true);
            draggedCell->border()->refreshBorderWithFrameRestyleBorders(draggedCell->frame(), true);
        }
    }
    exchangeIndexesOfDraggingRowWithRow(staticRow);
    // A row moved into or out of the grid's first or last place gains or loses the half grid
    // line of the outer edge: the static cells take the height of their new place, their top
    // where the switch put it.
    for (auto& [staticCell, draggedCell] : pairs) {
        float height = m_grid.rowStyleSizeForRow(staticCell->gridCoord()->row());
        CGRect frame = staticCell->frame();
        if (frame.size.height == height)
            continue;
        CGRect placed = CGRectMake(frame.origin.x, newY, frame.size.width, height);
        m_grid.executeDragAnimationFromCurrentStateWithBlock(
            fromCurrentState, [cell = staticCell, placed] { cell->setFrame(placed); });
    }
    m_heldCoord = LGridCoord::initWithColumnWithRow(m_draggingIndex->column(), staticRow);
}

void LGridLineDrag::exchangeIndexesOfDraggingRowWithRow(LGridRow staticRow)
{
    LGridRow dragged = m_draggingIndex->row();
    auto a = m_grid.dataSourceDelegateManager()->sectionAtIndex(dragged.section);
    auto b = m_grid.dataSourceDelegateManager()->sectionAtIndex(staticRow.section);
    if (!a || !b)
        return;
    // After the exchange of coordinates, the dragged cells (in section a) carry the static row
    // and the static cells (in section b) the dragged row.
    auto rowLabelled = [](const Ref<LGridSection>& section, LGridRow row) -> std::optional<LGridSection::RowArray> {
        for (const auto& cells : section->rowStore()) {
            if (!cells.empty() && cells.back()->gridCoord() && cells.back()->gridCoord()->row() == row)
                return cells;
        }
        return std::nullopt;
    };
    auto x = rowLabelled(a, staticRow);
    auto y = rowLabelled(b, dragged);
    if (!x || !y)
        return;
    a->replaceRowWithRow(*x, *y);
    b->replaceRowWithRow(*y, *x);
    a->sortVisibleRows();
    b->sortVisibleRows();
}

void LGridLineDrag::expandHeader(const Ref<LGridSection>& section)
{
    if (!section || !section->isCollapsed())
        return;
    section->collapseOrExpandProgrammaticWithCompletion(
        true, [this, weak = Weak<LatticeGrid>(m_grid.protectedGrid()), section] {
            auto grid = weak.lock();
            if (!grid)
                return;
            m_sectionWaitingForExpand = -1;
            // The drag may have ended while the section expanded: then no row is walked into it.
            if (m_phase != Phase::Dragging)
                return;
            // The section's rows pushed the held row's place below the window the layout pass at
            // the animation's end loaded, and that pass could not put its cells under the finger:
            // the window grows to take the held row in, so that the walk below passes loaded rows
            // from under the finger, and the held row's cells go back under the finger.
            m_grid.growWindowDownToRow(m_draggingIndex->row());
            // The held row may have left the window in the pass and come back as new cells: they
            // are shaded as held again.
            setRowBeingDragged(true);
            keepLineUnderFinger();
            auto columns = m_grid.visibleColumnIndexes();
            for (int32_t column : columns) {
                if (auto cell = m_grid.loadAndRetrieveCellAtColAtRow(column, m_draggingIndex->row()))
                    cell->bringToFront();
            }
            for (int32_t i = 0; i <= section->numberOfRows(); ++i)
                switchRowsIfNeeded();
            // The switches walked the dragged row through rows loaded one at a time at the window's
            // edge, and scrolled to reveal them: a layout pass loads every row in sight where it
            // now stands, keeping the dragged row under the finger.
            m_grid.reloadInternal(true);
            for (int32_t orientation = 0; orientation < 4; ++orientation)
                arrowForOrientationAtGridCoord(orientation, m_heldCoord)->pulse();
        });
}

// Reveal scrolling continued by the scroll callbacks

void LGridLineDrag::scrolled(CGPoint offset)
{
    if (m_dragDecision == Direction::Rows) {
        if (offset.y > m_grid.lastContentOffset().y)
            m_autoScroll = RevealScroll::TowardsEnd;
        else if (offset.y < m_grid.lastContentOffset().y)
            m_autoScroll = RevealScroll::TowardsStart;
    } else if (m_dragDecision == Direction::Columns) {
        if (offset.x > m_grid.lastContentOffset().x)
            m_autoScroll = RevealScroll::TowardsEnd;
        else if (offset.x < m_grid.lastContentOffset().x)
            m_autoScroll = RevealScroll::TowardsStart;
    }
}

void LGridLineDrag::scrollAnimationEnded()
{
    if (m_phase != Phase::Dragging || m_autoScroll == RevealScroll::None || !m_heldCoord)
        return;
    auto primary = heldCell();
    if (!primary || !primary->owningContentPane())
        return;
    CGRect c = primary->frame();
    CGPoint finger = m_grid.holdToReorder()->locationInView(primary->owningContentPane());
    if (m_dragDecision == Direction::Rows) {
        LGridRow row = m_heldCoord->row();
        int32_t column = m_heldCoord->column();
        float f = finger.y - m_cellReorderOffset;
        float position = f;
        if (m_autoScroll == RevealScroll::TowardsEnd) {
            LGridRow next = m_grid.findRowAfterRowIgnoringCollapsedSections(row, true);
            auto nextCell = next.section >= 0 && m_grid.sectionIsValidWithIndex(static_cast<uint32_t>(next.section))
                ? m_grid.safelyRetrieveCellAtColAtRow(column, next)
                : nullptr;
            float limit
                = nextCell ? nextCell->frame().origin.y + nextCell->frame().size.height * 3 / 4 - c.size.height / 2 : f;
            if (!nextCell || nextCell->isInLastRowOfLastSection() || f <= limit)
                m_autoScroll = RevealScroll::None;
            else
                position = limit;
        } else {
            LGridRow previous = m_grid.findRowBeforeRowIgnoringCollapsedSections(row, true);
            auto previousCell
                = atOrAfterFirstRow(previous) ? m_grid.safelyRetrieveCellAtColAtRow(column, previous) : nullptr;
            float limit = previousCell
                ? previousCell->frame().origin.y + previousCell->frame().size.height / 4 + c.size.height / 2
                : f;
            if (!previousCell || previous == m_grid.firstVisibleNonFrozenRow() || limit <= f)
                m_autoScroll = RevealScroll::None;
            else
                position = limit;
        }
        m_grid.dragRowToPositionFromCurrentState(m_draggingIndex->row(), position, true);
        switchRowsIfNeeded();
    } else if (m_dragDecision == Direction::Columns) {
        int32_t column = m_heldCoord->column();
        LGridRow row = m_heldCoord->row();
        float f = finger.x - m_cellReorderOffset;
        float position = f;
        if (m_autoScroll == RevealScroll::TowardsEnd) {
            int32_t last = m_grid.dataSourceDelegateManager()->totalNumberOfColumnsInGrid() - 1;
            auto nextCell = column < last ? m_grid.safelyRetrieveCellAtColAtRow(column + 1, row) : nullptr;
            float limit
                = nextCell ? nextCell->frame().origin.x + nextCell->frame().size.width * 3 / 4 - c.size.width / 2 : f;
            if (!nextCell || column + 1 == last || f <= limit)
                m_autoScroll = RevealScroll::None;
            else
                position = limit;
        } else {
            auto previousCell = column > 0 ? m_grid.safelyRetrieveCellAtColAtRow(column - 1, row) : nullptr;
            float limit = previousCell
                ? previousCell->frame().origin.x + previousCell->frame().size.width / 4 + c.size.width / 2
                : f;
            if (!previousCell || column - 1 == m_grid.firstVisibleNonFrozenColumnIndex() || limit <= f)
                m_autoScroll = RevealScroll::None;
            else
                position = limit;
        }
        m_grid.dragColToPositionFromCurrentState(m_draggingIndex->column(), position, true);
        switchColsIfNeeded();
    }
}

// Switching columns

void LGridLineDrag::switchColsIfNeeded()
{
    auto protectedThis = m_grid.protectedGrid();
    int32_t dragged = m_draggingIndex->column();
    LGridRow reference = m_grid.firstVisibleRow();
    auto draggedCell = m_grid.loadAndRetrieveCellAtColAtRow(dragged, reference);
    if (!draggedCell)
        return;
    float left = draggedCell->frame().origin.x;
    float right = left + draggedCell->frame().size.width;
    int32_t last = m_grid.dataSourceDelegateManager()->totalNumberOfColumnsInGrid() - 1;
    auto previousCell = dragged != 0 ? m_grid.safelyRetrieveCellAtColAtRow(dragged - 1, reference) : nullptr;
    auto nextCell = dragged != last ? m_grid.safelyRetrieveCellAtColAtRow(dragged + 1, reference) : nullptr;
    auto delegate = m_grid.askableDelegate();
    auto tellSwitch = [&](int32_t from, int32_t to) {
        if (delegate && delegate->respondsToSelector(LGridSelector::latticeGridColAtIndexHasBeenSwitchedWithColAtIndex))
            delegate->latticeGridColAtIndexHasBeenSwitchedWithColAtIndex(protectedThis, from, to);
    };
    if (previousCell && left < previousCell->center().x) {
        if (previousCell->horizontallyFrozen())
            return;
        switchColWithStaticCol(dragged - 1, true);
        tellSwitch(dragged, dragged - 1);
        m_draggingIndex->setColumn(dragged - 1);
        int32_t column = m_draggingIndex->column();
        if (static_cast<uint32_t>(column) > m_grid.innerNumberOfFrozenColumns()) {
            auto leftCell = m_grid.safelyRetrieveCellAtColAtRow(column - 1, reference);
            if (leftCell && leftCell->owningContentPane()) {
                float a
                    = leftCell->owningContentPane()->convertPointToView(leftCell->frame().origin, m_grid.gridView()).x;
                float boundary = m_grid.widthOfLeftBorder();
                if (m_grid.innerNumberOfFrozenColumns() > 0) {
                    if (auto frozen = m_grid.loadAndRetrieveCellAtColAtRow(
                            static_cast<int32_t>(m_grid.innerNumberOfFrozenColumns()) - 1, reference))
                        boundary = frozen->frame().origin.x + frozen->frame().size.width;
                }
                if (a < boundary) {
                    CGPoint offset = m_grid.contentOffset();
                    m_grid.setContentOffsetAnimatedBoundedByContentSize(
                        CGPointMake(offset.x - (boundary - a), offset.y), true, true);
                }
            }
        }
        return;
    }
    if (nextCell && nextCell->center().x < right && !nextCell->horizontallyFrozen()) {
        switchColWithStaticCol(dragged + 1, true);
        tellSwitch(dragged, dragged + 1);
        m_draggingIndex->setColumn(dragged + 1);
        int32_t column = m_draggingIndex->column();
        if (column < last) {
            auto rightCell = m_grid.safelyRetrieveCellAtColAtRow(column + 1, reference);
            if (rightCell && rightCell->owningContentPane()) {
                CGRect f = rightCell->frame();
                float a
                    = rightCell->owningContentPane()
                          ->convertPointToView(CGPointMake(f.origin.x + f.size.width, f.origin.y), m_grid.gridView())
                          .x;
                float edge = m_grid.viewFrame().origin.x + m_grid.viewFrame().size.width;
                if (edge < a) {
                    CGPoint offset = m_grid.contentOffset();
                    m_grid.setContentOffsetAnimatedBoundedByContentSize(
                        CGPointMake(offset.x + (a - edge), offset.y), true, true);
                }
            }
        }
    }
}

void LGridLineDrag::switchColWithStaticCol(int32_t staticColumn, bool fromCurrentState)
{
    int32_t dragged = m_draggingIndex->column();
    LGridRow reference = m_grid.firstVisibleRow();
    auto draggedCell = m_grid.loadAndRetrieveCellAtColAtRow(dragged, reference);
    if (!draggedCell)
        return;
    // The width of the dragged column's place, not its cells': they keep the width of the place
    // the drag began at, which gains or loses the half grid line of the outer edge when that
    // place is the first or last.
    float dW = m_grid.colStyleSizeForColIndex(dragged);
    int32_t neighbour = dragged < staticColumn ? dragged + 1 : dragged - 1;
    auto neighbourCell = m_grid.loadAndRetrieveCellAtColAtRow(neighbour, reference);
    if (!neighbourCell)
        return;
    CGRect n = neighbourCell->frame();
    // The two columns' styles change places first: moving left, the static column starts right
    // of the dragged column's width at its new place, which gains or loses the half grid line of
    // the grid's outer edge when that place is the first or last.
    m_grid.dataSourceDelegateManager()->switchColStyleAtIndexWithColStyleAtIndex(dragged, staticColumn);
    float newOrigin = 0;
    if (dragged < staticColumn) {
        newOrigin = n.origin.x - dW;
        m_positionToSnapDraggingCellsTo.x = n.origin.x + n.size.width - dW / 2;
    } else {
        newOrigin = n.origin.x + m_grid.colStyleSizeForColIndex(neighbour);
        m_positionToSnapDraggingCellsTo.x = n.origin.x + dW / 2;
    }
    // The static column's cells, the placeholder row of an empty section's included, are taken
    // before the switch gives them the dragged column's index: after it, a row the switch left
    // alone still has the held cell there.
    std::vector<Ref<LGridCell>> staticCells;
    for (LGridRow row : m_grid.visibleRowsPrivate(false)) {
        auto section = m_grid.dataSourceDelegateManager()->sectionAtIndex(row.section);
        if (auto cell = section ? section->visibleCellAtColAtRowIndex(neighbour, row.index) : nullptr)
            staticCells.push_back(cell);
    }
    m_grid.dataSourceDelegateManager()->switchDraggingColWithColAtIndexWithNewOriginOfColToSwitchWithFromCurrentState(
        neighbour, newOrigin, fromCurrentState);
    // A column moved into or out of the grid's first or last place gains or loses the half grid
    // line of the outer edge: the static cells, now at the dragged column's index, take the width
    // of their new place, their left edge where the switch put it.
    float width = m_grid.colStyleSizeForColIndex(dragged);
    for (const auto& cell : staticCells) {
        if (!cell->gridCoord() || cell->gridCoord()->column() != dragged || cell->frame().size.width == width)
            continue;
        CGRect frame = cell->frame();
        CGRect placed = CGRectMake(newOrigin, frame.origin.y, width, frame.size.height);
        m_grid.executeDragAnimationFromCurrentStateWithBlock(
            fromCurrentState, [cell, placed] { cell->setFrame(placed); });
    }
    m_heldCoord = LGridCoord::initWithColumnWithRow(neighbour, m_draggingIndex->row());
}
