#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

// Which sections are collapsed, kept as runs of consecutive indexes, so that the count of them
// below a section count and the next or previous section that is not collapsed each cost
// O(log r) for r runs, and a toggle is taken in at the same cost. The grid steps from a shown
// row to the next across every collapsed section between, and asks the count at every scroll
// step: with thousands of sections mostly collapsed (a list grouped by airline with most groups
// closed), walking them one by one would make each of those cost the collapsed sections.
// The section objects own their collapsed state and tell this of each change.
// Plain value type; its owner (the data-source manager) is main thread only.
class LGridCollapsedRuns {
public:
    void setCollapsed(int32_t index, bool collapsed);
    bool contains(int32_t index) const;
    void clear();
    // How many collapsed sections have an index below `limit`.
    size_t countBelow(int32_t limit) const;
    // `index` when it is not collapsed, otherwise the first index after its run.
    int32_t firstNotCollapsedFrom(int32_t index) const;
    // `index` when it is not collapsed, otherwise the last index before its run (-1 when the run
    // starts at 0).
    int32_t lastNotCollapsedUpTo(int32_t index) const;

private:
    // The run holding `index`, or end().
    std::map<int32_t, int32_t>::const_iterator runHolding(int32_t index) const;

    // First index of each run to its last; runs neither overlap nor touch.
    std::map<int32_t, int32_t> m_runs;
    size_t m_count { 0 };
};
