/*
 * Runs the one-time copy of an older "Event" store, locationDB.sqlite in Documents, into
 * KESTBookmark rows of the current store. The migration tests build the older file through the
 * same Core Data classes, start the copy through the app delegate or the migrator, and then
 * compare the rows with the kHasPerformedCoreDataMigration default. The order under test is
 * insert, save, then set the flag: a failed save leaves no copies and no flag, and a stop between
 * save and flag must not lead to duplicates. The resource path has to be set before a model is
 * loaded, so a SourceBundle stands at the top of each test.
 */
#include "app/application/KESTAppDelegate.h"
#include "app/core/KESTBookmark.h"
#include "app/core/KESTCoreDataMigrator.h"
#include "app/tests/AppTestSupport.h"
#include "coredata/NSEntityDescription.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSManagedObject.h"
#include "coredata/NSManagedObjectContext.h"
#include "coredata/NSManagedObjectModel.h"
#include "coredata/NSPersistentStore.h"
#include "coredata/NSPersistentStoreCoordinator.h"
#include "foundation/NSBundle.h"
#include "foundation/NSError.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSUserDefaults.h"
#include "testing/LogCapture.h"
#include "vxbuild/TestPaths.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <set>

namespace {

// Points the main bundle at the source tree's resources for the length of one test. The path is
// static state of NSBundle, so the destructor clears it; otherwise later tests in the same process
// would inherit it.
struct SourceBundle {
    SourceBundle() { NSBundle::setMainBundlePath(VX_SOURCE_DIR "/resources"); }
    ~SourceBundle() { NSBundle::setMainBundlePath({}); }
};

// The fields are Value rather than double so that a nil can stand for an attribute that was never
// set, as the longitude of the "No region" row does.
struct OldRow {
    Value name, lat, lon, latspan, lonspan;
};

// Writes "locationDB.sqlite" in Documents with the older model and the given rows.
void writeOldStore(const std::string& documents, const std::vector<OldRow>& rows)
{
    // The lookup goes through the main bundle and its result is dereferenced at once, so a
    // SourceBundle must be alive when this helper is called.
    auto model = NSManagedObjectModel::initWithContentsOfURL(
        *NSBundle::mainBundle()->URLForResource("ThornquillLocation", "mom"));
    // ASSERT_TRUE returns from the enclosing function, which is why this helper returns void. It
    // ends only the helper: the calling test runs on with the failure recorded.
    ASSERT_TRUE(model);
    auto coordinator = NSPersistentStoreCoordinator::initWithManagedObjectModel(model);
    Ref<NSError> error;
    ASSERT_TRUE(coordinator->addPersistentStoreWithType(
        NSSQLiteStoreType, "", documents + "/locationDB.sqlite", Value(), &error));
    auto context = NSManagedObjectContext::init();
    context->setPersistentStoreCoordinator(coordinator);
    for (const auto& row : rows) {
        auto event = NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("Event", context);
        const std::pair<const char*, const Value*> fields[] = { { "name", &row.name }, { "lat", &row.lat },
            { "lon", &row.lon }, { "latspan", &row.latspan }, { "lonspan", &row.lonspan } };
        // Nil fields are skipped, not written as nil, so the attribute stays unset on the inserted
        // row.
        for (const auto& [key, value] : fields) {
            if (!value->isNil())
                event->setValueForKey(*value, key);
        }
    }
    ASSERT_TRUE(context->save(&error));
}

// The request has neither predicate nor sort order, so callers get all bookmarks of the context
// and must not rely on their order.
std::vector<Ref<KESTBookmark>> bookmarks(const Ref<NSManagedObjectContext>& context)
{
    Ref<NSError> error;
    Value rows = context->executeFetchRequest(NSFetchRequest::fetchRequestWithEntityName("KESTBookmark"), &error);
    std::vector<Ref<KESTBookmark>> out;
    for (const auto& row : rows.elements())
        out.push_back(row.objectAs<KESTBookmark>());
    return out;
}

TEST(KESTBookmark, GetsANewUpperCaseUUIDOnInsertion)
{
    AppTestScope scope;
    SourceBundle bundle;
    auto app = KESTAppDelegate::init();
    auto context = app->managedObjectContext();
    ASSERT_TRUE(context);
    auto a = KESTBookmark::insertInManagedObjectContext(context);
    auto b = KESTBookmark::insertInManagedObjectContext(context);
    ASSERT_TRUE(a && b);
    std::string uuid = a->bookmarkuuid().stringValue();
    EXPECT_EQ(uuid.size(), 36u);
    EXPECT_EQ(uuid[8], '-');
    EXPECT_EQ(uuid[23], '-');
    // Digits and hyphens pass as well; only a lower-case letter fails the check.
    EXPECT_TRUE(std::none_of(uuid.begin(), uuid.end(), [](char c) { return c >= 'a' && c <= 'z'; }));
    EXPECT_NE(uuid, b->bookmarkuuid().stringValue());
    // Without a context the insertion gives back null instead of an object.
    EXPECT_FALSE(KESTBookmark::insertInManagedObjectContext(nullptr));
}

// Four older rows go in and three come out: "No region" has a nil longitude and is left behind,
// while Home, Cabin and Coast have all five values. The negative coordinates of Home and Coast
// must survive the copy.
TEST(KESTCoreDataMigrator, CopiesTheOlderRowsOnceAndSetsTheFlagAfterSaving)
{
    AppTestScope scope;
    SourceBundle bundle;
    LogCapture logs;
    auto app = KESTAppDelegate::init();
    auto context = app->managedObjectContext();
    ASSERT_TRUE(context);
    auto defaults = NSUserDefaults::standardUserDefaults();

    // No file: nothing happens and the flag stays unset.
    EXPECT_FALSE(KESTCoreDataMigrator::migrateOldStoreIfNeededIntoContext(context));
    EXPECT_FALSE(defaults->boolForKey("kHasPerformedCoreDataMigration"));

    writeOldStore(app->applicationDocumentsDirectory(),
        {
            { Value("Home"), Value(51.4775), Value(-0.4614), Value(0.5), Value(0.6) },
            { Value("Cabin"), Value(46.0), Value(7.5), Value(1.0), Value(1.5) },
            { Value("Coast"), Value(-33.9), Value(151.2), Value(2.0), Value(2.5) },
            { Value("No region"), Value(10.0), Value(), Value(1.0), Value(1.0) },
        });
    // The application's launch step copies them through the migrator.
    app->migrateOldCoreDataStore();
    EXPECT_TRUE(defaults->boolForKey("kHasPerformedCoreDataMigration"));
    // No pending changes means the copies were saved, not just inserted, by the time the flag is
    // set.
    EXPECT_FALSE(context->hasChanges());

    auto copied = bookmarks(context);
    ASSERT_EQ(copied.size(), 3u);
    // A set drops duplicates, so three entries at the end prove that each copy got a UUID of its
    // own.
    std::set<std::string> uuids;
    for (const auto& bookmark : copied) {
        SCOPED_TRACE(bookmark->bookmarkName().stringValue());
        uuids.insert(bookmark->bookmarkuuid().stringValue());
        EXPECT_TRUE(bookmark->bookmarkHomeSet().isNil());
        // The fetch has no fixed order, so the row with known numbers is picked out by name.
        if (bookmark->bookmarkName().stringValue() == "Home") {
            EXPECT_DOUBLE_EQ(bookmark->bookmarkLat().doubleValue(), 51.4775);
            EXPECT_DOUBLE_EQ(bookmark->bookmarkLon().doubleValue(), -0.4614);
            EXPECT_DOUBLE_EQ(bookmark->bookmarkLatSpan().doubleValue(), 0.5);
            EXPECT_DOUBLE_EQ(bookmark->bookmarkLonSpan().doubleValue(), 0.6);
        }
    }
    EXPECT_EQ(uuids.size(), 3u);
    // The copies never become the home bookmark.
    EXPECT_FALSE(KESTSettingsManager::sharedInstance()->isHomeSet());
    // The older file stays as it was; with the flag set it is not read again.
    EXPECT_TRUE(
        NSFileManager::defaultManager()->fileExistsAtPath(app->applicationDocumentsDirectory() + "/locationDB.sqlite"));
    // False means that this call copied nothing. A second copy would raise the count from 3 to 6.
    EXPECT_FALSE(KESTCoreDataMigrator::migrateOldStoreIfNeededIntoContext(context));
    EXPECT_EQ(bookmarks(context).size(), 3u);
}

// Three attempts share one sandbox: an empty older store, a save that fails, and a save that
// works. Each of the first two must leave the flag unset, or the last one would be skipped.
TEST(KESTCoreDataMigrator, LeavesTheFlagUnsetWhenThereIsNothingToCopyOrTheSaveFails)
{
    AppTestScope scope;
    SourceBundle bundle;
    LogCapture logs;
    auto defaults = NSUserDefaults::standardUserDefaults();
    auto documents = KESTCoreDataMigrator::init()->applicationDocumentsDirectory();

    // An empty older store.
    writeOldStore(documents, {});
    auto app = KESTAppDelegate::init();
    EXPECT_FALSE(KESTCoreDataMigrator::migrateOldStoreIfNeededIntoContext(app->managedObjectContext()));
    EXPECT_FALSE(defaults->boolForKey("kHasPerformedCoreDataMigration"));

    // A current store that cannot be saved: the copies are taken back out and the flag stays
    // unset, so the next launch copies them once.
    NSFileManager::defaultManager()->removeItemAtPath(documents + "/locationDB.sqlite", nullptr);
    writeOldStore(documents, { { Value("Home"), Value(1.0), Value(2.0), Value(3.0), Value(4.0) } });
    auto model = app->managedObjectModel();
    // This coordinator knows the model but never gets a store. Objects can be inserted through it,
    // yet the save has nowhere to write and fails.
    auto storeless = NSPersistentStoreCoordinator::initWithManagedObjectModel(model);
    auto broken = NSManagedObjectContext::initWithConcurrencyType(NSManagedObjectContext::NSMainQueueConcurrencyType);
    broken->setPersistentStoreCoordinator(storeless);
    auto migrator = KESTCoreDataMigrator::init();
    migrator->setRootManagedObjectContext(broken);
    EXPECT_FALSE(migrator->migrateAllObjects());
    EXPECT_FALSE(defaults->boolForKey("kHasPerformedCoreDataMigration"));
    // Inserts left pending here would be written by the next successful save of the same context,
    // so the failed attempt has to clear them.
    EXPECT_FALSE(broken->hasChanges());
    auto messages = logs.messages();
    // rfind with position 0 can match only at the start of the string, which makes this a prefix
    // test; the error text after the prefix is free to vary.
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
        [](const std::string& m) { return m.rfind("Whoops, couldn't save: ", 0) == 0; }));

    // The same older file now goes into a context with a working store. One row, not two, shows
    // that the failed attempt left nothing behind.
    EXPECT_TRUE(KESTCoreDataMigrator::migrateOldStoreIfNeededIntoContext(app->managedObjectContext()));
    EXPECT_EQ(bookmarks(app->managedObjectContext()).size(), 1u);
    EXPECT_TRUE(defaults->boolForKey("kHasPerformedCoreDataMigration"));
}

