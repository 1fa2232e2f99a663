// The page reader of damaged store files: any bytes read as a store's pages give roots that are
// pages of the file, and a copy of whole pages with a sound header no longer than the file.
#include "coredata/StorePages.h"
#include "fuzz/FuzzCheck.h"

#include <string>
#include <vector>

namespace {

// The tables of the application's model as the recovery looks for them, and the store's own.
const std::vector<StorePages::WantedTable>& wantedTables()
{
    using enum StorePages::Column;
    static const std::vector<StorePages::WantedTable> wanted = {
        { "vx_KESTBookmark", { Integer, Text, Real, Real, Real, Real, Integer, Text } },
        { "vx_KESTFilter", { Integer, Text, Integer } },
        { "vx_KESTFilterDetail", { Integer, Integer, Text, Text, Real, Real, Integer, Integer } },
        { "vx_KESTAlert",
            { Integer, Integer, Integer, Text, Text, Text, Integer, Real, Real, Real, Real, Integer, Integer } },
        { "vx_metadata", {} },
        { "vx_sequence", {} },
    };
    return wanted;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string file(reinterpret_cast<const char*>(data), size);
    auto pageSize = StorePages::pageSize(file);
    for (const auto& [name, root] : StorePages::findRoots(file, wantedTables()))
        fuzzCheck(pageSize && root >= 2 && root <= file.size() / *pageSize, "a table's root is a page of the file");
    auto copy = StorePages::withEmptySchema(file);
    fuzzCheck(copy.has_value() == pageSize.has_value(), "a copy is made whenever a page size fits");
    if (copy) {
        fuzzCheck(copy->size() >= *pageSize && copy->size() % *pageSize == 0 && copy->size() <= file.size(),
            "the copy is of whole pages, no more than the file");
    }
    return 0;
}
