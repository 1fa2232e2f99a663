#include "coredata/StorePageReader.h"

#include <atomic>
#include <cstring>
#include <strings.h>

namespace StorePages {
namespace {

// How many of the file's pages parse as b-tree pages at the page size `size`.
size_t parsingPages(const Source& file, size_t size)
{
    Pages pages(file, size);
    size_t parsing = 0;
    for (uint32_t page = 1; page <= pages.count(); ++page)
        parsing += pages.parses(page) ? 1 : 0;
    return parsing;
}

// The page size the file's header gives, unless that is invalid or more pages parse at another
// size; then the size at which most pages parse (the smallest of those that tie: at twice the
// true size every other page still parses, at smaller ones a page's cells lie past its end).
std::atomic<uint64_t> s_pageSizesWorkedOut { 0 };

std::optional<size_t> pageSizeOf(const Source& file)
{
    ++s_pageSizesWorkedOut;
    std::optional<size_t> header;
    uint8_t field[2];
    if (file.size() >= kFileHeader && file.read(16, sizeof field, field)) {
        size_t size = size_t(bigEndian(field, 2));
        if (size == 1)
            size = 65536;
        if (isPageSize(size) && file.size() >= size)
            header = size;
    }
    std::optional<size_t> best;
    size_t most = 0;
    for (size_t size = 512; size <= 65536 && size <= file.size(); size *= 2) {
        size_t parsing = parsingPages(file, size);
        if (parsing > most) {
            most = parsing;
            best = size;
        }
    }
    if (header && (!best || parsingPages(file, *header) >= most))
        return header;
    return best;
}

// Whether a value of serial type `type` is one SQLite stores in a column of kind `column`.
bool holds(Column column, uint64_t type)
{
    if (type == 0 || column == Column::Any)
        return true;
    switch (column) {
    case Column::Integer:
        return type <= 6 || type == 8 || type == 9;
    case Column::Real:
        return type <= 9; // a real without a fraction is stored as an integer
    case Column::Text:
        return type >= 13 && type % 2 == 1;
    case Column::Any:
        break;
    }
    return true;
}

// The schema entry a record holds, if it reads as one: five values, the first "table" or "index".
std::optional<Entry> entryOf(const Pages::Record& record)
{
    if (record.types.size() != 5)
        return std::nullopt;
    const auto& types = record.types;
    auto isText = [](uint64_t type) { return type >= 13 && type % 2 == 1; };
    if (!isText(types[0]) || !isText(types[1]) || types[3] < 1 || types[3] > 6)
        return std::nullopt;
    auto values = record.valueBytes();
    if (!values)
        return std::nullopt;
    std::string_view kind = (*values)[0];
    if (kind != "table" && kind != "index")
        return std::nullopt;
    uint64_t root = bigEndian(reinterpret_cast<const uint8_t*>((*values)[3].data()), (*values)[3].size());
    if (root > UINT32_MAX)
        return std::nullopt;
    Entry entry;
    entry.name = std::string((*values)[1]);
    entry.root = uint32_t(root);
    entry.table = kind == "table";
    return entry;
}

} // namespace

bool isRowOf(const std::vector<uint64_t>& row, const WantedTable& table, Types types, const std::vector<size_t>& order)
{
    if (row.empty() || row.front() != 0 || row.size() > table.columns.size())
        return false;
    for (size_t i = 1; i < row.size() && types == Types::Checked; ++i) {
        if (!holds(table.columns[order.empty() ? i : order[i]], row[i]))
            return false;
    }
    return true;
}

std::vector<Entry> schemaEntries(const Pages& pages, const std::set<uint32_t>& free)
{
    std::set<uint32_t> live = pages.tree(1);
    std::vector<Entry> entries;
    for (uint32_t page = 1; page <= pages.count(); ++page) {
        if (pages.type(page) != kLeafTable || free.count(page))
            continue;
        // The schema's own pages are read past their count of cells, which damage may have
        // lowered: an entry read there is checked as any other.
        for (size_t cell : live.count(page) ? pages.pointedCells(page) : pages.cells(page)) {
            auto record = pages.record(page, cell);
            auto entry = record ? entryOf(*record) : std::nullopt;
            if (!entry)
                continue;
            entry->live = live.count(page) > 0;
            entries.push_back(*entry);
        }
    }
    // Page 1 is always the schema's root: when its header no longer reads as a b-tree page's (its
    // kind damaged), the entries of a schema of one page are found by walking its cells.
    if (pages.count() >= 1 && !isTreePage(pages.type(1))) {
        auto walked = pages.walkedCells(1, [](const Pages::Cell& cell) { return entryOf(cell.record).has_value(); });
        for (const auto& cell : walked) {
            auto entry = entryOf(cell.record);
            entry->live = true;
            entries.push_back(*entry);
        }
    }
    return entries;
}

std::set<uint32_t> freePagesOf(const Pages& pages, const std::vector<WantedTable>& wanted)
{
    std::set<uint32_t> free = pages.freePages();
    if (free.empty())
        return free;
    for (const auto& entry : schemaEntries(pages, free)) {
        bool isWanted = std::any_of(wanted.begin(), wanted.end(),
            [&](const auto& table) { return strcasecmp(entry.name.c_str(), table.name.c_str()) == 0; });
        if (entry.table && isWanted)
            free.erase(entry.root);
    }
    return free;
}

std::set<uint32_t> leavesOf(const Pages& pages, uint32_t root)
{
    std::set<uint32_t> leaves, seen;
    std::vector<uint32_t> next { root };
    while (!next.empty()) {
        uint32_t page = next.back();
        next.pop_back();
        if (page < 2 || page > pages.count() || !seen.insert(page).second)
            continue;
        if (pages.type(page) == kInteriorTable) {
            auto children = pages.children(page);
            next.insert(next.end(), children.begin(), children.end());
        } else {
            leaves.insert(page);
        }
    }
    return leaves;
}

bool Bytes::read(uint64_t offset, size_t size, uint8_t* into) const
{
    if (offset > m_bytes.size() || size > m_bytes.size() - offset)
        return false;
    std::memcpy(into, m_bytes.data() + offset, size);
    return true;
}

std::optional<size_t> pageSize(const Source& file)
{
    return pageSizeOf(file);
}

uint64_t pageSizesWorkedOut()
{
    return s_pageSizesWorkedOut;
}

} // namespace StorePages
