/*
 * Reads a store file's tables and columns through SQLite and compares them with the model, to tell
 * which statements would bring the file up to it and whether a table's definition is damaged.
 * `read` takes a snapshot that the const methods then answer from, so a layout read before the
 * file was altered no longer describes it. `readsAsLaidOut` keeps no snapshot and asks SQLite
 * anew. `knownOrders` replays the model's history into the column orders a migrated table can
 * have, which `damagedDefault` matches against the snapshot. The statements of `changesFor` are
 * only composed here, not run.
 */
#include "coredata/StoreLayout.h"

#include "coredata/NSEntityDescription.h"
#include "coredata/NSManagedObjectModel.h"
#include "coredata/NSRelationshipDescription.h"
#include "coredata/StoreDatabase.h"
#include "coredata/StoreSQL.h"
#include "foundation/NSJSONSerialization.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <numeric>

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

// The answer points into `tables`, so it holds only while this layout lives and its tables are
// left as they are.
const StoreLayout::Columns* StoreLayout::table(const std::string& name) const
{
    for (const auto& [table, columns] : tables) {
        if (sameName(table, name))
            return &columns;
    }
    return nullptr;
}

// A column declared without a type answers a pointer to an empty string, not nullptr: the pointer
// tells whether the column is there, the string what it was declared as.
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
    // The names are all gathered before any columns are read, so `tables` no longer grows while
    // the loop below holds references into it.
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
                // In a row of table_info, 1 is the column's name, 2 its declared type, 4 its
                // default and 5 its place in the primary key, counted from 1 (0 when it is not in
                // the key). The texts are copied into strings, as SQLite's pointers do not outlast
                // the row.
                auto column = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
                auto type = reinterpret_cast<const char*>(sqlite3_column_text(row, 2));
                // A key column that is no longer the table's key (its definition damaged) reads
                // every key as nil: it counts as missing.
                if (column && sameName(column, kKeyColumn) && sqlite3_column_int(row, 5) != 1)
                    return;
                columns.push_back({ column ? column : "", type ? type : "" });
                // SQLite answers null here for a column with no default, which is what keeps it
                // off the list. The entry is filed under the name just pushed, so this has to
                // follow the push.
                if (auto declared = reinterpret_cast<const char*>(sqlite3_column_text(row, 4)))
                    layout.declaredDefaults[name][columns.back().first] = declared;
            });
        if (!read)
            return std::nullopt;
    }
    return layout;
}

// Stops at the first change that cannot be inferred. The statements gathered up to then stay in
// the answer, so `cannot` has to be looked at before any of them is run.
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
            // The rows already in the table would have no value for it, and there is no default to
            // read in its place.
            if (!attribute->isOptional() && attribute->defaultValue().isNil()) {
                changes.cannot = entity->name() + "." + attribute->name() + " is new, mandatory and has no default";
                return changes;
            }
            // SQLite puts an added column last and does not rewrite the rows: those saved before
            // read the default from the table's definition. That makes the text of the default
            // matter for as long as such rows exist, which is why `damagedDefault` and
            // `readsAsLaidOut` check it.
            changes.statements.push_back({ "ALTER TABLE " + tableName(entity->name()) + " ADD COLUMN "
                    + quoted(attribute->name()) + " " + wanted + " DEFAULT " + literal(attribute),
                "Adding " + entity->name() + "." + attribute->name() });
        }
        // To-ones are added after the attributes, the order `knownOrders` counts on. They declare
        // no default, so rows saved before read NULL. A to-many relationship gets no column.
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
        // Made before the parts are looked at, so an entity whose record names no columns is still
        // listed, with none. An entity with the attribute `title` and the to-one `folder` gives
        // `title`, `folder`: the names are the keys of the two dictionaries, and their values are
        // not read.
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
        // An entity the model no longer has knows no columns, so only the second test below can
        // find damage in its table.
        std::vector<std::string> known = entity ? modelColumns(entity) : std::vector<std::string>();
        for (const auto& name : names) {
            if (column(*columns, name))
                continue;
            // The model still wants the column and the record says the table had it, so no change
            // of the model explains its absence.
            if (containsName(known, name))
                return unquotedTableName(entityName) + "." + name + " has gone from the table's definition";
            // The model has dropped this column, so its absence alone proves nothing. A stranger
            // beside it does: where the record lists `title` and the table has `titlf`, which
            // neither the record nor the model knows, the name itself was damaged. The key is
            // passed over, as it is not among the names compared.
            for (const auto& [column, type] : *columns) {
                if (!sameName(column, kKeyColumn) && !containsName(names, column) && !containsName(known, column))
                    return unquotedTableName(entityName) + "." + name + " has gone, beside " + column
                        + " that it never had";
            }
        }
    }
    return std::nullopt;
}

