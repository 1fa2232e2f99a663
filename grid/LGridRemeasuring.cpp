/*
 * Moves a position through the sections as their rows are measured again, and keeps a record per
 * section of its row count, sum and, when known, single heights. A walk opens with start(),
 * advances through measuredUpTo() and closes when the generation changes or the sections run out.
 * The records outlive the walk: start() empties their single heights but leaves the sums to stand
 * in.
 */
#include "grid/LGridRemeasuring.h"

#include <utility>

void LGridRemeasuring::start(uint64_t generation)
{
    m_active = true;
    m_generation = generation;
    m_section = 0;
    m_row = 0;
    m_sum = 0;
    m_summed.clear();
    m_shift.reset();
    // The reload takes the client's heights as the rows are measured again: heights kept row by
    // row from before it stand for no row a section object is made for.
    for (auto& kept : m_kept)
        kept.heights.clear();
}

bool LGridRemeasuring::goesOnFor(uint64_t generation)
{
    if (m_active && generation != m_generation)
        m_active = false;
    return m_active;
}

void LGridRemeasuring::measuredUpTo(int32_t end, int32_t rows)
{
    m_row = end;
    // With 5 rows, an end of 3 stays in the section, while 5 moves to row 0 of the next and drops
    // the partial sum.
    if (m_row >= rows) {
        ++m_section;
        m_row = 0;
        m_sum = 0;
        m_summed.clear();
    }
}

void LGridRemeasuring::stopPast(int32_t sections)
{
    if (m_section >= sections)
        m_active = false;
}

// Passing 0 of 0 rows meets the end test in measuredUpTo(), so the position skips the rest of the
// section.
void LGridRemeasuring::sectionMeasuredWhole(int32_t section)
{
    // Its sum so far holds heights from before the reload for the rows after the position.
    if (m_active && m_section == section)
        measuredUpTo(0, 0);
}

bool LGridRemeasuring::scheduleStep()
{
    // The flag stays set until stepRuns(), even across stop() and start(), so a new walk reuses
    // the step already scheduled.
    if (!m_active || m_stepScheduled)
        return false;
    m_stepScheduled = true;
    return true;
}

std::optional<double> LGridRemeasuring::takeShift()
{
    return std::exchange(m_shift, std::nullopt);
}

void LGridRemeasuring::keepSum(int32_t section, int32_t rows, double height)
{
    auto index = static_cast<size_t>(section);
    if (m_kept.size() <= index)
        m_kept.resize(index + 1);
    auto& kept = m_kept[index];
    // An equal count and sum leave the record alone, with its heights and generation; anything
    // else replaces it and drops both.
    if (kept.rows == rows && kept.height == height)
        return;
    kept = { rows, height, 0, {} };
}

void LGridRemeasuring::keepHeights(int32_t section, uint64_t generation, std::vector<float> heights)
{
    double sum = 0;
    for (float height : heights)
        sum += height;
    // This also grows m_kept far enough for the indexing below.
    keepSum(section, static_cast<int32_t>(heights.size()), sum);
    auto& kept = m_kept[static_cast<size_t>(section)];
    kept.height = sum;
    kept.generation = generation;
    kept.heights = std::move(heights);
}

std::vector<float>* LGridRemeasuring::keptHeights(int32_t section, int32_t rows, uint64_t generation)
{
    auto index = static_cast<size_t>(section);
    if (section < 0 || index >= m_kept.size())
        return nullptr;
    auto& kept = m_kept[index];
    if (kept.rows != rows || kept.generation != generation || kept.heights.size() != static_cast<size_t>(rows))
        return nullptr;
    // The pointer leads into m_kept, so it must not be held across a keepSum() that may grow the
    // vector or replace the record.
    return &kept.heights;
}

std::optional<double> LGridRemeasuring::keptSum(int32_t section) const
{
    auto index = static_cast<size_t>(section);
    if (section < 0 || index >= m_kept.size() || m_kept[index].rows < 0)
        return std::nullopt;
    return m_kept[index].height;
}

std::optional<double> LGridRemeasuring::keptSumOf(int32_t section, int32_t rows) const
{
    auto index = static_cast<size_t>(section);
    if (section < 0 || index >= m_kept.size() || m_kept[index].rows != rows)
        return std::nullopt;
    return m_kept[index].height;
}

std::optional<double> LGridRemeasuring::takeKeptSum(int32_t section)
{
    auto kept = keptSum(section);
    if (kept)
        m_kept[static_cast<size_t>(section)] = {};
    return kept;
}
