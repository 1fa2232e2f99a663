/*
 * Works out which markers the shown map should gain and lose when more of them compete than it may
 * hold. A caller takes the numbers in force from input(), fills in its snapshot and hands it to
 * computeMarkerBudget, which sorts the candidates into grid cells and, above the budget, measures
 * each cell against its share. That computation reads no member of the object, so it works from
 * the snapshot alone. The zoom threshold is judged apart from it and remembered between calls.
 */
#include "app/view-controllers/map/KESTMapMarkerBudget.h"

#include "app/core/KESTAirport.h"
#include "app/view-controllers/map/KESTMapViewControllerInternal.h"

#include <algorithm>
#include <cmath>

KESTMapMarkerBudget::Grid KESTMapMarkerBudget::gridAnnotationsInRectIntoColumnsAndRowsWithThresholdAtZoomLevel(
    const std::vector<Ref<KESTAnnotation>>& candidates, MKMapRect rect, uint32_t columns, uint32_t rows, uint32_t,
    float zoomLevel, bool showAirports)
{
    size_t cells = static_cast<size_t>(columns) * rows;
    std::vector<MKMapRect> cellRects;
    cellRects.reserve(cells);
    // With no columns or no rows there are no cells either: the guards avoid a division by zero
    // and each candidate then falls outside the grid.
    double cellWidth = columns ? rect.size.width / columns : 0;
    double cellHeight = rows ? rect.size.height / rows : 0;
    for (uint32_t row = 0; row < rows; ++row) {
        for (uint32_t column = 0; column < columns; ++column) {
            MKMapRect cell = MKMapRectMake(rect.origin.x, rect.origin.y, cellWidth, cellHeight);
            cellRects.push_back(MKMapRectOffset(cell, column * cellWidth, row * cellHeight));
        }
    }
    Grid grid;
    grid.cells.resize(cells);
    bool airportsHidden = !showAirports || zoomLevel <= 4.0f;

    for (const auto& candidate : candidates) {
        KESTMapPoint point = candidate->mapPoint();
        MKMapPoint mapPoint { point.x, point.y };
        // The cell count stands for "in no cell". The search stops at the first cell that contains
        // the point, so a marker is counted once even if rects share an edge.
        size_t index = cells;
        for (size_t i = 0; i < cells; ++i) {
            if (MKMapRectContainsPoint(cellRects[i], mapPoint)) {
                index = i;
                break;
            }
        }
        if (index == cells)
            continue;
        // Hidden airports are kept out of the cells, so they take no part of a cell's share; those
        // still on the map are listed apart to come off.
        if (airportsHidden && candidate->isKindOfClass(KESTAirport::classObject())) {
            if (candidate->addedAsAnnotation())
                grid.invalidAnnotations.push_back(candidate);
            continue;
        }
        if (candidate->addedAsAnnotation()) {
            grid.cells[index].shown.push_back(candidate);
            ++grid.totalVisible;
        } else {
            grid.cells[index].hidden.push_back(candidate);
        }
    }
    grid.annotations = candidates;
    return grid;
}

KESTMapMarkerBudget::Result KESTMapMarkerBudget::computeMarkerBudget(const Input& input)
{
    Grid grid = gridAnnotationsInRectIntoColumnsAndRowsWithThresholdAtZoomLevel(
        input.candidates, input.visible, input.columns, input.rows, input.budget, input.zoom, input.showAirports);

    Result result;
    KESTMapViewControllerInternal::AnnotationSet candidateSet = KESTMapViewControllerInternal::setOf(input.candidates);
    // A shown marker that is no longer a candidate comes off whether or not the budget is
    // exceeded.
    for (const auto& marker : input.shown) {
        if (!candidateSet.count(marker.get()))
            result.toRemove.push_back(marker);
    }
    result.toRemove.insert(result.toRemove.end(), grid.invalidAnnotations.begin(), grid.invalidAnnotations.end());

    uint32_t n = static_cast<uint32_t>(input.candidates.size());
    uint32_t budget = input.budget;
    if (n > budget) {
        int32_t remaining = static_cast<int32_t>(budget) - grid.totalVisible;
        for (const auto& cell : grid.cells) {
            if (remaining == 0)
                continue;
            int32_t s = static_cast<int32_t>(cell.shown.size());
            int32_t h = static_cast<int32_t>(cell.hidden.size());
            // A cell's share follows its part of the candidates, rounded up. With 1000 candidates,
            // a budget of 250 and 125 markers in the cell, the share is 31.25, so 32; with 20
            // shown, slots is 12.
            int32_t fairShare = static_cast<int32_t>(std::ceil(static_cast<double>(s + h) / n * budget));
            int32_t slots = fairShare - s;
            if (slots >= 1) {
                int32_t appended = 0;
                for (const auto& marker : cell.hidden) {
                    marker->updateLocationLazily();
                    result.toAdd.push_back(marker);
                    if (++appended > slots)
                        break;
                }
            } else if (slots < -static_cast<int32_t>(input.overflow)) {
                int32_t appended = 0;
                for (const auto& marker : cell.shown) {
                    result.toRemove.push_back(marker);
                    if (++appended > -slots)
                        break;
                }
                remaining += appended;
            }
        }
    } else {
        bool airportsHidden = !input.showAirports || input.zoom <= 4.0f;
        // Within the budget the grid's shares play no part, and the list may include markers
        // already on the map.
        for (const auto& candidate : input.candidates) {
            if (airportsHidden && candidate->isMemberOfClass(KESTAirport::classObject()))
                continue;
            result.toAdd.push_back(candidate);
        }
    }
    // Done last, so the selected marker stays whichever step above listed it.
    if (input.selected) {
        std::erase_if(result.toRemove, [&](const Ref<KESTAnnotation>& marker) { return marker == input.selected; });
    }
    return result;
}

KESTMapMarkerBudget::Input KESTMapMarkerBudget::input() const
{
    Input input;
    input.columns = m_gridColumnCount;
    input.rows = m_gridRowCount;
    input.budget = m_maximumAnnotationThreshold;
    input.overflow = m_gridOverflowThreshold;
    return input;
}

bool KESTMapMarkerBudget::updateZoomThreshold(uint32_t planesInView, float zoomLevel)
{
    // Few planes in view carry their labels and move at any zoom.
    constexpr uint32_t kFewPlanes = 50;
    // At level 3, 50 planes in view are within the threshold and 51 are not; above level 4 the
    // count does not matter.
    bool within = zoomLevel > 4.0f || planesInView <= kFewPlanes;
    bool changed = within != m_withinZoomThreshold;
    m_withinZoomThreshold = within;
    return changed;
}
