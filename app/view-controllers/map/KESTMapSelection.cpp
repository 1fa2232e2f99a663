/*
 * Tells whether the selected marker is a plane, and takes its flight path off the map.
 */
#include "app/view-controllers/map/KESTMapSelection.h"

#include "app/core/KESTPlane.h"
#include "mapkit/MKMapView.h"
#include "mapkit/MKOverlay.h"

Ref<KESTPlane> KESTMapSelection::selectedPlane() const
{
    return std::dynamic_pointer_cast<KESTPlane>(m_selectedMarker);
}

void KESTMapSelection::destroyActiveFlightPath(const Ref<MKMapView>& map)
{
    if (!m_activeFlightPath)
        return;
    // Without a map the path is still forgotten below, so a second call does nothing.
    if (map)
        map->removeOverlay(m_activeFlightPath);
    m_activeFlightPath = nullptr;
}

void KESTMapSelection::deselect(const Ref<MKMapView>& map)
{
    destroyActiveFlightPath(map);
    m_selectedMarker = nullptr;
}
