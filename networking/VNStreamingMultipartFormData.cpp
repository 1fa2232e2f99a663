/*
 * Collects the parts of a multipart/form-data upload on one body stream, then attaches that stream
 * to a mutable copy of the caller's request. The append methods differ in how they obtain headers,
 * body and length, and a part they accept goes through appendPart, which stamps it with the form's
 * string encoding. The request stays untouched until requestByFinalizingMultipartFormData sets the
 * boundaries, installs the stream and writes the two headers that describe it. Appends therefore
 * have to come before finalising.
 */
#include "networking/VNStreamingMultipartFormData.h"

#include "foundation/NSBundle.h"
#include "foundation/NSError.h"
#include "foundation/NSFileManager.h"
#include "net/MultipartForm.h"
#include "net/NSURL.h"
#include "net/NSURLError.h"
#include "net/UTType.h"
#include "networking/VNURLResponseSerialization.h"

VX_REGISTER_CLASS(VNStreamingMultipartFormData);

namespace {

// The reason serves both as the lookup key in the string table and as the fallback text, so an
// untranslated reason still reaches the user.
Ref<NSError> badFileURLError(const std::string& reason)
{
    auto bundle = NSBundle::mainBundle();
    std::string localized = bundle ? bundle->localizedStringForKey(reason, reason, "VNNetworking") : reason;
    Value userInfo = Value::dictionary({ { Value(NSLocalizedFailureReasonErrorKey), Value(localized) } });
    return NSError::errorWithDomain(VNNetworkingErrorDomain, NSURLErrorBadURL, userInfo);
}

Value headerDictionary(std::initializer_list<std::pair<const char*, std::string>> headers)
{
    Value dictionary = Value::mutableDictionary();
    for (const auto& [field, value] : headers)
        dictionary.setObjectForKey(Value(value), Value(field));
    return dictionary;
}

// The headers of a part that carries a file: its form name, file name and MIME type.
Value filePartHeaders(const std::string& name, const std::string& fileName, const std::string& mimeType)
{
    // Both names sit between double quotes in the header, so each goes through quotedParameter
    // first; the MIME type is written as given.
    return headerDictionary({
        { "Content-Disposition",
            NSString::stringWithFormat("form-data; name=\"%@\"; filename=\"%@\"", MultipartForm::quotedParameter(name),
                MultipartForm::quotedParameter(fileName)) },
        { "Content-Type", mimeType },
    });
}

// The body may be data, a file URL or an input stream. The length is declared by the caller
// because nothing here measures it.
void appendPart(const Ref<VNMultipartBodyStream>& stream, NSStringEncoding encoding, const Value& headers,
    const Value& body, uint64_t length)
{
    auto part = VNHTTPBodyPart::init();
    part->setStringEncoding(encoding);
    part->setHeaders(headers);
    part->setBody(body);
    part->setBodyContentLength(length);
    stream->appendHTTPBodyPart(part);
}

} // namespace

Ref<VNStreamingMultipartFormData> VNStreamingMultipartFormData::initWithURLRequestStringEncoding(
    const Ref<NSURLRequest>& request, NSStringEncoding encoding)
{
    auto formData = make<VNStreamingMultipartFormData>();
    formData->setRequest(request);
    formData->m_stringEncoding = encoding;
    formData->m_bodyStream = VNMultipartBodyStream::initWithStringEncoding(encoding);
    return formData;
}

bool VNStreamingMultipartFormData::appendPartWithFileURLNameError(
    const Ref<NSURL>& fileURL, const std::string& name, Ref<NSError>* error)
{
    std::string fileName = fileURL ? fileURL->lastPathComponent() : std::string();
    std::string mimeType = MIMETypeForPathExtension(fileURL ? fileURL->pathExtension() : std::string());
    return appendPartWithFileURLNameFileNameMimeTypeError(fileURL, name, fileName, mimeType, error);
}

bool VNStreamingMultipartFormData::appendPartWithFileURLNameFileNameMimeTypeError(const Ref<NSURL>& fileURL,
    const std::string& name, const std::string& fileName, const std::string& mimeType, Ref<NSError>* error)
{
    if (!fileURL || !fileURL->isFileURL()) {
        if (error)
            *error = badFileURLError("Expected URL to be a file URL");
        return false;
    }
    // Whatever the check wrote to the error is replaced, so both refusals report the same domain
    // and code.
    if (!fileURL->checkResourceIsReachableAndReturnError(error)) {
        if (error)
            *error = badFileURLError("File URL not reachable.");
        return false;
    }
    // The size is sampled when the part is appended, and the contents are not read by this method.
    Value attributes = NSFileManager::defaultManager()->attributesOfItemAtPath(fileURL->path(), nullptr);

    appendPart(m_bodyStream, m_stringEncoding, filePartHeaders(name, fileName, mimeType), Value(fileURL),
        static_cast<uint64_t>(attributes[NSFileSize].longLongValue()));
    return true;
}

void VNStreamingMultipartFormData::appendPartWithInputStreamNameFileNameLengthMimeType(
    const Ref<NSInputStream>& inputStream, const std::string& name, const std::string& fileName, int64_t length,
    const std::string& mimeType)
{
    // A negative length counts as 0. Cast directly, -1 would become 18446744073709551615.
    appendPart(m_bodyStream, m_stringEncoding, filePartHeaders(name, fileName, mimeType), Value(inputStream),
        static_cast<uint64_t>(std::max<int64_t>(length, 0)));
}

void VNStreamingMultipartFormData::appendPartWithFileDataNameFileNameMimeType(
    const Value& data, const std::string& name, const std::string& fileName, const std::string& mimeType)
{
    appendPartWithHeadersBody(filePartHeaders(name, fileName, mimeType), data);
}

void VNStreamingMultipartFormData::appendPartWithFormDataName(const Value& data, const std::string& name)
{
    appendPartWithHeadersBody(
        headerDictionary({ { "Content-Disposition",
            NSString::stringWithFormat("form-data; name=\"%@\"", MultipartForm::quotedParameter(name)) } }),
        data);
}

void VNStreamingMultipartFormData::appendPartWithHeadersBody(const Value& headers, const Value& body)
{
    // A body that is not data still adds a part, with its headers, empty data and length 0.
    appendPart(m_bodyStream, m_stringEncoding, headers, body.isData() ? body : Value::data(Value::Bytes()),
        body.isData() ? body.bytes().size() : 0);
}

void VNStreamingMultipartFormData::throttleBandwidthWithPacketSizeDelay(uint32_t numberOfBytes, double delay)
{
    // Both settings belong to the stream, so they apply to the whole body and not to the part
    // appended last.
    m_bodyStream->setNumberOfBytesInPacket(numberOfBytes);
    m_bodyStream->setDelay(delay);
}

Ref<NSMutableURLRequest> VNStreamingMultipartFormData::requestByFinalizingMultipartFormData()
{
    if (m_bodyStream->isEmpty())
        return m_request;
    // Done once the parts are all in, since a later append would change which part is last.
    m_bodyStream->setInitialAndFinalBoundaries();
    m_request->setHTTPBodyStream(m_bodyStream);
    m_request->setValueForHTTPHeaderField(
        NSString::stringWithFormat("multipart/form-data; boundary=%@", VNMultipartFormBoundary), "Content-Type");
    // The cast makes the argument match %llu on platforms where uint64_t is a different type.
    m_request->setValueForHTTPHeaderField(
        NSString::stringWithFormat("%llu", static_cast<unsigned long long>(m_bodyStream->contentLength())),
        "Content-Length");
    return m_request;
}
