#include "coredata/StorePages.h"

#include "coredata/StoreBlocks.h"
#include "coredata/StorePageReader.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>
#include <strings.h>
#include <utility>

namespace StorePages {
namespace {

// The rows of a table tree's first leaf, in key order, whose rows all read, each as its values'
// serial types: where the first leaf is damaged, the next tells the tree's shape, as SQLite's own
// recovery reads on past a page that does not read.
std::optional<std::vector<std::vector<uint64_t>>> rowsOf(const Pages& pages, uint32_t root)
{
    std::vector<uint32_t> next { root };
    std::set<uint32_t> seen;
    while (!next.empty()) {
        uint32_t page = next.back();
        next.pop_back();
        if (!seen.insert(page).second)
            continue;
        if (pages.type(page) == kInteriorTable) {
            auto children = pages.children(page);
            next.insert(next.end(), children.rbegin(), children.rend());
            continue;
        }
        if (pages.type(page) != kLeafTable)
            continue;
        std::vector<std::vector<uint64_t>> rows;
        bool whole = true;
        for (size_t cell : pages.cells(page)) {
            auto record = pages.record(page, cell);
            if (!record) {
                whole = false;
                break;
            }
            rows.push_back(std::move(record->types));
        }
        if (whole)
            return rows;
    }
    return std::nullopt;
}

// The most columns a table is taken to have been given since its rows were saved.
constexpr size_t kMostAdded = 3;

// The definition's own order of `columns` columns.
std::vector<size_t> identity(size_t columns)
{
    std::vector<size_t> order(columns);
    for (size_t i = 0; i < columns; ++i)
        order[i] = i;
    return order;
}

// The orders in which a table migrated from an older layout may hold its definition's columns:
// the key first, then the columns the older layout had, then those added since (one to three),
// each group in the definition's order. Each order gives, for each place, the definition's column.
// `visit` is called with each order that moves a column (added ones that end the definition move
// none) and the number of columns it takes as added, built from the added columns directly: there
// are fewer than columns^3 / 6 of them, where a walk through every subset of the columns would
// take 2^columns steps. Stops when `visit` answers false.
template <typename Visit> void forEachMigratedOrder(size_t columns, Visit&& visit)
{
    std::vector<size_t> added, order;
    auto offer = [&] {
        if (added.front() == columns - added.size())
            return true; // the last columns, in their places already
        order.assign(1, 0);
        for (size_t column = 1, next = 0; column < columns; ++column) {
            if (next < added.size() && added[next] == column)
                ++next;
            else
                order.push_back(column);
        }
        order.insert(order.end(), added.begin(), added.end());
        return visit(std::as_const(order), added.size());
    };
    for (size_t a = 1; a < columns; ++a) {
        added = { a };
        if (!offer())
            return;
        for (size_t b = a + 1; b < columns; ++b) {
            added = { a, b };
            if (!offer())
                return;
            for (size_t c = b + 1; c < columns; ++c) {
                added = { a, b, c };
                if (!offer())
                    return;
            }
        }
    }
}

constexpr uint64_t kNowhere = UINT64_MAX;

// Where `text` first starts in the source's bytes at `from` or past it; kNowhere when nowhere. The
// bytes are read a block at a time, each with the text's length less one of the next, so that a
// text across the border between two is found.
uint64_t find(const Source& source, std::string_view text, uint64_t from)
{
    const uint64_t size = source.size();
    if (text.empty() || text.size() > size)
        return kNowhere;
    std::string window;
    for (uint64_t at = from; at + text.size() <= size; at += Blocks::kBlock) {
        window.resize(size_t(std::min<uint64_t>(Blocks::kBlock + text.size() - 1, size - at)));
        if (!source.read(at, window.size(), reinterpret_cast<uint8_t*>(window.data())))
            std::fill(window.begin(), window.end(), '\0');
        const size_t found = window.find(text);
        if (found != std::string::npos)
            return at + found;
    }
    return kNowhere;
}

// The order of the table's columns its definition in the file gives, as the store writes it (the
// name of the table and of each column in double quotes) and SQLite keeps it (columns added later
// written in before the closing parenthesis): found by the table's name anywhere in the file, so
// that it reads when its page does not. nullopt when no such text names all of the table's
// columns, each once, or texts give different orders.
std::optional<std::vector<size_t>> definedOrder(const Source& source, const WantedTable& table)
{
    const Blocks file(source);
    const uint64_t size = file.size();
    auto quotedName = [](const std::string& name) {
        std::string out = "\"";
        for (char c : name)
            out += c == '"' ? std::string("\"\"") : std::string(1, c);
        return out + "\"";
    };
    const std::string opening = "CREATE TABLE " + quotedName(table.name) + " (";
    std::optional<std::vector<size_t>> found;
    for (uint64_t at = find(source, opening, 0); at != kNowhere; at = find(source, opening, at + 1)) {
        std::vector<size_t> order;
        uint64_t p = at + opening.size();
        bool whole = false;
        // Each column's definition: its quoted name first, up to the next comma outside quotes
        // and parentheses, or the closing parenthesis.
        while (!whole && p < size && char(file.byte(p)) == '"') {
            std::string name;
            for (++p; p < size && (char(file.byte(p)) != '"' || (p + 1 < size && char(file.byte(p + 1)) == '"')); ++p) {
                if (char(file.byte(p)) == '"')
                    ++p; // a doubled quote
                name += char(file.byte(p));
            }
            auto named = std::find_if(table.names.begin(), table.names.end(),
                [&](const std::string& n) { return strcasecmp(n.c_str(), name.c_str()) == 0; });
            if (named == table.names.end())
                break;
            order.push_back(size_t(named - table.names.begin()));
            int depth = 0;
            char quote = 0;
            for (++p; p < size; ++p) {
                char c = char(file.byte(p));
                if (quote)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '(')
                    ++depth;
                else if (c == ')' && depth > 0)
                    --depth;
                else if (c == ')' || (c == ',' && depth == 0))
                    break;
            }
            if (p >= size)
                break;
            whole = char(file.byte(p)) == ')';
            for (++p; !whole && p < size && char(file.byte(p)) == ' ';)
                ++p;
        }
        std::vector<size_t> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        if (!whole || sorted != identity(table.names.size()) || table.names.size() != table.columns.size())
            continue;
        if (found && *found != order)
            return std::nullopt;
        found = order;
    }
    return found;
}

size_t mostColumns(const std::vector<std::vector<uint64_t>>& rows)
{
    size_t most = 0;
    for (const auto& row : rows)
        most = std::max(most, row.size());
    return most;
}

} // namespace

