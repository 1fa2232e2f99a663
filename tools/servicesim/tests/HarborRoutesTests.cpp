#include "servicesim/ServiceSimulator.h"

#include <gtest/gtest.h>

#include <httplib.h>
#include <memory>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

const std::string kApp = "0123456789abcdef0123456789abcdef";
const std::string kBuildUuid = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";

// The crash, feedback and update service on a loopback port, and a client for it.
class HarborRoutesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ServiceSimulator::Options options;
        options.aircraft = 10;
        options.fixedTime = 1765370000;
        options.versionUuids = { { "arm64", kBuildUuid } };
        std::string error;
        m_simulator = ServiceSimulator::create(options, &error);
        ASSERT_TRUE(m_simulator) << error;
        ASSERT_TRUE(m_simulator->start(0));
        m_client = std::make_unique<httplib::Client>("127.0.0.1", m_simulator->port());
    }
    void TearDown() override
    {
        if (m_simulator)
            m_simulator->stop();
    }

    // A body written the way the kit writes it, with the boundary "----FOO".
    static std::string kitBody(const std::vector<std::pair<std::string, std::string>>& fields)
    {
        std::string body;
        for (const auto& [name, value] : fields)
            body += "------FOO\r\nContent-Disposition: form-data; name=\"" + name + "\";\r\nContent-Type: text\r\n\r\n"
                + value + "\r\n";
        return body + "------FOO--\r\n";
    }

    static std::string crashBody(const std::string& xml)
    {
        return "------FOO\r\nContent-Disposition: form-data; name=\"xml\"; filename=\"crash.xml\"\r\n"
               "Content-Type: text/xml\r\n\r\n"
            + xml + "\r\n------FOO--\r\n";
    }

    httplib::Result post(const std::string& path, const std::string& body, const char* method = "POST")
    {
        const char* type = "multipart/form-data; boundary=----FOO";
        return std::string(method) == "PUT" ? m_client->Put(path.c_str(), body, type)
                                            : m_client->Post(path.c_str(), body, type);
    }

    std::unique_ptr<ServiceSimulator> m_simulator;
    std::unique_ptr<httplib::Client> m_client;
};

// The service reads the multipart body and the XML document: a broken one is answered 400 and
// not kept; a readable one is kept as it arrived.
TEST_F(HarborRoutesTest, CrashUploadsAreKeptOnlyWhenTheServiceCanReadThem)
{
    const std::string path = "/api/2/apps/" + kApp + "/crashes?sdk=HarborSDK&sdk_version=3.5.2&feedbackEnabled=no";
    const std::string good = "<crashes><crash><username>Pat &lt;x&gt;</username><log><![CDATA[a ]]]]><![CDATA[> "
                             "b]]></log></crash></crashes>";
    const struct {
        const char* label;
        std::string body;
        int status;
    } cases[] = {
        { "readable", crashBody(good), 201 },
        { "control character", crashBody("<crashes><crash><username>P\x01t</username></crash></crashes>"), 400 },
        { "invalid UTF-8", crashBody("<crashes><crash><username>P\xff\xfet</username></crash></crashes>"), 400 },
        { "ended early by a boundary in the log",
            crashBody("<crashes><crash><log><![CDATA[a\r\n------FOO--\r\nb]]></log></crash></crashes>"), 400 },
        { "not a crash document", crashBody("<html/>"), 400 },
        { "no closing delimiter", crashBody(good).substr(0, crashBody(good).size() - 13), 400 },
        { "no document", kitBody({ { "other", "x" } }), 422 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto result = post(path, c.body);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status) << result->body;
        EXPECT_FALSE(result->body.empty());
    }
    EXPECT_EQ(m_simulator->receivedCrashReports(), std::vector<std::string> { good });
}

