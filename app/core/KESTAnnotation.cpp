/*
 * Keeps an annotation's position and its listener behind one lock, and calls observers and the
 * listener only while that lock is not held. The coordinate and the map point are stored
 * separately: setCoordinate leaves the map point as it was, so code that moves an annotation has
 * to set both to keep them in step.
 */
#include "app/core/KESTAnnotation.h"

#include <algorithm>
#include <cmath>
#include <mutex>

KESTAnnotation::KESTAnnotation(Passkey key)
    : NSObject(key)
{
}

KESTMapPoint KESTAnnotation::mapPointForCoordinate(const KESTLocation& coordinate)
{
    // The map's own projection, so annotations sit where the map draws them.
    return MKMapPointForCoordinate(coordinate);
}

void KESTAnnotation::initWithInfo(const Value& info)
{
    m_addedAsAnnotation = false;
    // A virtual call, made here rather than in the constructor, where it could not reach a
    // subclass's override.
    updateInfo(info);
}

KESTLocation KESTAnnotation::coordinate() const
{
    std::lock_guard guard(m_lock);
    return m_coordinate;
}

void KESTAnnotation::setCoordinate(const KESTLocation& coordinate)
{
    willChangeValueForKey("coordinate");
    Ref<KESTAnnotationMoveListener> listener;
    {
        std::lock_guard guard(m_lock);
        m_coordinate = coordinate;
        // The strong reference keeps the listener alive for the call made after the lock is
        // released.
        listener = m_moveListener.lock();
    }
    didChangeValueForKey("coordinate");
    if (listener)
        listener->annotationDidMove();
}

void KESTAnnotation::setMoveListener(Weak<KESTAnnotationMoveListener> listener)
{
    std::lock_guard guard(m_lock);
    m_moveListener = std::move(listener);
}

Ref<KESTAnnotationMoveListener> KESTAnnotation::moveListener() const
{
    std::lock_guard guard(m_lock);
    return m_moveListener.lock();
}

void KESTAnnotation::forgetGoneMoveListener()
{
    // Test and reset share one hold of the lock, so a listener set in between cannot be lost.
    std::lock_guard guard(m_lock);
    if (m_moveListener.expired())
        m_moveListener.reset();
}

KESTMapPoint KESTAnnotation::mapPoint() const
{
    std::lock_guard guard(m_lock);
    return m_mapPoint;
}

void KESTAnnotation::setMapPoint(const KESTMapPoint& point)
{
    std::lock_guard guard(m_lock);
    m_mapPoint = point;
}
