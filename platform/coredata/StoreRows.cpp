#include "coredata/StorePages.h"

#include "coredata/StorePageReader.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

// Reading rows from a damaged file's pages: from the cells of its damaged leaves, and through a
// table's tree.
namespace StorePages {
namespace {

// A record's value of serial type `type` whose bytes are `bytes`, as SQLite reads it.
StoredValue decodedValue(uint64_t type, std::string_view bytes)
{
    using Kind = StoredValue::Kind;
    StoredValue value;
    const auto* at = reinterpret_cast<const uint8_t*>(bytes.data());
    if (type >= 1 && type <= 6) {
        uint64_t raw = bigEndian(at, bytes.size());
        size_t bits = 8 * bytes.size();
        if (bits < 64 && (raw >> (bits - 1)) & 1)
            raw |= ~uint64_t(0) << bits; // negative: its sign extended
        value.kind = Kind::Integer;
        value.integer = int64_t(raw);
    } else if (type == 7) {
        uint64_t raw = bigEndian(at, 8);
        double real = 0;
        std::memcpy(&real, &raw, sizeof real);
        value.kind = Kind::Real;
        value.real = real;
    } else if (type == 8 || type == 9) {
        value.kind = Kind::Integer;
        value.integer = type == 9 ? 1 : 0;
    } else if (type >= 12) {
        value.kind = type % 2 ? Kind::Text : Kind::Blob;
        value.bytes = std::string(bytes);
    }
    return value;
}

// The values of the record a cell of `page` holds, in the record's order, read from its whole
// payload: nullopt when a record that runs on to overflow pages cannot be read to its end.
std::optional<std::vector<StoredValue>> cellValues(const Pages& pages, uint32_t page, const Pages::Cell& cell)
{
    auto payload = pages.wholePayload(page, cell);
    if (!payload)
        return std::nullopt;
    Pages::Record record = cell.record;
    record.values = reinterpret_cast<const uint8_t*>(payload->data()) + (cell.record.values - cell.payload);
    record.end = reinterpret_cast<const uint8_t*>(payload->data()) + payload->size();
    auto bytes = record.valueBytes();
    if (!bytes)
        return std::nullopt;
    std::vector<StoredValue> values;
    for (size_t i = 0; i < record.types.size(); ++i)
        values.push_back(decodedValue(record.types[i], (*bytes)[i]));
    return values;
}

} // namespace

std::map<std::string, std::vector<ScannedRow>> leafRows(const Source& file, size_t pageSize,
    const std::vector<WantedTable>& wanted, const std::map<std::string, uint32_t>& roots,
    const std::map<std::string, std::vector<size_t>>& orders, Unowned unowned)
{
    std::map<std::string, std::vector<ScannedRow>> found;
    if (!isPageSize(pageSize))
        return found;
    Pages pages(file, pageSize);
    const std::set<uint32_t> free = freePagesOf(pages, wanted);
    auto orderOf = [&](const WantedTable& table) {
        auto order = orders.find(table.name);
        return order == orders.end() ? std::vector<size_t>() : order->second;
    };
    // A page is damaged when its kind is none of a b-tree page's, or, a table leaf, it does not
    // parse or its cell area holds a cell of the rows wanted that its pointer array does not name
    // (its count of cells lowered, say). Only such pages are walked: SQLite reads the others.
    auto damagedCells = [&](uint32_t page, const auto& accept) {
        std::vector<Pages::Cell> cells;
        uint8_t kind = pages.type(page);
        if (isTreePage(kind) && kind != kLeafTable)
            return cells;
        cells = pages.walkedCells(page, accept);
        if (kind == kLeafTable && pages.parses(page)) {
            auto pointed = pages.cells(page);
            bool allPointed = std::all_of(cells.begin(), cells.end(), [&](const Pages::Cell& cell) {
                return std::find(pointed.begin(), pointed.end(), cell.offset) != pointed.end();
            });
            if (allPointed)
                cells.clear();
        }
        return cells;
    };
    // The row a cell holds, its values at the places of the table's columns: nullopt when a
    // record that runs on to overflow pages cannot be read to its end.
    auto rowOf = [&](uint32_t page, const Pages::Cell& cell, const WantedTable& table) -> std::optional<ScannedRow> {
        auto values = cellValues(pages, page, cell);
        if (!values)
            return std::nullopt;
        ScannedRow row;
        row.key = cell.key;
        row.values.resize(table.columns.size());
        std::vector<size_t> order = orderOf(table);
        for (size_t i = 0; i < values->size() && i < row.values.size(); ++i)
            row.values[order.empty() ? i : order[i]] = std::move((*values)[i]);
        return row;
    };

    // The leaves of each table found, and the pages every table found holds.
    std::set<uint32_t> owned = pages.tree(1);
    for (const auto& table : wanted) {
        auto root = roots.find(table.name);
        if (root == roots.end() || table.columns.empty())
            continue;
        const auto leaves = leavesOf(pages, root->second);
        owned.insert(leaves.begin(), leaves.end());
        auto tree = pages.tree(root->second);
        owned.insert(tree.begin(), tree.end());
        const std::vector<size_t> order = orderOf(table);
        auto ofTable
            = [&](const Pages::Cell& cell) { return isRowOf(cell.record.types, table, Types::Checked, order); };
        for (uint32_t page : leaves) {
            if (free.count(page))
                continue;
            for (const auto& cell : damagedCells(page, ofTable)) {
                if (auto row = rowOf(page, cell, table))
                    found[table.name].push_back(std::move(*row));
            }
        }
    }
    for (const auto& [name, root] : roots) {
        auto tree = pages.tree(root);
        owned.insert(tree.begin(), tree.end());
    }
    // A damaged page no table found holds (or, with Unowned::All, any table leaf such): each row
    // goes to the one table of the model whose columns it has exactly, in their order.
    auto tablesOf = [&](const Pages::Cell& cell) {
        std::vector<const WantedTable*> tables;
        for (const auto& table : wanted) {
            if (!table.columns.empty() && cell.record.types.size() == table.columns.size()
                && isRowOf(cell.record.types, table, Types::Checked, orderOf(table)))
                tables.push_back(&table);
        }
        return tables;
    };
    for (uint32_t page = 2; page <= pages.count(); ++page) {
        if (owned.count(page) || free.count(page))
            continue;
        auto ofOneTable = [&](const Pages::Cell& cell) { return tablesOf(cell).size() == 1; };
        auto cells = damagedCells(page, ofOneTable);
        if (cells.empty() && unowned == Unowned::All && pages.type(page) == kLeafTable && pages.parses(page))
            cells = pages.walkedCells(page, ofOneTable);
        for (const auto& cell : cells) {
            const WantedTable& table = *tablesOf(cell).front();
            if (auto row = rowOf(page, cell, table))
                found[table.name].push_back(std::move(*row));
        }
    }
    return found;
}

void treeRows(const Source& file, size_t pageSize, uint32_t root, const std::function<void(const ScannedRow&)>& visit)
{
    if (!isPageSize(pageSize))
        return;
    Pages pages(file, pageSize);
    for (uint32_t page : leavesOf(pages, root)) {
        if (pages.type(page) != kLeafTable)
            continue;
        for (size_t offset : pages.cells(page)) {
            auto cell = pages.wholeCell(page, offset);
            auto values = cell ? cellValues(pages, page, *cell) : std::nullopt;
            if (!values)
                continue;
            ScannedRow row;
            row.key = cell->key;
            for (auto& value : *values)
                row.values.emplace_back(std::move(value));
            visit(row);
        }
    }
}

} // namespace StorePages
