/*
 * Packs a plane's texts end to end and records only where each one ends; a text starts where the
 * one before it ended. Lengths 6, 4 and 0 give ends 6, 10 and 10. Changes go through assign(),
 * which lays out the new texts before it gives up the old ones.
 */
#include "app/core/KESTPlaneTexts.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

KESTPlaneTexts::Views KESTPlaneTexts::views() const
{
    Views views;
    for (uint8_t text = 0; text < Count; ++text)
        views[text] = (*this)[Text(text)];
    return views;
}

void KESTPlaneTexts::assign(const Views& texts)
{
    size_t total = 0;
    for (auto text : texts)
        total += text.size();
    if (total <= kInlineBytes) {
        // Laid out apart first: a view may point into the bytes about to be written.
        char bytes[kInlineBytes];
        // One byte per end is enough, as no end here exceeds kInlineBytes, 56.
        uint8_t ends[Count];
        size_t end = 0;
        for (uint8_t text = 0; text < Count; ++text) {
            if (!texts[text].empty())
                std::memcpy(bytes + end, texts[text].data(), texts[text].size());
            end += texts[text].size();
            ends[text] = uint8_t(end);
        }
        release();
        std::memcpy(m_bytes, bytes, end);
        std::memcpy(m_ends, ends, sizeof ends);
        return;
    }
    if (total > std::numeric_limits<uint32_t>::max())
        throw std::bad_alloc();
    auto* heap = static_cast<Heap*>(std::malloc(sizeof(Heap) + total));
    if (!heap)
        throw std::bad_alloc();
    size_t end = 0;
    for (uint8_t text = 0; text < Count; ++text) {
        if (!texts[text].empty())
            std::memcpy(heap->bytes() + end, texts[text].data(), texts[text].size());
        end += texts[text].size();
        heap->ends[text] = uint32_t(end);
    }
    // Freed only now, since a view may point into the old block and a failed allocation must leave
    // the old texts intact. Writing m_heap sooner would overwrite m_bytes, which shares its
    // storage.
    release();
    m_heap = heap;
    m_onHeap = true;
}

void KESTPlaneTexts::set(Text text, std::string_view value)
{
    Views texts = views();
    texts[text] = value;
    assign(texts);
}

void KESTPlaneTexts::release()
{
    if (!m_onHeap)
        return;
    std::free(m_heap);
    m_onHeap = false;
    // With the ends at zero, every text reads as empty in place.
    std::memset(m_ends, 0, sizeof m_ends);
}
