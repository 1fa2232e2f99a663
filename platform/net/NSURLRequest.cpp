/*
 * Builds, copies, compares and archives URL load requests. The factories set only the fields they
 * are given and leave the rest at the member initialisers, such as GET and 60 seconds. Both kinds
 * of copy go through copyInto, and decoding goes through decodeFields, which fills a newly made
 * request. A new field therefore has to be added to copyInto, encodeWithCoder and decodeFields, or
 * it is lost on copying or archiving.
 */
#include "net/NSURLRequest.h"

#include "foundation/NSCoder.h"
#include "net/NSMutableURLRequest.h"
#include "net/NSStream.h"
#include "net/NSURL.h"

#include <algorithm>
#include <strings.h>

VX_REGISTER_CODING_CLASS(NSURLRequest);

Ref<NSURLRequest> NSURLRequest::requestWithURL(const Ref<NSURL>& url)
{
    auto request = make<NSURLRequest>();
    request->m_url = url;
    return request;
}

Ref<NSURLRequest> NSURLRequest::requestWithURLCachePolicyTimeoutInterval(
    const Ref<NSURL>& url, NSURLRequestCachePolicy policy, NSTimeInterval timeout)
{
    auto request = make<NSURLRequest>();
    request->m_url = url;
    request->m_cachePolicy = policy;
    request->m_timeout = timeout;
    return request;
}

Value NSURLRequest::allHTTPHeaderFields() const
{
    // No headers gives a nil Value rather than an empty dictionary, so callers must test for nil.
    if (m_headers.empty())
        return Value();
    auto fields = Value::mutableDictionary();
    for (const auto& [name, value] : m_headers)
        fields.setObjectForKey(value, name);
    return fields.copy();
}

std::optional<std::string> NSURLRequest::valueForHTTPHeaderField(const std::string& field) const
{
    for (const auto& [name, value] : m_headers) {
        // The list is scanned in order and the first match wins: asking for "content-type" finds a
        // field stored as "Content-Type".
        if (strcasecmp(name.c_str(), field.c_str()) == 0)
            return value;
    }
    return std::nullopt;
}

void NSURLRequest::copyInto(NSURLRequest& other) const
{
    other.m_url = m_url;
    other.m_method = m_method;
    other.m_headers = m_headers;
    other.m_body = m_body;
    // Only the reference is copied, so the original and its copy read from one stream, and bytes
    // consumed through one are gone for the other.
    other.m_bodyStream = m_bodyStream;
    other.m_cachePolicy = m_cachePolicy;
    other.m_timeout = m_timeout;
    other.m_handleCookies = m_handleCookies;
    other.m_maximumResponseLength = m_maximumResponseLength;
}

Ref<NSURLRequest> NSURLRequest::copy() const
{
    auto request = make<NSURLRequest>();
    copyInto(*request);
    return request;
}

Ref<NSMutableURLRequest> NSURLRequest::mutableCopy() const
{
    // The factory supplies an object of the mutable class; copyInto then overwrites its fields,
    // including the URL, with this request's.
    auto request = NSMutableURLRequest::requestWithURL(m_url);
    copyInto(*request);
    return request;
}

std::string NSURLRequest::description() const
{
    return "<" + className() + ": " + (m_url ? m_url->absoluteString() : std::string("(null)")) + ">";
}

bool NSURLRequest::isEqual(const NSObject* other) const
{
    // The cast also yields null for a null argument, so comparing with nullptr gives false.
    auto request = dynamic_cast<const NSURLRequest*>(other);
    if (!request)
        return false;
    // Two missing URLs count as equal, while one missing and one present do not. Streams are
    // compared by reference, not content, and cache policy, timeout, cookie handling and the
    // length limit play no part in equality.
    bool sameURL = (!m_url && !request->m_url) || (m_url && request->m_url && m_url->isEqual(request->m_url.get()));
    return sameURL && m_method == request->m_method && m_headers == request->m_headers && m_body == request->m_body
        && m_bodyStream == request->m_bodyStream;
}

Value NSURLRequest::valueForKey(const std::string& key)
{
    if (key == "URL")
        return Value::object(m_url);
    if (key == "HTTPMethod")
        return m_method;
    if (key == "allHTTPHeaderFields")
        return allHTTPHeaderFields();
    if (key == "HTTPBody")
        return m_body;
    return NSObject::valueForKey(key);
}

void NSURLRequest::encodeWithCoder(NSCoder& coder)
{
    if (m_url)
        coder.encodeObjectForKey(Value::object(m_url), "URL");
    coder.encodeObjectForKey(Value(m_method), "HTTPMethod");
    // Pairs in order, so the spelling and order of the fields survive.
    auto headers = Value::mutableArray();
    for (const auto& [name, value] : m_headers)
        headers.addObject(Value::array({ Value(name), Value(value) }));
    coder.encodeObjectForKey(headers, "headers");
    if (m_body.isData())
        coder.encodeObjectForKey(m_body, "HTTPBody");
    coder.encodeInt32ForKey(int32_t(m_cachePolicy), "cachePolicy");
    coder.encodeDoubleForKey(m_timeout, "timeoutInterval");
    coder.encodeBoolForKey(m_handleCookies, "HTTPShouldHandleCookies");
    if (m_maximumResponseLength > 0)
        coder.encodeInt64ForKey(m_maximumResponseLength, "maximumResponseLength");
}

void NSURLRequest::decodeFields(NSCoder& coder)
{
    m_url = coder.decodeObjectOfClassForKey(NSURL::classObject(), "URL").objectAs<NSURL>();
    Value method = coder.decodeObjectOfClassForKey(Value::stringClass(), "HTTPMethod");
    if (method.isString())
        m_method = method.string();
    // Both classes are listed because the archive holds an array of two-string arrays. Entries of
    // another shape are skipped without failing the decode.
    Value headers = coder.decodeObjectOfClassesForKey({ Value::arrayClass(), Value::stringClass() }, "headers");
    if (headers.isArray()) {
        for (const auto& pair : headers.elements()) {
            if (pair.isArray() && pair.count() == 2 && pair[0].isString() && pair[1].isString())
                m_headers.emplace_back(pair[0].string(), pair[1].string());
        }
    }
    Value body = coder.decodeObjectOfClassForKey(Value::dataClass(), "HTTPBody");
    if (body.isData())
        m_body = body;
    m_cachePolicy = NSURLRequestCachePolicy(coder.decodeInt32ForKey("cachePolicy"));
    // The presence check keeps the 60-second initial value when the archive has no timeout.
    if (coder.containsValueForKey("timeoutInterval"))
        m_timeout = coder.decodeDoubleForKey("timeoutInterval");
    if (coder.containsValueForKey("HTTPShouldHandleCookies"))
        m_handleCookies = coder.decodeBoolForKey("HTTPShouldHandleCookies");
    // The encoder writes this key only for a positive limit. A negative archived value is clamped,
    // so -5 becomes 0, which means no limit.
    if (coder.containsValueForKey("maximumResponseLength"))
        m_maximumResponseLength = std::max<int64_t>(coder.decodeInt64ForKey("maximumResponseLength"), 0);
}

Ref<NSURLRequest> NSURLRequest::initWithCoder(NSCoder& coder)
{
    auto request = make<NSURLRequest>();
    request->decodeFields(coder);
    return request;
}
