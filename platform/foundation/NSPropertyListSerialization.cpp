#include "foundation/NSPropertyListSerialization.h"

#include "foundation/NSDataFile.h"
#include "foundation/NSDate.h"
#include "foundation/NSError.h"
#include "foundation/NSPropertyListSerializationBinary.h"
#include "foundation/NSPropertyListSerializationText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <plist/plist.h>
#include <set>

namespace {

constexpr int kMaximumDocumentDepth = 512;

struct PlistDeleter {
    void operator()(void* node) const
    {
        if (node)
            plist_free(static_cast<plist_t>(node));
    }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

bool setError(Ref<NSError>* slot, int32_t code, const std::string& description)
{
    if (slot) {
        Value info = Value::dictionary({ { Value(NSDebugDescriptionErrorKey), Value(description) } });
        *slot = NSError::errorWithDomain(NSCocoaErrorDomain, code, info);
    }
    return false;
}

// libplist to Value. Integers are stored by libplist as 64-bit patterns without a sign: a
// negative integer comes back as its two's-complement bits, so they are read as signed.
Value fromPlist(plist_t node, bool mutableContainers, int depth, std::string& problem)
{
    if (depth > kMaximumDocumentDepth) {
        problem = "Property list nested too deeply";
        return {};
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        uint64_t bits = 0;
        plist_get_uint_val(node, &bits);
        int64_t signedValue = static_cast<int64_t>(bits);
        if (signedValue >= std::numeric_limits<int32_t>::min() && signedValue <= std::numeric_limits<int32_t>::max())
            return Value(static_cast<int32_t>(signedValue));
        return Value(signedValue);
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING: {
        // The pointer form keeps a NUL inside the string and, unlike the copying accessor,
        // does not assert on one.
        uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        std::string text(s ? s : "", s ? static_cast<size_t>(length) : 0);
        // No writer can write a NUL character back, nor can the user defaults keep one.
        if (text.find('\0') != std::string::npos) {
            problem = "NUL character in a string";
            return {};
        }
        return Value(std::move(text));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        return Value::data(bytes, bytes ? static_cast<size_t>(length) : 0);
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return Value::date(NSTimeIntervalSince1970 + sec + usec / 1e6);
    }
    case PLIST_UID: {
        uint64_t uid = 0;
        plist_get_uid_val(node, &uid);
        return Value::dictionary({ { Value("CF$UID"), Value(uid) } });
    }
    case PLIST_ARRAY: {
        Value array = Value::mutableArray();
        uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i) {
            Value element = fromPlist(plist_array_get_item(node, i), mutableContainers, depth + 1, problem);
            if (element.isNil())
                return {};
            array.addObject(element);
        }
        return mutableContainers ? array : array.copy();
    }
    case PLIST_DICT: {
        Value dictionary = Value::mutableDictionary();
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        if (!it)
            return mutableContainers ? dictionary : dictionary.copy();
        bool ok = true;
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            if (!key)
                break;
            std::string name(key);
            std::free(key);
            Value element = item ? fromPlist(item, mutableContainers, depth + 1, problem) : Value();
            if (element.isNil()) {
                ok = false;
                break;
            }
            dictionary.setObjectForKey(element, Value(std::move(name)));
        }
        std::free(it);
        if (!ok)
            return {};
        return mutableContainers ? dictionary : dictionary.copy();
    }
    default:
        problem = "Unsupported property list element";
        return {};
    }
}

// Values share containers, so a small value can stand for an enormous tree; writing stops
// after this many elements.
constexpr uint64_t kMaximumElementsWritten = uint64_t(1) << 20;

struct WriteState {
    std::string problem;
    uint64_t written { 0 };
};

