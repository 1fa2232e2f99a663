// The live feed's plane table read straight from the bytes against the general path (decoding
// the bytes and reading the decoded answer). Where the general decoder takes the bytes, the
// direct reader gives what it gives or nothing. Where it refuses them, the direct reader may
// still keep the good records of an answer whose only faults lie in single records' contents
// (text that is not UTF-8, an unpaired escaped surrogate, a number out of range), never of text
// that breaks JSON's grammar: the bytes with those faults mended, and nothing else changed, must
// then decode the general way to the same keys and the same good records.
#include "app/core/KESTPlaneAnswer.h"
#include "foundation/JSONReader.h"
#include "foundation/NSJSONSerialization.h"
#include "fuzz/FuzzCheck.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

// What a mend writes in place of a fault: U+FFFF, as bytes in the text or as an escape in a
// string. A key that holds it was mended.
constexpr std::string_view kMark = "\xEF\xBF\xBF";
constexpr std::string_view kMarkEscape = "\\uFFFF";

// The length of the well-formed UTF-8 sequence at `at`, or 0.
size_t sequenceLength(std::string_view s, size_t at)
{
    auto c = static_cast<unsigned char>(s[at]);
    if (c < 0x80)
        return 1;
    size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (length == 0 || at + length > s.size())
        return 0;
    uint32_t cp = c & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < length; ++k) {
        auto cc = static_cast<unsigned char>(s[at + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return 0;
    return length;
}

// The code unit of a \uXXXX escape at `at` (the backslash), if there is one.
std::optional<uint32_t> escapedUnit(std::string_view s, size_t at)
{
    if (at + 6 > s.size() || s[at] != '\\' || s[at + 1] != 'u')
        return std::nullopt;
    uint32_t unit = 0;
    for (size_t k = 2; k < 6; ++k) {
        char c = s[at + k];
        int digit = c >= '0' && c <= '9' ? c - '0'
            : c >= 'a' && c <= 'f'       ? c - 'a' + 10
            : c >= 'A' && c <= 'F'       ? c - 'A' + 10
                                         : -1;
        if (digit < 0)
            return std::nullopt;
        unit = unit * 16 + uint32_t(digit);
    }
    return unit;
}

bool isNumberByte(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Whether `token` is a number by JSON's grammar.
bool isJSONNumber(std::string_view token)
{
    size_t at = 0;
    auto digits = [&] {
        size_t start = at;
        while (at < token.size() && token[at] >= '0' && token[at] <= '9')
            ++at;
        return at > start;
    };
    if (at < token.size() && token[at] == '-')
        ++at;
    if (at < token.size() && token[at] == '0')
        ++at;
    else if (!digits())
        return false;
    if (at < token.size() && token[at] == '.') {
        ++at;
        if (!digits())
            return false;
    }
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
        ++at;
        if (at < token.size() && (token[at] == '+' || token[at] == '-'))
            ++at;
        if (!digits())
            return false;
    }
    return at == token.size();
}

// The bytes with every fault of a value's contents mended and the grammar left as it was:
// bytes that are not UTF-8 become the mark (the mark is as wrong as they are wherever a string
// does not hold them), an unpaired escaped surrogate becomes the mark's escape (hex digits for
// hex digits), a number out of range becomes 0.
std::string mended(std::string_view bytes)
{
    std::string text;
    for (size_t at = 0; at < bytes.size();) {
        size_t length = sequenceLength(bytes, at);
        if (length == 0) {
            text += kMark;
            ++at;
        } else {
            text.append(bytes.substr(at, length));
            at += length;
        }
    }
    std::string out;
    bool inString = false;
    for (size_t at = 0; at < text.size();) {
        char c = text[at];
        if (inString) {
            if (c == '"') {
                inString = false;
            } else if (c == '\\') {
                if (auto unit = escapedUnit(text, at); unit && *unit >= 0xD800 && *unit <= 0xDFFF) {
                    auto low = escapedUnit(text, at + 6);
                    if (*unit <= 0xDBFF && low && *low >= 0xDC00 && *low <= 0xDFFF) {
                        out.append(std::string_view(text).substr(at, 12));
                        at += 12;
                    } else {
                        out += kMarkEscape;
                        at += 6;
                    }
                    continue;
                }
                out.append(std::string_view(text).substr(at, 2));
                at += 2;
                continue;
            }
        } else if (c == '"') {
            inString = true;
        } else if (isNumberByte(c)) {
            size_t end = at;
            while (end < text.size() && isNumberByte(text[end]))
                ++end;
            std::string token(std::string_view(text).substr(at, end - at));
            bool outOfRange = isJSONNumber(token) && !std::isfinite(std::strtod(token.c_str(), nullptr));
            out.append(outOfRange ? std::string_view("0") : std::string_view(token));
            at = end;
            continue;
        }
        out += c;
        ++at;
    }
    return out;
}

bool holdsMark(std::string_view text)
{
    if (text.find(kMark) != std::string_view::npos)
        return true;
    for (size_t at = text.find("\\u"); at != std::string_view::npos; at = text.find("\\u", at + 1)) {
        if (escapedUnit(text, at) == 0xFFFF)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto read = KESTPlaneAnswer::decode(bytes);
    if (!read)
        return 0;
    // Read where they lie, as a network body with room after it, the bytes give the same.
    std::string room(bytes);
    room.append(JSONReader::kReadInPlacePadding, '7');
    auto inPlace = KESTPlaneAnswer::decode(std::string_view(room.data(), size), JSONReader::kReadInPlacePadding);
    fuzzCheck(inPlace && inPlace->records() == read->records() && inPlace->unreadableKeys() == read->unreadableKeys(),
        "reading in place reads different planes");

    auto general = KESTPlaneAnswer::fromJSONObject(NSJSONSerialization::JSONObjectWithData(bytes, 0, nullptr));
    if (general) {
        fuzzCheck(
            read->records() == general->records(), "the direct reader and the general path read different planes");
        fuzzCheck(read->unreadableKeys().empty(), "the direct reader left out a key the general path reads");
        return 0;
    }

    // The general path refuses the bytes: the direct reader kept records of an answer whose
    // faults lie only in single records. A text that already holds the mark cannot tell mended
    // keys from its own.
    if (holdsMark(bytes))
        return 0;
    auto sound = KESTPlaneAnswer::fromJSONObject(NSJSONSerialization::JSONObjectWithData(mended(bytes), 0, nullptr));
    fuzzCheck(bool(sound), "the direct reader kept records of text that is not a JSON plane table");
    bool markedKeys = false;
    std::vector<KESTPlaneAnswer::Record> soundRecords;
    for (auto& record : sound->records()) {
        if (holdsMark(record.adshex))
            markedKeys = true;
        else
            soundRecords.push_back(std::move(record));
    }
    fuzzCheck(markedKeys == !read->unreadableKeys().empty(), "the direct reader left out other keys than the bad ones");
    auto records = read->records();
    fuzzCheck(records.size() == soundRecords.size(), "the direct reader kept other records than the general path");
    for (size_t index = 0; index < records.size(); ++index) {
        fuzzCheck(records[index].adshex == soundRecords[index].adshex, "the direct reader kept other keys");
        // A record the general decoder refuses alone reads as malformed; every other reads as
        // the general path reads it.
        if (records[index].fields)
            fuzzCheck(records[index].fields == soundRecords[index].fields, "the direct reader read a record otherwise");
    }
    return 0;
}
