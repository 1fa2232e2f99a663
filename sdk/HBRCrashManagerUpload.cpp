// The sending half of HBRCrashManager: the XML document of the pending reports, its multipart
// upload and the handling of the service's answer.
#include "sdk/HBRCrashManager.h"

#include "crashreporter/HBRCrashReportTextFormatter.h"
#include "crashreporter/HBRPMCrashReport.h"
#include "foundation/NSBundle.h"
#include "foundation/NSError.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSPropertyListSerialization.h"
#include "net/DownloadLimits.h"
#include "net/NSHTTPURLResponse.h"
#include "net/NSMutableURLRequest.h"
#include "net/NSURL.h"
#include "sdk/HBRHarborHelper.h"

#undef HBR_LOG_CLASS
#define HBR_LOG_CLASS "HBRCrashManager"

namespace {

// The search resumes behind the inserted text, because the replacement may itself contain the
// searched text, as it does when "]]>" is split; searching it again would never end. The searched
// text must not be empty, since an empty one is found at each position.
std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    size_t position = 0;
    while ((position = text.find(from, position)) != std::string::npos) {
        text.replace(position, from.size(), to);
        position += to.size();
    }
    return text;
}

// The domain and code tell the delegate which failure it was: 1 for a refusal by the service, 2
// for an empty answer, 3 for another status. The description goes under the key that
// localizedDescription reads.
Ref<NSError> crashError(int32_t code, const std::string& description)
{
    return NSError::errorWithDomain(
        "HBRCrashReporterErrorDomain", code, Value::dictionary({ { NSLocalizedDescriptionKey, description } }));
}

} // namespace

// The section end is split before carriage returns are replaced, because the carriage return's
// replacement contains a section end of its own that must stay whole. In the other order that one
// would be split too and the reference would end up as plain text.
std::string HBRCrashManager::escapeCDATA(const std::string& text)
{
    // "]]>" is split across two sections. A carriage return leaves the section as a character
    // reference, since a parser reads a raw one (alone or before a line feed) as a line feed.
    return replaceAll(replaceAll(HBRXMLSafeText(text), "]]>", "]]]]><![CDATA[>"), "\r", "]]>&#13;<![CDATA[");
}

std::string HBRCrashManager::escapeXML(const std::string& text)
{
    return HBREscapeMarkup(text, HBRMarkup::XML);
}

// The arguments must keep the order of the placeholders in the format. The application identifier
// and version come from the report, while the sender version comes from the running bundle, so the
// two versions differ when the application was updated between the crash and the sending.
std::string HBRCrashManager::crashElementForReport(const HBRPMCrashReport& report, const std::string&,
    const std::string& log, const std::string& userID, const std::string& userName, const std::string& userEmail,
    const std::string& applicationLog) const
{
    auto bundle = NSBundle::mainBundle();
    std::string uuids;
    for (const auto& entry : HBRCrashReportTextFormatter::arrayOfAppUUIDsForCrashReport(report)) {
        // An image without an identifier or an architecture is left out; an empty type alone does
        // not exclude it.
        if (entry.uuid.empty() || entry.arch.empty())
            continue;
        // The parts are escaped here because the finished list goes into the element as markup,
        // without a further escape.
        uuids += NSString::stringWithFormat("<uuid type=\"%@\" arch=\"%@\">%@</uuid>", escapeXML(entry.type),
            escapeXML(entry.arch), escapeXML(entry.uuid));
    }
    // Either part may be missing from a report; its fields are then sent as empty elements.
    auto application = report.applicationInfo();
    auto system = report.systemInfo();
    std::string installString = HBRAnonymousAppIdentifier().value_or("");
    return NSString::stringWithFormat(
        "<crash><applicationname>%@</applicationname><uuids>%@</uuids><bundleidentifier>%@</bundleidentifier>"
        "<systemversion>%@</systemversion><platform>%@</platform><senderversion>%@</senderversion>"
        "<version>%@</version><uuid>%@</uuid><log><![CDATA[%@]]></log><userid>%@</userid><username>%@</username>"
        "<contact>%@</contact><installstring>%@</installstring><description><![CDATA[%@]]></description></crash>",
        escapeXML(bundle->objectForInfoDictionaryKey("CFBundleExecutable").stringValue()), uuids,
        escapeXML(application ? application->applicationIdentifier() : std::string()),
        escapeXML(system ? system->operatingSystemVersion() : std::string()), escapeXML(getDevicePlatform()),
        escapeXML(bundle->objectForInfoDictionaryKey("CFBundleVersion").stringValue()),
        escapeXML(application ? application->applicationVersion() : std::string()),
        escapeXML(report.uuidString().value_or("")), escapeCDATA(log), escapeXML(userID), escapeXML(userName),
        escapeXML(userEmail), escapeXML(installString), escapeCDATA(applicationLog));
}