std::map<std::string, uint32_t> findRoots(const Source& file, size_t pageSize, const std::vector<WantedTable>& wanted,
    std::map<std::string, std::vector<size_t>>* orders)
{
    std::map<std::string, uint32_t> found;
    if (!isPageSize(pageSize))
        return found;
    Pages pages(file, pageSize);
    const std::set<uint32_t> free = freePagesOf(pages, wanted);
    // A page an interior table page points to is not the root of a tree.
    std::set<uint32_t> childPages;
    for (uint32_t page = 1; page <= pages.count(); ++page) {
        if (pages.type(page) != kInteriorTable || free.count(page))
            continue;
        for (uint32_t child : pages.children(page))
            childPages.insert(child);
    }
    // Each tree's rows are read once, however many tables and orders they are matched against.
    std::map<uint32_t, std::optional<std::vector<std::vector<uint64_t>>>> rowsRead;
    auto fits = [&](uint32_t root, const WantedTable& table, bool exactly, const std::vector<size_t>& order = {},
                    size_t lacking = 0) {
        uint8_t kind = pages.type(root);
        if (root < 2 || (kind != kInteriorTable && kind != kLeafTable) || childPages.count(root) || free.count(root))
            return false;
        if (table.columns.empty())
            return !exactly;
        auto read = rowsRead.find(root);
        if (read == rowsRead.end())
            read = rowsRead.emplace(root, rowsOf(pages, root)).first;
        const auto& rows = read->second;
        // Found by its name, a tree whose first leaf cannot be read is still the table's: the
        // rows on its other leaves are read.
        if (!rows)
            return !exactly && kind == kInteriorTable;
        // Found by its name, an empty table or one whose older rows lack the later columns
        // fits; found by its rows alone, only rows of the definition's columns, each value of its
        // column's type, do: some row with all of them, or, when `lacking` columns may have been
        // added last since the rows were saved, all of them but those.
        Types types = exactly ? Types::Checked : Types::Unchecked;
        if (!std::all_of(
                rows->begin(), rows->end(), [&](const auto& row) { return isRowOf(row, table, types, order); }))
            return false;
        return !exactly || (!rows->empty() && mostColumns(*rows) + lacking >= table.columns.size());
    };

    // A table migrated from an older layout holds the columns added since last: a tree whose rows
    // fit no order but one such is the table's in that order. Rows saved before the columns were
    // added lack them (and read them as their defaults), so rows without a full row among them
    // may fit the definition's order with its last columns added as well as an order that moves
    // others: the order the table's definition in the file gives, where it reads and the rows fit
    // it, tells which; else the one order of the model's history (the table's `layouts`) they
    // fit. Rows that fit several orders otherwise (all their values null, say) tell none, and the
    // tree is not taken in any.
    std::map<std::string, std::optional<std::vector<size_t>>> definedOrders;
    auto definedOrderOf = [&](const WantedTable& table) -> const std::optional<std::vector<size_t>>& {
        auto defined = definedOrders.find(table.name);
        if (defined == definedOrders.end())
            defined = definedOrders.emplace(table.name, definedOrder(file, table)).first;
        return defined->second;
    };
    auto orderOfRows = [&](uint32_t page, const WantedTable& table) -> std::optional<std::vector<size_t>> {
        if (fits(page, table, true))
            return std::vector<size_t>();
        // Found by its rows alone, a tree's first leaf must read.
        if (!fits(page, table, false) || !rowsRead[page])
            return std::nullopt;
        const size_t columns = table.columns.size();
        const size_t lackable = std::min(kMostAdded, columns - 1);
        auto asFound
            = [&](std::vector<size_t> order) { return order == identity(columns) ? std::vector<size_t>() : order; };
        if (!table.names.empty()) {
            const auto& defined = definedOrderOf(table);
            if (defined && fits(page, table, true, *defined, lackable))
                return asFound(*defined);
        }
        // Orders that differ only in the places of columns no row holds read the rows alike.
        const size_t held = mostColumns(*rowsRead[page]);
        std::vector<std::vector<size_t>> fitting;
        auto offer = [&](const std::vector<size_t>& order) {
            std::vector<size_t> places(order.empty() ? identity(columns) : order);
            for (const auto& other : fitting) {
                if (std::equal(other.begin(), other.begin() + long(held), places.begin()))
                    return;
            }
            fitting.push_back(std::move(places));
        };
        // Of the orders the model's history gives, the one the rows fit; rows that fit none came
        // by another way, and any order that fits them is looked for.
        for (const auto& [places, added] : table.layouts) {
            if (places.size() == columns && fits(page, table, true, places, added))
                offer(places);
        }
        if (fitting.size() == 1)
            return asFound(fitting.front());
        fitting.clear();
        if (fits(page, table, true, {}, lackable))
            offer({});
        forEachMigratedOrder(columns, [&](const std::vector<size_t>& order, size_t added) {
            if (fits(page, table, true, order, added))
                offer(order);
            return fitting.size() < 2;
        });
        if (fitting.size() != 1)
            return std::nullopt;
        return asFound(fitting.front());
    };
    // By name: the root each table's entries give. A root two tables' entries give (one of
    // them damaged into the other's) goes to the one whose rows have its columns exactly.
    std::vector<Entry> entries = schemaEntries(pages, free);
    std::map<uint32_t, std::vector<const WantedTable*>> claimants;
    for (const auto& table : wanted) {
        for (bool live : { true, false }) {
            std::set<uint32_t> roots;
            for (const auto& entry : entries) {
                if (entry.table && entry.live == live && strcasecmp(entry.name.c_str(), table.name.c_str()) == 0
                    && fits(entry.root, table, false))
                    roots.insert(entry.root);
            }
            if (roots.size() == 1)
                claimants[*roots.begin()].push_back(&table);
            if (!roots.empty())
                break;
        }
    }
    std::set<uint32_t> taken;
    for (const auto& [root, tables] : claimants) {
        const WantedTable* owner = tables.size() == 1 ? tables.front() : nullptr;
        if (!owner) {
            auto rows = rowsOf(pages, root);
            size_t exact = 0;
            for (const auto* table : tables) {
                if (rows && mostColumns(*rows) == table->columns.size()) {
                    owner = table;
                    ++exact;
                }
            }
            if (exact != 1)
                owner = nullptr;
        }
        if (owner) {
            found[owner->name] = root;
            taken.insert(root);
            // A table migrated from an older layout holds its columns in the order its
            // definition's text gives.
            auto defined = orders && !owner->names.empty() ? definedOrderOf(*owner) : std::nullopt;
            // Where that text does not read, the order its rows fit alone, as for a table found
            // by its rows.
            if (orders && !owner->names.empty() && !defined)
                defined = orderOfRows(root, *owner);
            if (defined && !defined->empty() && *defined != identity(owner->columns.size()))
                (*orders)[owner->name] = *defined;
        }
    }

    // The tables of the model not found by name: the trees no table found by name holds, each
    // given to the one table its rows fit. A tree whose schema entry reads under another name
    // may be one whose name was damaged: a table's rows must fit its definition exactly to be
    // found this way, and the store's file has no tables but its own.
    std::set<uint32_t> claimed = pages.tree(1);
    for (uint32_t root : taken) {
        auto tree = pages.tree(root);
        claimed.insert(tree.begin(), tree.end());
    }
    std::vector<uint32_t> unclaimed;
    for (uint32_t page = 2; page <= pages.count(); ++page) {
        uint8_t kind = pages.type(page);
        if ((kind == kInteriorTable || kind == kLeafTable) && !claimed.count(page) && !childPages.count(page)
            && !free.count(page))
            unclaimed.push_back(page);
    }
    std::map<std::string, std::vector<std::pair<uint32_t, std::vector<size_t>>>> candidates;
    std::map<uint32_t, size_t> suitors;
    for (const auto& table : wanted) {
        if (found.count(table.name) || table.columns.empty())
            continue;
        for (uint32_t page : unclaimed) {
            if (auto order = orderOfRows(page, table)) {
                candidates[table.name].push_back({ page, std::move(*order) });
                ++suitors[page];
            }
        }
    }
    for (const auto& [name, pagesFound] : candidates) {
        if (pagesFound.size() != 1 || suitors[pagesFound.front().first] != 1)
            continue;
        found[name] = pagesFound.front().first;
        if (orders && !pagesFound.front().second.empty())
            (*orders)[name] = pagesFound.front().second;
    }
    return found;
}

