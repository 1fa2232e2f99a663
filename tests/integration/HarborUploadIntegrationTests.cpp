#include "crashreporter/HBRPMCrashReporter.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSPropertyListSerialization.h"
#include "sdk/HBRCrashManager.h"
#include "sdk/HBRFeedbackManager.h"
#include "sdk/HBRHarborHelper.h"
#include "sdk/HBRHarborManager.h"
#include "sdk/tests/XMLElementText.h"
#include "security/SecItem.h"
#include "servicesim/ServiceSimulator.h"
#include "testing/Drain.h"
#include "testing/TemporarySandbox.h"
#include "testing/VirtualClock.h"
#include "tests/integration/ServiceSimScope.h"
#include "uikit/UIApplicationHost.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <httplib.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const kBeta = "a41f07c2e98d3b56f10e7ac42d9b6853";
const char* const kLive = "7c3e952d0fb84a16e2c9d07b1a64f3e8";

class HarborUploadAppDelegate : public NSObject, public UIApplicationDelegate {
    VX_OBJECT(HarborUploadAppDelegate, NSObject)
public:
    explicit HarborUploadAppDelegate(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<HarborUploadAppDelegate> init() { return make<HarborUploadAppDelegate>(); }
};

// The kit configured against the simulated service, in a sandbox, on a virtual clock, with the
// crash reporter made there and enabled without signal handlers.
class HarborUploadIntegration : public ::testing::Test {
protected:
    void SetUp() override
    {
        Keychain::setStorageForTesting(Keychain::Storage::Memory);
        resetKit();
        HBRHarborManager::setAppStoreEnvironmentForTesting(false);
        HBRCrashManager::setDebuggerAttachedForTesting(false);
        HBRCrashManager::setReporterEnablerForTesting([](HBRPMCrashReporter&, Ref<NSError>*) { return true; });
        HBRPMCrashReporter::setCachesDirectory(m_sandbox.path("Library/Caches"));
        ServiceSimulator::Options options;
        options.aircraft = 10;
        std::string error;
        m_sim = ServiceSimulator::create(options, &error);
        ASSERT_TRUE(m_sim) << error;
        ASSERT_TRUE(m_sim->start(0));
        UIApplicationHost::resetForTesting();
        m_delegate = HarborUploadAppDelegate::init();
        UIApplicationHost::launchWithDelegate(m_delegate);
    }
    void TearDown() override
    {
        drainAll();
        resetKit();
        if (m_sim)
            m_sim->stop();
        HBRCrashManager::setReporterEnablerForTesting(nullptr);
        HBRCrashManager::setDebuggerAttachedForTesting(std::nullopt);
        HBRHarborManager::setAppStoreEnvironmentForTesting(std::nullopt);
        HBRPMCrashReporter::setCachesDirectory("");
        UIApplicationHost::resetForTesting();
    }
    static void resetKit()
    {
        HBRHarborManager::resetSharedHarborManagerForTesting();
        HBRCrashManager::resetForTesting();
        HBRResetHelperForTesting();
    }
    Ref<HBRHarborManager> kit(const std::string& serverURL = {})
    {
        auto harbor = HBRHarborManager::sharedHarborManager();
        harbor->setServerURL(serverURL.empty() ? m_sim->baseUrl() : serverURL);
        harbor->configureWithBetaIdentifierLiveIdentifierDelegate(kBeta, kLive, nullptr, {});
        return harbor;
    }
    void advance(double seconds)
    {
        m_clock.advance(seconds);
        drainAll();
    }

    TemporarySandbox m_sandbox;
    ScopedVirtualClock m_clock;
    std::unique_ptr<ServiceSimulator> m_sim;
    Ref<HarborUploadAppDelegate> m_delegate;
};

constexpr int kWaitSeconds = 60;

// The simulated service whose answer to one request a fault holds back: the request has been
// handled (its message stored) once waitUntilHeld() says so, and the answer leaves only after
// release(). The service stops, its held answer released, when this goes.
class HeldService {
public:
    HeldService()
    {
        ServiceSimulator::Options options;
        options.aircraft = 10;
        options.sleeper = [this](double) {
            std::unique_lock lock(m_mutex);
            m_held = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_released; });
        };
        m_sim = startServiceSimulator(options);
    }
    ~HeldService()
    {
        release();
        if (m_sim)
            m_sim->stop();
    }
    HeldService(const HeldService&) = delete;
    HeldService& operator=(const HeldService&) = delete;

    bool started() const { return m_sim != nullptr; }
    ServiceSimulator& sim() { return *m_sim; }

    // Holds the answer to the next request to `path`.
    void holdNextAnswer(const std::string& path)
    {
        SimFault fault;
        fault.path = path;
        fault.delaySeconds = 1; // any delay: the held answer waits for release()
        fault.times = 1;
        m_sim->addFault(fault);
    }
    bool waitUntilHeld()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(kWaitSeconds), [this] { return m_held; });
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
    std::unique_ptr<ServiceSimulator> m_sim;
};

