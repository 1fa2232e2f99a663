#include "coredata/tests/CoreDataTestSupport.h"
#include "coredata/tests/StoreFileTestSupport.h"
#include "coredata/tests/StoreSweepFixture.h"
#include "coredata/tests/StoredTable.h"
#include "testing/ByteSweep.h"
#include "testing/LogCapture.h"
#include "testing/TemporarySandbox.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// A store in pages of the store's own size (4096 bytes), its schema on page 1 alone, whose first
// page is damaged where it says how the file is laid out: the page size the header gives (none,
// one the pages do not parse at, one that is not a power of two), or page 1's b-tree header, so
// that no schema entry reads and each table is found by its rows alone (the bookmarks' and the
// filter details' have as many columns; the types of their values tell them apart). Every row
// comes back.
TEST(NSPersistentStore, APageSizeOrASchemaPageHeaderDamagedLosesNoRow)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    auto fixture = SweepFixture::make(sandbox.path("original.sqlite"), 4096);
    ASSERT_EQ(fixture.bytes[16], 0x10);
    ASSERT_EQ(fixture.bytes[100], 0x0D) << "the schema is one leaf";
    struct Case {
        const char* name;
        size_t at;
        uint8_t to;
    };
    const Case cases[] = {
        { "page size 0", 16, 0x00 },
        { "page size 512", 16, 0x02 },
        { "page size 16384", 16, 0x40 },
        { "page size 4097", 17, 0x01 },
        { "page 1's kind", 100, 0x00 },
        { "page 1's cell count, high byte", 103, 0x7F },
        { "page 1's cell count", 104, 0x00 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ByteSweep::Damage damage { fixture.bytes, c.at, c.at + 1, c.name };
        damage.bytes[c.at] = c.to;
        fixture.expectEveryRowBack(sandbox, c.name, damage);
    }
}

// The file's header gives its length in pages, which SQLite takes over the file's own: lowered by
// damage (one bit of it cleared, say), every page past the count reads to SQLite as missing,
// though each is whole. For every count below the file's, the file is kept, and every row comes
// back: the file's own length is its length.
TEST(NSPersistentStore, APageCountLoweredInTheHeaderLosesNoRow)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    auto fixture = SweepFixture::make(sandbox.path("original.sqlite"));
    const uint32_t pages = uint32_t(fixture.bytes.size() / fixture.pageSize);
    const auto& bytes = fixture.bytes;
    ASSERT_EQ(uint32_t(bytes[28]) << 24 | uint32_t(bytes[29]) << 16 | uint32_t(bytes[30]) << 8 | bytes[31], pages);
    ASSERT_LT(pages, 256u) << "the count is in its last byte";
    ASSERT_TRUE(std::equal(bytes.begin() + 24, bytes.begin() + 28, bytes.begin() + 92))
        << "the count is valid for the file's version";
    for (uint32_t lowered = 1; lowered < pages; ++lowered) {
        const std::string name = std::to_string(lowered) + " pages of " + std::to_string(pages);
        SCOPED_TRACE(name);
        ByteSweep::Damage damage { bytes, 31, 32, name };
        damage.bytes[31] = uint8_t(lowered);
        fixture.expectEveryRowBack(sandbox, name, damage);
    }
}

