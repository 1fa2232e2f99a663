/*
 * Checks the kit's central manager: which app identifier it takes, which components it makes, when
 * it starts them and what it logs. The manager is a shared instance, so tests that need another
 * setup call resetKit() before configuring again. The usual path is to configure, set properties
 * and then call startManager(), after which the components start at staggered times that the tests
 * reach with advance(). Log messages are collected in m_logs and are often the only sign of a
 * decision, so several tests clear them between phases and search them afterwards.
 */
#include "sdk/HBRFeedbackManager.h"
#include "sdk/HBRHarborAppClient.h"
#include "sdk/HBRStoreUpdateManager.h"
#include "sdk/HBRUpdateManager.h"
#include "sdk/tests/HarborTestSupport.h"

#include "foundation/NSDate.h"
#include "net/NSURL.h"

namespace {

class HBRHarborManagerTest : public HarborTest { };

TEST(HBRHarborManager, IdentifierRule)
{
    // A valid identifier has exactly 32 characters, each a digit or a lower-case letter from a to
    // f. The failing rows break one condition at a time: case, length on either side, and a letter
    // past f.
    const struct {
        std::optional<std::string> identifier;
        bool valid;
    } cases[] = {
        { kTestBetaIdentifier, true },
        { "A41f07c2e98d3b56f10e7ac42d9b6853", false }, // upper case
        { "a41f07c2e98d3b56f10e7ac42d9b685", false }, // 31
        { "a41f07c2e98d3b56f10e7ac42d9b68533", false }, // 33
        { "g41f07c2e98d3b56f10e7ac42d9b6853", false },
        { "", false },
        { std::nullopt, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier.value_or("(nil)"));
        EXPECT_EQ(HBRHarborManager::isValidIdentifier(c.identifier), c.valid);
    }
}

TEST_F(HBRHarborManagerTest, ConfigurationChoosesTheIdentifierAndMakesTheComponents)
{
    struct Case {
        const char* name;
        std::string beta, live;
        // Passed on through the delegate's useLive. In the rows that leave it empty the
        // environment alone decides: beta identifier in a beta build, live identifier in a store
        // build.
        std::optional<bool> delegateChoosesLive;
        bool store;
        std::string chosen;
        bool components;
        // What liveIdentifier() gives after configuring. It stays empty when the live identifier
        // is well formed and holds only an invalid one.
        std::optional<std::string> rememberedLive;
        std::vector<std::string> logs;
    };
    const std::string invalidAppId = "[HarborSDK] ERROR: The app identifier is invalid! Please use the HarborApp app "
                                     "identifier you find on the apps website on HarborApp! The SDK is disabled!";
    const std::string invalidLive = "[HarborSDK] WARNING: The liveIdentifier is invalid! The SDK will be disabled when "
                                    "deployed to the App Store without setting a valid app identifier!";
    // The same invalid live identifier has two outcomes. In a beta build it is not the chosen one,
    // so the components are made and a warning is logged; in a store build it is chosen, so there
    // are no components, and nothing is printed.
    const Case cases[] = {
        { "beta build", kTestBetaIdentifier, kTestLiveIdentifier, std::nullopt, false, kTestBetaIdentifier, true,
            std::nullopt, {} },
        { "delegate asks for live", kTestBetaIdentifier, kTestLiveIdentifier, true, false, kTestLiveIdentifier, true,
            std::nullopt, {} },
        { "store build uses live", kTestBetaIdentifier, kTestLiveIdentifier, std::nullopt, true, kTestLiveIdentifier,
            true, std::nullopt, {} },
        { "invalid live is remembered", kTestBetaIdentifier, "nope", std::nullopt, false, kTestBetaIdentifier, true,
            "nope", { invalidLive } },
        { "invalid beta leaves the kit inert", "NOPE", kTestLiveIdentifier, std::nullopt, false, "NOPE", false,
            std::nullopt, { invalidAppId } },
        { "store build prints nothing", kTestBetaIdentifier, "nope", std::nullopt, true, "nope", false, "nope", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The shared manager would otherwise carry the previous row's configuration over. The
        // environment is set before the first call to sharedHarborManager(), and the logs are
        // cleared after the reset so that they hold this row's messages only.
        resetKit();
        HBRHarborManager::setAppStoreEnvironmentForTesting(c.store);
        m_logs.clear();
        m_delegate->useLive = c.delegateChoosesLive;
        auto manager = HBRHarborManager::sharedHarborManager();
        EXPECT_EQ(manager, HBRHarborManager::sharedHarborManager());
        EXPECT_EQ(manager->isAppStoreEnvironment(), c.store);
        manager->configureWithBetaIdentifierLiveIdentifierDelegate(c.beta, c.live, m_delegate.get(), m_delegate);
        EXPECT_EQ(manager->appIdentifier(), c.chosen);
        EXPECT_EQ(manager->liveIdentifier(), c.rememberedLive);
        // The four components are made together or not at all, so code using the kit must expect
        // null from each of them after an invalid identifier.
        EXPECT_EQ(bool(manager->crashManager()), c.components);
        EXPECT_EQ(bool(manager->updateManager()), c.components);
        EXPECT_EQ(bool(manager->storeUpdateManager()), c.components);
        EXPECT_EQ(bool(manager->feedbackManager()), c.components);
        if (manager->crashManager()) {
            EXPECT_EQ(manager->crashManager()->appIdentifier(), c.chosen);
        }
        // Compares the whole list, so an extra message fails the test as much as a missing one.
        EXPECT_EQ(m_logs.messages(), c.logs);
    }
}

TEST_F(HBRHarborManagerTest, StartsTheComponentsInOrderAndTheBetaUpdateManagerOnce)
{
    URLStubs stubs; // the update service is not there
    stubs.add(URLStubSpec::hostNotFound("https://kit.test/"));
    auto manager = configuredManager();
    manager->setDebugLogEnabled(true);
    manager->crashManager()->setCrashManagerStatus(HBRCrashManagerStatusAutoSend);
    manager->startManager();
    EXPECT_TRUE(manager->isStartManagerInvoked());
    EXPECT_TRUE(manager->crashManager()->isSetup());
    EXPECT_EQ(m_enableCount, 1);
    // The start is staggered: the crash manager is set up within startManager(), the update
    // manager has started by 0.5 s and the feedback manager by 1 s. Code that checks isStarted()
    // right after the start sees false for the last two.
    EXPECT_FALSE(manager->updateManager()->isStarted());
    EXPECT_FALSE(manager->feedbackManager()->isStarted());
    advance(0.5);
    EXPECT_TRUE(manager->updateManager()->isStarted());
    EXPECT_FALSE(manager->feedbackManager()->isStarted());
    advance(0.5);
    EXPECT_TRUE(manager->feedbackManager()->isStarted());
    bool sawStart = false;
    // Matches the start of the line, with the class and method name, and the message separately,
    // because what stands between them is not fixed here.
    for (const auto& line : m_logs.messages())
        sawStart |= line.rfind("[HarborSDK] -[HBRHarborManager startManager]/", 0) == 0
            && line.find(" INFO: Starting HarborManager") != std::string::npos;
    EXPECT_TRUE(sawStart);
    EXPECT_EQ(manager->updateManager()->serverURL(), kTestServerURL);

    // A second start starts the crash and feedback components again, the beta update one not.
    m_logs.clear();
    // isStarted() already holds true from the first start, so a repeated one can be seen only in
    // the log. The debug log, turned on above, has to stay on, or a count of 0 would prove
    // nothing.
    manager->startManager();
    advance(1.0);
    size_t updateStarts = 0;
    for (const auto& line : m_logs.messages())
        updateStarts += line.find("INFO: Start UpdateManager") != std::string::npos;
    EXPECT_EQ(updateStarts, 0u);
    // The reporter is set up once per process.
    EXPECT_EQ(m_enableCount, 1);
}

TEST_F(HBRHarborManagerTest, StoreBuildsLogNothingAndNeverStartTheBetaUpdateManager)
{
    HBRHarborManager::setAppStoreEnvironmentForTesting(true);
    // This test needs the store environment in place when configuredManager() chooses the
    // identifier, so the fixture's kit is dropped first.
    resetKit();
    auto manager = configuredManager();
    // Debug output is turned on here, so the missing INFO lines are due to the store environment
    // and not to a log that was off.
    manager->setDebugLogEnabled(true);
    manager->startManager();
    // Twice the time a beta build needs to reach its last component, so an update manager that
    // merely started late would still be noticed.
    advance(2.0);
    // The live identifier proves that the store setting took effect; the checks after it would
    // mean little in a beta setup.
    EXPECT_EQ(manager->appIdentifier(), kTestLiveIdentifier);
    EXPECT_FALSE(manager->updateManager()->isStarted());
    EXPECT_TRUE(manager->feedbackManager()->isStarted());
    for (const auto& line : m_logs.messages())
        EXPECT_EQ(line.find("INFO:"), std::string::npos) << line;
}

TEST_F(HBRHarborManagerTest, ForgottenStartIsReportedOnTheNextPass)
{
    auto manager = configuredManager();
    // startManager() has not been called, and the check waits for the next pass of the main loop.
    // That gives an app time to set its properties and start the kit in the same pass in which it
    // configures it, as the second half of this test does.
    advance(0);
    EXPECT_TRUE(m_logs.contains("[HarborSDK] ERROR: You did not call [[HBRHarborManager sharedHarborManager] "
                                "startManager] to startup the HarborSDK! Please do so after setting up all "
                                "properties. The SDK is NOT running."));
    resetKit();
    m_logs.clear();
    configuredManager()->startManager();
    advance(0);
    for (const auto& line : m_logs.messages())
        EXPECT_EQ(line.find("You did not call"), std::string::npos);
}

TEST_F(HBRHarborManagerTest, ServerURLGetsATrailingSlashAndReachesTheClient)
{
    auto manager = HBRHarborManager::sharedHarborManager();
    // The client can be used before any configuration and then points at the default server.
    EXPECT_EQ(manager->harborAppClient()->baseURL()->absoluteString(), "https://sdk.harborapp.net/");
    manager->setServerURL(std::string("https://kit.test/sdk"));
    EXPECT_EQ(manager->serverURL(), "https://kit.test/sdk/");
    EXPECT_EQ(manager->harborAppClient()->baseURL()->absoluteString(), "https://kit.test/sdk/");
    // Both objects are kept so that identity can be compared: the same address in a newly made URL
    // would not pass.
    auto client = manager->harborAppClient();
    auto url = client->baseURL();
    // The trailing slash is already there, so this equals the stored value from before.
    manager->setServerURL(std::string("https://kit.test/sdk/"));
    EXPECT_EQ(client->baseURL(), url); // unchanged value leaves the client alone
    EXPECT_EQ(manager->harborAppClient(), client);
}

TEST_F(HBRHarborManagerTest, IntegrationFlowCountsOnlyForTenMinutes)
{
    auto manager = HBRHarborManager::sharedHarborManager();
    double now = NSDate::date()->timeIntervalSince1970();
    // Writes the time as UTC text in whole seconds. Cutting the fraction makes a stamp up to a
    // second older than asked: with now at 1000.7, now - 599 is written as 401, an age of 599.7
    // that still counts, and now - 600 as 400, an age of 600.7 that does not. An age of exactly
    // 600 is refused as well.
    auto stamp = [](double seconds) {
        time_t t = time_t(seconds);
        char text[64];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S+0000", gmtime(&t));
        return std::string(text);
    };
    EXPECT_TRUE(manager->integrationFlowStartedWithTimeString(stamp(now - 599)));
    EXPECT_FALSE(manager->integrationFlowStartedWithTimeString(stamp(now - 600)));
    // Text that is not a date, or no text at all, counts as a flow that was not started.
    EXPECT_FALSE(manager->integrationFlowStartedWithTimeString(std::string("yesterday")));
    EXPECT_FALSE(manager->integrationFlowStartedWithTimeString(std::nullopt));
}

TEST_F(HBRHarborManagerTest, IntegrationPingPostsTheKitFieldsAndLogsTheStatus)
{
    const struct {
        // Each status has its own message, and one outside the known ones falls back to "Unknown
        // error".
        int status;
        const char* log;
    } cases[] = {
        { 201, "INFO: Ping accepted." },
        { 200, "INFO: Ping accepted. Server already knows." },
        { 400, "ERROR: App ID not found" },
        { 500, "ERROR: Unknown error" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        resetKit();
        m_logs.clear();
        // Made anew in each pass, so the count below covers the request of this status only.
        URLStubs stubs;
        URLStubSpec spec;
        spec.method = "POST";
        spec.url = std::string(kTestServerURL) + "api/3/apps/" + kTestBetaIdentifier + "/integration";
        spec.statusCode = c.status;
        spec.body = "{}";
        auto stub = stubs.add(spec);
        auto manager = configuredManager();
        manager->setDebugLogEnabled(true);
        // The ping needs a configured kit but no startManager(); the beta identifier in the
        // stubbed URL is the one chosen by the configuration.
        manager->testIdentifier();
        drainAll();
        ASSERT_EQ(stub->requestCount(), 1u);
        auto request = stub->requests()[0];
        std::string body(request.body.begin(), request.body.end());
        std::string contentType = request.header("Content-type").value_or("");
        ASSERT_EQ(contentType.rfind("multipart/form-data; boundary=", 0), 0u);
        // The timestamp has to be the first field. The 30 skipped characters are the prefix
        // checked just above, which leaves the boundary.
        EXPECT_EQ(body.rfind(
                      "--" + contentType.substr(30) + "\r\nContent-Disposition: form-data; name=\"timestamp\";\r\n", 0),
            0u);
        EXPECT_TRUE(readMultipart(contentType, body));
        EXPECT_NE(body.find("name=\"sdk\";\r\nContent-Type: text\r\n\r\nHarborSDK\r\n"), std::string::npos);
        // Holds the kit's version as text, so this line has to change together with the version.
        EXPECT_NE(body.find("name=\"sdk_version\";\r\nContent-Type: text\r\n\r\n3.5.2\r\n"), std::string::npos);
        EXPECT_NE(body.find("name=\"bundle_version\";"), std::string::npos);
        bool logged = false;
        // Compares the end of the line, since the text for 201 also occurs inside the one for 200,
        // where more words follow it.
        for (const auto& line : m_logs.messages())
            logged |= line.find(std::string("/")) != std::string::npos && line.ends_with(c.log);
        EXPECT_TRUE(logged);
    }
}

} // namespace
