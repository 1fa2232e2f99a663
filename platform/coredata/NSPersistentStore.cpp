#include "coredata/NSPersistentStore.h"

#include "coredata/CoreDataErrors.h"
#include "coredata/ManagedObjectSnapshot.h"
#include "coredata/NSAttributeDescription.h"
#include "coredata/NSEntityDescription.h"
#include "coredata/NSManagedObjectID.h"
#include "coredata/NSManagedObjectModel.h"
#include "coredata/NSRelationshipDescription.h"
#include "foundation/CommonDigest.h"
#include "foundation/NSError.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSJSONSerialization.h"
#include "foundation/NSLog.h"
#include "foundation/NSUUID.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <unistd.h>
#include <utility>

VX_REGISTER_CLASS(NSPersistentStore);

namespace {

constexpr const char* s_keyColumn = "vx_pk";

std::string quoted(const std::string& identifier)
{
    std::string out = "\"";
    for (char c : identifier) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string tableName(const std::string& entity)
{
    return quoted("vx_" + entity);
}

const char* columnType(NSAttributeDescription::AttributeType type)
{
    switch (type) {
    case NSAttributeDescription::NSInteger16AttributeType:
    case NSAttributeDescription::NSInteger32AttributeType:
    case NSAttributeDescription::NSInteger64AttributeType:
    case NSAttributeDescription::NSBooleanAttributeType:
        return "INTEGER";
    case NSAttributeDescription::NSDecimalAttributeType:
    case NSAttributeDescription::NSDoubleAttributeType:
    case NSAttributeDescription::NSFloatAttributeType:
    case NSAttributeDescription::NSDateAttributeType:
        return "REAL";
    case NSAttributeDescription::NSStringAttributeType:
        return "TEXT";
    default:
        return "BLOB";
    }
}

// A constant for ALTER TABLE ... DEFAULT, which takes no bound parameters.
std::string literal(const Ref<NSAttributeDescription>& attribute)
{
    const Value& value = attribute->defaultValue();
    if (value.isNil())
        return "NULL";
    switch (attribute->attributeType()) {
    case NSAttributeDescription::NSStringAttributeType: {
        std::string out = "'";
        for (char c : value.string()) {
            if (c == '\'')
                out += '\'';
            out += c;
        }
        return out + "'";
    }
    case NSAttributeDescription::NSDecimalAttributeType:
    case NSAttributeDescription::NSDoubleAttributeType:
    case NSAttributeDescription::NSFloatAttributeType:
    case NSAttributeDescription::NSDateAttributeType: {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.17g", value.isDate() ? value.dateValue() : value.doubleValue());
        return buffer;
    }
    case NSAttributeDescription::NSBinaryDataAttributeType: {
        static const char* digits = "0123456789ABCDEF";
        std::string out = "X'";
        for (uint8_t byte : value.bytes()) {
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
        return out + "'";
    }
    default:
        return std::to_string(value.longLongValue());
    }
}

} // namespace

// The open database and its prepared-statement helpers. All calls are made under the
// coordinator's lock.
struct NSPersistentStore::Database {
    sqlite3* handle { nullptr };
    std::string path;
    // Set when SQLite found the file malformed or not a database.
    mutable bool damaged { false };

    ~Database()
    {
        if (handle)
            sqlite3_close_v2(handle);
    }

    Ref<NSError> error(int code, const std::string& what) const
    {
        std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(code);
        if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
            damaged = true;
        Value sqliteInfo = Value::dictionary({ { Value(NSLocalizedDescriptionKey), Value(message) } });
        auto underlying = NSError::errorWithDomain(NSSQLiteErrorDomain, code, sqliteInfo);
        int32_t cocoaCode = (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) ? NSFileReadCorruptFileError
                                                                              : NSPersistentStoreOperationError;
        return coreDataError(cocoaCode, what + ": " + message,
            Value::dictionary(
                { { Value(NSUnderlyingErrorKey), Value(underlying) }, { Value(NSFilePathErrorKey), Value(path) } }));
    }

    bool exec(const std::string& sql, Ref<NSError>* out, const std::string& what)
    {
        int rc = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            reportError(out, error(rc, what));
            return false;
        }
        return true;
    }

    struct Statement {
        sqlite3_stmt* statement { nullptr };
        ~Statement()
        {
            if (statement)
                sqlite3_finalize(statement);
        }
    };

    bool prepare(Statement& statement, const std::string& sql, Ref<NSError>* out, const std::string& what)
    {
        int rc = sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement.statement, nullptr);
        if (rc != SQLITE_OK) {
            reportError(out, error(rc, what));
            return false;
        }
        return true;
    }

