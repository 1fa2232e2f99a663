#pragma once

#include "app/core/KESTLiveDataChanges.h"
#include "app/core/KESTPlane.h"
#include "foundation/NSObject.h"
#include "mapkit/MKGeometry.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

class KESTAnnotation;
class MKMapView;
class NSPredicate;

// The live feed as the map screen holds it: which of the feed's changes the map's planes follow
// and through which filter, the changes of updates let pass that wait for the next update the map
// takes, the comparisons of every plane under way, the live set's size the banner counts, and the
// area the last delta poll covered. The screen hands each update here and applies to the map
// what it is told; nothing here touches a view.
//
// Main thread only, except the static comparisons (any thread).
class KESTMapLiveData {
public:
    // The planes new to the index and, after a full update, the planes gone from the feed (in
    // the index and on the map).
    struct Sets {
        std::vector<Ref<KESTAnnotation>> added;
        std::vector<Ref<KESTAnnotation>> staleIndexed;
        std::vector<Ref<KESTAnnotation>> staleShown;
        // How many planes the (filtered) live set held: the banner's "of" count.
        int64_t planeCount = 0;
    };
    // Through a filter, planes with whether each is to be on the (backing) map.
    using Flips = std::vector<std::pair<Ref<KESTPlane>, bool>>;
    // What the last live update handed to the map: how many planes to add and to remove, and
    // whether they came from the update's changes (or from comparing every plane).
    struct Applied {
        size_t added = 0;
        size_t removed = 0;
        bool fromChanges = false;
    };
    // The planes to add to the map and to take off it.
    using Changes = std::pair<std::vector<Ref<KESTAnnotation>>, std::vector<Ref<KESTAnnotation>>>;

    KESTMapLiveData() = default;
    KESTMapLiveData(const KESTMapLiveData&) = delete;
    KESTMapLiveData& operator=(const KESTMapLiveData&) = delete;

    // The planes new to `indexed` and, unless `delta`, those of `indexed` and `shown` no longer
    // among `planes`. Any thread.
    static Sets computeLiveDataSets(const std::vector<Ref<KESTPlane>>& planes,
        const std::vector<Ref<KESTAnnotation>>& indexed, const std::vector<Ref<KESTAnnotation>>& shown, bool delta);
    // Through a filter, the planes whose place on the (backing) map an update changes, each with
    // whether it is to be on the map: those it removed that the map holds and those it added or
    // wrote that pass the filter and are not on the map, or are and no longer pass. `held` are
    // the planes held for the map from updates before (true for those to be added). Throws the
    // filter's NSException when it cannot be evaluated.
    static Flips filteredLiveFlips(const KESTLiveDataChanges& changes, const NSPredicate& filter,
        const MKMapView& backing, const std::unordered_map<const KESTPlane*, bool>& held);

    // Takes an update's changes when the map follows the feed's changes, through `filter` (the
    // filter on now): the one before this update was followed, through the same filter, and no
    // comparison is under way. Holds what they add and remove for the map (`backing`, the map
    // that indexes the planes, answers what it holds) and counts them in the live set's size.
    // Answers false, holding nothing, when the map does not follow them or the filter cannot be
    // evaluated: every plane is to be compared then.
    bool followChanges(const KESTLiveDataChanges& changes, const Ref<NSPredicate>& filter, const MKMapView& backing);
    // A delta update let pass (zoomed out) under `filter` while the map follows no change and no
    // comparison is under way: holds the planes it added that pass the filter, for the banner to
    // count until the next comparison of every plane. Answers false, holding nothing, when there
    // is no filter, the map follows the changes or compares, or the filter cannot be evaluated.
    bool countFilteredDelta(const KESTLiveDataChanges& changes, const Ref<NSPredicate>& filter);
    // The changes held (the update's own among them) for the map to apply now; none is held after.
    Changes takeChanges();

    // A comparison of every plane begins: nothing held stays, and no change is followed until a
    // comparison ends.
    void comparisonStarted();
    // A comparison has ended. It read every plane after the full update numbered `sequence`
    // (`whole`) through `filterRead`: with no other under way and the filter still that one
    // (`filterNow`), the map follows the changes again from that update on.
    void comparisonEnded(
        bool whole, uint64_t sequence, const Ref<NSPredicate>& filterRead, const Ref<NSPredicate>& filterNow);

    // What the last update handed to the map.
    Applied lastApplied() const { return m_lastApplied; }
    void setLastApplied(Applied applied) { m_lastApplied = applied; }
    // How many planes the live set the map follows holds: the banner's "of" count.
    int64_t planeCount() const { return m_planeCount; }
    void setPlaneCount(int64_t count) { m_planeCount = count; }
    // The planes held to add inside `rect` less those held to remove there: the count of planes
    // the map's index holds in `rect` is off by this until the next update the map takes.
    int64_t heldBalanceInRect(MKMapRect rect) const;

    // The area (in map points) the last delta update covered.
    MKMapRect lastDeltaMapRect() const { return m_lastDeltaMapRect; }
    void setLastDeltaMapRect(MKMapRect rect) { m_lastDeltaMapRect = rect; }

private:
    // Keeps an update's changes for the next update the map takes.
    void holdLiveChanges(const KESTLiveDataChanges& changes);
    // The same through a filter: holds the planes the update brings into the filter or takes out
    // of the feed or the filter, from its changes and what the map holds, and counts them in the
    // live set's size. Answers false, holding nothing, when the filter cannot be evaluated.
    bool holdFilteredChanges(const KESTLiveDataChanges& changes, const NSPredicate& filter, const MKMapView& backing);
    void dropHeld();

    MKMapRect m_lastDeltaMapRect {};
    int64_t m_planeCount { 0 };
    // The number of the feed's last change the map's planes follow, 0 when they may not follow
    // any (an update let pass, or a full comparison on its way), and the filter they pass.
    uint64_t m_followed { 0 };
    Ref<NSPredicate> m_filterFollowed;
    // Full comparisons started and not yet ended.
    int m_comparisonsPending { 0 };
    // The changes of the delta updates let pass while zoomed out, which the map follows without
    // applying: the planes they added and removed (through a filter, also those they moved into
    // or out of it) wait for the next update the map takes. Under a filter the map does not follow
    // yet, the planes they added that pass it, for the banner's count only.
    std::vector<Ref<KESTPlane>> m_heldAdded;
    std::vector<Ref<KESTPlane>> m_heldRemoved;
    // Through a filter, the same planes: true for those held as added.
    std::unordered_map<const KESTPlane*, bool> m_heldFlips;
    Applied m_lastApplied;
};
