#pragma once

#include "app/core/KESTAnnotation.h"
#include "foundation/NSObject.h"
#include "mapkit/MKAnnotation.h"

#include <array>
#include <mutex>
#include <vector>

// How the application's annotations sit on MapKit maps: each KESTAnnotation has at most one
// KESTMapAnnotation at a time, which is what the map views hold. It keeps its annotation alive
// while a map holds it, answers the annotation's coordinate, title and subtitle, and is its
// annotation's move listener: it passes each move on to its followers (the maps' spatial
// indexes, which move the marker views) and to observers of "coordinate", so maps follow moving
// planes without an observation per plane. Being that listener is also how an annotation's map
// annotation is found again, so no table of annotations is kept. Marker views find their
// KESTAnnotation with annotationOf().
//
// forAnnotation and the conversions of lists run on any thread (finding or making the pairing
// is one step under a lock); followers come and go, and coordinate changes arrive, on the main thread, where the
// annotation makes them.
//
// It keeps its annotation's coordinate as of the last move it was told of, so a map's pass over
// many map annotations (indexing them, filing them again) reads each one's own memory, which the
// pass touches anyway, instead of reaching into every plane once more.
class KESTMapAnnotation final : public NSObject, public MKAnnotation, public KESTAnnotationMoveListener {
    VX_OBJECT(KESTMapAnnotation, NSObject)
public:
    KESTMapAnnotation(Passkey, Ref<KESTAnnotation> annotation);
    ~KESTMapAnnotation() override;

    // The map annotation of `annotation`, made on first use; nullptr for nullptr.
    static Ref<KESTMapAnnotation> forAnnotation(const Ref<KESTAnnotation>& annotation);
    // The map annotation `annotation` has, without making one: nullptr when it has none (so no
    // map holds it).
    static Ref<KESTMapAnnotation> existingFor(const KESTAnnotation& annotation);
    // The KESTAnnotation behind a map annotation; nullptr for MapKit's own annotations.
    static Ref<KESTAnnotation> annotationOf(const Ref<MKAnnotation>& annotation);
    static std::vector<Ref<MKAnnotation>> mapAnnotationsFor(const std::vector<Ref<KESTAnnotation>>& annotations);
    // Only the application's own annotations, in order.
    static std::vector<Ref<KESTAnnotation>> annotationsOf(const std::vector<Ref<MKAnnotation>>& annotations);

    const Ref<KESTAnnotation>& annotation() const { return m_annotation; }

    // The annotation's coordinate as of its last move.
    CLLocationCoordinate2D coordinate() const override;
    std::optional<std::string> title() const override;
    std::optional<std::string> subtitle() const override;

    // Tells observers of "title" and "subtitle" (an open callout shows the new texts).
    void textsDidChange();

    bool addCoordinateFollower(const Weak<MKAnnotationFollower>& follower) override;
    bool removeCoordinateFollower(const MKAnnotationFollower* follower) override;
    void annotationDidMove() override;

private:
    // Reads the annotation's coordinate into m_coordinate. Reading under m_coordinateLock makes
    // the last writer the one that read last, so a move told on one thread cannot be overwritten
    // by an older read on another.
    void takeCoordinate();

    Ref<KESTAnnotation> m_annotation;
    mutable std::mutex m_coordinateLock;
    CLLocationCoordinate2D m_coordinate {}; // guarded by m_coordinateLock
    // The maps' indexes that follow it: the first two in place (the backing map's and the shown
    // map's, so following costs no allocation), any more after them.
    std::array<Weak<MKAnnotationFollower>, 2> m_followers;
    std::vector<Weak<MKAnnotationFollower>> m_moreFollowers;
};
