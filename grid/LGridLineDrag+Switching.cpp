// The line drag's switches and reveal scrolls: the held row or column switches places with the
// neighbour it passes, and the grid scrolls to reveal the next one, a step at a time, each step
// continued as the scroll's animation ends.

#include "grid/LGridLineDrag.h"

#include "foundation/NSRunLoop.h"
#include "grid/LGridCell.h"
#include "grid/LGridCellBorder.h"
#include "grid/LGridCompositeSectionHeader.h"
#include "grid/LGridCoord.h"
#include "grid/LGridCoordMutable.h"
#include "grid/LGridLayer.h"
#include "grid/LGridSection.h"
#include "uikit/UILongPressGestureRecognizer.h"

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace {

bool atOrAfterFirstRow(LGridRow row)
{
    return LGridRowGreaterThanOrEqualToRow(row, LGridRowMake(0, 0));
}

} // namespace

// Switching rows

void LGridLineDrag::switchRowsIfNeeded()
{
    auto protectedGrid = m_window.gridView();
    // Each step is one of the grid's operations (the press's, a reveal scroll's end, a hover's
    // expansion): a reload the client asks for from inside its answer for a cell taken in at the
    // window's edge, or the news of a switch, waits for the step, which goes on with the cells it
    // holds and asks and tells the client nothing more, and then ends the drag.
    int32_t reference = m_window.firstVisibleColumnIndex();
    LGridRow dragged = m_draggingIndex->row();
    auto draggedCell = m_cells.loadAndRetrieveCellAtColAtRow(reference, dragged);
    if (!draggedCell)
        return;

    // Hovering over a collapsed section's header for a second expands it.
    float middle = draggedCell->center().y;
    int32_t target = -1;
    for (int32_t s : { dragged.section - 1, dragged.section, dragged.section + 1 }) {
        if (s < 0 || !m_geometry.sectionIsValidWithIndex(static_cast<uint32_t>(s)))
            continue;
        auto section = m_cells.sectionAtIndex(s);
        auto header = section ? section->header() : nullptr;
        if (header && header->hasAllSubheaders() && std::fabs(middle - header->center().y) <= header->height() / 3)
            target = s;
    }
    if (target == -1) {
        cancelPreviousPerformRequestsWithTarget(m_window.gridView());
        m_sectionWaitingForExpand = -1;
    } else if (target != m_sectionWaitingForExpand) {
        auto section = m_cells.sectionAtIndex(target);
        if (section && section->isCollapsed()) {
            m_sectionWaitingForExpand = target;
            cancelPreviousPerformRequestsWithTarget(m_window.gridView());
            performSelectorAfterDelay(
                m_window.gridView(), "expandHeader:",
                [this, weak = Weak<UIView>(protectedGrid), section] {
                    if (weak.lock())
                        m_window.runAsOneOperation([&] { expandHeader(section); });
                },
                1.0);
        }
    }

    float top = draggedCell->frame().origin.y;
    float bottom = top + draggedCell->frame().size.height;
    LGridRow previous = LGridRowMake(-1, -1);
    Ref<LGridCell> previousCell;
    if (LGridRowGreaterThanRow(dragged, LGridRowMake(0, 0))) {
        previous = m_geometry.findRowBeforeRowIgnoringCollapsedSections(dragged, true);
        if (atOrAfterFirstRow(previous))
            previousCell = m_cells.safelyRetrieveCellAtColAtRow(reference, previous);
    }
    LGridRow next = LGridRowMake(-1, -1);
    Ref<LGridCell> nextCell;
    if (LGridRowLessThanRow(dragged, m_geometry.lastRow())) {
        next = m_geometry.findRowAfterRowIgnoringCollapsedSections(dragged, true);
        if (next.section >= 0 && m_geometry.sectionIsValidWithIndex(static_cast<uint32_t>(next.section)))
            nextCell = m_cells.safelyRetrieveCellAtColAtRow(reference, next);
    }
    // The held row is at its new place before the client hears of a switch: a client scrolling
    // from inside the news has the window keep the held row there, not the neighbour now at its
    // old place.

    if (previousCell && top < previousCell->center().y && !previousCell->verticallyFrozen()
        && !previousCell->isCollapsed()) {
        switchRowWithStaticRow(previous, true);
        m_cells.updateSelectedCellGridCoordsForRowSwitchingWithRow(dragged, previous);
        m_draggingIndex->setRow(previous);
        m_client.rowHasBeenSwitchedWithRow(dragged, previous);
        // Reveal the row above when it has gone under the frozen rows or the top edge.
        if (LGridRowGreaterThanRow(m_draggingIndex->row(), m_geometry.findRowAfterRow(m_window.lastFrozenRow()))) {
            LGridRow above = m_geometry.findRowBeforeRowIgnoringCollapsedSections(previous, true);
            auto aboveCell
                = atOrAfterFirstRow(above) ? m_cells.safelyRetrieveCellAtColAtRow(reference, above) : nullptr;
            if (aboveCell && aboveCell->owningContentPane()) {
                float a = aboveCell->owningContentPane()
                              ->convertPointToView(aboveCell->frame().origin, m_window.gridView())
                              .y;
                LGridRow frozen = m_window.lastFrozenRow();
                float boundary = m_geometry.widthOfLeftBorder();
                if (frozen.index != -1 && frozen.section != -1) {
                    if (auto frozenCell = m_cells.loadAndRetrieveCellAtColAtRow(reference, frozen))
                        boundary = frozenCell->frame().origin.y + frozenCell->frame().size.height;
                }
                LGridRow beyond = m_geometry.findRowBeforeRowIgnoringCollapsedSections(above, true);
                auto beyondCell
                    = atOrAfterFirstRow(beyond) ? m_cells.safelyRetrieveCellAtColAtRow(reference, beyond) : nullptr;
                if (atOrAfterFirstRow(beyond) && a < boundary && !(beyondCell && beyondCell->isCollapsed())) {
                    CGPoint offset = m_window.contentOffset();
                    m_window.setContentOffsetAnimatedBoundedByContentSize(
                        CGPointMake(offset.x, offset.y - (boundary - a)), true, true);
                }
            }
        }
        // One switch a step, as with columns: the row after was found before the switch, and a
        // client scrolling from inside its news may have given that row's cell another place.
        return;
    }
    if (nextCell && nextCell->center().y < bottom && !nextCell->verticallyFrozen() && !nextCell->isCollapsed()) {
        LGridRow from = m_draggingIndex->row();
        switchRowWithStaticRow(next, true);
        m_cells.updateSelectedCellGridCoordsForRowSwitchingWithRow(from, next);
        m_draggingIndex->setRow(next);
        m_client.rowHasBeenSwitchedWithRow(from, next);
        // Reveal the row below when it lies beyond the bottom edge.
        if (LGridRowLessThanRow(m_draggingIndex->row(), m_geometry.lastRow())) {
            LGridRow below = m_geometry.findRowAfterRowIgnoringCollapsedSections(next, true);
            if (below.section >= 0 && m_geometry.sectionIsValidWithIndex(static_cast<uint32_t>(below.section))) {
                auto belowCell = m_cells.safelyRetrieveCellAtColAtRow(reference, below);
                if (belowCell && belowCell->owningContentPane()) {
                    CGRect f = belowCell->frame();
                    float a = belowCell->owningContentPane()
                                  ->convertPointToView(
                                      CGPointMake(f.origin.x, f.origin.y + f.size.height), m_window.gridView())
                                  .y;
                    float height = m_window.viewFrame().size.height;
                    if (height < a && !belowCell->isCollapsed()) {
                        CGPoint offset = m_window.contentOffset();
                        m_window.setContentOffsetAnimatedBoundedByContentSize(
                            CGPointMake(offset.x, offset.y + (a - height)), true, true);
                    }
                }
            }
        }
    }
}

