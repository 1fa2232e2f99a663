#include "coredata/StoreLayout.h"

#include "coredata/NSEntityDescription.h"
#include "coredata/NSManagedObjectModel.h"
#include "coredata/NSRelationshipDescription.h"
#include "coredata/StoreDatabase.h"
#include "coredata/StoreSQL.h"
#include "foundation/NSJSONSerialization.h"

#include <sqlite3.h>

using StoreSQL::columnType;
using StoreSQL::containsName;
using StoreSQL::isStoreType;
using StoreSQL::kKeyColumn;
using StoreSQL::literal;
using StoreSQL::modelColumns;
using StoreSQL::quoted;
using StoreSQL::sameName;
using StoreSQL::tableName;
using StoreSQL::unquotedTableName;

const StoreLayout::Columns* StoreLayout::table(const std::string& name) const
{
    for (const auto& [table, columns] : tables) {
        if (sameName(table, name))
            return &columns;
    }
    return nullptr;
}

const std::string* StoreLayout::column(const Columns& columns, const std::string& name)
{
    for (const auto& [column, type] : columns) {
        if (sameName(column, name))
            return &type;
    }
    return nullptr;
}

std::optional<StoreLayout> StoreLayout::read(NSPersistentStore::Database& database, Ref<NSError>* error)
{
    StoreLayout layout;
    if (!database.eachRow("SELECT name FROM sqlite_master WHERE type = 'table'", error, "Reading the store's tables",
            [&](sqlite3_stmt* row) {
                auto name = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
                layout.tables.push_back({ name ? name : "", {} });
            }))
        return std::nullopt;
    for (auto& table : layout.tables) {
        const std::string& name = table.first;
        Columns& columns = table.second;
        bool read = database.eachRow(
            "PRAGMA table_info(" + quoted(name) + ")", error, "Reading the columns of " + name, [&](sqlite3_stmt* row) {
                auto column = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
                auto type = reinterpret_cast<const char*>(sqlite3_column_text(row, 2));
                // A key column that is no longer the table's key (its definition damaged) reads
                // every key as nil: it counts as missing.
                if (column && sameName(column, kKeyColumn) && sqlite3_column_int(row, 5) != 1)
                    return;
                columns.push_back({ column ? column : "", type ? type : "" });
            });
        if (!read)
            return std::nullopt;
    }
    return layout;
}

StoreLayout::Changes StoreLayout::changesFor(const Ref<NSManagedObjectModel>& model) const
{
    Changes changes;
    for (const auto& entity : model->entities()) {
        const auto* columns = table(unquotedTableName(entity->name()));
        if (!columns) {
            changes.statements.push_back({ StoreSQL::createTable(entity), "Creating the table of " + entity->name() });
            continue;
        }
        for (const auto& attribute : entity->attributes()) {
            std::string wanted = columnType(attribute->attributeType());
            if (const std::string* declared = column(*columns, attribute->name())) {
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
            if (relationship->isToMany() || column(*columns, relationship->name()))
                continue;
            changes.statements.push_back({ "ALTER TABLE " + tableName(entity->name()) + " ADD COLUMN "
                    + quoted(relationship->name()) + " INTEGER",
                "Adding " + entity->name() + "." + relationship->name() });
        }
    }
    return changes;
}

std::optional<StoreLayout::RecordedColumns> StoreLayout::recordedColumns(const std::string& schema)
{
    Value parsed = NSJSONSerialization::JSONObjectWithData(schema, 0, nullptr);
    if (!parsed.isDictionary())
        return std::nullopt;
    RecordedColumns recorded;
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

std::optional<std::string> StoreLayout::damagedDefinition(
    const RecordedColumns& recorded, const Ref<NSManagedObjectModel>& model) const
{
    for (const auto& [entityName, names] : recorded) {
        const auto* columns = table(unquotedTableName(entityName));
        if (!columns)
            continue;
        auto entity = model->entityNamed(entityName);
        std::vector<std::string> known = entity ? modelColumns(entity) : std::vector<std::string>();
        for (const auto& name : names) {
            if (column(*columns, name))
                continue;
            if (containsName(known, name))
                return unquotedTableName(entityName) + "." + name + " has gone from the table's definition";
            for (const auto& [column, type] : *columns) {
                if (!sameName(column, kKeyColumn) && !containsName(names, column) && !containsName(known, column))
                    return unquotedTableName(entityName) + "." + name + " has gone, beside " + column
                        + " that it never had";
            }
        }
    }
    return std::nullopt;
}

bool StoreLayout::isOurs(const Ref<NSManagedObjectModel>& model) const
{
    if (table("vx_metadata") || table("vx_sequence"))
        return true;
    for (const auto& entity : model->entities()) {
        if (table(unquotedTableName(entity->name())))
            return true;
    }
    return false;
}

bool StoreLayout::hasOwnColumns(const Ref<NSManagedObjectModel>& model) const
{
    const std::pair<const char*, std::vector<const char*>> own[]
        = { { "vx_metadata", { "key", "value" } }, { "vx_sequence", { "entity", "last" } } };
    for (const auto& [ownTable, names] : own) {
        const auto* columns = table(ownTable);
        if (!columns)
            continue;
        for (const char* name : names) {
            if (!column(*columns, name))
                return false;
        }
    }
    for (const auto& entity : model->entities()) {
        const auto* columns = table(unquotedTableName(entity->name()));
        if (columns && !column(*columns, kKeyColumn))
            return false;
    }
    return true;
}
