#pragma once

#include "app/core/KESTAddressKey.h"
#include "foundation/OpenAddressTable.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// A hash of a plane's address, inline and cheap for short keys (a few bytes each): its
// bytes read eight at a time (the last word overlapping the one before it, a short key read as
// two overlapping halves), each word folded in with a wide multiply, so that every bit depends on
// every byte.
inline uint32_t KESTAddressHash(std::string_view key)
{
    auto fold = [](uint64_t a, uint64_t b) {
        __uint128_t product = __uint128_t(a ^ 0xA0761D6478BD642FULL) * (b ^ 0xE7037ED1A0B428DBULL);
        return uint64_t(product) ^ uint64_t(product >> 64);
    };
    auto word = [&key](size_t at) {
        uint64_t value;
        std::memcpy(&value, key.data() + at, 8);
        return value;
    };
    auto half = [&key](size_t at) {
        uint32_t value;
        std::memcpy(&value, key.data() + at, 4);
        return uint64_t(value);
    };
    size_t size = key.size();
    uint64_t hash = size;
    if (size >= 8) {
        size_t at = 0;
        for (; at + 8 < size; at += 8)
            hash = fold(hash ^ word(at), 0x8EBC6AF09C88C6E3ULL);
        hash = fold(hash ^ word(size - 8), 0x589965CC75374CC3ULL);
    } else if (size >= 4) {
        hash = fold(hash ^ (half(0) << 32 | half(size - 4)), 0x589965CC75374CC3ULL);
    } else if (size > 0) {
        auto byte = [&key](size_t at) { return uint64_t(static_cast<unsigned char>(key[at])); };
        hash = fold(hash ^ (byte(0) << 16 | byte(size / 2) << 8 | byte(size - 1)), 0x589965CC75374CC3ULL);
    }
    return uint32_t(fold(hash, 0x1D8E4E27C47D124FULL));
}

