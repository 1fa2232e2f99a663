#pragma once

#include "coredata/StorePages.h"

#include <memory>

struct sqlite3;

// A copy of a damaged store file that SQLite opens as a database of its own, to read it with a
// header mended or a schema written anew, though nothing of the file is copied: its reads are
// of `bytes` (the file's, read a page at a time as SQLite asks for them), its writes (a few
// schema pages) held in memory over them, its journal in memory. Any thread.
namespace StoreScratch {

// Opens `*db` on such a copy of `bytes`, which it reads until the connection is closed. Answers
// whether it opened; `*db` is then to be closed with sqlite3_close however it answers.
bool open(sqlite3** db, std::shared_ptr<const StorePages::Source> bytes);

} // namespace StoreScratch
