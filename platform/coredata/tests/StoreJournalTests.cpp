#include "coredata/StoreJournal.h"
#include "coredata/tests/CoreDataTestSupport.h"
#include "testing/ByteSweep.h"
#include "testing/LogCapture.h"
#include "testing/Sanitizers.h"
#include "testing/TemporarySandbox.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace killedsavejournal {

const uint8_t kJournalMagic[] = { 0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7 };

// A save killed part way, as SQLite leaves it: the store's file and its rollback journal, copied
// while a save that renames every bookmark ("Killed " before each name) holds its transaction
// open, its page cache so small that it has written changed pages to the file more than once,
// each time after syncing the records of their contents before (so that the journal has several
// segments, each a header and its records).
struct KilledSave {
    std::vector<uint8_t> file;
    std::vector<uint8_t> journal;
    size_t pageSize { 512 };
    std::vector<size_t> headers; // where each segment's header starts in the journal
    std::vector<size_t> records; // where each record starts

    // The name the save's bookmark i has before the save.
    static std::string bookmarkName(int i)
    {
        char name[64];
        std::snprintf(name, sizeof name, "Bookmark %04d over the northern approach", i);
        return name;
    }

    static KilledSave make(const std::string& path, int bookmarks)
    {
        KilledSave save;
        {
            auto stack = Stack::open(path);
            for (int i = 0; i < bookmarks; ++i) {
                // No identifier, whether or not the subclass that gives one is registered.
                insert(stack.context, "KESTBookmark",
                    { { "bookmarkName", Value(bookmarkName(i)) }, { "bookmarkuuid", Value() } });
            }
            EXPECT_TRUE(stack.context->save(nullptr));
        }
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "PRAGMA page_size = 512; VACUUM", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db,
                      "PRAGMA synchronous = FULL; PRAGMA cache_size = 10; BEGIN; "
                      "UPDATE vx_KESTBookmark SET bookmarkName = 'Killed ' || bookmarkName",
                      nullptr, nullptr, nullptr),
            SQLITE_OK);
        save.file = ByteSweep::fileBytes(path);
        save.journal = ByteSweep::fileBytes(path + "-journal");
        sqlite3_close(db);
        // The segments: each header's sector size and count give where its records are and the
        // next header starts.
        auto word = [&](size_t at) {
            return size_t(save.journal[at]) << 24 | size_t(save.journal[at + 1]) << 16
                | size_t(save.journal[at + 2]) << 8 | save.journal[at + 3];
        };
        for (size_t at = 0; at + 28 <= save.journal.size();) {
            if (!std::equal(std::begin(kJournalMagic), std::end(kJournalMagic), save.journal.begin() + long(at)))
                break;
            save.headers.push_back(at);
            const size_t sector = word(at + 20), count = word(at + 8);
            size_t record = at + sector;
            for (size_t i = 0; i < count && record + save.pageSize + 8 <= save.journal.size(); ++i) {
                save.records.push_back(record);
                record += save.pageSize + 8;
            }
            at = (record + sector - 1) / sector * sector;
        }
        return save;
    }
};

// Lays a store down at path, in its folder made anew: the file's bytes and the journal's beside it.
void layDown(const std::string& path, const std::vector<uint8_t>& file, const std::vector<uint8_t>& journal)
{
    const auto directory = std::filesystem::path(path).parent_path();
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    ByteSweep::writeFileBytes(path, file);
    ByteSweep::writeFileBytes(path + "-journal", journal);
}

struct Opened {
    size_t killed { 0 }; // bookmarks read under a name the killed save gave
    size_t bookmarks { 0 };
    bool setAside { false };
    bool toldOfBookmarks { false }; // the bookmarks told of as possibly not as saved
};

