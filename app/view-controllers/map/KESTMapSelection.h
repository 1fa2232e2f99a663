#pragma once

#include "app/core/KESTAnnotation.h"
#include "foundation/NSObject.h"

class KESTPlane;
class MKMapView;
class MKOverlay;

// The map screen's selection: the marker selected on the map (by the user, a search or another
// screen), and the flight path drawn on the map for it while it is a plane.
//
// Main thread only.
class KESTMapSelection {
public:
    KESTMapSelection() = default;
    KESTMapSelection(const KESTMapSelection&) = delete;
    KESTMapSelection& operator=(const KESTMapSelection&) = delete;

    const Ref<KESTAnnotation>& selectedMarker() const { return m_selectedMarker; }
    void setSelectedMarker(Ref<KESTAnnotation> marker) { m_selectedMarker = std::move(marker); }
    // The selected marker's plane; none while nothing or an airport is selected.
    Ref<KESTPlane> selectedPlane() const;

    const Ref<MKOverlay>& activeFlightPath() const { return m_activeFlightPath; }
    void setActiveFlightPath(Ref<MKOverlay> overlay) { m_activeFlightPath = std::move(overlay); }
    // Takes the flight path off `map` (when there is a map) and forgets it.
    void destroyActiveFlightPath(const Ref<MKMapView>& map);
    // Nothing is selected any longer, and the flight path goes from `map`.
    void deselect(const Ref<MKMapView>& map);

private:
    Ref<KESTAnnotation> m_selectedMarker;
    Ref<MKOverlay> m_activeFlightPath;
};
