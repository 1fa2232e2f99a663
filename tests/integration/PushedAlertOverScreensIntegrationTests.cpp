#include "app/application/KESTAppDelegate.h"
#include "app/core/KESTAuthManager.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlane.h"
#include "mapkit/MKMapView.h"
#include "testing/HostedWindow.h"
#include "testing/TableRowDeletion.h"
#include "testing/TemporarySandbox.h"
#include "tests/integration/AppLaunch.h"
#include "tests/integration/ServiceSimScope.h"
#include "uikit/UIActivityViewController.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationController.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The button of that title on the alert in front, found as the user sees it.
Ref<UIButton> buttonOfTheAlertTitled(const Ref<UIView>& view, const std::string& title)
{
    if (auto button = std::dynamic_pointer_cast<UIButton>(view); button && button->currentTitle() == title)
        return button;
    for (const auto& subview : view->subviews()) {
        if (auto found = buttonOfTheAlertTitled(subview, title))
            return found;
    }
    return nullptr;
}

// A flight alert about a live plane, as the service pushes it.
Value flightAlertPushAbout(const std::string& hex)
{
    return Value::dictionary({ { "aps",
                                   Value::dictionary({ { "alert",
                                       Value::dictionary({ { "loc-key", Value("%@ from %@ to %@ has departed") },
                                           { "loc-args", Value::array({ "BAW123", "London", "New York" }) } }) } }) },
        { "custom", Value::dictionary({ { "adshex", Value(hex) } }) } });
}

} // namespace

// With a screen presented over the map (the AR screen its bar's button opens, the login form,
// the map's share sheet), a flight alert about a live plane is pushed, the device turns and the
// user taps "View" on it: the presented screen goes and the plane is selected on the map, which
// is in front again.
TEST(PushedAlertOverScreens, ViewTakesThePresentedScreenAwayAndSelectsThePlaneOnTheMap)
{
    struct Case {
        const char* name;
        std::function<void(const LaunchedApp&)> present;
        UIDeviceOrientation turn;
    };
    const Case cases[] = {
        { "the AR screen",
            [](const LaunchedApp& app) { TableRowDeletion::tapOn(app.screen->arBarButtonItem()->customView()); },
            UIDeviceOrientationLandscapeLeft },
        { "the login form",
            [](const LaunchedApp& app) {
                KESTAuthManager::sharedInstance()->presentLoginInControllerCompletionFailure(
                    app.screen, nullptr, nullptr);
            },
            UIDeviceOrientationPortraitUpsideDown },
        { "the share sheet", [](const LaunchedApp& app) { app.screen->showShareOptions(); },
            UIDeviceOrientationLandscapeRight },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostedWindow host(HostedWindow::Window::None);
        TemporarySandbox sandbox;
        resetAppSingletonsForTesting();
        ServiceSimScope services(heathrowTraffic(41, 40));
        ASSERT_TRUE(services.started());
        auto app = launchOntoTheMap();
        ASSERT_TRUE(app.screen);
        MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(app.screen->mapView(), { 51.47, -0.45 }, 7, false);
        host.clock().advanceInSteps(3);
        turnDownTheKitsOffer();
        host.clock().advanceInSteps(1);
        jumpPastTheFirstRunTour(app);
        host.clock().advanceInSteps(2);
        auto planes = KESTLiveDataManager::sharedInstance()->planeArray();
        ASSERT_FALSE(planes.empty());
        std::string hex = planes.front()->adshex();

        c.present(app);
        host.clock().advanceInSteps(2);
        auto presented = app.container->presentedViewController();
        ASSERT_TRUE(presented) << "nothing was presented over the map";
        EXPECT_EQ(app.screen->presentedViewController().get(), presented.get())
            << "the map screen does not see what covers it";

        app.delegate->applicationDidReceiveRemoteNotificationFetchCompletionHandler(
            app.application, flightAlertPushAbout(hex), [](UIBackgroundFetchResult) {});
        host.clock().advanceInSteps(1);
        UIApplicationHost::setDeviceOrientation(c.turn);
        host.clock().advanceInSteps(2);
        auto alerts = UIAlertView::visibleAlerts();
        ASSERT_FALSE(alerts.empty()) << "the push raised no alert";
        auto view = buttonOfTheAlertTitled(alerts.back(), "View");
        ASSERT_TRUE(view) << "the alert has no \"View\" button";
        TableRowDeletion::tapOn(view);
        host.clock().advanceInSteps(4);

        EXPECT_EQ(app.container->presentedViewController().get(), nullptr) << c.name << " stays over the map";
        EXPECT_FALSE(presented->isViewLoaded() && presented->view()->window()) << c.name << " is still in the window";
        auto selected = std::dynamic_pointer_cast<KESTPlane>(app.screen->selectedMarker());
        bool planeSelected = selected && selected->adshex() == hex;
        EXPECT_TRUE(planeSelected) << "the plane is not selected on the map";
        UIApplicationHost::setDeviceOrientation(UIDeviceOrientationPortrait);
        host.clock().advanceInSteps(1);
        closeTheApp(app);
    }
}