Opened open(const std::string& path)
{
    Opened opened;
    auto stack = Stack::open(path);
    if (!stack.store)
        return opened;
    for (const auto& name : column(fetch(stack.context, "KESTBookmark"), "bookmarkName")) {
        ++opened.bookmarks;
        opened.killed += name.rfind("Killed ", 0) == 0 ? 1 : 0;
    }
    if (const auto& setAside = stack.store->setAside()) {
        opened.setAside = true;
        const auto& incomplete = setAside->incompleteEntities;
        opened.toldOfBookmarks = std::find(incomplete.begin(), incomplete.end(), "KESTBookmark") != incomplete.end();
    }
    return opened;
}

// Every segment's header repeats the file's length before the save, the sector size and the page
// size, and gives its magic, its own count of records and nonce, whose records then check. One
// field of one header damaged (the first segment's or a later one's) leaves every record whole,
// each where the other headers place it: every page is put back, no bookmark is lost nor read as
// the killed save left it, and none is told of as possibly not as saved.
TEST(StoreRecovery, AJournalHeaderFieldDamagedIsReadFromTheRecordsAndTheOtherHeaders)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    constexpr int kBookmarks = 400;
    const auto save = KilledSave::make(sandbox.path("original.sqlite"), kBookmarks);
    ASSERT_GE(save.headers.size(), 3u) << "the save synced its journal more than twice";
    const struct {
        const char* field;
        size_t offset;
    } fields[] = { { "magic", 0 }, { "count", 8 }, { "nonce", 12 }, { "pages before", 16 }, { "sector size", 20 },
        { "page size", 24 } };
    const std::string directory = sandbox.path("case");
    const std::string path = directory + "/Volantrix.sqlite";
    for (size_t segment : { size_t(0), size_t(1), save.headers.size() - 2 }) {
        for (const auto& field : fields) {
            // Its first byte (a number far out) and its fourth (a number's low byte: one near, a
            // count that falls short of the records or runs past them).
            for (size_t byte : { size_t(0), size_t(3) }) {
                auto damaged = save.journal;
                damaged[save.headers[segment] + field.offset + byte] ^= byte == 0 ? 0x40 : 0x05;
                SCOPED_TRACE(
                    "segment " + std::to_string(segment) + "'s " + field.field + ", byte " + std::to_string(byte));
                layDown(path, save.file, damaged);
                const Opened opened = open(path);
                EXPECT_EQ(opened.bookmarks, size_t(kBookmarks)) << "bookmarks lost";
                EXPECT_EQ(opened.killed, 0u) << "bookmarks read as the killed save left them";
                EXPECT_FALSE(opened.toldOfBookmarks) << "every page was put back";
            }
        }
    }
}

// A record's checksum samples one byte in 200 of its page: a byte damaged elsewhere checks, and
// the page put back holds the damage. A leaf's cell whose row id reads as 0, or an interior
// page's cell that names another child, loses rows from the table's tree: those the file as
// found holds in its tree come too (as the killed save left them, if it wrote them), and the user
// is told the bookmarks may not be as saved.
TEST(StoreRecovery, APageJournalledWithDamageItsChecksumDoesNotSampleLosesNoRowUntold)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    constexpr int kBookmarks = 400;
    const auto save = KilledSave::make(sandbox.path("original.sqlite"), kBookmarks);
    ASSERT_GE(save.records.size(), 10u);
    const std::string directory = sandbox.path("case");
    const std::string path = directory + "/Volantrix.sqlite";
    size_t cases = 0;
    for (size_t record : save.records) {
        const uint8_t* page = save.journal.data() + record + 4;
        const uint32_t number
            = uint32_t(page[-4]) << 24 | uint32_t(page[-3]) << 16 | uint32_t(page[-2]) << 8 | page[-1];
        const uint8_t kind = page[0];
        if (number == 1 || (kind != 0x0d && kind != 0x05))
            continue;
        const size_t cells = size_t(page[3]) << 8 | page[4];
        const size_t pointers = kind == 0x0d ? 8 : 12;
        for (size_t cell = 0; cell < std::min<size_t>(cells, 2); ++cell) {
            const size_t at = size_t(page[pointers + 2 * cell]) << 8 | page[pointers + 2 * cell + 1];
            // A leaf's cell: its payload's size, then its row id (both one byte here); an
            // interior one's: its child's page number, its low byte last.
            const size_t byte = kind == 0x0d ? at + 1 : at + 3;
            if (byte >= save.pageSize || (save.pageSize - byte) % 200 == 0)
                continue; // sampled by the checksum, or not a cell
            auto damaged = save.journal;
            damaged[record + 4 + byte] = kind == 0x0d ? 0 : uint8_t(page[byte] ^ 1);
            SCOPED_TRACE("page " + std::to_string(number) + "'s cell " + std::to_string(cell));
            ++cases;
            layDown(path, save.file, damaged);
            const Opened opened = open(path);
            EXPECT_TRUE((opened.bookmarks == size_t(kBookmarks) && opened.killed == 0) || opened.toldOfBookmarks)
                << opened.bookmarks << " bookmarks read, " << opened.killed
                << " as the killed save left them, and the user is not told";
            // The interior page's leaves it no longer reaches are read as found.
            if (kind == 0x05) {
                EXPECT_EQ(opened.bookmarks, size_t(kBookmarks)) << "bookmarks the file as found holds are lost";
            }
        }
    }
    EXPECT_GT(cases, 20u);
}

