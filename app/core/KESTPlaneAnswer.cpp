#include "app/core/KESTPlaneAnswer.h"

#include "app/core/KESTAddressTable.h"

#include "foundation/JSONReader.h"
#include "foundation/NSError.h"
#include "foundation/NSJSONSerialization.h"
#include "foundation/OpenAddressTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace {

using JSONElement = JSONReader::Element;

bool isJSONWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The text cut to the longest kept field, without splitting a UTF-8 sequence.
std::string_view boundedText(std::string_view text)
{
    size_t size = KESTPlaneAnswer::kMaximumTextFieldBytes;
    if (text.size() <= size)
        return text;
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80)
        --size;
    return text.substr(0, size);
}

void boundTextFields(KESTPlane::Fields& f)
{
    for (std::string* text : { &f.type, &f.route, &f.reg, &f.callsign, &f.squawk, &f.fltno }) {
        if (text->size() > KESTPlaneAnswer::kMaximumTextFieldBytes)
            text->resize(boundedText(*text).size());
    }
}

// Reads the fields of a plane info array into `f`, under the rules KESTPlane::fieldsFromInfo
// applies to a decoded one: at least 13 elements, texts at 0-3, 10 and 12, numbers at 4-9 and
// 11; false for anything else. Numbers convert as the decoded answer's do
// (JSONElement::number() is the decoder's conversion). The texts point into the document, so
// reading plane after plane copies no text.
bool readElementFields(const JSONElement& element, KESTPlane::FieldsView& f)
{
    using enum JSONElement::Expected;
    static constexpr JSONElement::Expected kLayout[13]
        = { String, String, String, String, Number, Number, Number, Number, Number, Number, String, Number, String };
    JSONElement::RecordField e[13];
    if (!element.readRecord(kLayout, e))
        return false;
    f.type = boundedText(e[0].text);
    f.route = boundedText(e[1].text);
    f.reg = boundedText(e[2].text);
    f.callsign = boundedText(e[3].text);
    f.lat = e[4].number;
    f.lon = e[5].number;
    f.altitude = e[6].number;
    f.heading = e[7].number;
    f.speed = e[8].number;
    f.mtime = e[9].number;
    f.squawk = boundedText(e[10].text);
    // number().intValue() keeps the low 32 bits of the number cut to a whole one: within 32 bits
    // that is the cut itself, found without making the Value.
    double dataType = e[11].number;
    if (dataType > -2147483649.0 && dataType < 2147483648.0) {
        f.dataType = static_cast<int32_t>(dataType);
    } else {
        JSONElement::Scalar scalars[12];
        element.firstScalars(scalars);
        f.dataType = scalars[11].element.number().intValue();
    }
    f.fltno = boundedText(e[12].text);
    return true;
}

// One bit per hash value's low bits, for telling the keys that certainly occur once from those
// that may not: with at least eight bits per key, about a tenth of the keys share their bit with
// another, and only they are compared. It is small enough to stay in the cache, where a table
// holding every key would not.
class KeyFilter {
public:
    explicit KeyFilter(size_t count)
    {
        size_t bits = 64;
        while (bits < 8 * count)
            bits *= 2;
        m_words.resize(bits / 64);
        m_mask = bits - 1;
    }

    // Sets the hash's bit and answers whether it was set already.
    bool testAndSet(uint32_t hash)
    {
        size_t bit = hash & m_mask;
        uint64_t& word = m_words[bit / 64];
        uint64_t flag = uint64_t(1) << (bit % 64);
        bool was = word & flag;
        word |= flag;
        return was;
    }

    bool test(uint32_t hash) const
    {
        size_t bit = hash & m_mask;
        return (m_words[bit / 64] >> (bit % 64)) & 1;
    }

    void clear() { std::fill(m_words.begin(), m_words.end(), 0); }

private:
    std::vector<uint64_t> m_words;
    size_t m_mask { 0 };
};

// The code unit of the \uXXXX escape at `at` (the backslash), if there is one.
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

// Whether `token` is a number by JSON's grammar, and whether it is an integer.
struct NumberToken {
    bool valid { false };
    bool integer { false };
};