// Turns each readable report into one element, marks it approved and posts the elements together.
// A report that cannot be read is set aside without stopping the others. This method clears
// m_sendingInProgress when there is nothing to post, but never sets it. The list of files is
// walked in place, so nothing called from the loop may change it.
void HBRCrashManager::sendCrashReports()
{
    std::string body;
    for (const auto& path : m_crashFiles) {
        std::string fileName = NSString::lastPathComponent(path);
        // A damaged or huge file is set aside rather than loaded.
        auto bytes = [&]() -> std::optional<Value::Bytes> {
            // The size is checked before the contents are loaded, so a huge file never reaches
            // memory. A file of exactly 8388608 bytes still passes; one byte more is refused. If
            // the size is not known, the file is read anyway.
            if (auto data = m_fileManager->attributesOfItemAtPath(path, nullptr);
                data[NSFileSize].isNumber() && size_t(data[NSFileSize].longLongValue()) > kMaximumReportSize)
                return std::nullopt;
            Value data = m_fileManager->contentsAtPath(path);
            if (!data.isData())
                return std::nullopt;
            return data.bytes();
        }();
        if (!bytes || bytes->empty()) {
            setAsideReportAtPath(path);
            continue;
        }
        auto report = HBRPMCrashReport::initWithData(*bytes, nullptr);
        if (!report) {
            HBRLog("WARNING: Could not parse crash report");
            setAsideReportAtPath(path);
            continue;
        }
        std::string userID, userName, userEmail, applicationLog;
        // The application log lies in the file beside the report, while the user's details lie in
        // the keychain under keys made from the report's file name. The keychain is consulted only
        // if the meta file parses to a dictionary; otherwise the four texts stay empty and the
        // report is still sent.
        Value meta = m_fileManager->contentsAtPath(path + ".meta");
        Ref<NSError> metaError;
        Value metaList
            = meta.isData() ? NSPropertyListSerialization::propertyListWithData(meta, 0, nullptr, &metaError) : Value();
        if (metaList.isDictionary()) {
            userID = stringValueFromKeychainForKey(keychainKey(fileName, "HBRCrashMetaUserID")).value_or("");
            userName = stringValueFromKeychainForKey(keychainKey(fileName, "HBRCrashMetaUserName")).value_or("");
            userEmail = stringValueFromKeychainForKey(keychainKey(fileName, "HBRCrashMetaUserEmail")).value_or("");
            Value logValue = metaList["HBRCrashMetaApplicationLog"];
            if (logValue.isString() && !logValue.string().empty())
                applicationLog = NSString::stringWithFormat("%@", logValue.string());
        } else {
            HBRLog("ERROR: Reading crash meta data. %@", metaError ? metaError->localizedDescription() : std::string());
        }
        std::string log
            = HBRCrashReportTextFormatter::stringValueForCrashReport(*report, HBRAnonymousAppIdentifier().value_or(""));
        body += crashElementForReport(*report, fileName, log, userID, userName, userEmail, applicationLog);
        // Approval is recorded when the report enters the document, not when the service accepts
        // it, and the failure paths below do not withdraw it.
        m_approvedCrashReports.setObjectForKey(true, Value(path));
    }
    // Saved before the check for an empty document, so this also happens when nothing is posted.
    saveSettings();
    if (body.empty()) {
        // Nothing could be read, so nothing is posted; the next activation may try again.
        m_sendingInProgress = false;
        return;
    }
    HBRLog("INFO: Sending crash reports:\n%@", body);
    postXML(NSString::stringWithFormat("<crashes>%@</crashes>", body));
}