// The save writes a segment's header with its magic and count zero and gives them once the
// records after it are synced; it writes none of those records' pages to the file before. So the
// records after a header still zero there hold what the file itself holds: a byte of them damaged
// where their checksum does not look loses no bookmark, nor is any read as the killed save left it.
TEST(StoreRecovery, RecordsAfterAHeaderNeverSyncedPutBackNoDamage)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    constexpr int kBookmarks = 400;
    const auto save = KilledSave::make(sandbox.path("original.sqlite"), kBookmarks);
    ASSERT_FALSE(save.records.empty());
    // The header after the last synced segment's records, at the sector boundary past them.
    constexpr size_t kSector = 512;
    const size_t recordSize = save.pageSize + 8;
    const size_t unsynced = (save.records.back() + recordSize + kSector - 1) / kSector * kSector;
    ASSERT_LE(unsynced + kSector + recordSize, save.journal.size()) << "the save left records it had not synced";
    ASSERT_TRUE(std::all_of(save.journal.begin() + long(unsynced), save.journal.begin() + long(unsynced) + 12,
        [](uint8_t byte) { return byte == 0; }))
        << "the last header's magic and count are zero";
    std::set<std::string> names;
    for (int i = 0; i < kBookmarks; ++i)
        names.insert(KilledSave::bookmarkName(i));
    const std::string directory = sandbox.path("case");
    const std::string path = directory + "/Volantrix.sqlite";
    size_t cases = 0;
    for (size_t record = unsynced + kSector; record + recordSize <= save.journal.size(); record += recordSize) {
        for (size_t byte = 6; byte < save.pageSize; byte += 7) {
            const size_t at = record + 4 + byte;
            if ((save.pageSize - byte) % 200 == 0 || save.journal[at] == 0)
                continue; // sampled by the checksum, or zero already
            auto damaged = save.journal;
            damaged[at] = 0;
            SCOPED_TRACE("byte " + std::to_string(at) + " = 0x00");
            ++cases;
            layDown(path, save.file, damaged);
            auto stack = Stack::open(path);
            ASSERT_TRUE(stack.store);
            std::set<std::string> read;
            for (const auto& name : column(fetch(stack.context, "KESTBookmark"), "bookmarkName"))
                read.insert(name);
            EXPECT_EQ(read, names) << "the bookmarks are not as they were before the killed save";
            EXPECT_FALSE(stack.store->setAside()) << "the store was recovered where SQLite's rollback restores it";
        }
    }
    EXPECT_GT(cases, 40u);
}

