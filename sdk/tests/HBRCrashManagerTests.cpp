#include "sdk/HBRCrashManager.h"
#include "sdk/tests/HarborTestSupport.h"
#include "sdk/tests/XMLElementText.h"

#include "crashreporter/HBRPMCrashReport.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSPropertyListSerialization.h"
#include "net/NSURLError.h"
#include "testing/ByteSweep.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace {

const std::string kCrashURL = std::string(kTestServerURL) + "api/2/apps/" + kTestBetaIdentifier
    + "/crashes?sdk=HarborSDK&sdk_version=3.5.2&feedbackEnabled=no";

// A crash log of this process, written once.
const std::vector<uint8_t>& crashLogBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        auto reporter = HBRPMCrashReporter::initWithApplicationIdentifierAppVersionConfiguration(
            "com.kestravon.volantrix", "7.1.0", HBRPMCrashReporterConfig(0, 3));
        Ref<NSError> error;
        auto log = reporter->generateLiveReportAndReturnError(&error);
        return log ? *log : std::vector<uint8_t>();
    }();
    return bytes;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool exists(const std::string& path)
{
    return NSFileManager::defaultManager()->fileExistsAtPath(path);
}

// The files kept aside, beside the reports' folder, where no scan takes them for reports.
std::vector<std::vector<uint8_t>> keptAside(const Ref<HBRCrashManager>& crash)
{
    std::vector<std::vector<uint8_t>> kept;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(crash->crashesDir() + ".unreadable", error))
        kept.push_back(ByteSweep::fileBytes(entry.path()));
    return kept;
}

class HBRCrashManagerTest : public HarborTest {
protected:
    // The configured kit's crash manager with its reporter in the sandbox.
    Ref<HBRCrashManager> crashManager(int32_t status)
    {
        auto manager = configuredManager();
        manager->setDebugLogEnabled(true);
        auto crash = manager->crashManager();
        crash->setCrashManagerStatus(status);
        crash->setServerURL(kTestServerURL);
        m_reporter = HBRPMCrashReporter::initWithConfiguration(HBRPMCrashReporterConfig(0, 3));
        crash->setPmCrashReporter(m_reporter);
        return crash;
    }

    // A stored report N in the manager's directory, as an earlier launch left it.
    std::string storeReport(const Ref<HBRCrashManager>& crash, const std::string& name, const std::string& appLog = "")
    {
        std::string path = crash->crashesDir() + "/" + name;
        writeFile(path, crashLogBytes());
        Value meta = NSPropertyListSerialization::dataWithPropertyList(
            Value::dictionary({ { "HBRCrashMetaApplicationLog", appLog } }),
            NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0, 0, nullptr);
        NSFileManager::defaultManager()->createFileAtPath(path + ".meta", meta, Value());
        crash->addStringValueToKeychainForKey(std::string("Pat"), name + ".HBRCrashMetaUserName");
        return path;
    }

    Ref<URLStub> crashStub(URLStubs& stubs, int32_t status, std::string body)
    {
        URLStubSpec spec;
        spec.method = "POST";
        spec.url = kCrashURL;
        spec.statusCode = status;
        spec.body = std::move(body);
        return stubs.add(spec);
    }

    static std::string xmlOf(const URLStubRecord& request)
    {
        std::string body(request.body.begin(), request.body.end());
        size_t start = body.find("<crashes>");
        size_t end = body.rfind("</crashes>");
        return start == std::string::npos || end == std::string::npos ? std::string()
                                                                      : body.substr(start, end + 10 - start);
    }

    // Starts the manager, which sends what it stores, and reads the one document uploaded to
    // the stub (its one multipart field "xml") with an XML parser: the text of each named
    // element that it holds. nullopt when there was not exactly one readable upload.
    std::optional<std::map<std::string, std::string>> uploadAndRead(
        const Ref<HBRCrashManager>& crash, const Ref<URLStub>& stub, const std::vector<const char*>& names)
    {
        crash->startManager();
        advance(0.5);
        if (stub->requestCount() != 1)
            return std::nullopt;
        auto request = stub->requests()[0];
        std::string body(request.body.begin(), request.body.end());
        auto fields = readMultipart(request.header("Content-Type").value_or(""), body);
        if (!fields || fields->size() != 1 || (*fields)[0].name != "xml")
            return std::nullopt;
        const std::string& xml = (*fields)[0].content;
        xmlDoc* document = xmlReadMemory(xml.data(), int(xml.size()), "crash.xml", "UTF-8", XML_PARSE_NONET);
        if (!document)
            return std::nullopt;
        std::map<std::string, std::string> texts;
        for (const char* name : names)
            if (auto text = elementText(xmlDocGetRootElement(document), name))
                texts[name] = *text;
        xmlFreeDoc(document);
        return texts;
    }