// A crash the service already holds (the same report identifier, its "uuid") is not kept again:
// a launch ended between the service's answer and the removal of its copy sends the report once
// more at the next. The answer is the same, so the sender removes its copy. Crashes without an
// identifier cannot be told apart and are each kept.
TEST_F(HarborRoutesTest, CrashUploadsKeepEachReportOnce)
{
    const std::string path = "/api/2/apps/" + kApp + "/crashes?sdk=HarborSDK&sdk_version=3.5.2&feedbackEnabled=no";
    auto crash = [](const std::string& uuid, const std::string& log) {
        return "<crash><uuid>" + uuid + "</uuid><log><![CDATA[" + log + "]]></log></crash>";
    };
    const struct {
        const char* label;
        std::string sent;
        std::string kept; // "" when nothing new is kept
    } cases[] = {
        { "a new report", "<crashes>" + crash("A1", "a") + "</crashes>",
            "<crashes>" + crash("A1", "a") + "</crashes>" },
        { "the same report again", "<crashes>" + crash("A1", "a") + "</crashes>", "" },
        { "the same report with a new one", "<crashes>" + crash("A1", "a") + crash("B2", "b") + "</crashes>",
            "<crashes>" + crash("B2", "b") + "</crashes>" },
        { "two without an identifier", "<crashes>" + crash("", "c") + crash("", "c") + "</crashes>",
            "<crashes>" + crash("", "c") + crash("", "c") + "</crashes>" },
        { "the same without an identifier again", "<crashes>" + crash("", "c") + "</crashes>",
            "<crashes>" + crash("", "c") + "</crashes>" },
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto result = post(path, crashBody(c.sent));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 201) << result->body;
        if (!c.kept.empty())
            expected.push_back(c.kept);
        EXPECT_EQ(m_simulator->receivedCrashReports(), expected);
    }
}

// A message the service already holds (the same message token) is not added again, neither to
// its thread nor as a new thread; the answer is the thread that holds it, so the sender sees its
// message confirmed. A body the service cannot read is answered 400 and opens no thread.
TEST_F(HarborRoutesTest, FeedbackKeepsEachMessageOnce)
{
    const std::string base = "/api/2/apps/" + kApp + "/feedback";
    auto broken = post(base, kitBody({ { "text", "Hi" } }).substr(0, 60));
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->status, 400);

    auto first = post(base, kitBody({ { "text", "Hi" }, { "message_token", "m1" } }));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 201);
    std::string token = json::parse(first->body)["token"];
    // The reply was lost: the kit sends the same message again as a new thread.
    auto again = post(base, kitBody({ { "text", "Hi" }, { "message_token", "m1" } }));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    auto thread = json::parse(again->body);
    EXPECT_EQ(thread["token"], token);
    ASSERT_EQ(thread["feedback"]["messages"].size(), 1u);
    EXPECT_EQ(thread["feedback"]["messages"][0]["token"], "m1");

    auto second = post(base + "/" + token, kitBody({ { "text", "More" }, { "message_token", "m2" } }), "PUT");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 200);
    auto repeated = post(base + "/" + token, kitBody({ { "text", "More" }, { "message_token", "m2" } }), "PUT");
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->status, 200);
    auto read = json::parse(m_client->Get((base + "/" + token).c_str())->body);
    ASSERT_EQ(read["feedback"]["messages"].size(), 2u);
    EXPECT_EQ(read["feedback"]["messages"][1]["token"], "m2");
    // Messages without a token are each new.
    post(base + "/" + token, kitBody({ { "text", "x" } }), "PUT");
    post(base + "/" + token, kitBody({ { "text", "x" } }), "PUT");
    EXPECT_EQ(json::parse(m_client->Get((base + "/" + token).c_str())->body)["feedback"]["messages"].size(), 4u);
}

} // namespace