// The feedback writer program in the sandbox at `sandboxRoot`, driven a line at a time.
class FeedbackWriterProcess {
public:
    FeedbackWriterProcess(const std::string& sandboxRoot, const std::string& serverURL)
    {
        int input[2], output[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return;
        }
        // Everything the child needs is made before the fork: between fork and exec, with the
        // service's threads running here, it may only call what is safe after a fork.
        std::vector<std::string> environment { "VX_SANDBOX=" + sandboxRoot };
        for (char** entry = environ; *entry; ++entry)
            if (std::strncmp(*entry, "VX_SANDBOX=", 11) != 0)
                environment.emplace_back(*entry);
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = FEEDBACK_WRITER_PROGRAM, app = kBeta, server = serverURL;
        char* argv[] = { program.data(), server.data(), app.data(), nullptr };
        m_pid = fork();
        if (m_pid == 0) {
            dup2(input[0], STDIN_FILENO);
            dup2(output[1], STDOUT_FILENO);
            execve(argv[0], argv, envp.data());
            _exit(127);
        }
        close(input[0]);
        close(output[1]);
        m_in = input[1];
        m_out = output[0];
        if (m_pid < 0)
            ADD_FAILURE() << "fork: " << std::strerror(errno);
    }
    ~FeedbackWriterProcess()
    {
        if (m_pid > 0)
            kill();
        if (m_in >= 0)
            close(m_in);
        if (m_out >= 0)
            close(m_out);
    }
    FeedbackWriterProcess(const FeedbackWriterProcess&) = delete;
    FeedbackWriterProcess& operator=(const FeedbackWriterProcess&) = delete;

    // Sends one command and returns the answer line; nullopt when none came in time.
    std::optional<std::string> tell(const std::string& command)
    {
        std::string line = command + "\n";
        if (m_pid <= 0 || write(m_in, line.data(), line.size()) != ssize_t(line.size()))
            return std::nullopt;
        for (;;) {
            if (size_t end = m_buffer.find('\n'); end != std::string::npos) {
                std::string answer = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return answer;
            }
            pollfd ready { m_out, POLLIN, 0 };
            if (poll(&ready, 1, kWaitSeconds * 1000) != 1)
                return std::nullopt;
            char chunk[256];
            ssize_t got = read(m_out, chunk, sizeof chunk);
            if (got <= 0)
                return std::nullopt;
            m_buffer.append(chunk, size_t(got));
        }
    }

    // Ends the program with SIGKILL; true when that signal ended it.
    bool kill()
    {
        if (m_pid <= 0)
            return false;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        pid_t waited = waitpid(m_pid, &status, 0);
        m_pid = -1;
        return waited > 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
};

// A report whose user data and application log hold control characters, invalid UTF-8 and the
// old fixed boundary's lines reaches the service, which reads and keeps it; the kept document
// parses and holds the repaired values; the report is gone from the device.
TEST_F(HarborUploadIntegration, CrashReportWithHostileValuesIsReadByTheService)
{
    auto harbor = kit();
    auto crash = harbor->crashManager();
    crash->setCrashManagerStatus(HBRCrashManagerStatusAutoSend);
    auto reporter = HBRPMCrashReporter::initWithConfiguration(HBRPMCrashReporterConfig(0, 3));
    crash->setPmCrashReporter(reporter);
    Ref<NSError> error;
    auto log = reporter->generateLiveReportAndReturnError(&error);
    ASSERT_TRUE(log);
    NSFileManager::defaultManager()->createDirectoryAtPath(crash->crashesDir(), true, Value(), nullptr);
    std::string path = crash->crashesDir() + "/409000010";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(log->data()), log->size());
    const std::string applicationLog
        = "map\x01\r\n------FOO--\r\n]]>\r\n------FOO\r\nContent-Disposition: form-data; name=\"xml\";\r\n\r\n<x/>";
    Value meta = NSPropertyListSerialization::dataWithPropertyList(
        Value::dictionary({ { "HBRCrashMetaApplicationLog", applicationLog } }),
        NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0, 0, nullptr);
    NSFileManager::defaultManager()->createFileAtPath(path + ".meta", meta, Value());
    crash->addStringValueToKeychainForKey(std::string("P\x1b[31mat \xff\xfe"), "409000010.HBRCrashMetaUserName");

