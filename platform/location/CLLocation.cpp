/*
 * Holds position fixes and measures the distance between them in metres on the WGS 84 ellipsoid.
 * distanceFromLocation hands both coordinates to CLDistanceBetweenCoordinates, which checks them,
 * iterates Vincenty's inverse formula and falls back to a sphere when that does not settle. A
 * result of -1 means there is no distance. The init functions share one constructor and pass -1
 * for a course or speed they are not given.
 */
#include "location/CLLocation.h"
#include "foundation/Value.h"

#include "foundation/NSDate.h"

#include <cmath>
#include <cstdio>
#include <limits>

// The latitude of -180 is what makes this fail CLLocationCoordinate2DIsValid; a longitude of -180
// alone would pass.
const CLLocationCoordinate2D kCLLocationCoordinate2DInvalid { -180.0, -180.0 };

bool CLLocationCoordinate2DIsValid(CLLocationCoordinate2D c)
{
    // The limits are inclusive, and NaN is rejected because it fails each comparison.
    return c.latitude >= -90.0 && c.latitude <= 90.0 && c.longitude >= -180.0 && c.longitude <= 180.0;
}

namespace {

constexpr double kSemiMajor = 6378137.0;
constexpr double kFlattening = 1.0 / 298.257223563;
constexpr double kSemiMinor = kSemiMajor * (1.0 - kFlattening);
// Only the spherical fallback uses this radius; the main formula uses the two axes.
constexpr double kMeanRadius = 6371008.8;

double haversine(CLLocationCoordinate2D a, CLLocationCoordinate2D b)
{
    double phi1 = a.latitude * kCLRadiansPerDegree, phi2 = b.latitude * kCLRadiansPerDegree;
    double dPhi = phi2 - phi1, dLambda = (b.longitude - a.longitude) * kCLRadiansPerDegree;
    double h = std::sin(dPhi / 2) * std::sin(dPhi / 2)
        + std::cos(phi1) * std::cos(phi2) * std::sin(dLambda / 2) * std::sin(dLambda / 2);
    // Rounding can push the root just above 1, where std::asin would return NaN, so it is capped.
    return 2 * kMeanRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

} // namespace

CLLocationDistance CLDistanceBetweenCoordinates(CLLocationCoordinate2D from, CLLocationCoordinate2D to)
{
    if (!CLLocationCoordinate2DIsValid(from) || !CLLocationCoordinate2DIsValid(to))
        return -1;
    if (from.latitude == to.latitude && from.longitude == to.longitude)
        return 0;
    const double f = kFlattening, a = kSemiMajor, b = kSemiMinor;
    // The difference is not wrapped at the date line. From 179 to -179 it is -358 degrees, which
    // works like 2 because the angle enters the distance only through sines and cosines.
    double L = (to.longitude - from.longitude) * kCLRadiansPerDegree;
    // U1 and U2 are reduced latitudes, which map the ellipsoid's points onto a sphere where the
    // iteration can use spherical trigonometry.
    double U1 = std::atan((1 - f) * std::tan(from.latitude * kCLRadiansPerDegree));
    double U2 = std::atan((1 - f) * std::tan(to.latitude * kCLRadiansPerDegree));
    double sinU1 = std::sin(U1), cosU1 = std::cos(U1), sinU2 = std::sin(U2), cosU2 = std::cos(U2);
    double lambda = L;
    double sinSigma = 0, cosSigma = 0, sigma = 0, cosSqAlpha = 0, cos2SigmaM = 0;
    bool converged = false;
    for (int i = 0; i < 200; ++i) {
        double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
        double t1 = cosU2 * sinLambda, t2 = cosU1 * sinU2 - sinU1 * cosU2 * cosLambda;
        sinSigma = std::sqrt(t1 * t1 + t2 * t2);
        if (sinSigma == 0)
            return 0; // coincident points
        cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
        sigma = std::atan2(sinSigma, cosSigma);
        // sinSigma cannot be zero here, as that case has already returned.
        double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
        cosSqAlpha = 1 - sinAlpha * sinAlpha;
        // Along the equator sinAlpha is 1 or -1 and cosSqAlpha is 0, so the division is skipped
        // and the term set to 0.
        cos2SigmaM = cosSqAlpha != 0 ? cosSigma - 2 * sinU1 * sinU2 / cosSqAlpha : 0; // equatorial line
        double C = f / 16 * cosSqAlpha * (4 + f * (4 - 3 * cosSqAlpha));
        double previous = lambda;
        lambda = L
            + (1 - C) * f * sinAlpha
                * (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
        // NaN would fail the tolerance test in each later round, so the loop ends early with
        // `converged` still false.
        if (!std::isfinite(lambda))
            break;
        // A change of 1e-12 radians is about 6 micrometres on the ground.
        if (std::fabs(lambda - previous) < 1e-12) {
            converged = true;
            break;
        }
    }
    // Points almost opposite each other on the globe may not settle in 200 rounds. The sphere
    // gives a less exact but usable distance for them.
    if (!converged)
        return haversine(from, to);
    // These series turn the angle sigma into metres, using values left by the last round. On the
    // equator uSq is 0, so A is 1, B is 0 and the result is b * sigma; one degree of longitude
    // gives about 111319.5 metres.
    double uSq = cosSqAlpha * (a * a - b * b) / (b * b);
    double A = 1 + uSq / 16384 * (4096 + uSq * (-768 + uSq * (320 - 175 * uSq)));
    double B = uSq / 1024 * (256 + uSq * (-128 + uSq * (74 - 47 * uSq)));
    double deltaSigma = B * sinSigma
        * (cos2SigmaM
            + B / 4
                * (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)
                    - B / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) * (-3 + 4 * cos2SigmaM * cos2SigmaM)));
    return b * A * (sigma - deltaSigma);
}

