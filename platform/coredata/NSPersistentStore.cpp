#include "coredata/NSPersistentStore.h"

#include "coredata/CoreDataErrors.h"
#include "coredata/ManagedObjectSnapshot.h"
#include "coredata/NSAttributeDescription.h"
#include "coredata/NSEntityDescription.h"
#include "coredata/NSManagedObjectID.h"
#include "coredata/NSManagedObjectModel.h"
#include "coredata/NSRelationshipDescription.h"
#include "coredata/StoreDatabase.h"
#include "coredata/StoreLayout.h"
#include "coredata/StoreRecovery.h"
#include "coredata/StoreSQL.h"
#include "foundation/NSError.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSJSONSerialization.h"
#include "foundation/NSLog.h"
#include "foundation/NSUUID.h"

#include <sqlite3.h>

#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <unistd.h>
#include <utility>

VX_REGISTER_CLASS(NSPersistentStore);

using StoreSQL::kKeyColumn;
using StoreSQL::quoted;
using StoreSQL::tableName;

namespace {

// Opens the file at `path` and brings it to `model`'s layout: a file without our tables (a new
// one) is laid out; one with them is compared, by the tables SQLite reports, with the model and
// migrated when the options allow it. Nullptr with an error otherwise; `damaged` then says
// whether the file itself is damaged (SQLite finds it malformed or not a database), as opposed
// to a model it cannot be migrated to or a file that cannot be reached.
std::unique_ptr<NSPersistentStore::Database> openDatabase(const std::string& path, const Value& options,
    const Ref<NSManagedObjectModel>& model, std::string& identifier, bool& damaged, Ref<NSError>* error)
{
    bool readOnly = options[NSReadOnlyPersistentStoreOption].boolValue();
    auto database = std::make_unique<NSPersistentStore::Database>();
    database->path = path;
    auto fail = [&]() -> std::unique_ptr<NSPersistentStore::Database> {
        if (database->handle && !sqlite3_get_autocommit(database->handle))
            sqlite3_exec(database->handle, "ROLLBACK", nullptr, nullptr, nullptr);
        damaged = database->damaged;
        return nullptr;
    };
    int flags = SQLITE_OPEN_FULLMUTEX | (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    int rc = sqlite3_open_v2(path.c_str(), &database->handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        reportError(error, database->error(rc, "The store could not be opened"));
        return fail();
    }
    sqlite3_extended_result_codes(database->handle, 0);
    // Nothing is written before the file is known to be sound, so a damaged one is kept exactly
    // as it was found.
    {
        // The check reads the whole file. It can only fail to run on a file SQLite cannot read
        // (a schema it cannot load, a format it does not know); a file it can read but not write
        // to, though it may be written, says so in its damaged header.
        NSPersistentStore::Database::Statement check;
        bool checked = database->prepare(check, "PRAGMA integrity_check(1)", error, "The store could not be opened");
        rc = checked ? sqlite3_step(check.statement) : sqlite3_errcode(database->handle);
        if (rc == SQLITE_ERROR
            || (rc == SQLITE_ROW && !readOnly && sqlite3_db_readonly(database->handle, "main") == 1
                && ::access(path.c_str(), W_OK) == 0))
            database->damaged = true;
        if (rc != SQLITE_ROW || database->damaged) {
            if (checked)
                reportError(
                    error, database->error(rc == SQLITE_ROW ? SQLITE_READONLY : rc, "The store could not be opened"));
            return fail();
        }
        auto verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.statement, 0));
        if (!verdict || std::string(verdict) != "ok") {
            database->damaged = true;
            reportError(error,
                coreDataError(NSFileReadCorruptFileError,
                    "The store is damaged: " + std::string(verdict ? verdict : "no verdict"),
                    Value::dictionary({ { Value(NSFilePathErrorKey), Value(path) } })));
            return fail();
        }
    }
    // A kill during a save must leave the file whole: rollback journal, full syncs.
    if (!database->exec("PRAGMA synchronous = FULL", error, "The store could not be opened"))
        return fail();
    auto layout = StoreLayout::read(*database, error);
    if (!layout)
        return fail();
    // The check above looks at the pages, not at the values in them: every row of the store's
    // tables is read once, so a row that cannot be read is found before a save moves its page's
    // neighbours about.
    for (const auto& [table, columns] : layout->tables) {
        if (table.rfind("vx_", 0) != 0)
            continue;
        if (!database->eachRow("SELECT * FROM " + quoted(table), error, "Reading " + table, [](sqlite3_stmt*) {}))
            return fail();
    }
    // Nor does it look at what a value is: a number outside its attribute's range, a NaN among
    // them (which SQLite reads as null), is no value a save writes, so the bytes that hold it are
    // damaged, and the file is no more real than one SQLite cannot read.
    if (auto outside = StoreRecovery::valueOutsideItsRange(*database, model)) {
        database->damaged = true;
        reportError(error,
            coreDataError(NSFileReadCorruptFileError,
                "The store holds a value outside its attribute's range: " + *outside,
                Value::dictionary({ { Value(NSFilePathErrorKey), Value(path) } })));
        return fail();
    }
    bool fresh = !layout->isOurs(model);
    if (!fresh && !layout->hasOwnColumns(model)) {
        // Our own tables without the columns they were made with: their definitions are damaged.
        database->damaged = true;
        reportError(error,
            coreDataError(NSFileReadCorruptFileError, "The store's tables are damaged",
                Value::dictionary({ { Value(NSFilePathErrorKey), Value(path) } })));
        return fail();
    }
    std::optional<std::string> storedSchema;
    if (layout->table("vx_metadata")) {
        // A metadata row that cannot be read is damage, never the sign of a new file.
        Ref<NSError> readError;
        storedSchema = database->metadata("schema", &readError);
        if (!readError) {
            if (auto stored = database->metadata("identifier", &readError))
                identifier = *stored;
        }
        if (readError) {
            reportError(error, readError);
            return fail();
        }
    }