// Sends the document as the single part of a multipart form. The outcome arrives later through the
// connection callbacks, which end in finishSending; when no connection can be made no callback
// will come, so the sending flag is cleared here instead.
void HBRCrashManager::postXML(const std::string& xml)
{
    // A boundary found in no part of the document, so that no text in it ends the part early.
    std::string boundary = HBRMultipartBoundaryForValues({ xml });
    // The path is joined without a separator, so serverURL() has to end in a slash.
    std::string url = NSString::stringWithFormat("%@api/2/apps/%@/crashes?sdk=%@&sdk_version=%@&feedbackEnabled=no",
        serverURL(), encodedAppIdentifier(), std::string(kHBRSDKName), std::string(kHBRSDKVersion));
    auto request = NSMutableURLRequest::requestWithURLCachePolicyTimeoutInterval(
        NSURL::URLWithString(url), NSURLRequestReloadIgnoringLocalCacheData, 15);
    request->setHTTPMethod("POST");
    request->setValueForHTTPHeaderField("HarborSDK/iOS", "User-Agent");
    request->setValueForHTTPHeaderField("gzip", "Accept-Encoding");
    request->setValueForHTTPHeaderField(
        NSString::stringWithFormat("multipart/form-data; boundary=%@", boundary), "Content-type");
    // With the boundary "abc" the header names abc, the part opens with --abc and the body closes
    // with --abc--. The empty line after the content type separates the part's headers from the
    // document.
    std::string body = NSString::stringWithFormat("--%@\r\n", boundary)
        + "Content-Disposition: form-data; name=\"xml\"; filename=\"crash.xml\"\r\n" + "Content-Type: text/xml\r\n\r\n"
        + xml + NSString::stringWithFormat("\r\n--%@--\r\n", boundary);
    request->setHTTPBody(Value::data(body.data(), body.size()));

    // Both are reset before the connection is made, since it starts at once. Received data is
    // appended, so bytes left from an earlier answer would mix with the new one.
    m_statusCode = 200;
    m_responseData.clear();
    m_urlConnection = request->URL() ? NSURLConnection::initWithRequestDelegateStartImmediately(
                          DownloadLimit::limited(request, DownloadLimit::kKitAnswer), self<HBRCrashManager>(), true)
                                     : nullptr;
    if (m_urlConnection) {
        if (auto target = delegate())
            target->crashManagerWillSendCrashReport(*this);
        HBRLog("INFO: Sending crash reports started.");
    } else {
        HBRLog("INFO: Sending crash reports could not start!");
        m_sendingInProgress = false;
    }
}

void HBRCrashManager::connectionDidReceiveResponse(const Ref<NSURLConnection>&, const Ref<NSURLResponse>& response)
{
    // A response that is not an HTTP one leaves the status at the 200 set by postXML.
    if (auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response))
        m_statusCode = http->statusCode();
}

void HBRCrashManager::connectionDidReceiveData(const Ref<NSURLConnection>&, const Value& data)
{
    // The answer may come in several pieces, so each is added to those before it.
    m_responseData.insert(m_responseData.end(), data.bytes().begin(), data.bytes().end());
}

// The stored reports are not cleaned up here, so they remain for another attempt. The delegate is
// called before finishSending, so isSendingInProgress() still returns true during that call.
void HBRCrashManager::connectionDidFailWithError(const Ref<NSURLConnection>&, const Ref<NSError>& error)
{
    if (auto target = delegate())
        target->crashManagerDidFailWithError(*this, error);
    HBRLog("ERROR: %@", error ? error->localizedDescription() : std::string());
    finishSending();
}

// Decides by status and body whether the reports are done with. A 200 with a body deletes them and
// counts as success; a 400 deletes them too but reports an error. A 200 without a body gives error
// 2, as does an empty 500, because emptiness is tested before the general case; a 500 with a body
// gives error 3. Errors 2 and 3 keep the reports.
void HBRCrashManager::connectionDidFinishLoading(const Ref<NSURLConnection>&)
{
    Ref<NSError> error;
    if (m_statusCode >= 200 && m_statusCode < 400 && !m_responseData.empty()) {
        cleanCrashReports();
        // The answer is parsed just for the log line; a body that is no property list does not
        // change the outcome.
        Value answer
            = NSPropertyListSerialization::propertyListWithData(Value::data(m_responseData), 0, nullptr, nullptr);
        HBRLog("INFO: Received API response: %@", answer.description());
        if (auto target = delegate())
            target->crashManagerDidFinishSendingCrashReport(*this);
    } else if (m_statusCode == 400) {
        cleanCrashReports();
        error = crashError(1, "The server rejected receiving crash reports for this app version!");
    } else if (m_responseData.empty()) {
        error = crashError(2, "Sending failed with an empty response!");
    } else {
        error = crashError(3, NSString::stringWithFormat("Sending failed with status code: %li", long(m_statusCode)));
    }
    if (error) {
        if (auto target = delegate())
            target->crashManagerDidFailWithError(*this, error);
        HBRLog("ERROR: %@", error->localizedDescription());
    }
    finishSending();
}

// Common end of a finished or failed connection. Clearing the flag comes after the delegate calls
// in both callers.
void HBRCrashManager::finishSending()
{
    m_sendingInProgress = false;
    m_responseData.clear();
    m_urlConnection = nullptr;
}
