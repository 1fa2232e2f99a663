#include "app/core/KESTSettingsManager.h"
#include "app/demo/KESTDemoRun.h"
#include "app/view-controllers/ar/KESTARViewController.h"
#include "ar/SLKController.h"
#include "ar/SLKPoi.h"
#include "ar/SLKViewController.h"
#include "location/CLLocation.h"
#include "location/LocationSimulator.h"
#include "tests/integration/every-screen/ScreenTour.h"
#include "tests/integration/every-screen/TouredApp.h"
#include "uikit/UIApplication.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace EveryScreen;

// The planes' labels the augmented-reality view shows in its window: placed on its overlay and
// not hidden there.
size_t arLabelsShown(const Ref<KESTARViewController>& view)
{
    auto window = view->view()->window();
    if (!window)
        return 0;
    size_t shown = 0;
    for (const auto& object : SLKController::sharedARController()->arObjects()) {
        auto poi = std::dynamic_pointer_cast<SLKPoi>(object);
        auto label = poi ? poi->labelView() : nullptr;
        shown += label && !poi->hidden() && !poi->clippedByDistance() && !label->isHidden() && label->window() == window
            && CGRectIntersectsRect(window->bounds(), label->convertRectToView(label->bounds(), nullptr));
    }
    return shown;
}

// Holds the simulated device as a user holds it to look along the compass bearing with the
// interface turned as it stands: upright in portrait, on its side in landscape, upside down,
// so that the camera's picture stands as the world does whichever way the interface is turned.
// The attitude's gravity in the device's axes (x across the screen, y up it) is (sin(roll)
// cos(pitch), -sin(pitch), -cos(roll) cos(pitch)); the yaw turns the camera, which looks out of
// the screen's back, towards the bearing.
void holdFacing(CLLocationCoordinate2D position, double bearing)
{
    KESTDemoRun::faceBearing(position, bearing);
    float offset
        = SLKViewController::offsetForInterfaceOrientation(UIApplication::sharedApplication()->statusBarOrientation());
    double b = bearing * M_PI / 180;
    auto& sensors = LocationSimulator::shared();
    if (offset == 90)
        sensors.setAttitude(-M_PI / 2, 0, -b);
    else if (offset == -90)
        sensors.setAttitude(M_PI / 2, 0, M_PI - b);
    else if (offset == 180)
        sensors.setAttitude(0, -M_PI / 2, M_PI / 2 - b);
}

// The augmented-reality view as the map's AR button opens it over the simulated camera, the
// device held upright over Heathrow and facing where most planes fly within the view's range,
// once planes' labels have come on it: looked at in the four orientations, each time with
// labels showing, and while the device sweeps across the sky. No label's text can run into
// another's or lie under another label, lie under the close or share button or the radar, or be
// cut by the screen's edge, and no control of the view can be out of sight or reach.
TEST(EveryScreenState, AugmentedRealityLabels)
{
    // As many planes as the demonstration flies: the labels stand as close as a user meets them.
    TouredApp app(3000);
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    const auto& screen = app.screen();

    CLLocationCoordinate2D heathrow = CLLocationCoordinate2DMake(51.47, -0.45);
    double range = KESTSettingsManager::sharedInstance()->realARRange() * 1000.0;
    KESTDemoRun::faceBearing(heathrow, KESTDemoRun::bearingOfDensestTraffic(heathrow, range));
    screen->showAR();
    tour.run(3);
    auto wrapper = presentedNavigation(screen);
    auto view = wrapper ? std::dynamic_pointer_cast<KESTARViewController>(wrapper->topViewController()) : nullptr;
    ASSERT_TRUE(view) << "the map's AR button opened no augmented-reality view";
    auto run = [&](double seconds) { tour.run(seconds); };
    KESTDemoRun::runUntil(run, KESTDemoRun::kContentWaitLimit, [&] { return arLabelsShown(view) > 0; });
    // Turned, as a user turns to look around, to where the most labels show.
    double facing = 0;
    size_t most = 0;
    for (double bearing = 0; bearing < 360; bearing += 15) {
        KESTDemoRun::faceBearing(heathrow, bearing);
        tour.run(0.5);
        if (size_t shown = arLabelsShown(view); shown > most) {
            most = shown;
            facing = bearing;
        }
    }
    KESTDemoRun::faceBearing(heathrow, facing);
    tour.run(1);
    ASSERT_GT(arLabelsShown(view), 0u) << "no plane's label came on the augmented-reality view";
    auto labelsUp = [&] { return topmost(wrapper) == Ref<UIViewController>(wrapper) && arLabelsShown(view) > 0; };
    tour.look("ar-labels", labelsUp);
    // Swept slowly across the sky, as a user looks around, and looked at between frames while the
    // labels ease to their new places in the stack.
    for (int step = 1; step <= 8; ++step) {
        KESTDemoRun::faceBearing(heathrow, facing + step * 2);
        tour.run(0.1);
        tour.lookAsItStands("ar-labels, the device turning", 0, labelsUp);
    }
    KESTDemoRun::faceBearing(heathrow, facing);
    tour.run(1);
    // Turned with the device, as a user turns it, each way the interface turns.
    for (size_t turn = 0; turn < ScreenTour::kTurns; ++turn) {
        tour.turnTo(turn);
        holdFacing(heathrow, facing);
        tour.run(1);
        tour.lookAsItStands("ar-labels, the device turned", turn, labelsUp);
    }
    UIApplicationHost::setDeviceOrientation(UIDeviceOrientationPortrait);
    KESTDemoRun::faceBearing(heathrow, facing);
    tour.run(1);
    view->closePress();
    tour.run(2);
    EXPECT_FALSE(presentedNavigation(screen)) << "the close button left the augmented-reality view up";

    app.expectNoOffenders();
}

} // namespace