    // Runs a statement that returns no rows.
    bool step(Statement& statement, Ref<NSError>* out, const std::string& what)
    {
        int rc = sqlite3_step(statement.statement);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            reportError(out, error(rc, what));
            return false;
        }
        return true;
    }

    void bind(Statement& statement, int index, const Ref<NSAttributeDescription>& attribute, const Value& value)
    {
        sqlite3_stmt* s = statement.statement;
        if (value.isNilOrNull()) {
            sqlite3_bind_null(s, index);
            return;
        }
        switch (attribute->attributeType()) {
        case NSAttributeDescription::NSStringAttributeType:
            sqlite3_bind_text(
                s, index, value.string().data(), static_cast<int>(value.string().size()), SQLITE_TRANSIENT);
            break;
        case NSAttributeDescription::NSDecimalAttributeType:
        case NSAttributeDescription::NSDoubleAttributeType:
        case NSAttributeDescription::NSFloatAttributeType:
            sqlite3_bind_double(s, index, value.doubleValue());
            break;
        case NSAttributeDescription::NSDateAttributeType:
            sqlite3_bind_double(s, index, value.dateValue());
            break;
        case NSAttributeDescription::NSBinaryDataAttributeType:
            sqlite3_bind_blob(s, index, value.bytes().data(), static_cast<int>(value.bytes().size()), SQLITE_TRANSIENT);
            break;
        default:
            sqlite3_bind_int64(s, index, value.longLongValue());
            break;
        }
    }

    static Value column(Statement& statement, int index, const Ref<NSAttributeDescription>& attribute)
    {
        sqlite3_stmt* s = statement.statement;
        if (sqlite3_column_type(s, index) == SQLITE_NULL)
            return Value();
        switch (attribute->attributeType()) {
        case NSAttributeDescription::NSStringAttributeType: {
            auto text = reinterpret_cast<const char*>(sqlite3_column_text(s, index));
            return Value(std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(s, index))));
        }
        case NSAttributeDescription::NSDecimalAttributeType:
        case NSAttributeDescription::NSDoubleAttributeType:
            return Value(sqlite3_column_double(s, index));
        case NSAttributeDescription::NSFloatAttributeType:
            return Value(static_cast<float>(sqlite3_column_double(s, index)));
        case NSAttributeDescription::NSDateAttributeType:
            return Value::date(sqlite3_column_double(s, index));
        case NSAttributeDescription::NSBinaryDataAttributeType: {
            auto bytes = static_cast<const uint8_t*>(sqlite3_column_blob(s, index));
            int length = sqlite3_column_bytes(s, index);
            return Value::data(Value::Bytes(bytes, bytes + length));
        }
        case NSAttributeDescription::NSBooleanAttributeType:
            return Value(sqlite3_column_int64(s, index) != 0);
        case NSAttributeDescription::NSInteger64AttributeType:
            return Value(static_cast<int64_t>(sqlite3_column_int64(s, index)));
        default:
            return Value(static_cast<int32_t>(sqlite3_column_int64(s, index)));
        }
    }

    std::optional<std::string> metadata(const std::string& key, Ref<NSError>* out)
    {
        Statement statement;
        if (!prepare(statement, "SELECT value FROM vx_metadata WHERE key = ?", out, "Reading the store's metadata"))
            return std::nullopt;
        sqlite3_bind_text(statement.statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        int rc = sqlite3_step(statement.statement);
        if (rc == SQLITE_ROW) {
            auto text = reinterpret_cast<const char*>(sqlite3_column_text(statement.statement, 0));
            return std::string(text ? text : "");
        }
        if (rc != SQLITE_DONE)
            reportError(out, error(rc, "Reading the store's metadata"));
        return std::nullopt;
    }

    bool setMetadata(const std::string& key, const std::string& value, Ref<NSError>* out)
    {
        Statement statement;
        if (!prepare(statement, "INSERT OR REPLACE INTO vx_metadata (key, value) VALUES (?, ?)", out,
                "Writing the store's metadata"))
            return false;
        sqlite3_bind_text(statement.statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement.statement, 2, value.c_str(), -1, SQLITE_TRANSIENT);
        return step(statement, out, "Writing the store's metadata");
    }
};

