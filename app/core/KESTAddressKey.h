#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <new>
#include <string>
#include <string_view>
#include <utility>

// A plane's address as the feed's tables keep it: a key of up to seven bytes (an address is six)
// in the key's own eight bytes, a longer one in a heap block of its own that the key owns. Each of
// the feed's two tables keeps a key a plane, a hundred thousand of them at once, which a standard
// string held in 32 bytes. Any bytes, NUL included. A value: one thread at a time.
class KESTAddressKey {
public:
    // The longest key held without a heap block.
    static constexpr size_t kInlineBytes = 7;

    // The empty key.
    KESTAddressKey() = default;
    explicit KESTAddressKey(std::string_view key) { set(key); }
    KESTAddressKey(const KESTAddressKey& other) { set(other.view()); }
    KESTAddressKey(KESTAddressKey&& other) noexcept { take(other); }
    KESTAddressKey& operator=(const KESTAddressKey& other)
    {
        if (this != &other)
            assign(other.view());
        return *this;
    }
    KESTAddressKey& operator=(KESTAddressKey&& other) noexcept
    {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    ~KESTAddressKey() { release(); }

    // Holds `key` from now on; `key` may point into this key's own bytes.
    void assign(std::string_view key)
    {
        KESTAddressKey replacement(key);
        *this = std::move(replacement);
    }

    std::string_view view() const
    {
        if (isInline())
            return { m_bytes + 1, size_t(static_cast<unsigned char>(m_bytes[0]) >> 1) };
        const char* block = heapBlock();
        size_t size;
        std::memcpy(&size, block, sizeof size);
        return { block + sizeof size, size };
    }
    operator std::string_view() const { return view(); }
    std::string string() const { return std::string(view()); }
    size_t size() const { return view().size(); }
    bool empty() const { return view().empty(); }
    // Whether the key took a heap block of its own (it is longer than kInlineBytes).
    bool onHeap() const { return !isInline(); }

    friend bool operator==(const KESTAddressKey& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const KESTAddressKey& a, const KESTAddressKey& b) { return a.view() == b.view(); }
    friend auto operator<=>(const KESTAddressKey& a, const KESTAddressKey& b) { return a.view() <=> b.view(); }
    friend std::ostream& operator<<(std::ostream& stream, const KESTAddressKey& key);

private:
    // The first byte tells the two forms apart: an inline key's has its low bit set (and its size
    // in the bits above), while a heap block's address, the whole of the eight bytes, is aligned
    // and so has it clear (the first byte is the address's lowest on a little-endian processor).
    static_assert(std::endian::native == std::endian::little, "a key's first byte is its heap address's lowest");
    bool isInline() const { return m_bytes[0] & 1; }
    const char* heapBlock() const
    {
        const char* block;
        std::memcpy(&block, m_bytes, sizeof block);
        return block;
    }

    // Holds `key` in a key that holds no heap block.
    void set(std::string_view key)
    {
        if (key.size() <= kInlineBytes) {
            std::memset(m_bytes, 0, sizeof m_bytes);
            m_bytes[0] = char((key.size() << 1) | 1);
            // The empty key's view may have no bytes at all (a null pointer), which memcpy may not take.
            if (!key.empty())
                std::memcpy(m_bytes + 1, key.data(), key.size());
            return;
        }
        char* block = allocateBlock(key);
        std::memcpy(m_bytes, &block, sizeof block);
    }
    void take(KESTAddressKey& other)
    {
        std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
        other.set({});
    }
    void release()
    {
        if (!isInline())
            freeBlock(heapBlock());
        set({});
    }
    // A heap block holding the key's size, then its bytes; aligned as the heap aligns every block.
    static char* allocateBlock(std::string_view key)
    {
        size_t size = key.size();
        auto* block = static_cast<char*>(::operator new(sizeof size + size));
        std::memcpy(block, &size, sizeof size);
        std::memcpy(block + sizeof size, key.data(), size);
        return block;
    }
    static void freeBlock(const char* block) { ::operator delete(const_cast<char*>(block)); }

    alignas(8) char m_bytes[8] { 1 };
};
