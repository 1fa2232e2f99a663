#include "coredata/tests/CoreDataTestSupport.h"
#include "coredata/tests/KilledSaveJournal.h"
#include "coredata/tests/StoreFileTestSupport.h"
#include "coredata/tests/StoreSweepFixture.h"
#include "testing/ByteSweep.h"
#include "testing/LogCapture.h"
#include "testing/PeakMemory.h"
#include "testing/TemporarySandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// A save killed after it wrote some of the file's pages leaves them with its journal, from which
// the next open restores the file as it was before the save. The journal damaged (every byte of
// its header, page numbers and checksums, and every 29th byte and length of the rest, replaced
// or cut), the rollback may stop short or not run: the store then is not opened as it is, half
// the save's, but set aside with its journal as they were found. Whatever is not set aside reads
// no value of the killed save.
TEST(NSPersistentStore, AKilledSaveWhoseJournalIsDamagedIsNeverReadAsSaved)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    std::string original = sandbox.path("original.sqlite");
    auto fixture = SweepFixture::make(original);
    const size_t pageSize = fixture.pageSize;
    const auto save = KilledSave::make(fixture, sandbox.path("saved.sqlite"));
    const auto& journal = save.journal;
    const auto& records = save.records;
    ASSERT_GE(records.size(), 6u);
    // Killed half way through writing the changed pages.
    const auto file = save.fileWritten(fixture, records.size() / 2);

    // The places whose damage is always tried: the header, and each record's page number and checksum.
    std::set<size_t> always;
    for (size_t at = 0; at < 28; ++at)
        always.insert(at);
    for (size_t record : records) {
        for (size_t i = 0; i < 4; ++i) {
            always.insert(record + i);
            always.insert(record + 4 + pageSize + i);
        }
    }
    std::vector<ByteSweep::Damage> cases { { journal, journal.size(), journal.size(), "whole" } };
    ByteSweep::forEach(journal, [&](const ByteSweep::Damage& damage) {
        bool cut = damage.bytes.size() != journal.size();
        if (always.count(damage.first) || damage.first % 29 == 0 || (cut && damage.bytes.size() % 29 == 0))
            cases.push_back(damage);
    });
    std::string directory = sandbox.path("case");
    std::string path = directory + "/Volantrix.sqlite";
    size_t setAside = 0, setAsideKilled = 0, readKilled = 0;
    for (const auto& damage : cases) {
        SCOPED_TRACE(damage.label);
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        ByteSweep::writeFileBytes(path, file);
        ByteSweep::writeFileBytes(path + "-journal", damage.bytes);
        auto stack = Stack::open(path);
        ASSERT_TRUE(stack.store) << stack.error->description();
        if (damage.label == "whole") {
            EXPECT_FALSE(stack.store->setAside()) << "a whole journal restores the file";
        }
        const size_t killed = KilledSave::rowsRead(stack);
        if (stack.store->setAside()) {
            // Its rows are carried over as far as the rollback went.
            ++setAside;
            setAsideKilled += killed ? 1 : 0;
            EXPECT_EQ(ByteSweep::fileBytes(stack.store->setAside()->keptPath), file);
            EXPECT_EQ(ByteSweep::fileBytes(stack.store->setAside()->keptPath + "-journal"), damage.bytes);
            for (const auto& entry : std::filesystem::directory_iterator(directory)) {
                std::string name = entry.path().filename().string();
                EXPECT_TRUE(name.rfind("Volantrix.sqlite", 0) == 0 && name.find(".opening") == std::string::npos
                    && name.find(".rolled-back") == std::string::npos)
                    << name << " is left beside the store";
            }
            continue;
        }
        EXPECT_EQ(killed, 0u) << "rows of the killed save read back, and nothing was set aside";
        readKilled += killed ? 1 : 0;
        if (damage.label == "whole") {
            EXPECT_EQ(fixture.lostRows(stack, {}), std::vector<std::string> {}) << "the save is rolled back whole";
        }
    }
    std::printf("killed save's journal sweep: %zu cases, %zu set aside (%zu of them carrying rows of the killed save), "
                "%zu read the killed save\n",
        cases.size(), setAside, setAsideKilled, readKilled);
}