namespace {

std::string schemaText(const Ref<NSManagedObjectModel>& model)
{
    Value data = NSJSONSerialization::dataWithJSONObject(model->storeSchema(), 0, nullptr);
    return std::string(data.bytes().begin(), data.bytes().end());
}

bool sameName(const std::string& a, const std::string& b)
{
    // SQLite matches table and column names without regard to ASCII case.
    return sqlite3_stricmp(a.c_str(), b.c_str()) == 0;
}

// Whether a declared column type is one the store declares columns with.
bool isStoreType(const std::string& declared)
{
    static const char* const kStoreTypes[] = { "INTEGER", "REAL", "TEXT", "BLOB" };
    return std::any_of(
        std::begin(kStoreTypes), std::end(kStoreTypes), [&](const char* type) { return sameName(declared, type); });
}

// The tables of a file and their columns with the types they were declared with, as SQLite
// reads them from the file itself.
struct Layout {
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> tables;

    const std::vector<std::pair<std::string, std::string>>* table(const std::string& name) const
    {
        for (const auto& [table, columns] : tables) {
            if (sameName(table, name))
                return &columns;
        }
        return nullptr;
    }
    static const std::string* column(
        const std::vector<std::pair<std::string, std::string>>& columns, const std::string& name)
    {
        for (const auto& [column, type] : columns) {
            if (sameName(column, name))
                return &type;
        }
        return nullptr;
    }
};

std::optional<Layout> readLayout(NSPersistentStore::Database& database, Ref<NSError>* error)
{
    Layout layout;
    {
        NSPersistentStore::Database::Statement statement;
        if (!database.prepare(
                statement, "SELECT name FROM sqlite_master WHERE type = 'table'", error, "Reading the store's tables"))
            return std::nullopt;
        int rc;
        while ((rc = sqlite3_step(statement.statement)) == SQLITE_ROW) {
            auto name = reinterpret_cast<const char*>(sqlite3_column_text(statement.statement, 0));
            layout.tables.push_back({ name ? name : "", {} });
        }
        if (rc != SQLITE_DONE) {
            reportError(error, database.error(rc, "Reading the store's tables"));
            return std::nullopt;
        }
    }
    for (auto& [name, columns] : layout.tables) {
        NSPersistentStore::Database::Statement statement;
        if (!database.prepare(
                statement, "PRAGMA table_info(" + quoted(name) + ")", error, "Reading the columns of " + name))
            return std::nullopt;
        int rc;
        while ((rc = sqlite3_step(statement.statement)) == SQLITE_ROW) {
            auto column = reinterpret_cast<const char*>(sqlite3_column_text(statement.statement, 1));
            auto type = reinterpret_cast<const char*>(sqlite3_column_text(statement.statement, 2));
            // A key column that is no longer the table's key (its definition damaged) reads every
            // key as nil: it counts as missing.
            if (column && sameName(column, s_keyColumn) && sqlite3_column_int(statement.statement, 5) != 1)
                continue;
            columns.push_back({ column ? column : "", type ? type : "" });
        }
        if (rc != SQLITE_DONE) {
            reportError(error, database.error(rc, "Reading the columns of " + name));
            return std::nullopt;
        }
    }
    return layout;
}

// The statements that bring the tables SQLite reports to `model`'s layout: tables for entities
// without one, columns for attributes and to-one relationships without one. Columns the model no
// longer has stay, unused. A column declared with another of the store's types (an attribute
// that changed its type), or an added mandatory attribute without a default, cannot be inferred:
// the reason is answered instead.
struct Changes {
    std::vector<std::pair<std::string, std::string>> statements; // (SQL, what it does)
    std::optional<std::string> cannot;
};

Changes changesFor(const Layout& layout, const Ref<NSManagedObjectModel>& model)
{
    Changes changes;
    for (const auto& entity : model->entities()) {
        const auto* columns = layout.table("vx_" + entity->name());
        if (!columns) {
            std::string sql
                = "CREATE TABLE " + tableName(entity->name()) + " (" + quoted(s_keyColumn) + " INTEGER PRIMARY KEY";
            for (const auto& attribute : entity->attributes())
                sql += ", " + quoted(attribute->name()) + " " + columnType(attribute->attributeType());
            for (const auto& relationship : entity->relationships()) {
                if (!relationship->isToMany())
                    sql += ", " + quoted(relationship->name()) + " INTEGER";
            }
            changes.statements.push_back({ sql + ")", "Creating the table of " + entity->name() });
            continue;
        }
        for (const auto& attribute : entity->attributes()) {
            std::string wanted = columnType(attribute->attributeType());
            if (const std::string* declared = Layout::column(*columns, attribute->name())) {
                // A declared type that is none of ours is damage to the table's definition; SQLite
                // reads the values all the same, and they are converted as they are read.
                if (isStoreType(*declared) && !sameName(*declared, wanted)) {
                    changes.cannot = entity->name() + "." + attribute->name() + " changed its type";
                    return changes;
                }
                continue;
            }
            if (!attribute->isOptional() && attribute->defaultValue().isNil()) {
                changes.cannot = entity->name() + "." + attribute->name() + " is new, mandatory and has no default";
                return changes;
            }
            changes.statements.push_back({ "ALTER TABLE " + tableName(entity->name()) + " ADD COLUMN "
                    + quoted(attribute->name()) + " " + wanted + " DEFAULT " + literal(attribute),
                "Adding " + entity->name() + "." + attribute->name() });
        }
        for (const auto& relationship : entity->relationships()) {
            if (relationship->isToMany() || Layout::column(*columns, relationship->name()))
                continue;
            changes.statements.push_back({ "ALTER TABLE " + tableName(entity->name()) + " ADD COLUMN "
                    + quoted(relationship->name()) + " INTEGER",
                "Adding " + entity->name() + "." + relationship->name() });
        }
    }
    return changes;
}

// The columns of an entity's table for the model: its attributes and to-one relationships.
std::vector<std::string> modelColumns(const Ref<NSEntityDescription>& entity)
{
    std::vector<std::string> names;
    for (const auto& attribute : entity->attributes())
        names.push_back(attribute->name());
    for (const auto& relationship : entity->relationships()) {
        if (!relationship->isToMany())
            names.push_back(relationship->name());
    }
    return names;
}

bool containsName(const std::vector<std::string>& names, const std::string& name)
{
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return sameName(n, name); });
}