// Byte 20 of the file's header reserves space at the end of each page, which the store's files
// never have: damaged, SQLite reads each page as holding less, and finds a row large enough for
// overflow pages running on in the wrong place. Every row comes back, the large ones whole.
TEST(NSPersistentStore, ReservedSpaceInTheHeaderLosesNoLargeRow)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    std::string original = sandbox.path("original.sqlite");
    std::vector<std::string> names;
    {
        auto stack = Stack::open(original);
        ASSERT_TRUE(stack.store);
        for (size_t length : { 8, 700, 3000 }) {
            names.push_back(std::string(length, char('a' + names.size())));
            insert(stack.context, "KESTBookmark", { { "bookmarkName", Value(names.back()) } });
        }
        ASSERT_TRUE(stack.context->save(nullptr));
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(original.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(db, "PRAGMA journal_mode = DELETE; PRAGMA page_size = 512; VACUUM", nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    }
    const auto bytes = ByteSweep::fileBytes(original);
    ASSERT_EQ(bytes[20], 0);
    for (uint8_t reserved : { 0x01, 0x20, 0x80, 0xFF }) {
        SCOPED_TRACE(int(reserved));
        auto damaged = bytes;
        damaged[20] = reserved;
        auto [directory, path] = storeFolder(sandbox, "reserved " + std::to_string(reserved));
        ByteSweep::writeFileBytes(path, damaged);
        auto stack = Stack::open(path);
        ASSERT_TRUE(stack.store) << stack.error->description();
        EXPECT_TRUE(ByteSweep::keptInDirectory(directory, damaged)) << "the damaged file is kept as it was";
        EXPECT_EQ(column(fetch(stack.context, "KESTBookmark", nullptr, "bookmarkName"), "bookmarkName"), names);
    }
}

// Bookmarks whose names are too long for a page run on to overflow pages. A leaf of the bookmarks'
// table whose header is damaged (its kind, or its count of cells) is read by walking its cell
// area, and a long row there comes back whole, its name read through its chain of overflow pages,
// in small pages (several leaves, names of 700 bytes and more running on) and large ones (one
// leaf, names of 6000 bytes and more running on).
TEST(NSPersistentStore, ALongRowOnADamagedLeafComesBackWhole)
{
    // Each name as its letters and its length ("a8", "b700"), which a failure prints readably;
    // a name of other letters than its first reads as "?".
    auto lettersAndLengths = [](const std::vector<std::string>& names) {
        std::vector<std::string> out;
        for (const auto& name : names) {
            bool same = !name.empty() && name.find_first_not_of(name[0]) == std::string::npos;
            out.push_back(same ? name.substr(0, 1) + std::to_string(name.size()) : "?");
        }
        return out;
    };
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    std::vector<std::string> names;
    for (size_t length : { 8, 700, 20, 3000, 6000, 12, 12000, 30 })
        names.push_back(std::string(length, char('a' + names.size())));
    for (size_t pageSize : { size_t(512), size_t(4096) }) {
        std::string original = sandbox.path("original-" + std::to_string(pageSize) + ".sqlite");
        {
            auto stack = Stack::open(original);
            ASSERT_TRUE(stack.store);
            for (const auto& name : names)
                insert(
                    stack.context, "KESTBookmark", { { "bookmarkName", Value(name) }, { "bookmarkLat", Value(1.5) } });
            ASSERT_TRUE(stack.context->save(nullptr));
        }
        std::vector<size_t> leaves;
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(original.c_str(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db,
                          ("PRAGMA journal_mode = DELETE; PRAGMA page_size = " + std::to_string(pageSize) + "; VACUUM")
                              .c_str(),
                          nullptr, nullptr, nullptr),
                SQLITE_OK);
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(
                db, "SELECT pageno FROM dbstat WHERE name = 'vx_KESTBookmark' AND pagetype = 'leaf'", -1, &s, nullptr);
            while (sqlite3_step(s) == SQLITE_ROW)
                leaves.push_back(size_t(sqlite3_column_int64(s, 0)));
            sqlite3_finalize(s);
            sqlite3_close(db);
        }
        ASSERT_FALSE(leaves.empty());
        const auto bytes = ByteSweep::fileBytes(original);
        for (size_t leaf : leaves) {
            for (const auto& [what, at] : { std::pair<const char*, size_t> { "kind", 0 }, { "count of cells", 4 } }) {
                const std::string name = std::to_string(pageSize) + " leaf " + std::to_string(leaf) + " " + what;
                SCOPED_TRACE(name);
                auto damaged = bytes;
                const size_t offset = (leaf - 1) * pageSize + at;
                ASSERT_EQ(damaged[(leaf - 1) * pageSize], 0x0D);
                damaged[offset] = 0;
                auto [directory, path] = storeFolder(sandbox, name);
                ByteSweep::writeFileBytes(path, damaged);
                auto stack = Stack::open(path);
                ASSERT_TRUE(stack.store) << stack.error->description();
                ASSERT_TRUE(stack.store->setAside()) << "the damaged leaf is found";
                EXPECT_TRUE(ByteSweep::keptInDirectory(directory, damaged)) << "the damaged file is kept as it was";
                EXPECT_EQ(lettersAndLengths(
                              column(fetch(stack.context, "KESTBookmark", nullptr, "bookmarkName"), "bookmarkName")),
                    lettersAndLengths(names));
            }
        }
    }
}

