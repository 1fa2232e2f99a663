#include "coredata/StorePages.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using Column = StorePages::Column;

// The bytes of a database made in memory by `sql`, in pages of 4096 bytes.
std::string databaseBytes(const std::string& sql)
{
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, ("PRAGMA page_size = 4096; " + sql).c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "");
    sqlite3_free(message);
    sqlite3_int64 size = 0;
    unsigned char* data = sqlite3_serialize(db, "main", &size, 0);
    std::string bytes(reinterpret_cast<const char*>(data), size_t(size));
    sqlite3_free(data);
    sqlite3_close(db);
    return bytes;
}

// The page size the reader reads the file's pages at.
size_t pageSizeOf(const std::string& file)
{
    return StorePages::pageSize(StorePages::Bytes(file)).value_or(0);
}

// A column's name in the wide tables below.
std::string columnName(size_t column)
{
    return "c" + std::to_string(column);
}

// A table of 45 columns (the key and 44 of texts and integers in turn) migrated from a layout
// without two of them, which its rows hold last. Found by its rows alone (its schema entry's name
// damaged), its order is told. Searched through every subset of the columns, as the reader once
// did, such a table took 2^44 steps (some hours at the rate measured: 3 s at 32 columns), far
// past the test's time limit; the orders with at most three columns moved are fewer than 15,000.
TEST(StorePages, FindsAWideMigratedTableByItsRows)
{
    constexpr size_t kColumns = 45;
    const std::vector<size_t> added { 5, 20 };
    StorePages::WantedTable wanted { "vx_Wide", { Column::Integer } };
    std::vector<size_t> order { 0 };
    for (size_t column = 1; column < kColumns; ++column) {
        wanted.columns.push_back(column % 2 ? Column::Text : Column::Integer);
        if (std::find(added.begin(), added.end(), column) == added.end())
            order.push_back(column);
    }
    order.insert(order.end(), added.begin(), added.end());
    // The file's table, under a name the schema entry's damage gave it, its columns in `order`.
    std::string create = "CREATE TABLE vx_Wida (vx_pk INTEGER PRIMARY KEY";
    std::string names = "vx_pk", values = "NULL";
    for (size_t i = 1; i < kColumns; ++i) {
        create += ", " + columnName(order[i]) + (order[i] % 2 ? " TEXT" : " INTEGER");
        names += ", " + columnName(order[i]);
        values += order[i] % 2 ? ", 'text'" : ", " + std::to_string(order[i]);
    }
    std::string sql = create + ");";
    for (int row = 0; row < 3; ++row)
        sql += "INSERT INTO vx_Wida (" + names + ") VALUES (" + values + ");";
    std::string file = databaseBytes(sql);

    std::map<std::string, std::vector<size_t>> orders;
    auto roots = StorePages::findRoots(StorePages::Bytes(file), pageSizeOf(file), { wanted }, &orders);
    EXPECT_EQ(roots, (std::map<std::string, uint32_t> { { "vx_Wide", 2 } }));
    EXPECT_EQ(orders, (std::map<std::string, std::vector<size_t>> { { "vx_Wide", order } }));
}

