#include "app/application/KESTAppDelegate.h"
#include "app/categories/MKMapView+ZoomLevel.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/core/KESTSettingsManager.h"
#include "app/demo/KESTDemoRun.h"
#include "app/overlays/KESTFlightPathOverlay.h"
#include "app/tests/map/MapTestSupport.h"
#include "app/view-controllers/map/KESTAppleMapViewController.h"
#include "app/view-controllers/map/KESTMapAnnotation.h"
#include "app/view-controllers/map/KESTMapContainerViewController.h"
#include "app/view-controllers/map/KESTMapController.h"
#include "mapkit/MKMapView.h"
#include "net/NSURLError.h"
#include "servicesim/ServiceSimulator.h"
#include "testing/Drain.h"
#include "testing/HostedWindow.h"
#include "testing/TestEnvironment.h"
#include "testing/URLStubs.h"
#include "testing/VirtualClock.h"
#include "tests/integration/AppLaunch.h"
#include "tests/integration/ServiceSimScope.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

size_t planesOnMap()
{
    size_t count = 0;
    for (const auto& annotation : KESTMapController::sharedInstance()->customAnnotations())
        count += annotation->isKindOfClass(KESTPlane::classObject());
    return count;
}

} // namespace

// The application launches into the map, polls the simulated service over loopback, shows the
// planes in view within the marker budget, and selects and deselects a plane with its path.
TEST(MapIntegration, LaunchPollSelectAndDeselect)
{
    HostedWindow host(HostedWindow::Window::None);
    resetAppSingletonsForTesting();

    auto options = heathrowTraffic(11, 6000);
    ServiceSimScope services(options);
    ASSERT_TRUE(services.started());

    // Launch: the window's root is the map container with the MapKit map screen in it.
    auto app = launchOntoTheMap();
    ASSERT_TRUE(app.screen);
    auto screen = app.screen;
    auto facade = KESTMapController::sharedInstance();
    EXPECT_EQ(facade->mapView(), screen->mapView());
    EXPECT_GT(screen->mapView()->bounds().size.width, 0);

    // Looking at the busy area around the hotspot: the budget holds the markers to 250 (plus the
    // overflow of its grid cells) while many more planes are in view.
    MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(screen->mapView(), { 51.47, -0.45 }, 5, false);
    drainAll();
    host.clock().advance(1);
    drainAll();
    auto feed = KESTLiveDataManager::sharedInstance();
    ASSERT_GT(feed->planeArray().size(), 1000u);
    size_t shown = planesOnMap();
    EXPECT_GT(shown, 100u);
    EXPECT_LE(shown, 250u + 36u * 2);
    auto count = screen->mapLabelView()->count();
    ASSERT_TRUE(count);
    EXPECT_NE(count->find(" of " + std::to_string(feed->planeArray().size()) + " visible"), std::string::npos)
        << *count;

    // Zoomed in, few planes are in view: within the detail threshold, markers move.
    MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(screen->mapView(), { 51.47, -0.45 }, 10, false);
    host.clock().advance(1);
    drainAll();
    EXPECT_TRUE(screen->mapWithinZoomThreshold());
    EXPECT_TRUE(screen->displayLink());

    // A delta poll after the map moved keeps the feed going.
    size_t requestsBefore = services.sim().requests().size();
    host.clock().advance(16);
    drainAll();
    EXPECT_GT(services.sim().requests().size(), requestsBefore);

    // Select a plane on the map: it is centred, its callout opens and its flight path arrives.
    auto planes = facade->customAnnotations();
    Ref<KESTPlane> plane;
    for (const auto& annotation : planes) {
        if ((plane = std::dynamic_pointer_cast<KESTPlane>(annotation)))
            break;
    }
    ASSERT_TRUE(plane);
    KESTSettingsManager::sharedInstance()->setShowFlightPaths(true);
    screen->selectAnnotationMakeVisible(std::static_pointer_cast<KESTAnnotation>(plane), true);
    drainAll();
    EXPECT_EQ(screen->selectedMarker(), plane);
    ASSERT_EQ(screen->mapView()->selectedAnnotations().size(), 1u);
    EXPECT_EQ(KESTMapAnnotation::annotationOf(screen->mapView()->selectedAnnotations()[0]), plane);
    ASSERT_TRUE(screen->activeFlightPath());
    auto overlays = screen->mapView()->overlays();
    EXPECT_EQ(std::count(overlays.begin(), overlays.end(), screen->activeFlightPath()), 1);

    // Deselecting on the map removes the selection and its path.
    screen->mapView()->deselectAnnotationAnimated(KESTMapAnnotation::forAnnotation(plane), false);
    drainAll();
    EXPECT_FALSE(screen->selectedMarker());
    EXPECT_FALSE(screen->activeFlightPath());
    for (const auto& overlay : screen->mapView()->overlays())
        EXPECT_FALSE(std::dynamic_pointer_cast<KESTFlightPathOverlay>(overlay));

    closeTheApp(app);
}

