/*
 * Moves saved locations from an older Core Data store into the current one in two stages: the rows
 * are first read into plain dictionaries, then turned into bookmarks in the root context. The
 * older store's model, coordinator and context are built on demand, each asking for the one before
 * it, and are kept for the life of the migrator. A user-defaults flag ends the work for later
 * launches, and a second record under the same key in the current store covers a launch that
 * stopped between the save and the flag. The root context has to be set before the copying starts.
 */
#include "app/core/KESTCoreDataMigrator.h"

#include "app/core/KESTBookmark.h"
#include "app/core/KESTOneTimeInsert.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSManagedObject.h"
#include "coredata/NSManagedObjectContext.h"
#include "coredata/NSManagedObjectModel.h"
#include "coredata/NSPersistentStore.h"
#include "coredata/NSPersistentStoreCoordinator.h"
#include "foundation/NSBundle.h"
#include "foundation/NSError.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/Sandbox.h"

VX_REGISTER_CREATABLE_CLASS(KESTCoreDataMigrator);

namespace {

const char* const kMigrationFlag = "kHasPerformedCoreDataMigration";
// The two lists are paired by position: the value under kRegionKeys[i] goes to kBookmarkKeys[i],
// so "latspan" at index 2 fills "bookmarkLatSpan". A change to one list needs the same change in
// the other.
const char* const kRegionKeys[] = { "lat", "lon", "latspan", "lonspan" };
const char* const kBookmarkKeys[] = { "bookmarkLat", "bookmarkLon", "bookmarkLatSpan", "bookmarkLonSpan" };

} // namespace

Ref<KESTCoreDataMigrator> KESTCoreDataMigrator::init()
{
    return make<KESTCoreDataMigrator>();
}

// The cheap checks come first, so a launch with the flag set or without the older file loads no
// model and opens no store. True also covers the case where an earlier launch saved the copies and
// this one just set the flag.
bool KESTCoreDataMigrator::migrateOldStoreIfNeededIntoContext(const Ref<NSManagedObjectContext>& root)
{
    if (NSUserDefaults::standardUserDefaults()->boolForKey(kMigrationFlag))
        return false;
    auto migrator = init();
    if (!NSFileManager::defaultManager()->fileExistsAtPath(
            migrator->applicationDocumentsDirectory() + "/locationDB.sqlite"))
        return false;
    migrator->setRootManagedObjectContext(root);
    return migrator->migrateAllObjects();
}

// Takes the last directory found, or an empty string when there is none. The existence check and
// the opening of the store both append the same file name to it, so the two must change together.
std::string KESTCoreDataMigrator::applicationDocumentsDirectory() const
{
    auto urls = NSFileManager::defaultManager()->URLsForDirectory(NSDocumentDirectory, NSUserDomainMask);
    return urls.empty() ? std::string() : urls.back();
}

// Null when the bundle has no such model. Since a null result is not kept, the next call looks
// again.
Ref<NSManagedObjectModel> KESTCoreDataMigrator::managedObjectModel()
{
    if (!m_managedObjectModel) {
        auto path = NSBundle::mainBundle()->URLForResource("ThornquillLocation", "mom");
        if (path)
            m_managedObjectModel = NSManagedObjectModel::initWithContentsOfURL(*path);
    }
    return m_managedObjectModel;
}

// Null just when the model is missing. If the store cannot be opened, the error is logged and the
// coordinator is still kept and returned, without a store, so callers have to check
// persistentStores(). The same migrator does not try to open the store a second time.
Ref<NSPersistentStoreCoordinator> KESTCoreDataMigrator::persistentStoreCoordinator()
{
    if (m_persistentStoreCoordinator)
        return m_persistentStoreCoordinator;
    auto model = managedObjectModel();
    if (!model) {
        NSLog("Unresolved error %@, %@", std::string("no managed object model \"ThornquillLocation\""), Value());
        return nullptr;
    }
    m_persistentStoreCoordinator = NSPersistentStoreCoordinator::initWithManagedObjectModel(model);
    // The older store is only read: opening it changes nothing in its file.
    Value options = Value::dictionary({
        { Value(NSMigratePersistentStoresAutomaticallyOption), Value(true) },
        { Value(NSInferMappingModelAutomaticallyOption), Value(true) },
        { Value(NSReadOnlyPersistentStoreOption), Value(true) },
    });
    Ref<NSError> error;
    std::string storePath = applicationDocumentsDirectory() + "/locationDB.sqlite";
    if (!m_persistentStoreCoordinator->addPersistentStoreWithType(NSSQLiteStoreType, "", storePath, options, &error))
        NSLog("Unresolved error %@, %@", error, error ? error->userInfo() : Value());
    return m_persistentStoreCoordinator;
}