// Checks that a value can be written, without building anything: every element is a property
// list type, keys are strings, nothing nests or repeats beyond the limits.
bool validate(const Value& value, int depth, WriteState& state)
{
    if (depth > kMaximumDocumentDepth) {
        state.problem = "Property list nested too deeply";
        return false;
    }
    if (++state.written > kMaximumElementsWritten) {
        state.problem = "Property list too large";
        return false;
    }
    switch (value.kind()) {
    case Value::Kind::LongLong:
        // Both formats are written through a signed 64-bit integer: an unsigned value above its
        // range would read back negative.
        if (value.isUnsigned()) {
            state.problem = "Integers above 9223372036854775807 cannot be written";
            return false;
        }
        return true;
    case Value::Kind::Bool:
    case Value::Kind::Int:
    case Value::Kind::Float:
    case Value::Kind::Double:
    case Value::Kind::Data:
        return true;
    case Value::Kind::String:
        if (value.string().find('\0') != std::string::npos) {
            state.problem = "Strings with a NUL character cannot be written";
            return false;
        }
        return true;
    case Value::Kind::Date: {
        double sinceReference = value.dateValue() - NSTimeIntervalSince1970;
        if (!std::isfinite(sinceReference) || std::floor(sinceReference) < std::numeric_limits<int32_t>::min()
            || std::floor(sinceReference) > std::numeric_limits<int32_t>::max()) {
            state.problem = "Date out of the range that can be written";
            return false;
        }
        return true;
    }
    case Value::Kind::Array:
        for (const Value& element : value.elements()) {
            if (!validate(element, depth + 1, state))
                return false;
        }
        return true;
    case Value::Kind::Dictionary:
        for (const auto& [key, element] : value.entries()) {
            if (!key.isString()) {
                state.problem = std::string("Dictionary keys must be strings, not ") + key.kindName();
                return false;
            }
            if (key.string().find('\0') != std::string::npos) {
                state.problem = "Strings with a NUL character cannot be written";
                return false;
            }
            if (!validate(element, depth + 1, state))
                return false;
        }
        return true;
    default:
        state.problem = std::string("Value of type ") + value.kindName() + " is not a property list";
        return false;
    }
}

