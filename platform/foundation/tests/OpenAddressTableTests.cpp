/*
 * Tests OpenAddressTable, which files positions under 32-bit hashes and leaves the entries
 * themselves to its caller. IntMap plays that caller: it owns the entries, supplies the key
 * comparison and recycles erased positions. A randomized test drives IntMap and std::unordered_map
 * with the same operations under hash functions that collide in different ways. The other tests
 * use the table directly to check its capacity and the messages it aborts with on misuse.
 */
#include "foundation/OpenAddressTable.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// A map from ints to ints on top of the table, as its users build one: entries in an array,
// erased positions reused, the table finding a key's position.
class IntMap {
public:
    // The function must give the same hash for a key each time, because find and erase compute it
    // again to reach what set filed.
    explicit IntMap(uint32_t (*hash)(int))
        : m_hash(hash)
    {
    }

    std::optional<int> find(int key) const
    {
        // The table holds no keys, so it asks this callback whether a candidate position is the
        // right one. Dereferencing the entry relies on filed positions having a value, which set
        // and erase maintain.
        auto position = m_table.find(m_hash(key), [&](uint32_t at) { return m_entries[at]->first == key; });
        if (position == OpenAddressTable::npos)
            return std::nullopt;
        return m_entries[position]->second;
    }

    void set(int key, int value)
    {
        uint32_t hash = m_hash(key);
        auto position = m_table.find(hash, [&](uint32_t at) { return m_entries[at]->first == key; });
        if (position != OpenAddressTable::npos) {
            // A known key changes just its entry. Its hash and position stay the same, so the
            // table needs no update.
            m_entries[position]->second = value;
            return;
        }
        // The most recently freed position is used first, and the array grows only when none is
        // free. After adding keys 10 and 20 at positions 0 and 1, erasing 10 frees 0, and the next
        // new key goes there.
        if (m_free.empty()) {
            position = uint32_t(m_entries.size());
            m_entries.emplace_back();
        } else {
            position = m_free.back();
            m_free.pop_back();
        }
        m_entries[position] = { key, value };
        // insert receives no key to compare, so the lookup above is what keeps a key from being
        // filed twice.
        m_table.insert(hash, position);
    }

    bool erase(int key)
    {
        uint32_t hash = m_hash(key);
        auto position = m_table.find(hash, [&](uint32_t at) { return m_entries[at]->first == key; });
        if (position == OpenAddressTable::npos)
            return false;
        // Needs the hash the position was inserted under; any other aborts, as the death test
        // below shows. The position leaves the table before its entry is emptied, so no lookup can
        // be offered an empty entry.
        m_table.erase(hash, position);
        m_entries[position].reset();
        m_free.push_back(position);
        return true;
    }

    const OpenAddressTable& table() const { return m_table; }
    OpenAddressTable& table() { return m_table; }

private:
    uint32_t (*m_hash)(int);
    OpenAddressTable m_table;
    // Between calls, an entry is empty exactly when its index is in m_free, and otherwise its
    // index is filed in the table.
    std::vector<std::optional<std::pair<int, int>>> m_entries;
    std::vector<uint32_t> m_free;
};

uint32_t mixedHash(int key)
{
    // The product is 64 bits wide and wraps, and its upper half is kept. The low bits of a product
    // depend on just the low bits of the key, so the upper half mixes better.
    return uint32_t(std::hash<int>()(key) * 0xC2B2AE3D27D4EB4FULL >> 32);
}
// Long runs of equal hashes: every comparison and every move on erase is exercised.
uint32_t fewHashes(int key)
{
    // Keys 3, 8 and 13 all hash to 3. With the 200 keys used below, up to 40 share one hash.
    return uint32_t(key % 5);
}
// Hashes that share their low bits, where a key's first slot is found: long runs that wrap
// around the end of the table.
uint32_t sharedLowBits(int key)
{
    // The low 12 bits are 0x0FF for every key: 1 gives 0x10FF and 2 gives 0x20FF. Keys below 2^20
    // still get distinct full hashes.
    return uint32_t(key) << 12 | 0xFF;
}

// Keys run from 0 to keyRange - 1. A small range repeats keys often, giving more updates and
// successful erases; a large one mostly adds new keys.
struct Case {
    const char* name;
    uint32_t (*hash)(int);
    unsigned seed;
    int keyRange;
    int steps;
};

} // namespace

