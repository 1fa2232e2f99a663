/*
 * Tests the rating prompt's schedule, the poll for new versions and messages, the text offered for
 * sharing, and the port that default services are given. The services are replaced by stubs and
 * the time by a virtual clock, so days pass at once and requests are answered when the queue is
 * drained. Version numbers and the bundle identifier come from the source tree's resources,
 * installed for the length of a test. The prompt and the poller both keep their memory in the user
 * defaults, which the tests seed beforehand and read afterwards.
 */
#include "app/application/KESTAppDelegate.h"
#include "app/core/KESTAlertManager.h"
#include "app/core/KESTFilterDataManager.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTMessagingManager.h"
#include "app/core/KESTPlane.h"
#include "app/core/RatePrompt.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/DefaultServices.h"
#include "app/view-controllers/menu/KESTMenuActivityProvider.h"
#include "coredata/NSManagedObject.h"
#include "coredata/NSManagedObjectContext.h"
#include "foundation/NSBundle.h"
#include "graphics/UIImage.h"
#include "net/NSURL.h"
#include "testing/Drain.h"
#include "testing/ScopedReachability.h"
#include "testing/TouchSynthesis.h"
#include "testing/URLStubs.h"
#include "testing/VirtualClock.h"
#include "uikit/UIActivity.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIApplication.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIButton.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIScrollView.h"
#include "uikit/UIWindow.h"
#include "vxbuild/TestPaths.h"

#include <gtest/gtest.h>

namespace {

// Points the main bundle at the source tree's resources while it lives, so code under test reads
// version 7.0.0 from there. The path is global, and the destructor clears it even when a failed
// assertion leaves the test early.
struct SourceBundle {
    SourceBundle() { NSBundle::setMainBundlePath(VX_SOURCE_DIR "/resources"); }
    ~SourceBundle() { NSBundle::setMainBundlePath({}); }
};

TEST(RatePrompt, CountsUsesPerBuildAndAsksOnceTheThresholdsPass)
{
    AppTestScope scope;
    SourceBundle bundle;
    ScopedVirtualClock clock;
    // The prompt asks only with a network; the machine's own may be missing.
    ScopedReachability reachability(kSCNetworkReachabilityFlagsReachable);
    UIApplicationHost::resetForTesting();
    RatePrompt::resetForTesting();
    // Three separate limits apply: days since the first use, the number of uses, and days since a
    // reminder was asked for. Ten uses meet the second at once, so the first part of the test
    // shows the days alone holding the alert back.
    RatePrompt::setDaysUntilPrompt(3.0);
    RatePrompt::setUsesUntilPrompt(10);
    RatePrompt::setTimeBeforeReminding(3.0);
    auto defaults = NSUserDefaults::standardUserDefaults();

    // Ten uses within three days: no alert.
    for (int i = 0; i < 10; ++i)
        RatePrompt::appLaunched(true);
    drainAll();
    EXPECT_EQ(defaults->integerForKey("kRatePromptUseCount"), 10);
    EXPECT_EQ(defaults->stringForKey("kRatePromptCurrentVersion").stringValue(), "7.0.0");
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());

