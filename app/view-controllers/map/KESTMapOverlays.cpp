/*
 * Keeps three kinds of overlay on one map and makes the renderer each is drawn with. No list of
 * them is held here: the ash areas and chart tiles to replace are found among the map's own
 * overlays by a dynamic cast, while the flight path to remove is passed in by the caller. The new
 * contents are read from shared managers at each call.
 */
#include "app/view-controllers/map/KESTMapOverlays.h"

#include "app/core/KESTChartManager.h"
#include "app/core/KESTChartObject.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTVolcanoManager.h"
#include "app/overlays/KESTAppleMapsTileOverlay.h"
#include "app/overlays/KESTAppleMapsTileRenderer.h"
#include "app/overlays/KESTFlightPathOverlay.h"
#include "app/overlays/KESTFlightPathOverlayRenderer.h"
#include "graphics/UIColor.h"
#include "mapkit/MKMapView.h"
#include "mapkit/MKPolygon.h"
#include "mapkit/MKPolygonRenderer.h"

#include <vector>

Ref<MKOverlay> KESTMapOverlays::replaceFlightPath(const Ref<MKOverlay>& old)
{
    // A null `old` removes nothing. The caller has to keep the overlay answered below, as the next
    // replacement needs it.
    if (old)
        m_map->removeOverlay(old);
    auto [locations, altitudes] = KESTLiveDataManager::sharedInstance()->flightPathArray();
    auto overlay = KESTFlightPathOverlay::initWithLocationsAndAltitudes(std::move(locations), std::move(altitudes));
    m_map->addOverlay(overlay);
    return overlay;
}

void KESTMapOverlays::showAshAreas()
{
    // Gathered first and removed after the loop, so the map's list does not change while it is
    // walked.
    std::vector<Ref<MKOverlay>> polygons;
    for (const auto& overlay : m_map->overlays()) {
        if (std::dynamic_pointer_cast<MKPolygon>(overlay))
            polygons.push_back(overlay);
    }
    m_map->removeOverlays(polygons);
    for (const auto& polygon : KESTVolcanoManager::sharedInstance()->polyArray())
        m_map->addOverlay(polygon);
}

bool KESTMapOverlays::showActiveCharts()
{
    std::vector<Ref<MKOverlay>> old;
    for (const auto& overlay : m_map->overlays()) {
        if (std::dynamic_pointer_cast<KESTAppleMapsTileOverlay>(overlay))
            old.push_back(overlay);
    }
    // Walked from the last chart to the first, so the first active chart ends up on top.
    std::vector<Ref<MKOverlay>> active;
    const auto& charts = KESTChartManager::sharedInstance()->charts();
    // With charts A, B and C, of which A and C are active, this gathers C, then A.
    for (auto it = charts.rbegin(); it != charts.rend(); ++it) {
        if ((*it)->active() && (*it)->overlay())
            active.push_back((*it)->overlay());
    }
    // Drawn as they are already: left alone, so their tiles are not drawn again.
    if (old == active)
        return !active.empty();
    // Reached when the overlays or just their order differ, as the lists compare pointer by
    // pointer. With no active chart left, the old tiles still go and the answer is false.
    if (!old.empty())
        m_map->removeOverlays(old);
    if (!active.empty())
        m_map->addOverlays(active);
    return !active.empty();
}

Ref<MKOverlayRenderer> KESTMapOverlays::rendererFor(const Ref<MKOverlay>& overlay)
{
    if (auto path = std::dynamic_pointer_cast<KESTFlightPathOverlay>(overlay))
        return KESTFlightPathOverlayRenderer::initWithOverlay(path);
    if (auto tiles = std::dynamic_pointer_cast<KESTAppleMapsTileOverlay>(overlay))
        return KESTAppleMapsTileRenderer::initWithTileOverlay(tiles);
    if (auto polygon = std::dynamic_pointer_cast<MKPolygon>(overlay)) {
        auto renderer = MKPolygonRenderer::initWithPolygon(polygon);
        renderer->setFillColor(UIColor::grayColor()->colorWithAlphaComponent(0.5));
        renderer->setLineWidth(3.0);
        return renderer;
    }
    return nullptr;
}