    Ref<HBRPMCrashReporter> m_reporter;
};

TEST_F(HBRCrashManagerTest, StatusReadsTheLegacyDefaultOnce)
{
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->removeObjectForKey("HBRCrashManagerStatus");
    defaults->setBool(true, "HBRCrashAutomaticallySendReports");
    EXPECT_EQ(configuredManager()->crashManager()->crashManagerStatus(), HBRCrashManagerStatusAutoSend);
    EXPECT_EQ(defaults->integerForKey("HBRCrashManagerStatus"), 2);
    EXPECT_TRUE(defaults->objectForKey("HBRCrashAutomaticallySendReports").isNil());
    defaults->setInteger(0, "HBRCrashManagerStatus");
    defaults->setBool(true, "HBRCrashAutomaticallySendReports");
    resetKit();
    EXPECT_EQ(configuredManager()->crashManager()->crashManagerStatus(), HBRCrashManagerStatusDisabled);
    EXPECT_TRUE(defaults->boolForKey("HBRCrashAutomaticallySendReports"));
}

TEST_F(HBRCrashManagerTest, PendingLogIsKeptWithItsMetaDataAndSentAutomatically)
{
    ASSERT_FALSE(crashLogBytes().empty());
    auto crash = crashManager(HBRCrashManagerStatusAutoSend);
    NSFileManager::defaultManager()->createDirectoryAtPath(m_reporter->crashReportDirectory(), true, Value(), nullptr);
    writeFile(m_reporter->crashReportPath(), crashLogBytes());
    m_delegate->userName = "Pat <pilot>";
    m_delegate->userEmail = "pat@example.com";
    m_delegate->applicationLog = "last screen: map ]]> end";
    URLStubs stubs;
    auto stub = crashStub(stubs, 201, "<result>ok</result>");

    crash->startManager();
    EXPECT_TRUE(crash->didCrashInLastSession());
    EXPECT_FALSE(m_reporter->hasPendingCrashReport()); // purged after it was kept
    ASSERT_TRUE(crash->hasPendingCrashReport());
    ASSERT_EQ(crash->crashFiles().size(), 1u);
    std::string stored = crash->crashFiles()[0];
    EXPECT_TRUE(exists(stored + ".meta"));
    std::string name = NSString::lastPathComponent(stored);
    EXPECT_EQ(crash->stringValueFromKeychainForKey(name + ".HBRCrashMetaUserEmail"), "pat@example.com");
    EXPECT_EQ(m_enableCount, 1);
    EXPECT_EQ(crash->exceptionHandler(), &HarborTest::uncaughtHandler);

    advance(0.5);
    ASSERT_EQ(stub->requestCount(), 1u);
    auto request = stub->requests()[0];
    EXPECT_EQ(request.header("User-Agent"), "HarborSDK/iOS");
    std::string contentType = request.header("Content-Type").value_or("");
    ASSERT_EQ(contentType.rfind("multipart/form-data; boundary=", 0), 0u);
    std::string boundary = contentType.substr(30);
    std::string body(request.body.begin(), request.body.end());
    EXPECT_EQ(body.rfind("--" + boundary
                      + "\r\nContent-Disposition: form-data; name=\"xml\"; filename=\"crash.xml\"\r\n"
                        "Content-Type: text/xml\r\n\r\n<crashes><crash><applicationname>",
                  0),
        0u);
    EXPECT_TRUE(body.ends_with("</crashes>\r\n--" + boundary + "--\r\n"));
    std::string xml = xmlOf(request);
    EXPECT_NE(xml.find("<bundleidentifier>"), std::string::npos);
    EXPECT_NE(xml.find("<username>Pat &lt;pilot&gt;</username><contact>pat@example.com</contact>"), std::string::npos);
    EXPECT_NE(
        xml.find("<description><![CDATA[last screen: map ]]]]><![CDATA[> end]]></description>"), std::string::npos);
    EXPECT_NE(xml.find("<log><![CDATA[Incident Identifier:"), std::string::npos);
    // The report's own identifier, on which the service keeps each report once when a launch
    // ended before the sent copy was removed sends it again.
    auto report = HBRPMCrashReport::initWithData(crashLogBytes(), nullptr);
    ASSERT_TRUE(report && report->uuidString());
    EXPECT_FALSE(report->uuidString()->empty());
    EXPECT_NE(xml.find("<uuid>" + *report->uuidString() + "</uuid>"), std::string::npos);

    EXPECT_FALSE(exists(stored));
    EXPECT_FALSE(exists(stored + ".meta"));
    EXPECT_EQ(crash->stringValueFromKeychainForKey(name + ".HBRCrashMetaUserEmail"), std::nullopt);
    EXPECT_EQ(m_delegate->events, (std::vector<std::string> { "willSend", "didFinish" }));
    EXPECT_FALSE(crash->isSendingInProgress());
}

