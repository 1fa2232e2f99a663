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
#include "uikit/UINavigationController.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UIWindow.h"

#include "graphics/UIImage.h"
#include <cstdio>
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
}

// Where a point of the map's layer (from its middle, in points) lands on the screen, from the
// middle of the map, which is that of the screen.
CGPoint projected(const CATransform3D& t, CGFloat x, CGFloat y)
{
    double px = x * t.m11 + y * t.m21 + t.m41;
    double py = x * t.m12 + y * t.m22 + t.m42;
    double w = x * t.m14 + y * t.m24 + t.m44;
    EXPECT_GT(w, 0) << "in front of the eye";
    return CGPointMake(CGFloat(px / w), CGFloat(py / w));
}

// The map, twice the screen's width and height, lies tilted away like the ground: its far edge
// is the horizon, a little above the middle of the screen and wider than it; the ground seen
// along the screen's bottom edge is a good part of the map's near half; and the map's near
// edge stays in front of the eye, below the screen. So for a screen of any shape.
TEST(KESTCockpitViewController, TiltsTheMapLikeTheGroundBelowAHorizon)
{
    for (CGSize screen : { CGSizeMake(768, 1024), CGSizeMake(1024, 768), CGSizeMake(320, 568) }) {
        SCOPED_TRACE(screen.width);
        CGSize map = CGSizeMake(screen.width * 2, screen.height * 2);
        CATransform3D t = KESTCockpitViewController::perspectiveTransform(map);
        CGFloat halfWidth = screen.width, halfHeight = screen.height;
        // The far edge: level, a tenth of the screen's height above its middle, past both sides.
        for (CGFloat x : { -halfWidth, CGFloat(0), halfWidth })
            EXPECT_NEAR(projected(t, x, -halfHeight).y, -screen.height / 10, 1);
        EXPECT_LT(projected(t, -halfWidth, -halfHeight).x, -screen.width / 2);
        EXPECT_GT(projected(t, halfWidth, -halfHeight).x, screen.width / 2);
        // The middle of the map, below the plane, is the middle of the screen.
        EXPECT_NEAR(projected(t, 0, 0).x, 0, 1e-3);
        EXPECT_NEAR(projected(t, 0, 0).y, 0, 1e-3);
        // The near edge lies below the screen's bottom edge, with the ground up to it filling
        // the bottom of the screen from side to side.
        EXPECT_GT(projected(t, 0, halfHeight * 0.99f).y, screen.height / 2);
        EXPECT_GT(projected(t, halfWidth, halfHeight * 0.8f).x, screen.width / 2);
        EXPECT_LT(projected(t, 0, halfHeight * 0.8f).y, screen.height / 2);
    }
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
    EXPECT_TRUE(CATransform3DEqualToTransform(
        map->layer()->transform(), KESTCockpitViewController::perspectiveTransform(map->bounds().size)));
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

// The ground seen from the cockpit is a picture of the land below (fields, woods, towns), not
// one flat colour: over the near ground, the lower third of the screen clear of the horizon's
// blend, many pixels stand out from the colour most of it has, low or high, whatever the heading.
TEST(KESTCockpitViewController, TheGroundShowsTheLandsDetail)
{
    MapTestScope scope;
    HostedWindow host;
    struct Case {
        double feet;
        double heading;
    };
    for (const auto& c : { Case { 35000, 90 }, Case { 10100, 250 }, Case { 1000, 0 } }) {
        SCOPED_TRACE(c.feet);
        auto cockpit = KESTCockpitViewController::initWithPlane(planeAt(c.feet, c.heading));
        host.present(cockpit);
        host.settle(0.1);
        CGRect frame = ScreenProbe::frameInWindow(cockpit->view());
        CGRect near = CGRectMake(
            frame.origin.x, frame.origin.y + frame.size.height * 2 / 3, frame.size.width, frame.size.height / 3);
        ScreenProbe probe;
        double pixels = near.size.width * near.size.height * probe.image()->scale() * probe.image()->scale();
        double detail = double(probe.inkInside(near, 10)) / pixels;
        EXPECT_GT(detail, 0.2) << "share of the near ground off its main colour";
        host.dismiss();
    }
}

// The screen's view takes its size after it appears when it is pushed in the flight tab's popover,
// and a new one when the interface turns: the map stays twice the view's size about its middle,
// so the view shows the sky above and the ground below wherever it stands.
TEST(KESTCockpitViewController, KeepsTheGroundBelowTheSkyWhenItsViewIsResized)
{
    MapTestScope scope;
    HostedWindow host;
    auto skyAndGround = [](const Ref<UIView>& view) {
        // Bands across the view, top to bottom as the interface stands, in the window.
        CGRect bounds = view->bounds();
        auto band = [&](CGFloat from, CGFloat to) {
            return view->convertRectToView(
                CGRectMake(0, bounds.size.height * from, bounds.size.width, bounds.size.height * (to - from)), nullptr);
        };
        ScreenProbe probe;
        auto skyShare = [&](CGRect rect) {
            return double(probe.pixelsOfColour(rect, { 168, 200, 230 }, 4))
                / double(probe.pixelsOfColour(rect, { 0, 0, 0 }, 255));
        };
        EXPECT_GT(skyShare(band(0.1, 0.3)), 0.99) << "the sky above, under the bars";
        EXPECT_LT(skyShare(band(0.6, 1)), 0.01) << "the ground below";
    };
    {
        SCOPED_TRACE("pushed in a popover");
        auto navigation = UINavigationController::initWithRootViewController(UIViewController::init());
        auto popover = UIPopoverController::initWithContentViewController(navigation);
        popover->setPopoverContentSize(CGSizeMake(320, 568));
        popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
            CGRectMake(300, 460, 40, 40), host.root()->view(), UIPopoverArrowDirectionLeft, false);
        host.settle(0.1);
        auto cockpit = KESTCockpitViewController::initWithPlane(planeAt(25000, 90));
        navigation->pushViewControllerAnimated(cockpit, true);
        host.settle(1);
        skyAndGround(cockpit->view());
        popover->dismissPopoverAnimated(false);
        host.settle(0.1);
    }
    {
        SCOPED_TRACE("turned to landscape");
        auto cockpit = KESTCockpitViewController::initWithPlane(planeAt(25000, 90));
        host.present(cockpit);
        host.settle(0.1);
        UIApplicationHost::setDeviceOrientation(UIDeviceOrientationLandscapeLeft);
        host.settle(1);
        EXPECT_GT(cockpit->view()->bounds().size.width, cockpit->view()->bounds().size.height);
        skyAndGround(cockpit->view());
        UIApplicationHost::setDeviceOrientation(UIDeviceOrientationPortrait);
        host.settle(1);
        host.dismiss();
    }
}

} // namespace