// The columns of each entity's table as the store's own record of its schema lists them (the
// model the file was last laid out for); nullopt when the record does not read.
std::optional<std::map<std::string, std::vector<std::string>>> recordedColumns(const std::string& schema)
{
    Value parsed = NSJSONSerialization::JSONObjectWithData(schema, 0, nullptr);
    if (!parsed.isDictionary())
        return std::nullopt;
    std::map<std::string, std::vector<std::string>> recorded;
    for (const auto& [entity, description] : parsed.entries()) {
        if (!entity.isString() || !description.isDictionary())
            continue;
        auto& columns = recorded[entity.string()];
        for (const char* part : { "attributes", "toOne" }) {
            const Value& names = description[part];
            if (!names.isDictionary())
                continue;
            for (const auto& [name, _] : names.entries()) {
                if (name.isString())
                    columns.push_back(name.string());
            }
        }
    }
    return recorded;
}

// A column the store's record lists that has gone from its table, when the model has it too or
// when a column beside it is one that neither the record nor the model has: the table's
// definition is damaged (a letter of a name, or the comma between two columns, so that one
// swallowed the next), not an older layout. The record is written with every change of the
// layout, so an older model's table has every column its record lists. Answers what is damaged,
// or nullopt.
std::optional<std::string> damagedDefinition(const Layout& layout,
    const std::map<std::string, std::vector<std::string>>& recorded, const Ref<NSManagedObjectModel>& model)
{
    for (const auto& [entityName, names] : recorded) {
        const auto* columns = layout.table("vx_" + entityName);
        if (!columns)
            continue;
        auto entity = model->entityNamed(entityName);
        std::vector<std::string> known = entity ? modelColumns(entity) : std::vector<std::string>();
        for (const auto& name : names) {
            if (Layout::column(*columns, name))
                continue;
            if (containsName(known, name))
                return "vx_" + entityName + "." + name + " has gone from the table's definition";
            for (const auto& [column, type] : *columns) {
                if (!sameName(column, s_keyColumn) && !containsName(names, column) && !containsName(known, column))
                    return "vx_" + entityName + "." + name + " has gone, beside " + column + " that it never had";
            }
        }
    }
    return std::nullopt;
}

bool isOurs(const Layout& layout, const Ref<NSManagedObjectModel>& model)
{
    if (layout.table("vx_metadata") || layout.table("vx_sequence"))
        return true;
    for (const auto& entity : model->entities()) {
        if (layout.table("vx_" + entity->name()))
            return true;
    }
    return false;
}

