/*
 * Drives the rating prompt through simulated network flags, a virtual clock and a real window
 * hierarchy, and checks what it shows, stores, opens and tells its delegate. The fixture gives
 * each test a reset prompt with a known application id and a key window whose root controller can
 * present the store sheet. Answers and dismissals complete only when the test advances the clock
 * and drains the queued work, so nearly every action is followed by such a step before its outcome
 * is read. Choices and counters are read back through the user defaults, the shared prompt or the
 * recorded delegate calls.
 */
#include "app/core/RatePrompt.h"

#include "app/tests/AppTestSupport.h"
#include "foundation/NSUserDefaults.h"
#include "sysconfig/SCNetworkReachability.h"
#include "testing/Drain.h"
#include "testing/LogCapture.h"
#include "testing/TouchSynthesis.h"
#include "testing/VirtualClock.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIApplication.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIDevice.h"
#include "uikit/UIWindow.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

class RatePromptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIApplicationHost::resetForTesting();
        RatePrompt::resetForTesting();
        RatePrompt::setAppId("900000017");
        m_window = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
        m_root = UIViewController::init();
        m_window->setRootViewController(m_root);
        m_window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // Pending work runs first, while the test's network answers and windows are still in
        // place; the shared state is reset only after that.
        drainAll();
        SCNetworkReachability::setFlagsSourceForTesting(nullptr);
        // The device object is shared by the tests, and RatingOpensTheStore leaves it at 6.1,
        // which would change the store address in a later test.
        UIDevice::currentDevice()->setSystemVersion("7.1");
        UIAlertView::resetForTesting();
        RatePrompt::resetForTesting();
        UIApplicationHost::resetForTesting();
    }
    // Gives the same answer whatever target is asked about. The value is captured by copy because
    // the function stays installed after this call returns. An empty optional stands for flags
    // that could not be read, which differs from 0, a successful reading with nothing set.
    void flags(std::optional<SCNetworkReachabilityFlags> value)
    {
        SCNetworkReachability::setFlagsSourceForTesting(
            [value](const SCNetworkReachability::Target&) { return value; });
    }
    // The user closes the store sheet by its "Cancel", through the window; whether it was in reach.
    bool closeByItsCancel(const Ref<SKStoreProductViewController>& sheet)
    {
        auto cancel = TouchSynthesis::buttonTitled(sheet->view(), "Cancel");
        EXPECT_TRUE(cancel) << "the store sheet has no \"Cancel\"";
        // A missing button has already been recorded as a failure above; returning here keeps the
        // null button from being tapped. Callers assert on the result, because the checks after it
        // make sense only once the sheet was tapped.
        if (!cancel || !TouchSynthesis::tapInReach(cancel))
            return false;
        m_clock.advance(1);
        drainAll();
        return true;
    }
    // Members are destroyed in reverse order, so the controller and window references go first,
    // then the clock, and the test scope last.
    AppTestScope m_scope;
    ScopedVirtualClock m_clock;
    Ref<UIWindow> m_window;
    Ref<UIViewController> m_root;
};

