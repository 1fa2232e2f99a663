/*
 * Keeps each height beside a Fenwick tree of partial sums, where node i covers as many rows,
 * ending at row i - 1, as the lowest set bit of i. Changes climb the tree, sums walk down it, and
 * offset searches halve their step through it.
 */
#include "grid/LGridRowHeights.h"

void LGridRowHeights::assign(const std::vector<float>& heights)
{
    m_heights.assign(heights.begin(), heights.end());
    m_heights.shrink_to_fit();
    m_tree.assign(m_heights.size() + 1, 0.0);
    m_tree.shrink_to_fit();
    // Linear build: each node passes its sum on to its parent.
    for (size_t i = 1; i < m_tree.size(); ++i) {
        m_tree[i] += m_heights[i - 1];
        // The masked term is the lowest set bit: node 6 adds 2 and passes its sum to node 8.
        size_t parent = i + (i & (~i + 1));
        if (parent < m_tree.size())
            m_tree[parent] += m_tree[i];
    }
}

void LGridRowHeights::clear()
{
    // Swapping with an empty vector releases the memory, which clear() alone would keep.
    std::vector<float>().swap(m_heights);
    std::vector<double>().swap(m_tree);
}

void LGridRowHeights::setHeightAt(size_t index, float height)
{
    double delta = static_cast<double>(height) - static_cast<double>(m_heights[index]);
    m_heights[index] = height;
    if (delta == 0)
        return;
    // With 8 rows, changing index 4 updates nodes 5, 6 and 8.
    for (size_t i = index + 1; i < m_tree.size(); i += i & (~i + 1))
        m_tree[i] += delta;
}

double LGridRowHeights::sumBefore(size_t index) const
{
    ++s_queries;
    if (index > m_heights.size())
        index = m_heights.size();
    double sum = 0;
    for (size_t i = index; i > 0; i -= i & (~i + 1))
        sum += m_tree[i];
    return sum;
}

size_t LGridRowHeights::indexAtOffset(double offset) const
{
    ++s_queries;
    if (m_heights.empty() || offset <= 0)
        return 0;
    // Descend the tree: the largest prefix whose sum does not pass `offset`.
    size_t position = 0;
    size_t step = 1;
    while (step * 2 < m_tree.size())
        step *= 2;
    double remaining = offset;
    for (; step > 0; step /= 2) {
        size_t next = position + step;
        // An offset on a boundary belongs to the next row: with heights 10, 20 and 30, offset 30
        // gives index 2.
        if (next < m_tree.size() && m_tree[next] <= remaining) {
            position = next;
            remaining -= m_tree[next];
        }
    }
    return position < m_heights.size() ? position : m_heights.size() - 1;
}