namespace {

// A message token the service holds in one thread of an application is refused in every other
// thread of that application, so that a device resending in another order never stores a
// message twice: put to another thread it is answered 409 and that thread stays as it was; sent
// as a new thread it is answered with the thread that holds it. Another application's threads
// are its own.
TEST_F(HarborRoutesTest, FeedbackRefusesAMessageHeldInAnotherThreadOfTheApp)
{
    const std::string otherApp = "fedcba9876543210fedcba9876543210";
    auto open = [&](const std::string& app, const std::string& messageToken) {
        auto opened = post(
            "/api/2/apps/" + app + "/feedback", kitBody({ { "text", "Hi" }, { "message_token", messageToken } }));
        EXPECT_TRUE(opened && opened->status == 201);
        return opened ? json::parse(opened->body)["token"].get<std::string>() : std::string();
    };
    const std::string threadA = open(kApp, "m1");
    const std::string threadB = open(kApp, "m2");
    ASSERT_NE(threadA, threadB);
    auto messageTokens = [&](const std::string& app, const std::string& thread) {
        std::vector<std::string> tokens;
        auto read = m_client->Get(("/api/2/apps/" + app + "/feedback/" + thread).c_str());
        EXPECT_TRUE(read && read->status == 200);
        json answered = read && read->status == 200 ? json::parse(read->body) : json();
        for (const auto& message : answered["feedback"]["messages"])
            tokens.push_back(message.value("token", ""));
        return tokens;
    };

    const struct {
        const char* label;
        std::string app;
        std::string thread; // empty: a new thread
        std::string messageToken;
        int status;
        std::string answeredThread; // empty: a thread opened by the request
    } cases[] = {
        { "held in another thread of the app", kApp, threadB, "m1", 409, "" },
        { "held in the addressed thread", kApp, threadA, "m1", 200, threadA },
        { "held, sent as a new thread", kApp, "", "m1", 200, threadA },
        { "held by another thread, sent as a new thread", kApp, "", "m2", 200, threadB },
        { "held only by another application", otherApp, "", "m1", 201, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string path = "/api/2/apps/" + c.app + "/feedback" + (c.thread.empty() ? "" : "/" + c.thread);
        auto result = post(path, kitBody({ { "text", "Hi" }, { "message_token", c.messageToken } }),
            c.thread.empty() ? "POST" : "PUT");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status) << result->body;
        if (c.status != 409 && !c.answeredThread.empty()) {
            EXPECT_EQ(json::parse(result->body)["token"], c.answeredThread);
        }
    }
    EXPECT_EQ(messageTokens(kApp, threadA), std::vector<std::string> { "m1" });
    EXPECT_EQ(messageTokens(kApp, threadB), std::vector<std::string> { "m2" });
}

} // namespace

namespace {

// The version list answers what the service was set to list beside the application's own
// 7.0.0, newest first: a newer version put off or not, or none. The newest listed carries the
// build's UUIDs and is the one the install manifest names; the setting holds until changed.
TEST_F(HarborRoutesTest, VersionListListsTheNewerVersionAsSet)
{
    using Newer = ServiceSimulator::NewerVersion;
    const std::string path = "/api/2/apps/" + kApp;
    const struct {
        const char* label;
        Newer newer;
        std::vector<std::pair<std::string, bool>> versions; // version, mandatory
    } cases[] = {
        { "none newer", Newer::None, { { "7.0.0", false } } },
        { "newer, mandatory", Newer::Mandatory, { { "7.1.0", true }, { "7.0.0", false } } },
        { "newer, optional", Newer::Optional, { { "7.1.0", false }, { "7.0.0", false } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        m_simulator->setNewerVersion(c.newer);
        for (int ask = 0; ask < 2; ++ask) {
            auto list = m_client->Get((path + "?format=json&extended=true").c_str());
            ASSERT_TRUE(list);
            ASSERT_EQ(list->status, 200) << list->body;
            json versions = json::parse(list->body)["versions"];
            ASSERT_EQ(versions.size(), c.versions.size()) << versions.dump();
            for (size_t i = 0; i < versions.size(); ++i) {
                EXPECT_EQ(versions[i]["version"], c.versions[i].first);
                EXPECT_EQ(versions[i]["mandatory"], c.versions[i].second) << c.versions[i].first;
                EXPECT_EQ(versions[i]["uuids"].value("arm64", ""), i == 0 ? kBuildUuid : "") << c.versions[i].first;
            }
        }
        auto manifest = m_client->Get((path + "?format=plist").c_str());
        ASSERT_TRUE(manifest);
        EXPECT_EQ(manifest->status, 200);
        EXPECT_NE(manifest->body.find("<key>bundle-version</key><string>" + c.versions[0].first + "</string>"),
            std::string::npos)
            << manifest->body;
    }
}

} // namespace
