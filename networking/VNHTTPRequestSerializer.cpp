/*
 * Turns a method, a URL string and a parameter value into a request ready to send. Settings are
 * read anew for each request, so changing one affects only requests built later. Both builders
 * pass through requestBySerializingRequestWithParametersError, which copies the request, fills in
 * missing default headers and encodes the parameters; the multipart builder gives it nil
 * parameters and writes them as body parts instead. A query block, when set, takes precedence over
 * the query style. Decoding and copying start from a freshly initialized serializer and lay the
 * saved settings over it.
 */
#include "networking/VNHTTPRequestSerializer.h"

#include "foundation/NSBundle.h"
#include "foundation/NSCoder.h"
#include "foundation/NSData+Base64.h"
#include "foundation/NSLocale.h"
#include "net/NSURL.h"
#include "networking/VNQueryStringPair.h"
#include "networking/VNStreamingMultipartFormData.h"
#include "uikit/UIDevice.h"
#include "uikit/UIScreen.h"

VX_REGISTER_CODING_CLASS(VNHTTPRequestSerializer);

namespace {

// Weights the preferred languages by their position: q falls by 0.1 per entry, and "%0.1g" keeps
// one significant digit. With "en" and "fr" the result is "en;q=1, fr;q=0.9"; with no languages it
// has no entries.
std::string acceptLanguageHeader()
{
    std::vector<std::string> entries;
    const auto languages = NSLocale::preferredLanguages();
    for (size_t i = 0; i < languages.size(); ++i) {
        float q = 1.0f - 0.1f * static_cast<float>(i);
        entries.push_back(NSString::stringWithFormat("%@;q=%0.1g", languages[i], static_cast<double>(q)));
        // Tested after the entry is added, so the language with q 0.5 is still sent. That makes
        // six at most: 1, 0.9, 0.8, 0.7, 0.6, 0.5.
        if (q <= 0.5f)
            break;
    }
    return NSString::componentsJoinedByString(entries, ", ");
}

// Gives a string shaped like "Shop/42 (iPhone; iOS 9.0; Scale/2.00)". A missing bundle or device
// leaves its parts empty and a missing screen counts as scale 1.0, so the shape stays the same.
std::string userAgentHeader()
{
    auto bundle = NSBundle::mainBundle();
    std::string name;
    std::string version;
    if (bundle) {
        Value executable = bundle->objectForInfoDictionaryKey("CFBundleExecutable");
        if (executable.isString())
            name = executable.string();
        else
            name = bundle->objectForInfoDictionaryKey("CFBundleIdentifier").stringValue();
        version = bundle->objectForInfoDictionaryKey("CFBundleVersion").stringValue();
    }
    auto device = UIDevice::currentDevice();
    auto screen = UIScreen::mainScreen();
    double scale = screen ? static_cast<double>(screen->scale()) : 1.0;
    std::string agent = NSString::stringWithFormat("%@/%@ (%@; iOS %@; Scale/%0.2f)", name, version,
        device ? device->model() : std::string(), device ? device->systemVersion() : std::string(), scale);
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
    // pass as less than 0x80.
    bool ascii = std::all_of(agent.begin(), agent.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        // Converts other scripts to Latin, Latin to ASCII, and drops what is still not ASCII. If
        // the transform gives no result, the agent stays as built.
        if (auto transliterated
            = NSString::stringByApplyingTransform(agent, "Any-Latin; Latin-ASCII; [:^ASCII:] Remove"))
            agent = *transliterated;
    }
    return agent;
}

} // namespace

Ref<VNHTTPRequestSerializer> VNHTTPRequestSerializer::init()
{
    auto serializer = make<VNHTTPRequestSerializer>();
    serializer->initialize();
    return serializer;
}

void VNHTTPRequestSerializer::initialize()
{
    m_stringEncoding = NSUTF8StringEncoding;
    // The header setters change this dictionary in place, so it has to exist before one of them
    // runs.
    m_headers = Value::mutableDictionary();
    m_headers.setObjectForKey(Value(acceptLanguageHeader()), Value("Accept-Language"));
    m_headers.setObjectForKey(Value(userAgentHeader()), Value("User-Agent"));
    m_methodsInURI = { "GET", "HEAD", "DELETE" };
}

