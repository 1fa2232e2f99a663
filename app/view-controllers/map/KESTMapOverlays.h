#pragma once

#include "foundation/NSObject.h"

class MKMapView;
class MKOverlay;
class MKOverlayRenderer;

// The overlays on the map screen's map and what draws each: the selected plane's flight path, the
// volcanic-ash areas and the active charts' tiles. The map holds them; each kind is told apart by
// its class, so that replacing one kind leaves the others as they are.
//
// Main thread only.
class KESTMapOverlays {
public:
    explicit KESTMapOverlays(Ref<MKMapView> map)
        : m_map(std::move(map))
    {
    }

    // Takes `old` off the map and puts on a flight path made from the live feed's current path,
    // which it answers.
    Ref<MKOverlay> replaceFlightPath(const Ref<MKOverlay>& old);
    // Replaces the ash areas on the map by the volcanic-ash manager's.
    void showAshAreas();
    // Replaces the charts' tiles on the map by those of the active charts, the first active chart
    // on top (tiles already drawn so stay as they are); answers whether any chart is drawn.
    bool showActiveCharts();

    // The renderer of an overlay of these kinds; none for any other.
    static Ref<MKOverlayRenderer> rendererFor(const Ref<MKOverlay>& overlay);

private:
    Ref<MKMapView> m_map;
};
