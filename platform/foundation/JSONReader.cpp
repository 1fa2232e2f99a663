#include "foundation/JSONReader.h"

#include "foundation/JSONReaderInternal.h"

#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// The largest text the shared parser takes. Its buffers grow to take the largest text it has read
// lately (a hundred thousand planes' answer is about 9 MB), with room (see withRoom); a text past
// this gets a parser of its own, whose buffers go with it, so one huge text does not hold its
// memory for the whole run.
constexpr size_t kSharedCapacity = 64 * 1024 * 1024;

// One parser keeps its buffers between texts (allocating them anew for every answer costs more
// than the parse, most of it in page faults). The flag rather than a mutex marks it taken, so
// that a thread that holds a document and parses another simply gets a parser of its own.
std::atomic<bool> s_sharedParserTaken { false };

// How many times the shared parser's buffers have been made.
std::atomic<uint64_t> s_sharedBuffersMade { 0 };

simdjson::dom::parser& sharedParser()
{
    static simdjson::dom::parser s_parser(kSharedCapacity);
    return s_parser;
}

// The document the shared parser parses into: its tape and strings, which the parser grows to
// take each text larger than any before it. Held apart from the parser so that it can be let go
// whole (a fresh document holds nothing) when the parser's buffers are made smaller.
simdjson::dom::document& sharedDocument()
{
    static simdjson::dom::document s_document;
    return s_document;
}

// The room the shared parser's buffers leave when they grow: a quarter of the text, at most
// kMaximumRoom, rounded up to kRoomGranule and never past kSharedCapacity. A feed whose answers
// grow a little from poll to poll then makes its buffers again every twenty polls or so rather
// than at every answer larger than any before it (each time writing them afresh, a fault a page),
// and a single large text leaves at most kMaximumRoom unused past its own size.
constexpr size_t kMaximumRoom = 4 * 1024 * 1024;
constexpr size_t kRoomGranule = 64 * 1024;

// Buffers that take more than four times the largest of the last kShrinkWindow texts are made
// again to that text's size (with its room), unless they take no more than kAlwaysKept: a single
// huge text does not keep its buffers for the rest of the run, while a feed whose full answers
// come every few polls, with smaller ones between them, keeps the room for its full answers.
constexpr size_t kShrinkWindow = 64;
constexpr size_t kAlwaysKept = 1024 * 1024;

// The texts read since the window started, and the largest of them. Read and written only by
// the shared parser's holder.
size_t s_windowTexts = 0;
size_t s_windowLargest = 0;

size_t withRoom(size_t size)
{
    size_t grown = size + std::min(size / 4, kMaximumRoom);
    grown = (grown + kRoomGranule - 1) / kRoomGranule * kRoomGranule;
    return std::max(size, std::min(grown, kSharedCapacity));
}

// Whether buffers grow with room (the default) or, the plain way a benchmark times beside it, to
// the size of each text larger than any before it.
std::atomic<bool> s_growsWithRoom { true };

// The capacity the shared parser's buffers should have for a text of `size` bytes, when they have
// `capacity`. Called only by the shared parser's holder.
size_t sharedCapacityFor(size_t size, size_t capacity)
{
    s_windowLargest = std::max(s_windowLargest, size);
    if (++s_windowTexts == kShrinkWindow) {
        size_t largest = s_windowLargest;
        s_windowTexts = 0;
        s_windowLargest = 0;
        if (capacity > kAlwaysKept && capacity / 4 > largest)
            return withRoom(largest);
    }
    if (capacity >= size)
        return capacity;
    return s_growsWithRoom.load(std::memory_order_relaxed) ? withRoom(size) : size;
}