// Two damages at once: the schema's page with the bookmarks' entry (so that it does not read, and
// the table is found by its rows alone) and the first leaf of the bookmarks' table (so that its
// rows do not read). The table is
// still found by the rows of its other leaves, and every row they hold comes back.
TEST(NSPersistentStore, ATableWhoseFirstLeafIsDamagedIsFoundByItsOtherLeaves)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    std::string original = sandbox.path("original.sqlite");
    auto fixture = SweepFixture::make(original);
    std::set<size_t> leaves;
    for (const auto& row : fixture.rows) {
        if (row.entity == "KESTBookmark")
            leaves.insert(row.own.begin(), row.own.end());
    }
    auto table = storedTable(original, "vx_KESTBookmark");
    ASSERT_TRUE(table);
    leaves.erase(size_t(table->rootPage));
    ASSERT_GE(leaves.size(), 2u) << "the bookmarks' rows are on more than one leaf";
    // The left-most leaf: the first the root points to.
    const size_t root = table->firstPageOffset();
    ASSERT_EQ(fixture.bytes[root], 0x05) << "the root is an interior page";
    const size_t firstCell = size_t(fixture.bytes[root + 12]) << 8 | fixture.bytes[root + 13];
    const size_t first = size_t(fixture.bytes[root + firstCell]) << 24
        | size_t(fixture.bytes[root + firstCell + 1]) << 16 | size_t(fixture.bytes[root + firstCell + 2]) << 8
        | fixture.bytes[root + firstCell + 3];
    ASSERT_TRUE(leaves.count(first));
    const size_t leaf = (first - 1) * fixture.pageSize;
    // The schema's page that holds the bookmarks' entry.
    std::string named = "tablevx_KESTBookmarkvx_KESTBookmark";
    auto entry = std::search(fixture.bytes.begin(), fixture.bytes.end(), named.begin(), named.end());
    ASSERT_NE(entry, fixture.bytes.end());
    const size_t schema = size_t(entry - fixture.bytes.begin()) / fixture.pageSize * fixture.pageSize;
    const size_t kind = schema == 0 ? 100 : schema;
    std::vector<ByteSweep::Damage> damage { { fixture.bytes, kind, kind + 1, "the schema page's kind" },
        { fixture.bytes, leaf, leaf + 1, "the first leaf's kind" } };
    auto bytes = fixture.bytes;
    bytes[kind] = 0;
    bytes[leaf] = 0;
    auto [directory, path] = storeFolder(sandbox, "two damages");
    ByteSweep::writeFileBytes(path, bytes);
    auto stack = Stack::open(path);
    ASSERT_TRUE(stack.store) << stack.error->description();
    size_t spared = 0;
    EXPECT_EQ(fixture.lostRows(stack, damage, &spared), std::vector<std::string> {});
    EXPECT_GE(spared, fixture.rows.size() - 7) << "the rows of one leaf are lost";
}

