/*
 * Wraps the plane services installed before and stands in their place. Clock readings and
 * flight-path fetches are forwarded to the wrapped services, while marker families and images come
 * from the marker manager. The bearing is one value for the whole process, so it can be set before
 * an instance is installed.
 */
#include "app/view-controllers/map/KESTMapPlaneServices.h"

#include "app/core/KESTPlaneMarkerManager.h"
#include "graphics/UIImage.h"

namespace {

std::atomic<double> s_mapBearing { 0 };

} // namespace

// Null is replaced by a plain base object, so the forwarding methods below can call `m_previous`
// without a check.
KESTMapPlaneServices::KESTMapPlaneServices(std::shared_ptr<KESTPlaneServices> previous)
    : m_previous(previous ? std::move(previous) : std::make_shared<KESTPlaneServices>())
{
}

void KESTMapPlaneServices::installOverCurrent()
{
    auto current = KESTPlaneServices::shared();
    // Without this check, a second call would wrap the map's services in themselves, adding one
    // more layer to each forwarded call.
    if (std::dynamic_pointer_cast<KESTMapPlaneServices>(current))
        return;
    KESTPlaneServices::install(std::make_shared<KESTMapPlaneServices>(current));
}

void KESTMapPlaneServices::setMapBearing(double bearing)
{
    s_mapBearing = bearing;
}

double KESTMapPlaneServices::deviceUTCTime() const
{
    return m_previous->deviceUTCTime();
}
double KESTMapPlaneServices::serverTime() const
{
    return m_previous->serverTime();
}
double KESTMapPlaneServices::serviceUTCTime() const
{
    return m_previous->serviceUTCTime();
}
double KESTMapPlaneServices::mapBearing() const
{
    return s_mapBearing;
}

void KESTMapPlaneServices::performFlightPathFetch(const std::string& adshex, const Value& timestamp)
{
    m_previous->performFlightPathFetch(adshex, timestamp);
}

std::optional<std::string> KESTMapPlaneServices::fullLookupFamily(const std::string& typeDesignator) const
{
    return KESTPlaneMarkerManager::sharedInstance()->fullLookupFamily(typeDesignator);
}

std::optional<std::string> KESTMapPlaneServices::partialLookupFamily(const std::string& prefix) const
{
    return KESTPlaneMarkerManager::sharedInstance()->partialLookupFamily(prefix);
}

Ref<UIImage> KESTMapPlaneServices::rotatedImageNamed(
    const std::string& family, int32_t rotation, const std::optional<std::string>& colour) const
{
    return KESTPlaneMarkerManager::sharedInstance()->rotatedImageNamedRotationColour(family, rotation, colour);
}
