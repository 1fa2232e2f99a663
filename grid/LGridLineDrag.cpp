// The line drag: the long-press driver that picks up a row or a column, decides the direction
// of the drag, moves the dragged cells with the finger over a tint, switches them with the
// neighbours they pass, scrolls to reveal the next neighbour, expands a hovered collapsed
// section, and snaps the cells home on release; and the drag's answer to each other event. The
// switches and the reveal scrolls are in LGridLineDrag+Switching.cpp.

#include "grid/LGridLineDrag.h"

#include "foundation/NSRunLoop.h"
#include "grid/LGridCell.h"
#include "grid/LGridCellBorder.h"
#include "grid/LGridCompositeSectionHeader.h"
#include "grid/LGridCoord.h"
#include "grid/LGridCoordMutable.h"
#include "grid/LGridLayer.h"
#include "grid/LGridReorderArrow.h"
#include "grid/LGridSection.h"
#include "grid/LGridViewTinter.h"
#include "grid/LatticeGridLog.h"
#include "uikit/UILongPressGestureRecognizer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The cell of the held line at (column, row) that a drag shades as held, loaded if need be, or
// shades no longer: that touches only the cells loaded, since it also runs when the data has just
// changed (a client reload ends the drag), before the grid asked the client for anything.
Ref<LGridCell> cellToShade(LGridDragCells& grid, int32_t column, LGridRow row, bool dragged)
{
    return dragged ? grid.loadAndRetrieveCellAtColAtRow(column, row) : grid.loadedCellAtColAtRow(column, row);
}

} // namespace

