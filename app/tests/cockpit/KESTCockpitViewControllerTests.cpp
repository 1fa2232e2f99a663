#include "app/core/KESTPlane.h"
#include "app/tests/map/MapTestSupport.h"
#include "app/view-controllers/cockpit/KESTCockpitViewController.h"
#include "graphics/CADisplayLink.h"
#include "graphics/CALayer.h"
#include "mapkit/MKMapCamera.h"
#include "mapkit/MKMapView.h"
#include "testing/HostedWindow.h"
#include "testing/ScreenProbe.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

Ref<KESTPlane> planeAt(double altitude, double heading)
{
    return KESTPlane::initWithAdshexAndInfo("400abc",
        Value::array({ "B738", "LHR-JFK", "G-STBA", "BAW117", 51.5, -0.5, altitude, heading, 0, 1388534400.0, "1234", 0,
            "BA117" }));
}

TEST(KESTCockpitViewController, SeesTheGroundFromAnAltitudeAboveThePlane)
{
    struct Case {
        double feet;
        double metres;
    };
    for (const auto& c : { Case { 0, 762 }, Case { 2499, 762 }, Case { 2500, 6858 }, Case { 35000, 16764 } }) {
        SCOPED_TRACE(c.feet);
        EXPECT_DOUBLE_EQ(KESTCockpitViewController::eyeAltitudeForAltitude(c.feet), c.metres);
    }
    // The tilt is the 80-degree rotation followed by the fixed perspective, turned half about
    // the line of sight: x and y change sign, the perspective weights do not.
    CATransform3D t = KESTCockpitViewController::perspectiveTransform();
    CATransform3D tilt = CATransform3DMakeRotation(1.3962634f, 1, 0, 0);
    EXPECT_NEAR(t.m44,
        tilt.m41 * 0.00049241405f + tilt.m42 * 0.0007582511f + tilt.m43 * -9.502584f + tilt.m44 * 0.58586735f, 1e-5);
    EXPECT_NEAR(t.m11, 0.83867055f, 1e-6);
    EXPECT_NEAR(t.m21, -(tilt.m22 * 0.54463905f + tilt.m23 * 0.0f), 1e-6);
}

// The map is drawn in perspective: its near part fills one side of a horizon across the
// middle of the screen, and the screen's sky colour the other, each taking a good share of the
// view: the sky above, as a person in the cockpit sees it, and the ground below.
TEST(KESTCockpitViewController, ShowsTheTiltedGroundMeetingTheSkyAtAHorizon)
{
    MapTestScope scope;
    HostedWindow host;
    auto cockpit = KESTCockpitViewController::initWithPlane(planeAt(35000, 90));
    host.present(cockpit);
    host.settle(0.1);
    CGRect frame = ScreenProbe::frameInWindow(cockpit->view());
    ScreenProbe probe;
    const ScreenProbe::Colour sky { 168, 200, 230 };
    auto band = [&](CGFloat from, CGFloat to) {
        return CGRectMake(frame.origin.x, frame.origin.y + frame.size.height * from, frame.size.width,
            frame.size.height * (to - from));
    };
    auto skyShare = [&](CGRect rect) {
        return double(probe.pixelsOfColour(rect, sky, 4)) / double(rect.size.width * rect.size.height);
    };
    EXPECT_GT(skyShare(frame), 0.3);
    EXPECT_LT(skyShare(frame), 0.7);
    EXPECT_GT(skyShare(band(0, 0.3)), 0.99) << "the sky above";
    EXPECT_LT(skyShare(band(0.6, 1)), 0.01) << "the ground below";
    // Dismissing ends the view's display link, which keeps the screen alive while it runs.
    host.dismiss();
}