    if (!fresh) {
        // A default no save or migration declares, which rows saved before their column was
        // added would read, or a column gone that the store's record lists.
        std::optional<std::string> damage = layout->damagedDefault(model);
        if (!damage && storedSchema) {
            if (auto recorded = StoreLayout::recordedColumns(*storedSchema))
                damage = layout->damagedDefinition(*recorded, model);
        }
        if (damage) {
            database->damaged = true;
            reportError(error,
                coreDataError(NSFileReadCorruptFileError, "The store's table definitions are damaged: " + *damage,
                    Value::dictionary({ { Value(NSFilePathErrorKey), Value(path) } })));
            return fail();
        }
    }

    StoreLayout::Changes changes = layout->changesFor(model);
    if (changes.cannot) {
        reportError(error,
            coreDataError(NSMigrationMissingMappingModelError,
                "Can't find mapping model for migration: " + *changes.cannot,
                Value::dictionary({ { Value(NSFilePathErrorKey), Value(path) } })));
        return fail();
    }
    if (!fresh && !changes.statements.empty()) {
        if (!options[NSMigratePersistentStoresAutomaticallyOption].boolValue()) {
            reportError(error,
                coreDataError(NSPersistentStoreIncompatibleVersionHashError,
                    "The model used to open the store is incompatible with the one used to create the store",
                    Value::dictionary({ { Value(NSFilePathErrorKey), Value(path) } })));
            return fail();
        }
        if (!options[NSInferMappingModelAutomaticallyOption].boolValue()) {
            reportError(error,
                coreDataError(NSMigrationMissingMappingModelError, "Can't find mapping model for migration",
                    Value::dictionary({ { Value(NSFilePathErrorKey), Value(path) } })));
            return fail();
        }
    }
    std::string currentSchema = StoreSQL::schemaText(model);
    bool upToDate = changes.statements.empty() && layout->table("vx_sequence") && storedSchema == currentSchema
        && !identifier.empty();
    if (upToDate)
        return database;
    if (readOnly) {
        if (changes.statements.empty() && !fresh)
            return database; // readable as it is; what is out of date is left for a writer
        reportError(error,
            coreDataError(NSPersistentStoreIncompatibleVersionHashError,
                "The read-only store would have to be laid out or migrated for this model",
                Value::dictionary({ { Value(NSFilePathErrorKey), Value(path) } })));
        return fail();
    }

