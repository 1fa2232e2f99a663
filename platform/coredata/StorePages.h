#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Reads a damaged store file's pages as SQLite lays them out, for the recovery (StoreRecovery),
// where SQLite itself can no longer find a table: its schema entry unreadable (a cell pointer, a
// record header or a page header of the schema damaged, the page cut off), its root page number
// wrong, or the file's header no longer that of a database. Works on the bytes alone and writes
// nothing. Any thread; holds no state.
namespace StorePages {

// A table the recovery looks for: its name, and for a table of the model the number of columns
// its definition makes (the key first, which a row stores as null): a tree whose rows have
// another shape is not taken for it. Zero for the store's own tables, whose rows are not checked.
struct WantedTable {
    std::string name;
    size_t columns { 0 };
};

// The root page of each wanted table that is found: by the schema entry of its name (the
// schema's own pages first, then any other page that holds such an entry) when that page is the
// root of a table tree of the right shape, else, for a table of the model, by the one tree of
// its shape no other table claims. A tree that fits more than one table is given to none.
std::map<std::string, uint32_t> findRoots(const std::string& file, const std::vector<WantedTable>& wanted);

// A copy of the file with a sound header (magic, page size, formats; no free-page list) and an
// empty schema on page 1, cut to whole pages: SQLite opens it, and the tables written into its
// schema read the file's pages as they are (new schema pages are added past the end). nullopt
// when no page size fits the file.
std::optional<std::string> withEmptySchema(const std::string& file);

} // namespace StorePages
