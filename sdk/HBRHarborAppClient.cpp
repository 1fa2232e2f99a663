/*
 * Builds requests against a base URL and runs them through a serial operation queue. The GET and
 * POST helpers follow one path: parameters become a request, the request and completion become an
 * operation, and the operation is added to the queue. Pending work can be cancelled by path and
 * method, and destroying the client cancels whatever its queue still holds.
 */
#include "sdk/HBRHarborAppClient.h"

#include "foundation/NSOperationQueue.h"
#include "foundation/NSString.h"
#include "net/MultipartForm.h"
#include "net/NSMutableURLRequest.h"
#include "net/NSURL.h"
#include "sdk/HBRHarborHelper.h"
#include "sdk/HBRHarborSDK.h"

VX_REGISTER_CLASS(HBRHarborAppClient);

HBRHarborAppClient::~HBRHarborAppClient()
{
    // Cancelled operations skip their completions, so callers hear nothing after the client is
    // gone. The member is tested directly because operationQueue() would create a queue just to
    // empty it.
    if (m_operationQueue) {
        for (const auto& operation : m_operationQueue->operations())
            operation->cancel();
    }
}

Ref<HBRHarborAppClient> HBRHarborAppClient::initWithBaseURL(const Ref<NSURL>& baseURL)
{
    auto client = make<HBRHarborAppClient>();
    client->m_baseURL = baseURL;
    return client;
}

Ref<NSOperationQueue> HBRHarborAppClient::operationQueue()
{
    // The limit of one is set only on a queue made here; one given to setOperationQueue() keeps
    // its own limit.
    if (!m_operationQueue) {
        m_operationQueue = NSOperationQueue::init();
        m_operationQueue->setMaxConcurrentOperationCount(1);
    }
    return m_operationQueue;
}

Ref<NSMutableURLRequest> HBRHarborAppClient::requestWithMethodPathParameters(
    const std::string& method, const std::optional<std::string>& path, const Value& parameters)
{
    auto url = m_baseURL->URLByAppendingPathComponent(path.value_or(""));
    auto request = NSMutableURLRequest::requestWithURL(url);
    request->setHTTPMethod(method);
    // Without a dictionary the request has neither query nor body;
    // cancelOperationsWithPathMethod() relies on this to get the bare URL of a path.
    if (!parameters.isDictionary())
        return request;
    if (method == "GET") {
        std::string query = queryStringFromParametersWithEncoding(parameters);
        // A path that already contains '?' has its parameters joined with '&', so the URL keeps a
        // single query. The query is passed as a format argument, not as part of the format,
        // because its percent escapes would be read as format specifiers.
        std::string text = url->absoluteString()
            + NSString::stringWithFormat(path && path->find('?') != std::string::npos ? "&%@" : "?%@", query);
        request->setURL(NSURL::URLWithString(text));
        return request;
    }
    // A boundary that no value holds, so that no value ends its part early or forges another.
    std::vector<std::string> values;
    for (const auto& [key, value] : parameters.entries())
        values.push_back(value.stringValue());
    std::string boundary = HBRMultipartBoundaryForValues({ values.begin(), values.end() });
    request->setValueForHTTPHeaderField(
        NSString::stringWithFormat("multipart/form-data; boundary=%@", boundary), "Content-type");
    std::string body;
    for (const auto& [key, value] : parameters.entries())
        body += dataWithPostValueForKeyBoundary(value.stringValue(), key.stringValue(), boundary);
    // The closing delimiter has two extra dashes: with boundary B, each part starts with "--B" and
    // the body ends with "--B--". An empty dictionary gives a body of this line alone.
    body += NSString::stringWithFormat("--%@--\r\n", boundary);
    request->setHTTPBody(Value::data(body.data(), body.size()));
    return request;
}

Ref<HBRHTTPOperation> HBRHarborAppClient::operationWithURLRequestCompletion(
    const Ref<NSURLRequest>& request, HBRHTTPOperation::Completion completion)
{
    auto operation = HBRHTTPOperation::operationWithRequest(request);
    operation->setCompletion(std::move(completion));
    return operation;
}

void HBRHarborAppClient::getPathParametersCompletion(
    const std::optional<std::string>& path, const Value& parameters, HBRHTTPOperation::Completion completion)
{
    enqeueHTTPOperation(operationWithURLRequestCompletion(
        requestWithMethodPathParameters("GET", path, parameters), std::move(completion)));
}

void HBRHarborAppClient::postPathParametersCompletion(
    const std::optional<std::string>& path, const Value& parameters, HBRHTTPOperation::Completion completion)
{
    enqeueHTTPOperation(operationWithURLRequestCompletion(
        requestWithMethodPathParameters("POST", path, parameters), std::move(completion)));
}

void HBRHarborAppClient::enqeueHTTPOperation(const Ref<HBRHTTPOperation>& operation)
{
    // The queue decides when and on which thread start() is called; the operation moves itself to
    // the main thread.
    operationQueue()->addOperation(operation);
}

uint32_t HBRHarborAppClient::cancelOperationsWithPathMethod(
    const std::optional<std::string>& path, const std::optional<std::string>& method)
{
    uint32_t count = 0;
    std::string pathURL;
    // Matching compares whole URLs. A GET queued with parameters carries them in its URL, so it
    // matches only a path that yields the same text, while a POST keeps its parameters in the body
    // and matches by its plain path.
    if (path)
        pathURL = requestWithMethodPathParameters("GET", path, Value())->URL()->absoluteString();
    for (const auto& operation : operationQueue()->operations()) {
        // The queue may have been supplied from outside and hold other kinds of operation, which
        // are left alone.
        auto http = std::dynamic_pointer_cast<HBRHTTPOperation>(operation);
        if (!http)
            continue;
        if (method && http->URLRequest()->HTTPMethod() != *method)
            continue;
        if (path && (!http->URLRequest()->URL() || http->URLRequest()->URL()->absoluteString() != pathURL))
            continue;
        http->cancel();
        ++count;
    }
    return count;
}

std::string HBRHarborAppClient::dataWithPostValueForKeyBoundary(
    const std::string& value, const std::string& key, const std::string& boundary)
{
    // The key is escaped because it sits inside a quoted header parameter. The value goes in
    // unchanged, which is why the boundary must be chosen so that it does not occur in any value.
    return NSString::stringWithFormat("--%@\r\n", boundary)
        + NSString::stringWithFormat(
            "Content-Disposition: form-data; name=\"%@\";\r\n", MultipartForm::quotedParameter(key))
        + "Content-Type: text\r\n\r\n" + value + "\r\n";
}

std::string HBRHarborAppClient::queryStringFromParametersWithEncoding(const Value& parameters, uint32_t)
{
    // Keys and values are percent-encoded, so that none ends its pair, starts another or the
    // fragment, or makes the URL unreadable.
    std::string query;
    bool first = true;
    // Two entries, a = "1" and b = "x&y", give "a=1&b=x%26y"; an empty dictionary gives an empty
    // string.
    for (const auto& [key, value] : parameters.entries()) {
        query += NSString::stringWithFormat(
            first ? "%@=%@" : "&%@=%@", HBRURLEncodeString(key.stringValue()), HBRURLEncodeString(value.stringValue()));
        first = false;
    }
    return query;
}