// A record's checksum samples its page's bytes, not its page number: one byte of the number
// damaged names another page of the file, whose contents the rollback would replace by the
// record's, leaving the page the record was taken from as the killed save wrote it (the filters'
// leaf given the bookmarks' old rows, the bookmarks read as the save left them). A record may
// only restore a page the save could have written, and a restore whose result does not check is
// told of, the files kept. Over every record named as every other page of the file, in stores of
// three page sizes killed before, half way through and after writing the save's pages: no row of an entity not told
// of is lost, read as the killed save left it, or read where it was never saved.
TEST(NSPersistentStore, AJournalRecordNamingAnotherPageLosesNoRowUntold)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    size_t cases = 0, toldOf = 0;
    // Stores of three page sizes, and saves that rename every entity's rows or the bookmarks' alone
    // (the other tables' pages then in no record).
    const struct {
        size_t pageSize;
        std::vector<std::string> renamed;
    } saves[] = { { 512, {} }, { 512, { "KESTBookmark" } }, { 1024, {} }, { 4096, {} }, { 4096, { "KESTBookmark" } } };
    for (const auto& [pageSize, renamed] : saves) {
        const std::string name = std::to_string(pageSize) + (renamed.empty() ? "" : "-" + renamed.front());
        SCOPED_TRACE("pages of " + std::to_string(pageSize)
            + (renamed.empty() ? ", every entity renamed" : ", the bookmarks renamed"));
        const std::string original = sandbox.path("original-" + name + ".sqlite");
        auto fixture = SweepFixture::make(original, pageSize);
        const auto save = KilledSave::make(fixture, sandbox.path("saved-" + name + ".sqlite"), renamed);
        ASSERT_GE(save.records.size(), 2u);
        const size_t pages = fixture.bytes.size() / pageSize;
        // Each entity's rows before the save, as read.
        std::map<std::string, std::multiset<std::vector<std::pair<std::string, std::string>>>> before;
        for (const auto& row : fixture.rows)
            before[row.entity].insert(row.values);
        auto [directory, path] = storeFolder(sandbox, "case-" + name);
        std::vector<uint8_t> file;
        // Opens the file beside `journal`: every entity not told of reads as before the save.
        auto expectRestoredOrTold = [&, &directory = directory, &path = path](const std::vector<uint8_t>& journal) {
            ++cases;
            std::filesystem::remove_all(directory);
            std::filesystem::create_directories(directory);
            ByteSweep::writeFileBytes(path, file);
            ByteSweep::writeFileBytes(path + "-journal", journal);
            auto stack = Stack::open(path);
            if (!stack.store) {
                ADD_FAILURE() << "the store does not open: " << stack.error->description();
                return true;
            }
            const auto& setAside = stack.store->setAside();
            toldOf += setAside ? 1 : 0;
            for (const auto& [entity, rows] : before) {
                if (setAside
                    && std::count(setAside->incompleteEntities.begin(), setAside->incompleteEntities.end(), entity))
                    continue;
                std::multiset<std::vector<std::pair<std::string, std::string>>> read;
                size_t killed = 0;
                for (auto& values : SweepFixture::rowValues(stack, entity)) {
                    killed += values.front().second.rfind("Killed ", 0) == 0 ? 1 : 0;
                    read.insert(values);
                }
                size_t lost = 0;
                for (const auto& values : rows)
                    lost += read.count(values) ? 0 : 1;
                EXPECT_TRUE(lost == 0 && killed == 0 && read.size() == rows.size())
                    << entity << ": " << lost << " of " << rows.size() << " rows lost, " << killed
                    << " read as the killed save left them, " << read.size() << " read, and the user is not told"
                    << (setAside ? "" : " (nothing set aside)");
            }
            return bool(setAside);
        };
        // Killed before it wrote a page, half way through writing them, and once it had written
        // them all.
        for (size_t written : { size_t(0), save.records.size() / 2, save.records.size() }) {
            SCOPED_TRACE("killed once it had written " + std::to_string(written) + " of "
                + std::to_string(save.records.size()) + " pages");
            file = save.fileWritten(fixture, written);
            EXPECT_FALSE(expectRestoredOrTold(save.journal)) << "the whole journal restores the file";
            for (size_t record : save.records) {
                const size_t named = size_t(save.journal[record]) << 24 | size_t(save.journal[record + 1]) << 16
                    | size_t(save.journal[record + 2]) << 8 | save.journal[record + 3];
                for (size_t page = 1; page <= pages; ++page) {
                    if (page == named)
                        continue;
                    auto journal = save.journal;
                    for (size_t i = 0; i < 4; ++i)
                        journal[record + i] = uint8_t(page >> (8 * (3 - i)));
                    SCOPED_TRACE("the record at " + std::to_string(record) + " of page " + std::to_string(named)
                        + " naming page " + std::to_string(page));
                    expectRestoredOrTold(journal);
                }
            }
        }
    }
    std::printf("journal records naming another page: %zu cases, %zu set aside\n", cases, toldOf);
}

