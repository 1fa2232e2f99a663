/*
 * Exercises the SQLite-backed store through real files in a temporary sandbox: migration, refusal,
 * damage and sudden death of the writing process. The usual path is to write rows through one
 * stack, let it go out of scope, change the file or the model, then open the same path with a new
 * stack and compare what it reads. Some tests go to SQLite directly to damage or inspect the file
 * behind the store's back. Throughout, rows that were saved must come back, rows that were not
 * must not appear, and a file that is refused or replaced must survive unchanged.
 */
#include "coredata/CoreDataErrors.h"
#include "coredata/tests/CoreDataTestSupport.h"
#include "coredata/tests/StoreFileTestSupport.h"
#include "testing/ByteSweep.h"
#include "testing/LogCapture.h"
#include "testing/TemporarySandbox.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Fetches and saves through a coordinator without a store fail with errors.
void expectStorelessFailures(const Stack& stack)
{
    EXPECT_TRUE(stack.coordinator->persistentStores().empty());
    Ref<NSError> error;
    // A failed fetch answers nil, which a caller can tell from the empty result of a fetch that
    // found nothing.
    EXPECT_TRUE(fetch(stack.context, "KESTBookmark", nullptr, {}, &error).isNil());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), NSCocoaErrorDomain);
    // The count signals failure by NSNotFound, as 0 would read as a valid count of no rows. It is
    // also called with no place for an error.
    EXPECT_EQ(stack.context->countForFetchRequest(NSFetchRequest::fetchRequestWithEntityName("KESTBookmark"), nullptr),
        static_cast<NSUInteger>(NSNotFound));
    // Inserting touches only the context, so it works without a store; the failure comes at the
    // save.
    insert(stack.context, "KESTBookmark", { { "bookmarkName", Value("Lost?") } });
    // Cleared so that the error left by the fetch cannot stand in for the one the save has to
    // give.
    error = nullptr;
    EXPECT_FALSE(stack.context->save(&error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(stack.context->hasChanges()) << "the unsaved object is kept";
}

TEST(NSPersistentStore, MigratesAStoreWrittenByTheOlderModel)
{
    TemporarySandbox sandbox;
    std::string path = sandbox.path("Volantrix.sqlite");
    {
        // The stack lives in its own block, so it is gone before the file's bytes are read below
        // for comparison.
        auto old = Stack::open(path, modelVersion("Volantrix"));
        ASSERT_TRUE(old.store);
        auto filter = insert(old.context, "KESTFilter", { { "filterName", Value("Old") } });
        auto detail = insert(
            old.context, "KESTFilterDetail", { { "filterDetail", Value("LHR") }, { "filterDetailType", Value(2) } });
        // The relationship is set from the detail's side alone and has to survive both the save
        // and the migration, where parentFilter.filterName reads it back.
        detail->setValueForKey(Value(filter), "parentFilter");
        insert(old.context, "KESTBookmark", { { "bookmarkName", Value("Paris") }, { "bookmarkLat", Value(48.85) } });
        ASSERT_TRUE(old.context->save(nullptr));
    }

    // Without migration options the newer model cannot open it; the file is left alone.
    std::string before = readFile(path);
    // The third argument holds the options; an empty Value grants no migration, unlike the default
    // used further down.
    auto refused = Stack::open(path, currentModel(), Value());
    ASSERT_FALSE(refused.store);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code(), NSPersistentStoreIncompatibleVersionHashError);
    // Compared byte for byte, so even a harmless-looking write during the refused opening would
    // show.
    EXPECT_EQ(readFile(path), before);
    // The refused stack still has a context and a coordinator, which makes it a real example of
    // working without a store.
    expectStorelessFailures(refused);

    auto migrated = Stack::open(path);
    ASSERT_TRUE(migrated.store) << migrated.error->description();
    auto details = fetch(migrated.context, "KESTFilterDetail");
    ASSERT_EQ(details.count(), 1u);
    auto detail = details[0].objectAs<NSManagedObject>();
    EXPECT_EQ(detail->valueForKey("filterDetail").stringValue(), "LHR");
    EXPECT_TRUE(detail->valueForKey("filterAirportType").isEqual(Value(0))) << "an added attribute takes its default";
    EXPECT_EQ(detail->valueForKeyPath("parentFilter.filterName").stringValue(), "Old");
    auto bookmarks = fetch(migrated.context, "KESTBookmark");
    ASSERT_EQ(bookmarks.count(), 1u);
    // This attribute has no default in the model and the old row never got a value, so it reads as
    // nil and not as false.
    EXPECT_TRUE(bookmarks[0].objectAs<NSManagedObject>()->valueForKey("bookmarkHomeSet").isNil());

    // The added entity works, and the migrated file opens again without migrating.
    insert(migrated.context, "KESTAlert", { { "alertValue", Value("A388") }, { "alertType", Value(4) } });
    ASSERT_TRUE(migrated.context->save(nullptr));
    // Opened without options: had the migration not recorded the new version, this would be
    // refused just as the first attempt was.
    auto again = Stack::open(path, currentModel(), Value());
    ASSERT_TRUE(again.store);
    auto alerts = fetch(again.context, "KESTAlert");
    ASSERT_EQ(alerts.count(), 1u);
    auto alert = alerts[0].objectAs<NSManagedObject>();
    // Neither attribute was set on the alert. The one without a default stays nil; the one with a
    // default of 0 reads 0.
    EXPECT_TRUE(alert->valueForKey("alertID").isNil());
    EXPECT_TRUE(alert->valueForKey("alertTimesRun").isEqual(Value(0)));
}

