// Selection: the record of selected coordinates, taps in the five selection modes, and the row
// and clear operations with their delegate callbacks.

#include "grid/LatticeGrid.h"

#include "foundation/NSString.h"
#include "grid/LGridBlockQueue.h"
#include "grid/LGridCell.h"
#include "grid/LGridCoord.h"
#include "grid/LGridDataSourceDelegateManager.h"
#include "grid/LGridDelegate.h"
#include "grid/LGridSection.h"
#include "grid/LGridSelector.h"
#include "grid/LatticeGridLog.h"
#include "grid/NSValue+LGridRow.h"

#include <algorithm>

void LatticeGrid::recordGridCoordAsSelected(const Ref<LGridCoord>& coord, bool selected)
{
    if (coord)
        m_selection.recordCell({ coord->column(), coord->row() }, selected);
}

Ref<LGridCoord> LatticeGrid::selectedGridCoord() const
{
    auto last = m_selection.last();
    return last ? m_selection.coordOf(*last) : nullptr;
}

bool LatticeGrid::isCoordSelected(const Ref<LGridCoord>& coord) const
{
    return coord && m_selection.containsCell({ coord->column(), coord->row() });
}

bool LatticeGrid::isRowSelected(LGridRow row) const
{
    if (m_selectionMode == LGridSelectionModeSingleCell || m_selectionMode == LGridSelectionModeMultipleCells)
        return false;
    return m_selection.containsRow(row);
}

std::vector<Ref<LGridCoord>> LatticeGrid::selectedCellGridCoords() const
{
    return m_selection.coords();
}

std::vector<LGridRow> LatticeGrid::selectedRowList() const
{
    return m_selection.rows();
}

Value LatticeGrid::selectedRows() const
{
    std::vector<Value> boxes;
    for (LGridRow row : selectedRowList())
        boxes.push_back(NSValue_LGridRow::valueWithRow(row));
    return Value::array(std::move(boxes));
}

bool LatticeGrid::selectionWaitsForData() const
{
    // Without a data source the grid holds no data; while a client reload waits, the coordinates
    // the client gives are its new data's, which the grid does not hold yet (and the reload
    // forgets the selection): either way the call is for the data to come.
    return !m_dataSourceDelegateManager->hasDataSource() || !mayAskClient();
}

Ref<LGridCell> LatticeGrid::selectedCell()
{
    auto selected = selectedGridCoord();
    if (!selected)
        return nullptr;
    switch (m_selectionMode) {
    case LGridSelectionModeSingleCell:
    case LGridSelectionModeMultipleCells:
        return visibleCellAtCoord(selected);
    case LGridSelectionModeSingleRow:
        if (m_visibleColIndexes.empty())
            return nullptr;
        return visibleCellAtColAndRowPrivate(m_visibleColIndexes.front(), selected->row(), true);
    default:
        return nullptr;
    }
}

