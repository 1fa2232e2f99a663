#pragma once

#include "coredata/StorePages.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

// Reads the rollback journal a save that stopped part way left beside a damaged store, for the
// recovery (StoreRecovery): the pages it gives back, so that the rows are carried from the file
// as it was before the save rather than half written by it. Works on the bytes alone, a header or
// a record at a time. Any thread; holds no state.
namespace StoreJournal {

// The part of a segment's header that is read: magic, count, nonce, pages before, sector, page size.
constexpr size_t kHeaderSize = 28;

// What the journal gives back. Every record that checks (a page the save could have written,
// mayRestore, named once, its checksum right) is taken, in every segment, past those that do not: SQLite's
// own rollback ends at the first record that does not read and leaves the pages after it as the
// save wrote them. The records after a header never synced (its magic and count still zero) are
// not: the file holds their pages as recorded.
struct Rollback {
    // The contents each page had before the save: where they start in the journal, by page.
    std::map<uint32_t, uint64_t> pages;
    // The file's length before the save, in pages: the save's added pages past it go. 0 when no
    // header told it, or the one told is damaged.
    uint32_t pagesBefore { 0 };
    // Whether pages the save may have written are not among those given back: a counted record
    // that does not check or is cut off, or a header that does not read. The pages such records
    // still name are in `doubtfulPages`; `unknown` when others may be doubtful too.
    bool doubtful { false };
    bool unknown { false };
    std::set<uint32_t> doubtfulPages;
    size_t pageSize { 0 };
};

// Whether a record may put `contents` (`pageSize` bytes) back as page `page` of a file that was
// `pagesBefore` pages long before the save: a page the save could have written. A save writes
// only pages the file had (those it adds past them go with the rollback), never the page that
// holds the byte at 1 GiB (the file's locks, which no page's contents use), and the first page,
// the file's header, is the only one that starts with the header's text. A record's checksum
// samples its page, not its number: a number damaged into another page's is found by these, or
// by the restored file not checking.
bool mayRestore(uint32_t page, const uint8_t* contents, size_t pageSize, uint32_t pagesBefore);

// What a record's checksum adds to the segment's nonce: every 200th byte of its page's
// `pageSize` bytes, counted back from the end (the first byte left out).
uint32_t sampledSum(const uint8_t* page, size_t pageSize);

// Whether the 8 bytes at `header` are a segment header's magic.
bool startsWithMagic(const uint8_t* header);

// Whether the store file runs on past the page count its header gives, where that count holds
// (the header's version-valid-for number is its change counter): a save writes no page before it
// has synced its journal's header and records, so beside a journal that holds no header, the file
// was written by a save whose journal was cut.
bool runsPastItsPageCount(const StorePages::Source& file);

// Reads the journal `journal` of a file whose pages are `pageSize` bytes, `filePages` of them as
// found. A length before the save past the file as found and past every page the journal holds
// is a damaged header: a save journals every page of the file it changes, those it cuts off
// among them, so none leaves one (the rollback would stretch the file to it in zeros).
Rollback read(const StorePages::Source& journal, size_t pageSize, uint64_t filePages);

// How many times, in this process, a value of a field of the journal's headers was counted in
// finding the one most of them hold (each header repeats the file's length before the save and
// the sector and page sizes). Any thread.
uint64_t headerValuesCounted();

// Reads the journal `journal` beside the store file `file`, at the page size its header gives.
Rollback rollBack(const StorePages::Source& file, const StorePages::Source& journal);

} // namespace StoreJournal
