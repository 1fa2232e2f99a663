#pragma once

#include "foundation/Ref.h"
#include "grid/LGridRow.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

class LGridCoord;

// The grid's record of selected coordinates, most recent last, no two equal. A selected row is
// held as one entry that stands for every column the grid had when the row was selected, so
// selecting a row, and asking whether a cell or a row is selected, costs O(log n) however many
// columns there are. Only an operation that must name every cell (listing them, or deselecting
// one cell of a selected row) pays for the columns. Plain value type; main thread only.
class LGridSelectionRecord {
public:
    struct Cell {
        int32_t column { 0 };
        LGridRow row;
    };

    bool empty() const { return m_entries.empty(); }
    void clear();
    // Takes out the cell's entry (a selected row it lies in is split into its other cells) and,
    // with `selected`, appends the cell; a cell of a selected row only moves that row last.
    void recordCell(Cell cell, bool selected);
    // Takes out every entry of `row` and appends the whole row, `columns` cells wide.
    void recordRow(LGridRow row, int32_t columns);
    // Takes out every entry of `row`.
    void removeRow(LGridRow row);
    bool containsCell(Cell cell) const;
    bool containsRow(LGridRow row) const;
    // The most recent cell: for a whole row, its last column.
    std::optional<Cell> last() const;
    // Every recorded cell, in record order (a row's cells in column order).
    std::vector<Cell> cells() const;
    // The coordinate object of a recorded cell: the same object each time it is asked for while
    // the cell stays recorded. A cell recorded anew, or moved by a switch, gets a new one.
    Ref<LGridCoord> coordOf(Cell cell) const;
    // The objects (coordOf) of every recorded cell, in the order of cells(); those of cells no
    // longer recorded are let go.
    std::vector<Ref<LGridCoord>> coords() const;
    // The distinct rows of the entries, in the order of each row's first entry.
    std::vector<LGridRow> rows() const;
    // The entries of row a move to row b and those of b to a.
    void switchRows(LGridRow a, LGridRow b);
    // The single-cell entries of column a move to column b and those of b to a.
    void switchColumns(int32_t a, int32_t b);

private:
    // (section, row index, column); a whole row has column kWholeRow and sorts before its cells.
    using Key = std::tuple<int32_t, int32_t, int32_t>;
    static constexpr int32_t kWholeRow = -1;
    struct Entry {
        uint64_t stamp { 0 };
        // For a whole row, the number of columns it stands for.
        int32_t columns { 0 };
    };
    static Key keyOf(int32_t column, LGridRow row) { return { row.section, row.index, column }; }
    void append(const Key& key, int32_t columns);
    void erase(std::map<Key, Entry>::iterator entry);
    void rekey(const std::vector<std::pair<Key, Key>>& moves);

    // The entries by coordinate, and the same entries by (stamp, column): record order.
    std::map<Key, Entry> m_entries;
    std::map<std::pair<uint64_t, int32_t>, Key> m_order;
    uint64_t m_nextStamp { 1 };
    // The objects handed out for recorded cells, by cell (never by whole row).
    mutable std::map<Key, Ref<LGridCoord>> m_coords;
};