// A save larger than the page cache moves rows to pages it adds past the file's end, and writes
// them with the leaves it rewrote before the interior page that leads to them. With the journal
// cut short of the records that would put those leaves back, those rows are in the file only on
// the added pages, which no page of the file as found leads to: they come back (as the killed
// save left them, the user told), with every other row the file or the journal holds.
TEST(StoreRecovery, RowsOnPagesAKilledSaveAddedComeBackWhereTheJournalIsCut)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    constexpr int kBookmarks = 400;
    const auto save = KilledSave::make(sandbox.path("original.sqlite"), kBookmarks);
    ASSERT_GE(save.headers.size(), 3u);
    const uint8_t* first = save.journal.data() + 16;
    const size_t pagesBefore = size_t(first[0]) << 24 | size_t(first[1]) << 16 | size_t(first[2]) << 8 | first[3];
    ASSERT_GT(save.file.size(), pagesBefore * save.pageSize) << "the save added pages";
    // The bookmarks on the added pages.
    std::set<std::string> added;
    const std::string tail(save.file.begin() + long(pagesBefore * save.pageSize), save.file.end());
    for (int i = 0; i < kBookmarks; ++i)
        if (const auto name = KilledSave::bookmarkName(i); tail.find(name) != std::string::npos)
            added.insert(name);
    ASSERT_GT(added.size(), 10u);
    const std::string directory = sandbox.path("case");
    const std::string path = directory + "/Volantrix.sqlite";
    for (size_t cut : { save.records[0], save.headers[1], save.headers[2] }) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        layDown(path, save.file, std::vector<uint8_t>(save.journal.begin(), save.journal.begin() + long(cut)));
        auto stack = Stack::open(path);
        ASSERT_TRUE(stack.store);
        std::set<std::string> read;
        for (const auto& name : column(fetch(stack.context, "KESTBookmark"), "bookmarkName"))
            read.insert(name.rfind("Killed ", 0) == 0 ? name.substr(7) : name);
        std::vector<std::string> lost;
        std::set_difference(added.begin(), added.end(), read.begin(), read.end(), std::back_inserter(lost));
        EXPECT_EQ(lost, std::vector<std::string> {}) << "bookmarks on the pages the save added lost";
        const auto& setAside = stack.store->setAside();
        ASSERT_TRUE(setAside);
        EXPECT_NE(std::find(setAside->incompleteEntities.begin(), setAside->incompleteEntities.end(), "KESTBookmark"),
            setAside->incompleteEntities.end())
            << "the bookmarks are not told of as possibly not as saved";
    }
}

// A save writes no page of the file before it has synced its journal's header and records, so
// an empty journal (made, its header not yet written) leaves the file as the last save left it:
// no longer than the page count its header gives. A journal cut to nothing beside a file the save
// ran on past that count (its added pages) was cut: the file is kept, and the bookmarks, read as
// the killed save left them, are told of as possibly not as saved.
TEST(StoreRecovery, AnEmptyJournalBesideAFileRunningPastItsPageCountIsToldOf)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    constexpr int kBookmarks = 400;
    const auto save = KilledSave::make(sandbox.path("original.sqlite"), kBookmarks);
    const std::string directory = sandbox.path("case");
    const std::string path = directory + "/Volantrix.sqlite";
    // The file as the killed save left it, and as it was before the save (a whole journal played
    // into it): an empty journal beside the latter changes nothing.
    std::vector<uint8_t> before;
    {
        const std::string restored = sandbox.path("restored.sqlite");
        ByteSweep::writeFileBytes(restored, save.file);
        ByteSweep::writeFileBytes(restored + "-journal", save.journal);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(restored.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        before = ByteSweep::fileBytes(restored);
    }
    ASSERT_LT(before.size(), save.file.size());
    const std::vector<uint8_t>* files[] = { &save.file, &before };
    for (const auto* file : files) {
        const bool killed = file == &save.file;
        SCOPED_TRACE(killed ? "the file the killed save left" : "the file before the save");
        layDown(path, *file, {});
        const Opened opened = open(path);
        if (killed) {
            EXPECT_TRUE(opened.setAside && opened.toldOfBookmarks)
                << opened.killed << " bookmarks read as the killed save left them, and the user is not told";
        } else {
            EXPECT_FALSE(opened.setAside);
            EXPECT_EQ(opened.killed, 0u);
            EXPECT_EQ(opened.bookmarks, size_t(kBookmarks));
        }
    }
}