TEST(NSPersistentStore, RefusesMigrationsItCannotInfer)
{
    TemporarySandbox sandbox;
    // Builds a model that differs from the base only in the type of size and in whether it is
    // optional, so a refusal can be traced to that one change.
    auto make = [](NSAttributeDescription::AttributeType type, bool optional) {
        auto entity = NSEntityDescription::entity("Thing", "",
            { NSAttributeDescription::attribute("name", NSAttributeDescription::NSStringAttributeType, true, Value()),
                NSAttributeDescription::attribute("size", type, optional, Value()) },
            {});
        return NSManagedObjectModel::modelWithEntities({ entity });
    };
    auto base = NSManagedObjectModel::modelWithEntities({ NSEntityDescription::entity("Thing", "",
        { NSAttributeDescription::attribute("name", NSAttributeDescription::NSStringAttributeType, true, Value()),
            NSAttributeDescription::attribute(
                "size", NSAttributeDescription::NSInteger32AttributeType, true, Value()) },
        {}) });
    struct Case {
        const char* name;
        Ref<NSManagedObjectModel> model;
        Value options;
        int32_t code;
    };
    // Allows automatic migration but says nothing about inferring the mapping, so there is
    // permission to migrate and no way to work out how.
    auto migrateOnly = Value::dictionary({ { Value(NSMigratePersistentStoresAutomaticallyOption), Value(true) } });
    // The rows already stored have no weight, and an attribute that is mandatory and lacks a
    // default offers nothing to put there.
    auto baseWithMandatory = NSManagedObjectModel::modelWithEntities({ NSEntityDescription::entity("Thing", "",
        { NSAttributeDescription::attribute("name", NSAttributeDescription::NSStringAttributeType, true, Value()),
            NSAttributeDescription::attribute("size", NSAttributeDescription::NSInteger32AttributeType, true, Value()),
            NSAttributeDescription::attribute(
                "weight", NSAttributeDescription::NSDoubleAttributeType, false, Value()) },
        {}) });
    const Case cases[] = {
        { "type changed", make(NSAttributeDescription::NSStringAttributeType, true), migrationOptions(),
            NSMigrationMissingMappingModelError },
        { "new mandatory attribute without default", baseWithMandatory, migrationOptions(),
            NSMigrationMissingMappingModelError },
        { "migration without inference", make(NSAttributeDescription::NSDoubleAttributeType, true), migrateOnly,
            NSMigrationMissingMappingModelError },
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a file of its own, store0.sqlite, store1.sqlite and so on, so one case's
        // outcome cannot affect the next.
        std::string path = sandbox.path("store" + std::to_string(index++) + ".sqlite");
        {
            // Written with the base model and no options; a new file needs no migration.
            auto stack = Stack::open(path, base, Value());
            ASSERT_TRUE(stack.store);
            insert(stack.context, "Thing", { { "name", Value("kept") }, { "size", Value(3) } });
            ASSERT_TRUE(stack.context->save(nullptr));
        }
        auto refused = Stack::open(path, c.model, c.options);
        EXPECT_FALSE(refused.store);
        ASSERT_TRUE(refused.error);
        EXPECT_EQ(refused.error->code(), c.code);
        // The failed attempt changed nothing: the old model still reads the row.
        auto reopened = Stack::open(path, base, Value());
        ASSERT_TRUE(reopened.store);
        EXPECT_EQ(column(fetch(reopened.context, "Thing"), "name"), std::vector<std::string> { "kept" });
    }
}

