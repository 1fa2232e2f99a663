// Marker movement between polls (on the display link) and marker redraws.

#include "app/view-controllers/map/KESTMapViewController.h"

#include "app/core/KESTSettingsManager.h"
#include "app/view-controllers/map-markers/KESTPlaneAnnotationView.h"
#include "app/view-controllers/map/KESTMapAnnotation.h"
#include "app/view-controllers/map/KESTMapController.h"
#include "app/view-controllers/map/KESTMapViewControllerInternal.h"
#include "foundation/Dispatch.h"
#include "mapkit/MKMapView.h"
#include "uikit/UIPopoverController.h"

// The callback holds the screen weakly, so the running motion does not keep it alive; a tick that
// arrives after the screen is gone does nothing.
void KESTMapViewController::startPlaneUpdateTimer()
{
    m_motion.start([weak = Weak<KESTMapViewController>(protectedSelf())] {
        if (auto screen = weak.lock())
            screen->movePlanes();
    });
}

void KESTMapViewController::stopPlaneUpdateTimer()
{
    m_motion.stop();
}

// Runs on each tick. Most of the work waits for a full pass, which covers the indexed annotations
// in and around the view; the ticks between move just the markers already on the map.
void KESTMapViewController::movePlanes()
{
    // Markers move only while few are on the map.
    constexpr size_t kMaximumMovingMarkers = 100;
    if (!KESTSettingsManager::sharedInstance()->movePlanes() || m_motion.mapIsMoving())
        return;
    auto facade = mapController();
    auto markers = facade->customAnnotations();
    // The limit is inclusive: with 100 markers they still move, with 101 the tick ends here,
    // before a full pass can be considered.
    if (markers.size() > kMaximumMovingMarkers)
        return;
    KESTLiveDataManager::sharedInstance()->cacheDeviceUTCTimestamp();
    if (m_motion.fullPassDue()) {
        auto inView = KESTMapViewControllerInternal::backingAnnotationsInRect(facade->visibleMapRectWithPadding(0));
        auto around = KESTMapViewControllerInternal::backingAnnotationsInRect(
            facade->visibleMapRectWithPadding(static_cast<float>(KESTMapViewControllerInternal::kDeltaPadding)));
        // Markers on the map are moved at once and come first; the rest of the padded area has no
        // marker to move, so a lazy update is enough.
        for (const auto& annotation : around) {
            if (annotation->addedAsAnnotation())
                annotation->updateLocationImmediately();
        }
        for (const auto& annotation : around) {
            if (!annotation->addedAsAnnotation())
                annotation->updateLocationLazily();
        }
        // The count is of the unpadded view, gathered before the moves above; the answer decides
        // whether the marker budget is worked out again.
        if (m_motion.fullPassMade(static_cast<int32_t>(inView.size())))
            updateAnnotationVisibility();
        // The close check must come first: it runs on every full pass, and the popover is anchored
        // again, without animation, only if the detail was not just closed.
        if (!closeDetailWithoutItsMarker() && m_markerPopover.showsPlaneDetail())
            presentPopoverForViewControllerAnchoredToAnnotationAnimated(
                m_markerPopover.popover()->contentViewController(), m_selection.selectedMarker(), false);
        return;
    }
    for (const auto& marker : markers)
        marker->updateLocationImmediately();
}

// A null list means the update came without changes, and only the planes around the view are
// brought up to date. The block shares ownership of the list, so it outlives the caller.
void KESTMapViewController::updateAnnotationLocations(std::shared_ptr<const std::vector<KESTPlane*>> written)
{
    auto facade = mapController();
    // Read here and captured, so the background test below uses the same rectangle the planes
    // around were gathered with.
    MKMapRect padded
        = facade->visibleMapRectWithPadding(static_cast<float>(KESTMapViewControllerInternal::kDeltaPadding));
    auto around = KESTMapViewControllerInternal::backingAnnotationsInRect(padded);
    KESTLiveDataManager::sharedInstance()->cacheDeviceUTCTimestamp();
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0),
        [around = std::move(around), written = std::move(written), padded] {
            for (const auto& annotation : around)
                annotation->updateLocationLazily();
            // The written planes the index files outside the padded view were not among those
            // around it; the others just were.
            if (written) {
                for (const auto& plane : *written) {
                    if (!MKMapRectContainsPoint(padded, MKMapPointForCoordinate(plane->coordinate())))
                        plane->updateLocationLazily();
                }
            }
            // The views are touched on the main queue only, in the same order.
            dispatch_async(dispatch_get_main_queue(), [around] {
                // The block captures no screen, so the map is looked up when it runs; without one
                // there is nothing to redraw.
                auto map = KESTMapController::sharedInstance()->appleMapView();
                if (!map)
                    return;
                for (const auto& annotation : around) {
                    if (!annotation->requiresRedraw())
                        continue;
                    // An annotation with no view, or a view of another kind, gives a null cast and
                    // is skipped.
                    auto view = map->viewForAnnotation(KESTMapAnnotation::forAnnotation(annotation));
                    if (auto planeView = std::dynamic_pointer_cast<KESTPlaneAnnotationView>(view))
                        planeView->setNeedsDisplay();
                }
            });
        });
}

// Redraws whatever requiresRedraw says, since a turn of the map changes how markers look without
// moving a plane.
void KESTMapViewController::redrawVisibleMarkers()
{
    auto map = mapController()->appleMapView();
    if (!map)
        return;
    for (const auto& annotation : map->annotations()) {
        if (!KESTMapAnnotation::annotationOf(annotation))
            continue;
        if (auto view = map->viewForAnnotation(annotation))
            view->setNeedsDisplay();
    }
}

void KESTMapViewController::updateMarkerRotation()
{
    auto facade = mapController();
    double bearing = facade->mapBearing();
    if (facade->previousMapBearing() != bearing)
        redrawVisibleMarkers();
    // Stored after the comparison: a turn from 0 to 90 redraws once, and the next call at 90 does
    // not.
    facade->setPreviousMapBearing(bearing);
}
