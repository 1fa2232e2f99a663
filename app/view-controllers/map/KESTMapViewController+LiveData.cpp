// The live feed's updates handed to the map: the changes the live data takes, or a comparison of
// every plane, applied to the backing index and the shown map.

#include "app/view-controllers/map/KESTMapViewController.h"

#include "app/core/KESTFilterDataManager.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/view-controllers/map/KESTMapAnnotation.h"
#include "app/view-controllers/map/KESTMapController.h"
#include "app/view-controllers/map/KESTMapViewControllerInternal.h"
#include "foundation/Dispatch.h"
#include "foundation/NSNotification.h"
#include "foundation/NSPredicate.h"
#include "mapkit/MKMapView.h"

void KESTMapViewController::handleLiveDataUpdate(const Ref<NSNotification>& note)
{
    Value info = note ? note->userInfo() : Value();
    bool delta = info["delta"].boolValue();
    // The changes of the feed the map reads, not those of another manager.
    auto feed = KESTLiveDataManager::sharedInstance();
    auto changes = note && note->object() == feed ? info["changes"].objectAs<KESTLiveDataChanges>() : nullptr;
    auto facade = mapController();
    bool accept = !delta || facade->zoomLevel() > 4;

    // The planes the update wrote, read where its changes hold them, without a copy.
    std::shared_ptr<const std::vector<KESTPlane*>> written;
    if (changes)
        written = std::shared_ptr<const std::vector<KESTPlane*>>(changes, &changes->updated);
    // The markers to move and redraw and the selection to step, once the map holds the update.
    auto finish = [delta, accept, written](KESTMapViewController& screen) {
        auto facade = screen.mapController();
        if (delta)
            screen.m_liveData.setLastDeltaMapRect(
                facade->visibleMapRectWithPadding(static_cast<float>(KESTMapViewControllerInternal::kDeltaPadding)));
        if (accept) {
            screen.updateAnnotationLocations(written);
            screen.updateAnnotationVisibility();
            if (screen.mapWithinZoomThreshold())
                screen.redrawVisibleMarkers();
        }
        screen.selectedPlaneStep();
        screen.closeDetailWithoutItsMarker();
    };

    // The map holds the feed's planes as of the change before this one (those that pass the
    // filter, when one is on): the update's changes bring it up to date, at every zoom. A delta
    // update let pass while zoomed out changes no marker, so its changes are held and applied
    // with the next update the map takes; the full answer after it then costs its changes too
    // rather than a comparison of every plane. The banner counts the held changes at once.
    auto filter = KESTFilterDataManager::sharedInstance()->predicate();
    if (changes && m_liveData.followChanges(*changes, filter, *facade->backingMapView())) {
        if (!accept) {
            showLivePlaneCount();
            finish(*this);
            return;
        }
        auto [added, removed] = m_liveData.takeChanges();
        m_liveData.setLastApplied({ added.size(), removed.size(), true });
        if (!removed.empty()) {
            facade->removeAnnotations(removed);
            facade->backingMapView()->removeAnnotations(KESTMapAnnotation::mapAnnotationsFor(removed));
        }
        facade->backingMapView()->addAnnotations(KESTMapAnnotation::mapAnnotationsFor(added));
        finish(*this);
        return;
    }

    // A delta let pass while zoomed out under a filter the map does not follow yet changes no
    // marker either: the banner counts at once the planes it brought that pass the filter, held
    // until the next update the map takes compares every plane again. (While the map still follows
    // the changes through no filter or another one, the comparison below starts the new count.)
    if (changes && delta && !accept && m_liveData.countFilteredDelta(*changes, filter)) {
        showLivePlaneCount();
        finish(*this);
        return;
    }

    // Otherwise every plane is compared with the map's. The map follows the changes again from
    // this update on when the comparison read every plane after a full answer, through the
    // filter still on when it is applied.
    m_liveData.comparisonStarted();
    uint64_t sequence = changes ? changes->sequence : 0;
    auto shown = KESTMapAnnotation::annotationsOf(facade->annotations());
    auto indexed = KESTMapAnnotation::annotationsOf(facade->backingMapView()->annotations());

    Weak<KESTMapViewController> weak = protectedSelf();
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
        [weak, delta, accept, sequence, finish, filter, shown = std::move(shown), indexed = std::move(indexed)] {
            auto sets = std::make_shared<KESTMapLiveData::Sets>();
            if (accept)
                *sets = KESTMapLiveData::computeLiveDataSets(
                    KESTLiveDataManager::sharedInstance()->planeArray(), indexed, shown, delta);
            bool whole = accept && !delta;
            dispatch_async(dispatch_get_main_queue(), [weak, accept, sets, whole, sequence, finish, filter] {
                auto screen = weak.lock();
                if (!screen)
                    return;
                auto facade = screen->mapController();
                screen->m_liveData.comparisonEnded(
                    whole, sequence, filter, KESTFilterDataManager::sharedInstance()->predicate());
                if (accept) {
                    screen->m_liveData.setLastApplied({ sets->added.size(), sets->staleIndexed.size(), false });
                    screen->m_liveData.setPlaneCount(sets->planeCount);
                    facade->removeAnnotations(sets->staleShown);
                    facade->backingMapView()->removeAnnotations(
                        KESTMapAnnotation::mapAnnotationsFor(sets->staleIndexed));
                    facade->backingMapView()->addAnnotations(KESTMapAnnotation::mapAnnotationsFor(sets->added));
                }
                finish(*screen);
            });
        });
}
