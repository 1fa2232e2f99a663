/*
 * Keeps the selection in two maps that must change together: m_entries finds an entry by place,
 * m_order walks the entries by age. Recording goes through append and erase, which update both;
 * the switches list their moves and hand them to rekey, which keeps each stamp and so the record
 * order. A third map, m_coords, caches the coordinate objects handed out and may lag behind the
 * entries until coords() prunes it.
 */
#include "grid/LGridSelectionRecord.h"

#include "grid/LGridCoord.h"

#include <algorithm>
#include <limits>

// m_nextStamp is not reset, so stamps keep rising across clears.
void LGridSelectionRecord::clear()
{
    m_entries.clear();
    m_order.clear();
    m_coords.clear();
}

// The key must not be in the record yet: overwriting its entry would leave the old stamp's line
// behind in m_order. Callers erase first.
void LGridSelectionRecord::append(const Key& key, int32_t columns)
{
    uint64_t stamp = m_nextStamp++;
    m_entries[key] = Entry { stamp, columns };
    m_order[{ stamp, std::get<2>(key) }] = key;
}

// m_order goes first, because its key is read through the iterator that the second erase
// invalidates.
void LGridSelectionRecord::erase(std::map<Key, Entry>::iterator entry)
{
    m_order.erase({ entry->second.stamp, std::get<2>(entry->first) });
    m_entries.erase(entry);
}

void LGridSelectionRecord::recordCell(Cell cell, bool selected)
{
    // A cell recorded anew is a new coordinate object.
    if (selected && !containsCell(cell))
        m_coords.erase(keyOf(cell.column, cell.row));
    auto whole = m_entries.find(keyOf(kWholeRow, cell.row));
    if (whole != m_entries.end() && cell.column >= 0 && cell.column < whole->second.columns) {
        if (selected) {
            // The width is copied out before erase invalidates `whole`.
            int32_t columns = whole->second.columns;
            erase(whole);
            append(keyOf(kWholeRow, cell.row), columns);
            return;
        }
        // The row's other cells take the row's place in the record, in column order.
        Entry row = whole->second;
        erase(whole);
        for (int32_t column = 0; column < row.columns; ++column) {
            if (column == cell.column)
                continue;
            Key key = keyOf(column, cell.row);
            m_entries[key] = Entry { row.stamp, 0 };
            // The split cells share the row's stamp, and the column breaks the tie. Deselecting
            // column 1 of a 4-column row stamped 7 leaves (7, 0), (7, 2) and (7, 3), still older
            // than anything stamped 8.
            m_order[{ row.stamp, column }] = key;
        }
        return;
    }
    auto found = m_entries.find(keyOf(cell.column, cell.row));
    if (found != m_entries.end())
        erase(found);
    if (selected)
        append(keyOf(cell.column, cell.row), 0);
}

// The objects of cells not yet selected are dropped before removeRow runs; afterwards containsCell
// could no longer tell them from cells that were already selected and keep their object.
void LGridSelectionRecord::recordRow(LGridRow row, int32_t columns)
{
    for (int32_t column = 0; column < columns; ++column) {
        if (!containsCell({ column, row }))
            m_coords.erase(keyOf(column, row));
    }
    removeRow(row);
    append(keyOf(kWholeRow, row), columns);
}

void LGridSelectionRecord::removeRow(LGridRow row)
{
    auto it = m_entries.lower_bound(keyOf(std::numeric_limits<int32_t>::min(), row));
    // The iterator steps on before its old entry is erased; a map erase leaves iterators to other
    // entries valid.
    while (it != m_entries.end() && std::get<0>(it->first) == row.section && std::get<1>(it->first) == row.index)
        erase(it++);
}

bool LGridSelectionRecord::containsCell(Cell cell) const
{
    if (m_entries.count(keyOf(cell.column, cell.row)))
        return true;
    auto whole = m_entries.find(keyOf(kWholeRow, cell.row));
    return whole != m_entries.end() && cell.column >= 0 && cell.column < whole->second.columns;
}

// True as soon as one cell of the row is recorded, not only for a whole row: the first key at or
// after the row's lowest possible one either belongs to the row or shows that it has none.
bool LGridSelectionRecord::containsRow(LGridRow row) const
{
    auto it = m_entries.lower_bound(keyOf(std::numeric_limits<int32_t>::min(), row));
    return it != m_entries.end() && std::get<0>(it->first) == row.section && std::get<1>(it->first) == row.index;
}

