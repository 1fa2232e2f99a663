// The reader of a killed save's rollback journal: any bytes read as a journal beside a file of
// any length give back only pages the save could have written, each from a whole record of the
// journal, a length before the save that the file or the journal holds unless the journal is
// doubted, and a reading that counts each header's values once.
//
// The input is the page size's power of two past 512 (a byte, of which the low three bits count)
// and the file's length in pages (two bytes), then the journal.
#include "coredata/StoreJournal.h"
#include "fuzz/FuzzCheck.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const size_t pageSize = size_t(512) << (data[0] & 7);
    const uint64_t filePages = uint64_t(data[1]) << 8 | data[2];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 3), size - 3);
    const StorePages::Bytes journal(bytes);
    const uint64_t counted = StoreJournal::headerValuesCounted();
    const auto rollback = StoreJournal::read(journal, pageSize, filePages);
    fuzzCheck(StoreJournal::headerValuesCounted() - counted <= 3 * (bytes.size() / 32 + 2),
        "each header's values are counted once");
    uint64_t held = filePages;
    std::vector<uint8_t> contents(pageSize);
    for (const auto& [page, at] : rollback.pages) {
        fuzzCheck(at >= 4 && at + pageSize + 4 <= bytes.size(), "a page put back is a whole record's");
        fuzzCheck(journal.read(at, pageSize, contents.data()), "a page put back reads");
        fuzzCheck(rollback.pagesBefore == 0
                || StoreJournal::mayRestore(page, contents.data(), pageSize, rollback.pagesBefore),
            "a page put back is one the save could have written");
        held = std::max<uint64_t>(held, page);
    }
    for (uint32_t page : rollback.doubtfulPages)
        held = std::max<uint64_t>(held, page);
    fuzzCheck(rollback.doubtful || rollback.pagesBefore <= held,
        "a length before the save past the file and the journal is doubted");
    fuzzCheck(!rollback.unknown || rollback.doubtful, "pages not known are doubted");
    return 0;
}