TEST_F(RatePromptTest, TheAlertNeedsTheNetwork)
{
    // Reachable counts only without "connection required", while the transient flag is enough by
    // itself: the last row connects although its reachable bit is not set.
    struct Case {
        const char* name;
        std::optional<SCNetworkReachabilityFlags> flags;
        bool connected;
    } cases[] = {
        { "unreadable", std::nullopt, false },
        { "not reachable", 0, false },
        { "connection required", kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsConnectionRequired,
            false },
        { "reachable", kSCNetworkReachabilityFlagsReachable, true },
        { "transient", kSCNetworkReachabilityFlagsTransientConnection, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        flags(c.flags);
        LogCapture log;
        EXPECT_EQ(RatePrompt::sharedInstance()->connectedToNetwork(), c.connected);
        // The message belongs to a failed reading alone. Flags of 0 also mean no connection, but
        // they were read, so nothing is logged. Each row has its own capture, so an earlier row's
        // message cannot satisfy a later one.
        EXPECT_EQ(log.contains("Error. Could not recover network reachability flags"), !c.flags.has_value());
    }
    // In debug mode the conditions always hold, but without the network there is no alert; the
    // use is counted all the same.
    RatePrompt::setDebug(true);
    flags(0);
    RatePrompt::appLaunched(true);
    drainAll();
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    // The count is exactly 1: the connectedToNetwork() calls in the loop above count no use, and
    // the launch without a network does.
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("kRatePromptUseCount"), 1);
    flags(kSCNetworkReachabilityFlagsReachable);
    RatePrompt::appLaunched(true);
    drainAll();
    EXPECT_EQ(UIAlertView::visibleAlerts().size(), 1u);
    // Resigning active hides it without recording a choice.
    NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationWillResignActiveNotification, nullptr);
    drainAll();
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    EXPECT_FALSE(RatePrompt::sharedInstance()->userHasDeclinedToRate());
}

TEST_F(RatePromptTest, RatingOpensTheStore)
{
    auto application = UIApplication::sharedApplication();
    ASSERT_TRUE(application);
    // No alert is involved: rateApp() marks the version as rated and opens the address itself. The
    // id in the address is the one given in SetUp.
    RatePrompt::rateApp();
    EXPECT_TRUE(RatePrompt::sharedInstance()->userHasRatedCurrentVersion());
    ASSERT_EQ(application->openedURLs().size(), 1u);
    EXPECT_EQ(application->openedURLs()[0], "itms-apps://apps.store.invalid/app/id900000017");

    // On 6.1 the address is the longer review page, with the application id as its last parameter.
    // back() is used because the list still holds the first address.
    UIDevice::currentDevice()->setSystemVersion("6.1");
    RatePrompt::rateApp();
    EXPECT_EQ(application->openedURLs().back(),
        "itms-apps://apps.store.invalid/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id="
        "900000017");

    // Inside the application: the product sheet over the top-most screen, closed by its delegate.
    RatePrompt::setOpenInAppStore(false);
    RatePrompt::rateApp();
    drainAll();
    // The virtual clock stands still unless it is moved, so a second passes between the two drains
    // to let both queued and timed parts of the presentation finish.
    m_clock.advance(1);
    drainAll();
    auto sheet = std::dynamic_pointer_cast<SKStoreProductViewController>(m_root->presentedViewController());
    ASSERT_TRUE(sheet);
    // The id was set as text but reaches the sheet as a number.
    EXPECT_EQ(sheet->loadedParameters().at(0)[SKStoreProductParameterITunesItemIdentifier], Value(900000017));
    EXPECT_TRUE(RatePrompt::modalOpen());
    ASSERT_TRUE(closeByItsCancel(sheet));
    EXPECT_FALSE(RatePrompt::modalOpen());
    EXPECT_FALSE(m_root->presentedViewController());
}

TEST_F(RatePromptTest, ANewBuildCountedThroughAnEventLeavesTheFirstUseUnset)
{
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObjectForKey(Value("1.0.0"), "kRatePromptCurrentVersion");
    defaults->setDouble(12345, "kRatePromptFirstUseDate");
    // The stored build, 1.0.0, is not the running one, so counting an event starts the counters
    // afresh: the old date 12345 is cleared and the event count begins at 1. Only a counted use
    // sets the date again, below, to the clock's starting time because the clock has not moved.
    RatePrompt::sharedInstance()->incrementSignificantEventCount();
    EXPECT_EQ(defaults->doubleForKey("kRatePromptFirstUseDate"), 0);
    EXPECT_EQ(defaults->integerForKey("kRatePromptSignificantEventCount"), 1);
    RatePrompt::sharedInstance()->incrementUseCount();
    EXPECT_EQ(defaults->doubleForKey("kRatePromptFirstUseDate"), VirtualClock::defaultWallEpoch);
}

