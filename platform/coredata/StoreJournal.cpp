#include "coredata/StoreJournal.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <unordered_map>
#include <vector>

namespace StoreJournal {
namespace {

const uint8_t kJournalMagic[] = { 0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7 };
constexpr size_t kHeader = kHeaderSize;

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

bool isSector(uint32_t sector)
{
    return isPowerOfTwo(sector) && sector >= 32 && sector <= 65536;
}

std::atomic<uint64_t> valuesCounted { 0 };

// The value most of `values` hold; of those held as often, the first. Each value is counted
// once: a journal can hold a header every 32 bytes.
uint32_t mostHeld(const std::vector<uint32_t>& values)
{
    struct Held {
        size_t times { 0 };
        size_t first { 0 };
    };
    std::unordered_map<uint32_t, Held> held;
    uint32_t most = values.empty() ? 0 : values.front();
    for (size_t i = 0; i < values.size(); ++i) {
        ++valuesCounted;
        auto [entry, added] = held.try_emplace(values[i], Held { 0, i });
        ++entry->second.times;
        const Held& best = held[most];
        if (entry->second.times > best.times || (entry->second.times == best.times && entry->second.first < best.first))
            most = values[i];
    }
    return most;
}

// Hands `header` the offset and fields of every segment header's magic past the first, at each
// boundary of the smallest sector, reading the journal a piece at a time.
void findHeaders(const StorePages::Source& journal, const std::function<void(uint64_t, const uint8_t*)>& header)
{
    constexpr uint64_t kGrain = 32;
    constexpr size_t kPieceRead = 1 << 16;
    const uint64_t size = journal.size();
    std::vector<uint8_t> piece(kPieceRead + kHeader);
    for (uint64_t from = kGrain; from + kHeader <= size; from += kPieceRead) {
        const size_t length = size_t(std::min<uint64_t>(kPieceRead + kHeader, size - from));
        if (!journal.read(from, length, piece.data()))
            continue;
        for (size_t at = 0; at < kPieceRead && at + kHeader <= length; at += kGrain) {
            if (startsWithMagic(piece.data() + at))
                header(from + at, piece.data() + at);
        }
    }
}

// Reads the journal's segments and records, as read() describes.
Rollback readRecords(const StorePages::Source& journal, size_t pageSize);

} // namespace

uint64_t headerValuesCounted()
{
    return valuesCounted;
}

uint32_t sampledSum(const uint8_t* page, size_t pageSize)
{
    uint32_t sum = 0;
    for (size_t j = pageSize - 200; j > 0 && j < pageSize; j -= 200)
        sum += page[j];
    return sum;
}

bool mayRestore(uint32_t page, const uint8_t* contents, size_t pageSize, uint32_t pagesBefore)
{
    static const uint8_t kFileMagic[16]
        = { 'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', 0 };
    constexpr uint64_t kLockByte = uint64_t(1) << 30;
    if (page < 1 || page > pagesBefore || pageSize < sizeof kFileMagic || page == uint32_t(kLockByte / pageSize + 1))
        return false;
    return (page == 1) == std::equal(std::begin(kFileMagic), std::end(kFileMagic), contents);
}

bool startsWithMagic(const uint8_t* header)
{
    return std::equal(std::begin(kJournalMagic), std::end(kJournalMagic), header);
}

Rollback read(const StorePages::Source& journal, size_t pageSize, uint64_t filePages)
{
    Rollback rollback = readRecords(journal, pageSize);
    // The pages the file as found holds, and those the journal names, checking or not.
    uint64_t held = filePages;
    if (!rollback.pages.empty())
        held = std::max<uint64_t>(held, rollback.pages.rbegin()->first);
    if (!rollback.doubtfulPages.empty())
        held = std::max<uint64_t>(held, *rollback.doubtfulPages.rbegin());
    if (rollback.pagesBefore > held) {
        rollback.doubtful = rollback.unknown = true;
        rollback.pagesBefore = 0;
    }
    return rollback;
}

namespace {

Rollback readRecords(const StorePages::Source& journal, size_t pageSize)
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
    auto headerAt = [&](uint64_t at) {
        return at + kHeader <= size && journal.read(at, kHeader, header) && startsWithMagic(header);
    };
    // Every segment's header repeats the file's length before the save, the sector size and the
    // page size. The headers found are those at offset 0 and, past it, every header's magic at a
    // boundary of its sector: where one header's field is damaged, the others give it, and where
    // a count does not lead to the next header, that header still ends its segment's records.
    std::vector<uint32_t> pagesBefore, sectors, pageSizes;
    std::vector<uint64_t> found;
    if (journal.read(0, kHeader, header)) {
        pagesBefore.push_back(word(header + 16));
        sectors.push_back(word(header + 20));
        pageSizes.push_back(word(header + 24));
    }
    findHeaders(journal, [&](uint64_t at, const uint8_t* fields) {
        const uint32_t sector = word(fields + 20);
        if (!isSector(sector) || at % sector != 0)
            return;
        found.push_back(at);
        pagesBefore.push_back(word(fields + 16));
        sectors.push_back(sector);
        pageSizes.push_back(word(fields + 24));
    });
    const uint32_t sector = mostHeld(sectors);
    if (!isSector(sector) || mostHeld(pageSizes) != pageSize) {
        // Its records cannot be told apart, nor checked.
        doubt(true);
        return rollback;
    }
    rollback.pagesBefore = mostHeld(pagesBefore);
    found.erase(std::remove_if(found.begin(), found.end(), [&](uint64_t at) { return at % sector != 0; }), found.end());
    auto boundaryAfter = [&](uint64_t offset) { return (offset + sector - 1) / sector * sector; };
    // The record read into `record`: its page, its sampled sum, and whether it checks with `nonce`.
    auto checksWith = [&](uint32_t nonce, uint32_t& page, uint32_t& sum) {
        page = word(record.data());
        sum = sampledSum(record.data() + 4, pageSize);
        return nonce + sum == word(record.data() + 4 + pageSize);
    };
    uint8_t following[kHeader];
    for (uint64_t at = 0; at + kHeader <= size;) {
        if (!journal.read(at, kHeader, header)) {
            doubt(true);
            break;
        }
        // A later header that reads as zeros was never written (the save stopped before it synced
        // the records after it, whose pages it therefore never wrote) or was damaged since: its
        // records are taken where they check with the nonce the first of them gives, which puts
        // back at most pages the save never wrote.
        const bool zeros = at > 0 && isZeros(header, kHeader);
        const bool magic = startsWithMagic(header);
        const bool unsynced = isZeros(header, 12); // magic and count given once its records are synced
        // A header written with its magic and count zero and its other fields given was never
        // synced: the save writes none of the pages after it to the file before it syncs them, so
        // the file holds them as recorded, and a record put back would only bring its damage (its
        // checksum samples one byte in 200). Nothing follows it.
        if (unsynced && !isZeros(header + 12, kHeader - 12))
            break;
        const uint32_t count = word(header + 8);
        uint32_t nonce = word(header + 12);
        const auto next = std::upper_bound(found.begin(), found.end(), at);
        const bool last = next == found.end();
        // A counted segment has its count of records, which end at the sector boundary where the
        // next header starts: one found there, one never synced, or one whose magic is damaged
        // but whose fields are the journal's. A count that leads elsewhere is damaged, as is a
        // header before one found that gives none: the records then run to the next header found,
        // and each that does not check there is doubted. The last segment's records, uncounted
        // (its header damaged), run as far as they check.
        bool counted = count != 0 && count != UINT32_MAX && (magic || !last);
        if (counted && !last) {
            const uint64_t end = boundaryAfter(at + sector + uint64_t(count) * recordSize);
            counted = end == *next
                || (magic && end < *next && end + kHeader <= size && journal.read(end, kHeader, following)
                    && (startsWithMagic(following) || isZeros(following, 12)
                        || (word(following + 16) == rollback.pagesBefore && word(following + 20) == sector
                            && word(following + 24) == pageSize)));
        }
        const bool bounded = !counted && !last;
        const uint64_t recordsEnd = last ? size : *next;
        uint64_t offset = at + sector;
        for (uint32_t i = 0; !counted || i < count; ++i, offset += recordSize) {
            if (offset + recordSize > recordsEnd) {
                if (!last)
                    break;
                if (counted)
                    doubt(true); // a counted record cut off
                return rollback;
            }
            if (!journal.read(offset, recordSize, record.data())) {
                doubt(true);
                return rollback;
            }
            uint32_t page = 0, sum = 0;
            if (zeros && i == 0)
                nonce = word(record.data() + 4 + pageSize) - sampledSum(record.data() + 4, pageSize);
            bool checks = checksWith(nonce, page, sum);
            // A nonce damaged: the first record's checksum gives it, where the second then checks.
            if (!checks && !zeros && i == 0 && offset + 2 * recordSize <= recordsEnd) {
                const uint32_t given = word(record.data() + 4 + pageSize) - sum;
                std::vector<uint8_t> first = record;
                uint32_t secondPage = 0, secondSum = 0;
                if (journal.read(offset + recordSize, recordSize, record.data())
                    && checksWith(given, secondPage, secondSum)
                    && mayRestore(secondPage, record.data() + 4, pageSize, rollback.pagesBefore)) {
                    nonce = given;
                    checks = true;
                }
                record = std::move(first);
            }
            const bool named = mayRestore(page, record.data() + 4, pageSize, rollback.pagesBefore);
            checks = checks && named;
            if (checks && rollback.pages.emplace(page, offset + 4).second)
                continue;
            // Past the records of a segment the next header bounds: zeros, short of the sector at
            // which that header starts.
            if (bounded && boundaryAfter(offset) == recordsEnd && isZeros(record.data(), recordSize))
                break;
            if (!counted && !bounded)
                break;
            // A record whose number is damaged may be any page's: one that names no page of the
            // file, or one named before.
            doubt(checks || !named);
            if (named && !checks)
                rollback.doubtfulPages.insert(page);
        }
        if (bounded) {
            at = *next;
            continue;
        }
        at = boundaryAfter(offset);
        // The next header is written a sector at once: a journal ending past the records but
        // short of that sector's end was cut, its later segments lost.
        if (counted && last && size > offset && size < at + sector)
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

} // namespace

bool runsPastItsPageCount(const StorePages::Source& file)
{
    uint8_t header[100];
    if (file.size() < sizeof header || !file.read(0, sizeof header, header))
        return false;
    const size_t pageSize = header[16] == 0 && header[17] == 1 ? 65536 : size_t(header[16]) << 8 | header[17];
    const uint32_t pages = word(header + 28);
    if (pageSize < 512 || !isPowerOfTwo(uint32_t(pageSize)) || pages == 0 || word(header + 92) != word(header + 24))
        return false;
    return file.size() > uint64_t(pages) * pageSize;
}

Rollback rollBack(const StorePages::Source& file, const StorePages::Source& journal)
{
    uint8_t header[18];
    if (journal.size() == 0 || file.size() < sizeof header || !file.read(0, sizeof header, header))
        return {};
    const size_t pageSize = header[16] == 0 && header[17] == 1 ? 65536 : size_t(header[16]) << 8 | header[17];
    return read(journal, pageSize, file.size() / pageSize);
}

} // namespace StoreJournal