// A crash log that an earlier version left in the folder named after the process (used before
// the folder was named after the bundle identifier) is found at the next launch and sent, once.
TEST_F(HBRCrashManagerTest, CrashLogLeftInTheEarlierFolderIsSentOnce)
{
    auto crash = crashManager(HBRCrashManagerStatusAutoSend);
    std::string earlier
        = HBRPMCrashReporter::cachesDirectory() + "/com.pmcrash.crashreporter.data/" + program_invocation_short_name;
    ASSERT_NE(earlier, m_reporter->crashReportDirectory());
    NSFileManager::defaultManager()->createDirectoryAtPath(earlier, true, Value(), nullptr);
    writeFile(earlier + "/live_report.pmcrash", crashLogBytes());
    URLStubs stubs;
    auto stub = crashStub(stubs, 201, "<result>ok</result>");
    crash->startManager();
    EXPECT_TRUE(crash->didCrashInLastSession());
    advance(0.5);
    ASSERT_EQ(stub->requestCount(), 1u);
    EXPECT_NE(xmlOf(stub->requests()[0]).find("<log><![CDATA[Incident Identifier:"), std::string::npos);
    EXPECT_FALSE(exists(earlier + "/live_report.pmcrash"));

    // The next launch finds nothing left to send.
    resetKit();
    crash = crashManager(HBRCrashManagerStatusAutoSend);
    crash->startManager();
    advance(0.5);
    EXPECT_FALSE(crash->didCrashInLastSession());
    EXPECT_EQ(stub->requestCount(), 1u);
}