void LGridLineDrag::switchRowWithStaticRow(LGridRow staticRow, bool fromCurrentState)
{
    int32_t reference = m_window.firstVisibleColumnIndex();
    LGridRow dragged = m_draggingIndex->row();
    auto draggedReference = m_cells.loadAndRetrieveCellAtColAtRow(reference, dragged);
    auto staticReference = m_cells.loadAndRetrieveCellAtColAtRow(reference, staticRow);
    if (!draggedReference || !staticReference)
        return;
    // Every pair is taken before anything changes: the sections find cells by their coordinates.
    std::vector<std::pair<Ref<LGridCell>, Ref<LGridCell>>> pairs;
    auto columns = m_window.visibleColumnIndexes();
    for (int32_t column : columns) {
        auto staticCell = m_cells.loadAndRetrieveCellAtColAtRow(column, staticRow);
        auto draggedCell = m_cells.loadAndRetrieveCellAtColAtRow(column, dragged);
        if (staticCell && draggedCell)
            pairs.emplace_back(staticCell, draggedCell);
    }
    // The height of the dragged row's place, not its cells': they keep the height of the place
    // the drag began at, which lacks the half grid line above when no row is shown above it.
    float dH = m_geometry.rowStyleSizeForRow(dragged);
    CGRect s = staticReference->frame();
    // The two rows' styles change places first: moving up, the static row starts below the
    // dragged row's height at its new place, which gains or loses the half grid line of the
    // grid's outer edge when that place is the first or last.
    m_geometry.exchangeRowStyleAtRowWithRowStyleAtRow(staticRow, dragged);
    float newY = 0;
    auto moveHeader = [&](int32_t section, float centreY) {
        auto object = m_cells.sectionAtIndex(section);
        if (auto header = object ? object->header() : nullptr)
            m_cells.animateGridElementToPositionInFrontFromCurrentState(
                header, CGPointMake(header->center().x, centreY), false, false);
    };
    if (LGridRowGreaterThanRow(staticRow, dragged)) {
        newY = s.origin.y - dH;
        if (staticReference->isInFirstRowOfOwnSection()) {
            float headers = m_geometry.totalHeightOfSectionHeadersFromSectionIndexToSectionIndex(
                dragged.section + 1, staticRow.section);
            float hy = newY + s.size.height - headers;
            for (int32_t section = dragged.section + 1; section <= staticRow.section; ++section) {
                float h = m_geometry.headerHeightOfSection(section);
                newY -= h;
                moveHeader(section, hy + h / 2);
                hy += h;
            }
        }
        m_positionToSnapDraggingCellsTo.y = s.origin.y + s.size.height - dH / 2;
    } else {
        newY = s.origin.y + m_geometry.rowStyleSizeForRow(staticRow);
        if (staticReference->isInLastRowOfOwnSection()) {
            float hy = newY
                + m_geometry.totalHeightOfSectionHeadersFromSectionIndexToSectionIndex(
                    dragged.section + 1, staticRow.section);
            for (int32_t section = staticRow.section + 1; section <= dragged.section; ++section) {
                float h = m_geometry.headerHeightOfSection(section);
                newY += h;
                moveHeader(section, hy + h / 2);
                hy += h;
            }
        }
        m_positionToSnapDraggingCellsTo.y = s.origin.y + dH / 2;
    }
    int32_t sections = m_geometry.numberOfSections();
    auto isLastRowOfGrid = [&](const Ref<LGridCell>& cell) {
        LGridRow row = cell->gridCoord()->row();
        return row.section == sections - 1
            && static_cast<uint32_t>(row.index) + 1 == m_geometry.numberOfRowsForSection(row.section);
    };
    for (auto& [staticCell, draggedCell] : pairs) {
        m_cells.animateGridElementToPositionInFrontFromCurrentState(staticCell,
            CGPointMake(staticCell->center().x, newY + staticCell->frame().size.height / 2), false, fromCurrentState);
        auto draggedCoord = draggedCell->gridCoord()->copy();
        auto staticCoord = staticCell->gridCoord()->copy();
        staticCell->setGridCoord(draggedCoord);
        draggedCell->setGridCoord(staticCoord);
        // Each cell shows as its new section does: the held row's cells, loaded again while the
        // client had collapsed their section under the finger, were made see-through there, and
        // show once the row walks into an expanded one.
        for (const auto& cell : { staticCell, draggedCell }) {
            auto section = m_cells.sectionAtIndex(cell->gridCoord()->section());
            bool collapsed = section && section->isCollapsed();
            if (cell->isCollapsed() != collapsed)
                cell->setCollapsed(collapsed);
        }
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
        float height = m_geometry.rowStyleSizeForRow(staticCell->gridCoord()->row());
        CGRect frame = staticCell->frame();
        if (frame.size.height == height)
            continue;
        CGRect placed = CGRectMake(frame.origin.x, newY, frame.size.width, height);
        m_cells.executeDragAnimationFromCurrentStateWithBlock(
            fromCurrentState, [cell = staticCell, placed] { cell->setFrame(placed); });
    }
    m_heldCoord = LGridCoord::initWithColumnWithRow(m_draggingIndex->column(), staticRow);
}

