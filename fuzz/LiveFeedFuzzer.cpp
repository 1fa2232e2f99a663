// The live feed's plane table read straight from the bytes, checked against the general decoder
// only (decoding the bytes and reading the decoded answer), so that nothing of the direct reader's
// own scanning is repeated in the check meant to catch its faults.
//
// The bytes as an answer: where the general decoder takes them, the direct reader gives the same
// records, also when it reads them in place.
//
// The bytes as a recipe: an answer is built of records and other fields, some records with one
// fault no decoder takes in a value or in their key. The direct reader must take it and keep
// exactly the good records, as the general decoder reads the same answer without the bad ones,
// and name exactly the bad keys; a wrong refusal or a lost record is caught here. The same answer
// cut short breaks JSON's grammar, and the direct reader must refuse it.
#include "app/core/KESTPlaneAnswer.h"
#include "foundation/JSONReader.h"
#include "foundation/NSJSONSerialization.h"
#include "fuzz/FuzzCheck.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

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
            built.badKeys.push_back(KESTPlaneAnswer::printableKey(bad));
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

    // Cut short anywhere, the answer leaves its outer object open: no JSON text, whatever the
    // records hold.
    std::string cutText = built.text.substr(0, recipe.next() * built.text.size() / 256);
    fuzzCheck(!KESTPlaneAnswer::decode(cutText), "the direct reader kept records of an answer cut short");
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
    }

    return 0;
}
