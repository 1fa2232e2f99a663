// Property lists: whatever reads must write back in XML and in binary and read back equal, or
// be refused by the writer. Equal here means: a NaN equals a NaN, binary keeps every date
// exactly, and XML keeps a date to the second it falls in (its text holds whole seconds).
// Reading entry by entry, as the user defaults do, gives a dictionary or nothing, and keeps what
// reads: a dictionary written as XML and then damaged (one byte replaced or the document cut where
// the input's last bytes say) reads back every top-level entry whose own bytes are untouched.
#include "foundation/NSError.h"
#include "foundation/NSPropertyListSerialization.h"
#include "fuzz/FuzzCheck.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using Format = NSPropertyListSerialization::NSPropertyListFormat;

// Seconds between 1970-01-01 and 2001-01-01, the epoch of property-list dates.
constexpr double kReferenceDateOffset = 978307200.0;

bool sameDouble(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool keptThrough(const Value& before, const Value& after, Format format)
{
    if (before.isDate() && after.isDate()) {
        double expected = before.dateValue();
        if (format == NSPropertyListSerialization::NSPropertyListXMLFormat_v1_0)
            expected = std::floor(expected - kReferenceDateOffset) + kReferenceDateOffset;
        return sameDouble(after.dateValue(), expected);
    }
    if (before.isNumber() && after.isNumber() && std::isnan(before.doubleValue()))
        return std::isnan(after.doubleValue());
    if (before.isArray() && after.isArray()) {
        const auto& a = before.elements();
        const auto& b = after.elements();
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (!keptThrough(a[i], b[i], format))
                return false;
        }
        return true;
    }
    if (before.isDictionary() && after.isDictionary()) {
        if (before.count() != after.count())
            return false;
        for (const auto& [key, element] : before.entries()) {
            const Value& other = after.objectForKey(key);
            if (other.isNil() || !keptThrough(element, other, format))
                return false;
        }
        return true;
    }
    return before.isEqual(after);
}

// Where each top-level entry of a dictionary written as XML lies: from its key's start tag to the
// end of its value. The writer puts each at one tab and anything deeper at more. Empty when the
// layout is not that.
std::vector<std::pair<size_t, size_t>> topEntryRanges(const std::string& text, size_t count)
{
    std::vector<std::pair<size_t, size_t>> ranges;
    size_t close = text.rfind("\n</dict>");
    for (size_t at = text.find("\n\t<key>"); at != std::string::npos && at < close;
         at = text.find("\n\t<key>", at + 1)) {
        if (!ranges.empty())
            ranges.back().second = at;
        ranges.emplace_back(at + 2, close);
    }
    if (ranges.size() != count)
        ranges.clear();
    return ranges;
}

void checkEntriesSurviveDamage(const Value& plist, const uint8_t* data, size_t size)
{
    if (size < 3)
        return;
    Value dictionary = plist.isDictionary()
        ? plist
        : Value::dictionary({ { Value("first"), plist }, { Value("second"), Value("kept") } });
    Value written = NSPropertyListSerialization::dataWithPropertyList(
        dictionary, NSPropertyListSerialization::NSPropertyListXMLFormat_v1_0, 0, nullptr);
    if (!written.isData())
        return;
    Value back = NSPropertyListSerialization::propertyListWithData(written, 0, nullptr, nullptr);
    std::string text(written.bytes().begin(), written.bytes().end());
    auto ranges = topEntryRanges(text, dictionary.count());
    if (!back.isDictionary() || ranges.empty())
        return;
    size_t position = (size_t(data[size - 3]) << 8 | data[size - 2]) % text.size();
    static constexpr char kReplacements[] = { '\0', '\xFF', '<' };
    uint8_t kind = data[size - 1] % 4;
    std::string damaged = text;
    size_t last = position + 1;
    if (kind == 3) {
        damaged.resize(position);
        last = text.size();
    } else {
        damaged[position] = kReplacements[kind];
    }
    std::vector<std::string> leftOut;
    Value entries = NSPropertyListSerialization::dictionaryEntriesWithData(Value(damaged), 0, &leftOut);
    size_t index = 0;
    for (const auto& [key, value] : back.entries()) {
        auto [begin, end] = ranges[index++];
        if (last <= begin || position >= end) {
            fuzzCheck(entries.isDictionary(), "a damaged document lost every entry");
            // Read back from the same text: equal exactly, a NaN equal to a NaN.
            fuzzCheck(keptThrough(value, entries.objectForKey(key),
                          NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0),
                "an entry whose bytes are untouched was not kept");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Value input = Value::data(data, size);
    // Read entry by entry, as the user defaults read their file: the top object is a dictionary
    // or nothing.
    std::vector<std::string> leftOut;
    Value entries = NSPropertyListSerialization::dictionaryEntriesWithData(input, 0, &leftOut);
    fuzzCheck(entries.isNil() || entries.isDictionary(), "entries read as something other than a dictionary");
    fuzzCheck(!entries.isNil() || leftOut.empty(), "entries named as left out of a document that did not read");
    Value plist = NSPropertyListSerialization::propertyListWithData(input, 0, nullptr, nullptr);
    if (plist.isNil())
        return 0;
    (void)plist.description();
    checkEntriesSurviveDamage(plist, data, size);
    for (auto format : { NSPropertyListSerialization::NSPropertyListXMLFormat_v1_0,
             NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0 }) {
        Ref<NSError> error;
        Value written = NSPropertyListSerialization::dataWithPropertyList(plist, format, 0, &error);
        if (!written.isData()) {
            fuzzCheck(bool(error), "a refused write gave no error");
            continue;
        }
        Value back = NSPropertyListSerialization::propertyListWithData(written, 0, nullptr, nullptr);
        fuzzCheck(!back.isNil(), "a written property list does not read back");
        fuzzCheck(keptThrough(plist, back, format), "a property list changed on a write and read");
    }
    return 0;
}