// Two damages at once: a byte of page 1 (so that no schema entry reads there, and SQLite cannot
// read the schema) and the header of a table's first leaf (so that neither SQLite nor the reader
// of pages finds that leaf's rows through it): its kind, its count of cells, or its first cell
// pointer. The leaf's cells themselves are whole, and are found by walking its cell area: every
// row of every table comes back, whether the leaf is the table's root (a table of one leaf, as
// every table is in pages of 4096 bytes) or the first child of an interior root.
TEST(NSPersistentStore, ATableWhoseFirstLeafAndPageOneAreDamagedLosesNoRow)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    struct LeafDamage {
        const char* name;
        size_t at; // in the leaf's header
        uint8_t to;
    };
    const LeafDamage leafDamages[] = {
        { "leaf's kind", 0, 0x00 },
        { "leaf's cell count", 4, 0x00 },
        { "leaf's cell count, high byte", 3, 0x7F },
        { "leaf's first cell pointer", 8, 0x00 },
    };
    for (size_t pageSize : { size_t(512), size_t(4096) }) {
        std::string original = sandbox.path("original-" + std::to_string(pageSize) + ".sqlite");
        auto fixture = SweepFixture::make(original, pageSize);
        const std::vector<std::pair<const char*, size_t>> pageOneDamages {
            { "page 1's kind", 100 },
            { "page 1's cell count", 104 },
        };
        for (const char* entity : { "KESTBookmark", "KESTFilter", "KESTFilterDetail", "KESTAlert" }) {
            auto table = storedTable(original, std::string("vx_") + entity);
            ASSERT_TRUE(table);
            // The first leaf: the root, or the first child an interior root points to.
            size_t leaf = table->firstPageOffset();
            if (fixture.bytes[leaf] == 0x05) {
                const size_t cell = size_t(fixture.bytes[leaf + 12]) << 8 | fixture.bytes[leaf + 13];
                const size_t child = size_t(fixture.bytes[leaf + cell]) << 24
                    | size_t(fixture.bytes[leaf + cell + 1]) << 16 | size_t(fixture.bytes[leaf + cell + 2]) << 8
                    | fixture.bytes[leaf + cell + 3];
                leaf = (child - 1) * pageSize;
            }
            ASSERT_EQ(fixture.bytes[leaf], 0x0D) << entity;
            for (const auto& leafDamage : leafDamages) {
                for (const auto& [pageOne, at] : pageOneDamages) {
                    const std::string name
                        = std::to_string(pageSize) + " " + entity + ", " + leafDamage.name + ", " + pageOne;
                    SCOPED_TRACE(name);
                    auto bytes = fixture.bytes;
                    bytes[leaf + leafDamage.at] = leafDamage.to;
                    bytes[at] = 0;
                    auto [directory, path] = storeFolder(sandbox, name);
                    ByteSweep::writeFileBytes(path, bytes);
                    auto stack = Stack::open(path);
                    ASSERT_TRUE(stack.store) << stack.error->description();
                    EXPECT_TRUE(ByteSweep::keptInDirectory(directory, bytes)) << "the damaged file is kept as it was";
                    EXPECT_EQ(fixture.lostRows(stack, {}), std::vector<std::string> {});
                }
            }
        }
    }
}

// Two damages at once: an entry of the file's free list changed to name a table's root page, and
// a byte of page 1. The page is the table's all the same (its schema entry names it as its root;
// a store never drops a table, so no root is ever freed): every row comes back.
TEST(NSPersistentStore, AFreeListEntryNamingATablesRootAndPageOneDamagedLoseNoRow)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    for (size_t pageSize : { size_t(512), size_t(4096) }) {
        std::string original = sandbox.path("original-" + std::to_string(pageSize) + ".sqlite");
        auto fixture = SweepFixture::make(original, pageSize);
        // Rows deleted and pages freed: a free list of a trunk and its leaves.
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(original.c_str(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db,
                          "PRAGMA journal_mode = DELETE; CREATE TABLE vx_Spare (x); INSERT INTO vx_Spare VALUES "
                          "(zeroblob(10000)); DELETE FROM vx_Spare",
                          nullptr, nullptr, nullptr),
                SQLITE_OK);
            sqlite3_close(db);
        }
        const auto bytes = ByteSweep::fileBytes(original);
        auto word = [&](size_t at) {
            return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8
                | bytes[at + 3];
        };
        const uint32_t trunk = word(32);
        ASSERT_GE(word(36), 2u) << "a trunk page and its leaves";
        ASSERT_GE(word((trunk - 1) * pageSize + 4), 1u);
        const size_t entry = (trunk - 1) * pageSize + 8 + 3; // the first leaf's number, its last byte
        for (const char* entity : { "KESTBookmark", "KESTFilter", "KESTAlert" }) {
            auto table = storedTable(original, std::string("vx_") + entity);
            ASSERT_TRUE(table);
            ASSERT_LT(table->rootPage, 256);
            for (size_t pageOne : { size_t(100), size_t(104) }) {
                const std::string name
                    = std::to_string(pageSize) + " " + entity + ", page 1 byte " + std::to_string(pageOne);
                SCOPED_TRACE(name);
                auto damaged = bytes;
                ASSERT_EQ(word(entry - 3) >> 8, 0u);
                damaged[entry] = uint8_t(table->rootPage);
                damaged[pageOne] = 0;
                auto [directory, path] = storeFolder(sandbox, name);
                ByteSweep::writeFileBytes(path, damaged);
                auto stack = Stack::open(path);
                ASSERT_TRUE(stack.store) << stack.error->description();
                EXPECT_TRUE(ByteSweep::keptInDirectory(directory, damaged)) << "the damaged file is kept as it was";
                EXPECT_EQ(fixture.lostRows(stack, {}), std::vector<std::string> {});
            }
        }
    }
}

