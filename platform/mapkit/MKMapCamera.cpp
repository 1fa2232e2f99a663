/*
 * Keeps a camera's heading and pitch in range and can derive both from an eye position. The
 * setters also accept negative, oversized and non-finite values, so the factory hands them its raw
 * angles.
 */
#include "mapkit/MKMapCamera.h"

#include "mapkit/MKOverlayView.h"
#include "mapkit/MKUserLocation.h"

#include <algorithm>
#include <cmath>

namespace {

double normalizedHeading(double heading)
{
    if (!std::isfinite(heading))
        return 0;
    // fmod keeps the sign: 450 becomes 90, but -90 stays -90 and needs a full turn added to become
    // 270.
    heading = std::fmod(heading, 360.0);
    return heading < 0 ? heading + 360.0 : heading;
}

} // namespace

void MKMapCamera::setHeading(CLLocationDirection heading)
{
    m_heading = normalizedHeading(heading);
}

void MKMapCamera::setPitch(double pitch)
{
    m_pitch = std::isfinite(pitch) ? std::clamp(pitch, 0.0, 90.0) : 0;
}

Ref<MKMapCamera> MKMapCamera::cameraLookingAtCenterCoordinate(
    CLLocationCoordinate2D center, CLLocationCoordinate2D eye, CLLocationDistance eyeAltitude)
{
    auto camera = MKMapCamera::camera();
    camera->setCenterCoordinate(center);
    camera->setAltitude(eyeAltitude);
    // Initial bearing from the eye to the centre, and the ground distance between them.
    double lat1 = eye.latitude * kCLRadiansPerDegree, lat2 = center.latitude * kCLRadiansPerDegree;
    double dLon = (center.longitude - eye.longitude) * kCLRadiansPerDegree;
    double y = std::sin(dLon) * std::cos(lat2);
    double x = std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dLon);
    auto from = CLLocation::initWithLatitudeLongitude(eye.latitude, eye.longitude);
    auto to = CLLocation::initWithLatitudeLongitude(center.latitude, center.longitude);
    double ground = from->distanceFromLocation(to);
    // From straight above there is no bearing, so heading and pitch keep their initial 0.
    if (ground > 0.01) {
        camera->setHeading(std::atan2(y, x) * 180.0 / M_PI);
        // An eye 1000 m away and 1000 m up gives atan(1), a tilt of 45 degrees.
        camera->setPitch(eyeAltitude > 0 ? std::atan(ground / eyeAltitude) * 180.0 / M_PI : 90.0);
    }
    return camera;
}

VX_REGISTER_CLASS(MKMapCamera);