    // The eleventh use after three days asks; "Remind me later" waits three more days.
    clock.advance(3 * 86400 + 1);
    // The clock was moved by 3 * 86400 + 1 = 259201 seconds, one second past the limit. The
    // argument says whether an alert may be shown, so false keeps it away even now.
    RatePrompt::appEnteredForeground(false);
    drainAll();
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty()) << "not allowed to ask";
    RatePrompt::appEnteredForeground(true);
    drainAll();
    auto alerts = UIAlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "Rate Volantrix");
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(2), "Remind me later");
    // The button is found by its title and tapped where it lies in the window, so the test also
    // fails if the button cannot be reached.
    ASSERT_TRUE(TouchSynthesis::tapInReach(TouchSynthesis::buttonTitled(alerts[0], "Remind me later")));
    clock.advance(1);
    drainAll();
    EXPECT_GT(defaults->doubleForKey("kRatePromptReminderRequestDate"), 0);
    // The days and uses still pass their limits; the reminder date just stored is what holds the
    // prompt back, until another 259201 seconds have gone by.
    EXPECT_FALSE(RatePrompt::sharedInstance()->ratingConditionsHaveBeenMet());
    clock.advance(3 * 86400 + 1);
    EXPECT_TRUE(RatePrompt::sharedInstance()->ratingConditionsHaveBeenMet());

    // "No, Thanks" ends it for this build; a new build starts afresh.
    RatePrompt::sharedInstance()->showRatingAlert();
    ASSERT_TRUE(
        TouchSynthesis::tapInReach(TouchSynthesis::buttonTitled(UIAlertView::visibleAlerts().back(), "No, Thanks")));
    clock.advance(1);
    drainAll();
    EXPECT_FALSE(RatePrompt::sharedInstance()->ratingConditionsHaveBeenMet());
    // Storing another build makes the running 7.0.0 look new. The next counted use then starts
    // again at 1 and removes the earlier refusal.
    defaults->setObjectForKey(Value("6.0.0"), "kRatePromptCurrentVersion");
    RatePrompt::sharedInstance()->incrementUseCount();
    EXPECT_EQ(defaults->integerForKey("kRatePromptUseCount"), 1);
    EXPECT_FALSE(defaults->boolForKey("kRatePromptDeclinedToRate"));

    // "Rate Volantrix" opens the store's page and asks no more for this build.
    RatePrompt::sharedInstance()->showRatingAlert();
    auto application = UIApplication::sharedApplication();
    // The number of addresses opened so far is the baseline, so the check below sees just what
    // this tap adds.
    size_t opened = application->openedURLs().size();
    ASSERT_TRUE(TouchSynthesis::tapInReach(
        TouchSynthesis::buttonTitled(UIAlertView::visibleAlerts().back(), "Rate Volantrix")));
    clock.advance(1);
    drainAll();
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    EXPECT_EQ(application->openedURLs().size(), opened + 1) << "\"Rate\" opened no page";
    EXPECT_TRUE(defaults->boolForKey("kRatePromptRatedCurrentVersion"));
    EXPECT_FALSE(RatePrompt::sharedInstance()->ratingConditionsHaveBeenMet());
    RatePrompt::resetForTesting();
    UIApplicationHost::resetForTesting();
}

// Every test starts with the services the application talks to by default (a test that names no
// service of its own, such as the rating prompt's network probe) at a loopback port this program
// holds: no other process (a second run of the program, a simulated service on its usual port)
// can listen there and hold the requests unanswered.
TEST(AppTestEnvironment, DefaultServicesAreAtAPortNoOtherProgramCanServe)
{
    EXPECT_TRUE(defaultServicesAreAtAHeldPort());
}

