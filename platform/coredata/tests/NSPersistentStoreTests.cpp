#include "coredata/CoreDataErrors.h"
#include "coredata/StoreRecovery.h"
#include "coredata/tests/CoreDataTestSupport.h"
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
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Fetches and saves through a coordinator without a store fail with errors.
void expectStorelessFailures(const Stack& stack)
{
    EXPECT_TRUE(stack.coordinator->persistentStores().empty());
    Ref<NSError> error;
    EXPECT_TRUE(fetch(stack.context, "KESTBookmark", nullptr, {}, &error).isNil());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), NSCocoaErrorDomain);
    EXPECT_EQ(stack.context->countForFetchRequest(NSFetchRequest::fetchRequestWithEntityName("KESTBookmark"), nullptr),
        static_cast<NSUInteger>(NSNotFound));
    insert(stack.context, "KESTBookmark", { { "bookmarkName", Value("Lost?") } });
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
        auto old = Stack::open(path, modelVersion("Volantrix"));
        ASSERT_TRUE(old.store);
        auto filter = insert(old.context, "KESTFilter", { { "filterName", Value("Old") } });
        auto detail = insert(
            old.context, "KESTFilterDetail", { { "filterDetail", Value("LHR") }, { "filterDetailType", Value(2) } });
        detail->setValueForKey(Value(filter), "parentFilter");
        insert(old.context, "KESTBookmark", { { "bookmarkName", Value("Paris") }, { "bookmarkLat", Value(48.85) } });
        ASSERT_TRUE(old.context->save(nullptr));
    }

    // Without migration options the newer model cannot open it; the file is left alone.
    std::string before = readFile(path);
    auto refused = Stack::open(path, currentModel(), Value());
    ASSERT_FALSE(refused.store);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code(), NSPersistentStoreIncompatibleVersionHashError);
    EXPECT_EQ(readFile(path), before);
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
    EXPECT_TRUE(bookmarks[0].objectAs<NSManagedObject>()->valueForKey("bookmarkHomeSet").isNil());

    // The added entity works, and the migrated file opens again without migrating.
    insert(migrated.context, "KESTAlert", { { "alertValue", Value("A388") }, { "alertType", Value(4) } });
    ASSERT_TRUE(migrated.context->save(nullptr));
    auto again = Stack::open(path, currentModel(), Value());
    ASSERT_TRUE(again.store);
    auto alerts = fetch(again.context, "KESTAlert");
    ASSERT_EQ(alerts.count(), 1u);
    auto alert = alerts[0].objectAs<NSManagedObject>();
    EXPECT_TRUE(alert->valueForKey("alertID").isNil());
    EXPECT_TRUE(alert->valueForKey("alertTimesRun").isEqual(Value(0)));
}

