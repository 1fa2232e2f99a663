#include "app/view-controllers/map/KESTMapLiveData.h"

#include "app/core/KESTAnnotation.h"
#include "app/view-controllers/map/KESTMapAnnotation.h"
#include "app/view-controllers/map/KESTMapViewControllerInternal.h"
#include "foundation/NSException.h"
#include "foundation/NSPredicate.h"
#include "mapkit/MKMapView.h"

#include <algorithm>

KESTMapLiveData::Sets KESTMapLiveData::computeLiveDataSets(const std::vector<Ref<KESTPlane>>& planes,
    const std::vector<Ref<KESTAnnotation>>& indexed, const std::vector<Ref<KESTAnnotation>>& shown, bool delta)
{
    Sets sets;
    sets.planeCount = static_cast<int64_t>(planes.size());
    KESTMapViewControllerInternal::AnnotationSet indexedSet = KESTMapViewControllerInternal::setOf(indexed);
    KESTMapViewControllerInternal::AnnotationSet planeSet;
    planeSet.reserve(planes.size());
    for (const auto& plane : planes) {
        planeSet.insert(plane.get());
        if (!indexedSet.count(plane.get()))
            sets.added.push_back(plane);
    }
    if (delta)
        return sets;
    for (const auto& annotation : indexed) {
        if (KESTMapViewControllerInternal::isPlane(annotation) && !planeSet.count(annotation.get()))
            sets.staleIndexed.push_back(annotation);
    }
    for (const auto& annotation : shown) {
        if (KESTMapViewControllerInternal::isPlane(annotation) && !planeSet.count(annotation.get()))
            sets.staleShown.push_back(annotation);
    }
    return sets;
}

KESTMapLiveData::Flips KESTMapLiveData::filteredLiveFlips(const KESTLiveDataChanges& changes, const NSPredicate& filter,
    const MKMapView& backing, const std::unordered_map<const KESTPlane*, bool>& held)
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
    Flips flips;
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

bool KESTMapLiveData::followChanges(
    const KESTLiveDataChanges& changes, const Ref<NSPredicate>& filter, const MKMapView& backing)
{
    if (m_comparisonsPending != 0 || m_followed == 0 || changes.sequence != m_followed + 1
        || filter != m_filterFollowed)
        return false;
    if (filter) {
        if (!holdFilteredChanges(changes, *filter, backing))
            return false;
    } else {
        holdLiveChanges(changes);
        m_planeCount = static_cast<int64_t>(changes.planeCount);
    }
    m_followed = changes.sequence;
    return true;
}

void KESTMapLiveData::holdLiveChanges(const KESTLiveDataChanges& changes)
{
    // A plane held as added that leaves again is simply no longer held; any other that leaves
    // comes off the map with the next update taken.
    if (!changes.removed.empty() && !m_heldAdded.empty()) {
        KESTMapViewControllerInternal::AnnotationSet leaving;
        for (const auto& plane : changes.removed)
            leaving.insert(plane.get());
        std::erase_if(m_heldAdded, [&](const Ref<KESTPlane>& plane) { return leaving.count(plane.get()) != 0; });
    }
    m_heldRemoved.insert(m_heldRemoved.end(), changes.removed.begin(), changes.removed.end());
    for (KESTPlane* plane : changes.added)
        m_heldAdded.push_back(plane->self<KESTPlane>());
}

bool KESTMapLiveData::holdFilteredChanges(
    const KESTLiveDataChanges& changes, const NSPredicate& filter, const MKMapView& backing)
{
    Flips flips;
    try {
        flips = filteredLiveFlips(changes, filter, backing, m_heldFlips);
    } catch (const NSException&) {
        // A filter that cannot be evaluated is switched off by the comparison's read of the planes.
        return false;
    }
    for (auto& [plane, onMap] : flips) {
        m_planeCount += onMap ? 1 : -1;
        auto [held, fresh] = m_heldFlips.try_emplace(plane.get(), onMap);
        if (fresh) {
            (onMap ? m_heldAdded : m_heldRemoved).push_back(std::move(plane));
            continue;
        }
        // Held the other way by an update before: the map is already as this one wants it.
        auto& list = held->second ? m_heldAdded : m_heldRemoved;
        list.erase(std::find(list.begin(), list.end(), plane));
        m_heldFlips.erase(held);
    }
    return true;
}

bool KESTMapLiveData::countFilteredDelta(const KESTLiveDataChanges& changes, const Ref<NSPredicate>& filter)
{
    if (!filter || m_followed != 0 || m_comparisonsPending != 0)
        return false;
    // A delta answer adds planes and removes none: only the planes it added can change the count.
    std::vector<Ref<KESTPlane>> passing;
    try {
        for (KESTPlane* added : changes.added) {
            auto plane = added->self<KESTPlane>();
            if (filter->evaluateWithObject(Value(plane)))
                passing.push_back(std::move(plane));
        }
    } catch (const NSException&) {
        // A filter that cannot be evaluated is switched off by the comparison's read of the planes.
        return false;
    }
    m_heldAdded.insert(m_heldAdded.end(), passing.begin(), passing.end());
    m_planeCount += static_cast<int64_t>(passing.size());
    return true;
}

KESTMapLiveData::Changes KESTMapLiveData::takeChanges()
{
    std::vector<Ref<KESTAnnotation>> added(m_heldAdded.begin(), m_heldAdded.end());
    std::vector<Ref<KESTAnnotation>> removed(m_heldRemoved.begin(), m_heldRemoved.end());
    dropHeld();
    return { std::move(added), std::move(removed) };
}

void KESTMapLiveData::dropHeld()
{
    m_heldAdded.clear();
    m_heldRemoved.clear();
    m_heldFlips.clear();
}

void KESTMapLiveData::comparisonStarted()
{
    m_followed = 0;
    dropHeld();
    ++m_comparisonsPending;
}

void KESTMapLiveData::comparisonEnded(
    bool whole, uint64_t sequence, const Ref<NSPredicate>& filterRead, const Ref<NSPredicate>& filterNow)
{
    // A filter changed since the comparison began may have been read by it or not.
    if (--m_comparisonsPending == 0 && whole && filterNow == filterRead) {
        m_followed = sequence;
        m_filterFollowed = filterRead;
    }
}

int64_t KESTMapLiveData::heldBalanceInRect(MKMapRect rect) const
{
    auto inRect = [&rect](const Ref<KESTPlane>& plane) {
        KESTMapPoint point = plane->mapPoint();
        return MKMapRectContainsPoint(rect, { point.x, point.y });
    };
    int64_t balance = 0;
    for (const auto& plane : m_heldAdded)
        balance += inRect(plane);
    for (const auto& plane : m_heldRemoved)
        balance -= inRect(plane);
    return balance;
}