// Entries keyed by a plane's address (its adshex), held in one array and found through an
// open-addressed index (OpenAddressTable). A live answer fills tens of thousands of them at once;
// in a node-based hash table each one is an allocation and each lookup walks a chain of nodes
// spread over the heap. Here the entries lie in the order they were made, and a lookup probes a
// compact index that compares a key only where the hashes agree.
//
// An entry keeps its position until it is erased, and erased positions are reused, so callers
// may hold positions across insertions (entries may move in memory as the array grows).
// `mapped` makes a table with the same positions and index, so publishing a copy costs one
// pass over the entries and a copy of the index. Not thread-safe: one owner, or shared read-only.
template <typename Mapped> class KESTAddressTable {
public:
    using Position = OpenAddressTable::Position;
    static constexpr Position npos = OpenAddressTable::npos;

    // Laid out as a map's entries are, so `auto& [key, value]` and `->second` read the same. The
    // key takes eight bytes of the entry (a standard string took 32): a table holds one a plane.
    struct Entry {
        KESTAddressKey first;
        Mapped second {};
    };

    template <bool IsConst> class Iterator {
    public:
        using Table = std::conditional_t<IsConst, const KESTAddressTable, KESTAddressTable>;
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<IsConst, const Entry&, Entry&>;
        using pointer = std::conditional_t<IsConst, const Entry*, Entry*>;

        Iterator() = default;
        Iterator(Table* table, Position position)
            : m_table(table)
            , m_position(position)
        {
            skipHoles();
        }
        reference operator*() const { return m_table->m_entries[m_position]; }
        pointer operator->() const { return &m_table->m_entries[m_position]; }
        Iterator& operator++()
        {
            ++m_position;
            skipHoles();
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++*this;
            return before;
        }
        Position position() const { return m_position; }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_position == b.m_position; }

    private:
        void skipHoles()
        {
            while (m_position < m_table->m_hashes.size() && m_table->m_hashes[m_position] == kHole)
                ++m_position;
        }
        Table* m_table { nullptr };
        Position m_position { 0 };
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, Position(m_entries.size())); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, Position(m_entries.size())); }

    // Room for `count` entries without growing the array or the index.
    void reserve(size_t count)
    {
        reserveEntries(count);
        m_index.reserve(count);
    }
    // Room for `count` entries in the array only, for a table about to be filled through
    // `appendUnfiled`: filing them makes the index at their size.
    void reserveEntries(size_t count)
    {
        m_entries.reserve(count);
        m_hashes.reserve(count);
    }

    // The position of the entry for `key`, or npos.
    Position positionOf(std::string_view key) const { return positionOf(key, hashOf(key)); }

    const_iterator find(std::string_view key) const
    {
        Position position = positionOf(key);
        return position == npos ? end() : const_iterator(this, position);
    }
    iterator find(std::string_view key)
    {
        Position position = positionOf(key);
        return position == npos ? end() : iterator(this, position);
    }

    // Whether `position` holds the entry for `key`: a check that a remembered position still
    // names the entry it did.
    bool holds(Position position, std::string_view key) const
    {
        return position < m_hashes.size() && m_hashes[position] != kHole && m_entries[position].first == key;
    }

    // The entry for `key`, made with a default value when there is none; answers its position
    // and whether it was made.
    std::pair<Position, bool> tryEmplace(std::string_view key)
    {
        if (m_unfiled > 0)
            fileAppended();
        uint32_t hash = hashOf(key);
        if (Position found = positionOf(key, hash); found != npos)
            return { found, false };
        Position position;
        if (!m_holes.empty()) {
            position = m_holes.back();
            m_holes.pop_back();
            m_entries[position].first.assign(key);
            m_hashes[position] = hash;
        } else {
            position = Position(m_entries.size());
            m_entries.push_back(Entry { KESTAddressKey(key), Mapped {} });
            m_hashes.push_back(hash);
        }
        m_index.insert(hash, position);
        ++m_size;
        return { position, true };
    }

    // Appends an entry for `key`, which the table must not hold, made with a default value,
    // without filing it in the index; answers its position. For filling a table with many keys
    // known to be new and to differ (a first answer's): filed one by one between other work,
    // each costs a miss somewhere in the index, and `fileAppended` files them all in one pass.
    // Until then, lookups do not find them (inserting or erasing files them first).
    Position appendUnfiled(std::string_view key)
    {
        Position position = Position(m_entries.size());
        m_entries.push_back(Entry { KESTAddressKey(key), Mapped {} });
        m_hashes.push_back(hashOf(key));
        ++m_size;
        ++m_unfiled;
        return position;
    }

    void fileAppended()
    {
        m_unfiled = 0;
        m_index.clear();
        m_index.reserve(m_size);
        for (Position position = 0; position < m_hashes.size(); ++position) {
            if (m_hashes[position] != kHole)
                m_index.insert(m_hashes[position], position);
        }
    }

    Entry& at(Position position) { return m_entries[position]; }
    const Entry& at(Position position) const { return m_entries[position]; }

    // Erases the entry at `position` (which must hold one); its value is released now.
    void erase(Position position)
    {
        if (m_unfiled > 0)
            fileAppended();
        // A position past the end or erased already has no hash filed: the index refuses it.
        m_index.erase(position < m_hashes.size() ? m_hashes[position] : kHole, position);
        m_entries[position] = Entry {};
        m_hashes[position] = kHole;
        m_holes.push_back(position);
        --m_size;
    }

    // Empties the table and keeps its room (the entries' array, the index), so filling it again
    // to the same size takes no new memory. The values are released now.
    void clear()
    {
        m_entries.clear();
        m_hashes.clear();
        m_holes.clear();
        m_index.clear();
        m_size = 0;
        m_unfiled = 0;
    }

    // Makes this table hold the same keys at the same positions as `source`, each value made by
    // `transform` from the source's, in the room this table already has: a table refilled from
    // a source of about the same size every time takes no new memory after the first.
    template <typename Source, typename Transform>
    void assignMapped(const KESTAddressTable<Source>& source, Transform transform)
    {
        // The source grows by a few entries now and then: room for a sixteenth more than it holds
        // keeps each such step from taking a new array (and leaving the old one free).
        size_t count = source.m_entries.size();
        if (count > m_entries.capacity())
            m_entries.reserve(count + count / 16);
        if (count > m_hashes.capacity())
            m_hashes.reserve(count + count / 16);
        m_entries.clear();
        for (Position position = 0; position < source.m_entries.size(); ++position) {
            if (source.m_hashes[position] == kHole)
                m_entries.push_back({});
            else
                m_entries.push_back({ source.m_entries[position].first, transform(source.m_entries[position].second) });
        }
        m_hashes.assign(source.m_hashes.begin(), source.m_hashes.end());
        m_holes = source.m_holes;
        m_index = source.m_index;
        m_size = source.m_size;
        m_unfiled = source.m_unfiled;
    }

    // A table with the same keys at the same positions, each value made by `transform` from
    // this one's.
    template <typename Transform> auto mapped(Transform transform) const
    {
        using Result = std::decay_t<decltype(transform(std::declval<const Mapped&>()))>;
        KESTAddressTable<Result> copy;
        copy.assignMapped(*this, std::move(transform));
        return copy;
    }

private:
    template <typename> friend class KESTAddressTable;

    static constexpr uint32_t kHole = 0;

    // A key's hash, never kHole.
    static uint32_t hashOf(std::string_view key)
    {
        uint32_t hash = KESTAddressHash(key);
        return hash == kHole ? 1 : hash;
    }

    Position positionOf(std::string_view key, uint32_t hash) const
    {
        return m_index.find(hash, [&](Position position) { return m_entries[position].first == key; });
    }

    std::vector<Entry> m_entries;
    // Each position's hash, kHole where the entry was erased.
    std::vector<uint32_t> m_hashes;
    std::vector<Position> m_holes;
    OpenAddressTable m_index;
    size_t m_size { 0 };
    // Entries appended since the index was last filed.
    size_t m_unfiled { 0 };
};
