#pragma once

#include "foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

// The fast JSON reader: parses UTF-8 JSON text into a read-only document that its users walk
// without building a Value for what they skip. NSJSONSerialization turns whole documents into
// Values with it (toValue); readers of large answers, such as the live feed's plane table, pick
// out the parts they need. Both get their numbers from Element::number(), so a number reads
// the same whichever way it is taken.
//
// It refuses every text NSJSONSerialization's event reader refuses, and more: numbers beyond
// 64-bit integers and doubles, nesting deeper than kMaximumDepth. A refused text answers
// nullopt; it is for the caller to read it some other way or report it.
//
// Parsing takes buffers the process keeps for the next document, so a busy program does not
// allocate them per text; a document parsed while another holds them, or a text too large for
// them, gets buffers of its own. The shared buffers grow with room to spare, and are made smaller
// again once a run of texts needs far less than they take. A document belongs to one thread at a
// time; any thread.
struct JSONReaderAccess;

class JSONReader {
    // The parser's own element or position, held as bytes so that its type stays out of this
    // header.
    struct Handle {
        alignas(8) unsigned char bytes[16];
    };

public:
    // Texts nested deeper than this are refused. NSJSONSerialization reads and writes to the
    // same depth.
    static constexpr size_t kMaximumDepth = 512;

    // Whether the containers toValue makes can be changed.
    enum class Containers : uint8_t { Immutable, Mutable };

    class Elements;
    class Fields;

    // One value of a document; valid while its document is held. Cheap to copy.
    class Element {
    public:
        enum class Kind : uint8_t { Null, Bool, Number, String, Array, Object };

        // A null element of no document. Its handle is left unset (it is never read while the
        // element is null), so an array of elements costs nothing to declare.
        Element() = default;

        Kind kind() const { return m_kind; }
        bool isString() const { return m_kind == Kind::String; }
        // Numbers and true/false, which decode as Bool numbers.
        bool isNumber() const { return m_kind == Kind::Number || m_kind == Kind::Bool; }

        // The text of a string; empty for any other element. It points into the document.
        std::string_view string() const;
        // The Value NSJSONSerialization makes of a number or of true/false: integers that fit
        // 32 bits as Int, other non-negative integers as unsigned and negative ones as signed
        // LongLong, the rest as Double; true/false as Bool. Nil for any other element.
        Value number() const;
        // number().doubleValue() without making the Value: 0 for any other element.
        double doubleValue() const;
        // The whole element as NSJSONSerialization reads it: objects as dictionaries in
        // document order (a repeated key keeps its first place and its last value), arrays,
        // strings, numbers as number() gives them, null as NSNull.
        Value toValue(Containers containers) const;

        // The elements of an array, in order; none for any other element.
        Elements elements() const;
        // The key/value pairs of an object in document order, repeated keys included; none for
        // any other element.
        Fields fields() const;
        // How many elements or pairs an array or object holds; 0 for any other element.
        size_t count() const;
        // Fills `out` with the first elements of an array in order, in one call rather than a
        // call per step, and answers how many it filled: fewer than out.size() when the array
        // is shorter, 0 for any other element.
        size_t firstElements(std::span<Element> out) const;
        // An element with what string() and doubleValue() answer for it, read with it.
        struct Scalar;
        // firstElements for a caller that reads the elements' texts and numbers: each comes with
        // its text and number, so reading a record of many fields is one call, not one per field.
        size_t firstScalars(std::span<Scalar> out) const;
        // What a reader of records laid out alike expects each element to be: a string, or a
        // number (true/false included, as isNumber()).
        enum class Expected : uint8_t { String, Number };
        // A string's text or a number's doubleValue(), as readRecord reads them.
        struct RecordField {
            std::string_view text;
            double number;
        };
        // Reads the first expected.size() elements of an array whose layout the caller knows,
        // each into the same place of `out` (a string's text, a number's doubleValue()), and
        // answers true; false, `out` then unspecified, for an element of another kind, an array
        // shorter than `expected`, `out` shorter than it, or anything but an array. For the many
        // records of a table: only the values are written, and each element's kind is tested
        // once, against what is expected.
        bool readRecord(std::span<const Expected> expected, std::span<RecordField> out) const;
        // The same with the parser's element reads called rather than inlined into it: the plain
        // way, timed beside readRecord.
        bool readRecordCallingTheParser(std::span<const Expected> expected, std::span<RecordField> out) const;

