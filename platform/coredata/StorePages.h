#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Reads a damaged store file's pages as SQLite lays them out, for the recovery (StoreRecovery),
// where SQLite itself can no longer find a table: its schema entry unreadable (a cell pointer, a
// record header or a page header of the schema damaged, the page cut off), its root page number
// wrong, or the file's header no longer that of a database. Works on the bytes alone and writes
// nothing, reading them a piece at a time as it needs them (a few MiB held at most, however long
// the file). Any thread; holds no state.
namespace StorePages {

// The bytes the reader reads: a file's, or bytes in memory. Read from any thread; asked only
// for bytes within size().
class Source {
public:
    virtual ~Source() = default;
    virtual uint64_t size() const = 0;
    // Reads the `size` bytes at `offset` into `into`: false when they do not read.
    virtual bool read(uint64_t offset, size_t size, uint8_t* into) const = 0;
};

// Bytes in memory, which must outlive it.
class Bytes final : public Source {
public:
    explicit Bytes(std::string_view bytes)
        : m_bytes(bytes)
    {
    }
    uint64_t size() const override { return m_bytes.size(); }
    bool read(uint64_t offset, size_t size, uint8_t* into) const override;

private:
    std::string_view m_bytes;
};

// What a column of a table of the model holds, as its declared type makes SQLite store it: a
// null in any; an integer column integers; a real column reals, or integers for reals without a
// fraction; a text column texts; any other column anything.
enum class Column { Integer, Real, Text, Any };

// A table the recovery looks for: its name, and for a table of the model the columns its
// definition makes, the key first (which a row stores as null): a tree whose rows have more
// columns, or values of other types, is not taken for it. Empty for the store's own tables,
// whose rows are not checked. `names`, when given, names the columns, in the same order: the
// table's definition in the file then tells the order of a migrated table's columns where its
// rows alone cannot.
struct WantedTable {
    std::string name;
    std::vector<Column> columns;
    std::vector<std::string> names {};
    // The orders the file may hold the columns in, where the model's history tells them: for each,
    // the definition's column at each place of a row, and how many columns ending it rows saved
    // before a migration lack. Where the rows fit several orders and the definition's text does
    // not read, the one of these they fit tells which.
    std::vector<std::pair<std::vector<size_t>, size_t>> layouts {};
};

// The root page of each wanted table that is found: by the schema entry of its name (the
// schema's own pages first, then any other page that holds such an entry) when that page is the
// root of a table tree of the right shape, else, for a table of the model, by the one tree of
// its shape no other table claims. A tree that fits more than one table is given to none. Pages
// on the file's free list are no table's, but for a root a schema entry of a wanted table names (a
// store never drops a table, so a free-list entry naming one was damaged). The page size is the header's, unless that
// is invalid or fewer pages parse at it than at another size. A table found by its rows alone may hold its columns in
// another order than its definition's, as one migrated from an older layout does (the columns added since last, which
// rows saved before lack): `orders`, when given, receives for each such table (or one found by name whose definition's
// text gives such an order) the definition's column at each place of its rows. `pageSize` is the one pageSize() gives
// the file, which the caller works out once, as each of the functions here that takes it reads the pages at it.
std::map<std::string, uint32_t> findRoots(const Source& file, size_t pageSize, const std::vector<WantedTable>& wanted,
    std::map<std::string, std::vector<size_t>>* orders = nullptr);

// The page size the file's pages are read at (as above); nullopt when no page size fits the file.
// Working it out reads the whole file at every page size.
std::optional<size_t> pageSize(const Source& file);

// How many times, in this process, a page size was worked out from a file's pages (each reads the
// whole file at every page size): a recovery does it once per file it reads. Any thread.
uint64_t pageSizesWorkedOut();

// What makes a copy of the file with a sound header (magic, page size, formats; no free-page
// list) and an empty schema on page 1, cut to whole pages: SQLite opens it, and the tables
// written into its schema read the file's pages as they are (new schema pages are added past the
// end). The copy is the file's bytes up to `length`, `firstPage` in place of its first page.
// nullopt when `pageSize` is none or the file is shorter than a page.
struct EmptySchema {
    std::string firstPage;
    uint64_t length { 0 };
};
std::optional<EmptySchema> withEmptySchema(const Source& file, size_t pageSize);

// A value of a row read from a page's bytes, as its record stores it.
struct StoredValue {
    enum class Kind { Null, Integer, Real, Text, Blob };
    Kind kind { Kind::Null };
    int64_t integer { 0 };
    double real { 0 };
    std::string bytes {}; // a text's or a blob's
};

// A row read from a leaf's cells: its key (the cell's row id) and its values at the places of the
// definition's columns, the key's (null) first; a column the row lacks (one added to its table
// since the row was saved) is nullopt.
struct ScannedRow {
    int64_t key { 0 };
    std::vector<std::optional<StoredValue>> values;
};

// The rows, by table, on the damaged leaves of the file: read from the leaves' cells rather than
// through the b-tree, so that a leaf whose header or pointer array is damaged (its kind, its count
// of cells, a cell pointer) still gives its rows. A leaf is damaged when its kind is none of a
// b-tree page's, it does not parse, or its cell area holds a cell its pointer array does not name.
// Its cell area is walked, and what reads there as a whole cell (its payload's size exactly its
// record's) whose record is a row of the table (a null key, each value of its column's type, in
// the order `orders` gives) is taken; cells on the page's chain of free blocks were deleted and
// are not read. The leaves of each table found (`roots`, as findRoots gives them) give rows of that
// table; a damaged page below no table found (the one leaf of a table, its root, found by nothing)
// gives each row to the one table whose columns it has exactly. Pages on the free list are no
// table's. A row whose record runs on to overflow pages is read whole through their chain (followed
// as far as the record's size needs, each page once); one whose chain does not read to the
// record's end is not read.
// With `Unowned::All`, a sound leaf no table found holds is read too: a save stopped part way may
// have written leaves, on pages it added among them, before the interior page that leads to them.
enum class Unowned { Damaged, All };
std::map<std::string, std::vector<ScannedRow>> leafRows(const Source& file, size_t pageSize,
    const std::vector<WantedTable>& wanted, const std::map<std::string, uint32_t>& roots,
    const std::map<std::string, std::vector<size_t>>& orders, Unowned unowned = Unowned::Damaged);

// The rows of the table whose tree has its root at `root`, read through its interior pages (each
// page once) as SQLite reads them, a record that runs on to overflow pages through its chain:
// each row's key and its values as its record stores them, in the record's order (the order of
// the columns in the table's definition; a column added since the row was saved is absent). A
// value SQLite reads otherwise than its record holds it (a NaN, which SQLite reads as null) shows
// here as stored. A page or a record that does not read is passed over. Each row is given to
// `visit` as it is read, none kept.
void treeRows(const Source& file, size_t pageSize, uint32_t root, const std::function<void(const ScannedRow&)>& visit);

} // namespace StorePages