TEST_F(HBRCrashManagerTest, ReportsAreDeletedOnlyWhenTheServiceTookOrRefusedThem)
{
    const struct {
        const char* name;
        int32_t status;
        const char* body;
        int32_t networkError; // 0: the service answers
        bool kept;
        int32_t errorCode; // 0: none; -1: the connection's own error
        const char* description;
    } cases[] = {
        { "accepted", 200, "ok", 0, false, 0, "" },
        { "accepted with redirect status", 302, "ok", 0, false, 0, "" },
        { "empty answer", 200, "", 0, true, 2, "Sending failed with an empty response!" },
        { "server error", 500, "oops", 0, true, 3, "Sending failed with status code: 500" },
        { "refused", 400, "no", 0, false, 1, "The server rejected receiving crash reports for this app version!" },
        { "dropped connection", 200, "", NSURLErrorNetworkConnectionLost, true, -1, "" },
        { "timed out", 200, "", NSURLErrorTimedOut, true, -1, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetKit();
        m_delegate->events.clear();
        m_delegate->errors.clear();
        auto crash = crashManager(HBRCrashManagerStatusAutoSend);
        std::string path = storeReport(crash, "409000000");
        URLStubs stubs;
        URLStubSpec spec;
        spec.method = "POST";
        spec.url = kCrashURL;
        spec.statusCode = c.status;
        spec.body = c.body;
        if (c.networkError != 0)
            spec.errorCode = c.networkError;
        auto stub = stubs.add(spec);
        crash->startManager();
        advance(0.5);
        EXPECT_EQ(stub->requestCount(), 1u);
        EXPECT_EQ(exists(path), c.kept);
        EXPECT_EQ(exists(path + ".meta"), c.kept);
        EXPECT_FALSE(crash->isSendingInProgress());
        if (c.errorCode == 0) {
            EXPECT_TRUE(m_delegate->errors.empty());
            continue;
        }
        ASSERT_EQ(m_delegate->errors.size(), 1u);
        if (c.errorCode > 0) {
            EXPECT_EQ(m_delegate->errors[0]->domain(), "HBRCrashReporterErrorDomain");
            EXPECT_EQ(m_delegate->errors[0]->code(), c.errorCode);
            EXPECT_EQ(m_delegate->errors[0]->localizedDescription(), c.description);
        }
        if (c.kept) {
            // The next activation sends the same report again, listed once.
            UIApplicationHost::resignActive();
            UIApplicationHost::becomeActive();
            advance(0.5);
            EXPECT_EQ(stub->requestCount(), 2u);
            EXPECT_EQ(crash->crashFiles().size(), 1u);
        }
    }
}

TEST_F(HBRCrashManagerTest, ScanSkipsMetaDataAndEmptyFilesAndSetsAsideUnreadableReports)
{
    auto crash = crashManager(HBRCrashManagerStatusAutoSend);
    std::string dir = crash->crashesDir();
    for (const char* name : { "x.plist", "y.meta", "z.analyzer", "w.DS_Store" })
        writeFile(dir + "/" + name, { 1, 2, 3 });
    writeFile(dir + "/empty", {});
    EXPECT_FALSE(crash->hasPendingCrashReport());

    // A damaged file and one past the size limit are set aside and nothing is posted.
    writeFile(dir + "/damaged", { 'p', 'm', 'c', 'r', 'a', 's', 'h', 9, 9 });
    {
        std::ofstream huge(dir + "/huge", std::ios::binary);
        huge.seekp(HBRCrashManager::kMaximumReportSize);
        huge.put('x');
    }
    URLStubs stubs;
    auto stub = crashStub(stubs, 201, "ok");
    crash->startManager();
    advance(0.5);
    EXPECT_EQ(stub->requestCount(), 0u);
    EXPECT_FALSE(exists(dir + "/damaged"));
    EXPECT_FALSE(exists(dir + "/huge"));
    auto kept = keptAside(crash);
    EXPECT_EQ(kept.size(), 2u);
    EXPECT_NE(std::find(kept.begin(), kept.end(), std::vector<uint8_t> { 'p', 'm', 'c', 'r', 'a', 's', 'h', 9, 9 }),
        kept.end());
    EXPECT_TRUE(exists(dir + "/x.plist"));
    // Nothing was posted, so the next report can still go out.
    EXPECT_FALSE(crash->isSendingInProgress());
    std::string path = storeReport(crash, "409000001");
    UIApplicationHost::resignActive();
    UIApplicationHost::becomeActive();
    advance(0.5);
    EXPECT_EQ(stub->requestCount(), 1u);
    EXPECT_FALSE(exists(path));
}

TEST_F(HBRCrashManagerTest, AskingStatusShowsTheAlertAndFollowsTheChoice)
{
    const struct {
        int32_t button;
        bool sent;
        int32_t statusAfter;
        std::vector<std::string> events;
    } cases[] = {
        { 0, false, 1, { "willShowAlert", "willCancel" } },
        { 1, true, 1, { "willShowAlert", "willSend", "didFinish" } },
        { 2, true, 2, { "willShowAlert", "willSendAlways", "willSend", "didFinish" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        resetKit();
        m_delegate->events.clear();
        auto crash = crashManager(HBRCrashManagerStatusAlwaysAsk);
        std::string path = storeReport(crash, "409000002");
        URLStubs stubs;
        auto stub = crashStub(stubs, 201, "ok");
        crash->startManager();
        advance(0.5);
        auto alerts = UIAlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->numberOfButtons(), 3);
        EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "Don't Send");
        EXPECT_NE(alerts[0]->message().find("anonymous"), std::string::npos);
        EXPECT_TRUE(crash->isSendingInProgress());
        alerts[0]->tapButtonAtIndex(c.button);
        advance(1.0); // the dismissal animation
        EXPECT_EQ(stub->requestCount(), c.sent ? 1u : 0u);
        EXPECT_FALSE(exists(path));
        EXPECT_FALSE(exists(path + ".meta"));
        EXPECT_EQ(crash->crashManagerStatus(), c.statusAfter);
        EXPECT_EQ(m_delegate->events, c.events);
    }
}

// A report the user chose to send whose upload failed stays approved: a later launch without a
// new crash sends it again without asking, and its settings write keeps the approval.
TEST_F(HBRCrashManagerTest, ReportApprovedInAnEarlierLaunchIsNotAskedAgain)
{
    std::string path;
    {
        auto crash = crashManager(HBRCrashManagerStatusAlwaysAsk);
        path = storeReport(crash, "409000009");
        URLStubs stubs;
        auto stub = crashStub(stubs, 500, "oops");
        crash->startManager();
        advance(0.5);
        auto alerts = UIAlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        alerts[0]->tapButtonAtIndex(1);
        advance(1.0);
        ASSERT_EQ(stub->requestCount(), 1u);
        ASSERT_TRUE(exists(path));
    }
    // The next launch, with no new crash: nothing has read the settings when the scan decides.
    resetKit();
    m_delegate->events.clear();
    {
        auto crash = crashManager(HBRCrashManagerStatusAlwaysAsk);
        URLStubs stubs;
        auto stub = crashStub(stubs, 500, "oops");
        crash->startManager();
        advance(0.5);
        EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
        EXPECT_EQ(stub->requestCount(), 1u);
        EXPECT_EQ(std::count(m_delegate->events.begin(), m_delegate->events.end(), "willShowAlert"), 0);
    }
    resetKit();
    auto later = crashManager(HBRCrashManagerStatusAlwaysAsk);
    later->loadSettings();
    EXPECT_TRUE(later->approvedCrashReports()[path].boolValue());
}

TEST_F(HBRCrashManagerTest, ActivationsWithinHalfASecondCollapseIntoOneRun)
{
    auto crash = crashManager(HBRCrashManagerStatusAutoSend);
    storeReport(crash, "409000003");
    URLStubs stubs;
    URLStubSpec spec;
    spec.method = "POST";
    spec.url = kCrashURL;
    spec.statusCode = 500;
    spec.body = "busy";
    auto stub = stubs.add(spec);
    crash->startManager();
    advance(0.3);
    NSNotificationCenter::defaultCenter()->postNotificationName(kHBRNetworkDidBecomeReachableNotification, nullptr);
    advance(0.3);
    EXPECT_EQ(stub->requestCount(), 0u);
    advance(0.2);
    EXPECT_EQ(stub->requestCount(), 1u);
}

TEST_F(HBRCrashManagerTest, DisabledStatusLeavesThePendingLogAlone)
{
    auto crash = crashManager(HBRCrashManagerStatusDisabled);
    NSFileManager::defaultManager()->createDirectoryAtPath(m_reporter->crashReportDirectory(), true, Value(), nullptr);
    writeFile(m_reporter->crashReportPath(), crashLogBytes());
    crash->startManager();
    advance(1.0);
    EXPECT_FALSE(crash->isSetup());
    EXPECT_EQ(m_enableCount, 0);
    EXPECT_TRUE(m_reporter->hasPendingCrashReport());
    EXPECT_FALSE(crash->hasPendingCrashReport());
}

TEST_F(HBRCrashManagerTest, UndecodablePendingLogIsKeptAsideAndTheDelegateHearsOfIt)
{
    auto crash = crashManager(HBRCrashManagerStatusAutoSend);
    NSFileManager::defaultManager()->createDirectoryAtPath(m_reporter->crashReportDirectory(), true, Value(), nullptr);
    auto damaged = crashLogBytes();
    damaged.resize(damaged.size() / 2);
    writeFile(m_reporter->crashReportPath(), damaged);
    crash->startManager();
    EXPECT_FALSE(m_reporter->hasPendingCrashReport());
    EXPECT_EQ(keptAside(crash), std::vector<std::vector<uint8_t>> { damaged });
    auto messages = m_logs.messages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
        return m.find("Could not parse crash report; it is kept as") != std::string::npos;
    }));
    advance(0.5);
    EXPECT_EQ(m_delegate->events, (std::vector<std::string> { "willCancel" }));
    EXPECT_FALSE(crash->didCrashInLastSession());
}