std::optional<EmptySchema> withEmptySchema(const Source& file, size_t pageSize)
{
    if (!isPageSize(pageSize) || file.size() < pageSize)
        return std::nullopt;
    const uint64_t pages = file.size() / pageSize;
    EmptySchema copy { std::string(pageSize, '\0'), pages * pageSize };
    auto* header = reinterpret_cast<uint8_t*>(copy.firstPage.data());
    if (!file.read(0, copy.firstPage.size(), header))
        return std::nullopt;
    std::memcpy(header, kMagic, sizeof kMagic);
    header[16] = uint8_t(pageSize == 65536 ? 0 : pageSize >> 8);
    header[17] = uint8_t(pageSize == 65536 ? 1 : 0);
    header[18] = 1; // rollback journal, not the write-ahead log: the copy's writes are held in memory
    header[19] = 1;
    header[20] = 0; // no space reserved at the end of each page: the store's files never have any
    header[21] = 64;
    header[22] = 32;
    header[23] = 32;
    auto put = [&](size_t at, uint32_t value) {
        for (int i = 3; i >= 0; --i, value >>= 8)
            header[at + size_t(i)] = uint8_t(value);
    };
    put(24, 1); // the change counter, equal to the one the page count is valid for
    put(28, uint32_t(pages));
    put(32, 0); // no free pages: new pages go past the end, never over the file's own
    put(36, 0);
    put(44, 4); // schema format
    put(52, 0); // no pointer map
    put(64, 0);
    put(92, 1);
    put(56, 1); // UTF-8: the store's files are never written in another encoding
    // Page 1 becomes an empty table leaf: the schema, with no entry yet.
    uint8_t* page = header + kFileHeader;
    std::memset(page, 0, pageSize - kFileHeader);
    page[0] = kLeafTable;
    page[5] = uint8_t((pageSize >> 8) & 0xFF); // the cell area starts at the page's end
    page[6] = uint8_t(pageSize & 0xFF);
    return copy;
}

} // namespace StorePages
