#include "coredata/StoreRecovery.h"
#include "coredata/tests/CoreDataTestSupport.h"
#include "coredata/tests/KilledSaveJournal.h"
#include "coredata/tests/StoreFileTestSupport.h"
#include "coredata/tests/StoredTable.h"
#include "foundation/CommonDigest.h"
#include "testing/ByteSweep.h"
#include "testing/LogCapture.h"
#include "testing/PeakMemory.h"
#include "testing/Sanitizers.h"
#include "testing/TemporarySandbox.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// A save killed part way whose journal's count of the file's pages before it is damaged into a
// large number leaves the file, once rolled back, that long: a sparse run of zeros past its pages,
// terabytes of it, which SQLite never reads. The check of each number against its range reads the
// file's pages alone (a null in a ranged column sends it to the rows' bytes), and still finds a NaN
// among them.
TEST(NSPersistentStore, AFileRunningOnPastItsPagesIsReadNoFurtherThanThem)
{
    TemporarySandbox sandbox;
    constexpr uintmax_t kTail = uintmax_t(8) << 20;
    const struct {
        const char* name;
        double latitude; // the first bookmark's
    } cases[] = { { "sound", kFirstBookmarkLatitude }, { "a NaN", std::numeric_limits<double>::quiet_NaN() } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [directory, path] = storeFolder(sandbox, c.name);
        auto bytes = saveTwoBookmarks(path, c.latitude);
        ASSERT_FALSE(bytes.empty());
        std::filesystem::resize_file(path, bytes.size() + kTail);

        const uint64_t before = bytesReadByThisThread();
        auto stack = Stack::open(path);
        const uint64_t read = bytesReadByThisThread() - before;
        ASSERT_TRUE(stack.store) << stack.error->description();
        auto names = column(fetch(stack.context, "KESTBookmark", nullptr, "bookmarkName"), "bookmarkName");
        if (!std::isnan(c.latitude)) {
            EXPECT_FALSE(stack.store->setAside());
            EXPECT_EQ(names, (std::vector<std::string> { "row 0", "row 1" }));
            EXPECT_LT(read, kTail) << "the zeros past the file's pages are read";
            continue;
        }
        EXPECT_TRUE(stack.store->setAside()) << "the file is found damaged";
        EXPECT_EQ(names, std::vector<std::string> { "row 1" });
    }
}