    // Lay out a new file, migrate an older one, and repair what the layout is missing (the
    // metadata, the key sequence), in one transaction.
    const char* what = fresh ? "The store could not be created" : "The store could not be migrated";
    if (!database->exec("BEGIN IMMEDIATE", error, what))
        return fail();
    bool ok = database->exec("CREATE TABLE IF NOT EXISTS vx_metadata (key TEXT PRIMARY KEY, value TEXT)", error, what)
        && database->exec(
            "CREATE TABLE IF NOT EXISTS vx_sequence (entity TEXT PRIMARY KEY, last INTEGER)", error, what);
    for (const auto& [sql, step] : changes.statements)
        ok = ok && database->exec(sql, error, step);
    if (identifier.empty()) {
        identifier = NSUUID::UUID()->UUIDString();
        ok = ok && database->setMetadata("identifier", identifier, error);
    }
    ok = ok && database->setMetadata("schema", currentSchema, error)
        && database->setMetadata("version", model->versionIdentifier(), error) && database->exec("COMMIT", error, what);
    if (!ok)
        return fail();
    return database;
}

// The metadata entry in which a store that replaced a damaged file notes what was set aside,
// until an opening has told of it.
constexpr const char* kSetAsideKey = "setAside";

// The note of a file set aside that the store `db` holds, if any. It stays there until the
// opening's owner says the user was told of it (setAsideWasTold).
std::optional<NSPersistentStore::SetAside> setAsideNote(NSPersistentStore::Database& db)
{
    auto text = db.metadata(kSetAsideKey, nullptr);
    if (!text)
        return std::nullopt;
    Value note = NSJSONSerialization::JSONObjectWithData(*text, 0, nullptr);
    NSPersistentStore::SetAside setAside { note["kept"].stringValue(), {} };
    for (const auto& entity : note["incomplete"].elements())
        setAside.incompleteEntities.push_back(entity.stringValue());
    return setAside;
}

// Flushes the folder holding `path`, so that a rename in it outlasts a power loss.
void syncFolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Replaces the damaged store at `path` by a new one holding the rows that still read. The file as
// found (`found`: the store's, or the copy made before SQLite played a journal beside it) is kept
// under a name of its own, and the rows are read from it (its journal's pages put back); the new store is made beside
// the store, its rows carried and a note of what was set aside written, and only then takes the store's place, in one
// rename. A launch stopped at any point leaves the damaged file (with the copy as found, while there is one), which the
// next launch recovers again, or the new store whole, whose note the next opening tells of. Answers whether the store
// was replaced.
bool replaceDamagedStore(const std::string& path, const std::string& found, const std::string& reason,
    const Value& options, const Ref<NSManagedObjectModel>& model, Ref<NSError>* error)
{
    auto kept = StoreRecovery::setAside(found, path);
    if (!kept)
        return false;
    const std::string built = path + ".recovered";
    StoreRecovery::removeWithCompanions(built);
    auto abandon = [&]() {
        StoreRecovery::removeWithCompanions(built);
        StoreRecovery::removeWithCompanions(*kept);
        return false;
    };
    std::string identifier;
    bool damaged = false;
    auto database = openDatabase(built, options, model, identifier, damaged, error);
    if (!database)
        return abandon();
    auto rows = StoreRecovery::carryOver(*database, *kept, model);
    Value note = Value::mutableDictionary();
    note.setObjectForKey(Value(*kept), Value("kept"));
    Value incomplete = Value::mutableArray();
    for (const auto& entity : rows.incomplete)
        incomplete.addObject(Value(entity));
    note.setObjectForKey(incomplete, Value("incomplete"));
    Value noteText = NSJSONSerialization::dataWithJSONObject(note, 0, nullptr);
    const bool noted
        = database->setMetadata(kSetAsideKey, std::string(noteText.bytes().begin(), noteText.bytes().end()), error);
    database.reset();
    // A journal or log beside the store, which SQLite did not play into the damaged file, would be
    // played into the new one: it goes first (the file as found is kept, with its copy while there
    // is one).
    StoreRecovery::removeWithCompanions(path, StoreRecovery::Companions::Only);
    if (!noted || std::rename(built.c_str(), path.c_str()) != 0)
        return abandon();
    syncFolderOf(path);
    NSLog("The store %@ could not be opened (%@); it is kept as %@ and a new store was made with the %lu rows that "
          "could still be read",
        path, reason, *kept, static_cast<unsigned long>(rows.carried));
    if (rows.leftOut)
        NSLog(
            "%lu rows of %@ without a key or any value were left out", static_cast<unsigned long>(rows.leftOut), *kept);
    if (rows.outOfRange)
        NSLog("%lu rows of %@ with a value outside its attribute's range were left out as damaged",
            static_cast<unsigned long>(rows.outOfRange), *kept);
    return true;
}

} // namespace

