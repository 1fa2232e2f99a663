#include "coredata/StorePages.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <list>
#include <memory>
#include <set>
#include <string_view>
#include <strings.h>
#include <unordered_map>
#include <utility>

namespace {

constexpr uint8_t kInteriorIndex = 0x02;
constexpr uint8_t kInteriorTable = 0x05;
constexpr uint8_t kLeafIndex = 0x0A;
constexpr uint8_t kLeafTable = 0x0D;
constexpr size_t kFileHeader = 100;
constexpr char kMagic[] = "SQLite format 3"; // and its terminating zero: 16 bytes

uint64_t bigEndian(const uint8_t* at, size_t bytes)
{
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i)
        value = (value << 8) | at[i];
    return value;
}

uint32_t word(const uint8_t* at)
{
    return uint32_t(bigEndian(at, 4));
}

bool isTreePage(uint8_t kind)
{
    return kind == kInteriorIndex || kind == kInteriorTable || kind == kLeafIndex || kind == kLeafTable;
}

bool isPageSize(size_t size)
{
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

// The size of a record's value of serial type `type`.
uint64_t valueSize(uint64_t type)
{
    static constexpr uint64_t sizes[] = { 0, 1, 2, 3, 4, 6, 8, 8, 0, 0 };
    return type < 10 ? sizes[type] : (type - 12) / 2;
}

// The source's bytes a block at a time, the blocks read last kept: a block is as long as the
// largest page, so that a page of any size lies in one. A block stays readable while a Piece of
// it is held, after it has left the cache.
class Blocks {
public:
    static constexpr size_t kBlock = 65536;
    static constexpr size_t kKept = 32; // 2 MiB

    explicit Blocks(const StorePages::Source& source)
        : m_source(source)
        , m_size(source.size())
    {
    }

    uint64_t size() const { return m_size; }

    // Bytes held while they are read: the block they lie in is kept alive.
    class Piece {
    public:
        Piece() = default;
        Piece(std::shared_ptr<const std::vector<uint8_t>> block, const uint8_t* at)
            : m_block(std::move(block))
            , m_at(at)
        {
        }
        operator const uint8_t*() const { return m_at; }

    private:
        std::shared_ptr<const std::vector<uint8_t>> m_block;
        const uint8_t* m_at { nullptr };
    };

    // The bytes from `offset` to the end of its block (or of the source); bytes that do not read
    // read as zeros.
    Piece at(uint64_t offset) const
    {
        const uint64_t index = offset / kBlock;
        const auto& held = block(index);
        return Piece(held, held->data() + (offset - index * kBlock));
    }

    uint8_t byte(uint64_t offset) const { return *at(offset); }

private:
    const std::shared_ptr<const std::vector<uint8_t>>& block(uint64_t index) const
    {
        if (m_last && m_lastIndex == index)
            return m_last;
        auto found = m_kept.find(index);
        if (found != m_kept.end()) {
            m_order.splice(m_order.begin(), m_order, found->second.second);
        } else {
            const uint64_t start = index * kBlock;
            auto bytes = std::make_shared<std::vector<uint8_t>>(size_t(std::min<uint64_t>(kBlock, m_size - start)));
            if (!m_source.read(start, bytes->size(), bytes->data()))
                std::fill(bytes->begin(), bytes->end(), 0);
            if (m_kept.size() >= kKept) {
                m_kept.erase(m_order.back());
                m_order.pop_back();
            }
            m_order.push_front(index);
            found = m_kept.emplace(index, std::make_pair(std::move(bytes), m_order.begin())).first;
        }
        m_lastIndex = index;
        m_last = found->second.first;
        return m_last;
    }

    const StorePages::Source& m_source;
    uint64_t m_size;
    mutable std::unordered_map<uint64_t,
        std::pair<std::shared_ptr<const std::vector<uint8_t>>, std::list<uint64_t>::iterator>>
        m_kept;
    mutable std::list<uint64_t> m_order; // most recently read first
    mutable std::shared_ptr<const std::vector<uint8_t>> m_last;
    mutable uint64_t m_lastIndex { 0 };
};

// The file's pages, read with bounds checked everywhere: a damaged page reads as no page.
class Pages {
public:
    using Page = Blocks::Piece;

    Pages(const StorePages::Source& file, size_t pageSize)
        : m_blocks(file)
        , m_pageSize(pageSize)
        , m_count(size_t(file.size() / pageSize))
    {
    }

    size_t count() const { return m_count; }

    uint8_t type(uint32_t page) const { return valid(page) ? at(page)[headerOffset(page)] : 0; }

    // Where a b-tree page's array of cell pointers starts: after its header, of 12 bytes on an
    // interior page (the right-most child's number last) and 8 on a leaf.
    size_t pointerArray(uint32_t page) const
    {
        uint8_t kind = type(page);
        bool interior = kind == kInteriorIndex || kind == kInteriorTable;
        return headerOffset(page) + (interior ? 12 : 8);
    }

    // The cells' offsets in the page, each inside the page's cell area.
    std::vector<size_t> cells(uint32_t page) const
    {
        std::vector<size_t> found;
        if (!isTreePage(type(page)))
            return found;
        size_t header = headerOffset(page);
        size_t pointers = pointerArray(page);
        size_t count = size_t(bigEndian(at(page) + header + 3, 2));
        if (pointers + 2 * count > m_pageSize)
            return found;
        for (size_t i = 0; i < count; ++i) {
            size_t cell = size_t(bigEndian(at(page) + pointers + 2 * i, 2));
            if (cell >= pointers + 2 * count && cell + 4 <= m_pageSize)
                found.push_back(cell);
        }
        return found;
    }

    // The offsets of cells the page's pointer array holds, read up to where the cell area starts
    // whatever the page's count of cells says: a count damaged (made zero, say) hides cells that
    // are whole. Each is inside the page, past the array's first slot; a slot past the count
    // may be stale (a copy of another, or of a cell since deleted), so what is read there must be
    // checked.
    std::vector<size_t> pointedCells(uint32_t page) const
    {
        std::vector<size_t> found;
        if (!isTreePage(type(page)))
            return found;
        size_t header = headerOffset(page);
        size_t pointers = pointerArray(page);
        size_t cellArea = size_t(bigEndian(at(page) + header + 5, 2));
        if (cellArea == 0 || cellArea > m_pageSize)
            cellArea = m_pageSize;
        for (size_t slot = pointers; slot + 2 <= cellArea; slot += 2) {
            size_t cell = size_t(bigEndian(at(page) + slot, 2));
            if (cell >= pointers + 2 && cell + 4 <= m_pageSize && cell >= slot + 2)
                found.push_back(cell);
        }
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }

    // Whether the page reads whole as a b-tree page at this page size: its cell area and every
    // cell pointer inside the page, past the pointers, and each row of a table leaf a record.
    bool parses(uint32_t page) const
    {
        uint8_t kind = type(page);
        if (!isTreePage(kind))
            return false;
        const uint8_t* header = at(page) + headerOffset(page);
        size_t pointers = pointerArray(page);
        size_t count = size_t(bigEndian(header + 3, 2));
        size_t cellArea = size_t(bigEndian(header + 5, 2));
        if (cellArea == 0)
            cellArea = 65536;
        size_t freeBlock = size_t(bigEndian(header + 1, 2));
        if (pointers + 2 * count > cellArea || cellArea > m_pageSize
            || (freeBlock != 0 && (freeBlock < cellArea || freeBlock + 4 > m_pageSize)))
            return false;
        for (size_t i = 0; i < count; ++i) {
            size_t cell = size_t(bigEndian(at(page) + pointers + 2 * i, 2));
            if (cell < cellArea || cell + 4 > m_pageSize || (kind == kLeafTable && !record(page, cell)))
                return false;
        }
        return true;
    }

    // The pages an interior page points to, its right-most child last.
    std::vector<uint32_t> children(uint32_t page) const
    {
        std::vector<uint32_t> found;
        uint8_t kind = type(page);
        if (kind != kInteriorIndex && kind != kInteriorTable)
            return found;
        for (size_t cell : cells(page))
            found.push_back(word(at(page) + cell));
        found.push_back(word(at(page) + headerOffset(page) + 8));
        return found;
    }

    // The pages of the file's free list, walked from the header's first trunk page and bounded
    // by its count of free pages. A trunk page that does not read as one (a next trunk or a leaf
    // past the file's end, more leaves than the page holds or the count allows: a b-tree page,
    // its kind in the first byte, never does) ends the walk and is not taken.
    std::set<uint32_t> freePages() const
    {
        std::set<uint32_t> found;
        if (m_count == 0)
            return found;
        const Page first = at(1);
        uint32_t trunk = word(first + 32);
        uint64_t left = word(first + 36);
        while (trunk != 0 && left > 0 && valid(trunk) && !found.count(trunk)) {
            const Page page = at(trunk);
            uint32_t next = word(page);
            uint32_t leaves = word(page + 4);
            if (next > m_count || leaves > m_pageSize / 4 - 2 || leaves >= left)
                break;
            std::vector<uint32_t> listed;
            for (uint32_t i = 0; i < leaves; ++i)
                listed.push_back(word(page + 8 + 4 * size_t(i)));
            if (!std::all_of(listed.begin(), listed.end(), [&](uint32_t leaf) { return leaf >= 2 && valid(leaf); }))
                break;
            found.insert(trunk);
            found.insert(listed.begin(), listed.end());
            left -= 1 + leaves;
            trunk = next;
        }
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
        Page held {}; // the page `values` and `end` point into
        const uint8_t* values { nullptr };
        const uint8_t* end { nullptr };

        // Each value's bytes, as long as its type says; nullopt when a value runs past what is
        // left of the record in the page (each size is checked alone: damaged types can give
        // sizes whose sum wraps around).
        std::optional<std::vector<std::string_view>> valueBytes() const
        {
            std::vector<std::string_view> found;
            const uint8_t* p = values;
            for (uint64_t type : types) {
                uint64_t size = valueSize(type);
                if (size > uint64_t(end - p))
                    return std::nullopt;
                found.emplace_back(reinterpret_cast<const char*>(p), size_t(size));
                p += size;
            }
            return found;
        }
    };
    std::optional<Record> record(uint32_t page, size_t cell) const
    {
        Record record;
        record.held = at(page);
        const uint8_t* p = record.held + cell;
        const uint8_t* end = record.held + m_pageSize;
        uint64_t payload = 0, rowid = 0, headerSize = 0;
        if (!varint(p, end, payload) || !varint(p, end, rowid))
            return std::nullopt;
        uint64_t local = localPayload(payload);
        if (local < uint64_t(end - p))
            end = p + size_t(local);
        const uint8_t* start = p;
        if (!varint(p, end, headerSize) || headerSize > size_t(end - start) || headerSize < 1)
            return std::nullopt;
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

    // A table leaf's cell read whole at `cell`: its payload's size is exactly its record's (the
    // record header and the values its serial types give), so that bytes that merely start like a
    // cell are not taken for one. `end` is where the cell ends in the page; a cell whose payload
    // runs on to overflow pages (`overflows`) ends with the first one's number. `payload` is where
    // the record starts in the page, `payloadSize` its whole size, in the page and past it.
    struct Cell {
        size_t offset { 0 };
        int64_t key { 0 };
        Record record;
        size_t end { 0 };
        bool overflows { false };
        const uint8_t* payload { nullptr };
        uint64_t payloadSize { 0 };
    };
    std::optional<Cell> wholeCell(uint32_t page, size_t offset) const
    {
        const Page held = at(page);
        const uint8_t* p = held + offset;
        const uint8_t* pageEnd = held + m_pageSize;
        uint64_t payload = 0, rowid = 0, headerSize = 0;
        if (!varint(p, pageEnd, payload) || !varint(p, pageEnd, rowid) || payload == 0)
            return std::nullopt;
        const uint64_t local = localPayload(payload);
        const bool overflows = local < payload;
        if (local + (overflows ? 4 : 0) > uint64_t(pageEnd - p))
            return std::nullopt;
        const uint8_t* start = p;
        const uint8_t* end = p + size_t(local);
        if (!varint(p, end, headerSize) || headerSize < 1 || headerSize > local)
            return std::nullopt;
        Cell cell;
        cell.record.held = held;
        const uint8_t* headerEnd = start + size_t(headerSize);
        uint64_t total = headerSize;
        while (p < headerEnd) {
            uint64_t type = 0;
            if (!varint(p, headerEnd, type) || type == 10 || type == 11)
                return std::nullopt;
            // Each size alone is checked before it is added: damaged types can give sizes whose
            // sum wraps around.
            uint64_t size = valueSize(type);
            if (size > payload || (total += size) > payload)
                return std::nullopt;
            cell.record.types.push_back(type);
        }
        if (total != payload)
            return std::nullopt;
        cell.offset = offset;
        cell.key = int64_t(rowid);
        cell.record.values = headerEnd;
        cell.record.end = end;
        cell.end = size_t(end - held) + (overflows ? 4 : 0);
        cell.overflows = overflows;
        cell.payload = start;
        cell.payloadSize = payload;
        return cell;
    }

    // The whole record of a cell read by wholeCell: the bytes in its page and, for one that runs
    // on, those of its chain of overflow pages, each of which starts with the next one's number
    // (0 on the last) followed by as much of the record as the page holds. The chain is followed
    // only as far as the record's size needs, each page once: nullopt when it leaves the file,
    // comes back to a page (the cell's own among them), meets page 1 or a b-tree page (whose
    // first byte is its kind, where an overflow page's is the top of a page number), or ends
    // before the record does.
    std::optional<std::string> wholePayload(uint32_t page, const Cell& cell) const
    {
        std::string bytes(reinterpret_cast<const char*>(cell.payload), size_t(cell.record.end - cell.payload));
        if (!cell.overflows)
            return bytes;
        const size_t perPage = m_pageSize - 4;
        std::set<uint32_t> seen { page };
        uint32_t next = word(cell.record.end);
        while (bytes.size() < cell.payloadSize) {
            if (next < 2 || !valid(next) || !seen.insert(next).second || isTreePage(at(next)[0]))
                return std::nullopt;
            const Page overflow = at(next);
            size_t take = size_t(std::min<uint64_t>(perPage, cell.payloadSize - bytes.size()));
            bytes.append(reinterpret_cast<const char*>(overflow + 4), take);
            next = word(overflow);
        }
        return bytes;
    }

    // The cells of a table leaf found by walking its cell area rather than through its pointer
    // array, for a page whose header or pointers are damaged: from where the header says the cell
    // area starts (or, where that cannot be, just past the header) to the page's end, each place
    // is tried as the start of a whole cell that `accept` takes, the walk going on past each one
    // taken. The page's chain of free blocks, where it reads, is stepped over: the cells there
    // were deleted.
    template <typename Accept> std::vector<Cell> walkedCells(uint32_t page, Accept&& accept) const
    {
        std::vector<Cell> found;
        if (!valid(page))
            return found;
        const Page base = at(page);
        const size_t header = headerOffset(page);
        const size_t count = size_t(bigEndian(base + header + 3, 2));
        const size_t area = size_t(bigEndian(base + header + 5, 2));
        const size_t pointersEnd = header + 8 + 2 * count;
        size_t start = header + 8;
        if (area >= start && area < m_pageSize && (pointersEnd > m_pageSize || area >= pointersEnd))
            start = area;
        std::vector<std::pair<size_t, size_t>> freeBlocks;
        for (size_t block = size_t(bigEndian(base + header + 1, 2)), previous = 0;
             block != 0 && block >= start && block > previous && block + 4 <= m_pageSize;) {
            size_t size = size_t(bigEndian(base + block + 2, 2));
            if (size < 4 || block + size > m_pageSize)
                break;
            freeBlocks.push_back({ block, block + size });
            previous = block + size - 1;
            block = size_t(bigEndian(base + block, 2));
        }
        size_t nextBlock = 0;
        for (size_t offset = start; offset + 3 <= m_pageSize;) {
            if (nextBlock < freeBlocks.size() && offset >= freeBlocks[nextBlock].first) {
                offset = std::max(offset, freeBlocks[nextBlock].second);
                ++nextBlock;
                continue;
            }
            auto cell = wholeCell(page, offset);
            if (cell && accept(*cell)) {
                offset = cell->end;
                found.push_back(std::move(*cell));
            } else {
                ++offset;
            }
        }
        return found;
    }

private:
    bool valid(uint32_t page) const { return page >= 1 && page <= m_count; }
    Page at(uint32_t page) const { return m_blocks.at(uint64_t(page - 1) * m_pageSize); }
    static size_t headerOffset(uint32_t page) { return page == 1 ? kFileHeader : 0; }

    uint64_t localPayload(uint64_t payload) const
    {
        uint64_t usable = m_pageSize;
        uint64_t most = usable - 35;
        if (payload <= most)
            return payload;
        uint64_t least = ((usable - 12) * 32 / 255) - 23;
        uint64_t kept = least + (payload - least) % (usable - 4);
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

    Blocks m_blocks;
    size_t m_pageSize;
    size_t m_count;
};

// How many of the file's pages parse as b-tree pages at the page size `size`.
size_t parsingPages(const StorePages::Source& file, size_t size)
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

std::optional<size_t> pageSizeOf(const StorePages::Source& file)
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
bool holds(StorePages::Column column, uint64_t type)
{
    using StorePages::Column;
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

// Whether a row could be one of the table's: its key first, stored as null, and no more
// columns than the table's definition makes (fewer when saved before the later ones were added).
// With `Types::Checked`, each value is also of a type its column holds, the row's i-th value
// being the definition's column `order[i]` (all in the definition's order when `order` is empty).
enum class Types { Unchecked, Checked };
bool isRowOf(const std::vector<uint64_t>& row, const StorePages::WantedTable& table, Types types,
    const std::vector<size_t>& order = {})
{
    if (row.empty() || row.front() != 0 || row.size() > table.columns.size())
        return false;
    for (size_t i = 1; i < row.size() && types == Types::Checked; ++i) {
        if (!holds(table.columns[order.empty() ? i : order[i]], row[i]))
            return false;
    }
    return true;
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
uint64_t find(const StorePages::Source& source, std::string_view text, uint64_t from)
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
std::optional<std::vector<size_t>> definedOrder(const StorePages::Source& source, const StorePages::WantedTable& table)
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

// A schema entry found on some page: a table's or index's name and root page.
struct Entry {
    std::string name;
    uint32_t root { 0 };
    bool table { false };
    bool live { false }; // on a page of the schema's own tree
};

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

// The pages of the file's free list, but for the root a schema entry of a wanted table gives: a
// store never drops a table, so its root is never freed, and a free-list entry that names it was
// damaged into doing so.
std::set<uint32_t> freePagesOf(const Pages& pages, const std::vector<StorePages::WantedTable>& wanted)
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

// A record's value of serial type `type` whose bytes are `bytes`, as SQLite reads it.
StorePages::StoredValue decodedValue(uint64_t type, std::string_view bytes)
{
    using Kind = StorePages::StoredValue::Kind;
    StorePages::StoredValue value;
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
std::optional<std::vector<StorePages::StoredValue>> cellValues(
    const Pages& pages, uint32_t page, const Pages::Cell& cell)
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
    std::vector<StorePages::StoredValue> values;
    for (size_t i = 0; i < record.types.size(); ++i)
        values.push_back(decodedValue(record.types[i], (*bytes)[i]));
    return values;
}

// The pages of the tree from `root` that hold its rows: the root when it is no interior page,
// else every page below its interior pages that is not one itself, whatever its kind reads as.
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

} // namespace

namespace StorePages {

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

std::map<std::string, std::vector<ScannedRow>> leafRows(const Source& file, size_t pageSize,
    const std::vector<WantedTable>& wanted, const std::map<std::string, uint32_t>& roots,
    const std::map<std::string, std::vector<size_t>>& orders)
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
    // A damaged page no table found holds: each row goes to the one table of the model whose
    // columns it has exactly, in their order.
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
        auto cells = damagedCells(page, [&](const Pages::Cell& cell) { return tablesOf(cell).size() == 1; });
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
