// The page reader of damaged store files: any bytes read as a store's pages, for any model, give
// roots that are pages of the file, orders that place each column of a table once (the key
// first), rows read from damaged leaves that are each a row of a table of the model (a value at
// each of its columns' places at most, the key's null), the rows of each table found read
// through its tree, and a copy of whole pages with a sound header no longer than the file, through
// which SQLite reads the tables found.
//
// The input is a model, then the file: a byte giving the number of tables (one to four, named as
// the application's), then for each a byte giving its number of columns (0 to 64, the key among
// them) and the columns' kinds, two bits each, four to a byte.
#include "coredata/StorePages.h"
#include "fuzz/FuzzCheck.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Reads the model at the front of the input, which it takes off; the store's own tables too.
std::vector<StorePages::WantedTable> readModel(std::string& input)
{
    std::vector<StorePages::WantedTable> wanted;
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < input.size() ? uint8_t(input[at++]) : 0; };
    // Named as the application's tables, so that a store file's schema entries name them.
    static const char* const kNames[] = { "vx_KESTBookmark", "vx_KESTFilter", "vx_KESTFilterDetail", "vx_KESTAlert" };
    size_t tables = 1 + next() % 4;
    for (size_t t = 0; t < tables; ++t) {
        StorePages::WantedTable table { kNames[t], {}, {} };
        size_t columns = next() % 65;
        uint8_t kinds = 0;
        for (size_t c = 0; c < columns; ++c) {
            if (c % 4 == 0)
                kinds = next();
            table.columns.push_back(StorePages::Column((kinds >> (2 * (c % 4))) & 3));
            table.names.push_back(c == 0 ? std::string("vx_pk") : "c" + std::to_string(c));
        }
        wanted.push_back(std::move(table));
    }
    wanted.push_back({ "vx_metadata", {}, {} });
    wanted.push_back({ "vx_sequence", {}, {} });
    input.erase(0, std::min(at, input.size()));
    return wanted;
}

const char* declaredType(StorePages::Column column)
{
    switch (column) {
    case StorePages::Column::Integer:
        return "INTEGER";
    case StorePages::Column::Real:
        return "REAL";
    case StorePages::Column::Text:
        return "TEXT";
    case StorePages::Column::Any:
        break;
    }
    return "BLOB";
}