// A journal's header gives the file's length before the save, to which the rollback cuts or
// stretches it. One byte of it damaged stretched the store to gigabytes (sparse) with nothing
// told, and with the file's own page count damaged too, the opening's check of every page took
// memory for them all. No save leaves a length past both the file as found and every page its
// journal holds (it journals every page of the file it changes, those it cuts off among them):
// such a header is damaged, and the file is kept with its journal as found, no longer than it was.
TEST(NSPersistentStore, AJournalsLengthBeforeTheSavePastTheFileIsADamagedHeader)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    auto fixture = SweepFixture::make(sandbox.path("original.sqlite"));
    const auto save = KilledSave::make(fixture, sandbox.path("saved.sqlite"));
    ASSERT_GE(save.records.size(), 2u);
    const auto written = save.fileWritten(fixture, save.records.size() / 2);
    const struct {
        const char* name;
        size_t at; // the byte of the journal's length before the save
        uint8_t to;
        uint8_t filePageCount; // the high byte of the file's own page count, where damaged too
    } cases[] = {
        { "its high byte: 8 GiB", 16, 0x01, 0 },
        { "its second byte: 32 MiB", 17, 0x01, 0 },
        { "its third byte", 18, 0x01, 0 },
        { "its high byte, and the file's page count", 16, 0xD0, 0xD0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [directory, path] = storeFolder(sandbox, c.name);
        auto journal = save.journal;
        journal[c.at] = c.to;
        auto file = written;
        if (c.filePageCount)
            file[28] = c.filePageCount;
        ByteSweep::writeFileBytes(path, file);
        ByteSweep::writeFileBytes(path + "-journal", journal);
        PeakMemory peak;
        auto stack = Stack::open(path);
        const int64_t growth = peak.growth();
        ASSERT_TRUE(stack.store) << stack.error->description();
        EXPECT_LT(std::filesystem::file_size(path), uintmax_t(1) << 20) << "the store was stretched";
#ifndef VX_UNDER_A_SANITIZER
        EXPECT_LT(growth, int64_t(64) << 20) << "the opening took memory for pages the file does not have";
#else
        (void)growth;
#endif
        const auto& setAside = stack.store->setAside();
        if (!setAside) {
            ADD_FAILURE() << "the store was opened as the damaged journal restored it, nothing told";
            continue;
        }
        EXPECT_EQ(ByteSweep::fileBytes(setAside->keptPath + "-journal"), journal);
        EXPECT_EQ(std::filesystem::file_size(setAside->keptPath), file.size()) << "the kept file was stretched";
    }
}