TEST(NSPersistentStore, AFileThatIsNotAStoreIsKeptAndANewStoreTakesItsPlace)
{
    TemporarySandbox sandbox;
    // Set up before the first store is opened, so that the messages about files put aside are
    // captured.
    LogCapture logs;
    struct Case {
        const char* name;
        std::string contents;
    };
    // The second case gives the length 16 explicitly because the literal contains a NUL, where a
    // plain conversion to a string would stop. It makes 116 bytes: SQLite's real opening
    // signature, then filler that is no valid header.
    const Case cases[] = {
        { "garbage", std::string(4096, 'x') },
        { "truncated header", std::string("SQLite format 3\0", 16) + std::string(100, '\x7f') },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case keeps the count of kept files below from including those of the
        // case before.
        auto [directory, path] = storeFolder(sandbox, c.name);
        {
            std::ofstream file(path, std::ios::binary);
            file << c.contents;
        }
        // Each companion holds its own suffix as its contents, so after the renaming the test can
        // tell that the log and the index were not swapped or rewritten.
        for (const char* companion : { "-wal", "-shm" }) {
            std::ofstream file(path + companion, std::ios::binary);
            file << companion;
        }
        auto stack = Stack::open(path);
        ASSERT_TRUE(stack.store) << stack.error->description();
        // The damaged file and its log and index are kept together under a name of their own.
        auto kept = keptFiles(directory);
        // The database and its two companions, in name order: the bare name first, then -shm, then
        // -wal. The indexes below depend on that order.
        ASSERT_EQ(kept.size(), 3u);
        EXPECT_EQ(readFile(kept[0]), c.contents);
        EXPECT_EQ(kept[1], kept[0] + "-shm");
        EXPECT_EQ(readFile(kept[1]), "-shm");
        EXPECT_EQ(kept[2], kept[0] + "-wal");
        EXPECT_EQ(readFile(kept[2]), "-wal");
        EXPECT_TRUE(logs.containsText(kept[0])) << "the log names the kept file";

        // What is saved from now on is kept.
        insert(stack.context, "KESTBookmark", { { "bookmarkName", Value("After") } });
        ASSERT_TRUE(stack.context->save(nullptr));
        auto again = Stack::open(path);
        ASSERT_TRUE(again.store);
        EXPECT_EQ(column(fetch(again.context, "KESTBookmark"), "bookmarkName"), std::vector<std::string> { "After" });
        // Still three: the second opening found a good store and put nothing more aside.
        EXPECT_EQ(keptFiles(directory).size(), 3u);
    }

    // A directory in the way, and an unknown store type, are refused and left alone.
    Ref<NSError> error;
    auto coordinator = NSPersistentStoreCoordinator::initWithManagedObjectModel(currentModel());
    // The sandbox's root is a directory, so unlike the garbage files above it must not be moved
    // away to make room for a store.
    EXPECT_FALSE(coordinator->addPersistentStoreWithType(NSSQLiteStoreType, "", sandbox.root(), Value(), &error));
    EXPECT_TRUE(error);
    error = nullptr;
    EXPECT_FALSE(coordinator->addPersistentStoreWithType("Binary", "", sandbox.path("x.bin"), Value(), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSPersistentStoreInvalidTypeError);
}

// One damaged byte in the store's copy of its layout, or a metadata row that no longer reads,
// is not a reason to refuse tables that read.
TEST(NSPersistentStore, OpensTablesThatReadWhateverItsStoredLayoutSays)
{
    TemporarySandbox sandbox;
    std::string path = sandbox.path("Volantrix.sqlite");
    {
        auto stack = Stack::open(path);
        ASSERT_TRUE(stack.store);
        insert(stack.context, "KESTBookmark", { { "bookmarkName", Value("Paris") } });
        ASSERT_TRUE(stack.context->save(nullptr));
    }
    // Changes the file through a connection of its own, while no stack has it open. An ASSERT
    // inside the lambda returns from the lambda only, which is also why the lambda has to return
    // void.
    auto edit = [&](const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
    };
    // The statements are applied one after another to the same file, which is not restored in
    // between. SQLite's replace changes each occurrence, so the second also turns bookmarkLatSpan
    // into bookmarkLaTSpan; the third keeps the first 40 characters and so cuts the JSON short.
    const char* damages[] = {
        // An attribute's type misspelt, one renamed, and text that is not JSON.
        "UPDATE vx_metadata SET value = replace(value, '\"Double\"', '\"Doubme\"') WHERE key = 'schema'",
        "UPDATE vx_metadata SET value = replace(value, 'bookmarkLat', 'bookmarkLaT') WHERE key = 'schema'",
        "UPDATE vx_metadata SET value = substr(value, 1, 40) WHERE key = 'schema'",
        // The rows gone: the file is not new.
        "DELETE FROM vx_metadata",
    };
    for (const char* damage : damages) {
        SCOPED_TRACE(damage);
        edit(damage);
        // No migration options are given, so the store has to open the tables as they are and
        // cannot explain the odd layout as an older version to migrate.
        auto stack = Stack::open(path, currentModel(), Value());
        ASSERT_TRUE(stack.store) << stack.error->description();
        EXPECT_EQ(column(fetch(stack.context, "KESTBookmark"), "bookmarkName"), std::vector<std::string> { "Paris" });
        // Opening must also leave the file in its place: putting it aside and starting an empty
        // store would lose the bookmark.
        EXPECT_TRUE(keptFiles(sandbox.root()).empty());
    }
}

// A file cut inside a table's pages: whatever rows SQLite still reads come along, and no row
// that was never saved (a key no save gave, not one value) appears among them.
TEST(NSPersistentStore, ACutFileBringsBackNoRowThatWasNeverSaved)
{
    // Declared before the sandbox and therefore destroyed after it.
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    std::string original = sandbox.path("original.sqlite");
    // Primary keys of the rows that were really saved. They are taken from a fetch after the save
    // and serve as the reference for every cut.
    std::set<int64_t> keys;
    {
        auto stack = Stack::open(original);
        ASSERT_TRUE(stack.store);
        for (int i = 0; i < 60; ++i)
            insert(stack.context, "KESTBookmark",
                { { "bookmarkName", Value("Place " + std::to_string(i)) }, { "bookmarkLat", Value(i) } });
        ASSERT_TRUE(stack.context->save(nullptr));
        // Held in a local so that the result outlives the loop over its elements.
        Value objects = fetch(stack.context, "KESTBookmark");
        for (const auto& object : objects.elements())
            keys.insert(object.objectAs<NSManagedObject>()->objectID()->primaryKey());
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(original.c_str(), &db), SQLITE_OK);
        // A new page size takes effect only when VACUUM rebuilds the file. Pages of 512 bytes
        // spread the 60 rows over many pages, so the cuts fall in more different places.
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA page_size = 512; VACUUM", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    auto bytes = ByteSweep::fileBytes(original);
    std::string directory = sandbox.path("case");
    std::string path = directory + "/Volantrix.sqlite";
    // Counts rows that should not exist. The sweep ends after a cut that brings the count above
    // three, so one defect does not repeat its failure for all the remaining lengths.
    size_t ghosts = 0;
    // Cuts at every 8th byte of the file: in page headers, cell pointers and cells alike.
    for (size_t length = 512; length < bytes.size() && ghosts <= 3; length += 8) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        // Starts from an empty folder, as the cut before may have left a replacement store and a
        // kept file there.
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        ByteSweep::writeFileBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(length)));
        auto stack = Stack::open(path);
        // Every cut must still give a usable store, whether it reads the remains or starts afresh.
        ASSERT_TRUE(stack.store) << stack.error->description();
        Value objects = fetch(stack.context, "KESTBookmark");
        for (const auto& object : objects.elements()) {
            auto bookmark = object.objectAs<NSManagedObject>();
            int64_t key = bookmark->objectID()->primaryKey();
            // Each saved row had both a name and a latitude, so a row with neither is no saved row
            // even if its key happens to be a known one.
            bool anyValue = false;
            for (const char* attribute : { "bookmarkName", "bookmarkLat" })
                anyValue = anyValue || !bookmark->valueForKey(attribute).isNil();
            if (!keys.count(key) || !anyValue) {
                ++ghosts;
                ADD_FAILURE() << "a row that was never saved: key " << key << ", name \""
                              << bookmark->valueForKey("bookmarkName").stringValue() << "\"";
            }
        }
    }
    // The rows left out are not left out silently.
    EXPECT_TRUE(logs.containsText("without a key or any value were left out"));
}

