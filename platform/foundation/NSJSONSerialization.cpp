/*
 * Converts between JSON text and Value trees and reports failures through an optional NSError
 * slot. Reading checks the encoding, skips leading bytes and tries the fast JSONReader; when that
 * refuses, nlohmann's event parser drives Builder, which yields either a value or the details for
 * an exact error. Writing recurses through the tree with Writer, which gathers the text and stops
 * at the first thing JSON cannot hold. Validation is the same write with its text thrown away.
 */
#include "foundation/NSJSONSerialization.h"

#include "foundation/JSONReader.h"
#include "foundation/JSONReaderInternal.h"
#include "foundation/NSError.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace NSJSONSerialization {

namespace {

// The fast reader refuses deeper texts; the event reader then reports them.
constexpr size_t kMaximumJSONDepth = JSONReader::kMaximumDepth;

// Every failure shares one domain and code, so only the debug description tells them apart.
Ref<NSError> makeError(const std::string& debugDescription)
{
    return NSError::errorWithDomain(NSCocoaErrorDomain, NSJSONErrorCode,
        Value::dictionary({ { Value(NSDebugDescriptionErrorKey), Value(debugDescription) } }));
}

// Lets callers return the failure in one statement; a null slot means the description is dropped
// and only the default Value comes back.
Value fail(Ref<NSError>* error, const std::string& debugDescription)
{
    if (error)
        *error = makeError(debugDescription);
    return {};
}

// Offset of the first byte that does not start a well-formed UTF-8 sequence, if any.
std::optional<size_t> firstInvalidUTF8(std::string_view s)
{
    for (size_t i = 0; i < s.size();) {
        size_t length = JSONReader::utf8SequenceLength(s, i);
        if (length == 0)
            return i;
        i += length;
    }
    return std::nullopt;
}

// Builds Values straight from the parser's events, so object keys keep their order.
class Builder final : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit Builder(bool mutableContainers)
        : m_mutable(mutableContainers)
    {
    }