NSPersistentStore::NSPersistentStore(Passkey key, std::string path, Value options)
    : NSObject(key)
    , m_path(std::move(path))
    , m_options(std::move(options))
{
}

NSPersistentStore::~NSPersistentStore() = default;

Ref<NSPersistentStore> NSPersistentStore::openSQLiteStore(
    const std::string& path, const Value& options, const Ref<NSManagedObjectModel>& model, Ref<NSError>* error)
{
    std::string identifier;
    bool damaged = false;
    Ref<NSError> openError;
    bool readOnly = options[NSReadOnlyPersistentStoreOption].boolValue();
    std::string asFound = readOnly ? std::string() : StoreRecovery::copyBeforeOpening(path);
    // A save that stopped part way, whose journal cannot restore the file whole, leaves it half
    // written though it reads as sound: it is damaged. The journal is checked before SQLite plays
    // it into the file, which is then left as found.
    std::unique_ptr<NSPersistentStore::Database> database;
    if (!asFound.empty() && !StoreRecovery::journalRestoresWhole(asFound)) {
        damaged = true;
        openError = coreDataError(NSFileReadCorruptFileError,
            "The store's journal is damaged: a save that stopped could not be undone",
            Value::dictionary({ { Value(NSFilePathErrorKey), Value(path) } }));
    } else {
        database = openDatabase(path, options, model, identifier, damaged, &openError);
    }
    if (!database && damaged && !readOnly) {
        // A damaged file is kept, with its journal or log, under a name of its own; a new store
        // takes its place, so what is saved from now on is kept, and whatever rows of the
        // damaged file SQLite can still read are carried into it.
        std::string reason = openError ? openError->localizedDescription() : std::string();
        if (replaceDamagedStore(path, asFound.empty() ? path : asFound, reason, options, model, &openError)) {
            identifier.clear();
            database = openDatabase(path, options, model, identifier, damaged, &openError);
        }
    }
    // The copy as found stays while the damaged file does, for the next launch to recover.
    if (!asFound.empty() && (database || !damaged))
        StoreRecovery::removeWithCompanions(asFound);
    if (!database) {
        reportError(error, openError);
        return nullptr;
    }
    auto store = make<NSPersistentStore>(path, options);
    store->m_identifier = identifier;
    store->m_setAside = setAsideNote(*database);
    store->m_database = std::move(database);
    store->readMetadata();
    return store;
}

void NSPersistentStore::setAsideWasTold()
{
    if (!m_setAside || !m_database || m_options[NSReadOnlyPersistentStoreOption].boolValue())
        return;
    Database::Statement remove;
    if (m_database->prepare(remove, "DELETE FROM vx_metadata WHERE key = ?", nullptr, "")) {
        sqlite3_bind_text(remove.statement, 1, kSetAsideKey, -1, SQLITE_STATIC);
        m_database->step(remove, nullptr, "");
    }
}

void NSPersistentStore::readMetadata()
{
    m_metadata = Value::mutableDictionary();
    auto text = m_database->metadata("metadata", nullptr);
    if (!text)
        return;
    Value stored = NSJSONSerialization::JSONObjectWithData(*text, 0, nullptr);
    if (!stored.isDictionary())
        return;
    for (const auto& [key, value] : stored.entries())
        m_metadata.setObjectForKey(value, key);
}

Value NSPersistentStore::metadata() const
{
    Value all = Value::mutableDictionary();
    for (const auto& [key, value] : m_metadata.entries())
        all.setObjectForKey(value, key);
    all.setObjectForKey(Value(m_identifier), Value(NSStoreUUIDKey));
    all.setObjectForKey(Value(m_type), Value(NSStoreTypeKey));
    return all;
}

void NSPersistentStore::setMetadata(const Value& metadata)
{
    m_metadata = Value::mutableDictionary();
    for (const auto& [key, value] : metadata.entries()) {
        if (key.isString() && (key.string() == NSStoreUUIDKey || key.string() == NSStoreTypeKey))
            continue;
        m_metadata.setObjectForKey(value, key);
    }
    m_metadataChanged = true;
}