PlistPtr toPlist(const Value& value, int depth, WriteState& state)
{
    std::string& problem = state.problem;
    if (depth > kMaximumDocumentDepth) {
        problem = "Property list nested too deeply";
        return nullptr;
    }
    if (++state.written > kMaximumElementsWritten) {
        problem = "Property list too large";
        return nullptr;
    }
    switch (value.kind()) {
    case Value::Kind::Bool:
        return PlistPtr(plist_new_bool(value.boolValue() ? 1 : 0));
    case Value::Kind::Int:
    case Value::Kind::LongLong:
        return PlistPtr(plist_new_uint(static_cast<uint64_t>(value.longLongValue())));
    case Value::Kind::Float:
    case Value::Kind::Double:
        return PlistPtr(plist_new_real(value.doubleValue()));
    case Value::Kind::String: {
        const std::string& s = value.string();
        if (s.find('\0') != std::string::npos) {
            problem = "Strings with a NUL character cannot be written";
            return nullptr;
        }
        return PlistPtr(plist_new_string(s.c_str()));
    }
    case Value::Kind::Data: {
        const Value::Bytes& bytes = value.bytes();
        return PlistPtr(plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    case Value::Kind::Date: {
        double sinceReference = value.dateValue() - NSTimeIntervalSince1970;
        double whole = std::floor(sinceReference);
        if (!std::isfinite(sinceReference) || whole < std::numeric_limits<int32_t>::min()
            || whole > std::numeric_limits<int32_t>::max()) {
            problem = "Date out of the range that can be written";
            return nullptr;
        }
        // XML holds whole seconds. libplist's writer would cut toward zero (a date half a second
        // before 2001 would move to 2001), so it gets the second the date falls in.
        return PlistPtr(plist_new_date(static_cast<int32_t>(whole), 0));
    }
    case Value::Kind::Array: {
        PlistPtr array(plist_new_array());
        for (const Value& element : value.elements()) {
            PlistPtr item = toPlist(element, depth + 1, state);
            if (!item)
                return nullptr;
            plist_array_append_item(array.get(), item.release());
        }
        return array;
    }
    case Value::Kind::Dictionary: {
        PlistPtr dictionary(plist_new_dict());
        for (const auto& [key, element] : value.entries()) {
            if (!key.isString()) {
                problem = std::string("Dictionary keys must be strings, not ") + key.kindName();
                return nullptr;
            }
            if (key.string().find('\0') != std::string::npos) {
                problem = "Strings with a NUL character cannot be written";
                return nullptr;
            }
            PlistPtr item = toPlist(element, depth + 1, state);
            if (!item)
                return nullptr;
            plist_dict_set_item(dictionary.get(), key.string().c_str(), item.release());
        }
        return dictionary;
    }
    default:
        problem = std::string("Value of type ") + value.kindName() + " is not a property list";
        return nullptr;
    }
}

std::string_view trimmedXMLSpace(std::string_view text)
{
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// An integer of the signed 64-bit range in decimal or "0x" hexadecimal, with an optional sign.
// The reader below keeps integers as 64 bits without a sign, so 18446744073709551615 would
// otherwise come back as -1, and it reads "12abc" as 12 and "abc" as 0.
bool xmlIntegerIsWellFormed(std::string_view literal)
{
    literal = trimmedXMLSpace(literal);
    bool negative = !literal.empty() && literal.front() == '-';
    if (!literal.empty() && (literal.front() == '-' || literal.front() == '+'))
        literal.remove_prefix(1);
    int base = 10;
    if (literal.size() > 2 && literal[0] == '0' && (literal[1] == 'x' || literal[1] == 'X')) {
        literal.remove_prefix(2);
        base = 16;
    }
    if (literal.empty())
        return false;
    unsigned __int128 magnitude = 0;
    for (char c : literal) {
        int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
            : base == 16 && std::isxdigit(static_cast<unsigned char>(c))
            ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
            : -1;
        if (digit < 0)
            return false;
        magnitude = magnitude * base + unsigned(digit);
        if (magnitude > (unsigned __int128)(1) << 64)
            return false;
    }
    return magnitude <= (negative ? (unsigned __int128)(1) << 63 : (unsigned __int128)(INT64_MAX));
}

// A decimal real, "inf" or "nan" with an optional sign; the reader would take "x" as 0.
bool xmlRealIsWellFormed(std::string_view literal)
{
    literal = trimmedXMLSpace(literal);
    if (!literal.empty() && literal.front() == '+')
        literal.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
    return !literal.empty() && error == std::errc() && end == literal.data() + literal.size();
}

// "YYYY-MM-DDTHH:MM:SSZ" naming a real moment; the reader would take any text, reading what it
// cannot as 1970 and moving a 13th month into the next year.
bool xmlDateIsWellFormed(std::string_view literal)
{
    literal = trimmedXMLSpace(literal);
    static constexpr std::string_view shape = "dddd-dd-ddTdd:dd:ddZ";
    if (literal.size() != shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        bool digit = std::isdigit(static_cast<unsigned char>(literal[i]));
        if (shape[i] == 'd' ? !digit : literal[i] != shape[i])
            return false;
    }
    auto number = [&](size_t at, size_t count) {
        int value = 0;
        for (size_t i = at; i < at + count; ++i)
            value = value * 10 + (literal[i] - '0');
        return value;
    };
    int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    if (month < 1 || month > 12 || day < 1)
        return false;
    static constexpr int kDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0))
        return false;
    return number(11, 2) < 24 && number(14, 2) < 60 && number(17, 2) < 60;
}

// Base64 with blanks between the characters; the reader would take anything, as empty data.
bool xmlDataIsWellFormed(std::string_view literal)
{
    size_t significant = 0, padding = 0;
    for (char c : literal) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding > 0 || !(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/'))
            return false;
        ++significant;
    }
    if (padding > 2)
        return false;
    return padding > 0 ? (significant + padding) % 4 == 0 : significant % 4 != 1;
}

// Checks the text of every integer, real, date and data element of an XML document, which the
// XML reader would turn into some value whatever it holds. Answers the first problem.
std::optional<std::string> xmlScalarProblem(std::string_view text)
{
    struct Kind {
        std::string_view name;
        bool (*wellFormed)(std::string_view);
        const char* problem;
    };
    static constexpr Kind kinds[] = {
        { "integer", xmlIntegerIsWellFormed, "Integer malformed or out of range in XML property list" },
        { "real", xmlRealIsWellFormed, "Malformed real in XML property list" },
        { "date", xmlDateIsWellFormed, "Malformed date in XML property list" },
        { "data", xmlDataIsWellFormed, "Malformed data in XML property list" },
    };
    for (const Kind& kind : kinds) {
        std::string open = "<" + std::string(kind.name);
        for (size_t at = text.find(open); at != std::string_view::npos; at = text.find(open, at + 1)) {
            size_t after = at + open.size();
            if (after >= text.size() || (text[after] != '>' && text[after] != '/'))
                continue; // another element whose name starts the same way
            // "<name/>" holds the empty text.
            size_t start = text[after] == '>' ? after + 1 : after;
            size_t end = text[after] == '>' ? text.find('<', start) : start;
            if (!kind.wellFormed(text.substr(start, (end == std::string_view::npos ? text.size() : end) - start)))
                return std::string(kind.problem);
        }
    }
    return std::nullopt;
}

// Where the next tag starts after blanks, comments, processing instructions and a document type
// declaration; nullopt when something else (text, the end) comes first.
std::optional<size_t> nextXMLTag(std::string_view text, size_t at)
{
    for (;;) {
        at = text.find_first_not_of(" \t\r\n", at);
        if (at == std::string_view::npos || text[at] != '<')
            return std::nullopt;
        std::string_view rest = text.substr(at);
        std::string_view close = rest.starts_with("<!--") ? "-->" : rest.starts_with("<?") ? "?>" : ">";
        if (!rest.starts_with("<!") && !rest.starts_with("<?"))
            return at;
        size_t end = text.find(close, at);
        if (end == std::string_view::npos)
            return std::nullopt;
        at = end + close.size();
    }
}

// The XML document of a single element, read on its own.
Value readXMLElement(std::string_view element, uint32_t options)
{
    std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";
    document.append(element);
    document.append("</plist>");
    return NSPropertyListSerialization::propertyListWithData(Value(std::move(document)), options, nullptr, nullptr);
}

using PropertyListEntries::entryName;

Value readXMLEntries(std::string_view text, uint32_t options, const PropertyListEntries::Reading& reading,
    std::vector<std::string>& unreadable, const std::string& container = {}, int depth = 0);

// The value of the element that runs from `start` to `end`: read as a document of its own, or,
// when that fails, its extent can be trusted (`takeApart`) and it is a dictionary or an array
// less than `reading.levels` deep, taken apart entry by entry as the top is, so that only what
// cannot be read inside it is left out (and named). Nil, with the value named, when it cannot be
// read.
Value readXMLValue(std::string_view text, size_t start, size_t end, uint32_t options, const std::string& name,
    int depth, bool takeApart, const PropertyListEntries::Reading& reading, std::vector<std::string>& unreadable)
{
    std::string_view element = text.substr(start, end - start);
    Value value = readXMLElement(element, options);
    if (value.isNil() && takeApart && depth < reading.levels) {
        bool dictionary = element.starts_with("<dict>");
        if (dictionary || element.starts_with("<array>")) {
            PropertyListEntries::Reading inner = reading;
            inner.top = dictionary ? PropertyListEntries::Top::Dictionary : PropertyListEntries::Top::Array;
            value = readXMLEntries(element, options, inner, unreadable, name, depth + 1);
        }
    }
    if (value.isNil())
        unreadable.push_back(name);
    return value;
}

// One past the end of the dictionary or array whose start tag is at `at`, found from the
// container tags alone, so that damage to a tag of a value inside does not move it; each end tag
// must close the kind of container last opened. Nullopt when they do not pair up.
std::optional<size_t> xmlContainerEnd(std::string_view text, size_t at)
{
    static constexpr std::string_view kTags[] = { "<dict>", "<array>", "</dict>", "</array>" };
    std::vector<bool> open; // true for a dictionary
    for (size_t cursor = at; (cursor = text.find('<', cursor)) != std::string_view::npos;) {
        std::string_view rest = text.substr(cursor);
        if (rest.starts_with("<![CDATA[")) {
            size_t end = text.find("]]>", cursor);
            if (end == std::string_view::npos)
                return std::nullopt;
            cursor = end + 3;
            continue;
        }
        auto tag
            = std::find_if(std::begin(kTags), std::end(kTags), [&](std::string_view t) { return rest.starts_with(t); });
        if (tag == std::end(kTags)) {
            ++cursor;
            continue;
        }
        bool dictionary = tag->find("dict") != std::string_view::npos;
        cursor += tag->size();
        if ((*tag)[1] != '/') {
            open.push_back(dictionary);
            continue;
        }
        if (open.empty() || open.back() != dictionary)
            return std::nullopt;
        open.pop_back();
        if (open.empty())
            return cursor;
    }
    return std::nullopt;
}

// One past the end of the element holding no elements (a string, a number, "<true/>") whose start
// tag is at `at`: its end tag must be the next tag, character data sections and comments aside.
// Nullopt otherwise, so that a damaged end tag costs this element alone.
std::optional<size_t> xmlScalarEnd(std::string_view text, size_t at)
{
    size_t startEnd = text.find('>', at);
    if (startEnd == std::string_view::npos)
        return std::nullopt;
    if (text[startEnd - 1] == '/')
        return startEnd + 1;
    std::string close = "</" + std::string(text.substr(at + 1, startEnd - at - 1)) + ">";
    for (size_t cursor = startEnd + 1; (cursor = text.find('<', cursor)) != std::string_view::npos;) {
        std::string_view rest = text.substr(cursor);
        std::string_view skipTo = rest.starts_with("<![CDATA[") ? "]]>" : rest.starts_with("<!--") ? "-->" : "";
        if (skipTo.empty())
            return rest.starts_with(close) ? std::optional<size_t>(cursor + close.size()) : std::nullopt;
        size_t end = text.find(skipTo, cursor);
        if (end == std::string_view::npos)
            return std::nullopt;
        cursor = end + skipTo.size();
    }
    return std::nullopt;
}

// Whether an element that can be a value starts at the beginning of `rest`; `container` tells
// whether it is a dictionary or an array that holds elements (not "<dict/>").
bool startsXMLValue(std::string_view rest, bool* container)
{
    static constexpr std::string_view kContainers[] = { "<dict>", "<array>" };
    static constexpr std::string_view kOthers[] = { "<dict/>", "<array/>", "<string>", "<string/>", "<integer>",
        "<real>", "<date>", "<data>", "<data/>", "<true/>", "<false/>", "<integer/>", "<real/>", "<date/>" };
    for (std::string_view tag : kContainers) {
        if (rest.starts_with(tag)) {
            *container = true;
            return true;
        }
    }
    *container = false;
    return std::any_of(
        std::begin(kOthers), std::end(kOthers), [&](std::string_view tag) { return rest.starts_with(tag); });
}

// The top container of an XML document, found from its entries rather than from the document's
// outline, so that damage outside every entry (the declaration, the plist element, the
// container's own tags, the blanks between entries) costs nothing and damage inside an entry
// costs that entry alone. An entry is a key and its value in a dictionary, an element in an
// array; one that cannot be read is named in `unreadable` and left out, and a dictionary or
// array inside one, down to `reading.levels` below the top, is taken apart in the same way.
// After an entry that cannot be read the reader goes on just past its start tag, since a damaged
// end tag makes its extent unknowable: the entries after it are found whatever the damage, at the
// price of taking what a damaged container holds for entries of the top (a key seen before is
// not taken again). Nil when nothing in the text belongs to a container of that kind. A container
// inside the top is read the same way from its own text, its entries named after it
// (`container`) and `depth` levels below the top.
Value readXMLEntries(std::string_view text, uint32_t options, const PropertyListEntries::Reading& reading,
    std::vector<std::string>& unreadable, const std::string& container, int depth)
{
    bool dictionary = reading.top == PropertyListEntries::Top::Dictionary;
    bool keepGaps = !dictionary && reading.gaps == PropertyListEntries::Gaps::Keep;
    std::string_view opening = dictionary ? "<dict>" : "<array>";
    std::string_view empty = dictionary ? "<dict/>" : "<array/>";
    Value result = dictionary ? Value::mutableDictionary() : Value::mutableArray();
    bool found = false;
    size_t position = 0;
    // Entries found before this point may lie inside an entry that could not be read.
    size_t suspectUntil = 0;
    std::set<std::string> suspectKeys;
    auto lose = [&](const std::string& name) {
        unreadable.push_back(name);
        if (keepGaps)
            result.addObject(Value::null());
    };
    for (size_t cursor = text.find('<'); cursor != std::string_view::npos; cursor = text.find('<', cursor)) {
        std::string_view rest = text.substr(cursor);
        if (!found && (rest.starts_with(opening) || rest.starts_with(empty))) {
            found = true;
            cursor += rest.starts_with(opening) ? opening.size() : empty.size();
            continue;
        }
        bool holder = false; // the value holds elements: a dictionary or an array
        bool entry = dictionary ? rest.starts_with("<key>") : startsXMLValue(rest, &holder);
        if (!entry) {
            ++cursor;
            continue;
        }
        // An entry before the top's own start tag: that tag is damaged, and the top is open.
        found = true;
        size_t entryStart = cursor;
        std::string name = std::to_string(position++);
        size_t valueStart = cursor;
        if (dictionary) {
            size_t keyEnd = text.find('<', cursor + 5);
            Value key;
            if (keyEnd != std::string_view::npos && text.substr(keyEnd).starts_with("</key>")) {
                std::string keyElement = "<string>";
                keyElement.append(text.substr(cursor + 5, keyEnd - cursor - 5)).append("</string>");
                key = readXMLElement(keyElement, NSPropertyListSerialization::NSPropertyListImmutable);
            }
            if (!key.isString()) {
                unreadable.push_back(entryName(container, "#" + name, false));
                cursor += 5;
                continue;
            }
            name = key.string();
            std::optional<size_t> at = nextXMLTag(text, keyEnd + 6);
            if (!at || !startsXMLValue(text.substr(*at), &holder)) {
                unreadable.push_back(entryName(container, name, false));
                cursor = keyEnd + 6;
                continue;
            }
            valueStart = *at;
            if (cursor >= suspectUntil && !result[name].isNil() && !suspectKeys.contains(name)) {
                // A key seen before: the stored file never repeats one, so this is damage.
                unreadable.push_back(entryName(container, name, false));
                cursor = valueStart;
                continue;
            }
        }
        // Names in `unreadable` are paths from the top; `name` stays the key for this level.
        std::string path = entryName(container, name, !dictionary);
        std::optional<size_t> valueEnd = holder ? xmlContainerEnd(text, valueStart) : xmlScalarEnd(text, valueStart);
        // A container whose own end tag is damaged pairs its start tag with the end tag of the
        // one holding it, and so runs over the entries after it: an extent that leaves no end
        // tag for this level is not taken apart.
        bool takeApart
            = valueEnd && text.find(dictionary ? "</dict>" : "</array>", *valueEnd) != std::string_view::npos;
        Value value = valueEnd
            ? readXMLValue(text, valueStart, *valueEnd, options, path, depth, takeApart, reading, unreadable)
            : Value();
        if (value.isNil()) {
            if (!valueEnd)
                lose(path);
            else if (keepGaps)
                result.addObject(Value::null()); // readXMLValue named it
            // Past the start tag only, unless positions matter, or this is a container inside
            // the top and the value's extent can be trusted: what an entry inside holds is then
            // never taken for one of its entries.
            cursor = (keepGaps || (depth > 0 && takeApart)) && valueEnd ? *valueEnd : valueStart + 1;
            suspectUntil = std::max(suspectUntil, valueEnd ? *valueEnd : std::string_view::npos);
            continue;
        }
        if (!dictionary) {
            result.addObject(value);
        } else if (entryStart < suspectUntil) {
            // Found inside an entry that could not be read: it may belong to that entry rather
            // than to the top. It gives way to an entry of the same key found elsewhere, and a
            // later one replaces it (the entries inside a damaged one come before those after).
            if (result[name].isNil() || suspectKeys.contains(name)) {
                result.setObjectForKey(value, Value(name));
                suspectKeys.insert(name);
            }
        } else {
            if (suspectKeys.erase(name) == 0 && !result[name].isNil())
                unreadable.push_back(path);
            result.setObjectForKey(value, Value(name));
        }
        cursor = *valueEnd;
    }
    if (!found)
        return {};
    return options != NSPropertyListSerialization::NSPropertyListImmutable ? result : result.copy();
}

bool startsWith(const uint8_t* bytes, size_t length, std::string_view prefix)
{
    return length >= prefix.size() && std::memcmp(bytes, prefix.data(), prefix.size()) == 0;
}

// XML documents start (after blanks and a byte-order mark) with a declaration, a doctype or the
// plist element; everything else that is not binary is read as the old text format.
bool looksLikeXML(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    std::string_view rest = text.substr(i);
    return rest.starts_with("<?xml") || rest.starts_with("<!DOCTYPE") || rest.starts_with("<plist");
}

// The deepest nesting of <array> and <dict> elements. libplist parses and frees recursively, so
// a document nested deeply enough would overflow the stack inside it; such documents are
// refused before libplist sees them.
int xmlNestingDepth(std::string_view text)
{
    int depth = 0, deepest = 0;
    for (size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
        std::string_view tag = text.substr(i);
        bool opens = tag.starts_with("<array") || tag.starts_with("<dict");
        bool closes = tag.starts_with("</array") || tag.starts_with("</dict");
        if (opens) {
            size_t end = tag.find('>');
            if (end != std::string_view::npos && end > 0 && tag[end - 1] == '/')
                continue; // <array/>
            deepest = std::max(deepest, ++depth);
        } else if (closes && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// The bytes of a data Value, or of a string Value's UTF-8; an empty view for anything else.
std::string_view bytesOf(const Value& data)
{
    if (data.isString())
        return data.string();
    if (data.isData())
        return { reinterpret_cast<const char*>(data.bytes().data()), data.bytes().size() };
    return {};
}

} // namespace

Value NSPropertyListSerialization::propertyListWithData(
    const Value& data, uint32_t options, NSPropertyListFormat* format, Ref<NSError>* error)
{
    std::string_view view = bytesOf(data);
    const auto* bytes = reinterpret_cast<const uint8_t*>(view.data());
    size_t length = view.size();
    if (length == 0) {
        setError(error, NSPropertyListReadCorruptError, "Cannot parse a NULL or zero-length data");
        return {};
    }
    bool mutableContainers = options != NSPropertyListImmutable;
    std::string problem;

    if (startsWith(bytes, length, "bplist")) {
        Value result = PropertyListBinary::parse(bytes, length, mutableContainers, problem);
        if (result.isNil()) {
            setError(error, NSPropertyListReadCorruptError, problem);
            return {};
        }
        if (format)
            *format = NSPropertyListBinaryFormat_v1_0;
        return result;
    }

    // Text formats: UTF-16 (with a byte-order mark) or UTF-8.
    std::optional<std::string> text;
    if (startsWith(bytes, length, "\xFF\xFE") || startsWith(bytes, length, "\xFE\xFF"))
        text = NSString::decodeText(bytes, length, NSString::FileEncodingUTF16);
    else
        text = NSString::decodeText(bytes, length, NSString::FileEncodingUTF8);
    if (!text) {
        setError(error, NSPropertyListReadCorruptError, "Property list text is not valid Unicode");
        return {};
    }

    if (looksLikeXML(*text)) {
        // XML cannot hold a NUL character, and libplist asserts on a key holding one.
        if (text->find('\0') != std::string::npos) {
            setError(error, NSPropertyListReadCorruptError, "NUL character in XML property list");
            return {};
        }
        if (xmlNestingDepth(*text) > kMaximumDocumentDepth) {
            setError(error, NSPropertyListReadCorruptError, "Property list nested too deeply");
            return {};
        }
        if (text->size() > std::numeric_limits<uint32_t>::max()) {
            setError(error, NSPropertyListReadCorruptError, "XML property list too large");
            return {};
        }
        if (auto scalarProblem = xmlScalarProblem(*text)) {
            setError(error, NSPropertyListReadCorruptError, *scalarProblem);
            return {};
        }
        plist_t root = nullptr;
        plist_from_xml(text->data(), static_cast<uint32_t>(text->size()), &root);
        PlistPtr owned(root);
        if (!root) {
            setError(error, NSPropertyListReadCorruptError, "Corrupt XML property list");
            return {};
        }
        Value result = fromPlist(root, mutableContainers, 0, problem);
        if (result.isNil()) {
            setError(error, NSPropertyListReadCorruptError, problem);
            return {};
        }
        if (format)
            *format = NSPropertyListXMLFormat_v1_0;
        return result;
    }

    Value result = PropertyListText::parse(*text, mutableContainers, problem);
    if (result.isNil()) {
        setError(error, NSPropertyListReadCorruptError, "Old-style property list: " + problem);
        return {};
    }
    if (format)
        *format = NSPropertyListOpenStepFormat;
    return result;
}

Value NSPropertyListSerialization::dictionaryEntriesWithData(
    const Value& data, uint32_t options, std::vector<std::string>* unreadableKeys)
{
    return entriesWithData(
        data, options, TopContainer::Dictionary, PropertyListEntries::kMaximumDepth, ArrayGaps::Close, unreadableKeys);
}

Value NSPropertyListSerialization::entriesWithData(const Value& data, uint32_t options, TopContainer top, int levels,
    ArrayGaps gaps, std::vector<std::string>* unreadableKeys)
{
    bool dictionary = top == TopContainer::Dictionary;
    Value whole = propertyListWithData(data, options, nullptr, nullptr);
    if (!whole.isNil())
        return (dictionary ? whole.isDictionary() : whole.isArray()) ? whole : Value();
    PropertyListEntries::Reading reading { dictionary ? PropertyListEntries::Top::Dictionary
                                                      : PropertyListEntries::Top::Array,
        std::clamp(levels, 0, PropertyListEntries::kMaximumDepth),
        gaps == ArrayGaps::Keep ? PropertyListEntries::Gaps::Keep : PropertyListEntries::Gaps::Close };
    std::string_view view = bytesOf(data);
    const auto* bytes = reinterpret_cast<const uint8_t*>(view.data());
    bool mutableContainers = options != NSPropertyListImmutable;
    std::vector<std::string> unreadable;
    Value result;
    std::string problem;
    if (startsWith(bytes, view.size(), "bplist")) {
        result = PropertyListBinary::parseEntries(bytes, view.size(), mutableContainers, reading, unreadable, problem);
    } else if (startsWith(bytes, view.size(), "\xFF\xFE") || startsWith(bytes, view.size(), "\xFE\xFF")) {
        // UTF-16 is taken apart once it reads as text as a whole.
        if (auto text = NSString::decodeText(bytes, view.size(), NSString::FileEncodingUTF16))
            result = readXMLEntries(*text, options, reading, unreadable);
    } else {
        // Anything else is taken for XML, whose declaration may be the damaged part. The bytes
        // are not checked as UTF-8 as a whole: each key and value is, on its own.
        std::string_view text = view.starts_with("\xEF\xBB\xBF") ? view.substr(3) : view;
        result = readXMLEntries(text, options, reading, unreadable);
    }
    if (!result.isNil() && unreadableKeys)
        unreadableKeys->insert(unreadableKeys->end(), unreadable.begin(), unreadable.end());
    return result;
}

Value NSPropertyListSerialization::dataWithPropertyList(
    const Value& plist, NSPropertyListFormat format, uint32_t, Ref<NSError>* error)
{
    if (format != NSPropertyListXMLFormat_v1_0 && format != NSPropertyListBinaryFormat_v1_0) {
        setError(error, NSPropertyListWriteStreamError, "Property lists cannot be written in this format");
        return {};
    }
    WriteState state;
    if (!validate(plist, 0, state)) {
        setError(error, NSPropertyListWriteStreamError, state.problem);
        return {};
    }
    if (format == NSPropertyListBinaryFormat_v1_0) {
        std::vector<uint8_t> bytes = PropertyListBinary::write(plist);
        return Value::data(bytes.data(), bytes.size());
    }
    state = {};
    PlistPtr root = toPlist(plist, 0, state);
    if (!root) {
        setError(error, NSPropertyListWriteStreamError, state.problem);
        return {};
    }
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &out, &length);
    if (!out) {
        setError(error, NSPropertyListWriteStreamError, "The property list could not be written");
        return {};
    }
    Value data = Value::data(out, length);
    std::free(out);
    return data;
}

bool NSPropertyListSerialization::propertyListIsValidForFormat(const Value& plist, NSPropertyListFormat format)
{
    // The old text format is read only.
    if (format != NSPropertyListXMLFormat_v1_0 && format != NSPropertyListBinaryFormat_v1_0)
        return false;
    WriteState state;
    return validate(plist, 0, state);
}