// Makes the parser's buffers take a text of `size` bytes, with the depth kMaximumDepth (deeper
// nesting fails the parse; later texts keep it). The shared parser's buffers are sized by
// sharedCapacityFor; another parser's take the text. When the shared parser's buffers are made
// smaller, its document is let go with them and made at the next text's size by the parse. False
// when the buffers cannot be had, or the text is past the parser's limit.
bool readyBuffers(simdjson::dom::parser& parser, size_t size)
{
    size = std::max(size, simdjson::dom::MINIMAL_DOCUMENT_CAPACITY);
    if (size > parser.max_capacity())
        return false;
    bool shared = &parser == &sharedParser();
    size_t capacity = shared ? sharedCapacityFor(size, parser.capacity()) : std::max(size, parser.capacity());
    if (parser.capacity() != capacity || parser.max_depth() != JSONReader::kMaximumDepth) {
        bool smaller = capacity < parser.capacity();
        if (parser.allocate(capacity, JSONReader::kMaximumDepth))
            return false;
        if (shared) {
            s_sharedBuffersMade.fetch_add(1, std::memory_order_relaxed);
            if (smaller)
                sharedDocument() = simdjson::dom::document();
        }
    }
    return true;
}

JSONReader::Element::Kind kindOf(simdjson::dom::element_type type)
{
    using Type = simdjson::dom::element_type;
    using Kind = JSONReader::Element::Kind;
    switch (type) {
    case Type::ARRAY:
        return Kind::Array;
    case Type::OBJECT:
        return Kind::Object;
    case Type::INT64:
    case Type::UINT64:
    case Type::DOUBLE:
        return Kind::Number;
    case Type::STRING:
        return Kind::String;
    case Type::BOOL:
        return Kind::Bool;
    case Type::NULL_VALUE:
        break;
    }
    return Kind::Null;
}

} // namespace

struct JSONReader::Document {
    ~Document()
    {
        if (holdsSharedParser)
            s_sharedParserTaken.store(false, std::memory_order_release);
    }

    simdjson::dom::parser* parser { nullptr };
    std::unique_ptr<simdjson::dom::parser> ownParser;
    // The tape and strings the root lies in: the shared document with the shared parser, else
    // ownDocument.
    simdjson::dom::document* document { nullptr };
    simdjson::dom::document ownDocument;
    bool holdsSharedParser { false };
    simdjson::dom::element root;
};

// Moves the parser's elements and iterators in and out of the header's opaque handles.
struct JSONReaderAccess {
    using Element = JSONReader::Element;
    using Handle = JSONReader::Handle;
    using DOMElement = simdjson::dom::element;

    template <typename T> static Handle pack(const T& value)
    {
        static_assert(sizeof(T) <= sizeof(Handle) && alignof(T) <= alignof(Handle));
        static_assert(std::is_trivially_copyable_v<T>);
        Handle handle;
        std::memcpy(handle.bytes, &value, sizeof(T));
        return handle;
    }

    template <typename T> static T unpack(const Handle& handle)
    {
        T value;
        std::memcpy(static_cast<void*>(&value), handle.bytes, sizeof(T));
        return value;
    }

    // A number's or true/false's doubleValue() into `out`; false for any other element.
    static bool numberOf(DOMElement element, double& out)
    {
        using Type = simdjson::dom::element_type;
        switch (element.type()) {
        case Type::INT64:
            out = static_cast<double>(element.get_int64().value_unsafe());
            return true;
        case Type::UINT64:
            out = static_cast<double>(element.get_uint64().value_unsafe());
            return true;
        case Type::DOUBLE:
            out = element.get_double().value_unsafe();
            return true;
        case Type::BOOL:
            out = element.get_bool().value_unsafe() ? 1 : 0;
            return true;
        default:
            return false;
        }
    }

    static Element make(DOMElement element)
    {
        Element result;
        result.m_handle = pack(element);
        result.m_kind = kindOf(element.type());
        return result;
    }

    static DOMElement element(const Element& element) { return unpack<DOMElement>(element.m_handle); }

