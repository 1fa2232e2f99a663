#include "coredata/StoreDatabase.h"
#include "coredata/StoreRestore.h"
#include "coredata/StoreSchemaCopy.h"
#include "coredata/tests/CoreDataTestSupport.h"
#include "coredata/tests/KilledSaveJournal.h"
#include "coredata/tests/StoreSweepFixture.h"
#include "testing/ByteSweep.h"
#include "testing/TemporarySandbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The step of the recovery that restores a killed save's file from its journal and checks it,
// alone: the whole journal restores a file that holds together, and one with a record naming
// another page of the file (each record, every other page in turn) restores one that does not, or
// the journal is doubted.
TEST(StoreRecovery, AFileRestoredWithAPageInAnothersPlaceDoesNotHoldTogether)
{
    TemporarySandbox sandbox;
    auto fixture = SweepFixture::make(sandbox.path("original.sqlite"));
    const auto save = KilledSave::make(fixture, sandbox.path("saved.sqlite"), { "KESTBookmark" });
    ASSERT_FALSE(save.records.empty());
    const std::string path = sandbox.path("Volantrix.sqlite");
    ByteSweep::writeFileBytes(path, save.fileWritten(fixture, 0)); // killed before it wrote a page
    // Whether the file restored from `journal` holds together, and whether the journal is doubted.
    auto restoredFrom = [&](const std::vector<uint8_t>& journal) {
        ByteSweep::writeFileBytes(path + "-journal", journal);
        StoreRecovery::Restored restored = StoreRecovery::restore(path);
        NSPersistentStore::Database copy;
        const bool holds = StoreRecovery::openScratch(copy, restored.bytes)
            && StoreRecovery::holdsTogether(copy.handle, restored.bytes);
        return std::make_pair(holds, restored.rollback.doubtful);
    };
    EXPECT_EQ(restoredFrom(save.journal), std::make_pair(true, false));
    const size_t pageSize = fixture.pageSize;
    for (size_t record : save.records) {
        const size_t named = size_t(save.journal[record + 2]) << 8 | save.journal[record + 3];
        for (size_t page = 1; page <= fixture.bytes.size() / pageSize; ++page) {
            if (page == named)
                continue;
            SCOPED_TRACE("the record of page " + std::to_string(named) + " names page " + std::to_string(page));
            auto journal = save.journal;
            journal[record + 2] = uint8_t(page >> 8);
            journal[record + 3] = uint8_t(page);
            const auto [holds, doubted] = restoredFrom(journal);
            EXPECT_TRUE(!holds || doubted) << "the file restored holds together";
        }
    }
}

} // namespace
