/*
 * Converts between coordinates and map points with the spherical Mercator formulas and does rect
 * arithmetic on that plane. Rects may reach past the world's edges, so an area across the 180th
 * meridian stays in one piece until MKMapRectRemainder takes out the part outside. An infinite
 * origin marks the null rect, and the set operations test for it before they calculate, because
 * infinities would spread into their results.
 */
#include "mapkit/MKGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr double kEarthRadius = 6378137.0; // WGS84 equatorial radius, the projection's sphere
constexpr double kMetersPerDegree = 2 * M_PI * kEarthRadius / 360.0;

double latitudeForY(double y)
{
    // Inverse of the projection: n runs from pi at the top edge through 0 at the equator to -pi at
    // the bottom, so y = 0 gives atan(sinh(pi)), about 85.05 degrees.
    double n = M_PI * (1 - 2 * y / kMKMapWorldSide);
    return std::atan(std::sinh(n)) / kCLRadiansPerDegree;
}

} // namespace

// Infinity equals itself, so two null rects compare equal, which a NaN origin would not allow.
const MKMapRect MKMapRectNull { { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity() },
    { 0, 0 } };

bool MKMapPointEqualToPoint(MKMapPoint a, MKMapPoint b)
{
    return a.x == b.x && a.y == b.y;
}
bool MKMapSizeEqualToSize(MKMapSize a, MKMapSize b)
{
    return a.width == b.width && a.height == b.height;
}
bool MKMapRectEqualToRect(MKMapRect a, MKMapRect b)
{
    return MKMapPointEqualToPoint(a.origin, b.origin) && MKMapSizeEqualToSize(a.size, b.size);
}

bool MKMapRectIsNull(MKMapRect r)
{
    return std::isinf(r.origin.x) || std::isinf(r.origin.y);
}
bool MKMapRectIsEmpty(MKMapRect r)
{
    return MKMapRectIsNull(r) || r.size.width <= 0 || r.size.height <= 0;
}

MKMapPoint MKMapPointForCoordinate(CLLocationCoordinate2D c)
{
    double longitude = c.longitude;
    // Exactly 180 is left alone and maps to the east edge of the world, while 190 wraps to -170.
    if (longitude < -180 || longitude > 180)
        longitude = std::remainder(longitude, 360.0);
    double x = (longitude + 180.0) / 360.0 * kMKMapWorldSide;
    // At a pole the logarithm below would be infinite; the small margin keeps it finite, and the
    // last clamp then holds y at the world's edge.
    double latitude = std::clamp(c.latitude, -89.999999, 89.999999);
    double s = std::sin(latitude * kCLRadiansPerDegree);
    double y = (0.5 - std::log((1 + s) / (1 - s)) / (4 * M_PI)) * kMKMapWorldSide;
    return { x, std::clamp(y, 0.0, kMKMapWorldSide) };
}

CLLocationCoordinate2D MKCoordinateForMapPoint(MKMapPoint p)
{
    return { latitudeForY(p.y), p.x / kMKMapWorldSide * 360.0 - 180.0 };
}

bool MKMapRectContainsPoint(MKMapRect r, MKMapPoint p)
{
    if (MKMapRectIsNull(r))
        return false;
    // A rect without width or height contains no point, since its min and max edges coincide.
    return p.x >= MKMapRectGetMinX(r) && p.x < MKMapRectGetMaxX(r) && p.y >= MKMapRectGetMinY(r)
        && p.y < MKMapRectGetMaxY(r);
}

bool MKMapRectContainsRect(MKMapRect outer, MKMapRect inner)
{
    if (MKMapRectIsNull(outer) || MKMapRectIsNull(inner))
        return false;
    // Edges may coincide here, so a rect contains itself.
    return MKMapRectGetMinX(inner) >= MKMapRectGetMinX(outer) && MKMapRectGetMaxX(inner) <= MKMapRectGetMaxX(outer)
        && MKMapRectGetMinY(inner) >= MKMapRectGetMinY(outer) && MKMapRectGetMaxY(inner) <= MKMapRectGetMaxY(outer);
}

bool MKMapRectIntersectsRect(MKMapRect a, MKMapRect b)
{
    if (MKMapRectIsNull(a) || MKMapRectIsNull(b))
        return false;
    return MKMapRectGetMinX(a) < MKMapRectGetMaxX(b) && MKMapRectGetMinX(b) < MKMapRectGetMaxX(a)
        && MKMapRectGetMinY(a) < MKMapRectGetMaxY(b) && MKMapRectGetMinY(b) < MKMapRectGetMaxY(a);
}

