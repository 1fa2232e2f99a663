#include "coredata/tests/CoreDataTestSupport.h"
#include "testing/ByteSweep.h"
#include "testing/LogCapture.h"
#include "testing/TemporarySandbox.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Every value of each entity's rows, as text, the rows in the order of their first value: the
// attributes and the filter a detail belongs to.
using StoredRows = std::map<std::string, std::vector<std::vector<std::string>>>;

// A store of a few rows of each entity, in pages of the store's own size (4096 bytes), so that
// page 1 holds the file's header and the whole schema: laid out by the current model, or by the
// older one and migrated by opening it with the current model, its rows not saved since (each
// then one value short of its table's columns, the added column's, which it reads as the
// column's default, and the bookmarks' and details' added columns last in their tables, where
// the model puts them elsewhere).
struct SchemaSweepStore {
    enum class Layout { Current, Migrated };

    std::vector<uint8_t> bytes;
    StoredRows rows;
    // Where page 1's schema records lie: from the start of its cell area to the page's end.
    size_t cellArea { 0 };
    static constexpr size_t kPageSize = 4096;

    static const std::map<std::string, std::vector<std::string>>& keys()
    {
        static const std::map<std::string, std::vector<std::string>> all = {
            { "KESTBookmark",
                { "bookmarkName", "bookmarkLat", "bookmarkLon", "bookmarkLatSpan", "bookmarkLonSpan", "bookmarkHomeSet",
                    "bookmarkuuid" } },
            { "KESTFilter", { "filterName", "filterActive" } },
            { "KESTFilterDetail",
                { "filterDetail", "filterDetailType", "filterTitle", "filterLowerLimit", "filterUpperLimit",
                    "filterAirportType", "parentFilter.filterName" } },
            { "KESTAlert", { "alertValue", "alertType", "alertName", "alertMinLat", "alertMaxLat" } },
        };
        return all;
    }

    static StoredRows rowsOf(const Stack& stack)
    {
        StoredRows rows;
        for (const auto& [entity, names] : keys()) {
            Value objects = fetch(stack.context, entity, nullptr, names.front());
            for (const auto& object : objects.elements()) {
                auto& values = rows[entity].emplace_back();
                for (const auto& name : names)
                    values.push_back(object.objectAs<NSObject>()->valueForKeyPath(name).stringValue());
            }
        }
        return rows;
    }

    static SchemaSweepStore make(const std::string& path, Layout layout)
    {
        SchemaSweepStore store;
        {
            auto stack = Stack::open(path, layout == Layout::Migrated ? modelVersion("Volantrix") : currentModel());
            EXPECT_TRUE(stack.store);
            for (int i = 0; i < 3; ++i) {
                insert(stack.context, "KESTBookmark",
                    { { "bookmarkName", Value("B" + std::to_string(i)) }, { "bookmarkLat", Value(40.5 + i) },
                        { "bookmarkLon", Value(-3.25) }, { "bookmarkLatSpan", Value(0.5) },
                        { "bookmarkLonSpan", Value(0.75) }, { "bookmarkuuid", Value("UUID-" + std::to_string(i)) } });
                auto filter = insert(stack.context, "KESTFilter",
                    { { "filterName", Value("F" + std::to_string(i)) }, { "filterActive", Value(i == 0) } });
                for (int j = 0; j < 2; ++j) {
                    std::string name = std::to_string(i) + std::to_string(j);
                    auto detail = insert(stack.context, "KESTFilterDetail",
                        { { "filterDetail", Value("D" + name) }, { "filterDetailType", Value(2 + j) },
                            { "filterTitle", Value("Title " + name) }, { "filterLowerLimit", Value(0.25 * j) },
                            { "filterUpperLimit", Value(0.75) } });
                    detail->setValueForKey(Value(filter), "parentFilter");
                }
            }
            if (layout == Layout::Current) {
                for (int i = 0; i < 2; ++i)
                    insert(stack.context, "KESTAlert",
                        { { "alertValue", Value("A" + std::to_string(i)) }, { "alertType", Value(4) },
                            { "alertName", Value("Alert " + std::to_string(i)) }, { "alertMinLat", Value(10.5) },
                            { "alertMaxLat", Value(20.5) } });
            }
            EXPECT_TRUE(stack.context->save(nullptr));
        }
        {
            // Opening with the current model migrates the older layout, and saves no row.
            auto stack = Stack::open(path);
            EXPECT_TRUE(stack.store) << stack.error->description();
            store.rows = rowsOf(stack);
        }
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        store.bytes = ByteSweep::fileBytes(path);
        EXPECT_EQ(store.bytes.size() % kPageSize, 0u);
        EXPECT_EQ(store.bytes[100], 0x0D) << "the schema is page 1 alone";
        store.cellArea = size_t(store.bytes[105]) << 8 | store.bytes[106];
        return store;
    }