    static Value number(DOMElement element)
    {
        using Type = simdjson::dom::element_type;
        switch (element.type()) {
        case Type::BOOL:
            return Value(element.get_bool().value_unsafe());
        case Type::INT64:
            return jsonIntegerValue(element.get_int64().value_unsafe());
        case Type::UINT64:
            return jsonUnsignedValue(element.get_uint64().value_unsafe());
        case Type::DOUBLE:
            return Value(element.get_double().value_unsafe());
        default:
            return Value();
        }
    }

    static Value convert(DOMElement element, JSONReader::Containers containers)
    {
        bool isMutable = containers == JSONReader::Containers::Mutable;
        using Type = simdjson::dom::element_type;
        switch (element.type()) {
        case Type::NULL_VALUE:
            return Value::null();
        case Type::STRING:
            return Value(element.get_string().value_unsafe());
        case Type::ARRAY: {
            simdjson::dom::array array = element.get_array().value_unsafe();
            std::vector<Value> elements;
            elements.reserve(array.size());
            for (DOMElement child : array)
                elements.push_back(convert(child, containers));
            return isMutable ? Value::mutableArray(std::move(elements)) : Value::array(std::move(elements));
        }
        case Type::OBJECT: {
            simdjson::dom::object object = element.get_object().value_unsafe();
            std::vector<std::pair<Value, Value>> entries;
            entries.reserve(object.size());
            for (simdjson::dom::key_value_pair field : object)
                entries.emplace_back(Value(field.key), convert(field.value, containers));
            return isMutable ? Value::mutableDictionary(std::move(entries)) : Value::dictionary(std::move(entries));
        }
        default:
            return number(element);
        }
    }

    static JSONReader::Elements elements(const Element& element)
    {
        JSONReader::Elements range;
        if (element.kind() != Element::Kind::Array)
            return range;
        simdjson::dom::array array = JSONReaderAccess::element(element).get_array().value_unsafe();
        range.m_begin.m_position = pack(array.begin());
        range.m_end.m_position = pack(array.end());
        return range;
    }

    static JSONReader::Fields fields(const Element& element)
    {
        JSONReader::Fields range;
        if (element.kind() != Element::Kind::Object)
            return range;
        simdjson::dom::object object = JSONReaderAccess::element(element).get_object().value_unsafe();
        range.m_begin.m_position = pack(object.begin());
        range.m_end.m_position = pack(object.end());
        return range;
    }

    template <typename Position, typename Iterator> static void advance(Iterator& iterator)
    {
        auto position = unpack<Position>(iterator.m_position);
        ++position;
        iterator.m_position = pack(position);
    }

    template <typename Position, typename Iterator> static bool equal(const Iterator& a, const Iterator& b)
    {
        return !(unpack<Position>(a.m_position) != unpack<Position>(b.m_position));
    }

    static Element elementAt(const JSONReader::Elements::Iterator& iterator)
    {
        return make(*unpack<simdjson::dom::array::iterator>(iterator.m_position));
    }

    static JSONReader::Field fieldAt(const JSONReader::Fields::Iterator& iterator)
    {
        simdjson::dom::key_value_pair pair = *unpack<simdjson::dom::object::iterator>(iterator.m_position);
        return { pair.key, make(pair.value) };
    }

    static size_t takeFront(JSONReader::Fields& fields, std::span<JSONReader::Field> out)
    {
        using Position = simdjson::dom::object::iterator;
        auto position = unpack<Position>(fields.m_begin.m_position);
        auto end = unpack<Position>(fields.m_end.m_position);
        size_t count = 0;
        for (; count < out.size() && position != end; ++position) {
            simdjson::dom::key_value_pair pair = *position;
            out[count++] = { pair.key, make(pair.value) };
        }
        fields.m_begin.m_position = pack(position);
        return count;
    }

    static const JSONReader::Document& document(const JSONReader& reader) { return *reader.m_document; }
};

// MARK: Elements

std::string_view JSONReader::Element::string() const
{
    if (m_kind != Kind::String)
        return {};
    return JSONReaderAccess::element(*this).get_string().value_unsafe();
}