// A save killed part way leaves its journal, which restores the file as it was before the save.
// With the journal damaged too (a byte of a segment's header, of a record's page number or
// checksum, of the records' contents; cut anywhere, at a later segment's start among them, or a
// later segment's header zeroed), no value the save wrote is read back as saved: the pages whose
// records still check are put back before the rows are carried over, and where some cannot be,
// the user is told that the bookmarks may not be as saved. A rollback taken as whole loses no
// bookmark. Not told apart: a journal cut after a segment's records, where a journal the save left can end. The suite
// takes the first and last bytes of every header field, the last byte of every third record's page number and checksum,
// every 5th record's start and every 499th place and length; VX_STORE_SWEEP=full every byte of those and every 7th
// place.
TEST(StoreRecovery, AKilledSaveWhoseJournalIsDamagedIsRestoredOrToldOf)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    constexpr int kBookmarks = 400;
    const auto save = KilledSave::make(sandbox.path("original.sqlite"), kBookmarks);
    ASSERT_GE(save.headers.size(), 2u) << "the save synced its journal more than once";
    ASSERT_GE(save.records.size(), 10u);

    const bool full = TestEnvironment::isSetTo("VX_STORE_SWEEP", "full");
#if defined(VX_UNDER_A_SANITIZER)
    constexpr size_t kSampled = 3; // each case opens a store: fewer of them where that is slow
#else
    constexpr size_t kSampled = 1;