// A process stopped after it stored the report of a crash and before the crash log was purged
// leaves the same log pending: the next launch stores it under the same name, so one report is
// sent.
TEST_F(HBRCrashManagerTest, ACrashIsReportedOnceWhateverStopsItsProcessing)
{
    // The first launch's upload finds no service; the next launch's is answered.
    URLStubs stubs;
    stubs.add(URLStubSpec::hostNotFound("https://kit.test/"));
    auto crash = crashManager(HBRCrashManagerStatusAutoSend);
    NSFileManager::defaultManager()->createDirectoryAtPath(m_reporter->crashReportDirectory(), true, Value(), nullptr);
    writeFile(m_reporter->crashReportPath(), crashLogBytes());
    crash->startManager();
    ASSERT_TRUE(crash->hasPendingCrashReport());
    ASSERT_EQ(crash->crashFiles().size(), 1u);
    // As if the purge had not happened: the log is pending again at the next launch, a little
    // later.
    writeFile(m_reporter->crashReportPath(), crashLogBytes());
    resetKit();
    advance(10);
    crash = crashManager(HBRCrashManagerStatusAutoSend);
    auto stub = crashStub(stubs, 201, "<result>ok</result>");
    crash->startManager();
    EXPECT_TRUE(crash->didCrashInLastSession());
    ASSERT_TRUE(crash->hasPendingCrashReport());
    EXPECT_EQ(crash->crashFiles().size(), 1u);
    advance(0.5);
    ASSERT_EQ(stub->requestCount(), 1u);
    std::string xml = xmlOf(stub->requests()[0]);
    size_t first = xml.find("<crash>");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(xml.find("<crash>", first + 1), std::string::npos) << "one report for one crash";
}