LGridLineDrag::LGridLineDrag(LGridDragWindow& window, LGridDragGeometry& geometry, LGridDragCells& cells,
    LGridDragGesture& gesture, LGridLineDragClient& client)
    : m_window(window)
    , m_geometry(geometry)
    , m_cells(cells)
    , m_gesture(gesture)
    , m_client(client)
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
    // The client may drop the grid while it is told of the drag's end: the grid, and the drag in
    // it, stay until this step is done.
    auto protectedGrid = m_window.gridView();
    if (!recognizer)
        return;
    auto state = recognizer->state();
    if (m_window.aSectionIsCollapsing()) {
        // A press ending while a section collapses or expands ends the drag without a snap: the
        // layout pass closing the collapse or expansion puts every cell in its place.
        if (state == UIGestureRecognizerStateEnded || state == UIGestureRecognizerStateCancelled
            || state == UIGestureRecognizerStateFailed)
            reset();
        return;
    }
    if (state == UIGestureRecognizerStateEnded) {
        LGridRow row = m_draggingIndex->row();
        int32_t column = m_draggingIndex->column();
        bool moved = false;
        // A reload the client asks for from inside the news of the drag's end waits for this step,
        // and then lays the new data out over the snap.
        if (m_dragDecision == Direction::Rows && row.index != -1 && row.section != -1) {
            m_client.willEndReorderingRow(row);
            m_cells.dragRowToPositionFromCurrentState(row, m_positionToSnapDraggingCellsTo.y, false);
            moved = true;
            m_client.didEndReorderingRow(row);
        } else if (m_dragDecision == Direction::Columns && column != -1) {
            m_client.willEndReorderingColumnAtIndex(static_cast<uint32_t>(column));
            m_cells.dragColToPositionFromCurrentState(column, m_positionToSnapDraggingCellsTo.x, false);
            moved = true;
            m_client.didEndReorderingColumnAtIndex(static_cast<uint32_t>(column));
        }
        bool undecidedRowMoved = m_undecidedRowMoved;
        reset();
        // The switched lines took their sizes with them: the first and last row and column lack
        // the half grid line on their outer edge. A layout pass gives every line the size and
        // place of where it ended, and puts a row that followed the finger with no direction
        // taken back in its place (the lines the window took in beside it were placed against
        // it).
        if (moved || undecidedRowMoved)
            m_window.reloadInternal(true);
        else
            m_window.tidyRowAndColEdges();
        return;
    }
    if (state == UIGestureRecognizerStateCancelled || state == UIGestureRecognizerStateFailed) {
        bool undecidedRowMoved = m_undecidedRowMoved;
        reset();
        // The window kept the held line while the grid scrolled; it lets go of what left sight
        // (a reload ending the drag lays the window out itself, from the new data). A row that
        // followed the finger with no direction taken goes back in its place with a layout pass.
        if (m_window.reloadingGrid())
            return;
        if (undecidedRowMoved)
            m_window.reloadInternal(true);
        else
            m_window.tidyRowAndColEdges();
        return;
    }
    if (m_phase == Phase::Idle)
        m_phase = Phase::Pressed;
    // Ending an edit tells the client, which may reload: the reload waits for this step, and
    // then ends the press with the drag, so that the finger picks up nothing in the new data.
    m_gesture.cancelEditing();
    bool found = false;
    if (m_phase != Phase::Dragging)
        found = m_gesture.handleGestureTypeWithGesture(2, recognizer);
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
        // The finger's distance from the row it picked up, which a layout pass keeps until the
        // drag takes a direction (the last drag's distance would move the row off its place).
        m_cellReorderOffset = recognizer->locationInView(cell->superview()).y - cell->center().y;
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
            m_gesture.cancelGestures();
            return;
        case Direction::Columns:
            // A row follows the finger only while the drag has no direction: the row that did
            // (the content scrolled under a still finger) goes back to its place as the drag
            // takes the column, since no layout pass may come before the lift.
            if (m_undecidedRowMoved)
                m_cells.dragRowToPositionFromCurrentState(
                    m_draggingIndex->row(), static_cast<float>(m_positionToSnapDraggingCellsTo.y), false);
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
    // The grid's default permission: one direction when it lacks the other, else as the finger shows.
    auto byDefault = [&] {
        if (!(m_gesture.defaultPermittedDragDirection() & 1))
            d = 2;
        else if (!(m_gesture.defaultPermittedDragDirection() & 2))
            d = 1;
    };
    if (m_client.decidesDragDirection()) {
        if (m_decisionStep == DecisionStep::Open) {
            // An answer naming no direction the drag knows goes as the default.
            if (auto answer = m_client.permittedDragDirectionForCellAtCoord(m_heldCoord))
                d = *answer;
            else
                byDefault();
        }
        m_decisionStep = DecisionStep::DelegateAsked;
    } else {
        byDefault();
    }
    if (auto cell = m_cells.visibleCellAtCoord(m_heldCoord)) {
        if (cell->verticallyFrozen())
            d &= ~2;
        if (cell->horizontallyFrozen())
            d &= ~1;
    }
    if (d == 3) {
        CGPoint location = m_gesture.holdToReorder()->locationInView(m_window.gridView());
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
    // A press that has picked up no cell holds no line: the dragging index is still the last
    // drag's.
    if (m_phase != Phase::Dragging || !m_gesture.holdToReorder() || !m_window.liquidLayer())
        return;
    // The same position a drag step gives: the finger less the offset taken when the drag began.
    CGPoint finger = m_gesture.holdToReorder()->locationInView(m_window.liquidLayer()->content());
    // Undecided drags too: a row is put back under the finger until the drag takes a direction.
    if (static_cast<int32_t>(m_dragDecision) & 2) {
        m_undecidedRowMoved = m_undecidedRowMoved || m_dragDecision == Direction::Undecided;
        m_cells.dragRowToPositionFromCurrentState(m_draggingIndex->row(), finger.y - m_cellReorderOffset, false);
    } else if (m_dragDecision == Direction::Columns)
        m_cells.dragColToPositionFromCurrentState(m_draggingIndex->column(), finger.x - m_cellReorderOffset, false);
}