MKMapRect MKMapRectIntersection(MKMapRect a, MKMapRect b)
{
    if (MKMapRectIsNull(a) || MKMapRectIsNull(b))
        return MKMapRectNull;
    double minX = std::max(MKMapRectGetMinX(a), MKMapRectGetMinX(b));
    double minY = std::max(MKMapRectGetMinY(a), MKMapRectGetMinY(b));
    double maxX = std::min(MKMapRectGetMaxX(a), MKMapRectGetMaxX(b));
    double maxY = std::min(MKMapRectGetMaxY(a), MKMapRectGetMaxY(b));
    // Rects that only touch pass this test and give a rect of zero width or height at the shared
    // edge, not null.
    if (maxX < minX || maxY < minY)
        return MKMapRectNull;
    return MKMapRectMake(minX, minY, maxX - minX, maxY - minY);
}

MKMapRect MKMapRectUnion(MKMapRect a, MKMapRect b)
{
    // Null adds nothing, but an empty rect that has a position does widen the union;
    // showAnnotationsAnimated collects its points that way.
    if (MKMapRectIsNull(a))
        return b;
    if (MKMapRectIsNull(b))
        return a;
    double minX = std::min(MKMapRectGetMinX(a), MKMapRectGetMinX(b));
    double minY = std::min(MKMapRectGetMinY(a), MKMapRectGetMinY(b));
    double maxX = std::max(MKMapRectGetMaxX(a), MKMapRectGetMaxX(b));
    double maxY = std::max(MKMapRectGetMaxY(a), MKMapRectGetMaxY(b));
    return MKMapRectMake(minX, minY, maxX - minX, maxY - minY);
}

MKMapRect MKMapRectInset(MKMapRect r, double dx, double dy)
{
    if (MKMapRectIsNull(r))
        return r;
    // Negative insets grow the rect. A width of 10 inset by 5 leaves 0, which is still a rect;
    // inset by 6 it would be -2 and the result is null.
    MKMapRect result = MKMapRectMake(r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy);
    if (result.size.width < 0 || result.size.height < 0)
        return MKMapRectNull;
    return result;
}

MKMapRect MKMapRectOffset(MKMapRect r, double dx, double dy)
{
    if (MKMapRectIsNull(r))
        return r;
    return MKMapRectMake(r.origin.x + dx, r.origin.y + dy, r.size.width, r.size.height);
}

// Cuts a strip off one edge into slice and leaves the rest in remainder; either pointer may be
// null. Edge 0 is min x, 1 min y, 2 max x and any other value max y. A null rect gives two null
// parts.
void MKMapRectDivide(MKMapRect r, MKMapRect* slice, MKMapRect* remainder, double amount, int edge)
{
    MKMapRect s = MKMapRectNull, rest = MKMapRectNull;
    if (!MKMapRectIsNull(r)) {
        amount = std::max(0.0, amount);
        bool horizontal = edge == 0 || edge == 2; // min x, max x
        double length = horizontal ? r.size.width : r.size.height;
        // Held to the rect's length so that the rest cannot go negative: 15 cut from a width of 10
        // gives a slice of 10 and an empty rest.
        amount = std::min(amount, length);
        s = r;
        rest = r;
        switch (edge) {
        case 0:
            s.size.width = amount;
            rest.origin.x += amount;
            rest.size.width -= amount;
            break;
        case 1:
            s.size.height = amount;
            rest.origin.y += amount;
            rest.size.height -= amount;
            break;
        case 2:
            // On the max side the slice moves to the far edge, while the rest keeps its origin and
            // only shrinks.
            s.origin.x = MKMapRectGetMaxX(r) - amount;
            s.size.width = amount;
            rest.size.width -= amount;
            break;
        default:
            s.origin.y = MKMapRectGetMaxY(r) - amount;
            s.size.height = amount;
            rest.size.height -= amount;
            break;
        }
    }
    if (slice)
        *slice = s;
    if (remainder)
        *remainder = rest;
}

bool MKMapRectSpans180thMeridian(MKMapRect r)
{
    if (MKMapRectIsNull(r) || r.size.width <= 0)
        return false;
    return MKMapRectGetMaxX(r) > kMKMapWorldSide || MKMapRectGetMinX(r) < 0;
}

MKMapRect MKMapRectRemainder(MKMapRect r)
{
    if (!MKMapRectSpans180thMeridian(r))
        return MKMapRectNull;
    // The east side is tested first, so a rect past both edges gives its eastern part. With a
    // world side of 360 for short, a rect from 350 to 370 meets the strip from 360 to 720 in 360
    // to 370, which moves to 0 to 10.
    if (MKMapRectGetMaxX(r) > kMKMapWorldSide) {
        auto east
            = MKMapRectIntersection(r, MKMapRectMake(kMKMapWorldSide, r.origin.y, kMKMapWorldSide, r.size.height));
        return MKMapRectOffset(east, -kMKMapWorldSide, 0);
    }
    auto west = MKMapRectIntersection(r, MKMapRectMake(-kMKMapWorldSide, r.origin.y, kMKMapWorldSide, r.size.height));
    return MKMapRectOffset(west, kMKMapWorldSide, 0);
}

