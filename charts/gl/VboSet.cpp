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
        data->unplace();
        m_entries.emplace(data->sequence(), data);
        m_used += data->count();
    } else if (found->second != data) {
        // The block takes the place of the one it replaces.
        const auto& old = found->second;
        if (old->isPlaced())
            data->place(old->offset(), old->room());
        else
            data->unplace();
        m_used -= old->count();
        m_used += data->count();
        found->second = data;
    }
    data->setDirty(true);
    m_pending.push_back(data);
}

void VboSet::forget(std::map<uint64_t, std::shared_ptr<VboData>>::iterator entry)
{
    m_used -= entry->second->count();
    m_entries.erase(entry);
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
        if (m_increment == 0)
            m_increment = static_cast<uint32_t>(needed);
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
            if (m_end + block->count() + block->count() / 2 > capacityItems) {
                // No room after the last block: the blocks are laid out again, and where they
                // would fill more than half the buffer it grows first, so the next time comes
                // only after as many items again have been placed.
                if (m_used * 2 > capacityItems) {
                    grow(static_cast<uint32_t>(needed * 2));
                    compact(true);
                } else {
                    compact(false);
                }
                return;
            }
            // Room to grow by half again, so a block replaced by a slightly larger one (a
            // line's points picked anew) is written in place rather than after the others.
            const uint32_t room = block->count() + block->count() / 2;
            block->place(static_cast<uint32_t>(m_end), room);
            m_end += room;
        }
        if (block->count() > 0)
            gl().BufferSubData(m_target, static_cast<GLintptr>(block->offset()) * m_stride,
                static_cast<GLsizeiptr>(block->count()) * m_stride, block->data());
        block->setDirty(false);
    }
    m_pending.clear();
}

void VboSet::compact(bool rewrite)
{
    gl().BindBuffer(m_target, m_vertexBuffer->name());
    if (rewrite)
        gl().BufferData(m_target, m_capacity, nullptr, GL_DYNAMIC_DRAW);
    // Blocks lie back to back in sequence order, so no upload can overlap a live block or run
    // past the end; a block is written when it is new or changed, or when it moved.
    uint32_t position = 0;
    for (const auto& [sequence, entry] : m_entries) {
        if (rewrite || entry->isDirty() || !entry->isPlaced() || entry->offset() != position) {
            if (entry->count() > 0)
                gl().BufferSubData(m_target, static_cast<GLintptr>(position) * m_stride,
                    static_cast<GLsizeiptr>(entry->count()) * m_stride, entry->data());
        }
        entry->place(position, entry->count());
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
