#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A run of sizes with their running sums kept in a Fenwick tree, so that the start of any entry,
// the total and the entry at a given offset each cost O(log n), and a changed size is taken in
// at the same cost: the heights of one section's rows, the heights of the grid's sections, the
// widths of its columns. Twelve bytes per entry: the size itself (float) and its tree node
// (double, so that sums over a million rows stay exact to the point).
// Plain value type; its owner (a section or the grid) is main thread only.
class LGridRowHeights {
public:
    void assign(const std::vector<float>& heights);
    void clear();
    size_t count() const { return m_heights.size(); }
    float heightAt(size_t index) const
    {
        ++s_queries;
        return m_heights[index];
    }
    void setHeightAt(size_t index, float height);
    // Sum of the heights of the rows before `index` (0 to count()).
    double sumBefore(size_t index) const;
    double total() const { return sumBefore(m_heights.size()); }
    // The row whose span [top, top + height) holds `offset`; 0 for offsets above the first row and
    // the last row for offsets past the end. Needs count() > 0.
    size_t indexAtOffset(double offset) const;

    // How many heights, sums and offsets have been asked of every instance so far; tests read it
    // to check that a pass asks about the rows it shows, not about every row.
    static uint64_t queriesForTesting() { return s_queries; }

private:
    static inline uint64_t s_queries { 0 };
    std::vector<float> m_heights;
    // One-based Fenwick tree over m_heights.
    std::vector<double> m_tree;
};