void LatticeGrid::setRowAsSelectedAnimatedNeedsDelegateCallbacksForQueueIfInvalid(
    LGridRow row, bool selected, bool animated, int32_t level, bool queueIfInvalid)
{
    if (clientCallWaits([this, row, selected, animated, level, queueIfInvalid] {
            setRowAsSelectedAnimatedNeedsDelegateCallbacksForQueueIfInvalid(
                row, selected, animated, level, queueIfInvalid);
        }))
        return;
    if (selectionWaitsForData()) {
        if (queueIfInvalid) {
            m_delayUntilReloadQueue->addBlock([weak = weak_from_this(), row, selected, animated, level] {
                if (auto grid = std::static_pointer_cast<LatticeGrid>(weak.lock()))
                    grid->setRowAsSelectedAnimatedNeedsDelegateCallbacksForQueueIfInvalid(
                        row, selected, animated, level, false);
            });
        }
        return;
    }
    auto operation = this->operation();
    auto& door = *m_dataSourceDelegateManager;
    // A client reloading from inside the question or the news renumbered its rows: the row is
    // another's, or gone, and the selection goes no further.
    if (level == 0) {
        bool allowed = true;
        auto should = door.askDelegate(
            selected ? LGridSelector::latticeGridShouldSelectRow : LGridSelector::latticeGridShouldDeselectRow,
            [&](LGridDelegate& delegate, auto& grid) {
                allowed = selected ? delegate.latticeGridShouldSelectRow(grid, row)
                                   : delegate.latticeGridShouldDeselectRow(grid, row);
            });
        if (!allowed || should.clientReloaded())
            return;
    }
    if (level != 2
        && door.askDelegate(
                   selected ? LGridSelector::latticeGridWillSelectRow : LGridSelector::latticeGridWillDeselectRow,
                   [&](LGridDelegate& delegate, auto& grid) {
                       if (selected)
                           delegate.latticeGridWillSelectRow(grid, row);
                       else
                           delegate.latticeGridWillDeselectRow(grid, row);
                   })
               .clientReloaded())
        return;
    // The row's loaded cells take the look; the row is recorded as one entry, which replaces
    // what the cells record of themselves. A deselected row leaves the record first, so the
    // cells going back to normal do not split it into its other columns one by one.
    if (!selected)
        clearRowFromRecordedSelectedGridCoords(row);
    for (const auto& cell : loadedCellsOfRow(row))
        cell->setSelectedAnimatedNeedsDelegateCallBacksFor(selected, animated, 2);
    if (selected)
        m_selection.recordRow(row, m_dataSourceDelegateManager->totalNumberOfColumnsInGrid());
    if (level != 2) {
        door.tellDelegate(selected ? LGridSelector::latticeGridDidSelectRow : LGridSelector::latticeGridDidDeselectRow,
            [&](LGridDelegate& delegate, auto& grid) {
                if (selected)
                    delegate.latticeGridDidSelectRow(grid, row);
                else
                    delegate.latticeGridDidDeselectRow(grid, row);
            });
    }
}

void LatticeGrid::setSelectedRowsAnimated(const Value& rows, bool animated)
{
    if (clientCallWaits([this, rows, animated] { setSelectedRowsAnimated(rows, animated); }))
        return;
    auto operation = this->operation();
    // A copy: the list may be a mutable one the delegate changes while it is told.
    std::vector<Value> entries = rows.elements();
    clearAllSelectedRowsWithAnimationWithDelegateCallbacksForQueueIfInvalid(animated, 1, true);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (auto row = NSValue_LGridRow::rowValue(entries[i])) {
            setRowAsSelectedAnimated(*row, true, animated);
            continue;
        }
        LatticeGridLog::logMessageFromSource(
            NSString::stringWithFormat(
                "Entry %lu of array passed to %@ was not an NSValue object (was a %@ object), so "
                "no row set as selected.",
                static_cast<unsigned long>(i), std::string("setSelectedRows:animated:"),
                LatticeGridLog::classNameOfValue(entries[i])),
            this);
    }
}

void LatticeGrid::clearAllSelectedRowsWithAnimationWithDelegateCallbacksForQueueIfInvalid(
    bool animated, int32_t level, bool queueIfInvalid)
{
    if (clientCallWaits([this, animated, level, queueIfInvalid] {
            clearAllSelectedRowsWithAnimationWithDelegateCallbacksForQueueIfInvalid(animated, level, queueIfInvalid);
        }))
        return;
    if (selectionWaitsForData()) {
        if (queueIfInvalid) {
            m_delayUntilReloadQueue->addBlock([weak = weak_from_this(), animated, level] {
                if (auto grid = std::static_pointer_cast<LatticeGrid>(weak.lock()))
                    grid->clearAllSelectedRowsWithAnimationWithDelegateCallbacksForQueueIfInvalid(
                        animated, level, false);
            });
        }
        return;
    }
    for (LGridRow row : selectedRowList())
        setRowAsSelectedAnimatedNeedsDelegateCallbacksForQueueIfInvalid(row, false, animated, level, true);
}