// A launch stopped after the copies were saved and before "kHasPerformedCoreDataMigration" was
// written copies nothing again at the next launch; the older store is only read.
TEST(KESTCoreDataMigrator, CopiesOnceWhateverStopsTheLaunchAndNeverWritesTheOlderStore)
{
    AppTestScope scope;
    SourceBundle bundle;
    LogCapture logs;
    auto documents = KESTCoreDataMigrator::init()->applicationDocumentsDirectory();
    writeOldStore(documents,
        { { Value("Home"), Value(51.4775), Value(-0.4614), Value(0.5), Value(0.6) },
            { Value("Cabin"), Value(46.0), Value(7.5), Value(1.0), Value(1.5) } });
    // The older file as an earlier version left it: its record of its layout out of date.
    std::string older = documents + "/locationDB.sqlite";
    // The metadata is changed through plain SQLite, because opening the file with the Core Data
    // classes could bring the record up to date again.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(older.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE vx_metadata SET value = '{}' WHERE key = 'schema'", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    // Taken after the edit and after the connection is closed, so the bytes are those the migrator
    // will meet. The comparison at the end then catches any write to the file.
    Value before = NSFileManager::defaultManager()->contentsAtPath(older);

    {
        // The inner block ends both the stop and the first app delegate before the second launch
        // begins.
        StopBeforeFlag stop("kHasPerformedCoreDataMigration");
        auto app = KESTAppDelegate::init();
        EXPECT_THROW(app->migrateOldCoreDataStore(), StopBeforeFlag::Stopped);
        // Both rows are already there although the flag write was stopped, so the save comes
        // first.
        EXPECT_EQ(bookmarks(app->managedObjectContext()).size(), 2u);
    }
    // Drops the shared defaults object as a new process would, so that the flag is not answered
    // from the first launch's memory.
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->boolForKey("kHasPerformedCoreDataMigration"));
    auto app = KESTAppDelegate::init();
    app->migrateOldCoreDataStore();
    // With the flag unset the second launch goes through the older rows again. The count stays at
    // 2 instead of rising to 4 because rows already copied are not added twice.
    EXPECT_EQ(bookmarks(app->managedObjectContext()).size(), 2u);
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey("kHasPerformedCoreDataMigration"));
    EXPECT_TRUE(NSFileManager::defaultManager()->contentsAtPath(older).isEqual(before));
    auto messages = logs.messages();
    EXPECT_TRUE(std::none_of(
        messages.begin(), messages.end(), [](const std::string& m) { return m.rfind("Unresolved error", 0) == 0; }));
}

} // namespace