// A writer process saves batches in a loop and is killed at an arbitrary point of a save. Each
// save inserts a batch of rows and bumps a counter row, so a half-written save would show as a
// row count that does not match the counter.
TEST(NSPersistentStore, AProcessKilledMidSaveLeavesAWholeStore)
{
    TemporarySandbox sandbox;
    std::string path = sandbox.path("Volantrix.sqlite");
    constexpr int batch = 200;
    constexpr int savesBeforeSignal = 3;
    {
        // Closed again before the fork: an SQLite connection must not be carried into a child
        // process, so writer and checker each open their own.
        auto stack = Stack::open(path);
        ASSERT_TRUE(stack.store);
        // The filter's name serves as the counter. It holds the word counter until the writer's
        // first save replaces it with 1.
        insert(stack.context, "KESTFilter", { { "filterName", Value("counter") }, { "filterActive", Value(false) } });
        ASSERT_TRUE(stack.context->save(nullptr));
    }

    // The child writes a byte to the pipe once enough saves are done, so the parent never kills it
    // before there is something to check.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        auto stack = Stack::open(path);
        // The child leaves by _exit throughout. Returning would run the destructors of its copies
        // of the parent's objects, the sandbox among them, and carry on with the remaining tests
        // in a second process. The codes 2, 3 and 4 tell which step failed.
        if (!stack.store)
            ::_exit(2);
        auto request = NSFetchRequest::fetchRequestWithEntityName("KESTFilter");
        auto counter = stack.context->executeFetchRequest(request, nullptr)[0].objectAs<NSManagedObject>();
        // The bound keeps the child from running forever if the parent dies before it can kill it.
        for (int round = 1; round < 100000; ++round) {
            for (int i = 0; i < batch; ++i)
                insert(stack.context, "KESTAlert",
                    { { "alertValue", Value("round " + std::to_string(round)) }, { "alertID", Value(i) } });
            // Changed in the same save as the batch, so that counter and rows reach the file
            // together or not at all.
            counter->setValueForKey(Value(std::to_string(round)), "filterName");
            if (!stack.context->save(nullptr))
                ::_exit(3);
            // Lets go of the batch's objects, which would otherwise pile up round after round. The
            // counter object goes with them and has to be fetched anew before it is used again.
            stack.context->reset();
            counter = stack.context->executeFetchRequest(request, nullptr)[0].objectAs<NSManagedObject>();
            // The byte is sent after the third save but the loop goes on, so the kill arrives at
            // no particular point of a later round.
            if (round == savesBeforeSignal) {
                char byte = 1;
                if (::write(ready[1], &byte, 1) != 1)
                    ::_exit(4);
            }
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    // With the parent's copy of the write end closed, a child that exits early ends the pipe and
    // read gives 0 instead of waiting forever.
    if (::read(ready[0], &byte, 1) != 1) {
        int status = 0;
        ::waitpid(child, &status, 0);
        FAIL() << "the writer failed before its first saves: status " << status;
    }
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so that no writer is left when the store is opened
    // below.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that ended by itself, through a failure or by running out of rounds, would prove
    // nothing about being killed.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own with " << WEXITSTATUS(status);

    auto stack = Stack::open(path);
    ASSERT_TRUE(stack.store) << stack.error->description();
    EXPECT_FALSE(stack.store->setAside()) << "the journal the save left restores the file";
    auto counter = fetch(stack.context, "KESTFilter");
    ASSERT_EQ(counter.count(), 1u);
    int rounds = counter[0].objectAs<NSManagedObject>()->valueForKey("filterName").intValue();
    // The three saves before the signal had returned successfully, so none of them may be missing.
    EXPECT_GE(rounds, savesBeforeSignal);
    // A kill during round 8 may leave 7 rounds and 1400 alerts or 8 rounds and 1600; a count such
    // as 1500 would betray half a save.
    EXPECT_EQ(fetch(stack.context, "KESTAlert").count(), static_cast<size_t>(rounds * batch));
    // The total alone could hide a short last batch made up for by surplus rows elsewhere, so the
    // last round's 200 are counted by their text.
    auto lastRound = NSPredicate::predicateWithFormat("alertValue == %@", Value("round " + std::to_string(rounds)));
    EXPECT_EQ(fetch(stack.context, "KESTAlert", lastRound).count(), static_cast<size_t>(batch));

    // The engine agrees the file is sound, and the store keeps working.
    sqlite3* db = nullptr;
    // Read-only, so that the check itself cannot alter the file while the stack still has it open.
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr), SQLITE_OK);
    // For a sound database the check gives a single row reading ok; otherwise its rows describe
    // the problems.
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    // The text belongs to the statement, so it is compared before the statement is finalized.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "ok");
    sqlite3_finalize(statement);
    sqlite3_close(db);
    insert(stack.context, "KESTAlert", { { "alertValue", Value("after") } });
    EXPECT_TRUE(stack.context->save(nullptr));
}

} // namespace
