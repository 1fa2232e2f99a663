// The live feed's updates turned into the sets of markers to index and to take off the map.

#include "app/view-controllers/map/KESTMapViewController.h"

#include "app/core/KESTFilterDataManager.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/view-controllers/map/KESTMapAnnotation.h"
#include "app/view-controllers/map/KESTMapController.h"
#include "app/view-controllers/map/KESTMapViewControllerInternal.h"
#include "foundation/Dispatch.h"
#include "foundation/NSException.h"
#include "foundation/NSNotification.h"
#include "foundation/NSPredicate.h"
#include "mapkit/MKMapView.h"

using namespace KESTMapViewControllerInternal;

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
            screen.m_lastDeltaMapRect = facade->visibleMapRectWithPadding(static_cast<float>(kDeltaPadding));
        if (accept) {
            screen.updateAnnotationLocations(written);
            screen.updateAnnotationVisibility();
            if (screen.m_mapWithinZoomThreshold)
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
    if (changes && m_liveComparisonsPending == 0 && m_liveChangesFollowed != 0
        && changes->sequence == m_liveChangesFollowed + 1 && filter == m_liveFilterFollowed
        && (filter ? holdFilteredChanges(*changes, *filter) : holdLiveChanges(*changes))) {
        m_liveChangesFollowed = changes->sequence;
        if (!filter)
            m_livePlaneCount = static_cast<int64_t>(changes->planeCount);
        if (!accept) {
            showLivePlaneCount();
            finish(*this);
            return;
        }
        auto [added, removed] = takeLiveChanges();
        m_lastLiveDataApplied = { added.size(), removed.size(), true };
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
    if (changes && filter && delta && !accept && m_liveChangesFollowed == 0 && m_liveComparisonsPending == 0
        && countFilteredDelta(*changes)) {
        finish(*this);
        return;
    }

    // Otherwise every plane is compared with the map's. The map follows the changes again from
    // this update on when the comparison read every plane after a full answer, through the
    // filter still on when it is applied.
    m_liveChangesFollowed = 0;
    m_heldLiveAdded.clear();
    m_heldLiveRemoved.clear();
    m_heldLiveFlips.clear();
    ++m_liveComparisonsPending;
    uint64_t sequence = changes ? changes->sequence : 0;
    auto shown = KESTMapAnnotation::annotationsOf(facade->annotations());
    auto indexed = KESTMapAnnotation::annotationsOf(facade->backingMapView()->annotations());

    Weak<KESTMapViewController> weak = protectedSelf();
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
        [weak, delta, accept, sequence, finish, filter, shown = std::move(shown), indexed = std::move(indexed)] {
            auto sets = std::make_shared<LiveDataSets>();
            if (accept)
                *sets = computeLiveDataSets(KESTLiveDataManager::sharedInstance()->planeArray(), indexed, shown, delta);
            bool whole = accept && !delta;
            dispatch_async(dispatch_get_main_queue(), [weak, accept, sets, whole, sequence, finish, filter] {
                auto screen = weak.lock();
                if (!screen)
                    return;
                auto facade = screen->mapController();
                // A filter changed since the comparison began may have been read by it or not.
                if (--screen->m_liveComparisonsPending == 0 && whole
                    && KESTFilterDataManager::sharedInstance()->predicate() == filter) {
                    screen->m_liveChangesFollowed = sequence;
                    screen->m_liveFilterFollowed = filter;
                }
                if (accept) {
                    screen->m_lastLiveDataApplied = { sets->added.size(), sets->staleIndexed.size(), false };
                    screen->m_livePlaneCount = sets->planeCount;
                    facade->removeAnnotations(sets->staleShown);
                    facade->backingMapView()->removeAnnotations(
                        KESTMapAnnotation::mapAnnotationsFor(sets->staleIndexed));
                    facade->backingMapView()->addAnnotations(KESTMapAnnotation::mapAnnotationsFor(sets->added));
                }
                finish(*screen);
            });
        });
}

bool KESTMapViewController::holdLiveChanges(const KESTLiveDataChanges& changes)
{
    // A plane held as added that leaves again is simply no longer held; any other that leaves
    // comes off the map with the next update taken.
    if (!changes.removed.empty() && !m_heldLiveAdded.empty()) {
        AnnotationSet leaving;
        for (const auto& plane : changes.removed)
            leaving.insert(plane.get());
        std::erase_if(m_heldLiveAdded, [&](const Ref<KESTPlane>& plane) { return leaving.count(plane.get()) != 0; });
    }
    m_heldLiveRemoved.insert(m_heldLiveRemoved.end(), changes.removed.begin(), changes.removed.end());
    for (KESTPlane* plane : changes.added)
        m_heldLiveAdded.push_back(plane->self<KESTPlane>());
    return true;
}

