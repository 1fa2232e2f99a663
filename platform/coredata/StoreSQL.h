#pragma once

#include "coredata/CoreDataForward.h"
#include "coredata/NSAttributeDescription.h"

#include <string>
#include <vector>

// The SQL a store's file is written with: how entities and attributes are named and declared in
// it, and how its names compare. Any thread.
namespace StoreSQL {

// Every entity's table has its rows' keys in this column, the table's integer primary key.
inline constexpr const char* kKeyColumn = "vx_pk";

// An identifier in double quotes, its quotes doubled.
std::string quoted(const std::string& identifier);
// The name of an entity's table as SQLite lists it, and quoted for a statement.
std::string unquotedTableName(const std::string& entity);
std::string tableName(const std::string& entity);
// The type a column of an attribute of that type is declared with.
const char* columnType(NSAttributeDescription::AttributeType type);
// A constant for ALTER TABLE ... DEFAULT, which takes no bound parameters.
std::string literal(const Ref<NSAttributeDescription>& attribute);
// Whether two table or column names are the same to SQLite, which ignores ASCII case.
bool sameName(const std::string& a, const std::string& b);
bool containsName(const std::vector<std::string>& names, const std::string& name);
// Whether a declared column type is one the store declares columns with.
bool isStoreType(const std::string& declared);
// The columns of an entity's table for the model: its attributes and to-one relationships.
std::vector<std::string> modelColumns(const Ref<NSEntityDescription>& entity);
// The statement that makes an entity's table as a new store lays it out, or, given `order` (the
// key and the model's columns by their places in that layout), with its columns in that order;
// with `Defaults::Declared`, each attribute's column declares the attribute's default, as a
// column added to a table later does.
enum class Defaults { Omitted, Declared };
std::string createTable(const Ref<NSEntityDescription>& entity, const std::vector<size_t>& order = {},
    Defaults defaults = Defaults::Omitted);
// The store's record of a model's schema, as JSON text.
std::string schemaText(const Ref<NSManagedObjectModel>& model);

} // namespace StoreSQL