Value JSONReader::Element::number() const
{
    if (!isNumber())
        return Value();
    return JSONReaderAccess::number(JSONReaderAccess::element(*this));
}

double JSONReader::Element::doubleValue() const
{
    double number = 0;
    if (isNumber())
        JSONReaderAccess::numberOf(JSONReaderAccess::element(*this), number);
    return number;
}

Value JSONReader::Element::toValue(Containers containers) const
{
    // A default element belongs to no document; it reads as the null it stands for.
    if (m_kind == Kind::Null)
        return Value::null();
    return JSONReaderAccess::convert(JSONReaderAccess::element(*this), containers);
}

JSONReader::Elements JSONReader::Element::elements() const
{
    return JSONReaderAccess::elements(*this);
}

JSONReader::Fields JSONReader::Element::fields() const
{
    return JSONReaderAccess::fields(*this);
}

size_t JSONReader::Element::count() const
{
    switch (m_kind) {
    case Kind::Array:
        return JSONReaderAccess::element(*this).get_array().value_unsafe().size();
    case Kind::Object:
        return JSONReaderAccess::element(*this).get_object().value_unsafe().size();
    default:
        return 0;
    }
}

size_t JSONReader::Element::firstElements(std::span<Element> out) const
{
    if (m_kind != Kind::Array)
        return 0;
    simdjson::dom::array array = JSONReaderAccess::element(*this).get_array().value_unsafe();
    size_t count = 0;
    for (simdjson::dom::element child : array) {
        if (count == out.size())
            break;
        out[count++] = JSONReaderAccess::make(child);
    }
    return count;
}

size_t JSONReader::Element::firstScalars(std::span<Scalar> out) const
{
    if (m_kind != Kind::Array)
        return 0;
    using Type = simdjson::dom::element_type;
    simdjson::dom::array array = JSONReaderAccess::element(*this).get_array().value_unsafe();
    size_t count = 0;
    for (simdjson::dom::element child : array) {
        if (count == out.size())
            break;
        Scalar& scalar = out[count++];
        scalar.element = JSONReaderAccess::make(child);
        scalar.text = {};
        scalar.number = 0;
        if (child.type() == Type::STRING)
            scalar.text = child.get_string().value_unsafe();
        else
            JSONReaderAccess::numberOf(child, scalar.number);
    }
    return count;
}

namespace {

bool readRecordOf(simdjson::dom::element record, std::span<const JSONReader::Element::Expected> expected,
    std::span<JSONReader::Element::RecordField> out)
{
    using Type = simdjson::dom::element_type;
    simdjson::dom::array array = record.get_array().value_unsafe();
    auto position = array.begin();
    auto end = array.end();
    for (size_t index = 0; index < expected.size(); ++index, ++position) {
        if (position == end)
            return false;
        simdjson::dom::element child = *position;
        auto& field = out[index];
        if (expected[index] == JSONReader::Element::Expected::Number) {
            if (!JSONReaderAccess::numberOf(child, field.number))
                return false;
        } else {
            if (child.type() != Type::STRING)
                return false;
            field.text = child.get_string().value_unsafe();
        }
    }
    return true;
}

} // namespace

// Flattened: the parser's element reads (its type tests, numbers and strings) are inlined rather
// than called, which more than halves the time a table's records take to read.
[[gnu::flatten]] bool JSONReader::Element::readRecord(
    std::span<const Expected> expected, std::span<RecordField> out) const
{
    if (m_kind != Kind::Array || out.size() < expected.size())
        return false;
    return readRecordOf(JSONReaderAccess::element(*this), expected, out);
}

bool JSONReader::Element::readRecordCallingTheParser(
    std::span<const Expected> expected, std::span<RecordField> out) const
{
    if (m_kind != Kind::Array || out.size() < expected.size())
        return false;
    return readRecordOf(JSONReaderAccess::element(*this), expected, out);
}

