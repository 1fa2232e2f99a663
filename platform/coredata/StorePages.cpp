#include "coredata/StorePages.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <strings.h>

namespace {

constexpr uint8_t kInteriorIndex = 0x02;
constexpr uint8_t kInteriorTable = 0x05;
constexpr uint8_t kLeafIndex = 0x0A;
constexpr uint8_t kLeafTable = 0x0D;
constexpr size_t kFileHeader = 100;
constexpr char kMagic[] = "SQLite format 3"; // and its terminating zero: 16 bytes

uint32_t bigEndian(const uint8_t* at, size_t bytes)
{
    uint32_t value = 0;
    for (size_t i = 0; i < bytes; ++i)
        value = (value << 8) | at[i];
    return value;
}

bool isPageSize(size_t size)
{
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

// The file's pages, read with bounds checked everywhere: a damaged page reads as no page.
class Pages {
public:
    Pages(const std::string& file, size_t pageSize)
        : m_bytes(reinterpret_cast<const uint8_t*>(file.data()))
        , m_pageSize(pageSize)
        , m_count(file.size() / pageSize)
    {
    }

    size_t count() const { return m_count; }

    uint8_t type(uint32_t page) const { return valid(page) ? at(page)[headerOffset(page)] : 0; }

    // The cells' offsets in the page, each inside the page's cell area.
    std::vector<size_t> cells(uint32_t page) const
    {
        std::vector<size_t> found;
        uint8_t kind = type(page);
        if (kind != kInteriorIndex && kind != kInteriorTable && kind != kLeafIndex && kind != kLeafTable)
            return found;
        size_t header = headerOffset(page);
        bool interior = kind == kInteriorIndex || kind == kInteriorTable;
        size_t pointers = header + (interior ? 12 : 8);
        size_t count = bigEndian(at(page) + header + 3, 2);
        if (pointers + 2 * count > m_pageSize)
            return found;
        for (size_t i = 0; i < count; ++i) {
            size_t cell = bigEndian(at(page) + pointers + 2 * i, 2);
            if (cell >= pointers + 2 * count && cell + 4 <= m_pageSize)
                found.push_back(cell);
        }
        return found;
    }

    // The pages an interior page points to, its right-most child last.
    std::vector<uint32_t> children(uint32_t page) const
    {
        std::vector<uint32_t> found;
        uint8_t kind = type(page);
        if (kind != kInteriorIndex && kind != kInteriorTable)
            return found;
        for (size_t cell : cells(page))
            found.push_back(bigEndian(at(page) + cell, 4));
        found.push_back(bigEndian(at(page) + headerOffset(page) + 8, 4));
        return found;
    }

    // The pages of the tree from `root` whose kind is that of the root (table or index).
    std::set<uint32_t> tree(uint32_t root) const
    {
        std::set<uint32_t> seen;
        bool table = type(root) == kInteriorTable || type(root) == kLeafTable;
        std::vector<uint32_t> next { root };
        while (!next.empty()) {
            uint32_t page = next.back();
            next.pop_back();
            uint8_t kind = type(page);
            bool same = table ? (kind == kInteriorTable || kind == kLeafTable)
                              : (kind == kInteriorIndex || kind == kLeafIndex);
            if (!same || !seen.insert(page).second)
                continue;
            for (uint32_t child : children(page))
                next.push_back(child);
        }
        return seen;
    }

    // The serial types of the record in a table leaf's cell, and where its values start: only
    // what lies in the page is read.
    struct Record {
        std::vector<uint64_t> types;
        const uint8_t* values { nullptr };
        const uint8_t* end { nullptr };
    };
    std::optional<Record> record(uint32_t page, size_t cell) const
    {
        const uint8_t* p = at(page) + cell;
        const uint8_t* end = at(page) + m_pageSize;
        uint64_t payload = 0, rowid = 0, headerSize = 0;
        if (!varint(p, end, payload) || !varint(p, end, rowid))
            return std::nullopt;
        size_t local = localPayload(payload);
        if (local < size_t(end - p))
            end = p + local;
        const uint8_t* start = p;
        if (!varint(p, end, headerSize) || headerSize > size_t(end - start) || headerSize < 1)
            return std::nullopt;
        Record record;
        const uint8_t* headerEnd = start + headerSize;
        while (p < headerEnd) {
            uint64_t type = 0;
            if (!varint(p, headerEnd, type) || type == 10 || type == 11)
                return std::nullopt;
            record.types.push_back(type);
        }
        record.values = headerEnd;
        record.end = end;
        return record;
    }

    // The cells of the left-most leaf of the table tree from `root`.
    std::optional<uint32_t> leftmostLeaf(uint32_t root) const
    {
        uint32_t page = root;
        for (int depth = 0; depth < 20; ++depth) {
            if (type(page) == kLeafTable)
                return page;
            if (type(page) != kInteriorTable)
                return std::nullopt;
            page = children(page).front();
        }
        return std::nullopt;
    }

private:
    bool valid(uint32_t page) const { return page >= 1 && page <= m_count; }
    const uint8_t* at(uint32_t page) const { return m_bytes + size_t(page - 1) * m_pageSize; }
    static size_t headerOffset(uint32_t page) { return page == 1 ? kFileHeader : 0; }

    size_t localPayload(uint64_t payload) const
    {
        size_t usable = m_pageSize;
        size_t most = usable - 35;
        if (payload <= most)
            return size_t(payload);
        size_t least = ((usable - 12) * 32 / 255) - 23;
        size_t kept = least + size_t((payload - least) % (usable - 4));
        return kept <= most ? kept : least;
    }

    static bool varint(const uint8_t*& p, const uint8_t* end, uint64_t& value)
    {
        value = 0;
        for (int i = 0; i < 9; ++i) {
            if (p >= end)
                return false;
            uint8_t byte = *p++;
            if (i == 8) {
                value = (value << 8) | byte;
                return true;
            }
            value = (value << 7) | (byte & 0x7F);
            if (!(byte & 0x80))
                return true;
        }
        return true;
    }

    const uint8_t* m_bytes;
    size_t m_pageSize;
    size_t m_count;
};

size_t valueSize(uint64_t type)
{
    static constexpr size_t sizes[] = { 0, 1, 2, 3, 4, 6, 8, 8, 0, 0 };
    return type < 10 ? sizes[type] : size_t((type - 12) / 2);
}

// The page size the file's header gives, or, when that is damaged, the one under which most
// pages start as b-tree pages.
std::optional<size_t> pageSizeOf(const std::string& file)
{
    if (file.size() >= kFileHeader) {
        size_t size = bigEndian(reinterpret_cast<const uint8_t*>(file.data()) + 16, 2);
        if (size == 1)
            size = 65536;
        if (isPageSize(size) && file.size() >= size)
            return size;
    }
    std::optional<size_t> best;
    size_t mostTrees = 0;
    for (size_t size = 512; size <= 65536 && size <= file.size(); size *= 2) {
        Pages pages(file, size);
        size_t trees = 0;
        for (uint32_t page = 2; page <= pages.count(); ++page) {
            uint8_t kind = pages.type(page);
            trees += kind == kInteriorIndex || kind == kInteriorTable || kind == kLeafIndex || kind == kLeafTable;
        }
        if (trees > mostTrees) {
            mostTrees = trees;
            best = size;
        }
    }
    return best;
}

// How the rows of a table tree look: their most columns, and whether each starts with a null
// (the key of a table of the model, stored as the row's id). Read from the left-most leaf.
struct Shape {
    size_t rows { 0 };
    size_t columns { 0 };
    bool keyFirst { true };
};
std::optional<Shape> shapeOf(const Pages& pages, uint32_t root)
{
    auto leaf = pages.leftmostLeaf(root);
    if (!leaf)
        return std::nullopt;
    Shape shape;
    for (size_t cell : pages.cells(*leaf)) {
        auto record = pages.record(*leaf, cell);
        if (!record)
            return std::nullopt;
        ++shape.rows;
        shape.columns = std::max(shape.columns, record->types.size());
        shape.keyFirst = shape.keyFirst && !record->types.empty() && record->types.front() == 0;
    }
    return shape;
}

// A schema entry found on some page: a table's or index's name and root page.
struct Entry {
    std::string name;
    uint32_t root { 0 };
    bool table { false };
    bool live { false }; // on a page of the schema's own tree
};

std::vector<Entry> schemaEntries(const Pages& pages)
{
    std::set<uint32_t> live = pages.tree(1);
    std::vector<Entry> entries;
    for (uint32_t page = 1; page <= pages.count(); ++page) {
        if (pages.type(page) != kLeafTable)
            continue;
        for (size_t cell : pages.cells(page)) {
            auto record = pages.record(page, cell);
            if (!record || record->types.size() != 5)
                continue;
            const auto& types = record->types;
            auto isText = [](uint64_t type) { return type >= 13 && type % 2 == 1; };
            if (!isText(types[0]) || !isText(types[1]) || types[3] < 1 || types[3] > 6)
                continue;
            const uint8_t* value = record->values;
            size_t kindSize = valueSize(types[0]), nameSize = valueSize(types[1]);
            size_t rootAt = kindSize + nameSize + valueSize(types[2]);
            if (rootAt + valueSize(types[3]) > size_t(record->end - value))
                continue;
            std::string kind(reinterpret_cast<const char*>(value), kindSize);
            if (kind != "table" && kind != "index")
                continue;
            Entry entry;
            entry.name.assign(reinterpret_cast<const char*>(value + kindSize), nameSize);
            entry.root = bigEndian(value + rootAt, valueSize(types[3]));
            entry.table = kind == "table";
            entry.live = live.count(page) > 0;
            entries.push_back(entry);
        }
    }
    return entries;
}

} // namespace

namespace StorePages {

std::map<std::string, uint32_t> findRoots(const std::string& file, const std::vector<WantedTable>& wanted)
{
    std::map<std::string, uint32_t> found;
    auto pageSize = pageSizeOf(file);
    if (!pageSize)
        return found;
    Pages pages(file, *pageSize);
    // A page an interior table page points to is not the root of a tree.
    std::set<uint32_t> childPages;
    for (uint32_t page = 1; page <= pages.count(); ++page) {
        if (pages.type(page) != kInteriorTable)
            continue;
        for (uint32_t child : pages.children(page))
            childPages.insert(child);
    }
    auto fits = [&](uint32_t root, const WantedTable& table, bool exactly) {
        uint8_t kind = pages.type(root);
        if (root < 2 || (kind != kInteriorTable && kind != kLeafTable) || childPages.count(root))
            return false;
        if (table.columns == 0)
            return !exactly;
        auto shape = shapeOf(pages, root);
        // Found by its name, a tree whose first leaf cannot be read is still the table's: the
        // rows on its other leaves are read.
        if (!shape)
            return !exactly && kind == kInteriorTable;
        if (!shape->keyFirst)
            return false;
        // Found by its name, an empty table or one whose older rows lack the later columns
        // fits; found by its shape alone, only rows of exactly the definition's columns do.
        return exactly ? shape->rows > 0 && shape->columns == table.columns : shape->columns <= table.columns;
    };

    // By name: the root each table's entries give. A root two tables' entries give (one of
    // them damaged into the other's) goes to the one whose rows have its columns exactly.
    std::vector<Entry> entries = schemaEntries(pages);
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
            auto shape = shapeOf(pages, root);
            size_t exact = 0;
            for (const auto* table : tables) {
                if (shape && shape->columns == table->columns) {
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
        }
    }

    // The tables of the model not found by name: the trees no entry claims, each given to the
    // one table of its shape.
    std::set<uint32_t> claimed = pages.tree(1);
    for (const auto& entry : entries) {
        if (entry.root >= 2 && (entry.live || taken.count(entry.root))) {
            auto tree = pages.tree(entry.root);
            claimed.insert(tree.begin(), tree.end());
        }
    }
    std::vector<uint32_t> unclaimed;
    for (uint32_t page = 2; page <= pages.count(); ++page) {
        uint8_t kind = pages.type(page);
        if ((kind == kInteriorTable || kind == kLeafTable) && !claimed.count(page) && !childPages.count(page))
            unclaimed.push_back(page);
    }
    std::map<std::string, std::vector<uint32_t>> candidates;
    std::map<uint32_t, size_t> suitors;
    for (const auto& table : wanted) {
        if (found.count(table.name) || table.columns == 0)
            continue;
        for (uint32_t page : unclaimed) {
            if (fits(page, table, true)) {
                candidates[table.name].push_back(page);
                ++suitors[page];
            }
        }
    }
    for (const auto& [name, pagesFound] : candidates) {
        if (pagesFound.size() == 1 && suitors[pagesFound.front()] == 1)
            found[name] = pagesFound.front();
    }
    return found;
}

std::optional<std::string> withEmptySchema(const std::string& file)
{
    auto pageSize = pageSizeOf(file);
    if (!pageSize || file.size() < *pageSize)
        return std::nullopt;
    size_t pages = file.size() / *pageSize;
    std::string copy = file.substr(0, pages * *pageSize);
    auto* header = reinterpret_cast<uint8_t*>(copy.data());
    std::memcpy(header, kMagic, sizeof kMagic);
    header[16] = uint8_t(*pageSize == 65536 ? 0 : *pageSize >> 8);
    header[17] = uint8_t(*pageSize == 65536 ? 1 : 0);
    header[18] = 1; // rollback journal, not the write-ahead log: the copy lives in memory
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
    if (uint32_t encoding = bigEndian(header + 56, 4); encoding < 1 || encoding > 3)
        put(56, 1);
    // Page 1 becomes an empty table leaf: the schema, with no entry yet.
    uint8_t* page = header + kFileHeader;
    std::memset(page, 0, *pageSize - kFileHeader);
    page[0] = kLeafTable;
    page[5] = uint8_t((*pageSize >> 8) & 0xFF); // the cell area starts at the page's end
    page[6] = uint8_t(*pageSize & 0xFF);
    return copy;
}

} // namespace StorePages