// A null timestamp becomes the current time, so description can use m_timestamp without a check.
CLLocation::CLLocation(Passkey key, CLLocationCoordinate2D coordinate, CLLocationDistance altitude,
    CLLocationAccuracy horizontalAccuracy, CLLocationAccuracy verticalAccuracy, CLLocationDirection course,
    CLLocationSpeed speed, Ref<NSDate> timestamp)
    : NSObject(key)
    , m_coordinate(coordinate)
    , m_altitude(altitude)
    , m_horizontalAccuracy(horizontalAccuracy)
    , m_verticalAccuracy(verticalAccuracy)
    , m_course(course)
    , m_speed(speed)
    , m_timestamp(timestamp ? std::move(timestamp) : NSDate::date())
{
}

Ref<CLLocation> CLLocation::initWithLatitudeLongitude(CLLocationDegrees latitude, CLLocationDegrees longitude)
{
    // Altitude and horizontal accuracy are 0, but the vertical accuracy of -1 marks the altitude
    // as not measured.
    return make<CLLocation>(CLLocationCoordinate2DMake(latitude, longitude), 0.0, 0.0, -1.0, -1.0, -1.0, nullptr);
}

Ref<CLLocation> CLLocation::initWithCoordinate(CLLocationCoordinate2D coordinate, CLLocationDistance altitude,
    CLLocationAccuracy horizontalAccuracy, CLLocationAccuracy verticalAccuracy, Ref<NSDate> timestamp)
{
    return make<CLLocation>(
        coordinate, altitude, horizontalAccuracy, verticalAccuracy, -1.0, -1.0, std::move(timestamp));
}

Ref<CLLocation> CLLocation::initWithCoordinate(CLLocationCoordinate2D coordinate, CLLocationDistance altitude,
    CLLocationAccuracy horizontalAccuracy, CLLocationAccuracy verticalAccuracy, CLLocationDirection course,
    CLLocationSpeed speed, Ref<NSDate> timestamp)
{
    return make<CLLocation>(
        coordinate, altitude, horizontalAccuracy, verticalAccuracy, course, speed, std::move(timestamp));
}

CLLocationDistance CLLocation::distanceFromLocation(const Ref<CLLocation>& location) const
{
    // Invalid coordinates give the same -1, so a caller should test for a negative result before
    // using or comparing distances.
    if (!location)
        return -1;
    return CLDistanceBetweenCoordinates(m_coordinate, location->coordinate());
}

Value CLLocation::valueForKey(const std::string& key)
{
    if (key == "altitude")
        return m_altitude;
    if (key == "horizontalAccuracy")
        return m_horizontalAccuracy;
    if (key == "verticalAccuracy")
        return m_verticalAccuracy;
    if (key == "course")
        return m_course;
    if (key == "speed")
        return m_speed;
    if (key == "timestamp")
        return m_timestamp;
    // Keys not handled above, "coordinate" among them, are left to the base class.
    return NSObject::valueForKey(key);
}

std::string CLLocation::description() const
{
    char buffer[200];
    // Coordinates carry their sign, so latitude 52.5 prints as +52.50000000. Text too long for the
    // buffer is cut, while the timestamp is appended as a string and has no such limit.
    std::snprintf(buffer, sizeof buffer, "<%+.8f,%+.8f> +/- %.2fm (speed %.2f mps / course %.2f) @ ",
        m_coordinate.latitude, m_coordinate.longitude, m_horizontalAccuracy, m_speed, m_course);
    return buffer + m_timestamp->description();
}

VX_REGISTER_CLASS(CLLocation);
