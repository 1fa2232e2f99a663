#pragma once

#include "coredata/StoreBlocks.h"
#include "coredata/StorePages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The page reader under StorePages: a damaged file's b-tree pages, read with every bound checked,
// and what the finding of tables and the reading of rows share about them. Any thread; a Pages
// is used by one thread at a time.
namespace StorePages {

constexpr uint8_t kInteriorIndex = 0x02;
constexpr uint8_t kInteriorTable = 0x05;
constexpr uint8_t kLeafIndex = 0x0A;
constexpr uint8_t kLeafTable = 0x0D;
constexpr size_t kFileHeader = 100;
constexpr char kMagic[] = "SQLite format 3"; // and its terminating zero: 16 bytes

inline uint64_t bigEndian(const uint8_t* at, size_t bytes)
{
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i)
        value = (value << 8) | at[i];
    return value;
}

inline uint32_t word(const uint8_t* at)
{
    return uint32_t(bigEndian(at, 4));
}

inline bool isTreePage(uint8_t kind)
{
    return kind == kInteriorIndex || kind == kInteriorTable || kind == kLeafIndex || kind == kLeafTable;
}

inline bool isPageSize(size_t size)
{
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

// The size of a record's value of serial type `type`.
inline uint64_t valueSize(uint64_t type)
{
    static constexpr uint64_t sizes[] = { 0, 1, 2, 3, 4, 6, 8, 8, 0, 0 };
    return type < 10 ? sizes[type] : (type - 12) / 2;
}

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

// Whether a row could be one of the table's: its key first, stored as null, and no more
// columns than the table's definition makes (fewer when saved before the later ones were added).
// With `Types::Checked`, each value is also of a type its column holds, the row's i-th value
// being the definition's column `order[i]` (all in the definition's order when `order` is empty).
enum class Types { Unchecked, Checked };
bool isRowOf(const std::vector<uint64_t>& row, const StorePages::WantedTable& table, Types types,
    const std::vector<size_t>& order = {});

// A schema entry found on some page: a table's or index's name and root page.
struct Entry {
    std::string name;
    uint32_t root { 0 };
    bool table { false };
    bool live { false }; // on a page of the schema's own tree
};

// The schema entries the file's table leaves hold (the schema's own pages read past their count
// of cells), and, where page 1 no longer reads as a b-tree page, those its cells hold.
std::vector<Entry> schemaEntries(const Pages& pages, const std::set<uint32_t>& free);

// The pages of the file's free list, but for the root a schema entry of a wanted table gives: a
// store never drops a table, so its root is never freed, and a free-list entry that names it was
// damaged into doing so.
std::set<uint32_t> freePagesOf(const Pages& pages, const std::vector<StorePages::WantedTable>& wanted);

// The pages of the tree from `root` that hold its rows: the root when it is no interior page,
// else every page below its interior pages that is not one itself, whatever its kind reads as.
std::set<uint32_t> leavesOf(const Pages& pages, uint32_t root);

} // namespace StorePages
