#include "app/core/KESTAddressTable.h"

#include "app/core/KESTLivePlaneTable.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

namespace {

using Table = KESTAddressTable<int>;

// The table's contents as a sorted map, read by walking it.
std::map<std::string, int> walked(const Table& table)
{
    std::map<std::string, int> contents;
    for (const auto& [key, value] : table)
        EXPECT_TRUE(contents.emplace(key, value).second) << key << " walked twice";
    return contents;
}

} // namespace

namespace {

// Addresses come and go by the thousand between answers: whatever was added and erased, in
// whatever order, every remaining key is found at its position, no erased key is found, and a
// walk visits each remaining entry once. A small index (grown from empty) makes long probe runs
// that wrap around its end, where erasing must move the right entries back. Now and then a run
// of new keys is appended without filing (as a first answer fills the table), then filed at
// once or by the next insertion or erasure.
//
// Keys of up to seven bytes are held in the entry itself and longer ones in a block of their own;
// the walk runs with the service's short keys and again with keys on both sides of that limit.
void addAndEraseInAnyOrder(std::string (*keyOf)(unsigned))
{
    std::mt19937 random(20261213);
    Table table;
    std::map<std::string, std::pair<Table::Position, int>> expected;
    bool unfiled = false;
    for (int step = 0; step < 20000; ++step) {
        // Few distinct keys, so the same ones are added, erased and added again.
        std::string key = keyOf(random() % 600);
        bool add = random() % 3 != 0;
        if (random() % 100 == 0) {
            for (int run = random() % 40; run > 0; --run) {
                std::string fresh = keyOf(random() % 600);
                if (expected.count(fresh))
                    continue;
                Table::Position position = table.appendUnfiled(fresh);
                table.at(position).second = step;
                expected[fresh] = { position, step };
            }
            unfiled = random() % 2 == 0;
            if (!unfiled)
                table.fileAppended();
            continue;
        }
        if (add) {
            auto [position, made] = table.tryEmplace(key);
            auto known = expected.find(key);
            ASSERT_EQ(made, known == expected.end()) << key;
            if (made) {
                table.at(position).second = step;
                expected[key] = { position, step };
            } else {
                ASSERT_EQ(position, known->second.first) << key;
            }
        } else if (auto known = expected.find(key); known != expected.end()) {
            table.erase(known->second.first);
            expected.erase(known);
        } else if (unfiled) {
            table.fileAppended();
        }
        unfiled = false;
        if (step % 997 == 0 || step == 19999) {
            SCOPED_TRACE(step);
            ASSERT_EQ(table.size(), expected.size());
            std::map<std::string, int> values;
            for (const auto& [key, place] : expected) {
                values[key] = place.second;
                ASSERT_EQ(table.positionOf(key), place.first) << key;
                ASSERT_TRUE(table.holds(place.first, key));
            }
            for (int missing = 0; missing < 600; ++missing) {
                std::string other = keyOf(unsigned(missing));
                if (!expected.count(other)) {
                    ASSERT_EQ(table.find(other), table.end()) << other;
                }
            }
            ASSERT_EQ(walked(table), values);
        }
    }
}

} // namespace

TEST(KESTAddressTable, FindsWhatRemainsThroughAddingAndErasingInAnyOrder)
{
    {
        SCOPED_TRACE("short keys");
        addAndEraseInAnyOrder([](unsigned n) { return std::to_string(n); });
    }
    {
        SCOPED_TRACE("keys of 1 to 15 bytes");
        // Keys on both sides of seven bytes, many differing only past the seventh byte, some
        // holding NUL bytes.
        addAndEraseInAnyOrder(
            [](unsigned n) { return std::string(n % 14, n % 3 == 0 ? '\0' : 'X') + std::to_string(n / 14); });
    }
}

// A launch's first answer fills the feed's tables with a plane each, a hundred thousand of them,
// in memory the process never had: a published entry takes the key's eight bytes and the plane's
// reference, where a key held in a standard string made it twice that.
TEST(KESTAddressTable, APublishedEntryTakesAtMost24Bytes)
{
    EXPECT_LE(sizeof(KESTLivePlaneTable::PlaneMap::Entry), 24u);
}

