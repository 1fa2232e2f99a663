#pragma once

#include "coredata/tests/CoreDataTestSupport.h"
#include "coredata/tests/StoreSweepFixture.h"
#include "testing/ByteSweep.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

// The rollback journal a save killed after writing some of the file's pages leaves beside it, as
// SQLite writes it: a header (its magic, the count of page records, the checksums' nonce, the
// file's length in pages before the save, the sector and page sizes) padded to a sector, then for
// each page the save changed that the file had before, the page's number, its bytes before the
// save and their checksum (the nonce plus a byte of every 200 from the page's end). `records`
// receives where each record starts.
inline std::vector<uint8_t> journalOf(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
    size_t pageSize, std::vector<size_t>& records)
{
    constexpr size_t kSector = 512;
    constexpr uint32_t kNonce = 0x5EED1234;
    const size_t pages = before.size() / pageSize;
    std::vector<size_t> changed;
    for (size_t page = 1; page <= pages; ++page) {
        if (after.size() < page * pageSize
            || !std::equal(before.begin() + long((page - 1) * pageSize), before.begin() + long(page * pageSize),
                after.begin() + long((page - 1) * pageSize)))
            changed.push_back(page);
    }
    std::vector<uint8_t> journal(kSector, 0);
    auto put = [&](size_t at, uint32_t value) {
        for (size_t i = 0; i < 4; ++i)
            journal[at + i] = uint8_t(value >> (8 * (3 - i)));
    };
    const uint8_t magic[] = { 0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7 };
    std::copy(std::begin(magic), std::end(magic), journal.begin());
    put(8, uint32_t(changed.size()));
    put(12, kNonce);
    put(16, uint32_t(pages));
    put(20, kSector);
    put(24, uint32_t(pageSize));
    for (size_t page : changed) {
        records.push_back(journal.size());
        const uint8_t* data = before.data() + (page - 1) * pageSize;
        uint32_t checksum = kNonce;
        for (size_t i = pageSize - 200; i > 0 && i < pageSize; i -= 200)
            checksum += data[i];
        journal.resize(journal.size() + 4);
        put(journal.size() - 4, uint32_t(page));
        journal.insert(journal.end(), data, data + pageSize);
        journal.resize(journal.size() + 4);
        put(journal.size() - 4, checksum);
    }
    return journal;
}

// The entities whose first attribute, a name, a killed save renamed in every row.
const char* const kKilledSaveEntities[] = { "KESTBookmark", "KESTFilter", "KESTFilterDetail", "KESTAlert" };

// A save that renamed every row of the fixture's file ("Killed " before each name), killed part way.
struct KilledSave {
    std::vector<uint8_t> after; // the file as the save would have left it
    std::vector<uint8_t> journal; // its journal, all its records counted
    std::vector<size_t> records; // where each record starts in it

    // Made at `scratch`, renaming the rows of `entities` (all four when none are given); no records
    // when it could not be.
    static KilledSave make(
        const SweepFixture& fixture, const std::string& scratch, std::vector<std::string> entities = {})
    {
        KilledSave save;
        ByteSweep::writeFileBytes(scratch, fixture.bytes);
        sqlite3* db = nullptr;
        std::string sql = "BEGIN;";
        if (entities.empty())
            entities.assign(std::begin(kKilledSaveEntities), std::end(kKilledSaveEntities));
        for (const auto& entity : entities) {
            const std::string& name = SweepFixture::attributes(entity).front();
            sql += "UPDATE vx_" + entity + " SET " + name + " = 'Killed ' || " + name + ";";
        }
        bool saved = sqlite3_open(scratch.c_str(), &db) == SQLITE_OK
            && sqlite3_exec(db, (sql + "COMMIT").c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        if (!saved)
            return save;
        save.after = ByteSweep::fileBytes(scratch);
        save.journal = journalOf(fixture.bytes, save.after, fixture.pageSize, save.records);
        return save;
    }

    // The file the save left, killed once it had written the pages of its first `written` records
    // and the pages it added.
    std::vector<uint8_t> fileWritten(const SweepFixture& fixture, size_t written) const
    {
        const size_t pageSize = fixture.pageSize;
        auto file = fixture.bytes;
        file.resize(std::max(file.size(), after.size()));
        for (size_t i = 0; i < written; ++i) {
            size_t page = size_t(journal[records[i]]) << 24 | size_t(journal[records[i] + 1]) << 16
                | size_t(journal[records[i] + 2]) << 8 | journal[records[i] + 3];
            std::copy_n(
                after.begin() + long((page - 1) * pageSize), pageSize, file.begin() + long((page - 1) * pageSize));
        }
        std::copy(after.begin() + long(fixture.bytes.size()), after.end(), file.begin() + long(fixture.bytes.size()));
        return file;
    }

    // How many rows the store reads under a name the killed save gave.
    static size_t rowsRead(const Stack& stack)
    {
        size_t killed = 0;
        for (const char* entity : kKilledSaveEntities) {
            for (const auto& values : SweepFixture::rowValues(stack, entity))
                killed += values.front().second.rfind("Killed ", 0) == 0 ? 1 : 0;
        }
        return killed;
    }
};
