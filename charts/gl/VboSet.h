#pragma once

#include "gles/GLFunctions.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace LChartGL {

class VboData;
class VertexBuffer;

// All blocks of one vertex layout (or of the indices) in a single GL buffer. An upload writes only
// the blocks added since the last one: a block that replaces another of its sequence is written
// in the old one's place when it fits there, else in the smallest gap that holds it with room to
// grow by half (a gap is what a block that went or moved left behind), else after the last block
// placed. So a rolling window's new blocks take the places its dropped ones left. While the gaps
// hold more than an eighth of the buffer, each upload moves a few of the last blocks placed
// (`kStepItems` items at most) down into gaps. Only when no gap and no room at the end holds a
// block are the blocks laid out again one after the other in sequence order at once (the gaps
// closed, only moved or new blocks written), or the buffer grown and rewritten. The first upload
// after a clear takes a buffer twice the size of its blocks (the places' room to grow and the
// gaps fit in it, so a rolling window never grows it: allocating a larger buffer costs a frame
// in proportion to its size), and that size is the increment the buffer grows by. So a frame
// that changes a few blocks of many uploads those few. Main thread only, with the drawer's
// context current.
class VboSet {
public:
    VboSet(uint32_t stride, GLenum target, VertexBuffer* buffer);

    // The most items an upload moves into gaps to tidy the buffer.
    static constexpr uint64_t kStepItems = 16384;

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
    // Whether gaps are filled and the buffer tidied in steps (the default), or every block that
    // does not fit its place goes after the last one and the buffer is laid out again whole when
    // the end is reached: the plain way, kept for comparison.
    void setReuseGaps(bool reuse) { m_reuseGaps = reuse; }

    uint64_t takeSequence() { return m_nextSequence++; }
    uint32_t stride() const { return m_stride; }
    uint32_t capacity() const { return m_capacity; }
    uint32_t increment() const { return m_increment; }
    // Items of the blocks held, and the end of the last block placed (gaps counted).
    uint64_t usedItems() const { return m_used; }
    uint64_t endItems() const { return m_end; }
    size_t entryCount() const { return m_entries.size(); }
    // Items in gaps below the end; times the blocks were laid out again whole (a growth's
    // rewrite counted); items moved into gaps by the steps; blocks placed in gaps.
    uint64_t gapItems() const { return m_gapItems; }
    uint64_t layoutCount() const { return m_layouts; }
    uint64_t steppedItems() const { return m_steppedItems; }
    uint64_t gapPlacements() const { return m_gapPlacements; }
    VertexBuffer& vertexBuffer() const { return *m_vertexBuffer; }

private:
    // Lays every block out again back to back in sequence order; writes those new or moved.
    void compact(bool rewrite);
    void forget(std::map<uint64_t, std::shared_ptr<VboData>>::iterator entry);
    // Gives the block a place (recorded by offset), or takes its place back as a gap, merged with
    // the gaps beside it; a gap that reaches the end moves the end down.
    void placeAt(VboData& block, uint32_t offset, uint32_t room);
    void release(VboData& block);
    void addGap(uint32_t offset, uint32_t length);
    void removeGap(std::map<uint32_t, uint32_t>::iterator gap);
    // Places a block that does not fit its place: in the smallest gap that holds it, else after
    // the last block; answers false when neither has room.
    bool placeAnew(const std::shared_ptr<VboData>& block, uint64_t capacityItems);
    // Moves the last blocks placed down into gaps, up to `kStepItems` items.
    void tidyStep();

    std::map<uint64_t, std::shared_ptr<VboData>> m_entries;
    // Blocks added since the last upload, and sequences whose blocks may have lost their pieces.
    std::vector<std::shared_ptr<VboData>> m_pending;
    std::vector<uint64_t> m_maybeUnheld;
    // The placed blocks by offset, and the gaps below the end by offset (their lengths) and by
    // length (their offsets).
    std::map<uint32_t, VboData*> m_byOffset;
    std::map<uint32_t, uint32_t> m_gaps;
    std::set<std::pair<uint32_t, uint32_t>> m_gapsByLength;
    uint64_t m_gapItems { 0 };
    uint64_t m_layouts { 0 };
    uint64_t m_steppedItems { 0 };
    uint64_t m_gapPlacements { 0 };
    bool m_reuseGaps { true };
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
