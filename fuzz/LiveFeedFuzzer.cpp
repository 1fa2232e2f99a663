// The live feed's plane table read straight from the bytes against the general path (decoding
// the bytes and reading the decoded answer), in both directions.
//
// The bytes as an answer: where the general decoder takes them, the direct reader gives what it
// gives or nothing. Where it refuses them, the direct reader may still keep the good records of
// an answer whose only faults lie in single records' contents (text that is not UTF-8, an
// unpaired escaped surrogate, a number out of range), never of text that breaks JSON's grammar:
// the bytes with those faults mended, and nothing else changed, must then decode the general way
// to the same keys and the same good records.
//
// The bytes as a recipe: an answer is built of records and other fields, some records with one
// such fault in a value or in their key. The direct reader must take it and keep exactly the
// good records, as the general path reads the same answer without the bad ones, and name exactly
// the bad keys; a wrong refusal or a lost record is caught here.
#include "app/core/KESTPlaneAnswer.h"
#include "foundation/JSONReader.h"
#include "foundation/NSJSONSerialization.h"
#include "fuzz/FuzzCheck.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Reads the fuzzer's bytes as choices; past the end every choice is 0.
class Recipe {
public:
    explicit Recipe(std::string_view bytes)
        : m_bytes(bytes)
    {
    }
    bool done() const { return m_at >= m_bytes.size(); }
    uint8_t next() { return m_at < m_bytes.size() ? static_cast<uint8_t>(m_bytes[m_at++]) : 0; }

private:
    std::string_view m_bytes;
    size_t m_at { 0 };
};

// A JSON string of a few characters, with escapes and non-ASCII text among them.
std::string stringValue(Recipe& recipe)
{
    static const char* const pieces[] = { "A", "z", "7", " ", "-", "\\\"", "\\\\", "\\/", "\\n", "\\u00e9", "\xC3\xA9",
        "\\ud83d\\ude00", "\xE2\x82\xAC", "BAW" };
    std::string text = "\"";
    for (int count = recipe.next() % 5; count > 0; --count)
        text += pieces[recipe.next() % std::size(pieces)];
    return text + "\"";
}

// A JSON number: small and large integers (beyond 64 bits too, which the general decoder takes
// as doubles), fractions and exponents.
std::string numberValue(Recipe& recipe)
{
    static const char* const numbers[]
        = { "0", "-1", "51.5", "-0.25", "35000", "1388534390", "1e5", "-2.5E-3", "18446744073709551616",
              "-9223372036854775809", "123456789012345678901234567890", "4.9e-324", "1.7e308", "true", "false" };
    return numbers[recipe.next() % std::size(numbers)];
}

// A value with one fault no decoder takes: JSON by its grammar all the same.
std::string faultyValue(Recipe& recipe)
{
    static const char* const faults[] = { "\"B\xC3\x28\"", "\"\xFF\"", "\"x\xED\xA0\x80y\"", "\"\\ud800\"",
        "\"\\udc00x\"", "\"\\ud800\\ud800\"", "1e400", "-1e999", "[\"\\uDBFF\"]", "{\"k\":\"\xC0\xAF\"}" };
    return faults[recipe.next() % std::size(faults)];
}

// A plane info array: 13 values of the kinds a plane takes, or now and then of other kinds.
std::string recordValue(Recipe& recipe)
{
    std::string text = "[";
    size_t length = recipe.next() % 8 == 0 ? recipe.next() % 15 : 13;
    for (size_t index = 0; index < length; ++index) {
        if (index)
            text += ',';
        bool textField = index <= 3 || index == 10 || index == 12;
        uint8_t odd = recipe.next() % 16;
        text += odd == 0 ? std::string("null") : (textField == (odd != 1)) ? stringValue(recipe) : numberValue(recipe);
    }
    return text + "]";
}

std::string keyText(Recipe& recipe)
{
    static const char* const keys[] = { "A1", "B2", "C3", "4CA123", "a\\u0041", "\xC3\xA9" };
    return keys[recipe.next() % std::size(keys)];
}

// One built answer: its text, the same answer without its bad records as the general path reads
// it, and the keys left out.
struct BuiltAnswer {
    std::string text;
    std::string sound;
    std::vector<std::string> badKeys;
};

// A key's raw bytes as the direct reader names a left-out key: printable ASCII as it is,
// everything else (the backslash included) as \xNN.
std::string printable(std::string_view key)
{
    std::string text;
    for (unsigned char c : key) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            text += char(c);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        }
    }
    return text;
}

BuiltAnswer builtAnswer(Recipe& recipe)
{
    BuiltAnswer built;
    auto both = [&](const std::string& part) {
        built.text += part;
        built.sound += part;
    };
    both("{");
    if (recipe.next() % 2)
        both("\"ts\":" + numberValue(recipe) + ",");
    both("\"planes\":{");
    bool firstInText = true, firstInSound = true;
    for (int count = recipe.next() % 8; count > 0 && !recipe.done(); --count) {
        uint8_t kind = recipe.next() % 4;
        std::string key = keyText(recipe);
        std::string value = recordValue(recipe);
        std::string textSeparator = firstInText ? "" : ",";
        std::string soundSeparator = firstInSound ? "" : ",";
        firstInText = false;
        if (kind == 0) {
            // A bad key: the record is left out, whatever its value.
            std::string bad = key + "\xFF" + key;
            built.text += textSeparator + "\"" + bad + "\":" + value;
            built.badKeys.push_back(printable(bad));
            continue;
        }
        firstInSound = false;
        if (kind == 1) {
            // A bad value: the record is kept, as malformed.
            std::string fault = faultyValue(recipe);
            size_t comma = value.find(',');
            value = comma == std::string::npos ? "[" + fault + "]" : "[" + fault + value.substr(comma);
            built.text += textSeparator + "\"" + key + "\":" + value;
            built.sound += soundSeparator + "\"" + key + "\":null";
        } else {
            built.text += textSeparator + "\"" + key + "\":" + value;
            built.sound += soundSeparator + "\"" + key + "\":" + value;
        }
    }
    both("}");
    if (recipe.next() % 2)
        both(",\"more\":[{\"x\":" + stringValue(recipe) + "}," + numberValue(recipe) + "]");
    both("}");
    return built;
}

// The built answer's property: the direct reader keeps exactly the good records.
void checkBuiltAnswer(std::string_view bytes)
{
    Recipe recipe(bytes);
    BuiltAnswer built = builtAnswer(recipe);
    auto expected = KESTPlaneAnswer::fromJSONObject(NSJSONSerialization::JSONObjectWithData(built.sound, 0, nullptr));
    fuzzCheck(bool(expected), "a built answer without its bad records is not a plane table");
    Ref<NSError> error;
    auto read = KESTPlaneAnswer::decode(built.text, 0, &error);
    fuzzCheck(bool(read), "the direct reader refused an answer whose only faults lie in single records");
    fuzzCheck(read->records() == expected->records(), "the direct reader kept other records than the good ones");
    fuzzCheck(read->unreadableKeys() == built.badKeys, "the direct reader left out other keys than the bad ones");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkBuiltAnswer(bytes);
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
