#pragma once

#include "coredata/tests/CoreDataTestSupport.h"
#include "coredata/tests/StoreFileTestSupport.h"
#include "testing/ByteSweep.h"
#include "testing/TemporarySandbox.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The rows of a small store with the pages SQLite reads to find each: the row's own (the
// interior pages of its table and its leaf), and those that define its table (the interior
// pages of the schema and its leaves up to the one that defines the row's table: the schema is
// read in order, and a page that cannot be read ends it).
struct SweepFixture {
    struct Row {
        std::string entity;
        // Every value of the row, by attribute, as text.
        std::vector<std::pair<std::string, std::string>> values;
        std::set<size_t> own, definition;
        // Where the text of its table's definition is in the file: [first, second).
        std::pair<size_t, size_t> text;
    };
    std::vector<uint8_t> bytes;
    size_t pageSize { 512 };
    std::vector<Row> rows;

    // The pages of a table's b-tree: its interior pages, and for each row in key order (as
    // `select` reads them, first column a name) the leaf that holds it.
    struct Tree {
        std::set<size_t> interior;
        std::vector<std::pair<std::string, size_t>> leafOf;
    };
    static Tree tree(sqlite3* db, const std::string& table, const std::string& select)
    {
        Tree tree;
        std::vector<std::pair<size_t, int>> leaves; // (page, cells) in key order
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(
            db, "SELECT pageno, pagetype, ncell FROM dbstat WHERE name = ?1 ORDER BY path", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::string type = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
            if (type == "leaf")
                leaves.push_back({ size_t(sqlite3_column_int64(s, 0)), sqlite3_column_int(s, 2) });
            else if (type == "internal")
                tree.interior.insert(size_t(sqlite3_column_int64(s, 0)));
        }
        sqlite3_finalize(s);
        sqlite3_prepare_v2(db, select.c_str(), -1, &s, nullptr);
        size_t leaf = 0;
        int used = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            while (leaf < leaves.size() && used == leaves[leaf].second) {
                ++leaf;
                used = 0;
            }
            ++used;
            tree.leafOf.push_back({ reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                leaf < leaves.size() ? leaves[leaf].first : 0 });
        }
        sqlite3_finalize(s);
        return tree;
    }

    // The attributes whose values the sweep compares, for each entity.
    static const std::vector<std::string>& attributes(const std::string& entity)
    {
        static const std::map<std::string, std::vector<std::string>> all = {
            { "KESTBookmark",
                { "bookmarkName", "bookmarkLat", "bookmarkLon", "bookmarkLatSpan", "bookmarkLonSpan",
                    "bookmarkuuid" } },
            { "KESTFilter", { "filterName", "filterActive" } },
            { "KESTFilterDetail", { "filterDetail", "filterDetailType" } },
            { "KESTAlert", { "alertValue", "alertType" } },
        };
        return all.at(entity);
    }

    // The store at `path`, laid out again in pages of `pageSize` bytes.
    static SweepFixture make(const std::string& path, size_t pageSize = 512)
    {
        SweepFixture fixture;
        fixture.pageSize = pageSize;
        // Each row's values by its first attribute, the one the b-tree walk reads.
        std::map<std::string, std::vector<std::pair<std::string, std::string>>> valuesOf;
        {
            auto stack = Stack::open(path);
            for (int i = 0; i < 14; ++i) {
                char name[16];
                std::snprintf(name, sizeof name, "B%02d", i);
                insert(stack.context, "KESTBookmark",
                    { { "bookmarkName", Value(name) }, { "bookmarkLat", Value(40.0 + i) },
                        { "bookmarkLon", Value(-3.0 - i) }, { "bookmarkLatSpan", Value(1.5) },
                        { "bookmarkLonSpan", Value(2.5) }, { "bookmarkuuid", Value(NSUUID::UUID()->UUIDString()) } });
            }
            for (int i = 0; i < 3; ++i) {
                auto filter = insert(stack.context, "KESTFilter",
                    { { "filterName", Value("F" + std::to_string(i)) }, { "filterActive", Value(i == 0) } });
                auto detail = insert(stack.context, "KESTFilterDetail",
                    { { "filterDetail", Value("D" + std::to_string(i)) }, { "filterDetailType", Value(2) } });
                detail->setValueForKey(Value(filter), "parentFilter");
            }
            for (int i = 0; i < 4; ++i)
                insert(stack.context, "KESTAlert",
                    { { "alertValue", Value("A" + std::to_string(i)) }, { "alertType", Value(4) } });
            EXPECT_TRUE(stack.context->save(nullptr));
            for (const char* entity : { "KESTBookmark", "KESTFilter", "KESTFilterDetail", "KESTAlert" }) {
                for (const auto& values : rowValues(stack, entity))
                    valuesOf[values.front().second] = values;
            }
        }
        // Small pages make a small file of many pages, as a larger store has; the store's own
        // size (4096) puts the schema on page 1 alone.
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, ("PRAGMA page_size = " + std::to_string(pageSize) + "; VACUUM").c_str(), nullptr,
                      nullptr, nullptr),
            SQLITE_OK);
        Tree schema = tree(db, "sqlite_schema", "SELECT name FROM sqlite_schema ORDER BY rowid");
        for (const char* entity : { "KESTBookmark", "KESTFilter", "KESTFilterDetail", "KESTAlert" }) {
            std::string table = std::string("vx_") + entity;
            std::set<size_t> definition = schema.interior;
            for (const auto& [name, leaf] : schema.leafOf) {
                definition.insert(leaf);
                if (name == table)
                    break;
            }
            Tree rows = tree(
                db, table, "SELECT \"" + attributes(entity).front() + "\" FROM \"" + table + "\" ORDER BY vx_pk");
            for (const auto& [name, leaf] : rows.leafOf) {
                Row row { entity, valuesOf[name], rows.interior, definition, {} };
                row.own.insert(leaf);
                fixture.rows.push_back(row);
            }
        }
        std::map<std::string, std::string> definitions; // table -> its definition
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT name, sql FROM sqlite_schema WHERE type = 'table'", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            definitions[reinterpret_cast<const char*>(sqlite3_column_text(s, 0))]
                = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        sqlite3_finalize(s);
        sqlite3_close(db);
        fixture.bytes = ByteSweep::fileBytes(path);
        for (auto& row : fixture.rows) {
            const std::string& text = definitions["vx_" + row.entity];
            auto at = std::search(fixture.bytes.begin(), fixture.bytes.end(), text.begin(), text.end());
            EXPECT_NE(at, fixture.bytes.end()) << row.entity;
            row.text = { size_t(at - fixture.bytes.begin()), size_t(at - fixture.bytes.begin()) + text.size() };
        }
        return fixture;
    }

    // Every row of the entity as read through the stack: its values, as text, by attribute.
    static std::vector<std::vector<std::pair<std::string, std::string>>> rowValues(
        const Stack& stack, const std::string& entity)
    {
        std::vector<std::vector<std::pair<std::string, std::string>>> rows;
        Value objects = fetch(stack.context, entity);
        for (const auto& object : objects.elements()) {
            auto& values = rows.emplace_back();
            for (const auto& attribute : attributes(entity))
                values.push_back({ attribute, object.objectAs<NSObject>()->valueForKey(attribute).stringValue() });
        }
        return rows;
    }

    bool spares(const std::set<size_t>& pages, const ByteSweep::Damage& damage) const
    {
        for (size_t page : pages) {
            if (!damage.spares((page - 1) * pageSize, page * pageSize))
                return false;
        }
        return true;
    }
    bool spares(const std::set<size_t>& pages, const std::vector<ByteSweep::Damage>& damage) const
    {
        return std::all_of(damage.begin(), damage.end(), [&](const auto& one) { return spares(pages, one); });
    }

    // The rows whose own pages `damage` spares that do not read back whole through `stack`, each
    // as its entity and first value; `spared` counts the rows spared.
    std::vector<std::string> lostRows(
        const Stack& stack, const std::vector<ByteSweep::Damage>& damage, size_t* spared = nullptr) const
    {
        std::map<std::string, std::vector<std::vector<std::pair<std::string, std::string>>>> read;
        std::vector<std::string> lost;
        for (const auto& row : rows) {
            if (!spares(row.own, damage))
                continue;
            if (spared)
                ++*spared;
            if (!read.count(row.entity))
                read[row.entity] = rowValues(stack, row.entity);
            const auto& found = read[row.entity];
            if (std::find(found.begin(), found.end(), row.values) == found.end())
                lost.push_back(row.entity + " " + row.values.front().second);
        }
        return lost;
    }

    // Writes the damaged file as the store of a new folder `name` and opens it: the store opens,
    // the file is kept as it was, and every row of the fixture reads back whole.
    void expectEveryRowBack(
        const TemporarySandbox& sandbox, const std::string& name, const ByteSweep::Damage& damage) const
    {
        auto [directory, path] = storeFolder(sandbox, name);
        ByteSweep::writeFileBytes(path, damage.bytes);
        auto stack = Stack::open(path);
        ASSERT_TRUE(stack.store) << stack.error->description();
        EXPECT_TRUE(ByteSweep::keptInDirectory(directory, damage.bytes)) << "the damaged file is kept as it was";
        size_t spared = 0;
        EXPECT_EQ(lostRows(stack, { damage }, &spared), std::vector<std::string> {});
        EXPECT_EQ(spared, rows.size());
    }
};
