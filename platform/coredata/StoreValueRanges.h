#pragma once

#include "coredata/CoreDataForward.h"
#include "coredata/StorePages.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

struct sqlite3;

// How the recovery and the opening check tell a number outside its attribute's range, a NaN
// among them (which SQLite reads as null, so that only a row's bytes show it). Used under the
// coordinator's lock.
namespace StoreRecovery {

// Whether an attribute's numbers have a range.
bool isRanged(const Ref<NSAttributeDescription>& attribute);

// The rows of the entity's table, as `db` finds it in the file whose bytes are `bytes` (read at
// `pageSize`), whose records hold a NaN for an attribute with a range: by key, the attributes'
// names. SQLite reads a NaN as null, so that only the row's bytes show it.
std::map<int64_t, std::set<std::string>> rowsHoldingNaN(
    sqlite3* db, const StorePages::Source& bytes, size_t pageSize, const Ref<NSEntityDescription>& entity);

} // namespace StoreRecovery