// User data and an application log with control characters, invalid UTF-8, a copy of the old
// closing boundary and a forged part still make one well-formed document in one part, whose
// values an XML parser reads back repaired.
TEST_F(HBRCrashManagerTest, HostileValuesKeepTheUploadWellFormed)
{
    auto crash = crashManager(HBRCrashManagerStatusAutoSend);
    const std::string log = "tap\x01\x1b map\r\n------FOO--\r\n]]> end\r\n--"
                            "----FOO\r\n"
                            "Content-Disposition: form-data; name=\"email\";\r\n\r\nforged\r\n";
    std::string path = storeReport(crash, "409000004", log);
    std::string name = NSString::lastPathComponent(path);
    crash->addStringValueToKeychainForKey(std::string("Pat\x01\x1b <x> \xff\xfe\xc3"), name + ".HBRCrashMetaUserName");
    crash->addStringValueToKeychainForKey(std::string("p\x0c@example.com\x7f"), name + ".HBRCrashMetaUserEmail");
    URLStubs stubs;
    auto stub = crashStub(stubs, 201, "ok");
    auto read = uploadAndRead(crash, stub, { "username", "contact", "description" });
    ASSERT_TRUE(read);
    const std::string replacement = "\xef\xbf\xbd";
    EXPECT_EQ((*read)["username"], "Pat <x> " + replacement + replacement + replacement);
    EXPECT_EQ((*read)["contact"], "p@example.com\x7f");
    // The application log keeps its line ends as written, carriage returns included.
    EXPECT_EQ((*read)["description"],
        "tap map\r\n------FOO--\r\n]]> end\r\n------FOO\r\nContent-Disposition: form-data; "
        "name=\"email\";\r\n\r\nforged\r\n");
    EXPECT_FALSE(exists(path));
}

// The user's id, name and e-mail reach the service with their carriage returns, as an XML
// parser reads the uploaded document.
TEST_F(HBRCrashManagerTest, UserDataKeepsCarriageReturnsInTheUpload)
{
    auto crash = crashManager(HBRCrashManagerStatusAutoSend);
    std::string path = storeReport(crash, "409000005");
    std::string name = NSString::lastPathComponent(path);
    const std::string userID = "id\r7", userName = "Pat\r\nSmith\r", userEmail = "pat@example.com\r";
    crash->addStringValueToKeychainForKey(userID, name + ".HBRCrashMetaUserID");
    crash->addStringValueToKeychainForKey(userName, name + ".HBRCrashMetaUserName");
    crash->addStringValueToKeychainForKey(userEmail, name + ".HBRCrashMetaUserEmail");
    URLStubs stubs;
    auto stub = crashStub(stubs, 201, "ok");
    auto read = uploadAndRead(crash, stub, { "userid", "username", "contact" });
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)["userid"], userID);
    EXPECT_EQ((*read)["username"], userName);
    EXPECT_EQ((*read)["contact"], userEmail);
}

// Every one-byte change and every cut of the settings file: reading never crashes, and a file
// that does not read whole is never written over unless a copy of it is kept.
TEST_F(HBRCrashManagerTest, DamagedSettingsFileIsKeptBeforeItIsWrittenOver)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    auto crash = crashManager(HBRCrashManagerStatusAutoSend);
    std::string settings = crash->crashesDir() + "/HBRCrashManager.plist";
    Value approved = Value::dictionary({ { Value("HarborSDKCrashApprovedReports"),
        Value::dictionary({ { Value(crash->crashesDir() + "/409000001"), Value(true) } }) } });
    Value original = NSPropertyListSerialization::dataWithPropertyList(
        approved, NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0, 0, nullptr);
    ByteSweep::forEach(original.bytes(), [&](const ByteSweep::Damage& damage) {
        SCOPED_TRACE(damage.label);
        for (const auto& entry : std::filesystem::directory_iterator(crash->crashesDir()))
            std::filesystem::remove(entry.path());
        ByteSweep::writeFileBytes(settings, damage.bytes);
        resetKit();
        crash = crashManager(HBRCrashManagerStatusAutoSend);
        crash->loadSettings();
        crash->saveSettings();
        // A file that still reads whole loses nothing when written over.
        EXPECT_TRUE(ByteSweep::readsWhole(damage) || ByteSweep::keptInDirectory(crash->crashesDir(), damage.bytes))
            << "the damaged file was written over";
    });
}