NumberToken numberToken(std::string_view token)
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
        return {};
    bool integer = true;
    if (at < token.size() && token[at] == '.') {
        ++at;
        integer = false;
        if (!digits())
            return {};
    }
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
        ++at;
        integer = false;
        if (at < token.size() && (token[at] == '+' || token[at] == '-'))
            ++at;
        if (!digits())
            return {};
    }
    return { at == token.size(), integer };
}

} // namespace

// An answer the fast reader refused, with the faults that no decoder takes inside a value mended
// so that the fast reader can read the rest, and each mended value marked. The grammar is left
// as it was, for the reader to judge: bytes that are not UTF-8 become the mark, an unpaired
// escaped surrogate the mark's escape, a number out of range a list holding the mark. An integer
// beyond 64 bits, which the general decoder takes as a double, is written as that double. The
// mark is a noncharacter the answer does not hold, raw or escaped, so a decoded text holds it
// only where a fault was.
struct KESTPlaneAnswerMend {
    std::string text;
    // The mark's UTF-8 bytes.
    std::string mark;
    // What each marked string held, as raw text between its quotes, in the order of the text.
    std::vector<std::string> marked;
};

namespace {

// Nullopt when there is nothing to mend, or no mark is free.
std::optional<KESTPlaneAnswerMend> mendedAnswer(std::string_view text)
{
    // The noncharacters U+FDD0 to U+FDEF, U+FFFE and U+FFFF.
    std::vector<uint32_t> candidates;
    for (uint32_t unit = 0xFDD0; unit <= 0xFDEF; ++unit)
        candidates.push_back(unit);
    candidates.push_back(0xFFFE);
    candidates.push_back(0xFFFF);
    std::vector<bool> escaped(candidates.size(), false);
    for (size_t at = text.find("\\u"); at != std::string_view::npos; at = text.find("\\u", at + 1)) {
        if (auto unit = escapedUnit(text, at)) {
            auto found = std::find(candidates.begin(), candidates.end(), *unit);
            if (found != candidates.end())
                escaped[size_t(found - candidates.begin())] = true;
        }
    }
    KESTPlaneAnswerMend mended;
    std::string markEscape;
    for (size_t index = 0; index < candidates.size() && mended.mark.empty(); ++index) {
        uint32_t unit = candidates[index];
        std::string bytes { char(0xE0 | (unit >> 12)), char(0x80 | ((unit >> 6) & 0x3F)), char(0x80 | (unit & 0x3F)) };
        if (escaped[index] || text.find(bytes) != std::string_view::npos)
            continue;
        mended.mark = bytes;
        char escape[7];
        std::snprintf(escape, sizeof escape, "\\u%04X", unit);
        markEscape = escape;
    }
    if (mended.mark.empty())
        return std::nullopt;

    std::string& out = mended.text;
    out.reserve(text.size() + 64);
    bool changed = false;
    bool inString = false;
    bool stringMarked = false;
    size_t stringStart = 0;
    for (size_t at = 0; at < text.size();) {
        char c = text[at];
        if (static_cast<unsigned char>(c) >= 0x80) {
            size_t length = JSONReader::utf8SequenceLength(text, at);
            if (length == 0) {
                out += mended.mark;
                stringMarked = stringMarked || inString;
                changed = true;
                ++at;
            } else {
                out.append(text.substr(at, length));
                at += length;
            }
            continue;
        }
        if (inString) {
            if (c == '"') {
                if (stringMarked)
                    mended.marked.emplace_back(text.substr(stringStart, at - stringStart));
                inString = false;
            } else if (c == '\\') {
                if (auto unit = escapedUnit(text, at); unit && *unit >= 0xD800 && *unit <= 0xDFFF) {
                    auto low = escapedUnit(text, at + 6);
                    if (*unit <= 0xDBFF && low && *low >= 0xDC00 && *low <= 0xDFFF) {
                        out.append(text.substr(at, 12));
                        at += 12;
                    } else {
                        out += markEscape;
                        stringMarked = true;
                        changed = true;
                        at += 6;
                    }
                    continue;
                }
                // Any other escape is copied whole, so an escaped quote does not end the string.
                if (at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) < 0x80) {
                    out.append(text.substr(at, 2));
                    at += 2;
                    continue;
                }
            }
            out += c;
            ++at;
            continue;
        }
        if (c == '"') {
            inString = true;
            stringMarked = false;
            stringStart = at + 1;
            out += c;
            ++at;
            continue;
        }
        if (c != '-' && !(c >= '0' && c <= '9')) {
            out += c;
            ++at;
            continue;
        }
        size_t end = at;
        while (end < text.size() && isNumberByte(text[end]))
            ++end;
        std::string token(text.substr(at, end - at));
        at = end;
        NumberToken number = numberToken(token);
        if (!number.valid) {
            out += token;
            continue;
        }
        bool fits = true;
        if (number.integer) {
            const char* first = token.data();
            const char* last = token.data() + token.size();
            if (token[0] == '-') {
                int64_t value;
                fits = std::from_chars(first, last, value).ec == std::errc();
            } else {
                uint64_t value;
                fits = std::from_chars(first, last, value).ec == std::errc();
            }
        }
        double value = std::strtod(token.c_str(), nullptr);
        if (!std::isfinite(value)) {
            out += "[\"" + markEscape + "\"]";
            mended.marked.push_back(token);
            changed = true;
        } else if (!fits) {
            char written[32];
            std::snprintf(written, sizeof written, "%.17g", value);
            out += written;
            changed = true;
        } else {
            out += token;
        }
    }
    if (!changed)
        return std::nullopt;
    return mended;
}