// The demo's AR step stands the simulated device at a place; a later test's launch starts with a
// device that has no fix yet, as each test does. Otherwise the launch's first fix, the earlier
// test's place, takes the map to it at close range after the test has put it elsewhere, and
// fewer planes are in view than the test looks for.
TEST(MapIntegration, ALaunchAfterTheDemosARScreenShowsTheMapAsItIsPut)
{
    {
        HostedWindow host(HostedWindow::Window::None);
        resetAppSingletonsForTesting();
        ServiceSimScope services(heathrowTraffic(11, 2000));
        ASSERT_TRUE(services.started());
        auto app = launchOntoTheMap();
        ASSERT_TRUE(app.screen);
        auto run = [&](double seconds) { host.clock().advanceInSteps(seconds); };
        KESTDemoRun::Screens screens;
        screens.center = std::pair<double, double>(51.47, -0.45);
        screens.arView = true;
        // Whether the AR picture reads depends on where the simulated traffic stands; what this
        // test needs is that the step stood the device at its place.
        (void)KESTDemoRun::writeScreens(
            app.application, screens, [](const std::string&) { return true; }, run);
    }
    // As between two tests of the program.
    TestEnvironment::resetBeforeEachTest();

    HostedWindow host(HostedWindow::Window::None);
    resetAppSingletonsForTesting();
    ServiceSimScope services(heathrowTraffic(11, 6000));
    ASSERT_TRUE(services.started());
    auto app = launchOntoTheMap();
    ASSERT_TRUE(app.screen);
    MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(app.screen->mapView(), { 51.47, -0.45 }, 5, false);
    drainAll();
    host.clock().advance(1);
    drainAll();
    // Zoom 5 shows tens of degrees across; the launch's fix would bring it down to 1.5.
    EXPECT_GT(app.screen->mapView()->region().span.longitudeDelta, 10);
    EXPECT_GT(planesOnMap(), 100u);
    UIApplicationHost::terminate();
    app.container->teardownVisibleMapController();
    KESTLiveDataManager::sharedInstance()->invalidateTimers();
    drainAll();
}

// The planes the map shows through an outage of the live feed are the last ones it heard of: once
// the feed has had no answer for a minute, the count banner says since when the data is old
// ("not updated for 10 min" after ten minutes, counted on as the outage lasts), and as soon as a
// poll succeeds again it reads as before. Whether the service stops answering or answers with
// an HTML page, the banner says the same.
TEST(MapIntegration, AnOutageOfTheFeedIsShownOnTheMap)
{
    for (bool htmlPage : { false, true }) {
        SCOPED_TRACE(htmlPage ? "an HTML page where the feed is expected" : "nothing answering");
        ScopedVirtualClock clock(1797183600);
        HostedWindow host(HostedWindow::Window::None);
        resetAppSingletonsForTesting();
        ServiceSimScope services(heathrowTraffic(1, 300));
        ASSERT_TRUE(services.started());
        auto app = launchOntoTheMap();
        ASSERT_TRUE(app.screen);
        showHeathrowAndPoll(app, clock, 7);
        auto banner = app.screen->mapLabelView();
        ASSERT_TRUE(banner && banner->count());
        std::string fresh = *banner->count();
        ASSERT_NE(fresh.find("visible"), std::string::npos) << fresh;
        auto feed = KESTLiveDataManager::sharedInstance();
        size_t planes = feed->planeArray().size();
        ASSERT_GT(planes, 0u);

        {
            URLStubs stubs(URLStubs::Unmatched::LoopbackToLoader);
            URLStubSpec failing;
            failing.url = services.baseUrl() + "APPAPIv2/planeUpdate.php";
            failing.matchPrefix = true;
            if (htmlPage) {
                failing.headers = { { "Content-Type", "text/html" } };
                failing.body = "<html><body>Maintenance</body></html>";
            } else {
                failing.errorCode = NSURLErrorCannotConnectToHost;
            }
            stubs.add(failing);
            clock.advanceInSteps(30, 0.5);
            ASSERT_GT(feed->failedPollsInOutage(), 0);
            EXPECT_EQ(banner->count().value_or(""), fresh) << "half a minute is no outage to tell of";
            clock.advanceInSteps(10 * 60 - 30, 1);
            EXPECT_EQ(feed->planeArray().size(), planes) << "the planes went with the feed";
            std::string shown = banner->count().value_or("");
            EXPECT_NE(shown.find("not updated for 10 min"), std::string::npos) << shown;
            EXPECT_NE(shown.find("visible"), std::string::npos) << shown;
        }
        // The service answers again.
        clock.advanceInSteps(30, 0.5);
        settleLoopback(clock);
        clock.advance(1);
        settleLoopback(clock);
        EXPECT_EQ(feed->failedPollsInOutage(), 0);
        std::string back = banner->count().value_or("");
        EXPECT_EQ(back.find("not updated"), std::string::npos) << back;
        closeTheApp(app);
    }
}