Ref<NSManagedObjectContext> KESTCoreDataMigrator::managedObjectContext()
{
    if (m_managedObjectContext)
        return m_managedObjectContext;
    auto coordinator = persistentStoreCoordinator();
    if (!coordinator)
        return nullptr;
    m_managedObjectContext = NSManagedObjectContext::init();
    m_managedObjectContext->setPersistentStoreCoordinator(coordinator);
    return m_managedObjectContext;
}

Value KESTCoreDataMigrator::grabAllObjects()
{
    Value rows = Value::mutableArray();
    auto context = managedObjectContext();
    // Covers both ways the older store can be out of reach: no coordinator because the model is
    // missing, or a coordinator whose store failed to open. The caller then sees zero rows.
    if (!context || !context->persistentStoreCoordinator()
        || context->persistentStoreCoordinator()->persistentStores().empty())
        return rows;
    Ref<NSError> error;
    Value events = context->executeFetchRequest(NSFetchRequest::fetchRequestWithEntityName("Event"), &error);
    for (const auto& event : events.elements()) {
        auto object = event.objectAs<NSManagedObject>();
        if (!object)
            continue;
        Value row = Value::mutableDictionary();
        for (const char* key : { "name", "lat", "lon", "latspan", "lonspan" }) {
            Value value = object->valueForKey(key);
            // An explicit null keeps all five keys in the row, so a missing value can be told by
            // its type later on.
            row.setObjectForKey(value.isNil() ? Value::null() : value, Value(key));
        }
        rows.addObject(row);
    }
    return rows;
}

bool KESTCoreDataMigrator::migrateAllObjects()
{
    Value rows = grabAllObjects();
    // No rows means no flag either, so the next launch will look at the older store again.
    if (rows.count() == 0)
        return false;
    auto root = m_rootManagedObjectContext;
    if (!root)
        return false;

    // A launch stopped after the copies were saved finds them recorded and only sets the flag.
    if (KESTOneTimeInsert::isRecordedInStore(root, kMigrationFlag)) {
        KESTOneTimeInsert::setFlag(kMigrationFlag);
        return true;
    }
    std::vector<Ref<NSManagedObject>> copies;
    for (const auto& row : rows.elements()) {
        // A row without its region cannot be shown on the map; it is left behind.
        bool complete = true;
        // All four region values must be numbers. A row with lat, lon and latspan but a null
        // lonspan is logged and skipped, and it does not hold back the flag for the rows that were
        // saved.
        for (const char* key : kRegionKeys)
            complete = complete && row[key].isNumber();
        if (!complete) {
            NSLog("Skipping saved location %@ without a complete region", row["name"].description());
            continue;
        }
        auto bookmark = KESTBookmark::insertInManagedObjectContext(root);
        if (!bookmark)
            break;
        for (size_t i = 0; i < 4; ++i)
            bookmark->setValueForKey(Value(row[kRegionKeys[i]].doubleValue()), kBookmarkKeys[i]);
        // The name is optional: a row without one still becomes a bookmark, with bookmarkName left
        // as the insert made it.
        if (row["name"].isString())
            bookmark->setValueForKey(row["name"], "bookmarkName");
        copies.push_back(bookmark);
    }
    // The flag key doubles as the name of the record saved with the copies; the isRecordedInStore
    // check above looks for that same key. The flag may be set just after this save succeeds, or a
    // failed copy would not be tried again.
    if (!KESTOneTimeInsert::saveRecorded(root, kMigrationFlag, copies, "Whoops, couldn't save: %@",
            KESTOneTimeInsert::ErrorText::LocalizedDescription))
        return false;
    KESTOneTimeInsert::setFlag(kMigrationFlag);
    return true;
}