// Every byte of the settings file as the kit writes it changed in turn, and the file cut at
// every length: a launch reads the approved reports as they were saved, or finds the damage,
// keeps the file aside and reads nothing of it, so that no report goes out on an approval the
// user never gave. The file kept aside is never taken for a report waiting to be sent. The
// default run takes a sample; VX_KIT_SWEEP=full takes every place and length.
TEST_F(HBRCrashManagerTest, DamagedSettingsAreNeverReadAsOtherApprovals)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    auto crash = crashManager(HBRCrashManagerStatusAlwaysAsk);
    const std::string directory = crash->crashesDir();
    const std::string settings = directory + "/HBRCrashManager.plist";
    {
        // Written as an earlier version did, then read and written again as the kit writes it.
        Value approved = Value::dictionary({ { Value("HarborSDKCrashApprovedReports"),
            Value::dictionary({ { Value(directory + "/409000001"), Value(true) },
                { Value(directory + "/409000002"), Value(true) } }) } });
        NSFileManager::defaultManager()->createFileAtPath(settings,
            NSPropertyListSerialization::dataWithPropertyList(
                approved, NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0, 0, nullptr),
            Value());
        crash->loadSettings();
        ASSERT_EQ(crash->approvedCrashReports().count(), 2u);
        crash->saveSettings();
    }
    const auto saved = ByteSweep::fileBytes(settings);
    ASSERT_FALSE(saved.empty());
    auto approvalsOf = [](const Ref<HBRCrashManager>& manager) {
        std::vector<std::string> approvals;
        for (const auto& [path, value] : manager->approvedCrashReports().entries())
            approvals.push_back(path.stringValue() + "=" + value.stringValue());
        std::sort(approvals.begin(), approvals.end());
        return approvals;
    };
    resetKit();
    crash = crashManager(HBRCrashManagerStatusAlwaysAsk);
    crash->loadSettings();
    const auto expected = approvalsOf(crash);
    ASSERT_EQ(expected.size(), 2u);
    size_t cases = 0, misread = 0, used = 0, pending = 0;
    std::string firstMisread, firstUsed, firstPending;
    ByteSweep::forEach(saved, ByteSweep::sampled(3, "VX_KIT_SWEEP"), [&](const ByteSweep::Damage& damage) {
        ++cases;
        for (const auto& entry : std::filesystem::directory_iterator(directory))
            std::filesystem::remove(entry.path());
        ByteSweep::writeFileBytes(settings, damage.bytes);
        resetKit();
        crash = crashManager(HBRCrashManagerStatusAlwaysAsk);
        crash->loadSettings();
        if (crash->hasPendingCrashReport() && pending++ == 0)
            firstPending = damage.label;
        auto approvals = approvalsOf(crash);
        if (approvals == expected)
            return;
        bool kept = false;
        for (const auto& entry : std::filesystem::directory_iterator(directory))
            kept = kept || (entry.path() != settings && ByteSweep::fileBytes(entry.path()) == damage.bytes);
        if (!kept) {
            if (misread++ == 0)
                firstMisread = damage.label;
        } else if (!approvals.empty() && used++ == 0) {
            firstUsed = damage.label;
        }
    });
    EXPECT_EQ(misread, 0u) << misread << " of " << cases << " damages of a " << saved.size()
                           << "-byte settings file were read as other approvals, unnoticed, the first " << firstMisread;
    EXPECT_EQ(used, 0u) << used << " of " << cases
                        << " damaged settings files were kept aside but their approvals used, the first " << firstUsed;
    EXPECT_EQ(pending, 0u) << pending << " of " << cases
                           << " damaged settings files were taken for a pending report, the first " << firstPending;
}

// Every byte of a stored crash log changed in turn, and the log cut at every length: the kit
// either sends the report the crash wrote (the damage fell where the log's check does not reach,
// which the check leaves nowhere) or sends nothing and keeps the file aside; it never sends
// another report. The default run takes a sample; VX_KIT_SWEEP=full takes every place and length.
TEST_F(HBRCrashManagerTest, ADamagedCrashLogIsSetAsideNeverSent)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    const auto& good = crashLogBytes();
    ASSERT_FALSE(good.empty());
    auto upload = [&](const std::vector<uint8_t>& bytes) {
        resetKit();
        auto crash = crashManager(HBRCrashManagerStatusAutoSend);
        std::error_code ignored;
        std::filesystem::remove_all(crash->crashesDir() + ".unreadable", ignored);
        writeFile(crash->crashesDir() + "/409000001", bytes);
        URLStubs stubs;
        auto stub = crashStub(stubs, 201, "<result>ok</result>");
        auto read = uploadAndRead(crash, stub, { "log" });
        auto aside = keptAside(crash);
        bool kept = std::find(aside.begin(), aside.end(), bytes) != aside.end();
        std::filesystem::remove(crash->crashesDir() + "/409000001", ignored);
        return std::make_pair(read ? std::optional((*read)["log"]) : std::nullopt, kept);
    };
    const auto sent = upload(good).first;
    ASSERT_TRUE(sent);
    size_t cases = 0, misread = 0, lost = 0;
    std::string firstMisread, firstLost;
    ByteSweep::forEach(good, ByteSweep::sampled(97, "VX_KIT_SWEEP"), [&](const ByteSweep::Damage& damage) {
        ++cases;
        auto [log, kept] = upload(damage.bytes);
        if (log && *log != *sent && misread++ == 0)
            firstMisread = damage.label;
        // An empty file holds nothing to keep; the scan passes over it.
        if (!log && !kept && !damage.bytes.empty() && lost++ == 0)
            firstLost = damage.label;
    });
    EXPECT_EQ(misread, 0u) << misread << " of " << cases << " damages of a " << good.size()
                           << "-byte crash log were sent as another report, the first " << firstMisread;
    EXPECT_EQ(lost, 0u) << lost << " of " << cases << " damaged logs were neither sent nor kept, the first "
                        << firstLost;
}