// Records what the poller asks of its delegate.
class PollDelegate : public NSObject, public KESTMessagingManagerDelegate {
    VX_OBJECT(PollDelegate, NSObject)
public:
    explicit PollDelegate(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<PollDelegate> init() { return make<PollDelegate>(); }
    void messagingManageRequestedLaunchOfURLWithCloseButtonAndTimeOut(
        const Ref<NSURL>& url, bool withCloseButton, int32_t timeOut) override
    {
        calls.push_back(
            "launch " + url->absoluteString() + (withCloseButton ? " close " : " ") + std::to_string(timeOut));
    }
    void messagingManagerDidClose() override { calls.push_back("closed"); }
    std::vector<std::string> calls;
};

TEST(KESTMessagingManager, ShowsOnlyNewerPages)
{
    // The two stored numbers are what the device remembers before the poll, and the two "After"
    // numbers what it must remember once the answer is handled.
    struct Case {
        const char* name;
        int32_t storedVersion, storedMessage;
        std::string answer; // JSON; "" for a failed request
        // An empty list means that the delegate heard nothing at all, which is different from
        // "closed".
        std::vector<std::string> calls;
        int32_t versionAfter, messageAfter;
    };
    // A usable entry ends in a launch or in "closed", and its number is stored either way, even
    // when it is lower (12 becomes 11) or its link is refused (13 is kept for the "tel:" link). An
    // unusable answer gives no call and changes nothing. When both entries are present only the
    // version is handled: message 50 is neither shown nor stored. The scheme is matched without
    // regard to case, and the address is passed on as it was spelled. The script row needs the
    // delimiter "j" because its text contains a parenthesis followed by a quote, which would end a
    // plain raw string.
    const Case cases[] = {
        { "first version is only remembered", 0, 0,
            R"({"version":{"latestVersion":12,"versionURL":"http://x.invalid/v"}})", { "closed" }, 12, 0 },
        { "newer version", 12, 0, R"({"version":{"latestVersion":13,"versionURL":"http://x.invalid/v"}})",
            { "launch http://x.invalid/v close 0" }, 13, 0 },
        { "older version", 12, 0, R"({"version":{"latestVersion":11,"versionURL":"http://x.invalid/v"}})", { "closed" },
            11, 0 },
        { "newer message as text", 0, 40, R"({"message":{"messageID":"41","messageURL":"http://x.invalid/m"}})",
            { "launch http://x.invalid/m close 5" }, 0, 41 },
        { "version wins over message", 12, 40,
            R"({"version":{"latestVersion":12,"versionURL":"u"},"message":{"messageID":50,"messageURL":"m"}})",
            { "closed" }, 12, 40 },
        { "empty answer", 5, 5, "{}", {}, 5, 5 },
        { "neither entry", 5, 5, R"({"other":1})", {}, 5, 5 },
        { "not an object", 5, 5, "[1,2]", {}, 5, 5 },
        { "entry not an object", 5, 5, R"({"version":7})", {}, 5, 5 },
        { "failed request", 5, 5, "", {}, 5, 5 },
        // Numbers that are not numbers leave the remembered ones alone, as a malformed entry does.
        { "version not numeric", 12, 0, R"({"version":{"latestVersion":"abc","versionURL":"http://x.invalid/v"}})", {},
            12, 0 },
        { "version empty text", 12, 0, R"({"version":{"latestVersion":"","versionURL":"http://x.invalid/v"}})", {}, 12,
            0 },
        { "message number with trailing text", 0, 40,
            R"({"message":{"messageID":"41st","messageURL":"http://x.invalid/m"}})", {}, 0, 40 },
        { "message number an object", 0, 40, R"({"message":{"messageID":{"n":41},"messageURL":"http://x.invalid/m"}})",
            {}, 0, 40 },
        { "message number missing", 0, 40, R"({"message":{"messageURL":"http://x.invalid/m"}})", {}, 0, 40 },
        // Only web pages and the application's own links are opened.
        { "https page", 12, 0, R"({"version":{"latestVersion":13,"versionURL":"HTTPS://x.invalid/v"}})",
            { "launch HTTPS://x.invalid/v close 0" }, 13, 0 },
        { "own scheme", 0, 40, R"({"message":{"messageID":41,"messageURL":"vxvolantrix://flight/BA117"}})",
            { "launch vxvolantrix://flight/BA117 close 5" }, 0, 41 },
        { "telephone link", 12, 0, R"({"version":{"latestVersion":13,"versionURL":"tel:+441234567890"}})", { "closed" },
            13, 0 },
        { "file link", 0, 40, R"({"message":{"messageID":41,"messageURL":"file:///etc/passwd"}})", { "closed" }, 0,
            41 },
        { "script link", 0, 40, R"j({"message":{"messageID":41,"messageURL":"javascript:alert(1)"}})j", { "closed" }, 0,
            41 },
        { "other application's scheme", 12, 0, R"({"version":{"latestVersion":13,"versionURL":"otherapp://open"}})",
            { "closed" }, 13, 0 },
    };
    // Each row builds its own scope, bundle and clock, so numbers stored by one poll do not reach
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppTestScope scope;
        SourceBundle bundle;
        ScopedVirtualClock clock;
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->setInteger(c.storedVersion, "kLastVersionUpdateSeen");
        defaults->setInteger(c.storedMessage, "kkestravonLastMessage");
        URLStubs stubs;
        URLStubSpec spec;
        spec.url = "http://feed.invalid/APPAPIv2/KESTPoll/kestPOLL.php";
        // The poller adds a query that differs from row to row, so the stub matches the address by
        // its beginning; the full address is checked at the end.
        spec.matchPrefix = true;
        spec.headers = { { "Content-Type", "application/json" } };
        spec.body = c.answer;
        // An empty answer in the table stands for a server error, not for a successful reply
        // without a body.
        if (c.answer.empty())
            spec.statusCode = 500;
        auto stub = stubs.add(spec);
        KESTLiveDataManager::setServiceBaseURL("http://feed.invalid/");

        auto delegate = PollDelegate::init();
        // The weak reference observes the poller's lifetime without extending it. The only strong
        // reference in the test ends with the inner block, so a poller still alive after it is
        // held by its own request, and it must be gone once the answer has been handled.
        Weak<KESTMessagingManager> weak;
        {
            auto poller = KESTMessagingManager::initWithDelegate(delegate.get(), delegate);
            weak = poller;
            poller->fetchLatestMessage();
        }
        EXPECT_FALSE(weak.expired()) << "a poll in flight keeps its poller";
        drainAll();
        EXPECT_TRUE(weak.expired());
        EXPECT_EQ(delegate->calls, c.calls);
        EXPECT_EQ(defaults->integerForKey("kLastVersionUpdateSeen"), c.versionAfter);
        EXPECT_EQ(defaults->integerForKey("kkestravonLastMessage"), c.messageAfter);
        // Asserted, not just expected, because the next line indexes the first request.
        ASSERT_EQ(stub->requestCount(), 1u);
        auto request = stub->requests()[0];
        EXPECT_EQ(request.method, "POST");
        // The query carries the numbers as they were before the answer: in the "newer version" row
        // seenVersion is 12, although 13 is stored by the time this is checked. The parameters
        // travel in the address even though the method is POST.
        EXPECT_EQ(request.url,
            "http://feed.invalid/APPAPIv2/KESTPoll/kestPOLL.php?bundleID="
                + NSBundle::mainBundle()->bundleIdentifier().value_or("")
                + "&lastMessage=" + std::to_string(c.storedMessage) + "&seenVersion=" + std::to_string(c.storedVersion)
                + "&currentVersion=7.0.0");
    }
}

TEST(KESTMenuActivityProvider, NamesThePlaneOrTheApplication)
{
    SourceBundle bundle;
    // The entries are read by position. The shared text takes the third, G-EUUA, and puts the
    // last, the flight number BA117, in brackets.
    auto withFlight = KESTPlane::initWithAdshexAndInfo("400A0B",
        Value::array({ Value("A320"), Value("LHR-JFK"), Value("G-EUUA"), Value("BAW117"), Value(51.5), Value(-0.4),
            Value(30000), Value(270), Value(450), Value(1.0), Value("1234"), Value(0), Value("BA117") }));
    // For this plane the brackets are expected to hold the fourth entry, BAW118, in place of a
    // flight number.
    auto withoutFlight = KESTPlane::initWithAdshexAndInfo("400A0C",
        Value::array({ Value("A320"), Value("LHR-JFK"), Value("G-EUUB"), Value("BAW118"), Value(51.5), Value(-0.4),
            Value(30000), Value(270), Value(450), Value(1.0), Value("1234"), Value(0), Value("") }));
    ASSERT_TRUE(withFlight);
    ASSERT_TRUE(withoutFlight);
    struct Case {
        Ref<KESTPlane> plane;
        const char* activity;
        const char* text;
    };
    // Twitter gets the account name "@volantrix", the other activities the plain name. Without a
    // plane the sentence speaks of the application alone.
    const Case cases[] = {
        { withFlight, UIActivityTypePostToTwitter, "Spotted! G-EUUA (BA117) using @volantrix" },
        { withFlight, UIActivityTypeMail, "Spotted! G-EUUA (BA117) using Volantrix" },
        { withoutFlight, UIActivityTypeMessage, "Spotted! G-EUUB (BAW118) using Volantrix" },
        { nullptr, UIActivityTypePostToTwitter, "I'm using @volantrix!" },
        { nullptr, UIActivityTypePostToFacebook, "I'm using Volantrix!" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto provider = KESTMenuActivityProvider::init();
        provider->setPlane(c.plane);
        EXPECT_EQ(provider->activityViewControllerItemForActivityType(nullptr, c.activity).stringValue(), c.text);
        // The placeholder does not depend on the plane or the activity, so the same value is
        // expected in every row.
        EXPECT_EQ(provider->activityViewControllerPlaceholderItem(nullptr).stringValue(), "");
    }
}

} // namespace