    // In these handlers, answering false makes the parser stop and sax_parse return false.
    bool null() override { return add(Value::null()); }
    bool boolean(bool v) override { return add(Value(v)); }
    // The parser reports negative integers as signed, the others as unsigned.
    bool number_integer(number_integer_t v) override { return add(jsonIntegerValue(static_cast<int64_t>(v))); }
    bool number_unsigned(number_unsigned_t v) override { return add(jsonUnsignedValue(static_cast<uint64_t>(v))); }
    bool number_float(number_float_t v, const string_t&) override { return add(Value(static_cast<double>(v))); }
    bool string(string_t& v) override { return add(Value(std::move(v))); }
    // JSON text has no binary values, so this event is refused.
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return push(false); }
    bool key(string_t& v) override
    {
        // The name waits in the open object's frame until add receives the value that belongs to
        // it.
        m_stack.back().key = Value(std::move(v));
        return true;
    }
    bool end_object() override { return pop(); }
    bool start_array(std::size_t) override { return push(true); }
    bool end_array() override { return pop(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override
    {
        // Counted from the start of the text given to the parser, so the caller adds the bytes it
        // skipped before that.
        m_errorPosition = position;
        return false;
    }

    Value result() const { return m_result; }
    bool isComplete() const { return m_complete; }
    bool isTooDeep() const { return m_tooDeep; }
    size_t errorPosition() const { return m_errorPosition; }

private:
    // One container still being read. Arrays fill elements; objects fill entries and use key for
    // the name whose value is still to come.
    struct Frame {
        bool isArray;
        Value key;
        std::vector<Value> elements;
        std::vector<std::pair<Value, Value>> entries;
    };

    // Puts a finished value where it belongs: into the innermost open container, or, with none
    // open, as the result of the whole text. In {"a":[1]} the 1 joins the array's frame, and the
    // finished array then joins the object's entries under "a". Repeated names each append an
    // entry; nothing is merged here.
    bool add(Value v)
    {
        if (m_stack.empty()) {
            m_result = std::move(v);
            m_complete = true;
            return true;
        }
        Frame& top = m_stack.back();
        if (top.isArray)
            top.elements.push_back(std::move(v));
        else
            top.entries.emplace_back(std::move(top.key), std::move(v));
        return true;
    }

    bool push(bool isArray)
    {
        // Refusing here ends the parse without a parse_error call, so the flag is what tells the
        // caller why.
        if (m_stack.size() >= kMaximumJSONDepth) {
            m_tooDeep = true;
            return false;
        }
        m_stack.push_back(Frame { isArray, {}, {}, {} });
        return true;
    }

    bool pop()
    {
        // The frame leaves the stack before add runs, so the finished container goes to its parent
        // and not into itself. The parser sends an end only after a matching start, so the stack
        // is not empty here.
        Frame frame = std::move(m_stack.back());
        m_stack.pop_back();
        Value finished;
        if (frame.isArray)
            finished
                = m_mutable ? Value::mutableArray(std::move(frame.elements)) : Value::array(std::move(frame.elements));
        else
            finished = m_mutable ? Value::mutableDictionary(std::move(frame.entries))
                                 : Value::dictionary(std::move(frame.entries));
        return add(std::move(finished));
    }

    bool m_mutable;
    std::vector<Frame> m_stack;
    Value m_result;
    // Set once the outermost value is finished. It stays set if the parser then meets more text,
    // which is how trailing garbage is told from a bad value.
    bool m_complete { false };
    bool m_tooDeep { false };
    size_t m_errorPosition { 0 };
};

// The four characters the JSON grammar allows between tokens; std::isspace would also accept
// vertical tab and form feed.
bool isJSONWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Appends to one growing string, so an instance serves a single document. After a failure the text
// is cut off midway and must not be used.
class Writer {
public:
    explicit Writer(bool pretty)
        : m_pretty(pretty)
    {
    }

    // Answers an error description, or nullopt when `v` was written.
    std::optional<std::string> write(const Value& v, size_t depth)
    {
        // depth is the number of containers around v. The limit bounds the recursion, so a
        // container that holds itself ends in an error and not in endless calls.
        if (depth > kMaximumJSONDepth)
            return std::string("Too many nested arrays or dictionaries in JSON write");
        switch (v.kind()) {
        case Value::Kind::Null:
            m_out += "null";
            return std::nullopt;
        case Value::Kind::Bool:
            m_out += v.boolValue() ? "true" : "false";
            return std::nullopt;
        case Value::Kind::Int:
        case Value::Kind::LongLong:
            m_out += v.description();
            return std::nullopt;
        case Value::Kind::Float:
        case Value::Kind::Double: {
            double d = v.doubleValue();
            // JSON has no notation for NaN or infinity, so either one fails the whole write.
            if (std::isnan(d))
                return std::string("Invalid number value (NaN) in JSON write");
            if (std::isinf(d))
                return std::string("Invalid number value (infinite) in JSON write");
            // Negative zero also compares equal to 0, so it is written without its sign.
            m_out += d == 0 ? "0" : Value(d).description();
            return std::nullopt;
        }
        case Value::Kind::String:
            return writeString(v.string());
        case Value::Kind::Array: {
            const auto& elements = v.elements();
            m_out += '[';
            for (size_t i = 0; i < elements.size(); ++i) {
                if (i)
                    m_out += ',';
                newline(depth + 1);
                if (auto failure = write(elements[i], depth + 1))
                    return failure;
            }
            // An empty container prints with an empty line inside when pretty-printing.
            if (elements.empty() && m_pretty)
                m_out += '\n';
            // Indents the closing bracket like the line that opened it: pretty-printed, [1,2] puts
            // each number on its own line two spaces in and the bracket at the margin. In compact
            // mode newline adds nothing.
            newline(depth);
            m_out += ']';
            return std::nullopt;
        }
        case Value::Kind::Dictionary: {
            const auto& entries = v.entries();
            m_out += '{';
            bool first = true;
            for (const auto& [key, object] : entries) {
                // A Value dictionary can have keys of other kinds, but JSON names must be strings.
                if (!key.isString())
                    return std::string("Invalid (non-string) key in JSON dictionary");
                if (!first)
                    m_out += ',';
                first = false;
                newline(depth + 1);
                if (auto failure = writeString(key.string()))
                    return failure;
                // Pretty output has a space on both sides of the colon, compact output none.
                m_out += m_pretty ? " : " : ":";
                if (auto failure = write(object, depth + 1))
                    return failure;
            }
            // An empty container prints with an empty line inside when pretty-printing.
            if (entries.empty() && m_pretty)
                m_out += '\n';
            newline(depth);
            m_out += '}';
            return std::nullopt;
        }
        default:
            return std::string("Invalid type in JSON write (") + v.kindName() + ")";
        }
    }

    std::string& text() { return m_out; }

private:
    void newline(size_t depth)
    {
        if (!m_pretty)
            return;
        m_out += '\n';
        m_out.append(depth * 2, ' ');
    }

    std::optional<std::string> writeString(const std::string& s)
    {
        // Checked before anything is appended. The test asks whether an offset was found, so a
        // fault at offset 0 counts as well.
        if (firstInvalidUTF8(s))
            return std::string("Invalid string (not UTF-8) in JSON write");
        m_out += '"';
        // Works byte by byte. The characters to escape are all ASCII, so the bytes of longer UTF-8
        // sequences pass through unchanged.
        for (char c : s) {
            switch (c) {
            case '"':
                m_out += "\\\"";
                break;
            case '\\':
                m_out += "\\\\";
                break;
            // JSON allows a slash to stand unescaped, but this writer always escapes it, so a/b
            // comes out as a\/b.
            case '/':
                m_out += "\\/";
                break;
            case '\b':
                m_out += "\\b";
                break;
            case '\f':
                m_out += "\\f";
                break;
            case '\n':
                m_out += "\\n";
                break;
            case '\r':
                m_out += "\\r";
                break;
            case '\t':
                m_out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
                    m_out += buf;
                } else {
                    m_out += c;
                }
            }
        }
        m_out += '"';
        return std::nullopt;
    }

    bool m_pretty;
    std::string m_out;
};

} // namespace

