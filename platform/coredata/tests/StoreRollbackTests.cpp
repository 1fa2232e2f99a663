#include "coredata/tests/CoreDataTestSupport.h"
#include "coredata/tests/KilledSaveJournal.h"
#include "coredata/tests/StoreFileTestSupport.h"
#include "coredata/tests/StoreSweepFixture.h"
#include "testing/ByteSweep.h"
#include "testing/LogCapture.h"
#include "testing/TemporarySandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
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