#endif
    const size_t stride = full ? 7 : 499 * kSampled;
    struct Case {
        std::string label;
        std::vector<uint8_t> journal;
    };
    std::vector<Case> cases { { "whole", save.journal } };
    std::set<size_t> places;
    for (size_t header : save.headers) {
        // Each field's first and last bytes (magic, count, nonce, pages before, sector, page size).
        for (size_t i = 0; i < 28; ++i) {
            if (full || i % 4 == 0 || (i % 4 == 3 && (i / 4) % kSampled == 0))
                places.insert(header + i);
        }
    }
    for (size_t i = 0; i < save.records.size(); ++i) {
        for (size_t byte = 0; byte < 4; ++byte) {
            if (full || (i % (3 * kSampled) == 0 && byte == 3)) {
                places.insert(save.records[i] + byte); // its page number
                places.insert(save.records[i] + 4 + save.pageSize + byte); // its checksum
            }
        }
    }
    for (size_t at = 0; at < save.journal.size(); at += stride)
        places.insert(at);
    for (size_t at : places) {
        for (uint8_t to : { uint8_t(0), uint8_t(0xff), uint8_t(at * 131 + 7) }) {
            if (save.journal[at] == to || (!full && to == 0xff))
                continue;
            auto damaged = save.journal;
            damaged[at] = to;
            char label[64];
            std::snprintf(label, sizeof label, "byte %zu = 0x%02x", at, unsigned(to));
            cases.push_back({ label, damaged });
        }
    }
    std::set<size_t> cuts;
    for (size_t length = 0; length < save.journal.size(); length += stride)
        cuts.insert(length);
    for (size_t i = 1; i < save.headers.size(); ++i) {
        cuts.insert(save.headers[i]); // at a later segment's start
        auto zeroed = save.journal; // its header zeroed
        std::fill_n(zeroed.begin() + long(save.headers[i]), 28, 0);
        cases.push_back({ "segment " + std::to_string(i) + "'s header zeroed", zeroed });
    }
    for (size_t i = 0; i < save.records.size(); i += full ? 1 : 5 * kSampled)
        cuts.insert(save.records[i]);
    for (size_t length : cuts)
        cases.push_back({ "cut at " + std::to_string(length),
            std::vector<uint8_t>(save.journal.begin(), save.journal.begin() + long(length)) });

    // Where a journal can end as the save left it, right after a counted segment's records
    // (before the next segment's header, a whole sector, was written): a journal cut there reads
    // as one the save left, so that nothing tells the pages of the segments cut off. (An empty
    // one, made before its header was written, leaves the file no longer than its header's page
    // count, which this file, its pages added by the save, is not.)
    std::set<size_t> ends;
    for (size_t i = 1; i < save.headers.size(); ++i) {
        const auto last = std::find_if(
            save.records.rbegin(), save.records.rend(), [&](size_t record) { return record < save.headers[i]; });
        ends.insert(*last + save.pageSize + 8);
    }
    const std::string directory = sandbox.path("case");
    const std::string path = directory + "/Volantrix.sqlite";
    size_t restored = 0, told = 0, toldLosing = 0, cutWhereItCanEnd = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        layDown(path, save.file, c.journal);
        const Opened opened = open(path);
        if (c.label == "whole") {
            EXPECT_FALSE(opened.setAside) << "a whole journal restores the file";
        }
        if (opened.killed == 0 && !opened.toldOfBookmarks) {
            ++restored;
            EXPECT_EQ(opened.bookmarks, size_t(kBookmarks)) << "bookmarks lost to a rollback taken as whole";
            continue;
        }
        if (opened.killed && !opened.toldOfBookmarks && c.journal.size() < save.journal.size()
            && ends.count(c.journal.size())) {
            ++cutWhereItCanEnd;
            continue;
        }
        EXPECT_TRUE(opened.setAside && opened.toldOfBookmarks)
            << opened.killed << " bookmarks read as the killed save left them, and the user is not told";
        ++told;
        toldLosing += opened.bookmarks < size_t(kBookmarks) ? 1 : 0;
    }
    std::printf("killed save's damaged journal: %zu segments, %zu records, %zu cases: %zu restored, %zu told of (%zu "
                "of them with bookmarks lost), %zu cut where a journal can end read the killed save untold\n",
        save.headers.size(), save.records.size(), cases.size(), restored, told, toldLosing, cutWhereItCanEnd);
}

// Each segment's header repeats the file's length before the save and the sector and page
// sizes, and the value most headers give is taken: a journal (crafted, or damaged) holding a
// header every 32 bytes, the smallest sector, took seconds to minutes at every launch, each
// header's values counted against every other's. Each value is counted once.
TEST(StoreJournal, AJournalOfAHeaderEverySectorIsReadInTimeLinearInItsHeaders)
{
    constexpr size_t kSector = 32, kHeaders = 4096; // 128 KiB
    std::vector<uint8_t> journal(kSector * kHeaders);
    for (size_t header = 0; header < kHeaders; ++header) {
        uint8_t* at = journal.data() + header * kSector;
        std::copy(std::begin(kJournalMagic), std::end(kJournalMagic), at);
        const uint32_t fields[] = { 0, uint32_t(header), uint32_t(header % 7), kSector, 512 };
        for (size_t field = 0; field < 5; ++field) {
            for (size_t i = 0; i < 4; ++i)
                at[8 + 4 * field + i] = uint8_t(fields[field] >> (8 * (3 - i)));
        }
    }
    const std::string_view bytes(reinterpret_cast<const char*>(journal.data()), journal.size());
    const uint64_t before = StoreJournal::headerValuesCounted();
    const auto rollback = StoreJournal::read(StorePages::Bytes(bytes), 512, 8);
    const uint64_t counted = StoreJournal::headerValuesCounted() - before;
    EXPECT_LE(counted, 3 * 4 * (kHeaders + 1)) << "the headers' values were each counted against the others";
    EXPECT_TRUE(rollback.pages.empty());
}

} // namespace killedsavejournal
