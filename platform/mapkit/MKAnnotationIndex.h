#pragma once

#include "foundation/NSObject.h"
#include "mapkit/MKAnnotation.h"
#include "mapkit/MKGeometry.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

// A spatial index of annotations by map point: a uniform grid of 512 x 512 cells over the world,
// each holding the annotations whose point falls in it. It follows annotations that take
// followers directly, and observes "coordinate" on the other annotations that are NSObjects, so
// one that moves is re-filed as soon as it tells. Adding, removing and re-filing cost the same
// however many annotations are indexed; queries cost the cells the rect covers plus the
// annotations in them, so they stay fast with a hundred thousand annotations. Main thread only
// (or the thread that changes coordinates).
class MKAnnotationIndex : public NSObject, public MKAnnotationFollower {
    VX_OBJECT(MKAnnotationIndex, NSObject)
public:
    explicit MKAnnotationIndex(Passkey);
    ~MKAnnotationIndex() override;
    static Ref<MKAnnotationIndex> init();

    // Adding an annotation that is already indexed, or nil, does nothing.
    void addAnnotation(const Ref<MKAnnotation>& annotation);
    void addAnnotations(const std::vector<Ref<MKAnnotation>>& annotations);
    void removeAnnotation(const Ref<MKAnnotation>& annotation);
    void removeAnnotations(const std::vector<Ref<MKAnnotation>>& annotations);
    void removeAllAnnotations();

    bool containsAnnotation(const MKAnnotation* annotation) const { return m_entries.count(annotation) != 0; }
    size_t count() const { return m_entries.size(); }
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
    struct Entry {
        Ref<MKAnnotation> annotation;
        MKMapPoint point;
        uint32_t cell;
        uint64_t order;
        // The other entries of the cell, a list through the entries themselves.
        Entry* previousInCell { nullptr };
        Entry* nextInCell { nullptr };
    };
    struct FreeCells {
        void operator()(Entry** cells) const;
    };
    static constexpr uint32_t kGridSide = 512;
    static uint32_t cellFor(MKMapPoint point);
    static MKMapPoint pointFor(const MKAnnotation& annotation);
    void file(Entry& entry);
    void unfile(Entry& entry);
    void collect(MKMapRect rect, std::vector<const Entry*>& found) const;

    std::unordered_map<const MKAnnotation*, Entry> m_entries;
    // Each cell's first entry, by row then column: kGridSide squared, made zeroed on the first
    // add (pages of empty cells are never touched). Entries live in m_entries' nodes, which stay
    // put while others come and go.
    std::unique_ptr<Entry*[], FreeCells> m_cells;
    uint64_t m_nextOrder { 0 };
    // This index as the annotations' follower, made once rather than for every annotation.
    Weak<MKAnnotationFollower> m_asFollower;
    std::function<void(const MKAnnotation*)> m_moveHandler;
};