TEST(NSPersistentStore, RefusesMigrationsItCannotInfer)
{
    TemporarySandbox sandbox;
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
    auto migrateOnly = Value::dictionary({ { Value(NSMigratePersistentStoresAutomaticallyOption), Value(true) } });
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
        std::string path = sandbox.path("store" + std::to_string(index++) + ".sqlite");
        {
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

// The files in `directory` whose names hold ".unreadable-": damaged stores set aside.
std::vector<std::string> keptFiles(const std::string& directory)
{
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (entry.path().filename().string().find(".unreadable-") != std::string::npos)
            kept.push_back(entry.path().string());
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

// A new folder `name` in the sandbox, for one case's store, and the path of the store file in it.
std::pair<std::string, std::string> storeFolder(const TemporarySandbox& sandbox, const std::string& name)
{
    std::string directory = sandbox.path(name);
    std::filesystem::create_directories(directory);
    return { directory, directory + "/Volantrix.sqlite" };
}

TEST(NSPersistentStore, AFileThatIsNotAStoreIsKeptAndANewStoreTakesItsPlace)
{
    TemporarySandbox sandbox;
    LogCapture logs;
    struct Case {
        const char* name;
        std::string contents;
    };
    const Case cases[] = {
        { "garbage", std::string(4096, 'x') },
        { "truncated header", std::string("SQLite format 3\0", 16) + std::string(100, '\x7f') },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [directory, path] = storeFolder(sandbox, c.name);
        {
            std::ofstream file(path, std::ios::binary);
            file << c.contents;
        }
        for (const char* companion : { "-wal", "-shm" }) {
            std::ofstream file(path + companion, std::ios::binary);
            file << companion;
        }
        auto stack = Stack::open(path);
        ASSERT_TRUE(stack.store) << stack.error->description();
        // The damaged file and its log and index are kept together under a name of their own.
        auto kept = keptFiles(directory);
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
        EXPECT_EQ(keptFiles(directory).size(), 3u);
    }

    // A directory in the way, and an unknown store type, are refused and left alone.
    Ref<NSError> error;
    auto coordinator = NSPersistentStoreCoordinator::initWithManagedObjectModel(currentModel());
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
    auto edit = [&](const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
    };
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
        auto stack = Stack::open(path, currentModel(), Value());
        ASSERT_TRUE(stack.store) << stack.error->description();
        EXPECT_EQ(column(fetch(stack.context, "KESTBookmark"), "bookmarkName"), std::vector<std::string> { "Paris" });
        EXPECT_TRUE(keptFiles(sandbox.root()).empty());
    }
}

// The file's bytes with `from` replaced by `to` (of the same length) at its only place.
std::vector<uint8_t> withReplaced(std::vector<uint8_t> bytes, const std::string& from, const std::string& to)
{
    auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    EXPECT_NE(at, bytes.end()) << from;
    if (at == bytes.end())
        return bytes;
    EXPECT_EQ(std::search(at + 1, bytes.end(), from.begin(), from.end()), bytes.end()) << from << " is not unique";
    std::copy(to.begin(), to.end(), at);
    return bytes;
}

// One letter of a column's name in a table's definition: the rows are the same, under a column
// no version of the model ever had, while the one the store's own record lists has gone.
// That is damage, not an older layout: the file is kept, and the values come along under their
// own names.
TEST(NSPersistentStore, ANameDamagedInATableDefinitionLosesNoValue)
{
    TemporarySandbox sandbox;
    LogCapture logs;
    struct Case {
        const char* name;
        std::string from, to; // bytes of the file's table definitions
        std::string entity, key, field; // the values that must read back: `field` by `key`
    };
    const Case cases[] = {
        { "bookmark latitude", "\"bookmarkLat\" REAL", "\"bookmarkLbt\" REAL", "KESTBookmark", "bookmarkName",
            "bookmarkLat" },
        { "filter name", "\"filterName\" TEXT", "\"filterNbme\" TEXT", "KESTFilter", "filterActive", "filterName" },
        { "alert value", "\"alertValue\" TEXT", "\"alertVblue\" TEXT", "KESTAlert", "alertID", "alertValue" },
        { "first letter", "\"bookmarkLat\" REAL", "\"cookmarkLat\" REAL", "KESTBookmark", "bookmarkName",
            "bookmarkLat" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [directory, path] = storeFolder(sandbox, c.name);
        // The entity's `field` values by `key`, as strings.
        auto read = [&](const Stack& stack) {
            std::map<std::string, std::string> values;
            Value objects = fetch(stack.context, c.entity);
            for (const auto& object : objects.elements()) {
                auto managed = object.objectAs<NSManagedObject>();
                values[managed->valueForKey(c.key).stringValue()] = managed->valueForKey(c.field).stringValue();
            }
            return values;
        };
        std::map<std::string, std::string> expected;
        {
            auto stack = Stack::open(path);
            ASSERT_TRUE(stack.store);
            const std::pair<const char*, double> places[]
                = { { "Amsterdam, Netherlands", 52.37 }, { "Reykjavik", 64.15 }, { "Quito", -0.18 } };
            for (const auto& [place, latitude] : places)
                insert(stack.context, "KESTBookmark",
                    { { "bookmarkName", Value(place) }, { "bookmarkLat", Value(latitude) },
                        { "bookmarkLon", Value(4.9) } });
            insert(
                stack.context, "KESTFilter", { { "filterName", Value("Heavies") }, { "filterActive", Value(true) } });
            insert(stack.context, "KESTFilter", { { "filterName", Value("Local") }, { "filterActive", Value(false) } });
            for (int i = 0; i < 3; ++i)
                insert(stack.context, "KESTAlert",
                    { { "alertValue", Value("A38" + std::to_string(i)) }, { "alertID", Value(i) } });
            ASSERT_TRUE(stack.context->save(nullptr));
            expected = read(stack);
        }
        auto damaged = withReplaced(ByteSweep::fileBytes(path), c.from, c.to);
        ByteSweep::writeFileBytes(path, damaged);

        auto stack = Stack::open(path);
        ASSERT_TRUE(stack.store) << stack.error->description();
        EXPECT_EQ(read(stack), expected);
        // The damaged file is kept as it was found, and the log says where.
        EXPECT_TRUE(ByteSweep::keptInDirectory(directory, damaged)) << "the damaged file is kept";
        auto kept = keptFiles(directory);
        ASSERT_FALSE(kept.empty());
        EXPECT_TRUE(logs.containsText(kept[0])) << "the log names the kept file";

        // A value saved now is there at the next launch.
        auto first = fetch(stack.context, c.entity, nullptr, c.key)[0].objectAs<NSManagedObject>();
        first->setValueForKey(c.field == "bookmarkLat" ? Value(-33.87) : Value("changed"), c.field);
        expected[first->valueForKey(c.key).stringValue()] = first->valueForKey(c.field).stringValue();
        ASSERT_TRUE(stack.context->save(nullptr));
        auto again = Stack::open(path, currentModel(), Value());
        ASSERT_TRUE(again.store) << again.error->description();
        EXPECT_EQ(read(again), expected);
    }
}

// The comma between two columns of a table's definition damaged: the first swallows the second
// into its declared type, and SQLite reads every later column from the place of the one before
// it. The file is kept, and no value comes back under another column's name.
TEST(NSPersistentStore, AColumnSwallowedByTheOneBeforeItIsNotReadAsTheNext)
{
    TemporarySandbox sandbox;
    LogCapture logs;
    struct Case {
        const char* name;
        std::string from, to;
    };
    const Case cases[] = {
        { "after the name", "\"bookmarkName\" TEXT, ", "\"bookmarkName\" TEXT\xFF " },
        { "after the latitude", "\"bookmarkLat\" REAL, ", "\"bookmarkLat\" REALx " },
    };
    const char* const attributes[]
        = { "bookmarkName", "bookmarkLat", "bookmarkLon", "bookmarkLatSpan", "bookmarkLonSpan" };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [directory, path] = storeFolder(sandbox, c.name);
        std::map<std::string, std::map<std::string, std::string>> saved; // name -> attribute -> value
        {
            auto stack = Stack::open(path);
            ASSERT_TRUE(stack.store);
            for (int i = 0; i < 3; ++i)
                insert(stack.context, "KESTBookmark",
                    { { "bookmarkName", Value("Place " + std::to_string(i)) }, { "bookmarkLat", Value(10.0 + i) },
                        { "bookmarkLon", Value(20.0 + i) }, { "bookmarkLatSpan", Value(0.5) },
                        { "bookmarkLonSpan", Value(0.25) } });
            ASSERT_TRUE(stack.context->save(nullptr));
            Value objects = fetch(stack.context, "KESTBookmark");
            for (const auto& object : objects.elements()) {
                auto bookmark = object.objectAs<NSManagedObject>();
                for (const char* attribute : attributes)
                    saved[bookmark->valueForKey("bookmarkName").stringValue()][attribute]
                        = bookmark->valueForKey(attribute).stringValue();
            }
        }
        auto damaged = withReplaced(ByteSweep::fileBytes(path), c.from, c.to);
        ByteSweep::writeFileBytes(path, damaged);

        auto stack = Stack::open(path);
        ASSERT_TRUE(stack.store) << stack.error->description();
        EXPECT_TRUE(ByteSweep::keptInDirectory(directory, damaged)) << "the damaged file is kept";
        Value objects = fetch(stack.context, "KESTBookmark");
        EXPECT_EQ(objects.count(), saved.size());
        for (const auto& object : objects.elements()) {
            auto bookmark = object.objectAs<NSManagedObject>();
            // The name, before the damage, comes back with each row.
            auto found = saved.find(bookmark->valueForKey("bookmarkName").stringValue());
            ASSERT_NE(found, saved.end());
            for (const char* attribute : attributes) {
                Value value = bookmark->valueForKey(attribute);
                if (!value.isNil()) {
                    EXPECT_EQ(value.stringValue(), found->second[attribute]) << attribute << " holds another's value";
                }
            }
        }
    }
}

// A file cut inside a table's pages: whatever rows SQLite still reads come along, and no row
// that was never saved (a key no save gave, not one value) appears among them.
TEST(NSPersistentStore, ACutFileBringsBackNoRowThatWasNeverSaved)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    std::string original = sandbox.path("original.sqlite");
    std::set<int64_t> keys;
    {
        auto stack = Stack::open(original);
        ASSERT_TRUE(stack.store);
        for (int i = 0; i < 60; ++i)
            insert(stack.context, "KESTBookmark",
                { { "bookmarkName", Value("Place " + std::to_string(i)) }, { "bookmarkLat", Value(i) } });
        ASSERT_TRUE(stack.context->save(nullptr));
        Value objects = fetch(stack.context, "KESTBookmark");
        for (const auto& object : objects.elements())
            keys.insert(object.objectAs<NSManagedObject>()->objectID()->primaryKey());
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(original.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA page_size = 512; VACUUM", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    auto bytes = ByteSweep::fileBytes(original);
    std::string directory = sandbox.path("case");
    std::string path = directory + "/Volantrix.sqlite";
    size_t ghosts = 0;
    // Cuts at every 8th byte of the file: in page headers, cell pointers and cells alike.
    for (size_t length = 512; length < bytes.size() && ghosts <= 3; length += 8) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        ByteSweep::writeFileBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(length)));
        auto stack = Stack::open(path);
        ASSERT_TRUE(stack.store) << stack.error->description();
        Value objects = fetch(stack.context, "KESTBookmark");
        for (const auto& object : objects.elements()) {
            auto bookmark = object.objectAs<NSManagedObject>();
            int64_t key = bookmark->objectID()->primaryKey();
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

// The rows of a small store with the pages SQLite reads to find each: the row's own (the
// interior pages of its table and its leaf), and those that define its table (the interior
// pages of the schema and its leaves up to the one that defines the row's table: the schema is
// read in order, and a page that cannot be read ends it).
struct SweepFixture {
    struct Row {
        std::string entity;
        // Every value of the row, by attribute, as text.
        std::vector<std::pair<std::string, std::string>> values;
        std::set<size_t> own, definition;
        // Where the text of its table's definition is in the file: [first, second).
        std::pair<size_t, size_t> text;
    };
    std::vector<uint8_t> bytes;
    size_t pageSize { 512 };
    std::vector<Row> rows;

    // The pages of a table's b-tree: its interior pages, and for each row in key order (as
    // `select` reads them, first column a name) the leaf that holds it.
    struct Tree {
        std::set<size_t> interior;
        std::vector<std::pair<std::string, size_t>> leafOf;
    };
    static Tree tree(sqlite3* db, const std::string& table, const std::string& select)
    {
        Tree tree;
        std::vector<std::pair<size_t, int>> leaves; // (page, cells) in key order
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(
            db, "SELECT pageno, pagetype, ncell FROM dbstat WHERE name = ?1 ORDER BY path", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::string type = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
            if (type == "leaf")
                leaves.push_back({ size_t(sqlite3_column_int64(s, 0)), sqlite3_column_int(s, 2) });
            else if (type == "internal")
                tree.interior.insert(size_t(sqlite3_column_int64(s, 0)));
        }
        sqlite3_finalize(s);
        sqlite3_prepare_v2(db, select.c_str(), -1, &s, nullptr);
        size_t leaf = 0;
        int used = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            while (leaf < leaves.size() && used == leaves[leaf].second) {
                ++leaf;
                used = 0;
            }
            ++used;
            tree.leafOf.push_back({ reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                leaf < leaves.size() ? leaves[leaf].first : 0 });
        }
        sqlite3_finalize(s);
        return tree;
    }

    // The attributes whose values the sweep compares, for each entity.
    static const std::vector<std::string>& attributes(const std::string& entity)
    {
        static const std::map<std::string, std::vector<std::string>> all = {
            { "KESTBookmark",
                { "bookmarkName", "bookmarkLat", "bookmarkLon", "bookmarkLatSpan", "bookmarkLonSpan",
                    "bookmarkuuid" } },
            { "KESTFilter", { "filterName", "filterActive" } },
            { "KESTFilterDetail", { "filterDetail", "filterDetailType" } },
            { "KESTAlert", { "alertValue", "alertType" } },
        };
        return all.at(entity);
    }

    // The store at `path`, laid out again in pages of `pageSize` bytes.
    static SweepFixture make(const std::string& path, size_t pageSize = 512)
    {
        SweepFixture fixture;
        fixture.pageSize = pageSize;
        // Each row's values by its first attribute, the one the b-tree walk reads.
        std::map<std::string, std::vector<std::pair<std::string, std::string>>> valuesOf;
        {
            auto stack = Stack::open(path);
            for (int i = 0; i < 14; ++i) {
                char name[8];
                std::snprintf(name, sizeof name, "B%02d", i);
                insert(stack.context, "KESTBookmark",
                    { { "bookmarkName", Value(name) }, { "bookmarkLat", Value(40.0 + i) },
                        { "bookmarkLon", Value(-3.0 - i) }, { "bookmarkLatSpan", Value(1.5) },
                        { "bookmarkLonSpan", Value(2.5) }, { "bookmarkuuid", Value(NSUUID::UUID()->UUIDString()) } });
            }
            for (int i = 0; i < 3; ++i) {
                auto filter = insert(stack.context, "KESTFilter",
                    { { "filterName", Value("F" + std::to_string(i)) }, { "filterActive", Value(i == 0) } });
                auto detail = insert(stack.context, "KESTFilterDetail",
                    { { "filterDetail", Value("D" + std::to_string(i)) }, { "filterDetailType", Value(2) } });
                detail->setValueForKey(Value(filter), "parentFilter");
            }
            for (int i = 0; i < 4; ++i)
                insert(stack.context, "KESTAlert",
                    { { "alertValue", Value("A" + std::to_string(i)) }, { "alertType", Value(4) } });
            EXPECT_TRUE(stack.context->save(nullptr));
            for (const char* entity : { "KESTBookmark", "KESTFilter", "KESTFilterDetail", "KESTAlert" }) {
                for (const auto& values : rowValues(stack, entity))
                    valuesOf[values.front().second] = values;
            }
        }
        // Small pages make a small file of many pages, as a larger store has; the store's own
        // size (4096) puts the schema on page 1 alone.
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, ("PRAGMA page_size = " + std::to_string(pageSize) + "; VACUUM").c_str(), nullptr,
                      nullptr, nullptr),
            SQLITE_OK);
        Tree schema = tree(db, "sqlite_schema", "SELECT name FROM sqlite_schema ORDER BY rowid");
        for (const char* entity : { "KESTBookmark", "KESTFilter", "KESTFilterDetail", "KESTAlert" }) {
            std::string table = std::string("vx_") + entity;
            std::set<size_t> definition = schema.interior;
            for (const auto& [name, leaf] : schema.leafOf) {
                definition.insert(leaf);
                if (name == table)
                    break;
            }
            Tree rows = tree(
                db, table, "SELECT \"" + attributes(entity).front() + "\" FROM \"" + table + "\" ORDER BY vx_pk");
            for (const auto& [name, leaf] : rows.leafOf) {
                Row row { entity, valuesOf[name], rows.interior, definition, {} };
                row.own.insert(leaf);
                fixture.rows.push_back(row);
            }
        }
        std::map<std::string, std::string> definitions; // table -> its definition
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT name, sql FROM sqlite_schema WHERE type = 'table'", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            definitions[reinterpret_cast<const char*>(sqlite3_column_text(s, 0))]
                = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        sqlite3_finalize(s);
        sqlite3_close(db);
        fixture.bytes = ByteSweep::fileBytes(path);
        for (auto& row : fixture.rows) {
            const std::string& text = definitions["vx_" + row.entity];
            auto at = std::search(fixture.bytes.begin(), fixture.bytes.end(), text.begin(), text.end());
            EXPECT_NE(at, fixture.bytes.end()) << row.entity;
            row.text = { size_t(at - fixture.bytes.begin()), size_t(at - fixture.bytes.begin()) + text.size() };
        }
        return fixture;
    }

    // Every row of the entity as read through the stack: its values, as text, by attribute.
    static std::vector<std::vector<std::pair<std::string, std::string>>> rowValues(
        const Stack& stack, const std::string& entity)
    {
        std::vector<std::vector<std::pair<std::string, std::string>>> rows;
        Value objects = fetch(stack.context, entity);
        for (const auto& object : objects.elements()) {
            auto& values = rows.emplace_back();
            for (const auto& attribute : attributes(entity))
                values.push_back({ attribute, object.objectAs<NSObject>()->valueForKey(attribute).stringValue() });
        }
        return rows;
    }

    bool spares(const std::set<size_t>& pages, const ByteSweep::Damage& damage) const
    {
        for (size_t page : pages) {
            if (!damage.spares((page - 1) * pageSize, page * pageSize))
                return false;
        }
        return true;
    }
    bool spares(const std::set<size_t>& pages, const std::vector<ByteSweep::Damage>& damage) const
    {
        return std::all_of(damage.begin(), damage.end(), [&](const auto& one) { return spares(pages, one); });
    }

    // The rows whose own pages `damage` spares that do not read back whole through `stack`, each
    // as its entity and first value; `spared` counts the rows spared.
    std::vector<std::string> lostRows(
        const Stack& stack, const std::vector<ByteSweep::Damage>& damage, size_t* spared = nullptr) const
    {
        std::map<std::string, std::vector<std::vector<std::pair<std::string, std::string>>>> read;
        std::vector<std::string> lost;
        for (const auto& row : rows) {
            if (!spares(row.own, damage))
                continue;
            if (spared)
                ++*spared;
            if (!read.count(row.entity))
                read[row.entity] = rowValues(stack, row.entity);
            const auto& found = read[row.entity];
            if (std::find(found.begin(), found.end(), row.values) == found.end())
                lost.push_back(row.entity + " " + row.values.front().second);
        }
        return lost;
    }

    // Writes the damaged file as the store of a new folder `name` and opens it: the store opens,
    // the file is kept as it was, and every row of the fixture reads back whole.
    void expectEveryRowBack(
        const TemporarySandbox& sandbox, const std::string& name, const ByteSweep::Damage& damage) const
    {
        auto [directory, path] = storeFolder(sandbox, name);
        ByteSweep::writeFileBytes(path, damage.bytes);
        auto stack = Stack::open(path);
        ASSERT_TRUE(stack.store) << stack.error->description();
        EXPECT_TRUE(ByteSweep::keptInDirectory(directory, damage.bytes)) << "the damaged file is kept as it was";
        size_t spared = 0;
        EXPECT_EQ(lostRows(stack, { damage }, &spared), std::vector<std::string> {});
        EXPECT_EQ(spared, rows.size());
    }
};

