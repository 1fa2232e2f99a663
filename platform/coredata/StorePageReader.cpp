/*
 * Reads the b-tree pages of a possibly damaged SQLite file and works out what can still be used:
 * page size, free list, schema entries and table leaves. Page-level methods check a page's kind
 * and offsets first, then cells and records are decoded from it, and the free functions combine
 * those results into whole-file answers. Reads that fail give an empty container or nullopt, so
 * callers go on with what is left. Walks over pages remember where they have been, because damaged
 * page numbers can form loops. Page numbers start at 1, and offsets count from the start of the
 * page even on page 1, where the file header comes first.
 */
#include "coredata/StorePageReader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <strings.h>

namespace StorePages {

size_t Pages::pointerArray(uint32_t page) const
{
    uint8_t kind = type(page);
    bool interior = kind == kInteriorIndex || kind == kInteriorTable;
    // On page 1 the 100 bytes of the file header come first, so a leaf's pointers start at 108
    // there and at 8 on other pages.
    return headerOffset(page) + (interior ? 12 : 8);
}

std::vector<size_t> Pages::cells(uint32_t page) const
{
    std::vector<size_t> found;
    if (!isTreePage(type(page)))
        return found;
    size_t header = headerOffset(page);
    size_t pointers = pointerArray(page);
    size_t count = size_t(bigEndian(at(page) + header + 3, 2));
    // A count whose pointers would run past the page cannot be believed, so no cell is taken from
    // it.
    if (pointers + 2 * count > m_pageSize)
        return found;
    for (size_t i = 0; i < count; ++i) {
        size_t cell = size_t(bigEndian(at(page) + pointers + 2 * i, 2));
        // A cell may not start inside the pointer array, and four bytes must follow its offset,
        // since children() reads a four-byte page number there. Pointers that fail are dropped one
        // by one; the others are kept.
        if (cell >= pointers + 2 * count && cell + 4 <= m_pageSize)
            found.push_back(cell);
    }
    return found;
}

// The array's end is taken from the start of the cell area instead of from the count. Offsets come
// back sorted and without duplicates, so their order is that of the page and not that of the keys,
// unlike cells().
std::vector<size_t> Pages::pointedCells(uint32_t page) const
{
    std::vector<size_t> found;
    if (!isTreePage(type(page)))
        return found;
    size_t header = headerOffset(page);
    size_t pointers = pointerArray(page);
    size_t cellArea = size_t(bigEndian(at(page) + header + 5, 2));
    // Zero, or a start past the page, tells nothing about the array's end, so slots are then read
    // up to the page's end and only the checks on each cell limit them.
    if (cellArea == 0 || cellArea > m_pageSize)
        cellArea = m_pageSize;
    for (size_t slot = pointers; slot + 2 <= cellArea; slot += 2) {
        size_t cell = size_t(bigEndian(at(page) + slot, 2));
        // The array grows up towards the cells, so a cell cannot begin before the end of the slot
        // that points to it: the slot at 20 may name 22 or more.
        if (cell >= pointers + 2 && cell + 4 <= m_pageSize && cell >= slot + 2)
            found.push_back(cell);
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// Stricter than cells(): one bad pointer or unreadable row fails the whole page. pageSizeOf()
// counts on this, as a page cut at the wrong size should fail instead of giving a few chance
// cells.
bool Pages::parses(uint32_t page) const
{
    uint8_t kind = type(page);
    if (!isTreePage(kind))
        return false;
    const uint8_t* header = at(page) + headerOffset(page);
    size_t pointers = pointerArray(page);
    size_t count = size_t(bigEndian(header + 3, 2));
    size_t cellArea = size_t(bigEndian(header + 5, 2));
    // Two bytes cannot hold 65536, so SQLite writes it as 0. At a smaller page size the value then
    // fails the test against the page size below.
    if (cellArea == 0)
        cellArea = 65536;
    size_t freeBlock = size_t(bigEndian(header + 1, 2));
    // The pointers must end before the cell area starts, and the first free block, if there is
    // one, must lie in that area with room for its four-byte header.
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

std::vector<uint32_t> Pages::children(uint32_t page) const
{
    std::vector<uint32_t> found;
    uint8_t kind = type(page);
    if (kind != kInteriorIndex && kind != kInteriorTable)
        return found;
    // An interior cell, of a table or an index, starts with the four-byte number of its left
    // child.
    for (size_t cell : cells(page))
        found.push_back(word(at(page) + cell));
    found.push_back(word(at(page) + headerOffset(page) + 8));
    return found;
}

std::set<uint32_t> Pages::freePages() const
{
    std::set<uint32_t> found;
    if (m_count == 0)
        return found;
    const Page first = at(1);
    uint32_t trunk = word(first + 32);
    uint64_t left = word(first + 36);
    // The walk ends at a zero trunk, a spent count, a number outside the file or a trunk already
    // taken; the last keeps a looping chain from going on.
    while (trunk != 0 && left > 0 && valid(trunk) && !found.count(trunk)) {
        const Page page = at(trunk);
        uint32_t next = word(page);
        uint32_t leaves = word(page + 4);
        // A trunk holds the next trunk's number, a count of leaves and then the leaves, four bytes
        // each, so a page of 4096 bytes has room for 1022. The trunk itself counts as free, hence
        // leaves must stay below what is left; this also keeps the subtraction below from
        // wrapping.
        if (next > m_count || leaves > m_pageSize / 4 - 2 || leaves >= left)
            break;
        std::vector<uint32_t> listed;
        for (uint32_t i = 0; i < leaves; ++i)
            listed.push_back(word(page + 8 + 4 * size_t(i)));
        // The list is checked whole before anything is inserted, so a trunk with one bad leaf adds
        // neither itself nor its good leaves. Page 1 is refused because it is never free.
        if (!std::all_of(listed.begin(), listed.end(), [&](uint32_t leaf) { return leaf >= 2 && valid(leaf); }))
            break;
        found.insert(trunk);
        found.insert(listed.begin(), listed.end());
        left -= 1 + leaves;
        trunk = next;
    }
    return found;
}

// A depth-first walk that drops pages of the other kind along with what lies below them. A root
// that is no tree page gives an empty set.
std::set<uint32_t> Pages::tree(uint32_t root) const
{
    std::set<uint32_t> seen;
    bool table = type(root) == kInteriorTable || type(root) == kLeafTable;
    std::vector<uint32_t> next { root };
    while (!next.empty()) {
        uint32_t page = next.back();
        next.pop_back();
        uint8_t kind = type(page);
        bool same
            = table ? (kind == kInteriorTable || kind == kLeafTable) : (kind == kInteriorIndex || kind == kLeafIndex);
        if (!same || !seen.insert(page).second)
            continue;
        for (uint32_t child : children(page))
            next.push_back(child);
    }
    return seen;
}

// The views point into the page the record holds, so they are for use only while that page is
// held. Types 10 and 11 have no size here; record() and wholeCell() refuse them beforehand.
std::optional<std::vector<std::string_view>> Pages::Record::valueBytes() const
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

// Lenient where wholeCell() is strict: the declared payload size need not match the values, and a
// record cut off by the page's end is still returned. Whether the values fit is found only when
// valueBytes() is called.
std::optional<Pages::Record> Pages::record(uint32_t page, size_t cell) const
{
    Record record;
    record.held = at(page);
    const uint8_t* p = record.held + cell;
    const uint8_t* end = record.held + m_pageSize;
    uint64_t payload = 0, rowid = 0, headerSize = 0;
    if (!varint(p, end, payload) || !varint(p, end, rowid))
        return std::nullopt;
    uint64_t local = localPayload(payload);
    // The end moves in to the part of the payload kept on this page. If even that part would run
    // past the page, the page's end stays the limit.
    if (local < uint64_t(end - p))
        end = p + size_t(local);
    const uint8_t* start = p;
    if (!varint(p, end, headerSize) || headerSize > size_t(end - start) || headerSize < 1)
        return std::nullopt;
    // The header's size counts its own varint, so it is measured from the start of the record and
    // not from the first type.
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

std::optional<Pages::Cell> Pages::wholeCell(uint32_t page, size_t offset) const
{
    const Page held = at(page);
    const uint8_t* p = held + offset;
    const uint8_t* pageEnd = held + m_pageSize;
    uint64_t payload = 0, rowid = 0, headerSize = 0;
    // An empty payload has no room for a record header. Refusing it also keeps runs of zero bytes
    // from passing as cells when walkedCells() tries each offset.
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
    // The header and all values must add up to the payload exactly: a header of 3 bytes with types
    // 1 and 15 gives 3 + 1 + 1, so only a payload of 5 is accepted.
    if (total != payload)
        return std::nullopt;
    cell.offset = offset;
    cell.key = int64_t(rowid);
    cell.record.values = headerEnd;
    cell.record.end = end;
    // The four bytes of the first overflow page's number belong to the cell, so a walk that
    // continues from here does not try them as a new cell.
    cell.end = size_t(end - held) + (overflows ? 4 : 0);
    cell.overflows = overflows;
    cell.payload = start;
    cell.payloadSize = payload;
    return cell;
}

// The cell must come from wholeCell() on the same page: when it overflows, the first chain number
// is read just past the record's local end, where wholeCell() made sure four bytes exist.
std::optional<std::string> Pages::wholePayload(uint32_t page, const Cell& cell) const
{
    std::string bytes(reinterpret_cast<const char*>(cell.payload), size_t(cell.record.end - cell.payload));
    if (!cell.overflows)
        return bytes;
    const size_t perPage = m_pageSize - 4;
    // The cell's own page is marked first, so a chain that leads back to it fails like any other
    // loop.
    std::set<uint32_t> seen { page };
    uint32_t next = word(cell.record.end);
    while (bytes.size() < cell.payloadSize) {
        if (next < 2 || !valid(next) || !seen.insert(next).second || isTreePage(at(next)[0]))
            return std::nullopt;
        const Page overflow = at(next);
        // The last page is usually only partly used, so no more is taken than the record still
        // lacks; the result is never longer than payloadSize.
        size_t take = size_t(std::min<uint64_t>(perPage, cell.payloadSize - bytes.size()));
        bytes.append(reinterpret_cast<const char*>(overflow + 4), take);
        next = word(overflow);
    }
    return bytes;
}

// The page is treated as a table leaf whatever its kind byte says, hence the 8-byte header. Cells
// are returned in page order, which need not be key order.
std::vector<Pages::Cell> Pages::walkedCells(uint32_t page, const std::function<bool(const Cell&)>& accept) const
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
    // The header's cell area is used only when it agrees with the rest: inside the page, past the
    // header and past the pointers. A count too large for the page is itself damaged and is not
    // held against it.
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
    // The shortest cell that can be tried has one byte each for payload size, key and header size,
    // so the walk stops when fewer than three are left.
    for (size_t offset = start; offset + 3 <= m_pageSize;) {
        if (nextBlock < freeBlocks.size() && offset >= freeBlocks[nextBlock].first) {
            // A cell already taken may reach past this block's end; the larger offset is kept so
            // the walk never moves back.
            offset = std::max(offset, freeBlocks[nextBlock].second);
            ++nextBlock;
            continue;
        }
        auto cell = wholeCell(page, offset);
        if (cell && accept(*cell)) {
            offset = cell->end;
            found.push_back(std::move(*cell));
        } else {
            // After a failed try the walk moves on by a single byte, as cells have no alignment
            // and the next may start anywhere.
            ++offset;
        }
    }
    return found;
}

// SQLite's rule for how much of a table leaf's payload stays in the page. With 4096-byte pages up
// to 4061 bytes stay whole. A payload of 5000 keeps 489 + 4511 % 4092 = 908, and the other 4092
// fill one overflow page exactly. For 4062 the formula gives 4062, over the limit, so only the
// least, 489, stays.
uint64_t Pages::localPayload(uint64_t payload) const
{
    uint64_t usable = m_pageSize;
    uint64_t most = usable - 35;
    if (payload <= most)
        return payload;
    uint64_t least = ((usable - 12) * 32 / 255) - 23;
    uint64_t kept = least + (payload - least) % (usable - 4);
    return kept <= most ? kept : least;
}

// Seven bits come from each of the first eight bytes, high bits first, and all eight from a ninth,
// which makes 64: 0x81 0x00 reads as 128. The pointer moves even when the read fails, so callers
// give up on false instead of reading on.
bool Pages::varint(const uint8_t*& p, const uint8_t* end, uint64_t& value)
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
    // Counts each time the work is done, also when no size is found; it is atomic because threads
    // may share it.
    ++s_pageSizesWorkedOut;
    std::optional<size_t> header;
    uint8_t field[2];
    if (file.size() >= kFileHeader && file.read(16, sizeof field, field)) {
        size_t size = size_t(bigEndian(field, 2));
        // 65536 does not fit the two-byte field, so the file format writes it as 1.
        if (size == 1)
            size = 65536;
        if (isPageSize(size) && file.size() >= size)
            header = size;
    }
    std::optional<size_t> best;
    size_t most = 0;
    for (size_t size = 512; size <= 65536 && size <= file.size(); size *= 2) {
        size_t parsing = parsingPages(file, size);
        // Only a strictly larger count replaces the best, and sizes are tried in rising order, so
        // the smallest wins a tie.
        if (parsing > most) {
            most = parsing;
            best = size;
        }
    }
    // The header's size wins a tie with the best one, and is also used when no page parses at any
    // size.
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
        // Types 1 to 6 are integers of growing width, and 8 and 9 are the constants 0 and 1, which
        // take no bytes. Type 7, a floating-point number, is left out.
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
    // The first two values are the entry's kind and name, and the fourth its root page, which must
    // be an integer with stored bytes.
    if (!isText(types[0]) || !isText(types[1]) || types[3] < 1 || types[3] > 6)
        return std::nullopt;
    auto values = record.valueBytes();
    if (!values)
        return std::nullopt;
    std::string_view kind = (*values)[0];
    if (kind != "table" && kind != "index")
        return std::nullopt;
    // The root is read as unsigned, so a negative number stored in eight bytes comes out above the
    // 32-bit limit and is refused below.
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
    // A shorter row passes, since rows saved before a column was added lack it; a row with more
    // columns than the definition does not.
    if (row.empty() || row.front() != 0 || row.size() > table.columns.size())
        return false;
    // The key's place was checked above, so types are compared from the second value on. With
    // order {0, 2, 1}, the row's second value is tested against the definition's third column.
    for (size_t i = 1; i < row.size() && types == Types::Checked; ++i) {
        if (!holds(table.columns[order.empty() ? i : order[i]], row[i]))
            return false;
    }
    return true;
}

// Entries are gathered from table leaves all over the file, so the same name may come up more than
// once; `live` tells callers which ones lie in the schema's own tree.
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
    // Entries are read with the free list as it stands, so pages on that list do not themselves
    // vouch for a root. Names are compared without regard to case, as SQLite does.
    for (const auto& entry : schemaEntries(pages, free)) {
        bool isWanted = std::any_of(wanted.begin(), wanted.end(),
            [&](const auto& table) { return strcasecmp(entry.name.c_str(), table.name.c_str()) == 0; });
        if (entry.table && isWanted)
            free.erase(entry.root);
    }
    return free;
}

// Unlike tree(), this keeps a page below the root whose kind byte is damaged, so that its rows can
// still be looked for. Page 1 and numbers outside the file are skipped, as are pages already
// visited.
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
    // Testing the offset first keeps the subtraction from wrapping, and comparing with what
    // remains avoids a sum of offset and size that could overflow.
    if (offset > m_bytes.size() || size > m_bytes.size() - offset)
        return false;
    std::memcpy(into, m_bytes.data() + offset, size);
    return true;
}

// Nothing is remembered between calls: each one may parse the whole file at up to eight sizes, so
// a caller that needs the size again should keep it.
std::optional<size_t> pageSize(const Source& file)
{
    return pageSizeOf(file);
}

uint64_t pageSizesWorkedOut()
{
    return s_pageSizesWorkedOut;
}

} // namespace StorePages