// Reads one JSON value from UTF-8 bytes. The checks run from cheap to costly, and the event parser
// runs only for texts the fast reader has refused, so ordinary input is parsed once.
Value JSONObjectWithData(std::string_view bytes, uint32_t options, Ref<NSError>* error)
{
    // The vectorised check first; the byte-wise one finds where the fault is.
    if (!JSONReader::isValidUTF8(bytes)) {
        if (auto bad = firstInvalidUTF8(bytes))
            return fail(error, "Unable to convert data to string around character " + std::to_string(*bad) + ".");
    }
    // Kept as an offset into the full input, so that reported positions count the byte order mark
    // and leading whitespace too.
    size_t start = 0;
    // A byte order mark is allowed before the text.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        start = 3;
    while (start < bytes.size() && isJSONWhitespace(bytes[start]))
        ++start;
    if (start == bytes.size())
        return fail(error, "No value.");
    // Looking at the first character is enough, since only an array can begin with [ and only an
    // object with {.
    if (!(options & NSJSONReadingAllowFragments) && bytes[start] != '[' && bytes[start] != '{')
        return fail(error, "JSON text did not start with array or object and option to allow fragments not set.");

    bool mutableContainers = (options & NSJSONReadingMutableContainers) != 0;
    std::string_view text = bytes.substr(start);
    // The fast reader first. It refuses every text the event reader refuses (and some more, such
    // as numbers beyond 64-bit integers and doubles); the event reader then decides between a
    // value and the exact error. Both make the same Values of what they accept.
    if (auto document = JSONReader::parse(text))
        return document->root().toValue(
            mutableContainers ? JSONReader::Containers::Mutable : JSONReader::Containers::Immutable);

    // Reached only after the fast reader gave up. Any exception thrown during the parse is treated
    // as a plain failure and goes on to the error choices below.
    Builder builder(mutableContainers);
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const std::exception&) {
        ok = false;
    }
    if (ok && builder.isComplete()) {
        // The event reader takes a NUL byte for the end of the text. No JSON text holds one
        // outside a string (and inside one it is refused), so one here follows the value.
        if (text.find('\0') != std::string_view::npos)
            return fail(error, "Garbage at end.");
        return builder.result();
    }
    // Tested first, because a refusal for depth leaves the error position at 0 and would otherwise
    // be reported as an invalid value.
    if (builder.isTooDeep())
        return fail(error, "Too many nested arrays or dictionaries.");
    // For two spaces followed by [1,x] start is 2 and the parser stops at 4, which makes 6; the
    // message then names character 5, where the x stands.
    size_t position = start + builder.errorPosition();
    if (builder.isComplete())
        return fail(error, "Garbage at end.");
    // The parser reports the position just past the offending token; name its start.
    return fail(error, "Invalid value around character " + std::to_string(position ? position - 1 : 0) + ".");
}

Value JSONObjectWithData(const Value::Bytes& bytes, uint32_t options, Ref<NSError>* error)
{
    // The view only borrows the caller's bytes for the length of this call. An empty vector ends
    // in the "No value." error.
    return JSONObjectWithData(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options, error);
}

Value dataWithJSONObject(const Value& object, uint32_t options, Ref<NSError>* error)
{
    // Writing has no fragment option: a lone string or number is refused at the top level, though
    // it is fine inside a container.
    if (!object.isArray() && !object.isDictionary())
        return fail(error, std::string("Invalid top-level type in JSON write (") + object.kindName() + ")");
    Writer writer((options & NSJSONWritingPrettyPrinted) != 0);
    if (auto failure = writer.write(object, 0))
        return fail(error, *failure);
    auto& text = writer.text();
    return Value::data(text.data(), text.size());
}

// Does a complete compact write and discards the text, so it applies the same rules as
// dataWithJSONObject and costs about as much. Calling both does the work twice.
bool isValidJSONObject(const Value& object)
{
    if (!object.isArray() && !object.isDictionary())
        return false;
    Writer writer(false);
    return !writer.write(object, 0).has_value();
}

} // namespace NSJSONSerialization