    // What the stack no longer reads as it was, by entity: each row lost, each value changed, and
    // rows that were not there, the entity marked told or not told (the store set the file aside
    // naming it among those whose rows may be left in it). Empty when every row reads back whole.
    std::vector<std::string> lost(const Stack& stack) const
    {
        std::vector<std::string> lost;
        const StoredRows read = rowsOf(stack);
        const auto& setAside = stack.store->setAside();
        for (const auto& [entity, names] : keys()) {
            auto was = rows.find(entity);
            auto is = read.find(entity);
            const auto none = std::vector<std::vector<std::string>>();
            const auto& before = was == rows.end() ? none : was->second;
            const auto& after = is == read.end() ? none : is->second;
            if (before == after)
                continue;
            bool told = setAside
                && std::count(setAside->incompleteEntities.begin(), setAside->incompleteEntities.end(), entity);
            std::string text = entity + (told ? " (told)" : " (not told)") + ":";
            for (const auto& row : before) {
                if (std::find(after.begin(), after.end(), row) != after.end())
                    continue;
                text += " " + row.front();
                auto same = std::find_if(after.begin(), after.end(), [&](const auto& r) { return r[0] == row[0]; });
                if (same == after.end()) {
                    text += " lost;";
                    continue;
                }
                for (size_t i = 1; i < row.size(); ++i) {
                    if (row[i] != (*same)[i])
                        text += " " + names[i] + " \"" + (*same)[i] + "\" (was \"" + row[i] + "\")";
                }
                text += ";";
            }
            if (after.size() > before.size())
                text += " " + std::to_string(after.size() - before.size()) + " rows more";
            lost.push_back(text);
        }
        return lost;
    }
};

// The damages a sweep of page 1's schema tries: every byte of its schema records (the tables'
// names, root pages and definitions' texts) replaced by 0x00, 0xFF and a drawn byte, every
// `stride`-th of them but each byte of the last 40 of a definition a migration added columns to
// (where their definitions are), and each 512-byte sector of the page torn to zeros or to 0xFF.
std::vector<ByteSweep::Damage> schemaDamages(const SchemaSweepStore& store, size_t stride)
{
    std::vector<ByteSweep::Damage> damages;
    const size_t pageSize = SchemaSweepStore::kPageSize;
    // The ends of the definitions' texts that a migration added columns to: each closing
    // parenthesis after a declared default.
    std::vector<size_t> ends;
    const std::string added = " DEFAULT ";
    for (auto at = std::search(store.bytes.begin() + long(store.cellArea), store.bytes.begin() + long(pageSize),
             added.begin(), added.end());
         at != store.bytes.begin() + long(pageSize);
         at = std::search(at + 1, store.bytes.begin() + long(pageSize), added.begin(), added.end())) {
        auto end = std::find(at, store.bytes.begin() + long(pageSize), uint8_t(')'));
        if (end != store.bytes.begin() + long(pageSize))
            ends.push_back(size_t(end - store.bytes.begin()));
    }
    auto nearAnEnd = [&](size_t at) {
        return std::any_of(ends.begin(), ends.end(), [&](size_t end) { return at <= end && end - at < 40; });
    };
    const std::vector<uint8_t> firstPage(store.bytes.begin(), store.bytes.begin() + long(pageSize));
    ByteSweep::forEach(firstPage, [&](const ByteSweep::Damage& damage) {
        if (damage.bytes.size() != pageSize || damage.first < store.cellArea
            || (damage.first % stride != 0 && !nearAnEnd(damage.first)))
            return;
        ByteSweep::Damage whole { store.bytes, damage.first, damage.last, damage.label };
        whole.bytes[damage.first] = damage.bytes[damage.first];
        damages.push_back(std::move(whole));
    });
    for (uint8_t to : { uint8_t(0x00), uint8_t(0xFF) }) {
        for (size_t sector = 0; sector < pageSize; sector += 512) {
            ByteSweep::Damage torn { store.bytes, sector, sector + 512,
                "sector " + std::to_string(sector / 512) + (to ? " torn to 0xff" : " torn to zeros") };
            std::fill_n(torn.bytes.begin() + long(sector), 512, to);
            damages.push_back(std::move(torn));
        }
    }
    return damages;
}

