#pragma once

#include "coredata/StoreFileBytes.h"
#include "coredata/StoreJournal.h"
#include "coredata/StorePages.h"

#include <string>

struct sqlite3;

// A damaged store's file as its rollback journal restores it, and the check that the file so
// restored holds together, for the journal's check at opening and the recovery (StoreRecovery).
// Used under the coordinator's lock.
namespace StoreRecovery {

// The file as found at `kept` with the pages its journal (`kept`-journal) gives back read in
// place of its own, a piece at a time as they are asked for, and no longer than it was before
// the save where every page the save may have written was given back. `rollback` says what the
// journal gave back and what it could not.
struct Restored {
    FileBytes bytes;
    StoreJournal::Rollback rollback;
};
Restored restore(const std::string& kept);

// Whether the file open in `db`, whose bytes `bytes` are, holds together as a save leaves a file:
// SQLite's check of its pages, trees and indexes passes, and each table's tree holds rows of that
// table alone (no more values than its columns, the key's null, each other value of a kind its
// column holds). A record of the journal whose page number was damaged puts its page back in
// another's place: a table's rows on another table's page, a tree that no longer holds.
bool holdsTogether(sqlite3* db, const StorePages::Source& bytes);

} // namespace StoreRecovery
