#pragma once

#include "coredata/CoreDataForward.h"
#include "coredata/NSPersistentStore.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// What the store does with a file SQLite finds damaged: it keeps the file, with its journal or
// log, under a name of its own, and carries the rows that can still be read into the new store
// made in its place. Used under the coordinator's lock.
namespace StoreRecovery {

// Keeps the store file `from` and its companions (SQLite's rollback journal, its write-ahead log
// and the log's index) under a name of their own beside the store at `path`, named after it and
// the file's contents so the same damage is kept once, as further names of the same files (or
// copies): `from` stays in place until a new store takes its place, so that a launch stopped
// before then finds it as it was. Answers the kept name of the store file, or nullopt when it
// could not be kept (then nothing was).
std::optional<std::string> setAside(const std::string& from, const std::string& path);
enum class Companions { AndFile, Only };
void removeWithCompanions(const std::string& path, Companions which = Companions::AndFile);

// Opening a store whose journal or log was left by a process that stopped plays them into the
// file, or deletes them when they do not read. In case the file then proves damaged, the files
// as they were found are copied first, so that it is they that are kept. Answers the copy's
// name, or an empty one when there is nothing such beside the store (the usual case: opening
// the file alone then writes nothing before it is found sound). A copy left whole by a launch
// stopped before it was done with it is the files as that launch found them: it is answered as
// it is, and the caller removes it once the store is sound or replaced.
std::string copyBeforeOpening(const std::string& path);

// Whether the rollback journal found beside the store (in the copy `asFound` that
// copyBeforeOpening made, beside the file as found) restores every page a stopped save wrote, as
// SQLite plays it: none, or one whose header reads (its magic, its sizes, the file's page size)
// and whose every counted page record is whole, of a page the save could have written
// (StoreJournal::mayRestore), listed once, with its checksum right, and the file it restores then
// holds together (holdsTogether: a record's checksum does not cover its page number, which damage
// can make another page's); pages recorded past the count (not yet synced when the save stopped,
// so never written to the file) must be as the file holds them. SQLite ends a rollback at the
// first record that does not read, and deletes a journal whose header does not, leaving the save
// half written in a file that reads as sound. Called before SQLite plays the journal.
bool journalRestoresWhole(const std::string& asFound);

// Where a file SQLite reads whole holds a number outside its attribute's range, a NaN among them
// (which SQLite reads as null, so that only the row's bytes show it): the entity and the
// attribute ("KESTBookmark.bookmarkLat") of the first found. No save writes such a value, so the
// bytes that hold it are damaged. `db` is the file, open; its rows must all read.
std::optional<std::string> valueOutsideItsRange(
    NSPersistentStore::Database& db, const Ref<NSManagedObjectModel>& model);

// Copies into the new store `into` the rows SQLite can still read from the damaged file `kept`,
// with their keys, so that relationships between them hold; a to-one whose destination row could
// not be read is cleared. The damaged file is read as it is, never written. A column whose name
// was damaged is read under that name; columns whose values SQLite would read from another's
// place are not carried. A row that cannot have been saved (a key below 1, which no save gives,
// or not one value) is what a damaged page makes of bytes that are not a row: it is left out,
// and counted. So is a row with a number outside its attribute's range (a latitude of -119, or a NaN). A table whose
// definition is the model's but for damage (so that it no longer parses, or a column has another name or swallowed the
// next) is read from a copy of the file, in memory, with the definition the model makes for it. A table SQLite cannot
// find through the file's schema, or finds at a root page that is not the table's (an entry damaged outside its text,
// the schema's pages cut off, the file's header damaged), is read from such a copy whose schema is written anew from
// the tables found in the file's pages (StorePages). Answers the rows carried over, those left out, and the entities of
// which rows may not have been read (their table not found, or a page of it unreadable).
struct CarriedRows {
    size_t carried { 0 };
    size_t leftOut { 0 };
    // Rows left out for a number outside its attribute's range, which no save gives: their
    // entities are among the incomplete.
    size_t outOfRange { 0 };
    std::vector<std::string> incomplete;
};
CarriedRows carryOver(
    NSPersistentStore::Database& into, const std::string& kept, const Ref<NSManagedObjectModel>& model);

} // namespace StoreRecovery