// A table migrated from an older layout whose rows were not saved since: each lacks the columns
// added last, and the table is found by its rows alone (its schema entry's name damaged). Where
// the types of the rows' values fit one order only, the rows tell it; where they fit several (the
// added column and the one it follows both integers), the table's definition in the file does,
// when the names of its columns are known, and nothing is guessed when they are not.
TEST(StorePages, FindsAMigratedTableWhoseRowsLackTheAddedColumns)
{
    struct Case {
        const char* name;
        std::vector<Column> columns; // the model's, the key first
        size_t added; // the model's column added last to the file's table
        bool named;
        bool found;
    };
    const Case cases[] = {
        // As the bookmarks' table: name, latitude, longitude, home set (added), identifier.
        { "told by the rows",
            { Column::Integer, Column::Text, Column::Real, Column::Real, Column::Integer, Column::Text }, 4, false,
            true },
        { "told by the definition", { Column::Integer, Column::Text, Column::Integer, Column::Integer }, 2, true,
            true },
        { "told by nothing", { Column::Integer, Column::Text, Column::Integer, Column::Integer }, 2, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StorePages::WantedTable wanted { "vx_Migrated", c.columns };
        std::vector<size_t> order { 0 };
        for (size_t column = 1; column < c.columns.size(); ++column) {
            if (column != c.added)
                order.push_back(column);
        }
        order.push_back(c.added);
        auto declared = [&](size_t column) {
            return columnName(column)
                + (c.columns[column] == Column::Text        ? " TEXT"
                        : c.columns[column] == Column::Real ? " REAL"
                                                            : " INTEGER");
        };
        // The older layout's table, its rows saved, then the column added; its definition names
        // the table as the store does, in quotes, and the schema entry's name is damaged.
        std::string create = "CREATE TABLE \"vx_Migrated\" (\"vx_pk\" INTEGER PRIMARY KEY";
        std::string names = "vx_pk", values = "NULL";
        for (size_t i = 1; i + 1 < order.size(); ++i) {
            create += ", \"" + columnName(order[i]) + "\"" + declared(order[i]).substr(columnName(order[i]).size());
            names += ", " + columnName(order[i]);
            values += c.columns[order[i]] == Column::Text ? ", 'text'"
                : c.columns[order[i]] == Column::Real     ? ", 1.5"
                                                          : ", 7";
        }
        std::string sql = create + ");";
        for (int row = 0; row < 3; ++row)
            sql += "INSERT INTO vx_Migrated (" + names + ") VALUES (" + values + ");";
        sql += "ALTER TABLE vx_Migrated ADD COLUMN \"" + columnName(c.added) + "\""
            + declared(c.added).substr(columnName(c.added).size()) + " DEFAULT 0;";
        sql += "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET name = 'vx_Migratex';";
        if (c.named) {
            wanted.names.push_back("vx_pk");
            for (size_t column = 1; column < c.columns.size(); ++column)
                wanted.names.push_back(columnName(column));
        }
        std::string file = databaseBytes(sql);

        std::map<std::string, std::vector<size_t>> orders;
        auto roots = StorePages::findRoots(StorePages::Bytes(file), pageSizeOf(file), { wanted }, &orders);
        EXPECT_EQ(roots.count("vx_Migrated"), c.found ? 1u : 0u);
        EXPECT_EQ(orders["vx_Migrated"], c.found ? order : std::vector<size_t>());
    }
}

// A row too long for its leaf runs on to a chain of overflow pages. On a leaf whose header is
// damaged (its kind, or its count of cells), so that the rows are read by walking its cell area,
// such a row is read whole through its chain, between rows that fit the page. A chain that does
// not lead to the record's end (a next page's number looping back, past the file, at page 1 or at
// the leaf itself, or ending early) gives no row, and the walk ends.
TEST(StorePages, ReadsARowThatRunsOnToOverflowPagesFromADamagedLeaf)
{
    const std::string longName(9000, 'n');
    std::string file = databaseBytes("CREATE TABLE vx_T (vx_pk INTEGER PRIMARY KEY, name TEXT, n INTEGER);"
                                     "INSERT INTO vx_T VALUES (NULL, 'short', 1);"
                                     "INSERT INTO vx_T (name, n) VALUES ('"
        + longName
        + "', 2);"
          "INSERT INTO vx_T VALUES (NULL, 'after', 3);");
    constexpr size_t kPage = 4096;
    ASSERT_EQ(file.size(), 4 * kPage) << "the schema, the table's leaf and two overflow pages";
    ASSERT_EQ(uint8_t(file[kPage]), 0x0D);
    StorePages::WantedTable wanted { "vx_T", { Column::Integer, Column::Text, Column::Integer } };
    // A row's name, the long one as its letter and length, which a failure prints readably.
    auto nameOf = [&](const StorePages::ScannedRow& row) {
        if (row.values.size() != 3 || !row.values[1])
            return std::string("(none)");
        const std::string& name = row.values[1]->bytes;
        return name == longName ? "n" + std::to_string(name.size()) : name.substr(0, 40);
    };
    struct LeafDamage {
        const char* name;
        size_t at;
        uint8_t to;
    };
    const LeafDamage leafDamages[] = { { "kind", 0, 0x00 }, { "count of cells", 4, 0x00 } };
    struct ChainDamage {
        const char* name;
        uint32_t next; // the first overflow page's next page, unless 0xFFFFFFFF
        bool read;
    };
    const ChainDamage chainDamages[] = {
        { "whole", 0xFFFFFFFF, true },
        { "looping back", 3, false },
        { "past the file", 9, false },
        { "at page 1", 1, false },
        { "at the leaf", 2, false },
        { "ending early", 0, false },
    };
    for (const auto& leaf : leafDamages) {
        for (const auto& chain : chainDamages) {
            SCOPED_TRACE(std::string(leaf.name) + ", chain " + chain.name);
            std::string damaged = file;
            damaged[kPage + leaf.at] = char(leaf.to);
            if (chain.next != 0xFFFFFFFF) {
                ASSERT_EQ(damaged.substr(2 * kPage, 4), std::string("\0\0\0\4", 4)) << "page 3 leads to page 4";
                for (int i = 0; i < 4; ++i)
                    damaged[2 * kPage + size_t(i)] = char(chain.next >> (8 * (3 - i)));
            }
            std::map<std::string, std::vector<size_t>> orders;
            auto roots = StorePages::findRoots(StorePages::Bytes(damaged), pageSizeOf(damaged), { wanted }, &orders);
            auto rows
                = StorePages::leafRows(StorePages::Bytes(damaged), pageSizeOf(damaged), { wanted }, roots, orders);
            // The walk finds the cells from the cell area's start, where the latest rows are.
            std::sort(
                rows["vx_T"].begin(), rows["vx_T"].end(), [](const auto& a, const auto& b) { return a.key < b.key; });
            std::vector<std::string> names;
            for (const auto& row : rows["vx_T"])
                names.push_back(nameOf(row));
            std::vector<std::string> expected { "short", "after" };
            if (chain.read)
                expected.insert(expected.begin() + 1, "n" + std::to_string(longName.size()));
            EXPECT_EQ(names, expected);
            if (chain.read && rows["vx_T"].size() == 3) {
                EXPECT_EQ(rows["vx_T"][1].key, 2);
                ASSERT_TRUE(rows["vx_T"][1].values[2]);
                EXPECT_EQ(rows["vx_T"][1].values[2]->integer, 2);
            }
        }
    }
}

} // namespace
