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

// Where the rows of a damaged file are read from, each step of the carrying over adding to it:
// the file with the pages its journal gives back (a scratch copy where pages were put back or its
// header mended, with damaged definitions written again), a copy whose schema is written anew
// from the tables found in its pages, and the file as found where the journal could not give
// every page back or the file it restored does not hold together.
struct Sources {
    // The damaged file `kept`, restored as its journal gives its pages back.
    Sources(const Ref<NSManagedObjectModel>& model, const std::string& kept)
        : model(model)
        , restored(restore(kept))
    {
    }

    Ref<NSManagedObjectModel> model;
    Restored restored;
    std::string uri; // the kept file's, for SQLite
    NSPersistentStore::Database from;
    NSPersistentStore::Database rebuilt;
    std::optional<bool> rebuiltOpen;
    NSPersistentStore::Database asFound;
    // What finding the tables in the file's pages gave: the page size they are read at, the
    // tables wanted, the roots found, the columns' orders where they are not the model's, and
    // the rows of damaged leaves.
    size_t pageSize { 0 };
    std::vector<StorePages::WantedTable> wanted;
    std::map<std::string, uint32_t> roots;
    std::map<std::string, std::vector<size_t>> orders;
    std::map<std::string, std::vector<StorePages::ScannedRow>> leafRows;
    // Whether SQLite reads the file at the page size its pages parse at.
    bool samePageSize { false };

    FileBytes& bytes() { return restored.bytes; }
    StoreJournal::Rollback& rollback() { return restored.rollback; }

    // The database the table is read from: the file as SQLite finds it (restored), unless SQLite
    // finds it elsewhere than its root found in the pages, or reads it from the wrong place; then
    // the copy whose schema is written anew.
    sqlite3* of(const std::string& table)
    {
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
            rebuiltOpen = rebuildSchema(rebuilt, bytes(), pageSize, roots, orders, model, from.handle);
        return *rebuiltOpen ? rebuilt.handle : from.handle;
    }
};

bool prepareIn(sqlite3* db, NSPersistentStore::Database::Statement& statement, const std::string& sql)
{
    return sqlite3_prepare_v2(db, sql.c_str(), -1, &statement.statement, nullptr) == SQLITE_OK;
}