// How many strings (keys included) of the element hold the mark.
size_t markedStrings(const JSONElement& element, std::string_view mark)
{
    switch (element.kind()) {
    case JSONElement::Kind::String:
        return element.string().find(mark) != std::string_view::npos ? 1 : 0;
    case JSONElement::Kind::Array: {
        size_t count = 0;
        for (JSONElement child : element.elements())
            count += markedStrings(child, mark);
        return count;
    }
    case JSONElement::Kind::Object: {
        size_t count = 0;
        for (const JSONReader::Field& field : element.fields())
            count += (field.key.find(mark) != std::string_view::npos ? 1 : 0) + markedStrings(field.value, mark);
        return count;
    }
    default:
        return 0;
    }
}

// One value as the general decoder reads it, as an answer: the answer, or nullptr without an error
// for JSON that holds no plane table, or nullptr with the decoder's error.
std::shared_ptr<const KESTPlaneAnswer> generallyDecoded(std::string_view bytes, Ref<NSError>* error)
{
    Ref<NSError> refusal;
    Value json
        = NSJSONSerialization::JSONObjectWithData(bytes, NSJSONSerialization::NSJSONReadingMutableContainers, &refusal);
    if (refusal || json.isNil()) {
        if (error)
            *error = refusal ? refusal
                             : NSError::errorWithDomain(NSCocoaErrorDomain, NSJSONSerialization::NSJSONErrorCode,
                                 Value::dictionary({ { Value(NSDebugDescriptionErrorKey), Value("No value.") } }));
        return nullptr;
    }
    return KESTPlaneAnswer::fromJSONObject(json);
}

} // namespace

std::shared_ptr<const KESTPlaneAnswer> KESTPlaneAnswer::fromJSONObject(const Value& answer)
{
    Value planes = answer.isDictionary() ? answer["planes"] : Value();
    if (!planes.isDictionary())
        return nullptr;
    auto result = std::make_shared<KESTPlaneAnswer>();
    result->m_records.reserve(planes.count());
    for (const auto& [key, info] : planes.entries()) {
        Record record;
        record.adshex = key.stringValue();
        // Only a text key names a plane.
        if (key.isString()) {
            record.fields = KESTPlane::fieldsFromInfo(info);
            if (record.fields)
                boundTextFields(*record.fields);
        }
        result->m_records.push_back(std::move(record));
    }
    return result;
}

