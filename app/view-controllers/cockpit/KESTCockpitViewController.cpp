#include "app/view-controllers/cockpit/KESTCockpitViewController.h"

#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlane.h"
#include "foundation/NSBundle.h"
#include "foundation/NSRunLoop.h"
#include "graphics/CADisplayLink.h"
#include "graphics/CALayer.h"
#include "graphics/UIColor.h"
#include "mapkit/MKMapCamera.h"
#include "mapkit/MKMapView.h"
#include "uikit/UIScreen.h"

#include <cmath>

VX_REGISTER_CLASS(KESTCockpitViewController);

namespace {

// The map leans 80 degrees away about its horizontal axis, like the ground seen from the cockpit.
constexpr double kTilt = 1.3962634;
// How far above the middle of the screen the map's far edge, the horizon, stands: a fraction of
// the map's half height, which is the screen's height.
constexpr double kHorizonRise = 0.1;

} // namespace

Ref<KESTCockpitViewController> KESTCockpitViewController::initWithPlane(const Ref<KESTPlane>& plane)
{
    auto controller = makeController<KESTCockpitViewController>("KESTCockpitViewController", nullptr);
    controller->m_plane = plane;
    controller->setTitle(NSBundle::mainBundle()->localizedStringForKey("Cockpit View", "", ""));
    if (!controller->m_displayLink) {
        controller->m_displayLink
            = CADisplayLink::displayLinkWithTargetSelector(std::static_pointer_cast<NSObject>(controller),
                [weak = Weak<KESTCockpitViewController>(controller)](const Ref<CADisplayLink>&) {
                    if (auto self = weak.lock())
                        self->update();
                });
        controller->m_displayLink->addToRunLoopForMode(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);
    }
    return controller;
}

double KESTCockpitViewController::eyeAltitudeForAltitude(double feet)
{
    if (feet < 2500)
        return 762;
    return static_cast<float>((feet + 20000) * static_cast<double>(0.3048f));
}

CATransform3D KESTCockpitViewController::perspectiveTransform(CGSize mapSize)
{
    // The map's far half leans away from the eye and its near half towards it. The eye stands
    // at the distance d that puts the far edge (y = -h, h the half height) at y = -rise * h on
    // the screen: h cos(tilt) / (1 + h sin(tilt) / d) = rise * h. From there the far edge is
    // wider than the screen (the map is twice its width), and the near edge, below the screen's
    // bottom, stays in front of the eye (h sin(tilt) < d).
    CATransform3D tilt = CATransform3DMakeRotation(static_cast<CGFloat>(kTilt), 1, 0, 0);
    const double half = mapSize.height / 2;
    if (!(half > 0))
        return tilt;
    const double distance = half * std::sin(kTilt) / (std::cos(kTilt) / kHorizonRise - 1);
    CATransform3D perspective = CATransform3DIdentity;
    perspective.m34 = static_cast<CGFloat>(-1 / distance);
    return CATransform3DConcat(tilt, perspective);
}

void KESTCockpitViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    view()->setClipsToBounds(true);
    view()->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(168 / 255.0f, 200 / 255.0f, 230 / 255.0f, 1));
    if (m_mapView) {
        m_mapView->setBackgroundColor(UIColor::purpleColor());
        m_mapView->setRotateEnabled(false);
        m_mapView->setPitchEnabled(false);
        m_mapView->setMapType(MKMapTypeSatellite);
        auto layer = m_mapView->layer();
        layer->setAnchorPoint(CGPointMake(0.5, 0.5));
        layer->setShouldRasterize(false);
        layer->setRasterizationScale(UIScreen::mainScreen()->scale());
        placeMap();
    }
    update();
}

void KESTCockpitViewController::viewDidLayoutSubviews()
{
    UIViewController::viewDidLayoutSubviews();
    if (m_mapView && isViewLoaded() && view()->window()) {
        placeMap();
        update();
    }
}

void KESTCockpitViewController::placeMap()
{
    // Twice the view's width and height about its middle, so that the tilted map reaches past
    // the view's sides and bottom. The view may take its size after it appears (pushed in a
    // popover) and takes a new one when the interface turns, so the map is placed again then;
    // the map no longer resizes with the view. Bounds and centre, not the frame, since the
    // map's layer carries the tilt.
    CGRect bounds = view()->bounds();
    m_mapView->setAutoresizingMask(UIViewAutoresizingNone);
    m_mapView->setBounds(CGRectMake(0, 0, bounds.size.width * 2, bounds.size.height * 2));
    m_mapView->setCenter(CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds)));
}

void KESTCockpitViewController::viewWillDisappear(bool animated)
{
    UIViewController::viewWillDisappear(animated);
    if (m_displayLink) {
        m_displayLink->invalidate();
        m_displayLink = nullptr;
    }
}

void KESTCockpitViewController::update()
{
    KESTLiveDataManager::sharedInstance()->cacheDeviceUTCTimestamp();
    if (!m_plane || !m_mapView)
        return;
    double eyeAltitude = eyeAltitudeForAltitude(m_plane->altitude());
    KESTLocation position = m_plane->estimateCoordWithClamping(false);
    CLLocationCoordinate2D coordinate { position.latitude, position.longitude };
    auto camera = MKMapCamera::cameraLookingAtCenterCoordinate(coordinate, coordinate, eyeAltitude);
    camera->setHeading(m_plane->heading());
    m_mapView->setCamera(camera);
    m_mapView->layer()->setTransform(perspectiveTransform(m_mapView->bounds().size));
}
