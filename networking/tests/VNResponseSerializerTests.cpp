/*
 * Checks how HTTP bodies become objects or errors, for plain bytes, JSON, property lists, images
 * and a compound of several serializers. Small helpers build a canned response and an in-memory
 * PNG, so no request is sent. Tables push a response and a body through
 * responseObjectForResponseDataError and judge the answer and the error separately, because a body
 * can parse although its status is refused. The later tests send configured serializers through
 * copy() and through a keyed archive, then read the settings back to see which ones travel.
 */
#include "networking/VNCompoundResponseSerializer.h"
#include "networking/VNHTTPResponseSerializer.h"
#include "networking/VNImageResponseSerializer.h"
#include "networking/VNJSONResponseSerializer.h"
#include "networking/VNPropertyListResponseSerializer.h"

#include "foundation/NSError.h"
#include "foundation/NSKeyedArchiver.h"
#include "foundation/NSKeyedUnarchiver.h"
#include "graphics/CGColor.h"
#include "graphics/CGContext.h"
#include "graphics/CGImage.h"
#include "graphics/UIImage.h"
#include "net/NSHTTPURLResponse.h"
#include "net/NSURL.h"
#include "net/NSURLError.h"
#include "networking/tests/ResponseTestSupport.h"

#include <gtest/gtest.h>

