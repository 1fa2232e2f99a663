#include "grid/LGridCollapsedRuns.h"

#include <iterator>

std::map<int32_t, int32_t>::const_iterator LGridCollapsedRuns::runHolding(int32_t index) const
{
    auto after = m_runs.upper_bound(index);
    if (after == m_runs.begin())
        return m_runs.end();
    auto run = std::prev(after);
    return index <= run->second ? run : m_runs.end();
}

bool LGridCollapsedRuns::contains(int32_t index) const
{
    return runHolding(index) != m_runs.end();
}

void LGridCollapsedRuns::setCollapsed(int32_t index, bool collapsed)
{
    auto held = runHolding(index);
    if (collapsed == (held != m_runs.end()))
        return;
    if (collapsed) {
        ++m_count;
        int32_t first = index;
        int32_t last = index;
        // Joins the run ending just before it and the one starting just after it.
        if (auto next = m_runs.find(index + 1); next != m_runs.end()) {
            last = next->second;
            m_runs.erase(next);
        }
        if (auto before = runHolding(index - 1); before != m_runs.end()) {
            first = before->first;
            m_runs.erase(before);
        }
        m_runs.emplace(first, last);
        return;
    }
    --m_count;
    int32_t first = held->first;
    int32_t last = held->second;
    m_runs.erase(held);
    if (first < index)
        m_runs.emplace(first, index - 1);
    if (index < last)
        m_runs.emplace(index + 1, last);
}

void LGridCollapsedRuns::clear()
{
    m_runs.clear();
    m_count = 0;
}

size_t LGridCollapsedRuns::countBelow(int32_t limit) const
{
    // Sections at or past the limit are rare (the data shrank and objects for the sections it
    // lost remain): the runs there are taken off one by one.
    size_t count = m_count;
    for (auto run = m_runs.lower_bound(limit); run != m_runs.end(); ++run)
        count -= static_cast<size_t>(run->second - run->first + 1);
    if (auto run = runHolding(limit); run != m_runs.end() && run->first < limit)
        count -= static_cast<size_t>(run->second - limit + 1);
    return count;
}

int32_t LGridCollapsedRuns::firstNotCollapsedFrom(int32_t index) const
{
    auto run = runHolding(index);
    return run == m_runs.end() ? index : run->second + 1;
}

int32_t LGridCollapsedRuns::lastNotCollapsedUpTo(int32_t index) const
{
    auto run = runHolding(index);
    return run == m_runs.end() ? index : run->first - 1;
}