void VNHTTPRequestSerializer::setValueForHTTPHeaderField(
    const std::optional<std::string>& value, const std::string& field)
{
    if (value)
        m_headers.setObjectForKey(Value(*value), Value(field));
    else
        m_headers.removeObjectForKey(Value(field));
}

// Joins the two with a colon and encodes the bytes as Base64: "user" and "pass" become "Basic
// dXNlcjpwYXNz". The receiver splits at the first colon, so the username must not contain one.
// This replaces a token set earlier, as both use the same header field.
void VNHTTPRequestSerializer::setAuthorizationHeaderFieldWithUsernamePassword(
    const std::string& username, const std::string& password)
{
    std::string credentials = NSString::stringWithFormat("%@:%@", username, password);
    std::string encoded = NSData_Base64::base64EncodedString(credentials.data(), credentials.size());
    setValueForHTTPHeaderField(NSString::stringWithFormat("Basic %@", encoded), "Authorization");
}

void VNHTTPRequestSerializer::setAuthorizationHeaderFieldWithToken(const std::string& token)
{
    setValueForHTTPHeaderField(NSString::stringWithFormat("Token token=\"%@\"", token), "Authorization");
}

void VNHTTPRequestSerializer::clearAuthorizationHeader()
{
    m_headers.removeObjectForKey(Value("Authorization"));
}

void VNHTTPRequestSerializer::setQueryStringSerializationWithStyle(uint32_t style)
{
    m_queryStyle = style;
    // A block would win over the style when a request is serialized, so the new style takes effect
    // only once the block is gone.
    m_queryBlock = nullptr;
}

Ref<NSMutableURLRequest> VNHTTPRequestSerializer::requestWithMethodURLStringParameters(
    const std::string& method, const std::string& URLString, const Value& parameters)
{
    auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(URLString));
    // Has to come before serialization, which reads the method from the request to choose between
    // query string and body.
    request->setHTTPMethod(method);
    request->setMaximumResponseLength(m_maximumResponseLength);
    // No error is collected here: a caller who needs the error of a query block has to call the
    // serializing method directly.
    auto serialized = requestBySerializingRequestWithParametersError(request, parameters, nullptr);
    return serialized ? serialized->mutableCopy() : nullptr;
}

Ref<NSMutableURLRequest>
VNHTTPRequestSerializer::multipartFormRequestWithMethodURLStringParametersConstructingBodyWithBlock(
    const std::string& method, const std::string& URLString, const Value& parameters,
    const ConstructingBodyBlock& block)
{
    // Nil parameters make this add the default headers only; otherwise the parameters would also
    // land in the query string or a form body.
    auto request = requestWithMethodURLStringParameters(method, URLString, Value());
    if (!request)
        return nullptr;
    auto formData = VNStreamingMultipartFormData::initWithURLRequestStringEncoding(request, NSUTF8StringEncoding);
    if (!parameters.isNil()) {
        // Nested parameters arrive flattened, one pair per part. Data goes in as it is, a null
        // becomes an empty part, and other values are sent as text in the serializer's encoding.
        // Text that cannot be encoded yields no data, and its part is left out.
        for (const auto& pair : VNQueryStringPairsFromKeyAndValue(Value(), parameters)) {
            std::optional<Value::Bytes> data;
            if (pair->value().isData()) {
                data = pair->value().bytes();
            } else if (pair->value().isNull()) {
                data = Value::Bytes();
            } else {
                std::string text = pair->value().isString() ? pair->value().string() : pair->value().description();
                if (auto encoded = NSString::dataUsingEncoding(text, m_stringEncoding))
                    data = std::move(*encoded);
            }
            if (data) {
                const Value& field = pair->field();
                formData->appendPartWithFormDataName(
                    Value::data(std::move(*data)), field.isString() ? field.string() : field.description());
            }
        }
    }
    // Runs after the parameters, so the caller's parts are appended behind them, and before
    // finalizing, which produces the request to return.
    if (block)
        block(formData);
    return formData->requestByFinalizingMultipartFormData();
}

Ref<NSMutableURLRequest> VNHTTPRequestSerializer::copyWithDefaultHeaders(const Ref<NSURLRequest>& request) const
{
    auto mutableRequest = request->mutableCopy();
    for (const auto& [field, value] : m_headers.entries()) {
        // Looks at the incoming request, so a header already set there wins over the default: a
        // request with its own "User-Agent" keeps it.
        if (!request->valueForHTTPHeaderField(field.string()))
            mutableRequest->setValueForHTTPHeaderField(value.string(), field.string());
    }
    return mutableRequest;
}