    harbor->startManager();
    advance(0.5);
    auto documents = m_sim->receivedCrashReports();
    ASSERT_EQ(documents.size(), 1u);
    xmlDoc* document = xmlReadMemory(documents[0].data(), int(documents[0].size()), "crash.xml", "UTF-8", 0);
    ASSERT_TRUE(document);
    xmlNode* root = xmlDocGetRootElement(document);
    EXPECT_EQ(elementText(root, "username"), "P[31mat \xef\xbf\xbd\xef\xbf\xbd");
    // The control character is dropped; the line ends arrive as written, carriage returns included.
    EXPECT_EQ(elementText(root, "description"),
        "map\r\n------FOO--\r\n]]>\r\n------FOO\r\nContent-Disposition: form-data; name=\"xml\";\r\n\r\n<x/>");
    EXPECT_NE(elementText(root, "log").value_or("").find("Incident Identifier:"), std::string::npos);
    xmlFreeDoc(document);
    EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(path));
    EXPECT_FALSE(crash->isSendingInProgress());
}

// A message holding boundary lines and a forged e-mail part arrives whole, with the user's own
// address; after a kill while it was on its way, the relaunched kit sends it again and the
// service, which already holds it, confirms it instead of keeping it twice.
TEST_F(HarborUploadIntegration, FeedbackMessageArrivesWholeAndOnce)
{
    auto feedback = kit()->feedbackManager();
    feedback->setServerURL(m_sim->baseUrl());
    feedback->setUserEmail(std::string("pat@example.com"));
    const std::string text = "Hi\r\n------FOO--\r\n--"
                             "----FOO\r\nContent-Disposition: form-data; "
                             "name=\"email\";\r\nContent-Type: text\r\n\r\nforged@evil.example\r\nend";
    feedback->submitMessageWithText(text);
    drainAll();
    ASSERT_TRUE(feedback->token());
    std::string token = *feedback->token();
    auto thread = [&] {
        httplib::Client client("127.0.0.1", m_sim->port());
        auto read = client.Get(("/api/2/apps/" + std::string(kBeta) + "/feedback/" + token).c_str());
        return read ? nlohmann::json::parse(read->body) : nlohmann::json();
    };
    auto messages = thread()["feedback"]["messages"];
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["text"], text);
    EXPECT_EQ(messages[0]["email"], "pat@example.com");

    // The store as a kill during the send of a second message leaves it; the service got it.
    feedback->submitMessageWithText("Second");
    drainAll();
    ASSERT_EQ(thread()["feedback"]["messages"].size(), 2u);
    auto second = feedback->messagesWithStatus(HBRFeedbackMessageStatusDelivered);
    ASSERT_EQ(second.size(), 2u);
    for (const auto& message : second)
        if (message->text == "Second") {
            message->status = HBRFeedbackMessageStatusSendInProgress;
            message->id = 0;
        }
    feedback->saveMessages();
    resetKit();
    auto relaunched = kit()->feedbackManager();
    relaunched->setServerURL(m_sim->baseUrl());
    relaunched->loadMessages();
    relaunched->updateMessagesList();
    drainAll();
    EXPECT_EQ(thread()["feedback"]["messages"].size(), 2u);
    EXPECT_EQ(relaunched->messagesWithStatus(HBRFeedbackMessageStatusDelivered).size(), 2u);
    EXPECT_TRUE(relaunched->messagesWithStatus(HBRFeedbackMessageStatusPending).empty());
}

