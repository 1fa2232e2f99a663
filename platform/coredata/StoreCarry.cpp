#include "coredata/StoreRecovery.h"

#include "coredata/NSAttributeDescription.h"
#include "coredata/NSEntityDescription.h"
#include "coredata/NSManagedObjectModel.h"
#include "coredata/NSRelationshipDescription.h"
#include "coredata/StoreDatabase.h"
#include "coredata/StoreFileBytes.h"
#include "coredata/StoreJournal.h"
#include "coredata/StoreLayout.h"
#include "coredata/StorePages.h"
#include "coredata/StoreRestore.h"
#include "coredata/StoreSQL.h"
#include "coredata/StoreSchemaCopy.h"
#include "coredata/StoreValueRanges.h"
#include "foundation/CommonDigest.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <unistd.h>
#include <utility>

// Carrying the rows of a damaged store over into the new store made in its place.

using StoreSQL::containsName;
using StoreSQL::createTable;
using StoreSQL::isStoreType;
using StoreSQL::kKeyColumn;
using StoreSQL::modelColumns;
using StoreSQL::quoted;
using StoreSQL::sameName;
using StoreSQL::tableName;
using StoreSQL::unquotedTableName;

namespace StoreRecovery {
namespace {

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

// What each column of the entity's table holds, the key first, for finding the table in the
// file's pages by its rows.
std::vector<StorePages::Column> pageColumns(const Ref<NSEntityDescription>& entity)
{
    std::vector<StorePages::Column> columns { StorePages::Column::Integer };
    for (const auto& attribute : entity->attributes()) {
        std::string type = StoreSQL::columnType(attribute->attributeType());
        columns.push_back(type == "INTEGER" ? StorePages::Column::Integer
                : type == "REAL"            ? StorePages::Column::Real
                : type == "TEXT"            ? StorePages::Column::Text
                                            : StorePages::Column::Any);
    }
    for (const auto& relationship : entity->relationships()) {
        if (!relationship->isToMany())
            columns.push_back(StorePages::Column::Integer);
    }
    return columns;
}

// A database in memory with the entity's table as the model lays it out, each column declaring its
// attribute's default (which a row saved before its column was added reads), holding `rows`, read
// from the damaged file's leaves: they are then read as the rows SQLite reads from the file are.
bool openLeafRows(NSPersistentStore::Database& scratch, const Ref<NSEntityDescription>& entity,
    const std::vector<StorePages::ScannedRow>& rows)
{
    if (sqlite3_open(":memory:", &scratch.handle) != SQLITE_OK
        || sqlite3_exec(
               scratch.handle, createTable(entity, {}, StoreSQL::Defaults::Declared).c_str(), nullptr, nullptr, nullptr)
            != SQLITE_OK)
        return false;
    std::vector<std::string> names { kKeyColumn };
    for (const auto& name : modelColumns(entity))
        names.push_back(name);
    for (const auto& row : rows) {
        std::string sql = "INSERT OR IGNORE INTO " + tableName(entity->name()) + " (" + quoted(kKeyColumn);
        std::string marks = "?";
        std::vector<const StorePages::StoredValue*> values;
        for (size_t i = 1; i < row.values.size() && i < names.size(); ++i) {
            if (!row.values[i])
                continue;
            sql += ", " + quoted(names[i]);
            marks += ", ?";
            values.push_back(&*row.values[i]);
        }
        NSPersistentStore::Database::Statement insert;
        if (sqlite3_prepare_v2(
                scratch.handle, (sql + ") VALUES (" + marks + ")").c_str(), -1, &insert.statement, nullptr)
            != SQLITE_OK)
            return false;
        sqlite3_bind_int64(insert.statement, 1, row.key);
        for (size_t i = 0; i < values.size(); ++i) {
            const auto& value = *values[i];
            int place = int(i) + 2;
            switch (value.kind) {
            case StorePages::StoredValue::Kind::Null:
                sqlite3_bind_null(insert.statement, place);
                break;
            case StorePages::StoredValue::Kind::Integer:
                sqlite3_bind_int64(insert.statement, place, value.integer);
                break;
            case StorePages::StoredValue::Kind::Real:
                sqlite3_bind_double(insert.statement, place, value.real);
                break;
            case StorePages::StoredValue::Kind::Text:
                sqlite3_bind_text(
                    insert.statement, place, value.bytes.data(), int(value.bytes.size()), SQLITE_TRANSIENT);
                break;
            case StorePages::StoredValue::Kind::Blob:
                sqlite3_bind_blob(
                    insert.statement, place, value.bytes.data(), int(value.bytes.size()), SQLITE_TRANSIENT);
                break;
            }
        }
        sqlite3_step(insert.statement);
    }
    return true;
}

// Whether any of `pages` is one of the table's in the database `db`.
bool holdsAnyOf(sqlite3* db, const std::string& table, const std::set<uint32_t>& pages)
{
    NSPersistentStore::Database::Statement find;
    if (sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name = ?1", -1, &find.statement, nullptr) != SQLITE_OK)
        return true;
    sqlite3_bind_text(find.statement, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(find.statement) == SQLITE_ROW) {
        if (pages.count(uint32_t(sqlite3_column_int64(find.statement, 0))))
            return true;
    }
    return false;
}

CarriedRows carryRows(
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
    // The file's data, read a page at a time (past it, a file a rollback left long runs on in
    // zeros that hold no page), with the pages its journal gives back.
    Restored restored = restore(kept);
    FileBytes& bytes = restored.bytes;
    StoreJournal::Rollback& rollback = restored.rollback;
    NSPersistentStore::Database from;
    from.path = kept;
    // The file itself, unless its header must be mended or a journal rolled back: then a copy.
    bool opened = mendHeader(bytes) || !rollback.pages.empty() || rollback.pagesBefore
        ? openScratch(from, bytes)
        : sqlite3_open_v2((uri + "?immutable=1").c_str(), &from.handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr)
            == SQLITE_OK;
    if (!opened)
        return {};
    // A record's checksum samples its page, not its number, and one byte in 200 of the page: a
    // page put back in another's place, or with damage elsewhere, may leave a table's rows on
    // another's page or a tree that no longer holds. The pages the records truly came from are
    // then not known: each may still hold what the save wrote.
    if (!rollback.pages.empty() && !holdsTogether(from.handle, bytes))
        rollback.doubtful = rollback.unknown = true;
    // Tables whose definitions still parse are read even when another's does not.
    sqlite3_exec(from.handle, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
    // Each table is read from `source`: the file as SQLite finds it, or a scratch copy of it.
    sqlite3* source = from.handle;
    auto prepare = [&](NSPersistentStore::Database::Statement& statement, const std::string& sql) {
        return sqlite3_prepare_v2(source, sql.c_str(), -1, &statement.statement, nullptr) == SQLITE_OK;
    };
    // A table whose schema entry is damaged otherwise (SQLite finds no entry for it, or one whose
    // root page is not the table's, or cannot read the schema at all) is read from a copy whose
    // schema is written anew from the tables found in the file's pages.
    std::vector<StorePages::WantedTable> wanted;
    for (const auto& entity : model->entities()) {
        std::vector<std::string> names { kKeyColumn };
        for (const auto& name : modelColumns(entity))
            names.push_back(name);
        wanted.push_back({ unquotedTableName(entity->name()), pageColumns(entity), names });
        for (auto& [places, added] : StoreLayout::knownOrders(model, entity))
            wanted.back().layouts.emplace_back(std::move(places), added);
    }
    for (const auto& [name, sql] : kStoreTables)
        wanted.push_back({ name, {} });
    // The page size the file's pages are read at, worked out once: each working-out reads the
    // whole file at every page size.
    const size_t pageSize = StorePages::pageSize(bytes).value_or(0);
    std::map<std::string, std::vector<size_t>> orders;
    auto roots = StorePages::findRoots(bytes, pageSize, wanted, &orders);
    // A table whose definition was damaged (so that it no longer parses, and SQLite does not know
    // the table, or so that a column has another name or swallowed the next) is read from a copy
    // with its definition written again, its rows being intact. A table whose rows hold its
    // columns in another order than the model's (migrated from an older layout) is not: the
    // model's definition would read them from each other's places. The copy whose schema is
    // written anew gives it its columns in its rows' order.
    std::vector<Ref<NSEntityDescription>> damaged;
    for (const auto& entity : model->entities()) {
        if (!orders.count(unquotedTableName(entity->name())) && damagedDefinition(from.handle, entity))
            damaged.push_back(entity);
    }
    if (!damaged.empty()) {
        NSPersistentStore::Database scratch;
        if (rewriteDefinitions(scratch, bytes, damaged))
            std::swap(from.handle, scratch.handle);
        source = from.handle;
    }
    // The rows on leaves whose header or pointers are damaged, which SQLite cannot read.
    // Where the journal could not give every page back, the leaves the save wrote may be reached
    // by no interior page put back or found: every leaf no table holds is read too.
    auto leafRows = StorePages::leafRows(bytes, pageSize, wanted, roots, orders,
        rollback.doubtful ? StorePages::Unowned::All : StorePages::Unowned::Damaged);
    // SQLite reads the file at the page size its header gives: when its pages parse at another,
    // a table it finds at the right page number is read from the wrong place.
    bool samePageSize = false;
    {
        NSPersistentStore::Database::Statement size;
        samePageSize = pageSize
            && sqlite3_prepare_v2(from.handle, "PRAGMA page_size", -1, &size.statement, nullptr) == SQLITE_OK
            && sqlite3_step(size.statement) == SQLITE_ROW
            && sqlite3_column_int64(size.statement, 0) == int64_t(pageSize);
    }
    NSPersistentStore::Database rebuilt;
    std::optional<bool> rebuiltOpen;
    auto sourceOf = [&](const std::string& table) {
        auto root = roots.find(table);
        // A table whose rows hold its columns in another order than the model's is read as its
        // rows lay them out, unless SQLite reads its definition so.
        auto order = orders.find(table);
        auto entity = std::find_if(model->entities().begin(), model->entities().end(),
            [&](const auto& entity) { return unquotedTableName(entity->name()) == table; });
        const bool laidOut = order == orders.end() || entity == model->entities().end()
            || StoreLayout::readsAsLaidOut(from, model, *entity, order->second);
        if (root == roots.end()
            || (samePageSize && laidOut && listedTable(from.handle, table).first == int64_t(root->second)
                && knowsTable(from.handle, table)))
            return from.handle;
        if (!rebuiltOpen)
            rebuiltOpen = rebuildSchema(rebuilt, bytes, pageSize, roots, orders, model, from.handle);
        return *rebuiltOpen ? rebuilt.handle : from.handle;
    };

    // The file as found, where the journal could not give every page back, or the file it
    // restored does not hold together.
    NSPersistentStore::Database asFound;
    if (!rollback.pages.empty() && rollback.doubtful
        && sqlite3_open_v2(
               (uri + "?immutable=1").c_str(), &asFound.handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr)
            == SQLITE_OK)
        sqlite3_exec(asFound.handle, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);

    // The store's record of the layout the file was last given, where it reads.
    std::optional<StoreLayout::RecordedColumns> recorded;
    source = sourceOf("vx_metadata");
    {
        NSPersistentStore::Database::Statement read;
        if (prepare(read, "SELECT value FROM vx_metadata WHERE key = 'schema'")
            && sqlite3_step(read.statement) == SQLITE_ROW) {
            auto text = reinterpret_cast<const char*>(sqlite3_column_text(read.statement, 0));
            recorded = StoreLayout::recordedColumns(text ? text : "");
        }
    }

    if (!into.exec("BEGIN IMMEDIATE", nullptr, "Carrying rows over"))
        return {};
    size_t carried = 0, leftOut = 0, outOfRange = 0;
    std::vector<std::string> incomplete;
    for (const auto& entity : model->entities()) {
        source = sourceOf(unquotedTableName(entity->name()));
        auto scanned = leafRows.find(unquotedTableName(entity->name()));
        const bool anyScanned = scanned != leafRows.end() && !scanned->second.empty();
        bool tableFound = true;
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
            if (present.empty()) {
                // A file laid out before the entity was added has no table for it: its schema
                // lists none, and the store's record of its layout, which must read, no entity.
                // Any other table the file cannot give back had rows that may be in it.
                NSPersistentStore::Database::Statement listed;
                bool never = recorded && !recorded->count(entity->name())
                    && prepare(listed, "SELECT 1 FROM sqlite_schema WHERE name = ?1 COLLATE NOCASE");
                if (never) {
                    sqlite3_bind_text(
                        listed.statement, 1, unquotedTableName(entity->name()).c_str(), -1, SQLITE_TRANSIENT);
                    never = sqlite3_step(listed.statement) == SQLITE_DONE;
                }
                if (!never)
                    incomplete.push_back(entity->name());
                if (!anyScanned)
                    continue;
                // Its rows found on damaged leaves alone are read in the model's columns.
                tableFound = false;
                for (const auto& name : modelColumns(entity))
                    columns.push_back({ name, name });
            }
            // A column whose name was damaged is read under that name.
            std::vector<std::string> wanted = modelColumns(entity);
            std::vector<std::string> stray, missing;
            for (const auto& name : present) {
                if (!sameName(name, kKeyColumn) && !containsName(wanted, name))
                    stray.push_back(name);
            }
            for (const auto& name : wanted) {
                if (containsName(present, name))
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
                incomplete.push_back(entity->name());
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
        std::string insert = "INSERT OR IGNORE INTO " + tableName(entity->name()) + " (" + quoted(kKeyColumn);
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
        // Each row by the digest of its values, so that no more than that is held for it.
        using Signature = std::array<unsigned char, CC_SHA1_DIGEST_LENGTH>;
        std::map<int64_t, std::vector<Signature>> seen;
        std::set<int64_t> leftOutKeys, outOfRangeKeys;
        // The attribute of each column read whose numbers have a range.
        std::vector<Ref<NSAttributeDescription>> ranged;
        for (const auto& column : columns) {
            auto attribute = entity->attributeNamed(column.second);
            ranged.push_back(isRanged(attribute) ? attribute : nullptr);
        }
        // The rows whose records hold a NaN for a ranged attribute, which SQLite reads as null:
        // those of the table's tree, their columns as the file names them, and those of its
        // damaged leaves, in the model's columns.
        std::map<int64_t, std::set<std::string>> holdingNaN;
        if (tableFound) {
            for (auto& [key, names] : rowsHoldingNaN(source, bytes, pageSize, entity)) {
                for (const auto& column : columns) {
                    if (std::any_of(names.begin(), names.end(),
                            [&](const std::string& name) { return sameName(name, column.first); }))
                        holdingNaN[key].insert(column.second);
                }
            }
        }
        if (anyScanned) {
            std::vector<std::string> names { kKeyColumn };
            for (const auto& name : modelColumns(entity))
                names.push_back(name);
            for (const auto& row : scanned->second) {
                for (size_t i = 0; i < row.values.size() && i < names.size(); ++i) {
                    const auto& value = row.values[i];
                    if (value && value->kind == StorePages::StoredValue::Kind::Real && std::isnan(value->real)
                        && isRanged(entity->attributeNamed(names[i])))
                        holdingNaN[row.key].insert(names[i]);
                }
            }
        }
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
        // With `Rows::New`, a row under a key already read is not read again: rows read from the
        // file's leaves are those SQLite could not read.
        enum class Rows { All, New };
        auto copy = [&](const std::string& sql, std::optional<int64_t> key, Rows rows = Rows::All) {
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
                if (rows == Rows::New && seen.count(sqlite3_column_int64(read.statement, 0)))
                    continue;
                // A number outside its attribute's range, a NaN among them (which reads as null),
                // was never saved: the row's bytes are damaged, and it is left out rather than
                // shown as it reads.
                auto nan = holdingNaN.find(sqlite3_column_int64(read.statement, 0));
                bool inRange = true;
                for (size_t i = 0; i < ranged.size() && inRange; ++i) {
                    int type = sqlite3_column_type(read.statement, int(i) + 1);
                    inRange = !ranged[i]
                        || (type == SQLITE_NULL ? nan == holdingNaN.end() || !nan->second.count(columns[i].second)
                                                : (type != SQLITE_INTEGER && type != SQLITE_FLOAT)
                                    || ranged[i]->isWithinRange(sqlite3_column_double(read.statement, int(i) + 1)));
                }
                if (!inRange) {
                    if (outOfRangeKeys.insert(sqlite3_column_int64(read.statement, 0)).second)
                        ++outOfRange;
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
                Signature digest;
                CC_SHA1(signature.data(), uint32_t(signature.size()), digest.data());
                auto& under = seen[sqlite3_column_int64(read.statement, 0)];
                if (std::find(under.begin(), under.end(), digest) != under.end())
                    continue;
                under.push_back(digest);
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
        if (tableFound && !copy(select + " ORDER BY " + key, std::nullopt)) {
            incomplete.push_back(entity->name());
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
        if (anyScanned) {
            NSPersistentStore::Database found;
            std::string selectFound = "SELECT rowid";
            for (const auto& column : columns)
                selectFound += ", " + quoted(column.second);
            selectFound += " FROM " + tableName(entity->name()) + " ORDER BY rowid";
            const size_t before = carried;
            sqlite3* read = source;
            if (openLeafRows(found, entity, scanned->second)) {
                source = found.handle;
                copy(selectFound, std::nullopt, Rows::New);
            }
            source = read;
            // Rows read from a damaged leaf: others of its rows may not have been.
            if (carried > before && std::find(incomplete.begin(), incomplete.end(), entity->name()) == incomplete.end())
                incomplete.push_back(entity->name());
        }
        // Where the journal could not give every page back, pages it did not may be the save's,
        // leading to rows the pages put back no longer reach (the save's half of a split page),
        // and where a page it gave back cut rows off the table's tree, they may be only in the
        // file as found: its rows are read too, under keys not read otherwise, and the entity
        // told of as possibly not as saved.
        if (asFound.handle && tableFound && rollback.doubtful) {
            const size_t before = carried;
            sqlite3* read = source;
            source = asFound.handle;
            copy(select + " ORDER BY rowid", std::nullopt, Rows::New);
            source = read;
            if (carried > before && !containsName(incomplete, entity->name()))
                incomplete.push_back(entity->name());
        }
        // A row left out for a value outside its range was one of the entity's.
        if (std::any_of(outOfRangeKeys.begin(), outOfRangeKeys.end(), [&](int64_t key) { return !seen.count(key); })
            && std::find(incomplete.begin(), incomplete.end(), entity->name()) == incomplete.end())
            incomplete.push_back(entity->name());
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
                    + quoted(relationship->name()) + " NOT IN (SELECT " + quoted(kKeyColumn) + " FROM "
                    + tableName(relationship->destinationEntityName()) + ")",
                nullptr, "Carrying rows over");
        }
    }
    // Keys are never given twice: the sequence goes on from the damaged file's where it reads.
    source = sourceOf("vx_sequence");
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
                "INSERT OR REPLACE INTO vx_sequence (entity, last) SELECT ?1, max(?2, ifnull(max(" + quoted(kKeyColumn)
                    + "), 0)) FROM " + tableName(entity->name()),
                nullptr, "Carrying rows over")) {
            sqlite3_bind_text(write.statement, 1, entity->name().c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(write.statement, 2, last);
            into.step(write, nullptr, "Carrying rows over");
        }
    }
    // The store's own metadata (the caller's entries among it) comes along where it reads.
    source = sourceOf("vx_metadata");
    {
        NSPersistentStore::Database::Statement read;
        if (prepare(read, "SELECT value FROM vx_metadata WHERE key = 'metadata'")
            && sqlite3_step(read.statement) == SQLITE_ROW) {
            auto text = reinterpret_cast<const char*>(sqlite3_column_text(read.statement, 0));
            into.setMetadata("metadata", text ? text : "", nullptr);
        }
    }
    for (const auto& entity : model->entities()) {
        const std::string table = unquotedTableName(entity->name());
        if (containsName(incomplete, entity->name()))
            continue;
        if (rollback.doubtful && (rollback.unknown || holdsAnyOf(sourceOf(table), table, rollback.doubtfulPages)))
            incomplete.push_back(entity->name());
    }
    if (!into.exec("COMMIT", nullptr, "Carrying rows over")) {
        sqlite3_exec(into.handle, "ROLLBACK", nullptr, nullptr, nullptr);
        return {};
    }
    return { carried, leftOut, outOfRange, incomplete };
}

} // namespace

CarriedRows carryOver(
    NSPersistentStore::Database& into, const std::string& kept, const Ref<NSManagedObjectModel>& model)
{
    // Damage can make anything of the file's bytes. Whatever fails in reading them, the new
    // store opens, with nothing carried, and every entity's rows are told of as left in the file.
    try {
        return carryRows(into, kept, model);
    } catch (const std::exception&) {
        if (into.handle && !sqlite3_get_autocommit(into.handle))
            sqlite3_exec(into.handle, "ROLLBACK", nullptr, nullptr, nullptr);
        CarriedRows none;
        for (const auto& entity : model->entities())
            none.incomplete.push_back(entity->name());
        return none;
    }
}

} // namespace StoreRecovery