std::shared_ptr<const KESTPlaneAnswer> KESTPlaneAnswer::decode(
    std::string_view bytes, size_t allocatedAfter, Ref<NSError>* error)
{
    // Only an object is read here; the general decoder reads everything else (and takes a byte
    // order mark).
    size_t start = 0;
    while (start < bytes.size() && isJSONWhitespace(bytes[start]))
        ++start;
    if (start == bytes.size() || bytes[start] != '{')
        return generallyDecoded(bytes, error);
    std::string_view text = bytes.substr(start);
    if (auto document = JSONReader::parse(text, allocatedAfter))
        return *fromDocument(std::move(*document), nullptr);

    // The reader refused the text. When the refusal lies only in faults inside values that no
    // decoder takes (text that is not UTF-8, an unpaired escaped surrogate, a number out of
    // range) or in integers beyond 64 bits, the mended text reads, and the records holding a
    // fault read as malformed while the rest are kept.
    if (auto mended = mendedAnswer(text)) {
        if (auto document = JSONReader::parse(mended->text)) {
            if (auto answer = fromDocument(std::move(*document), &*mended))
                return *answer;
        }
    }
    // Anything else is for the general decoder to take, or to refuse with its reason.
    return generallyDecoded(bytes, error);
}

std::optional<std::shared_ptr<const KESTPlaneAnswer>> KESTPlaneAnswer::fromDocument(
    JSONReader document, const KESTPlaneAnswerMend* mended)
{
    std::string_view mark = mended ? std::string_view(mended->mark) : std::string_view();
    auto holdsMark = [&](std::string_view text) { return mended && text.find(mark) != std::string_view::npos; };
    JSONElement root = document.root();
    // A repeated key's last value counts.
    std::optional<JSONElement> table;
    size_t tableField = 0;
    size_t fieldIndex = 0;
    for (const JSONReader::Field& field : root.fields()) {
        if (holdsMark(field.key))
            return std::nullopt;
        if (field.key == "planes") {
            table = field.value;
            tableField = fieldIndex;
        }
        ++fieldIndex;
    }
    // A fault anywhere but in the records of the table that counts refuses the whole answer.
    if (mended) {
        fieldIndex = 0;
        for (const JSONReader::Field& field : root.fields()) {
            if ((!table || fieldIndex != tableField) && markedStrings(field.value, mark) > 0)
                return std::nullopt;
            ++fieldIndex;
        }
    }
    if (!table || table->kind() != JSONElement::Kind::Object) {
        if (mended && !mended->marked.empty())
            return std::nullopt;
        return std::shared_ptr<const KESTPlaneAnswer>();
    }

    auto result = std::make_shared<KESTPlaneAnswer>();
    auto& entries = result->m_entries;
    auto& spoiled = result->m_spoiled;
    size_t count = table->count();
    entries = takeSpareEntries();
    entries.reserve(count);
    // The entries are listed in the table's order, each key with its hash; the keys whose hashes
    // share their filter bit with another's are then compared, and a repeated key's value goes
    // to its first entry.
    std::vector<uint32_t> hashes;
    hashes.reserve(count);
    KeyFilter filter(count);
    std::vector<uint32_t> sharedHashes;
    // The marked strings come in the order of the text, so the n-th marked one held the n-th
    // mended text.
    size_t marked = 0;
    constexpr size_t kBatch = 32;
    JSONReader::Field batch[kBatch];
    JSONReader::Fields fields = table->fields();
    while (size_t taken = fields.takeFront(batch)) {
        for (size_t at = 0; at < taken; ++at) {
            const JSONReader::Field& field = batch[at];
            if (mended) [[unlikely]] {
                if (holdsMark(field.key)) {
                    if (marked < mended->marked.size())
                        result->m_unreadableKeys.push_back(printableKey(mended->marked[marked]));
                    marked += 1 + markedStrings(field.value, mark);
                    continue;
                }
                size_t faults = markedStrings(field.value, mark);
                marked += faults;
                spoiled.push_back(faults > 0);
            }
            uint32_t hash = KESTAddressHash(field.key);
            if (filter.testAndSet(hash))
                sharedHashes.push_back(hash);
            entries.push_back({ field.key, field.value });
            hashes.push_back(hash);
        }
    }
    if (!sharedHashes.empty()) {
        filter.clear();
        for (uint32_t hash : sharedHashes)
            filter.testAndSet(hash);
        // A repeated key's value goes to its first entry, and its later entries are dropped.
        // Each shared bit stands for two keys or more.
        OpenAddressTable index;
        index.reserve(2 * sharedHashes.size());
        std::vector<size_t> dropped;
        for (size_t listed = 0; listed < entries.size(); ++listed) {
            if (!filter.test(hashes[listed]))
                continue;
            // The keys here share their filter bits (the hashes' low bits) in pairs: the index
            // takes the hash with all its bits folded into the low ones.
            uint32_t hash = uint32_t((uint64_t(hashes[listed]) * 0x9E3779B97F4A7C15ULL) >> 32);
            auto earlier = index.find(hash, [&](uint32_t n) { return entries[n].key == entries[listed].key; });
            if (earlier == OpenAddressTable::npos) {
                index.insert(hash, uint32_t(listed));
                continue;
            }
            entries[earlier].value = entries[listed].value;
            if (!spoiled.empty())
                spoiled[earlier] = spoiled[listed];
            dropped.push_back(listed);
        }
        // The entries after a dropped one move up.
        if (!dropped.empty()) {
            size_t kept = dropped.front();
            auto next = dropped.begin();
            for (size_t listed = kept; listed < entries.size(); ++listed) {
                if (next != dropped.end() && *next == listed) {
                    ++next;
                    continue;
                }
                entries[kept] = entries[listed];
                if (!spoiled.empty())
                    spoiled[kept] = spoiled[listed];
                ++kept;
            }
            entries.resize(kept);
            if (!spoiled.empty())
                spoiled.resize(kept);
        }
    }
    // The keys and values point into the document, which the answer now keeps.
    result->m_document = std::move(document);
    return std::shared_ptr<const KESTPlaneAnswer>(std::move(result));
}