JSONReader::Element JSONReader::Elements::Iterator::operator*() const
{
    return JSONReaderAccess::elementAt(*this);
}

JSONReader::Elements::Iterator& JSONReader::Elements::Iterator::operator++()
{
    JSONReaderAccess::advance<simdjson::dom::array::iterator>(*this);
    return *this;
}

bool JSONReader::Elements::Iterator::operator==(const Iterator& other) const
{
    return JSONReaderAccess::equal<simdjson::dom::array::iterator>(*this, other);
}

JSONReader::Field JSONReader::Fields::Iterator::operator*() const
{
    return JSONReaderAccess::fieldAt(*this);
}

JSONReader::Fields::Iterator& JSONReader::Fields::Iterator::operator++()
{
    JSONReaderAccess::advance<simdjson::dom::object::iterator>(*this);
    return *this;
}

bool JSONReader::Fields::Iterator::operator==(const Iterator& other) const
{
    return JSONReaderAccess::equal<simdjson::dom::object::iterator>(*this, other);
}

size_t JSONReader::Fields::takeFront(std::span<Field> out)
{
    return JSONReaderAccess::takeFront(*this, out);
}

// MARK: Documents

JSONReader::JSONReader(std::unique_ptr<Document> document)
    : m_document(std::move(document))
{
}

JSONReader::JSONReader(JSONReader&&) noexcept = default;
JSONReader& JSONReader::operator=(JSONReader&&) noexcept = default;
JSONReader::~JSONReader() = default;

std::optional<JSONReader> JSONReader::parse(std::string_view text)
{
    return parse(text, 0);
}

std::optional<JSONReader> JSONReader::parse(std::string_view text, size_t allocatedAfter)
{
    static_assert(kReadInPlacePadding >= simdjson::SIMDJSON_PADDING);
    auto document = std::make_unique<Document>();
    // A text too large for the shared parser, or one that comes while another document holds
    // it, gets a parser of its own.
    if (text.size() <= kSharedCapacity && !s_sharedParserTaken.exchange(true, std::memory_order_acquire)) {
        document->holdsSharedParser = true;
        document->parser = &sharedParser();
        document->document = &sharedDocument();
    } else {
        document->ownParser = std::make_unique<simdjson::dom::parser>();
        document->parser = document->ownParser.get();
        document->document = &document->ownDocument;
    }
    simdjson::dom::parser& parser = *document->parser;
    if (!readyBuffers(parser, text.size()))
        return std::nullopt;
    // The parser reads a little past the end of the text: it copies a text without that much
    // memory after it into a padded buffer of its own.
    bool copy = allocatedAfter < kReadInPlacePadding;
    if (parser.parse_into_document(*document->document, text.data(), text.size(), copy).get(document->root))
        return std::nullopt;
    return JSONReader(std::move(document));
}

JSONReader::SharedBuffers JSONReader::sharedBuffers()
{
    return { sharedParser().capacity(), s_sharedBuffersMade.load(std::memory_order_relaxed) };
}

void JSONReader::setSharedBufferGrowth(SharedBufferGrowth growth)
{
    s_growsWithRoom.store(growth == SharedBufferGrowth::WithRoom, std::memory_order_relaxed);
}

bool JSONReader::releaseSharedBuffers()
{
    if (s_sharedParserTaken.exchange(true, std::memory_order_acquire))
        return false;
    sharedParser() = simdjson::dom::parser(kSharedCapacity);
    sharedDocument() = simdjson::dom::document();
    s_windowTexts = 0;
    s_windowLargest = 0;
    s_sharedParserTaken.store(false, std::memory_order_release);
    return true;
}

bool JSONReader::isValidUTF8(std::string_view bytes)
{
    return simdjson::validate_utf8(bytes.data(), bytes.size());
}

size_t JSONReader::utf8SequenceLength(std::string_view s, size_t at)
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

JSONReader::Element JSONReader::root() const
{
    return JSONReaderAccess::make(JSONReaderAccess::document(*this).root);
}