namespace {

// The URL is fixed because its value plays no part in parsing. It matters only as the failing URL
// an error has to carry, which the first test compares with reply->URL().
Ref<NSHTTPURLResponse> response(int32_t status, const char* contentType)
{
    return httpResponse("http://127.0.0.1/feed", status, contentType);
}

// A PNG with an alpha channel, so the decoded bitmap (alpha last) and the inflated one (alpha
// first, premultiplied) can be told apart.
Value pngData(size_t width, size_t height)
{
    // A null buffer and a row size of 0 leave the allocation and the stride to the context.
    // Nothing is drawn, since the tests look at dimensions and alpha layout, not at pixels.
    auto context = CGBitmapContextCreate(
        nullptr, width, height, 8, 0, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedLast);
    auto png = CGImageEncodePNG(CGBitmapContextCreateImage(context));
    // A failed encode becomes a nil Value, which the image test catches with its isData()
    // assertion before it blames the serializer.
    return png ? Value::data(*png) : Value();
}

// Runs each row through the serializer of its kind, then repeats three undecodable bodies to check
// the reported position, and ends with a missing response.
TEST(VNResponseSerializer, ValidatesAndParsesBodies)
{
    enum Kind { Plain, JSON, PropertyList };
    // Two rows share this body, one with a property list type and one with a JSON type, so the
    // content type alone decides between {a = 1} and error -1016.
    const char* plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>a</key>"
                        "<integer>1</integer></dict></plist>";
    // The answer and the error are independent columns. A 404 with valid JSON gives both the
    // parsed dictionary and -1011, while text/html with "<p>hi</p>" gives nil and -1016. The same
    // text/html with an empty body gives nil and no error at all, so a wrong type counts only when
    // there is something to parse. When the status is bad and the JSON is broken too, the parse
    // error 3840 is the one reported.
    struct Case {
        const char* name;
        Kind kind;
        int32_t status;
        const char* contentType;
        Value data;
        const char* object; // description of the answer, nullptr for nil
        const char* errorDomain; // nullptr for no error
        int32_t errorCode;
        // A nullptr here skips the userInfo checks as well. The rows for Cocoa parse errors use
        // it, as they are judged by domain and code alone.
        const char* errorMessage;
    } cases[] = {
        { "JSON body with a failure status", JSON, 404, "application/json", body("{\"error\":\"gone\"}"),
            "{\n    error = gone;\n}", "VNNetworkingErrorDomain", -1011, "Request failed: not found (404)" },
        { "wrong type with a body", JSON, 200, "text/html", body("<p>hi</p>"), nullptr, "VNNetworkingErrorDomain",
            -1016, "Request failed: unacceptable content-type: text/html" },
        { "wrong type without a body", JSON, 200, "text/html", body(""), nullptr, nullptr, 0, nullptr },
        { "one space", JSON, 200, "application/json", body(" "), nullptr, nullptr, 0, nullptr },
        { "empty JSON", JSON, 200, "text/json", body(""), nullptr, nullptr, 0, nullptr },
        { "no data at all", JSON, 200, "text/json", Value(), nullptr, nullptr, 0, nullptr },
        { "charset from the response", JSON, 200, "text/javascript; charset=ISO-8859-1", body("[\"Z\xfcrich\"]"),
            "(\n    \"Z\\U00fcrich\"\n)", nullptr, 0, nullptr },
        // A body that is not text in its encoding is refused as the JSON reader refuses it.
        { "invalid UTF-8", JSON, 200, "application/json", body("[\"\xff\"]"), nullptr, "NSCocoaErrorDomain", 3840,
            nullptr },
        { "invalid in the named charset", JSON, 200, "text/json; charset=us-ascii", body("[\"caf\xe9\"]"), nullptr,
            "NSCocoaErrorDomain", 3840, nullptr },
        { "syntax error replaces the status error", JSON, 500, "application/json", body("{oops"), nullptr,
            "NSCocoaErrorDomain", 3840, nullptr },
        { "plain keeps any type", Plain, 200, "text/html", body("x"), "<78>", nullptr, 0, nullptr },
        { "plain with a failure status", Plain, 500, "text/html", body("x"), "<78>", "VNNetworkingErrorDomain", -1011,
            "Request failed: internal server error (500)" },
        { "property list", PropertyList, 200, "application/x-plist", body(plist), "{\n    a = 1;\n}", nullptr, 0,
            nullptr },
        { "property list of the wrong type", PropertyList, 200, "application/json", body(plist), nullptr,
            "VNNetworkingErrorDomain", -1016, "Request failed: unacceptable content-type: application/json" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Held through the base type, so the single call below has to reach the behaviour of the
        // kind chosen in the switch.
        Ref<VNHTTPResponseSerializer> serializer;
        switch (c.kind) {
        case Plain:
            serializer = VNHTTPResponseSerializer::serializer();
            break;
        case JSON:
            serializer = VNJSONResponseSerializer::serializer();
            break;
        case PropertyList:
            serializer = VNPropertyListResponseSerializer::serializer();
            break;
        }
        auto reply = response(c.status, c.contentType);
        // Declared inside the loop so that an error from one row cannot satisfy or spoil the next.
        Ref<NSError> error;
        Value object = serializer->responseObjectForResponseDataError(reply, c.data, &error);
        // Descriptions are compared instead of objects, which lets one string column cover
        // dictionaries, arrays and raw data; the plain body "x" is byte 0x78 and so reads <78>.
        if (c.object)
            EXPECT_EQ(object.description(), c.object);
        else
            EXPECT_TRUE(object.isNil()) << object.description();
        // The continue also skips the comparison without an error slot at the end of the loop, so
        // that comparison runs just for rows that expect an error.
        if (!c.errorDomain) {
            EXPECT_FALSE(error) << (error ? error->description() : "");
            continue;
        }
        // An assertion rather than an expectation, because the lines after it dereference the
        // error.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), c.errorDomain);
        EXPECT_EQ(error->code(), c.errorCode);
        if (c.errorMessage) {
            EXPECT_EQ(error->userInfo()[NSLocalizedDescriptionKey].stringValue(), c.errorMessage);
            // The error has to hold the response it was built from, and the next line its URL, so
            // that a caller can tell which request failed from the error alone.
            EXPECT_EQ(error->userInfo()["VNNetworkingOperationFailingURLResponseErrorKey"].objectValue(), reply);
            EXPECT_EQ(error->userInfo()[NSURLErrorFailingURLErrorKey].objectValue(), reply->URL());
        }
        // Without an error slot the answer is the same.
        EXPECT_EQ(
            serializer->responseObjectForResponseDataError(reply, c.data, nullptr).description(), object.description());
    }
    // The refusal says where the text stops being text.
    struct Refusal {
        const char* contentType;
        std::string bytes;
        // Counted in bytes from 0, not in characters. In ["\xff"] the bad byte follows the bracket
        // and the quote, hence 2; in ["caf\xe9"] it follows five good bytes, hence 5. In the
        // UTF-16 row two whole characters fill bytes 0 to 3 and the lone "a" sits at 4.
        int offset;
    };
    // The UTF-16 body needs its explicit length of 5, since building a string from the bare
    // literal would stop at the first zero byte.
    const Refusal refusals[] = {
        { "application/json", "[\"\xff\"]", 2 }, { "text/json; charset=us-ascii", "[\"caf\xe9\"]", 5 },
        { "text/json; charset=utf-16le", std::string("[\0\"\0a", 5), 4 }, // half a character at the end
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.contentType);
        Ref<NSError> error;
        Value object = VNJSONResponseSerializer::serializer()->responseObjectForResponseDataError(
            response(200, refusal.contentType), body(refusal.bytes), &error);
        EXPECT_TRUE(object.isNil());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->userInfo()[NSDebugDescriptionErrorKey].stringValue(),
            "Unable to convert data to string around character " + std::to_string(refusal.offset) + ".");
    }
    // A nil response is never refused.
    EXPECT_TRUE(VNJSONResponseSerializer::serializer()->validateResponseDataError(nullptr, body("x"), nullptr));
}