// A save larger than the page cache syncs its journal more than once: each time, the header of
// the records synced gets its magic and count, and a new header follows at the next sector for
// the records journaled after, written with its magic and count zero. A save killed before its
// second sync leaves that header so, or all zeros where the header's write never reached the
// disk: SQLite's rollback ends the journal there and restores the pages of the synced records,
// the only ones the save wrote to the file. The store opens the file so rolled back, as it was
// before the save, and sets nothing aside.
TEST(NSPersistentStore, AJournalEndingAtAnUnsyncedSegmentsHeaderRestoresTheFileWhole)
{
    TemporarySandbox sandbox;
    LogCapture logs;
    auto fixture = SweepFixture::make(sandbox.path("original.sqlite"));
    const auto save = KilledSave::make(fixture, sandbox.path("saved.sqlite"));
    const auto& journal = save.journal;
    const auto& records = save.records;
    ASSERT_GE(records.size(), 4u);
    constexpr size_t kSector = 512;
    const size_t synced = records.size() / 2;
    // The first segment: the header, its count that of the records synced, and those records.
    std::vector<uint8_t> first(journal.begin(), journal.begin() + long(records[synced]));
    for (size_t i = 0; i < 4; ++i)
        first[8 + i] = uint8_t(synced >> (8 * (3 - i)));
    first.resize((first.size() + kSector - 1) / kSector * kSector);
    const std::vector<uint8_t> unsyncedRecords(journal.begin() + long(records[synced]), journal.end());
    const auto file = save.fileWritten(fixture, synced);

    std::vector<uint8_t> asWritten(kSector, 0); // the first header's but for its magic and count
    std::copy(journal.begin() + 12, journal.begin() + 28, asWritten.begin() + 12);
    const std::vector<uint8_t> zeros(kSector, 0);
    const struct {
        const char* name;
        const std::vector<uint8_t>& header; // the second segment's
        bool records; // whether its records follow it
    } cases[] = {
        { "its magic and count zero, its records after it", asWritten, true },
        { "all zeros, its records after it", zeros, true },
        { "all zeros, the journal's end", zeros, false },
    };
    std::string directory = sandbox.path("case");
    std::string path = directory + "/Volantrix.sqlite";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        auto segments = first;
        segments.insert(segments.end(), c.header.begin(), c.header.end());
        if (c.records)
            segments.insert(segments.end(), unsyncedRecords.begin(), unsyncedRecords.end());
        ByteSweep::writeFileBytes(path, file);
        ByteSweep::writeFileBytes(path + "-journal", segments);
        auto stack = Stack::open(path);
        ASSERT_TRUE(stack.store) << stack.error->description();
        EXPECT_FALSE(stack.store->setAside()) << "the file the rollback restored is set aside";
        EXPECT_EQ(fixture.lostRows(stack, {}), std::vector<std::string> {}) << "the save is rolled back whole";
        EXPECT_EQ(KilledSave::rowsRead(stack), 0u) << "rows of the killed save read back";
    }
}

// A journal whose first header reads as zeros restores nothing, and SQLite ignores it. The save
// may have written no page yet (its header never reached the disk), or the header may have been
// damaged after the save wrote pages whose older contents only the journal holds: the two read
// alike, so the file is set aside with the journal as found, whose records keep those contents,
// rather than opened with the journal left for SQLite to delete. Every readable row comes over.
TEST(NSPersistentStore, AJournalWhoseFirstHeaderIsZerosKeepsTheFileAsFound)
{
    TemporarySandbox sandbox;
    LogCapture logs;
    auto fixture = SweepFixture::make(sandbox.path("original.sqlite"));
    const auto save = KilledSave::make(fixture, sandbox.path("saved.sqlite"));
    ASSERT_GE(save.records.size(), 2u);
    constexpr size_t kSector = 512;
    auto journal = save.journal;
    std::fill(journal.begin(), journal.begin() + long(kSector), 0);
    const struct {
        const char* name;
        size_t written; // the records whose pages the save wrote
    } cases[] = { { "no page written", 0 }, { "every page written", save.records.size() } };
    std::string directory = sandbox.path("case");
    std::string path = directory + "/Volantrix.sqlite";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        ByteSweep::writeFileBytes(path, save.fileWritten(fixture, c.written));
        ByteSweep::writeFileBytes(path + "-journal", journal);
        auto stack = Stack::open(path);
        ASSERT_TRUE(stack.store) << stack.error->description();
        ASSERT_TRUE(stack.store->setAside());
        EXPECT_EQ(ByteSweep::fileBytes(stack.store->setAside()->keptPath + "-journal"), journal);
        if (c.written == 0) {
            EXPECT_EQ(fixture.lostRows(stack, {}), std::vector<std::string> {});
            EXPECT_EQ(KilledSave::rowsRead(stack), 0u);
        }
    }
}

} // namespace
