/*
 * Checks which markers computeMarkerBudget puts on the map and which it takes off, and how the
 * grid function sorts them. The tests place markers at chosen map points, flag some as already
 * added, fill an Input with the visible rect, zoom, candidates and shown list, then look for the
 * same markers in toAdd and toRemove. On-map state is given twice, by the flag and by membership
 * in the shown list, and the two must agree. The markers share one airport code, so results are
 * matched by reference.
 */
#include "app/view-controllers/map/KESTMapMarkerBudget.h"

#include "app/tests/map/MapTestSupport.h"
#include "mapkit/MKGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// MapKit's world is 268435456 points wide, so this is its middle on both axes, far from the edges.
constexpr double kWorldMid = 134217728.0;

// An airport whose projected point is `point` (airports keep still, so grids can be laid out
// by map point).
Ref<KESTAnnotation> markerAt(MKMapPoint point)
{
    // The point passes through degrees and may come back with a rounding error, so test points
    // should stay clear of cell and rect edges.
    CLLocationCoordinate2D coordinate = MKCoordinateForMapPoint(point);
    return makeAirport("KXYZ", coordinate.latitude, coordinate.longitude);
}

using Budget = KESTMapMarkerBudget;

} // namespace

// The visible rect is cut into two cells side by side; each cell holds `shown` markers already
// on the map and `hidden` ones that are not.
TEST(KESTMapMarkerBudget, SpreadsTheBudgetOverTheGridCells)
{
    struct Cell {
        int shown, hidden;
    };
    struct Case {
        const char* name;
        uint32_t budget;
        Cell cells[2];
        int added[2];
        int removed[2];
    };
    // Over budget, a cell's fair share is its candidates * budget / all candidates: 12 * 16 / 32 =
    // 6 and 20 * 16 / 32 = 10. Removal has a tolerance: 12 shown lose 7 and end at 12 - 7 + 11 =
    // 16, while 11 shown lose none and the map ends at 22. The full-budget case needs its 17th
    // candidate, or it would count as within budget.
    const Case cases[] = {
        // 32 candidates, budget 16: cell 0 is 6 above its fair share of 6 and loses 7; cell 1 gains
        // its share of 10 plus one.
        { "six above the share loses seven", 16, { { 12, 0 }, { 0, 20 } }, { 0, 11 }, { 7, 0 } },
        { "five above the share keeps its markers", 16, { { 11, 1 }, { 0, 20 } }, { 0, 11 }, { 0, 0 } },
        { "at its share a cell is unchanged", 16, { { 6, 6 }, { 0, 20 } }, { 0, 11 }, { 0, 0 } },
        // 32 candidates, budget 31: two hidden markers with room for three are both added.
        { "fewer hidden than the slots", 31, { { 30, 0 }, { 0, 2 } }, { 0, 2 }, { 0, 0 } },
        // The budget is full: no cell is looked at.
        { "full budget changes nothing", 16, { { 8, 1 }, { 8, 0 } }, { 0, 0 }, { 0, 0 } },
        // Within budget every candidate goes on the map.
        { "within budget adds all", 16, { { 2, 6 }, { 0, 8 } }, { 8, 8 }, { 0, 0 } },
    };
    MKMapRect visible = MKMapRectMake(kWorldMid, kWorldMid, 20000, 10000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Budget::Input input;
        input.visible = visible;
        input.zoom = 10;
        input.columns = 2;
        input.rows = 1;
        input.budget = c.budget;
        std::vector<Ref<KESTAnnotation>> cellMarkers[2];
        for (int cell = 0; cell < 2; ++cell) {
            int count = c.cells[cell].shown + c.cells[cell].hidden;
            for (int i = 0; i < count; ++i) {
                // Starts at the cell's centre; the largest group, 30 markers, ends 290 points to
                // the right, well short of the edge at 5000.
                auto marker = markerAt({ kWorldMid + 5000 + cell * 10000 + i * 10, kWorldMid + 5000 });
                marker->setAddedAsAnnotation(i < c.cells[cell].shown);
                if (marker->addedAsAnnotation())
                    input.shown.push_back(marker);
                // Shown markers are candidates too, which is how 12 shown and 20 hidden make 32.
                input.candidates.push_back(marker);
                cellMarkers[cell].push_back(marker);
            }
        }
        auto result = Budget::computeMarkerBudget(input);
        for (int cell = 0; cell < 2; ++cell) {
            SCOPED_TRACE(cell);
            auto in = [&](const std::vector<Ref<KESTAnnotation>>& list) {
                return std::count_if(list.begin(), list.end(), [&](const Ref<KESTAnnotation>& marker) {
                    return std::find(cellMarkers[cell].begin(), cellMarkers[cell].end(), marker)
                        != cellMarkers[cell].end();
                });
            };
            // Within budget toAdd holds the whole candidate list, markers already on the map
            // included: 2 shown plus 6 hidden give 8.
            if (c.budget >= input.candidates.size()) {
                EXPECT_EQ(in(result.toAdd), c.cells[cell].shown + c.cells[cell].hidden);
            } else {
                EXPECT_EQ(in(result.toAdd), c.added[cell]);
            }
            EXPECT_EQ(in(result.toRemove), c.removed[cell]);
            for (const auto& marker : result.toAdd) {
                if (c.budget < input.candidates.size()) {
                    EXPECT_FALSE(marker->addedAsAnnotation()) << "only hidden markers are added";
                }
            }
        }
    }
}

