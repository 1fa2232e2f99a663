// The planes' address table (entries in one array, found through the open-addressed index)
// beside the standard library's node-based map doing the same work, and the short-text compare
// beside a plain comparison of the same texts.

#include "app/core/KESTAddressTable.h"
#include "app/core/KESTShortText.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Distinct six-digit hexadecimal addresses, in a random order.
std::vector<std::string> addresses(size_t count, unsigned seed = 7)
{
    std::mt19937 random(seed);
    std::vector<std::string> result;
    std::unordered_map<uint32_t, bool> seen;
    while (result.size() < count) {
        uint32_t value = random() & 0xFFFFFF;
        if (!seen.emplace(value, true).second)
            continue;
        char text[8];
        std::snprintf(text, sizeof text, "%06x", value);
        result.emplace_back(text);
    }
    return result;
}

// Fills a table with every address, then finds each (in another order) and erases a tenth and
// adds them back, as an answer after a full one does.
void BM_AddressTable(benchmark::State& state)
{
    auto keys = addresses(size_t(state.range(0)));
    auto lookups = keys;
    std::shuffle(lookups.begin(), lookups.end(), std::mt19937(11));
    for (auto _ : state) {
        KESTAddressTable<int> table;
        for (const auto& key : keys)
            table.tryEmplace(key);
        int64_t found = 0;
        for (const auto& key : lookups)
            found += table.positionOf(key) != table.npos;
        for (size_t at = 0; at < keys.size(); at += 10)
            table.erase(table.positionOf(keys[at]));
        for (size_t at = 0; at < keys.size(); at += 10)
            table.tryEmplace(keys[at]);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_UnorderedMap(benchmark::State& state)
{
    auto keys = addresses(size_t(state.range(0)));
    auto lookups = keys;
    std::shuffle(lookups.begin(), lookups.end(), std::mt19937(11));
    for (auto _ : state) {
        std::unordered_map<std::string, int> table;
        for (const auto& key : keys)
            table.try_emplace(key);
        int64_t found = 0;
        for (const auto& key : lookups)
            found += table.find(key) != table.end();
        for (size_t at = 0; at < keys.size(); at += 10)
            table.erase(keys[at]);
        for (size_t at = 0; at < keys.size(); at += 10)
            table.try_emplace(keys[at]);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// Compares each address with a copy of itself and with its neighbour (same length, other bytes).
template <typename Equal> void compareAddresses(benchmark::State& state, Equal equal)
{
    auto keys = addresses(20000);
    auto copies = keys;
    for (auto _ : state) {
        int64_t equalCount = 0;
        for (size_t at = 0; at < keys.size(); ++at) {
            equalCount += equal(keys[at], copies[at]);
            equalCount += equal(keys[at], copies[(at + 1) % keys.size()]);
        }
        benchmark::DoNotOptimize(equalCount);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 40000);
}

void BM_ShortTextsEqual(benchmark::State& state)
{
    compareAddresses(state, [](std::string_view a, std::string_view b) { return KESTShortTextsEqual(a, b); });
}

void BM_PlainTextsEqual(benchmark::State& state)
{
    compareAddresses(state, [](std::string_view a, std::string_view b) { return a == b; });
}

} // namespace

BENCHMARK(BM_AddressTable)->Arg(20000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnorderedMap)->Arg(20000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShortTextsEqual)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainTextsEqual)->Unit(benchmark::kMicrosecond);