// Records what the prompt tells its delegate.
class RecordingRateDelegate : public RatePromptDelegate {
public:
    void ratePromptDidDisplayAlert(const Ref<RatePrompt>& prompt) override { heard("displayed", prompt); }
    void ratePromptDidDeclineToRate(const Ref<RatePrompt>& prompt) override { heard("declined", prompt); }
    void ratePromptDidOptToRate(const Ref<RatePrompt>& prompt) override { heard("rate", prompt); }
    void ratePromptDidOptToRemindLater(const Ref<RatePrompt>& prompt) override { heard("later", prompt); }
    void ratePromptWillPresentModalViewAnimated(const Ref<RatePrompt>& prompt, bool animated) override
    {
        heard(std::string("will present") + (animated ? " animated" : ""), prompt);
    }
    // Dismissal is reported with the class instead of an instance, so the sender is compared with
    // the class object here and not in heard().
    void ratePromptDidDismissModalViewAnimated(Class prompt, bool animated) override
    {
        calls.push_back(std::string("dismissed") + (animated ? " animated" : "")
            + (prompt == RatePrompt::classObject() ? "" : " (not the class)"));
    }
    // A wrong sender adds a suffix to the recorded text, so comparing the list of calls also
    // checks who made them.
    void heard(const std::string& what, const Ref<RatePrompt>& prompt)
    {
        calls.push_back(what + (prompt == RatePrompt::sharedInstance() ? "" : " (not the shared prompt)"));
    }
    std::vector<std::string> calls;
};

// The delegate set on the class hears the alert, each of its three answers and the product
// sheet; a delegate that answers nothing (every operation is optional) changes nothing.
TEST_F(RatePromptTest, TellsItsDelegateWhatTheUserChose)
{
    flags(kSCNetworkReachabilityFlagsReachable);
    // The button numbers are the alert's own order. For "rate", the sheet is announced before the
    // choice itself is reported, and the dismissal is heard only after the sheet has been
    // cancelled.
    struct Case {
        const char* name;
        int32_t button;
        std::vector<std::string> calls;
    } cases[] = {
        { "no, thanks", 0, { "displayed", "declined" } },
        { "rate", 1, { "displayed", "will present animated", "rate", "dismissed animated" } },
        { "remind me later", 2, { "displayed", "later" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset also makes it necessary to set the id, the store mode, the delegate and the
        // debug mode again for each row. Debug mode lets the alert appear whatever an earlier row
        // chose.
        RatePrompt::resetForTesting();
        RatePrompt::setAppId("900000017");
        RatePrompt::setOpenInAppStore(false);
        auto delegate = std::make_shared<RecordingRateDelegate>();
        RatePrompt::setDelegate(delegate);
        RatePrompt::setDebug(true);
        RatePrompt::appLaunched();
        drainAll();
        auto alerts = UIAlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        alerts[0]->tapButtonAtIndex(c.button);
        m_clock.advance(1);
        drainAll();
        // Only the "rate" row presents a sheet. Closing it produces the last expected call and
        // leaves the root controller free for the next row.
        if (auto sheet = std::dynamic_pointer_cast<SKStoreProductViewController>(m_root->presentedViewController())) {
            ASSERT_TRUE(closeByItsCancel(sheet));
            EXPECT_FALSE(m_root->presentedViewController()) << "the store sheet stays";
        }
        EXPECT_EQ(delegate->calls, c.calls);
    }
    // Without a delegate, and with one that overrides nothing, the alert still works.
    RatePrompt::resetForTesting();
    class Silent : public RatePromptDelegate { };
    auto silent = std::make_shared<Silent>();
    RatePrompt::setDelegate(silent);
    RatePrompt::setDebug(true);
    RatePrompt::appLaunched();
    drainAll();
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1u);
    UIAlertView::visibleAlerts()[0]->tapButtonAtIndex(0);
    drainAll();
    // With no recorded calls to look at, the refusal is read from the prompt itself.
    EXPECT_TRUE(RatePrompt::sharedInstance()->userHasDeclinedToRate());
}

} // namespace
