#include "coredata/StoreDatabase.h"
#include "coredata/StorePages.h"
#include "coredata/StoreRecovery.h"
#include "coredata/tests/CoreDataTestSupport.h"
#include "coredata/tests/StoredTable.h"
#include "testing/ByteSweep.h"
#include "testing/LogCapture.h"
#include "testing/TemporarySandbox.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

// A recovery works out the file's page size once, however many of its steps read the file's
// pages (finding the tables' roots, reading damaged leaves, rebuilding the schema, looking for
// NaNs in each entity's rows): each working-out reads the whole file at every page size, so
// that doing it per step read a damaged store of hundreds of MiB up to nine times over.
TEST(StoreRecovery, WorksOutThePageSizeOncePerRecovery)
{
    TemporarySandbox sandbox;
    LogCapture logs;
    const std::string original = sandbox.path("original.sqlite");
    constexpr int kRows = 400;
    {
        auto stack = Stack::open(original);
        ASSERT_TRUE(stack.store);
        for (int i = 0; i < kRows; ++i)
            insert(stack.context, "KESTBookmark",
                { { "bookmarkName", Value("bookmark " + std::to_string(i) + std::string(200, 'x')) },
                    { "bookmarkLat", Value(48.0 + i / 1000.0) } });
        ASSERT_TRUE(stack.context->save(nullptr));
    }
    auto table = storedTable(original, "vx_KESTBookmark");
    ASSERT_TRUE(table);
    const size_t pageSize = size_t(table->pageSize);
    const auto bytes = ByteSweep::fileBytes(original);
    // A leaf of the bookmarks' table, and the place of their root page number in their schema
    // entry.
    size_t leaf = bytes.size() / 2 / pageSize * pageSize;
    while (leaf < bytes.size() && bytes[leaf] != 0x0D)
        leaf += pageSize;
    ASSERT_LT(leaf, bytes.size());
    const std::string named = "tablevx_KESTBookmarkvx_KESTBookmark";
    auto entry = std::search(bytes.begin(), bytes.begin() + long(pageSize), named.begin(), named.end());
    ASSERT_NE(entry, bytes.begin() + long(pageSize));
    const size_t rootNumber = size_t(entry - bytes.begin()) + named.size();

    const struct {
        const char* name;
        size_t at;
        uint8_t byte;
    } cases[] = {
        { "a leaf's kind", leaf, 0 },
        { "the table's root page number", rootNumber, 0x7F },
        { "the header's page size", 16, 0x7F },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string kept = sandbox.path(std::string("kept-") + std::to_string(c.at) + ".sqlite");
        auto damaged = bytes;
        damaged[c.at] = c.byte;
        ByteSweep::writeFileBytes(kept, damaged);
        // The new store the rows are carried into, laid out as a recovery makes it.
        const std::string into = sandbox.path(std::string("into-") + std::to_string(c.at) + ".sqlite");
        ASSERT_TRUE(Stack::open(into).store);
        NSPersistentStore::Database database;
        database.path = into;
        ASSERT_EQ(sqlite3_open(into.c_str(), &database.handle), SQLITE_OK);

        const uint64_t before = StorePages::pageSizesWorkedOut();
        const auto rows = StoreRecovery::carryOver(database, kept, currentModel());
        EXPECT_EQ(StorePages::pageSizesWorkedOut() - before, 1u);
        EXPECT_EQ(rows.carried, size_t(kRows));
    }
}