namespace {

std::mutex s_spareEntriesLock;

} // namespace

std::vector<KESTPlaneAnswer::Entry> KESTPlaneAnswer::s_spareEntries;

std::vector<KESTPlaneAnswer::Entry> KESTPlaneAnswer::takeSpareEntries()
{
    std::lock_guard guard(s_spareEntriesLock);
    return std::exchange(s_spareEntries, {});
}

std::string KESTPlaneAnswer::printableKey(std::string_view key)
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

KESTPlaneAnswer::~KESTPlaneAnswer()
{
    // The roomier list is kept when two answers were held at once.
    std::lock_guard guard(s_spareEntriesLock);
    if (m_entries.capacity() > s_spareEntries.capacity()) {
        m_entries.clear();
        s_spareEntries = std::move(m_entries);
    }
}

size_t KESTPlaneAnswer::size() const
{
    return m_document ? m_entries.size() : m_records.size();
}

std::string_view KESTPlaneAnswer::key(size_t index) const
{
    return m_document ? m_entries[index].key : std::string_view(m_records[index].adshex);
}

bool KESTPlaneAnswer::readFields(size_t index, KESTPlane::FieldsView& fields) const
{
    if (m_document) {
        if (!m_spoiled.empty() && m_spoiled[index])
            return false;
        return readElementFields(m_entries[index].value, fields);
    }
    const auto& record = m_records[index];
    if (!record.fields)
        return false;
    const KESTPlane::Fields& f = *record.fields;
    fields = { f.type, f.route, f.reg, f.callsign, f.squawk, f.fltno, f.lat, f.lon, f.altitude, f.heading, f.speed,
        f.mtime, f.dataType };
    return true;
}

bool KESTPlaneAnswer::readFields(size_t index, KESTPlane::Fields& fields) const
{
    KESTPlane::FieldsView view;
    if (!readFields(index, view))
        return false;
    fields = view.fields();
    return true;
}

std::vector<KESTPlaneAnswer::Record> KESTPlaneAnswer::records() const
{
    std::vector<Record> records;
    records.reserve(size());
    for (size_t index = 0; index < size(); ++index) {
        Record record { std::string(key(index)), KESTPlane::Fields() };
        if (!readFields(index, *record.fields))
            record.fields.reset();
        records.push_back(std::move(record));
    }
    return records;
}