// A byte of a table's definition damaged, its pages intact: so that it no longer parses, and
// SQLite no longer knows the table, or so that a column swallows the next. The file is kept as it
// was found, and the rows come back whole, with the relationships between them.
TEST(NSPersistentStore, ATableWhoseDefinitionIsDamagedLosesNoRow)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    std::string original = sandbox.path("original.sqlite");
    auto fixture = SweepFixture::make(original);
    std::map<std::string, std::string> definitions; // entity -> its table's definition in the file
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(original.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(
            db, "SELECT substr(name, 4), sql FROM sqlite_schema WHERE name LIKE 'vx_KEST%'", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            definitions[reinterpret_cast<const char*>(sqlite3_column_text(s, 0))]
                = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    struct Case {
        const char* name;
        const char* entity;
        std::function<size_t(const std::string&)> at; // the damaged byte's place in the definition
        char to;
    };
    const Case cases[] = {
        { "keyword", "KESTBookmark", [](const std::string& sql) { return sql.find("TABLE") + 4; }, 'F' },
        { "table name", "KESTFilter", [](const std::string& sql) { return sql.find(" (") - 2; }, 'x' },
        { "key column", "KESTAlert", [](const std::string& sql) { return sql.find("KEY") + 2; }, 'Z' },
        { "closing parenthesis", "KESTFilterDetail", [](const std::string& sql) { return sql.size() - 1; }, '(' },
        // Parses, the name swallowing the latitude into its type: each later column would be
        // read from the place of the one before it.
        { "comma", "KESTBookmark", [](const std::string& sql) { return sql.find("TEXT,") + 4; }, '\xFF' },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& sql = definitions[c.entity];
        ASSERT_FALSE(sql.empty()) << c.entity;
        std::string damagedSQL = sql;
        damagedSQL[c.at(sql)] = c.to;
        auto damaged = withReplaced(fixture.bytes, sql, damagedSQL);
        auto [directory, path] = storeFolder(sandbox, c.name);
        ByteSweep::writeFileBytes(path, damaged);

        auto stack = Stack::open(path);
        ASSERT_TRUE(stack.store) << stack.error->description();
        EXPECT_TRUE(ByteSweep::keptInDirectory(directory, damaged)) << "the damaged file is kept as it was";
        std::map<std::string, std::vector<std::vector<std::pair<std::string, std::string>>>> read;
        for (const auto& row : fixture.rows) {
            if (!read.count(row.entity))
                read[row.entity] = SweepFixture::rowValues(stack, row.entity);
            const auto& rows = read[row.entity];
            EXPECT_NE(std::find(rows.begin(), rows.end(), row.values), rows.end())
                << row.entity << " " << row.values.front().second << " was lost or changed";
        }
        Value details = fetch(stack.context, "KESTFilterDetail");
        for (const auto& object : details.elements()) {
            auto detail = object.objectAs<NSManagedObject>();
            auto filter = detail->valueForKey("parentFilter").objectAs<NSManagedObject>();
            if (!filter) {
                ADD_FAILURE() << detail->valueForKey("filterDetail").stringValue() << " lost its filter";
                continue;
            }
            EXPECT_EQ(filter->valueForKey("filterName").stringValue().substr(1),
                detail->valueForKey("filterDetail").stringValue().substr(1));
        }
    }
}

// Damage to the schema outside the text of a table's definition, its rows' pages intact: the
// entry's cell pointer, its record header, a serial type, its root page number, the header of
// page 1, the file's header, or the schema's last page cut off. The file is kept as it was found,
// and every row whose own pages are spared comes back whole: the table is found in the file's
// pages by its entry's name, or by the shape of its rows.
TEST(NSPersistentStore, ASchemaEntryDamagedOutsideItsTextLosesNoRow)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    auto fixture = SweepFixture::make(sandbox.path("original.sqlite"));
    const auto& bytes = fixture.bytes;
    const size_t pageSize = fixture.pageSize;
    // The alerts' schema record: its header (size, then the serial types of type, name, table
    // name, root page and definition, the last taking two bytes), then "table" and the names.
    std::string named = "tablevx_KESTAlertvx_KESTAlert";
    auto at = std::search(bytes.begin(), bytes.end(), named.begin(), named.end());
    ASSERT_NE(at, bytes.end());
    const size_t values = size_t(at - bytes.begin());
    const size_t header = values - 7;
    ASSERT_EQ(bytes[header], 7);
    const size_t root = values + named.size();
    // The cell starts with the payload's size (two bytes) and the row id (one); its pointer is in
    // the page's pointer array.
    const size_t page = header / pageSize;
    const size_t cell = header - 3 - page * pageSize;
    std::optional<size_t> pointer;
    for (size_t i = page * pageSize + (page == 0 ? 108 : 8); i + 1 < (page + 1) * pageSize && !pointer; i += 2) {
        if ((size_t(bytes[i]) << 8 | bytes[i + 1]) == cell)
            pointer = i;
    }
    ASSERT_TRUE(pointer);
    // Page 1, the schema's root, is an interior page: its pointer array follows its 12-byte header.
    ASSERT_EQ(bytes[100], 0x05);
    const size_t lastOnPage1 = 112 + 2 * ((size_t(bytes[103]) << 8 | bytes[104]) - 1);
    std::map<std::string, uint8_t> rootOf;
    for (const char* name : { "vx_KESTFilter", "vx_KESTBookmark" }) {
        auto table = storedTable(sandbox.path("original.sqlite"), name);
        ASSERT_TRUE(table);
        rootOf[name] = uint8_t(table->rootPage);
    }
    struct Case {
        const char* name;
        size_t first; // the damaged range
        size_t last;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    auto set = [](size_t at, uint8_t to) { return [at, to](std::vector<uint8_t>& file) { file[at] = to; }; };
    const Case cases[] = {
        // One byte on: the cell read from inside its record.
        { "cell pointer", *pointer + 1, *pointer + 2, set(*pointer + 1, uint8_t(bytes[*pointer + 1] + 1)) },
        { "page 1's last cell pointer", lastOnPage1, lastOnPage1 + 1, set(lastOnPage1, 0) },
        { "record header size", header, header + 1, set(header, 0x7F) },
        { "serial type of the name", header + 2, header + 3, set(header + 2, 0) },
        { "serial type of the definition", header + 5, header + 6, set(header + 5, 0) },
        { "root page past the end", root, root + 1, set(root, 0x7F) },
        // Each the root of a table whose rows also fit the alerts' definition (fewer columns).
        { "root page of the filters' table", root, root + 1, set(root, rootOf["vx_KESTFilter"]) },
        { "root page of the bookmarks' table", root, root + 1, set(root, rootOf["vx_KESTBookmark"]) },
        { "page 1's kind", 100, 101, set(100, 0) },
        { "page 1's cell count", 104, 105, set(104, 0) },
        { "the file's header", 0, 1, set(0, 0) },
        { "the schema's page cut off", page * pageSize, bytes.size(),
            [&](std::vector<uint8_t>& file) { file.resize(page * pageSize); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ByteSweep::Damage damage { bytes, c.first, c.last, c.name };
        c.damage(damage.bytes);
        auto [directory, path] = storeFolder(sandbox, c.name);
        ByteSweep::writeFileBytes(path, damage.bytes);

        auto stack = Stack::open(path);
        ASSERT_TRUE(stack.store) << stack.error->description();
        EXPECT_TRUE(ByteSweep::keptInDirectory(directory, damage.bytes)) << "the damaged file is kept as it was";
        std::map<std::string, std::vector<std::vector<std::pair<std::string, std::string>>>> read;
        size_t spared = 0;
        for (const auto& row : fixture.rows) {
            if (!read.count(row.entity))
                read[row.entity] = SweepFixture::rowValues(stack, row.entity);
            if (!fixture.spares(row.own, damage))
                continue;
            ++spared;
            const auto& rows = read[row.entity];
            EXPECT_NE(std::find(rows.begin(), rows.end(), row.values), rows.end())
                << row.entity << " " << row.values.front().second << " was lost or changed";
        }
        EXPECT_GE(spared, 4u) << "the alerts at least";
    }
}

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

// The eight bytes a record stores a real number as: its bits, the most significant first.
std::vector<uint8_t> storedBytesOf(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    std::vector<uint8_t> out;
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(uint8_t(bits >> shift));
    return out;
}

// A value damaged into another that still reads as a number of its type (a bookmark's latitude
// into -119) is no value the row can have held: a row carried over from a damaged file with a
// value outside its attribute's range (latitudes -90 to 90, longitudes -180 to 180, spans of 0 to
// 180 and 360 degrees, the filter limits' fractions 0 to 1, an alert's edges -180 to 180) is left
// out, counted and logged, and its entity told of as incomplete. So is a NaN, which SQLite reads
// as null, so that only the row's bytes show it. Values at the ends of a range come back.
TEST(NSPersistentStore, ARowWithAValueOutsideItsAttributesRangeIsLeftOutAsDamaged)
{
    TemporarySandbox sandbox;
    LogCapture logs;
    struct Case {
        const char* entity;
        const char* attribute;
        double saved; // a value the row is saved with, found in the file by its bytes
        double damaged; // what the damage makes of it
        bool kept;
    };
    const Case cases[] = {
        { "KESTBookmark", "bookmarkLat", 11.125, -119.0, false },
        { "KESTBookmark", "bookmarkLat", 12.125, -90.5, false },
        { "KESTBookmark", "bookmarkLon", 13.125, 200.5, false },
        { "KESTBookmark", "bookmarkLatSpan", 14.125, -5.5, false },
        { "KESTBookmark", "bookmarkLonSpan", 15.125, 360.5, false },
        { "KESTBookmark", "bookmarkLat", 16.125, 90.0, true },
        { "KESTBookmark", "bookmarkLon", 17.125, -180.0, true },
        { "KESTBookmark", "bookmarkLonSpan", 18.125, 360.0, true },
        { "KESTFilterDetail", "filterUpperLimit", 0.625, 7.5, false },
        { "KESTFilterDetail", "filterLowerLimit", 0.375, 0.0, true },
        { "KESTAlert", "alertMaxLat", 19.125, 1e300, false },
        { "KESTAlert", "alertMinLat", 20.125, -180.0, true }, // an alert anywhere: -180, not -90
        // A NaN, which SQLite reads as null, lies within no range.
        { "KESTBookmark", "bookmarkLatSpan", 21.125, std::numeric_limits<double>::quiet_NaN(), false },
        { "KESTAlert", "alertMaxLon", 22.125, std::numeric_limits<double>::quiet_NaN(), false },
    };
    const std::map<std::string, std::string> nameOf { { "KESTBookmark", "bookmarkName" },
        { "KESTFilterDetail", "filterDetail" }, { "KESTAlert", "alertValue" } };
    auto [directory, path] = storeFolder(sandbox, "ranges");
    {
        auto stack = Stack::open(path);
        ASSERT_TRUE(stack.store);
        for (size_t i = 0; i < std::size(cases); ++i) {
            const auto& c = cases[i];
            insert(stack.context, c.entity,
                { { nameOf.at(c.entity), Value("row " + std::to_string(i)) }, { c.attribute, Value(c.saved) } });
        }
        ASSERT_TRUE(stack.context->save(nullptr));
    }
    auto bytes = ByteSweep::fileBytes(path);
    for (const auto& c : cases) {
        auto saved = storedBytesOf(c.saved), damaged = storedBytesOf(c.damaged);
        auto at = std::search(bytes.begin(), bytes.end(), saved.begin(), saved.end());
        ASSERT_NE(at, bytes.end()) << c.attribute << " " << c.saved;
        std::copy(damaged.begin(), damaged.end(), at);
    }
    // And the file found damaged: page 1's kind, so that the tables are found by their rows.
    ASSERT_EQ(bytes[100], 0x0D) << "the schema is one leaf";
    bytes[100] = 0;
    ByteSweep::writeFileBytes(path, bytes);

    auto stack = Stack::open(path);
    ASSERT_TRUE(stack.store) << stack.error->description();
    ASSERT_TRUE(stack.store->setAside());
    std::set<std::string> incomplete;
    size_t leftOut = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        char damaged[32];
        std::snprintf(damaged, sizeof damaged, "%g", c.damaged);
        SCOPED_TRACE(std::string(c.attribute) + " damaged into " + damaged);
        auto found = fetch(stack.context, c.entity,
            NSPredicate::predicateWithFormat(nameOf.at(c.entity) + " == %@", Value("row " + std::to_string(i))));
        EXPECT_EQ(found.count(), c.kept ? 1u : 0u);
        if (c.kept && found.count() == 1) {
            EXPECT_EQ(found[0].objectAs<NSManagedObject>()->valueForKey(c.attribute).doubleValue(), c.damaged);
        }
        if (!c.kept) {
            incomplete.insert(c.entity);
            ++leftOut;
        }
    }
    const auto& told = stack.store->setAside()->incompleteEntities;
    EXPECT_EQ(std::set<std::string>(told.begin(), told.end()), incomplete);
    EXPECT_TRUE(logs.containsText(std::to_string(leftOut) + " rows of")) << "the rows left out are counted in the log";
    EXPECT_TRUE(logs.containsText("outside its attribute's range"));
}

// A number damaged into another of its type outside its attribute's range (a bookmark's latitude
// into -119), or into a NaN (which SQLite reads as null), in a file SQLite otherwise reads whole:
// the file is damaged as much as one SQLite cannot read, and is never opened as real. It is kept as
// it was found, a new store takes its place with every other row, and the row is left out,
// counted in the log and its entity told of as incomplete. A value within its range (at its end,
// or an alert's area's edge across the antimeridian) is real, and the file opens as it is.
TEST(NSPersistentStore, AValueOutsideItsRangeInAnOtherwiseSoundFileIsNeverReadAsReal)
{
    TemporarySandbox sandbox;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* entity;
        const char* attribute;
        double saved; // found in the file by its bytes
        double damaged;
        bool real;
    };
    const Case cases[] = {
        { "KESTBookmark", "bookmarkLat", 11.125, -119.0, false },
        { "KESTBookmark", "bookmarkLon", 12.125, 200.5, false },
        { "KESTBookmark", "bookmarkLatSpan", 13.125, nan, false },
        { "KESTBookmark", "bookmarkLat", 14.125, nan, false },
        { "KESTFilterDetail", "filterUpperLimit", 0.625, 7.5, false },
        { "KESTAlert", "alertMaxLat", 15.125, nan, false },
        { "KESTBookmark", "bookmarkLat", 16.125, 90.0, true },
        { "KESTAlert", "alertMinLon", 17.125, -180.0, true },
        // An alert's area is its centre plus or minus half its span: across the antimeridian, an
        // edge lies past 180 degrees of longitude, up to 360.
        { "KESTAlert", "alertMaxLon", 18.125, 190.0, true },
        { "KESTAlert", "alertMinLon", 19.125, -350.0, true },
        { "KESTAlert", "alertMaxLon", 20.125, 360.5, false },
    };
    const std::map<std::string, std::string> nameOf { { "KESTBookmark", "bookmarkName" },
        { "KESTFilterDetail", "filterDetail" }, { "KESTAlert", "alertValue" } };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        char damagedText[32];
        std::snprintf(damagedText, sizeof damagedText, "%g", c.damaged);
        const std::string name = std::string(c.attribute) + " damaged into " + damagedText + " " + std::to_string(i);
        SCOPED_TRACE(name);
        LogCapture logs;
        auto [directory, path] = storeFolder(sandbox, name);
        {
            auto stack = Stack::open(path);
            ASSERT_TRUE(stack.store);
            for (int row = 0; row < 3; ++row)
                insert(stack.context, c.entity,
                    { { nameOf.at(c.entity), Value("row " + std::to_string(row)) },
                        { c.attribute, Value(row == 0 ? c.saved : 0.5) } });
            ASSERT_TRUE(stack.context->save(nullptr));
        }
        auto bytes = ByteSweep::fileBytes(path);
        auto saved = storedBytesOf(c.saved), damaged = storedBytesOf(c.damaged);
        auto at = std::search(bytes.begin(), bytes.end(), saved.begin(), saved.end());
        ASSERT_NE(at, bytes.end());
        std::copy(damaged.begin(), damaged.end(), at);
        ByteSweep::writeFileBytes(path, bytes);

        auto stack = Stack::open(path);
        ASSERT_TRUE(stack.store) << stack.error->description();
        auto names = column(fetch(stack.context, c.entity, nullptr, nameOf.at(c.entity)), nameOf.at(c.entity));
        if (c.real) {
            EXPECT_FALSE(stack.store->setAside());
            EXPECT_EQ(names, (std::vector<std::string> { "row 0", "row 1", "row 2" }));
            continue;
        }
        EXPECT_EQ(names, (std::vector<std::string> { "row 1", "row 2" }));
        ASSERT_TRUE(stack.store->setAside()) << "the file is found damaged";
        EXPECT_EQ(ByteSweep::fileBytes(stack.store->setAside()->keptPath), bytes) << "the file is kept as it was";
        EXPECT_EQ(stack.store->setAside()->incompleteEntities, std::vector<std::string> { c.entity });
        EXPECT_TRUE(logs.containsText("1 rows of")) << "the row left out is counted in the log";
        EXPECT_TRUE(logs.containsText("outside its attribute's range"));
    }
}