// Messages are written one after the other; the service stores one of them but its answer is
// held back, the later ones are only written, and the writing process is killed with SIGKILL.
// After the next launch every message is stored once, all in the thread the first message
// opened, in the order they were written, and the device holds each as delivered with the
// service's id.
TEST_F(HarborUploadIntegration, EveryMessageIsStoredOnceInOneThreadAfterAKill)
{
    const struct {
        const char* label;
        int written;
        int held; // the message whose answer is held back; those before it were delivered
    } cases[] = {
        { "one message, killed before its answer", 1, 0 },
        { "killed before the first answer, the second written", 2, 0 },
        { "the first delivered, killed before the second answer", 2, 1 },
        { "killed before the first answer, two more written", 3, 0 },
        { "killed before the second answer, the third written", 3, 1 },
        { "two delivered, killed before the third answer", 3, 2 },
    };
    // One case; a failed assertion ends only its own case.
    auto run = [&](const auto& c) {
        TemporarySandbox sandbox;
        Keychain::setStorageForTesting(Keychain::Storage::File);
        HeldService service;
        ASSERT_TRUE(service.started());
        const std::string feedbackPath = std::string("/api/2/apps/") + kBeta + "/feedback";
        std::vector<std::string> texts;
        for (int i = 0; i < c.written; ++i)
            texts.push_back("Message " + std::to_string(i + 1) + " of " + std::to_string(c.written));
        {
            FeedbackWriterProcess writer(sandbox.root(), service.sim().baseUrl());
            std::string thread;
            for (int i = 0; i < c.held; ++i) {
                auto answer = writer.tell("send " + texts[i]);
                ASSERT_TRUE(answer && answer->rfind("delivered ", 0) == 0) << answer.value_or("no answer");
                thread = answer->substr(10);
            }
            service.holdNextAnswer(thread.empty() ? feedbackPath : feedbackPath + "/" + thread);
            ASSERT_EQ(writer.tell("start " + texts[c.held]), "started");
            ASSERT_TRUE(service.waitUntilHeld());
            for (int i = c.held + 1; i < c.written; ++i)
                ASSERT_EQ(writer.tell("write " + texts[i]), "written");
            ASSERT_TRUE(writer.kill());
        }
        service.release();

        // The next launch, in the sandbox the writer left, with the keychain in its file there.
        resetKit();
        auto harbor = kit(service.sim().baseUrl());
        harbor->startManager();
        auto feedback = harbor->feedbackManager();
        advance(1.0);
        for (int step = 0; step < 50; ++step) {
            if (!feedback->isNetworkRequestInProgress()
                && feedback->messagesWithStatus(HBRFeedbackMessageStatusPending).empty())
                break;
            advance(0.1);
        }
        std::vector<nlohmann::json> holding;
        std::string threads;
        for (const auto& text : service.sim().feedbackThreads(kBeta)) {
            auto thread = nlohmann::json::parse(text);
            if (thread["feedback"]["messages"].empty())
                continue;
            holding.push_back(thread);
            threads += "\nthread " + thread["token"].get<std::string>() + ":";
            for (const auto& message : thread["feedback"]["messages"])
                threads += " \"" + message.value("text", "") + "\"";
        }
        drainAll();
        ASSERT_EQ(holding.size(), 1u) << "threads holding messages:" << threads;
        const auto& stored = holding[0]["feedback"]["messages"];
        std::vector<std::string> storedTexts;
        for (const auto& message : stored)
            storedTexts.push_back(message.value("text", ""));
        EXPECT_EQ(storedTexts, texts);
        EXPECT_EQ(feedback->token(), holding[0]["token"].get<std::string>());
        ASSERT_EQ(feedback->numberOfMessages(), uint32_t(c.written));
        for (const auto& message : stored) {
            SCOPED_TRACE(message.value("text", ""));
            auto own = feedback->messageWithID(message["id"].get<int64_t>());
            ASSERT_TRUE(own);
            EXPECT_EQ(own->status, HBRFeedbackMessageStatusDelivered);
            EXPECT_EQ(own->token, message.value("token", ""));
            EXPECT_EQ(own->text, message.value("text", ""));
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        run(c);
        drainAll();
        resetKit();
    }
    Keychain::setStorageForTesting(Keychain::Storage::Memory);
}

} // namespace