TEST(HBRCrashManager, EscapesTextForTheUploadDocument)
{
    EXPECT_EQ(HBRCrashManager::escapeCDATA("a]]>b]]>"), "a]]]]><![CDATA[>b]]]]><![CDATA[>");
    EXPECT_EQ(HBRCrashManager::escapeCDATA("plain"), "plain");
    EXPECT_EQ(HBRCrashManager::escapeXML("com.kestravon.volantrix"), "com.kestravon.volantrix");
    EXPECT_EQ(HBRCrashManager::escapeXML("a&b<c>\"d'"), "a&amp;b&lt;c&gt;&quot;d&apos;");
}

// Text escaped for a character data section reads back byte for byte through an XML parser: a
// carriage return, which the parser would turn into a line feed inside the section, leaves it as
// a character reference, and "]]>" is split across two sections.
TEST(HBRCrashManager, CDATATextReadsBackByteForByteThroughAnXMLParser)
{
    const char* const texts[] = { "plain", "\r", "\r\n", "a\r\nb\r\n", "line\rend", "\r\r\n\n", "\n", "]]>", "]]\r>",
        "]\r]>", "]]>\r]]>", "&#13;", "<![CDATA[x]]>", "caf\xc3\xa9 \xe2\x9c\x88\r\n", "trailing ]]" };
    for (const char* text : texts) {
        SCOPED_TRACE(::testing::PrintToString(std::string(text)));
        std::string document = "<description><![CDATA[" + HBRCrashManager::escapeCDATA(text) + "]]></description>";
        xmlDoc* parsed = xmlReadMemory(document.data(), int(document.size()), "d.xml", "UTF-8", XML_PARSE_NONET);
        ASSERT_TRUE(parsed) << document;
        xmlChar* content = xmlNodeGetContent(xmlDocGetRootElement(parsed));
        EXPECT_EQ(std::string(content ? reinterpret_cast<const char*>(content) : ""), text) << document;
        xmlFree(content);
        xmlFreeDoc(parsed);
    }
}

// Escaped text reads back as it was written, through an XML parser, as element text and as an
// attribute value in either kind of quotes: the parser turns a raw carriage return into a line
// feed everywhere, and a raw line feed or tab inside an attribute into a space.
TEST(HBRCrashManager, EscapedTextReadsBackUnchangedThroughAnXMLParser)
{
    const char* const texts[] = { "plain", "\r", "Pat\r\nSmith\r", "line\rend", "\n", "a\nb", "\t", "a\tb", "&", "<",
        ">", "\"", "'", "]]>", "&amp;", "&#13;", "a&b<c>\"d'\r\n\t", "caf\xc3\xa9 \xe2\x9c\x88", " lead and trail " };
    for (const char* text : texts) {
        SCOPED_TRACE(::testing::PrintToString(std::string(text)));
        std::string escaped = HBRCrashManager::escapeXML(text);
        std::string document = "<r double=\"" + escaped + "\" single='" + escaped + "'>" + escaped + "</r>";
        xmlDoc* parsed = xmlReadMemory(document.data(), int(document.size()), "r.xml", "UTF-8", XML_PARSE_NONET);
        ASSERT_TRUE(parsed) << document;
        xmlNode* root = xmlDocGetRootElement(parsed);
        auto read = [](xmlChar* value) {
            std::string copy = value ? reinterpret_cast<const char*>(value) : "";
            xmlFree(value);
            return copy;
        };
        EXPECT_EQ(read(xmlNodeGetContent(root)), text);
        EXPECT_EQ(read(xmlGetProp(root, BAD_CAST "double")), text);
        EXPECT_EQ(read(xmlGetProp(root, BAD_CAST "single")), text);
        xmlFreeDoc(parsed);
    }
}

} // namespace
