#include "charts/gl/VboSet.h"

#include "charts/gl/GLObject.h"
#include "charts/gl/VboData.h"

namespace LChartGL {

VboSet::VboSet(uint32_t stride, GLenum target, VertexBuffer* buffer)
    : m_stride(stride)
    , m_target(target)
    , m_vertexBuffer(buffer)
{
}

void VboSet::add(const std::shared_ptr<VboData>& data)
{
    auto found = m_entries.find(data->sequence());
    if (found != m_entries.end() && !data->isDirty())
        return;
    if (found == m_entries.end()) {
        // A new sequence has no place yet, whatever place the block held under another one.
        release(*data);
        m_entries.emplace(data->sequence(), data);
        m_used += data->count();
    } else if (found->second != data) {
        // The block takes the place of the one it replaces.
        const auto& old = found->second;
        if (old->isPlaced()) {
            const uint32_t offset = old->offset(), room = old->room();
            old->unplace();
            placeAt(*data, offset, room);
        } else {
            data->unplace();
        }
        m_used -= old->count();
        m_used += data->count();
        found->second = data;
    }
    data->setDirty(true);
    m_pending.push_back(data);
}

void VboSet::forget(std::map<uint64_t, std::shared_ptr<VboData>>::iterator entry)
{
    release(*entry->second);
    m_used -= entry->second->count();
    m_entries.erase(entry);
}

void VboSet::placeAt(VboData& block, uint32_t offset, uint32_t room)
{
    block.place(offset, room);
    if (room > 0)
        m_byOffset[offset] = &block;
}

void VboSet::release(VboData& block)
{
    if (!block.isPlaced())
        return;
    block.unplace();
    if (block.room() == 0)
        return;
    if (auto held = m_byOffset.find(block.offset()); held != m_byOffset.end() && held->second == &block)
        m_byOffset.erase(held);
    addGap(block.offset(), block.room());
}

void VboSet::addGap(uint32_t offset, uint32_t length)
{
    auto after = m_gaps.lower_bound(offset);
    if (after != m_gaps.end() && after->first == offset + length) {
        length += after->second;
        removeGap(after);
    }
    if (auto before = m_gaps.lower_bound(offset); before != m_gaps.begin()) {
        --before;
        if (before->first + before->second == offset) {
            offset = before->first;
            length += before->second;
            removeGap(before);
        }
    }
    if (offset + length >= m_end) {
        // The gap reaches the end: the end comes down to it.
        m_end = offset;
        return;
    }
    m_gaps.emplace(offset, length);
    m_gapsByLength.emplace(length, offset);
    m_gapItems += length;
}

void VboSet::removeGap(std::map<uint32_t, uint32_t>::iterator gap)
{
    m_gapsByLength.erase({ gap->second, gap->first });
    m_gapItems -= gap->second;
    m_gaps.erase(gap);
}

bool VboSet::placeAnew(const std::shared_ptr<VboData>& block, uint64_t capacityItems)
{
    release(*block);
    // Room to grow by half again, so a block replaced by a slightly larger one (a line's points
    // picked anew) is written in place rather than elsewhere.
    const uint32_t room = block->count() + block->count() / 2;
    if (m_reuseGaps) {
        if (auto gap = m_gapsByLength.lower_bound({ room, 0 }); gap != m_gapsByLength.end()) {
            const auto [length, offset] = *gap;
            removeGap(m_gaps.find(offset));
            placeAt(*block, offset, room);
            ++m_gapPlacements;
            if (length > room)
                addGap(offset + room, length - room);
            return true;
        }
    }
    if (m_end + room > capacityItems)
        return false;
    placeAt(*block, static_cast<uint32_t>(m_end), room);
    m_end += room;
    return true;
}

void VboSet::dropUnheld()
{
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        auto next = std::next(entry);
        if (entry->second.use_count() == 1)
            forget(entry);
        entry = next;
    }
}