// Tells from the alpha layout of the resulting bitmap whether the serializer redrew it. One
// serializer serves all rows, so each row sets the inflation flag anew before use.
TEST(VNResponseSerializer, InflatesSmallImagesOnly)
{
    auto serializer = VNImageResponseSerializer::serializer();
    serializer->setImageScale(2);
    struct Case {
        const char* name;
        // Side length in pixels. Inflation is on for both 100 and 2048, yet only the smaller image
        // is redrawn, so the limit lies somewhere between 10,000 and 4,194,304 pixels; the test
        // does not fix where.
        size_t side;
        bool inflate;
        CGImageAlphaInfo alpha;
    } cases[] = {
        { "small, inflated", 100, true, kCGImageAlphaPremultipliedFirst },
        { "small, inflation off", 100, false, kCGImageAlphaLast },
        { "large, left to decode lazily", 2048, true, kCGImageAlphaLast },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serializer->setAutomaticallyInflatesResponseImage(c.inflate);
        Value data = pngData(c.side, c.side);
        ASSERT_TRUE(data.isData());
        Ref<NSError> error;
        auto image = serializer->responseObjectForResponseDataError(response(200, "image/png"), data, &error)
                         .objectAs<UIImage>();
        ASSERT_TRUE(image);
        EXPECT_FALSE(error);
        EXPECT_EQ(image->scale(), 2);
        // The width is in pixels, so a scale of 2 must leave it equal to the side: the scale is
        // attached to the image and does not resize the bitmap.
        EXPECT_EQ(CGImageGetWidth(image->CGImage()), c.side);
        EXPECT_EQ(CGImageGetAlphaInfo(image->CGImage()), c.alpha);
    }
    // Bytes that are no image give nil.
    EXPECT_TRUE(
        serializer->responseObjectForResponseDataError(response(200, "image/png"), body("nope"), nullptr).isNil());
}

// Covers the compound's three outcomes (a later serializer succeeds, one succeeds with an error,
// none succeeds) and then which settings copy() keeps for the base class and for subclasses.
TEST(VNResponseSerializer, CompoundTriesEachAndCopiesKeepOwnSettings)
{
    // JSON is listed first on purpose: the PNG below is not a type it accepts, so the image can
    // only come from the second serializer.
    auto compound = VNCompoundResponseSerializer::compoundSerializerWithResponseSerializers(
        { VNJSONResponseSerializer::serializer(), VNImageResponseSerializer::serializer() });
    Ref<NSError> error;
    auto image = compound->responseObjectForResponseDataError(response(200, "image/png"), pngData(4, 4), &error);
    EXPECT_TRUE(image.objectAs<UIImage>());
    // The JSON serializer's refusal of image/png must not remain in the slot once another
    // serializer has produced an object.
    EXPECT_FALSE(error);
    // An object and an error may come back together here too: the array is parsed and the 404
    // still shows as -1011.
    auto json = compound->responseObjectForResponseDataError(response(404, "application/json"), body("[1]"), &error);
    EXPECT_EQ(json.description(), "(\n    1\n)");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -1011);
    // Nobody makes an object: the compound validates by itself and answers the data.
    error = nullptr;
    auto text = compound->responseObjectForResponseDataError(response(200, "text/plain"), body("x"), &error);
    EXPECT_TRUE(text.isData());
    EXPECT_FALSE(error);

    // The base copy carries the acceptable sets; a subclass copy starts from its defaults.
    auto plain = VNHTTPResponseSerializer::serializer();
    plain->setAcceptableContentTypes(std::set<std::string> { "text/csv" });
    // 201 replaces the default codes. The first test shows a plain serializer accepting 200, so a
    // copy that refuses 200 must have taken this set and not the defaults.
    plain->setAcceptableStatusCodes(NSIndexSet::indexSetWithIndex(201));
    auto plainCopy = plain->copy();
    EXPECT_EQ(plainCopy->acceptableContentTypes(), plain->acceptableContentTypes());
    EXPECT_TRUE(plainCopy->acceptableStatusCodes()->containsIndex(201));
    EXPECT_FALSE(plainCopy->acceptableStatusCodes()->containsIndex(200));

    auto jsonSerializer = VNJSONResponseSerializer::serializerWithReadingOptions(4);
    // Clearing the types makes the original differ from a fresh serializer. The copy then reports
    // three types, which shows they came from the class defaults, while the reading options do
    // carry over.
    jsonSerializer->setAcceptableContentTypes(std::nullopt);
    auto jsonCopy = std::dynamic_pointer_cast<VNJSONResponseSerializer>(jsonSerializer->copy());
    ASSERT_TRUE(jsonCopy);
    EXPECT_EQ(jsonCopy->readingOptions(), 4u);
    EXPECT_EQ(jsonCopy->acceptableContentTypes()->size(), 3u);
    // Compares addresses, so repeated calls must hand out the same set and not build a new one
    // each time.
    EXPECT_EQ(
        &VNImageResponseSerializer::acceptablePathExtensions(), &VNImageResponseSerializer::acceptablePathExtensions());
}

