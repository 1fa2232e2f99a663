#pragma once

#include "app/core/KESTLocation.h"
#include "app/core/KESTParkingLock.h"
#include "foundation/NSObject.h"
#include "foundation/Value.h"
#include "mapkit/MKGeometry.h"

#include <atomic>
#include <string>

class UIImage;

// A projected point of the map's world square (268435456 units per side).
using KESTMapPoint = MKMapPoint;

// Told directly, on the thread that set it, after an annotation's coordinate changed.
class KESTAnnotationMoveListener {
public:
    virtual void annotationDidMove() = 0;

protected:
    ~KESTAnnotationMoveListener() = default;
};

// The base of every map annotation: the coordinate the map shows, its projected map point, the
// on-map flag the map keeps, and the hooks the map screen calls without knowing the kind.
// Any thread: the position fields are guarded by the annotation's lock and the flag is atomic.
// Setting the coordinate tells observers of "coordinate", then the move listener: the maps
// follow a plane through its one listener rather than an observation each.
class KESTAnnotation : public NSObject {
    VX_OBJECT(KESTAnnotation, NSObject)
public:
    explicit KESTAnnotation(Passkey);

    static KESTMapPoint mapPointForCoordinate(const KESTLocation& coordinate);

    virtual std::string title() { return ""; }
    virtual std::string subtitle() { return ""; }

    virtual bool requiresRedraw() { return false; }
    virtual Ref<UIImage> annotationImage() { return nullptr; }
    virtual void updateInfo(const Value& info) { }
    void updateLocationLazily() { updateLocation(false); }
    void updateLocationImmediately() { updateLocation(true); }
    virtual void updateLocation(bool immediately) { }

    bool addedAsAnnotation() const { return m_addedAsAnnotation; }
    void setAddedAsAnnotation(bool added) { m_addedAsAnnotation = added; }
    // Sets the flag from a number's boolean value, so a whole collection can be set at once.
    void setAddedAsAnnotationWithRepresentedValue(const Value& value) { m_addedAsAnnotation = value.boolValue(); }

    virtual KESTLocation coordinate() const;
    virtual void setCoordinate(const KESTLocation& coordinate);
    KESTMapPoint mapPoint() const;
    void setMapPoint(const KESTMapPoint& point);
    // Held weakly; a new listener replaces the one before.
    void setMoveListener(Weak<KESTAnnotationMoveListener> listener);
    // The listener while it lives, else nullptr.
    Ref<KESTAnnotationMoveListener> moveListener() const;
    // Drops the listener once it has gone (a listener's memory stays while a weak reference
    // remains); a live listener set meanwhile is kept.
    void forgetGoneMoveListener();

protected:
    // The info initialiser: the flag off, then the subclass's updateInfo.
    void initWithInfo(const Value& info);
    // Places an annotation that no other thread holds yet: without the lock, and with no one to
    // tell.
    void placeUnshared(const KESTLocation& coordinate, const KESTMapPoint& point)
    {
        m_coordinate = coordinate;
        m_mapPoint = point;
    }

private:
    // First, where it fits in the room the base class leaves at its end.
    std::atomic<bool> m_addedAsAnnotation { false };

protected:
    // Guards the position fields and the listener, and a subclass's own fields as well: one lock
    // an annotation rather than one a class, since a live feed makes a hundred thousand planes,
    // and a lock of 4 bytes where a std::mutex takes 40 of every one. Held only for short copies
    // in and out, never while calling out, so no holder ever waits for itself.
    mutable KESTParkingLock m_lock;

private:
    KESTLocation m_coordinate;
    KESTMapPoint m_mapPoint;
    Weak<KESTAnnotationMoveListener> m_moveListener; // guarded by m_lock
};
