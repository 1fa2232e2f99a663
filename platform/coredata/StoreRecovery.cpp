#include "coredata/StoreRecovery.h"

#include "coredata/StoreDatabase.h"
#include "coredata/StoreFileBytes.h"
#include "coredata/StoreJournal.h"
#include "coredata/StoreRestore.h"
#include "coredata/StoreSchemaCopy.h"
#include "foundation/CommonDigest.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <string_view>
#include <unistd.h>

// Setting a damaged file aside, the copy of the files as found before SQLite plays a journal, and
// the check of that journal.
namespace StoreRecovery {
namespace {

// The file's companions go with it: SQLite's rollback journal and its write-ahead log
// with its index. The file comes first.
const char* const kCompanions[] = { "", "-journal", "-wal", "-shm" };

bool exists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

} // namespace

std::optional<std::string> setAside(const std::string& from, const std::string& path)
{
    // Named after the file's data, read a piece at a time, the holes among it as zeros as far as
    // a HoleBudget allows and each longer one by its place and length, and after the file's length
    // where it runs on past its data (in zeros, which are not read): the same damage is kept once.
    CommonDigest::Digest named(CommonDigest::Algorithm::SHA1);
    {
        FileDescriptor file(from, O_RDONLY);
        if (file.fd >= 0) {
            const uint64_t length = fileLength(file.fd);
            HoleBudget budget;
            const Walked walked = walkData(
                file.fd, length,
                [&](uint64_t, std::string_view piece) {
                    budget.readData(piece.size());
                    named.update(piece);
                    return true;
                },
                [&](uint64_t offset, uint64_t hole) {
                    if (budget.readsAsZeros(hole))
                        named.updateZeros(hole);
                    else
                        named.update(
                            std::string(1, '\0') + "hole " + std::to_string(offset) + " " + std::to_string(hole));
                    return true;
                });
            if (length != walked.reached)
                named.update(std::string(1, '\0') + "length " + std::to_string(length));
        }
    }
    std::string kept = path + ".unreadable-" + named.finishHex().substr(0, 12);
    // Kept under further names of the same files (copies where the file system gives none), in
    // place of those a stopped launch left: `from` stays where the next launch finds it until a
    // new store has taken its place.
    removeWithCompanions(kept);
    for (const char* suffix : kCompanions) {
        if (exists(from + suffix) && ::link((from + suffix).c_str(), (kept + suffix).c_str()) != 0
            && !copyFile(from + suffix, kept + suffix)) {
            removeWithCompanions(kept);
            return std::nullopt;
        }
    }
    return kept;
}

void removeWithCompanions(const std::string& path, Companions which)
{
    for (size_t i = which == Companions::Only ? 1 : 0; i < std::size(kCompanions); ++i)
        std::remove((path + kCompanions[i]).c_str());
}

std::string copyBeforeOpening(const std::string& path)
{
    // The copy's file is written last, under another name, so that it is whole once it is there:
    // a launch stopped after making it may have let SQLite play the journal and delete it since.
    const std::string copy = path + ".opening", part = copy + ".part";
    if (exists(copy))
        return copy;
    removeWithCompanions(copy);
    std::remove(part.c_str());
    if (!exists(path + "-journal") && !exists(path + "-wal"))
        return {};
    for (auto suffix = std::rbegin(kCompanions); suffix != std::rend(kCompanions); ++suffix) {
        const std::string from = path + *suffix, to = **suffix ? copy + *suffix : part;
        if (exists(from) && (!copyFile(from, to) || (to == part && std::rename(part.c_str(), copy.c_str()) != 0))) {
            std::remove(part.c_str());
            removeWithCompanions(copy);
            return {};
        }
    }
    return copy;
}

bool journalRestoresWhole(const std::string& asFound)
{
    // The journal's data, and past it as much of its length as decides what its zeros would make
    // of it (a record or a header of zeros, no more): a sparse journal's zeros are not read. It is
    // read a header or a record at a time, never held whole.
    constexpr uint64_t kZerosRead = 4 * 65536;
    const FileBytes journal(asFound + "-journal", UINT64_MAX, kZerosRead);
    const uint64_t size = journal.size();
    // A journal that holds no header (made, its header not yet written) leaves the file as the
    // last save did, unless the file runs past the page count its header gives.
    auto unwritten = [&]() { return !StoreJournal::runsPastItsPageCount(FileBytes(asFound)); };
    if (size == 0)
        return !exists(asFound + "-journal") || unwritten();
    // A part of the journal that does not read leaves it unknown whether it restores the file.
    bool unreadable = false;
    auto bytesAt = [&](uint64_t at, size_t count) {
        std::string bytes(count, '\0');
        if (!journal.read(at, count, reinterpret_cast<uint8_t*>(bytes.data())))
            unreadable = true;
        return bytes;
    };
    // The file's pages are read one at a time, as the journal's records name them.
    FileDescriptor fileDescriptor(asFound, O_RDONLY);
    const int fd = fileDescriptor.fd;
    const uint64_t fileSize = fd < 0 ? 0 : fileLength(fd);
    std::string file(size_t(std::min<uint64_t>(fileSize, 18)), '\0');
    if (!readAt(fd, 0, file.data(), file.size()))
        file.clear();
    std::string held; // a page of the file
    auto byteAt = [](const std::string& bytes, size_t at) { return uint8_t(bytes[at]); };
    auto word = [&](const std::string& bytes, size_t at) {
        return uint32_t(byteAt(bytes, at)) << 24 | uint32_t(byteAt(bytes, at + 1)) << 16
            | uint32_t(byteAt(bytes, at + 2)) << 8 | byteAt(bytes, at + 3);
    };
    auto isPowerOfTwo = [](uint32_t value) { return value != 0 && (value & (value - 1)) == 0; };
    auto isZeros = [](std::string_view bytes) { return bytes.find_first_not_of('\0') == std::string_view::npos; };
    auto zeroFrom = [&](uint64_t at) {
        for (at = std::min(at, size); at < size;) {
            const size_t part = size_t(std::min<uint64_t>(kPiece, size - at));
            if (!isZeros(bytesAt(at, part)))
                return false;
            at += part;
        }
        return true;
    };
    constexpr size_t kHeader = 28;
    size_t filePageSize = file.size() >= 18 ? size_t(byteAt(file, 16)) << 8 | byteAt(file, 17) : 0;
    if (filePageSize == 1)
        filePageSize = 65536;
    auto restoresWhole = [&]() {
        if (size < kHeader)
            return zeroFrom(0) && unwritten();
        std::set<uint32_t> restored;
        // The journal is one or more segments, each a header (its first sector) and its records;
        // the next segment's header starts at the sector boundary after the records.
        uint64_t at = 0;
        uint32_t lastSector = 0, lastPagesBefore = 0; // the segment's before
        while (at + kHeader <= size) {
            const std::string header = bytesAt(at, kHeader);
            // A header after synced records whose write never reached the disk reads as zeros:
            // the save was killed before it synced the records after it, so it wrote none of
            // their pages to the file. SQLite's rollback ends there, having restored the pages
            // synced. One damaged since it was synced reads so too: the records after it that
            // check (with the nonce the first gives) must then be of pages the file holds as
            // recorded.
            if (at > 0 && isZeros(header)) {
                const size_t recordSize = filePageSize + 8;
                uint32_t nonce = 0;
                for (uint64_t record = at + lastSector; record + recordSize <= size; record += recordSize) {
                    const std::string bytes = bytesAt(record, recordSize);
                    const uint32_t page = word(bytes, 0);
                    const uint32_t sum
                        = StoreJournal::sampledSum(reinterpret_cast<const uint8_t*>(bytes.data()) + 4, filePageSize);
                    nonce = record == at + lastSector ? word(bytes, 4 + filePageSize) - sum : nonce;
                    if (!StoreJournal::mayRestore(
                            page, reinterpret_cast<const uint8_t*>(bytes.data()) + 4, filePageSize, lastPagesBefore)
                        || nonce + sum != word(bytes, 4 + filePageSize) || !restored.insert(page).second)
                        break;
                    const uint64_t offset = uint64_t(page - 1) * filePageSize;
                    held.assign(filePageSize, '\0');
                    if (offset + filePageSize <= fileSize
                        && (!readAt(fd, offset, held.data(), filePageSize)
                            || held.compare(0, filePageSize, bytes, 4, filePageSize) != 0))
                        return false;
                }
                return true;
            }
            // A header is written with its magic and count zero, and given them once its records
            // are synced, before any page of the file is written.
            bool unsynced = isZeros(std::string_view(header).substr(0, 12));
            if (!unsynced && !StoreJournal::startsWithMagic(reinterpret_cast<const uint8_t*>(header.data())))
                return zeroFrom(at); // the end of the journal, or a header damaged
            uint32_t count = word(header, 8);
            uint32_t nonce = word(header, 12);
            uint32_t pagesBefore = word(header, 16);
            uint32_t sector = word(header, 20);
            uint32_t pageSize = word(header, 24);
            if (!isPowerOfTwo(sector) || sector < 32 || sector > 65536 || !isPowerOfTwo(pageSize) || pageSize < 512
                || pageSize > 65536 || pageSize != filePageSize)
                return false;
            // Magic and count zero, its other fields given: never synced, so the save wrote none
            // of the pages its records hold, and SQLite's rollback ends before it.
            if (unsynced)
                return true;
            const size_t recordSize = size_t(pageSize) + 8;
            lastSector = sector;
            lastPagesBefore = pagesBefore;
            uint64_t record = at + sector;
            // A count of all ones: the records run to the journal's end.
            const bool toTheEnd = count == UINT32_MAX;
            const bool synced = count != 0;
            for (uint32_t i = 0; toTheEnd || !synced || i < count; ++i, record += recordSize) {
                if (record + recordSize > size) {
                    if (synced && !toTheEnd)
                        return false; // a counted record cut off
                    break;
                }
                const std::string bytes = bytesAt(record, recordSize);
                uint32_t page = word(bytes, 0);
                const char* data = bytes.data() + 4;
                const uint32_t checksum
                    = nonce + StoreJournal::sampledSum(reinterpret_cast<const uint8_t*>(data), pageSize);
                bool whole
                    = StoreJournal::mayRestore(page, reinterpret_cast<const uint8_t*>(data), pageSize, pagesBefore)
                    && checksum == word(bytes, 4 + pageSize) && restored.insert(page).second;
                if (synced && !whole)
                    return false;
                if (!synced) {
                    // Not yet synced, so never written: the file holds these pages as recorded (a
                    // count damaged to nothing would leave the pages the save wrote).
                    const uint64_t offset = uint64_t(page - 1) * pageSize;
                    if (whole && offset + pageSize <= fileSize) {
                        held.assign(pageSize, '\0');
                        if (!readAt(fd, offset, held.data(), pageSize)
                            || held.compare(0, pageSize, data, pageSize) != 0)
                            return false;
                    }
                }
            }
            if (!synced || toTheEnd)
                return true;
            at = (record + sector - 1) / sector * sector;
            // The next header is written a sector at once: a journal ending past the records but
            // short of that sector's end was cut, its later segments lost.
            if (size > record && size < at + sector)
                return false;
        }
        return zeroFrom(at); // what is left is too short for a header: nothing, or a header cut off
    };
    if (!restoresWhole() || unreadable)
        return false;
    // The file the journal restores must hold together before SQLite plays the journal into the
    // store: a record whose page number was damaged puts its page back in another's place.
    // Nor can a journal the reader doubts (a header damaged where the others do not give it, such
    // as a length before the save past the file and every page the journal holds).
    Restored restored = restore(asFound);
    if (restored.rollback.doubtful)
        return false;
    NSPersistentStore::Database copy;
    return restored.rollback.pages.empty()
        || (openScratch(copy, restored.bytes) && holdsTogether(copy.handle, restored.bytes));
}

} // namespace StoreRecovery
