#pragma once

#include "coredata/CoreDataForward.h"
#include "coredata/NSPersistentStore.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The tables of a store's file and their columns with the types they were declared with, as
// SQLite reads them from the file itself, and what they say about the file: whether it is the
// store's, how it differs from a model, and whether a table's definition is damaged. Used under
// the coordinator's lock.
struct StoreLayout {
    // A table's columns, each with its declared type, in order.
    using Columns = std::vector<std::pair<std::string, std::string>>;
    std::vector<std::pair<std::string, Columns>> tables;
    // The defaults the tables' columns declare, as SQLite gives their text, by table and column;
    // a column that declares none is not listed.
    std::map<std::string, std::map<std::string, std::string>> declaredDefaults;

    // The columns of a table by name, ignoring ASCII case as SQLite does; nullptr when absent.
    const Columns* table(const std::string& name) const;
    // A column's declared type; nullptr when the table has no such column.
    static const std::string* column(const Columns& columns, const std::string& name);

    // Reads the layout of the open file; nullopt with an error when SQLite cannot. A key column
    // that is not its table's key (its definition damaged) is left out, as missing.
    static std::optional<StoreLayout> read(NSPersistentStore::Database& database, Ref<NSError>* error);

    // The statements that bring the tables to `model`'s layout: tables for entities without one,
    // columns for attributes and to-one relationships without one. Columns the model no longer
    // has stay, unused. A column declared with another of the store's types (an attribute that
    // changed its type), or an added mandatory attribute without a default, cannot be inferred:
    // the reason is answered instead.
    struct Changes {
        std::vector<std::pair<std::string, std::string>> statements; // (SQL, what it does)
        std::optional<std::string> cannot;
    };
    Changes changesFor(const Ref<NSManagedObjectModel>& model) const;

    // Whether `declared`, the text of the default a column of the entity's table declares, is one
    // the store gives it: for an attribute, the literal of its default in the model or in one of
    // the model's earlier versions (a migration adds a column with the default of its time). A
    // column of no attribute the model or its versions know is not judged.
    static bool isStoreDefault(const Ref<NSManagedObjectModel>& model, const Ref<NSEntityDescription>& entity,
        const std::string& column, const std::string& declared);
    // Whether SQLite reading `database` reads the entity's table with its columns where `places`
    // puts them (for each place of a row, the key or the model's column, as knownOrders gives
    // them), each of a type the store declares and declaring no default or one the store gives
    // it. A definition damaged so that it still parses (a column renamed, one swallowing the next
    // or its default, a default changed) reads some column from another's place, or rows that lack
    // a column as another value than its default.
    static bool readsAsLaidOut(NSPersistentStore::Database& database, const Ref<NSManagedObjectModel>& model,
        const Ref<NSEntityDescription>& entity, const std::vector<size_t>& places);
    // A column of an entity's table declaring a default the store never gives it, or, where the
    // table's columns are in an order of a migration the model's history gives, a column that
    // migration added declaring none: its definition is damaged (so that it still parses), and
    // rows saved before the column was added, which lack it, would read another value than its
    // default. Answers what is damaged, or nullopt.
    std::optional<std::string> damagedDefault(const Ref<NSManagedObjectModel>& model) const;

    // Whether the file has any of the store's tables (else it is new).
    bool isOurs(const Ref<NSManagedObjectModel>& model) const;
    // Whether the store's own tables have the columns it made them with: the metadata's key and
    // value, the sequence's entity and last key, and each entity table's key.
    bool hasOwnColumns(const Ref<NSManagedObjectModel>& model) const;

    // The orders in which a store's file may hold the columns of the entity's table: the model's
    // own (a table made for it), and the order of each migration from the model's earlier
    // versions, through any of those between (each launch of a newer build migrates it once): the
    // columns of the version that made the table, then those each later version added, its
    // attributes before its to-ones. Each order gives, for each place of a row, the column in the
    // model's layout (the key, then the columns of `StoreSQL::modelColumns`); `added` is how many
    // columns ending it were added since the table was made (rows saved before lack them). A
    // migration from a version whose table had a column the model no longer has gives none.
    struct Order {
        std::vector<size_t> places;
        size_t added { 0 };
    };
    static std::vector<Order> knownOrders(
        const Ref<NSManagedObjectModel>& model, const Ref<NSEntityDescription>& entity);

    // The columns of each entity's table as the store's own record of its schema lists them (the
    // model the file was last laid out for), by entity; nullopt when the record does not read.
    using RecordedColumns = std::map<std::string, std::vector<std::string>>;
    static std::optional<RecordedColumns> recordedColumns(const std::string& schema);
    // A column the record lists that has gone from its table, when the model has it too or when
    // a column beside it is one that neither the record nor the model has: the table's definition
    // is damaged (a letter of a name, or the comma between two columns, so that one swallowed the
    // next), not an older layout. The record is written with every change of the layout, so an
    // older model's table has every column its record lists. Answers what is damaged, or nullopt.
    std::optional<std::string> damagedDefinition(
        const RecordedColumns& recorded, const Ref<NSManagedObjectModel>& model) const;
};
