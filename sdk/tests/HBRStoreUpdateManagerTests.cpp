/*
 * Runs the store update check against stubbed lookup answers and examines the requests, alerts and
 * stored values that follow. The fixture selects the store environment and rebuilds the kit before
 * each test. A test then registers an answer, takes a manager, starts a check and calls drainAll()
 * before it looks at the outcome. What one check stores decides what the next one announces, so
 * the order of the checks within a test matters. The state file outlives resetKit(), which lets
 * the last test play a relaunch on a damaged file.
 */
#include "sdk/HBRStoreUpdateManager.h"
#include "sdk/tests/HarborTestSupport.h"

#include "foundation/NSDate.h"
#include "foundation/NSLocale.h"
#include "sdk/HBRStateFile.h"
#include "testing/ByteSweep.h"

#include <filesystem>

namespace {

class HBRStoreUpdateManagerTest : public HarborTest {
protected:
    void SetUp() override
    {
        HarborTest::SetUp();
        // The environment is chosen before resetKit(), so the manager made afterwards starts under
        // it. WorksOnlyInEnabledStoreBuilds keeps the same order each time it switches.
        HBRHarborManager::setAppStoreEnvironmentForTesting(true);
        resetKit();
        for (const char* key : { "HBRStoreUpdateDateOfLastCheck", "HBRStoreUpdateLastUUID",
                 "HBRStoreUpdateLastStoreVersion", "HBRStoreUpdateIgnoredVersion" })
            NSUserDefaults::standardUserDefaults()->removeObjectForKey(key);
    }

    // Meets the two conditions a check has besides the store environment: the manager is enabled
    // and a country is known. The fixed "gb" keeps the lookup URL independent of the locale.
    Ref<HBRStoreUpdateManager> storeManager()
    {
        auto manager = configuredManager()->storeUpdateManager();
        manager->setEnableStoreUpdateManager(true);
        manager->setCountryCode(std::string("gb"));
        return manager;
    }

    static std::string lookup(const std::string& version)
    {
        // The first raw string ends with the quote that opens the version value and the next one
        // starts with the quote that closes it, so "7.1" becomes "version":"7.1". The text goes in
        // unescaped and must hold no quote or backslash.
        return R"({"resultCount":1,"results":[{"version":")" + version
            + R"(","trackViewUrl":"https://store.test/app/volantrix"}]})";
    }

    static std::string statePath() { return HBRStateFile::kitDirectory() + "/HBRStoreUpdateManager.plist"; }

    // A value the store check keeps between launches, as its state file holds it.
    static Value stored(const char* key) { return HBRStateFile(statePath(), "test").load(nullptr, {}).values[key]; }

    // Answers the store lookup with `version` for one check of `manager`.
    void checkAgainst(const Ref<HBRStoreUpdateManager>& manager, const std::string& version)
    {
        // The stubs live only as long as this call, so drainAll() has to finish the check before
        // they go out of scope.
        URLStubs stubs;
        storeAnswer(stubs, lookup(version));
        manager->checkForUpdate();
        drainAll();
    }

    Ref<URLStub> storeAnswer(URLStubs& stubs, const std::string& body)
    {
        URLStubSpec spec;
        spec.url = std::string(HBRStoreUpdateManager::kStoreLookupBaseURL).append("lookup");
        // A prefix is matched because the real request adds the bundle identifier and the country
        // as a query.
        spec.matchPrefix = true;
        spec.body = body;
        return stubs.add(spec);
    }
};

TEST_F(HBRStoreUpdateManagerTest, WorksOnlyInEnabledStoreBuilds)
{
    // One stub serves all three managers and its count is never reset, so zero after each step
    // shows that none of them sent a request.
    URLStubs stubs;
    auto stub = storeAnswer(stubs, lookup("7.2"));
    // Taken without storeManager(), which would enable it. The country is set, so the missing
    // enable call is the only thing holding the check back.
    auto manager = configuredManager()->storeUpdateManager();
    manager->setCountryCode(std::string("gb"));
    manager->checkForUpdate();
    drainAll();
    EXPECT_EQ(stub->requestCount(), 0u); // not enabled

    HBRHarborManager::setAppStoreEnvironmentForTesting(false);
    resetKit();
    auto beta = storeManager();
    beta->checkForUpdate();
    drainAll();
    EXPECT_EQ(stub->requestCount(), 0u); // not a store build

    HBRHarborManager::setAppStoreEnvironmentForTesting(true);
    resetKit();
    auto noCountry = storeManager();
    noCountry->setCountryCode(std::nullopt);
    // "en" names a language without a region, so with the country code cleared the locale offers
    // no country either.
    noCountry->setCurrentLocale(NSLocale::localeWithLocaleIdentifier("en"));
    noCountry->checkForUpdate();
    drainAll();
    EXPECT_EQ(stub->requestCount(), 0u); // no store country
    EXPECT_FALSE(noCountry->isCheckInProgress());
}