// Reads every row of each table found through SQLite, from the copy with the tables written into
// its schema at their roots, their columns in the order found, as the recovery reads them.
void readRows(const std::string& copy, const std::vector<StorePages::WantedTable>& wanted,
    const std::map<std::string, uint32_t>& roots, const std::map<std::string, std::vector<size_t>>& orders)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    auto* bytes = static_cast<unsigned char*>(sqlite3_malloc64(copy.size()));
    if (bytes) {
        std::copy(copy.begin(), copy.end(), bytes);
        if (sqlite3_deserialize(db, "main", bytes, sqlite3_int64(copy.size()), sqlite3_int64(copy.size()),
                SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE)
            != SQLITE_OK) {
            sqlite3_close(db);
            return;
        }
    }
    sqlite3_exec(db, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
    for (const auto& table : wanted) {
        auto root = roots.find(table.name);
        if (root == roots.end())
            continue;
        auto order = orders.find(table.name);
        std::string sql = "CREATE TABLE " + table.name + " (";
        for (size_t i = 0; i < table.columns.size(); ++i) {
            size_t column = order == orders.end() ? i : order->second[i];
            sql += (i ? ", " : "") + table.names[column] + " " + declaredType(table.columns[column])
                + (column == 0 && table.columns[0] == StorePages::Column::Integer ? " PRIMARY KEY" : "");
        }
        if (table.columns.empty())
            sql += "a, b";
        sql += ")";
        sqlite3_stmt* add = nullptr;
        if (sqlite3_prepare_v2(db,
                "INSERT INTO sqlite_schema (type, name, tbl_name, rootpage, sql) VALUES ('table', ?1, ?1, ?2, ?3)", -1,
                &add, nullptr)
            == SQLITE_OK) {
            sqlite3_bind_text(add, 1, table.name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(add, 2, root->second);
            sqlite3_bind_text(add, 3, sql.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(add);
        }
        sqlite3_finalize(add);
    }
    sqlite3_exec(db, "PRAGMA writable_schema = RESET", nullptr, nullptr, nullptr);
    for (const auto& [name, root] : roots) {
        sqlite3_stmt* read = nullptr;
        if (sqlite3_prepare_v2(db, ("SELECT * FROM " + name).c_str(), -1, &read, nullptr) == SQLITE_OK) {
            for (int rows = 0; rows < 10000 && sqlite3_step(read) == SQLITE_ROW; ++rows) {
                for (int i = 0; i < sqlite3_column_count(read); ++i)
                    sqlite3_column_bytes(read, i);
            }
        }
        sqlite3_finalize(read);
    }
    sqlite3_close(db);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string file(reinterpret_cast<const char*>(data), size);
    const auto wanted = readModel(file);
    const StorePages::Bytes source(file);
    auto pageSize = StorePages::pageSize(source);
    std::map<std::string, std::vector<size_t>> orders;
    auto roots = StorePages::findRoots(source, pageSize.value_or(0), wanted, &orders);
    for (const auto& [name, root] : roots)
        fuzzCheck(pageSize && root >= 2 && root <= file.size() / *pageSize, "a table's root is a page of the file");
    for (const auto& entry : orders) {
        const std::string& name = entry.first;
        const std::vector<size_t>& order = entry.second;
        auto table = std::find_if(wanted.begin(), wanted.end(), [&](const auto& t) { return t.name == name; });
        std::vector<size_t> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        bool placesEach = table != wanted.end() && roots.count(name) && order.size() == table->columns.size()
            && !order.empty() && order.front() == 0 && std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()
            && sorted.back() == order.size() - 1;
        fuzzCheck(placesEach, "a table's order places each of its columns once, the key first");
    }
    for (const auto& read : StorePages::leafRows(source, pageSize.value_or(0), wanted, roots, orders)) {
        // Named, not bound: clang 14's lambdas take no structured binding.
        const std::string& name = read.first;
        const auto& rows = read.second;
        auto table = std::find_if(wanted.begin(), wanted.end(), [&](const auto& t) { return t.name == name; });
        fuzzCheck(table != wanted.end() && !table->columns.empty(), "rows are read for a table of the model");
        for (const auto& row : rows) {
            fuzzCheck(row.values.size() == table->columns.size()
                    && (!row.values.front() || row.values.front()->kind == StorePages::StoredValue::Kind::Null),
                "a row read from a leaf has its table's columns, its key's place null");
        }
    }
    // Each leaf of a tree is read once, however its interior pages point (back up, or at each
    // other): no more rows than its leaves' cell pointers, two bytes each, could give.
    for (const auto& found : roots) {
        size_t rows = 0;
        StorePages::treeRows(
            source, pageSize.value_or(0), found.second, [&](const StorePages::ScannedRow&) { ++rows; });
        fuzzCheck(rows <= file.size() / 2, "a tree's rows are read from each of its leaves once");
    }
    auto copy = StorePages::withEmptySchema(source, pageSize.value_or(0));
    fuzzCheck(copy.has_value() == pageSize.has_value(), "a copy is made whenever a page size fits");
    if (copy) {
        fuzzCheck(copy->length >= *pageSize && copy->length % *pageSize == 0 && copy->length <= file.size()
                && copy->firstPage.size() == *pageSize,
            "the copy is of whole pages, no more than the file");
        readRows(copy->firstPage + file.substr(*pageSize, size_t(copy->length) - *pageSize), wanted, roots, orders);
    }
    return 0;
}