MKCoordinateRegion MKCoordinateRegionForMapRect(MKMapRect r)
{
    if (MKMapRectIsNull(r))
        return { kCLLocationCoordinate2DInvalid, { 0, 0 } };
    double north = latitudeForY(MKMapRectGetMinY(r));
    double south = latitudeForY(MKMapRectGetMaxY(r));
    // The centre latitude comes from the middle y, not from the mean of north and south: the
    // projection stretches towards the poles, so the two differ away from the equator.
    auto center = MKCoordinateForMapPoint({ MKMapRectGetMidX(r), MKMapRectGetMidY(r) });
    return { center, { north - south, r.size.width / kMKMapWorldSide * 360.0 } };
}

MKMapRect MKMapRectForCoordinateRegion(MKCoordinateRegion region)
{
    double halfLat = region.span.latitudeDelta / 2, halfLon = region.span.longitudeDelta / 2;
    double west = region.center.longitude - halfLon;
    // The longitude of both corners is a filler, as only their y is used.
    auto topLeft = MKMapPointForCoordinate({ region.center.latitude + halfLat, -180 });
    auto bottomRight = MKMapPointForCoordinate({ region.center.latitude - halfLat, -180 });
    // Longitudes map linearly; keep a region that crosses the 180th meridian in one piece.
    double x = (west + 180.0) / 360.0 * kMKMapWorldSide;
    // Taken from the span, not from two projected corners: in a region from 170 to 190 the east
    // corner would wrap to -170 and the width would turn negative.
    double width = region.span.longitudeDelta / 360.0 * kMKMapWorldSide;
    return MKMapRectMake(x, topLeft.y, width, bottomRight.y - topLeft.y);
}

MKCoordinateRegion MKCoordinateRegionMakeWithDistance(
    CLLocationCoordinate2D center, CLLocationDistance latitudinalMeters, CLLocationDistance longitudinalMeters)
{
    // A degree of latitude is about 111.3 km on this sphere. A degree of longitude shrinks with
    // the cosine, so at 60 degrees the same distance needs twice the delta; next to a pole the
    // full circle is used.
    double latitudeDelta = latitudinalMeters / kMetersPerDegree;
    double cosine = std::cos(center.latitude * kCLRadiansPerDegree);
    double longitudeDelta = cosine > 1e-9 ? longitudinalMeters / (kMetersPerDegree * cosine) : 360.0;
    return { center, { latitudeDelta, std::min(longitudeDelta, 360.0) } };
}

double MKMapPointsPerMeterAtLatitude(CLLocationDegrees latitude)
{
    // The projection stretches lengths by 1 / cosine: about 6.7 map points per metre at the
    // equator and twice that at 60 degrees. The clamp keeps the cosine above zero.
    double cosine = std::cos(std::clamp(latitude, -89.999999, 89.999999) * kCLRadiansPerDegree);
    return kMKMapWorldSide / (2 * M_PI * kEarthRadius * cosine);
}

CLLocationDistance MKMetersPerMapPointAtLatitude(CLLocationDegrees latitude)
{
    return 1.0 / MKMapPointsPerMeterAtLatitude(latitude);
}

CLLocationDistance MKMetersBetweenMapPoints(MKMapPoint a, MKMapPoint b)
{
    auto from = MKCoordinateForMapPoint(a), to = MKCoordinateForMapPoint(b);
    from.longitude = std::remainder(from.longitude, 360.0);
    to.longitude = std::remainder(to.longitude, 360.0);
    return CLDistanceBetweenCoordinates(from, to);
}

double MKRoadWidthAtZoomScale(MKZoomScale zoomScale)
{
    // Written as a negation so that NaN gives 0 too.
    if (!(zoomScale > 0))
        return 0;
    // Roads widen on screen as the map zooms in: about 1 point at world scale, 8 at street level.
    double level = 20.0 + std::log2(zoomScale);
    // Scale 1 is level 20 and gives 8 screen points; level 6 gives 1, and lower levels stay there.
    // The division below turns screen points into map points.
    double screenWidth = std::clamp(level / 2.0 - 2.0, 1.0, 10.0);
    return screenWidth / zoomScale;
}

std::string MKStringFromMapPoint(MKMapPoint p)
{
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "{%.1f, %.1f}", p.x, p.y);
    return buffer;
}

std::string MKStringFromMapSize(MKMapSize s)
{
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "{%.1f, %.1f}", s.width, s.height);
    return buffer;
}

std::string MKStringFromMapRect(MKMapRect r)
{
    return "{" + MKStringFromMapPoint(r.origin) + ", " + MKStringFromMapSize(r.size) + "}";
}