// Both outside markers lie left of the visible rect and are shown without being candidates; being
// selected is what spares one of them.
TEST(KESTMapMarkerBudget, RemovesMarkersOutsideTheViewButKeepsTheSelectedOne)
{
    MKMapRect visible = MKMapRectMake(kWorldMid, kWorldMid, 20000, 10000);
    auto inside = markerAt({ kWorldMid + 100, kWorldMid + 100 });
    auto outside = markerAt({ kWorldMid - 5000, kWorldMid + 100 });
    auto selectedOutside = markerAt({ kWorldMid - 6000, kWorldMid + 100 });
    for (const auto& marker : { inside, outside, selectedOutside })
        marker->setAddedAsAnnotation(true);
    Budget::Input input;
    input.visible = visible;
    input.zoom = 8;
    input.candidates = { inside };
    input.shown = { inside, outside, selectedOutside };
    input.selected = selectedOutside;
    auto result = Budget::computeMarkerBudget(input);
    ASSERT_EQ(result.toRemove.size(), 1u);
    EXPECT_EQ(result.toRemove[0], outside);
}

TEST(KESTMapMarkerBudget, AirportsShowOnlyWhenAllowedAndZoomedIn)
{
    MKMapRect visible = MKMapRectMake(kWorldMid, kWorldMid, 20000, 10000);
    struct Case {
        bool showAirports;
        float zoom;
        bool added;
        bool invalid;
    };
    // Zoom 5 is accepted and 4 is not, so the cut lies between them; with airports off even zoom
    // 12 does not help.
    const Case cases[] = { { true, 5, true, false }, { true, 4, false, true }, { false, 12, false, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.showAirports << " at " << c.zoom);
        auto hidden = markerAt({ kWorldMid + 100, kWorldMid + 100 });
        auto shown = markerAt({ kWorldMid + 200, kWorldMid + 100 });
        shown->setAddedAsAnnotation(true);
        auto grid = Budget::gridAnnotationsInRectIntoColumnsAndRowsWithThresholdAtZoomLevel(
            { hidden, shown }, visible, 6, 6, 250, c.zoom, c.showAirports);
        // Of the two rejected airports just the shown one is reported, since the hidden one has
        // nothing to take off.
        EXPECT_EQ(grid.invalidAnnotations.size(), c.invalid ? 1u : 0u);
        // Counts markers already on the map, so the hidden airport is left out even when airports
        // are accepted.
        EXPECT_EQ(grid.totalVisible, c.invalid ? 0 : 1);
        EXPECT_EQ(grid.cells.size(), 36u);

        Budget::Input input;
        input.visible = visible;
        input.zoom = c.zoom;
        input.showAirports = c.showAirports;
        input.candidates = { hidden, shown };
        input.shown = { shown };
        auto result = Budget::computeMarkerBudget(input);
        // Looks for this one marker instead of checking the list's size, because toAdd may also
        // hold the shown one.
        EXPECT_EQ(std::count(result.toAdd.begin(), result.toAdd.end(), hidden), c.added ? 1 : 0);
        EXPECT_EQ(std::count(result.toRemove.begin(), result.toRemove.end(), shown), c.invalid ? 1 : 0);
    }
}
