#pragma once

#include "gles/GLFunctions.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace LChartGL {

class VboData;
class VertexBuffer;

// All blocks of one vertex layout (or of the indices) in a single GL buffer. An upload writes only
// the blocks added since the last one: a block that replaces another of its sequence is written
// in the old one's place when it fits there, else after the last block placed, with room to grow by
// half; a block that goes
// leaves a gap. When the blocks no longer fit that way they are laid out again one after the other
// in sequence order (the gaps closed, only moved or new blocks written); the buffer grows in whole
// increments (the size of the first upload after a clear), and a growth rewrites it. So a frame
// that changes a few blocks of many uploads those few. Main thread only, with the drawer's
// context current.
class VboSet {
public:
    VboSet(uint32_t stride, GLenum target, VertexBuffer* buffer);

    // Puts a block in the set at its sequence (replacing the block there), unless that very
    // place already holds a block and the given one is clean.
    void add(const std::shared_ptr<VboData>& data);
    // Drops the block of this sequence at the next upload if nothing but the set holds it then
    // (a block of an erased piece that no other piece shares).
    void dropIfUnheld(uint64_t sequence) { m_maybeUnheld.push_back(sequence); }
    // Drops every block nothing but the set holds any more.
    void dropUnheld();
    // Uploads what changed since the last call.
    void buffer();
    // Drops every block and gives the set a fresh GL buffer.
    void clear();
    void grow(uint32_t needed);

    uint64_t takeSequence() { return m_nextSequence++; }
    uint32_t stride() const { return m_stride; }
    uint32_t capacity() const { return m_capacity; }
    uint32_t increment() const { return m_increment; }
    // Items of the blocks held, and the end of the last block placed (gaps counted).
    uint64_t usedItems() const { return m_used; }
    uint64_t endItems() const { return m_end; }
    size_t entryCount() const { return m_entries.size(); }
    VertexBuffer& vertexBuffer() const { return *m_vertexBuffer; }

private:
    // Lays every block out again back to back in sequence order; writes those new or moved.
    void compact(bool rewrite);
    void forget(std::map<uint64_t, std::shared_ptr<VboData>>::iterator entry);

    std::map<uint64_t, std::shared_ptr<VboData>> m_entries;
    // Blocks added since the last upload, and sequences whose blocks may have lost their pieces.
    std::vector<std::shared_ptr<VboData>> m_pending;
    std::vector<uint64_t> m_maybeUnheld;
    uint64_t m_used { 0 };
    uint64_t m_end { 0 };
    uint32_t m_stride;
    GLenum m_target;
    VertexBuffer* m_vertexBuffer;
    uint64_t m_nextSequence { 0 };
    uint32_t m_increment { 0 };
    uint32_t m_capacity { 0 };
};

} // namespace LChartGL
