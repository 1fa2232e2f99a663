#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

// An index from keys to positions in an array the caller keeps: open addressing with linear
// probing over one array of slots, each holding a key's 32-bit hash beside its position, so a
// lookup touches a slot or two rather than a chain of separately allocated nodes, and a key is
// compared only where the hashes agree. The keys stay in the caller's entries: a lookup asks
// `matches(position)` whether the entry at a position holds the key it looks for.
//
// It grows to stay at most three quarters full; erasing moves the later slots of a run back
// into the gap, so lookups never meet markers for erased keys. A key's first slot is its hash's
// low bits: the caller's hash must spread in them, which lets a caller place keys it walks in
// turn next to each other. Positions are 32 bits; npos
// is never one. Misuse (filing npos, erasing a position that is not filed under its hash) is a
// bug in the caller: it prints what happened and aborts. Not thread-safe.
class OpenAddressTable {
public:
    using Position = uint32_t;
    static constexpr Position npos = UINT32_MAX;

    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    // How many positions it files before it grows.
    size_t capacity() const { return capacityOf(m_slots.size()); }

    // Room for `count` positions without growing.
    void reserve(size_t count)
    {
        if (count > capacity())
            rehash(count);
    }

    // Empties the table and keeps its slots, so filling it again to the same size takes no new
    // memory.
    void clear()
    {
        std::fill(m_slots.begin(), m_slots.end(), Slot {});
        m_count = 0;
    }

    // The position filed under `hash` whose entry `matches`, or npos.
    template <typename Matches> Position find(uint32_t hash, Matches&& matches) const
    {
        if (m_slots.empty())
            return npos;
        size_t mask = m_slots.size() - 1;
        for (size_t at = homeOf(hash);; at = (at + 1) & mask) {
            const Slot& slot = m_slots[at];
            if (slot.position == npos)
                return npos;
            if (slot.hash == hash && matches(slot.position))
                return slot.position;
        }
    }

    // Files `position` under `hash`. The caller has made sure no entry with the same key is
    // filed (a `find` that answered npos, or keys known to differ).
    void insert(uint32_t hash, Position position)
    {
        if (position == npos)
            fail("a position of npos cannot be filed");
        reserve(m_count + 1);
        place(hash, position);
        ++m_count;
    }

    // Takes `position`, filed under `hash`, out of the table.
    void erase(uint32_t hash, Position position)
    {
        size_t mask = m_slots.size() - 1;
        size_t gap = m_slots.empty() ? 0 : homeOf(hash);
        for (;; gap = (gap + 1) & mask) {
            if (m_slots.empty() || m_slots[gap].position == npos)
                fail("erasing a position that is not filed under its hash");
            if (m_slots[gap].position == position && m_slots[gap].hash == hash)
                break;
        }
        for (size_t next = (gap + 1) & mask; m_slots[next].position != npos; next = (next + 1) & mask) {
            // A slot can move back into the gap when its home is not between the gap and it.
            size_t home = homeOf(m_slots[next].hash);
            if (((next - home) & mask) >= ((next - gap) & mask)) {
                m_slots[gap] = m_slots[next];
                gap = next;
            }
        }
        m_slots[gap] = Slot {};
        --m_count;
    }

private:
    struct Slot {
        uint32_t hash { 0 };
        Position position { npos };
    };

    [[noreturn]] static void fail(const char* what)
    {
        std::fprintf(stderr, "OpenAddressTable: %s\n", what);
        std::abort();
    }

    static size_t capacityOf(size_t slots) { return slots / 4 * 3; }

    size_t homeOf(uint32_t hash) const { return hash & (m_slots.size() - 1); }

    void place(uint32_t hash, Position position)
    {
        size_t mask = m_slots.size() - 1;
        size_t at = homeOf(hash);
        while (m_slots[at].position != npos)
            at = (at + 1) & mask;
        m_slots[at] = Slot { hash, position };
    }

    void rehash(size_t count)
    {
        size_t slots = 16;
        while (capacityOf(slots) < count)
            slots *= 2;
        std::vector<Slot> old(slots);
        old.swap(m_slots);
        for (const Slot& slot : old) {
            if (slot.position != npos)
                place(slot.hash, slot.position);
        }
    }

    std::vector<Slot> m_slots;
    size_t m_count { 0 };
};