    private:
        friend struct ::JSONReaderAccess;
        Handle m_handle;
        Kind m_kind { Kind::Null };
    };

    // One key/value pair of an object; the key points into the document.
    struct Field {
        std::string_view key;
        Element value;
    };

    // The elements of an array: `for (JSONReader::Element e : element.elements())`.
    class Elements {
    public:
        class Iterator {
        public:
            using iterator_category = std::input_iterator_tag;
            using value_type = Element;
            using difference_type = std::ptrdiff_t;
            Element operator*() const;
            Iterator& operator++();
            bool operator==(const Iterator& other) const;

        private:
            friend struct ::JSONReaderAccess;
            Handle m_position {};
        };
        Iterator begin() const { return m_begin; }
        Iterator end() const { return m_end; }

    private:
        friend struct ::JSONReaderAccess;
        Iterator m_begin;
        Iterator m_end;
    };

    // The pairs of an object: `for (JSONReader::Field f : element.fields())`.
    class Fields {
    public:
        class Iterator {
        public:
            using iterator_category = std::input_iterator_tag;
            using value_type = Field;
            using difference_type = std::ptrdiff_t;
            Field operator*() const;
            Iterator& operator++();
            bool operator==(const Iterator& other) const;

        private:
            friend struct ::JSONReaderAccess;
            Handle m_position {};
        };
        Iterator begin() const { return m_begin; }
        Iterator end() const { return m_end; }
        // Moves the first pairs into `out` in order, as many as fit, in one call rather than a
        // call per step, and answers how many it moved (fewer than out.size() only at the end);
        // the range then starts after them. For walking a large object a batch at a time.
        size_t takeFront(std::span<Field> out);

    private:
        friend struct ::JSONReaderAccess;
        Iterator m_begin;
        Iterator m_end;
    };

    // Parses `text`, which the document does not keep (it reads a copy); nullopt when the text
    // is refused. The top level may be any value.
    static std::optional<JSONReader> parse(std::string_view text);
    // The same, for a text followed by `allocatedAfter` bytes of memory that may be read (a
    // byte vector's or string's spare capacity; their values do not matter). With at least
    // kReadInPlacePadding of them the text is read where it lies instead of being copied first.
    static constexpr size_t kReadInPlacePadding = 64;
    static std::optional<JSONReader> parse(std::string_view text, size_t allocatedAfter);

    // What the process's shared parser holds: the largest text its buffers take without being
    // made again, and how many times they have been made (grown, or made smaller after larger
    // texts stopped coming). For tests and benchmarks.
    struct SharedBuffers {
        size_t capacity { 0 };
        uint64_t made { 0 };
    };
    static SharedBuffers sharedBuffers();
    // How the shared parser's buffers grow for a text larger than they take: with room for a
    // quarter more (at most 4 MB), so that texts growing a little at a time seldom make them again
    // (the default); or, the plain way a benchmark times beside it, to the text's size.
    enum class SharedBufferGrowth : uint8_t { WithRoom, ToEachText };
    static void setSharedBufferGrowth(SharedBufferGrowth growth);
    // Lets the shared parser's buffers go; false, and nothing let go, while a document holds
    // them. For a test or benchmark that needs them as a fresh process has them.
    static bool releaseSharedBuffers();

    // Whether `bytes` is well-formed UTF-8, checked many bytes at a time.
    static bool isValidUTF8(std::string_view bytes);
    // The length of the well-formed UTF-8 sequence at `at` (1 to 4), or 0 where none starts:
    // a stray or missing continuation byte, an overlong form, a surrogate or a code point above
    // U+10FFFF. For finding and mending the bytes a text is refused for.
    static size_t utf8SequenceLength(std::string_view bytes, size_t at);

    JSONReader(JSONReader&&) noexcept;
    JSONReader& operator=(JSONReader&&) noexcept;
    ~JSONReader();

    // The document's top-level value.
    Element root() const;

private:
    friend struct ::JSONReaderAccess;
    struct Document;
    explicit JSONReader(std::unique_ptr<Document> document);

    std::unique_ptr<Document> m_document;
};

// Left unset until firstScalars fills it: a record's worth of them costs nothing to declare.
struct JSONReader::Element::Scalar {
    Element element;
    // element.string() and element.doubleValue().
    std::string_view text;
    double number;
};
