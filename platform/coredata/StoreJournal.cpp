#include "coredata/StoreJournal.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace StoreJournal {
namespace {

const uint8_t kJournalMagic[] = { 0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7 };
// The part of a segment's header that is read: magic, count, nonce, pages before, sector, page size.
constexpr size_t kHeader = 28;

uint32_t word(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

bool isZeros(const uint8_t* bytes, size_t size)
{
    return std::all_of(bytes, bytes + size, [](uint8_t byte) { return byte == 0; });
}

bool isPowerOfTwo(uint32_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

} // namespace

uint32_t sampledSum(const uint8_t* page, size_t pageSize)
{
    uint32_t sum = 0;
    for (size_t j = pageSize - 200; j > 0 && j < pageSize; j -= 200)
        sum += page[j];
    return sum;
}

bool startsWithMagic(const uint8_t* header)
{
    return std::equal(std::begin(kJournalMagic), std::end(kJournalMagic), header);
}

Rollback read(const StorePages::Source& journal, size_t pageSize)
{
    Rollback rollback;
    rollback.pageSize = pageSize;
    const uint64_t size = journal.size();
    auto doubt = [&](bool unknown) {
        rollback.doubtful = true;
        rollback.unknown = rollback.unknown || unknown;
    };
    if (size == 0)
        return rollback;
    if (pageSize < 512 || pageSize > 65536 || !isPowerOfTwo(uint32_t(pageSize))) {
        doubt(true); // the file's page size damaged: no record can be read
        return rollback;
    }
    const size_t recordSize = pageSize + 8;
    std::vector<uint8_t> record(recordSize);
    uint8_t header[kHeader];
    // The journal is one or more segments, each a header (its first sector) and its records; the
    // next segment's header starts at the sector boundary after the records.
    auto headerAt = [&](uint64_t at) {
        return at + kHeader <= size && journal.read(at, kHeader, header) && startsWithMagic(header);
    };
    uint32_t sector = 0;
    for (uint64_t at = 0; at + kHeader <= size;) {
        if (!journal.read(at, kHeader, header)) {
            doubt(true);
            break;
        }
        // A later segment's header that reads as zeros was never written (the save stopped before
        // it synced the records after it, whose pages it therefore never wrote) or was damaged
        // since: its records are taken where they check with the nonce the first gives, which
        // puts back at most pages the save never wrote.
        const bool zeros = at > 0 && isZeros(header, kHeader);
        const bool magic = startsWithMagic(header);
        const bool unsynced = isZeros(header, 12); // magic and count given once its records are synced
        const uint32_t count = word(header + 8);
        uint32_t nonce = word(header + 12);
        if (!zeros)
            sector = word(header + 20);
        if (!isPowerOfTwo(sector) || sector < 32 || sector > 65536 || (!zeros && word(header + 24) != pageSize)) {
            // Its records cannot be told apart, nor checked.
            doubt(true);
            break;
        }
        if (at == 0)
            rollback.pagesBefore = word(header + 16);
        // A counted segment has its count of records; the others (not synced, or their header
        // damaged) run as far as their records check.
        const bool counted = magic && count != 0 && count != UINT32_MAX;
        uint64_t offset = at + sector;
        for (uint32_t i = 0; !counted || i < count; ++i, offset += recordSize) {
            if (offset + recordSize > size) {
                if (counted)
                    doubt(true); // a counted record cut off
                return rollback;
            }
            if (!journal.read(offset, recordSize, record.data())) {
                doubt(true);
                return rollback;
            }
            const uint32_t page = word(record.data());
            const uint8_t* data = record.data() + 4;
            const uint32_t sum = sampledSum(data, pageSize);
            if (zeros && i == 0)
                nonce = word(data + pageSize) - sum;
            const bool named = page >= 1 && page <= rollback.pagesBefore;
            const bool checks = named && nonce + sum == word(data + pageSize);
            if (checks && rollback.pages.emplace(page, offset + 4).second)
                continue;
            if (!counted)
                break;
            // A record whose number is damaged may be any page's: one that names no page of the
            // file, or one named before.
            doubt(checks || !named);
            if (named && !checks)
                rollback.doubtfulPages.insert(page);
        }
        at = (offset + sector - 1) / sector * sector;
        // The next header is written a sector at once: a journal ending past the records but
        // short of that sector's end was cut, its later segments lost.
        if (counted && size > offset && size < at + sector)
            doubt(true);
        if (counted || headerAt(at))
            continue;
        // A header whose magic does not read, but its fields do, is followed by records as far
        // as they check, and those by the next header or the journal's end; else records were
        // lost.
        if (!magic && !unsynced && !zeros && at < size)
            doubt(true);
        break;
    }
    return rollback;
}

Rollback rollBack(const StorePages::Source& file, const StorePages::Source& journal,
    const std::function<void(uint64_t, std::string)>& put)
{
    uint8_t header[18];
    if (journal.size() == 0 || file.size() < sizeof header || !file.read(0, sizeof header, header))
        return {};
    const size_t pageSize = header[16] == 0 && header[17] == 1 ? 65536 : size_t(header[16]) << 8 | header[17];
    auto rollback = read(journal, pageSize);
    for (const auto& [page, at] : rollback.pages) {
        std::string contents(pageSize, '\0');
        if (journal.read(at, pageSize, reinterpret_cast<uint8_t*>(contents.data())))
            put(uint64_t(page - 1) * pageSize, std::move(contents));
    }
    return rollback;
}

} // namespace StoreJournal
