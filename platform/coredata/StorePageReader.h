#pragma once

#include "coredata/StoreBlocks.h"
#include "coredata/StorePages.h"

#include <cstddef>
#include <cstdint>
#include <functional>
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
    size_t pointerArray(uint32_t page) const;

    // The cells' offsets in the page, each inside the page's cell area.
    std::vector<size_t> cells(uint32_t page) const;

    // The offsets of cells the page's pointer array holds, read up to where the cell area starts
    // whatever the page's count of cells says: a count damaged (made zero, say) hides cells that
    // are whole. Each is inside the page, past the array's first slot; a slot past the count
    // may be stale (a copy of another, or of a cell since deleted), so what is read there must be
    // checked.
    std::vector<size_t> pointedCells(uint32_t page) const;

    // Whether the page reads whole as a b-tree page at this page size: its cell area and every
    // cell pointer inside the page, past the pointers, and each row of a table leaf a record.
    bool parses(uint32_t page) const;

    // The pages an interior page points to, its right-most child last.
    std::vector<uint32_t> children(uint32_t page) const;

    // The pages of the file's free list, walked from the header's first trunk page and bounded
    // by its count of free pages. A trunk page that does not read as one (a next trunk or a leaf
    // past the file's end, more leaves than the page holds or the count allows: a b-tree page,
    // its kind in the first byte, never does) ends the walk and is not taken.
    std::set<uint32_t> freePages() const;

    // The pages of the tree from `root` whose kind is that of the root (table or index).
    std::set<uint32_t> tree(uint32_t root) const;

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
        std::optional<std::vector<std::string_view>> valueBytes() const;
    };
    std::optional<Record> record(uint32_t page, size_t cell) const;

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
    std::optional<Cell> wholeCell(uint32_t page, size_t offset) const;

    // The whole record of a cell read by wholeCell: the bytes in its page and, for one that runs
    // on, those of its chain of overflow pages, each of which starts with the next one's number
    // (0 on the last) followed by as much of the record as the page holds. The chain is followed
    // only as far as the record's size needs, each page once: nullopt when it leaves the file,
    // comes back to a page (the cell's own among them), meets page 1 or a b-tree page (whose
    // first byte is its kind, where an overflow page's is the top of a page number), or ends
    // before the record does.
    std::optional<std::string> wholePayload(uint32_t page, const Cell& cell) const;

    // The cells of a table leaf found by walking its cell area rather than through its pointer
    // array, for a page whose header or pointers are damaged: from where the header says the cell
    // area starts (or, where that cannot be, just past the header) to the page's end, each place
    // is tried as the start of a whole cell that `accept` takes, the walk going on past each one
    // taken. The page's chain of free blocks, where it reads, is stepped over: the cells there
    // were deleted.
    std::vector<Cell> walkedCells(uint32_t page, const std::function<bool(const Cell&)>& accept) const;

private:
    bool valid(uint32_t page) const { return page >= 1 && page <= m_count; }
    Page at(uint32_t page) const { return m_blocks.at(uint64_t(page - 1) * m_pageSize); }
    static size_t headerOffset(uint32_t page) { return page == 1 ? kFileHeader : 0; }

    uint64_t localPayload(uint64_t payload) const;

    static bool varint(const uint8_t*& p, const uint8_t* end, uint64_t& value);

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