TEST_F(HBRStoreUpdateManagerTest, FirstAnswerIsTheBaselineAndNewerVersionsAreOffered)
{
    auto manager = storeManager();
    {
        // The inner scope drops the 7.1 answer before the 7.2 answers are registered.
        URLStubs stubs;
        auto stub = storeAnswer(stubs, lookup("7.1"));
        manager->checkForUpdate();
        drainAll();
        ASSERT_EQ(stub->requestCount(), 1u);
        EXPECT_EQ(stub->requests()[0].url,
            std::string(HBRStoreUpdateManager::kStoreLookupBaseURL)
                .append("lookup?bundleId=")
                .append(HBRURLEncodeString(HBRMainBundleIdentifier()))
                .append("&country=gb"));
        EXPECT_FALSE(manager->isUpdateAvailable());
        EXPECT_EQ(stored("HBRStoreUpdateLastStoreVersion"), Value("7.1"));
        EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    }
    const struct {
        const char* name;
        int32_t button; // -1: no alert expected
        // Whether a second check with the same answer brings the alert back.
        bool announcedAgain;
    } choices[] = {
        { "remind me", 1, true },
        { "ignore", 0, false },
    };
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.name);
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("HBRStoreUpdateIgnoredVersion");
        URLStubs stubs;
        storeAnswer(stubs, lookup("7.2"));
        manager->checkForUpdate();
        drainAll();
        EXPECT_TRUE(manager->isUpdateAvailable());
        auto alerts = UIAlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->numberOfButtons(), 3);
        alerts[0]->tapButtonAtIndex(choice.button);
        advance(1.0);
        manager->checkForUpdate();
        drainAll();
        EXPECT_EQ(UIAlertView::visibleAlerts().size(), choice.announcedAgain ? 1u : 0u);
        // After "remind me" the second alert is still open. Closing it with the same choice leaves
        // 7.2 on offer for the "ignore" pass, which expects exactly one alert.
        for (const auto& alert : UIAlertView::visibleAlerts())
            alert->tapButtonAtIndex(1); // be reminded
        advance(1.0);
    }
    // "Show" opens the store page and the version is not announced again.
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("HBRStoreUpdateIgnoredVersion");
    URLStubs stubs;
    // The loop's last pass ignored 7.2, so a version not seen so far is needed to get an alert.
    storeAnswer(stubs, lookup("7.3"));
    manager->checkForUpdate();
    drainAll();
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1u);
    UIAlertView::visibleAlerts()[0]->tapButtonAtIndex(2);
    advance(1.0);
    EXPECT_EQ(UIApplication::sharedApplication()->openedURLs().back(), "https://store.test/app/volantrix");
    manager->checkForUpdate();
    drainAll();
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
}

TEST_F(HBRStoreUpdateManagerTest, EmptyResultsAndTheWeeklyRule)
{
    URLStubs stubs;
    auto stub = storeAnswer(stubs, R"({"resultCount":0,"results":[]})");
    auto manager = storeManager();
    // Six days are 518400 s, short of the week. The later advance(86400) brings the age to 604800
    // s, where a check is due.
    manager->setLastCheck(NSDate::date()->timeIntervalSince1970() - 6 * 86400);
    EXPECT_FALSE(manager->shouldAutoCheckForUpdates());
    manager->checkForUpdateDelayed();
    drainAll();
    EXPECT_EQ(stub->requestCount(), 0u);
    advance(86400);
    EXPECT_TRUE(manager->shouldAutoCheckForUpdates());
    manager->checkForUpdateDelayed();
    drainAll();
    EXPECT_EQ(stub->requestCount(), 1u);
    // An answer without results counts as a failed check, yet it still moves the time of the last
    // check, so the next automatic one waits again.
    EXPECT_TRUE(manager->lastCheckFailed());
    EXPECT_FALSE(manager->isUpdateAvailable());
    EXPECT_FALSE(manager->shouldAutoCheckForUpdates()); // the last check moved on
}

// What the store check keeps between launches (the store version seen, the version the user
// chose to ignore, the time of the last check) is one checked file: a damaged or cut file is moved
// aside under a name that says so and the previous copy is read, so an ignored version stays
// ignored and no damaged value is taken as real.
TEST_F(HBRStoreUpdateManagerTest, DamagedStateFallsBackToThePreviousCopyAndIsSetAside)
{
    auto manager = storeManager();
    checkAgainst(manager, "7.1"); // the baseline
    // Without the 7.1 baseline, 7.2 would be the first version seen and there would be no alert to
    // ignore.
    checkAgainst(manager, "7.2");
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1u);
    UIAlertView::visibleAlerts()[0]->tapButtonAtIndex(0); // ignore
    advance(1.0);
    // One more answered check, so that the previous copy holds the ignored version too.
    checkAgainst(manager, "7.2");
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    const auto good = ByteSweep::fileBytes(statePath());
    ASSERT_FALSE(good.empty()) << "the store check keeps no state file";

    ByteSweep::forEach(good, ByteSweep::sampled(11, "VX_KIT_SWEEP"), [&](const ByteSweep::Damage& damage) {
        SCOPED_TRACE(damage.label);
        // Both files are in place before resetKit(), so the manager made after it loads the
        // damaged file and finds the good copy beside it.
        ByteSweep::writeFileBytes(statePath(), damage.bytes);
        ByteSweep::writeFileBytes(statePath() + ".previous", good);
        resetKit();
        UIAlertView::resetForTesting();
        auto relaunched = storeManager();
        checkAgainst(relaunched, "7.2");
        EXPECT_TRUE(UIAlertView::visibleAlerts().empty()) << "the ignored version was offered again";
        EXPECT_TRUE(ByteSweep::keptInDirectory(HBRStateFile::kitDirectory(), damage.bytes))
            << "the damaged file was not kept";
        // With an error code, a directory that cannot be opened gives an empty loop instead of an
        // exception. Removing the set-aside files after each damage keeps them from piling up over
        // the sweep.
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(HBRStateFile::kitDirectory(), ignored))
            if (entry.path().filename().string().find(".damaged-") != std::string::npos)
                std::filesystem::remove(entry.path(), ignored);
    });
}

} // namespace
