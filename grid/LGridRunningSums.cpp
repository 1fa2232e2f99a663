/*
 * Holds the sizes and a Fenwick tree over them, which must change together for sums and searches
 * to agree. A full build goes through assign(), directly or from rebuildUnless(), while a single
 * change adds its difference to the nodes that cover it.
 */
#include "grid/LGridRunningSums.h"

void LGridRunningSums::assign(const std::vector<float>& sizes)
{
    s_entriesBuilt += sizes.size();
    m_sizes.assign(sizes.begin(), sizes.end());
    m_sizes.shrink_to_fit();
    m_tree.assign(m_sizes.size() + 1, 0.0);
    m_tree.shrink_to_fit();
    // Linear build: each node passes its sum on to its parent.
    for (size_t i = 1; i < m_tree.size(); ++i) {
        m_tree[i] += m_sizes[i - 1];
        size_t parent = i + (i & (~i + 1));
        if (parent < m_tree.size())
            m_tree[parent] += m_tree[i];
    }
}

bool LGridRunningSums::rebuildUnless(bool upToDate, size_t count, const std::function<float(size_t)>& measure)
{
    // The count is checked as well, so a run of another length is rebuilt even when called up to
    // date.
    if (upToDate && m_sizes.size() == count)
        return false;
    // The sizes are gathered apart, so the old run stays readable while `measure` is called.
    std::vector<float> sizes(count);
    for (size_t i = 0; i < count; ++i)
        sizes[i] = measure(i);
    assign(sizes);
    return true;
}

void LGridRunningSums::clear()
{
    std::vector<float>().swap(m_sizes);
    std::vector<double>().swap(m_tree);
}

void LGridRunningSums::setSizeAt(size_t index, float size)
{
    // The index must be below count(); it is not checked here.
    double delta = static_cast<double>(size) - static_cast<double>(m_sizes[index]);
    m_sizes[index] = size;
    if (delta == 0)
        return;
    for (size_t i = index + 1; i < m_tree.size(); i += i & (~i + 1))
        m_tree[i] += delta;
}

double LGridRunningSums::sumBefore(size_t index) const
{
    if (index > m_sizes.size())
        index = m_sizes.size();
    double sum = 0;
    // Removing the lowest set bit each time, index 6 adds node 6 (entries 4 and 5) and node 4
    // (entries 0 to 3).
    for (size_t i = index; i > 0; i -= i & (~i + 1))
        sum += m_tree[i];
    return sum;
}

size_t LGridRunningSums::indexAtOffset(double offset) const
{
    if (m_sizes.empty() || offset <= 0)
        return 0;
    // Descend the tree: the largest prefix whose sum does not pass `offset`.
    size_t position = 0;
    size_t step = 1;
    while (step * 2 < m_tree.size())
        step *= 2;
    double remaining = offset;
    // With sizes 10, 20 and 30, offset 35 takes node 2 (sum 30), leaves 5, refuses node 3 and
    // answers index 2.
    for (; step > 0; step /= 2) {
        size_t next = position + step;
        if (next < m_tree.size() && m_tree[next] <= remaining) {
            position = next;
            remaining -= m_tree[next];
        }
    }
    // An offset at or past the total passes every entry, so the position is brought back to the
    // last.
    return position < m_sizes.size() ? position : m_sizes.size() - 1;
}