void VboSet::buffer()
{
    for (uint64_t sequence : m_maybeUnheld)
        if (auto entry = m_entries.find(sequence); entry != m_entries.end() && entry->second.use_count() == 1)
            forget(entry);
    m_maybeUnheld.clear();
    if (m_pending.empty())
        return;
    if (m_used == 0) {
        m_pending.clear();
        return;
    }
    const uint64_t needed = m_used * m_stride;
    if (needed > m_capacity) {
        // The first upload takes room for its blocks to take as much again, as places with room
        // to grow and gaps do: a window that rolls on then never grows its buffer, where
        // allocating a larger one costs a frame in proportion to its size. The plain way takes
        // just what the blocks fill.
        if (m_increment == 0)
            m_increment = static_cast<uint32_t>(m_reuseGaps ? needed * 2 : needed);
        grow(static_cast<uint32_t>(needed));
        compact(true);
        return;
    }
    gl().BindBuffer(m_target, m_vertexBuffer->name());
    const uint64_t capacityItems = m_capacity / m_stride;
    for (const auto& block : m_pending) {
        auto entry = m_entries.find(block->sequence());
        if (entry == m_entries.end() || entry->second != block || !block->isDirty())
            continue;
        if (!block->isPlaced() || block->count() > block->room()) {
            if (!placeAnew(block, capacityItems)) {
                // No gap and no room after the last block: the blocks are laid out again, and
                // where they would fill more than half the buffer it grows first, so the next
                // time comes only after as many items again have been placed.
                if (m_used * 2 > capacityItems) {
                    grow(static_cast<uint32_t>(needed * 2));
                    compact(true);
                } else {
                    compact(false);
                }
                return;
            }
        }
        if (block->count() > 0)
            gl().BufferSubData(m_target, static_cast<GLintptr>(block->offset()) * m_stride,
                static_cast<GLsizeiptr>(block->count()) * m_stride, block->data());
        block->setDirty(false);
    }
    m_pending.clear();
    if (m_reuseGaps && m_gapItems * 8 > capacityItems)
        tidyStep();
}

void VboSet::tidyStep()
{
    uint64_t moved = 0;
    while (moved < kStepItems && !m_byOffset.empty()) {
        VboData& last = *std::prev(m_byOffset.end())->second;
        if (last.count() == 0) {
            // An empty block gives its room back and keeps an empty place.
            release(last);
            last.place(0, 0);
            continue;
        }
        // The last block moves into the smallest gap below it that holds its items.
        auto gap = m_gapsByLength.lower_bound({ last.count(), 0 });
        while (gap != m_gapsByLength.end() && gap->second > last.offset())
            ++gap;
        if (gap == m_gapsByLength.end())
            return;
        const auto [length, offset] = *gap;
        removeGap(m_gaps.find(offset));
        release(last);
        const uint32_t room = std::min(length, last.count() + last.count() / 2);
        placeAt(last, offset, room);
        if (length > room)
            addGap(offset + room, length - room);
        gl().BufferSubData(m_target, static_cast<GLintptr>(offset) * m_stride,
            static_cast<GLsizeiptr>(last.count()) * m_stride, last.data());
        moved += last.count();
        m_steppedItems += last.count();
    }
}

void VboSet::compact(bool rewrite)
{
    ++m_layouts;
    gl().BindBuffer(m_target, m_vertexBuffer->name());
    if (rewrite)
        gl().BufferData(m_target, m_capacity, nullptr, GL_DYNAMIC_DRAW);
    m_byOffset.clear();
    m_gaps.clear();
    m_gapsByLength.clear();
    m_gapItems = 0;
    // Blocks lie back to back in sequence order, so no upload can overlap a live block or run
    // past the end; a block is written when it is new or changed, or when it moved.
    uint32_t position = 0;
    for (const auto& [sequence, entry] : m_entries) {
        if (rewrite || entry->isDirty() || !entry->isPlaced() || entry->offset() != position) {
            if (entry->count() > 0)
                gl().BufferSubData(m_target, static_cast<GLintptr>(position) * m_stride,
                    static_cast<GLsizeiptr>(entry->count()) * m_stride, entry->data());
        }
        placeAt(*entry, position, entry->count());
        entry->setDirty(false);
        position += entry->count();
    }
    m_end = position;
    m_pending.clear();
}

void VboSet::clear()
{
    m_nextSequence = 0;
    m_entries.clear();
    m_pending.clear();
    m_maybeUnheld.clear();
    m_byOffset.clear();
    m_gaps.clear();
    m_gapsByLength.clear();
    m_gapItems = 0;
    m_used = 0;
    m_end = 0;
    m_vertexBuffer->regenerate();
    m_increment = 0;
    m_capacity = 0;
}

void VboSet::grow(uint32_t needed)
{
    while (m_capacity < needed)
        m_capacity += m_increment;
}

} // namespace LChartGL