// A page on the file's free list still holding rows of the bookmarks' shape (a table dropped, its
// pages not cleared) is no table: with the bookmarks' schema entry pointing past the end of the
// file, their table is the one tree of their shape left, and is found.
TEST(NSPersistentStore, APageOnTheFreeListIsNotTakenForATable)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    std::string original = sandbox.path("original.sqlite");
    auto fixture = SweepFixture::make(original, 4096);
    auto bookmarks = storedTable(original, "vx_KESTBookmark");
    ASSERT_TRUE(bookmarks);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(original.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                      "CREATE TABLE vx_Spare (x); INSERT INTO vx_Spare VALUES (zeroblob(10000)); DROP TABLE vx_Spare",
                      nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    }
    auto bytes = ByteSweep::fileBytes(original);
    auto word = [&](size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    const size_t pageSize = fixture.pageSize;
    const uint32_t trunk = word(32);
    ASSERT_GE(word(36), 2u) << "a trunk page and its leaves";
    ASSERT_GE(word((trunk - 1) * pageSize + 4), 1u);
    const uint32_t freed = word((trunk - 1) * pageSize + 8);
    // The freed page holds a copy of the bookmarks' leaf.
    std::copy_n(
        bytes.begin() + long(bookmarks->firstPageOffset()), pageSize, bytes.begin() + long((freed - 1) * pageSize));
    std::string named = "tablevx_KESTBookmarkvx_KESTBookmark";
    auto at = std::search(bytes.begin(), bytes.end(), named.begin(), named.end());
    ASSERT_NE(at, bytes.end());
    const size_t root = size_t(at - bytes.begin()) + named.size();
    ASSERT_EQ(bytes[root], bookmarks->rootPage);
    fixture.bytes = bytes;
    ByteSweep::Damage damage { bytes, root, root + 1, "root past the end" };
    damage.bytes[root] = 0x7F;
    fixture.expectEveryRowBack(sandbox, "free list", damage);
}

// Damage to the store's first page alone, which holds the file's header and the schema's root
// and never a row: every byte of it replaced in turn by 0x00, 0xFF and a drawn byte, and 1-4 runs
// of 1-48 drawn bytes at drawn places, from a fixed seed. Every row comes back, whether the
// schema's root is an interior page (pages of 512 bytes) or the schema's one leaf (the store's
// own 4096). The suite takes every byte of the first 128 (the file's header, the schema page's
// header and its first cell pointers) and every 29th past them; VX_STORE_SWEEP=full takes them
// all.
TEST(NSPersistentStore, DamageToTheFirstPageLosesNoRow)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    const size_t stride = TestEnvironment::isSetTo("VX_STORE_SWEEP", "full") ? 1 : 29;
    for (size_t pageSize : { size_t(512), size_t(4096) }) {
        SCOPED_TRACE("pages of " + std::to_string(pageSize) + " bytes");
        auto fixture = SweepFixture::make(sandbox.path("original-" + std::to_string(pageSize) + ".sqlite"), pageSize);
        ASSERT_EQ(fixture.rows.size(), 24u);
        std::vector<ByteSweep::Damage> cases;
        // Every byte of the first page, as the sweep of a whole file replaces it.
        const std::vector<uint8_t> firstPage(fixture.bytes.begin(), fixture.bytes.begin() + long(pageSize));
        ByteSweep::forEach(firstPage, [&](const ByteSweep::Damage& damage) {
            if (damage.bytes.size() != pageSize || (damage.first >= 128 && damage.first % stride != 0))
                return; // a cut (the first page is kept whole here), or a place left to the full sweep
            ByteSweep::Damage whole { fixture.bytes, damage.first, damage.last, damage.label };
            whole.bytes[damage.first] = damage.bytes[damage.first];
            cases.push_back(std::move(whole));
        });
        // Runs of drawn bytes: the same on every run.
        std::mt19937 draw(20261215);
        for (int i = 0; i < 120; ++i) {
            ByteSweep::Damage damage { fixture.bytes, pageSize, 0, "runs" };
            for (uint32_t runs = 1 + draw() % 4; runs > 0; --runs) {
                size_t length = 1 + draw() % 48;
                size_t first = draw() % (pageSize - length + 1);
                for (size_t at = first; at < first + length; ++at)
                    damage.bytes[at] = uint8_t(draw());
                damage.first = std::min(damage.first, first);
                damage.last = std::max(damage.last, first + length);
                damage.label += " " + std::to_string(first) + "+" + std::to_string(length);
            }
            cases.push_back(std::move(damage));
        }
        std::string directory = sandbox.path("case");
        std::string path = directory + "/Volantrix.sqlite";
        size_t setAside = 0, lost = 0;
        for (const auto& damage : cases) {
            SCOPED_TRACE(damage.label);
            std::filesystem::remove_all(directory);
            std::filesystem::create_directories(directory);
            ByteSweep::writeFileBytes(path, damage.bytes);
            auto stack = Stack::open(path);
            ASSERT_TRUE(stack.store) << stack.error->description();
            setAside += keptFiles(directory).empty() ? 0 : 1;
            auto lostRows = fixture.lostRows(stack, { damage });
            lost += lostRows.size();
            EXPECT_EQ(lostRows, std::vector<std::string> {});
        }
        std::printf("first page sweep, pages of %zu bytes: %zu cases, %zu set aside, %zu rows lost\n", pageSize,
            cases.size(), setAside, lost);
    }
}

