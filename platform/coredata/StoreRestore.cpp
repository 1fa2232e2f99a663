/*
 * Gives back the bytes of a store as they stood before an interrupted save, and judges whether a
 * file's tables still hold their own rows. The first half works on bytes alone, laying the
 * journal's pages over the file's. The second needs the same content twice, as an open database
 * and as raw pages: SQLite supplies the verdict on structure and the schema, then each table's
 * leaves are decoded here and every value that reads is tested against what its column can hold.
 */
#include "coredata/StoreRestore.h"

#include "coredata/StoreDatabase.h"
#include "coredata/StoreSQL.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace StoreRecovery {
namespace {

// What a column holds, as its declared type makes SQLite store its values.
enum class Holds { Key, Numbers, Texts, Anything };

// SQLite makes a row id alias only of a lone primary key declared exactly INTEGER. A key declared
// INT is an ordinary column, and falls through to Anything.
Holds holdsOf(std::string declared, bool key)
{
    for (char& c : declared)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (key && declared == "INTEGER")
        return Holds::Key; // the row id's alias: its record holds a null
    if (declared == "INTEGER" || declared == "REAL")
        return Holds::Numbers;
    if (declared == "TEXT")
        return Holds::Texts;
    return Holds::Anything;
}

bool fits(const StorePages::StoredValue& value, Holds holds)
{
    using Kind = StorePages::StoredValue::Kind;
    switch (holds) {
    case Holds::Key:
        return value.kind == Kind::Null;
    // Integers pass in a REAL column too, since SQLite stores a whole real such as 3.0 as the
    // integer 3 to save space.
    case Holds::Numbers:
        return value.kind == Kind::Null || value.kind == Kind::Integer || value.kind == Kind::Real;
    case Holds::Texts:
        return value.kind == Kind::Null || value.kind == Kind::Text;
    case Holds::Anything:
        break;
    }
    return true;
}

} // namespace

Restored restore(const std::string& kept)
{
    Restored restored { FileBytes(kept), {} };
    FileBytes& bytes = restored.bytes;
    auto& rollback = restored.rollback;
    // Shared, because the pages put back are read from the journal when they are asked for, which
    // can be after this function has returned.
    auto journal = std::make_shared<const FileBytes>(kept + "-journal");
    // Everything below depends on this result: which pages to lay over the file, and the length to
    // cut it to. With 10 pages before the save and pages of 4096 bytes, the file ends at 40960.
    rollback = StoreJournal::rollBack(bytes, *journal);
    if (!rollback.pages.empty())
        bytes.putBack(journal, rollback.pages, rollback.pageSize);
    // A journal that holds no header beside a file that runs past its header's page count was
    // cut: no page the save wrote can be put back.
    if (journal->size() < StoreJournal::kHeaderSize && ::access((kept + "-journal").c_str(), F_OK) == 0
        && StoreJournal::runsPastItsPageCount(bytes))
        rollback.doubtful = rollback.unknown = true;
    // Pages the journal could not give back may lead to those the save added.
    if (rollback.pagesBefore && !rollback.doubtful)
        bytes.cutTo(uint64_t(rollback.pagesBefore) * rollback.pageSize);
    return restored;
}

bool holdsTogether(sqlite3* db, const StorePages::Source& bytes)
{
    using Statement = NSPersistentStore::Database::Statement;
    {
        // One reported problem is enough to refuse the file, so the check stops at the first. It
        // runs before the tree walk because it covers the structure, which the walk does not
        // judge.
        Statement check;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &check.statement, nullptr) != SQLITE_OK
            || sqlite3_step(check.statement) != SQLITE_ROW)
            return false;
        auto verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.statement, 0));
        if (!verdict || std::string_view(verdict) != "ok")
            return false;
    }
    size_t pageSize = 0;
    {
        Statement size;
        if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &size.statement, nullptr) != SQLITE_OK
            || sqlite3_step(size.statement) != SQLITE_ROW)
            return false;
        pageSize = size_t(sqlite3_column_int64(size.statement, 0));
    }
    Statement tables;
    // A virtual table is listed with root page 0 and has no tree to walk.
    if (sqlite3_prepare_v2(db, "SELECT name, rootpage FROM sqlite_schema WHERE type = 'table' AND rootpage > 0", -1,
            &tables.statement, nullptr)
        != SQLITE_OK)
        return false;
    int rc;
    while ((rc = sqlite3_step(tables.statement)) == SQLITE_ROW) {
        auto name = reinterpret_cast<const char*>(sqlite3_column_text(tables.statement, 0));
        const auto root = uint32_t(sqlite3_column_int64(tables.statement, 1));
        std::vector<Holds> columns;
        {
            Statement info;
            if (!name
                || sqlite3_prepare_v2(
                       db, ("PRAGMA table_info(" + StoreSQL::quoted(name) + ")").c_str(), -1, &info.statement, nullptr)
                    != SQLITE_OK)
                return false;
            // The types are gathered before any is classed, because a key column's class depends
            // on how many key columns there are: with PRIMARY KEY (a, b), both INTEGER, neither is
            // the row id's alias and both hold numbers.
            std::vector<std::pair<std::string, int>> declared; // type, place in the primary key
            while (sqlite3_step(info.statement) == SQLITE_ROW) {
                auto type = reinterpret_cast<const char*>(sqlite3_column_text(info.statement, 2));
                declared.emplace_back(type ? type : "", sqlite3_column_int(info.statement, 5));
            }
            size_t keyColumns = 0;
            for (const auto& column : declared)
                keyColumns += column.second > 0 ? 1 : 0;
            for (const auto& [type, key] : declared)
                columns.push_back(holdsOf(type, key > 0 && keyColumns == 1));
        }
        bool rowsFit = true;
        // The walk cannot be stopped from the callback, so after the first misfit the flag makes
        // the remaining rows pass by unexamined.
        StorePages::treeRows(bytes, pageSize, root, [&](const StorePages::ScannedRow& row) {
            if (!rowsFit)
                return;
            // Fewer values than columns is normal, since rows saved before a column was added stay
            // short. Five values in a table of four columns mean another table's row.
            rowsFit = row.values.size() <= columns.size();
            for (size_t i = 0; rowsFit && i < row.values.size(); ++i)
                rowsFit = !row.values[i] || fits(*row.values[i], columns[i]);
        });
        if (!rowsFit)
            return false;
    }
    // The loop also ends on a read error, and then some tables were not checked, so only a listing
    // read to its end counts.
    return rc == SQLITE_DONE;
}

} // namespace StoreRecovery
