#include "app/core/KESTLiveDataManager.h"
#include "app/demo/KESTDemoFilterScreens.h"
#include "app/demo/KESTDemoRun.h"
#include "app/demo/KESTFlightGraphDemo.h"
#include "app/demo/tests/DemoLaunch.h"
#include "ar/SLKController.h"
#include "ar/SLKPoi.h"
#include "net/NSURLError.h"
#include "sdk/HBRHarborManager.h"
#include "sdk/HBRUpdateManager.h"
#include "testing/TemporarySandbox.h"
#include "testing/TestEnvironment.h"
#include "testing/URLStubs.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

// A screen that stands on what the service sends (the help page, the maker's other apps, the
// planes in the AR view and in the aircraft list) is written once that content is there. With no
// service listening, each of them is named as not shown, with why, and the run fails, rather than
// written blank; with the service answering, all of them are written.
TEST(DemoRun, AScreenWhoseContentNeverComesIsNamedAndFailsTheRun)
{
    struct Case {
        const char* name;
        bool serviceListening;
    } cases[] = {
        { "the service answers", true },
        { "no service listening", false },
    };
    const char* const fromTheService[] = { "help.png", "apps.png", "ar.png", "aircraft-list.png" };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            DemoLaunch launch(1797183600, 1500,
                c.serviceListening ? DemoLaunch::Service::Listening : DemoLaunch::Service::NotListening);
            ASSERT_TRUE(launch.ready());

            KESTDemoRun::Screens screens;
            screens.center = std::pair<double, double>(51.47, -0.45);
            screens.menuScreens = screens.arView = screens.listScreen = true;
            testing::internal::CaptureStderr();
            bool ok = KESTDemoRun::writeScreens(launch.app.application, screens, launch.write, launch.run);
            std::string said = testing::internal::GetCapturedStderr();
            const auto& notShown = KESTDemoRun::screensNotShown();

            EXPECT_EQ(ok, c.serviceListening) << said;
            for (const char* name : fromTheService) {
                SCOPED_TRACE(name);
                EXPECT_EQ(launch.wrote(name), c.serviceListening) << said;
                EXPECT_EQ(std::count(notShown.begin(), notShown.end(), name), c.serviceListening ? 0 : 1) << said;
                // The line names the screen and says why.
                if (!c.serviceListening) {
                    EXPECT_NE(said.find("volantrix: cannot show " + std::string(name) + ": "), std::string::npos)
                        << said;
                }
            }
            // Once the run knows the service does not answer, no step waits out its limit for what
            // cannot come, and each says why.
            if (!c.serviceListening) {
                EXPECT_EQ(said.find("within 20 seconds"), std::string::npos) << said;
                // The help page fails at once, and says the page did not load.
                EXPECT_NE(said.find("volantrix: cannot show help.png: "), std::string::npos) << said;
                // Each blames the service it stands on.
                for (auto [name, why] : { std::pair { "apps.png", "cannot come: the service sent no list" },
                         std::pair { "aircraft-list.png", "cannot come: the live feed's polls fail" } }) {
                    size_t at = said.find(std::string("volantrix: cannot show ") + name + ": ");
                    ASSERT_NE(at, std::string::npos) << name << "\n" << said;
                    std::string line = said.substr(at, said.find('\n', at) - at);
                    EXPECT_NE(line.find(why), std::string::npos) << line;
                }
            }
            // The screens that need nothing from the service are written either way.
            for (const char* name : { "menu.png", "settings.png", "settings-debug.png", "account.png" })
                EXPECT_TRUE(launch.wrote(name)) << name << "\n" << said;
        }
        // The AR step stands the simulated device somewhere; the next case starts as a test does.
        TestEnvironment::resetBeforeEachTest();
    }
}

