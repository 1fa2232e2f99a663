#include "foundation/JSONReader.h"

#include "foundation/NSJSONSerialization.h"
#include "foundation/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <span>
#include <string>
#include <vector>

using Kind = JSONReader::Element::Kind;

// A number read from the document is the Value NSJSONSerialization makes of it, kind and
// signedness included, so readers that pick numbers out of a document (the live feed's plane
// table) convert them as the decoded answer does.
TEST(JSONReader, NumbersReadAsNSJSONSerializationReadsThem)
{
    struct Case {
        const char* text;
        Value::Kind kind;
        const char* description;
        bool isUnsigned = false;
    };
    const Case cases[] = {
        { "0", Value::Kind::Int, "0" },
        { "-0", Value::Kind::Int, "0" },
        { "2147483647", Value::Kind::Int, "2147483647" },
        { "-2147483648", Value::Kind::Int, "-2147483648" },
        { "2147483648", Value::Kind::LongLong, "2147483648" },
        { "-2147483649", Value::Kind::LongLong, "-2147483649" },
        { "9223372036854775807", Value::Kind::LongLong, "9223372036854775807" },
        { "9223372036854775808", Value::Kind::LongLong, "9223372036854775808", true },
        { "18446744073709551615", Value::Kind::LongLong, "18446744073709551615", true },
        { "-9223372036854775808", Value::Kind::LongLong, "-9223372036854775808" },
        { "1.5", Value::Kind::Double, "1.5" },
        { "1.0", Value::Kind::Double, "1" },
        { "-0.0", Value::Kind::Double, "-0" },
        { "1e308", Value::Kind::Double, nullptr },
        { "true", Value::Kind::Bool, nullptr },
        { "false", Value::Kind::Bool, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = std::string("[") + c.text + "]";
        auto document = JSONReader::parse(text);
        ASSERT_TRUE(document);
        JSONReader::Element element;
        ASSERT_EQ(document->root().firstElements({ &element, 1 }), 1u);
        EXPECT_TRUE(element.isNumber());
        Value read = element.number();
        Value decoded = NSJSONSerialization::JSONObjectWithData(text, 0, nullptr)[0];
        EXPECT_EQ(read.kind(), c.kind);
        EXPECT_EQ(read.kind(), decoded.kind());
        EXPECT_EQ(read.isUnsigned(), c.isUnsigned);
        EXPECT_EQ(read.isUnsigned(), decoded.isUnsigned());
        EXPECT_EQ(read.description(), decoded.description());
        if (c.description) {
            EXPECT_EQ(read.description(), c.description);
        }
        EXPECT_EQ(element.toValue(JSONReader::Containers::Immutable).description(), decoded.description());
    }
}

// Walking a document: pairs in document order with repeated keys kept, elements, the first
// elements of an array in one call, and nothing for the wrong kind of element.
TEST(JSONReader, WalksObjectsAndArrays)
{
    auto document = JSONReader::parse(R"({"b":[1,"x",null,[2]],"a":"\u00e9","b":{}})");
    ASSERT_TRUE(document);
    JSONReader::Element root = document->root();
    EXPECT_EQ(root.kind(), Kind::Object);
    EXPECT_EQ(root.count(), 3u);

    std::vector<std::string> keys;
    std::vector<Kind> kinds;
    for (const JSONReader::Field& field : root.fields()) {
        keys.emplace_back(field.key);
        kinds.push_back(field.value.kind());
    }
    EXPECT_EQ(keys, std::vector<std::string>({ "b", "a", "b" }));
    EXPECT_EQ(kinds, std::vector<Kind>({ Kind::Array, Kind::String, Kind::Object }));

    JSONReader::Element list = (*root.fields().begin()).value;
    std::vector<Kind> elementKinds;
    for (JSONReader::Element element : list.elements())
        elementKinds.push_back(element.kind());
    EXPECT_EQ(elementKinds, std::vector<Kind>({ Kind::Number, Kind::String, Kind::Null, Kind::Array }));

    JSONReader::Element first[6];
    EXPECT_EQ(list.firstElements({ first, 2 }), 2u);
    EXPECT_EQ(first[1].string(), "x");
    EXPECT_EQ(list.firstElements(first), 4u);
    EXPECT_EQ(
        first[3].toValue(JSONReader::Containers::Immutable).description(), Value::array({ Value(2) }).description());

    // Asking an element for what it is not answers nothing.
    JSONReader::Element text = (*++root.fields().begin()).value;
    EXPECT_EQ(text.string(), "\xC3\xA9");
    EXPECT_TRUE(text.number().isNil());
    EXPECT_EQ(text.count(), 0u);
    EXPECT_EQ(text.firstElements(first), 0u);
    EXPECT_TRUE(text.elements().begin() == text.elements().end());
    EXPECT_TRUE(list.fields().begin() == list.fields().end());
    EXPECT_EQ(first[0].string(), "");
    JSONReader::Element none;
    EXPECT_EQ(none.kind(), Kind::Null);
    EXPECT_TRUE(none.toValue(JSONReader::Containers::Immutable).isNull());
}

// Texts the reader refuses, for the caller to read another way; and documents parsed while
// another is held (here on the same thread) stay valid side by side.
// Taking an object's pairs a batch at a time gives them as walking it one by one does, whatever
// the batch's size, and a range taken to its end gives no more.
TEST(JSONReader, TakesAnObjectsPairsInBatches)
{
    auto document = JSONReader::parse(R"({"k1":1,"k2":"two","k1":[3],"k4":{},"k5":null})");
    ASSERT_TRUE(document);
    JSONReader::Element root = document->root();
    std::vector<std::string> walked;
    for (const JSONReader::Field& field : root.fields())
        walked.push_back(
            std::string(field.key) + ":" + field.value.toValue(JSONReader::Containers::Immutable).description());
    ASSERT_EQ(walked.size(), 5u);

    for (size_t batch : { 1, 2, 3, 5, 8 }) {
        SCOPED_TRACE(batch);
        JSONReader::Fields fields = root.fields();
        std::vector<JSONReader::Field> out(batch);
        std::vector<std::string> taken;
        while (size_t count = fields.takeFront(out)) {
            EXPECT_TRUE(count == batch || taken.size() + count == walked.size());
            for (size_t index = 0; index < count; ++index)
                taken.push_back(std::string(out[index].key) + ":"
                    + out[index].value.toValue(JSONReader::Containers::Immutable).description());
        }
        EXPECT_EQ(taken, walked);
        EXPECT_TRUE(fields.begin() == fields.end());
        EXPECT_EQ(fields.takeFront(out), 0u);
    }
    // Anything but an object has no pairs to take.
    JSONReader::Field out[2];
    EXPECT_EQ((*root.fields().begin()).value.fields().takeFront(out), 0u);
    EXPECT_EQ(JSONReader::Element().fields().takeFront(out), 0u);
}

// Reading an array's scalars at once gives each element with the text and number its own
// string() and doubleValue() answer, for every kind of element, and stops where the array or
// the room does.
TEST(JSONReader, ReadsAnArraysScalarsAsItsElementsAnswerThem)
{
    auto document
        = JSONReader::parse(R"(["BAW1",51.5,-7,18446744073709551615,true,false,null,"",[1],{"a":2},"é",2.5e-3])");
    ASSERT_TRUE(document);
    JSONReader::Element list = document->root();
    JSONReader::Element elements[16];
    JSONReader::Element::Scalar scalars[16];
    size_t count = list.firstElements(elements);
    ASSERT_EQ(count, 12u);
    ASSERT_EQ(list.firstScalars(scalars), count);
    for (size_t index = 0; index < count; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(scalars[index].element.kind(), elements[index].kind());
        EXPECT_EQ(scalars[index].text, elements[index].string());
        EXPECT_EQ(scalars[index].number, elements[index].doubleValue());
        EXPECT_EQ(scalars[index].element.number().description(), elements[index].number().description());
    }
    EXPECT_EQ(scalars[0].text, "BAW1");
    EXPECT_EQ(scalars[2].number, -7);
    EXPECT_EQ(scalars[4].number, 1);

    EXPECT_EQ(list.firstScalars({ scalars, 3 }), 3u);
    EXPECT_EQ(scalars[1].number, 51.5);
    EXPECT_EQ(scalars[0].element.firstScalars(scalars), 0u); // not an array
}

// Reading a record of a known layout gives each element's text or number as firstScalars does,
// and refuses a record with any element of another kind, one too short for the layout, or
// anything but an array.
TEST(JSONReader, ReadsARecordOfAKnownLayoutOrRefusesIt)
{
    using enum JSONReader::Element::Expected;
    const JSONReader::Element::Expected layout[] = { String, Number, Number, Number, Number, String, Number };
    struct Case {
        const char* text;
        bool reads;
    };
    const Case cases[] = {
        { R"(["BAW1",51.5,-7,18446744073709551615,true,"",false])", true },
        { R"(["é\n",1e308,-0.0,-9223372036854775808,2.5e-3,"x",0,"more",[1],{"a":2}])", true },
        { R"(["BAW1",51.5,-7,1,true,""])", false }, // one short
        { R"([])", false },
        { R"([7,51.5,-7,1,true,"",0])", false }, // a number where a string is expected
        { R"(["BAW1","51.5",-7,1,true,"",0])", false }, // a string where a number is expected
        { R"(["BAW1",51.5,null,1,true,"",0])", false },
        { R"(["BAW1",51.5,-7,[1],true,"",0])", false },
        { R"(["BAW1",51.5,-7,1,true,{"a":""},0])", false },
        { R"(["BAW1",51.5,-7,1,true,null,0])", false },
        { R"({"a":"BAW1"})", false },
        { R"("BAW1")", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto document = JSONReader::parse(c.text);
        ASSERT_TRUE(document);
        JSONReader::Element record = document->root();
        JSONReader::Element::RecordField fields[std::size(layout)];
        ASSERT_EQ(record.readRecord(layout, fields), c.reads);
        if (!c.reads)
            continue;
        JSONReader::Element::Scalar scalars[std::size(layout)];
        ASSERT_EQ(record.firstScalars(scalars), std::size(layout));
        for (size_t index = 0; index < std::size(layout); ++index) {
            SCOPED_TRACE(index);
            if (layout[index] == String) {
                EXPECT_EQ(fields[index].text, scalars[index].text);
            } else {
                EXPECT_EQ(fields[index].number, scalars[index].number);
                EXPECT_EQ(std::signbit(fields[index].number), std::signbit(scalars[index].number));
            }
        }
    }
    // Room for fewer fields than the layout names reads nothing.
    auto document = JSONReader::parse(R"(["BAW1",51.5,-7,1,true,"",0])");
    ASSERT_TRUE(document);
    JSONReader::Element::RecordField fields[3];
    EXPECT_FALSE(document->root().readRecord(layout, fields));
    EXPECT_TRUE(document->root().readRecord(std::span(layout, 3), fields));
    EXPECT_EQ(fields[0].text, "BAW1");
    EXPECT_EQ(fields[2].number, -7);
    EXPECT_FALSE(JSONReader::Element().readRecord(layout, fields));
}

TEST(JSONReader, RefusesWhatItCannotReadAndKeepsDocumentsApart)
{
    const std::string refused[] = {
        "",
        "{",
        "[1] x",
        "[\"\xFF\"]",
        "[123456789012345678901234567890]",
        std::string(513, '[') + std::string(513, ']'),
    };
    for (const auto& text : refused) {
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_FALSE(JSONReader::parse(text));
    }
    EXPECT_TRUE(JSONReader::parse(std::string(512, '[') + std::string(512, ']')));
    EXPECT_TRUE(JSONReader::parse("7"));

    auto first = JSONReader::parse(R"(["first"])");
    auto second = JSONReader::parse(R"(["second"])");
    ASSERT_TRUE(first && second);
    JSONReader::Element a;
    JSONReader::Element b;
    first->root().firstElements({ &a, 1 });
    second->root().firstElements({ &b, 1 });
    EXPECT_EQ(a.string(), "first");
    EXPECT_EQ(b.string(), "second");
    second.reset();
    auto third = JSONReader::parse(R"(["third"])");
    ASSERT_TRUE(third);
    EXPECT_EQ(a.string(), "first");

    EXPECT_TRUE(JSONReader::isValidUTF8("plain \xC3\xA9"));
    EXPECT_FALSE(JSONReader::isValidUTF8("bad \xC3"));
}

// A text with room allocated after it is read where it lies: what follows it in memory never
// becomes part of it ("12" does not read as 1277...), and it reads as its copy does.
TEST(JSONReader, ReadsATextWithRoomAfterItAsItsCopy)
{
    const std::string filler(JSONReader::kReadInPlacePadding, '7');
    for (std::string text : { "12", R"({"a":[1,2.5,"x"]})", "[1,2", "tru", R"("ab)", "-" }) {
        SCOPED_TRACE(text);
        std::string room = text + filler;
        auto inPlace = JSONReader::parse(std::string_view(room.data(), text.size()), filler.size());
        auto copied = JSONReader::parse(text);
        ASSERT_EQ(bool(inPlace), bool(copied));
        if (inPlace) {
            EXPECT_EQ(inPlace->root().toValue(JSONReader::Containers::Immutable),
                copied->root().toValue(JSONReader::Containers::Immutable));
        }
    }
}

namespace {

// A text of `size` bytes the parser reads quickly whatever its size: an array of one number,
// padded with spaces.
std::string paddedText(size_t size)
{
    std::string text = "[1";
    text.resize(size - 1, ' ');
    return text + "]";
}

// Lets the shared parser's buffers go before and after a test, so that it starts from the
// buffers a fresh process has and leaves none of its own to the next test.
struct FreshSharedBuffers {
    FreshSharedBuffers() { EXPECT_TRUE(JSONReader::releaseSharedBuffers()); }
    ~FreshSharedBuffers() { JSONReader::releaseSharedBuffers(); }
};

} // namespace

// Answers that grow a little from poll to poll (a feed at its busiest hour): the parser's buffers
// grow with room to spare, so they are made again now and then rather than for every answer
// larger than any before it, each time written afresh. A single large text leaves room for a
// quarter more at most, never past the largest text the shared parser takes; buffers far larger
// than the texts that come after them are let go.
TEST(JSONReader, GrowsItsSharedBuffersWithRoomToSpare)
{
    FreshSharedBuffers fresh;
    size_t size = 256 * 1024;
    auto before = JSONReader::sharedBuffers();
    for (int poll = 0; poll < 50; ++poll, size += size / 100) {
        SCOPED_TRACE(poll);
        ASSERT_TRUE(JSONReader::parse(paddedText(size)));
        EXPECT_GE(JSONReader::sharedBuffers().capacity, size);
    }
    EXPECT_LE(JSONReader::sharedBuffers().made - before.made, 3u) << "the buffers were made for each larger answer";

    const size_t large = 16 * 1024 * 1024;
    ASSERT_TRUE(JSONReader::parse(paddedText(large)));
    EXPECT_GE(JSONReader::sharedBuffers().capacity, large);
    EXPECT_LE(JSONReader::sharedBuffers().capacity, large + large / 4 + 64 * 1024);

    // Texts a hundredth of its size, for longer than the feed goes between its largest answers:
    // the large text's buffers go, and those of the small ones keep their room.
    for (int text = 0; text < 200; ++text)
        ASSERT_TRUE(JSONReader::parse(paddedText(large / 100)));
    EXPECT_LT(JSONReader::sharedBuffers().capacity, large / 8);
    EXPECT_GE(JSONReader::sharedBuffers().capacity, large / 100);
}

// Texts whose parse fills each of the parser's buffers to the end of what it takes for their
// size, in buffers large enough that each is mapped on its own (made then for 2 MB pages): every
// element reads back.
TEST(JSONReader, ReadsTextsThatFillItsLargeBuffersToTheirEnd)
{
    FreshSharedBuffers fresh;
    constexpr size_t kBytes = 8 * 1024 * 1024;
    struct Case {
        const char* what;
        std::string element;
    };
    // One structural a byte ("0,"), and five bytes of strings for three of text ("\"\",").
    for (const Case& c : std::vector<Case> { { "numbers", "0" }, { "empty strings", R"("")" } }) {
        SCOPED_TRACE(c.what);
        size_t count = kBytes / (c.element.size() + 1);
        std::string text = "[";
        text.reserve(kBytes + 2);
        for (size_t index = 0; index < count; ++index) {
            text += c.element;
            text += index + 1 < count ? "," : "]";
        }
        auto document = JSONReader::parse(text);
        ASSERT_TRUE(document);
        size_t read = 0;
        for (JSONReader::Element element : document->root().elements())
            read += element.kind() != JSONReader::Element::Kind::Null;
        EXPECT_EQ(read, count);
        EXPECT_GE(JSONReader::sharedBuffers().capacity, text.size());
    }
}