namespace {

void readRow(NSPersistentStore::Database::Statement& statement, const Ref<NSEntityDescription>& entity,
    NSPersistentStore::Row& row)
{
    row.primaryKey = sqlite3_column_int64(statement.statement, 0);
    int index = 1;
    for (const auto& attribute : entity->attributes()) {
        Value value = NSPersistentStore::Database::column(statement, index++, attribute);
        if (!value.isNil())
            row.attributes.emplace(attribute->name(), std::move(value));
    }
    for (const auto& relationship : entity->relationships()) {
        if (relationship->isToMany())
            continue;
        if (sqlite3_column_type(statement.statement, index) != SQLITE_NULL)
            row.toOne.emplace(relationship->name(), sqlite3_column_int64(statement.statement, index));
        ++index;
    }
}

std::string selectColumns(const Ref<NSEntityDescription>& entity)
{
    std::string sql = "SELECT " + quoted(kKeyColumn);
    for (const auto& attribute : entity->attributes())
        sql += ", " + quoted(attribute->name());
    for (const auto& relationship : entity->relationships()) {
        if (!relationship->isToMany())
            sql += ", " + quoted(relationship->name());
    }
    return sql + " FROM " + tableName(entity->name());
}

} // namespace

std::optional<std::vector<NSPersistentStore::Row>> NSPersistentStore::fetchRows(
    const Ref<NSEntityDescription>& entity, Ref<NSError>* error)
{
    Database::Statement statement;
    if (!m_database->prepare(
            statement, selectColumns(entity) + " ORDER BY " + quoted(kKeyColumn), error, "Fetching " + entity->name()))
        return std::nullopt;
    std::vector<Row> rows;
    while (true) {
        int rc = sqlite3_step(statement.statement);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
            reportError(error, m_database->error(rc, "Fetching " + entity->name()));
            return std::nullopt;
        }
        Row row;
        readRow(statement, entity, row);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<std::optional<NSPersistentStore::Row>> NSPersistentStore::fetchRow(
    const Ref<NSEntityDescription>& entity, int64_t primaryKey, Ref<NSError>* error)
{
    Database::Statement statement;
    if (!m_database->prepare(statement, selectColumns(entity) + " WHERE " + quoted(kKeyColumn) + " = ?", error,
            "Fetching " + entity->name()))
        return std::nullopt;
    sqlite3_bind_int64(statement.statement, 1, primaryKey);
    int rc = sqlite3_step(statement.statement);
    if (rc == SQLITE_DONE)
        return std::optional<Row>();
    if (rc != SQLITE_ROW) {
        reportError(error, m_database->error(rc, "Fetching " + entity->name()));
        return std::nullopt;
    }
    Row row;
    readRow(statement, entity, row);
    return std::optional<Row>(std::move(row));
}

std::optional<std::map<const NSManagedObjectID*, int64_t>> NSPersistentStore::save(
    const std::vector<ObjectSnapshot>& inserted, const std::vector<ObjectSnapshot>& updated,
    const std::vector<Ref<NSManagedObjectID>>& deleted, Ref<NSError>* error)
{
    Database& db = *m_database;
    std::map<const NSManagedObjectID*, int64_t> keys;
    if (!db.exec("BEGIN IMMEDIATE", error, "The store could not be saved"))
        return std::nullopt;
    auto abandon = [&]() -> std::optional<std::map<const NSManagedObjectID*, int64_t>> {
        sqlite3_exec(db.handle, "ROLLBACK", nullptr, nullptr, nullptr);
        return std::nullopt;
    };

    // Keys first, so rows can name each other; keys are never reused, even after deletion.
    std::map<std::string, int64_t> last;
    for (const auto& snapshot : inserted) {
        const auto& entity = snapshot.objectID->entity()->name();
        if (!last.count(entity)) {
            // The larger of the sequence and the largest key in the table, so that a sequence that
            // reads wrong cannot give a key twice.
            Database::Statement statement;
            if (!db.prepare(statement,
                    "SELECT max(ifnull((SELECT last FROM vx_sequence WHERE entity = ?1), 0), ifnull((SELECT max("
                        + quoted(kKeyColumn) + ") FROM " + tableName(entity) + "), 0))",
                    error, "The store could not be saved"))
                return abandon();
            sqlite3_bind_text(statement.statement, 1, entity.c_str(), -1, SQLITE_TRANSIENT);
            int rc = sqlite3_step(statement.statement);
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
                reportError(error, db.error(rc, "The store could not be saved"));
                return abandon();
            }
            last[entity] = rc == SQLITE_ROW ? sqlite3_column_int64(statement.statement, 0) : 0;
        }
        keys[snapshot.objectID.get()] = ++last[entity];
    }
    for (const auto& [entity, key] : last) {
        Database::Statement statement;
        if (!db.prepare(statement, "INSERT OR REPLACE INTO vx_sequence (entity, last) VALUES (?, ?)", error,
                "The store could not be saved"))
            return abandon();
        sqlite3_bind_text(statement.statement, 1, entity.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement.statement, 2, key);
        if (!db.step(statement, error, "The store could not be saved"))
            return abandon();
    }

    auto keyOf = [&](const Ref<NSManagedObjectID>& id) -> int64_t {
        if (!id)
            return 0;
        if (!id->isTemporaryID())
            return id->primaryKey();
        auto found = keys.find(id.get());
        return found == keys.end() ? 0 : found->second;
    };

    auto write = [&](const ObjectSnapshot& snapshot, bool insert) {
        const auto& entity = snapshot.objectID->entity();
        std::vector<std::string> columns { kKeyColumn };
        for (const auto& attribute : entity->attributes())
            columns.push_back(attribute->name());
        for (const auto& relationship : entity->relationships()) {
            if (!relationship->isToMany())
                columns.push_back(relationship->name());
        }
        std::string sql;
        if (insert) {
            sql = "INSERT INTO " + tableName(entity->name()) + " (";
            std::string marks;
            for (size_t i = 0; i < columns.size(); ++i) {
                sql += (i ? ", " : "") + quoted(columns[i]);
                marks += i ? ", ?" : "?";
            }
            sql += ") VALUES (" + marks + ")";
        } else {
            sql = "UPDATE " + tableName(entity->name()) + " SET ";
            for (size_t i = 1; i < columns.size(); ++i)
                sql += (i > 1 ? ", " : "") + quoted(columns[i]) + " = ?" + std::to_string(i + 1);
            sql += " WHERE " + quoted(kKeyColumn) + " = ?1";
        }
        Database::Statement statement;
        if (!db.prepare(statement, sql, error, "The store could not be saved"))
            return false;
        sqlite3_bind_int64(statement.statement, 1, keyOf(snapshot.objectID));
        int index = 2;
        for (const auto& attribute : entity->attributes()) {
            auto found = snapshot.attributes.find(attribute->name());
            db.bind(statement, index++, attribute, found == snapshot.attributes.end() ? Value() : found->second);
        }
        for (const auto& relationship : entity->relationships()) {
            if (relationship->isToMany())
                continue;
            auto found = snapshot.toOne.find(relationship->name());
            int64_t key = found == snapshot.toOne.end() ? 0 : keyOf(found->second);
            if (key)
                sqlite3_bind_int64(statement.statement, index, key);
            else
                sqlite3_bind_null(statement.statement, index);
            ++index;
        }
        return db.step(statement, error, "The store could not be saved");
    };

    for (const auto& snapshot : inserted) {
        if (!write(snapshot, true))
            return abandon();
    }
    for (const auto& snapshot : updated) {
        if (!write(snapshot, false))
            return abandon();
    }
    for (const auto& id : deleted) {
        if (id->isTemporaryID())
            continue;
        Database::Statement statement;
        if (!db.prepare(statement,
                "DELETE FROM " + tableName(id->entity()->name()) + " WHERE " + quoted(kKeyColumn) + " = ?", error,
                "The store could not be saved"))
            return abandon();
        sqlite3_bind_int64(statement.statement, 1, id->primaryKey());
        if (!db.step(statement, error, "The store could not be saved"))
            return abandon();
    }
    if (m_metadataChanged) {
        Value data = NSJSONSerialization::dataWithJSONObject(m_metadata, 0, nullptr);
        if (!db.setMetadata("metadata", std::string(data.bytes().begin(), data.bytes().end()), error))
            return abandon();
    }
    if (!db.exec("COMMIT", error, "The store could not be saved"))
        return abandon();
    m_metadataChanged = false;
    return keys;
}
