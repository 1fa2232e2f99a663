/*
 * Turns model descriptions into the names and SQL text that stores are written and recovered with,
 * without opening a database. Names enter a statement through the quoting helper, while the bare
 * table name serves for binding and for comparing with what SQLite lists. The layout of a table is
 * fixed by the order in which its columns are gathered: key, attributes, then to-one
 * relationships. Recovery compares and reorders columns by that layout, so the functions that list
 * columns must agree on it.
 */
#include "coredata/StoreSQL.h"

#include "coredata/NSEntityDescription.h"
#include "coredata/NSManagedObjectModel.h"
#include "coredata/NSRelationshipDescription.h"
#include "foundation/NSJSONSerialization.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace StoreSQL {

namespace {
// `text` between two `quote` characters, each of its own doubled, as SQL writes identifiers (in
// double quotes) and strings (in single ones).
std::string enclosed(const std::string& text, char quote)
{
    // Doubling keeps a quote inside the text from ending it early: a"b becomes "a""b", and it's
    // becomes 'it''s'.
    std::string out(1, quote);
    for (char c : text) {
        if (c == quote)
            out += quote;
        out += c;
    }
    return out + quote;
}
} // namespace

std::string quoted(const std::string& identifier)
{
    return enclosed(identifier, '"');
}

std::string unquotedTableName(const std::string& entity)
{
    // Entity Bookmark gives vx_Bookmark. This form is for values, such as a name bound in a query
    // on sqlite_schema; inside a statement's text use tableName.
    return "vx_" + entity;
}

std::string tableName(const std::string& entity)
{
    return quoted(unquotedTableName(entity));
}

const char* columnType(NSAttributeDescription::AttributeType type)
{
    // The four names returned here are those isStoreType accepts, so a new one has to be added
    // there as well. Dates are REAL because they are stored as the number dateValue gives.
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
    case NSAttributeDescription::NSStringAttributeType:
        return enclosed(value.string(), '\'');
    case NSAttributeDescription::NSDecimalAttributeType:
    case NSAttributeDescription::NSDoubleAttributeType:
    case NSAttributeDescription::NSFloatAttributeType:
    case NSAttributeDescription::NSDateAttributeType: {
        char buffer[64];
        // Seventeen significant digits bring back the same double when SQLite parses the text: 0.1
        // is written 0.10000000000000001. The longest finite result takes 24 characters, well
        // within the buffer.
        std::snprintf(buffer, sizeof buffer, "%.17g", value.isDate() ? value.dateValue() : value.doubleValue());
        return buffer;
    }
    case NSAttributeDescription::NSBinaryDataAttributeType: {
        static const char* digits = "0123456789ABCDEF";
        std::string out = "X'";
        // Two hexadecimal digits a byte, high half first: 0x3F gives 3F. No bytes at all give X'',
        // an empty blob rather than NULL.
        for (uint8_t byte : value.bytes()) {
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
        return out + "'";
    }
    // Integers and booleans come here, a true boolean being written as a number.
    default:
        return std::to_string(value.longLongValue());
    }
}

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
    // The whole name must match, in either case: "integer" passes, "VARCHAR" and an empty type do
    // not.
    static const char* const kStoreTypes[] = { "INTEGER", "REAL", "TEXT", "BLOB" };
    return std::any_of(
        std::begin(kStoreTypes), std::end(kStoreTypes), [&](const char* type) { return sameName(declared, type); });
}

// The columns of an entity's table for the model: its attributes and to-one relationships.
std::vector<std::string> modelColumns(const Ref<NSEntityDescription>& entity)
{
    // Same order as createTable but without the key, so the column at place 0 here is at place 1
    // there. A to-many relationship has no column in this table.
    std::vector<std::string> names;
    for (const auto& attribute : entity->attributes())
        names.push_back(attribute->name());
    for (const auto& relationship : entity->relationships()) {
        if (!relationship->isToMany())
            names.push_back(relationship->name());
    }
    return names;
}

std::string createTable(const Ref<NSEntityDescription>& entity, const std::vector<size_t>& order, Defaults defaults)
{
    // The type must stay exactly INTEGER for SQLite to make the key an alias of the row id.
    std::vector<std::string> columns { quoted(kKeyColumn) + " INTEGER PRIMARY KEY" };
    for (const auto& attribute : entity->attributes()) {
        columns.push_back(quoted(attribute->name()) + " " + columnType(attribute->attributeType()));
        // A nil default needs no clause, since a column without one already defaults to NULL.
        if (defaults == Defaults::Declared && !attribute->defaultValue().isNil())
            columns.back() += " DEFAULT " + literal(attribute);
    }
    for (const auto& relationship : entity->relationships()) {
        if (!relationship->isToMany())
            columns.push_back(quoted(relationship->name()) + " INTEGER");
    }
    std::string sql = "CREATE TABLE " + tableName(entity->name()) + " (";
    for (size_t i = 0; i < columns.size(); ++i) {
        // With columns key, a, b, an order of {0, 2, 1} lays them out as key, b, a. An order of
        // any other length, the empty one included, is ignored, and a place out of range falls
        // back to the column at i.
        size_t column = order.size() == columns.size() ? order[i] : i;
        sql += (i ? ", " : "") + columns[column < columns.size() ? column : i];
    }
    // damagedDefinition compares a file's text with this one byte for byte, so a change in spacing
    // or in column order here makes tables already on disk look different from the model's.
    return sql + ")";
}

bool containsName(const std::vector<std::string>& names, const std::string& name)
{
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return sameName(n, name); });
}

} // namespace StoreSQL