void LGridLineDrag::exchangeIndexesOfDraggingRowWithRow(LGridRow staticRow)
{
    LGridRow dragged = m_draggingIndex->row();
    auto a = m_cells.sectionAtIndex(dragged.section);
    auto b = m_cells.sectionAtIndex(staticRow.section);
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

// Reveal scrolling continued by the scroll callbacks

void LGridLineDrag::scrolled(CGPoint offset)
{
    if (m_dragDecision == Direction::Rows) {
        if (offset.y > m_window.lastContentOffset().y)
            m_autoScroll = RevealScroll::TowardsEnd;
        else if (offset.y < m_window.lastContentOffset().y)
            m_autoScroll = RevealScroll::TowardsStart;
    } else if (m_dragDecision == Direction::Columns) {
        if (offset.x > m_window.lastContentOffset().x)
            m_autoScroll = RevealScroll::TowardsEnd;
        else if (offset.x < m_window.lastContentOffset().x)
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
    CGPoint finger = m_gesture.holdToReorder()->locationInView(primary->owningContentPane());
    if (m_dragDecision == Direction::Rows) {
        LGridRow row = m_heldCoord->row();
        int32_t column = m_heldCoord->column();
        float f = finger.y - m_cellReorderOffset;
        float position = f;
        if (m_autoScroll == RevealScroll::TowardsEnd) {
            LGridRow next = m_geometry.findRowAfterRowIgnoringCollapsedSections(row, true);
            auto nextCell = next.section >= 0 && m_geometry.sectionIsValidWithIndex(static_cast<uint32_t>(next.section))
                ? m_cells.safelyRetrieveCellAtColAtRow(column, next)
                : nullptr;
            float limit
                = nextCell ? nextCell->frame().origin.y + nextCell->frame().size.height * 3 / 4 - c.size.height / 2 : f;
            if (!nextCell || nextCell->isInLastRowOfLastSection() || f <= limit)
                m_autoScroll = RevealScroll::None;
            else
                position = limit;
        } else {
            LGridRow previous = m_geometry.findRowBeforeRowIgnoringCollapsedSections(row, true);
            auto previousCell
                = atOrAfterFirstRow(previous) ? m_cells.safelyRetrieveCellAtColAtRow(column, previous) : nullptr;
            float limit = previousCell
                ? previousCell->frame().origin.y + previousCell->frame().size.height / 4 + c.size.height / 2
                : f;
            if (!previousCell || previous == m_window.firstVisibleNonFrozenRow() || limit <= f)
                m_autoScroll = RevealScroll::None;
            else
                position = limit;
        }
        m_cells.dragRowToPositionFromCurrentState(m_draggingIndex->row(), position, true);
        switchRowsIfNeeded();
    } else if (m_dragDecision == Direction::Columns) {
        int32_t column = m_heldCoord->column();
        LGridRow row = m_heldCoord->row();
        float f = finger.x - m_cellReorderOffset;
        float position = f;
        if (m_autoScroll == RevealScroll::TowardsEnd) {
            int32_t last = m_geometry.numberOfColumns() - 1;
            auto nextCell = column < last ? m_cells.safelyRetrieveCellAtColAtRow(column + 1, row) : nullptr;
            float limit
                = nextCell ? nextCell->frame().origin.x + nextCell->frame().size.width * 3 / 4 - c.size.width / 2 : f;
            if (!nextCell || column + 1 == last || f <= limit)
                m_autoScroll = RevealScroll::None;
            else
                position = limit;
        } else {
            auto previousCell = column > 0 ? m_cells.safelyRetrieveCellAtColAtRow(column - 1, row) : nullptr;
            float limit = previousCell
                ? previousCell->frame().origin.x + previousCell->frame().size.width / 4 + c.size.width / 2
                : f;
            if (!previousCell || column - 1 == m_window.firstVisibleNonFrozenColumnIndex() || limit <= f)
                m_autoScroll = RevealScroll::None;
            else
                position = limit;
        }
        m_cells.dragColToPositionFromCurrentState(m_draggingIndex->column(), position, true);
        switchColsIfNeeded();
    }
}

// Switching columns

void LGridLineDrag::switchColsIfNeeded()
{
    auto protectedGrid = m_window.gridView();
    int32_t dragged = m_draggingIndex->column();
    LGridRow reference = m_window.firstVisibleRow();
    auto draggedCell = m_cells.loadAndRetrieveCellAtColAtRow(dragged, reference);
    if (!draggedCell)
        return;
    float left = draggedCell->frame().origin.x;
    float right = left + draggedCell->frame().size.width;
    int32_t last = m_geometry.numberOfColumns() - 1;
    auto previousCell = dragged != 0 ? m_cells.safelyRetrieveCellAtColAtRow(dragged - 1, reference) : nullptr;
    auto nextCell = dragged != last ? m_cells.safelyRetrieveCellAtColAtRow(dragged + 1, reference) : nullptr;
    // The held column is at its new place before the client hears of a switch, as a held row is.
    if (previousCell && left < previousCell->center().x) {
        if (previousCell->horizontallyFrozen())
            return;
        switchColWithStaticCol(dragged - 1, true);
        m_draggingIndex->setColumn(dragged - 1);
        m_client.colAtIndexHasBeenSwitchedWithColAtIndex(dragged, dragged - 1);
        int32_t column = m_draggingIndex->column();
        if (static_cast<uint32_t>(column) > m_window.innerNumberOfFrozenColumns()) {
            auto leftCell = m_cells.safelyRetrieveCellAtColAtRow(column - 1, reference);
            if (leftCell && leftCell->owningContentPane()) {
                float a = leftCell->owningContentPane()
                              ->convertPointToView(leftCell->frame().origin, m_window.gridView())
                              .x;
                float boundary = m_geometry.widthOfLeftBorder();
                if (m_window.innerNumberOfFrozenColumns() > 0) {
                    if (auto frozen = m_cells.loadAndRetrieveCellAtColAtRow(
                            static_cast<int32_t>(m_window.innerNumberOfFrozenColumns()) - 1, reference))
                        boundary = frozen->frame().origin.x + frozen->frame().size.width;
                }
                if (a < boundary) {
                    CGPoint offset = m_window.contentOffset();
                    m_window.setContentOffsetAnimatedBoundedByContentSize(
                        CGPointMake(offset.x - (boundary - a), offset.y), true, true);
                }
            }
        }
        return;
    }
    if (nextCell && nextCell->center().x < right && !nextCell->horizontallyFrozen()) {
        switchColWithStaticCol(dragged + 1, true);
        m_draggingIndex->setColumn(dragged + 1);
        m_client.colAtIndexHasBeenSwitchedWithColAtIndex(dragged, dragged + 1);
        int32_t column = m_draggingIndex->column();
        if (column < last) {
            auto rightCell = m_cells.safelyRetrieveCellAtColAtRow(column + 1, reference);
            if (rightCell && rightCell->owningContentPane()) {
                CGRect f = rightCell->frame();
                float a
                    = rightCell->owningContentPane()
                          ->convertPointToView(CGPointMake(f.origin.x + f.size.width, f.origin.y), m_window.gridView())
                          .x;
                float edge = m_window.viewFrame().origin.x + m_window.viewFrame().size.width;
                if (edge < a) {
                    CGPoint offset = m_window.contentOffset();
                    m_window.setContentOffsetAnimatedBoundedByContentSize(
                        CGPointMake(offset.x + (a - edge), offset.y), true, true);
                }
            }
        }
    }
}

void LGridLineDrag::switchColWithStaticCol(int32_t staticColumn, bool fromCurrentState)
{
    int32_t dragged = m_draggingIndex->column();
    LGridRow reference = m_window.firstVisibleRow();
    auto draggedCell = m_cells.loadAndRetrieveCellAtColAtRow(dragged, reference);
    if (!draggedCell)
        return;
    // The width of the dragged column's place, not its cells': they keep the width of the place
    // the drag began at, which gains or loses the half grid line of the outer edge when that
    // place is the first or last.
    float dW = m_geometry.colStyleSizeForColIndex(dragged);
    int32_t neighbour = dragged < staticColumn ? dragged + 1 : dragged - 1;
    auto neighbourCell = m_cells.loadAndRetrieveCellAtColAtRow(neighbour, reference);
    if (!neighbourCell)
        return;
    CGRect n = neighbourCell->frame();
    // The two columns' styles change places first: moving left, the static column starts right
    // of the dragged column's width at its new place, which gains or loses the half grid line of
    // the grid's outer edge when that place is the first or last.
    m_geometry.switchColStyleAtIndexWithColStyleAtIndex(dragged, staticColumn);
    float newOrigin = 0;
    if (dragged < staticColumn) {
        newOrigin = n.origin.x - dW;
        m_positionToSnapDraggingCellsTo.x = n.origin.x + n.size.width - dW / 2;
    } else {
        newOrigin = n.origin.x + m_geometry.colStyleSizeForColIndex(neighbour);
        m_positionToSnapDraggingCellsTo.x = n.origin.x + dW / 2;
    }
    // The static column's cells, the placeholder row of an empty section's included, are taken
    // before the switch gives them the dragged column's index: after it, a row the switch left
    // alone still has the held cell there.
    std::vector<Ref<LGridCell>> staticCells;
    for (LGridRow row : m_window.visibleRowsPrivate(false)) {
        auto section = m_cells.sectionAtIndex(row.section);
        if (auto cell = section ? section->visibleCellAtColAtRowIndex(neighbour, row.index) : nullptr)
            staticCells.push_back(cell);
    }
    m_cells.switchDraggingColWithColAtIndexWithNewOriginOfColToSwitchWithFromCurrentState(
        neighbour, newOrigin, fromCurrentState);
    // A column moved into or out of the grid's first or last place gains or loses the half grid
    // line of the outer edge: the static cells, now at the dragged column's index, take the width
    // of their new place, their left edge where the switch put it.
    float width = m_geometry.colStyleSizeForColIndex(dragged);
    for (const auto& cell : staticCells) {
        if (!cell->gridCoord() || cell->gridCoord()->column() != dragged || cell->frame().size.width == width)
            continue;
        CGRect frame = cell->frame();
        CGRect placed = CGRectMake(newOrigin, frame.origin.y, width, frame.size.height);
        m_cells.executeDragAnimationFromCurrentStateWithBlock(
            fromCurrentState, [cell, placed] { cell->setFrame(placed); });
    }
    m_heldCoord = LGridCoord::initWithColumnWithRow(neighbour, m_draggingIndex->row());
}