// Uppercases the method before the lookup, so "get" finds "GET". Entries of the set must
// themselves be upper case to match.
bool VNHTTPRequestSerializer::encodesParametersInURI(const Ref<NSURLRequest>& request) const
{
    return m_methodsInURI.count(NSString::uppercaseString(request->HTTPMethod())) > 0;
}

Ref<NSMutableURLRequest> VNHTTPRequestSerializer::requestBySerializingRequestWithParametersError(
    const Ref<NSURLRequest>& request, const Value& parameters, Ref<NSError>* error)
{
    if (!request)
        return nullptr;
    auto mutableRequest = copyWithDefaultHeaders(request);
    if (parameters.isNil())
        return mutableRequest;

    // Stays empty when the block returns nullopt, or when there is no block and the style is not
    // the default one. The URL is then left alone, or the request gets no form body from here.
    std::optional<std::string> query;
    if (m_queryBlock)
        query = m_queryBlock(request, parameters, error);
    else if (m_queryStyle == VNHTTPRequestQueryStringDefaultStyle)
        query = VNQueryStringFromParametersWithEncoding(parameters, m_stringEncoding);

    if (encodesParametersInURI(request)) {
        if (query && mutableRequest->URL()) {
            const auto& url = mutableRequest->URL();
            // Continues an existing query with "&" and starts a new one with "?": "/list?a=1" plus
            // "b=2" gives "/list?a=1&b=2". The query is passed as an argument, not as part of the
            // format, so its percent escapes are not taken for format specifiers.
            auto appended = NSString::stringWithFormat(url->query() ? "&%@" : "?%@", *query);
            if (auto newURL = NSURL::URLWithString(url->absoluteString() + appended))
                mutableRequest->setURL(newURL);
        }
    } else {
        // A form body: the Content-Type always names the serializer's encoding.
        auto charset = NSString::IANACharsetNameFromEncoding(m_stringEncoding).value_or("utf-8");
        mutableRequest->setValueForHTTPHeaderField(
            NSString::stringWithFormat("application/x-www-form-urlencoded; charset=%@", charset), "Content-Type");
        if (query) {
            if (auto body = NSString::dataUsingEncoding(*query, m_stringEncoding))
                mutableRequest->setHTTPBody(Value::data(std::move(*body)));
        }
    }
    return mutableRequest;
}

// Archives the headers and the query style only. The other settings of a decoded serializer are
// those that init() gives it. The keys must match the ones in decodeBaseState.
void VNHTTPRequestSerializer::encodeWithCoder(NSCoder& coder)
{
    coder.encodeObjectForKey(m_headers, "mutableHTTPRequestHeaders");
    coder.encodeIntegerForKey(static_cast<NSInteger>(m_queryStyle), "queryStringSerializationStyle");
}

void VNHTTPRequestSerializer::decodeBaseState(NSCoder& coder)
{
    Value headers = coder.decodeObjectForKey("mutableHTTPRequestHeaders");
    // An archived dictionary replaces the computed defaults as a whole; anything else leaves them
    // in place. The mutable copy is needed because the setters edit the headers in place.
    if (headers.isDictionary())
        m_headers = headers.mutableCopy();
    m_queryStyle = static_cast<uint32_t>(coder.decodeIntegerForKey("queryStringSerializationStyle"));
}

Ref<VNHTTPRequestSerializer> VNHTTPRequestSerializer::initWithCoder(NSCoder& coder)
{
    auto serializer = init();
    serializer->decodeBaseState(coder);
    return serializer;
}

Ref<VNHTTPRequestSerializer> VNHTTPRequestSerializer::copy() const
{
    // Virtual, so a subclass can supply an object of its own class. Settings not assigned below
    // keep the values that object starts with.
    auto serializer = makeFresh();
    // A separate dictionary, so later header changes on one serializer do not show in the other.
    serializer->m_headers = m_headers.mutableCopy();
    serializer->m_queryStyle = m_queryStyle;
    serializer->m_queryBlock = m_queryBlock;
    serializer->m_maximumResponseLength = m_maximumResponseLength;
    return serializer;
}