// Two of the damages at once.
ByteSweep::Damage bothOf(const ByteSweep::Damage& a, const ByteSweep::Damage& b)
{
    ByteSweep::Damage both { a.bytes, std::min(a.first, b.first), std::max(a.last, b.last), a.label + ", " + b.label };
    for (size_t at = b.first; at < b.last; ++at)
        both.bytes[at] = b.bytes[at];
    return both;
}

// Opens each damaged file as the store of a fresh folder: the store opens, a file set aside is
// kept as it was found, and every row reads back with every value it had. Answers the number of
// cases that lost anything.
size_t expectNothingLost(const TemporarySandbox& sandbox, const SchemaSweepStore& store,
    const std::vector<ByteSweep::Damage>& damages, const std::string& sweep)
{
    const std::string directory = sandbox.path("case");
    const std::string path = directory + "/Volantrix.sqlite";
    size_t losing = 0, setAside = 0;
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.label);
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        ByteSweep::writeFileBytes(path, damage.bytes);
        auto stack = Stack::open(path);
        if (!stack.store) {
            ADD_FAILURE() << "the store did not open: " << stack.error->description();
            ++losing;
            continue;
        }
        if (stack.store->setAside()) {
            ++setAside;
            EXPECT_TRUE(ByteSweep::keptInDirectory(directory, damage.bytes)) << "the damaged file is kept as it was";
        }
        auto lost = store.lost(stack);
        losing += lost.empty() ? 0 : 1;
        EXPECT_EQ(lost, std::vector<std::string>());
    }
    std::printf("%s: %zu cases, %zu set aside, %zu losing a value\n", sweep.c_str(), damages.size(), setAside, losing);
    return losing;
}

struct SweepCase {
    const char* name;
    SchemaSweepStore::Layout layout;
};
const SweepCase kLayouts[] = {
    { "migrated", SchemaSweepStore::Layout::Migrated },
    { "current", SchemaSweepStore::Layout::Current },
};

// One damage of page 1's schema, of a store migrated from the older model and not saved since
// and of one laid out by the current model: a byte of a schema record (a table's name, its root
// page, its definition's text), or a sector of the page torn. A table whose entry no longer reads
// is found by its rows, in the order a migration gave its columns; a column whose definition's
// text is damaged keeps its values by its place in the rows. The suite takes every 23rd byte and
// each of the added columns' definitions; VX_STORE_SWEEP=full takes every byte.
TEST(StoreSchemaDamage, OneDamageOfPageOnesSchemaLosesNoValue)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    const size_t stride = TestEnvironment::isSetTo("VX_STORE_SWEEP", "full") ? 1 : 23;
    for (const auto& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        auto store = SchemaSweepStore::make(sandbox.path(std::string(layout.name) + ".sqlite"), layout.layout);
        ASSERT_EQ(store.rows["KESTFilterDetail"].size(), 6u);
        expectNothingLost(sandbox, store, schemaDamages(store, stride), std::string(layout.name) + ", one damage");
    }
}

// Two damages of page 1's schema at once, drawn from those above with a fixed seed: 60 pairs in
// the suite, 3,000 with VX_STORE_SWEEP=full.
TEST(StoreSchemaDamage, TwoDamagesOfPageOnesSchemaLoseNoValue)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    const bool all = TestEnvironment::isSetTo("VX_STORE_SWEEP", "full");
    for (const auto& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        auto store = SchemaSweepStore::make(sandbox.path(std::string(layout.name) + ".sqlite"), layout.layout);
        const auto singles = schemaDamages(store, 1);
        std::mt19937 draw(20270122);
        std::vector<ByteSweep::Damage> pairs;
        while (pairs.size() < (all ? 3000u : 60u)) {
            const auto& a = singles[draw() % singles.size()];
            const auto& b = singles[draw() % singles.size()];
            if (a.spares(b.first, b.last))
                pairs.push_back(bothOf(a, b));
        }
        expectNothingLost(sandbox, store, pairs, std::string(layout.name) + ", two damages");
    }
}

} // namespace
