#pragma once

#include "foundation/NSObject.h"
#include "foundation/OpenAddressTable.h"
#include "mapkit/MKAnnotation.h"
#include "mapkit/MKGeometry.h"

#include <functional>
#include <memory>
#include <vector>

// A spatial index of annotations by map point: a uniform grid of 512 x 512 cells over the world,
// each holding the annotations whose point falls in it. It follows annotations that take
// followers directly, and observes "coordinate" on the other annotations that are NSObjects, so
// one that moves is re-filed as soon as it tells. Adding, removing and re-filing cost the same
// however many annotations are indexed; queries cost the cells the rect covers plus the
// annotations in them, so they stay fast with a hundred thousand annotations. The entries sit in
// one array and are found by address through an open-addressed table, so a lookup touches a
// slot and an entry rather than a chain of separately allocated nodes. Main thread only (or the
// thread that changes coordinates).
class MKAnnotationIndex : public NSObject, public MKAnnotationFollower {
    VX_OBJECT(MKAnnotationIndex, NSObject)
public:
    explicit MKAnnotationIndex(Passkey);
    ~MKAnnotationIndex() override;
    static Ref<MKAnnotationIndex> init();

    // Adding an annotation that is already indexed, or nil, does nothing and answers false.
    bool addAnnotation(const Ref<MKAnnotation>& annotation);
    // Also appends those that were new to `added`, in order.
    void addAnnotations(
        const std::vector<Ref<MKAnnotation>>& annotations, std::vector<Ref<MKAnnotation>>* added = nullptr);
    void removeAnnotation(const Ref<MKAnnotation>& annotation);
    // Taking off a large share of the annotations files the ones that stay again in one pass
    // instead of unlinking each one that goes from its cell. Answers how many were indexed.
    size_t removeAnnotations(const std::vector<Ref<MKAnnotation>>& annotations);
    void removeAllAnnotations();

    bool containsAnnotation(const MKAnnotation* annotation) const { return find(annotation) != kNone; }
    size_t count() const { return m_count; }
    // In insertion order.
    std::vector<Ref<MKAnnotation>> annotations() const;

    // The annotations whose map point lies in the rect (half-open, as MKMapRectContainsPoint), each
    // once. A rect reaching past the world's east or west edge also finds the annotations in the
    // part that wraps around.
    std::vector<Ref<MKAnnotation>> annotationsInMapRect(MKMapRect rect) const;

    // Re-reads an annotation's coordinate (for annotations that change without telling observers),
    // then calls the move handler.
    void annotationCoordinateChanged(const MKAnnotation* annotation) override;
    // Called after an indexed annotation moved and was re-filed, on the thread that moved it.
    void setMoveHandler(std::function<void(const MKAnnotation*)> handler) { m_moveHandler = std::move(handler); }

    void observeValueForKeyPath(
        const std::string& keyPath, const Ref<NSObject>& object, const Value& change, void* context) override;

private:
    // Entries, cells and the table refer to entries by their place in m_entries; entry 0 is never
    // used, so 0 means none.
    static constexpr uint32_t kNone = 0;
    struct Entry {
        Ref<MKAnnotation> annotation; // nullptr while the entry is free
        MKMapPoint point {};
        uint64_t order { 0 };
        uint32_t cell { 0 };
        // Its place in m_listed.
        uint32_t listedAt { 0 };
        // The other entries of the cell, a list through the entries themselves; a free entry's
        // nextInCell is the next free one.
        uint32_t previousInCell { kNone };
        uint32_t nextInCell { kNone };
    };
    struct FreeCells {
        void operator()(uint32_t* cells) const;
    };
    static constexpr uint32_t kGridSide = 512;
    static uint32_t cellFor(MKMapPoint point);
    static MKMapPoint pointFor(const MKAnnotation& annotation);
    // Gives the annotation an entry and a slot and starts following it; kNone when it is nil or
    // already indexed. The entry is not filed in its cell yet.
    uint32_t enter(const Ref<MKAnnotation>& annotation);
    void ensureCells();
    void file(uint32_t index);
    void unfile(uint32_t index);
    void collect(MKMapRect rect, std::vector<const Entry*>& found) const;

    static uint32_t hashOf(const MKAnnotation* key);
    uint32_t find(const MKAnnotation* key) const;
    // Takes the entry out of the table and the list and frees it (not its cell), and stops
    // following its annotation.
    void release(uint32_t index);
    // Closes the list's gaps once they outnumber the entries it lists.
    void closeListGaps();

    std::vector<Entry> m_entries;
    // The entries in the order their annotations were added, kNone where one was taken off: taking
    // a few annotations off a large index costs only them, and the gaps are closed in one pass
    // once there are more gaps than entries.
    std::vector<uint32_t> m_listed;
    size_t m_listGaps { 0 };
    uint32_t m_firstFree { kNone };
    size_t m_count { 0 };
    // Each indexed annotation's entry, by the annotation's address.
    OpenAddressTable m_table;
    // Each cell's first entry, by row then column: kGridSide squared, made zeroed on the first
    // add (pages of empty cells are never touched).
    std::unique_ptr<uint32_t[], FreeCells> m_cells;
    uint64_t m_nextOrder { 0 };
    // This index as the annotations' follower, made once rather than for every annotation.
    Weak<MKAnnotationFollower> m_asFollower;
    std::function<void(const MKAnnotation*)> m_moveHandler;
    // The entries addAnnotations entered and has still to file, kept from list to list with its
    // room, so the lists a live feed adds on every update take no new memory for it.
    std::vector<uint32_t> m_entered;
};