// A published copy keeps every key at the position it had, with the values made from the
// original's, and does not change when the original does.
TEST(KESTAddressTable, AMappedCopyKeepsPositionsAndStandsAlone)
{
    Table table;
    for (int n = 0; n < 100; ++n)
        table.at(table.tryEmplace("A" + std::to_string(n)).first).second = n;
    for (int n = 0; n < 100; n += 3)
        table.erase(table.positionOf("A" + std::to_string(n)));
    auto copy = table.mapped([](int value) { return std::to_string(value * 2); });
    ASSERT_EQ(copy.size(), table.size());
    for (const auto& [key, value] : table) {
        auto position = table.positionOf(key);
        EXPECT_EQ(copy.positionOf(key), position);
        EXPECT_EQ(copy.at(position).second, std::to_string(value * 2));
    }
    EXPECT_EQ(copy.find("A0"), copy.end());

    table.erase(table.positionOf("A1"));
    table.tryEmplace("B1");
    EXPECT_NE(copy.find("A1"), copy.end());
    EXPECT_EQ(copy.find("B1"), copy.end());
    EXPECT_EQ(copy.size(), table.size());
}

// A published set is refilled from the working set poll after poll: refilled, whatever it held
// before (more keys, fewer, other keys, erased positions), it answers as a fresh copy of the
// source does; cleared, it holds nothing and lets go of its values at once.
TEST(KESTAddressTable, ARefilledOrClearedTableAnswersAsAFreshOneDoes)
{
    std::mt19937 random(1213);
    Table source;
    KESTAddressTable<std::shared_ptr<int>> refilled;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Keys come and go between rounds, many at once in some rounds.
        int churn = round % 5 == 0 ? 400 : 40;
        for (int n = 0; n < churn; ++n) {
            std::string key = "K" + std::to_string(random() % 500);
            if (random() % 2 == 0)
                source.at(source.tryEmplace(key).first).second = round * 1000 + n;
            else if (auto position = source.positionOf(key); position != Table::npos)
                source.erase(position);
        }
        auto makeShared = [](int value) { return std::make_shared<int>(value); };
        auto fresh = source.mapped(makeShared);
        refilled.assignMapped(source, makeShared);
        ASSERT_EQ(refilled.size(), fresh.size());
        for (int n = 0; n < 500; ++n) {
            std::string key = "K" + std::to_string(n);
            auto position = fresh.positionOf(key);
            ASSERT_EQ(refilled.positionOf(key), position) << key;
            if (position != Table::npos) {
                EXPECT_TRUE(refilled.holds(position, key));
                EXPECT_EQ(*refilled.at(position).second, *fresh.at(position).second) << key;
            }
        }
        size_t walked = 0;
        for (const auto& [key, value] : refilled) {
            EXPECT_EQ(*value, source.at(source.positionOf(key)).second) << key;
            ++walked;
        }
        EXPECT_EQ(walked, source.size());
    }

    std::weak_ptr<int> held = refilled.begin()->second;
    std::string key = refilled.begin()->first.string();
    refilled.clear();
    EXPECT_TRUE(held.expired()) << "a cleared table still held its values";
    EXPECT_TRUE(refilled.empty());
    EXPECT_EQ(refilled.find(key), refilled.end());
    EXPECT_EQ(refilled.begin(), refilled.end());
    auto [position, made] = refilled.tryEmplace(key);
    EXPECT_TRUE(made);
    EXPECT_EQ(refilled.positionOf(key), position);
    EXPECT_EQ(refilled.size(), 1u);
}

// An erased position is handed to the next new key and a remembered position no longer holds
// its old key; the empty key is a key like any other, never mistaken for an erased entry.
TEST(KESTAddressTable, ErasedPositionsAreReusedAndNeverHoldTheirOldKey)
{
    Table table;
    auto first = table.tryEmplace("4CA1FA").first;
    table.tryEmplace("400F01");
    table.erase(first);
    EXPECT_FALSE(table.holds(first, "4CA1FA"));
    EXPECT_FALSE(table.holds(first, ""));
    auto [reused, made] = table.tryEmplace("");
    EXPECT_TRUE(made);
    EXPECT_EQ(reused, first);
    EXPECT_TRUE(table.holds(first, ""));
    EXPECT_EQ(table.positionOf(""), first);
    EXPECT_FALSE(table.holds(99, "400F01"));
}

// Erasing a position that holds nothing is a bug in the caller: it stops with a message rather
// than taking some other entry out of the index or probing without end.
TEST(KESTAddressTableDeathTest, ErasingWhereNothingIsHeldAborts)
{
    struct Misuse {
        const char* name;
        void (*run)();
    };
    const Misuse misuses[] = {
        { "an empty table", [] { Table().erase(0); } },
        { "a position past the end",
            [] {
                Table table;
                table.tryEmplace("4CA1FA");
                table.erase(5);
            } },
        { "a position erased already",
            [] {
                Table table;
                auto position = table.tryEmplace("4CA1FA").first;
                table.tryEmplace("400F01");
                table.erase(position);
                table.erase(position);
            } },
    };
    for (const Misuse& misuse : misuses) {
        SCOPED_TRACE(misuse.name);
        EXPECT_DEATH(misuse.run(), "not filed under its hash");
    }
}
