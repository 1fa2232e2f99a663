#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// A plane's seven texts (its address and the six texts of its report) in one 64-byte block: the
// texts laid end to end in the block itself when they fit (a plane's take some 40 bytes), in one
// heap block of their own when they do not. Seven standard strings take 224 bytes of every plane
// whatever they hold, and the live feed makes a hundred thousand planes at once, each written to
// fresh memory at launch. Not thread-safe: the plane guards it with its lock.
class KESTPlaneTexts {
public:
    enum Text : uint8_t { Adshex, Type, Route, Reg, Callsign, Squawk, Fltno, Count };
    using Views = std::array<std::string_view, Count>;

    // The texts the block holds in place: longer texts together go to the heap.
    static constexpr size_t kInlineBytes = 56;

    KESTPlaneTexts() = default;
    explicit KESTPlaneTexts(const Views& texts) { assign(texts); }
    ~KESTPlaneTexts() { release(); }
    KESTPlaneTexts(const KESTPlaneTexts&) = delete;
    KESTPlaneTexts& operator=(const KESTPlaneTexts&) = delete;

    // The text; valid until the texts next change.
    std::string_view operator[](Text text) const
    {
        if (!m_onHeap) {
            size_t start = text == 0 ? 0 : m_ends[text - 1];
            return { m_bytes + start, size_t(m_ends[text]) - start };
        }
        const uint32_t* ends = m_heap->ends;
        size_t start = text == 0 ? 0 : ends[text - 1];
        return { m_heap->bytes() + start, size_t(ends[text]) - start };
    }
    Views views() const;

    // Sets every text; a view may point into these texts themselves.
    void assign(const Views& texts);
    // Sets one text, keeping the others.
    void set(Text text, std::string_view value);

    // Whether the texts lie in the heap block rather than in place (for tests).
    bool onHeap() const { return m_onHeap; }

private:
    // Where the texts lie when they do not fit in place: each text's end, then the texts.
    struct Heap {
        uint32_t ends[Count];
        char* bytes() { return reinterpret_cast<char*>(this + 1); }
        const char* bytes() const { return reinterpret_cast<const char*>(this + 1); }
    };
    void release();

    // Each text's end in m_bytes, while the texts lie in place.
    uint8_t m_ends[Count] {};
    bool m_onHeap { false };
    union {
        char m_bytes[kInlineBytes];
        Heap* m_heap;
    };
};

static_assert(sizeof(KESTPlaneTexts) == 64);