bool KESTMapViewController::holdFilteredChanges(const KESTLiveDataChanges& changes, const NSPredicate& filter)
{
    LiveFlips flips;
    try {
        flips = filteredLiveFlips(changes, filter, *mapController()->backingMapView(), m_heldLiveFlips);
    } catch (const NSException&) {
        // A filter that cannot be evaluated is switched off by the comparison's read of the planes.
        return false;
    }
    for (auto& [plane, onMap] : flips) {
        m_livePlaneCount += onMap ? 1 : -1;
        auto [held, fresh] = m_heldLiveFlips.try_emplace(plane.get(), onMap);
        if (fresh) {
            (onMap ? m_heldLiveAdded : m_heldLiveRemoved).push_back(std::move(plane));
            continue;
        }
        // Held the other way by an update before: the map is already as this one wants it.
        auto& list = held->second ? m_heldLiveAdded : m_heldLiveRemoved;
        list.erase(std::find(list.begin(), list.end(), plane));
        m_heldLiveFlips.erase(held);
    }
    return true;
}

KESTMapViewController::LiveFlips KESTMapViewController::filteredLiveFlips(const KESTLiveDataChanges& changes,
    const NSPredicate& filter, const MKMapView& backing, const std::unordered_map<const KESTPlane*, bool>& held)
{
    // Whether the map holds the plane once the changes held are applied: the map is asked, so no
    // plane is compared but those the update changed.
    auto holds = [&](const KESTPlane& plane) {
        if (!held.empty()) {
            if (auto found = held.find(&plane); found != held.end())
                return found->second;
        }
        auto mapAnnotation = KESTMapAnnotation::existingFor(plane);
        return mapAnnotation && backing.containsAnnotation(mapAnnotation.get());
    };
    LiveFlips flips;
    for (const auto& plane : changes.removed) {
        if (holds(*plane))
            flips.emplace_back(plane, false);
    }
    for (KESTPlane* added : changes.added) {
        auto plane = added->self<KESTPlane>();
        if (filter.evaluateWithObject(Value(plane)) && !holds(*plane))
            flips.emplace_back(std::move(plane), true);
    }
    for (KESTPlane* written : changes.updated) {
        auto plane = written->self<KESTPlane>();
        bool passes = filter.evaluateWithObject(Value(plane));
        if (passes != holds(*plane))
            flips.emplace_back(std::move(plane), passes);
    }
    return flips;
}

bool KESTMapViewController::countFilteredDelta(const KESTLiveDataChanges& changes)
{
    auto predicate = KESTFilterDataManager::sharedInstance()->predicate();
    if (!predicate)
        return false;
    // A delta answer adds planes and removes none: only the planes it added can change the count.
    std::vector<Ref<KESTPlane>> passing;
    try {
        for (KESTPlane* added : changes.added) {
            auto plane = added->self<KESTPlane>();
            if (predicate->evaluateWithObject(Value(plane)))
                passing.push_back(std::move(plane));
        }
    } catch (const NSException&) {
        // A filter that cannot be evaluated is switched off by the comparison's read of the planes.
        return false;
    }
    m_heldLiveAdded.insert(m_heldLiveAdded.end(), passing.begin(), passing.end());
    m_livePlaneCount += static_cast<int64_t>(passing.size());
    showLivePlaneCount();
    return true;
}

std::pair<std::vector<Ref<KESTAnnotation>>, std::vector<Ref<KESTAnnotation>>> KESTMapViewController::takeLiveChanges()
{
    std::vector<Ref<KESTAnnotation>> added(m_heldLiveAdded.begin(), m_heldLiveAdded.end());
    std::vector<Ref<KESTAnnotation>> removed(m_heldLiveRemoved.begin(), m_heldLiveRemoved.end());
    m_heldLiveAdded.clear();
    m_heldLiveRemoved.clear();
    m_heldLiveFlips.clear();
    return { std::move(added), std::move(removed) };
}

KESTMapViewController::LiveDataSets KESTMapViewController::computeLiveDataSets(
    const std::vector<Ref<KESTPlane>>& planes, const std::vector<Ref<KESTAnnotation>>& indexed,
    const std::vector<Ref<KESTAnnotation>>& shown, bool delta)
{
    LiveDataSets sets;
    sets.planeCount = static_cast<int64_t>(planes.size());
    AnnotationSet indexedSet = setOf(indexed);
    AnnotationSet planeSet;
    planeSet.reserve(planes.size());
    for (const auto& plane : planes) {
        planeSet.insert(plane.get());
        if (!indexedSet.count(plane.get()))
            sets.added.push_back(plane);
    }
    if (delta)
        return sets;
    for (const auto& annotation : indexed) {
        if (isPlane(annotation) && !planeSet.count(annotation.get()))
            sets.staleIndexed.push_back(annotation);
    }
    for (const auto& annotation : shown) {
        if (isPlane(annotation) && !planeSet.count(annotation.get()))
            sets.staleShown.push_back(annotation);
    }
    return sets;
}