// Shown in a popover, as the flight tab opens it, the cockpit's panel points at its anchor with an
// arrow of the screen's own colour, not of the map drawn in perspective inside it; and the
// horizon runs smoothly, the ground blended into the sky along it.
TEST(KESTCockpitViewController, InAPopoverItsArrowAndHorizonAreThoseOfTheScreen)
{
    MapTestScope scope;
    HostedWindow host;
    auto cockpit = KESTCockpitViewController::initWithPlane(planeAt(35000, 90));
    cockpit->setPreferredContentSize(CGSizeMake(320, 568));
    auto popover = UIPopoverController::initWithContentViewController(cockpit);
    // The anchor sits level with the horizon, where the arrow meets the panel.
    CGRect anchor = CGRectMake(300, 460, 40, 40);
    popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
        anchor, host.root()->view(), UIPopoverArrowDirectionLeft, false);
    host.settle(0.1);
    ScreenProbe probe;
    CGRect panel = popover->popoverFrame();
    auto arrow = probe.colourAt(CGPointMake(CGRectGetMinX(panel) - 4, CGRectGetMidY(anchor)));
    const ScreenProbe::Colour purple { 128, 0, 128 }, sky { 168, 200, 230 };
    EXPECT_GT(arrow.distance(purple), 60) << arrow.red << "," << arrow.green << "," << arrow.blue;
    EXPECT_LE(arrow.distance(sky), 4) << arrow.red << "," << arrow.green << "," << arrow.blue;

    // Down each column of the panel: sky, then ground, with a pixel between the two where they meet.
    const ScreenProbe::Colour land { 77, 92, 56 };
    int columns = 0, blended = 0;
    for (CGFloat x = CGRectGetMinX(panel) + 10; x < CGRectGetMaxX(panel) - 10; x += 4) {
        bool ground = false, between = false;
        for (CGFloat y = CGRectGetMinY(panel) + 50; y < CGRectGetMaxY(panel) && !ground; y += 0.5f) {
            auto c = probe.colourAt(CGPointMake(x, y));
            ground = c.distance(land) <= 4;
            between = between || (!ground && c.distance(sky) > 4);
        }
        columns += ground;
        blended += ground && between;
    }
    EXPECT_GT(columns, 60);
    EXPECT_GT(blended, columns * 3 / 4) << blended << " of " << columns;
    popover->dismissPopoverAnimated(false);
}

TEST(KESTCockpitViewController, FollowsThePlaneUntilItDisappears)
{
    MapTestScope scope;
    HostedWindow host;
    auto root = host.root();

    auto plane = planeAt(35000, 90);
    auto cockpit = KESTCockpitViewController::initWithPlane(plane);
    EXPECT_EQ(cockpit->title(), "Cockpit View");
    ASSERT_TRUE(cockpit->displayLink());
    root->presentViewControllerAnimatedCompletion(cockpit, false, nullptr);
    drainAll();
    auto map = cockpit->mapView();
    ASSERT_TRUE(map);
    EXPECT_EQ(map->mapType(), MKMapTypeSatellite);
    EXPECT_FALSE(map->isRotateEnabled());
    EXPECT_FALSE(map->isPitchEnabled());
    EXPECT_TRUE(
        CATransform3DEqualToTransform(map->layer()->transform(), KESTCockpitViewController::perspectiveTransform()));
    EXPECT_NEAR(map->camera()->heading(), 90, 1e-6);
    EXPECT_NEAR(map->camera()->altitude(), 16764, 1);

    // Each frame takes the plane's new state.
    plane->updateInfo(Value::array(
        { "B738", "LHR-JFK", "G-STBA", "BAW117", 51.5, -0.5, 1000, 180, 0, 1388534400.0, "1234", 0, "BA117" }));
    scope.clock().advance(1.0 / 60);
    drainAll();
    EXPECT_NEAR(map->camera()->heading(), 180, 1e-6);
    EXPECT_NEAR(map->camera()->altitude(), 762, 1);

    // Once gone, the screen stops following for good.
    root->dismissViewControllerAnimatedCompletion(false, nullptr);
    drainAll();
    EXPECT_FALSE(cockpit->displayLink());
    plane->updateInfo(Value::array(
        { "B738", "LHR-JFK", "G-STBA", "BAW117", 51.5, -0.5, 1000, 270, 0, 1388534400.0, "1234", 0, "BA117" }));
    scope.clock().advance(1.0);
    drainAll();
    EXPECT_NEAR(map->camera()->heading(), 180, 1e-6);
}

TEST(KESTCockpitViewController, DrawsTheGroundBelowThePlane)
{
    MapTestScope scope;
    HostedWindow host;
    auto cockpit = KESTCockpitViewController::initWithPlane(planeAt(35000, 90));
    host.present(cockpit);
    host.settle(1);
    // The lower half of the screen is the ground seen ahead: the map, not the bare background.
    CGRect bounds = cockpit->view()->bounds();
    CGRect lower = cockpit->view()->convertRectToView(
        CGRectMake(0, bounds.size.height / 2, bounds.size.width, bounds.size.height / 2), nullptr);
    ScreenProbe ink;
    int mapPixels = 0, probes = 0;
    for (CGFloat y = lower.origin.y + 2; y < CGRectGetMaxY(lower); y += 16) {
        for (CGFloat x = lower.origin.x + 2; x < CGRectGetMaxX(lower); x += 16) {
            auto c = ink.colourAt(CGPointMake(x, y));
            ++probes;
            // Neither white nor the light-blue sky behind the map.
            bool sky = std::abs(c.red - 168) < 12 && std::abs(c.green - 200) < 12 && std::abs(c.blue - 230) < 12;
            if (!sky && c.brightness() < 235)
                ++mapPixels;
        }
    }
    EXPECT_GT(mapPixels, probes * 9 / 10) << mapPixels << " of " << probes;
    host.dismiss();
}

} // namespace