bool StoreLayout::isStoreDefault(const Ref<NSManagedObjectModel>& model, const Ref<NSEntityDescription>& entity,
    const std::string& column, const std::string& declared)
{
    // Set once any version asked has the attribute, whether or not its default matches. It tells a
    // default that matches no version's (refused) from a column that is no attribute (not judged).
    bool known = false;
    auto gives = [&](const Ref<NSEntityDescription>& had) {
        auto attribute = had ? had->attributeNamed(column) : nullptr;
        known = known || attribute;
        return attribute && declared == literal(attribute);
    };
    // The texts have to be equal as written. With a default of 1 in an earlier version and 2 in
    // this one, the literal of either passes and that of 3 does not.
    if (gives(entity))
        return true;
    for (const auto& version : model->earlierVersions()) {
        if (gives(version->entityNamed(entity->name())))
            return true;
    }
    // A column of no attribute the model knows of is not judged.
    return !known;
}

bool StoreLayout::readsAsLaidOut(NSPersistentStore::Database& database, const Ref<NSManagedObjectModel>& model,
    const Ref<NSEntityDescription>& entity, const std::vector<size_t>& places)
{
    // The same numbering as in `knownOrders`: 0 is the key, and the model's columns follow from 1.
    std::vector<std::string> names { kKeyColumn };
    for (const auto& name : modelColumns(entity))
        names.push_back(name);
    NSPersistentStore::Database::Statement info;
    if (sqlite3_prepare_v2(database.handle, ("PRAGMA table_info(" + tableName(entity->name()) + ")").c_str(), -1,
            &info.statement, nullptr)
        != SQLITE_OK)
        return false;
    size_t place = 0;
    for (; sqlite3_step(info.statement) == SQLITE_ROW; ++place) {
        auto name = reinterpret_cast<const char*>(sqlite3_column_text(info.statement, 1));
        auto type = reinterpret_cast<const char*>(sqlite3_column_text(info.statement, 2));
        auto declared = reinterpret_cast<const char*>(sqlite3_column_text(info.statement, 4));
        // The order of the tests matters: the two bounds come before `places` and `names` are
        // indexed, and the null check before the name is used. The type is not asked of place 0,
        // where the key stands.
        if (place >= places.size() || places[place] >= names.size() || !name || !sameName(name, names[places[place]])
            || (place > 0 && !isStoreType(type ? type : ""))
            || (declared && !isStoreDefault(model, entity, name, declared)))
            return false;
    }
    // A table with fewer columns, or a read that stops before the last of them, ends with a lower
    // count and is refused. So is a missing table, for which table_info gives no rows.
    return place == places.size();
}

