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

    // Whether the file has any of the store's tables (else it is new).
    bool isOurs(const Ref<NSManagedObjectModel>& model) const;
    // Whether the store's own tables have the columns it made them with: the metadata's key and
    // value, the sequence's entity and last key, and each entity table's key.
    bool hasOwnColumns(const Ref<NSManagedObjectModel>& model) const;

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