// An alert the application raised by itself while the run went on (the kit's offer of a newer
// version, which the simulated services make at launch) would stand over every screen written:
// the run answers it as a user who wants to go on would, with its cancel button, before it
// writes a screen, and no screen is written with an alert over it, nor drawn with the alert's
// dimming. An alert that has no cancel button cannot be put aside: the screens under it are named
// as not shown, with the alert's title, and the run fails.
TEST(DemoRun, NoScreenIsWrittenWithAnAlertOverIt)
{
    struct Case {
        const char* name;
        const char* cancelTitle; // the extra alert's; nullptr for none shown
        bool shown;
    } cases[] = {
        { "the kit's offer of a newer version", nullptr, true },
        { "and an alert that can be cancelled", "Later", true },
        { "and an alert with no cancel button", "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DemoLaunch launch(1797183600, 1500);
        ASSERT_TRUE(launch.ready());
        // The kit asks for versions once a day, so a launch after another in the same process
        // may not raise its offer by itself: it is raised here when it is not up.
        auto offered = [] {
            auto alerts = UIAlertView::visibleAlerts();
            return std::any_of(
                alerts.begin(), alerts.end(), [](const auto& alert) { return alert->title() == "Update Available"; });
        };
        if (!offered())
            HBRHarborManager::sharedHarborManager()->updateManager()->showCheckForUpdateAlert();
        ASSERT_TRUE(offered()) << "the simulated services no longer offer a newer version: the case shows nothing";
        if (c.cancelTitle) {
            auto alert = UIAlertView::initWithTitle("Trial ended", "", nullptr, {}, c.cancelTitle, { "Buy" });
            alert->show();
            launch.run(1);
        }

        // What each screen had over it as it was written: the alerts up, and whether the window
        // the host draws them in (with the dimming) over the key window was there.
        struct Written {
            std::string name;
            std::vector<std::string> alerts;
            bool alertsWindow;
        };
        std::vector<Written> written;
        auto write = [&](const std::string& name) {
            Written w { name, {}, UIAlertView::alertsWindow() != nullptr };
            for (const auto& alert : UIAlertView::visibleAlerts())
                w.alerts.push_back(alert->title());
            written.push_back(w);
            return launch.write(name);
        };
        KESTDemoRun::Screens screens;
        screens.zoomedView = true;
        testing::internal::CaptureStderr();
        bool ok = KESTDemoRun::writeScreens(launch.app.application, screens, write, launch.run);
        std::string said = testing::internal::GetCapturedStderr();

        EXPECT_EQ(ok, c.shown) << said;
        for (const auto& w : written) {
            SCOPED_TRACE(w.name);
            EXPECT_TRUE(w.alerts.empty()) << "written under the alert \"" << w.alerts.front() << "\"";
            EXPECT_FALSE(w.alertsWindow);
        }
        if (c.shown) {
            EXPECT_TRUE(launch.wrote("map.png") && launch.wrote("zoomed.png")) << said;
        } else {
            EXPECT_TRUE(written.empty()) << said;
            EXPECT_NE(
                said.find("volantrix: cannot show map.png: the alert \"Trial ended\" has no button that puts it aside"),
                std::string::npos)
                << said;
        }
        UIAlertView::resetForTesting();
    }
}

// The filter step waits for the service's suggestions and the graph step for the crosshair its
// long press places, each until it comes: on a machine busy enough that a step gets through only
// a quarter of each wait (so a press is held a quarter as long), with a service that takes 3
// seconds to suggest, the screens are still written. A wait that never ends in its screen says
// what it waited for and how long.
TEST(DemoRun, StepsWaitForWhatTheyShowRatherThanAFixedTime)
{
    enum class Step { Filters, Graph };
    struct Case {
        const char* name;
        Step step;
        const char* screen;
        double share; // of each wait the machine gets through
        double suggestionDelay; // seconds the service takes to suggest; 0 leaves it as it is
        bool shown;
    } cases[] = {
        { "filters, idle machine", Step::Filters, "filter-editor.png", 1, 0, true },
        { "filters, loaded machine and a slow service", Step::Filters, "filter-editor.png", 0.25, 3, true },
        { "filters, a service that never suggests", Step::Filters, "filter-editor.png", 1, 1e6, false },
        { "graph, idle machine", Step::Graph, "chart-crosshair.png", 1, 0, true },
        { "graph, loaded machine", Step::Graph, "chart-crosshair.png", 0.25, 0, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DemoLaunch launch(1797183600, 1500);
        ASSERT_TRUE(launch.ready());
        auto feed = KESTLiveDataManager::sharedInstance();
        ASSERT_FALSE(feed->unfilteredPlaneArray().empty());

        // Everything but the suggestions goes to the simulated services on loopback.
        URLStubs stubs(URLStubs::Unmatched::LoopbackToLoader);
        if (c.suggestionDelay > 0) {
            URLStubSpec suggestions;
            suggestions.url = launch.services().baseUrl() + "APPAPIv2/filterSearch.php";
            suggestions.matchPrefix = true;
            suggestions.headers = { { "Content-Type", "application/json" } };
            suggestions.body = "[{\"title\": \"British Airways (BAW)\", \"data\": \"BAW\"},"
                               " {\"title\": \"easyJet (EZY)\", \"data\": \"EZY\"}]";
            suggestions.delay = c.suggestionDelay;
            stubs.add(suggestions);
        }

        launch.share = c.share;
        testing::internal::CaptureStderr();
        if (c.step == Step::Filters)
            writeFilterAndAlertScreens(launch.app.screen, launch.run, launch.write);
        else
            KESTFlightGraphDemo::write(
                launch.app.screen, feed->unfilteredPlaneArray().front(), launch.write, launch.run);
        std::string said = testing::internal::GetCapturedStderr();
        launch.share = 1;

        EXPECT_EQ(launch.wrote(c.screen), c.shown) << said;
        if (!c.shown) {
            // What timed out, and after how long; not a guess at what the service did.
            EXPECT_NE(said.find(std::string("volantrix: cannot show ") + c.screen + ": "), std::string::npos) << said;
            EXPECT_NE(said.find("within 20 seconds"), std::string::npos) << said;
        }
    }
}

// The map and the zoomed-in region are there to show the live planes. With no service listening
// there are none: each is named as not shown, with why, and the run fails, rather than written as
// an empty map whose banner says "0 of 0 visible", whether the map is the only screen asked for
// or the zoomed view comes after it. The reason is the live feed's failing polls, said as soon as
// they fail, not the end of a wait for planes that cannot come.
TEST(DemoRun, AMapWithNoPlaneOnItIsNotShown)
{
    struct Case {
        const char* name;
        bool zoomedView;
        std::vector<std::string> notShown;
    } cases[] = {
        { "the map alone", false, { "map.png" } },
        { "the map and the zoomed view", true, { "map.png", "zoomed.png" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DemoLaunch launch(1797183600, 1500, DemoLaunch::Service::NotListening);
        ASSERT_TRUE(launch.ready());
        KESTDemoRun::Screens screens;
        screens.center = std::pair<double, double>(51.47, -0.45);
        screens.zoomedView = c.zoomedView;
        testing::internal::CaptureStderr();
        bool ok = KESTDemoRun::writeScreens(launch.app.application, screens, launch.write, launch.run);
        std::string said = testing::internal::GetCapturedStderr();

        EXPECT_FALSE(ok) << said;
        EXPECT_TRUE(launch.written.empty()) << said;
        EXPECT_EQ(KESTDemoRun::screensNotShown(), c.notShown) << said;
        for (const auto& name : c.notShown) {
            EXPECT_NE(said.find("volantrix: cannot show " + name + ": "), std::string::npos) << said;
            EXPECT_NE(said.find(name + ": a live plane"), std::string::npos) << said;
        }
        EXPECT_NE(said.find("cannot come: the live feed's polls fail"), std::string::npos) << said;
        EXPECT_EQ(said.find("within 20 seconds"), std::string::npos) << said;
    }
}

// The kit's screens show what this run sent and fetched: a second run in the sandbox of a first
// one, with the service gone, finds the first run's delivered message and versions on disk, and
// must not pass them off as its own. Each of the kit's screens is named as not shown and the run
// fails; the first run, with the service answering, writes them all.
TEST(DemoRun, TheKitScreensShowOnlyWhatThisRunFetched)
{
    TemporarySandbox sandbox;
    const char* const kitScreens[] = { "feedback.png", "feedback-contact.png", "feedback-compose.png", "update.png" };
    struct Case {
        const char* name;
        DemoLaunch::Service service;
    } cases[] = {
        { "a first run, the service answering", DemoLaunch::Service::Listening },
        { "a second run in the same sandbox, no service listening", DemoLaunch::Service::NotListening },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool listening = c.service == DemoLaunch::Service::Listening;
        {
            // The kit starts afresh from what the sandbox holds, as a new process would.
            HBRHarborManager::resetSharedHarborManagerForTesting();
            DemoLaunch launch(1797183600, 1500, c.service);
            ASSERT_TRUE(launch.ready());
            KESTDemoRun::Screens screens;
            screens.kitScreens = true;
            testing::internal::CaptureStderr();
            KESTDemoRun::writeScreens(launch.app.application, screens, launch.write, launch.run);
            std::string said = testing::internal::GetCapturedStderr();
            const auto& notShown = KESTDemoRun::screensNotShown();
            for (const char* name : kitScreens) {
                SCOPED_TRACE(name);
                EXPECT_EQ(launch.wrote(name), listening) << said;
                EXPECT_EQ(std::count(notShown.begin(), notShown.end(), name), listening ? 0 : 1) << said;
            }
            // With nothing answering, the run says so rather than that the service sent nothing,
            // and waits out no limit for it.
            if (!listening) {
                EXPECT_NE(said.find("cannot show update.png: the update service did not answer"), std::string::npos)
                    << said;
                EXPECT_EQ(said.find("sent no versions"), std::string::npos) << said;
                EXPECT_NE(said.find("cannot show feedback.png: the message did not reach the feedback service: the "
                                    "service did not take it"),
                    std::string::npos)
                    << said;
                EXPECT_EQ(said.find("within 20 seconds"), std::string::npos) << said;
            }
            UIAlertView::resetForTesting();
        }
        HBRHarborManager::resetSharedHarborManagerForTesting();
    }
}

namespace {

// The labels a view of the AR screen shows on the window, each with its frame in window
// coordinates and its place in the drawing order (a label is drawn over those before it).
struct ARLabelOnScreen {
    CGRect frame;
    size_t order;
};

std::vector<ARLabelOnScreen> arLabelsOnScreen(const Ref<UIWindow>& window)
{
    std::vector<ARLabelOnScreen> shown;
    CGRect screen = window->bounds();
    for (const auto& object : SLKController::sharedARController()->arObjects()) {
        auto poi = std::dynamic_pointer_cast<SLKPoi>(object);
        auto view = poi ? poi->labelView() : nullptr;
        if (!view || view->isHidden() || !view->window() || view->alpha() <= 0)
            continue;
        CGRect frame = view->convertRectToView(view->bounds(), nullptr);
        if (!CGRectIntersectsRect(screen, frame))
            continue;
        const auto& siblings = view->superview()->subviews();
        shown.push_back(
            { frame, static_cast<size_t>(std::find(siblings.begin(), siblings.end(), view) - siblings.begin()) });
    }
    return shown;
}

} // namespace

// The AR picture shows the live planes' labels so that they read: the run turns the device to
// where they do, not into a pile of cards drawn over each other, nor to an empty stretch of sky
// where nothing overlaps because nothing is shown. Labels of planes in one line of sight overlap
// (nearer in front), so the run looks around for a view where none does: at the evening hour over
// Heathrow there are such views with two labels or more whole in them. At noon every direction
// has planes in one line of sight; the picture then shows labels whole on the screen with no
// label drawn over them, the front ones of their piles.
TEST(DemoRun, TheARPictureShowsItsLabelsApart)
{
    struct Case {
        const char* name;
        double time;
        size_t readableAtLeast; // labels whole on the screen that no label drawn after covers
        bool apart; // no label overlaps another
    } cases[] = {
        { "12:00 UTC", 1797163200, 1, false },
        { "17:40 UTC", 1797183600, 2, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Files of its own: a filter an earlier run left active would thin out the planes
            // labelled.
            TemporarySandbox sandbox;
            DemoLaunch launch(c.time);
            ASSERT_TRUE(launch.ready());
            std::vector<ARLabelOnScreen> labels;
            CGRect screen = CGRectZero;
            auto write = [&](const std::string& name) {
                if (name == "ar.png") {
                    labels = arLabelsOnScreen(launch.app.application->keyWindow());
                    screen = launch.app.application->keyWindow()->bounds();
                }
                return launch.write(name);
            };
            KESTDemoRun::Screens screens;
            screens.center = std::pair<double, double>(51.47, -0.45);
            screens.arView = true;
            testing::internal::CaptureStderr();
            bool ok = KESTDemoRun::writeScreens(launch.app.application, screens, write, launch.run);
            std::string said = testing::internal::GetCapturedStderr();
            ASSERT_TRUE(ok) << said;
            ASSERT_TRUE(launch.wrote("ar.png")) << said;
            size_t readable = 0;
            for (const auto& label : labels) {
                bool covered = std::any_of(labels.begin(), labels.end(), [&](const auto& other) {
                    return other.order > label.order && CGRectIntersectsRect(label.frame, other.frame);
                });
                readable += CGRectContainsRect(screen, label.frame) && !covered;
            }
            EXPECT_GE(readable, c.readableAtLeast) << "labels readable, of " << labels.size() << " on the screen";
            for (size_t i = 0; i < labels.size() && c.apart; ++i) {
                for (size_t j = i + 1; j < labels.size(); ++j) {
                    EXPECT_FALSE(CGRectIntersectsRect(labels[i].frame, labels[j].frame))
                        << "the label at " << NSStringFromCGRect(labels[i].frame) << " and the one at "
                        << NSStringFromCGRect(labels[j].frame) << " are drawn over each other";
                }
            }
        }
        TestEnvironment::resetBeforeEachTest();
    }
}

// The AR screen is for the planes' labels: where planes are known round the device but none is
// within the AR's range, no label can come on the screen, and the screen is named as not shown
// and fails the run rather than written as an empty sky.
TEST(DemoRun, AnARScreenWithNoLabelOnItIsNotShown)
{
    TemporarySandbox sandbox;
    DemoLaunch launch(1797183600);
    ASSERT_TRUE(launch.ready());
    // Two thirds of a degree north of the northernmost plane (74 km, beyond the range of 50 km
    // the settings start with, and beyond it still once the planes have flown on through the
    // step), with that plane inside the window the AR screen takes its planes from.
    auto planes = KESTLiveDataManager::sharedInstance()->planeArray();
    ASSERT_FALSE(planes.empty());
    auto north = *std::max_element(
        planes.begin(), planes.end(), [](const auto& a, const auto& b) { return a->lat() < b->lat(); });
    ASSERT_LT(north->lat(), 84);
    KESTDemoRun::Screens screens;
    screens.center = std::pair<double, double>(north->lat() + 2.0 / 3, north->lon());
    screens.arView = true;
    testing::internal::CaptureStderr();
    bool ok = KESTDemoRun::writeScreens(launch.app.application, screens, launch.write, launch.run);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok) << said;
    EXPECT_FALSE(launch.wrote("ar.png")) << said;
    EXPECT_EQ(KESTDemoRun::screensNotShown(), std::vector<std::string> { "ar.png" }) << said;
    EXPECT_NE(said.find("volantrix: cannot show ar.png: "), std::string::npos) << said;
}

// Each screen that stands on what a service sends waits on that service and, when it fails,
// blames it alone. The live feed failing alone (nothing listening where it is asked, an HTML page
// or an empty list where its planes are expected) says nothing of the kit's services, the help
// page or the other apps, which answer: their screens are written. The kit's service failing
// alone leaves the live feed's screens alone, and its own screens say it is the kit's service
// that does not answer.
TEST(DemoRun, EachScreenBlamesOnlyTheServiceItStandsOn)
{
    const char* const kitScreens[] = { "feedback.png", "feedback-contact.png", "feedback-compose.png", "update.png" };
    const char* const otherScreens[] = { "help.png", "apps.png" };
    enum class Failing { Feed, Kit };
    struct Case {
        const char* name;
        Failing failing;
        std::optional<int32_t> error; // the request fails with this; else the body below answers
        const char* contentType;
        const char* body;
    } cases[] = {
        { "the feed: nothing listening", Failing::Feed, NSURLErrorCannotConnectToHost, "", "" },
        { "the feed: an HTML page", Failing::Feed, std::nullopt, "text/html",
            "<html><body>Service unavailable</body></html>" },
        { "the feed: an empty list", Failing::Feed, std::nullopt, "application/json", "[]" },
        { "the kit's service: nothing listening", Failing::Kit, NSURLErrorCannotConnectToHost, "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            TemporarySandbox sandbox;
            HBRHarborManager::resetSharedHarborManagerForTesting();
            DemoLaunch launch(1797183600, 1500);
            ASSERT_TRUE(launch.ready());
            auto feed = KESTLiveDataManager::sharedInstance();
            URLStubs stubs(URLStubs::Unmatched::LoopbackToLoader);
            URLStubSpec failure;
            failure.url = launch.services().baseUrl()
                + (c.failing == Failing::Feed ? "APPAPIv2/planeUpdate.php" : "api/2/apps/");
            failure.matchPrefix = true;
            failure.errorCode = c.error;
            if (!c.error) {
                failure.headers = { { "Content-Type", c.contentType } };
                failure.body = c.body;
            }
            stubs.add(failure);
            if (c.failing == Failing::Feed) {
                // The run goes on once the feed's polls have failed, as a run that started
                // without it finds them.
                ASSERT_TRUE(KESTDemoRun::runUntil(launch.run, 60, [&] { return feed->failedPollsInOutage() > 0; }));
            }

            KESTDemoRun::Screens screens;
            screens.menuScreens = screens.kitScreens = true;
            testing::internal::CaptureStderr();
            KESTDemoRun::writeScreens(launch.app.application, screens, launch.write, launch.run);
            std::string said = testing::internal::GetCapturedStderr();
            const auto& notShown = KESTDemoRun::screensNotShown();
            bool kitAnswers = c.failing != Failing::Kit;
            for (const char* name : kitScreens) {
                SCOPED_TRACE(name);
                EXPECT_EQ(launch.wrote(name), kitAnswers) << said;
                EXPECT_EQ(std::count(notShown.begin(), notShown.end(), name), kitAnswers ? 0 : 1) << said;
            }
            for (const char* name : otherScreens) {
                SCOPED_TRACE(name);
                EXPECT_TRUE(launch.wrote(name)) << said;
            }
            // No screen here stands on the live feed: none blames it, whichever service failed.
            EXPECT_EQ(said.find("live feed"), std::string::npos) << said;
            if (!kitAnswers) {
                EXPECT_NE(said.find("cannot show update.png: the update service did not answer"), std::string::npos)
                    << said;
                EXPECT_NE(said.find("cannot show feedback.png: the message did not reach the feedback service: the "
                                    "service did not take it"),
                    std::string::npos)
                    << said;
                EXPECT_EQ(said.find("within 20 seconds"), std::string::npos) << said;
            }
            UIAlertView::resetForTesting();
        }
        HBRHarborManager::resetSharedHarborManagerForTesting();
    }
}