// The bytes the calling thread has read through system calls so far, as the kernel counts them.
uint64_t bytesReadByThisThread()
{
    std::FILE* io = std::fopen("/proc/thread-self/io", "r");
    if (!io)
        return 0;
    unsigned long long read = 0;
    char line[128];
    while (std::fgets(line, sizeof line, io)) {
        if (std::sscanf(line, "rchar: %llu", &read) == 1)
            break;
    }
    std::fclose(io);
    return read;
}

// The first bookmark's latitude as saveTwoBookmarks saves it.
constexpr double kFirstBookmarkLatitude = 11.125;

// Saves a store at `path` with two bookmarks, "row 0" at kFirstBookmarkLatitude and "row 1", then
// replaces that latitude's bytes in the file with those of `latitude`. Answers the file's bytes,
// none when it could not be made.
std::vector<uint8_t> saveTwoBookmarks(const std::string& path, double latitude)
{
    {
        auto stack = Stack::open(path);
        if (!stack.store)
            return {};
        insert(stack.context, "KESTBookmark",
            { { "bookmarkName", Value("row 0") }, { "bookmarkLat", Value(kFirstBookmarkLatitude) } });
        insert(stack.context, "KESTBookmark", { { "bookmarkName", Value("row 1") } });
        if (!stack.context->save(nullptr))
            return {};
    }
    auto bytes = ByteSweep::fileBytes(path);
    auto saved = storedBytesOf(kFirstBookmarkLatitude), damaged = storedBytesOf(latitude);
    auto at = std::search(bytes.begin(), bytes.end(), saved.begin(), saved.end());
    if (at == bytes.end())
        return {};
    std::copy(damaged.begin(), damaged.end(), at);
    ByteSweep::writeFileBytes(path, bytes);
    return bytes;
}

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