// A rollback can leave a store file running on far past its data, a sparse run of zeros that
// takes no disk (see above), and where the journal's page numbers were damaged too, with a page
// written back far out past them: the zeros are then a hole among the file's data. Either way,
// tens of gigabytes of zeros here, whatever opening does, they are not read nor held: on a later
// launch with a killed save's journal beside the file (which the store copies before SQLite
// plays it, then checks; its own zeros too), and when the file is damaged, set aside and its
// rows carried into a new store.
TEST(NSPersistentStore, AFileRunningOnPastItsDataIsNotReadThroughItsZeros)
{
    TemporarySandbox sandbox;
    LogCapture logs;
    constexpr uintmax_t kZeros = uintmax_t(32) << 30;
    enum class Left { KilledSaveJournal, NaN };
    const struct {
        const char* name;
        Left left;
        bool strayPage; // a page of the file written again past the zeros
        std::vector<std::string> names; // the bookmarks read once opened
    } cases[] = {
        { "a killed save's journal beside it", Left::KilledSaveJournal, false, { "row 0", "row 1" } },
        { "a killed save's journal beside it, both with a page past their zeros", Left::KilledSaveJournal, true,
            { "row 0", "row 1" } },
        { "damaged, set aside and its rows carried over", Left::NaN, false, { "row 1" } },
        { "damaged with a page past its zeros, set aside and its rows carried over", Left::NaN, true, { "row 1" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [directory, path] = storeFolder(sandbox, c.name);
        auto bytes = saveTwoBookmarks(
            path, c.left == Left::NaN ? std::numeric_limits<double>::quiet_NaN() : kFirstBookmarkLatitude);
        ASSERT_FALSE(bytes.empty());
        const size_t pageSize = size_t(bytes[16]) << 8 | bytes[17];
        const std::vector<uint8_t> lastPage(bytes.end() - long(pageSize), bytes.end());
        // The file, or its journal, runs on in zeros from `size`, with the last page past them.
        auto runOn = [&](const std::string& file, uint64_t size) {
            std::filesystem::resize_file(file, size + kZeros);
            if (c.strayPage) {
                ASSERT_TRUE(writeFileBytesAt(file, size + kZeros, lastPage));
            }
        };
        if (c.left == Left::KilledSaveJournal) {
            // The save renamed every bookmark and was killed once it had written every page.
            std::string copy = directory + "/saved.sqlite";
            ByteSweep::writeFileBytes(copy, bytes);
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(copy.c_str(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db, "UPDATE vx_KESTBookmark SET bookmarkName = 'Killed ' || bookmarkName", nullptr,
                          nullptr, nullptr),
                SQLITE_OK);
            sqlite3_close(db);
            auto after = ByteSweep::fileBytes(copy);
            std::remove(copy.c_str());
            std::vector<size_t> records;
            auto journal = journalOf(bytes, after, pageSize, records);
            ASSERT_FALSE(records.empty());
            ByteSweep::writeFileBytes(path + "-journal", journal);
            if (c.strayPage)
                runOn(path + "-journal", journal.size());
            bytes = after;
            ByteSweep::writeFileBytes(path, bytes);
        }
        runOn(path, bytes.size());
        const uint64_t length = std::filesystem::file_size(path);

        const uint64_t before = bytesReadByThisThread();
        PeakMemory memory;
        auto stack = Stack::open(path);
        const int64_t growth = memory.growth();
        const uint64_t read = bytesReadByThisThread() - before;
        ASSERT_TRUE(stack.store) << stack.error->description();
        EXPECT_LT(read, kZeros / 1024) << "the zeros past the file's data are read";
        EXPECT_LT(growth, int64_t(1) << 30) << "the zeros past the file's data are held";
        EXPECT_EQ(column(fetch(stack.context, "KESTBookmark", nullptr, "bookmarkName"), "bookmarkName"), c.names);
        EXPECT_EQ(bool(stack.store->setAside()), c.left == Left::NaN);
        if (!stack.store->setAside())
            continue;
        const std::string kept = stack.store->setAside()->keptPath;
        EXPECT_EQ(std::filesystem::file_size(kept), length) << "the file is kept as it was";
        EXPECT_EQ(fileBytesAt(kept, 0, bytes.size()), bytes);
        if (c.strayPage) {
            EXPECT_EQ(fileBytesAt(kept, bytes.size() + kZeros, pageSize), lastPage);
        }
    }
}

// The steps that keep a store file as it was found copy a sparse tail as a sparse tail, check a
// journal that runs on in zeros and name the file after its data and length, without reading
// the zeros.
TEST(StoreRecovery, AFilesSparseTailIsCopiedAndNamedUnread)
{
    TemporarySandbox sandbox;
    constexpr uintmax_t kTail = uintmax_t(16) << 20;
    const std::string path = sandbox.path("Volantrix.sqlite");
    std::vector<uint8_t> data(3 * 4096);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7 + 1);
    data[16] = 0x10; // pages of 4096 bytes
    data[17] = 0;
    auto write = [&](uintmax_t tail) {
        ByteSweep::writeFileBytes(path, data);
        std::filesystem::resize_file(path, data.size() + tail);
    };
    write(kTail);
    ByteSweep::writeFileBytes(path + "-journal", { 1, 2, 3 });

    uint64_t before = bytesReadByThisThread();
    const std::string copy = StoreRecovery::copyBeforeOpening(path);
    EXPECT_LT(bytesReadByThisThread() - before, kTail) << "copying the file reads its zeros";
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(std::filesystem::file_size(copy), data.size() + kTail);
    auto copied = ByteSweep::fileBytes(copy);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), copied.begin()));
    EXPECT_TRUE(std::all_of(copied.begin() + long(data.size()), copied.end(), [](uint8_t b) { return b == 0; }));
    struct stat status { };
    ASSERT_EQ(::stat(copy.c_str(), &status), 0);
    EXPECT_LT(uintmax_t(status.st_blocks) * 512, kTail) << "the copy's tail takes disk";
    EXPECT_EQ(ByteSweep::fileBytes(copy + "-journal"), (std::vector<uint8_t> { 1, 2, 3 }));
    StoreRecovery::removeWithCompanions(copy);

    // A journal whose header was never synced (magic and count zero), running on in zeros: its
    // records run to its end, and those of zeros name no page.
    std::vector<uint8_t> journal(512, 0);
    const uint8_t header[] = { 0x5e, 0xed, 0x12, 0x34, 0, 0, 0, 3, 0, 0, 2, 0, 0, 0, 0x10, 0 };
    std::copy(std::begin(header), std::end(header), journal.begin() + 12);
    ByteSweep::writeFileBytes(path + "-journal", journal);
    std::filesystem::resize_file(path + "-journal", journal.size() + kTail);
    before = bytesReadByThisThread();
    EXPECT_TRUE(StoreRecovery::journalRestoresWhole(path));
    EXPECT_LT(bytesReadByThisThread() - before, kTail) << "checking the journal reads its zeros";
    std::remove((path + "-journal").c_str());

    // The same file is kept under the same name; one of another length under another, and so is
    // one with another page past its zeros (a hole among its data, named by its place and length
    // rather than read), where files alike up to their zeros would otherwise take one name and
    // the later be moved over the earlier.
    const std::string store = sandbox.path("store.sqlite");
    std::vector<std::string> names;
    const struct {
        uintmax_t tail;
        uint8_t stray; // a page of this byte written past the zeros, none when 0
    } files[] = { { kTail, 0 }, { kTail, 0 }, { kTail + 4096, 0 }, { kTail, 1 }, { kTail, 1 }, { kTail, 2 } };
    for (const auto& [tail, stray] : files) {
        write(tail);
        uintmax_t length = data.size() + tail;
        if (stray) {
            std::FILE* file = std::fopen(path.c_str(), "r+b");
            ASSERT_TRUE(file);
            std::vector<uint8_t> page(4096, stray);
            ASSERT_EQ(::fseeko(file, off_t(data.size() + tail), SEEK_SET), 0);
            ASSERT_EQ(std::fwrite(page.data(), 1, page.size(), file), page.size());
            std::fclose(file);
            length += page.size();
        }
        before = bytesReadByThisThread();
        auto kept = StoreRecovery::setAside(path, store);
        EXPECT_LT(bytesReadByThisThread() - before, kTail) << "naming the file reads its zeros";
        ASSERT_TRUE(kept);
        EXPECT_EQ(std::filesystem::file_size(path), length) << "the file stays until a new store takes its place";
        EXPECT_EQ(std::filesystem::file_size(*kept), length);
        names.push_back(*kept);
        StoreRecovery::removeWithCompanions(*kept);
    }
    EXPECT_EQ(names[0], names[1]);
    EXPECT_NE(names[0], names[2]);
    EXPECT_EQ(names[3], names[4]);
    EXPECT_NE(names[3], names[5]);
    EXPECT_NE(names[3], names[0]);
}

