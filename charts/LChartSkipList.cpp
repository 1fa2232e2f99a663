#include "charts/LChartSkipList.h"

#include "charts/LatticeChartLog.h"
#include "foundation/NSString.h"

#include <algorithm>
#include <utility>

Ref<LChartSkipList> LChartSkipList::skipListWithSkipList(const LChartSkipList& list)
{
    auto copy = init();
    for (const auto& skip : list.m_skips)
        copy->addSkip(LChartSkip::skipWithStartAndEnd(skip->start(), skip->end()));
    return copy;
}

void LChartSkipList::addSkip(const Ref<LChartSkip>& skip)
{
    auto position = std::upper_bound(m_skips.begin(), m_skips.end(), skip->start(),
        [](double start, const Ref<LChartSkip>& s) { return start < s->start(); });
    // Only the new neighbours can overlap it: the rest were apart before.
    const LChartSkip* earlier = position != m_skips.begin() ? (position - 1)->get() : nullptr;
    const LChartSkip* later = position != m_skips.end() ? position->get() : nullptr;
    const LChartSkip* added = skip.get();
    for (auto [a, b] : { std::pair { earlier, added }, std::pair { added, later } }) {
        if (a && b && a->overlapsWith(*b)) {
            LatticeChartLog::fatalLogMessageFromSource(
                NSString::stringWithFormat("Axis has overlapping skip periods %@ "
                                           "and %@",
                    a->description(), b->description()),
                this);
        }
    }
    auto index = static_cast<size_t>(position - m_skips.begin());
    m_skips.insert(position, skip);
    m_sums.resize(m_skips.size());
    for (size_t i = index; i < m_skips.size(); ++i)
        m_sums[i] = (i ? m_sums[i - 1] : 0) + m_skips[i]->length();
}

ptrdiff_t LChartSkipList::lastIndexStartingAtOrBefore(double x) const
{
    auto after = std::upper_bound(
        m_skips.begin(), m_skips.end(), x, [](double value, const Ref<LChartSkip>& s) { return value < s->start(); });
    return (after - m_skips.begin()) - 1;
}

Ref<LChartSkip> LChartSkipList::skipContaining(double x) const
{
    // Skips do not overlap: only the last one starting at or before x can hold it.
    ptrdiff_t i = lastIndexStartingAtOrBefore(x);
    if (i < 0)
        return nullptr;
    const auto& skip = m_skips[static_cast<size_t>(i)];
    return LChartSkip::valueIsGreaterThanOrEqualToAndStrictlyLessThan(x, skip->start(), skip->end()) ? skip : nullptr;
}

int32_t LChartSkipList::indexLastRelevantTo(double x) const
{
    ptrdiff_t i = lastIndexStartingAtOrBefore(x);
    return i < 0 ? INT32_MAX : static_cast<int32_t>(i);
}

Ref<LChartSkip> LChartSkipList::lastRelevantTo(double x) const
{
    ptrdiff_t i = lastIndexStartingAtOrBefore(x);
    return i < 0 ? nullptr : m_skips[static_cast<size_t>(i)];
}

double LChartSkipList::sumOfSkipsUpToIncluding(const Ref<LChartSkip>& skip) const
{
    if (!skip)
        return 0;
    if (m_skips.empty())
        return 0;
    // Starts are distinct (skips do not overlap), so the skip's start finds its place.
    ptrdiff_t i = lastIndexStartingAtOrBefore(skip->start());
    if (i >= 0 && m_skips[static_cast<size_t>(i)] == skip)
        return m_sums[static_cast<size_t>(i)];
    return m_sums.back();
}

double LChartSkipList::sumOfSkipsUpTo(double x) const
{
    ptrdiff_t last = lastIndexStartingAtOrBefore(x);
    if (last < 0)
        return 0;
    // Every skip before the last one ends at or before its start, so at or before x.
    const auto& skip = m_skips[static_cast<size_t>(last)];
    return sumBefore(last) + (skip->end() > x ? x - skip->start() : skip->length());
}

double LChartSkipList::sumOfSkipsBetweenIndexAndIndexLastPoint(int32_t i, int32_t j, double last) const
{
    if (j < 0 || m_skips.empty())
        return 0;
    auto first = static_cast<ptrdiff_t>(std::max(i, 0));
    auto end = std::min(static_cast<ptrdiff_t>(j), static_cast<ptrdiff_t>(m_skips.size()) - 1);
    if (first > end)
        return 0;
    // Whole lengths up to the skip that ends after `last` (the one it falls in, if any); at
    // most that one and those after it, which start beyond it, are cut at `last`.
    double sum = 0;
    for (ptrdiff_t k = end; k >= first; --k) {
        const auto& skip = m_skips[static_cast<size_t>(k)];
        if (!(skip->end() > last))
            return sum + m_sums[static_cast<size_t>(k)] - sumBefore(first);
        sum += last - skip->start();
    }
    return sum;
}

double LChartSkipList::sumOfSkipsBetweenAnd(double a, double b) const
{
    // Only the skipped time inside [a, b] counts: the part of any skip below a is left out.
    if (indexLastRelevantTo(b) == INT32_MAX || b <= a)
        return 0;
    return sumOfSkipsUpTo(b) - sumOfSkipsUpTo(a);
}

double LChartSkipList::expandedValue(double compressed) const
{
    // Skip i starts at start_i - sum_{<i} on the compressed scale, which never decreases with i:
    // a binary search finds the last skip the value reaches, and it passes that one and all
    // before it.
    auto after
        = std::upper_bound(m_skips.begin(), m_skips.end(), compressed, [this](double value, const Ref<LChartSkip>& s) {
              auto i = &s - m_skips.data();
              return value < s->start() - sumBefore(i);
          });
    ptrdiff_t last = (after - m_skips.begin()) - 1;
    return last < 0 ? compressed : compressed + m_sums[static_cast<size_t>(last)];
}

std::string LChartSkipList::description() const
{
    std::string skips = "(";
    for (size_t i = 0; i < m_skips.size(); ++i)
        skips += (i ? ",\n    " : "\n    ") + m_skips[i]->description();
    skips += m_skips.empty() ? ")" : "\n)";
    return NSString::stringWithFormat("<%@: %p, ", className(), static_cast<const void*>(this)) + skips + ">";
}
