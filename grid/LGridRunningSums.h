#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// A run of sizes along one direction with their running sums kept in a Fenwick tree, so that
// the start of any entry, the total and the entry at a given offset each cost O(log n), and a
// changed size is taken in at the same cost. The grid keeps three kinds: the heights of one
// section's rows, the heights of its sections, the widths of its columns. Twelve bytes per
// entry: the size itself (float) and its tree node (double, so that sums over a million rows
// stay exact to the point).
// Plain value type; its owner (a section or the grid) is main thread only.
class LGridRunningSums {
public:
    void assign(const std::vector<float>& sizes);
    // Builds the run from `count` measured sizes (entry i measures `measure(i)`) unless it is
    // up to date and `count` long already. True when it built.
    bool rebuildUnless(bool upToDate, size_t count, const std::function<float(size_t)>& measure);
    void clear();
    size_t count() const { return m_sizes.size(); }
    float sizeAt(size_t index) const { return m_sizes[index]; }
    void setSizeAt(size_t index, float size);
    // Sum of the sizes of the entries before `index` (0 to count()).
    double sumBefore(size_t index) const;
    double total() const { return sumBefore(m_sizes.size()); }
    // The entry whose span [start, start + size) holds `offset`; 0 for offsets before the first
    // entry and the last entry for offsets past the end. Needs count() > 0.
    size_t indexAtOffset(double offset) const;

    // How many entries every instance has been built with so far (each `assign` adds its
    // count): tests read it to check that a pass does not measure a whole run again.
    static uint64_t entriesBuiltForTesting() { return s_entriesBuilt; }

private:
    static inline uint64_t s_entriesBuilt { 0 };
    std::vector<float> m_sizes;
    // One-based Fenwick tree over m_sizes.
    std::vector<double> m_tree;
};