// Setting a file aside names it after its contents, read a piece at a time: a store of hundreds of
// megabytes costs no more than a piece of it in memory at launch. The names are those the whole
// file's digest gives (its data, holes among it read as zeros, and where a sparse tail runs on
// past that, the file's length), so the same damage is still kept once under one name.
TEST(StoreRecovery, AFileIsSetAsideUnderItsDigestReadAPieceAtATime)
{
    TemporarySandbox sandbox;
    const std::string path = sandbox.path("Volantrix.sqlite");
    const std::string store = sandbox.path("store.sqlite");
    auto nameOf
        = [&](const std::string& named) { return store + ".unreadable-" + CommonDigest::sha1Hex(named).substr(0, 12); };
    // A file of 64 MiB of data, written a MiB at a time so that the test holds no more, and its
    // name taken so too.
    constexpr size_t kPiece = size_t(1) << 20, kPieces = 64;
    std::string expected;
    {
        std::string piece(kPiece, '\0');
        for (size_t j = 0; j < kPiece; ++j)
            piece[j] = char(j * 13 + 5);
        CommonDigest::Digest whole(CommonDigest::Algorithm::SHA1);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(file);
        for (size_t i = 0; i < kPieces; ++i) {
            piece[0] = char(i); // each piece its own
            ASSERT_EQ(std::fwrite(piece.data(), 1, kPiece, file), kPiece);
            whole.update(piece);
        }
        std::fclose(file);
        expected = store + ".unreadable-" + whole.finishHex().substr(0, 12);
    }
    {
        PeakMemory memory;
        auto kept = StoreRecovery::setAside(path, store);
        const int64_t growth = memory.growth();
        ASSERT_TRUE(kept);
        EXPECT_EQ(*kept, expected);
        EXPECT_LT(growth, int64_t(16) << 20) << "setting the file aside held it in memory";
        StoreRecovery::removeWithCompanions(*kept);
    }

    // Small files, each named as the digest of its whole contents names it.
    std::string data(3 * 4096, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 + 1);
    const struct {
        const char* name;
        uintmax_t hole; // zeros left a hole after the first page, none when 0
        uintmax_t tail; // the sparse tail's length
    } cases[] = { { "data alone", 0, 0 }, { "a hole among the data", 8192, 0 }, { "a sparse tail", 0, 65536 },
        { "both", 8192, 65536 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(path.c_str());
        std::string contents = data.substr(0, 4096) + std::string(size_t(c.hole), '\0') + data.substr(4096);
        {
            std::FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_TRUE(file);
            ASSERT_EQ(std::fwrite(data.data(), 1, 4096, file), 4096u);
            ASSERT_EQ(std::fseek(file, long(4096 + c.hole), SEEK_SET), 0);
            ASSERT_EQ(std::fwrite(data.data() + 4096, 1, data.size() - 4096, file), data.size() - 4096);
            std::fclose(file);
        }
        std::filesystem::resize_file(path, contents.size() + c.tail);
        const std::string named = c.tail
            ? contents + std::string(1, '\0') + "length " + std::to_string(contents.size() + c.tail)
            : contents;
        auto kept = StoreRecovery::setAside(path, store);
        ASSERT_TRUE(kept);
        EXPECT_EQ(*kept, nameOf(named));
        StoreRecovery::removeWithCompanions(*kept);
    }
}

// A journal of 64 MiB is checked a record at a time, and the file it restores read through it a
// page at a time: the check holds no more than a few pages of either, and answers as it does for
// a small one. Where it does not restore the file whole, the rows are carried over from the file
// with the pages its records that check give back, read from the journal as they are needed.
TEST(StoreRecovery, ALargeJournalIsCheckedARecordAtATime)
{
    TemporarySandbox sandbox;
    const std::string original = sandbox.path("original.sqlite");
    constexpr uint32_t kPageSize = 4096, kSector = 512, kNonce = 0x5A17C0DE;
#ifndef VX_UNDER_A_SANITIZER
    constexpr uint32_t kRows = 16384; // 64 MiB of records
#else
    constexpr uint32_t kRows = 1024; // a sanitizer's run is far slower, and measures no memory
#endif
    // The file as found: a database of a row of 4000 bytes a page, as a save that changed every
    // page left it before it wrote any, its journal holding each page as the file does.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(original.c_str(), &db), SQLITE_OK);
        const std::string fill = "PRAGMA page_size = " + std::to_string(kPageSize)
            + "; CREATE TABLE filler (bytes BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
              "WHERE i < "
            + std::to_string(kRows) + ") INSERT INTO filler SELECT randomblob(4000) FROM n";
        ASSERT_EQ(sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    const auto kPages = uint32_t(std::filesystem::file_size(original) / kPageSize);
    ASSERT_GT(kPages, kRows);
    auto put = [](std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
        for (size_t i = 0; i < 4; ++i)
            bytes[at + i] = uint8_t(value >> (24 - 8 * i));
    };
    const struct {
        const char* name;
        bool lastChecksumWrong;
        bool restores;
    } cases[] = { { "the last record's checksum wrong", true, false }, { "every record whole", false, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [directory, path] = storeFolder(sandbox, c.name);
        std::filesystem::copy_file(original, path);
        // Written a record at a time, so that the test holds no more.
        {
            std::FILE* journal = std::fopen((path + "-journal").c_str(), "wb");
            std::FILE* file = std::fopen(original.c_str(), "rb");
            ASSERT_TRUE(journal && file);
            std::vector<uint8_t> header(kSector);
            const uint8_t magic[] = { 0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7 };
            std::copy(std::begin(magic), std::end(magic), header.begin());
            put(header, 8, kPages);
            put(header, 12, kNonce);
            put(header, 16, kPages);
            put(header, 20, kSector);
            put(header, 24, kPageSize);
            ASSERT_EQ(std::fwrite(header.data(), 1, header.size(), journal), header.size());
            std::vector<uint8_t> record(kPageSize + 8);
            for (uint32_t page = 1; page <= kPages; ++page) {
                put(record, 0, page);
                uint32_t checksum = kNonce;
                ASSERT_EQ(std::fread(record.data() + 4, 1, kPageSize, file), kPageSize);
                for (uint32_t j = kPageSize - 200; j > 0 && j < kPageSize; j -= 200)
                    checksum += record[4 + j];
                put(record, 4 + kPageSize, checksum + (c.lastChecksumWrong && page == kPages ? 1 : 0));
                ASSERT_EQ(std::fwrite(record.data(), 1, record.size(), journal), record.size());
            }
            std::fclose(file);
            std::fclose(journal);
        }
        ASSERT_GE(std::filesystem::file_size(path + "-journal"), uintmax_t(kPages) * (kPageSize + 8));
        PeakMemory memory;
        const bool restores = StoreRecovery::journalRestoresWhole(path);
        const int64_t growth = memory.growth();
        EXPECT_EQ(restores, c.restores);
#ifndef VX_UNDER_A_SANITIZER
        // A sanitizer holds on to memory freed, and its shadow grows with the memory touched.
        EXPECT_LT(growth, int64_t(16) << 20) << "the journal was held in memory";
#else
        (void)growth;
#endif
        if (c.restores)
            continue;
        // The store opened beside the journal that does not restore it whole is set aside, and its
        // rows carried over from the file with every page put back whose record checks: those
        // pages are read from the journal as they are needed, not held.
        LogCapture logs;
        PeakMemory carrying;
        auto stack = Stack::open(path);
        const int64_t carried = carrying.growth();
        ASSERT_TRUE(stack.store) << stack.error->description();
        EXPECT_TRUE(stack.store->setAside());
        std::printf("a store beside a journal of %llu MiB of records that check carried over: memory grew %lld MiB\n",
            (unsigned long long)(uint64_t(kPages) * (kPageSize + 8) >> 20), (long long)(carried >> 20));
#ifndef VX_UNDER_A_SANITIZER
        EXPECT_LT(carried, int64_t(24) << 20) << "the journal's pages were held in memory";
#endif
    }
}

// A damaged store of 64 MiB is carried over into the new store without holding the file, or a
// copy of it, in memory: its pages are read as they are needed, whether SQLite reads the file
// itself, a copy whose header is mended, or one whose schema is written anew from the pages
// found. Every row comes back.
TEST(StoreRecovery, ALargeDamagedStoreIsCarriedOverAPageAtATime)
{
    TemporarySandbox sandbox;
    LogCapture logs;
#ifndef VX_UNDER_A_SANITIZER
    constexpr int64_t kRows = 50000; // of a KiB each: 64 MiB of pages
#else
    constexpr int64_t kRows = 3000; // a sanitizer's run is far slower, and measures no memory
#endif
    const std::string original = sandbox.path("original.sqlite");
    {
        auto stack = Stack::open(original);
        ASSERT_TRUE(stack.store);
        insert(stack.context, "KESTBookmark", { { "bookmarkName", Value("first") }, { "bookmarkLat", Value(48.8) } });
        ASSERT_TRUE(stack.context->save(nullptr));
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(original.c_str(), &db), SQLITE_OK);
        const std::string fill = "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < "
            + std::to_string(kRows)
            + ") INSERT INTO vx_KESTBookmark (vx_pk, bookmarkName, bookmarkLat) "
              "SELECT i, printf('%08d', i) || hex(randomblob(500)), 48.8 FROM n";
        ASSERT_EQ(sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    auto table = storedTable(original, "vx_KESTBookmark");
    ASSERT_TRUE(table);
    const uint64_t length = std::filesystem::file_size(original);
    ASSERT_GT(length, uint64_t(kRows) * 1100);
    const size_t pageSize = size_t(table->pageSize);
    // A leaf of the bookmarks' table in the middle of the file.
    uint64_t leaf = length / 2 / pageSize * pageSize;
    while (fileBytesAt(original, leaf, 1) != std::vector<uint8_t> { 0x0D })
        leaf += pageSize;
    // The place of the bookmarks' root page number in their schema entry.
    const auto firstPage = fileBytesAt(original, 0, pageSize);
    const std::string named = "tablevx_KESTBookmarkvx_KESTBookmark";
    auto entry = std::search(firstPage.begin(), firstPage.end(), named.begin(), named.end());
    ASSERT_NE(entry, firstPage.end());
    const uint64_t rootNumber = uint64_t(entry - firstPage.begin()) + named.size();
    ASSERT_EQ(int64_t(firstPage[rootNumber]), table->rootPage);

    const struct {
        const char* name;
        uint64_t at;
        std::vector<uint8_t> bytes;
    } cases[] = {
        { "a leaf's kind", leaf, { 0 } },
        { "the header's page count", 28, { 0, 0, 0, 3 } },
        { "the table's root page number", rootNumber, { 0x7F } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [directory, path] = storeFolder(sandbox, c.name);
        std::filesystem::copy_file(original, path);
        ASSERT_TRUE(writeFileBytesAt(path, c.at, c.bytes));
        PeakMemory memory;
        auto stack = Stack::open(path);
        const int64_t growth = memory.growth();
        ASSERT_TRUE(stack.store) << stack.error->description();
        ASSERT_TRUE(stack.store->setAside());
        std::printf("a damaged store of %llu MiB carried over (%s): memory grew %lld MiB\n",
            (unsigned long long)(length >> 20), c.name, (long long)(growth >> 20));
#ifndef VX_UNDER_A_SANITIZER
        // A sanitizer holds on to memory freed, and its shadow grows with the memory touched.
        EXPECT_LT(growth, int64_t(24) << 20) << "the damaged file was held in memory";
#endif
        EXPECT_EQ(
            stack.context->countForFetchRequest(NSFetchRequest::fetchRequestWithEntityName("KESTBookmark"), nullptr),
            NSUInteger(kRows));
        // Each row with its own values: its name starts with its key.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* own = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db,
                      "SELECT count(*) FROM vx_KESTBookmark WHERE substr(bookmarkName, 1, 8) = printf('%08d', vx_pk)"
                      " OR (vx_pk = 1 AND bookmarkName = 'first')",
                      -1, &own, nullptr),
            SQLITE_OK);
        ASSERT_EQ(sqlite3_step(own), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int64(own, 0), kRows);
        sqlite3_finalize(own);
        sqlite3_close(db);
    }
}

} // namespace
