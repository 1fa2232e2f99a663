// The grid's side of a column resize (LGridColumnResize holds the resize): the switch that
// allows it, where the fingers stand among the columns, and the column's cells hidden under the
// floater.

#include "grid/LatticeGrid.h"

#include "grid/LGridCell.h"
#include "grid/LGridColRowStyle.h"
#include "grid/LGridCompositeSectionHeader.h"
#include "grid/LGridCoord.h"
#include "grid/LGridDataSourceDelegateManager.h"
#include "grid/LGridMultiTouchRecognizer.h"
#include "grid/LGridSection.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

void LatticeGrid::setCanResizeColumnsViaPinch(bool enabled)
{
    m_canResizeColumnsViaPinch = enabled;
    if (m_resizeGesture)
        m_resizeGesture->setEnabled(enabled);
}

void LatticeGrid::retrieveTouchesFromGesture(float touches[2], const Ref<LGridMultiTouchRecognizer>& recognizer)
{
    CGPoint left {};
    CGPoint right {};
    recognizer->leftTouchAndRight(&left, &right);
    float offset = contentOffset().x;
    touches[0] = left.x + offset;
    touches[1] = right.x + offset;
}

bool LatticeGrid::touchesToColumns(const float touches[2], ColumnBoundary boundaries[2])
{
    auto columns = m_visibleColIndexes;
    size_t n = columns.size();
    // No visible column: nothing to snap to.
    if (n == 0)
        return false;
    LGridRow row = firstVisibleRow();
    struct Entry {
        float x;
        bool frozen;
    };
    std::vector<Entry> table;
    table.reserve(n + 1);
    Ref<LGridCell> cell;
    for (int32_t column : columns) {
        cell = loadAndRetrieveCellAtColAtRow(column, row);
        if (!cell)
            return false;
        table.push_back({ static_cast<float>(cell->frame().origin.x), cell->horizontallyFrozen() });
    }
    table.push_back(
        { static_cast<float>(cell->frame().origin.x + cell->frame().size.width), cell->horizontallyFrozen() });
    for (int finger = 0; finger < 2; ++finger) {
        float best = FLT_MAX;
        int32_t found = -1;
        for (size_t i = 0; i <= n; ++i) {
            if (table[i].frozen)
                continue;
            float distance = std::fabs(touches[finger] - table[i].x);
            if (distance < best) {
                best = distance;
                found = static_cast<int32_t>(i);
            }
        }
        if (found == -1)
            return false;
        auto index = static_cast<size_t>(found);
        int32_t column = index < n ? columns[index] : columns[n - 1] + 1;
        boundaries[finger] = { column, table[index].x };
    }
    if (boundaries[1].column < boundaries[0].column)
        std::swap(boundaries[0], boundaries[1]);
    return boundaries[1].column == boundaries[0].column + 1;
}

void LatticeGrid::setCellsInColAsHidden(int32_t column, bool hidden)
{
    // The rows of the window only: with frozen rows the window skips from the last frozen row
    // to the scrolled run, and the rows in between have no cells to hide. Showing the column
    // again touches only the cells loaded (a cell not loaded is not hidden): a resize ends as a
    // client reload begins, when the client's data may have lost the window's rows. A column
    // out of the window (the client scrolled it away as its resize began) has no cell loaded:
    // one loaded here would stay in rows that hold only the window's columns, where a column
    // switch finds the cells it exchanges by their place among those columns.
    const bool inWindow
        = std::find(m_visibleColIndexes.begin(), m_visibleColIndexes.end(), column) != m_visibleColIndexes.end();
    for (LGridRow row : std::vector<LGridRow>(m_visibleRowIndexes)) {
        auto cell = hidden && inWindow ? loadAndRetrieveCellAtColAtRow(column, row)
                                       : loadedCellAtCoord(LGridCoord::initWithColumnWithRow(column, row));
        if (cell)
            cell->setHidden(hidden);
    }
}

Ref<LGridCell> LatticeGrid::cellOfColumnInWindow(int32_t column)
{
    if (std::find(m_visibleColIndexes.begin(), m_visibleColIndexes.end(), column) == m_visibleColIndexes.end())
        return nullptr;
    return loadAndRetrieveCellAtColAtRow(column, firstVisibleRow());
}

Ref<LGridCell> LatticeGrid::firstVisibleCell()
{
    return loadAndRetrieveCellAtColAtRow(firstVisibleColumnIndex(), firstVisibleRow());
}

Ref<LGridCell> LatticeGrid::lastVisibleCell()
{
    return loadAndRetrieveCellAtColAtRow(lastVisibleColumnIndex(), lastVisibleRow());
}

void LatticeGrid::setSectionHeadersHidden(bool hidden)
{
    for (int32_t s : m_sectionsWithHeadersShown) {
        auto section = m_dataSourceDelegateManager->existingSectionAtIndex(s);
        if (section && section->existingHeader())
            section->existingHeader()->setHidden(hidden);
    }
}

void LatticeGrid::setColumnWidth(int32_t column, float width)
{
    if (auto style = m_dataSourceDelegateManager->styleOfCellAtColAddToDictionary(column, true))
        style->setSize(width);
    remeasureColumnWidth(column);
}
