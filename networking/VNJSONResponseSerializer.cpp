#include "networking/VNJSONResponseSerializer.h"

#include "foundation/NSCoder.h"
#include "foundation/NSError.h"
#include "foundation/NSJSONSerialization.h"
#include "net/NSURLError.h"
#include "net/NSURLResponse.h"
#include "networking/VNResponseValidation.h"

VX_REGISTER_CODING_CLASS(VNJSONResponseSerializer);

namespace {

// The offset of the first character of `bytes` that does not decode in `encoding`. Every prefix
// that ends on a character boundary before it decodes and none that reaches past it does; as no
// character is longer than four bytes, "a prefix ending at most three bytes before `end`
// decodes" holds up to a point and not beyond, which a binary search finds.
size_t firstUndecodableOffset(const Value::Bytes& bytes, NSStringEncoding encoding)
{
    auto lastBoundaryNear = [&](size_t end) -> std::optional<size_t> {
        size_t lowest = end >= 3 ? end - 3 : 0;
        for (size_t length = end + 1; length-- > lowest;) {
            if (NSString::stringWithBytes(bytes.data(), length, encoding))
                return length;
        }
        return std::nullopt;
    };
    size_t low = 0;
    size_t high = bytes.size();
    while (low < high) {
        size_t middle = low + (high - low + 1) / 2;
        if (lastBoundaryNear(middle))
            low = middle;
        else
            high = middle - 1;
    }
    return lastBoundaryNear(low).value_or(0);
}

} // namespace

Ref<VNJSONResponseSerializer> VNJSONResponseSerializer::init()
{
    auto serializer = make<VNJSONResponseSerializer>();
    serializer->initialize();
    serializer->setAcceptableContentTypes(std::set<std::string> { "application/json", "text/json", "text/javascript" });
    return serializer;
}

Ref<VNJSONResponseSerializer> VNJSONResponseSerializer::serializerWithReadingOptions(uint32_t readingOptions)
{
    auto serializer = init();
    serializer->setReadingOptions(readingOptions);
    return serializer;
}

Value VNJSONResponseSerializer::responseObjectForResponseDataError(
    const Ref<NSURLResponse>& response, const Value& data, Ref<NSError>* error)
{
    if (!VNResponseValidation::validateBeforeParsing(*this, response, data, error))
        return nullptr;

    auto encoding = NSStringEncoding(stringEncoding());
    if (response && response->textEncodingName()) {
        if (auto named = NSString::encodingFromIANACharsetName(*response->textEncodingName()))
            encoding = *named;
    }

    if (!data.isData())
        return nullptr;
    auto text = NSString::stringWithData(data.bytes(), encoding);
    // A body that is not text in its encoding is refused as the JSON reader refuses bytes that
    // are not UTF-8: answering nil without an error would pass the failure off as an empty
    // success.
    if (!text) {
        if (error) {
            *error = NSError::errorWithDomain(NSCocoaErrorDomain, NSJSONSerialization::NSJSONErrorCode,
                Value::dictionary({ { Value(NSDebugDescriptionErrorKey),
                    Value("Unable to convert data to string around character "
                        + std::to_string(firstUndecodableOffset(data.bytes(), encoding)) + ".") } }));
        }
        return nullptr;
    }
    // Some servers answer an empty success with a single space.
    if (*text == " ")
        return nullptr;

    // Decoded text is UTF-8 here; re-encoding checks it all the same, since a decoder that let
    // an unpaired surrogate through would otherwise hand the parser bytes it must refuse.
    auto utf8 = NSString::dataUsingEncoding(*text, NSUTF8StringEncoding);
    if (!utf8) {
        if (error) {
            *error = NSError::errorWithDomain(VNNetworkingErrorDomain, NSURLErrorCannotDecodeContentData,
                Value::dictionary({
                    { Value(NSLocalizedDescriptionKey), Value("Data failed decoding as a UTF-8 string") },
                    { Value(NSLocalizedFailureReasonErrorKey),
                        Value(NSString::stringWithFormat("Could not decode string: %@", *text)) },
                }));
        }
        return nullptr;
    }
    if (utf8->empty())
        return nullptr;
    return NSJSONSerialization::JSONObjectWithData(*utf8, m_readingOptions, error);
}

Ref<VNJSONResponseSerializer> VNJSONResponseSerializer::initWithCoder(NSCoder& coder)
{
    auto serializer = init();
    serializer->decodeBaseWithCoder(coder);
    serializer->setReadingOptions(uint32_t(coder.decodeIntegerForKey("readingOptions")));
    return serializer;
}

void VNJSONResponseSerializer::encodeWithCoder(NSCoder& coder)
{
    VNHTTPResponseSerializer::encodeWithCoder(coder);
    coder.encodeIntegerForKey(NSInteger(m_readingOptions), "readingOptions");
}

Ref<VNHTTPResponseSerializer> VNJSONResponseSerializer::copy() const
{
    auto serializer = init();
    serializer->setReadingOptions(m_readingOptions);
    return serializer;
}