// A store migrated from the older model has the bookmarks' added column (bookmarkHomeSet) last in
// their table. With page 1's b-tree header damaged no schema entry reads and the table is found
// by its rows alone: each bookmark comes back, its values under their own attributes.
TEST(NSPersistentStore, AMigratedTableFoundByItsRowsKeepsItsValuesInTheirColumns)
{
    TemporarySandbox sandbox;
    LogCapture logs;
    std::string path = sandbox.path("Volantrix.sqlite");
    auto bookmark = [](const std::string& name, double lat, const std::string& uuid) {
        return std::vector<std::pair<std::string, Value>> { { "bookmarkName", Value(name) },
            { "bookmarkLat", Value(lat) }, { "bookmarkLon", Value(2.25) }, { "bookmarkLatSpan", Value(0.5) },
            { "bookmarkLonSpan", Value(0.75) }, { "bookmarkuuid", Value(uuid) } };
    };
    {
        auto old = Stack::open(path, modelVersion("Volantrix"));
        ASSERT_TRUE(old.store);
        insert(old.context, "KESTBookmark", bookmark("Paris", 48.5, "UUID-PARIS"));
        ASSERT_TRUE(old.context->save(nullptr));
    }
    {
        auto migrated = Stack::open(path);
        ASSERT_TRUE(migrated.store) << migrated.error->description();
        auto bookmarks = fetch(migrated.context, "KESTBookmark");
        ASSERT_EQ(bookmarks.count(), 1u);
        bookmarks[0].objectAs<NSManagedObject>()->setValueForKey(Value(true), "bookmarkHomeSet");
        insert(migrated.context, "KESTBookmark", bookmark("Rome", 41.75, "UUID-ROME"))
            ->setValueForKey(Value(false), "bookmarkHomeSet");
        ASSERT_TRUE(migrated.context->save(nullptr));
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = DELETE; VACUUM", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    std::string bytes = readFile(path);
    ASSERT_EQ(uint8_t(bytes[100]), 0x0D) << "the schema is one leaf";
    bytes[100] = 0;
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));

    auto reopened = Stack::open(path);
    ASSERT_TRUE(reopened.store) << reopened.error->description();
    auto bookmarks = fetch(reopened.context, "KESTBookmark", nullptr, "bookmarkName");
    ASSERT_EQ(bookmarks.count(), 2u);
    EXPECT_EQ(column(bookmarks, "bookmarkName"), std::vector<std::string>({ "Paris", "Rome" }));
    EXPECT_EQ(column(bookmarks, "bookmarkLat"), std::vector<std::string>({ "48.5", "41.75" }));
    EXPECT_EQ(column(bookmarks, "bookmarkLonSpan"), std::vector<std::string>({ "0.75", "0.75" }));
    EXPECT_EQ(column(bookmarks, "bookmarkuuid"), std::vector<std::string>({ "UUID-PARIS", "UUID-ROME" }));
    EXPECT_EQ(column(bookmarks, "bookmarkHomeSet"), std::vector<std::string>({ "1", "0" }));
}