std::optional<LGridSelectionRecord::Cell> LGridSelectionRecord::last() const
{
    if (m_order.empty())
        return std::nullopt;
    const Key& key = m_order.rbegin()->second;
    LGridRow row = LGridRowMake(std::get<1>(key), std::get<0>(key));
    int32_t column = std::get<2>(key);
    // A whole row 4 columns wide answers column 3.
    if (column == kWholeRow)
        column = m_entries.at(key).columns - 1;
    return Cell { column, row };
}

std::vector<LGridSelectionRecord::Cell> LGridSelectionRecord::cells() const
{
    std::vector<Cell> cells;
    for (const auto& [order, key] : m_order) {
        LGridRow row = LGridRowMake(std::get<1>(key), std::get<0>(key));
        if (std::get<2>(key) != kWholeRow) {
            cells.push_back(Cell { std::get<2>(key), row });
            continue;
        }
        int32_t columns = m_entries.at(key).columns;
        for (int32_t column = 0; column < columns; ++column)
            cells.push_back(Cell { column, row });
    }
    return cells;
}

Ref<LGridCoord> LGridSelectionRecord::coordOf(Cell cell) const
{
    // The lookup inserts a null object for a new key, filled in just below. The cache is mutable,
    // so this works in a const method.
    auto& coord = m_coords[keyOf(cell.column, cell.row)];
    if (!coord)
        coord = LGridCoord::initWithColumnWithRow(cell.column, cell.row);
    return coord;
}

std::vector<Ref<LGridCoord>> LGridSelectionRecord::coords() const
{
    std::vector<Ref<LGridCoord>> coords;
    std::map<Key, Ref<LGridCoord>> kept;
    for (const Cell& cell : cells()) {
        coords.push_back(coordOf(cell));
        kept[keyOf(cell.column, cell.row)] = coords.back();
    }
    // Swapping in the map built from the current cells is what drops the objects of deselected
    // ones.
    m_coords = std::move(kept);
    return coords;
}

std::vector<LGridRow> LGridSelectionRecord::rows() const
{
    std::vector<LGridRow> rows;
    std::map<std::pair<int32_t, int32_t>, bool> seen;
    for (const auto& [order, key] : m_order) {
        // emplace reports true only for a row's first appearance, so a split row is listed once.
        if (seen.emplace(std::make_pair(std::get<0>(key), std::get<1>(key)), true).second)
            rows.push_back(LGridRowMake(std::get<1>(key), std::get<0>(key)));
    }
    return rows;
}

// Each `from` must be recorded and listed once, since the result of find is used unchecked.
void LGridSelectionRecord::rekey(const std::vector<std::pair<Key, Key>>& moves)
{
    // The moved cells' objects would name their old places.
    m_coords.clear();
    // Taken out first and put back after, so that two entries trading places do not collide.
    std::vector<std::pair<Key, Entry>> moved;
    for (const auto& [from, to] : moves) {
        auto it = m_entries.find(from);
        moved.emplace_back(to, it->second);
        m_order.erase({ it->second.stamp, std::get<2>(from) });
        m_entries.erase(it);
    }
    for (const auto& [key, entry] : moved) {
        m_entries[key] = entry;
        m_order[{ entry.stamp, std::get<2>(key) }] = key;
    }
}

void LGridSelectionRecord::switchRows(LGridRow a, LGridRow b)
{
    // With equal rows each entry would be listed twice, and rekey would not find it the second
    // time.
    if (a == b)
        return;
    // Moves are gathered before any is made, as rekey alters the map being walked.
    std::vector<std::pair<Key, Key>> moves;
    for (auto [from, to] : { std::make_pair(a, b), std::make_pair(b, a) }) {
        for (auto it = m_entries.lower_bound(keyOf(std::numeric_limits<int32_t>::min(), from));
             it != m_entries.end() && std::get<0>(it->first) == from.section && std::get<1>(it->first) == from.index;
             ++it)
            moves.emplace_back(it->first, keyOf(std::get<2>(it->first), to));
    }
    rekey(moves);
}

void LGridSelectionRecord::switchColumns(int32_t a, int32_t b)
{
    if (a == b)
        return;
    std::vector<std::pair<Key, Key>> moves;
    for (const auto& [key, entry] : m_entries) {
        int32_t column = std::get<2>(key);
        // Whole-row entries carry column -1, so switching two real columns leaves them in place;
        // they cover both columns anyway.
        if (column == a || column == b)
            moves.emplace_back(key, Key { std::get<0>(key), std::get<1>(key), column == a ? b : a });
    }
    rekey(moves);
}
