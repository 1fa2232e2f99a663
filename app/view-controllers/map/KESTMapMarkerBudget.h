#pragma once

#include "app/core/KESTAnnotation.h"
#include "mapkit/MKGeometry.h"

#include <cstdint>
#include <vector>

// The map's marker budget: how many markers the shown map may hold, spread over a grid of the
// visible area so that a crowded part of the map does not take them all, with the numbers the
// debugging settings change. And whether the map is within the zoom threshold at which markers
// carry labels and move between polls: zoomed in past level 4, or with few planes in view.
//
// Main thread only, except the static computations (any thread), which work over snapshots.
class KESTMapMarkerBudget {
public:
    // The grid of the marker budget: the candidates cut into the cells of the visible rect.
    struct Grid {
        // The markers of one cell: those on the shown map and those not.
        struct Cell {
            std::vector<Ref<KESTAnnotation>> shown;
            std::vector<Ref<KESTAnnotation>> hidden;
        };
        // How many candidates in the cells are on the shown map (hidden airports not counted).
        int32_t totalVisible { 0 };
        // Every candidate, in the order given.
        std::vector<Ref<KESTAnnotation>> annotations;
        // Airports on the shown map that must come off (airports hidden).
        std::vector<Ref<KESTAnnotation>> invalidAnnotations;
        // One entry per cell, in row order.
        std::vector<Cell> cells;
    };
    // The lists one budget pass computes: markers to take off and to put on the shown map.
    struct Result {
        std::vector<Ref<KESTAnnotation>> toRemove;
        std::vector<Ref<KESTAnnotation>> toAdd;
    };
    // The budget over a snapshot: candidates in the visible rect, the markers now shown, and the
    // settings and numbers in force.
    struct Input {
        std::vector<Ref<KESTAnnotation>> candidates;
        std::vector<Ref<KESTAnnotation>> shown;
        MKMapRect visible {};
        float zoom { 0 };
        bool showAirports { true };
        uint32_t columns { 6 };
        uint32_t rows { 6 };
        uint32_t budget { 250 };
        uint32_t overflow { 5 };
        Ref<KESTAnnotation> selected;
    };

    KESTMapMarkerBudget() = default;
    KESTMapMarkerBudget(const KESTMapMarkerBudget&) = delete;
    KESTMapMarkerBudget& operator=(const KESTMapMarkerBudget&) = delete;

    // `showAirports` is the setting at the time the caller took its snapshot. Any thread.
    static Grid gridAnnotationsInRectIntoColumnsAndRowsWithThresholdAtZoomLevel(
        const std::vector<Ref<KESTAnnotation>>& candidates, MKMapRect rect, uint32_t columns, uint32_t rows,
        uint32_t threshold, float zoomLevel, bool showAirports);
    // Any thread.
    static Result computeMarkerBudget(const Input& input);

    // An input with this budget's numbers, for the caller to fill with its snapshot.
    Input input() const;

    // How many markers the shown map may hold, how far above its share a cell may go before it
    // loses markers, and the grid's rows and columns.
    uint32_t maximumAnnotationThreshold() const { return m_maximumAnnotationThreshold; }
    void setMaximumAnnotationThreshold(uint32_t value) { m_maximumAnnotationThreshold = value; }
    uint32_t gridOverflowThreshold() const { return m_gridOverflowThreshold; }
    void setGridOverflowThreshold(uint32_t value) { m_gridOverflowThreshold = value; }
    uint32_t gridRowCount() const { return m_gridRowCount; }
    void setGridRowCount(uint32_t value) { m_gridRowCount = value; }
    uint32_t gridColumnCount() const { return m_gridColumnCount; }
    void setGridColumnCount(uint32_t value) { m_gridColumnCount = value; }

    bool withinZoomThreshold() const { return m_withinZoomThreshold; }
    // Judges the threshold again with `planesInView` planes in view at `zoomLevel`; answers
    // whether that changed it.
    bool updateZoomThreshold(uint32_t planesInView, float zoomLevel);

private:
    uint32_t m_maximumAnnotationThreshold { 250 };
    uint32_t m_gridOverflowThreshold { 5 };
    uint32_t m_gridRowCount { 6 };
    uint32_t m_gridColumnCount { 6 };
    bool m_withinZoomThreshold { false };
};