Ref<LGridCell> LGridLineDrag::heldCell()
{
    auto cell = m_cells.visibleCellAtCoord(m_heldCoord);
    if (cell || !m_currentlyDragging)
        return cell;
    // The window lets the rows (the columns) across a held column (row) go as they leave sight,
    // the pressed cell's among them: the drag goes on with a cell of its line the window holds.
    if (m_dragDecision == Direction::Columns) {
        for (LGridRow row : m_window.visibleRowsPrivate(true)) {
            if ((cell = m_cells.visibleCellAtColAndRowPrivate(m_draggingIndex->column(), row, true)))
                break;
        }
    } else if (m_dragDecision == Direction::Rows) {
        for (int32_t column : m_window.visibleColumnIndexes()) {
            if ((cell = m_cells.visibleCellAtColAndRowPrivate(column, m_draggingIndex->row(), true)))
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
    if (m_phase != Phase::Dragging || !m_gesture.holdToReorder() || !m_window.liquidLayer())
        return;
    CGPoint finger = m_gesture.holdToReorder()->locationInView(m_window.liquidLayer()->content());
    if (m_dragDecision == Direction::Rows) {
        setRowBeingDragged(true);
        m_cells.dragRowToPositionFromCurrentState(m_draggingIndex->row(), finger.y - m_cellReorderOffset, false);
    } else if (m_dragDecision == Direction::Columns) {
        setColBeingDragged(true);
        m_cells.dragColToPositionFromCurrentState(m_draggingIndex->column(), finger.x - m_cellReorderOffset, false);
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
        float y = m_gesture.holdToReorder()->locationInView(cell->owningContentPane()).y - m_cellReorderOffset;
        m_cells.dragRowToPositionFromCurrentState(m_draggingIndex->row(), y, false);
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
        float x = m_gesture.holdToReorder()->locationInView(cell->owningContentPane()).x - m_cellReorderOffset;
        m_cells.dragColToPositionFromCurrentState(m_draggingIndex->column(), x, false);
    }
    switchColsIfNeeded();
}

// The held line's shading

void LGridLineDrag::setRowBeingDragged(bool dragged)
{
    m_currentlyDragging = dragged;
    m_window.showFrozenShade(!dragged);
    auto columns = m_window.visibleColumnIndexes();
    for (int32_t column : columns) {
        if (auto cell = cellToShade(m_cells, column, m_draggingIndex->row(), dragged))
            cell->showDragShadows(dragged ? 2 : 0);
    }
}

void LGridLineDrag::setColBeingDragged(bool dragged)
{
    m_currentlyDragging = dragged;
    m_window.showFrozenShade(!dragged);
    auto rows = m_window.visibleRowsPrivate(true);
    for (LGridRow row : rows) {
        if (auto cell = cellToShade(m_cells, m_draggingIndex->column(), row, dragged))
            cell->showDragShadows(dragged ? 1 : 0);
    }
}

void LGridLineDrag::reset()
{
    auto protectedGrid = m_window.gridView();
    if (m_dragDecision == Direction::Rows)
        setRowBeingDragged(false);
    else if (m_dragDecision == Direction::Columns)
        setColBeingDragged(false);
    m_window.showFrozenShade(true);
    auto selected = m_cells.selectedGridCoord();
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
        [this, weak = Weak<UIView>(protectedGrid)] {
            // The drag lives in its grid: while the grid does, so does the drag.
            if (weak.lock())
                m_activeArrows.clear();
        },
        0.3);
    m_needsDrawArrows = true;
    m_undecidedRowMoved = false;
    m_dragDecision = Direction::Undecided;
    m_phase = Phase::Idle;
    m_autoScroll = RevealScroll::None;
    m_lastTouchPosition = CGPointMake(-1, -1);
    if (m_gesture.tinter())
        m_gesture.tinter()->hide();
    m_decisionStep = DecisionStep::Open;
    // An expansion waiting for the hover belongs to the drag: after the lift it would expand the
    // section and walk rows no finger holds into it.
    cancelPreviousPerformRequestsWithTargetSelector(m_window.gridView(), "expandHeader:");
    m_sectionWaitingForExpand = -1;
}

void LGridLineDrag::endForDataChange()
{
    if (m_phase == Phase::Idle)
        return;
    // A scroll revealing the next line belongs to the drag too: it would carry on past the end
    // of the new content.
    if (m_window.liquidLayer())
        m_window.liquidLayer()->setContentOffsetAnimated(m_window.liquidLayer()->contentOffset(), false);
    reset();
    // The press ends with the drag: the finger's next move must not pick up whatever line is
    // under it in the new data.
    if (m_gesture.holdToReorder() && m_gesture.holdToReorder()->isEnabled()) {
        m_gesture.holdToReorder()->setEnabled(false);
        m_gesture.holdToReorder()->setEnabled(true);
    }
    // The held line stands where the finger left it: the next layout pass puts it in its place
    // (a reload ending the drag is that pass).
    if (!m_window.reloadingGrid())
        m_window.requestLayoutPass();
}

// Arrows and tint

Ref<LGridReorderArrow> LGridLineDrag::arrowForOrientationAtGridCoord(int32_t orientation, const Ref<LGridCoord>& coord)
{
    auto cached = m_activeArrows.find(orientation);
    if (cached != m_activeArrows.end())
        return cached->second;
    auto image = m_gesture.defaultArrowImage();
    bool userControlsOrientation = false;
    if (auto answer = m_client.arrowImageForOrientationForCellAtCoord(orientation, coord)) {
        image = answer;
        userControlsOrientation = true;
    }
    auto arrow = LGridReorderArrow::initWithOrientationWithImageUserControlsOrientation(
        orientation, image, userControlsOrientation);
    m_activeArrows[orientation] = arrow;
    return arrow;
}

void LGridLineDrag::expandHeader(const Ref<LGridSection>& section)
{
    if (!section || !section->isCollapsed())
        return;
    section->collapseOrExpandProgrammaticWithCompletion(
        true, [this, weak = Weak<UIView>(m_window.gridView()), section] {
            if (weak.lock())
                m_window.runAsOneOperation([&] { walkIntoExpandedSection(section); });
        });
}

void LGridLineDrag::walkIntoExpandedSection(const Ref<LGridSection>& section)
{
    m_sectionWaitingForExpand = -1;
    // The drag may have ended while the section expanded: then no row is walked into it.
    if (m_phase != Phase::Dragging)
        return;
    // The section's rows pushed the held row's place below the window the layout pass at the
    // animation's end loaded, and that pass could not put its cells under the finger: the window
    // grows to take the held row in, so that the walk below passes loaded rows from under the
    // finger, and the held row's cells go back under the finger. A reload the client asks for
    // from inside an answer or news of the walk waits for it to end, and then ends the drag.
    m_window.growWindowDownToRow(m_draggingIndex->row());
    // The held row may have left the window in the pass and come back as new cells: they are
    // shaded as held again.
    setRowBeingDragged(true);
    keepLineUnderFinger();
    auto columns = m_window.visibleColumnIndexes();
    for (int32_t column : columns) {
        if (auto cell = m_cells.loadAndRetrieveCellAtColAtRow(column, m_draggingIndex->row()))
            cell->bringToFront();
    }
    for (int32_t i = 0; i <= section->numberOfRows(); ++i)
        switchRowsIfNeeded();
    // The switches walked the dragged row through rows loaded one at a time at the window's
    // edge, and scrolled to reveal them: a layout pass loads every row in sight where it now
    // stands, keeping the dragged row under the finger.
    m_window.reloadInternal(true);
    for (int32_t orientation = 0; orientation < 4; ++orientation)
        arrowForOrientationAtGridCoord(orientation, m_heldCoord)->pulse();
}