// A store made anew from a damaged file tells where the file is kept and of which entities rows
// may not have come along: those whose table was there and could not be read whole, or could not
// be found at all, not those whose table the file never had (laid out by a model without the
// entity) nor those whose table is found empty (its schema entry read past a damaged count).
TEST(NSPersistentStore, TellsOfWhichEntitiesRowsMayBeLeftInTheFileSetAside)
{
    TemporarySandbox sandbox;
    LogCapture logs;
    struct Case {
        const char* name;
        bool olderModel; // laid out by the model without alerts
        bool pages; // the bookmarks' first page unreadable, else their definition's text damaged
        bool emptied; // the schema's one page emptied too (its cell count 0)
        std::vector<std::string> incomplete;
    };
    const Case cases[] = {
        { "definition", false, false, false, {} },
        { "pages", false, true, false, { "KESTBookmark" } },
        { "pages, older model", true, true, false, { "KESTBookmark" } },
        // The schema's entries still read past its damaged count, so the empty tables are found,
        // and nothing of theirs was lost.
        { "pages, schema emptied", false, true, true, { "KESTBookmark" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [directory, path] = storeFolder(sandbox, c.name);
        {
            auto stack = Stack::open(path, c.olderModel ? modelVersion("Volantrix") : currentModel());
            ASSERT_TRUE(stack.store);
            insert(stack.context, "KESTBookmark", { { "bookmarkName", Value("Paris") } });
            insert(stack.context, "KESTFilter", { { "filterName", Value("Heavies") } });
            ASSERT_TRUE(stack.context->save(nullptr));
        }
        auto table = storedTable(path, "vx_KESTBookmark");
        ASSERT_TRUE(table);
        auto bytes = ByteSweep::fileBytes(path);
        if (c.emptied) {
            ASSERT_EQ(bytes[100], 0x0D) << "the schema is one leaf";
            bytes[103] = bytes[104] = 0;
        }
        if (c.pages) {
            bytes[table->firstPageOffset()] = 0; // not a kind of page
        } else {
            std::string damaged = table->definition;
            damaged[damaged.find("TABLE") + 4] = 'F';
            bytes = withReplaced(bytes, table->definition, damaged);
        }
        ByteSweep::writeFileBytes(path, bytes);

        auto stack = Stack::open(path);
        ASSERT_TRUE(stack.store) << stack.error->description();
        const auto& setAside = stack.store->setAside();
        ASSERT_TRUE(setAside);
        EXPECT_EQ(ByteSweep::fileBytes(setAside->keptPath), bytes);
        EXPECT_EQ(setAside->incompleteEntities, c.incomplete);
        EXPECT_EQ(column(fetch(stack.context, "KESTFilter"), "filterName"), std::vector<std::string> { "Heavies" });
        // Opened again, the new store is the file as it is.
        auto again = Stack::open(path);
        ASSERT_TRUE(again.store);
        EXPECT_FALSE(again.store->setAside());
    }
}

// Every byte of a small store replaced by 0x00, 0xFF and a drawn byte, and the file cut at every
// length: the store opens, a file that is set aside is kept byte for byte, and a save made after
// the damage is there at the next launch. Every row whose own pages the damage spares reads back
// with all its values, whether the damage hits the text of its table's definition or the rest of
// the pages that define its table. The suite takes every 29th place; VX_STORE_SWEEP=full takes
// them all.
TEST(NSPersistentStore, KeepsWhatOneBadByteSpares)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    auto fixture = SweepFixture::make(sandbox.path("original.sqlite"));
    ASSERT_EQ(fixture.rows.size(), 24u);
    ASSERT_GT(fixture.bytes.size(), 8 * fixture.pageSize);
    ByteSweep::Options options;
    options.stride = TestEnvironment::isSetTo("VX_STORE_SWEEP", "full") ? 1 : 29;
    options.third = ByteSweep::Options::Third::Drawn;

    // Whether the damage is all inside the text of the row's table's definition.
    auto inText = [](const SweepFixture::Row& row, const ByteSweep::Damage& damage) {
        return damage.first >= row.text.first && damage.last <= row.text.second;
    };
    std::string directory = sandbox.path("case");
    std::string path = directory + "/Volantrix.sqlite";
    size_t cases = 0, setAside = 0, definitionCases = 0, textCases = 0, rowsLost = 0;
    ByteSweep::forEach(fixture.bytes, options, [&](const ByteSweep::Damage& damage) {
        SCOPED_TRACE(damage.label);
        ++cases;
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        ByteSweep::writeFileBytes(path, damage.bytes);
        bool definitionDamaged = false, textDamaged = false;
        for (const auto& row : fixture.rows) {
            if (!fixture.spares(row.own, damage))
                continue;
            definitionDamaged = definitionDamaged || !fixture.spares(row.definition, damage);
            textDamaged = textDamaged || inText(row, damage);
        }
        definitionCases += definitionDamaged && !textDamaged ? 1 : 0;
        textCases += textDamaged ? 1 : 0;
        // Every row the damage spares, and one saved after it, read back after each launch.
        auto expectRows = [&](const Stack& stack, size_t saved, bool countLost) {
            bool keptAside = !keptFiles(directory).empty();
            std::map<std::string, std::vector<std::vector<std::pair<std::string, std::string>>>> read;
            for (const auto& row : fixture.rows) {
                if (!read.count(row.entity))
                    read[row.entity] = SweepFixture::rowValues(stack, row.entity);
                if (!fixture.spares(row.own, damage))
                    continue;
                const auto& rows = read[row.entity];
                bool found = std::find(rows.begin(), rows.end(), row.values) != rows.end();
                // Whatever else the damage hits (the text of its table's definition, the schema's
                // pages, the file's header), the row reads back whole, the table being found in
                // the file's pages.
                EXPECT_TRUE(found) << row.entity << " " << row.values.front().second << " was lost or changed"
                                   << (keptAside ? "" : " with no copy kept");
                if (!found && countLost)
                    ++rowsLost;
            }
            const auto& bookmarks = read["KESTBookmark"];
            EXPECT_EQ(size_t(std::count_if(bookmarks.begin(), bookmarks.end(),
                          [](const auto& values) { return values.front().second == "After"; })),
                saved);
        };
        {
            auto stack = Stack::open(path);
            ASSERT_TRUE(stack.store) << stack.error->description();
            expectRows(stack, 0, true);
            insert(stack.context, "KESTBookmark", { { "bookmarkName", Value("After") } });
            Ref<NSError> error;
            ASSERT_TRUE(stack.context->save(&error)) << error->description();
        }
        // A file set aside is kept exactly as it was found.
        if (!keptFiles(directory).empty()) {
            ++setAside;
            EXPECT_TRUE(ByteSweep::keptInDirectory(directory, damage.bytes)) << "the damaged file is kept as it was";
        }
        auto relaunch = Stack::open(path);
        ASSERT_TRUE(relaunch.store) << relaunch.error->description();
        expectRows(relaunch, 1, false);
    });
    std::printf("store sweep: %zu cases, %zu set aside; %zu damaged the text of a table's definition, %zu the rest "
                "of the pages that define a table only; %zu rows lost\n",
        cases, setAside, textCases, definitionCases, rowsLost);
}

} // namespace