// The file's URI for SQLite, its reserved characters escaped.
std::string uriOf(const std::string& path)
{
    std::string uri = "file:";
    for (char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", unsigned(static_cast<unsigned char>(c)));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    return uri;
}

// Opens the damaged file `kept` as restored (its data read a page at a time: past it, a file a
// rollback left long runs on in zeros that hold no page), and checks that it holds together;
// answers whether it opened.
bool openRestored(Sources& sources, const std::string& kept)
{
    sources.uri = uriOf(kept);
    FileBytes& bytes = sources.bytes();
    StoreJournal::Rollback& rollback = sources.rollback();
    sources.from.path = kept;
    // The file itself, unless its header must be mended or a journal rolled back: then a copy.
    bool opened = mendHeader(bytes) || !rollback.pages.empty() || rollback.pagesBefore
        ? openScratch(sources.from, bytes)
        : sqlite3_open_v2((sources.uri + "?immutable=1").c_str(), &sources.from.handle,
              SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr)
            == SQLITE_OK;
    if (!opened)
        return false;
    // A record's checksum samples its page, not its number, and one byte in 200 of the page: a
    // page put back in another's place, or with damage elsewhere, may leave a table's rows on
    // another's page or a tree that no longer holds. The pages the records truly came from are
    // then not known: each may still hold what the save wrote.
    if (!rollback.pages.empty() && !holdsTogether(sources.from.handle, bytes))
        rollback.doubtful = rollback.unknown = true;
    // Tables whose definitions still parse are read even when another's does not.
    sqlite3_exec(sources.from.handle, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
    // The file as found, where the journal could not give every page back, or the file it
    // restored does not hold together.
    if (!rollback.pages.empty() && rollback.doubtful
        && sqlite3_open_v2((sources.uri + "?immutable=1").c_str(), &sources.asFound.handle,
               SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr)
            == SQLITE_OK)
        sqlite3_exec(sources.asFound.handle, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
    return true;
}

// Finds the model's tables and the store's own in the file's pages: their roots, the order of a
// migrated table's columns, the rows of damaged leaves; a damaged definition is written again.
void findTables(Sources& sources)
{
    const auto& model = sources.model;
    FileBytes& bytes = sources.bytes();
    // A table whose schema entry is damaged otherwise (SQLite finds no entry for it, or one whose
    // root page is not the table's, or cannot read the schema at all) is read from a copy whose
    // schema is written anew from the tables found in the file's pages.
    auto& wanted = sources.wanted;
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
    sources.pageSize = StorePages::pageSize(bytes).value_or(0);
    sources.roots = StorePages::findRoots(bytes, sources.pageSize, wanted, &sources.orders);
    // A table whose definition was damaged (so that it no longer parses, and SQLite does not know
    // the table, or so that a column has another name or swallowed the next) is read from a copy
    // with its definition written again, its rows being intact. A table whose rows hold its
    // columns in another order than the model's (migrated from an older layout) is not: the
    // model's definition would read them from each other's places. The copy whose schema is
    // written anew gives it its columns in its rows' order.
    std::vector<Ref<NSEntityDescription>> damaged;
    for (const auto& entity : model->entities()) {
        if (!sources.orders.count(unquotedTableName(entity->name())) && damagedDefinition(sources.from.handle, entity))
            damaged.push_back(entity);
    }
    if (!damaged.empty()) {
        NSPersistentStore::Database scratch;
        if (rewriteDefinitions(scratch, bytes, damaged))
            std::swap(sources.from.handle, scratch.handle);
    }
    // The rows on leaves whose header or pointers are damaged, which SQLite cannot read.
    // Where the journal could not give every page back, the leaves the save wrote may be reached
    // by no interior page put back or found: every leaf no table holds is read too.
    sources.leafRows = StorePages::leafRows(bytes, sources.pageSize, wanted, sources.roots, sources.orders,
        sources.rollback().doubtful ? StorePages::Unowned::All : StorePages::Unowned::Damaged);
    // SQLite reads the file at the page size its header gives: when its pages parse at another,
    // a table it finds at the right page number is read from the wrong place.
    NSPersistentStore::Database::Statement size;
    sources.samePageSize = sources.pageSize && prepareIn(sources.from.handle, size, "PRAGMA page_size")
        && sqlite3_step(size.statement) == SQLITE_ROW
        && sqlite3_column_int64(size.statement, 0) == int64_t(sources.pageSize);
}

// The store's record of the layout the file was last given, where it reads.
std::optional<StoreLayout::RecordedColumns> recordedLayout(Sources& sources)
{
    NSPersistentStore::Database::Statement read;
    if (!prepareIn(sources.of("vx_metadata"), read, "SELECT value FROM vx_metadata WHERE key = 'schema'")
        || sqlite3_step(read.statement) != SQLITE_ROW)
        return std::nullopt;
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(read.statement, 0));
    return StoreLayout::recordedColumns(text ? text : "");
}

// The columns of an entity's table that are carried: (read from, written to).
struct CarriedColumns {
    std::vector<std::pair<std::string, std::string>> columns;
    // Whether SQLite finds the table; when not, its rows found on damaged leaves alone are read,
    // in the model's columns.
    bool tableFound { true };
    // Whether rows of the entity may not be read: a table the file cannot give back, or columns
    // whose values SQLite reads from another's place.
    bool incomplete { false };
    // Whether nothing of the table is read at all.
    bool none { false };
};

// The columns of the entity's table in `db` whose values are carried. A column whose name was
// damaged is read under that name; columns SQLite would read from another's place are not.
CarriedColumns columnsToCarry(sqlite3* db, const Ref<NSEntityDescription>& entity,
    const std::optional<StoreLayout::RecordedColumns>& recorded, bool anyScanned)
{
    CarriedColumns carried;
    auto& columns = carried.columns;
    NSPersistentStore::Database::Statement info;
    if (!prepareIn(db, info, "PRAGMA table_info(" + tableName(entity->name()) + ")")) {
        carried.none = true;
        return carried;
    }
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
            && prepareIn(db, listed, "SELECT 1 FROM sqlite_schema WHERE name = ?1 COLLATE NOCASE");
        if (never) {
            sqlite3_bind_text(listed.statement, 1, unquotedTableName(entity->name()).c_str(), -1, SQLITE_TRANSIENT);
            never = sqlite3_step(listed.statement) == SQLITE_DONE;
        }
        carried.incomplete = !never;
        if (!anyScanned) {
            carried.none = true;
            return carried;
        }
        // Its rows found on damaged leaves alone are read in the model's columns.
        carried.tableFound = false;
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
        carried.incomplete = true;
        auto place = [&](const std::string& name) {
            return size_t(std::find_if(present.begin(), present.end(), [&](const std::string& p) {
                return sameName(p, name);
            }) - present.begin());
        };
        columns.erase(std::remove_if(columns.begin(), columns.end(),
                          [&](const auto& column) { return place(column.first) > *swallower; }),
            columns.end());
    }
    return carried;
}

// What carrying one entity's rows over gave.
struct EntityCarried {
    size_t carried { 0 };
    size_t leftOut { 0 };
    size_t outOfRange { 0 };
    bool incomplete { false };
};

// The rows whose records hold a NaN for a ranged attribute, which SQLite reads as null, by key,
// with the model's columns that hold it: those of the table's tree in `source` (their columns
// as the file names them, `columns`), and those of its damaged leaves (`scanned`).
std::map<int64_t, std::set<std::string>> rowsWithNaN(Sources& sources, sqlite3* source,
    const Ref<NSEntityDescription>& entity, const CarriedColumns& found,
    const std::vector<StorePages::ScannedRow>* scanned)
{
    std::map<int64_t, std::set<std::string>> holdingNaN;
    if (found.tableFound) {
        for (auto& [key, names] : rowsHoldingNaN(source, sources.bytes(), sources.pageSize, entity)) {
            for (const auto& column : found.columns) {
                if (std::any_of(names.begin(), names.end(),
                        [&](const std::string& name) { return sameName(name, column.first); }))
                    holdingNaN[key].insert(column.second);
            }
        }
    }
    if (scanned) {
        std::vector<std::string> names { kKeyColumn };
        for (const auto& name : modelColumns(entity))
            names.push_back(name);
        for (const auto& row : *scanned) {
            for (size_t i = 0; i < row.values.size() && i < names.size(); ++i) {
                const auto& value = row.values[i];
                if (value && value->kind == StorePages::StoredValue::Kind::Real && std::isnan(value->real)
                    && isRanged(entity->attributeNamed(names[i])))
                    holdingNaN[row.key].insert(names[i]);
            }
        }
    }
    return holdingNaN;
}

// Copies one entity's rows into the new store, from each source it is given in turn: each row
// under its key, a row read again by another scan skipped, a different row under a key already
// taken (damage can make two) carried under a new key once the scans are done, so neither is
// lost. A row without a key or any value, or with a number outside its attribute's range, is left
// out and counted.
class RowCopier {
public:
    // With `Rows::New`, a row under a key already read is not read again.
    enum class Rows { All, New };

    RowCopier(const Ref<NSEntityDescription>& entity, const CarriedColumns& found,
        std::map<int64_t, std::set<std::string>> holdingNaN, EntityCarried& result)
        : m_columns(found.columns)
        , m_holdingNaN(std::move(holdingNaN))
        , m_result(result)
    {
        // The attribute of each column read whose numbers have a range.
        for (const auto& column : m_columns) {
            auto attribute = entity->attributeNamed(column.second);
            m_ranged.push_back(isRanged(attribute) ? attribute : nullptr);
        }
    }

    // Prepares the insert into the entity's table in `into`; false when it cannot be.
    bool prepare(NSPersistentStore::Database& into, const Ref<NSEntityDescription>& entity)
    {
        std::string insert = "INSERT OR IGNORE INTO " + tableName(entity->name()) + " (" + quoted(kKeyColumn);
        std::string marks = "?";
        for (const auto& column : m_columns) {
            insert += ", " + quoted(column.second);
            marks += ", ?";
        }
        return into.prepare(m_write, insert + ") VALUES (" + marks + ")", nullptr, "Carrying rows over");
    }

    // Reads rows from `db` with `sql` (the key first, then the columns) until the end or the first
    // page that cannot be read; answers whether it reached the end.
    bool copy(sqlite3* db, const std::string& sql, std::optional<int64_t> key = std::nullopt, Rows rows = Rows::All)
    {
        NSPersistentStore::Database::Statement read;
        if (!prepareIn(db, read, sql))
            return false;
        if (key)
            sqlite3_bind_int64(read.statement, 1, *key);
        int rc;
        while ((rc = sqlite3_step(read.statement)) == SQLITE_ROW)
            take(read.statement, rows);
        return rc == SQLITE_DONE;
    }

    // The keys read so far, in order.
    const std::map<int64_t, std::vector<std::array<unsigned char, CC_SHA1_DIGEST_LENGTH>>>& seen() const
    {
        return m_seen;
    }

    // Whether a row left out for a value outside its range was one no other read gave.
    bool leftOutOutOfRange() const
    {
        return std::any_of(
            m_outOfRangeKeys.begin(), m_outOfRangeKeys.end(), [&](int64_t key) { return !m_seen.count(key); });
    }

    // Carries the rows found under keys already taken, under new keys past the last.
    void carryDisplaced()
    {
        int64_t next = m_seen.empty() ? 0 : m_seen.rbegin()->first;
        for (const auto& row : m_displaced) {
            std::vector<sqlite3_value*> values;
            for (const auto& value : row)
                values.push_back(value.get());
            put(values.data(), ++next);
        }
        m_displaced.clear();
    }

private:
    using Signature = std::array<unsigned char, CC_SHA1_DIGEST_LENGTH>;

    void take(sqlite3_stmt* read, Rows rows)
    {
        const auto& columns = m_columns;
        bool anyValue = columns.empty();
        for (int i = 1; i <= int(columns.size()) && !anyValue; ++i)
            anyValue = sqlite3_column_type(read, i) != SQLITE_NULL;
        const int64_t key = sqlite3_column_int64(read, 0);
        if (sqlite3_column_type(read, 0) != SQLITE_INTEGER || key < 1 || !anyValue) {
            // Counted once, however many scans read it.
            if (m_leftOutKeys.insert(key).second)
                ++m_result.leftOut;
            return;
        }
        if (rows == Rows::New && m_seen.count(key))
            return;
        // A number outside its attribute's range, a NaN among them (which reads as null),
        // was never saved: the row's bytes are damaged, and it is left out rather than
        // shown as it reads.
        auto nan = m_holdingNaN.find(key);
        bool inRange = true;
        for (size_t i = 0; i < m_ranged.size() && inRange; ++i) {
            int type = sqlite3_column_type(read, int(i) + 1);
            inRange = !m_ranged[i]
                || (type == SQLITE_NULL ? nan == m_holdingNaN.end() || !nan->second.count(columns[i].second)
                                        : (type != SQLITE_INTEGER && type != SQLITE_FLOAT)
                            || m_ranged[i]->isWithinRange(sqlite3_column_double(read, int(i) + 1)));
        }
        if (!inRange) {
            if (m_outOfRangeKeys.insert(key).second)
                ++m_result.outOfRange;
            return;
        }
        // Each row by the digest of its values, so that no more than that is held for it.
        std::vector<sqlite3_value*> values;
        std::string signature;
        for (int i = 0; i <= int(columns.size()); ++i) {
            values.push_back(sqlite3_column_value(read, i));
            if (i == 0)
                continue;
            int type = sqlite3_column_type(read, i);
            auto bytes = static_cast<const char*>(sqlite3_column_blob(read, i));
            signature += char(type);
            signature += std::to_string(sqlite3_column_bytes(read, i)) + ":";
            if (bytes)
                signature.append(bytes, size_t(sqlite3_column_bytes(read, i)));
        }
        Signature digest;
        CC_SHA1(signature.data(), uint32_t(signature.size()), digest.data());
        auto& under = m_seen[key];
        if (std::find(under.begin(), under.end(), digest) != under.end())
            return;
        under.push_back(digest);
        if (under.size() == 1) {
            put(values.data(), std::nullopt);
            return;
        }
        auto& row = m_displaced.emplace_back();
        for (auto* value : values)
            row.emplace_back(sqlite3_value_dup(value), sqlite3_value_free);
    }

    void put(sqlite3_value* const* values, std::optional<int64_t> newKey)
    {
        sqlite3_reset(m_write.statement);
        for (int i = 0; i <= int(m_columns.size()); ++i)
            sqlite3_bind_value(m_write.statement, i + 1, values[i]);
        if (newKey)
            sqlite3_bind_int64(m_write.statement, 1, *newKey);
        if (sqlite3_step(m_write.statement) == SQLITE_DONE)
            ++m_result.carried;
    }

    const std::vector<std::pair<std::string, std::string>>& m_columns;
    std::map<int64_t, std::set<std::string>> m_holdingNaN;
    EntityCarried& m_result;
    std::vector<Ref<NSAttributeDescription>> m_ranged;
    NSPersistentStore::Database::Statement m_write;
    std::map<int64_t, std::vector<Signature>> m_seen;
    std::set<int64_t> m_leftOutKeys, m_outOfRangeKeys;
    std::vector<std::vector<std::unique_ptr<sqlite3_value, void (*)(sqlite3_value*)>>> m_displaced;
};

// Carries the rows of the entity's table into `into`: those SQLite reads from the file (past a
// page that does not read), those of its damaged leaves, and, where the journal could not give
// every page back, those of the file as found, each under its key unless a row under that key
// was read already.
EntityCarried carryEntity(NSPersistentStore::Database& into, Sources& sources, const Ref<NSEntityDescription>& entity,
    const std::optional<StoreLayout::RecordedColumns>& recorded)
{
    EntityCarried result;
    sqlite3* source = sources.of(unquotedTableName(entity->name()));
    auto scannedRows = sources.leafRows.find(unquotedTableName(entity->name()));
    const std::vector<StorePages::ScannedRow>* scanned
        = scannedRows != sources.leafRows.end() && !scannedRows->second.empty() ? &scannedRows->second : nullptr;
    const CarriedColumns found = columnsToCarry(source, entity, recorded, scanned);
    result.incomplete = found.incomplete;
    if (found.none)
        return result;
    RowCopier copier(entity, found, rowsWithNaN(sources, source, entity, found, scanned), result);
    if (!copier.prepare(into, entity))
        return result;
    // The key is read as the row's own id, which it is made as: a damaged definition can make
    // the key column an ordinary one, which reads nil.
    std::string select = "SELECT rowid";
    for (const auto& column : found.columns)
        select += ", " + quoted(column.first);
    select += " FROM " + tableName(entity->name());
    if (found.tableFound && !copier.copy(source, select + " ORDER BY rowid")) {
        result.incomplete = true;
        // A page that cannot be read ends a scan: read from the other end, then ask for each
        // key in between on its own, so rows on pages that read are all found.
        copier.copy(source, select + " ORDER BY rowid DESC");
        if (!copier.seen().empty()) {
            constexpr int64_t kMostProbes = 100000;
            int64_t low = copier.seen().begin()->first;
            int64_t high = copier.seen().rbegin()->first;
            for (int64_t probe = low + 1; probe < high && probe - low <= kMostProbes; ++probe) {
                if (!copier.seen().count(probe))
                    copier.copy(source, select + " WHERE rowid = ?1", probe);
            }
        }
    }
    if (scanned) {
        NSPersistentStore::Database leaves;
        std::string selectFound = "SELECT rowid";
        for (const auto& column : found.columns)
            selectFound += ", " + quoted(column.second);
        selectFound += " FROM " + tableName(entity->name()) + " ORDER BY rowid";
        const size_t before = result.carried;
        if (openLeafRows(leaves, entity, *scanned))
            copier.copy(leaves.handle, selectFound, std::nullopt, RowCopier::Rows::New);
        // Rows read from a damaged leaf: others of its rows may not have been.
        if (result.carried > before)
            result.incomplete = true;
    }
    // Where the journal could not give every page back, pages it did not may be the save's,
    // leading to rows the pages put back no longer reach (the save's half of a split page),
    // and where the file it restored does not hold together, they may be only in the file as
    // found: its rows are read too, under keys not read otherwise, and the entity told of as
    // possibly not as saved.
    if (sources.asFound.handle && found.tableFound && sources.rollback().doubtful) {
        const size_t before = result.carried;
        copier.copy(sources.asFound.handle, select + " ORDER BY rowid", std::nullopt, RowCopier::Rows::New);
        if (result.carried > before)
            result.incomplete = true;
    }
    // A row left out for a value outside its range was one of the entity's.
    if (copier.leftOutOutOfRange())
        result.incomplete = true;
    copier.carryDisplaced();
    return result;
}

// Clears each to-one whose destination was lost, and carries the keys' sequence and the store's
// own metadata over.
void carryKeysAndMetadata(NSPersistentStore::Database& into, Sources& sources)
{
    const auto& model = sources.model;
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
    sqlite3* sequence = sources.of("vx_sequence");
    for (const auto& entity : model->entities()) {
        int64_t last = 0;
        NSPersistentStore::Database::Statement read;
        if (prepareIn(sequence, read, "SELECT last FROM vx_sequence WHERE entity = ?1")) {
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
    NSPersistentStore::Database::Statement read;
    if (prepareIn(sources.of("vx_metadata"), read, "SELECT value FROM vx_metadata WHERE key = 'metadata'")
        && sqlite3_step(read.statement) == SQLITE_ROW) {
        auto text = reinterpret_cast<const char*>(sqlite3_column_text(read.statement, 0));
        into.setMetadata("metadata", text ? text : "", nullptr);
    }
}

// The entities, of those not yet told of (`incomplete`), whose rows may not be as saved because
// the journal could not give back every page the save may have written: every entity when the
// pages are not known, else those whose tables hold a page a record that did not check names.
std::vector<std::string> toldOfForTheJournal(Sources& sources, const std::vector<std::string>& incomplete)
{
    std::vector<std::string> told;
    const auto& rollback = sources.rollback();
    if (!rollback.doubtful)
        return told;
    for (const auto& entity : sources.model->entities()) {
        const std::string table = unquotedTableName(entity->name());
        if (!containsName(incomplete, entity->name())
            && (rollback.unknown || holdsAnyOf(sources.of(table), table, rollback.doubtfulPages)))
            told.push_back(entity->name());
    }
    return told;
}

// The steps of carrying a damaged file's rows over: restore it as its journal gives its pages back
// and check that it holds together, find its tables in its pages, carry each entity's rows, then
// the keys' sequence and the metadata, and tell of the entities whose rows may not all be there.
CarriedRows carryRows(
    NSPersistentStore::Database& into, const std::string& kept, const Ref<NSManagedObjectModel>& model)
{
    Sources sources(model, kept);
    if (!openRestored(sources, kept))
        return {};
    findTables(sources);
    const auto recorded = recordedLayout(sources);
    if (!into.exec("BEGIN IMMEDIATE", nullptr, "Carrying rows over"))
        return {};
    CarriedRows rows;
    for (const auto& entity : model->entities()) {
        const EntityCarried one = carryEntity(into, sources, entity, recorded);
        rows.carried += one.carried;
        rows.leftOut += one.leftOut;
        rows.outOfRange += one.outOfRange;
        if (one.incomplete)
            rows.incomplete.push_back(entity->name());
    }
    carryKeysAndMetadata(into, sources);
    for (auto& entity : toldOfForTheJournal(sources, rows.incomplete))
        rows.incomplete.push_back(std::move(entity));
    if (!into.exec("COMMIT", nullptr, "Carrying rows over")) {
        sqlite3_exec(into.handle, "ROLLBACK", nullptr, nullptr, nullptr);
        return {};
    }
    return rows;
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