// Random inserts, updates, finds and erases, with growth from empty, checked step by step
// against the standard library's map.
TEST(OpenAddressTableTests, MatchesAMapOverRandomSequences)
{
    const Case cases[] = {
        { "mixed, dense keys", mixedHash, 1, 64, 20000 },
        { "mixed, sparse keys", mixedHash, 2, 100000, 20000 },
        { "mixed, grows large", mixedHash, 3, 1 << 20, 60000 },
        { "few hashes", fewHashes, 4, 200, 10000 },
        { "shared low bits", sharedLowBits, 5, 256, 10000 },
        { "shared low bits, many keys", sharedLowBits, 6, 2048, 20000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fixed seed makes a failing step repeat on the same standard library.
        std::mt19937 random(c.seed);
        std::uniform_int_distribution<int> keys(0, c.keyRange - 1);
        std::uniform_int_distribution<int> actions(0, 9);
        IntMap map(c.hash);
        std::unordered_map<int, int> model;
        for (int step = 0; step < c.steps; ++step) {
            int key = keys(random);
            int action = actions(random);
            // Half of the actions set, three in ten erase and two in ten find, so the map tends to
            // grow. The step number serves as the value, which exposes a stale one.
            if (action < 5) {
                map.set(key, step);
                model[key] = step;
            } else if (action < 8) {
                // Both erases happen inside the assertion, which also checks that the two maps
                // agree on whether the key was there.
                ASSERT_EQ(map.erase(key), model.erase(key) == 1) << "step " << step << " key " << key;
            } else {
                auto found = model.find(key);
                ASSERT_EQ(map.find(key), found == model.end() ? std::nullopt : std::optional(found->second))
                    << "step " << step << " key " << key;
            }
            // A lost or doubled entry shows here at once, even if its key is not looked up again.
            ASSERT_EQ(map.table().size(), model.size());
        }
        // Checks absent keys as well as present ones, but stops at 16384 keys to bound the time.
        // The loop after it covers every key the model holds, including larger ones.
        for (int key = 0; key < std::min(c.keyRange, 1 << 14); ++key) {
            auto found = model.find(key);
            ASSERT_EQ(map.find(key), found == model.end() ? std::nullopt : std::optional(found->second))
                << "key " << key;
        }
        for (auto [key, value] : model)
            ASSERT_EQ(map.find(key), value) << "key " << key;
    }
}

TEST(OpenAddressTableTests, GrowsOnlyPastThreeQuartersAndReserveKeepsItFromGrowing)
{
    OpenAddressTable table;
    EXPECT_EQ(table.capacity(), 0u);
    // The callback accepts anything, so npos shows that a table without storage offers no
    // candidates.
    EXPECT_EQ(table.find(7, [](uint32_t) { return true; }), OpenAddressTable::npos);
    table.reserve(1000);
    size_t reserved = table.capacity();
    EXPECT_GE(reserved, 1000u);
    EXPECT_LT(reserved, 2000u);
    // The multiplication wraps at 32 bits, and the odd factor keeps the hashes distinct. Each hash
    // can be computed again from its position for the lookups.
    for (uint32_t position = 0; position < 1000; ++position)
        table.insert(position * 2654435761u, position);
    EXPECT_EQ(table.capacity(), reserved);
    for (uint32_t position = 0; position < 1000; ++position)
        EXPECT_EQ(table.find(position * 2654435761u, [&](uint32_t at) { return at == position; }), position);
    // Cleared, it keeps its room, so filling it again as full takes no new memory.
    table.clear();
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.find(0, [](uint32_t) { return true; }), OpenAddressTable::npos);
    EXPECT_EQ(table.capacity(), reserved);
    for (uint32_t position = 0; position < 1000; position += 2)
        table.insert(position * 2654435761u, position);
    EXPECT_EQ(table.capacity(), reserved);
    EXPECT_EQ(table.size(), 500u);
    EXPECT_EQ(table.find(2 * 2654435761u, [](uint32_t at) { return at == 2; }), 2u);
    // Position 1 was filed before the clear but not again after it. The callback would accept any
    // candidate, so the table itself must reject positions filed under other hashes.
    EXPECT_EQ(table.find(2654435761u, [](uint32_t) { return true; }), OpenAddressTable::npos);
}

// EXPECT_DEATH runs each misuse in a child process and matches the message against its error
// output, so the abort does not end the test run.
TEST(OpenAddressTableDeathTest, MisuseAbortsWithAMessage)
{
    struct Misuse {
        const char* name;
        void (*run)();
        const char* message;
    };
    // The cases miss in different ways: nothing filed, a wrong position, a wrong hash, and an
    // entry already erased. The last one inserts npos, which find returns for no match and which
    // therefore cannot be a position.
    const Misuse misuses[] = {
        { "erase from an empty table", [] { OpenAddressTable().erase(1, 0); }, "not filed under its hash" },
        { "erase of a position never filed",
            [] {
                OpenAddressTable table;
                table.insert(1, 0);
                table.erase(1, 5);
            },
            "not filed under its hash" },
        { "erase under another hash",
            [] {
                OpenAddressTable table;
                table.insert(1, 0);
                table.erase(2, 0);
            },
            "not filed under its hash" },
        { "erase twice",
            [] {
                OpenAddressTable table;
                table.insert(1, 0);
                table.erase(1, 0);
                table.erase(1, 0);
            },
            "not filed under its hash" },
        { "a position past 32 bits", [] { OpenAddressTable().insert(1, OpenAddressTable::npos); }, "npos" },
    };
    for (const Misuse& misuse : misuses) {
        SCOPED_TRACE(misuse.name);
        EXPECT_DEATH(misuse.run(), misuse.message);
    }
}
