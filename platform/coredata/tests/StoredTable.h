#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

// Where a store file keeps one table, as the file's schema says: the text of the table's
// definition and its first page. Tests that damage one or the other find them here.
struct StoredTable {
    std::string definition;
    int64_t rootPage { 0 };
    int64_t pageSize { 0 };

    // The offset of the table's first page in the file.
    size_t firstPageOffset() const { return static_cast<size_t>((rootPage - 1) * pageSize); }
};

// The table named `name` in the store at `path`, or nothing when the file cannot be read or has
// no such table.
inline std::optional<StoredTable> storedTable(const std::string& path, const std::string& name)
{
    sqlite3* db = nullptr;
    std::optional<StoredTable> table;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db,
                "SELECT sql, rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_schema "
                "WHERE name = ?",
                -1, &s, nullptr)
            == SQLITE_OK) {
            sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0)) {
                table = StoredTable { reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                    sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2) };
            }
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return table;
}
