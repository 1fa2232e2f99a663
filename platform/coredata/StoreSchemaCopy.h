#pragma once

#include "coredata/CoreDataForward.h"
#include "coredata/NSPersistentStore.h"
#include "coredata/StoreFileBytes.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

// The scratch copies of a damaged file the recovery reads tables from where SQLite cannot read
// them from the file itself: its header mended, a damaged definition written again, or the schema
// written anew from the tables found in its pages. The file itself is never written. Used under
// the coordinator's lock.
namespace StoreRecovery {

// The schema row that defines the entity's table in `db`, when its definition is not the one
// the model makes but is that but for damage.
std::optional<int64_t> damagedDefinition(sqlite3* db, const Ref<NSEntityDescription>& entity);

// Mends in the file `bytes` the header's fields whose damage hides pages or rows from SQLite,
// though they are whole: a page count lower than the file's length, which SQLite takes where it
// is valid for the file's version (it reads no page past the count), and space reserved at the
// end of each page, which the store's files never have (SQLite reads each page as holding less,
// and a row large enough for overflow pages as running on from the wrong place). Answers whether
// anything was mended.
bool mendHeader(FileBytes& bytes);

// Opens `scratch` on a writable copy of `bytes`, whose writes are held in memory and never reach
// the file.
bool openScratch(NSPersistentStore::Database& scratch, const FileBytes& bytes);

// A scratch copy of the damaged file `bytes` in which the damaged definitions of the tables of
// `entities` are written again as the model makes them. Answers whether any was written; the
// file itself is never written.
bool rewriteDefinitions(NSPersistentStore::Database& scratch, const FileBytes& bytes,
    const std::vector<Ref<NSEntityDescription>>& entities);

// The store's own tables, as the recovery reads them (their keys' uniqueness is not needed).
const std::pair<const char*, const char*> kStoreTables[] = {
    { "vx_metadata", "CREATE TABLE vx_metadata (key TEXT, value TEXT)" },
    { "vx_sequence", "CREATE TABLE vx_sequence (entity TEXT, last INTEGER)" },
};

// The root page and definition the schema SQLite reads from `db` gives the table `name`.
std::pair<std::optional<int64_t>, std::string> listedTable(sqlite3* db, const std::string& name);

// Whether SQLite reading `db` knows the table `name`: a damaged entry before it in the schema
// can end SQLite's reading of the schema, although the table's own entry reads.
bool knowsTable(sqlite3* db, const std::string& name);

// A scratch copy of the damaged file `bytes` whose schema is written anew from the
// tables found in its pages (`roots`, by table name): the model's with the definition `damaged`
// (the file as SQLite reads it) still gives, unless that is a damaged copy of the model's or
// missing, or the table's rows hold its columns in another order (`orders`, for one migrated from
// an older layout), then with the model's, its columns in the order of the rows; the store's own
// as the recovery reads them. For a file whose
// schema itself is damaged: its page header, a cell pointer, a record's header or serial types,
// a root page number, the file's header, or the schema's pages cut off.
bool rebuildSchema(NSPersistentStore::Database& scratch, const FileBytes& bytes, size_t pageSize,
    const std::map<std::string, uint32_t>& roots, const std::map<std::string, std::vector<size_t>>& orders,
    const Ref<NSManagedObjectModel>& model, sqlite3* damaged);

} // namespace StoreRecovery