// Unlike copy(), an archive has to bring back the acceptable sets of a subclass as well as its own
// settings.
TEST(VNResponseSerializer, ArchivesKeepEachClassAndItsSettings)
{
    // Returns the base type, and the callers downcast the result; a cast that succeeds shows that
    // the archive recorded the concrete class.
    auto roundTrip = [](const Ref<VNHTTPResponseSerializer>& serializer) {
        Value data = NSKeyedArchiver::archivedDataWithRootObject(Value(serializer));
        EXPECT_TRUE(data.isData());
        return NSKeyedUnarchiver::unarchiveObjectWithData(data.bytes()).objectAs<VNHTTPResponseSerializer>();
    };

    auto json = VNJSONResponseSerializer::serializerWithReadingOptions(4);
    json->setAcceptableContentTypes(std::set<std::string> { "text/x-json" });
    json->setAcceptableStatusCodes(NSIndexSet::indexSetWithIndex(202));
    auto decodedJSON = std::dynamic_pointer_cast<VNJSONResponseSerializer>(roundTrip(json));
    ASSERT_TRUE(decodedJSON);
    EXPECT_EQ(decodedJSON->readingOptions(), 4u);
    // The decoded sets replace the class's defaults.
    EXPECT_EQ(decodedJSON->acceptableContentTypes(), json->acceptableContentTypes());
    EXPECT_TRUE(decodedJSON->acceptableStatusCodes()->containsIndex(202));
    EXPECT_FALSE(decodedJSON->acceptableStatusCodes()->containsIndex(200));

    auto plain = VNHTTPResponseSerializer::serializer();
    auto decodedPlain = roundTrip(plain);
    ASSERT_TRUE(decodedPlain);
    // isMemberOfClass matches the exact class, so a subclass instance would fail here although it
    // would pass through the lambda's cast.
    EXPECT_TRUE(decodedPlain->isMemberOfClass(VNHTTPResponseSerializer::classObject()));
    // Having no type set means that any type is accepted. It must come back as absent, because an
    // empty set would be a different setting.
    EXPECT_FALSE(decodedPlain->acceptableContentTypes());

    auto plist = VNPropertyListResponseSerializer::serializer();
    auto decodedPlist = std::dynamic_pointer_cast<VNPropertyListResponseSerializer>(roundTrip(plist));
    ASSERT_TRUE(decodedPlist);
    // The format was never set on this serializer, so 100 is the value it was created with, seen
    // after the round trip.
    EXPECT_EQ(decodedPlist->format(), 100u);

    auto image = VNImageResponseSerializer::serializer();
    image->setImageScale(3);
    image->setAutomaticallyInflatesResponseImage(false);
    auto decodedImage = std::dynamic_pointer_cast<VNImageResponseSerializer>(roundTrip(image));
    ASSERT_TRUE(decodedImage);
    EXPECT_EQ(decodedImage->imageScale(), 3.0f);
    EXPECT_FALSE(decodedImage->automaticallyInflatesResponseImage());

    // Reuses the two serializers configured above. The elements are checked by index, so both
    // their classes and their order have to survive the nesting.
    auto compound = VNCompoundResponseSerializer::compoundSerializerWithResponseSerializers({ json, image });
    auto decodedCompound = std::dynamic_pointer_cast<VNCompoundResponseSerializer>(roundTrip(compound));
    ASSERT_TRUE(decodedCompound);
    ASSERT_EQ(decodedCompound->responseSerializers().size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<VNJSONResponseSerializer>(decodedCompound->responseSerializers()[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<VNImageResponseSerializer>(decodedCompound->responseSerializers()[1]));
}

} // namespace