std::optional<std::string> StoreLayout::damagedDefault(const Ref<NSManagedObjectModel>& model) const
{
    // Stands in for a table that declares no defaults, so that it goes through the same checks: a
    // migrated column that lost its only default is found by the second one.
    static const std::map<std::string, std::string> kNone;
    for (const auto& entity : model->entities()) {
        const std::string name = unquotedTableName(entity->name());
        const auto* columns = table(name);
        if (!columns)
            continue;
        auto found = std::find_if(declaredDefaults.begin(), declaredDefaults.end(),
            [&](const auto& table) { return sameName(table.first, name); });
        const auto& defaults = found == declaredDefaults.end() ? kNone : found->second;
        for (const auto& [column, declared] : defaults) {
            if (!isStoreDefault(model, entity, column, declared))
                return name + "." + column + " declares the default " + declared;
        }
        // The columns a migration added, where the table's columns are in the order of one the
        // model's history gives, each declare the default they were added with.
        std::vector<std::string> names { kKeyColumn };
        for (const auto& column : modelColumns(entity))
            names.push_back(column);
        // Of the orders the columns are in, the one that added the fewest (none for a table made
        // for the model, which declares no default) tells.
        std::optional<size_t> added;
        // Several orders may have the same places with different counts; taking the lowest keeps a
        // column the table may have been made with from being reported. When no order matches,
        // `added` stays unset and the loop below checks nothing.
        for (const auto& order : knownOrders(model, entity)) {
            if (order.places.size() == columns->size()
                && std::equal(order.places.begin(), order.places.end(), columns->begin(),
                    [&](size_t place, const auto& column) { return sameName(names[place], column.first); }))
                added = std::min(added.value_or(order.added), order.added);
        }
        // Added columns end the table: with 5 columns of which 2 were added, places 3 and 4 are
        // checked. To-ones among them are passed over, since they are added without a default.
        for (size_t i = columns->size() - added.value_or(0); i < columns->size(); ++i) {
            const std::string& column = (*columns)[i].first;
            if (entity->attributeNamed(column) && !defaults.count(column))
                return name + "." + column + " was added without its default";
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
    // A table that is absent is not held against the file; only those present must have their
    // columns.
    for (const auto& [ownTable, names] : own) {
        const auto* columns = table(ownTable);
        if (!columns)
            continue;
        for (const char* name : names) {
            if (!column(*columns, name))
                return false;
        }
    }
    // `read` leaves out a key column that is no longer its table's key, so that damage shows here
    // as a missing column.
    for (const auto& entity : model->entities()) {
        const auto* columns = table(unquotedTableName(entity->name()));
        if (columns && !column(*columns, kKeyColumn))
            return false;
    }
    return true;
}

std::vector<StoreLayout::Order> StoreLayout::knownOrders(
    const Ref<NSManagedObjectModel>& model, const Ref<NSEntityDescription>& entity)
{
    const std::vector<std::string> current = modelColumns(entity);
    std::vector<Order> orders { { std::vector<size_t>(current.size() + 1), 0 } };
    // The model's own order is the identity 0, 1, 2 and so on with nothing added, and it comes
    // first in the answer.
    std::iota(orders.front().places.begin(), orders.front().places.end(), size_t(0));
    const auto& earlier = model->earlierVersions();
    // Each chain of earlier versions the file may have been migrated through, oldest first; a
    // model has a handful of versions at most.
    constexpr size_t kMostVersions = 10;
    // Past this many versions only the model's own order is answered, which bounds the chains
    // below at 1023 and keeps the shift within 32 bits.
    if (earlier.size() > kMostVersions)
        return orders;
    // Each bit of `chain` stands for one earlier version, the lowest for the oldest. With three of
    // them, chain 5 (binary 101) is a file made by the first, migrated by the third and then by
    // the model, never opened by the second. Chain 0 would be the model alone, already listed
    // above.
    for (uint32_t chain = 1; chain < (uint32_t(1) << earlier.size()); ++chain) {
        std::vector<std::string> columns;
        bool made = false;
        size_t added = 0;
        auto migrate = [&](const Ref<NSManagedObjectModel>& version) {
            auto had = version->entityNamed(entity->name());
            if (!had)
                return;
            for (const auto& name : modelColumns(had)) {
                if (containsName(columns, name))
                    continue;
                columns.push_back(name);
                // Columns of the first version that has the entity come with the table and are not
                // counted; those of later versions are. A version without the entity returns
                // before `made` is set, so the table counts as made by a later one.
                added += made ? 1 : 0;
            }
            made = true;
        };
        for (size_t i = 0; i < earlier.size(); ++i) {
            if (chain & (uint32_t(1) << i))
                migrate(earlier[i]);
        }
        migrate(model);
        // Place 0 is the key, hence the 1 added below. If the model has `a`, `b`, `c` and the
        // earlier version had `a`, `c`, the file holds `a`, `c`, `b`: the places are 0, 1, 3, 2
        // with 1 added.
        Order order { { 0 }, added };
        for (const auto& name : columns) {
            auto place = std::find_if(
                current.begin(), current.end(), [&](const std::string& column) { return sameName(column, name); });
            if (place == current.end())
                break;
            order.places.push_back(size_t(place - current.begin()) + 1);
        }
        // Different chains often end in the same order. One is a repeat only if the count is equal
        // too, since `damagedDefault` chooses between counts for the same places.
        const bool known = std::any_of(orders.begin(), orders.end(),
            [&](const Order& other) { return other.places == order.places && other.added == order.added; });
        if (order.places.size() == current.size() + 1 && !known)
            orders.push_back(std::move(order));
    }
    return orders;
}