// Whether the store's own tables have the columns it made them with: the metadata's key and
// value, the sequence's entity and last key, and each entity table's key.
bool hasOwnColumns(const Layout& layout, const Ref<NSManagedObjectModel>& model)
{
    const std::pair<const char*, std::vector<const char*>> own[]
        = { { "vx_metadata", { "key", "value" } }, { "vx_sequence", { "entity", "last" } } };
    for (const auto& [table, names] : own) {
        const auto* columns = layout.table(table);
        if (!columns)
            continue;
        for (const char* name : names) {
            if (!Layout::column(*columns, name))
                return false;
        }
    }
    for (const auto& entity : model->entities()) {
        const auto* columns = layout.table("vx_" + entity->name());
        if (columns && !Layout::column(*columns, s_keyColumn))
            return false;
    }
    return true;
}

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
    auto layout = readLayout(*database, error);
    if (!layout)
        return fail();
    // The check above looks at the pages, not at the values in them: every row of the store's
    // tables is read once, so a row that cannot be read is found before a save moves its page's
    // neighbours about.
    for (const auto& [table, columns] : layout->tables) {
        if (table.rfind("vx_", 0) != 0)
            continue;
        NSPersistentStore::Database::Statement all;
        if (!database->prepare(all, "SELECT * FROM " + quoted(table), error, "Reading " + table))
            return fail();
        while ((rc = sqlite3_step(all.statement)) == SQLITE_ROW) { }
        if (rc != SQLITE_DONE) {
            reportError(error, database->error(rc, "Reading " + table));
            return fail();
        }
    }
    bool fresh = !isOurs(*layout, model);
    if (!fresh && !hasOwnColumns(*layout, model)) {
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

    if (!fresh && storedSchema) {
        if (auto recorded = recordedColumns(*storedSchema)) {
            if (auto damage = damagedDefinition(*layout, *recorded, model)) {
                database->damaged = true;
                reportError(error,
                    coreDataError(NSFileReadCorruptFileError, "The store's table definitions are damaged: " + *damage,
                        Value::dictionary({ { Value(NSFilePathErrorKey), Value(path) } })));
                return fail();
            }
        }
    }

    Changes changes = changesFor(*layout, model);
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
    std::string currentSchema = schemaText(model);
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

// The file's companions go with it: SQLite's rollback journal and its write-ahead log
// with its index.
const char* const kCompanions[] = { "", "-journal", "-wal", "-shm" };

bool exists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

// Moves the store file `from` and its companions to a name of their own beside the store at
// `path`, named after it and the file's contents so the same damage is kept once. Answers the
// new name of the store file, or nullopt when it could not be moved (then nothing was moved).
std::optional<std::string> setAside(const std::string& from, const std::string& path)
{
    std::ifstream file(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string kept = path + ".unreadable-" + CommonDigest::sha1Hex(bytes).substr(0, 12);
    std::vector<std::string> moved;
    for (const char* suffix : kCompanions) {
        if (!exists(from + suffix))
            continue;
        if (std::rename((from + suffix).c_str(), (kept + suffix).c_str()) != 0) {
            for (const auto& back : moved)
                std::rename((kept + back).c_str(), (from + back).c_str());
            return std::nullopt;
        }
        moved.push_back(suffix);
    }
    return kept;
}

void putBack(const std::string& kept, const std::string& path)
{
    for (const char* suffix : kCompanions)
        std::rename((kept + suffix).c_str(), (path + suffix).c_str());
}

void removeWithCompanions(const std::string& path)
{
    for (const char* suffix : kCompanions)
        std::remove((path + suffix).c_str());
}

// Opening a store whose journal or log was left by a process that stopped plays them into the
// file, or deletes them when they do not read. In case the file then proves damaged, the files
// as they were found are copied first, so that it is they that are kept. Answers the copy's
// name, or an empty one when there is nothing such beside the store (the usual case: opening
// the file alone then writes nothing before it is found sound).
std::string copyBeforeOpening(const std::string& path)
{
    if (!exists(path + "-journal") && !exists(path + "-wal"))
        return {};
    std::string copy = path + ".opening";
    for (const char* suffix : kCompanions) {
        if (!exists(path + suffix))
            continue;
        std::ifstream from(path + suffix, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(from)), std::istreambuf_iterator<char>());
        std::ofstream to(copy + suffix, std::ios::binary | std::ios::trunc);
        to.write(bytes.data(), std::streamsize(bytes.size()));
        to.flush();
        if (from.bad() || !to) {
            removeWithCompanions(copy);
            return {};
        }
    }
    return copy;
}

// The column of a damaged table that holds the values of the model's column `name`, which it
// lacks: among the columns the model does not have (`stray`), the one alone in having a name of
// the same length that differs from `name` in the fewest bytes, two at most (a damaged letter).
// The column found is taken out of `stray`.
std::optional<std::string> renamedFrom(const std::string& name, std::vector<std::string>& stray)
{
    auto best = stray.end();
    size_t fewest = 3; // more differing bytes than this is not one damaged name
    bool tie = false;
    for (auto it = stray.begin(); it != stray.end(); ++it) {
        if (it->size() != name.size())
            continue;
        size_t differing = 0;
        for (size_t i = 0; i < name.size(); ++i)
            differing += (*it)[i] != name[i];
        if (differing < fewest) {
            fewest = differing;
            best = it;
            tie = false;
        } else if (differing == fewest) {
            tie = true;
        }
    }
    if (best == stray.end() || tie)
        return std::nullopt;
    std::string found = *best;
    stray.erase(best);
    return found;
}

// Copies into the new store `into` the rows SQLite can still read from the damaged file `kept`,
// with their keys, so that relationships between them hold; a to-one whose destination row could
// not be read is cleared. The damaged file is read as it is, never written. A row that cannot
// have been saved (a key below 1, which no save gives, or not one value) is what a damaged page
// makes of bytes that are not a row: it is left out, and counted. Answers the rows carried over
// and those left out.
struct CarriedRows {
    size_t carried { 0 };
    size_t leftOut { 0 };
};

CarriedRows carryOver(
    NSPersistentStore::Database& into, const std::string& kept, const Ref<NSManagedObjectModel>& model)
{
    std::string uri = "file:";
    for (char c : kept) {
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", unsigned(static_cast<unsigned char>(c)));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    NSPersistentStore::Database from;
    from.path = kept;
    if (sqlite3_open_v2((uri + "?immutable=1").c_str(), &from.handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr)
        != SQLITE_OK)
        return {};
    // Tables whose definitions still parse are read even when another's does not.
    sqlite3_exec(from.handle, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
    auto prepare = [&](NSPersistentStore::Database::Statement& statement, const std::string& sql) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (sqlite3_prepare_v2(from.handle, sql.c_str(), -1, &statement.statement, nullptr) == SQLITE_OK)
                return true;
        }
        return false;
    };

    if (!into.exec("BEGIN IMMEDIATE", nullptr, "Carrying rows over"))
        return {};
    size_t carried = 0, leftOut = 0;
    for (const auto& entity : model->entities()) {
        std::vector<std::pair<std::string, std::string>> columns; // (read from, written to)
        {
            NSPersistentStore::Database::Statement info;
            if (!prepare(info, "PRAGMA table_info(" + tableName(entity->name()) + ")"))
                continue;
            std::vector<std::string> present, types;
            while (sqlite3_step(info.statement) == SQLITE_ROW) {
                auto name = reinterpret_cast<const char*>(sqlite3_column_text(info.statement, 1));
                auto type = reinterpret_cast<const char*>(sqlite3_column_text(info.statement, 2));
                present.push_back(name ? name : "");
                types.push_back(type ? type : "");
            }
            auto has = [&](const std::string& name) {
                return std::any_of(present.begin(), present.end(), [&](const auto& p) { return sameName(p, name); });
            };
            if (present.empty())
                continue;
            // A column whose name was damaged is read under that name.
            std::vector<std::string> wanted = modelColumns(entity);
            std::vector<std::string> stray, missing;
            for (const auto& name : present) {
                if (!sameName(name, s_keyColumn) && !containsName(wanted, name))
                    stray.push_back(name);
            }
            for (const auto& name : wanted) {
                if (has(name))
                    columns.push_back({ name, name });
                else
                    missing.push_back(name);
            }
            // A column gone from the definition whose name is in the declared type of a column
            // before it was swallowed by that one (the comma between them damaged): SQLite reads
            // each later column from the place of the one before it. Their values would be
            // another column's, so they are not carried.
            std::optional<size_t> swallower;
            for (const auto& name : missing) {
                if (auto from = renamedFrom(name, stray)) {
                    columns.push_back({ *from, name });
                    continue;
                }
                for (size_t i = 0; i < types.size(); ++i) {
                    if (!isStoreType(types[i]) && types[i].find("\"" + name + "\"") != std::string::npos) {
                        swallower = std::min(swallower.value_or(i), i);
                        break;
                    }
                }
            }
            if (swallower) {
                auto place = [&](const std::string& name) {
                    return size_t(std::find_if(present.begin(), present.end(), [&](const std::string& p) {
                        return sameName(p, name);
                    }) - present.begin());
                };
                columns.erase(std::remove_if(columns.begin(), columns.end(),
                                  [&](const auto& column) { return place(column.first) > *swallower; }),
                    columns.end());
            }
        }
        // The key is read as the row's own id, which it is made as: a damaged definition can make
        // the key column an ordinary one, which reads nil.
        std::string select = "SELECT rowid";
        std::string insert = "INSERT OR IGNORE INTO " + tableName(entity->name()) + " (" + quoted(s_keyColumn);
        std::string marks = "?";
        for (const auto& [from, to] : columns) {
            select += ", " + quoted(from);
            insert += ", " + quoted(to);
            marks += ", ?";
        }
        select += " FROM " + tableName(entity->name());
        insert += ") VALUES (" + marks + ")";
        NSPersistentStore::Database::Statement write;
        if (!into.prepare(write, insert, nullptr, "Carrying rows over"))
            continue;
        // The rows seen under each key, by their values: a row read again by another scan is
        // skipped, while a different row under a key already taken (damage can make two) is
        // carried under a new key once the scans are done, so neither is lost.
        std::map<int64_t, std::vector<std::string>> seen;
        std::set<int64_t> leftOutKeys;
        std::vector<std::vector<std::unique_ptr<sqlite3_value, void (*)(sqlite3_value*)>>> displaced;
        auto put = [&](sqlite3_value* const* values, std::optional<int64_t> newKey) {
            sqlite3_reset(write.statement);
            for (int i = 0; i <= int(columns.size()); ++i)
                sqlite3_bind_value(write.statement, i + 1, values[i]);
            if (newKey)
                sqlite3_bind_int64(write.statement, 1, *newKey);
            if (sqlite3_step(write.statement) == SQLITE_DONE)
                ++carried;
        };
        // Reads rows with `sql` until the end or the first page that cannot be read; answers
        // whether it reached the end.
        auto copy = [&](const std::string& sql, std::optional<int64_t> key) {
            NSPersistentStore::Database::Statement read;
            if (!prepare(read, sql))
                return false;
            if (key)
                sqlite3_bind_int64(read.statement, 1, *key);
            int rc;
            while ((rc = sqlite3_step(read.statement)) == SQLITE_ROW) {
                bool anyValue = columns.empty();
                for (int i = 1; i <= int(columns.size()) && !anyValue; ++i)
                    anyValue = sqlite3_column_type(read.statement, i) != SQLITE_NULL;
                if (sqlite3_column_type(read.statement, 0) != SQLITE_INTEGER
                    || sqlite3_column_int64(read.statement, 0) < 1 || !anyValue) {
                    // Counted once, however many scans read it.
                    if (leftOutKeys.insert(sqlite3_column_int64(read.statement, 0)).second)
                        ++leftOut;
                    continue;
                }
                std::vector<sqlite3_value*> values;
                std::string signature;
                for (int i = 0; i <= int(columns.size()); ++i) {
                    values.push_back(sqlite3_column_value(read.statement, i));
                    if (i == 0)
                        continue;
                    int type = sqlite3_column_type(read.statement, i);
                    auto bytes = static_cast<const char*>(sqlite3_column_blob(read.statement, i));
                    signature += char(type);
                    signature += std::to_string(sqlite3_column_bytes(read.statement, i)) + ":";
                    if (bytes)
                        signature.append(bytes, size_t(sqlite3_column_bytes(read.statement, i)));
                }
                auto& under = seen[sqlite3_column_int64(read.statement, 0)];
                if (std::find(under.begin(), under.end(), signature) != under.end())
                    continue;
                under.push_back(signature);
                if (under.size() == 1) {
                    put(values.data(), std::nullopt);
                    continue;
                }
                auto& row = displaced.emplace_back();
                for (auto* value : values)
                    row.emplace_back(sqlite3_value_dup(value), sqlite3_value_free);
            }
            return rc == SQLITE_DONE;
        };
        std::string key = "rowid";
        if (!copy(select + " ORDER BY " + key, std::nullopt)) {
            // A page that cannot be read ends a scan: read from the other end, then ask for each
            // key in between on its own, so rows on pages that read are all found.
            copy(select + " ORDER BY " + key + " DESC", std::nullopt);
            if (!seen.empty()) {
                constexpr int64_t kMostProbes = 100000;
                int64_t low = seen.begin()->first;
                int64_t high = seen.rbegin()->first;
                for (int64_t probe = low + 1; probe < high && probe - low <= kMostProbes; ++probe) {
                    if (!seen.count(probe))
                        copy(select + " WHERE " + key + " = ?1", probe);
                }
            }
        }
        int64_t next = seen.empty() ? 0 : seen.rbegin()->first;
        for (const auto& row : displaced) {
            std::vector<sqlite3_value*> values;
            for (const auto& value : row)
                values.push_back(value.get());
            put(values.data(), ++next);
        }
    }
    // A to-one whose destination was lost points nowhere.
    for (const auto& entity : model->entities()) {
        for (const auto& relationship : entity->relationships()) {
            if (relationship->isToMany())
                continue;
            into.exec("UPDATE " + tableName(entity->name()) + " SET " + quoted(relationship->name()) + " = NULL WHERE "
                    + quoted(relationship->name()) + " NOT IN (SELECT " + quoted(s_keyColumn) + " FROM "
                    + tableName(relationship->destinationEntityName()) + ")",
                nullptr, "Carrying rows over");
        }
    }
    // Keys are never given twice: the sequence goes on from the damaged file's where it reads.
    for (const auto& entity : model->entities()) {
        int64_t last = 0;
        NSPersistentStore::Database::Statement read;
        if (prepare(read, "SELECT last FROM vx_sequence WHERE entity = ?1")) {
            sqlite3_bind_text(read.statement, 1, entity->name().c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(read.statement) == SQLITE_ROW)
                last = sqlite3_column_int64(read.statement, 0);
        }
        NSPersistentStore::Database::Statement write;
        if (into.prepare(write,
                "INSERT OR REPLACE INTO vx_sequence (entity, last) SELECT ?1, max(?2, ifnull(max(" + quoted(s_keyColumn)
                    + "), 0)) FROM " + tableName(entity->name()),
                nullptr, "Carrying rows over")) {
            sqlite3_bind_text(write.statement, 1, entity->name().c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(write.statement, 2, last);
            into.step(write, nullptr, "Carrying rows over");
        }
    }
    // The store's own metadata (the caller's entries among it) comes along where it reads.
    {
        NSPersistentStore::Database::Statement read;
        if (prepare(read, "SELECT value FROM vx_metadata WHERE key = 'metadata'")
            && sqlite3_step(read.statement) == SQLITE_ROW) {
            auto text = reinterpret_cast<const char*>(sqlite3_column_text(read.statement, 0));
            into.setMetadata("metadata", text ? text : "", nullptr);
        }
    }
    if (!into.exec("COMMIT", nullptr, "Carrying rows over")) {
        sqlite3_exec(into.handle, "ROLLBACK", nullptr, nullptr, nullptr);
        return {};
    }
    return { carried, leftOut };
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
    std::string asFound = readOnly ? std::string() : copyBeforeOpening(path);
    auto database = openDatabase(path, options, model, identifier, damaged, &openError);
    if (!database && damaged && !readOnly) {
        // A damaged file is kept, with its journal or log, under a name of its own; a new store
        // takes its place, so what is saved from now on is kept, and whatever rows of the
        // damaged file SQLite can still read are carried into it.
        auto kept = setAside(asFound.empty() ? path : asFound, path);
        if (kept && !asFound.empty()) {
            removeWithCompanions(path);
            asFound.clear();
        }
        if (kept) {
            std::string reason = openError ? openError->localizedDescription() : std::string();
            identifier.clear();
            bool freshDamaged = false;
            database = openDatabase(path, options, model, identifier, freshDamaged, &openError);
            if (!database) {
                removeWithCompanions(path);
                putBack(*kept, path);
            } else {
                auto rows = carryOver(*database, *kept, model);
                NSLog("The store %@ could not be opened (%@); it is kept as %@ and a new store was made with the %lu "
                      "rows that could still be read",
                    path, reason, *kept, static_cast<unsigned long>(rows.carried));
                if (rows.leftOut)
                    NSLog("%lu rows of %@ without a key or any value were left out",
                        static_cast<unsigned long>(rows.leftOut), *kept);
            }
        }
    }
    if (!asFound.empty())
        removeWithCompanions(asFound);
    if (!database) {
        reportError(error, openError);
        return nullptr;
    }
    auto store = make<NSPersistentStore>(path, options);
    store->m_identifier = identifier;
    store->m_database = std::move(database);
    store->readMetadata();
    return store;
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
    std::string sql = "SELECT " + quoted(s_keyColumn);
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
            statement, selectColumns(entity) + " ORDER BY " + quoted(s_keyColumn), error, "Fetching " + entity->name()))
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
    if (!m_database->prepare(statement, selectColumns(entity) + " WHERE " + quoted(s_keyColumn) + " = ?", error,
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
                        + quoted(s_keyColumn) + ") FROM " + tableName(entity) + "), 0))",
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
        std::vector<std::string> columns { s_keyColumn };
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
            sql += " WHERE " + quoted(s_keyColumn) + " = ?1";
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
                "DELETE FROM " + tableName(id->entity()->name()) + " WHERE " + quoted(s_keyColumn) + " = ?", error,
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