void LatticeGrid::clearAllSelectedCellsWithAnimationWithDelegateCallbacksForQueueIfInvalid(
    bool animated, int32_t level, bool queueIfInvalid)
{
    if (clientCallWaits([this, animated, level, queueIfInvalid] {
            clearAllSelectedCellsWithAnimationWithDelegateCallbacksForQueueIfInvalid(animated, level, queueIfInvalid);
        }))
        return;
    if (selectionWaitsForData()) {
        if (queueIfInvalid) {
            m_delayUntilReloadQueue->addBlock([weak = weak_from_this(), animated, level] {
                if (auto grid = std::static_pointer_cast<LatticeGrid>(weak.lock()))
                    grid->clearAllSelectedCellsWithAnimationWithDelegateCallbacksForQueueIfInvalid(
                        animated, level, false);
            });
        }
        return;
    }
    // Only loaded cells show the selection: those of the recorded rows that are selected. The
    // record is emptied first, so deselecting a cell of a selected row does not split the row.
    std::vector<Ref<LGridCell>> selectedCells;
    for (LGridRow row : m_selection.rows()) {
        for (const auto& cell : loadedCellsOfRow(row)) {
            if (isCoordSelected(cell->gridCoord()))
                selectedCells.push_back(cell);
        }
    }
    m_selection.clear();
    for (const auto& cell : selectedCells)
        cell->setSelectedAnimatedNeedsDelegateCallBacksFor(false, animated, level);
}

void LatticeGrid::clearRowFromRecordedSelectedGridCoords(LGridRow row)
{
    m_selection.removeRow(row);
}

std::vector<Ref<LGridCell>> LatticeGrid::loadedCellsOfRow(LGridRow row)
{
    if (row.section < 0 || row.section >= m_dataSourceDelegateManager->totalNumberOfSectionsInGrid()
        || sectionAtIndexIsCollapsed(static_cast<uint32_t>(row.section)))
        return {};
    // A section never made has no cells loaded; asking does not make it.
    auto section = m_dataSourceDelegateManager->existingSectionAtIndex(row.section);
    auto* cells = section ? section->getRow(row) : nullptr;
    return cells ? *cells : std::vector<Ref<LGridCell>> {};
}

void LatticeGrid::handleSelectionEventOnCell(const Ref<LGridCell>& cell)
{
    if (!cell)
        return;
    auto protectedThis = protectedGrid();
    auto previous = selectedCell();
    auto coord = cell->gridCoord() ? cell->gridCoord()->copy() : nullptr;
    std::vector<Ref<LGridCell>> cells;
    switch (m_selectionMode) {
    case LGridSelectionModeSingleCell:
        if (previous)
            previous->setSelectedAnimatedNeedsDelegateCallBacksFor(false, true, 0);
        // A client reloading from inside the news of the deselection, or scrolling the cell
        // away, leaves the cell standing for another place: the tap selects nothing.
        if (!cellStandsFor(cell, coord))
            return;
        if (previous && previous->gridCoord() && cell->gridCoord()
            && previous->gridCoord()->isEqual(cell->gridCoord().get()))
            return;
        cells.push_back(cell);
        break;
    case LGridSelectionModeMultipleCells:
        cells.push_back(cell);
        break;
    case LGridSelectionModeSingleRow:
    case LGridSelectionModeMultipleRows:
        if (m_selectionMode == LGridSelectionModeSingleRow) {
            if (m_preventSingleRowDeselection && cell->selected())
                return;
            clearAllSelectedRowsWithAnimationWithDelegateCallbacksForQueueIfInvalid(true, 0, false);
            if (!cellStandsFor(cell, coord))
                return;
        }
        if (previous && previous->gridCoord() && cell->gridCoord()
            && LGridRowEqualToRow(previous->gridCoord()->row(), cell->gridCoord()->row()))
            break;
        if (cell->gridCoord()) {
            for (int32_t column : m_visibleColIndexes) {
                if (auto c = visibleCellAtColAndRowPrivate(column, cell->gridCoord()->row(), true))
                    cells.push_back(c);
            }
        }
        break;
    case LGridSelectionModeNone:
        return;
    default:
        LatticeGridLog::fatalLogMessageFromSource(NSString::stringWithFormat("LGridSelectionMode not recognised in %s",
                                                      "-[LatticeGrid handleSelectionEventOnCell:]"),
            this);
    }
    if (m_selectionMode == LGridSelectionModeSingleCell || m_selectionMode == LGridSelectionModeMultipleCells) {
        for (const auto& c : cells)
            c->respondToSelectionEvent();
        return;
    }
    if (cells.empty() || !cells.back()->gridCoord())
        return;
    LGridRow row = cells.back()->gridCoord()->row();
    setRowAsSelectedAnimatedNeedsDelegateCallbacksForQueueIfInvalid(row, !isRowSelected(row), true, 0, false);
}

void LatticeGrid::handleEditEventOnCell(const Ref<LGridCell>& cell)
{
    if (cell)
        cell->respondToEditEvent();
}