// A store migrated from the older model and not saved since: its rows are one value short of their
// tables' columns (the bookmarks' bookmarkHomeSet, the filter details' filterAirportType, added
// last), which they read as the added columns' defaults. With page 1 damaged so that no schema
// entry reads, each table is found by its rows alone: every row comes back with the values it read
// before the damage, its relationships kept.
TEST(NSPersistentStore, AMigratedStoreNotSavedSinceLosesNoRowToDamageOfItsFirstPage)
{
    TemporarySandbox sandbox;
    LogCapture logs;
    std::string original = sandbox.path("original.sqlite");
    {
        auto old = Stack::open(original, modelVersion("Volantrix"));
        ASSERT_TRUE(old.store);
        for (int i = 0; i < 3; ++i) {
            insert(old.context, "KESTBookmark",
                { { "bookmarkName", Value("B" + std::to_string(i)) }, { "bookmarkLat", Value(40.5 + i) },
                    { "bookmarkLon", Value(-3.25) }, { "bookmarkLatSpan", Value(0.5) },
                    { "bookmarkLonSpan", Value(0.75) }, { "bookmarkuuid", Value("UUID-" + std::to_string(i)) } });
            auto filter = insert(old.context, "KESTFilter", { { "filterName", Value("F" + std::to_string(i)) } });
            for (int j = 0; j < 2; ++j) {
                auto detail = insert(old.context, "KESTFilterDetail",
                    { { "filterDetail", Value("D" + std::to_string(i) + std::to_string(j)) },
                        { "filterDetailType", Value(2 + j) }, { "filterLowerLimit", Value(0) },
                        { "filterUpperLimit", Value(0.75) } });
                detail->setValueForKey(Value(filter), "parentFilter");
            }
        }
        ASSERT_TRUE(old.context->save(nullptr));
    }
    // Each entity's rows as the migrated store reads them, each as its values in order.
    auto rowsOf = [](const Stack& stack) {
        const std::map<std::string, std::vector<std::string>> keys = {
            { "KESTBookmark",
                { "bookmarkName", "bookmarkLat", "bookmarkLon", "bookmarkLatSpan", "bookmarkLonSpan", "bookmarkHomeSet",
                    "bookmarkuuid" } },
            { "KESTFilter", { "filterName", "filterActive" } },
            { "KESTFilterDetail",
                { "filterDetail", "filterDetailType", "filterTitle", "filterLowerLimit", "filterUpperLimit",
                    "filterAirportType", "parentFilter.filterName" } },
        };
        std::map<std::string, std::vector<std::vector<std::string>>> rows;
        for (const auto& [entity, names] : keys) {
            Value objects = fetch(stack.context, entity, nullptr, names.front());
            for (const auto& object : objects.elements()) {
                auto& values = rows[entity].emplace_back();
                for (const auto& name : names)
                    values.push_back(object.objectAs<NSObject>()->valueForKeyPath(name).stringValue());
            }
        }
        return rows;
    };
    std::map<std::string, std::vector<std::vector<std::string>>> migrated;
    {
        auto stack = Stack::open(original);
        ASSERT_TRUE(stack.store) << stack.error->description();
        migrated = rowsOf(stack);
        ASSERT_EQ(migrated["KESTFilterDetail"].size(), 6u);
        EXPECT_EQ(
            migrated["KESTFilterDetail"].front(), (std::vector<std::string> { "D00", "2", "", "0", "0.75", "0", "F0" }))
            << "the added column reads its default";
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(original.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    const auto bytes = ByteSweep::fileBytes(original);
    ASSERT_EQ(bytes[100], 0x0D) << "the schema is one leaf";
    struct Case {
        const char* name;
        size_t at;
        uint8_t to;
    };
    const Case cases[] = {
        { "page 1's kind", 100, 0x00 },
        { "page 1's cell count", 104, 0x00 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto damaged = bytes;
        damaged[c.at] = c.to;
        auto [directory, path] = storeFolder(sandbox, c.name);
        ByteSweep::writeFileBytes(path, damaged);
        auto stack = Stack::open(path);
        ASSERT_TRUE(stack.store) << stack.error->description();
        EXPECT_TRUE(ByteSweep::keptInDirectory(directory, damaged)) << "the damaged file is kept as it was";
        EXPECT_EQ(rowsOf(stack), migrated);
    }
}

// A schema record whose serial types give sizes that add up past the size type's range, so that
// their sum looks small: the store still opens, and the table whose entry it was is found by its
// rows.
TEST(NSPersistentStore, ASchemaRecordOfImpossibleSizesDoesNotStopTheStoreOpening)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    auto fixture = SweepFixture::make(sandbox.path("original.sqlite"), 4096);
    std::string named = "tablevx_KESTAlertvx_KESTAlert";
    auto at = std::search(fixture.bytes.begin(), fixture.bytes.end(), named.begin(), named.end());
    ASSERT_NE(at, fixture.bytes.end());
    // The cell: its payload's size (two bytes) and row id (one byte), then the record's header.
    const size_t header = size_t(at - fixture.bytes.begin()) - 7;
    ASSERT_EQ(fixture.bytes[header], 7);
    const size_t cell = header - 3;
    ASSERT_GE(fixture.bytes[cell], 0x80);
    // Two texts of 2^63 - 8 bytes and a blob of 20: 4 bytes in all, modulo 2^64.
    const std::vector<uint8_t> huge { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD };
    std::vector<uint8_t> record { 22 };
    record.insert(record.end(), huge.begin(), huge.end());
    record.insert(record.end(), huge.begin(), huge.end());
    record.insert(record.end(), { 52, 1, 0 });
    record.resize(32, 'x');
    ByteSweep::Damage damage { fixture.bytes, cell, header + record.size(), "impossible sizes" };
    damage.bytes[cell] = 0x80;
    damage.bytes[cell + 1] = uint8_t(record.size());
    std::copy(record.begin(), record.end(), damage.bytes.begin() + long(header));
    fixture.expectEveryRowBack(sandbox, "impossible sizes", damage);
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
    const char* full = std::getenv("VX_STORE_SWEEP");
    const size_t stride = full && std::string(full) == "full" ? 1 : 29;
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
    const char* full = std::getenv("VX_STORE_SWEEP");
    ByteSweep::Options options;
    options.stride = full && std::string(full) == "full" ? 1 : 29;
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

// The rollback journal a save killed after writing some of the file's pages leaves beside it, as
// SQLite writes it: a header (its magic, the count of page records, the checksums' nonce, the
// file's length in pages before the save, the sector and page sizes) padded to a sector, then for
// each page the save changed that the file had before, the page's number, its bytes before the
// save and their checksum (the nonce plus a byte of every 200 from the page's end). `records`
// receives where each record starts.
std::vector<uint8_t> journalOf(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, size_t pageSize,
    std::vector<size_t>& records)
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

    // Made at `scratch`; no records when it could not be.
    static KilledSave make(const SweepFixture& fixture, const std::string& scratch)
    {
        KilledSave save;
        ByteSweep::writeFileBytes(scratch, fixture.bytes);
        sqlite3* db = nullptr;
        std::string sql = "BEGIN;";
        for (const char* entity : kKilledSaveEntities) {
            const std::string& name = SweepFixture::attributes(entity).front();
            sql += std::string("UPDATE vx_") + entity + " SET " + name + " = 'Killed ' || " + name + ";";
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

// `size` bytes of the file at `path` from `offset`; fewer where it ends before.
std::vector<uint8_t> fileBytesAt(const std::string& path, uint64_t offset, size_t size)
{
    std::vector<uint8_t> bytes(size);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return {};
    size_t got = ::fseeko(file, off_t(offset), SEEK_SET) == 0 ? std::fread(bytes.data(), 1, size, file) : 0;
    std::fclose(file);
    bytes.resize(got);
    return bytes;
}

// Writes `bytes` into the file at `path` at `offset`, the file running on past them as it did.
bool writeFileBytesAt(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file)
        return false;
    bool written = ::fseeko(file, off_t(offset), SEEK_SET) == 0
        && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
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

// A journal of 64 MiB is checked a record at a time: the check holds no more than a page of it,
// and answers as it does for a small one.
TEST(StoreRecovery, ALargeJournalIsCheckedARecordAtATime)
{
    TemporarySandbox sandbox;
    const std::string path = sandbox.path("Volantrix.sqlite");
    constexpr uint32_t kPageSize = 4096, kSector = 512, kNonce = 0x5A17C0DE;
#ifndef VX_UNDER_A_SANITIZER
    constexpr uint32_t kPages = 16384; // 64 MiB of records
#else
    constexpr uint32_t kPages = 1024; // a sanitizer's run is far slower, and measures no memory
#endif
    // The file as found: a header giving its page size, and as many pages as the journal restores.
    {
        std::vector<uint8_t> header(kPageSize);
        std::memcpy(header.data(), "SQLite format 3", 16);
        header[16] = uint8_t(kPageSize >> 8);
        ByteSweep::writeFileBytes(path, header);
        std::filesystem::resize_file(path, uintmax_t(kPages) * kPageSize);
    }
    auto put = [](std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
        for (size_t i = 0; i < 4; ++i)
            bytes[at + i] = uint8_t(value >> (24 - 8 * i));
    };
    const struct {
        const char* name;
        bool lastChecksumWrong;
        bool restores;
    } cases[] = { { "every record whole", false, true }, { "the last record's checksum wrong", true, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written a record at a time, so that the test holds no more.
        {
            std::FILE* journal = std::fopen((path + "-journal").c_str(), "wb");
            ASSERT_TRUE(journal);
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
                for (uint32_t i = 0; i < kPageSize; ++i)
                    record[4 + i] = uint8_t(page * 31 + i);
                for (uint32_t j = kPageSize - 200; j > 0 && j < kPageSize; j -= 200)
                    checksum += record[4 + j];
                put(record, 4 + kPageSize, checksum + (c.lastChecksumWrong && page == kPages ? 1 : 0));
                ASSERT_EQ(std::fwrite(record.data(), 1, record.size(), journal), record.size());
            }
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
        auto stack = Stack::open(path);
        ASSERT_TRUE(stack.store);
        insert(stack.context, "KESTFilter", { { "filterName", Value("counter") }, { "filterActive", Value(false) } });
        ASSERT_TRUE(stack.context->save(nullptr));
    }

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        auto stack = Stack::open(path);
        if (!stack.store)
            ::_exit(2);
        auto request = NSFetchRequest::fetchRequestWithEntityName("KESTFilter");
        auto counter = stack.context->executeFetchRequest(request, nullptr)[0].objectAs<NSManagedObject>();
        for (int round = 1; round < 100000; ++round) {
            for (int i = 0; i < batch; ++i)
                insert(stack.context, "KESTAlert",
                    { { "alertValue", Value("round " + std::to_string(round)) }, { "alertID", Value(i) } });
            counter->setValueForKey(Value(std::to_string(round)), "filterName");
            if (!stack.context->save(nullptr))
                ::_exit(3);
            stack.context->reset();
            counter = stack.context->executeFetchRequest(request, nullptr)[0].objectAs<NSManagedObject>();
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
    if (::read(ready[0], &byte, 1) != 1) {
        int status = 0;
        ::waitpid(child, &status, 0);
        FAIL() << "the writer failed before its first saves: status " << status;
    }
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own with " << WEXITSTATUS(status);

    auto stack = Stack::open(path);
    ASSERT_TRUE(stack.store) << stack.error->description();
    EXPECT_FALSE(stack.store->setAside()) << "the journal the save left restores the file";
    auto counter = fetch(stack.context, "KESTFilter");
    ASSERT_EQ(counter.count(), 1u);
    int rounds = counter[0].objectAs<NSManagedObject>()->valueForKey("filterName").intValue();
    EXPECT_GE(rounds, savesBeforeSignal);
    EXPECT_EQ(fetch(stack.context, "KESTAlert").count(), static_cast<size_t>(rounds * batch));
    auto lastRound = NSPredicate::predicateWithFormat("alertValue == %@", Value("round " + std::to_string(rounds)));
    EXPECT_EQ(fetch(stack.context, "KESTAlert", lastRound).count(), static_cast<size_t>(batch));

    // The engine agrees the file is sound, and the store keeps working.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "ok");
    sqlite3_finalize(statement);
    sqlite3_close(db);
    insert(stack.context, "KESTAlert", { { "alertValue", Value("after") } });
    EXPECT_TRUE(stack.context->save(nullptr));
}

} // namespace
