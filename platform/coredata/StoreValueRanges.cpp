#include "coredata/StoreValueRanges.h"

#include "coredata/NSAttributeDescription.h"
#include "coredata/NSEntityDescription.h"
#include "coredata/NSManagedObjectModel.h"
#include "coredata/StoreDatabase.h"
#include "coredata/StoreFileBytes.h"
#include "coredata/StoreRecovery.h"
#include "coredata/StoreSQL.h"
#include "coredata/StoreSchemaCopy.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

using StoreSQL::containsName;
using StoreSQL::quoted;
using StoreSQL::tableName;
using StoreSQL::unquotedTableName;

namespace StoreRecovery {
namespace {

// The bytes of the open database's pages, as many as SQLite counts, from the start of its file.
// The file may run on far past them: a save killed part way whose journal's count of the file's
// pages before it was damaged into a large number leaves the file that long once rolled back (a
// sparse run of zeros, terabytes of it), though SQLite reads no page past its count.
FileBytes pagesContents(NSPersistentStore::Database& db)
{
    auto pragma = [&](const char* name) -> uint64_t {
        NSPersistentStore::Database::Statement statement;
        if (!db.prepare(statement, std::string("PRAGMA ") + name, nullptr, "")
            || sqlite3_step(statement.statement) != SQLITE_ROW)
            return 0;
        return uint64_t(std::max<sqlite3_int64>(sqlite3_column_int64(statement.statement, 0), 0));
    };
    return FileBytes(db.path, pragma("page_count") * pragma("page_size"));
}

} // namespace

bool isRanged(const Ref<NSAttributeDescription>& attribute)
{
    return attribute && (attribute->range().min || attribute->range().max);
}

std::map<int64_t, std::set<std::string>> rowsHoldingNaN(
    sqlite3* db, const StorePages::Source& bytes, size_t pageSize, const Ref<NSEntityDescription>& entity)
{
    std::map<int64_t, std::set<std::string>> found;
    // The table's columns in its records' order, which is its definition's, each ranged one's
    // attribute.
    std::vector<std::string> ranged;
    bool any = false;
    NSPersistentStore::Database::Statement info;
    if (sqlite3_prepare_v2(
            db, ("PRAGMA table_info(" + tableName(entity->name()) + ")").c_str(), -1, &info.statement, nullptr)
        != SQLITE_OK)
        return found;
    while (sqlite3_step(info.statement) == SQLITE_ROW) {
        auto name = reinterpret_cast<const char*>(sqlite3_column_text(info.statement, 1));
        auto attribute = entity->attributeNamed(name ? name : "");
        ranged.push_back(isRanged(attribute) ? attribute->name() : std::string());
        any = any || isRanged(attribute);
    }
    auto root = listedTable(db, unquotedTableName(entity->name())).first;
    if (!any || !root || *root < 2 || *root > INT64_C(0xFFFFFFFF))
        return found;
    StorePages::treeRows(bytes, pageSize, uint32_t(*root), [&](const StorePages::ScannedRow& row) {
        for (size_t i = 0; i < row.values.size() && i < ranged.size(); ++i) {
            const auto& value = row.values[i];
            if (!ranged[i].empty() && value && value->kind == StorePages::StoredValue::Kind::Real
                && std::isnan(value->real))
                found[row.key].insert(ranged[i]);
        }
    });
    return found;
}

std::optional<std::string> valueOutsideItsRange(NSPersistentStore::Database& db, const Ref<NSManagedObjectModel>& model)
{
    std::optional<FileBytes> bytes; // the database's pages, read once a ranged column reads null
    size_t pageSize = 0; // theirs, worked out once
    for (const auto& entity : model->entities()) {
        std::vector<std::string> present;
        NSPersistentStore::Database::Statement info;
        if (!db.prepare(info, "PRAGMA table_info(" + tableName(entity->name()) + ")", nullptr, ""))
            continue;
        while (sqlite3_step(info.statement) == SQLITE_ROW) {
            auto name = reinterpret_cast<const char*>(sqlite3_column_text(info.statement, 1));
            present.push_back(name ? name : "");
        }
        std::vector<Ref<NSAttributeDescription>> ranged;
        std::string select = "SELECT rowid";
        for (const auto& attribute : entity->attributes()) {
            if (isRanged(attribute) && containsName(present, attribute->name())) {
                ranged.push_back(attribute);
                select += ", " + quoted(attribute->name());
            }
        }
        if (ranged.empty())
            continue;
        std::optional<std::string> found;
        std::set<std::pair<int64_t, std::string>> nulls;
        db.eachRow(select + " FROM " + tableName(entity->name()), nullptr, "", [&](sqlite3_stmt* row) {
            for (size_t i = 0; i < ranged.size() && !found; ++i) {
                int type = sqlite3_column_type(row, int(i) + 1);
                if (type == SQLITE_NULL)
                    nulls.insert({ sqlite3_column_int64(row, 0), ranged[i]->name() });
                else if ((type == SQLITE_INTEGER || type == SQLITE_FLOAT)
                    && !ranged[i]->isWithinRange(sqlite3_column_double(row, int(i) + 1)))
                    found = entity->name() + "." + ranged[i]->name();
            }
        });
        if (found)
            return found;
        if (nulls.empty())
            continue;
        if (!bytes) {
            bytes.emplace(pagesContents(db));
            pageSize = StorePages::pageSize(*bytes).value_or(0);
        }
        for (const auto& [key, names] : rowsHoldingNaN(db.handle, *bytes, pageSize, entity)) {
            for (const auto& name : names) {
                if (nulls.count({ key, name }))
                    return entity->name() + "." + name;
            }
        }
    }
    return std::nullopt;
}

} // namespace StoreRecovery
